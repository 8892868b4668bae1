// The magnetic card reader and the touch panel, with the simulated reader
// and panel libraries on the module path.
#include "engine_fixture.h"

namespace {

using md10_test::dispatched;
using md10_test::ModulePath;
using md10_test::Dispatched;
using md10_test::Session;

// These signatures are applied to entries that are looked up by name at run time, so the compiler
// cannot compare them with the library. A changed parameter in a simulated entry has to be
// repeated here by hand.
typedef void (*Swipe)(WORD, const BYTE*, DWORD);
typedef void (*PortSwitch)(WORD, BOOL);
typedef DWORD (*Calls)(char*, DWORD);
typedef void (*Reset)();
typedef void (*Answer)(int);
typedef void (*Point)(int, int);

// Fetches the call log that a simulated library keeps as text, one line per call. The zeroed
// buffer makes an entry that writes nothing read as an empty string, which the tests compare with
// "".
std::string callsOf(HMODULE module, const char* entry) {
  char text[2048] = {};
  MdwBindEntry<Calls>(module, entry)(text, sizeof text);
  return text;
}

// Every test starts with the library loaded, its simulation reset and port 2 open. Swipes queue up
// in the library until MdwPollCardReader fetches them, and the recorders collect what the poll
// routes in dispatched().
class CardReader : public testing::Test {
 protected:
  static constexpr WORD kPort = 2;

  // The load fills session_->cardDriver, from which the simulation entries are then bound. The
  // reset comes before the open, so that a test's call log begins with its own "open 2 9600".
  void SetUp() override {
    dispatched().clear();
    md10_test::EngineEnvironment::installRecorders();
    session_->windowInfo = &info_;
    ASSERT_EQ(MdwLoadCardReader(session_.get()), 0);
    swipe_ = MdwBindEntry<Swipe>(session_->cardDriver, "ZunSimCardSwipe");
    refuseRead_ = MdwBindEntry<PortSwitch>(session_->cardDriver, "ZunSimCardRefuseRead");
    MdwBindEntry<Reset>(session_->cardDriver, "ZunSimCardReset")();
    ASSERT_EQ(MdwOpenCardReader(session_.get(), kPort, 9600), 0);
    EXPECT_TRUE(session_->deviceFlags & MD_DEVICE_CARD_OPEN);
  }
  // The port is closed while the library is still loaded, and only then is the library freed. The
  // close also runs after a test that has already closed the port itself.
  void TearDown() override {
    md10_test::freeDispatched();
    MdwCloseCardReader(session_.get());
    MdwFreeCardReader(session_.get());
  }

  void swipe(const std::string& bytes) {
    swipe_(kPort, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
  }
  // Builds the string from the event's own length instead of looking for a terminator, so a wrong
  // length shows up in the comparison.
  std::string routed(size_t i) const {
    const MdEventFields& e = dispatched()[i].copy.body.event;
    return std::string(static_cast<const char*>(e.data()), e.length);
  }

  // Declared ahead of session_, so the module path is set before the session exists and is undone
  // after the session is destroyed.
  ModulePath path_{"card_full"};
  Session session_{8};
  MdWindowInfo info_{};
  Swipe swipe_ = nullptr;
  PortSwitch refuseRead_ = nullptr;
};

// Both swipes are queued before the single poll, and the 'Y' switch lets that poll take the two of
// them. The six bytes "1234\r\n" arrive as four, and the 200 fives arrive as 128.
TEST_F(CardReader, CardDataIsCutAtItsLineEndOrAfter128Characters) {
  swipe("1234\r\n");
  swipe(std::string(200, '5'));
  info_.switches[MD_SW_ALLSTRREAD] = 'Y';
  EXPECT_EQ(MdwPollCardReader(session_.get()), 0);
  ASSERT_EQ(dispatched().size(), 2u);
  EXPECT_EQ(routed(0), "1234");
  EXPECT_EQ(routed(1), std::string(128, '5'));
  const Dispatched& first = dispatched()[0];
  EXPECT_EQ(first.code, MD_CODE_DEVICE);
  EXPECT_EQ(first.copy.body.key.requestClass, MD_CLASS_EVENT);
  EXPECT_EQ(first.copy.body.key.routing, ' ');
  EXPECT_EQ(first.copy.body.event.kind(), MD_DEVICE_INPUT_CARD);
}

// With the switch not yet set, the first poll routes "11" alone. With 'Y' the second poll drains
// "22" and "33", which makes three in all. An empty queue is no error: the poll returns 0 and
// routes nothing.
TEST_F(CardReader, ContinuousReadingTakesEveryQueuedSwipeInOnePollElseOne) {
  for (const char* s : {"11", "22", "33"}) swipe(s);
  EXPECT_EQ(MdwPollCardReader(session_.get()), 0);
  EXPECT_EQ(dispatched().size(), 1u);
  info_.switches[MD_SW_ALLSTRREAD] = 'Y';
  EXPECT_EQ(MdwPollCardReader(session_.get()), 0);
  ASSERT_EQ(dispatched().size(), 3u);
  EXPECT_EQ(routed(2), "33");
  EXPECT_EQ(MdwPollCardReader(session_.get()), 0);  // nothing waiting
  EXPECT_EQ(dispatched().size(), 3u);
}

// "77" is routed before the refusal begins. The refused poll then returns -1 and adds nothing, so
// one event remains.
TEST_F(CardReader, ARefusedReadEndsThePollAndKeepsWhatWasRouted) {
  swipe("77");
  info_.switches[MD_SW_ALLSTRREAD] = 'Y';
  EXPECT_EQ(MdwPollCardReader(session_.get()), 0);
  refuseRead_(kPort, TRUE);
  swipe("88");
  EXPECT_EQ(MdwPollCardReader(session_.get()), -1);
  ASSERT_EQ(dispatched().size(), 1u);
  EXPECT_EQ(routed(0), "77");
  refuseRead_(kPort, FALSE);
}

TEST_F(CardReader, TheCloseClearsTheOpenMarkAndHandsThePortFirst) {
  EXPECT_EQ(MdwCloseCardReader(session_.get()), 0);
  EXPECT_FALSE(session_->deviceFlags & MD_DEVICE_CARD_OPEN);
  EXPECT_EQ(callsOf(session_->cardDriver, "ZunSimCardCalls"), "open 2 9600\nclose 2\n");
}

// After a failed load the session still holds the module and the entries found before the gap,
// here cardOpen but not cardRead. The caller therefore owes an MdwFreeCardReader even after -1,
// and that call nulls the handle and the entries.
TEST(CardDriver, ALibraryLackingAnEntryFailsTheLoadAndStaysUntilFreed) {
  ModulePath path("card_noread");
  Session session;
  EXPECT_EQ(MdwLoadCardReader(session.get()), -1);
  EXPECT_NE(session->cardDriver, nullptr);
  EXPECT_NE(session->cardOpen, nullptr);
  EXPECT_EQ(session->cardRead, nullptr);
  EXPECT_EQ(MdwPollCardReader(session.get()), -1);
  MdwFreeCardReader(session.get());
  EXPECT_EQ(session->cardDriver, nullptr);
  EXPECT_EQ(session->cardOpen, nullptr);
  EXPECT_EQ(session->cardClose, nullptr);
}

TEST(CardDriver, AMissingLibraryFailsTheLoad) {
  ModulePath path("none");
  Session session;
  EXPECT_EQ(MdwLoadCardReader(session.get()), -1);
  EXPECT_EQ(session->cardDriver, nullptr);
}

// Unlike the card reader, the panel library is loaded without a session. GetModuleHandleA takes no
// reference of its own, so module_ is usable only until TearDown frees the library.
class TouchPanel : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(MdwLoadTouchPanel(), 0);
    module_ = GetModuleHandleA("w7touchp.dll");
    ASSERT_NE(module_, nullptr);
    MdwBindEntry<Reset>(module_, "ZunSimTouchReset")();
  }
  void TearDown() override { MdwFreeTouchPanel(); }
  std::string calls() const { return callsOf(module_, "ZunSimTouchCalls"); }
  void answer(int value) const { MdwBindEntry<Answer>(module_, "ZunSimTouchAnswer")(value); }

  ModulePath path_{"touch_full"};
  Session session_;
  HMODULE module_ = nullptr;
};

TEST_F(TouchPanel, AStartSetsAndAnEndClearsThePanelFlag) {
  EXPECT_EQ(MdwStartTouchPanel(session_.get()), 0);
  EXPECT_TRUE(session_->deviceFlags & MD_DEVICE_PANEL_STARTED);
  EXPECT_EQ(MdwEndTouchPanel(session_.get()), 0);
  EXPECT_FALSE(session_->deviceFlags & MD_DEVICE_PANEL_STARTED);
  EXPECT_EQ(calls(), "start\nend\n");
}

// Answer -1 becomes result 0, while 0 and 1 both become -1. The started flag must follow the
// result, so a failed start leaves it clear.
TEST_F(TouchPanel, MinusOneIsTheEntriesSuccessAndEveryOtherAnswerAFailure) {
  struct Row {
    int answer;
    LONG result;
  };
  for (const Row& r : {Row{-1, 0}, Row{0, -1}, Row{1, -1}}) {
    answer(r.answer);
    // The start in the first row succeeds and sets the flag. Left standing, it would make the next
    // row's page change return -2 instead of the -1 under test.
    session_->deviceFlags = 0;
    EXPECT_EQ(MdwTouchChangePage(session_.get(), 3), r.result) << r.answer;
    EXPECT_EQ(MdwTouchChangeShift(session_.get()), r.result) << r.answer;
    EXPECT_EQ(MdwStartTouchPanel(session_.get()), r.result) << r.answer;
    EXPECT_EQ((session_->deviceFlags & MD_DEVICE_PANEL_STARTED) != 0, r.result == 0) << r.answer;
  }
}

// While the panel is started, a page change is refused with -2 and a shift change with -1. The
// null session skips that check, which is why "shift" stands between "start" and "end" in the
// final log.
TEST_F(TouchPanel, PageAndShiftChangesWaitWhileThePanelStartStands) {
  ASSERT_EQ(MdwStartTouchPanel(session_.get()), 0);
  EXPECT_EQ(MdwTouchChangePage(session_.get(), 2), -2);
  EXPECT_EQ(MdwTouchChangeShift(session_.get()), -1);
  EXPECT_EQ(calls(), "start\n");  // neither reached the library
  // Without a session (the old input-method interface) the shift changes.
  EXPECT_EQ(MdwTouchChangeShift(nullptr), 0);
  MdwEndTouchPanel(session_.get());
  EXPECT_EQ(MdwTouchChangePage(session_.get(), 2), 0);
  EXPECT_EQ(calls(), "start\nshift\nend\npage 2\n");
}

// The point is filled in although the call returns -1, so a caller cannot read this result like
// that of the page and shift calls, where 0 means success.
TEST_F(TouchPanel, ThePositionIsThePanelsPoint) {
  MdwBindEntry<Point>(module_, "ZunSimTouchPoint")(120, 45);
  POINT p{};
  EXPECT_EQ(MdwTouchGetPosition(session_->frameWindow, &p), -1);
  EXPECT_EQ(p.x, 120);
  EXPECT_EQ(p.y, 45);
}

// At level 400 the request leaves the panel alone, and at 350 it becomes a shift. The level is
// global state, so it is put back at the end. The checks are EXPECTs, which do not leave the test
// before that line.
TEST_F(TouchPanel, AnInputMethodRequestOfTheOldInterfaceChangesTheShift) {
  const WORD kept = MdwState().osLevel;
  MdImeRequest request{};
  MdwState().osLevel = 400;
  MdwImeCall(session_->frameWindow, &request);
  EXPECT_EQ(calls(), "");
  MdwState().osLevel = 350;
  MdwImeCall(session_->frameWindow, &request);
  EXPECT_EQ(calls(), "shift\n");
  MdwState().osLevel = kept;
}

// Here a missing entry unloads the library at once, whereas the card loader keeps its module until
// it is freed. With nothing loaded, a shift change still reports 0 but a page change reports -1.
TEST(TouchPanelLibrary, AMissingEntryFreesTheLibraryAndUnloadedShiftsAreNoCalls) {
  ModulePath path("touch_nopoint");
  EXPECT_EQ(MdwLoadTouchPanel(), -1);
  EXPECT_EQ(GetModuleHandleA("w7touchp.dll"), nullptr);
  Session session;
  EXPECT_EQ(MdwTouchChangeShift(session.get()), 0);
  EXPECT_EQ(MdwTouchChangePage(session.get(), 1), -1);
}

}  // namespace
