// Fields drawn from an I/O window's screen planes on a real window of the
// layer, with the session's own font (W and H from its metrics, S = 3):
// runs and their colours, masks of secret fields, shading, underline,
// highlight inversion, character sizes, repaints of cell rectangles, cell
// fills, 3-D borders and drawn button items, judged by their pixels
// (ImageMagick reads the window's PNG).
#include "field_drawing.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame_fixture.h"
#include "raster_fixture.h"

namespace {

using md10_test::FrameSession;
using md10_test::Raster;
using md10_test::savedPng;
using md10_test::shell;
using md10_test::windowRaster;

// Colour indexes as the colour plane stores them. The helper colour() turns one into the COLORREF
// that the pixel checks compare with.
constexpr BYTE kWhite = 0, kRed = 1, kBlue = 4, kBlack = 7, kGrey = 8;
// The default screen has 24 x 6 = 144 cells. The character plane and the cell map hold one element
// a cell, the colour, attribute and shading planes two bytes a cell.
constexpr int kColumns = 24, kLines = 6;

// One cell as a test writes it: addField puts code into the character plane at cell i, and first
// and second into the attribute plane at 2 * i and 2 * i + 1.
struct CellText {
  WORD code;
  BYTE first, second;  // attribute bytes
};

// The vectors own the planes, the field entries and the drawing records, while io_ just points
// into them. Whatever resizes a vector must therefore call attach() before the layer reads io_
// again. A test fills cells through addField, draws with draw or repaint, and judges the result
// from a PNG of the window.
class FieldDrawing : public testing::Test {
 protected:
  // The order matters: the window's size is placed before create(), the cell size is read from the
  // created session, the position is computed from that cell size, and the planes are attached
  // before the I/O window is created and painted.
  void SetUp() override {
    md10_test::EngineEnvironment::installRecorders();
    session_.setPlace(MD_WIN_SIZEX, 420);
    session_.setPlace(MD_WIN_SIZEY, 260);
    ASSERT_EQ(session_.create(), 0);
    session_->lineSpacing = 3;
    ShowWindow(session_->frameWindow, SW_SHOWNORMAL);
    std::memcpy(io_.links.tag, "PCT ", 4);
    io_.kind = MD_PCT_IO_WINDOW;
    io_.session = session_.get();
    io_.cellWidth = session_->cellWidth;
    io_.cellHeight = session_->cellHeight;
    io_.lineSpacing = 3;
    io_.originColumn = 1;
    io_.originLine = 1;
    io_.formColumns = kColumns;
    io_.formLines = kLines;
    // Needs cellWidth, cellHeight and lineSpacing from the lines above, since pitch() reads them
    // from io_. With a cell 16 pixels high the pitch is 16 + 3 = 19 and the bottom 6 * 19 + 1 =
    // 115.
    io_.position = RECT{0, 0, kColumns * io_.cellWidth, kLines * pitch() + 1};
    characters_.assign(kColumns * kLines, 0x20);
    colours_.assign(kColumns * kLines * 2, 0);
    // Even bytes are the foreground and odd bytes the background, so each cell starts black on
    // white.
    for (size_t i = 0; i < colours_.size(); i += 2) colours_[i] = kBlack, colours_[i + 1] = kWhite;
    attributes_.assign(kColumns * kLines * 2, 0);
    shading_.assign(kColumns * kLines * 2, 0);
    map_.assign(kColumns * kLines, MdCellMapEntry{});
    // Room for 16 entries keeps both arrays where they are while a test adds a few fields. Beyond
    // that a push moves them, which the attach() at the end of addField takes care of.
    entries_.reserve(16);
    drawing_.reserve(16);
    attach();
    ASSERT_EQ(MdwCreateIoWindow(session_.get(), &io_), 0);
    MdwShowChildWindow(&io_);
    UpdateWindow(io_.window);
  }
  // Destroys the window while the planes it draws from still exist; the vectors go later, with the
  // fixture object.
  void TearDown() override { MdwDestroyChildWindow(&io_); }

  // The distance from one line's top to the next: character height plus line spacing, which is 3
  // here.
  int pitch() const { return io_.cellHeight + io_.lineSpacing; }
  // Planes of another screen size (the window keeps its size).
  void resizeScreen(int columns, int lines) {
    // Call this before addField, which computes cell indexes from columns_. The colour plane
    // becomes all zero here, not black on white as in SetUp, so cells outside the added fields
    // have index 0 for both colours. Entries already listed keep their old cell indexes.
    io_.formColumns = static_cast<WORD>(columns);
    io_.formLines = static_cast<WORD>(lines);
    columns_ = columns;
    characters_.assign(columns * lines, 0x20);
    colours_.assign(columns * lines * 2, 0);
    attributes_.assign(columns * lines * 2, 0);
    shading_.assign(columns * lines * 2, 0);
    map_.assign(columns * lines, MdCellMapEntry{});
    attach();
  }
  // Taken from io_ at the moment of the call. A copy kept by a test does not follow a later change
  // of the origin or the spacing.
  MdCellMetrics metrics() const { return MdwCellMetricsOf(&io_); }
  // Hands the vectors' current addresses and the entry count to io_. Needed after any change that
  // can move a vector or alter the number of entries, otherwise io_ points at released memory or
  // counts wrongly.
  void attach() {
    io_.characterPlane = characters_.data();
    io_.colourPlane = colours_.data();
    io_.attributePlane = attributes_.data();
    io_.shadingPlane = shading_.data();
    io_.cellMap = map_.data();
    io_.fieldEntries = entries_.data();
    io_.fieldEntryCount = static_cast<WORD>(entries_.size());
    io_.fieldDrawing = drawing_.data();
  }
  // A field of one line at a 1-based cell with its cells' text and
  // colours; its entry's index.
  WORD addField(int line, int column, const std::vector<CellText>& cells, BYTE foreground = kBlack,
                BYTE background = kWhite, BYTE kind = 1) {
    MdIttElement e{};
    e.it_stflg = MD_ENTRY_VISIBLE;
    e.it_fkind = kind;
    e.it_aleng = static_cast<WORD>(cells.size());
    e.it_rgtno = static_cast<WORD>((line - 1) * columns_ + column - 1);
    const WORD index = static_cast<WORD>(entries_.size());
    // Fills the planes and the map for the field's cells. Each map element carries the cell's
    // offset in the field and the entry's index, so a later field on the same cells takes them
    // over.
    for (size_t c = 0; c < cells.size(); ++c) {
      const size_t i = e.it_rgtno + c;
      characters_[i] = cells[c].code;
      attributes_[2 * i] = cells[c].first;
      attributes_[2 * i + 1] = cells[c].second;
      colours_[2 * i] = foreground;
      colours_[2 * i + 1] = background;
      map_[i] = MdCellMapEntry{MD_CELLMAP_FIELD, 0, 0, 0, static_cast<WORD>(c), index};
    }
    entries_.push_back(e);
    drawing_.push_back(MdFieldDrawing{});
    attach();
    return index;
  }
  static std::vector<CellText> text(const std::string& s, BYTE first = 0, BYTE second = 0) {
    std::vector<CellText> cells;
    // Goes through BYTE first so that a character above 0x7F is not sign-extended: 0xE0 becomes
    // 0x00E0, not 0xFFE0.
    for (char c : s) cells.push_back(CellText{static_cast<WORD>(static_cast<BYTE>(c)), first, second});
    return cells;
  }
  // Draws one field by its entry index, without the MdwBeginDraw and MdwEndDraw pair that repaint
  // puts around its call.
  LONG draw(WORD index) { return MdwDrawFieldText(session_.get(), &io_, index, io_.characterPlane); }
  // Uses the constants, not columns_, so it covers the default screen even after resizeScreen.
  LONG repaintAll() {
    const RECT all{1, 1, kColumns, kLines};
    return repaint(all);
  }
  // The rectangle is in 1-based cells with its right column and bottom line included. The result
  // is the number of entries drawn, which the repaint test compares with its fields.
  LONG repaint(const RECT& cells) {
    MdwBeginDraw(&io_);
    const LONG drawn = MdwRepaintCells(io_.window, &io_, io_.characterPlane, &cells);
    MdwEndDraw(&io_);
    return drawn;
  }
  // The running test's name keeps the pictures of different tests apart. The suite's name is not
  // part of it, so tests of the same name in FieldDrawing and ButtonControls would write the same
  // files.
  static std::string fileName(const std::string& name) {
    return std::string("md10_fields_") + testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + name;
  }
  std::string png(const std::string& name) { return savedPng(io_.window, fileName(name)); }
  Raster raster(const std::string& name) { return windowRaster(io_.window, fileName(name)); }
  static long differing(const std::string& a, const std::string& b) {
    // ImageMagick prints the count of differing pixels on the error stream, hence 2>&1; null:
    // discards the difference picture. Output that does not start with a digit, such as an error
    // message, gives -1, so a comparison that failed to run cannot pass as 0 differences.
    const std::string out = shell("compare -metric AE '" + a + "' '" + b + "' null: 2>&1");
    return !out.empty() && std::isdigit(static_cast<unsigned char>(out[0])) ? std::atol(out.c_str()) : -1;
  }
  // The pixels of two cell ranges of one line compared by ImageMagick.
  long differingCells(const std::string& file, int line1, int column1, int line2, int column2, int cells) {
    // Cuts both ranges out of the same picture, character height only, without the line spacing.
    // +repage drops the offset that the crop leaves in the image, so that compare sees two plain
    // pictures of equal size. The two crop files are overwritten by the next call within the same
    // test.
    const MdCellMetrics m = metrics();
    auto crop = [&](int line, int column, const std::string& name) {
      const POINT p = MdwCellToPixel(m, line, column);
      const std::string out = std::string(ZUN_TEST_OUT_DIR) + "/" + fileName(name) + ".png";
      shell("convert '" + file + "' -crop " + std::to_string(cells * m.width) + "x" + std::to_string(m.height) + "+" +
            std::to_string(p.x) + "+" + std::to_string(p.y) + " +repage '" + out + "'");
      return out;
    };
    return differing(crop(line1, column1, "crop_a"), crop(line2, column2, "crop_b"));
  }
  COLORREF colour(BYTE index) const { return MdwColour(session_.get(), index); }
  // Counts pixels of exactly this colour. Right and bottom are exclusive, as usual for a RECT, so
  // cellArea's result can be passed as it is.
  int countIn(const Raster& r, RECT area, COLORREF c) const {
    int n = 0;
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x) n += r.at(x, y) == c;
    return n;
  }
  // The cell rectangle (character height) of cells of a line.
  RECT cellArea(int line, int column, int cells) const {
    const POINT p = MdwCellToPixel(metrics(), line, column);
    return RECT{p.x, p.y, p.x + cells * io_.cellWidth, p.y + io_.cellHeight};
  }

  // Declared before io_ and the planes and therefore destroyed after them, since io_ refers to the
  // session.
  FrameSession session_;
  PCT io_{};
  // The width addField uses for cell indexes; it differs from kColumns once resizeScreen has run.
  int columns_ = kColumns;
  std::vector<WORD> characters_;
  std::vector<BYTE> colours_, attributes_, shading_;
  std::vector<MdCellMapEntry> map_;
  std::vector<MdIttElement> entries_;
  std::vector<MdFieldDrawing> drawing_;
};

TEST_F(FieldDrawing, ReverseCellsBesideNormalCellsAreTwoRunsWithExchangedColours) {
  std::vector<CellText> cells = text("ABCD");
  // Cells 3 and 4 of the field get the reverse attribute, so columns 3 and 4 should show red on
  // blue and columns 5 and 6 blue on red.
  cells[2].first = cells[3].first = MD_PLANE_REVERSE;
  const WORD f = addField(2, 3, cells, kRed, kBlue);
  ASSERT_EQ(draw(f), 0);
  const Raster r = raster("reverse");
  const RECT normal = cellArea(2, 3, 2), reversed = cellArea(2, 5, 2);
  // The pitch above the characters takes each run's background.
  const int top = normal.top - io_.lineSpacing / 2 - io_.lineSpacing % 2;
  // With a spacing of 3, top lies 3 / 2 + 3 % 2 = 2 pixels above the characters, so the two
  // samples read the background and not a letter.
  EXPECT_EQ(r.at(normal.left, top), colour(kBlue));
  EXPECT_EQ(r.at(reversed.left, top), colour(kRed));
  // Each run's text in its foreground: red on blue, then blue on red.
  EXPECT_GT(countIn(r, normal, colour(kRed)), 0);
  // The background must outnumber the text within the cells. That tells red on blue from blue on
  // red, where the mere presence of both colours would not.
  EXPECT_GT(countIn(r, normal, colour(kBlue)), countIn(r, normal, colour(kRed)));
  EXPECT_GT(countIn(r, reversed, colour(kBlue)), 0);
  EXPECT_GT(countIn(r, reversed, colour(kRed)), countIn(r, reversed, colour(kBlue)));
}

TEST_F(FieldDrawing, ASecretFieldMasksStoredCharactersButShowsThoseBeingTyped) {
  // The third cell is marked as changed and must appear as it is, the two others as the password
  // character. The expected picture is therefore the ordinary field "**C" drawn two lines lower.
  session_->passwordCharacter = '*';
  std::vector<CellText> secret = text("ABC");
  secret[2].second = MD_PLANE_CHANGED;
  const WORD f = addField(1, 1, secret);
  drawing_[f].options[0] = MD_FIELD_SECRET;
  entries_[f].it_stflg |= MD_ENTRY_CHANGED;
  const WORD plain = addField(3, 1, text("**C"));
  ASSERT_EQ(draw(f), 0);
  ASSERT_EQ(draw(plain), 0);
  EXPECT_EQ(differingCells(png("secret"), 1, 1, 3, 1, 3), 0);
  // Drawing cleared the changed marks of the entry and of its cells.
  EXPECT_FALSE(entries_[f].it_stflg & MD_ENTRY_CHANGED);
  // The field starts at cell 0, so the second attribute byte of its third cell is at 2 * 2 + 1 =
  // 5.
  EXPECT_FALSE(attributes_[2 * 2 + 1] & MD_PLANE_CHANGED);
  // Drawn again, the third character is masked too.
  ASSERT_EQ(draw(f), 0);
  // With the changed marks gone, the same stored text ABC must now look like three asterisks.
  const WORD allMasked = addField(5, 1, text("***"));
  ASSERT_EQ(draw(allMasked), 0);
  EXPECT_EQ(differingCells(png("secret_stored"), 1, 1, 5, 1, 3), 0);
}

TEST_F(FieldDrawing, ShadingPatternThreeIsLaidOverTheFieldInMaskMode) {
  const WORD f = addField(2, 2, text("    "));
  const size_t first = entries_[f].it_rgtno;
  // The shading plane's pair is a colour and a pattern number. It is set at the field's first cell
  // alone, yet the check below expects the pattern over all four cells. The text is blank so that
  // no glyph disturbs the pattern.
  shading_[2 * first] = kBlack;
  shading_[2 * first + 1] = 3;
  ASSERT_EQ(draw(f), 0);
  const Raster r = raster("shading");
  const RECT band = cellArea(2, 2, 4);
  // Rows of pattern 3: 3F, 7F, then FF; a 0 bit is drawn, from the band's
  // own corner, every 8 pixels.
  for (int x = band.left; x < band.right; ++x)
    for (int y = band.top; y < band.bottom; ++y) {
      // 0x3F is 0011 1111 in binary, so its two leading 0 bits ink columns 0 and 1 of row 0; 0x7F
      // inks column 0 of row 1. A pixel 8 to the right or 8 below falls on the same pattern bit
      // again.
      const int row = (y - band.top) % 8, column = (x - band.left) % 8;
      const bool ink = (row == 0 && column < 2) || (row == 1 && column == 0);
      EXPECT_EQ(r.at(x, y), ink ? colour(kBlack) : colour(kWhite)) << x << "," << y;
    }
}

TEST_F(FieldDrawing, UnderlineStandsOnePixelAboveTheRowBottomInTheUnderlineColour) {
  // The underline colour is given as a letter here, not as an index: 'R' must come out as kRed.
  // The blank text leaves the underline as the one thing drawn in red.
  session_.info()->underlineColour = 'R';
  const WORD f = addField(2, 4, text("    ", 0, MD_PLANE_UNDERLINE));
  const WORD none = addField(4, 4, text("    "));
  ASSERT_EQ(draw(f), 0);
  ASSERT_EQ(draw(none), 0);
  const Raster r = raster("underline");
  const RECT cells = cellArea(2, 4, 4);
  for (int x = cells.left; x < cells.right; ++x) {
    // The bottom is exclusive: for a cell from y = 40 to 60 the last row is 59 and the underline
    // 58. White in rows 57 and 59 shows that the line is one pixel thick.
    EXPECT_EQ(r.at(x, cells.bottom - 2), colour(kRed)) << x;
    EXPECT_EQ(r.at(x, cells.bottom - 1), colour(kWhite)) << x;
    EXPECT_EQ(r.at(x, cells.bottom - 3), colour(kWhite)) << x;
  }
  EXPECT_EQ(countIn(r, cellArea(4, 4, 4), colour(kRed)), 0);
}

TEST_F(FieldDrawing, HighlightInversionIsOnePixelNarrowerForAnInsetField) {
  const struct {
    const char* name;
    BYTE inset;
  } cases[] = {{"plain", 0}, {"inset", 1}};
  for (const auto& c : cases) {
    // Clearing both lists together keeps them in step, as an entry and its drawing record share
    // one index. The new field then gets index 0 again.
    entries_.clear();
    drawing_.clear();
    session_->rules.fieldInset = c.inset;
    const WORD f = addField(2, 3, text("   "), kBlack, kWhite);
    drawing_[f].options[0] = MD_FIELD_HIGHLIGHT;
    // Repaints the window at once, so that the inversion of the previous case does not remain
    // under this one.
    InvalidateRect(io_.window, nullptr, TRUE);
    UpdateWindow(io_.window);
    ASSERT_EQ(draw(f), 0);
    const Raster r = raster(c.name);
    const RECT cells = cellArea(2, 3, 3);
    const int top = cells.top - io_.lineSpacing / 2 - io_.lineSpacing % 2;
    // The whole pitch is inverted: white becomes black.
    EXPECT_EQ(r.at(cells.left, top), c.inset ? colour(kWhite) : colour(kBlack)) << c.name;
    // With the inset, the inverted band loses its first pixel column and keeps its right edge:
    // three cells of 8 pixels give 23 inverted columns instead of 24.
    EXPECT_EQ(r.at(cells.left + 1, top), colour(kBlack)) << c.name;
    EXPECT_EQ(r.at(cells.right - 1, top + pitch() - 1), colour(kBlack)) << c.name;
    EXPECT_EQ(r.at(cells.right, top), colour(kWhite)) << c.name;
  }
  session_->rules.fieldInset = 0;
}

TEST_F(FieldDrawing, AMultiLineFieldDrawsEachLineFromItsOwnRowOfThePlanes) {
  // Eight cells on two lines of four: the second line stands a row lower.
  const WORD f = addField(2, 3, text("ABCD"), kRed, kWhite);
  addField(3, 3, text("EFGH"), kRed, kWhite);
  entries_.pop_back();
  drawing_.pop_back();
  attach();
  // Eight cells on two lines make four a line. The first line starts at cell 26 and the second one
  // screen row later, at 26 + 24 = 50, not at cell 30, which follows the first line directly.
  entries_[f].it_aleng = 8;
  drawing_[f].lines = 2;
  drawing_[f].options[0] = MD_FIELD_HIGHLIGHT;
  ASSERT_EQ(draw(f), 0);
  const Raster r = raster("lines");
  const RECT first = cellArea(2, 3, 4), second = cellArea(3, 3, 4);
  // Both lines inverted over their pitch (white to black, red text to
  // cyan), and nothing beside them.
  const COLORREF inverted = colour(kWhite) ^ 0xFFFFFF, text = colour(kRed) ^ 0xFFFFFF;
  // The sample lies 2 pixels above the characters, inside the line spacing, so it shows that the
  // highlight covers the whole pitch and not just the character height.
  EXPECT_EQ(r.at(first.left, first.top - 2), inverted);
  EXPECT_EQ(r.at(second.left, second.top - 2), inverted);
  EXPECT_GT(countIn(r, first, text), 0);
  EXPECT_GT(countIn(r, second, text), 0);
  EXPECT_EQ(r.at(second.right, second.top), colour(kWhite));
  EXPECT_EQ(countIn(r, cellArea(2, 7, 4), colour(kRed)), 0);
}

TEST_F(FieldDrawing, ANonDisplayRunIsDrawnInTheBackgroundColour) {
  const WORD f = addField(2, 2, text("WXYZ", 0, MD_PLANE_HIDDEN), kBlack, kBlue);
  ASSERT_EQ(draw(f), 0);
  const Raster r = raster("hidden");
  const RECT cells = cellArea(2, 2, 4);
  // All pixels of the cells must be blue, which leaves no room for a trace of the black text.
  EXPECT_EQ(countIn(r, cells, colour(kBlue)), (cells.right - cells.left) * (cells.bottom - cells.top));
}

TEST_F(FieldDrawing, ABlinkingFieldHidesItsTextInTheHiddenPhaseUnlessKeptVisible) {
  const WORD blinking = addField(2, 2, text("BLINK"), kRed, kWhite);
  const WORD kept = addField(4, 2, text("KEPT"), kBlue, kWhite);
  // Both fields are marked through their status flags; what sets the second apart is the option
  // MD_FIELD_BLINK_SHOWN, which keeps its text in the hidden phase.
  entries_[blinking].it_stflg |= 0x10;
  entries_[kept].it_stflg |= 0x20;
  drawing_[kept].options[1] = MD_FIELD_BLINK_SHOWN;
  repaintAll();
  const std::string shown = png("shown");
  // The blink state is set by hand with a count matching the two fields, so the phases change when
  // the test calls MdwBlinkStep: the first call hides the text, the second shows it again, and the
  // picture must then equal the first one exactly.
  io_.draw.blinkFlags = MD_BLINK_ON;
  io_.draw.blinkingFields = 2;
  MdwBlinkStep(&io_);
  const Raster hidden = raster("hidden");
  EXPECT_EQ(countIn(hidden, cellArea(2, 2, 5), colour(kRed)), 0);
  EXPECT_GT(countIn(hidden, cellArea(4, 2, 4), colour(kBlue)), 0);
  MdwBlinkStep(&io_);
  EXPECT_EQ(differing(png("shown_again"), shown), 0);
  io_.draw.blinkFlags = 0;
}

TEST_F(FieldDrawing, DoubleWidthAndDoubleHeightCharactersStayInsideTheirCells) {
  // Style 1 (double width) takes two cells a character; style 2 (double
  // height) stands on the line above as well.
  std::vector<CellText> wide{{'M', MD_PLANE_FIRST | 0x10, 0}, {0, 0x10, 0}};
  // The style sits in the high half of the first attribute byte: 0x10 is style 1, 0x20 style 2.
  // The wide M above needs a second cell with code 0 and the same style but without
  // MD_PLANE_FIRST; the tall one has a single cell.
  std::vector<CellText> tall{{'M', MD_PLANE_FIRST | 0x20, 0}};
  const WORD w = addField(2, 2, wide);
  const WORD t = addField(5, 10, tall);
  const WORD n = addField(2, 10, text("M"));
  ASSERT_EQ(draw(w), 0);
  ASSERT_EQ(draw(t), 0);
  ASSERT_EQ(draw(n), 0);
  const std::string file = png("sizes");
  const MdCellMetrics m = metrics();
  const POINT wp = MdwCellToPixel(m, 2, 2), tp = MdwCellToPixel(m, 5, 10), np = MdwCellToPixel(m, 2, 10);
  const md10_test::Box wideBox = md10_test::trimmedBox(file, wp.x, wp.y, 2 * m.width, m.height);
  const md10_test::Box normalBox = md10_test::trimmedBox(file, np.x, np.y, m.width, m.height);
  // The area begins one pitch higher and is one pitch taller, because a double-height character
  // also covers the line above. The checks take the box's x and y as offsets within the searched
  // area.
  const md10_test::Box tallBox = md10_test::trimmedBox(file, tp.x, tp.y - pitch(), m.width, m.height + pitch());
  EXPECT_GT(wideBox.width, normalBox.width);
  EXPECT_LE(wideBox.x + wideBox.width, 2 * m.width);
  EXPECT_GT(tallBox.height, normalBox.height);
  EXPECT_LE(tallBox.y + tallBox.height, m.height + pitch());
}

// Half-width characters (style 4) take a cell each: every cell shows its
// own character in its left half (whatever the cell width's parity), and
// nothing beyond the field's text is drawn.
TEST_F(FieldDrawing, HalfWidthCharactersStandInTheLeftHalfOfTheirCells) {
  // Each of the three cells carries both style 4 and MD_PLANE_FIRST, as each holds a character of
  // its own.
  const WORD f = addField(2, 2, text("HHH", 0x40 | MD_PLANE_FIRST), kBlack, kWhite);
  ASSERT_EQ(draw(f), 0);
  const Raster r = raster("half");
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const RECT cell = cellArea(2, 2 + k, 1);
    // The glyph may touch the middle; the right part beyond it stays empty.
    const LONG middle = cell.left + (cell.right - cell.left) / 2;
    // In a cell 10 pixels wide, columns 0 to 4 must contain ink and columns 6 to 9 none. Column 5
    // is left unchecked as tolerance for a glyph that reaches the middle.
    const LONG beyond = cell.left + (cell.right - cell.left) * 3 / 5;
    EXPECT_GT(countIn(r, RECT{cell.left, cell.top, middle, cell.bottom}, colour(kBlack)), 0);
    EXPECT_EQ(countIn(r, RECT{beyond, cell.top, cell.right, cell.bottom}, colour(kBlack)), 0);
  }
}

TEST_F(FieldDrawing, ARepaintDrawsEachEntryOnceAndMatchesTheWholeWindow) {
  addField(1, 2, text("ONE"), kRed, kWhite);
  addField(2, 6, text("TWO"), kBlue, kWhite);
  addField(3, 4, text("THREE"), kBlack, kGrey);
  addField(6, 1, text("FAR"), kBlack, kWhite);
  ASSERT_EQ(repaintAll(), 4);
  const std::string whole = png("whole");
  // A rectangle that crosses the three first fields, each drawn once.
  const RECT part{3, 1, 6, 3};
  EXPECT_EQ(repaint(part), 3);
  // Repainting a part over the finished window must not change a pixel.
  EXPECT_EQ(differing(png("part"), whole), 0);
  for (const MdIttElement& e : entries_) EXPECT_FALSE(e.it_stflg & MD_ENTRY_UNDRAWN);
  // An entry that is not visible is not drawn.
  entries_[0].it_stflg &= static_cast<BYTE>(~MD_ENTRY_VISIBLE);
  // ONE is no longer visible, so of the three crossed fields TWO and THREE are left.
  EXPECT_EQ(repaint(part), 2);
}

TEST_F(FieldDrawing, TheWindowSnapshotCarriesTheFields) {
  addField(2, 2, text("SNAP"), kRed, kWhite);
  MpFeedbackArea feedback{};
  // The form name is a field of 8 characters filled completely, with no terminating zero.
  std::memcpy(feedback.formName, "FIELDFRM", 8);
  io_.feedbackArea = &feedback;
  const std::string file = std::string(ZUN_TEST_OUT_DIR) + "/" + fileName("snapshot") + ".emf";
  ASSERT_EQ(MdwSaveWindowMetafile(&io_, file.c_str()), 0);
  // The feedback area is a local variable of this test, so the pointer is taken back once the
  // snapshot is written and does not outlive it in io_.
  io_.feedbackArea = nullptr;
  // Played back on the cleared window, the field's text is there.
  HENHMETAFILE emf = GetEnhMetaFileA(file.c_str());
  ASSERT_NE(emf, nullptr);
  ENHMETAHEADER header{};
  GetEnhMetaFileHeader(emf, sizeof header, &header);
  // The header's bounds include their last column and row, while a RECT excludes them, hence the 1
  // added to right and bottom.
  const RECT bounds{header.rclBounds.left, header.rclBounds.top, header.rclBounds.right + 1,
                    header.rclBounds.bottom + 1};
  HDC dc = GetDC(io_.window);
  HBRUSH white = CreateSolidBrush(colour(kWhite));
  const RECT all{0, 0, kColumns * io_.cellWidth, kLines * pitch()};
  FillRect(dc, &all, white);
  DeleteObject(white);
  ReleaseDC(io_.window, dc);
  // Proves that no red is left in the cells, so red found after the playback must come from the
  // metafile.
  ASSERT_EQ(countIn(raster("cleared"), cellArea(2, 2, 4), colour(kRed)), 0);
  dc = GetDC(io_.window);
  EXPECT_TRUE(PlayEnhMetaFile(dc, emf, &bounds));
  ReleaseDC(io_.window, dc);
  DeleteEnhMetaFile(emf);
  const Raster played = raster("played");
  EXPECT_GT(countIn(played, cellArea(2, 2, 4), colour(kRed)), 0);
}

TEST_F(FieldDrawing, GuidesAreInvertedAndARepaintDrawsThemAgain) {
  addField(2, 2, text("GUIDE"));
  repaintAll();
  const Raster plain = raster("no_guide");
  io_.guideColumn = 4;
  io_.guideRow = 3;
  repaintAll();
  const std::string guided = png("guided");
  const Raster r = raster("guided_raster");
  const MdCellMetrics m = metrics();
  // Guide column 4 stands at the left edge of that column, 4 - 1 = 3 cell widths in, as the
  // window's origin is column 1.
  const int x = m.width * 3;
  const POINT row = MdwCellToPixel(m, 3, 1);
  // Where the guides cross, the two inversions cancel.
  for (int y = 0; y < kLines * pitch(); y += 5) {
    const bool crossing = y >= row.y && y < row.y + m.height;
    // A guide is drawn by inverting the 24 colour bits, so inverting twice gives the plain pixel
    // back. The loop samples every fifth row of the window along the column guide.
    EXPECT_EQ(r.at(x, y), crossing ? plain.at(x, y) : plain.at(x, y) ^ 0xFFFFFF) << y;
  }
  // Column 11 is well away from the column guide, so this pixel shows the row guide's inversion
  // alone.
  EXPECT_EQ(r.at(m.width * 10, row.y), plain.at(m.width * 10, row.y) ^ 0xFFFFFF);
  // Guides already on the window must not be inverted a second time over old pixels, as that would
  // erase them; the repaint has to end in the same picture.
  repaintAll();
  EXPECT_EQ(differing(png("guided_again"), guided), 0);
}

TEST_F(FieldDrawing, ACellRangeFillCoversItsRowsAndTheSpacingBetween) {
  const struct {
    const char* name;
    BYTE inset;
  } cases[] = {{"plain", 0}, {"inset", 1}};
  for (const auto& c : cases) {
    InvalidateRect(io_.window, nullptr, TRUE);
    UpdateWindow(io_.window);
    entries_.clear();
    drawing_.clear();
    const WORD f = addField(2, 3, text("    "));
    const MdFieldRef field = MdwFieldRefOf(&io_, f);
    session_->rules.fieldInset = c.inset;
    io_.fieldColumn = 3;
    const MdFillRequest request{&io_, 3, 2, 5, 3, kRed, &field};
    ASSERT_EQ(MdwFillCellRange(&request), 0);
    const Raster r = raster(c.name);
    const MdCellMetrics m = metrics();
    const POINT from = MdwCellToPixel(m, 2, 3), to = MdwCellToPixel(m, 4, 6);
    // Cell (4, 6) is one line and one column past the range. Taking off the spacing ends the area
    // at the last character row: with a cell height of 16 and a spacing of 3 it is 2 * 19 - 3 = 35
    // pixels high. The inset takes one pixel column off the left.
    const RECT filled{from.x + c.inset, from.y, to.x, to.y - m.spacing};
    const int inside = (filled.right - filled.left) * (filled.bottom - filled.top);
    EXPECT_EQ(countIn(r, filled, colour(kRed)), inside) << c.name;
    // Counting over the whole window as well shows that nothing outside the rectangle was filled.
    EXPECT_EQ(countIn(r, RECT{0, 0, r.width, r.height}, colour(kRed)), inside) << c.name;
  }
  session_->rules.fieldInset = 0;
}

TEST_F(FieldDrawing, ThreeDimensionalBordersFollowTheKindsSwitchesAndColours) {
  const WORD f = addField(3, 4, text("    "), kBlack, kWhite, 1);
  const MdCellMetrics m = metrics();
  const POINT p = MdwCellToPixel(m, 3, 4);
  // Edge placement: the rectangle of the formula, without the half cell.
  session_->rules.edgePlacement = 1;
  const int left = p.x, right = p.x + 4 * m.width;
  // With a spacing of 3 and a cell 16 pixels high at y = 50, top is 50 - 1 = 49 and bottom 49 + 2
  // + 16 + 1 = 68. Bottom is exclusive, so the border's last row is 67.
  const int top = p.y - m.spacing / 2;
  const int bottom = top + (m.spacing + 1) / 2 + m.height + 1;
  // Two cases must draw nothing: one with neither switch set and one whose colours are the two
  // default indexes. The others give the colours expected at the outer top left corner and one
  // pixel further in; the sunken border differs from the raised one in the inner pixel.
  const struct {
    const char* name;
    MdBorderKind kind;
    BYTE wide;
    bool drawn;
    COLORREF topLeft, innerTopLeft;
  } cases[] = {
      {"no_switch", {0, 0, kRed, kBlue}, 0, false, 0, 0},
      {"default_pair", {1, 0, MD_INDEX_FOREGROUND, MD_INDEX_BACKGROUND}, 0, false, 0, 0},
      {"raised", {1, 0, kRed, kBlue}, 0, true, colour(kRed), colour(kRed)},
      {"sunken", {0, 1, kRed, kBlue}, 0, true, colour(kRed), colour(kBlue)},
      {"raised_wide", {1, 0, kRed, kBlue}, 1, true, colour(kRed), colour(kRed)},
  };
  for (const auto& c : cases) {
    InvalidateRect(io_.window, nullptr, TRUE);
    UpdateWindow(io_.window);
    // Taken after the repaint and before the border call, as the reference for the cases that must
    // leave the window alone.
    const std::string before = png(std::string(c.name) + "_before");
    session_->rules.borders[0] = c.kind;
    session_->rules.wideBorder = c.wide;
    ASSERT_EQ(MdwDrawFieldFrame(&io_, f), 0);
    if (!c.drawn) {
      EXPECT_EQ(differing(png(c.name), before), 0) << c.name;
      continue;
    }
    const Raster r = raster(c.name);
    // A wide border extends 2 pixels further to the left and to the right, while top and bottom
    // stay as they are.
    const int l = left - (c.wide ? 2 : 0), rr = right + (c.wide ? 2 : 0);
    EXPECT_EQ(r.at(l, top), c.topLeft) << c.name;
    EXPECT_EQ(r.at(l + 1, top + 1), c.innerTopLeft) << c.name;
    EXPECT_EQ(r.at(rr - 1, bottom - 1), colour(kBlue)) << c.name;
    // Just past the right edge and, in the next check, just before the left one: both must still
    // be background, which fixes the border's width exactly.
    EXPECT_EQ(r.at(rr, bottom - 1), colour(kWhite)) << c.name;
    EXPECT_EQ(r.at(l - 1, top), colour(kWhite)) << c.name;
  }
  session_->rules.wideBorder = 0;
  // A double-height field starts one pitch higher and counts twice its lines.
  attributes_[2 * entries_[f].it_rgtno] = MD_PLANE_FIRST | 0x20;
  session_->rules.borders[0] = MdBorderKind{1, 0, kRed, kBlue};
  InvalidateRect(io_.window, nullptr, TRUE);
  UpdateWindow(io_.window);
  ASSERT_EQ(MdwDrawFieldFrame(&io_, f), 0);
  const Raster tall = raster("tall");
  // The top moves up by one pitch and the bottom stays, so the border encloses the character's
  // upper half on the line above.
  EXPECT_EQ(tall.at(left, top - pitch()), colour(kRed));
  EXPECT_EQ(tall.at(right - 1, bottom - 1), colour(kBlue));
  EXPECT_EQ(tall.at(left, top - pitch() - 1), colour(kWhite));
  session_->rules.edgePlacement = 0;
}

TEST_F(FieldDrawing, CursorBordersRedrawThePreviousFieldOnlyWhenItIsAnother) {
  session_->rules.edgePlacement = 1;
  session_->rules.borders[0] = MdBorderKind{1, 0, kRed, kBlue};
  addField(2, 2, text("AAA"));
  addField(4, 2, text("BBB"));
  const MdCellMetrics m = metrics();
  const POINT a = MdwCellToPixel(m, 2, 2), b = MdwCellToPixel(m, 4, 2);
  const int up = m.spacing / 2;
  io_.caretColumn = 3, io_.caretLine = 2;
  io_.lastCursorColumn = 2, io_.lastCursorLine = 2;
  MdwBeginDraw(&io_);
  MdwRedrawCursorBorders(&io_);
  MdwEndDraw(&io_);
  Raster r = raster("same_field");
  EXPECT_EQ(r.at(a.x, a.y - up), colour(kRed));
  EXPECT_EQ(r.at(b.x, b.y - up), colour(kWhite));
  io_.lastCursorLine = 4;
  MdwBeginDraw(&io_);
  MdwRedrawCursorBorders(&io_);
  MdwEndDraw(&io_);
  r = raster("other_field");
  EXPECT_EQ(r.at(b.x, b.y - up), colour(kRed));
  session_->rules.edgePlacement = 0;
}

TEST_F(FieldDrawing, DrawnButtonItemsShowTheirSymbolInGrey) {
  io_.buttonsAsText = 1;
  const struct {
    const char* name;
    BYTE kind;
    // The symbol's two-byte Shift-JIS code; the glyph takes the two blank cells in front of "OK".
    WORD sjis;
  } cases[] = {{"radio", MD_BUTTON_RADIO, 0x819B}, {"check", MD_BUTTON_CHECK, 0x81A0}};
  for (const auto& c : cases) {
    entries_.clear();
    drawing_.clear();
    InvalidateRect(io_.window, nullptr, TRUE);
    UpdateWindow(io_.window);
    const WORD f = addField(2, 2, text("  OK"), kBlack, kWhite, 2 | MD_ENTRY_BUTTON_ITEM);
    drawing_[f].buttonKind = c.kind;
    ASSERT_EQ(draw(f), 0);
    // The same glyph drawn by the layer alone, in grey, two lines lower.
    MdwBeginDraw(&io_);
    // The font record lives in a global memory block, locked just while the font handle is read
    // out of it. The DC used here is the one set up by MdwBeginDraw above.
    HGLOBAL fonts = session_->fontSet;
    auto* record = static_cast<MdFontRecord*>(GlobalLock(fonts));
    SelectObject(io_.draw.dc, record->fonts[MD_FONT_NORMAL]);
    GlobalUnlock(fonts);
    SetBkMode(io_.draw.dc, TRANSPARENT);
    SetTextColor(io_.draw.dc, RGB(128, 128, 128));
    // Lead byte first: 0x819B becomes 0x81, 0x9B.
    const char glyph[2] = {static_cast<char>(c.sjis >> 8), static_cast<char>(c.sjis & 0xFF)};
    const POINT below = MdwCellToPixel(metrics(), 4, 2);
    TextOutA(io_.draw.dc, below.x, below.y, glyph, 2);
    MdwEndDraw(&io_);
    const std::string file = png(c.name);
    EXPECT_EQ(differingCells(file, 2, 2, 4, 2, 2), 0) << c.name;
    const Raster r = raster(std::string(c.name) + "_raster");
    EXPECT_GT(countIn(r, cellArea(2, 4, 2), RGB(128, 128, 128)), 0) << c.name;
    // The field was added with black as its foreground, so finding grey and no black shows that
    // the item's text ignores the plane's colour.
    EXPECT_EQ(countIn(r, cellArea(2, 4, 2), colour(kBlack)), 0) << c.name;
  }
  // A window that hosts the controls draws nothing of the item.
  io_.buttonsAsText = 0;
  InvalidateRect(io_.window, nullptr, TRUE);
  UpdateWindow(io_.window);
  const std::string before = png("hosted_before");
  // Entry 0 is the check item left by the last pass of the loop.
  ASSERT_EQ(draw(0), 0);
  EXPECT_EQ(differing(png("hosted"), before), 0);
}

// Button controls of the window's control table over their items.
class ButtonControls : public FieldDrawing {
 protected:
  // The controls go first, while their parent window and the control table still exist; the base
  // class then destroys the window.
  void TearDown() override {
    MdwDestroyButtons(&io_, &table_);
    FieldDrawing::TearDown();
  }
  // A control for each field of a kind, listed in the control table.
  void listControls(BYTE mark = MD_CONTROL_IS_CONTROL) {
    // Call this after the fields are added, since the entries are numbered from the present list
    // and table_ points into controls_. Controls created earlier must be destroyed before another
    // call, because clearing the list drops their window handles.
    controls_.clear();
    for (WORD i = 0; i < entries_.size(); ++i) controls_.push_back(MdControlEntry{nullptr, i, mark, {0, 0}});
    table_ = MdControlTable{static_cast<WORD>(controls_.size()), controls_.data()};
    io_.controlTable = &table_;
  }
  POINT inWindow(HWND control) const {
    // Converts the control's screen rectangle to coordinates of the I/O window's client area. The
    // result is negative for a control scrolled out to the left or the top.
    RECT r{};
    GetWindowRect(control, &r);
    POINT origin{};
    ClientToScreen(io_.window, &origin);
    return POINT{r.left - origin.x, r.top - origin.y};
  }
  static void pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  std::vector<MdControlEntry> controls_;
  MdControlTable table_{};
};

TEST_F(ButtonControls, AreCreatedHiddenSubclassedCheckedAndDisabled) {
  addField(2, 2, text("ON"), kBlack, kWhite, 2 | MD_ITT_GROUP_FIRST);
  addField(2, 8, text("OFF"), kBlack, kWhite, 2);
  addField(4, 2, text("GO"), kBlack, kWhite, 2);
  drawing_[0].buttonKind = MD_BUTTON_RADIO;
  drawing_[1].buttonKind = MD_BUTTON_CHECK;
  drawing_[2].buttonKind = MD_BUTTON_PUSH;
  listControls();
  // The marks are read when the buttons are created, so they are set before that call.
  controls_[1].mark |= MD_CONTROL_CHECKED | MD_CONTROL_VISIBLE;
  ASSERT_EQ(MdwCreateButtons(&io_, &table_), 0);
  const struct {
    DWORD style;
    bool group;
    bool checked;
    bool visible;
    const char* text;
  } expected[] = {{BS_AUTORADIOBUTTON, true, false, false, "ON"},
                  {BS_AUTOCHECKBOX, false, true, true, "OFF"},
                  {BS_PUSHBUTTON, false, false, false, "GO"}};
  for (WORD i = 0; i < 3; ++i) {
    HWND c = controls_[i].window;
    ASSERT_TRUE(IsWindow(c)) << i;
    EXPECT_EQ(GetParent(c), io_.window);
    // The control's identifier is its index in the table plus MD_CONTROL_ID_BASE.
    EXPECT_EQ(GetDlgCtrlID(c), i + MD_CONTROL_ID_BASE);
    const DWORD style = md10_test::styleOf(c);
    // The low four bits of a button's style hold its type; the other bits are flags.
    EXPECT_EQ(style & 0x0F, expected[i].style) << i;
    EXPECT_EQ((style & WS_GROUP) != 0, expected[i].group) << i;
    EXPECT_EQ(SendMessageA(c, BM_GETCHECK, 0, 0) == BST_CHECKED, expected[i].checked) << i;
    EXPECT_EQ(IsWindowVisible(c) != 0, expected[i].visible) << i;
    EXPECT_FALSE(IsWindowEnabled(c)) << i;
    EXPECT_EQ(GetWindowLongPtrA(c, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&MdwCtrlWindowProc)) << i;
    EXPECT_NE(controls_[i].procedure, nullptr);
    char got[16] = {};
    GetWindowTextA(c, got, sizeof got);
    EXPECT_STREQ(got, expected[i].text);
    // The size of the item's cells with their line spacing.
    RECT r{};
    GetClientRect(c, &r);
    EXPECT_EQ(r.right, static_cast<LONG>(entries_[i].it_aleng * io_.cellWidth));
    EXPECT_EQ(r.bottom, pitch());
  }
  // Destroying the buttons must also reset the handles in the table, so that no entry keeps the
  // handle of a window that is gone.
  ASSERT_EQ(MdwDestroyButtons(&io_, &table_), 0);
  for (const MdControlEntry& e : controls_) EXPECT_EQ(e.window, nullptr);
}

TEST_F(ButtonControls, ArePlacedAtTheRowAndColumnOfTheirCellIndex) {
  resizeScreen(80, 3);
  // Cell index 79 of an 80-column screen is row 1, column 80; 80 is row 2, column 1.
  addField(1, 80, text("A"), kBlack, kWhite, 2);
  addField(2, 1, text("B"), kBlack, kWhite, 2);
  ASSERT_EQ(entries_[0].it_rgtno, 79);
  ASSERT_EQ(entries_[1].it_rgtno, 80);
  listControls(MD_CONTROL_IS_CONTROL | MD_CONTROL_VISIBLE);
  ASSERT_EQ(MdwCreateButtons(&io_, &table_), 0);
  const MdCellMetrics m = metrics();
  const int up = m.spacing / 2;
  const POINT first = inWindow(controls_[0].window), second = inWindow(controls_[1].window);
  // Column 80 starts after 79 cells, and the control's top lies half the spacing, 3 / 2 = 1 pixel,
  // above the characters.
  EXPECT_EQ(first.x, 79 * m.width);
  EXPECT_EQ(first.y, MdwCellToPixel(m, 1, 80).y - up);
  EXPECT_EQ(second.x, 0);
  EXPECT_EQ(second.y, MdwCellToPixel(m, 2, 1).y - up);
  // Scrolled two columns right and one line down, a layout follows.
  io_.originColumn = 3;
  io_.originLine = 2;
  ASSERT_EQ(MdwLayoutControls(&io_, &table_), 0);
  EXPECT_EQ(inWindow(controls_[1].window).x, -2 * m.width);
  EXPECT_EQ(inWindow(controls_[1].window).y, MdwCellToPixel(m, 1, 1).y - up);
  EXPECT_TRUE(IsWindowVisible(controls_[1].window));
}

TEST_F(ButtonControls, ADoubleHeightItemOfHeightFortyMovesUpTwentyAndDownTen) {
  addField(4, 2, {{'A', MD_PLANE_FIRST | 0x20, 0}}, kBlack, kWhite, 2);
  addField(2, 6, text("B"), kBlack, kWhite, 2);
  listControls();
  ASSERT_EQ(MdwCreateButtons(&io_, &table_), 0);
  ASSERT_EQ(MdwMoveControl(&io_, &controls_[0], 10, 100, 30, 40, FALSE), 0);
  // Of the height 40, half is taken off and a quarter added: 100 - 20 + 10 = 90. The ordinary item
  // below stays at the 100 it was given.
  EXPECT_EQ(inWindow(controls_[0].window).y, 90);
  ASSERT_EQ(MdwMoveControl(&io_, &controls_[1], 10, 100, 30, 40, FALSE), 0);
  EXPECT_EQ(inWindow(controls_[1].window).y, 100);
}

TEST_F(ButtonControls, FlagsDisableEnableCheckUncheckAndFocus) {
  addField(2, 2, text("BOX"), kBlack, kWhite, 2);
  drawing_[0].buttonKind = MD_BUTTON_CHECK;
  listControls(MD_CONTROL_IS_CONTROL | MD_CONTROL_VISIBLE);
  ASSERT_EQ(MdwCreateButtons(&io_, &table_), 0);
  HWND c = controls_[0].window;
  auto update = [&](DWORD flags) {
    const MdControlUpdate u{&io_, &controls_[0], flags};
    return MdwUpdateControls(&u);
  };
  SetForegroundWindow(session_->frameWindow);
  // The controls are created disabled, and a disabled window cannot take the keyboard focus, so
  // enabling and focusing are asked for in the same update.
  ASSERT_EQ(update(MD_UPDATE_ENABLE | MD_UPDATE_CHECK | MD_UPDATE_FOCUS), 0);
  EXPECT_TRUE(IsWindowEnabled(c));
  EXPECT_EQ(SendMessageA(c, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(GetFocus(), c);
  ASSERT_EQ(update(MD_UPDATE_UNCHECK), 0);
  EXPECT_EQ(SendMessageA(c, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  ASSERT_EQ(update(MD_UPDATE_DISABLE | MD_UPDATE_PLACE_HIDDEN), 0);
  EXPECT_FALSE(IsWindowEnabled(c));
  EXPECT_TRUE(IsWindowVisible(c)) << "the place alone leaves it as it was";
}

TEST_F(ButtonControls, TheSpaceBarTogglesACheckBoxWhileOtherKeysReachTheIoWindow) {
  addField(2, 2, text("BOX"), kBlack, kWhite, 2);
  drawing_[0].buttonKind = MD_BUTTON_CHECK;
  listControls(MD_CONTROL_IS_CONTROL | MD_CONTROL_VISIBLE);
  ASSERT_EQ(MdwCreateButtons(&io_, &table_), 0);
  HWND c = controls_[0].window;
  const MdControlUpdate enable{&io_, &controls_[0], MD_UPDATE_ENABLE | MD_UPDATE_FOCUS};
  SetForegroundWindow(session_->frameWindow);
  ASSERT_EQ(MdwUpdateControls(&enable), 0);
  // Empties the queue of what creation and focus change left there, so that the checks below see
  // messages caused by the keys alone.
  pump();
  // The control's own messages only: what it posts stays in the queue.
  auto dispatchControl = [&]() {
    // The filter on c leaves messages for the I/O window in the queue, where the test looks for
    // them afterwards.
    MSG msg;
    while (PeekMessageA(&msg, c, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  };
  MSG posted;
  ZunTestKeyDown(VK_SPACE);
  // A check box toggles when the space bar is released, so the key needs both its down and its up
  // event before the state is read.
  ZunTestKeyUp(VK_SPACE);
  dispatchControl();
  EXPECT_EQ(SendMessageA(c, BM_GETCHECK, 0, 0), BST_CHECKED);
  // The space bar belongs to the control, so no key message may have been passed on to the I/O
  // window.
  EXPECT_FALSE(PeekMessageA(&posted, io_.window, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE));
  ZunTestKeyDown(VK_RETURN);
  dispatchControl();
  ASSERT_TRUE(PeekMessageA(&posted, io_.window, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
  EXPECT_EQ(posted.wParam, static_cast<WPARAM>(VK_RETURN));
  // Releases the key and drains the rest, so that neither a held key nor a waiting message reaches
  // a later test.
  ZunTestKeyUp(VK_RETURN);
  pump();
}

TEST_F(ButtonControls, ControlTextFollowsTheSessionsCode) {
  // A Unicode session's text is the cells' UCS-2 text.
  session_->codeKind = MD_CODE_KIND_UNICODE;
  // The double-width character has its code in its first cell and 0 in the second. Three cells
  // therefore give a text of two characters, and the second cell must not add one.
  addField(2, 2, {{0x3042, MD_PLANE_DOUBLE | MD_PLANE_FIRST, 0}, {0, MD_PLANE_DOUBLE, 0}, {'A', 0, 0}}, kBlack, kWhite,
           2);
  listControls();
  ASSERT_EQ(MdwCreateButtons(&io_, &table_), 0);
  WCHAR wide[8] = {};
  GetWindowTextW(controls_[0].window, wide, 8);
  EXPECT_EQ(std::u16string(wide), std::u16string(u"\u3042A"));
  // Must come before the lists are cleared below, as listControls forgets the handles.
  MdwDestroyButtons(&io_, &table_);
  // A VUD session's character that the display information refuses
  // becomes the session's substitute.
  session_->codeKind = 0;
  session_->recordCodeKind = 5;
  session_->substitute[0] = 0x81;
  session_->substitute[1] = 0xA0;
  entries_.clear();
  drawing_.clear();
  addField(3, 2,
           {{'X', 0, 0},
            {0x4142, MD_PLANE_DOUBLE | MD_PLANE_FIRST, MD_PLANE_SPECIAL},
            {0, MD_PLANE_DOUBLE, MD_PLANE_SPECIAL}},
           kBlack, kWhite, 2);
  listControls();
  const MdVudCharInfoEntry previous = MdwBindVudCharInfo([](WORD, BYTE, BYTE*, BYTE*) -> int { return 1; });
  ASSERT_EQ(MdwCreateButtons(&io_, &table_), 0);
  MdwBindVudCharInfo(previous);
  char got[8] = {};
  GetWindowTextA(controls_[0].window, got, sizeof got);
  // Three cells give three bytes: X from its single cell, then the substitute's two bytes in place
  // of the refused double-width character.
  EXPECT_STREQ(got, "X\x81\xA0");
  session_->recordCodeKind = 0;
}

}  // namespace
