// The event log file layout shared by its writer and its reader.
#include "eventlog_file.h"

#include <unistd.h>

#include <cerrno>

namespace zun::evt {

// Builds and checks the framing of a log file: a fixed header, then records that carry their
// length at both ends. The checks read through readAt, whose pread leaves the descriptor's file
// position alone.
bool readAt(int fd, void* buffer, size_t size, off_t at) {
  auto* p = static_cast<char*>(buffer);
  while (size > 0) {
    ssize_t n = pread(fd, p, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
    at += n;
  }
  return true;
}

std::string encodeFileHeader() {
  std::string header(kFileHeaderSize, '\0');
  put32(header, 0, kFileHeaderSize);
  put32(header, 4, kSignature);
  put32(header, 8, 1);                 // major version
  put32(header, 12, 1);                // minor version
  put32(header, 16, kFileHeaderSize);  // the first record
  put32(header, 44, kFileHeaderSize);
  return header;
}

bool headerIsOurs(int fd) {
  unsigned char head[8];
  return readAt(fd, head, sizeof head, 0) && get32(head) == kFileHeaderSize && get32(head + 4) == kSignature;
}

bool recordAt(int fd, off_t offset, off_t fileSize, DWORD& number, DWORD& length) {
  unsigned char head[12];
  // The smallest record is 60 bytes, so one at offset 48 needs a file of at least 108.
  if (offset + static_cast<off_t>(kMinimumRecordSize) > fileSize || !readAt(fd, head, sizeof head, offset)) {
    return false;
  }
  length = get32(head);
  // The lower bound also keeps callers that step by length moving forward; a zero length would
  // hold them at one offset.
  if (length < kMinimumRecordSize || length % 4 || get32(head + 4) != kSignature ||
      offset + static_cast<off_t>(length) > fileSize) {
    return false;
  }
  unsigned char tail[4];
  // On failure number is untouched, but length may already hold the rejected value.
  if (!readAt(fd, tail, 4, offset + length - 4) || get32(tail) != length) return false;
  number = get32(head + 8);
  return true;
}

std::string logPath(const std::string& log) { return homeDirectory() + "/log/" + log + ".evt"; }

}  // namespace zun::evt
