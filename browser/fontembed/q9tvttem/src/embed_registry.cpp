// The font-embedding settings in the registry of the machine: one subkey of
// the FontEmbedInfo key per font, listed, stored and deleted by the three
// exports.
#include <cstring>
#include <string>

#include "embed_texts.h"
#include "q9tvttem/q9tvttem.h"
#include "texts.h"
#include "w32base/errors.h"
#include "w32base/registry.h"
#include "w32crt/crt.h"

namespace {

constexpr int kModule = TTEM_MODULE_REGISTRY;

// The one structure EnumQvfFontEmbedInfo hands to its callback, and the
// buffers its texts point into. A path is stored without its terminator
// and may fill all 260 bytes: the buffers hold one byte more for the end.
EMBEDINFO g_info;
char g_fontName[TTEM_EMBED_NAME_MAX + 1];
char g_fontPath[TTEM_EMBED_PATH_MAX + 1];
char g_eudcPath[TTEM_EMBED_PATH_MAX + 1];

// Reads a string value of up to 260 bytes into a 261-byte buffer and ends
// it at the length read.
LONG readPath(HKEY key, LPCSTR name, char* buffer) {
  DWORD size = TTEM_EMBED_PATH_MAX;
  DWORD type = 0;
  const LONG status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  buffer[status == ERROR_SUCCESS && size <= TTEM_EMBED_PATH_MAX ? size : 0] = '\0';
  return status;
}

// Fills the static structure from the subkey of that name; 0, -4 or -5.
int readSetting(HKEY root, LPCSTR name) {
  HKEY key = nullptr;
  LONG status = RegOpenKeyExA(root, name, 0, KEY_READ, &key);
  if (status != ERROR_SUCCESS) {
    EmbLogErrLv1(kModule, __LINE__, int(status), embedText(EmbedText::RegOpenFailed));
    return -4;
  }
  DWORD order = 0, size = sizeof order, type = 0;
  status = readPath(key, "FontPath", g_fontPath);
  if (status == ERROR_SUCCESS) status = readPath(key, "EUDCPath", g_eudcPath);
  if (status == ERROR_SUCCESS)
    status = RegQueryValueExA(key, "TTCOrder", nullptr, &type, reinterpret_cast<BYTE*>(&order), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) {
    EmbLogErrLv1(kModule, __LINE__, int(status), embedText(EmbedText::RegQueryFailed));
    return -5;
  }
  g_info.lpszFontName = g_fontName;
  g_info.lpszRepFontName = nullptr;
  g_info.lpszFontPath = g_fontPath;
  g_info.lpszEudcPath = g_eudcPath;
  g_info.iTtcOrder = int(order);
  return 0;
}

// Walks the subkeys of the open key; 0 when the walk ends or a callback
// stops it.
int enumerateSettings(HKEY root, LPCSTR fontName, LPEMBEDINFOPROC callback, LPVOID user) {
  for (DWORD index = 0;; ++index) {
    DWORD size = sizeof g_fontName;
    if (RegEnumKeyExA(root, index, g_fontName, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) return 0;
    if (fontName && std::strcmp(fontName, g_fontName) != 0) continue;
    const int read = readSetting(root, g_fontName);
    if (read != 0) return read;
    const int answer = callback(&g_info, user);
    if (answer < 0) {
      EmbLogErrLv1(kModule, __LINE__, answer, embedText(EmbedText::CallbackFailed));
      return -14;
    }
    if (answer == 0 || fontName) return 0;
  }
}

bool pathFits(LPCSTR path) {
  const size_t length = std::strlen(path);
  return length > 0 && length <= TTEM_EMBED_PATH_MAX;
}

int checkPaths(const EMBEDINFO* info) {
  if (!info->lpszFontPath || !info->lpszEudcPath) {
    logErrorWithCode(kModule, __LINE__, -17, embedText(EmbedText::BadParameter), embedText(EmbedText::NoPaths));
    return -17;
  }
  if (!pathFits(info->lpszFontPath) || !pathFits(info->lpszEudcPath)) {
    logErrorWithCode(kModule, __LINE__, -17, embedText(EmbedText::BadParameter), embedText(EmbedText::PathTooLong));
    return -17;
  }
  return 0;
}

bool opens(LPCSTR path) {
  FILE* file = zun_crt_fopen(path, "rb");
  if (!file) return false;
  std::fclose(file);
  return true;
}

// The EUDC file: a single-font TrueType file whose font is named "EUDC".
int checkEudcFile(LPCSTR path) {
  if (!opens(path)) {
    logErrorWithCode(kModule, __LINE__, -12, embedText(EmbedText::EudcFileMissing), path);
    return -12;
  }
  return checkFontFile(path, kModule, __LINE__, "EUDC", 0);
}

// The font's TTC order in its file (0 for a single font), or -9, -10.
int fontOrder(LPCSTR path, LPCSTR name) {
  if (!opens(path)) {
    logErrorWithCode(kModule, __LINE__, -9, embedText(EmbedText::FontFileMissing), path);
    return -9;
  }
  CTTAnalyzeMng font;
  if (font.OpenFile(path) != 0) {
    logErrorWithCode(kModule, __LINE__, -10, embedText(EmbedText::NotAFontFile), path);
    return -10;
  }
  const int order = font.GetFontOrder(name);
  if (order < 0) {
    // A collection without a font of that name: nothing to store.
    logErrorWithCode(kModule, __LINE__, -10, ttemText(TtemText::NoSuchMemberName), name);
    return -10;
  }
  return order;
}

LONG setString(HKEY key, LPCSTR name, LPCSTR text) {
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), DWORD(std::strlen(text)));
}

int storeSetting(const EMBEDINFO* info, int order) {
  const std::string path = std::string(TTEM_EMBED_INFO_KEY) + "\\" + info->lpszFontName;
  HKEY key = nullptr;
  DWORD disposition = 0;
  LONG status = RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, const_cast<LPSTR>(""), REG_OPTION_NON_VOLATILE,
                                KEY_ALL_ACCESS, nullptr, &key, &disposition);
  if (status != ERROR_SUCCESS) {
    EmbLogErrLv1(kModule, __LINE__, int(status), embedText(EmbedText::RegCreateFailed));
    return -4;
  }
  const DWORD value = DWORD(order);
  status = setString(key, "FontPath", info->lpszFontPath);
  if (status == ERROR_SUCCESS) status = setString(key, "EUDCPath", info->lpszEudcPath);
  if (status == ERROR_SUCCESS)
    status = RegSetValueExA(key, "TTCOrder", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) {
    EmbLogErrLv1(kModule, __LINE__, int(status), embedText(EmbedText::RegSetFailed));
    return -4;
  }
  return 0;
}

// Deletes every subkey of the key, from the last one down; the key stays.
int EmbDeleteKey(HKEY root, LPCSTR subKey) {
  HKEY key = nullptr;
  LONG status = RegOpenKeyExA(root, subKey, 0, KEY_ALL_ACCESS, &key);
  if (status != ERROR_SUCCESS) {
    EmbLogErrLv1(kModule, __LINE__, int(status), embedText(EmbedText::RegOpenFailed));
    return -4;
  }
  DWORD count = 0;
  status = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr);
  int result = 0;
  if (status != ERROR_SUCCESS) {
    EmbLogErrLv1(kModule, __LINE__, int(status), embedText(EmbedText::RegQueryInfoFailed));
    result = -4;
  }
  for (DWORD index = count; result == 0 && index-- > 0;) {
    char name[TTEM_EMBED_NAME_MAX + 1] = {};
    status = RegEnumKeyA(key, index, name, sizeof name);
    if (status != ERROR_SUCCESS) {
      EmbLogErrLv1(kModule, __LINE__, int(status), embedText(EmbedText::RegEnumFailed));
      result = -4;
    } else if ((status = RegDeleteKeyA(key, name)) != ERROR_SUCCESS) {
      EmbLogErrLv1(kModule, __LINE__, int(status), embedText(EmbedText::RegDeleteFailed));
      result = -4;
    }
  }
  RegCloseKey(key);
  return result;
}

}  // namespace

extern "C" TTEM_API int EnumQvfFontEmbedInfo(LPCSTR fontName, LPEMBEDINFOPROC callback, LPVOID user) {
  EmbLogInfoLv3(kModule, __LINE__, embedText(EmbedText::EnumStarted));
  EmbLogInfoLv3(kModule, __LINE__, embedText(EmbedText::GettingSettings));
  if (!callback) {
    EmbLogErrLv1(kModule, __LINE__, -1, embedText(EmbedText::BadParameter));
    return -1;
  }
  HKEY root = nullptr;
  const LONG status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, TTEM_EMBED_INFO_KEY, 0, KEY_READ, &root);
  if (status != ERROR_SUCCESS) {
    EmbLogErrLv1(kModule, __LINE__, int(status), embedText(EmbedText::RegOpenFailed));
    return -4;
  }
  const int result = enumerateSettings(root, fontName, callback, user);
  RegCloseKey(root);
  if (result == 0) EmbLogInfoLv3(kModule, __LINE__, embedText(EmbedText::EnumEnded));
  return result;
}

extern "C" TTEM_API int RegQvfFontEmbedInfo(EMBEDINFO* info) {
  if (!info) {
    logErrorWithCode(kModule, __LINE__, -1, embedText(EmbedText::BadParameter), embedText(EmbedText::NoStructure));
    return -1;
  }
  int result = checkPaths(info);
  if (result == 0) result = checkEudcFile(info->lpszEudcPath);
  if (result != 0) return result;
  if (!info->lpszFontName || !*info->lpszFontName) {
    EmbLogErrLv1(kModule, __LINE__, -1, embedText(EmbedText::BadParameter));
    return -1;
  }
  const int order = fontOrder(info->lpszFontPath, info->lpszFontName);
  if (order < 0) return order;
  return storeSetting(info, order);
}

extern "C" TTEM_API int DelQvfFontEmbedInfo() { return EmbDeleteKey(HKEY_LOCAL_MACHINE, TTEM_EMBED_INFO_KEY); }
