// Registration of type libraries in Windows' registry layout:
//   TypeLib\{libid}\{major.minor}            the library's help text (else its name)
//   TypeLib\{libid}\{major.minor}\{lcid}\win32  the module path (lcid in hexadecimal)
//   TypeLib\{libid}\{major.minor}\FLAGS, \HELPDIR
//   Interface\{iid}                          its name, ProxyStubClsid(32), TypeLib with Version
// Versions are written as Windows writes them, in hexadecimal ("1.a").
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "com_internal.h"

namespace {

using namespace zun::com;

const char kDispatchMarshaller[] = "{00020420-0000-0000-C000-000000000046}";

// Version 1.26 becomes "1.1a". Registering, unregistering and loading all build their keys from
// this text, so a change here loses the libraries already registered.
std::string versionText(WORD major, WORD minor) {
  char text[16];
  std::snprintf(text, sizeof text, "%x.%x", major, minor);
  return text;
}

std::string hexText(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

std::string ansiOfBstr(BSTR text) { return ansiOf(text, SysStringLen(text)); }

// Accepts both separators: "C:\libs\a.tlb" gives "C:\libs". A bare file name gives an empty
// string.
std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Collects the names and closes the key before returning, so callers may delete subkeys while
// walking the list without upsetting the enumeration. A key that does not exist gives an empty
// list.
std::vector<std::string> subkeysOf(const std::string& path) {
  std::vector<std::string> names;
  HKEY key;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
  char name[256];
  for (DWORD i = 0; RegEnumKeyA(key, i, name, sizeof name) == ERROR_SUCCESS; ++i) names.push_back(name);
  RegCloseKey(key);
  return names;
}

// An LCID has 32 bits, hence at most eight hexadecimal digits. This tells locale keys from their
// neighbours FLAGS and HELPDIR, whose letters are not all hexadecimal.
bool isLocaleKey(const std::string& name) {
  if (name.empty() || name.size() > 8) return false;
  for (char c : name) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Writes an Interface key for each dispatch interface and stops at the first failure; keys written
// before it stay in place.
bool registerInterfaces(ITypeLib* lib, const std::string& libid, const std::string& version) {
  const UINT count = lib->GetTypeInfoCount();
  for (UINT i = 0; i < count; ++i) {
    ITypeInfo* info = nullptr;
    if (FAILED(lib->GetTypeInfo(i, &info))) return false;
    TYPEATTR* attr = nullptr;
    BSTR name = nullptr;
    bool ok =
        SUCCEEDED(info->GetTypeAttr(&attr)) && SUCCEEDED(info->GetDocumentation(-1, &name, nullptr, nullptr, nullptr));
    if (ok && attr->typekind == TKIND_DISPATCH) {
      const std::string key = "Interface\\" + guidText(attr->guid);
      // The chain ends at the first write that fails, and ok then carries the failure past the
      // releases below.
      ok = writeClassesValue(key, nullptr, ansiOfBstr(name)) &&
           writeClassesValue(key + "\\ProxyStubClsid", nullptr, kDispatchMarshaller) &&
           writeClassesValue(key + "\\ProxyStubClsid32", nullptr, kDispatchMarshaller) &&
           writeClassesValue(key + "\\TypeLib", nullptr, libid) &&
           writeClassesValue(key + "\\TypeLib", "Version", version);
    }
    // Reached on success and failure alike. name and attr may still be null here: SysFreeString
    // accepts that, ReleaseTypeAttr is guarded.
    SysFreeString(name);
    if (attr) info->ReleaseTypeAttr(attr);
    info->Release();
    if (!ok) return false;
  }
  return true;
}

// Removes the Interface keys that name this library version.
void unregisterInterfaces(const std::string& libid, const std::string& version) {
  for (const std::string& iid : subkeysOf("Interface")) {
    const std::string key = "Interface\\" + iid;
    std::string owner, ownerVersion;
    // The library id is compared without regard to case, as GUID text may be written either way.
    // An interface without a TypeLib key is skipped.
    if (!readClassesValue(key + "\\TypeLib", owner) || strcasecmp(owner.c_str(), libid.c_str()) != 0) continue;
    HKEY typeLib;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, (key + "\\TypeLib").c_str(), 0, KEY_READ, &typeLib) == ERROR_SUCCESS) {
      char text[32] = {};
      // One byte less than the zeroed buffer, so the text stays terminated even if the stored
      // value has no terminator.
      DWORD size = sizeof text - 1;
      if (RegQueryValueExA(typeLib, "Version", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size) ==
          ERROR_SUCCESS) {
        ownerVersion = text;
      }
      RegCloseKey(typeLib);
    }
    // An interface since registered by another version is kept: removing 1.0 leaves a key whose
    // Version says "1.1".
    if (ownerVersion == version) deleteClassesTree(key);
  }
}

}  // namespace

// Writes the version's keys first and the interfaces' last. A failed write ends the work with
// TYPE_E_REGISTRYACCESS, and nothing already written is taken back.
W32API HRESULT WINAPI RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir) {
  if (!ptlib || !szFullPath) return E_INVALIDARG;
  TLIBATTR* attr = nullptr;
  if (FAILED(ptlib->GetLibAttr(&attr))) return E_INVALIDARG;
  const std::string libid = guidText(attr->guid);
  const std::string version = versionText(attr->wMajorVerNum, attr->wMinorVerNum);
  const std::string locale = hexText(attr->lcid);
  const std::string flags = std::to_string(attr->wLibFlags);
  // All that is needed has been copied into strings by now; attr must not be used below.
  ptlib->ReleaseTLibAttr(attr);

  BSTR name = nullptr, help = nullptr;
  ptlib->GetDocumentation(-1, &name, &help, nullptr, nullptr);
  const std::string title = SysStringLen(help) ? ansiOfBstr(help) : ansiOfBstr(name);
  SysFreeString(name);
  SysFreeString(help);

  const std::string path = ansiOf(szFullPath);
  // Without a help directory from the caller, the folder of the library's path is recorded.
  const std::string helpDir = szHelpDir ? ansiOf(szHelpDir) : folderOf(path);
  const std::string key = "TypeLib\\" + libid + "\\" + version;
  const bool ok = writeClassesValue(key, nullptr, title) &&
                  writeClassesValue(key + "\\" + locale + "\\win32", nullptr, path) &&
                  writeClassesValue(key + "\\FLAGS", nullptr, flags) &&
                  writeClassesValue(key + "\\HELPDIR", nullptr, helpDir) && registerInterfaces(ptlib, libid, version);
  return ok ? S_OK : TYPE_E_REGISTRYACCESS;
}

// Removes the matching locales first. Only when the version has no locale left do its interfaces
// and its own key go, and the library's key follows once no version remains below it.
W32API HRESULT WINAPI UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid, SYSKIND) {
  const std::string libid = guidText(libID);
  const std::string version = versionText(wVerMajor, wVerMinor);
  const std::string key = "TypeLib\\" + libid + "\\" + version;
  std::vector<std::string> locales;
  for (const std::string& sub : subkeysOf(key)) {
    // Locale 0 stands for whatever locale the version was registered under.
    if (isLocaleKey(sub) && (lcid == 0 || std::strtoul(sub.c_str(), nullptr, 16) == lcid)) locales.push_back(sub);
  }
  // Nothing registered for this version and locale is reported as an error, not as success.
  if (locales.empty()) return TYPE_E_REGISTRYACCESS;
  for (const std::string& locale : locales) {
    if (!deleteClassesTree(key + "\\" + locale)) return TYPE_E_REGISTRYACCESS;
  }
  bool otherLocales = false;
  // The list is read again, since the earlier one still names the locales just deleted. The
  // interfaces are shared by all locales, so one remaining locale keeps them.
  for (const std::string& sub : subkeysOf(key)) otherLocales = otherLocales || isLocaleKey(sub);
  if (otherLocales) return S_OK;
  unregisterInterfaces(libid, version);
  if (!deleteClassesTree(key)) return TYPE_E_REGISTRYACCESS;
  if (subkeysOf("TypeLib\\" + libid).empty()) deleteClassesTree("TypeLib\\" + libid);
  return S_OK;
}

W32API HRESULT WINAPI LoadRegTypeLib(REFGUID rguid, WORD wVerMajor, WORD wVerMinor, LCID lcid, ITypeLib** pptlib) {
  if (!pptlib) return E_INVALIDARG;
  *pptlib = nullptr;
  const std::string key = "TypeLib\\" + guidText(rguid) + "\\" + versionText(wVerMajor, wVerMinor);
  // The locale asked, its primary language, neutral, then any registered one.
  std::vector<std::string> tries = {hexText(lcid), hexText(lcid & 0x3FF), "0"};
  // For LCID 0x409 the list starts "409", "9", "0", followed by the registered locales. A locale
  // may appear twice, which costs only a second failed lookup.
  for (const std::string& sub : subkeysOf(key)) {
    if (isLocaleKey(sub)) tries.push_back(sub);
  }
  for (const std::string& locale : tries) {
    std::string path;
    // The first locale with a path decides: if that library cannot be loaded, its error is
    // returned and no other locale is tried.
    if (readClassesValue(key + "\\" + locale + "\\win32", path)) {
      return LoadTypeLib(wideOf(path).c_str(), pptlib);
    }
  }
  return TYPE_E_LIBNOTREGISTERED;
}
