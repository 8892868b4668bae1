// The input-method entries bound by name from "user32.dll" and "imm32.dll"
// (the windows library answers both), and their wrappers. The libraries are
// loaded with the first session frame and freed with the last one; a
// wrapper whose entry is not bound answers 0.
#include "ime_entries.h"

#include <atomic>

#include "window_layer.h"

namespace {

// An entry read by the session threads while the first or last frame binds
// or forgets it.
template <class Entry>
using Bound = std::atomic<Entry>;

// The two module handles are plain fields, used only while MdwLoadImeEntries or
// MdwFreeImeLibraries runs, so those two must not overlap each other. The slots are atomic because
// a wrapper may read one while either of them is storing into it.
struct ImeEntries {
  HMODULE user32 = nullptr;
  HMODULE imm32 = nullptr;
  // Here decltype takes just the type of the header's declaration and never uses the function
  // itself, so these lines create no link-time import. The same type then fixes the arguments a
  // wrapper may pass through call().
  Bound<decltype(&IMPGetIMEA)> impGetIme{nullptr};
  Bound<decltype(&SendIMEMessageExA)> sendImeMessageEx{nullptr};
  Bound<decltype(&WINNLSEnableIME)> winnlsEnableIme{nullptr};
  Bound<decltype(&ImmEscapeA)> escape{nullptr};
  Bound<decltype(&ImmGetCompositionStringW)> getCompositionStringW{nullptr};
  Bound<decltype(&ImmGetCompositionStringA)> getCompositionStringA{nullptr};
  Bound<decltype(&ImmGetContext)> getContext{nullptr};
  Bound<decltype(&ImmGetConversionStatus)> getConversionStatus{nullptr};
  Bound<decltype(&ImmGetDescriptionA)> getDescription{nullptr};
  Bound<decltype(&ImmGetOpenStatus)> getOpenStatus{nullptr};
  Bound<decltype(&ImmGetVirtualKey)> getVirtualKey{nullptr};
  Bound<decltype(&ImmNotifyIME)> notifyIme{nullptr};
  Bound<decltype(&ImmReleaseContext)> releaseContext{nullptr};
  Bound<decltype(&ImmSetCompositionFontA)> setCompositionFont{nullptr};
  Bound<decltype(&ImmSetCompositionWindow)> setCompositionWindow{nullptr};
  Bound<decltype(&ImmSetConversionStatus)> setConversionStatus{nullptr};
  Bound<decltype(&ImmSetOpenStatus)> setOpenStatus{nullptr};
};

// The table is built on the first call, which C++ makes exactly once even when several threads
// arrive together.
ImeEntries& entries() {
  static ImeEntries e;
  return e;
}

template <class Entry>
void bind(Bound<Entry>& slot, HMODULE module, const char* name) {
  // A null module stores null, so the same helper both binds an entry and forgets it.
  slot.store(module ? MdwBindEntry<Entry>(module, name) : nullptr);
}

// Runs for loading and for freeing alike: the handles in e decide which. The compiler cannot check
// a name string against the slot's type, so the A or W ending must be kept in step with the field
// by hand.
void bindAll(ImeEntries& e) {
  bind(e.impGetIme, e.user32, "IMPGetIMEA");
  bind(e.sendImeMessageEx, e.user32, "SendIMEMessageExA");
  bind(e.winnlsEnableIme, e.user32, "WINNLSEnableIME");
  bind(e.escape, e.imm32, "ImmEscapeA");
  bind(e.getCompositionStringW, e.imm32, "ImmGetCompositionStringW");
  bind(e.getCompositionStringA, e.imm32, "ImmGetCompositionStringA");
  bind(e.getContext, e.imm32, "ImmGetContext");
  bind(e.getConversionStatus, e.imm32, "ImmGetConversionStatus");
  bind(e.getDescription, e.imm32, "ImmGetDescriptionA");
  bind(e.getOpenStatus, e.imm32, "ImmGetOpenStatus");
  bind(e.getVirtualKey, e.imm32, "ImmGetVirtualKey");
  bind(e.notifyIme, e.imm32, "ImmNotifyIME");
  bind(e.releaseContext, e.imm32, "ImmReleaseContext");
  bind(e.setCompositionFont, e.imm32, "ImmSetCompositionFontA");
  bind(e.setCompositionWindow, e.imm32, "ImmSetCompositionWindow");
  bind(e.setConversionStatus, e.imm32, "ImmSetConversionStatus");
  bind(e.setOpenStatus, e.imm32, "ImmSetOpenStatus");
}

// The entry's answer, or the zero of its type while it is unbound.
template <class Entry, class... Args>
auto call(const Bound<Entry>& slot, Args... args) -> decltype(slot.load()(args...)) {
  // The slot is read once into a local. Testing the slot and then reading it again for the call
  // could find null the second time, when the last frame forgets the entries in between.
  const Entry entry = slot.load();
  if (!entry) return {};
  return entry(args...);
}

}  // namespace

int MdwLoadImeEntries() {
  ImeEntries& e = entries();
  // A handle already held is not loaded again. LoadLibrary counts its calls, so one load per
  // handle is what the single FreeLibrary later balances.
  if (!e.user32) e.user32 = LoadLibraryA("user32.dll");
  if (!e.imm32) e.imm32 = LoadLibraryA("imm32.dll");
  bindAll(e);
  // The answer speaks for the two libraries only; an entry that was not found in them leaves its
  // slot null and is not reported here.
  return e.user32 && e.imm32 ? 1 : 0;
}

void MdwFreeImeLibraries() {
  ImeEntries& e = entries();
  // The handles are put aside and nulled so that bindAll empties each slot before the libraries
  // are given back. A wrapper called after that finds null and answers 0 instead of entering a
  // module that may be unmapped.
  HMODULE user32 = e.user32, imm32 = e.imm32;
  e.user32 = e.imm32 = nullptr;
  bindAll(e);
  if (user32) FreeLibrary(user32);
  if (imm32) FreeLibrary(imm32);
}

BOOL MdwImpGetIme(HWND window, void* profile) { return call(entries().impGetIme, window, profile); }
LRESULT MdwSendImeMessageEx(HWND window, LPARAM block) { return call(entries().sendImeMessageEx, window, block); }
BOOL MdwWinnlsEnableIme(HWND window, BOOL enable) { return call(entries().winnlsEnableIme, window, enable); }
LRESULT MdwImmEscape(HKL layout, HIMC context, UINT escape, void* data) {
  return call(entries().escape, layout, context, escape, data);
}
// With a size of 0 the entry copies nothing and answers the length in bytes, which is how a caller
// learns how much room to allocate.
LONG MdwImmGetCompositionStringW(HIMC context, DWORD index, void* buffer, DWORD size) {
  return call(entries().getCompositionStringW, context, index, buffer, size);
}
LONG MdwImmGetCompositionStringA(HIMC context, DWORD index, void* buffer, DWORD size) {
  return call(entries().getCompositionStringA, context, index, buffer, size);
}
// A context obtained here has to go back through MdwImmReleaseContext with the same window.
HIMC MdwImmGetContext(HWND window) { return call(entries().getContext, window); }
// While the entry is unbound the two outputs are left untouched, so callers set them beforehand.
BOOL MdwImmGetConversionStatus(HIMC context, DWORD* conversion, DWORD* sentence) {
  return call(entries().getConversionStatus, context, conversion, sentence);
}
UINT MdwImmGetDescription(HKL layout, char* description, UINT size) {
  return call(entries().getDescription, layout, description, size);
}
BOOL MdwImmGetOpenStatus(HIMC context) { return call(entries().getOpenStatus, context); }
UINT MdwImmGetVirtualKey(HWND window) { return call(entries().getVirtualKey, window); }
BOOL MdwImmNotifyIme(HIMC context, DWORD action, DWORD index, DWORD value) {
  return call(entries().notifyIme, context, action, index, value);
}
BOOL MdwImmReleaseContext(HWND window, HIMC context) { return call(entries().releaseContext, window, context); }
BOOL MdwImmSetCompositionFont(HIMC context, LOGFONTA* font) {
  return call(entries().setCompositionFont, context, font);
}
BOOL MdwImmSetCompositionWindow(HIMC context, COMPOSITIONFORM* form) {
  return call(entries().setCompositionWindow, context, form);
}
BOOL MdwImmSetConversionStatus(HIMC context, DWORD conversion, DWORD sentence) {
  return call(entries().setConversionStatus, context, conversion, sentence);
}
BOOL MdwImmSetOpenStatus(HIMC context, BOOL open) { return call(entries().setOpenStatus, context, open); }
