// What the parts of the file layer share.
#pragma once

#include "filelayer/file_layer.h"
#include "w32base/types.h"

namespace zun::filelayer {

// Function numbers of the failure records.
enum Function : DWORD {
  kOpen = 1,
  kClose = 2,
  kSeek = 3,
  kRead = 4,
  kWrite = 5,
  kGets = 7,
  kPuts = 8,
  kFlush = 9,
  kTmpfile = 11,
  kMalloc = 12,
  kFree = 13,
  kUnlink = 14,
  kGetsUcs2 = 15,
  kRunTableAlloc = 99,
  kRunTableFree = 98
};

// Records the failure and leaves its error as the thread's last error.
void fail(DWORD error, Function function, DWORD line);

bool retriedOnOpen(DWORD error);

}  // namespace zun::filelayer
