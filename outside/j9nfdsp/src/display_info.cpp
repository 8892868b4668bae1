// The display information of a VUD double-byte character: the Shift-JIS
// code that the conversion front end gives it, shown with the ordinary
// fonts (output kind 0). The special font sets of the VUD characters that
// have no Shift-JIS code are not shipped, so those characters answer "not
// found" and the caller prints its replacement character.
#include <mutex>

#include "w32base/module_abi.h"
#include "w32base/w32base.h"

namespace {

typedef void* (*IconvOpen)(const char* to, const char* from);
typedef LONG (*Iconv)(void* descriptor, const BYTE** in, DWORD* inLeft, BYTE** out, DWORD* outLeft);
typedef int (*IconvClose)(void* descriptor);

constexpr BYTE kShiftOut = 0x28, kShiftIn = 0x29;
constexpr int kFound = 0, kNotFound = 1;

// The front end's VUD kana to Shift-JIS descriptor, opened at first use and
// kept while the library is loaded (the caller holds the platform layer's
// lock 0); the library's detach closes it and lets the front end go, so
// that a process loading the library again and again holds neither twice.
struct Converter {
  bool tried = false;
  HMODULE module = nullptr;
  Iconv iconv = nullptr;
  IconvClose close = nullptr;
  void* descriptor = nullptr;
};

std::mutex gMutex;
Converter gConverter;

template <class Entry>
Entry entry(HMODULE module, const char* name) {
  return reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

const Converter& converter() {
  std::lock_guard lock(gMutex);
  Converter& c = gConverter;
  if (c.tried) return c;
  c.tried = true;
  c.module = LoadLibraryA("Q9TVICNV");
  if (!c.module) return c;
  auto open = entry<IconvOpen>(c.module, "iconv_open");
  c.iconv = entry<Iconv>(c.module, "iconv");
  c.close = entry<IconvClose>(c.module, "iconv_close");
  void* d = open ? open("sjis", "vudkana") : nullptr;
  c.descriptor = d == reinterpret_cast<void*>(-1) ? nullptr : d;
  return c;
}

void releaseConverter() {
  std::lock_guard lock(gMutex);
  Converter& c = gConverter;
  if (c.descriptor && c.close) c.close(c.descriptor);
  if (c.module) FreeLibrary(c.module);
  c = Converter{};
}

BOOL moduleEntry(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_DETACH) releaseConverter();
  return TRUE;
}

}  // namespace

ZUN_MODULE_ENTRY(moduleEntry)

// code: the two VUD bytes, the first in the low byte. option: accepted and
// not used. output: two bytes; kind: the font set (0 ordinary fonts).
ZUN_EXPORT int VDDspGetCharInfo(WORD code, BYTE option, BYTE* output, BYTE* kind) {
  (void)option;
  const Converter& c = converter();
  if (!c.iconv || !c.descriptor || !output || !kind) return kNotFound;
  const BYTE source[4] = {kShiftOut, BYTE(code & 0xFF), BYTE(code >> 8), kShiftIn};
  const BYTE* in = source;
  DWORD inLeft = sizeof source;
  BYTE result[8] = {};
  BYTE* out = result;
  DWORD outLeft = sizeof result;
  if (c.iconv(c.descriptor, &in, &inLeft, &out, &outLeft) != 0 || sizeof result - outLeft != 2) return kNotFound;
  output[0] = result[0];
  output[1] = result[1];
  *kind = 0;
  return kFound;
}
