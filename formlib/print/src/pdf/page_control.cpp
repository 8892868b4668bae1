// Page control of PDF outputs: each page begun at its paper size with the
// scale and translation of the output's settings, its overlay registered
// once per output and placed on every page that uses it, a background
// pattern, and the bookmark the page was given; page set ends the page.
#include <algorithm>
#include <cstring>

#include "engine.h"
#include "pdf/pdf_backend.h"

namespace {

constexpr LONG kA4Width = 59527;  // 1/100 point
constexpr LONG kA4Height = 84188;
// Both edges together, 2 x 1417. The default offset below is the same 14.17 points, so an unscaled
// page starts at the corner of the printable area.
constexpr LONG kMargins = 2834;           // the printable area lies 1417 inside each edge
constexpr double kDefaultOffset = 14.17;  // points, when no print offset is set
constexpr WORD kA3 = 3, kA4 = 4, kA5 = 5, kB4 = 20, kB5 = 21;
constexpr BYTE kOverlaySupport = 0x0001;    // PRINF function flags
constexpr LONG kBackgroundExtent = 162000;  // 1/100 point: the background image's rectangle
// The same value as kCentreOff in images.cpp: the background is not centred in its large
// rectangle, while its aspect is kept and a mask stays possible.
constexpr int kBackgroundOption = 4;

// Codes 2 and 3 both exchange width and height; 3 also gets fixed scales in pageScale and no
// background pattern.
bool swapped(BYTE orientation) { return orientation == 2 || orientation == 3; }

void failCall(MpStatusContext* s, DWORD status, int result, const char* routine, const char* callee) {
  mpStatus(s, status, result);
  MP_TRACE(s, routine, callee, DWORD(result));
}

// The page's paper: the device information table's size, else the paper
// code's, else A4.
void mppdf_pagesize(const DITBL* device, LONG* width, LONG* height) {
  // Both sizes must be positive; a single one is ignored and the paper code decides.
  if (device->paperWidth > 0 && device->paperHeight > 0) {
    *width = device->paperWidth;
    *height = device->paperHeight;
  } else if (device->paperCode == 0 || !mppdf_papersize(1, device->paperCode, width, height)) {
    *width = kA4Width;
    *height = kA4Height;
  }
  // The one exchange for all three sources. The paper code is looked up with orientation 1 so that
  // its size is not already exchanged here.
  if (swapped(device->orientationCode)) std::swap(*width, *height);
}

// The paper a form of the page's paper was made for at a percentage.
WORD formPaperOf(WORD pagePaper, int percent) {
  // Only 70 is told apart from other percentages: A4 gives A3 at 70 and B4 at 81. Zero means that
  // no form paper is known, as for A3, and the caller falls back to the plain percentage.
  switch (pagePaper) {
    case kA4:
      return percent == 70 ? kA3 : kB4;
    case kB4:
      return kA3;
    case kA5:
      return percent == 70 ? kA4 : kB5;
    case kB5:
      return percent == 70 ? kB4 : kA4;
    default:
      return 0;
  }
}

// The scales a (across) and d (down) of the page.
void pageScale(const DITBL* device, double w, double h, double* a, double* d) {
  const MpPdfSettings& p = device->pdf;
  *a = *d = 1;
  // This orientation ignores all scale settings of the output.
  if (device->orientationCode == 3) {
    *a = 0.83;
    *d = 0.715;
    return;
  }
  // Returns with both scales at 1, as does 100 percent below. A percentage of 0 is not a scale but
  // asks for the fit further down.
  if (!p.scaling || p.scaleMode > 2) return;
  const int percent = p.scalePercent;
  if (percent == 100) return;
  if (percent != 0) {
    // Only mode 0 derives the scales from paper sizes, comparing the areas inside the margins. On
    // A4 with a form 84188 wide, a is (59527 - 2834) / (84188 - 2834), about 0.697 instead of a
    // flat 0.70.
    const WORD form = p.scaleMode == 0 ? formPaperOf(device->paperCode, percent) : 0;
    LONG w2 = 0, h2 = 0;
    // The form is turned the same way as the page, so across is compared with across. The test for
    // a nonzero code matters, because mppdf_papersize treats 0 as a size to be enlarged.
    if (form && mppdf_papersize(device->orientationCode, form, &w2, &h2)) {
      *a = (w - kMargins) / (w2 - kMargins);
      *d = (h - kMargins) / (h2 - kMargins);
    } else {
      *a = *d = percent / 100.0;
    }
    return;
  }
  // Fit the form's size into the target.
  double targetWidth = 0, targetHeight = 0;
  // Switch 0 fits into the page inside its margins and 1 into the size given; any other value
  // leaves the scales at 1.
  if (p.targetSwitch == 0) {
    targetWidth = w - kMargins;
    targetHeight = h - kMargins;
  } else if (p.targetSwitch == 1) {
    targetWidth = p.targetSize[0];
    targetHeight = p.targetSize[1];
  } else {
    return;
  }
  // Keeps the divisions below away from zero or negative sizes; the page then stays unscaled.
  if (p.formSize[0] <= 0 || p.formSize[1] <= 0 || targetWidth <= 0 || targetHeight <= 0) return;
  // For a form of 100000 x 100000 on A4, sx is 56693 / 100000 = 0.567 and sy is 81354 / 100000 =
  // 0.814. With independent axes both are used; otherwise 0.567 goes to both, so the form fits
  // without distortion.
  const double sx = targetWidth / p.formSize[0], sy = targetHeight / p.formSize[1];
  *a = p.independentAxes ? sx : std::min(sx, sy);
  *d = p.independentAxes ? sy : std::min(sx, sy);
}

// Computes the page's matrix and sizes and begins the page. The scaled values stay in the device
// block, where overlay placement and bookmarks need them.
int mppdf_pgstr(MpStatusContext* s, DITBL* device, PdfDevice* pdf) {
  LONG width = 0, height = 0;
  mppdf_pagesize(device, &width, &height);
  const double w = width, h = height;
  // The second pair of offsets belongs to pages with exchanged sides.
  const LONG* offset = device->pdf.printOffsets[swapped(device->orientationCode) ? 1 : 0];
  double e = kDefaultOffset, f = -kDefaultOffset;
  // The first value decides for both. The downward offset is negated because y grows upwards: 1417
  // and 1417 give 14.17 and -14.17, the same as the default.
  if (offset[0] != -1) {
    e = offset[0] / 100.0;
    f = -offset[1] / 100.0;
  }
  double a = 1, d = 1;
  pageScale(device, w, h, &a, &d);
  pdf->pageWidth = w / 100;
  pdf->pageHeight = h / 100;
  // The page's size as seen from inside the scaled coordinates, still in 1/100 point while
  // pageWidth and pageHeight are in points. A4 at 0.5 gives a scaledHeight of 168376, so users
  // divide by 100.
  pdf->scaledWidth = w / a;
  pdf->scaledHeight = h / d;
  pdf->scaledTranslation[0] = e / a;
  pdf->scaledTranslation[1] = f / d;
  // The offsets are added after scaling, so a print offset keeps its size on paper whatever the
  // scale.
  const double matrix[6] = {a, 0, 0, d, e, f};
  const int result = pdfLocked(pdf, pdf->entries.bpag, &pdf->doc, LONG(pdf->pagesEnded + 1),
                               static_cast<const double*>(matrix), pdf->pageWidth, pdf->pageHeight);
  if (result != 0) {
    failCall(s, pdfLibraryStatus(result, 0x0EB0), result, "mppdf_pgstr", "GRAF2PDF_bpag");
    return -1;
  }
  // Set only once the library has accepted the page; mppdf_EndPdf traces a page left open.
  pdf->pageOpen = 1;
  return 0;
}

// ---- the overlay table -------------------------------------------------

PdfOverlayEntry* mppdf_findovltbl(PdfDevice* pdf, const char* name) {
  // The comparison is exact, case included. The entry returned is valid only until the table
  // grows, which can move it; the block therefore keeps the entry's number, not a pointer.
  for (DWORD i = 0; i < pdf->overlayCount; ++i) {
    if (std::strcmp(pdf->overlayTable[i].name, name) == 0) return &pdf->overlayTable[i];
  }
  return nullptr;
}

// Room for one more entry: the table made, or grown by 50 entries.
int mppdf_ovltblextend(MpStatusContext* s, PdfDevice* pdf) {
  // Growth happens only when the table is full: capacity goes from 0 to 50, then to 100 when a
  // further entry is wanted.
  if (pdf->overlayCount < pdf->overlayCapacity) return 0;
  DWORD error = 0;
  const DWORD capacity = pdf->overlayCapacity + PDF_OVERLAY_STEP;
  const DWORD bytes = capacity * DWORD(sizeof(PdfOverlayEntry));
  const bool first = !pdf->overlayHandle;
  // The block is unlocked for the reallocation, which may move it; the new address comes from the
  // lock that follows.
  if (!first) ExMpMemUnlock(pdf->overlayHandle);
  HGLOBAL handle = first ? ExMpMemAlloc(bytes, &error) : ExMpMemReAlloc(pdf->overlayHandle, bytes, 0, &error);
  void* table = handle ? ExMpMemLock(handle, &error) : nullptr;
  if (!table) {
    // When the reallocation gives no handle the old block is locked again, so the entries
    // registered so far stay usable and the unlock in mppdf_freeovltbl keeps its partner.
    if (!first && !handle) pdf->overlayTable = static_cast<PdfOverlayEntry*>(ExMpMemLock(pdf->overlayHandle, &error));
    mpStatus(s, pdfStatus("21", first ? 0x0EF2 : 0x0EF3), LONG(error));
    MP_TRACE(s, "mppdf_ovltblextend", first ? "ExMpMemAlloc" : "ExMpMemReAlloc", error);
    return -1;
  }
  pdf->overlayHandle = handle;
  pdf->overlayTable = static_cast<PdfOverlayEntry*>(table);
  pdf->overlayCapacity = capacity;
  return 0;
}

PdfOverlayEntry* mppdf_addovltbl(PdfDevice* pdf, const char* name) {
  // Needs the room made by mppdf_ovltblextend, as nothing is checked here. The count is raised
  // first, so numbers start at 1 and 0 can mean that no overlay is current.
  PdfOverlayEntry& e = pdf->overlayTable[pdf->overlayCount++];
  std::memset(&e, 0, sizeof e);
  e.size = sizeof e;
  e.number = pdf->overlayCount;
  // A longer name is cut; the zeroed last byte keeps it terminated.
  std::strncpy(e.name, name, sizeof e.name - 1);
  return &e;
}

// The last entry, removed again after its registration failed.
void mppdf_dropovltbl(PdfDevice* pdf) {
  // Without this a later page would find the name and place an overlay the library does not have.
  // Removed, the name is registered afresh next time.
  if (pdf->overlayCount) --pdf->overlayCount;
  pdf->currentOverlay = 0;
}

// Makes the name's entry current: 1 a new entry, 0 a known one, -1 failed.
int mppdf_setovltbl(MpStatusContext* s, PdfDevice* pdf, const char* name) {
  // Room is made before the search, so a full table grows even for a known name, and it cannot
  // move between finding an entry and using it.
  if (mppdf_ovltblextend(s, pdf) != 0) return -1;
  if (const PdfOverlayEntry* known = mppdf_findovltbl(pdf, name)) {
    pdf->currentOverlay = known->number;
    // A known overlay is not registered again, so its size is restored from the entry; mppdf_doov
    // needs the height.
    pdf->overlayWidth = known->width;
    pdf->overlayHeight = known->height;
    return 0;
  }
  pdf->currentOverlay = mppdf_addovltbl(pdf, name)->number;
  return 1;
}

// Registers the current (new) entry's file with the library.
int mppdf_fjov(MpStatusContext* s, PdfDevice* pdf, const char* path) {
  if (!pdf->entries.registerOverlay) {
    mpStatus(s, pdfStatus("9H", 0x0EF0));
    MP_TRACE(s, "mppdf_fjov", "GRAF2PDF_fjov", 0);
    mppdf_dropovltbl(pdf);
    return -1;
  }
  // Numbers start at 1 and the table at 0.
  PdfOverlayEntry& e = pdf->overlayTable[pdf->currentOverlay - 1];
  // The entry's number becomes the overlay's number in the library, which mppdf_doov passes to
  // place it. The library fills in the size directly in the entry.
  const int result = pdfLocked(pdf, pdf->entries.registerOverlay, &pdf->doc, path, LONG(e.number), &e.width, &e.height);
  if (result != 0) {
    const DWORD status = result == GRAF2PDF_FILE_ERROR  ? pdfStatus("91", 0x0EF2)
                         : result == GRAF2PDF_NO_MEMORY ? pdfStatus("21", 0x0EF0)
                                                        : pdfStatus("9M", 0x0EF0);
    failCall(s, status, result, "mppdf_fjov", "GRAF2PDF_fjov");
    mppdf_dropovltbl(pdf);
    return -1;
  }
  pdf->overlayWidth = e.width;
  pdf->overlayHeight = e.height;
  return 0;
}

// ---- files -------------------------------------------------------------

// A file found in the folders and fetched to a local path: 1 a temporary
// copy, 0 the file itself, -1 not found.
int localFile(PdfDevice* pdf, const char* const* folders, const char* name, const char* prefix, BYTE option,
              char found[EXMP_PATH_SIZE], char local[EXMP_PATH_SIZE], LPCSTR logFolder, DWORD* error) {
  // Three places for at most two folders, so a null always ends the list. Empty folders are
  // skipped without leaving a gap.
  LPCSTR list[3] = {};
  int n = 0;
  for (int i = 0; i < 2; ++i) {
    if (folders[i] && *folders[i]) list[n++] = folders[i];
  }
  return MpGetLocalFile(pdf->module, list, name, nullptr, found, logFolder, prefix, local, option, error);
}

void removeLocal(PdfDevice* pdf, const char* path) {
  DWORD error = 0;
  ExMpFilUrlDeleteFile(pdf->module, path, 0, &error);
}

// The page's overlay file and whether it is an image used as an overlay.
const char* overlayName(const PdfDevice* pdf) {
  const PdfOverlayControl* c = pdf->overlayControl;
  return c && c->present && c->file[0] ? c->file : nullptr;
}

// This and mppdf_bkptn call each other: an overlay that is an image is drawn there, and a
// background that is an overlay file is placed here. The calls end because a current overlay keeps
// mppdf_doov from calling back.
int mppdf_doov(MpStatusContext* s, DITBL* device, PdfDevice* pdf);

// A background file: an image drawn over the page, or an overlay file.
int mppdf_bkptn(MpStatusContext* s, DITBL* device, PdfDevice* pdf, const char* name) {
  // Searched in this order, the media folder first.
  const char* folders[2] = {device->pdf.mediaFolder, device->pdf.overlayFolder};
  char found[EXMP_PATH_SIZE] = "", local[EXMP_PATH_SIZE] = "";
  DWORD error = 0;
  const int fetched = localFile(pdf, folders, name, "mpvd", 40, found, local, nullptr, &error);
  if (fetched < 0) {
    mpStatus(s, pdfStatus("91", 0x12A8), LONG(error));
    MP_TRACE(s, "mppdf_bkptn", "MpGetLocalFile", error);
    return -1;
  }
  MpLogTrc_DownloadFile(s, 3, local);
  int result = 0;
  const SHORT kind = mppdf_mediakind(local, nullptr);
  // Null also comes back for an image kind this library version cannot place; the file is then
  // handled as an overlay file.
  PdfMediaArea* media = kind >= 0 ? mppdf_vdget(s, device, &pdf->head, kind) : nullptr;
  if (media) {
    mppdf_setmedia(media, local);
    const RECT all{0, 0, kBackgroundExtent, kBackgroundExtent};
    result = mppdf_vdwrt(s, device, &pdf->head, media, &all, kBackgroundOption);
  } else {
    // The table is keyed by the name found, not by the local path, which may be a temporary copy.
    // The same file is thus recognised on later pages and registered once.
    const int entry = mppdf_setovltbl(s, pdf, found);
    result = entry < 0 ? -1 : entry == 1 ? mppdf_fjov(s, pdf, local) : 0;
    if (result == 0) result = mppdf_doov(s, device, pdf);
  }
  // Removed only after drawing or registering, and also when that failed.
  if (fetched == 1) removeLocal(pdf, local);
  return result == 0 ? 0 : -1;
}

// Places the page's overlay with its top edge on the page's top edge.
int mppdf_doov(MpStatusContext* s, DITBL* device, PdfDevice* pdf) {
  const char* name = overlayName(pdf);
  if (!name) return 0;
  // With no registered overlay only an image can be drawn; any other name is passed over without
  // an error.
  if (!pdf->currentOverlay) {
    return mppdf_mediakind(name, nullptr) >= 0 ? mppdf_bkptn(s, device, pdf, name) : 0;
  }
  if (!pdf->entries.placeOverlay) {
    mpStatus(s, pdfStatus("9H", 0x0EF1));
    MP_TRACE(s, "mppdf_doov", "GRAF2PDF_doov", 0);
    return -1;
  }
  // Overlays are placed from the bottom, so the offset is the page height less the overlay's. On
  // an unscaled A4 page an overlay 400 high starts at 841.88 - 400 = 441.88.
  const double matrix[6] = {1, 0, 0, 1, 0, pdf->scaledHeight / 100 - pdf->overlayHeight};
  const int result = pdfLocked(pdf, pdf->entries.placeOverlay, &pdf->doc, LONG(pdf->currentOverlay),
                               static_cast<const double*>(matrix));
  if (result != 0) {
    const DWORD status = result == GRAF2PDF_FILE_ERROR  ? pdfStatus("91", 0x0EF3)
                         : result == GRAF2PDF_NO_MEMORY ? pdfStatus("21", 0x0EF1)
                                                        : pdfStatus("9M", 0x0EF1);
    failCall(s, status, result, "mppdf_doov", "GRAF2PDF_doov");
    return -1;
  }
  return 0;
}

// ---- bookmarks ---------------------------------------------------------

LONG styleOf(BYTE letter) {
  // Capital letters only; anything else is style 0.
  switch (letter) {
    case 'B':
      return 2;
    case 'C':
      return 3;
    case 'I':
      return 1;
    default:
      return 0;
  }
}

// Writes the page's bookmark with its top left corner as the place to go to. It needs the values
// mppdf_pgstr stored, so the page must have begun.
int mppdf_setbookmark(MpStatusContext* s, DITBL* device, PdfDevice* pdf) {
  MpBookmarkBlock& b = device->bookmark;
  if (!b.pending || b.count == 0) return 0;
  // A page carries one bookmark. Several, or one that was cut, are refused instead of being
  // written in part.
  if (b.count > 1 || b.truncated) {
    mpStatus(s, pdfStatus("9S", 0x3EB0));
    MP_TRACE(s, "mppdf_setbookmark", nullptr, b.count);
    return -1;
  }
  if (!pdf->entries.outline) {
    mpStatus(s, pdfStatus("9M", 0x0EB2));
    MP_TRACE(s, "mppdf_setbookmark", "GRAF2PDF_olol", 0);
    return -1;
  }
  Graf2PdfColour colour{};
  colour.colourSpace = 3;
  // The colour sits in words 1 to 3; word 0 is the zoom used by destination Z.
  for (int i = 0; i < 3; ++i) colour.rgb[i] = b.words[1 + i] / 255.0;
  const BYTE destination = b.codes[1];
  LONG fit = 0;
  // The page's top left corner with the page matrix undone. Across, a * (-e / a) + e is 0; up, d *
  // (h / d - f / d) + f is h, the full height in points.
  double place[3] = {-pdf->scaledTranslation[0], pdf->scaledHeight / 100 - pdf->scaledTranslation[1], 0};
  switch (destination) {
    case 'A':
      fit = 1;
      // This destination names no position, so the corner is cleared.
      place[0] = place[1] = 0;
      break;
    case 'H':
      fit = 5;
      break;
    case 'V':
      fit = 3;
      break;
    case 'Z':
      // The zoom comes in percent: 150 becomes 1.5. It stays 0 for the other destinations.
      place[2] = b.words[0] / 100.0;
      break;
    default:
      break;
  }
  // Refers to the title inside the bookmark block, so the block must not change before the call
  // returns.
  const Graf2PdfString title{GRAF2PDF_STRING_UCS2, b.titleLength, b.title};
  const int result =
      pdfLocked(pdf, pdf->entries.outline, &pdf->doc, b.word4, b.word0, static_cast<const Graf2PdfColour*>(&colour),
                styleOf(b.codes[0]), fit, static_cast<const double*>(place), &title);
  if (result != 0) {
    const DWORD status = result == GRAF2PDF_NO_MEMORY  ? pdfStatus("21", 0x0EB2)
                         : result == GRAF2PDF_BAD_CALL ? pdfStatus("9S", 0x3EB0)
                                                       : pdfStatus("9M", 0x0EB2);
    failCall(s, status, result, "mppdf_setbookmark", "GRAF2PDF_olol");
    return -1;
  }
  // Cleared only on success, so that the next page does not write the same bookmark again.
  b.count = 0;
  b.pending = 0;
  return 0;
}

// A failed background or overlay step: the page goes on when the output
// continues on errors, keeping the first such status.
bool continuesAfter(MpStatusContext* s, DITBL* device, const char* step) {
  MP_TRACE(s, "mppdf_pgctl", step, 0);
  MpPdfSettings& p = device->pdf;
  if (!p.continueOnError) return false;
  // Zero means that nothing is saved yet. The copy has to be made before the reset below, and
  // later failures leave the first one in place.
  if (p.savedStatus == 0) {
    p.savedStatus = s->status;
    p.savedDetail = s->detail;
  }
  mpccm_StatusReset(s);
  return true;
}

}  // namespace

// For code 0 the sizes are input as well as output: a printable size comes in and the margins are
// added, 56693 becoming 59527. For any other code they are only written.
bool mppdf_papersize(BYTE orientation, WORD code, LONG* width, LONG* height) {
  const MpPaperSize* paper = nullptr;
  // The table ends with code 0. The search does not stop at a match, so the last row with the code
  // counts.
  for (const MpPaperSize* p = MpPaperSizes; p->code != 0; ++p) {
    if (p->code == code) paper = p;
  }
  if (code == 0) {
    *width += kMargins;
    *height += kMargins;
  } else if (paper) {
    *width = paper->width;
    *height = paper->height;
  } else {
    // Width and height are left as they were; the callers fall back to A4 or to the plain
    // percentage.
    return false;
  }
  if (swapped(orientation)) std::swap(*width, *height);
  return true;
}

void mppdf_freeovltbl(PdfDevice* pdf) {
  if (pdf->overlayHandle) {
    ExMpMemUnlock(pdf->overlayHandle);
    ExMpMemFree(pdf->overlayHandle);
  }
  // Everything is reset so that a second call finds nothing to free; the close reaches this twice.
  pdf->overlayHandle = nullptr;
  pdf->overlayTable = nullptr;
  pdf->overlayCapacity = pdf->overlayCount = 0;
  pdf->currentOverlay = 0;
}

// The page's overlay as the core holds it (OVNAME): present when the page
// has overlays, the file its current name.
void takePageOverlay(const DITBL* device, PdfDevice* pdf) {
  PdfOverlayControl* c = pdf->overlayControl;
  const OVNAME* names = device->overlayNames;
  // Without a name block the control keeps what the previous page left in it.
  if (!c || !names) return;
  c->present = names->count != 0;
  // Copies the full size of the destination, so currentName must be at least that large.
  std::memcpy(c->file, names->currentName, sizeof c->file);
}

// Finds and registers the page's overlay ahead of mppdf_pgctl, which places whatever is current.
// Both a new and a known overlay end in 0 with currentOverlay set.
int mppdf_regovl(MpStatusContext* s, DITBL* device, MpDeviceHead* block) {
  PdfDevice* pdf = pdfOf(block);
  // Reset first, so that a page without an overlay does not get the one of the page before.
  pdf->currentOverlay = 0;
  takePageOverlay(device, pdf);
  if (!(device->printer->functionFlags & kOverlaySupport)) {
    MP_TRACE(s, "mppdf_regovl", nullptr, 0);
    return 0;
  }
  const char* name = overlayName(pdf);
  if (!name || mppdf_mediakind(name, nullptr) >= 0) return 0;  // images are drawn at page control
  const char* folders[2] = {device->pdf.overlayFolder, nullptr};
  const LPCSTR logFolder = MpLogTrc_GetDir(s);
  char found[EXMP_PATH_SIZE] = "", local[EXMP_PATH_SIZE] = "";
  DWORD error = 0;
  const int fetched = localFile(pdf, folders, name, nullptr, 8, found, local, logFolder, &error);
  if (fetched < 0) {
    mpStatus(s, pdfStatus("91", 0x0EF0), LONG(error));
    MP_TRACE(s, "mppdf_regovl", "MpGetLocalFile", error);
    return -1;
  }
  if (logFolder && fetched == 0) MpLogTrc_DownloadFile(s, 1, local);
  // Keyed by the name found, as in mppdf_bkptn; only a new entry is registered from the local
  // path.
  const int entry = mppdf_setovltbl(s, pdf, found);
  int result = entry < 0 ? -1 : entry == 1 ? mppdf_fjov(s, pdf, local) : 0;
  // With a log folder the fetched copy is kept; otherwise it goes, whether or not the registration
  // worked.
  if (fetched == 1 && !logFolder) removeLocal(pdf, local);
  if (result != 0) MP_TRACE(s, "mppdf_regovl", entry < 0 ? "mppdf_setovltbl" : "mppdf_fjov", 0);
  return result;
}

// Begins the page, then draws background, overlay and bookmark in that order, so the overlay lies
// over the background. A page that cannot be begun fails at once, since the rest needs it open.
int mppdf_pgctl(MpStatusContext* s, DITBL* device, MpDeviceHead* block) {
  PdfDevice* pdf = pdfOf(block);
  if (mppdf_pgstr(s, device, pdf) != 0) {
    MP_TRACE(s, "mppdf_pgctl", "mppdf_pgstr", 0);
    return -1;
  }
  const char* pattern = device->pdf.backgroundPattern;
  // Orientation 3 gets no pattern. A failed pattern ends the page only when the output does not
  // continue on errors.
  if (pattern && *pattern && device->orientationCode != 3 && mppdf_bkptn(s, device, pdf, pattern) != 0 &&
      !continuesAfter(s, device, "mppdf_bkptn")) {
    return -1;
  }
  if (mppdf_doov(s, device, pdf) != 0 && !continuesAfter(s, device, "mppdf_doov")) return -1;
  // Unlike the two steps before, a failed bookmark fails the page even when the output continues
  // on errors.
  if (device->bookmark.pending && mppdf_setbookmark(s, device, pdf) != 0) {
    MP_TRACE(s, "mppdf_pgctl", "mppdf_setbookmark", 0);
    return -1;
  }
  return 0;
}

int mppdf_pgset(MpStatusContext* s, DITBL*, MpDeviceHead* block) {
  PdfDevice* pdf = pdfOf(block);
  const int result = pdfLocked(pdf, pdf->entries.epag, &pdf->doc);
  // The page counts as closed even if ending it failed.
  pdf->pageOpen = 0;
  if (result != 0) {
    failCall(s, pdfLibraryStatus(result, 0x0EB1), result, "mppdf_pgset", "GRAF2PDF_epag");
    return -1;
  }
  // Counts only pages that ended well. The number is used twice: for the next page's number, and
  // in mppdf_EndPdf, which writes nothing when it is 0.
  ++pdf->pagesEnded;
  return 0;
}
