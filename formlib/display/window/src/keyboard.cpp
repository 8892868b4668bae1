// Keyboard messages of the session window and its I/O windows become key
// events of the session logic: a function-key code from the key table, a
// character or control combination, or a double-byte character put together
// from two character messages. A keyboard-wedge device delivers whole texts
// through a key sequence; the input-mode keys keep the Kana lock and the
// indicator in step.
#include "window_layer.h"

// The function keys beyond F12, which the windows library's keyboard does
// not have but a terminal keyboard sends.
#ifndef VK_F13
#define VK_F13 0x7C
#define VK_F14 0x7D
#define VK_F15 0x7E
#define VK_F16 0x7F
#define VK_F17 0x80
#define VK_F18 0x81
#define VK_F19 0x82
#define VK_F20 0x83
#define VK_F21 0x84
#define VK_F22 0x85
#define VK_F23 0x86
#define VK_F24 0x87
#endif

namespace {

// Conditions of the key table's entries.
constexpr WORD kAlways = 0x0000;
constexpr WORD kExtended = 0x0100;
constexpr WORD kCtrlAny = 0x0200;
constexpr WORD kReleased = 0x0400;
constexpr WORD kShiftOnly = 0x0800;
constexpr WORD kCtrlOnly = 0x1000;
constexpr WORD kCtrlCharacter = 0x1100;
constexpr WORD kShiftCtrl = 0x1800;
constexpr WORD kAltOnly = 0x2000;
constexpr WORD kKeypadCharacter = 0x3100;

// Matching flags beside the scan code and the extended-key bit.
constexpr DWORD kFlagExtended = 0x0100;
constexpr DWORD kFlagRelease = 0x0400;
constexpr DWORD kFlagShift = 0x0800;
constexpr DWORD kFlagCtrl = 0x1000;

constexpr UINT kNoVirtualKey = 0xFF;

struct KeyEntry {
  BYTE number;
  BYTE code;
  DWORD virtualKey;
  WORD condition;  // below 0x100 (and not 0): the scan code
};

// clang-format off
constexpr KeyEntry kKeyTable[] = {
    {1, 125, VK_EXECUTE, kAlways},      {2, 94, VK_UP, kAlways},           {3, 95, VK_DOWN, kAlways},
    {4, 78, VK_LEFT, kAlways},          {5, 79, VK_RIGHT, kAlways},        {6, 91, VK_PRIOR, kAlways},
    {7, 92, VK_NEXT, kAlways},          {8, 137, VK_BACK, kAlways},        {9, 135, VK_INSERT, kAlways},
    {10, 106, VK_ESCAPE, kAlways},      {11, 143, VK_PAUSE, kAlways},      {12, 162, VK_SCROLL, kAlways},
    {13, 232, VK_CONVERT, kAlways},     {14, 233, VK_NONCONVERT, kAlways},
    {15, 241, VK_F1, kAlways},          {16, 242, VK_F2, kAlways},         {17, 243, VK_F3, kAlways},
    {18, 244, VK_F4, kAltOnly},         {19, 244, VK_F4, kAlways},
    {20, 245, VK_F5, kAlways},          {21, 246, VK_F6, kAlways},         {22, 247, VK_F7, kAlways},
    {23, 248, VK_F8, kAlways},          {24, 249, VK_F9, kAlways},
    {25, 122, VK_F10, kAlways},         {26, 123, VK_F11, kAlways},        {27, 124, VK_F12, kAlways},
    {28, 193, VK_F13, kAlways},         {29, 194, VK_F14, kAlways},        {30, 195, VK_F15, kAlways},
    {31, 196, VK_F16, kAlways},         {32, 197, VK_F17, kAlways},        {33, 198, VK_F18, kAlways},
    {34, 199, VK_F19, kAlways},         {35, 200, VK_F20, kAlways},        {36, 201, VK_F21, kAlways},
    {37, 74, VK_F22, kAlways},          {38, 75, VK_F23, kAlways},         {39, 76, VK_F24, kAlways},
    // The half-width/full-width key.
    {40, 133, 0xF3, kAlways},           {41, 133, 0xF4, kAlways},
    {42, '0', VK_NUMPAD0, kKeypadCharacter}, {43, '1', VK_NUMPAD1, kKeypadCharacter},
    {44, '2', VK_NUMPAD2, kKeypadCharacter}, {45, '3', VK_NUMPAD3, kKeypadCharacter},
    {46, '4', VK_NUMPAD4, kKeypadCharacter}, {47, '5', VK_NUMPAD5, kKeypadCharacter},
    {48, '6', VK_NUMPAD6, kKeypadCharacter}, {49, '7', VK_NUMPAD7, kKeypadCharacter},
    {50, '8', VK_NUMPAD8, kKeypadCharacter}, {51, '9', VK_NUMPAD9, kKeypadCharacter},
    {52, '.', VK_DECIMAL, kCtrlCharacter},   {53, ',', VK_SEPARATOR, kCtrlCharacter},
    {54, '=', 0xB1, kCtrlCharacter},         {55, '+', VK_ADD, kCtrlCharacter},
    {56, '-', VK_SUBTRACT, kCtrlCharacter},  {57, '/', VK_DIVIDE, kCtrlCharacter},
    {58, 125, VK_MULTIPLY, kShiftCtrl},      {59, '*', VK_MULTIPLY, kCtrlCharacter},
    {60, 90, VK_TAB, kShiftOnly},       {61, 89, VK_TAB, kAlways},
    {62, 129, VK_DELETE, kCtrlOnly},    {63, 136, VK_DELETE, kAlways},
    {64, 141, VK_CANCEL, kCtrlOnly},    {65, 105, VK_CANCEL, kCtrlAny},    {66, 105, VK_CANCEL, kAlways},
    {67, 109, VK_HOME, kCtrlOnly},      {68, 88, VK_HOME, kAlways},
    {69, 179, VK_SNAPSHOT, kReleased},
    {70, 163, VK_RETURN, kExtended},    {71, 163, VK_RETURN, 0x45},        {72, 93, VK_RETURN, kAlways},
    {73, 197, VK_CLEAR, 0x78},
    {74, 198, VK_HELP, 0x79},           {75, 216, VK_HELP, kAlways},
    {76, 199, VK_END, 0x7A},            {77, 142, VK_END, kAlways},
    {78, 200, VK_MENU, 0x7B},
    // Keys without a virtual key, by their scan code.
    {79, 201, kNoVirtualKey, 0x63},     {80, 74, kNoVirtualKey, 0x64},     {81, 75, kNoVirtualKey, 0x65},
    {82, 76, kNoVirtualKey, 0x66},      {83, 140, kNoVirtualKey, 0x5E},    {84, 139, kNoVirtualKey, 0x79},
    {85, 128, kNoVirtualKey, 0x77},     {86, 164, kNoVirtualKey, 0x74},    {87, 165, kNoVirtualKey, 0x78},
    {88, 108, kNoVirtualKey, 0x42},     {89, 110, kNoVirtualKey, 0x43},    {90, 107, kNoVirtualKey, 0x44},
    {91, 161, kNoVirtualKey, 0x76},     {92, 138, kNoVirtualKey, 0x5D},    {93, 160, kNoVirtualKey, 0x5F},
    {94, 109, kNoVirtualKey, 0x75},     {95, 89, kNoVirtualKey, 0x7B},     {96, 90, kNoVirtualKey, 0x7A},
    {0, 0, 0, 0},
};
// clang-format on
static_assert(sizeof kKeyTable / sizeof kKeyTable[0] == 97, "96 entries and the end");

// The lead byte of a double-byte character whose second byte has not come
// yet; engine-wide: it pairs with the next character message of any
// session.
WORD gPendingLead = 0;

constexpr UINT kKeySequenceStart = 0xFF;

bool keyMessage(UINT message) {
  return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
}
bool charMessage(UINT message) { return message == WM_CHAR || message == WM_SYSCHAR; }
bool released(UINT message) { return message == WM_KEYUP || message == WM_SYSKEYUP; }
bool pressed(SHORT state) { return state < 0; }

BYTE scanCodeOf(LPARAM lParam) { return static_cast<BYTE>((lParam >> 16) & 0xFF); }

BYTE modifiersOf(LPARAM lParam) {
  BYTE m = 0;
  if (lParam & (1 << 29)) m |= MD_MODIFIER_ALT;
  if (pressed(GetKeyState(VK_SHIFT))) m |= MD_MODIFIER_SHIFT;
  if (pressed(GetKeyState(VK_CONTROL))) m |= MD_MODIFIER_CTRL;
  return m;
}

// The keyboard option (KEYBOARD E or K: the extended keyboard) and its two
// sub-switches: E turns on the refusal of Shift+Ctrl+Help and Shift+Ctrl+/,
// K (which writes the extended keyboard's keys) also the tabs of Shift+Ctrl
// with the keypad's + and -.
bool keyboardOption(const WCT* session) {
  return session->windowInfo && (session->windowInfo->keyboardMarks & MD_KEYBOARD_EXTENDED);
}
bool refusesHelpKeys(const WCT* session) { return keyboardOption(session); }
bool keypadTabs(const WCT* session) {
  return keyboardOption(session) && (session->windowInfo->keyboardMarks & MD_KEYBOARD_KEYS_WRITTEN);
}
// The wedge input: the keyboard option with the card reader or the barcode
// reader on the keyboard port.
bool wedgeInput(const WCT* session) {
  const MdWindowInfo* info = session->windowInfo;
  return keyboardOption(session) && (info->cardPort == MD_PORT_KEYBOARD || info->barcodePort == MD_PORT_KEYBOARD);
}
bool keypadOption(const WCT* session) { return session->keypadCharacterOption != 0; }

void setKeyCode(MdEventFields& e, WORD code) {
  e.detail = static_cast<BYTE>(code & 0xFF);
  e.held = static_cast<BYTE>(code >> 8);
}

void clearModifier(MdEventFields& e, WORD bits) { e.modifiers = static_cast<WORD>(e.modifiers & ~bits); }

enum class Match { No, Yes, End };

// Whether an entry's condition matches; a match may change the event.
Match matchCondition(const KeyEntry& entry, DWORD flags, MdEventFields& e, const WCT* session, bool keyDown) {
  const bool alt = e.modifiers & MD_MODIFIER_ALT;
  const bool shift = e.modifiers & MD_MODIFIER_SHIFT;
  const bool ctrl = e.modifiers & MD_MODIFIER_CTRL;
  switch (entry.condition) {
    case kAlways:
      return Match::Yes;
    case kExtended:
      return (flags & kFlagExtended) ? Match::Yes : Match::No;
    case kCtrlAny:
      if (!ctrl) return Match::No;
      clearModifier(e, MD_MODIFIER_CTRL);
      return Match::Yes;
    case kReleased:
      if (!(flags & kFlagRelease)) return Match::No;
      e.setKindAndClass(e.kind(), 0);
      return Match::Yes;
    case kShiftOnly:
      if (!shift || ctrl || alt) return Match::No;
      clearModifier(e, MD_MODIFIER_SHIFT);
      return Match::Yes;
    case kCtrlOnly:
      if (!ctrl || shift || alt) return Match::No;
      clearModifier(e, MD_MODIFIER_CTRL);
      return Match::Yes;
    case kCtrlCharacter:
      if (!ctrl || !keyDown) return Match::End;
      e.setKindAndClass(1, e.eventClass());
      return Match::Yes;
    case kShiftCtrl:
      if (!shift || !ctrl || alt) return Match::No;
      clearModifier(e, MD_MODIFIER_SHIFT | MD_MODIFIER_CTRL);
      return Match::Yes;
    case kAltOnly:
      if (!alt || shift || ctrl) return Match::No;
      if (entry.virtualKey == VK_F4) return Match::End;  // Alt+F4 closes through the default procedure
      clearModifier(e, MD_MODIFIER_ALT);
      return Match::Yes;
    case kKeypadCharacter:
      if (!keypadOption(session) || !(ctrl || alt) || !keyDown) return Match::End;
      e.setKindAndClass(1, e.eventClass());
      return Match::Yes;
    default:
      return entry.condition < 0x100 && (flags & 0xFF) == entry.condition ? Match::Yes : Match::No;
  }
}

int translateByTable(UINT virtualKey, DWORD flags, MdEventFields& e, const WCT* session, bool keyDown) {
  const KeyEntry* entry = kKeyTable;
  while (entry->virtualKey && entry->virtualKey != virtualKey) ++entry;
  if (!entry->virtualKey) return 0;
  e.setKindAndClass(0, e.eventClass());
  for (; entry->virtualKey == virtualKey; ++entry) {
    switch (matchCondition(*entry, flags, e, session, keyDown)) {
      case Match::Yes:
        setKeyCode(e, entry->code);
        return 1;
      case Match::End:
        return 0;
      case Match::No:
        break;
    }
  }
  return 0;
}

// A double-byte character: a 4-byte block of its two bytes as 16-bit
// values, which the session logic frees with the event. Without the block
// nothing is routed (a null block would be read) and the invalid-key sound
// plays.
int doubleByteEvent(WCT* session, MdEventFields& e, WORD first, WORD second) {
  auto* pair = static_cast<WORD*>(MdwHeapAlloc(2 * sizeof(WORD)));
  if (!pair) {
    MdwSound(session, 0, 0, 0);
    return 0;
  }
  pair[0] = first;
  pair[1] = second;
  e.setKindAndClass(2, 2);
  e.length = 1;
  e.x = reinterpret_cast<LONG_PTR>(pair);
  return 1;
}

int translateCharacter(WCT* session, MdEventFields& e, WPARAM wParam) {
  const WORD character = LOWORD(wParam);
  if (gPendingLead) {
    const WORD lead = gPendingLead;
    gPendingLead = 0;
    return doubleByteEvent(session, e, lead, static_cast<WORD>(character & 0xFF));
  }
  if (session->codeKind == MD_CODE_KIND_UNICODE) {
    const MdCharWidthRequest request{session, static_cast<WCHAR>(character)};
    switch (MdwCharWidthClass(&request)) {
      case 2:
        return doubleByteEvent(session, e, static_cast<WORD>(character & 0xFF), static_cast<WORD>(character >> 8));
      case 0:
        return 0;
      default:
        break;
    }
  } else {
    const BYTE byte = static_cast<BYTE>(character);
    switch (MdwGetCharType(&byte)) {
      case MD_CHAR_LEAD:
        gPendingLead = byte;
        return 0;
      case MD_CHAR_CONTROL:
        return 0;
      default:
        break;
    }
  }
  if (keypadOption(session)) return 1;
  return (e.modifiers & MD_MODIFIER_ALT) ? 0 : 1;
}

// The frame's input-mode bookkeeping of the Kanji key: the Kana lock the
// user had is remembered when the key opens the input method and put back
// when it closes it.
void followKanjiKey(WCT* session, HWND window) {
  DWORD current = MdwGetInputMode(window);
  const DWORD saved = session->inputModeWord;
  if (!(saved & MD_MODE_IME_OPEN) && (current & MD_MODE_IME_OPEN))
    session->kanaLockRemembered = (current & MD_MODE_KANA_LOCK) ? 1 : 0;
  if ((saved & MD_MODE_IME_OPEN) && !(current & MD_MODE_IME_OPEN)) {
    current &= ~MD_MODE_KANA_LOCK;
    if (session->kanaLockRemembered) current |= MD_MODE_KANA_LOCK;
  }
  MdwSetInputMode(window, current, session->windowInfo);
  session->inputModeWord = current;
}

bool inputModeKey(UINT key) {
  return key == VK_KANJI || key == VK_CAPITAL || key == VK_KANA || key == VK_CONVERT || key == VK_NONCONVERT ||
         (key >= 0xF0 && key <= 0xFC);
}

bool isDigit(WORD c) { return c >= '0' && c <= '9'; }

LRESULT defaultProcessing(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return IsWindowUnicode(window) ? DefWindowProcW(window, message, wParam, lParam)
                                 : DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

LONG MdwTranslateKey(WCT* session, MdRequestNode* event, UINT message, WPARAM wParam, LPARAM lParam) {
  MdEventFields& e = event->body.event;
  e.setKindAndClass(1, released(message) ? 1 : 0);
  setKeyCode(e, LOWORD(wParam));
  e.length = static_cast<WORD>(scanCodeOf(lParam) << 8);
  e.modifiers = modifiersOf(lParam);
  e.x = LOWORD(lParam);
  if (charMessage(message)) return translateCharacter(session, e, wParam);
  if (!keyMessage(message)) return 0;

  UINT key = LOWORD(wParam);
  const bool keyDown = !released(message);
  const bool shiftCtrl = (e.modifiers & (MD_MODIFIER_SHIFT | MD_MODIFIER_CTRL)) == (MD_MODIFIER_SHIFT | MD_MODIFIER_CTRL);
  if (refusesHelpKeys(session) && shiftCtrl && (key == VK_HELP || key == VK_DIVIDE)) {
    MdwSound(session, 0, 0, 0);
    return 0;
  }
  bool rewritten = false;
  if (keypadTabs(session) && shiftCtrl && (key == VK_ADD || key == VK_SUBTRACT)) {
    e.modifiers = static_cast<WORD>((e.modifiers & ~(MD_MODIFIER_SHIFT | MD_MODIFIER_CTRL)) |
                                    (key == VK_ADD ? MD_MODIFIER_SHIFT : 0));
    key = VK_TAB;
    setKeyCode(e, VK_TAB);
    rewritten = true;
  }
  const WORD m = e.modifiers;
  if (!rewritten && key == VK_SPACE && keyDown) {
    const WORD both = m & (MD_MODIFIER_SHIFT | MD_MODIFIER_CTRL | MD_MODIFIER_ALT);
    if (both == (MD_MODIFIER_SHIFT | MD_MODIFIER_CTRL) || both == (MD_MODIFIER_CTRL | MD_MODIFIER_ALT)) return 1;
    if (both == (MD_MODIFIER_SHIFT | MD_MODIFIER_ALT) || both == MD_MODIFIER_ALT) return 0;
  }
  if ((m & MD_MODIFIER_CTRL) && (isDigit(static_cast<WORD>(key)) || (key >= 'A' && key <= 'Z'))) return keyDown ? 1 : 0;

  // The scan code, extended and context bits, and the modifiers as the
  // rewrite left them.
  DWORD flags = static_cast<DWORD>((lParam >> 16) & 0xE1FF);
  if (m & MD_MODIFIER_SHIFT) flags |= kFlagShift;
  if (m & MD_MODIFIER_CTRL) flags |= kFlagCtrl;
  if (!keyDown) flags |= kFlagRelease;
  return translateByTable(key, flags, e, session, keyDown);
}

LONG MdwSendDeviceText(WCT* session, WORD* text, BYTE kind) {
  return MdwRouteDeviceBlock(session, text, MdwDeviceDataLength(text), kind);
}

LONG MdwKeySequenceInput(HWND, UINT message, WPARAM wParam, LPARAM, WCT* session, PCT*, MdRequestNode* event) {
  if (!wedgeInput(session)) return 0;
  const MdEventFields& e = event->body.event;
  const WORD both = MD_MODIFIER_SHIFT | MD_MODIFIER_CTRL;
  if (message == WM_KEYDOWN && LOWORD(wParam) == VK_F12 && (e.modifiers & both) == both) {
    const DWORD mode = MdwGetInputMode(session->frameWindow);
    if (!(mode & (MD_MODE_IME_OPEN | MD_MODE_KANA_LOCK))) {
      session->wedgeState = kKeySequenceStart;
      session->wedgeCount = 0;
      session->wedgeExpected = 0;
    }
    return 1;
  }
  if (!session->wedgeState) return 0;
  if (message != WM_CHAR) return 1;
  const WORD c = LOWORD(wParam);
  const auto close = [session] {
    session->wedgeState = 0;
    return 0;
  };
  switch (session->wedgeState) {
    case kKeySequenceStart:
      if (c != '3') return close();
      session->wedgeState = 1;
      return 1;
    case 1:
      if (c != '1') return close();
      session->wedgeState = 2;
      return 1;
    case 2:
      if (c < '0' || c > '4') return close();
      session->wedgeState = 3;
      return 1;
    case 3:
      if (!isDigit(c)) return close();
      session->wedgeExpected = static_cast<WORD>((c - '0') * 10);
      session->wedgeState = 4;
      return 1;
    case 4:
      if (!isDigit(c)) return close();
      session->wedgeExpected = static_cast<WORD>(session->wedgeExpected + (c - '0'));
      // A length of 0 ends the sequence without a text.
      session->wedgeState = session->wedgeExpected ? 5 : 0;
      return 1;
    default:
      break;
  }
  if (c > 0x80 || session->wedgeCount >= session->wedgeExpected) return close();
  if (session->wedgeCount + 1 < session->wedgeExpected) {
    session->wedgeBuffer[session->wedgeCount++] = c;
    return 1;
  }
  auto* text = static_cast<WORD*>(MdwHeapAlloc(256));
  if (!text) return 0;  // the sequence stays open; the character goes on as typed
  session->wedgeBuffer[session->wedgeCount++] = c;
  for (WORD i = 0; i < session->wedgeCount; ++i) text[i] = session->wedgeBuffer[i];
  session->wedgeState = 0;
  MdwSendDeviceText(session, text, MD_DEVICE_INPUT_CARD);
  return 1;
}

LRESULT MdwFrameKeyMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, WCT* session, PCT* block,
                           MdRequestNode* event) {
  const LONG translated = MdwTranslateKey(session, event, message, wParam, lParam);
  if (MdwKeySequenceInput(window, message, wParam, lParam, session, block, event)) {
    // A consumed message's double-byte block is nobody's.
    if (translated && event->body.event.kind() == 2) MdwHeapFree(event->body.event.data());
    return 0;
  }
  if (translated) MdwRouteRequest(MD_CODE_KEY, event, session, block);
  const UINT key = LOWORD(wParam);
  if (message == WM_KEYDOWN && key == VK_APPS) {
    POINT at{};
    GetCursorPos(&at);
    ScreenToClient(window, &at);
    MdwTrackPopupMenu(session, block, window, 0, at);
  }
  if ((message == WM_KEYDOWN || message == WM_SYSKEYDOWN) && inputModeKey(key)) {
    if (key == VK_KANJI) followKanjiKey(session, session->frameWindow);
    MdwRedrawModeIndicator(session);
    MdwTouchChangeShift(session);
  }
  // F10 and code 200 would enter the menu bar.
  const MdEventFields& e = event->body.event;
  if (translated && e.kind() == 0) {
    const WORD code = static_cast<WORD>(e.detail | (e.held << 8));
    if (code == 122 || code == 200) return 0;
  }
  return defaultProcessing(window, message, wParam, lParam);
}

void MdwInitExtArea(void*) {}

bool MdwKeyAsPressed(WORD code, BYTE shift, WORD* pressedCode, BYTE* pressedShift) {
  for (const KeyEntry* entry = kKeyTable; entry->virtualKey; ++entry) {
    if (entry->code != code) continue;
    // The modifiers the entry's condition cleared, when the event can still
    // hold what the condition asked for.
    BYTE cleared = 0;
    switch (entry->condition) {
      case kCtrlAny:
        cleared = MD_MODIFIER_CTRL;
        break;
      case kShiftOnly:
        cleared = shift ? 0 : MD_MODIFIER_SHIFT;
        break;
      case kCtrlOnly:
        cleared = shift ? 0 : MD_MODIFIER_CTRL;
        break;
      case kShiftCtrl:
        cleared = shift ? 0 : MD_MODIFIER_SHIFT | MD_MODIFIER_CTRL;
        break;
      case kAltOnly:
        cleared = shift ? 0 : MD_MODIFIER_ALT;
        break;
      default:
        break;
    }
    if (!cleared) continue;
    // The same key's code without a condition.
    const KeyEntry* plain = entry;
    while (plain->virtualKey == entry->virtualKey && plain->condition != kAlways) ++plain;
    if (plain->virtualKey != entry->virtualKey || plain->code == code) continue;
    *pressedCode = plain->code;
    *pressedShift = static_cast<BYTE>(shift | cleared);
    return true;
  }
  return false;
}
