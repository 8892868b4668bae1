// Conditions and statement lines: the records IfInfo and ProcInfo make, the
// malformed texts they refuse, and the two vocabulary tables.
#include "script_fixture.h"

namespace {

// Calls IfInfo and ProcInfo on single texts and turns their records into strings the tables can
// compare. The records belong to the caller, so the fixture keeps them in record_ and statements_,
// releases them before each new text and once more in TearDown.
class ConditionTest : public zun1test::ScriptTest {
 protected:
  void TearDown() override {
    Pvfrfree(record_);
    for (ProcRec*& r : statements_) Pvfrfree(r);
    ScriptTest::TearDown();
  }
  // The text after the condition, "<refused>" or "<no memory>".
  std::string condition(const std::string& text, int nameLength = 90) {
    Pvfrfree(record_);
    // The pointer is cleared as soon as its record is released, so a refused text cannot leave a
    // freed record for clause() or TearDown.
    record_ = nullptr;
    // The text lives in a member because IfInfo returns a pointer into it, and the rest is read
    // from there after the call.
    text_ = text;
    char* end = IfInfo(text_.data(), &record_, nameLength, 7);
    if (!end) return "<refused>";
    // The no-memory result is a marker and not a text, so it is compared before anything is read
    // through the pointer.
    if (end == IF_INFO_NO_MEMORY) return "<no memory>";
    return end;
  }
  std::string clause(int i) const {
    const IfClause& c = record_->clause[i];
    // The operator field is always taken as two characters, so a single = appears with a blank
    // after it. ELSE is stored as EL with an empty name and an empty operand.
    return std::string(c.caName) + "|" + std::string(c.caOpr, 2) + "|" + c.caOperand;
  }
  // The records stored, or the message reported.
  std::vector<std::string> statement(const std::string& line, size_t room = 8) {
    // The loop variable is a reference to the slot itself. A copy would leave the freed pointers
    // in the array.
    for (ProcRec*& r : statements_) {
      Pvfrfree(r);
      r = nullptr;
    }
    text_ = line;
    markMessages();
    // The last argument is the first slot that may not be used. ProcInfo returns the slot after
    // the last record it stored, or null when it reported a message.
    ProcRec** end = ProcInfo(text_.data(), statements_, 90, 7, statements_ + room);
    std::vector<std::string> out;
    if (!end) return {"message " + messages().at(0)};
    for (ProcRec** p = statements_; p != end; ++p)
      out.push_back(std::to_string((*p)->cKind) + "|" + (*p)->caName + "|" + (*p)->caOperand);
    return out;
  }

  IfRec* record_ = nullptr;
  ProcRec* statements_[8] = {};
  std::string text_;
};

// IfInfo checks form only. An operator such as => passes, while a malformed number or an open
// literal is refused. A record has three clauses, so in the case with four, IfInfo returns after
// the third && and leaves D = 4 to its caller. A literal may contain a quote, as its end is the
// last one before the parenthesis.
TEST_F(ConditionTest, ConditionsAcceptedAndRefused) {
  const std::string inside64 = "\"" + std::string(64, 'q') + "\"";
  const std::string inside65 = "\"" + std::string(65, 'q') + "\"";
  const struct {
    const char* what;
    std::string text;
    std::string rest;
    std::vector<std::string> clauses;
  } cases[] = {
      {"ELSE with blanks", "(  ELSE   ) P", " P", {"|EL|"}},
      {"ELSE and a clause", "(ELSE && A = 1)", "<refused>", {}},
      {"one clause", "(A = 1)X", "X", {"A|= |1"}},
      {"a clause without blanks is one name", "(A=1)", "<refused>", {}},
      {"three clauses", "( A != \"x y\"  &&\tB >= -1.5 && C < D ) DE", " DE", {"A|!=|\"x y\"", "B|>=|-1.5", "C|< |D"}},
      {"four clauses: the fourth is the caller's",
       "(A = 1 && B = 2 && C = 3 && D = 4) DE",
       " D = 4) DE",
       {"A|= |1", "B|= |2", "C|= |3"}},
      {"64 characters in quotes", "(A = " + inside64 + ")", "", {"A|= |" + inside64}},
      {"65 characters in quotes", "(A = " + inside65 + ")", "<refused>", {}},
      {"a quote inside a literal", "(A = \"x\"y\")", "", {"A|= |\"x\"y\""}},
      {"an open literal", "(A = \"xy)", "<refused>", {}},
      {"the operator is not checked here", "(A => 1)", "", {"A|=>|1"}},
      {"no right operand", "(A = )", "<refused>", {}},
      {"the end after the operator", "(A =", "<refused>", {}},
      {"no closing parenthesis", "(A = 1", "<refused>", {}},
      {"a sign inside a number", "(A = 1-2)", "<refused>", {}},
      {"two points", "(A = 1.2.3)", "<refused>", {}},
      {"18 digits", "(A = 123456789012345678)", "", {"A|= |123456789012345678"}},
      {"19 digits", "(A = 1234567890123456789)", "<refused>", {}},
      {"a special operand", "(A = _SPACE_)", "", {"A|= |_SPACE_"}},
      {"a name of 89 characters", "(A = " + std::string(89, 'n') + ")", "", {"A|= |" + std::string(89, 'n')}},
      {"a name of 90 characters", "(A = " + std::string(90, 'n') + ")", "<refused>", {}},
      {"&& and nothing", "(A = 1 && )", "<refused>", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(condition(c.text), c.rest);
    if (c.rest == "<refused>") continue;
    for (size_t i = 0; i < c.clauses.size(); ++i) EXPECT_EQ(clause(static_cast<int>(i)), c.clauses[i]);
    // An unused clause is marked by an empty name. With three clauses there is no next one to look
    // at, so the check is skipped.
    if (c.clauses.size() < 3) {
      EXPECT_EQ(record_->clause[c.clauses.size()].caName[0], '\0');
    }
  }
  // The left name is cut at the item name length, the right one must be shorter.
  EXPECT_EQ(condition("(ABCDEFGH = 1)", 6), "<refused>");
  // A right name must stay below the limit: with 6, five letters pass and six do not. The cases
  // above show the same with 89 and 90 characters at a limit of 90.
  EXPECT_EQ(condition("(ABCDEF = ABCDE)", 6), "");
  EXPECT_EQ(condition("(ABCDEF = ABCDEF)", 6), "<refused>");
}

// Each expected message is a number and then the 7 that statement() passes in. 35, 36 and 37
// belong to COMPUTE, MOVE and SET, 38 to an unknown word, and 404 to text after a complete MOVE or
// SET. COMPUTE makes one record for each name, and SET takes literals and numbers but no item
// names.
TEST_F(ConditionTest, StatementsMakeTheirRecords) {
  const std::string literal64 = "\"" + std::string(64, 'v') + "\"";
  const struct {
    const char* what;
    std::string line;
    std::vector<std::string> records;
  } cases[] = {
      {"three COMPUTE names", "COMPUTE A  B\tC", {"1|A|", "1|B|", "1|C|"}},
      {"COMPUTE without a name", "COMPUTE   ", {"message 35:7"}},
      {"MOVE", "  MOVE A TO B  ", {"2|A|B"}},
      {"MOVE without TO", "MOVE A B", {"message 36:7"}},
      {"MOVE with another word", "MOVE A INTO B", {"message 36:7"}},
      {"MOVE without a target", "MOVE A TO", {"message 36:7"}},
      {"MOVE with text after", "MOVE A TO B C", {"message 404:7"}},
      {"SET a literal", "SET A TO \"x y\"", {"3|A|\"x y\""}},
      {"SET a quote inside the literal", "SET A TO \"x\"y\"", {"3|A|\"x\"y\""}},
      {"SET 64 characters", "SET A TO " + literal64, {"3|A|" + literal64}},
      {"SET 65 characters", "SET A TO \"" + std::string(65, 'v') + "\"", {"message 37:7"}},
      {"SET an open literal", "SET A TO \"xy", {"message 37:7"}},
      {"SET a number", "SET A TO -12.50", {"3|A|-12.50"}},
      {"SET 18 digits", "SET A TO 123456789012345678", {"3|A|123456789012345678"}},
      {"SET 19 digits", "SET A TO 1234567890123456789", {"message 37:7"}},
      {"SET two points", "SET A TO 1.2.3", {"message 37:7"}},
      {"SET a name", "SET A TO B", {"message 37:7"}},
      {"SET without TO", "SET A 1", {"message 37:7"}},
      {"SET with text after", "SET A TO 1 2", {"message 404:7"}},
      {"another word", "PRINT A", {"message 38:7"}},
      {"a word that begins like one", "COMPUTED A", {"message 38:7"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(statement(c.line), c.records);
  }
  // Names are cut at the item name length.
  text_ = "COMPUTE ABCDEFGH";
  ProcRec** end = ProcInfo(text_.data(), statements_, 6, 7, statements_ + 8);
  // The letters beyond the limit are not lost. They are read as a further name, so one word of
  // eight letters makes two records. This is an ASSERT because the next lines read both.
  ASSERT_EQ(end, statements_ + 2);
  EXPECT_STREQ(statements_[0]->caName, "ABCDEF");
  EXPECT_STREQ(statements_[1]->caName, "GH");
  // No record is written at or past the end slot.
  EXPECT_EQ(statement("COMPUTE A B C", 2), std::vector<std::string>{"message 178:pProcTbl"});
  EXPECT_EQ(statements_[2], nullptr);
}

// The texts are padded to two characters and iLength leaves the blank out. The longer >= and <=
// stand before > and <, so a search from the top by iLength characters meets them first; otherwise
// >= would match as >. The codes do not follow the row order: > is 3 and >= is 4.
TEST_F(ConditionTest, VocabularyTables) {
  const char* texts[] = {"= ", "!=", ">=", "> ", "<=", "< "};
  const int codes[] = {1, 2, 4, 3, 6, 5};
  const int lengths[] = {1, 2, 2, 1, 2, 1};
  for (int i = 0; i < EXPRTABLESIZE; ++i) {
    EXPECT_STREQ(ExprTable[i].pText, texts[i]);
    EXPECT_EQ(ExprTable[i].iCode, codes[i]);
    EXPECT_EQ(ExprTable[i].iLength, lengths[i]);
  }
  // The size is asserted first, because the lines below index both rows directly.
  ASSERT_EQ(SPPARAMTABLESIZE, 2);
  EXPECT_STREQ(SpecialParamTable[0].pName, "_NULL_");
  EXPECT_EQ(SpecialParamTable[0].iCode, 8);
  EXPECT_EQ(SpecialParamTable[0].iLength, 6);
  EXPECT_STREQ(SpecialParamTable[1].pName, "_SPACE_");
  EXPECT_EQ(SpecialParamTable[1].iCode, 16);
  EXPECT_EQ(SpecialParamTable[1].iLength, 7);
}

}  // namespace
