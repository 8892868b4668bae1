// The output-destination attribute files of a run: up to six files in the
// script file format next to the run's print environment file, made from
// the definition script, the print environment and the request's values.
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "destination_edits.h"
#include "engine.h"
#include "entry_options.h"
#include "filelayer/file_layer.h"
#include "w32base/w32base.h"

namespace {

constexpr DWORD kMaxNumber = 9999;

const char* resultOf(const PrMAParam* request) { return request ? "" : "null request"; }

// Opens the attribute files: each the print environment path with the
// first free number appended, created empty, copied from its source
// attribute file where entries 1-4 have one, then opened through the
// script library with its destination sections made.
int makeFile(MaEdit& edit, MaEntry& entry, int index, DWORD* number) {
  for (;; ++*number) {
    if (*number > kMaxNumber) return edit.internalError(__LINE__, PRMA_BAD_VALUE);
    entry.path = std::string(edit.request->pPrintEnvPath) + std::to_string(*number);
    HANDLE file =
        SubPrmkCallWin32API_CreateFile(entry.path.c_str(), GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      entry.made = true;
      entry.hadBackup = GetFileAttributesA((entry.path + ".bak").c_str()) != INVALID_FILE_ATTRIBUTES;
      ++*number;
      break;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
      return edit.win32Error(__LINE__, error, entry.path);
  }
  if (index >= 1 && index <= 4 && !entry.source.empty() &&
      !SubPrmkCallWin32API_CopyFile(entry.source.c_str(), entry.path.c_str(), FALSE))
    return edit.win32Error(__LINE__, GetLastError(), entry.source);
  entry.handle = edit.open(entry.path.c_str(), index == 0 ? 0x408 : 8);
  if (entry.handle == PRSCRIPT_NO_HANDLE) return edit.code;
  for (int pair = 0; pair < 2 && index > 0; ++pair) {
    const int section = entry.destination[pair];
    if (section < 0) continue;
    if (index == 4 || !edit.sectionExists(entry.handle, section)) edit.setSection(entry.handle, section, "");
  }
  return edit.code;
}

// Appends the source sections to the destination sections of each wanted
// entry, and the sections of the same numbers of the source attribute files
// of entries 0, 4 and 5.
void copySections(MaEdit& edit) {
  for (int i = 0; i < kMaFiles && !edit.code; ++i) {
    MaEntry& entry = edit.entries[i];
    if (!entry.wanted || entry.destination[0] < 0 || entry.sourceSection[0] < 0) continue;
    const LONG from = i == 0 ? edit.env : edit.script;
    for (int pair = 0; pair < 2; ++pair)
      if (entry.destination[pair] >= 0 && entry.sourceSection[pair] >= 0)
        edit.addSection(entry.handle, entry.destination[pair], from, entry.sourceSection[pair]);
    if ((i == 0 || i == 4 || i == 5) && !entry.source.empty() && !edit.code) {
      const LONG source = edit.open(entry.source.c_str(), i == 0 ? 0x408 : 8);
      if (source == PRSCRIPT_NO_HANDLE) return;
      edit.addSection(entry.handle, entry.destination[0], source, entry.destination[0]);
      PrScriptClose(source, kCloseUnsaved);
    }
  }
}

void setUpEntries(MaEdit& edit) {
  const PrMAParam* r = edit.request;
  const MaTypeRow& row = edit.row();
  const int destinations[kMaFiles][2] = {{1, -1}, {9, -1}, {10, 15}, {15, -1}, {row.destination, -1}, {30, -1}};
  const int sources[kMaFiles][2] = {{1, -1}, {row.job, -1}, {10, 13}, {15, -1}, {row.destination, -1}, {row.pdf, -1}};
  for (int i = 0; i < kMaFiles; ++i) {
    MaEntry& entry = edit.entries[i];
    entry.wanted = i == 0 || (r->dwRequest & (1u << (i - 1)));
    if (r->pSourceAttrFile[i]) entry.source = PrMACleanValue(r->pSourceAttrFile[i]);
    for (int pair = 0; pair < 2; ++pair) {
      entry.destination[pair] = destinations[i][pair];
      entry.sourceSection[pair] = sources[i][pair];
    }
  }
}

bool requestValid(const PrMAParam* r) {
  return r && r->dwType >= 1 && r->dwType <= 8 && (r->dwRequest & PRMA_REQUEST_VALID) && r->pScriptPath &&
         r->pPrintEnvPath && r->pDefaultTitle && r->pDefaultMediaDir && r->dwFileOutputKind <= 2;
}

// Closes every handle without saving and deletes every file made, the
// backup copy a failed write-back leaves included.
void undo(MaEdit& edit) {
  edit.closeInputs();
  for (MaEntry& entry : edit.entries) {
    if (entry.handle != PRSCRIPT_NO_HANDLE) PrScriptClose(entry.handle, kCloseUnsaved);
    entry.handle = PRSCRIPT_NO_HANDLE;
    if (entry.made) DeleteFileA(entry.path.c_str());
    if (entry.made && !entry.hadBackup) DeleteFileA((entry.path + ".bak").c_str());
  }
}

// Saves the attribute files and hands their paths to the request.
int saveFiles(MaEdit& edit) {
  edit.closeInputs();
  for (MaEntry& entry : edit.entries) {
    if (entry.handle == PRSCRIPT_NO_HANDLE) continue;
    const LONG handle = entry.handle;
    entry.handle = PRSCRIPT_NO_HANDLE;
    const DWORD flags =
        PRSCRIPT_CLOSE_WRITE | PRSCRIPT_CLOSE_DELETE_BACKUP | (edit.workFiles ? PRSCRIPT_CLOSE_NO_FLUSH : 0);
    if (PrScriptClose(handle, flags) != 0) return edit.scriptError(__LINE__, handle, entry.path.c_str());
  }
  for (int i = 0; i < kMaFiles; ++i) {
    MaEntry& entry = edit.entries[i];
    if (!entry.wanted) continue;
    char* path = strdup(entry.path.c_str());
    if (!path) return edit.internalError(__LINE__, PRMA_NO_MEMORY);
    edit.request->pResultPath[i] = path;
  }
  return PRMA_OK;
}

void clearResults(PrMAParam* request) {
  for (char*& path : request->pResultPath) {
    std::free(path);
    path = nullptr;
  }
}

int createFiles(MaEdit& edit) {
  setUpEntries(edit);
  DWORD number = 0;
  for (int i = 0; i < kMaFiles && !edit.code; ++i)
    if (edit.entries[i].wanted) makeFile(edit, edit.entries[i], i, &number);
  if (edit.code) return edit.code;
  edit.script = edit.open(edit.request->pScriptPath, 8);
  if (!edit.code) edit.env = edit.open(edit.request->pPrintEnvPath, 0x408);
  if (!edit.code) EditByScript(edit);
  if (!edit.code) copySections(edit);
  if (!edit.code) EditAfterCopy(edit);
  if (!edit.code && (edit.request->dwRepAttrBits & 1)) {
    const int code = PrRAGetScriptAttr(nullptr, edit.script, edit.request);
    if (code) edit.fail(__LINE__, code, "PrRAGetScriptAttr");
  }
  if (!edit.code) EditByParameter(edit);
  if (!edit.code) ReadBackNumbers(edit);
  if (!edit.code) saveFiles(edit);
  return edit.code;
}

}  // namespace

int PvMACreateFiles(PrMAParam* request, bool workFiles) {
  if (!requestValid(request)) {
    PrMALogRecord(dwInternalErrorLogMsgNo(PRMA_BAD_VALUE), kMaModule, __LINE__, 0, resultOf(request));
    return PRMA_BAD_VALUE;
  }
  const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  clearResults(request);
  MaEdit edit(request, workFiles);
  const int code = createFiles(edit);
  if (code) {
    undo(edit);
    clearResults(request);
  }
  PrMALogRecord(ZUN_EVENT_DESTINATION_FIRST, kMaModule, __LINE__, static_cast<DWORD>(code), "PrMACreateFile");
  SetErrorMode(oldMode);
  return code;
}

// For outside callers the attribute files may be files they keep: flushed.
ZUN_EXPORT int PrMACreateFile(PrMAParam* request) { return PvMACreateFiles(request, false); }

ZUN_EXPORT void PrMADeleteFile(PrMAParam* request) {
  if (!request) {
    PrMALogRecord(dwInternalErrorLogMsgNo(PRMA_BAD_VALUE), kMaModule, __LINE__, 0, "PrMADeleteFile");
    return;
  }
  const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  for (char*& path : request->pResultPath) {
    if (!path) continue;
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !SubPrmkCallWin32API_DeleteFile(path))
      PrMALogRecord(ZUN1_EVENT_DELETE_FILE, kMaModule, __LINE__, GetLastError(), path);
    std::free(path);
    path = nullptr;
  }
  SetErrorMode(oldMode);
}
