// The status line of a real session window: its texts as emf2svg-conv reads
// them from an enhanced metafile it was drawn into, its strip in the
// window's raster (ImageMagick), and the parts of it that a change
// repaints.
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "frame_fixture.h"
#include "raster_fixture.h"

namespace {

using md10_test::FrameSession;
using md10_test::shell;

std::string utf8(MdStatusText which) {
  const char* text = MdwState().country.statusTexts[which];
  return md10_test::iconvTool(text, "CP932", "UTF-8");
}

class StatusLine : public testing::Test {
 protected:
  void SetUp() override {
    md10_test::EngineEnvironment::installRecorders();
    session_.setPlace(MD_WIN_SIZEX, 320);
    session_.setPlace(MD_WIN_SIZEY, 160);
    ASSERT_EQ(session_.create(), 0);
    // The mode word the session keeps is the one the indicator shows.
    session_->stateFlags |= MD_WCT_INPUT_MODE_HELD;
  }
  static std::string fileName(const std::string& name) {
    return std::string(ZUN_TEST_OUT_DIR) + "/md10_status_" +
           testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + name;
  }
  // The strip drawn into a metafile, as emf2svg-conv converts it.
  std::string svgText(const std::string& name) {
    const std::string emf = fileName(name) + ".emf";
    HDC dc = CreateEnhMetaFileA(nullptr, emf.c_str(), nullptr, nullptr);
    EXPECT_NE(dc, nullptr);
    MdwDrawStatusLine(dc, session_.get());
    DeleteEnhMetaFile(CloseEnhMetaFile(dc));
    const std::string svg = emf + ".svg";
    int status = -1;
    shell("emf2svg-conv -i '" + emf + "' -o '" + svg + "' 2>&1", &status);
    EXPECT_EQ(status, 0);
    std::ifstream in(svg);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  FrameSession session_;
};

TEST_F(StatusLine, TheTextsFollowTheModesAndTheMessage) {
  const struct {
    BYTE insert;
    DWORD mode;
    BYTE numeric;
    WORD message;
    const char* own;
    MdStatusText shown[3];  // MD_STATUS_COUNT: none
    MdStatusText absent;
  } cases[] = {
      {1, 0, 0, 0, "", {MD_STATUS_INSERT, MD_STATUS_ALPHABETIC, MD_STATUS_COUNT}, MD_STATUS_KANA},
      {0, MD_MODE_KANA_LOCK, 1, 1, "", {MD_STATUS_BLANK_MARK, MD_STATUS_KANA, MD_STATUS_COMMUNICATING},
       MD_STATUS_INSERT},
      {0, 0, 1, 0, "", {MD_STATUS_NUMERIC, MD_STATUS_COUNT, MD_STATUS_COUNT}, MD_STATUS_ALPHABETIC},
      // The input method open: no indicator; the session's own text.
      {1, MD_MODE_IME_OPEN | MD_MODE_KANA_LOCK, 0, 0, "Form A", {MD_STATUS_INSERT, MD_STATUS_COUNT, MD_STATUS_COUNT},
       MD_STATUS_KANA},
  };
  int n = 0;
  for (const auto& c : cases) {
    session_->insertMode = c.insert;
    session_->inputModeWord = c.mode;
    session_->numericFlag = c.numeric;
    session_->statusMessage = c.message;
    session_->statusTextLength = static_cast<WORD>(std::strlen(c.own));
    std::memcpy(session_->statusText, c.own, std::strlen(c.own));
    const std::string svg = svgText(std::to_string(n++));
    for (MdStatusText shown : c.shown) {
      if (shown == MD_STATUS_COUNT) continue;
      EXPECT_NE(svg.find(utf8(shown)), std::string::npos) << n << ": " << shown << "\n" << svg.substr(0, 3000);
    }
    EXPECT_EQ(svg.find(utf8(c.absent)), std::string::npos) << n;
    if (*c.own) {
      EXPECT_NE(svg.find(c.own), std::string::npos) << n;
    }
  }
  // A session that lets the keyboard's mode run shows the frame's own:
  // the Kana lock the user turned on.
  session_->stateFlags &= ~MD_WCT_INPUT_MODE_HELD;
  session_->inputModeWord = 0;
  session_->statusMessage = 0;
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  keys[VK_KANA] = 0x01;
  SetKeyboardState(keys);
  EXPECT_NE(svgText("live").find(utf8(MD_STATUS_KANA)), std::string::npos);
  keys[VK_KANA] = 0;
  SetKeyboardState(keys);
  EXPECT_EQ(svgText("live_off").find(utf8(MD_STATUS_KANA)), std::string::npos);
  session_->stateFlags |= MD_WCT_INPUT_MODE_HELD;
  // The hidden mark leaves the indicator out; the window information
  // without a status line draws nothing.
  session_->statusLineHidden = 1;
  session_->inputModeWord = 0;
  EXPECT_EQ(svgText("hidden").find(utf8(MD_STATUS_ALPHABETIC)), std::string::npos);
  session_->statusLineHidden = 0;
  session_.setSwitch(MD_SW_INDICATE, 'N');
  const std::string none = svgText("none");
  EXPECT_EQ(none.find(utf8(MD_STATUS_BLANK_MARK)), std::string::npos);
  EXPECT_EQ(none.find("<text"), std::string::npos);
}

TEST_F(StatusLine, TheStripIsTheCellHeightAndFourPixelsWithItsLineOnTop) {
  session_->insertMode = 1;
  ShowWindow(session_->frameWindow, SW_SHOWNORMAL);
  MdwRedrawStatusLine(session_.get());
  const md10_test::Raster r = md10_test::windowRaster(session_->frameWindow, "md10_status_strip");
  ASSERT_GT(r.height, 0);
  const int strip = session_->cellHeight + 4;
  EXPECT_EQ(session_->drawing.statusLineHeight, strip);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  const COLORREF ink = MdwColour(session_.get(), MD_INDEX_FOREGROUND);
  const int top = r.height - strip;
  // The line across the top of the strip, the face colour below it to the
  // bottom at the right end (where no text stands).
  for (int x : {0, r.width / 2, r.width - 1}) EXPECT_EQ(r.at(x, top), ink) << x;
  for (int y = top + 1; y < r.height; ++y) EXPECT_EQ(r.at(r.width - 1, y), face) << y;
  EXPECT_NE(r.at(r.width - 1, top - 1), face);
  // The insert text starts one cell in.
  const std::string png = md10_test::savedPng(session_->frameWindow, "md10_status_strip_text");
  const md10_test::Box text = md10_test::trimmedBox(png, 0, top + 1, r.width, strip - 1);
  EXPECT_GE(text.x, session_->cellWidth);
  EXPECT_LT(text.x, 2 * session_->cellWidth);
}

TEST_F(StatusLine, TheRedrawsInvalidateTheirPartsOfTheStrip) {
  ShowWindow(session_->frameWindow, SW_SHOWNORMAL);
  UpdateWindow(session_->frameWindow);
  RECT client{};
  GetClientRect(session_->frameWindow, &client);
  const int top = client.bottom - session_->drawing.statusLineHeight;
  const int cell = session_->cellWidth;
  const MdCountryRecord& country = MdwState().country;
  const struct {
    void (*redraw)(WCT*);
    LONG right;
  } cases[] = {
      {MdwRedrawModeIndicator, static_cast<LONG>(4 * country.statusLengths[MD_STATUS_KANA] * cell)},
      {MdwRedrawIndicator, static_cast<LONG>(2 * country.statusLengths[MD_STATUS_INSERT] * cell)},
  };
  for (const auto& c : cases) {
    c.redraw(session_.get());
    RECT update{};
    ASSERT_TRUE(GetUpdateRect(session_->frameWindow, &update, FALSE));
    EXPECT_EQ(update.left, 0);
    EXPECT_EQ(update.top, top);
    EXPECT_EQ(update.right, c.right);
    EXPECT_EQ(update.bottom, client.bottom);
    ValidateRect(session_->frameWindow, nullptr);
  }
  // Hidden indicators are not redrawn; a message is stored and shown.
  session_->statusLineHidden = 1;
  MdwRedrawModeIndicator(session_.get());
  RECT update{};
  EXPECT_FALSE(GetUpdateRect(session_->frameWindow, &update, FALSE));
  EXPECT_EQ(MdwSetStatusText(session_.get(), 1), 0);
  EXPECT_EQ(session_->statusMessage, 1);
  EXPECT_FALSE(GetUpdateRect(session_->frameWindow, &update, FALSE));  // painted at once
  session_.setSwitch(MD_SW_INDICATE, 'N');
  EXPECT_EQ(MdwSetStatusText(session_.get(), 0), 0);
  EXPECT_EQ(session_->statusMessage, 1);
}

}  // namespace
