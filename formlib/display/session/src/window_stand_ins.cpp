// The least behaviour of window-layer calls whose code has not landed yet:
// no menu is left to destroy, no bitmap loads, and conversions give the
// text unchanged. The window layer's own versions replace them.
#include <cstring>

#include "window_stand_ins.h"

LONG MdwDestroyMenus(void*) { return 0; }

LONG MdwDestroyMenu(void*) { return 0; }

LONG MdwLoadBitmapFile(HWND, void*, const char*, const char*, WCT*) { return -1; }

LONG MdwFreeBitmap(void*) { return 0; }

namespace {

LONG copyUnchanged(MdConversionBlock* block) {
  const DWORD n = block->sourceLength < block->targetSize ? block->sourceLength : block->targetSize;
  std::memmove(block->target, block->source, n);
  block->resultLength = n;
  return 0;
}

}  // namespace

LONG MdwSjisToEuc(WCT*, MdConversionBlock* block) { return copyUnchanged(block); }

LONG MdwAnsiToUcs2(WCT*, MdConversionBlock* block) { return copyUnchanged(block); }

LONG MdwVudToDisplay(WCT*, MdConversionBlock* block) { return copyUnchanged(block); }

LONG MdwDisplayToVud(WCT*, MdConversionBlock* block) { return copyUnchanged(block); }
