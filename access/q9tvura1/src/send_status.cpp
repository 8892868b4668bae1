// The progress notifier: state 1 when a transfer starts, 2 when it ends.
#include "ura1_internal.h"

CUraSendStatus::CUraSendStatus(HWND window, DWORD code) {
  if (!window) return;  // a silent notifier
  m_window = window;
  m_code = code;
  ura1::sendMessage(m_window, URA_PROGRESS_MESSAGE, m_code, URA_PROGRESS_STARTED);
}

CUraSendStatus::~CUraSendStatus() {
  if (m_window) ura1::sendMessage(m_window, URA_PROGRESS_MESSAGE, m_code, URA_PROGRESS_ENDED);
}

CUraSendStatus& CUraSendStatus::operator=(const CUraSendStatus& other) {
  m_window = other.m_window;
  m_code = other.m_code;
  return *this;
}

void CUraSendStatus::SendStatus(LONG state) {
  if (m_window) ura1::sendMessage(m_window, URA_PROGRESS_MESSAGE, m_code, state);
}
