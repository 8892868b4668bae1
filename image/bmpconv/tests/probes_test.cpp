// The header probes and the resolution arithmetic, on headers written here
// byte by byte (the conversions' resolutions from outside tools are in the
// converter's tests).
#include "probes.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "cnv_support.h"

namespace cnv_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Dots per inch become dots per metre by truncation: 72 / 0.0254 is 2834.6 and gives 2834, 96
// gives 3779 from 3779.5. The way back differs: 118 per centimetre is 299.72 and gives 300. From
// metres, 2835 (72.009) gives 72 but 8000 (203.2) gives 204, so neither plain rounding to nearest
// nor plain rounding up would meet these values.
TEST(ResolutionArithmetic, WorkedValues) {
  EXPECT_EQ(cnvMetresFromDpi(200), 7874);
  EXPECT_EQ(cnvMetresFromDpi(300), 11811);
  EXPECT_EQ(cnvMetresFromDpi(72), 2834);
  EXPECT_EQ(cnvMetresFromDpi(96), 3779);
  EXPECT_EQ(cnvDpiFromCentimetres(118), 300);
  EXPECT_EQ(cnvDpiFromCentimetres(100), 254);
  EXPECT_EQ(cnvDpiFromMetres(2835), 72);
  EXPECT_EQ(cnvDpiFromMetres(11811), 300);
  EXPECT_EQ(cnvDpiFromMetres(8000), 204);
  EXPECT_EQ(cnvDpiFromMetres(7700), 196);
  // Out of range: clamped, never an undefined conversion.
  EXPECT_EQ(cnvMetresFromDpi(INT32_MAX), INT32_MAX);
  EXPECT_EQ(cnvMetresFromDpi(INT32_MIN), INT32_MIN);
  EXPECT_EQ(cnvDpiFromCentimetres(4294967295.0L), INT32_MAX);
}

// An Exif APP1 body: "Exif", two zero bytes, a TIFF header in order, a first
// directory of the given entries (tag, type, count, value) and then data.
Bytes exifBody(bool little, const std::vector<std::array<std::uint32_t, 4>>& entries, const Bytes& data) {
  // Byte order mark, the number 42, and the offset 8 of the first directory, which follows this
  // header directly.
  Bytes tiff = little ? Bytes{'I', 'I', 42, 0, 8, 0, 0, 0} : Bytes{'M', 'M', 0, 42, 0, 0, 0, 8};
  auto put16 = [&](std::uint32_t v) {
    if (little) {
      tiff.insert(tiff.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
    } else {
      tiff.insert(tiff.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
    }
  };
  auto put32 = [&](std::uint32_t v) {
    if (little) {
      put16(v & 0xFFFF);
      put16(v >> 16);
    } else {
      put16(v >> 16);
      put16(v & 0xFFFF);
    }
  };
  put16(static_cast<std::uint32_t>(entries.size()));
  for (const auto& e : entries) {
    put16(e[0]);
    put16(e[1]);
    put32(e[2]);
    // A 16-bit value (type 3) fills the first two bytes of the four-byte field. In big-endian
    // order this matters: unit 2 must be 00 02 00 00, where put32 would write 00 00 00 02.
    if (e[1] == 3) {
      put16(e[3]);
      put16(0);
    } else {
      put32(e[3]);
    }
  }
  // A next-directory offset of zero ends the chain. These four bytes are the last term in the
  // callers' data offsets.
  put32(0);
  tiff.insert(tiff.end(), data.begin(), data.end());
  // The six-byte prefix goes on last because offsets in the entries count from the TIFF header,
  // not from the start of the body.
  Bytes body{'E', 'x', 'i', 'f', 0, 0};
  body.insert(body.end(), tiff.begin(), tiff.end());
  return body;
}

Bytes rational(bool little, std::uint32_t n, std::uint32_t d) {
  Bytes out;
  for (std::uint32_t v : {n, d}) {
    // The shifts run 0, 8, 16, 24 for little-endian and 24, 16, 8, 0 for big-endian.
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (little ? 8 * i : 24 - 8 * i)));
  }
  return out;
}

TEST(ExifResolution, TagsUnitsAndBounds) {
  for (bool little : {true, false}) {
    SCOPED_TRACE(little ? "II" : "MM");
    // With three entries this is 50; the second rational lies 8 bytes further on, at 58.
    const std::uint32_t data = 8 + 2 + 3 * 12 + 4;  // behind the directory
    Bytes values = rational(little, 144, 2);
    const Bytes second = rational(little, 300, 0);  // a zero denominator gives the numerator
    values.insert(values.end(), second.begin(), second.end());
    struct Case {
      std::uint32_t unit;  // 0: no tag 296
      // 144/2 is 72 and 300/0 counts as 300. Unit 2 and a missing unit both keep these as inches;
      // unit 3 multiplies by 2.54, giving 182.88, so 183, and 762. Unit 1 expects the starting
      // values of 1.
      std::int32_t x, y;
    } cases[] = {{2, 72, 300}, {0, 72, 300}, {3, 183, 762}, {1, 1, 1}};
    for (const Case& c : cases) {
      std::vector<std::array<std::uint32_t, 4>> entries = {{282, 5, 1, data}, {283, 5, 1, data + 8}};
      if (c.unit) entries.push_back({296, 3, 1, c.unit});
      const std::uint32_t shift = c.unit ? 0 : 12;  // one entry fewer: the data sits 12 bytes nearer
      for (auto& e : entries) {
        // Only the type 5 entries hold offsets. Without tag 296 the data starts at 38 instead of
        // 50.
        if (e[1] == 5) e[3] -= shift;
      }
      const Bytes body = exifBody(little, entries, values);
      std::int32_t x = 1, y = 1;
      cnvExifResolution(body.data(), body.size(), &x, &y);
      EXPECT_EQ(x, c.x) << "unit " << c.unit;
      EXPECT_EQ(y, c.y) << "unit " << c.unit;
    }
    // Only the tag present is taken; an offset outside the body changes nothing.
    const Bytes onlyX = exifBody(little, {{282, 5, 1, 8 + 2 + 12 + 4}}, rational(little, 96, 1));
    std::int32_t x = 1, y = 1;
    cnvExifResolution(onlyX.data(), onlyX.size(), &x, &y);
    EXPECT_EQ(x, 96);
    EXPECT_EQ(y, 1);
    const Bytes outside = exifBody(little, {{282, 5, 1, 4000}}, {});
    x = y = 1;
    cnvExifResolution(outside.data(), outside.size(), &x, &y);
    EXPECT_EQ(x, 1);
    for (std::size_t cut = 0; cut < onlyX.size(); ++cut) {  // every truncation is safe
      cnvExifResolution(onlyX.data(), cut, &x, &y);
    }
  }
  EXPECT_EQ(cnvExif16(reinterpret_cast<const std::uint8_t*>("\x12\x34"), true), 0x3412);
  EXPECT_EQ(cnvExif32(reinterpret_cast<const std::uint8_t*>("\x12\x34\x56\x78"), false), 0x12345678u);
}

// Each test gets its own fixture object and so its own folder.
class ProbeFiles : public testing::Test {
 protected:
  std::string write(const std::string& name, const Bytes& bytes) {
    const std::string path = folder.file(name);
    // The temporary stream closes at the end of this statement, so the bytes are on disk before a
    // probe opens the path. A second write under the same name replaces the first.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
  }
  TempFolder folder;
};

// The length counts its own two bytes but not the marker: the 14-byte body from app0 gives 16.
// Bodies must stay within 65533 bytes to fit the field.
Bytes segment(std::uint8_t marker, const Bytes& body) {
  Bytes s{0xFF, marker, std::uint8_t((body.size() + 2) >> 8), std::uint8_t(body.size() + 2)};
  s.insert(s.end(), body.begin(), body.end());
  return s;
}

// The densities are stored high byte first: 300 becomes 01 2C.
Bytes app0(std::uint8_t unit, std::uint16_t x, std::uint16_t y) {
  return segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 2, unit, std::uint8_t(x >> 8), std::uint8_t(x), std::uint8_t(y >> 8),
                        std::uint8_t(y), 0, 0});
}

// After the given segments comes a start-of-scan marker with a few stray bytes, enough for a
// header probe but not a decodable picture.
Bytes jpeg(std::initializer_list<Bytes> segments) {
  Bytes out{0xFF, 0xD8};
  for (const Bytes& s : segments) out.insert(out.end(), s.begin(), s.end());
  out.insert(out.end(), {0xFF, 0xDA, 0, 2, 1, 2, 3});
  return out;
}

// The outputs start at 7 and 9, so an untouched value shows and the two axes can't be confused. An
// APP0 with unit 0 ends the search, even with a usable Exif segment behind it; Exif holding only
// tag 282 sets x and leaves y at 9.
TEST_F(ProbeFiles, JpegSegments) {
  const Bytes exif = exifBody(true, {{282, 5, 1, 8 + 2 + 12 + 4}}, rational(true, 120, 1));
  const struct {
    const char* what;
    Bytes file;
    std::int32_t x, y;
  } cases[] = {
      {"APP0 inches", jpeg({app0(1, 300, 150)}), 300, 150},
      {"APP0 centimetres", jpeg({app0(2, 118, 100)}), 300, 254},
      {"APP0 unit 0 before Exif", jpeg({app0(0, 300, 300), segment(0xE1, exif)}), 7, 9},
      {"Exif alone", jpeg({segment(0xE1, exif)}), 120, 9},
      {"other segments first", jpeg({segment(0xDB, Bytes(65, 1)), segment(0xFE, {'h', 'i'}), app0(1, 50, 60)}), 50, 60},
      {"APP1 that is not Exif stops", jpeg({segment(0xE1, {'h', 't', 't', 'p'}), app0(1, 50, 60)}), 7, 9},
      {"scan before any density", jpeg({}), 7, 9},
      {"length below 2", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 1, 1, 1}, 7, 9},
      {"cut inside APP0", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F'}, 7, 9},
  };
  for (const auto& c : cases) {
    std::int32_t x = 7, y = 9;
    cnvJpegResolution(write("probe.jpg", c.file).c_str(), &x, &y);
    EXPECT_EQ(x, c.x) << c.what;
    EXPECT_EQ(y, c.y) << c.what;
  }
  // A file that can't be opened leaves the caller's value as it was.
  std::int32_t x = 7, y = 9;
  cnvJpegResolution(folder.file("missing.jpg").c_str(), &x, &y);
  EXPECT_EQ(x, 7);
}

// Only the low two length bytes are written, so a body must be shorter than 65536 bytes; the type
// needs at least four characters.
Bytes chunk(const char* type, const Bytes& body) {
  Bytes c{0, 0, std::uint8_t(body.size() >> 8), std::uint8_t(body.size())};
  c.insert(c.end(), type, type + 4);
  c.insert(c.end(), body.begin(), body.end());
  c.insert(c.end(), {0, 0, 0, 0});  // the CRC, not checked
  return c;
}

TEST_F(ProbeFiles, PngChunks) {
  const Bytes signature{0x89, 'P', 'N', 'G', 13, 10, 26, 10};
  auto png = [&](std::initializer_list<Bytes> chunks) {
    Bytes out = signature;
    for (const Bytes& c : chunks) out.insert(out.end(), c.begin(), c.end());
    return out;
  };
  const Bytes metres{0, 0, 0x0B, 0x13, 0, 0, 0x2E, 0x23, 1};  // 2835 and 11811 per metre
  Bytes cut = png({chunk("pHYs", metres)});
  // Signature, length and type take 16 bytes, so 20 keeps just the x density. The expected 7 and 9
  // show that x isn't stored when the rest of the chunk is lacking.
  cut.resize(20);
  const struct {
    const char* what;
    Bytes file;
    std::int32_t x, y;
  } cases[] = {
      {"pHYs after IHDR", png({chunk("IHDR", Bytes(13, 1)), chunk("pHYs", metres)}), 72, 300},
      {"unit 0", png({chunk("pHYs", {0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x13, 0})}), 7, 9},
      {"no pHYs", png({chunk("IHDR", Bytes(13, 1)), chunk("IEND", {})}), 7, 9},
      {"cut pHYs", cut, 7, 9},
  };
  for (const auto& c : cases) {
    std::int32_t x = 7, y = 9;
    cnvPngResolution(write("probe.png", c.file).c_str(), &x, &y);
    EXPECT_EQ(x, c.x) << c.what;
    EXPECT_EQ(y, c.y) << c.what;
  }
}

}  // namespace
}  // namespace cnv_test
