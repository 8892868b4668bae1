// The script's Shift-JIS literals converted into UTF-8 data code, judged by
// glibc iconv, and a converted CASE literal compared with UTF-8 item data.
#include "literal_conversion.h"

#include "case_operator.h"
#include "engine_fixture.h"
#include "item_attributes.h"
#include "operator_fixture.h"
#include "q9tvchcv/char_conv.h"
#include "string_operators.h"

namespace {

// Shift-JIS bytes as glibc converts them to UTF-8.
std::string utf8(const std::string& sjis) { return zun1test::iconvText("UTF-8", "CP932", sjis); }

// Fixture that puts a Shift-JIS to UTF-8 converter into env_ and lets tests build script records
// by hand. Tests fill the tables first and then call PvDataCnv, which rewrites the literals in
// place.
class LiteralConversionTest : public zun1test::OperatorTest {
 protected:
  void SetUp() override {
    OperatorTest::SetUp();
    int status = 0;
    env_.hSjisToCode = PrCvStartCharConv("UTF8", "sjis", &status);
    ASSERT_NE(env_.hSjisToCode, nullptr);
    std::fill(std::begin(pUsrTbl), std::end(pUsrTbl), nullptr);
    run_.ppUsrTbl = pUsrTbl;
  }
  void TearDown() override {
    PrCvEndCharConv(static_cast<PrCvHandle*>(env_.hSjisToCode));
    std::fill(std::begin(pUsrTbl), std::end(pUsrTbl), nullptr);
    // The comma expression frees the block and then yields null, so no slot keeps a dangling
    // pointer.
    for (ProcRec*& p : pProcTbl) p = (Pvfrfree(p), nullptr);
    for (IfRec*& c : pIfTbl) c = (Pvfrfree(c), nullptr);
    // The substitute texts are allocated by the tests, so they are freed here while items_ still
    // holds the items.
    for (auto& m : items_) Pvfrfree(m->pSubstitute);
    OperatorTest::TearDown();
  }
  void freeUser(UsrRec* u) override {
    FreeCaseTbl(u->pCaseTbl);
    FreeConnectStrTbl(u->pConnectStrTbl);
    FreeAttributeTbl(u->pAttrTbl);
  }
  // Appends to the first empty slot, so the order of calls is the order in the table. It relies on
  // SetUp having cleared the table.
  UsrRec* scriptItem(const std::string& name, BYTE opr, const std::string& operand) {
    UsrRec* u = user(name);
    u->cOpr = opr;
    std::snprintf(u->caOperand1, sizeof u->caOperand1, "%s", operand.c_str());
    size_t n = 0;
    while (pUsrTbl[n]) ++n;
    pUsrTbl[n] = u;
    return u;
  }
  // The record's operator chooses the parser, so cOpr must be set beforehand; whatever is not
  // OPR_CASE is parsed as CONNECTSTR. A failed assertion leaves only this helper, not the calling
  // test.
  void table(UsrRec* u, const std::string& text) {
    std::string t = text;
    char* end = nullptr;
    ASSERT_EQ(u->cOpr == OPR_CASE ? MakeCaseTbl(t.data(), &end, u, 90) : MakeConnectStrTbl(t.data(), &end, u, 90), 0);
  }
};

TEST_F(LiteralConversionTest, EveryLiteralHoldsTheBytesOfIconv) {
  const std::string kanji = zun1test::sjis("\"漢字\""), kana = zun1test::sjis("\"ｶﾅ\""),
                    ab = zun1test::sjis("\"ＡＢ\"");
  UsrRec* set = scriptItem("S", OPR_SET, kanji);
  UsrRec* head = scriptItem("H", OPR_HEADSTR, kana);
  // An operand without quotes is not a literal and must come through unchanged.
  UsrRec* name = scriptItem("N", OPR_SET, "OTHER");
  UsrRec* cs = scriptItem("C", OPR_CASE, "");
  // Gives two nodes: the first with the condition and its value, the second with the DEFAULT
  // value.
  table(cs, "CASE (X = " + ab + ", " + kanji + ") DEFAULT (" + kana + ")");
  UsrRec* cat = scriptItem("K", OPR_CONNECTSTR, "");
  table(cat, "CONNECTSTR(" + ab + ", _SPACE_, X)");
  std::string attr = "X," + kana + ",1,1";
  ASSERT_EQ(SubMakeAttributeTbl(attr.data(), 1, 90, &name->pAttrTbl), 0);
  MedItem* sub = item("SUB", 4, 4);
  // The substitute has no quotes, yet it is expected to be converted too.
  const std::string substitute = zun1test::sjis("〃");
  sub->pSubstitute = static_cast<char*>(Pvfralloc(substitute.size() + 1));
  std::memcpy(sub->pSubstitute, substitute.c_str(), substitute.size() + 1);
  // Statements and conditions of the sections count on tabulation forms.
  run_.cMedKind = 0x80;
  // The first statement sits in slot 3 and the condition in slot 7, third clause, so the
  // conversion must not stop at an empty slot.
  pProcTbl[3] = static_cast<ProcRec*>(Pvfralloc(sizeof(ProcRec)));
  pProcTbl[3]->cKind = PROC_SET;
  std::strcpy(pProcTbl[3]->caOperand, kanji.c_str());
  // Same text as the PROC_SET statement, but the operand of a PROC_MOVE must keep its Shift-JIS
  // bytes.
  pProcTbl[4] = static_cast<ProcRec*>(Pvfralloc(sizeof(ProcRec)));
  pProcTbl[4]->cKind = PROC_MOVE;
  std::strcpy(pProcTbl[4]->caOperand, kanji.c_str());
  pIfTbl[7] = static_cast<IfRec*>(Pvfralloc(sizeof(IfRec)));
  std::strcpy(pIfTbl[7]->clause[2].caOperand, ab.c_str());

  ASSERT_EQ(PvDataCnv(&run_), 0);
  EXPECT_EQ(std::string(set->caOperand1), utf8(kanji));
  EXPECT_EQ(std::string(head->caOperand1), utf8(kana));
  EXPECT_EQ(std::string(name->caOperand1), "OTHER");
  EXPECT_EQ(std::string(cs->pCaseTbl->pCond->caRight), utf8(ab));
  EXPECT_EQ(std::string(cs->pCaseTbl->caValue), utf8(kanji));
  EXPECT_EQ(std::string(cs->pCaseTbl->pNext->caValue), utf8(kana));
  EXPECT_EQ(std::string(cat->pConnectStrTbl->caText), utf8(ab));
  EXPECT_EQ(std::string(cat->pConnectStrTbl->pNext->caText), "_SPACE_");
  EXPECT_EQ(std::string(name->pAttrTbl->pCond->caRight), utf8(kana));
  EXPECT_EQ(std::string(sub->pSubstitute), utf8(substitute));
  EXPECT_EQ(std::string(pProcTbl[3]->caOperand), utf8(kanji));
  EXPECT_EQ(std::string(pProcTbl[4]->caOperand), kanji);
  EXPECT_EQ(std::string(pIfTbl[7]->clause[2].caOperand), utf8(ab));
  // Pins the reference itself: two letters of three bytes each, plus the quotes, make 8 bytes.
  EXPECT_EQ(utf8(ab), "\"ＡＢ\"");  // six UTF-8 bytes between the quotes
}

TEST_F(LiteralConversionTest, ConvertedCaseLiteralMatchesUtf8Data) {
  // Six bytes of letters and two blanks fill the 8-byte item, so the comparison also has to cope
  // with the padding.
  MedItem* x = item("X", 2, 8, 0, "ＡＢ  ");  // this source is UTF-8: the data file's code
  MedItem* target = item("T", 5, 1);
  UsrRec* cs = scriptItem("T", OPR_CASE, "");
  table(cs, "CASE (X = " + zun1test::sjis("\"ＡＢ\"") + ", 1) DEFAULT (2)");
  // Conversion comes before the operator is set up and run. With the literal still in Shift-JIS
  // the bytes would differ and DEFAULT would give "2".
  ASSERT_EQ(PvDataCnv(&run_), 0);
  char* at = nullptr;
  ASSERT_EQ(CaseOperatorSet(&run_, cs, target, &at), 0);
  ASSERT_EQ(OperateCase(&run_, target, 0, 0), 0);
  EXPECT_STREQ(target->caOperand[0], "1");
  (void)x;
}

TEST_F(LiteralConversionTest, AFailedConversionEndsTheRun) {
  // 66 kanji take 200 bytes of UTF-8 with the quotes: the area's room.
  std::string fits = "\"", over = "\"";
  for (int i = 0; i < 66; ++i) fits += "漢";
  // One more kanji makes 67 * 3 + 2 = 203 bytes of UTF-8, though the Shift-JIS form takes only 136
  // and still fits the operand.
  for (int i = 0; i < 67; ++i) over += "字";
  fits += "\"";
  over += "\"";
  UsrRec* first = scriptItem("A", OPR_SET, zun1test::sjis(fits));
  UsrRec* bad = scriptItem("B", OPR_SET, zun1test::sjis(over));
  UsrRec* after = scriptItem("C", OPR_SET, zun1test::sjis("\"字\""));
  // The run stops at the second record without undoing anything: the first stays converted, the
  // failing one keeps its Shift-JIS text, and the third is not reached.
  EXPECT_EQ(PvDataCnv(&run_), -1);
  EXPECT_EQ(std::string(first->caOperand1), fits);
  EXPECT_EQ(std::string(bad->caOperand1), zun1test::sjis(over));
  EXPECT_EQ(std::string(after->caOperand1), zun1test::sjis("\"字\""));
}

}  // namespace
