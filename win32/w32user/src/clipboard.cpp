// The clipboard of the process: open by one thread at a time, owned by the
// window that emptied it, holding movable memory blocks by format, with the
// text formats converted on demand (CF_TEXT and CF_OEMTEXT in code page 932,
// CF_UNICODETEXT in UTF-16).
#include <algorithm>
#include <cstring>

#include "internal.h"

namespace zun::user {

namespace {

// Serves the Win32 clipboard calls from one process-wide table of format and handle pairs, kept
// under the state lock. A thread opens the table, empties it so that its window becomes the owner,
// sets blocks and closes it; emptying, setting, reading and enumerating first go through
// openedByMe. A text format absent from data is made from a present one on its first read and
// cached in converted until the next set or empty. Messages to the owner are sent after the lock
// is released.
struct Clipboard {
  DWORD openThread = 0;
  HWND openWindow = nullptr;
  HWND owner = nullptr;
  // Each format appears once; a null handle stands for data the owner has promised.
  std::vector<std::pair<UINT, HANDLE>> data;       // as set, in order
  std::vector<std::pair<UINT, HANDLE>> converted;  // made on demand from a text format
  std::map<std::u16string, UINT> names;            // registered formats by upper-case name
  std::map<UINT, std::string> nameOf;
};

Clipboard& clipboard() {
  static Clipboard* c = new Clipboard;  // guarded by the state lock
  return *c;
}

bool isTextFormat(UINT f) { return f == CF_TEXT || f == CF_OEMTEXT || f == CF_UNICODETEXT; }

// Formats whose data are drawing objects rather than memory blocks.
bool isObjectFormat(UINT f) {
  return f == CF_BITMAP || f == CF_PALETTE || f == CF_ENHMETAFILE || f == CF_DSPBITMAP || f == CF_DSPENHMETAFILE ||
         (f >= CF_GDIOBJFIRST && f <= CF_GDIOBJFIRST + 0xFF);
}

// Null means the format is absent, while a pointer to a null handle means it is promised. The
// pointer goes stale once the list grows or is cleared.
HANDLE* slotOf(std::vector<std::pair<UINT, HANDLE>>& list, UINT f) {
  for (auto& [format, h] : list) {
    if (format == f) return &h;
  }
  return nullptr;
}

bool hasData(UINT f) { return slotOf(clipboard().data, f) != nullptr; }

// The text format that a missing text format is made from.
UINT sourceFor(UINT f) {
  // Only data is consulted, so a conversion is never made from another conversion. With CF_TEXT
  // alone set, CF_OEMTEXT gets CF_TEXT and CF_TEXT itself gets 0.
  if (!isTextFormat(f) || hasData(f)) return 0;
  for (UINT source : {CF_UNICODETEXT, CF_TEXT, CF_OEMTEXT}) {
    if (source != f && hasData(source)) return source;
  }
  return 0;
}

void freeData(UINT f, HANDLE h) {
  if (h && !isObjectFormat(f)) GlobalFree(h);
}

void freeAll(Clipboard& c) {
  for (auto& [f, h] : c.data) freeData(f, h);
  for (auto& [f, h] : c.converted) freeData(f, h);
  c.data.clear();
  c.converted.clear();
}

bool openedByMe() {
  if (clipboard().openThread != currentThreadId()) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return false;
  }
  return true;
}

HGLOBAL blockWith(const void* bytes, size_t size) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!h) return nullptr;
  void* p = GlobalLock(h);
  std::memcpy(p, bytes, size);
  GlobalUnlock(h);
  return h;
}

// The text of a block up to its terminating zero (or its end).
template <class Char>
std::basic_string<Char> textOfBlock(HANDLE h) {
  const SIZE_T size = GlobalSize(h);
  const auto* p = static_cast<const Char*>(GlobalLock(h));
  if (!p) return {};
  // Whole characters only: 7 bytes read as UTF-16 give 3. The count bounds the scan, so a block
  // without a terminating zero is not read past its end.
  const size_t count = size / sizeof(Char);
  size_t n = 0;
  while (n < count && p[n]) ++n;
  std::basic_string<Char> text(p, n);
  GlobalUnlock(h);
  return text;
}

// Every conversion passes through UTF-16, and the zero that textOfBlock dropped is put back:
// CF_TEXT "AB" becomes three units, a 6-byte block.
HGLOBAL convertText(UINT from, HANDLE source, UINT to) {
  std::u16string wide =
      from == CF_UNICODETEXT ? textOfBlock<char16_t>(source) : wideFromAnsi(textOfBlock<char>(source));
  if (to == CF_UNICODETEXT) {
    wide.push_back(u'\0');
    return blockWith(wide.data(), wide.size() * sizeof(char16_t));
  }
  std::string ansi = ansiFromWide(wide);
  ansi.push_back('\0');
  return blockWith(ansi.data(), ansi.size());
}

}  // namespace

}  // namespace zun::user

using namespace zun::user;

W32API BOOL WINAPI OpenClipboard(HWND hWndNewOwner) {
  Lock lock(state().mutex);
  if (hWndNewOwner && !findWindow(hWndNewOwner)) return FALSE;
  Clipboard& c = clipboard();
  // The same thread may open again; that only replaces the window, and there is no count, so one
  // close ends it.
  if (c.openThread && c.openThread != currentThreadId()) return SetLastError(ERROR_ACCESS_DENIED), FALSE;
  c.openThread = currentThreadId();
  c.openWindow = hWndNewOwner;
  return TRUE;
}

W32API BOOL WINAPI CloseClipboard(void) {
  Lock lock(state().mutex);
  if (!openedByMe()) return FALSE;
  clipboard().openThread = 0;
  clipboard().openWindow = nullptr;
  return TRUE;
}

W32API BOOL WINAPI EmptyClipboard(void) {
  HWND oldOwner = nullptr;
  {
    Lock lock(state().mutex);
    if (!openedByMe()) return FALSE;
    Clipboard& c = clipboard();
    oldOwner = c.owner;
    freeAll(c);
    c.owner = c.openWindow;
    if (!findWindowQuiet(oldOwner)) oldOwner = nullptr;
  }
  if (oldOwner) sendMessage(oldOwner, WM_DESTROYCLIPBOARD, 0, 0, false, 0, INFINITE, nullptr);
  return TRUE;
}

W32API HANDLE WINAPI SetClipboardData(UINT uFormat, HANDLE hMem) {
  Lock lock(state().mutex);
  if (!openedByMe()) return nullptr;
  if (uFormat == 0) return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
  Clipboard& c = clipboard();
  // A null block promises the data on WM_RENDERFORMAT; only the owner can keep that promise.
  if (!hMem && !c.owner) return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
  if (HANDLE* slot = slotOf(c.data, uFormat)) {
    // Setting the same handle again must not free it, or the table would keep a dead block.
    if (*slot != hMem) freeData(uFormat, *slot);
    *slot = hMem;
  } else {
    c.data.emplace_back(uFormat, hMem);
  }
  // Conversions were made from the earlier data. Handles that GetClipboardData returned from this
  // cache are invalid after this.
  for (auto& [f, h] : c.converted) freeData(f, h);
  c.converted.clear();
  // Returning a null hMem is success for a promise; the zero error code tells it from a failure.
  SetLastError(0);
  return hMem;
}

W32API HANDLE WINAPI GetClipboardData(UINT uFormat) {
  HWND renderer = nullptr;
  {
    Lock lock(state().mutex);
    if (!openedByMe()) return nullptr;
    Clipboard& c = clipboard();
    if (HANDLE* slot = slotOf(c.data, uFormat)) {
      if (*slot) return *slot;
      renderer = c.owner;
    }
  }
  if (renderer) {
    // Delayed rendering: the owner sets the data now.
    sendMessage(renderer, WM_RENDERFORMAT, uFormat, 0, false, 0, INFINITE, nullptr);
    Lock lock(state().mutex);
    // The list may have changed while the lock was free, so the earlier slot pointer cannot be
    // used.
    HANDLE* slot = slotOf(clipboard().data, uFormat);
    return slot ? *slot : nullptr;
  }
  Lock lock(state().mutex);
  Clipboard& c = clipboard();
  if (HANDLE* made = slotOf(c.converted, uFormat)) return *made;
  const UINT source = sourceFor(uFormat);
  if (!source) return nullptr;
  HANDLE from = *slotOf(c.data, source);
  if (!from) return nullptr;
  HGLOBAL made = convertText(source, from, uFormat);
  if (made) c.converted.emplace_back(uFormat, made);
  return made;
}

W32API BOOL WINAPI IsClipboardFormatAvailable(UINT format) {
  Lock lock(state().mutex);
  return hasData(format) || sourceFor(format) != 0;
}

W32API int WINAPI CountClipboardFormats(void) {
  Lock lock(state().mutex);
  int n = static_cast<int>(clipboard().data.size());
  // Counts what could be converted without converting it: CF_UNICODETEXT alone gives 3.
  for (UINT f : {CF_TEXT, CF_OEMTEXT, CF_UNICODETEXT}) {
    if (sourceFor(f)) ++n;
  }
  return n;
}

W32API UINT WINAPI EnumClipboardFormats(UINT format) {
  Lock lock(state().mutex);
  if (!openedByMe()) return 0;
  std::vector<UINT> all;
  for (auto& [f, h] : clipboard().data) all.push_back(f);
  for (UINT f : {CF_TEXT, CF_OEMTEXT, CF_UNICODETEXT}) {
    if (sourceFor(f)) all.push_back(f);
  }
  SetLastError(0);
  if (format == 0) return all.empty() ? 0 : all.front();
  // The list is rebuilt per call and format marks the place. With only CF_UNICODETEXT set,
  // successive calls give CF_UNICODETEXT, CF_TEXT, CF_OEMTEXT, then 0.
  auto it = std::find(all.begin(), all.end(), format);
  return (it == all.end() || it + 1 == all.end()) ? 0 : *(it + 1);
}

W32API HWND WINAPI GetClipboardOwner(void) {
  Lock lock(state().mutex);
  return clipboard().owner;
}

W32API HWND WINAPI GetOpenClipboardWindow(void) {
  Lock lock(state().mutex);
  return clipboard().openThread ? clipboard().openWindow : nullptr;
}

W32API UINT WINAPI RegisterClipboardFormatA(LPCSTR lpszFormat) {
  if (!lpszFormat || !*lpszFormat) return SetLastError(ERROR_INVALID_PARAMETER), 0;
  State& s = state();
  Lock lock(s.mutex);
  Clipboard& c = clipboard();
  const std::u16string key = upperAscii(wideFromAnsi(lpszFormat));
  auto it = c.names.find(key);
  if (it != c.names.end()) return it->second;
  const UINT id = s.nextAtom++;
  c.names.emplace(key, id);
  c.nameOf.emplace(id, lpszFormat);
  return id;
}

W32API int WINAPI GetClipboardFormatNameA(UINT format, LPSTR lpszFormatName, int cchMaxCount) {
  Lock lock(state().mutex);
  auto it = clipboard().nameOf.find(format);
  if (it == clipboard().nameOf.end() || !lpszFormatName || cchMaxCount <= 0) return 0;
  // One place is kept for the zero; cchMaxCount is above 0 here, so the subtraction cannot wrap. A
  // size of 4 cuts "Shape" to "Sha" and returns 3.
  const size_t n = std::min(it->second.size(), static_cast<size_t>(cchMaxCount - 1));
  std::memcpy(lpszFormatName, it->second.data(), n);
  lpszFormatName[n] = '\0';
  return static_cast<int>(n);
}
