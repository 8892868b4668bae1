// The identity of the tests' control (module AxTstCtl) and its names.
#pragma once

#include "w32com/w32com.h"

inline constexpr CLSID CLSID_AxTest = {0x9D41B7A3, 0x5C3E, 0x4E8A, {0xA1, 0xF2, 0x3B, 0x4C, 0x5D, 0x6E, 0x7F, 0x80}};
inline constexpr char kAxTestProgId[] = "AxTst.AxTstCtl.1";
inline constexpr char kAxTestTypeName[] = "AxTst Control";
inline constexpr DWORD kAxTestMiscStatus = 0x30191;
inline constexpr CLSID kAxTestPages[] = {
    {0x9D41B7A4, 0x5C3E, 0x4E8A, {0xA1, 0xF2, 0x3B, 0x4C, 0x5D, 0x6E, 0x7F, 0x80}},
    {0x9D41B7A5, 0x5C3E, 0x4E8A, {0xA1, 0xF2, 0x3B, 0x4C, 0x5D, 0x6E, 0x7F, 0x80}},
};
// The category the control marks itself with (safe for scripting).
inline constexpr CATID kAxTestCategory = {0x7DD95801, 0x9882, 0x11CF, {0x9F, 0xA9, 0x00, 0xAA, 0x00, 0x6C, 0x42, 0xC4}};
// The colour OnDraw fills the control with.
inline constexpr COLORREF kAxTestColour = 0x0000FF;  // red
// The defaults of the exchange, and what it gives the 1.1 group of an older state.
inline constexpr LONG kAxTestTotalDefault = 80;
inline constexpr char kAxTestOldExtra[] = "old";
inline constexpr LONG kAxTestOldLevel = -1;
