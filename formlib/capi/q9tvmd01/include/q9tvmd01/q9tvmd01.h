// The asynchronous display cancel wrapper Q9TVMD01: DoldACancel goes to
// DoldACancelEx of Q9TVMD11, or, while _QW_ID exists, to "DoldACancelWeb"
// of the web display library (-1 when that library or entry is missing).
#pragma once

#include "w32base/module_abi.h"
#include "w32base/types.h"

ZUN_EXPORT LONG WINAPI DoldACancel(const void* block);
