// URL templates and scheme checks: which names are URLs, and how a base and
// a relative name become one full name.
#include "url_template.h"

#include <cstring>

namespace ura {
namespace {

struct Scheme {
  std::string_view prefix;
  int bit;
};

// Tested in this order; the prefixes exclude each other.
constexpr Scheme kSchemes[] = {
    {"FTP:", URA_SCHEME_FTP},       {"HTTP:", URA_SCHEME_HTTP}, {"HTTPS:", URA_SCHEME_HTTPS},
    {"GOPHER:", URA_SCHEME_GOPHER}, {"FILE:", URA_SCHEME_FILE},
};

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (upper(text[i]) != prefix[i]) return false;
  }
  return true;
}

const Scheme* findScheme(std::string_view text) {
  for (const Scheme& scheme : kSchemes) {
    if (startsWithNoCase(text, scheme.prefix)) return &scheme;
  }
  return nullptr;
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

bool beginsWithDoubleSeparator(std::string_view text) {
  return text.size() >= 2 && ((text[0] == '/' && text[1] == '/') || (text[0] == '\\' && text[1] == '\\'));
}

bool beginsWithDrive(std::string_view text) {
  return text.size() >= 2 && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')) &&
         text[1] == ':';
}

// The output of a join: items are written only while they fit, the length
// counts every item so that the caller learns the size it needs.
class JoinOutput {
 public:
  JoinOutput(char* buffer, DWORD size) : buffer_(buffer), size_(buffer ? size : 0) {}

  void append(std::string_view item) {
    if (length_ + item.size() < size_) {
      if (!item.empty()) std::memcpy(buffer_ + length_, item.data(), item.size());
      buffer_[length_ + item.size()] = '\0';
    }
    length_ += item.size();
  }
  size_t length() const { return length_; }
  bool fitted() const { return length_ < size_; }

 private:
  char* buffer_;
  size_t size_;
  size_t length_ = 0;
};

// The keywords, tested in this order at every position of the relative name.
constexpr std::string_view kHost = "%HOST%";
constexpr std::string_view kHostName = "%HOSTNAME%";
constexpr std::string_view kBase = "%BASE%";

// Appends the replacement of the keyword at the start of text and returns
// the keyword's length, or 0 when text does not begin with a keyword.
size_t appendKeyword(JoinOutput& out, std::string_view text, const UrlParts& parts) {
  if (text.starts_with(kHost)) {
    out.append(parts.host);
    out.append(parts.port);
    return kHost.size();
  }
  if (text.starts_with(kHostName)) {
    out.append(parts.host);
    return kHostName.size();
  }
  if (text.starts_with(kBase)) {
    out.append(parts.host);
    out.append(parts.port);
    out.append(parts.rest);
    return kBase.size();
  }
  return 0;
}

void appendExpanded(JoinOutput& out, std::string_view base, std::string_view relative) {
  const UrlParts parts = splitUrl(base);
  size_t at = 0;
  while (at < relative.size()) {
    const size_t keyword = appendKeyword(out, relative.substr(at), parts);
    if (keyword) {
      at += keyword;
      continue;
    }
    // A double-byte character is one item, so that a cut never splits it.
    const size_t length = characterLength(relative, at);
    out.append(relative.substr(at, length));
    at += length;
  }
}

int finish(const JoinOutput& out, DWORD* neededLength) {
  if (neededLength) *neededLength = static_cast<DWORD>(out.length() + 1);
  return out.fitted() ? URA_MAKE_OK : URA_MAKE_TOO_SMALL;
}

}  // namespace

std::string_view skipBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

int schemeBit(std::string_view text, int mask) {
  const Scheme* scheme = findScheme(text);
  return scheme && (scheme->bit & mask) ? scheme->bit : 0;
}

size_t schemeLength(std::string_view text) {
  const Scheme* scheme = findScheme(text);
  return scheme ? scheme->prefix.size() : 0;
}

bool isUrl(const char* name) { return name && schemeBit(skipBlanks(name), URA_URL_SCHEMES) != 0; }

UrlParts splitUrl(std::string_view base) {
  UrlParts parts;
  parts.scheme = base.substr(0, schemeLength(base));
  std::string_view after = base.substr(parts.scheme.size());
  if (!beginsWithDoubleSeparator(after)) {
    parts.rest = after;
    return parts;
  }
  after.remove_prefix(2);
  size_t end = 0;
  size_t colon = std::string_view::npos;
  while (end < after.size() && !isSeparator(after[end])) {
    if (after[end] == ':' && colon == std::string_view::npos) colon = end;
    end += characterLength(after, end);
  }
  const std::string_view authority = after.substr(0, end);
  if (colon != std::string_view::npos) {
    parts.host = authority.substr(0, colon);
    parts.port = authority.substr(colon);
  } else {
    parts.host = authority;
  }
  parts.rest = after.substr(end);
  return parts;
}

int joinNames(const char* base, const char* relativeName, char* output, DWORD outputSize, DWORD* neededLength, int mode,
              bool pathRules) {
  if (output && outputSize >= 1) output[0] = '\0';
  if ((!output && !neededLength) || (!base && !relativeName)) return URA_MAKE_BAD_ARGUMENTS;
  const std::string_view b = skipBlanks(base ? base : "");
  const std::string_view r = skipBlanks(relativeName ? relativeName : "");
  if (b.empty() && r.empty()) {
    if (neededLength) *neededLength = 1;
    return URA_MAKE_OK;
  }
  JoinOutput out(output, outputSize);
  if (b.empty() || r.empty()) {
    // One name alone is the result, without keyword expansion.
    out.append(b.empty() ? r : b);
    return finish(out, neededLength);
  }
  bool absolute = schemeBit(r, URA_ALL_SCHEMES) != 0;
  if (pathRules) absolute = absolute || beginsWithDoubleSeparator(r) || beginsWithDrive(r);
  // The base is expected to end with its own separator; none is added.
  if (!absolute) out.append(b);
  if (mode == URA_MAKE_VERBATIM) {
    out.append(r);
  } else {
    appendExpanded(out, b, r);
  }
  return finish(out, neededLength);
}

}  // namespace ura

ZUN_EXPORT INT UraChkProtcol(LPCSTR name, LONG_PTR /*ignored*/) {
  if (!name) return -1;
  const int bit = ura::schemeBit(ura::skipBlanks(name), URA_URL_SCHEMES);
  return bit ? bit : -1;
}

ZUN_EXPORT INT UraMakeURL(LPCSTR base, LPCSTR relativeName, LPSTR output, DWORD outputSize, LPDWORD neededLength,
                          INT mode) {
  return ura::joinNames(base, relativeName, output, outputSize, neededLength, mode, false);
}

ZUN_EXPORT INT QWebMakeURL(LPCSTR base, LPCSTR relativeName, LPSTR output, DWORD outputSize, LPDWORD neededLength,
                           INT mode) {
  return ura::joinNames(base, relativeName, output, outputSize, neededLength, mode, false);
}

ZUN_EXPORT INT UraMakePath(LPCSTR base, LPCSTR relativeName, LPSTR output, DWORD outputSize, LPDWORD neededLength,
                           INT mode) {
  return ura::joinNames(base, relativeName, output, outputSize, neededLength, mode, true);
}
