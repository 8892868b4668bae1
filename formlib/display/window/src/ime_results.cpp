// The input method's result strings: read from the session window's input
// context into a shareable block, then cut into runs of one width class
// that go to the field logic as string-input events (code 1).
#include <cstring>
#include <vector>

#include "ime_entries.h"
#include "session_calls.h"
#include "window_layer.h"

namespace {

constexpr BYTE kStringInput = 2;
constexpr BYTE kWide = 2;
constexpr BYTE kNarrow = 1;
constexpr BYTE kFromEscapes = 1;
constexpr size_t kGetaEscapeBytes = 7;

// Routes one run; false when its heap block could not be had. The
// dispatcher owns the block from then on.
bool routeRun(WCT* session, PCT* block, const void* text, size_t bytes, WORD characters, BYTE cls, BYTE detail,
              size_t room) {
  auto* copy = static_cast<BYTE*>(MdwHeapAlloc(room));
  if (!copy) return false;
  std::memcpy(copy, text, bytes);
  MdRequestNode event{};
  MdEventFields& e = event.body.event;
  e.setKindAndClass(kStringInput, cls);
  e.detail = detail;
  e.length = characters;
  e.x = reinterpret_cast<LONG_PTR>(copy);
  MdwRouteRequest(MD_CODE_KEY, &event, session, block);
  return true;
}

bool wide(WCT* session, WCHAR c) {
  const MdCharWidthRequest request{session, c};
  return MdwCharWidthClass(&request) == 2;
}

// The characters before the end mark, never past the block: a block from
// another sender may lack the mark.
void sendUnicode(WCT* session, PCT* block, const WCHAR* text, size_t blockBytes) {
  size_t total = 0;
  while (total < blockBytes / sizeof(WCHAR) && text[total]) ++total;
  const size_t room = (total + 1) * 4;
  for (size_t at = 0; at < total;) {
    const bool runWide = wide(session, text[at]);
    size_t end = at + 1;
    while (end < total && wide(session, text[end]) == runWide) ++end;
    if (!routeRun(session, block, text + at, (end - at) * sizeof(WCHAR), static_cast<WORD>(end - at),
                  runWide ? kWide : kNarrow, 0, room))
      return;
    at = end;
  }
}

bool lead(const BYTE* text, size_t at, size_t total) {
  return at + 1 < total && MdwGetCharType(text + at) == MD_CHAR_LEAD;
}

// The geta-mark escapes at the start of the text, decoded into one run.
size_t sendEscapes(WCT* session, PCT* block, const BYTE* text, size_t total, size_t room, bool* failed) {
  std::vector<BYTE> decoded(total / kGetaEscapeBytes * 2 + 2);
  const LONG consumed = MdwDecodeGetaEscapes(text, decoded.data());
  if (consumed <= 0) return 0;
  const WORD characters = static_cast<WORD>(consumed / kGetaEscapeBytes);
  *failed = !routeRun(session, block, decoded.data(), characters * 2u, characters, kWide, kFromEscapes, room);
  return static_cast<size_t>(consumed);
}

void sendAnsi(WCT* session, PCT* block, const BYTE* text, size_t blockBytes) {
  const size_t total = strnlen(reinterpret_cast<const char*>(text), blockBytes);
  const size_t room = (total + 1) * 4;
  size_t at = 0;
  // The decoder reads up to the end mark, which the block must then hold.
  if (session->drawing.specialFonts[0] && total < blockBytes && MdwIsQirImeActiveNow()) {
    bool failed = false;
    at = sendEscapes(session, block, text, total, room, &failed);
    if (failed) return;
  }
  while (at < total) {
    const bool runWide = lead(text, at, total);
    size_t end = at;
    WORD characters = 0;
    while (end < total && lead(text, end, total) == runWide) {
      end += runWide ? 2 : 1;
      ++characters;
    }
    if (!routeRun(session, block, text + at, end - at, characters, runWide ? kWide : kNarrow, 0, room)) return;
    at = end;
  }
}

}  // namespace

LRESULT MdwReadImeResult(HWND window, HWND sessionWindow, bool unicode) {
  HIMC context = MdwImmGetContext(sessionWindow);
  if (!context) return 0;
  const LONG bytes = unicode ? MdwImmGetCompositionStringW(context, GCS_RESULTSTR, nullptr, 0)
                             : MdwImmGetCompositionStringA(context, GCS_RESULTSTR, nullptr, 0);
  // Room for the string and its end mark, zeroed.
  const SIZE_T size = bytes > 0 ? (unicode ? static_cast<SIZE_T>(bytes) * 2 : static_cast<SIZE_T>(bytes) + 1) : 0;
  HGLOBAL block = size ? GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE | GMEM_ZEROINIT, size) : nullptr;
  void* text = block ? GlobalLock(block) : nullptr;
  if (text) {
    if (unicode)
      MdwImmGetCompositionStringW(context, GCS_RESULTSTR, text, static_cast<DWORD>(bytes));
    else
      MdwImmGetCompositionStringA(context, GCS_RESULTSTR, text, static_cast<DWORD>(bytes));
  }
  MdwImmReleaseContext(sessionWindow, context);
  if (!text) {
    if (block) GlobalFree(block);
    return 0;
  }
  SendMessageA(window, WM_IME_REPORT, IR_STRING, reinterpret_cast<LPARAM>(block));
  GlobalUnlock(block);
  GlobalFree(block);
  return 0;
}

LRESULT MdwSendImeResult(WCT* session, PCT* block, HGLOBAL text) {
  const void* locked = text ? GlobalLock(text) : nullptr;
  if (!locked) return 1;
  const size_t bytes = GlobalSize(text);
  if (session->codeKind == MD_CODE_KIND_UNICODE)
    sendUnicode(session, block, static_cast<const WCHAR*>(locked), bytes);
  else
    sendAnsi(session, block, static_cast<const BYTE*>(locked), bytes);
  GlobalUnlock(text);
  return 1;
}
