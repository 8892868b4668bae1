// Form buttons of the device command stream (command 95): radio buttons and
// check boxes drawn from built-in 1-bit bitmaps written once per output into
// temporary BMP files and handed to the back-end as media images.
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "device_commands.h"

namespace {

// A kind from 1 to 4 and the current dbSize choose one of twelve pictures, and a path slot in the
// command info shows whether that picture already has its file. An empty slot sends control
// through makeButtonFile, which takes its bytes from mpButtonBitmap; drawButton then works from
// the path alone. MpCtl_button holds the module's media lock across both steps, because the slot
// is tested, filled and used as one unit.
const int kSides[3] = {48, 96, 132};

void putLe(std::vector<BYTE>& v, size_t at, DWORD value, int bytes) {
  for (int i = 0; i < bytes; ++i) v[at + i] = BYTE(value >> (8 * i));
}

// Ink test of one pixel (x, y from the top-left) of a button of side n.
bool ink(int kind, int n, int x, int y) {
  // The centre falls between pixels for an even side (23.5 for 48), which keeps the shape
  // symmetric.
  const double c = (n - 1) / 2.0, dx = x - c, dy = y - c;
  const double r = n * 0.42, stroke = n / 16.0 + 1;
  const double d2 = dx * dx + dy * dy;
  if (kind == 1 || kind == 2) {
    const bool ring = d2 <= r * r && d2 >= (r - stroke) * (r - stroke);
    const bool dot = kind == 1 && d2 <= (r * 0.45) * (r * 0.45);
    return ring || dot;
  }
  // Side 48 gives lo 4, hi 43 and w 4, so the frame covers columns 4 to 7 and 40 to 43.
  const int lo = n / 10, hi = n - 1 - n / 10, w = int(stroke);
  const bool inside = x >= lo && x <= hi && y >= lo && y <= hi;
  const bool frame = inside && (x < lo + w || x > hi - w || y < lo + w || y > hi - w);
  // Kind 4 is the empty box; only kind 3 goes on to the tick.
  if (kind == 4 || frame) return frame;
  // The tick: a short stroke down to the lowest point, then a long one up.
  const double px = x / double(n), py = y / double(n);
  // Half the vertical thickness of the tick as a fraction of the side: 0.14 for 48 and about 0.13
  // for 132, so the tick looks alike in each size.
  const double t = 0.09 + stroke / n * 0.6;
  const bool shortLeg = px >= 0.25 && px <= 0.45 && std::abs((py - 0.5) - (px - 0.25)) < t;
  const bool longLeg = px >= 0.42 && px <= 0.78 && std::abs((py - 0.70) + (px - 0.45) * 1.2) < t;
  return shortLeg || longLeg;
}

std::vector<BYTE> buildBitmap(int kind, int n) {
  // BMP rows are padded to 4 bytes: 48 pixels take 8 bytes, 132 take 20.
  const DWORD stride = DWORD((n + 31) / 32 * 4);
  const DWORD offset = 14 + 40 + 8, size = offset + stride * DWORD(n);
  // The zero fill matters: header fields not written below, and the black second palette entry,
  // rely on it.
  std::vector<BYTE> v(size, 0);
  v[0] = 'B';
  v[1] = 'M';
  putLe(v, 2, size, 4);
  putLe(v, 10, offset, 4);
  putLe(v, 14, 40, 4);
  putLe(v, 18, DWORD(n), 4);
  putLe(v, 22, DWORD(n), 4);
  putLe(v, 26, 1, 2);
  putLe(v, 28, 1, 2);
  putLe(v, 34, stride * DWORD(n), 4);
  putLe(v, 38, 3780, 4);
  putLe(v, 42, 3780, 4);
  putLe(v, 46, 2, 4);
  putLe(v, 54, 0x00FFFFFF, 4);  // 0 paper, 1 ink
  for (int y = 0; y < n; ++y) {
    BYTE* row = &v[offset + stride * DWORD(n - 1 - y)];  // bottom-up rows
    for (int x = 0; x < n; ++x)
      if (ink(kind, n, x, y)) row[x / 8] |= BYTE(0x80 >> (x % 8));
  }
  return v;
}

DWORD fileErrorStatus(DWORD error) {
  const int kind = ExMpFilErrorChk(error);
  if (kind == 1) return 0x41B03230u;
  if (kind == 2 || kind == 3) return 0x41B03231u;
  return 0x41B03138u;
}

int buttonFailure(MpStatusContext* s, DWORD word, DWORD error, const char* callee) {
  mpStatus(s, word, LONG(error));
  MP_TRACE(s, "MpCtl_button err rtn", callee, 0);
  return -1;
}

// Writes the button's bitmap into a new temporary "MFB*.bmp" file.
int makeButtonFile(MpStatusContext* s, int kind, int sizeClass, char* path) {
  char folder[EXMP_PATH_SIZE] = {};
  DWORD error = 0;
  if (ExMpFilGetTempPath(folder, &error) != 0)
    return buttonFailure(s, fileErrorStatus(error), error, "ExMpFilGetTempPath");
  // Each pass asks for a fresh temporary name, until its .bmp twin does not exist yet.
  for (;;) {
    char temporary[EXMP_PATH_SIZE] = {};
    if (ExMpFilGetTempFile(folder, "MFB", temporary, &error) != 0)
      return buttonFailure(s, fileErrorStatus(error), error, "ExMpFilGetTempPath");
    // Room for ".bmp" and the closing zero.
    if (std::strlen(temporary) + 5 > EXMP_PATH_SIZE) {
      DeleteFileA(temporary);
      return buttonFailure(s, 0x41B03138u, 0, "ExMpFilGetTempFile");
    }
    std::memcpy(path, temporary, std::strlen(temporary));
    std::memcpy(path + std::strlen(temporary), ".bmp", 5);
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Read before DeleteFileA, which can overwrite the thread's last error.
    const DWORD createError = file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    DeleteFileA(temporary);
    if (file == INVALID_HANDLE_VALUE) {
      // ERROR_FILE_EXISTS and ERROR_ALREADY_EXISTS: the name is taken, so try another.
      if (createError == 80 || createError == 183) continue;
      // The path is the caller's slot; left filled, it would pass for a finished file on the next
      // call.
      path[0] = 0;
      return buttonFailure(s, 0x41B03138u, createError, "CreateFileA");
    }
    DWORD size = 0, written = 0;
    const BYTE* bitmap = mpButtonBitmap(kind, sizeClass, &size);
    if (!WriteFile(file, bitmap, size, &written, nullptr) || written != size)
      MP_TRACE(s, "MpCtl_button err rtn", "WriteFile", GetLastError());
    CloseHandle(file);
    return 0;
  }
}

int drawButton(MpStatusContext* s, DITBL* d, MpDeviceHead* b, const char* path) {
  void* media = mpfmd001_vdget(s, d, b, path, 10, nullptr, 0);
  // No media while pages are being skipped counts as success, with nothing drawn.
  if (!media && d->pageSelectionSkip) return 0;
  if (!media) {
    MP_TRACE(s, "MpCtl_button err rtn", "mpfmd001_vdget", 0);
    return -1;
  }
  const LONG size = b->print.dbSize;
  RECT r;
  r.left = b->currentX + (3 * size) / 2 - b->originX;
  // With dbSize 100 the square is 700 high, from 820 to 120 above the baseline.
  r.top = b->currentY + b->print.baselineOffset - (82 * size) / 10 - b->originY;
  r.right = r.left + 7 * size;
  r.bottom = r.top + 7 * size;
  const int drawn = mpfmd005_vdwrt(s, d, b, media, &r, 103);
  // Comes before the result test so that a failed draw gives the media back too.
  mpfmd007_vddel(s, d, b, media);
  if (drawn < 0) {
    MP_TRACE(s, "MpCtl_button err rtn", "mpfmd005_vdwrt", 0);
    return -1;
  }
  return 0;
}

}  // namespace

// Kind must be 1 to 4 and sizeClass 0 to 2; neither is checked here. The bytes belong to a static
// table built on the first call, so the caller must not free them.
const BYTE* mpButtonBitmap(int kind, int sizeClass, DWORD* size) {
  static const auto bitmaps = [] {
    std::array<std::vector<BYTE>, 12> all;
    for (int k = 0; k < 4; ++k)
      for (int c = 0; c < 3; ++c) all[size_t(k * 3 + c)] = buildBitmap(k + 1, kSides[c]);
    return all;
  }();
  const std::vector<BYTE>& v = bitmaps[size_t((kind - 1) * 3 + sizeClass)];
  *size = DWORD(v.size());
  return v.data();
}

int MpCtl_button(MpStatusContext* s, DITBL* d, MpDeviceHead* b, LONG kind) {
  if (kind < 1 || kind > 4) return 0;
  MpCommandInfo* info = mpfwr_CommandInfo(d);
  const WORD size = b->print.dbSize;
  // 149 selects side 48, 150 selects 96 and 480 selects 132.
  const int sizeClass = size < 150 ? 0 : size < 480 ? 1 : 2;
  char* path = info->buttonPaths[(kind - 1) * 3 + sizeClass];
  ExMpModMediaLock(d->module);
  int result = 0;
  if (!path[0]) result = makeButtonFile(s, int(kind), sizeClass, path);
  if (result == 0) result = drawButton(s, d, b, path);
  ExMpModMediaUnlock(d->module);
  return result;
}
