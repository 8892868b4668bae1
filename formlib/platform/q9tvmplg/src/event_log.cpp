// Printer errors to the Windows event log, and copies of the resource files
// an output used into its log folder.
#include <cstring>
#include <string>

#include "log_internal.h"

namespace mplg {
namespace {

constexpr size_t kMessageLimit = 256;
constexpr size_t kPrinterIdLimit = 128;
// Includes the terminating zero, so the text itself holds at most 511 characters.
constexpr size_t kEventTextSize = 512;

// The message's first line, cut to 256 characters, ending in "\r\n".
std::string messageLine(const char* message) {
  std::string text = message ? std::string(message, strnlen(message, kMessageLimit)) : std::string();
  // Brings each ending to "\r\n": "abc" gains both characters, "abc\n" gains the "\r", and
  // "abc\r\n" stays. A null or empty message becomes a bare "\r\n". The size test comes first so
  // that a lone "\n" is not indexed before its start.
  if (text.empty() || text.back() != '\n') {
    text += "\r\n";
  } else if (text.size() == 1 || text[text.size() - 2] != '\r') {
    text.insert(text.size() - 1, "\r");
  }
  return text;
}

// An errorCode of 0x00053930 with both details 0 gives "90-0005-00000000-00000000": 0x39 is '9',
// 0x30 is '0', and the high half is the detail number 5.
std::string errorCodeLine(const LOGEVENT& event) {
  char code[3] = {};
  const char first = static_cast<char>((event.errorCode >> 8) & 0xFF);
  const char second = static_cast<char>(event.errorCode & 0xFF);
  // A leading zero byte is skipped.
  if (first) {
    code[0] = first;
    code[1] = second;
  } else {
    code[0] = second;
  }
  return format("ERROR CODE : %.2s-%.04x-%.08x-%.08x\r\n", code, event.errorCode >> 16, event.detail1,
                event.detail2);
}

WORD reportType(WORD eventType) {
  switch (eventType) {
    case 1:
      return EVENTLOG_ERROR_TYPE;
    case 2:
      return EVENTLOG_WARNING_TYPE;
    default:
      return EVENTLOG_INFORMATION_TYPE;
  }
}

}  // namespace
}  // namespace mplg

using namespace mplg;

ZUN_EXPORT int MpLog_EventlogOutDev(LOGEVENT* event) {
  // -2 stands for unusable input, here and at the source name below, and leaves errorWord
  // untouched. -1 means that the event log calls failed.
  if (!event || event->eventType >= 4) return -2;
  std::string text = messageLine(event->message) + errorCodeLine(*event);
  if (event->printerId && *event->printerId) {
    text += format("PRTID : %.128s\r\n", event->printerId);
  }
  static_assert(kPrinterIdLimit == 128, "the printer id's cut is in the pattern");
  // At most 258 characters of message, 40 of code line and 138 of printer line make 436, so the
  // present limits stay below the cut. It matters once a limit or a pattern grows.
  if (text.size() >= kEventTextSize) text.resize(kEventTextSize - 1);
  if (!event->sourceName || !*event->sourceName) return -2;
  HANDLE source = ExApi_RegisterEventSource(event->sourceName, &event->errorWord);
  if (!source) return -1;
  // Only the pointer is put in the array, so text must live until the report call has returned.
  LPCSTR strings[1] = {text.c_str()};
  const BOOL reported = ExApi_ReportEvent(source, reportType(event->eventType), 0, event->eventId, nullptr, 1, 0,
                                          strings, nullptr, &event->errorWord);
  DWORD deregistration = 0;
  ExApi_DeregisterEventSource(source, &deregistration);
  // An error from closing the source is passed on only when no earlier one is recorded. The return
  // value depends on the report alone.
  if (event->errorWord == 0) event->errorWord = deregistration;
  return reported ? 0 : -1;
}

// The file, a local path or a URL, is read through the file and URL access
// library and written into the log folder under its own name, replacing an
// earlier copy.
ZUN_EXPORT int MpLog_DownloadFile(LOGTBL* log, int, LPCSTR path) {
  if (!log || !path || !*path) return 0;
  DWORD error = 0;
  // The target path below is built from paths[0], which this call fills.
  if (!makeLogFolder(log, &error)) {
    MpLog_LogErrSet(log, error);
    return 0;
  }
  const ExMpUrlBinding* files = log->moduleContext->urlBinding;
  UraUrlOptions* options = log->moduleContext->urlOptions;
  const std::string target = std::string(log->paths[0]) + "\\" + fileNamePart(path);
  SetLastError(0);
  // The source is opened before the target because CREATE_ALWAYS empties an existing file: a
  // source that can't be opened leaves the earlier copy as it was.
  const UraHandle source = files->createFile(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                             FILE_ATTRIBUTE_NORMAL, nullptr, options);
  if (source == -1) {
    MpLog_LogErrSet(log, GetLastError());
    return 0;
  }
  const UraHandle copy = files->createFile(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                           FILE_ATTRIBUTE_NORMAL, nullptr, options);
  if (copy == -1) {
    MpLog_LogErrSet(log, GetLastError());
    files->closeHandle(source);
    return 0;
  }
  char buffer[16384];
  bool copied = true;
  for (;;) {
    DWORD got = 0, written = 0;
    if (!files->readFile(source, buffer, sizeof buffer, &got, nullptr)) {
      copied = false;
      break;
    }
    // A successful read of 0 bytes is the end of the file.
    if (got == 0) break;
    if (!files->writeFile(copy, buffer, got, &written, nullptr) || written != got) {
      copied = false;
      break;
    }
  }
  // Has to run before the handles are closed, since closing may change the last error. A short
  // write can fail without setting one, and then ERROR_WRITE_FAULT is saved instead of 0.
  if (!copied) MpLog_LogErrSet(log, GetLastError() ? GetLastError() : static_cast<DWORD>(ERROR_WRITE_FAULT));
  files->closeHandle(copy);
  files->closeHandle(source);
  return copied ? 1 : 0;
}
