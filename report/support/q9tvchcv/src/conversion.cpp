// Conversion handles: whole buffers between Shift-JIS (the system's ANSI
// code page), UTF-8 and UCS-2 in either byte order, through the system's
// converters with no flags and no default character. The library checks no
// sequence itself: what the converter does with an invalid one stands.
#include <climits>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "filelayer/file_layer.h"
#include "q9tvchcv/char_conv.h"
#include "trace.h"
#include "w32base/errors.h"
#include "w32base/text.h"

using q9tvchcv::traceRefused;
using q9tvchcv::traceSystemCall;

namespace {

enum class Code { None, Sjis, Utf8, Ucs2Be, Ucs2Le };

// Names compare byte for byte, case and length included.
Code codeNamed(const char* name) {
  std::string_view n = name;
  if (n == "sjis") return Code::Sjis;
  if (n == "UTF8") return Code::Utf8;
  if (n == "UCS2") return Code::Ucs2Be;
  if (n == "UCS2LE") return Code::Ucs2Le;
  return Code::None;
}

bool isUcs2(Code c) { return c == Code::Ucs2Be || c == Code::Ucs2Le; }

// Every pair between different codes but the two UCS-2 orders.
bool routeExists(Code from, Code to) {
  if (from == Code::None || to == Code::None || from == to) return false;
  return !(isUcs2(from) && isUcs2(to));
}

// The outcome of one route: the result's length in bytes, or a status.
struct Result {
  int status = PRCV_STATUS_OK;
  size_t length = 0;
};

int converterStatus() {
  return GetLastError() == ERROR_INSUFFICIENT_BUFFER ? PRCV_STATUS_OUTPUT_TOO_SMALL : PRCV_STATUS_CONVERTER_FAILED;
}

// A converter given no room would only measure: with no room, a result that
// is not empty does not fit.
int measuredFailure(int needed) {
  if (needed > 0) SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return converterStatus();
}

// Multi-byte text to UTF-16 units in out (room in units); the unit count, or
// 0 with status set.
int widen(UINT codePage, const char* text, size_t bytes, char16_t* out, size_t room, int& status) {
  if (bytes > INT_MAX || room > INT_MAX) {
    status = PRCV_STATUS_INVALID_ARGUMENT;
    return 0;
  }
  if (room == 0) {
    status = measuredFailure(MultiByteToWideChar(codePage, 0, text, static_cast<int>(bytes), nullptr, 0));
    return 0;
  }
  int n = MultiByteToWideChar(codePage, 0, text, static_cast<int>(bytes), out, static_cast<int>(room));
  if (n == 0) status = converterStatus();
  return n;
}

int narrow(UINT codePage, const char16_t* units, size_t count, char* out, size_t room, int& status) {
  if (count > INT_MAX || room > INT_MAX) {
    status = PRCV_STATUS_INVALID_ARGUMENT;
    return 0;
  }
  if (room == 0) {
    status =
        measuredFailure(WideCharToMultiByte(codePage, 0, units, static_cast<int>(count), nullptr, 0, nullptr, nullptr));
    return 0;
  }
  int n =
      WideCharToMultiByte(codePage, 0, units, static_cast<int>(count), out, static_cast<int>(room), nullptr, nullptr);
  if (n == 0) status = converterStatus();
  return n;
}

void swapPairs(char* bytes, size_t count) {
  for (size_t i = 0; i + 1 < count; i += 2) std::swap(bytes[i], bytes[i + 1]);
}

bool startsWith(const char* bytes, size_t count, std::string_view mark) {
  return count >= mark.size() && std::memcmp(bytes, mark.data(), mark.size()) == 0;
}

// The byte-order mark of a code, as bytes in that code.
std::string_view markOf(Code c) {
  switch (c) {
    case Code::Utf8:
      return {"\xEF\xBB\xBF", 3};
    case Code::Ucs2Be:
      return {"\xFE\xFF", 2};
    case Code::Ucs2Le:
      return {"\xFF\xFE", 2};
    default:
      return {};
  }
}

// Passes over a byte-order mark of the input's own order.
void skipInputMark(Code from, char*& input, size_t& left) {
  std::string_view mark = markOf(from);
  if (mark.empty() || !startsWith(input, left, mark)) return;
  input += mark.size();
  left -= mark.size();
}

// A work buffer of one call, freed keeping the converter's error.
class WorkBuffer {
 public:
  WorkBuffer() = default;
  WorkBuffer(const WorkBuffer&) = delete;
  WorkBuffer& operator=(const WorkBuffer&) = delete;
  ~WorkBuffer() {
    DWORD kept = GetLastError();
    SubPrmkCallWin32API_free(block_);
    SetLastError(kept);
  }
  // False (status 2 and a record) when the memory cannot be had.
  bool allocate(size_t bytes, int& status, DWORD position) {
    block_ = SubPrmkCallWin32API_malloc(bytes == 0 ? 1 : bytes);
    if (block_) return true;
    status = PRCV_STATUS_NO_MEMORY;
    traceSystemCall(PRCV_GROUP_CONVERSION, position);
    return false;
  }
  char* bytes() const { return static_cast<char*>(block_); }
  char16_t* units() const { return static_cast<char16_t*>(block_); }

 private:
  void* block_ = nullptr;
};

UINT codePageOf(Code c) { return c == Code::Utf8 ? CP_UTF8 : CP_ACP; }

// Copies a result to the output, less a leading mark of the output's code.
size_t deliver(Code to, const char* result, size_t length, char* output) {
  size_t skip = startsWith(result, length, markOf(to)) ? markOf(to).size() : 0;
  std::memcpy(output, result + skip, length - skip);
  return length - skip;
}

// Shift-JIS or UTF-8 input to UCS-2, built in a work buffer as large as the
// output room.
Result widenToUcs2(Code from, Code to, const char* input, size_t inputBytes, char* output, size_t room) {
  Result r;
  WorkBuffer work;
  if (!work.allocate(room, r.status, 10)) return r;
  int n = widen(codePageOf(from), input, inputBytes, work.units(), room / 2, r.status);
  if (n == 0) return r;
  size_t bytes = static_cast<size_t>(n) * 2;
  if (to == Code::Ucs2Be) swapPairs(work.bytes(), bytes);
  r.length = deliver(to, work.bytes(), bytes, output);
  return r;
}

// UTF-16 units to Shift-JIS (straight into the output) or UTF-8 (through a
// work buffer as large as the output room).
Result narrowUnits(Code to, const char16_t* units, size_t count, char* output, size_t room) {
  Result r;
  if (count == 0) {
    // Nothing left for the converter, which refuses an empty input.
    r.status = PRCV_STATUS_CONVERTER_FAILED;
    return r;
  }
  if (to == Code::Sjis) {
    r.length = static_cast<size_t>(narrow(CP_ACP, units, count, output, room, r.status));
    return r;
  }
  WorkBuffer work;
  if (!work.allocate(room, r.status, 11)) return r;
  int n = narrow(CP_UTF8, units, count, work.bytes(), room, r.status);
  if (n > 0) r.length = deliver(to, work.bytes(), static_cast<size_t>(n), output);
  return r;
}

Result convert(Code from, Code to, const char* input, size_t inputBytes, char* output, size_t room) {
  if (isUcs2(to)) return widenToUcs2(from, to, input, inputBytes, output, room);
  Result r;
  WorkBuffer work;
  if (isUcs2(from)) {
    size_t count = inputBytes / 2;
    // The converter reads whole 16-bit units: input at an odd address is
    // read from an aligned copy.
    if (reinterpret_cast<uintptr_t>(input) % alignof(char16_t) == 0) {
      return narrowUnits(to, reinterpret_cast<const char16_t*>(input), count, output, room);
    }
    if (!work.allocate(count * 2, r.status, 12)) return r;
    std::memcpy(work.bytes(), input, count * 2);
    return narrowUnits(to, work.units(), count, output, room);
  }
  // Between Shift-JIS and UTF-8 through a UTF-16 buffer.
  size_t wideBytes = 3 * inputBytes + 3;
  if (!work.allocate(wideBytes, r.status, 13)) return r;
  int n = widen(codePageOf(from), input, inputBytes, work.units(), wideBytes / 2, r.status);
  if (n == 0) return r;
  return narrowUnits(to, work.units(), static_cast<size_t>(n), output, room);
}

}  // namespace

ZUN_EXPORT PrCvHandle* PrCvStartCharConv(const char* toCode, const char* fromCode, int* status) {
  if (!status) {
    traceRefused(PRCV_GROUP_CONVERSION, 1, ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  *status = PRCV_STATUS_OK;
  if (!toCode || !fromCode) {
    *status = PRCV_STATUS_INVALID_ARGUMENT;
    traceRefused(PRCV_GROUP_CONVERSION, 2, ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* pair = static_cast<PrCvCodePair*>(SubPrmkCallWin32API_malloc(sizeof(PrCvCodePair)));
  if (!pair) {
    *status = PRCV_STATUS_NO_MEMORY;
    traceSystemCall(PRCV_GROUP_CONVERSION, 3);
    return nullptr;
  }
  pair->toCode = toCode;
  pair->fromCode = fromCode;
  auto* handle = static_cast<PrCvHandle*>(Zun1Win32_malloc(sizeof(PrCvHandle)));
  if (!handle) {
    *status = PRCV_STATUS_NO_MEMORY;
    traceSystemCall(PRCV_GROUP_CONVERSION, 4);
    SubPrmkCallWin32API_free(pair);
    return nullptr;
  }
  handle->pair = pair;
  q9tvchcv::traceHandleMade(fromCode, toCode);
  return handle;
}

ZUN_EXPORT int PrCvCharConv(PrCvHandle* handle, char** input, size_t* inputLeft, char** output, size_t* outputLeft,
                            int* status) {
  if (!status) {
    traceRefused(PRCV_GROUP_CONVERSION, 5, ERROR_INVALID_PARAMETER);
    return -1;
  }
  *status = PRCV_STATUS_OK;
  if (!handle || !handle->pair || !input || !*input || !inputLeft || !output || !*output || !outputLeft) {
    *status = PRCV_STATUS_INVALID_ARGUMENT;
    traceRefused(PRCV_GROUP_CONVERSION, 6, ERROR_INVALID_PARAMETER);
    return -1;
  }
  Code from = codeNamed(handle->pair->fromCode);
  Code to = codeNamed(handle->pair->toCode);
  if (!routeExists(from, to)) {
    *status = PRCV_STATUS_INVALID_ARGUMENT;
    traceRefused(PRCV_GROUP_CONVERSION, 7, ERROR_INVALID_PARAMETER);
    return -1;
  }
  skipInputMark(from, *input, *inputLeft);
  if (from == Code::Ucs2Be) swapPairs(*input, *inputLeft);
  Result r = convert(from, to, *input, *inputLeft, *output, *outputLeft);
  if (r.status != PRCV_STATUS_OK) {
    *status = r.status;
    return -1;
  }
  *input += *inputLeft;
  *inputLeft = 0;
  *output += r.length;
  *outputLeft -= r.length;
  // A result that was only a byte-order mark is dropped to nothing.
  return r.length == 0 ? -1 : static_cast<int>(r.length);
}

ZUN_EXPORT void PrCvEndCharConv(PrCvHandle* handle) {
  if (!handle) {
    traceRefused(PRCV_GROUP_CONVERSION, 8, ERROR_INVALID_HANDLE);
    return;
  }
  SubPrmkCallWin32API_free(handle->pair);
  Zun1Win32_free(handle);
}
