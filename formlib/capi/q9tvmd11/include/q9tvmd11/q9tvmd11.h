// The asynchronous display cancel library Q9TVMD11.
#pragma once

#include "w32base/module_abi.h"
#include "w32base/types.h"

// Posts the display engine's cancel message (0x502, wParam and lParam 0)
// to the window whose handle number is the block's first 32-bit word: 0
// when it was posted, -1 when the block is missing, the word is no window
// or the post failed.
ZUN_EXPORT LONG WINAPI DoldACancelEx(const void* block);
