// The class of the tests' COM server (ComTestServer) and its names.
#pragma once

#include "w32com/w32com.h"

inline constexpr CLSID CLSID_ComTestWidget = {
    0x6B1E2C40, 0x9A57, 0x4D3B, {0x8E, 0x21, 0x5C, 0x0F, 0x7A, 0x9D, 0x3E, 0x10}};
inline constexpr char kWidgetProgId[] = "ZunTest.Widget.1";
inline constexpr char kWidgetIndependentProgId[] = "ZunTest.Widget";

// The categories the server's class implements (those of a control safe for
// scripting and for initialising), with their English descriptions.
inline constexpr CATID kWidgetCategories[] = {
    {0x7DD95801, 0x9882, 0x11CF, {0x9F, 0xA9, 0x00, 0xAA, 0x00, 0x6C, 0x42, 0xC4}},
    {0x7DD95802, 0x9882, 0x11CF, {0x9F, 0xA9, 0x00, 0xAA, 0x00, 0x6C, 0x42, 0xC4}},
};
inline constexpr const char16_t* kWidgetCategoryNames[] = {u"Controls safely scriptable",
                                                           u"Controls safely initializable from persistent data"};
