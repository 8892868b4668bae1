// The definition script parser: a complete script field by field, the
// environment-only mode, the print control file, config.zun defaults, the
// edge cases of lines, sections, keys, items and paragraphs, and the limits
// of the four tables.
#include <cstdio>
#include <fstream>

#include "script_fixture.h"

namespace {

// Adds to the fixture a code page conversion made by an outside program and short access to the
// item and paragraph tables. The tests work on the fixture's globals and tables, so a test that
// parses several scripts must itself reset whatever an earlier parse leaves behind.
class ScriptParserTest : public zun1test::ScriptTest {
 protected:
  // UTF-8 text converted to code page 932 by the iconv program.
  static std::string iconvCp932(const std::string& utf8) {
    // own() supplies the file name inside the test output directory; the text goes through a file
    // because popen gives a pipe in one direction, used here for reading iconv's output.
    const std::string path = std::string(ZUN_TEST_OUT_DIR) + "/" + own(".utf8");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before iconv opens it.
    std::ofstream(path, std::ios::binary) << utf8;
    // The single quotes keep a directory name with blanks together as one shell argument.
    const std::string command = "iconv -f UTF-8 -t CP932 '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    size_t n = 0;
    while (pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    // If popen fails, the read loop does not run and -1 makes the check below fail. Otherwise
    // pclose waits for iconv and returns its exit status, which is not 0 when a character has no
    // code page 932 form.
    const int status = pipe ? pclose(pipe) : -1;
    // EXPECT is needed here, since ASSERT returns without a value and does not compile in a
    // function that returns a string.
    EXPECT_EQ(status, 0) << command;
    return out;
  }
  // Dereferences the slot unchecked, so a test must first make sure that the index lies below
  // items().
  const UsrRec& item(size_t i) const { return *pUsrTbl[i]; }
  const ExtRec& paragraph(size_t i) const { return *pExtTbl[i]; }
};

// Held as UTF-8 and converted by the tests before parsing. The order of the lines matters: the
// record indexes checked below are positions in this text, so an added item, paragraph or
// statement shifts the expectations after it.
const char kSample[] =
    "# 売上表のスクリプト\n"
    "\n"
    "[ENVIRONMENT]\n"
    "MEDDIR \"C:\\帳票\\forms #1\"   # quoted, with a # inside\n"
    "MEDNAME 売上表\n"
    "MEDSUF pmd\n"
    "DATAFILE \"C:\\data\\売上 1.txt\"\n"
    "FIELDTYPE FIXED\n"
    "DELIMITER NONE\n"
    "ROUND HALF\n"
    "OVL N\n"
    "PAGING PF\n"
    "FORMTYPE LABEL\n"
    "ZERODIV ZERO\n"
    "SKIPBCD Y\n"
    "BEFEXEC cmd /c \"echo before\"\n"
    "AFTEXEC after.bat\n"
    "PAGEDIV 10\n"
    "ERRMSG Y\n"
    "CURRENCY $\n"
    "WARNMSG Y\n"
    "CONDITION ALL\n"
    "GROUPITEMDATA 1\n"
    "   \t \n"
    "      # only a comment\n"
    "[DATA FORMAT RH]\n"
    "見出し 20\n"
    "[ DATA FORMAT ]  \n"
    "部門 4 BREAK\n"
    "支店 6\tBREAK-2\n"
    "金額 10 REP 3\n"
    "合計 12 SUM( 金額 )\n"
    "部門計 12 BSUM-1(金額)\n"
    "率 8 CAL((金額 * 100) / 合計)\n"
    "差 10 SUB(合計, -5.5)\n"
    "名前 10 SET(\"固定 #\")\n"
    "置換 10 SET(%)\n"
    "頁 4 BTPAGE-2\n"
    "媒体 1 MEDIA-T\n"
    "総頁 4 TPAGE\n"
    "[CONTROL]\n"
    "REPORT-HEAD\n"
    "PAGE-HEAD\n"
    "CNTL-HEAD 部門 部門頭\n"
    "DETAIL (金額 > 0 && 部門 != \"01\") 明細行\n"
    "COMPUTE 合計 部門計\n"
    "MOVE 部門 TO 支店\n"
    "SET 名前 TO \"ABC\"\n"
    "DETAIL ( ELSE ) 明細2\n"
    "CNTL-FOOT $EOP 頁末\n"
    "PAGE-FOOT\n"
    "SET 名前 TO 12\n"
    "[PRINTER]\n"
    "PRTDRV \"x\"\n"
    "  FORMKIND C   # indented, blanks kept\n"
    "[DB CONNECT]\n"
    "DBTYPE ORACLE\n"
    "DBNAME db1\n"
    "[SQL RH]\n"
    "SELECT 1\n"
    "[SQL]\n"
    "SELECT a, b\n"
    "  FROM t\n"
    "[OTHER]\n"
    "anything at all (\n";

TEST_F(ScriptParserTest, CompleteScriptBecomesTheRunsRecords) {
  // The outer quotes enclose the whole list of replacement values, here "東京" with its own quotes
  // and then 12. The single SET(%) of the sample takes the first, so item 置換 ends up with the
  // operand "東京", quotes included.
  char repText[] = "\"\"東京\";12\"";
  const std::string rep = iconvCp932(repText);
  // The parser gets a plain character pointer, so the converted text is copied into a null-ended
  // buffer that must live until the parse is over.
  std::vector<char> repBuffer(rep.begin(), rep.end());
  repBuffer.push_back('\0');
  db_->pSetRepText = repBuffer.data();
  openControlFile();
  ASSERT_EQ(parse(iconvCp932(kSample)), 0) << ::testing::PrintToString(messages());
  EXPECT_TRUE(messages().empty());

  // The script bytes came from iconv while the expected texts come from the fixture's conversion,
  // so a disagreement between the two also fails here.
  auto s = [](const char* utf8) { return zun1test::sjis(utf8); };
  EXPECT_STREQ(run_.caMedDir, s("C:\\帳票\\forms #1").c_str());
  EXPECT_STREQ(run_.caMedName, s("売上表").c_str());
  EXPECT_STREQ(run_.caMedSuf, "pmd");
  EXPECT_STREQ(run_.caDataFile, s("C:\\data\\売上 1.txt").c_str());
  EXPECT_EQ(run_.cFieldType, FIELD_FIXED);
  EXPECT_EQ(run_.cDelimiter, 0);  // NONE, and no other under FIXED
  EXPECT_EQ(run_.cRound, 'H');
  // OVL N switches the flag on: the field records that the overlay is off, not that it is in use.
  EXPECT_EQ(env_.iOverlayOff, 1);
  EXPECT_EQ(run_.cPaging, 'P');
  EXPECT_EQ(iSheelf, 1);
  EXPECT_EQ(iZeroDiv, 1);
  EXPECT_EQ(iNotPrBar, 1);
  ASSERT_NE(run_.pBefExec, nullptr);
  // The quotes inside a command are dropped: cmd /c "echo before" is stored as cmd /c echo before.
  EXPECT_STREQ(run_.pBefExec, "cmd /c echo before");
  EXPECT_STREQ(run_.pAftExec, "after.bat");
  EXPECT_EQ(iPrintDiv, 10);
  // The sense is turned round here as well: ERRMSG Y gives 0.
  EXPECT_EQ(cErrMsg, 0);
  EXPECT_EQ(run_.cCurrency, '$');
  EXPECT_EQ(cWarn, 'Y');
  EXPECT_EQ(iConditionf, 1);
  EXPECT_EQ(run_.cGroupItemData, 1);
  // The sample has no ITEMTYPE line; the long type comes from the DATA FORMAT header, as
  // EdgeCaseResults shows with ITEMTYPE AN.
  EXPECT_EQ(run_.cItemType, ITEMTYPE_LONG);
  EXPECT_EQ(run_.iRhCount, 1);
  EXPECT_EQ(iTpage, 1);

  // One row per item in script order. Break levels, media letters and the CAL text have fields of
  // their own and are checked after the loop, which is why those rows have empty operands.
  struct Expected {
    const char* name;
    BYTE rh;
    short length;
    unsigned char opr;
    short repeat;
    const char* operand1;
    const char* operand2;
  };
  // The first row comes from the RH section and has the rh flag 1. Literals keep their quotes in
  // the operand, while item names and numbers are stored bare and without the blanks around them.
  const Expected expected[] = {
      {"見出し", 1, 20, 0, 0, "", ""},
      {"部門", 0, 4, OPR_BREAK, 0, "", ""},
      {"支店", 0, 6, OPR_BREAK, 0, "", ""},
      {"金額", 0, 10, 0, 3, "", ""},
      {"合計", 0, 12, OPR_SUM, 0, "金額", ""},
      {"部門計", 0, 12, OPR_BSUM, 0, "金額", ""},
      {"率", 0, 8, OPR_CAL, 0, "", ""},
      {"差", 0, 10, OPR_SUB, 0, "合計", "-5.5"},
      {"名前", 0, 10, OPR_SET, 0, "\"固定 #\"", ""},
      {"置換", 0, 10, OPR_SET, 0, "\"東京\"", ""},
      {"頁", 0, 4, OPR_BTPAGE, 0, "", ""},
      {"媒体", 0, 1, OPR_MEDIA, 0, "", ""},
      {"総頁", 0, 4, OPR_TPAGE, 0, "", ""},
  };
  // An ASSERT, because the loop below would otherwise dereference slots that hold no record.
  ASSERT_EQ(items(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_STREQ(item(i).caName, s(expected[i].name).c_str());
    EXPECT_EQ(item(i).cRh, expected[i].rh);
    EXPECT_EQ(item(i).sLength, expected[i].length);
    EXPECT_EQ(item(i).cOpr, expected[i].opr);
    EXPECT_EQ(item(i).sRepeat, expected[i].repeat);
    EXPECT_STREQ(item(i).caOperand1, s(expected[i].operand1).c_str());
    EXPECT_STREQ(item(i).caOperand2, s(expected[i].operand2).c_str());
  }
  // BREAK without a number means level 1; the next item's BREAK-2 gives 2.
  EXPECT_EQ(item(1).sBreakLevel, 1);
  EXPECT_EQ(item(2).sBreakLevel, 2);
  EXPECT_EQ(item(5).sSumBreakLevel, 1);
  // The CAL text is kept as written, without the outer pair of parentheses: CAL((金額 * 100) / 合計)
  // leaves (金額 * 100) / 合計. The inner pair has to survive the search for the closing parenthesis.
  ASSERT_NE(item(6).pExpr, nullptr);
  EXPECT_STREQ(item(6).pExpr, s("(金額 * 100) / 合計").c_str());
  EXPECT_EQ(item(10).sTpageBreakLevel, 2);
  // The stored kind is not simply the letter of the script: MEDIA-T is kept as V, whereas MEDIA-J
  // in the operator test stays J.
  EXPECT_EQ(item(11).cMediaKind, 'V');

  struct Para {
    BYTE kind;
    const char* name;
    const char* partition;
  };
  // Paragraphs written without a partition get a default here: RH, PH and PF. CNTL-FOOT with $EOP
  // becomes an extra foot, not a control foot.
  const Para paras[] = {{PARA_REPORT_HEAD, "", "RH"}, {PARA_PAGE_HEAD, "", "PH"}, {PARA_CNTL_HEAD, "部門", "部門頭"},
                        {PARA_DETAIL, "", "明細行"},  {PARA_DETAIL, "", "明細2"}, {PARA_EXTRA_FOOT, "$EOP", "頁末"},
                        {PARA_PAGE_FOOT, "", "PF"}};
  for (size_t i = 0; i < std::size(paras); ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(pExtTbl[i], nullptr);
    EXPECT_EQ(paragraph(i).cKind, paras[i].kind);
    EXPECT_STREQ(paragraph(i).caName, s(paras[i].name).c_str());
    EXPECT_STREQ(paragraph(i).caPartition, s(paras[i].partition).c_str());
  }
  // The paragraph list ends with a null slot, so the table needs one slot more than there are
  // paragraphs.
  EXPECT_EQ(pExtTbl[std::size(paras)], nullptr);
  // The run keeps addresses of slots in pExtTbl, not of the records, so these pointers depend on
  // the table staying in place. A kind of paragraph that the script lacks, such as the $EOP head,
  // stays null.
  EXPECT_EQ(run_.ppPageHead, &pExtTbl[1]);
  EXPECT_EQ(run_.ppPageFoot, &pExtTbl[6]);
  EXPECT_EQ(run_.ppEopFoot, &pExtTbl[5]);
  EXPECT_EQ(run_.ppEopHead, nullptr);

  // Conditions in consecutive slots.
  ASSERT_EQ(paragraph(3).ppIf, &pIfTbl[0]);
  const IfRec& detail = *pIfTbl[0];
  EXPECT_STREQ(detail.clause[0].caName, s("金額").c_str());
  // The operator is a field of two characters padded with a blank and is not treated as
  // null-ended, hence the comparison of exactly two bytes.
  EXPECT_EQ(std::string(detail.clause[0].caOpr, 2), "> ");
  EXPECT_STREQ(detail.clause[0].caOperand, "0");
  EXPECT_STREQ(detail.clause[1].caName, s("部門").c_str());
  EXPECT_EQ(std::string(detail.clause[1].caOpr, 2), "!=");
  EXPECT_STREQ(detail.clause[1].caOperand, "\"01\"");
  // An empty name marks the end of the clauses: two are filled here, so the third is the first
  // empty one.
  EXPECT_EQ(detail.clause[2].caName[0], '\0');
  ASSERT_EQ(paragraph(4).ppIf, &pIfTbl[1]);
  // ELSE is stored as a condition too, with EL in the operator field of its first clause, and
  // takes the next slot of pIfTbl.
  EXPECT_EQ(std::string(pIfTbl[1]->clause[0].caOpr, 2), "EL");
  EXPECT_EQ(paragraph(2).ppIf, nullptr);

  // Statements: a null-ended run per paragraph, slot 0 empty.
  EXPECT_EQ(pProcTbl[0], nullptr);
  // The paragraph points at its first statement slot. COMPUTE makes one record per name, so the
  // three statement lines under this paragraph fill four slots, 1 to 4.
  ASSERT_EQ(paragraph(3).ppProc, &pProcTbl[1]);
  const struct {
    BYTE kind;
    const char* name;
    const char* operand;
  } statements[] = {{PROC_COMPUTE, "合計", ""},
                    {PROC_COMPUTE, "部門計", ""},
                    {PROC_MOVE, "部門", "支店"},
                    {PROC_SET, "名前", "\"ABC\""}};
  for (size_t i = 0; i < std::size(statements); ++i) {
    ASSERT_NE(pProcTbl[1 + i], nullptr);
    EXPECT_EQ(pProcTbl[1 + i]->cKind, statements[i].kind);
    EXPECT_STREQ(pProcTbl[1 + i]->caName, s(statements[i].name).c_str());
    EXPECT_STREQ(pProcTbl[1 + i]->caOperand, s(statements[i].operand).c_str());
  }
  // Slot 5 is the null that ends the run, so the statement of the page foot starts at slot 6 and
  // its own end mark is slot 7. Paragraphs without statements have a null ppProc and use no slot.
  EXPECT_EQ(pProcTbl[5], nullptr);
  ASSERT_EQ(paragraph(6).ppProc, &pProcTbl[6]);
  EXPECT_STREQ(pProcTbl[6]->caOperand, "12");
  EXPECT_EQ(pProcTbl[7], nullptr);
  EXPECT_EQ(paragraph(0).ppProc, nullptr);

  // The database sections.
  EXPECT_EQ(db_->pConnect->dbType, ZUN_DBTYPE_ORACLE);
  ASSERT_NE(headingSql(), nullptr);
  // SQL lines are joined into one text with a blank after each, the last included. Leading blanks
  // go: SELECT a, b and the indented FROM t become "SELECT a, b FROM t ".
  EXPECT_STREQ(headingSql(), "SELECT 1 ");
  EXPECT_STREQ(bodySql(), "SELECT a, b FROM t ");
  db_->pSetRepText = nullptr;  // the test's own buffer

  // The print control file: the form lines as the script wrote them, then
  // the PRINTER lines as the buffer held them after the comment cut.
  const std::string dir = s("\"C:\\帳票\\forms #1\"");
  // Without an OVLPDIR line in the script, the MEDDIR value is written a second time under that
  // key. The # inside the quotes survives the comment cut, and the blanks before the cut stay on
  // the FORMKIND line.
  EXPECT_EQ(controlText(),
            "MEDDIR " + dir + "\r\nOVLPDIR " + dir + "\r\nMEDSUF pmd\r\nPRTDRV \"x\"\r\n  FORMKIND C   \r\n");
}

TEST_F(ScriptParserTest, EnvironmentOnlyModeReadsTheSettingsAlone) {
  openControlFile();
  // The last argument selects the mode. The same sample is used as in the complete parse, so a
  // field that differs from there was left out because of the mode.
  ASSERT_EQ(parse(iconvCp932(kSample), 0x101), 0) << ::testing::PrintToString(messages());
  // Keys marked as skipped in the mode stay open; the others are read.
  EXPECT_STREQ(run_.caMedName, zun1test::sjis("売上表").c_str());
  EXPECT_EQ(run_.caDataFile[0], '\0');
  EXPECT_EQ(run_.cRound, 'D');  // from ConfigInfo's default, not HALF
  // The sample says PAGING PF, so this C is the default as well, and the -1 below is the PAGEDIV
  // value when none was read.
  EXPECT_EQ(run_.cPaging, 'C');
  EXPECT_EQ(run_.pBefExec, nullptr);
  EXPECT_EQ(iPrintDiv, -1);
  EXPECT_EQ(iConditionf, 0);
  // FORMTYPE and CURRENCY are among the keys that the mode still reads.
  EXPECT_EQ(iSheelf, 1);
  EXPECT_EQ(run_.cCurrency, '$');
  // The DATA FORMAT, CONTROL and database sections of the sample are passed over without storing
  // records.
  EXPECT_EQ(items(), 0u);
  EXPECT_EQ(pExtTbl[0], nullptr);
  EXPECT_EQ(db_->pConnect->dbType, 0u);
  EXPECT_EQ(db_->pBodySql, nullptr);
  // PRINTER lines are copied in every mode.
  EXPECT_NE(controlText().find("PRTDRV \"x\"\r\n"), std::string::npos);
}

TEST_F(ScriptParserTest, FormLinesOfThePrintControlFileUnderEachCondition) {
  // PRTDIALG and the tab before PRTID are here on purpose: the first is dropped in the preview
  // case, the second must reach the file unchanged.
  const std::string script = "[ENVIRONMENT]\nMEDDIR C:\\f\nMEDSUF NONE\n[PRINTER]\nPRTDRV d\nPRTDIALG Y\n\tPRTID 1\n";
  // The numbers and characters are the switches set before the parse, and expected is the whole
  // text of the control file after it.
  struct Case {
    const char* what;
    int tpgeNo, view, ovlpf;
    char prtf, medf, change;
    const char* expected;
  };
  // One switch is changed per row against the plain case. The driver option drops the PRTDRV line,
  // the form option drops the three form lines, and the counting pass and the form change leave
  // the file empty.
  const Case cases[] = {
      {"plain", 0, 0, 0, 0, 0, 0,
       "MEDDIR C:\\f\r\nOVLPDIR C:\\f\r\nMEDSUF NONE\r\nPRTDRV d\r\nPRTDIALG Y\r\n\tPRTID 1\r\n"},
      {"OVLPDIR written", 0, 0, 1, 0, 0, 0, "MEDDIR C:\\f\r\nMEDSUF NONE\r\nPRTDRV d\r\nPRTDIALG Y\r\n\tPRTID 1\r\n"},
      {"counting pass", 1, 0, 0, 0, 0, 0, ""},
      {"driver by option", 0, 0, 0, 2, 0, 0, "PRTDIALG Y\r\n\tPRTID 1\r\n"},
      {"form by option", 0, 0, 0, 0, 1, 0, "PRTDRV d\r\nPRTDIALG Y\r\n\tPRTID 1\r\n"},
      {"preview", 0, 1, 0, 0, 0, 0, "MEDDIR C:\\f\r\nOVLPDIR C:\\f\r\nMEDSUF NONE\r\nPRTDRV d\r\n\tPRTID 1\r\n"},
      {"form change", 0, 0, 0, 0, 0, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The records of the previous case must go before run_ is cleared, since the call is given
    // run_ and the memset wipes the pointers held in it.
    PvScriptTblFree(&run_, pProcTbl, pIfTbl);
    std::memset(&run_, 0, sizeof run_);
    // The memset also removed the links to the other tables, so they are set again before the
    // parser can use them.
    run_.pEnvTbl = &env_;
    run_.pDbTbl = db_;
    run_.ppUsrTbl = pUsrTbl;
    run_.ppExtTbl = pExtTbl;
    iTpgeNo = c.tpgeNo;
    iViewFlag = c.view;
    iOvlpf = c.ovlpf;
    cPrtf = c.prtf;
    cMedf = c.medf;
    env_.cReportChange = c.change;
    // The file is opened anew per case, because the comparison below is with the whole text and
    // not with a part of it.
    openControlFile();
    ASSERT_EQ(parse(script), 0);
    EXPECT_EQ(controlText(), c.expected);
    // The form keys are not read while the form changes.
    EXPECT_STREQ(run_.caMedDir, c.change ? "" : "C:\\f");
  }
}

TEST_F(ScriptParserTest, ConfigInfoFillsWhatTheScriptLeftOpen) {
  // The config text and the ENVIRONMENT lines come first, then the values expected once both have
  // been applied. A null befExec means that no command is expected.
  struct Case {
    const char* what;
    const char* config;
    const char* environment;
    BYTE fieldType, delimiter, round, paging, currency, itemType;
    int zeroDiv, notPrBar, printDiv;
    char warn;
    const char* prtInf;
    const char* medDir;
    const char* medSuf;
    const char* befExec;
    const char* control;
  };
  // The delimiter depends on the field type: with nothing given, VARIABLE takes | and CSV takes a
  // comma. FIXED turns a comma from either source into a blank and the file's NONE into 0. The
  // currency default 0x5C is the backslash byte, shown as a yen sign in Japanese code page 932
  // fonts.
  const Case cases[] = {
      {"every key",
       "PRTINF C:\\p.inf\nMEDDIR \"C:\\a\";\"C:\\b\"\nMEDSUF ovd\nITEMTYPE IT\nFIELDTYPE CSV\nDELIMITER TAB\n"
       "ROUND UP\nPAGING MD\nBEFEXEC run \"x y\"\nAFTEXEC z\nZERODIV ZERO\nSKIPBCD y\nPAGEDIV 7\nCURRENCY @\n"
       "WARNMSG Y\n",
       "", FIELD_CSV, '\t', 'U', 'M', '@', ITEMTYPE_IT, 1, 1, 7, 'Y', "C:\\p.inf", "C:\\a;C:\\b", "ovd", "run x y",
       "MEDDIR \"C:\\a\";\"C:\\b\"\r\nOVLPDIR \"C:\\a\";\"C:\\b\"\r\nMEDSUF ovd\r\n"},
      {"none", "", "", FIELD_VARIABLE, '|', 'D', 'C', 0x5C, ITEMTYPE_AN, 0, 0, -1, 'N', "", "", "", nullptr, ""},
      {"CSV default", "FIELDTYPE CSV\n", "", FIELD_CSV, ',', 'D', 'C', 0x5C, ITEMTYPE_AN, 0, 0, -1, 'N', "", "", "",
       nullptr, ""},
      {"FIXED with the file's NONE", "FIELDTYPE FIXED\nDELIMITER NONE\n", "", FIELD_FIXED, 0, 'D', 'C', 0x5C,
       ITEMTYPE_AN, 0, 0, -1, 'N', "", "", "", nullptr, ""},
      // A CSV record keeps NONE, which the run refuses.
      {"CSV with the script's NONE", "", "FIELDTYPE CSV\nDELIMITER NONE\n", FIELD_CSV, DELIM_NONE, 'D', 'C', 0x5C,
       ITEMTYPE_AN, 0, 0, -1, 'N', "", "", "", nullptr, ""},
      {"FIXED with the file's comma", "FIELDTYPE FIXED\nDELIMITER ,\n", "", FIELD_FIXED, ' ', 'D', 'C', 0x5C,
       ITEMTYPE_AN, 0, 0, -1, 'N', "", "", "", nullptr, ""},
      {"FIXED with the script's comma", "FIELDTYPE FIXED\n", "DELIMITER ,\n", FIELD_FIXED, ' ', 'D', 'C', 0x5C,
       ITEMTYPE_AN, 0, 0, -1, 'N', "", "", "", nullptr, ""},
      {"the script's values win", "ROUND UP\nZERODIV ZERO\nWARNMSG Y\nMEDSUF ovd\n",
       "ROUND DOWN\nZERODIV ERR\nWARNMSG X\nMEDSUF abc\n", FIELD_VARIABLE, '|', 'D', 'C', 0x5C, ITEMTYPE_AN, 0, 0, -1,
       'X', "", "", "abc", nullptr, "MEDSUF abc\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PvScriptTblFree(&run_, pProcTbl, pIfTbl);
    // Returns the blocks of the run pool, where the BEFEXEC and AFTEXEC texts are kept, before the
    // memset clears the pointers to them.
    ZunFree();
    std::memset(&run_, 0, sizeof run_);
    run_.pEnvTbl = &env_;
    // Unlike in the test above, pDbTbl stays null after the memset. These scripts have an
    // ENVIRONMENT section alone; a case that adds a database section must set the pointer again.
    run_.ppUsrTbl = pUsrTbl;
    run_.ppExtTbl = pExtTbl;
    config(c.config);
    openControlFile();
    // The ENVIRONMENT part alone, then ConfigInfo as the DATA FORMAT header calls it.
    ASSERT_EQ(parse(std::string("[ENVIRONMENT]\n") + c.environment), 0) << ::testing::PrintToString(messages());
    // The order decides who wins: the script has been read first, and ConfigInfo fills what is
    // still open. With ROUND DOWN in the script and ROUND UP in the file the result is D.
    ASSERT_EQ(ConfigInfo(&run_), 0);
    zungetcfg0(nullptr, nullptr);
    EXPECT_EQ(run_.cFieldType, c.fieldType);
    EXPECT_EQ(run_.cDelimiter, c.delimiter);
    EXPECT_EQ(run_.cRound, c.round);
    EXPECT_EQ(run_.cPaging, c.paging);
    EXPECT_EQ(run_.cCurrency, c.currency);
    EXPECT_EQ(run_.cItemType, c.itemType);
    EXPECT_EQ(iZeroDiv, c.zeroDiv);
    EXPECT_EQ(iNotPrBar, c.notPrBar);
    EXPECT_EQ(iPrintDiv, c.printDiv);
    EXPECT_EQ(cWarn, c.warn);
    EXPECT_STREQ(run_.caPrtInf, c.prtInf);
    // The quotes around the two paths are gone here but the semicolon stays, while the control
    // file below keeps the value as it was written, with the quotes.
    EXPECT_STREQ(run_.caMedDir, c.medDir);
    EXPECT_STREQ(run_.caMedSuf, c.medSuf);
    // AFTEXEC is checked along with BEFEXEC, as the one row that sets a command sets both.
    if (c.befExec) {
      ASSERT_NE(run_.pBefExec, nullptr);
      EXPECT_STREQ(run_.pBefExec, c.befExec);
      EXPECT_STREQ(run_.pAftExec, "z");
    } else {
      EXPECT_EQ(run_.pBefExec, nullptr);
    }
    // Form keys taken from the config file reach the control file too, and a key that the script
    // has set is not written again: the last row gives one MEDSUF line, abc.
    EXPECT_EQ(controlText(), c.control);
  }
}

TEST_F(ScriptParserTest, ConfigInfoFailsWhenTheEnvironmentFileCannotBeRead) {
  std::strcpy(envFile_, "C:\\no such folder\\config.zun");
  // The DATA FORMAT header is what makes the parser read the config file, so a script without that
  // section would not show the failure.
  const std::string result = outcome("[DATA FORMAT]\nA\n");
  EXPECT_EQ(result, "91");
}

// Each case: the script and the one message of its parse ("ok" when none).
struct EdgeCase {
  const char* what;
  std::string script;
  // The message number, then a colon and the message's argument if it has one. The argument is
  // often the script line, as in 19:4, but it can be a limit, as in 51:3, or a word, as in
  // 304:CASE.
  std::string expected;
};

TEST_F(ScriptParserTest, EdgeCasesOfLinesSectionsItemsAndParagraphs) {
  const std::string longPart(2175, 'X');
  // Limits are mostly tested from both sides: REP takes 999 but not 0 or 1000, an expression 1,024
  // characters but not 1,025, a partition 35 but not 36. A condition holds three clauses; a fourth
  // is left over as text that the paragraph refuses with 404.
  const EdgeCase cases[] = {
      {"# inside quotes", "[ENVIRONMENT]\nMEDDIR \"C:\\a#b\" # comment\n", "ok"},
      {"a line of 3,000 characters is read as two",
       "[ENVIRONMENT]\n" + longPart + "MEDNAME AB" + std::string(815, ' ') + "\nMEDNAME\n", "19:4"},
      {"a line before any section", "MEDNAME A\n", "15:1"},
      {"a header without ]", "[ENVIRONMENT\n", "15:1"},
      {"text after the header", "[CONTROL] x\n", "16:1"},
      {"an unknown section is skipped whole", "[NOTES]\nwhatever (\n[ENVIRONMENT]\nMEDNAME\n", "19:4"},
      {"ITEMTYPE AN has no effect on DATA FORMAT", "[ENVIRONMENT]\nITEMTYPE AN\n[DATA FORMAT]\nLONGERNAME\n", "ok"},
      {"DELIMITER ;", "[ENVIRONMENT]\nDELIMITER ;\n", "ok"},
      {"MEDSUF NONE", "[ENVIRONMENT]\nMEDSUF NONE\n", "ok"},
      {"a four-letter suffix", "[ENVIRONMENT]\nMEDSUF ABCD\n", "51:3"},
      {"SUM with an item", "[DATA FORMAT]\nA SUM(B)\n", "ok"},
      {"SUM without parentheses", "[DATA FORMAT]\nA SUM B\n", "30:2"},
      {"ADD with one operand", "[DATA FORMAT]\nA ADD(B)\n", "30:2"},
      {"SUM with two operands", "[DATA FORMAT]\nA SUM(B, C)\n", "30:2"},
      {"an operator without operands given some", "[DATA FORMAT]\nA PAGE(B)\n", "30:2"},
      {"a word after the closing parenthesis", "[DATA FORMAT]\nA SUM(B) C\n", "403:2"},
      {"an unknown operator", "[DATA FORMAT]\nA PLUS(B)\n", "39:2"},
      {"DEFAULT without CASE", "[DATA FORMAT]\nA DEFAULT \"x\"\n", "304:DEFAULT"},
      {"CASE without its parenthesis", "[DATA FORMAT]\nA CASE WHEN B = 1 THEN \"x\"\n", "304:CASE"},
      {"CASE with its DEFAULT", "[DATA FORMAT]\nA CASE (B = 1, \"x\") DEFAULT (_NULL_)\n", "ok"},
      {"CONNECTSTR with one part", "[DATA FORMAT]\nA CONNECTSTR(B)\n", "304:CONNECTSTR"},
      {"CONNECTSTR with two parts", "[DATA FORMAT]\nA CONNECTSTR(B, C)\n", "ok"},
      {"BREAK 17", "[DATA FORMAT]\nA BREAK-17\n", "42:2"},
      {"BREAK 0", "[DATA FORMAT]\nA BREAK-0\n", "42:2"},
      {"BREAK with many digits", "[DATA FORMAT]\nA BREAK-99999999999999999999\n", "42:2"},
      {"BREAK with a letter", "[DATA FORMAT]\nA BREAK-1A\n", "42:2"},
      {"BPAGE 17", "[DATA FORMAT]\nA BPAGE-17\n", "501"},  // these three texts show no line number
      {"BTPAGE 0", "[DATA FORMAT]\nA BTPAGE-0\n", "502"},
      {"BSUM 17", "[DATA FORMAT]\nA BSUM-17(B)\n", "503"},
      {"REP 0", "[DATA FORMAT]\nA REP 0\n", "84:2"},
      {"REP 1000", "[DATA FORMAT]\nA REP 1000\n", "84:2"},
      {"REP 999", "[DATA FORMAT]\nA REP 999\n", "ok"},
      {"a length with VARIABLE", "[ENVIRONMENT]\nFIELDTYPE VARIABLE\n[DATA FORMAT]\nA 10\n", "29:4"},
      {"a length with CSV", "[ENVIRONMENT]\nFIELDTYPE CSV\n[DATA FORMAT]\nA 10\n", "29:4"},
      {"no length while the delimiter is NONE", "[ENVIRONMENT]\nFIELDTYPE FIXED\nDELIMITER NONE\n[DATA FORMAT RH]\nA\n",
       "49:5"},
      // CSV fields take no length: NONE is refused when the run starts (88).
      {"CSV fields while the delimiter is NONE", "[ENVIRONMENT]\nFIELDTYPE CSV\nDELIMITER NONE\n[DATA FORMAT RH]\nA\n",
       "ok"},
      {"MEDIA with another letter", "[DATA FORMAT]\nA MEDIA-X\n", "30:2"},
      {"XMEDIA without its letter", "[DATA FORMAT]\nA XMEDIA-(B)\n", "30:2"},
      {"an empty expression", "[DATA FORMAT]\nA CAL()\n", "30:2"},
      {"an open expression", "[DATA FORMAT]\nA CAL((B + 1)\n", "30:2"},
      {"an expression of 1,024 characters", "[DATA FORMAT]\nA CAL(" + std::string(1024, '1') + ")\n", "ok"},
      {"an expression of 1,025 characters", "[DATA FORMAT]\nA CAL(" + std::string(1025, '1') + ")\n", "30:2"},
      {"a literal of 65 characters", "[DATA FORMAT]\nA SET(\"" + std::string(65, 'x') + "\")\n", "30:2"},
      {"a number of 19 digits", "[DATA FORMAT]\nA SET(1234567890123456789)\n", "30:2"},
      {"a number with two points", "[DATA FORMAT]\nA ADD(1.2.3, B)\n", "30:2"},
      {"a literal as second operand", "[DATA FORMAT]\nA ADD(B, \"x\")\n", "30:2"},
      {"SET % without replacement values", "[DATA FORMAT]\nA SET(%)\n", "137"},
      {"two SQL RH sections", "[DB CONNECT]\nDBTYPE ORACLE\n[SQL RH]\nSELECT 1\n[SQL RH]\nSELECT 2\n", "ok"},
      {"a bad DB CONNECT line", "[DB CONNECT]\nDBCOLOR red\n", "405:2"},
      {"a statement before any paragraph", "[CONTROL]\nCOMPUTE A\n", "34:2"},
      {"an unknown statement", "[CONTROL]\nDETAIL\nPRINT A\n", "38:3"},
      {"text after PAGE-HEAD", "[CONTROL]\nPAGE-HEAD PH\n", "404:2"},
      {"CNTL-HEAD without a break item", "[CONTROL]\nCNTL-HEAD\n", "32:2"},
      {"CNTL-FOOT without a partition", "[CONTROL]\nCNTL-FOOT A\n", "31:2"},
      {"EXTRA-HEAD without a partition", "[CONTROL]\nEXTRA-HEAD\n", "31:2"},
      {"a DETAIL condition refused", "[CONTROL]\nDETAIL (A=1) DE\n", "33:2"},
      {"a FRAME condition refused", "[CONTROL]\nFRAME (A = ) F\n", "504:2"},
      {"a FRAME without its name", "[CONTROL]\nFRAME (A = 1)\n", "505:2"},
      {"a partition of 35 characters", "[CONTROL]\nDETAIL " + std::string(35, 'P') + "\n", "ok"},
      {"a partition of 36 characters", "[CONTROL]\nDETAIL " + std::string(36, 'P') + "\n", "404:2"},
      {"four clauses leave the rest to the paragraph", "[CONTROL]\nDETAIL (A = 1 && B = 2 && C = 3 && D = 4) DE\n",
       "404:2"},
      {"a statement line refused", "[CONTROL]\nDETAIL\nMOVE A B\n", "36:3"},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Some rows store a connection or SQL text, which must not carry over into the next row.
    resetDb();
    EXPECT_EQ(outcome(c.script), c.expected);
  }
}

TEST_F(ScriptParserTest, EdgeCaseResults) {
  // This test looks at the stored values for scripts of which the test above checked just the
  // message.
  ASSERT_EQ(parse("[ENVIRONMENT]\nMEDDIR \"C:\\a#b\" # comment\nDELIMITER ;\nMEDSUF NONE\n"), 0);
  EXPECT_STREQ(run_.caMedDir, "C:\\a#b");
  EXPECT_EQ(run_.cDelimiter, ';');
  EXPECT_STREQ(run_.caMedSuf, "NONE");

  // The 2,175 X characters form a line with an unknown key, which passes without a message, and
  // MEDNAME is recognised at the start of the second piece.
  ASSERT_EQ(parse("[ENVIRONMENT]\n" + std::string(2175, 'X') + "MEDNAME AB\n"), 0);
  EXPECT_STREQ(run_.caMedName, "AB");

  // The name length is 90 again after the header, whatever ITEMTYPE said.
  // The five characters beyond 90 are read as the next part, here an operator.
  EXPECT_EQ(outcome("[ENVIRONMENT]\nITEMTYPE AN\n[DATA FORMAT]\n" + std::string(95, 'N') + " SUM(B)\n"), "39:4");
  // The DATA FORMAT header puts the long item type in place of the AN that the script asked for,
  // which the check of cItemType below confirms.
  ASSERT_EQ(parse("[ENVIRONMENT]\nITEMTYPE AN\n[DATA FORMAT]\nLONGERNAME SUM(B)\n"), 0);
  EXPECT_STREQ(pUsrTbl[0]->caName, "LONGERNAME");
  EXPECT_EQ(run_.cItemType, ITEMTYPE_LONG);

  // ITEMTYPE applies to the CONTROL names until the next DATA FORMAT header.
  EXPECT_EQ(outcome("[ENVIRONMENT]\nITEMTYPE AN\n[CONTROL]\nCNTL-HEAD ABCDEFGH PART\n"), "404:4");
  ASSERT_EQ(parse("[ENVIRONMENT]\nITEMTYPE IT\n[CONTROL]\nDETAIL\nREPORT-HEAD\n"), 0);
  // Default partitions depend on the item type: under IT, DETAIL gets 明細 and REPORT-HEAD stays
  // empty, while the sample script, under the long type, gives RH.
  EXPECT_STREQ(pExtTbl[0]->caPartition, zun1test::sjis("明細").c_str());
  EXPECT_STREQ(pExtTbl[1]->caPartition, "");

  ASSERT_EQ(parse("[DATA FORMAT]\nA BREAK\nB MEDIA\nC XMEDIA-O(A)\nD BPAGE\n"), 0);
  EXPECT_EQ(pUsrTbl[0]->sBreakLevel, 1);
  // MEDIA without a letter means B, and BPAGE without a number means level 1, like BREAK.
  EXPECT_EQ(pUsrTbl[1]->cMediaKind, 'B');
  EXPECT_EQ(pUsrTbl[2]->cMediaKind, 'O');
  EXPECT_STREQ(pUsrTbl[2]->caOperand1, "A");
  EXPECT_EQ(pUsrTbl[3]->sPageBreakLevel, 1);

  resetDb();
  ASSERT_EQ(parse("[DB CONNECT]\nDBTYPE ORACLE\n[SQL RH]\nSELECT 1\n[SQL RH]\nSELECT 2\n"), 0);
  // Of two SQL RH sections the first is kept; the second is accepted without a message but does
  // not replace or extend it.
  EXPECT_STREQ(headingSql(), "SELECT 1 ");

  // CNTL-HEAD with $EOF, FRAME, HEAD, BODY and FOOT.
  ASSERT_EQ(parse("[CONTROL]\nCNTL-HEAD $EOF E1\nFRAME F1\nHEADING\n"), -1);
  ASSERT_EQ(parse("[CONTROL]\nCNTL-HEAD $EOF E1\nCNTL-FOOT $EOF E2\nFRAME F1\nHEAD\nBODY\nFOOT\n"), 0);
  // $EOF as the break item gives kinds of its own for head and foot, as $EOP does in the sample.
  EXPECT_EQ(pExtTbl[0]->cKind, PARA_EOF_HEAD);
  EXPECT_EQ(pExtTbl[1]->cKind, PARA_EOF_FOOT);
  EXPECT_EQ(pExtTbl[2]->cKind, PARA_FRAME);
  EXPECT_EQ(pExtTbl[2]->ppIf, nullptr);
  EXPECT_STREQ(pExtTbl[3]->caPartition, "HEAD");
  // HEAD, BODY and FOOT set the run's slot pointers for page head, body and page foot; HEAD also
  // takes its own word as the partition.
  EXPECT_EQ(run_.ppPageHead, &pExtTbl[3]);
  EXPECT_EQ(run_.ppBody, &pExtTbl[4]);
  EXPECT_EQ(run_.ppPageFoot, &pExtTbl[5]);

  // XML input leaves no delimiter.
  ASSERT_EQ(parse("[ENVIRONMENT]\nFIELDTYPE XML\nDELIMITER ,\n"), 0);
  // The DELIMITER line comes after FIELDTYPE and is still without effect, so the field type
  // decides and not the order of the lines.
  EXPECT_EQ(run_.cDelimiter, 0);
}

TEST_F(ScriptParserTest, EveryErrorOfTheEnvironmentKeys) {
  const std::string tooLong(781, 'd');
  // One character more than the 260 that the message reports as the limit.
  const std::string longPath(261, 'p');
  // One character more than the longest command accepted. The last row of the table shows 127
  // going through with quotes around them, so the quotes do not count.
  const std::string longCommand(128, 'c');
  // The rows hold just the key line. The loop puts the section header before it, so a message that
  // names the line says 2; after 51 the number is the permitted length instead.
  const EdgeCase cases[] = {
      {"MEDDIR none", "MEDDIR", "18:2"},
      {"MEDDIR open quote", "MEDDIR \"C:\\a", "22:2"},
      {"MEDDIR second path open", "MEDDIR \"C:\\a\";C:\\b", "22:2"},
      {"MEDDIR too long", "MEDDIR " + tooLong, "51:260"},
      {"MEDDIR trailing text", "MEDDIR \"C:\\a\" b", "16:2"},
      {"MEDNAME none", "MEDNAME", "19:2"},
      {"MEDNAME too long", "MEDNAME ABCDEFGHI", "51:8"},
      {"MEDSUF none", "MEDSUF", "20:2"},
      {"MEDSUF too long", "MEDSUF ABCD", "51:3"},
      {"ITEMTYPE none", "ITEMTYPE", "21:2"},
      {"ITEMTYPE other", "ITEMTYPE XX", "22:2"},
      {"DATAFILE none", "DATAFILE", "23:2"},
      {"DATAFILE open quote", "DATAFILE \"C:\\d", "22:2"},
      {"DATAFILE too long", "DATAFILE " + longPath, "51:260"},
      {"FIELDTYPE none", "FIELDTYPE", "24:2"},
      {"FIELDTYPE other", "FIELDTYPE TEXT", "22:2"},
      {"DELIMITER none", "DELIMITER", "25:2"},
      {"DELIMITER two characters", "DELIMITER ab", "16:2"},
      {"ROUND none", "ROUND", "64:2"},
      {"ROUND other", "ROUND SIDEWAYS", "22:2"},
      {"ROUND trailing text", "ROUND UP X", "16:2"},
      {"OVL none", "OVL", "16:2"},
      {"OVL other", "OVL X", "16:2"},
      {"PAGING none", "PAGING", "69:2"},
      {"PAGING other", "PAGING XX", "22:2"},
      {"FORMTYPE none", "FORMTYPE", "69:2"},
      {"FORMTYPE other", "FORMTYPE ROLL", "22:2"},
      {"ZERODIV none", "ZERODIV", "69:2"},
      {"ZERODIV other", "ZERODIV ONE", "22:2"},
      {"BEFEXEC none", "BEFEXEC", "34:2"},
      {"BEFEXEC longer than 127", "BEFEXEC " + longCommand, "16:2"},
      {"AFTEXEC none", "AFTEXEC", "34:2"},
      {"AFTEXEC longer than 127", "AFTEXEC " + longCommand, "16:2"},
      {"PAGEDIV none", "PAGEDIV", "16:2"},
      {"PAGEDIV a letter", "PAGEDIV 1A", "16:2"},
      {"PAGEDIV beyond an int", "PAGEDIV 99999999999", "16:2"},
      {"ERRMSG none", "ERRMSG", "64:2"},
      {"ERRMSG other", "ERRMSG X", "16:2"},
      {"CURRENCY none", "CURRENCY", "16:2"},
      {"CURRENCY two characters", "CURRENCY AB", "16:2"},
      {"WARNMSG none", "WARNMSG", "16:2"},
      {"WARNMSG two characters", "WARNMSG AB", "16:2"},
      {"CONDITION none", "CONDITION", "69:2"},
      {"CONDITION other", "CONDITION TWICE", "22:2"},
      {"GROUPITEMDATA other", "GROUPITEMDATA 2", "16:2"},
      {"GROUPITEMDATA none", "GROUPITEMDATA", "16:2"},
      {"an unknown key", "COLOR red", "ok"},
      {"a longer word is read as its key", "MEDNAMEX", "ok"},
      {"SKIPBCD anything", "SKIPBCD maybe", "ok"},
      {"BEFEXEC of 127 characters", "BEFEXEC \"" + std::string(127, 'c') + "\"", "ok"},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(outcome("[ENVIRONMENT]\n" + c.script + "\n"), c.expected);
  }
  // MEDNAMEX is MEDNAME with the value "X".
  ASSERT_EQ(parse("[ENVIRONMENT]\nMEDNAMEX\nSKIPBCD maybe\n"), 0);
  EXPECT_STREQ(run_.caMedName, "X");
  // A SKIPBCD value other than yes is not an error and leaves the flag at 0.
  EXPECT_EQ(iNotPrBar, 0);
  // In the environment-only mode the keys it skips are not examined.
  EXPECT_EQ(outcome("[ENVIRONMENT]\nFIELDTYPE TEXT\nROUND\nDATAFILE\n", 1), "ok");
  // While the form changes the form keys are not recognised at all.
  env_.cReportChange = 1;
  EXPECT_EQ(outcome("[ENVIRONMENT]\nMEDNAME\nMEDDIR\nFORMTYPE ROLL\n"), "ok");
  // Keys that have nothing to do with the form are still checked while it changes.
  EXPECT_EQ(outcome("[ENVIRONMENT]\nFIELDTYPE TEXT\n"), "22:2");
}

TEST_F(ScriptParserTest, TablesRefuseTheRecordThatDoesNotFit) {
  std::string script = "[DATA FORMAT]\n";
  // The names run from I0 to I1999 and fill the item table to its last record; the one after them
  // is refused with the table's name as the argument.
  for (int i = 0; i < 2000; ++i) script += "I" + std::to_string(i) + "\n";
  EXPECT_EQ(outcome(script), "ok");
  EXPECT_EQ(items(), 2000u);
  EXPECT_EQ(outcome(script + "ONEMORE\n"), "178:pUsrTbl");
  // The parse stops at the record that does not fit, so there is one message and no further ones
  // follow from it.
  EXPECT_EQ(messages().size(), 1u);

  // 256 slots, one of them the null that ends the list.
  script = "[CONTROL]\n";
  for (int i = 0; i < 255; ++i) script += "DETAIL\n";
  EXPECT_EQ(outcome(script), "ok");
  EXPECT_EQ(pExtTbl[255], nullptr);
  EXPECT_EQ(outcome(script + "DETAIL\n"), "178:pExtTbl");

  // Statements: slot 0 stays null and the run ends with a null slot, so one
  // paragraph holds 1,022 statements.
  script = "[CONTROL]\nDETAIL\n";
  // The statements take slots 1 to 1022 and the end mark slot 1023, the last one of the table.
  for (int i = 0; i < 1022; ++i) script += "COMPUTE A\n";
  EXPECT_EQ(outcome(script), "ok");
  EXPECT_EQ(pProcTbl[1022]->cKind, PROC_COMPUTE);
  EXPECT_EQ(pProcTbl[1023], nullptr);
  EXPECT_EQ(outcome(script + "COMPUTE B\n"), "178:pProcTbl");
  // The same limit reached from a single line, since COMPUTE makes a record per name. The line is
  // 8 + 1,023 x 2 = 2,054 characters long, below the 2,175 at which the reader would split it and
  // cut the list of names.
  EXPECT_EQ(outcome("[CONTROL]\nDETAIL\n" + std::string("COMPUTE") + std::string(1, ' ') +
                    [] {
                      std::string names;
                      for (int i = 0; i < 1023; ++i) names += "N ";
                      return names;
                    }()),
            "178:pProcTbl");
}

}  // namespace

namespace {

TEST_F(ScriptParserTest, FilesReplacementTextAndDatabaseSections) {
  // A script that cannot be opened.
  scriptPath_ = "C:\\no such folder\\report.zun";
  // Marks the place from which messages() reports, which a direct call of ScriptInfo needs done by
  // hand.
  markMessages();
  // Called directly because parse() takes the text of a script and not a path. The message carries
  // the path that failed.
  EXPECT_EQ(ScriptInfo(scriptPath_.c_str(), &run_, pProcTbl, pIfTbl, 0), -1);
  EXPECT_EQ(messages(), std::vector<std::string>{"13:" + scriptPath_});

  // The SET replacement text must stand in double quotes.
  char bad[] = "\"12;13";
  db_->pSetRepText = bad;
  EXPECT_EQ(outcome("[DATA FORMAT]\nA SET(%)\n"), "138");
  // Two values for the three SET(%) items below. They are handed out in script order across both
  // DATA FORMAT sections: A takes 12, B takes -3.5 and C finds none left, which is message 137.
  char two[] = "\"12;-3.5\"";
  db_->pSetRepText = two;
  ASSERT_EQ(parse("[DATA FORMAT RH]\nA 1 SET(%)\n[DATA FORMAT]\nB SET( % )\nC SET(%)\n"), -1);
  EXPECT_EQ(messages(), std::vector<std::string>{"137"});
  // Records made before the failing line stay in the table after a parse that returns -1.
  EXPECT_STREQ(pUsrTbl[0]->caOperand1, "12");
  EXPECT_STREQ(pUsrTbl[1]->caOperand1, "-3.5");

  // SQL lines beyond the first 50 grow the list; without ORACLE, or in a
  // multi-form run, the sections are not stored.
  db_->pSetRepText = nullptr;
  resetDb();
  std::string script = "[DB CONNECT]\nDBTYPE ORACLE\n[SQL]\n";
  std::string expected;
  // The expected text is built with a blank after each line, matching the way the parser joins SQL
  // lines. 120 lines take the list well past its first 50.
  for (int i = 0; i < 120; ++i) {
    script += "L" + std::to_string(i) + "\n";
    expected += "L" + std::to_string(i) + " ";
  }
  ASSERT_EQ(parse(script), 0);
  ASSERT_NE(bodySql(), nullptr);
  EXPECT_EQ(std::string(bodySql()), expected);
  resetDb();
  // The SQL section is accepted without a message, but with this database type its text is not
  // stored.
  ASSERT_EQ(parse("[DB CONNECT]\nDBTYPE DATAFILE\n[SQL]\nSELECT 1\n"), 0);
  EXPECT_EQ(bodySql(), nullptr);
  resetDb();
  env_.cMultiForm = 1;
  // DBCOLOR is refused with 405 in the edge cases; here it passes, because a multi-form run does
  // not examine the section.
  ASSERT_EQ(parse("[DB CONNECT]\nDBTYPE ORACLE\nDBCOLOR red\n[SQL]\nSELECT 1\n"), 0);
  EXPECT_EQ(db_->pConnect->dbType, 0u);
  EXPECT_EQ(bodySql(), nullptr);
}

TEST_F(ScriptParserTest, PrtWordCheckKnowsThePrintEnvironmentKeys) {
  EXPECT_EQ(PrtWordCheck("PRTDRV x"), 0);
  EXPECT_EQ(PrtWordCheck("MAPINFO SUPLY 1"), 0);
  EXPECT_EQ(PrtWordCheck("PRTPOSY 3"), 0);
  // MAPINFO counts as a known key only together with a known second word, such as SUPLY above.
  EXPECT_EQ(PrtWordCheck("MAPINFO X"), -1);
  // The key must stand at the very start of the text; a leading blank is enough for -1.
  EXPECT_EQ(PrtWordCheck(" PRTDRV x"), -1);
  EXPECT_EQ(iOvlpf, 0);
  // A form option is set beforehand so that the effect on it can be seen: recognising OVLPDIR also
  // raises iOvlpf to 1 and moves cMedf from 1 to 2. The calls before it left iOvlpf alone.
  cMedf = 1;
  EXPECT_EQ(PrtWordCheck("OVLPDIR C:\\o"), 0);
  EXPECT_EQ(iOvlpf, 1);
  EXPECT_EQ(cMedf, 2);
}

}  // namespace

namespace {

TEST_F(ScriptParserTest, EveryOperatorWordGivesItsCode) {
  // Several words begin with another one, such as BODYT with BODY and TPAGE-ALL with TPAGE, so the
  // parser must not settle for the shorter match.
  const struct {
    const char* line;
    unsigned char code;
  } cases[] = {
      {"ADD(A, 1)", OPR_ADD},
      {"SUB(A, B)", OPR_SUB},
      {"MUL(A, 2)", OPR_MUL},
      {"DIV(A, 3)", OPR_DIV},
      {"CAL(A + 1)", OPR_CAL},
      {"SUM(A)", OPR_SUM},
      {"BSUM(A)", OPR_BSUM},
      {"TSUM(A)", OPR_TSUM},
      {"PAGE-ALL", OPR_PAGE_ALL},
      {"TPAGE-ALL", OPR_TPAGE_ALL},
      {"PAGE", OPR_PAGE},
      {"TPAGE", OPR_TPAGE},
      {"SPAGE", OPR_SPAGE},
      {"STPAGE", OPR_STPAGE},
      {"BPAGE-3", OPR_BPAGE},
      {"BTPAGE", OPR_BTPAGE},
      {"LINE", OPR_LINE},
      {"BODYT", OPR_BODYT},
      {"BODY", OPR_BODY},
      {"ALL(A)", OPR_ALL},
      {"SET(\"x\")", OPR_SET},
      {"CVTZ2C(A)", OPR_CVTZ2C},
      {"BREAK-2", OPR_BREAK},
      {"MEAN(A)", OPR_MEAN},
      {"MAX(A)", OPR_MAX},
      {"MIN(A)", OPR_MIN},
      {"CNT", OPR_CNT},
      {"-", OPR_DASH},
      {"SHARED", OPR_SHARED},
      {"MEDIA-J", OPR_MEDIA},
      {"HEADSTR(A)", OPR_HEADSTR},
      {"TAILSTR(A)", OPR_TAILSTR},
      {"XMEDIA-P(A)", OPR_XMEDIA},
  };
  std::string script = "[DATA FORMAT]\n";
  // The items all have the name I; the parser accepts repeated names and makes a record for each
  // line.
  for (const auto& c : cases) script += std::string("I ") + c.line + "\n";
  ASSERT_EQ(parse(script), 0) << ::testing::PrintToString(messages());
  ASSERT_EQ(items(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(pUsrTbl[i]->cOpr, cases[i].code) << cases[i].line;
  // The fixed indexes are positions in the table above, counted from 0: 14 is BPAGE-3, 15 is
  // BTPAGE, 29 is MEDIA-J and 32 is XMEDIA-P. A row inserted before them shifts these checks.
  EXPECT_EQ(pUsrTbl[14]->sPageBreakLevel, 3);
  EXPECT_EQ(pUsrTbl[15]->sTpageBreakLevel, 1);
  EXPECT_EQ(pUsrTbl[29]->cMediaKind, 'J');
  EXPECT_EQ(pUsrTbl[32]->cMediaKind, 'P');
  EXPECT_STREQ(pUsrTbl[1]->caOperand2, "B");
  EXPECT_EQ(iTpage, 3);  // TPAGE-ALL, with no replay of a multi-form output

  // In a replay TPAGE-ALL leaves the total-page mode alone; the others raise 0 to 1.
  iTpage = 0;
  env_.cReplay = 1;
  ASSERT_EQ(parse("[DATA FORMAT]\nA TPAGE-ALL\n"), 0);
  EXPECT_EQ(iTpage, 0);
  ASSERT_EQ(parse("[DATA FORMAT]\nA STPAGE\n"), 0);
  EXPECT_EQ(iTpage, 1);
  // A value already above 0 is kept: neither TPAGE-ALL, now outside a replay, nor TSUM changes the
  // 2.
  iTpage = 2;
  env_.cReplay = 0;
  ASSERT_EQ(parse("[DATA FORMAT]\nA TPAGE-ALL\nB TSUM(A)\n"), 0);
  EXPECT_EQ(iTpage, 2);
}

}  // namespace

namespace {

TEST_F(ScriptParserTest, NoMemoryForARecordEndsTheParseWithMessage10) {
  // Records come from LocalAlloc (Pvfralloc); the script file's buffers do not.
  const struct {
    const char* what;
    const char* script;
    // Which LocalAlloc call is to fail, counted from 1. An item, paragraph, condition, statement
    // and CAL text each take a call: DETAIL (A = 1) allocates the paragraph first and its
    // condition second, so 2 hits the condition.
    int failingCall;
  } cases[] = {
      {"a user item", "[DATA FORMAT RH]\nA 1\nB 2\n", 2},
      {"a CAL expression", "[DATA FORMAT RH]\nA 1 CAL(B + 1)\n", 2},
      {"a paragraph", "[CONTROL]\nDETAIL\n", 1},
      {"a condition", "[CONTROL]\nDETAIL (A = 1)\n", 2},
      {"a statement", "[CONTROL]\nDETAIL\nMOVE A TO B\n", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The log is emptied first, so that a failure event found below belongs to this case and not
    // to an earlier one.
    qalg::clearOperationLog();
    ZunTestFailCall("LocalAlloc", c.failingCall, ERROR_INVALID_PARAMETER);
    EXPECT_EQ(outcome(c.script), "10");
    // Takes the planned failure away again, so that it cannot strike in the next case.
    ZunTestClearFailures();
    bool traced = false;
    for (const qalg::Record& r : qalg::readOperationLog()) traced = traced || r.event == ZUN_EVENT_ALLOCATION_FAILED;
    EXPECT_TRUE(traced);
  }
}

TEST_F(ScriptParserTest, AFullRunPoolRefusesACommandBlockWithMessage10) {
  // Starts from an empty pool, then takes blocks until a request is refused. After that even the
  // short command run gets no block.
  ZunFree();
  while (ZunAlloc(65536)) {
  }
  EXPECT_EQ(outcome("[ENVIRONMENT]\nBEFEXEC run\n"), "10");
  // Gives the filled pool back, so that code running after this test can allocate from it again.
  ZunFree();
}

}  // namespace
