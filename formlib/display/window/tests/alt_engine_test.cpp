// Sessions of the alternative display engine through the fake engine
// library (a full one, and one lacking DoldJudgeAE) on the module path.
#include <cstdint>

#include "engine_fixture.h"

namespace {

using md10_test::ModulePath;

// The fake library's own entries are cast to these. Each word LastCall fills is pointer-sized, so
// a handle, an address or a number fits.
typedef void (*SetAnswer)(const char*, std::intptr_t);
typedef void (*LastCall)(char*, std::uintptr_t[5]);
typedef void (*Reset)();

struct Call {
  std::string name;
  std::uintptr_t arguments[5] = {};
};

HMODULE altModule() { return GetModuleHandleA("Q9TVMD13.DLL"); }

// Reads back the call the fake recorded last. The module handle is looked up afresh each time,
// because the library comes and goes with the sessions; it must be loaded when this is called.
Call lastCall() {
  Call c;
  char name[16] = {};
  MdwBindEntry<LastCall>(altModule(), "ZunFakeAltLastCall")(name, c.arguments);
  c.name = name;
  return c;
}

// Must come after a successful open, since that loads the library whose entry is bound here.
void setAnswer(const char* entry, std::intptr_t value) {
  MdwBindEntry<SetAnswer>(altModule(), "ZunFakeAltAnswer")(entry, value);
}

// The C-style cast takes pointers and integers alike, so any argument can be compared with a
// recorded word.
template <class T>
std::uintptr_t bits(T value) {
  return (std::uintptr_t)(value);
}

// A failed open is -1 and not null, so a null check would miss it.
WCT* failedOpen() { return reinterpret_cast<WCT*>(-1); }

std::string codeOf(const MpFeedbackArea& feedback) { return std::string(feedback.returnCode, 2); }

class AltEngine : public testing::Test {
 protected:
  // Closes what a test left open, then frees the engine so that the next test starts without one.
  // MdwAltClose is called directly: close() would erase from open_ while the loop walks it.
  void TearDown() override {
    MdwEnterLock();
    for (WCT* s : open_) MdwAltClose(s, &feedback_);
    MdwFreeAltEngine();
    MdwLeaveLock();
  }
  WCT* open() {
    MdwEnterLock();
    WCT* s = MdwAltOpen(&area_, &feedback_, "alt.ini", &parsed_);
    MdwLeaveLock();
    if (s != failedOpen()) open_.push_back(s);
    return s;
  }
  // Forgets the handle first, so that TearDown does not close it a second time.
  LONG close(WCT* s) {
    std::erase(open_, s);
    MdwEnterLock();
    const LONG r = MdwAltClose(s, &feedback_);
    MdwLeaveLock();
    return r;
  }

  // Outlives the engine: it is destroyed only after TearDown has freed the library.
  ModulePath path_{"alt_full"};
  DoldOpenArea area_{};
  MpFeedbackArea feedback_{};
  int parsed_ = 0;
  std::vector<WCT*> open_;
};

TEST_F(AltEngine, OpenAndTheRequestsPassTheirArgumentsAndAnswerTheEngines) {
  WCT* s = open();
  ASSERT_NE(s, failedOpen());
  MdwBindEntry<Reset>(altModule(), "ZunFakeAltReset")();
  Call c = lastCall();
  EXPECT_TRUE(MdwIsAltSession(s));
  EXPECT_FALSE(MdwIsAltSession(nullptr));
  EXPECT_EQ(MdwAltSessionCount(), 1);
  int record = 0;
  const struct {
    const char* entry;
    LONG (*call)(WCT*, MpFeedbackArea*, void*);
  } rows[] = {{"read", DoldReadEx}, {"write", DoldWriteEx}, {"cancel", DoldCancelEx}};
  // The display API hands an alternative session over unchanged.
  for (const auto& r : rows) {
    // The answer differs by entry (read 44, write 45, cancel 46), so a call routed to the wrong
    // entry would show.
    setAnswer(r.entry, 40 + std::strlen(r.entry));
    EXPECT_EQ(r.call(s, &feedback_, &record), LONG(40 + std::strlen(r.entry))) << r.entry;
    c = lastCall();
    EXPECT_EQ(c.name, r.entry);
    EXPECT_EQ(c.arguments[0], bits(s));
    EXPECT_EQ(c.arguments[1], bits(&feedback_));
    EXPECT_EQ(c.arguments[2], bits(&record));
  }
  setAnswer("open", 0x2345);
  EXPECT_EQ(open(), reinterpret_cast<WCT*>(0x2345));
  c = lastCall();
  EXPECT_EQ(c.name, "open");
  EXPECT_EQ(c.arguments[0], bits(&area_));
  EXPECT_EQ(c.arguments[1], bits(&feedback_));
  EXPECT_STREQ(reinterpret_cast<const char*>(c.arguments[2]), "alt.ini");
  EXPECT_EQ(c.arguments[3], bits(&parsed_));
  EXPECT_EQ(MdwAltSessionCount(), 2);
}

TEST_F(AltEngine, The65thSessionFailsWithC7WithoutLoadingAnything) {
  for (int i = 0; i < MD_ALT_SESSIONS; ++i) ASSERT_NE(open(), failedOpen()) << i;
  // With the table full the engine is not even asked.
  MdwBindEntry<Reset>(altModule(), "ZunFakeAltReset")();
  MdwEnterLock();
  WCT* s = MdwAltOpen(&area_, &feedback_, "alt.ini", nullptr);
  MdwLeaveLock();
  EXPECT_EQ(s, failedOpen());
  EXPECT_EQ(codeOf(feedback_), "C7");
  // The reset emptied the record, so an empty name proves that no entry ran during the refused
  // open.
  EXPECT_EQ(lastCall().name, "");
  EXPECT_EQ(MdwAltSessionCount(), MD_ALT_SESSIONS);
}

TEST_F(AltEngine, ClosingTheLastSessionFreesTheEngineWhateverTheCloseAnswers) {
  WCT* a = open();
  WCT* b = open();
  setAnswer("close", -7);
  // A handle that is not in the table: the engine is still asked, the count stays.
  EXPECT_EQ(close(reinterpret_cast<WCT*>(0x9999)), -7);
  EXPECT_EQ(lastCall().arguments[0], bits(0x9999));
  EXPECT_EQ(MdwAltSessionCount(), 2);
  // The engine's -7 is passed on, yet the session still leaves the table: a failing close must not
  // keep the library loaded.
  EXPECT_EQ(close(a), -7);
  EXPECT_NE(altModule(), nullptr);
  EXPECT_EQ(close(b), -7);
  EXPECT_EQ(MdwAltSessionCount(), 0);
  EXPECT_EQ(altModule(), nullptr);
  EXPECT_FALSE(MdwIsAltSession(b));
  // With no engine loaded a close answers -1.
  EXPECT_EQ(close(b), -1);
}

TEST_F(AltEngine, TheJudgeAnswersTheEnginesVerdictAndOneWithoutAnEngine) {
  DoldCompletion completion{};
  HWND window = reinterpret_cast<HWND>(0x77);
  // The mend: no engine loaded, no call through an unbound entry.
  EXPECT_EQ(DoldJudgeEx(window, MD_MSG_COMPLETION, MD_ALT_ENGINE_COMPLETION, 5, &completion), 1);
  ASSERT_NE(open(), failedOpen());
  // Zero, to differ from the 1 given without an engine.
  setAnswer("judge", 0);
  EXPECT_EQ(DoldJudgeEx(window, MD_MSG_COMPLETION, MD_ALT_ENGINE_COMPLETION, 5, &completion), 0);
  const Call c = lastCall();
  EXPECT_EQ(c.name, "judge");
  EXPECT_EQ(c.arguments[0], bits(window));
  EXPECT_EQ(c.arguments[1], bits(MD_MSG_COMPLETION));
  EXPECT_EQ(c.arguments[2], bits(MD_ALT_ENGINE_COMPLETION));
  EXPECT_EQ(c.arguments[3], bits(5));
  EXPECT_EQ(c.arguments[4], bits(&completion));
}

// No fixture, as the module path must name the other library. Nothing in the test frees the
// engine, so the null module handle shows that the failed open did so itself.
TEST(AltEngineLibrary, ALibraryLackingTheJudgeIsFreedAndTheOpenFailsWithGO) {
  ModulePath path("alt_nojudge");
  DoldOpenArea area{};
  MpFeedbackArea feedback{};
  MdwEnterLock();
  WCT* s = MdwAltOpen(&area, &feedback, "alt.ini", nullptr);
  MdwLeaveLock();
  EXPECT_EQ(s, failedOpen());
  EXPECT_EQ(codeOf(feedback), "GO");
  EXPECT_EQ(altModule(), nullptr);
  EXPECT_EQ(MdwAltSessionCount(), 0);
}

}  // namespace
