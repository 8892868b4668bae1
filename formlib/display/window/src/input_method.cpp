// The input method's requests through the window's input context, the
// recognition of the maker's input method by its layout description, and
// the status line's indicator code of an input mode word.
#include <cstring>

#include "window_layer.h"

namespace {

constexpr UINT kDescriptionChars = 50;
constexpr WORD kOldInterfaceLevel = 350;

// The conversion status as mode bits (type 17).
DWORD modeOf(DWORD conversion) {
  DWORD mode = 0;
  if (!(conversion & IME_CMODE_NATIVE))
    mode |= MD_MODE_ALPHANUMERIC;
  else
    mode |= (conversion & IME_CMODE_KATAKANA) ? MD_MODE_KATAKANA : MD_MODE_HIRAGANA;
  mode |= (conversion & IME_CMODE_FULLSHAPE) ? MD_MODE_DOUBLE : MD_MODE_SINGLE;
  mode |= (conversion & IME_CMODE_ROMAN) ? MD_MODE_ROMAN : MD_MODE_NO_ROMAN;
  mode |= (conversion & IME_CMODE_SYMBOL) ? MD_MODE_CODE : MD_MODE_NO_CODE;
  return mode;
}

// The mode bits applied to a conversion status (type 16).
DWORD conversionOf(DWORD conversion, DWORD mode) {
  if (mode & MD_MODE_ALPHANUMERIC) conversion &= ~(IME_CMODE_NATIVE | IME_CMODE_KATAKANA);
  if (mode & MD_MODE_KATAKANA) conversion |= IME_CMODE_NATIVE | IME_CMODE_KATAKANA;
  if (mode & MD_MODE_HIRAGANA) conversion = (conversion | IME_CMODE_NATIVE) & ~IME_CMODE_KATAKANA;
  if (mode & MD_MODE_SINGLE) conversion &= ~IME_CMODE_FULLSHAPE;
  if (mode & MD_MODE_DOUBLE) conversion |= IME_CMODE_FULLSHAPE;
  if (mode & MD_MODE_ROMAN) conversion |= IME_CMODE_ROMAN;
  if (mode & MD_MODE_NO_ROMAN) conversion &= ~IME_CMODE_ROMAN;
  if (mode & MD_MODE_CODE) conversion |= IME_CMODE_SYMBOL;
  if (mode & MD_MODE_NO_CODE) conversion &= ~IME_CMODE_SYMBOL;
  return conversion;
}

LONG setCompositionFont(HIMC context, HGLOBAL data) {
  LOGFONTA font{};
  if (const void* p = data ? GlobalLock(data) : nullptr) {
    std::memcpy(&font, p, sizeof font);
    GlobalUnlock(data);
  } else {
    GetObjectA(GetStockObject(SYSTEM_FONT), sizeof font, &font);
  }
  return ImmSetCompositionFontA(context, &font);
}

LONG throughContext(HIMC context, MdImeRequest* request) {
  switch (request->type) {
    case MD_IME_SET_OPEN:
      return ImmSetOpenStatus(context, request->flags ? TRUE : FALSE);
    case MD_IME_GET_OPEN:
      return ImmGetOpenStatus(context);
    case MD_IME_COMPOSITION_WINDOW:
      if (request->flags == MD_IME_CANCEL_COMPOSITION) return ImmNotifyIME(context, NI_COMPOSITIONSTR, CPS_CANCEL, 0);
      if (request->flags == MD_IME_PLACE_COMPOSITION) {
        COMPOSITIONFORM form{};
        form.dwStyle = CFS_RECT;
        form.ptCurrentPos = request->position;
        form.rcArea = request->area;
        return ImmSetCompositionWindow(context, &form);
      }
      return 0;
    case MD_IME_SET_MODE: {
      DWORD conversion = 0, sentence = 0;
      ImmGetConversionStatus(context, &conversion, &sentence);
      return ImmSetConversionStatus(context, conversionOf(conversion, request->mode), sentence);
    }
    case MD_IME_GET_MODE: {
      DWORD conversion = 0, sentence = 0;
      if (!ImmGetConversionStatus(context, &conversion, &sentence)) return 0;
      request->mode = modeOf(conversion);
      return static_cast<LONG>(request->mode);
    }
    case MD_IME_COMPOSITION_FONT:
      return setCompositionFont(context, request->data);
    default: {
      MdQirEscape escape{MD_QIR_ESCAPE_SIZE, request};
      request->answer = ImmEscapeA(GetKeyboardLayout(0), context, MD_QIR_ESCAPE, &escape);
      return static_cast<LONG>(request->answer);
    }
  }
}

bool layoutHasInputMethod() {
  char description[kDescriptionChars + 1] = {};
  return ImmGetDescriptionA(GetKeyboardLayout(0), description, kDescriptionChars) > 0;
}

}  // namespace

LONG MdwImeCall(HWND window, MdImeRequest* request) {
  if (!request) return 0;
  // The old interface of the oldest systems reports no input method here,
  // so nothing is sent there.
  if (MdwState().osLevel <= kOldInterfaceLevel) return 0;
  if (!layoutHasInputMethod()) return 0;
  HIMC context = ImmGetContext(window);
  if (!context) return 0;
  const LONG answer = throughContext(context, request);
  ImmReleaseContext(window, context);
  return answer;
}

int MdwIsQirImeActive(HWND) {
  char description[kDescriptionChars + 1] = {};
  ImmGetDescriptionA(GetKeyboardLayout(0), description, kDescriptionChars);
  static const char kFullWidth[] = "\x82\x70\x82\x68\x82\x71";  // "ＱＩＲ" in code page 932
  return std::strncmp(description, "QIR", 3) == 0 || std::strncmp(description, kFullWidth, 6) == 0;
}

int MdwIsQirImeActiveNow() { return MdwIsQirImeActive(nullptr); }

BYTE MdwInputIndicator(DWORD mode) {
  const bool roman = mode & MD_MODE_ROMAN;
  const bool noRoman = mode & MD_MODE_NO_ROMAN;
  const bool full = mode & MD_MODE_DOUBLE;
  const bool half = mode & MD_MODE_SINGLE;
  const BYTE capsOff = (mode & MD_MODE_CAPS_LOCK) ? 0 : 1;
  if (mode & MD_MODE_IME_OPEN) {
    const DWORD letters = mode & (MD_MODE_ALPHANUMERIC | MD_MODE_KATAKANA | MD_MODE_HIRAGANA);
    if (letters == MD_MODE_ALPHANUMERIC && (roman || noRoman) && (full || half))
      return static_cast<BYTE>((roman ? 0x60 : 0x50) + (full ? 4 : 0) + capsOff);
    if (letters == MD_MODE_KATAKANA && (roman || noRoman) && (full || half))
      return static_cast<BYTE>((roman ? 0x63 : 0x53) + (full ? 4 : 0));
    if (letters == MD_MODE_HIRAGANA && (roman || noRoman)) return roman ? 0x66 : 0x56;
  }
  // Closed, or a combination taken as closed.
  BYTE code = (mode & MD_MODE_KANA_LOCK) ? 0x53 : (mode & MD_MODE_CAPS_LOCK) ? 0x50 : 0x51;
  if (roman) code = static_cast<BYTE>(code + 0x10);
  return code;
}

namespace {

// The toggle bit of the Kana key: its low bit, or its high bit on the
// oldest systems.
BYTE kanaToggleBit() { return MdwState().osLevel > kOldInterfaceLevel ? 0x01 : 0x80; }

struct Toggle {
  int key;
  DWORD bit;
};
constexpr Toggle kReadToggles[] = {
    {VK_CAPITAL, MD_MODE_CAPS_LOCK}, {VK_NUMLOCK, MD_MODE_NUM_LOCK}, {VK_SCROLL, MD_MODE_SCROLL_LOCK}};

void setToggle(BYTE keys[256], int key, BYTE bit, bool on) {
  keys[key] = static_cast<BYTE>(on ? keys[key] | bit : keys[key] & ~bit);
}

}  // namespace

DWORD MdwGetInputMode(HWND window) {
  MdImeRequest request{};
  request.type = MD_IME_GET_MODE;
  DWORD mode = MdwImeCall(window, &request) ? request.mode : 0;
  request.type = MD_IME_GET_OPEN;
  if (MdwImeCall(window, &request)) mode |= MD_MODE_IME_OPEN;
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  if (keys[VK_KANA] & kanaToggleBit()) mode |= MD_MODE_KANA_LOCK;
  for (const Toggle& t : kReadToggles)
    if (keys[t.key] & 0x01) mode |= t.bit;
  return mode;
}

void MdwSetInputMode(HWND window, DWORD mode, const MdWindowInfo*) {
  if (mode & MD_MODE_IME_OPEN) {
    if (mode & MD_MODE_NO_ROMAN) mode |= MD_MODE_KANA_LOCK;
    if (mode & (MD_MODE_ROMAN | MD_MODE_ALPHANUMERIC)) mode &= ~MD_MODE_KANA_LOCK;
  }
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  setToggle(keys, VK_KANA, kanaToggleBit(), mode & MD_MODE_KANA_LOCK);
  setToggle(keys, VK_CAPITAL, 0x01, mode & MD_MODE_CAPS_LOCK);
  setToggle(keys, VK_SCROLL, 0x01, mode & MD_MODE_SCROLL_LOCK);
  SetKeyboardState(keys);
  MdImeRequest request{};
  request.type = MD_IME_SET_OPEN;
  request.flags = (mode & MD_MODE_IME_OPEN) ? 1 : 0;
  MdwImeCall(window, &request);
  if (!(mode & MD_MODE_IME_OPEN)) return;
  request.type = MD_IME_SET_MODE;
  request.mode = mode & 0xFFFF;
  MdwImeCall(window, &request);
}

DWORD MdwFieldInputMode(DWORD current, DWORD attributes) {
  constexpr DWORD kLetters = MD_MODE_ALPHANUMERIC | MD_MODE_KATAKANA | MD_MODE_HIRAGANA;
  DWORD mode = current & ~(0x1Fu | MD_MODE_KANA_LOCK);
  if (attributes & MD_FIELD_SINGLE) mode |= MD_MODE_SINGLE;
  if (attributes & MD_FIELD_DOUBLE) mode |= MD_MODE_DOUBLE;
  if (!(attributes & MD_FIELD_ROMAN_FIXED)) {
    if (attributes & MD_FIELD_ROMAN) mode = (mode & ~MD_MODE_NO_ROMAN) | MD_MODE_ROMAN;
    if (attributes & MD_FIELD_NO_ROMAN) mode = (mode & ~MD_MODE_ROMAN) | MD_MODE_NO_ROMAN;
  }
  if (attributes & MD_FIELD_UPPER) mode = (mode & ~kLetters) | MD_MODE_ALPHANUMERIC | MD_MODE_CAPS_LOCK;
  if (attributes & MD_FIELD_ALPHANUMERIC) mode = (mode & ~(kLetters | MD_MODE_CAPS_LOCK)) | MD_MODE_ALPHANUMERIC;
  if (attributes & MD_FIELD_KATAKANA)
    mode = (mode & ~kLetters) | MD_MODE_KATAKANA | MD_MODE_KANA_LOCK | MD_MODE_IME_OPEN;
  if (attributes & MD_FIELD_HIRAGANA) mode = (mode & ~kLetters) | MD_MODE_HIRAGANA | MD_MODE_IME_OPEN;
  if (attributes & MD_FIELD_ALPHANUMERIC_ONLY) mode = (mode & ~kLetters) | MD_MODE_ALPHANUMERIC;
  return mode;
}

void MdwSetFieldInputMode(WCT* session, HWND window, DWORD attributes) {
  if ((attributes & MD_FIELD_MODE_KEPT) || (session->stateFlags & MD_WCT_INPUT_MODE_HELD)) return;
  const DWORD mode = MdwFieldInputMode(MdwGetInputMode(window), attributes);
  MdwSetInputMode(window, mode, session->windowInfo);
  session->inputModeWord = mode;
  MdwRedrawModeIndicator(session);
}
