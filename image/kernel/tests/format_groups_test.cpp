// File-format attribute groups: defaults, owned copies, strip arrays, the
// repeated passes, inheritance by a child and the release of a group.
#include <cstring>
#include <vector>

#include "test_support.h"
#include "w32base/errors.h"
#include "w32base/testapi.h"

namespace {

using ipi_test::ContextTest;

// Checks that choosing a file format gives an object a group of attributes of its own, and that
// the group owns copies of what the caller passes by address. The tests write with single calls or
// with whole arrays through Ipi006, where the order of the pairs must not matter, then read back
// and compare both contents and addresses to tell a copy from a shared pointer. Children made from
// a parent are held to the same rule. The last tests go below the attribute calls: they free a
// group through its record and make chosen heap allocations fail.
class GroupTest : public ContextTest {
 protected:
  void SetUp() override {
    ContextTest::SetUp();
    image = Ipi000b(context, nullptr, nullptr, nullptr, 0);
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use image without
    // checking it.
    ASSERT_NE(image, nullptr);
  }
  // The release test needs the record behind a handle to look at formatInfo itself.
  ImgObjectRecord* record(ImgObject object) { return imgCheckObject(context, object); }
  // The attribute yields only the address of the group's array; its length is a separate
  // attribute. The elements are copied out, so the result survives a later change of the array. A
  // null address gives an empty vector, which differs from an array of zeros.
  std::vector<std::int32_t> strips(ImgObject object, const char* name) {
    const auto* values = reinterpret_cast<const std::int32_t*>(get(object, name));
    const auto count = get(object, "stripsPerImage");
    return values ? std::vector<std::int32_t>(values, values + count) : std::vector<std::int32_t>{};
  }
  ImgObject image = nullptr;
};

TEST_F(GroupTest, DefaultsOfEachGroup) {
  const struct {
    std::int32_t format;
    const char* name;
    std::intptr_t value;
  } rows[] = {
      {92, "codeSize", 0},     {207, "stripsPerImage", 0},      {207, "xResolution", 0},     {216, "xVDC2ndCorner", 0},
      {225, "xResolution", 0}, {235, "luminanceACBITS", 0},     {235, "restartInterval", 0}, {246, "versionNumber", 5},
      {246, "bytePerLine", 0}, {259, "transparencyEntry", 256}, {259, "copyright", 0},       {274, "progressive", 0},
  };
  for (const auto& row : rows) {
    // Setting the same format twice keeps the group, so the step through 0 lets the second row for
    // 207, 235, 246 or 259 start with a new one.
    ASSERT_EQ(set(image, "fileFormat", 0), 0);
    ASSERT_EQ(set(image, "fileFormat", row.format), 0);
    EXPECT_EQ(get(image, "fileFormat"), row.format);
    EXPECT_EQ(get(image, row.name), row.value) << row.format << " " << row.name;
  }
}

TEST_F(GroupTest, EdgeCasesOfGroupAttributes) {
  // The JPEG formats set the quantization scale or the quality.
  ASSERT_EQ(set(image, "fileFormat", 274), 0);
  EXPECT_EQ(get(image, "scaleFactor"), 75);
  // Written under one name and read under another: both names reach the same value in this group.
  ASSERT_EQ(set(image, "quarityFactor", 90), 0);
  ASSERT_EQ(set(image, "fileFormat", 274), 0);
  EXPECT_EQ(get(image, "scaleFactor"), 90) << "the same format again keeps the group and the caller's value";
  // Another format replaces the group, so the 90 is gone and the starting value 1 of the new group
  // shows.
  ASSERT_EQ(set(image, "fileFormat", 235), 0);
  EXPECT_EQ(get(image, "scaleFactor"), 1);

  // Strip arrays given before their count and format reach the new arrays.
  ImgObject tiff = Ipi000b(context, nullptr, nullptr, nullptr, 0);
  const std::int32_t counts[] = {100, 200, 300};
  // The pairs stand in the reverse of the order they depend on: the byte counts need arrays, the
  // arrays need the count 3, and the count needs the group that 207 creates. One pass from front
  // to back would lose the first two.
  const ImgAttr pairs[] = {{"stripByteCounts", address(counts)}, {"stripsPerImage", 3}, {"fileFormat", 207}};
  ASSERT_EQ(Ipi006(context, tiff, pairs, 3), 0);
  EXPECT_EQ(strips(tiff, "stripByteCounts"), (std::vector<std::int32_t>{100, 200, 300}));
  // The count creates both arrays, and the one the caller did not fill holds zeros.
  EXPECT_EQ(strips(tiff, "stripOffsets"), (std::vector<std::int32_t>{0, 0, 0}));
  // A new count replaces both arrays with zeroed ones. The 100, 200, 300 are not carried over, so
  // a caller who changes the count has to give the arrays again.
  ASSERT_EQ(set(tiff, "stripsPerImage", 4), 0);
  EXPECT_EQ(strips(tiff, "stripByteCounts"), (std::vector<std::int32_t>{0, 0, 0, 0}));
  EXPECT_EQ(strips(tiff, "stripOffsets"), (std::vector<std::int32_t>{0, 0, 0, 0}));
  ASSERT_EQ(set(tiff, "stripOffsets", 0), 0) << "a null address leaves the array";

  // Resolution pairs are copied into the group's own pair.
  EXPECT_EQ(get(tiff, "xResolution"), 0);
  // For 207 a resolution is the address of two 32-bit numbers, unlike 225, where it is a plain
  // integer.
  std::uint32_t resolution[] = {300, 1};
  ASSERT_EQ(set(tiff, "xResolution", address(resolution)), 0);
  const auto* copy = reinterpret_cast<const std::uint32_t*>(get(tiff, "xResolution"));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, resolution);
  EXPECT_EQ(copy[0], 300u);
  EXPECT_EQ(copy[1], 1u);
  // The second set must write into the storage made by the first: the address stays while the
  // content goes from 300 to 600, so a pointer read earlier remains usable.
  resolution[0] = 600;
  ASSERT_EQ(set(tiff, "xResolution", address(resolution)), 0);
  EXPECT_EQ(reinterpret_cast<const std::uint32_t*>(get(tiff, "xResolution")), copy) << "allocated on first use";
  EXPECT_EQ(copy[0], 600u);

  // The PNG palette: transparencyEntry bytes from the caller, the rest opaque.
  ImgObject png = Ipi000b(context, nullptr, nullptr, nullptr, 0);
  // Six values are offered but transparencyEntry is 4, so 40 and 50 must not reach the palette.
  const std::uint8_t alphas[] = {0, 10, 20, 30, 40, 50};
  const ImgAttr palette[] = {
      {"fileFormat", 259}, {"transparencyEntry", 4}, {"transparencyPaletteIndex", address(alphas)}};
  ASSERT_EQ(Ipi006(context, png, palette, 3), 0);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(get(png, "transparencyPaletteIndex"));
  ASSERT_NE(bytes, nullptr);
  // Entries 0 to 3 come from the caller and the following ones are 255. The next check looks at
  // the last of the 256 entries, so the fill is known to reach the end.
  EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 6), (std::vector<std::uint8_t>{0, 10, 20, 30, 255, 255}));
  EXPECT_EQ(bytes[255], 255);
  ASSERT_EQ(set(png, "copyright", address("(c) one")), 0);
  ASSERT_EQ(set(png, "copyright", address("(c) two")), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(get(png, "copyright")), "(c) two");
  // Here a null address drops the string, whereas for stripOffsets it leaves the array as it was.
  ASSERT_EQ(set(png, "copyright", 0), 0);
  EXPECT_EQ(get(png, "copyright"), 0);

  // Group names on a format without a group, or of another group, are ignored.
  ImgObject plain = Ipi000b(context, nullptr, nullptr, nullptr, 0);
  ASSERT_EQ(set(plain, "fileFormat", 255), 0);
  // The 31 passed to get comes back unchanged, which shows that the read delivered no value.
  EXPECT_EQ(get(plain, "xResolution", 31), 31);
  // An ignored name still counts as success, so a caller cannot tell from the result that the
  // value was dropped.
  EXPECT_EQ(set(plain, "xResolution", 5), 0);
  EXPECT_EQ(get(png, "rowsPerStrip", 31), 31);

  // An array with "xResolution" before "fileFormat" 225 reaches the BMP group.
  ImgObject bmp = Ipi000b(context, nullptr, nullptr, nullptr, 0);
  const ImgAttr late[] = {{"xResolution", 300}, {"fileFormat", 225}};
  ASSERT_EQ(Ipi006(context, bmp, late, 2), 0);
  EXPECT_EQ(get(bmp, "xResolution"), 300);
  // Ipi003b reports an error kept in the context; 0 shows that the ignored names left none.
  EXPECT_EQ(Ipi003b(context), 0);
}

TEST_F(GroupTest, RepeatedFormatOrStripCountEndsWithTheLastValue) {
  // The unit stands before both formats and must end up in the group for 225. Applied only to the
  // group for 207, it would vanish when that group is replaced.
  const ImgAttr formats[] = {{"resolutionUnit", 106}, {"fileFormat", 207}, {"fileFormat", 225}};
  ASSERT_EQ(Ipi006(context, image, formats, 3), 0);
  EXPECT_EQ(get(image, "fileFormat"), 225);
  EXPECT_EQ(get(image, "resolutionUnit"), 106);

  ImgObject tiff = Ipi000b(context, nullptr, nullptr, nullptr, 0);
  const std::int32_t offsets[] = {8, 16, 24, 32};
  // The offsets are listed while the count is still 3, yet all four must arrive: the later count 4
  // makes new arrays, and the address has to be applied again to them. The closing 207 repeats the
  // current format and must not discard the group. The caller's array therefore needs as many
  // elements as the last count, not the one listed before it.
  const ImgAttr counts[] = {{"fileFormat", 207},
                            {"stripsPerImage", 3},
                            {"stripOffsets", address(offsets)},
                            {"stripsPerImage", 4},
                            {"fileFormat", 207}};
  ASSERT_EQ(Ipi006(context, tiff, counts, 5), 0);
  EXPECT_EQ(get(tiff, "stripsPerImage"), 4);
  EXPECT_EQ(strips(tiff, "stripOffsets"), (std::vector<std::int32_t>{8, 16, 24, 32}));
}

TEST_F(GroupTest, ChildGroupsAreCopies) {
  const std::int32_t counts[] = {11, 22};
  const std::uint32_t resolution[] = {200, 1};
  std::uint8_t quantization[64];
  // The values 1 to 64 are distinct and never 0, so a table left zeroed or copied short cannot
  // pass the comparison below.
  for (int i = 0; i < 64; ++i) quantization[i] = static_cast<std::uint8_t>(i + 1);
  const std::uint8_t alphas[] = {1, 2, 3};

  ImgObject tiff = Ipi000b(context, nullptr, nullptr, nullptr, 0);
  const ImgAttr tiffPairs[] = {{"fileFormat", 207},
                               {"stripsPerImage", 2},
                               {"stripByteCounts", address(counts)},
                               {"yResolution", address(resolution)},
                               {"rowsPerStrip", 16},
                               {"pageNumber", 3}};
  ASSERT_EQ(Ipi006(context, tiff, tiffPairs, 6), 0);
  ImgObject jpeg = Ipi000b(context, nullptr, nullptr, nullptr, 0);
  const ImgAttr jpegPairs[] = {
      {"fileFormat", 274}, {"luminanceQuantizationTable", address(quantization)}, {"restartInterval", 8}};
  ASSERT_EQ(Ipi006(context, jpeg, jpegPairs, 3), 0);
  ImgObject png = Ipi000b(context, nullptr, nullptr, nullptr, 0);
  const ImgAttr pngPairs[] = {
      {"fileFormat", 259},         {"transparencyEntry", 3}, {"transparencyPaletteIndex", address(alphas)},
      {"copyright", address("c")}, {"colourType", 157},      {"compressionDataSize", 99}};
  ASSERT_EQ(Ipi006(context, png, pngPairs, 6), 0);
  ImgObject page = Ipi000b(context, nullptr, nullptr, nullptr, 0);
  const char* pageNames[] = {"resolutionUnit", "xResolution",   "yResolution",  "xVDC1stCorner",
                             "yVDC1stCorner",  "xVDC2ndCorner", "yVDC2ndCorner"};
  // These are single calls, so the format has to be set first: without the group, the names that
  // follow would be ignored.
  ASSERT_EQ(set(page, "fileFormat", 216), 0);
  for (int i = 0; i < 7; ++i) ASSERT_EQ(set(page, pageNames[i], 100 + i), 0);

  // The children get a parent and no attributes of their own, so whatever they hold below was
  // inherited.
  ImgObject tiffChild = Ipi000b(context, nullptr, tiff, nullptr, 0);
  ImgObject jpegChild = Ipi000b(context, nullptr, jpeg, nullptr, 0);
  ImgObject pngChild = Ipi000b(context, nullptr, png, nullptr, 0);
  ImgObject pageChild = Ipi000b(context, nullptr, page, nullptr, 0);

  EXPECT_EQ(get(tiffChild, "fileFormat"), 207);
  EXPECT_EQ(strips(tiffChild, "stripByteCounts"), (std::vector<std::int32_t>{11, 22}));
  EXPECT_EQ(get(tiffChild, "xResolution"), 0) << "the parent has none";
  EXPECT_EQ(get(tiffChild, "rowsPerStrip"), 16);
  EXPECT_EQ(get(tiffChild, "pageNumber"), 3);
  // Equal contents with different addresses prove that the arrays were copied; a shared pointer
  // would be freed twice.
  EXPECT_NE(get(tiffChild, "stripByteCounts"), get(tiff, "stripByteCounts"));
  EXPECT_NE(get(tiffChild, "yResolution"), get(tiff, "yResolution"));
  EXPECT_EQ(get(jpegChild, "restartInterval"), 8);
  EXPECT_EQ(get(jpegChild, "luminanceACBITS"), 0);
  EXPECT_EQ(get(pngChild, "transparencyEntry"), 3);
  EXPECT_EQ(get(pngChild, "colourType"), 157);
  EXPECT_EQ(get(pngChild, "compressionDataSize"), 99);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(get(pageChild, pageNames[i]), 100 + i) << pageNames[i];

  // Changing the parents' groups afterwards leaves the children's.
  const std::int32_t otherCounts[] = {5, 6};
  const std::uint32_t otherResolution[] = {1, 2};
  std::uint8_t otherTable[64] = {};
  const std::uint8_t otherAlphas[] = {9, 9, 9};
  // Setters may write into storage that exists already, as the resolution pair does, so a child
  // that shared a pointer would see these new values.
  ASSERT_EQ(set(tiff, "stripByteCounts", address(otherCounts)), 0);
  ASSERT_EQ(set(tiff, "yResolution", address(otherResolution)), 0);
  ASSERT_EQ(set(jpeg, "luminanceQuantizationTable", address(otherTable)), 0);
  ASSERT_EQ(set(png, "transparencyPaletteIndex", address(otherAlphas)), 0);
  ASSERT_EQ(set(png, "copyright", address("other")), 0);
  ASSERT_EQ(set(page, "xVDC1stCorner", -1), 0);
  EXPECT_EQ(strips(tiffChild, "stripByteCounts"), (std::vector<std::int32_t>{11, 22}));
  const auto* y = reinterpret_cast<const std::uint32_t*>(get(tiffChild, "yResolution"));
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(y[0], 200u);
  const auto* table = reinterpret_cast<const std::uint8_t*>(get(jpegChild, "luminanceQuantizationTable"));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(std::memcmp(table, quantization, 64), 0);
  const auto* childAlphas = reinterpret_cast<const std::uint8_t*>(get(pngChild, "transparencyPaletteIndex"));
  ASSERT_NE(childAlphas, nullptr);
  // The fourth byte lies past transparencyEntry 3: the child has the opaque fill as well as the
  // three given values.
  EXPECT_EQ(std::vector<std::uint8_t>(childAlphas, childAlphas + 4), (std::vector<std::uint8_t>{1, 2, 3, 255}));
  EXPECT_STREQ(reinterpret_cast<const char*>(get(pngChild, "copyright")), "c");
  // xVDC1stCorner has index 3 in pageNames, hence 100 + 3, untouched by the parent's -1.
  EXPECT_EQ(get(pageChild, "xVDC1stCorner"), 103);

  // Formats without a group pass to the child as a plain value.
  ImgObject raster = Ipi000b(context, nullptr, nullptr, nullptr, 0);
  ASSERT_EQ(set(raster, "fileFormat", 215), 0);
  EXPECT_EQ(get(Ipi000b(context, nullptr, raster, nullptr, 0), "fileFormat"), 215);
}

TEST_F(GroupTest, ReleasingAGroupFreesWhatItOwns) {
  // One buffer serves for the tables of several rows. Only ownership matters here, so its contents
  // are not compared.
  std::uint8_t table[256] = {};
  const std::int32_t counts[] = {1, 2};
  const std::uint32_t pair[] = {1, 1};
  // Rows 2 and 3 are used again by index after the loop, with their lengths 4 and 3 written out,
  // so new rows belong at the end.
  const struct {
    std::vector<ImgAttr> pairs;
  } rows[] = {
      {{{"fileFormat", 235}, {"luminanceACBITS", address(table)}, {"luminanceDCHUFFVAL", address(table)}}},
      {{{"fileFormat", 274}}},
      {{{"fileFormat", 207}, {"stripsPerImage", 2}, {"stripOffsets", address(counts)}, {"xResolution", address(pair)}}},
      {{{"fileFormat", 259}, {"transparencyPaletteIndex", address(table)}, {"copyright", address("x")}}},
      {{{"fileFormat", 92}, {"codeSize", 8}}},
      {{{"fileFormat", 246}}},
      {{{"fileFormat", 255}}},
  };
  for (const auto& row : rows) {
    ImgObject object = Ipi000b(context, nullptr, nullptr, row.pairs.data(), static_cast<int>(row.pairs.size()));
    ImgObjectRecord* r = record(object);
    ASSERT_NE(r, nullptr);
    imgFreeFormatInfo(context, r);
    EXPECT_EQ(r->formatInfo, nullptr);
    // The format has to go back to 0 along with the pointer, or the object would claim a format
    // whose group no longer exists.
    EXPECT_EQ(get(object, "fileFormat"), 0);
    imgFreeFormatInfo(context, r);  // without a group: only the format is cleared
    EXPECT_EQ(get(object, "fileFormat"), 0);
  }
  // Groups still held at deletion and at the close are freed with their objects (the leak check).
  ImgObject kept = Ipi000b(context, nullptr, nullptr, rows[2].pairs.data(), 4);
  ASSERT_EQ(Ipi002(context, kept), 0);
  // Left undeleted on purpose, so that closing the context has to free the group.
  Ipi000b(context, nullptr, nullptr, rows[3].pairs.data(), 3);
}

TEST_F(GroupTest, MemoryShortForAGroupOrACopy) {
  // Makes the first HeapAlloc from here on fail, which hits the group for 207.
  ZunTestFailCall("HeapAlloc", 1, ERROR_NOT_ENOUGH_MEMORY);
  const ImgAttr pairs[] = {{"fileFormat", 207}, {"xDimension", 5}};
  // A failed group refuses the whole array: xDimension keeps its 1 although its own pair needs no
  // memory.
  EXPECT_EQ(Ipi006(context, image, pairs, 2), IPI_SYSTEM_ERROR);
  // The failure is lifted before reading back, so it cannot affect the checks themselves.
  ZunTestClearFailures();
  EXPECT_EQ(get(image, "fileFormat"), 0) << "no format without its group";
  EXPECT_EQ(get(image, "xDimension"), 1);

  ASSERT_EQ(set(image, "fileFormat", 235), 0);
  std::uint8_t table[16] = {};
  ZunTestFailCall("HeapAlloc", 1, ERROR_NOT_ENOUGH_MEMORY);
  const ImgAttr tables[] = {{"luminanceACBITS", address(table)}, {"luminanceDCBITS", address(table)}};
  // A failed copy of one table is milder than a failed group: the call returns 0, the table stays
  // null and the next pair is still applied. The error is found only by asking Ipi003b.
  EXPECT_EQ(Ipi006(context, image, tables, 2), 0);
  ZunTestClearFailures();
  EXPECT_EQ(Ipi003b(context), IPI_SYSTEM_ERROR);
  EXPECT_EQ(get(image, "luminanceACBITS"), 0);
  EXPECT_NE(get(image, "luminanceDCBITS"), 0) << "the rest of the array is applied";

  ImgObject tiff = Ipi000b(context, nullptr, nullptr, nullptr, 0);
  ASSERT_EQ(set(tiff, "fileFormat", 207), 0);
  // The count needs two arrays, so failing the second call leaves one already allocated. The count
  // must stay 0 and that array must not remain reachable.
  ZunTestFailCall("HeapAlloc", 2, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(set(tiff, "stripsPerImage", 3), 0);
  ZunTestClearFailures();
  EXPECT_EQ(get(tiff, "stripsPerImage"), 0) << "no count without its arrays";
  EXPECT_EQ(get(tiff, "stripOffsets"), 0);
}

}  // namespace
