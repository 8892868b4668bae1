// Warning sounds through the windows library's sound record (no wave file
// of the kinds is on the path, so the tones stand in), the timers of the
// engine's windows by their record's tag, and the title.
#include <cstring>
#include <string>

#include "frame_fixture.h"
#include "w32user/sound.h"

namespace {

using md10_test::FrameSession;

std::string soundRecord() {
  char text[512] = {};
  ZunTestTakeSoundRecord(text, sizeof text);
  return text;
}

TEST(WarningSounds, EachKindSoundsItsToneWhenItsFileCannotBePlayed) {
  FrameSession session;
  soundRecord();
  const struct {
    BYTE a, b, c;
    const char* heard;
  } cases[] = {
      // The kind is the three arguments ORed: 0x40 | 0x02 | 0x08 is 74.
      {0x24, 0, 0x02, "beep 976 150"},  {0x40, 0x02, 0x08, "beep 784 70"}, {2, 0x30, 2, "beep 592 150"},
      {0x40, 0x06, 0, "message-beep"},  {1, 0, 0, "message-beep"},         {1, 0, 1, "beep 784 150"},
      {0, 0, 0, "message-beep"},        {0x20, 0x06, 0x01, ""},            {3, 0, 0, ""},
  };
  for (const auto& c : cases) {
    MdwSound(session.get(), c.a, c.b, c.c);
    const std::string heard = soundRecord();
    if (!*c.heard) {
      EXPECT_EQ(heard.find("beep"), std::string::npos) << heard;
      continue;
    }
    EXPECT_NE(heard.find(c.heard), std::string::npos) << int(c.a | c.b | c.c) << ": " << heard;
  }
  // Kind 0 never calls Beep, even with a third argument.
  session->stateFlags = 0;
  MdwSound(session.get(), 0, 0, 0);
  EXPECT_EQ(soundRecord().find("beep 0"), std::string::npos);
  // A session with sound off stays silent for every kind.
  session->stateFlags |= MD_WCT_SOUND_OFF;
  for (BYTE kind : {0, 1, 38, 42, 50, 70, 74, 82}) MdwSound(session.get(), kind, 0, 1);
  EXPECT_EQ(soundRecord(), "");
}

TEST(EngineTimers, TheRecordsTagChoosesTheTimerAndOtherWindowsFail) {
  md10_test::EngineEnvironment::installRecorders();
  FrameSession session;
  ASSERT_EQ(session.create(), 0);
  PCT io{};
  std::memcpy(io.links.tag, "PCT ", 4);
  io.session = session.get();
  ASSERT_EQ(MdwCreateIoWindow(session.get(), &io), 0);
  EXPECT_EQ(MdwSetTimer(&io.window, 20, 77), 0);
  EXPECT_EQ(MdwSetTimer(&session->frameWindow, 20, 0x10078), 0);
  EXPECT_TRUE(KillTimer(io.window, 77));
  EXPECT_TRUE(KillTimer(session->frameWindow, 0x78));  // the identifier is 16-bit
  // A window of another class, one whose word 0 holds no block, none.
  HWND other = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(MdwSetTimer(&other, 20, 1), -1);
  DestroyWindow(other);
  HWND bare = CreateWindowExA(0, MdwState().classNames[2], "", WS_CHILD, 0, 0, 10, 10, session->clientWindow, nullptr,
                              MdwState().instance, nullptr);
  EXPECT_EQ(MdwSetTimer(&bare, 20, 1), -1);
  DestroyWindow(bare);
  HWND none = nullptr;
  EXPECT_EQ(MdwSetTimer(&none, 20, 1), -1);
  EXPECT_EQ(MdwSetTitle(session.get(), "Form 1"), 0);
  char title[32] = {};
  GetWindowTextA(session->frameWindow, title, sizeof title);
  EXPECT_STREQ(title, "Form 1");
  MdwDestroyChildWindow(&io);
}

}  // namespace
