// The XML input bridge against parser threads of the test's own (bound in
// the place of the XML parser library's routine) and against the library's
// own thread, which ends at once.
#include <set>

#include "engine_fixture.h"
#include "q9tvacmn/common.h"
#include "xml_input.h"

namespace {

// What the test's parser thread writes, in pieces, and the status it ends
// with.
struct Script {
  // One write per piece; a piece may end inside a length or inside the data.
  std::vector<std::string> pieces;
  LONG status = 0;
  const char* errorFile = nullptr;
  // Holds the thread after its last piece until the bridge sets hStopEvent.
  bool waitForStop = false;
};
// Global because the thread routine receives nothing but the parser block. Fill it before start(),
// as the thread reads it without a lock.
Script gScript;

// Stands in for the parser library's thread: it appends to the record file, signals after each
// write so that the reader finds the data when it wakes, and stores error file and status before
// it ends.
DWORD WINAPI testParser(LPVOID argument) {
  auto* p = static_cast<ZunXmlParser*>(argument);
  for (const std::string& piece : gScript.pieces) {
    DWORD written = 0;
    WriteFile(p->hRecordFile, piece.data(), DWORD(piece.size()), &written, nullptr);
    SetEvent(p->hDataEvent);
    // Gives the reader time to meet a half-written record before the next piece arrives.
    Sleep(5);
  }
  if (gScript.waitForStop) WaitForSingleObject(p->hStopEvent, INFINITE);
  p->pErrorFile = const_cast<char*>(gScript.errorFile);
  p->lThreadStatus = gScript.status;
  return 0;
}

// Names of the temporary files starting with PVX or PVM, compared before and after a test to find
// leftovers.
std::set<std::string> bridgeFiles() {
  char folder[MAX_PATH] = {};
  PrGetTempPath(sizeof folder, folder);
  std::set<std::string> names;
  WIN32_FIND_DATAA found;
  for (const char* prefix : {"PVX", "PVM"}) {
    HANDLE find = FindFirstFileA((std::string(folder) + "\\" + prefix + "*").c_str(), &found);
    // No match for this prefix: there is no handle to close, and the other prefix still has to be
    // searched.
    if (find == INVALID_HANDLE_VALUE) continue;
    do names.insert(found.cFileName);
    while (FindNextFileA(find, &found));
    FindClose(find);
  }
  return names;
}

class XmlBridge : public zun1test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    useTable();
    gScript = Script{};
    before_ = bridgeFiles();
  }
  void TearDown() override {
    // The reader's handle is closed before the parser, which deletes the files. CloseZunXmlParser
    // also gets null here, when a test created no parser or has closed it already.
    if (file_) Zun1Win32_fclose(file_);
    CloseZunXmlParser(parser_);
    ZunSetXmlParserRoutine(nullptr);
    EXPECT_EQ(bridgeFiles(), before_) << "the bridge left files behind";
    EngineTest::TearDown();
  }
  // dataPath goes in as the XML file's path and comes back as the record file's path, which is
  // then opened for reading; hence the full-size writable buffer.
  void start(LPTHREAD_START_ROUTINE routine) {
    ZunSetXmlParserRoutine(routine);
    char dataPath[261] = "C:\\input.xml";
    parser_ = static_cast<ZunXmlParser*>(CreateZunXmlParser(&env_, "C:\\forms", nullptr, dataPath, nullptr, 3));
    ASSERT_NE(parser_, nullptr);
    EXPECT_STREQ(dataPath, parser_->pRecordFile);
    EXPECT_EQ(std::string(parser_->caMark, 4), "PXML");
    file_ = Zun1Win32_fopenS(dataPath, "r");
    ASSERT_NE(file_, nullptr);
  }
  std::vector<DWORD> messageIds() const {
    std::vector<DWORD> ids;
    // Takes the fixed base off the event id: message 445 arrives as 0xC4020000 + 1445.
    for (const zun1test::Event& e : newEvents()) ids.push_back(e.id - 0xC4020000u - 1000u);
    return ids;
  }

  ZunXmlParser* parser_ = nullptr;
  Zun1Win32File* file_ = nullptr;
  std::set<std::string> before_;
};

// A record is eight hex digits of length followed by its data. "0000" and "0010" join to 0x10, so
// 16 bytes follow; the digits "a" and "B" show that both cases are read. After the last record the
// result is 0.
TEST_F(XmlBridge, FramedRecordsComeBackOneAtATime) {
  gScript.pieces = {"0000", "0010abcdefghijklmnop", "0000000a0123", "456789", "0000000B", "ABCDEFGHIJK"};
  start(testParser);
  char buffer[64];
  ASSERT_EQ(ReadZunXmlData(parser_, buffer, sizeof buffer, file_), 1);
  EXPECT_EQ(std::string(buffer, 16), "abcdefghijklmnop");
  // 8 length digits + 16 data bytes = 24.
  EXPECT_EQ(file_->lastConsumed, 24u);
  EXPECT_EQ(file_->logicalPosition, 24u);
  ASSERT_EQ(ReadZunXmlData(parser_, buffer, sizeof buffer, file_), 1);
  EXPECT_EQ(std::string(buffer, 10), "0123456789");
  ASSERT_EQ(ReadZunXmlData(parser_, buffer, sizeof buffer, file_), 1);
  EXPECT_EQ(std::string(buffer, 11), "ABCDEFGHIJK");
  EXPECT_EQ(ReadZunXmlData(parser_, buffer, sizeof buffer, file_), 0);
  EXPECT_TRUE(messageIds().empty());
}

TEST_F(XmlBridge, ARecordLongerThanTheBufferIsRefused) {
  // 0x20 announces 32 bytes, twice what the 16-byte buffer holds.
  gScript.pieces = {"00000020" + std::string(32, 'x')};
  start(testParser);
  char buffer[16];
  EXPECT_EQ(ReadZunXmlData(parser_, buffer, sizeof buffer, file_), -1);
  EXPECT_EQ(messageIds(), std::vector<DWORD>{445});
}

TEST_F(XmlBridge, AThreadThatEndsInsideARecordIsAnError) {
  // The length promises 16 bytes, but the thread ends after 3.
  gScript.pieces = {"00000010abc"};
  start(testParser);
  char buffer[32];
  EXPECT_EQ(ReadZunXmlData(parser_, buffer, sizeof buffer, file_), -1);
  EXPECT_EQ(messageIds(), std::vector<DWORD>{401});
}

TEST_F(XmlBridge, TheThreadsStatusBecomesItsMessage) {
  gScript.pieces = {};
  gScript.status = -7;
  gScript.errorFile = "C:\\broken.xml";
  start(testParser);
  char buffer[16];
  EXPECT_EQ(ReadZunXmlData(parser_, buffer, sizeof buffer, file_), -1);
  const std::vector<zun1test::Event> events = newEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].id - 0xC4020000u - 1000u, 440u);
  EXPECT_NE(events[0].strings.back().find("C:\\broken.xml"), std::string::npos);
}

TEST_F(XmlBridge, TheLibrarysOwnThreadGivesNoRecordAndNoError) {
  start(nullptr);
  char buffer[16];
  EXPECT_EQ(ReadZunXmlData(parser_, buffer, sizeof buffer, file_), 0);
  EXPECT_TRUE(messageIds().empty());
}

// The thread is still blocked on its stop event when the parser is closed, so the close has to set
// that event for it to end.
TEST_F(XmlBridge, CloseStopsAWaitingThreadAndDeletesBothFiles) {
  gScript.pieces = {"00000001z"};
  gScript.waitForStop = true;
  start(testParser);
  char buffer[16];
  ASSERT_EQ(ReadZunXmlData(parser_, buffer, sizeof buffer, file_), 1);
  EXPECT_NE(bridgeFiles(), before_);
  Zun1Win32_fclose(file_);
  // Cleared, like parser_ below, so that TearDown does not close it a second time.
  file_ = nullptr;
  CloseZunXmlParser(parser_);
  parser_ = nullptr;
  EXPECT_EQ(bridgeFiles(), before_);
}

TEST_F(XmlBridge, AMissingFolderOrNameIsRefused) {
  char empty[261] = "";
  EXPECT_EQ(CreateZunXmlParser(&env_, nullptr, "r", empty, nullptr, 3), nullptr);
  EXPECT_EQ(CreateZunXmlParser(&env_, "C:\\forms", nullptr, empty, nullptr, 3), nullptr);
  // The missing folder gives 175; the empty path with no name gives 355.
  EXPECT_EQ(messageIds(), (std::vector<DWORD>{175, 355}));
}

}  // namespace
