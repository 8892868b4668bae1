// The drawing layer on a window's raster, read back through the PNG that
// the windows library writes: patterned, solid and masked fills, lines,
// 3-D frames, text runs of each character size, half-width and VUD runs,
// and blinking on the layer's test clock.
#include <algorithm>

#include "raster_fixture.h"
#include "w32base/testapi.h"

namespace {

using md10_test::Box;
using md10_test::Raster;
using md10_test::Session;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// A shown I/O window of a session whose drawing context draws into it.
class Drawing : public testing::Test {
 protected:
  // The window is shown and sized before drawing starts, and draw.window must be set because
  // MdwBeginDraw takes the DC from it. The background comes last, since filling needs that DC.
  void SetUp() override {
    session_->windowInfo = &info_;
    MdwInitColours(&info_, &session_->drawing);
    ShowWindow(session_->frameWindow, SW_SHOWNORMAL);
    block_ = session_.addIoWindow();
    MoveWindow(block_->window, 0, 0, 120, 60, FALSE);
    block_->draw.window = block_->window;
    ASSERT_EQ(MdwBeginDraw(block_), 0);
    context()->lineWidth = 1;
    whiteBackground();
  }
  // Some tests give the DC back themselves, hence the check. The loop variable is a reference, so
  // the session's own handles are nulled and no freed font set stays behind in it.
  void TearDown() override {
    if (context()->dc) MdwEndDraw(block_);
    for (HGLOBAL& f : session_->drawing.specialFonts) {
      if (f) MdwFreeFontSet(f);
      f = nullptr;
    }
    if (session_->fontSet) MdwFreeFontSet(session_->fontSet);
  }
  MdDrawContext* context() { return &block_->draw; }
  // MdwFillRect paints in the text colour, so white is set as the text colour here. It stays set
  // afterwards, and a test has to choose its own colour before it draws.
  void whiteBackground() {
    MdwSetTextColour(context(), kWhite);
    MdwFillRect(context(), 0, 0, 120, 60);
  }
  Raster raster(const char* name) { return md10_test::windowRaster(block_->window, std::string("md10_draw_") + name); }

  Session session_{1};
  MdWindowInfo info_{};
  PCT* block_ = nullptr;
};

// The three results of MdwBeginDraw are 0 for a DC newly taken, 1 for one already held and -1 for
// failure. The last line takes the DC again after the test has released it.
TEST_F(Drawing, BeginDrawTakesTheDcOnceAndFailsWithoutAWindow) {
  EXPECT_EQ(MdwBeginDraw(block_), 1);  // held since SetUp
  MdwEndDraw(block_);
  EXPECT_EQ(context()->dc, nullptr);
  // A system caret is hidden while the DC is held, and shown again.
  CreateCaret(block_->window, nullptr, 2, 10);
  ShowCaret(block_->window);
  context()->caretShown = 1;
  context()->caretKind = 2;
  EXPECT_EQ(MdwBeginDraw(block_), 0);
  MdwEndDraw(block_);
  DestroyCaret();
  context()->caretShown = 0;
  // The handle of a destroyed window is not null but no longer names a window, which is the
  // failure wanted here. The block that uses it is built by hand with just its tag, session and
  // window.
  HWND gone = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  DestroyWindow(gone);
  PCT other{};
  std::memcpy(other.links.tag, "PCT ", 4);
  other.session = session_.get();
  other.draw.window = gone;
  EXPECT_EQ(MdwBeginDraw(&other), -1);
  EXPECT_EQ(other.draw.dc, nullptr);
  ASSERT_EQ(MdwBeginDraw(block_), 0);
}

TEST_F(Drawing, PenStylesPiesAndArcs) {
  MdwSetTextColour(context(), kBlack);
  // Style 1 is dotted: gaps along the line; style 0 is solid.
  MdwSetPen(context(), 1, 1);
  MdwDrawLine(context(), 0, 2, 40, 2);
  MdwSetPen(context(), 1, 0);
  MdwDrawLine(context(), 0, 4, 40, 4);
  // Pies and arcs draw with what the caller selected.
  SelectObject(context()->dc, GetStockObject(BLACK_PEN));
  SelectObject(context()->dc, GetStockObject(WHITE_BRUSH));
  // The right and bottom sides of a box are exclusive, so an ellipse in 50 to 90 has its last
  // outline pixel at x = 89. In the same way, the ring that ends at 50 is checked at y = 49.
  const RECT box{50, 0, 90, 40};
  MdwPie(context(), &box, POINT{90, 20});
  const RECT ring{0, 10, 40, 50};
  MdwArc(context(), &ring, POINT{40, 30});
  const Raster r = raster("pens");
  // Counts black pixels along both lines. The dotted count has wide limits, so the test asks for
  // dots and gaps without fixing their exact rhythm.
  int dotted = 0, solid = 0;
  for (int x = 0; x < 40; ++x) {
    dotted += r.at(x, 2) == kBlack;
    solid += r.at(x, 4) == kBlack;
  }
  EXPECT_EQ(solid, 40);
  EXPECT_GT(dotted, 5);
  EXPECT_LT(dotted, 35);
  // A pie whose start and end are one point is the whole ellipse, its
  // inside filled with the brush (white), its outline drawn.
  EXPECT_EQ(r.at(50, 20), kBlack);
  EXPECT_EQ(r.at(89, 20), kBlack);
  EXPECT_EQ(r.at(70, 0), kBlack);
  EXPECT_EQ(r.at(70, 20), kWhite);
  // The arc: the whole ellipse's outline, nothing inside.
  EXPECT_EQ(r.at(0, 30), kBlack);
  EXPECT_EQ(r.at(20, 49), kBlack);
  EXPECT_EQ(r.at(20, 30), kWhite);
}

// The 8-pixel tile starts at the fill's own left edge. From x = 13 its black pixels land on 13,
// 14, 21 and 22. From x = -3 the remainder is -3, so the first tile lies partly outside the window
// and the next one starts at 5, giving 5 and 6.
TEST_F(Drawing, APatternServesOneFillWithItsBrushOriginAtTheSignedRemainder) {
  MdwSetTextColour(context(), kBlack);
  MdwSetBkColour(context(), kWhite);
  // Pattern 3: the tile's drawn pixels are (0,0), (1,0) and (0,1).
  MdwSetPattern(context(), 3);
  MdwFillRect(context(), 13, 0, 16, 8);
  // The fill has used up the brush, so the pattern is set again for the second fill. The third
  // fill gets none and comes out in the plain text colour.
  EXPECT_EQ(context()->patternBrush, nullptr);
  MdwSetPattern(context(), 3);
  MdwFillRect(context(), -3, 8, 16, 8);
  MdwFillRect(context(), 40, 0, 4, 4);  // no pattern left: solid
  const Raster r = raster("pattern");
  ASSERT_EQ(r.width, 120);
  // The scan stops at x = 32 and y = 16, which takes in both patterned fills and leaves out the
  // solid square at x = 40.
  std::vector<std::pair<int, int>> black;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x)
      if (r.at(x, y) == kBlack) black.emplace_back(x, y);
  const std::vector<std::pair<int, int>> expected = {{13, 0}, {14, 0}, {21, 0}, {22, 0}, {13, 1},
                                                     {21, 1}, {5, 8},  {6, 8},  {5, 9}};
  // The expected pixels are written fill by fill, but the scan runs row by row, so they are sorted
  // by y and then by x before the comparison.
  std::vector<std::pair<int, int>> sorted = expected;
  std::sort(sorted.begin(), sorted.end(),
            [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
  EXPECT_EQ(black, sorted);
  for (int y = 0; y < 4; ++y)
    for (int x = 40; x < 44; ++x) EXPECT_EQ(r.at(x, y), kBlack) << x << "," << y;
}

// The red square is filled before mask mode is set. Blue is made the background colour so that an
// opaque pattern would show: the pixels between the black ones must stay red, not turn blue.
TEST_F(Drawing, MaskModeKeepsTheDestinationUnderThePatternsOneBits) {
  MdwSetTextColour(context(), kRed);
  MdwFillRect(context(), 0, 0, 8, 8);
  MdwSetBkColour(context(), kBlue);
  MdwSetRasterMode(context(), MD_RASTER_MASK);
  MdwSetTextColour(context(), kBlack);
  MdwSetPattern(context(), 3);
  MdwFillRect(context(), 0, 0, 8, 8);
  const Raster r = raster("mask");
  EXPECT_EQ(r.at(0, 0), kBlack);
  EXPECT_EQ(r.at(1, 0), kBlack);
  EXPECT_EQ(r.at(0, 1), kBlack);
  EXPECT_EQ(r.at(2, 0), kRed);
  EXPECT_EQ(r.at(5, 5), kRed);
}

// The second row of a thick horizontal line lies above the given one: y = 5 covers rows 4 and 5,
// while 3 and 6 stay white. A vertical line at x = 30 grows to the left and covers 29 and 30.
TEST_F(Drawing, AWidthTwoLineAddsTheLineAboveAndInversionFillsInvert) {
  MdwSetTextColour(context(), kBlack);
  MdwSetPen(context(), 2, 0);
  MdwDrawLine(context(), 0, 5, 10, 5);
  MdwDrawLine(context(), 30, 0, 30, 10);
  MdwSetFillMode(context(), 1);
  MdwFillRect(context(), 50, 0, 4, 4);
  const Raster r = raster("line");
  for (int x = 0; x < 10; ++x) {
    EXPECT_EQ(r.at(x, 5), kBlack) << x;
    EXPECT_EQ(r.at(x, 4), kBlack) << x;
    EXPECT_EQ(r.at(x, 6), kWhite) << x;
    EXPECT_EQ(r.at(x, 3), kWhite) << x;
  }
  EXPECT_EQ(r.at(30, 5), kBlack);
  EXPECT_EQ(r.at(29, 5), kBlack);
  EXPECT_EQ(r.at(31, 5), kWhite);
  EXPECT_EQ(r.at(51, 1), kBlack);  // white inverted
}

// The frame's corners are 2 and 12 with the far side exclusive, so the outer edges lie on 2 and 11
// and the inner ones on 3 and 10. Each point is near the middle of its side, away from the corners
// where two colours meet.
TEST_F(Drawing, ThreeDimensionalFramesPutTheLightAndDarkColoursOnTheirEdges) {
  // Edges: outer top, left, bottom, right; inner top, left, bottom, right.
  const int points[8][2] = {{7, 2}, {2, 7}, {7, 11}, {11, 7}, {7, 3}, {3, 7}, {7, 10}, {10, 7}};
  // One letter stands for each edge, in the order of the points: red is the light colour, blue the
  // dark one, and '-' means that the background still shows.
  const char L = 'L', D = 'D', W = '-';
  const struct {
    const char* name;
    BYTE style;
    char mode;
    // Style 3 swaps light and dark on the inner edges, but mode 'O' gives it the same layout as
    // style 2. Mode 'S' leaves just the outer edges, and style 1 draws nothing.
    char edges[9];
  } cases[] = {{"sunken", 3, 0, {L, L, D, D, D, D, L, L}},
               {"flat", 3, 'O', {L, L, D, D, L, L, D, D}},
               {"raised", 2, 0, {L, L, D, D, L, L, D, D}},
               {"single", 2, 'S', {L, L, D, D, W, W, W, W}},
               {"none", 1, 0, {W, W, W, W, W, W, W, W}}};
  for (const auto& c : cases) {
    // Clears the previous frame, which would otherwise show through where this case draws no edge.
    whiteBackground();
    info_.choice3dMode = c.mode;
    MdwDraw3dFrame(session_.get(), context(), 2, 2, 12, 12, c.style, 1, 4);
    const Raster r = raster(c.name);
    for (int i = 0; i < 8; ++i) {
      const COLORREF want = c.edges[i] == L ? kRed : c.edges[i] == D ? kBlue : kWhite;
      EXPECT_EQ(r.at(points[i][0], points[i][1]), want) << c.name << " edge " << i;
    }
  }
}

// Adds a 16-high font set to the drawing fixture and reads the cell size from its metrics.
// Drawing::TearDown frees the set, so this class needs no clean-up of its own.
class TextRuns : public Drawing {
 protected:
  void SetUp() override {
    Drawing::SetUp();
    session_->fontSet = MdwCreateFontSet(session_.get(), nullptr, 1, 16, MD_FONTSET_HEIGHT);
    ASSERT_NE(session_->fontSet, nullptr);
    // The font set is a global memory block. The record pointer is used only between lock and
    // unlock, and the metrics are copied out while it is locked.
    auto* record = static_cast<MdFontRecord*>(GlobalLock(session_->fontSet));
    cellWidth_ = record->metrics.tmAveCharWidth;
    cellHeight_ = record->metrics.tmHeight;
    GlobalUnlock(session_->fontSet);
    // Drawing::SetUp left white as the text colour, so without this the glyphs would vanish into
    // the background.
    MdwSetTextColour(context(), kBlack);
    MdwSetBkColour(context(), kWhite);
  }
  int cellWidth_ = 0, cellHeight_ = 0;
};

// The full-width black square (0x81 0xA1) fills its em.
const WORD kSquare[2] = {0x81, 0xA1};

// The four runs stand in separate columns of one picture, 20 pixels wide for normal glyphs and 40
// for double-width ones. Ratios are compared with a tolerance of one or two pixels, because scaled
// glyphs need not come out as exact multiples.
TEST_F(TextRuns, EachSizeVariantDrawsGlyphsOfItsWidthAndHeight) {
  const struct {
    BYTE mode;
    int x, y;
  } runs[] = {{0x00, 0, 20}, {MD_CELL_WIDE, 20, 20}, {MD_CELL_TALL, 60, 40}, {MD_CELL_WIDE | MD_CELL_TALL, 80, 40}};
  for (const auto& run : runs)
    MdwDrawTextRun(session_.get(), block_, context(), run.x, run.y, cellWidth_, kSquare, 2, run.mode);
  const std::string png = md10_test::savedPng(block_->window, "md10_draw_sizes");
  const Box normal = md10_test::trimmedBox(png, 0, 0, 20, 60);
  const Box wide = md10_test::trimmedBox(png, 20, 0, 40, 60);
  const Box tall = md10_test::trimmedBox(png, 60, 0, 20, 60);
  const Box both = md10_test::trimmedBox(png, 80, 0, 40, 60);
  // An empty picture would satisfy the ratio checks, since twice nothing is nothing. These two
  // lines rule that out first.
  ASSERT_GT(normal.width, 4);
  ASSERT_GT(normal.height, 4);
  EXPECT_NEAR(wide.width, normal.width * 2, 2);
  EXPECT_NEAR(wide.height, normal.height, 1);
  EXPECT_NEAR(tall.width, normal.width, 1);
  EXPECT_NEAR(tall.height, normal.height * 2, 2);
  EXPECT_NEAR(both.width, normal.width * 2, 2);
  EXPECT_NEAR(both.height, normal.height * 2, 2);
  // A double-height run stands on the line above its cell.
  EXPECT_LT(tall.y, 40);
}

TEST_F(TextRuns, UnicodeSessionsJoinTheTwoCellsOfAWideCharacter) {
  // MdwTextOut is called directly here, so the test selects the font itself. The font handle is
  // copied out under the lock, and the old object goes back into the DC later, before TearDown
  // deletes the font.
  HGDIOBJ old = SelectObject(context()->dc, [&] {
    auto* record = static_cast<MdFontRecord*>(GlobalLock(session_->fontSet));
    HFONT font = record->fonts[MD_FONT_NORMAL];
    GlobalUnlock(session_->fontSet);
    return font;
  }());
  MdwTextOut(session_.get(), context(), 0, 10, kSquare, 2, 0);
  session_->codeKind = MD_CODE_KIND_UNICODE;
  // The two cells join to 0x25 * 256 + 0xA0 = 0x25A0, the same black square that 0x81 0xA1 draws
  // in the first run. All three boxes must therefore be equal in size, also with the clip flag
  // set.
  const WORD square[2] = {0xA0, 0x25};  // U+25A0, low byte in the first cell
  MdwTextOut(session_.get(), context(), 40, 10, square, 2, 0);
  context()->clipFlag = 1;
  MdwTextOut(session_.get(), context(), 80, 10, square, 2, 0);
  SelectObject(context()->dc, old);
  const std::string png = md10_test::savedPng(block_->window, "md10_draw_unicode");
  const Box sjis = md10_test::trimmedBox(png, 0, 0, 40, 60);
  const Box wide = md10_test::trimmedBox(png, 40, 0, 40, 60);
  const Box clipped = md10_test::trimmedBox(png, 80, 0, 40, 60);
  EXPECT_GT(sjis.width, 4);
  EXPECT_EQ(wide.width, sjis.width);
  EXPECT_EQ(wide.height, sjis.height);
  EXPECT_EQ(clipped.width, sjis.width);
  EXPECT_EQ(clipped.height, sjis.height);
}

// The count passed is 1 cell, yet two codes are read for it. With a space as the second code one
// glyph shows; with two letters the ink is wider but must still end within the single cell that
// starts at x = 60.
TEST_F(TextRuns, AHalfWidthRunPutsTwoCodesInACell) {
  const WORD one[2] = {'H', ' '};
  const WORD two[2] = {'H', 'H'};
  MdwDrawTextRun(session_.get(), block_, context(), 10, 10, cellWidth_, one, 1, MD_CELL_HALF | MD_RUN_SINGLE);
  MdwDrawTextRun(session_.get(), block_, context(), 60, 10, cellWidth_, two, 1, MD_CELL_HALF | MD_RUN_SINGLE);
  const std::string png = md10_test::savedPng(block_->window, "md10_draw_half");
  const Box single = md10_test::trimmedBox(png, 0, 0, 50, 60);
  const Box pair = md10_test::trimmedBox(png, 50, 0, 50, 60);
  EXPECT_GT(single.width, 1);
  EXPECT_GT(pair.width, single.width + cellWidth_ / 4);
  // Offsets are within the cropped region, which starts at x = 50.
  EXPECT_GE(50 + pair.x, 60);
  EXPECT_LE(50 + pair.x + pair.width, 60 + cellWidth_);
}

// The display information of the test: every code shows as the black
// square, with the font kind that its first byte names.
int squareWithKinds(WORD code, BYTE, BYTE* output, BYTE* kind) {
  // The kind is the low byte minus 0x40, so code 0x41 asks for kind 1 and 0x42 for kind 2. These
  // select specialFonts[0] and specialFonts[1].
  output[0] = 0x81;
  output[1] = 0xA1;
  *kind = static_cast<BYTE>((code & 0xFF) - 0x40);
  return 0;
}

// Six codes form three parts of two cells, and each part is 32 pixels wide at 16 per cell. The
// middle part uses the 30-high font and must be more than twice as tall as the first. The third
// must match the first again, which shows that the font is switched back.
TEST_F(TextRuns, AVudRunIsDrawnInPartsWithTheFontThatEachCharacterAsks) {
  session_->drawing.specialFonts[0] = MdwCreateFontSet(session_.get(), nullptr, 1, 10, MD_FONTSET_HEIGHT);
  session_->drawing.specialFonts[1] = MdwCreateFontSet(session_.get(), nullptr, 1, 30, MD_FONTSET_HEIGHT);
  ASSERT_TRUE(session_->drawing.specialFonts[0] && session_->drawing.specialFonts[1]);
  const MdVudCharInfoEntry previous = MdwBindVudCharInfo(squareWithKinds);
  const WORD codes[6] = {0x41, 0x41, 0x42, 0x42, 0x41, 0x41};
  const int cell = 16;
  MdwDrawTextRun(session_.get(), block_, context(), 0, 20, cell, codes, 6, MD_RUN_VUD);
  // The binding is shared by the whole program, so the previous entry is restored right after the
  // run is drawn, ahead of any check.
  MdwBindVudCharInfo(previous);
  const std::string png = md10_test::savedPng(block_->window, "md10_draw_vud");
  const Box first = md10_test::trimmedBox(png, 0, 0, 2 * cell, 60);
  const Box second = md10_test::trimmedBox(png, 2 * cell, 0, 2 * cell, 60);
  const Box third = md10_test::trimmedBox(png, 4 * cell, 0, 2 * cell, 60);
  EXPECT_GT(first.height, 4);
  EXPECT_GT(second.height, first.height * 2);
  EXPECT_EQ(third.height, first.height);
}

// Blinking of an I/O window: its procedure runs the steps of timer 456.
class Blinking : public Drawing {
 protected:
  // Gives back the DC that Drawing::SetUp took and starts the test clock from a fixed time.
  // Blinking is switched on in the window information, and the block is told that it has blinking
  // fields.
  void SetUp() override {
    Drawing::SetUp();
    MdwEndDraw(block_);
    ZunTestSetClock(1'800'000'000'000LL);
    info_.switches[MD_SW_BLINK] = 'Y';
    block_->draw.blinkingFields = 2;
  }
  // The timer is killed before the real clock returns, and both happen before the base class
  // cleans up, so no blink step can run on a block that is being taken down.
  void TearDown() override {
    KillTimer(block_->window, MD_BLINK_TIMER);
    ZunTestRealClock();
    Drawing::TearDown();
  }
  // Advances the clock and runs the timer messages that fall due.
  void advance(int ms) {
    // Moving the clock does not run anything by itself. The loop fetches the timer messages of
    // this window, and dispatching them lets the window procedure take its blink steps before the
    // test looks at the phase.
    ZunTestAdvanceClock(ms);
    MSG msg;
    while (PeekMessageA(&msg, block_->window, WM_TIMER, WM_TIMER, PM_REMOVE)) DispatchMessageA(&msg);
  }
  bool hidden() const { return block_->draw.blinkFlags & MD_BLINK_HIDDEN; }
};

// Without an interval the period is 500. The steps reach 400, 600, 1100 and 1600 ms, so each later
// check stands 100 ms after a flip at 500, 1000 and 1500. With 300 the same steps reach 200, 400,
// 700 and 1000.
TEST_F(Blinking, ThePhaseFlipsAtTheIntervalOrEvery500Milliseconds) {
  for (int interval : {0, 300}) {
    info_.blinkTime = static_cast<WORD>(interval);
    // The bit states that blinkTime was given. It is set for 300 and left clear for 0, where the
    // default period applies.
    info_.numbersGiven = interval ? 1u << MD_NUM_BLINKTIME : 0;
    const int period = interval ? interval : 500;
    MdwStartBlinkTimer(block_);
    ASSERT_TRUE(block_->draw.blinkFlags & MD_BLINK_ON);
    EXPECT_FALSE(hidden());
    // The test clock also runs on in real time: a margin on each side.
    advance(period - 100);
    EXPECT_FALSE(hidden()) << interval;
    advance(200);
    EXPECT_TRUE(hidden()) << interval;
    advance(period);
    EXPECT_FALSE(hidden()) << interval;
    advance(period);
    EXPECT_TRUE(hidden()) << interval;
    // Stopping in the hidden phase draws one more step.
    MdwStopBlinkTimer(block_);
    EXPECT_FALSE(hidden());
    EXPECT_FALSE(block_->draw.blinkFlags & MD_BLINK_ON);
    // Two more periods pass to show that the stopped timer no longer flips the phase.
    advance(period * 2);
    EXPECT_FALSE(hidden());
  }
}

// With the switch at 'N' the start is ignored and the flag stays clear. In the second half the
// timer is started and a full period passes, but the hidden window keeps its fields in the visible
// phase.
TEST_F(Blinking, AWindowWithoutBlinkingStartsNoTimerAndAHiddenWindowDoesNotStep) {
  info_.switches[MD_SW_BLINK] = 'N';
  MdwStartBlinkTimer(block_);
  EXPECT_FALSE(block_->draw.blinkFlags & MD_BLINK_ON);
  advance(1000);
  EXPECT_FALSE(hidden());
  info_.switches[MD_SW_BLINK] = 'Y';
  MdwStartBlinkTimer(block_);
  ShowWindow(block_->window, SW_HIDE);
  advance(500);
  EXPECT_FALSE(hidden());
}

}  // namespace
