// Overlay records: lengths, kinds and header fields.
#include "q9tvovl1/overlay_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record_bytes.h"

namespace {

using namespace ovltest;

// Checks the byte-level readers on hand-built records and 384-byte header buffers, without
// touching a file. rec and join build the streams, and kEnd closes those meant to be complete; a
// stream without it has to report running past its data. The later tests cover identifiers, header
// fields and the small string and memory helpers.
const Bytes kEnd = rec(0x00A0, {0, 0});

// The low five bits of the second byte count the bytes after the class word: 41 43 is class 0x4140
// and 2 + 3 = 5 bytes. The value 31 moves the length into chained words whose top bit announces
// another, so the second row is 2 + 2 + 1 + 2 + 2 = 9.
TEST(OverlayRecords, ClassAndLength) {
  struct Case {
    Bytes data;
    int available, rc, cls, length;
  } cases[] = {
      {{0x00, 0x1F, 0x00, 0x03, 0x01, 0x02, 0x03}, 7, 0, 0, 7},        // one chained length word
      {{0x00, 0x1F, 0x80, 0x01, 0xAA, 0x00, 0x02, 1, 2}, 9, 0, 0, 9},  // two chained words
      {{0x00, 0x1F, 0x00, 0x03, 0x01, 0x02}, 6, -1, 0, 0},             // runs past the data
      {{0x00, 0x1F, 0x80, 0x01, 0xAA}, 5, -1, 0, 0},                   // the next word is missing
      {{0x41, 0x43, 0, 0, 0, 12, 0}, 7, 0, 0x4140, 5},                 // line, field 3
      {{0x41, 0x44, 0, 0, 0, 4, 0, 0}, 8, 0, 0x4140, 0},               // area: its renderer measures it
      {{0xF0, 0x04, 0, 0}, 4, -100, 0, 4},                             // filler
      {{0x41}, 1, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SHORT cls = 0;
    int length = 0;
    EXPECT_EQ(foreadclassid(c.data.data(), c.available, &cls, &length), c.rc);
    // cls is a signed SHORT; the cast keeps a class of 0x8000 or more from comparing as negative.
    if (c.rc == 0) {
      EXPECT_EQ(static_cast<unsigned short>(cls), c.cls);
      EXPECT_EQ(length, c.length);
    } else if (c.rc == -100) {
      EXPECT_EQ(length, 4);
    }
  }
}

TEST(OverlayRecords, KindOfTheNextDrawingRecord) {
  const Bytes other = rec(0x4140, {0, 0, 0, 7});  // a 0x4140 record of another sub-type is stepped over
  const Bytes header = rec(0x1020, {0, 1});
  struct Case {
    Bytes first;
    int kind;
  } cases[] = {
      {rec(0x4140, {0, 0, 0, 12}), FO_KIND_LINE},
      {rec(0x4180, {0, 0}), FO_KIND_CIRCLE},
      {rec(0x4160, {0, 0}), FO_KIND_RECTANGLE},
      {rec(0x6020, {9, 0, 0, 0, 0, 0, 0, 0x03}), FO_KIND_OPTION_A},
      {rec(0x6020, {9, 0, 0, 0, 0, 0, 0, 0x14}), FO_KIND_OPTION_B},
      {rec(0x6020, {9, 0, 0, 0, 0, 0, 0, 0x05}), FO_KIND_OPTION_C},
      {rec(0x4080, {0, 0}), FO_KIND_TEXT},
      {rec(0x4220, {0, 0}), FO_KIND_ELLIPSE},
      {rec(0x4140, {0, 0, 0, 5}), FO_KIND_AREA},
      {rec(0x4040, {0, 0}), FO_KIND_SEGMENT_LINE},
      {rec(0x4140, {0, 0, 0, 18}), FO_KIND_IMAGE},
      {rec(0x4280, {0, 0}), FO_KIND_TEXT2},
      {Bytes{}, FO_KIND_END},
  };
  for (const Case& c : cases) {
    // The lookup has to pass the header, the sub-type 7 record and an option starting with 7
    // before it meets the record under test. The empty row leads straight to the end record.
    const Bytes data = join({header, other, rec(0x6020, {7, 0, 0, 0, 0, 0, 0, 2}), c.first, kEnd});
    EXPECT_EQ(foreadkindget(data.data(), static_cast<int>(data.size())), c.kind) << c.kind;
  }
  const Bytes cut = join({header, other});
  EXPECT_EQ(foreadkindget(cut.data(), static_cast<int>(cut.size())), -1);  // past the end
  const Bytes filler = {0xF0, 0x04, 0, 0};
  EXPECT_EQ(foreadkindget(filler.data(), 4), -100);
  // Claims 0x30 = 48 body bytes where none follow.
  const Bytes broken = {0x00, 0x1F, 0x00, 0x30};
  EXPECT_EQ(foreadkindget(broken.data(), 4), -1);
}

TEST(OverlayRecords, LineIdentifier) {
  const Bytes header = rec(0x1020, {0, 1});
  const Bytes seg = join({header, rec(0x4040, {0, 0}), kEnd});
  const Bytes line = join({header, Bytes{0xF0, 0x04, 0, 0}, rec(0x4140, {0, 0, 0, 12}), kEnd});
  const Bytes group = join({header, rec(0x6020, {0x13, 0}), rec(0x4040, {0, 0}), kEnd});
  // fogetlineid gets no length, so each buffer must end in kEnd. The first deciding record wins:
  // the 0x13 option gives -1 although a segment line follows it, while filler is passed over.
  EXPECT_EQ(fogetlineid(seg.data()), 1);
  EXPECT_EQ(fogetlineid(line.data()), 0);
  EXPECT_EQ(fogetlineid(group.data()), -1);
  EXPECT_EQ(fogetlineid(kEnd.data()), -1);
}

// A 384-byte overlay buffer with two identifiers.
Bytes overlayBuffer(bool mainframe) {
  // Byte 196 selects the character code, byte 263 holds the number of identifiers, and the 8-byte
  // identifiers start at 264, so number 2 lies at 272.
  Bytes b(384, 0);
  b[196] = mainframe ? 0 : 1;
  b[263] = 2;
  const std::string ascii = "ABC     ";
  const BYTE ebcdic[8] = {0xC1, 0xC2, 0xC3, 0x40, 0x40, 0x40, 0x40, 0x40};
  for (int k = 0; k < 8; ++k) b[256 + 8 + k] = mainframe ? ebcdic[k] : static_cast<BYTE>(ascii[k]);
  const BYTE kana[8] = {0x81, 0x82, 0xFF, 0xF1, 0x40, 0x40, 0x40, 0x40};  // two kana, no mapping, 1
  for (int k = 0; k < 8; ++k) b[256 + 16 + k] = mainframe ? kana[k] : 'Z';
  return b;
}

TEST(OverlayRecords, Identifiers) {
  for (bool mainframe : {false, true}) {
    const Bytes b = overlayBuffer(mainframe);
    char out[8];
    ASSERT_EQ(pcom_fogetid(b.data(), 1, out), 0);
    // Trailing blanks come back as zero bytes and out has no terminator, so both strings are built
    // with an explicit length of 8.
    EXPECT_EQ(std::string(out, 8), std::string("ABC\0\0\0\0\0", 8));
    EXPECT_EQ(pcom_fogetid(b.data(), 3, out), -1);
    EXPECT_EQ(pcom_fogetid(b.data(), 0x103, out), -1);
  }
  const Bytes b = overlayBuffer(true);
  char out[8];
  ASSERT_EQ(pcom_fogetid(b.data(), 2, out), 0);
  EXPECT_EQ(std::string(out, 8), std::string("\xB1\xB2?1\0\0\0\0", 8));
}

TEST(OverlayRecords, HeaderFields) {
  Bytes b(384, 0);
  char type = 0;
  // 241 is 0xF1, the EBCDIC digit 1; the type is returned as the number.
  b[260] = 241;
  EXPECT_EQ(pcom_fogetgrptype(b.data(), &type), 0);
  EXPECT_EQ(type, 1);
  b[260] = 0xF2;
  pcom_fogetgrptype(b.data(), &type);
  EXPECT_EQ(type, 2);
  const struct {
    BYTE name[4];
    SHORT dpi;
  } names[] = {{{0xD7, 0xF1, 0xF6, 0xF0}, 160},
               {{0xD7, 0xF2, 0xF4, 0xF0}, 240},
               {{0xD7, 0xF4, 0xF0, 0xF0}, 400},
               {{0xD7, 0xF3, 0xF0, 0xF0}, -1}};
  // The four bytes are EBCDIC for P and three digits, so D7 F2 F4 F0 reads P240. P300 is well
  // formed but not accepted.
  for (const auto& n : names) {
    std::copy(n.name, n.name + 4, b.begin() + 214);
    EXPECT_EQ(pcom_foprint_getdpi(b.data(), 1), n.dpi);
  }
  // The buffer still holds the refused P300, so the 0 comes from data kind 2 and not from the
  // name.
  EXPECT_EQ(pcom_foprint_getdpi(b.data(), 2), 0);
  EXPECT_EQ(pcom_foprint_getdpi(b.data(), 4), -1);
  EXPECT_EQ(static_cast<WORD>(pcom_foprint_getdpi(nullptr, 1)), 0xFFFA);
}

TEST(OverlayRecords, ByteHelpers) {
  char buf[40];
  EXPECT_STREQ(foitoa(-1234, buf, 10), "-1234");
  EXPECT_STREQ(foitoa(255, buf, 16), "ff");
  // Only base 10 writes a sign; base 16 shows the 32-bit pattern.
  EXPECT_STREQ(foitoa(-1, buf, 16), "ffffffff");
  EXPECT_STREQ(foitoa(0, buf, 2), "0");
  fostrcpy(buf, "AB");
  fostrcat(buf, "CD");
  EXPECT_STREQ(buf, "ABCD");
  EXPECT_EQ(fostrlen(buf), 4);
  fomemset(buf, 'x', 2);
  EXPECT_EQ(fomemcmp(buf, "xxCD", 4), 0);
  fomemcpy(buf, "12", 2);
  EXPECT_LT(fomemcmp(buf, "13", 2), 0);
}

}  // namespace
