#include "environment_file.h"

#include <cstdlib>
#include <cstring>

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

// One line: false when it is neither blank, a comment, nor key and value.
bool parseLine(const std::string& raw, DolpEnvEntries& entries) {
  std::string line = trimmed(raw);
  if (line.empty() || line[0] == '*') return true;
  std::string key, value;
  if (line.compare(0, 8, "MAPINFO ") == 0) {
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

struct WordKey {
  const char* key;
  WORD DolpEnvRecord::*field;
};
const WordKey kWordKeys[] = {
    {"ENVFLAG", &DolpEnvRecord::environmentFlags}, {"STREAM", &DolpEnvRecord::fileOutputKind},
    {"PRTLOG", &DolpEnvRecord::logSetting},        {"PRTLOGLEVEL", &DolpEnvRecord::logDetail},
    {"STREAMENV", &DolpEnvRecord::outputMode},     {"CONTSPOOL", &DolpEnvRecord::controlSwitch},
    {"ERRCANCEL", &DolpEnvRecord::errorsBecomeCancel},
    {"MEDCNT", &DolpEnvRecord::formLoadWord},      {"LFCODE", &DolpEnvRecord::linesPerInch},
    {"PRTDOT", &DolpEnvRecord::lineDots},          {"PHYPAGE", &DolpEnvRecord::formSwitch},
    {"CMPCTPRT", &DolpEnvRecord::codeSwitch},      {"CMPCTTYPE", &DolpEnvRecord::formWord},
    {"PRTDIALG", &DolpEnvRecord::dialogSetting},   {"QUALITYPRT", &DolpEnvRecord::previewSetting},
    {"JALIGN", &DolpEnvRecord::widthMode},         {"SIDE", &DolpEnvRecord::unicodeFlag},
    {"FORMKIND", &DolpEnvRecord::formKind},     {"SUPLY", &DolpEnvRecord::paperSource},
    {"FORMSIZE", &DolpEnvRecord::paperSize},
};

template <size_t N>
struct TextKey {
  const char* key;
  char (DolpEnvRecord::*field)[N];
};
const TextKey<DOLPENV_NAME_SIZE> kNameKeys[] = {
    {"MEDDIR", &DolpEnvRecord::formFolder},       {"MEDIADIR", &DolpEnvRecord::mediaFolder},
    {"OVLPDIR", &DolpEnvRecord::overlayFolder},   {"PRTFONT", &DolpEnvRecord::glyphFolder},
    {"STREAMFILE", &DolpEnvRecord::streamFile},
};
const TextKey<DOLPENV_TEXT_SIZE> kTextKeys[] = {
    {"PRTNAME", &DolpEnvRecord::printerName},
    {"TITLE", &DolpEnvRecord::messageName},
};
const TextKey<16> kSuffixKeys[] = {
    {"MEDSUF", &DolpEnvRecord::formSuffix},
    {"OVLPSUF", &DolpEnvRecord::overlaySuffix},
};
const char* const kLogSwitchKeys[4] = {"PRTLOGERR", "PRTLOGPRT", "PRTLOGFONT", "PRTLOGTRC"};

template <size_t N, size_t M>
bool applyText(DolpEnvRecord& record, const TextKey<N> (&keys)[M], const std::string& key,
               const std::string& value) {
  for (const TextKey<N>& k : keys) {
    if (key == k.key) {
      copyText(record.*k.field, N, value);
      return true;
    }
  }
  return false;
}

void applyOne(DolpEnvRecord& record, const std::string& key, const std::string& value) {
  for (const WordKey& k : kWordKeys) {
    if (key == k.key) {
      record.*k.field = static_cast<WORD>(numberOf(value));
      return;
    }
  }
  for (int i = 0; i < 4; ++i) {
    if (key == kLogSwitchKeys[i]) {
      record.logSwitches[i] = static_cast<WORD>(numberOf(value));
      return;
    }
  }
  if (applyText(record, kNameKeys, key, value) || applyText(record, kTextKeys, key, value) ||
      applyText(record, kSuffixKeys, key, value))
    return;
  if (key == "PRTDRV") {
    std::memset(record.printerType, 0, sizeof record.printerType);
    std::memcpy(record.printerType, value.data(),
                value.size() < sizeof record.printerType ? value.size() : sizeof record.printerType);
  } else if (key == "PRTITEMCTL") {
    record.readDisabled = static_cast<BYTE>(numberOf(value) != 0);
  } else if (key == "DISTRIBUTE") {
    applyDistribute(record, value);
  }
}

}  // namespace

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
    if (e.key.compare(0, 8, "MAPINFO ") != 0)
      text.append(e.key.size() < 12 ? 12 - e.key.size() : 1, ' ');
    text += e.value;
    text += "\r\n";
  }
  return text;
}

void applyEntries(DolpEnvRecord& record, const DolpEnvEntries& entries) {
  for (const DolpEnvEntries::Entry& e : entries.list) applyOne(record, e.key, e.value);
}

bool readWholeFile(LPCSTR path, std::string& text) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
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
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                  written == text.size();
  return CloseHandle(file) && ok;
}

}  // namespace mp11
