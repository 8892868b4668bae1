// The class of the tests' COM server (ComTestServer) and its names.
#pragma once

#include "w32com/w32com.h"

inline constexpr CLSID CLSID_ComTestWidget = {
    0x6B1E2C40, 0x9A57, 0x4D3B, {0x8E, 0x21, 0x5C, 0x0F, 0x7A, 0x9D, 0x3E, 0x10}};
inline constexpr char kWidgetProgId[] = "ZunTest.Widget.1";
inline constexpr char kWidgetIndependentProgId[] = "ZunTest.Widget";
