// Finding a window-information file by name: as given, through the folders
// of DOLMDIR or of a folder list, and the DOLMWDNAME message.
#include <cstring>
#include <string>

#include "session_helpers.h"
#include "window_info.h"
#include "window_layer.h"

namespace {

std::string searchDirs() {
  const DWORD n = MdwSearchDirsLength();
  if (n == 0) return {};
  std::string dirs(n + 1, '\0');
  const DWORD got = MdwGetSearchDirs(dirs.data(), n + 1);
  // A result above n means the list did not fit, and is treated as no list at all.
  dirs.resize(got <= n ? got : 0);
  return dirs;
}

// The result is NUL-terminated even when cut: form.win into 5 bytes leaves form and returns false.
// With size 0 nothing is written.
bool copyName(const char* name, char* result, DWORD resultSize) {
  const size_t n = std::strlen(name);
  if (resultSize == 0) return false;
  const size_t kept = n < resultSize ? n : resultSize - 1;
  std::memcpy(result, name, kept);
  result[kept] = '\0';
  return kept == n;
}

// Folders of a ';'-separated list, empty ones left out.
template <class Each>
bool eachFolder(const char* folders, Each each) {
  std::string folder;
  for (const char* p = folders;; ++p) {
    if (*p == ';' || *p == '\0') {
      // Stops at the first folder that the callback accepts. The closing NUL counts as a
      // separator, so the last folder needs no ';' after it: a;;b visits a, then b.
      if (!folder.empty() && each(folder)) return true;
      folder.clear();
      if (*p == '\0') return false;
    } else {
      folder += *p;
    }
  }
}

}  // namespace

// The copy comes from MdwHeapAlloc and is released with MdwHeapFree; it is null when there is no
// memory.
char* MdfHeapCopy(const char* text) {
  const size_t n = std::strlen(text);
  auto* copy = static_cast<char*>(MdwHeapAlloc(n + 1));
  if (copy) std::memcpy(copy, text, n + 1);
  return copy;
}

// The prefixes are compared with case. A name such as sub/x.win is still plain, as only its start
// counts, so MdfResolvePath looks for it in the folders.
int MdfPathKind(const char* name) {
  if (std::strncmp(name, "http:", 5) == 0 || std::strncmp(name, "https:", 6) == 0) return MD_PATH_URL;
  if ((name[0] && name[1] == ':') || name[0] == '.' || name[0] == '/' || name[0] == '\\') return MD_PATH_QUALIFIED;
  return MD_PATH_PLAIN;
}

LONG MdfResolvePath(const char* folders, const char* name, char* result, DWORD resultSize, const UraUrlOptions* url) {
  if (MdfPathKind(name) != MD_PATH_PLAIN) return copyName(name, result, resultSize) ? 0 : -1;
  WCT* carrier = static_cast<WCT*>(MdwHeapAlloc(sizeof(WCT)));
  if (!carrier) return -1;
  carrier->urlOptions = const_cast<UraUrlOptions*>(url);
  const bool found = eachFolder(folders, [&](const std::string& folder) {
    const MdSearchRequest request{folder.c_str(), name, result, resultSize, carrier};
    const DWORD n = MdwSearchPath(&request);
    // A length of resultSize or more means the path did not fit; that folder counts as a miss and
    // the next one is tried.
    return n > 0 && n < resultSize;
  });
  MdwHeapFree(carrier);
  if (found) return 0;
  // A miss still leaves the bare name in the result, cut if need be, and MdfLocateWindowInfo
  // relies on this.
  copyName(name, result, resultSize);
  return -1;
}

// Tests each folder by opening the candidate file and closing it again. Unlike MdfResolvePath it
// joins the name to the folder whatever its kind.
LONG MdfSearchFolders(const char* folders, const char* name, char* result, DWORD resultSize) {
  const bool found = eachFolder(folders, [&](const std::string& folder) {
    // The folder's own style decides: C:/forms is joined with '/', a folder without any '/' with a
    // backslash. back() below is valid because eachFolder never passes an empty folder.
    const char separator = folder.find('/') != std::string::npos ? '/' : '\\';
    std::string candidate = folder;
    if (candidate.back() != separator) candidate += separator;
    candidate += name;
    DWORD size = 0;
    const MdFile file = MdwOpenFile(candidate.c_str(), &size, MD_OPEN_READ, nullptr);
    if (file == MD_FILE_FAILED) return false;
    MdwCloseReadFile(file);
    return copyName(candidate.c_str(), result, resultSize);
  });
  if (found) return 0;
  copyName(name, result, resultSize);
  return -1;
}

LONG MdfLocateWindowInfo(const char* name, char** result, const UraUrlOptions* url) {
  // A name with a folder, drive or URL part is taken as it stands, and the search list is not even
  // read.
  const bool hasFolder = std::strpbrk(name, "/:\\") != nullptr;
  const std::string dirs = hasFolder ? std::string() : searchDirs();
  if (dirs.empty()) {
    *result = MdfHeapCopy(name);
    return *result ? 0 : -1;
  }
  // Enough for any one folder of the list, a separator, the name and the NUL, as the whole list's
  // length is counted in.
  const DWORD size = static_cast<DWORD>(MAX_PATH + dirs.size() + std::strlen(name) + 1);
  auto* found = static_cast<char*>(MdwHeapAlloc(size));
  if (!found) return -1;
  // The result is not needed: after a miss the buffer holds the name itself, and the failure shows
  // when the file is opened.
  MdfResolvePath(dirs.c_str(), name, found, size, url);
  *result = found;
  return 0;
}

// Shows the message only when DOLMWDNAME is exactly Y; a longer value such as YES does not give
// length 1 and turns it off. A null or empty name is allowed and has its own text.
void MdfShowWindowInfoName(const char* name, bool found) {
  char setting[4] = {};
  if (MdwGetEnv("DOLMWDNAME", setting, sizeof setting) != 1 || setting[0] != 'Y') return;
  std::string text;
  if (!name || !name[0]) {
    text = "          null";
  } else if (!found) {
    text = std::string("'") + name + "' is not found.";
  } else if (MdfPathKind(name) == MD_PATH_PLAIN || name[0] == '.') {
    // Zeroed first, so the folder part is empty text if the call writes nothing.
    char folder[MAX_PATH + 1] = {};
    MdwGetCurrentDirectory(sizeof folder, folder);
    text = std::string("Current directory is ") + folder + "\\\n\nFile name is '" + name + "'";
  } else {
    text = std::string("'") + name + "' is used.";
  }
  MdwMessageBox(text.c_str(), "Window information file");
}
