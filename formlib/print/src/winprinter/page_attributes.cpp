// Page attributes on the Windows printer: the 18 paper and bin codes that
// the printer's own numbers stand for, found by number, name and size, and
// the duplex value of each page.
#include <cstring>
#include <string>

#include "winprinter.h"

namespace {

// The text numbers of entry e run from 1000 + 48 * e, so slot 7 of entry 15 is text 1000 + 720 + 7
// = 1727. Changing this count moves the names of every entry after the first.
constexpr int kNameSlots = 48;
constexpr int kPaperEntries = 10;
constexpr int kManualEntry = 15;

struct CodeRow {
  WORD code;
  DWORD width, height;  // 0.1 mm, 0 = none
};
// Rows 0 to 9 are papers and rows 10 to 17 are bins, and the row index is the entry number used
// throughout. A code of 0 means there is no number to look for directly, so the entry can be found
// only by size or name.
constexpr CodeRow kCodeRows[18] = {
    {8, 2970, 4200}, {9, 2100, 2970}, {11, 1480, 2100}, {0, 1050, 1480}, {12, 2570, 3640}, {13, 1820, 2570},
    {1, 2160, 2790}, {5, 2160, 3560}, {0, 1000, 1480},  {256, 0, 0},     {8, 0, 0},        {1, 0, 0},
    {2, 0, 0},       {3, 0, 0},       {0, 0, 0},        {4, 0, 0},       {0, 0, 0},        {7, 0, 0},
};
// These stand in when the printer's names can't be used. Entries 3, 8 and 9 stay 0, which callers
// read as no paper, although row 9 above holds 256.
constexpr WORD kDefaultPapers[kPaperEntries] = {8, 9, 11, 0, 12, 13, 1, 5, 0, 0};
constexpr WORD kDefaultBins[8] = {8, 1, 2, 3, 0, 4, 0, 7};

// The entry's names end at the first empty slot.
const char* entryName(int entry, int slot) {
  // The empty answer at slot 48 also ends the callers' loops, so an entry with all slots filled
  // doesn't run into the next entry's texts.
  return slot < kNameSlots ? mpWinText(1000 + kNameSlots * entry + slot) : "";
}

// The manual entry's tray names match only by equality.
bool trayName(const char* name) {
  for (int slot = 7; slot <= 12; ++slot)
    if (std::strcmp(name, entryName(kManualEntry, slot)) == 0) return true;
  return false;
}

// One printer list (papers or bins) with its names cut to their field.
struct PrinterList {
  // The struct only points into the device table's lists and owns nothing, so it must not outlive
  // them. The names lie one after another in fields of equal width, and a name that fills its
  // field has no terminator, hence strnlen.
  WORD count;
  const WORD* numbers;
  const char* names;
  size_t width;
  const POINT* sizes;
  bool named;

  std::string name(WORD i) const { return std::string(names + i * width, strnlen(names + i * width, width)); }
};

PrinterList listFor(const DEVTBL* b, bool papers) {
  const MpCapabilityLists& l = b->lists;
  if (papers)
    return {l.paperCount,  l.papers,     l.paperNames ? l.paperNames[0] : nullptr,
            MP_PAPER_NAME, l.paperSizes, l.paperNames && l.paperNameCount == l.paperCount};
  // Bins have no sizes. A list counts as named only when there are as many names as numbers, since
  // both are read with the same index.
  return {l.binCount,  l.bins,  l.binNames ? l.binNames[0] : nullptr,
          MP_BIN_NAME, nullptr, l.binNames && l.binNameCount == l.binCount};
}

bool sizeMatches(const POINT& paper, DWORD width, DWORD height) {
  // The wanted size may differ from the printer's by one percent either way: a paper 2100 wide
  // accepts 2079 to 2121. The 64-bit type keeps the products from overflowing.
  const unsigned long long w = DWORD(paper.x), h = DWORD(paper.y);
  return 99 * w <= 100ull * width && 100ull * width <= 101 * w && 99 * h <= 100ull * height &&
         100ull * height <= 101 * h;
}

// Steps 2 and 3 (papers): a name hit whose paper has the entry's size.
WORD namedSizedPaper(const PrinterList& l, int entry, bool contains, bool* named) {
  // The printer's list order decides before the order of the entry's names. A name hit with the
  // wrong size still sets *named, which later lets mpfop_BinMatch accept a paper by its name
  // alone. Entry 9 has no size, so it can only set the flag here.
  const CodeRow& row = kCodeRows[entry];
  for (WORD i = 0; i < l.count; ++i) {
    const std::string printerName = l.name(i);
    for (int slot = 0; *entryName(entry, slot); ++slot) {
      const char* wanted = entryName(entry, slot);
      const bool hit = contains ? printerName.find(wanted) != std::string::npos : printerName == wanted;
      if (!hit) continue;
      *named = true;
      if (row.width && sizeMatches(l.sizes[i], row.width, row.height)) return l.numbers[i];
    }
  }
  return 0;
}

// The last resort for papers and the only name search for bins: the first printer name that
// equals, or with contains includes, one of the entry's names wins, whatever its size.
WORD namedEntry(const PrinterList& l, int entry, bool contains) {
  for (WORD i = 0; i < l.count; ++i) {
    const std::string printerName = l.name(i);
    for (int slot = 0; *entryName(entry, slot); ++slot) {
      const char* wanted = entryName(entry, slot);
      if (!contains && printerName == wanted) return l.numbers[i];
      // For the manual entry the names in slots 7 to 12 are left out of the substring search, so a
      // longer bin name that merely includes one of them isn't taken for manual feed.
      if (contains && !(entry == kManualEntry && trayName(wanted)) && printerName.find(wanted) != std::string::npos)
        return l.numbers[i];
    }
  }
  return 0;
}

bool listed(const PrinterList& l, WORD code) {
  for (WORD i = 0; i < l.count; ++i)
    if (l.numbers[i] == code) return true;
  return false;
}

}  // namespace

// Finds the printer's number for an entry from the strictest test to the loosest, with 0 for no
// match. The entry's own code comes first, then for papers equal name with size, included name
// with size, and size alone, and finally the name alone.
WORD mpfop_BinMatch(DEVTBL* b, int entry) {
  if (entry < 0 || entry >= 18) return 0;
  const bool papers = entry < kPaperEntries;
  const PrinterList l = listFor(b, papers);
  if (!l.numbers || !l.names) return 0;
  const CodeRow& row = kCodeRows[entry];
  // Entry 0 ends here with 8 if the printer lists paper 8. Entry 3 has code 0 and always goes on
  // to the searches.
  if (row.code && listed(l, row.code)) return row.code;
  if (papers) {
    bool named = false;
    if (WORD n = namedSizedPaper(l, entry, false, &named)) return n;
    if (WORD n = namedSizedPaper(l, entry, true, &named)) return n;
    if (row.width && l.sizes)
      if (WORD n = mpfop_papermatch(b, row.width, row.height)) return n;
    // Without any name hit the searches below could find nothing either, so the answer is already
    // known.
    if (!named) return 0;
  }
  if (WORD n = namedEntry(l, entry, false)) return n;
  return namedEntry(l, entry, true);
}

// Fills all 18 codes that the page functions below read by index, so the capability lists must be
// in place first. Papers and bins fall back separately: a printer with usable paper names but no
// bin names gets matched papers and default bins.
void mpfop_codetable(DEVTBL* b) {
  WORD* codes = mpPaperCodes(b);
  const bool papersNamed = listFor(b, true).named, binsNamed = listFor(b, false).named;
  for (int e = 0; e < kPaperEntries; ++e) codes[e] = papersNamed ? mpfop_BinMatch(b, e) : kDefaultPapers[e];
  for (int e = kPaperEntries; e < 18; ++e)
    codes[e] = binsNamed ? mpfop_BinMatch(b, e) : kDefaultBins[e - kPaperEntries];
}

// The first paper in list order within the tolerance wins. Width and height aren't swapped, so
// 2970 by 2100 doesn't find a paper of 2100 by 2970.
WORD mpfop_papermatch(DEVTBL* b, DWORD width, DWORD height) {
  const MpCapabilityLists& l = b->lists;
  if (!l.paperSizes) return 0;
  for (WORD i = 0; i < l.paperCount; ++i)
    if (sizeMatches(l.paperSizes[i], width, height)) return l.papers[i];
  return 0;
}

WORD mpfop_namenumber(DEVTBL* b, const char* name, int kind) {
  const PrinterList l = listFor(b, kind == 2);
  if (!l.named || !name || !*name) return 0;
  // The comparison stops at the field width, so a configured name longer than the field matches
  // when its leading part fills the field exactly. Upper and lower case count as different.
  for (WORD i = 0; i < l.count; ++i)
    if (std::strncmp(l.names + i * l.width, name, l.width) == 0) return l.numbers[i];
  return 0;
}

// Besides giving the DEVMODE value, this moves the sheet state on to the current page, so it must
// run once per page. Skipped pages leave the state alone because they print nothing.
short mpfop_duplexvalue(DITBL* d, DEVTBL* b) {
  const bool twoSided = d->duplexPage == 0x201 || d->duplexPage == 0x202;
  const bool backSide = d->duplexPage == 0x202;
  if (!d->skipMode) {
    const bool wasTwoSided = b->duplexState & 0x01, wasBack = b->duplexState & 0x02;
    bool blank = false;
    // Bit 0x01 holds whether the previous page was two-sided and 0x02 whether it was a back. A
    // blank side is needed when a back follows a one-sided page, a one-sided page follows a front,
    // or the same side comes twice. Front after front gives backSide == wasBack, both false, and
    // so a new sheet.
    if (!wasTwoSided)
      blank = twoSided && backSide;
    else if (!twoSided)
      blank = !wasBack;
    else
      blank = backSide == wasBack;
    b->duplexState = BYTE((twoSided ? 0x01 : 0) | (twoSided && backSide ? 0x02 : 0));
    if (blank)
      b->state |= MP_DEVTBL_NEW_SHEET;
    else
      b->state &= ~MP_DEVTBL_NEW_SHEET;
  }
  if (!twoSided) return DMDUP_SIMPLEX;
  const bool landscape = d->orientationCode == 2;
  const bool binding = (d->bindingBits & 0x30) == 0x30;
  // Portrait normally turns on the vertical edge and landscape on the horizontal one. Both binding
  // bits together swap the two; one bit alone has no effect.
  if (!binding) return landscape ? DMDUP_HORIZONTAL : DMDUP_VERTICAL;
  return landscape ? DMDUP_VERTICAL : DMDUP_HORIZONTAL;
}

// 1/7200 inch rounded up: whole inches give 254 (2540) units each.
DWORD mpfop_sizeto01mm(LONG size) {
  const DWORD s = DWORD(size);
  // Whole inches and the rest are converted apart, because size * 254 would overflow 32 bits for
  // large values. For 7201 the result is 254 + (254 + 7199) / 7200 = 255.
  return s / 7200 * 254 + (s % 7200 * 254 + 7199) / 7200;
}

DWORD mpfop_sizeto001mm(LONG size) {
  const DWORD s = DWORD(size);
  return s / 7200 * 2540 + (s % 7200 * 2540 + 7199) / 7200;
}

namespace {

// A listed paper without size data still gives true, with a size of 0 by 0; the caller has to test
// for that.
bool listsPaper(const MpCapabilityLists& l, WORD number, POINT* size) {
  for (WORD i = 0; i < l.paperCount; ++i)
    if (l.papers[i] == number) {
      *size = l.paperSizes ? l.paperSizes[i] : POINT{0, 0};
      return true;
    }
  return false;
}

// The code table's entry that stands for a paper code, -1 for no change and
// -2 for the user size.
int paperEntry(BYTE code) {
  switch (code) {
    case 3:
      return 0;
    case 5:
      return 2;
    case 6:
      return 3;
    case 20:
      return 4;
    case 21:
      return 5;
    case 32:
      return 8;
    case 33:
      return 6;
    case 128:
      return 7;
    case 0:
      return -1;
    case 0xF0:
    case 0xFF:
      return -2;
    // Unlisted codes share entry 1, the paper of 2100 by 2970.
    default:
      return 1;
  }
}

int binEntry(BYTE source, bool continuous) {
  switch (source) {
    case 2:
      return 12;
    case 3:
      return 15;
    case 6:
      return 13;
    case 7:
      return 14;
    case 0xFF:
      return 17;
    case 0x10:
      return -1;
    default:
      // An unknown source takes entry 16 on a printer ready for continuous forms and entry 11
      // otherwise. If the chosen code is 0, the caller keeps the current bin.
      return continuous ? 16 : 11;
  }
}

template <typename T, typename V>
bool changeField(T& field, V value) {
  // The value is converted to the field's type before comparing. Otherwise a number that changes
  // on conversion to a short would look different on every page and report a change each time.
  if (field == T(value)) return false;
  field = T(value);
  return true;
}

}  // namespace

bool mpContinuousReady(const DITBL* d, DEVTBL* b) {
  return mpPaperCodes(b)[10] != 0 || d->printer->continuousPaper || (d->continuousBin && *d->continuousBin);
}

namespace {

// The continuous-form path: portrait, the tractor bin, and the form's length
// as a user paper unless a named paper serves.
DWORD continuousForms(DITBL* d, DEVTBL* b, DEVMODEA* dm) {
  const WORD* codes = mpPaperCodes(b);
  // The result collects bits: 1 orientation, 2 paper, 4 copies, 8 bin, and 32 duplex in
  // mpfop_pagedevmode. A result of 0 lets the caller keep its context.
  DWORD changed = 0;
  if (changeField(dm->dmOrientation, DMORIENT_PORTRAIT)) changed |= 1;
  if (d->paperSource != 0x10) {
    WORD bin = mpfop_namenumber(b, d->continuousBin, 1);
    if (!bin) bin = codes[10];
    if (bin && changeField(dm->dmDefaultSource, bin)) changed |= 8;
  }
  if ((b->driverFields & DM_COPIES) && d->pageCopies && changeField(dm->dmCopies, d->pageCopies)) changed |= 4;
  if (d->paperCode == 0) return changed;
  const char* named = d->paperNames[d->paperCode];
  if (d->paperByName) {
    const WORD number = mpfop_namenumber(b, named, 2);
    if (number && changeField(dm->dmPaperSize, number)) changed |= 2;
    if (number) {
      const bool user = number == DMPAPER_USER && b->secondDevMode;
      // The single | is needed: with || a changed length would skip the width and leave the old
      // one in place.
      if (changeField(dm->dmPaperLength, user ? b->secondDevMode->dmPaperLength : 0) |
          changeField(dm->dmPaperWidth, user ? b->secondDevMode->dmPaperWidth : 0))
        changed |= 2;
    }
    return changed;
  }
  DWORD length = mpfop_sizeto01mm(d->userLength), width = mpfop_sizeto01mm(d->userWidth);
  WORD number = 0;
  const bool userPaper = codes[9] == DMPAPER_USER;
  const BYTE mode = d->paperSizeMode;
  if (userPaper || mode != 0) {
    // Here the form's length comes from the page extent plus the origin. An extent of 79200 with
    // origin 0 gives 11 * 254 = 2794.
    if (mode == 1 || (mode == 0 && d->paperCode != 0xFF)) {
      length = mpfop_sizeto01mm(b->head.originY + d->pageHeight);
      width = mpfop_sizeto01mm(b->head.originX + d->pageWidth);
    } else if (!userPaper) {
      number = mpfop_namenumber(b, named, 2);
      if (!number) number = mpfop_papermatch(b, width, length);
    }
  } else {
    // With mode 0 and no user paper only the name can choose a paper, and the zero sizes clear any
    // left from an earlier page.
    number = mpfop_namenumber(b, named, 2);
    length = width = 0;
  }
  if (number) {
    if (changeField(dm->dmPaperSize, number)) changed |= 2;
  } else if (userPaper && changeField(dm->dmPaperSize, DMPAPER_USER)) {
    changed |= 2;
  }
  if (changeField(dm->dmPaperLength, length) | changeField(dm->dmPaperWidth, width)) changed |= 2;
  return changed;
}

}  // namespace

DWORD mpfop_pagedevmode(DITBL* d, DEVTBL* b) {
  DEVMODEA* dm = (d->outputMode >> 8) == 3 ? b->thirdDevMode : b->devMode;
  if (!dm) return 0;
  if (d->feedKind == 1 && mpContinuousReady(d, b)) return continuousForms(d, b, dm);
  const WORD* codes = mpPaperCodes(b);
  const DWORD fields = b->driverFields;
  DWORD changed = 0;
  const bool continuousReady = mpContinuousReady(d, b);
  if ((fields & DM_ORIENTATION) && d->orientationCode != 0) {
    const short orientation =
        d->orientationCode == 2 || d->orientationCode == 3 ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    if (changeField(dm->dmOrientation, orientation)) changed |= 1;
  }
  bool manual = false;
  if (fields & DM_PAPERSIZE) {
    // The printer's paper of the configured name, else the code's entry.
    WORD number = mpfop_namenumber(b, d->paperNames[d->paperCode], 2);
    // A paper found by name overrides the paper code. Entry 0 is then only a value other than -1,
    // so that the block below runs.
    const int entry = number ? 0 : paperEntry(d->paperCode);
    const DWORD width = mpfop_sizeto01mm(d->userWidth), length = mpfop_sizeto01mm(d->userLength);
    if (!number && entry >= 0) {
      number = codes[entry];
    } else if (!number && entry == -2) {
      if (width && length) {
        number = mpfop_papermatch(b, width, length);
        // No listed paper has the user size, so the user paper is fed by hand, provided the
        // printer has codes for both.
        if (!number && codes[9] && codes[15]) {
          number = codes[9];
          manual = true;
        }
      }
    }
    POINT size{};
    if (entry != -1 && number) {
      // A number the printer doesn't list, or lists without a size, isn't written. Only a user
      // paper already set takes the new measurements.
      if (!listsPaper(b->lists, number, &size) || (size.x == 0 && size.y == 0)) {
        if (dm->dmPaperSize == DMPAPER_USER && width && length &&
            (changeField(dm->dmPaperLength, length) | changeField(dm->dmPaperWidth, width)))
          changed |= 2;
      } else {
        if (changeField(dm->dmPaperSize, number)) changed |= 2;
        // Length and width in a DEVMODE override the paper number, so a standard paper must have
        // them cleared.
        if (number != DMPAPER_USER && (changeField(dm->dmPaperLength, 0) | changeField(dm->dmPaperWidth, 0)))
          changed |= 2;
        if (manual && (changeField(dm->dmPaperLength, length) | changeField(dm->dmPaperWidth, width))) changed |= 2;
      }
    }
  }
  if ((fields & DM_COPIES) && d->pageCopies && changeField(dm->dmCopies, d->pageCopies)) changed |= 4;
  if (fields & DM_DEFAULTSOURCE) {
    WORD bin = 0;
    if (manual) {
      bin = codes[15];
    } else if (!(bin = mpfop_namenumber(b, d->binNames[d->paperSource], 1))) {
      const int entry = binEntry(d->paperSource, continuousReady);
      bin = entry >= 0 ? codes[entry] : 0;
    }
    if (bin && changeField(dm->dmDefaultSource, bin)) changed |= 8;
  }
  // The duplex call stands last because it changes the sheet state, which must happen only when
  // the page really prints with duplex allowed.
  if ((d->outputMode >> 8) == 1 && (fields & DM_DUPLEX) && (d->printer->duplexForms & 0x01) &&
      changeField(dm->dmDuplex, mpfop_duplexvalue(d, b)))
    changed |= 32;
  return changed;
}

int mpfpg340_intdv(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  // The extension module takes precedence over the exit module, and the parameter text below is
  // chosen to match.
  const MpDevmodeModule& m = b->extension.entry ? b->extension : b->exitModule;
  if (m.entry) {
    const char* form = d->formName ? d->formName : "";
    // Only the part after the last separator is passed on, so "forms\a.frm" becomes "a.frm".
    for (const char* p = form; *p; ++p)
      if (*p == '\\' || *p == '/') form = p + 1;
    const char* parameter = &m == &b->extension ? d->extensionParameter : d->exitParameter;
    m.entry(b->devMode, form, parameter, int(d->pageCounter) + 1);
  }
  // The module has already edited devMode by now, so its changes take part in the driver's merge.
  if (mpfpg396_DocumentProperties(d, b, b->owner, b->printer, b->printerName, b->secondDevMode, b->devMode,
                                  DM_IN_BUFFER | DM_OUT_BUFFER) < 0) {
    mpWinStatus(s, "86", 0x02B4, d->lastSpoolerError);
    MP_TRACE(s, "mpfpg340_intdv", "mpfpg396_DocumentProperties", d->lastSpoolerError);
    return -1;
  }
  return 0;
}
