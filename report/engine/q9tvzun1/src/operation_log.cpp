// The operation-log routines that take the engine's tables: a failed call,
// the numbered steps of a run with their attribute files, an attribute
// file's content, and the log settings of the registry.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine.h"
#include "step_texts_ja.h"
#include "w32base/w32base.h"
#include "w32crt/crt.h"

namespace {

constexpr int kStepSlots = 31;
constexpr const char* kLogKey = "SOFTWARE\\Orvane\\ZUN2000\\Log";
// The read buffer in PvLogGetReg is one byte larger than this and zeroed, so a value that fills
// all 261 bytes still ends in a NUL.
constexpr DWORD kLogFileRoom = 261;
// Keys of attribute files whose values are passwords.
constexpr const char* const kPasswordKeys[] = {"PDF-OPENPWD", "PDF-SECUPWD", "Password"};

// Linear search by id; a slot without an entry gives an empty string rather than null, so callers
// can format the result directly.
const char* stepText(int slot) {
  for (unsigned i = 0; i < kStepTexts_count; ++i)
    if (static_cast<int>(kStepTexts[i].id) == slot) return kStepTexts[i].text;
  return "";
}

// The record does not depend on the log settings, so a caller without an
// environment table (a failure before it exists) still writes its line.
int logText(PvEnvTbl* env, const char* text) {
  return env ? PvLogFile(env->caLogFile, env->dwLogSize, text) : PvLogFile("", 0, text);
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A line of an attribute file with the value of a password key masked.
std::string maskedLine(const std::string& line) {
  // For "  Password = abc", start is 2 and end is 10, so the key is "Password"; the value begins
  // at 13, and the indent, key and separator stay readable in front of the mask.
  size_t start = 0;
  while (start < line.size() && isBlank(line[start])) ++start;
  size_t end = start;
  while (end < line.size() && !isBlank(line[end]) && line[end] != '=') ++end;
  const std::string key = line.substr(start, end - start);
  bool secret = false;
  for (const char* k : kPasswordKeys) secret = secret || strcasecmp(key.c_str(), k) == 0;
  if (!secret) return line;
  size_t value = end;
  while (value < line.size() && (isBlank(line[value]) || line[value] == '=')) ++value;
  // A password key with no value is left as it is, so the log still shows that it was empty.
  if (value >= line.size()) return line;
  return line.substr(0, value) + ZUN_PASSWORD_MASK;
}

// Masks line by line and puts each line feed back, so the layout is kept; a last line without a
// line feed gets none added.
std::string maskedContent(const char* content) {
  std::string out;
  const char* p = content;
  while (*p) {
    const char* lineEnd = std::strchr(p, '\n');
    const size_t length = lineEnd ? static_cast<size_t>(lineEnd - p) : std::strlen(p);
    out += maskedLine(std::string(p, length));
    if (!lineEnd) break;
    out += '\n';
    p = lineEnd + 1;
  }
  return out;
}

void logAttributeFile(PvEnvTbl* env, const PrMAParam* request, int index) {
  if (request) PvLogAttrFileOut(env, request->pResultPath[index]);
}

}  // namespace

// A value attached to -w is masked too.
std::string PvMaskCommandLine(const char* line) {
  // Blanks are copied as they stand and words are replaced one at a time: -w "a b" -Wxyz keeps -w
  // and -W, and both values become the mask.
  std::string out;
  bool maskNext = false;
  const char* p = line;
  while (*p) {
    if (isBlank(*p)) {
      out += *p++;
      continue;
    }
    const char* start = p;
    // Blanks inside quotes belong to the word, so a quoted password with spaces is masked whole;
    // an unclosed quote runs to the end of the line.
    bool quoted = false;
    while (*p && (quoted || !isBlank(*p))) {
      if (*p == '"') quoted = !quoted;
      ++p;
    }
    const std::string word(start, p);
    // Tested before the switches, so a password that itself looks like -w is masked instead of
    // being taken for another switch.
    if (maskNext) {
      out += ZUN_PASSWORD_MASK;
      maskNext = false;
    } else if (strcasecmp(word.c_str(), "-w") == 0) {
      out += word;
      maskNext = true;
    } else if (word.size() > 2 && word[0] == '-' && (word[1] == 'w' || word[1] == 'W')) {
      out += word.substr(0, 2) + ZUN_PASSWORD_MASK;
    } else {
      out += word;
    }
  }
  return out;
}

void PvErrLogOutput(PvEnvTbl* env, const char* name, int value, DWORD detail) {
  char text[128];
  std::snprintf(text, sizeof text, "%s:%d:0x%x", name ? name : "", value, detail);
  logText(env, text);
}

// A slot outside 0 to 30 writes nothing and returns 0. The result is that of the step's own line;
// failures in logging attribute files don't change it.
int PvLogOutput(int slot, PvEnvTbl* env, const PrMAParam* request) {
  if (slot < 0 || slot >= kStepSlots) return 0;
  const char* text = stepText(slot);
  if (slot == 0) {
    const std::string line = PvMaskCommandLine(GetCommandLineA());
    // The 8 spare bytes cover the colon and the closing NUL.
    const size_t size = std::strlen(text) + line.size() + 8;
    char* buffer = static_cast<char*>(Zun1Win32_malloc(size));
    // Without memory for the command line, the step text is still logged alone.
    if (!buffer) return logText(env, text);
    std::snprintf(buffer, size, "%s:%s", text, line.c_str());
    const int result = logText(env, buffer);
    Zun1Win32_free(buffer);
    return result;
  }
  int result = logText(env, text);
  const DWORD type = request ? request->dwType : 0;
  // At slot 5, type 3 logs the job and fax files, type 4 to 8 the job and delivery files, and
  // other types the job file alone.
  if (slot == 5 && request) {
    logAttributeFile(env, request, PRMA_JOB_FILE);
    if (type == 3) logAttributeFile(env, request, PRMA_FAX_FILE);
    if (type >= 4 && type <= 8) logAttributeFile(env, request, PRMA_DELIVERY_FILE);
  } else if (slot == 6 && request) {
    logAttributeFile(env, request, PRMA_PRINT_FILE);
    if (type == 2) logAttributeFile(env, request, PRMA_ARCHIVE_FILE);
    if (type == 6 && request->dwFileOutputKind == 1) logAttributeFile(env, request, PRMA_PDF_FILE);
  }
  return result;
}

// Only a failed _stat gives -1; a null path, lack of memory and open or read failures all return
// 0.
int PvLogAttrFileOut(PvEnvTbl* env, const char* path) {
  if (!path) return 0;
  struct _stat info;
  if (_stat(path, &info) != 0) return -1;
  const size_t pathLength = std::strlen(path);
  const size_t fileBytes = static_cast<size_t>(info.st_size);
  // Path, the two characters ":\n", content and NUL: a 10-character path and a 100-byte file need
  // 113 bytes.
  const size_t size = pathLength + 2 + fileBytes + 1;
  char* buffer = static_cast<char*>(Zun1Win32_malloc(size));
  if (!buffer) return 0;
  // The zeros terminate the content even when fewer bytes are read than _stat reported, or none
  // because the open failed; then the path line is logged by itself.
  std::memset(buffer, 0, size);
  std::snprintf(buffer, size, "%s:\n", path);
  Zun1Win32File* file = Zun1Win32_fopen(path, "r");
  if (!file) {
    PvffunctionTrace(ZUN_EVENT_OPEN_FAILED, path, __FILE__, __LINE__);
  } else {
    Zun1Win32_fread(buffer + pathLength + 2, 1, fileBytes, file);
    if (Zun1Win32_ferror(file)) {
      PvffunctionTrace(ZUN_EVENT_READ_FAILED, path, __FILE__, __LINE__);
      Zun1Win32_fclose(file);
      Zun1Win32_free(buffer);
      return 0;
    }
    Zun1Win32_fclose(file);
  }
  // The path line is copied unmasked; only the content behind it goes through the masking.
  const std::string text = std::string(buffer, pathLength + 2) + maskedContent(buffer + pathLength + 2);
  Zun1Win32_free(buffer);
  logText(env, text.c_str());
  return 0;
}

int PvLogGetReg(PvEnvTbl* env) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kLogKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return -1;
  char file[kLogFileRoom + 1] = {};
  DWORD type = 0;
  DWORD size = kLogFileRoom;
  const bool haveFile =
      RegQueryValueExA(key, "File", nullptr, &type, reinterpret_cast<BYTE*>(file), &size) == ERROR_SUCCESS &&
      type == REG_SZ;
  DWORD logSize = 0;
  // The previous query overwrote size with the length it found, so it must be set again.
  size = sizeof logSize;
  const bool haveSize =
      RegQueryValueExA(key, "Size", nullptr, &type, reinterpret_cast<BYTE*>(&logSize), &size) == ERROR_SUCCESS &&
      type == REG_DWORD;
  RegCloseKey(key);
  // Each setting is taken over on its own, so one may change although the call returns -1 for the
  // other.
  if (haveFile) std::snprintf(env->caLogFile, sizeof env->caLogFile, "%s", file);
  if (haveSize) env->dwLogSize = logSize;
  return haveFile && haveSize ? 0 : -1;
}
