// Barcodes on the Windows printer: device commands 67 (drawn as bars) and
// 66 (given as data) through the barcode library, the postal customer
// barcode through the postal barcode library, POSTNET, FIM and QR Code.
// Both libraries are loaded on the first barcode of the output. A barcode
// that cannot be drawn never stops the page: the failure becomes the
// output's deferred status (the first one is kept) and the command
// succeeds; only a cancel stops it.
#include <algorithm>
#include <cstring>
#include <numeric>

#include "device_commands.h"
#include "winprinter.h"

namespace {

// Draws one symbol per call at the page's current position. mpfwr030_wrrbc hands kinds 0xD1 to
// 0xD9 to the postal, POSTNET/FIM and QR routines and draws the linear ones itself; mpfwr049_wrbcd
// does the same work for its shorter record. Both bind the library, test the type against the
// library's function mask, fill a BarCodeParam through mpfwr040_SetBarParam and draw inside a
// SymbolDc. The special routines return 1 for drawn or skipped and 0 for failed, while the two
// command handlers return 0 to go on and -1 on a cancel. The bound entries are kept in the device
// block for later barcodes.
constexpr int kKindBarcode = 20, kKindPostal = 21;
// An id's position is its slot in the entry array: mpfwr036_barcd takes e[0] as getFunc and e[5]
// as uspDraw. This list and those assignments must change together.
constexpr UINT kBarcodeNames[12] = {108, 109, 113, 114, 210, 211, 212, 213, 214, 220, 221, 222};
// Same rule as above: the measuring entry first, the drawing entry second, as bindPostal reads
// them.
constexpr UINT kPostalNames[2] = {135, 136};
constexpr const char* kRoutine67 = "mpfwr030_wrrbc";
constexpr const char* kRoutine66 = "mpfwr049_wrbcd";
// The 64 bytes include the closing zero, so 63 characters of data are the most that fit.
constexpr size_t kCommand66Area = 64, kPostalData = 20;

// The command-67 record's fields.
struct Record67 {
  BYTE kind, options, direction;
  const BYTE* addOn;
  WORD addOnLength;
  DWORD height, width;
};
// The addOn pointer leads into the record itself, so the result is valid only as long as h is.
// Height comes before width, at 12 and 16; the data length at 10 is left for mpfwr030_wrrbc to
// read.
Record67 record67Of(const BYTE* h) {
  return {h[0], h[1], h[2], h + 3, mpLe16(h + 8), DWORD(mpLe32(h + 12)), DWORD(mpLe32(h + 16))};
}

// The product is formed in 64 bits, so large positions cannot overflow before the division, which
// drops the fraction. A value of 3600 at 600 dpi with unit 7200 gives 300 pixels.
LONG scaled(int64_t value, WORD dpi, int64_t unit) { return LONG(value * dpi / unit); }

// Splits the linear library's error numbers for deferLibraryError: 17 is the printer's fault, 5 is
// the data's.
bool libraryFault(int e) { return e == 1 || (e >= 16 && e <= 19); }

// The type of the target field decides the signature used for the call, so that field must match
// the library's function exactly; the step through void* hides a mismatch from the compiler.
template <typename F>
void entryAs(FARPROC p, F* entry) {
  *entry = reinterpret_cast<F>(reinterpret_cast<void*>(p));
}

// Loads a module and binds its entries by the engine's strings; the first
// missing entry unloads it again.
int bindLibrary(MpStatusContext* s, DITBL* d, int kind, const UINT* ids, size_t count, HMODULE* module,
                FARPROC* entries, DWORD* error, const char* routine) {
  *error = 0;
  const char* file = ExMpModGetName(d->module, kind);
  // A missing name fails with the error still 0, so the caller's deferred status then carries 0 as
  // its value.
  if (!file || !file[0]) {
    MP_TRACE(s, routine, "ExMpModGetName", 1);
    return -1;
  }
  *module = ExMpModLoad(file, error);
  if (!*module) {
    MP_TRACE(s, routine, "ExMpModLoad", *error);
    return -1;
  }
  for (size_t i = 0; i < count; ++i) {
    char name[32] = "";
    // A string that cannot be loaded leaves the name empty, and the entry then counts as missing.
    if (LoadStringA(mpModuleInstance(), ids[i], name, sizeof name) <= 0) name[0] = 0;
    entries[i] = name[0] ? ExMpModGetAddress(*module, name, error) : nullptr;
    if (!entries[i]) {
      MP_TRACE(s, routine, "ExMpModGetAddress", *error);
      // All or nothing: the entries are cleared and the module handle goes back to null. The
      // callers take a non-null handle as proof of a complete binding, so the next barcode tries
      // again.
      std::memset(entries, 0, count * sizeof *entries);
      ExMpModUnload(*module);
      *module = nullptr;
      return -1;
    }
  }
  return 0;
}

int bindPostal(MpStatusContext* s, DITBL* d, DEVTBL* b, DWORD* error) {
  // The handle is set only after a full binding, so from then on both entries can be used without
  // a test.
  if (b->modules.postalBarcode) return 0;
  FARPROC entries[2] = {};
  if (bindLibrary(s, d, kKindPostal, kPostalNames, 2, &b->modules.postalBarcode, entries, error, "mpfwr050_wrpst") < 0)
    return -1;
  entryAs(entries[0], &b->figures.postal.size);
  entryAs(entries[1], &b->figures.postal.draw);
  return 0;
}

// The page's DC in device pixels with black text for one symbol; the
// saved state goes back when the scope ends.
struct SymbolDc {
  HDC dc;
  int saved;
  explicit SymbolDc(HDC page) : dc(page) {
    DWORD error = 0;
    // SaveDC gives 0 on failure, and the destructor then has nothing to restore.
    saved = ExApi_SaveDC(dc, &error);
    ExApi_SetTextColor(dc, RGB(0, 0, 0), &error);
    // With MM_TEXT one logical unit is one device pixel, the unit of origin() and of the
    // rectangles given to the libraries. Measuring must therefore also happen while this scope is
    // open.
    ExApi_SetMapMode(dc, MM_TEXT, &error);
  }
  ~SymbolDc() {
    DWORD error = 0;
    if (saved) ExApi_RestoreDC(dc, saved, &error);
  }
};

// The symbol's top left corner in device pixels: the current position.
POINT origin(const DITBL* d, const DEVTBL* b) {
  // Positions are in 1/7200 inch, and each axis uses its own resolution: 7200 across at 600 dpi is
  // pixel 600.
  return {scaled(b->head.currentX, d->printer->resolutionX, 7200),
          scaled(b->head.currentY, d->printer->resolutionY, 7200)};
}

void setAngle(BYTE direction, BarCodeParam* p) {
  // Direction 1 turns by 270 degrees, 2 by 180 and 3 by 90. Direction 0 and values above 3 return
  // first and leave the angle flag unset.
  static constexpr LONG kAngles[4] = {0, 270, 180, 90};
  if (direction < 1 || direction > 3) return;
  p->lAngle = kAngles[direction];
  p->dwFlags |= BCF_ANGLE;
}

// The data of a symbol in a zeroed work area; the explicit length for the
// types whose data may hold zero bytes, else 0.
int mpfwr_bcdcopy(DWORD type, const BYTE* data, int length, char* area, size_t size) {
  // The zero fill supplies the terminator, provided the area is larger than the data. Command 67
  // allocates 6 bytes more and command 66 refuses data of 64 bytes or more.
  std::memset(area, 0, size);
  std::memcpy(area, data, std::min<size_t>(size_t(length), size));
  // A non-zero result makes mpfwr030_wrrbc choose drawEx, which takes the length; the other types
  // are read up to the first zero byte.
  return type == BCT_CODE128 || type == BCT_GS1_128 ? length : 0;
}

// A unit and its reading back in micrometres, kept within 125 to 250.
LONG microUnits(BYTE micrometres, WORD dpi) {
  // The division rounds down, and one unit at most corrects the result. At 600 dpi, 120
  // micrometres give 2 units, which read back as 85, so 3 are used. At 300 dpi, 255 give 3 units,
  // which read back as 254, so 2 are used.
  LONG units = LONG(micrometres) * dpi / 25400;
  const LONG back = dpi ? (dpi / 2 + units * 25400) / dpi : 0;
  if (back < 125)
    ++units;
  else if (back > 250)
    --units;
  return units;
}

// The narrow part goes into the high byte and the wide part into the low one: a pair of 2 and 5
// becomes 0x0205.
WORD reducedRatio(DWORD narrow, DWORD wide) {
  DWORD pair[2] = {narrow, wide};
  ExMpNumReduce(pair);
  return WORD(pair[0] << 8 | (pair[1] & 0xFF));
}

// Only these types take the configured narrow and wide values in mpfwr040_SetBarParam; the others
// ignore them.
bool twoWidth(DWORD type) {
  return type == BCT_NW7 || type == BCT_CODE39 || type == BCT_ITF || type == BCT_INDUSTRIAL25 || type == BCT_ITF14 ||
         type == BCT_ITF16;
}

// These types get the check digit flag whatever the record's option bit 0x01 says.
bool alwaysChecked(DWORD type) {
  switch (type) {
    case 0x1:
    case 0x2:
    case 0x8:
    case BCT_CODE128:
    case BCT_ITF14:
    case BCT_ITF16:
    case BCT_UPCA:
    case BCT_UPCE:
    case BCT_GS1_128_AI91:
      return true;
    default:
      return false;
  }
}

// Only for these types are the option bits 0x80 (append the add-on digits) and 0x40 (no bearer)
// looked at.
bool takesAddOn(DWORD type) {
  return type == 0x8 || type == BCT_ITF14 || type == BCT_ITF16 || type == BCT_UPCA || type == BCT_UPCE;
}

// The library's error e of a symbol as the deferred status.
void deferLibraryError(DITBL* d, int e, WORD other) {
  // A printer fault has the fixed detail 0x02B2; the caller's own detail is used only for data
  // errors. With 0x02B1 as other, error 17 gives "44" and 0x02B2, error 5 gives "47" and 0x02B1.
  mpDeferStatus(d, libraryFault(e) ? "44" : "47", libraryFault(e) ? 0x02B2 : other, e);
}

// ---- postal customer barcode, POSTNET and FIM, QR Code ------------------------

// The postal library's class of error: the work block, the memory context
// and the bitmaps are the printer's faults ("44"); the rest are the data's.
bool postalFault(LONG error) {
  // The class is in the high word and the number in the low one: 0x00200003 has class 0x20, so it
  // is "44", and the caller defers 3 as the value.
  const DWORD high = DWORD(error) >> 16;
  return high == 0x10 || high == 0x20 || high == 0x30 || high == 0x31;
}

int mpfwr050_wrpst(MpStatusContext* s, DITBL* d, DEVTBL* b, const Record67& r, const BYTE* data, WORD length) {
  DWORD bindError = 0;
  if (bindPostal(s, d, b, &bindError) < 0) {
    mpDeferStatus(d, "44", 0x02B1, LONG(bindError));
    return 0;
  }
  const MpPostalEntries& e = b->figures.postal;
  SymbolDc dc(b->drawing);
  PostBarCodeParam p{};
  p.size = 90;
  // Directions 1 and 3 both become 270 degrees; the others are drawn upright.
  p.angle = r.direction == 1 || r.direction == 3 ? 270 : 0;
  p.text = r.options & 0x08 ? 1 : 0;
  SIZE extent{};
  LONG error = 0;
  // Trailing blanks are left off; the library encodes at most 20 characters.
  char text[kPostalData + 1] = {};
  const DWORD kept = ExMpStrCntBackSpace(d->module, data, length);
  std::memcpy(text, data, std::min<size_t>(kept, kPostalData));
  p.data = text;
  bool drawn = e.size(dc.dc, &p, &extent, &error);
  if (drawn) {
    const POINT at = origin(d, b);
    // The library is given the last pixel, not the one after it: a left of 100 and a width of 50
    // give a right of 149.
    p.left = at.x;
    p.top = at.y;
    p.right = at.x + extent.cx - 1;
    p.bottom = at.y + extent.cy - 1;
    drawn = e.draw(dc.dc, &p, &error);
  }
  if (drawn) return 1;
  mpDeferStatus(d, postalFault(error) ? "44" : "47", 0x02B2, LONG(DWORD(error) & 0xFFFF));
  MP_TRACE(s, "mpfwr050_wrpst", "dv_postdraw", DWORD(error));
  return 0;
}

// Handles 0xD2 to 0xD4 as POSTNET and 0xD5 to 0xD7 as FIM. The FIM calls use no digits, so their
// data is copied but not passed on.
int mpfwr100_wruspost(MpStatusContext* s, DITBL* d, DEVTBL* b, const Record67& r, const BYTE* data, WORD length) {
  DWORD bindError = 0;
  if (mpfwr036_barcd(s, d, b, &bindError) < 0) {
    mpDeferStatus(d, "44", 0x02B1, LONG(bindError));
    return 0;
  }
  const MpBarcodeEntries& e = b->figures.barcodes;
  const bool fim = r.kind >= 0xD5;
  char digits[kCommand66Area] = {};
  std::memcpy(digits, data, std::min<size_t>(length, sizeof digits - 1));
  // Option bit 0x02 only takes 0x00080000 out of the flags. For POSTNET the variable goes by
  // address to both calls, so drawing sees whatever measuring left in it.
  DWORD options = fim ? 0x40000000u : (r.options & 0x02) ? 0x44000000u : 0x44080000u;
  SymbolDc dc(b->drawing);
  int size[2] = {};
  short error = 0;
  const bool measured =
      fim ? e.fimSize(dc.dc, size, &error) : e.uspSize(dc.dc, int(std::strlen(digits)), size, &options, &error);
  if (!measured) {
    deferLibraryError(d, error, 0x02B3);
    MP_TRACE(s, "mpfwr100_wruspost", "dv_bcoduspsize || dv_bcoduspsize", DWORD(error));
    return 0;
  }
  const POINT at = origin(d, b);
  RECT rect{at.x, at.y, at.x + size[0], at.y + size[1]};
  // The FIM number comes from the kind: 0xD5 is 1 and 0xD7 is 3.
  const bool drawn = fim ? e.fimDraw(dc.dc, &rect, r.kind - 0xD4, &options, &error)
                         : e.uspDraw(dc.dc, &rect, digits, &options, &error);
  if (drawn) return 1;
  deferLibraryError(d, error, 0x02B4);
  MP_TRACE(s, "mpfwr100_wruspost", "dv_bcoduspdraw || dv_bcodfimdraw", DWORD(error));
  return 0;
}

// Rounds the request down to one of the four QR Code recovery levels: 20 becomes 15, 40 becomes
// 30, and anything below 15 becomes 7.
LONG eccPercent(BYTE asked) { return asked >= 30 ? 30 : asked >= 25 ? 25 : asked >= 15 ? 15 : 7; }

int qrFailure(MpStatusContext* s, DITBL* d, const char* callee, DWORD error) {
  mpDeferStatus(d, "44", 0x02B2, LONG(error));
  MP_TRACE(s, "mpfwr101_wr2dbar", callee, error);
  return 0;
}

int mpfwr101_wr2dbar(MpStatusContext* s, DITBL* d, DEVTBL* b, const BYTE* h, const BYTE* data, WORD length) {
  DWORD bindError = 0;
  if (mpfwr036_barcd(s, d, b, &bindError) < 0) {
    mpDeferStatus(d, "44", 0x02B1, LONG(bindError));
    return 0;
  }
  const MpBarcodeEntries& e = b->figures.barcodes;
  const int kind = h[0] == 0xD8 ? TDK_QR_MODEL1 : h[0] == 0xD9 ? TDK_QR_MODEL2 : 0;
  // The model value doubles as a bit of the library's function mask. Returning 1 keeps the caller
  // from tracing a symbol the library does not offer as a failure.
  if (!kind || !(e.twoDGetFunc() & DWORD(kind))) {
    MP_TRACE(s, "mpfwr101_wr2dbar", nullptr, h[0]);
    return 1;  // skipped, no status
  }
  // The segment points straight at the record's data with its length, so zero bytes are allowed
  // and no terminator is needed; the record must stay in place until the draw call is over.
  const TwoDCodeSegment segment{TDM_AUTO, LONG(length), reinterpret_cast<const char*>(data)};
  TwoDCodeParam p{};
  p.dwFlags = TDF_ECC;
  p.lEccPercent = eccPercent(h[20]);
  if (h[2] >= 1 && h[2] <= 3) {
    static constexpr LONG kAngles[4] = {0, 270, 180, 90};
    p.lAngle = kAngles[h[2]];
    p.dwFlags |= TDF_ANGLE;
  }
  // A count of 0 or 1 means a symbol that stands alone, so the append fields stay unset.
  if (h[21] >= 2) {
    p.dwFlags |= TDF_APPEND;
    p.lAppendCount = h[21];
    p.lAppendPosition = h[22] == 1 ? -1 : -3;
  }
  if (d->winFigures.quietZoneMode == 2) p.dwFlags |= TDF_NO_QUIET_ZONE;
  const Record67 r = record67Of(h);
  const PRINF* pr = d->printer;
  const POINT at = origin(d, b);
  RECT rect{at.x, at.y, at.x + scaled(r.width, pr->resolutionX, 7200), at.y + scaled(r.height, pr->resolutionY, 7200)};
  DWORD error = 0;
  HDC dc = b->drawing;
  // Saved by hand rather than through SymbolDc, because here a GDI step that fails ends the symbol
  // with its own status. Every exit after this point has to call restore once.
  const int saved = ExApi_SaveDC(dc, &error);
  if (!saved) return qrFailure(s, d, "ExApi_SaveDC", error);
  auto restore = [&] { ExApi_RestoreDC(dc, saved, &error); };
  if (ExApi_SetTextColor(dc, RGB(0, 0, 0), &error) == CLR_INVALID) {
    restore();
    return qrFailure(s, d, "ExApi_SetTextColor", error);
  }
  if (!ExApi_SetMapMode(dc, MM_TEXT, &error)) {
    restore();
    return qrFailure(s, d, "ExApi_SetTextColor", error);
  }
  short libraryError = 0;
  const bool drawn = e.twoDDraw(dc, &rect, kind, 1, &segment, &p, &libraryError);
  restore();
  if (drawn) return 1;
  const int le = libraryError;
  // The two-dimensional entry has its own set of printer faults: error 2 is "44" here, where
  // libraryFault would leave it to the data.
  const bool fault = (le >= 1 && le <= 4) || le == 256;
  mpDeferStatus(d, fault ? "44" : "47", fault ? 0x02B2 : 0x02B5, le);
  MP_TRACE(s, "mpfwr101_wr2dbar", "dv_bcoddraw", DWORD(le));
  return 0;
}

// ---- the linear symbols of command 67 ------------------------------------------

// A zeroed work area of the platform's memory.
struct WorkArea {
  HGLOBAL handle = nullptr;
  char* bytes = nullptr;
  // Frees the block on every return of the drawing routine. The area has a single owner: a copy of
  // this struct would free the same handle twice.
  ~WorkArea() {
    if (handle) {
      ExMpMemUnlock(handle);
      ExMpMemFree(handle);
    }
  }
};

RECT linearRect(const DITBL* d, const DEVTBL* b, const Record67& r, int measured) {
  const WORD hdpi = d->printer->resolutionX, vdpi = d->printer->resolutionY;
  const POINT at = origin(d, b);
  // In directions 1 and 3 the symbol runs down the page, so its length is replaced in the vertical
  // extent and uses the vertical resolution.
  const bool across = r.direction == 1 || r.direction == 3;
  const LONG width = scaled(r.width, hdpi, 7200), height = scaled(r.height, vdpi, 7200);
  LONG alongX = width, alongY = height;
  // Kind 11 takes its length from the library's measurement and kind 10 a fixed 60 mm, rounded to
  // the nearest pixel: at 600 dpi (600 * 600 + 127) / 254 = 1417. Other kinds keep the record's
  // size in both directions.
  if (r.kind == 11) {
    if (across)
      alongY = measured;
    else
      alongX = measured;
  } else if (r.kind == 10) {
    // The 60 mm form.
    if (across)
      alongY = (vdpi * 600 + 127) / 254;
    else
      alongX = (hdpi * 600 + 127) / 254;
  }
  return {at.x, at.y, at.x + alongX - 1, at.y + alongY - 1};
}

}  // namespace

void mpDeferStatus(DITBL* d, const char* code, WORD detail, LONG value) {
  // Only an empty or an OK status is replaced, so the first failure survives those that follow it.
  if (d->deferredStatus != 0 && !mpIsOk(d->deferredStatus)) return;
  // The detail goes in with its low byte first: 0x02B2 becomes B2, then 02.
  d->deferredStatus = MpStatusWord(code[0], code[1], BYTE(detail), BYTE(detail >> 8));
  d->deferredDetail = value;
}

// The result is a bit to test against the library's function mask, not a running number. A kind
// that is not listed becomes BCT_ITF16, while 0xD1 to 0xDA give 0 because they have no linear
// type.
DWORD mpBarcodeType67(BYTE kind) {
  switch (kind) {
    case 1:
      return BCT_NW7;
    case 2:
      return 0x2;
    case 3:
      return 0x1;
    case 4:
      return BCT_CODE39;
    case 5:
      return BCT_INDUSTRIAL25;
    case 6:
      return BCT_ITF;
    case 7:
      return BCT_ITF14;
    case 9:
      return BCT_GS1_128;
    case 10:
      return BCT_GS1_128_AI91;
    case 11:
      return BCT_CODE39_DI_TEXT;
    case 0xC2:
      return BCT_UPCA;
    case 0xC3:
      return BCT_UPCE;
    case 0xC5:
      return 0x8;
    case 0xC6:
      return BCT_CODE128;
    default:
      return kind >= 0xD1 && kind <= 0xDA ? 0 : BCT_ITF16;
  }
}

DWORD mpBarcodeType66(BYTE kind) {
  // The sixth element has no initialiser and is never read: kinds 1 to 5 use indexes 0 to 4, and
  // every other kind is BCT_ITF.
  static constexpr DWORD kTypes[6] = {BCT_NW7, 0x2, 0x1, BCT_CODE39, BCT_INDUSTRIAL25};
  return kind >= 1 && kind <= 5 ? kTypes[kind - 1] : BCT_ITF;
}

int mpfwr036_barcd(MpStatusContext* s, DITBL* d, DEVTBL* b, DWORD* error) {
  // Each routine that uses the library calls this first; after the first success it returns at
  // once and leaves the error as the caller set it.
  if (b->modules.barcode) return 0;
  FARPROC e[12] = {};
  if (bindLibrary(s, d, kKindBarcode, kBarcodeNames, 12, &b->modules.barcode, e, error, "mpfwr036_barcd") < 0)
    return -1;
  MpBarcodeEntries& x = b->figures.barcodes;
  entryAs(e[0], &x.getFunc);
  entryAs(e[1], &x.draw);
  entryAs(e[2], &x.size);
  entryAs(e[3], &x.multiDraw);
  entryAs(e[4], &x.drawEx);
  entryAs(e[5], &x.uspDraw);
  entryAs(e[6], &x.uspSize);
  entryAs(e[7], &x.fimDraw);
  entryAs(e[8], &x.fimSize);
  entryAs(e[9], &x.twoDDraw);
  entryAs(e[10], &x.twoDGetFunc);
  entryAs(e[11], &x.twoDSize);
  return 0;
}

void mpfwr_SetBarParamMicro(const BYTE* h, BarCodeParam* p, const PRINF* printer) {
  *p = BarCodeParam{};
  setAngle(h[2], p);
  // The module width is measured along the symbol, so a symbol turned by 90 or 270 degrees needs
  // the vertical resolution.
  const WORD dpi = h[2] == 1 || h[2] == 3 ? printer->resolutionY : printer->resolutionX;
  p->lModuleWidth = microUnits(h[25], dpi);
  p->lGap = microUnits(h[26], dpi);
  // The wide part is given in tenths of the narrow one: a byte of 25 asks for 10 to 25.
  p->wRatio = reducedRatio(10, h[24]);
  p->dwFlags |= BCF_MODULE_WIDTH | BCF_GAP | BCF_RATIO | BCF_NO_CENTRE | BCF_YEN_OVERLINE;
  if (h[1] & 0x02) p->dwFlags |= BCF_NO_TEXT;
  if (!(h[27] & 0x80)) p->dwFlags |= BCF_QUIET_OUTSIDE;
}

// Mode 1 serves command 67 and mode 0 command 66, which has no options, angle or add-on. The
// parameters are built in layers: record first, then the type's own flags, then the configured
// figure settings, so a later layer overrides an earlier one. The data area must have room for 5
// more bytes and a zero after the given length in mode 1. A result of -1 means the configured
// ratio was refused and the status is already deferred.
int mpfwr040_SetBarParam(int mode, const BYTE* h, BarCodeParam* p, DWORD type, int moduleWidth, char* data, int* length,
                         int* addOn, MpStatusContext* s, DITBL* d) {
  const PRINF* pr = d->printer;
  *p = BarCodeParam{};
  *addOn = 0;
  // This type is complete after its own routine, so the configured ratio, gap and quiet zone below
  // do not apply to it.
  if (mode == 1 && type == BCT_CODE39_DI_TEXT) {
    mpfwr_SetBarParamMicro(h, p, pr);
    return 0;
  }
  const BYTE options = mode == 1 ? h[1] : 0;
  if (mode == 1) {
    setAngle(h[2], p);
    if (takesAddOn(type)) {
      if (options & 0x80) {
        char extra[6] = {};
        // At most 5 add-on digits are appended straight after the main data. With 13 main digits
        // and 5 more the length becomes 18, and the 19 bytes allocated still leave the closing
        // zero.
        const size_t n = std::min<size_t>(mpLe16(h + 8), 5);
        std::memcpy(extra, h + 3, n);
        std::memcpy(data + *length, extra, n);
        *length += int(n);
        *addOn = 1;
      }
      if (!(options & 0x40)) {
        p->dwFlags |= BCF_BEARER;
        // The width is 270/1440 inch, cut to whole pixels: 112 at 600 dpi.
        p->lQuietWidth = pr->resolutionY * 270 / 1440;
      }
    }
  } else {
    p->dwFlags = type == BCT_NW7 ? 0x8A000002u : 0x8A000000u;
    // The module width arrives in 1/1440 inch: 18 at 600 dpi gives 10800 / 1440, cut to 7 pixels.
    p->lModuleWidth = moduleWidth * pr->resolutionX / 1440;
    if (type == BCT_CODE39) {
      p->lGap = p->lModuleWidth;
      p->dwFlags |= BCF_GAP | BCF_ADD_CHECK;
    }
  }
  // Outside the fixed list, option bit 0x01 turns the check digit off, and BCT_NW7 never gets one
  // here. Since options is 0 in mode 0, the other types of command 66 do get it.
  if (alwaysChecked(type) || (type != BCT_NW7 && !(mode == 0 && type == BCT_CODE39) && !(options & 0x01)))
    p->dwFlags |= BCF_ADD_CHECK;
  if (type == BCT_CODE39 || type == BCT_ITF || type == BCT_INDUSTRIAL25 || type == BCT_ITF14 || type == BCT_ITF16)
    p->dwFlags |= BCF_START_STOP;
  // Suppressed text goes first: the position of the lead digit matters only when text is printed.
  if (options & 0x02)
    p->dwFlags |= BCF_NO_TEXT;
  else if ((type == 0x2 || type == 0x8) && !(options & 0x04))
    p->dwFlags |= BCF_LEAD_DIGIT_CENTRED;
  const MpWinFigureSettings& f = d->winFigures;
  // Both values at 0 mean that no ratio is configured. Setting just one of them leads into the
  // range check and is refused, because the other is below 1.
  if (twoWidth(type) && (f.barcodeNarrow || f.barcodeWide)) {
    if (f.barcodeNarrow < 1 || f.barcodeNarrow > 99 || f.barcodeWide < 1 || f.barcodeWide > 99 ||
        f.barcodeNarrow > f.barcodeWide) {
      mpDeferStatus(d, "9K", 0x02B0, 0);
      MP_TRACE(s, "mpfwr040_SetBarParam", nullptr, DWORD(f.barcodeNarrow) << 16 | f.barcodeWide);
      return -1;
    }
    p->wRatio = reducedRatio(f.barcodeNarrow, f.barcodeWide);
    p->dwFlags |= BCF_RATIO;
    const LONG narrow = p->wRatio >> 8;
    // Makes the module width a multiple of the ratio's narrow part, and at least that part itself.
    // With a narrow part of 2, 7 pixels become 6 and 1 pixel becomes 2. Mode 1 has set no module
    // width here, so there is nothing to adjust.
    if (mode == 0) p->lModuleWidth = p->lModuleWidth <= narrow ? narrow : p->lModuleWidth - p->lModuleWidth % narrow;
  }
  // Must follow the flags set above: setting 1 clears the bit, 2 sets it and any other value
  // leaves it as it is. BCT_GS1_128_AI91 has it cleared whatever is configured.
  if (type == BCT_GS1_128_AI91 || f.quietZoneMode == 1)
    p->dwFlags &= ~BCF_QUIET_OUTSIDE;
  else if (f.quietZoneMode == 2)
    p->dwFlags |= BCF_QUIET_OUTSIDE;
  // A configured gap, in 1/7200 inch, replaces the one set from the module width above. BCT_NW7
  // must also lose its table gap flag.
  if ((type == BCT_NW7 || type == BCT_CODE39) && f.barcodeGap) {
    p->dwFlags |= BCF_GAP;
    p->lGap = scaled(f.barcodeGap, pr->resolutionX, 7200);
    if (type == BCT_NW7) {
      p->dwFlags &= ~BCF_TABLE_GAP;
      return 0;
    }
  }
  if (type == BCT_GS1_128_AI91) p->dwFlags |= BCF_NO_CENTRE;
  return 0;
}

int mpfwr_bcdheight(DWORD height, WORD dpi, int moduleWidth, BYTE kind) {
  // A given height in 1/7200 inch becomes hundredths of an inch: 3600 gives 50. Only a height of 0
  // uses the table.
  if (height) return BYTE(height / 72);
  const int k = kind == 2 ? 0 : kind == 3 ? 1 : 2;
  // Default heights in hundredths of an inch, with the row chosen by module width and the column
  // by kind (2, 3, all others). Width 24 for kind 2 gives 130 at 180 dpi and 117 at other
  // resolutions; a width that is not listed takes the last row.
  static constexpr int kHeights[6][3] = {{90, 72, 60},   {62, 53, 50},   {117, 93, 70},
                                         {130, 104, 75}, {144, 115, 80}, {173, 138, 90}};
  int row = 5;
  switch (moduleWidth) {
    case 9:
    case 14:
    case 16:
    case 18:
      row = 0;
      break;
    case 12:
      row = 1;
      break;
    case 24:
      row = dpi == 180 ? 3 : 2;
      break;
    case 27:
      row = 3;
      break;
    case 30:
      row = 4;
      break;
  }
  return kHeights[row][k];
}

int mpfwr030_wrrbc(MpStatusContext* s, DITBL* d, DEVTBL* b, const BYTE* h, const BYTE* data, WORD dataLength) {
  b->drawingDone = 1;
  // The one way this command fails; every later problem returns 0 so that the rest of the page is
  // still printed.
  if (mpfwr_cancelcheck(s, d, b, 0x12B0) < 0) {
    MP_TRACE(s, kRoutine67, "mpfwr360_brkchk", 0);
    return -1;
  }
  const Record67 r = record67Of(h);
  // The smaller of the record's own length and the bytes supplied, so a record that claims too
  // much cannot make the copy read past its data.
  const WORD length = std::min(mpLe16(h + 10), dataLength);
  // This kind is passed over with a trace only and leaves no status.
  if (r.kind == 0xDA) {
    MP_TRACE(s, kRoutine67, nullptr, r.kind);
    return 0;
  }
  // Must come before the linear path, where these kinds have type 0. 0xD1 goes to the postal
  // library, 0xD2 to 0xD7 to POSTNET and FIM, 0xD8 and 0xD9 to QR Code.
  if (r.kind >= 0xD1 && r.kind <= 0xD9) {
    const int drawn = r.kind == 0xD1   ? mpfwr050_wrpst(s, d, b, r, data, length)
                      : r.kind <= 0xD7 ? mpfwr100_wruspost(s, d, b, r, data, length)
                                       : mpfwr101_wr2dbar(s, d, b, h, data, length);
    if (!drawn) MP_TRACE(s, kRoutine67, nullptr, r.kind);
    return 0;
  }
  DWORD error = 0;
  if (mpfwr036_barcd(s, d, b, &error) < 0) {
    mpDeferStatus(d, "44", 0x02B1, LONG(error));
    MP_TRACE(s, kRoutine67, "mpfwr036_barcd", error);
    return 0;
  }
  const MpBarcodeEntries& e = b->figures.barcodes;
  const DWORD type = mpBarcodeType67(r.kind);
  // A type the library does not offer is skipped without a deferred status.
  if (!(e.getFunc() & type)) {
    MP_TRACE(s, kRoutine67, "dv_bcodgetfunc", type);
    return 0;
  }
  WorkArea work;
  // The 6 extra bytes are the room mpfwr040_SetBarParam needs for 5 add-on digits and the closing
  // zero.
  const DWORD size = DWORD(length) + 6;
  work.handle = ExMpMemAlloc(size, &error);
  if (work.handle) work.bytes = static_cast<char*>(ExMpMemLock(work.handle, &error));
  if (!work.bytes) {
    mpDeferStatus(d, "21", 0x02B7, LONG(error));
    MP_TRACE(s, kRoutine67, "ExMpMemAlloc || ExMpMemLock", error);
    return 0;
  }
  const int explicitLength = mpfwr_bcdcopy(type, data, length, work.bytes, size);
  // With the full 44 characters, a blank or zero byte in the last place asks for the check digit,
  // which is worked out over the 43 before it.
  if (type == BCT_GS1_128_AI91 && length == 44 && (work.bytes[43] == 0 || work.bytes[43] == ' '))
    work.bytes[43] = mpcwr_cdigit(work.bytes, 43);
  BarCodeParam param;
  int dataBytes = length, addOn = 0;
  if (mpfwr040_SetBarParam(1, h, &param, type, 0, work.bytes, &dataBytes, &addOn, s, d) < 0) {
    MP_TRACE(s, kRoutine67, "mpfwr040_SetBarParam", 0);
    return 0;
  }
  SymbolDc dc(b->drawing);
  short libraryError = 0;
  int measured = 0;
  if (r.kind == 11) {
    // Must run before linearRect, which uses the result as the symbol's length for this kind.
    measured = e.size(dc.dc, type, work.bytes, &param, &libraryError);
    if (!measured) {
      deferLibraryError(d, libraryError, 0x02B1);
      MP_TRACE(s, kRoutine67, "dv_bcodsize", DWORD(libraryError));
      return 0;
    }
  }
  RECT rect = linearRect(d, b, r, measured);
  bool drawn;
  // The add-on digits already follow the main data in the same area, and both parts use the same
  // parameters. Add-on types never have an explicit length, so the order of these tests loses
  // nothing.
  if (addOn) {
    MultiBarCodeParam multi{};
    multi.main = param;
    multi.addOn = param;
    drawn = e.multiDraw(dc.dc, &rect, type, work.bytes, &multi, &libraryError);
  } else if (explicitLength) {
    drawn = e.drawEx(dc.dc, &rect, type, work.bytes, explicitLength, &param, &libraryError);
  } else {
    drawn = e.draw(dc.dc, &rect, type, work.bytes, &param, &libraryError);
  }
  if (drawn) return 0;
  deferLibraryError(d, libraryError, 0x02B1);
  MP_TRACE(s, kRoutine67, addOn ? "dv_bcodmdraw || dv_bcoddraw" : "dv_bcoddraw", DWORD(libraryError));
  return 0;
}

// Follows the same course as command 67 with a simpler record: no special kinds, no turning and no
// add-on. The symbol's width comes from the print field, not from the record.
int mpfwr049_wrbcd(MpStatusContext* s, DITBL* d, DEVTBL* b, const BYTE* h, const BYTE* data, WORD dataLength) {
  b->drawingDone = 1;
  if (mpfwr_cancelcheck(s, d, b, 0x12B0) < 0) {
    MP_TRACE(s, kRoutine66, "mpfwr360_brkchk", 0);
    return -1;
  }
  DWORD error = 0;
  if (mpfwr036_barcd(s, d, b, &error) < 0) {
    mpDeferStatus(d, "44", 0x02B1, LONG(error));
    MP_TRACE(s, kRoutine66, "mpfwr036_barcd", error);
    return 0;
  }
  const MpBarcodeEntries& e = b->figures.barcodes;
  const BYTE kind = h[0];
  const DWORD type = mpBarcodeType66(kind);
  if (!(e.getFunc() & type)) {
    MP_TRACE(s, kRoutine66, "dv_bcodgetfunc", type);
    return 0;
  }
  const WORD length = std::min(mpLe16(h + 2), dataLength);
  // A cut symbol would carry other data: longer data is refused.
  if (length >= kCommand66Area) {
    mpDeferStatus(d, "47", 0x02B0, length);
    MP_TRACE(s, kRoutine66, nullptr, length);
    return 0;
  }
  const PRINF* pr = d->printer;
  const DWORD givenWidth = DWORD(mpLe32(h + 4));
  // Turns 1/7200 inch into 1/1440 inch: 90 gives 18, which is also the default when no width is
  // given.
  const int moduleWidth = givenWidth ? BYTE(givenWidth / 5) : 18;
  const int height = mpfwr_bcdheight(DWORD(mpLe32(h + 8)), pr->resolutionY, moduleWidth, kind);
  const POINT at = origin(d, b);
  RECT rect;
  // The rectangle starts one pixel above and to the left of the current position; right and bottom
  // are counted from there.
  rect.left = at.x - 1;
  rect.top = at.y - 1;
  rect.right = rect.left + scaled(b->head.print.fieldWidth, pr->resolutionX, 7200);
  // The height is in hundredths of an inch: 90 at 600 dpi gives 540 pixels.
  rect.bottom = rect.top + height * pr->resolutionY / 100;
  char area[kCommand66Area];
  mpfwr_bcdcopy(type, data, length, area, sizeof area);
  area[kCommand66Area - 1] = 0;
  BarCodeParam param;
  int dataBytes = length, addOn = 0;
  if (mpfwr040_SetBarParam(0, h, &param, type, moduleWidth, area, &dataBytes, &addOn, s, d) < 0) {
    MP_TRACE(s, kRoutine66, "mpfwr040_SetBarParam", 0);
    return 0;
  }
  SymbolDc dc(b->drawing);
  short libraryError = 0;
  // Measured in the rectangle's own units: a symbol wider than the
  // rectangle lets the library fit its module width.
  const int measured = e.size(dc.dc, type, area, &param, &libraryError);
  // Both edges belong to the rectangle, hence the + 1: from 0 to 299 there are 300 pixels, so a
  // symbol of 301 loses its fixed module width.
  if (measured > rect.right - rect.left + 1) param.dwFlags &= ~BCF_MODULE_WIDTH;
  if (e.draw(dc.dc, &rect, type, area, &param, &libraryError)) return 0;
  deferLibraryError(d, libraryError, 0x02B0);
  MP_TRACE(s, kRoutine66, "dv_bcoddraw", DWORD(libraryError));
  return 0;
}
