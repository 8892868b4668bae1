// Apartments: a count of initialisations per thread. Every thread is its own
// single-threaded apartment, whatever model it asks for; nothing is
// marshalled, so an object is called on the thread that made it.
#include "com_internal.h"

namespace {

thread_local int gInitialisations = 0;

// The failure a ZunTestFailCall rule set for fn, as an HRESULT.
HRESULT injectedFailure() {
  DWORD error = GetLastError();
  return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

HRESULT enterApartment() { return gInitialisations++ == 0 ? S_OK : S_FALSE; }

}  // namespace

namespace zun::com {
bool threadInitialised() { return gInitialisations > 0; }
}  // namespace zun::com

W32API HRESULT WINAPI CoInitializeEx(LPVOID pvReserved, DWORD) {
  if (pvReserved) return E_INVALIDARG;
  if (ZunTestCallFails("CoInitializeEx")) return injectedFailure();
  return enterApartment();
}

W32API HRESULT WINAPI CoInitialize(LPVOID pvReserved) { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }

W32API void WINAPI CoUninitialize(void) {
  if (gInitialisations > 0) --gInitialisations;
}

W32API HRESULT WINAPI OleInitialize(LPVOID pvReserved) {
  if (pvReserved) return E_INVALIDARG;
  if (ZunTestCallFails("OleInitialize")) return injectedFailure();
  return enterApartment();
}

W32API void WINAPI OleUninitialize(void) { CoUninitialize(); }
