// What a read's preparation shows, judged from the window's pixels: the
// input emphasis over the input fields of a written form (the other fields
// keep their own colours), and the record's text filled into the current
// field in EUC, UTF-8 and VUD sessions, read back by an OCR engine.
#include <fstream>

#include "api_session.h"
#include "display_api.h"
#include "forms_fixture.h"
#include "window_pixels.h"
#include "navigation.h"
#include "q9tvmd10/q9tvmd10.h"
#include "q9tvsmda/kanji_text.h"
#include "read_scope.h"
#include "w32base/testapi.h"
#include "w32user/testapi.h"
#include "window_form.h"

namespace forms_test {
namespace {

std::string code(const MpFeedbackArea& f) { return std::string(f.returnCode, 2); }

// Text through iconv (the record codes of the EUC session and of the VUD
// conversion's Shift-JIS input).
std::string iconvOf(const char* target, const std::string& utf8) {
  const std::string in = formFolder() + "/readpixels.in";
  std::ofstream(in, std::ios::binary) << utf8;
  return run(std::string("iconv -f UTF-8 -t ") + target + " <'" + in + "'");
}

// ImageMagick's colour of a pixel of a PNG, as "r,g,b".
std::string pixelOf(const std::string& png, LONG x, LONG y) {
  return withoutBlanks(run("convert '" + png + "' -format '%[fx:int(255*p{" + std::to_string(x) + "," +
                           std::to_string(y) + "}.r)],%[fx:int(255*p{" + std::to_string(x) + "," + std::to_string(y) +
                           "}.g)],%[fx:int(255*p{" + std::to_string(x) + "," + std::to_string(y) + "}.b)]' info:"));
}
std::string rgbOf(COLORREF c) {
  return std::to_string(GetRValue(c)) + "," + std::to_string(GetGValue(c)) + "," + std::to_string(GetBValue(c));
}

// Three input fields of a field-number-addressed form, their 3-byte parts
// before their data: 10, 16 and 10 cells.
const char kReadForm[] = R"({"layout": 1, "edition": 6, "columns": 40, "lines": 6, "record": 57, "h28": 8,
 "fields": true, "entries": [
  {"row": 1, "col": 2, "len": 10, "kind": 1, "type": 2},
  {"row": 3, "col": 2, "len": 16, "kind": 1, "type": 2},
  {"row": 5, "col": 2, "len": 10, "kind": 1, "type": 2}],
 "partitions": [{"io": [0, 1, 2], "const": []}]})";
const size_t kLengths[] = {10, 16, 10};

class ReadPixels : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    static HMODULE held = LoadLibraryA("Q9TVICNV.DLL");  // kept loaded, as the other record-code tests do
    ASSERT_NE(held, nullptr);
    writeForm("RDPIXFRM", kReadForm);
  }
  void TearDown() override { close(); }

  void open(BYTE codeType) {
    notify_ = CreateWindowExA(0, "STATIC", "notify", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    MpFeedbackArea f{};
    session_ = openFolderSession("readpixels.wdi", codeType, notify_, f);
    ASSERT_NE(session_, reinterpret_cast<WCT*>(-1)) << code(f);
  }
  void close() {
    if (session_ && session_ != reinterpret_cast<WCT*>(-1)) {
      if (PCT* w = window()) {
        w->recordArea = nullptr;
        w->cellBuffer = nullptr;
        w->cellBufferSize = 0;
      }
      MpFeedbackArea f{};
      EXPECT_EQ(DoldCloseEx(session_, &f), 0) << code(f);
    }
    session_ = nullptr;
    if (notify_) DestroyWindow(notify_);
    notify_ = nullptr;
  }
  // Writes the form's fields of blanks (each 3-byte part given, data blank).
  void writeBlanks(const std::vector<std::string>& parts, char blank = ' ') {
    record_.clear();
    for (size_t i = 0; i < parts.size(); ++i) {
      std::string a = parts[i];
      a.resize(3, ' ');
      record_ += a + std::string(kLengths[i], blank);
    }
    MpFeedbackArea f{};
    std::memcpy(f.recordKind, "  ", 2);
    std::memset(f.formName, ' ', 8);
    std::memcpy(f.formName, "RDPIXFRM", 8);
    std::memset(f.recordName, ' ', 6);
    f.partitionNumber = 1;
    f.scope = 'A';
    f.fieldNumber = 9999;
    DoldWriteEx(session_, &f, record_.data());
    MSG msg{};
    int done = 0;
    while (PeekMessageA(&msg, notify_, MD_MSG_COMPLETION, MD_MSG_COMPLETION, PM_REMOVE)) {
      DoldCompletion c{};
      if (DoldJudgeEx(msg.hwnd, msg.message, msg.wParam, msg.lParam, &c) >= 0) ++done;
    }
    ASSERT_EQ(done, 1);
    ASSERT_EQ(code(f), "00");
    // The read's record: the same parts and data, held by the window.
    window()->recordArea = record_.data();
  }
  // A read of every field: the fields' states by their control letters.
  void prepareRead() {
    PCT* w = window();
    w->requestKind = 1;
    w->fieldScope = MD_SCOPE_ALL;
    MdfMarkReadFields(w);
  }
  void redraw() { ASSERT_GE(MdfUpdateIoWindow(window(), 0, -1, nullptr, 0), 0); }

  PCT* window() { return MdfFindPartition(session_, 1); }
  RECT fieldRect(WORD element) { return forms_test::fieldRect(window(), element); }
  std::string snapshot(const std::string& name) { return forms_test::snapshot(window(), name); }
  std::string ocr(const std::string& png, WORD element, const char* language) {
    return ocrField(window(), png, element, language);
  }
  COLORREF palette(BYTE index) { return MdwColour(session_, index); }

  WCT* session_ = nullptr;
  HWND notify_ = nullptr;
  std::string record_;
};

// The emphasis as the read preparation applies it, over fields of blanks:
// the two input fields in the default colours, the middle one display-only
// ('D') and reversed onto its blue.
TEST_F(ReadPixels, InputFieldsShowTheEmphasisColourAndTheOthersTheirOwn) {
  const BYTE blue = MdfMapColourLetter('B', 0), red = MdfMapColourLetter('R', 0);
  struct Case {
    const char* what;
    BYTE emphasis, option;
    bool band;  // the emphasis colour fills the cells (reverse), or the underline is drawn
  } cases[] = {
      {"reversed emphasis", 0x80, 0x01, true},
      {"underlined emphasis", 0xC0, 0x00, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open(1);
    writeBlanks({" D ", "DRB", " D "});
    PCT* w = window();
    w->emphasis[0] = c.emphasis;
    w->emphasisOption = c.option;
    w->emphasisColours[0] = red;
    prepareRead();
    ASSERT_EQ(MdfApplyReadEmphasis(w), 0);
    redraw();
    const std::string png = snapshot(std::string("emphasis") + (c.band ? "band" : "line"));
    const MdCellMetrics m = MdwCellMetricsOf(w);
    for (WORD k = 0; k < 3; ++k) {
      SCOPED_TRACE(k);
      const RECT r = fieldRect(k);
      const bool input = k != 1;
      const LONG middle = (r.left + r.right) / 2;
      // The cells' middle: the emphasis colour when reversed, else the
      // field's own colour.
      const COLORREF own = input ? palette(MD_INDEX_BACKGROUND) : palette(blue);
      const COLORREF inside = input && c.band ? palette(red) : own;
      EXPECT_EQ(pixelOf(png, middle, r.top + m.height / 2), rgbOf(inside));
      // One pixel above the characters' bottom: the underline, in the
      // underline colour (the default foreground), on input fields only.
      const COLORREF line = input && !c.band ? palette(MD_INDEX_FOREGROUND) : inside;
      EXPECT_EQ(pixelOf(png, middle, r.top + m.height - 2), rgbOf(line));
    }
    close();
  }
}

// The read's current field filled from the record, by the session's code.
TEST_F(ReadPixels, RecordTextFillsTheCurrentField) {
  struct Case {
    const char* what;
    BYTE codeType;
    const char* target;  // iconv's name of the record code; VUD from Shift-JIS
  } cases[] = {
      {"EUC", 2, "EUC-JP"},
      {"UTF-8", 16, nullptr},
      {"VUD", 3, "VUD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool vud = c.target && std::string(c.target) == "VUD";
    auto recordText = [&](const std::string& utf8) {
      if (vud) return vudOf(iconvOf("CP932", utf8));
      return c.target ? iconvOf(c.target, utf8) : utf8;
    };
    open(c.codeType);
    writeBlanks({"", "", ""}, vud ? '\x40' : ' ');
    prepareRead();
    PCT* w = window();
    std::vector<MdDisplayCell> cells(16);
    w->cellBuffer = cells.data();
    w->cellBufferSize = DWORD(cells.size() * sizeof(MdDisplayCell));
    w->fieldKind = 1;
    const struct {
      WORD element;
      std::string text;
      const char* language;
      const char* read;
    } fields[] = {{0, "HELLO", "eng", "HELLO"}, {1, "日本語", "jpn", "日本語"}};
    for (const auto& f : fields) {
      const std::string text = recordText(f.text);
      ASSERT_FALSE(text.empty());
      const MdItt2Element* e = MdfWindowItem2(w, f.element);
      ASSERT_LE(text.size(), e->dataLength);
      std::memcpy(record_.data() + e->dataOffset, text.data(), text.size());
      w->currentElement = WORD(f.element + 1);
      w->cellCount = e->cells;
      ASSERT_EQ(MdfFillFieldFromRecord(w), 0);
    }
    redraw();
    const std::string png = snapshot(std::string("readtext") + std::to_string(c.codeType));
    EXPECT_EQ(std::system(("pngcheck -q '" + png + "' >/dev/null").c_str()), 0);
    for (const auto& f : fields) EXPECT_EQ(ocr(png, f.element, f.language), f.read);
    // The third field was not current: its cells stay of one colour.
    const RECT r = fieldRect(2);
    const std::string geometry = std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top) + "+" +
                                 std::to_string(r.left) + "+" + std::to_string(r.top);
    EXPECT_EQ(withoutBlanks(run("convert '" + png + "' -crop " + geometry + " +repage -format %k info:")), "1");
    close();
  }
}

}  // namespace
}  // namespace forms_test
