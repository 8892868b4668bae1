// The CASE operator from the script text through the binding to the value
// chosen for a record.
#include "case_operator.h"

#include "operator_fixture.h"

namespace {

// Runs CASE texts through three stages. parse() calls MakeCaseTbl alone and spells out the node
// list, bind() also resolves names and checks types against a target item, and Evaluation then
// calls OperateCase on the bound list. The fixture owns the user records and gets the matching
// release function through freeUser.
class CaseTest : public zun1test::OperatorTest {
 protected:
  void freeUser(UsrRec* u) override { FreeCaseTbl(u->pCaseTbl); }

  // The code of MakeCaseTbl, and the branches as "left opr right & ... -> value".
  std::string parse(const std::string& text, int nameLength = 90) {
    // The parser takes a writable pointer, so it works on a copy held by the fixture and not on
    // the caller's constant text.
    text_ = text;
    UsrRec* u = user("T");
    char* end = nullptr;
    const int rc = MakeCaseTbl(text_.data(), &end, u, nameLength);
    // On an error the list must already be released. An expected code such as 304 therefore also
    // checks that pCaseTbl is null, since a leftover list would add words to the result.
    if (rc) return std::to_string(rc) + (u->pCaseTbl ? " with nodes left" : "");
    // Success also requires that the whole text was used, up to its terminating zero.
    if (*end) return "stopped early";
    std::string out;
    for (ZunCaseTbl* node = u->pCaseTbl; node; node = node->pNext) {
      if (!out.empty()) out += "; ";
      for (ZunCondTbl* c = node->pCond; c; c = c->pNext)
        out += std::string(c->caLeft) + " " + std::to_string(c->iOpr) + " " + c->caRight + (c->pNext ? " & " : "");
      // A node without conditions is the DEFAULT branch. _NULL_ is held as an empty text, which is
      // why such a branch prints nothing after the arrow.
      out += std::string(node->pCond ? "" : "DEFAULT") + " -> " + node->caValue;
    }
    return out;
  }
  // Binds the text for the target; the code and the operand at fault.
  std::string bind(MedItem* target, const std::string& text) {
    return bindTable(target, text, MakeCaseTbl, CaseOperatorSet);
  }

  std::string text_;
};

TEST_F(CaseTest, Parsing) {
  // A value has room for 66 characters, quotes included, so 64 characters between quotes just fit.
  // The two overruns give different codes: a literal with 65 inside gives 304, a name of 67 gives
  // 175.
  const std::string name66(66, 'n'), name67(67, 'n');
  const std::string inside64 = "\"" + std::string(64, 'q') + "\"", inside65 = "\"" + std::string(65, 'q') + "\"";
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"CASE (A=1, \"x\") DEFAULT (\"y\")", "A 1 1 -> \"x\"; DEFAULT -> \"y\""},
      {"CASE(A>=-1.5,B)CASE (\tA < B ,2) DEFAULT(_NULL_)  ", "A 4 -1.5 -> B; A 5 B -> 2; DEFAULT -> "},
      {"CASE (A = 1 && B != \"q\" && C <= _NULL_, 5) DEFAULT (1)", "A 1 1 & B 2 \"q\" & C 6  -> 5; DEFAULT -> 1"},
      {"DEFAULT (1)", "DEFAULT -> 1"},
      {"CASE (A = 1 && B = 1 && C = 1 && D = 1, 5) DEFAULT (1)", "304"},
      {"CASE (A ~ 1, 5) DEFAULT (1)", "307"},
      {"CASE (A = 1, 5)", "304"},
      {"CASE (A = 1, 5) DEFAULT (1) X", "304"},
      {"CASE A = 1, 5) DEFAULT (1)", "304"},
      {"CASE (A = _SPACE_, 5) DEFAULT (1)", "304"},
      {"CASE (1 = A, 5) DEFAULT (1)", "304"},
      {"CASE (A = 1234567890123456789, 5) DEFAULT (1)", "304"},
      {"CASE (A = 1.2.3, 5) DEFAULT (1)", "304"},
      {"CASE (A = 1, " + inside64 + ") DEFAULT (1)", "A 1 1 -> " + inside64 + "; DEFAULT -> 1"},
      {"CASE (A = 1, " + inside65 + ") DEFAULT (1)", "304"},
      {"CASE (A = 1, " + name66 + ") DEFAULT (1)", "A 1 1 -> " + name66 + "; DEFAULT -> 1"},
      {"CASE (A = 1, " + name67 + ") DEFAULT (1)", "175"},
      {"CASE (A = 1, 5) DEFAULT (1)" + std::string(2000, ' '), "304"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.text), c.expected) << c.text;
  // With a name length of 6 the seven letters of ABCDEFG are refused, not cut.
  EXPECT_EQ(parse("CASE (ABCDEFG = 1, 5) DEFAULT (1)", 6), "304");
  char* end = nullptr;
  // A null text is answered with 175, not read.
  EXPECT_EQ(MakeCaseTbl(nullptr, &end, user("T"), 90), 175);
}

TEST_F(CaseTest, Binding) {
  // N1 and N2 are numeric and X1 and X2 are text, with lengths and scales that differ on purpose:
  // items of one kind may be compared whatever their size. M1 and H are there to be refused.
  MedItem* n1 = item("N1", 5, 4, 1);
  item("N2", 0x85, 3);
  MedItem* x1 = item("X1", 2, 4);
  item("X2", 2, 6);
  item("M1", 4, 6);
  item("H", 2, 0)->cLayout = 0x0A;
  const struct {
    MedItem* target;
    std::string text;
    std::string expected;
  } cases[] = {
      {n1, "CASE (N1 = N2 && X1 = X2 && X1 != \"a\", N2) CASE (N1 > 5, -1) DEFAULT (_NULL_)", "0"},
      {x1, "CASE (X1 = _NULL_, X2) CASE (N1 = _NULL_, \"a\") DEFAULT (_NULL_)", "0"},
      {x1, "CASE (X1 = M1, \"a\") DEFAULT (\"b\")", "306:M1"},
      {x1, "CASE (X1 = 5, \"a\") DEFAULT (\"b\")", "306:5"},
      {x1, "CASE (N1 = \"a\", \"a\") DEFAULT (\"b\")", "306:\"a\""},
      {x1, "CASE (N1 = X1, \"a\") DEFAULT (\"b\")", "306:X1"},
      {x1, "CASE (X1 > \"a\", \"a\") DEFAULT (\"b\")", "307:\"a\""},
      {x1, "CASE (N1 > _NULL_, \"a\") DEFAULT (\"b\")", "307:"},
      {x1, "CASE (NOPE = 1, \"a\") DEFAULT (\"b\")", "53:NOPE"},
      {x1, "CASE (N1 = NOPE, \"a\") DEFAULT (\"b\")", "53:NOPE"},
      {x1, "CASE (H = \"a\", \"a\") DEFAULT (\"b\")", "305:H"},
      {x1, "CASE (X1 = \"a\", M1) DEFAULT (\"b\")", "305:M1"},
      {x1, "CASE (X1 = \"a\", 5) DEFAULT (\"b\")", "305:5"},
      {n1, "CASE (X1 = \"a\", \"a\") DEFAULT (1)", "305:\"a\""},
      {n1, "CASE (X1 = \"a\", X1) DEFAULT (1)", "305:X1"},
  };
  // The expected text is the code and the operand at fault. 53 is an unknown name, 305 an item or
  // value that cannot be used there, 306 two sides of different kinds, and 307 an operator the
  // operands do not allow. _NULL_ with a greater-than sign gives 307 and nothing after the colon,
  // because its operand text is empty.
  for (const auto& c : cases) EXPECT_EQ(bind(c.target, c.text), c.expected) << c.text;
  // Binding has to reset this flag, so it is set beforehand to make the change visible.
  x1->cBufferFlags = 1;
  EXPECT_EQ(bind(x1, "CASE (X1 = \"a\", X2) DEFAULT (\"b\")"), "0");
  EXPECT_EQ(x1->cBufferFlags, 0);
  ASSERT_NE(x1->pCaseList, nullptr);
  // The bound list holds pointers to the items themselves, both for the value and for the left
  // side of the condition.
  EXPECT_EQ(std::string(x1->pCaseList->pValueItem->caName), "X2");
  EXPECT_EQ(std::string(x1->pCaseList->pCond->pLeftItem->caName), "X1");
}

// Which value a record chooses: the value text handed to SET, or the field
// cleared for _NULL_.
TEST_F(CaseTest, Evaluation) {
  // Four digits with scale 1, so 0125 is 12.5. It must equal the literal 12.50 and lie between
  // 12.49 and 12.51, which only works if both sides are brought to the same scale.
  MedItem* n1 = item("N1", 5, 4, 1, "0125");  // 12.5
  MedItem* n2 = item("N2", 0x85, 3, 0, "003");
  // The trailing blanks do not count in a comparison: the item equals "ab" and also "ab" with four
  // blanks, which is longer than the item, but not "abc".
  MedItem* x1 = item("X1", 2, 4, 0, "ab  ");
  MedItem* target = item("T", 5, 3);
  const struct {
    std::string n1;
    std::string text;
    std::string value;  // "<cleared>" for _NULL_
  } cases[] = {
      {"0125", "CASE (N1 = 12.50, 8) DEFAULT (1)", "8"},
      {"0125", "CASE (N1 > 12.49 && N1 < 12.51 && N1 >= 12.5, 7) DEFAULT (1)", "7"},
      {"0125", "CASE (N1 <= 12.4, 7) DEFAULT (1)", "1"},
      {"0125", "CASE (N1 > N2, 7) DEFAULT (1)", "7"},
      {"0125", "CASE (N2 = -3, 7) DEFAULT (1)", "7"},
      {"0125", "CASE (N2 = +3, 7) DEFAULT (1)", "1"},
      {"    ", "CASE (N1 = _NULL_, 7) DEFAULT (1)", "7"},
      {"    ", "CASE (N1 > 5, 7) DEFAULT (1)", "1"},
      {"0125", "CASE (N1 != _NULL_, 7) DEFAULT (1)", "7"},
      {"0125", "CASE (X1 = \"ab\", 7) DEFAULT (1)", "7"},
      {"0125", "CASE (X1 = \"abc\", 7) DEFAULT (1)", "1"},
      {"0125", "CASE (X1 != \"a\", 7) DEFAULT (1)", "7"},
      {"0125", "CASE (X1 = \"ab    \", 7) DEFAULT (1)", "7"},
      {"0125", "CASE (X1 = _NULL_, 7) DEFAULT (_NULL_)", "<cleared>"},
  };
  // Only the last byte holds the sign, so replacing it turns 003 into -3. The cases with -3 and +3
  // depend on this.
  n2->pInput[2] = zoned("003", true)[2];
  (void)x1;
  for (const auto& c : cases) {
    // A field of blanks is a null number. It satisfies = _NULL_, and N1 > 5 is false for it, so
    // the DEFAULT is taken.
    input(n1, c.n1);
    // The field and the operand text are reset for each case, so neither a cleared field nor a
    // value can be left over from the case before.
    std::memcpy(target->pData, "999", 3);
    std::memset(target->caOperand[0], 0, ZUN_OPERAND_SIZE);
    EXPECT_EQ(bind(target, c.text), "0") << c.text;
    EXPECT_EQ(OperateCase(&run_, target, 0, 0), 0) << c.text;
    // A field of 000 is read as cleared, so none of the cases chooses 0 as its value.
    EXPECT_EQ(field(target) == "000" ? "<cleared>" : std::string(target->caOperand[0]), c.value) << c.text;
  }
  // A literal without its closing quote cannot be compared.
  EXPECT_EQ(bind(target, "CASE (X1 = \"ab\", 7) DEFAULT (1)"), "0");
  // The literal is damaged in the bound list, after parsing and binding have succeeded, so only
  // the evaluation meets it. OperateCase then returns -1 and chooses no branch.
  std::strcpy(target->pCaseList->pCond->caRight, "\"ab");
  EXPECT_EQ(OperateCase(&run_, target, 0, 0), -1);
}

}  // namespace
