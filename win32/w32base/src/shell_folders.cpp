// The shell's folders. An item id list of this layer is one item naming a
// folder by its full Windows path (CP932), or one item naming a virtual
// folder (the computer's drives) by its folder number; the desktop is the
// empty list, as the shell makes it. Lists come from the shell's allocator,
// so that IMalloc::Free and ILFree release them. The folder browser itself
// is the common dialog library's: it needs a window for its callback, and
// windows are a layer above this library.
#include <cstdlib>
#include <cstring>
#include <string>

#include "internal.h"

namespace {

constexpr BYTE kPathItem = 'P';
constexpr BYTE kVirtualItem = 'V';

// ---- the shell's allocator ---------------------------------------------------
// Each block carries its size in front, for GetSize.
struct alignas(16) BlockHeader {
  SIZE_T size;
};

class ShellAllocator final : public IMalloc {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override {
    if (!ppvObject) return E_POINTER;
    const bool known = IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IMalloc);
    *ppvObject = known ? this : nullptr;
    return known ? S_OK : E_NOINTERFACE;
  }
  // One object for the process: counting changes nothing.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  void* STDMETHODCALLTYPE Alloc(SIZE_T cb) override {
    auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + cb));
    if (!header) return nullptr;
    header->size = cb;
    return header + 1;
  }
  void* STDMETHODCALLTYPE Realloc(void* pv, SIZE_T cb) override {
    if (!pv) return Alloc(cb);
    if (cb == 0) {
      Free(pv);
      return nullptr;
    }
    auto* header = static_cast<BlockHeader*>(std::realloc(static_cast<BlockHeader*>(pv) - 1, sizeof(BlockHeader) + cb));
    if (!header) return nullptr;
    header->size = cb;
    return header + 1;
  }
  void STDMETHODCALLTYPE Free(void* pv) override {
    if (pv) std::free(static_cast<BlockHeader*>(pv) - 1);
  }
  SIZE_T STDMETHODCALLTYPE GetSize(void* pv) override {
    return pv ? (static_cast<BlockHeader*>(pv) - 1)->size : static_cast<SIZE_T>(-1);
  }
  // A block cannot be told from any other without reading before it.
  int STDMETHODCALLTYPE DidAlloc(void*) override { return -1; }
  void STDMETHODCALLTYPE HeapMinimize() override {}
};

ShellAllocator& allocator() {
  static ShellAllocator* const instance = new ShellAllocator;  // lives as long as the process
  return *instance;
}

// ---- item id lists -------------------------------------------------------------
LPITEMIDLIST makeList(BYTE kind, const void* data, size_t size) {
  const size_t itemSize = sizeof(USHORT) + 1 + size;
  if (itemSize > 0xFFFF) return nullptr;
  auto* bytes = static_cast<BYTE*>(allocator().Alloc(itemSize + sizeof(USHORT)));
  if (!bytes) return nullptr;
  const USHORT cb = static_cast<USHORT>(itemSize);
  std::memcpy(bytes, &cb, sizeof cb);
  bytes[sizeof cb] = kind;
  std::memcpy(bytes + sizeof cb + 1, data, size);
  std::memset(bytes + itemSize, 0, sizeof(USHORT));
  return reinterpret_cast<LPITEMIDLIST>(bytes);
}

LPITEMIDLIST emptyList() {
  auto* bytes = static_cast<BYTE*>(allocator().Alloc(sizeof(USHORT)));
  if (bytes) std::memset(bytes, 0, sizeof(USHORT));
  return reinterpret_cast<LPITEMIDLIST>(bytes);
}

LPITEMIDLIST pathList(const std::string& windowsPath) {
  return makeList(kPathItem, windowsPath.c_str(), windowsPath.size() + 1);
}

USHORT firstItemSize(LPCITEMIDLIST pidl) {
  USHORT cb = 0;
  std::memcpy(&cb, pidl, sizeof cb);
  return cb;
}

// ---- special folders -----------------------------------------------------------
std::string userName() {
  char name[257] = {};
  DWORD size = sizeof name;
  return GetUserNameA(name, &size) ? std::string(name) : std::string("user");
}

// The folder's Windows path; empty for a folder the layer does not know or
// one that is not a file-system folder.
std::string specialFolderPath(int csidl) {
  const std::string profile = "C:\\Documents and Settings\\" + userName();
  switch (csidl) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
      return profile + "\\Desktop";
    case CSIDL_PERSONAL:
      return profile + "\\My Documents";
    case CSIDL_APPDATA:
      return profile + "\\Application Data";
    case CSIDL_LOCAL_APPDATA:
      return profile + "\\Local Settings\\Application Data";
    case CSIDL_PROGRAMS:
      return profile + "\\Start Menu\\Programs";
    case CSIDL_COMMON_APPDATA:
      return "C:\\Documents and Settings\\All Users\\Application Data";
    case CSIDL_WINDOWS:
      return "C:\\WINDOWS";
    case CSIDL_SYSTEM:
      return "C:\\WINDOWS\\system32";
    case CSIDL_FONTS:
      return "C:\\WINDOWS\\Fonts";
    case CSIDL_PROGRAM_FILES:
      return "C:\\Program Files";
    default:
      return {};
  }
}

bool isFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Makes the folder and the folders above it; true when it exists after.
bool makeFolder(const std::string& path) {
  if (isFolder(path)) return true;
  const size_t cut = path.find_last_of('\\');
  if (cut != std::string::npos && cut > 2 && !makeFolder(path.substr(0, cut))) return false;
  return CreateDirectoryA(path.c_str(), nullptr) || isFolder(path);
}

// The folders of the user's profile are made at first use, as a new
// profile has them.
std::string existingSpecialFolder(int csidl) {
  const std::string path = specialFolderPath(csidl);
  if (path.empty() || !makeFolder(path)) return {};
  return path;
}

using BrowseDialog = LPITEMIDLIST(WINAPI*)(LPBROWSEINFOA);

BrowseDialog browseDialog() {
  static const BrowseDialog dialog = [] {
    HMODULE library = LoadLibraryA("comdlg32.dll");
    return library ? reinterpret_cast<BrowseDialog>(
                         reinterpret_cast<void*>(GetProcAddress(library, "ZunBrowseForFolderDialog"))) : nullptr;
  }();
  return dialog;
}

}  // namespace

W32API HRESULT WINAPI SHGetMalloc(LPMALLOC* ppMalloc) {
  if (!ppMalloc) return E_INVALIDARG;
  *ppMalloc = &allocator();
  return S_OK;
}

W32API HRESULT WINAPI SHGetSpecialFolderLocation(HWND, int nFolder, LPITEMIDLIST* ppidl) {
  if (!ppidl) return E_INVALIDARG;
  *ppidl = nullptr;
  // A failure rule stands for a shell that cannot give the folder: E_FAIL,
  // with the rule's error as the thread's last error.
  if (zun::injectedFailure("SHGetSpecialFolderLocation")) return E_FAIL;
  const int csidl = nFolder & ~CSIDL_FLAG_CREATE;
  if (csidl == CSIDL_DESKTOP) {
    *ppidl = emptyList();
  } else if (csidl == CSIDL_DRIVES) {
    const USHORT number = CSIDL_DRIVES;
    *ppidl = makeList(kVirtualItem, &number, sizeof number);
  } else {
    const std::string path = existingSpecialFolder(csidl);
    if (path.empty()) return specialFolderPath(csidl).empty() ? E_INVALIDARG : E_FAIL;
    *ppidl = pathList(path);
  }
  return *ppidl ? S_OK : E_OUTOFMEMORY;
}

W32API BOOL WINAPI SHGetSpecialFolderPathA(HWND, LPSTR lpszPath, int csidl, BOOL fCreate) {
  if (!lpszPath) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string path = specialFolderPath(csidl & ~CSIDL_FLAG_CREATE);
  if (path.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if ((fCreate || (csidl & CSIDL_FLAG_CREATE)) ? !makeFolder(path) : !isFolder(path)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  std::memcpy(lpszPath, path.c_str(), path.size() + 1);
  return TRUE;
}

W32API BOOL WINAPI SHGetPathFromIDListA(LPCITEMIDLIST pidl, LPSTR pszPath) {
  if (!pidl || !pszPath) return FALSE;
  pszPath[0] = '\0';
  const USHORT cb = firstItemSize(pidl);
  std::string path;
  if (cb == 0) {
    path = existingSpecialFolder(CSIDL_DESKTOP);
  } else {
    const BYTE* item = reinterpret_cast<const BYTE*>(pidl);
    if (cb < sizeof(USHORT) + 2 || item[sizeof(USHORT)] != kPathItem) return FALSE;
    path.assign(reinterpret_cast<const char*>(item + sizeof(USHORT) + 1), strnlen(reinterpret_cast<const char*>(item + sizeof(USHORT) + 1), cb - sizeof(USHORT) - 1));
  }
  if (path.empty() || path.size() >= MAX_PATH) return FALSE;
  std::memcpy(pszPath, path.c_str(), path.size() + 1);
  return TRUE;
}

W32API LPITEMIDLIST WINAPI ILCreateFromPathA(LPCSTR pszPath) {
  if (!pszPath || !*pszPath) return nullptr;
  char full[MAX_PATH];
  const DWORD n = GetFullPathNameA(pszPath, sizeof full, full, nullptr);
  if (n == 0 || n >= sizeof full || GetFileAttributesA(full) == INVALID_FILE_ATTRIBUTES) return nullptr;
  std::string path(full, n);
  // A folder is named without its trailing backslash, except a drive's root.
  if (path.size() > 3 && path.back() == '\\') path.pop_back();
  return pathList(path);
}

W32API void WINAPI ILFree(LPITEMIDLIST pidl) { allocator().Free(pidl); }

W32API UINT WINAPI ILGetSize(LPCITEMIDLIST pidl) {
  if (!pidl) return 0;
  UINT size = 0;
  const BYTE* at = reinterpret_cast<const BYTE*>(pidl);
  for (USHORT cb; (cb = firstItemSize(reinterpret_cast<LPCITEMIDLIST>(at))) != 0; at += cb) size += cb;
  return size + sizeof(USHORT);
}

W32API LPITEMIDLIST WINAPI SHBrowseForFolderA(LPBROWSEINFOA lpbi) {
  if (!lpbi) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  BrowseDialog dialog = browseDialog();
  if (!dialog) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return dialog(lpbi);
}
