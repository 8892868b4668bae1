// Small helpers of the interchange entries.
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "interchange.h"
#include "w32base/files.h"

std::intptr_t imgAttributeOf(ImgContext context, ImgObject object, const char* name) {
  return Ipi005a(context, object, name);
}

// Handles are numbers carried in a pointer type. The range check comes before the narrowing cast,
// because a value above 32 bits would lose its top half and could match another object's number. A
// record that is no longer alive counts as not found.
ImgObjectRecord* imgFindObject(ImgContext context, ImgObject object) {
  const auto number = reinterpret_cast<std::uintptr_t>(object);
  ImgObjectRecord* r = number <= UINT32_MAX ? imgLookupObject(context, static_cast<std::uint32_t>(number)) : nullptr;
  return r && r->alive ? r : nullptr;
}

// False for an unknown or dead handle as well as for another class, so callers need no lookup of
// their own first.
bool imgObjectIs(ImgContext context, ImgObject object, ImgClassIndex index) {
  const ImgObjectRecord* r = imgFindObject(context, object);
  return r && r->objectClass == imgClass(index);
}

ImgObject imgMakeChild(ImgContext context, ImgObject parent, const ImgAttr* attributes, int count) {
  return Ipi000(context, nullptr, Ipi097(context, parent), parent, attributes, count);
}

// The extra entries go behind the caller's, so a search that keeps the last match, as lastValue
// does, prefers them. Only the entries are copied: names and pointed-to data must outlive the
// list. The caller frees it with imgFree.
ImgAttr* imgJoinAttributes(ImgContext context, const ImgAttr* attributes, int count, const ImgAttr* extra,
                           int extraCount) {
  if (count < 0 || !attributes) count = 0;
  auto* list =
      static_cast<ImgAttr*>(imgAlloc(context, (static_cast<std::size_t>(count) + extraCount) * sizeof(ImgAttr)));
  if (!list) return nullptr;
  if (count > 0) std::memcpy(list, attributes, static_cast<std::size_t>(count) * sizeof(ImgAttr));
  if (extraCount > 0) std::memcpy(list + count, extra, static_cast<std::size_t>(extraCount) * sizeof(ImgAttr));
  return list;
}

// -1 means the length is unknown. An empty file still gives 0, while a caller memory source
// without a positive "size" gives -1.
std::int64_t imgSourceLength(ImgContext context, ImgObject source, const ImgStorage* view) {
  if (view->repository == IPI_FILE) {
    LARGE_INTEGER size{};
    return GetFileSizeEx(view->file, &size) ? size.QuadPart : -1;
  }
  const std::intptr_t size = imgAttributeOf(context, source, "size");
  return size > 0 ? size : -1;
}

namespace {

void takeBandScalar(const std::uint8_t* from, int stride, std::uint8_t* to, std::int64_t n) {
  for (std::int64_t i = 0; i < n; ++i) to[i] = from[i * stride];
}

#if defined(__x86_64__) && defined(__GNUC__)
// Sixteen samples at a time: each of the stride 16-byte blocks that hold
// them gives its share through a byte shuffle. The split of a decoded colour
// picture into planes would otherwise cost as much as its decoding.
__attribute__((target("ssse3"))) void takeBandShuffled(const std::uint8_t* from, int stride, std::uint8_t* to,
                                                       std::int64_t n) {
  alignas(16) std::int8_t masks[4][16];
  for (int block = 0; block < stride; ++block) {
    for (int k = 0; k < 16; ++k) {
      // Sample k lies at byte k * stride of the group. With stride 3, samples 0 to 5 (bytes 0 to
      // 15) come from block 0, and sample 6 is byte 18, so byte 2 of block 1. A mask of -1 makes
      // the shuffle write zero, which lets the blocks be joined by OR.
      const int at = k * stride - 16 * block;
      masks[block][k] = static_cast<std::int8_t>(at >= 0 && at < 16 ? at : -1);
    }
  }
  std::int64_t i = 0;
  // The last group of 16 would read stride - 1 samples past the band's end.
  for (; i + 16 < n; i += 16) {
    const std::uint8_t* in = from + i * stride;
    __m128i out = _mm_setzero_si128();
    for (int block = 0; block < stride; ++block) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * block));
      out = _mm_or_si128(out, _mm_shuffle_epi8(bytes, _mm_load_si128(reinterpret_cast<const __m128i*>(masks[block]))));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), out);
  }
  // The strict bound above leaves 1 to 16 samples for this call when n is positive: n = 32 runs
  // one group and leaves 16, n = 33 runs two and leaves 1.
  takeBandScalar(from + i * stride, stride, to + i, n - i);
}
#endif

}  // namespace

void imgTakeBand(const std::uint8_t* from, int stride, std::uint8_t* to, std::int64_t n) {
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool shuffles = __builtin_cpu_supports("ssse3");
  // The mask table has four rows, one per block, so a wider stride must take the scalar path.
  if (shuffles && (stride == 3 || stride == 4)) {
    takeBandShuffled(from, stride, to, n);
    return;
  }
#endif
  takeBandScalar(from, stride, to, n);
}
