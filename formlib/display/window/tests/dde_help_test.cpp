// The DDE client against the test server program in a second process, and
// the help of a session's form through the layer's record of WinHelp.
#include <unistd.h>

#include <fstream>

#include "conversion_fixture.h"
#include "engine_fixture.h"
#include "form_cache.h"
#include "w32user/testapi.h"

namespace {

using md10_test::Session;

// An empty TMPDIR counts as unset.
std::string tmpFolder() {
  const char* t = std::getenv("TMPDIR");
  return t && t[0] ? t : "/tmp";
}

// The server program as WinExec starts it, its starts written to a file.
class DdeServer {
 public:
  // The process id in the service name and the file name keeps parallel test runs apart. The
  // server appends to its starts file, so a file left by an earlier run is removed first, or its
  // lines would be counted too.
  explicit DdeServer(const std::string& service) : service_(service) {
    starts_ = tmpFolder() + "/md10_dde_starts_" + std::to_string(getpid()) + "_" + service;
    std::remove(starts_.c_str());
    // The format's number goes to the server on its command line, as the server compares the
    // format of a poke with that number and does not register the name itself.
    const UINT format = RegisterClipboardFormatA("MD10DATA");
    program_ = std::string(ZUN_TEST_OUT_DIR) + "/md10_dde_server " + service + " " + starts_ + " " +
               std::to_string(format);
  }
  ~DdeServer() {
    // Ends a server that runs.
    Session s;
    // The poke of QUIT ends the server's message loop; without it the process would stay until its
    // 20-second timer. The answer of the exchange is not checked, since the server may be gone
    // before the ECHO request reaches it.
    if (MdwDdeConnect(0, s.get(), "", service_.c_str(), "FORM") == 0) {
      MdDdeExchange quit{"QUIT", "MD10DATA", reinterpret_cast<const BYTE*>("q"), 1, "ECHO", "MD10DATA", nullptr, 0};
      MdwDdeExchange(s.get(), &quit);
      MdwDdeDisconnect(s.get());
    }
    std::remove(starts_.c_str());
  }
  const char* program() const { return program_.c_str(); }
  const char* service() const { return service_.c_str(); }
  // The server writes one line per run, so the number of lines is the number of starts. A missing
  // file reads as 0.
  int starts() const {
    std::ifstream in(starts_);
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  }

 private:
  std::string service_, starts_, program_;
};

TEST(DdeClient, AServiceThatIsNotRunningIsStartedOnceAndConnected) {
  DdeServer server("MD10SVCA" + std::to_string(getpid()));
  Session session;
  ASSERT_EQ(MdwDdeConnect(0, session.get(), server.program(), server.service(), "FORM"), 0);
  EXPECT_EQ(server.starts(), 1);
  EXPECT_NE(session->ddeInstance, 0u);
  EXPECT_NE(session->ddeConversation, nullptr);
  // The running server answers: a test-only connect starts nothing and
  // keeps nothing.
  Session probe;
  EXPECT_EQ(MdwDdeConnect(1, probe.get(), server.program(), server.service(), "FORM"), 0);
  EXPECT_EQ(server.starts(), 1);
  EXPECT_EQ(probe->ddeInstance, 0u);
  EXPECT_EQ(probe->ddeConversation, nullptr);

  // The poked bytes reach the server as they are, under the registered format.
  const std::string data("AB\0\x01\xFF" "CD", 7);
  // The filler 0x55 shows how far the reply was written: 7 of the 16 bytes change and the other 9
  // must keep it.
  std::string reply(16, '\x55');
  MdDdeExchange exchange{"DATA", "MD10DATA", reinterpret_cast<const BYTE*>(data.data()), 7,
                         "ECHO", "MD10DATA", reinterpret_cast<BYTE*>(reply.data()), 16};
  EXPECT_EQ(MdwDdeExchange(session.get(), &exchange), 0);
  EXPECT_EQ(reply.substr(0, 7), data);
  EXPECT_EQ(reply.substr(7), std::string(9, '\x55'));
  EXPECT_EQ(exchange.replyLength, 7u);  // the bytes the server sent
  // Another format is not the server's: the poke is refused.
  MdDdeExchange other = exchange;
  other.pokeFormat = "MD10OTHER";
  EXPECT_EQ(MdwDdeExchange(session.get(), &other), -1);
  // A reply larger than the buffer is cut to its size.
  std::string cut(101, '\x55');
  MdDdeExchange big{"DATA", "MD10DATA", reinterpret_cast<const BYTE*>("x"), 1,
                    "BIG", "MD10DATA", reinterpret_cast<BYTE*>(cut.data()), 100};
  EXPECT_EQ(MdwDdeExchange(session.get(), &big), 0);
  std::string expected;
  while (expected.size() < 100) expected += "0123456789";
  EXPECT_EQ(cut.substr(0, 100), expected);
  EXPECT_EQ(cut[100], '\x55');
  EXPECT_EQ(big.replyLength, 100u);

  EXPECT_EQ(MdwDdeDisconnect(session.get()), 0);
  EXPECT_EQ(session->ddeInstance, 0u);
  EXPECT_EQ(session->ddeConversation, nullptr);
  // The first disconnect cleared both the instance and the conversation, so a second one finds
  // nothing to end and answers -1.
  EXPECT_EQ(MdwDdeDisconnect(session.get()), -1);
}

// A program that does not exist gives -2, while WinExec failing for lack of memory gives -1.
// Neither leaves a DDE instance in the session.
TEST(DdeClient, StartFailuresGiveTheirAnswers) {
  Session session;
  const std::string service = "MD10NONE" + std::to_string(getpid());
  EXPECT_EQ(MdwDdeConnect(0, session.get(), "/nonexistent/md10_no_server", service.c_str(), "FORM"), -2);
  ZunTestFailCall("WinExec", 1, ERROR_NOT_ENOUGH_MEMORY);  // WinExec answers 8
  EXPECT_EQ(MdwDdeConnect(0, session.get(), "/nonexistent/md10_no_server", service.c_str(), "FORM"), -1);
  // The failure is set for the process, not for this session, so it is cleared before other tests
  // run.
  ZunTestClearFailures();
  EXPECT_EQ(session->ddeInstance, 0u);
}

TEST(DdeClient, AnExchangeWithoutAConversationAnswersMinusOneAndTouchesNothing) {
  Session session;
  std::string reply(8, '\x55');
  MdDdeExchange exchange{"DATA", "MD10DATA", reinterpret_cast<const BYTE*>("x"), 1,
                         "ECHO", "MD10DATA", reinterpret_cast<BYTE*>(reply.data()), 8};
  EXPECT_EQ(MdwDdeExchange(session.get(), &exchange), -1);
  // An instance without a conversation is no conversation either.
  session->ddeInstance = 1;
  EXPECT_EQ(MdwDdeExchange(session.get(), &exchange), -1);
  EXPECT_EQ(MdwDdeDisconnect(session.get()), -1);
  session->ddeInstance = 0;
  EXPECT_EQ(reply, std::string(8, '\x55'));
}

// ---------------------------------------------------------------------------
// Help.

std::string helpRecord() {
  char text[1024] = {};
  ZunTestTakeSoundRecord(text, sizeof text);
  std::string all = text, help;
  // If the last line has no line end, end is npos; the search from there finds nothing and the
  // loop stops.
  for (size_t at = 0; (at = all.find("help ", at)) != std::string::npos;) {
    const size_t end = all.find('\n', at);
    help += all.substr(at, end - at) + "\n";
    at = end;
  }
  return help;
}

// A session's I/O window showing a form with help tables: one field with
// its own keyword, one without; the texts in the record code.
class Help : public testing::Test {
 protected:
  void SetUp() override {
    // Drops what earlier tests left in the record.
    helpRecord();
    block_ = session_.addIoWindow();
    form_.fit = &fit_.header;
    form_.fitElements = fit_.elements;
    fit_.header.elementCount = 2;
    block_->form = &form_;
    session_->recordCodeKind = 0;
    session_->windowInfo = &settings_.info;
    // The blanks after the file name are deliberate: the help call must show the name without
    // them.
    setTexts("HELP.HLP   ", "START", "ITEM1");
  }

  // The form's tables keep bare pointers and byte counts, so the texts are first copied into
  // members that live as long as the fixture. Element 0 alone gets the item keyword; element 1
  // stays without one. Call this again to change a text, since assigning to a member could leave
  // its pointer or count stale.
  void setTexts(const std::string& file, const std::string& keyword, const std::string& itemKeyword) {
    file_ = file;
    keyword_ = keyword;
    item_ = itemKeyword;
    fit_.header.helpTables[MD_HELP_FILE] = file_.data();
    fit_.header.helpCounts[MD_HELP_FILE] = static_cast<WORD>(file_.size());
    fit_.header.helpTables[MD_HELP_DEFAULT] = keyword_.data();
    fit_.header.helpCounts[MD_HELP_DEFAULT] = static_cast<WORD>(keyword_.size());
    fit_.elements[0].fie_helpaddr = reinterpret_cast<const BYTE*>(item_.data());
    fit_.elements[0].fie_helpitmleng = static_cast<WORD>(item_.size());
  }
  // The number is an index into fit_.elements: 0 is the field with its own keyword, 1 the one
  // without.
  void onField(WORD element) {
    field_.it_fitno = element;
    block_->currentField = &field_;
  }
  // The settings refer to a text by its distance from their own start. That works here because
  // info is the first member of Settings, so the offset of texts within Settings is also its
  // offset from info.
  void setFolder(const std::string& folder) {
    std::memcpy(settings_.texts, folder.c_str(), folder.size() + 1);
    settings_.info.texts[MD_TX_HELPDIR] = static_cast<WORD>(offsetof(Settings, texts));
  }

  struct Fit {
    MdFitHeader header{};
    MdFitElement elements[2]{};
  };
  struct Settings {
    MdWindowInfo info{};
    char texts[MAX_PATH]{};
  };
  Session session_;
  PCT* block_ = nullptr;
  MEDT form_{};
  Fit fit_;
  Settings settings_;
  MdIttElement field_{};
  std::string file_, keyword_, item_;
};

TEST_F(Help, TheItemsKeywordOrElseTheFormsDefaultOpensTheCutHelpFile) {
  const std::string frame = std::to_string(reinterpret_cast<ULONG_PTR>(session_->frameWindow));
  // Field 0 gives its own ITEM1, and field 1 falls back to the form's START. The 257 in the record
  // is HELP_KEY, the WinHelp command that looks up a keyword.
  onField(0);
  EXPECT_EQ(MdwShowHelp(block_->window), 0);
  onField(1);
  EXPECT_EQ(MdwShowHelp(block_->window), 0);
  EXPECT_EQ(helpRecord(), "help HELP.HLP 257 ITEM1\nhelp HELP.HLP 257 START\n");
  // Without a keyword anywhere there is no topic.
  setTexts("HELP.HLP", "", "ITEM1");
  EXPECT_EQ(MdwShowHelp(block_->window), -1);
  EXPECT_EQ(helpRecord(), "");
}

TEST_F(Help, TheFileIsResolvedAgainstTheHelpFolder) {
  const std::string folder = tmpFolder() + "/md10_help_" + std::to_string(getpid());
  CreateDirectoryA(folder.c_str(), nullptr);
  { std::ofstream(folder + "/HELP.HLP") << "help"; }
  setFolder(folder);
  MdHelpTopic topic{};
  topic.window = block_->window;
  onField(1);
  ASSERT_EQ(MdwGetHelpTopic(&topic), 0);
  const std::string file = topic.file;
  // Nine characters are the backslash and the eight of HELP.HLP. The folder is checked by a part
  // of its name, as the temporary folder's path is written with slashes.
  EXPECT_EQ(file.substr(file.size() - 9), "\\HELP.HLP") << file;
  EXPECT_NE(file.find("md10_help_"), std::string::npos) << file;
  EXPECT_EQ(GetFileAttributesA(topic.file) != INVALID_FILE_ATTRIBUTES, true) << file;
  EXPECT_STREQ(topic.keyword, "START");
  // The file goes first, because RemoveDirectoryA removes an empty folder only.
  std::remove((folder + "/HELP.HLP").c_str());
  RemoveDirectoryA(folder.c_str());
}

TEST_F(Help, RecordCodeKeywordsBecomeTheShiftJisThatIconvGives) {
  ASSERT_EQ(MdwLoadIconv(), 0);
  // The expected text comes from the iconv program and not from the engine, so an error in the
  // engine's conversion cannot hide in both sides.
  const std::string sjis = md10_test::iconvTool("操作説明", "UTF-8", "CP932");
  onField(1);
  MdHelpTopic topic{};
  topic.window = block_->window;
  // EUC (record code kinds 1, 3 and 4), checked against nkf as well.
  const std::string euc = md10_test::iconvTool(sjis, "CP932", "EUC-JP");
  setTexts("HELP.HLP", euc, "");
  for (BYTE type : {1, 3, 4}) {
    session_->recordCodeKind = type;
    ASSERT_EQ(MdwGetHelpTopic(&topic), 0) << int(type);
    EXPECT_EQ(std::string(topic.keyword), sjis) << int(type);
  }
  std::string octal;
  // Octal escapes carry the bytes through the shell unchanged: 0xC1 becomes \301, which printf
  // turns back into the byte. The unsigned type matters, since a negative char would print as a
  // long octal number.
  for (unsigned char c : euc) {
    char e[8];
    std::snprintf(e, sizeof e, "\\%03o", c);
    octal += e;
  }
  EXPECT_EQ(md10_test::shell("printf '" + octal + "' | nkf -E -s"), sjis);
  // VUD (kind 5): the record text that the VUD converter makes of it.
  std::string vud(64, '\0');
  {
    md10_test::ConversionSession toRecord(MD_CODE_SJIS, MD_CODE_VUD);
    MdConversionBlock b{};
    b.source = reinterpret_cast<const BYTE*>(sjis.data());
    b.destination = reinterpret_cast<BYTE*>(vud.data());
    b.sourceLength = static_cast<WORD>(sjis.size());
    b.destinationSize = static_cast<WORD>(vud.size());
    ASSERT_EQ(MdwConvertToRecord(toRecord.get(), &b), 0);
    vud.resize(b.resultLength);
  }
  setTexts("HELP.HLP", vud, "");
  session_->recordCodeKind = 5;
  ASSERT_EQ(MdwGetHelpTopic(&topic), 0);
  EXPECT_EQ(std::string(topic.keyword), sjis);
  // Unicode sessions: UCS-2 with byte lengths.
  const std::string ucs2 = md10_test::iconvTool("操作説明", "UTF-8", "UCS-2LE");
  const std::string wideFile = md10_test::iconvTool("HELP.HLP", "UTF-8", "UCS-2LE");
  setTexts(wideFile, ucs2, "");
  session_->codeKind = MD_CODE_KIND_UNICODE;
  ASSERT_EQ(MdwGetHelpTopic(&topic), 0);
  EXPECT_EQ(std::string(topic.keyword), sjis);
  EXPECT_STREQ(topic.file, "HELP.HLP");
  session_->codeKind = 0;
}

TEST_F(Help, QuittingSendsHelpQuitWhileTheFrameExists) {
  MdwQuitHelp(session_->frameWindow);
  // The two blanks enclose an empty file name; 2 is HELP_QUIT.
  EXPECT_EQ(helpRecord(), "help  2 0\n");
  // A handle that once named a window but no longer does, which a test for null alone would let
  // through.
  HWND gone = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  DestroyWindow(gone);
  MdwQuitHelp(gone);
  EXPECT_EQ(helpRecord(), "");
}

}  // namespace
