// The conversions of J9MR27IC between UCS-2 (in its three forms) and the
// Japanese codes it serves, through the library's own tables.
#pragma once

#include <cstdint>

#include "joqframe.h"
#include "w32base/module_abi.h"

namespace j27 {

// The Japanese side of a routine.
enum class Code { Sjis, Ms, Ujis, S90, Vud };

// What one conversion call works with.
struct Context {
  Code code;
  const std::uint16_t* table = nullptr;
  const joqext* ext = nullptr;
  const joqudtbl* user = nullptr;
  bool extended = false;
};

// The table from the code to UCS-2 and back; vudKana picks VUD's kana form.
const std::uint16_t* tableToUcs(Code code, bool vudKana);
const std::uint16_t* tableFromUcs(Code code, bool vudKana);

LONG convertToUnicode(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft, Code code,
                      bool extended);
LONG convertFromUnicode(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft, Code code,
                        bool extended);

// The scan of single-byte classes first..last for an entry of byte b: from
// the larger of the class's first entry and its index at b to the class's
// end, the first entry whose first source byte is b.
const joqudent* scanSingle(const joqudtbl* table, int first, int last, BYTE b);

}  // namespace j27
