// The runs' claims on their temporary files (temp_claims.h). The claim's
// sharing is the proof of life: while its run lives, an open that asks to
// write it is refused with a sharing violation, and the lock goes with the
// process however it ends.
#include "temp_claims.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "q9tvacmn/common.h"
#include "w32base/errors.h"
#include "w32base/files.h"

namespace {

constexpr const char* kClaimPrefix = "~ZUNRUN";
constexpr const char* kClaimSuffix = ".LCK";
constexpr int kClaimAttempts = 3;

struct ClaimState {
  std::mutex mutex;
  HANDLE claim = INVALID_HANDLE_VALUE;
  std::string path;
  int depth = 0;
};

ClaimState& state() {
  static ClaimState s;
  return s;
}

std::string temporaryFolder() {
  char folder[MAX_PATH] = {};
  return PrGetTempPath(sizeof folder, folder) ? folder : "";
}

// The name of a file without its folder and its last extension: the part
// that the files made beside it share.
std::string stemOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// A claim names plain files of the temporary folder only: nothing that
// leads elsewhere or matches more than its own name.
bool plainStem(const std::string& stem) {
  return !stem.empty() && stem.find_first_of("\\/:*?\"<>|") == std::string::npos &&
         stem.find("..") == std::string::npos;
}

template <typename Each>
void eachFile(const std::string& folder, const std::string& pattern, Each each) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) each(std::string(found.cFileName));
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

std::string readWhole(HANDLE file) {
  std::string text;
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) text.append(buffer, n);
  return text;
}

// A claim that no living run holds: the files it names go, then the claim.
// An open refused for sharing is a living run's claim, left alone.
void sweepClaim(const std::string& folder, const std::string& name) {
  const std::string path = folder + name;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::string text = readWhole(file);
  CloseHandle(file);
  for (size_t from = 0; from < text.size();) {
    const size_t end = std::min(text.find('\n', from), text.size());
    const std::string stem = text.substr(from, end - from);
    from = end + 1;
    if (!plainStem(stem)) continue;
    eachFile(folder, stem + ".*", [&](const std::string& leftover) { DeleteFileA((folder + leftover).c_str()); });
  }
  DeleteFileA(path.c_str());
}

void sweepDeadClaims(const std::string& folder) {
  std::vector<std::string> claims;
  eachFile(folder, std::string(kClaimPrefix) + "*" + kClaimSuffix,
           [&](const std::string& name) { claims.push_back(name); });
  for (const std::string& name : claims) sweepClaim(folder, name);
}

// The run's own claim; a sweep of another starting run may hold it for a
// moment between its creation and its first open, so it is tried again.
HANDLE openClaim(const std::string& path) {
  for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
    HANDLE claim = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (claim != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION) return claim;
  }
  return INVALID_HANDLE_VALUE;
}

void noteStem(ClaimState& s, const std::string& stem) {
  if (s.claim == INVALID_HANDLE_VALUE || !plainStem(stem)) return;
  const std::string line = stem + "\n";
  DWORD written = 0;
  WriteFile(s.claim, line.data(), DWORD(line.size()), &written, nullptr);
}

}  // namespace

PvTempClaim::PvTempClaim() {
  ClaimState& s = state();
  std::lock_guard lock(s.mutex);
  if (s.depth++ > 0) return;
  const std::string folder = temporaryFolder();
  if (folder.empty()) return;
  sweepDeadClaims(folder);
  char name[64];
  std::snprintf(name, sizeof name, "%s%lu%s", kClaimPrefix, static_cast<unsigned long>(GetCurrentProcessId()),
                kClaimSuffix);
  s.path = folder + name;
  s.claim = openClaim(s.path);
}

PvTempClaim::~PvTempClaim() {
  ClaimState& s = state();
  std::lock_guard lock(s.mutex);
  if (--s.depth > 0 || s.claim == INVALID_HANDLE_VALUE) return;
  CloseHandle(s.claim);
  s.claim = INVALID_HANDLE_VALUE;
  DeleteFileA(s.path.c_str());
}

UINT PvMakeTempFile(const char* prefix, char* path) {
  char folder[MAX_PATH] = {};
  if (!PrGetTempPath(sizeof folder, folder)) return 0;
  const UINT number = GetTempFileNameA(folder, prefix, 0, path);
  if (number) PvNoteTempFile(path);
  return number;
}

void PvNoteTempFile(const char* path) {
  ClaimState& s = state();
  std::lock_guard lock(s.mutex);
  noteStem(s, stemOf(path));
}
