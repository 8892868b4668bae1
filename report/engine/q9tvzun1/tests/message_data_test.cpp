// The message table as the build makes it: the CP932 texts decode to the
// UTF-8 source, the numbers that hold a text, and the conversions used.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include ZUN_MESSAGE_HEADER

namespace {

// Reads the file named by ZUN_MESSAGE_TEXTS into a map from message number to text. A line is a
// number, a tab and the text; empty lines and lines starting with # are skipped. A number that
// occurs twice keeps its later text.
std::map<unsigned, std::string> sourceTexts() {
  std::map<unsigned, std::string> texts;
  std::ifstream in(ZUN_MESSAGE_TEXTS);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    std::string text = line.substr(tab + 1);
    // A message that ends in a line break has it spelled as the two characters \n, since the file
    // holds one message per line. Only this closing pair is turned into a real line break.
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\\n") == 0) text.replace(text.size() - 2, 2, "\n");
    texts[std::stoul(line.substr(0, tab))] = text;
  }
  return texts;
}

TEST(MessageData, Cp932TableDecodesToTheSource) {
  const std::string input = testing::TempDir() + "/messages.cp932";
  {
    std::ofstream out(input, std::ios::binary);
    // The byte 0x1E follows every text, the last one too. Line breaks could not separate the
    // texts, as texts contain them.
    for (unsigned i = 0; i < kMessageTexts_count; ++i) out << kMessageTexts[i].text << '\x1e';
  }
  FILE* pipe = popen(("iconv -f CP932 -t UTF-8 " + input).c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string decoded;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) decoded.append(buffer, n);
  ASSERT_EQ(pclose(pipe), 0);
  const std::map<unsigned, std::string> source = sourceTexts();
  size_t at = 0;
  for (unsigned i = 0; i < kMessageTexts_count; ++i) {
    const size_t end = decoded.find('\x1e', at);
    ASSERT_NE(end, std::string::npos);
    // at() throws for a number the source does not have, so a table entry without a source line
    // fails here as well.
    EXPECT_EQ(decoded.substr(at, end - at), source.at(kMessageTexts[i].id)) << kMessageTexts[i].id;
    at = end + 1;
  }
}

TEST(MessageData, TextsStandInExactlyTheNumberedSlots) {
  std::set<unsigned> expected;
  // Both ends of a range belong to it. The ten ranges add up to the 520 checked below: 105 + 14 +
  // 88 + 5 + 68 + 13 + 11 + 1 + 182 + 33.
  const unsigned ranges[][2] = {{1, 105},   {109, 122}, {125, 212}, {226, 230}, {233, 300},
                                {304, 316}, {323, 333}, {335, 335}, {351, 532}, {534, 566}};
  for (const auto& r : ranges)
    for (unsigned n = r[0]; n <= r[1]; ++n) expected.insert(n);
  std::set<unsigned> present;
  // insert() reports false in second when the number is already there, so a number held by two
  // table entries fails.
  for (unsigned i = 0; i < kMessageTexts_count; ++i) EXPECT_TRUE(present.insert(kMessageTexts[i].id).second);
  EXPECT_EQ(present.size(), 520u);
  EXPECT_EQ(present, expected);
}

TEST(MessageData, TextsUseOnlyStringNumberAndCharacterConversions) {
  for (const auto& [number, text] : sourceTexts()) {
    int conversions = 0;
    for (size_t i = text.find('%'); i != std::string::npos; i = text.find('%', i + 1)) {
      // Two characters are taken because of ld. For s and c only the first one counts, so "%s."
      // passes, while a width as in "%5s" or a literal "%%" does not.
      const std::string rest = text.substr(i + 1, 2);
      const bool known = rest.rfind("s", 0) == 0 || rest == "ld" || rest.rfind("c", 0) == 0;
      EXPECT_TRUE(known) << number << ": %" << rest;
      ++conversions;
    }
    EXPECT_LE(conversions, 3) << number;
  }
}

}  // namespace
