// Printer families: the printer-type text fills PRINF, the print method of
// each page, the shading patterns, the clock and the margin and paper
// queries of the Windows printer back-end.
#include <cstring>

#include "device_commands.h"
#include "winprinter.h"

namespace {

// The values index kRows, whose row 0 is an empty filler, so a new family needs its row at the
// matching place.
enum Family : BYTE {
  kKvlbp = 1,
  kGeneral = 2,
  kKvpr6 = 3,
  kKvmpp = 4,
  kKvpr = 5,
  kKvsp = 6,
  kLips3 = 7,
  kEscPage = 8,
  kC30 = 9,
  kKvlp = 10,
  kKvjp = 11
};

struct Prefix {
  const char* text;
  Family family;
};

// Compared in this order, exactly and case-sensitively over the prefix.
constexpr Prefix kPrefixes[] = {
    {"KVLBP", kKvlbp}, {"GDI", kGeneral}, {"KVPR-6", kKvpr6}, {"KVMPP", kKvmpp},      {"KVPR-", kKvpr},
    {"KVP-PR", kKvpr}, {"KVSP", kKvsp},   {"LIPS3", kLips3},  {"ESC/Page", kEscPage}, {"C/30", kC30},
    {"C/Base", kC30},  {"KVLP-", kKvlp},  {"KVJP-", kKvjp},
};

// One family's values; -1 leaves the field as the core made it.
struct FamilyRow {
  BYTE printerClass;
  WORD functionFlags;
  // Wider than the PRINF fields they fill, so that -1 can stand beside every real value.
  int colour, capByte4;
  BYTE capByte5;
  long capWord6;
  WORD commandSupport;
  BYTE capByte7, duplexForms, capByte9, modelKind, general;
};

constexpr FamilyRow kRows[12] = {
    {},
    /* KVLBP    */ {3, 2, -1, -1, 0, -1, 0x1390, 3, 0, 0, 0x0B, 0},
    /* general  */ {5, 2, -1, -1, 0, -1, 0x1390, 3, 0, 0, 0x0B, 1},
    /* KVPR-6   */ {2, 2, -1, -1, 0, -1, 0x1390, 1, 0, 0, 0x0B, 0},
    /* KVMPP    */ {2, 3, 1, 0x17, 0x0E, 0x181C, 0x139E, 1, 3, 1, 0x0B, 0},
    /* KVPR-    */ {1, 2, 0, 0x13, 0, -1, 0x1390, 1, 0, 0, 0x0B, 0},
    /* KVSP     */ {1, 3, 1, 0x13, 0x0E, 0x181C, 0x139E, 1, 3, 1, 0x0B, 0},
    /* LIPS3    */ {3, 2, -1, -1, 0, -1, 0x1390, 3, 0, 0, 0x0B, 0},
    /* ESC/Page */ {3, 2, 0, 0x36, 0, 0x1181C, 0x1390, 3, 0, 0, 0x0B, 0},
    /* C/30     */ {3, 2, -1, -1, 0, -1, 0x1390, 3, 0, 0, 0x09, 0},
    /* KVLP-    */ {1, 2, -1, -1, 0, -1, 0x1390, 1, 0, 0, 0x0B, 0},
    /* KVJP-    */ {1, 2, -1, -1, 0, -1, 0x1390, 1, 0, 0, 0x0B, 0},
};

// The type text within its field: a text without a terminator ends there.
bool startsWith(const char* text, size_t length, const char* prefix) {
  const size_t n = std::strlen(prefix);
  // The length is checked first, so a text shorter than the prefix fails without being compared.
  return n <= length && std::strncmp(text, prefix, n) == 0;
}

Family familyOf(const char* text, size_t length) {
  // The first match wins, so a longer prefix must stand before a shorter one it begins with:
  // KVPR-671 meets KVPR-6 before KVPR-. Text that matches nothing, lower-case names included, is
  // treated as the general family.
  for (const Prefix& p : kPrefixes)
    if (startsWith(text, length, p.text)) return p.family;
  return kGeneral;
}

void writeRow(PRINF* p, Family family) {
  const FamilyRow& r = kRows[family];
  p->family = family;
  p->printerClass = r.printerClass;
  p->functionFlags = r.functionFlags;
  if (r.colour >= 0) p->colour = BYTE(r.colour);
  if (r.capByte4 >= 0) p->capByte4 = BYTE(r.capByte4);
  p->capByte5 = r.capByte5;
  if (r.capWord6 >= 0) p->capWord6 = DWORD(r.capWord6);
  p->commandSupport = r.commandSupport;
  p->capByte7 = r.capByte7;
  p->capByte8 = 0x10;
  p->duplexForms = r.duplexForms;
  p->capByte9 = r.capByte9;
  p->modelKind = r.modelKind;
  p->overlayCapability = 0x10;
  if (r.general) p->generalDriver = 1;
  p->commandMasks[0] = 3871;
  p->commandMasks[1] = 26399;
  p->specialPageControl = 0;
}

// Overwrites values that writeRow has just set, so it has to run after it.
void specialDeviceModel(PRINF* p) {
  p->duplexForms = 1;
  p->capByte5 = 14;
  p->commandSupport = 0x139E;
  p->capByte9 = 1;
}

void deviceOverlays(PRINF* p, BYTE modelKind) {
  // This bit lets mpfop_prtmethod choose method 3. The model kind must change with it, since the
  // 0x0B in most rows excludes that method.
  p->overlayCapability |= 0x01;
  p->modelKind = modelKind;
}

void kvlbpSeries(PRINF* p, const DITBL* d, const char* rest, size_t length) {
  if (length == 0 || rest[0] == '\0') {
    p->capByte5 = 14;
    if (d->deviceOverlays) deviceOverlays(p, 1);
    return;
  }
  const char* model = rest + 1;
  // rest[0] is the series digit and model the text after it. KVLBP211PS has series 2 and model
  // 11PS, so it gets model kind 3 and returns before any device overlays; KVLBP223D gets
  // duplexForms 1.
  const size_t modelLength = length - 1;
  if (rest[0] == '1') {
    if (d->deviceOverlays) deviceOverlays(p, 1);
  } else if (rest[0] == '2') {
    if (startsWith(model, modelLength, "11PS") || startsWith(model, modelLength, "25PS")) {
      p->modelKind = 3;
      return;
    }
    if (startsWith(model, modelLength, "23D")) p->duplexForms = 1;
    if (d->deviceOverlays) deviceOverlays(p, 1);
  }
}

void applyVariations(PRINF* p, const DITBL* d, Family family, const char* text, size_t length) {
  switch (family) {
    case kKvlbp:
      // The offsets in this switch are the lengths of the matched prefixes: 5 for KVLBP and KVJP-,
      // 6 for KVPR-6. The family match guarantees that the text is at least that long.
      kvlbpSeries(p, d, text + 5, length - 5);
      break;
    case kKvpr6:
      if (startsWith(text + 6, length - 6, "71")) specialDeviceModel(p);
      break;
    case kGeneral:
      if (d->deviceClass == 1) specialDeviceModel(p);
      break;
    case kLips3:
    case kEscPage:
      if (d->deviceOverlays) {
        p->overlayCapability = 0x11;
        p->modelKind = family == kLips3 ? 5 : 8;
      }
      break;
    case kKvjp:
      if (d->printerOptions & 0x04) p->capByte4 |= 0x01;
      p->colour = startsWith(text + 5, length - 5, "211") ? 1 : p->colour;
      break;
    default:
      break;
  }
}

// The role fields the core reads, derived from the family's values (the
// table in docs/print-engine.md).
void deriveRoles(PRINF* p) {
  // Runs first because the capabilities are read back right after it and extended with the line
  // marks.
  mpDeriveCommandCapabilities(p);
  DWORD caps = p->capabilities;
  caps |= MP_CAP_LINE_MARKS;  // GDI underlines and strikes out on every printer
  p->capabilities = caps;
  const BYTE drawn =
      MP_TEXTCAP_ROTATION | MP_TEXTCAP_LAYOUT_A | MP_TEXTCAP_LAYOUT_B | MP_TEXTCAP_ENLARGE | MP_TEXTCAP_ENLARGE_MODE;
  p->doubleByteCaps = drawn | MP_TEXTCAP_STYLE;
  p->singleByteCaps = drawn;
  p->paperHandling = p->capByte7;
  p->capabilityByte = p->capByte8;
}

}  // namespace

void mpfop_FillFamily(PRINF* p, const DITBL* d, const char* text, size_t length) {
  const size_t end = strnlen(text, length);
  p->outputClass = 1;
  const Family family = familyOf(text, end);
  // The order matters: the variations correct the row's values, and the roles are derived from the
  // corrected ones.
  writeRow(p, family);
  applyVariations(p, d, family, text, end);
  deriveRoles(p);
}

int mpfop_PrtType(MpStatusContext*, DITBL* d, const DolpEnvRecord* environment) {
  mpfop_FillFamily(d->printer, d, environment->printerType, sizeof environment->printerType);
  return 0;
}

// Reads the model kind and overlay capability, so mpfop_FillFamily must have filled PRINF before.
// The first matching case wins: a LIPS3 printer with device overlays in mode 1 gets method 6 if
// driverOverlay is 2, otherwise 3. In mode 2 it stays at 4.
int mpfop_prtmethod(MpStatusContext*, DITBL* d, MpDeviceHead*) {
  const PRINF* p = d->printer;
  const char* type = d->outputType;
  auto is = [type](const char* name) { return strncasecmp(type, name, sizeof(DITBL::outputType)) == 0; };
  const int mode = d->outputMode >> 8;
  BYTE method = 4;
  if (is("WMF") || is("EMF"))
    method = 1;
  else if (is("BMP") || is("JPG") || is("TIF"))
    method = 5;
  else if (p->modelKind == 9)
    method = 2;
  else if (mode == 1 && d->driverOverlay == 2)
    method = 6;
  else if (mode != 2 && (p->overlayCapability & 0x01) && p->modelKind != 11)
    method = 3;
  d->printMethod = method;
  return 0;
}

// Rows top first; a 1 bit is paper, a 0 bit ink.
const BYTE kMpShadingRows[MP_SHADINGS][8] = {
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0x7F, 0xFF, 0xFF, 0xFF, 0xF7, 0xFF, 0xFF, 0xFF}, {0x77, 0xFF, 0xFF, 0xFF, 0x77, 0xFF, 0xFF, 0xFF},
    {0x77, 0xFF, 0xFF, 0xFF, 0xDD, 0xFF, 0xFF, 0xFF}, {0x77, 0xFF, 0xDD, 0xFF, 0x77, 0xFF, 0xDD, 0xFF},
    {0x77, 0xFF, 0xEE, 0xFF, 0xDD, 0xFF, 0xBB, 0xFF}, {0x55, 0xFF, 0xAA, 0xFF, 0x55, 0xFF, 0xAA, 0xFF},
    {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA}, {0x00, 0x55, 0x00, 0x55, 0x00, 0x55, 0x00, 0x55},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
};

// A monochrome bitmap's rows are 16-bit aligned: each row's byte, then 0.
void mpShadingPattern(int index, WORD rows[8]) {
  // The bytes are stored through a pointer, so the pattern byte comes first in memory whatever the
  // byte order. The index is not checked and must be below MP_SHADINGS.
  for (int i = 0; i < 8; ++i) {
    BYTE* row = reinterpret_cast<BYTE*>(&rows[i]);
    row[0] = kMpShadingRows[index][i];
    row[1] = 0;
  }
}

int mpfcm_GetTime(SYSTEMTIME* now) {
  DWORD error = 0;
  ExApi_GetLocalTime(now, &error);
  return 0;
}

int mpfop_physofs(DITBL* d, DEVTBL* b, LONG out[2]) {
  DWORD error = 0;
  const PRINF* p = d->printer;
  const int x = ExApi_GetDeviceCaps(b->printerDc, PHYSICALOFFSETX, &error);
  const int y = ExApi_GetDeviceCaps(b->printerDc, PHYSICALOFFSETY, &error);
  // Turns device pixels into 1/7200 inch: 100 pixels at 600 dots per inch give 1200. The product
  // is formed in 64 bits so that it cannot overflow, and a resolution of 0 gives an offset of 0.
  out[0] = p->resolutionX ? LONG(LONGLONG(x) * 7200 / p->resolutionX) : 0;
  out[1] = p->resolutionY ? LONG(LONGLONG(y) * 7200 / p->resolutionY) : 0;
  return 0;
}

void mpfop_papersize(DEVTBL* b, const char* name, LONG* width, LONG* height) {
  const MpCapabilityLists& l = b->lists;
  // Names and sizes are paired by index, so lists of different lengths cannot be used. Then, and
  // when no name matches, width and height keep the caller's values.
  if (l.paperNameCount != l.paperCount) return;
  for (WORD i = 0; i < l.paperCount; ++i) {
    // Windows paper names may fill their field without a terminator, so the comparison is bounded.
    // Sizes are in tenths of a millimetre, 254 to the inch: a width of 2100 gives 59527.
    if (std::strncmp(l.paperNames[i], name, MP_PAPER_NAME) != 0) continue;
    *width = LONG(LONGLONG(l.paperSizes[i].x) * 7200 / 254);
    *height = LONG(LONGLONG(l.paperSizes[i].y) * 7200 / 254);
    return;
  }
}

void mpWinStatus(MpStatusContext* s, const char* code, WORD detail, DWORD error) {
  // The detail word is passed low byte first: 0x0210 goes in as 0x10, then 0x02. The code must
  // have at least two characters.
  mpStatus(s, MpStatusWord(code[0], code[1], BYTE(detail), BYTE(detail >> 8)), LONG(error));
}
