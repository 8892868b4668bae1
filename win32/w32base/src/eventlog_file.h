// The bytes of an event log file that the writer (eventlog.cpp) and the
// reader (eventlog_read.cpp) both know: the file header, the framing of a
// record by its two lengths, and where each log's file lives.
// docs/event-log.md describes the layout.
#pragma once

#include <sys/types.h>

#include <string>

#include "internal.h"

namespace zun::evt {

constexpr DWORD kSignature = 0x654c664cu;  // "LfLe"
constexpr DWORD kFileHeaderSize = 0x30;
constexpr DWORD kRecordHeaderSize = 56;
constexpr DWORD kMinimumRecordSize = kRecordHeaderSize + 4;
constexpr DWORD kServerUnavailable = 1722;  // the name of another computer

inline void put32(std::string& out, size_t at, DWORD v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

inline DWORD get32(const unsigned char* p) {
  return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
         static_cast<DWORD>(p[3]) << 24;
}

// Reads size bytes at offset at, retrying after a signal; false on an error
// or when the file ends first.
bool readAt(int fd, void* buffer, size_t size, off_t at);

// The header of a log that holds no record yet.
std::string encodeFileHeader();

// True when the file starts with the header of one of our logs.
bool headerIsOurs(int fd);

// The record at offset, when it is whole and framed by its two lengths
// within fileSize bytes: its number and length.
bool recordAt(int fd, off_t offset, off_t fileSize, DWORD& number, DWORD& length);

// $ZUN_HOME/log/<log>.evt
std::string logPath(const std::string& log);

}  // namespace zun::evt
