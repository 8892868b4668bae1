// What the print log's writers share: texts, bounded formatting, the log
// folder and the append cycle of one record file.
#pragma once

#include <string>

#include "q9tvmplg/q9tvmplg.h"

namespace mplg {

// Every text of a record is formatted into at most this many bytes.
constexpr size_t kTextBufferSize = 4096;

// The Japanese text of the given number (code page 932), or "".
const char* ja(unsigned id);

// printf into a 4,096-byte buffer: a longer result is cut, never overrun.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
// Same with a pattern that is not a literal (a Japanese text).
std::string formatText(const char* pattern, ...);

// "0x" and an address in the fixed width of a pointer, upper-case hex.
std::string address(const void* p);

// One record file of a kind, open for appending from construction to close.
// ok() is false when the folder or the file could not be had; error()
// then says why.
class RecordFile {
 public:
  // makingFolder: opened by the folder making itself (the HED file).
  RecordFile(LOGTBL* log, int kind, bool makingFolder = false);
  ~RecordFile() { close(); }
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  bool ok() const { return open_; }
  DWORD error() const { return error_; }
  // Whether this open made the kind's file name (its first record).
  bool fresh() const { return fresh_; }
  // One write at the end of the file; false with error() on failure.
  bool write(const std::string& text) { return write(text.data(), text.size()); }
  bool write(const void* data, size_t size);
  bool seekEnd();
  void close();

 private:
  LOGTBL* log_;
  int kind_;
  bool open_ = false;
  bool fresh_ = false;
  DWORD error_ = 0;
};

// Whether `file` opened; when it did not, its error becomes the log's saved
// write error.
inline bool openedOrKept(LOGTBL* log, const RecordFile& file) {
  if (file.ok()) return true;
  MpLog_LogErrSet(log, file.error());
  return false;
}

// Makes the collection folder, the HED file and the log folder on the first
// record of an output; true when the log folder stands.
bool makeLogFolder(LOGTBL* log, DWORD* error);

// The file-name part of a path (after the last '\\' or '/').
std::string fileNamePart(const char* path);

}  // namespace mplg
