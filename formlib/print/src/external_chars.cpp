// Characters printed as pictures: external-character bitmaps (one BMP file
// per character code in the print environment's folder) and the glyph
// files (PNG) that the back-end's glyph step writes for the characters of a
// glyph-file field into the output's glyph directory. Each picture is
// loaded, drawn into the character's cell and released through the media
// calls, under the platform's media lock.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "char_layout.h"

namespace {

// Marks character entries as pictures, prepares what glyph files need, and draws entries one at a
// time. An entry's glyphFile picks the path: mpfchr_MarkPictures sets 2 for a bitmap,
// mpfchr005_webgaijiinfo sets 1 for a glyph file. Preparation, drawing and deletion share the info
// bytes and the directory name in DITBL, so preparation comes first. Clean-up deletes the files
// before the directory and the info array, because it needs both to find them.
constexpr int kBitmapLetter = 65;  // external-character bitmaps
constexpr int kGlyphLetter = 97;   // glyph files

// The status of a failed platform call by its error class.
DWORD fileStatus(DWORD error, BYTE site) {
  switch (ExMpFilErrorChk(error)) {
    case 1:
      return MpStatusWord('2', '0', site, 0x40);
    case 2:
      return MpStatusWord('2', '1', site, 0x40);
    default:
      return MpStatusWord('1', '8', site, 0x40);
  }
}

// The 16-bit code of a character: its two bytes high first, or low first
// for Unicode text on outputs other than PDF.
WORD codeOf(const DITBL* d, const MpDeviceHead* b, const MpCharEntry& e) {
  // Bytes 0x40 0x81 give 0x8140 when read low first and 0x4081 when read high first.
  if (b->print.unicodeText && d->printer->modelKind != MP_PRINTER_PDF)
    return WORD(e.character[1] << 8 | e.character[0]);
  return WORD(e.character[0] << 8 | e.character[1]);
}

// The UCS-2 unit of a glyph-file field's character.
WCHAR ucs2Of(const DITBL* d, const MpDeviceHead* b, const MpCharEntry& e) {
  if (b->print.unicodeText) {
    // Without command info the unit is read low byte first; unlike codeOf, the printer model plays
    // no part.
    const bool big = d->commandInfo && d->commandInfo->byteOrder == 1;
    return WCHAR(big ? (e.character[0] << 8 | e.character[1]) : (e.character[1] << 8 | e.character[0]));
  }
  WCHAR unit = 0;
  MultiByteToWideChar(932, 0, reinterpret_cast<const char*>(e.character), e.length, &unit, 1);
  return unit;
}

bool variant(const MpDeviceHead* b) { return b->text.kanji.vertical == 1; }

// One bit per code, highest bit first: 0x8143 is byte 0x1028, mask 0x10. A non-null bitmap must
// span 8192 bytes to cover all 16-bit codes.
bool bitSet(const BYTE* bitmap, WORD code) { return bitmap && (bitmap[code / 8] & (0x80 >> (code % 8))); }

}  // namespace

void mpfchr_MarkPictures(const DITBL* d, const MpDeviceHead* b, MpCharTable* t) {
  const BYTE* bitmap = d->glyphBitmaps[variant(b) ? 1 : 0];
  for (DWORD i = 0; i < t->count; ++i) {
    MpCharEntry& e = t->entries[i];
    if (e.fullWidth && e.length == 2 && bitSet(bitmap, codeOf(d, b, e))) e.glyphFile = 2;
  }
}

// Returns an array of at least 256 bytes that grows but is not shrunk: after a request for 300,
// one for 10 reuses the 300 bytes. Each successful call zeroes all marks, so the previous field's
// files must be deleted before it. A larger request invalidates pointers returned earlier.
BYTE* mpfchr511_GetGlyphInfoAddr(MpStatusContext* s, DITBL* d, MpDeviceHead*, int flag, DWORD characters) {
  if (flag != 1) {
    mpStatus(s, MpStatusWord('0', '9', 0xB2, 0x00));
    MP_TRACE(s, "mpfchr511_GetGlyphInfoAddr", nullptr, DWORD(flag));
    return nullptr;
  }
  const DWORD size = characters < 256 ? 256 : characters;
  if (!d->glyphInfo || d->glyphInfoBytes < size) {
    std::free(d->glyphInfo);
    d->glyphInfo = static_cast<BYTE*>(std::calloc(size, 1));
    d->glyphInfoBytes = d->glyphInfo ? size : 0;
    if (!d->glyphInfo) {
      mpStatus(s, MpStatusWord('2', '1', 0xB1, 0x40));
      MP_TRACE(s, "mpfchr511_GetGlyphInfoAddr", "calloc", 0);
      return nullptr;
    }
  }
  std::memset(d->glyphInfo, 0, d->glyphInfoBytes);
  return d->glyphInfo;
}

// Creates the directory on the first call and returns the stored name afterwards.
const char* mpfchr520_GetGlyphDir(MpStatusContext* s, DITBL* d, MpDeviceHead*) {
  if (d->glyphDirectory[0]) return d->glyphDirectory;
  auto failed = [&](DWORD error, BYTE site, const char* call) -> const char* {
    mpStatus(s, fileStatus(error, site), LONG(error));
    MP_TRACE(s, "mpfchr520_GetGlyphDir", call, error);
    // A name left here would make the next call return a directory that was not created.
    d->glyphDirectory[0] = 0;
    return nullptr;
  };
  char temp[MP_NAME_SIZE] = {};
  DWORD error = 0;
  if (ExMpFilGetTempPath(temp, &error) != 0) return failed(error, 0xB0, "ExMpFilGetTempPath");
  // The temporary file only supplies a name: its base name becomes the directory's, and the file
  // is deleted. If something with that name already exists, the loop starts again with a new file.
  for (;;) {
    char file[MP_NAME_SIZE] = {};
    if (ExMpFilGetTempFile(temp, "MPW", file, &error) != 0) return failed(error, 0xB1, "ExMpFilGetTempFile");
    char folder[MP_NAME_SIZE] = {}, name[MP_NAME_SIZE] = {}, extension[MP_NAME_SIZE] = {};
    ExMpFilSplitPath(file, folder, name, extension, 1);
    ExMpFilCreatePath(temp, name, nullptr, d->glyphDirectory);
    ExMpFilUrlDeleteFile(d->module, file, 0, &error);
    char found[MP_NAME_SIZE] = {};
    if (MpFindFile(d->module, "", d->glyphDirectory, found, EXMP_FIND_NO_OPTIONS, &error)) continue;
    if (ExMpFilCreateDirectory(d->glyphDirectory, &error) != 0) return failed(error, 0xB2, "ExMpFilCreateDirectory");
    return d->glyphDirectory;
  }
}

void mpfchr_GlyphFileName(const DITBL* d, const MpDeviceHead*, WORD code, char* out, int withoutDirectory) {
  char name[16];
  ExMpStrBinToHexstr(code, 2, name);
  // Two bytes give four hex digits, so the extension overwrites the terminator at offset 4.
  std::snprintf(name + 4, sizeof name - 4, ".PNG");
  ExMpFilCreatePath(withoutDirectory ? nullptr : d->glyphDirectory, name, nullptr, out);
}

// Turns the whole table into glyph-file characters with full-width cells. The text keeps table
// order, so info byte i belongs to entry i. Without a back-end glyph step it still returns 0, and
// the zeroed info bytes keep the characters from being drawn.
int mpfchr005_webgaijiinfo(MpStatusContext* s, DITBL* d, MpDeviceHead* b, MpCharTable* t) {
  if (d->printer->modelKind == MP_PRINTER_STREAM) {
    mpStatus(s, MpStatusWord('9', 'P', 0xB1, 0x0B));
    MP_TRACE(s, "mpfchr005_webgaijiinfo", nullptr, 0);
    return -1;
  }
  t->halfWidth = t->fullWidth;
  t->oneByOne = 1;
  std::vector<WCHAR> text;
  for (DWORD i = 0; i < t->count; ++i) {
    MpCharEntry& e = t->entries[i];
    e.glyphFile = 1;
    e.advance = t->fullWidth.pitch;
    e.width = t->fullWidth.width;
    text.push_back(ucs2Of(d, b, e));
  }
  text.push_back(0);
  if (!mpfchr511_GetGlyphInfoAddr(s, d, b, 1, t->count) || !mpfchr520_GetGlyphDir(s, d, b)) return -1;
  const MpTextRoutines* routines = mpBackendText(d);
  if (routines && routines->glyphFiles && routines->glyphFiles(s, d, b, text.data()) < 0) {
    MP_TRACE(s, "mpfchr005_webgaijiinfo", "mpfchr_GetGlyphFile", 0);
    return -1;
  }
  return 0;
}

int mpfchr402_BitMapPrint(MpStatusContext* s, DITBL* d, MpDeviceHead* b, const RECT* rectangle, LPCSTR folder,
                          LPCSTR file, int letter) {
  char path[MP_NAME_SIZE];
  ExMpFilCreatePath(folder, file, nullptr, path);
  void* media = mpfmd001_vdget(s, d, b, path, 0x8000, nullptr, 0);
  if (!media) {
    // During a page-selection skip, a missing medium counts as success with nothing drawn.
    if (d->pageSelectionSkip) return 0;
    MP_TRACE(s, "mpfchr402_BitMapPrint", "mpfmd001_vdget", 0);
    return -1;
  }
  const int drawn = mpfmd005_vdwrt(s, d, b, media, rectangle, letter);
  // Released before the result is checked, so a failed draw does not leak the medium.
  mpfmd007_vddel(s, d, b, media);
  if (drawn < 0) {
    MP_TRACE(s, "mpfchr402_BitMapPrint", "mpfmd005_vdwrt", 0);
    return -1;
  }
  return 0;
}

// Moves x past the character even when nothing is drawn, so the following characters keep their
// places; on failure x is unchanged.
int mpfchr400_GaijiBitMap(MpStatusContext* s, DITBL* d, MpDeviceHead* b, MpCharTable* t, DWORD index, LONG* x) {
  const MpCharEntry& e = t->entries[index];
  // The cell is relative to the device origin: x 500, width 100 and originX 50 give 450 to 550.
  const RECT cell{*x - b->originX, t->baselineY - b->originY, *x + e.width - b->originX,
                  t->baselineY + t->fullWidth.height - b->originY};
  const WORD code = e.glyphFile == 1 ? WORD(ucs2Of(d, b, e)) : codeOf(d, b, e);
  char file[MP_NAME_SIZE] = {};
  const char* folder = nullptr;
  int letter = kBitmapLetter;
  bool draws = t->direction == 0;
  if (e.glyphFile == 1) {
    // The null and range tests must come before the read; only a mark of 1 allows drawing.
    draws = draws && d->glyphInfo && index < d->glyphInfoBytes && d->glyphInfo[index] == 1;
    mpfchr_GlyphFileName(d, b, code, file, 1);
    folder = d->glyphDirectory;
    letter = kGlyphLetter;
  } else {
    char hex[8];
    ExMpStrBinToHexstr(code, 2, hex);
    std::snprintf(file, sizeof file, "%s%s.BMP", variant(b) ? "V" : "", hex);
    folder = d->externalFolder;
  }
  if (draws) {
    // The lock spans load, draw and release, and is given up before the error return.
    ExMpModMediaLock(d->module);
    const int r = mpfchr402_BitMapPrint(s, d, b, &cell, folder, file, letter);
    ExMpModMediaUnlock(d->module);
    if (r < 0) {
      MP_TRACE(s, "mpfchr400_GaijiBitMap", "mpfchr402_BitMapPrint", 0);
      return -1;
    }
  }
  *x += charctl::extent(e);
  return 0;
}

// Rebuilds each name from the entry at the same index, so it needs the table the files were
// prepared from, unchanged. A repeated character names the same file twice; the second delete's
// error is ignored.
void mpfchr_DelGlyphFiles(MpStatusContext*, DITBL* d, MpDeviceHead* b, const MpCharTable* t) {
  if (!d->glyphInfo || !t) return;
  for (DWORD i = 0; i < t->count && i < d->glyphInfoBytes; ++i) {
    if (d->glyphInfo[i] != 1) continue;
    char path[MP_NAME_SIZE];
    mpfchr_GlyphFileName(d, b, WORD(ucs2Of(d, b, t->entries[i])), path, 0);
    DWORD error = 0;
    ExMpFilUrlDeleteFile(d->module, path, 0, &error);
    // Clearing the mark keeps a later draw from looking for the deleted file.
    d->glyphInfo[i] = 0;
  }
}

void mpfchr_DelGlyphDir(MpStatusContext*, DITBL* d) {
  if (!d->glyphDirectory[0]) return;
  DWORD error = 0;
  ExMpFilDeleteDirectory(d->glyphDirectory, &error);
  // Cleared even if the deletion fails, so the next mpfchr520_GetGlyphDir creates a new directory.
  d->glyphDirectory[0] = 0;
}

void mpfchr_FreeGlyphInfo(DITBL* d) {
  std::free(d->glyphInfo);
  // Pointer and size are reset together, so a later request allocates anew and
  // mpfchr_DelGlyphFiles returns at once.
  d->glyphInfo = nullptr;
  d->glyphInfoBytes = 0;
}
