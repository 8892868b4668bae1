// Documents written through a printer handle as raw bytes: the bytes go to
// a partial file beside the output, which takes the output's name only
// when the document ends, so that no reader sees half a document.
#include <strings.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <optional>

#include "printer_store.h"

namespace zun::spool {

struct RawJob {
  std::mutex mutex;
  HANDLE file = INVALID_HANDLE_VALUE;
  std::string partPath, outputPath;
  DWORD id = 0;
  bool inPage = false;
  // A document for a CUPS queue: the partial file goes to the queue at the
  // end instead of becoming the output.
  std::optional<PrinterDescription> queue;
  DEVMODEA devmode{};
  std::string docName;
};

std::shared_ptr<RawJob> newRawJob() { return std::make_shared<RawJob>(); }

namespace {

void discard(RawJob& job) {
  if (job.file != INVALID_HANDLE_VALUE) CloseHandle(job.file);
  job.file = INVALID_HANDLE_VALUE;
  if (!job.partPath.empty()) DeleteFileA(job.partPath.c_str());
  job.partPath.clear();
  job.inPage = false;
}

bool inDocument(const RawJob& job) {
  if (job.file != INVALID_HANDLE_VALUE) return true;
  SetLastError(ERROR_SPL_NO_STARTDOC);
  return false;
}

// The folder part of a Windows or Linux path, with its separator.
std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Runs f on the document state of a printer handle.
template <class F>
auto withJob(HANDLE h, F&& f) -> decltype(f(std::declval<OpenedPrinter&>(), std::declval<RawJob&>())) {
  auto opened = openedPrinter(h);
  if (!opened) return {};
  std::lock_guard<std::mutex> lock(opened->job->mutex);
  return f(*opened, *opened->job);
}

DWORD startDoc(const OpenedPrinter& opened, RawJob& job, DWORD level, const DOC_INFO_1A* doc) {
  if (level != 1) {
    SetLastError(ERROR_INVALID_LEVEL);
    return 0;
  }
  if (!doc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (job.file != INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_PRINTER_STATE);
    return 0;
  }
  // Raw bytes are the page language of a PDF printer or a queue; pictures
  // take their pages from printer DCs.
  if (doc->pDatatype && strcasecmp(doc->pDatatype, "RAW") != 0) {
    SetLastError(ERROR_INVALID_DATATYPE);
    return 0;
  }
  // A queue's document with an output file of its own prints to that file.
  const bool toQueue = opened.printer.kind == PrinterKind::Cups && !(doc->pOutputFile && *doc->pOutputFile);
  if (opened.printer.kind == PrinterKind::Png) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  const DWORD id = nextJobId();
  const std::string output = toQueue ? outputFolder(opened.printer) + "raw-" + std::to_string(id)
                                     : rawOutputPath(opened.printer, *doc, id);
  char suffix[48];
  std::snprintf(suffix, sizeof(suffix), ".part-%lu-%lu", static_cast<unsigned long>(GetCurrentProcessId()),
                static_cast<unsigned long>(id));
  const std::string part = output + suffix;
  ZunRemoveDeadPartialFiles(folderOf(output).c_str());
  HANDLE file = CreateFileA(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  job.file = file;
  job.partPath = part;
  job.outputPath = output;
  job.id = id;
  job.inPage = false;
  job.queue = toQueue ? std::optional(opened.printer) : std::nullopt;
  job.devmode = opened.devmode;
  job.docName = doc->pDocName ? doc->pDocName : "";
  return id;
}

BOOL endDoc(RawJob& job) {
  if (!inDocument(job)) return FALSE;
  const BOOL closed = CloseHandle(job.file);
  job.file = INVALID_HANDLE_VALUE;
  if (job.queue) {
    const bool printed = closed && printRawOnQueue(*job.queue, job.devmode, job.docName, job.partPath);
    const DWORD error = GetLastError();
    discard(job);
    job.outputPath.clear();
    SetLastError(error);
    return printed ? TRUE : FALSE;
  }
  if (!closed || !MoveFileExA(job.partPath.c_str(), job.outputPath.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    const DWORD error = GetLastError();
    discard(job);
    SetLastError(error);
    return FALSE;
  }
  job.partPath.clear();
  job.inPage = false;
  return TRUE;
}

}  // namespace

void abandonJob(RawJob& job) {
  std::lock_guard<std::mutex> lock(job.mutex);
  discard(job);
}

}  // namespace zun::spool

using namespace zun::spool;

W32API DWORD WINAPI StartDocPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo) {
  if (ZunTestCallFails("StartDocPrinterA")) return 0;
  return withJob(hPrinter, [&](OpenedPrinter& opened, RawJob& job) -> DWORD {
    return startDoc(opened, job, Level, reinterpret_cast<const DOC_INFO_1A*>(pDocInfo));
  });
}

W32API BOOL WINAPI StartPagePrinter(HANDLE hPrinter) {
  return withJob(hPrinter, [](OpenedPrinter&, RawJob& job) -> BOOL {
    if (!inDocument(job)) return FALSE;
    if (job.inPage) {
      SetLastError(ERROR_INVALID_PRINTER_STATE);
      return FALSE;
    }
    job.inPage = true;
    return TRUE;
  });
}

W32API BOOL WINAPI EndPagePrinter(HANDLE hPrinter) {
  return withJob(hPrinter, [](OpenedPrinter&, RawJob& job) -> BOOL {
    if (!inDocument(job)) return FALSE;
    if (!job.inPage) {
      SetLastError(ERROR_INVALID_PRINTER_STATE);
      return FALSE;
    }
    job.inPage = false;
    return TRUE;
  });
}

W32API BOOL WINAPI WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
  if (pcWritten) *pcWritten = 0;
  if (ZunTestCallFails("WritePrinter")) return FALSE;
  return withJob(hPrinter, [&](OpenedPrinter&, RawJob& job) -> BOOL {
    if (!pcWritten || (!pBuf && cbBuf > 0)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    if (!inDocument(job)) return FALSE;
    DWORD written = 0;
    const BOOL ok = cbBuf == 0 || WriteFile(job.file, pBuf, cbBuf, &written, nullptr);
    *pcWritten = written;
    return ok;
  });
}

W32API BOOL WINAPI EndDocPrinter(HANDLE hPrinter) {
  return withJob(hPrinter, [](OpenedPrinter&, RawJob& job) -> BOOL { return endDoc(job); });
}

W32API BOOL WINAPI AbortPrinter(HANDLE hPrinter) {
  return withJob(hPrinter, [](OpenedPrinter&, RawJob& job) -> BOOL {
    if (!inDocument(job)) return FALSE;
    discard(job);
    return TRUE;
  });
}

W32API DWORD WINAPI ZunSpoolGetJobOutput(HANDLE hPrinter, LPSTR buffer, DWORD size) {
  return withJob(hPrinter, [&](OpenedPrinter&, RawJob& job) -> DWORD {
    const std::string& path = job.outputPath;
    if (buffer && size > 0) {
      const size_t n = std::min<size_t>(path.size(), size - 1);
      std::memcpy(buffer, path.data(), n);
      buffer[n] = '\0';
    }
    return static_cast<DWORD>(path.size());
  });
}
