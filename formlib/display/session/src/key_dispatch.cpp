// The key dispatch of an I/O window's input and the key tables of its
// attention keys (docs/display-keys.md).
#include "key_dispatch.h"

#include <algorithm>
#include <cstring>

#include "caret_place.h"
#include "edit_keys.h"
#include "field_checks.h"
#include "field_refresh.h"
#include "form_cache.h"
#include "non_key_events.h"
#include "selection_marks.h"

namespace {

WORD word16(const BYTE* p) {
  WORD w;
  std::memcpy(&w, p, 2);
  return w;
}

// ---------------------------------------------------------------------------
// Trapped-key numbers: the key codes of keys and the codes of characters
// that a trapped-key table can name, each with its number in the code.
struct KeyRun {
  BYTE first, last, number;
};
constexpr KeyRun kTrappedKeyRuns[] = {
    {242, 249, 1},  {122, 124, 9},  {193, 201, 12}, {74, 76, 21},   {182, 189, 24}, {88, 93, 36},   {105, 105, 42},
    {106, 106, 43}, {109, 109, 44}, {125, 125, 45}, {94, 94, 46},   {95, 95, 47},   {78, 78, 48},   {79, 79, 49},
    {108, 108, 50}, {110, 110, 51}, {107, 107, 52}, {133, 133, 53}, {135, 137, 54}, {141, 143, 57}, {138, 140, 60},
    {128, 128, 63}, {129, 129, 64}, {144, 144, 65}, {176, 180, 66}, {160, 160, 71}, {161, 161, 72}, {164, 164, 73},
    {165, 165, 74}, {163, 163, 75}, {162, 162, 76}, {232, 232, 77}, {233, 233, 78},
};

int trappedKeyNumber(WORD code) {
  for (const KeyRun& r : kTrappedKeyRuns)
    if (code >= r.first && code <= r.last) return r.number + (code - r.first);
  return 0;
}

int trappedCharacterNumber(WORD code) {
  if (code >= 33 && code <= 126) return code - 32;
  if (code >= 161 && code <= 223) return code - 66;
  return 0;
}

// The bit of a shift state in a trapped-key byte, and its weight in the code.
constexpr BYTE kShiftBits[8] = {0x80, 0x01, 0x02, 0x08, 0x04, 0x10, 0x20, 0x40};
constexpr int kShiftWeights[8] = {0, 3, 1, 5, 2, 6, 4, 7};

char base36(int digit) { return static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10); }
int base36Value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return -1;
}

// The key code and the character code of a trapped-key number, or -1.
int keyOfNumber(int number) {
  if (number <= 0) return -1;
  for (const KeyRun& r : kTrappedKeyRuns)
    if (number >= r.number && number <= r.number + (r.last - r.first)) return r.first + (number - r.number);
  return -1;
}
int characterOfNumber(int number) {
  if (number >= 1 && number <= 94) return number + 32;
  if (number >= 95 && number <= 157) return number + 66;
  return -1;
}

// ---------------------------------------------------------------------------
// Key tables.

// The form's key term of the window's loaded form (a count byte and
// 6-byte entries), or null.
const BYTE* formKeyTable(PCT* io) {
  MEDT* form = io->form;
  if (!form) return nullptr;
  MdFormView view;
  if (MdfFormViewOf(form->definition, form->work, &view) != 0) return nullptr;
  const MdTerm& keys = view.terms[MD_TERM_KEYS];
  if (!keys.length || DWORD(keys.data[0]) * MD_KEY_ENTRY + 1 > keys.length) return nullptr;
  return keys.data;
}

// The session's key table as a count byte and 6-byte entries.
int findSessionKey(PCT* io, BYTE function, MdKeyLookup* result) {
  const WCT* session = io->session;
  if (!session || !session->sessionKeyCount) return -1;
  BYTE table[1 + sizeof session->sessionKeys];
  const BYTE count = session->sessionKeyCount < 32 ? session->sessionKeyCount : 32;
  table[0] = count;
  std::memcpy(table + 1, session->sessionKeys, count * MD_KEY_ENTRY);
  return MdfFindKeyEntry(table, function, result);
}

int findFormKey(PCT* io, BYTE function, MdKeyLookup* result) {
  const BYTE* table = formKeyTable(io);
  return table ? MdfFindKeyEntry(table, function, result) : -1;
}

bool isItemRequest(const PCT* io) { return io->requestKind & 0x02; }

// ---------------------------------------------------------------------------
// Strings from the input method.

// The bytes that fit in room, cut back to a whole character.
size_t wholeCharacters(const BYTE* text, size_t length, size_t room) {
  size_t at = 0;
  while (at < length) {
    const BYTE b = text[at];
    const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    const size_t n = lead ? 2 : 1;
    if (at + n > room || at + n > length) break;
    at += n;
  }
  return at;
}

// Every pair 0x40 0x40 becomes the session's double-byte blank.
void replaceRecordBlanks(const WCT* session, BYTE* text, size_t length) {
  for (size_t i = 0; i + 1 < length; ++i) {
    if (text[i] != 0x40 || text[i + 1] != 0x40) continue;
    text[i] = static_cast<BYTE>(session->doubleSpace >> 8);
    text[i + 1] = static_cast<BYTE>(session->doubleSpace & 0xFF);
    ++i;
  }
}

// Room of the work area that the string is converted and widened in.
constexpr size_t kWorkBytes = 128;

constexpr BYTE kVudShiftIn = 0x28;
constexpr BYTE kVudShiftOut = 0x29;

// The VUD pair of one Shift-JIS double-byte character: true when the
// conversion gives exactly one pair (its shift bytes dropped).
bool vudPairOf(MdConversionHandle* handle, const BYTE sjis[2], BYTE pair[2]) {
  BYTE out[8];
  MdConversionRun run{sjis, out, 2, sizeof out, 0};
  if (MdwConvertRun(handle, &run) != 0) return false;
  BYTE kept[8];
  size_t n = 0;
  for (WORD i = 0; i < run.outputLength && i < sizeof out; ++i)
    if (out[i] != kVudShiftIn && out[i] != kVudShiftOut) kept[n++] = out[i];
  if (n != 2) return false;
  pair[0] = kept[0];
  pair[1] = kept[1];
  return true;
}

// The cells of a VUD session hold the record's own VUD pairs for its
// double-byte characters (marked as record code); what the keyboard and
// the input method enter comes in the display code. Every double-byte
// character of the field that is neither marked nor the double-byte blank
// becomes its VUD pair; one without a VUD form becomes the VUD form of the
// session's substitute, or the double-byte blank when that has none
// either. False when no conversion can be opened (the field is left).
bool enterRecordPairs(PCT* io) {
  WCT* session = io->session;
  MdDisplayCell* cells = MdfCurrentCells(io);
  if (!cells || session->recordCodeKind != 5 || session->codeKind == MD_CODE_KIND_UNICODE) return true;
  const WORD n = io->cellCount;
  const BYTE blank[2] = {static_cast<BYTE>(session->doubleSpace >> 8), static_cast<BYTE>(session->doubleSpace & 0xFF)};
  MdConversionHandle* handle = nullptr;
  bool haveSubstitute = false, substituteTried = false;
  BYTE substitute[2] = {};
  for (WORD i = 0; i + 1 < n;) {
    const WORD span = std::max<WORD>(1, std::min<WORD>(MdfCellSpan(&cells[i], MD_SPAN_CELLS), WORD(n - i)));
    const BYTE first = static_cast<BYTE>(cells[i].code), second = static_cast<BYTE>(cells[i + 1].code);
    const bool pending = (cells[i].flags & MD_CELL_LEAD) == MD_CELL_LEAD &&
                         !(cells[i].attribute & MD_ATTR_RECORD_CODE) && !(first == blank[0] && second == blank[1]) &&
                         cells[i].code <= 0xFF;
    if (!pending) {
      i = static_cast<WORD>(i + span);
      continue;
    }
    if (!handle) {
      handle = MdwOpenConversion(MD_CODE_SJIS, MD_CODE_VUD, session);
      if (!handle || handle == MdNoConversion()) return false;
    }
    const BYTE sjis[2] = {first, second};
    BYTE pair[2];
    bool ok = vudPairOf(handle, sjis, pair);
    if (!ok) {
      if (!substituteTried) {
        substituteTried = true;
        haveSubstitute = vudPairOf(handle, session->substitute, substitute);
      }
      ok = haveSubstitute;
      std::memcpy(pair, substitute, 2);
    }
    if (ok) {
      cells[i].code = pair[0];
      cells[i + 1].code = pair[1];
      for (WORD k = 0; k < span; ++k) cells[i + k].attribute |= MD_ATTR_RECORD_CODE;
    } else {
      cells[i].code = blank[0];
      cells[i + 1].code = blank[1];
    }
    i = static_cast<WORD>(i + span);
  }
  if (handle) MdwCloseConversion(handle);
  return true;
}

LONG characterString(PCT* io, const BYTE* event) {
  WCT* session = io->session;
  const BYTE* text = nullptr;
  std::memcpy(&text, event + MD_EV_STRING, sizeof text);
  WORD length = word16(event + MD_EV_STRING_LENGTH);
  if (!text || !length) return 0;
  const bool converted = event[MD_EV_CONVERTED] == 1;
  const bool recordBlanks = event[MD_EV_KEY] & 0x01;
  // Characters of the display code, 16 bits each, in work: its first half
  // holds the bytes, the whole of it the widened codes.
  alignas(2) BYTE work[kWorkBytes + 2] = {};
  WORD codes = 0;
  if (session->codeKind == MD_CODE_KIND_UNICODE && converted) {
    codes = static_cast<WORD>(std::min<size_t>(length / 2, kWorkBytes / 2));
    std::memcpy(work, text, codes * 2u);
  } else {
    // The window layer's keyboard and input method hand their text over in
    // the display code: it is kept within half the area so that the
    // widened codes fit too.
    const size_t bytes = wholeCharacters(text, length, kWorkBytes / 2);
    std::memcpy(work, text, bytes);
    if (recordBlanks) replaceRecordBlanks(session, work, bytes);
    work[bytes] = work[bytes + 1] = 0;
    codes = MdfWidenBytes(work, kWorkBytes);
  }
  WORD characters[kWorkBytes / 2];
  std::memcpy(characters, work, codes * 2u);
  const LONG r = MdfCharacterKey(io, characters, codes, 2);
  if (r < 0) return r;
  // What was entered takes the record's own pairs in VUD sessions.
  if (!enterRecordPairs(io)) return -1;
  return r;
}

// ---------------------------------------------------------------------------
// A user or trapped key ends the input with its code.
void endWithRawKey(PCT* io, const char code[4], WORD key, BYTE extra, BYTE shift, bool keyEvent) {
  MdfEndInputWith(io, MD_END_KEY, code);
  io->rawKeyCode = key;
  io->rawKeyExtra = extra;
  io->rawKeyShift = shift;
  if (keyEvent) io->lastKeyFunction = MD_KF_CONFIRM;
}

// Read options that fix the input mode of the fields.
constexpr DWORD kFixedInputMode = 0x02000000;
constexpr DWORD kFreeInputMode = 0x01000000;

// The blanks of a changed editable field put back in its size mode.
void tidyChangedField(PCT* io, bool keyEvent) {
  MdDisplayCell* cells = MdfCurrentCells(io);
  if (!cells || !MdfEditableField(io) || !(io->requestFlags & MD_REQFLAG_FIELD_CHANGED)) return;
  WCT* session = io->session;
  const WORD n = io->cellCount;
  const BYTE inputClass = MdfInputClass(io);
  const int blankClass = MdfKeepsEnteredBlanks(session) ? MD_BLANK_EMPTY : MD_BLANK_ANY;
  const bool blank = keyEvent ? MdfCountTrailingBlanks(session, cells, n, blankClass) >= n
                              : MdfCountTrailingBlanks(session, cells, n, MD_BLANK_ANY) >= n;
  if (blank) {
    io->requestFlags &= ~MD_REQFLAG_NOT_BLANK;
    const bool doubleBlanks = inputClass == 3;
    // A blank double-byte field starts its input mode again, unless the
    // read fixes the input mode (option bit 25 without bit 24).
    const bool modeFixed = (io->requestOptions & kFixedInputMode) && !(io->requestOptions & kFreeInputMode);
    if (doubleBlanks && !modeFixed) {
      io->inputModeFlags &= static_cast<BYTE>(~(MD_IM_SINGLE | MD_IM_DOUBLE));
      MdwInputHook(io);
    }
    MdfFillKindBlanks(session, cells, n, io->sizeMode, doubleBlanks ? 1 : 0);
    // Double-byte blanks: a cursor inside one goes back to its start.
    if (doubleBlanks && io->cursorIndex < n && !(io->requestOptions & MD_READ_NO_ALIGN)) {
      const WORD back = MdfCellSpan(&cells[io->cursorIndex], MD_SPAN_BACK);
      if (back > 1) {
        io->cursorIndex = static_cast<WORD>(io->cursorIndex + 1 - back);
        io->requestFlags |= MD_REQUEST_CURSOR_MOVED;
      }
    }
  } else {
    io->requestFlags |= MD_REQFLAG_NOT_BLANK;
    MdfSetKindOfBlanks(session, cells, n, io->sizeMode, inputClass == 3 && (io->inputModeFlags & MD_IM_DOUBLE), 1);
  }
  MdfMarkDbCells(io, cells, n);
}

}  // namespace

// ---------------------------------------------------------------------------
// Table lookups.

namespace {

// A key table entry (function, flags, 4-character key) as a lookup's result.
void putLookup(const BYTE* e, MdKeyLookup* result) {
  if (!result) return;
  *result = MdKeyLookup{};
  std::memcpy(result->key, e + 2, 4);
  result->function = e[0];
  result->flags = e[1];
}

}  // namespace

int MdfFindKeyEntry(const BYTE* table, BYTE function, MdKeyLookup* result) {
  if (!table) return -1;
  for (BYTE i = 0; i < table[0]; ++i) {
    const BYTE* e = table + 1 + i * MD_KEY_ENTRY;
    if (e[0] != function) continue;
    if (e[1] & MD_KEYFLAG_DISABLED) return -1;
    putLookup(e, result);
    return 0;
  }
  return -1;
}

int MdfFindKeyEntryMasked(const BYTE* table, const BYTE* bitmap, BYTE function, MdKeyLookup* result) {
  if (!table || !bitmap) return -1;
  for (BYTE i = 0; i < table[0]; ++i) {
    if (!(bitmap[i / 8] & (0x80 >> (i % 8)))) continue;
    const BYTE* e = table + 1 + i * MD_KEY_ENTRY;
    if (e[0] != function || (e[1] & MD_KEYFLAG_DISABLED)) continue;
    putLookup(e, result);
    return 0;
  }
  return -1;
}

int MdfFindKeyInList(const BYTE* list, BYTE function, MdKeyLookup* result) {
  if (!list) return -1;
  const WORD count = word16(list);
  for (WORD i = 0; i < count; ++i) {
    const BYTE* e = list + 2 + 8 * i;
    if (e[4] != function) continue;
    if (result) std::memcpy(result, e, sizeof *result);
    return 0;
  }
  return -1;
}

int MdfLookUpKey(PCT* io, BYTE function, MdKeyLookup* result) {
  if (io->exclusiveKeys) return MdfFindKeyInList(static_cast<const BYTE*>(io->exclusiveKeys), function, result);
  if (findSessionKey(io, function, result) == 0) return 0;
  if (findFormKey(io, function, result) == 0) return 0;
  return MdfFindKeyInList(static_cast<const BYTE*>(io->requestKeys), function, result);
}

int MdfLookUpRequestKey(PCT* io, BYTE function, MdKeyLookup* result) {
  if (isItemRequest(io)) return findFormKey(io, function, result) == 0 ? 0 : findSessionKey(io, function, result);
  return findSessionKey(io, function, result) == 0 ? 0 : findFormKey(io, function, result);
}

// The lookups that the rest of the read names: the entry in the request
// list's layout (attention key, function, flag byte), valid until the
// next lookup of the thread.
const BYTE* MdfFindKey(PCT* window, BYTE function) {
  thread_local MdKeyLookup found;
  return MdfLookUpKey(window, function, &found) == 0 ? reinterpret_cast<const BYTE*>(&found) : nullptr;
}

const BYTE* MdfFindRequestKey(PCT* window, BYTE function) {
  thread_local MdKeyLookup found;
  return MdfLookUpRequestKey(window, function, &found) == 0 ? reinterpret_cast<const BYTE*>(&found) : nullptr;
}

int MdfFindUserKey(PCT* io, WORD code, BYTE shift, BOOL character, char result[4]) {
  if (character || !io->userKeys) return 0;
  const BYTE* list = static_cast<const BYTE*>(io->userKeys);
  const WORD count = word16(list);
  for (WORD i = 0; i < count; ++i) {
    const BYTE* e = list + 2 + 4 * i;
    if (e[0] != (code & 0xFF) || e[1] != shift || code > 0xFF) continue;
    result[0] = 'E';
    result[1] = 'F';
    result[2] = static_cast<char>(e[0]);
    result[3] = static_cast<char>(e[1]);
    return 1;
  }
  return 0;
}

int MdfTrappedKey(PCT* io, WORD code, BYTE shift, BOOL character, char result[4]) {
  if (!io->trappedKeys || shift > 7 || code > 0xFF) return 0;
  const BYTE* table = static_cast<const BYTE*>(io->trappedKeys);
  if (!(table[(character ? 256 : 0) + code] & kShiftBits[shift])) return 0;
  const int value = character ? trappedCharacterNumber(code) + 159 * kShiftWeights[shift]
                              : trappedKeyNumber(code) + 108 * kShiftWeights[shift];
  result[0] = 'E';
  result[1] = character ? 'D' : 'F';
  result[2] = base36(value / 36 % 36);
  result[3] = base36(value % 36);
  return 1;
}

int MdfUserKeyEntryOf(const char code[4], BYTE entry[4]) {
  if (code[0] != 'E' || code[1] != 'F' || BYTE(code[3]) > 7) return 0;
  entry[0] = static_cast<BYTE>(code[2]);
  entry[1] = static_cast<BYTE>(code[3]);
  entry[2] = entry[3] = 0;
  return 1;
}

int MdfTrapKeyCode(BYTE* table, const char code[4]) {
  if (code[0] != 'E' || (code[1] != 'F' && code[1] != 'D')) return 0;
  const int high = base36Value(code[2]), low = base36Value(code[3]);
  if (high < 0 || low < 0) return 0;
  const bool character = code[1] == 'D';
  const int value = high * 36 + low;
  const int base = character ? 159 : 108;
  const int weight = value / base, number = value % base;
  int shift = -1;
  for (int s = 0; s < 8; ++s)
    if (kShiftWeights[s] == weight) shift = s;
  const int key = character ? characterOfNumber(number) : keyOfNumber(number);
  if (shift < 0 || key < 0) return 0;
  table[(character ? 256 : 0) + key] |= kShiftBits[shift];
  return 1;
}

WORD MdfWidenBytes(BYTE* buffer, size_t room) {
  size_t count = 0;
  while (count < room && buffer[count]) ++count;
  // Each byte becomes a 16-bit code, so twice the bytes must fit; a
  // double-byte character is kept whole or dropped.
  const size_t keep = wholeCharacters(buffer, count, room / 2);
  for (size_t i = keep; i-- > 0;) {
    const WORD w = buffer[i];
    std::memcpy(buffer + 2 * i, &w, 2);
  }
  if (2 * keep + 1 < room) buffer[2 * keep] = buffer[2 * keep + 1] = 0;
  return static_cast<WORD>(keep);
}

// ---------------------------------------------------------------------------
// Shared helpers.

LONG MdfRefuseKey(PCT* io) { return MdwSound(io->session, 0, 0, 0); }

void MdfEndInputWith(PCT* io, BYTE kind, const char key[4], bool stopOnly) {
  io->completionKind = kind;
  if (key) std::memcpy(io->attentionKey, key, 4);
  io->readFlags |= MD_READ_STOP;
  if (!stopOnly) io->readFlags |= MD_READ_COMPLETE;
}

MdDisplayCell* MdfCurrentCells(PCT* io) {
  return io->currentElement ? static_cast<MdDisplayCell*>(io->cellBuffer) : nullptr;
}

long MdfCurrentElementOf(const PCT* io) { return io->currentElement ? long(io->currentElement) - 1 : -1; }

BYTE MdfInputClass(const PCT* io) { return io->fieldKind & 0x0F; }

bool MdfEditableField(const PCT* io) {
  if (!io->currentElement || !io->cellBuffer) return false;
  const BYTE high = io->fieldKind & 0xF0;
  const BYTE inputClass = MdfInputClass(io);
  // A field whose attribute load gave only its input class is a character
  // field of that class.
  return high == 0x10 || high == 0x30 || (high == 0 && inputClass >= 1 && inputClass <= 4);
}

bool MdfAdvanceToNextField(PCT* io) {
  if (!(io->fieldScope & (MD_SCOPE_ALL | MD_SCOPE_LIST))) return false;
  const long current = MdfCurrentElementOf(io);
  if (current < 0 || MdfNavigate(io, MD_NAV_NEXT_NO_WRAP, current) < 0) return false;
  io->keyNumber = MD_KF_NEXT_FIELD;
  MdfEndInputWith(io, MD_END_NEXT_FIELD, nullptr, true);
  return true;
}

const MdSelectionEntry* MdfCurrentSelection(PCT* io) {
  const long k = MdfCurrentElementOf(io);
  return k < 0 ? nullptr : MdfSelectionOf(io, WORD(k));
}

bool MdfFirstInputClears(PCT* io) {
  const long k = MdfCurrentElementOf(io);
  const MdFieldState* s = k < 0 ? nullptr : MdfFieldState(io, WORD(k));
  return s && (s->flags & (MD_FF_FIRST_CLEARS | MD_FF_FIRST_CLEARS2));
}

// ---------------------------------------------------------------------------
// The dispatch.

LONG MdfDispatchKeyFunction(PCT* io, WORD function, BYTE shift) {
  if (function == 64) function = 0;
  const bool attention = (function >= 1 && function <= 63) || (function >= 74 && function <= 76) || function == 91 ||
                         function == 92 || (function >= 106 && function <= 108) || function == 110 ||
                         (function >= 122 && function <= 124) || (function >= 193 && function <= 207) ||
                         (function >= 218 && function <= 223) || (function >= 234 && function <= 239) ||
                         (function >= 241 && function <= 255);
  if (attention) return MdfAttentionKey(io, BYTE(function));
  switch (function) {
    case 78:
      return MdfCursorLeft(io, BYTE(function));
    case 79:
      return MdfCursorRight(io, BYTE(function));
    case 88:
      return MdfHomeKey(io, BYTE(function));
    case 89:
      return shift == 2 ? MdfBackTabKey(io, 90) : MdfTabKey(io, BYTE(function));
    case 90:
      return MdfBackTabKey(io, BYTE(function));
    case 93:
      return MdfNewLineKey(io, BYTE(function));
    case 94:
      return MdfCursorUp(io, BYTE(function));
    case 95:
      return MdfCursorDown(io, BYTE(function));
    case 105:
      return MdfSelectOrAttentionKey(io);
    case 109:
      return MdfClearKey(io);
    case 125:
      return MdfConfirmKey(io);
    case 128:
      return MdfEraseToEnd(io);
    case 129:
      return MdfEraseField(io);
    case 135:
      return MdfInsertKey(io);
    case 136:
      return MdfDeleteKey(io);
    case 137:
      return MdfBackspaceKey(io);
    case 142:
      return MdfFieldEndKey(io, BYTE(function));
    case 163:
      return MdfFieldExitKey(io);
    case 166:
      return MdfFieldMinus(io);
    case 167:
      return MdfClearInput(io);
    case 170:
      return MdfSelectKey(io);
    default:
      return MdfRefuseKey(io);
  }
}

LONG MdfKeyDispatch(PCT* io, BYTE* event) {
  WCT* session = io->session;
  if (!session) return -1;
  // A block window without area takes no key.
  if (io->blockCount && io->currentBlock && (!io->currentBlock->visibleColumns || !io->currentBlock->visibleLines))
    return MdfRefuseKey(io);
  const BYTE kind = event[MD_EV_INPUT_KIND];
  const WORD key = word16(event + MD_EV_KEY);
  const BYTE extra = event[MD_EV_DETAIL];
  const BYTE shift = MdfEventShift(event);
  if (kind == MD_KEY_FUNCTION && session->keySuppression && (shift & 0x01)) return 0;
  const long before = MdfCurrentElementOf(io);
  const DWORD changedBefore = io->requestFlags & MD_REQFLAG_FIELD_CHANGED;
  io->requestFlags &= ~MD_REQFLAG_FIELD_CHANGED;
  LONG r = 0;
  WORD function = 0;
  char code[4];
  if (kind == MD_KEY_STRING) {
    r = characterString(io, event);
  } else if (kind == MD_KEY_CHARACTER) {
    // One character: trapped, else itself (0xF0 and 0xF1 the "00" and
    // "000" keys).
    if (MdfTrappedKey(io, key, shift, TRUE, code)) {
      endWithRawKey(io, code, key, extra, shift, false);
      return 0;
    }
    const WORD zeros[3] = {'0', '0', '0'};
    if (key == 0xF0) {
      r = MdfCharacterKey(io, zeros, 2, 1);
    } else if (key == 0xF1) {
      r = MdfCharacterKey(io, zeros, 3, 1);
    } else {
      const WORD one = key;
      r = MdfCharacterKey(io, &one, 1, 1);
    }
  } else {
    // The window information's key table: the help key, or a key function
    // dispatched as unshifted.
    const MdWindowInfo* info = session->windowInfo;
    BYTE shiftOfFunction = shift;
    function = key;
    const BYTE mapped = info && info->keyTable && key <= 0xFF ? info->keyTable[shift * 256 + key] : 0;
    // The help key shows the current item's help (a help file or a URL);
    // without help for it the key goes on as an unassigned key. A URL that
    // cannot be opened ends the read with "GN", no memory with "21".
    if (mapped == MD_KF_HELP && io->window) {
      const LONG help = MdfHelpKey(io);
      if (help == 1) return 0;
      if (help == -1) return -2;
      if (help < 0) return -3;
    }
    if (mapped && mapped != MD_KF_HELP) {
      function = mapped;
      shiftOfFunction = 0;
    } else if (MdfFindUserKey(io, key, shift, FALSE, code) || MdfTrappedKey(io, key, shift, FALSE, code)) {
      endWithRawKey(io, code, key, extra, shift, true);
      return 0;
    }
    // By key function.
    r = MdfDispatchKeyFunction(io, function, shiftOfFunction);
  }
  if (r < 0) return r;
  // What the handler ended.
  if (io->readFlags & MD_READ_COMPLETE) io->lastKeyFunction = BYTE(function);
  if (io->readFlags & MD_READ_STOP) {
    io->rawKeyCode = key;
    io->rawKeyExtra = extra;
    io->rawKeyShift = shift;
    if (kind == MD_KEY_FUNCTION && !io->keyNumber) io->keyNumber = function;
    // The next-field step finds the field by the key that left this one.
    if (!(io->readFlags & MD_READ_COMPLETE)) io->lastKeyFunction = BYTE(io->keyNumber);
  }
  // The changed field's blanks.
  if (MdfCurrentElementOf(io) == before) tidyChangedField(io, kind != MD_KEY_STRING);
  io->requestFlags |= changedBefore;
  return 0;
}

// ---------------------------------------------------------------------------
// Handlers of the keys that end or reshape the input.

LONG MdfAttentionKey(PCT* io, BYTE function) {
  MdKeyLookup found;
  if (MdfLookUpKey(io, function, &found) != 0) return MdfRefuseKey(io);
  io->keyNumber = function;
  MdfEndInputWith(io, (found.flags & MD_KEYFLAG_RETURNS_FIELDS) ? MD_END_DATA_KEY : MD_END_NO_DATA, found.key);
  return 0;
}

LONG MdfInsertKey(PCT* io) {
  WCT* session = io->session;
  const MdWindowInfo* info = session->windowInfo;
  // OWMODE 2 keeps right-to-left fields out of insert mode.
  if (info && info->overwriteMode == '2' && io->currentElement && MdfRightToLeft(io)) return MdfRefuseKey(io);
  session->insertMode = session->insertMode ? 0 : 1;
  if (!info || MdfSwitchOn(info, MD_SW_INDICATE)) MdwRedrawIndicator(session);
  if (io->currentElement && io->caretOn) MdfSetCaretShape(io);
  return 0;
}

namespace {

void markEdited(PCT* io) {
  io->requestFlags &= ~(MD_REQFLAG_FIELD_FULL | MD_REQFLAG_REFUSE_INPUT);
  io->requestFlags |= MD_REQFLAG_FIELD_CHANGED;
  const long k = MdfCurrentElementOf(io);
  if (MdFieldState* s = k < 0 ? nullptr : MdfFieldState(io, WORD(k))) s->state |= MD_FS_CHANGED;
}

bool onCharacterStart(const MdDisplayCell* cells, WORD n, WORD at) {
  if (at >= n) return false;
  return MdfCellSpan(&cells[at], MD_SPAN_BACK) == 1;
}

bool onCharacterEnd(const MdDisplayCell* cells, WORD n, WORD at) {
  if (at >= n) return false;
  return at + 1 == n || MdfCellSpan(&cells[at + 1], MD_SPAN_BACK) == 1;
}

bool isDoubleBlank(const WCT* session, const MdDisplayCell* cells, WORD n, WORD at) {
  if (at + 1 >= n || !(cells[at].flags & MD_CELL_DOUBLE)) return false;
  const WORD pair = static_cast<WORD>((cells[at].code & 0xFF) << 8 | (cells[at + 1].code & 0xFF));
  return pair == session->doubleSpace || cells[at].code == session->doubleSpace;
}

}  // namespace

LONG MdfDeleteKey(PCT* io) {
  MdDisplayCell* cells = MdfCurrentCells(io);
  if (!cells || !MdfEditableField(io) || (io->requestFlags & MD_REQFLAG_REPLACE)) return MdfRefuseKey(io);
  if (MdfFirstInputClears(io)) return MdfEraseField(io);
  const WORD n = io->cellCount, at = io->cursorIndex;
  int r = -1;
  if (MdfRightToLeft(io)) {
    if (onCharacterEnd(cells, n, at)) r = MdfDeleteCharRtl(io, cells, n, at);
  } else if (onCharacterStart(cells, n, at)) {
    r = MdfDeleteChar(cells, n, at);
  }
  if (r != 0) return MdfRefuseKey(io);
  markEdited(io);
  return 0;
}

LONG MdfBackspaceKey(PCT* io) {
  WCT* session = io->session;
  MdDisplayCell* cells = MdfCurrentCells(io);
  if (!cells) {
    if ((io->requestFlags & MD_REQFLAG_FREE_CURSOR) == MD_REQFLAG_FREE_CURSOR) {
      MdfEndInputWith(io, MD_END_NEXT_FIELD, nullptr, true);
      return 0;
    }
    return MdfRefuseKey(io);
  }
  const WORD n = io->cellCount, at = io->cursorIndex;
  if (!MdfEditableField(io) || MdfRightToLeft(io) || (io->requestFlags & MD_REQFLAG_REPLACE) ||
      !onCharacterStart(cells, n, at))
    return MdfRefuseKey(io);
  if (at == 0) {
    if ((io->fieldScope & (MD_SCOPE_ALL | MD_SCOPE_LIST)) && !isItemRequest(io)) {
      io->keyNumber = 137;
      MdfEndInputWith(io, MD_END_NEXT_FIELD, nullptr, true);
      return 0;
    }
    return MdfRefuseKey(io);
  }
  if (MdfFirstInputClears(io)) return MdfEraseField(io);
  // The last character position of the field: the cells of its last
  // character from the end.
  const WORD lastSpan = MdfCellSpan(&cells[n - 1], MD_SPAN_BACK);
  const bool onLast = at + lastSpan >= n;
  const bool blankHere = MdfCellIsEmpty(&cells[at]) || isDoubleBlank(session, cells, n, at);
  if (onLast && !blankHere) {
    const WORD span = MdfCellSpan(&cells[at], MD_SPAN_CELLS);
    for (WORD i = at; i < n && i < at + span; ++i) MdfMakeFiller(&cells[i]);
  } else if (onLast && MdfKeepsEnteredBlanks(session) && !(cells[at].attribute & MD_ATTR_FILLER) && cells[at].code) {
    MdfMakeFiller(&cells[at]);
  } else {
    const WORD back = MdfCellSpan(&cells[at - 1], MD_SPAN_BACK);
    const WORD start = static_cast<WORD>(at - back);
    if (MdfDeleteChar(cells, n, start) != 0) return MdfRefuseKey(io);
    io->cursorIndex = start;
    io->requestFlags |= MD_REQUEST_CURSOR_MOVED;
  }
  markEdited(io);
  return 0;
}

LONG MdfFieldExitKey(PCT* io) {
  WCT* session = io->session;
  MdDisplayCell* cells = MdfCurrentCells(io);
  if (!cells || !MdfEditableField(io)) return MdfRefuseKey(io);
  const WORD n = io->cellCount;
  const MdWindowInfo* info = session->windowInfo;
  if (io->requestFlags & MD_REQFLAG_REPLACE) {
    MdfEndInputWith(io, MD_END_FIELD_EXIT, isItemRequest(io) ? "E010" : "E000");
    return 0;
  }
  if (MdfFirstInputClears(io)) {
    MdfEraseField(io);
  } else if (!MdfRightToLeft(io) && info && MdfSwitchOn(info, MD_SW_EXTEDIT) &&
             MdfTestEditOption(info, MdfInputClass(io)) == 1 && !(io->requestFlags & MD_REQFLAG_FIELD_FULL) &&
             onCharacterStart(cells, n, io->cursorIndex)) {
    // EXTEDIT with the edit option of the field's class: the exit cuts the
    // field at the cursor.
    for (WORD i = io->cursorIndex; i < n; ++i) MdfMakeFiller(&cells[i]);
    markEdited(io);
  }
  // A numeric field of a session that right-aligns them (RSHIFT) moves its
  // content to the right end.
  if (MdfInputClass(io) == 1 && info && MdfSwitchOn(info, MD_SW_RSHIFT) && !MdfRightToLeft(io)) {
    int blankClass = MD_BLANK_ANY;
    if (MdfKeepsEnteredBlanks(session)) {
      MdfSqueezeBlanks(session, cells, n, MD_BLANKS_EVERY);
      blankClass = MD_BLANK_EMPTY;
    }
    if (MdfJustifyRight(session, cells, n, blankClass)) markEdited(io);
  }
  // The numeric re-edit on a copy: an invalid number keeps the cells.
  if (io->numericSettings & MD_FIELD_REEDIT) {
    MdDisplayCell* copy = static_cast<MdDisplayCell*>(MdwHeapAlloc(sizeof(MdDisplayCell) * (n ? n : 1)));
    if (!copy) return -1;
    std::memcpy(copy, cells, sizeof(MdDisplayCell) * n);
    const int r = MdfNumericReedit(io, cells, io->numericSettings & MD_FIELD_LEADING_ZERO, 0);
    if (r != 0) {
      std::memcpy(cells, copy, sizeof(MdDisplayCell) * n);
    } else if (std::memcmp(cells, copy, sizeof(MdDisplayCell) * n) != 0) {
      markEdited(io);
    }
    MdwHeapFree(copy);
  }
  if (MdfAdvanceToNextField(io)) {
    io->keyNumber = 163;
    return 0;
  }
  MdKeyLookup listed;
  const char* key = "E000";
  if (isItemRequest(io))
    key = "E010";
  else if (MdfFindKeyInList(static_cast<const BYTE*>(io->requestKeys), 163, &listed) == 0)
    key = listed.key;
  char copy[4];
  std::memcpy(copy, key, 4);
  MdfEndInputWith(io, MD_END_FIELD_EXIT, copy);
  return 0;
}

LONG MdfSelectOrAttentionKey(PCT* io) {
  const MdSelectionEntry* group = MdfCurrentSelection(io);
  if (!group || MdfSelectionKind(group) != 2) return MdfAttentionKey(io, 105);
  const WORD element = WORD(io->currentElement - 1);
  if (MdfToggleSelection(io, element) < 0) return -1;
  const MdWindowInfo* info = io->session->windowInfo;
  if (info && MdfSwitchOn(info, MD_SW_SLCSTATECHG)) MdfSelectionKeyEnd(io);
  return 0;
}

LONG MdfSpaceOnSelection(PCT* io) {
  const MdSelectionEntry* group = MdfCurrentSelection(io);
  if (!group) return MdfRefuseKey(io);
  const WORD element = WORD(io->currentElement - 1);
  switch (MdfSelectionKind(group)) {
    case 2: {
      if (MdfToggleSelection(io, element) < 0) return -1;
      const MdFieldState* s = MdfFieldState(io, element);
      const bool selected = s && (s->mark & MD_SEL_SELECTED);
      const MdWindowInfo* info = io->session->windowInfo;
      if (selected || (info && MdfSwitchOn(info, MD_SW_SLCSTATECHG))) MdfSelectionKeyEnd(io);
      return 0;
    }
    case 3:
      if (MdfFlashSelection(io, element) < 0) return -1;
      MdfSelectionKeyEnd(io);
      return 0;
    default:
      return 0;
  }
}

LONG MdfClearKey(PCT* io) {
  MdKeyLookup found;
  if (MdfLookUpRequestKey(io, 109, &found) != 0) return MdfRefuseKey(io);
  BYTE kind = MD_END_KEY;
  if (found.flags & MD_KEYFLAG_CLEAR_FIELDS) {
    if (io->caretOn) MdfHideFieldCaret(io, io->caretKind, 4);
    if (MdfResetWindowForm(io) != 0) return -1;
    if (io->window) MdwRepaint(io);
    kind = MD_END_RELEASE;
  }
  io->keyNumber = 109;
  MdfEndInputWith(io, kind, found.key);
  return 0;
}
