// Image fields: the attribute letters choose the media kind, reverse and
// colour; the picture named in the record or by the form reaches the media
// load (a URL through its downloaded copy, recorded in the print log and
// deleted again) and is drawn into the field's rectangle with its mode.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "device_commands.h"
#include "engine_output.h"
#include "media.h"
#include "recording_backend.h"
#include "writer.h"

namespace {

namespace fs = std::filesystem;

fs::path driveC() { return fs::path(std::getenv("ZUN_HOME")) / "drive_c"; }
void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

class ImageFields : public ::testing::Test {
 protected:
  void SetUp() override {
    o_ = openTestOutput("image_fields.env", &open_, &feedback_, &handle_, environment_);
    ASSERT_NE(o_, nullptr);
    s_ = &o_->ownStatus;
    media_ = pmed_NewDef();
    media_->constants.recordFlags = 0x10 | 0x20;  // 3-byte areas before the data
    o_->media = media_;
    head_.kind = 9;
    head_.dataOffset = 3;
    field_.head = &head_;
    field_.itemKind = 32;
    field_.source = 1;
    field_.top = 1440;
    field_.left = 720;
    field_.height = 2880;
    field_.width = 3600;
  }
  void TearDown() override {
    o_->media = nullptr;
    o_->currentField = nullptr;
    MpFeedbackArea f;
    std::memset(&f, ' ', sizeof f);
    DolpCloseEx(handle_, &f);
    pmed_Release(media_, 0);
    SetEnvironmentVariableA("DOLMLOG", nullptr);
    SetEnvironmentVariableA("DOLMTMP", nullptr);
  }
  // A record of the attribute letters and the file name.
  std::string record(const std::string& letters, const std::string& name, WORD length = 64) {
    std::string r = letters + name;
    r.resize(3 + length, ' ');
    head_.length = length;
    return r;
  }
  int write(const std::string& r) {
    backend_.clear();
    mpccm_StatusReset(s_);
    o_->recordLength = DWORD(r.size());
    return mpcvd000_vdwrt(s_, o_, reinterpret_cast<const BYTE*>(r.data()), &field_);
  }
  std::vector<std::string> mediaCalls() const {
    std::vector<std::string> out;
    for (const auto& c : backend_.calls())
      if (c.rfind("load ", 0) == 0 || c.rfind("draw ", 0) == 0 || c == "release" || c.rfind("ole ", 0) == 0)
        out.push_back(c);
    return out;
  }

  std::string environment_;
  RecordingBackend backend_;
  MpOpenArea open_{};
  MpFeedbackArea feedback_{};
  void* handle_ = nullptr;
  MpOutput* o_ = nullptr;
  MpStatusContext* s_ = nullptr;
  PMedDef* media_ = nullptr;
  PMedFieldHead head_{};
  MpImageField field_{};
};

TEST_F(ImageFields, AttributeLettersGiveKindReverseAndColour) {
  const std::pair<char, BYTE> kinds[] = {{'I', 1}, {'G', 2},  {'L', 3},  {'D', 4},  {'V', 6},  {'O', 7},  {'C', 8},
                                         {'S', 9}, {'B', 10}, {'J', 12}, {'E', 13}, {'W', 14}, {'P', 15}, {'Q', 0}};
  for (auto [letter, kind] : kinds) EXPECT_EQ(mpcvd_MediaKind(32, letter), kind) << letter;
  const std::pair<BYTE, BYTE> items[] = {{1, 10}, {2, 7}, {16, 1}, {48, 11}, {80, 2}, {96, 3}, {112, 4}, {5, 0}};
  for (auto [item, kind] : items) EXPECT_EQ(mpcvd_MediaKind(item, 'I'), kind) << int(item);
  const char colours[] = "NRGYBPTW";
  for (int i = 0; i < 8; ++i) EXPECT_EQ(mpcvd_ColourLetter(colours[i], 7), 128 + i);
  EXPECT_EQ(mpcvd_ColourLetter('Z', 7), 7);
  const std::pair<BYTE, BYTE> forms[] = {{3, 134},  {4, 135},  {7, 131},  {8, 129},
                                         {11, 133}, {15, 132}, {16, 130}, {1, 128}};
  for (auto [number, code] : forms) {
    field_.formColour = number;
    EXPECT_EQ(mpcvd_FormColour(&field_), code) << int(number);
  }
  field_.flags = MP_IMAGE_NO_COLOUR;
  EXPECT_EQ(mpcvd_FormColour(&field_), 128);
  field_.flags = 0;
  field_.formColour = 8;
  // The 3-byte area: media letter, reverse, colour.
  const BYTE area[3] = {'J', 'R', 'G'};
  ASSERT_TRUE(mpcvd_Attr(o_, &field_, area, 2));
  EXPECT_EQ(o_->image.mediaKind, 12);
  EXPECT_EQ(o_->image.reverse, 128);
  EXPECT_EQ(o_->image.colour, 130);
  // The 8-byte area has them at 1, 3 and 4; "X" draws nothing.
  const BYTE eight[8] = {' ', 'B', ' ', ' ', 'Q', ' ', ' ', ' '};
  ASSERT_TRUE(mpcvd_Attr(o_, &field_, eight, 0));
  EXPECT_EQ(o_->image.mediaKind, 10);
  EXPECT_EQ(o_->image.reverse, 0);
  EXPECT_EQ(o_->image.colour, 129);  // the form's colour
  const BYTE none[5] = {'X', ' ', ' ', ' ', ' '};
  EXPECT_FALSE(mpcvd_Attr(o_, &field_, none, 1));
  ASSERT_TRUE(mpcvd_Attr(o_, &field_, nullptr, 255));
  EXPECT_EQ(o_->image.mediaKind, 0);
}

TEST_F(ImageFields, RectanglesAndDrawingModes) {
  mpcvd_Rect(o_, &field_);
  EXPECT_EQ(o_->image.rectangle.left, 720);
  EXPECT_EQ(o_->image.rectangle.top, 1440);
  EXPECT_EQ(o_->image.rectangle.right, 720 + 3600 - 1);
  EXPECT_EQ(o_->image.rectangle.bottom, 1440 + 2880 - 1);
  // Method-3 printers of unit kinds 3 and 5 take 582 per form unit.
  o_->printer->printerClass = 3;
  MpCommandInfo* info = mpfwr_CommandInfo(o_->device);
  ASSERT_NE(info, nullptr);
  info->orientation = 3;
  field_.unit = 0;
  mpcvd_Rect(o_, &field_);
  EXPECT_EQ(o_->image.rectangle.left, 720 * 582 / 720);
  EXPECT_EQ(o_->image.rectangle.right, 582 + 3600 * 582 / 720 - 1);
  field_.unit = 1440;
  mpcvd_Rect(o_, &field_);
  EXPECT_EQ(o_->image.rectangle.top, 1440 * 582 / 1440);
  info->orientation = 0;
  o_->printer->printerClass = 0;
  const std::pair<WORD, int> modes[] = {
      {0, 5}, {MP_IMAGE_FLAG4, 7}, {MP_IMAGE_FLAG6, 4}, {MP_IMAGE_FLAG6 | MP_IMAGE_FLAG4, 6}};
  for (auto [flags, mode] : modes) {
    field_.flags = flags;
    EXPECT_EQ(mpcvd_DrawingMode(&field_), mode);
  }
  field_.flags = MP_IMAGE_FLAG6;
  field_.subRecordBits = 1;
  EXPECT_EQ(mpcvd_DrawingMode(&field_), 20);
  BYTE colour[4];
  field_.flags = MP_IMAGE_COLOUR;
  std::memcpy(field_.colours, "\x10\x20\x30", 3);
  mpcvd_SetColour(o_, &field_, colour);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(colour), 4), std::string("\x01\x10\x20\x30", 4));
  field_.flags = MP_IMAGE_COLOUR | MP_IMAGE_COLOURLESS;
  mpcvd_SetColour(o_, &field_, colour);
  EXPECT_EQ(colour[0], 0);
}

// Names from the record, from the form, none at all, the form's embedded
// object; the fixtures that ImageMagick makes reach the load by name and kind.
TEST_F(ImageFields, ThePictureComesFromTheRecordOrTheForm) {
  const fs::path folder = driveC() / "image_fields";
  fs::create_directories(folder);
  run("convert -size 20x10 xc:red " + (folder / "red.jpg").string());
  run("convert -size 20x10 xc:blue BMP3:" + (folder / "blue.bmp").string());
  ASSERT_EQ(write(record("J  ", "C:\\image_fields\\red.jpg")), 0);
  auto calls = mediaCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_NE(calls[0].find("red.jpg 12 0"), std::string::npos) << calls[0] << "|" << calls[1];
  EXPECT_EQ(calls[1], "draw 720 1440 4319 4319 5");
  EXPECT_EQ(calls[2], "release");
  // The form's name when the record's is blank.
  field_.formName = "C:\\image_fields\\blue.bmp";
  ASSERT_EQ(write(record("B  ", "")), 0);
  calls = mediaCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_NE(calls[0].find("blue.bmp 10 0"), std::string::npos) << calls[0];
  // Both empty: nothing drawn, success.
  field_.formName = nullptr;
  ASSERT_EQ(write(record("B  ", "")), 0);
  EXPECT_TRUE(mediaCalls().empty());
  // The letter X: nothing.
  ASSERT_EQ(write(record("X  ", "C:\\image_fields\\red.jpg")), 0);
  EXPECT_TRUE(mediaCalls().empty());
  // Item kind 3 with a sub-record and no names: the form's .XDT object.
  const int subRecord = 0;
  field_.itemKind = 3;
  field_.subRecord = &subRecord;
  std::strcpy(o_->currentFormName, "INVOICE ");
  std::strcpy(o_->environment->formFolder, "C:\\forms_image");
  fs::create_directories(driveC() / "forms_image");
  std::ofstream(driveC() / "forms_image" / "INVOICE.XDT") << "object";
  ASSERT_EQ(write(record("   ", "")), 0);
  calls = mediaCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], "ole C:\\forms_image\\INVOICE.XDT 720 1440 4319 4319 5");
  // Another active sub-record: "42".
  const int other = 0;
  o_->image.subRecord = &other;
  EXPECT_EQ(write(record("   ", "")), -1);
  EXPECT_EQ(mpEffectiveStatus(s_), MpStatusWord('4', '2', 0xA0, 0x30));
  o_->image.subRecord = nullptr;
  // A failed load fails the field.
  field_.itemKind = 32;
  field_.subRecord = nullptr;
  backend_.mediaLoads = false;
  EXPECT_EQ(write(record("J  ", "C:\\image_fields\\red.jpg")), -1);
  backend_.mediaLoads = true;
}

// A picture given by URL: fetched from a local HTTP server into a copy
// with the "mpvd" prefix, recorded in the print log collection, and deleted
// after a load of a kind that printers do not keep.
TEST_F(ImageFields, AUrlIsDownloadedRecordedAndDeleted) {
  const fs::path served = driveC() / "image_fields_served";
  fs::create_directories(served);
  run("convert -size 8x8 xc:green " + (served / "green.png").string());
  const int port = 20000 + int(getpid() % 20000);
  zun_test::ChildProcess server;
  zun_test::ChildProcess::Options options;
  options.folder = served.string();
  ASSERT_TRUE(server.start({"/usr/bin/python3", "-m", "http.server", std::to_string(port), "--bind", "127.0.0.1"},
                           options));
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/green.png";
  for (int i = 0; i < 100 && std::system(("curl -sf -o /dev/null " + url).c_str()) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  o_->device->deviceKind = MP_DEVICE_PRINTER1;
  backend_.loadedKind = 10;  // a bitmap: printers do not keep its file
  const int result = write(record("B  ", url, 200));
  server.stop();
  ASSERT_EQ(result, 0) << std::hex << mpEffectiveStatus(s_) << " " << o_->ownStatus.detail;
  const auto calls = mediaCalls();
  ASSERT_EQ(calls.size(), 3u);
  // "load <copy> <kind> <delete flag>": a downloaded copy.
  const std::string load = calls[0];
  // Temporary names take the prefix's first three characters.
  EXPECT_NE(load.find("\\mpv"), std::string::npos) << load;
  EXPECT_EQ(load.substr(load.size() - 5), " 10 1");
  const std::string copy = load.substr(5, load.size() - 10);
  EXPECT_EQ(copy.find("http"), std::string::npos) << copy;
  // The copy is gone after the load.
  const fs::path path = layerLinuxPath(copy);
  EXPECT_TRUE(fs::is_directory(path.parent_path())) << path;
  EXPECT_FALSE(fs::exists(path)) << path;
  o_->device->deviceKind = MP_DEVICE_FILE;
}

}  // namespace
