// The magnetic card reader and the touch panel: outside driver libraries
// that a session loads by name when its window information asks for the
// device. Card data goes to the frame dispatcher as device input of kind 1,
// like barcode data; the touch panel follows the session's pages and the
// keyboard's shift state.
#include "window_layer.h"

namespace {

constexpr char kCardDriver[] = "w7qe0mcr.dll";
constexpr char kTouchPanel[] = "w7touchp.dll";
// The touch panel entries' success answer.
constexpr int kPanelDone = -1;

typedef int (*PanelWindow)(HWND window);
typedef int (*PanelPage)(int page, HWND window);
typedef int (*PanelShift)();
typedef int (*PanelPoint)(HWND window, POINT* point);

struct TouchPanel {
  HMODULE module = nullptr;
  PanelWindow start = nullptr;
  PanelWindow end = nullptr;
  PanelPage page = nullptr;
  PanelShift shift = nullptr;
  PanelPoint point = nullptr;
};

// One panel library per process.
TouchPanel& panel() {
  static TouchPanel p;
  return p;
}

bool readAllWaiting(const WCT* session) {
  return session->windowInfo && MdfSwitchOn(session->windowInfo, MD_SW_ALLSTRREAD);
}

}  // namespace

LONG MdwLoadCardReader(WCT* session) {
  session->cardDriver = LoadLibraryA(kCardDriver);
  if (!session->cardDriver) return -1;
  session->cardOpen = MdwBindEntry<MdCardOpen>(session->cardDriver, "MR_OPEN");
  session->cardRead = MdwBindEntry<MdCardRead>(session->cardDriver, "MR_READL");
  session->cardClose = MdwBindEntry<MdCardClose>(session->cardDriver, "MR_CLOSE");
  // A partly bound driver stays loaded until MdwFreeCardReader.
  return session->cardOpen && session->cardRead && session->cardClose ? 0 : -1;
}

void MdwFreeCardReader(WCT* session) {
  if (session->cardDriver) FreeLibrary(session->cardDriver);
  session->cardDriver = nullptr;
  session->cardOpen = nullptr;
  session->cardRead = nullptr;
  session->cardClose = nullptr;
}

LONG MdwOpenCardReader(WCT* session, WORD port, WORD mode) {
  if (!session->cardOpen || session->cardOpen(session->frameWindow, port, mode) != 0) return -1;
  session->cardPort = port;
  session->cardMode = mode;
  session->deviceFlags |= MD_DEVICE_CARD_OPEN;
  return 0;
}

LONG MdwCloseCardReader(WCT* session) {
  // Cleared first, so that the timer stops polling even when the close fails.
  session->deviceFlags &= ~MD_DEVICE_CARD_OPEN;
  if (!session->cardClose || session->cardClose(session->cardPort, session->frameWindow) != 0) return -1;
  return 0;
}

LONG MdwPollCardReader(WCT* session) {
  if (!session->cardRead) return -1;
  do {
    auto* buffer = static_cast<BYTE*>(MdwHeapAlloc(MD_DEVICE_DATA_SIZE));
    if (!buffer) return -1;
    DWORD length = 0;
    if (session->cardRead(session->frameWindow, session->cardPort, buffer, MD_DEVICE_DATA_SIZE, &length, 0) != 0) {
      MdwHeapFree(buffer);
      return -1;
    }
    if (length == 0) {
      MdwHeapFree(buffer);
      return 0;
    }
    MdwRouteCardData(session, buffer, MD_DEVICE_INPUT_CARD);
  } while (readAllWaiting(session));
  return 0;
}

LONG MdwLoadTouchPanel() {
  TouchPanel& p = panel();
  if (p.module) return 0;
  p.module = LoadLibraryA(kTouchPanel);
  if (!p.module) return -1;
  p.start = MdwBindEntry<PanelWindow>(p.module, "EtpDLStart");
  p.end = MdwBindEntry<PanelWindow>(p.module, "EtpDLEnd");
  p.page = MdwBindEntry<PanelPage>(p.module, "EtpChangePage");
  p.shift = MdwBindEntry<PanelShift>(p.module, "EtpChangeShift");
  p.point = MdwBindEntry<PanelPoint>(p.module, "EtpGetBPXY");
  if (p.start && p.end && p.page && p.shift && p.point) return 0;
  MdwFreeTouchPanel();
  return -1;
}

void MdwFreeTouchPanel() {
  TouchPanel& p = panel();
  if (p.module) FreeLibrary(p.module);
  p = TouchPanel{};
}

LONG MdwStartTouchPanel(WCT* session) {
  if (!panel().start || panel().start(session->frameWindow) != kPanelDone) return -1;
  session->deviceFlags |= MD_DEVICE_PANEL_STARTED;
  return 0;
}

LONG MdwEndTouchPanel(WCT* session) {
  if (!panel().end || panel().end(session->frameWindow) != kPanelDone) return -1;
  session->deviceFlags &= ~MD_DEVICE_PANEL_STARTED;
  return 0;
}

LONG MdwTouchChangePage(WCT* session, int page) {
  if (session->deviceFlags & MD_DEVICE_PANEL_STARTED) return -2;
  if (!panel().page) return -1;
  return panel().page(page, session->frameWindow) == kPanelDone ? 0 : -1;
}

LONG MdwTouchChangeShift(WCT* session) {
  if (!panel().module) return 0;
  // Without a session (an input-method request of the old interface) there
  // is no panel start to consult: the shift changes as for a session whose
  // panel was not started.
  if (session && (session->deviceFlags & MD_DEVICE_PANEL_STARTED)) return -1;
  return panel().shift() == kPanelDone ? 0 : -1;
}

LONG MdwTouchGetPosition(HWND window, POINT* point) {
  if (!panel().point) return -1;
  return panel().point(window, point);
}
