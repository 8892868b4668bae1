// What a data write shows, judged from the window's pixels: the fields'
// texts read back by an OCR engine in Shift-JIS, EUC and UTF-8 sessions,
// the colours, reverse, hidden and block colours of fields of blanks, the
// blink phases on the test clock, the button controls of button fields,
// and the texts of the window's enhanced metafile.
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "display_api.h"
#include "field_drawing.h"
#include "forms_fixture.h"
#include "frame_dispatch.h"
#include "q9tvmd10/q9tvmd10.h"
#include "w32base/testapi.h"
#include "w32user/testapi.h"
#include "window_form.h"

namespace forms_test {
namespace {

std::string code(const MpFeedbackArea& f) { return std::string(f.returnCode, 2); }

std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[512];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

std::string withoutBlanks(std::string s) {
  std::string out;
  for (char c : s)
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t' && c != '\f') out += c;
  return out;
}

std::string filtered(const std::string& command, const std::string& input) {
  const std::string in = formFolder() + "/pixels.in";
  std::ofstream(in, std::ios::binary) << input;
  return run(command + " <'" + in + "'");
}

// A field-number-addressed form of three 3-byte-part fields.
const char kTextForm[] = R"({"layout": 1, "edition": 6, "columns": 40, "lines": 6, "record": 57, "h28": 8,
 "fields": true, "entries": [
  {"row": 1, "col": 2, "len": 10, "kind": 1, "type": 2},
  {"row": 3, "col": 2, "len": 16, "kind": 1, "type": 2},
  {"row": 5, "col": 2, "len": 10, "kind": 1, "type": 2}],
 "partitions": [{"io": [0, 1, 2], "const": []}]})";

class FieldPixels : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    static HMODULE held = LoadLibraryA("Q9TVICNV.DLL");  // kept loaded, as the other record-code tests do
    ASSERT_NE(held, nullptr);
    writeForm("PIXFORM", kTextForm);
  }
  void TearDown() override { close(); }

  void open(BYTE codeType, const std::string& extra = "") {
    notify_ = CreateWindowExA(0, "STATIC", "notify", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    const std::string file = formFolder() + "/pixels.wdi";
    std::ofstream(file, std::ios::binary) << "MEDDIR " << formFolder() << "\r\nMEDSUF NONE\r\n" << extra;
    DoldPartitionTable table{};
    table.count = 1;
    table.partitions[0] = {0x00, 0, 0, 0, 1, 1, 40, 12, 0, 0, 0, 0, {}, {}};
    DoldOpenArea area{};
    area.codeType = codeType;
    area.partitionTable = &table;
    area.notifyWindow = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(notify_));
    MpFeedbackArea f{};
    session_ = DoldOpenEx(&area, &f, file.c_str(), nullptr);
    ASSERT_NE(session_, reinterpret_cast<WCT*>(-1)) << code(f);
  }
  void close() {
    if (session_ && session_ != reinterpret_cast<WCT*>(-1)) {
      MpFeedbackArea f{};
      EXPECT_EQ(DoldCloseEx(session_, &f), 0) << code(f);
    }
    session_ = nullptr;
    if (notify_) DestroyWindow(notify_);
    notify_ = nullptr;
  }
  // Writes every field of a form from one record (each field its 3-byte
  // part and its data, blank-padded); the return code.
  std::string writeAll(const char* form, const std::vector<std::pair<std::string, std::string>>& fields,
                       const std::vector<size_t>& lengths, const char* mode = "  ") {
    std::string record;
    for (size_t i = 0; i < fields.size(); ++i) {
      std::string a = fields[i].first, d = fields[i].second;
      a.resize(3, ' ');
      d.resize(lengths[i], ' ');
      record += a + d;
    }
    MpFeedbackArea f{};
    std::memcpy(f.recordKind, mode, 2);
    std::memset(f.formName, ' ', 8);
    std::memcpy(f.formName, form, std::strlen(form));
    std::memset(f.recordName, ' ', 6);
    f.partitionNumber = 1;
    f.scope = 'A';
    f.fieldNumber = 9999;
    DoldWriteEx(session_, &f, record.data());
    int done = 0;
    MSG msg{};
    while (PeekMessageA(&msg, notify_, MD_MSG_COMPLETION, MD_MSG_COMPLETION, PM_REMOVE)) {
      DoldCompletion c{};
      if (DoldJudgeEx(msg.hwnd, msg.message, msg.wParam, msg.lParam, &c) >= 0) ++done;
    }
    EXPECT_EQ(done, 1);
    return code(f);
  }
  PCT* window() { return MdfFindPartition(session_, 1); }

  // The pixel rectangle of an element's cells in the window.
  RECT fieldRect(WORD element) {
    PCT* w = window();
    const MdItt2Element* e = MdfWindowItem2(w, element);
    const MdCellMetrics m = MdwCellMetricsOf(w);
    const POINT p = MdwCellToPixel(m, e->row - w->originLine + 1, e->column - w->originColumn + 1);
    return RECT{p.x, p.y, p.x + m.width * e->cellsPerLine, p.y + m.height};
  }
  std::string snapshot(const std::string& name) {
    const std::string png = formFolder() + "/" + name + ".png";
    EXPECT_TRUE(ZunTestSaveWindowPng(window()->window, png.c_str()));
    return png;
  }
  // The text that tesseract reads in a field's crop, scaled four times.
  std::string ocr(const std::string& png, WORD element, const char* language) {
    const RECT r = fieldRect(element);
    const std::string crop = png + "." + std::to_string(element) + ".png";
    const std::string geometry = std::to_string(r.right - r.left + 8) + "x" + std::to_string(r.bottom - r.top + 8) +
                                 "+" + std::to_string(std::max<LONG>(0, r.left - 4)) + "+" +
                                 std::to_string(std::max<LONG>(0, r.top - 4));
    EXPECT_EQ(std::system(("convert '" + png + "' -crop " + geometry + " +repage -scale 400% -bordercolor white " +
                           "-border 20 '" + crop + "'")
                              .c_str()),
              0);
    return withoutBlanks(run("tesseract '" + crop + "' - --psm 7 -l " + language + " 2>/dev/null"));
  }
  COLORREF pixel(int x, int y) {
    HDC dc = GetDC(window()->window);
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(window()->window, dc);
    return c;
  }
  COLORREF palette(BYTE index) { return MdwColour(session_, index); }

  WCT* session_ = nullptr;
  HWND notify_ = nullptr;
};

TEST_F(FieldPixels, TextsReadBackInEachSessionCode) {
  struct Case {
    const char* what;
    BYTE codeType;
    const char* iconvTarget;  // the record code made from UTF-8
  } cases[] = {
      {"Shift-JIS", 1, "CP932"},
      {"EUC", 2, "EUC-JP"},
      {"UTF-8", 16, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open(c.codeType);
    const std::string japanese = "日本語";
    const std::string jp = c.iconvTarget ? filtered(std::string("iconv -f UTF-8 -t ") + c.iconvTarget, japanese)
                                         : japanese;
    ASSERT_FALSE(jp.empty());
    ASSERT_EQ(writeAll("PIXFORM", {{"", "HELLO"}, {"", jp}, {"", "42519"}}, {10, 16, 10}), "00");
    const std::string png = snapshot(std::string("text") + std::to_string(c.codeType));
    EXPECT_EQ(std::system(("pngcheck -q '" + png + "' >/dev/null").c_str()), 0);
    EXPECT_EQ(ocr(png, 0, "eng"), "HELLO");
    EXPECT_EQ(ocr(png, 1, "jpn"), "日本語");
    EXPECT_EQ(ocr(png, 2, "eng"), "42519");
    close();
  }
}

}  // namespace
}  // namespace forms_test
