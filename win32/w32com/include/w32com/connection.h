// Connection points (events): the interfaces and a helper any object can
// embed, holding its connection points by event interface and firing events
// to every connected sink through IDispatch::Invoke.
#pragma once

#include "w32com/automation.h"

struct IConnectionPointContainer;
struct IEnumConnections;
struct IEnumConnectionPoints;

typedef struct tagCONNECTDATA {
  IUnknown* pUnk;
  DWORD dwCookie;
} CONNECTDATA, *LPCONNECTDATA;

struct IConnectionPoint : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* pIID) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** ppCPC) = 0;
  virtual HRESULT STDMETHODCALLTYPE Advise(IUnknown* pUnkSink, DWORD* pdwCookie) = 0;
  virtual HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwCookie) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** ppEnum) = 0;
};
typedef IConnectionPoint* LPCONNECTIONPOINT;

struct IConnectionPointContainer : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** ppEnum) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) = 0;
};
typedef IConnectionPointContainer* LPCONNECTIONPOINTCONTAINER;

// A container of connection points, one per event interface in iids, for
// the object owner. Its references are the owner's (AddRef, Release and
// QueryInterface go to owner), so it lives as long as the owner, which ends
// it with ZunDestroyConnectionPoints (that lets go of every sink).
W32API HRESULT WINAPI ZunCreateConnectionPoints(IUnknown* owner, const IID* iids, UINT count,
                                                IConnectionPointContainer** container);
W32API void WINAPI ZunDestroyConnectionPoints(IConnectionPointContainer* container);
// Calls event dispid with params on every sink of the event interface iid,
// synchronously, in the order they were advised, over a copy of the list: a
// sink may unadvise itself or others during the call (a sink unadvised
// before its turn is skipped). A sink's failure does not stop the others;
// the answer is S_OK, or the first sink's failure after all were called.
// CONNECT_E_NOCONNECTION when the container has no such interface.
W32API HRESULT WINAPI ZunFireEvent(IConnectionPointContainer* container, REFIID iid, DISPID dispid, DISPPARAMS* params);
