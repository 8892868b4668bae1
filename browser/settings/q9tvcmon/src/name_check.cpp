// The character checker: the name table, the cut to a byte limit and the
// name and stop-character rules shared by the environment record and the
// form list.
#include <strings.h>

#include "cp932_bytes.h"
#include "q9tvcmon/settings.h"

CPrNameCheck::CPrNameCheck() : m_nameTable{} {
  for (unsigned char c : {'\0', '\n', '\r', '"', '*', ',', '/', ':', ';', '<', '>', '?', '\\', '|'})
    m_nameTable[c] = true;
}

std::string CPrNameCheck::PrCutText(const std::string& text, size_t limit) const {
  if (text.size() <= limit) return text;
  size_t count = 0;
  while (count < limit) count += isCp932Pair(text, count) ? 2 : 1;
  // A double-byte character that straddles the limit goes whole.
  if (count > limit) count -= 2;
  return text.substr(0, count);
}

int CPrNameCheck::PrCheckName(std::string& text, size_t limit) const {
  text = PrCutText(text, limit);
  if (strcasecmp(text.c_str(), "config") == 0 || strcasecmp(text.c_str(), "default") == 0) return -1;
  if (!text.empty() && (text[0] == '~' || text[0] == '.')) return -1;
  // Trail bytes are never looked up: 0x5C and 0x7C are second bytes of
  // ordinary kanji.
  for (size_t i = 0; i < text.size();) {
    if (isCp932Pair(text, i)) {
      i += 2;
      continue;
    }
    if (m_nameTable[static_cast<unsigned char>(text[i])]) return -1;
    ++i;
  }
  return 0;
}

int CPrNameCheck::PrCheckText(std::string& text, size_t limit, BYTE stopFlags) const {
  text = PrCutText(text, limit);
  bool stop[256] = {};
  const struct {
    BYTE flag;
    const char* bytes;
  } selectable[] = {{0x01, "#"}, {0x02, ";"}, {0x04, "*"}, {0x08, "\""},
                    {0x10, " "}, {0x20, ","}, {0x40, ":"}, {0x80, "\n\r"}};
  for (const auto& s : selectable) {
    if (!(stopFlags & s.flag)) continue;
    for (const char* b = s.bytes; *b; ++b) stop[static_cast<unsigned char>(*b)] = true;
  }
  // None of the selectable bytes can be a trail byte, so a byte-wise scan is
  // exact. A NUL inside the text ends it as the terminator would: refused.
  for (char c : text) {
    if (c == '\0' || stop[static_cast<unsigned char>(c)]) return -1;
  }
  return 0;
}
