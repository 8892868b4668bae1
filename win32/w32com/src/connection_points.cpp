// Connection points embedded in an object: the container and its points
// answer with the owner's identity and references. Cookies count from 1 in
// each point. Sinks are held as IDispatch (the event interface, a dispatch
// interface, or IDispatch itself).
#include <memory>
#include <vector>

#include "com_internal.h"

namespace {

// Lets an object publish events to sinks that other code attaches. The container holds one point
// per interface id, and a point holds its sinks with a cookie and a counted reference each. Advise
// adds a sink, Unadvise removes it by cookie, and ZunFireEvent finds the point and calls its sinks
// in the order they were added. Neither container nor point has a count of its own: both pass
// AddRef and Release to the owner, which must therefore outlive them and destroy the container
// itself.
class Container;

class ConnectionPoint final : public IConnectionPoint {
 public:
  ConnectionPoint(Container* container, REFIID iid) : container_(container), iid_(iid) {}
  // Sinks that were never unadvised still hold the reference taken in Advise, so it is given back
  // here.
  ~ConnectionPoint() {
    for (const Sink& s : sinks_) s.dispatch->Release();
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* pIID) override {
    if (!pIID) return E_POINTER;
    *pIID = iid_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override;
  HRESULT STDMETHODCALLTYPE Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override {
    if (!pUnkSink || !pdwCookie) return E_POINTER;
    *pdwCookie = 0;
    // The sink is asked for the point's own interface first and for plain IDispatch second. Either
    // answer is stored as an IDispatch pointer, so the point's interface has to derive from
    // IDispatch. The reference from QueryInterface is the one the sink list keeps.
    IDispatch* dispatch = nullptr;
    if (FAILED(pUnkSink->QueryInterface(iid_, reinterpret_cast<void**>(&dispatch))) &&
        FAILED(pUnkSink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)))) {
      return CONNECT_E_CANNOTCONNECT;
    }
    *pdwCookie = nextCookie_++;
    sinks_.push_back({*pdwCookie, dispatch});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwCookie) override {
    for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
      if (it->cookie == dwCookie) {
        IDispatch* dispatch = it->dispatch;
        sinks_.erase(it);
        dispatch->Release();  // after the erase: its end may call back here
        return S_OK;
      }
    }
    return CONNECT_E_NOCONNECTION;
  }
  HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }

  const IID& iid() const { return iid_; }

  HRESULT fire(DISPID dispid, DISPPARAMS* params);

 private:
  struct Sink {
    DWORD cookie;
    IDispatch* dispatch;
  };
  // Lets fire check its copied list against the current one. Cookies suit this better than
  // pointers, since the same sink may be attached twice under two cookies.
  bool connected(DWORD cookie) const {
    for (const Sink& s : sinks_) {
      if (s.cookie == cookie) return true;
    }
    return false;
  }

  // Not counted: the container owns this point, and a reference back would go to the owner and
  // keep it alive for good.
  Container* container_;
  IID iid_;
  std::vector<Sink> sinks_;
  DWORD nextCookie_ = 1;
};

class Container final : public IConnectionPointContainer {
 public:
  Container(IUnknown* owner, const IID* iids, UINT count) : owner_(owner) {
    for (UINT i = 0; i < count; ++i) points_.push_back(std::make_unique<ConnectionPoint>(this, iids[i]));
  }

  IUnknown* owner() const { return owner_; }

  // The container has no identity of its own, so the owner must answer
  // IID_IConnectionPointContainer with this container for callers to find it.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return owner_->QueryInterface(riid, ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return owner_->AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return owner_->Release(); }

  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override {
    if (!ppCP) return E_POINTER;
    *ppCP = point(riid);
    if (!*ppCP) return CONNECT_E_NOCONNECTION;
    (*ppCP)->AddRef();
    return S_OK;
  }

  // Returns a borrowed pointer, or null when no point has this id. FindConnectionPoint adds the
  // reference that a caller outside needs.
  ConnectionPoint* point(REFIID riid) const {
    for (const auto& p : points_) {
      if (IsEqualGUID(p->iid(), riid)) return p.get();
    }
    return nullptr;
  }

 private:
  // Held without a reference, as the owner would otherwise never reach a count of zero.
  IUnknown* owner_;
  std::vector<std::unique_ptr<ConnectionPoint>> points_;
};

// A connection point is its own interface, but its references are the owner's.
HRESULT ConnectionPoint::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  const bool known = IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IConnectionPoint);
  *ppv = known ? static_cast<IConnectionPoint*>(this) : nullptr;
  if (!known) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}
ULONG ConnectionPoint::AddRef() { return container_->owner()->AddRef(); }
ULONG ConnectionPoint::Release() { return container_->owner()->Release(); }

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** ppCPC) {
  if (!ppCPC) return E_POINTER;
  container_->AddRef();
  *ppCPC = container_;
  return S_OK;
}

// The owner is held during the call: a sink may drop the last reference.
HRESULT ConnectionPoint::fire(DISPID dispid, DISPPARAMS* params) {
  IUnknown* owner = container_->owner();
  owner->AddRef();
  // Sinks may call Advise or Unadvise while they run, which would invalidate an iterator over
  // sinks_. The loop walks a copy instead, with a reference on each sink so that none ends in
  // mid-call. A sink added during the event is not in the copy and first hears the next one.
  std::vector<Sink> copy = sinks_;
  for (const Sink& s : copy) s.dispatch->AddRef();
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  HRESULT first = S_OK;
  for (const Sink& s : copy) {
    // A sink removed by an earlier sink in this same event is skipped, although the copy still
    // keeps it alive.
    if (!connected(s.cookie)) continue;
    VARIANT result;
    VariantInit(&result);
    HRESULT hr = s.dispatch->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, params ? params : &none,
                                    &result, nullptr, nullptr);
    VariantClear(&result);
    // One failing sink does not stop the others; the first failure is what the caller gets.
    if (FAILED(hr) && SUCCEEDED(first)) first = hr;
  }
  for (const Sink& s : copy) s.dispatch->Release();
  // This may end the owner and, with it, this point, so nothing after it may touch a member. The
  // result is a local for that reason.
  owner->Release();
  return first;
}

}  // namespace

W32API HRESULT WINAPI ZunCreateConnectionPoints(IUnknown* owner, const IID* iids, UINT count,
                                                IConnectionPointContainer** container) {
  if (!owner || !container || (count && !iids)) return E_INVALIDARG;
  *container = new Container(owner, iids, count);
  return S_OK;
}

// Deletes directly, whatever references were handed out, because those were counted on the owner.
// It belongs in the owner's own end.
W32API void WINAPI ZunDestroyConnectionPoints(IConnectionPointContainer* container) {
  delete static_cast<Container*>(container);
}

// The container must come from ZunCreateConnectionPoints, as the cast does not check it. A point
// without sinks gives S_OK, an interface without a point CONNECT_E_NOCONNECTION.
W32API HRESULT WINAPI ZunFireEvent(IConnectionPointContainer* container, REFIID iid, DISPID dispid,
                                   DISPPARAMS* params) {
  if (!container) return E_INVALIDARG;
  ConnectionPoint* point = static_cast<Container*>(container)->point(iid);
  return point ? point->fire(dispid, params) : CONNECT_E_NOCONNECTION;
}
