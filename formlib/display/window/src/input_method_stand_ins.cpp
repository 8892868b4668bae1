// The input method's calls that the session windows use, with the least
// behaviour until the rest of the input-method code lands: no input-method
// library is bound; the maker's input method takes no fonts or modes; the
// input mode word holds the toggle keys of the thread's keyboard state
// (Kana 0x80000, Caps Lock, Num Lock, Scroll Lock).
#include "window_layer.h"

namespace {

struct ToggleBit {
  int key;
  DWORD bit;
};
constexpr ToggleBit kToggles[] = {
    {VK_KANA, 0x80000}, {VK_CAPITAL, 0x40000}, {VK_NUMLOCK, 0x20000}, {VK_SCROLL, 0x10000}};

}  // namespace

int MdwLoadImeEntries() { return 0; }

void MdwFreeImeLibraries() {}

DWORD MdwGetInputMode(HWND) {
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  DWORD mode = 0;
  for (const ToggleBit& t : kToggles)
    if (keys[t.key] & 0x01) mode |= t.bit;
  return mode;
}

void MdwSetInputMode(HWND, DWORD mode, const MdWindowInfo*) {
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  for (const ToggleBit& t : kToggles) keys[t.key] = static_cast<BYTE>((keys[t.key] & ~0x01) | ((mode & t.bit) ? 1 : 0));
  SetKeyboardState(keys);
}

LONG MdwQirSetMode(HWND, int, BYTE) { return 0; }
LONG MdwQirSetSessionFonts(WCT*, HWND) { return 0; }
