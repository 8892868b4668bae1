// The character-width emulation: per platform class and text encoding a
// width method for each kind of width request, string measuring and drawing
// with per-character advances, the colour and alignment caches, the default
// single-byte widths, and the per-face double-width tables of UCS-2 text.
#include <algorithm>
#include <cstring>
#include <string>

#include "exapi_internal.h"
#include "platform_state.h"

namespace mp12 {
namespace {

// One bit for each of the 65536 UCS-2 codes: 65536 / 8 = 8192 bytes a face. ExAPi_MdwGetCharWidth
// clears and sets bits over this whole range, so a table must never be smaller.
constexpr DWORD kTableBytes = 8192;
constexpr DWORD kFaceTables = EXMP_FACE_TABLES;
constexpr DWORD kWidthEntries = 65536;
// Bounds the scratch lists of INT in extentArea, for extents when measuring and for spread
// advances when drawing.
constexpr size_t kAreaEntries = EXMP_WIDTH_AREA_SIZE / sizeof(INT);

// The first three are method numbers, chosen by the request kind in ExApi_GetCharWidthOfStr.
// outputMode 2 draws a text in one call, 1 draws it character by character. The rows below are
// filled by position, so the order of the fields matters.
struct MethodRow {
  BYTE otherKind, kind2, kind1, outputMode;
  DWORD widthUsable, width32Usable, placementUsable, extentUsable;
};

// Rows by platform class 0 to 3, for multi-byte text and for UCS-2 text.
constexpr MethodRow kMultiByteRows[4] = {
    {1, 4, 1, 2, 1, 0, 0, 1}, {4, 4, 1, 2, 1, 0, 0, 1}, {2, 4, 2, 2, 0, 1, 0, 1}, {3, 3, 2, 2, 0, 1, 1, 1}};
// Classes 0 and 1 use method 1 for UCS-2 text whatever the request, and outputMode 1, so text with
// advances goes out one character a call there.
constexpr MethodRow kWideRows[4] = {
    {1, 1, 1, 1, 1, 0, 0, 0}, {1, 1, 1, 1, 1, 0, 0, 0}, {2, 4, 2, 2, 0, 1, 0, 1}, {3, 3, 2, 2, 0, 1, 1, 1}};

// Indexed by the method numbers of the rows, so the order must follow the EXMP_WIDTH_* values.
// Class 3 with requestKind 1, for example, has method 2 and reports "GetCharWidth32()".
const char* const kMethodNames[5] = {"Default", "GetCharWidth()", "GetCharWidth32()", "GetCharacterPlacement()",
                                     "GetTextExtentExPoint()"};

// The result is 0 to 3 for any level, so it can index the row tables without a check. Levels that
// no test names fall to class 0.
int platformClass(int level, DWORD build) {
  if (level == EXMP_PLATFORM_WIN95) return build == 950 ? 0 : 1;
  if (level == EXMP_PLATFORM_WIN98) return 1;
  if (level == EXMP_PLATFORM_NT3) return 2;
  if (level >= EXMP_PLATFORM_NT4_SP1_3 && level <= EXMP_PLATFORM_XP) return 3;
  return 0;
}

int currentLevel() {
  DWORD major = 0, minor = 0, build = 0, error = 0;
  return ExMpEnvPlatform(&major, &minor, &build, &error);
}

// A UCS-2 text at an odd address is used from an aligned copy; null when
// the text does not fit the aligned area.
LPCSTR alignedText(EXMPTBL* context, LPCSTR text, int length) {
  if (context->apiCode || (reinterpret_cast<uintptr_t>(text) & 1) == 0) return text;
  // A negative length is refused before the cast, which would turn it into a huge size.
  if (length < 0 || static_cast<size_t>(length) > EXMP_WIDTH_AREA_SIZE) return nullptr;
  // The context has a single aligned area: the copy holds only until the next call that needs one,
  // so the pointer must not be kept.
  std::memcpy(context->textOutput.alignedTextArea, text, static_cast<size_t>(length));
  return reinterpret_cast<LPCSTR>(context->textOutput.alignedTextArea);
}

// Reads two bytes for UCS-2 and double-byte text, so the caller must make sure both exist. UCS-2
// is low byte first: 0x42 0x30 gives 0x3042. A double-byte pair is lead byte first: 0x82 0xA0
// gives 0x82A0.
UINT codeAt(const EXMPTBL* context, const BYTE* text, int offset, int characterKind) {
  if (context->apiCode == 0) return text[offset] | (text[offset + 1] << 8);
  if (characterKind == 1) return (text[offset] << 8) | text[offset + 1];
  return text[offset];
}

// Asks for one code at a time, with first and last the same, and fills one entry of widths per
// character. A failure does not end the loop: later characters are still measured, and the result
// is 0 if one or more failed.
int measureOneByOne(EXMPTBL* context, HDC dc, const BYTE* text, int length, LPINT widths, int characterKind,
                    int step, BYTE method, LPDWORD errorWord) {
  int result = 1;
  int entry = 0;
  for (int offset = 0; offset < length; offset += step, ++entry) {
    // A lone last byte of a double-byte or UCS-2 step has no code of its own.
    if (offset + step > length && step > 1) break;
    const UINT code = codeAt(context, text, offset, characterKind);
    // A local word, because the wrappers write their error word on success too; passed on
    // directly, a later success would wipe out the error of an earlier character.
    DWORD error = 0;
    const BOOL ok = method == EXMP_WIDTH_GETCHARWIDTH ? ExApi_GetCharWidthEx(context, dc, code, code, &widths[entry], &error)
                                                      : ExApi_GetCharWidth32Ex(context, dc, code, code, &widths[entry], &error);
    if (!ok) {
      result = 0;
      *errorWord = error;
    }
  }
  return result;
}

// Takes the widths from the lpDx list of a single placement call. A text too long for the
// context's areas gives 0 without a call and leaves errorWord as it was.
int measureByPlacement(EXMPTBL* context, HDC dc, LPCSTR text, int count, LPINT widths, LPDWORD errorWord) {
  ExMpTextOutput& out = context->textOutput;
  const size_t unit = context->apiCode ? 1 : 2;
  if (static_cast<size_t>(count) * unit > EXMP_WIDTH_AREA_SIZE || static_cast<size_t>(count) * 2 > EXMP_WIDTH_AREA_SIZE)
    return 0;
  // The ANSI structure serves UCS-2 text as well: it differs from the wide one only in the type
  // lpOutString points to, and ExApi_GetCharacterPlacementEx casts it.
  GCP_RESULTSA results{};
  results.lStructSize = sizeof results;
  results.lpOutString = reinterpret_cast<LPSTR>(out.placementStringArea);
  results.lpDx = widths;
  results.lpGlyphs = reinterpret_cast<LPWSTR>(out.placementGlyphArea);
  results.nGlyphs = static_cast<UINT>(count);
  return ExApi_GetCharacterPlacementEx(context, dc, text, count, 0, &results, 0, errorWord) != 0 ? 1 : 0;
}

// The extents are running totals from the start of the text, so a width is the difference of two
// of them. Layout 1 has one entry per code unit: extents 10, 20, 35 give widths 10, 10, 15. Layout
// 2 has one entry per pair of bytes.
int measureByExtents(EXMPTBL* context, HDC dc, LPCSTR text, int count, LPINT widths, int step, int layout,
                     LPDWORD errorWord) {
  if (static_cast<size_t>(count) > kAreaEntries) return 0;
  INT* extents = reinterpret_cast<INT*>(context->textOutput.extentArea);
  SIZE size{};
  // With no fit pointer Windows ignores the maximum extent, so the 0 does not cut the text short.
  const BOOL result = ExApi_GetTextExtentExPointEx(context, dc, text, count, 0, nullptr, extents, &size, errorWord);
  if (result != 1) return result;
  if (layout == 2) {
    for (int k = 0; k * step < count; ++k) {
      // The total after a pair is at its second byte. An odd last byte has none, so the final
      // total is used: with count 5, k = 2 gives extents[4] - extents[3].
      const int end = 2 * k + 1 < count ? extents[2 * k + 1] : extents[count - 1];
      widths[k] = end - (k == 0 ? 0 : extents[2 * k - 1]);
    }
  } else {
    for (int k = 0; k < count; ++k) widths[k] = extents[k] - (k == 0 ? 0 : extents[k - 1]);
  }
  return result;
}

// The slots lie one after another in the block, so ensureTableBlock must have succeeded first and
// index must be below the table capacity.
BYTE* tableAt(EXMPTBL* context, int index) {
  return static_cast<BYTE*>(context->fontTables) + static_cast<size_t>(index) * kTableBytes;
}

// Makes the slot of the face found in the cache current; false when the
// face has no table yet.
bool useCachedTable(EXMPTBL* context, LPCSTR face) {
  if (context->tableCount == 0) return false;
  int match = -1;
  // The current slot is tried first, which spares the search when the same face is asked for
  // again.
  if (std::strncmp(face, context->faceNames[context->currentTableIndex], EXMP_FACE_NAME_SIZE) == 0) {
    match = context->currentTableIndex;
  } else {
    for (DWORD i = 0; i < context->tableCount; ++i) {
      if (std::strncmp(face, context->faceNames[i], EXMP_FACE_NAME_SIZE) == 0) {
        match = static_cast<int>(i);
        break;
      }
    }
  }
  if (match < 0) return false;
  // Ages are ranks, 1 for the latest used. Only slots younger than the match move up, so no rank
  // is doubled or lost: ages 3, 1, 2 with a match at index 2 become 3, 2, 1.
  const WORD age = context->tableAges[match];
  for (DWORD i = 0; i < context->tableCount; ++i) {
    if (context->tableAges[i] < age) ++context->tableAges[i];
  }
  context->tableAges[match] = 1;
  context->currentTableIndex = static_cast<WORD>(match);
  context->currentDoubleWidthTable = tableAt(context, match);
  return true;
}

// A new slot for a face: the next free one, or the least recently used.
int chooseSlot(EXMPTBL* context) {
  int slot;
  if (context->tableCount < context->tableCapacity) {
    slot = static_cast<int>(context->tableCount);
    // The older slots age before the count grows, so that the loop leaves the new slot out; it
    // gets age 1 below.
    for (DWORD i = 0; i < context->tableCount; ++i) ++context->tableAges[i];
    ++context->tableCount;
  } else {
    slot = 0;
    for (DWORD i = 0; i < context->tableCount; ++i) {
      // With all slots taken the ranks run from 1 to the capacity, so the slot whose age equals
      // the capacity is the one unused for longest. Its name and table are then overwritten by the
      // caller.
      if (context->tableAges[i] == context->tableCapacity) slot = static_cast<int>(i);
    }
    for (DWORD i = 0; i < context->tableCount; ++i) {
      if (static_cast<int>(i) != slot) ++context->tableAges[i];
    }
  }
  context->tableAges[slot] = 1;
  context->currentTableIndex = static_cast<WORD>(slot);
  context->currentDoubleWidthTable = tableAt(context, slot);
  return slot;
}

// Allocates the slots for the faces once and sets the capacity that chooseSlot relies on. On
// failure the context is unchanged, so the next call tries again.
bool ensureTableBlock(EXMPTBL* context) {
  if (context->fontTables) return true;
  DWORD error = 0;
  ExMpSubArea list[] = {{nullptr, kTableBytes * kFaceTables}, {nullptr, EXMP_SUBAREA_END}};
  HGLOBAL block = ExMpMemSpget(list, &error);
  if (!block) return false;
  context->fontTableHandle = block;
  context->fontTables = list[0].address;
  // The table in use so far is carried into slot 0. This has to come before the pointer is moved
  // to the new block, or its contents could no longer be reached.
  if (context->tableCount && context->currentDoubleWidthTable) {
    std::memcpy(context->fontTables, context->currentDoubleWidthTable, kTableBytes);
  }
  // With widthTableMode set the pointer stays where it is, on the common table that
  // ExAPi_ResetCharWidth has just chosen, until a slot is found or filled.
  if (context->widthTableMode == 0) context->currentDoubleWidthTable = tableAt(context, 0);
  context->tableCapacity = kFaceTables;
  return true;
}

// The DC the face is looked up and measured on, and how it is given back.
struct FaceDc {
  HDC dc = nullptr;
  int saved = 0;
};

// With widthTableMode set and a printer DC present, that DC is borrowed and its state saved;
// otherwise a screen DC is taken. A successful call must be matched by one giveFaceDcBack.
bool takeFaceDc(EXMPTBL* context, FaceDc& taken) {
  DWORD error = 0;
  if (context->widthTableMode && context->printerDc) {
    // SaveDC returns 0 only on failure, so a non-zero saved level also tells giveFaceDcBack that
    // the DC is the printer's and must be restored, not released.
    taken.saved = ExApi_SaveDC(context->printerDc, &error);
    if (!taken.saved) return false;
    taken.dc = context->printerDc;
    return true;
  }
  // The screen's DC: that of no window, as the windows library gives no DC
  // for the desktop window itself.
  taken.dc = ExApi_GetDC(nullptr, &error);
  return taken.dc != nullptr;
}

bool giveFaceDcBack(const FaceDc& taken) {
  DWORD error = 0;
  if (taken.saved) return ExApi_RestoreDC(taken.dc, taken.saved, &error) == TRUE;
  return ExApi_ReleaseDC(nullptr, taken.dc, &error) == 1;
}

// Whether the drawing library's font enumeration knows a face of that name.
int CALLBACK noteFace(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;  // one is enough
}

bool listedFace(HDC dc, const std::string& face) {
  LOGFONTA wanted{};
  // DEFAULT_CHARSET lets the enumeration match the name in any character set; noteFace sets the
  // flag at the first hit.
  wanted.lfCharSet = DEFAULT_CHARSET;
  std::memcpy(wanted.lfFaceName, face.data(), std::min<size_t>(face.size(), LF_FACESIZE - 1));
  bool found = false;
  EnumFontFamiliesExA(dc, &wanted, noteFace, reinterpret_cast<LPARAM>(&found), 0);
  return found;
}

// The face that the registry's font substitutes give for face, or "".
std::string substituteOf(const std::string& face) {
  DWORD error = 0;
  HKEY substitutes = nullptr;
  if (ExApi_RegOpenKeyEx(HKEY_LOCAL_MACHINE,
                         "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes", 0, KEY_READ,
                         &substitutes, &error) != ERROR_SUCCESS)
    return {};
  char value[LF_FACESIZE] = {};
  // One byte less than the buffer, which starts as zeros, so the value is terminated even if the
  // registry holds it without a zero. A longer value makes the query fail, and the result is then
  // "".
  DWORD size = sizeof value - 1;
  const bool found = ExApi_RegQueryValueEx(substitutes, face.c_str(), nullptr, nullptr, reinterpret_cast<LPBYTE>(value),
                                           &size, &error) == ERROR_SUCCESS;
  ExApi_RegCloseKey(substitutes, &error);
  return found ? std::string(value) : std::string();
}

// The installed name of a face, as the font enumeration of the drawing
// library gives it: an enumerated face, reached directly or through its
// substitute, its vertical form ("@") kept. The
// character set comes from the font realised for that name.
bool installedFace(HDC dc, LPCSTR face, char (&name)[EXMP_FACE_NAME_SIZE], BYTE& charSet) {
  // The "@" is taken off for the enumeration and the registry lookup and put back afterwards: if A
  // is replaced by B, "@A" becomes "@B".
  const bool vertical = face[0] == '@';
  std::string base(vertical ? face + 1 : face);
  if (base.size() > EXMP_FACE_NAME_SIZE - 1) base.resize(EXMP_FACE_NAME_SIZE - 1);
  if (!listedFace(dc, base)) {
    base = substituteOf(base);
    // The empty name is tested first because an enumeration with an empty face name matches every
    // face.
    if (base.empty() || !listedFace(dc, base)) return false;
  }
  std::string found = (vertical ? "@" : "") + base;
  // Cut a second time, as the "@" may have made a name of full length one character too long.
  found.resize(std::min<size_t>(found.size(), EXMP_FACE_NAME_SIZE - 1));
  // The field is zeroed to its end because later copies take all of it, not just the text.
  std::memset(name, 0, sizeof name);
  std::memcpy(name, found.data(), found.size());
  LOGFONTA wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  std::memcpy(wanted.lfFaceName, name, EXMP_FACE_NAME_SIZE);
  DWORD error = 0;
  // Stays the answer when the font cannot be created, selected or measured; the function still
  // returns true, since the face itself was found.
  charSet = DEFAULT_CHARSET;
  if (HFONT font = ExApi_CreateFontIndirect(&wanted, &error)) {
    if (HGDIOBJ previous = ExApi_SelectObject(dc, font, &error)) {
      TEXTMETRICA metrics{};
      if (ExApi_GetTextMetrics(dc, &metrics, &error)) charSet = metrics.tmCharSet;
      // The font must leave the DC before it is deleted, as a font still selected cannot be
      // properly deleted.
      ExApi_SelectObject(dc, previous, &error);
    }
    ExApi_DeleteObject(font, &error);
  }
  return true;
}

}  // namespace
}  // namespace mp12

using namespace mp12;

// Picks the row for the platform and the text encoding, then allocates the state block that the
// caches, metrics and default widths live in. apiCode must be set beforehand, since it decides
// both the row and the steps. Returns 1 when the state is ready, else 0.
ZUN_EXPORT int ExApi_StartWin32Api(EXMPTBL* context, LPDWORD errorWord) {
  DWORD major = 0, minor = 0, build = 0;
  const int level = ExMpEnvPlatform(&major, &minor, &build, errorWord);
  const int platform = platformClass(level, build);
  const MethodRow& row = context->apiCode ? kMultiByteRows[platform] : kWideRows[platform];
  ExMpWidthMethods& m = context->textOutput.methods;
  m.otherKind = row.otherKind;
  m.kind2 = row.kind2;
  m.kind1 = row.kind1;
  m.outputMode = row.outputMode;
  m.getCharWidthUsable = row.widthUsable;
  m.getCharWidth32Usable = row.width32Usable;
  m.getCharacterPlacementUsable = row.placementUsable;
  m.getTextExtentExPointUsable = row.extentUsable;
  if (context->apiCode) {
    // Steps count bytes, and layouts tell how many extents make up a character. A double-byte
    // character moves on by 2 bytes and spans two extents.
    m.singleStep = 1;
    m.doubleStep = 2;
    m.singleLayout = 1;
    m.doubleLayout = 2;
    m.codeUnitSize = 1;
  } else {
    // A UCS-2 character moves on by 2 bytes but has a single extent, hence step 2 with layout 1
    // for both kinds.
    m.singleStep = m.doubleStep = 2;
    m.singleLayout = m.doubleLayout = 1;
    m.codeUnitSize = 2;
  }
  HGLOBAL block = ExMpMemAlloc(sizeof(ExMpTextState), errorWord);
  if (!block) return 0;
  void* state = ExMpMemLock(block, errorWord);
  if (!state) {
    ExMpMemFree(block);
    context->textOutput.stateHandle = nullptr;
    return 0;
  }
  context->textOutput.stateHandle = block;
  context->textOutput.state = static_cast<ExMpTextState*>(state);
  return 1;
}

// Forgets the cached colour and alignment, so that the next setter reaches the DC again. The
// stored metrics and default widths are kept.
ZUN_EXPORT void ExApi_ResetWin32Api(EXMPTBL* context) {
  ExMpTextState* s = context->textOutput.state;
  if (!s) return;
  s->colourValid = 0;
  s->colour = 0;
  s->colourResult = 0;
  s->alignValid = 0;
  s->align = 0;
  s->alignResult = 0;
}

// Clears the handle and the pointer, so a second call does nothing and the setters fall back to
// uncached calls.
ZUN_EXPORT void ExApi_EndWin32Api(EXMPTBL* context) {
  ExMpTextOutput& out = context->textOutput;
  if (!out.stateHandle) return;
  ExMpMemUnlock(out.stateHandle);
  ExMpMemFree(out.stateHandle);
  out.stateHandle = nullptr;
  out.state = nullptr;
}

// An unchanged alignment is answered from the cache, without touching the DC or errorWord. The
// comparison leaves out the DC, so ExApi_ResetWin32Api must run before the context is used with
// another DC or after the DC's alignment was changed elsewhere.
ZUN_EXPORT UINT ExApi_SetTextAlignEx(EXMPTBL* context, HDC dc, UINT align, LPDWORD errorWord) {
  ExMpTextState* s = context->textOutput.state;
  if (!s) return ExApi_SetTextAlign(dc, align, errorWord);
  if (s->alignValid && s->align == align) return s->alignResult;
  s->align = align;
  s->alignResult = ExApi_SetTextAlign(dc, align, errorWord);
  s->alignValid = 1;
  return s->alignResult;
}

// Works as ExApi_SetTextAlignEx does, under the same rule about resetting. A repeated colour
// returns the result of the call that set it, not the colour now on the DC.
ZUN_EXPORT COLORREF ExApi_SetTextColorEx(EXMPTBL* context, HDC dc, COLORREF colour, LPDWORD errorWord) {
  ExMpTextState* s = context->textOutput.state;
  if (!s) return ExApi_SetTextColor(dc, colour, errorWord);
  if (s->colourValid && s->colour == colour) return s->colourResult;
  s->colour = colour;
  s->colourResult = ExApi_SetTextColor(dc, colour, errorWord);
  s->colourValid = 1;
  return s->colourResult;
}

ZUN_EXPORT int ExApi_SetTextMetricEx(EXMPTBL* context, const TEXTMETRICA* metrics, int slot) {
  ExMpTextState* s = context->textOutput.state;
  if (!s || slot < 0 || slot >= EXMP_TEXT_METRIC_SLOTS) return 0;
  s->metrics[slot] = *metrics;
  return 1;
}

// The pointer leads into the state itself, so it is valid only until ExApi_EndWin32Api; null for a
// slot out of range or without a state.
ZUN_EXPORT TEXTMETRICA* ExApi_GetTextMetricEx(EXMPTBL* context, int slot) {
  ExMpTextState* s = context->textOutput.state;
  if (!s || slot < 0 || slot >= EXMP_TEXT_METRIC_SLOTS) return nullptr;
  return &s->metrics[slot];
}

// Reads the widths of codes 0 to 255 from the font selected in dc. They do not follow a later font
// change, so this must be called again after one. UCS-2 text has no such defaults and is marked
// invalid.
ZUN_EXPORT void ExApi_SetDefAnkCharWidth(EXMPTBL* context, HDC dc) {
  ExMpTextState* s = context->textOutput.state;
  if (!s) return;
  const ExMpWidthMethods& m = context->textOutput.methods;
  DWORD error = 0;
  if (context->apiCode == 0) {
    s->defaultWidthsValid = 0;
  } else if (m.getCharWidthUsable) {
    s->defaultWidthsValid = ExApi_GetCharWidthEx(context, dc, 0, 255, s->defaultWidths, &error) ? 1 : 0;
  } else if (m.getCharWidth32Usable) {
    s->defaultWidthsValid = ExApi_GetCharWidth32Ex(context, dc, 0, 255, s->defaultWidths, &error) ? 1 : 0;
  } else {
    s->defaultWidthsValid = 0;
  }
}

// length is in bytes, and widths receives one entry per character. characterKind 1 means
// double-byte characters and sets the step and layout; requestKind only picks the method.
ZUN_EXPORT int ExApi_GetCharWidthOfStr(EXMPTBL* context, HDC dc, LPCSTR text, int length, LPINT widths,
                                       int characterKind, int requestKind, LPCSTR* methodName, LPDWORD errorWord) {
  const ExMpWidthMethods& m = context->textOutput.methods;
  const int step = characterKind == 1 ? m.doubleStep : m.singleStep;
  const int layout = characterKind == 1 ? m.doubleLayout : m.singleLayout;
  // Guards the division below while the methods have not been filled in.
  const int unit = m.codeUnitSize ? m.codeUnitSize : 1;
  const int count = length / unit;
  const ExMpTextState* s = context->textOutput.state;
  const auto* bytes = reinterpret_cast<const BYTE*>(text);
  // Single-byte text with valid defaults needs no call to the drawing library: the byte itself is
  // the index into the 256 widths. requestKind plays no part here.
  if (characterKind == 2 && context->apiCode && s && s->defaultWidthsValid) {
    int entry = 0;
    for (int offset = 0; offset < length; offset += step) widths[entry++] = s->defaultWidths[bytes[offset]];
    if (methodName) *methodName = kMethodNames[EXMP_WIDTH_DEFAULT];
    return 1;
  }
  const BYTE method = requestKind == 1 ? m.kind1 : requestKind == 2 ? m.kind2 : m.otherKind;
  if (methodName) *methodName = kMethodNames[method <= EXMP_WIDTH_EXTENT ? method : EXMP_WIDTH_DEFAULT];
  if (length <= 0 && (method == EXMP_WIDTH_GETCHARWIDTH || method == EXMP_WIDTH_GETCHARWIDTH32)) return 1;
  switch (method) {
    case EXMP_WIDTH_GETCHARWIDTH:
    case EXMP_WIDTH_GETCHARWIDTH32:
      return measureOneByOne(context, dc, bytes, length, widths, characterKind, step, method, errorWord);
    case EXMP_WIDTH_PLACEMENT:
    case EXMP_WIDTH_EXTENT: {
      // These two methods hand the text to Windows, which needs aligned UTF-16 units. The
      // one-by-one method reads single bytes and can do without the copy.
      LPCSTR usable = alignedText(context, text, length);
      if (!usable) return 0;
      return method == EXMP_WIDTH_PLACEMENT ? measureByPlacement(context, dc, usable, count, widths, errorWord)
                                            : measureByExtents(context, dc, usable, count, widths, step, layout, errorWord);
    }
    default:
      return 0;
  }
}

// Draws in one call or character by character, as outputMode says. advances has one entry per
// character, in the form that ExApi_GetCharWidthOfStr delivers widths.
ZUN_EXPORT int ExApi_ExtTextOutEx(EXMPTBL* context, HDC dc, int x, int y, UINT options, const RECT* rect,
                                  LPCSTR text, int length, const INT* advances, int characterKind,
                                  LPDWORD errorWord) {
  ExMpTextOutput& out = context->textOutput;
  const ExMpWidthMethods& m = out.methods;
  const int step = characterKind == 1 ? m.doubleStep : m.singleStep;
  const int layout = characterKind == 1 ? m.doubleLayout : m.singleLayout;
  const int unit = m.codeUnitSize ? m.codeUnitSize : 1;
  int mode = m.outputMode;
  const INT* list = advances;
  if (!advances) {
    // Without advances there is nothing to move x by between characters, so the whole text goes
    // out in one call.
    mode = 2;
  } else if (layout == 2 && mode == 2) {
    // One pair an advance: the advance on the lead byte, 0 on the trail byte.
    if (length < 0 || static_cast<size_t>(length) > kAreaEntries) return 0;
    // Windows expects an advance per byte here: for 4 bytes, advances 10, 12 become 10, 0, 12, 0.
    // The list borrows the area that measureByExtents uses, so it holds only for this call.
    INT* pairs = reinterpret_cast<INT*>(out.extentArea);
    for (int k = 0; k * step < length; ++k) {
      pairs[k * step] = advances[k];
      if (k * step + 1 < length) pairs[k * step + 1] = 0;
    }
    list = pairs;
  }
  LPCSTR usable = alignedText(context, text, length);
  if (!usable) return 0;
  if (mode == 2) {
    if (context->apiCode) return ExApi_ExtTextOut(dc, x, y, options, rect, usable, length / unit, list, errorWord);
    return ExApi_ExtTextOutW(dc, x, y, options, rect, reinterpret_cast<LPCWSTR>(usable), length / unit, list,
                             errorWord);
  }
  int result = 1;
  int entry = 0;
  // As in measuring, a failed character does not stop the rest, and errorWord keeps the last
  // failure.
  for (int offset = 0; offset < length; offset += step, ++entry) {
    DWORD error = 0;
    // The last step may be shorter than the others: 5 bytes at step 2 are drawn as 2, 2 and 1.
    const UINT count = static_cast<UINT>(std::min(step, length - offset) / unit);
    const BOOL drawn =
        context->apiCode
            ? ExApi_ExtTextOut(dc, x, y, options, rect, usable + offset, count, &list[entry], &error)
            : ExApi_ExtTextOutW(dc, x, y, options, rect, reinterpret_cast<LPCWSTR>(usable + offset), count,
                                &list[entry], &error);
    if (!drawn) {
      result = 0;
      *errorWord = error;
    }
    // Moves on even after a failed draw, so the characters that follow keep their places.
    x += list[entry];
  }
  return result;
}

ZUN_EXPORT BOOL ExApi_GetCharWidthEx(EXMPTBL* context, HDC dc, UINT first, UINT last, LPINT widths,
                                     LPDWORD errorWord) {
  if (context->apiCode) return ExApi_GetCharWidth(dc, first, last, widths, errorWord);
  return ExApi_GetCharWidthW(dc, first, last, widths, errorWord);
}

ZUN_EXPORT BOOL ExApi_GetCharWidth32Ex(EXMPTBL* context, HDC dc, UINT first, UINT last, LPINT widths,
                                       LPDWORD errorWord) {
  if (context->apiCode) return ExApi_GetCharWidth32(dc, first, last, widths, errorWord);
  return ExApi_GetCharWidth32W(dc, first, last, widths, errorWord);
}

// results must point to the GCP_RESULTS structure of the context's encoding, and count is in code
// units: bytes for multi-byte text, UTF-16 units for UCS-2.
ZUN_EXPORT DWORD ExApi_GetCharacterPlacementEx(EXMPTBL* context, HDC dc, LPCSTR text, int count, int maxExtent,
                                               void* results, DWORD flags, LPDWORD errorWord) {
  if (context->apiCode) {
    return ExApi_GetCharacterPlacement(dc, text, count, maxExtent, static_cast<LPGCP_RESULTSA>(results), flags,
                                       errorWord);
  }
  return ExApi_GetCharacterPlacementW(dc, reinterpret_cast<LPCWSTR>(text), count, maxExtent,
                                      static_cast<LPGCP_RESULTSW>(results), flags, errorWord);
}

ZUN_EXPORT BOOL ExApi_GetTextExtentExPointEx(EXMPTBL* context, HDC dc, LPCSTR text, int count, int maxExtent,
                                             LPINT fit, LPINT extents, LPSIZE size, LPDWORD errorWord) {
  if (context->apiCode) return ExApi_GetTextExtentExPoint(dc, text, count, maxExtent, fit, extents, size, errorWord);
  return ExApi_GetTextExtentExPointW(dc, reinterpret_cast<LPCWSTR>(text), count, maxExtent, fit, extents, size,
                                     errorWord);
}

// Makes the double-width table of a face current, from a cached slot or by measuring the face into
// a new one. Only UCS-2 contexts have such tables. With widthTableMode set the common table is
// chosen first, so it stays in force if the face cannot be found.
ZUN_EXPORT void ExAPi_ResetCharWidth(EXMPTBL* context, LPCSTR faceName) {
  if (context->apiCode) return;
  if (context->widthTableMode) context->currentDoubleWidthTable = context->commonDoubleWidthTable;
  if (!faceName || !*faceName) return;
  if (!ensureTableBlock(context)) return;
  if (useCachedTable(context, faceName)) return;
  FaceDc taken;
  if (!takeFaceDc(context, taken)) return;
  char name[EXMP_FACE_NAME_SIZE];
  BYTE charSet = DEFAULT_CHARSET;
  // Settled before chooseSlot, so that an unknown face does not push a cached one out of its slot.
  if (!installedFace(taken.dc, faceName, name, charSet)) {
    giveFaceDcBack(taken);
    return;
  }
  const int slot = chooseSlot(context);
  std::memcpy(context->faceNames[slot], name, EXMP_FACE_NAME_SIZE);
  LOGFONTA wanted{};
  std::memcpy(wanted.lfFaceName, name, EXMP_FACE_NAME_SIZE);
  // The height is left at 0, the default size, which is enough because only the ratio of a width
  // to the average width counts.
  if (context->widthTableMode == 0) {
    wanted.lfCharSet = DEFAULT_CHARSET;
    wanted.lfOutPrecision = OUT_TT_PRECIS;
    wanted.lfPitchAndFamily = FIXED_PITCH;
  } else {
    wanted.lfCharSet = charSet;
  }
  DWORD error = 0;
  HFONT font = ExApi_CreateFontIndirect(&wanted, &error);
  if (!font) {
    giveFaceDcBack(taken);
    return;
  }
  HGDIOBJ previous = ExApi_SelectObject(taken.dc, font, &error);
  if (previous) {
    // Fills the table that chooseSlot made current, so it must run after that call and while the
    // font is selected.
    ExAPi_MdwGetCharWidth(context, taken.dc);
    ExApi_SelectObject(taken.dc, previous, &error);
  }
  ExApi_DeleteObject(font, &error);
  giveFaceDcBack(taken);
}

// Turns the widths of the font selected in dc into the bits of the current table. The buffer of
// 65536 widths is allocated on first use and kept in the context for later faces.
ZUN_EXPORT void ExAPi_MdwGetCharWidth(EXMPTBL* context, HDC dc) {
  BYTE* table = context->currentDoubleWidthTable;
  if (!table) return;
  DWORD error = 0;
  if (!context->widthBuffer) {
    ExMpSubArea list[] = {{nullptr, kWidthEntries * sizeof(INT)}, {nullptr, EXMP_SUBAREA_END}};
    HGLOBAL block = ExMpMemSpget(list, &error);
    if (!block) return;
    context->widthBufferHandle = block;
    context->widthBuffer = list[0].address;
  }
  INT* widths = static_cast<INT*>(context->widthBuffer);
  TEXTMETRICA metrics{};
  // An average width of 0 would be a division by zero below; the table is then left as it is.
  if (!ExApi_GetTextMetrics(dc, &metrics, &error) || metrics.tmMaxCharWidth == 0 || metrics.tmAveCharWidth == 0)
    return;
  const bool shiftJis = metrics.tmCharSet == SHIFTJIS_CHARSET;
  if (currentLevel() != EXMP_PLATFORM_WIN98) {
    const UINT last = context->widthTableMode || shiftJis ? 65535 : 255;
    ExApi_GetCharWidth32Ex(context, dc, 0, last, widths, &error);
  } else if (shiftJis) {
    static const UINT kRanges[][2] = {{0, 8191},      {8192, 11775},  {11776, 13311}, {13312, 40959}, {40960, 42191},
                                      {44032, 55107}, {55296, 57343}, {57344, 63743}, {63744, 65533}};
    // The offset r[0] keeps the index into widths equal to the character code, which the loop
    // below relies on.
    for (const auto& r : kRanges) ExApi_GetCharWidthEx(context, dc, r[0], r[1], widths + r[0], &error);
  } else {
    ExApi_GetCharWidthEx(context, dc, 0, 255, widths, &error);
  }
  const auto average = static_cast<unsigned>(metrics.tmAveCharWidth);
  // Clears codes 0 to 31, the control characters, which the loop skips by starting at 32.
  std::memset(table, 0, 4);
  for (UINT k = 32; k < kWidthEntries; ++k) {
    // The highest bit of a byte stands for its lowest code: 0x3042 is 12354, so byte 1544 and bit
    // 0x20.
    const BYTE bit = static_cast<BYTE>(0x80u >> (k % 8));
    // Whole-number division, so a character counts as double only from twice the average width on:
    // with average 10, width 20 sets the bit and 19 clears it.
    if (static_cast<unsigned>(widths[k]) / average > 1)
      table[k / 8] |= bit;
    else
      table[k / 8] &= static_cast<BYTE>(~bit);
  }
}

// Enumeration callback that keeps the first face with a name: 1 goes on past an unnamed one, 0
// stops. buffer must have room for EXMP_FACE_NAME_SIZE bytes.
ZUN_EXPORT int ExAPi_EnumFontFamExProc(const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM buffer) {
  if (!font->lfFaceName[0]) return 1;
  // The whole field is written: the name, then zeros to its end.
  char* out = reinterpret_cast<char*>(buffer);
  std::memset(out, 0, EXMP_FACE_NAME_SIZE);
  // At most one byte less than the field is copied, so a zero always ends the name.
  std::memcpy(out, font->lfFaceName, strnlen(font->lfFaceName, EXMP_FACE_NAME_SIZE - 1));
  return 0;
}
