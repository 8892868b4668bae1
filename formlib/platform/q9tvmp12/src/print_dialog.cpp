// The print dialog: the older or the newer common dialog by the Windows
// version, a hidden owner window when the caller has none, the foreground
// step before the dialog, and the chosen printer, settings and pages handed
// back as the caller asked.
#include <cstring>

#include "exapi_internal.h"
#include "platform_state.h"

namespace mp12 {

void copyStep(LPSTR stepName, const char* step);

namespace {

constexpr char kHiddenWindowClass[] = "PrintDlgEx-Window";
constexpr DWORD kKeepDc = 1;
constexpr DWORD kKeepDevMode = 2;
constexpr DWORD kKeepDevNames = 4;
constexpr UINT kGetTextLength = 0x000E;  // WM_GETTEXTLENGTH
constexpr UINT kAbortIfHung = 0x0002;    // SMTO_ABORTIFHUNG
constexpr UINT kGetForegroundLockTimeout = 0x2000;
constexpr UINT kSetForegroundLockTimeout = 0x2001;
constexpr DWORD kPageRangeSlots = 10;

LRESULT CALLBACK hiddenWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD error = 0;
  return ExApi_DefWindowProc(window, message, wParam, lParam, &error);
}

HWND makeHiddenWindow(const char* title, LPDWORD errorWord) {
  return ExApi_CreateWindow(kHiddenWindowClass, title, WS_OVERLAPPEDWINDOW | WS_DISABLED, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance(), nullptr,
                            errorWord);
}

void destroyHiddenWindow(HWND window) {
  DWORD error = 0;
  if (window) ExApi_DestroyWindow(window, &error);
}

// A hidden owner window for a request that names none; false, with the
// step named, when it cannot be made.
bool hiddenOwnerIfNone(const ExMpPrintDialogRequest* request, const char* title, HWND* hidden, LPDWORD errorWord,
                       LPSTR stepName) {
  if (request->owner) return true;
  *hidden = makeHiddenWindow(title, errorWord);
  if (*hidden) return true;
  copyStep(stepName, "CreateWindow");
  return false;
}

// The chosen device name, cut to the request's field.
void copyDeviceName(ExMpPrintDialogRequest* request, HGLOBAL devNames) {
  request->printerName[0] = 0;
  if (!devNames) return;
  DWORD error = 0;
  auto* names = static_cast<const DEVNAMES*>(ExMpMemLock(devNames, &error));
  if (!names) return;
  const char* device = reinterpret_cast<const char*>(names) + names->wDeviceOffset;
  std::strncpy(request->printerName, device, sizeof request->printerName - 1);
  request->printerName[sizeof request->printerName - 1] = 0;
  ExMpMemUnlock(devNames);
}

// The printer DC, DEVMODE and DEVNAMES of a print choice: kept as the
// request's flags say, the rest given back.
void handBack(ExMpPrintDialogRequest* request, HDC dc, HGLOBAL devMode, HGLOBAL devNames) {
  DWORD error = 0;
  if (request->keepFlags & kKeepDc) {
    request->printerDc = dc;
  } else {
    if (dc) ExApi_DeleteDC(dc, &error);
    request->printerDc = nullptr;
  }
  if (request->keepFlags & kKeepDevMode) {
    request->devMode = devMode;
  } else {
    if (devMode) ExMpMemFree(devMode);
    request->devMode = nullptr;
  }
  copyDeviceName(request, devNames);
  if (request->keepFlags & kKeepDevNames) {
    request->devNames = devNames;
  } else {
    if (devNames) ExMpMemFree(devNames);
    request->devNames = nullptr;
  }
}

int olderDialog(ExMpPrintDialogRequest* request, LPDWORD errorWord, LPSTR stepName) {
  HWND hidden = nullptr;
  if (!hiddenOwnerIfNone(request, "for PrintDlg", &hidden, errorWord, stepName)) return 0;
  PRINTDLGA pd{};
  pd.lStructSize = sizeof pd;
  pd.hwndOwner = request->owner ? request->owner : hidden;
  pd.Flags = request->dialogFlags;
  pd.hDevMode = request->devMode;
  pd.hDevNames = request->devNames;
  const bool pageNumbers = !(request->dialogFlags & PD_NOPAGENUMS);
  if (pageNumbers) {
    pd.nFromPage = request->fromPage;
    pd.nToPage = request->toPage;
    pd.nMinPage = request->minPage;
    pd.nMaxPage = request->maxPage;
  }
  const BOOL chosen = ExApi_PrintDlg(&pd, errorWord);
  destroyHiddenWindow(hidden);
  if (!chosen) {
    if (*errorWord != 0) {
      copyStep(stepName, "PrintDlg");
      return 0;
    }
    request->printerDc = nullptr;
    return 2;
  }
  handBack(request, pd.hDC, pd.hDevMode, pd.hDevNames);
  if (!pageNumbers) return 1;
  if (pd.Flags & PD_PAGENUMS) {
    request->pageSelection = EXMP_PAGES_NUMBERS;
    request->fromPage = pd.nFromPage;
    request->toPage = pd.nToPage;
  } else {
    request->pageSelection = EXMP_PAGES_ALL;
  }
  return 1;
}

int newerDialog(ExMpPrintDialogRequest* request, LPDWORD errorWord, LPSTR stepName) {
  HWND hidden = nullptr;
  if (!hiddenOwnerIfNone(request, "for PrintDlgEx", &hidden, errorWord, stepName)) return 0;
  PRINTDLGEXA pd{};
  pd.lStructSize = sizeof pd;
  pd.hwndOwner = request->owner ? request->owner : hidden;
  pd.hDevMode = request->devMode;
  pd.hDevNames = request->devNames;
  pd.Flags = request->dialogFlags | PD_NOCURRENTPAGE;
  pd.nStartPage = START_PAGE_GENERAL;
  const bool pageNumbers = !(request->dialogFlags & PD_NOPAGENUMS);
  HGLOBAL ranges = nullptr;
  if (!pageNumbers) {
    pd.nMaxPageRanges = kPageRangeSlots;
    ranges = ExApi_GlobalAlloc(GPTR, kPageRangeSlots * sizeof(PRINTPAGERANGE), errorWord);
    if (!ranges) {
      copyStep(stepName, "GlobalAlloc");
      destroyHiddenWindow(hidden);
      return 0;
    }
    pd.lpPageRanges = static_cast<LPPRINTPAGERANGE>(static_cast<void*>(ranges));
  } else {
    pd.nMinPage = request->minPageEx;
    pd.nMaxPage = request->maxPageEx;
    pd.nPageRanges = request->pageRanges;
    pd.nMaxPageRanges = request->maxPageRanges;
    pd.lpPageRanges = request->ranges;
  }
  const HRESULT result = ExApi_PrintDlgEx(&pd, errorWord, stepName);
  DWORD freeError = 0;
  if (ranges) ExApi_GlobalFree(ranges, &freeError);
  destroyHiddenWindow(hidden);
  if (result != S_OK) return 0;
  if (pd.dwResultAction == PD_RESULT_PRINT) {
    handBack(request, pd.hDC, pd.hDevMode, pd.hDevNames);
    if (!pageNumbers) return 1;
    if (pd.Flags & PD_PAGENUMS) {
      request->pageSelection = EXMP_PAGES_NEWER_DIALOG | EXMP_PAGES_NUMBERS;
      request->pageRanges = pd.nPageRanges;
    } else {
      request->pageSelection = EXMP_PAGES_NEWER_DIALOG | EXMP_PAGES_ALL;
    }
    return 1;
  }
  if (pd.dwResultAction == PD_RESULT_APPLY) {
    DWORD error = 0;
    if (pd.hDC) ExApi_DeleteDC(pd.hDC, &error);
    if (pd.hDevMode) ExMpMemFree(pd.hDevMode);
    if (pd.hDevNames) ExMpMemFree(pd.hDevNames);
    request->printerDc = nullptr;
    request->devMode = nullptr;
    request->devNames = nullptr;
    return 2;
  }
  request->printerDc = nullptr;
  return 2;
}

}  // namespace

void copyStep(LPSTR stepName, const char* step) {
  if (stepName) std::strcpy(stepName, step);
}

// Makes the owner window the foreground window: through the foreground
// thread's input when that thread answers, else by lifting the foreground
// lock time-out where the system has one.
void foregroundStep(HWND owner) {
  const DWORD ownThread = GetCurrentThreadId();
  HWND foreground = GetForegroundWindow();
  const DWORD foregroundThread = GetWindowThreadProcessId(foreground, nullptr);
  if (ownThread == 0 || foregroundThread == 0) return;
  DWORD_PTR answer = 0;
  if (SendMessageTimeoutA(foreground, kGetTextLength, 0, 0, kAbortIfHung, 1000, &answer)) {
    AttachThreadInput(ownThread, foregroundThread, TRUE);
    SetForegroundWindow(owner);
    AttachThreadInput(ownThread, foregroundThread, FALSE);
    return;
  }
  DWORD major = 0, minor = 0, build = 0, error = 0;
  const int level = ExMpEnvPlatform(&major, &minor, &build, &error);
  if (level == EXMP_PLATFORM_WIN98 || level >= EXMP_PLATFORM_WIN2000) {
    DWORD saved = 0;
    SystemParametersInfoA(kGetForegroundLockTimeout, 0, &saved, 0);
    SystemParametersInfoA(kSetForegroundLockTimeout, 0, nullptr, 0);
    SetForegroundWindow(owner);
    SystemParametersInfoA(kSetForegroundLockTimeout, 0, reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(saved)), 0);
  } else {
    SetForegroundWindow(owner);
  }
}

// Made while the loader attaches the library, under the loader's lock: the
// calls go to the windows library directly, without lock 1, which other
// threads hold while they reach the loader (GetModuleFileName ...).
void registerHiddenWindowClass(HINSTANCE module) {
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = hiddenWindowProc;
  windowClass.hInstance = module;
  windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  windowClass.lpszClassName = kHiddenWindowClass;
  RegisterClassA(&windowClass);
}

void unregisterHiddenWindowClass(HINSTANCE module) { UnregisterClassA(kHiddenWindowClass, module); }

}  // namespace mp12

// PrintDlgA under lock 1 after the foreground step; the error word takes
// the common-dialog error.
ZUN_EXPORT BOOL ExApi_PrintDlg(LPPRINTDLGA dialog, LPDWORD errorWord) {
  mp12::Lock1 lock;
  mp12::foregroundStep(dialog->hwndOwner);
  const BOOL chosen = PrintDlgA(dialog);
  *errorWord = CommDlgExtendedError();
  return chosen;
}

// PrintDlgExA found in the common-dialog module at run time, as systems
// before Windows 2000 lack it.
HRESULT ExApi_PrintDlgEx(LPPRINTDLGEXA dialog, LPDWORD errorWord, LPSTR stepName) {
  mp12::Lock1 lock;
  SetLastError(0);
  HMODULE dialogs = GetModuleHandleA("comdlg32.DLL");
  if (!dialogs) {
    *errorWord = GetLastError();
    mp12::copyStep(stepName, "GetModuleHandle");
    return -1;
  }
  mp12::foregroundStep(dialog->hwndOwner);
  SetLastError(0);
  using Entry = HRESULT(WINAPI*)(LPPRINTDLGEXA);
  auto entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(dialogs, "PrintDlgExA")));
  if (!entry) {
    *errorWord = GetLastError();
    mp12::copyStep(stepName, "GetProcAddress");
    return -1;
  }
  const HRESULT result = entry(dialog);
  if (result != S_OK) {
    mp12::copyStep(stepName, "PrintDlgEx");
    *errorWord = static_cast<DWORD>(result);
  }
  return result;
}

ZUN_EXPORT int ExApi_PrintDlgDisp(ExMpPrintDialogRequest* request, LPDWORD errorWord, LPSTR stepName) {
  DWORD major = 0, minor = 0, build = 0;
  const int level = ExMpEnvPlatform(&major, &minor, &build, errorWord);
  if (level >= EXMP_PLATFORM_WIN2000) return mp12::newerDialog(request, errorWord, stepName);
  return mp12::olderDialog(request, errorWord, stepName);
}
