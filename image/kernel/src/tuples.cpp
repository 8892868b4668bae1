// Tuples: a few numbers that operators take as parameters, made from and
// read into the caller's memory.
#include <cstring>

#include "kernel.h"

namespace {

// A tuple whose entries fit a result buffer of capacity 32-bit words.
bool fitsWords(ImgContext context, ImgObject tuple, int capacity) {
  const ImgObjectRecord* r = imgCheckObject(context, tuple);
  if (!r) return false;
  // readWords passes no buffer size to Ipi605, so the number and width of the entries have to be
  // checked before the copy.
  if (r->attributes.xDimension > capacity || r->attributes.dataPrecision != 32) {
    imgReportError(context, IPI_OUT_OF_RANGE);
    return false;
  }
  return true;
}

int readWords(ImgContext context, ImgObject tuple, std::int32_t* words, int capacity) {
  // The error fitsWords has just reported becomes the return code.
  if (!fitsWords(context, tuple, capacity)) return Ipi003b(context);
  return Ipi605(context, tuple, words, nullptr, 0);
}

}  // namespace

// Null means that the context was refused or no tuple was made. When only the transfer of the
// values fails, the tuple is still returned, so a caller has to look at the last error as well.
ZUN_EXPORT ImgObject Ipi000o(ImgContext context, const void* values, std::int32_t count, ImgDataType dataType) {
  if (imgCheckContext(context) != IPI_NO_ERROR) return nullptr;
  const ImgAttr pairs[] = {{"entries", count}, {"dataType", dataType}};
  ImgObject tuple = Ipi000n(context, nullptr, nullptr, pairs, 2);
  if (tuple) Ipi609(context, values, tuple, nullptr, 0);  // a failure stays in the last error
  return tuple;
}

ZUN_EXPORT ImgObject Ipi000p(ImgContext context, std::int32_t first, std::int32_t second, std::int32_t third,
                             std::int32_t fourth, std::int32_t fifth) {
  const std::int32_t values[] = {first, second, third, fourth, fifth};
  return Ipi000o(context, values, 5, IPI_INTEGER32);
}

ZUN_EXPORT ImgObject Ipi000p2(ImgContext context, const std::int32_t* values, std::int32_t count) {
  if (imgCheckContext(context) != IPI_NO_ERROR) return nullptr;
  // Zero to four entries are accepted, as many as copy holds; five values go through Ipi000p.
  if (count < 0 || count >= 5) {
    imgReportError(context, IPI_OUT_OF_RANGE);
    return nullptr;
  }
  std::int32_t copy[4] = {};
  // With a count of 0 values is not touched and may be null.
  if (count > 0) std::memcpy(copy, values, static_cast<std::size_t>(count) * sizeof(std::int32_t));
  return Ipi000o(context, copy, count, IPI_INTEGER32);
}

// The outputs are written only after the whole read succeeded, and a null output is skipped. A
// tuple of more than five entries is refused.
ZUN_EXPORT int Ipi000q(ImgContext context, ImgObject tuple, std::int32_t* r1, std::int32_t* r2, std::int32_t* r3,
                       std::int32_t* r4, std::int32_t* r5) {
  if (imgCheckContext(context) != IPI_NO_ERROR) return IPI_INVALID_HANDLE;
  std::int32_t words[5] = {};
  if (int result = readWords(context, tuple, words, 5)) return result;
  std::int32_t* targets[] = {r1, r2, r3, r4, r5};
  for (int i = 0; i < 5; ++i) {
    if (targets[i]) *targets[i] = words[i];
  }
  return IPI_NO_ERROR;
}

// The limit of four applies to the tuple too: one of five entries is refused even when count is 2.
// A count of 0 or less, or a null values, copies nothing but still checks the tuple.
ZUN_EXPORT int Ipi000q2(ImgContext context, ImgObject tuple, std::int32_t* values, std::int32_t count) {
  if (imgCheckContext(context) != IPI_NO_ERROR) return IPI_INVALID_HANDLE;
  if (count > 4) {
    imgReportError(context, IPI_OUT_OF_RANGE);
    return IPI_OUT_OF_RANGE;
  }
  // Zeroed because count may be larger than the number of entries in the tuple.
  std::int32_t words[4] = {};
  if (int result = readWords(context, tuple, words, 4)) return result;
  if (count > 0 && values) std::memcpy(values, words, static_cast<std::size_t>(count) * sizeof(std::int32_t));
  return IPI_NO_ERROR;
}
