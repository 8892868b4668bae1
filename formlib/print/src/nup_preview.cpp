// N-up dispatch: the merge steps of the Windows printer back-end reached by
// the output's device kind (file outputs merge nothing and answer 0), each
// failure traced with the dispatch's name. The preview copy: the output
// switched to metafile or plain output by the preview mode, and the keys
// appended to the print environment's copy in the print log collection so
// that the collected job replays as a preview.
#include <cstdio>
#include <string>

#include "device_commands.h"
#include "writer.h"

namespace {

// Null tells the callers below that there is nothing to merge, so each of them tests the result
// before using it.
const MpNupRoutines* nupOf(const MpOutput* o) {
  return o->device->deviceKind == MP_DEVICE_FILE ? nullptr : mpBackendNup(o->device);
}

// Passes the result through unchanged, so it can wrap a return expression. Zero and positive
// results leave no trace, nor does a failure without a status context.
int traced(MpStatusContext* s, const char* name, int result) {
  if (result < 0 && s) MP_TRACE(s, name, nullptr, DWORD(result));
  return result;
}

// One step: 0 without a Windows step, else its result (traced when negative).
template <typename Step, typename... Arguments>
int step(MpStatusContext* s, MpOutput* o, const char* name, Step MpNupRoutines::*member, Arguments... arguments) {
  const MpNupRoutines* n = nupOf(o);
  // Two cases end in 0: a file output, which has no table, and a table whose entry for this step
  // is empty. A caller cannot tell either from a step that ran and returned 0.
  if (!n || !(n->*member)) return 0;
  return traced(s, name, (n->*member)(arguments...));
}

}  // namespace

int mpcmt100_mtsetmain(MpStatusContext* s, MpOutput* o) {
  return step(s, o, "mpcmt100_mtsetmain", &MpNupRoutines::setMain, s, o->device, o->deviceBlock);
}
int mpcmt101_mtptnchk(MpStatusContext* s, MpOutput* o) {
  return step(s, o, "mpcmt101_mtptnchk", &MpNupRoutines::patternCheck, s, o->device, o->deviceBlock);
}
int mpcmt110_mtsetmrg(MpStatusContext* s, MpOutput* o) {
  return step(s, o, "mpcmt110_mtsetmrg", &MpNupRoutines::setMerge, s, o->device, o->deviceBlock);
}
// This step takes no status context of its own, so the output's is used for the trace and the
// routine gets only the device and its block.
int mpcmt_mtptnrect(MpOutput* o) {
  return step(o->statusContext, o, "mpcmt_mtptnrect", &MpNupRoutines::patternRect, o->device, o->deviceBlock);
}
int mpcmt_mtgridrect(MpOutput* o) {
  return step(o->statusContext, o, "mpcmt_mtgridrect", &MpNupRoutines::gridRect, o->device, o->deviceBlock);
}
int mpcmt_mtreduce(MpOutput* o) {
  return step(o->statusContext, o, "mpcmt_mtreduce", &MpNupRoutines::reduce, o->device, o->deviceBlock);
}
int mpcmt_mtpaper(MpOutput* o) {
  return step(o->statusContext, o, "mpcmt_mtpaper", &MpNupRoutines::paper, o->device, o->deviceBlock);
}
int mpcmt200_mtwrtmain(MpStatusContext* s, MpOutput* o) {
  return step(s, o, "mpcmt200_mtwrtmain", &MpNupRoutines::writeMain, s, o->device, o->deviceBlock);
}
int mpcmt_mtsheetset(MpOutput* o) {
  const MpNupRoutines* n = nupOf(o);
  // Calls the routine directly instead of through step, so a negative result is returned without a
  // trace.
  return n && n->sheetSet ? n->sheetSet(o->device, o->deviceBlock) : 0;
}
int mpcmt220_mtwrt(MpStatusContext* s, MpOutput* o) {
  return step(s, o, "mpcmt220_mtwrt", &MpNupRoutines::write, s, o->device, o->deviceBlock);
}
int mpcmt221_mtprtwrt(MpStatusContext* s, MpOutput* o, const RECT* cell, LPCSTR file, int flag) {
  return step(s, o, "mpcmt221_mtprtwrt", &MpNupRoutines::cellWrite, s, o->device, o->deviceBlock, cell, file, flag);
}
int mpcmt230_mtdel(MpStatusContext* s, MpOutput* o, int flag) {
  return step(s, o, "mpcmt230_mtdel", &MpNupRoutines::remove, s, o->device, o->deviceBlock, flag);
}
int mpcmt231_mtpgskp(MpStatusContext* s, MpOutput* o) {
  return step(s, o, "mpcmt231_mtpgskp", &MpNupRoutines::pageSkip, s, o->device, o->deviceBlock);
}
int mpcmt_papersize(MpOutput* o, int paperCode, int orientation, LONG* width, LONG* height) {
  const MpNupRoutines* n = nupOf(o);
  if (!n || !n->paperSize) return 0;
  // The routine takes orientation before paperCode, the reverse of this function's parameters. It
  // also gets the current sizes by value, so width and height must point to initialised values;
  // when no routine exists they stay untouched.
  return traced(o->statusContext, "mpcmt_papersize",
                n->paperSize(orientation, paperCode, *width, width, *height, height));
}

// ---- open and close ---------------------------------------------------------------

void mpcNupReset(MpOutput* o) { o->device->nupActive = 0; }

// The job's end writes the last sheet even when it is not full.
int mpcNupFlush(MpStatusContext* s, MpOutput* o) {
  // Without active merging there is no pending sheet, which counts as success.
  if (!o->device->nupActive) return 0;
  o->device->nupSettings.flush = 1;
  // Narrows the result to -1 or 0, so a positive value from the write step does not reach the
  // caller.
  return mpcmt200_mtwrtmain(s, o) < 0 ? -1 : 0;
}

int mpcNupSheetBreak(MpStatusContext* s, MpOutput* o) {
  DITBL* d = o->device;
  if (!d->nupActive) return mpccm231_pgskp(s, o);
  // The flag is raised only around the page skip. The result is held in r so that the flag drops
  // again on failure too, and later pages do not inherit it.
  d->nupSettings.flush = 1;
  const int r = mpccm231_pgskp(s, o);
  d->nupSettings.flush = 0;
  return r;
}

// ---- preview ------------------------------------------------------------------------

namespace {

// The target must hold MP_NAME_SIZE bytes. A longer path is cut to fit with its terminator, and a
// null source gives an empty string.
void copyPath(char* to, const char* from) { std::snprintf(to, MP_NAME_SIZE, "%s", from ? from : ""); }

// Page selection off: every page prints.
void allPages(DolpEnvRecord* env) {
  env->pageSelection = 0;
  // Clears only the top bit of the first byte and keeps the other seven: 0xC1 becomes 0x41.
  env->pageSelectionBitmap[0] &= BYTE(~0x80);
  env->lastSelectablePage = 99999;
}

}  // namespace

// Changes the device's preview settings and, through allPages, the output's environment record
// itself, so the page selection stays off after the call. The answer is 0 for each mode.
int mpc_previewset(MpOutput* o, DITBL* d) {
  DolpEnvRecord* env = o->environment;
  auto& p = d->preview;
  switch (d->previewMode) {
    case 3:
      p.metafileMode = 0;
      p.metafileDestination = 1;
      // Mode 3 takes the folder from the environment, while modes 1 and 2 build theirs from the
      // log directory.
      copyPath(p.metafileFolder, env->metafileFolder);
      p.metafileMethod[0] = 0;
      p.metafileMethod[1] = 5;
      allPages(env);
      break;
    case 1:
    case 2: {
      p.metafileDestination = 2;
      p.metafileMode = 5;
      const char* folder = MpLogTrc_GetDir(o->statusContext);
      std::snprintf(p.metafileFolder, sizeof p.metafileFolder, "%s\\pvw", folder ? folder : "");
      // The first method byte follows the environment here; only the second is forced to 5.
      p.metafileMethod[0] = env->metafileMethod[0];
      p.metafileMethod[1] = 5;
      allPages(env);
      if (o->log) {
        const DWORD flags = mpLogFlags(o->log);
        // Tests the low 24 bits only. Flags of 0x00000004 give true, while 0x01000000 gives false.
        // The bit set on the next line lies outside this mask, so it would not count as an item.
        p.logItems = (flags & 0x00FFFFFFu) != 0;
        mpLogSetFlags(o->log, flags | 0x20000000u);
      }
      break;
    }
    default:
      break;
  }
  return 0;
}

namespace {

// Shared failure exit of mpc_previewchg: turns the file error into a status word, traces the call
// that failed, closes the file if it is open and returns -1 for the caller to pass on.
int previewWriteFailed(MpStatusContext* s, MpOutput* o, UraHandle file, DWORD error, const char* call) {
  DWORD word;
  switch (ExMpFilErrorChk(error)) {
    case 1:
      word = MpStatusWord('2', '0', 0x10, 0x00);
      break;
    case 2:
      word = MpStatusWord('2', '1', 0x18, 0x00);
      break;
    default:
      word = MpStatusWord('1', '8', 0x14, 0x00);
  }
  mpStatus(s, word, LONG(error));
  MP_TRACE(s, "mpc_previewchg", call, error);
  // Both sentinels mean there is no open file, as after a failed create. The close gets its own
  // error variable, since the error already reported is the one that matters.
  if (file != URA_HANDLE_FAILED && file != URA_HANDLE_REFUSED) {
    DWORD closing = 0;
    ExMpFilUrlCloseHandle(o->module, file, &closing);
  }
  return -1;
}

}  // namespace

int mpc_previewchg(MpOutput* o, LPCSTR copy, int flag) {
  MpStatusContext* s = o->statusContext;
  DITBL* d = o->device;
  // The other modes have no environment copy to extend, so they succeed without touching a file.
  if (d->previewMode != 1 && d->previewMode != 2) return 0;
  const char* folder = MpLogTrc_GetDir(s);
  // A missing or empty folder or copy name also ends in 0, before any device field is changed.
  if (!folder || !*folder || !copy || !*copy) return 0;
  auto& p = d->preview;
  copyPath(p.collectionFolder, folder);
  std::snprintf(p.metafileFolder, sizeof p.metafileFolder, "%s\\pvw", folder);
  copyPath(p.environmentCopy, copy);
  // These pointers refer to the buffers inside the device's preview block, not to the caller's
  // strings, so they do not depend on how long copy or folder live.
  d->jobFolder = p.collectionFolder;
  d->environmentCopy = p.environmentCopy;
  DWORD error = 0;
  // OPEN_ALWAYS keeps the content of an existing file and creates a missing one.
  const UraHandle file = ExMpFilUrlCreateFile(o->module, copy, 1, 0, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, 1, &error);
  if (file == URA_HANDLE_FAILED || file == URA_HANDLE_REFUSED)
    return previewWriteFailed(s, o, file, error, "ExMpFilUrlCreateFile");
  // The file opens positioned at its start; without this move the new keys would overwrite the
  // environment already stored there.
  if (ExMpFilUrlSetFilePointer(o->module, 0, nullptr, file, FILE_END, nullptr, &error) < 0)
    return previewWriteFailed(s, o, file, error, "ExMpFilUrlSetFilePointer");
  // Each line is formatted into a buffer that holds the longest one: the
  // keys, their quotes and line ends, and a whole folder.
  char line[MP_NAME_SIZE + 64];
  std::string head;
  // The leading line break separates the marker from a last line that may lack its own.
  std::snprintf(line, sizeof line, "\n%s\n", "***** add for preview *****");
  head += line;
  const char* const keys[][2] = {{"METAOUT", "N"}, {"PREVIEW", "4"}, {"PRTDIALG", "Y"}};
  for (const auto& k : keys) {
    std::snprintf(line, sizeof line, "%s\t%s\n", k[0], k[1]);
    head += line;
  }
  // Only a flag of exactly 1 adds this key.
  if (flag == 1) {
    std::snprintf(line, sizeof line, "%s\t%s\n", "SETPRTDIALOG", "4");
    head += line;
  }
  DWORD written = 0;
  // The marker and fixed keys go out in one write. The folder keys follow one by one, so a later
  // failure leaves the earlier lines in the file.
  if (ExMpFilUrlWriteFile(o->module, head.data(), DWORD(head.size()), &written, file, nullptr, &error) < 0)
    return previewWriteFailed(s, o, file, error, "ExMpFilUrlWriteFile");
  for (const char* key : {"MEDDIR", "MEDIADIR", "OVLPDIR"}) {
    // All three keys name the same folder, quoted. For C:\log the first line is MEDDIR, a tab and
    // "C:\log" with a line feed; n is 16 and leaves out the terminator, which is not written.
    const int n = std::snprintf(line, sizeof line, "%s\t\"%s\"\n", key, folder);
    if (ExMpFilUrlWriteFile(o->module, line, DWORD(n), &written, file, nullptr, &error) < 0)
      return previewWriteFailed(s, o, file, error, "ExMpFilUrlWriteFile");
  }
  // The failed sentinel goes to the helper in place of the handle, so it does not close the same
  // file a second time.
  if (ExMpFilUrlCloseHandle(o->module, file, &error) < 0)
    return previewWriteFailed(s, o, URA_HANDLE_FAILED, error, "ExMpFilUrlCloseHandle");
  return 0;
}

// The settings come first, then the file. The unnamed context is not used, as both calls work from
// the output, and only the second can fail.
int mpcPreviewSetup(MpStatusContext*, MpOutput* o, LPCSTR copy, int flag) {
  mpc_previewset(o, o->device);
  return mpc_previewchg(o, copy, flag);
}

// Adds one bit to the flags of the context's log and keeps the rest. The context must not be null,
// but it may have no log.
void mpc_LogErrMark(MpStatusContext* s) {
  if (s->log) mpLogSetFlags(s->log, mpLogFlags(s->log) | 0x04000000u);
}
