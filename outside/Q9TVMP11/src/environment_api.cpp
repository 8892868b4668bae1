// The library's entries over the environment record.
#include <cstring>
#include <new>

#include "environment_file.h"

namespace {

void setDetail(LPDWORD detail, DWORD value) {
  if (detail) *detail = value;
}

DolpEnvRecord* newRecord(LPDWORD detail) {
  auto* record = new (std::nothrow) DolpEnvRecord();
  DolpEnvEntries* entries = record ? new (std::nothrow) DolpEnvEntries() : nullptr;
  if (!entries) {
    delete record;
    setDetail(detail, DOLPENV_DETAIL_RESOURCE);
    return nullptr;
  }
  std::strcpy(record->tag, DOLPENV_TAG);
  record->entries = entries;
  // Without STREAMENV an environment prints on its printer (the only
  // output modes are 0x100, 0x200 and 0x300).
  record->outputMode = 0x100;
  return record;
}

bool isRecord(const DolpEnvRecord* record) {
  return record && record->entries && std::strcmp(record->tag, DOLPENV_TAG) == 0;
}

// Reads and applies the file; the detail tells a file error from a bad line.
bool loadFile(DolpEnvRecord& record, LPCSTR fileName, LPDWORD detail) {
  std::string text;
  if (!mp11::readWholeFile(fileName, text)) {
    setDetail(detail, DOLPENV_DETAIL_FILE);
    return false;
  }
  int badLine = 0;
  if (!mp11::parseEnvironmentText(text, *record.entries, badLine)) {
    setDetail(detail, DOLPENV_DETAIL_FORMAT);
    return false;
  }
  mp11::applyEntries(record, *record.entries);
  std::strncpy(record.environmentPath, fileName, DOLPENV_NAME_SIZE - 1);
  return true;
}

DolpEnvRecord* openRecord(LPCSTR fileName, int readSwitch, LPDWORD detail) {
  setDetail(detail, 0);
  if (readSwitch && (!fileName || !*fileName)) {
    setDetail(detail, DOLPENV_DETAIL_ARGUMENT);
    return nullptr;
  }
  DolpEnvRecord* record = newRecord(detail);
  if (record && readSwitch && !loadFile(*record, fileName, detail)) {
    DolpEnvClose(record, nullptr, nullptr);
    return nullptr;
  }
  return record;
}

std::string folderPart(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

ZUN_EXPORT DolpEnvRecord* DolpEnvOpenEx(void*, void*, LPCSTR fileName, void*, void*, int readSwitch,
                                        LPDWORD detail, void*) {
  return openRecord(fileName, readSwitch, detail);
}

// The older entry, reached through the print environment forwarder: the same
// open (read switch 1 reads the named file, 0 gives an empty record).
ZUN_EXPORT DolpEnvRecord* DolpEnvOpen(void*, void*, LPCSTR fileName, void*, void*, int readSwitch,
                                      LPDWORD detail, void*) {
  return openRecord(fileName, readSwitch, detail);
}

// A table tagged as a record is copied field by field into the record (its
// entries too); any other table is the C interface's print information
// table, whose printer name becomes PRTNAME.
ZUN_EXPORT int DolpEnvConv(DolpEnvRecord* record, void*, const void* table, void*, LPDWORD detail) {
  setDetail(detail, 0);
  if (!isRecord(record) || !table) {
    setDetail(detail, DOLPENV_DETAIL_ARGUMENT);
    return -1;
  }
  const auto* source = static_cast<const DolpEnvRecord*>(table);
  if (std::strcmp(source->tag, DOLPENV_TAG) == 0) {
    if (source == record) return 0;
    DolpEnvEntries* entries = record->entries;
    *entries = source->entries ? *source->entries : DolpEnvEntries();
    *record = *source;
    record->entries = entries;
    mp11::indexFaceAliases(*record, *entries);
    return 0;
  }
  const auto* info = static_cast<const DolpPrintInfoTable*>(table);
  const std::string name(info->printerName, strnlen(info->printerName, sizeof info->printerName));
  mp11::setEntry(*record->entries, "PRTNAME", name);
  mp11::applyEntry(*record, "PRTNAME", name);
  return 0;
}

// DISTRIBUTE answers the count and the address of the consecutive 1,040-byte
// names (count 0 when the key is absent); any other key answers its value
// text and length (count 0 and no text when absent).
ZUN_EXPORT int DolpEnvRead(DolpEnvRecord* record, LPCSTR key, const void** value, LPDWORD count,
                           LPDWORD detail) {
  setDetail(detail, 0);
  if (!isRecord(record) || !key || !value || !count) {
    setDetail(detail, DOLPENV_DETAIL_ARGUMENT);
    return -1;
  }
  if (std::strcmp(key, "DISTRIBUTE") == 0) {
    *count = record->distributeCount;
    *value = record->distributeCount ? record->distribute : nullptr;
    return 0;
  }
  const std::string* found = mp11::findEntry(*record->entries, key);
  *value = found ? found->c_str() : nullptr;
  *count = found ? static_cast<DWORD>(found->size()) : 0;
  return 0;
}

// Sets one key to a value of the given length and refreshes its field.
ZUN_EXPORT int DolpEnvWrite(DolpEnvRecord* record, LPCSTR key, LPCSTR value, DWORD length,
                            LPDWORD detail) {
  setDetail(detail, 0);
  if (!isRecord(record) || !key || !*key || !value || length == 0 ||
      std::strpbrk(key, " \t\r\n") || std::memchr(value, '\n', length) ||
      std::memchr(value, '\r', length)) {
    setDetail(detail, DOLPENV_DETAIL_ARGUMENT);
    return -1;
  }
  const std::string text(value, length);
  mp11::setEntry(*record->entries, key, text);
  mp11::applyEntry(*record, key, text);
  return 0;
}

// The answer is the output's print file: the environment's STREAMFILE for a
// file output (with "_<index>" before its extension for outputs of a
// distribution), else the print file name given. A file output whose folder
// does not exist fails with "<".
ZUN_EXPORT int DolpEnvCheckFile(DolpEnvRecord* record, void*, LPCSTR printFile, int outputIndex,
                                LPCSTR, const void*, LPSTR answer, LPDWORD detail) {
  setDetail(detail, 0);
  if (!isRecord(record) || !answer) {
    setDetail(detail, DOLPENV_DETAIL_ARGUMENT);
    return -1;
  }
  std::string name = printFile ? printFile : "";
  if (record->fileOutputKind != 0 && record->streamFile[0]) {
    name = record->streamFile;
    if (outputIndex >= 0) {
      const size_t dot = name.find_last_of('.');
      const size_t slash = name.find_last_of("\\/");
      const std::string mark = "_" + std::to_string(outputIndex);
      if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        name.insert(dot, mark);
      else
        name += mark;
    }
    const std::string folder = folderPart(name);
    if (!folder.empty()) {
      const DWORD attributes = GetFileAttributesA(folder.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        setDetail(detail, DOLPENV_DETAIL_FILE);
        return -1;
      }
    }
  }
  if (name.size() >= DOLPENV_CHECK_ANSWER_SIZE) {
    setDetail(detail, DOLPENV_DETAIL_FILE);
    return -1;
  }
  std::memset(answer, 0, DOLPENV_CHECK_ANSWER_SIZE);
  std::memcpy(answer, name.data(), name.size());
  return 0;
}

ZUN_EXPORT int DolpEnvSaveFile(DolpEnvRecord* record, void*, LPCSTR path, int, int, int,
                               LPDWORD detail) {
  setDetail(detail, 0);
  if (!isRecord(record) || !path || !*path) {
    setDetail(detail, DOLPENV_DETAIL_ARGUMENT);
    return -1;
  }
  mp11::refreshEntries(*record, *record->entries);
  if (!mp11::writeWholeFile(path, mp11::formatEnvironmentText(*record->entries))) {
    setDetail(detail, DOLPENV_DETAIL_FILE);
    return -1;
  }
  return 0;
}

ZUN_EXPORT int DolpEnvClose(DolpEnvRecord* record, void*, LPDWORD detail) {
  setDetail(detail, 0);
  if (!isRecord(record)) {
    setDetail(detail, DOLPENV_DETAIL_ARGUMENT);
    return -1;
  }
  delete record->entries;
  record->entries = nullptr;
  record->tag[0] = 0;
  delete record;
  return 0;
}
