// Contexts (Ipi004, Ipi001, Ipi003b), the context check and the error log.
#include <cerrno>
#include <cstring>
#include <string>

#include "kernel.h"
#include "w32base/files.h"
#include "w32base/sync.h"

namespace {

// The position is the error code, so 0 is "No error", 18 "Out of range" and 26 "File Not Found".
// Inserting a text in the middle would shift all codes after it.
const char* const kErrorTexts[] = {
    "No error",
    "Closure failure",
    "Division by zero",
    "Exceed implementation",
    "Illegal data type conversion",
    "Incorrect data type",
    "Incorrect object class",
    "Initialization failure",
    "Insufficient size",
    "Invalid instance",
    "Mismatch data type",
    "Mismatch object class",
    "Non-permissible option",
    "Not integer multiples of the block",
    "Not a positive integer",
    "Not a positive even integer",
    "Not a positive odd integer",
    "Not a power of two",
    "Out of range",
    "Semantical error within data stream",
    "State is CLOSED when OPEN is expected",
    "State is OPEN when CLOSED is expected",
    "Syntactical error within data stream",
    "Upper bound is smaller than lower bound",
    "Invalid handle",
    "File Open Failure",
    "File Not Found",
};
// Catches an added or lost text, but not two that changed places.
static_assert(sizeof kErrorTexts / sizeof kErrorTexts[0] == 27);

// The write result is ignored: a log line that cannot be written is lost without disturbing the
// caller.
void appendLine(HANDLE file, const std::string& line) {
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace

const char* imgErrorText(int code) {
  return code >= 0 && code < static_cast<int>(sizeof kErrorTexts / sizeof kErrorTexts[0]) ? kErrorTexts[code] : nullptr;
}

// The magic is tested before the state, so attributes are read only from a record that carries the
// mark.
int imgCheckContext(ImgContext context) {
  if (!context || context->magic != IPI_CONTEXT_MAGIC) return IPI_INVALID_HANDLE;
  return context->attributes.operationalState == IPI_STATE_OPEN_CODE ? IPI_NO_ERROR : IPI_INVALID_HANDLE;
}

// The code is kept in lastError even when reporting is off. The return value tells whether the
// context was usable, not which error was reported.
int imgReportError(ImgContext context, int code) {
  if (imgCheckContext(context) != IPI_NO_ERROR) return IPI_INVALID_HANDLE;
  context->lastError = code;
  if (context->attributes.errorReportingState == 0) return IPI_NO_ERROR;
  imgWriteErrorLine(context, code, context->logFileName);
  return IPI_NO_ERROR;
}

void imgWriteErrorLine(ImgContext, int code, const char* fileName) {
  // The message is taken first: opening the file may change errno.
  const char* message = code == IPI_SYSTEM_ERROR ? std::strerror(errno) : imgErrorText(code);
  // A code outside the table writes no line, though imgReportError has already stored it.
  if (!message) return;
  const std::string line = std::string("ipi: ") + message + "\n";
  if (!fileName) {
    HANDLE standardError = GetStdHandle(STD_ERROR_HANDLE);
    if (standardError != INVALID_HANDLE_VALUE) appendLine(standardError, line);
    return;
  }
  // Opened and closed for each line. OPEN_ALWAYS creates a missing file and keeps the content of
  // an existing one.
  HANDLE file = CreateFileA(fileName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  // A newly opened file starts at position 0, where the line would overwrite the oldest entries.
  SetFilePointer(file, 0, nullptr, FILE_END);
  appendLine(file, line);
  CloseHandle(file);
}

ZUN_EXPORT ImgContext Ipi004(const char* logFileName) {
  auto* context = static_cast<ImgContextRecord*>(imgHeapAlloc(sizeof(ImgContextRecord)));
  if (!context) return nullptr;
  context->magic = IPI_CONTEXT_MAGIC;
  imgSetContextDefaults(&context->attributes);
  // Must follow the defaults so that they cannot undo it; imgCheckContext refuses the context in
  // any other state.
  context->attributes.operationalState = IPI_STATE_OPEN_CODE;
  context->workSpaceTable = static_cast<void**>(imgHeapAlloc(IPI_WORKSPACE_SLOTS * sizeof(void*)));
  bool nameFailed = false;
  if (context->workSpaceTable) context->logFileName = imgCopyText(logFileName, &nameFailed);
  // Either failure undoes everything, so a caller gets a complete context or null.
  if (!context->workSpaceTable || nameFailed) {
    imgHeapFree(context->workSpaceTable);
    imgHeapFree(context);
    return nullptr;
  }
  context->workSpaceSlots = IPI_WORKSPACE_SLOTS;
  // Naming a log file switches reporting on, again after the defaults have been set.
  if (context->logFileName) context->attributes.errorReportingState = 1;
  return context;
}

ZUN_EXPORT int Ipi001(ImgContext context) {
  if (imgCheckContext(context) != IPI_NO_ERROR) return IPI_INVALID_HANDLE;
  // Everything the context owns is released while it still counts as open and its fields are
  // intact; the record itself goes last.
  imgFreeObjectTree(context, context->firstObject);
  context->firstObject = nullptr;
  imgFreeWorkSpace(context);
  imgFreeIdTable(context);
  imgHeapFree(context->logFileName);
  // Wipes the magic and the state, so the memory no longer looks like an open context when it is
  // given back.
  std::memset(context, 0, sizeof *context);
  imgHeapFree(context);
  return IPI_NO_ERROR;
}

// Reading does not clear the code, so an old error can still be returned after a later call has
// succeeded.
ZUN_EXPORT int Ipi003b(ImgContext context) {
  return imgCheckContext(context) == IPI_NO_ERROR ? context->lastError : IPI_INVALID_HANDLE;
}
