// The viewer call: after a job that wrote preview metafiles the close starts
// the viewer program on the job's files, and in preview mode 2 waits for it
// while the thread's window messages keep flowing.
#include <cstdio>
#include <cstring>

#include "winprinter.h"

namespace {

constexpr DWORD kCommandLineSize = 4160;
// The exit code Windows reports for a process that is still running; the wait loop below goes on
// as long as it reads this value.
constexpr DWORD kStillActive = 259;
constexpr DWORD kLogFailedJob = 1u << 26;
constexpr DWORD kLogViewerStarted = 1u << 28;

void fail(MpStatusContext* s, const char* code, WORD detail, DWORD error, const char* callee) {
  mpWinStatus(s, code, detail, error);
  MP_TRACE(s, "mpfpv_callviewer", callee, error);
}

// Disk full, memory or another error, each with its status and detail.
void classified(MpStatusContext* s, DWORD error, WORD disk, WORD memory, const char* other, WORD otherDetail,
                const char* callee) {
  const int kind = ExMpComErrorChk(error);
  if (kind == 1)  // disk full
    fail(s, "20", disk, error, callee);
  else if (kind == 2)  // memory
    fail(s, "21", memory, error, callee);
  else
    fail(s, other, otherDetail, error, callee);
}

// Both the current and the saved status must be good, so an error kept from an earlier step also
// stops the viewer from starting.
bool statusOk(const MpStatusContext* s) { return mpIsOk(s->status) && mpIsOk(s->savedStatus); }

// Takes messages for any window of the calling thread and returns as soon as the queue is empty,
// so it never blocks.
void pumpMessages() {
  DWORD error = 0;
  MSG message;
  while (ExApi_PeekMessage(&message, nullptr, 0, 0, PM_REMOVE, &error)) {
    ExApi_TranslateMessage(&message, &error);
    ExApi_DispatchMessage(&message, &error);
  }
}

}  // namespace

// Null names become empty quoted arguments. A result that would be cut off counts as failure, so
// the caller gets -1 and not a shortened line.
int mpViewerCommandLine(char* out, size_t size, const char* program, const DITBL* d, DWORD logFlags) {
  int n = std::snprintf(out, size, "%s -i\"%s\" -pi\"%s\" -f\"%s\" %s %s %s -e\"%s\" -ep\"%d\" %s", program,
                        d->jobFile ? d->jobFile : "", d->environmentCopy ? d->environmentCopy : "",
                        d->jobFolder ? d->jobFolder : "", "-p", "", "-w", "pvw", int(d->pageCounter), "");
  if (n < 0 || size_t(n) >= size) return -1;
  // Writes at offset n and moves it on; n turns to -1 when the option does not fit. No append may
  // follow that, which is why the loop below tests n first.
  auto append = [&](const char* option) {
    const int m = std::snprintf(out + n, size - size_t(n), "%s", option);
    n = m < 0 || size_t(n + m) >= size ? -1 : n + m;
  };
  // Bit 27 wins over bit 31, and either one suppresses the four low bits. With only bits 0 and 2
  // set (0x5), the line gains " -xe -xf".
  if (logFlags & (1u << 27)) {
    append(" -xa");
  } else if (logFlags & (1u << 31)) {
    append(" -x1");
  } else {
    const char* options[4] = {" -xe", " -xp", " -xf", " -xt"};
    for (int bit = 0; bit < 4 && n >= 0; ++bit)
      if (logFlags & (1u << bit)) append(options[bit]);
  }
  return n < 0 ? -1 : 0;
}

int mpfpv_callviewer(DITBL* d, DEVTBL*) {
  MpStatusContext* s = d->statusContext;
  const DWORD logFlags = s->log ? mpLogFlags(s->log) : 0;
  if (d->previewMode == 0 || d->previewMode == 3 || (logFlags & kLogFailedJob) || !statusOk(s)) return 0;
  if (d->previewFileFailed) {
    classified(s, d->previewFileError, 0x0222, 0x0223, "18", 0x0220, "PreviewFileAcs");
    return -1;
  }
  // 99999 still passes; 100000 ends with status "9N" before anything is allocated.
  if (d->pageCounter > 99999) {
    fail(s, "9N", 0x0221, 0, "PreviewFileAcs");
    return -1;
  }
  const char* program = ExMpModGetName(d->module, 37);
  // Without a program name the call is only traced and returns 0, so the job does not fail for it.
  if (!program || !*program) {
    MP_TRACE(s, "mpfpv_callviewer", "ExMpModGetName", 37);
    return 0;
  }
  DWORD error = 0;
  HGLOBAL memory = ExMpMemAlloc(kCommandLineSize, &error);
  auto* line = memory ? static_cast<char*>(ExMpMemLock(memory, &error)) : nullptr;
  if (!line) {
    if (memory) ExMpMemFree(memory);
    fail(s, "21", 0x0220, error, "ExMpMemAlloc or ExMpMemLock");
    return -1;
  }
  // Every exit from here on must call this once, after the last use of the line.
  auto release = [memory] {
    ExMpMemUnlock(memory);
    ExMpMemFree(memory);
  };
  if (mpViewerCommandLine(line, kCommandLineSize, program, d, logFlags) < 0) {
    release();
    fail(s, "9N", 0x0220, ERROR_INSUFFICIENT_BUFFER, "ExApi_CreateProcess");
    return -1;
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  // Windows ignores wShowWindow unless this flag is set.
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION process{};
  if (!ExApi_CreateProcess(nullptr, line, nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &startup,
                           &process, &error)) {
    release();
    classified(s, error, 0x0220, 0x0221, "9N", 0x0220, "ExApi_CreateProcess");
    return -1;
  }
  if (s->log) mpLogSetFlags(s->log, logFlags | kLogViewerStarted);
  int result = 0;
  if (d->previewMode == 2) {
    ExApi_WaitForInputIdle(process.hProcess, INFINITE, &error);
    // The 100 ms limit lets messages be handled between waits. A timeout is no error: the exit
    // code alone decides whether to go round again.
    for (DWORD code = kStillActive; process.hProcess && code == kStillActive;) {
      pumpMessages();
      const DWORD waited = ExApi_WaitForSingleObject(process.hProcess, 100, &error);
      if (waited == WAIT_FAILED || !ExApi_GetExitCodeProcess(process.hProcess, &code, &error)) {
        classified(s, error, 0x0221, 0x0222, "68", 0x0224, "ExApi_WaitForSingleObject or ExApi_GetExitCodeProcess");
        // Leaves the loop without returning, so the handles and the command line are still
        // released below.
        result = -1;
        break;
      }
    }
  }
  // Closing the handles does not end the viewer; outside mode 2 it runs on by itself.
  if (process.hThread) ExApi_CloseHandle(process.hThread, &error);
  if (process.hProcess) ExApi_CloseHandle(process.hProcess, &error);
  release();
  return result;
}
