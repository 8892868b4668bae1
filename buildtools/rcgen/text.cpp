/*
 * Decodes UTF-8 strictly into UTF-16, and encodes UTF-16 into code page 932 by table lookup. Both
 * functions stop at the first input they cannot convert and return nullopt, never a partial text.
 * They share no state.
 */
#include "text.h"

#include <cstdint>

#include "cp932_table.h"

namespace rcgen {

std::optional<std::u16string> utf16FromUtf8(const std::string& utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
    if (extra < 0 || i + static_cast<size_t>(extra) >= utf8.size()) return std::nullopt;
    std::uint32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      const auto b = static_cast<unsigned char>(utf8[i + k]);
      if ((b & 0xC0) != 0x80) return std::nullopt;
      c = c << 6 | (b & 0x3F);
    }
    static const std::uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, such as C0 80 for zero, encoded surrogates and values past the end
    // of Unicode.
    if (c < kSmallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600 here, which gives the pair D83D DE00.
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

std::optional<std::string> cp932FromUtf16(const std::u16string& text) {
  const zun::cp932::Table& table = zun::cp932::table();
  if (!table.available) return std::nullopt;
  std::string out;
  for (char16_t c : text) {
    // Zero marks a character without a code, except for U+0000 itself.
    const std::uint16_t code = table.encode[c];
    if (code == 0 && c != 0) return std::nullopt;  // surrogates land here too
    if (code >= 0x100) out.push_back(static_cast<char>(code >> 8));
    out.push_back(static_cast<char>(code & 0xFF));
  }
  return out;
}

}  // namespace rcgen
