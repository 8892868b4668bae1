// Barcodes of a page-description stream: drawn barcodes by the code table
// (library kind, most data bytes, the PRINF group flag they need, whether
// the data ends at its first zero byte), data barcodes, and two-dimensional
// codes with their own data block. PDF outputs draw drawn barcodes in the
// PDF back-end and get no data barcodes (their PRINF does not offer them).
#include <cstring>
#include <vector>

#include "device_commands.h"
#include "engine.h"
#include "pdf/pdf_backend.h"
#include "stream/stream_backend.h"

namespace {

// The drawn barcode record (28 bytes before the data).
constexpr int kCode = 0, kFlags = 1, kRotation = 2, kAddOn = 3, kAddOnLength = 8, kDataLength = 10, kBarHeight = 12,
              kBarWidth = 16, kLevelPercent = 20, kSecond2d = 21, kThird2d = 22, kRatio = 24, kSizeBytes = 25,
              kCheckByte = 27;
// Also the number of header bytes copied in front of the data when a PDF output takes the record
// in one piece.
constexpr int kHeaderSize = 28;
// The data barcode record (12 bytes before the data).
constexpr int kDataType = 0, kDataFlags = 1, kDataWidth = 4, kDataHeight = 8;

// PRINF command support bits of the code groups.
constexpr DWORD k2dCodes = 1u << 12, kFirstGroup = 1u << 13, kSecondGroup = 1u << 14, kThirdGroup = 1u << 15;

// One row per drawn code: the record's code byte, the kind number handed to the library, the
// cut-off length, the support bit (0 when none is needed) and the zero-byte rule.
struct DrawnCode {
  BYTE code;
  LONG kind;
  WORD most;
  DWORD flag;
  bool toZero;
};
// A code without a row is refused by mpqkv_wrrbcd. Codes 216 and 217 have none because they branch
// off to mpqkv_dimbcd before the lookup.
constexpr DrawnCode kDrawnCodes[] = {
    {1, 0, 34, 0, true},           {2, 1, 34, 0, false},          {3, 2, 34, 0, false},
    {4, 3, 34, 0, true},           {5, 4, 34, 0, true},           {6, 5, 34, 0, true},
    {7, 6, 34, 0, false},          {8, 7, 34, 0, false},          {9, 15, 999, kFirstGroup, false},
    {10, 22, 999, kSecondGroup, true}, {11, 23, 999, kThirdGroup, true}, {194, 9, 34, kSecondGroup, false},
    {195, 10, 34, kSecondGroup, false}, {197, 12, 34, kSecondGroup, false}, {198, 13, 999, kFirstGroup, false},
    {209, 14, 34, 0, false},       {210, 16, 34, kSecondGroup, false}, {211, 17, 34, kSecondGroup, false},
    {212, 18, 34, kSecondGroup, false}, {213, 19, 34, kSecondGroup, false}, {214, 20, 34, kSecondGroup, false},
    {215, 21, 34, kSecondGroup, false}};
// This is the library kind, not the record's code: the table reaches it through code 10.
constexpr LONG kPaymentForm = 22;  // 60 mm long, its check character computed here

// The result points into the constant table, so nobody frees it; null means the code is unknown.
const DrawnCode* drawnCode(BYTE code) {
  for (const DrawnCode& c : kDrawnCodes)
    if (c.code == code) return &c;
  return nullptr;
}

// Stores the status, traces it and always answers -1, so a caller can return the call itself. The
// entry is null where the refusal comes before any library or memory call.
int fail(MpStatusContext* s, const char* code, WORD detail, LONG error, const char* routine, const char* entry) {
  mpStatus(s, streamStatus(code, detail), error);
  MP_TRACE(s, routine, entry, DWORD(error));
  return -1;
}

// Dots of the output's resolution from 1/7200 inch, rounded down.
LONG dots(const DITBL* d, LONG value) { return LONG(DWORD(d->printer->resolutionX) * DWORD(value) / 7200u); }

// The bytes before the first zero within length, or length when there
// are none before it.
WORD toFirstZero(const BYTE* data, WORD length) {
  WORD n = 0;
  while (n < length && data[n]) ++n;
  // A zero in the very first byte counts as no terminator: "12" and a zero with length 3 gives 2,
  // but a zero followed by two bytes gives 3.
  return n ? n : length;
}

// Appends a four-byte length in the machine's byte order and then the data. The length covers the
// data alone, not its own four bytes.
void putBlock(std::vector<BYTE>* block, const BYTE* data, size_t length) {
  const DWORD n = DWORD(length);
  const BYTE* h = reinterpret_cast<const BYTE*>(&n);
  block->insert(block->end(), h, h + 4);
  block->insert(block->end(), data, data + length);
}

bool barWidthSet(const DITBL* d) { return d->pdf.barWidth != 0; }
// Zero stands for not set, and one half of the ratio without the other counts as not set too.
bool ratioSet(const DITBL* d) { return d->pdf.narrowRatio != 0 && d->pdf.wideRatio != 0; }
// The narrow part goes in the high byte and the wide part in the low one: 10 and 25 give 0x0A19.
WORD ratioWord(const DITBL* d) { return WORD(d->pdf.narrowRatio << 8 | d->pdf.wideRatio); }

}  // namespace

// The stream back-end takes header, data and length apart; the PDF back-end takes one contiguous
// record.
int mpfwr_stmrbcd(MpStatusContext* s, DITBL* d, MpDeviceHead* b, const BYTE* header, const BYTE* data, WORD length) {
  switch (d->printer->modelKind) {
    case MP_PRINTER_STREAM:
      return mpqkv_wrrbcd(s, d, streamOf(b), header, data, length);
    case MP_PRINTER_PDF: {
      // The PDF call has no length argument, so header and data are joined here. The vector lives
      // until the call returns.
      std::vector<BYTE> record(header, header + kHeaderSize);
      record.insert(record.end(), data, data + length);
      return mppdf070_wrrbcd(s, d, b, record.data());
    }
    default:
      return fail(s, "09", 0x3db0, 0, "mpfwr_stmrbcd", nullptr);
  }
}

int mpfwr_stmbcd(MpStatusContext* s, DITBL* d, MpDeviceHead* b, const BYTE* header, const BYTE* data, WORD length) {
  switch (d->printer->modelKind) {
    case MP_PRINTER_STREAM:
      return mpqkv_wrwbcd(s, d, streamOf(b), header, data, length);
    case MP_PRINTER_PDF:
      return 0;  // the core sends none: the PDF output's PRINF offers no data barcodes
    default:
      return fail(s, "09", 0x3db0, 0, "mpfwr_stmbcd", nullptr);
  }
}

int mpqkv_wrrbcd(MpStatusContext* s, DITBL* d, StreamDevice* stream, const BYTE* header, const BYTE* data,
                 WORD length) {
  const BYTE code = header[kCode];
  const DWORD support = d->printer->commandSupport;
  // Two-dimensional codes need both the support bit and a library entry that was found. The entry
  // is checked here because mpqkv_dimbcd calls it without looking again.
  if (code == 216 || code == 217) {
    if ((support & k2dCodes) && stream->library->entries[kQkLoc2bb]) return mpqkv_dimbcd(s, d, stream, header, data, length);
    return fail(s, "47", 0x0df0, 0, "mpqkv_wrrbcd", nullptr);
  }
  const DrawnCode* c = drawnCode(code);
  // A flag of 0 skips the support test, so those codes are drawn on any stream output.
  if (!c || (c->flag && !(support & c->flag))) return fail(s, "47", 0x0df0, 0, "mpqkv_wrrbcd", nullptr);
  const MpDeviceHead& head = stream->win.head;
  // Position and size are in dots. The last two values are the direction of the bars' run, to the
  // right unless a rotation changes it.
  QkBarGeometry g{dots(d, head.currentX), dots(d, head.currentY), dots(d, mpLe32(header + kBarWidth)),
                  dots(d, mpLe32(header + kBarHeight)), 1, 0};
  // The direction is a unit step: 1 gives (0,-1), 2 gives (-1,0), 3 gives (0,1). Any other value
  // leaves (1,0).
  const BYTE rotation = header[kRotation];
  if (rotation == 1) g.directionX = 0, g.directionY = -1;
  if (rotation == 2) g.directionX = -1, g.directionY = 0;
  if (rotation == 3) g.directionX = 0, g.directionY = 1;
  if (c->kind == kPaymentForm) {
    // 60 mm is 600 tenths of a millimetre and an inch is 254 of them; adding 127 rounds to the
    // nearest dot. At 600 dots per inch this is 360127 / 254 = 1417. The value replaces the
    // record's width, or its height for rotations 1 and 3.
    const LONG sixty = LONG((DWORD(d->printer->resolutionX) * 600 + 127) / 254);
    (rotation == 1 || rotation == 3 ? g.height : g.width) = sixty;
  }
  // The data: none for codes 213 to 215; else the length field, to the
  // first zero byte where the code says so, cut to the code's most.
  std::vector<BYTE> bytes;
  if (code < 213 || code > 215) {
    // The smaller of the record's length field and the length passed in, so a large field cannot
    // read past the data.
    WORD n = std::min(mpLe16(header + kDataLength), length);
    if (c->toZero) n = toFirstZero(data, n);
    // Code 1 refuses one or two bytes but lets an empty value go on. The test comes after the
    // zero-byte rule, so "12" with zero padding is refused as well.
    if (code == 1 && (n == 1 || n == 2)) return fail(s, "47", 0x0df1, 0, "mpqkv_wrrbcd", nullptr);
    // Longer data is cut without an error, to 34 or 999 bytes by the table.
    n = std::min<WORD>(n, c->most);
    bytes.assign(data, data + n);
  }
  // 43 characters, or 44 with a blank in last place, get the computed check character as the 44th.
  // Any other length goes to the library as it came. This must run before the add-on is appended,
  // since the add-on would change the size tested here.
  if (c->kind == kPaymentForm && (bytes.size() == 43 || (bytes.size() == 44 && bytes[43] == ' '))) {
    bytes.resize(43);
    bytes.push_back(BYTE(mpcwr_cdigit(reinterpret_cast<const char*>(bytes.data()), 43)));
  }
  const BYTE flags = header[kFlags];
  const bool addOn = flags & 0x80;
  const WORD addOnLength = mpLe16(header + kAddOnLength);
  if (addOn) {
    // Codes 7 and 8 take five add-on bytes whatever the length field says; the others take the
    // field's number but at most five. The add-on field runs from byte 3 to byte 7, so five is
    // also all it can hold.
    const int n = (code == 7 || code == 8) ? 5 : std::min<int>(addOnLength, 5);
    bytes.insert(bytes.end(), header + kAddOn, header + kAddOn + n);
  }
  // Words that nothing sets below go to the library as 0.
  WORD a[QK_BAR_WORDS] = {};
  // Words are numbered from 1 here, so word(1) is a[0] and word(0) must not be used.
  auto word = [&](int n) -> WORD& { return a[n - 1]; };
  word(1) = flags & 0x01;
  // Code 209 reads flag 0x08 with the sense turned round: flag set gives 0. Every other code reads
  // 0x02 directly.
  word(2) = code == 209 ? ((flags & 0x08) ? 0 : 1) : (flags & 0x02) ? 1 : 0;
  word(3) = (flags & 0x04) ? 1 : 0;
  word(4) = (flags & 0x40) ? 1 : 0;
  word(5) = 270;
  // An add-on is announced in word 6 for codes 7 and 8, and in word 7 for the others: 1 for a
  // length of two, 2 for any other length.
  if (addOn && (code == 7 || code == 8)) word(6) = 1;
  if (addOn && code != 7 && code != 8) word(7) = addOnLength == 2 ? 1 : 2;
  // Code 11 takes its ratio, sizes and check setting from the record, and the output's own bar
  // width and ratio are not used for it.
  if (code == 11) {
    word(11) = word(12) = word(14) = 1;
    // The high byte is fixed at 10 and the record gives the low one, the same layout as ratioWord:
    // a record value of 30 gives 0x0A1E.
    word(15) = WORD(10 << 8 | header[kRatio]);
    // The top bit turns the setting off, so a zero byte means 1.
    word(16) = (header[kCheckByte] & 0x80) ? 0 : 1;
    word(21) = header[kSizeBytes];
    word(22) = header[kSizeBytes + 1];
  } else {
    word(11) = c->kind == kPaymentForm ? 1 : 0;
    word(12) = barWidthSet(d) ? 1 : 0;
    // Whole fifths, with the remainder dropped: 14 gives 2. Word 12 tells whether a width was set
    // at all, so an unset width sends 0 in both.
    word(13) = WORD(d->pdf.barWidth / 5);
    word(14) = ratioSet(d) ? 1 : 0;
    word(15) = ratioWord(d);
    // The payment form sends 0 because its check character is already part of the data; others
    // send 1 from a checkCharacter of 2 upwards.
    word(16) = c->kind == kPaymentForm ? 0 : d->stream.checkCharacter >= 2 ? 1 : 0;
  }
  word(17) = word(18) = 1;
  // The opposite of word 2, so it has to be set after it.
  word(19) = word(2) == 0 ? 1 : 0;
  word(20) = 1;
  std::vector<BYTE> block;
  putBlock(&block, bytes.data(), bytes.size());
  const LONG kind = c->kind;
  // Geometry, kind, data block and words all go by address; they are locals that stay alive
  // through the call.
  if (streamEntry<QkLocbbFn>(stream, kQkLocbb)(stream->stream, &g, &kind, block.data(), a) == 0) return 0;
  // The error is fetched only after a failed call. A complaint about the data becomes code 47,
  // everything else code 09.
  const LONG error = streamError(stream);
  return error == QK_ERROR_BARCODE_DATA ? fail(s, "47", 0x0df1, error, "mpqkv_wrrbcd", "QK_Mlocbb")
                                        : fail(s, "09", 0x4db4, error, "mpqkv_wrrbcd", "QK_Mlocbb");
}

int mpqkv_wrwbcd(MpStatusContext* s, DITBL* d, StreamDevice* stream, const BYTE* header, const BYTE* data,
                 WORD length) {
  const BYTE type = header[kDataType];
  // Checked first because the library's kind is type - 1, which must come out as 0 to 5.
  if (type < 1 || type > 6) return fail(s, "09", 0x4db4, 0, "mpqkv_wrwbcd", nullptr);
  WORD n = length;
  // Types 2 and 3 may hold zero bytes as data, so they keep the full length; the others end at the
  // first zero.
  if (type != 2 && type != 3) n = toFirstZero(data, n);
  // The same rule as code 1 of the drawn barcodes: one or two bytes are refused, none are let
  // through.
  if (type == 1 && (n == 1 || n == 2)) return fail(s, "47", 0x0df1, 0, "mpqkv_wrwbcd", nullptr);
  n = std::min<WORD>(n, QK_DATA_BAR_MAX);
  const MpDeviceHead& head = stream->win.head;
  // The position is in dots, but width and height are a fifth of the record's values, not dots.
  const QkBoxGeometry g{dots(d, head.currentX), dots(d, head.currentY), mpLe32(header + kDataWidth) / 5,
                        mpLe32(header + kDataHeight) / 5};
  const BYTE flags = header[kDataFlags];
  // The first three words are flag bits 0 to 2, one bit each: flags of 5 give 1, 0, 1. The rest
  // come from the output's settings.
  const WORD a[QK_DATA_BAR_WORDS] = {WORD(flags & 1),
                                     WORD((flags >> 1) & 1),
                                     WORD((flags >> 2) & 1),
                                     0,
                                     WORD(barWidthSet(d) ? 1 : 0),
                                     WORD(d->pdf.barWidth / 5),
                                     WORD(ratioSet(d) ? 1 : 0),
                                     ratioWord(d),
                                     WORD(d->stream.checkCharacter == 1 ? 1 : 0)};
  std::vector<BYTE> block;
  putBlock(&block, data, n);
  const LONG kind = type - 1;
  if (streamEntry<QkLocmwbFn>(stream, kQkLocmwb)(stream->stream, &g, &kind, block.data(), a) == 0) return 0;
  const LONG error = streamError(stream);
  return error == QK_ERROR_BARCODE_DATA ? fail(s, "47", 0x0df1, error, "mpqkv_wrwbcd", "QK_Mlocbb")
                                        : fail(s, "09", 0x4db4, error, "mpqkv_wrwbcd", "QK_Mlocbb");
}

// Called from mpqkv_wrrbcd, which has already checked the support bit and the library entry. The
// data goes over in a block of global memory that is freed here on every path once it was
// allocated.
int mpqkv_dimbcd(MpStatusContext* s, DITBL* d, StreamDevice* stream, const BYTE* header, const BYTE* data,
                 WORD length) {
  const WORD n = std::min(mpLe16(header + kDataLength), length);
  DWORD error = 0;
  // Eight bytes more than the data, for the two header words in front of it.
  HGLOBAL handle = ExMpMemAlloc(DWORD(n) + 8, &error);
  auto* block = handle ? static_cast<BYTE*>(ExMpMemLock(handle, &error)) : nullptr;
  if (!block) {
    // The handle can be there while the lock failed, and then it still has to be freed.
    if (handle) ExMpMemFree(handle);
    return fail(s, "21", 0x0db0, LONG(error), "mpqkv_dimbcd", "ExMpMemAlloc");
  }
  // The block opens with a zero word and then the data length, without the eight header bytes.
  // Data starts at byte 8, and zero bytes in it are kept.
  const DWORD head[2] = {0, n};
  std::memcpy(block, head, 8);
  if (n) std::memcpy(block + 8, data, n);
  const MpDeviceHead& h = stream->win.head;
  const QkBoxGeometry g{dots(d, h.currentX), dots(d, h.currentY), dots(d, mpLe32(header + kBarWidth)),
                        dots(d, mpLe32(header + kBarHeight))};
  const BYTE percent = header[kLevelPercent], second = header[kSecond2d], third = header[kThird2d];
  const BYTE rotation = header[kRotation];
  WORD a[QK_2D_WORDS] = {};
  a[0] = 32;
  a[2] = 1;
  a[3] = second >= 2 ? 1 : 0;
  a[5] = 1;
  // Here 2 turns the word off and any other setting leaves it at 1.
  a[6] = d->stream.checkCharacter == 2 ? 0 : 1;
  // The percentage drops to the next step at or below it: 29 gives 25 and 20 gives 15. Anything
  // under 15 gives 7, and 30 or more gives 30.
  a[10] = percent >= 30 ? 30 : percent >= 25 ? 25 : percent >= 15 ? 15 : 7;
  // The record's steps turn the other way from the degrees passed on: step 1 is 270 and step 3 is
  // 90.
  a[13] = rotation == 1 ? 270 : rotation == 2 ? 180 : rotation == 3 ? 90 : 0;
  // A signed value kept in an unsigned word: -1 is stored as 0xFFFF and -3 as 0xFFFD.
  a[14] = WORD(SHORT((third & 1) ? -1 : -3));
  a[15] = second;
  const LONG kind = header[kCode] == 216 ? 1 : 2, count = 1;
  const LONG result = streamEntry<QkLoc2bbFn>(stream, kQkLoc2bb)(stream->stream, &g, &kind, &count, block, a);
  // The result is held back instead of returned at once, so that the memory is freed after a
  // failure too.
  int answer = 0;
  if (result != 0) {
    const LONG code = streamError(stream);
    answer = code == QK_ERROR_2D_DATA ? fail(s, "47", 0x0df1, code, "mpqkv_dimbcd", "QK_Mloc2bb")
                                      : fail(s, "09", 0x4dbf, code, "mpqkv_dimbcd", "QK_Mloc2bb");
  }
  ExMpMemFree(handle);
  return answer;
}
