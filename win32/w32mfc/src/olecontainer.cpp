// Control containment for window objects: CreateControl over the layer's
// ZunAxCreateControl, and the thread's contained controls, offered the
// program loop's messages before the window objects are.
#include <algorithm>
#include <vector>

#include "internal.h"
#include "w32com/axhost.h"

namespace {

struct ThreadContainment {
  bool enabled = false;
  std::vector<IZunAxHost*> hosts;  // the hosts of the thread's window objects, no references of their own
};

ThreadContainment& containment() {
  thread_local ThreadContainment state;
  return state;
}

}  // namespace

BOOL ZunEnableControlContainer() {
  ThreadContainment& state = containment();
  if (state.enabled) return TRUE;
  if (FAILED(OleInitialize(nullptr))) return FALSE;
  state.enabled = true;
  return TRUE;
}

namespace zun::mfc {

bool offerToControlHosts(MSG* msg) {
  const std::vector<IZunAxHost*> hosts = containment().hosts;  // a host may close during the call
  for (IZunAxHost* host : hosts) {
    if (host->PreTranslateMessage(msg)) return true;
  }
  return false;
}

}  // namespace zun::mfc

BOOL CWnd::CreateControl(REFCLSID clsid, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  ThreadContainment& state = containment();
  if (!state.enabled || m_hWnd || m_controlHost || !parent || !parent->m_hWnd) return FALSE;
  IZunAxHost* host = nullptr;
  if (FAILED(ZunAxCreateControl(clsid, parent->m_hWnd, &rect, id, windowName, style, 0, &host))) return FALSE;
  IUnknown* control = nullptr;
  host->GetControl(&control);
  IDispatch* dispatch = nullptr;
  if (!control || FAILED(control->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)))) {
    if (control) control->Release();
    host->Close();
    host->Release();
    return FALSE;
  }
  m_controlHost = host;
  m_controlUnknown = control;
  m_controlDispatch = dispatch;
  m_hWnd = host->GetControlWindow();
  state.hosts.push_back(host);
  return TRUE;
}

// The control closed and released; the window went with it.
void CWnd::closeControl() {
  IZunAxHost* host = m_controlHost;
  m_controlHost = nullptr;
  std::erase(containment().hosts, host);
  m_controlDispatch->Release();
  m_controlUnknown->Release();
  m_controlDispatch = nullptr;
  m_controlUnknown = nullptr;
  m_hWnd = nullptr;
  host->Close();
  host->Release();
}
