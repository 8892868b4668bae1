// The Windows printer back-end below the print API: printer families, print
// methods, shading patterns, spooler retries, paper and bin codes, duplex
// values and the printer open on the layer's printers.
#include "winprinter/winprinter.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "w32base/eventlog.h"
#include "w32base/testapi.h"
#include "winprinter_fixture.h"

// The engine's module instance (the load step is not built in).
HINSTANCE mpModuleInstance() { return nullptr; }

namespace {

using namespace winprinter_test;

// type, deviceOverlays and deviceClass go into the records before the call; the columns from
// family on are what PRINF must hold afterwards. A prefix can need several rows because the other
// inputs count too: KVLBP gives modelKind 0x0B and overlayCapability 0x10 with deviceOverlays 0,
// but 1 and 0x11 with deviceOverlays 1. GDI gets commandSupport 0x1390 with class 2 and 0x139E
// with class 1.
struct Family {
  const char* type;
  BYTE deviceOverlays, deviceClass, options;
  BYTE family, printerClass, modelKind, capByte5, duplexForms, colour;
  WORD commandSupport, overlayCapability;
};

// Every prefix and variation of the family table.
const Family kFamilies[] = {
    {"KVLBP", 0, 2, 0, 1, 3, 0x0B, 14, 0, 0, 0x1390, 0x10},
    {"KVLBP", 1, 2, 0, 1, 3, 1, 14, 0, 0, 0x1390, 0x11},
    {"KVLBP-1X", 1, 2, 0, 1, 3, 0x0B, 0, 0, 0, 0x1390, 0x10},  // series character is '-'
    {"KVLBP1", 1, 2, 0, 1, 3, 1, 0, 0, 0, 0x1390, 0x11},
    {"KVLBP1", 0, 2, 0, 1, 3, 0x0B, 0, 0, 0, 0x1390, 0x10},
    {"KVLBP225PS", 1, 2, 0, 1, 3, 3, 0, 0, 0, 0x1390, 0x10},
    {"KVLBP211PS", 0, 2, 0, 1, 3, 3, 0, 0, 0, 0x1390, 0x10},
    {"KVLBP223D2", 0, 2, 0, 1, 3, 0x0B, 0, 1, 0, 0x1390, 0x10},
    {"KVLBP223D2", 1, 2, 0, 1, 3, 1, 0, 1, 0, 0x1390, 0x11},
    {"KVLBP2999", 1, 2, 0, 1, 3, 1, 0, 0, 0, 0x1390, 0x11},
    {"GDI", 0, 2, 0, 2, 5, 0x0B, 0, 0, 0, 0x1390, 0x10},
    {"GDI", 0, 1, 0, 2, 5, 0x0B, 14, 1, 0, 0x139E, 0x10},
    {"KVPR-6", 0, 2, 0, 3, 2, 0x0B, 0, 0, 0, 0x1390, 0x10},
    {"KVPR-671A", 0, 2, 0, 3, 2, 0x0B, 14, 1, 0, 0x139E, 0x10},
    {"KVPR-67", 0, 2, 0, 3, 2, 0x0B, 0, 0, 0, 0x1390, 0x10},
    {"KVMPP", 0, 2, 0, 4, 2, 0x0B, 0x0E, 3, 1, 0x139E, 0x10},
    {"KVPR-", 0, 2, 0, 5, 1, 0x0B, 0, 0, 0, 0x1390, 0x10},
    {"KVP-PR", 0, 2, 0, 5, 1, 0x0B, 0, 0, 0, 0x1390, 0x10},
    {"KVSP", 0, 2, 0, 6, 1, 0x0B, 0x0E, 3, 1, 0x139E, 0x10},
    {"LIPS3", 0, 2, 0, 7, 3, 0x0B, 0, 0, 0, 0x1390, 0x10},
    {"LIPS3", 1, 2, 0, 7, 3, 5, 0, 0, 0, 0x1390, 0x11},
    {"ESC/Page", 1, 2, 0, 8, 3, 8, 0, 0, 0, 0x1390, 0x11},
    {"C/30", 0, 2, 0, 9, 3, 9, 0, 0, 0, 0x1390, 0x10},
    {"C/Base", 0, 2, 0, 9, 3, 9, 0, 0, 0, 0x1390, 0x10},
    {"KVLP-", 0, 2, 0, 10, 1, 0x0B, 0, 0, 0, 0x1390, 0x10},
    {"KVJP-211", 0, 2, 0, 11, 1, 0x0B, 0, 0, 1, 0x1390, 0x10},
    {"KVJP-210", 0, 2, 0, 11, 1, 0x0B, 0, 0, 0, 0x1390, 0x10},
    {"ESC/P", 0, 2, 0, 2, 5, 0x0B, 0, 0, 0, 0x1390, 0x10},
    {"KVESC/P", 0, 2, 0, 2, 5, 0x0B, 0, 0, 0, 0x1390, 0x10},
    {"", 0, 2, 0, 2, 5, 0x0B, 0, 0, 0, 0x1390, 0x10},
    {"kvlbp", 0, 2, 0, 2, 5, 0x0B, 0, 0, 0, 0x1390, 0x10},  // case-sensitive
};

class FamilyTable : public testing::TestWithParam<Family> {};

// The PRINF is not passed to mpfop_PrtType; it is reached through d.printer, so that link has to
// be set before the call. All three records start zeroed, which lets a field that was not filled
// show up as 0.
TEST_P(FamilyTable, FillsThePrinterInformation) {
  const Family& f = GetParam();
  PRINF p{};
  DITBL d{};
  d.printer = &p;
  d.deviceOverlays = f.deviceOverlays;
  d.deviceClass = f.deviceClass;
  DolpEnvRecord env{};
  // A type shorter than the field keeps the zeros of env{} behind it, and these end the text.
  std::memcpy(env.printerType, f.type, strnlen(f.type, sizeof env.printerType));  // a full field has no NUL
  EXPECT_EQ(mpfop_PrtType(nullptr, &d, &env), 0);
  EXPECT_EQ(p.outputClass, 1);
  EXPECT_EQ(p.family, f.family);
  EXPECT_EQ(p.printerClass, f.printerClass);
  EXPECT_EQ(p.modelKind, f.modelKind);
  EXPECT_EQ(p.capByte5, f.capByte5);
  EXPECT_EQ(p.duplexForms, f.duplexForms);
  EXPECT_EQ(p.colour, f.colour);
  EXPECT_EQ(p.commandSupport, f.commandSupport);
  EXPECT_EQ(p.overlayCapability, f.overlayCapability);
  // The two masks and capByte8 do not depend on the family, so they are constants here and not
  // columns of the table.
  EXPECT_EQ(p.commandMasks[0], 3871);
  EXPECT_EQ(p.commandMasks[1], 26399);
  EXPECT_EQ(p.capByte8, 0x10);
  EXPECT_EQ(p.generalDriver, f.family == 2 ? 1 : 0);
  // The role fields the core reads follow the family's values.
  EXPECT_EQ((p.capabilities & MP_CAP_COLOUR) != 0, f.colour == 1);
  // These flags are derived from commandSupport. 0x1390 contains 0x10 and 0x80 but not 0x02, so it
  // means both barcode flags and no ID reading; 0x139E contains all three bits.
  EXPECT_EQ((p.capabilities & MP_CAP_BARCODE) != 0, (f.commandSupport & 0x10) != 0);
  EXPECT_EQ((p.capabilities & MP_CAP_DRAWN_BARCODE) != 0, (f.commandSupport & 0x80) != 0);
  EXPECT_EQ((p.capabilities & MP_CAP_ID_READ) != 0, (f.commandSupport & 0x02) != 0);
  EXPECT_TRUE(p.capabilities & MP_CAP_LINE_MARKS);
  EXPECT_TRUE(p.doubleByteCaps & MP_TEXTCAP_ROTATION);
}

// gtest numbers the instances by their place in kFamilies, so a row inserted in the middle shifts
// the test names of the rows after it. New rows at the end keep existing test filters valid.
INSTANTIATE_TEST_SUITE_P(Prefixes, FamilyTable, testing::ValuesIn(kFamilies));

// Plain TESTs here share only the suite name with the parameterised fixture. They call
// mpfop_FillFamily directly, with the text and its length, to look at fields the table has no
// column for. p is cleared between calls so that no value of the previous family can pass for a
// new one.
TEST(FamilyTable, FamilyValuesAndOptionBit) {
  PRINF p{};
  DITBL d{};
  d.printer = &p;
  mpfop_FillFamily(&p, &d, "ESC/Page", 8);
  EXPECT_EQ(p.capByte4, 0x36);
  EXPECT_EQ(p.capWord6, 0x1181Cu);
  EXPECT_EQ(p.capByte7, 3);
  p = PRINF{};
  // The option bit stays set for both calls that follow. KVJP-100 is checked with it, and KVPR-123
  // then shows a family whose capByte4 does not react to it.
  d.printerOptions = 0x04;
  mpfop_FillFamily(&p, &d, "KVJP-100", 8);
  EXPECT_EQ(p.capByte4, 0x01);
  p = PRINF{};
  mpfop_FillFamily(&p, &d, "KVPR-123", 8);
  EXPECT_EQ(p.capByte4, 0x13);  // whatever the option bit says
  EXPECT_EQ(p.capByte7, 1);
}

// A type text that fills its 12 bytes without a terminator is compared
// within them (ASan sees any read past the field).
TEST(FamilyTable, UnterminatedTypeTextStaysInItsField) {
  // The text member has exactly 12 bytes, which is why it is filled character by character: a
  // 12-letter string literal would not fit with its terminator in C++.
  struct Case {
    const char text[12];
    BYTE family;
    BYTE modelKind;
  };
  const Case cases[] = {
      {{'K', 'V', 'L', 'B', 'P', '2', '2', '5', 'P', 'S', 'X', 'Y'}, 1, 3},
      {{'K', 'V', 'P', 'R', '-', '6', '7', '1', 'A', 'B', 'C', 'D'}, 3, 0x0B},
      {{'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X'}, 2, 0x0B},
  };
  for (const Case& c : cases) {
    // The copy has a heap block of exactly 12 bytes to itself. Inside Case the family byte follows
    // the text, so reading one byte too far there would stay within the object and go unnoticed.
    auto* heap = new char[12];
    std::memcpy(heap, c.text, 12);
    PRINF p{};
    DITBL d{};
    d.printer = &p;
    mpfop_FillFamily(&p, &d, heap, 12);
    // Trailing letters do not disturb the match: KVLBP225PSXY still gets the PS model kind 3, and
    // KVPR-671ABCD is still family 3. A text that matches no prefix ends as family 2, like the
    // empty one.
    EXPECT_EQ(p.family, c.family);
    EXPECT_EQ(p.modelKind, c.modelKind);
    delete[] heap;
  }
}

// The first five columns are the inputs of the decision, spread over PRINF and DITBL; method is
// the number expected in d.printMethod.
struct Method {
  const char* outputType;
  BYTE modelKind;
  WORD overlayCapability;
  WORD outputMode;
  BYTE driverOverlay;
  BYTE method;
};

// The order of the tests is what the rows pin down. The emf row and the first row with an empty
// type share kind 9, capability 0x11 and driver overlay 2, yet give 1 and 2: the output type is
// looked at before the printer. Its letter case does not matter, as emf, WMF and Bmp show. With
// kind 1, capability 0x11 and no driver overlay, output modes 0x100 and 0x300 give method 3.
TEST(PrintMethod, FirstMatchingTestDecides) {
  const Method cases[] = {
      {"emf", 9, 0x11, 0x100, 2, 1},  {"WMF", 11, 0x10, 0x100, 0, 1}, {"Bmp", 9, 0x10, 0x100, 0, 5},
      {"JPG", 11, 0x10, 0x100, 0, 5}, {"tif", 11, 0x10, 0x100, 0, 5}, {"", 9, 0x11, 0x100, 2, 2},
      {"", 11, 0x10, 0x100, 2, 6},    {"", 1, 0x11, 0x200, 2, 4},     {"", 1, 0x11, 0x100, 0, 3},
      {"", 1, 0x11, 0x300, 0, 3},     {"", 11, 0x11, 0x100, 0, 4},    {"", 1, 0x10, 0x100, 0, 4},
      {"PDF", 1, 0x11, 0x200, 0, 4},
  };
  for (const Method& c : cases) {
    PRINF p{};
    DITBL d{};
    d.printer = &p;
    p.modelKind = c.modelKind;
    p.overlayCapability = c.overlayCapability;
    d.outputMode = c.outputMode;
    d.driverOverlay = c.driverOverlay;
    std::memset(d.outputType, 0, sizeof d.outputType);
    std::memcpy(d.outputType, c.outputType, strnlen(c.outputType, sizeof d.outputType));
    mpfop_prtmethod(nullptr, &d, nullptr);
    EXPECT_EQ(d.printMethod, c.method) << c.outputType << " kind " << int(c.modelKind);
  }
}

// A cleared bit is ink and a set bit is paper, hence 8 minus the number of set bits. Pattern 0
// therefore has eight rows of 0xFF and pattern 10 eight rows of 0x00, which gives 64 ink bits.
TEST(Shading, PatternsHaveTheirInkBitsAndRowPadding) {
  const int inkBits[MP_SHADINGS] = {0, 1, 2, 4, 4, 8, 8, 16, 32, 48, 64};
  for (int i = 0; i < MP_SHADINGS; ++i) {
    WORD rows[8];
    mpShadingPattern(i, rows);
    int ink = 0;
    for (WORD row : rows) {
      // The WORD is read byte by byte in memory order, since a row is a byte string and not a
      // number: the first byte carries the eight pixels and the second only pads the row to 16
      // bits.
      const auto* bytes = reinterpret_cast<const BYTE*>(&row);
      EXPECT_EQ(bytes[1], 0);
      ink += 8 - __builtin_popcount(bytes[0]);
    }
    EXPECT_EQ(ink, inkBits[i]) << "pattern " << i;
  }
  WORD rows[8];
  // Patterns 5 and 6 both have 8 ink bits, so the count cannot tell them apart. Two rows of
  // pattern 6 are compared directly: 0xEE and 0xBB each have two cleared bits, at different
  // positions.
  mpShadingPattern(6, rows);
  EXPECT_EQ(reinterpret_cast<const BYTE*>(&rows[2])[0], 0xEE);
  EXPECT_EQ(reinterpret_cast<const BYTE*>(&rows[6])[0], 0xBB);
}

TEST(Sizes, RoundUpToTenthsAndHundredthsOfAMillimetre) {
  EXPECT_EQ(mpfop_sizeto01mm(7200), 254u);
  EXPECT_EQ(mpfop_sizeto01mm(7201), 255u);
  EXPECT_EQ(mpfop_sizeto01mm(0), 0u);
  EXPECT_EQ(mpfop_sizeto001mm(14400), 5080u);
  EXPECT_EQ(mpfop_sizeto001mm(1), 1u);
}

// ---- paper and bin codes on hand-made capability lists ---------------------------

struct Lists {
  // Names and numbers are separate vectors with separate lengths, so a test can give a list more
  // numbers than names. sizes has no count of its own in DEVTBL and must have one entry for each
  // paper.
  std::vector<std::string> paperNames, binNames;
  std::vector<WORD> papers, bins;
  std::vector<POINT> sizes;
  std::vector<char> paperNameBytes, binNameBytes;

  // Packs the names into fixed-width, zero-filled fields and points the DEVTBL at the vectors'
  // storage. The Lists object must therefore outlive the use of the DEVTBL. After a change of a
  // name, or of a vector's length, into() has to run again, whereas a number overwritten in place
  // is seen at once. A name as long as its field or longer is cut there and has no terminator.
  void into(DEVTBL* b) {
    paperNameBytes.assign(paperNames.size() * MP_PAPER_NAME, 0);
    for (size_t i = 0; i < paperNames.size(); ++i)
      std::memcpy(&paperNameBytes[i * MP_PAPER_NAME], paperNames[i].data(),
                  std::min<size_t>(paperNames[i].size(), MP_PAPER_NAME));
    binNameBytes.assign(binNames.size() * MP_BIN_NAME, 0);
    for (size_t i = 0; i < binNames.size(); ++i)
      std::memcpy(&binNameBytes[i * MP_BIN_NAME], binNames[i].data(),
                  std::min<size_t>(binNames[i].size(), MP_BIN_NAME));
    b->lists.paperCount = WORD(papers.size());
    b->lists.paperNameCount = WORD(paperNames.size());
    b->lists.binCount = WORD(bins.size());
    b->lists.binNameCount = WORD(binNames.size());
    b->lists.papers = papers.data();
    b->lists.bins = bins.data();
    b->lists.paperSizes = sizes.data();
    b->lists.paperNames = reinterpret_cast<char(*)[MP_PAPER_NAME]>(paperNameBytes.data());
    b->lists.binNames = reinterpret_cast<char(*)[MP_BIN_NAME]>(binNameBytes.data());
  }
};

// The second argument is an entry of the code table, not a Windows number: 0 is A3, 1 is A4, 4 is
// B4, 6 is Letter, 9 the user size, 11 the upper bin and 15 the manual bin. The answer is the
// driver's own number for it, or 0 when nothing fits.
TEST(BinMatch, NumberNameContainmentAndSize) {
  DEVTBL b{};
  Lists l;
  l.papers = {300, 301, 9, 302};
  l.paperNames = {"A4 (210 x 297 mm)", "A3", "Letterish", "Free"};
  l.sizes = {{2100, 2970}, {3000, 4300}, {2160, 2790}, {1000, 1000}};
  l.bins = {20, 21, 22};
  l.binNames = {"Side", "Upper tray", "MPF Tray"};
  l.into(&b);
  // Number 9 belongs to the entry named Letterish here, with Letter's size, and it is still the
  // answer for A4. A listed Windows number wins over name and size.
  EXPECT_EQ(mpfop_BinMatch(&b, 1), 9);  // A4: the Windows number is listed
  // Replacing 9 removes the match by number, so the checks below reach the name and size steps. No
  // new into() is needed, because b points at this same element.
  l.papers[2] = 303;
  EXPECT_EQ(mpfop_BinMatch(&b, 1), 300);  // A4 by containment with its size
  EXPECT_EQ(mpfop_BinMatch(&b, 0), 301);  // A3 by name though 2 % too large
  EXPECT_EQ(mpfop_BinMatch(&b, 6), 303);  // Letter by size alone
  EXPECT_EQ(mpfop_BinMatch(&b, 4), 0);    // B4: no name, no size
  EXPECT_EQ(mpfop_BinMatch(&b, 9), 302);  // user size by name
  EXPECT_EQ(mpfop_BinMatch(&b, 15), 22);  // manual: "MPF" contained
  // MPF Tray is still in the list, so this also shows that the bin named exactly Tray is preferred
  // to it. Names are copied by into(), so it must be repeated after each edit.
  l.binNames[0] = "Tray";
  l.into(&b);
  EXPECT_EQ(mpfop_BinMatch(&b, 15), 20);  // "Tray" only by equality
  // Both names have to change: MPF Tray left in place would still answer 22 through "MPF" and hide
  // whether "Tray" is matched inside a longer name.
  l.binNames[0] = "Tray X";
  l.binNames[2] = "Side tray";
  l.into(&b);
  EXPECT_EQ(mpfop_BinMatch(&b, 15), 0);   // never by containment
  EXPECT_EQ(mpfop_BinMatch(&b, 11), 21);  // "Upper" contained
}

// Both names are padded to the exact field width, with the searched word in the last bytes. No
// terminator follows in the field, so a plain string search would run on into whatever comes next,
// while a search that stops too early would miss the word.
TEST(BinMatch, NamesFillingTheirFieldsAreComparedWithinThem) {
  DEVTBL b{};
  Lists l;
  l.papers = {400};
  l.paperNames = {std::string(MP_PAPER_NAME - 2, 'x') + "A4"};
  l.sizes = {{2100, 2970}};
  l.bins = {500};
  l.binNames = {std::string(MP_BIN_NAME - 5, 'y') + "Upper"};
  l.into(&b);
  EXPECT_EQ(mpfop_BinMatch(&b, 1), 400);
  EXPECT_EQ(mpfop_BinMatch(&b, 11), 500);
  // The argument is terminated but the stored field is not, so equality has to be decided over the
  // field's width. A name that is not listed gives 0.
  EXPECT_EQ(mpfop_namenumber(&b, l.paperNames[0].c_str(), 2), 400);
  EXPECT_EQ(mpfop_namenumber(&b, "other", 2), 0);
}

// There are two papers with one name and five bins with four names, so numbers and names cannot be
// paired by index. Both halves of the table then come from fixed values: codes 11 and 12 appear
// although the list has only 9 and 8.
TEST(CodeTable, CountsThatDifferTakeTheDefaults) {
  DEVTBL b{};
  Lists l;
  l.papers = {9, 8};
  l.paperNames = {"A4"};
  l.sizes = {{2100, 2970}, {2970, 4200}};
  l.bins = {7, 1, 4, 2, 3};
  l.binNames = {"Auto", "Tray1", "Manual", "Lower"};
  l.into(&b);
  mpfop_codetable(&b);
  const WORD* codes = mpPaperCodes(&b);
  // Entries 0 to 9 are papers and 10 to 17 are bins. The values are the standard Windows codes,
  // such as 8 for A3 and 9 for A4 in the first half, and 8 for the tractor and 4 for manual feed
  // in the second. 0 marks an entry without a default.
  const WORD expected[18] = {8, 9, 11, 0, 12, 13, 1, 5, 0, 0, 8, 1, 2, 3, 0, 4, 0, 7};
  for (int i = 0; i < 18; ++i) EXPECT_EQ(codes[i], expected[i]) << "entry " << i;
}

TEST(Duplex, NineRowsOfTheSideTable) {
  // The first two flags give the side printed last, the next two the side wanted now. blank is
  // expected when the new page does not fall on the next side: a front after a front, a back after
  // a back, a back with no front before it, or a one-sided page after a lone front. A front
  // followed by its back needs none.
  struct Row {
    bool previousTwo, previousBack, two, back;
    BYTE state;
    bool blank;
  };
  const Row rows[] = {
      {false, false, false, false, 0, false}, {false, false, true, true, 3, true},
      {false, false, true, false, 1, false},  {true, false, false, false, 0, true},
      {true, true, false, false, 0, false},   {true, false, true, false, 1, true},
      {true, false, true, true, 3, false},    {true, true, true, true, 3, true},
      {true, true, true, false, 1, false},
  };
  for (const Row& r : rows) {
    DITBL d{};
    DEVTBL b{};
    // Bit 1 of the state means two-sided and bit 2 means the back was printed, so a front is 1 and
    // a back is 3. b is new for each row, otherwise a new-sheet flag from an earlier row would
    // still be set.
    b.duplexState = BYTE((r.previousTwo ? 1 : 0) | (r.previousBack ? 2 : 0));
    d.duplexPage = r.two ? (r.back ? 0x202 : 0x201) : 0x100;
    const short value = mpfop_duplexvalue(&d, &b);
    EXPECT_EQ(b.duplexState, r.state);
    EXPECT_EQ((b.state & MP_DEVTBL_NEW_SHEET) != 0, r.blank);
    EXPECT_EQ(value, r.two ? DMDUP_VERTICAL : DMDUP_SIMPLEX);
  }
  DITBL d{};
  DEVTBL b{};
  // The binding edge follows the orientation. Code 2 gives the horizontal value and code 3 the
  // vertical one, and bindingBits 0x30 then swaps the result for code 3 back to horizontal.
  d.duplexPage = 0x201;
  d.orientationCode = 2;
  EXPECT_EQ(mpfop_duplexvalue(&d, &b), DMDUP_HORIZONTAL);
  d.orientationCode = 3;  // landscape turned: the portrait value
  EXPECT_EQ(mpfop_duplexvalue(&d, &b), DMDUP_VERTICAL);
  d.bindingBits = 0x30;
  EXPECT_EQ(mpfop_duplexvalue(&d, &b), DMDUP_HORIZONTAL);
  // The calls above left a two-sided state behind, so it is cleared first. Without skipMode the
  // page 0x201 would turn this 0 into 1.
  d.skipMode = 1;
  b.duplexState = 0;
  mpfop_duplexvalue(&d, &b);
  EXPECT_EQ(b.duplexState, 0);  // skipped pages leave the state
}

// The DEVMODE of each row starts as portrait, paper 9, bin 7, one copy and simplex, and the
// returned bits name the fields that had to change: 1 orientation, 2 paper, 4 copies, 8 bin, 32
// duplex. The first row asks for landscape, A4, the upper bin and two copies. A4 is set already,
// so the answer is 1 | 4 | 8 without 2.
TEST(PageDevmode, OrdinaryPathWritesWhatDiffersAndReportsIt) {
  DEVTBL b{};
  Lists l;
  l.papers = {9, 8, 13, 256};
  l.paperNames = {"A4", "A3", "B5", "Free"};
  l.sizes = {{2100, 2970}, {2970, 4200}, {1820, 2570}, {0, 0}};
  l.bins = {7, 1, 2, 4};
  l.binNames = {"Auto", "Upper", "Lower", "Manual"};
  l.into(&b);
  mpfop_codetable(&b);
  struct Case {
    // paperCode and source are the form's own codes and differ from the Windows numbers in paper
    // and bin. Paper code 3 ends as 8 and code 4 as 9; source 3 ends as bin 4. Code 0xFF takes its
    // size from userWidth and userLength.
    BYTE orientation, paperCode, source;
    WORD copies, duplexPage;
    LONG userWidth, userLength;
    const char* paperName;
    DWORD bits;
    short paper, bin, orient, duplex;
  };
  const LONG b5w = 51591, b5l = 72851;  // 182 x 257 mm in 1/7200 inch, rounded up
  const Case cases[] = {
      {2, 4, 1, 2, 0x100, 0, 0, nullptr, 1 | 4 | 8, 9, 1, DMORIENT_LANDSCAPE, DMDUP_SIMPLEX},
      {1, 3, 0x10, 1, 0x100, 0, 0, nullptr, 2, 8, 7, DMORIENT_PORTRAIT, DMDUP_SIMPLEX},
      {0, 22, 7, 1, 0x100, 0, 0, nullptr, 0, 9, 7, DMORIENT_PORTRAIT, DMDUP_SIMPLEX},  // B6 -> A4; entry 14 is 0
      {0, 0, 2, 1, 0x100, 0, 0, nullptr, 8, 9, 2, DMORIENT_PORTRAIT, DMDUP_SIMPLEX},
      {0, 0xFF, 3, 1, 0x100, 0, 0, nullptr, 8, 9, 4, DMORIENT_PORTRAIT, DMDUP_SIMPLEX},  // 0 x 0 keeps the paper
      {0, 0xFF, 0x10, 1, 0x100, b5w, b5l, nullptr, 2, 13, 7, DMORIENT_PORTRAIT, DMDUP_SIMPLEX},
      {0, 21, 0x10, 1, 0x100, 0, 0, "A3", 2, 8, 7, DMORIENT_PORTRAIT, DMDUP_SIMPLEX},
      {3, 4, 0x10, 1, 0x201, 0, 0, nullptr, 1 | 32, 9, 7, DMORIENT_LANDSCAPE, DMDUP_VERTICAL},
  };
  for (const Case& c : cases) {
    PRINF p{};
    p.duplexForms = 1;
    DITBL d{};
    d.printer = &p;
    d.outputMode = 0x100;
    d.orientationCode = c.orientation;
    d.paperCode = c.paperCode;
    d.paperSource = c.source;
    d.pageCopies = c.copies;
    d.duplexPage = c.duplexPage;
    d.userWidth = c.userWidth;
    d.userLength = c.userLength;
    // The name is looked up under the page's paper code. The row with code 21 gives it the name A3
    // and so ends at paper 8; the other rows store a null pointer in their slot.
    d.paperNames[c.paperCode] = c.paperName;
    DEVMODEA dm{};
    // A new DEVMODE for each row keeps the changes of one row from counting as the starting values
    // of the next. driverFields has to agree with dmFields, and duplexState is cleared below for
    // the same reason.
    dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_DEFAULTSOURCE | DM_DUPLEX;
    dm.dmOrientation = DMORIENT_PORTRAIT;
    dm.dmPaperSize = 9;
    dm.dmDefaultSource = 7;
    dm.dmCopies = 1;
    dm.dmDuplex = DMDUP_SIMPLEX;
    b.devMode = &dm;
    b.driverFields = dm.dmFields;
    b.duplexState = 0;
    EXPECT_EQ(mpfop_pagedevmode(&d, &b), c.bits) << int(c.paperCode) << "/" << int(c.source);
    EXPECT_EQ(dm.dmPaperSize, c.paper);
    EXPECT_EQ(dm.dmDefaultSource, c.bin);
    EXPECT_EQ(dm.dmOrientation, c.orient);
    EXPECT_EQ(dm.dmDuplex, c.duplex);
    EXPECT_EQ(dm.dmCopies, c.copies);
  }
}

// feedKind 1 selects the continuous path. Its first effects are the same in all rows: the
// landscape DEVMODE is turned to portrait (bit 1) and the bin goes from 7 to the tractor's 8 (bit
// 8), although the page asks for source 1. The rows differ in how the paper is chosen.
TEST(PageDevmode, ContinuousFormsTakeTheTractorAndTheFormLength) {
  DEVTBL b{};
  Lists l;
  l.papers = {9, 256, 400};
  l.paperNames = {"A4", "User", "Fanfold 15x11"};
  l.sizes = {{2100, 2970}, {0, 0}, {3810, 2794}};
  l.bins = {7, 8};
  l.binNames = {"Auto", "Tractor"};
  l.into(&b);
  mpfop_codetable(&b);
  // The expected bin 8 and paper 256 below come out of these two entries, so the test stops here
  // if the map was not built from the names Tractor and User.
  ASSERT_EQ(mpPaperCodes(&b)[10], 8);
  ASSERT_EQ(mpPaperCodes(&b)[9], 256);
  struct Case {
    BYTE paperCode, mode, byName;
    const char* name;
    DWORD bits;
    short paper, length, width;
  };
  // A page of 7200 x 14400 (1 x 2 inches) below an origin of 720 x 720.
  const Case cases[] = {
      {4, 0, 0, nullptr, 1 | 2 | 8, 256, 508, 254},      // the form's size as a user paper
      {0, 0, 0, nullptr, 1 | 8, 9, 0, 0},                // no paper code: no paper change
      {4, 0, 1, "Fanfold 15x11", 1 | 2 | 8, 400, 0, 0},  // by name
      {4, 2, 0, nullptr, 1 | 2 | 8, 256, 0, 0},          // user size 0 x 0 on a user paper
  };
  for (const Case& c : cases) {
    PRINF p{};
    DITBL d{};
    d.printer = &p;
    d.outputMode = 0x100;
    d.feedKind = 1;
    d.paperSource = 1;
    d.paperCode = c.paperCode;
    d.paperSizeMode = c.mode;
    d.paperByName = c.byName;
    d.paperNames[c.paperCode] = c.name;
    // The page size leaves out the origin, and the form's size is the sum of both: 6480 + 720 =
    // 7200 units or 254 tenths of a millimetre wide, and 13680 + 720 = 14400 units or 508 tenths
    // long.
    d.pageWidth = 7200 - 720;
    d.pageHeight = 14400 - 720;
    b.head.originX = b.head.originY = 720;
    DEVMODEA dm{};
    dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_DEFAULTSOURCE;
    dm.dmOrientation = DMORIENT_LANDSCAPE;
    dm.dmPaperSize = 9;
    dm.dmDefaultSource = 7;
    dm.dmCopies = 1;
    b.devMode = &dm;
    b.driverFields = dm.dmFields;
    EXPECT_EQ(mpfop_pagedevmode(&d, &b), c.bits) << int(c.paperCode) << "/" << int(c.mode);
    EXPECT_EQ(dm.dmOrientation, DMORIENT_PORTRAIT);
    EXPECT_EQ(dm.dmDefaultSource, 8);
    EXPECT_EQ(dm.dmPaperSize, c.paper);
    EXPECT_EQ(dm.dmPaperLength, c.length);
    EXPECT_EQ(dm.dmPaperWidth, c.width);
  }
}

// ---- the layer's printers ------------------------------------------------------

TEST_F(PrinterOutput, RetryDefaultsFollowThePlatformAndTheOpenFlags) {
  // These values are in the fixture's device when the test body starts. Bit 27 of the flags lowers
  // the printer count from 40 to 3. A count passed explicitly, 7 here, replaces both counts, and
  // the interval 2 reaches the printer calls.
  EXPECT_EQ(device_.spoolRetryCount, 3);
  EXPECT_EQ(device_.printerRetryCount, 40);
  EXPECT_EQ(device_.spoolRetryInterval, 5);
  mpRetryDefaults(&device_, 1u << 27, 0, 0);
  EXPECT_EQ(device_.printerRetryCount, 3);
  mpRetryDefaults(&device_, 0, 7, 2);
  EXPECT_EQ(device_.spoolRetryCount, 7);
  EXPECT_EQ(device_.printerRetryCount, 7);
  EXPECT_EQ(device_.printerRetryInterval, 2);
}

TEST_F(PrinterOutput, PageAndDocumentWrappersRetry) {
  addPrinter("WP Retry", "PDF:");
  HDC dc = CreateDCA("WINSPOOL", "WP Retry", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  DEVTBL b{};
  const std::string out = ::testing::TempDir() + "wp_retry.pdf";
  DOCINFOA info{sizeof(DOCINFOA), "retry", out.c_str(), nullptr, 0};
  // The first StartDocA fails with 1722 and the second goes through. The wrapper answers with the
  // number of failed attempts before the success, here 1, and the last error stays readable in the
  // device although the call succeeded in the end.
  ZunTestFailCall("StartDocA", 1, 1722);
  EXPECT_EQ(mpfpg392_startdoc(dc, &device_, &b, &info), 1);
  EXPECT_EQ(device_.lastSpoolerError, 1722u);
  // A page already started is not started again.
  ZunTestResetCallCounts();
  // The first call sets the page flag in b; the second sees it and answers 0 without calling
  // StartPage, which the call count of 1 proves.
  EXPECT_EQ(mpfpg390_startpage(dc, &device_, &b), 0);
  EXPECT_TRUE(b.state & MP_DEVTBL_PAGE_STARTED);
  EXPECT_EQ(mpfpg390_startpage(dc, &device_, &b), 0);
  EXPECT_EQ(ZunTestCallCount("StartPage"), 1);
  // The spooler's cancel ends at once.
  ZunTestFailCall("EndPage", 1, 63);
  // Error 63 is ERROR_PRINT_CANCELLED: no retry, answer -3 and printCancelled set. The page still
  // counts as started, so the next call really ends it, and that success clears printCancelled as
  // well as the page flag.
  EXPECT_EQ(mpfpg391_endpage(dc, &device_, &b), -3);
  EXPECT_EQ(device_.printCancelled, 1);
  EXPECT_EQ(mpfpg391_endpage(dc, &device_, &b), 0);
  EXPECT_EQ(device_.printCancelled, 0);
  EXPECT_FALSE(b.state & MP_DEVTBL_PAGE_STARTED);
  // Count 0: one call; a cancel request ends the retries with -2.
  device_.spoolRetryCount = 0;
  ZunTestFailCall("StartPage", 1, 1722);
  EXPECT_EQ(mpfpg390_startpage(dc, &device_, &b), -1);
  device_.spoolRetryCount = 3;
  ZunTestFailCalls("StartPage", 1, 4, 1722);
  ZunTestResetCallCounts();
  // A count of 3 means three retries after the first attempt, so all four armed failures are used
  // up before the answer -1.
  EXPECT_EQ(mpfpg390_startpage(dc, &device_, &b), -1);
  EXPECT_EQ(ZunTestCallCount("StartPage"), 4);
  b.cancelRequest = 1;
  ZunTestFailCall("StartPage", 1, 1722);
  // Only one failure is armed, so a retry would have succeeded. The answer -2 shows that the
  // cancel request is obeyed before the second attempt.
  EXPECT_EQ(mpfpg390_startpage(dc, &device_, &b), -2);
  b.cancelRequest = 0;
  // None of the failed starts may have left the page flag set. If one had, this call would answer
  // 0 without starting a page and the document would be ended without it.
  EXPECT_EQ(mpfpg390_startpage(dc, &device_, &b), 0);
  EXPECT_EQ(mpfpg391_endpage(dc, &device_, &b), 0);
  EXPECT_EQ(mpfpg393_enddoc(dc, &device_, &b), 0);
  DeleteDC(dc);
  // qpdf has to accept the finished file, so the failures and retries above must not have damaged
  // the document. The check comes after EndDoc and DeleteDC, when the output is complete.
  EXPECT_EQ(std::system(("qpdf --check '" + out + "' >/dev/null 2>&1").c_str()), 0);
}

// The text of a CP932 file in UTF-8 (glibc's iconv judges the log's texts).
std::string utf8FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  iconv_t cd = iconv_open("UTF-8", "CP932");
  // A CP932 byte needs at most three bytes in UTF-8, reached by the half-width katakana, so this
  // buffer cannot be too small. iconv counts room down as it writes, and the length at the end is
  // the size minus what is left.
  std::string out(bytes.size() * 3 + 4, '\0');
  char* from = bytes.data();
  size_t left = bytes.size(), room = out.size();
  char* to = out.data();
  const size_t r = iconv(cd, &from, &left, &to, &room);
  iconv_close(cd);
  // A byte sequence that is not valid CP932 gives an empty text, which then fails the comparison
  // of the records.
  if (r == size_t(-1)) return {};
  out.resize(out.size() - room);
  return out;
}

// The print log's retry file holds one record an attempt: the call's name
// text, the message of the Part's table and the retry count.
TEST_F(PrinterOutput, RetryRecordsInThePrintLog) {
  // The log is opened, linked to the module, given its flags and put into status_ before the first
  // wrapper call, so that the retries below find it. It is closed only after its file has been
  // read.
  DWORD error = 0;
  void* log = mpclg_Open(&error);
  ASSERT_NE(log, nullptr) << error;
  mpclg_Link(log, module_);
  mpLogSetFlags(log, 0x02);
  status_.log = log;
  MpOutput output{};
  output.device = &device_;
  DEVTBL b{};
  b.output = &output;
  addPrinter("WP Logged retry", "PDF:");
  HDC dc = CreateDCA("WINSPOOL", "WP Logged retry", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  const std::string out = ::testing::TempDir() + "wp_logged_retry.pdf";
  DOCINFOA info{sizeof(DOCINFOA), "retry", out.c_str(), nullptr, 0};
  device_.spoolRetryCount = 3;
  ZunTestFailCalls("StartDocA", 1, 2, 1722);
  EXPECT_EQ(mpfpg392_startdoc(dc, &device_, &b, &info), 2);
  ZunTestFailCall("StartPage", 1, 63);
  EXPECT_EQ(mpfpg390_startpage(dc, &device_, &b), -3);
  HANDLE printer = nullptr;
  char name[] = "WP Logged retry";
  ZunTestFailCall("OpenPrinterA", 1, 5);
  EXPECT_EQ(mpfpg395_OpenPrinter(&device_, &b, name, &printer, nullptr), -1);
  // With one retry allowed, two failures with 87 exhaust the attempts. That leads to the closing
  // record for parameter errors, which the single error 5 above does not reach.
  device_.printerRetryCount = 1;
  ZunTestFailCalls("OpenPrinterA", 1, 2, 87);
  EXPECT_EQ(mpfpg395_OpenPrinter(&device_, &b, name, &printer, nullptr), -1);
  EXPECT_EQ(mpfpg393_enddoc(dc, &device_, &b), 0);
  DeleteDC(dc);
  namespace fs = std::filesystem;
  std::string text;
  // The log chooses its own folder below the layer's drive, so the file is searched for by name.
  for (const auto& e : fs::recursive_directory_iterator(fs::path(std::getenv("ZUN_HOME")) / "drive_c"))
    if (e.is_regular_file() && e.path().filename() == "RTY.TMP") text = utf8FileText(e.path());
  mpclg_Close(log);
  status_.log = nullptr;
  using Record = std::tuple<std::string, std::string, unsigned>;
  // One row for each record, in call order. StartDoc fails twice (0 and 1: go on) and then
  // succeeds (2: finished). StartPage stops at the cancel, and OpenPrinter stops at once for error
  // 5. With error 87 it goes on at 0 and 1 and gives up at 2. The final EndDoc succeeds at its
  // first attempt and leaves no record.
  const std::vector<Record> expected = {
      {"StartDoc()", "StartDocでエラーが発生したのでリトライ続行", 0},
      {"StartDoc()", "StartDocでエラーが発生したのでリトライ続行", 1},
      {"StartDoc()", "正常にStartDocが発行できたのでリトライ終了", 2},
      {"StartPage()", "StartPageでERROR_PRINT_CANCELLEDが発生したのでリトライ中断", 0},
      {"OpenPrinter()", "リトライ対象外のエラーが発生したのでリトライ中断", 0},
      {"OpenPrinter()", "リトライ対象のエラーが発生したのでリトライ続行", 0},
      {"OpenPrinter()", "リトライ対象のエラーが発生したのでリトライ続行", 1},
      {"OpenPrinter()", "指定回数繰返したが全てパラメタエラーで失敗したのでリトライ終了", 2},
  };
  const std::string kCall = "[関数名]", kMessage = "[内　容]", kCount = "[回　数]0x";
  std::vector<Record> read;
  std::istringstream lines(text);
  std::string head, call, message, count;
  // A record is four lines. An incomplete one at the end stops the loop and then shows up as a
  // missing row in the comparison.
  while (std::getline(lines, head) && std::getline(lines, call) && std::getline(lines, message) &&
         std::getline(lines, count)) {
    EXPECT_EQ(head, "<リトライ情報>----------");
    ASSERT_EQ(call.rfind(kCall, 0), 0u) << call;
    ASSERT_EQ(message.rfind(kMessage, 0), 0u) << message;
    ASSERT_EQ(count.rfind(kCount, 0), 0u) << count;
    // The count is written in hexadecimal after 0x, which the prefix has already removed; hence
    // base 16.
    read.emplace_back(call.substr(kCall.size()), message.substr(kMessage.size()),
                      unsigned(std::stoul(count.substr(kCount.size()), nullptr, 16)));
  }
  EXPECT_EQ(read, expected) << text;
}

TEST_F(PrinterOutput, ResetDcAnswersTheContextOrZero) {
  addPrinter("WP Reset", "PDF:");
  HDC dc = CreateDCA("WINSPOOL", "WP Reset", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  DEVTBL b{};
  // A call with mode 0 only asks for the size, which includes the driver's private bytes behind
  // DEVMODEA. A plain DEVMODEA would be too small for the call with DM_OUT_BUFFER that fills the
  // block.
  std::vector<BYTE> devMode(DocumentPropertiesA(nullptr, nullptr, const_cast<LPSTR>("WP Reset"), nullptr, nullptr, 0));
  b.secondDevMode = reinterpret_cast<DEVMODEA*>(devMode.data());
  ASSERT_GE(
      DocumentPropertiesA(nullptr, nullptr, const_cast<LPSTR>("WP Reset"), b.secondDevMode, nullptr, DM_OUT_BUFFER), 0);
  ZunTestFailCall("ResetDCA", 1, 1722);
  // Unlike the other wrappers this one answers with a handle, so a retry that succeeded cannot be
  // seen in the result; only lastSpoolerError tells of it. The cancel below gives null.
  EXPECT_EQ(mpfpg394_resetdc(dc, &device_, &b), dc);
  EXPECT_EQ(device_.lastSpoolerError, 1722u);
  ZunTestFailCall("ResetDCA", 1, 63);
  EXPECT_EQ(mpfpg394_resetdc(dc, &device_, &b), nullptr);
  EXPECT_EQ(device_.printCancelled, 1);
  DeleteDC(dc);
}

TEST_F(PrinterOutput, OpenPrinterRetriesOnlyParameterErrors) {
  addPrinter("WP Open", "PDF:");
  DEVTBL b{};
  HANDLE printer = nullptr;
  char name[] = "WP Open";
  ZunTestResetCallCounts();
  ZunTestFailCall("OpenPrinterA", 1, 5);
  // Error 5, access denied, will not go away by waiting, so it ends after one call. Error 87,
  // invalid parameter, is the one that is tried again, and two failures then give the answer 2.
  EXPECT_EQ(mpfpg395_OpenPrinter(&device_, &b, name, &printer, nullptr), -1);
  EXPECT_EQ(ZunTestCallCount("OpenPrinterA"), 1);
  EXPECT_EQ(device_.lastSpoolerError, 5u);
  device_.printerRetryCount = 3;
  ZunTestFailCalls("OpenPrinterA", 1, 2, 87);
  EXPECT_EQ(mpfpg395_OpenPrinter(&device_, &b, name, &printer, nullptr), 2);
  ASSERT_NE(printer, nullptr);
  ZunTestFailCalls("OpenPrinterA", 1, 10, 87);
  HANDLE other = nullptr;
  ZunTestResetCallCounts();
  // Ten failures are armed but only four calls are made, the first and three retries, so the count
  // and not the end of the failures stops the loop.
  EXPECT_EQ(mpfpg395_OpenPrinter(&device_, &b, name, &other, nullptr), -1);
  EXPECT_EQ(ZunTestCallCount("OpenPrinterA"), 4);
  ZunTestFailCall("DocumentPropertiesA", 1, 87);
  // The answer is the driver's own size and not the number of retries, so the one failure before
  // it stays invisible here.
  EXPECT_GT(mpfpg396_DocumentProperties(&device_, &b, nullptr, printer, name, nullptr, nullptr, 0), 0);
  ClosePrinter(printer);
}

TEST_F(PrinterOutput, OpensOnPdfAndPngPrintersWithTheirLists) {
  // Each paper is number, name, width and length in tenths of a millimetre, and each bin is number
  // and name. The last bin, 3, has an empty name, which gives five bins but four names and so
  // makes the counts differ on purpose.
  addPrinter("WP Pdf", "PDF:", "9,A4 (210 x 297 mm),2100,2970;8,A3,2970,4200;256,Free,1000,1000",
             "7,Auto;1,Upper;2,Lower;4,Manual;3,");
  addPrinter("WP Png", "PNG:");
  for (const char* name : {"WP Pdf", "WP Png"}) {
    std::strcpy(first_, name);
    device_.firstPrinter = first_;
    char answer[MP_PRINTER_NAME] = {};
    device_.printerAnswers[0] = answer;
    DEVTBL* b = open();
    ASSERT_NE(b, nullptr) << name << " " << statusCode();
    EXPECT_STREQ(b->head.tag, "DEVTBL");
    EXPECT_STREQ(b->overlayControl->tag, "OVLCTL");
    EXPECT_STREQ(b->fonts->tag, "FONTTBL");
    // The font table carries the same block handle as the DEVTBL it belongs to.
    EXPECT_EQ(b->fonts->block, b->block);
    EXPECT_STREQ(answer, name);
    EXPECT_NE(b->printerDc, nullptr);
    ASSERT_NE(b->devMode, nullptr);
    EXPECT_EQ(b->devModeSize, DWORD(b->devMode->dmSize + b->devMode->dmDriverExtra));
    EXPECT_EQ(printer_.resolutionX, GetDeviceCaps(b->printerDc, LOGPIXELSX));
    EXPECT_TRUE(printer_.functionFlags & 0x20);
    for (const MpShading& s : std::vector<MpShading>(b->shadings, b->shadings + MP_SHADINGS))
      EXPECT_NE(s.brush, nullptr);
    // The expected list comes straight from the driver through DeviceCapabilitiesA, so the check
    // holds for the PNG printer too, whose papers the test does not set.
    const int papers = DeviceCapabilitiesA(name, nullptr, DC_PAPERS, nullptr, nullptr);
    EXPECT_EQ(b->lists.paperCount, papers);
    std::vector<POINT> sizes(papers);
    DeviceCapabilitiesA(name, nullptr, DC_PAPERSIZE, reinterpret_cast<LPSTR>(sizes.data()), nullptr);
    for (int i = 0; i < papers; ++i) EXPECT_EQ(b->lists.paperSizes[i].x, sizes[i].x);
    const WORD* codes = mpPaperCodes(b);
    if (std::string(name) == "WP Pdf") {
      EXPECT_EQ(b->lists.binCount, 5);
      EXPECT_EQ(b->lists.binNameCount, 4);
      EXPECT_EQ(codes[0], 8);
      EXPECT_EQ(codes[1], 9);
      EXPECT_EQ(codes[9], 256);
      // No bin 8 is listed, so the 8 can only be a default. The papers have equal counts and are
      // matched normally, which is why entry 9 is 256, the number of Free.
      EXPECT_EQ(codes[10], 8);  // bins take the defaults
      EXPECT_EQ(codes[15], 4);
      LONG w = 1, h = 2;
      mpfop_papersize(b, "Free", &w, &h);
      // 1000 tenths of a millimetre give 28346 units of 1/7200 inch, with the fraction cut off.
      // For the name that is not listed, h must still hold the length of Free.
      EXPECT_EQ(w, 1000 * 7200 / 254);
      mpfop_papersize(b, "Nowhere", &w, &h);
      EXPECT_EQ(h, 1000 * 7200 / 254);
      LONG margins[2] = {};
      mpfop_physofs(&device_, b, margins);
      // The printer's margin of 5 mm is about 1417 units. The tolerance of 30 units, roughly 0.1
      // mm, takes up the rounding to whole device pixels.
      EXPECT_NEAR(margins[0], 5 * 7200 / 25.4, 30);
    }
    EXPECT_EQ(mpfcl_close(&status_, &device_, &b->head), 0);
  }
}

// With printer logging on, the open writes the printer's records and the
// working DEVMODE's into the log's printer file: the bin and paper tables
// of the capability lists with their numbers and sizes, the paper and bin
// map, the capabilities and device capabilities of the context.
TEST_F(PrinterOutput, PrinterAndDevmodeRecordsInThePrintLog) {
  addPrinter("WP Logged", "PDF:", "9,A4 (210 x 297 mm),2100,2970;8,A3,2970,4200", "7,Auto;1,Upper;3,");
  DWORD error = 0;
  void* log = mpclg_Open(&error);
  ASSERT_NE(log, nullptr) << error;
  mpclg_Link(log, module_);
  mpLogSetFlags(log, 0x02);
  status_.log = log;
  std::strcpy(first_, "WP Logged");
  device_.firstPrinter = first_;
  DEVTBL* b = open();
  ASSERT_NE(b, nullptr) << statusCode();
  // Read before the close, since b and its printer context must not be used after it.
  const int dpi = GetDeviceCaps(b->printerDc, LOGPIXELSX);
  EXPECT_EQ(mpfcl_close(&status_, &device_, &b->head), 0);
  namespace fs = std::filesystem;
  std::string records;
  for (const auto& e : fs::recursive_directory_iterator(fs::path(std::getenv("ZUN_HOME")) / "drive_c"))
    if (e.is_regular_file() && e.path().filename() == "PRT.TMP") {
      std::ifstream in(e.path(), std::ios::binary);
      records.assign(std::istreambuf_iterator<char>(in), {});
    }
  mpclg_Close(log);
  status_.log = nullptr;
  // The log is searched for single lines, so text between them may change. Bin names are padded so
  // that the numbers line up, which makes the blanks part of the expected text, and a paper row
  // gives the length before the width.
  for (const std::string& line :
       {std::string("\"WP Logged\""), std::string("\"Auto\"                    \t7"),
        std::string("\"Upper\"                   \t1"), std::string("\t9\t2970\t2100"), std::string("\t8\t4200\t2970"),
        std::string("MAP_A3\t8"), std::string("MAP_A4\t9"), std::string("MAP_HOPPER1\t1"),
        std::string("[Other ExApi_DeviceCapabilities Infomation]"), "LOGPIXELSX\t" + std::to_string(dpi),
        std::string("[DEVMODE struct Infomation]"), std::string("lpdevmode->dmDeviceName\t\"WP Logged\"")})
    EXPECT_NE(records.find(line), std::string::npos) << line << " in\n" << records;
  // The bin without a name is left out of the table.
  EXPECT_EQ(records.find("\"\"                        \t3"), std::string::npos) << records;
}

TEST_F(PrinterOutput, FallsBackToTheDefaultPrinter) {
  addPrinter("WP Default", "PDF:");
  ASSERT_TRUE(SetDefaultPrinterA("WP Default"));
  std::strcpy(first_, "WP Missing");
  device_.firstPrinter = first_;
  DEVTBL* b = open();
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(b->printerName, "WP Default");
  // The fallback is no error: the status stays 00, and the caller learns of the change only from
  // the printer name.
  EXPECT_EQ(statusCode(), "00");
  mpfcl_close(&status_, &device_, &b->head);
  // A second choice that fails falls back silently; the no-fallback flag fails.
  device_.firstPrinter = nullptr;
  char second[] = "WP Missing";
  device_.secondPrinter = second;
  b = open();
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(b->printerName, "WP Default");
  mpfcl_close(&status_, &device_, &b->head);
  // Same missing second choice as before, now with the flag set: no DEVTBL comes back, and the
  // status pair 10 / 0x0210 tells why.
  device_.noFallback = 1;
  EXPECT_EQ(open(), nullptr);
  EXPECT_EQ(statusCode(), "10");
  EXPECT_EQ(detail(), 0x0210);
}

TEST_F(PrinterOutput, PreviewWithoutPrinterOpensOnTheScreen) {
  std::strcpy(first_, "WP Missing");
  device_.firstPrinter = first_;
  // With noFallback and a missing printer the open would normally fail. previewMode 1 makes it
  // succeed on a context for the display instead, which bit 0x01 of displayFlag reports.
  device_.noFallback = 1;
  device_.previewMode = 1;
  DEVTBL* b = open();
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(device_.displayFlag & 0x01);
  EXPECT_NE(b->printerDc, nullptr);
  mpfcl_close(&status_, &device_, &b->head);
}

TEST_F(PrinterOutput, CallerDevmodeSmallerThanItsHeaderFails) {
  addPrinter("WP Caller", "PDF:");
  std::strcpy(first_, "WP Caller");
  device_.firstPrinter = first_;
  DWORD error = 0;
  // The block has room for the public DEVMODEA only, while its header announces 64 more bytes of
  // driver data. The sizes must be compared before the DEVMODE is used, otherwise those 64 bytes
  // would be read from behind the block. The detail code 0x0216 keeps this case apart from a
  // missing printer, which gives 0x0210.
  const DWORD small = sizeof(DEVMODEA);
  HGLOBAL memory = ExMpMemAlloc(small, &error);
  auto* dm = static_cast<DEVMODEA*>(ExMpMemLock(memory, &error));
  std::memset(dm, 0, small);
  dm->dmSize = sizeof(DEVMODEA);
  dm->dmDriverExtra = 64;  // more than the block holds
  ExMpMemUnlock(memory);
  device_.callerDevModeFlag = 1;
  device_.callerDevMode = memory;
  device_.callerDevModeSize = small;
  EXPECT_EQ(open(), nullptr);
  EXPECT_EQ(statusCode(), "10");
  EXPECT_EQ(detail(), 0x0216);
  // The memory stays the caller's even when the open fails, so it is freed here.
  ExMpMemFree(memory);
}

TEST_F(PrinterOutput, OutsideDevmodeModuleAdjustsEachPage) {
  addPrinter("WP Module", "PDF:");
  // The module path and the two WP_ variables have to be set before open(), which loads the
  // module.
  setenv("ZUN_MODULE_PATH", MP10_FAKE_MODULES, 1);
  const std::string log = ::testing::TempDir() + "wp_devmode.log";
  // Only the first line is read further down, so a log left by an earlier run must not be there.
  std::remove(log.c_str());
  setenv("WP_DEVMODE_LOG", log.c_str(), 1);
  setenv("WP_DEVMODE_COPIES", "3", 1);
  std::strcpy(first_, "WP Module");
  device_.firstPrinter = first_;
  std::strcpy(device_.extensionModule, "wpdmext");
  std::strcpy(device_.extensionParameter, "P1");
  char form[] = "C:\\forms\\INVOICE.pmd";
  device_.formName = form;
  device_.pageCounter = 4;
  DEVTBL* b = open();
  ASSERT_NE(b, nullptr) << statusCode();
  ASSERT_NE(b->extension.entry, nullptr);
  // The module is called when a page is set up, and its change lands in secondDevMode. Its log
  // line shows what it was given: the form's file name without the folder, the parameter text, and
  // the page number 5, one more than the pageCounter of 4.
  EXPECT_EQ(mpfpg340_intdv(&status_, &device_, b), 0);
  EXPECT_EQ(b->secondDevMode->dmCopies, 3);
  std::ifstream in(log);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "INVOICE.pmd|P1|5");
  mpfcl_close(&status_, &device_, &b->head);
  // A module that is missing leaves the open successful.
  std::strcpy(device_.extensionModule, "wpnomodule");
  b = open();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->extension.module, nullptr);
  // Without a module the page setup has nothing to call and still answers 0.
  EXPECT_EQ(mpfpg340_intdv(&status_, &device_, b), 0);
  mpfcl_close(&status_, &device_, &b->head);
  unsetenv("WP_DEVMODE_COPIES");
}

TEST_F(PrinterOutput, PrintDialogAnswersFromTheLayer) {
  addPrinter("WP Dialog", "PDF:");
  addPrinter("WP Chosen", "PDF:");
  std::strcpy(first_, "WP Dialog");
  auto env = std::make_unique<DolpEnvRecord>();
  device_.environment = env.get();
  // Mode 1: a cancelled dialog goes on with the configured printer.
  device_.firstPrinter = first_;
  device_.dialogMode = 1;
  // The answer is armed before open(), because the dialog is run from inside it.
  ZunTestAnswerPrintDialog(PD_RESULT_CANCEL, nullptr, nullptr, 0, 0);
  DEVTBL* b = open();
  ASSERT_NE(b, nullptr) << statusCode();
  EXPECT_STREQ(b->printerName, "WP Dialog");
  mpfcl_close(&status_, &device_, &b->head);
  // OK: the chosen printer is used and the dialog's DEVMODE is the base.
  ZunTestAnswerPrintDialog(PD_RESULT_PRINT, "WP Chosen", nullptr, 0, 2);
  b = open();
  ASSERT_NE(b, nullptr) << statusCode();
  EXPECT_STREQ(b->printerName, "WP Chosen");
  // One flag records that the dialog was confirmed, the other that its DEVMODE was taken over as
  // the base for the output.
  EXPECT_TRUE(b->state & MP_DEVTBL_DIALOG_OK);
  EXPECT_TRUE(b->state & MP_DEVTBL_DIALOG_DEVMODE);
  mpfcl_close(&status_, &device_, &b->head);
  // Mode 2: cancelling stops the job.
  device_.firstPrinter = first_;
  // 3 is bit 1, show the dialog, together with bit 2. With that second bit a cancel gives the
  // status 9L and no DEVTBL, where mode 1 alone went on printing.
  device_.dialogMode = 3;
  ZunTestAnswerPrintDialog(PD_RESULT_CANCEL, nullptr, nullptr, 0, 0);
  EXPECT_EQ(open(), nullptr);
  EXPECT_EQ(statusCode(), "9L");
  EXPECT_EQ(detail(), 0x0210);
}

// Dialog mode bit 2 presets the dialog: it opens on the first-choice
// printer (not the default one) with the form's page attributes in its
// DEVMODE, which the output then prints with.
TEST_F(PrinterOutput, DialogPresetCarriesThePrinterAndTheFormsPaper) {
  const char* papers = "9,A4 (210 x 297 mm),2100,2970;8,A3,2970,4200";
  addPrinter("WP Preset default", "PDF:", papers);
  addPrinter("WP Preset", "PDF:", papers);
  // The default printer and the first choice must differ, or the two cases could not be told
  // apart.
  ASSERT_TRUE(SetDefaultPrinterA("WP Preset default"));
  std::strcpy(first_, "WP Preset");
  device_.orientationCode = 1;
  device_.paperCode = 3;  // A3
  device_.paperSource = 0x10;
  device_.pageCopies = 1;
  device_.duplexPage = 0x100;
  struct Case {
    BYTE dialogMode;
    const char* printer;
    short paper;
  };
  // The answer names no printer, so the result shows where the dialog opened. Mode 1 ends on the
  // default printer with its own paper 9. Adding bit 4 ends on the first choice with paper 8,
  // which is the form's code 3 for A3. firstPrinter is set again so that both cases start alike.
  for (const Case& c : {Case{1, "WP Preset default", 9}, Case{1 | 4, "WP Preset", 8}}) {
    device_.firstPrinter = first_;
    device_.dialogMode = c.dialogMode;
    ZunTestAnswerPrintDialog(PD_RESULT_PRINT, nullptr, nullptr, 0, 1);
    DEVTBL* b = open();
    ASSERT_NE(b, nullptr) << statusCode();
    EXPECT_STREQ(b->printerName, c.printer) << int(c.dialogMode);
    ASSERT_NE(b->devMode, nullptr);
    EXPECT_EQ(b->devMode->dmPaperSize, c.paper) << int(c.dialogMode);
    mpfcl_close(&status_, &device_, &b->head);
  }
}

TEST(DialogPages, RangesIntoThePageSelection) {
  auto env = std::make_unique<DolpEnvRecord>();
  DITBL d{};
  d.environment = env.get();
  // The first range is given backwards and has to be read as 3 to 5; the second holds a single
  // page.
  PRINTPAGERANGE ranges[2] = {{5, 3}, {9, 9}};
  ExMpPrintDialogRequest r{};
  r.pageSelection = EXMP_PAGES_NUMBERS | EXMP_PAGES_NEWER_DIALOG;
  r.pageRanges = 2;
  r.ranges = ranges;
  ASSERT_EQ(mpfop_dlgpages(&d, &r), 0);
  const BYTE* bits = env->pageSelectionBitmap;
  // Page n is bit n counted from the highest bit of byte 0: page 9 is mask 0x40 in byte 1. Bit 0
  // belongs to no page and says that a selection is in force.
  auto selected = [bits](int page) { return (bits[page / 8] & (0x80 >> (page % 8))) != 0; };
  EXPECT_TRUE(bits[0] & 0x80);
  for (int page = 1; page <= 10; ++page) EXPECT_EQ(selected(page), (page >= 3 && page <= 5) || page == 9) << page;
  // Page 0 cannot be selected because its bit is the flag, and page 100000 is refused as too high.
  // Either one rejects the request as a whole and clears the flag, although the second range is
  // still valid.
  for (const PRINTPAGERANGE bad : {PRINTPAGERANGE{0, 4}, PRINTPAGERANGE{1, 100000}}) {
    ranges[0] = bad;
    EXPECT_EQ(mpfop_dlgpages(&d, &r), -1);
    EXPECT_FALSE(bits[0] & 0x80);
  }
  // The older dialog's one pair.
  r = ExMpPrintDialogRequest{};
  r.pageSelection = EXMP_PAGES_NUMBERS;
  r.fromPage = 12;
  r.toPage = 11;
  // The pair 12 to 11 is turned round like a range of the newer dialog.
  ASSERT_EQ(mpfop_dlgpages(&d, &r), 0);
  EXPECT_TRUE(selected(11) && selected(12));
}

// ---- a CUPS queue -----------------------------------------------------------------

TEST_F(CupsQueueOutput, OpensWithThePapersAndBinsOfTheQueue) {
  std::strcpy(first_, "wpq");
  device_.firstPrinter = first_;
  DEVTBL* b = open();
  ASSERT_NE(b, nullptr) << statusCode();
  EXPECT_STREQ(b->printerName, "wpq");
  // The expected counts are the choices the queue itself offers, so the test does not depend on a
  // fixed list.
  EXPECT_EQ(b->lists.paperCount, choices("PageSize"));
  EXPECT_EQ(b->lists.binCount, choices("InputSlot"));
  EXPECT_EQ(b->lists.paperNameCount, b->lists.paperCount);
  // The PPD's dimensions in 0.1 mm: A4 595 x 842 points, B5 516 x 729.
  const WORD* codes = mpPaperCodes(b);
  EXPECT_EQ(codes[1], DMPAPER_A4);
  EXPECT_EQ(codes[5], DMPAPER_B5);
  // The papers are looked up by number because their order is the queue's own. 595 points would be
  // 2099 tenths and 729 points about 2572, while 2100 and 2570 are expected: the sizes come out as
  // the nominal ones of A4 and B5.
  for (WORD i = 0; i < b->lists.paperCount; ++i) {
    if (b->lists.papers[i] == DMPAPER_A4) {
      EXPECT_EQ(b->lists.paperSizes[i].x, 2100);
      EXPECT_EQ(b->lists.paperSizes[i].y, 2970);
    }
    if (b->lists.papers[i] == DMPAPER_B5) {
      EXPECT_EQ(b->lists.paperSizes[i].x, 1820);
      EXPECT_EQ(b->lists.paperSizes[i].y, 2570);
    }
  }
  EXPECT_EQ(codes[15], 4);  // the manual slot
  EXPECT_EQ(mpfcl_close(&status_, &device_, &b->head), 0);
}

// ---- the viewer call --------------------------------------------------------------

std::vector<std::string> viewerCalls() { return eventTexts("q9tvprvw"); }

TEST(ViewerCommandLine, FormatAndLogOptions) {
  DITBL d{};
  d.jobFile = "C:\\job\\j.dat";
  d.environmentCopy = "C:\\job\\env.ini";
  d.jobFolder = "C:\\job";
  d.pageCounter = 12;
  // The head ends with a blank and each option text begins with one, so two blanks in a row are
  // expected. The empty -p is part of the line too.
  const std::string head = std::string("prvw.exe -i\"") + d.jobFile + "\" -pi\"" + d.environmentCopy + "\" -f\"" +
                           d.jobFolder + "\" -p  -w -e\"pvw\" -ep\"12\" ";
  // Bits 0x01, 0x02, 0x04 and 0x08 add -xe, -xp, -xf and -xt in that order. Bit 31 replaces them
  // all with -x1, and bit 27 beside it makes that -xa, even when the low four bits are set.
  const struct {
    DWORD flags;
    const char* options;
  } cases[] = {{0, ""},
               {0x0F | (1u << 27) | (1u << 31), " -xa"},
               {0x0F | (1u << 31), " -x1"},
               {0x0F, " -xe -xp -xf -xt"},
               {0x05, " -xe -xf"},
               {0x08, " -xt"}};
  for (const auto& c : cases) {
    char line[4160];
    ASSERT_EQ(mpViewerCommandLine(line, sizeof line, "prvw.exe", &d, c.flags), 0);
    EXPECT_EQ(line, head + c.options);
  }
  // The program name and the first two paths already need more than 40 characters. The answer has
  // to be -1, since a shortened command line would start the viewer with wrong arguments.
  char small[40];
  EXPECT_EQ(mpViewerCommandLine(small, sizeof small, "prvw.exe", &d, 0), -1);
}

class ViewerCall : public PrinterOutput {
 protected:
  void SetUp() override {
    PrinterOutput::SetUp();
    // The test programs' folder goes in front of PATH, so its viewer is found before any other of
    // the same name.
    const std::string path = std::string(ZUN_TEST_BIN_DIR) + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
    setenv("PATH", path.c_str(), 1);
    folder_ = std::filesystem::path(::testing::TempDir()) / "wp_viewer_job";
    std::filesystem::create_directories(folder_);
    job_ = (folder_ / "job.dat").string();
    env_ = (folder_ / "env.ini").string();
    std::ofstream(job_) << "job";
    std::ofstream(env_) << "[env]";
    jobFolder_ = folder_.string();
    device_.jobFile = job_.c_str();
    device_.environmentCopy = env_.c_str();
    device_.jobFolder = jobFolder_.c_str();
    device_.pageCounter = 3;
  }
  // device_ keeps only the character pointers of these strings, so they are members and live as
  // long as the fixture.
  std::filesystem::path folder_;
  std::string job_, env_, jobFolder_;
};

TEST_F(ViewerCall, ModeTwoWaitsForTheViewer) {
  // The event log may hold records of earlier tests, so the calls are counted relative to this
  // number.
  const size_t before = viewerCalls().size();
  device_.previewMode = 2;
  EXPECT_EQ(mpfpv_callviewer(&device_, nullptr), 0);
  const auto calls = viewerCalls();
  // No waiting is needed here: mode 2 returns after the viewer has ended, and its record has been
  // written by then.
  ASSERT_EQ(calls.size(), before + 1);
  char expected[4160];
  mpViewerCommandLine(expected, sizeof expected, ExMpModGetName(module_, 37), &device_, 0);
  EXPECT_EQ(calls.back(), expected);
  device_.previewMode = 1;
  EXPECT_EQ(mpfpv_callviewer(&device_, nullptr), 0);
  // Mode 1 leaves the viewer running: its record is waited for here, so
  // that it falls in no later test's count.
  bool logged = false;
  // Asks up to 1000 times with 20 ms between, so a viewer that never reports fails the test after
  // about 20 seconds.
  for (int i = 0; i < 1000 && !(logged = viewerCalls().size() == before + 2); ++i) Sleep(20);
  EXPECT_TRUE(logged);
}

TEST_F(ViewerCall, NoViewerAfterAnErrorOrForTooManyPages) {
  const size_t before = viewerCalls().size();
  device_.previewMode = 2;
  // An error that is already recorded suppresses the viewer without being reported again, hence
  // the answer 0. The status is put back before the next call, so that mode 3 and the page limit
  // are tested for themselves.
  status_.status = MpStatusWord('8', '6', 0, 0);
  EXPECT_EQ(mpfpv_callviewer(&device_, nullptr), 0);
  status_.status = MP_STATUS_OK;
  device_.previewMode = 3;
  EXPECT_EQ(mpfpv_callviewer(&device_, nullptr), 0);
  device_.previewMode = 2;
  device_.pageCounter = 100000;
  EXPECT_EQ(mpfpv_callviewer(&device_, nullptr), -1);
  EXPECT_EQ(statusCode(), "9N");
  EXPECT_EQ(detail(), 0x0221);
  // Neither the two quiet refusals nor the failing one may have started the viewer.
  EXPECT_EQ(viewerCalls().size(), before);
}

}  // namespace
