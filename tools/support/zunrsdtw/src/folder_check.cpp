// The destination folder check shared by the dialog and the command line,
// and the moving aside of an earlier collection folder.
#include <cctype>
#include <cstdio>
#include <string>

#include "q9tvrsoa/q9tvrsoa.h"
#include "zunrsdt/zunrsdt.h"

namespace {

constexpr size_t kMaxFolderBytes = 259;
constexpr DWORD kRecommendedMegabytes = 100;
constexpr int kBackupNames = 999;
// The places of the check's numbered messages.
constexpr int kPlaceCreation = 689;
// Text 29 serves several failures, so the place number is what tells the failed step apart.
constexpr int kPlaceProbe = 714;
constexpr int kPlaceEarlierCollection = 744;
constexpr int kPlaceBackup = 803;

// Removes the double quotation marks that enclose the whole text, then the
// blanks inside them.
void removeEnclosingQuotes(std::string& text) {
  // The size test keeps a lone quotation mark from counting as both ends. A mark at one end only
  // stays in the text and is refused later by hasRefusedCharacter.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    text = text.substr(1, text.size() - 2);
    PvrSdtTrimText(text);
  }
}

// A character that a folder may not hold, found byte by byte in code page
// 932, never inside a double-byte character.
bool hasRefusedCharacter(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Of the refused characters only "|" (7C) lies in the trail byte range, as in the pair 83 7C,
    // which is one valid character. A lead byte at the very end has no partner and is tested by
    // itself.
    if (IsDBCSLeadByteEx(932, c) && i + 1 < text.size()) {
      ++i;
      continue;
    }
    if (std::string("/,;*?\"<>|").find(static_cast<char>(c)) != std::string::npos) return true;
  }
  return false;
}

// "C:" alone means the current folder of that drive; the caller adds "\" to make it the root.
bool isBareDrive(const std::string& text) {
  return text.size() == 2 && text[1] == ':' && std::isalpha(static_cast<unsigned char>(text[0]));
}

// The text is itself the format string, so an id passed here must name a text that takes three
// ints in the order tag, place, code. Output beyond 511 bytes is cut.
std::string numbered(unsigned textId, int place, DWORD code) {
  char text[512];
  std::snprintf(text, sizeof text, CPVRSdtApp::Text(textId).c_str(), PVRSDT_DIALOG_MODULE_TAG, place,
                static_cast<int>(code));
  return text;
}

}  // namespace

DWORD CPVRSdtApp::PvrSdtBackUpPvFld(const std::string& dest) {
  const std::string earlier = dest + "ZUN_FLD";
  for (int n = 0; n < kBackupNames; ++n) {
    // A checked destination has at most 260 bytes with its "\", and the backup name adds 15 and a
    // null, so 276 of the 292 bytes are used.
    char name[MAX_PATH + 32];
    std::snprintf(name, sizeof name, "%sZUN_FLD_bkup%03d", dest.c_str(), n);
    // The attributes probe each name alone (a folder search would list the
    // destination once per name).
    if (GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES) continue;
    const DWORD code = GetLastError();
    // Only "not found" proves the name free. Another code ends the search, since trying further
    // names could hide the real failure.
    if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) return code;
    return MoveFileA(earlier.c_str(), name) ? 0 : GetLastError();
  }
  return ERROR_FILE_EXISTS;
}

// The status is set even in a quiet run, where PvrSdtMessage shows nothing; the 0 lets the caller
// return the refusal in one statement.
int CPVRSdtDlg::PvrSdtFolderRefused(int status, const std::string& message, UINT icon) {
  m_app.m_nStatus = status;
  if (!message.empty()) m_app.PvrSdtMessage(m_hWnd, message, MB_OK | icon);
  return 0;
}

// The text checks run first, then the lookup of the folder, of an earlier ZUN_FLD in it and of the
// free space; the first refusal ends the check. text is changed in place, so the caller sees it
// trimmed, unquoted and, for a bare drive, with its "\".
int CPVRSdtDlg::PvrSdtFolderCheck(std::string& text) {
  CPVRSdtApp& app = m_app;
  PvrSdtTrimText(text);
  removeEnclosingQuotes(text);
  if (text.empty()) return PvrSdtFolderRefused(-4, CPVRSdtApp::Text(20), MB_ICONEXCLAMATION);
  if (isBareDrive(text)) text += "\\";
  if (text.size() > kMaxFolderBytes) return PvrSdtFolderRefused(-5, CPVRSdtApp::Text(21), MB_ICONEXCLAMATION);
  if (hasRefusedCharacter(text)) return PvrSdtFolderRefused(-6, CPVRSdtApp::Text(22), MB_ICONEXCLAMATION);
  if (SdtCmnPathChk(text.c_str()) != 0) return PvrSdtFolderRefused(-7, CPVRSdtApp::Text(23), MB_ICONEXCLAMATION);

  std::string dest = text;
  if (dest.back() != '\\') dest += "\\";
  DWORD code = 0;
  switch (PvrSdtCheckPath(dest.c_str(), &code)) {
    case PVRSDT_PATH_FOLDER:
      break;
    case PVRSDT_PATH_FILE:
      return PvrSdtFolderRefused(-8, CPVRSdtApp::Text(24), MB_ICONEXCLAMATION);
    case PVRSDT_PATH_MISSING: {
      app.m_nStatus = -9;
      // A quiet run cannot ask, so it does not create the folder.
      if (app.m_bQuiet) return 0;
      if (app.PvrSdtMessage(m_hWnd, CPVRSdtApp::Text(25), MB_YESNO | MB_ICONQUESTION) != IDYES) return 0;
      const DWORD made = SdtCmnCreateDirectory(text.c_str());
      if (made == ERROR_ACCESS_DENIED || made == ERROR_WRITE_PROTECT) {
        return PvrSdtFolderRefused(-16, CPVRSdtApp::Text(3), MB_ICONEXCLAMATION);
      }
      if (made != 0) {
        app.m_nStatus = -12;
        // Codes 8 and 112 have already shown their own message and replaced -12 with -19 or -20,
        // so no second message follows.
        if (!app.PVRSdtErrorExit(made, 0)) return 0;
        return PvrSdtFolderRefused(-12, numbered(29, kPlaceCreation, made), MB_ICONERROR);
      }
      break;
    }
    case PVRSDT_PATH_DENIED:
      return PvrSdtFolderRefused(-16, CPVRSdtApp::Text(3), MB_ICONEXCLAMATION);
    case PVRSDT_PATH_NO_DRIVE:
      return PvrSdtFolderRefused(-9, CPVRSdtApp::Text(26), MB_ICONEXCLAMATION);
    case PVRSDT_PATH_NOT_READY:
      return PvrSdtFolderRefused(-10, CPVRSdtApp::Text(27), MB_ICONEXCLAMATION);
    default:
      return PvrSdtFolderRefused(-21, numbered(29, kPlaceProbe, code), MB_ICONERROR);
  }

  bool earlier = false;
  switch (PvrSdtCheckPath((dest + "ZUN_FLD").c_str(), &code)) {
    case PVRSDT_PATH_FOLDER:
      earlier = true;
      break;
    case PVRSDT_PATH_MISSING:
      break;
    case PVRSDT_PATH_FILE:
      return PvrSdtFolderRefused(-11, CPVRSdtApp::Text(28), MB_ICONEXCLAMATION);
    case PVRSDT_PATH_DENIED:
      return PvrSdtFolderRefused(-16, CPVRSdtApp::Text(3), MB_ICONEXCLAMATION);
    case PVRSDT_PATH_NOT_READY:
      return PvrSdtFolderRefused(-10, CPVRSdtApp::Text(27), MB_ICONEXCLAMATION);
    default:
      return PvrSdtFolderRefused(-21, numbered(29, kPlaceEarlierCollection, code), MB_ICONERROR);
  }

  if (!SdtCmnDiskFreeSpace(text.c_str(), kRecommendedMegabytes)) {
    app.m_nStatus = -13;
    // Without a user to accept the shortage, a quiet run ends here with -13.
    if (app.m_bQuiet) return 0;
    if (app.PvrSdtMessage(m_hWnd, CPVRSdtApp::Text(30), MB_YESNO | MB_ICONQUESTION) != IDYES) return 0;
    app.m_nStatus = 0;
  }

  // The move comes last, so a refusal or a "no" above leaves the earlier collection under its own
  // name. It must still precede the run, because creating ZUN_FLD fails while a folder of that
  // name exists.
  if (earlier) {
    if (const DWORD moved = app.PvrSdtBackUpPvFld(dest)) {
      return PvrSdtFolderRefused(-21, numbered(31, kPlaceBackup, moved), MB_ICONERROR);
    }
  }
  // Set only after every check has passed; the worker starts from this folder.
  app.m_strDestFolder = dest;
  return 1;
}
