// Classes and windows: registration, creation and destruction with their
// messages in order, trees, text, words, geometry and visibility.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "w32user/w32user.h"

namespace {

TEST(Windows, Placeholder) { EXPECT_TRUE(IsWindow(GetDesktopWindow())); }

}  // namespace
