// The keyboard: the Japanese 106-key layout (virtual keys, scan codes,
// characters with and without Shift, and the kana of the kana lock), the
// thread key state that follows the retrieved messages, the asynchronous
// state, TranslateMessage, the default handling of system keys, and the
// test API that types as a user does.
#include <algorithm>
#include <cstring>

#include "internal.h"

namespace zun::user {

namespace {

// A row ties one virtual key to one position and its characters. A key can have two rows
// (VK_RETURN, main and keypad) and a position several (0x29 has three), and every search takes the
// first match, so the order of the rows is part of the layout.
struct KeyDef {
  BYTE vk;
  BYTE scan;
  // Part of the position: scan 0x48 is VK_NUMPAD8 when this is false and VK_UP when it is true.
  bool extended;
  char normal;  // 0: no character
  char shifted;
  // 0 means the kana lock does not change this key, and charOfKey goes on to normal and shifted.
  BYTE kana;  // half-width katakana (code page 932 byte) under the kana lock
  // Repeats kana where Shift makes no difference; it differs for small kana and punctuation, as on
  // '3' with 0xB1 and 0xA7.
  BYTE kanaShifted;
};

// The 106-key layout. Letters are listed in lower case; Shift and Caps make
// them upper case.
constexpr KeyDef kLayout[] = {
    {VK_ESCAPE, 0x01, false, 0x1B, 0x1B, 0, 0},
    {'1', 0x02, false, '1', '!', 0xC7, 0xC7},
    {'2', 0x03, false, '2', '"', 0xCC, 0xCC},
    {'3', 0x04, false, '3', '#', 0xB1, 0xA7},
    {'4', 0x05, false, '4', '$', 0xB3, 0xA9},
    {'5', 0x06, false, '5', '%', 0xB4, 0xAA},
    {'6', 0x07, false, '6', '&', 0xB5, 0xAB},
    {'7', 0x08, false, '7', '\'', 0xD4, 0xAC},
    {'8', 0x09, false, '8', '(', 0xD5, 0xAD},
    {'9', 0x0A, false, '9', ')', 0xD6, 0xAE},
    {'0', 0x0B, false, '0', 0, 0xDC, 0xA6},
    {VK_OEM_MINUS, 0x0C, false, '-', '=', 0xCE, 0xCE},
    {VK_OEM_7, 0x0D, false, '^', '~', 0xCD, 0xCD},
    {VK_OEM_5, 0x7D, false, '\\', '|', 0xB0, 0xB0},
    {VK_BACK, 0x0E, false, 0x08, 0x08, 0, 0},
    {VK_TAB, 0x0F, false, 0x09, 0x09, 0, 0},
    {'Q', 0x10, false, 'q', 'Q', 0xC0, 0xC0},
    {'W', 0x11, false, 'w', 'W', 0xC3, 0xC3},
    {'E', 0x12, false, 'e', 'E', 0xB2, 0xA8},
    {'R', 0x13, false, 'r', 'R', 0xBD, 0xBD},
    {'T', 0x14, false, 't', 'T', 0xB6, 0xB6},
    {'Y', 0x15, false, 'y', 'Y', 0xDD, 0xDD},
    {'U', 0x16, false, 'u', 'U', 0xC5, 0xC5},
    {'I', 0x17, false, 'i', 'I', 0xC6, 0xC6},
    {'O', 0x18, false, 'o', 'O', 0xD7, 0xD7},
    {'P', 0x19, false, 'p', 'P', 0xBE, 0xBE},
    {VK_OEM_3, 0x1A, false, '@', '`', 0xDE, 0xDE},
    {VK_OEM_4, 0x1B, false, '[', '{', 0xDF, 0xA2},
    {VK_RETURN, 0x1C, false, 0x0D, 0x0D, 0, 0},
    {VK_CONTROL, 0x1D, false, 0, 0, 0, 0},
    {'A', 0x1E, false, 'a', 'A', 0xC1, 0xC1},
    {'S', 0x1F, false, 's', 'S', 0xC4, 0xC4},
    {'D', 0x20, false, 'd', 'D', 0xBC, 0xBC},
    {'F', 0x21, false, 'f', 'F', 0xCA, 0xCA},
    {'G', 0x22, false, 'g', 'G', 0xB7, 0xB7},
    {'H', 0x23, false, 'h', 'H', 0xB8, 0xB8},
    {'J', 0x24, false, 'j', 'J', 0xCF, 0xCF},
    {'K', 0x25, false, 'k', 'K', 0xC9, 0xC9},
    {'L', 0x26, false, 'l', 'L', 0xD8, 0xD8},
    {VK_OEM_PLUS, 0x27, false, ';', '+', 0xDA, 0xDA},
    {VK_OEM_1, 0x28, false, ':', '*', 0xB9, 0xB9},
    {VK_KANJI, 0x29, false, 0, 0, 0, 0},
    {VK_OEM_AUTO, 0x29, false, 0, 0, 0, 0},
    {VK_OEM_ENLW, 0x29, false, 0, 0, 0, 0},
    {VK_SHIFT, 0x2A, false, 0, 0, 0, 0},
    {VK_OEM_6, 0x2B, false, ']', '}', 0xD1, 0xA3},
    {'Z', 0x2C, false, 'z', 'Z', 0xC2, 0xAF},
    {'X', 0x2D, false, 'x', 'X', 0xBB, 0xBB},
    {'C', 0x2E, false, 'c', 'C', 0xBF, 0xBF},
    {'V', 0x2F, false, 'v', 'V', 0xCB, 0xCB},
    {'B', 0x30, false, 'b', 'B', 0xBA, 0xBA},
    {'N', 0x31, false, 'n', 'N', 0xD0, 0xD0},
    {'M', 0x32, false, 'm', 'M', 0xD3, 0xD3},
    {VK_OEM_COMMA, 0x33, false, ',', '<', 0xC8, 0xA4},
    {VK_OEM_PERIOD, 0x34, false, '.', '>', 0xD9, 0xA1},
    {VK_OEM_2, 0x35, false, '/', '?', 0xD2, 0xA5},
    {VK_RSHIFT, 0x36, false, 0, 0, 0, 0},
    {VK_MULTIPLY, 0x37, false, '*', '*', 0, 0},
    {VK_MENU, 0x38, false, 0, 0, 0, 0},
    {VK_SPACE, 0x39, false, ' ', ' ', ' ', ' '},
    {VK_CAPITAL, 0x3A, false, 0, 0, 0, 0},
    {VK_OEM_ATTN, 0x3A, false, 0, 0, 0, 0},
    {VK_F1, 0x3B, false, 0, 0, 0, 0},
    {VK_F2, 0x3C, false, 0, 0, 0, 0},
    {VK_F3, 0x3D, false, 0, 0, 0, 0},
    {VK_F4, 0x3E, false, 0, 0, 0, 0},
    {VK_F5, 0x3F, false, 0, 0, 0, 0},
    {VK_F6, 0x40, false, 0, 0, 0, 0},
    {VK_F7, 0x41, false, 0, 0, 0, 0},
    {VK_F8, 0x42, false, 0, 0, 0, 0},
    {VK_F9, 0x43, false, 0, 0, 0, 0},
    {VK_F10, 0x44, false, 0, 0, 0, 0},
    {VK_NUMLOCK, 0x45, true, 0, 0, 0, 0},
    {VK_SCROLL, 0x46, false, 0, 0, 0, 0},
    {VK_NUMPAD7, 0x47, false, '7', '7', 0, 0},
    {VK_NUMPAD8, 0x48, false, '8', '8', 0, 0},
    {VK_NUMPAD9, 0x49, false, '9', '9', 0, 0},
    {VK_SUBTRACT, 0x4A, false, '-', '-', 0, 0},
    {VK_NUMPAD4, 0x4B, false, '4', '4', 0, 0},
    {VK_NUMPAD5, 0x4C, false, '5', '5', 0, 0},
    {VK_NUMPAD6, 0x4D, false, '6', '6', 0, 0},
    {VK_ADD, 0x4E, false, '+', '+', 0, 0},
    {VK_NUMPAD1, 0x4F, false, '1', '1', 0, 0},
    {VK_NUMPAD2, 0x50, false, '2', '2', 0, 0},
    {VK_NUMPAD3, 0x51, false, '3', '3', 0, 0},
    {VK_NUMPAD0, 0x52, false, '0', '0', 0, 0},
    {VK_DECIMAL, 0x53, false, '.', '.', 0, 0},
    {VK_F11, 0x57, false, 0, 0, 0, 0},
    {VK_F12, 0x58, false, 0, 0, 0, 0},
    {VK_KANA, 0x70, false, 0, 0, 0, 0},
    {VK_OEM_FINISH, 0x70, false, 0, 0, 0, 0},
    {VK_OEM_COPY, 0x70, false, 0, 0, 0, 0},
    {VK_OEM_BACKTAB, 0x70, false, 0, 0, 0, 0},
    {VK_OEM_102, 0x73, false, '\\', '_', 0xDB, 0xDB},
    {VK_CONVERT, 0x79, false, 0, 0, 0, 0},
    {VK_NONCONVERT, 0x7B, false, 0, 0, 0, 0},
    {VK_RETURN, 0x1C, true, 0x0D, 0x0D, 0, 0},  // the keypad's Enter
    {VK_RCONTROL, 0x1D, true, 0, 0, 0, 0},
    {VK_RMENU, 0x38, true, 0, 0, 0, 0},
    {VK_DIVIDE, 0x35, true, '/', '/', 0, 0},
    {VK_HOME, 0x47, true, 0, 0, 0, 0},
    {VK_UP, 0x48, true, 0, 0, 0, 0},
    {VK_PRIOR, 0x49, true, 0, 0, 0, 0},
    {VK_LEFT, 0x4B, true, 0, 0, 0, 0},
    {VK_RIGHT, 0x4D, true, 0, 0, 0, 0},
    {VK_END, 0x4F, true, 0, 0, 0, 0},
    {VK_DOWN, 0x50, true, 0, 0, 0, 0},
    {VK_NEXT, 0x51, true, 0, 0, 0, 0},
    {VK_INSERT, 0x52, true, 0, 0, 0, 0},
    {VK_DELETE, 0x53, true, 0, 0, 0, 0},
    {VK_LWIN, 0x5B, true, 0, 0, 0, 0},
    {VK_RWIN, 0x5C, true, 0, 0, 0, 0},
    {VK_APPS, 0x5D, true, 0, 0, 0, 0},
    {VK_SNAPSHOT, 0x37, true, 0, 0, 0, 0},
    {VK_PAUSE, 0x45, false, 0, 0, 0, 0},
};

// Finds a key by virtual key alone, so VK_RETURN gives the main Enter and not the extended keypad
// row. Keys without a row, such as VK_LSHIFT, give null, and callers must allow for that.
const KeyDef* keyDef(UINT vk) {
  for (const KeyDef& k : kLayout) {
    if (k.vk == vk) return &k;
  }
  return nullptr;
}

// Letter virtual keys equal the upper-case ASCII codes. Lower-case codes must not be passed: 'a'
// is 0x61, which is VK_NUMPAD1.
bool isLetter(UINT vk) { return vk >= 'A' && vk <= 'Z'; }
bool isNumpadDigit(UINT vk) { return (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) || vk == VK_DECIMAL; }

// The left and right forms of Shift, Ctrl and Alt also set the common key.
int commonKey(int vk) {
  switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT:
      return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL:
      return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU:
      return VK_MENU;
    default:
      return -1;
  }
}

// Bit 0x80 means down and bit 0x01 is the toggle. The toggle flips only when the key goes from up
// to down, so auto-repeat leaves it alone. Starting from 0x00, press gives 0x81, release 0x01, the
// next press 0x80 and the next release 0x00.
void setKey(BYTE* keys, int vk, bool down) {
  if (vk < 0 || vk > 255) return;
  // The toggle bit changes with every press, as on Windows; it is the lock
  // state for Caps, Num, Scroll and Kana.
  if (down && !(keys[vk] & 0x80)) keys[vk] ^= 0x01;
  keys[vk] = static_cast<BYTE>(down ? (keys[vk] | 0x80) : (keys[vk] & ~0x80));
}

// The character a key gives under a key state: code page 932 text of one
// byte, or a control character; 0 for none.
BYTE charOfKey(UINT vk, const BYTE* keys) {
  const KeyDef* k = keyDef(vk);
  if (!k) return 0;
  const bool shift = keys[VK_SHIFT] & 0x80;
  const bool ctrl = keys[VK_CONTROL] & 0x80;
  const bool alt = keys[VK_MENU] & 0x80;
  const bool caps = keys[VK_CAPITAL] & 0x01;
  const bool kana = keys[VK_KANA] & 0x01;
  // The keypad digits and the decimal key give characters only with Num Lock on. This comes before
  // the Ctrl and kana cases, so it holds for those too.
  if (isNumpadDigit(vk) && !(keys[VK_NUMLOCK] & 0x01)) return 0;
  // Ctrl alone gives control characters: Ctrl+C is 'C' - 'A' + 1 = 3. With Ctrl and Alt both down
  // this block is skipped and the key gives its ordinary character.
  if (ctrl && !alt) {
    if (isLetter(vk)) return static_cast<BYTE>(vk - 'A' + 1);
    switch (vk) {
      case VK_OEM_4:
        return 0x1B;
      case VK_OEM_5:
        return 0x1C;
      case VK_OEM_6:
        return 0x1D;
      case VK_RETURN:
        return 0x0A;
      case VK_BACK:
        return 0x7F;
      case VK_SPACE:
        return ' ';
      case VK_ESCAPE:
        return 0x1B;
      default:
        // Ctrl with any other key, a digit for example, gives no character at all.
        return 0;
    }
  }
  // The kana lock comes before the letter case, so Caps has no effect on kana. Keys whose kana is
  // 0, such as Enter and Tab, fall through to their usual character.
  if (kana && k->kana) return shift ? k->kanaShifted : k->kana;
  // Shift and Caps cancel each other: either one alone gives 'A', both together give 'a'.
  if (isLetter(vk)) return static_cast<BYTE>((shift != caps) ? k->shifted : k->normal);
  // Caps is ignored for everything but letters. The result can still be 0, as for Shift+0 on this
  // layout.
  return static_cast<BYTE>(shift ? k->shifted : k->normal);
}

// The key of the layout at a position, the first one listed for it.
const KeyDef* keyAt(UINT scan, bool extended) {
  for (const KeyDef& k : kLayout) {
    // For shared positions the order of the table decides: 0x29 gives VK_KANJI, 0x3A gives
    // VK_CAPITAL and 0x70 gives VK_KANA.
    if (k.scan == scan && k.extended == extended) return &k;
  }
  return nullptr;
}

// Packs the lParam of a key message: the scan code from bit 16, then extended (24), Alt (29),
// previously down (30) and going up (31). In the low 32 bits, a first press of A (scan 0x1E) is
// 0x001E0001 and its release is 0xC01E0001. A null k leaves the scan code and the extended bit 0.
LPARAM keyLParam(const KeyDef* k, bool up, bool previous, bool alt) {
  LPARAM lp = 1;  // repeat count
  if (k) {
    lp |= static_cast<LPARAM>(k->scan) << 16;
    if (k->extended) lp |= 1L << 24;
  }
  if (alt) lp |= 1L << 29;
  if (previous) lp |= 1L << 30;
  if (up) lp |= 1L << 31;
  return lp;
}

// Per thread: the Alt key went down and no other key followed yet.
thread_local bool altAlone = false;

}  // namespace

// Updates the sided key and its common key in one 256-byte state array. VK_RSHIFT down also sets
// VK_SHIFT, which is the entry charOfKey looks at. The common key has its own toggle, which does
// not flip when the second side is pressed while the first is held.
void applyKeyToState(BYTE* keys, int vk, bool down) {
  setKey(keys, vk, down);
  const int common = commonKey(vk);
  if (common >= 0) setKey(keys, common, down);
}

LRESULT defaultKeyHandling(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  const bool repeat = (lp >> 30) & 1;
  HWND top = nullptr;
  {
    // The lock covers only the window lookup; it is released before the sendMessage calls below.
    Lock lock(state().mutex);
    top = topLevelOf(hwnd);
  }
  switch (msg) {
    case WM_SYSKEYDOWN:
      if (wp == VK_MENU) {
        // Auto-repeat must not arm the flag again. Otherwise Alt down, F down, then a repeat of
        // Alt would count as Alt alone, and its release would open the menu.
        if (!repeat) altAlone = true;
        return 0;
      }
      altAlone = false;
      // The Alt bit is tested because F4 also arrives as WM_SYSKEYDOWN when no window has the
      // focus, and that must not close anything. The repeat test sends SC_CLOSE once for a held
      // key.
      if (wp == VK_F4 && ((lp >> 29) & 1) && !repeat) {
        sendMessage(top, WM_SYSCOMMAND, SC_CLOSE, 0, false, 0, INFINITE, nullptr);
      }
      return 0;
    case WM_KEYDOWN:
      // A key that arrives as an ordinary key also ends the Alt-alone state, for example one
      // pressed with Ctrl and Alt both held.
      altAlone = false;
      return 0;
    case WM_SYSKEYUP:
    case WM_KEYUP:
      // The menu opens on release, not on press. F10 needs no flag, while Alt counts only if no
      // other key message came through here in between on this thread.
      if ((wp == VK_MENU && altAlone) || wp == VK_F10) {
        altAlone = false;
        sendMessage(top, WM_SYSCOMMAND, SC_KEYMENU, 0, false, 0, INFINITE, nullptr);
      }
      return 0;
    case WM_SYSCHAR:
      // Alt with a character opens the menu of that mnemonic.
      if ((lp >> 29) & 1)
        sendMessage(top, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wp), false, 0, INFINITE, nullptr);
      return 0;
    default:
      return 0;
  }
}

// ---- key injection ------------------------------------------------------------

std::shared_ptr<Queue> keyboardTarget(HWND& hwnd, bool& noFocus) {
  // Works out which window and queue get keyboard input. Callers hold the state mutex, since this
  // reads the foreground window and the queues without locking.
  State& s = state();
  Window* fg = findWindowQuiet(s.foreground);
  std::shared_ptr<Queue> q = fg ? fg->queue : nullptr;
  if (!q) {
    // Without a foreground window, the calling thread's active window.
    q = currentQueueLocked();
  }
  hwnd = q->in->focus;
  noFocus = false;
  if (!hwnd) {
    hwnd = q->in->active;
    // The active window stands in for the missing focus window, and the flag makes injectKey send
    // system key messages.
    noFocus = true;
  }
  // With attached input the focus window may be another thread's.
  Window* w = findWindowQuiet(hwnd);
  // Null means that nobody takes the key; callers check this result and not hwnd.
  return w ? w->queue : nullptr;
}

namespace {

// One key as the keyboard gives it: k is the key's place in the layout
// (null for a virtual key the layout lacks).
BOOL injectKey(UINT vk, const KeyDef* k, bool down) {
  // Valid virtual keys are 1 to 0xFE. The check comes first because vk indexes asyncKeys below.
  if (vk == 0 || vk > 0xFE) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  State& s = state();
  Lock lock(s.mutex);
  // Must be read before the state changes, or the first press would already look like a repeat in
  // bit 30.
  const bool previous = s.asyncKeys[vk] & 0x80;
  applyKeyToState(s.asyncKeys, static_cast<int>(vk), down);
  HWND hwnd = nullptr;
  bool noFocus = false;
  auto q = keyboardTarget(hwnd, noFocus);
  if (!q) return TRUE;  // no window takes keyboard input; only the state changes
  // Read after the change, so the press of Alt carries the Alt bit in its own lParam and the
  // release of Alt does not.
  const bool alt = (s.asyncKeys[VK_MENU] & 0x80) != 0;
  const bool ctrl = (s.asyncKeys[VK_CONTROL] & 0x80) != 0;
  // Alt (without Ctrl), F10 and keys without a focus window are system keys.
  const bool system = (alt && !ctrl) || vk == VK_F10 || vk == VK_MENU || noFocus;
  UINT msg = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
  if (!down && vk == VK_MENU) msg = WM_SYSKEYUP;
  QueuedMessage m;
  // A release always reports the key as previously down, whatever the state held. Only a press
  // uses the saved value.
  m.msg = {hwnd, msg, vk, keyLParam(k, !down, down ? previous : true, alt && !ctrl), tickCount(), s.cursor};
  // Only the asynchronous state changes here. The message carries the key and its direction along,
  // and the queue's own key state is left as it is.
  m.keyVk = static_cast<int>(vk);
  m.keyDown = down;
  q->input.push_back(m);
  wakeQueue(*q);
  return TRUE;
}

// A character that no key of the layout gives, handed over as an input
// method hands over its result.
BOOL injectChar(char16_t c) {
  State& s = state();
  Lock lock(s.mutex);
  HWND hwnd = nullptr;
  bool noFocus = false;
  auto q = keyboardTarget(hwnd, noFocus);
  if (!q) return TRUE;
  QueuedMessage m;
  // The lParam is just a repeat count of 1, with no scan code, because no key was pressed. The
  // asynchronous state stays untouched too.
  m.msg = {hwnd, WM_CHAR, c, 1, tickCount(), s.cursor};
  m.unicode = true;
  q->input.push_back(m);
  wakeQueue(*q);
  return TRUE;
}

// The key and Shift state that give the character, if the layout has one.
bool keyForChar(char c, UINT& vk, bool& shift) {
  // Tries the keys against a copy of the asynchronous state, so the real state does not change.
  // The character must not be 0, because charOfKey returns 0 for "none" and that would match.
  BYTE keys[256] = {};
  {
    Lock lock(state().mutex);
    std::memcpy(keys, state().asyncKeys, sizeof keys);
  }
  // Drops the pressed bits of Shift, Ctrl and Alt but keeps the locks in the copy. With Caps on,
  // 'A' is therefore found without Shift and 'a' with it.
  keys[VK_SHIFT] &= 0x01;
  keys[VK_CONTROL] &= 0x01;
  keys[VK_MENU] &= 0x01;
  for (const KeyDef& k : kLayout) {
    // Keypad keys and Escape are never used for typing. Under the kana lock the main '1' key gives
    // 0xC7, so '1' finds no key here and goes out through injectChar.
    if (isNumpadDigit(k.vk) || k.vk == VK_DIVIDE || k.vk == VK_MULTIPLY || k.vk == VK_ADD || k.vk == VK_SUBTRACT ||
        k.vk == VK_ESCAPE) {
      continue;
    }
    // Without Shift comes first, so a character that is the same both ways, such as a space, is
    // typed without it.
    for (bool withShift : {false, true}) {
      keys[VK_SHIFT] = static_cast<BYTE>((keys[VK_SHIFT] & 0x01) | (withShift ? 0x80 : 0));
      if (charOfKey(k.vk, keys) == static_cast<BYTE>(c)) {
        vk = k.vk;
        shift = withShift;
        return true;
      }
    }
  }
  return false;
}

}  // namespace

}  // namespace zun::user

using namespace zun::user;

W32API BOOL WINAPI TranslateMessage(const MSG* lpMsg) {
  if (!lpMsg) return FALSE;
  const UINT msg = lpMsg->message;
  if (msg != WM_KEYDOWN && msg != WM_SYSKEYDOWN && msg != WM_KEYUP && msg != WM_SYSKEYUP) return FALSE;
  // A release is a key message and so returns TRUE, but it produces no character.
  if (msg == WM_KEYUP || msg == WM_SYSKEYUP) return TRUE;
  State& s = state();
  Lock lock(s.mutex);
  auto q = currentQueueLocked();
  // Uses the key state of the thread's queue, not the asynchronous one, which may already be ahead
  // of the message being translated.
  const BYTE c = charOfKey(static_cast<UINT>(lpMsg->wParam), q->in->keys);
  if (!c) return TRUE;
  QueuedMessage m;
  // The copy keeps the window, lParam and time of the key message, so the Alt bit that
  // defaultKeyHandling tests for WM_SYSCHAR survives.
  m.msg = *lpMsg;
  m.msg.message = msg == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
  m.msg.wParam = c;
  m.unicode = false;
  // The character comes next, before anything posted later.
  q->posted.push_front(m);
  wakeQueue(*q);
  return TRUE;
}

W32API SHORT WINAPI GetKeyState(int nVirtKey) {
  if (nVirtKey < 0 || nVirtKey > 255) return 0;
  Lock lock(state().mutex);
  const BYTE k = currentQueueLocked()->in->keys[nVirtKey];
  // A key that is down gives a negative SHORT: state 0x81 becomes 0xFF81, and a lock that is on
  // but not pressed gives 1.
  return static_cast<SHORT>(((k & 0x80) ? 0xFF80 : 0) | (k & 0x01));
}

W32API SHORT WINAPI GetAsyncKeyState(int vKey) {
  if (vKey < 0 || vKey > 255) return 0;
  Lock lock(state().mutex);
  // Reports only whether the key is down now; the toggle bit is not passed on.
  return (state().asyncKeys[vKey] & 0x80) ? static_cast<SHORT>(0x8000) : 0;
}

W32API BOOL WINAPI GetKeyboardState(PBYTE lpKeyState) {
  if (!lpKeyState) return SetLastError(ERROR_NOACCESS), FALSE;
  Lock lock(state().mutex);
  std::memcpy(lpKeyState, currentQueueLocked()->in->keys, 256);
  return TRUE;
}

W32API BOOL WINAPI SetKeyboardState(LPBYTE lpKeyState) {
  if (!lpKeyState) return SetLastError(ERROR_NOACCESS), FALSE;
  Lock lock(state().mutex);
  // Replaces the state that GetKeyState and TranslateMessage read for this thread.
  // GetAsyncKeyState does not see the change.
  std::memcpy(currentQueueLocked()->in->keys, lpKeyState, 256);
  return TRUE;
}

W32API UINT WINAPI MapVirtualKeyA(UINT uCode, UINT uMapType) {
  switch (uMapType) {
    case MAPVK_VK_TO_VSC: {
      const KeyDef* k = keyDef(uCode);
      // The extended flag is lost here: VK_UP and VK_NUMPAD8 both give 0x48.
      return k ? k->scan : 0;
    }
    case MAPVK_VSC_TO_VK:
      for (const KeyDef& k : kLayout) {
        // Only positions that are not extended are searched, so 0x48 maps back to VK_NUMPAD8 and
        // never to VK_UP.
        if (k.scan == uCode && !k.extended) return k.vk;
      }
      return 0;
    case MAPVK_VK_TO_CHAR: {
      const KeyDef* k = keyDef(uCode);
      if (!k || !k->normal) return 0;
      // Letters come back in upper case although the table lists them in lower case: 'A' gives
      // 'A'.
      return isLetter(uCode) ? uCode : static_cast<BYTE>(k->normal);
    }
    default:
      return 0;
  }
}

// The thread argument is ignored; every thread has the same layout.
W32API HKL WINAPI GetKeyboardLayout(DWORD) {
  // Japanese (0x0411) with the Japanese keyboard device.
  return reinterpret_cast<HKL>(static_cast<ULONG_PTR>(0xE0010411u));
}

W32API int WINAPI GetKeyboardType(int nTypeFlag) {
  switch (nTypeFlag) {
    case 0:
      return 7;  // Japanese keyboard
    case 1:
      return 2;  // the 106-key subtype
    case 2:
      return 12;  // function keys
    default:
      return 0;
  }
}

namespace zun::user {

UINT keyAtPosition(UINT scan, bool extended) {
  const KeyDef* k = keyAt(scan, extended);
  return k ? k->vk : 0;
}

BOOL injectScan(UINT scan, bool extended, bool down) {
  const KeyDef* k = keyAt(scan, extended);
  if (!k) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  // Passes the row that was found instead of looking the key up again. Position 0x1C extended thus
  // keeps its extended bit, while a lookup of VK_RETURN would give the main Enter.
  return injectKey(k->vk, k, down);
}

// Collects the pressed keys under the lock, then releases them through injectKey, which takes the
// lock itself. Windows see ordinary key-up messages, and the toggles stay as they are.
void releaseAllKeys() {
  std::vector<UINT> down;
  {
    Lock lock(state().mutex);
    for (UINT vk = 1; vk < 255; ++vk) {
      // The common Shift, Ctrl and Alt go up with their left or right key.
      if (vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU) continue;
      // Mouse buttons share the state array but must not produce key messages.
      if ((state().asyncKeys[vk] & 0x80) && vk != VK_LBUTTON && vk != VK_RBUTTON && vk != VK_MBUTTON) down.push_back(vk);
    }
    for (UINT vk : {VK_SHIFT, VK_CONTROL, VK_MENU}) {
      // With VK_RSHIFT and VK_SHIFT both down, only VK_RSHIFT is listed, since its release clears
      // VK_SHIFT as well. A common key pressed on its own is added here, after the others.
      const bool sided = std::any_of(down.begin(), down.end(), [vk](UINT d) { return commonKey(static_cast<int>(d)) == static_cast<int>(vk); });
      if ((state().asyncKeys[vk] & 0x80) && !sided) down.push_back(vk);
    }
  }
  for (UINT vk : down) injectKey(vk, keyDef(vk), false);
}

// Changes only the toggle bits and keeps the pressed bits. The asynchronous state and all queues
// must agree, because keyForChar picks the Shift state from the former and TranslateMessage makes
// the character from the latter.
void setLockToggles(bool caps, bool num) {
  Lock lock(state().mutex);
  auto apply = [](BYTE* keys, int vk, bool on) { keys[vk] = static_cast<BYTE>((keys[vk] & ~0x01) | (on ? 1 : 0)); };
  apply(state().asyncKeys, VK_CAPITAL, caps);
  apply(state().asyncKeys, VK_NUMLOCK, num);
  for (auto& [id, q] : state().queues) {
    apply(q->in->keys, VK_CAPITAL, caps);
    apply(q->in->keys, VK_NUMLOCK, num);
  }
}

}  // namespace zun::user

// A key without a row is still injected, with a null row and so a scan code of 0.
W32API BOOL ZunTestKeyDown(UINT vk) { return injectKey(vk, keyDef(vk), true); }
W32API BOOL ZunTestKeyUp(UINT vk) { return injectKey(vk, keyDef(vk), false); }

W32API BOOL ZunTestTypeText(LPCSTR text) {
  if (!text) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  const std::string bytes(text);
  for (size_t i = 0; i < bytes.size();) {
    const BYTE c = static_cast<BYTE>(bytes[i]);
    // A lead byte takes the next byte with it as one character. A lead byte at the very end has no
    // partner and is handled below as a single byte.
    if (IsDBCSLeadByte(c) && i + 1 < bytes.size()) {
      const std::u16string wide = wideFromAnsi(bytes.substr(i, 2));
      for (char16_t w : wide) injectChar(w);
      i += 2;
      continue;
    }
    UINT vk = 0;
    bool shift = false;
    if (keyForChar(static_cast<char>(c), vk, shift)) {
      // Shift goes around the key as a user would press it: '!' is Shift down, 1 down, 1 up, Shift
      // up. The character itself comes from TranslateMessage when the receiver handles the key.
      if (shift) ZunTestKeyDown(VK_SHIFT);
      ZunTestKeyDown(vk);
      ZunTestKeyUp(vk);
      if (shift) ZunTestKeyUp(VK_SHIFT);
    } else {
      // Characters without a key, such as a line feed, are posted directly as WM_CHAR.
      const std::u16string wide = wideFromAnsi(bytes.substr(i, 1));
      for (char16_t w : wide) injectChar(w);
    }
    ++i;
  }
  return TRUE;
}

// Clears pressed keys and locks without sending any key-up message, unlike releaseAllKeys. Besides
// the asynchronous state, only the input state of the calling thread's queue is cleared.
W32API void ZunTestResetInput(void) {
  Lock lock(state().mutex);
  std::memset(state().asyncKeys, 0, sizeof state().asyncKeys);
  auto q = currentQueueLocked();
  std::memset(q->in->keys, 0, sizeof q->in->keys);
}
