// The window-information file's line syntax, the block's text pool and its
// growth, and the parse of a file or a text.
#include <cstring>
#include <string>

#include "session_helpers.h"
#include "window_info.h"
#include "window_layer.h"

namespace {

constexpr char kEndOfFile = 0x1A;
// The event of a window-information file that exists but cannot be read.
constexpr DWORD kUnreadableEvent = 2100;

// The 0x1A mark is handled as one more line end, not as the end of the text: MdfParseLines goes on
// with whatever follows it.
bool isLineEnd(char c) { return c == '\r' || c == '\n' || c == kEndOfFile; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }
// Keywords and unquoted values are runs of characters from '!' up.
bool isWordCharacter(char c) { return static_cast<unsigned char>(c) >= '!'; }
// Only the first character of a line is held to this. A line that starts with a blank, a
// lower-case letter or punctuation sets nothing, so any of these works as a comment.
bool startsSetting(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// One line split into keyword and value; false when it sets nothing (a
// comment, a keyword not followed by a blank, an empty value).
bool splitLine(const char* line, size_t length, std::string& keyword, std::string& value) {
  if (length == 0 || !startsSetting(line[0])) return false;
  size_t p = 0;
  while (p < length && isWordCharacter(line[p])) ++p;
  // Both out strings are the caller's and are reused from line to line. The keyword is written
  // even when the result is false, so neither string may be used before the result is checked.
  keyword.assign(line, p);
  if (p >= length || !isBlank(line[p])) return false;
  while (p < length && isBlank(line[p])) ++p;
  size_t end = p;
  if (p < length && line[p] == '"') {
    // The first later quote closes the value and the rest of the line is ignored. In KEY "A B" x
    // the quote is at p = 4 and the closing one at end = 8, so 8 - 4 - 1 = 3 characters, A B, are
    // taken.
    const void* close = std::memchr(line + p + 1, '"', length - p - 1);
    if (close) {
      end = static_cast<size_t>(static_cast<const char*>(close) - line);
      value.assign(line + p + 1, end - p - 1);
      // A NUL inside the quotes ends the value, as it ends every text.
      value.resize(std::strlen(value.c_str()));
      return !value.empty();
    }
    // An unclosed quote: the value runs, quote included, to the first blank.
    while (end < length && !isBlank(line[end])) ++end;
  } else {
    while (end < length && isWordCharacter(line[end])) ++end;
  }
  value.assign(line + p, end - p);
  // An unclosed quoted value stops only at a blank, so it can still hold a NUL; cutting there
  // keeps the length equal to what c_str() shows to MdfSetKeyword.
  value.resize(std::strlen(value.c_str()));
  return !value.empty();
}

// Applies the named file to the same block at the point of the INCLUDE line, so its settings come
// before the remaining lines of the including text. Block and size go through as pointers because
// the included lines can make the block grow and move.
LONG parseInclude(const std::string& name, MdWindowInfo** block, DWORD* size, const MdParseContext& ctx) {
  char* located = nullptr;
  // A file that is not found still yields a name here; failure means that there was no memory for
  // it. On success the name belongs to this function, which frees it once the reader is done.
  if (MdfLocateWindowInfo(name.c_str(), &located, ctx.url) != 0) return -1;
  std::string text;
  const LONG read = ctx.reader(located, ctx.url, text, ctx.readerContext);
  MdwHeapFree(located);
  if (read != 0) return 0;  // a missing INCLUDE file changes nothing
  MdParseContext inner = ctx;
  // Depth 1 makes MdfParseLines pass over INCLUDE lines in the included text, so a file that
  // includes itself cannot recurse.
  inner.depth = 1;
  return MdfParseTextWith(text.data(), text.size(), block, size, inner);
}

// Writes one warning to the Windows event log. When no event source can be had the warning is
// dropped, and the caller's result is the same either way.
void warnUnreadable(const char* name) {
  const std::string text = std::string("window information file cannot be read, defaults kept: ") + name;
  HANDLE log = RegisterEventSourceA(nullptr, "Q9TVMD10");
  if (!log) return;
  LPCSTR strings[] = {text.c_str()};
  ReportEventA(log, EVENTLOG_WARNING_TYPE, 0, kUnreadableEvent, nullptr, 1, 0, strings, nullptr);
  DeregisterEventSource(log);
}

}  // namespace

LONG MdfSetKeywordGrowing(const UraUrlOptions* url, const char* keyword, const char* value, MdWindowInfo** block,
                          DWORD* size) {
  // The loop ends because every growth adds a full step and MdfGrowWindowInfo refuses to pass its
  // limit. Block and size are read again on each pass, since growth replaces both. Reaching the
  // limit is reported as MD_SET_NO_MEMORY, just like a failed allocation.
  for (;;) {
    const LONG r = MdfSetKeyword(url, keyword, value, *block, *size);
    if (r != MD_SET_POOL_FULL) return r;
    if (MdfGrowWindowInfo(block, size) != 0) return MD_SET_NO_MEMORY;
  }
}

// The block has MD_WINFO_BLOCK_STEP bytes, but the size is not handed back. The caller's size
// variable has to start at that value, because MdfGrowWindowInfo copies that many bytes.
MdWindowInfo* MdfNewWindowInfo() {
  auto* b = static_cast<MdWindowInfo*>(MdwHeapAlloc(MD_WINFO_BLOCK_STEP));
  if (!b) return nullptr;
  b->switches[MD_SW_RSHIFTS] = 'Y';
  b->switches[MD_SW_NONRSVMN] = 'Y';
  b->sessionOptions = 0x00001000;
  // Four bytes: the three letters and the closing NUL.
  std::memcpy(b->formSuffix, "smd", 4);
  b->lineSize = 4;
  b->jisType = 1;  // "90"
  return b;
}

// Moves the block to a larger allocation. On failure block and size are untouched and still valid.
// On success the old block is freed, so pointers into it, including those from MdfWindowInfoText,
// are dead; the texts survive because they are kept as offsets from the block's start.
LONG MdfGrowWindowInfo(MdWindowInfo** block, DWORD* size) {
  const DWORD grown = *size + MD_WINFO_BLOCK_STEP;
  if (grown > MD_WINFO_SIZE_LIMIT) return -1;
  void* bigger = MdwHeapAlloc(grown);
  if (!bigger) return -1;
  std::memcpy(bigger, *block, *size);
  MdwHeapFree(*block);
  *block = static_cast<MdWindowInfo*>(bigger);
  *size = grown;
  return 0;
}

const char* MdfWindowInfoText(const MdWindowInfo* block, WORD offset) {
  // Offset 0 stands for a text that is not set. The pointer holds only until the block next grows.
  return offset ? reinterpret_cast<const char*>(block) + offset : nullptr;
}

// Finds the end of the used part by taking the furthest end of all texts, so their order in the
// pool does not matter. ABC at offset o ends at o + 4, its NUL counted. With no text set the
// result is the pool's start.
DWORD MdfWindowInfoLength(const MdWindowInfo* block) {
  DWORD end = MD_WINFO_POOL_START;
  const auto consider = [&](WORD offset) {
    if (!offset) return;
    const DWORD e = offset + static_cast<DWORD>(std::strlen(MdfWindowInfoText(block, offset))) + 1;
    if (e > end) end = e;
  };
  for (WORD o : block->texts) consider(o);
  for (WORD o : block->colourTexts) consider(o);
  return end;
}

// In MD_PARSE_ALL every line is applied, and lines that set nothing or are refused are skipped;
// only lack of memory or a failed INCLUDE stops it with -1. In the other modes just the first line
// is judged: 0 accepted, 1 refused, -1 no memory.
LONG MdfParseLines(const char* text, size_t length, MdWindowInfo** block, DWORD* size, const MdParseContext& ctx,
                   int mode) {
  std::string keyword, value;
  size_t start = 0;
  while (start < length) {
    size_t end = start;
    while (end < length && !isLineEnd(text[end])) ++end;
    const bool set = splitLine(text + start, end - start, keyword, value);
    if (mode != MD_PARSE_ALL) {
      if (!set) return 1;
      // A check accepts INCLUDE without opening the file it names.
      if (keyword == "INCLUDE") return 0;
      if (mode == MD_PARSE_CHECK_STRICT && MdfCheckRefuses(keyword.c_str())) return 1;
      // Checking a line also applies it, so the block given in a check mode is changed.
      const LONG r = MdfSetKeywordGrowing(ctx.url, keyword.c_str(), value.c_str(), block, size);
      if (r == MD_SET_NO_MEMORY) return -1;
      return r == MD_SET_DONE ? 0 : 1;
    }
    if (set && keyword == "INCLUDE") {
      if (ctx.depth == 0 && parseInclude(value, block, size, ctx) != 0) return -1;
    } else if (set && MdfSetKeywordGrowing(ctx.url, keyword.c_str(), value.c_str(), block, size) == MD_SET_NO_MEMORY) {
      return -1;
    }
    // Steps over one line-end character. After a CR LF pair the next line is the empty one between
    // the two, which splitLine turns down.
    start = end + 1;
  }
  return 0;
}

LONG MdfParseTextWith(const char* text, size_t length, MdWindowInfo** block, DWORD* size, const MdParseContext& ctx) {
  return MdfParseLines(text, length, block, size, ctx, MD_PARSE_ALL);
}

LONG MdfParseWindowInfoText(const char* text, size_t length, MdWindowInfo** block, DWORD* size,
                            const UraUrlOptions* url) {
  // The added 0x1A gives the text the same ending as one from MdfReadWholeFile.
  std::string copy(text, length);
  copy += kEndOfFile;
  return MdfParseTextWith(copy.data(), copy.size(), block, size, MdParseContext{url, 0, MdfReadWholeFile, nullptr});
}

// Returns 0 with the text, -1 when there is no memory for the carrier, or -2 when the file cannot
// be opened or read. Only a file that opened and then failed is logged.
LONG MdfReadWholeFile(const char* name, const UraUrlOptions* url, std::string& text, void*) {
  WCT* carrier = static_cast<WCT*>(MdwHeapAlloc(sizeof(WCT)));
  if (!carrier) return -1;
  // The WCT serves only to bring the URL options to MdwOpenFile, and is freed as soon as that call
  // returns.
  carrier->urlOptions = const_cast<UraUrlOptions*>(url);
  DWORD size = 0;
  const MdFile file = MdwOpenFile(name, &size, MD_OPEN_READ, carrier);
  MdwHeapFree(carrier);
  if (file == MD_FILE_FAILED) return -2;
  if (size == INVALID_FILE_SIZE) {
    // No size, no whole-file read: the buffer would be sized from -1.
    MdwCloseReadFile(file);
    warnUnreadable(name);
    return -2;
  }
  // One byte more than the file: 10 bytes give a text of 11, and an empty file a text of 1.
  text.assign(size + 1, kEndOfFile);
  DWORD done = 0;
  LONG result = 0;
  while (done < size) {
    const MdFileTransfer transfer{file, text.data() + done, size - done};
    const LONG got = MdwReadFile(&transfer);
    if (got < 0) {
      result = -3;
      break;
    }
    if (got == 0) break;  // a short read: what came is parsed
    done += static_cast<DWORD>(got);
  }
  MdwCloseReadFile(file);
  if (result != 0) {
    warnUnreadable(name);
    return -2;
  }
  // Bytes that never came hold 0x1A, which ends a line.
  return 0;
}

LONG MdfParseWindowInfoFile(const char* name, MdWindowInfo** block, DWORD* size, const UraUrlOptions* url) {
  const int check = MdfCheckMode();
  std::string text;
  const LONG read = MdfReadWholeFile(name, url, text, nullptr);
  MdfShowWindowInfoName(name, read == 0);
  if (read == -1) return -1;
  if (read != 0) return -2;
  const MdParseContext ctx{url, 0, MdfReadWholeFile, nullptr};
  // The check runs before the block is touched, so a refused file leaves it as it was. It gets the
  // file's own bytes, without the added 0x1A.
  if (check != 0 && MdfCheckWindowInfo(name, text.data(), text.size() - 1, ctx) < 0) return -3;
  return MdfParseTextWith(text.data(), text.size(), block, size, ctx) == 0 ? 0 : -1;
}
