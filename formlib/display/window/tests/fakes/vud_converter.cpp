// A test VUD converter: its six entries convert between Shift-JIS and VUD
// through the code-conversion front end ("sjis" and "vudkana" or
// "vudAscii" by the open flag), and a switch makes it answer the white
// square for one chosen Shift-JIS character, as the real converter does
// for a character it cannot convert.
#include <cstring>
#include <string>

#include "w32base/module_abi.h"
#include "w32base/w32base.h"

namespace {

typedef void* (*Open)(const char*, const char*);
typedef LONG (*Convert)(void*, const BYTE**, DWORD*, BYTE**, DWORD*);
typedef LONG (*Close)(void*);

struct FrontEnd {
  HMODULE module = nullptr;
  Open open = nullptr;
  Convert convert = nullptr;
  Close close = nullptr;
};
FrontEnd g_front;
void* g_je = nullptr;  // Shift-JIS to VUD
void* g_ej = nullptr;  // VUD to Shift-JIS
WORD g_chosen = 0;     // the Shift-JIS character answered as the white square

constexpr BYTE kWhiteSquare[2] = {0x81, 0xA0};

bool bind() {
  if (g_front.module) return true;
  HMODULE m = LoadLibraryA("Q9TVICNV.DLL");
  if (!m) return false;
  g_front.open = reinterpret_cast<Open>(reinterpret_cast<void (*)()>(GetProcAddress(m, "iconv_open")));
  g_front.convert = reinterpret_cast<Convert>(reinterpret_cast<void (*)()>(GetProcAddress(m, "iconv")));
  g_front.close = reinterpret_cast<Close>(reinterpret_cast<void (*)()>(GetProcAddress(m, "iconv_close")));
  g_front.module = m;
  return g_front.open && g_front.convert && g_front.close;
}

int open(void** d, int flag, bool toVud) {
  if (!bind()) return 1;
  const char* vud = flag == 1 ? "vudkana" : "vudAscii";
  *d = toVud ? g_front.open(vud, "sjis") : g_front.open("sjis", vud);
  return *d == reinterpret_cast<void*>(-1) ? 1 : 0;
}

int close(void** d) {
  if (!*d) return 1;
  g_front.close(*d);
  *d = nullptr;
  return 0;
}

// The front end goes with the converter, as the real one lets it go.
BOOL moduleEntry(HINSTANCE, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_DETACH || !g_front.module) return TRUE;
  for (void** d : {&g_je, &g_ej}) close(d);
  FreeLibrary(g_front.module);
  g_front = FrontEnd{};
  return TRUE;
}

bool isLead(BYTE b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// The chosen character of Shift-JIS text replaced by the white square.
void substitute(std::string& sjis) {
  for (size_t i = 0; i < sjis.size(); ++i) {
    if (!isLead(static_cast<BYTE>(sjis[i])) || i + 1 >= sjis.size()) continue;
    const WORD pair = static_cast<WORD>(static_cast<BYTE>(sjis[i]) << 8 | static_cast<BYTE>(sjis[i + 1]));
    if (g_chosen && pair == g_chosen) {
      sjis[i] = static_cast<char>(kWhiteSquare[0]);
      sjis[i + 1] = static_cast<char>(kWhiteSquare[1]);
    }
    ++i;
  }
}

int convert(void* d, const std::string& input, BYTE* output, WORD room, WORD* length, bool flush) {
  const BYTE* in = reinterpret_cast<const BYTE*>(input.data());
  DWORD inLeft = static_cast<DWORD>(input.size());
  BYTE* out = output;
  DWORD outLeft = room;
  LONG rc = g_front.convert(d, &in, &inLeft, &out, &outLeft);
  if (flush && rc != -1) rc = g_front.convert(d, nullptr, nullptr, &out, &outLeft);
  *length = static_cast<WORD>(room - outLeft);
  return rc == -1 ? 1 : 0;
}

}  // namespace

extern "C" {

ZUN_EXPORT void j9nfcnvs_choose(WORD sjis) { g_chosen = sjis; }

ZUN_EXPORT int XCnv_Jeopen(int flag) { return open(&g_je, flag, true); }
ZUN_EXPORT int XCnv_Jeclose() { return close(&g_je); }
ZUN_EXPORT int XCnv_Jeconv(const BYTE* input, WORD inputLength, BYTE* output, WORD room, WORD* length) {
  if (!g_je) return 1;
  std::string text(reinterpret_cast<const char*>(input), inputLength);
  substitute(text);
  return convert(g_je, text, output, room, length, true);
}

ZUN_EXPORT int XCnv_Ejopen(int flag) { return open(&g_ej, flag, false); }
ZUN_EXPORT int XCnv_Ejclose() { return close(&g_ej); }
ZUN_EXPORT int XCnv_Ejconv(const BYTE* input, WORD inputLength, BYTE* output, WORD room, WORD* length) {
  if (!g_ej) return 1;
  const int rc =
      convert(g_ej, std::string(reinterpret_cast<const char*>(input), inputLength), output, room, length, false);
  std::string text(reinterpret_cast<const char*>(output), *length);
  substitute(text);
  std::memcpy(output, text.data(), text.size());
  return rc;
}
}

ZUN_MODULE_ENTRY(moduleEntry)
