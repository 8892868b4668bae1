// The input method's requests through the window's input context, the
// recognition of the maker's input method by its layout description, and
// the status line's indicator code of an input mode word.
#include <cstring>

#include "ime_entries.h"
#include "window_layer.h"

namespace {

// Each buffer for the description has one byte more than this and starts zeroed, so the text has
// an end mark even when the call writes nothing.
constexpr UINT kDescriptionChars = 50;
// At or below this level MdwImeCall takes the old interface and the Kana key's toggle is its high
// bit; above it the input context and the low bit are used.
constexpr WORD kOldInterfaceLevel = 350;
// Room for the profile record that IMPGetIMEA fills.
constexpr size_t kImeProfileBytes = 512;

// The conversion status as mode bits (type 17).
DWORD modeOf(DWORD conversion) {
  // One bit of each of the four groups is set. For example NATIVE with FULLSHAPE and ROMAN gives
  // HIRAGANA, DOUBLE, ROMAN and NO_CODE. The word is therefore not zero, which lets
  // MdwGetInputMode take a zero answer as a failed request.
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
  // A group with no bit in the mode leaves its part of the conversion status as it was. When both
  // bits of a pair are present the later line decides: HIRAGANA over KATAKANA, DOUBLE over SINGLE,
  // NO_ROMAN over ROMAN.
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
  // Null data, or a block that cannot be locked, selects the system font. The I/O window relies on
  // this to reset the font when it loses the focus. The block stays the caller's; a LOGFONTA is
  // copied out so that the lock is short.
  if (const void* p = data ? GlobalLock(data) : nullptr) {
    std::memcpy(&font, p, sizeof font);
    GlobalUnlock(data);
  } else {
    GetObjectA(GetStockObject(SYSTEM_FONT), sizeof font, &font);
  }
  return MdwImmSetCompositionFont(context, &font);
}

// The context belongs to MdwImeCall, which releases it afterwards, so no branch here may keep it.
LONG throughContext(HIMC context, MdImeRequest* request) {
  switch (request->type) {
    case MD_IME_SET_OPEN:
      return MdwImmSetOpenStatus(context, request->flags ? TRUE : FALSE);
    case MD_IME_GET_OPEN:
      return MdwImmGetOpenStatus(context);
    case MD_IME_COMPOSITION_WINDOW:
      if (request->flags == MD_IME_CANCEL_COMPOSITION) return MdwImmNotifyIme(context, NI_COMPOSITIONSTR, CPS_CANCEL, 0);
      if (request->flags == MD_IME_PLACE_COMPOSITION) {
        COMPOSITIONFORM form{};
        form.dwStyle = CFS_RECT;
        form.ptCurrentPos = request->position;
        form.rcArea = request->area;
        return MdwImmSetCompositionWindow(context, &form);
      }
      return 0;
    case MD_IME_SET_MODE: {
      // The present status is read first so that the sentence mode and the conversion bits the
      // request does not name are written back unchanged. If the read fails, both start from 0.
      DWORD conversion = 0, sentence = 0;
      MdwImmGetConversionStatus(context, &conversion, &sentence);
      return MdwImmSetConversionStatus(context, conversionOf(conversion, request->mode), sentence);
    }
    case MD_IME_GET_MODE: {
      DWORD conversion = 0, sentence = 0;
      // On failure request->mode keeps its former value, so a caller has to test the answer before
      // using it.
      if (!MdwImmGetConversionStatus(context, &conversion, &sentence)) return 0;
      request->mode = modeOf(conversion);
      return static_cast<LONG>(request->mode);
    }
    case MD_IME_COMPOSITION_FONT:
      return setCompositionFont(context, request->data);
    default: {
      // Any other type is handed to the input method itself, with the escape block pointing at the
      // request. The answer is also stored in the request, because qirRequest reads it from there.
      MdQirEscape escape{MD_QIR_ESCAPE_SIZE, request};
      request->answer = MdwImmEscape(GetKeyboardLayout(0), context, MD_QIR_ESCAPE, &escape);
      return static_cast<LONG>(request->answer);
    }
  }
}

// The old interface of the oldest systems: the request in a shareable
// block, sent between WINNLSEnableIME calls when an input method is there,
// its answer copied back; then the touch panel's shift follows.
LONG throughOldInterface(HWND window, MdImeRequest* request) {
  LONG answer = 0;
  BYTE profile[kImeProfileBytes] = {};
  // The profile is only room for the call to write in; whether an input method is present is told
  // by the answer alone.
  if (MdwImpGetIme(window, profile)) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE | GMEM_ZEROINIT, sizeof(MdImeRequest));
    if (void* p = block ? GlobalLock(block) : nullptr) {
      std::memcpy(p, request, sizeof(MdImeRequest));
      // The block is unlocked before its handle is sent and locked anew afterwards to fetch what
      // the receiver wrote.
      GlobalUnlock(block);
      MdwWinnlsEnableIme(window, TRUE);
      answer = static_cast<LONG>(MdwSendImeMessageEx(window, reinterpret_cast<LPARAM>(block)));
      MdwWinnlsEnableIme(window, FALSE);
      if (const void* back = GlobalLock(block)) {
        std::memcpy(request, back, sizeof(MdImeRequest));
        GlobalUnlock(block);
      }
    }
    if (block) GlobalFree(block);
  }
  // Reached also when no input method was found or no block could be had.
  MdwTouchChangeShift(nullptr);
  return answer;
}

// A description of length 0 counts as no input method. An unbound entry answers 0 as well, so
// MdwImeCall then stops before it asks for a context.
bool layoutHasInputMethod() {
  char description[kDescriptionChars + 1] = {};
  return MdwImmGetDescription(GetKeyboardLayout(0), description, kDescriptionChars) > 0;
}

}  // namespace

// A zero answer is ambiguous: it may be the request's own result, or mean a null request, no input
// method or no context. The context is got and released within this one call, on the same window.
LONG MdwImeCall(HWND window, MdImeRequest* request) {
  if (!request) return 0;
  if (MdwState().osLevel <= kOldInterfaceLevel) return throughOldInterface(window, request);
  if (!layoutHasInputMethod()) return 0;
  HIMC context = MdwImmGetContext(window);
  if (!context) return 0;
  const LONG answer = throughContext(context, request);
  MdwImmReleaseContext(window, context);
  return answer;
}

// The window is not used; the keyboard layout of the calling thread decides. Only the start of the
// description is compared, so text may follow the name. The second form is six bytes, three
// double-byte characters, and an empty description matches neither.
int MdwIsQirImeActive(HWND) {
  char description[kDescriptionChars + 1] = {};
  MdwImmGetDescription(GetKeyboardLayout(0), description, kDescriptionChars);
  static const char kFullWidth[] = "\x82\x70\x82\x68\x82\x71";  // "ＱＩＲ" in code page 932
  return std::strncmp(description, "QIR", 3) == 0 || std::strncmp(description, kFullWidth, 6) == 0;
}

int MdwIsQirImeActiveNow() { return MdwIsQirImeActive(nullptr); }

// Open with ALPHANUMERIC, ROMAN and DOUBLE and without Caps Lock, the code is 0x60 + 4 + 1 = 0x65;
// with Caps Lock it is 0x64. HIRAGANA ignores the width and gives 0x66 or 0x56.
BYTE MdwInputIndicator(DWORD mode) {
  const bool roman = mode & MD_MODE_ROMAN;
  const bool noRoman = mode & MD_MODE_NO_ROMAN;
  const bool full = mode & MD_MODE_DOUBLE;
  const bool half = mode & MD_MODE_SINGLE;
  const BYTE capsOff = (mode & MD_MODE_CAPS_LOCK) ? 0 : 1;
  if (mode & MD_MODE_IME_OPEN) {
    // The letter bits are compared for equality, so two of them at once, or none, match no branch
    // and the word is coded as if closed.
    const DWORD letters = mode & (MD_MODE_ALPHANUMERIC | MD_MODE_KATAKANA | MD_MODE_HIRAGANA);
    if (letters == MD_MODE_ALPHANUMERIC && (roman || noRoman) && (full || half))
      return static_cast<BYTE>((roman ? 0x60 : 0x50) + (full ? 4 : 0) + capsOff);
    if (letters == MD_MODE_KATAKANA && (roman || noRoman) && (full || half))
      return static_cast<BYTE>((roman ? 0x63 : 0x53) + (full ? 4 : 0));
    if (letters == MD_MODE_HIRAGANA && (roman || noRoman)) return roman ? 0x66 : 0x56;
  }
  // Closed, or a combination taken as closed.
  BYTE code = (mode & MD_MODE_KANA_LOCK) ? 0x53 : (mode & MD_MODE_CAPS_LOCK) ? 0x50 : 0x51;
  // With Kana Lock the code 0x53 becomes 0x63; without any lock 0x51 becomes 0x61.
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
// The Kana key is not in this table because its toggle bit depends on the system level, while
// these three use the low bit throughout.
constexpr Toggle kReadToggles[] = {
    {VK_CAPITAL, MD_MODE_CAPS_LOCK}, {VK_NUMLOCK, MD_MODE_NUM_LOCK}, {VK_SCROLL, MD_MODE_SCROLL_LOCK}};

// Only the given bit changes; the key's other bits, such as whether it is held down, are kept.
void setToggle(BYTE keys[256], int key, BYTE bit, bool on) {
  keys[key] = static_cast<BYTE>(on ? keys[key] | bit : keys[key] & ~bit);
}

}  // namespace

DWORD MdwGetInputMode(HWND window) {
  MdImeRequest request{};
  request.type = MD_IME_GET_MODE;
  // When no input method answers, the word starts from 0 and carries just the lock keys read
  // below.
  DWORD mode = MdwImeCall(window, &request) ? request.mode : 0;
  request.type = MD_IME_GET_OPEN;
  if (MdwImeCall(window, &request)) mode |= MD_MODE_IME_OPEN;
  BYTE keys[256] = {};
  // This is the calling thread's own key table, which follows the messages the thread has taken
  // from its queue.
  GetKeyboardState(keys);
  if (keys[VK_KANA] & kanaToggleBit()) mode |= MD_MODE_KANA_LOCK;
  for (const Toggle& t : kReadToggles)
    if (keys[t.key] & 0x01) mode |= t.bit;
  return mode;
}

// The window information keeps the user's Caps Lock when it takes the
// engine's control of it away (CAPSCNTL N).
bool keepsCapsLock(const MdWindowInfo* info) { return info && info->switches[MD_SW_CAPSCNTL] == 'N'; }

// The key toggles are written first, then the open status, and the conversion mode last and only
// if the input method is to be open.
void MdwSetInputMode(HWND window, DWORD mode, const MdWindowInfo* info) {
  if (mode & MD_MODE_IME_OPEN) {
    // The order matters: NO_ROMAN asks for Kana Lock, but ROMAN or ALPHANUMERIC then takes it
    // away. NO_ROMAN with ALPHANUMERIC thus ends without Kana Lock.
    if (mode & MD_MODE_NO_ROMAN) mode |= MD_MODE_KANA_LOCK;
    if (mode & (MD_MODE_ROMAN | MD_MODE_ALPHANUMERIC)) mode &= ~MD_MODE_KANA_LOCK;
  }
  BYTE keys[256] = {};
  // The whole table is read, changed in a few places and written back, so the keys not named here,
  // Num Lock among them, keep their state.
  GetKeyboardState(keys);
  setToggle(keys, VK_KANA, kanaToggleBit(), mode & MD_MODE_KANA_LOCK);
  if (!keepsCapsLock(info)) setToggle(keys, VK_CAPITAL, 0x01, mode & MD_MODE_CAPS_LOCK);
  setToggle(keys, VK_SCROLL, 0x01, mode & MD_MODE_SCROLL_LOCK);
  SetKeyboardState(keys);
  MdImeRequest request{};
  request.type = MD_IME_SET_OPEN;
  request.flags = (mode & MD_MODE_IME_OPEN) ? 1 : 0;
  MdwImeCall(window, &request);
  if (!(mode & MD_MODE_IME_OPEN)) return;
  request.type = MD_IME_SET_MODE;
  // Only the low 16 bits go into the request, so conversionOf sees no bit above them.
  request.mode = mode & 0xFFFF;
  MdwImeCall(window, &request);
}

// Works out the mode without touching the keyboard or the input method. The attributes are applied
// in turn and a later one overrides an earlier one: UPPER with ALPHANUMERIC ends with Caps Lock
// off.
DWORD MdwFieldInputMode(DWORD current, DWORD attributes) {
  constexpr DWORD kLetters = MD_MODE_ALPHANUMERIC | MD_MODE_KATAKANA | MD_MODE_HIRAGANA;
  // The low five bits and Kana Lock start clear for each field, so a former field's Kana Lock does
  // not carry over unless KATAKANA sets it again.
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
  // Only the letter bits are replaced. After KATAKANA the word still has Kana Lock and the open
  // bit, and MdwSetInputMode then drops the Kana Lock because ALPHANUMERIC is set.
  if (attributes & MD_FIELD_ALPHANUMERIC_ONLY) mode = (mode & ~kLetters) | MD_MODE_ALPHANUMERIC;
  return mode;
}

void MdwSetFieldInputMode(WCT* session, HWND window, DWORD attributes) {
  if ((attributes & MD_FIELD_MODE_KEPT) || (session->stateFlags & MD_WCT_INPUT_MODE_HELD)) return;
  const DWORD mode = MdwFieldInputMode(MdwGetInputMode(window), attributes);
  MdwSetInputMode(window, mode, session->windowInfo);
  // The word kept is the one requested; it is not read back from the input method.
  session->inputModeWord = mode;
  MdwRedrawModeIndicator(session);
}

LONG MdwSetImeOpen(HWND window, int open) {
  MdImeRequest request{};
  request.type = MD_IME_GET_OPEN;
  const bool isOpen = MdwImeCall(window, &request) != 0;
  // Nothing is sent when the state already fits. No input method reads as closed, so asking to
  // close it ends here with 0.
  if (isOpen == (open != 0)) return 0;
  request.type = MD_IME_SET_OPEN;
  request.flags = open ? 1 : 0;
  return MdwImeCall(window, &request);
}

namespace {

// The window whose input context a block's session uses: the session
// window that holds the I/O windows.
HWND sessionWindowOf(const PCT* block) {
  const WCT* session = block->session;
  return session->clientWindow ? session->clientWindow : session->frameWindow;
}

// Applies a mode word to the session window, keeps it and refreshes the
// indicators.
void applyMode(PCT* block, DWORD mode) {
  WCT* session = block->session;
  MdwSetInputMode(sessionWindowOf(block), mode, session->windowInfo);
  session->inputModeWord = mode;
  MdwRedrawModeIndicator(session);
}

}  // namespace

// Opens the input method if it is closed, having noted Kana Lock for MdwResumeIme. The answer is 0
// in every case.
LONG MdwSuspendIme(PCT* block) {
  if (!block || !block->session) return 0;
  const DWORD mode = MdwGetInputMode(sessionWindowOf(block));
  // An open input method is left alone. Without this test a second call would overwrite the
  // remembered Kana Lock with the state that the first call had produced.
  if (mode & MD_MODE_IME_OPEN) return 0;
  block->session->kanaLockRemembered = (mode & MD_MODE_KANA_LOCK) ? 1 : 0;
  applyMode(block, mode | MD_MODE_IME_OPEN);
  return 0;
}

LONG MdwResumeIme(PCT* block) {
  if (!block || !block->session) return 0;
  DWORD mode = MdwGetInputMode(sessionWindowOf(block));
  if (!(mode & MD_MODE_IME_OPEN)) return 0;
  // Kana Lock is cleared and then set from the remembered value, because opening may have changed
  // it in MdwSetInputMode.
  mode &= ~(MD_MODE_IME_OPEN | MD_MODE_KANA_LOCK);
  if (block->session->kanaLockRemembered) mode |= MD_MODE_KANA_LOCK;
  applyMode(block, mode);
  return 0;
}

// Answers 1 while the input method is open, the state MdwSuspendIme leaves. It is asked anew on
// each call and not taken from the session's stored mode word.
int MdwIsImeSuspended(const PCT* block) {
  if (!block || !block->session) return 0;
  return (MdwGetInputMode(sessionWindowOf(block)) & MD_MODE_IME_OPEN) ? 1 : 0;
}

LONG MdwShowInputMode(PCT* block) {
  if (!block || !block->session) return 0;
  MdRequestNode notice{};
  MdEventFields& e = notice.body.event;
  e.setKindAndClass(0, 0);
  e.x = 1;
  // The event carries the indicator of the mode as it is now, not of session->inputModeWord.
  e.detail = MdwInputIndicator(MdwGetInputMode(sessionWindowOf(block)));
  return MdwRouteRequest(MD_CODE_KEY, &notice, block->session, block);
}

LONG MdwShowInputModeOf(PCT* block) { return block ? MdwShowInputMode(block) : 0; }

namespace {

constexpr WORD kQirSwitch = 10001;
constexpr WORD kQirFonts = 10002;
constexpr WORD kQirFontsAgain = 10003;
constexpr DWORD kQirOn = 0x1F01;
constexpr DWORD kQirOff = 0x1000;
constexpr LPARAM kQirDone = 0x1F01;
constexpr LPARAM kQirFontsTaken = 0x1F00;
constexpr size_t kLogFontBytes = 60;
// Where each of the four font records' LOGFONT goes in the font block.
constexpr size_t kFontPlaces[MD_QIR_FONTS] = {0, 120, 60, 180};
// A LOGFONTA is five LONGs, eight bytes and a 32-byte face name: 20 + 8 + 32 = 60. The font places
// are multiples of this size, so a different size would make the records overlap or leave gaps.
static_assert(sizeof(LOGFONTA) == kLogFontBytes);

LPARAM qirRequest(HWND window, WORD subRequest, DWORD value, BYTE characterSet, HGLOBAL data) {
  MdImeRequest request{};
  request.type = MD_IME_PRIVATE;
  request.flags = subRequest;
  request.value = value;
  request.characterSet = characterSet;
  request.data = data;
  MdwImeCall(window, &request);
  // The answer starts at 0 and stays so when MdwImeCall stops early. The values the callers wait
  // for are not zero, so an undelivered request is not mistaken for success.
  return request.answer;
}

// The four LOGFONTs in a zeroed shareable block, or null.
HGLOBAL fontBlock(const HGLOBAL fonts[MD_QIR_FONTS]) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE | GMEM_ZEROINIT, MD_QIR_FONT_BLOCK_SIZE);
  auto* bytes = block ? static_cast<BYTE*>(GlobalLock(block)) : nullptr;
  if (!bytes) {
    if (block) GlobalFree(block);
    return nullptr;
  }
  for (int i = 0; i < MD_QIR_FONTS; ++i) {
    // A record that cannot be locked leaves its 60 bytes zero and does not fail the block.
    if (const void* record = GlobalLock(fonts[i])) {
      // The LOGFONT must be the first thing in the record. The places do not follow the record
      // order: record 1 goes to byte 120 and record 2 to byte 60. The last one ends at 180 + 60 =
      // 240, which the block has to hold.
      std::memcpy(bytes + kFontPlaces[i], record, kLogFontBytes);
      GlobalUnlock(fonts[i]);
    }
  }
  GlobalUnlock(block);
  return block;
}

}  // namespace

// Answers -1 when the description does not match, 0 when the request was accepted and 1 when it
// was not; callers rely on the sign to tell these apart.
LONG MdwQirSetMode(HWND window, int on, BYTE characterSet) {
  if (!MdwIsQirImeActive(window)) return -1;
  return qirRequest(window, kQirSwitch, on ? kQirOn : kQirOff, characterSet, nullptr) == kQirDone ? 0 : 1;
}

LONG MdwQirSetFonts(HWND window, const HGLOBAL fonts[MD_QIR_FONTS], BYTE characterSet) {
  if (!MdwIsQirImeActive(window)) return -1;
  for (int i = 0; i < MD_QIR_FONTS; ++i)
    if (!fonts[i]) return -1;
  // The mode is switched on before the fonts are offered; if that is refused, no font block is
  // built.
  if (MdwQirSetMode(window, 1, characterSet) != 0) return 1;
  HGLOBAL block = fontBlock(fonts);
  if (!block) return 1;
  bool taken = qirRequest(window, kQirFonts, 0, characterSet, block) == kQirFontsTaken;
  // The same block is offered a second time under the other request number, so it may be freed
  // only after both tries.
  if (!taken) taken = qirRequest(window, kQirFontsAgain, 0, characterSet, block) == kQirFontsTaken;
  GlobalFree(block);
  return taken ? 0 : 1;
}

// If one of the four handles is null the answer is -1, which onSetFocus does not count as a
// failure.
LONG MdwQirSetSessionFonts(WCT* session, HWND window) {
  const HGLOBAL fonts[MD_QIR_FONTS] = {session->fontSet, session->drawing.specialFonts[0],
                                       session->drawing.specialFonts[1], session->drawing.specialFonts[2]};
  return MdwQirSetFonts(window, fonts, session->codeType);
}

int MdwReadStartHook(PCT*) { return 0; }
int MdwReadFieldHook(PCT*) { return 0; }
int MdwInputHook(PCT*) { return 0; }
