// Reads as a user makes them, end to end through the window layer's test
// API: keys typed into the I/O window, an input-method result, the confirm
// key, and the record area read back in the session's own code (iconv and
// the form-definition reader's VUD conversion judge it); tesseract reads
// the typed text on the window's picture. Also the error emphasis
// corrected by typing, an attention key handing the read to the DDE
// server, clicks, a scroll bar and a menu command.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "api_session.h"
#include "display_api.h"
#include "display_trace.h"
#include "forms_fixture.h"
#include "q9tvmd10/q9tvmd10.h"
#include "range_selection.h"
#include "read_completion.h"
#include "record_text.h"
#include "w32user/caret.h"
#include "w32user/imm.h"
#include "w32user/testapi.h"
#include "window_pixels.h"

namespace forms_test {
namespace {

// A text field (input class 2) and a kanji field (input class 3, never
// in replace mode, so that the entry does not end the input), and the
// confirm key in the form's key table; the form is longer than the
// window, which scrolls.
const char kForm[] = R"({"layout": 2, "edition": 9, "columns": 40, "lines": 30, "record": 40,
 "h28": 10, "h27": 6, "fields": true,
 "entries": [
  {"row": 1, "col": 1, "len": 8, "kind": 1, "type": 2, "name": "TEXT", "input": {"class": 2}},
  {"row": 3, "col": 1, "len": 8, "kind": 1, "type": 3, "name": "KANJI", "input": {"class": 3, "edit": 16}}],
 "keys": [{"code": 125, "flags": 1, "name": "E000"}]})";
constexpr WORD kText = 0, kKanji = 1;
const char kKanjiSjis[] = "\x93\xfa\x96\x7b";  // two kanji in Shift-JIS

std::string code(const MpFeedbackArea& f) { return std::string(f.returnCode, 2); }

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

class TypedReads : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    static HMODULE held = LoadLibraryA("Q9TVICNV.DLL");  // kept loaded, as the other record-code tests do
    ASSERT_NE(held, nullptr);
    writeForm("TYPEREAD", kForm);
  }
  void TearDown() override { close(); }
  void open(BYTE codeType) {
    notify_ = CreateWindowExA(0, "STATIC", "notify", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    MpFeedbackArea f{};
    // The Enter key confirms, as the window information assigns it.
    session_ = openFolderSession("typedreads.wdi", codeType, notify_, f, "KEYDEF /ENTER/NEWLINE\r\n");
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
  PCT* window() { return MdfFindPartition(session_, 1); }
  MpFeedbackArea feedback() {
    MpFeedbackArea f{};
    std::memcpy(f.recordKind, "  ", 2);
    std::memset(f.formName, ' ', 8);
    std::memcpy(f.formName, form_.data(), form_.size());
    std::memset(f.recordName, ' ', 8);
    std::memcpy(f.recordName, "@ALLF", 5);
    f.partitionNumber = 1;
    return f;
  }
  // The thread's messages dispatched as an application's loop does, the
  // completions for the notification window kept for completions().
  void pump() { pump_.pump(notify_); }
  int completions(DoldCompletion* last) { return pump_.completions(notify_, last); }
  // The form shown with a blank record in the session's code, then a read
  // of every field started; the read gives the I/O window the keyboard,
  // which the frame held since its activation.
  void startRead(char blank, DWORD options = 0, const void* keyList = nullptr) {
    record_.assign(40, blank);
    MpFeedbackArea w = feedback();
    ASSERT_GE(DoldWriteEx(session_, &w, record_.data()), 0) << code(w);
    ASSERT_EQ(code(w), "00");
    ASSERT_EQ(completions(nullptr), 1);
    read_ = feedback();
    read_.optionWord = options;
    read_.keyList = keyList;
    ASSERT_GE(DoldReadEx(session_, &read_, record_.data()), 0) << code(read_);
    pump();
    ASSERT_TRUE(window()->readFlags & MD_READ_ACTIVE);
    ASSERT_EQ(window()->currentElement, kText + 1);
    ASSERT_EQ(GetFocus(), window()->window);
  }
  void press(UINT vk) {
    ASSERT_TRUE(ZunTestKeyDown(vk));
    ASSERT_TRUE(ZunTestKeyUp(vk));
    pump();
  }
  // The caret's rectangle in the I/O window.
  RECT caret() {
    HWND owner = nullptr;
    RECT at{};
    BOOL visible = FALSE;
    int kind = 0;
    EXPECT_TRUE(ZunTestGetCaret(&owner, &at, &visible, &kind));
    EXPECT_EQ(owner, window()->window);
    EXPECT_TRUE(visible);
    return at;
  }
  // The caret moved by cells from where it stood on the field's first cell.
  void expectCaretAfter(const RECT& first, WORD cells) {
    const RECT now = caret();
    EXPECT_EQ(now.left - first.left, LONG(cells) * MdwCellMetricsOf(window()).width);
    EXPECT_EQ(now.top, first.top);
  }
  std::string data(WORD element) {
    const MdItt2Element* e = MdfWindowItem2(window(), element);
    return record_.substr(e->dataOffset, e->dataLength);
  }

  WCT* session_ = nullptr;
  HWND notify_ = nullptr;
  std::string record_;
  MpFeedbackArea read_{};
  CompletionPump pump_;
  std::string form_ = "TYPEREAD";
};

// "HELLO" typed into the text field, tab, two kanji from the input method
// into the kanji field, the confirm key: the read completes with "E000"
// and the record holds both texts in the session's code (a VUD session's
// text field); the window shows the typed text and the caret stands
// behind what was typed.
TEST_F(TypedReads, TypedTextArrivesInTheRecordInTheSessionsCode) {
  const struct {
    const char* what;
    BYTE codeType;
    char blank;
    const char* judge;  // iconv's name of the record code, or null for VUD
  } cases[] = {
      {"Shift-JIS", 1, ' ', "CP932"},
      {"EUC", 2, ' ', "EUC-JP"},
      {"UTF-8", 16, ' ', "UTF-8"},
      {"VUD", 3, '\x40', nullptr},
  };
  const std::string kanji = iconvOf("CP932", "UTF-8", kKanjiSjis);
  ASSERT_FALSE(kanji.empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    open(c.codeType);
    startRead(c.blank);
    const RECT textStart = caret();
    ASSERT_TRUE(ZunTestTypeText("HELLO"));
    pump();
    expectCaretAfter(textStart, 5);
    const std::string png = snapshot(window(), std::string("typedreads-") + c.what);
    EXPECT_EQ(ocrField(window(), png, kText, "eng"), "HELLO");
    press(VK_TAB);
    EXPECT_EQ(window()->currentElement, kKanji + 1);
    const RECT kanjiStart = caret();
    EXPECT_EQ(kanjiStart.top - textStart.top, 2 * (window()->cellHeight + window()->lineSpacing));
    {
      HIMC context = ImmGetContext(window()->window);
      ImmSetOpenStatus(context, TRUE);
      ASSERT_TRUE(ZunTestImeCompose(kKanjiSjis));
      ASSERT_TRUE(ZunTestImeResult(kKanjiSjis));
      pump();
      ImmSetOpenStatus(context, FALSE);
      ImmReleaseContext(window()->window, context);
    }
    expectCaretAfter(kanjiStart, 4);
    press(VK_RETURN);
    DoldCompletion done{};
    ASSERT_EQ(completions(&done), 1);
    EXPECT_EQ(done.kind, MD_COMPLETION_READ);
    EXPECT_EQ(std::string(read_.keyName, 4), "E000");
    EXPECT_EQ(code(read_), "00");
    if (c.judge) {
      EXPECT_EQ(trimmed(iconvOf(c.judge, "UTF-8", data(kText))), "HELLO");
      EXPECT_EQ(trimmed(iconvOf(c.judge, "UTF-8", data(kKanji))), kanji);
    } else {
      EXPECT_EQ(trimmed(sjisOfVud(data(kText))), "HELLO");
      EXPECT_EQ(trimmed(sjisOfVud(data(kKanji))), kKanjiSjis);
    }
    close();
  }
}

// A numeric item taking letters (input class 2) and a text field; the
// error emphasis of the form shows fields in error in a colour of their own.
const char kErrorForm[] = R"({"layout": 2, "edition": 9, "columns": 40, "lines": 12, "record": 40,
 "h28": 10, "h27": 6, "fields": true,
 "entries": [
  {"row": 1, "col": 1, "len": 4, "kind": 1, "type": 1, "name": "COUNT", "input": {"class": 2}},
  {"row": 3, "col": 1, "len": 8, "kind": 1, "type": 2, "name": "NOTE", "input": {"class": 2}}],
 "keys": [{"code": 125, "flags": 1, "name": "E000"}],
 "emphasis": {"input": [0, 0], "error": [192, 8], "selection": [0, 0]}})";

// The colours of a field's first line on the window's picture, as
// ImageMagick lists them.
std::string fieldColours(PCT* w, const std::string& png, WORD element) {
  const RECT r = fieldRect(w, element);
  const std::string geometry = std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top) + "+" +
                               std::to_string(r.left) + "+" + std::to_string(r.top);
  return run("convert '" + png + "' -crop " + geometry + " +repage -depth 8 -unique-colors txt:- | tail -n +2 | " +
             "awk '{print $3}' | sort");
}

// Letters typed into the numeric item and confirmed: the read does not
// complete, the item shows the error colour and the caret stands in it;
// digits typed over the letters and confirmed complete the read with the
// digits in the record, and the item shows its own colours again.
TEST_F(TypedReads, AnErrorIsShownUntilTheUserCorrectsIt) {
  writeForm("ERRTYPED", kErrorForm);
  notify_ = CreateWindowExA(0, "STATIC", "notify", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  MpFeedbackArea o{};
  session_ = openFolderSession("typederrors.wdi", 1, notify_, o, "KEYDEF /ENTER/NEWLINE\r\nRETRYCSR E\r\n");
  ASSERT_NE(session_, reinterpret_cast<WCT*>(-1)) << code(o);
  form_ = "ERRTYPED";
  startRead(' ');
  ASSERT_TRUE(ZunTestTypeText("AB"));
  pump();
  const std::string own = fieldColours(window(), snapshot(window(), "typederrors-own"), 0);
  press(VK_TAB);
  press(VK_RETURN);
  EXPECT_EQ(completions(nullptr), 0);
  EXPECT_TRUE(window()->readFlags & MD_READ_ACTIVE);
  EXPECT_EQ(window()->currentElement, 1);
  const std::string error = fieldColours(window(), snapshot(window(), "typederrors-error"), 0);
  EXPECT_NE(error, own);
  ASSERT_TRUE(ZunTestTypeText("12"));
  press(VK_RETURN);
  DoldCompletion done{};
  ASSERT_EQ(completions(&done), 1);
  EXPECT_EQ(std::string(read_.keyName, 4), "E000");
  EXPECT_EQ(code(read_), "00");
  EXPECT_NE(data(0).find("12"), std::string::npos) << data(0);
  const std::string after = fieldColours(window(), snapshot(window(), "typederrors-after"), 0);
  EXPECT_EQ(after, own);
}

// Letters that the program wrote into the numeric item are shown as the
// record held them; a confirm with nothing typed fails the read with "54"
// (the item's store refuses them), and the data parts of the caller's
// record stay as they were, the item's control part marked "E".
TEST_F(TypedReads, AFailedReadLeavesTheCallersDataAsItWas) {
  std::string plain = kErrorForm;
  plain.replace(plain.find(",\n \"emphasis\""), std::string::npos, "}");
  writeForm("ERRPLAIN", plain.c_str());
  notify_ = CreateWindowExA(0, "STATIC", "notify", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  MpFeedbackArea o{};
  session_ = openFolderSession("failedread.wdi", 1, notify_, o, "KEYDEF /ENTER/NEWLINE\r\n");
  ASSERT_NE(session_, reinterpret_cast<WCT*>(-1)) << code(o);
  form_ = "ERRPLAIN";
  record_.assign(40, ' ');
  MpFeedbackArea w = feedback();
  ASSERT_GE(DoldWriteEx(session_, &w, record_.data()), 0) << code(w);
  ASSERT_EQ(completions(nullptr), 1);
  const MdItt2Element* count = MdfWindowItem2(window(), 0);
  const MdItt2Element* note = MdfWindowItem2(window(), 1);
  record_.replace(count->dataOffset, 2, "AB");
  record_.replace(note->dataOffset, 4, "note");
  w = feedback();
  ASSERT_GE(DoldWriteEx(session_, &w, record_.data()), 0) << code(w);
  ASSERT_EQ(completions(nullptr), 1);
  EXPECT_EQ(code(w), "00");
  const std::string written = record_;
  read_ = feedback();
  ASSERT_GE(DoldReadEx(session_, &read_, record_.data()), 0) << code(read_);
  pump();
  press(VK_TAB);
  ASSERT_TRUE(ZunTestTypeText("typed"));
  press(VK_RETURN);
  ASSERT_EQ(completions(nullptr), 1);
  EXPECT_EQ(code(read_), "54");
  EXPECT_EQ(data(0), written.substr(count->dataOffset, count->dataLength));
  EXPECT_EQ(data(1), written.substr(note->dataOffset, note->dataLength));
  EXPECT_EQ(record_[count->attributeOffset + 3], 'E');
}

// A numeric field of input class 1 takes digits at the key: the letters
// typed between them never reach the field, and the confirm stores the
// number (a letter let in would fail the read with "54").
TEST_F(TypedReads, ANumericFieldRefusesLettersAtTheKey) {
  writeForm("NUMTYPED", R"({"layout": 2, "edition": 9, "columns": 40, "lines": 12, "record": 40,
 "h28": 10, "h27": 6, "fields": true,
 "entries": [{"row": 1, "col": 1, "len": 6, "kind": 1, "type": 1, "name": "QTY", "input": {"class": 1}}],
 "keys": [{"code": 125, "flags": 1, "name": "E000"}]})");
  notify_ = CreateWindowExA(0, "STATIC", "notify", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  MpFeedbackArea o{};
  session_ = openFolderSession("numtyped.wdi", 1, notify_, o, "KEYDEF /ENTER/NEWLINE\r\n");
  ASSERT_NE(session_, reinterpret_cast<WCT*>(-1)) << code(o);
  form_ = "NUMTYPED";
  startRead(' ');
  ASSERT_TRUE(ZunTestTypeText("1a2Z3"));
  pump();
  std::string cells;
  const MdItt2Element* e = MdfWindowItem2(window(), 0);
  const WORD* codes = MdfWindowCharacters(window()) + MdfWindowItem(window(), 0)->it_dbaddr;
  for (WORD i = 0; i < e->cells; ++i) cells += static_cast<char>(codes[i]);
  EXPECT_EQ(trimmed(cells), "123");
  press(VK_RETURN);
  ASSERT_EQ(completions(nullptr), 1);
  EXPECT_EQ(code(read_), "00");
  EXPECT_NE(data(0).find("123"), std::string::npos) << data(0);
  EXPECT_EQ(data(0).find_first_of("aZ"), std::string::npos) << data(0);
}

// The trace's current-field records: one as the read enters the text
// field and one as Tab moves the input to the kanji field, each with the
// field's line, column and cells, the first form line shown (1) and the
// field rule's input mode. The trace stays on for the process once
// started, so the read runs in a child process.
TEST_F(TypedReads, EachFieldTheInputEntersIsTraced) {
  const std::string folder = formFolder() + "/curf" + std::to_string(getpid());
  const auto child = [&]() -> int {
    notify_ = CreateWindowExA(0, "STATIC", "notify", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    MpFeedbackArea o{};
    session_ = openFolderSession("curf.wdi", 1, notify_, o,
                                 "KEYDEF /ENTER/NEWLINE\r\nTRACEMODE 1\r\nTRACEFILE " + folder + "\r\n");
    if (session_ == reinterpret_cast<WCT*>(-1)) return 2;
    startRead(' ');
    if (HasFatalFailure()) return 3;
    press(VK_TAB);
    close();
    std::ifstream in(folder + "/DOLMRACE.LOG", std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> curf;
    for (size_t at = 16; at + 32 <= log.size(); at += 32)
      if (log.compare(at, 4, "CURF") == 0) curf.push_back(log.substr(at, 32));
    if (curf.size() < 2) return 4;
    const auto word = [](const std::string& r, size_t at) { return WORD(BYTE(r[at]) | BYTE(r[at + 1]) << 8); };
    const WORD rows[2] = {1, 3};
    for (int i = 0; i < 2; ++i) {
      if (word(curf[i], 4) != rows[i] || word(curf[i], 6) != 1 || word(curf[i], 8) != 8) return 5 + i;
      if (word(curf[i], 12) != 1) return 7;
    }
    // The text field's rule gives the half-width input mode.
    if (curf[0][14] != 2) return 8;
    return 0;
  };
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(child()), testing::ExitedWithCode(0), "");
}

// The scroll keys of the window information scroll the window that reads:
// Shift+F5 named as the line-down key moves the view by a line, Ctrl+Page
// Down named as the page-down key by more.
TEST_F(TypedReads, TheWindowInformationsScrollKeysScroll) {
  const struct {
    const char* assignment;
    UINT modifier, key;
    bool page;
  } cases[] = {{"DBSCRLSKY S+5", VK_SHIFT, VK_F5, false}, {"DSSCRLSKY C+26", VK_CONTROL, VK_NEXT, true}};
  for (const auto& c : cases) {
    notify_ = CreateWindowExA(0, "STATIC", "notify", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    MpFeedbackArea o{};
    session_ = openFolderSession("scrollkeys.wdi", 1, notify_, o,
                                 std::string("KEYDEF /ENTER/NEWLINE\r\n") + c.assignment + "\r\n");
    ASSERT_NE(session_, reinterpret_cast<WCT*>(-1)) << code(o);
    startRead(' ');
    ASSERT_EQ(window()->originLine, 1);
    ASSERT_TRUE(ZunTestKeyDown(c.modifier));
    press(c.key);
    ASSERT_TRUE(ZunTestKeyUp(c.modifier));
    pump();
    if (c.page)
      EXPECT_GT(window()->originLine, 2) << c.assignment;
    else
      EXPECT_EQ(window()->originLine, 2) << c.assignment;
    close();
  }
}

// A damaged block found while a window shows a form names that form in
// the memory-error log; the check sets "09".
TEST_F(TypedReads, TheMemoryErrorLogNamesTheShownForm) {
  open(1);
  DeleteFileA("C:\\DolmMemErr.TXT");
  record_.assign(40, ' ');
  MpFeedbackArea w = feedback();
  ASSERT_GE(DoldWriteEx(session_, &w, record_.data()), 0) << code(w);
  ASSERT_EQ(completions(nullptr), 1);
  // The log shows the block's first 16 bytes.
  BYTE found[16] = {1, 2, 3, 4}, expected[16] = {1, 2, 3, 5};
  char rc[2] = {'0', '0'};
  EXPECT_EQ(MdfCheckMemory(found, expected, sizeof found, rc, session_, "PCT", 1, window()), -1);
  EXPECT_EQ(std::string(rc, 2), "09");
  HANDLE h = CreateFileA("C:\\DolmMemErr.TXT", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  char text[2048] = {};
  DWORD got = 0;
  ReadFile(h, text, sizeof text - 1, &got, nullptr);
  CloseHandle(h);
  EXPECT_NE(std::string(text, got).find("= TYPEREAD\n"), std::string::npos) << std::string(text, got);
}

// The exception dump of a window that shows a form carries the form's
// parts: the record area and the form's blocks, then for every field its
// field and item table elements, its first ten characters and its
// attribute entry (iconv gives the code page 932 of the texts looked for).
TEST_F(TypedReads, TheExceptionDumpShowsTheFormsFields) {
  open(1);
  record_.assign(40, ' ');
  MpFeedbackArea w = feedback();
  ASSERT_GE(DoldWriteEx(session_, &w, record_.data()), 0) << code(w);
  ASSERT_EQ(completions(nullptr), 1);
  record_.replace(MdfWindowItem2(window(), kText)->dataOffset, 8, "ABCDEFGH");
  record_.replace(MdfWindowItem2(window(), kKanji)->dataOffset, 4, kKanjiSjis);
  w = feedback();
  ASSERT_GE(DoldWriteEx(session_, &w, record_.data()), 0) << code(w);
  ASSERT_EQ(completions(nullptr), 1);
  EXCEPTION_RECORD fault{};
  fault.ExceptionCode = 0xC0000005;
  MdwWriteExceptionDump(session_, &fault, 0x501, window(), nullptr);
  HANDLE h = CreateFileA("C:\\DolmDump.TXT", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  std::string dump(1 << 20, '\0');
  DWORD got = 0;
  ReadFile(h, dump.data(), DWORD(dump.size()), &got, nullptr);
  CloseHandle(h);
  dump.resize(got);
  for (const char* part : {"\nレコードデータ\n", "\nＭＥＤＴ\n", "\n定義体定数域\n\t", "\nＦＩＴ管理部\n\t",
                           "\nＩＴＴ管理部\n\t", "\nFIT要素部[0]\n\tfie_fldtnum\t\t= ",
                           "ITT要素部[1]\n\tit_stflg\t\t= ", "\tit_fkind\t\t= 1\n", "文字ﾊﾞｯﾌｧ[0]\t= ABCDEFGH  \n",
                           "文字ﾊﾞｯﾌｧ[1]\t= 日本　　  \n", "属性ﾊﾞｯﾌｧ[1]\n\tat_frontcol\t\t= ", "\tat_blockpat\t\t= "})
    EXPECT_NE(dump.find(iconvOf("UTF-8", "CP932", part)), std::string::npos) << part;
}

// F5 typed through the layer is the attention key PF05, which the window
// information hands to the test DDE server program (a second process that
// the engine starts); its reply, status 0 with key "PF03" and a record,
// ends the read with "PF03" and that record in the record area.
TEST_F(TypedReads, AnAttentionKeyTypedEndsTheReadThroughTheDdeServer) {
  const std::string folder = formFolder() + "/dde";
  ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
  const std::string service = "md10tr" + std::to_string(getpid());
  const std::string program = folder + "/" + service + ".srv";
  if (access(program.c_str(), X_OK) != 0) {
    ASSERT_EQ(symlink(MD10_DDE_SERVER, program.c_str()), 0);
  }
  for (const char* kind : {".pokes", ".reply", ".topics", ".starts"}) std::remove((folder + "/" + service + kind).c_str());
  const std::string served = "SERVED" + std::string(34, ' ');
  std::string reply(8, '\0');
  reply.replace(4, 4, "PF03");
  std::ofstream(folder + "/" + service + ".reply", std::ios::binary) << reply + served;
  writeForm("DDETYPED", R"({"layout": 2, "edition": 9, "columns": 40, "lines": 12, "record": 40,
 "h28": 10, "h27": 6, "fields": true,
 "entries": [{"row": 1, "col": 1, "len": 8, "kind": 1, "type": 2, "name": "TEXT", "input": {"class": 2}}],
 "keys": [{"code": 245, "flags": 128, "name": "PF05"}]})");
  notify_ = CreateWindowExA(0, "STATIC", "notify", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  MpFeedbackArea o{};
  session_ = openFolderSession("typeddde.wdi", 1, notify_, o, "DDEATTN " + program + ",N,+FORM,PF05\r\n");
  ASSERT_NE(session_, reinterpret_cast<WCT*>(-1)) << code(o);
  form_ = "DDETYPED";
  startRead(' ');
  ASSERT_TRUE(ZunTestTypeText("AB"));
  press(VK_F5);
  DoldCompletion done{};
  for (int i = 0; i < 50 && !completions(&done); ++i) {
    pump();
    usleep(20000);
  }
  EXPECT_EQ(done.kind, MD_COMPLETION_READ);
  EXPECT_EQ(std::string(read_.keyName, 4), "PF03");
  EXPECT_EQ(record_, served);
  // The poked block carried the typed text in its record.
  std::ifstream pokes(folder + "/" + service + ".pokes", std::ios::binary);
  const std::string poked((std::istreambuf_iterator<char>(pokes)), std::istreambuf_iterator<char>());
  EXPECT_NE(poked.find("AB"), std::string::npos);
  // The server ends with a poke of item QUIT.
  WCT probe{};
  if (MdwDdeConnect(0, &probe, "", service.c_str(), "FORM") == 0) {
    MdDdeExchange quit{"QUIT", "DolSmedForm", reinterpret_cast<const BYTE*>("q"), 1, "DolRecord", "DolRecordForm",
                       nullptr, 0, 0};
    MdwDdeExchange(&probe, &quit);
    MdwDdeDisconnect(&probe);
  }
}

// The range-selection key (Esc by the window information) begins a
// selection at the caret behind the typed "HELLO", Shift with the left
// arrow marks three characters, and Ctrl+C puts them on the clipboard.
TEST_F(TypedReads, ShiftArrowsMarkARangeThatCtrlCCopies) {
  notify_ = CreateWindowExA(0, "STATIC", "notify", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  MpFeedbackArea o{};
  session_ = openFolderSession("typedranges.wdi", 1, notify_, o, "KEYDEF /SLCTMODE/ESC\r\n");
  ASSERT_NE(session_, reinterpret_cast<WCT*>(-1)) << code(o);
  startRead(' ');
  ASSERT_TRUE(ZunTestTypeText("HELLO"));
  pump();
  auto chord = [&](UINT modifier, UINT vk, int times) {
    if (modifier) {
      ASSERT_TRUE(ZunTestKeyDown(modifier));
    }
    for (int i = 0; i < times; ++i) {
      ASSERT_TRUE(ZunTestKeyDown(vk));
      pump();
      ASSERT_TRUE(ZunTestKeyUp(vk));
      pump();
    }
    if (modifier) {
      ASSERT_TRUE(ZunTestKeyUp(modifier));
    }
    pump();
  };
  chord(0, VK_ESCAPE, 1);
  EXPECT_TRUE(window()->rangeSelection.flags & MD_RS_ACTIVE);
  chord(VK_SHIFT, VK_LEFT, 3);
  chord(VK_CONTROL, 'C', 1);
  ASSERT_TRUE(OpenClipboard(nullptr));
  const char* text = static_cast<const char*>(GlobalLock(GetClipboardData(CF_TEXT)));
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "LLO");
  GlobalUnlock(GetClipboardData(CF_TEXT));
  CloseClipboard();
  EXPECT_EQ(completions(nullptr), 0);
}

// With the range-selection key assigned, a drag of the left button
// through the layer selects: the press on "E" of the typed "HELLO" and a
// move to "O" show "ELL" inverted (the picture before with those cells
// negated), Ctrl+C copies it, and the read goes on.
TEST_F(TypedReads, ADragMarksARangeWhereTheSelectionKeyIsAssigned) {
  notify_ = CreateWindowExA(0, "STATIC", "notify", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  MpFeedbackArea o{};
  session_ = openFolderSession("typeddrag.wdi", 1, notify_, o, "KEYDEF /SLCTMODE/ESC\r\n");
  ASSERT_NE(session_, reinterpret_cast<WCT*>(-1)) << code(o);
  EXPECT_EQ(session_->dragSelection, 1);
  startRead(' ');
  ASSERT_TRUE(ZunTestTypeText("HELLO"));
  pump();
  const std::string before = snapshot(window(), "typeddragbefore");
  const MdCellMetrics m = MdwCellMetricsOf(window());
  const RECT field = fieldRect(window(), kText);
  auto at = [&](WORD position) {
    POINT p{field.left + LONG(position) * m.width + m.width / 2, field.top + m.height / 2};
    EXPECT_TRUE(ClientToScreen(window()->window, &p));
    return p;
  };
  const POINT from = at(1), to = at(4);
  ASSERT_TRUE(ZunTestMouse(WM_LBUTTONDOWN, from.x, from.y));
  pump();
  ASSERT_TRUE(ZunTestMouse(WM_MOUSEMOVE, to.x, to.y));
  pump();
  ASSERT_TRUE(ZunTestMouse(WM_LBUTTONUP, to.x, to.y));
  pump();
  const auto& s = window()->rangeSelection;
  ASSERT_TRUE(s.flags & MD_RS_ACTIVE);
  EXPECT_TRUE(s.flags & MD_RS_EXTENDED);
  const std::string now = snapshot(window(), "typeddragnow");
  EXPECT_NE(negatedDifference(window(), before, now, {}), "0");
  EXPECT_EQ(negatedDifference(window(), before, now, {{2, 1, 4, 1}}), "0");
  ASSERT_TRUE(ZunTestKeyDown(VK_CONTROL));
  press('C');
  ASSERT_TRUE(ZunTestKeyUp(VK_CONTROL));
  pump();
  ASSERT_TRUE(OpenClipboard(nullptr));
  const char* text = static_cast<const char*>(GlobalLock(GetClipboardData(CF_TEXT)));
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "ELL");
  GlobalUnlock(GetClipboardData(CF_TEXT));
  CloseClipboard();
  EXPECT_FALSE(s.flags & MD_RS_ACTIVE);
  EXPECT_EQ(completions(nullptr), 0);
}

// The range-selection key on Ctrl+Home (KEYDEF HOME+C), which the keyboard
// translation gives as its own code without Ctrl: typed through the layer
// it begins a selection behind "HELLO" when released (held, neither the key
// nor its repeats do), Shift+Left three times and Ctrl+C copy "LLO"; typed
// twice it begins and ends one without extent.
TEST_F(TypedReads, ACtrlSelectionKeyTypedBeginsAndEndsASelection) {
  notify_ = CreateWindowExA(0, "STATIC", "notify", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  MpFeedbackArea o{};
  session_ = openFolderSession("typedctrl.wdi", 1, notify_, o, "KEYDEF /SLCTMODE/HOME+C\r\n");
  ASSERT_NE(session_, reinterpret_cast<WCT*>(-1)) << code(o);
  startRead(' ');
  ASSERT_TRUE(ZunTestTypeText("HELLO"));
  pump();
  const auto& s = window()->rangeSelection;
  auto chord = [&](UINT modifier, UINT vk) {
    ASSERT_TRUE(ZunTestKeyDown(modifier));
    press(vk);
    ASSERT_TRUE(ZunTestKeyUp(modifier));
    pump();
  };
  // Held down, the key and its repeats begin nothing; its release does.
  ASSERT_TRUE(ZunTestKeyDown(VK_CONTROL));
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(ZunTestKeyDown(VK_HOME));
    pump();
  }
  EXPECT_FALSE(s.flags & MD_RS_ACTIVE);
  ASSERT_TRUE(ZunTestKeyUp(VK_HOME));
  ASSERT_TRUE(ZunTestKeyUp(VK_CONTROL));
  pump();
  ASSERT_TRUE(s.flags & MD_RS_ACTIVE);
  for (int i = 0; i < 3; ++i) chord(VK_SHIFT, VK_LEFT);
  EXPECT_TRUE(s.flags & MD_RS_EXTENDED);
  chord(VK_CONTROL, 'C');
  ASSERT_TRUE(OpenClipboard(nullptr));
  const char* text = static_cast<const char*>(GlobalLock(GetClipboardData(CF_TEXT)));
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "LLO");
  GlobalUnlock(GetClipboardData(CF_TEXT));
  CloseClipboard();
  EXPECT_FALSE(s.flags & MD_RS_ACTIVE);
  chord(VK_CONTROL, VK_HOME);
  EXPECT_TRUE(s.flags & MD_RS_ACTIVE);
  chord(VK_CONTROL, VK_HOME);
  EXPECT_FALSE(s.flags & MD_RS_ACTIVE);
  EXPECT_EQ(completions(nullptr), 0);
}

// A selection whose end goes below the window's last line scrolls the
// view after it (the end stays in view, the origin is kept); ending the
// selection puts the view back where it was.
TEST_F(TypedReads, TheViewFollowsTheSelectionsEndAndComesBack) {
  notify_ = CreateWindowExA(0, "STATIC", "notify", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  MpFeedbackArea o{};
  session_ = openFolderSession("typedview.wdi", 1, notify_, o, "KEYDEF /SLCTMODE/ESC\r\n");
  ASSERT_NE(session_, reinterpret_cast<WCT*>(-1)) << code(o);
  startRead(' ');
  PCT* io = window();
  ASSERT_EQ(io->originLine, 1);
  const WORD visible = io->visibleLines;
  ASSERT_GT(visible, 1);
  ASSERT_LT(visible, 30);
  press(VK_ESCAPE);
  ASSERT_TRUE(io->rangeSelection.flags & MD_RS_ACTIVE);
  ASSERT_TRUE(ZunTestKeyDown(VK_SHIFT));
  for (WORD i = 0; i < visible; ++i) press(VK_DOWN);
  ASSERT_TRUE(ZunTestKeyUp(VK_SHIFT));
  pump();
  const WORD end = io->rangeSelection.endLine;
  EXPECT_EQ(end, visible + 1);
  EXPECT_GT(io->originLine, 1);
  EXPECT_GE(end, io->originLine);
  EXPECT_LT(end, io->originLine + visible);
  press(VK_ESCAPE);
  EXPECT_FALSE(io->rangeSelection.flags & MD_RS_ACTIVE);
  EXPECT_EQ(io->originLine, 1);
  EXPECT_EQ(completions(nullptr), 0);
}

// The mouse and the menu as the user uses them: a click on the current
// field moves the caret to the clicked character, a click on another field
// makes it current with the caret there (kind 32), a scroll bar's line down
// scrolls the window a line, and the menu command 0x0102 ends the read
// with "MN" and the command's low byte first.
TEST_F(TypedReads, ClicksScrollBarsAndMenuCommandsReachTheRead) {
  open(1);
  startRead(' ');
  HMENU menu = CreateMenu();
  ASSERT_TRUE(AppendMenuA(menu, MF_STRING, 0x0102, "Item"));
  ASSERT_TRUE(SetMenu(session_->frameWindow, menu));
  const MdCellMetrics m = MdwCellMetricsOf(window());
  auto click = [&](WORD element, WORD position) {
    const RECT field = fieldRect(window(), element);
    POINT at{field.left + LONG(position) * m.width + m.width / 2, field.top + m.height / 2};
    ASSERT_TRUE(ClientToScreen(window()->window, &at));
    ASSERT_TRUE(ZunTestMouse(WM_LBUTTONDOWN, at.x, at.y));
    ASSERT_TRUE(ZunTestMouse(WM_LBUTTONUP, at.x, at.y));
    pump();
  };
  const RECT first = caret();
  click(kText, 3);
  EXPECT_EQ(window()->currentElement, kText + 1);
  EXPECT_EQ(window()->cursorIndex, 3);
  expectCaretAfter(first, 3);
  click(kKanji, 2);
  EXPECT_EQ(window()->currentElement, kKanji + 1);
  EXPECT_EQ(window()->completionKind, 32);
  EXPECT_EQ(window()->cursorIndex, 2);
  EXPECT_EQ(completions(nullptr), 0);

  ASSERT_EQ(window()->originLine, 1);
  SendMessageA(window()->window, WM_VSCROLL, SB_LINEDOWN, 0);
  pump();
  EXPECT_EQ(window()->originLine, 2);

  ASSERT_TRUE(ZunTestChooseMenuItem(session_->frameWindow, 0x0102));
  pump();
  DoldCompletion done{};
  ASSERT_EQ(completions(&done), 1);
  EXPECT_EQ(done.kind, MD_COMPLETION_READ);
  EXPECT_EQ(std::string(read_.keyName, 4), std::string("MN\x02\x01", 4));
  SetMenu(session_->frameWindow, nullptr);
  DestroyMenu(menu);
}

// Kanji typed on the keyboard come as double-byte key events (the layer's
// two 16-bit values), not as an input-method string: in Shift-JIS, VUD and
// Unicode (UTF-8) sessions they enter the kanji field, the caret moves by
// their cells, the record holds them in the session's code (iconv and the
// form-definition reader's conversion read them back), and the VUD and
// Unicode sessions' windows show the same kanji as the Shift-JIS
// session's (ImageMagick finds no pixel of the field crops apart).
TEST_F(TypedReads, KanjiTypedOnTheKeyboardEnterTheRecordInTheSessionsCode) {
  std::string crops[3];
  const struct {
    const char* what;
    BYTE codeType;
    char blank;
  } cases[] = {{"Shift-JIS", 1, ' '}, {"VUD", 3, '\x40'}, {"UTF-8", 16, ' '}};
  for (int k = 0; k < 3; ++k) {
    const auto& c = cases[k];
    SCOPED_TRACE(c.what);
    open(c.codeType);
    startRead(c.blank);
    press(VK_TAB);
    ASSERT_EQ(window()->currentElement, kKanji + 1);
    const RECT kanjiStart = caret();
    ASSERT_TRUE(ZunTestTypeText(kKanjiSjis));
    pump();
    expectCaretAfter(kanjiStart, 4);
    const std::string png = snapshot(window(), std::string("typedkanji-") + c.what);
    const RECT r = fieldRect(window(), kKanji);
    crops[k] = png + ".kanji.png";
    run("convert '" + png + "' -crop " + std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top) +
        "+" + std::to_string(r.left) + "+" + std::to_string(r.top) + " +repage '" + crops[k] + "'");
    press(VK_RETURN);
    DoldCompletion done{};
    ASSERT_EQ(completions(&done), 1);
    EXPECT_EQ(std::string(read_.keyName, 4), "E000");
    EXPECT_EQ(code(read_), "00");
    if (c.codeType == 1)
      EXPECT_EQ(trimmed(data(kKanji)), kKanjiSjis);
    else if (c.codeType == 3)
      EXPECT_EQ(trimmed(sjisOfVud(data(kKanji))), kKanjiSjis);
    else
      EXPECT_EQ(trimmed(iconvOf("UTF-8", "CP932", data(kKanji))), kKanjiSjis);
    close();
  }
  // The kanji drawn: not blank, and the same in both sessions.
  EXPECT_NE(run("convert '" + crops[0] + "' -format %k info:"), "1");
  EXPECT_EQ(run("compare -metric AE '" + crops[0] + "' '" + crops[1] + "' null: 2>&1"), "0");
  EXPECT_EQ(run("compare -metric AE '" + crops[0] + "' '" + crops[2] + "' null: 2>&1"), "0");
}

// The caller's key list of a read (read option 28) names the keys that end
// it: "EF" with a key code and a shift state is a user key (F6, key code
// 246), "EF06" a trapped key (F7) and "ED2I" a trapped character ('z');
// "E000" takes its key function from the form's key table. Each ends the
// read with its own code (the typed text stored), and a trapped character
// enters nothing.
TEST_F(TypedReads, TheCallersKeyListNamesUserAndTrappedKeys) {
  constexpr DWORD kKeyListOption = 0x10000000u;
  BYTE list[2 + 4 * 8] = {4, 0};
  std::memcpy(list + 2, "EF\xF6\x00", 4);
  std::memcpy(list + 10, "EF06", 4);
  std::memcpy(list + 18, "ED2I", 4);
  std::memcpy(list + 26, "E000", 4);
  open(1);
  const struct {
    const char* typed;
    UINT key;  // 0: none
    std::string code;
    const char* text;
  } cases[] = {
      {"ab", VK_F6, std::string("EF\xF6\x00", 4), "ab"},
      {"cd", VK_F7, "EF06", "cd"},
      {"ez", 0, "ED2I", "e"},
      {"fg", VK_RETURN, "E000", "fg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    startRead(' ', kKeyListOption, list);
    ASSERT_TRUE(ZunTestTypeText(c.typed));
    pump();
    if (c.key) press(c.key);
    DoldCompletion done{};
    ASSERT_EQ(completions(&done), 1);
    EXPECT_EQ(done.kind, MD_COMPLETION_READ);
    EXPECT_EQ(std::string(read_.keyName, 4), c.code);
    EXPECT_EQ(code(read_), "00");
    EXPECT_EQ(trimmed(data(kText)), c.text);
  }
  // The confirm key's entry got the form's key function and flag byte.
  EXPECT_EQ(list[26 + 4], 125);
  EXPECT_EQ(list[26 + 5], 1);
  // A read still waiting when the session closes gives its key blocks back
  // to the heap.
  startRead(' ', kKeyListOption, list);
  void* const blocks = window()->requestKeyBlock;
  ASSERT_NE(blocks, nullptr);
  counters().freed.clear();
  close();
  EXPECT_NE(std::find(counters().freed.begin(), counters().freed.end(), blocks), counters().freed.end());
}

// The item control letters of a record with control parts (record layout
// kind 3) are in the session's code: an "X" written in EBCDIC into a VUD
// session's record closes the first field, as the ASCII "X" does in a
// Shift-JIS session, and the read starts in the second field.
TEST_F(TypedReads, AClosingLetterInTheSessionsCodeKeepsAFieldFromInput) {
  writeForm("LETTERS", R"({"layout": 2, "edition": 9, "columns": 40, "lines": 12, "record": 40,
 "h28": 8, "h27": 0, "fields": true,
 "entries": [
  {"row": 1, "col": 1, "len": 8, "kind": 1, "type": 2, "name": "TEXT", "input": {"class": 2}},
  {"row": 3, "col": 1, "len": 8, "kind": 1, "type": 2, "name": "NOTE", "input": {"class": 2}}],
 "keys": [{"code": 125, "flags": 1, "name": "E000"}]})");
  const struct {
    const char* what;
    BYTE codeType;
    char blank, closed;
  } cases[] = {{"Shift-JIS", 1, ' ', 'X'}, {"VUD", 3, '\x40', '\xE7'}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    open(c.codeType);
    form_ = "LETTERS";
    record_.assign(40, c.blank);
    MpFeedbackArea w = feedback();
    ASSERT_GE(DoldWriteEx(session_, &w, record_.data()), 0) << code(w);
    ASSERT_EQ(completions(nullptr), 1);
    ASSERT_EQ(window()->recordLayoutKind, 3);
    record_[MdfWindowItem2(window(), kText)->attributeOffset] = c.closed;
    read_ = feedback();
    ASSERT_GE(DoldReadEx(session_, &read_, record_.data()), 0) << code(read_);
    pump();
    ASSERT_TRUE(window()->readFlags & MD_READ_ACTIVE);
    EXPECT_EQ(window()->currentElement, kKanji + 1);
    EXPECT_FALSE(window()->fieldStates[kText].state & MD_FS_INPUT);
    close();
  }
}

// A form with its number and a cursor table: the caret's line and column
// go to the position record at 16, the current area's first column, first
// line, last column and last line to 24, 28, 32 and 36 (record layout kind
// 0: no control parts).
const char kCursorForm[] = R"({"layout": 2, "edition": 9, "columns": 40, "lines": 30, "record": 40,
 "fields": true, "number": 4711, "position": 16, "cursorarea": [24, 28, 32, 36],
 "entries": [
  {"row": 1, "col": 1, "len": 8, "kind": 1, "type": 2, "name": "FIRST", "input": {"class": 2}},
  {"row": 3, "col": 5, "len": 8, "kind": 1, "type": 2, "name": "SECOND", "input": {"class": 2}}],
 "keys": [{"code": 125, "flags": 1, "name": "E000"}]})";

// Text typed into both fields, the window scrolled a line down by its
// scroll bar, the confirm key: the record holds the texts, the caret's
// line 3 and column 7 and the area from column 1, line 2 to column 40,
// line 13 as zoned numbers in the session's code (VUD digits through the
// session's conversion), nothing else of the record changed, and the
// feedback answers the form's number; the scroll bar stands at the new
// first line. The next read places the cursor where the position says.
TEST_F(TypedReads, TheCursorTableAndTheFormNumberAnswerTheRead) {
  writeForm("CURSFORM", kCursorForm);
  form_ = "CURSFORM";
  const struct {
    const char* what;
    BYTE codeType;
    char blank;
  } cases[] = {{"Shift-JIS", 1, ' '}, {"VUD", 3, '\x40'}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    open(c.codeType);
    startRead(c.blank);
    ASSERT_TRUE(ZunTestTypeText("HI"));
    pump();
    press(VK_TAB);
    ASSERT_TRUE(ZunTestTypeText("AB"));
    pump();
    ASSERT_EQ(window()->originLine, 1);
    SendMessageA(window()->window, WM_VSCROLL, SB_LINEDOWN, 0);
    pump();
    EXPECT_EQ(window()->originLine, 2);
    EXPECT_EQ(GetScrollPos(session_->clientWindow, SB_VERT), 2);
    press(VK_RETURN);
    ASSERT_EQ(completions(nullptr), 1);
    EXPECT_EQ(std::string(read_.keyName, 4), "E000");
    EXPECT_EQ(code(read_), "00");
    EXPECT_EQ(read_.formRecordLength, 4711u);
    const std::string numbers = record_.substr(16, 24);
    EXPECT_EQ(c.codeType == 3 ? sjisOfVud(numbers) : numbers, "000300070001000200400013");
    if (c.codeType == 3) {
      EXPECT_EQ(trimmed(sjisOfVud(data(0))), "HI");
      EXPECT_EQ(trimmed(sjisOfVud(data(1))), "AB");
    } else {
      EXPECT_EQ(data(0), "HI      ");
      EXPECT_EQ(data(1), "AB      ");
    }
    // The next read of the record takes its cursor from the position the
    // last one wrote: the second field, behind "AB".
    read_ = feedback();
    read_.callerWord = 0x88;
    ASSERT_GE(DoldReadEx(session_, &read_, record_.data()), 0) << code(read_);
    pump();
    EXPECT_EQ(window()->currentElement, 2);
    EXPECT_EQ(window()->caretLine, 3);
    EXPECT_EQ(window()->caretColumn, 7);
    MpFeedbackArea cancel{};
    cancel.callerWord = 0x88;
    EXPECT_EQ(DoldCancelEx(session_, &cancel, nullptr), 0);
    close();
  }
}

// A field whose editing flags ask for auto-end ends the read when typing
// fills it (completion kind 4), the record holding what was typed; a
// field without them keeps the read open when it fills.
const char kAutoEndForm[] = R"({"layout": 2, "edition": 9, "columns": 40, "lines": 30, "record": 40,
 "fields": true,
 "entries": [
  {"row": 1, "col": 1, "len": 4, "kind": 1, "type": 2, "name": "FIRST", "input": {"class": 2, "edit": 80}},
  {"row": 3, "col": 1, "len": 4, "kind": 1, "type": 2, "name": "SECOND", "input": {"class": 2}}],
 "keys": [{"code": 125, "flags": 1, "name": "E000"}]})";

TEST_F(TypedReads, AnAutoEndFieldFilledByTypingEndsTheRead) {
  writeForm("AUTOEND", kAutoEndForm);
  form_ = "AUTOEND";
  open(1);
  startRead(' ');
  ASSERT_TRUE(ZunTestTypeText("ABCD"));
  pump();
  ASSERT_EQ(completions(nullptr), 1);
  EXPECT_EQ(code(read_), "00");
  EXPECT_EQ(data(0), "ABCD");

  // The second field fills without ending the read; the confirm key ends
  // it.
  read_ = feedback();
  ASSERT_GE(DoldReadEx(session_, &read_, record_.data()), 0) << code(read_);
  pump();
  press(VK_TAB);
  ASSERT_EQ(window()->currentElement, 2);
  ASSERT_TRUE(ZunTestTypeText("WXYZ"));
  pump();
  EXPECT_EQ(completions(nullptr), 0);
  press(VK_RETURN);
  ASSERT_EQ(completions(nullptr), 1);
  EXPECT_EQ(data(1), "WXYZ");
}

// Key rows with a modifier that the keyboard translation folds into a code
// of its own (Ctrl+Home 109, Shift+Tab 90, Ctrl+Delete 129): typed through
// the layer, the key is the confirm key its row names and ends the read
// with "E000"; the plain key is not.
TEST_F(TypedReads, KeyRowsWithAModifierMatchTheKeyAsPressed) {
  const struct {
    const char* row;
    UINT modifier, key;
  } cases[] = {
      {"HOME+C", VK_CONTROL, VK_HOME},
      {"TAB+S", VK_SHIFT, VK_TAB},
      {"DEL+C", VK_CONTROL, VK_DELETE},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    notify_ = CreateWindowExA(0, "STATIC", "notify", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    MpFeedbackArea o{};
    session_ = openFolderSession("typedrow" + std::to_string(n++) + ".wdi", 1, notify_, o,
                                 std::string("KEYDEF /ENTER/") + c.row + "\r\n");
    ASSERT_NE(session_, reinterpret_cast<WCT*>(-1)) << code(o);
    startRead(' ');
    press(c.key);
    EXPECT_EQ(completions(nullptr), 0);
    ASSERT_TRUE(ZunTestKeyDown(c.modifier));
    press(c.key);
    ASSERT_TRUE(ZunTestKeyUp(c.modifier));
    pump();
    DoldCompletion done{};
    ASSERT_EQ(completions(&done), 1);
    EXPECT_EQ(done.kind, MD_COMPLETION_READ);
    EXPECT_EQ(std::string(read_.keyName, 4), "E000");
    EXPECT_EQ(code(read_), "00");
    close();
  }
}

// A key typed behind the one that ends the read: a read that holds the
// session's event queue (caller option bit 31) keeps it queued across its
// end, and the feedback names its class (1, a character); the next read
// takes it as typed. A read that does not hold the queue drops it and
// answers 0.
TEST_F(TypedReads, AKeyTypedBehindTheConfirmKeyIsReportedWhenTheReadHoldsTheQueue) {
  constexpr DWORD kHoldQueueOption = 0x80000000u;
  open(1);
  const struct {
    DWORD options;
    BYTE pendingClass;
    const char* nextText;
  } cases[] = {{kHoldQueueOption, 1, "z"}, {0, 0, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    startRead(' ', c.options);
    ASSERT_TRUE(ZunTestTypeText("ab"));
    pump();
    // Enter and "z" arrive while the read is busy: the window takes both
    // keys (keyboard messages only) before the read's input step runs, so
    // the read ends on Enter while "z" waits in the queue.
    ASSERT_TRUE(ZunTestKeyDown(VK_RETURN));
    ASSERT_TRUE(ZunTestKeyUp(VK_RETURN));
    ASSERT_TRUE(ZunTestTypeText("z"));
    MSG msg{};
    while (PeekMessageA(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    ASSERT_EQ(completions(nullptr), 0);
    pump();
    ASSERT_EQ(completions(nullptr), 1);
    EXPECT_EQ(std::string(read_.keyName, 4), "E000");
    EXPECT_EQ(trimmed(data(kText)), "ab");
    EXPECT_EQ(read_.pendingKeyClass, c.pendingClass);
    // The next read (without the option) starts from a blank record and
    // takes what was kept.
    startRead(' ');
    press(VK_RETURN);
    ASSERT_EQ(completions(nullptr), 1);
    EXPECT_EQ(trimmed(data(kText)), c.nextText);
  }
}

}  // namespace
}  // namespace forms_test
