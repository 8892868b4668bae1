// The device layer: every device operation of the core goes through these
// routines, which pick the back-end by the output's device kind.
#include <atomic>
#include <utility>

#include "device_commands.h"
#include "engine.h"

namespace {

// The slots start out null and are filled by MpSetBackend, so every load has to be tested before
// use. The atomic covers only the pointer: a routine goes on using the table it loaded after
// another thread exchanges the slot, so a table must stay valid until such calls have ended.
std::atomic<const MpBackendTable*> backends[2];

// Any kind other than MP_DEVICE_FILE selects the printer slot, so the answer counts only once
// mpfop_devkind has set deviceKind.
const MpBackendTable* backendFor(const DITBL* d) {
  return backends[d->deviceKind == MP_DEVICE_FILE ? MP_BACKEND_FILE : MP_BACKEND_PRINTER].load();
}

// The back-end's page state returns to its defaults.
void resetPageState(MpDeviceHead* b) {
  b->pageState32[0] = 1440;
  b->pageState32[1] = 720;
  b->pageState16[0] = b->pageState16[1] = 105;
  const WORD words[8] = {2, 6, 12, 4, 20, 4, 4, 4};
  std::memcpy(b->pageStateWords, words, sizeof words);
}

// Turned pages (types 2 and 3) swap the printer's resolutions whenever the
// orientation differs from the last page's.
void orientPage(DITBL* d) {
  // A second swap undoes the first, so lastPageTurned must always tell which way the resolutions
  // stand now. With page types 1, 2, 3, 1 the swap happens at the 2 and again at the last 1, but
  // not at the 3.
  const BYTE turned = d->pageType == 2 || d->pageType == 3;
  if (turned == d->lastPageTurned) return;
  std::swap(d->printer->resolutionX, d->printer->resolutionY);
  d->lastPageTurned = turned;
}

// Prepares the head for a page: orientation first, then the defaults, the back-end's own page
// start and last the origin. A missing head counts as success. When the back-end fails, the
// orientation and the defaults have already changed, but origin and position keep their former
// values.
int pageStart(MpStatusContext* s, DITBL* d, MpDeviceHead* b) {
  if (!b) return 0;
  orientPage(d);
  // mpfop000_open sets the flag, so the defaults return on the first page after an open; pages of
  // type 3 reset them each time.
  if ((d->deviceState & MP_DEVSTATE_OPENED) || d->pageType == 3) {
    resetPageState(b);
    d->deviceState &= BYTE(~MP_DEVSTATE_OPENED);
  }
  b->linePitch16 = 1200;
  b->pageValue32 = 0;
  const MpBackendTable* t = backendFor(d);
  if (t && t->pageStart && t->pageStart(s, d, b) < 0) return -1;
  LONG x = 0, y = 0;
  // An offset of -1 switches off the origin pairs as well, and the page starts at 0, 0.
  if (d->commonOffset != -1) {
    const int pair = (d->pageType == 1 || d->pageType == 3) ? 0 : 1;
    x = d->originPairs[pair][0];
    y = d->originPairs[pair][1];
    // Bit 0x20 of offsetByte keeps the common offset out of the origin. Type 1 reads its shift
    // bits from the high byte of shiftWord, types 2 and 3 from the low byte. For type 2 with the
    // pair 300, 200, an offset of 100 and shiftWord 0x0040, only y moves and the origin becomes
    // 300, 300.
    if (d->pageType >= 1 && d->pageType <= 3 && !(d->printer->offsetByte & 0x20)) {
      const bool shiftY = d->pageType == 1 ? (d->shiftWord & 0x4000) : (d->shiftWord & 0x40);
      const bool shiftX = d->pageType == 1 ? (d->shiftWord & 0x2000) : (d->shiftWord & 0x20);
      if (shiftY) y += d->commonOffset;
      if (shiftX) x += d->commonOffset;
    }
  }
  // Set after the back-end's page start, so anything that routine leaves in these fields is
  // overwritten.
  b->originX = b->positionX = x;
  b->originY = b->positionY = b->savedY = y;
  std::memset(b->pageWork, 0, sizeof b->pageWork);
  return 0;
}

// A requested overlay counts on a type 3 page only if the printer has device flag 0x40.
bool pageHasOverlay(const DITBL* d) {
  return d->overlayNames->count != 0 && !(d->pageType == 3 && !(d->printer->deviceFlags & 0x40));
}

// currentOverlay counts from 1 and 0 means none, hence the index minus one. The entry must be
// looked up before the number is cleared, because its output kind decides whether bit 0x10 is
// raised.
void dropOverlay(DITBL* d, MpDeviceHead* b) {
  const MpOverlayEntry* e = b->currentOverlay ? &b->overlays[b->currentOverlay - 1] : nullptr;
  if (e && e->outputKind != 2 && e->outputKind != 4) d->overlayState[1] |= 0x10;
  b->overlayActive = 0;
  b->currentOverlay = 0;
  b->overlayChanged = 0;
}

// Copies the requested name into the first entry, which becomes current.
void takeRequestedName(DITBL* d, MpDeviceHead* b) {
  MpOverlayEntry& e = b->overlays[0];
  d->overlayState[1] |= 0x01;
  // This still tests the kind left by the entry's previous use; mpfwr018_ovsqchk, which the
  // callers run next, is what brings it up to the new page.
  if (e.outputKind != 2 && e.outputKind != 4) d->overlayState[1] |= 0x10;
  std::memcpy(e.name, d->overlayNames->currentName, sizeof e.name);
  e.number = 1;
  if (b->overlaysInUse == 0) b->overlaysInUse = 1;
  b->currentOverlay = 1;
  b->overlayActive = b->overlayChanged = 1;
}

}  // namespace

void mpDeriveCommandCapabilities(PRINF* p) {
  // The derived bits are cleared first, so a repeated call also withdraws a capability whose
  // support bit has gone. Capabilities outside this mask pass through unchanged.
  DWORD caps = p->capabilities & ~(MP_CAP_ID_READ | MP_CAP_ID_WRITE | MP_CAP_BARCODE_READ | MP_CAP_BARCODE |
                                   MP_CAP_DRAWN_BARCODE | MP_CAP_QR_CODE | MP_CAP_COLOUR);
  // A colour device prints the colour numbers of fields, lines and boxes.
  if (p->colour == 1) caps |= MP_CAP_COLOUR;
  if (p->commandSupport & MP_CMDSUP_ID_READ) caps |= MP_CAP_ID_READ;
  if (p->commandSupport & MP_CMDSUP_ID_WRITE) caps |= MP_CAP_ID_WRITE;
  if (p->commandSupport & MP_CMDSUP_BARCODE_READ) caps |= MP_CAP_BARCODE_READ;
  if (p->commandSupport & MP_CMDSUP_BARCODE_DATA) caps |= MP_CAP_BARCODE;
  if (p->commandSupport & MP_CMDSUP_BARCODE_BARS) caps |= MP_CAP_DRAWN_BARCODE;
  // Every printer family, the PDF writer from 6.1 and a stream library that
  // offers 2D codes draw QR Code symbols.
  if (p->commandSupport & MP_CMDSUP_2D_CODES) caps |= MP_CAP_QR_CODE;
  p->capabilities = caps;
}

// Answers the table that was installed before, so a caller can put it back; a null table empties
// the slot. Null is also the answer for an unknown family, which cannot be told from a slot that
// was empty.
ZUN_EXPORT const MpBackendTable* MpSetBackend(int family, const MpBackendTable* table) {
  if (family != MP_BACKEND_PRINTER && family != MP_BACKEND_FILE) return nullptr;
  return backends[family].exchange(table);
}

// Has to run before anything that uses backendFor, since it sets deviceKind. It therefore reads
// the slots directly. A file back-end that is absent or refuses gives -2, a printer back-end gives
// -1.
int mpfop_devkind(MpStatusContext* s, MpOutput* o) {
  DolpEnvRecord* env = o->environment;
  DITBL* d = o->device;
  if (env->fileOutputKind != 0) {
    const MpBackendTable* t = backends[MP_BACKEND_FILE].load();
    if (!t || !t->chooseKind || t->chooseKind(s, d, env) < 0) return -2;
    d->deviceKind = MP_DEVICE_FILE;
    d->fileOutputKind = BYTE(env->fileOutputKind);
    // Mode 0x300 is settled by the file kind: kind 1 makes it 0x200 with 'Y', kind 2 makes it
    // 0x100 with 'N'. This must come before the mode is copied to the device below.
    if (env->outputMode == 0x300 && (d->fileOutputKind == 1 || d->fileOutputKind == 2)) {
      env->outputMode = d->fileOutputKind == 1 ? 0x200 : 0x100;
      env->fileOutputText[0] = d->fileOutputKind == 1 ? 'Y' : 'N';
    }
  } else {
    // The device class decides the printer family's values and the open:
    // the special-device library or an ordinary printer.
    d->deviceClass = env->deviceClass == 1 ? 1 : 2;
    const MpBackendTable* t = backends[MP_BACKEND_PRINTER].load();
    const int family = t && t->chooseKind ? t->chooseKind(s, d, env) : -1;
    // The back-end answers 0 to 2, stored as device kinds 1 to 3; a missing routine is treated
    // like a refusal.
    if (family < 0 || family > 2) return -1;
    d->deviceKind = BYTE(family + 1);
  }
  d->outputMode = env->outputMode;
  std::memcpy(o->printer->printerType, env->printerType, sizeof o->printer->printerType);
  return 0;
}

MpDeviceHead* mpfop000_open(MpStatusContext* s, DITBL* d) {
  const MpBackendTable* t = backendFor(d);
  MpDeviceHead* b = t && t->open ? t->open(s, d) : nullptr;
  if (!b) {
    MP_TRACE(s, "mpfop000_open err rtn", d->deviceKind == MP_DEVICE_FILE ? "mpfop_stmopn" : nullptr, 0);
    return nullptr;
  }
  d->deviceState |= MP_DEVSTATE_OPENED;
  return b;
}

// The kind and the printer's capability are checked before the back-end is called, each with its
// own status. A back-end without a read routine gives 0 and leaves the data untouched.
int mpfrd000_read(MpStatusContext* s, DITBL* d, MpDeviceHead* b, int kind, void* data) {
  if (kind != 1 && kind != 2) {
    mpStatus(s, MpStatusWord('0', '9', 0x73, 0x30));
    MP_TRACE(s, "mpfrd000_read err rtn", nullptr, 0);
    return -1;
  }
  if (!(d->printer->capabilities & (kind == 1 ? MP_CAP_ID_READ : MP_CAP_BARCODE_READ))) {
    mpStatus(s, MpStatusWord('8', '0', 0x71, 0x30));
    MP_TRACE(s, "mpfrd000_read err rtn", nullptr, 0);
    return -1;
  }
  const MpBackendTable* t = backendFor(d);
  const int r = t && t->read ? t->read(s, d, b, kind, data) : 0;
  if (r < 0) MP_TRACE(s, "mpfrd000_read err rtn", kind == 1 ? "mpfrd040_idrd" : "mpfrd041_bcdrd", 0);
  return r;
}

int mpfwr001_ioctl(MpStatusContext* s, DITBL* d, MpDeviceHead* b, int control) {
  if (control < 1 || control > 6) {
    mpStatus(s, MpStatusWord('0', '9', 0xb1, 0x30));
    MP_TRACE(s, "mpfwr001_ioctl", nullptr, 0);
    return -1;
  }
  const MpBackendTable* t = backendFor(d);
  auto backendControl = [&](int c) {
    const int r = t && t->control ? t->control(s, d, b, c) : 0;
    if (r < 0) MP_TRACE(s, "mpfwr001_ioctl err rtn", nullptr, DWORD(c));
    return r;
  };
  // While pages are skipped or held, control 1 still keeps orientation, origin and overlay state
  // up to date for the pages that follow. The back-end sees control 1 only for held output that
  // does not go to a file; the other controls end here with 0.
  if (d->pageSelectionSkip || d->holdFlag) {
    if (control == 1) {
      if (pageStart(s, d, b) < 0 || mpfwr015_ovint(s, d, b) < 0) return -1;
      if (d->holdFlag && d->deviceKind != MP_DEVICE_FILE) return backendControl(1);
    } else if (control == 2) {
      // Clears bits 0x01, 0x10, 0x20 and 0x40 and leaves 0x80 alone. Emptying the current entry's
      // name keeps the next page from matching it as already active, so the overlay is requested
      // again.
      d->overlayState[1] &= BYTE(~0x71);
      if (b && b->currentOverlay) b->overlays[b->currentOverlay - 1].name[0] = 0;
      if (b && t && t->overlayReset) t->overlayReset(d, b);
    }
    return 0;
  }
  if (control == 1) {
    if (pageStart(s, d, b) < 0 || mpfwr015_ovint(s, d, b) < 0) return -1;
    const int r = backendControl(1);
    // The bit must last through mpfwr015_ovint, which chooses the search by number from it. It is
    // cleared even if the back-end failed, while the skip and hold path above leaves it set.
    d->overlayState[0] &= BYTE(~0x01);
    return r;
  }
  if (control == 6 && d->deviceKind != MP_DEVICE_FILE) return 0;  // printers have no print clear
  return backendControl(control);
}

// The button files go first, whatever the back-end's close then returns.
int mpfcl000_close(MpStatusContext* s, DITBL* d, MpDeviceHead* b) {
  mpcDeleteButtonFiles(d->output);
  const MpBackendTable* t = backendFor(d);
  const int r = t && t->close ? t->close(s, d, b) : 0;
  if (r < 0) MP_TRACE(s, "mpfcl000_close", d->deviceKind == MP_DEVICE_FILE ? "mpfcl_stmcls" : nullptr, 0);
  return r;
}

// The XML device calls: the file table's XML entries.
namespace {
// Always the file slot, whatever the output's device kind is.
const MpXmlRoutines* xmlRoutines() {
  const MpBackendTable* t = backends[MP_BACKEND_FILE].load();
  return t ? t->xml : nullptr;
}
// Calls the routine that the member pointer selects. A missing table or entry counts as success
// with 0; only a negative result is traced.
int xmlCall(MpStatusContext* s, DITBL* d, MpDeviceHead* b, const char* trace,
            int (*MpXmlRoutines::*entry)(MpStatusContext*, DITBL*, MpDeviceHead*)) {
  const MpXmlRoutines* x = xmlRoutines();
  const int r = x && x->*entry ? (x->*entry)(s, d, b) : 0;
  if (r < 0) MP_TRACE(s, trace, nullptr, 0);
  return r;
}
}  // namespace

MpDeviceHead* mpfxl000_open(MpStatusContext* s, DITBL* d) {
  const MpXmlRoutines* x = xmlRoutines();
  if (d->stream.specialDevice == 1 && d->printer->specialPageControl == 0) {
    mpStatus(s, MpStatusWord('1', '0', 0x10, 0x0d));
    MP_TRACE(s, "mpfxl_open", nullptr, 0);
    return nullptr;
  }
  MpDeviceHead* b = x && x->open ? x->open(s, d) : nullptr;
  if (!b) {
    // Only a missing open routine gets a status here; if the routine itself failed, just the trace
    // is written.
    if (!x || !x->open) mpStatus(s, MpStatusWord('9', 'I', 0x10, 0x3d));
    MP_TRACE(s, "mpfxl000_open", "mpxml_open", 0);
  }
  return b;
}
int mpfxl000_close(MpStatusContext* s, DITBL* d, MpDeviceHead* b) {
  return xmlCall(s, d, b, "mpfxl000_close", &MpXmlRoutines::close);
}
int mpfxl000_read(MpStatusContext* s, DITBL* d, MpDeviceHead* b) {
  return xmlCall(s, d, b, "mpfxl000_read", &MpXmlRoutines::read);
}
int mpfxl001_write(MpStatusContext* s, DITBL* d, MpDeviceHead* b) {
  return xmlCall(s, d, b, "mpfxl001_write", &MpXmlRoutines::write);
}
int mpfxl003_xinf(MpStatusContext* s, DITBL* d, MpDeviceHead* b) {
  return xmlCall(s, d, b, "mpfxl003_xinf", &MpXmlRoutines::information);
}

int mpfmt001_deltmpf(MpStatusContext* s, DITBL* d, MpDeviceHead* b, const MpTempFileList* files, int closeFlag) {
  const MpBackendTable* t = backendFor(d);
  const MpCommandRoutines* k = t ? t->commands : nullptr;
  const int r = k && k->deleteTemporaryFiles ? k->deleteTemporaryFiles(s, d, b, files, closeFlag) : 0;
  if (r < 0) MP_TRACE(s, "mpfmt001_deltmpf err rtn", nullptr, 0);
  return r;
}

namespace {

// The eras by their last day as year x 366 + month x 31 + day, and the
// year each counts from.
struct Era {
  int lastKey;
  int base;
};
// Keys rise within a year but overlap at its end: December 31 lies 403 above year x 366, the next
// January 1 only 398. A limit near New Year must be checked against the days on both sides. The
// Showa limit holds, as 1988-12-31 comes to 1989 x 366 + 37, one below it.
constexpr int kMeijiFirst = 1868 * 366 + 9 * 31 + 8;
constexpr Era kEras[] = {
    {1912 * 366 + 7 * 31 + 29, 1867},   // Meiji to 1912-07-29
    {1926 * 366 + 12 * 31 + 24, 1911},  // Taisho to 1926-12-24
    {1989 * 366 + 1 * 31 + 7, 1925},    // Showa to 1989-01-07
    {2019 * 366 + 4 * 31 + 30, 1988},   // Heisei to 2019-04-30
    {0x7FFFFFFF, 2018},                 // Reiwa
};

}  // namespace

// Answers the index into kEras, or -1 with era year 0 for dates before 1868-09-08. The first limit
// not below the key wins, so the table must stay in ascending order. 1989-01-08 passes the Showa
// limit and gives index 3 with year 1989 - 1988 = 1.
int mpfdv_Era(int year, int month, int day, int* eraYear) {
  const int key = year * 366 + month * 31 + day;
  *eraYear = 0;
  if (key < kMeijiFirst) return -1;
  for (int i = 0; i < 5; ++i)
    if (key <= kEras[i].lastKey) {
      *eraYear = year - kEras[i].base;
      return i;
    }
  return -1;
}

// The era byte of the date record: Showa years for every date up to
// 1989-01-07 (the byte of earlier eras counts on from Showa), then the
// Heisei and the Reiwa year.
BYTE mpfdv_eraYear(WORD year, BYTE month, BYTE day) {
  int eraYear = 0;
  const int era = mpfdv_Era(year, month, day, &eraYear);
  // Adding 123 equals subtracting 1925 once the sum is cut to a byte: 1989 + 123 = 2112, which
  // leaves 64. The -1 for dates before the first era takes this branch too.
  if (era < 3) return BYTE(year + 123);
  return BYTE(eraYear);
}

// The clock comes from the printer back-end if it offers one, even for file output. If that clock
// fails, the record is left unwritten.
int mpfdv_today(MpStatusContext*, DITBL*, MpDateRecord* date) {
  SYSTEMTIME now{};
  const MpBackendTable* printer = backends[MP_BACKEND_PRINTER].load();
  if (printer && printer->localTime) {
    if (printer->localTime(&now) < 0) return -1;
  } else {
    GetLocalTime(&now);
  }
  date->year = now.wYear;
  date->month = BYTE(now.wMonth);
  date->day = BYTE(now.wDay);
  date->dayOfWeek = BYTE(now.wDayOfWeek);
  date->hour = BYTE(now.wHour);
  date->minute = BYTE(now.wMinute);
  date->second = BYTE(now.wSecond);
  date->eraYear = mpfdv_eraYear(now.wYear, date->month, date->day);
  return 0;
}

// Decides whether the page drops its overlay, keeps the active one or requests another, and
// records the choice in overlayState[1] and the head. It reads the page type and output kind, so
// both must be set beforehand.
int mpfwr015_ovint(MpStatusContext* s, DITBL* d, MpDeviceHead* b) {
  if (!b) return 0;
  const PRINF* p = d->printer;
  if (d->holdFlag && d->pageOutputKind != 6) return 0;
  const bool overlay = pageHasOverlay(d);
  const BYTE kind = d->pageOutputKind;
  // These kinds request the name anew on each page with an overlay, without comparing it to the
  // active one.
  if (kind == 2 || kind == 4 || kind >= 7) {
    if (!overlay) {
      if (b->overlayActive)
        dropOverlay(d, b);
      else
        b->overlayActive = b->overlayChanged = 0;
      return 0;
    }
    takeRequestedName(d, b);
    return mpfwr018_ovsqchk(s, d, b);
  }
  // Search by number needs both the device flag and the request bit that mpfwr001_ioctl clears
  // after the page start.
  const bool byNumber = (p->deviceFlags & 0x1000) && (d->overlayState[0] & 0x01);
  if (!overlay) {
    if (b->overlayActive && !byNumber) {
      dropOverlay(d, b);
    } else {
      // Only deselects, without the 0x10 that dropOverlay may raise; the names stay in the
      // entries, so mpfwr017_ovseach can find them on a later page.
      b->currentOverlay = 0;
      b->overlayActive = b->overlayChanged = 0;
    }
    return 0;
  }
  if (byNumber) return mpfwr017_ovseach(s, d, b);
  if (b->overlayActive && b->currentOverlay &&
      std::strcmp(b->overlays[b->currentOverlay - 1].name, d->overlayNames->currentName) == 0) {
    // The overlay is already active, so 0x20 alone is enough; printers with flag 0x100 also get
    // the request bit 0x01 and the kind check.
    d->overlayState[1] |= 0x20;
    if (!(p->deviceFlags & 0x100)) return 0;
    d->overlayState[1] |= 0x01;
    return mpfwr018_ovsqchk(s, d, b);
  }
  takeRequestedName(d, b);
  return mpfwr018_ovsqchk(s, d, b);
}

// Finds the requested name among the entries in use, or adds it as the next one. A hit selects the
// entry and returns without the kind check.
int mpfwr017_ovseach(MpStatusContext* s, DITBL* d, MpDeviceHead* b) {
  for (WORD i = 0; i < b->overlaysInUse && i < MP_OVERLAY_ENTRIES; ++i) {
    if (std::strcmp(b->overlays[i].name, d->overlayNames->currentName) == 0) {
      b->currentOverlay = WORD(i + 1);
      d->overlayState[1] |= 0x20;
      return 0;
    }
  }
  // A capacity of 0 means the whole array, and the second test below keeps a larger capacity from
  // running past it. With capacity 4 and four entries in use, a fifth name empties all of them and
  // becomes number 1.
  const WORD capacity = d->printer->overlayCapacity ? d->printer->overlayCapacity : MP_OVERLAY_ENTRIES;
  if (b->overlaysInUse >= capacity || b->overlaysInUse >= MP_OVERLAY_ENTRIES) {
    d->overlayState[1] |= 0x11;
    b->currentOverlay = 0;
    for (MpOverlayEntry& e : b->overlays) e.name[0] = 0;
    b->overlaysInUse = 0;
  }
  d->overlayState[1] |= 0x01;
  MpOverlayEntry& e = b->overlays[b->overlaysInUse];
  std::memcpy(e.name, d->overlayNames->currentName, sizeof e.name);
  e.number = WORD(b->overlaysInUse + 1);
  b->currentOverlay = e.number;
  ++b->overlaysInUse;
  b->overlayActive = b->overlayChanged = 1;
  return mpfwr018_ovsqchk(s, d, b);
}

// Kinds 2 and 3 stay with the entry once taken, and a page of a different kind is then a mismatch.
// Any other kind follows the page: an entry of kind 1 on a page of kind 2 keeps 1 as
// previousOutputKind, becomes 2 and raises 0x80.
int mpfwr018_ovsqchk(MpStatusContext* s, DITBL* d, MpDeviceHead* b) {
  MpOverlayEntry& e = b->overlays[0];
  const BYTE page = d->pageOutputKind;
  const bool mismatch = (e.outputKind == 2 && page != 2) || (e.outputKind == 3 && page != 3);
  if (mismatch) {
    if (d->deferErrors) {
      // Only the first deferred error is kept. The call still succeeds, with the overlay inactive
      // and 0x40 raised.
      if (mpIsOk(d->deferredStatus) || d->deferredStatus == 0) {
        d->deferredStatus = MpStatusWord('9', 'C', 0xb0, 0x30);
        d->deferredDetail = 0;
      }
      d->overlayState[1] |= 0x40;
      b->overlayActive = 0;
      return 0;
    }
    mpStatus(s, MpStatusWord('9', 'C', 0xb0, 0x30));
    MP_TRACE(s, "mpfwr018_ovsqchk err rtn", nullptr, 0);
    return -1;
  }
  if (e.outputKind != page && e.outputKind != 2 && e.outputKind != 3) {
    e.previousOutputKind = e.outputKind;
    e.outputKind = page;
    d->overlayState[1] |= 0x80;
  }
  return 0;
}

// Null stands both for an empty slot and for a back-end without this group of routines, so callers
// must test it; the three lookups below behave alike.
const MpCommandRoutines* mpBackendCommands(const DITBL* d) {
  const MpBackendTable* t = backendFor(d);
  return t ? t->commands : nullptr;
}

const MpNupRoutines* mpBackendNup(const DITBL* d) {
  const MpBackendTable* t = backendFor(d);
  return t ? t->nup : nullptr;
}

const MpTextRoutines* mpBackendText(const DITBL* d) {
  const MpBackendTable* t = backendFor(d);
  return t ? t->text : nullptr;
}

const MpCodeRoutines* mpBackendCodes(const DITBL* d) {
  const MpBackendTable* t = backendFor(d);
  return t ? t->codes : nullptr;
}

void mpfdv_physofs(DITBL* d, MpDeviceHead* b, LONG out[2]) {
  out[0] = out[1] = 0;
  if (!b) return;  // no device open yet: no margins known
  const MpBackendTable* t = backendFor(d);
  if (t && t->margins) t->margins(d, b, out);
}

// Width and height are written only by the back-end. Without a head, a name or a routine they keep
// the caller's values, so the caller must set them beforehand.
void mpfdv_papersize(DITBL* d, MpDeviceHead* b, const char* name, LONG* width, LONG* height) {
  if (!b || !name || !name[0]) return;
  const MpBackendTable* t = backendFor(d);
  if (t && t->paperSize) t->paperSize(d, b, name, width, height);
}
