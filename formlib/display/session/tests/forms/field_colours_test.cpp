// The error emphasis of a read whose numeric field fails its check, judged
// from the window's pixels: the read does not complete, the field in error
// shows the error colours (reversed or underlined as the error emphasis
// byte says) while the others keep the input emphasis, the cursor stands
// in it; once it is corrected the read completes and every field shows its
// own colours again. A field without saved attributes is left alone.
#include "api_session.h"
#include "display_api.h"
#include "field_checks.h"
#include "field_colours.h"
#include "forms_fixture.h"
#include "navigation.h"
#include "q9tvmd10/q9tvmd10.h"
#include "read_completion.h"
#include "w32user/testapi.h"
#include "window_form.h"
#include "window_pixels.h"

namespace forms_test {
namespace {

std::string code(const MpFeedbackArea& f) { return std::string(f.returnCode, 2); }

std::string pixelAt(const std::string& png, LONG x, LONG y) {
  const std::string at = std::to_string(x) + "," + std::to_string(y);
  return withoutBlanks(run("convert '" + png + "' -format '%[fx:int(255*p{" + at + "}.r)],%[fx:int(255*p{" + at +
                           "}.g)],%[fx:int(255*p{" + at + "}.b)]' info:"));
}
std::string rgbOf(COLORREF c) {
  return std::to_string(GetRValue(c)) + "," + std::to_string(GetGValue(c)) + "," + std::to_string(GetBValue(c));
}

// A text field, a numeric field of 4 digits and a text field, their 3-byte
// parts before their data.
const char kColourForm[] = R"({"layout": 1, "edition": 6, "columns": 40, "lines": 6, "record": 25, "h28": 8,
 "fields": true, "entries": [
  {"row": 1, "col": 2, "len": 6, "kind": 1, "type": 2},
  {"row": 3, "col": 2, "len": 4, "kind": 1, "type": 1},
  {"row": 5, "col": 2, "len": 6, "kind": 1, "type": 2}],
 "partitions": [{"io": [0, 1, 2], "const": []}]})";
constexpr WORD kNumeric = 1;

class ErrorEmphasis : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    static HMODULE held = LoadLibraryA("Q9TVICNV.DLL");  // kept loaded, as the other record-code tests do
    ASSERT_NE(held, nullptr);
    writeForm("ERRCLFRM", kColourForm);
    // The same fields with the form's emphasis settings: their colour
    // bytes ask for the emphasis attribute (bit 5).
    std::string emphasised = kColourForm;
    emphasised.insert(
        emphasised.rfind('}'),
        R"(, "emphasis": {"extended": false, "input": [128, 33], "error": [192, 34], "selection": [0, 0]})");
    writeForm("ERRCLEMP", emphasised);
  }
  void SetUp() override {
    notify_ = CreateWindowExA(0, "STATIC", "notify", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    MpFeedbackArea f{};
    // RETRYCSR E: the input goes on in the first field in error.
    session_ = openFolderSession("errorcolours.wdi", 1, notify_, f, "RETRYCSR E\r\n");
    ASSERT_NE(session_, reinterpret_cast<WCT*>(-1)) << code(f);
    record_ = "   " + std::string(6, ' ') + "   " + std::string(4, ' ') + "   " + std::string(6, ' ');
    MpFeedbackArea w{};
    std::memcpy(w.recordKind, "  ", 2);
    std::memcpy(w.formName, "ERRCLFRM", 8);
    std::memset(w.recordName, ' ', 8);
    w.partitionNumber = 1;
    w.scope = 'A';
    w.fieldNumber = 9999;
    DoldWriteEx(session_, &w, record_.data());
    drainCompletions();
    ASSERT_EQ(code(w), "00");
  }
  void TearDown() override {
    if (session_ && session_ != reinterpret_cast<WCT*>(-1)) {
      if (PCT* w = window()) {
        w->recordArea = nullptr;
        w->feedbackArea = nullptr;
      }
      MpFeedbackArea f{};
      EXPECT_EQ(DoldCloseEx(session_, &f), 0) << code(f);
    }
    if (notify_) DestroyWindow(notify_);
  }
  int drainCompletions() {
    MSG msg{};
    int n = 0;
    while (PeekMessageA(&msg, notify_, MD_MSG_COMPLETION, MD_MSG_COMPLETION, PM_REMOVE)) {
      DoldCompletion c{};
      if (DoldJudgeEx(msg.hwnd, msg.message, msg.wParam, msg.lParam, &c) >= 0) ++n;
    }
    return n;
  }
  // A read of every field with the input emphasis in red and the given
  // error emphasis in green; the numeric field holds "AB" and carries the
  // error mark its exit check gave it.
  void startRead(BYTE inputEmphasis, BYTE inputOption, BYTE errorEmphasis, BYTE errorFlags) {
    PCT* w = window();
    std::memset(&feedback_, 0, sizeof feedback_);
    std::memcpy(feedback_.formName, "ERRCLFRM", 8);
    w->feedbackArea = &feedback_;
    w->recordArea = record_.data();
    w->requestKind = 1;
    w->fieldScope = MD_SCOPE_ALL;
    w->emphasis[0] = inputEmphasis;
    w->emphasisOption = inputOption;
    w->emphasisColours[0] = MdfMapColourLetter('R', 0);
    w->emphasis[1] = errorEmphasis;
    w->emphasisColours[1] = MdfMapColourLetter('G', 0);
    w->emphasisFlags = errorFlags;
    MdfMarkReadFields(w);
    ASSERT_EQ(MdfApplyReadEmphasis(w), 0);
    ASSERT_GE(MdfUpdateIoWindow(w, 0, -1, nullptr, 0), 0);
    w->readFlags |= MD_READ_ACTIVE;
    w->currentElement = 1;
    typeInto(kNumeric, "AB");
    MdfFieldState(w, kNumeric)->state |= MD_FS_ERROR;
    w->completionKind = MD_END_KEY;
    std::memcpy(w->attentionKey, "E000", 4);
  }
  void typeInto(WORD element, const std::string& text) {
    PCT* w = window();
    const MdIttElement* item = MdfWindowItem(w, element);
    WORD* codes = MdfWindowCharacters(w);
    MdCellPair* pairs = MdfWindowPairs(w, MD_WB_STATES);
    for (WORD i = 0; i < MdfWindowItem2(w, element)->cells; ++i) {
      codes[item->it_dbaddr + i] = i < text.size() ? BYTE(text[i]) : ' ';
      // Typing keeps the emphasis bits of the cell.
      pairs[item->it_abaddr + i].flags = static_cast<BYTE>((pairs[item->it_abaddr + i].flags & 0x88) | MD_CELL_START);
      if (i < text.size()) pairs[item->it_abaddr + i].attribute &= BYTE(~MD_ATTR_FILLER);
    }
    MdfFieldState(w, element)->state |= MD_FS_CHANGED;
  }
  // The colours at the middle of each field and one pixel above its
  // characters' bottom (where an underline is drawn).
  struct Probe {
    std::string middle, bottom;
  };
  std::vector<Probe> probe(const std::string& name) {
    const std::string png = snapshot(window(), name);
    const MdCellMetrics m = MdwCellMetricsOf(window());
    std::vector<Probe> out;
    for (WORD k = 0; k < 3; ++k) {
      const RECT r = fieldRect(window(), k);
      const LONG x = r.left + m.width / 2;  // inside the first cell, clear of the characters' strokes
      out.push_back({pixelAt(png, x, r.top + 1), pixelAt(png, x, r.top + m.height - 2)});
    }
    return out;
  }
  std::string fieldText(WORD element) {
    PCT* w = window();
    const WORD* codes = MdfWindowCharacters(w) + MdfWindowItem(w, element)->it_dbaddr;
    std::string text;
    for (WORD i = 0; i < MdfWindowItem2(w, element)->cells; ++i) text += static_cast<char>(codes[i] ? codes[i] : '_');
    return text;
  }
  std::string colour(char letter) { return rgbOf(MdwColour(session_, MdfMapColourLetter(letter, 0))); }
  std::string background() { return rgbOf(MdwColour(session_, MD_INDEX_BACKGROUND)); }
  std::string foreground() { return rgbOf(MdwColour(session_, MD_INDEX_FOREGROUND)); }

  // The test's record written to the whole form: the write's code.
  std::string writeRecord() {
    MpFeedbackArea f{};
    std::memcpy(f.recordKind, "  ", 2);
    std::memcpy(f.formName, "ERRCLFRM", 8);
    std::memset(f.recordName, ' ', 8);
    f.partitionNumber = 1;
    f.scope = 'A';
    f.fieldNumber = 9999;
    std::string written = record_;
    window()->recordArea = nullptr;
    DoldWriteEx(session_, &f, written.data());
    drainCompletions();
    return code(f);
  }

  PCT* window() { return MdfFindPartition(session_, 1); }

  WCT* session_ = nullptr;
  HWND notify_ = nullptr;
  std::string record_;
  MpFeedbackArea feedback_{};
};

// The error look by the error emphasis byte and flags, over a reversed red
// input emphasis or an underlined one; then the correction completes the
// read and every field is shown in its own colours (the form's background,
// no underline).
TEST_F(ErrorEmphasis, TheFieldInErrorShowsTheErrorColoursUntilCorrected) {
  struct Case {
    const char* what;
    BYTE inputEmphasis, inputOption, errorEmphasis, errorFlags;
    char errorMiddle;   // the error field's cell: 'G' green, 'R' red, 'W' background
    bool errorUnderline;
    char otherMiddle;   // the other input fields keep the input emphasis
    bool otherUnderline;
  } cases[] = {
      {"error colour over a reversed emphasis", 0x80, 0x01, 0xC0, 0x00, 'G', false, 'R', false},
      {"error colour with the underline option", 0x80, 0x01, 0xC8, 0x00, 'G', true, 'R', false},
      {"reversed in the error colour over an underlined emphasis", 0xC0, 0x00, 0xC0, 0x02, 'G', true, 'W', true},
      {"reversed keeping the field's foreground", 0xC0, 0x00, 0xC0, 0x22, 'R', true, 'W', true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    startRead(c.inputEmphasis, c.inputOption, c.errorEmphasis, c.errorFlags);
    PCT* w = window();
    ASSERT_EQ(MdfCompleteRead(w, 0), -1);
    EXPECT_EQ(MdfShowErrorFields(w), 0);
    EXPECT_EQ(w->completionKind, 48);
    EXPECT_TRUE(w->readFlags & MD_READ_ACTIVE);
    EXPECT_EQ(drainCompletions(), 0);
    // The cursor in the field in error.
    EXPECT_EQ(w->currentElement, kNumeric + 1);
    EXPECT_EQ(w->caretLine, MdfWindowItem2(w, kNumeric)->row);
    EXPECT_EQ(w->caretColumn, MdfWindowItem2(w, kNumeric)->column);
    auto expect = [&](char letter) {
      return letter == 'W' ? background() : letter == 'F' ? foreground() : colour(letter);
    };
    const std::vector<Probe> shown = probe("error");
    EXPECT_EQ(shown[kNumeric].middle, expect(c.errorMiddle));
    EXPECT_EQ(shown[kNumeric].bottom, c.errorUnderline ? foreground() : expect(c.errorMiddle));
    for (WORD k : {WORD(0), WORD(2)}) {
      SCOPED_TRACE(k);
      EXPECT_EQ(shown[k].middle, expect(c.otherMiddle));
      EXPECT_EQ(shown[k].bottom, c.otherUnderline ? foreground() : expect(c.otherMiddle));
    }

    // Corrected (as the field's exit check leaves it) and confirmed again:
    // the read completes and the fields show their own colours.
    typeInto(kNumeric, "12");
    MdfFieldState(w, kNumeric)->state &= static_cast<BYTE>(~MD_FS_ERROR);
    w->completionKind = MD_END_KEY;
    ASSERT_EQ(MdfCompleteRead(w, 0), 0);
    EXPECT_EQ(drainCompletions(), 1);
    EXPECT_EQ(record_.substr(12, 4), "0012");
    const std::vector<Probe> own = probe("own");
    for (WORD k = 0; k < 3; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(own[k].middle, background());
      EXPECT_EQ(own[k].bottom, background());
      EXPECT_EQ(MdfFieldState(w, k)->state & 0xF0, 0);
    }
  }
}

// An item request of the numeric field alone with the option that shows
// the converted value: once stored, the field shows the value as a write
// of the stored record shows it, in its own colours.
TEST_F(ErrorEmphasis, AnItemRequestShowsTheConvertedValue) {
  startRead(0x80, 0x01, 0x00, 0x00);
  PCT* w = window();
  MdfFieldState(w, kNumeric)->state &= static_cast<BYTE>(~MD_FS_ERROR);
  typeInto(kNumeric, "12");
  w->requestKind = 2;
  w->fieldScope = MD_SCOPE_ONE;
  w->currentElement = kNumeric + 1;
  w->requestOptions = MD_READ_SHOW_CONVERTED;
  const std::string typed = fieldText(kNumeric);
  ASSERT_EQ(MdfCompleteRead(w, 0), 0);
  drainCompletions();
  const std::string shown = fieldText(kNumeric);
  EXPECT_NE(shown, typed);
  EXPECT_EQ(MdfFieldState(w, kNumeric)->state & 0xF0, 0);
  // The same record written shows the same cells.
  ASSERT_EQ(writeRecord(), "00");
  EXPECT_EQ(fieldText(kNumeric), shown);
  EXPECT_EQ(probe("converted")[kNumeric].middle, background());
}

// A stored field that shows its edited value: its own cells are edited as
// the field's settings say (blanks squeezed out, the digits of a
// right-aligned number aligned right) and drawn again, its colours stay the
// input's and the stored record is left as the store wrote it.
TEST_F(ErrorEmphasis, AStoredFieldShowsItsEditedValue) {
  startRead(0x80, 0x01, 0x00, 0x00);
  PCT* w = window();
  MdItt2Element* e = MdfWindowItem2(w, kNumeric);
  e->attributes.justify = 0x01;
  typeInto(kNumeric, "1 2");
  record_.replace(e->dataOffset, 4, "0012");
  MdItemDefinition item{};
  item.dataType = 1;
  item.length = e->dataLength;
  item.dataOffset = e->dataOffset;
  item.fieldOptions = MD_FIELD_OPTION_SHOW_EDITED;
  const WORD cellsBefore = w->cellCount, lineBefore = w->fieldLine;
  EXPECT_EQ(MdfShowEditedValue(w, &item), 0);
  EXPECT_EQ(fieldText(kNumeric), "  12");
  EXPECT_EQ(record_.substr(e->dataOffset, 4), "0012");
  // The current field's data stand as they were.
  EXPECT_EQ(w->currentElement, 1);
  EXPECT_EQ(w->cellCount, cellsBefore);
  EXPECT_EQ(w->fieldLine, lineBefore);
  const std::vector<Probe> shown = probe("edited");
  EXPECT_EQ(shown[kNumeric].middle, colour('R'));
  // The drawn cells are the edited ones: the first two show no text.
  const MdCellMetrics m = MdwCellMetricsOf(w);
  const RECT r = fieldRect(w, kNumeric);
  const std::string png = snapshot(w, "edited_cells");
  EXPECT_EQ(run("convert '" + png + "' -crop " + std::to_string(2 * m.width) + "x" + std::to_string(m.height) + "+" +
                std::to_string(r.left) + "+" + std::to_string(r.top) + " -format '%k' info:"),
            "1");
  // An item no field shows changes nothing.
  item.dataOffset = 1;
  EXPECT_EQ(MdfShowEditedValue(w, &item), 0);
  EXPECT_EQ(fieldText(kNumeric), "  12");
}

// The restore leaves a field alone that saved no attributes of its own,
// whatever emphasis mark it carries.
TEST_F(ErrorEmphasis, AFieldWithoutSavedAttributesIsLeftAloneByTheRestore) {
  startRead(0x80, 0x01, 0xC0, 0x00);
  PCT* w = window();
  MdFieldState* state = MdfFieldState(w, 2);
  state->state = static_cast<BYTE>((state->state & ~MD_FS_COLOURS_SAVED) | MD_FS_EMPHASIS);
  const MdCellPair* colours = MdfWindowPairs(w, MD_WB_COLOURS) + MdfWindowItem(w, 2)->it_abaddr;
  const MdCellPair before = colours[0];
  MdRedrawList list{};
  EXPECT_EQ(MdfRestoreFieldColours(w, 2, &list), 0);
  EXPECT_EQ(colours[0].flags, before.flags);
  EXPECT_EQ(colours[0].attribute, before.attribute);
  EXPECT_FALSE(list.fieldRedrawn);
  // A field that saved them is given them back and redrawn.
  EXPECT_EQ(MdfRestoreFieldColours(w, 0, &list), 1);
  EXPECT_TRUE(list.fieldRedrawn);
  EXPECT_EQ(MdfFieldState(w, 0)->state & 0xF0, 0);
}

// The window information's option word (in force by its presence bit)
// settles the emphasis attribute of the error display: with an error
// colour the reverse bit is fixed off and the rest comes from the field's
// own saved look, the attribute left to the field output (the field's
// flag); without an error colour the attribute is taken off the cells.
// A corrected field back in the input emphasis gets the flag again unless
// the window information's emphasis option stands in for the form's.
TEST_F(ErrorEmphasis, TheOptionWordSettlesTheEmphasisAttribute) {
  constexpr WORD kOptions = 0x4000, kEmphasisOption = 0x0400;
  struct Case {
    const char* what;
    WORD presence;
    DWORD optionWord;
    const char* form;
    BYTE errorEmphasis;
    char errorMiddle;  // 'G' green, 'R' red, 'W' background
    bool flagWithError, attributeWithError, flagCorrected;
  } cases[] = {
      {"no option word", 0, 0x02, "ERRCLFRM", 0xC0, 'G', false, true, false},
      {"the rule with the error colour", kOptions, 0x02, "ERRCLFRM", 0xC0, 'W', true, true, true},
      {"the rule without an error colour", kOptions, 0x02, "ERRCLFRM", 0x40, 'W', false, false, true},
      {"the rule with the emphasis option", kOptions | kEmphasisOption, 0x02, "ERRCLFRM", 0xC0, 'W', true, true, false},
      {"an option word without the rule", kOptions, 0x01, "ERRCLFRM", 0xC0, 'G', false, true, false},
      {"the form's colour bytes show the attribute", kOptions, 0x02, "ERRCLEMP", 0xC0, 'W', false, true, false},
      {"the form's colour bytes without the rule", 0, 0, "ERRCLEMP", 0xC0, 'G', false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    session_->windowInfo->presenceWord = c.presence;
    session_->windowInfo->optionWords[1] = c.optionWord;
    MpFeedbackArea f{};
    std::memcpy(f.recordKind, "  ", 2);
    std::memcpy(f.formName, c.form, 8);
    std::memset(f.recordName, ' ', 8);
    f.partitionNumber = 1;
    f.scope = 'A';
    f.fieldNumber = 9999;
    DoldWriteEx(session_, &f, record_.data());
    drainCompletions();
    ASSERT_EQ(code(f), "00");
    startRead(0x80, 0x01, c.errorEmphasis, 0x00);
    PCT* w = window();
    // The emphasis attribute on the cells, as the form's display gives it.
    MdCellPair* states = MdfWindowPairs(w, MD_WB_STATES) + MdfWindowItem(w, kNumeric)->it_abaddr;
    for (WORD i = 0; i < MdfWindowItem2(w, kNumeric)->cells; ++i) states[i].flags |= 0x08;
    ASSERT_EQ(MdfCompleteRead(w, 0), -1);
    EXPECT_EQ(MdfShowErrorFields(w), 0);
    MdFieldState* state = MdfFieldState(w, kNumeric);
    EXPECT_EQ(bool(state->flags & MD_FF_EMPHASIS_ATTRIBUTE), c.flagWithError);
    EXPECT_EQ(bool(states[0].flags & 0x08), c.attributeWithError);
    EXPECT_EQ(probe("option_error")[kNumeric].middle, c.errorMiddle == 'W' ? background() : colour(c.errorMiddle));
    // Corrected: the error display again takes the error look off it.
    typeInto(kNumeric, "12");
    state->state &= static_cast<BYTE>(~MD_FS_ERROR);
    state->flags &= static_cast<BYTE>(~MD_FF_EMPHASIS_ATTRIBUTE);
    EXPECT_EQ(MdfShowErrorFields(w), 0);
    EXPECT_FALSE(state->state & MD_FS_ERROR_SHOWN);
    EXPECT_EQ(bool(state->flags & MD_FF_EMPHASIS_ATTRIBUTE), c.flagCorrected);
    // The look before the error given back takes the attribute off; the
    // form's emphasis colour byte shows it again.
    EXPECT_EQ(bool(states[0].flags & 0x08), std::string(c.form) == "ERRCLEMP");
    EXPECT_EQ(probe("option_corrected")[kNumeric].middle, colour('R'));
  }
}

}  // namespace
}  // namespace forms_test
