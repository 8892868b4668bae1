// The report attribute table: options, values from the script, values from
// data records and the destinations they apply to.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine.h"
#include "engine_fixture.h"

namespace {

using zun1test::EngineTest;

// Fixture for the attribute table that hangs off env_. Each test sets the option strings, builds
// the table with PrRAMakeRepAttr and checks it; the tests that go on to read values call PrRAInit
// first, then feed values from a script or a data record. Option strings must be in place before
// the table is made.
class ReportAttributes : public EngineTest {
 protected:
  void TearDown() override {
    // The table is released through env_, so this comes before the base fixture's own teardown.
    PrRAFreeRepAttr(&env_);
    EngineTest::TearDown();
  }
  // The index is not checked, so this is usable only once PrRAMakeRepAttr has succeeded.
  PrRepAttr& entry(int id) { return env_.pRepAttrTbl[id]; }
  // The request borrows env_'s table instead of copying it, so what a script read stores through
  // the request shows up in entry(). Build it after the table is made.
  PrMAParam requestOf() {
    PrMAParam r{};
    r.pRepAttrTbl = env_.pRepAttrTbl;
    r.dwRepAttrCount = static_cast<DWORD>(env_.iRepAttrCount);
    return r;
  }
};

// The lower-case "!report" still marks the form size as coming from the script, while the plain
// "3" makes copies a direct value. The table has 7 rows though only two options are set, and a row
// without an option keeps a null option value.
TEST_F(ReportAttributes, OptionsMarkSourceAndBits) {
  useTable();
  env_.pItemFormSize = const_cast<char*>("!report");
  env_.pItemCopy = const_cast<char*>("3");
  ASSERT_EQ(PrRAMakeRepAttr(&env_), 0);
  EXPECT_EQ(env_.iRepAttrCount, 7);
  EXPECT_EQ(env_.cRepAttrBits, 0x03);
  EXPECT_EQ(entry(PRRA_FORM_SIZE).dwState, 0x50000u | PRRA_STATE_FROM_SCRIPT);
  EXPECT_EQ(entry(PRRA_COPIES).dwState, PRRA_STATE_DIRECT);
  EXPECT_EQ(entry(PRRA_PRINT_BIN).pOptValue, nullptr);
  EXPECT_EQ(PrRAMakeRepAttr(nullptr), -2);
}

// A direct option value names the data item: the destination starts
// without a value, and the item's word BOTHFOLLOW gives both attributes.
TEST_F(ReportAttributes, BothFollowGivesSideAndSideChange) {
  useTable();
  env_.pItemPrintSide = const_cast<char*>("SIDEITEM");
  ASSERT_EQ(PrRAMakeRepAttr(&env_), 0);
  ASSERT_EQ(PrRAInit(&env_), 0);
  EXPECT_EQ(entry(PRRA_PRINT_SIDE).pCurValue, nullptr);
  // The same word gives a different value by row: "Y" for the side, "0" for the side change.
  // Letter case does not matter.
  ASSERT_EQ(PrRASetAttrDataFromFile(&entry(PRRA_PRINT_SIDE), "bothfollow"), 0);
  ASSERT_EQ(PrRASetAttrDataFromFile(&entry(PRRA_SIDE_CHANGE), "BOTHFOLLOW"), 0);
  EXPECT_STREQ(entry(PRRA_PRINT_SIDE).pCurValue, "Y");
  EXPECT_STREQ(entry(PRRA_SIDE_CHANGE).pCurValue, "0");
}

// The script names no copy count, so the read supplies "1" and flags it as changed. The second
// read arrives at "1" again and must clear the flag, not leave it from before.
TEST_F(ReportAttributes, CopiesFromScriptChangedOnlyOnFirstRead) {
  useTable();
  env_.pItemCopy = const_cast<char*>("!REPORT");
  ASSERT_EQ(PrRAMakeRepAttr(&env_), 0);
  ASSERT_EQ(PrRAInit(&env_), 0);
  const std::string script =
      zun1test::writeTempFile("prra_copies.zun", "[ENVIRONMENT]\nMEDNAME a\n[PRINTER]\nPRTID x\n");
  PrMAParam request = requestOf();
  ASSERT_EQ(PrRAGetScriptAttr(script.c_str(), 0, &request), 0);
  EXPECT_STREQ(entry(PRRA_COPIES).pCurValue, "1");
  EXPECT_TRUE(entry(PRRA_COPIES).dwState & PRRA_STATE_CHANGED);
  ASSERT_EQ(PrRAGetScriptAttr(script.c_str(), 0, &request), 0);
  EXPECT_STREQ(entry(PRRA_COPIES).pCurValue, "1");
  EXPECT_FALSE(entry(PRRA_COPIES).dwState & PRRA_STATE_CHANGED);
}

// The bin keeps the script's spelling "h1", while the bin name is found through the MAPINFO entry
// for "H1", so that lookup ignores case.
TEST_F(ReportAttributes, ScriptValuesAndMapinfo) {
  useTable();
  env_.pItemPrintBin = const_cast<char*>("!REPORT");
  env_.pItemPrintBinName = const_cast<char*>("!REPORT");
  env_.pItemFormSize = const_cast<char*>("!REPORT");
  ASSERT_EQ(PrRAMakeRepAttr(&env_), 0);
  ASSERT_EQ(PrRAInit(&env_), 0);
  const std::string script = zun1test::writeTempFile(
      "prra_bins.zun", "[ENVIRONMENT]\nFORMSIZE B5\n[PRINTER]\nSUPLY h1\nMAPINFO SUPLY,H1=\"Tray 1\"\n");
  PrMAParam request = requestOf();
  ASSERT_EQ(PrRAGetScriptAttr(script.c_str(), 0, &request), 0);
  EXPECT_STREQ(entry(PRRA_PRINT_BIN).pCurValue, "h1");
  EXPECT_STREQ(entry(PRRA_PRINT_BIN_NAME).pCurValue, "Tray 1");
  EXPECT_STREQ(entry(PRRA_FORM_SIZE).pCurValue, "B5");
}

TEST_F(ReportAttributes, PrinterRowsSkippedForFax) {
  useTable();
  // Destination 3 with the high bit set. It is assigned before the table is made and initialised
  // because the applies flags checked below depend on it.
  env_.cOutDest = 0x83;
  env_.pItemCopy = const_cast<char*>("!REPORT");
  env_.pItemFormSize = const_cast<char*>("!REPORT");
  ASSERT_EQ(PrRAMakeRepAttr(&env_), 0);
  ASSERT_EQ(PrRAInit(&env_), 0);
  EXPECT_FALSE(entry(PRRA_COPIES).dwState & PRRA_STATE_APPLIES);
  EXPECT_TRUE(entry(PRRA_FORM_SIZE).dwState & PRRA_STATE_APPLIES);
  const std::string script = zun1test::writeTempFile("prra_fax.zun", "[PRINTER]\nCOPYG 4\n");
  PrMAParam request = requestOf();
  // The read succeeds but leaves the copies row null despite the COPYG line, because the row does
  // not apply. The form size row does apply and gets "A4", though the script names no size.
  ASSERT_EQ(PrRAGetScriptAttr(script.c_str(), 0, &request), 0);
  EXPECT_EQ(entry(PRRA_COPIES).pCurValue, nullptr);
  EXPECT_STREQ(entry(PRRA_FORM_SIZE).pCurValue, "A4");
}

TEST_F(ReportAttributes, ValuesFromDataRecords) {
  useTable();
  env_.pItemPrintSide = const_cast<char*>("SINGLE");
  ASSERT_EQ(PrRAMakeRepAttr(&env_), 0);
  ASSERT_EQ(PrRAInit(&env_), 0);
  PrRepAttr& side = entry(PRRA_PRINT_SIDE);
  EXPECT_EQ(PrRASetAttrDataFromFile(&side, "both"), 0);
  EXPECT_STREQ(side.pCurValue, "Y");
  EXPECT_TRUE(side.dwState & PRRA_STATE_CHANGED);
  // BOTHFOLLOW also maps to "Y" on this row, so the value stays the same and the changed flag
  // drops.
  EXPECT_EQ(PrRASetAttrDataFromFile(&side, "BOTHFOLLOW"), 0);
  EXPECT_FALSE(side.dwState & PRRA_STATE_CHANGED);
  // An unknown word is refused and the earlier "Y" survives. An empty string also keeps it but
  // counts as success, unlike a null pointer.
  EXPECT_EQ(PrRASetAttrDataFromFile(&side, "DOUBLE"), -2);
  EXPECT_STREQ(side.pCurValue, "Y");
  EXPECT_EQ(PrRASetAttrDataFromFile(&side, ""), 0);
  EXPECT_STREQ(side.pCurValue, "Y");
  EXPECT_EQ(PrRASetAttrDataFromFile(&side, nullptr), -2);
  EXPECT_EQ(PrRASetAttrDataFromFile(nullptr, "BOTH"), -2);
}

// A script that cannot be found gives -6, distinct from the -2 for null arguments.
TEST_F(ReportAttributes, MissingScriptGivesNotFound) {
  useTable();
  env_.pItemCopy = const_cast<char*>("!REPORT");
  ASSERT_EQ(PrRAMakeRepAttr(&env_), 0);
  ASSERT_EQ(PrRAInit(&env_), 0);
  PrMAParam request = requestOf();
  EXPECT_EQ(PrRAGetScriptAttr("C:\\no\\such\\script.zun", 0, &request), -6);
}

}  // namespace
