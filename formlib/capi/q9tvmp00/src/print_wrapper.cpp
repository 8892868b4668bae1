// Each entry goes to the print engine, or to the web print library while
// _QW_ID exists.
#include "q9tvmp00/q9tvmp00.h"
#include "webswitch/webswitch.h"

namespace {

// The constructor only stores the file name, so nothing is loaded here. The module handle stays
// null until attach finds _QW_ID, and every web call then takes its failure path.
webswitch::WebLibrary web("J9MRWS00.dll");

// Callers must compare with this value, not with null, to see a failed open.
void* const kOpenFailed = reinterpret_cast<void*>(-1);

// The web entry's answer, or the failure value with "N9".
template <typename Result, typename... Args>
Result viaWeb(const char* name, Result failure, MpFeedbackArea* feedback, Args... args) {
  // The feedback area serves twice: its status characters go to the failure path, and the area
  // itself travels in args. The web entry is called through a function type built from Result and
  // Args, so the types passed here must match that entry's parameters.
  return web.call(name, failure, feedback ? feedback->returnCode : nullptr, args...);
}

// The answer is TRUE even when the web library could not be loaded, so the wrapper still loads and
// its entries report the failure.
BOOL moduleEntry(HINSTANCE, DWORD reason, LPVOID) { return web.onModuleEvent(reason); }

}  // namespace

ZUN_MODULE_ENTRY(moduleEntry)

ZUN_EXPORT void* WINAPI DolpOpen(MpOpenArea* open, MpFeedbackArea* feedback, LPCSTR environmentName,
                                 const void* printInformation) {
  // The variable is asked again at each call, but the library is loaded only at attach. If _QW_ID
  // appears later, the web path finds no module and answers "N9".
  if (!webswitch::requested()) return DolpOpenEx(open, feedback, environmentName, printInformation);
  return viaWeb("DolpOpenWeb", kOpenFailed, feedback, open, feedback, environmentName, printInformation);
}

// The handle is passed on unchecked, so _QW_ID must not change between open and close, or a
// session reaches the library that did not make it.
ZUN_EXPORT int WINAPI DolpRead(void* handle, MpFeedbackArea* feedback, void* record) {
  if (!webswitch::requested()) return DolpReadEx(handle, feedback, record);
  return viaWeb("DolpReadWeb", -1, feedback, handle, feedback, record);
}

ZUN_EXPORT int WINAPI DolpWrite(void* handle, MpFeedbackArea* feedback, const void* record) {
  if (!webswitch::requested()) return DolpWriteEx(handle, feedback, record);
  return viaWeb("DolpWriteWeb", -1, feedback, handle, feedback, record);
}

ZUN_EXPORT int WINAPI DolpClose(void* handle, MpFeedbackArea* feedback) {
  if (!webswitch::requested()) return DolpCloseEx(handle, feedback);
  return viaWeb("DolpCloseWeb", -1, feedback, handle, feedback);
}

ZUN_EXPORT int WINAPI DolpPgctl(void* handle, MpFeedbackArea* feedback, const void* data) {
  if (!webswitch::requested()) return DolpPgctlEx(handle, feedback, data);
  return viaWeb("DolpPgctlWeb", -1, feedback, handle, feedback, data);
}

ZUN_EXPORT int WINAPI DolpChgovl(void* handle, MpFeedbackArea* feedback, const void* data) {
  if (!webswitch::requested()) return DolpChgovlEx(handle, feedback, data);
  return viaWeb("DolpChgovlWeb", -1, feedback, handle, feedback, data);
}

ZUN_EXPORT int WINAPI DolpLWrite(void* handle, MpFeedbackArea* feedback, const void* data) {
  if (!webswitch::requested()) return DolpLWriteEx(handle, feedback, data);
  return viaWeb("DolpLWriteWeb", -1, feedback, handle, feedback, data);
}

ZUN_EXPORT int WINAPI DolpHwnd(void* handle, HWND window) {
  if (!webswitch::requested()) return DolpHwndEx(handle, window);
  // With no feedback area the status pointer is null and markUnavailable writes nothing; -1 is the
  // only sign of failure.
  return viaWeb("DolpHwndWeb", -1, static_cast<MpFeedbackArea*>(nullptr), handle, window);
}
