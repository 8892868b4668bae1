// Barcodes of PDF outputs: the record's kind as the library's kind bit,
// its data by the kind's rules, the attribute record, the symbol's area
// (asked of the library for the kinds of a fixed size) and the drawing.
#include <algorithm>
#include <cstring>

#include "device_commands.h"
#include "engine.h"
#include "pdf/pdf_backend.h"

namespace {

// The barcode record: a 28-byte header, then the data.
constexpr int kKind = 0, kOptions = 1, kRotation = 2, kAddOn = 3, kAddOnLength = 8, kDataLength = 10, kHeight = 12,
              kWidth = 16, kQrPercent = 20, kRatio = 24, kModuleWidth = 25, kSecondWidth = 26, kModuleFlags = 27,
              kHeader = 28;
// The add-on digits take up record bytes 3 to 7, directly before their length at offset 8.
constexpr int kAddOnBytes = 5;
constexpr BYTE kNoCheck = 0x01, kNoText = 0x02, kPostalText = 0x08, kNoBearer = 0x40, kWithAddOn = 0x80;
// Covers the data, the add-on digits and a closing zero byte; mppdf072_BcdData cuts longer data to
// fit.
constexpr DWORD kDataBuffer = 65536;
constexpr double kFormLength = 170.0787;  // points: the 60 mm of the 44-character form
constexpr double kModuleTextGap = 21.6;   // points

// Pairs a record kind with its bit in the mask by which the library tells which barcodes it
// supports. The same bit names the kind in the query and drawing calls.
struct KindBit {
  BYTE kind;
  DWORD bit;
};
constexpr KindBit kKindBits[] = {
    {1, 0x10},        {2, 0x2},        {3, 0x1},        {4, 0x20},        {5, 0x200},      {6, 0x100},
    {7, 0x1000},      {8, 0x2000},     {9, 0x2000000},  {10, 0x10000000}, {11, 0x8000},    {194, 0x10000},
    {195, 0x40000},   {197, 0x8},      {198, 0x80},     {209, 0x1000000}, {210, 0x100000}, {211, 0x8000000},
    {212, 0x4000000}, {213, 0x200000}, {214, 0x400000}, {215, 0x800000},  {216, 0x400},    {217, 0x800},
};

bool between(int v, int low, int high) { return v >= low && v <= high; }
bool fim(int kind) { return between(kind, 213, 215); }
// Includes the three kinds that fim accepts, so a test for fim has to stand on its own where only
// those are meant.
bool postnetOrFim(int kind) { return between(kind, 210, 215); }

void fail(MpStatusContext* s, const char* code, WORD location, LONG detail, const char* routine, const char* callee) {
  mpStatus(s, pdfStatus(code, location), detail);
  MP_TRACE(s, routine, callee, DWORD(detail));
}

int mppdf071_BcdChk(MpStatusContext* s, PdfDevice* pdf, BYTE kind, DWORD* bit) {
  if (!pdf->entries.barcodeKinds) {
    fail(s, "9M", 0x3EF1, 0, "mppdf071_BcdChk", "GRAF2PDF_bcdeGetFunc");
    return -1;
  }
  const DWORD supported = pdfLocked(pdf, pdf->entries.barcodeKinds);
  *bit = 0;
  // Kind 5, for example, becomes bit 0x200. A kind missing from the table leaves the bit at 0 and
  // is refused in the same way as one the library does not support.
  for (const KindBit& k : kKindBits) {
    if (k.kind == kind) *bit = k.bit;
  }
  if (!*bit || !(supported & *bit)) {
    fail(s, "47", 0x0EF0, kind, "mppdf071_BcdChk", nullptr);
    return -1;
  }
  return 0;
}

int dataBuffer(MpStatusContext* s, PdfDevice* pdf) {
  // The buffer is allocated for the first barcode and reused for later ones until
  // mppdf_freebarcode releases it.
  if (pdf->barcodeData) return 0;
  DWORD error = 0;
  pdf->barcodeHandle = ExMpMemAlloc(kDataBuffer, &error);
  pdf->barcodeData = pdf->barcodeHandle ? static_cast<BYTE*>(ExMpMemLock(pdf->barcodeHandle, &error)) : nullptr;
  if (!pdf->barcodeData) {
    if (pdf->barcodeHandle) ExMpMemFree(pdf->barcodeHandle);
    // Cleared after the free, so that mppdf_freebarcode does not release the handle a second time
    // and a later barcode tries the allocation again.
    pdf->barcodeHandle = nullptr;
    fail(s, "21", 0x0EF0, LONG(error), "mppdf070_wrrbcd", "ExMpMemAlloc");
    return -1;
  }
  return 0;
}

// The postal data: no lower case, cut where the count (capitals 2, other
// characters 1, trailing blanks not counted) would pass 20.
bool postalData(BYTE* data, DWORD* length) {
  // Works on a local count, so trailing blanks are dropped from the result as well as from the
  // weighing.
  DWORD used = *length;
  while (used > 0 && data[used - 1] == ' ') --used;
  int count = 0;
  DWORD cut = 0;
  for (; cut < used; ++cut) {
    const BYTE c = data[cut];
    if (c >= 'a' && c <= 'z') return false;
    const int weight = c >= 'A' && c <= 'Z' ? 2 : 1;
    // Eighteen digits and a capital weigh 20 and fit. After nineteen digits a capital would make
    // 21, so the data ends there, and characters behind the cut are dropped even if a lighter one
    // would still fit. Lower case behind the cut is not looked at.
    if (count + weight > 20) break;
    count += weight;
  }
  *length = cut;
  return true;
}

// Copies the data into the buffer by the kind's rules; false when refused.
bool mppdf072_BcdData(const BYTE* record, const BYTE* data, WORD recordLength, BYTE* buffer, DWORD* length,
                      bool* addOn) {
  const int kind = record[kKind];
  *addOn = false;
  // Keeps room for five add-on digits and the closing zero byte: at most 65536 - 5 - 1 = 65530
  // bytes are copied.
  const DWORD given = std::min<DWORD>(recordLength, kDataBuffer - kAddOnBytes - 1);
  std::memcpy(buffer, data, given);
  buffer[given] = 0;
  // These kinds may carry zero bytes and keep the full given length; the data of the others ends
  // at the first zero byte.
  const bool anyByte = kind == 9 || kind == 198 || kind == 216 || kind == 217;
  *length = anyByte ? given : DWORD(strnlen(reinterpret_cast<const char*>(buffer), given));
  if (kind == 209 && !postalData(buffer, length)) return false;
  if (kind == 10) {
    // This kind takes exactly 44 characters. A blank in the last place is replaced by the check
    // digit computed from the 43 before it.
    if (*length != 44) return false;
    if (buffer[43] == ' ' || buffer[43] == 0)
      buffer[43] = BYTE(mpcwr_cdigit(reinterpret_cast<const char*>(buffer), 43));
  }
  const bool addOnKind = kind == 7 || kind == 8 || kind == 194 || kind == 195 || kind == 197;
  // The option bit counts only for these five kinds; for the others it is ignored.
  if (addOnKind && (record[kOptions] & kWithAddOn)) {
    // A longer add-on length is cut to 5, the room it has in the record. The digits follow the
    // main data without a separator, and the length covers both.
    const DWORD digits = std::min<DWORD>(mpLe16(record + kAddOnLength), kAddOnBytes);
    std::memcpy(buffer + *length, record + kAddOn, digits);
    *length += digits;
    *addOn = true;
  }
  buffer[*length] = 0;
  // Empty data is refused, which the caller reports as status 47.
  return *length > 0;
}

// The percentage is rounded down to a level: 27 gives 2, and a value below 15 gives 0.
LONG qrLevel(int percent) { return percent >= 30 ? 3 : percent >= 25 ? 2 : percent >= 15 ? 1 : 0; }

LONG rotationOf(const BYTE* record) {
  static const LONG kDegrees[] = {0, 90, 180, 270};
  const int kind = record[kKind];
  // The record holds quarter turns from 0 to 3; a larger value means no rotation.
  const LONG degrees = record[kRotation] < 4 ? kDegrees[record[kRotation]] : 0;
  if (postnetOrFim(kind)) return 0;
  // This kind knows only level and turned: 270 becomes 90, and 180 becomes 0.
  if (kind == 209) return degrees == 90 || degrees == 270 ? 90 : 0;
  return degrees;
}

// Builds the attribute record from nothing: it is zeroed first, so a field not set for a kind
// stays 0. It returns -1 only for an unusable bar ratio.
int mppdf073_BcdAttr(MpStatusContext* s, const DITBL* device, const BYTE* record, Graf2PdfBarcodeAttr* a) {
  std::memset(a, 0, sizeof *a);
  const int kind = record[kKind];
  const BYTE options = record[kOptions];
  LONG flags = 0x200;
  // Kinds in neither list, which among the supported ones are 4, 5 and 6, get the check character
  // unless the record's option bit turns it off.
  const bool alwaysCheck = kind == 2 || kind == 3 || between(kind, 7, 10) || kind == 194 || kind == 195 ||
                           kind == 197 || kind == 198 || between(kind, 210, 212);
  const bool neverCheck = kind == 1 || kind == 11 || kind == 209 || between(kind, 213, 217);
  if (alwaysCheck || (!neverCheck && !(options & kNoCheck))) flags |= GRAF2PDF_BC_CHECK;
  if (kind == 4 || kind == 11) flags |= GRAF2PDF_BC_GAP;
  // The option bits have opposite senses: for kind 209 the text is left out unless bit 0x08 asks
  // for it, while lower kinds show it unless bit 0x02 suppresses it.
  if (between(kind, 210, 217) || (kind == 209 && !(options & kPostalText)) || (kind < 209 && (options & kNoText))) {
    flags |= GRAF2PDF_BC_NO_TEXT;
  }
  if (kind == 10 || kind == 11 || kind == 209) flags |= GRAF2PDF_BC_FIXED;
  if (postnetOrFim(kind)) flags |= GRAF2PDF_BC_FIXED | GRAF2PDF_BC_TEXT_SWITCH;
  if (kind == 11 && !(record[kModuleFlags] & 0x80)) flags |= GRAF2PDF_BC_TEXT_SWITCH;
  if (kind != 10 && kind != 11 && !between(kind, 209, 215) && device->pdf.textPosition == 2) {
    flags |= GRAF2PDF_BC_TEXT_SWITCH;
  }
  a->flags = flags;
  a->rotation = rotationOf(record);
  a->qrLevel = qrLevel(record[kQrPercent]);
  if (kind == 11) {
    // The record gives thousandths of a millimetre and the library takes points: 254 becomes 0.72.
    // The ratio byte below counts tenths, so 25 becomes 2.5.
    a->moduleWidth = record[kModuleWidth] * 72 / 25.4 / 1000;
    a->secondWidth = record[kSecondWidth] * 72 / 25.4 / 1000;
    a->ratio = record[kRatio] / 10.0;
  }
  // The configured width counts hundredths, so 50 gives 0.5; 0 leaves the field at 0.
  if ((kind == 1 || kind == 4) && device->pdf.barWidth) a->secondWidth = device->pdf.barWidth / 100.0;
  if ((kind == 7 || kind == 8) && !(options & kNoBearer)) a->value40 = 13.0;
  if (kind == 209) a->value64 = 9.0;
  if (kind == 1 || between(kind, 4, 8)) {
    const int narrow = device->pdf.narrowRatio, wide = device->pdf.wideRatio;
    // Both settings at 0 mean the default ratio of 3. Otherwise both must lie in 1 to 99 with wide
    // not below narrow: 2 and 5 give 2.5, while a single 0 is an error.
    if (narrow == 0 && wide == 0) {
      a->ratio = 3.0;
    } else if (!between(narrow, 1, 99) || !between(wide, 1, 99) || wide < narrow) {
      fail(s, "9K", 0x0EF0, 0, "mppdf073_BcdAttr", nullptr);
      return -1;
    } else {
      a->ratio = double(wide) / narrow;
    }
  }
  return 0;
}

// A barcode call's failure as a status.
void failBarcode(MpStatusContext* s, int result, const char* routine, const char* callee) {
  const char* code = result == GRAF2PDF_FILE_ERROR  ? "18"
                     : result == GRAF2PDF_NO_MEMORY ? "21"
                     : result == GRAF2PDF_BAD_CALL  ? "47"
                                                    : "9M";
  // The location follows the code: a bad call has its own, and results without a case of their own
  // fall under 9M with 0x3EF0.
  const WORD location = result == GRAF2PDF_BAD_CALL ? 0x0EF1 : code[0] == '9' ? 0x3EF0 : 0x0EF0;
  fail(s, code, location, result, routine, callee);
}

// The symbol's origin and end in points.
int mppdf074_BcdArea(MpStatusContext* s, PdfDevice* pdf, const BYTE* record, DWORD bit, const BYTE* data, DWORD length,
                     const Graf2PdfBarcodeAttr& a, double origin[2], double end[2]) {
  const int kind = record[kKind];
  double X[2];
  pdfPoint(pdf, pdf->head.currentX, pdf->head.currentY, X);
  // Width and height are stored in hundredths of a point: 7200 is 72 points.
  const double w = mpLe32(record + kWidth) / 100.0, h = mpLe32(record + kHeight) / 100.0;
  origin[0] = X[0], origin[1] = X[1];
  // The page's y grows upwards, so the end of the symbol lies below its origin by the height.
  end[0] = X[0] + w, end[1] = X[1] - h;
  const bool queried = kind == 10 || kind == 11 || kind == 209 || postnetOrFim(kind);
  // The other kinds fill the area given by the record, so the library need not be asked.
  if (!queried) return 0;
  if (!pdf->entries.barcodeQuery) {
    fail(s, "9M", 0x3EF1, 0, "mppdf074_BcdArea", "GRAF2PDF_bcdeQuery");
    return -1;
  }
  const bool turned = a.rotation == 90 || a.rotation == 270;
  // The fixed form length replaces the size from the record along the direction of the bars' row:
  // downwards when turned, otherwise to the right.
  if (kind == 10) {
    if (turned) {
      end[1] = X[1] - kFormLength;
    } else {
      end[0] = X[0] + kFormLength;
    }
  }
  // The query gets copies, because the computed origin and end are still needed beside its answer.
  double o[2] = {origin[0], origin[1]}, e[2] = {end[0], end[1]};
  const int result =
      pdfLocked(pdf, pdf->entries.barcodeQuery, &pdf->doc, o, e, bit, static_cast<const BYTE*>(data), LONG(length), &a);
  if (result != 0) {
    failBarcode(s, result, "mppdf074_BcdArea", "GRAF2PDF_bcdeQuery");
    return -1;
  }
  // The query answers the end with y growing down the page from the origin.
  const double down = e[1] - o[1];
  if ((kind == 10 || kind == 11) && !turned) {
    // Mirrors the answer about the current position: with y at 700 and an answer of 720 the origin
    // moves to 680, and the end lies the record's height below that.
    origin[1] = X[1] - (e[1] - X[1]);
    end[0] = X[0] + e[0] - o[0];
    end[1] = origin[1] - h;
  } else if (kind == 10 || kind == 11) {
    end[0] = X[0] + w;
    end[1] = X[1] - down + (kind == 11 && (a.flags & GRAF2PDF_BC_TEXT_SWITCH) ? kModuleTextGap : 0);
  } else if (kind == 209) {
    end[0] = e[0];
    end[1] = down >= h ? o[1] : X[1] - down;
  } else {
    // For the remaining queried kinds the width and height both come from the answer; the record's
    // size is replaced.
    end[0] = X[0] + e[0] - o[0];
    end[1] = X[1] - down;
  }
  return 0;
}

}  // namespace

// Checks the kind, prepares the data, fills the attributes, finds the area and then draws. Each
// step needs the results of those before it, and the first failure ends the call with its status
// already set.
int mppdf070_wrrbcd(MpStatusContext* s, DITBL* device, MpDeviceHead* block, const BYTE* record) {
  PdfDevice* pdf = pdfOf(block);
  const int kind = record[kKind];
  DWORD bit = 0;
  if (mppdf071_BcdChk(s, pdf, record[kKind], &bit) != 0 || dataBuffer(s, pdf) != 0) return -1;
  DWORD length = 0;
  bool addOn = false;
  // Kinds 213 to 215 take no data from the record: the step is skipped and the length stays 0,
  // which is not an error for them.
  if (!fim(kind) &&
      !mppdf072_BcdData(record, record + kHeader, mpLe16(record + kDataLength), pdf->barcodeData, &length, &addOn)) {
    fail(s, "47", 0x0EF1, kind, "mppdf072_BcdData", nullptr);
    return -1;
  }
  Graf2PdfBarcodeAttr a;
  if (mppdf073_BcdAttr(s, device, record, &a) != 0) return -1;
  double origin[2], end[2];
  if (mppdf074_BcdArea(s, pdf, record, bit, pdf->barcodeData, length, a, origin, end) != 0) return -1;
  const PdfEntries& e = pdf->entries;
  int result = 0;
  const char* callee = addOn ? "GRAF2PDF_mbcd" : "GRAF2PDF_bcde";
  // Only the entry that this symbol needs has to exist, so a library without the add-on call can
  // still draw plain barcodes.
  if (addOn ? !e.barcodeAddOn : !e.barcode) {
    fail(s, "9M", 0x3EF1, 0, "mppdf070_wrrbcd", callee);
    return -1;
  }
  if (addOn) {
    Graf2PdfAddOnAttr pair{};
    // The main symbol and its add-on are drawn with the same attributes.
    pair.main = pair.addOn = a;
    result = pdfLocked(pdf, e.barcodeAddOn, &pdf->doc, static_cast<const double*>(origin),
                       static_cast<const double*>(end), bit, static_cast<const BYTE*>(pdf->barcodeData), LONG(length),
                       static_cast<const Graf2PdfAddOnAttr*>(&pair));
  } else {
    result = pdfLocked(pdf, e.barcode, &pdf->doc, static_cast<const double*>(origin), static_cast<const double*>(end),
                       bit, static_cast<const BYTE*>(pdf->barcodeData), LONG(fim(kind) ? 0 : length),
                       static_cast<const Graf2PdfBarcodeAttr*>(&a));
  }
  if (result != 0) {
    failBarcode(s, result, "mppdf070_wrrbcd", callee);
    return -1;
  }
  return 0;
}

void mppdf_freebarcode(PdfDevice* pdf) {
  // Does nothing when no barcode was drawn. Since both fields are cleared afterwards, a repeated
  // call is harmless and a later barcode allocates a new buffer.
  if (pdf->barcodeHandle) {
    ExMpMemUnlock(pdf->barcodeHandle);
    ExMpMemFree(pdf->barcodeHandle);
  }
  pdf->barcodeHandle = nullptr;
  pdf->barcodeData = nullptr;
}
