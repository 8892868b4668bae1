// CRegFont (log module 105): the job's font list read, each line's system
// font and EUDC file found and checked, and the installer run.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "font_list.h"
#include "reg_font_mng.h"
#include "reg_texts.h"
#include "texts.h"
#include "w32crt/crt.h"
#include "w32user/w32user.h"

namespace {

constexpr int kModule = TTEM_MODULE_REGISTRATION;
constexpr char kNtFontsKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
constexpr char k95FontsKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Fonts";
constexpr char kShellFoldersKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// The size offered to the registry; the buffer in readSystemFontFolder is one byte longer for the
// terminator.
constexpr DWORD kFolderBytes = 260;

// The small values down to -16 are results handed to the caller; the larger ones are detail codes
// that go to m_errCode.
constexpr int kFailed = -1;
constexpr int kOutOfMemoryResult = -2;
constexpr int kInstallerResult = -15;
constexpr int kCleanUpResult = -16;
constexpr int kNoMemory = -1004;
constexpr int kListNotOpened = -1101;
constexpr int kListRead = -5001;
constexpr int kLineFormat = -5003;
constexpr int kRegistryOpen = -1201;
constexpr int kRegistryRead = -1204;
constexpr int kRegistryEnum = -1205;
constexpr int kRegistryInfo = -1206;
constexpr int kRegistryClose = -1210;
constexpr int kFontNotInstalled = -5009;
constexpr int kNoDefaultFont = -5011;

// Paths are built by plain concatenation, so a folder must end in a backslash before a name is
// added.
std::string withBackslash(std::string folder) {
  if (folder.empty() || folder.back() != '\\') folder += '\\';
  return folder;
}

// line is passed in so that the log shows the place of the failed call and not this helper.
void logRegistryError(int line, LONG rc, RegText text) {
  EmbLogErrLv1(kModule, line, static_cast<int>(rc), regText(text));
}

// One line of the list without its line end (every byte kept); false at
// the end of the file or on a read error (ferror tells which).
bool readLine(FILE* list, std::string& line) {
  line.clear();
  bool any = false;
  for (int c; (c = std::getc(list)) != EOF;) {
    any = true;
    if (c == '\n') return true;
    line += static_cast<char>(c);
  }
  // A last line without a line end still counts, while nothing after the final '\n' is the end of
  // the list and not an empty line. A line broken off by a read error is dropped.
  return any && !std::ferror(list);
}

// The message font's face of the system's non-client metrics.
bool defaultFontName(std::string& name) {
  NONCLIENTMETRICSA metrics{};
  // The system checks this size to tell which layout of the structure the caller has, so it must
  // be set before the call.
  metrics.cbSize = sizeof metrics;
  if (!SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return false;
  metrics.lfMessageFont.lfFaceName[LF_FACESIZE - 1] = '\0';
  name = metrics.lfMessageFont.lfFaceName;
  EmbLogInfoLv3(kModule, __LINE__, regText(RegText::DefaultFontName), name.c_str());
  // An empty face name is a failure too, as no registry lookup could use it.
  return !name.empty();
}

// An open registry key, closed on every way out; close() closes it early
// and reports the close's result.
class OpenKey {
 public:
  explicit OpenKey(HKEY key) : m_key(key) {}
  ~OpenKey() {
    if (m_key) RegCloseKey(m_key);
  }
  LONG close() {
    const LONG rc = RegCloseKey(m_key);
    // Cleared whatever the result, so the destructor does not close the same handle a second time.
    m_key = nullptr;
    return rc;
  }
  HKEY get() const { return m_key; }

 private:
  HKEY m_key;
};

}  // namespace

// A failed version query answers false, which leads getFontFilePath to the Windows 95 key.
bool ntFamily() {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

int IsWindowsNT() {
  const bool nt = ntFamily();
  EmbLogInfoLv3(kModule, __LINE__, regText(nt ? RegText::PlatformNt : RegText::Platform95));
  return nt ? 1 : 0;
}

// The defaults are no checksum recalculation, the Ex calls wanted and the fonts hidden.
CRegFont::CRegFont() : CRegFont(0, 1, 1) {}

CRegFont::CRegFont(int recalcChksum, int useEx2000, int fontHidden)
    : m_isNt(IsWindowsNT()), m_recalcChksum(recalcChksum), m_useEx2000(useEx2000), m_fontHidden(fontHidden) {}

// The installer m_regFontMng is left out on purpose of ownership: with two owners, both
// destructors would remove its fonts and delete it. A copy carries the texts and settings only.
CRegFont::CRegFont(const CRegFont& other)
    : m_prtInfo(other.m_prtInfo),
      m_systemFontFolder(other.m_systemFontFolder),
      m_workFolder(other.m_workFolder),
      m_isNt(other.m_isNt),
      m_recalcChksum(other.m_recalcChksum),
      m_useEx2000(other.m_useEx2000),
      m_fontHidden(other.m_fontHidden),
      m_errCode(other.m_errCode) {}

CRegFont& CRegFont::operator=(const CRegFont& other) {
  // Without this test, assigning an object to itself would remove its own installed fonts.
  if (this == &other) return *this;
  // The fonts installed by this object go first, since m_prtInfo, which describes them, is about
  // to be replaced. An error code set by this removal is overwritten by the copy below.
  DeleteFontInfo();
  m_prtInfo = other.m_prtInfo;
  m_systemFontFolder = other.m_systemFontFolder;
  m_workFolder = other.m_workFolder;
  m_isNt = other.m_isNt;
  m_recalcChksum = other.m_recalcChksum;
  m_useEx2000 = other.m_useEx2000;
  m_fontHidden = other.m_fontHidden;
  m_errCode = other.m_errCode;
  return *this;
}

CRegFont::~CRegFont() { DeleteFontInfo(); }

const std::string& CRegFont::GetPrtInfoString() const { return m_prtInfo; }
// The detail code of the last failure; a later success does not reset it.
int CRegFont::GetErrCode() const { return m_errCode; }
void CRegFont::SetRecalcChksum(int recalcChksum) { m_recalcChksum = recalcChksum; }
void CRegFont::SetUseEx2000(int useEx2000) { m_useEx2000 = useEx2000; }
void CRegFont::SetFontHidden(int fontHidden) { m_fontHidden = fontHidden; }

// Finds the system font folder, creates the installer, fills it from the list and runs it. Null
// arguments count as empty. After a failure past the creation of the installer, m_regFontMng stays
// until DeleteFontInfo, the next registration or the destructor, which then clean up whatever was
// installed.
int CRegFont::RegisterFontInfo(LPCSTR tmpDirPath, LPCSTR qvfFontsName) {
  const std::string work = tmpDirPath ? tmpDirPath : "";
  const std::string fontsName = qvfFontsName ? qvfFontsName : "";
  EmbLogInfoLv1(kModule, __LINE__, regText(RegText::RegisterStarted), (work + ", " + fontsName).c_str());
  // A second registration of the object first removes the fonts of the
  // first, which would otherwise stay installed with nobody to remove them.
  if (m_regFontMng) {
    DeleteFontInfo();
    m_prtInfo.clear();
  }
  // Must come before the list is read, because getFontFilePath puts this folder in front of
  // registry entries that hold a bare file name.
  if (const int read = readSystemFontFolder(); read != 0) {
    m_errCode = read;
    return kFailed;
  }
  // The three settings reach the installer here, so a setter called later takes effect at the next
  // registration.
  m_regFontMng = new (std::nothrow) CRegFontMng(m_recalcChksum, m_useEx2000, m_fontHidden);
  if (!m_regFontMng) {
    m_errCode = kNoMemory;
    return kOutOfMemoryResult;
  }
  // Set before readList, as fillInfo builds the temporary font paths from it.
  m_workFolder = withBackslash(work);
  const std::string fontsFolder = withBackslash(m_workFolder + fontsName);
  const std::string listPath = m_workFolder + _FNTEMBED_FILE_NAME;
  // Cleared so that an old error is not taken for the reason of this open.
  errno = 0;
  // The share mode denies other openers both reading and writing while the list is read.
  FILE* list = _fsopen(listPath.c_str(), "r", _SH_DENYRW);
  if (!list) {
    // Taken before any logging, which might change errno; the runtime's own error number serves
    // when errno was not set.
    const int number = errno != 0 ? errno : zun_crt_errno();
    m_errCode = kListNotOpened;
    logErrorWithCode(kModule, __LINE__, kListNotOpened, ttemText(TtemText::OpenFailed), listPath.c_str());
    EmbLogErrLv1(kModule, __LINE__, number, (std::string(runtimeErrorText(number)) + ", " + listPath).c_str());
    return kFailed;
  }
  const int read = readList(list, fontsFolder, fontsName, lastComponent(m_workFolder));
  // Closed before the result is looked at, so that both outcomes release the file.
  std::fclose(list);
  if (read != 0) return read;

  // Reached only when each line was accepted: one bad line ends the job before the installer runs.
  if (const int code = m_regFontMng->ExecuteResist(); code != 0) {
    EmbLogErrLv1(kModule, __LINE__, code, regText(RegText::ExecuteFailed));
    m_errCode = code;
    // Codes from -99 up are already results and pass through. Of the rest, -1004 becomes -2 and
    // others become -15: a code of -5014 would return -15 and leave -5014 in m_errCode.
    if (code >= -99) return code;
    return code == kNoMemory ? kOutOfMemoryResult : kInstallerResult;
  }
  m_prtInfo = m_regFontMng->MapFontText();
  EmbLogInfoLv1(kModule, __LINE__, 0, regText(RegText::RegisterEnded));
  return 0;
}

// Every line of the list into the installer's list; 0 or the result.
int CRegFont::readList(FILE* list, const std::string& fontsFolder, const std::string& fontsName,
                       const std::string& stem) {
  std::string text;
  int lineNumber = 0;
  for (;;) {
    if (!readLine(list, text)) {
      if (!std::ferror(list)) return 0;
      m_errCode = kListRead;
      // The line that failed has not been counted yet, hence the one added.
      EmbLogErrLv1(kModule, __LINE__, lineNumber + 1, regText(RegText::ListReadFailed));
      return kFailed;
    }
    // Every line counts, and a blank one is not skipped: it splits into a single field and is
    // refused as badly formed.
    ++lineNumber;
    EmbLogInfoLv3(kModule, __LINE__, lineNumber, (std::string(regText(RegText::ListLine)) + ", " + text).c_str());
    const std::unique_ptr<std::vector<std::string>> fields = split(text, _DEFAULT_DELIMITER, 1);
    if (!fields) {
      m_errCode = kNoMemory;
      return kOutOfMemoryResult;
    }
    // The order matters: the field check proves that there are at least five fields before field 3
    // is read.
    if (!validListFields(*fields) || !eudcPathStaysInside(fontsName, (*fields)[3])) {
      m_errCode = kLineFormat;
      EmbLogErrLv1(kModule, __LINE__, lineNumber, regText(RegText::BadListLine));
      // Asking again tells the two causes apart: if the fields pass, the EUDC path was at fault
      // and a second record says so.
      if (fields->size() >= 5 && validListFields(*fields))
        EmbLogErrLv1(kModule, __LINE__, kLineFormat, regText(RegText::EudcPathOutside));
      return kFailed;
    }
    const std::string alias = aliasFaceName(stem, lineNumber);
    // Owned here until AddInfo returns 0; on each failure before that it must be deleted, and
    // after success it must not be.
    auto* info = new (std::nothrow) CRegFontInfo;
    if (!info) {
      m_errCode = kNoMemory;
      return kOutOfMemoryResult;
    }
    if (const int filled = fillInfo(*fields, fontsFolder, alias, *info); filled != 0) {
      delete info;
      m_errCode = filled;
      return kFailed;
    }
    if (const int added = m_regFontMng->AddInfo(info); added != 0) {
      delete info;
      m_errCode = added;
      EmbLogErrLv1(kModule, __LINE__, lineNumber, regText(RegText::AddInfoFailed));
      return kFailed;
    }
  }
}

// May leave info half filled when it fails; readList then deletes it.
int CRegFont::fillInfo(const std::vector<std::string>& fields, const std::string& fontsFolder, const std::string& alias,
                       CRegFontInfo& info) {
  info.m_formFontName = fields[0];
  info.m_replaceFontName = fields[1];
  std::string source;
  int found = getFontFilePath(source, info.m_replaceFontName);
  // Only a font that is not installed is replaced by the system's message font. Registry and
  // memory errors are returned, as a second lookup would not cure them.
  if (found == kFontNotInstalled) {
    EmbLogWarnLv1(kModule, __LINE__, regText(RegText::FontNotInstalled), info.m_replaceFontName.c_str());
    std::string fallback;
    if (!defaultFontName(fallback)) {
      EmbLogErrLv1(kModule, __LINE__, kNoDefaultFont, regText(RegText::NoDefaultFont));
      return kNoDefaultFont;
    }
    info.m_replaceFontName = fallback;
    // If the replacement is not found either, its code is returned below and there is no third
    // try.
    found = getFontFilePath(source, info.m_replaceFontName);
  }
  if (found != 0) return found;
  info.m_sourceFontPath = source;
  info.m_aliasFaceName = alias;
  // The alias names the file as well: alias "job002" in "C:\job\" gives "C:\job\job002.ttf".
  info.m_tempFontPath = m_workFolder + alias + ".ttf";
  // readList has already refused a field 3 that climbs out of the work folder, so that check must
  // stay ahead of this call.
  const std::string eudcPath = fontsFolder + fields[3];
  if (const int checked = checkFontFile(eudcPath.c_str(), kModule, __LINE__, "EUDC", 0); checked != 0) return checked;
  info.m_eudcPath = eudcPath;
  info.m_ttcOrder = ttcOrderOf(fields[4]);
  return 0;
}

// Walks the values of the system's Fonts key, whose names list the faces and whose data names the
// file. The face must match exactly, case included. path is filled only when the result is 0.
int CRegFont::getFontFilePath(std::string& path, const std::string& faceName) {
  path.clear();
  HKEY opened = nullptr;
  LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, m_isNt ? kNtFontsKey : k95FontsKey, 0, KEY_READ, &opened);
  if (rc != ERROR_SUCCESS) {
    logRegistryError(__LINE__, rc, RegText::RegistryOpenFailed);
    return kRegistryOpen;
  }
  OpenKey key(opened);
  DWORD longestName = 0, longestData = 0;
  rc = RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &longestName,
                        &longestData, nullptr, nullptr);
  int code = 0;
  if (rc != ERROR_SUCCESS) {
    logRegistryError(__LINE__, rc, RegText::RegistryInfoFailed);
    code = kRegistryInfo;
  }
  std::unique_ptr<char[]> name, data;
  if (code == 0) {
    // The lengths reported for the key count characters without the terminator; doubling leaves
    // room for names whose characters take two bytes.
    name.reset(new (std::nothrow) char[longestName * 2 + 1]);
    data.reset(new (std::nothrow) char[longestData * 2 + 1]);
    if (!name || !data) {
      EmbLogErrLv1(kModule, __LINE__, kNoMemory, ttemText(TtemText::AllocationFailed));
      code = kNoMemory;
    }
  }
  const std::string marker = _TRUETYPE_IDENTIFIER;
  for (DWORD index = 0; code == 0; ++index) {
    // RegEnumValueA overwrites both sizes with the actual lengths, so they are set afresh for each
    // value. The data size is one less than its buffer, which keeps a byte for the terminator
    // written below.
    DWORD nameSize = longestName * 2 + 1, dataSize = longestData * 2, type = 0;
    rc = RegEnumValueA(key.get(), index, name.get(), &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(data.get()),
                       &dataSize);
    if (rc == ERROR_NO_MORE_ITEMS) {
      EmbLogErrLv2(kModule, __LINE__, regText(RegText::NoSuchFontFile), faceName.c_str());
      // A code of its own, because fillInfo answers it with the default font instead of giving up.
      code = kFontNotInstalled;
      break;
    }
    if (rc != ERROR_SUCCESS) {
      logRegistryError(__LINE__, rc, RegText::RegistryEnumFailed);
      code = kRegistryEnum;
      break;
    }
    // Registry data need not end in a null byte, and it is used as a C string below.
    data[dataSize] = '\0';
    std::string members(name.get(), nameSize);
    const size_t at = members.find(marker);
    // Values without the marker are not TrueType fonts and are passed over.
    if (at == std::string::npos) continue;
    // Left in place, the marker would cling to a face name and the comparison below would fail.
    members.erase(at, marker.size());
    // The value of a font collection names several faces, and any one of them may be the font
    // wanted.
    const std::unique_ptr<std::vector<std::string>> faces = split(members, _TTC_NAME_DELIMITER, 0);
    if (!faces) {
      code = kNoMemory;
      break;
    }
    if (std::find(faces->begin(), faces->end(), faceName) == faces->end()) continue;
    EmbLogInfoLv3(kModule, __LINE__, regText(RegText::FontEntryFound), name.get());
    const std::string file(data.get());
    // Data with ":\" is a full path. A bare "a.ttc" with the folder "C:\Windows\Fonts" becomes
    // "C:\Windows\Fonts\a.ttc".
    path = file.find(":\\") != std::string::npos ? file : m_systemFontFolder + "\\" + file;
    EmbLogInfoLv3(kModule, __LINE__, regText(RegText::FontFilePath), path.c_str());
    break;
  }
  // Closed by hand to learn the result. A failed close replaces the earlier code, so even a font
  // that was found is then reported as an error.
  rc = key.close();
  if (rc != ERROR_SUCCESS) {
    logRegistryError(__LINE__, rc, RegText::RegistryCloseFailed);
    code = kRegistryClose;
  }
  if (code != 0) path.clear();
  return code;
}

int CRegFont::readSystemFontFolder() {
  HKEY opened = nullptr;
  LONG rc = RegOpenKeyExA(HKEY_CURRENT_USER, kShellFoldersKey, 0, KEY_READ, &opened);
  if (rc != ERROR_SUCCESS) {
    logRegistryError(__LINE__, rc, RegText::RegistryOpenFailed);
    return kRegistryOpen;
  }
  OpenKey key(opened);
  // Zero-filled and one byte longer than the size offered, so the text ends properly even if the
  // registry data has no terminator.
  char folder[kFolderBytes + 1] = {};
  DWORD size = kFolderBytes, type = 0;
  rc = RegQueryValueExA(key.get(), "Fonts", nullptr, &type, reinterpret_cast<BYTE*>(folder), &size);
  int code = 0;
  if (rc != ERROR_SUCCESS) {
    logRegistryError(__LINE__, rc, RegText::RegistryQueryFailed);
    code = kRegistryRead;
  }
  rc = key.close();
  if (rc != ERROR_SUCCESS) {
    logRegistryError(__LINE__, rc, RegText::RegistryCloseFailed);
    code = kRegistryClose;
  }
  if (code != 0) return code;
  // Changed only after both the read and the close succeeded; a failure keeps the former folder.
  m_systemFontFolder = folder;
  EmbLogInfoLv3(kModule, __LINE__, regText(RegText::SystemFontFolder), m_systemFontFolder.c_str());
  return 0;
}

// Removes the installed fonts and drops the installer. With no installer there is nothing to do
// and the result is 0, so repeated calls are allowed, as from the destructor after an explicit
// call.
int CRegFont::DeleteFontInfo() {
  EmbLogInfoLv1(kModule, __LINE__, regText(RegText::DeleteStarted));
  int result = 0;
  if (m_regFontMng) {
    if (const int code = m_regFontMng->RemoveResist(); code != 0) {
      // The caller gets -16, and the installer's own code is kept for GetErrCode.
      m_errCode = code;
      result = kCleanUpResult;
    }
    // Deleted even when the removal failed, so a further call does not try again.
    delete m_regFontMng;
    m_regFontMng = nullptr;
  }
  EmbLogInfoLv1(kModule, __LINE__, result, regText(RegText::DeleteEnded));
  return result;
}
