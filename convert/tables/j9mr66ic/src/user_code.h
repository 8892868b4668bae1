// The conversion of J9MR66IC: text in or into the user-defined code, which
// has no rules of its own and converts only through a user-character table.
#pragma once

#include "joqframe.h"
#include "w32base/module_abi.h"

namespace j66 {

LONG convertThroughUserTable(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft);

}  // namespace j66
