// Which routine and tables a pair gets: the rewriting of the family pair,
// the routine name, the class maps, single-byte maps and exception table,
// and the substitute and shift bytes of the target.
#pragma once

#include <string>

#include "joq.h"

namespace joqcore {

// Which binding the rules serve.
enum class BindKind {
  Basic,     // iconv_open's setcd: "joqb" + pair
  Extended,  // iconv_ext's setext: "joqe" + the pair as setcd left it
  Master,    // the master control's setcdext: "joqe" + pair, its own rules
};

struct Binding {
  bool refused = false;
  std::string family;   // the pair after rewriting
  std::string routine;  // the export to bind
  const char* classMaps[3] = {};
  const char* byteMaps[3] = {};
  const char* exception = nullptr;
  BYTE substbyte = 0;
  LONG kanjiesc = 0;
  BYTE jisfinal = 0;
  BYTE shiftin = 0;
};

// The family pair rewritten by the rules of kind.
std::string rewriteFamily(std::string family, BYTE from, BYTE to, BindKind kind);

// The binding of a pair: from and to are code-set numbers, family the
// 4-character pair that name resolution made.
Binding bindPair(BYTE from, BYTE to, const std::string& family, BindKind kind);

// The extension block's VUD tables for a pair (iconv_ext): first VUDDVTBL,
// second EASCII2VUD or EKANA2VUD; refused when the pair has no extended form.
struct VudTables {
  bool refused = false;
  const char* names[2] = {};
};
VudTables extensionTables(BYTE from, BYTE to);

}  // namespace joqcore
