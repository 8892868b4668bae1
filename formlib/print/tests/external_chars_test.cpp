// External characters: a code whose bitmap is in the environment's folder
// is drawn as that picture in its cell, the others by the font; the glyph
// files that the glyph step writes for a glyph-file field are drawn and
// deleted, and the glyph directory lives until the output closes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "char_layout.h"
#include "engine_output.h"
#include "recording_backend.h"
#include "writer.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<BYTE>;

fs::path driveC() { return fs::path(std::getenv("ZUN_HOME")) / "drive_c"; }

fs::path linuxPath(const std::string& path) { return layerLinuxPath(path); }

// ASSERT leaves only this helper, so a failed command marks the test as failed while the test body
// carries on. The commands used need ImageMagick's convert and pngcheck on the path.
void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// Command 31 with the text.
Bytes textCommand(const std::string& text) {
  // The length is four bytes, low byte first, and counts the text alone. Two text bytes give ESC,
  // 31, 2, 0, 0, 0, DEL and the text, nine bytes in all.
  Bytes b = {MP_ESC, 31};
  const DWORD n = DWORD(text.size());
  for (int i = 0; i < 4; ++i) b.push_back(BYTE(n >> (8 * i)));
  b.push_back(MP_DEL);
  b.insert(b.end(), text.begin(), text.end());
  return b;
}

// Opens a real PDF output for each test and keeps shortcuts to its status, device and device
// block, so that a test can change engine fields and send a text command straight to the device
// layer. What was drawn is then read from the recording back-end.
class ExternalChars : public ::testing::Test {
 protected:
  void SetUp() override {
    o_ = openTestOutput("external_chars.env", &open_, &feedback_, &handle_);
    // A failed open skips the test body, yet TearDown still runs; the null output tells it that
    // there is nothing to close.
    ASSERT_NE(o_, nullptr);
    s_ = &o_->ownStatus;
    d_ = o_->device;
    b_ = o_->deviceBlock;
    b_->print.dbSize = b_->print.sbSize = 105;
    // The full-width pitch is twice the half-width one.
    b_->print.dbPitch = 1440;
    b_->print.sbPitch = 720;
  }
  void TearDown() override {
    if (o_) close();
  }
  // Clearing the output pointer keeps TearDown from closing the handle a second time when a test
  // has closed it itself. The shortcuts s_, d_ and b_ are not used after this, so tests copy what
  // they need beforehand.
  void close() {
    MpFeedbackArea f;
    std::memset(&f, ' ', sizeof f);
    DolpCloseEx(handle_, &f);
    o_ = nullptr;
  }
  int write(const std::string& text) {
    const Bytes b = textCommand(text);
    return mpfwr000_write(s_, d_, b_, b.data(), DWORD(b.size()));
  }
  // Keeps only picture and glyph-step calls, in their original order, so the expected counts are
  // not upset by other back-end calls.
  std::vector<std::string> mediaCalls() const {
    std::vector<std::string> out;
    for (const auto& c : backend_.calls())
      if (c.rfind("load ", 0) == 0 || c.rfind("draw ", 0) == 0 || c == "release" || c == "glyphs") out.push_back(c);
    return out;
  }
  // Brackets show where one run ends: "[A][B]" and "[AB]" are the same characters but different
  // drawing.
  std::string texts() const {
    std::string out;
    for (const auto& r : backend_.runs()) out += "[" + r.text + "]";
    return out;
  }

  RecordingBackend backend_;
  MpOpenArea open_{};
  MpFeedbackArea feedback_{};
  void* handle_ = nullptr;
  MpOutput* o_ = nullptr;
  MpStatusContext* s_ = nullptr;
  DITBL* d_ = nullptr;
  MpDeviceHead* b_ = nullptr;
};

TEST_F(ExternalChars, MarkedCodesAreDrawnAsTheirBitmaps) {
  const fs::path folder = driveC() / "external_chars_bmp";
  // Files left by an earlier run would be registered by the scan too.
  fs::remove_all(folder);
  fs::create_directories(folder);
  // Only the first two names qualify. The others have five digits, no hexadecimal digits, another
  // extension or a prefix other than V.
  for (const char* name : {"8140.BMP", "V8141.BMP", "81400.BMP", "XYZW.BMP", "8142.PNG", "W8143.BMP"})
    run("convert -size 8x8 xc:black BMP3:" + (folder / name).string());
  // Clears marks that may be there already, so the checks below see this scan alone.
  std::memset(d_->glyphBitmaps[0], 0, 8192);
  std::memset(d_->glyphBitmaps[1], 0, 8192);
  ASSERT_EQ(mpc_GlyphScan(d_, "C:\\external_chars_bmp"), 0);
  // The highest bit comes first: 0x8140 is bit 0x80 of byte 0x1028, and 0x8141 is bit 0x40 of the
  // same byte.
  auto bit = [](const BYTE* bitmap, unsigned code) { return (bitmap[code / 8] & (0x80 >> (code % 8))) != 0; };
  EXPECT_TRUE(bit(d_->glyphBitmaps[0], 0x8140));
  EXPECT_TRUE(bit(d_->glyphBitmaps[1], 0x8141));
  EXPECT_FALSE(bit(d_->glyphBitmaps[0], 0x8141));
  EXPECT_FALSE(bit(d_->glyphBitmaps[0], 0x8142));
  EXPECT_FALSE(bit(d_->glyphBitmaps[0], 0x8143));
  d_->externalFolder = "C:\\external_chars_bmp";
  backend_.clear();
  // The literal is split because a hexadecimal escape swallows every hex digit after it, and A is
  // one. The text holds a code with a plain bitmap, a letter, and a code that has only a V bitmap.
  ASSERT_EQ(write("\x81\x40"
                  "A\x81\x41"),
            0);
  const auto calls = mediaCalls();
  // One load, draw and release for 0x8140. The code 0x8141 is marked only in the vertical map, so
  // here it goes by the font.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_NE(calls[0].find("8140.BMP 32768 0"), std::string::npos) << calls[0];
  EXPECT_EQ(calls[1].rfind("draw ", 0), 0u);
  EXPECT_EQ(calls[1].substr(calls[1].size() - 3), " 65");
  EXPECT_EQ(calls[2], "release");
  EXPECT_EQ(texts(), "[A][\x81\x41]");
  // The cell: from the character's position and baseline, its width by
  // the full-width height.
  std::istringstream words(calls[1].substr(5));
  LONG l, t, r, bottom;
  words >> l >> t >> r >> bottom;
  EXPECT_GT(r, l);
  EXPECT_GT(bottom, t);
  // The vertical variant (a face of the vertical form) takes the V files.
  std::strcpy(b_->print.dbFace, "@Mincho");
  backend_.clear();
  // With the vertical face the roles swap: 0x8141 becomes the picture and 0x8140 goes by the font.
  ASSERT_EQ(write("\x81\x40\x81\x41"), 0);
  const auto vertical = mediaCalls();
  ASSERT_EQ(vertical.size(), 3u);
  EXPECT_NE(vertical[0].find("V8141.BMP"), std::string::npos) << vertical[0];
  EXPECT_EQ(texts(), "[\x81\x40]");
  b_->print.dbFace[0] = 0;
  // Without the folder every code goes by the font.
  d_->externalFolder = nullptr;
  backend_.clear();
  ASSERT_EQ(write("\x81\x40"), 0);
  EXPECT_TRUE(mediaCalls().empty());
}

TEST_F(ExternalChars, GlyphFilesAreDrawnThenDeleted) {
  const fs::path fixtures = driveC() / "external_chars_png";
  fs::create_directories(fixtures);
  run("convert -size 16x16 xc:white -fill black -draw 'rectangle 4,4 11,11' PNG24:" + (fixtures / "a.png").string());
  run("pngcheck -q " + (fixtures / "a.png").string());
  std::vector<std::u16string> seen;
  // Plays the part of the glyph step: it puts a picture into the directory the engine has made and
  // flags the character in glyphInfo. The file is a copy, since the engine deletes it after
  // drawing and the fixture must remain.
  backend_.glyphStep = [&](DITBL* d, const WCHAR* text) {
    seen.push_back(text);
    // The first character has a glyph file, the second none.
    const fs::path target = linuxPath(std::string(d->glyphDirectory) + "\\3042.PNG");
    fs::copy_file(fixtures / "a.png", target, fs::copy_options::overwrite_existing);
    d->glyphInfo[0] = 1;
    return 0;
  };
  b_->print.glyphFileField = 1;
  backend_.clear();
  ASSERT_EQ(write("\x82\xA0\x82\xA2"), 0) << std::hex << mpEffectiveStatus(s_);
  // The step runs once for the whole text, which it receives as UTF-16: the Shift_JIS codes 82A0
  // and 82A2 arrive as U+3042 and U+3044.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], u"\u3042\u3044");
  const std::string directory = d_->glyphDirectory;
  ASSERT_FALSE(directory.empty());
  const auto calls = mediaCalls();
  // The step, then load, draw and release for the first character. The second has no file and adds
  // no call.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0], "glyphs");
  EXPECT_NE(calls[1].find("3042.PNG 32768 0"), std::string::npos) << calls[1] << " " << directory;
  EXPECT_EQ(calls[2].substr(calls[2].size() - 3), " 97");
  EXPECT_TRUE(backend_.runs().empty());  // nothing by the font
  // The drawn file is gone, the directory stays until the close.
  EXPECT_FALSE(fs::exists(linuxPath(directory + "\\3042.PNG")));
  EXPECT_TRUE(fs::is_directory(linuxPath(directory)));
  // Asking again returns the existing directory instead of making another.
  EXPECT_EQ(std::string(mpfchr520_GetGlyphDir(s_, d_, b_)), directory);
  b_->print.glyphFileField = 0;
  close();
  EXPECT_FALSE(fs::exists(linuxPath(directory)));
}

TEST_F(ExternalChars, TheDirectoryIsRemovedAtCloseWithoutGlyphFiles) {
  const char* made = mpfchr520_GetGlyphDir(s_, d_, b_);
  ASSERT_NE(made, nullptr);
  // Copied before the close, because the name is needed afterwards to check that the directory is
  // gone.
  const std::string directory = made;
  EXPECT_NE(directory.find("MPW"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(linuxPath(directory)));
  close();
  EXPECT_FALSE(fs::exists(linuxPath(directory)));
}

TEST_F(ExternalChars, GlyphBuffersAndStreamsAreChecked) {
  EXPECT_EQ(mpfchr511_GetGlyphInfoAddr(s_, d_, b_, 2, 10), nullptr);
  EXPECT_EQ(mpEffectiveStatus(s_), MpStatusWord('0', '9', 0xB2, 0x00));
  // Clears the refusal so that it cannot mask the status checked at the end of the test.
  mpccm_StatusReset(s_);
  BYTE* info = mpfchr511_GetGlyphInfoAddr(s_, d_, b_, 1, 10);
  ASSERT_NE(info, nullptr);
  // A small request is rounded up to 256 bytes. That is why 100 fits and returns the same buffer,
  // while 1000 exceeds it and gets exactly 1000.
  EXPECT_EQ(d_->glyphInfoBytes, 256u);
  EXPECT_EQ(mpfchr511_GetGlyphInfoAddr(s_, d_, b_, 1, 100), info);  // large enough: reused
  EXPECT_NE(mpfchr511_GetGlyphInfoAddr(s_, d_, b_, 1, 1000), nullptr);
  EXPECT_EQ(d_->glyphInfoBytes, 1000u);
  char name[MP_NAME_SIZE];
  mpfchr_GlyphFileName(d_, b_, 0x3042, name, 1);
  EXPECT_STREQ(name, "3042.PNG");
  // The page-description stream refuses glyph-file fields.
  o_->printer->modelKind = MP_PRINTER_STREAM;
  b_->print.glyphFileField = 1;
  EXPECT_EQ(write("\x82\xA0"), -1);
  // The mask leaves the top byte out of the comparison.
  EXPECT_EQ(mpEffectiveStatus(s_) & 0xFFFFFFu, MpStatusWord('9', 'P', 0xB1, 0) & 0xFFFFFFu);
  b_->print.glyphFileField = 0;
  // Restored so that TearDown closes the output as the PDF it was opened as.
  o_->printer->modelKind = MP_PRINTER_PDF;
}

}  // namespace
