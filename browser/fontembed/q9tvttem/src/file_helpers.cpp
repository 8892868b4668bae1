// The library's file helpers: existence and font checks, and the runtime's
// stream calls with their failures logged under the caller's module and
// line. A failure's record carries its result beside the text.
#include <cerrno>
#include <cstring>

#include "texts.h"
#include "tt_analyze.h"
#include "w32crt/crt.h"

namespace {

// Takes errno first and asks zun_crt_errno only when that is 0, so callers clear errno before the
// call they watch.
void logRuntimeError(int module, int line) {
  const int number = errno != 0 ? errno : zun_crt_errno();
  EmbLogErrLv1(module, line, number, runtimeErrorText(number));
}

}  // namespace

TTEM_API int IsFileExist(LPCSTR path, int module, int line) {
  if (!path || !*path) {
    logErrorWithCode(module, line, TTEM_NO_ARGUMENT, ttemText(TtemText::BadParameter), ttemText(TtemText::NoFilePath));
    return TTEM_NO_ARGUMENT;
  }
  // Existence is tested by opening for reading, so a file that cannot be read also counts as
  // missing.
  FILE* file = zun_crt_fopen(path, "rb");
  if (!file) {
    logErrorWithCode(module, line, TTEM_FILE_MISSING, ttemText(TtemText::FileMissing), path);
    return TTEM_FILE_MISSING;
  }
  std::fclose(file);
  return 0;
}

// Returns 0, -1 without a path, -9 for a missing file, -10 for no font or another name, and -13
// when font number has no name. The number is used only with an expected name.
TTEM_API int checkFontFile(LPCSTR path, int module, int line, LPCSTR expectedName, int number) {
  if (!path || !*path) {
    logErrorWithCode(module, line, -1, ttemText(TtemText::BadParameter), ttemText(TtemText::NoFontFilePath));
    return -1;
  }
  CTTAnalyzeMng font;
  const int opened = font.OpenFile(path);
  if (opened == -9) {
    EmbLogErrLv1(module, line, -9, ttemText(TtemText::FontFileMissing));
    return -9;
  }
  if (opened != 0) {
    EmbLogErrLv1(module, line, -10, ttemText(TtemText::NotAFontFile));
    return -10;
  }
  if (!expectedName) return 0;
  LPCSTR name = font.GetFontName(number);
  if (!name) {
    EmbLogErrLv1(module, line, -13, ttemText(TtemText::NoFontName));
    return -13;
  }
  if (std::strcmp(name, expectedName) != 0) {
    EmbLogErrLv1(module, line, -10, ttemText(TtemText::FontNameDiffers));
    return -10;
  }
  return 0;
}

TTEM_API FILE* TtemFileOpen(LPCSTR path, LPCSTR mode, int module, int line) {
  // Successful calls do not reset errno, so an old value would otherwise be logged as this call's
  // error.
  errno = 0;
  FILE* file = path ? zun_crt_fopen(path, mode) : nullptr;
  if (!file) {
    // No open was tried for a null path, so the error number is supplied here.
    if (!path) errno = ZUN_CRT_EINVAL;
    logRuntimeError(module, line);
  }
  return file;
}

// The old stream is closed first and is gone even when the open fails; the caller must go on with
// the returned one.
TTEM_API FILE* TtemFileReopen(LPCSTR path, LPCSTR mode, FILE* stream, int module, int line) {
  if (stream) std::fclose(stream);
  return TtemFileOpen(path, mode, module, line);
}

TTEM_API size_t TtemFileRead(void* buffer, size_t size, size_t count, FILE* stream, int module, int line) {
  errno = 0;
  const size_t got = std::fread(buffer, size, count, stream);
  // A short count alone is not logged, since reaching the end of the file is no error.
  if (errno != 0) logRuntimeError(module, line);
  return got;
}

TTEM_API char* TtemFileGetString(char* buffer, int size, FILE* stream, int module, int line) {
  errno = 0;
  char* got = std::fgets(buffer, size, stream);
  if (errno != 0) logRuntimeError(module, line);
  return got;
}

TTEM_API int TtemFilePutString(LPCSTR text, FILE* stream, int module, int line) {
  errno = 0;
  const int put = std::fputs(text, stream);
  if (errno != 0) logRuntimeError(module, line);
  return put;
}
