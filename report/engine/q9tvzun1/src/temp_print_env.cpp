// The temporary print environment file's form, overlay and metafile lines
// and the private copy of the form (docs/report-run.md).
#include "temp_print_env.h"

#include <cstdio>
#include <cstring>

#include "entry_options.h"
#include "q9tvacmn/common.h"
#include "run_table.h"
#include "temp_claims.h"
#include "w32base/w32base.h"

// Adds the form, overlay and metafile lines to a run's print environment file and gives the run
// its own copy of the form. PvMedCopy opens the file for appending, wraps it in EnvLines and runs
// copyForm, overlayLines and metafileLines in that order, a failure stopping the steps after it.
// The names they make are kept as allocated strings in the PvEnvTbl, where PvDelTmpFile later
// finds the form copy and its placeholder. This buffer outlives a run, so that makePlaceholder can
// avoid the name used by the run before.
char pPreTmpMedFileName[288] = {};

namespace {

constexpr DWORD kWorkFolderSize = 259;
// Eight blanks stand for "no overlay", as wide as the eight characters that real overlay names are
// cut to.
constexpr const char* kNoOverlay = "        ";

// The lines of one PvMedCopy call; a failed write is traced and the run
// goes on, except where the caller asks for the failure.
class EnvLines {
 public:
  explicit EnvLines(Zun1Win32File* file) : file_(file) {}
  bool put(const char* key, const char* separator, const std::string& value) {
    // PvMedCopy passes no file when a multi-form session is already open; the line is then dropped
    // and counts as written, so copying the form and choosing the overlay still go on.
    if (!file_) return true;
    const std::string line = std::string(key) + separator + value + "\n";
    if (Zun1Win32_fputs(line.c_str(), file_) >= 0) return true;
    PvErrorTrace(ZUN_EVENT_TEMP_ENV_WRITE_FAILED, GetLastError(), __FILE__, __LINE__);
    return false;
  }
  bool raw(const char* text) {
    if (!file_ || Zun1Win32_fputs(text, file_) >= 0) return true;
    PvErrorTrace(ZUN_EVENT_TEMP_ENV_WRITE_FAILED, GetLastError(), __FILE__, __LINE__);
    return false;
  }

 private:
  Zun1Win32File* file_;
};

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

bool fileExists(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool replaceText(char*& field, const std::string& text) {
  // The new copy is made before the old text is freed, so a failed allocation leaves the field as
  // it was.
  char* copy = PvCopyText(text);
  if (!copy) {
    zunerr(10, ZUN_MSG_ERROR);
    return false;
  }
  if (field) Pvfrfree(field);
  field = copy;
  return true;
}

// A placeholder name that differs from the previous run's.
bool makePlaceholder(const char* work, char* name) {
  if (!GetTempFileNameA(work, "~OM", 0, name)) {
    zunerr(176, ZUN_MSG_ERROR, work, static_cast<long>(GetLastError()));
    return false;
  }
  // The claim keeps the name without its extension, so a later sweep of a killed run also finds
  // the .pmd copy made beside this file.
  PvNoteTempFile(name);
  if (std::strcmp(name, pPreTmpMedFileName) != 0) return true;
  // The first file stays on disk while the second name is asked for, which keeps GetTempFileNameA
  // from giving the same name again; only then is it deleted. A failed delete is reported but does
  // not stop the run.
  char first[MAX_PATH] = {};
  std::strcpy(first, name);
  if (!GetTempFileNameA(work, "~OM", 0, name)) {
    zunerr(176, ZUN_MSG_ERROR, work, static_cast<long>(GetLastError()));
    return false;
  }
  PvNoteTempFile(name);
  if (!SubPrmkCallWin32API_DeleteFile(first)) zunerr(177, ZUN_MSG_ERROR, first, static_cast<long>(GetLastError()));
  return true;
}

std::string withExtension(const std::string& path, const char* extension) {
  // A dot counts only behind the last backslash: "C:\t\~OM1A.TMP" becomes "C:\t\~OM1A.pmd", while
  // "C:\a.b\form" keeps its folder and becomes "C:\a.b\form.pmd".
  const size_t slash = path.find_last_of('\\');
  const size_t dot = path.rfind('.');
  const std::string stem =
      dot == std::string::npos || (slash != std::string::npos && dot < slash) ? path : path.substr(0, dot);
  return stem + "." + extension;
}

bool copyForm(const char* formPath, const char* work, PvEnvTbl* env) {
  char placeholder[MAX_PATH] = {};
  if (!makePlaceholder(work, placeholder)) return false;
  std::snprintf(pPreTmpMedFileName, sizeof pPreTmpMedFileName, "%s", placeholder);
  // Each path goes into the table as soon as its file exists, so PvDelTmpFile can remove it when a
  // later step fails.
  if (!replaceText(env->pPlaceholder, placeholder)) return false;
  const std::string copy = withExtension(placeholder, "pmd");
  if (!SubPrmkCallWin32API_CopyFile(formPath, copy.c_str(), FALSE)) {
    zunerr(176, ZUN_MSG_ERROR, copy.c_str(), static_cast<long>(GetLastError()));
    return false;
  }
  if (!replaceText(env->pCopiedForm, copy)) return false;
  // CopyFile carries the read-only attribute over to the copy, and Windows refuses to delete a
  // read-only file at the end of the run.
  PvResetReadonly(copy.c_str());
  char name[MAX_PATH] = {};
  PvDividePath(copy.c_str(), nullptr, name, nullptr);
  // The form is known from here on by the name of its copy, at most 15 characters; the test print
  // hands this name to ps_set_formatsize.
  std::snprintf(env->caFormName, sizeof env->caFormName, "%.15s", name);
  return true;
}

// In these run modes overlayLines keeps the overlay even when iOverlayOff is set.
bool previewRun(int mode) { return mode == 10 || mode == 13 || mode == 20; }

std::string storageFolder(const PvEnvTbl* env, const char* formPath) {
  if (env->pResDir && env->pResDir[0]) return env->pResDir;
  char folder[MAX_PATH] = {};
  PvDividePath(formPath, folder, nullptr, nullptr);
  return folder[0] ? folder : ".";
}

bool overlayLines(EnvLines& lines, const char* formPath, PvEnvTbl* env) {
  if (env->pOvdFile && env->pOvdFile[0]) {
    char folder[MAX_PATH] = {}, name[MAX_PATH] = {}, extension[MAX_PATH] = {};
    PvDividePath(env->pOvdFile, folder, name, extension);
    lines.put("OVLPDIR", "  ", folder);
    lines.put("OVLPSUF", "  ", extension);
    return replaceText(env->pOverlayName, std::string(name).substr(0, 8));
  }
  std::string overlay = formPath;
  // The last three characters are taken as the extension: "bill.pmd" looks for "bill.ovd" in the
  // same folder.
  if (overlay.size() >= 3) overlay.replace(overlay.size() - 3, 3, "ovd");
  lines.put("OVLPDIR", "  ", storageFolder(env, formPath));
  if (!fileExists(overlay.c_str())) return replaceText(env->pOverlayName, kNoOverlay);
  char base[MAX_PATH] = {};
  PvDividePath(overlay.c_str(), nullptr, base, nullptr);
  const std::string own = env->cMultiForm && env->pMfReportName ? env->pMfReportName : base;
  if (!replaceText(env->pOverlayFile, overlay)) return false;
  // With the overlay switched off the table gets the blank name, and for destination 2 (the top
  // bit of cOutDest is masked out) the real name goes into the file instead.
  if (env->iOverlayOff && !previewRun(env->iRunMode)) {
    if ((env->cOutDest & 0x7F) == 2) lines.put("OVLPNAME", "  ", own.substr(0, 8));
    return replaceText(env->pOverlayName, kNoOverlay);
  }
  return replaceText(env->pOverlayName, own.substr(0, 8));
}

// The metafile lines from the caller's result block, then the dummy
// metafile of a page-count run.
bool metafileLines(EnvLines& lines, PvEnvTbl* env) {
  const ZunMainResult* result = env->pResult;
  if (result && result->cMetaOut) {
    lines.put("METAOUT", " ", result->cMetaOut == 2 ? "RP" : result->cMetaOut == 3 ? "MP" : "FP");
    lines.put("PRTDIALG", " ", result->cPrintDialog ? "Y" : "N");
    lines.put("EDITPAT", " ", result->cEditPat ? "N" : "Y");
    lines.put("METADC", " ", result->cMetaDc == 1 ? "DSP" : "PRT");
    if (result->pMetaFile && result->pMetaFile[0]) lines.put("METAFILE", " ", quoted(result->pMetaFile));
  }
  // Here a failed line does fail the call, unlike the lines above. PvMakeTempFile has already
  // noted the file in the claim.
  if (iTpage == 2) {
    char dummy[MAX_PATH] = {};
    if (!PvMakeTempFile("DMY", dummy) || !replaceText(env->pDummyMeta, dummy) ||
        !lines.put("METAOUT", " ", "FP") || !lines.put("METAFILE", " ", quoted(dummy))) {
      zunerr(12, ZUN_MSG_ERROR);
      return false;
    }
  }
  // The caller's text goes last and unchanged; no line end is added to it.
  if (result && result->pExtraText) lines.raw(result->pExtraText);
  return true;
}

}  // namespace

char* PvCopyText(const std::string& text) {
  auto* copy = static_cast<char*>(Pvfralloc(text.size() + 1));
  if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

void PvResetReadonly(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesA(path, attributes & ~FILE_ATTRIBUTE_READONLY);
}

int PvMedCopy(const char* formPath, const char* envPath, PvEnvTbl* env) {
  Zun1Win32File* file = nullptr;
  if (!(env->cMultiForm && env->cSessionOpened)) {
    // Append mode keeps the lines that earlier steps wrote to the same file.
    file = Zun1Win32_fopen(envPath, "a+");
    if (!file) {
      PvffunctionTrace(ZUN_EVENT_OPEN_FAILED, envPath, __FILE__, __LINE__);
      zunerr(12, ZUN_MSG_ERROR);
      return -1;
    }
  }
  EnvLines lines(file);
  char work[kWorkFolderSize + 1] = {};
  bool done = false;
  if (!PrGetTempPath(kWorkFolderSize, work)) {
    zunerr(176, ZUN_MSG_ERROR, envPath, static_cast<long>(GetLastError()));
  } else {
    // The folder named is the work folder, where copyForm puts the copy, not the folder of
    // formPath.
    lines.put("MEDDIR", "  ", work);
    lines.put("MEDSUF", "  ", "pmd");
    lines.put("OVLPSUF", "  ", "ovd");
    done = copyForm(formPath, work, env) && overlayLines(lines, formPath, env) && metafileLines(lines, env);
  }
  // The environment file is a work file of the run, read on this machine and
  // deleted with it: every line went straight to the system, no flush to disk.
  if (file) Zun1Win32_fclose(file);
  return done ? 0 : -1;
}

int PvDelTmpFile(PvEnvTbl* env) {
  // The copy goes before the placeholder, whose file keeps the shared name taken until then. Null
  // paths are skipped and freed ones set to null, so a second call does nothing; a failed delete
  // is reported, yet its path is still forgotten.
  for (char** path : {&env->pCopiedForm, &env->pPlaceholder}) {
    if (!*path) continue;
    if (fileExists(*path) && !SubPrmkCallWin32API_DeleteFile(*path))
      zunerr(177, ZUN_MSG_ERROR, *path, static_cast<long>(GetLastError()));
    Pvfrfree(*path);
    *path = nullptr;
  }
  return 0;
}
