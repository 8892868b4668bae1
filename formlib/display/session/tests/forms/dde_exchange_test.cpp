// The DDE exchange at the end of an input request against the test server
// program, a second process that the engine starts by the path of the
// session's DDEATTN definition: the block it was poked byte by byte, and
// what the engine makes of each reply the test prepares for it (the record
// area, the fields, the key and the return codes); the service names of
// server programs.
#include <unistd.h>

#include <fstream>

#include "api_session.h"
#include "dde_exchange.h"
#include "display_api.h"
#include "forms_fixture.h"
#include "io_internal_requests.h"
#include "navigation.h"
#include "q9tvmd10/q9tvmd10.h"
#include "read_completion.h"
#include "w32base/testapi.h"
#include "w32user/testapi.h"
#include "window_form.h"

namespace forms_test {
namespace {

std::string code(const MpFeedbackArea& f) { return std::string(f.returnCode, 2); }

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Three text fields of a field-number-addressed form, their 3-byte parts
// before their data: 6, 8 and 6 cells; the record is 29 bytes.
const char kDdeForm[] = R"({"layout": 1, "edition": 6, "columns": 40, "lines": 6, "record": 29, "h28": 8,
 "fields": true, "entries": [
  {"row": 1, "col": 2, "len": 6, "kind": 1, "type": 2},
  {"row": 3, "col": 4, "len": 8, "kind": 1, "type": 2},
  {"row": 5, "col": 2, "len": 6, "kind": 1, "type": 2}],
 "partitions": [{"io": [0, 1, 2], "const": []}]})";
const size_t kLengths[] = {6, 8, 6};
constexpr size_t kRecord = 29;

// The keys of the window information's DDE definitions: PF05 and PF06 go
// to the test server (with topic "FORM"), PF09 to it without a topic,
// PF08 to a program that does not exist; PF07 is listed by none.
class DdeExchange : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    static HMODULE held = LoadLibraryA("Q9TVICNV.DLL");  // kept loaded, as the other record-code tests do
    ASSERT_NE(held, nullptr);
    writeForm("DDEXFORM", kDdeForm);
  }
  void SetUp() override {
    // The server program under a name of this test: its service (a server
    // that an earlier test ended may still be going away).
    static int tests = 0;
    service_ = "md10dx" + std::to_string(getpid()) + "t" + std::to_string(++tests);
    folder_ = formFolder() + "/dde";
    std::system(("mkdir -p '" + folder_ + "'").c_str());
    program_ = folder_ + "/" + service_ + ".srv";
    if (access(program_.c_str(), X_OK) != 0) ASSERT_EQ(symlink(MD10_DDE_SERVER, program_.c_str()), 0);
    for (const char* kind : {".pokes", ".reply", ".topics", ".starts"}) std::remove(files(kind).c_str());
    notify_ = CreateWindowExA(0, "STATIC", "notify", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    MpFeedbackArea f{};
    const std::string extra = "DDEATTN " + program_ + ",N,+FORM,PF05,PF06\r\nDDEATTN " + program_ +
                              ",N,PF09\r\nDDEATTN " + folder_ + "/md10_no_such_server,N,PF08\r\n";
    session_ = openFolderSession("ddeexchange.wdi", codeType_, notify_, f, extra);
    ASSERT_NE(session_, reinterpret_cast<WCT*>(-1)) << code(f);
    writeFields();
  }
  void TearDown() override {
    if (session_ && session_ != reinterpret_cast<WCT*>(-1)) {
      if (PCT* w = window()) {
        w->recordArea = nullptr;
        w->feedbackArea = nullptr;
        w->supplementaryNames = nullptr;
      }
      MpFeedbackArea f{};
      EXPECT_EQ(DoldCloseEx(session_, &f), 0) << code(f);
    }
    if (notify_) DestroyWindow(notify_);
    endServer();
  }
  // Ends a server that runs (a poke of item QUIT).
  void endServer() {
    WCT probe{};
    if (MdwDdeConnect(0, &probe, "", service_.c_str(), "FORM") != 0) return;
    MdDdeExchange quit{"QUIT", "DolSmedForm", reinterpret_cast<const BYTE*>("q"), 1, "DolRecord", "DolRecordForm",
                       nullptr, 0};
    MdwDdeExchange(&probe, &quit);
    MdwDdeDisconnect(&probe);
  }
  std::string files(const char* kind) const { return folder_ + "/" + service_ + kind; }

  // The form written with parts "   " and data "aaaaaa", "bbbbbbbb",
  // "cccccc" (in EBCDIC in a VUD session); the read's record area holds
  // the same.
  void writeFields() {
    record_.clear();
    const bool vud = codeType_ == 3;
    const char fill[] = {vud ? '\x81' : 'a', vud ? '\x82' : 'b', vud ? '\x83' : 'c'};
    const std::string part(3, vud ? '\x40' : ' ');
    for (size_t i = 0; i < 3; ++i) record_ += part + std::string(kLengths[i], fill[i]);
    ASSERT_EQ(record_.size(), kRecord);
    MpFeedbackArea f{};
    std::memcpy(f.recordKind, "  ", 2);
    std::memcpy(f.formName, "DDEXFORM", 8);
    std::memset(f.recordName, ' ', 8);
    f.partitionNumber = 1;
    f.scope = 'A';
    f.fieldNumber = 9999;
    DoldWriteEx(session_, &f, record_.data());
    MSG msg{};
    while (PeekMessageA(&msg, notify_, MD_MSG_COMPLETION, MD_MSG_COMPLETION, PM_REMOVE)) {
      DoldCompletion c{};
      DoldJudgeEx(msg.hwnd, msg.message, msg.wParam, msg.lParam, &c);
    }
    ASSERT_EQ(code(f), "00");
  }
  // A read of every field that ends with key on the second field, its
  // caret on the field's third cell, with "XY" typed at the field's start.
  void endReadWith(const char key[4], BYTE kind = MD_END_DATA_KEY) {
    PCT* w = window();
    std::memset(&feedback_, 0, sizeof feedback_);
    std::memcpy(feedback_.formName, "DDEXFORM", 8);
    std::memcpy(feedback_.recordName, "GROUP1  ", 8);
    std::memcpy(feedback_.returnCode, "00", 2);
    w->feedbackArea = &feedback_;
    w->recordArea = record_.data();
    w->requestKind = 1;
    w->fieldScope = MD_SCOPE_ALL;
    MdfMarkReadFields(w);
    w->readFlags |= MD_READ_ACTIVE;
    w->currentElement = 2;
    const MdItt2Element* e = MdfWindowItem2(w, 1);
    w->caretColumn = static_cast<WORD>(e->column + 2);
    w->caretLine = e->row;
    w->supplementaryNames = names_;
    typeInto(1, "XY");
    w->completionKind = kind;
    std::memcpy(w->attentionKey, key, 4);
  }
  void typeInto(WORD element, const std::string& text) {
    PCT* w = window();
    const MdIttElement* item = MdfWindowItem(w, element);
    WORD* codes = MdfWindowCharacters(w);
    MdCellPair* pairs = MdfWindowPairs(w, MD_WB_STATES);
    for (WORD i = 0; i < MdfWindowItem2(w, element)->cells; ++i) {
      if (i < text.size()) codes[item->it_dbaddr + i] = BYTE(text[i]);
      pairs[item->it_abaddr + i].flags = MD_CELL_START;
      pairs[item->it_abaddr + i].attribute &= BYTE(~MD_ATTR_FILLER);
    }
    MdfFieldState(w, element)->state |= MD_FS_CHANGED;
  }
  // The field's characters as its cells hold them.
  std::string fieldText(WORD element) {
    PCT* w = window();
    const WORD* codes = MdfWindowCharacters(w) + MdfWindowItem(w, element)->it_dbaddr;
    std::string s;
    for (WORD i = 0; i < MdfWindowItem2(w, element)->cells; ++i) s += static_cast<char>(codes[i]);
    return s;
  }
  // The reply the server is to send: status, key and record.
  void prepareReply(const std::string& bytes) { std::ofstream(files(".reply"), std::ios::binary) << bytes; }
  static std::string replyOf(WORD status, const std::string& key, const std::string& record) {
    std::string r(8, '\0');
    r[0] = char(status & 0xFF);
    r[1] = char(status >> 8);
    r.replace(4, key.size(), key);
    return r + record;
  }
  // The blocks poked so far.
  std::vector<std::string> pokes() {
    const std::string all = fileBytes(files(".pokes"));
    std::vector<std::string> blocks;
    for (size_t at = 0; at + 4 <= all.size();) {
      const size_t n = BYTE(all[at]) | BYTE(all[at + 1]) << 8 | BYTE(all[at + 2]) << 16 | size_t(BYTE(all[at + 3])) << 24;
      blocks.push_back(all.substr(at + 4, n));
      at += 4 + n;
    }
    return blocks;
  }
  std::string reportedCode() {
    MdfReportDdeStatus(window());
    return code(feedback_);
  }

  PCT* window() { return MdfFindPartition(session_, 1); }

  BYTE codeType_ = 1;
  WCT* session_ = nullptr;
  HWND notify_ = nullptr;
  std::string service_, folder_, program_;
  std::string record_;
  MpFeedbackArea feedback_{};
  char names_[18] = {'N', 'A', 'M', 'E', '0', '1', 'N', 'A', 'M', 'E', '0', '2', 'N', 'A', 'M', 'E', '0', '3'};
};

// The block as the server received it: form name, group, item name of the
// current field, cursor column and line, key and code kind in the head,
// and the record after the store of the fields.
TEST_F(DdeExchange, ThePokedBlockCarriesTheScreenByteByByte) {
  prepareReply(replyOf(1, "", ""));
  endReadWith("PF05");
  PCT* w = window();
  const MdItt2Element* e = MdfWindowItem2(w, 1);
  EXPECT_EQ(MdfRunDdeExchange(w), 2);
  const std::vector<std::string> blocks = pokes();
  ASSERT_EQ(blocks.size(), 1u);
  const std::string& b = blocks[0];
  ASSERT_EQ(b.size(), 64 + kRecord);
  EXPECT_EQ(b.substr(0, 8), "DDEXFORM");
  EXPECT_EQ(b.substr(8, 6), "GROUP1");
  EXPECT_EQ(b.substr(14, 2), std::string(2, '\0'));
  EXPECT_EQ(b.substr(16, 6), "NAME02");
  EXPECT_EQ(b.substr(22, 2), std::string(2, '\0'));
  EXPECT_EQ(BYTE(b[24]) | BYTE(b[25]) << 8, e->column + 2);
  EXPECT_EQ(BYTE(b[26]) | BYTE(b[27]) << 8, e->row);
  EXPECT_EQ(b.substr(28, 4), "PF05");
  EXPECT_EQ(BYTE(b[32]), session_->codeKind);
  EXPECT_EQ(b.substr(33, 31), std::string(31, '\0'));
  // The record: the second field stored as typed, the others as they were.
  EXPECT_EQ(b.substr(64 + 9, 3 + 8), std::string("   ") + "XYbbbbbb");
  EXPECT_EQ(b.substr(64, 9), record_.substr(0, 9));
  EXPECT_EQ(b.substr(64 + 20), record_.substr(20));
  EXPECT_EQ(fileBytes(files(".topics")), "FORM\n");
  EXPECT_EQ(fileBytes(files(".starts")), "started\n");
  EXPECT_EQ(w->ddeState, 0);
  EXPECT_EQ(session_->ddeConversation, nullptr);
  // The close item that the session open greyed stays grey.
  EXPECT_TRUE(GetMenuState(GetSystemMenu(session_->frameWindow, FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);

  // A key without data sends the record as it stands; the cursor outside
  // every field sends no item name. The server runs: it is not started again.
  endReadWith("PF06", MD_END_NO_DATA);
  w->caretColumn = 30;
  EXPECT_EQ(MdfRunDdeExchange(w), 2);
  const std::vector<std::string> again = pokes();
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[1].substr(16, 6), std::string(6, '\0'));
  EXPECT_EQ(again[1].substr(28, 4), "PF06");
  EXPECT_EQ(again[1].substr(64), record_);
  EXPECT_EQ(fileBytes(files(".starts")), "started\n");
}

// In a VUD session the fields are stored into the block's record in the
// record code: the typed "XY" arrives in EBCDIC, the rest as it was.
TEST_F(DdeExchange, AVudSessionPokesTheRecordInItsRecordCode) {
  TearDown();
  codeType_ = 3;
  SetUp();
  // The record code type and conversion state of a VUD session (its
  // session open sets them).
  session_->recordCodeKind = 5;
  writeFields();
  prepareReply(replyOf(1, "", ""));
  endReadWith("PF05");
  PCT* w = window();
  void* const work = w->workRecord;
  EXPECT_EQ(MdfRunDdeExchange(w), 2);
  EXPECT_EQ(w->workRecord, work);
  const std::vector<std::string> blocks = pokes();
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].substr(64 + 9, 11), std::string("\x40\x40\x40\xE7\xE8") + std::string(6, '\x82'));
  EXPECT_EQ(blocks[0].substr(64, 9), record_.substr(0, 9));
  EXPECT_EQ(blocks[0].substr(64 + 20), record_.substr(20));

  // A reply in EBCDIC fills the fields in the display code.
  const std::string part(3, '\x40');
  const std::string served = part + std::string(6, '\xE2') + part + std::string(8, '\xE3') + part + std::string(6, '\xE4');
  prepareReply(replyOf(0, "", served));
  endReadWith("PF05");
  EXPECT_EQ(MdfRunDdeExchange(w), 2);
  EXPECT_EQ(record_, served);
  EXPECT_EQ(fieldText(0), "SSSSSS");
  EXPECT_EQ(fieldText(1), "TTTTTTTT");
}

// What the engine makes of each reply: the result, the record area, the
// second field's cells, the attention key and the return code.
TEST_F(DdeExchange, EachReplyEndsOrContinuesTheInput) {
  const std::string served = "   SSSSSS   TTTTTTTT   UUUUUU";
  ASSERT_EQ(served.size(), kRecord);
  struct Case {
    const char* what;
    std::string reply;
    LONG result;
    bool recordTaken, fieldsFilled;
    const char* key;
    const char* code;
  } cases[] = {
      {"nonzero status: continue", replyOf(1, "", record_), 2, false, false, "PF05", "00"},
      {"status 0 with a key: complete with it", replyOf(0, "PF03", served), 1, true, false, "PF03", "00"},
      {"status 0 without a key: the fields filled", replyOf(0, "", served), 2, true, true, "PF05", "00"},
      {"no reply bytes", "", 1, false, false, "PF05", "G9"},
      {"status 0 in 4 bytes", replyOf(0, "", "").substr(0, 4), 1, false, false, "PF05", "G9"},
      {"status 0 one byte short", replyOf(0, "PF03", served).substr(0, 8 + kRecord - 1), 1, false, false, "PF05",
       "G9"},
      {"status 1 in 4 bytes", replyOf(1, "", "").substr(0, 4), 2, false, false, "PF05", "00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFields();
    prepareReply(c.reply);
    endReadWith("PF05");
    const std::string before = record_;
    EXPECT_EQ(MdfRunDdeExchange(window()), c.result);
    EXPECT_EQ(record_, c.recordTaken ? served : before);
    EXPECT_EQ(fieldText(1), c.fieldsFilled ? "TTTTTTTT" : "XYbbbbbb");
    if (c.fieldsFilled) {
      EXPECT_EQ(fieldText(0), "SSSSSS");
      EXPECT_TRUE(MdfFieldState(window(), 2)->state & MD_FS_CHANGED);
    }
    EXPECT_EQ(std::string(window()->attentionKey, 4), c.key);
    // The input that completes gets its normal cursor back; the one that
    // goes on keeps the wait cursor until it resumes.
    EXPECT_EQ(window()->exchangeRunning, c.result == 2 ? 1 : 0);
    EXPECT_EQ(session_->drawing.busyIndex, c.result == 2 ? 1 : 0);
    MdfDdeResumeInput(window());
    EXPECT_EQ(reportedCode(), c.code);
    EXPECT_EQ(window()->ddeStatus, 0);
  }
}

// After a reply that fills the fields, the input resumes in the field
// whose caret letter the server set, with the caret shown and the normal
// cursor back.
TEST_F(DdeExchange, TheInputResumesInTheFieldTheServerMarked) {
  prepareReply(replyOf(0, "", "   SSSSSS   TTTTTTTT C UUUUUU"));
  endReadWith("PF05");
  PCT* w = window();
  ASSERT_EQ(MdfRunDdeExchange(w), 2);
  EXPECT_EQ(session_->drawing.busyIndex, 1);  // the wait cursor while the server works
  EXPECT_EQ(MdfDdeResumeField(w), 0);
  EXPECT_EQ(w->currentElement, 3);
  EXPECT_EQ(MdfDdeResumeInput(w), 0);
  const MdItt2Element* e = MdfWindowItem2(w, 2);
  EXPECT_EQ(w->caretLine, e->row);
  EXPECT_EQ(w->caretColumn, e->column);
  EXPECT_EQ(session_->drawing.busyIndex, 0);
  EXPECT_EQ(w->exchangeRunning, 0);
  // Without an exchange the resume steps do nothing.
  w->currentElement = 1;
  EXPECT_EQ(MdfDdeResumeField(w), 0);
  EXPECT_EQ(w->currentElement, 1);
}

// A key that no definition lists: no exchange, no DDE traffic.
TEST_F(DdeExchange, AKeyNoDefinitionListsCausesNoTraffic) {
  endReadWith("PF07");
  EXPECT_EQ(MdfRunDdeExchange(window()), 0);
  EXPECT_EQ(fileBytes(files(".starts")), "");
  EXPECT_EQ(fileBytes(files(".pokes")), "");
  // Nor do keys that ask for data (kind 1) or an item request.
  endReadWith("PF05", MD_END_KEY);
  EXPECT_EQ(MdfRunDdeExchange(window()), 0);
  endReadWith("PF05");
  window()->requestKind = 2;
  EXPECT_EQ(MdfRunDdeExchange(window()), 0);
  EXPECT_EQ(fileBytes(files(".starts")), "");
}

// A definition without a topic connects without one.
TEST_F(DdeExchange, AnEmptyTopicConnectsWithoutATopic) {
  prepareReply(replyOf(1, "", ""));
  endReadWith("PF09");
  EXPECT_EQ(MdfRunDdeExchange(window()), 2);
  EXPECT_EQ(fileBytes(files(".topics")), "\n");
  EXPECT_EQ(pokes().size(), 1u);
}

// A server program that cannot be found gives "G6"; its start refused for
// lack of memory gives "G7"; the input completes as it stands either way.
TEST_F(DdeExchange, StartFailuresBecomeTheReturnCode) {
  endReadWith("PF08");
  EXPECT_EQ(MdfRunDdeExchange(window()), 0);
  EXPECT_EQ(reportedCode(), "G6");
  endReadWith("PF08");
  ZunTestFailCall("WinExec", 1, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(MdfRunDdeExchange(window()), 0);
  ZunTestClearFailures();
  EXPECT_EQ(reportedCode(), "G7");
  EXPECT_EQ(record_.substr(12, 8), "bbbbbbbb");
}

// A cancel of the input while the exchange runs is only noted; the
// exchange then ends the input with "RC00" and "5A", whatever the server
// replied, unless the request failed.
TEST_F(DdeExchange, ACancelDuringTheExchangeEndsTheInputWithRc00) {
  endReadWith("PF05");
  PCT* w = window();
  MdRequestNode cancel{};
  cancel.body.key.op.operation = MD_CANCEL_ALL;
  w->ddeState = MD_DDE_RUNNING;
  MdfCancelInput(w, &cancel);
  EXPECT_EQ(w->ddeState, MD_DDE_RUNNING | MD_DDE_CANCELLED);
  EXPECT_EQ(w->completionKind, MD_END_DATA_KEY);
  EXPECT_TRUE(w->readFlags & MD_READ_ACTIVE);

  // The cancel noted, the exchange runs to its end.
  prepareReply(replyOf(1, "", ""));
  EXPECT_EQ(MdfRunDdeExchange(w), 1);
  EXPECT_EQ(std::string(w->attentionKey, 4), "RC00");
  EXPECT_EQ(w->completionKind, MD_END_CANCEL);
  EXPECT_EQ(code(feedback_), "5A");
  EXPECT_EQ(w->ddeState, 0);

  // A failed request keeps the key that ended the input.
  endReadWith("PF05");
  std::remove(files(".reply").c_str());
  w->ddeState = MD_DDE_CANCELLED;
  EXPECT_EQ(MdfRunDdeExchange(w), 1);
  EXPECT_EQ(std::string(w->attentionKey, 4), "PF05");
  EXPECT_EQ(reportedCode(), "G9");
}

TEST(DdeServiceName, IsTheFileNameUpToItsFirstDot) {
  struct Case {
    const char* program;
    size_t size;
    const char* service;
  } cases[] = {
      {"srv.b.exe", 261, "srv"},
      {"C:\\apps\\srv.b.exe", 261, "srv"},
      {"/opt/apps/server", 261, "server"},
      {"server", 261, "server"},
      {"D:server.exe", 261, "server"},
      {"/opt/apps.d/server", 261, "server"},
      {"/opt/longserver.exe", 5, "long"},
      {"", 261, ""},
      {"/opt/apps/", 261, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    std::vector<char> buffer(c.size, 'x');
    MdfDdeServiceName(c.program, buffer.data(), buffer.size());
    EXPECT_EQ(std::string(buffer.data()), c.service);
    EXPECT_EQ(buffer.back(), '\0');
  }
}

}  // namespace
}  // namespace forms_test
