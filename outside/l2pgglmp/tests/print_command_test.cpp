// The print command text read as CUPS destination and options.
#include "print_command.h"

#include <gtest/gtest.h>

namespace {

using l2pg::parsePrintCommand;

TEST(PrintCommand, OptionsBecomeTheJobsSettings) {
  const auto c = parsePrintCommand("lp -o nobanner -n 2 -d zunraw -s -y op=sides=two-sided-long-edge,media=A4,fast/kol5 "
                                   "-t 'Monthly bill -x it''s' -c");
  EXPECT_TRUE(c.noBanner);
  EXPECT_EQ(c.copies, 2);
  EXPECT_EQ(c.destination, "zunraw");
  // A wrong count must end the test here, since the indexing below would read past the vector's
  // end.
  ASSERT_EQ(c.options.size(), 2u);
  EXPECT_EQ(c.options[0], (std::pair<std::string, std::string>{"sides", "two-sided-long-edge"}));
  EXPECT_EQ(c.options[1], (std::pair<std::string, std::string>{"media", "A4"}));
  ASSERT_EQ(c.ignored.size(), 1u);
  // "fast" has no equals sign, so it makes no name and value pair; the "/kol5" after it lands in
  // neither list.
  EXPECT_EQ(c.ignored[0], "fast");
  // Inside the quotes "-x" is title text, not an option, and the doubled quote stays doubled.
  EXPECT_EQ(c.title, "Monthly bill -x it''s");
}

TEST(PrintCommand, ALeanCommandGivesNothing) {
  const auto c = parsePrintCommand("lp -n 1 -s -c");
  EXPECT_FALSE(c.noBanner);
  EXPECT_EQ(c.copies, 1);
  EXPECT_TRUE(c.destination.empty());
  EXPECT_TRUE(c.title.empty());
  EXPECT_TRUE(c.options.empty());
  EXPECT_TRUE(c.ignored.empty());
}

TEST(PrintCommand, ALongOptionTextIsReadWhole) {
  std::string options;
  for (int i = 0; options.size() < 3000; ++i) options += (i ? "," : "") + std::string("k") + std::to_string(i) + "=v";
  const auto c = parsePrintCommand("lp -y op=" + options + "/kol5 -t 'T' -c");
  // Commas only separate items, so k0=v,k1=v has one comma and two options; a text cut short would
  // give fewer.
  EXPECT_EQ(c.options.size(), size_t(std::count(options.begin(), options.end(), ',') + 1));
  EXPECT_EQ(c.title, "T");
}

}  // namespace
