// N-up on the Windows printer: several logical pages of a form on one
// sheet, or one logical page reduced or enlarged onto a sheet of another
// size. At the start of every logical page the merge pattern is worked out
// and the page is turned into a cell: a page metafile of the logical page's
// size. When the sheet is full, or the job ends, the DITBL is turned back
// into the physical sheet, the cells are drawn into their rectangles, the
// sheet is ejected and the cell files are deleted. Sizes in 1/7200 inch.
#include <algorithm>
#include <cstring>

#include "device_commands.h"
#include "winprinter.h"
#include "writer.h"

namespace {

// 10 mm is 2834.6 units of 1/7200 inch, cut to 2834. The test for 2835 in mpdmt_mtsheetset depends
// on this value.
constexpr LONG kMargin = 2834;                             // 10 mm: 5 mm on each side
constexpr LONG kGap = 5;                                   // between cells, on their right and bottom
constexpr LONG kFixedWidth = 97920, kFixedHeight = 79200;  // 13.6 x 11 inches
constexpr WORD kUpBits = MP_NUP_2UP | MP_NUP_4UP;

// The cast holds only while the head is the first member of DEVTBL, so that both start at the same
// address.
DEVTBL* blockOf(MpDeviceHead* h) { return reinterpret_cast<DEVTBL*>(h); }

// Gives back -1 so that a caller can trace and return in one statement. Without a status context
// nothing is traced, but the result is the same.
int failed(MpStatusContext* s, const char* routine, const char* callee) {
  if (s) MP_TRACE(s, routine, callee, 0);
  return -1;
}

// The paper of a code for an orientation, through the core's paper size.
void paperSize(DITBL* d, int code, int orientation, LONG* width, LONG* height) {
  mpcmt_papersize(d->output, code, orientation, width, height);
}

// What the sheet's margin takes off each dimension: 10 mm, or twice the
// printer's unprintable left and top margins.
void sheetMargin(DITBL* d, DEVTBL* b, LONG* x, LONG* y) {
  if (!(d->nupSettings.marginMode & 0x01)) {
    *x = *y = kMargin;
    return;
  }
  LONG margins[2] = {};
  mpfdv_physofs(d, &b->head, margins);
  *x = 2 * margins[0];
  *y = 2 * margins[1];
}

// Takes a position and a size and gives a rectangle of edges, with the gap taken off the right and
// bottom: a cell 500 wide at x = 500 runs from 500 to 995.
RECT cell(LONG x, LONG y, LONG w, LONG h) { return {x, y, x + w - kGap, y + h - kGap}; }

// The start position of the job's first sheet: cells before it stay empty.
void startCells(DITBL* d, MpNupMerge& m) {
  const WORD start = d->nupSettings.startCell;
  if (start <= 1) return;
  // The index counts the cells already passed, and mpdmt110_mtsetmrg adds one before a page is
  // written. Start 3 on a 4-up sheet gives 2 here, so the first page goes into cell 3. A start
  // beyond the sheet gives 0, and mpdmt220_mtwrt then ignores firstCell because it exceeds
  // cellsPerSheet.
  m.cellIndex = m.cellsPerSheet < start ? 0 : WORD(start - 1);
  m.firstCell = start;
}

// The reduction and fixed-size modes; true when one applied.
bool reductionModes(DITBL* d, MpNupMerge& m) {
  const auto& n = d->nupSettings;
  bool applied = false;
  if (n.mode & 0x04) {
    if (n.options[0] & 0x01) {
      m.pattern |= MP_NUP_FORM_PAPER;
    } else {
      m.pattern |= MP_NUP_REDUCE;
      if (n.options[1] == 1) m.pattern |= MP_NUP_PERCENT;
    }
    if (n.options[1] == 2 && (n.options[2] & 0x01)) m.pattern |= MP_NUP_AREA;
    if (!(n.options[3] & 0x01)) m.pattern |= MP_NUP_FIT;
    m.cellsPerSheet = 1;
    applied = true;
  }
  // Runs after the 0x04 mode and overrules it where both are set: the fit bit goes off again and
  // the orientation is forced to 2 on each page.
  if (n.mode & 0x08) {
    m.pattern |= MP_NUP_REDUCE | MP_NUP_FIXED;
    m.pattern &= WORD(~MP_NUP_FIT);
    d->orientationCode = 2;
    m.cellsPerSheet = 1;
    applied = true;
  }
  return applied;
}

// The 2-up and 4-up patterns by the environment's count; true when one applied.
bool upPatterns(DITBL* d, MpNupMerge& m) {
  switch (d->nupSettings.count) {
    case 1: {
      m.pattern |= MP_NUP_2UP;
      m.cellsPerSheet = 2;
      const BYTE o = d->orientationCode;
      // Codes 1, 2 and 3 decide by themselves; with another code the shape of the page does, and a
      // square page counts as portrait.
      const bool landscape = o == 2 || o == 3 || (o != 1 && d->pageWidth > d->pageHeight);
      m.pattern |= landscape ? MP_NUP_LANDSCAPE : MP_NUP_PORTRAIT;
      // Width and height are stored crosswise because a 2-up sheet lies turned against its pages.
      // mpdmt_mtsheetset falls back on them when the paper lookup gives no usable size.
      m.savedWidth = d->pageHeight;
      m.savedHeight = d->pageWidth;
      m.pattern &= WORD(~MP_NUP_FIT);
      return true;
    }
    case 2:
    case 3:
      // For 4-up the two orientation bits choose the filling order, not the shape of the page:
      // portrait fills along the rows, landscape down the columns. The opposite bit is cleared
      // below so that just one of them stands.
      m.pattern |= d->nupSettings.count == 2 ? (MP_NUP_PORTRAIT | MP_NUP_4UP) : (MP_NUP_LANDSCAPE | MP_NUP_4UP);
      m.pattern &= WORD(~(MP_NUP_FIT | (d->nupSettings.count == 2 ? MP_NUP_LANDSCAPE : MP_NUP_PORTRAIT)));
      m.cellsPerSheet = 4;
      return true;
    default:
      return false;
  }
}

// The single cell of the reduction patterns: the whole usable sheet.
void singleCell(DITBL* d, DEVTBL* b) {
  MpNupMerge& m = b->nup;
  // The up patterns have their rectangles from mpdmt_mtptnrect already. A reduction combined with
  // them still changes the page size, but must not overwrite the first cell.
  if (m.pattern & kUpBits) return;
  const auto& n = d->nupSettings;
  LONG w = 0, h = 0;
  if (n.options[1] == 2 && (n.options[2] & 0x01)) {
    w = n.areaWidth;
    h = n.areaHeight;
  } else {
    // Without a paper code the sheet is the size kept at set-up, turned for orientation 2. The
    // size in the DITBL can't serve here, since mpdmt_mtreduce or mpdmt_mtpaper has already
    // changed it to that of the logical page.
    if (d->paperCode == 0) {
      w = m.savedWidth;
      h = m.savedHeight;
      if (d->orientationCode == 2) std::swap(w, h);
    } else {
      paperSize(d, d->paperCode, d->orientationCode, &w, &h);
    }
    LONG mx = 0, my = 0;
    sheetMargin(d, b, &mx, &my);
    w -= mx;
    h -= my;
  }
  // The rectangle is built directly rather than through cell(), so that the only cell on the sheet
  // loses no gap.
  if (m.rects.cells && m.rects.count) m.rects.cells[0] = RECT{0, 0, w, h};
}

// The logical page of a paper less the margin.
void logicalPaper(DITBL* d, int code) {
  LONG w = d->pageWidth, h = d->pageHeight;
  paperSize(d, code, d->orientationCode, &w, &h);
  d->pageWidth = w - kMargin;
  d->pageHeight = h - kMargin;
}

// One block holds the WDITBL, the cell file list, the cell rectangle list
// and the extra file name.
int allocateMerge(MpStatusContext* s, DITBL*, DEVTBL* b, WORD cells) {
  MpNupMerge& m = b->nup;
  // A block of an earlier set-up is released first; its work copy and lists go with it, and the
  // pointers into it are replaced below.
  if (m.block) ExMpMemSpdel(m.block);
  // The work area is rounded up to a multiple of 16 bytes, for example 100 to 112. The list ends
  // with the EXMP_SUBAREA_END entry, and the addresses are read back from it after the call.
  ExMpSubArea list[] = {{nullptr, DWORD((sizeof(WDITBL) + 15) & ~size_t(15))},
                        {nullptr, DWORD(cells) * MP_NAME_SIZE},
                        {nullptr, DWORD(cells) * DWORD(sizeof(RECT))},
                        {nullptr, MP_NAME_SIZE},
                        {nullptr, EXMP_SUBAREA_END}};
  DWORD error = 0;
  m.block = ExMpMemSpget(list, &error);
  // After a failure m.block is null, which is what the writing and deleting routines test before
  // they touch the lists.
  if (!m.block) {
    mpWinStatus(s, "21", 0, error);
    MP_TRACE(s, "mpdmt110_mtsetmrg err rtn", "ExMpMemSpget", error);
    return -1;
  }
  m.work = static_cast<WDITBL*>(list[0].address);
  std::memcpy(m.work->tag, "WDITBL", 7);
  m.files = MpTempFileList{cells, 0, static_cast<char(*)[MP_NAME_SIZE]>(list[1].address)};
  m.rects = MpNupRectList{cells, static_cast<RECT*>(list[2].address)};
  m.extraName = static_cast<char*>(list[3].address);
  return 0;
}

// A byte copy of the whole DITBL: its pointers are copied, not what they point to, so both tables
// share the same blocks. The work area must have been allocated before.
void copyToWork(DITBL* d, MpNupMerge& m) { std::memcpy(&m.work->copy, d, sizeof *d); }

}  // namespace

// Code 0 means a size given as usable area, so the margin is added: 50000 becomes 52834. A known
// code takes its size from the table, turned unless the orientation is 1. An unknown code gives
// the input back unchanged. The result is 0 in each case.
int mpdmt_papersize(int orientation, int paperCode, LONG widthIn, LONG* widthOut, LONG heightIn, LONG* heightOut) {
  if (paperCode == 0) {
    *widthOut = widthIn + kMargin;
    *heightOut = heightIn + kMargin;
    return 0;
  }
  // The table ends with an entry whose code is 0, which is why code 0 has to be dealt with before
  // the loop.
  for (const MpPaperSize* p = MpPaperSizes; p->code; ++p) {
    if (p->code != paperCode) continue;
    *widthOut = orientation == 1 ? p->width : p->height;
    *heightOut = orientation == 1 ? p->height : p->width;
    return 0;
  }
  *widthOut = widthIn;
  *heightOut = heightIn;
  return 0;
}

// Returns 1 when a merge pattern applies, 0 when none does and -1 on a conflict. While
// setupPending is set the pattern is chosen from the settings; on later pages the up bits are kept
// and only the reduction bits are worked out anew, so the reduction can change from page to page.
int mpdmt101_mtptnchk(MpStatusContext* s, DITBL* d, MpDeviceHead* head) {
  MpNupMerge& m = blockOf(head)->nup;
  auto& n = d->nupSettings;
  if ((n.mode & 0x0F) && d->paperCode == 0) {
    d->pageHeight = n.defaultHeight;
    d->pageWidth = n.defaultWidth;
  }
  if (n.setupPending) {
    m.savedWidth = d->pageWidth;
    m.savedHeight = d->pageHeight;
    m.pattern &= WORD(~(MP_NUP_NO_ASPECT | MP_NUP_FIT));
    m.cellIndex = 0;
    m.firstCell = 1;
    // The grid excludes the other modes: it returns before they are looked at.
    if (n.mode & 0x02) {
      m.pattern |= MP_NUP_GRID | MP_NUP_NO_ASPECT | MP_NUP_FIT;
      m.pattern |= n.gridDirection == 1 ? MP_NUP_PORTRAIT : MP_NUP_LANDSCAPE;
      m.cellsPerSheet = WORD(n.gridColumns * n.gridRows);
      startCells(d, m);
      return 1;
    }
    // The reduction comes before the up patterns because it sets cellsPerSheet to 1; the count of
    // 2 or 4 has to be written last.
    bool applied = reductionModes(d, m);
    if ((n.mode & 0x01) && upPatterns(d, m)) {
      // The start position counts on the first sheet of every pattern of
      // more than one cell.
      startCells(d, m);
      applied = true;
    }
    return applied ? 1 : 0;
  }
  if (n.mode & 0x02) {
    // A grid cannot take over a sheet that was set up as 2-up or 4-up, whose rectangles and lists
    // have another layout, so the job gets status 63.
    if (m.pattern & kUpBits) {
      mpWinStatus(s, "63", 0x30B3, 0);
      MP_TRACE(s, "mpdmt101_mtptnchk err rtn", nullptr, 0);
      return -1;
    }
    if (m.cellIndex == 0) startCells(d, m);
    return 1;
  }
  m.pattern &= WORD(~(MP_NUP_FORM_PAPER | MP_NUP_AREA | MP_NUP_FIXED | MP_NUP_PERCENT | MP_NUP_REDUCE | MP_NUP_FIT));
  const bool applied = reductionModes(d, m);
  // reductionModes may just have set one cell per sheet and switched the fit on. Both are put
  // back, or the sheet would be written after its first page.
  if (m.pattern & kUpBits) {
    m.cellsPerSheet = (m.pattern & MP_NUP_2UP) ? 2 : 4;
    m.pattern &= WORD(~MP_NUP_FIT);
    return 1;
  }
  return applied ? 1 : 0;
}

int mpdmt100_mtsetmain(MpStatusContext* s, DITBL* d, MpDeviceHead* head) {
  const int r = mpdmt101_mtptnchk(s, d, head);
  if (r < 0) return failed(s, "mpdmt100_mtsetmain err rtn", "mpdmt101_mtptnchk");
  if (r == 1 && mpdmt110_mtsetmrg(s, d, head) < 0) return failed(s, "mpdmt100_mtsetmain err rtn", "mpdmt110_mtsetmrg");
  return 0;
}

// Turns the DITBL from the physical sheet into one cell. The order matters: the work copy is taken
// before the page size, background and margin setting are changed, since mpdmt200_mtwrtmain
// rebuilds the sheet from that copy.
int mpdmt110_mtsetmrg(MpStatusContext* s, DITBL* d, MpDeviceHead* head) {
  DEVTBL* b = blockOf(head);
  MpNupMerge& m = b->nup;
  auto& n = d->nupSettings;
  if (n.setupPending) {
    // At least one cell is allocated, even when a grid with no rows or columns gives a count of 0.
    if (allocateMerge(s, d, b, std::max<WORD>(m.cellsPerSheet, 1)) < 0) return -1;
    d->nupActive = 1;  // the core's page skips leave the sheets to the merge
    copyToWork(d, m);
    if (m.pattern & MP_NUP_GRID) {
      mpdmt_mtgridrect(d, head);
    } else if (m.pattern & kUpBits) {
      // mpdmt_mtsheetset changes the side before each sheet is drawn, so starting at 0x0202 makes
      // the first sheet 0x0201 and the second 0x0202.
      if (d->duplexSetting & 0x0200) m.work->copy.duplexPage = 0x0202;
      mpdmt_mtptnrect(d, head);
    }
    n.setupPending = 0;  // the set-up is made once per merge
  } else if (!m.block) {
    if (allocateMerge(s, d, b, 1) < 0) return -1;
  }
  // In these patterns each logical page has a sheet of its own, so the copy is renewed from the
  // page at hand. A 2-up, 4-up or grid sheet keeps the copy made at set-up.
  if ((m.pattern & (MP_NUP_REDUCE | MP_NUP_FORM_PAPER)) && !(m.pattern & (kUpBits | MP_NUP_GRID))) copyToWork(d, m);
  // Each logical page draws the page background into its cell, and its
  // positions are not corrected for the printer's margins.
  d->backgroundImage = n.pageBackground;
  d->marginSetting = -1;
  if (m.pattern & MP_NUP_GRID) {
    if (d->overlayNames) {
      m.savedOverlays = d->overlayNames->count;
      d->overlayNames->count = 0;
    }
    b->head.currentOverlay = 0;
    d->backgroundImage = nullptr;
    d->pageHeight = n.gridHeight;
    d->pageWidth = n.gridWidth;
  }
  d->outputMode = 0x300;
  // Only one branch sets the page size. A reduction goes before the up patterns, so reduced pages
  // on a 2-up sheet take the size from mpdmt_mtreduce.
  if (m.pattern & MP_NUP_REDUCE)
    mpdmt_mtreduce(d, head);
  else if (m.pattern & MP_NUP_FORM_PAPER)
    mpdmt_mtpaper(d, head);
  else if (m.pattern & kUpBits)
    logicalPaper(d, d->paperCode);
  if (n.singleFile) return 0;
  // The index becomes the 1-based number of the cell this page fills, starting over after the last
  // one. The used count includes empty cells before the start position: a first page in cell 3
  // gives 3.
  if (m.cellIndex >= m.files.count) m.cellIndex = 0;
  ++m.cellIndex;
  m.files.used = m.cellIndex;
  return 0;
}

// Divides the usable sheet, paper less margin, into the rectangles of 2-up or 4-up. It runs at
// set-up, while the DITBL still describes the physical sheet.
int mpdmt_mtptnrect(DITBL* d, MpDeviceHead* head) {
  DEVTBL* b = blockOf(head);
  MpNupMerge& m = b->nup;
  if (!m.rects.cells) return 0;
  LONG mx = 0, my = 0;
  sheetMargin(d, b, &mx, &my);
  LONG w = d->pageWidth, h = d->pageHeight;
  RECT* c = m.rects.cells;
  if (m.pattern & MP_NUP_2UP) {
    const bool portraitPages = m.pattern & MP_NUP_PORTRAIT;
    // Two portrait pages stand side by side on a sheet of orientation 2, two landscape pages one
    // above the other on a sheet of orientation 1. mpdmt_mtsheetset must choose the same
    // orientation, or the cells would not match the sheet.
    paperSize(d, d->paperCode, portraitPages ? 2 : 1, &w, &h);
    const LONG W = w - mx, H = h - my;
    if (portraitPages) {
      c[0] = cell(0, 0, W / 2, H);
      // The second cell takes the odd unit: a width of 1001 is divided into 500 and 501.
      c[1] = cell(W / 2, 0, W - W / 2, H);
    } else {
      LONG split = H;
      // Unless the setting is 1, the dividing line moves up by half a margin. With the fixed
      // margin and H = 70000, split is 67166: the upper cell gets 33583 and the lower one the
      // remaining 36417, both before the gap.
      if (d->nupSettings.splitSetting != 1) {
        LONG margins[2] = {};
        if (d->nupSettings.marginMode & 0x01) mpfdv_physofs(d, &b->head, margins);
        split = H - ((d->nupSettings.marginMode & 0x01) ? 2 * margins[0] : kMargin);
      }
      c[0] = cell(0, 0, W, split / 2);
      c[1] = cell(0, split / 2, W, H - split / 2);
    }
    return 0;
  }
  paperSize(d, d->paperCode, d->orientationCode, &w, &h);
  const LONG W = w - mx, H = h - my, cw = W / 2, ch = H / 2;
  const bool across = m.pattern & MP_NUP_PORTRAIT;
  for (int k = 0; k < 4 && k < m.rects.count; ++k) {
    // Cell 1 lies at the top right when filling across and at the bottom left when filling down;
    // cells 0 and 3 have the same place in both orders.
    const int column = across ? k % 2 : k / 2, row = across ? k / 2 : k % 2;
    c[k] = cell(column * cw, row * ch, cw, ch);
  }
  return 0;
}

int mpdmt_mtgridrect(DITBL* d, MpDeviceHead* head) {
  MpNupMerge& m = blockOf(head)->nup;
  const auto& n = d->nupSettings;
  const LONG w = n.gridWidth, h = n.gridHeight;
  d->pageWidth = w;
  d->pageHeight = h;
  const LONG stepX = w + n.gridGapX, stepY = h + n.gridGapY;
  int k = 0;
  const bool across = n.gridDirection == 1;
  // The inner loop runs in the filling direction. With 3 columns and 2 rows, cell 4 is column 1,
  // row 1 when filling across, but column 2, row 0 when filling down.
  const int outer = across ? n.gridRows : n.gridColumns, inner = across ? n.gridColumns : n.gridRows;
  for (int i = 0; i < outer; ++i) {
    for (int j = 0; j < inner && k < m.rects.count; ++j, ++k) {
      const int column = across ? j : i, row = across ? i : j;
      m.rects.cells[k] = cell(column * stepX, row * stepY, w, h);
    }
  }
  return 0;
}

// Reduces by making the logical page larger than the sheet's cell, into which it is later drawn.
// The paper code itself stays that of the sheet, because singleCell needs it at the end.
int mpdmt_mtreduce(DITBL* d, MpDeviceHead* head) {
  DEVTBL* b = blockOf(head);
  MpNupMerge& m = b->nup;
  const auto& n = d->nupSettings;
  if (m.pattern & MP_NUP_PERCENT) {
    // A percentage of 0 would divide by zero: the page size stays.
    if (n.reduction != 0) {
      LONG w = d->pageWidth, h = d->pageHeight;
      if (d->paperCode == 0) {
        if (d->orientationCode == 2) std::swap(w, h);
        w -= kMargin;
        h -= kMargin;
      } else {
        paperSize(d, d->paperCode, d->orientationCode, &w, &h);
        w -= kMargin;
        h -= kMargin;
      }
      // At 50 percent a usable width of 58000 becomes a page of 116000; a value above 100 makes
      // the page smaller and so enlarges its content.
      d->pageWidth = w * 100 / n.reduction;
      d->pageHeight = h * 100 / n.reduction;
    }
  } else if (m.pattern & MP_NUP_FIXED) {
    d->pageWidth = kFixedWidth;
    d->pageHeight = kFixedHeight;
  } else if (n.reduction == 0) {
    if (d->paperCode == 0) {
      d->pageWidth = n.defaultWidth;
      d->pageHeight = n.defaultHeight;
    }
  } else {
    // In this branch the value is a choice between two steps, not a percentage; percentages were
    // handled above. Paper 5 is laid out as paper 4 with 'F' and as 21 otherwise. Papers the
    // switch does not list keep their own size.
    const bool full = n.reduction == 'F';
    int enlarged = d->paperCode;
    switch (d->paperCode) {
      case 4:
        enlarged = full ? 3 : 20;
        break;
      case 5:
        enlarged = full ? 4 : 21;
        break;
      case 20:
        enlarged = 3;
        break;
      case 21:
        enlarged = full ? 20 : 4;
        break;
      default:
        break;
    }
    logicalPaper(d, enlarged);
  }
  singleCell(d, b);
  return 0;
}

// Lays the page out for the paper the form was made for, while singleCell takes the cell from the
// paper really in the printer; the difference between the two is the scaling.
int mpdmt_mtpaper(DITBL* d, MpDeviceHead* head) {
  DEVTBL* b = blockOf(head);
  const auto& n = d->nupSettings;
  static constexpr BYTE kFormPapers[] = {3, 4, 5, 6, 20, 21, 33, 128};
  switch (n.formPaperCode) {
    case 9:
      d->pageWidth = kFixedWidth;
      d->pageHeight = kFixedHeight;
      break;
    case 16: {
      LONG w = n.customWidth, h = n.customHeight;
      if (d->orientationCode == 2) std::swap(w, h);
      d->pageWidth = w - kMargin;
      d->pageHeight = h - kMargin;
      break;
    }
    default:
      if (n.formPaperCode >= 1 && n.formPaperCode <= 8) {
        // Codes 1 to 8 index the list from 0, so form code 5 selects paper 20.
        logicalPaper(d, kFormPapers[n.formPaperCode - 1]);
      } else if (d->paperCode == 0) {
        // Code 10 and codes the table does not know keep the page size.
        d->pageWidth = n.defaultWidth;
        d->pageHeight = n.defaultHeight;
      }
      break;
  }
  singleCell(d, b);
  return 0;
}

// ---- the sheet ------------------------------------------------------------------------

int mpdmt_mtsheetset(DITBL* d, MpDeviceHead* head) {
  DEVTBL* b = blockOf(head);
  MpNupMerge& m = b->nup;
  const bool up = m.pattern & kUpBits;
  if (up) {
    d->backgroundImage = d->nupSettings.sheetBackground;
    if (m.work->copy.duplexSetting & 0x0200) {
      const WORD side = (m.work->copy.duplexPage & 0x0002) ? 0x0201 : 0x0202;
      // The side is written to the work copy too, because the DITBL is overwritten from it for the
      // next sheet and the alternation would otherwise be lost.
      m.work->copy.duplexPage = d->duplexPage = side;
    }
  } else {
    d->backgroundImage = nullptr;
  }
  if (m.pattern & MP_NUP_GRID) {
    if (d->overlayNames) d->overlayNames->count = m.savedOverlays;
  } else {
    // Outside the grid the overlays belong to the logical pages, so the sheet must not draw them a
    // second time.
    if (d->overlayNames) d->overlayNames->count = 0;
    b->head.currentOverlay = 0;
    d->overlayState[1] &= BYTE(~0x21);
  }
  if (m.pattern & MP_NUP_2UP) d->orientationCode = (m.pattern & MP_NUP_LANDSCAPE) ? 1 : 2;
  LONG w = d->pageWidth, h = d->pageHeight;
  paperSize(d, d->paperCode, d->orientationCode, &w, &h);
  // At 2834 or less the fixed margin would leave nothing of the sheet; 2835 still leaves 1. The
  // size kept at set-up is used instead.
  if (w < 2835 || h < 2835) {
    w = m.savedWidth;
    h = m.savedHeight;
  }
  LONG mx = 0, my = 0;
  sheetMargin(d, b, &mx, &my);
  d->pageWidth = w - mx;
  d->pageHeight = h - my;
  return 0;
}

// Called after each logical page and for a flush. It files the page under its cell and returns
// until the last cell is filled or a flush is asked for; then it rebuilds, draws, ejects and
// cleans up in that order.
int mpdmt200_mtwrtmain(MpStatusContext* s, DITBL* d, MpDeviceHead* head) {
  DEVTBL* b = blockOf(head);
  MpNupMerge& m = b->nup;
  auto& n = d->nupSettings;
  if (!m.block) return 0;
  // The logical page just written is the cell's file.
  if (n.singleFile) {
    std::memcpy(m.extraName, d->temporaryPageFile, MP_NAME_SIZE);
  } else if (m.cellIndex >= 1 && m.cellIndex <= m.files.count && d->temporaryPageFile[0]) {
    std::memcpy(m.files.names[m.cellIndex - 1], d->temporaryPageFile, MP_NAME_SIZE);
    // The file now belongs to the cell list, which deletes it after the sheet. Clearing the name
    // also keeps a later flush from filing the same page again.
    d->temporaryPageFile[0] = 0;
  }
  if (m.cellIndex != m.cellsPerSheet && !n.flush) return 0;
  if (m.files.used == 0 && !n.singleFile) return 0;  // a flush after a full sheet: nothing is left
  if (n.singleFile) {
    if (m.extraName[0]) {
      DWORD error = 0;
      ExMpFilUrlDeleteFile(d->module, m.extraName, 0, &error);
      m.extraName[0] = 0;
    }
    return 0;
  }
  // The physical sheet again, with the running values of the job kept.
  const DWORD pages = d->pageCounter, deferred = d->deferredStatus, spooler = d->lastSpoolerError;
  const LONG deferredDetail = d->deferredDetail;
  const BYTE cancelled = d->printCancelled, dialogCancelled = d->dialogCancelled;
  // The settings must outlive the copy as well: the work copy may date from before setupPending
  // was cleared, and bringing that back would start the set-up again. As n refers into the DITBL,
  // it shows the old values until the settings are restored.
  const auto settings = n;
  // Blocks the output made after the work copy stay its own.
  MpCommandInfo* const commands = d->commandInfo;
  MpCharTable* const characters = d->charTable;
  BYTE* const glyphs = d->glyphInfo;
  const DWORD glyphBytes = d->glyphInfoBytes;
  char glyphDirectory[sizeof d->glyphDirectory];
  std::memcpy(glyphDirectory, d->glyphDirectory, sizeof glyphDirectory);
  std::memcpy(d, &m.work->copy, sizeof *d);
  std::memcpy(d->glyphDirectory, glyphDirectory, sizeof glyphDirectory);
  d->commandInfo = commands;
  d->charTable = characters;
  d->glyphInfo = glyphs;
  d->glyphInfoBytes = glyphBytes;
  d->pageCounter = pages;
  d->deferredStatus = deferred;
  d->deferredDetail = deferredDetail;
  d->lastSpoolerError = spooler;
  d->printCancelled = cancelled;
  d->dialogCancelled = dialogCancelled;
  d->nupSettings = settings;
  MpOutput* o = d->output;
  const char* const routine = "mpdmt200_mtwrtmain err rtn";
  mpdmt_mtsheetset(d, head);
  if (mpccm237_pgctl(s, o) < 0) return failed(s, routine, "mpccm237_pgctl");
  if (mpdmt220_mtwrt(s, d, head) < 0) {
    // The cell files are deleted even though the sheet failed; the result stays that of the failed
    // write.
    mpdmt230_mtdel(s, d, head, 0);
    return failed(s, routine, "mpdmt220_mtwrt");
  }
  if (mpdmt231_mtpgskp(s, d, head) < 0) return failed(s, routine, "mpdmt231_mtpgskp");
  if (mpdmt230_mtdel(s, d, head, 0) < 0) return failed(s, routine, "mpdmt230_mtdel");
  return 0;
}

int mpdmt220_mtwrt(MpStatusContext* s, DITBL* d, MpDeviceHead* head) {
  DEVTBL* b = blockOf(head);
  MpNupMerge& m = b->nup;
  WORD first = 1;
  // A start position is used up by the sheet it applies to: it is read here and set back to 1 at
  // once. Values beyond the sheet count as 1.
  if (m.firstCell > 1 && m.firstCell <= m.cellsPerSheet) first = m.firstCell;
  m.firstCell = 1;
  // The cells lie in the sheet's printable area, from its corner: an origin
  // corrected for the margins (so that a page's own positions fall on the
  // paper where the form puts them) would move them into the margins.
  LONG margins[2] = {};
  if (d->marginSetting != -1 && head->originX == b->correctedX && head->originY == b->correctedY)
    mpfdv_physofs(d, head, margins);
  WORD last = 0;
  for (WORD k = first; k <= m.files.used && k <= m.rects.count; ++k) {
    RECT cell = m.rects.cells[k - 1];
    OffsetRect(&cell, margins[0], margins[1]);
    if (mpdmt221_mtprtwrt(s, d, head, &cell, m.files.names[k - 1], m.pattern & 0x3000) < 0) {
      // A status 92 set further down is kept; any other failure is reported as 09.
      if (!mpIsCode(s->status, "92")) mpWinStatus(s, "09", 0x30B0, 0);
      MP_TRACE(s, "mpdmt220_mtwrt err rtn", "mpdmt221_mtprtwrt", k);
      return -1;
    }
    last = k;
  }
  m.cellIndex = last;
  return 0;
}

int mpdmt221_mtprtwrt(MpStatusContext* s, DITBL* d, MpDeviceHead* head, const RECT* rectangle, LPCSTR file, int flag) {
  const char* const routine = "mpdmt221_mtprtwrt err rtn";
  if (!file || !file[0]) return 0;  // a cell before the start position
  int loaded = 0;
  void* media = mpfmd001_vdget(s, d, head, file, MP_MEDIA_EMF, &loaded, 0);
  if (!media) return failed(s, routine, "mpfmd001_vdget");
  // The grid, with fit and free aspect, gives 4; a reduction with fit gives 5; plain 2-up or 4-up
  // gives 1.
  const int mode = ((flag & MP_NUP_FIT) ? 4 : 0) + ((flag & MP_NUP_NO_ASPECT) ? 0 : 1);
  const int r = mpfmd005_vdwrt(s, d, head, media, rectangle, mode);
  // Released before the result is tested, so that a failed drawing does not leave the metafile
  // loaded.
  mpfmd007_vddel(s, d, head, media);
  if (r < 0) return failed(s, routine, "mpfmd005_vdwrt");
  d->output->pageOutput = 1;
  return 0;
}

int mpdmt231_mtpgskp(MpStatusContext* s, DITBL* d, MpDeviceHead* head) {
  MpNupMerge& m = blockOf(head)->nup;
  MpOutput* o = d->output;
  const char* const routine = "mpdmt231_mtpgskp err rtn";
  o->stateFlags &= BYTE(~0x01);
  if (o->printer->printerClass != 3 && o->controlMode == 0 && d->feedKind == 2) {
    if (mpccm233_csejc(s, o) < 0) return failed(s, routine, "mpccm233_csejc");
  } else {
    if (mpccm235_ioctl(s, o, 2) < 0) return failed(s, routine, "mpccm235_ioctl");
    // After this call the output's state is set here to that of a new, empty page; the other
    // branch leaves that to mpccm233_csejc.
    o->pageOutput = 0;
    o->pageOpen = 1;
    o->pageContentFlags = 0;
    o->verticalPosition = 0;
  }
  m.cellIndex = 0;
  // Both counters advance, so that the work copy and the DITBL stay in step when a 2-up, 4-up or
  // grid copy serves several sheets.
  ++m.work->copy.pageCounter;
  ++d->pageCounter;
  return 0;
}

int mpdmt230_mtdel(MpStatusContext* s, DITBL* d, MpDeviceHead* head, int) {
  MpNupMerge& m = blockOf(head)->nup;
  if (!m.block) return 0;
  const int r = mpfmt001_deltmpf(s, d, head, &m.files, 0);
  // The names are blanked even when a deletion failed. An empty name is skipped by
  // mpdmt221_mtprtwrt, so a partly filled sheet cannot draw a page of the sheet before it.
  for (WORD i = 0; i < m.files.count; ++i) m.files.names[i][0] = 0;
  m.files.used = 0;
  m.extraName[0] = 0;
  return r < 0 ? failed(s, "mpdmt230_mtdel err rtn", "mpfmt001_deltmpf") : 0;
}

// Deletes what is still listed and ignores errors, so that one file that cannot be deleted does
// not stop the others. The names stay in the lists.
int mpdmt_mtdelfile(DITBL* d, MpDeviceHead* head, LPCSTR) {
  MpNupMerge& m = blockOf(head)->nup;
  if (!m.block) return 0;
  DWORD error = 0;
  for (WORD i = 0; i < m.files.count; ++i)
    if (m.files.names[i][0]) ExMpFilUrlDeleteFile(d->module, m.files.names[i], 0, &error);
  if (m.extraName[0]) ExMpFilUrlDeleteFile(d->module, m.extraName, 0, &error);
  return 0;
}

// The files go first because their names lie in the block that is released next. The emptied merge
// state has no block, so a second call finds nothing to do.
void mpNupRelease(DITBL* d, DEVTBL* b) {
  mpdmt_mtdelfile(d, &b->head, nullptr);
  if (b->nup.block) ExMpMemSpdel(b->nup.block);
  b->nup = MpNupMerge{};
}

const MpNupRoutines kMpWinNupRoutines = [] {
  // Starts zeroed, so that a member without an assignment below is null rather than undefined.
  MpNupRoutines n{};
  n.setMain = mpdmt100_mtsetmain;
  n.patternCheck = mpdmt101_mtptnchk;
  n.setMerge = mpdmt110_mtsetmrg;
  n.patternRect = mpdmt_mtptnrect;
  n.gridRect = mpdmt_mtgridrect;
  n.reduce = mpdmt_mtreduce;
  n.paper = mpdmt_mtpaper;
  n.writeMain = mpdmt200_mtwrtmain;
  n.sheetSet = mpdmt_mtsheetset;
  n.write = mpdmt220_mtwrt;
  n.cellWrite = mpdmt221_mtprtwrt;
  n.remove = mpdmt230_mtdel;
  n.pageSkip = mpdmt231_mtpgskp;
  n.deleteFile = mpdmt_mtdelfile;
  n.paperSize = mpdmt_papersize;
  return n;
}();
