// Each entry goes to the display engine's export of its ordinal, or to the
// web display library while _QW_ID exists.
#include "q9tvmd00/q9tvmd00.h"
#include "w32base/w32base.h"
#include "webswitch/webswitch.h"

namespace {

webswitch::WebLibrary web("Q9TVWS00.dll");

// The failure handle is all one bits, not null, so a plain null check on the result of DoldOpen
// does not catch it.
WCT* const kOpenFailed = reinterpret_cast<WCT*>(-1);

// Ordinals of the display engine's API.
enum EngineOrdinal : WORD {
  kOpenEx = 2,
  kReadEx = 4,
  kWriteEx = 5,
  kCloseEx = 6,
  kJudgeEx = 7,
  kCancelEx = 8,
  kTraceEx = 9,
};

// The display engine is linked; its entries are bound by ordinal.
template <typename Function>
Function engineEntry(WORD ordinal) {
  // GetModuleHandleA loads nothing and adds no reference: it finds the engine only when it is
  // already in the process. The lookup is done again at each call, so no pointer is kept that
  // could outlive the engine.
  HMODULE engine = GetModuleHandleA("Q9TVMD10.DLL");
  if (!engine) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(engine, MAKEINTRESOURCE(ordinal))));
}

void markStatus(MpFeedbackArea* feedback, char first, char second) {
  if (!feedback) return;
  feedback->returnCode[0] = first;
  feedback->returnCode[1] = second;
}

// The engine's answer; an entry the engine does not export refuses with "CX".
template <typename Result, typename... Args>
Result viaEngine(WORD ordinal, Result refusal, MpFeedbackArea* feedback, Args... args) {
  // The entry is called through a pointer type built from the deduced argument types, so callers
  // must pass values of exactly the export's parameter types. Result comes from the refusal value,
  // which is why the callers write LONG(-1) and not -1.
  if (auto entry = engineEntry<Result (*)(Args...)>(ordinal)) return entry(args...);
  markStatus(feedback, 'C', 'X');
  return refusal;
}

// The web entry's answer, or the failure value with "N9".
template <typename Result, typename... Args>
Result viaWeb(const char* name, Result failure, MpFeedbackArea* feedback, Args... args) {
  // A caller without a feedback area gets no status; the null pointer stands in for its
  // returnCode.
  return web.call(name, failure, feedback ? feedback->returnCode : nullptr, args...);
}

BOOL moduleEntry(HINSTANCE, DWORD reason, LPVOID) { return web.onModuleEvent(reason); }

}  // namespace

ZUN_MODULE_ENTRY(moduleEntry)

ZUN_EXPORT WCT* WINAPI DoldOpen(DoldOpenArea* open, MpFeedbackArea* feedback, LPCSTR windowInformationName,
                                const void* openInformation) {
  if (!webswitch::requested()) {
    // The feedback area is passed twice: first for the wrapper's own "CX", then as the second
    // argument of the engine's entry.
    return viaEngine(kOpenEx, kOpenFailed, feedback, open, feedback, windowInformationName, openInformation);
  }
  return viaWeb("DoldOpenWeb", kOpenFailed, feedback, open, feedback, windowInformationName, openInformation);
}

ZUN_EXPORT LONG WINAPI DoldRead(WCT* handle, MpFeedbackArea* feedback, void* record) {
  if (!webswitch::requested()) return viaEngine(kReadEx, LONG(-1), feedback, handle, feedback, record);
  return viaWeb("DoldReadWeb", LONG(-1), feedback, handle, feedback, record);
}

ZUN_EXPORT LONG WINAPI DoldWrite(WCT* handle, MpFeedbackArea* feedback, const void* record) {
  if (!webswitch::requested()) return viaEngine(kWriteEx, LONG(-1), feedback, handle, feedback, record);
  return viaWeb("DoldWriteWeb", LONG(-1), feedback, handle, feedback, record);
}

ZUN_EXPORT LONG WINAPI DoldClose(WCT* handle, MpFeedbackArea* feedback) {
  if (!webswitch::requested()) return viaEngine(kCloseEx, LONG(-1), feedback, handle, feedback);
  return viaWeb("DoldCloseWeb", LONG(-1), feedback, handle, feedback);
}

ZUN_EXPORT LONG WINAPI DoldJudge(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DoldCompletion* completion) {
  // The judge has no feedback area, so a missing entry shows only as the answer 1, the value the
  // tests also expect for a message that is no completion.
  MpFeedbackArea* const noStatus = nullptr;
  if (!webswitch::requested()) {
    return viaEngine(kJudgeEx, LONG(1), noStatus, window, message, wParam, lParam, completion);
  }
  return viaWeb("DoldJudgeWeb", LONG(1), noStatus, window, message, wParam, lParam, completion);
}

ZUN_EXPORT LONG WINAPI DoldCancel(WCT* handle, MpFeedbackArea* feedback, void* record) {
  if (!webswitch::requested()) return viaEngine(kCancelEx, LONG(-1), feedback, handle, feedback, record);
  return viaWeb("DoldCancelWeb", LONG(-1), feedback, handle, feedback, record);
}

ZUN_EXPORT void WINAPI DoldTrace(LONG_PTR value) {
  using Trace = void (*)(LONG_PTR);
  // With no result and no status to report, the trace binds the entry itself, and a missing one
  // makes the call do nothing.
  Trace trace = webswitch::requested() ? web.bind<Trace>("DoldTraceWeb") : engineEntry<Trace>(kTraceEx);
  if (trace) trace(value);
}
