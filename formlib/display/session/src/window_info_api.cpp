// The window-information calls: a window-information file read into a
// handle without a display session. They take no API lock.
#include <cstdio>
#include <cstring>

#include "session_helpers.h"
#include "window_info.h"
#include "window_layer.h"

// The handle: the block, its size, and the caller's URL options, which the
// reads of the open use.
struct DoldEnvHandle {
  // DoldEnvClose frees the block with the handle. DoldEnvWrite may replace the pointer when the
  // block is enlarged, so no copy of it may be kept across a write.
  MdWindowInfo* block;
  WORD size;
  // Only the pointer is kept here, not a copy; what later writes use is the record that
  // makeUrlAccess or the file put on the block.
  const UraUrlOptions* url;
};

namespace {

constexpr size_t kNameBuffer = 2048;

void setError(LONG* error, LONG code) {
  if (error) *error = code;
}

// The name with the suffix: after the '.' among its last four characters,
// or after a '.' appended.
void applySuffix(char* name, const char* suffix) {
  // With the suffix "DSP", "MENU.TXT" has its dot at 4 and becomes "MENU.DSP"; "MAINMENU" has no
  // dot in its last four characters and becomes "MAINMENU.DSP".
  size_t n = std::strlen(name);
  char* dot = nullptr;
  if (n > 4) {
    for (size_t i = n - 4; i < n; ++i) {
      if (name[i] == '.') dot = name + i;
    }
  }
  if (dot) {
    n = static_cast<size_t>(dot - name) + 1;
  } else if (n <= kNameBuffer - 5) {
    name[n++] = '.';
  }
  // Three suffix bytes and the terminator must fit: at n = 2044 they take 2044 to 2047, the last
  // bytes of the buffer. With a larger n the name is only terminated.
  if (n <= kNameBuffer - 4) {
    std::memcpy(name + n, suffix, 3);
    name[n + 3] = '\0';
  } else {
    name[n] = '\0';
  }
}

// A parse of one candidate: 0 parsed, 1 not there, -1 memory.
int parseCandidate(const char* name, MdWindowInfo** block, DWORD* size, const UraUrlOptions* url) {
  const LONG r = MdfParseWindowInfoFile(name, block, size, url);
  if (r == 0) return 0;
  return r == -1 ? -1 : 1;
}

// The three ways in order; 0 parsed, 1 none found, -1 memory.
int parseFirstFound(const char* name, const char* folders, LONG searchMode, MdWindowInfo** block, DWORD* size,
                    const UraUrlOptions* url) {
  // Only the result 1, not there, moves on to the next way. Success and memory shortage both end
  // the search at once, so a later candidate cannot hide a shortage.
  if (searchMode == DOLD_ENV_SEARCH_DOLMDIR) {
    char* located = nullptr;
    if (MdfLocateWindowInfo(name, &located, url) != 0) return -1;
    const int r = parseCandidate(located, block, size, url);
    MdwHeapFree(located);
    if (r <= 0) return r;
  }
  if (folders && folders[0]) {
    const DWORD resultSize = static_cast<DWORD>(MAX_PATH + std::strlen(folders) + std::strlen(name) + 1);
    auto* resolved = static_cast<char*>(MdwHeapAlloc(resultSize));
    if (!resolved) return -1;
    // r starts at 1 so that a name which MdfResolvePath cannot place in the folders counts as not
    // there and the plain name is still tried.
    int r = 1;
    if (MdfResolvePath(folders, name, resolved, resultSize, url) == 0) r = parseCandidate(resolved, block, size, url);
    MdwHeapFree(resolved);
    if (r <= 0) return r;
  }
  return parseCandidate(name, block, size, url);
}

// The block's URL access settings from the caller's options, when the file
// gave none.
bool makeUrlAccess(MdWindowInfo* block, const UraUrlOptions* url) {
  // Settings from the file win as a whole: when a single URL keyword made the record, none of the
  // caller's values are merged in.
  if (!url || block->urlAccess) return true;
  auto* access = static_cast<UraUrlOptions*>(MdwHeapAlloc(sizeof(UraUrlOptions)));
  if (!access) return false;
  // The record is attached before its texts are copied, so after a failed copy it is still
  // reachable from the block that DoldEnvOpen then frees.
  block->urlAccess = access;
  const LPCSTR texts[] = {url->UserName, url->Password, url->ServerBaseName, url->ProxyName, url->ProxyBypass};
  LPCSTR* fields[] = {&access->UserName, &access->Password, &access->ServerBaseName, &access->ProxyName,
                      &access->ProxyBypass};
  for (size_t i = 0; i < 5; ++i) {
    if (!texts[i]) continue;
    *fields[i] = MdfHeapCopy(texts[i]);
    if (!*fields[i]) return false;
  }
  access->NoCacheSwitch = url->NoCacheSwitch;
  access->ProxyMode = url->ProxyMode;
  return true;
}

// The error of missing arguments, 0 when all are there.
LONG argumentError(const DoldEnvHandle* handle, const char* keyword, const void* third, LONG thirdMissing) {
  if (!handle) return DOLD_ENV_NO_HANDLE;
  if (!keyword || !keyword[0]) return DOLD_ENV_BAD_KEYWORD;
  return third ? 0 : thirdMissing;
}

// Six bytes hold the largest WORD, "65535", and its terminator; the caller's buffer must have that
// much room.
void writeNumber(char* output, WORD value) { std::snprintf(output, 6, "%u", static_cast<unsigned>(value)); }

// The keyword only has to begin with the name, so "MENUBAR=" is read as "MENUBAR". None of the
// window names is a prefix of another.
bool startsWith(const char* keyword, const char* name) { return std::strncmp(keyword, name, std::strlen(name)) == 0; }

}  // namespace

DoldEnvHandle* DoldEnvOpen(LONG_PTR, LONG_PTR, const char* name, const char* folders, const char* suffix,
                           LONG searchMode, LONG* error, const UraUrlOptions* url) {
  setError(error, 0);
  if (!name || !name[0]) {
    setError(error, DOLD_ENV_NO_NAME);
    return nullptr;
  }
  // A name that fills the buffer would lose its terminator.
  if (strnlen(name, kNameBuffer) >= kNameBuffer) {
    setError(error, DOLD_ENV_NOT_FOUND);
    return nullptr;
  }
  auto* handle = static_cast<DoldEnvHandle*>(MdwHeapAlloc(sizeof(DoldEnvHandle)));
  auto* fullName = static_cast<char*>(MdwHeapAlloc(kNameBuffer));
  MdWindowInfo* block = MdfNewWindowInfo();
  DWORD size = MD_WINFO_BLOCK_STEP;
  // -1 stands until the parse has run, so a failed allocation ends as DOLD_ENV_NO_MEMORY below.
  int found = -1;
  if (handle && fullName && block) {
    std::strcpy(fullName, name);
    if (suffix) applySuffix(fullName, suffix);
    found = parseFirstFound(fullName, folders, searchMode, &block, &size, url);
  }
  if (fullName) MdwHeapFree(fullName);
  const bool ok = found == 0 && makeUrlAccess(block, url);
  if (!ok) {
    setError(error, found == 1 ? DOLD_ENV_NOT_FOUND : DOLD_ENV_NO_MEMORY);
    if (handle) MdwHeapFree(handle);
    MdfFreeWindowInfo(block);
    return nullptr;
  }
  *handle = DoldEnvHandle{block, static_cast<WORD>(size), url};
  return handle;
}

LONG DoldEnvWrite(DoldEnvHandle* handle, const char* keyword, const char* value, LONG_PTR, LONG* error) {
  LONG code = argumentError(handle, keyword, value, DOLD_ENV_NO_VALUE);
  if (code == 0) {
    // A DWORD copy, because the growing call takes one by address. It is stored back whatever the
    // result, since the block may have grown before the setting failed.
    DWORD size = handle->size;
    const LONG r = MdfSetKeywordGrowing(handle->block->urlAccess, keyword, value, &handle->block, &size);
    handle->size = static_cast<WORD>(size);
    if (r == MD_SET_UNKNOWN) code = DOLD_ENV_BAD_KEYWORD;
    if (r == MD_SET_NO_MEMORY) code = DOLD_ENV_NO_MEMORY;
  }
  setError(error, code);
  return code ? -1 : 0;
}

LONG DoldEnvRead(DoldEnvHandle* handle, const char* keyword, char* output, LONG_PTR, LONG* error) {
  const LONG code = argumentError(handle, keyword, output, DOLD_ENV_NO_BUFFER);
  setError(error, code);
  if (code) return -1;
  const MdWindowInfo* b = handle->block;
  if (startsWith(keyword, "MENUBAR")) {
    const char c = b->menuBar;
    output[0] = c == 0 ? '0' : c == 'N' ? 'N' : c == 'F' ? 'F' : 'Y';
    output[1] = '\0';
    return 0;
  }
  if (startsWith(keyword, "AUTOACTIVATE")) {
    output[0] = b->autoActivate ? b->autoActivate : '0';
    output[1] = '\0';
    return 0;
  }
  static const char* const kWindowKeywords[2][4] = {{"WINPOSX", "WINPOSY", "WINSIZEX", "WINSIZEY"},
                                                    {"WINPOSCX", "WINPOSCY", "WINSIZECX", "WINSIZECY"}};
  for (int cells = 0; cells < 2; ++cells) {
    for (int i = 0; i < 4; ++i) {
      if (!startsWith(keyword, kWindowKeywords[cells][i])) continue;
      const WORD value = b->window[i];
      const bool inCells = b->cellForms & (1u << i);
      // A nonzero value is given out only under the form it was set in: after WINPOSCX 3, bit 0 of
      // cellForms is set and WINPOSX does not get the 3. Zero is written for both forms.
      if (value != 0 && inCells != (cells == 1)) {
        setError(error, DOLD_ENV_BAD_KEYWORD);
        return 0;
      }
      writeNumber(output, value);
      return 0;
    }
  }
  setError(error, DOLD_ENV_BAD_KEYWORD);
  return -1;
}

LONG DoldEnvClose(DoldEnvHandle* handle, LONG_PTR, LONG* error) {
  setError(error, 0);
  if (!handle) {
    setError(error, DOLD_ENV_NO_HANDLE);
    return -1;
  }
  MdfFreeWindowInfo(handle->block);
  MdwHeapFree(handle);
  return 0;
}
