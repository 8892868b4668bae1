// Q9WLFSEC: gives an installed file or folder its access list. The local
// administrators get full control; everyone else full control, or read and
// execute for a file marked read-only. Folders pass their entries on to the
// files and subfolders made in them later.
#pragma once

#include "w32base/module_abi.h"
#include "w32base/w32base.h"

// Sets the access list of path: readOnly exactly 1 gives everyone read and
// execute on a file, any other value full control; folder nonzero marks path
// as a folder. 1 when the list was set, 0 on any failure (the path's list is
// then as it was).
ZUN_EXPORT int WINAPI PvSetSecurityFileAndDir(int readOnly, int folder, LPCSTR path);
