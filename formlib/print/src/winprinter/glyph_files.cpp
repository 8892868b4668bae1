// Glyph files of external characters: the glyph library that the print
// environment names writes the glyphs of a field's text into the output's
// glyph folder, which the core then draws; its error codes become the
// engine's statuses.
#include <cstdio>
#include <cstring>

#include "winprinter.h"

namespace {

struct ErrorStatus {
  const char* code;
  WORD detail;
};

// The status of a failed request by the library's error code (0 and codes
// above 9 share the last row).
ErrorStatus statusOf(DWORD error) {
  // Codes 6 and 7 do not arrive here, because mpfchr_GetGlyphFile treats them as success before
  // asking for a status.
  switch (error) {
    case 1:
      return {"09", 0x02B0};
    case 2:
      return {"9Q", 0x02B0};
    case 3:
      return {"9R", 0x02B0};
    case 4:
      return {"09", 0x02B1};
    case 5:
      return {"18", 0x02B0};
    case 8:
      return {"21", 0x02B8};
    case 9:
      return {"09", 0x02B2};
    default:
      return {"09", 0x02B3};
  }
}

// The library's detail code into the detail word the request names.
void putDetail(MpStatusContext* s, const MpGlyphRequest& q) {
  // The code goes into one of the two words and the other is cleared. The caller runs this after
  // mpWinStatus, so these values are the last written.
  if (q.detailWord) {
    s->detail = LONG(q.detail);
    s->detail2 = 0;
  } else {
    s->detail = 0;
    s->detail2 = q.detail;
  }
}

int loadLibrary(MpStatusContext* s, DITBL* d, MpGlyphBinding& g) {
  DWORD error = 0;
  const char* module = d->winText.glyphModule ? d->winText.glyphModule : "";
  g.module = ExMpModLoad(module, &error);
  if (!g.module) {
    mpWinStatus(s, "9O", 0x02B0, error);
    MP_TRACE(s, "mpfchr_GetGlyphFile", "ExMpModLoad", error);
    return -1;
  }
  const char* entry = d->winText.glyphEntry ? d->winText.glyphEntry : "";
  g.entry = reinterpret_cast<MpGlyphEntry>(reinterpret_cast<void*>(ExMpModGetAddress(g.module, entry, &error)));
  if (!g.entry) {
    mpWinStatus(s, "9O", 0x02B1, error);
    MP_TRACE(s, "mpfchr_GetGlyphFile", "ExMpModGetAddress", error);
    // With the module released and its handle cleared, the next text tries the load again instead
    // of calling a null entry.
    ExMpModUnload(g.module);
    g.module = nullptr;
    return -1;
  }
  return 0;
}

// Accepts a binding without a block. The size goes back to 0 together with the pointer, so
// mpfchr511_GetGlyphInfoAddr allocates anew.
void freeInfo(MpGlyphBinding& g) {
  if (g.infoBlock) {
    ExMpMemUnlock(g.infoBlock);
    ExMpMemFree(g.infoBlock);
  }
  g.infoBlock = nullptr;
  g.info = nullptr;
  g.infoSize = 0;
}

void unload(MpGlyphBinding& g) {
  if (g.module) ExMpModUnload(g.module);
  // The entry lies inside the module, so both are cleared together; a null module is the sign to
  // load again.
  g.module = nullptr;
  g.entry = nullptr;
}

}  // namespace

void* mpfchr511_GetGlyphInfoAddr(DITBL*, MpDeviceHead* block, DWORD size) {
  MpGlyphBinding& g = reinterpret_cast<DEVTBL*>(block)->textState.glyphs;
  // A block that is large enough is handed out again with its old contents. A larger request frees
  // it first, so an address obtained earlier must not be used after this call.
  if (g.info && g.infoSize >= size) return g.info;
  freeInfo(g);
  DWORD error = 0;
  g.infoBlock = ExMpMemAlloc(size ? size : 1, &error);
  g.info = g.infoBlock ? ExMpMemLock(g.infoBlock, &error) : nullptr;
  if (!g.info) {
    freeInfo(g);
    return nullptr;
  }
  g.infoSize = size;
  return g.info;
}

const char* mpfchr520_GetGlyphDir(DITBL* d, MpDeviceHead* block) {
  MpGlyphBinding& g = reinterpret_cast<DEVTBL*>(block)->textState.glyphs;
  // The folder is made once for each output and its path kept. The handle index tells the outputs
  // apart: index 7 gives MPGLYPH0007.
  if (g.folder[0]) return g.folder;
  char temp[EXMP_PATH_SIZE] = "";
  DWORD error = 0;
  if (ExMpFilGetTempPath(temp, &error) != 0) return nullptr;
  char name[32];
  std::snprintf(name, sizeof name, "MPGLYPH%04lu", static_cast<unsigned long>(d->handleIndex));
  ExMpFilCreatePath(temp, name, nullptr, g.folder);
  // A folder that already exists is used as it is. On another error the path is emptied, so the
  // next call does not take it for a finished folder.
  if (!CreateDirectoryA(g.folder, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    g.folder[0] = 0;
    return nullptr;
  }
  return g.folder;
}

int mpfchr_GetGlyphFile(MpStatusContext* s, DITBL* d, MpDeviceHead* block, const WCHAR* text) {
  DEVTBL* b = reinterpret_cast<DEVTBL*>(block);
  MpGlyphBinding& g = b->textState.glyphs;
  if (!g.module && loadLibrary(s, d, g) != 0) return -1;
  const DWORD size = d->winText.glyphInfoSize;
  void* info = mpfchr511_GetGlyphInfoAddr(d, block, size);
  const char* folder = info ? mpfchr520_GetGlyphDir(d, block) : nullptr;
  if (!info || !folder) {
    MP_TRACE(s, "mpfchr_GetGlyphFile", info ? "mpfchr520_GetGlyphDir" : "mpfchr511_GetGlyphInfoAddr", 0);
    unload(g);
    return -1;
  }
  MpGlyphOptions options{};
  options.resolution = d->printer ? d->printer->resolutionX : 0;
  options.size = b->head.print.dbSize;
  // The remainder keeps the index inside the colour table. Without a table the colour bytes stay
  // zero.
  if (d->colours) std::memcpy(options.colour, d->colours[b->head.print.colour % MP_COLOURS].c, 3);
  std::memset(options.background, 255, sizeof options.background);
  options.one = 1;
  MpGlyphRequest q{};
  q.one = 1;
  q.firstPath = d->winText.glyphPaths[0] ? d->winText.glyphPaths[0] : "";
  q.secondPath = d->winText.glyphPaths[1] ? d->winText.glyphPaths[1] : "";
  q.text = reinterpret_cast<const BYTE*>(text);
  q.two = 2;
  q.infoSize = size;
  q.directory = folder;
  q.options = &options;
  q.alsoOne = 1;
  q.info = info;
  const int done = g.entry(&q);
  // The entry answers nonzero for success. An error code beside it is only recorded in the status
  // details, and the text still counts as done.
  if (done) {
    if (q.error) {
      s->detail = LONG(q.detail);
      s->detail2 = q.error;
      MP_TRACE(s, "mpfchr_GetGlyphFile", d->winText.glyphEntry, q.error);
    }
    return 0;
  }
  MP_TRACE(s, "mpfchr_GetGlyphFile", d->winText.glyphEntry, q.error);
  // These two codes leave the status unset and the library loaded, and the field goes on.
  if (q.error == 6 || q.error == 7) return 0;
  const ErrorStatus e = statusOf(q.error);
  mpWinStatus(s, e.code, e.detail, 0);
  putDetail(s, q);
  // The library is loaded again for the next text, while the information block and the folder are
  // kept for it.
  unload(g);
  return -1;
}

void mpfchr_FreeGlyphLibrary(DEVTBL* b) {
  unload(b->textState.glyphs);
  freeInfo(b->textState.glyphs);
}
