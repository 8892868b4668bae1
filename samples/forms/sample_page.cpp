// A sample page printed through the layer on the default printer (a PDF
// printer in the default home): a framed title in the Mincho face, a text
// line in the Gothic face and an EAN-13 symbol from the barcode library.
// Prints where the page went.
#include <cstdio>
#include <string>

#include "q9tvbcod/q9tvbcod.h"
#include "w32base/w32base.h"
#include "w32gdi/w32gdi.h"

namespace {

std::u16string wide(const char* utf8) {
  WCHAR buffer[256];
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, buffer, 256);
  return std::u16string(buffer, n > 0 ? n - 1 : 0);
}

std::string defaultPrinter() {
  char device[256];
  GetProfileStringA("windows", "device", "", device, sizeof device);
  std::string name = device;
  return name.substr(0, name.find(','));
}

// A face name given in UTF-8, in code page 932 for LOGFONTA.
HFONT font(const char* faceUtf8, int height) {
  const std::u16string face = wide(faceUtf8);
  char cp932[LF_FACESIZE] = {};
  WideCharToMultiByte(CP_ACP, 0, face.c_str(), -1, cp932, sizeof cp932, nullptr, nullptr);
  return CreateFontA(-height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, 0, 0, 0, 0, cp932);
}

void text(HDC dc, int x, int y, const char* utf8) {
  const std::u16string t = wide(utf8);
  TextOutW(dc, x, y, t.c_str(), static_cast<int>(t.size()));
}

}  // namespace

int main() {
  const std::string printer = defaultPrinter();
  HDC dc = CreateDCA(nullptr, printer.c_str(), nullptr, nullptr);
  if (!dc) {
    std::fprintf(stderr, "sample_page: no printer DC for \"%s\" (error %u)\n", printer.c_str(), GetLastError());
    return 1;
  }
  const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
  auto at = [dpi](double inches) { return static_cast<int>(inches * dpi); };

  CreateDirectoryA("C:\\samples", nullptr);
  DOCINFOA doc{sizeof(DOCINFOA), "sample page", "C:\\samples\\sample-page.pdf", nullptr, 0};
  if (StartDocA(dc, &doc) <= 0 || StartPage(dc) <= 0) {
    std::fprintf(stderr, "sample_page: cannot start the document (error %u)\n", GetLastError());
    DeleteDC(dc);
    return 1;
  }
  Rectangle(dc, at(0.8), at(0.8), at(7.5), at(2.0));
  HGDIOBJ old = SelectObject(dc, font("ＭＳ 明朝", at(0.4)));
  text(dc, at(1.0), at(1.1), "請求書　御中");
  DeleteObject(SelectObject(dc, font("ＭＳ ゴシック", at(0.2))));
  text(dc, at(1.0), at(2.4), "品名：帳票サンプル　数量：12　金額：¥3,600");
  DeleteObject(SelectObject(dc, old));

  RECT symbol{at(1.0), at(3.0), at(3.0), at(3.8)};
  BarCodeParam param{};
  short error = 0;
  if (!FBarCodeDraw(dc, &symbol, BCT_EAN, "4901234567894", &param, &error)) {
    std::fprintf(stderr, "sample_page: barcode not drawn (error %d)\n", error);
  }
  EndPage(dc);
  EndDoc(dc);
  DeleteDC(dc);

  char full[MAX_PATH];
  GetFullPathNameA(doc.lpszOutput, sizeof full, full, nullptr);
  std::printf("sample page printed on \"%s\" to %s\n", printer.c_str(), full);
  return 0;
}
