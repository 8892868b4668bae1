// The options record and the record decoders: helper conversions, generated
// overlays decoded record by record, and malformed streams.
#include "q9tvovl1/overlay_decoders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "q9tvovl1/overlay_records.h"
#include "record_bytes.h"

namespace fs = std::filesystem;

namespace {

using namespace ovltest;

// Checks the options record and the decoders that turn overlay records into drawing descriptions.
// The decoders share one protocol: they take the addresses of a stream pointer and of the bytes
// left, read attribute records up to the drawing record, fill a description and move both past it.
// One test walks a generated overlay this way, record after record, so its expected rows must
// stand in stream order. The others feed short hand-built streams to pin down conversions, limits
// and failures, including where the pointer stays when a decoder refuses a record.
FoOptions defaultOptions() {
  FoOptions o{};
  fosetlinedef(&o);
  return o;
}

// Positions travel as one int with x in the low and y in the high 16 bits, both signed. 0xFFEC0005
// unpacks to x = 5 and y = -20; the casts to SHORT bring back the signs.
int lowOf(int packed) { return static_cast<SHORT>(packed & 0xFFFF); }
int highOf(int packed) { return static_cast<SHORT>(static_cast<unsigned>(packed) >> 16); }

TEST(OverlayOptions, DefaultsOriginAndSwitches) {
  FoOptions o;
  std::memset(&o, 0x5A, sizeof(o));
  fosetlinedef(&o);
  EXPECT_EQ(o.lineDefs[13].length[0], 30);
  EXPECT_EQ(o.lineDefs[13].length[3], 5);
  EXPECT_EQ(o.lineDefs[13].count, 4);
  EXPECT_EQ(o.lineDefs[17].length[2], 1);
  EXPECT_EQ(o.lineDefs[17].count, 1);
  EXPECT_EQ(o.lineDefs[16].length[1], 12);
  EXPECT_EQ(o.lineDefs[0].length[0], 0);  // unlisted entries are cleared
  EXPECT_EQ(o.lineDefs[0].count, 0);
  EXPECT_EQ(o.originX, 0x5A5A);           // only the line definitions are written

  fosetorgpoint(&o, 70000, -2);
  // Origins are kept in 16 bits: 70000 - 65536 = 4464.
  EXPECT_EQ(o.originX, 4464);
  EXPECT_EQ(o.originY, -2);

  struct Switch {
    void (*set)(FoOptions*, int);
    int (*get)(FoOptions*);
    int offset;
  } switches[] = {{fosetcolflg, fogetcolflg, 224},         {fosetproduct, fogetproduct, 225},
                  {foseticonvflg, fogeticonvflg, 226},     {fosetprtinf, fogetprtinf, 227},
                  {fosetmededition, fogetmededition, 228}, {fosetvudconvflg, fogetvudconvflg, 229},
                  {fosetoutcharcode, fogetoutcharcode, 230}};
  for (const Switch& s : switches) {
    // Only the low byte is kept. For offset 224 the value 0x1234 + 0xE0 = 0x1314 leaves 0x14. The
    // expected bytes run from 0x14 to 0x1A, so none can be mistaken for the 0x5A fill, and a
    // setter that writes the wrong offset shows up.
    s.set(&o, 0x1234 + s.offset);
    EXPECT_EQ(reinterpret_cast<BYTE*>(&o)[s.offset], static_cast<BYTE>(0x34 + s.offset)) << s.offset;
    EXPECT_EQ(s.get(&o) & 0xFF, static_cast<BYTE>(0x34 + s.offset)) << s.offset;
  }
}

TEST(OverlayDecoders, Conversions) {
  FoOptions o = defaultOptions();
  SHORT out[2];
  const BYTE point[] = {0x05, 0xA0, 0xFA, 0x60};  // (1440, -1440)
  // Coordinates are big-endian 1/1440 inch with y pointing up. At 240 dots an inch x is 1440 * 240
  // / 1440 + 1 = 241 and y is 1 - (-240) = 241. The origin is added after the conversion, and null
  // options mean no origin.
  foprintchgpos(out, point, 240, nullptr);
  EXPECT_EQ(out[0], 241);
  EXPECT_EQ(out[1], 241);
  fosetorgpoint(&o, 10, -20);
  foprintchgpos(out, point, 1440, &o);
  EXPECT_EQ(out[0], 1441 + 10);
  EXPECT_EQ(out[1], 1441 - 20);

  // Colour codes: mapped, 8 to 1 with the colour flag, unchanged at edition 2.
  o = defaultOptions();
  const std::pair<int, int> colours[] = {{0, 17}, {1, 7}, {7, 0}, {8, 8}, {9, 1}, {12, 0}, {16, 1}, {300, 1}};
  // With the colour flag and the edition both 0, code 8 passes through, while codes beyond the
  // table such as 16 and 300 fall back to 1.
  for (auto [code, want] : colours) EXPECT_EQ(foprintcolor(code, &o), want) << code;
  fosetcolflg(&o, 1);
  fosetmededition(&o, 1);
  EXPECT_EQ(foprintcolor(8, &o), 1);
  // The colour flag is still set here, so edition 2 takes precedence over it; 40 passes through as
  // well instead of falling back.
  fosetmededition(&o, 2);
  EXPECT_EQ(foprintcolor(8, &o), 8);
  EXPECT_EQ(foprintcolor(40, &o), 40);

  // The value is the signed big-endian word at offset 2, so -9 is stored as FF F7. 5 and -33, on
  // either side of the mapped values, give 30, and so does -16 between them.
  const std::pair<SHORT, int> hatches[] = {{-9, 39}, {-25, 0}, {0, 53}, {-24, 52}, {-16, 30}, {5, 30}, {-33, 30}};
  for (auto [value, want] : hatches) {
    const BYTE r[] = {0x53, 0x02, static_cast<BYTE>(value >> 8), static_cast<BYTE>(value)};
    EXPECT_EQ(foprinthatchidx(r), want) << value;
  }
  const BYTE ends[][8] = {{0x60, 0x26, 0x0B, 0, 0, 0, 0, 0}, {0x60, 0x26, 0x0B, 0, 0, 0, 0, 1},
                          {0x60, 0x26, 0x0B, 0, 0, 0, 0, 7}};
  // Byte 7 of the record selects the end style, and the numbering is not the same on both sides:
  // 0, 1 and 7 become 3, 2 and 1.
  EXPECT_EQ(fordlineend(ends[0]), 3);
  EXPECT_EQ(fordlineend(ends[1]), 2);
  EXPECT_EQ(fordlineend(ends[2]), 1);

  FoDrawInfo info{};
  info.pattern = {{36, 12, 5, 0}, 3};
  info.secondPattern = {{1, 2, 3, 4}, 4};
  SHORT a, b, c, d;
  // Pattern lengths are held in 1/240 inch and scaled with rounding: at 400 dots an inch 36 gives
  // 60, 12 gives 20, and 5 gives (2000 + 120) / 240 = 8. The unused fourth length stays 0.
  EXPECT_EQ(fordlinekind(&info, 400, &a, &b, &c, &d), 0);
  EXPECT_EQ(a, 60);
  EXPECT_EQ(b, 20);
  EXPECT_EQ(c, (5 * 400 + 120) / 240);
  EXPECT_EQ(d, 0);
  // The same scaling on secondPattern; at 240 the lengths come out unchanged, so 4 shows that the
  // second pattern was read.
  fordlinekind2(&info, 240, &a, &b, &c, &d);
  EXPECT_EQ(d, 4);

  // Both ends of the Shift-JIS lead ranges 0x81 to 0x9F and 0xE0 to 0xFC are tried, then their
  // neighbours. 0xA0 to 0xDF lies between the ranges and counts as single bytes.
  for (int lead : {0x81, 0x9F, 0xE0, 0xEF, 0xF0, 0xFC}) EXPECT_EQ(foclen_sjis(static_cast<BYTE>(lead)), 2) << lead;
  for (int lead : {0x41, 0x80, 0xA0, 0xDF, 0xFD}) EXPECT_EQ(foclen_sjis(static_cast<BYTE>(lead)), 1) << lead;
}

// Expected values of one drawing record, as the generator wrote them.
struct Expectation {
  std::string decoder;
  std::map<std::string, std::string> values;
  // Throws on a key the generator did not write or on text that is no number, so a missing
  // expectation cannot pass as 0.
  long long num(const std::string& key) const { return std::stoll(values.at(key)); }
};

std::vector<Expectation> readExpectations(const fs::path& file) {
  std::vector<Expectation> out;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    Expectation e;
    words >> e.decoder;
    // Splits at the first equals sign, so a value may contain further ones. A word without any
    // becomes both key and value, because find returns npos and npos + 1 wraps to 0.
    for (std::string kv; words >> kv;) e.values[kv.substr(0, kv.find('='))] = kv.substr(kv.find('=') + 1);
    out.push_back(e);
  }
  return out;
}

std::string list(std::initializer_list<int> values) {
  std::string s;
  // Comma-joined without blanks, since readExpectations splits its lines at white space.
  for (int v : values) s += (s.empty() ? "" : ",") + std::to_string(v);
  return s;
}

Bytes unhex(const std::string& h) {
  Bytes b;
  // Takes two digits at a time; an odd last digit is dropped.
  for (std::size_t i = 0; i + 1 < h.size(); i += 2) b.push_back(static_cast<BYTE>(std::stoi(h.substr(i, 2), nullptr, 16)));
  return b;
}

std::string hex(const BYTE* p, int n) {
  std::string h;
  for (int i = 0; i < n; ++i) {
    // Lower-case digits, high half first, to match the generator's text.
    h += "0123456789abcdef"[p[i] >> 4];
    h += "0123456789abcdef"[p[i] & 15];
  }
  return h;
}

TEST(OverlayDecoders, GeneratedOverlayDecodesIntoDescriptions) {
  const fs::path folder = fs::path(std::getenv("ZUN_HOME")) / "decode";
  const std::string command =
      std::string("/usr/bin/python3 ") + ZUN_TEST_SOURCE_DIR + "/tests/gen/make_overlay.py " + folder.string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::vector<Expectation> expected = readExpectations(folder / "decode.txt");
  ASSERT_EQ(expected.size(), 11u);

  Bytes buffer(8192);
  int capacity = static_cast<int>(buffer.size()), readSize = 0;
  char kind = 0;
  SHORT textCode = 0, dataKind = 0;
  UraHandle handle = 0;
  ASSERT_EQ(foreaddata(FCS_MODE_READ, 2, (folder / "decode.ovl").string().c_str(), buffer.data(), &capacity, &readSize,
                       &kind, &textCode, &dataKind, &handle, nullptr),
            0);
  // Kind 2 has its records behind 260 header bytes, and readSize counts the header too. From here
  // on stream and left have to move together.
  const BYTE* stream = buffer.data() + 260;
  int left = readSize - 260;
  FoOptions options = defaultOptions();

  for (const Expectation& e : expected) {
    SCOPED_TRACE(e.decoder);
    // The description starts cleared for each record so that no value is left over from an earlier
    // one. options lives across the whole walk instead.
    FoDrawInfo info{};
    int p1 = 0, p2 = 0, p3 = 0, r1 = 0, r2 = 0;
    if (e.decoder == "line") {
      SHORT value = 0, width = 0;
      // An ASSERT is used for the decoder calls because a failed one leaves stream on its record,
      // and the following rows would then be compared with the wrong data.
      ASSERT_EQ(fordline(&stream, &left, &info, 240, &p1, &p2, &p3, &value, &width, &options), 0);
      EXPECT_EQ(lowOf(p3), e.num("p3x"));
      EXPECT_EQ(highOf(p3), e.num("p3y"));
      EXPECT_EQ(value, e.num("value"));
      EXPECT_EQ(width, e.num("width"));
      EXPECT_EQ(info.lineWidth, e.num("lineWidth"));
      EXPECT_EQ(info.lineColor, e.num("lineColor"));
      const FoLinePattern& p = info.pattern;
      EXPECT_EQ(list({p.length[0], p.length[1], p.length[2], p.length[3], p.count}), e.values.at("pattern"));
    } else if (e.decoder == "rect") {
      ASSERT_EQ(fordrect(&stream, &left, &info, 240, &p1, &p2, &options), 0);
      EXPECT_EQ(info.fillPattern, e.num("fillPattern"));
      EXPECT_EQ(info.fillColor, e.num("fillColor"));
    } else if (e.decoder == "circle") {
      ASSERT_EQ(fordcircle(&stream, &left, &info, 240, &p1, &r1, &options), 0);
      EXPECT_EQ(r1, e.num("radius"));
      EXPECT_EQ(info.fillFlag, e.num("fillFlag"));
    } else if (e.decoder == "ellipse") {
      ASSERT_EQ(fordellipse(&stream, &left, &info, 240, &p1, &r1, &r2, &options), 0);
      EXPECT_EQ(r1, e.num("rx"));
      EXPECT_EQ(r2, e.num("ry"));
    } else if (e.decoder == "area") {
      ASSERT_EQ(fordarchatch(&stream, &left, &info, 240, &p1, &p2, &options), 0);
      EXPECT_EQ(list({info.radius[0], info.radius[1], info.radius[2], info.radius[3]}), e.values.at("radius"));
    } else if (e.decoder == "segline") {
      ASSERT_EQ(fordsegline(&stream, &left, &info, 240, &p1, &p2, &options), 0);
      EXPECT_EQ(info.extended.value, e.num("extValue"));
    } else if (e.decoder == "bitmap") {
      FoImageInfo image{};
      // The seeded values show what the decoder leaves alone: it may replace only the low half of
      // word2, and must not touch capacity or word9.
      image.word2 = 0x77770000;
      image.capacity = 8;
      image.word9 = 9;
      const BYTE* record = stream;
      // The corners are written through these pointers, so the shared position check below the
      // branches covers them too.
      FoImageCorners corners{&p1, &p2};
      ASSERT_EQ(fordbmpimg(&stream, &left, &image, 240, &corners, &options), 0);
      EXPECT_EQ(image.kind, static_cast<DWORD>(e.num("kind")));
      EXPECT_EQ(image.word2, 0x77770000u | static_cast<DWORD>(e.num("word2low")));
      EXPECT_EQ(image.word3, e.num("word3"));
      EXPECT_EQ(image.word4, e.num("word4"));
      EXPECT_EQ(image.flags, e.num("flags"));
      EXPECT_EQ(image.byteSize, e.num("byteSize"));
      // headerAt is counted from behind the 8-byte colour record, while record was taken in front
      // of it.
      EXPECT_EQ(image.header - (record + 8), e.num("headerAt"));  // behind the colour record
      EXPECT_EQ(image.capacity, 8u);
      EXPECT_EQ(image.word9, 9u);
    } else if (e.decoder == "text") {
      FoTextInfo text{};
      int start = 0;
      FoTextContext context{};
      context.startOut = &start;
      context.position1 = &p1;
      context.position2 = &p2;
      context.dataKind = 3;
      context.textCode = 3;
      const BYTE* record = stream;
      ASSERT_EQ(fordcharacter(&stream, &left, &text, 240, &context, &options), 0);
      // The divisor follows from the resolution: 60 is a quarter of 240, and the half divisor is
      // half of that.
      EXPECT_EQ(context.divisor, 60);
      EXPECT_EQ(context.halfDivisor, 30);
      EXPECT_EQ(text.recordKind, e.num("kind"));
      EXPECT_EQ(lowOf(start), e.num("startx"));
      EXPECT_EQ(highOf(start), e.num("starty"));
      EXPECT_EQ(text.count, e.num("count"));
      EXPECT_EQ(text.mixFlags, e.num("mix"));
      EXPECT_EQ(text.codeKind, e.num("codeKind"));
      EXPECT_EQ(text.length, e.num("length"));
      // The decoder leaves stream right behind the text record, so going back text.length bytes
      // must land on the first text byte.
      EXPECT_EQ(context.text - (stream - text.length), 0);  // the text ends its record
      EXPECT_GT(context.text, record);
      for (const char* key : {"angle", "orientation", "color", "size5180", "boxWidth", "boxHeight"}) {
        // Rows name only the attributes that matter for their record; the others go unchecked.
        if (!e.values.count(key)) continue;
        const std::map<std::string, int> got = {{"angle", text.angle},        {"orientation", text.orientation},
                                                {"color", text.color},        {"size5180", text.size5180},
                                                {"boxWidth", text.boxWidth}, {"boxHeight", text.boxHeight}};
        EXPECT_EQ(got.at(key), e.num(key)) << key;
      }
    } else if (e.decoder == "areaimage") {
      FoImageInfo image{};
      // 30 bytes are the fixed part of the image record, which counts against the capacity along
      // with the bits.
      image.capacity = static_cast<DWORD>(e.num("byteSize") + 30);  // just enough
      const BYTE* begin = stream;
      const BYTE* record = nullptr;
      int width = 0, byteSize = 0;
      ASSERT_EQ(fordimg(&stream, &left, &image, 240, &p1, &record, &width, &byteSize, &options), 0);
      EXPECT_EQ(lowOf(p1), e.num("cornerx"));
      EXPECT_EQ(highOf(p1), e.num("cornery"));
      EXPECT_EQ(record - begin, e.num("recordAt"));
      EXPECT_EQ(width, e.num("width"));
      EXPECT_EQ(byteSize, e.num("byteSize"));
      EXPECT_EQ(stream - record, 30 + byteSize);
    } else if (e.decoder == "fontdef") {
      // No count goes with the replacements, so the array ends in a zeroed entry.
      FoFontReplacement replacements[2]{};
      std::memcpy(replacements[0].from, unhex(e.values.at("from")).data(), 8);
      std::memcpy(replacements[0].to, unhex(e.values.at("to")).data(), 8);
      FoFontTable table{};
      ASSERT_EQ(foreadfontdef(stream, left, &table, replacements), 1);
      std::string names;
      // used counts bytes, not names, hence the steps of 8.
      for (int at = 0; at < table.used; at += 8) names += (names.empty() ? "" : ",") + hex(table.names + at, 8);
      EXPECT_EQ(names, e.values.at("names"));
      // foreadfontdef gets the stream by value and cannot move it, so the record is stepped over
      // here by its own length.
      SHORT cls = 0;
      int length = 0;
      ASSERT_EQ(foreadclassid(stream, left, &cls, &length), 0);
      stream += length;
      left -= length;
    } else {
      FAIL() << "unknown decoder";
    }
    if (e.values.count("shape")) {
      EXPECT_EQ(info.shape, e.num("shape"));
    }
    if (e.values.count("penKind")) {
      EXPECT_EQ(info.penKind, e.num("penKind"));
    }
    using Named = std::pair<const char*, int>;
    // Rows call the same output by different names: p1, c, low and pos1 are one variable, p2, high
    // and pos2 the other. A row lists only its own names, so the rest are skipped.
    for (auto [key, packed] : std::initializer_list<Named>{{"p1", p1}, {"p2", p2}, {"c", p1}, {"low", p1}, {"high", p2},
                                                                {"pos1", p1}, {"pos2", p2}}) {
      const std::string k(key);
      if (!e.values.count(k + "x")) continue;
      EXPECT_EQ(lowOf(packed), e.num(k + "x")) << k;
      EXPECT_EQ(highOf(packed), e.num(k + "y")) << k;
    }
  }
  // Only the end record is left.
  SHORT cls = 0;
  int length = 0;
  ASSERT_EQ(foreadclassid(stream, left, &cls, &length), 0);
  EXPECT_EQ(cls, 0x00A0);
  // The bytes left are just the end record, so the decoders together consumed neither too little
  // nor too much.
  EXPECT_EQ(length, left);
}

TEST(OverlayDecoders, LineDefinitionsAndSecondKinds) {
  FoOptions o = defaultOptions();
  // Primary kind 0xBFF2 (entry 2, empty), then its definition arrives:
  // 600 and 7200 in 1/1440 inch become 100 and 999 (capped), four lengths.
  const Bytes s = join({rec(0x5040, {0xBF, 0xF2}), rec(0x5360, {0x00, 0x02}),
                        rec(0x6020, {0x3F, 0, 0, 0, 0xBF, 0xF2, 0, 0, 0, 0, 0, 3, 0x02, 0x58, 0x1C, 0x20, 0, 60, 0, 6}),
                        rec(0x6020, {0x0B, 0, 0, 0, 0, 1}), rec(0x4040, {0, 0, 0, 0, 0, 10, 0, 0})});
  const BYTE* p = s.data();
  int left = static_cast<int>(s.size());
  FoDrawInfo info{};
  int a = 0, b = 0;
  // At 1440 dots an inch the pattern still comes out in 1/240 inch: 600 * 240 / 1440 = 100, 7200
  // would be 1200 and is capped at 999, 60 gives 10 and 6 gives 1. Scaling to the device is left
  // to fordlinekind. The second option record ends in 1, which selects end style 2.
  ASSERT_EQ(fordsegline(&p, &left, &info, 1440, &a, &b, &o), 0);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(info.rawLineKind, 0xBFF2);
  EXPECT_EQ(info.penKind, 1);
  EXPECT_EQ(list({info.pattern.length[0], info.pattern.length[1], info.pattern.length[2], info.pattern.length[3],
                  info.pattern.count}),
            "100,999,10,1,4");
  // Second kind 2 takes the entry of 0xBFFF, written as 20, 5 first.
  EXPECT_EQ(info.secondPenKind, 3);
  EXPECT_EQ(list({info.secondPattern.length[0], info.secondPattern.length[1], info.secondPattern.count}), "20,5,2");
  EXPECT_EQ(info.endStyle, 2);
  EXPECT_EQ(info.shape, 1);
}

TEST(OverlayDecoders, AreaCornerRadii) {
  // Converted at 1440 dots an inch: x + 1 and 1 - y. Each arc starts at
  // (100, 100); its end point's side picks the corner.
  auto be = [](int v) { return Bytes{static_cast<BYTE>(v >> 8), static_cast<BYTE>(v)}; };
  const struct {
    int endX, endY, corner;
  } cases[] = {{60, 80, 4}, {60, 130, 2}, {130, 80, 3}, {130, 130, 1}};
  FoOptions o = defaultOptions();
  for (const auto& c : cases) {
    // The stored words undo the conversion: 99 + 1 and 1 - (-99) give the start (100, 100), and
    // endX - 1 and 1 - endY come back as endX and endY.
    const Bytes s = join({rec(0x41A0, join({be(99), be(-99), Bytes(4), be(c.endX - 1), be(1 - c.endY)})),
                          rec(0x5060, {0, 4}), rec(0x6020, {0x13, 0})});
    const BYTE* p = s.data();
    int left = static_cast<int>(s.size());
    FoDrawInfo info{};
    info.radius[0] = info.radius[1] = info.radius[2] = info.radius[3] = 7;  // cleared first
    int low = 0, high = 0;
    ASSERT_EQ(fordarchatch(&p, &left, &info, 1440, &low, &high, &o), 0);
    EXPECT_EQ(left, 0);
    // The radius is the horizontal distance alone: the end (60, 80) gives 40 in slot 4 although
    // the vertical distance is 20. The other three slots must have lost their 7.
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(info.radius[k - 1], k == c.corner ? std::abs(c.endX - 100) : 0) << k;
    EXPECT_EQ(lowOf(low), std::min(100, c.endX));
    EXPECT_EQ(highOf(high), std::max(100, c.endY));
    // The width record holds 4, so the halving is visible even at a scale of 1.
    EXPECT_EQ(info.lineWidth, 2);  // width 4 halved at 1440
  }
}

TEST(OverlayDecoders, UnexpectedAndMalformedRecords) {
  FoOptions o = defaultOptions();
  FoDrawInfo info{};
  int a = 0, b = 0;
  struct Case {
    const char* what;
    Bytes stream;
    int (*decode)(const BYTE**, int*, FoDrawInfo*, int, int*, int*, FoOptions*);
    int stopsAt;  // bytes consumed before the failing record
  } cases[] = {
      {"text record before a box", join({rec(0x5060, {0, 4}), rec(0x4080, {0, 0})}), fordrect, 4},
      {"closed-shape option before a segment", join({rec(0x6020, {0x14, 0}), rec(0x4040, Bytes(8))}), fordsegline, 0},
      {"unknown option sub-kind", join({rec(0x6020, {0x22, 0})}), fordrect, 0},
      {"box record too short", join({rec(0x4160, {0, 0, 0, 0})}), fordrect, 0},
      {"width record without a value", join({rec(0x5060, {})}), fordrect, 0},
      {"area with a text record", join({rec(0x4020, Bytes(8)), rec(0x4080, {0, 0})}), fordarchatch, 10},
      {"area without its end", join({rec(0x4020, Bytes(8))}), fordarchatch, 10},
      {"record past the data", Bytes{0x41, 0x68, 0, 0}, fordrect, 0},
  };
  for (const Case& c : cases) {
    const BYTE* p = c.stream.data();
    int left = static_cast<int>(c.stream.size());
    // A refused record stays unread, while the attribute records in front of it are consumed. In
    // the first row the 4-byte width record is taken and p stops on the text record. An area needs
    // its closing option, so running out of data after its 10-byte start fails as well.
    EXPECT_EQ(c.decode(&p, &left, &info, 240, &a, &b, &o), -1) << c.what;
    EXPECT_EQ(p - c.stream.data(), c.stopsAt) << c.what;
    EXPECT_EQ(left, static_cast<int>(c.stream.size()) - c.stopsAt) << c.what;
  }
  const Bytes box = rec(0x4160, Bytes(8));
  const BYTE* p = box.data();
  int left = static_cast<int>(box.size());
  // Resolution 0 and null options are refused before anything is consumed: the third call succeeds
  // on the same p and left.
  EXPECT_EQ(fordrect(&p, &left, &info, 0, &a, &b, &o), -1);
  EXPECT_EQ(fordrect(&p, &left, &info, 240, &a, &b, nullptr), -1);
  EXPECT_EQ(fordrect(&p, &left, &info, 240, &a, &b, &o), 0);
}

// Runs fordcharacter over attribute records followed by a plain text.
struct TextRun {
  int rc = 0;
  FoTextInfo info{};
  int start = 0;
  // Points into stream below, so a copy of a TextRun would refer to the bytes of the run it was
  // copied from. Returning or moving one is fine, since a moved vector keeps its storage.
  const BYTE* text = nullptr;
  Bytes stream;
};

TextRun decodeText(Bytes attributes, Bytes text, BYTE dataKind, SHORT textCode, const BYTE* fonts = nullptr,
                   WORD entrySize = 0) {
  TextRun run;
  // Offsets 4 to 11 after the class and length words: x, y, a word, the length.
  Bytes plain{0, 0, 0, 0, 0, 0, static_cast<BYTE>(text.size() >> 8), static_cast<BYTE>(text.size())};
  plain.insert(plain.end(), text.begin(), text.end());
  // 40 9F is class 0x4080 with the length field at 31, so the length sits in the word behind it.
  // That form also takes texts too long for rec.
  run.stream = join({attributes, {0x40, 0x9F, static_cast<BYTE>(plain.size() >> 8), static_cast<BYTE>(plain.size())},
                     plain});
  FoOptions o = defaultOptions();
  FoTextContext context{};
  context.startOut = &run.start;
  context.dataKind = dataKind;
  context.textCode = textCode;
  context.fontTable = fonts;
  context.entrySize = entrySize;
  const BYTE* p = run.stream.data();
  int left = static_cast<int>(run.stream.size());
  // 1440 dots an inch keeps stored units and device dots at the same scale.
  run.rc = fordcharacter(&p, &left, &run.info, 1440, &context, &o);
  run.text = context.text;
  return run;
}

Bytes direction(int a, int b, int c, int d) {
  auto be = [](int v) { return Bytes{static_cast<BYTE>(v >> 8), static_cast<BYTE>(v)}; };
  // Two signed vectors, (a, b) and (c, d), each word big-endian.
  return rec(0x5200, join({be(a), be(b), be(c), be(d)}));
}

TEST(OverlayDecoders, CharacterDirections) {
  const struct {
    int a, b, c, d, orientation, angle;
  } cases[] = {
      {1000, 1000, 1000, 0, 0, 45},  {1000, 1732, 1000, 0, 0, 60},  {1000, 1733, 1000, 0, 0, 75},
      {1000, 3733, 1000, 0, 0, 90},  {0, 1, 1, 0, 0, 90},           {-1, 0, 0, 1, 2, 90},
      {0, -1, -1, 0, 1, 90},         {1, 0, 0, -1, 3, 90},          {-1000, 1000, 0, 1000, 2, 45},
      {-1000, -1732, -1000, 0, 1, 60}, {1000, -1000, 0, -1000, 3, 45}, {0, 1000, 1000, 0, 0, 90},
  };
  // The second vector picks the orientation: c above 0 is 0, c below 0 is 1, d above 0 is 2, d
  // below 0 is 3. The angle goes up to the next 15-degree step: 1732 / 1000 lies just under tan 60
  // = 1.73205 and gives 60, while 1733 lies just over it and gives 75. 3733 / 1000 is just over
  // tan 75 = 3.73205 and gives 90.
  for (const auto& c : cases) {
    const TextRun run = decodeText(direction(c.a, c.b, c.c, c.d), {'A'}, 3, 2);
    ASSERT_EQ(run.rc, 0);
    EXPECT_EQ(run.info.orientation, c.orientation) << c.a << " " << c.b << " " << c.c << " " << c.d;
    EXPECT_EQ(run.info.angle, c.angle) << c.a << " " << c.b << " " << c.c << " " << c.d;
  }
  // A combination not in the rules leaves the description as it was.
  const TextRun other = decodeText(direction(1, 2, 3, 4), {'A'}, 3, 2);
  EXPECT_EQ(other.rc, 0);
  // Both parts of the second vector are set, so no orientation fits and the angle keeps its
  // cleared value.
  EXPECT_EQ(other.info.angle, 0);
}

TEST(OverlayDecoders, TextCountsByCode) {
  // Mainframe text: shift-in, two double-byte characters, shift-out.
  TextRun run = decodeText({}, {0x28, 0xA1, 0xA2, 0xB1, 0xB2, 0x29}, 0, 0);
  ASSERT_EQ(run.rc, 0);
  // Counted in bytes without the two shift bytes; the text pointer moves past the shift-in as
  // well.
  EXPECT_EQ(run.info.count, 4);
  EXPECT_EQ(run.info.codeKind, 1);
  EXPECT_EQ(run.info.mixFlags, 2);
  EXPECT_EQ(*run.text, 0xA1);
  // A control pair 30 F7 marks the text; an odd byte left over is not counted.
  run = decodeText({}, {0x30, 0xF7, 0x28, 0xA1, 0xA2, 0xB1}, 1, 0);
  EXPECT_EQ(run.info.textKind, 2);
  EXPECT_EQ(run.info.count, 2);
  EXPECT_EQ(*run.text, 0xA1);
  // Shift-JIS: lead bytes take their trail bytes; a lead byte at the end
  // counts alone and reads nothing past the text.
  run = decodeText({}, {0x82, 0xA0, 'a', 0x81}, 2, 3);
  // Characters are counted here, not bytes: 82 A0, a and the lone 81 make 3 out of 4 bytes.
  EXPECT_EQ(run.info.count, 3);
  // Bit 1 stands for single-byte and bit 2 for double-byte characters. Bit 4 is there with text
  // code 3 even when the text is plain, as the next run shows, and is missing with text code 2.
  EXPECT_EQ(run.info.mixFlags, 4 | 1 | 2);
  run = decodeText({}, {'a', 'b'}, 2, 3);
  EXPECT_EQ(run.info.mixFlags, 4 | 1);
  run = decodeText({}, {'a', 0x82, 0xA0}, 2, 2);
  // Under text code 2 the pair 82 A0 is not joined, so the count is the 3 bytes.
  EXPECT_EQ(run.info.count, 3);
  EXPECT_EQ(run.info.codeKind, 2);
  EXPECT_EQ(run.info.mixFlags, 1);
  // Plain text starts in the stored unit: (0, 0) gives (1, 1).
  EXPECT_EQ(run.start, 1 | 1 << 16);
}

TEST(OverlayDecoders, FontSelection) {
  // Entry 2 of a 10-byte table carries a marked font name.
  Bytes fonts(30, 0x40);
  const BYTE marked[8] = {0xC8, 0xE7, 0xC1, 0xC1, 0xC1, 0xC1, 0xD3, 0xC1};
  std::memcpy(fonts.data() + 10, marked, 8);
  const struct {
    int font;
    BYTE dataKind;
    int textKind;
  } cases[] = {{2, 0, 0}, {2, 1, 2}, {1, 1, 0}, {2, 2, 4}};  // data kind 0 resets it at the text
  for (const auto& c : cases) {
    const TextRun run = decodeText(rec(0x5140, {0, static_cast<BYTE>(c.font)}), {'A', 'B'}, c.dataKind, 2,
                                   fonts.data(), 10);
    ASSERT_EQ(run.rc, 0);
    // The marked name has an effect only through the selected entry, and the data kind decides
    // which value it gives: 2 for data kind 1, 4 for data kind 2. Font 1 with data kind 1 stays at
    // 0.
    EXPECT_EQ(run.info.textKind, c.textKind) << c.font << " " << int{c.dataKind};
    EXPECT_EQ(run.info.font1, c.font);
    EXPECT_EQ(run.info.font2, c.font);
  }
  // Text records that do not hold their text, and unexpected records.
  const Bytes tooLong = rec(0x4080, {0, 0, 0, 0, 0, 0, 0, 50, 'A', 'B'});  // 50 bytes of text claimed
  const BYTE* p = tooLong.data();
  int left = static_cast<int>(tooLong.size());
  FoTextInfo info{};
  FoTextContext context{};
  FoOptions o = defaultOptions();
  EXPECT_EQ(fordcharacter(&p, &left, &info, 1440, &context, &o), -1);
  // The claimed length is checked against the record before the stream moves, so p still points at
  // the refused text.
  EXPECT_EQ(p, tooLong.data());
  const Bytes box = rec(0x4160, Bytes(8));
  p = box.data();
  left = static_cast<int>(box.size());
  EXPECT_EQ(fordcharacter(&p, &left, &info, 1440, &context, &o), -1);
  const Bytes option = rec(0x6020, {0x0B, 0});
  p = option.data();
  left = static_cast<int>(option.size());
  EXPECT_EQ(fordcharacter(&p, &left, &info, 1440, &context, &o), -1);
}

TEST(OverlayDecoders, BitmapRecordChecks) {
  FoOptions o = defaultOptions();
  // The 36-byte prefix of a bitmap record; type byte 16, variant byte 33.
  auto bitmap = [](BYTE type, BYTE variant, int bits, int dataBytes, DWORD width = 8, DWORD height = 8) {
    Bytes r{0x41, 0x5F, 0, 32, 0, 18};
    r.resize(36);
    r[16] = type;
    r[33] = variant;
    Bytes dib(40);
    dib[0] = 40;
    for (int i = 0; i < 4; ++i) {
      dib[4 + i] = static_cast<BYTE>(width >> 8 * i);
      dib[8 + i] = static_cast<BYTE>(height >> 8 * i);
    }
    dib[12] = 1;
    dib[14] = static_cast<BYTE>(bits);
    dib[15] = static_cast<BYTE>(bits >> 8);
    r.insert(r.end(), dib.begin(), dib.end());
    r.resize(r.size() + static_cast<std::size_t>(dataBytes));
    return r;
  };
  struct Case {
    const char* what;
    Bytes stream;
    int rc;
  } cases[] = {
      {"8-bit image with its palette", bitmap(0xF0, 2, 8, 1024 + 64), 0},
      {"image bits cut short", bitmap(0xF0, 0, 8, 1024 + 63), -1},
      {"type byte not an image kind", bitmap(0xE0, 0, 1, 8 + 32), -1},
      {"variant byte 3", bitmap(0xF3, 3, 1, 8 + 32), -1},
      {"header cut short",
       [&] {
         Bytes r = bitmap(0xF0, 0, 1, 0);
         r.pop_back();
         return r;
       }(),
       -1},
      {"other sub-type",
       [] {
         Bytes r{0x41, 0x5F, 0, 32, 0, 12};
         r.resize(36);
         return r;
       }(),
       -1},
      // Sizes past 32 bits: the largest header, and one whose size is
      // 2^64 + 64, which a 64-bit product wraps to the 64 bytes that follow.
      {"width, height and bit count at their largest", bitmap(0xF0, 0, 0xFFFF, 64, 0x80000000u, 0x80000000u), -1},
      {"size that wraps to what follows",
       bitmap(0xF0, 0, 512, 64, (1u << 29) + (1u << 15) + 1, (1u << 29) - (1u << 15) + 1), -1},
      {"size just past 32 bits", bitmap(0xF0, 0, 32, 64, 0x4000, 0x10000), -1},
  };
  // The size rows must fail although 64 bytes follow. The wrapping row multiplies to 2^58 + 1
  // dots, which at 512 bits, or 64 bytes, a dot is 2^64 + 64 bytes. The last row has 0x4000 * 4 =
  // 2^16 bytes a row and 2^16 rows, exactly 2^32, which would read as 0 in 32 bits.
  for (const Case& c : cases) {
    FoImageInfo image{};
    int first = 0, second = 0;
    FoImageCorners corners{&first, &second};
    const BYTE* p = c.stream.data();
    int left = static_cast<int>(c.stream.size());
    EXPECT_EQ(fordbmpimg(&p, &left, &image, 240, &corners, &o), c.rc) << c.what;
    if (c.rc == 0) {
      EXPECT_EQ(left, 0) << c.what;
      EXPECT_EQ(image.flags, 1u << 17) << c.what;
      // The palette is not counted: 8 rows of 8 bytes give 64, although the successful stream
      // holds 1024 more.
      EXPECT_EQ(image.byteSize, 64u) << c.what;
    } else {
      // A refusal leaves the stream on the bitmap record, wherever the check failed.
      EXPECT_EQ(p, c.stream.data()) << c.what;
    }
  }
  FoImageCorners none{nullptr, nullptr};
  const Bytes ok = bitmap(0xF0, 0, 1, 8 + 32);
  const BYTE* p = ok.data();
  int left = static_cast<int>(ok.size());
  FoImageInfo image{};
  // The bitmap itself is complete, so the result comes from the null corner pointers.
  EXPECT_EQ(fordbmpimg(&p, &left, &image, 240, &none, &o), -1);
}

// An image placed in an area: 30 fixed bytes (stored width and height
// little-endian at 24 and 26, the size code at 23), then the bits.
Bytes areaImage(BYTE code, int storedWidth, int storedHeight, int bits) {
  // The length word covers only the fixed part, 2 + 2 + 26 = 30; the bits lie behind the record's
  // stated length. Their number follows from the size code and the stored size, so a decoder has
  // to work it out to find the next record.
  Bytes r{0x41, 0x5F, 0, 26, 0, 4};
  r.resize(30);
  // Marks the area as an image; the malformed cases clear this byte to get a hatched area.
  r[22] = 0xF9;
  r[23] = code;
  r[24] = static_cast<BYTE>(storedWidth);
  r[25] = static_cast<BYTE>(storedWidth >> 8);
  r[26] = static_cast<BYTE>(storedHeight);
  r[27] = static_cast<BYTE>(storedHeight >> 8);
  r.resize(r.size() + static_cast<std::size_t>(bits));
  return r;
}

TEST(OverlayDecoders, AreaImageSizes) {
  FoOptions o = defaultOptions();
  // Stored 10 x 9 dots; the width scaled and rounded up, the scaled height
  // rounded up to whole 8-dot rows.
  const struct {
    BYTE code;
    int width, height;
  } cases[] = {{0xB1, 5, 5},  {0xB3, 6, 6},  {0xC0, 15, 14}, {0xC1, 10, 9},  {0xF0, 10, 9},  {0xF3, 10, 9},
               {0xC2, 14, 12}, {0xC3, 12, 11}, {0xF1, 12, 11}, {0xC4, 8, 8},  {0xD0, 30, 27}, {0xD1, 20, 18}};
  for (const auto& c : cases) {
    // Code 0xC0 scales by 1.5: 10 x 9 becomes 15 x 14, the 14 rows take up 16, and 16 * 15 / 8 =
    // 30 bytes. As the rows are a multiple of 8, the last division leaves no remainder.
    const int size = (c.height + 7) / 8 * 8 * c.width / 8;
    const Bytes s = areaImage(c.code, 10, 9, size);
    const BYTE* p = s.data();
    int left = static_cast<int>(s.size());
    FoImageInfo image{};
    image.capacity = 1 << 20;
    int width = 0, byteSize = 0;
    // The corner and record outputs are optional; null for either is accepted.
    ASSERT_EQ(fordimg(&p, &left, &image, 240, nullptr, nullptr, &width, &byteSize, &o), 0) << int{c.code};
    EXPECT_EQ(width, c.width) << int{c.code};
    EXPECT_EQ(byteSize, size) << int{c.code};
    EXPECT_EQ(left, 0) << int{c.code};
  }
  // Odd sizes halve upward: 33 x 13 becomes 17 x 7, stored in one 8-dot row.
  const Bytes odd = areaImage(0xB1, 33, 13, 17);
  const BYTE* p = odd.data();
  int left = static_cast<int>(odd.size());
  FoImageInfo image{};
  // 17 bytes of bits and the 30 fixed bytes, the smallest capacity that succeeds.
  image.capacity = 47;
  int width = 0, byteSize = 0;
  ASSERT_EQ(fordimg(&p, &left, &image, 240, nullptr, nullptr, &width, &byteSize, &o), 0);
  EXPECT_EQ(width, 17);
  EXPECT_EQ(byteSize, 17);
}

TEST(OverlayDecoders, AreaImageCapacityAndMalformed) {
  FoOptions o = defaultOptions();
  // One byte short of byte size + 30: the outputs are given, the stream
  // stays on the image record.
  const Bytes s = join({rec(0x6020, {0x13, 0}), areaImage(0xC1, 16, 8, 16)});
  const BYTE* p = s.data();
  int left = static_cast<int>(s.size());
  FoImageInfo image{};
  image.capacity = 45;
  const BYTE* record = nullptr;
  int corner = 0, width = 0, byteSize = 0;
  EXPECT_EQ(fordimg(&p, &left, &image, 240, &corner, &record, &width, &byteSize, &o), -4);
  // The 4-byte control record has been consumed, but the image has not.
  EXPECT_EQ(p, s.data() + 4);
  EXPECT_EQ(record, p);
  EXPECT_EQ(byteSize, 16);
  EXPECT_EQ(image.capacity, 45u);
  image.capacity = 46;
  // The same p and left go in again: after -4 the caller can provide a larger buffer and repeat
  // the call.
  EXPECT_EQ(fordimg(&p, &left, &image, 240, &corner, &record, &width, &byteSize, &o), 0);
  EXPECT_EQ(left, 0);

  struct Case {
    const char* what;
    Bytes stream;
  } cases[] = {
      {"size code without a factor", areaImage(0xB2, 8, 8, 8)},
      {"bits cut short", areaImage(0xC1, 8, 8, 7)},
      {"huge image in a short stream", areaImage(0xD0, 65535, 65535, 0)},
      {"hatched area, not an image", [] { Bytes r = areaImage(0xC1, 8, 8, 8); r[22] = 0; return r; }()},
      {"line record", [] { Bytes r = areaImage(0xC1, 8, 8, 8); r[5] = 12; return r; }()},
      {"fixed part cut short", [] { Bytes r = areaImage(0xC1, 0, 0, 0); r.resize(28); return r; }()},
      {"unknown control record", rec(0x6020, {0x22, 0})},
  };
  for (const Case& c : cases) {
    p = c.stream.data();
    left = static_cast<int>(c.stream.size());
    // The large capacity keeps -4 out of the way. Only the huge image exceeds it: 196605 dots by
    // 196608 rows is about 4.8 billion bytes, past 32 bits too. It must still give -1, so bits
    // missing from the stream count before a short buffer.
    image.capacity = 1 << 30;
    EXPECT_EQ(fordimg(&p, &left, &image, 240, &corner, &record, &width, &byteSize, &o), -1) << c.what;
    EXPECT_EQ(p, c.stream.data()) << c.what;
  }
}

// A font definition record from its class word: chunks of the given sizes
// cut from names.
Bytes fontRecord(const std::string& names, std::initializer_list<int> chunks) {
  // 11 BF is the class word with the length field at 31, so chained length words follow.
  Bytes r{0x11, 0xBF};
  std::size_t at = 0;
  for (auto it = chunks.begin(); it != chunks.end(); ++it) {
    const int n = *it;
    // The top bit of a length word announces another chunk. Sizes 3 and 13 give 80 03, three
    // bytes, 00 0D and thirteen bytes, 22 bytes with the class word.
    const unsigned w = static_cast<unsigned>(n) | (it + 1 != chunks.end() ? 0x8000u : 0);
    r.push_back(static_cast<BYTE>(w >> 8));
    r.push_back(static_cast<BYTE>(w));
    r.insert(r.end(), names.begin() + static_cast<long>(at), names.begin() + static_cast<long>(at) + n);
    at += static_cast<std::size_t>(n);
  }
  return r;
}

TEST(OverlayDecoders, FontDefinitions) {
  const FoFontReplacement replacements[] = {{{'B', 'B', 'B', 'B', 'B', 'B', 'B', 'B'}, {'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z'}},
                                            {}};
  auto namesOf = [](const FoFontTable& t) { return std::string(reinterpret_cast<const char*>(t.names), t.used); };
  FoFontTable table{};
  // From the class word, then a second record from its length word: the
  // names are appended.
  Bytes r = fontRecord("AAAAAAAABBBBBBBB", {16});
  ASSERT_EQ(foreadfontdef(r.data(), static_cast<int>(r.size()), &table, replacements), 1);
  // The first chunk ends inside a name, so the name has to be put together across the length word
  // in its middle.
  r = fontRecord("CCCCCCCCBBBBBBBB", {3, 13});
  ASSERT_EQ(foreadfontdef(r.data() + 2, static_cast<int>(r.size()) - 2, &table, nullptr), 1);
  // Replacement works on whole names and only in the call that passes a list: the second record's
  // B name stays, as that call got null.
  EXPECT_EQ(namesOf(table), "AAAAAAAAZZZZZZZZCCCCCCCCBBBBBBBB");

  // Failures leave the table as it was.
  struct Case {
    const char* what;
    Bytes record;
    int length;
  } cases[] = {
      {"part of a name", fontRecord("AAAAAAAABBBB", {12}), 14},
      {"chunk past the length", fontRecord("AAAAAAAA", {8}), 9},
      {"chained word missing", fontRecord("AAAAAAAA", {8, 0}), 12},
      {"no length word", Bytes{0x11, 0xBF}, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(foreadfontdef(c.record.data(), c.length, &table, replacements), 0) << c.what;
    // The four names added above make 32 bytes.
    EXPECT_EQ(table.used, 32) << c.what;
  }
  EXPECT_EQ(foreadfontdef(r.data(), static_cast<int>(r.size()), nullptr, nullptr), 0);

  // 4095 bytes hold 511 names: the 512th fails and changes nothing.
  FoFontTable full{};
  // 511 names take 511 * 8 = 4088 bytes; starting at 4080 leaves room for exactly one.
  full.used = 4088 - 8;
  const Bytes one = fontRecord("DDDDDDDD", {8});
  EXPECT_EQ(foreadfontdef(one.data(), static_cast<int>(one.size()), &full, nullptr), 1);
  EXPECT_EQ(full.used, 4088);
  EXPECT_EQ(foreadfontdef(one.data(), static_cast<int>(one.size()), &full, nullptr), 0);
  EXPECT_EQ(full.used, 4088);
  // The last name that fitted is still in its place after the refused call.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(full.names + 4080), 8), "DDDDDDDD");
}

}  // namespace
