// A simulated graph library: one bar per number of the data file (one a
// line), side by side across the fixed space (logical x -5000 to 5000),
// each in the middle half of its slot and from logical y 0 up to its
// number, in black. The test can make the initialisation fail and read the
// number of calls and the last code mode.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "w32base/files.h"
#include "w32base/module_abi.h"
#include "w32gdi/w32gdi.h"

namespace {

constexpr int kSpaceLeft = -5000;
constexpr int kSpaceWidth = 10000;
constexpr size_t kCodeOffset = 12;

bool gFailInit = false;
int gInitCalls = 0;
int gGenerateCalls = 0;
int gLastCodeMode = 0;

bool readFile(const char* name, std::string& text) {
  HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got) text.append(buffer, got);
  CloseHandle(file);
  return true;
}

}  // namespace

ZUN_EXPORT int xgrv_pl_init(void* work) {
  ++gInitCalls;
  if (gFailInit) return 1;
  std::memset(work, 0, 128);
  return 0;
}

ZUN_EXPORT int xgrv_pl_generate(void* work, const char* dataFile, HDC dc, const void*, int codeMode) {
  ++gGenerateCalls;
  gLastCodeMode = codeMode;
  std::string text;
  if (!dataFile || !dataFile[0] || !readFile(dataFile, text)) {
    std::memcpy(static_cast<char*>(work) + kCodeOffset, "GX", 2);
    return -1;
  }
  std::vector<long> values;
  for (const char* p = text.c_str(); *p;) {
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    if (end == p) break;
    values.push_back(v);
    p = end;
  }
  if (values.empty()) return 0;
  const int slot = kSpaceWidth / static_cast<int>(values.size());
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  SelectObject(dc, GetStockObject(NULL_PEN));
  for (size_t i = 0; i < values.size(); ++i) {
    const int left = kSpaceLeft + slot * static_cast<int>(i);
    Rectangle(dc, left + slot / 4, static_cast<int>(values[i]), left + slot - slot / 4, 0);
  }
  return 0;
}

ZUN_EXPORT int xgrv_pl_term(void*) { return 0; }

ZUN_EXPORT void ZunSimGraphFailInit(int fail) { gFailInit = fail != 0; }

// The calls of init and generate so far, and the last code mode.
ZUN_EXPORT void ZunSimGraphCalls(int* initCalls, int* generateCalls, int* lastCodeMode) {
  *initCalls = gInitCalls;
  *generateCalls = gGenerateCalls;
  *lastCodeMode = gLastCodeMode;
}
