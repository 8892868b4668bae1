// Events: sinks advised on the test server's connection point get each
// event in advise order, also when one unadvises itself or fails.
#include <functional>

#include "ComTestLib.h"
#include "com_support.h"

using namespace com_test;
namespace W = ComTestLib::DWidget;
namespace E = ComTestLib::DWidgetEvents;

namespace {

// A sink recording events into a shared log; it answers the event interface
// or only IDispatch.
class Sink final : public IDispatch {
 public:
  // The log is held by reference so that several sinks can write into one string, which makes the
  // order of calls between them visible. The string must outlive the sinks.
  Sink(std::string name, std::string& log, bool answersEventIid)
      : name_(std::move(name)), log_(log), answersEventIid_(answersEventIid) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    // With answersEventIid_ false the event interface is refused while IDispatch still succeeds,
    // which makes Advise settle for plain IDispatch.
    const bool known = IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IDispatch) ||
                       (answersEventIid_ && IsEqualGUID(riid, E::kIid));
    *ppv = known ? static_cast<IDispatch*>(this) : nullptr;
    if (known) AddRef();
    return known ? S_OK : E_NOINTERFACE;
  }
  // The sinks live on the test's stack, so the count is only recorded and Release never deletes.
  // It starts at 1 for the test itself, and a final value of 1 shows that each reference taken was
  // given back.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    // The argument count is checked before rgvarg is read below, since both of its entries are
    // used.
    if (id != E::DISPID_StatusInfo || flags != DISPATCH_METHOD || params->cArgs != 2) return DISP_E_MEMBERNOTFOUND;
    // Arguments last first: Text, then Code.
    log_ +=
        name_ + ":" + std::to_string(params->rgvarg[1].lVal) + ":" +
        std::string(params->rgvarg[0].bstrVal, params->rgvarg[0].bstrVal + SysStringLen(params->rgvarg[0].bstrVal)) +
        " ";
    // The entry is logged before the hook runs, so a sink that unadvises itself still shows up for
    // that event.
    if (onEvent) onEvent();
    return fails ? E_FAIL : S_OK;
  }
  ULONG refs = 1;
  bool fails = false;
  std::function<void()> onEvent;

 private:
  std::string name_;
  std::string& log_;
  bool answersEventIid_;
};

class Events : public ComTest {
 protected:
  void SetUp() override {
    ComTest::SetUp();
    // The class must be in the registry before CoCreateInstance can find it.
    ASSERT_EQ(registerServer(), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_ComTestWidget, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&widget_)),
              S_OK);
    IConnectionPointContainer* container = nullptr;
    ASSERT_EQ(widget_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
    ASSERT_EQ(container->FindConnectionPoint(E::kIid, &point_), S_OK);
    // A non-null start value proves that the failed lookup itself cleared the pointer.
    IConnectionPoint* none = reinterpret_cast<IConnectionPoint*>(1);
    EXPECT_EQ(container->FindConnectionPoint(W::kIid, &none), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(none, nullptr);
    container->Release();
  }
  void TearDown() override {
    // A failed assertion in SetUp skips the test body but still leads here, so either pointer may
    // be null.
    if (point_) point_->Release();
    if (widget_) widget_->Release();
    ComTest::TearDown();
  }
  // Sends the event the long way round, through the widget's Fire method, and returns what that
  // Invoke gives. A sink's failure therefore reaches the test as this result.
  HRESULT fire(LONG code, const char16_t* text) {
    VARIANT args[2];
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    args[0].vt = VT_BSTR;  // Text, last first
    args[0].bstrVal = SysAllocString(text);
    args[1].vt = VT_I4;
    args[1].lVal = code;
    DISPPARAMS params = {args, nullptr, 2, 0};
    HRESULT hr = widget_->Invoke(W::DISPID_Fire, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    // Only the text owns memory. The number in args[1] needs no clearing.
    VariantClear(&args[0]);
    return hr;
  }

  IDispatch* widget_ = nullptr;
  IConnectionPoint* point_ = nullptr;
};

TEST_F(Events, EverySinkGetsEachEventInAdviseOrder) {
  std::string log;
  Sink first("a", log, true), second("b", log, false);  // the second answers only IDispatch
  DWORD c1 = 0, c2 = 0;
  ASSERT_EQ(point_->Advise(&first, &c1), S_OK);
  ASSERT_EQ(point_->Advise(&second, &c2), S_OK);
  // Cookies count up from 1, which leaves 0 free to mean no connection.
  EXPECT_EQ(c1, 1u);
  EXPECT_EQ(c2, 2u);
  ASSERT_EQ(fire(7, u"ready"), S_OK);
  ASSERT_EQ(fire(8, u"done"), S_OK);
  // Each entry is name:code:text and a space, so fire(7, "ready") adds "a:7:ready " and then
  // "b:7:ready ".
  EXPECT_EQ(log, "a:7:ready b:7:ready a:8:done b:8:done ");
  EXPECT_EQ(point_->Unadvise(c1), S_OK);
  // A cookie is good for one Unadvise. Using it again is answered like the number below that was
  // never given out.
  EXPECT_EQ(point_->Unadvise(c1), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(point_->Unadvise(12345), CONNECT_E_NOCONNECTION);
  log.clear();
  ASSERT_EQ(fire(9, u"x"), S_OK);
  EXPECT_EQ(log, "b:9:x ");
  EXPECT_EQ(point_->Unadvise(c2), S_OK);
  EXPECT_EQ(first.refs, 1u);  // the point let go of both
  EXPECT_EQ(second.refs, 1u);
  IID iid;
  ASSERT_EQ(point_->GetConnectionInterface(&iid), S_OK);
  EXPECT_TRUE(IsEqualGUID(iid, E::kIid));
}

TEST_F(Events, SinksThatUnadviseOrFailDoNotStopTheOthers) {
  std::string log;
  Sink quitter("q", log, true), failing("f", log, true), last("z", log, true), later("l", log, true);
  DWORD cq = 0, cf = 0, cz = 0, cl = 0;
  ASSERT_EQ(point_->Advise(&quitter, &cq), S_OK);
  ASSERT_EQ(point_->Advise(&failing, &cf), S_OK);
  ASSERT_EQ(point_->Advise(&last, &cz), S_OK);
  ASSERT_EQ(point_->Advise(&later, &cl), S_OK);
  // The lambdas capture the cookies by reference and run only inside fire, when Advise has already
  // filled them in.
  quitter.onEvent = [&] { EXPECT_EQ(point_->Unadvise(cq), S_OK); };  // itself, during the call
  failing.fails = true;
  last.onEvent = [&] { EXPECT_EQ(point_->Unadvise(cl), S_OK); };  // another, not yet called
  EXPECT_EQ(fire(1, u"one"), E_FAIL);                             // the failure is told after all were called
  // There is no "l" entry: z removed that sink before its turn came, and a removed sink must not
  // be called even in the round already under way.
  EXPECT_EQ(log, "q:1:one f:1:one z:1:one ");
  log.clear();
  // The hook has to go before the second event, because cl is no longer connected and another
  // Unadvise would fail the expectation inside it.
  last.onEvent = nullptr;
  EXPECT_EQ(fire(2, u"two"), E_FAIL);
  EXPECT_EQ(log, "f:2:two z:2:two ");
  EXPECT_EQ(point_->Unadvise(cf), S_OK);
  EXPECT_EQ(point_->Unadvise(cz), S_OK);
  // Two of the sinks were removed in the middle of an event, so this also shows that no reference
  // taken for the running call was left behind.
  for (Sink* s : {&quitter, &failing, &last, &later}) EXPECT_EQ(s->refs, 1u);
}

TEST_F(Events, SinkWithoutDispatchIsRefused) {
  struct Plain : IUnknown {
    // IUnknown is the one interface answered, so Advise finds neither the event interface nor
    // IDispatch to call.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
      *ppv = IsEqualGUID(riid, IID_IUnknown) ? this : nullptr;
      return *ppv ? S_OK : E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
  } plain;
  // Starts at 99 so that the 0 expected below must have been written by the refused Advise.
  DWORD cookie = 99;
  EXPECT_EQ(point_->Advise(&plain, &cookie), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(cookie, 0u);
}

}  // namespace
