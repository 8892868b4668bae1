// HEADSTR, TAILSTR, XMEDIA and CONNECTSTR from the script text through the
// binding to the field bytes and mark bytes.
#include "string_operators.h"

#include <cstdio>

#include "engine_fixture.h"
#include "operator_fixture.h"
#include "q9tvchcv/char_conv.h"

namespace {

// Drives the string operators from script text or operand to finished bytes. The bind helpers
// attach an operand or a list of parts to a target item, and the Operate calls then work from that
// target, so a test has to bind before it operates. Results are read back as field bytes and as
// the mark byte in front of the field. The Shift_JIS conversion environment is opened for the
// whole life of a test, because some cases cut double-byte text.
class StringOperatorTest : public zun1test::OperatorTest {
 protected:
  void SetUp() override {
    OperatorTest::SetUp();
    int status = 0;
    env_.pCvEnv = PrCvCharSetEnv(PRCV_CODE_SJIS, &status);
    ASSERT_NE(env_.pCvEnv, nullptr);
  }
  void TearDown() override {
    PrCvCharResetEnv(static_cast<PrCvEnv*>(env_.pCvEnv));
    OperatorTest::TearDown();
  }
  void freeUser(UsrRec* u) override { FreeConnectStrTbl(u->pConnectStrTbl); }

  // Gives either the parser's error code as decimal text or the parsed parts joined with "|", so
  // one string comparison covers both outcomes.
  std::string parse(const std::string& text) {
    // The parser takes a writable char*, so the const text is copied into a member, whose buffer
    // stays in place until the next parse().
    text_ = text;
    UsrRec* u = user("T");
    char* end = nullptr;
    const int rc = MakeConnectStrTbl(text_.data(), &end, u, 90);
    if (rc) return std::to_string(rc);
    std::string out;
    for (ZunConnectStrTbl* p = u->pConnectStrTbl; p; p = p->pNext)
      out += std::string(out.empty() ? "" : "|") + p->caText;
    return out;
  }
  // CONNECTSTR bound to target: the binding code and the operand at fault.
  std::string bindConnect(MedItem* target, const std::string& text) {
    return bindTable(target, text, MakeConnectStrTbl, ConnectStrOperatorSet);
  }
  // Stores the operator in both the user record and the target before binding. HEADSTR and TAILSTR
  // share one binding routine, so the stored code is what tells them apart there.
  int bindOperand(MedItem* target, BYTE opr, const std::string& operand, BYTE mediaKind = 'B') {
    UsrRec* u = user(target->caName);
    u->cOpr = opr;
    u->cMediaKind = mediaKind;
    target->cOpr = opr;
    std::snprintf(u->caOperand1, sizeof u->caOperand1, "%s", operand.c_str());
    return opr == OPR_XMEDIA ? XMediaOperatorSet(&run_, u, target) : HeadStrAndTailStrOperatorSet(&run_, u, target);
  }

  std::string text_;
};

// Quoted parts keep their quotes and inner commas, while blanks around parts and after the closing
// parenthesis are dropped. A single part, a number or _NULL_ as a part, trailing text, a missing
// parenthesis and a 65-character literal all give 304. A 67-character bare name gives 175, as does
// a different operator word. The case with 1990 blanks is otherwise valid: its 16 + 1990 = 2006
// characters are what gets it refused.
TEST_F(StringOperatorTest, ConnectStrParsing) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"CONNECTSTR (\"x, y\" , _SPACE_ ,B)  ", "\"x, y\"|_SPACE_|B"},
      {"CONNECTSTR(A,B)", "A|B"},
      {"CONNECTSTR(A)", "304"},
      {"CONNECTSTR(A, 5)", "304"},
      {"CONNECTSTR(A, _NULL_)", "304"},
      {"CONNECTSTR(A, B) x", "304"},
      {"CONNECTSTR A, B)", "304"},
      {"CONNECTSTR(A, \"" + std::string(65, 'q') + "\")", "304"},
      {"CONNECTSTR(A, " + std::string(67, 'n') + ")", "175"},
      {"CONNECTSTR(A, B)" + std::string(1990, ' '), "304"},
      {"CASE(A, B)", "175"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.text), c.expected) << c.text;
}

// An expected value is the binding code, then a colon and the operand at fault when binding fails.
// Nothing after the colon means that the target itself or the list as a whole was refused.
TEST_F(StringOperatorTest, Binding) {
  MedItem* m = item("M", 4, 8);
  MedItem* x = item("X", 2, 4);
  MedItem* n = item("N", 5, 4);
  item("H", 2, 0)->cLayout = 0x0A;
  const struct {
    MedItem* target;
    std::string text;
    std::string expected;
  } cases[] = {
      {m, "CONNECTSTR(\"a\", _SPACE_, X, M)", "0"}, {x, "CONNECTSTR(\"a\", X)", "175:"},
      {n, "CONNECTSTR(\"a\", X)", "305:"},          {m, "CONNECTSTR(\"a\", NOPE)", "53:NOPE"},
      {m, "CONNECTSTR(\"a\", N)", "305:N"},         {m, "CONNECTSTR(\"a\", H)", "305:H"},
  };
  for (const auto& c : cases) EXPECT_EQ(bindConnect(c.target, c.text), c.expected) << c.text;
  // Preset to 1 so that the zero checked below proves that binding cleared the flag.
  m->cBufferFlags = 1;
  EXPECT_EQ(bindConnect(m, "CONNECTSTR(\"a\", X)"), "0");
  EXPECT_EQ(m->cBufferFlags, 0);
  // A quoted literal becomes a node of kind 2 and an item reference a node of kind 4, which points
  // at the item itself.
  EXPECT_EQ(m->pConnectStrList->iKind, 2);
  EXPECT_EQ(m->pConnectStrList->pNext->iKind, 4);
  EXPECT_EQ(m->pConnectStrList->pNext->pItem, x);

  EXPECT_EQ(bindOperand(n, OPR_HEADSTR, "\"a\""), 305);
  EXPECT_EQ(bindOperand(m, OPR_HEADSTR, "5"), 305);
  EXPECT_EQ(bindOperand(m, OPR_HEADSTR, "NOPE"), 53);
  EXPECT_EQ(bindOperand(m, OPR_TAILSTR, "N"), 305);
  EXPECT_EQ(bindOperand(m, OPR_TAILSTR, "H"), 305);
  // X is accepted as a HEADSTR target although CONNECTSTR refused it with 175 above; for such an
  // item the refusal comes when the operator runs.
  EXPECT_EQ(bindOperand(x, OPR_HEADSTR, "\"a\""), 0);
  EXPECT_EQ(bindOperand(m, OPR_TAILSTR, "X"), 0);
  // The resolved operand has to reach both the target and the user record of the latest bind.
  EXPECT_EQ(m->pOperandItem, x);
  EXPECT_EQ(users_.back()->pOperandItem, x);
  m->cBufferFlags = 1;
  EXPECT_EQ(bindOperand(m, OPR_XMEDIA, "\"a\"", 'J'), 0);
  EXPECT_EQ(m->cMark, 'J');
  EXPECT_EQ(m->cBufferFlags, 0);
  EXPECT_EQ(HeadStrAndTailStrOperatorSet(&run_, nullptr, m), 175);
}

// Whether bytes are whole characters of code page 932, as Python's codec
// judges them.
bool wholeCp932(const std::string& bytes) {
  // The bytes travel as hex digits, so quotes, NULs and shell characters in a field cannot disturb
  // the command line.
  std::string hex;
  for (unsigned char c : bytes) {
    char h[3];
    std::snprintf(h, sizeof h, "%02x", c);
    hex += h;
  }
  const std::string command = "/usr/bin/python3 -c \"bytes.fromhex('" + hex + "').decode('cp932')\" 2>/dev/null";
  // A strict decode raises on a split character and Python then exits nonzero. A Python that
  // cannot be started also counts as false.
  return std::system(command.c_str()) == 0;
}

// Trailing blanks of literals and items are dropped before joining, so "AB  ", _SPACE_ and "cd  "
// give "AB cd", padded to 8. In the 5-byte field, AB and the first kanji take 4 bytes; the second
// needs 2, so the last byte stays blank. In the 3-byte field the kanji does not fit, and the later
// C may not slip into the free byte either.
TEST_F(StringOperatorTest, ConnectStrFields) {
  const std::string kanji = zun1test::sjis("漢字");
  MedItem* c = item("C", 2, 4, 0, "cd  ");
  MedItem* blank = item("BLANK", 2, 4, 0, "    ");
  MedItem* k = item("K", 4, 6, 0, (kanji + "  ").c_str());
  (void)c;
  (void)blank;
  (void)k;
  const struct {
    int length;
    std::string text;
    std::string field;
  } cases[] = {
      {8, "CONNECTSTR(\"AB  \", _SPACE_, C)", "AB cd   "},
      {8, "CONNECTSTR(\"AB\", BLANK, C)", "ABcd    "},
      {5, "CONNECTSTR(\"AB\", K)", "AB" + kanji.substr(0, 2) + " "},
      {4, "CONNECTSTR(\"AB\", K, C)", "AB" + kanji.substr(0, 2)},
      {3, "CONNECTSTR(\"AB\", \"" + kanji + "\", C)", "AB "},
  };
  for (const auto& cs : cases) {
    MedItem* target = item("T", 4, cs.length);
    ASSERT_EQ(bindConnect(target, cs.text), "0");
    EXPECT_EQ(OperateConnectStr(&run_, target, 0, 0), 0) << cs.text;
    EXPECT_EQ(field(target), cs.field) << cs.text;
    EXPECT_TRUE(wholeCp932(field(target))) << cs.text;
    // The byte just past the field must keep its blank, which catches text or a terminating NUL
    // written one byte too far.
    EXPECT_EQ(target->pData[cs.length], ' ') << "the field's end";
  }
}

// With cBarNlEnd 2 and cSubKind 9 the field starts with a two-byte length, high byte first: "ABC"
// in 6 bytes is 0, 3, A, B, C and a blank. When every part is blank no length is written and the
// mark becomes 'X'. A one-byte field cannot hold the length, so the call returns -1 and leaves
// field and mark blank; binding had still accepted it.
TEST_F(StringOperatorTest, LengthPrefixedConnectStr) {
  env_.cBarNlEnd = 2;
  item("BLANK", 2, 4, 0, "    ");
  const struct {
    int length;
    std::string text;
    int rc;
    std::string field;
    char mark;
  } cases[] = {
      {6, "CONNECTSTR(\"AB\", \"C\")", 0, std::string("\0\3ABC ", 6), ' '},
      {6, "CONNECTSTR(BLANK, BLANK)", 0, "      ", 'X'},
      {1, "CONNECTSTR(\"AB\", \"C\")", -1, " ", ' '},
  };
  for (const auto& c : cases) {
    MedItem* target = item("T", 4, c.length);
    target->cSubKind = 9;
    ASSERT_EQ(bindConnect(target, c.text), "0");
    EXPECT_EQ(OperateConnectStr(&run_, target, 0, 0), c.rc) << c.text;
    EXPECT_EQ(field(target), c.field) << c.text;
    EXPECT_EQ(prefix(target)[0], c.mark) << c.text;
  }
}

// Both operand and own text lose their trailing blanks before they are joined, and the result is
// cut at 6 bytes: "ab" before "xyzxyz" gives "abxyzx". TAILSTR on a full field therefore adds
// nothing, and a blank operand leaves the own text as it was.
TEST_F(StringOperatorTest, HeadStrTailStrAndXMedia) {
  MedItem* other = item("O", 4, 6, 0, "ab    ");
  MedItem* empty = item("E", 4, 6, 0, "      ");
  const struct {
    BYTE opr;
    std::string operand;
    std::string own;
    std::string field;
  } cases[] = {
      {OPR_HEADSTR, "\"12\"", "xyz   ", "12xyz "}, {OPR_TAILSTR, "\"12\"", "xyz   ", "xyz12 "},
      {OPR_TAILSTR, "\"12\"", "xyzxyz", "xyzxyz"}, {OPR_HEADSTR, "O", "xyzxyz", "abxyzx"},
      {OPR_HEADSTR, "E", "xyz   ", "xyz   "},
  };
  for (const auto& c : cases) {
    MedItem* target = item("T", 4, 6);
    ASSERT_EQ(bindOperand(target, c.opr, c.operand), 0);
    std::string own = c.own;
    EXPECT_EQ(OperateHeadStrTailStr(&run_, target->pData, own.data(), target, 0, 0), 0);
    EXPECT_EQ(field(target), c.field) << c.operand << " " << c.own;
  }
  MedItem* x = item("X", 2, 6);
  ASSERT_EQ(bindOperand(x, OPR_HEADSTR, "\"12\""), 0);
  std::string own = "xyz   ";
  EXPECT_EQ(OperateHeadStrTailStr(&run_, x->pData, own.data(), x, 0, 0), -1);

  MedItem* media = item("MEDIA", 4, 6);
  ASSERT_EQ(bindOperand(media, OPR_XMEDIA, "O", 'P'), 0);
  EXPECT_EQ(OperateXMedia(&run_, media, 0, 0), 0);
  EXPECT_EQ(field(media), "ab    ");
  EXPECT_EQ(prefix(media)[0], 'P');
  // A blank operand fills the media field with NULs instead of blanks and sets the mark to 'X' in
  // place of the bound kind 'P'.
  ASSERT_EQ(bindOperand(media, OPR_XMEDIA, "E", 'P'), 0);
  EXPECT_EQ(OperateXMedia(&run_, media, 0, 0), 0);
  EXPECT_EQ(field(media), std::string(6, '\0'));
  EXPECT_EQ(prefix(media)[0], 'X');
  (void)other;
  (void)empty;
}

TEST(StringOperatorHelpers, ShiftJisCopyKeepsWholeCharacters) {
  // "\xB1" and "b" stay separate literals, since "\xB1b" would be read as one longer hex escape.
  const std::string text = "a" + zun1test::sjis("漢") + "\xB1" + "b";  // a, a double-byte, a half-width kana
  const int counts[] = {0, 1, 2, 3, 4, 5};
  // A count of 2 ends inside the double-byte character, so one byte is copied; a count of 3 takes
  // it whole. The kana is a single byte, so a count of 4 is not cut back.
  const int copied[] = {0, 1, 1, 3, 4, 5};
  for (int i = 0; i < 6; ++i) {
    char out[8] = {};
    EXPECT_EQ(SubMemcpyWithMultiByteCharType4(out, text.data(), counts[i]), copied[i]) << counts[i];
    EXPECT_EQ(std::string(out, static_cast<size_t>(copied[i])), text.substr(0, static_cast<size_t>(copied[i])));
  }
  EXPECT_EQ(SubCountStrSizeExceptSpaceType4(nullptr, "ab  ", 4), 2);
  EXPECT_EQ(SubCountStrSizeExceptSpaceType4(nullptr, "    ", 4), 0);
}

}  // namespace
