// Warning sounds through the windows library's sound record (no wave file
// of the kinds is on the path, so the tones stand in), the timers of the
// engine's windows by their record's tag, and the title.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

#include "conversion_fixture.h"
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
  // NOTBZR Y switches the void sound off, and only that one.
  MdWindowInfo& info = *session->windowInfo;
  info.switches[MD_SW_NOTBZR] = 'Y';
  MdwSound(session.get(), 0, 0, 0);
  EXPECT_EQ(soundRecord().find("beep"), std::string::npos);
  MdwSound(session.get(), 1, 0, 1);
  EXPECT_NE(soundRecord().find("beep 784 150"), std::string::npos);
  info.switches[MD_SW_NOTBZR] = 'N';
  MdwSound(session.get(), 0, 0, 0);
  EXPECT_NE(soundRecord().find("message-beep"), std::string::npos);
  // A session with sound off stays silent for every kind.
  session->stateFlags |= MD_WCT_SOUND_OFF;
  for (BYTE kind : {0, 1, 38, 42, 50, 70, 74, 82}) MdwSound(session.get(), kind, 0, 1);
  EXPECT_EQ(soundRecord(), "");
}

// A short 16-bit mono PCM wave of a tone, as the product's sound files are.
void writeWave(const std::string& path, int frequency, int milliseconds) {
  constexpr int kRate = 8000;
  const int samples = kRate * milliseconds / 1000;
  const auto le32 = [](std::string& s, unsigned v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  const auto le16 = [](std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
  };
  std::string w = "RIFF";
  le32(w, 36 + samples * 2);
  w += "WAVEfmt ";
  le32(w, 16);
  le16(w, 1);  // PCM
  le16(w, 1);
  le32(w, kRate);
  le32(w, kRate * 2);
  le16(w, 2);
  le16(w, 16);
  w += "data";
  le32(w, samples * 2);
  for (int i = 0; i < samples; ++i)
    le16(w, static_cast<unsigned>(static_cast<short>(8000 * std::sin(2 * M_PI * frequency * i / kRate))) & 0xFFFF);
  std::ofstream(path, std::ios::binary) << w;
}

TEST(WarningSounds, EachKindPlaysItsWaveFileFoundAlongTheSearchPath) {
  FrameSession session;
  // A folder of the test's own on drive C, the current directory while the
  // sounds play.
  const std::string name = "md10_sounds_" + std::to_string(getpid());
  const std::string folder = std::string(std::getenv("ZUN_HOME")) + "/drive_c/" + name;
  ASSERT_TRUE(CreateDirectoryA(("C:\\" + name).c_str(), nullptr));
  const struct {
    BYTE kind;
    const char* file;
    int frequency, milliseconds;
  } kinds[] = {
      {0, "J9MRVOID.WAV", 440, 50},    {1, "J9MRALAM.WAV", 784, 150},  {38, "J9MRLGHI.WAV", 976, 150},
      {42, "J9MRLGMD.WAV", 784, 150},  {50, "J9MRLGLO.WAV", 592, 150}, {70, "J9MRSTHI.WAV", 976, 70},
      {74, "J9MRSTMD.WAV", 784, 70},   {82, "J9MRSTLO.WAV", 592, 70},
  };
  for (const auto& k : kinds) {
    const std::string path = folder + "/" + k.file;
    writeWave(path, k.frequency, k.milliseconds);
    // soxi reads each as PCM WAVE of the kind's duration.
    EXPECT_EQ(md10_test::shell("soxi -t '" + path + "'"), "wav\n") << k.file;
    EXPECT_EQ(md10_test::shell("soxi -e '" + path + "'"), "Signed Integer PCM\n") << k.file;
    const double seconds = std::atof(md10_test::shell("soxi -D '" + path + "'").c_str());
    EXPECT_NEAR(seconds * 1000, k.milliseconds, 1) << k.file;
  }
  char previous[MAX_PATH] = {};
  GetCurrentDirectoryA(sizeof previous, previous);
  ASSERT_TRUE(SetCurrentDirectoryA(("C:\\" + name).c_str()));
  soundRecord();
  for (const auto& k : kinds) {
    MdwSound(session.get(), k.kind, 0, 0);
    const std::string heard = soundRecord();
    EXPECT_NE(heard.find(std::string("sound ")), std::string::npos) << heard;
    EXPECT_NE(heard.find(k.file), std::string::npos) << heard;
    EXPECT_EQ(heard.find("beep"), std::string::npos) << heard;
  }
  SetCurrentDirectoryA(previous);
  for (const auto& k : kinds) std::remove((folder + "/" + k.file).c_str());
  RemoveDirectoryA(("C:\\" + name).c_str());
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
