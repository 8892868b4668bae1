#include "environment_file.h"

#include <strings.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace mp11 {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (isBlank(s[b]) || s[b] == '\r' || s[b] == '\n')) ++b;
  while (e > b && (isBlank(s[e - 1]) || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
  return s.substr(b, e - b);
}

// Keys that may occur more than once; every occurrence is kept.
bool isMultiValued(const std::string& key) { return key == "MAPFONT"; }

// "MAPINFO" and a blank (a space or a tab): the line names its key up to
// the comma, and its entry is written back without padding so that it
// reads the same way again.
bool isMapInfo(const std::string& text) {
  return text.compare(0, 7, "MAPINFO") == 0 && text.size() > 7 && isBlank(text[7]);
}

// One line: false when it is neither blank, a comment, nor key and value.
bool parseLine(const std::string& raw, DolpEnvEntries& entries) {
  std::string line = trimmed(raw);
  if (line.empty() || line[0] == '*') return true;
  std::string key, value;
  if (isMapInfo(line)) {
    // "MAPINFO name,value": the key runs to the comma, the value starts at it.
    const size_t comma = line.find(',');
    if (comma == std::string::npos) return false;
    key = trimmed(line.substr(0, comma));
    value = line.substr(comma);
  } else {
    size_t end = 0;
    while (end < line.size() && !isBlank(line[end])) ++end;
    key = line.substr(0, end);
    value = trimmed(line.substr(end));
  }
  if (key.empty() || value.empty()) return false;
  setEntry(entries, key, value);
  return true;
}

long numberOf(const std::string& value) {
  const char* text = value.c_str();
  char* end = nullptr;
  const bool hex = value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X');
  const long n = std::strtol(hex ? text + 2 : text, &end, hex ? 16 : 10);
  return end == text ? 0 : n;
}

void copyText(char* to, size_t size, const std::string& from) {
  const size_t n = from.size() < size ? from.size() : size - 1;
  std::memcpy(to, from.data(), n);
  to[n] = 0;
}

// DISTRIBUTE: environment file names separated by commas.
void applyDistribute(DolpEnvRecord& record, const std::string& value) {
  record.distributeCount = 0;
  size_t start = 0;
  while (start <= value.size() && record.distributeCount < DOLPENV_MAX_DISTRIBUTE) {
    size_t comma = value.find(',', start);
    if (comma == std::string::npos) comma = value.size();
    const std::string name = trimmed(value.substr(start, comma - start));
    if (!name.empty()) copyText(record.distribute[record.distributeCount++], DOLPENV_NAME_SIZE, name);
    start = comma + 1;
  }
}

// How a key's value is held in its field. Stream: a number, or the word
// of an output that the destination attribute files write (PDF).
enum class Kind { Word, Long, Flag, Text, Raw, Stream };

struct FieldKey {
  const char* key;
  Kind kind;
  size_t offset;
  size_t size;
};

#define ENV_FIELD(key, kind, member) \
  { key, Kind::kind, offsetof(DolpEnvRecord, member), sizeof(DolpEnvRecord::member) }

// Every key that fills a field of its own; docs/print-environment.md says
// which part of the engine reads each field.
const FieldKey kFieldKeys[] = {
    ENV_FIELD("PRTID", Text, printerId),
    ENV_FIELD("PRTDRV", Raw, printerType),
    ENV_FIELD("PRTNAME", Text, printerName),
    ENV_FIELD("PRTDEV", Text, printerDevice),
    ENV_FIELD("STREAM", Stream, fileOutputKind),
    ENV_FIELD("STREAMENV", Word, outputMode),
    ENV_FIELD("STREAMFILE", Text, streamFile),
    ENV_FIELD("PDFSETTING", Text, pdfSettingFile),
    ENV_FIELD("BANNER", Text, banner),
    ENV_FIELD("PRTFORM", Word, orientation),
    ENV_FIELD("COPYG", Word, copies),
    ENV_FIELD("FORMKIND", Word, formKind),
    ENV_FIELD("SUPLY", Word, paperSource),
    ENV_FIELD("FORMSIZE", Word, paperSize),
    ENV_FIELD("JALIGN", Word, widthMode),
    ENV_FIELD("PRTDIALG", Text, printDialog),
    ENV_FIELD("SETPRTDIALOG", Word, dialogSetting),
    ENV_FIELD("PREVIEW", Word, previewSetting),
    ENV_FIELD("PRTPOSX", Long, originX),
    ENV_FIELD("PRTPOSY", Long, originY),
    ENV_FIELD("PRTMPOSX", Long, secondOriginX),
    ENV_FIELD("PRTMPOSY", Long, secondOriginY),
    ENV_FIELD("PHYPAGE", Word, formSwitch),
    ENV_FIELD("SIDE", Word, duplexSetting),
    ENV_FIELD("MEDDIR", Text, formFolder),
    ENV_FIELD("MEDSUF", Text, formSuffix),
    ENV_FIELD("MEDIADIR", Text, mediaFolder),
    ENV_FIELD("MEDCNT", Word, formLoadWord),
    ENV_FIELD("OVLPDIR", Text, overlayFolder),
    ENV_FIELD("OVLPNAME", Text, overlayFile),
    ENV_FIELD("OVLPSUF", Text, overlaySuffix),
    ENV_FIELD("TITLE", Text, messageName),
    ENV_FIELD("PRTFONT", Text, glyphFolder),
    ENV_FIELD("FONTFACE", Text, defaultFace),
    ENV_FIELD("ANKFONT", Text, singleByteFace),
    ENV_FIELD("PRTDOT", Word, lineDots),
    ENV_FIELD("LFCODE", Word, linesPerInch),
    ENV_FIELD("CMPCTPRT", Word, codeSwitch),
    ENV_FIELD("CMPCTTYPE", Word, formWord),
    ENV_FIELD("CONTSPOOL", Word, controlSwitch),
    ENV_FIELD("PRTITEMCTL", Flag, readDisabled),
    ENV_FIELD("METAOUT", Text, metafileOutput),
    ENV_FIELD("METADC", Text, metafileDestination),
    ENV_FIELD("METAFILE", Text, metafileFolder),
    ENV_FIELD("ENVFLAG", Word, environmentFlags),
    ENV_FIELD("ERRCANCEL", Word, errorsBecomeCancel),
    ENV_FIELD("DCCHANGE", Word, contextChangeMode),
    ENV_FIELD("NUP", Word, nupSetting),
    ENV_FIELD("NUPRATIO", Word, nupRatio),
    ENV_FIELD("NUPPAPER", Word, nupPaperSize),
    ENV_FIELD("NUPMARGIN", Word, nupMarginMode),
    ENV_FIELD("DEVCLASS", Word, deviceClass),
    ENV_FIELD("PRTLOG", Word, logSetting),
    ENV_FIELD("PRTLOGERR", Word, logSwitches[0]),
    ENV_FIELD("PRTLOGPRT", Word, logSwitches[1]),
    ENV_FIELD("PRTLOGFONT", Word, logSwitches[2]),
    ENV_FIELD("PRTLOGTRC", Word, logSwitches[3]),
    ENV_FIELD("PRTLOGLEVEL", Word, logDetail),
};

#undef ENV_FIELD

const FieldKey* fieldKeyOf(const std::string& key) {
  for (const FieldKey& k : kFieldKeys)
    if (key == k.key) return &k;
  return nullptr;
}

// A path or face name may be written in double quotes: one enclosing pair
// is not part of the value.
std::string unquoted(const std::string& value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return value.substr(1, value.size() - 2);
  return value;
}

// STREAM "PDF" names the PDF file output (kind 2); any other value is read
// as a number.
WORD streamKindOf(const std::string& value) {
  if (strcasecmp(unquoted(value).c_str(), "PDF") == 0) return DOLPENV_STREAM_PDF;
  return static_cast<WORD>(numberOf(value));
}

void decodeValue(const FieldKey& k, const std::string& value, BYTE* to) {
  switch (k.kind) {
    case Kind::Word:
    case Kind::Stream: {
      const WORD n = k.kind == Kind::Stream ? streamKindOf(value) : static_cast<WORD>(numberOf(value));
      std::memcpy(to, &n, sizeof n);
      break;
    }
    case Kind::Long: {
      const LONG n = static_cast<LONG>(numberOf(value));
      std::memcpy(to, &n, sizeof n);
      break;
    }
    case Kind::Flag:
      *to = static_cast<BYTE>(numberOf(value) != 0);
      break;
    case Kind::Text:
      copyText(reinterpret_cast<char*>(to), k.size, unquoted(value));
      break;
    case Kind::Raw: {
      const std::string text = unquoted(value);
      std::memset(to, 0, k.size);
      std::memcpy(to, text.data(), text.size() < k.size ? text.size() : k.size);
      break;
    }
  }
}

std::string encodeValue(const FieldKey& k, const BYTE* from) {
  switch (k.kind) {
    case Kind::Word:
    case Kind::Stream: {
      WORD n;
      std::memcpy(&n, from, sizeof n);
      return std::to_string(n);
    }
    case Kind::Long: {
      LONG n;
      std::memcpy(&n, from, sizeof n);
      return std::to_string(n);
    }
    case Kind::Flag:
      return std::to_string(*from);
    case Kind::Text:
    case Kind::Raw: {
      const std::string text(reinterpret_cast<const char*>(from), strnlen(reinterpret_cast<const char*>(from), k.size));
      // Blanks at either end would be trimmed when the file is read again.
      const bool quote = !text.empty() && (isBlank(text.front()) || isBlank(text.back()));
      return quote ? '"' + text + '"' : text;
    }
  }
  return std::string();
}

// A text field ends at its first zero; the bytes after it are not its value.
bool isUnset(const FieldKey& k, const BYTE* field) {
  if (k.kind == Kind::Text) return field[0] == 0;
  for (size_t i = 0; i < k.size; ++i)
    if (field[i]) return false;
  return true;
}

bool sameValue(const FieldKey& k, const BYTE* a, const BYTE* b) {
  if (k.kind == Kind::Text)
    return std::strncmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b), k.size) == 0;
  return std::memcmp(a, b, k.size) == 0;
}

const DWORD kNoLastPage = 99999;

struct PageRange {
  DWORD first;
  DWORD last;
};

// PRTPAGE "first-last", "first-" or "1-last": the pages that are printed.
PageRange pageRangeOf(const std::string& value) {
  const size_t dash = value.find('-');
  const long first = numberOf(value.substr(0, dash));
  const long last = dash == std::string::npos ? first : numberOf(value.substr(dash + 1));
  return {first > 0 ? static_cast<DWORD>(first) : 1, last > 0 ? static_cast<DWORD>(last) : kNoLastPage};
}

// The bitmap gets the bits of the pages first to last (at most 99,999).
void applyPageRange(DolpEnvRecord& record, const std::string& value) {
  const PageRange range = pageRangeOf(value);
  record.pageSelection = 1;
  record.firstSelectablePage = range.first;
  record.lastSelectablePage = range.last;
  BYTE* bits = record.pageSelectionBitmap;
  std::memset(bits, 0, DOLPENV_PAGE_BITMAP_SIZE);
  const DWORD last = range.last < 8 * DOLPENV_PAGE_BITMAP_SIZE ? range.last : 8 * DOLPENV_PAGE_BITMAP_SIZE - 1;
  for (DWORD page = range.first; page <= last; ++page) bits[page / 8] |= BYTE(0x80 >> (page % 8));
  bits[0] |= 0x80;
}

std::string pageRangeText(const DolpEnvRecord& record) {
  std::string text = std::to_string(record.firstSelectablePage) + "-";
  if (record.lastSelectablePage != kNoLastPage) text += std::to_string(record.lastSelectablePage);
  return text;
}

// The page range is written back only when the fields no longer say what
// the file's text says, so that a hand-written "1-5" stays as written.
void refreshPageRange(const DolpEnvRecord& record, DolpEnvEntries& entries) {
  const std::string* written = findEntry(entries, "PRTPAGE");
  if (!record.pageSelection) {
    if (written) removeEntry(entries, "PRTPAGE");
    return;
  }
  if (written) {
    const PageRange range = pageRangeOf(*written);
    if (range.first == record.firstSelectablePage && range.last == record.lastSelectablePage) return;
  }
  setEntry(entries, "PRTPAGE", pageRangeText(record));
}

// A field that no longer holds what its key's text gives is written back:
// a changed value replaces the text, a cleared text field drops its key, a
// set field without a key adds one.
void refreshField(const DolpEnvRecord& record, const FieldKey& k, DolpEnvEntries& entries) {
  const BYTE* field = reinterpret_cast<const BYTE*>(&record) + k.offset;
  const std::string* written = findEntry(entries, k.key);
  if (written) {
    std::vector<BYTE> probe(k.size, 0);
    decodeValue(k, *written, probe.data());
    if (sameValue(k, probe.data(), field)) return;
  } else if (isUnset(k, field)) {
    return;
  }
  const bool textKind = k.kind == Kind::Text || k.kind == Kind::Raw;
  if (textKind && isUnset(k, field))
    removeEntry(entries, k.key);
  else
    setEntry(entries, k.key, encodeValue(k, field));
}

}  // namespace

void applyEntry(DolpEnvRecord& record, const std::string& key, const std::string& value) {
  if (const FieldKey* k = fieldKeyOf(key)) {
    decodeValue(*k, value, reinterpret_cast<BYTE*>(&record) + k->offset);
  } else if (key == "DISTRIBUTE") {
    applyDistribute(record, value);
  } else if (key == "PRTPAGE") {
    applyPageRange(record, value);
  }
}

void refreshEntries(const DolpEnvRecord& record, DolpEnvEntries& entries) {
  for (const FieldKey& k : kFieldKeys) refreshField(record, k, entries);
  refreshPageRange(record, entries);
}

void removeEntry(DolpEnvEntries& entries, const std::string& key) {
  std::erase_if(entries.list, [&](const DolpEnvEntries::Entry& e) { return e.key == key; });
}

void setEntry(DolpEnvEntries& entries, const std::string& key, const std::string& value) {
  if (!isMultiValued(key)) {
    for (DolpEnvEntries::Entry& e : entries.list) {
      if (e.key == key) {
        e.value = value;
        return;
      }
    }
  }
  entries.list.push_back({key, value});
}

const std::string* findEntry(const DolpEnvEntries& entries, const std::string& key) {
  for (const DolpEnvEntries::Entry& e : entries.list)
    if (e.key == key) return &e.value;
  return nullptr;
}

bool parseEnvironmentText(const std::string& text, DolpEnvEntries& entries, int& badLine) {
  size_t start = 0;
  int number = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    ++number;
    if (!parseLine(text.substr(start, end - start), entries)) {
      badLine = number;
      return false;
    }
    start = end + 1;
  }
  return true;
}

std::string formatEnvironmentText(const DolpEnvEntries& entries) {
  std::string text;
  for (const DolpEnvEntries::Entry& e : entries.list) {
    text += e.key;
    if (!isMapInfo(e.key)) text.append(e.key.size() < 12 ? 12 - e.key.size() : 1, ' ');
    text += e.value;
    text += "\r\n";
  }
  return text;
}

void applyEntries(DolpEnvRecord& record, DolpEnvEntries& entries) {
  for (const DolpEnvEntries::Entry& e : entries.list) applyEntry(record, e.key, e.value);
  indexFaceAliases(record, entries);
}

void indexFaceAliases(DolpEnvRecord& record, DolpEnvEntries& entries) {
  entries.aliasTexts.clear();
  entries.aliases.clear();
  for (const DolpEnvEntries::Entry& e : entries.list) {
    const size_t comma = e.value.find(',');
    if (e.key != "MAPFONT" || comma == std::string::npos) continue;
    entries.aliasTexts.push_back(trimmed(e.value.substr(0, comma)));
    entries.aliasTexts.push_back(trimmed(e.value.substr(comma + 1)));
  }
  for (size_t i = 0; i + 1 < entries.aliasTexts.size(); i += 2)
    entries.aliases.push_back({entries.aliasTexts[i].c_str(), entries.aliasTexts[i + 1].c_str()});
  record.faceAliases = entries.aliases.empty() ? nullptr : entries.aliases.data();
  record.faceAliasCount = DWORD(entries.aliases.size());
}

bool readWholeFile(LPCSTR path, std::string& text) {
  HANDLE file =
      CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  text.clear();
  char buffer[4096];
  DWORD got = 0;
  bool ok = true;
  while ((ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr)) && got > 0) text.append(buffer, got);
  CloseHandle(file);
  return ok;
}

bool writeWholeFile(LPCSTR path, const std::string& text) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok =
      WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
  return CloseHandle(file) && ok;
}

}  // namespace mp11
