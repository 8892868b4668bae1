// The tables of the one-pass system-code converters, each made by a few
// whole-text calls of the Windows conversions: every pair of a lead byte
// with each second byte in one call a lead byte, every other single byte in
// one call, and every UTF-16 unit in two calls with different default
// characters (a unit whose output follows the default has no code).
#include "system_tables.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace mp12 {
namespace {

constexpr bool isSecondByte(int b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// The characters of a text that the caller built to decode to exactly
// `count` of them; false when the conversion says otherwise.
bool decodeInto(const std::vector<char>& text, std::vector<WCHAR>& units, size_t count) {
  units.assign(count + 1, 0);
  const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), units.data(),
                                    static_cast<int>(units.size()));
  return n == static_cast<int>(count);
}

std::unique_ptr<SystemDecodeTable> buildDecode() {
  auto t = std::make_unique<SystemDecodeTable>();
  std::vector<char> text;
  std::vector<WCHAR> units;
  int rows = 0;
  for (int b = 0; b < 256; ++b)
    if (IsDBCSLeadByte(static_cast<BYTE>(b))) t->row[b] = static_cast<BYTE>(++rows);
  t->pairs.assign(static_cast<size_t>(rows + 1) * 256, 0);
  for (int lead = 0; lead < 256; ++lead) {
    if (!t->row[lead]) continue;
    text.clear();
    for (int second = 0; second < 256; ++second)
      if (isSecondByte(second)) text.insert(text.end(), {static_cast<char>(lead), static_cast<char>(second)});
    if (!decodeInto(text, units, text.size() / 2)) return nullptr;
    WORD* row = &t->pairs[static_cast<size_t>(t->row[lead]) * 256];
    size_t k = 0;
    for (int second = 0; second < 256; ++second)
      if (isSecondByte(second) && !(row[second] = units[k++])) return nullptr;
  }
  // Every byte alone: each decodes to one character, a lead byte too.
  for (int b = 0; b < 256; ++b) {
    if (!decodeInto({static_cast<char>(b)}, units, 1)) return nullptr;
    t->alone[b] = units[0];
  }
  return t;
}

// The units from 0x80 on that are no surrogates.
std::vector<WCHAR> encodedUnits() {
  std::vector<WCHAR> units;
  for (unsigned u = 0x80; u <= 0xFFFF; ++u)
    if (u < 0xD800 || u > 0xDFFF) units.push_back(static_cast<WCHAR>(u));
  return units;
}

std::vector<char> encodeWith(const std::vector<WCHAR>& units, const char* fallback) {
  std::vector<char> out(units.size() * 2 + 2);
  BOOL used = FALSE;
  const int n = WideCharToMultiByte(CP_ACP, 0, units.data(), static_cast<int>(units.size()), out.data(),
                                    static_cast<int>(out.size()), fallback, &used);
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

// One code of an output at `at`, moving past it.
WORD nextCode(const std::vector<char>& out, size_t& at) {
  const BYTE first = static_cast<BYTE>(out[at++]);
  if (!IsDBCSLeadByte(first) || at >= out.size()) return first;
  return static_cast<WORD>(first << 8 | static_cast<BYTE>(out[at++]));
}

std::unique_ptr<SystemEncodeTable> buildEncode() {
  const std::vector<WCHAR> units = encodedUnits();
  const std::vector<char> a = encodeWith(units, "?"), b = encodeWith(units, "!");
  if (a.empty() || b.empty()) return nullptr;
  auto t = std::make_unique<SystemEncodeTable>();
  t->code.assign(0x10000, 0);
  size_t atA = 0, atB = 0;
  for (const WCHAR u : units) {
    if (atA >= a.size() || atB >= b.size()) return nullptr;
    const WORD x = nextCode(a, atA), y = nextCode(b, atB);
    if (x == y) t->code[u] = x;
  }
  if (atA != a.size() || atB != b.size()) return nullptr;
  return t;
}

// A table made once and kept for the process; a failed build keeps nothing.
template <typename Table>
const Table* kept(std::atomic<const Table*>& slot, std::unique_ptr<Table> (*build)()) {
  if (const Table* t = slot.load(std::memory_order_acquire)) return t;
  static std::mutex building;
  std::lock_guard lock(building);
  if (const Table* t = slot.load(std::memory_order_acquire)) return t;
  std::unique_ptr<Table> made = build();
  if (made) slot.store(made.release(), std::memory_order_release);
  return slot.load(std::memory_order_acquire);
}

std::atomic<const SystemDecodeTable*> decodeSlot{nullptr};
std::atomic<const SystemEncodeTable*> encodeSlot{nullptr};

}  // namespace

const SystemDecodeTable* systemDecodeTable() { return kept(decodeSlot, buildDecode); }
const SystemEncodeTable* systemEncodeTable() { return kept(encodeSlot, buildEncode); }

}  // namespace mp12
