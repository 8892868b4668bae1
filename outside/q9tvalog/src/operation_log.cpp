// The operation log writer. One record is one text line, appended with a
// single write to the day's file so that records of several processes do not
// mix; a record that cannot be written is dropped, since callers must never
// fail because of their log.
#include "q9tvalog/operation_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "w32base/errors.h"

namespace {

std::string homeFolder() {
  if (const char* home = std::getenv("ZUN_HOME"); home && *home) return home;
  const char* user = std::getenv("HOME");
  return std::string(user ? user : "") + "/.local/share/zun";
}

std::string tagText(DWORD tag) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    auto c = static_cast<unsigned char>(tag >> (8 * i));
    text += (c >= 0x21 && c < 0x7F) ? static_cast<char>(c) : '?';
  }
  return text;
}

// Texts are the caller's bytes (code page 932); only what would break the
// line or its quoting is escaped.
void appendQuoted(std::string& line, const char* text) {
  line += '"';
  for (const char* p = text; *p; ++p) {
    auto c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F || c == '"' || c == '\\') {
      char esc[5];
      std::snprintf(esc, sizeof esc, "\\x%02X", c);
      line += esc;
    } else {
      line += static_cast<char>(c);
    }
  }
  line += '"';
}

std::string stamp(std::tm& day) {
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  localtime_r(&seconds, &day);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", day.tm_year + 1900, day.tm_mon + 1,
                day.tm_mday, day.tm_hour, day.tm_min, day.tm_sec, static_cast<int>(millis));
  return text;
}

// The home and its log folder are private to the user (docs/home.md): a
// folder made here is 0700 and a day's file 0600, whatever the umask; what
// exists keeps its mode.
void makePrivateFolder(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0700) == 0) ::chmod(folder.c_str(), 0700);
}

int openDayFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::fchmod(fd, 0600);
    return fd;
  }
  return errno == EEXIST ? ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC) : -1;
}

void appendToDayFile(const std::tm& day, const std::string& line) {
  std::string folder = homeFolder() + "/log";
  makePrivateFolder(homeFolder());
  makePrivateFolder(folder);
  char name[64];
  std::snprintf(name, sizeof name, "/oplog-%04d%02d%02d.log", day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
  int fd = openDayFile(folder + name);
  if (fd < 0) return;
  ssize_t ignored = ::write(fd, line.data(), line.size());
  (void)ignored;
  ::close(fd);
}

}  // namespace

ZUN_EXPORT void QalgObsWriteA(const void* /*reserved*/, DWORD module, DWORD level, DWORD event, DWORD count, ...) {
  DWORD lastError = GetLastError();
  int savedErrno = errno;
  std::tm day{};
  std::string line = stamp(day);
  char fields[96];
  std::snprintf(fields, sizeof fields, "\t%d\t%ld\t%s\t%u\t%08X\t%u", static_cast<int>(::getpid()),
                static_cast<long>(::syscall(SYS_gettid)), tagText(module).c_str(), level, event, count);
  line += fields;
  va_list args;
  va_start(args, count);
  for (DWORD i = 0; i < count && i < QALG_MAX_PAIRS; ++i) {
    DWORD type = va_arg(args, DWORD);
    line += '\t';
    line += tagText(type);
    line += ':';
    if (type == QALG_TYPE_STRI) {
      const char* text = va_arg(args, const char*);
      if (text) {
        appendQuoted(line, text);
      } else {
        line += "NULL";
      }
    } else {
      DWORD value = va_arg(args, DWORD);
      if (type == QALG_TYPE_2BYT) value &= 0xFFFF;
      line += std::to_string(value);
    }
  }
  va_end(args);
  line += '\n';
  appendToDayFile(day, line);
  errno = savedErrno;
  SetLastError(lastError);
}
