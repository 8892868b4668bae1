// The invoice's records through the print API as an XML output: a print
// environment of file-output kind 3, the document named by an "XFIL"
// control record, then the customer number, name and code records of the
// invoice form. The document is C:\samples\invoice.xml.
#include <cstdio>
#include <cstring>
#include <string>

#include "q9tvmp10/q9tvmp10.h"
#include "w32base/w32base.h"

namespace {

// Sends three invoice records to the print API, which writes them as an XML document. The
// environment file has to exist before the open, the open gives the handle that the writes and the
// close use, and the control record with the output path goes ahead of the data records. A failed
// write stops further writes, but the close still runs.
bool writeFile(const char* path, const std::string& text) {
  HANDLE f = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(f, text.data(), DWORD(text.size()), &written, nullptr) && written == text.size();
  CloseHandle(f);
  return ok;
}

// Blanks fill the whole area first, so the pointers have to be nulled afterwards or they would
// hold bytes of 0x20. The copies take fixed sizes, so callers pass kind, name and verb padded to
// 2, 8 and 4 characters.
MpFeedbackArea area(const char* kind, const char* name, const char* verb, size_t length) {
  MpFeedbackArea f;
  std::memset(&f, ' ', sizeof f);
  std::memcpy(f.recordKind, kind, 2);
  std::memcpy(f.recordName, name, 8);
  std::memcpy(f.verb, verb, 4);
  std::memcpy(f.formName, "INVOICE ", 8);
  f.longFormName = nullptr;
  f.dateRecord = nullptr;
  f.userFormData = nullptr;
  f.recordLength = DWORD(length);
  return f;
}

// System text (code page 932) of a Unicode text.
std::string systemText(const char16_t* text) {
  char buffer[256] = "";
  const int n =
      WideCharToMultiByte(932, 0, reinterpret_cast<LPCWCH>(text), -1, buffer, sizeof buffer, nullptr, nullptr);
  // With an input length of -1 the count includes the terminating zero: the nine characters of the
  // sample name give 19, and 18 bytes are kept.
  return n > 0 ? std::string(buffer, size_t(n - 1)) : std::string();
}

}  // namespace

int main() {
  CreateDirectoryA("C:\\samples", nullptr);
  if (!writeFile("C:\\samples\\invoice-xml.env", "PRTNAME     XML\r\nSTREAM      3\r\n")) {
    std::fprintf(stderr, "xml_invoice: cannot set up C:\\samples (error %u)\n", GetLastError());
    return 1;
  }
  MpOpenArea open{};
  open.codeType = 1;  // Shift-JIS records
  MpFeedbackArea f = area("  ", "        ", "    ", 0);
  void* h = DolpOpenEx(&open, &f, "C:\\samples\\invoice-xml.env", nullptr);
  if (h == reinterpret_cast<void*>(-1)) {
    std::fprintf(stderr, "xml_invoice: open failed with \"%.2s\"\n", f.returnCode);
    return 1;
  }
  const std::string file = "C:\\samples\\invoice.xml";
  f = area("CT", "        ", "XFIL", file.size());
  int result = DolpWriteEx(h, &f, file.data());
  const struct {
    const char* name;
    std::string data;
  } records[] = {
      {"CUSTNO  ", "12345678"}, {"NAME    ", systemText(u"株式会社　北辰商会")}, {"CODE    ", "4901234567894"}};
  for (const auto& r : records) {
    if (result != 0) break;
    f = area("  ", r.name, "    ", r.data.size());
    result = DolpWriteEx(h, &f, r.data.data());
  }
  // Copied out before the area is filled anew for the close, or the code of the last write made
  // would be lost.
  const std::string code(f.returnCode, 2);
  f = area("  ", "        ", "    ", 0);
  const int closed = DolpCloseEx(h, &f);
  if (result != 0 || closed != 0) {
    std::fprintf(stderr, "xml_invoice: a write answered \"%s\", the close \"%.2s\"\n", code.c_str(), f.returnCode);
    return 1;
  }
  char full[MAX_PATH];
  GetFullPathNameA(file.c_str(), sizeof full, full, nullptr);
  std::printf("invoice records written through the print API as an XML output to %s\n", full);
  return 0;
}
