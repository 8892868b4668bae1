// The six fonts of a session: the face found by enumeration (the ordinal-th
// font of it, or its last), made in its normal size and five variants, and
// the width class of UCS-2 characters in the normal font.
#include <cstring>

#include "window_layer.h"

namespace {

constexpr LONG kScalableHeight = 24;

// The memory block is moveable, so the record pointer holds only while the lock does. record is
// null when locking failed, and the users test it. The scope has to close before the block is
// freed.
struct LockedRecord {
  HGLOBAL block;
  MdFontRecord* record;
  explicit LockedRecord(HGLOBAL b) : block(b), record(static_cast<MdFontRecord*>(GlobalLock(b))) {}
  ~LockedRecord() {
    if (record) GlobalUnlock(block);
  }
};

HFONT fontOf(const LOGFONTA& base, LONG width, LONG height) {
  LOGFONTA lf = base;
  lf.lfWidth = width;
  lf.lfHeight = height;
  return CreateFontIndirectA(&lf);
}

// Skips empty slots and clears the others, so it also works on a set that was only partly made.
void deleteFonts(MdFontRecord* record) {
  for (HFONT& font : record->fonts) {
    if (font) DeleteObject(font);
    font = nullptr;
  }
}

// The normal font and its metrics, then the five variants.
bool makeFonts(WCT* session, HDC dc, MdFontRecord* r, int height, DWORD options) {
  const bool raster = r->fontType & RASTER_FONTTYPE;
  LONG h = r->logFont.lfHeight;
  LONG w = r->logFont.lfWidth;
  // A raster font keeps the size it was enumerated with. A scalable one takes the requested or the
  // default height, and width 0 lets GDI choose a matching width.
  if (!raster) {
    h = (options & MD_FONTSET_HEIGHT) ? height : kScalableHeight;
    w = 0;
  }
  r->fonts[MD_FONT_NORMAL] = fontOf(r->logFont, w, h);
  if (!r->fonts[MD_FONT_NORMAL]) return false;
  HGDIOBJ old = SelectObject(dc, r->fonts[MD_FONT_NORMAL]);
  const bool measured = GetTextMetricsA(dc, &r->metrics);
  SelectObject(dc, old);
  if (!measured) return false;
  const LONG W = r->metrics.tmAveCharWidth;
  const LONG H = r->metrics.tmHeight;
  // The variants are built from the measured size, not the requested one. With W 8 and H 16 a
  // scalable font gives 16 x 16, 8 x 32, 16 x 32 and 4 x 16; a raster font keeps 16 as its double
  // height.
  r->fonts[MD_FONT_DOUBLE_WIDTH] = fontOf(r->logFont, W * 2, H);
  r->fonts[MD_FONT_DOUBLE_HEIGHT] = fontOf(r->logFont, W, raster ? H : H * 2);
  r->fonts[MD_FONT_DOUBLE_BOTH] = fontOf(r->logFont, W * 2, H * 2);
  r->fonts[MD_FONT_HALF_WIDTH] = fontOf(r->logFont, W / 2, H);
  const MdWindowInfo* info = session ? session->windowInfo : nullptr;
  const bool fieldHeight = (options & MD_FONTSET_FIELD_HEIGHT) && !raster && info;
  r->fonts[MD_FONT_FIELD_HEIGHT] = fontOf(r->logFont, w, fieldHeight ? info->fontHeight : h);
  // One missing font fails the whole set; MdwCreateFontSet then deletes those that were made.
  for (HFONT font : r->fonts)
    if (!font) return false;
  return true;
}

// The East Asian width of a character, for a session without fonts.
int widthWithoutFont(WCHAR c) {
  if (c < 0x20) return 0;
  if (c < 0x1100 || (c >= 0xFF61 && c <= 0xFFDC) || (c >= 0xFFE8 && c <= 0xFFEE)) return 1;
  return 2;
}

}  // namespace

int CALLBACK MdwFontCallBack(const LOGFONTA* logFont, const TEXTMETRICA* metrics, DWORD fontType, LPARAM record) {
  auto* r = reinterpret_cast<MdFontRecord*>(record);
  // Stops at 255 so that the byte cannot wrap to 0 and let later fonts overwrite the choice.
  if (r->count < 0xFF) ++r->count;
  // Overwrites the record until the ordinal is reached: with ordinal 2 the second font stays, or
  // the first if there is no other. Returning 1 lets the enumeration run on.
  if (r->count <= r->ordinal) {
    r->logFont = *logFont;
    r->metrics = *metrics;
    r->fontType = fontType;
  }
  return 1;
}

// Returns a handle the caller owns and gives back through MdwFreeFontSet, or null when the face
// has no font or a font cannot be made.
HGLOBAL MdwCreateFontSet(WCT* session, const char* face, int ordinal, int height, DWORD options) {
  // The zeroed memory matters: the callback counts up from 0 and deleteFonts relies on null in
  // unused slots.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, sizeof(MdFontRecord));
  if (!block) return nullptr;
  bool made = false;
  {
    LockedRecord locked(block);
    MdFontRecord* r = locked.record;
    if (r) {
      if (!face || !*face) {
        face = MdwState().country.gothicFace;
        ordinal = 1;
      }
      r->ordinal = static_cast<BYTE>(ordinal > 0 ? ordinal : 1);
      HWND window = session ? session->frameWindow : nullptr;
      HDC dc = GetDC(window);
      if (dc) {
        EnumFontsA(dc, face, MdwFontCallBack, reinterpret_cast<LPARAM>(r));
        made = r->count > 0 && makeFonts(session, dc, r, height, options);
        if (!made) deleteFonts(r);
        ReleaseDC(window, dc);
      }
    }
  }
  if (!made) {
    GlobalFree(block);
    return nullptr;
  }
  return block;
}

LONG MdwFreeFontSet(HGLOBAL record) {
  if (!record) return 0;
  {
    LockedRecord locked(record);
    if (locked.record) deleteFonts(locked.record);
  }
  GlobalFree(record);
  return 0;
}

int MdwCharWidthClass(const MdCharWidthRequest* request) {
  const WCHAR c = request->character;
  if (c < 0x20) return 0;
  WCT* session = request->session;
  if (!session || !session->fontSet) return widthWithoutFont(c);
  LockedRecord locked(session->fontSet);
  if (!locked.record) return widthWithoutFont(c);
  HDC dc = GetDC(session->frameWindow);
  if (!dc) return widthWithoutFont(c);
  HGDIOBJ old = SelectObject(dc, locked.record->fonts[MD_FONT_NORMAL]);
  SIZE size{};
  TEXTMETRICW metrics{};
  const bool ok = GetTextExtentPoint32W(dc, &c, 1, &size) && GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(session->frameWindow, dc);
  // A font that reports no average width cannot divide: half width.
  if (!ok || metrics.tmAveCharWidth <= 0) return 1;
  // The division drops the remainder: with an average of 8, a width of 15 is still class 1 and 16
  // is class 2.
  return size.cx / metrics.tmAveCharWidth >= 2 ? 2 : 1;
}
