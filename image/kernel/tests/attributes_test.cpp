// Generic object attributes: names and aliases, side effects, widths.
#include <cstring>

#include "test_support.h"
#include "w32base/errors.h"
#include "w32base/testapi.h"

namespace {

using ipi_test::ContextTest;

// Exercises reads and writes of named attributes on one image that SetUp creates without a name or
// attribute array. The tests write through the set helper or an array passed to Ipi006, then read
// the same object back to see which words changed, which were ignored and what was left in the
// context's last error. Two tests also make a HeapAlloc call fail part way through an array, to
// show that pairs apply in order and stop at the failing one.
class AttributeTest : public ContextTest {
 protected:
  void SetUp() override {
    ContextTest::SetUp();
    image = Ipi000b(context, nullptr, nullptr, nullptr, 0);
    ASSERT_NE(image, nullptr);
  }
  ImgObject image = nullptr;
};

TEST_F(AttributeTest, DataTypeTakesThePrecisionOfTheContext) {
  // The expected precisions are the context's defaults per kind of number: 161 gives the real
  // precision 32, 18 the boolean 1, 174 the signed 16 and 35 the complex 64. 999 stands for a code
  // outside the table and ends at 8.
  const struct {
    std::intptr_t dataType, precision;
  } rows[] = {{161, 32}, {18, 1}, {174, 16}, {35, 64}, {153, 8}, {175, 8}, {999, 8}};
  for (const auto& row : rows) {
    // Each row starts from 8, so a 32, 1, 16 or 64 can only come from the dataType write that
    // follows.
    ASSERT_EQ(set(image, "dataPrecision", 8), 0);
    ASSERT_EQ(set(image, "dataType", row.dataType), 0);
    EXPECT_EQ(get(image, "dataType"), row.dataType);
    EXPECT_EQ(get(image, "dataPrecision"), row.precision) << row.dataType;
  }
  // The precision is looked up when dataType is written, so the type has to be set again before
  // the new context value shows in the image.
  ASSERT_EQ(Ipi008a(context, "realArithmeticPrecision", 64), 0);
  ASSERT_EQ(set(image, "dataType", 161), 0);
  EXPECT_EQ(get(image, "dataPrecision"), 64);
}

TEST_F(AttributeTest, LayoutChangesClearInited) {
  const struct {
    const char* name;
    bool clears;
  } rows[] = {{"xDimension", true},  {"entries", true},           {"yDimension", true},   {"zDimension", true},
              {"tDimension", true},  {"bDimension", true},        {"dataType", true},     {"dataPrecision", true},
              {"compression", true}, {"compressionMethod", true}, {"xMatchPoint", false}, {"size", false},
              {"bitOrder", false},   {"repository", false},       {"fileFormat", false},  {"tmpnam", false}};
  for (const auto& row : rows) {
    // A clearing row leaves the flag at 0, so it is raised again before each name is tried.
    ASSERT_EQ(set(image, "inited", 1), 0);
    ASSERT_EQ(get(image, "inited"), 1);
    ASSERT_EQ(set(image, row.name, 2), 0);
    EXPECT_EQ(get(image, "inited"), row.clears ? 0 : 1) << row.name;
  }
  ASSERT_EQ(set(image, "inited", 0), 0);
  EXPECT_EQ(get(image, "inited"), 0);
}

TEST_F(AttributeTest, AliasesNameTheSameWord) {
  const struct {
    const char* name;
    const char* alias;
  } rows[] = {{"xDimension", "entries"},
              {"scaleFactor", "quarityFactor"},
              {"compression", "compressionMethod"},
              {"eolState", "predictor"}};
  // The counter grows before every write, from 41 for the first alias to 48 for the last name, so
  // a value left by an earlier write can never satisfy a check.
  std::intptr_t value = 40;
  for (const auto& row : rows) {
    ASSERT_EQ(set(image, row.alias, ++value), 0);
    EXPECT_EQ(get(image, row.name), value) << row.alias;
    ASSERT_EQ(set(image, row.name, ++value), 0);
    EXPECT_EQ(get(image, row.alias), value) << row.alias;
  }
}

TEST_F(AttributeTest, FileNameIsTakenOnceAndOwned) {
  char name[] = "first.tif";
  ASSERT_EQ(set(image, "fileName", address(name)), 0);
  // The caller's buffer changes after the call; reading "first.tif" later proves that the image
  // holds its own copy. Both names have nine characters, so the array is large enough.
  std::strcpy(name, "other.tif");
  // A second name is accepted with 0 but ignored, because the name is set only while it is still
  // null.
  ASSERT_EQ(set(image, "fileName", address("second.tif")), 0);
  const std::intptr_t copy = get(image, "fileName");
  EXPECT_STREQ(reinterpret_cast<const char*>(copy), "first.tif");
  EXPECT_EQ(get(image, "fileName"), copy);

  ImgObject unnamed = Ipi000b(context, nullptr, nullptr, nullptr, 0);
  ASSERT_EQ(set(unnamed, "fileName", address("")), 0);
  EXPECT_EQ(get(unnamed, "fileName"), 0) << "an empty name leaves the name null";
  // The next HeapAlloc is the copy of the file name. The image must still be unnamed here, since a
  // second name would be ignored instead of copied.
  ZunTestFailCall("HeapAlloc", 1, ERROR_NOT_ENOUGH_MEMORY);
  const ImgAttr pairs[] = {{"xDimension", 7}, {"fileName", address("x.tif")}, {"yDimension", 9}};
  EXPECT_EQ(Ipi006(context, unnamed, pairs, 3), IPI_SYSTEM_ERROR);
  ZunTestClearFailures();
  EXPECT_EQ(get(unnamed, "xDimension"), 7);
  EXPECT_EQ(get(unnamed, "yDimension"), 1) << "the pairs after the failing one are not applied";
  EXPECT_EQ(Ipi003b(context), IPI_SYSTEM_ERROR);
}

TEST_F(AttributeTest, TmpnamIsReadOnly) {
  // The write reports success and changes nothing; callers can't tell from the return code that it
  // was dropped.
  ASSERT_EQ(set(image, "tmpnam", 1), 0);
  EXPECT_EQ(get(image, "tmpnam"), 0);
}

TEST_F(AttributeTest, UnknownNamesAreSkippedWithoutError) {
  // 77 is a marker: an unknown name must leave the caller's word as it was, while the pair after
  // it is still served.
  std::intptr_t target = 77, width = 0;
  const ImgAttr reads[] = {{"noSuchName", address(&target)}, {"xDimension", address(&width)}};
  EXPECT_EQ(Ipi005(context, image, reads, 2), 0);
  EXPECT_EQ(target, 77);
  EXPECT_EQ(width, 1);
  EXPECT_EQ(set(image, "noSuchName", 5), 0);
  // The fallback 3 comes back because no attribute matches the capital X; the real xDimension
  // would have given 1.
  EXPECT_EQ(get(image, "XDimension", 3), 3) << "names compare case-sensitively";
  EXPECT_EQ(Ipi003b(context), 0);
}

TEST_F(AttributeTest, WordsKeepTheirWidths) {
  char memory[8];
  ImgObject table = Ipi000e(context, nullptr, nullptr, nullptr, 0);
  // The value needs more than 32 bits, so storing it in a 32-bit word would read back as
  // 0x12345678.
  const std::intptr_t handleValue = static_cast<std::intptr_t>(0x7FFF12345678LL);
  const ImgAttr pairs[] = {{"applicationAddressSpace", address(memory)},
                           {"applAddressSpaceHandle", handleValue},
                           {"lut", reinterpret_cast<std::intptr_t>(table)},
                           {"xMatchPoint", -5},
                           {"size", static_cast<std::intptr_t>(0x100000007LL)}};
  ASSERT_EQ(Ipi006(context, image, pairs, 5), 0);
  EXPECT_EQ(get(image, "applicationAddressSpace"), address(memory));
  EXPECT_EQ(get(image, "applAddressSpaceHandle"), handleValue);
  EXPECT_EQ(reinterpret_cast<ImgObject>(get(image, "lut")), table) << "an id reads back as the handle";
  EXPECT_EQ(get(image, "xMatchPoint"), -5) << "32-bit words are sign-extended";
  EXPECT_EQ(get(image, "size"), 7) << "32-bit words keep their low 32 bits";
  EXPECT_EQ(Ipi005a(context, image, "xMatchPoint"), -5);
  EXPECT_EQ(Ipi005a(context, image, "noSuchName"), 0);
  // Ipi005a returns the value itself, so 0 may mean a zero, an unknown name or a bad object. Only
  // the bad object sets the last error.
  EXPECT_EQ(Ipi005a(context, nullptr, "xDimension"), 0);
  EXPECT_EQ(Ipi003b(context), IPI_INVALID_INSTANCE);
}

TEST_F(AttributeTest, CreationAppliesItsArrayEvenWhenAPairFails) {
  ZunTestFailCall("HeapAlloc", 2, ERROR_NOT_ENOUGH_MEMORY);  // the record, then the file name
  // The object has no name and SetUp's image has already brought the table of object ids into
  // being, so the second allocation is the "a.tif" copy. The width 12 is in place by then, the
  // height stays 1, and the object is still returned, which means a non-null result doesn't prove
  // that all pairs were applied.
  const ImgAttr pairs[] = {{"xDimension", 12}, {"fileName", address("a.tif")}, {"yDimension", 13}};
  ImgObject object = Ipi000b(context, nullptr, nullptr, pairs, 3);
  ZunTestClearFailures();
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(get(object, "xDimension"), 12);
  EXPECT_EQ(get(object, "yDimension"), 1);
  EXPECT_EQ(Ipi003b(context), IPI_SYSTEM_ERROR);
}

}  // namespace
