// The pen and brush cache: the six most recently used pens and brushes of a
// device context, one null pen and one hollow brush.
#include <cstring>

#include "line_internal.h"

namespace {

// Keeps GDI pens and brushes alive between strokes so that repeated attributes need no new
// objects. StartMngObject must come first: it saves the DC's own pen and brush and selects cached
// ones. foSelectPen and foSelectBrush then compare with the current object, search the list and
// create on a miss, moving the latest to the front. EndMngObject restores the saved objects and
// frees the rest. StrokeObjects uses the cache when it has one and otherwise owns its objects for
// a single stroke.
constexpr COLORREF kStartColor = RGB(0, 255, 0);

// CreatePen takes one width; the widthY of a cached pen serves just as part of its search key.
HPEN makePen(int style, int widthX, COLORREF color) { return CreatePen(style, widthX, color); }

HBRUSH makeBrush(int style, COLORREF color, LONG hatch) {
  LOGBRUSH lb{static_cast<UINT>(style), color, static_cast<ULONG_PTR>(hatch)};
  return CreateBrushIndirect(&lb);
}

// Moves entry at to the front of a list of six (the ones before shift down).
template <typename Entry>
void moveToFront(Entry* list, int at) {
  // Saved first because the shift overwrites its slot: moving index 2 of A B C D gives C A B D.
  Entry hit = list[at];
  for (int i = at; i > 0; --i) list[i] = list[i - 1];
  list[0] = hit;
}

// Puts a new entry at the front; the one falling off the end is deleted.
template <typename Entry, typename Handle>
void pushFront(Entry* list, const Entry& entry, Handle Entry::*handle) {
  // Callers select the new object before this, because the one dropped here may still be selected
  // in the DC until then.
  if (list[5].*handle) DeleteObject(list[5].*handle);
  for (int i = 5; i > 0; --i) list[i] = list[i - 1];
  list[0] = entry;
}

}  // namespace

ZUN_EXPORT void StartMngObject(HDC hdc, FoObjectCache* cache) {
  if (!hdc || !cache) return;
  // Empty slots must hold null handles, as the searches stop at the first one. Handles already in
  // the cache are not freed here, so pass a new cache or one that EndMngObject has cleared.
  std::memset(cache, 0, sizeof(*cache));
  HPEN pen = makePen(PS_SOLID, 1, kStartColor);
  HBRUSH brush = makeBrush(BS_SOLID, kStartColor, 0);
  cache->savedPen = SelectObject(hdc, pen);
  cache->savedBrush = SelectObject(hdc, brush);
  cache->pens[0] = {PS_SOLID, 1, 1, static_cast<LONG>(kStartColor), pen};
  cache->brushes[0] = {BS_SOLID, static_cast<LONG>(kStartColor), 0, brush};
}

ZUN_EXPORT void EndMngObject(HDC hdc, FoObjectCache* cache) {
  if (!hdc || !cache) return;
  // The originals go back first, since GDI does not delete an object that is still selected.
  if (cache->savedPen) SelectObject(hdc, cache->savedPen);
  if (cache->savedBrush) SelectObject(hdc, cache->savedBrush);
  for (FoCachedPen& p : cache->pens)
    if (p.pen) DeleteObject(p.pen);
  for (FoCachedBrush& b : cache->brushes)
    if (b.brush) DeleteObject(b.brush);
  if (cache->nullPen) DeleteObject(cache->nullPen);
  if (cache->hollowBrush) DeleteObject(cache->hollowBrush);
  // Clearing the handles makes a second call harmless.
  std::memset(cache, 0, sizeof(*cache));
}

ZUN_EXPORT int foSelectPen(HDC hdc, int style, int widthX, int widthY, COLORREF color, HGDIOBJ* previous,
                           FoObjectCache* cache) {
  // The result is 1 when a pen was selected, 0 when the current one already matches and -1 on
  // failure; *previous is written just for 1. Without a cache the caller owns the new pen and must
  // restore and delete it.
  if (!hdc) return -1;
  HGDIOBJ replaced = nullptr;
  LOGPEN current{};
  // Pens made with ExtCreatePen report a structure of another size, so they cannot be compared as
  // a LOGPEN.
  if (!cache || GetObjectA(GetCurrentObject(hdc, OBJ_PEN), sizeof(current), &current) != sizeof(current)) {
    HPEN pen = makePen(style, widthX, color);
    if (!pen) return -1;
    replaced = SelectObject(hdc, pen);
    if (cache) {
      DeleteObject(replaced);
      pushFront(cache->pens, FoCachedPen{style, widthX, widthY, static_cast<LONG>(color), pen}, &FoCachedPen::pen);
      replaced = nullptr;
    }
    if (previous) *previous = replaced;
    return 1;
  }
  if (static_cast<int>(current.lopnStyle) == style && current.lopnWidth.x == widthX && current.lopnColor == color)
    return 0;
  if (style == PS_NULL) {
    // The null pen has its own slot, made on first use, and so takes none of the six places.
    // Requested width and colour do not matter for it.
    if (!cache->nullPen) cache->nullPen = makePen(PS_NULL, 1, 0);
    if (!cache->nullPen) return -1;
    replaced = SelectObject(hdc, cache->nullPen);
  } else {
    int hit = -1;
    for (int i = 0; i < 6 && cache->pens[i].pen; ++i) {
      const FoCachedPen& p = cache->pens[i];
      if (p.style == style && p.widthX == widthX && p.widthY == widthY && p.color == static_cast<LONG>(color)) {
        hit = i;
        break;
      }
    }
    if (hit >= 0) {
      // Moving a hit to the front leaves the pen unused for longest at the end, where the next
      // miss drops it.
      moveToFront(cache->pens, hit);
      replaced = SelectObject(hdc, cache->pens[0].pen);
    } else {
      HPEN pen = makePen(style, widthX, color);
      // A failed creation leaves both the DC and the list unchanged.
      if (!pen) return -1;
      replaced = SelectObject(hdc, pen);
      pushFront(cache->pens, FoCachedPen{style, widthX, widthY, static_cast<LONG>(color), pen}, &FoCachedPen::pen);
    }
  }
  if (previous) *previous = replaced;
  return 1;
}

ZUN_EXPORT int foSelectBrush(HDC hdc, int style, COLORREF color, LONG hatch, HGDIOBJ* previous, FoObjectCache* cache) {
  // Same results and ownership as foSelectPen, with style, colour and hatch as the key.
  if (!hdc) return -1;
  HGDIOBJ replaced = nullptr;
  LOGBRUSH current{};
  if (!cache || GetObjectA(GetCurrentObject(hdc, OBJ_BRUSH), sizeof(current), &current) <= 0) {
    HBRUSH brush = makeBrush(style, color, hatch);
    if (!brush) return -1;
    replaced = SelectObject(hdc, brush);
    if (cache) {
      DeleteObject(replaced);
      pushFront(cache->brushes, FoCachedBrush{style, static_cast<LONG>(color), hatch, brush}, &FoCachedBrush::brush);
      replaced = nullptr;
    }
    if (previous) *previous = replaced;
    return 1;
  }
  if (static_cast<int>(current.lbStyle) == style && current.lbColor == color &&
      static_cast<LONG>(current.lbHatch) == hatch)
    return 0;
  if (style == BS_HOLLOW) {
    // Like the null pen, the hollow brush is kept outside the list.
    if (!cache->hollowBrush) cache->hollowBrush = makeBrush(BS_HOLLOW, 0, 0);
    if (!cache->hollowBrush) return -1;
    replaced = SelectObject(hdc, cache->hollowBrush);
  } else {
    int hit = -1;
    for (int i = 0; i < 6 && cache->brushes[i].brush; ++i) {
      const FoCachedBrush& b = cache->brushes[i];
      if (b.style == style && b.color == static_cast<LONG>(color) && b.hatch == hatch) {
        hit = i;
        break;
      }
    }
    if (hit >= 0) {
      moveToFront(cache->brushes, hit);
      replaced = SelectObject(hdc, cache->brushes[0].brush);
    } else {
      HBRUSH brush = makeBrush(style, color, hatch);
      if (!brush) return -1;
      replaced = SelectObject(hdc, brush);
      pushFront(cache->brushes, FoCachedBrush{style, static_cast<LONG>(color), hatch, brush}, &FoCachedBrush::brush);
    }
  }
  if (previous) *previous = replaced;
  return 1;
}

StrokeObjects::~StrokeObjects() {
  // With a cache these are all null, and the objects stay selected for the next stroke. Otherwise
  // the old ones must return before the made ones are deleted.
  if (oldPen_) SelectObject(hdc_, oldPen_);
  if (oldBrush_) SelectObject(hdc_, oldBrush_);
  if (madePen_) DeleteObject(madePen_);
  if (madeBrush_) DeleteObject(madeBrush_);
}

void StrokeObjects::pen(int style, int width, COLORREF color) {
  if (cache_) {
    foSelectPen(hdc_, style, width, width, color, nullptr, cache_);
    return;
  }
  // Without a cache, call this at most once per stroke: a second call would overwrite the handles
  // that the destructor needs.
  madePen_ = makePen(style, width, color);
  if (madePen_) oldPen_ = SelectObject(hdc_, madePen_);
}

void StrokeObjects::brush(COLORREF color) {
  if (cache_) {
    foSelectBrush(hdc_, BS_SOLID, color, 0, nullptr, cache_);
    return;
  }
  madeBrush_ = makeBrush(BS_SOLID, color, 0);
  if (madeBrush_) oldBrush_ = SelectObject(hdc_, madeBrush_);
}
