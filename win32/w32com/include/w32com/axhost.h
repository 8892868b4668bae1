// Containment: a host program puts an ActiveX control into one of its
// windows by class id. The host object is the control's client site
// (IOleClientSite, IOleInPlaceSite, IOleControlSite, ambient properties
// through IDispatch) and gives the site's extended control.
#pragma once

#include "w32com/ole.h"

// ZunAxCreateControl's flags.
#define ZUN_AX_NO_ACTIVATE 0x1u  // the control is made and initialised, not activated

struct IZunAxHost : IUnknown {
  // The control's IUnknown, with a reference; null once closed.
  virtual HRESULT STDMETHODCALLTYPE GetControl(IUnknown** control) = 0;
  // The control's in-place window, null while it is not active.
  virtual HWND STDMETHODCALLTYPE GetControlWindow() = 0;
  // In-place activation with the user interface, and its end.
  virtual HRESULT STDMETHODCALLTYPE Activate() = 0;
  virtual HRESULT STDMETHODCALLTYPE Deactivate() = 0;
  // The control's rectangle in the parent window (IOleInPlaceObject::SetObjectRects).
  virtual HRESULT STDMETHODCALLTYPE Move(LPCRECT rect) = 0;
  // The extended control's Visible, and the ambient USERMODE (the control is told).
  virtual HRESULT STDMETHODCALLTYPE SetExtendedVisible(BOOL visible) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetUserMode(BOOL userMode) = 0;
  // Offers a message of the control's windows to the UI-active control's
  // TranslateAccelerator; TRUE when it answered S_OK (the message is taken).
  virtual BOOL STDMETHODCALLTYPE PreTranslateMessage(MSG* msg) = 0;
  // IOleObject::Close(OLECLOSE_NOSAVE), the client site taken away and the
  // control released: it ends when its last reference goes.
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
};

inline constexpr IID IID_IZunAxHost = {0x8E0C5A10, 0x3B7D, 0x4C21, {0x9A, 0x5E, 0x61, 0x0D, 0x2F, 0x4B, 0x7C, 0x93}};

// Creates the control of clsid, gives it the host as its client site,
// initialises its state (IPersistStreamInit::InitNew) and, unless flags hold
// ZUN_AX_NO_ACTIVATE, activates it in place with its user interface in
// parent at rect (OLEIVERB_INPLACEACTIVATE, then OLEIVERB_UIACTIVATE). The
// control's window carries id, windowName and style. host gets the host
// object (one reference); on failure null and the failure.
W32API HRESULT WINAPI ZunAxCreateControl(REFCLSID clsid, HWND parent, LPCRECT rect, UINT id, LPCSTR windowName,
                                         DWORD style, DWORD flags, IZunAxHost** host);
