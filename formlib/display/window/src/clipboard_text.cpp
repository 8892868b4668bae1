// Text to and from the clipboard (CF_TEXT, or CF_UNICODETEXT for the wide
// windows of Unicode sessions) and the state of the session menu's items,
// the paste item greyed while the clipboard holds no text.
#include <cstring>

#include "window_layer.h"

namespace {

UINT textFormat(HWND window) { return IsWindowUnicode(window) ? CF_UNICODETEXT : CF_TEXT; }

// The text's length in bytes up to its terminator, or up to the block's
// end when another program's data has none.
DWORD textLength(const BYTE* text, size_t size, bool wide) {
  if (!wide) {
    const void* end = std::memchr(text, 0, size);
    return static_cast<DWORD>(end ? static_cast<const BYTE*>(end) - text : size);
  }
  size_t i = 0;
  while (i + 1 < size && (text[i] || text[i + 1])) i += 2;
  return static_cast<DWORD>(i);
}

// A copy of the clipboard's data with two zero bytes after it.
BYTE* copyData(HANDLE data, size_t* size) {
  const void* locked = GlobalLock(data);
  if (!locked) return nullptr;
  *size = GlobalSize(data);
  auto* copy = static_cast<BYTE*>(MdwHeapAlloc(*size + 2));
  if (copy) std::memcpy(copy, locked, *size);
  GlobalUnlock(data);
  return copy;
}

}  // namespace

LONG MdwGetClipboardText(HWND window, UINT format, MdClipboardText** block) {
  *block = nullptr;
  if (!IsClipboardFormatAvailable(format)) return 1;
  if (!OpenClipboard(window)) return -1;
  const UINT taken = textFormat(window);
  HANDLE data = GetClipboardData(taken);
  size_t size = 0;
  BYTE* text = data ? copyData(data, &size) : nullptr;
  CloseClipboard();
  if (!text) return -1;
  auto* made = static_cast<MdClipboardText*>(MdwHeapAlloc(sizeof(MdClipboardText)));
  if (!made) {
    MdwHeapFree(text);
    return -1;
  }
  made->format = format;
  made->length = textLength(text, size, taken == CF_UNICODETEXT);
  made->text = text;
  *block = made;
  return 0;
}

LONG MdwSetClipboardText(const void* text, HWND window) {
  if (!OpenClipboard(window)) return -1;
  if (!EmptyClipboard()) {
    CloseClipboard();
    return -1;
  }
  const SIZE_T size = HeapSize(MdwState().heap, 0, text);
  LONG answer = -1;
  if (size != static_cast<SIZE_T>(-1)) {
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, size);
    if (void* locked = copy ? GlobalLock(copy) : nullptr) {
      std::memcpy(locked, text, size);
      GlobalUnlock(copy);
      if (SetClipboardData(textFormat(window), copy)) {
        answer = 0;
      } else {
        GlobalFree(copy);
      }
    } else if (copy) {
      GlobalFree(copy);
    }
  }
  CloseClipboard();
  return answer;
}

LONG MdwFreeClipboardText(MdClipboardText* block) {
  if (!block) return 0;
  if (block->text) MdwHeapFree(block->text);
  return MdwHeapFree(block);
}

void MdwSetPasteItem(PCT* block) {
  const MdMenuRecord* menu = block ? block->menuRecord : nullptr;
  if (!menu || !menu->bar) return;
  const WORD paste = menu->specialCommands[MD_MENU_PASTE_KIND - MD_MENU_SPECIAL_FIRST];
  if (!paste) return;
  EnableMenuItem(menu->bar, paste, MF_BYCOMMAND | (IsClipboardFormatAvailable(CF_TEXT) ? MF_ENABLED : MF_GRAYED));
}

LONG MdwEnableMenuItem(PCT* block, WORD item, int grey) {
  const MdMenuRecord* menu = block ? block->menuRecord : nullptr;
  if (!menu || !menu->bar) return -1;
  const UINT by = item < 100 ? MF_BYPOSITION : MF_BYCOMMAND;
  if (EnableMenuItem(menu->bar, item, by | (grey ? MF_GRAYED : MF_ENABLED)) == -1) return -1;
  if (block->session) DrawMenuBar(block->session->frameWindow);
  return 0;
}
