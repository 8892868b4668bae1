// Engine start-up and shut-down: the API lock, the engine-wide state, the
// four window classes in ANSI and wide form, stock objects, the OS level,
// the country record, the optional judge library, the private heap and the
// fault filter that writes the exception dump.
#include <cstring>

#include "exception_guard.h"
#include "window_layer.h"

namespace {

// The single engine state of the process, handed out by MdwState and cleared at each MdwAttach.
MdwEngine gEngine;
CRITICAL_SECTION gApiLock;

constexpr char kClassDigits[4] = {'1', '2', '3', '4'};
// The class tables share one index. Only the last two classes receive double-click messages.
constexpr UINT kClassStyles[4] = {0, 0, CS_DBLCLKS, CS_DBLCLKS};
constexpr WNDPROC kClassProcs[4] = {MdwFrameWindowProc, MdwClientWindowProc, MdwIOWindowProc, MdwBlockWindowProc};
constexpr int kStockObjects[MD_STOCK_OBJECTS] = {NULL_BRUSH, NULL_PEN, LTGRAY_BRUSH, DKGRAY_BRUSH, BLACK_PEN};
// The class base keeps room for the class digit and the "W".
constexpr size_t kClassBaseChars = MD_CLASS_NAME_CHARS - 2;

const char* baseNameOf(const char* path) {
  const char* slash = std::strrchr(path, '\\');
  return slash ? slash + 1 : path;
}

// Takes back the first count classes in both forms, so a partly finished registration can be
// undone.
void unregisterClasses(int count) {
  for (int i = 0; i < count; ++i) UnregisterClassA(gEngine.classNames[i], gEngine.instance);
  for (int i = 0; i < count; ++i) UnregisterClassW(gEngine.classNamesWide[i], gEngine.instance);
}

// Registers each class wide, then ANSI. A refused ANSI registration stops
// the load; the classes registered so far are taken back.
bool registerClasses() {
  for (int i = 0; i < 4; ++i) {
    WNDCLASSW wide{};
    wide.style = kClassStyles[i];
    wide.lpfnWndProc = kClassProcs[i];
    // Room for one pointer per window, which MdwSessionOfWindow and MdwBlockOfWindow read at
    // offset 0.
    wide.cbWndExtra = sizeof(void*);
    wide.hInstance = gEngine.instance;
    // Classes without a cursor leave it to their window procedure to set the shape.
    wide.hCursor = i == 0 ? LoadCursorA(nullptr, IDC_ARROW) : nullptr;
    wide.lpszClassName = gEngine.classNamesWide[i];
    RegisterClassW(&wide);
    WNDCLASSA ansi{};
    ansi.style = wide.style;
    ansi.lpfnWndProc = wide.lpfnWndProc;
    ansi.cbWndExtra = wide.cbWndExtra;
    ansi.hInstance = wide.hInstance;
    ansi.hCursor = wide.hCursor;
    ansi.lpszClassName = gEngine.classNames[i];
    if (!RegisterClassA(&ansi)) {
      // The wide class of this round goes separately, since unregisterClasses(i) covers only the
      // earlier indexes.
      UnregisterClassW(gEngine.classNamesWide[i], gEngine.instance);
      unregisterClasses(i);
      return false;
    }
  }
  return true;
}

void takeOsLevel() {
  gEngine.versionWord = GetVersion();
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  GetVersionExA(&info);
  gEngine.osLevel = MdwOsLevel(gEngine.versionWord, info.dwPlatformId);
}

void loadJudgeLibrary(const char* moduleFileName) {
  char name[MAX_PATH];
  MdwJudgeLibraryName(moduleFileName, name, sizeof name);
  // An empty name means no library is loaded, and judgeEntry stays null from the clearing in
  // MdwAttach.
  if (!name[0]) return;
  gEngine.judgeLibrary = LoadLibraryA(name);
  if (gEngine.judgeLibrary) {
    gEngine.judgeEntry = MdwBindEntry<MdJudgeEntry>(gEngine.judgeLibrary, "DoldJudgeSD");
  }
}

}  // namespace

// The order matters: the state is cleared before the instance is stored, and the class names are
// built before registration uses them. The fault filter goes in last, when the state it reads is
// filled.
BOOL MdwAttach(HINSTANCE module) {
  InitializeCriticalSection(&gApiLock);
  std::memset(&gEngine, 0, sizeof gEngine);
  gEngine.instance = module;
  char fileName[MAX_PATH] = {};
  GetModuleFileNameA(module, fileName, sizeof fileName);
  MdwBuildClassNames(fileName, gEngine);
  if (!registerClasses()) {
    DeleteCriticalSection(&gApiLock);
    return FALSE;
  }
  gEngine.ctrlProc = MdwCtrlWindowProc;
  gEngine.frameProc = MdwFrameWindowProc;
  gEngine.controlBrush = nullptr;
  for (int i = 0; i < MD_STOCK_OBJECTS; ++i) gEngine.stockObjects[i] = GetStockObject(kStockObjects[i]);
  takeOsLevel();
  MdwGetCountryInfo(&gEngine.country);
  gEngine.ucs2DoubleSpace = MdfGetUcs2DoubleSpace();
  loadJudgeLibrary(fileName);
  // A maximum size of 0 lets the heap grow.
  gEngine.heap = HeapCreate(0, 0, 0);
  MdwInstallFaultFilter();
  return TRUE;
}

BOOL MdwDetach() {
  // The filter goes first, so that a fault during the teardown is not sent to it.
  MdwRemoveFaultFilter();
  DeleteCriticalSection(&gApiLock);
  if (gEngine.controlBrush) DeleteObject(gEngine.controlBrush);
  for (HGDIOBJ object : gEngine.stockObjects) DeleteObject(object);
  unregisterClasses(4);
  // The conversion work buffer lives in the heap: forgotten with it, so that
  // an engine attached again makes a new one.
  MdwFreeConversionBuffer();
  // Destroying the heap frees all its blocks at once, so pointers into it are dead from here.
  if (gEngine.heap) HeapDestroy(gEngine.heap);
  if (gEngine.judgeLibrary) FreeLibrary(gEngine.judgeLibrary);
  gEngine.heap = nullptr;
  gEngine.judgeLibrary = nullptr;
  gEngine.judgeEntry = nullptr;
  return TRUE;
}

MdwEngine& MdwState() { return gEngine; }

namespace {
// How many times this thread holds the API lock (it is taken recursively).
thread_local int tLockDepth = 0;
}  // namespace

// The depth is changed only while the lock is held, and it belongs to the thread.
void MdwEnterLock() {
  EnterCriticalSection(&gApiLock);
  ++tLockDepth;
}
void MdwLeaveLock() {
  --tLockDepth;
  LeaveCriticalSection(&gApiLock);
}

int MdwReleaseLock() {
  // The depth is copied because MdwLeaveLock lowers it. Looping on tLockDepth itself with a depth
  // of 3 would stop after two releases and leave the lock held.
  const int depth = tLockDepth;
  for (int i = 0; i < depth; ++i) MdwLeaveLock();
  return depth;
}

// Takes the value MdwReleaseLock returned, so the thread's nested holds match again; 0 takes
// nothing.
void MdwRetakeLock(int depth) {
  for (int i = 0; i < depth; ++i) MdwEnterLock();
}

// The low byte is the major version and the next byte the minor: 0x0A04 reads as 4.10 and gives
// MD_OS_LEVEL_98. Version 4.0 is shared by two systems, so the platform id decides there.
WORD MdwOsLevel(DWORD versionWord, DWORD platformId) {
  const DWORD major = versionWord & 0xFF;
  const DWORD minor = (versionWord >> 8) & 0xFF;
  if (major >= 5) return MD_OS_LEVEL_2000;
  if (major == 4) {
    if (minor >= 10) return MD_OS_LEVEL_98;
    return platformId == VER_PLATFORM_WIN32_WINDOWS ? MD_OS_LEVEL_95 : MD_OS_LEVEL_NT4;
  }
  if (major == 3 && minor >= 51) return MD_OS_LEVEL_NT351;
  if (major == 3 && minor == 50) return 350;
  return 310;
}

void MdwBuildClassNames(const char* moduleFileName, MdwEngine& engine) {
  const char* base = baseNameOf(moduleFileName);
  // The name ends at the first dot, not the last. A module "abc.dll" gives "abc1" to "abc4", and
  // "abc1W" to "abc4W" for the wide classes.
  size_t length = std::strcspn(base, ".");
  if (length > kClassBaseChars) length = kClassBaseChars;
  for (int i = 0; i < 4; ++i) {
    char* ansi = engine.classNames[i];
    std::memcpy(ansi, base, length);
    ansi[length] = kClassDigits[i];
    ansi[length + 1] = 0;
    WCHAR* wide = engine.classNamesWide[i];
    // The terminator is not converted, so chars is the index just after the digit, where the "W"
    // belongs.
    const int chars = MultiByteToWideChar(CP_ACP, 0, ansi, static_cast<int>(length + 1), wide, MD_CLASS_NAME_CHARS);
    wide[chars] = u'W';
    wide[chars + 1] = 0;
  }
}

// Replaces the seventh and eighth characters, so "ABCDEFGH.DLL" becomes "ABCDEFSD.DLL". A base
// name under 8 characters, extension included, or too long for the buffer gives an empty name.
void MdwJudgeLibraryName(const char* moduleFileName, char* name, size_t size) {
  const char* base = baseNameOf(moduleFileName);
  name[0] = 0;
  if (std::strlen(base) < 8 || std::strlen(base) >= size) return;
  std::strcpy(name, base);
  name[6] = 'S';
  name[7] = 'D';
}

WCT* MdwSetDoubleSpace(WCT* session) {
  if (session->codeKind == MD_CODE_KIND_UNICODE) {
    session->doubleSpace = gEngine.ucs2DoubleSpace;
  } else {
    // Read as unsigned bytes so that a lead byte of 0x80 or more isn't sign-extended: 0x81 and
    // 0x40 give 0x8140. MdwAttach must have filled the country record first.
    const auto* space = reinterpret_cast<const BYTE*>(gEngine.country.statusTexts[MD_STATUS_BLANK]);
    session->doubleSpace = static_cast<WORD>((space[0] << 8) | space[1]);
  }
  return session;
}

// The same slot holds either a session or a block, and nothing checks which. The caller has to
// know the window's kind; the slot is null until something is stored.
WCT* MdwSessionOfWindow(HWND window) { return reinterpret_cast<WCT*>(GetWindowLongPtrA(window, 0)); }
PCT* MdwBlockOfWindow(HWND window) { return reinterpret_cast<PCT*>(GetWindowLongPtrA(window, 0)); }

void MdwDeleteSharedObjects() {
  if (gEngine.controlBrush) DeleteObject(gEngine.controlBrush);
  // Cleared so that MdwDetach doesn't delete the brush a second time.
  gEngine.controlBrush = nullptr;
}
