// System metrics, system colours and the rectangle helpers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "internal.h"
#include "w32gdi/objects.h"

namespace {

// The headless screen and its classic frame geometry.
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;
constexpr int kTaskBarHeight = 30;
constexpr int kCaption = 19;
constexpr int kSmallCaption = 15;
constexpr int kMenu = 19;
constexpr int kBorder = 1;
constexpr int kDialogFrame = 3;
constexpr int kSizingFrame = 4;
constexpr int kEdge = 2;
constexpr int kScrollBar = 16;

// Any index without a case falls to the default and gives 0, so a caller can't tell an unsupported
// metric from one whose value is 0, such as SM_CYKANJIWINDOW.
int metric(int index) {
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN:
      return kScreenWidth;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN:
      return kScreenHeight;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
      return kScrollBar;
    case SM_CYCAPTION:
      return kCaption;
    case SM_CYSMCAPTION:
      return kSmallCaption;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return kBorder;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return kDialogFrame;
    case SM_CXFRAME:
    case SM_CYFRAME:
      return kSizingFrame;
    case SM_CXEDGE:
    case SM_CYEDGE:
      return kEdge;
    case SM_CYMENU:
      return kMenu;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
      return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
    case SM_CXSIZE:
    case SM_CYSIZE:
    case SM_CXMENUSIZE:
    case SM_CYMENUSIZE:
      // The buttons are derived from the bar they sit in: 19 - 1 = 18 here, and 15 - 2 = 13 for
      // the small caption below. A change to a caption constant moves them too.
      return kCaption - 1;
    case SM_CXSMSIZE:
    case SM_CYSMSIZE:
      return kSmallCaption - 2;
    case SM_CXFULLSCREEN:
      return kScreenWidth;
    case SM_CYFULLSCREEN:
      // The client height of a maximized window: the task bar and the caption come off the screen,
      // 1024 - 30 - 19 = 975. The width loses nothing, as the task bar takes only height.
      return kScreenHeight - kTaskBarHeight - kCaption;
    case SM_CXMAXIMIZED:
      // A maximized window hangs its sizing frame over the screen edge on both sides, so this is
      // larger than the screen: 1280 + 2 * 4 = 1288. The height below works the same way, after
      // the task bar is taken off: 1024 - 30 + 8 = 1002.
      return kScreenWidth + 2 * kSizingFrame;
    case SM_CYMAXIMIZED:
      return kScreenHeight - kTaskBarHeight + 2 * kSizingFrame;
    case SM_CXMAXTRACK:
      return kScreenWidth + 12;
    case SM_CYMAXTRACK:
      return kScreenHeight + 12;
    case SM_CXMIN:
    case SM_CXMINTRACK:
      return 112;
    case SM_CYMIN:
    case SM_CYMINTRACK:
      // Room for the caption and the two sizing frames with no client area left: 19 + 2 * 4 = 27.
      return kCaption + 2 * kSizingFrame;
    case SM_CXMINIMIZED:
      return 160;
    case SM_CYMINIMIZED:
      return kCaption + 2 * kDialogFrame - 1;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG:
      return 4;
    case SM_CXICONSPACING:
    case SM_CYICONSPACING:
      return 75;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK:
      return 13;
    case SM_CYKANJIWINDOW:
      return 0;
    case SM_MOUSEPRESENT:
    case SM_DBCSENABLED:
    case SM_IMMENABLED:
    case SM_CMONITORS:
    case SM_SAMEDISPLAYFORMAT:
    case SM_NETWORK:
      return 1;
    case SM_CMOUSEBUTTONS:
      return 3;
    case SM_MOUSEWHEELPRESENT:
      return 1;
    default:
      return 0;
  }
}

// The classic colour scheme, as COLORREF (0x00BBGGRR).
constexpr DWORD kColours[] = {
    0xC8D0D4, 0xA56E3A, 0x6A240A, 0x808080, 0xC8D0D4, 0xFFFFFF, 0x000000, 0x000000, 0x000000, 0xFFFFFF, 0xC8D0D4,
    0xC8D0D4, 0x808080, 0x6A240A, 0xFFFFFF, 0xC8D0D4, 0x808080, 0x808080, 0x000000, 0xC8D0D4, 0xFFFFFF, 0x404040,
    0xC8D0D4, 0x000000, 0xE1FFFF, 0xB5B5B5, 0x800000, 0xF0CAA6, 0xC0C0C0, 0x6A240A, 0xC8D0D4,
};

}  // namespace

W32API int WINAPI GetSystemMetrics(int nIndex) { return metric(nIndex); }

// An index outside the table gives 0, which is also the value of black, so the result alone
// doesn't show a bad index. GetSysColorBrush applies the same range check but answers with a null
// handle.
W32API DWORD WINAPI GetSysColor(int nIndex) {
  if (nIndex < 0 || nIndex >= static_cast<int>(std::size(kColours))) return 0;
  return kColours[nIndex];
}

// ---- rectangles ---------------------------------------------------------------

W32API BOOL WINAPI SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom) {
  // The edges are stored as given and not sorted, so a caller may well build a rectangle whose
  // left lies beyond its right.
  if (!lprc) return FALSE;
  *lprc = {xLeft, yTop, xRight, yBottom};
  return TRUE;
}

W32API BOOL WINAPI SetRectEmpty(LPRECT lprc) { return SetRect(lprc, 0, 0, 0, 0); }

W32API BOOL WINAPI CopyRect(LPRECT lprcDst, const RECT* lprcSrc) {
  if (!lprcDst || !lprcSrc) return FALSE;
  *lprcDst = *lprcSrc;
  return TRUE;
}

// A null pointer counts as empty and gives TRUE, unlike the other rectangle functions here, where
// null gives FALSE.
W32API BOOL WINAPI IsRectEmpty(const RECT* lprc) { return !lprc || zun::user::rectEmpty(*lprc); }

W32API BOOL WINAPI PtInRect(const RECT* lprc, POINT pt) {
  // Left and top belong to the rectangle, right and bottom don't: {0, 0, 10, 10} holds (9, 9) but
  // not (10, 9). Neighbours that share an edge therefore never both claim a point, and a rectangle
  // of no width holds none.
  return lprc && pt.x >= lprc->left && pt.x < lprc->right && pt.y >= lprc->top && pt.y < lprc->bottom;
}

W32API BOOL WINAPI OffsetRect(LPRECT lprc, int dx, int dy) {
  if (!lprc) return FALSE;
  // Edges that would leave the int range saturate there instead of wrapping.
  auto moved = [](LONG v, int d) {
    // The sum is made in 64 bits, so it can't overflow before the clamp. Each edge is clamped by
    // itself, which can narrow the rectangle: left 2147483640 and right 2147483645 moved by 10
    // both end at 2147483647, and the width falls from 5 to 0.
    return static_cast<LONG>(std::clamp<long long>(static_cast<long long>(v) + d, INT32_MIN, INT32_MAX));
  };
  *lprc = RECT{moved(lprc->left, dx), moved(lprc->top, dy), moved(lprc->right, dx), moved(lprc->bottom, dy)};
  return TRUE;
}

// Each side moves by the full amount, so the width changes by twice dx and the height by twice dy.
// Negative amounts shrink, and nothing stops the edges from crossing: left 10 and right 20 with dx
// -6 become 16 and 14.
W32API BOOL WINAPI InflateRect(LPRECT lprc, int dx, int dy) {
  if (!lprc) return FALSE;
  lprc->left -= dx;
  lprc->right += dx;
  lprc->top -= dy;
  lprc->bottom += dy;
  return TRUE;
}

W32API BOOL WINAPI IntersectRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2) {
  if (!lprcDst || !lprcSrc1 || !lprcSrc2) return FALSE;
  *lprcDst = zun::user::rectIntersection(*lprcSrc1, *lprcSrc2);
  // The destination has been written by now, also when the answer is FALSE; the return value only
  // tells whether the two rectangles overlap.
  return !zun::user::rectEmpty(*lprcDst);
}

W32API BOOL WINAPI UnionRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2) {
  if (!lprcDst || !lprcSrc1 || !lprcSrc2) return FALSE;
  // Empty rectangles are left out of the union, otherwise their coordinates would stretch it:
  // {100, 100, 200, 200} with {0, 0, 0, 0} stays as it is and doesn't grow to the origin. Both
  // tests come before the first write, so the destination may be one of the sources.
  const bool empty1 = zun::user::rectEmpty(*lprcSrc1);
  const bool empty2 = zun::user::rectEmpty(*lprcSrc2);
  if (empty1 && empty2) {
    *lprcDst = {0, 0, 0, 0};
    return FALSE;
  }
  if (empty1) {
    *lprcDst = *lprcSrc2;
  } else if (empty2) {
    *lprcDst = *lprcSrc1;
  } else {
    *lprcDst = {std::min(lprcSrc1->left, lprcSrc2->left), std::min(lprcSrc1->top, lprcSrc2->top),
                std::max(lprcSrc1->right, lprcSrc2->right), std::max(lprcSrc1->bottom, lprcSrc2->bottom)};
  }
  return TRUE;
}

// Compares coordinates only: two empty rectangles at different places are not equal, and a null
// pointer on either side gives FALSE, even when both are null.
W32API BOOL WINAPI EqualRect(const RECT* lprc1, const RECT* lprc2) {
  return lprc1 && lprc2 && lprc1->left == lprc2->left && lprc1->top == lprc2->top && lprc1->right == lprc2->right &&
         lprc1->bottom == lprc2->bottom;
}

// ---- system brushes and parameters ------------------------------------------------

namespace {

constexpr DWORD kForegroundLockDefault = 200000;  // milliseconds
constexpr const char* kDesktopKey = "Control Panel\\Desktop";

std::mutex brushMutex;
// One slot for each entry of kColours, filled on first use by GetSysColorBrush under brushMutex.
HBRUSH sysBrushes[std::size(kColours)] = {};

// The Japanese system face, "ＭＳ Ｐゴシック", 9 points at 96 dots per inch.
LOGFONTA systemFont(LONG weight) {
  LOGFONTA font{};
  // The height follows from 9 * 96 / 72 = 12. The minus sign asks for a character height instead
  // of a cell height.
  font.lfHeight = -12;
  font.lfWeight = weight;
  font.lfCharSet = SHIFTJIS_CHARSET;
  font.lfQuality = DEFAULT_QUALITY;
  font.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
  const std::string face = zun::user::ansiFromWide(u"ＭＳ Ｐゴシック");
  // The copy stops one byte short of the field, and the font started zeroed, so the face name
  // stays terminated whatever its length.
  std::memcpy(font.lfFaceName, face.data(), std::min(face.size(), sizeof font.lfFaceName - 1));
  return font;
}

void fillNonClientMetrics(NONCLIENTMETRICSA& m) {
  // Clearing the structure would lose the caller's cbSize, so it is saved first and put back.
  // Fields not set below, such as iPaddedBorderWidth, stay 0.
  const UINT size = m.cbSize;
  m = NONCLIENTMETRICSA{};
  m.cbSize = size;
  m.iBorderWidth = GetSystemMetrics(SM_CXBORDER);
  m.iScrollWidth = GetSystemMetrics(SM_CXVSCROLL);
  m.iScrollHeight = GetSystemMetrics(SM_CYHSCROLL);
  m.iCaptionWidth = GetSystemMetrics(SM_CXSIZE);
  // SM_CYCAPTION counts one pixel more than the height reported here, 19 against 18. The small
  // caption (15 to 14) and the menu (19 to 18) are treated alike.
  m.iCaptionHeight = GetSystemMetrics(SM_CYCAPTION) - 1;
  m.lfCaptionFont = systemFont(FW_BOLD);
  m.iSmCaptionWidth = GetSystemMetrics(SM_CXSMSIZE);
  m.iSmCaptionHeight = GetSystemMetrics(SM_CYSMCAPTION) - 1;
  m.lfSmCaptionFont = systemFont(FW_BOLD);
  m.iMenuWidth = GetSystemMetrics(SM_CXMENUSIZE);
  m.iMenuHeight = GetSystemMetrics(SM_CYMENU) - 1;
  m.lfMenuFont = systemFont(FW_NORMAL);
  m.lfStatusFont = systemFont(FW_NORMAL);
  m.lfMessageFont = systemFont(FW_NORMAL);
}

// The foreground lock time-out of the user's settings, or Windows' default.
DWORD foregroundLockTimeout() {
  HKEY key = nullptr;
  DWORD value = kForegroundLockDefault;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    DWORD type = 0;
    DWORD stored = 0;
    // Holds exactly one DWORD. Data that is longer makes the query fail, and then, as with a
    // missing key, a missing value or another type, the default stays in force.
    DWORD size = sizeof stored;
    if (RegQueryValueExA(key, "ForegroundLockTimeout", nullptr, &type, reinterpret_cast<BYTE*>(&stored), &size) ==
            ERROR_SUCCESS &&
        type == REG_DWORD) {
      value = stored;
    }
    RegCloseKey(key);
  }
  return value;
}

bool storeForegroundLockTimeout(DWORD value) {
  HKEY key = nullptr;
  // Creates the key when the user has none yet and opens it otherwise. The result of the write is
  // kept in r, so that the key is closed on success and failure alike.
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  const LONG r =
      RegSetValueExA(key, "ForegroundLockTimeout", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
  return r == ERROR_SUCCESS;
}

// The time-out set without SPIF_UPDATEINIFILE lasts for this process only.
std::mutex parameterMutex;
// A flag of its own is needed because 0 is a valid time-out and can't mean "not set". Once it is
// true, the settings in the registry are no longer read in this process.
bool sessionLockSet = false;
DWORD sessionLockTimeout = 0;

BOOL writeInt(PVOID out, int value) {
  if (!out) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  *static_cast<int*>(out) = value;
  return TRUE;
}

}  // namespace

W32API HBRUSH WINAPI GetSysColorBrush(int nIndex) {
  if (nIndex < 0 || nIndex >= static_cast<int>(std::size(kColours))) return nullptr;
  std::lock_guard lock(brushMutex);
  HBRUSH& brush = sysBrushes[nIndex];
  // Made once and then shared: later calls for the same index get the same handle, so a caller
  // must not delete it. If creation fails the slot stays null, and the next call tries again.
  if (!brush) brush = CreateSolidBrush(kColours[nIndex]);
  return brush;
}

W32API BOOL WINAPI SystemParametersInfoA(UINT uiAction, UINT uiParam, PVOID pvParam, UINT fWinIni) {
  switch (uiAction) {
    case SPI_GETNONCLIENTMETRICS: {
      auto* m = static_cast<NONCLIENTMETRICSA*>(pvParam);
      // Callers built with the older, shorter structure pass a size that ends before
      // iPaddedBorderWidth. Both sizes are accepted, all others are refused.
      const UINT withoutPadding = offsetof(NONCLIENTMETRICSA, iPaddedBorderWidth);
      if (!m || (m->cbSize != sizeof(NONCLIENTMETRICSA) && m->cbSize != withoutPadding)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      const UINT size = m->cbSize;
      // Filled in a full-size local and copied only as far as the caller's size; filling the
      // caller's structure directly would write past the end of a short one.
      NONCLIENTMETRICSA full{};
      full.cbSize = size;
      fillNonClientMetrics(full);
      std::memcpy(m, &full, size);
      return TRUE;
    }
    case SPI_GETICONTITLELOGFONT:
      // Here uiParam is the size of the caller's buffer, and it must hold a whole LOGFONTA.
      if (!pvParam || uiParam < sizeof(LOGFONTA)) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
      *static_cast<LOGFONTA*>(pvParam) = systemFont(FW_NORMAL);
      return TRUE;
    case SPI_GETWORKAREA:
      if (!pvParam) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
      *static_cast<RECT*>(pvParam) = {0, 0, kScreenWidth, kScreenHeight - kTaskBarHeight};
      return TRUE;
    case SPI_GETFOREGROUNDLOCKTIMEOUT: {
      if (!pvParam) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
      std::lock_guard lock(parameterMutex);
      *static_cast<DWORD*>(pvParam) = sessionLockSet ? sessionLockTimeout : foregroundLockTimeout();
      return TRUE;
    }
    case SPI_SETFOREGROUNDLOCKTIMEOUT: {
      // The new time-out travels in the pointer argument itself and is never dereferenced, so a
      // null pointer means 0 and is no error.
      const auto value = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(pvParam));
      {
        // The lock ends with this block. A window that answers the broadcast below by asking for
        // the time-out needs the same mutex, which isn't recursive.
        std::lock_guard lock(parameterMutex);
        sessionLockSet = true;
        sessionLockTimeout = value;
      }
      // When the registry write fails the call returns FALSE without a broadcast, but the value
      // set above still holds for this process.
      if ((fWinIni & SPIF_UPDATEINIFILE) && !storeForegroundLockTimeout(value)) return FALSE;
      if (fWinIni & SPIF_SENDCHANGE) SendMessageA(HWND_BROADCAST, WM_SETTINGCHANGE, uiAction, 0);
      return TRUE;
    }
    case SPI_GETKEYBOARDDELAY:
      return writeInt(pvParam, 1);
    case SPI_GETKEYBOARDSPEED:
      return writeInt(pvParam, 31);
    case SPI_GETBEEP:
      return writeInt(pvParam, TRUE);
    case SPI_GETSCREENSAVEACTIVE:
      return writeInt(pvParam, FALSE);
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
}
