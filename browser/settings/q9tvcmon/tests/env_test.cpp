// The environment record: the name rules, the stop characters, the keyword
// tables, the output flags and copies; and the cut to a byte limit judged
// by Python's cp932 codec over every double-byte code.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "q9tvcmon/settings.h"
#include "support.h"

namespace {

using cmon_test::cp932;

// Both trail bytes are characters a name may not hold on their own. A check that went byte by byte
// would refuse these two, yet the cases below expect them stored.
const std::string kHyo = "\x95\x5C";  // 表: its trail byte is a backslash
const std::string kPo = "\x83\x7C";   // ポ: its trail byte is a vertical bar

// Blanks are trimmed first, so " default " is refused as the reserved name it then is. Reserved
// names match as a whole and without regard to case: "CONFIG" fails, "config2" passes. The tilde
// and the dot are refused in front but not further on, as "a~.b" shows. Starting from "previous"
// proves that a refused name leaves the old one in place.
TEST(EnvScriptFileName, TrimCutReservedNamesAndForbiddenBytes) {
  const struct {
    std::string name;
    long result;
    std::string stored;  // after the call, from "previous"
  } cases[] = {
      {"  form1  ", 0, "form1"},
      {"\t\r\n ", -1, "previous"},
      {"", -1, "previous"},
      {"config", -1, "previous"},
      {"Default", -1, "previous"},
      {"CONFIG", -1, "previous"},
      {" default ", -1, "previous"},
      {"config2", 0, "config2"},
      {"~work", -1, "previous"},
      {".hidden", -1, "previous"},
      {"a~.b", 0, "a~.b"},
      {"a\\b", -1, "previous"},
      {"a:b", -1, "previous"},
      {"a|b", -1, "previous"},
      {"a\"b", -1, "previous"},
      {"a*b?", -1, "previous"},
      {kHyo + "x", 0, kHyo + "x"},
      {"x" + kPo, 0, "x" + kPo},
      {std::string(70, 'a'), 0, std::string(64, 'a')},
      // The cut comes before the checks: the colon is cut away.
      {std::string(64, 'a') + ":", 0, std::string(64, 'a')},
      // The 64th byte is a lead byte: its character goes whole.
      {std::string(63, 'a') + kHyo + "bbb", 0, std::string(63, 'a')},
      {std::string(62, 'a') + kHyo + "bbb", 0, std::string(62, 'a') + kHyo},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CEnv env;
    ASSERT_EQ(env.PrSetEnvScriptFileName("previous", 1), 0);
    EXPECT_EQ(env.PrSetEnvScriptFileName(c.name, 1), c.result);
    EXPECT_EQ(env.PrGetEnvScriptFileName(), c.stored);
    // A store flag of 0 checks alike and stores nothing.
    CEnv checkOnly;
    ASSERT_EQ(checkOnly.PrSetEnvScriptFileName("previous", 1), 0);
    EXPECT_EQ(checkOnly.PrSetEnvScriptFileName(c.name, 0), c.result);
    EXPECT_EQ(checkOnly.PrGetEnvScriptFileName(), "previous");
  }
}

// Member pointers let one table drive both setters, which differ in two ways: a semicolon is
// refused in a comment but kept in a mapinfo size, and the limits are 64 and 256 bytes. Unlike a
// script name, a comment of blanks is accepted and stored as "".
TEST(EnvTexts, CommentAndMapinfoSizeStopCharactersAndLimits) {
  using Setter = long (CEnv::*)(std::string, int);
  using Getter = std::string (CEnv::*)() const;
  const struct {
    const char* field;
    Setter set;
    Getter get;
    std::string text;
    long result;
    std::string stored;  // after the call, from "previous"
  } cases[] = {
      {"comment", &CEnv::PrSetEnvComment, &CEnv::PrGetEnvComment, "a;b", -1, "previous"},
      {"mapinfo", &CEnv::PrSetEnvMapinfoFormSize, &CEnv::PrGetEnvMapinfoFormSize, "a;b", 0, "a;b"},
      {"comment", &CEnv::PrSetEnvComment, &CEnv::PrGetEnvComment, "a\"b", -1, "previous"},
      {"mapinfo", &CEnv::PrSetEnvMapinfoFormSize, &CEnv::PrGetEnvMapinfoFormSize, "a\"b", -1, "previous"},
      {"comment", &CEnv::PrSetEnvComment, &CEnv::PrGetEnvComment, "a\nb", -1, "previous"},
      {"mapinfo", &CEnv::PrSetEnvMapinfoFormSize, &CEnv::PrGetEnvMapinfoFormSize, "a\rb", -1, "previous"},
      {"comment", &CEnv::PrSetEnvComment, &CEnv::PrGetEnvComment, "#*:, " + kHyo + kPo, 0, "#*:, " + kHyo + kPo},
      {"comment", &CEnv::PrSetEnvComment, &CEnv::PrGetEnvComment, "  ", 0, ""},
      {"comment", &CEnv::PrSetEnvComment, &CEnv::PrGetEnvComment, std::string("a\0b", 3), -1, "previous"},
      {"comment", &CEnv::PrSetEnvComment, &CEnv::PrGetEnvComment, std::string(70, 'c'), 0, std::string(64, 'c')},
      {"comment", &CEnv::PrSetEnvComment, &CEnv::PrGetEnvComment, std::string(64, 'c') + ";", 0, std::string(64, 'c')},
      {"mapinfo", &CEnv::PrSetEnvMapinfoFormSize, &CEnv::PrGetEnvMapinfoFormSize, std::string(300, 'm'), 0,
       std::string(256, 'm')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.text);
    CEnv env;
    ASSERT_EQ((env.*c.set)("previous", 1), 0);
    EXPECT_EQ((env.*c.set)(c.text, 1), c.result);
    EXPECT_EQ((env.*c.get)(), c.stored);
    // With a store flag of 0 the same text must get the same answer, and the record must stay as
    // the call before left it.
    EXPECT_EQ((env.*c.set)(c.text, 0), c.result);
    EXPECT_EQ((env.*c.get)(), c.stored);
  }
}

// Operands match exactly: case and a leading blank count, so "a4" and " A4" are both unknown.
// Numbers past the end of a table (kind 3, size 12, orientation 5) are treated the same way.
TEST(EnvCodes, OperandsAndNumbersOfTheThreeTables) {
  using Getter = WORD (CEnv::*)() const;
  const Getter kind = &CEnv::PrGetEnvFormKind;
  const Getter size = &CEnv::PrGetEnvFormSizeWord;
  const Getter orientation = &CEnv::PrGetEnvPrtForm;
  const struct {
    const char* what;
    std::function<void(CEnv&)> set;
    Getter get;
    WORD stored;
  } cases[] = {
      {"kind F", [](CEnv& e) { e.PrSetEnvFormKindOperand("F"); }, kind, 1},
      {"kind C", [](CEnv& e) { e.PrSetEnvFormKindOperand("C"); }, kind, 2},
      {"kind f", [](CEnv& e) { e.PrSetEnvFormKindOperand("f"); }, kind, 0},
      {"kind 2", [](CEnv& e) { e.PrSetEnvFormKind(2); }, kind, 2},
      {"kind 3", [](CEnv& e) { e.PrSetEnvFormKind(3); }, kind, 0},
      {"size OT", [](CEnv& e) { e.PrSetEnvFormSizeOperand("OT"); }, size, 11},
      {"size A4", [](CEnv& e) { e.PrSetEnvFormSizeOperand("A4"); }, size, 2},
      {"size a4", [](CEnv& e) { e.PrSetEnvFormSizeOperand("a4"); }, size, 0},
      {"size ' A4'", [](CEnv& e) { e.PrSetEnvFormSizeOperand(" A4"); }, size, 0},
      {"size ''", [](CEnv& e) { e.PrSetEnvFormSizeOperand(""); }, size, 0},
      {"size LG", [](CEnv& e) { e.PrSetEnvFormSizeOperand("LG"); }, size, 9},
      {"size 11", [](CEnv& e) { e.PrSetEnvFormSize(11); }, size, 11},
      {"size 12", [](CEnv& e) { e.PrSetEnvFormSize(12); }, size, 0},
      {"orientation LA", [](CEnv& e) { e.PrSetEnvPrtFormOperand("LA"); }, orientation, 2},
      {"orientation PO", [](CEnv& e) { e.PrSetEnvPrtFormOperand("PO"); }, orientation, 1},
      {"orientation 5", [](CEnv& e) { e.PrSetEnvPrtForm(5); }, orientation, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CEnv env;
    // All three codes start at 1, so a 0 read back shows that an unknown operand or number resets
    // the code instead of leaving it alone.
    env.PrSetEnvFormKind(1);
    env.PrSetEnvFormSize(1);
    env.PrSetEnvPrtForm(1);
    c.set(env);
    EXPECT_EQ((env.*c.get)(), c.stored);
  }
}

// The mapinfo text is set before the other sizes are tried, to show that A4, PS and NO ignore it.
// It appears for OT, code 11, alone.
TEST(EnvCodes, TheFormSizeTextIsTheRowsDisplayTextOrTheMapinfoText) {
  CEnv env;
  EXPECT_EQ(env.PrGetEnvFormSizeCString(), "");
  ASSERT_EQ(env.PrSetEnvMapinfoFormSize("210x99mm", 1), 0);
  env.PrSetEnvFormSizeOperand("A4");
  EXPECT_EQ(env.PrGetEnvFormSizeCString(), cp932("Ａ４"));
  env.PrSetEnvFormSizeOperand("PS");
  EXPECT_EQ(env.PrGetEnvFormSizeCString(), cp932("はがき"));
  env.PrSetEnvFormSizeOperand("NO");
  EXPECT_EQ(env.PrGetEnvFormSizeCString(), cp932("任意"));
  env.PrSetEnvFormSizeOperand("OT");
  EXPECT_EQ(env.PrGetEnvFormSizeWord(), 11);
  EXPECT_EQ(env.PrGetEnvFormSizeCString(), "210x99mm");
}

TEST(EnvOutput, NewRecordHasFlagOneAndOnlySwitchOneSets) {
  CEnv env;
  EXPECT_EQ(env.PrGetEnvOutput(), 1u);
  EXPECT_EQ(env.PrGetEnvOutput(1), 1);
  EXPECT_EQ(env.PrGetEnvOutput(4), 0);
  env.PrSetEnvOutput(4, 1);
  EXPECT_EQ(env.PrGetEnvOutput(), 5u);
  // The mask 6 is 4 and 2 together, and just 4 is set: one common bit is enough for the answer 1.
  EXPECT_EQ(env.PrGetEnvOutput(6), 1);
  env.PrSetEnvOutput(4, 2);  // any switch but 1 clears
  EXPECT_EQ(env.PrGetEnvOutput(), 1u);
  // Sets bit 31 as well as 4, then clears bit 31 alone. The flags 1 and 4 must remain, which gives
  // 5.
  env.PrSetEnvOutput(0x80000004u, 1);
  env.PrSetEnvOutput(0x80000000u, 0);
  EXPECT_EQ(env.PrGetEnvOutput(), 5u);
}

// Every getter's answer, to compare records.
std::vector<std::string> everyGetter(const CEnv& env) {
  // Numbers become text so that one comparison of vectors covers the whole record.
  return {
      env.PrGetEnvScriptFileName(),  std::to_string(env.PrGetEnvFormKind()), std::to_string(env.PrGetEnvFormSizeWord()),
      env.PrGetEnvFormSizeCString(), env.PrGetEnvMapinfoFormSize(),          std::to_string(env.PrGetEnvPrtForm()),
      env.PrGetEnvComment(),         std::to_string(env.PrGetEnvOutput())};
}

TEST(EnvCopies, ACopyAndAnAssignedRecordAnswerAsTheOriginal) {
  CEnv original;
  ASSERT_EQ(original.PrSetEnvScriptFileName("invoice", 1), 0);
  original.PrSetEnvFormKindOperand("C");
  // With OT the size text is taken from the mapinfo text, so the comparison also covers that link
  // in the copies.
  original.PrSetEnvFormSizeOperand("OT");
  ASSERT_EQ(original.PrSetEnvMapinfoFormSize("100x200", 1), 0);
  original.PrSetEnvPrtFormOperand("LA");
  ASSERT_EQ(original.PrSetEnvComment(cp932("請求書"), 1), 0);
  original.PrSetEnvOutput(0x30, 1);
  const CEnv copy(original);
  CEnv assigned;
  assigned = original;
  EXPECT_EQ(everyGetter(copy), everyGetter(original));
  EXPECT_EQ(everyGetter(assigned), everyGetter(original));
  // The copies' checkers work as the original's.
  assigned = copy;
  // Both calls are refused, so the record must still equal the original below.
  EXPECT_EQ(assigned.PrSetEnvScriptFileName("a:b", 1), -1);
  EXPECT_EQ(assigned.PrSetEnvComment("a;b", 1), -1);
  EXPECT_EQ(everyGetter(assigned), everyGetter(original));
  // Destroyed through the base's virtual destructor.
  CEnv* owned = new CEnv(original);
  delete owned;
}

// Collects the command's standard output up to its end. A pipe that does not open gives "", and
// the exit status is dropped, so callers must judge by the text.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  // The bytes are taken as unsigned so that a lead byte such as 0x95 gives the indexes 9 and 5; a
  // signed char could give a negative index.
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

TEST(EnvCut, EveryDoubleByteCodeAcrossTheLimitIsKeptWholeOrLeftOut) {
  const std::string judge = std::string("python3 ") + ZUN_TEST_SOURCE_DIR + "/tests/cp932_judge.py";
  std::vector<std::string> codes;
  {
    const std::string listed = run(judge + " codes");
    // A line begins with four hex digits: 955c becomes the bytes 0x95 and 0x5C. The search for the
    // line end moves to the next code, and after a final newline fewer than four characters are
    // left, which ends the loop.
    for (size_t at = 0; at + 4 <= listed.size(); at = listed.find('\n', at) + 1) {
      const unsigned value = static_cast<unsigned>(std::strtoul(listed.substr(at, 4).c_str(), nullptr, 16));
      codes.push_back({static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)});
    }
  }
  // Stops here if Python did not run or listed too little; otherwise the test could pass on hardly
  // any codes.
  ASSERT_GT(codes.size(), 7000u);
  char path[] = "/tmp/cmon-cut-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  {
    // The end of this block closes the stream, so the lines are in the file before the judge reads
    // it.
    std::ofstream lines(path);
    for (const std::string& code : codes) {
      // The code straddles the 64-byte limit (bytes 64 and 65), or ends on it.
      for (size_t before : {63u, 62u}) {
        const std::string text = std::string(before, 'x') + code + code + "yy";
        // With 63 bytes in front, the first code would take bytes 64 and 65 and is dropped whole,
        // leaving 63. With 62 it takes bytes 63 and 64 and stays, and the second code is cut away,
        // leaving 64.
        const size_t expected = before == 63 ? 63 : 64;
        CEnv env;
        ASSERT_EQ(env.PrSetEnvComment(text, 1), 0) << hex(code);
        ASSERT_EQ(env.PrSetEnvScriptFileName(text, 1), 0) << hex(code);
        lines << expected << ' ' << hex(env.PrGetEnvComment()) << '\n';
        lines << expected << ' ' << hex(env.PrGetEnvScriptFileName()) << '\n';
      }
    }
  }
  const std::string verdict = run(judge + " check " + path);
  unlink(path);
  close(fd);
  // Two starting lengths times two setters make four lines for a code.
  EXPECT_EQ(verdict, "ok " + std::to_string(codes.size() * 4) + "\n");
}

}  // namespace
