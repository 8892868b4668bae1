// The engine's own tables and rules, below the print API.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "engine.h"

// Exercises engine functions directly, without opening an output: the handle table, status words,
// positioning words, device controls, code conversions, the glyph scan and check-point encoding.
// Control blocks that a test needs are built locally, so its results depend only on the fields it
// sets. The handle table and the clock are shared by the whole process, so the tests that change
// them put them back afterwards.
HINSTANCE mpModuleInstance() { return nullptr; }

namespace {

TEST(HandleTable, HoldsOneThousandTwentyFourOutputsAndReusesFreedEntries) {
  mpccm_HandleClear();
  // From a cleared table the entries come out in index order. ASSERT is used because the steps
  // below rely on a full table.
  for (int i = 0; i < MP_HANDLE_ENTRIES; ++i) ASSERT_EQ(mpccm_HandleTake(), i);
  EXPECT_EQ(mpccm_HandleTake(), -1);  // the 1,025th
  // With every entry taken, 500 is the sole candidate, so this shows reuse but not the order in
  // which free entries are searched.
  mpccm_HandleFree(500);
  EXPECT_EQ(mpccm_HandleTake(), 500);

  // Entry 7 is still taken from the fill loop, which the search needs in order to see it.
  mpccm_SetSlot(7, kSlotOutput, 0xABC);
  EXPECT_EQ(mpccm_HandleFind(kSlotOutput, 0xABC), 7);
  UINT_PTR dc = 0;
  mpccm_SetSlot(7, kSlotPrinterDc, 0x55);
  // The search matches one slot and hands back another slot of the same entry. The return value is
  // 0 for a match, not the index 7; the output value 0xABC arrives through the last argument.
  EXPECT_EQ(mpccm_SrchSlot(kSlotPrinterDc, 0x55, kSlotOutput, &dc), 0);
  EXPECT_EQ(dc, 0xABCu);
  // Test-and-set: the first caller claims the slot and gets 0, the second finds it occupied and
  // gets -1.
  EXPECT_EQ(mpccm_TestSetSlot(7, kSlotBusy, 1), 0);
  EXPECT_EQ(mpccm_TestSetSlot(7, kSlotBusy, 1), -1);

  // A free entry is never found, even with the value still in its slot.
  mpccm_HandleFree(9);
  mpccm_SetSlot(9, kSlotOutput, 0xDEF);
  EXPECT_EQ(mpccm_HandleFind(kSlotOutput, 0xDEF), -1);
  mpccm_HandleClear();
}

TEST(StatusContext, TheSavedStatusWinsAndOnlyExactly3030IsSuccess) {
  MpStatusContext s{};
  mpccm_StatusInit(&s);
  MpFeedbackArea f{};
  EXPECT_EQ(mpccm_SetStatus(&f, &s), 0);
  EXPECT_EQ(std::string(f.returnCode, 2), "00");

  // The return code alone does not decide: the digits read "00", but the non-zero site makes the
  // whole word differ from the success value.
  mpStatus(&s, MpStatusWord('0', '0', 0x10, 0));  // "00" with a site
  EXPECT_EQ(mpccm_SetStatus(&f, &s), -1);

  mpStatus(&s, MpStatusWord('2', '1', 0x15, 0), 8, 9);
  // The freeze must come before the later OK, which would otherwise replace the failure and report
  // success. The two details are kept together with the frozen word.
  mpccm_StatusFreeze(&s);
  mpStatus(&s, MP_STATUS_OK);
  EXPECT_EQ(mpccm_SetStatus(&f, &s), -1);
  EXPECT_EQ(std::string(f.returnCode, 2), "21");
  EXPECT_EQ(f.status, MpStatusWord('2', '1', 0x15, 0));
  EXPECT_EQ(f.detail, 8);
  EXPECT_EQ(f.detail2, 9u);
  EXPECT_EQ(mpccm_StatusCode(&s), 0x00003231u);  // the frozen one, its group 0 moved down
  // Without the reset the frozen "21" would keep hiding the status set next.
  mpccm_StatusReset(&s);
  mpStatus(&s, MpStatusWord('0', '3', 0x31, 0x30));
  // The site 0x31 drops out and the group 0x30 takes its place above the two digits: 0x30, '0',
  // '3' give 0x00303033.
  EXPECT_EQ(mpccm_StatusCode(&s), 0x00303033u);
}

TEST(RecordEntries, PositioningWordsGiveTheirCodesValuesAndFlags) {
  struct Case {
    bool partition;
    const char* word;
    BYTE code;
    DWORD value;
    BYTE lineFlags;
    BYTE positionFlags;
  };
  // Digits are read as decimal, but the D word carries three raw bytes, high byte first: 1 * 65536
  // + 2 * 256 + 3 = 66051. P words count from one and are stored from zero, so P010 gives 9. The
  // letter A has a different code as a line shift (0x21) and as a partition (0x31).
  const Case cases[] = {
      {false, "A012", 0x21, 12, 0x80, 0},    {false, "S003", 0x20, 3, 0x40, 0},
      {true, "D\x01\x02\x03", 0x36, 66051, 0, 0x02}, {true, "A007", 0x31, 7, 0, 0x08},
      {true, "B100", 0x30, 100, 0, 0x04},    {true, "P001", 0x32, 0, 0, 0x01},
      {true, "P010", 0x32, 9, 0, 0x01},      {true, "APAG", 0x35, 0, 0, 0x20},
      {true, "BPAG", 0x34, 0, 0, 0x10},      {true, "ABLK", 0x38, 0, 0, 0x80},
      {true, "BBLK", 0x37, 0, 0, 0x40},
  };
  for (const Case& c : cases) {
    // A new zeroed output for each case keeps one word's flags from showing up in the next, so the
    // flag byte the word does not concern must stay 0.
    auto o = std::make_unique<MpOutput>();
    MpStatusContext s{};
    mpccm_StatusInit(&s);
    const int r = c.partition ? mpcPositionPartition(&s, o.get(), c.word) : mpcPositionLineShift(&s, o.get(), c.word);
    ASSERT_EQ(r, 0) << c.word;
    EXPECT_EQ(o->positioningCode, c.code) << c.word;
    EXPECT_EQ(o->positioningValue, c.value) << c.word;
    EXPECT_EQ(o->lineFlags, c.lineFlags) << c.word;
    EXPECT_EQ(o->positionFlags, c.positionFlags) << c.word;
  }
}

TEST(RecordEntries, PageControlDigitsKeepThePreviousWhereTheNewAreZero) {
  EXPECT_EQ(mpcMergePageDigits(0x1234, 0x0000), 0x1234);
  // The merge works on each hexadecimal digit separately: only the 5 is non-zero, so it replaces
  // the 2 and the other three stay. A zero therefore cannot clear a digit.
  EXPECT_EQ(mpcMergePageDigits(0x1234, 0x0500), 0x1534);
  EXPECT_EQ(mpcMergePageDigits(0x0000, 0x9ABC), 0x9ABC);
}

TEST(DeviceLayer, TheEraYearChangesOnTheEighthOfJanuary1989) {
  // Up to this day the year is the low byte of year + 123: 1989 + 123 = 2112, which is 8 * 256 +
  // 64.
  EXPECT_EQ(mpfdv_eraYear(1989, 1, 7), 64);
  // From this day on it is year - 1988, so 1989 gives 1 and 2018 gives 30.
  EXPECT_EQ(mpfdv_eraYear(1989, 1, 8), 1);
  EXPECT_EQ(mpfdv_eraYear(1926, 12, 25), 1 + 0);  // Showa 1 (1926 + 123 = 2049 as a byte)
  EXPECT_EQ(mpfdv_eraYear(2018, 5, 1), 30);

  // Without a back-end clock the date comes from the local clock.
  ZunTestSetClock(600336000000LL + 12 * 3600 * 1000LL);  // 1989-01-08 12:00 UTC
  MpDateRecord date{};
  MpStatusContext s{};
  ASSERT_EQ(mpfdv_today(&s, nullptr, &date), 0);
  ZunTestRealClock();
  EXPECT_EQ(date.year, 1989);
  EXPECT_EQ(date.eraYear, 1);
}

TEST(DeviceLayer, ControlsOutsideOneToSixAreRefused) {
  DITBL d{};
  PRINF p{};
  d.printer = &p;
  d.deviceKind = MP_DEVICE_FILE;
  MpStatusContext s{};
  mpccm_StatusInit(&s);
  // The range check must refuse control 7 whether or not page selection is skipping output.
  for (BYTE skip : {0, 1}) {
    d.pageSelectionSkip = skip;
    EXPECT_EQ(mpfwr001_ioctl(&s, &d, nullptr, 7), -1);
    EXPECT_EQ(s.status, MpStatusWord('0', '9', 0xb1, 0x30));
  }
  d.pageSelectionSkip = 0;
  EXPECT_EQ(mpfrd000_read(&s, &d, nullptr, 1, nullptr), -1);  // no ID-read capability
  // Nothing is frozen in this context, so the field shows the latest refusal without a reset
  // between the calls.
  EXPECT_EQ(s.status, MpStatusWord('8', '0', 0x71, 0x30));
  EXPECT_EQ(mpfrd000_read(&s, &d, nullptr, 3, nullptr), -1);
  EXPECT_EQ(s.status, MpStatusWord('0', '9', 0x73, 0x30));
}

TEST(Utilities, CodeKindsAndCodeSystemsMapBothWays) {
  // Several kinds share one system, so the two tables are not inverses: kinds 0 and 9 both become
  // system 1, which maps back to 0, and kinds 5 to 8 and 10 become 16, which maps back to 10.
  const std::pair<int, int> toSystem[] = {{0, 1}, {9, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {11, 7},
                                          {5, 16}, {6, 16}, {7, 16}, {8, 16}, {10, 16}};
  for (auto [kind, system] : toSystem) EXPECT_EQ(mpccm_CodeSys(nullptr, kind), system) << kind;
  const std::pair<int, int> toKind[] = {{1, 0}, {2, 1}, {3, 2}, {6, 2}, {4, 3}, {5, 4}, {7, 11}, {16, 10}};
  for (auto [system, kind] : toKind) EXPECT_EQ(mpccm_CodeKind(nullptr, system), kind) << system;
  // System 9 has no kind of its own and takes the environment's, so the expected value is asked
  // for instead of written as a number.
  EXPECT_EQ(mpccm_CodeKind(nullptr, 9), ExMpEnvSystemCode());
  EXPECT_EQ(mpccm_SideCode(2), 2);
  EXPECT_EQ(mpccm_SideCode(3), 0);
  char out[4];
  // The count governs the copy, not a terminator: zero bytes inside it become the fill character.
  mpccm_FillCopy(out, "a\0b\0", '*', 4);
  EXPECT_EQ(std::string(out, 4), "a*b*");
}

TEST(Utilities, TheModulusTenCheckCharacterWeighsThreeFromTheRight) {
  // Known EAN-13 and ITF-14 check digits, and a sum that is a multiple of 10.
  const std::pair<const char*, char> cases[] = {
      {"490123456789", '4'}, {"400638133393", '1'}, {"1540014128876", '3'}, {"000000000000", '0'},
      {"19", '2'}};
  for (auto [digits, check] : cases)
    EXPECT_EQ(mpcwr_cdigit(digits, static_cast<int>(std::strlen(digits))), check) << digits;
  EXPECT_EQ(mpcwr_cdigit("4901234567890000", 12), '4');  // only the first count digits
}

TEST(Utilities, TheGlyphScanRegistersHexadecimalBmpNames) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(std::getenv("ZUN_HOME")) / "drive_c" / "gaiji";
  fs::create_directories(folder);
  for (const char* name : {"00A1.BMP", "V00A1.BMP", "00B2.bmp", "XYZ.BMP"}) std::ofstream(folder / name) << "x";
  // Two maps of 65,536 bits, one bit per 16-bit code: the first for plain names, the second for
  // names with a leading V. They start zeroed.
  auto bitmaps = std::make_unique<BYTE[]>(2 * 8192);
  DITBL d{};
  d.glyphBitmaps[0] = bitmaps.get();
  d.glyphBitmaps[1] = bitmaps.get() + 8192;
  EXPECT_EQ(mpc_GlyphScan(&d, "C:\\gaiji"), 0);
  // Code 0xA1 is 161: byte 20, bit 1 from the top, so 0x40. Comparing the whole byte also shows
  // that no neighbouring code was marked.
  EXPECT_EQ(d.glyphBitmaps[0][0xA1 / 8], 0x80 >> (0xA1 % 8));
  EXPECT_EQ(d.glyphBitmaps[1][0xA1 / 8], 0x80 >> (0xA1 % 8));
  EXPECT_EQ(d.glyphBitmaps[0][0xB2 / 8], 0);  // lower-case extension skipped
}

TEST(TraceRecords, TheCheckPointItemTakesTheFieldsOfItsQualifier) {
  const char named[] = "GRPB  ";
  // The data address is kept by its low half.
  const MpCheckPointRecord r{{'G', 'R', 'P', 'A', ' ', ' ', ' ', ' '}, 2, 5,
                             reinterpret_cast<const void*>(UINT_PTR(0x11223344)), 0x0A0B0C0D, named};
  MpFeedbackArea f{};
  struct Case {
    const char* qualifier;
    std::string tail;  // bytes 14-19
  } cases[] = {{"  ", std::string(6, '\0')}, {"PT", "GRPB  "}, {"PG", std::string("\x0D\x0C\x0B\x0A\0\0", 6)}};
  // The qualifier selects bytes 14-19: blank leaves zeros, PT takes the second name, and PG takes
  // the 32-bit number low byte first, followed by two zeros.
  for (const Case& c : cases) {
    std::memcpy(f.parameter, c.qualifier, 2);
    // Left uninitialised on purpose of the check: the zeros expected from byte 20 on must be
    // written by the encoder.
    BYTE out[32];
    mpEncodeCheckPoint(&f, &r, out);
    const std::string bytes(reinterpret_cast<char*>(out), 32);
    // Six name bytes, two 16-bit numbers and the low 32 bits of the address, all low byte first.
    // The explicit length 14 keeps the embedded zeros in the expected string.
    EXPECT_EQ(bytes.substr(0, 14), std::string("GRPA  \x02\0\x05\0\x44\x33\x22\x11", 14)) << c.qualifier;
    EXPECT_EQ(bytes.substr(14, 6), c.tail) << c.qualifier;
    EXPECT_EQ(bytes.substr(20), std::string(12, '\0')) << c.qualifier;
  }
}

}  // namespace
