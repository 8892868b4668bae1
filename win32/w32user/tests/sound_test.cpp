// Sounds found along the search path, by alias and in memory, checked as
// WAVE files written by Python's wave module; beeps and help requests as the
// test API records them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "w32user/w32user.h"

namespace {

// Plays sounds from files, aliases and memory and compares the outcome with the text record that
// the test API keeps. The sound files are written to the windows folder under ZUN_HOME, which must
// be set, and are expected to be found there by bare name. Each test calls takeRecord first to
// drop earlier entries, then makes its calls and reads the record; a refused call is expected to
// leave no line.
std::string windowsFolder() { return std::string(std::getenv("ZUN_HOME")) + "/drive_c/windows"; }

std::string takeRecord() {
  char buffer[4096];
  ZunTestTakeSoundRecord(buffer, sizeof buffer);
  return buffer;
}

// A short mono PCM sound written by an independent WAVE writer.
std::string writeWave(const std::string& path) {
  // 800 zero bytes at 2 bytes a sample are 400 samples, or 50 ms at 8000 Hz; with the 44-byte
  // header the file has 844 bytes. The path is in single quotes for the shell, so it must not
  // contain one.
  const std::string command = "python3 -c \"import wave,sys; w=wave.open(sys.argv[1],'wb'); w.setnchannels(1); "
                              "w.setsampwidth(2); w.setframerate(8000); w.writeframes(bytes(800)); w.close()\" '" +
                              path + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(Sounds, FilesAlongTheSearchPathMustBeWellFormedWaves) {
  const std::string good = writeWave(windowsFolder() + "/ding.wav");
  // The data chunk's id starts at offset 36, so the first 40 bytes keep that id but lose its size
  // and all samples.
  writeBytes(windowsFolder() + "/cut.wav", good.substr(0, 40));  // the data chunk runs past the end
  writeBytes(windowsFolder() + "/text.wav", "RIFF....not a sound");
  std::string noFormat = good;
  noFormat.replace(12, 4, "junk");  // the format chunk renamed: samples without a format
  writeBytes(windowsFolder() + "/noformat.wav", noFormat);
  takeRecord();

  const struct {
    const char* name;
    BOOL played;
  } cases[] = {
      {"ding.wav", TRUE},
      {"C:\\windows\\ding.wav", TRUE},
      {"cut.wav", FALSE},
      {"text.wav", FALSE},
      {"noformat.wav", FALSE},
      {"missing.wav", FALSE},
  };
  for (const auto& c : cases) EXPECT_EQ(sndPlaySoundA(c.name, SND_NODEFAULT), c.played) << c.name;
  const std::string record = takeRecord();
  EXPECT_NE(record.find("sound C:\\windows\\ding.wav\n"), std::string::npos) << record;
  EXPECT_EQ(record.find("cut.wav"), std::string::npos) << record;
  EXPECT_TRUE(sndPlaySoundA(nullptr, 0));
}

TEST(Sounds, AliasesOfTheSoundSchemeAndSoundsInMemory) {
  const std::string good = writeWave(windowsFolder() + "/chord.wav");
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "AppEvents\\Schemes\\Apps\\.Default\\SystemAsterisk\\.Current", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The size counts the nine characters of the name and the closing null.
  ASSERT_EQ(RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>("chord.wav"), 10), ERROR_SUCCESS);
  RegCloseKey(key);
  takeRecord();

  EXPECT_TRUE(PlaySoundA("SystemAsterisk", nullptr, SND_ALIAS | SND_NODEFAULT));
  EXPECT_FALSE(PlaySoundA("SystemAsterisk", nullptr, SND_FILENAME));  // no file of that name
  EXPECT_FALSE(PlaySoundA("chord.wav", nullptr, SND_ALIAS));          // no alias of that name
  EXPECT_TRUE(PlaySoundA("chord.wav", nullptr, SND_FILENAME | SND_ASYNC));
  EXPECT_FALSE(PlaySoundA(reinterpret_cast<LPCSTR>(3), nullptr, SND_ALIAS_ID));
  EXPECT_TRUE(PlaySoundA(good.data(), nullptr, SND_MEMORY));
  const std::string notSound = "RIFF\x04\0\0\0JUNK";
  EXPECT_FALSE(PlaySoundA(notSound.data(), nullptr, SND_MEMORY));
  EXPECT_FALSE(PlaySoundA("x", nullptr, SND_RESOURCE));
  // Three calls succeed, so there are three lines in call order; the alias and the file name lead
  // to the same path.
  EXPECT_EQ(takeRecord(), "sound C:\\windows\\chord.wav\nsound C:\\windows\\chord.wav\nsound memory " +
                              std::to_string(good.size()) + "\n");
}

TEST(Sounds, BeepsAndHelpAreRecorded) {
  takeRecord();
  EXPECT_TRUE(MessageBeep(MB_SIMPLEBEEP));
  EXPECT_TRUE(Beep(880, 120));
  EXPECT_FALSE(Beep(20, 120));  // below what the speaker takes
  EXPECT_TRUE(WinHelpA(nullptr, "C:\\HELP\\FORM.HLP", HELP_KEY, reinterpret_cast<ULONG_PTR>("keyword")));
  EXPECT_TRUE(WinHelpA(nullptr, "", HELP_QUIT, 0));
  EXPECT_FALSE(WinHelpA(nullptr, "", HELP_KEY, 0));
  // MB_SIMPLEBEEP is 0xFFFFFFFF and shows as -1. HELP_KEY is 0x101, shown as 257 with its data as
  // text, while HELP_QUIT is 2 with its data as a number.
  EXPECT_EQ(takeRecord(),
            "message-beep -1\nbeep 880 120\nhelp C:\\HELP\\FORM.HLP 257 keyword\nhelp  2 0\n");
  char small[8];
  MessageBeep(0);
  // The full line, "message-beep 0" and a newline, has 15 characters; that length is returned
  // although the buffer holds only seven and the null.
  EXPECT_EQ(ZunTestTakeSoundRecord(small, sizeof small), 15u);
  EXPECT_STREQ(small, "message");
}

}  // namespace
