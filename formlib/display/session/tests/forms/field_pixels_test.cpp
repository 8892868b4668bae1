// What a data write shows, judged from the window's pixels: the fields'
// texts read back by an OCR engine in Shift-JIS, EUC, UTF-8 and VUD
// sessions, numeric edits and date fields, the colours, reverse, hidden,
// underline and block patterns of fields of blanks, caller boxes and 3-D
// frames, the blink phases on the test clock, the button controls of
// button fields, and the texts of the window's enhanced metafile.
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "api_session.h"
#include "display_api.h"
#include "field_drawing.h"
#include "forms_fixture.h"
#include "window_pixels.h"
#include "frame_dispatch.h"
#include "q9tvmd10/q9tvmd10.h"
#include "q9tvsmda/kanji_text.h"
#include "w32base/testapi.h"
#include "w32user/testapi.h"
#include "window_form.h"

namespace forms_test {
namespace {

std::string code(const MpFeedbackArea& f) { return std::string(f.returnCode, 2); }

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
    MpFeedbackArea f{};
    session_ = openFolderSession("pixels.wdi", codeType, notify_, f, extra);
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
                       const std::vector<size_t>& lengths, const char* mode = "  ", char blank = ' ',
                       char scope = 'A') {
    std::string record;
    for (size_t i = 0; i < fields.size(); ++i) {
      std::string a = fields[i].first, d = fields[i].second;
      a.resize(3, blank);
      d.resize(lengths[i], blank);
      record += a + d;
    }
    MpFeedbackArea f{};
    std::memcpy(f.recordKind, mode, 2);
    std::memset(f.formName, ' ', 8);
    std::memcpy(f.formName, form, std::strlen(form));
    std::memset(f.recordName, ' ', 6);
    f.partitionNumber = 1;
    f.scope = scope;
    f.fieldNumber = scope == 'V' ? 9998 : 9999;
    DoldWriteEx(session_, &f, record.data());
    last_ = f;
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

  RECT fieldRect(WORD element) { return forms_test::fieldRect(window(), element); }
  std::string snapshot(const std::string& name) { return forms_test::snapshot(window(), name); }
  std::string ocr(const std::string& png, WORD element, const char* language) {
    return ocrField(window(), png, element, language);
  }
  // The characters of an element's first line in the screen planes.
  std::string planeText(WORD element) {
    PCT* w = window();
    const MdItt2Element* e = MdfWindowItem2(w, element);
    const WORD* plane = static_cast<const WORD*>(w->characterPlane) + (e->row - 1) * w->formColumns + e->column - 1;
    std::string s;
    for (WORD i = 0; i < e->cellsPerLine; ++i) s += static_cast<char>(plane[i]);
    return s;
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
  MpFeedbackArea last_{};  // the feedback area of the last writeAll
};

TEST_F(FieldPixels, TextsReadBackInEachSessionCode) {
  struct Case {
    const char* what;
    BYTE codeType;
    const char* iconvTarget;  // the record code made from UTF-8 (VUD: from Shift-JIS)
  } cases[] = {
      {"Shift-JIS", 1, "CP932"},
      {"EUC", 2, "EUC-JP"},
      {"UTF-8", 16, nullptr},
      {"VUD", 3, "VUD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open(c.codeType);
    const std::string japanese = "日本語";
    const bool vud = std::string(c.iconvTarget ? c.iconvTarget : "") == "VUD";
    auto recordText = [&](const std::string& utf8) {
      if (vud) return vudOf(filtered("iconv -f UTF-8 -t CP932", utf8));
      return c.iconvTarget ? filtered(std::string("iconv -f UTF-8 -t ") + c.iconvTarget, utf8) : utf8;
    };
    const std::string jp = recordText(japanese);
    ASSERT_FALSE(jp.empty());
    ASSERT_EQ(writeAll("PIXFORM", {{"", recordText("HELLO")}, {"", jp}, {"", recordText("42519")}}, {10, 16, 10}, "  ",
                       vud ? '\x40' : ' '),
              "00");
    const std::string png = snapshot(std::string("text") + std::to_string(c.codeType));
    EXPECT_EQ(std::system(("pngcheck -q '" + png + "' >/dev/null").c_str()), 0);
    EXPECT_EQ(ocr(png, 0, "eng"), "HELLO");
    EXPECT_EQ(ocr(png, 1, "jpn"), "日本語");
    EXPECT_EQ(ocr(png, 2, "eng"), "42519");
    close();
  }
}

// ImageMagick's colour of a COLORREF.
std::string rgb(COLORREF c) {
  return "rgb(" + std::to_string(GetRValue(c)) + "," + std::to_string(GetGValue(c)) + "," +
         std::to_string(GetBValue(c)) + ")";
}

// The pixels that differ between two images (compare -metric AE).
long differingPixels(const std::string& a, const std::string& b) {
  const std::string out = run("compare -metric AE '" + a + "' '" + b + "' null: 2>&1");
  return std::strtol(out.c_str(), nullptr, 10);
}

// A group-addressed form of six 6-byte-part fields of blanks for the
// display attributes.
const char kAttributeForm[] = R"({"layout": 2, "edition": 9, "columns": 40, "lines": 8, "record": 72,
 "h28": 10, "h27": 6, "fields": true, "entries": [
  {"row": 1, "col": 2, "len": 6, "kind": 1, "type": 2, "name": "BG"},
  {"row": 2, "col": 2, "len": 6, "kind": 1, "type": 2, "name": "REV"},
  {"row": 3, "col": 2, "len": 6, "kind": 1, "type": 2, "name": "HID"},
  {"row": 4, "col": 2, "len": 6, "kind": 1, "type": 2, "name": "UND"},
  {"row": 5, "col": 2, "len": 6, "kind": 1, "type": 2, "name": "BLK"},
  {"row": 6, "col": 2, "len": 6, "kind": 1, "type": 2, "name": "BLINK"}]})";

// The attribute form's fields with the form's own box around BG and a
// ruled line under row 7 (line records of a later edition).
const char kRuledForm[] = R"({"layout": 2, "edition": 11, "columns": 40, "lines": 8, "record": 72,
 "h28": 10, "h27": 6, "fields": true, "entries": [
  {"row": 1, "col": 2, "len": 6, "kind": 1, "type": 2, "name": "BG"},
  {"row": 2, "col": 2, "len": 6, "kind": 1, "type": 2, "name": "REV"},
  {"row": 3, "col": 2, "len": 6, "kind": 1, "type": 2, "name": "HID"},
  {"row": 4, "col": 2, "len": 6, "kind": 1, "type": 2, "name": "UND"},
  {"row": 5, "col": 2, "len": 6, "kind": 1, "type": 2, "name": "BLK"},
  {"row": 6, "col": 2, "len": 6, "kind": 1, "type": 2, "name": "BLINK"}],
 "linerecords": true,
 "rules": [{"type": 16, "c1": 1, "r1": 1, "c2": 8, "r2": 2},
           {"type": 1, "dir": 128, "len": 20, "col": 1, "row": 7}]})";

class FieldAttributes : public FieldPixels {
 protected:
  static void SetUpTestSuite() {
    FieldPixels::SetUpTestSuite();
    writeForm("ATTRFORM", kAttributeForm);
    writeForm("RULEFORM", kRuledForm);
  }
  // Writes the fields named (their 6-byte parts and data) by group name.
  std::string writeGroup(const char* mode, const char* name, const std::vector<std::pair<std::string, std::string>>& f,
                         const MdBoxTable* boxes = nullptr, const char* form = "ATTRFORM") {
    std::string record;
    for (auto [part, data] : f) {
      part.resize(6, ' ');
      data.resize(6, ' ');
      record += part + data;
    }
    record.resize(72, ' ');
    MpFeedbackArea area{};
    std::memcpy(area.recordKind, mode, 2);
    std::memset(area.formName, ' ', 8);
    std::memcpy(area.formName, form, std::strlen(form));
    std::memset(area.recordName, ' ', 6);
    std::memcpy(area.recordName, name, std::strlen(name));
    area.partitionNumber = 1;
    if (boxes) {
      // The caller's box table (option 0x0800), with an empty line table.
      static MdLineTable lines{0, 0, nullptr, 0};
      area.optionWord = 0x0800;
      area.callerBoxTable = boxes;
      area.callerLineTable = &lines;
    }
    DoldWriteEx(session_, &area, record.data());
    MSG msg{};
    int done = 0;
    while (PeekMessageA(&msg, notify_, MD_MSG_COMPLETION, MD_MSG_COMPLETION, PM_REMOVE)) {
      DoldCompletion c{};
      if (DoldJudgeEx(msg.hwnd, msg.message, msg.wParam, msg.lParam, &c) >= 0) ++done;
    }
    EXPECT_EQ(done, 1);
    return code(area);
  }
  // The band a field's background fills: its cells over the characters'
  // height (the line spacing keeps the window's background).
  RECT band(WORD element) { return fieldRect(element); }
  static std::string rectangle(const RECT& r) {
    return "rectangle " + std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - 1) +
           "," + std::to_string(r.bottom - 1);
  }
  // The window's expected image: its background, then each band filled.
  std::string expected(const std::string& name, const std::vector<std::pair<RECT, COLORREF>>& fills) {
    RECT client{};
    GetClientRect(window()->window, &client);
    std::string command = "convert -size " + std::to_string(client.right) + "x" + std::to_string(client.bottom) +
                          " xc:'" + rgb(palette(MD_INDEX_BACKGROUND)) + "'";
    for (const auto& [r, c] : fills) command += " -fill '" + rgb(c) + "' -draw '" + rectangle(r) + "'";
    const std::string png = formFolder() + "/" + name + ".expected.png";
    EXPECT_EQ(std::system((command + " '" + png + "'").c_str()), 0) << command;
    return png;
  }
  // An image with a rectangle painted over (to compare what lies outside).
  std::string masked(const std::string& png, const RECT& r) {
    const std::string out = png + ".masked.png";
    EXPECT_EQ(std::system(("convert '" + png + "' -fill black -draw '" + rectangle(r) + "' '" + out + "'").c_str()), 0);
    return out;
  }
};

TEST_F(FieldAttributes, BackgroundReverseHiddenUnderlineAndBlockPattern) {
  open(1);
  const BYTE blue = MdfMapColourLetter('B', 0), red = MdfMapColourLetter('R', 0);
  ASSERT_EQ(writeGroup(
                "  ", "@ALLF",
                {{" D   B", ""}, {" RR   ", ""}, {" DN  G", "XXXXXX"}, {" U    ", ""}, {" D    ", ""}, {" D    ", ""}}),
            "00");
  const std::string shown = snapshot("attributes");
  // The blanks of BG on blue, REV reversed onto its red foreground, HID's
  // text not drawn at all (neither its glyphs nor its green background),
  // UND's line one pixel above the bottom of its characters in the default
  // foreground.
  const RECT u = fieldRect(3);
  const MdCellMetrics m = MdwCellMetricsOf(window());
  const RECT line{u.left, u.top + m.height - 2, u.right, u.top + m.height - 1};
  std::vector<std::pair<RECT, COLORREF>> fills = {
      {band(0), palette(blue)}, {band(1), palette(red)}, {line, palette(MD_INDEX_FOREGROUND)}};
  const std::string want = expected("attributes", fills);
  EXPECT_EQ(differingPixels(shown, want), 0);

  // "NT" gives BLK the block colour and pattern 2: its cells change, and
  // nothing else does.
  std::vector<std::pair<std::string, std::string>> record(6);
  record[4] = {" 2R   ", ""};
  ASSERT_EQ(writeGroup("NT", "BLK", record), "00");
  const std::string patterned = snapshot("pattern");
  EXPECT_GT(differingPixels(patterned, want), 0);
  EXPECT_EQ(differingPixels(masked(patterned, band(4)), masked(want, band(4))), 0);
}

TEST_F(FieldAttributes, EachBackgroundLetterShowsItsPaletteColour) {
  open(1);
  for (char letter : std::string("RGYBPTADFECKJIO")) {
    SCOPED_TRACE(letter);
    std::string part = " D    ";
    part[5] = letter;
    ASSERT_EQ(writeGroup("  ", "BG", {{part, ""}}), "00");
    const RECT r = fieldRect(0);
    EXPECT_EQ(pixel((r.left + r.right) / 2, (r.top + r.bottom) / 2), palette(MdfMapColourLetter(letter, 0)));
  }
}

TEST_F(FieldAttributes, CallerBoxesFramedOverTheirCells) {
  open(1);
  const BYTE green = MdfMapColourLetter('G', 0);
  static MdBoxRecord box[1] = {{MD_BOX_FRAME, 0, 0, 0, green, 0, 0, 12, 2, 20, 4}};
  static MdBoxTable table{1, box};
  ASSERT_EQ(writeGroup("  ", "@ALLF", {{" D    ", ""}, {}, {}, {}, {}, {}}, &table), "00");
  const std::string shown = snapshot("box");
  // The frame's four one-pixel lines through the corners' cells.
  const RECT r = MdwBoxRectangle(window(), &box[0], session_->rules.edgePlacement);
  const COLORREF c = palette(green);
  const std::string want = expected("box", {{RECT{r.left, r.top, r.right + 1, r.top + 1}, c},
                                            {RECT{r.left, r.bottom, r.right + 1, r.bottom + 1}, c},
                                            {RECT{r.left, r.top, r.left + 1, r.bottom + 1}, c},
                                            {RECT{r.right, r.top, r.right + 1, r.bottom + 1}, c}});
  EXPECT_EQ(differingPixels(shown, want), 0);
}

// The form's own box frames its blank field and its ruled line is drawn,
// with the caller's box (option 0x0800) beside them.
TEST_F(FieldAttributes, TheFormsBoxesAndLinesAreDrawnWithTheCallers) {
  open(1);
  const BYTE green = MdfMapColourLetter('G', 0);
  static MdBoxRecord box[1] = {{MD_BOX_FRAME, 0, 0, 0, green, 0, 0, 12, 2, 20, 4}};
  static MdBoxTable table{1, box};
  ASSERT_EQ(writeGroup("  ", "@ALLF", {{" D    ", ""}, {}, {}, {}, {}, {}}, &table, "RULEFORM"), "00");
  const std::string shown = snapshot("ruled");
  ASSERT_NE(window()->boxTable, nullptr);
  ASSERT_EQ(window()->boxTable->count, 1);
  ASSERT_NE(window()->lineTable, nullptr);
  ASSERT_EQ(window()->lineTable->count, 1);
  auto frame = [&](const MdBoxRecord& b) {
    const RECT r = MdwBoxRectangle(window(), &b, session_->rules.edgePlacement);
    const COLORREF c = MdwColour(session_, b.frameColour);
    return std::vector<std::pair<RECT, COLORREF>>{{RECT{r.left, r.top, r.right + 1, r.top + 1}, c},
                                                  {RECT{r.left, r.bottom, r.right + 1, r.bottom + 1}, c},
                                                  {RECT{r.left, r.top, r.left + 1, r.bottom + 1}, c},
                                                  {RECT{r.right, r.top, r.right + 1, r.bottom + 1}, c}};
  };
  std::vector<std::pair<RECT, COLORREF>> fills = frame(window()->boxTable->boxes[0]);
  for (const auto& f : frame(box[0])) fills.push_back(f);
  const std::string want = expected("ruled", fills);
  // Row 7 holds the ruled line; everything else is the two frames.
  const MdCellMetrics m = MdwCellMetricsOf(window());
  const POINT row = MdwCellToPixel(m, 7, 1);
  RECT client{};
  GetClientRect(window()->window, &client);
  const RECT band{0, row.y - m.spacing, client.right, row.y + m.height + m.spacing};
  EXPECT_EQ(differingPixels(masked(shown, band), masked(want, band)), 0);
  EXPECT_GT(differingPixels(shown, want), 0);  // the line
}

TEST_F(FieldAttributes, WrittenFieldsGetTheirRaisedFrames) {
  open(1);
  // Raised borders of input fields, light red and dark blue, along the
  // cell edges (the session's rules as the window information sets them).
  const BYTE red = MdfMapColourLetter('R', 0), blue = MdfMapColourLetter('B', 0);
  session_->rules.edgePlacement = 1;
  session_->rules.bordersOn = 1;
  session_->frame3d = 1;
  session_->rules.borders[0] = MdBorderKind{1, 0, red, blue};
  ASSERT_EQ(writeGroup("  ", "@ALLF", {{" D    ", "FRAMED"}, {}, {}, {}, {}, {}}), "00");
  const std::string shown = snapshot("frames");
  // The frame stands half the line spacing above the field and one pixel
  // below its characters: light on its top and left, dark on its bottom
  // and right edges.
  const RECT f = fieldRect(0);
  const MdCellMetrics m = MdwCellMetricsOf(window());
  const int top = f.top - m.spacing / 2, bottom = top + (m.spacing + 1) / 2 + m.height + 1;
  EXPECT_EQ(pixel(f.left, top), palette(red));
  EXPECT_EQ(pixel(f.left, bottom - 2), palette(red));
  EXPECT_EQ(pixel(f.right - 1, bottom - 1), palette(blue));
  EXPECT_EQ(pixel(f.right - 1, top + 1), palette(blue));
  EXPECT_EQ(pixel(f.right + 1, top + 2), palette(MD_INDEX_BACKGROUND));
  // The second field (REV, written blank) has its frame too.
  const RECT g = fieldRect(1);
  EXPECT_EQ(pixel(g.left, g.top - m.spacing / 2), palette(red));
}

TEST_F(FieldAttributes, BlinkPhasesDifferOnlyInsideTheBlinkingField) {
  ZunTestSetClock(1767225600000LL);
  open(1, "BLINK Y\r\n");
  ASSERT_EQ(
      writeGroup("  ", "@ALLF", {{" D   B", "STEADY"}, {"", ""}, {"", ""}, {"", ""}, {"", ""}, {" B    ", "BLINKS"}}),
      "00");
  const std::string first = snapshot("blink1");
  ZunTestAdvanceClock(500);
  MSG msg{};
  for (int i = 0; i < 20; ++i)
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  const std::string second = snapshot("blink2");
  EXPECT_GT(differingPixels(first, second), 0);
  EXPECT_EQ(differingPixels(masked(first, band(5)), masked(second, band(5))), 0);
  ZunTestRealClock();
}

// Numeric fields with their edits: grouping and decimals, a trailing CR.
const char kNumericForm[] = R"({"layout": 1, "edition": 6, "columns": 40, "lines": 4, "record": 25, "h28": 8,
 "fields": true, "entries": [
  {"row": 1, "col": 2, "len": 10, "kind": 1, "type": 1, "edit": 49152, "decimals": 2},
  {"row": 3, "col": 2, "len": 9, "kind": 1, "type": 1, "edit": 32832, "decimals": 2}],
 "partitions": [{"io": [0, 1], "const": []}]})";

TEST_F(FieldPixels, NumericFieldsShowTheirEditedValues) {
  writeForm("NUMEDIT", kNumericForm);
  open(1);
  // 12345.67, and -12.34 with its sign overpunched on the last digit (the
  // session's record-form flag 0: "T" is a negative 4).
  ASSERT_EQ(writeAll("NUMEDIT", {{"", "0001234567"}, {"", "00000123T"}}, {10, 9}), "00");
  // The cells as the window layer draws them, and what the pixels say.
  EXPECT_EQ(planeText(0), " 12,345.67");
  EXPECT_EQ(planeText(1), "  12.34CR");
  // The Japanese model reads the Gothic face's points and commas apart.
  const std::string png = snapshot("numeric");
  EXPECT_EQ(ocr(png, 0, "jpn"), "12,345.67");
  EXPECT_EQ(ocr(png, 1, "jpn"), "12.34CR");
  // With EDITPAT the fields show their edit patterns instead.
  close();
  open(1, "EDITPAT Y\r\n");
  ASSERT_EQ(writeAll("NUMEDIT", {{"", "0001234567"}, {"", "00000123T"}}, {10, 9}), "00");
  EXPECT_EQ(planeText(0), "ZZZ,ZZ9.99");
  EXPECT_EQ(planeText(1), "ZZZZZ9.99");
}

TEST_F(FieldPixels, DateAndTimeFieldsShowTheLocalTime) {
  writeForm("DATEFORM", R"({"layout": 1, "edition": 6, "columns": 40, "lines": 4, "record": 9, "h28": 8,
    "fields": true, "entries": [{"row": 1, "col": 2, "len": 6, "kind": 1, "type": 2},
      {"row": 2, "col": 2, "text": "YYYY/MM/DD", "ftype": 11}, {"row": 3, "col": 2, "text": "HH:MM", "ftype": 12}],
    "partitions": [{"io": [0], "const": [1, 2]}]})");
  ZunTestSetClock(1767225600000LL + 9 * 3600000LL + 5 * 60000LL);  // 2026-01-01 09:05
  open(1);
  ASSERT_EQ(writeAll("DATEFORM", {{"", "TODAY"}}, {6}), "00");
  ZunTestRealClock();
  EXPECT_EQ(planeText(1), "2026/01/01");
  EXPECT_EQ(planeText(2), "09:05");
}

// A control request ("CT", its verb and qualifier) to the window; the
// return code, and the completions it posted in done.
std::string control(WCT* session, HWND notify, const char* verb, const char* qualifier, void* record, int* done,
                    WORD page = 0) {
  MpFeedbackArea f{};
  std::memcpy(f.recordKind, "CT", 2);
  std::memset(f.formName, ' ', 8);
  std::memset(f.recordName, ' ', 8);
  std::memcpy(f.verb, verb, 4);
  std::memcpy(f.parameter, qualifier, 2);
  f.partitionNumber = 1;
  f.pageRequest = page;
  DoldWriteEx(session, &f, record);
  // The window carries the control out from its queue: the messages are
  // dispatched until none is left.
  *done = 0;
  MSG msg{};
  for (int round = 0; round < 50 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++round) {
    DoldCompletion c{};
    if (msg.hwnd == notify && msg.message == MD_MSG_COMPLETION) {
      if (DoldJudgeEx(msg.hwnd, msg.message, msg.wParam, msg.lParam, &c) >= 0) ++*done;
    } else {
      DispatchMessageA(&msg);
    }
  }
  return code(f) + (f.pageIndicator == 'P' ? "P" + std::to_string(f.pageShown) : "");
}

TEST_F(FieldPixels, WindowControlsPagesCursorViewAndPlace) {
  writeForm("PAGEFORM", R"({"layout": 1, "edition": 6, "columns": 40, "lines": 6, "record": 18, "h28": 8,
    "fields": true, "entries": [{"row": 1, "col": 2, "len": 6, "kind": 1, "type": 2},
      {"row": 2, "col": 2, "len": 6, "kind": 1, "type": 2, "page": 2}],
    "partitions": [{"io": [0, 1], "const": []}]})");
  open(1);
  ASSERT_EQ(writeAll("PAGEFORM", {{"", "FIRST"}, {"", "SECOND"}}, {6, 6}), "00");
  PCT* w = window();
  ASSERT_EQ(w->pageCount, 2);
  int done = 0;
  struct Case {
    const char* verb;
    const char* qualifier;
    WORD page;
    std::string answer;  // the return code, "P" and the page when the page changed
    WORD currentPage;
  } pages[] = {
      {"#PGC", "BF", 0, "E1", 1},    // no page before the first
      {"#PGC", "PG", 1, "00", 1},    // the page shown already
      {"#PGC", "AF", 0, "00P2", 2},  // the next page
      {"#PGC", "AF", 0, "E1", 2},    // none after the last
      {"#PGC", "PG", 3, "E1", 2},    // beyond the page count
      {"#PGC", "FT", 0, "00P1", 1}, {"#PGC", "LT", 0, "00P2", 2},
  };
  for (const Case& c : pages) {
    SCOPED_TRACE(std::string(c.qualifier) + " " + std::to_string(c.page));
    EXPECT_EQ(control(session_, notify_, c.verb, c.qualifier, nullptr, &done, c.page), c.answer);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(w->currentPage, c.currentPage);
  }
  // Page 2 on the screen: its field, and not page 1's.
  const std::string png = snapshot("page2");
  EXPECT_EQ(ocr(png, 1, "eng"), "SECOND");
  EXPECT_EQ(planeText(0), std::string(6, '\0'));

  // The cursor: none placed yet ("FE"); a requested position kept, one
  // outside the form cleared. Synchronous: no completion.
  WORD cursor[2] = {};
  EXPECT_EQ(control(session_, notify_, "#GCP", "  ", cursor, &done), "FE");
  EXPECT_EQ(done, 0);
  WORD wanted[2] = {5, 3};
  EXPECT_EQ(control(session_, notify_, "#SCP", "  ", wanted, &done), "00");
  EXPECT_EQ(w->wantedColumn, 5);
  EXPECT_EQ(w->wantedLine, 3);
  WORD outside[2] = {41, 3};
  EXPECT_EQ(control(session_, notify_, "#SCP", "  ", outside, &done), "00");
  EXPECT_EQ(w->wantedColumn, 0);
  // The visible area, and the field last clicked (none after a write).
  WORD view[4] = {};
  EXPECT_EQ(control(session_, notify_, "#QVW", "  ", view, &done), "00");
  EXPECT_EQ(view[0], 1);
  EXPECT_EQ(view[1], 1);
  EXPECT_EQ(view[2], w->visibleColumns);
  EXPECT_EQ(view[3], w->visibleLines);
  WORD clicked = 9;
  EXPECT_EQ(control(session_, notify_, "GMCN", "  ", &clicked, &done), "00");
  EXPECT_EQ(clicked, 0);

  // Moved in cells, sized in pixels, both at once.
  struct Place {
    const char* qualifier;
    WORD flags, x, y, width, height;
    RECT expected;  // in the parent's client coordinates
  };
  const int cw = w->cellWidth, pitch = w->cellHeight + w->lineSpacing;
  RECT before{};
  GetWindowRect(w->window, &before);
  const int width0 = before.right - before.left, height0 = before.bottom - before.top;
  const Place places[] = {
      {"MV", 0, 3, 2, 0, 0, RECT{2 * cw, pitch, 2 * cw + width0, pitch + height0}},
      {"SZ", 1, 0, 0, 200, 100, RECT{2 * cw, pitch, 2 * cw + 200, pitch + 100}},
      {"MS", 1, 10, 20, 150, 90, RECT{10, 20, 160, 110}},
  };
  for (const Place& p : places) {
    SCOPED_TRACE(p.qualifier);
    WORD record[5] = {p.flags, p.x, p.y, p.width, p.height};
    EXPECT_EQ(control(session_, notify_, "#PAN", p.qualifier, record, &done), "00");
    RECT r{};
    GetWindowRect(w->window, &r);
    POINT origin{0, 0};
    ClientToScreen(GetParent(w->window), &origin);
    EXPECT_EQ(r.left - origin.x, p.expected.left);
    EXPECT_EQ(r.top - origin.y, p.expected.top);
    EXPECT_EQ(r.right - r.left, p.expected.right - p.expected.left);
    EXPECT_EQ(r.bottom - r.top, p.expected.bottom - p.expected.top);
  }
}

TEST_F(FieldPixels, WindowControlsKeyTableAndVisibility) {
  open(1);
  ASSERT_EQ(writeAll("PIXFORM", {{"", "SHOWN"}, {"", ""}, {"", ""}}, {10, 16, 10}), "00");
  PCT* w = window();
  int done = 0;
  // "#ADA": the window's copy names each known key's code (and 0x88); an
  // unknown name keeps code 0.
  BYTE keys[36 + 3 * 8] = {};
  const WORD count = 3;
  std::memcpy(keys + 32, &count, 2);
  std::memcpy(keys + 36, "XT00", 4);
  std::memcpy(keys + 44, "ZZ99", 4);
  std::memcpy(keys + 52, "E100", 4);
  EXPECT_EQ(control(session_, notify_, "#ADA", "  ", keys, &done), "00");
  const BYTE* copy = MdfWindowFormOf(w)->keyTable;
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy[36 + 4], 0x59);
  EXPECT_EQ(copy[36 + 5], 0x88);
  EXPECT_EQ(copy[44 + 4], 0);
  EXPECT_EQ(copy[44 + 5], 0);
  EXPECT_EQ(copy[52 + 4], 0xE1);
  // "#PAN" FA makes the shown window the active one, HD hides it (the
  // API's state masks then refuse FC and FA, "CC"), DL gives its form back.
  session_->activeIoWindow = nullptr;
  EXPECT_EQ(control(session_, notify_, "#PAN", "FA", nullptr, &done), "00");
  EXPECT_EQ(session_->activeIoWindow, w);
  EXPECT_EQ(control(session_, notify_, "#PAN", "HD", nullptr, &done), "00");
  EXPECT_FALSE(IsWindowVisible(w->window));
  EXPECT_FALSE(w->stateFlags & 0x0002);
  EXPECT_EQ(session_->activeIoWindow, nullptr);
  EXPECT_EQ(control(session_, notify_, "#PAN", "FC", nullptr, &done), "CC");
  EXPECT_EQ(control(session_, notify_, "#PAN", "DL", nullptr, &done), "00");
  EXPECT_EQ(w->form, nullptr);
  EXPECT_FALSE(w->stateFlags & 0x0001);
}

// A "#SVB" record: the add bit at byte 32, two corners from byte 36.
std::vector<BYTE> selectionRecord(WORD c1, WORD l1, WORD c2, WORD l2, bool add = false) {
  std::vector<BYTE> r(64, 0);
  r[32] = add ? 1 : 0;
  const WORD corners[4] = {c1, l1, c2, l2};
  std::memcpy(r.data() + 36, corners, 8);
  return r;
}

TEST_F(FieldPixels, SelectionsInvertTheirCellsUntilReleased) {
  open(1);
  ASSERT_EQ(writeAll("PIXFORM", {{"", "HELLO"}, {"", "WORLD"}, {"", "12345"}}, {10, 16, 10}), "00");
  PCT* w = window();
  int done = 0;
  const std::string before = snapshot("unselected");
  // Corners given the other way round: the rectangle of columns 3 to 8 of
  // lines 1 to 3, its whole cells with their line spacing.
  std::vector<BYTE> one = selectionRecord(8, 3, 3, 1);
  EXPECT_EQ(control(session_, notify_, "#SVB", "  ", one.data(), &done), "00");
  EXPECT_EQ(done, 1);
  const MdCellMetrics m = MdwCellMetricsOf(w);
  const POINT from = MdwCellToPixel(m, 1, 3), to = MdwCellToPixel(m, 4, 9);
  const int up = m.spacing / 2;
  const std::string want = formFolder() + "/selected.expected.png";
  const std::string region = std::to_string(to.x - from.x) + "x" + std::to_string(to.y - from.y) + "+" +
                             std::to_string(from.x) + "+" + std::to_string(from.y - up);
  ASSERT_EQ(std::system(("convert '" + before + "' -region " + region + " -negate '" + want + "'").c_str()), 0);
  EXPECT_EQ(differingPixels(snapshot("selected"), want), 0);
  // A release naming no selection's caller word releases nothing; "#RAR"
  // inverts every selection back.
  std::vector<BYTE> rir(64, 0);
  const DWORD word = 0x12345678;
  std::memcpy(rir.data() + 44, &word, 4);
  EXPECT_EQ(control(session_, notify_, "#RIR", "  ", rir.data(), &done), "00");
  EXPECT_EQ(differingPixels(snapshot("still"), want), 0);
  EXPECT_EQ(control(session_, notify_, "#RAR", "  ", nullptr, &done), "00");
  EXPECT_EQ(differingPixels(snapshot("released"), before), 0);
  EXPECT_EQ(w->selections[0].first, nullptr);
}

TEST_F(FieldPixels, ScrollControlsShiftTheWindowByWholeCells) {
  // A form of 30 lines in a window of fewer: a text on every line.
  std::string entries;
  for (int l = 1; l <= 30; ++l)
    entries += std::string(l > 1 ? "," : "") + "{\"row\": " + std::to_string(l) + ", \"col\": 2, \"text\": \"LINE" +
               std::to_string(l) + "\"}";
  writeForm(
      "TALLFORM", R"({"layout": 1, "edition": 6, "columns": 40, "lines": 30, "record": 9, "h28": 8,
    "fields": true, "entries": [{"row": 1, "col": 12, "len": 6, "kind": 1, "type": 2},)" +
                      entries + R"(], "partitions": [{"io": [0], "const": [)" +
                      [] {
                        std::string list;
                        for (int i = 1; i <= 30; ++i) list += (i > 1 ? "," : "") + std::to_string(i);
                        return list;
                      }() +
                      "]}]}");
  open(1);
  ASSERT_EQ(writeAll("TALLFORM", {{"", "TOP"}}, {6}), "00");
  PCT* w = window();
  ASSERT_LT(w->visibleLines, 30);
  int done = 0;
  const int pitch = w->cellHeight + w->lineSpacing;
  RECT client{};
  GetClientRect(w->window, &client);
  const std::string before = snapshot("scroll0");
  // One line down: what was below the first line now stands one pitch
  // higher.
  EXPECT_EQ(control(session_, notify_, "#PSC", "BD", nullptr, &done), "00");
  EXPECT_EQ(w->originLine, 2);
  const std::string after = snapshot("scroll1");
  const int height = w->visibleLines * pitch - pitch;
  auto crop = [&](const std::string& png, int y, const char* name) {
    const std::string out = formFolder() + "/" + name + ".png";
    EXPECT_EQ(std::system(("convert '" + png + "' -crop " + std::to_string(client.right) + "x" +
                           std::to_string(height) + "+0+" + std::to_string(y) + " +repage '" + out + "'")
                              .c_str()),
              0);
    return out;
  };
  EXPECT_EQ(differingPixels(crop(before, pitch, "old"), crop(after, 0, "new")), 0);
  // A page down, then to a cell, then down at the last line: nothing moves.
  EXPECT_EQ(control(session_, notify_, "#PSC", "DD", nullptr, &done), "00");
  EXPECT_EQ(w->originLine, 2 + w->visibleLines - 1);
  WORD cell[2] = {1, 30};
  EXPECT_EQ(control(session_, notify_, "#PSC", "AB", cell, &done), "00");
  EXPECT_EQ(w->originLine, 30 - w->visibleLines + 1);
  const std::string last = snapshot("scroll_last");
  EXPECT_EQ(control(session_, notify_, "#PSC", "BD", nullptr, &done), "00");
  EXPECT_EQ(w->originLine, 30 - w->visibleLines + 1);
  EXPECT_EQ(differingPixels(snapshot("scroll_last2"), last), 0);
  EXPECT_EQ(ocr(last, 29, "eng"), "LINE29");  // element 0 is the input field
}

// A form of two button fields of one selection group (shown as controls,
// each field two cells longer for its symbol) beside a plain field.
const char kButtonForm[] = R"({"layout": 1, "edition": 6, "columns": 40, "lines": 6, "record": 33, "h28": 8,
 "fields": true, "entries": [
  {"row": 1, "col": 2, "len": 6, "kind": 1, "type": 2},
  {"row": 3, "col": 2, "len": 6, "kind": 1, "type": 2, "button": true},
  {"row": 4, "col": 2, "len": 6, "kind": 1, "type": 2, "button": true}],
 "selections": [{"kind": 0, "ext": 2, "members": [1, 2]}],
 "partitions": [{"io": [0, 1, 2], "const": []}]})";

struct Control {
  HWND window;
  std::string text;
};
// The "button" children of a window, in creation order.
std::vector<Control> buttonsOf(HWND parent) {
  std::vector<Control> out;
  for (HWND c = FindWindowExA(parent, nullptr, "button", nullptr); c; c = FindWindowExA(parent, c, "button", nullptr)) {
    char text[64] = {};
    GetWindowTextA(c, text, sizeof text);
    out.push_back({c, text});
  }
  return out;
}

TEST_F(FieldPixels, ButtonFieldsBecomeButtonControls) {
  writeForm("BTNFORM", kButtonForm);
  open(1);
  ASSERT_EQ(writeAll("BTNFORM", {{"", "PLAIN"}, {"S", "YES"}, {"", "NO"}}, {6, 8, 8}), "00");
  PCT* w = window();
  std::vector<Control> controls = buttonsOf(w->window);
  ASSERT_EQ(controls.size(), 2u);
  // Radio buttons of the group over their fields' cells, shown with the
  // fields' texts; the one written with "S" is checked.
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(IsWindowVisible(controls[i].window));
    EXPECT_EQ(GetWindowLongA(controls[i].window, GWL_STYLE) & 0x0F, BS_AUTORADIOBUTTON);
    RECT r{};
    GetWindowRect(controls[i].window, &r);
    POINT p{r.left, r.top};
    ScreenToClient(w->window, &p);
    const RECT cells = fieldRect(WORD(i + 1));
    EXPECT_EQ(p.x, cells.left);
    EXPECT_NEAR(p.y, cells.top, MdwCellMetricsOf(w).spacing);
  }
  EXPECT_EQ(withoutBlanks(controls[0].text), "YES");
  EXPECT_EQ(withoutBlanks(controls[1].text), "NO");
  EXPECT_EQ(SendMessageA(controls[0].window, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageA(controls[1].window, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  // A later write moves the check and the texts; "CL" keeps the controls
  // of the form; a close destroys them.
  ASSERT_EQ(writeAll("BTNFORM", {{"", "PLAIN"}, {"", "YES"}, {"S", "MAYBE"}}, {6, 8, 8}), "00");
  EXPECT_EQ(SendMessageA(controls[0].window, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageA(controls[1].window, BM_GETCHECK, 0, 0), BST_CHECKED);
  char text[64] = {};
  GetWindowTextA(controls[1].window, text, sizeof text);
  EXPECT_EQ(withoutBlanks(text), "MAYBE");
  close();
  EXPECT_FALSE(IsWindow(controls[0].window));
  EXPECT_FALSE(IsWindow(controls[1].window));
}

TEST_F(FieldPixels, MetafileOfTheWindowHoldsTheFieldTexts) {
  const std::string folder = formFolder() + "/svgmeta";
  mkdir(folder.c_str(), 0755);
  open(1, "METAOUT M\r\nMETAFILE " + folder + "\r\n");
  ASSERT_EQ(writeAll("PIXFORM", {{"", "ALPHA"}, {"", "BRAVO"}, {"", "31415"}}, {10, 16, 10}), "00");
  const std::string emf = folder + "/PIXFORM.EMF", svg = folder + "/PIXFORM.svg";
  ASSERT_EQ(std::system(("emf2svg-conv -i '" + emf + "' -o '" + svg + "' 2>/dev/null").c_str()), 0);
  std::ifstream in(svg, std::ios::binary);
  const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The texts of the SVG's text elements in document order (the fields
  // are drawn character by character at their cells).
  std::string text;
  for (size_t at = xml.find("<![CDATA["); at != std::string::npos; at = xml.find("<![CDATA[", at)) {
    at += 9;
    text += xml.substr(at, xml.find("]]>", at) - at);
  }
  EXPECT_EQ(withoutBlanks(text), "ALPHABRAVO31415");
}

// A text field and an image item of 8 x 5 cells (its 40-byte data names
// the picture, found in the session's media folder, the form folder).
const char kImageForm[] = R"({"layout": 1, "edition": 6, "columns": 40, "lines": 8, "record": 56, "h28": 8,
 "fields": true, "entries": [
  {"row": 1, "col": 2, "len": 10, "kind": 1, "type": 2},
  {"row": 2, "col": 2, "len": 40, "kind": 4, "type": 2, "fflag": 2, "linewidth": 8}],
 "partitions": [{"io": [0, 1], "const": []}]})";

class ImageItemWrites : public FieldPixels {
 protected:
  void SetUp() override {
    writeForm("IMGFORM", kImageForm);
    // The converter's temporary bitmaps go to a folder of the test's own.
    temp_ = formFolder() + "/image_temp";
    mkdir(temp_.c_str(), 0755);
    SetEnvironmentVariableA("TMP", temp_.c_str());
  }
  void TearDown() override {
    FieldPixels::TearDown();
    SetEnvironmentVariableA("TMP", nullptr);
  }
  void openWithMedia() { open(1, "MEDIADIR " + formFolder() + "\r\n"); }
  // The text field, then every image item ('V'): the image write's code.
  std::string write(const std::string& letter, const std::string& name) {
    EXPECT_EQ(writeAll("IMGFORM", {{"", "HELLO"}, {letter, name}}, {10, 40}), "00");
    return writeAll("IMGFORM", {{"", "HELLO"}, {letter, name}}, {10, 40}, "  ", ' ', 'V');
  }
  // The item's top-left pixel and its size in pixels.
  RECT itemRect() {
    PCT* w = window();
    const MdItt2Element* e = MdfWindowItem2(w, 1);
    // Pictures take whole line pitches from the top of their first line.
    const MdCellMetrics m = MdwCellMetricsOf(w);
    const int x = m.width * (e->column - w->originColumn), y = (m.height + m.spacing) * (e->row - w->originLine);
    return RECT{x, y, x + m.width * e->cellsPerLine, y + (m.height + m.spacing) * e->lines};
  }
  std::string crop(const std::string& png, int x, int y, int width, int height) {
    const std::string out = png + ".item.png";
    EXPECT_EQ(std::system(("convert '" + png + "' -crop " + std::to_string(width) + "x" + std::to_string(height) + "+" +
                           std::to_string(x) + "+" + std::to_string(y) + " +repage '" + out + "'")
                              .c_str()),
              0);
    return out;
  }
  size_t pictures() {
    size_t n = 0;
    for (MdListLinks* l = window()->images.first; l; l = l->next) ++n;
    return n;
  }
  size_t tempFiles() { return std::stoul("0" + withoutBlanks(run("ls -A '" + temp_ + "' | wc -l"))); }
  std::string temp_;
};

TEST_F(ImageItemWrites, PicturesOfEachFormatMatchImageMagicksPointScaling) {
  openWithMedia();
  ASSERT_EQ(write("Q", ""), "00");  // the form set up, nothing in the item
  // Half the item's width and a third of its height: the picture fits at
  // twice its size, the item's width bounding it.
  const RECT r = itemRect();
  const int width = (r.right - r.left) / 2, height = (r.bottom - r.top) / 3;
  ASSERT_GT(height, 2);
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  struct Case {
    const char* file;
    const char* letter;
    const char* arguments;
  };
  const Case cases[] = {
      {"pic.bmp", "B", "gradient:red-blue -type TrueColor BMP3:"},
      {"pic.png", "P", "gradient:yellow-navy -depth 8 PNG24:"},
      {"pic.jpg", "J", "gradient:green-white -quality 100 -sampling-factor 1x1 JPEG:"},
      {"pic.tif", "V", "gradient:white-red -depth 8 -compress none TIFF:"},
  };
  for (const Case& c : cases) {
    const std::string source = formFolder() + "/" + c.file;
    std::string arguments = c.arguments;
    const size_t space = arguments.rfind(' ');
    const std::string format = arguments.substr(space + 1);
    arguments.erase(space);
    ASSERT_EQ(std::system(("convert -size " + size + " " + arguments + " '" + format + source + "'").c_str()), 0);
    EXPECT_EQ(write(c.letter, c.file), "00") << c.file;
    EXPECT_EQ(pictures(), 1u) << c.file;
    EXPECT_EQ(planeText(0), "HELLO     ") << c.file;
    const std::string drawn = crop(snapshot(std::string("image_") + c.file), r.left, r.top, 2 * width, 2 * height);
    const std::string expected = source + ".expected.png";
    ASSERT_EQ(std::system(("convert '" + source + "' -filter point -resize 200% '" + expected + "'").c_str()), 0);
    const std::string out = run("compare -metric AE -fuzz 2% '" + drawn + "' '" + expected + "' null: 2>&1");
    EXPECT_EQ(std::strtol(out.c_str(), nullptr, 10), 0) << c.file << ": " << out;
    EXPECT_EQ(tempFiles(), 0u) << c.file;
  }
}

TEST_F(ImageItemWrites, LettersThatKeepOrSkipThePicture) {
  openWithMedia();
  const std::string bmp = formFolder() + "/keep.bmp";
  ASSERT_EQ(std::system(("convert -size 20x10 gradient:red-blue -type TrueColor 'BMP3:" + bmp + "'").c_str()), 0);
  // Letters outside the table output nothing.
  EXPECT_EQ(write("Q", "keep.bmp"), "00");
  EXPECT_EQ(pictures(), 0u);
  ASSERT_EQ(write("B", "keep.bmp"), "00");
  const std::string shown = snapshot("image_keep");
  // 'X' leaves the shown picture in place, whatever the data names.
  EXPECT_EQ(write("X", "nothing.bmp"), "00");
  EXPECT_EQ(pictures(), 1u);
  EXPECT_EQ(differingPixels(snapshot("image_kept"), shown), 0);
  // A new picture in the item replaces the one shown.
  ASSERT_EQ(write("B", "keep.bmp"), "00");
  EXPECT_EQ(pictures(), 1u);
}

TEST_F(ImageItemWrites, BadPictureFilesGive42AndLeaveTheItemEmpty) {
  openWithMedia();
  const std::string good = formFolder() + "/good.bmp";
  ASSERT_EQ(std::system(("convert -size 20x10 gradient:red-blue -type TrueColor 'BMP3:" + good + "'").c_str()), 0);
  // A BMP whose header promises more rows than the file holds.
  const std::string whole = run("cat '" + good + "'");
  std::ofstream(formFolder() + "/damaged.bmp", std::ios::binary) << whole.substr(0, 54 + 20 * 3 * 4);
  const std::string png = formFolder() + "/whole.png";
  ASSERT_EQ(std::system(("convert -size 20x10 gradient:red-blue '" + png + "'").c_str()), 0);
  const std::string bytes = run("cat '" + png + "'");
  std::ofstream(formFolder() + "/truncated.png", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  std::ofstream(formFolder() + "/notes.txt", std::ios::binary) << "no picture here\n";
  const struct {
    const char* letter;
    const char* file;
  } cases[] = {{"B", "damaged.bmp"}, {"P", "truncated.png"}, {"J", "notes.txt"},
               {"B", "notes.txt"},   {" ", "notes.txt"},     {"B", "missing.bmp"}};
  for (const auto& c : cases) {
    EXPECT_EQ(write(c.letter, c.file), "42") << c.letter << " " << c.file;
    EXPECT_EQ(pictures(), 0u) << c.file;
    EXPECT_EQ(planeText(0), "HELLO     ") << c.file;
    EXPECT_EQ(tempFiles(), 0u) << c.file;
  }
}

TEST_F(ImageItemWrites, MetafilesFillTheItemAndTheItemIsTheCursorItem) {
  openWithMedia();
  // A metafile recorded through the layer: its whole frame filled red.
  const std::string emf = formFolder() + "/red.emf";
  const RECT frame{0, 0, 1000, 1000};
  HDC dc = CreateEnhMetaFileA(nullptr, emf.c_str(), &frame, nullptr);
  ASSERT_NE(dc, nullptr);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  const RECT all{0, 0, 100, 100};
  FillRect(dc, &all, red);
  DeleteObject(red);
  DeleteEnhMetaFile(CloseEnhMetaFile(dc));
  for (const char* letter : {" ", "T", "K"}) {
    ASSERT_EQ(write(letter, "red.emf"), "00") << letter;
    EXPECT_EQ(pictures(), 1u) << letter;
    const RECT r = itemRect();
    EXPECT_EQ(pixel((r.left + r.right) / 2, (r.top + r.bottom) / 2), RGB(255, 0, 0)) << letter;
    EXPECT_EQ(pixel(r.left + 1, r.top + 1), RGB(255, 0, 0)) << letter;
    // Beside the item the window's background stays.
    EXPECT_NE(pixel(r.right + 2, (r.top + r.bottom) / 2), RGB(255, 0, 0)) << letter;
    // A field-number-addressed form reports the item's field and item numbers.
    const MdFitElement& fit = window()->form->fitElements[1];
    ASSERT_NE(fit.fie_fldtnum, 0) << letter;
    EXPECT_EQ(last_.fieldNumberOut, fit.fie_fldtnum) << letter;
    EXPECT_EQ(last_.itemNumberOut2, fit.fie_itno) << letter;
  }
  EXPECT_EQ(tempFiles(), 0u);
}

TEST_F(ImageItemWrites, AnItemOnAnotherPageIsLoadedButNotTheCursorItem) {
  writeForm("IMGPAGE2", R"({"layout": 1, "edition": 6, "columns": 40, "lines": 8, "record": 56, "h28": 8,
 "fields": true, "entries": [
  {"row": 1, "col": 2, "len": 10, "kind": 1, "type": 2},
  {"row": 2, "col": 2, "len": 40, "kind": 4, "type": 2, "fflag": 2, "linewidth": 8, "page": 2}],
 "partitions": [{"io": [0, 1], "const": []}]})");
  openWithMedia();
  const std::string bmp = formFolder() + "/page2.bmp";
  ASSERT_EQ(std::system(("convert -size 20x10 gradient:red-blue -type TrueColor 'BMP3:" + bmp + "'").c_str()), 0);
  ASSERT_EQ(writeAll("IMGPAGE2", {{"", "HELLO"}, {"B", "page2.bmp"}}, {10, 40}), "00");
  const std::string before = snapshot("image_page1");
  ASSERT_EQ(writeAll("IMGPAGE2", {{"", "HELLO"}, {"B", "page2.bmp"}}, {10, 40}, "  ", ' ', 'V'), "00");
  EXPECT_EQ(pictures(), 1u);
  const MdIttElement& item = *MdfWindowItem(window(), 1);
  EXPECT_EQ(item.it_stflg & (MD_IT_OUTPUT | MD_IT_REDRAW), MD_IT_OUTPUT);
  EXPECT_EQ(last_.fieldNumberOut, 0);
  EXPECT_EQ(last_.itemNumberOut2, 0);
  // Page 1 shows no picture.
  EXPECT_EQ(differingPixels(snapshot("image_page1_after"), before), 0);
}

}  // namespace
}  // namespace forms_test
