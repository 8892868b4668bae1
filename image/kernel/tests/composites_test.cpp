// Members of composite arrays.
#include "test_support.h"

namespace {

using ipi_test::ContextTest;

// Stores an image in a composite of three entries and reads it back by index, with 0 to 2 as the
// valid range. A null from Ipi010 is ambiguous: an empty entry leaves the last error at 0, while
// index 3 sets it.
TEST_F(ContextTest, CompositeMembersAreStoredAndRead) {
  const ImgAttr pairs[] = {{"xDimension", 3}};
  ImgObject composite = Ipi000z(context, nullptr, nullptr, pairs, 1);
  ImgObject member = Ipi000b(context, "page", nullptr, nullptr, 0);
  ASSERT_EQ(Ipi011(context, member, composite, 1), 0);
  EXPECT_EQ(Ipi010(context, composite, 1), member);
  EXPECT_EQ(Ipi010(context, composite, 0), nullptr);
  EXPECT_EQ(Ipi010(context, composite, 2), nullptr);
  EXPECT_EQ(Ipi003b(context), 0);
  EXPECT_EQ(Ipi010(context, composite, 3), nullptr);
  EXPECT_EQ(Ipi003b(context), IPI_OUT_OF_RANGE);
  EXPECT_EQ(Ipi011(context, member, composite, -1), IPI_OUT_OF_RANGE);
  // A composite may be stored in itself.
  ASSERT_EQ(Ipi011(context, composite, composite, 0), 0);
  EXPECT_EQ(Ipi010(context, composite, 1), member) << "the other entries stay";
  EXPECT_EQ(Ipi010(context, composite, 0), composite);

  // Both calls look at the composite's dataType: once it is 153, even the member stored earlier
  // can no longer be reached.
  ASSERT_EQ(Ipi006a(context, composite, "dataType", 153), 0);
  EXPECT_EQ(Ipi010(context, composite, 1), nullptr);
  EXPECT_EQ(Ipi003b(context), IPI_MISMATCH_DATA_TYPE);
  EXPECT_EQ(Ipi011(context, member, composite, 1), IPI_MISMATCH_DATA_TYPE);
  EXPECT_EQ(Ipi011(nullptr, member, composite, 1), IPI_INVALID_HANDLE);
  EXPECT_EQ(Ipi011(context, member, member, 0), IPI_MISMATCH_DATA_TYPE) << "an image holds no member list";
}

}  // namespace
