// GetOpenFileNameA and GetSaveFileNameA, headless. The answer is the test
// API's path for the dialog's title, else the settings' (the key Files under
// the dialogs' settings, a sub-key per title), else the Open or Save button
// with the name the record offers; no name offered is a cancel. A path the
// dialog would refuse (a bad name, a folder, a missing folder or file where
// one must exist, an existing file whose replacement the message box does not
// confirm) sends it on to the next answer, as a user would be sent back to
// the dialog.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "dialog_answers.h"
#include "printer_store.h"
#include "w32user/w32user.h"

using namespace zun::spool;

namespace {

// "名前を付けて保存" and "ファイルを開く", the Japanese titles, in code page 932.
constexpr const char* kSaveTitle = "\x96\xbc\x91\x4f\x82\xf0\x95\x74\x82\xaf\x82\xc4\x95\xdb\x91\xb6";
constexpr const char* kOpenTitle = "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x8a\x4a\x82\xad";
// " は既に存在します。\n上書きしますか?", the replace question.
constexpr const char* kReplaceQuestion =
    " \x82\xcd\x8a\xf9\x82\xc9\x91\xb6\x8d\xdd\x82\xb5\x82\xdc\x82\xb7\x81\x42\n"
    "\x8f\xe3\x8f\x91\x82\xab\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48";

bool leadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Where the file name starts: after the last separator that is no trail byte.
size_t fileNameOffset(const std::string& path) {
  size_t start = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    if (leadByte(static_cast<unsigned char>(path[i]))) {
      ++i;
    } else if (path[i] == '\\' || path[i] == '/' || (i == 1 && path[i] == ':')) {
      start = i + 1;
    }
  }
  return start;
}

// Where the extension starts (after its dot), or npos.
size_t extensionOffset(const std::string& path) {
  const size_t name = fileNameOffset(path);
  size_t dot = std::string::npos;
  for (size_t i = name; i < path.size(); ++i) {
    if (leadByte(static_cast<unsigned char>(path[i]))) {
      ++i;
    } else if (path[i] == '.') {
      dot = i;
    }
  }
  return dot == std::string::npos || dot + 1 == path.size() ? std::string::npos : dot + 1;
}

bool validFileName(const std::string& path) {
  const std::string name = path.substr(fileNameOffset(path));
  if (name.empty() || name == "." || name == "..") return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (leadByte(c)) {
      ++i;
    } else if (c < 0x20 || std::strchr("<>:\"|?*", c)) {
      return false;
    }
  }
  return true;
}

struct FileDialog {
  LPOPENFILENAMEA ofn;
  bool save;
  std::string title;
};

bool exists(const std::string& path, bool& folder) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  return attributes != INVALID_FILE_ATTRIBUTES;
}

// The full path of a name as the dialog resolves it (in the initial folder
// when relative), with the default extension; empty when it has none.
std::string resolve(const FileDialog& d, std::string name) {
  const bool relative = !(name.size() > 1 && (name[0] == '\\' || name[0] == '/' || name[1] == ':'));
  if (relative && d.ofn->lpstrInitialDir && *d.ofn->lpstrInitialDir) {
    std::string folder = d.ofn->lpstrInitialDir;
    if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
    name = folder + name;
  }
  if (d.ofn->lpstrDefExt && *d.ofn->lpstrDefExt && extensionOffset(name) == std::string::npos) {
    if (name.back() != '.') name += '.';
    name += d.ofn->lpstrDefExt;
  }
  char full[MAX_PATH * 2];
  const DWORD n = GetFullPathNameA(name.c_str(), sizeof full, full, nullptr);
  return n == 0 || n >= sizeof full ? std::string() : std::string(full, n);
}

// Why the dialog refuses a path; null when it takes it.
const char* refusal(const FileDialog& d, const std::string& path) {
  if (path.empty() || !validFileName(path)) return "the name is not valid";
  bool folder = false;
  const bool there = exists(path, folder);
  if (folder) return "the name is a folder";
  const DWORD flags = d.ofn->Flags;
  if ((flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST))) {
    const std::string parent = path.substr(0, fileNameOffset(path));
    bool parentFolder = false;
    if (!parent.empty() && (!exists(parent, parentFolder) || !parentFolder)) return "the folder does not exist";
  }
  if (!d.save && (flags & OFN_FILEMUSTEXIST) && !there) return "the file does not exist";
  if (d.save && (flags & OFN_OVERWRITEPROMPT) && there) {
    const std::string question = path + kReplaceQuestion;
    if (MessageBoxA(d.ofn->hwndOwner, question.c_str(), d.title.c_str(),
                    MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
      return "replacing the file was not confirmed";
  }
  return nullptr;
}

// The path chosen, empty for a cancel.
std::string choosePath(const FileDialog& d) {
  const char* dialog = d.save ? "GetSaveFileName" : "GetOpenFileName";
  auto accepts = [&](const std::string& answer, const char* origin) {
    const std::string path = resolve(d, answer);
    const char* why = refusal(d, path);
    logDialog(dialog, d.title, path.empty() ? answer : path, why ? std::string(origin) + " (refused: " + why + ")"
                                                                  : std::string(origin));
    return why ? std::string() : path;
  };
  while (auto given = takeFileTestAnswer(d.title)) {
    if (given->path.empty()) return logDialog(dialog, d.title, "CANCEL", "test"), std::string();
    if (std::string path = accepts(given->path, "test"); !path.empty()) return path;
  }
  if (auto given = fileSettingsAnswer(d.title)) {
    if (given->path.empty()) return logDialog(dialog, d.title, "CANCEL", "settings"), std::string();
    if (std::string path = accepts(given->path, "settings"); !path.empty()) return path;
  }
  const std::string offered(d.ofn->lpstrFile, strnlen(d.ofn->lpstrFile, d.ofn->nMaxFile));
  if (offered.empty()) return logDialog(dialog, d.title, "CANCEL", "default (no name offered)"), std::string();
  return accepts(offered, "default");
}

void copyTruncated(LPSTR out, DWORD size, const std::string& text) {
  if (!out || size == 0) return;
  const size_t n = std::min<size_t>(text.size(), size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

BOOL fileDialog(LPOPENFILENAMEA ofn, bool save) {
  if (!ofn) return setDialogError(CDERR_INITIALIZATION), FALSE;
  if (ofn->lStructSize != sizeof(OPENFILENAMEA) && ofn->lStructSize != OPENFILENAME_SIZE_VERSION_400A)
    return setDialogError(CDERR_STRUCTSIZE), FALSE;
  if (!ofn->lpstrFile || ofn->nMaxFile == 0) return setDialogError(CDERR_INITIALIZATION), FALSE;
  if (ofn->hwndOwner && !IsWindow(ofn->hwndOwner)) return setDialogError(CDERR_DIALOGFAILURE), FALSE;
  if ((ofn->Flags & OFN_ENABLEHOOK) && !ofn->lpfnHook) return setDialogError(CDERR_NOHOOK), FALSE;
  if (ofn->Flags & (OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_ENABLETEMPLATEHANDLE))
    return setDialogError(CDERR_DIALOGFAILURE), FALSE;  // hooks and templates need a dialog on a screen
  FileDialog d{ofn, save, ofn->lpstrTitle && *ofn->lpstrTitle ? ofn->lpstrTitle : (save ? kSaveTitle : kOpenTitle)};
  const std::string path = choosePath(d);
  setDialogError(0);
  if (path.empty()) return FALSE;
  if (path.size() + 1 > ofn->nMaxFile) {
    // The size needed goes into the buffer's first two bytes.
    if (ofn->nMaxFile >= 2) {
      const WORD needed = static_cast<WORD>(std::min<size_t>(path.size() + 1, 0xFFFF));
      std::memcpy(ofn->lpstrFile, &needed, sizeof needed);
    }
    return setDialogError(FNERR_BUFFERTOOSMALL), FALSE;
  }
  std::memcpy(ofn->lpstrFile, path.c_str(), path.size() + 1);
  const size_t name = fileNameOffset(path);
  const size_t extension = extensionOffset(path);
  ofn->nFileOffset = static_cast<WORD>(name);
  ofn->nFileExtension = static_cast<WORD>(extension == std::string::npos ? path.size() : extension);
  copyTruncated(ofn->lpstrFileTitle, ofn->nMaxFileTitle, path.substr(name));
  ofn->Flags &= ~DWORD{OFN_EXTENSIONDIFFERENT | OFN_READONLY};
  if (ofn->lpstrDefExt && *ofn->lpstrDefExt &&
      (extension == std::string::npos || strcasecmp(path.c_str() + extension, ofn->lpstrDefExt) != 0))
    ofn->Flags |= OFN_EXTENSIONDIFFERENT;
  return TRUE;
}

}  // namespace

W32API BOOL WINAPI GetOpenFileNameA(LPOPENFILENAMEA ofn) { return fileDialog(ofn, false); }

W32API BOOL WINAPI GetSaveFileNameA(LPOPENFILENAMEA ofn) { return fileDialog(ofn, true); }
