// The form change of a request: the form name a request gives, the change
// to another form through the output's form cache (page end before it,
// download log entry, print-method record) and the check of the new form
// against the output.
#include "code_conversion.h"
#include "form_cache.h"
#include "writer.h"

namespace {

bool blank(const char* name) {
  for (; *name; ++name)
    if (*name != ' ') return false;
  return true;
}

// The form file goes into the print log's collection; a failed write of
// the log fails the change by its error class.
int logFormFile(MpStatusContext* s, MpOutput* o) {
  const char* path = pmed_LastPath(mpcFormCache(o));
  if (!*path) return 0;
  MpLogTrc_DownloadFile(s, 3, path);
  DWORD error = 0;
  if (!mpclg_LogErrGet(o->log, &error)) return 0;
  mpStatus(s, mpLogErrorWord(error, 0x50, 0x51), LONG(error));
  MP_TRACE(s, "MpLogTrc_DownloadFile", "MpGetLocalFile", error);
  return -1;
}

// Records of the form-chosen EBCDIC take their code system from the form's
// code byte (0, 1, 2 give 3, 4, 5).
int takeFormCodeSystem(MpStatusContext* s, MpOutput* o) {
  const PMedReaderBinding* reader = o->media ? o->media->reader : nullptr;
  if (o->recordCodeKind != 6 || !reader || !reader->directory[FORMDEF_CONVERTED].data) return 0;
  const BYTE system = BYTE(reader->directory[FORMDEF_CONVERTED].data[FORMDEF_H_CODE] + 3);
  if (system == o->codeSystems[0]) return 0;
  o->codeSystems[0] = o->device->recordCodeSystem = system;
  mpfcd_SetCnvRecs(o);
  mpfcd_SetSubstChar(o);
  if (mpfcd001_chgiconv(o->device, o->printer, system) < 0) {
    mpStatus(s, MpStatusWord('3', '1', 0x55, 0x30));
    MP_TRACE(s, "mpccm203_mdchg", "mpfcd001_chgiconv", 0);
    return -1;
  }
  return 0;
}

// Before another form: groups are closed and a page with output ends.
int leavePage(MpStatusContext* s, MpOutput* o) {
  const bool pageOpen = !o->pageEnded && (o->pageHasContent || o->lineIndex != 0);
  if (o->controlMode <= 1) {
    if (mpccm415_GrpsForceBreak(s, o) < 0) {
      MP_TRACE(s, "mpccm203_mdchg", "mpccm415_GrpsForceBreak", 0);
      return -1;
    }
    if (pageOpen && mpccm231_pgskp(s, o) < 0) {
      MP_TRACE(s, "mpccm203_mdchg", "mpccm231_pgskp", 0);
      return -1;
    }
  } else if (o->controlMode == 4 && pageOpen) {
    mpStatus(s, MpStatusWord('6', '8', 0x90, 0x30));
    MP_TRACE(s, "mpccm203_mdchg", nullptr, 0);
    return -1;
  }
  return 0;
}

}  // namespace

void mpcDropFormReferences(MpOutput* o) {
  o->currentGroup = nullptr;
  o->currentField = nullptr;
}

int mpccm203_mdchg(MpStatusContext* s, MpOutput* o, const char* name) {
  if (!*name) {
    mpStatus(s, MpStatusWord('2', '2', 0x50, 0x30));
    MP_TRACE(s, "mpccm203_mdchg", "Med Not Exist", 0);
    return -1;
  }
  const bool changed = std::strcmp(name, o->currentFormName) != 0;
  if (changed) {
    if (!mpcFormCache(o)) {
      // The open could not make the form cache: no form can be loaded.
      mpStatus(s, MpStatusWord('2', '3', 0x50, 0));
      MP_TRACE(s, "mpccm203_mdchg", "mpccm101_medts", 0);
      return -1;
    }
    if (leavePage(s, o) < 0) return -1;
    mpccm411_GrpsRelease(o);
    std::strncpy(o->currentFormName, name, MP_NAME_SIZE - 1);
    pmed_ClearLastPath(mpcFormCache(o));
    if (mpccm100_mcntl(s, o, o->currentFormName) < 0) {
      // The file found goes to the collection all the same; the load's
      // status stays the one reported.
      const MpStatusContext failure = *s;
      logFormFile(s, o);
      *s = failure;
      std::memset(o->currentFormName, 0, MP_NAME_SIZE);
      MP_TRACE(s, "mpccm203_mdchg", "mpccm100_mcntl", 0);
      return -1;
    }
    if (logFormFile(s, o) < 0 || takeFormCodeSystem(s, o) < 0) return -1;
    MpLogTrc_PrintMethod(o, o->device, 1, nullptr);
  }
  return mpccm206_medchk(s, o, changed);
}

int mpccm206_medchk(MpStatusContext* s, MpOutput* o, int changed) {
  const WORD partitions = o->media ? mpcFormPartitionCount(o->media) : 0;
  const bool frames = o->media && mpcFormHasFrames(o->media);
  if ((partitions || frames) && o->environment->deviceMode == 1) {
    mpStatus(s, MpStatusWord('7', 'B', 0xB0, 0x30));
    MP_TRACE(s, "mpccm206_medchk", nullptr, 0);
    return -1;
  }
  if (!changed) return 1;
  o->currentFrame = nullptr;
  o->partitionIndex = partitions ? 1 : 0;
  o->partitionCount = partitions;
  return 0;
}

// The form change of the record entries: 1 when the request named another
// form and the output changed to it, 0 when it names none or the current
// one, -1 on failure.
int mpcFormChange(MpStatusContext* s, MpOutput* o, MpFeedbackArea* f, DWORD) {
  const char* name = mpccm_ReqFormName(o, f);
  if (blank(name)) return 0;
  const int changed = mpccm203_mdchg(s, o, name);
  if (changed < 0) return -1;
  return changed == 0 ? 1 : 0;
}
