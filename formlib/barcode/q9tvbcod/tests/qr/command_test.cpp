// The command text parser and the automatic segmentation.
#include <string>

#include "qr_support.h"

namespace {

using namespace qrtest;

// The segments point into the text, which the result keeps.
struct Parsed {
  // Return code of the parser: 0 on success, 16 or 17 in the refused cases below.
  short result;
  std::unique_ptr<QrEncoderState> state;
  // Held through a pointer because moving a Parsed could relocate the bytes of a short string
  // stored inside the object, and the segments would then point at the old place.
  std::unique_ptr<std::string> text;
};

// Model is an index: 0 stands for model 1, 1 for model 2.
Parsed parse(const std::string& text, int model = 1) {
  Parsed p{0, std::make_unique<QrEncoderState>(), std::make_unique<std::string>(text)};
  QrResetState(*p.state, model, 1);
  p.result = QrParseCommandText(reinterpret_cast<const std::uint8_t*>(p.text->data()), static_cast<int>(p.text->size()),
                                *p.state);
  return p;
}

std::string segmentsOf(const QrEncoderState& s) {
  std::string out;
  for (int i = 0; i < s.segmentCount; ++i) {
    const QrSegment& seg = s.segments[static_cast<size_t>(i)];
    // The mode indexes this literal, so it must lie in 0 to 3: N is 0, A is 1, B is 2, K is 3.
    out += "NABK"[seg.mode];
    out += std::to_string(seg.length) + ":" + std::string(reinterpret_cast<const char*>(seg.data), seg.length) + ";";
  }
  return out;
}

TEST(QrCommandText, ParsesFieldsAndExplicitSegments) {
  struct Case {
    const char* text;
    short result;
    const char* segments;
    int level, version;
  };
  const Case cases[] = {
      {"MM,N12345,B0004AB,C", 0, "N5:12345;B4:AB,C;", 1, 1},
      {"V05,HM,A12", 0, "A2:12;", 3, 5},
      {"V5,LM,K\x93\x5F", 0, "K2:\x93\x5F;", 0, 5},
      {"XM,NUM", 16, "", 1, 0},                  // not a level: M, then "X" is no segmentation letter
      {"QM,X1,N1\r\n", 0, "A2:X1;N1:1;", 2, 1},  // an unknown mode letter is alphanumeric data
      {"MM,N12A", 16, "", 1, 0},                 // a letter in a numeric segment
      {"MM,K\x93", 16, "", 1, 0},                // half a kanji character
      {"MM,B0009AB", 16, "", 1, 0},              // fewer bytes than the count
  };
  for (const Case& c : cases) {
    const Parsed p = parse(c.text);
    EXPECT_EQ(p.result, c.result) << c.text;
    // The remaining columns of a refused row are placeholders, so they are not compared.
    if (c.result) continue;
    EXPECT_EQ(segmentsOf(*p.state), c.segments) << c.text;
    EXPECT_EQ(p.state->eccLevel, c.level) << c.text;
    // The state counts versions from 0, the table from 1.
    EXPECT_EQ(p.state->version + 1, c.version) << c.text;
  }
}

TEST(QrCommandText, StructuredAppendField) {
  struct Case {
    const char* text;
    short result;
    int position;
    int parity;
  };
  // The position byte packs position - 1 in the high half and count - 1 in the low half. D0103a7
  // is part 1 of 3, giving 0x02, with hexadecimal parity A7; D3405 uses one digit for each number,
  // part 3 of 4, giving 0x23.
  const Case cases[] = {{"D0103a7,MA,123", 0, 0x02, 0xA7}, {"D1603ff,MA,1", 16, 0, 0},    {"D0216,MA,1", 16, 0, 0},
                        {"D1616,0F,MA,1", 16, 0, 0},       {"D3405,MA,1", 0, 0x23, 0x05}, {"D0117zz,MA,1", 16, 0, 0}};
  for (const Case& c : cases) {
    const Parsed p = parse(c.text);
    EXPECT_EQ(p.result, c.result) << c.text;
    if (c.result) continue;
    EXPECT_EQ(p.state->appendPresent, 1);
    EXPECT_EQ(p.state->appendPosition, c.position) << c.text;
    EXPECT_EQ(p.state->appendParity, c.parity) << c.text;
  }
}

TEST(QrSegmentation, AutomaticModes) {
  struct Case {
    std::string data;
    const char* segments;
  };
  // ABC123 stays whole because one alphanumeric segment takes 13 + 33 = 46 bits, against 30 + 24 =
  // 54 when split. Twenty digits before 14 letters do pay for a split: 81 + 90 = 171 bits against
  // 200. Kanji lengths count bytes, so two characters give K4.
  const Case cases[] = {
      {"ABC123", "A6:ABC123;"},
      {"abcdef", "B6:abcdef;"},
      {"\x82\xA0\x82\xA2", "K4:\x82\xA0\x82\xA2;"},
      {"\x82\x20", "B2:\x82\x20;"},  // a lead byte without its trail, then a space
      {"01234567890123456789ABCDEFGHIJKLMN", "N20:01234567890123456789;A14:ABCDEFGHIJKLMN;"},
      {"a1234567890123456789", "B1:a;N19:1234567890123456789;"},
  };
  for (const Case& c : cases) {
    const Parsed p = parse("MA," + c.data);
    ASSERT_EQ(p.result, 0) << c.data;
    EXPECT_EQ(segmentsOf(*p.state), c.segments) << c.data;
  }
}

TEST(QrSegmentation, LimitsGiveTooLong) {
  EXPECT_EQ(parse("LA," + std::string(7089, '3')).result, 0);
  EXPECT_EQ(parse("LA," + std::string(7089, '3')).state->size, 177);
  EXPECT_EQ(parse("LA," + std::string(7090, '3')).result, 17);
  EXPECT_EQ(parse("LA," + std::string(7367, '3')).result, 17);
  // Numeric and kanji runs that never merge: 240 segments.
  std::string many;
  // Each round adds 8 digits and 4 kanji, 16 bytes in two segments. At version 40 a round costs 45
  // + 68 bits, so 120 rounds need 13560 of the 23648 bits at level L: the number of segments
  // causes the refusal, not the capacity.
  for (int i = 0; i < 120; ++i) many += std::string("12345678") + "\x93\x5F\x93\x5F\x93\x5F\x93\x5F";
  EXPECT_EQ(parse("LA," + many).result, 17);
  // Cutting at a multiple of 16 keeps 90 whole rounds, hence 180 segments.
  many.resize(16 * 90);
  EXPECT_EQ(parse("LA," + many).result, 0);
  EXPECT_EQ(parse("LA," + many).state->segmentCount, 180);
}

}  // namespace
