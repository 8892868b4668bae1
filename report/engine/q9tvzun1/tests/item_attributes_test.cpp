// Conditional attributes from the script's ATTRIBUTE_DEFINITION section to
// the record prefix bytes, the script library's error states as message
// numbers, and Base64 barcode data against coreutils.
#include "item_attributes.h"

#include <unistd.h>

#include <cstdio>
#include <random>

#include "base64.h"
#include "engine_fixture.h"
#include "operator_fixture.h"

namespace {

// Fixture for attribute nodes that hang from a user record's pAttrTbl. The table pUsrTbl is
// emptied both before a test and before the base class tears down, so no slot keeps a pointer to a
// record of an earlier test. The nodes themselves are released through freeUser.
class AttributeTest : public zun1test::OperatorTest {
 protected:
  void SetUp() override {
    OperatorTest::SetUp();
    std::fill(std::begin(pUsrTbl), std::end(pUsrTbl), nullptr);
    run_.ppUsrTbl = pUsrTbl;
  }
  void TearDown() override {
    std::fill(std::begin(pUsrTbl), std::end(pUsrTbl), nullptr);
    OperatorTest::TearDown();
  }
  void freeUser(UsrRec* u) override { FreeAttributeTbl(u->pAttrTbl); }
  // The code of one value, or its condition and attribute bytes.
  static std::string value(const std::string& text, int nameLength = 90) {
    // The parser takes a writable char pointer, so it works on a copy and the caller's text stays
    // intact.
    std::string v = text;
    ZunAttrTbl* node = nullptr;
    const int rc = SubMakeAttributeTbl(v.data(), 2, nameLength, &node);
    // A failure comes back as its decimal message number, so one expected string can stand for
    // either outcome. The node is read only when rc is 0.
    if (rc) return std::to_string(rc);
    // The attribute bytes are taken by count, not up to a terminator, so blanks at either end stay
    // visible in the result.
    const std::string out = std::string(node->pCond->caLeft) + "|" + std::to_string(node->pCond->iOpr) + "|" +
                            node->pCond->caRight + "|" + std::string(node->caAttr, ATTR_BYTES) + "|";
    FreeAttributeTbl(node);
    return out;
  }
  // The file name carries the running test's name, which keeps tests apart. Calls within one test
  // all pass the same name.
  std::string script(const std::string& content) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return zun1test::writeTempFile(std::string("attributes-") + info->name() + ".zun", content);
  }
};

TEST_F(AttributeTest, Values) {
  // 67 letters are well within the limit of 90 passed by default, so the 175 expected for this
  // name does not come from that limit.
  const std::string name67(67, 'n');
  // A text holds left side, right side, operator, then optional numbers. The first number fills
  // the middle byte: "A,_NULL_,2,1" gives "  A  ", and _NULL_ leaves the right side empty. Rows
  // one and three differ only in the last number, 1 against 3, and so only in the first byte, '-'
  // against blank. An empty, negative or non-numeric attribute number is no error, whereas a bad
  // operator gives 496 and a missing one 493. A comma inside quotes does not split, and the quotes
  // are kept.
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"A,1,1,3,5,,2,4,1", "A|1|1|-IRBB|"},
      {"A,1,1", "A|1|1|     |"},
      {"A,1,1,20,16,x,17,7,0", "A|1|1|ZL OQ|"},
      {"A,1,1,3,5,,2,4,3", "A|1|1| IRBB|"},
      {"  A  ,  \"x, y\" ,0", "A|0|\"x, y\"|     |"},
      {"A,_NULL_,2,1", "A|2||  A  |"},
      {"A,B,6,-1", "A|6|B|     |"},
      {"A,-12.5,3", "A|3|-12.5|     |"},
      {"A,1", "493"},
      {"A,1,7", "496"},
      {"A,1,x", "496"},
      {"A,\"xy,1,1", "493"},
      {"1,1,1", "493"},
      {"A B,1,1", "493"},
      {"A,_SPACE_,1", "493"},
      {"A,1234567890123456789,1", "493"},
      {name67 + ",1,1", "175"},
  };
  for (const auto& c : cases) EXPECT_EQ(value(c.text), c.expected) << c.text;
  // Seven letters against a limit of 6 give 493, not the 175 of the 67-letter name above.
  EXPECT_EQ(value("ABCDEFG,1,1", 6), "493");
}

// Keys 1 and 3 of an item give two nodes; the first condition that holds
// writes its letters before the field, none holding writes blanks.
TEST_F(AttributeTest, FromTheScriptToThePrefix) {
  // Two occurrences of three digits each, hence six digits of data.
  MedItem* amount = item("AMOUNT", 5, 3, 0, "000000", 2);
  MedItem* name = item("NAME", 2, 4, 0, "ab  ");
  UsrRec* a = user("AMOUNT");
  UsrRec* n = user("NAME");
  // SHARED has a line in the script too, but a record with OPR_SHARED must come out without nodes.
  UsrRec* shared = user("SHARED");
  shared->cRh = 1;
  shared->cOpr = OPR_SHARED;
  pUsrTbl[0] = a;
  pUsrTbl[1] = n;
  pUsrTbl[2] = shared;
  const std::string path = script(
      "[ATTRIBUTE_DEFINITION]\nAMOUNT,1=AMOUNT,100,3,3,0,,1,2,2\nAMOUNT,3=AMOUNT,0,1,5\n"
      "SHARED,1=SHARED,1,1,1\n");
  char* itemName = nullptr;
  int key = 0;
  ASSERT_EQ(MakeAttributeTbl(path.c_str(), &run_, 90, &itemName, &key), 0);
  ASSERT_NE(a->pAttrTbl, nullptr);
  ASSERT_NE(a->pAttrTbl->pNext, nullptr);
  EXPECT_EQ(a->pAttrTbl->iKey, 1);
  EXPECT_EQ(a->pAttrTbl->pNext->iKey, 3);
  EXPECT_EQ(a->pAttrTbl->pNext->pNext, nullptr);
  EXPECT_EQ(n->pAttrTbl, nullptr);
  EXPECT_EQ(shared->pAttrTbl, nullptr);
  // A second pass of the run keeps what the first read.
  ZunAttrTbl* first = a->pAttrTbl;
  EXPECT_EQ(MakeAttributeTbl(path.c_str(), &run_, 90, &itemName, &key), 0);
  EXPECT_EQ(a->pAttrTbl, first);

  char* operand = nullptr;
  // This links the item to the record's own list rather than to a copy, so the nodes are freed
  // once, through the record. It has to come before OperateAttribute, which is not given the item.
  ASSERT_EQ(AttributeOperatorSet(&run_, a, amount, &operand, &itemName, &key), 0);
  EXPECT_EQ(amount->pAttrList, a->pAttrTbl);
  run_.cMedKind = 1;
  // Each occurrence is judged by itself. 150 meets AMOUNT,100,3 and takes the first node's
  // letters; 000 fails that but meets AMOUNT,0,1 and takes the second node's; 050 meets neither.
  const struct {
    std::string first, second;
    std::string prefix0, prefix1;
  } cases[] = {
      {"150", "000", "=OR A", "  B  "},
      {"000", "999", "  B  ", "=OR A"},
      {"050", "050", "     ", "     "},
  };
  for (const auto& c : cases) {
    input(amount, zoned(c.first) + zoned(c.second));
    EXPECT_EQ(OperateAttribute(&run_, 0, 0), 0);
    EXPECT_EQ(prefix(amount, 0), c.prefix0) << c.first;
    EXPECT_EQ(prefix(amount, 1), c.prefix1) << c.second;
  }
  // Without a 5-byte prefix nothing is written before the field.
  run_.cPrefix = 3;
  // Dots are a filler that no attribute produces, so a single byte written before the field would
  // show.
  std::memset(amount->pData - kPrefix, '.', kPrefix);
  EXPECT_EQ(OperateAttribute(&run_, 0, 0), 0);
  EXPECT_EQ(prefix(amount), ".....");
  (void)name;
}

TEST_F(AttributeTest, ScriptFailures) {
  MedItem* amount = item("AMOUNT", 5, 3, 0, "100");
  UsrRec* a = user("AMOUNT");
  pUsrTbl[0] = a;
  char* itemName = nullptr;
  int key = 0;
  // A script without the section is no error: attributes are optional.
  EXPECT_EQ(MakeAttributeTbl(script("[ENVIRONMENT]\n").c_str(), &run_, 90, &itemName, &key), 0);
  EXPECT_EQ(MakeAttributeTbl("Z:\\no\\such\\folder\\none.zun", &run_, 90, &itemName, &key), 441);
  // The first line is valid and the second has operator 9. The item name and key must point at the
  // failing line, and the node already read for key 1 must not stay on the record.
  EXPECT_EQ(MakeAttributeTbl(script("[ATTRIBUTE_DEFINITION]\nAMOUNT,1=AMOUNT,1,1\nAMOUNT,2=AMOUNT,1,9\n").c_str(),
                             &run_, 90, &itemName, &key),
            496);
  EXPECT_STREQ(itemName, "AMOUNT");
  EXPECT_EQ(key, 2);
  EXPECT_EQ(a->pAttrTbl, nullptr);
  // An unknown name passes the parser, since names are looked up only in AttributeOperatorSet,
  // which then reports 53 with the name and key.
  ASSERT_EQ(MakeAttributeTbl(script("[ATTRIBUTE_DEFINITION]\nAMOUNT,4=NOPE,1,1\n").c_str(), &run_, 90, &itemName, &key),
            0);
  char* operand = nullptr;
  EXPECT_EQ(AttributeOperatorSet(&run_, a, amount, &operand, &itemName, &key), 53);
  EXPECT_STREQ(operand, "NOPE");
  EXPECT_EQ(key, 4);
  pUsrTbl[0] = nullptr;
  // An empty file gives 175, unlike the file above that merely lacks the section.
  EXPECT_EQ(MakeAttributeTbl(script("").c_str(), &run_, 90, &itemName, &key), 175);
}

TEST(ScriptErrorMap, EveryStateAndKind) {
  // state: messages for the kinds open, key, section and another.
  const int expected[19][4] = {
      {0, 0, 0, 0},         {499, 499, 499, 499}, {442, 442, 442, 442}, {175, 175, 175, 175}, {441, 175, 175, 175},
      {175, 0, 0, 175},     {175, 0, 0, 175},     {10, 10, 10, 10},     {210, 210, 210, 210}, {175, 175, 175, 175},
      {175, 175, 175, 175}, {175, 175, 175, 175}, {175, 175, 175, 175}, {175, 175, 175, 175}, {175, 175, 175, 175},
      {175, 175, 175, 175}, {175, 175, 175, 175}, {209, 209, 209, 209}, {498, 498, 498, 498},
  };
  for (int state = 0; state < 19; ++state)
    for (int kind = 0; kind < 4; ++kind)
      EXPECT_EQ(PvErrMapScriptState(state, kind), expected[state][kind]) << state << " " << kind;
  // The states of real calls.
  EXPECT_EQ(PrScriptOpen("Z:\\no\\such\\folder\\none.zun", 8), PRSCRIPT_NO_HANDLE);
  // The failed open left no handle to ask. In the table above 441 appears only for state 4 with
  // the open kind.
  EXPECT_EQ(PvErrMapByScript(PRSCRIPT_NO_HANDLE, __FILE__, __LINE__, SCRIPT_ERR_OPEN, 0), 441);
  const std::string path = zun1test::writeTempFile("attributes-map.zun", "[ENVIRONMENT]\nA=1\n");
  const PrScriptHandle h = PrScriptOpen(path.c_str(), 8);
  ASSERT_NE(h, PRSCRIPT_NO_HANDLE);
  EXPECT_EQ(PvErrMapByScript(h, __FILE__, __LINE__, SCRIPT_ERR_OPEN, 0), 0);
  // The missing section leaves a state that is harmless for a section lookup and 175 for an open.
  // Mapping does not clear it, so the same state can be asked twice.
  EXPECT_EQ(PrScriptIsSectionExist(h, ATTR_SECTION), 0);
  EXPECT_EQ(PvErrMapByScript(h, __FILE__, __LINE__, SCRIPT_ERR_SECTION, 0), 0);
  EXPECT_EQ(PvErrMapByScript(h, __FILE__, __LINE__, SCRIPT_ERR_OPEN, 0), 175);
  PrScriptClose(h, 0x1000000);
}

// Runs a command and returns what it wrote.
std::string run(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  // Output is appended by count because decoded data may contain zero bytes. If the pipe cannot be
  // opened, the result is an empty string.
  for (size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  if (pipe) pclose(pipe);
  return out;
}

TEST(Base64, AgreesWithCoreutils) {
  // A fixed seed gives the same bytes on every run.
  std::mt19937 rng(438);
  char path[] = "/tmp/base64_test_XXXXXX";
  // mkstemp writes the final name into path, which is why path is an array and not a literal.
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  // Lengths 0 to 24 cover every remainder modulo 3, and so endings with no, one and two padding
  // characters.
  for (int length = 0; length <= 24; ++length) {
    std::string data(static_cast<size_t>(length), '\0');
    for (char& c : data) c = static_cast<char>(rng());
    FILE* f = std::fopen(path, "wb");
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
    // With -w0 the tool adds no newline, which would otherwise end up inside the text to decode.
    const std::string encoded = run(std::string("base64 -w0 ") + path);
    const std::string decoded = run("printf '%s' '" + encoded + "' | base64 -d");
    const std::string text = "  " + encoded + " ";
    // Checks the command line tools first, so a later mismatch points to DecodeBase64.
    ASSERT_EQ(decoded, data);
    std::string out(static_cast<size_t>(length) + 8, '\0');
    // Room goes in as capacity and comes back as what is left: for 10 bytes, 18 in and 8 out.
    int room = length + 8;
    EXPECT_EQ(DecodeBase64(text.data(), static_cast<int>(text.size()), reinterpret_cast<BYTE*>(out.data()), &room), 0);
    EXPECT_EQ(room, 8) << length;
    EXPECT_EQ(out.substr(0, static_cast<size_t>(length)), decoded) << length;
  }
  unlink(path);
}

TEST(Base64, RoomAndInvalidData) {
  // Running out of room is no error: "QUI=" with room 1 yields "A" and 0. The unpadded "QUJDRA"
  // therefore fails with 438 at room 8, but returns 0 at room 3, which is full after "ABC". Blanks
  // are accepted around the text, not inside it, and a group with a bad character writes nothing.
  // The \x80 literal is split because a following D would be read as part of the escape.
  const struct {
    std::string text;
    int room;
    int rc;
    std::string bytes;
    int roomLeft;
  } cases[] = {
      {"QUI=", 5, 0, "AB", 3},
      {"QUI=", 1, 0, "A", 0},
      {"QQ==", 5, 0, "A", 4},
      {"QUJD", 3, 0, "ABC", 0},
      {"QUJDRA", 8, 438, "ABC", 5},
      {"QUJDRA", 3, 0, "ABC", 0},
      {"   QUJD  ", 8, 0, "ABC", 5},
      {"QU*D", 8, 438, "", 8},
      {"QU\x80"
       "D",
       8, 438, "", 8},
      {"QU D", 8, 438, "", 8},
      {"", 8, 0, "", 8},
  };
  for (const auto& c : cases) {
    BYTE out[16] = {};
    int room = c.room;
    EXPECT_EQ(DecodeBase64(c.text.data(), static_cast<int>(c.text.size()), out, &room), c.rc) << c.text;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), c.bytes.size()), c.bytes) << c.text;
    EXPECT_EQ(room, c.roomLeft) << c.text;
  }
  int room = 4;
  BYTE out[4];
  // A null pointer gives 175 even with length 0, while empty text with valid pointers is accepted
  // above.
  EXPECT_EQ(DecodeBase64(nullptr, 0, out, &room), 175);
  EXPECT_EQ(DecodeBase64("QUJD", 4, nullptr, &room), 175);
  EXPECT_EQ(DecodeBase64("QUJD", 4, out, nullptr), 175);
}

}  // namespace
