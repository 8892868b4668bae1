// Any bytes as the Application event log file (with an odd first byte, the
// rest follows the layer's own file header): read forwards and backwards
// in buffers of a size the input chooses, and every record by its number.
// Each record handed out must frame itself within what the call returned,
// and the records read must be as many as the log counts.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "w32base/w32base.h"

namespace {

DWORD word(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | DWORD(p[3]) << 24; }

// The records of one read, their numbers appended to numbers.
void checkRecords(const std::vector<BYTE>& buffer, DWORD read, std::vector<DWORD>& numbers) {
  for (DWORD at = 0; at < read;) {
    if (read - at < 56) std::abort();
    const DWORD length = word(&buffer[at]);
    if (length < 56 || length % 4 || length > read - at || word(&buffer[at + length - 4]) != length) std::abort();
    numbers.push_back(word(&buffer[at + 8]));
    at += length;
  }
}

std::vector<DWORD> readAll(HANDLE log, DWORD direction, DWORD chunk) {
  std::vector<DWORD> numbers;
  std::vector<BYTE> buffer(chunk);
  for (int calls = 0; calls < 10000; ++calls) {
    DWORD read = 0, needed = 0;
    if (!ReadEventLogA(log, EVENTLOG_SEQUENTIAL_READ | direction, 0, buffer.data(), chunk, &read, &needed)) {
      if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= chunk || needed > (1u << 20)) break;
      buffer.resize(needed);
      chunk = needed;
      continue;
    }
    checkRecords(buffer, read, numbers);
  }
  return numbers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  std::string file;
  if (data[0] & 1) {
    const DWORD header[12] = {0x30, 0x654c664c, 1, 1, 0x30, 0, 0, 0, 0, 0, 0, 0x30};
    file.assign(reinterpret_cast<const char*>(header), sizeof header);
  }
  file.append(reinterpret_cast<const char*>(data + 2), size - 2);
  zun_fuzz::replaceFile(zun_fuzz::folder("log") + "/Application.evt", file.data(), file.size());
  const DWORD chunk = 56 + data[1] * 8u;

  HANDLE log = OpenEventLogA(nullptr, "Application");
  if (!log) std::abort();
  DWORD count = 0, oldest = 0;
  const bool counted = GetNumberOfEventLogRecords(log, &count);
  GetOldestEventLogRecord(log, &oldest);
  const std::vector<DWORD> forwards = readAll(log, EVENTLOG_FORWARDS_READ, chunk);
  CloseEventLog(log);
  log = OpenEventLogA(nullptr, "Application");
  const std::vector<DWORD> backwards = readAll(log, EVENTLOG_BACKWARDS_READ, chunk);
  if (counted && (forwards.size() != count || backwards.size() != count)) std::abort();
  std::vector<BYTE> buffer(0x10000);
  for (DWORD number : forwards) {
    DWORD read = 0, needed = 0;
    if (ReadEventLogA(log, EVENTLOG_SEEK_READ | EVENTLOG_FORWARDS_READ, number, buffer.data(),
                      static_cast<DWORD>(buffer.size()), &read, &needed)) {
      std::vector<DWORD> got;
      checkRecords(buffer, read, got);
      if (got.empty() || got[0] != number) std::abort();
    }
  }
  CloseEventLog(log);
  return 0;
}
