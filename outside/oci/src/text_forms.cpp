// Character sets, the declared-type map and the text forms of values.
#include <iconv.h>
#include <strings.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client.h"
#include "w32base/registry.h"

namespace {

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string nlsLangValue() {
  if (const char* value = std::getenv("NLS_LANG"); value && *value) return value;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORACLE", 0, KEY_READ, &key) != 0) return {};
  char buffer[128] = {};
  DWORD size = sizeof buffer - 1;
  DWORD type = 0;
  LONG rc = RegQueryValueExA(key, "NLS_LANG", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  return rc == 0 && type == REG_SZ ? std::string(buffer) : std::string();
}

const char* iconvName(ClientCharset charset) {
  switch (charset) {
    case ClientCharset::Utf8:
      return "UTF-8";
    case ClientCharset::EucJp:
      return "EUC-JP";
    case ClientCharset::Cp932:
      break;
  }
  return "CP932";
}

// The three client character sets agree with UTF-8 on every byte below
// 0x80, so a text of such bytes alone is its own conversion.
bool plainAscii(const std::string& text) {
  for (const unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

// One conversion descriptor a thread for each pair of character sets met,
// opened at first use and closed with the thread: a fetch converts every
// text cell of every row.
class Descriptors {
 public:
  ~Descriptors() {
    for (const Entry& e : entries_) iconv_close(e.cd);
  }
  iconv_t get(const char* to, const char* from) {
    for (const Entry& e : entries_)
      if (std::strcmp(e.to, to) == 0 && std::strcmp(e.from, from) == 0) {
        iconv(e.cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial shift state
        return e.cd;
      }
    iconv_t cd = iconv_open(to, from);
    if (cd != reinterpret_cast<iconv_t>(-1)) entries_.push_back(Entry{to, from, cd});
    return cd;
  }

 private:
  struct Entry {
    const char* to;
    const char* from;
    iconv_t cd;
  };
  std::vector<Entry> entries_;
};

std::string convert(const char* to, const char* from, const std::string& text, bool* ok) {
  *ok = true;
  if (text.empty() || std::strcmp(to, from) == 0 || plainAscii(text)) return text;
  thread_local Descriptors descriptors;
  iconv_t cd = descriptors.get(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    *ok = false;
    return {};
  }
  std::string out(text.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* dst = out.data();
  size_t outLeft = out.size();
  if (iconv(cd, &in, &inLeft, &dst, &outLeft) == static_cast<size_t>(-1) ||
      iconv(cd, nullptr, nullptr, &dst, &outLeft) == static_cast<size_t>(-1))
    *ok = false;
  out.resize(out.size() - outLeft);
  return out;
}

// The digits in parentheses of a declared type such as VARCHAR2(20).
int declaredSize(const std::string& declared, int fallback) {
  const size_t open = declared.find('(');
  if (open == std::string::npos) return fallback;
  const int size = std::atoi(declared.c_str() + open + 1);
  return size > 0 ? size : fallback;
}

bool startsWith(const std::string& text, const char* head) { return text.rfind(head, 0) == 0; }
bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

namespace oci {

ClientCharset charsetFromNlsLang() {
  const std::string value = nlsLangValue();
  const size_t dot = value.find('.');
  const std::string set = dot == std::string::npos ? std::string() : upper(value.substr(dot + 1));
  if (set == "UTF8" || set == "AL32UTF8") return ClientCharset::Utf8;
  if (set == "JA16EUC" || set == "JA16EUCYEN") return ClientCharset::EucJp;
  return ClientCharset::Cp932;
}

std::string toUtf8(ClientCharset from, const std::string& text, bool* ok) {
  return convert("UTF-8", iconvName(from), text, ok);
}

std::string fromUtf8(ClientCharset to, const std::string& text, bool* ok) {
  return convert(iconvName(to), "UTF-8", text, ok);
}

OCIParam describeDeclaredType(const char* declaredText) {
  // An expression has no declared type: a text of the longest VARCHAR2.
  if (!declaredText || !*declaredText) return {SQLT_CHR, 4000};
  const std::string declared = upper(declaredText);
  if (has(declared, "BLOB")) return {SQLT_BLOB, 4000};
  if (has(declared, "CLOB")) return {SQLT_CLOB, 4000};
  if (startsWith(declared, "LONG RAW")) return {SQLT_LBI, 0};
  if (startsWith(declared, "RAW")) return {SQLT_BIN, static_cast<ub2>(declaredSize(declared, 2000))};
  if (startsWith(declared, "LONG")) return {SQLT_LNG, 0};
  if (startsWith(declared, "ROWID")) return {SQLT_RID, 10};
  if (has(declared, "DATE") || has(declared, "TIME")) return {SQLT_DAT, 7};
  if (has(declared, "VARCHAR") || has(declared, "VARYING")) {
    const int size = declaredSize(declared, 0);
    return size > 0 ? OCIParam{SQLT_CHR, static_cast<ub2>(size)} : OCIParam{SQLT_LNG, 0};
  }
  if (has(declared, "CHAR")) return {SQLT_AFC, static_cast<ub2>(declaredSize(declared, 1))};
  if (has(declared, "TEXT")) return {SQLT_LNG, 0};
  if (has(declared, "INT") || has(declared, "NUM") || has(declared, "DEC") || has(declared, "REAL") ||
      has(declared, "FLOA") || has(declared, "DOUB"))
    return {SQLT_NUM, 22};
  return {SQLT_CHR, 4000};
}

// Oracle's default text of a number that is not an integer.
std::string numberTextOfDouble(double value) {
  char buffer[64];
  // The characters of printf's %.15g, without printf's cost on every cell.
  const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  std::string text(buffer, r.ptr);
  if (text.find('e') != std::string::npos) {
    // Oracle's default form of a large or tiny number: 1.5E+20.
    std::snprintf(buffer, sizeof buffer, "%.14E", value);
    text = buffer;
    const size_t e = text.find('E');
    std::string mantissa = text.substr(0, e);
    while (!mantissa.empty() && mantissa.back() == '0') mantissa.pop_back();
    if (!mantissa.empty() && mantissa.back() == '.') mantissa.pop_back();
    std::string exponent = text.substr(e + 2);
    while (exponent.size() > 2 && exponent[0] == '0') exponent.erase(0, 1);
    return mantissa + "E" + text[e + 1] + exponent;
  }
  // Oracle writes no zero before the point: .5 and -.5.
  if (startsWith(text, "0."))
    text.erase(0, 1);
  else if (startsWith(text, "-0."))
    text.erase(1, 1);
  return text;
}

std::string numberText(sqlite3_stmt* statement, int column) {
  const int type = sqlite3_column_type(statement, column);
  if (type == SQLITE_INTEGER) return std::to_string(sqlite3_column_int64(statement, column));
  if (type != SQLITE_FLOAT) {
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text ? reinterpret_cast<const char*>(text) : "";
  }
  return numberTextOfDouble(sqlite3_column_double(statement, column));
}

std::string numberTextOf(const std::string& stored) {
  // An integer stays as it is (all its digits); anything else that reads
  // as a number takes the double's form, so 12.50 and 0.5 become 12.5, .5.
  const size_t digits = stored.find_first_not_of("0123456789", stored[0] == '-' ? 1 : 0);
  if (!stored.empty() && digits == std::string::npos && stored != "-") return stored;
  char* end = nullptr;
  const double value = std::strtod(stored.c_str(), &end);
  if (end == stored.c_str() || *end) return stored;
  return numberTextOfDouble(value);
}

std::string dateText(const std::string& stored) {
  // Stored forms YYYY-MM-DD, YYYY-MM-DD HH:MM[:SS[.fff]] and the T variant
  // come out in the session's one form, YYYY/MM/DD HH24:MI:SS.
  int y, mo, d, h = 0, mi = 0, s = 0;
  char sep = ' ';
  const int n = std::sscanf(stored.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d", &y, &mo, &d, &sep, &h, &mi, &s);
  if (n != 3 && n < 6) return stored;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d/%02d/%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
  return buffer;
}

}  // namespace oci
