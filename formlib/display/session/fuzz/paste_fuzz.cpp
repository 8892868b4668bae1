// Clipboard text is outside input: another program puts it there. The
// paste of it into the current field, in every session kind. The first
// bytes choose the session's code (0), the field's cells, size mode and
// direction (1), the cursor, insert mode and the field's first-input and
// placeholder marks (2); the rest is the clipboard's text. The field's
// cells are exactly its length, so that a paste writing past the field is
// caught.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "cell_operations.h"
#include "clipboard_edit.h"
#include "navigation.h"
#include "window_layer.h"

namespace {

struct Windows {
  HWND narrow = nullptr;
  HWND wide = nullptr;
};

const Windows* setUp() {
  static const Windows* made = []() -> const Windows* {
    if (!MdwAttach(GetModuleHandleA(nullptr))) return nullptr;
    MdwLoadIconv();
    auto* w = new Windows;
    w->narrow = CreateWindowExA(0, "STATIC", "paste", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    w->wide = CreateWindowExW(0, u"STATIC", u"paste", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    return w->narrow && w->wide ? w : nullptr;
  }();
  return made;
}

void putClipboard(HWND window, UINT format, const uint8_t* text, size_t size) {
  if (!OpenClipboard(window)) return;
  EmptyClipboard();
  if (HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size + 2)) {
    if (void* p = GlobalLock(g)) {
      if (size) std::memcpy(p, text, size);
      GlobalUnlock(g);
    }
    if (!SetClipboardData(format, g)) GlobalFree(g);
  }
  CloseClipboard();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Windows* windows = setUp();
  if (size < 3 || !windows) return 0;
  const BYTE kind = data[0] & 3;
  const WORD cellCount = static_cast<WORD>(1 + (data[1] & 0x3F));
  auto session = std::make_unique<WCT>();
  std::memcpy(session->links.tag, "WCT ", 4);
  session->stateFlags = MD_WCT_SOUND_OFF;
  session->doubleSpace = 0x8140;
  session->insertMode = data[2] >> 7;
  session->codeKind = kind == 3 ? MD_CODE_KIND_UNICODE : 0;
  session->conversionOption = kind == 1 ? 1 : kind == 2 ? 5 : 0;
  session->recordCodeKind = kind == 2 ? 5 : kind == 1 ? 1 : 0;
  session->frameWindow = kind == 3 ? windows->wide : windows->narrow;
  MdFieldState state{};
  state.flags = static_cast<BYTE>(data[2] & (MD_FF_FIRST_CLEARS | MD_FF_PLACEHOLDER));
  auto io = std::make_unique<PCT>();
  io->session = session.get();
  io->fieldStates = &state;
  io->fieldStateCount = 1;
  io->currentElement = 1;
  io->fieldKind = data[1] & 0x80 ? 3 : 1;
  io->sizeMode = static_cast<BYTE>((data[1] >> 6) & 1);
  io->numericSettings = data[2] & 0x40 ? MD_FIELD_RIGHT_TO_LEFT : 0;
  std::vector<MdDisplayCell> cells(cellCount);
  for (MdDisplayCell& c : cells) MdfMakeFiller(&c);
  io->cellBuffer = cells.data();
  io->cellBufferSize = static_cast<DWORD>(cells.size() * sizeof(MdDisplayCell));
  io->cellCount = cellCount;
  io->cursorIndex = static_cast<WORD>((data[2] & 0x3F) % cellCount);
  putClipboard(session->frameWindow, kind == 3 ? CF_UNICODETEXT : CF_TEXT, data + 3, size - 3);
  MdfPaste(io.get());
  io->cellBuffer = nullptr;
  return 0;
}
