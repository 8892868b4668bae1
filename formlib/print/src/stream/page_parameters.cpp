// Page control of a page-description stream: the page parameter list
// that starts each page and the output's colour table.
#include <algorithm>
#include <cstring>

#include "engine.h"
#include "stream/stream_backend.h"

namespace {

// Smallest size of the area given to the library; mpqkv_pagelist fills up shorter lists with
// zeros.
constexpr size_t kPageListSize = 2048;
constexpr size_t kNameField = 64;     // the paper name table's fields
// 10 / 25.4 * 7200 is 2834.6, cut to a whole number. mpqkv_scale takes it once from the width and
// once from the length.
constexpr LONG kPaperMargins = 2834;  // 10 mm each way, 1/7200 inch
constexpr int kStreamColours = 32;

// A page parameter list being built: the items after the total length.
class PageList {
 public:
  // The 4 bytes keep the place of the total, which finish() writes once all items are in.
  PageList() : bytes_(4, 0) {}
  // One item; the value is padded with zero bytes to a multiple of 4.
  void add(WORD tag, const std::vector<BYTE>& value) {
    // The head carries the padded length: a 2-byte value is sent as length 4. An empty value
    // leaves just the 4-byte head, which is how item 609 works as a plain switch.
    const size_t padded = (value.size() + 3) & ~size_t(3);
    const WORD head[2] = {tag, WORD(padded)};
    append(head, sizeof head);
    bytes_.insert(bytes_.end(), value.begin(), value.end());
    bytes_.resize(bytes_.size() + padded - value.size(), 0);
  }
  std::vector<BYTE> finish() {
    // The total includes its own 4 bytes, so a list with only the copies item gives 4 + 4 + 4 =
    // 12.
    const DWORD total = DWORD(bytes_.size());
    std::memcpy(bytes_.data(), &total, sizeof total);
    return bytes_;
  }

 private:
  void append(const void* data, size_t length) {
    const BYTE* b = static_cast<const BYTE*>(data);
    bytes_.insert(bytes_.end(), b, b + length);
  }
  std::vector<BYTE> bytes_;
};

// Little helpers that grow a value.
void put16(std::vector<BYTE>* v, WORD w) {
  // Low byte first whatever the machine: 0x1234 becomes 34, 12.
  v->push_back(BYTE(w));
  v->push_back(BYTE(w >> 8));
}
// Appends the address itself, as many bytes as a pointer has. What it points to must stay in place
// until the library has read the list.
void putPointer(std::vector<BYTE>* v, const void* p) {
  const BYTE* b = reinterpret_cast<const BYTE*>(&p);
  v->insert(v->end(), b, b + sizeof p);
}
// A name without its terminator, at most one name field long.
void putName(std::vector<BYTE>* v, const char* name) {
  // An empty name adds nothing, which leaves the item with just its leading bytes.
  if (streamEmpty(name)) return;
  v->insert(v->end(), name, name + std::min(std::strlen(name), kNameField));
}
std::vector<BYTE> byteAndZeros(BYTE b) { return {b, 0, 0, 0}; }

// The mask keeps the index within 0 to 255.
const char* paperName(const DITBL* d, int code) { return d->paperNames[code & 0xFF]; }
const char* sourceName(const DITBL* d, int code) { return d->binNames[code & 0xFF]; }

bool hasCustomSize(const DITBL* d) { return d->userLength != 0 && d->userWidth != 0; }
bool customNameFlag(const PRINF* p) { return p->capWord6 & (1u << 31); }

// The library's paper code of a paper size code, and the name sent with it.
BYTE libraryPaper(const DITBL* d, const char** name) {
  // The name normally stays that of the incoming code even where the library's code differs: 6 is
  // sent as 7 with the name of 6. Codes 240 and 255 take the user's paper name, and an unlisted
  // code falls back to 4 in both code and name.
  const BYTE code = d->paperCode;
  *name = paperName(d, code);
  switch (code) {
    case 2:
    case 19:
    case 22:
      return 255;
    case 3:
      return 3;
    case 5:
      return 5;
    case 6:
      return 7;
    case 20:
      return 20;
    case 21:
      return 21;
    case 32:
      return 6;
    case 33:
      return 128;
    case 128:
      return 129;
    case 240:
    case 255:
      *name = d->userPaperName;
      return 255;
    default:
      *name = paperName(d, 4);
      return 4;
  }
}

// The library's source code of a paper source code, and the name sent.
BYTE librarySource(const DITBL* d, const char** name) {
  // Code 16 sends 0 with the name of source 3, and code 5 sends 255 without a name. Codes up to 19
  // that have no case, such as 4, send 255 with their own name; 0 and those above 19 use the name
  // of source 0.
  const BYTE code = d->paperSource;
  *name = sourceName(d, code);
  switch (code) {
    case 1:
      return 1;
    case 2:
      return 2;
    case 3:
      return 128;
    case 5:
      *name = nullptr;
      return 255;
    case 6:
      return 3;
    case 7:
      return 4;
    case 16:
      *name = sourceName(d, 3);
      return 0;
    default:
      if (code < 1 || code > 19) *name = sourceName(d, 0);
      return 255;
  }
}

// Used when paperForm is 2. Paper goes out either as item 547 with a size or as item 544 with a
// code, never both.
void addPaperByCode(const DITBL* d, PageList* list) {
  const PRINF* p = d->printer;
  const BYTE orientation = d->orientationCode;
  list->add(528, byteAndZeros(orientation == 2 ? 2 : orientation == 3 ? 5 : 1));
  std::vector<BYTE> paper;
  if (d->paperCode == 255 && hasCustomSize(d)) {
    put16(&paper, 0);
    // From 1/7200 inch to the stream's 1440 per inch: a length of 72000, ten inches, becomes
    // 14400. Length comes before width.
    put16(&paper, WORD(d->userLength / 5));
    put16(&paper, WORD(d->userWidth / 5));
    put16(&paper, 0);
    if (customNameFlag(p)) putName(&paper, d->userPaperName);
    list->add(547, paper);
  } else {
    const char* name = nullptr;
    paper = {libraryPaper(d, &name), 0, 0, 0};
    putName(&paper, name);
    list->add(544, paper);
  }
  const char* name = nullptr;
  std::vector<BYTE> source = byteAndZeros(librarySource(d, &name));
  putName(&source, name);
  list->add(592, source);
  const BYTE tray = d->outputStacker;
  // Stacker 2 stays 2, 3 and 16 become 255, 4 becomes 3, and anything else 1.
  list->add(608, byteAndZeros(tray == 2 ? 2 : (tray == 3 || tray == 16) ? 255 : tray == 4 ? 3 : 1));
  const WORD duplex = d->duplexPage;
  const bool twoSided = duplex == 513 || duplex == 514;
  list->add(576, byteAndZeros(twoSided ? 2 : 1));
  // 513 gives 1 and 514 gives 2, with 2 more when the binding flag is set, so 514 with binding
  // sends 4. One-sided pages get no such item.
  if (twoSided) list->add(577, byteAndZeros(BYTE((duplex == 513 ? 1 : 2) + (d->stream.bindingFlag ? 2 : 0))));
  if (d->pageOptions & 0x02) list->add(609, {});
}

// The size is the origin plus the form's size, unless paper code 255 comes with a complete user
// size, which replaces both values. In formSize, index 0 is the width and 1 the length.
void addPaperBySize(const DITBL* d, const MpDeviceHead* b, PageList* list) {
  DWORD length = DWORD(b->originY + d->pdf.formSize[1]);
  DWORD width = DWORD(b->originX + d->pdf.formSize[0]);
  if (d->paperCode == 255 && hasCustomSize(d)) {
    length = DWORD(d->userLength);
    width = DWORD(d->userWidth);
  }
  std::vector<BYTE> size;
  put16(&size, 0);
  put16(&size, WORD(length / 5));
  put16(&size, WORD(width / 5));
  put16(&size, 0);
  if (customNameFlag(d->printer)) putName(&size, d->userPaperName);
  list->add(545, size);
  std::vector<BYTE> general = byteAndZeros(1);
  // With no general paper name the item is still sent, holding only 1 and three zeros.
  putName(&general, d->stream.generalPaperName);
  list->add(597, general);
}

// The file-name part of a path: after its last directory separator.
const char* fileNamePart(const char* path) {
  // A null path gives an empty text, so the address put into item 513 is never null.
  if (!path) return "";
  const char* name = path;
  for (const char* c = path; *c; ++c)
    if (*c == '\\' || *c == '/') name = c + 1;
  return name;
}

// An overlay file of the page that no printer holds (the report's overlay
// beside its form, OVNAME's current name) goes by the address of its path.
void addOverlayFile(const DITBL* d, PageList* list) {
  const OVNAME* names = d->overlayNames;
  if (!names || names->count == 0 || streamEmpty(names->currentName)) return;
  std::vector<BYTE> file;
  // The address is that of the current name held by OVNAME, which must not change before the page
  // call returns.
  putPointer(&file, names->currentName);
  list->add(QK_PAGE_OVERLAY_FILE, file);
}

// The file item is tried first and does not depend on the named overlay. A name that is empty or
// longer than 32 characters sends no item 257.
void addOverlay(const DITBL* d, PageList* list) {
  addOverlayFile(d, list);
  const char* name = d->stream.overlayName;
  if (streamEmpty(name) || std::strlen(name) > 32) return;
  std::vector<BYTE> overlay;
  putPointer(&overlay, d->stream.commandOptions);
  put16(&overlay, d->stream.overlayCopies);
  put16(&overlay, 0);
  // The field is always 32 bytes, zero-filled behind a shorter name; a name of exactly 32 has no
  // terminator.
  char field[32] = {};
  std::memcpy(field, name, std::strlen(name));
  overlay.insert(overlay.end(), field, field + sizeof field);
  list->add(257, overlay);
}

// Orientations 2 and 3 look at flag 0x20 and answer 1 or 14; the others look at 0x10 and answer 17
// or 224.
BYTE rotationByte(const DITBL* d) {
  const BYTE flags = d->stream.formRotation;
  if (d->orientationCode == 2 || d->orientationCode == 3) return (flags & 0x20) ? 1 : 14;
  return (flags & 0x10) ? 17 : 224;
}

void addPrintOffset(const DITBL* d, PageList* list) {
  // Orientation 1 uses the first offset pair, every other one the second.
  const LONG* offset = d->pdf.printOffsets[d->orientationCode == 1 ? 0 : 1];
  // The test is on the first pair for all orientations: -1 there turns the item off even when the
  // second pair would be used.
  if (d->pdf.printOffsets[0][0] == -1) return;
  std::vector<BYTE> value;
  put16(&value, 0xffff);
  put16(&value, 0);
  // The same pair is written twice, in 1440 per inch; an offset of 720 goes out as 144 both times.
  for (int twice = 0; twice < 2; ++twice) {
    put16(&value, WORD(offset[0] / 5));
    put16(&value, WORD(offset[1] / 5));
  }
  list->add(625, value);
}

// Brings a percentage into 50 to 200, so 30 becomes 50 and 250 becomes 200.
LONG clampScale(LONG percent) { return std::clamp<LONG>(percent, 50, 200); }

// The item is sent on every page. Layout 3 gives 4, 0, 1, 0, and a value without a case gives four
// zeros.
void addLayout(const DITBL* d, PageList* list) {
  BYTE a = 0, b = 0;
  switch (d->stream.layoutWord) {
    case 1:
      a = 2;
      break;
    case 2:
      a = 4;
      break;
    case 3:
      a = 4, b = 1;
      break;
    default:
      break;
  }
  list->add(531, {a, 0, b, 0});
}

// The print paper of item 640: a code the library knows, or 255 with the
// form's size.
BYTE printPaper(const DITBL* d) {
  const MpPdfSettings& p = d->pdf;
  WORD code = d->paperCode;
  // Automatic choice applies only with scaling on and mode 0. Modes 1 and 2 and orientation 3 set
  // the code to 0, which ends in the default 255.
  bool automatic = false;
  if (p.scaling) {
    if (p.scaleMode == 0) automatic = true;
    if (p.scaleMode == 1 || p.scaleMode == 2) code = 0;
  }
  if (d->orientationCode == 3) code = 0;
  if (d->stream.paperForm != 2) return 255;
  // In automatic mode the percentage picks the paper: code 4 becomes 3 at 70 percent and 20 at any
  // other, while without automatic mode it stays 4.
  const bool seventy = p.scalePercent == 70;
  switch (code) {
    case 3:
      return 3;
    case 4:
      return automatic ? (seventy ? 3 : 20) : 4;
    case 5:
      return automatic ? (seventy ? 4 : 21) : 5;
    case 6:
      return 7;
    case 20:
      return automatic ? 3 : 20;
    case 21:
      return automatic ? (seventy ? 20 : 4) : 21;
    case 32:
      return 6;
    case 33:
      return 128;
    case 128:
      return 129;
    default:
      return 255;
  }
}

// The size fields are filled only for paper 255 and are 0 otherwise. Dividing by 72 gives
// hundredths of an inch: 72000 becomes 1000.
void addPrintPaper(const DITBL* d, PageList* list) {
  const BYTE paper = printPaper(d);
  std::vector<BYTE> value = {paper, 0};
  put16(&value, paper == 255 ? WORD(d->pdf.formSize[1] / 72) : 0);
  put16(&value, paper == 255 ? WORD(d->pdf.formSize[0] / 72) : 0);
  list->add(640, value);
}

}  // namespace

// Gives horizontal and vertical percent. The order of choice is 100 without scaling, then a fixed
// percentage, then the ratio of the target area to the form. With neither a user size nor a target
// the form is compared with itself, giving 100.
void mpqkv_scale(const DITBL* d, WORD out[2]) {
  const MpPdfSettings& p = d->pdf;
  if (!p.scaling) {
    out[0] = out[1] = 100;
    return;
  }
  if (p.scalePercent != 0) {
    out[0] = out[1] = WORD(clampScale(p.scalePercent));
    return;
  }
  LONG width = p.formSize[0], length = p.formSize[1];
  if (hasCustomSize(d)) {
    width = d->userWidth - kPaperMargins;
    length = d->userLength - kPaperMargins;
    // The user size is turned to match the form in every orientation but 1. This comes before the
    // target size, which replaces both values unturned.
    if (d->orientationCode != 1) std::swap(width, length);
  }
  if (p.targetSwitch == 1) {
    width = p.targetSize[0];
    length = p.targetSize[1];
  }
  // At least 1, so an empty form does not cause a division by zero.
  const DWORD formWidth = DWORD(std::max<LONG>(p.formSize[0], 1));
  const DWORD formLength = DWORD(std::max<LONG>(p.formSize[1], 1));
  LONG horizontal = clampScale(LONG(std::min<DWORD>(DWORD(width) * 100u / formWidth, 200)));
  LONG vertical = clampScale(LONG(std::min<DWORD>(DWORD(length) * 100u / formLength, 200)));
  // A single scale must fit both ways, so the smaller wins: 36000 and 54000 on a form of 72000 by
  // 72000 give 50 and 75, and both become 50.
  if (!p.independentAxes) horizontal = vertical = std::min(horizontal, vertical);
  out[0] = WORD(horizontal);
  out[1] = WORD(vertical);
}

// Builds the whole list for one page from the current settings without changing them. Several
// items hold addresses of texts in the DITBL, so the list is valid only as long as those texts
// are.
std::vector<BYTE> mpqkv_pagelist(const DITBL* d, const MpDeviceHead* b) {
  const PRINF* p = d->printer;
  PageList list;
  std::vector<BYTE> copies;
  // 0 copies are sent as 1 and 300 as 255.
  put16(&copies, WORD(std::clamp<int>(d->pageCopies, 1, 255)));
  list.add(256, copies);
  // This bit, like 0x10 of capByte8 below, is switched on by mpqkv_inquire when the library
  // reports level 7 parameters.
  if (p->duplexForms & 0x80) {
    std::vector<BYTE> names;
    putPointer(&names, d->stream.fileNameText);
    putPointer(&names, fileNamePart(d->stream.formPath));
    list.add(513, names);
  }
  if (d->stream.paperForm == 2)
    addPaperByCode(d, &list);
  else
    addPaperBySize(d, b, &list);
  addOverlay(d, &list);
  list.add(624, byteAndZeros(rotationByte(d)));
  addPrintOffset(d, &list);
  if ((p->capByte8 & 0x10) && d->orientationCode != 3) {
    WORD scale[2];
    mpqkv_scale(d, scale);
    std::vector<BYTE> value;
    put16(&value, scale[0]);
    put16(&value, scale[1]);
    list.add(534, value);
  }
  addLayout(d, &list);
  addPrintPaper(d, &list);
  std::vector<BYTE> bytes = list.finish();
  // The total was written by finish() before this, so it covers the items and not the added zeros.
  bytes.resize(std::max(bytes.size(), kPageListSize), 0);  // the library's zeroed area
  return bytes;
}

// Sends the page list and then the colour table; a refused list returns before any colours are
// set. The list is a local that lives until both calls are done.
int mpqkv_pgctl(MpStatusContext* s, DITBL* d, StreamDevice* stream) {
  const std::vector<BYTE> list = mpqkv_pagelist(d, &stream->win.head);
  if (streamEntry<QkSetbwpFn>(stream, kQkSetbwp)(stream->stream, list.data()) != 0) {
    const LONG code = streamError(stream);
    // Errors 8100 to 8199 report "91" with a detail of their own, 2004 and 2005 report "GG", and
    // all others "09".
    const bool overlayMissing = code >= 8100 && code <= 8199;
    const char* status = overlayMissing ? "91" : code >= 2004 && code <= 2005 ? "GG" : "09";
    mpStatus(s, streamStatus(status, overlayMissing ? 0x0db0 : 0x4db0), code);
    MP_TRACE(s, "mpqkv_pgctl", "QK_Msetbwp", DWORD(code));
    return -1;
  }
  if (mpqkv_setclrtbl(s, d, stream) != 0) {
    MP_TRACE(s, "mpqkv_pgctl", "mpqkv_setclrtbl", 0);
    return -1;
  }
  return 0;
}

int mpqkv_setclrtbl(MpStatusContext* s, DITBL* d, StreamDevice* stream) {
  // All 32 entries are sent each time. Without a colour array in the DITBL the loop does not run
  // and they stay 0, 0, 0.
  QkColourTable table{0, kStreamColours, {}};
  for (int i = 0; i < kStreamColours && d->colours; ++i)
    for (int c = 0; c < 3; ++c) table.rgb[i][c] = d->colours[i].c[c];
  if (streamEntry<QkSetdtcFn>(stream, kQkSetdtc)(stream->stream, &table) == 0) return 0;
  const LONG code = streamError(stream);
  mpStatus(s, streamStatus("09", 0x4dbe), code);
  MP_TRACE(s, "mpqkv_setclrtbl", "QK_Msetdtc", DWORD(code));
  return -1;
}
