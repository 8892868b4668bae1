// The developer diagnostics of the display engine: the return-code box that
// DOLMERR switches on, the environment reads, the exception dump and the
// memory-error log, and the small wrappers the session half uses.
#include <cstdio>
#include <cstring>

#include "session_calls.h"
#include "texts_ja.h"
#include "window_layer.h"

namespace {

// Replaced by each exception dump, whereas the memory-error log below is appended to.
constexpr char kDumpFile[] = "C:\\DolmDump.TXT";
constexpr char kMemErrorFile[] = "C:\\DolmMemErr.TXT";
// Room for 65 return codes of two characters each.
constexpr DWORD kDolmErrMaxChars = 130;
constexpr size_t kTitleMaxChars = 200;

// The values are indexes into kTextsJa, so their order must match that table. Four kind texts
// start at kKindInput.
enum Text {
  kMessageKind = 0,
  kWindowTitle = 1,
  kFunctionNumber = 2,
  kLabelWct = 3,
  kLabelPct = 4,
  kLabelRpb = 5,
  kLabelDcom = 6,
  kMemErrorRecord = 7,
  kKindInput = 8,
};

const char* text(int n) { return kTextsJa[n].text; }

// The site of the last return code set on this thread.
thread_local int tLastSite = 0;

// Writes a formatted text; the dumps never report a failure.
template <class... Args>
void writeFormatted(HANDLE file, const char* format, Args... args) {
  // Longer texts are cut: snprintf returns the full length even when it does not fit, so at most
  // 1023 characters are written, without the terminator.
  char line[1024];
  const int n = std::snprintf(line, sizeof line, format, args...);
  if (n <= 0) return;
  DWORD written = 0;
  WriteFile(file, line, static_cast<DWORD>(n < int(sizeof line) ? n : int(sizeof line) - 1), &written, nullptr);
}

void writeExceptionRecord(HANDLE file, const EXCEPTION_RECORD* record) {
  MdwWriteText(file, "EXCEPTION_RECORD\n");
  writeFormatted(file, "\tExceptionCode\t\t= %lu\n", static_cast<unsigned long>(record->ExceptionCode));
  writeFormatted(file, "\tExceptionFlags\t\t= %lu\n", static_cast<unsigned long>(record->ExceptionFlags));
  // These casts need pointers no wider than unsigned long, which holds in a 32-bit Windows build.
  writeFormatted(file, "\tExceptionRecord\t\t= %08lx\n", reinterpret_cast<unsigned long>(record->ExceptionRecord));
  writeFormatted(file, "\tExceptionAddress\t= %08lx\n", reinterpret_cast<unsigned long>(record->ExceptionAddress));
  writeFormatted(file, "\tNumberParameters\t= %lu\n", static_cast<unsigned long>(record->NumberParameters));
  // Writes the whole array, whatever the count is; the NumberParameters line above tells how many
  // entries carry a value.
  for (int i = 0; i < EXCEPTION_MAXIMUM_PARAMETERS; ++i) {
    writeFormatted(file, "\tExceptionInformation[%d]\t= %08lx\n", i,
                   static_cast<unsigned long>(record->ExceptionInformation[i]));
  }
}

// Without a valid window the title stays empty, but its label and line end are still written.
void writeWindowTitle(HANDLE file, HWND window) {
  char title[kTitleMaxChars + 1] = {};
  if (window && IsWindow(window)) GetWindowTextA(window, title, sizeof title);
  MdwWriteText(file, text(kWindowTitle));
  MdwWriteText(file, title);
  MdwWriteText(file, "\n");
}

// Control characters and the space become a space, so a zero or a line feed cannot break a dump
// row. Bytes from 0x21 up go out unchanged.
char printable(BYTE c) { return c < '!' ? ' ' : static_cast<char>(c); }

// The tests run from left to right: the tag is checked before the frame window is read, and the
// window must still exist.
bool isLiveSession(const WCT* session) {
  return session && std::memcmp(session->links.tag, "WCT ", 4) == 0 && session->frameWindow &&
         IsWindow(session->frameWindow);
}

}  // namespace

int MdwReportReturnCode(const char* code, int site) {
  // Kept before DOLMERR is looked at, so the exception dump can name the last site even when the
  // box is switched off.
  tLastSite = site;
  const DWORD size = GetEnvironmentVariableA("DOLMERR", nullptr, 0);
  // The size counts the end: 1 to 130 characters are looked at.
  if (size == 0 || size - 1 > kDolmErrMaxChars) return 0;
  char codes[kDolmErrMaxChars + 1] = {};
  const DWORD length = GetEnvironmentVariableA("DOLMERR", codes, sizeof codes);
  // DOLMERR is a row of two-character codes without separators, compared at even positions only:
  // "ABCD" matches AB and CD but not BC. A single character left at the end is ignored.
  for (DWORD i = 0; i + 1 < length; i += 2) {
    if (codes[i] != code[0] || codes[i + 1] != code[1]) continue;
    char message[64];
    std::snprintf(message, sizeof message, "Return Code %c%c was set at %d", code[0], code[1], site);
    // Only the first match shows a box. It waits for the user, and its answer is returned; 0 means
    // that no box was shown.
    return MessageBoxA(nullptr, message, "Please tell this information to the developer of Dolm", MB_OK);
  }
  return 0;
}

// The length includes the terminator, so it can be used directly as the buffer size for
// MdwGetSearchDirs; 0 means the variable is not set.
DWORD MdwSearchDirsLength() { return GetEnvironmentVariableA("DOLMDIR", nullptr, 0); }
DWORD MdwGetSearchDirs(char* buffer, DWORD size) { return GetEnvironmentVariableA("DOLMDIR", buffer, size); }
DWORD MdwGetEnv(const char* name, char* buffer, DWORD size) { return GetEnvironmentVariableA(name, buffer, size); }
int MdwGetSystemCodeType() { return 1; }
int MdwCheckItemWindow(HWND) { return 0; }
void MdwSetFailCode(WORD code) { MdwState().lastFailCode = code; }
WORD MdwGetFailCode() { return MdwState().lastFailCode; }
DWORD MdwGetCurrentThreadId() { return GetCurrentThreadId(); }
DWORD MdwGetCurrentDirectory(DWORD size, char* buffer) { return GetCurrentDirectoryA(size, buffer); }
// The box has no owner window, so it does not disable the engine's windows while it is open.
int MdwMessageBox(const char* message, const char* caption) { return MessageBoxA(nullptr, message, caption, MB_OK); }

LONG MdwGetLocalTime(MdDateTime* record) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  *record = {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
  return 0;
}

// Writes the text as it stands, not as a format, so a percent sign in a window title does no harm.
void MdwWriteText(HANDLE file, const char* line) {
  DWORD written = 0;
  WriteFile(file, line, static_cast<DWORD>(std::strlen(line)), &written, nullptr);
}

// A null block still gets its label, which shows in the dump that there was none.
void MdwDumpBlock(HANDLE file, const char* label, const void* block, size_t size) {
  MdwWriteText(file, "\n");
  MdwWriteText(file, label);
  MdwWriteText(file, "\n");
  if (!block) return;
  const auto* b = static_cast<const BYTE*>(block);
  // The bound keeps the sixteen reads of a row inside the block: a 32-byte block gives rows at 0
  // and 16.
  for (size_t at = 0; at + 16 <= size; at += 16, b += 16) {
    writeFormatted(file,
                   "\t%02x %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x : "
                   "%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c\n",
                   b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15],
                   printable(b[0]), printable(b[1]), printable(b[2]), printable(b[3]), printable(b[4]), printable(b[5]),
                   printable(b[6]), printable(b[7]), printable(b[8]), printable(b[9]), printable(b[10]),
                   printable(b[11]), printable(b[12]), printable(b[13]), printable(b[14]), printable(b[15]));
  }
}

void MdwWriteExceptionDump(WCT* session, const EXCEPTION_RECORD* record, WORD code, PCT* block,
                           const MdRequestNode* event) {
  // Taken before any other call, because a return code reported on this thread by a later one
  // would overwrite it. The value is per thread, so the dump must be written on the thread that
  // failed.
  const int function = tLastSite;
  DeleteFileA(kDumpFile);
  DWORD size = 0;
  const MdFile opened = MdwOpenFile(kDumpFile, &size, MD_OPEN_CREATE | MD_OPEN_READ | MD_OPEN_WRITE, session);
  if (opened == MD_FILE_FAILED) return;
  HANDLE file = reinterpret_cast<HANDLE>(opened);
  // The handle is in the state only while the dump is open, and is cleared once the file is
  // closed.
  MdwState().dumpHandle = file;
  writeExceptionRecord(file, record);
  writeFormatted(file, text(kMessageKind), static_cast<unsigned>(code));
  if (session) writeWindowTitle(file, session->frameWindow);
  writeFormatted(file, text(kFunctionNumber), function);
  MdwDumpBlock(file, text(kLabelWct), session, sizeof(WCT));
  MdwDumpBlock(file, text(kLabelPct), block, sizeof(PCT));
  MdwDumpBlock(file, text(kLabelRpb), event, sizeof(MdRequestNode));
  // The feedback area is reached through the session, so without a session only the label is
  // written.
  MdwDumpBlock(file, text(kLabelDcom), session ? session->currentFeedback : nullptr, sizeof(MpFeedbackArea));
  MdfDumpWindowForm(file, block);
  MdwCloseFile(opened);
  MdwState().dumpHandle = nullptr;
}

void MdwWriteMemErrorLog(WCT* session, const char* tableName, const void* table, int kind, PCT* block) {
  char title[kTitleMaxChars + 1] = {};
  // The session may be the damaged part here, so its window is used only after the tag and window
  // checks.
  if (isLiveSession(session)) GetWindowTextA(session->frameWindow, title, sizeof title);
  char form[8];
  MdfShownFormName(block, form);
  MdDateTime now;
  MdwGetLocalTime(&now);
  // Fourteen digits and the terminator. The remainders below hold each field to its width, so
  // month 3 gives "03" and the text cannot outgrow the buffer.
  char digits[15];
  std::snprintf(digits, sizeof digits, "%04u%02u%02u%02u%02u%02u", now.year % 10000u, now.month % 100u, now.day % 100u,
                now.hour % 100u, now.minute % 100u, now.second % 100u);
  BYTE head[16] = {};
  // A table that is given must have at least 16 readable bytes; for null the log shows zeros.
  if (table) std::memcpy(head, table, sizeof head);
  // Kinds 0 to 2 take texts 8 to 10, any other value text 11.
  const char* kindText = text(kKindInput + (kind >= 0 && kind <= 2 ? kind : 3));
  char record[1024];
  const int n =
      std::snprintf(record, sizeof record, text(kMemErrorRecord), digits[0], digits[1], digits[2], digits[3], digits[4],
                    digits[5], digits[6], digits[7], digits[8], digits[9], digits[10], digits[11], digits[12],
                    digits[13], title, form[0], form[1], form[2], form[3], form[4], form[5], form[6], form[7], kindText,
                    tableName ? tableName : "", head[0], head[1], head[2], head[3], head[4], head[5], head[6], head[7],
                    head[8], head[9], head[10], head[11], head[12], head[13], head[14], head[15]);
  if (n <= 0) return;
  DWORD size = 0;
  // The existing log is opened first without MD_OPEN_CREATE, and a new one is created only when
  // that fails.
  MdFile file = MdwOpenFile(kMemErrorFile, &size, MD_OPEN_READ | MD_OPEN_WRITE, session);
  if (file == MD_FILE_FAILED)
    file = MdwOpenFile(kMemErrorFile, &size, MD_OPEN_CREATE | MD_OPEN_READ | MD_OPEN_WRITE, session);
  if (file == MD_FILE_FAILED) return;
  // Moves to the end, so the new record follows the earlier ones instead of overwriting them.
  MdwSeekFile(file, 0, FILE_END);
  const MdFileTransfer transfer{file, record, static_cast<DWORD>(n < int(sizeof record) ? n : int(sizeof record) - 1)};
  MdwWriteFile(&transfer);
  MdwCloseFile(file);
}
