/*
 * Reads a window handle from the first 32 bits of the caller's block and posts that window the
 * cancel message without waiting.
 */
#include <cstring>

#include "q9tvmd11/q9tvmd11.h"
#include "w32user/w32user.h"

namespace {
constexpr UINT kCancelMessage = 0x502;
}

ZUN_EXPORT LONG WINAPI DoldACancelEx(const void* block) {
  if (!block) return -1;
  DWORD number;
  // Copied bytewise, as the block may be unaligned.
  std::memcpy(&number, block, sizeof number);
  HWND window = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(number));
  if (!number || !IsWindow(window)) return -1;
  return PostMessageA(window, kCancelMessage, 0, 0) ? 0 : -1;
}
