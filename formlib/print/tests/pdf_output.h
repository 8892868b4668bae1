// A PDF output below the print API for the back-end's tests: its device
// information, printer information and status, and text runs laid out as
// character control lays them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine.h"
#include "pdf/pdf_backend.h"

namespace pdf_output {

// Lets a back-end test drive the PDF output directly, with plain values in place of the structures
// the print API would pass down. An Output ties its device, printer and status records together
// when it is built; open() then yields the block that the page, text, line and box calls work on,
// and close() gives it back. Lines and boxes start as small specs and are packed into byte records
// just before the call. After a failed call the status holds the reason, which statusCode() and
// location() take apart.
const char kSettings[] =
    "[Fonts]\n"
    "0=HVX明朝体,IPAMincho,fixed\n"
    "1=HVXゴシック体,IPAGothic,fixed\n"
    "2=@HVX明朝体,IPAMincho,fixed\n"
    "3=@HVXゴシック体,IPAGothic,fixed\n"
    "10000=OCRB,OCR B:style=Regular,fixed single\n";

// Each UTF-16 unit is encoded by itself, so the text must stay below U+10000, without surrogate
// pairs. U+65E5 gives E6 97 A5.
inline std::string utf8(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) {
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The line attribute of the ruled-line and box records.
struct LineSpec {
  BYTE kind;
  LONG width;              // 1/100 point
  BYTE end;                // 0 round, 1 square, 2 flat
  std::vector<LONG> user;  // kind 8
  int count;               // kind 8: -1 the number of user lengths
  BYTE colour = 0;
  LineSpec(BYTE k = 1, LONG w = 100, BYTE e = 2, std::vector<LONG> u = {}, int c = -1)
      : kind(k), width(w), end(e), user(std::move(u)), count(c) {}
};
// The shift works on the unsigned value, so a negative length keeps its two's complement bytes: -2
// is stored as FE FF FF FF.
inline void putLe32(BYTE* p, LONG v) {
  for (int i = 0; i < 4; ++i) p[i] = BYTE(DWORD(v) >> (8 * i));
}
inline void putLineAttribute(BYTE* a, const LineSpec& l) {
  a[0] = l.kind;
  a[1] = l.colour;
  putLe32(a + 4, l.width);
  a[8] = l.end;
  a[16] = BYTE(l.count < 0 ? int(l.user.size()) : l.count);
  // Six lengths end at byte 44, short of the end points at byte 48 of a line record and of the
  // fill code 48 bytes after the attribute in a box record.
  for (size_t i = 0; i < l.user.size() && i < 6; ++i) putLe32(a + 20 + 4 * i, l.user[i]);
}
inline std::vector<BYTE> ruleRecord(const LineSpec& l, LONG x1, LONG y1, LONG x2, LONG y2) {
  std::vector<BYTE> r(64, 0);
  putLineAttribute(r.data(), l);
  const LONG v[4] = {x1, y1, x2, y2};
  for (int i = 0; i < 4; ++i) putLe32(r.data() + 48 + 4 * i, v[i]);
  return r;
}
struct BoxSpec {
  LONG left = 0, top = 0, right = 0, bottom = 0;
  LONG radius[4] = {0, 0, 0, 0};  // top left, bottom left, top right, bottom right
  LineSpec line;                  // kind 0: the fill alone
  BYTE fillCode = 0, fillColour = 0, grey = 0;
  SHORT outline = 1;
};
inline std::vector<BYTE> boxRecord(const BoxSpec& b) {
  std::vector<BYTE> r(88, 0);
  for (int i = 0; i < 4; ++i) putLe32(r.data() + 4 * i, b.radius[i]);
  putLineAttribute(r.data() + 16, b.line);
  r[64] = b.fillCode;
  r[65] = b.fillColour;
  r[66] = b.grey;
  r[68] = BYTE(b.outline);
  r[69] = BYTE(WORD(b.outline) >> 8);
  const LONG v[4] = {b.left, b.top, b.right, b.bottom};
  for (int i = 0; i < 4; ++i) putLe32(r.data() + 72 + 4 * i, v[i]);
  return r;
}

// One PDF output: its device information, printer information and status.
struct Output {
  // The device points at the printer, status, colours and strings of this same object, so an
  // Output must not be copied or moved after it is built.
  MpStatusContext s{};
  PRINF printer{};
  DITBL device{};
  MpColour colours[MP_COLOURS]{};
  std::string settingFile, outputFile;
  MpDeviceHead* block = nullptr;
  std::vector<MpCharEntry> entries;
  MpCharTable table{};

  Output(EXMPTBL* module, const std::string& settings, const std::string& output)
      : settingFile(settings), outputFile(output) {
    mpccm_StatusInit(&s);
    s.module = module;
    device.module = module;
    device.printer = &printer;
    device.statusContext = &s;
    device.colours = colours;
    device.recordCodeSystem = 1;
    device.outputCodeSystem = 16;
    device.pdf.settingFile = settingFile.c_str();
    device.pdf.outputFile = outputFile.c_str();
    device.pdf.substituteSjis[0] = 0x81;
    device.pdf.substituteSjis[1] = 0x40;
    device.pdf.substituteSjisHalf = '?';
    mppdf_SetPrinf(nullptr, &device);
  }
  PdfDevice* pdf() { return reinterpret_cast<PdfDevice*>(block); }
  bool open() { return (block = mppdf_open(&s, &device)) != nullptr; }
  // No destructor does this, so a test closes its output itself; the status stays readable
  // afterwards.
  int close() {
    const int r = mpfpdf_close(&s, &device, block);
    block = nullptr;
    return r;
  }

  // The default attributes: 12 point text, pitches of the cells.
  void attributes() {
    // Sizes count tenths of a point and pitches hundredths, so 120 and 1200 are both 12 points.
    MpTextAttributes& t = block->text;
    t.kanji.size = t.ank.size = 120;
    t.kanji.pitch = 1200;
    t.ank.pitch = 600;
  }

  // One run of text at (x, y) in 1/100 point; ANK characters below U+0100.
  int run(const std::u16string& text, LONG x, LONG y, bool pitchMark = false) {
    // The cell sizes must be in the table before the loop copies them into the entries;
    // mppdf_chrwidth then works on the filled table.
    mppdf_chrsize(&device, block, &table);
    entries.assign(text.size(), MpCharEntry{});
    for (size_t i = 0; i < text.size(); ++i) {
      MpCharEntry& e = entries[i];
      e.character[0] = BYTE(text[i] >> 8);
      e.character[1] = BYTE(text[i] & 0xFF);
      e.length = 2;
      // Half-width katakana lie above U+0100 but take the half cell: U+FF71 is half width, U+3042
      // full.
      e.fullWidth = text[i] >= 0x100 && !(text[i] >= 0xFF61 && text[i] <= 0xFF9F);
      e.width = e.fullWidth ? table.fullWidth.width : table.halfWidth.width;
      e.pitchMark = pitchMark;
    }
    // Taken after assign(), which may move the storage.
    table.entries = entries.data();
    table.count = table.lineCount = DWORD(entries.size());
    table.start = 0;
    mppdf_chrwidth(&device, block, &table);
    table.startX = x;
    table.baselineY = y;
    return mppdf_write(&s, &device, block, &table);
  }
  int page() { return mppdf_pgctl(&s, &device, block); }
  int rule(const LineSpec& l, LONG x1, LONG y1, LONG x2, LONG y2) {
    return mppdf_ksn(&s, &device, block, ruleRecord(l, x1, y1, x2, y2).data());
  }
  int box(const BoxSpec& b) { return mppdf_box(&s, &device, block, boxRecord(b).data()); }
  int endPage() { return mppdf_pgset(&s, &device, block); }
};

inline std::string statusCode(const MpStatusContext& s) { return {mpCodeFirst(s.status), mpCodeSecond(s.status)}; }
// A status of 0x12A83931 gives 0x12A8.
inline WORD location(const MpStatusContext& s) { return WORD(s.status >> 16); }

}  // namespace pdf_output
