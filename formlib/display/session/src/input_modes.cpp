// Mode bits, right-to-left insert mode and the input-mode request.
#include "input_modes.h"

namespace {

// Bit 0 of the selector byte chooses the mode byte in use: set for full width, clear for half
// width.
bool fullWidthActive(const WCT* session) { return session->characterModes[MD_CM_SELECTOR] & 0x01; }

// The request of the active mode: its bits, the active byte and the width
// bit.
DWORD activeRequest(const WCT* session) {
  const BYTE selector = session->characterModes[MD_CM_SELECTOR];
  // Selector 0x11 gives 0x10 | 0x80 = 0x90; a full-width mode byte of 4 then makes it 0x194.
  const DWORD request = (fullWidthActive(session) ? MD_MODE_REQ_FULL : MD_MODE_REQ_HALF) |
                        ((selector & MD_CM_WIDTH_BIT) ? MD_MODE_REQ_WIDTH_SET : MD_MODE_REQ_WIDTH_CLEAR);
  return MdfModeBits(session, request);
}

LONG sendRequest(PCT* window, DWORD request) {
  WCT* session = window->session;
  if (!session) return -1;
  // Only the flag is kept here. The request word is dropped, and the result is 0 just as for a
  // sent request.
  if (!MdfControlsInputMethod(session)) {
    session->modePending = 1;
    return 0;
  }
  HWND target = session->clientWindow ? session->clientWindow : session->frameWindow;
  MdwSetFieldInputMode(session, target, request);
  session->modePending = 0;
  return 0;
}

}  // namespace

bool MdfControlsInputMethod(const WCT* session) {
  return session->windowInfo && session->windowInfo->inputMethodControl != 'N';
}

DWORD MdfModeBits(const WCT* session, DWORD request) {
  const BYTE mode =
      fullWidthActive(session) ? session->characterModes[MD_CM_FULL_WIDTH] : session->characterModes[MD_CM_HALF_WIDTH];
  // The byte is matched as a whole value, not bit by bit, so 0 or 3 takes the default.
  switch (mode) {
    case 1:
      return request | 0x01;
    case 2:
      return request | 0x02;
    case 4:
      return request | 0x104;
    case 8:
      return request | 0x08;
    default:
      return request | MD_MODE_REQ_NONE;
  }
}

// Acts only while insert mode is on: a right-to-left field keeps it and marks it forced, any other
// field ends it.
LONG MdfSyncReverseEntry(PCT* window) {
  WCT* session = window->session;
  if (!session || !session->insertMode) return 0;
  if (MdfRightToLeft(window)) {
    session->forcedInsert = 1;
    return 0;
  }
  session->insertMode = 0;
  session->forcedInsert = 0;
  // INDICATE N hides the indicator area.
  if (!session->windowInfo || MdfSwitchOn(session->windowInfo, MD_SW_INDICATE)) MdwRedrawIndicator(session);
  return 0;
}

LONG MdfApplyInputMode(PCT* window) {
  if (!window->session) return -1;
  return sendRequest(window, activeRequest(window->session));
}

// MdfNextField calls this when the block changed but the keyboard mode did not. modePending ends
// up set only if the session leaves the input method alone.
LONG MdfMarkModePending(PCT* window) {
  if (!window->session) return -1;
  return sendRequest(window, activeRequest(window->session) | MD_MODE_REQ_NO_CHANGE);
}
