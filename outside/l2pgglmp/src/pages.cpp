// Page parameter lists: the paper (by code or size) and its orientation,
// duplex and binding, source and tray as DSC page features, and the scale
// and print offsets as the page's transform. The drawing space is the
// unscaled page in points, y up, as pagedraw's; the library's positions
// (1/1440 inch from the top left corner, y down) are turned into it as
// they are drawn (Stream::drawX, drawY).
#include <algorithm>
#include <cstring>

#include "pages.h"
#include "text.h"
#include "w32base/w32base.h"

namespace l2pg {
namespace {

struct Paper {
  BYTE code;
  double width, height;  // portrait, 1/1440 inch
};
// The library's paper codes (item 544).
constexpr Paper kPapers[] = {
    {3, 16838, 23811},  {4, 11906, 16838},  {5, 8391, 11906},   {7, 5953, 8391},    {20, 14570, 20636},
    {21, 10318, 14570}, {6, 5669, 8391},    {128, 12240, 15840}, {129, 12240, 20160},
};

WORD word(const BYTE* v, size_t at) { return WORD(v[at] | v[at + 1] << 8); }
short signedWord(const BYTE* v, size_t at) { return static_cast<short>(word(v, at)); }

std::string nameAfter(const BYTE* value, size_t length, size_t from) {
  if (length <= from) return {};
  const auto* c = reinterpret_cast<const char*>(value + from);
  size_t n = 0;
  while (from + n < length && c[n]) ++n;
  return std::string(c, n);
}

}  // namespace

bool readPageList(const BYTE* list, PageSetup* page) {
  DWORD total = 0;
  std::memcpy(&total, list, 4);
  if (total < 4 || total > 1u << 16) return false;
  bool landscape = false;
  int duplex = 1, binding = 0;
  for (DWORD at = 4; at < total;) {
    if (at + 4 > total) return false;
    const WORD tag = word(list, at), length = word(list, at + 2);
    const BYTE* v = list + at + 4;
    if (at + 4 + length > total) return false;
    switch (tag) {
      case QK_PAGE_DIRECTION:
        if (length >= 1) landscape = v[0] == 2 || v[0] == 5;
        break;
      case QK_PAGE_PAPER:
        if (length >= 1) {
          for (const Paper& p : kPapers)
            if (p.code == v[0]) page->width = p.width, page->height = p.height;
        }
        break;
      case QK_PAGE_CUSTOM_PAPER:
      case QK_PAGE_SIZE:
        if (length >= 6 && word(v, 2) && word(v, 4)) {
          page->height = word(v, 2);
          page->width = word(v, 4);
        }
        break;
      case QK_PAGE_DUPLEX:
        if (length >= 1) duplex = v[0];
        break;
      case QK_PAGE_BINDING:
        if (length >= 1) binding = v[0];
        break;
      case QK_PAGE_SOURCE:
        if (length >= 1) page->features.push_back("%%IncludeFeature: *InputSlot Source" + std::to_string(v[0]));
        break;
      case QK_PAGE_TRAY:
        if (length >= 1) page->features.push_back("%%IncludeFeature: *OutputBin Tray" + std::to_string(v[0]));
        break;
      case QK_PAGE_SCALE:
        if (length >= 4 && word(v, 0) && word(v, 2)) {
          page->scale[0] = word(v, 0);
          page->scale[1] = word(v, 2);
        }
        break;
      case QK_PAGE_OFFSET:
        if (length >= 8) {
          page->offset[0] = signedWord(v, 4);
          page->offset[1] = signedWord(v, 6);
        }
        break;
      case QK_PAGE_LAYOUT:
        if (length >= 4) {
          page->layout = v[0] == 2 || v[0] == 4 ? v[0] : 1;
          page->down = page->layout == 4 && v[2] == 1;
        }
        break;
      case QK_PAGE_OVERLAY:
        if (length >= sizeof(QkOverlayItem)) page->overlay = nameAfter(v, length, offsetof(QkOverlayItem, name));
        break;
      case QK_PAGE_OVERLAY_FILE:
        if (length >= sizeof(const char*)) {
          const char* path = nullptr;
          std::memcpy(&path, v, sizeof path);
          if (path) page->overlayFile.assign(path, strnlen(path, 1040));
        }
        break;
      default:
        break;
    }
    at += 4 + length;
  }
  // Items 528 and 544 give a portrait paper and its direction; items 545
  // and 547 the size as it lies.
  if (landscape && page->width < page->height) std::swap(page->width, page->height);
  // Bindings 1 and 3 turn on the long edge, 2 and 4 on the short edge.
  const char* sides = duplex != 2 ? "None" : (binding == 2 || binding == 4) ? "DuplexTumble" : "DuplexNoTumble";
  page->features.push_back(std::string("%%IncludeFeature: *Duplex ") + sides);
  return true;
}

bool overlayPath(const Settings& settings, const PageSetup& page, std::string* path) {
  path->clear();
  if (!page.overlayFile.empty()) {
    *path = page.overlayFile;
    return true;
  }
  if (page.overlay.empty()) return true;
  const std::string& name = page.overlay;
  if (settings.overlayFolder.empty() || name.find_first_of("\\/:") != std::string::npos) return false;
  *path = settings.overlayFolder + "\\" + name;
  const DWORD a = GetFileAttributesA(path->c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

namespace {

// Where a page's drawing goes on its sheet, in points: one page a sheet
// fills it; two pages share the page's paper turned, side by side (or one
// above the other for a landscape page); four share the page's paper, two
// by two, across first or down first. Each page is scaled to its cell and
// centred in it, as the Windows printer's N-up sheets place them.
struct Cell {
  double sheetWidth, sheetHeight;
  double scale, left, bottom;  // the page's lower left corner on the sheet
};

Cell cellOf(double width, double height, int layout, bool down, int index) {
  if (layout == 1) return {width, height, 1, 0, 0};
  const double sheetWidth = layout == 2 ? height : width, sheetHeight = layout == 2 ? width : height;
  int columns = 2, rows = 2, column = down ? index / 2 : index % 2, row = down ? index % 2 : index / 2;
  if (layout == 2) {
    const bool sideBySide = width <= height;
    columns = sideBySide ? 2 : 1;
    rows = sideBySide ? 1 : 2;
    column = sideBySide ? index : 0;
    row = sideBySide ? 0 : index;
  }
  const double cellWidth = sheetWidth / columns, cellHeight = sheetHeight / rows;
  const double scale = std::min(cellWidth / width, cellHeight / height);
  const double left = column * cellWidth + (cellWidth - width * scale) / 2;
  const double top = sheetHeight - row * cellHeight - (cellHeight - height * scale) / 2;
  return {sheetWidth, sheetHeight, scale, left, top - height * scale};
}

}  // namespace

bool beginPage(Stream* s, const PageSetup& page) {
  // A sheet of another layout is ended before the page.
  if (s->document->pageOpen() && (page.layout != s->sheetLayout || page.down != s->sheetDown)) endPage(s, true);
  const bool newSheet = !s->document->pageOpen();
  if (newSheet) {
    s->sheetLayout = page.layout;
    s->sheetDown = page.down;
    s->nextCell = 0;
  }
  // The drawing is scaled from the top left corner and moved by the print
  // offsets, then placed in its cell of the sheet.
  const double width = page.width / 20, height = page.height / 20;
  const double sx = page.scale[0] / 100, sy = page.scale[1] / 100;
  const double own[6] = {sx, 0, 0, sy, page.offset[0] / 20, height * (1 - sy) - page.offset[1] / 20};
  const Cell c = cellOf(width, height, page.layout, page.down, s->nextCell);
  const double matrix[6] = {c.scale * own[0], 0, 0, c.scale * own[3], c.left + c.scale * own[4],
                            c.bottom + c.scale * own[5]};
  if (newSheet) {
    if (!s->document->beginPage(c.sheetWidth, c.sheetHeight, matrix)) return false;
    for (const std::string& feature : page.features) s->document->addPageSetup(feature);
  }
  // A page that shares its sheet keeps to its cell (an overlay reaching
  // past the page's edge, say), as on the Windows printer's N-up sheets.
  const pagedraw::Area cell{0, 0, width, height};
  if (page.layout > 1 && !s->document->setPageMatrix(matrix, &cell)) return false;
  ++s->nextCell;
  s->pageOpen = true;
  s->pageHeight = page.height;
  return true;
}

bool endPage(Stream* s, bool sheetToo) {
  s->pageOpen = false;
  if (!s->document->pageOpen()) return true;
  if (!sheetToo && s->nextCell < s->sheetLayout) return true;
  s->nextCell = 0;
  return s->document->endPage();
}

}  // namespace l2pg
