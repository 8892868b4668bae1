// DoldOpenPPEx's steps and the release of a session, by the close or after
// a failed open. Each release step marks what it released, so that a close
// repeated after a failed one goes on where that one stopped and nothing is
// freed or lowered twice.
#include <cstring>

#include "display_api.h"
#include "display_trace.h"
#include "form_cache.h"
#include "frame_controls.h"
#include "window_calls.h"
#include "window_info.h"

namespace {

constexpr int kSiteStart = 2201;

bool timerRuns(const WCT* session) {
  const bool card = session->deviceFlags & MD_DEVICE_CARD_OPEN;
  const bool barcode = (session->deviceFlags & MD_DEVICE_BARCODE_OPEN) &&
                       !(session->windowInfo && MdfSwitchOn(session->windowInfo, MD_SW_BCRNOTIME));
  return card || barcode;
}

// Devices and their drivers.
void releaseDevices(WCT* session) {
  if (session->frameWindow && timerRuns(session)) MdwKillTimer(session->frameWindow, MD_DEVICE_TIMER);
  if (session->deviceFlags & MD_DEVICE_CARD_OPEN) MdwCloseCardReader(session);
  if (session->deviceFlags & MD_DEVICE_BARCODE_OPEN) MdwCloseBarcodeReader(session);
  if (session->deviceFlags & MD_DEVICE_PANEL_STARTED) MdwEndTouchPanel(session);
  MdfClearDevices(session);
  MdwFreeCardReader(session);
  MdwFreeBarcodeReader(session);
  // The touch panel library is the process's: the last frame frees it.
}

// Each partition unlinked before it is freed; -1 at the first failure.
LONG freePartitions(WCT* session) {
  while (MdListLinks* l = session->ioWindows.first) {
    MdfListUnlink(&session->ioWindows, l);
    --session->ioWindowCount;
    if (MdfFreePartition(session, reinterpret_cast<PCT*>(l)) != 0) return -1;
  }
  return 0;
}

void releaseLibraries(WCT* session) {
  if (session->conversionLibraries & MD_LIBRARY_ICONV) MdwFreeIconv();
  if (session->conversionLibraries & MD_LIBRARY_VUD) MdwFreeVudDll();
  session->conversionLibraries = 0;
}

void leaveParent(WCT* session) {
  if (!session->parentSession) return;
  --session->parentSession->dependentCount;
  session->parentSession = nullptr;
}

bool linked(const WCT* session) { return MdfFindSession(session) == 0; }

// What a failed open made, released.
void releaseFailedOpen(WCT* session) {
  releaseDevices(session);
  MdwDdeDisconnect(session);
  if (session->frameWindow) MdwDestroyFrameWindow(session);
  freePartitions(session);
  releaseLibraries(session);
  leaveParent(session);
  if (linked(session)) MdfUnlinkSession(session);
  MdfFreeSession(session);
}

WCT* failed() { return reinterpret_cast<WCT*>(-1); }

// Code conversion of the open: -1 when the conversion library is missing.
LONG bindConversions(const DoldOpenArea* open, WCT* session) {
  BYTE type = open->codeType;
  if (MdfGetCountryCode() != 81) type = 1;
  if (type == 0 || type == MdwGetSystemCodeType() || type < 2 || type > 6) return 0;
  if (!(session->conversionLibraries & MD_LIBRARY_ICONV)) {
    if (MdwLoadIconv() != 0) return -1;
    session->conversionLibraries |= MD_LIBRARY_ICONV;
  }
  if (session->conversionLibraries & MD_LIBRARY_VUD) return 0;
  const DWORD flags = session->windowInfo->sessionOptions | open->optionWord;
  const int kind = (flags & 0x100) ? 2 : ((flags & 0x800) || type >= 3) ? 1 : 0;
  if (kind && MdwLoadVudDll(kind) == 0) session->conversionLibraries |= MD_LIBRARY_VUD;
  return 0;
}

// The window-information file, its copy, the block and the install folder
// in the trace.
void traceWindowInfo(const DoldOpenArea* open, const char* file, const MdWindowInfo* info) {
  if (!(open->flags & DOLD_OPEN_PARSED_BLOCK) && file) {
    MdfTraceWindowInfoFile(file);
    char* located = nullptr;
    if (MdfLocateWindowInfo(file, &located, nullptr) == 0 && located) MdfTraceFile(located);
    MdwHeapFree(located);
  }
  MdfTraceWindowInfo(info);
  MdfTraceInstallInfo();
}

// The steps after the window-information block; the return code is set on
// failure.
LONG openSteps(DoldOpenArea* open, MpFeedbackArea* feedback, const char* file, WCT* session) {
  const MdWindowInfo* info = session->windowInfo;
  if (MdfTraceOpen(info) != 0) return MdfSetCode(feedback, 'G', 'I', 2204), -1;
  if (MdfTraceIsOn()) traceWindowInfo(open, file, info);
  if (info->cardPort && MdwLoadCardReader(session) != 0) return MdfSetCode(feedback, 'G', '4', 2205), -1;
  if (info->barcodePort && MdwLoadBarcodeReader(session) != 0) return MdfSetCode(feedback, 'G', '5', 2206), -1;
  if (MdfSwitchOn(info, MD_SW_TOUCHPANEL) && MdwLoadTouchPanel() != 0) {
    // No code of its own: the engine's last-failure code.
    const WORD code = MdwGetFailCode();
    MdfSetReturnCode(feedback->returnCode, code, 2207);
    return -1;
  }
  if (bindConversions(open, session) != 0) return MdfSetCode(feedback, 'G', 'G', 2208), -1;
  if (MdfOpenWindows(open, feedback, file, session) != 0) return -1;
  if (session->sessionOptions & 0x02000000) {
    // The session's own form (its function-key table) is read at open.
    char name[9] = {};
    std::memcpy(name, feedback->formName, 8);
    switch (MdfReadSessionForm(session, feedback->formNamePointer ? nullptr : name, feedback->formNamePointer)) {
      case 0:
        break;
      case -2:
        // Found, but not a form this session can show.
        return MdfSetCode(feedback, 'A', '3', 2211), -1;
      case -4:
        return MdfSetCode(feedback, '2', '1', 2210), -1;
      default:
        return MdfSetCode(feedback, '2', '2', 2210), -1;
    }
  }
  switch (MdfConnectDde(session)) {
    case 0:
      return 0;
    case -2:
      return MdfSetCode(feedback, 'G', '6', 2213), -1;
    default:
      return MdfSetCode(feedback, 'G', '7', 2212), -1;
  }
}

}  // namespace

WCT* DoldOpenPPEx(DoldOpenArea* open, MpFeedbackArea* feedback, const char* file, const void* parsed) {
  MdwEnterLock();
  MdfInstallDispatchers();
  MdfSetCode(feedback, '0', '0', kSiteStart);
  MdfApi().apiKind = MD_API_OPEN;
  WCT* result = failed();
  if (open->guard != MP_OPEN_GUARD) {
    MdfSetCode(feedback, 'F', '1', 2202);
  } else if (auto* session = static_cast<WCT*>(MdwHeapAlloc(sizeof(WCT))); !session) {
    MdfSetCode(feedback, '2', '1', 2203);
  } else if (MdfOpenWindowInfo(open, feedback, file, parsed, session) != 0) {
    MdfFreeSession(session);
  } else if (MdfSwitchOn(session->windowInfo, MD_SW_COMPOD)) {
    MdWindowInfo* info = session->windowInfo;
    session->windowInfo = nullptr;
    MdfFreeSession(session);
    MdfApi().apiKind = 0;
    result = MdwAltOpen(open, feedback, file, parsed);
    MdfFreeWindowInfo(info);
    MdwLeaveLock();
    return result;
  } else if (openSteps(open, feedback, file, session) != 0) {
    releaseFailedOpen(session);
  } else {
    feedback->cellWidth = session->cellWidth;
    feedback->cellHeight = session->cellHeight;
    feedback->frameSizeValue = session->frameSizeValue;
    ++MdfApi().openSessions;
    result = session;
    MdwOpenDoneHook(session);
    const char activate = session->windowInfo->autoActivate;
    if (activate == 'O' || activate == 'A') MdwBringToForeground(session);
  }
  MdfApi().apiKind = 0;
  MdfTraceReturn(0, reinterpret_cast<LONG_PTR>(result), open, feedback);
  if (result == failed()) MdfTraceCloseIfIdle();
  MdwLeaveLock();
  return result;
}

LONG MdfCloseSession(WCT* session, MpFeedbackArea* feedback) {
  MdfApi().apiKind = MD_API_CLOSE;
  MdfSetCode(feedback, '0', '0', 2237);
  if (MdfFindSession(session) != 0) return MdfSetCode(feedback, '0', '3', 2238), -1;
  if (session->dependentCount != 0) return MdfSetCode(feedback, 'G', 'E', 2239), -1;
  leaveParent(session);
  releaseDevices(session);
  MdwDdeDisconnect(session);
  if (session->frameWindow) MdwQuitHelp(session->frameWindow);
  MdwCloseHook(session);
  MdfDetachControlMenus(session);
  if (MdwDestroyFrameWindow(session) != 0) return MdfSetCode(feedback, 'C', 'X', 2240), -1;
  if (freePartitions(session) != 0) return MdfSetCode(feedback, 'C', 'X', 2241), -1;
  MdwFreeOleClient(session);
  MdwFreeGraph(session);
  releaseLibraries(session);
  MdfUnlinkSession(session);
  if (MdfFreeSession(session) != 0) MdfSetCode(feedback, 'C', 'X', 2242);
  if (feedback->returnCode[0] != '0' || feedback->returnCode[1] != '0') return -1;
  if (MdfApi().openSessions) --MdfApi().openSessions;
  // The last session leaves no conversion descriptor or work buffer behind.
  if (MdfApi().openSessions == 0) {
    MdwFreeIconvCache();
    MdwFreeConversionBuffer();
  }
  return 0;
}
