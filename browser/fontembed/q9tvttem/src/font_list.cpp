// The rules of a job's font list: splitting, field checks, alias names.
#include "font_list.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <new>

#include "q9tvttem/q9tvttem.h"
#include "reg_texts.h"

namespace {

// A face name holds LF_FACESIZE (32) bytes with its terminator.
constexpr size_t kFaceNameBytes = 31;

// The length test comes first, so a text shorter than tail fails before a position in front of its
// start is formed.
bool endsWithIgnoringCase(const std::string& text, const char* tail) {
  const size_t n = std::char_traits<char>::length(tail);
  return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, tail) == 0;
}

// An empty text passes, since no foreign character is found in it; callers that need a value test
// for empty themselves.
bool onlyOf(const std::string& text, const char* characters) {
  return text.find_first_not_of(characters) == std::string::npos;
}

// "..", and the components of only dots and blanks that hold two dots
// (".. ", "..."), which the dropping of a component's trailing dots and
// blanks may turn into "..": refused rather than guessed.
bool climbs(const std::string& part) {
  return part.find_first_not_of(". ") == std::string::npos && part.find("..") != std::string::npos;
}

// The gap from 0xA0 to 0xDF holds the single-byte half-width katakana of Shift_JIS.
bool leadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

}  // namespace

std::unique_ptr<std::vector<std::string>> split(const std::string& text, const std::string& delimiter, int dropQuotes) {
  try {
    std::string rest = text;
    // Quotes go before the search, so they do not protect a delimiter: "a,b" in quotes still
    // splits at a comma.
    if (dropQuotes) rest.erase(std::remove(rest.begin(), rest.end(), '"'), rest.end());
    // The added delimiter closes the last part: with ",", "a,b" becomes "a,b," and gives "a" and
    // "b", and an empty text gives one empty part.
    rest += delimiter;
    auto parts = std::make_unique<std::vector<std::string>>();
    // The delimiter must not be empty, or at would stay where it is and the loop would go on
    // adding parts.
    for (size_t at = 0, next; (next = rest.find(delimiter, at)) != std::string::npos; at = next + delimiter.size())
      parts->push_back(rest.substr(at, next - at));
    return parts;
  } catch (const std::bad_alloc&) {
    EmbLogErrLv1(TTEM_MODULE_REGISTRATION, __LINE__, regText(RegText::SplitOutOfMemory));
    return nullptr;
  }
}

bool validListFields(const std::vector<std::string>& fields) {
  if (fields.size() < 5 || fields[0].empty() || fields[1].empty()) return false;
  if (strcasecmp(fields[3].c_str(), "tte") == 0) return false;
  const std::string& order = fields[4];
  // A single font has no order to choose, so "", "0" and "00" pass here and "1" does not.
  if (endsWithIgnoringCase(fields[2], "ttf")) return onlyOf(order, "0");
  // A collection needs a number above zero: "1" and "02" pass, "" and "00" do not.
  if (endsWithIgnoringCase(fields[2], "ttc"))
    return !order.empty() && onlyOf(order, "0123456789") && !onlyOf(order, "0");
  return false;
}

bool eudcPathStaysInside(const std::string& fontsName, const std::string& eudcField) {
  if (eudcField.find(':') != std::string::npos || eudcField.empty() || eudcField[0] == '\\' || eudcField[0] == '/')
    return false;
  // The depth runs on from fontsName into the field: "fonts" with "..\a.tte" goes 1, 0, 1 and
  // passes, while "..\..\a.tte" reaches -1 and fails.
  int depth = 0;
  for (const std::string& relative : {fontsName, eudcField}) {
    size_t at = 0;
    while (at <= relative.size()) {
      const size_t end = std::min(relative.find_first_of("\\/", at), relative.size());
      const std::string part = relative.substr(at, end - at);
      if (climbs(part)) {
        if (--depth < 0) return false;
      } else if (!part.empty() && part != ".") {
        ++depth;
      }
      at = end + 1;
    }
  }
  return true;
}

std::string lastComponent(const std::string& folder) {
  std::string trimmed = folder;
  while (!trimmed.empty() && (trimmed.back() == '\\' || trimmed.back() == '/')) trimmed.pop_back();
  // The colon counts as a separator too, so "C:\" is trimmed to "C:" and gives an empty name.
  const size_t slash = trimmed.find_last_of("\\/:");
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

std::string aliasFaceName(const std::string& stem, int lineNumber) {
  char number[16];
  std::snprintf(number, sizeof number, "%03d", lineNumber);
  const size_t room = kFaceNameBytes - std::min(kFaceNameBytes, std::char_traits<char>::length(number));
  size_t cut = 0;
  while (cut < stem.size()) {
    const size_t width = leadByte(static_cast<unsigned char>(stem[cut])) && cut + 1 < stem.size() ? 2 : 1;
    // A double-byte character that starts at byte 27 of a 28-byte room is dropped whole, as half
    // of it would garble the name.
    if (cut + width > room) break;
    cut += width;
  }
  return stem.substr(0, cut) + number;
}

int ttcOrderOf(const std::string& field) {
  long long value = 0;
  for (char c : field) {
    if (c < '0' || c > '9') break;
    // Capping at each step keeps the next multiplication by ten within long long, however many
    // digits follow.
    value = std::min<long long>(value * 10 + (c - '0'), INT_MAX);
  }
  return static_cast<int>(value);
}
