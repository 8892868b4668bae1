// The width of every UCS-2 code point of a font, in units of the font's
// average character width, for the double-width tables of the platform layer.
#include "q9tvmd12/q9tvmd12.h"
#include "w32gdi/w32gdi.h"

namespace {

constexpr UINT kCodePoints = 0x10000;
constexpr UINT kFirstMeasured = 32;

// The movable shared block of one 32-bit width per code point.
class WidthBlock {
 public:
  WidthBlock() : handle_(GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, kCodePoints * sizeof(INT))) {
    if (handle_) widths_ = static_cast<INT*>(GlobalLock(handle_));
  }
  ~WidthBlock() {
    if (!handle_) return;
    if (widths_) GlobalUnlock(handle_);
    GlobalFree(handle_);
  }
  WidthBlock(const WidthBlock&) = delete;
  WidthBlock& operator=(const WidthBlock&) = delete;
  INT* widths() const { return widths_; }

 private:
  HGLOBAL handle_;
  INT* widths_ = nullptr;
};

}  // namespace

ZUN_EXPORT void MdwGetCharWidth(HDC dc, BYTE* table) {
  WidthBlock block;
  if (!block.widths() || !table) return;
  TEXTMETRICW metrics;
  if (!GetTextMetricsW(dc, &metrics) || !GetCharWidth32W(dc, 0, kCodePoints - 1, block.widths())) return;
  // A font may report an average width of 0 (a tiny size, or a mapping that
  // rounds it away): there is no unit to measure in, so the table stays as
  // it was rather than being filled by a division by zero.
  if (metrics.tmAveCharWidth <= 0) return;
  for (UINT code = 0; code < kFirstMeasured; ++code) table[code] = 0;
  for (UINT code = kFirstMeasured; code < kCodePoints; ++code)
    table[code] = static_cast<BYTE>(block.widths()[code] / metrics.tmAveCharWidth);
}
