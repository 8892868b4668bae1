// The media calls of the device layer: start, load, use, graphics, draw,
// release, end and reset of media files, and the drawing of embedded
// objects, each through the output's back-end and traced with its name.
// A media file is first fetched as a local copy (a URL is downloaded) and
// the copy is recorded in the print log collection.
#include <cstdio>

#include "device_commands.h"

namespace {

const MpCommandRoutines* routines(const DITBL* d) { return mpBackendCommands(d); }

int traced(MpStatusContext* s, const char* name, int result) {
  if (result < 0) MP_TRACE(s, name, nullptr, DWORD(result));
  return result;
}

template <typename Step>
int simpleCall(MpStatusContext* s, DITBL* d, MpDeviceHead* b, const char* name, Step MpCommandRoutines::*member) {
  const MpCommandRoutines* k = routines(d);
  return k && k->*member ? traced(s, name, (k->*member)(s, d, b)) : 0;
}

// A local copy of a media file: 0 the file itself, 1 a downloaded copy, -1
// with "42" (site 0xa0, group 0x12) and the error.
int localCopy(MpStatusContext* s, DITBL* d, LPCSTR file, int copyKind, char* local, const char* routine) {
  if (!d->module) {  // an output without its platform context: the file as named
    std::snprintf(local, MP_NAME_SIZE, "%s", file);
    return 0;
  }
  char found[MP_NAME_SIZE] = {};
  DWORD error = 0;
  LPCSTR folders[] = {nullptr};
  const BYTE flags =
      copyKind == 1 ? (EXMP_FIND_NO_OPTIONS | EXMP_FIND_DOWNLOAD) : (EXMP_FIND_DOWNLOAD | EXMP_FIND_KEEP_EXTENSION);
  const int r = MpGetLocalFile(d->module, folders, file, nullptr, found, nullptr, "mpvd", local, flags, &error);
  if (r < 0) {
    mpStatus(s, MpStatusWord('4', '2', 0xa0, 0x12), LONG(error));
    MP_TRACE(s, routine, "MpGetLocalFile", error);
  }
  return r;
}

// The copy into the print log collection; a failed log write sets "20",
// "21" or "18" at the call's sites (group 0x02).
int recordCopy(MpStatusContext* s, LPCSTR local, BYTE site, BYTE memorySite, const char* routine) {
  if (!s->log) return 0;
  mpclg_LogErrInit(s->log);
  MpLogTrc_DownloadFile(s, 3, local);
  DWORD error = 0;
  if (!mpclg_LogErrGet(s->log, &error)) return 0;
  mpStatus(s, mpLogErrorWord(error, site, memorySite) | 0x02000000u, LONG(error));
  MP_TRACE(s, routine, "MpLogTrc_DownloadFile", error);
  return -1;
}

void deleteCopy(DITBL* d, LPCSTR local) {
  DWORD error = 0;
  ExMpFilUrlDeleteFile(d->module, local, 0, &error);
}

bool keptOnPrinters(int kind) { return kind == 0 || kind == 6 || (kind >= 12 && kind <= 15); }

}  // namespace

int mpfmd000_vdstr(MpStatusContext* s, DITBL* d, MpDeviceHead* b) {
  return simpleCall(s, d, b, "mpfmd000_vdstr", &MpCommandRoutines::mediaStart);
}

void* mpfmd001_vdget(MpStatusContext* s, DITBL* d, MpDeviceHead* b, LPCSTR file, int kind, int* loadedKind,
                     int copyKind) {
  const char* const routine = "mpfmd001_vdget err rtn";
  if (d->pageSelectionSkip) return nullptr;
  const MpCommandRoutines* k = routines(d);
  if (!k || !k->mediaLoad) {
    mpStatus(s, MpStatusWord('4', '2', 0x51, 0x30));
    MP_TRACE(s, "mpfmd001_vdget", nullptr, 0);
    return nullptr;
  }
  char local[MP_NAME_SIZE] = {};
  const int copied = localCopy(s, d, file, copyKind, local, routine);
  if (copied < 0) return nullptr;
  if (recordCopy(s, local, 0xa3, 0xae, routine) < 0) {
    if (copied == 1) deleteCopy(d, local);
    return nullptr;
  }
  int loaded = kind;
  void* media = k->mediaLoad(s, d, b, local, kind, &loaded, copied == 1);
  if (loadedKind) *loadedKind = loaded;
  if (!media) {
    MP_TRACE(s, "mpfmd001_vdget", nullptr, 0);
    if (copied == 1) deleteCopy(d, local);
    return nullptr;
  }
  if (copied == 1 && d->deviceKind != MP_DEVICE_FILE && !keptOnPrinters(loaded)) deleteCopy(d, local);
  return media;
}

int mpfol000_ole2wrt(MpStatusContext* s, DITBL* d, MpDeviceHead* b, LPCSTR file, const RECT* rectangle, int mode) {
  const char* const routine = "mpfol000_ole2wrt err rtn";
  if (d->pageSelectionSkip) return 0;
  const MpCommandRoutines* k = routines(d);
  char local[MP_NAME_SIZE] = {};
  const int copied = localCopy(s, d, file, 0, local, routine);
  if (copied < 0) return -1;
  int result = recordCopy(s, local, 0xa4, 0xaf, routine);
  if (result == 0 && k && k->oleDraw)
    result = traced(s, "mpfol000_ole2wrt", k->oleDraw(s, d, b, local, rectangle, mode));
  if (copied == 1) deleteCopy(d, local);
  return result < 0 ? -1 : 0;
}

int mpfmd002_vduet(MpStatusContext* s, DITBL* d, MpDeviceHead* b) {
  if (d->pageSelectionSkip) return 0;
  return simpleCall(s, d, b, "mpfmd002_vduet", &MpCommandRoutines::mediaUse);
}

int mpfmd003_graph(MpStatusContext* s, DITBL* d, MpDeviceHead* b) {
  if (d->pageSelectionSkip) return 0;
  return simpleCall(s, d, b, "mpfmd003_graph", &MpCommandRoutines::mediaGraphics);
}

int mpfmd005_vdwrt(MpStatusContext* s, DITBL* d, MpDeviceHead* b, void* media, const RECT* rectangle, int option) {
  if (d->pageSelectionSkip || !media) return 0;
  const MpCommandRoutines* k = routines(d);
  return k && k->mediaDraw ? traced(s, "mpfmd005_vdwrt", k->mediaDraw(s, d, b, media, rectangle, option)) : 0;
}

void mpfmd007_vddel(MpStatusContext* s, DITBL* d, MpDeviceHead* b, void* media) {
  if (d->pageSelectionSkip || !media) return;
  const MpCommandRoutines* k = routines(d);
  if (k && k->mediaRelease) k->mediaRelease(s, d, b, media);
}

int mpfmd009_vdend(MpStatusContext* s, DITBL* d, MpDeviceHead* b) {
  return simpleCall(s, d, b, "mpfmd009_vdend", &MpCommandRoutines::mediaEnd);
}

int mpfmd010_vdrst(MpStatusContext* s, DITBL* d, MpDeviceHead* b) {
  return simpleCall(s, d, b, "mpfmd010_vdrst", &MpCommandRoutines::mediaReset);
}
