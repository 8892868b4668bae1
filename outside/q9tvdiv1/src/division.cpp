// The output division library: the division sections of a report script,
// the automatic titles of the parts, and the title in the attribute files.
#include "q9tvdiv1/division.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "q9tvscr1/script.h"

namespace {

// Reads division settings from a script, builds numbered part titles and stores a title in
// attribute files. PrGetDivisionInfo keeps two strings at file level and hands out pointers into
// them, so these hold only until its next call or PrFreeDivAttrInfo. PrGetAutoTitle keeps nothing:
// the caller carries the running number from one call to the next. PrSetDivAttrFile takes the
// finished title and opens, changes and closes one file at a time through writeKey.
constexpr int kFlagSection = 27;
constexpr int kItemSection = 28;
constexpr int kPageSection = 29;
// Page flags follow the item flags in the same section: kind 1 uses keys 0 and 16, kind 8 uses
// keys 7 and 23.
constexpr int kPageFlagKeys = 16;
constexpr int kPrinterSection = 1;
constexpr int kJobSection = 9;
constexpr DWORD kOpenFlags = PRSCRIPT_OPEN_TOLERANT;
constexpr DWORD kCloseUnsaved = 0x1000000;
constexpr DWORD kKeyReadFlags = 10;
constexpr int kLongestPages = 9999;

// What PrGetDivisionInfo keeps until PrFreeDivAttrInfo.
std::string keptItem;
std::string keptPages;

// A key that is missing or empty gives "", so callers need no separate error path. Trailing blanks
// go before the quotes are tested, since a blank after the closing quote would hide it. Blanks
// inside the quotes stay.
std::string keyValue(PrScriptHandle script, int section, int key) {
  char value[PRSCRIPT_PATH_ENTRY] = {};
  if (PrScriptGetKeyValue(script, section, key, nullptr, value, sizeof value, kKeyReadFlags) <= 0) return "";
  std::string text = value;
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  // The size test keeps a lone quote from counting as both the opening and the closing one.
  if (text.size() > 1 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  return text;
}

bool pageCount(const std::string& text) {
  // Four characters at most keeps atoi within range. 0025 passes as 25, while 10000 is refused by
  // its length.
  if (text.empty() || text.size() > 4) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  const int pages = std::atoi(text.c_str());
  return pages >= 1 && pages <= kLongestPages;
}

// The first bytes of text that fit in limit, never half a Shift-JIS character.
std::string cut(const std::string& text, size_t limit) {
  size_t n = 0;
  while (n < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[n]);
    // These ranges are the Shift-JIS lead bytes, which take the following byte with them. With
    // limit 3, two such characters give n = 2, and the second is left out because 2 + 2 exceeds 3.
    const size_t width = ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) ? 2 : 1;
    if (n + width > limit) break;
    n += width;
  }
  return text.substr(0, n);
}

bool writeKey(const char* path, DWORD openFlags, int section, const char* key, const char* value) {
  PrScriptHandle file = PrScriptOpen(path, openFlags);
  if (file == PRSCRIPT_NO_HANDLE) return false;
  // A failed change closes the file without saving. After a successful one the result of the
  // writing close decides, so a failed save is reported too.
  if (PrScriptSetKeyValue(file, section, 0, key, value, PRSCRIPT_SET_QUOTE) != 0) {
    PrScriptClose(file, kCloseUnsaved);
    return false;
  }
  return PrScriptClose(file, PRSCRIPT_CLOSE_WRITE | PRSCRIPT_CLOSE_DELETE_BACKUP) == 0;
}

}  // namespace

ZUN_EXPORT int PrGetDivisionInfo(int kind, const char* scriptPath, BOOL* itemDivision, BOOL* pageDivision,
                                 const char** value1, const char** value2, int* detail) {
  // Without detail there is nowhere to put a reason, so the call fails before touching the other
  // outputs.
  if (!detail) return 0;
  if (kind < DIV_KIND_FIRST || kind > DIV_KIND_LAST || !scriptPath || !itemDivision || !pageDivision || !value1 ||
      !value2) {
    *detail = DIV_ERROR_ARGUMENT;
    return 0;
  }
  *itemDivision = *pageDivision = FALSE;
  *value1 = *value2 = nullptr;
  PrScriptHandle script = PrScriptOpen(scriptPath, kOpenFlags);
  if (script == PRSCRIPT_NO_HANDLE) {
    *detail = DIV_ERROR_SCRIPT;
    return 0;
  }
  const int key = kind - 1;
  // Assigning here invalidates the pointers that an earlier call returned. The values are read
  // before the flags because a switch counts as on only when its value is usable as well.
  keptItem = keyValue(script, kItemSection, key);
  keptPages = keyValue(script, kPageSection, key);
  *itemDivision = keyValue(script, kFlagSection, key) == "1" && !keptItem.empty();
  *pageDivision = keyValue(script, kFlagSection, kPageFlagKeys + key) == "1" && pageCount(keptPages);
  PrScriptClose(script, kCloseUnsaved);
  // A switch that is off leaves its pointer null, even if the script holds a value.
  if (*itemDivision) *value1 = keptItem.c_str();
  if (*pageDivision) *value2 = keptPages.c_str();
  *detail = 0;
  return 1;
}

// The number, key and title are written only on success, so after -2 or -3 the caller's values are
// unchanged.
ZUN_EXPORT int PrGetAutoTitle(int kind, DWORD flags, const char* baseTitle, const char* itemData, DWORD* number,
                              char* key, char* title, const DivTitleLimits* limits) {
  if (kind < DIV_KIND_FIRST || kind > DIV_KIND_LAST || !baseTitle || !number || !key || !title || !limits ||
      !(flags & (DIV_TITLE_ITEM_ON | DIV_TITLE_PAGE_ON)))
    return -2;
  const DWORD digits = limits->dwMaxAttlNum ? limits->dwMaxAttlNum : 1;
  DWORD ceiling = 1;
  // The ceiling is 10 to the power of digits: 3 digits give 1000, so 999 is the last number.
  // Stopping at 1000000000 keeps the product within 32 bits.
  for (DWORD i = 0; i < digits && ceiling < 1000000000u; ++i) ceiling *= 10;
  const DWORD next = *number + 1;
  if (next >= ceiling) return -3;
  // Without the item flag or item data the value is empty, but modes 2 and 3 still add its
  // underscore, as in Sales_.
  const std::string value = (flags & DIV_TITLE_ITEM_ON) && itemData ? cut(itemData, limits->dwMaxAttlKey) : "";
  char numberText[16];
  std::snprintf(numberText, sizeof numberText, "%0*u", static_cast<int>(digits), next);
  std::string text = cut(baseTitle, limits->dwMaxAttlTtl);
  const DWORD mode = limits->dwAttlMode;
  if (mode == 2 || mode == 3) text += "_" + value;
  // Any mode other than 2 adds the number, so an unknown mode acts like mode 1.
  if (mode != 2) text += std::string("_") + numberText;
  // The joined title is cut once more, from its end. A limit of 0 or of 256 and more becomes 255,
  // which leaves room for the terminating NUL.
  text = cut(text, limits->dwMaxTtl && limits->dwMaxTtl < DIV_TITLE_SIZE ? limits->dwMaxTtl : DIV_TITLE_SIZE - 1);
  std::snprintf(key, DIV_TITLE_SIZE, "%s", value.c_str());
  std::snprintf(title, DIV_TITLE_SIZE, "%s", text.c_str());
  *number = next;
  return 0;
}

ZUN_EXPORT int PrSetDivAttrFile(int kind, DWORD, const char* title, const char*, const char*, const char*,
                                char* const* paths) {
  if (kind < DIV_KIND_FIRST || kind > DIV_KIND_LAST || !title || !paths || !paths[0]) return -2;
  // The print attribute file has the print environment's printer-only
  // form: its keys stand without a section heading.
  if (!writeKey(paths[0], kOpenFlags | PRSCRIPT_MODE_PRINTER_ONLY, kPrinterSection, "PRTID", title)) return -1;
  // A null or empty second path means there is no job file. The print file is already saved at
  // this point and keeps the new title if this write fails.
  if (paths[1] && paths[1][0] && !writeKey(paths[1], kOpenFlags, kJobSection, "title", title)) return -1;
  return 0;
}

// Ends the life of the pointers that PrGetDivisionInfo returned. Calling it twice, or with nothing
// kept, does no harm. clear alone would leave the capacity allocated, hence the request to shrink.
ZUN_EXPORT void PrFreeDivAttrInfo(void) {
  keptItem.clear();
  keptItem.shrink_to_fit();
  keptPages.clear();
  keptPages.shrink_to_fit();
}
