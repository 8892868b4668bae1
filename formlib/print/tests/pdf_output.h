// A PDF output below the print API for the back-end's tests: its device
// information, printer information and status, and text runs laid out as
// character control lays them.
#pragma once

#include <string>
#include <vector>

#include "engine.h"
#include "pdf/pdf_backend.h"

namespace pdf_output {

const char kSettings[] =
    "[Fonts]\n"
    "0=HVX明朝体,IPAMincho,fixed\n"
    "1=HVXゴシック体,IPAGothic,fixed\n"
    "2=@HVX明朝体,IPAMincho,fixed\n"
    "3=@HVXゴシック体,IPAGothic,fixed\n"
    "10000=OCRB,OCR B:style=Regular,fixed single\n";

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

// One PDF output: its device information, printer information and status.
struct Output {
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
  int close() {
    const int r = mpfpdf_close(&s, &device, block);
    block = nullptr;
    return r;
  }

  // The default attributes: 12 point text, pitches of the cells.
  void attributes() {
    MpTextAttributes& t = block->text;
    t.kanji.size = t.ank.size = 120;
    t.kanji.pitch = 1200;
    t.ank.pitch = 600;
  }

  // One run of text at (x, y) in 1/100 point; ANK characters below U+0100.
  int run(const std::u16string& text, LONG x, LONG y, bool pitchMark = false) {
    mppdf_chrsize(&device, block, &table);
    entries.assign(text.size(), MpCharEntry{});
    for (size_t i = 0; i < text.size(); ++i) {
      MpCharEntry& e = entries[i];
      e.character[0] = BYTE(text[i] >> 8);
      e.character[1] = BYTE(text[i] & 0xFF);
      e.length = 2;
      e.fullWidth = text[i] >= 0x100 && !(text[i] >= 0xFF61 && text[i] <= 0xFF9F);
      e.width = e.fullWidth ? table.fullWidth.width : table.halfWidth.width;
      e.pitchMark = pitchMark;
    }
    table.entries = entries.data();
    table.count = table.lineCount = DWORD(entries.size());
    table.start = 0;
    mppdf_chrwidth(&device, block, &table);
    table.startX = x;
    table.baselineY = y;
    return mppdf_write(&s, &device, block, &table);
  }
  int page() { return mppdf_pgctl(&s, &device, block); }
  int endPage() { return mppdf_pgset(&s, &device, block); }
};

inline std::string statusCode(const MpStatusContext& s) { return {mpCodeFirst(s.status), mpCodeSecond(s.status)}; }
inline WORD location(const MpStatusContext& s) { return WORD(s.status >> 16); }

}  // namespace pdf_output
