// Data writes through the display API on generated display forms of both
// layout kinds: the write kinds and scopes with their return codes, pages
// and completions; the field texts and display attributes in the window's
// buffers; the window's tables set up, reused and grown; block windows;
// hyperlinks; metafile names; the display update's redraw and scrolling.
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "api_session.h"
#include "display_api.h"
#include "forms_fixture.h"
#include "frame_dispatch.h"
#include "q9tvmd10/q9tvmd10.h"
#include "w32user/testapi.h"
#include "window_form.h"

namespace forms_test {
namespace {

// Generates display forms, writes records to them through DoldWriteEx and checks the return code,
// the posted completion and the contents of the window's buffers. In DataWrites, request and group
// fill a feedback area, write sends it and judges the completion, and text, state, colour and
// block read one element's cells back from the window. What a write shows stays until a later one
// changes it, so the case tables depend on their order. WindowTables calls the table set-up
// directly with no window on the screen, RecordCodes reuses DataWrites for other record codes, and
// the plain tests call single helpers with values of their own.
std::string code(const MpFeedbackArea& f) { return std::string(f.returnCode, 2); }

// A group-addressed form (second layout kind) with 6-byte attribute parts:
// NAME, CODE (with an initial value), a group GRP of two fields, a field on
// page 2 and a constant.
const char kGroupForm[] = R"({"layout": 2, "edition": 9, "columns": 40, "lines": 12, "record": 58,
 "h28": 10, "h27": 6, "fields": true,
 "entries": [
  {"row": 1, "col": 1, "len": 8, "kind": 1, "type": 2, "name": "NAME", "fg": 16, "display": 0},
  {"row": 2, "col": 1, "len": 6, "kind": 2, "type": 2, "name": "CODE", "initial": "INIT01"},
  {"row": 3, "col": 1, "len": 4, "kind": 1, "type": 2, "name": "GRP"},
  {"row": 3, "col": 10, "len": 4, "kind": 1, "type": 2, "name": "GRP"},
  {"row": 5, "col": 1, "len": 6, "kind": 1, "type": 2, "name": "PAGE2", "page": 2},
  {"row": 6, "col": 1, "text": "TITLE"}]})";
// Five fields with 8 + 6 + 4 + 4 + 6 = 28 bytes of data, plus five attribute parts of 6 bytes,
// make 58.
const WORD kGroupRecord = 58;

// A field-number-addressed form (first layout kind) with 3-byte parts.
const char kNumberForm[] = R"({"layout": 1, "edition": 6, "columns": 30, "lines": 8, "record": 27,
 "h28": 8, "fields": true,
 "entries": [
  {"row": 1, "col": 1, "len": 5, "kind": 1, "type": 2, "fg": 63},
  {"row": 2, "col": 1, "len": 5, "kind": 1, "type": 2, "null": 42, "fflag": 1},
  {"row": 3, "col": 1, "len": 8, "kind": 1, "type": 2, "display": 768},
  {"row": 4, "col": 1, "text": "FIXED"}],
 "partitions": [{"io": [0, 1, 2], "const": [3]}]})";
// Data of 5 + 5 + 8 = 18 bytes plus three attribute parts of 3 bytes make 27.
const WORD kNumberRecord = 27;

// A record of fields: each an attribute part and its data, one after the
// other, blank-padded to its length.
std::string recordOf(const std::vector<std::pair<std::string, std::string>>& fields,
                     const std::vector<size_t>& lengths, size_t part) {
  std::string r;
  for (size_t i = 0; i < fields.size(); ++i) {
    std::string a = fields[i].first;
    // resize pads a short part with blanks and cuts a long one, so the next field starts at its
    // proper offset whatever the caller passes.
    a.resize(part, ' ');
    std::string d = fields[i].second;
    d.resize(lengths[i], ' ');
    r += a + d;
  }
  return r;
}

class DataWrites : public testing::Test {
 protected:
  // The form files are written once for the suite; the sessions of the tests read them from the
  // form folder.
  static void SetUpTestSuite() {
    writeForm("GRPFORM", kGroupForm);
    writeForm("NUMFORM", kNumberForm);
    writeForm("LINKFORM", R"({"layout": 1, "edition": 6, "columns": 40, "lines": 4, "record": 30, "fields": true,
      "entries": [{"row": 1, "col": 1, "len": 30, "kind": 1, "type": 2}], "partitions": [{"io": [0], "const": []}]})");
  }
  // Each test starts with a session that has no extra window information. A test that needs more
  // lines calls close() and then open() with them.
  void SetUp() override { open(""); }
  void TearDown() override { close(); }

  void open(const std::string& extra, BYTE codeType = 1) {
    // A plain window that is not shown; its one purpose is to be the target of the posted
    // completions.
    notify_ = CreateWindowExA(0, "STATIC", "notify", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    MpFeedbackArea f{};
    session_ = openFolderSession("write.wdi", codeType, notify_, f, extra);
    ASSERT_NE(session_, reinterpret_cast<WCT*>(-1)) << code(f);
  }
  void close() {
    // A failed open leaves (WCT*)-1 in session_, and TearDown still runs after the failed
    // assertion, so that value must not be closed.
    if (session_ && session_ != reinterpret_cast<WCT*>(-1)) {
      MpFeedbackArea f{};
      EXPECT_EQ(DoldCloseEx(session_, &f), 0) << code(f);
    }
    // Cleared so that a further close() does not hand a closed session to the API.
    session_ = nullptr;
    // The session posts to this window, so it is destroyed after the session is closed.
    DestroyWindow(notify_);
  }
  static MpFeedbackArea request(const char* mode, const char* form) {
    MpFeedbackArea f{};
    std::memcpy(f.recordKind, mode, 2);
    // Form names are eight characters padded with blanks and carry no terminator, so the blanks go
    // in first and the name is laid over their start.
    std::memset(f.formName, ' ', 8);
    std::memcpy(f.formName, form, std::strlen(form));
    std::memset(f.recordName, ' ', 6);
    f.partitionNumber = 1;
    f.callerWord = 0x77;
    return f;
  }
  static MpFeedbackArea group(const char* mode, const char* form, const char* name) {
    MpFeedbackArea f = request(mode, form);
    // The name is laid over the six blanks that request() put there, so it may have six characters
    // at most.
    std::memcpy(f.recordName, name, std::strlen(name));
    return f;
  }
  // Writes and takes the one completion; the write's result.
  LONG write(MpFeedbackArea& f, std::string& record) {
    // An empty record is passed as a null pointer.
    const LONG r = DoldWriteEx(session_, &f, record.empty() ? nullptr : record.data());
    int done = 0;
    MSG msg{};
    while (PeekMessageA(&msg, notify_, MD_MSG_COMPLETION, MD_MSG_COMPLETION, PM_REMOVE)) {
      DoldCompletion c{};
      if (DoldJudgeEx(msg.hwnd, msg.message, msg.wParam, msg.lParam, &c) >= 0) {
        EXPECT_EQ(c.kind, MD_COMPLETION_WRITE);
        // The completion carries the address of the caller's feedback area, so f has to stay in
        // place until the completion has been judged.
        EXPECT_EQ(c.feedbackArea, &f);
        ++done;
      }
    }
    // The queue is emptied here after each write, so a completion left behind cannot be counted
    // for the next write.
    EXPECT_EQ(done, 1) << "one completion of kind 2";
    return r;
  }
  PCT* window() { return MdfFindPartition(session_, 1); }
  // The text of an element as the character buffer holds it.
  std::string text(WORD element) {
    PCT* w = window();
    // it_dbaddr is the element's first cell in the character buffer. The buffers of pairs are
    // indexed with it_abaddr instead, as in the functions below.
    const WORD* c = MdfWindowCharacters(w) + MdfWindowItem(w, element)->it_dbaddr;
    std::string s;
    // Only the low byte of each cell's code is kept, which is enough for the single-byte texts
    // compared here.
    for (WORD i = 0; i < MdfWindowItem2(w, element)->cells; ++i) s += static_cast<char>(c[i] & 0xFF);
    return s;
  }
  MdCellPair state(WORD element, WORD cell = 0) {
    PCT* w = window();
    return MdfWindowPairs(w, MD_WB_STATES)[MdfWindowItem(w, element)->it_abaddr + cell];
  }
  MdCellPair colour(WORD element, WORD cell = 0) {
    PCT* w = window();
    return MdfWindowPairs(w, MD_WB_COLOURS)[MdfWindowItem(w, element)->it_abaddr + cell];
  }
  MdCellPair block(WORD element, WORD cell = 0) {
    PCT* w = window();
    return MdfWindowPairs(w, MD_WB_BLOCKS)[MdfWindowItem(w, element)->it_abaddr + cell];
  }
  std::string groupRecord(const std::string& name, const std::string& code, const std::string& g1,
                          const std::string& g2, const std::string& p2, const std::string& parts = "") {
    // The same attribute letters go to the five fields. A test that wants them for one field
    // overwrites that field's bytes in the finished record.
    std::vector<std::pair<std::string, std::string>> f{{parts, name}, {parts, code}, {parts, g1}, {parts, g2}, {parts, p2}};
    return recordOf(f, {8, 6, 4, 4, 6}, 6);
  }

  WCT* session_ = nullptr;
  HWND notify_ = nullptr;
};

TEST_F(DataWrites, WriteKindsAndScopesOfAGroupAddressedForm) {
  struct Case {
    const char* what;
    const char* mode;
    const char* name;
    WORD page;
    std::string record;
    const char* code;
    LONG result;
    char indicator;
    const char* texts[5];  // elements 0 to 4 after the write
    const char* title;     // the constant
  } cases[] = {
      {"all fields, new form: CODE shows its initial value", "  ", "@ALLF", 0,
       groupRecord("ALPHA", "ZZZZZZ", "G1", "G2", "P2"), "00", 0, ' ', {"ALPHA   ", "INIT01", "G1  ", "G2  ", "P2    "}, "TITLE"},
      {"one named field leaves the others", "  ", "NAME", 0, groupRecord("BETA", "YYYYYY", "H1", "H2", "Q2"), "00", 0,
       ' ', {"BETA    ", "INIT01", "G1  ", "G2  ", "P2    "}, "TITLE"},
      {"a group of two fields", "  ", "GRP", 0, groupRecord("", "", "K1", "K2", ""), "00", 0, ' ',
       {"BETA    ", "INIT01", "K1  ", "K2  ", "P2    "}, "TITLE"},
      {"all fields again: the record's CODE now", "  ", "@ALLF", 0, groupRecord("GAMMA", "XXXXXX", "", "", ""), "00",
       0, ' ', {"GAMMA   ", "XXXXXX", "    ", "    ", "      "}, "TITLE"},
      {"CL blanks every field first", "CL", "NAME", 0, groupRecord("DELTA", "", "", "", ""), "00", 0, ' ',
       {"DELTA   ", "      ", "    ", "    ", "      "}, "     "},
      {"a name the form lacks", "  ", "NONE", 0, groupRecord("EPS", "", "", "", ""), "24", 0, ' ',
       {"DELTA   ", "      ", "    ", "    ", "      "}, "     "},
      {"page 2 shown", "  ", "PAGE2", 2, groupRecord("", "", "", "", "ON2"), "00", 0, 'P',
       {"DELTA   ", "      ", "    ", "    ", "ON2   "}, "     "},
      {"page 3 of a two-page form", "  ", "NAME", 3, groupRecord("ZETA", "", "", "", ""), "CL", -1, ' ',
       {"ZETA    ", "      ", "    ", "    ", "ON2   "}, "     "},
  };
  // The cases build on each other: the five texts are compared after each write, so a field
  // outside the write's scope must still show what an earlier case left there.
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    MpFeedbackArea f = group(c.mode, "GRPFORM", c.name);
    f.pageRequest = c.page;
    // The write answers 1 in each case, even for a name the form lacks. The outcome is in the
    // two-character return code.
    ASSERT_EQ(write(f, c.record), 1);
    EXPECT_EQ(code(f), c.code);
    EXPECT_EQ(f.pageIndicator, c.indicator);
    EXPECT_EQ(f.formRecordLength, kGroupRecord);
    if (std::strcmp(c.name, "@ALLF") == 0 && code(f) == "00") {
      // The group of the last input item of kinds 1 and 2.
      EXPECT_EQ(std::string(f.groupNameOut, 6), "PAGE2 ");
    }
    for (WORD k = 0; k < 5; ++k) EXPECT_EQ(text(k), c.texts[k]) << "element " << k;
    // The constant is the form's text, output with every field; "CL"
    // blanks it until the next output of all fields.
    EXPECT_EQ(text(5), c.title);
  }
  // The request for page 3 answered "CL" and stored its text but did not turn the page, so page 2
  // from the case before is still current.
  EXPECT_EQ(window()->currentPage, 2);
  // Every request node taken for the writes is back in the pool; a lost one would make the free
  // count smaller.
  EXPECT_EQ(session_->nodePool.freeCount, session_->nodePool.count);
}

TEST_F(DataWrites, WriteKindsAndScopesOfAFieldNumberForm) {
  auto rec = [](const char* a, const char* b, const char* c) {
    // The attribute parts are empty strings, which recordOf pads to three blanks, so these writes
    // ask for no special display.
    return recordOf({{"", a}, {"", b}, {"", c}}, {5, 5, 8}, 3);
  };
  struct Case {
    const char* what;
    const char* mode;
    char scope;
    WORD field;
    std::string record;
    const char* code;
    WORD fieldOut;
    const char* texts[3];
  } cases[] = {
      {"all fields", "  ", 'A', 0, rec("ONE", "TWO", "THREE"), "00", 3, {"ONE  ", "TWO  ", "THREE   "}},
      {"one field by number", "  ", ' ', 2, rec("", "2ND", ""), "00", 2, {"ONE  ", "2ND  ", "THREE   "}},
      {"a field number the form lacks", "  ", ' ', 7, rec("X", "X", "X"), "27", 0, {"ONE  ", "2ND  ", "THREE   "}},
      {"null data shows the session's fill", "  ", ' ', 2, rec("", "*****", ""), "00", 2, {"ONE  ", "_____", "THREE   "}},
      {"CL", "CL", ' ', 1, rec("NEW", "", ""), "00", 1, {"NEW  ", "     ", "        "}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    MpFeedbackArea f = request(c.mode, "NUMFORM");
    // A blank in the table stands for no scope letter and is passed as 0.
    f.scope = c.scope == ' ' ? 0 : c.scope;
    // The field number 0 stands for none and is sent as 9999, the value that goes with scope 'A'.
    f.fieldNumber = c.field ? c.field : WORD(9999);
    if (c.scope == 'A') f.fieldNumber = 9999;
    // Preset to a value that no case expects, so a write that fails to set the number is noticed.
    f.fieldNumberOut = 0xFFFF;
    ASSERT_EQ(write(f, c.record), 1);
    EXPECT_EQ(code(f), c.code);
    // The case with an unknown field expects no number, so its output is not compared.
    if (c.fieldOut) {
      EXPECT_EQ(f.fieldNumberOut, c.fieldOut);
    }
    for (WORD k = 0; k < 3; ++k) EXPECT_EQ(text(k), c.texts[k]) << "element " << k;
  }
  // The constant outlasts the CL write of the last case, while in the form addressed by group the
  // same mode blanked the title.
  EXPECT_EQ(text(3), "FIXED");
}

TEST_F(DataWrites, DisplayModeAndColourLetters) {
  std::string first = groupRecord("A", "B", "C", "D", "E");
  MpFeedbackArea all = group("  ", "GRPFORM", "@ALLF");
  // The first output brings up the form with its own attributes; the cases below then change NAME
  // on a form that is already shown.
  ASSERT_EQ(write(all, first), 1);
  // The form's colour code 16 maps to palette 2; the default background.
  EXPECT_EQ(colour(0).flags, 2);
  EXPECT_EQ(colour(0).attribute, MD_COLOUR_BACKGROUND);
  struct Case {
    const char* what;
    const char* mode;
    const char* part;  // the six attribute bytes of NAME
    bool blink, reverse, underline, hidden;
    BYTE front, back;
  } cases[] = {
      {"A: blink, reverse, underline", "  ", " A    ", true, true, true, false, 2, MD_COLOUR_BACKGROUND},
      {"blank after an output keeps them", "  ", "      ", true, true, true, false, 2, MD_COLOUR_BACKGROUND},
      {"D clears all three", "  ", " D    ", false, false, false, false, 2, MD_COLOUR_BACKGROUND},
      {"N hides with the form's colour", "  ", " DN   ", false, false, false, true, 2, MD_COLOUR_BACKGROUND},
      {"R shows it in palette colour 1", "  ", " DR   ", false, false, false, false, 1, MD_COLOUR_BACKGROUND},
      {"S leaves the colour; background Y", "  ", " DSB Y", false, false, false, false, 1, 3},
      {"CL: blank letters take the form's", "CL", "      ", false, false, false, false, 2, MD_COLOUR_BACKGROUND},
      {"MD: attributes only, text kept", "MD", " U G  ", false, false, true, false, 2, MD_COLOUR_BACKGROUND},
  };
  // The order counts, since a blank letter keeps what the case before left. After R has set
  // palette colour 1, S still shows 1, and only CL goes back to the form's colour 2.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MpFeedbackArea f = group(c.mode, "GRPFORM", "NAME");
    std::string r = groupRecord("TXT", "", "", "", "");
    // NAME is the first field, so its attribute part is the first six bytes of the record.
    std::memcpy(r.data(), c.part, 6);
    ASSERT_EQ(write(f, r), 1);
    EXPECT_EQ(code(f), "00");
    EXPECT_EQ(text(0), "TXT     ");
    const MdIttElement* item = MdfWindowItem(window(), 0);
    // Blinking is kept once in the item's flags, while reverse, underline and hidden are kept per
    // cell.
    EXPECT_EQ(bool(item->it_stflg & MD_IT_BLINK), c.blink);
    EXPECT_EQ(bool(state(0).flags & MD_AT_REVERSE), c.reverse);
    // Cell 7 is the last of NAME's eight, so the attribute must reach the end of the field. The
    // colours are read there for the same reason.
    EXPECT_EQ(bool(state(0, 7).attribute & MD_AT_UNDERLINE), c.underline);
    EXPECT_EQ(bool(state(0).attribute & MD_AT_HIDDEN), c.hidden);
    const MdCellPair col = colour(0, 7);
    EXPECT_EQ(col.flags, c.front);
    EXPECT_EQ(col.attribute, c.back);
  }
  // "X" leaves the field exactly as it was.
  MpFeedbackArea f = group("  ", "GRPFORM", "NAME");
  std::string r = groupRecord("OTHER", "", "", "", "");
  // The letters after X ask for other attributes, and the record holds another text; neither may
  // take effect.
  std::memcpy(r.data(), "XAR  R", 6);
  const MdCellPair before = colour(0);
  ASSERT_EQ(write(f, r), 1);
  EXPECT_EQ(text(0), "TXT     ");
  EXPECT_EQ(colour(0).flags, before.flags);
  // "NT": pattern "0" gives 10, the block colour its letter.
  MpFeedbackArea nt = group("NT", "GRPFORM", "NAME");
  // The mode NT reads the pattern and colour letters and leaves the text alone, so "OTHER" from
  // the record does not appear.
  std::memcpy(r.data(), " 0B   ", 6);
  ASSERT_EQ(write(nt, r), 1);
  EXPECT_EQ(block(0).attribute, 10);
  EXPECT_EQ(block(0).flags, 4);
  EXPECT_EQ(text(0), "TXT     ");
  // "K" keeps the record's data on the first output of a new form.
  close();
  // A new session makes the next write the first output of the form, where the initial value
  // INIT01 would otherwise replace the record's data.
  open("");
  MpFeedbackArea k = group("  ", "GRPFORM", "CODE");
  std::string kr = groupRecord("", "MINE", "", "", "");
  // NAME takes 6 + 8 = 14 bytes, so offset 14 is the first attribute byte of CODE.
  kr[14] = 'K';
  ASSERT_EQ(write(k, kr), 1);
  EXPECT_EQ(text(1), "MINE  ");
}

TEST(ColourMaps, LettersCodesAndModes) {
  // The letter S alone gives 128, and together with B it gives 128 + 4; 4 is also the number that
  // B has as a block colour in the test above.
  EXPECT_EQ(MdfMapColourLetter('S', 'B'), 132);
  EXPECT_EQ(MdfMapColourLetter('S', 0), 128);
  EXPECT_EQ(MdfMapColourLetter('O', 0), 15);
  EXPECT_EQ(MdfMapColourLetter('W', 0), 0);
  EXPECT_EQ(MdfMapColourCode(63, 'Y'), 67);
  EXPECT_EQ(MdfMapColourCode(55, 'Y'), 15);
  // With the high bit set the code maps to 0, whatever its lower bits are.
  EXPECT_EQ(MdfMapColourCode(4 | 0x80, 'Y'), 0);
  EXPECT_EQ(MdfMapColourCode(63, 'W'), 64);
  EXPECT_EQ(MdfMapColourCode(63, 'Q'), 71);
  MdDisplayMode m{};
  EXPECT_TRUE(MdfDisplayModeOf('S', &m));
  EXPECT_TRUE(m.blink && !m.reverse && m.underline);
  EXPECT_FALSE(MdfDisplayModeOf('M', &m));
}

TEST(FindUrl, LowerAndUpperCaseAfterABlank) {
  // The prefix counts when it is wholly lower or wholly upper case and stands behind a blank, so
  // an address at the very start of the data is not found. State 5 searches EBCDIC bytes, where
  // the blank is 0x40: the case with the ASCII blank 0x20 finds nothing.
  struct Case {
    std::string data;
    BYTE state;
    int wide;
    long at;  // -1 none
  } cases[] = {
      {"WORD http://x.example/a", 0, 0, 5},
      {"WORD https://x.example", 0, 0, 5},
      {"WORD HTTP://X.EXAMPLE", 0, 0, 5},
      {"WORD Http://x.example", 0, 0, -1},
      {"http://x.example", 0, 0, -1},
      {"A \x88\xA3\xA3\x97\x7A\x61\x61X", 5, 0, -1},
      {std::string("A\x40\x88\xA3\xA3\x97\x7A\x61\x61X", 10), 5, 0, 2},
      {std::string("A\x40\xC8\xE3\xE3\xD7\x7A\x61\x61X", 10), 5, 0, 2},
      {std::string("A\0 \0h\0t\0t\0p\0:\0/\0/\0x\0", 20), 0, 1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    DWORD rest = 0;
    const auto* data = reinterpret_cast<const BYTE*>(c.data.data());
    const BYTE* found = MdfFindUrl(data, DWORD(c.data.size()), &rest, c.state, c.wide);
    if (c.at < 0) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      // Offsets are in bytes also for wide data: the two characters before the address take four
      // bytes.
      EXPECT_EQ(found - data, c.at);
      // The rest is what remains from the address to the end of the data: 22 bytes with the
      // address at 5 leave 17.
      EXPECT_EQ(rest, c.data.size() - c.at);
    }
  }
}

TEST_F(DataWrites, HyperlinkFieldShowsTheWordAndKeepsTheUrl) {
  close();
  // The test needs this line in the window information, so the session opened by SetUp is closed
  // and replaced.
  open("HYPERLINK Y\r\n");
  struct Case {
    const char* data;
    const char* shown;
    const char* url;  // null: no hyperlink
  } cases[] = {
      {"WORD http://a.example/x", "WORD", "http://a.example/x"},
      {"WORD HTTPS://A.EXAMPLE", "WORD", "HTTPS://A.EXAMPLE"},
      {"WORD Http://a.example", "WORD Http://a.example", nullptr},
      {"http://a.example", "http://a.example", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    MpFeedbackArea f = request("  ", "LINKFORM");
    f.fieldNumber = 1;
    std::string r = c.data;
    // The form has no attribute parts, so the record is the field's 30 bytes alone.
    r.resize(30, ' ');
    ASSERT_EQ(write(f, r), 1);
    EXPECT_EQ(code(f), "00");
    std::string shown = c.shown;
    // The address disappears from the cells, and blanks fill the field behind the word.
    shown.resize(30, ' ');
    EXPECT_EQ(text(0), shown);
    EXPECT_EQ(bool(MdfWindowItem(window(), 0)->it_stflg & MD_IT_HYPERLINK), c.url != nullptr);
    DWORD length = 0;
    // The returned string belongs to the caller, who frees it with MdwHeapFree; a field without a
    // hyperlink gives null.
    char* url = MdfGetHyperlinkText(window(), 0, &length);
    if (!c.url) {
      EXPECT_EQ(url, nullptr);
      continue;
    }
    ASSERT_NE(url, nullptr);
    EXPECT_STREQ(url, c.url);
    // The blanks that pad the record are not part of the address.
    EXPECT_EQ(length, std::strlen(c.url));
    MdwHeapFree(url);
  }
}

// A window information block with METAOUT and METAFILE.
struct MetaInfo {
  // The structure and the texts behind it share one block, which is aligned because it is read as
  // an MdWindowInfo.
  alignas(8) BYTE block[1024] = {};
  MdWindowInfo* info() { return reinterpret_cast<MdWindowInfo*>(block); }
  MetaInfo(char mode, const char* file) {
    info()->metaOut = mode;
    if (file) {
      std::strcpy(reinterpret_cast<char*>(block) + MD_WINFO_POOL_START, file);
      // Texts are recorded as offsets from the start of the block, not as pointers. Without a file
      // name the entry stays 0.
      info()->texts[MD_TX_METAFILE] = MD_WINFO_POOL_START;
    }
  }
};

TEST(MetafileName, ByMetaoutAndMetafile) {
  // Too long for a file name, so no name is returned and no shortened one is made.
  const std::string longName(300, 'L');
  struct Case {
    char mode;
    const char* file;
    const char* form;
    const char* longName;
    const char* expected;  // null: no metafile
  } cases[] = {
      {'M', "C:\\META", "INV01   ", nullptr, "C:\\META\\INV01.EMF"},
      {'M', "C:\\META\\", "INV01   ", nullptr, "C:\\META\\INV01.EMF"},
      {'M', nullptr, "INV01   ", nullptr, "INV01.EMF"},
      {'M', "C:\\M", "AB CDEFG", nullptr, "C:\\M\\AB.EMF"},
      {'M', "C:\\M", "ABCDEFGH", nullptr, "C:\\M\\ABCDEFGH.EMF"},
      {'M', "C:\\M", "\0\0\0\0    ", "LONGFORM", "C:\\M\\LONGFORM.EMF"},
      {'M', "C:\\M", "\0\0\0\0    ", longName.c_str(), nullptr},
      {'F', "C:\\OUT\\ONE.EMF", "INV01   ", nullptr, "C:\\OUT\\ONE.EMF"},
      {'N', "C:\\M", "INV01   ", nullptr, nullptr},
  };
  // Mode M joins folder, form name and ".EMF", ending the name at its first blank and adding a
  // backslash only where the folder has none. A form name that starts with zero bytes gives way to
  // the long name. Mode F takes the text as the complete file name, and N makes none.
  for (const Case& c : cases) {
    MetaInfo m(c.mode, c.file);
    WCT session{};
    session.windowInfo = m.info();
    char* name = MdfMetafileName(&session, c.form, c.longName);
    if (!c.expected) {
      EXPECT_EQ(name, nullptr) << c.form;
    } else {
      ASSERT_NE(name, nullptr) << c.expected;
      EXPECT_STREQ(name, c.expected);
      // The name is allocated for the caller, so it is freed after the comparison.
      MdwHeapFree(name);
    }
  }
}

TEST_F(DataWrites, MetafileOfTheWindowAfterAWrite) {
  const std::string folder = formFolder() + "/meta";
  // The result is not looked at, so a folder left from an earlier run does no harm.
  mkdir(folder.c_str(), 0755);
  close();
  open("METAOUT M\r\nMETAFILE " + folder + "\r\n");
  MpFeedbackArea f = group("  ", "GRPFORM", "@ALLF");
  std::string r = groupRecord("ALPHA", "", "", "", "");
  ASSERT_EQ(write(f, r), 1);
  EXPECT_EQ(code(f), "00");
  const std::string file = folder + "/GRPFORM.EMF";
  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(in.good()) << file;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // An enhanced metafile: the header record (type 1) with its signature,
  // ended by the end-of-file record (type 14). The texts it draws are
  // judged through emf2svg-conv in field_pixels_test.cpp.
  ASSERT_GT(bytes.size(), 108u);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes.substr(40, 4), " EMF");
  // The end-of-file record of a metafile without palette entries is 20 bytes long, so it starts 20
  // bytes before the end.
  const size_t last = bytes.size() - 20;
  EXPECT_EQ(bytes[last], 14);
}

TEST_F(DataWrites, SecondWriteRedrawsOnlyItsField) {
  MpFeedbackArea f = group("  ", "GRPFORM", "@ALLF");
  std::string r = groupRecord("A", "B", "C", "D", "E");
  // The first write shows the window and paints it completely; the second write below is the one
  // under test.
  ASSERT_EQ(write(f, r), 1);
  PCT* w = window();
  EXPECT_TRUE(IsWindowVisible(w->window));
  // This flag goes with the shown window: it is off in the test of a window that stays hidden.
  EXPECT_TRUE(w->stateFlags & 0x0002);
  // Pixels drawn into the window far from NAME survive a write of NAME.
  HDC dc = GetDC(w->window);
  const COLORREF mark = RGB(1, 2, 3);
  // The marked pixel works as a probe, because a repaint of the whole window would paint over it.
  SetPixel(dc, 300, 150, mark);
  ReleaseDC(w->window, dc);
  MpFeedbackArea one = group("  ", "GRPFORM", "NAME");
  std::string r2 = groupRecord("NEWER", "", "", "", "");
  ASSERT_EQ(write(one, r2), 1);
  EXPECT_EQ(text(0), "NEWER   ");
  dc = GetDC(w->window);
  EXPECT_EQ(GetPixel(dc, 300, 150), mark);
  ReleaseDC(w->window, dc);
  // The redraw marks live only to the end of the update.
  for (WORD k = 0; k < 6; ++k) EXPECT_FALSE(MdfWindowItem(w, k)->it_stflg & MD_IT_REDRAW);
  const std::string png = formFolder() + "/write.png";
  ASSERT_TRUE(ZunTestSaveWindowPng(w->window, png.c_str()));
  // pngcheck ends with 0 when the file is a well-formed PNG.
  EXPECT_EQ(std::system(("pngcheck -q '" + png + "' >/dev/null").c_str()), 0);
}

TEST_F(DataWrites, UpdateOfAWindowNeverShown) {
  // Option 0x4000 prepares a new form without showing it.
  MpFeedbackArea f = group("  ", "GRPFORM", "@ALLF");
  // The option makes the write fill the buffers while the window stays hidden, so the later update
  // meets a window not yet shown.
  f.optionWord = 0x4000;
  std::string r = groupRecord("A", "", "", "", "");
  ASSERT_EQ(write(f, r), 1);
  PCT* w = window();
  EXPECT_FALSE(IsWindowVisible(w->window));
  EXPECT_FALSE(w->stateFlags & 0x0002);
  // A later write of the same form to the hidden window shows nothing.
  EXPECT_EQ(MdfUpdateIoWindow(w, MD_UPD_ONE | MD_UPD_NO_CURSOR, 0, nullptr, 0), 5);
  EXPECT_FALSE(IsWindowVisible(w->window));
}

TEST_F(DataWrites, CallerTablesWithOption0800) {
  // The tables stay the caller's while the form is shown, beside the
  // form's own.
  static MdBoxRecord boxes[1] = {{MD_BOX_FRAME, 0, 0, 0, 0, 0, 0, 1, 1, 5, 3}};
  // The window keeps the addresses of these tables until the session is closed in TearDown, after
  // the test body has ended, so they have to be static.
  static MdBoxTable boxTable{1, boxes};
  static MdLineTable lineTable{0, 0, nullptr};
  MpFeedbackArea f = group("  ", "GRPFORM", "@ALLF");
  f.optionWord = 0x0800;
  f.callerLineTable = &lineTable;
  f.callerBoxTable = &boxTable;
  std::string r = groupRecord("A", "", "", "", "");
  ASSERT_EQ(write(f, r), 1);
  PCT* w = window();
  // The same address shows that the table is referred to and not copied.
  EXPECT_EQ(w->callerBoxTable, &boxTable);
  EXPECT_EQ(w->callerLineTable, &lineTable);
  const MdCellPair* map = MdfWindowPairs(w, MD_WB_MAP_FLAGS);
  EXPECT_TRUE(map[MdfMapIndex(w, 1, 1)].flags & MD_MAP_BOX);
  EXPECT_TRUE(map[MdfMapIndex(w, 2, 4)].flags & MD_MAP_BOX);
  EXPECT_FALSE(map[MdfMapIndex(w, 3, 1)].flags & MD_MAP_BOX);
  EXPECT_FALSE(map[MdfMapIndex(w, 1, 5)].flags & MD_MAP_BOX);
  // A null ruled-line pointer keeps the earlier table.
  MpFeedbackArea g = group("  ", "GRPFORM", "NAME");
  g.optionWord = 0x0800;
  // The feedback area starts zeroed, so both table pointers are null in this write although the
  // option is set.
  ASSERT_EQ(write(g, r), 1);
  EXPECT_EQ(w->callerLineTable, &lineTable);
}

TEST_F(DataWrites, CellMapOfTheCurrentPage) {
  MpFeedbackArea f = group("  ", "GRPFORM", "@ALLF");
  std::string r = groupRecord("A", "", "", "", "");
  ASSERT_EQ(write(f, r), 1);
  PCT* w = window();
  const MdCellPair* map = MdfWindowPairs(w, MD_WB_MAP_FLAGS);
  // Rows and columns count from 1; MdfMapIndex turns them into the index in the map.
  auto flags = [&](long row, long column) { return map[MdfMapIndex(w, row, column)].flags; };
  EXPECT_EQ(flags(1, 1), MD_MAP_TOP | MD_MAP_BOTTOM | MD_MAP_LEFT | MD_MAP_OUTPUT);
  // NAME has eight cells: column 1 carries the left edge, column 8 the right edge, and column 9
  // belongs to no field.
  EXPECT_EQ(flags(1, 8), MD_MAP_TOP | MD_MAP_BOTTOM | MD_MAP_RIGHT | MD_MAP_OUTPUT);
  EXPECT_EQ(flags(1, 9), 0);
  // Column 11 is the second cell of the second GRP field, which starts at column 10 and is element
  // 3.
  EXPECT_EQ(MdfFieldAt(w, 3, 11), 3);
  EXPECT_EQ(MdfFieldAt(w, 5, 1), -1);  // a field of page 2
  MpFeedbackArea p2 = group("  ", "GRPFORM", "PAGE2");
  p2.pageRequest = 2;
  ASSERT_EQ(write(p2, r), 1);
  EXPECT_EQ(MdfFieldAt(w, 5, 1), 4);
  // The map follows the page shown, so after the change to page 2 the fields of page 1 are no
  // longer found.
  EXPECT_EQ(MdfFieldAt(w, 1, 1), -1);
}

// ---------------------------------------------------------------------------
// The window's tables on the engine's sources, without windows: set up,
// reused, grown, and block windows.

std::string blockForm(int fieldLength, int areas, int columns = 40, int lines = 12) {
  std::string e = R"({"row": 1, "col": 1, "len": )" + std::to_string(fieldLength) + R"(, "kind": 1, "type": 2})";
  std::string blocks;
  for (int i = 0; i < areas; ++i) {
    if (i) blocks += ",";
    // The types run from 1 to 6 and start again, so any number of areas gets types in that range.
    blocks += R"({"index": )" + std::to_string(i) + R"(, "type": )" + std::to_string(i % 6 + 1) +
              R"(, "link": 0, "line": 1, "col": 1, "lines": 2, "cols": 10})";
  }
  return R"({"layout": 2, "edition": 9, "columns": )" + std::to_string(columns) + R"(, "lines": )" +
         std::to_string(lines) + R"(, "record": 200, "fields": true, "entries": [)" + e + R"(], "blocks": [)" + blocks +
         "]}";
}

class WindowTables : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    writeForm("TSMALL", blockForm(10, 3, 20, 5));
    writeForm("TBIG", blockForm(50, 5, 60, 20));
    writeForm("TWIDE", blockForm(10, 0, 80, 20));
  }
  void SetUp() override {
    // The allocation counts start at zero for each test, since they are shared by the whole
    // program.
    counters() = Counters{};
    std::memset(&pct_, 0, sizeof pct_);
    std::memcpy(pct_.links.tag, "PCT ", 4);
    pct_.session = s_.get();
  }
  // Releasing must succeed after every test here, also after a set-up that failed.
  void TearDown() override { EXPECT_EQ(MdfReleaseWindowForm(&pct_), 0); }
  LONG setup(const char* name) {
    MEDT* form = nullptr;
    EXPECT_GE(MdfLoadForm(s_.get(), &pct_, name, &form, nullptr), 0);
    MdRequestNode node{};
    // The set-up takes the loaded form from the request node, as it would from a queued write.
    node.body.request.boundObject = form;
    node.body.request.dataFlags = 1;
    return MdfSetupWindowForm(&pct_, &node);
  }
  std::vector<PCT*> blocks() {
    std::vector<PCT*> out;
    // The list links are the first member of a PCT, so a link can be read as its block.
    for (MdListLinks* l = pct_.blocks.first; l; l = l->next) out.push_back(reinterpret_cast<PCT*>(l));
    return out;
  }
  CacheSession s_{4};
  PCT pct_;
};

TEST_F(WindowTables, BuffersOnlyGrow) {
  ASSERT_EQ(setup("TBIG"), 0);
  MdWindowForm* wf = MdfWindowFormOf(&pct_);
  void* before[MD_WB_COUNT];
  // The buffer addresses are kept to tell reuse from a new allocation.
  for (int b = 0; b < MD_WB_COUNT; ++b) before[b] = wf->buffers[b].data;
  // A smaller form reuses every buffer.
  const int allocations = counters().allocations;
  ASSERT_EQ(setup("TSMALL"), 0);
  int taken = counters().allocations - allocations;
  for (int b = 0; b < MD_WB_COUNT; ++b) EXPECT_EQ(wf->buffers[b].data, before[b]) << "buffer " << b;
  // Only the reads of the form itself (its work area and tables).
  EXPECT_LE(taken, 6);
  // A wider form reallocates only the arrays of one entry per screen cell
  // (the cell map's and the screen view's).
  ASSERT_EQ(setup("TWIDE"), 0);
  // TWIDE has 80 x 20 = 1600 screen cells against 60 x 20 = 1200 of TBIG, so the arrays per cell
  // must grow. Its field of 10 is shorter than the 50 of TBIG, so the other arrays still fit.
  for (int b = 0; b < MD_WB_COUNT; ++b) {
    const bool map = b == MD_WB_MAP_FLAGS || b == MD_WB_MAP_INDEX || b == MD_WB_MAP_ITEM ||
                     (b >= MD_WB_SCREEN_CHARACTERS && b <= MD_WB_SCREEN_MAP);
    if (map)
      EXPECT_NE(wf->buffers[b].data, before[b]) << "buffer " << b;
    else
      EXPECT_EQ(wf->buffers[b].data, before[b]) << "buffer " << b;
  }
  EXPECT_EQ(std::memcmp(wf->buffers[MD_WB_ITEMS2].data, "DOLDITT2", 8), 0);
  // Each item points at its own DOLDITT2 element.
  EXPECT_EQ(MdfWindowItem(&pct_, 0)->it_itt2elmaddr, MdfWindowItem2(&pct_, 0));
}

TEST_F(WindowTables, NoMemoryLeavesTheFormNotSetUp) {
  MEDT* form = nullptr;
  ASSERT_GE(MdfLoadForm(s_.get(), &pct_, "TSMALL", &form, nullptr), 0);
  MdRequestNode node{};
  node.body.request.boundObject = form;
  // Set after the form is loaded, so that the allocation that fails belongs to the set-up and not
  // to the load.
  counters().failAt = counters().allocations + 3;
  EXPECT_EQ(MdfSetupWindowForm(&pct_, &node), -1);
  // Without this flag the window does not count as set up, even if part of its tables exists.
  EXPECT_FALSE(pct_.stateFlags & 0x0001);
  // Switched off before the release, so that nothing later in the test fails for lack of memory.
  counters().failAt = 0;
  // If the window did not take the form over, it is still the test's to release; otherwise
  // TearDown releases it with the window.
  if (pct_.form != form) MdfReleaseForm(s_.get(), form);
}

TEST_F(WindowTables, FewerBlockAreasFreeTheSurplusFromTheHead) {
  ASSERT_EQ(setup("TBIG"), 0);
  std::vector<PCT*> five = blocks();
  ASSERT_EQ(five.size(), 5u);
  EXPECT_EQ(pct_.blockCount, 5);
  EXPECT_EQ(std::memcmp(five[0]->links.tag, "SPCT", 4), 0);
  EXPECT_EQ(five[4]->blockIndex, 4);
  // The mask has the bit of the block's index: 1 shifted left by 4 is 0x10.
  EXPECT_EQ(five[4]->linkMask, 0x10);
  EXPECT_EQ(five[4]->owner, &pct_);
  ASSERT_EQ(setup("TSMALL"), 0);
  std::vector<PCT*> three = blocks();
  ASSERT_EQ(three.size(), 3u);
  // Two surplus blocks are freed at the head, so the former third block becomes the first. The
  // indexes are given out again from 0.
  EXPECT_EQ(three[0], five[2]);
  EXPECT_EQ(three[2], five[4]);
  EXPECT_EQ(three[0]->blockIndex, 0);
  char a, b;
  MdfBlockName(33, &a, &b);
  EXPECT_EQ(std::string() + a + b, "SB");
}

TEST(SyncScroll, FollowersMoveWithinTheirLimits) {
  PCT io{};
  PCT blocks[3] = {};
  for (int i = 0; i < 3; ++i) {
    PCT& b = blocks[i];
    std::memcpy(b.links.tag, "SPCT", 4);
    b.kind = MD_PCT_BLOCK_WINDOW;
    b.owner = &io;
    b.blockIndex = static_cast<BYTE>(i);
    b.homeLine = 1;
    b.homeColumn = 1;
    b.originLine = 1;
    b.originColumn = 1;
    b.formLines = 10;
    b.formColumns = 10;
    b.visibleLines = 5;
    b.visibleColumns = 10;
    // The blocks find one another through the owner's list, so each must be on it before the
    // scroll is passed on.
    MdfListAppend(&io.blocks, &b.links);
  }
  blocks[2].blockLinks = 0x40;  // does not follow vertical scrolling
  blocks[1].formLines = 7;      // can move two lines at most
  blocks[0].originLine = 4;     // scrolled by three lines
  EXPECT_EQ(MdfSyncScroll(&blocks[0], 1, 1, 1), 0);
  EXPECT_EQ(blocks[1].originLine, 3);
  EXPECT_EQ(blocks[2].originLine, 1);
  EXPECT_EQ(blocks[1].scrollMark, 0);
  blocks[1].formLines = 10;
  blocks[1].originLine = 1;
  blocks[0].originLine = 7;
  EXPECT_EQ(MdfSyncScroll(&blocks[0], 1, 1, 4), 0);
  EXPECT_EQ(blocks[1].originLine, 4);
}


// ---------------------------------------------------------------------------
// Record codes: the session's record code into the window's cells, and
// bytes that are invalid in it.

// The output of a command given input on its standard input.
std::string filtered(const std::string& command, const std::string& input) {
  const std::string in = formFolder() + "/filter.in", out = formFolder() + "/filter.out";
  // The stream is a temporary, so the input is completely written before the command starts.
  std::ofstream(in, std::ios::binary) << input;
  // The file names stand in single quotes for the shell; the command goes in as it is and may have
  // arguments.
  EXPECT_EQ(std::system((command + " <'" + in + "' >'" + out + "'").c_str()), 0) << command;
  std::ifstream result(out, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(result)), std::istreambuf_iterator<char>());
}

class RecordCodes : public DataWrites {
 protected:
  static void SetUpTestSuite() {
    // This function hides the one of the base class, so the base's forms have to be written from
    // here.
    DataWrites::SetUpTestSuite();
    // The code-conversion front end stays loaded for the whole program: it
    // loses its descriptor registry each time it is unloaded (noted for its
    // owner), which the leak check would report.
    static HMODULE held = LoadLibraryA("Q9TVICNV.DLL");
    ASSERT_NE(held, nullptr);
    writeForm("CODEFORM", R"({"layout": 1, "edition": 6, "columns": 40, "lines": 4, "record": 18, "fields": true,
      "entries": [{"row": 1, "col": 1, "len": 6, "kind": 1, "type": 2}, {"row": 2, "col": 1, "len": 6, "kind": 1, "type": 2},
                  {"row": 3, "col": 1, "len": 6, "kind": 1, "type": 2}], "partitions": [{"io": [0, 1, 2], "const": []}]})");
  }
  // Opens nothing, because each test opens the session with its own code type. The inherited
  // TearDown still closes it.
  void SetUp() override {}
  // All three fields of CODEFORM from one record.
  std::string writeAll(std::string record) {
    MpFeedbackArea f = request("  ", "CODEFORM");
    f.scope = 'A';
    f.fieldNumber = 9999;
    // Three fields of six bytes without attribute parts make 18 bytes; a shorter record is filled
    // with blanks.
    record.resize(18, ' ');
    EXPECT_EQ(write(f, record), 1);
    return code(f);
  }
  // The cells' codes of an element, as bytes (UCS-2 cells as their code).
  std::string bytes(WORD element) {
    PCT* w = window();
    const WORD* c = MdfWindowCharacters(w) + MdfWindowItem(w, element)->it_dbaddr;
    std::string s;
    for (WORD i = 0; i < MdfWindowItem2(w, element)->cells; ++i) s += static_cast<char>(c[i] & 0xFF);
    return s;
  }
};

TEST_F(RecordCodes, EucRecordsShowTheirShiftJisText) {
  open("", 2);
  const std::string utf8 = "日本語";
  const std::string euc = filtered("iconv -f UTF-8 -t EUC-JP", utf8);
  const std::string sjis = filtered("iconv -f UTF-8 -t CP932", utf8);
  // Three characters of two bytes fill the field of six exactly, in EUC as in Shift-JIS.
  ASSERT_EQ(euc.size(), 6u);
  // A pair outside JIS X 0208 (row 9) shows the substitute; the other
  // fields stay as written.
  EXPECT_EQ(writeAll(euc + "AB\xA9\xA1  " + "XYZ"), "00");
  EXPECT_EQ(bytes(0), sjis);
  EXPECT_EQ(bytes(1).substr(0, 2), "AB");
  // The comparison accepts any substitute, as long as the bad pair itself does not reach the
  // cells.
  EXPECT_NE(bytes(1).substr(2, 2), "\xA9\xA1");
  EXPECT_EQ(bytes(2), "XYZ   ");
}

TEST_F(RecordCodes, UnicodeRecordsInUtf8) {
  open("", 16);
  // A broken UTF-8 sequence shows a substitute; the other fields as written.
  EXPECT_EQ(writeAll(std::string("ABC   ") + "D\xE6\x97" + "   " + "\xE6\x97\xA5" + "   "), "00");
  EXPECT_EQ(bytes(0), "ABC   ");
  EXPECT_EQ(bytes(1)[0], 'D');
  // E6 97 begins a sequence of three bytes whose last one is absent, so it must not be shown as
  // raw bytes.
  EXPECT_NE(bytes(1)[1], '\xE6');
  // U+65E5 in two cells, low byte first.
  PCT* w = window();
  const WORD* c = MdfWindowCharacters(w) + MdfWindowItem(w, 2)->it_dbaddr;
  EXPECT_EQ(c[0], 0xE5);
  EXPECT_EQ(c[1], 0x65);
}

TEST_F(RecordCodes, MixedFieldsPairTheirBlanks) {
  writeForm("MIXFORM", R"({"layout": 1, "edition": 6, "columns": 40, "lines": 4, "record": 18, "fields": true,
    "entries": [{"row": 1, "col": 1, "len": 6, "kind": 1, "type": 4}, {"row": 2, "col": 1, "len": 6, "kind": 1, "type": 2},
                {"row": 3, "col": 1, "len": 6, "kind": 1, "type": 2}], "partitions": [{"io": [0, 1, 2], "const": []}]})");
  open("", 1);
  MpFeedbackArea f = request("  ", "MIXFORM");
  f.scope = 'A';
  f.fieldNumber = 9999;
  // The first field is "AB" and four blanks, which become two double-byte blanks 81 40. The second
  // field has the same layout but is of type 2 and keeps its single blanks.
  std::string r = "AB    CD    EF    ";
  ASSERT_EQ(write(f, r), 1);
  EXPECT_EQ(code(f), "00");
  // Two blanks a double-byte blank in the mixed field, not in the others.
  EXPECT_EQ(bytes(0), "AB\x81\x40\x81\x40");
  EXPECT_EQ(bytes(1), "CD    ");
}

TEST_F(RecordCodes, ShiftJisLoneLeadByteAtTheEndOfAField) {
  open("", 1);
  const std::string sjis = filtered("iconv -f UTF-8 -t CP932", "日本");
  // 0x82 is a lead byte, and the Q that follows in the record would complete a pair. The
  // conversion has to stop at the field's end: the lone byte becomes a blank and the third field
  // keeps its Q.
  EXPECT_EQ(writeAll(sjis + "  " + "ABCDE\x82" + "QRSTUV"), "00");
  EXPECT_EQ(bytes(0), sjis + "  ");
  EXPECT_EQ(bytes(1), "ABCDE ");
  EXPECT_EQ(bytes(2), "QRSTUV");
}


TEST_F(DataWrites, DamagedFieldRecordsOrBlockAreasAreRefused) {
  for (const char* damage : {"fields_short", "blocks_short"}) {
    SCOPED_TRACE(damage);
    std::string form = kGroupForm;
    // The insertion goes in front of the closing brace, so kGroupForm must end with that brace.
    form.insert(form.size() - 1, std::string(R"(, "blocks": [{"index": 0, "type": 1, "line": 1, "col": 1, "lines": 2,
      "cols": 5}], "damage": ")") + damage + "\"");
    writeForm("DAMAGED", form);
    MpFeedbackArea f = group("  ", "DAMAGED", "@ALLF");
    std::string r = groupRecord("A", "", "", "", "");
    // The write is accepted, and the refusal shows in the return code "22".
    ASSERT_EQ(write(f, r), 1);
    EXPECT_EQ(code(f), "22");
  }
}

TEST_F(DataWrites, Option4000PreparesTheWindowAtTheRecordsPosition) {
  writeForm("POSFORM", R"({"layout": 2, "edition": 9, "columns": 40, "lines": 30, "record": 12, "fields": true,
    "position": 4, "entries": [{"row": 20, "col": 1, "len": 4, "kind": 1, "type": 2, "name": "F"}]})");
  MpFeedbackArea f = group("  ", "POSFORM", "@ALLF");
  f.optionWord = 0x4000;
  std::string r = "DATA00050003";
  ASSERT_EQ(write(f, r), 1);
  EXPECT_EQ(code(f), "00");
  PCT* w = window();
  EXPECT_FALSE(IsWindowVisible(w->window));
  EXPECT_EQ(w->originLine, 5);
  EXPECT_EQ(w->originColumn, 3);
  EXPECT_EQ(text(0), "DATA");
}

TEST_F(DataWrites, BlinkingFieldsRunTheBlinkTimer) {
  close();
  // Blinking has to be switched on in the window information, so the session from SetUp is
  // replaced.
  open("BLINK Y\r\n");
  std::string r = groupRecord("A", "", "", "", "");
  std::memcpy(r.data(), " B    ", 6);
  MpFeedbackArea f = group("  ", "GRPFORM", "NAME");
  ASSERT_EQ(write(f, r), 1);
  PCT* w = window();
  EXPECT_EQ(w->draw.blinkingFields, 1);
  EXPECT_TRUE(w->draw.blinkFlags & MD_BLINK_ON);
  // The letter D ends the blinking of the only blinking field, so the count goes back to 0 and the
  // timer flag goes off.
  std::memcpy(r.data(), " D    ", 6);
  MpFeedbackArea g = group("  ", "GRPFORM", "NAME");
  ASSERT_EQ(write(g, r), 1);
  EXPECT_EQ(w->draw.blinkingFields, 0);
  EXPECT_FALSE(w->draw.blinkFlags & MD_BLINK_ON);
}


// Cells as text: each cell's character, "." for a cell without one, "|"
// for a filler.
std::string cellText(const MdDisplayCell* cells, WORD count) {
  std::string out;
  for (WORD i = 0; i < count; ++i) {
    // The filler flag is tested before the code, so a filler shows as a bar whatever code its cell
    // holds.
    if (cells[i].flags & MD_CELL_CUT)
      out += '|';
    else if (!cells[i].code)
      out += '.';
    else
      out += static_cast<char>(cells[i].code);
  }
  return out;
}

TEST(CellHelpers, WidenAndWrapAtLineEnds) {
  MdDisplayCell cells[6];
  // Double width: each character over two cells, an odd last cell blank.
  MdfBlankCells(cells, 5);
  cells[0].code = 'A';
  cells[1].code = 'B';
  // A and B take two cells each, which makes four of the five; the cell left over cannot hold a
  // wide character and stays blank.
  MdfWidenCells(cells, 5, 0x10);
  EXPECT_EQ(cellText(cells, 5), "A.B. ");
  EXPECT_TRUE(cells[0].flags & MD_CELL_WIDE);
  EXPECT_TRUE(cells[1].flags & MD_CELL_WIDE);
  // A double-byte character whose second half would start the next line
  // moves there behind a filler cell.
  MdfBlankCells(cells, 6);
  cells[0].code = 'A';
  cells[1].code = 'B';
  cells[2] = {MD_CELL_LEAD, 0, 'C'};
  cells[3] = {MD_CELL_DOUBLE, 0, 'D'};
  // With lines of three cells C would be the last cell of the first line and D the first of the
  // second. One filler moves the pair on, so four cells become five, within the room of six.
  EXPECT_EQ(MdfWrapDoubleByte(cells, 4, 6, 3, 0), 5);
  EXPECT_EQ(cellText(cells, 5), "AB|CD");
  // A line width of one wraps nothing.
  EXPECT_EQ(MdfWrapDoubleByte(cells, 5, 6, 1, 0), 5);
}

}  // namespace
}  // namespace forms_test
