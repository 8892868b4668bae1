// CRegFontMng (log module 105): a job's fonts copied under their alias face
// names into the work folder, installed, linked to the job's EUDC files,
// and removed again.
#include "reg_font_mng.h"

#include <new>

#include "reg_texts.h"
#include "texts.h"
#include "w32user/w32user.h"

namespace {

// The positive numbers logged beside a failure come from the system or the runtime; the negative
// codes below are what the methods return to their callers.
constexpr int kModule = TTEM_MODULE_REGISTRATION;
constexpr char kEudcKey[] = "EUDC\\932";
// Step by which the list's storage grows: 10 entries, then 20, then 30.
constexpr size_t kListBlock = 10;

constexpr int kListAppend = -5002;
constexpr int kEudcRefresh = -5005;
constexpr int kInstall = -5006;
constexpr int kUninstall = -5007;
constexpr int kResourceFile = -5008;
constexpr int kEmptyEntry = -5012;
constexpr int kNotDeleted = -5013;
constexpr int kRegistryOpen = -1201;
constexpr int kRegistrySet = -1202;
constexpr int kRegistryClose = -1210;

int systemError() { return static_cast<int>(GetLastError()); }

// The runtime's error number of a failed file deletion.
int runtimeErrorOf(DWORD error) {
  // The numbers given here are ones that runtimeErrorText knows: a copy still held open gives
  // ERROR_SHARING_VIOLATION, so 13, "Permission denied". Any system error not listed counts as 22,
  // "Invalid argument".
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return 2;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return 13;
    default:
      return 22;
  }
}

}  // namespace

void CRegFontInfo::Clear() {
  m_formFontName.clear();
  m_replaceFontName.clear();
  m_sourceFontPath.clear();
  m_eudcPath.clear();
  m_aliasFaceName.clear();
  m_tempFontPath.clear();
  m_ttcOrder = 0;
  m_resourcePath.clear();
}

CRegFontMng::CRegFontMng(int recalcChksum, int useEx2000, int fontHidden)
    : m_module(useEx2000), m_recalcChksum(recalcChksum), m_fontHidden(fontHidden) {}

// The clean-up deletes the entries; entries of an installer destroyed
// without it are freed here, so that none is lost.
CRegFontMng::~CRegFontMng() {
  // A null entry does no harm here, since deleting a null pointer has no effect.
  for (CRegFontInfo* info : m_list) delete info;
}

int CRegFontMng::AddInfo(CRegFontInfo* info) {
  try {
    // Growing first keeps the failure in one place: once there is room, push_back of a pointer
    // cannot throw. On failure the list is unchanged and the entry still belongs to the caller.
    if (m_list.size() == m_list.capacity()) m_list.reserve(m_list.size() + kListBlock);
    m_list.push_back(info);
  } catch (const std::bad_alloc&) {
    EmbLogErrLv1(kModule, __LINE__, kListAppend, regText(RegText::ListAppendFailed));
    return kListAppend;
  }
  return 0;
}

int CRegFontMng::ExecuteResist() {
  EmbLogInfoLv1(kModule, __LINE__, regText(RegText::ExecuteStarted));
  // A second run starts with an empty text; otherwise its MAPFONT lines would follow those of the
  // run before.
  m_mapFont.clear();
  // The font entries must be bound before any font is handled, because an unbound entry makes its
  // call return 0, which reads as a failure.
  if (const int bound = m_module.PvLoadFontMod(); bound != 0) {
    EmbLogErrLv1(kModule, __LINE__, bound, regText(RegText::ResourceFileFailed));
    return bound;
  }
  int code = 0;
  for (CRegFontInfo* info : m_list) {
    if (!info) {
      EmbLogErrLv1(kModule, __LINE__, kEmptyEntry, regText(RegText::EmptyListEntry));
      code = kEmptyEntry;
      break;
    }
    code = installOne(*info);
    // The first failure ends the loop. Fonts installed before it stay installed and stay in the
    // list until RemoveResist undoes them.
    if (code != 0) break;
  }
  bool stopped = false;
  // The refresh also runs after a failed font, so that links already written are taken up. Its own
  // failure replaces the font's code, and a stopped refresh returns at once without the closing
  // log record.
  if (const int refreshed = refreshEudc(true, stopped); refreshed != 0) {
    if (stopped) return refreshed;
    code = refreshed;
  }
  if (code == 0) {
    EmbLogInfoLv1(kModule, __LINE__, 0, regText(RegText::ExecuteEnded));
  } else {
    EmbLogErrLv1(kModule, __LINE__, code, regText(RegText::ExecuteEndedWithError));
  }
  return code;
}

// The copy written, installed and linked, and its MAPFONT line. The
// analyser ends with the font, so the source is closed before the next one.
int CRegFontMng::installOne(CRegFontInfo& info) {
  CTTAnalyzeMng source;
  if (const int opened = source.OpenFile(info.m_sourceFontPath.c_str()); opened != 0) {
    // The path is copied because Clear empties it before the log record is written.
    const std::string path = info.m_sourceFontPath;
    info.Clear();
    // Only -9 keeps its meaning of a missing file; every other failure to open is reported as -10,
    // not a font file.
    const int code = opened == -9 ? -9 : -10;
    logErrorWithCode(kModule, __LINE__, code, ttemText(code == -9 ? TtemText::FontFileMissing : TtemText::NotAFontFile),
                     path.c_str());
    return code;
  }
  const int written = source.CreateTtfFile(info.m_tempFontPath.c_str(), info.m_replaceFontName.c_str(),
                                           info.m_aliasFaceName.c_str(), m_recalcChksum);
  if (written != 0) {
    info.Clear();
    return written;
  }
  // The link is written only for an installed font, and the MAPFONT line only when both steps
  // worked, so the text names no alias that cannot be used. A font whose link fails stays
  // installed until the clean-up.
  if (const int added = addFont(info); added != 0) return added;
  if (const int linked = setRegEudcLink(info.m_aliasFaceName, info.m_eudcPath); linked != 0) return linked;
  m_mapFont += "MAPFONT \"" + info.m_formFontName + "\" \"" + info.m_aliasFaceName + "\"\n";
  return 0;
}

int CRegFontMng::RemoveResist() {
  EmbLogInfoLv1(kModule, __LINE__, regText(RegText::RemoveStarted));
  int code = 0;
  // Unlike the installation, the clean-up goes through the whole list whatever fails, and code
  // keeps the latest failure that counts.
  for (CRegFontInfo* info : m_list) {
    if (!info) {
      EmbLogErrLv1(kModule, __LINE__, kEmptyEntry, regText(RegText::EmptyListEntry));
      code = kEmptyEntry;
      continue;
    }
    remFont(*info);  // a font that was never installed fails here: logged only
    deleteRegEudcLink(info->m_aliasFaceName);
    // The font is uninstalled before its file is deleted, because the system can hold the file of
    // an installed font in use.
    if (deleteTemporaryFile(info->m_tempFontPath, int(RegText::DeletingTemporaryFont)) != 0) code = kNotDeleted;
    // The path is empty for a privately installed font, as addFont returns before setting it; then
    // there is no second file to delete.
    if (!info->m_resourcePath.empty() &&
        deleteTemporaryFile(info->m_resourcePath, int(RegText::DeletingResourceFile)) != 0)
      code = kNotDeleted;
    delete info;
  }
  // The pointers are dangling after the loop. Without this the destructor would delete them a
  // second time.
  m_list.clear();
  bool stopped = false;
  // With false the refresh goes on to turn the links back on even when turning them off failed, so
  // stopped needs no test here.
  if (const int refreshed = refreshEudc(false, stopped); refreshed != 0) code = refreshed;
  if (code == 0) {
    EmbLogInfoLv1(kModule, __LINE__, 0, regText(RegText::RemoveEnded));
  } else {
    EmbLogErrLv1(kModule, __LINE__, code, regText(RegText::RemoveEndedWithError));
  }
  return code;
}

int CRegFontMng::addFont(CRegFontInfo& info) {
  if (m_module.UsesPrivateCalls()) {
    EmbLogInfoLv3(kModule, __LINE__, regText(RegText::AddingPrivate), info.m_tempFontPath.c_str());
    // The result is a number of fonts, so here 0 is the failure and not the success.
    if (m_module.PvAddFont(info.m_tempFontPath.c_str()) != 0) return 0;
    EmbLogErrLv1(kModule, __LINE__, systemError(), regText(RegText::AddFailed));
    return kInstall;
  }
  // Set before the file is made, so that the clean-up finds it even if a later step fails. A copy
  // "A.ttf" gets "A.ttf.FOT".
  info.m_resourcePath = info.m_tempFontPath + ".FOT";
  DeleteFileA(info.m_resourcePath.c_str());  // a resource file of an earlier run is not replaced otherwise
  EmbLogInfoLv3(kModule, __LINE__, regText(RegText::AddingResourceFile), info.m_resourcePath.c_str());
  if (!m_module.PvCreateScalableFont(info.m_resourcePath.c_str(), info.m_tempFontPath.c_str(), m_fontHidden)) {
    EmbLogErrLv1(kModule, __LINE__, systemError(), regText(RegText::ResourceFileFailed));
    return kResourceFile;
  }
  // On this path the resource file is installed, not the copy itself; remFont must name the same
  // file again.
  if (m_module.PvAddFont(info.m_resourcePath.c_str()) == 0) {
    EmbLogErrLv1(kModule, __LINE__, systemError(), regText(RegText::AddFailed));
    return kInstall;
  }
  // A private font is seen by this process alone and is not announced; this one is visible to the
  // whole system, so other programs are told.
  broadcastFontChange();
  return 0;
}

int CRegFontMng::remFont(CRegFontInfo& info) {
  // The mode is fixed for the life of m_module, so a font is removed by the same kind of call that
  // added it.
  if (m_module.UsesPrivateCalls()) {
    EmbLogInfoLv3(kModule, __LINE__, regText(RegText::RemovingPrivate), info.m_tempFontPath.c_str());
    if (m_module.PvRemFont(info.m_tempFontPath.c_str())) return 0;
    EmbLogErrLv1(kModule, __LINE__, systemError(), regText(RegText::RemoveFailed));
    return kUninstall;
  }
  EmbLogInfoLv3(kModule, __LINE__, regText(RegText::RemovingResourceFile), info.m_resourcePath.c_str());
  int code = 0;
  if (!m_module.PvRemFont(info.m_resourcePath.c_str())) {
    EmbLogErrLv1(kModule, __LINE__, systemError(), regText(RegText::RemoveFailed));
    code = kUninstall;
  }
  broadcastFontChange();
  return code;
}

// Posted rather than sent, so that a window that does not answer cannot hold up the job.
void CRegFontMng::broadcastFontChange() { PostMessageA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0); }

// The key is opened, never created: without the user's EUDC key no link
// can be written.
int CRegFontMng::setRegEudcLink(const std::string& alias, const std::string& eudcPath) {
  EmbLogInfoLv3(kModule, __LINE__, regText(RegText::SettingEudcLink), (alias + ", " + eudcPath).c_str());
  HKEY key = nullptr;
  LONG rc = RegOpenKeyExA(HKEY_CURRENT_USER, kEudcKey, 0, KEY_SET_VALUE, &key);
  if (rc != ERROR_SUCCESS) {
    EmbLogErrLv1(kModule, __LINE__, static_cast<int>(rc), regText(RegText::RegistryOpenFailed));
    return kRegistryOpen;
  }
  int code = 0;
  // The value's name is the alias face name and its data the EUDC file's path. The size counts the
  // closing zero byte, as REG_SZ data requires.
  rc = RegSetValueExA(key, alias.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(eudcPath.c_str()),
                      static_cast<DWORD>(eudcPath.size() + 1));
  if (rc != ERROR_SUCCESS) {
    EmbLogErrLv1(kModule, __LINE__, static_cast<int>(rc), regText(RegText::RegistrySetFailed));
    code = kRegistrySet;
  }
  rc = RegCloseKey(key);
  if (rc != ERROR_SUCCESS) {
    EmbLogErrLv1(kModule, __LINE__, static_cast<int>(rc), regText(RegText::RegistryCloseFailed));
    // A failed close replaces the code of a failed write; both are in the log.
    code = kRegistryClose;
  }
  return code;
}

// Every failure is only logged: the clean-up goes on.
int CRegFontMng::deleteRegEudcLink(const std::string& alias) {
  EmbLogInfoLv3(kModule, __LINE__, regText(RegText::DeletingEudcLink), alias.c_str());
  HKEY key = nullptr;
  LONG rc = RegOpenKeyExA(HKEY_CURRENT_USER, kEudcKey, 0, KEY_SET_VALUE, &key);
  if (rc != ERROR_SUCCESS) {
    EmbLogErrLv1(kModule, __LINE__, static_cast<int>(rc), regText(RegText::RegistryOpenFailed));
    return 0;
  }
  rc = RegDeleteValueA(key, alias.c_str());
  // A missing value is not logged, since a font whose installation stopped early never had a link.
  if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
    EmbLogErrLv1(kModule, __LINE__, static_cast<int>(rc), regText(RegText::RegistryDeleteFailed));
  rc = RegCloseKey(key);
  if (rc != ERROR_SUCCESS) EmbLogErrLv1(kModule, __LINE__, static_cast<int>(rc), regText(RegText::RegistryCloseFailed));
  return 0;
}

int CRegFontMng::refreshEudc(bool stopWhenOffFails, bool& stopped) {
  int code = 0;
  // On the NT family the links are only turned on; elsewhere they are turned off first so that
  // they are read again.
  if (!ntFamily() && !m_module.PvEnableEUDC(FALSE)) {
    EmbLogErrLv1(kModule, __LINE__, systemError(), regText(RegText::EnableEudcFailed));
    code = kEudcRefresh;
    if (stopWhenOffFails) {
      stopped = true;
      return code;
    }
  }
  if (!m_module.PvEnableEUDC(TRUE)) {
    EmbLogErrLv1(kModule, __LINE__, systemError(), regText(RegText::EnableEudcFailed));
    code = kEudcRefresh;
  }
  return code;
}

int CRegFontMng::deleteTemporaryFile(const std::string& path, int announceText) {
  EmbLogInfoLv3(kModule, __LINE__, regText(static_cast<RegText>(announceText)), path.c_str());
  if (DeleteFileA(path.c_str())) return 0;
  // Read directly after the failed call, before logging can change the thread's last error.
  const int number = runtimeErrorOf(GetLastError());
  logErrorWithCode(kModule, __LINE__, number, regText(RegText::TemporaryFileNotDeleted),
                   (path + ", " + runtimeErrorText(number)).c_str());
  return kNotDeleted;
}
