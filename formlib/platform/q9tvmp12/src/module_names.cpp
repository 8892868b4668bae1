// The module-name table: the file name of each module kind in each edition,
// and the edition of this library from the first four letters of its own
// file name.
#include <array>
#include <cstring>
#include <string>

#include "exapi_internal.h"
#include "platform_state.h"

namespace mp12 {
namespace {

constexpr int kRows = EXMP_MODULE_KINDS + 1;  // kinds 0 to 38 and the event-source row
constexpr int kEventSourceRow = EXMP_MODULE_KINDS;
constexpr int kColumns = EXMP_EDITIONS + 1;  // column 0 is empty

// Edition prefixes in table order: edition = position + 1.
constexpr const char* kPrefixes[EXMP_EDITIONS] = {"j9mr", "l2zy", "l2xt", "j9kd", "q9mr", "v9mr", "j9wl",
                                                  "q9wl", "j9tv", "j9cy", "l2wu", "l2xo", "q9tv"};

// How a row fills its cells: the edition's prefix and the stem, a fixed
// name in every edition, or names in some editions only; then the cells
// that differ from the rule.
struct Exception {
  int edition;
  const char* name;
};
struct Row {
  const char* stem;     // prefix + stem in every edition, unless null
  const char* fixed;    // the same name in every edition, unless null
  Exception others[5];  // cells that differ from the rule (edition 0 ends)
};

constexpr Row kTable[kRows] = {
    /* 0 */ {"mp10.dll", nullptr, {{2, "L2zycpmp.dll"}}},
    /* 1 */ {"mp01.dll", nullptr, {{2, ""}}},
    /* 2 */ {"mp11.dll", nullptr, {{2, "L2zycppr.dll"}}},
    /* 3 */ {"mpri.exe", nullptr, {{2, ""}}},
    /* 4 */ {"mp12.dll", nullptr, {{2, "L2zycp12.dll"}}},
    /* 5 */ {"mplg.dll", nullptr, {{2, "l2zycplg.dll"}}},
    /* 6 */ {"ole2.dll", nullptr, {{2, "l2zycpol.dll"}}},
    /* 7 */ {"mdex.exe", nullptr, {{2, ""}}},
    /* 8 */ {"mmda.dll", nullptr, {{2, ""}}},
    /* 9 */ {nullptr, nullptr, {{1, "j9mrmlcp.dll"}, {3, "j9mrmlcp.dll"}}},
    /* 10 */ {nullptr, nullptr, {{1, "l2xtcpfm.ocx"}, {3, "l2xtcpfm.ocx"}}},
    /* 11 */ {nullptr, nullptr, {{1, "j9mrmldg.dll"}, {3, "j9mrmldg.dll"}}},
    /* 12 */ {nullptr, nullptr, {{1, "dolmpenv.exe"}}},
    /* 13 */ {"md12.dll", nullptr, {{2, "l2zycpd2.dll"}}},
    /* 14 */ {"m000.dll", nullptr, {{2, "l2zycp00.dll"}}},
    /* 15 */ {"smda.dll", nullptr, {{2, ""}}},
    /* 16 */ {"ura0.dll", nullptr, {{2, "l2zycur0.dll"}}},
    /* 17 */ {"olod.dll", nullptr, {{2, "L2zycovl.dll"}}},
    /* 18 */ {"ovl0.dll", nullptr, {{2, "L2zycvd0.dll"}}},
    /* 19 */ {"ovl1.dll", nullptr, {{2, "L2zycvd1.dll"}}},
    /* 20 */
    {"bcod.dll", nullptr, {{2, "l2zycbar.dll"}, {3, "j9njbcod.dll"}, {5, "q9njbcod.dll"}, {6, "v9njbcod.dll"}}},
    /* 21 */
    {"pbar.dll", nullptr, {{2, "l2zycbrp.dll"}, {3, "j9njpbar.dll"}, {5, "q9njpbar.dll"}, {6, "v9njpbar.dll"}}},
    /* 22 */
    {"masp.dll", nullptr, {{2, "j9mrmasp.dll"}, {9, "j9mrmasp.dll"}, {10, "j9mrmasp.dll"}, {11, "j9mrmasp.dll"}}},
    /* 23 */ {"icnv.dll", nullptr, {{2, "j9mricnv.dll"}, {3, "j9mricnv.dll"}, {4, "j9mricnv.dll"}}},
    /* 24 */ {nullptr, "j9rnicnv.dll", {}},
    /* 25 */ {nullptr, "j9nfdsp.dll", {}},
    /* 26 */ {nullptr, "j9hulovl.dll", {}},
    /* 27 */ {nullptr, "kvgwgn2x.dll", {}},
    /* 28 */ {nullptr, "l2pkilib.dll", {}},
    /* 29 */ {nullptr, "l2pgglmp.dll", {}},
    /* 30 */ {nullptr, "Hxocrb10.ttf", {}},
    /* 31 */ {nullptr, nullptr, {}},
    /* 32 */ {nullptr, nullptr, {}},
    /* 33 */ {nullptr, nullptr, {}},
    /* 34 */ {nullptr, "j9ybpdfinitf.dll", {}},
    /* 35 */ {nullptr, "j9ybgraf2pdf.dll", {}},
    /* 36 */ {"mprc.dll", nullptr, {{3, "l2xtmprc.dll"}}},
    /* 37 */ {"prvw.exe", nullptr, {{2, ""}}},
    /* 38 */ {"mcnv.dll", nullptr, {{2, ""}}},
    /* 39 */ {nullptr, nullptr, {{1, "Dolm"}, {7, "Ulmic:Dolm"}}},
};

// Kind 23 names the first edition's front end in editions 9 to 13 as well.
constexpr int kSharedConverterFrom = 9;

// The prefix of a rule cell: edition 3 uses edition 1's.
const char* rulePrefix(int edition) { return kPrefixes[(edition == 3 ? 1 : edition) - 1]; }

std::string cellOf(int row, int edition) {
  const Row& r = kTable[row];
  for (const Exception& e : r.others) {
    if (e.edition == 0) break;
    if (e.edition == edition) return e.name;
  }
  if (row == EXMP_KIND_CODE_CONVERSION && edition >= kSharedConverterFrom) return "j9mricnv.dll";
  if (r.fixed) return r.fixed;
  if (r.stem) return std::string(rulePrefix(edition)) + r.stem;
  return "";
}

// Every cell built once, so that the names handed out stay valid.
using Cells = std::array<std::array<std::string, kColumns>, kRows>;
const Cells& cells() {
  static const Cells table = [] {
    Cells t;
    for (int row = 0; row < kRows; ++row) {
      for (int edition = 1; edition < kColumns; ++edition) t[row][edition] = cellOf(row, edition);
    }
    return t;
  }();
  return table;
}

// The library's file name without folder and extension.
std::string ownBaseName() {
  char path[1040] = "";
  DWORD error = 0;
  const DWORD length = ExApi_GetModuleFileName(instance(), path, sizeof path, &error);
  std::string name(path, length < sizeof path ? length : 0);
  const size_t slash = name.find_last_of("\\/:");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool startsWithPrefix(const std::string& name, const char* prefix) {
  const size_t n = std::strlen(prefix);
  if (name.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (upperAscii(name[i]) != upperAscii(prefix[i])) return false;
  }
  return true;
}

// A context keeps a found edition; 0 is looked for again next time.
int editionFor(EXMPTBL* context) {
  if (context->edition != 0) return context->edition;
  const int edition = editionOfThisLibrary();
  context->edition = static_cast<BYTE>(edition);
  return edition;
}

}  // namespace

int editionOfThisLibrary() {
  const std::string name = ownBaseName();
  for (int i = 0; i < EXMP_EDITIONS; ++i) {
    if (startsWithPrefix(name, kPrefixes[i])) return i + 1;
  }
  return 0;
}

}  // namespace mp12

// Callers pass 0 to 38; any other kind names no module rather than a cell
// outside the table.
ZUN_EXPORT LPCSTR ExMpModGetName(EXMPTBL* context, int kind) {
  const int edition = mp12::editionFor(context);
  if (edition == 0 || kind < 0 || kind >= EXMP_MODULE_KINDS) return nullptr;
  return mp12::cells()[kind][edition].c_str();
}

ZUN_EXPORT int ExMpModGetType(EXMPTBL* context) { return mp12::editionFor(context); }

ZUN_EXPORT int ExMpModGetExecProductID(void) { return mp12::editionOfThisLibrary(); }

ZUN_EXPORT LPCSTR ExMpModGetEventSrcName(void) {
  const int edition = mp12::editionOfThisLibrary();
  if (edition == 0) return nullptr;
  return mp12::cells()[mp12::kEventSourceRow][edition].c_str();
}
