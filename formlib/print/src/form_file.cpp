// Loading a form file into a media definition: the search along the form
// folders and then by name, the read of the whole file, its classification
// and the two building roads (media record stream, form-definition reader).
#include <cstdlib>

#include "form_cache.h"

namespace {

const char* const kAllSuffixes[] = {"pmd", "pxd", "smd"};

// The outcome of one try in one folder.
enum class Try { kBuilt, kFailed, kEvictAndRetry };

void setLoadError(MpFormCache* c, LONG error, LONG detail) {
  c->lastError = error;
  c->lastDetail = detail;
}

// Looks the form up in the folder (folder mode) or, without a folder, by
// name (the file finder's own search: "DOLMDIR" and the bare name); the
// first suffix found wins and becomes the last path.
bool findForm(MpFormCache* c, const char* folder, const char* name, char found[MP_NAME_SIZE]) {
  const char* configured[] = {c->suffix};
  const bool all = c->flagWord & PMED_TRY_ALL_SUFFIXES;
  const char* const* suffixes = all ? kAllSuffixes : configured;
  const int count = all ? 3 : 1;
  for (int i = 0; i < count; ++i) {
    // Folder, separator, name, dot, suffix and NUL must fit the path.
    if ((folder ? std::strlen(folder) + 1 : 0) + std::strlen(name) + std::strlen(suffixes[i]) + 2 > MP_NAME_SIZE)
      return false;
    char path[MP_NAME_SIZE];
    ExMpFilCreatePath(folder, name, suffixes[i], path);
    DWORD errorWord = 0;
    const BYTE mode = folder ? EXMP_FIND_NO_BARE_NAME : EXMP_FIND_DOLMDIR;
    if (MpFindFile(c->load.module, nullptr, path, found, mode, &errorWord) == 1) {
      std::memcpy(c->lastPath, found, MP_NAME_SIZE);
      return true;
    }
  }
  return false;
}

bool unsupportedKind(const BYTE* data, DWORD length) { return length > 0 && data[0] >= 0x80 && data[0] <= 0x8F; }

// The reader road: the file is read again by the reader, then built from
// its tables and converted into device units.
Try buildThroughReader(MpFormCache* c, PMedDef* m, PMedLoadWork* w, const char* path, bool unsupported) {
  if (PMedFcRead(m, w, path, &c->load) < 0) return c->lastError == -1 ? Try::kEvictAndRetry : Try::kFailed;
  if (unsupported) {
    setLoadError(c, -3, -1);
    PMedFcFree(m);
    return Try::kFailed;
  }
  m->nameWidth = 1;
  if (pmed_BuildFromTables(m, w, w->readerContext, &c->load) < 0) {
    PMedFcFree(m);
    return c->lastError == -1 ? Try::kEvictAndRetry : Try::kFailed;
  }
  if (!(m->constants.conversionFlags & 4) && pmed_ConvertGrid(m) < 0) {
    setLoadError(c, -1, -7);
    PMedFcFree(m);
    return Try::kFailed;
  }
  pmed_ResetQuery(m);
  return Try::kBuilt;
}

Try loadFound(MpFormCache* c, PMedDef* m, PMedLoadWork* w, const char* path) {
  const int read = pmed_ReadFormFile(c->load.module, path, &w->fileBlock, &w->fileLength);
  if (read == -1) {
    setLoadError(c, -1, -3);
    return Try::kEvictAndRetry;
  }
  if (read < 0) {
    setLoadError(c, read, 0);
    return Try::kFailed;
  }
  const bool stream = pmed_IsMediaStream(w->fileBlock, w->fileLength);
  const bool unsupported = unsupportedKind(w->fileBlock, w->fileLength);
  if (stream && c->load.recordCodeSystem == 1) {
    // The definition takes the block over; its texts point into it.
    BYTE* block = w->fileBlock;
    w->fileBlock = nullptr;
    const int parsed = pmed_ParseStream(m, block, w->fileLength);
    if (parsed < 0) {
      setLoadError(c, parsed == -2 ? -10 : -1, -1);
      return Try::kFailed;
    }
    return Try::kBuilt;
  }
  // Every other file goes to the reader, which reads it itself: a media
  // record stream on an output of another code system is then what the
  // reader makes of it, and its block is never used again.
  std::free(w->fileBlock);
  w->fileBlock = nullptr;
  return buildThroughReader(c, m, w, path, unsupported);
}

}  // namespace

PMedLoadWork* pmed_NewWork(PMedLoadWork** work) {
  *work = static_cast<PMedLoadWork*>(std::calloc(1, sizeof(PMedLoadWork)));
  return *work;
}

void pmed_FreeWork(PMedLoadWork* w) {
  if (!w) return;
  std::free(w->fileBlock);
  std::free(w);
}

int pmed_ReadFormFile(EXMPTBL* module, const char* path, BYTE** block, DWORD* length) {
  *block = nullptr;
  *length = 0;
  DWORD errorWord = 0, ignored = 0;
  const UraHandle file =
      ExMpFilUrlCreateFile(module, path, 0, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 1, &errorWord);
  if (file == URA_HANDLE_FAILED || file == URA_HANDLE_REFUSED) return -6;
  DWORD size = 0, high = 0;
  if (ExMpFilUrlGetFileSize(module, file, &size, &high, &errorWord) != 0 || high != 0) {
    ExMpFilUrlCloseHandle(module, file, &ignored);
    return -7;
  }
  auto* data = static_cast<BYTE*>(std::malloc(size ? size : 1));
  if (!data) {
    ExMpFilUrlCloseHandle(module, file, &ignored);
    return -1;
  }
  // A failed, empty or short read: the tail of the block would never be
  // written, so the form is not built from it.
  DWORD done = 0;
  const bool whole =
      size > 0 && ExMpFilUrlReadFile(module, data, size, &done, file, nullptr, &errorWord) == 0 && done == size;
  ExMpFilUrlCloseHandle(module, file, &ignored);
  if (!whole) {
    std::free(data);
    return -8;
  }
  *block = data;
  *length = size;
  return 0;
}

PMedDef* pmed_LoadFormFile(MpFormCache* c, const char* name) {
  PMedDef* m = pmed_NewDef();
  if (!m) {
    setLoadError(c, -1, -1);
    return nullptr;
  }
  PMedLoadWork* w = nullptr;
  if (!pmed_NewWork(&w)) {
    pmed_Release(m, 0);
    setLoadError(c, -1, -2);
    return nullptr;
  }
  w->lastError = &c->lastError;
  w->lastDetail = &c->lastDetail;
  w->optionFlags = c->optionFlags;
  const char* list = c->formDirectory[0] ? c->formDirectory : c->searchPath[0] ? c->searchPath : nullptr;
  const char* position = list;  // null: the folders are done, search by name
  bool built = false;
  while (m) {
    char folder[MP_NAME_SIZE] = "";
    const char* next = position ? ExMpFilGetDirName(position, folder) : nullptr;
    char path[MP_NAME_SIZE];
    if (!findForm(c, position ? folder : nullptr, name, path)) {
      if (!position) {
        setLoadError(c, -6, -1);
        break;
      }
      position = next;
      continue;
    }
    const Try outcome = loadFound(c, m, w, path);
    if (outcome == Try::kBuilt) {
      built = true;
      break;
    }
    if (outcome == Try::kFailed || !pmed_EvictOne(c)) break;
    // Room was made: the same folder once more, on a fresh definition.
    pmed_Release(m, 0);
    m = pmed_NewDef();
    if (!m) setLoadError(c, -1, -1);
  }
  pmed_FreeWork(w);
  if (built) return m;
  pmed_Release(m, 0);
  return nullptr;
}
