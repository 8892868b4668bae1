// A fake overlay module: every entry writes its name and arguments into a
// log that the tests read through "fake_overlay_log", and returns 7. It has
// no p_fosethatch.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "j9mrolod/overlay_loader.h"
#include "w32base/w32base.h"

namespace {

// Records what the loader's forwarders pass on, as text in one shared string. The entries hand
// their arguments to note, and the log grows from call to call until fake_overlay_clear empties
// it. Parameter types match those the forwarders call with, so a narrowed value is logged as it
// arrives. The absent fosethatch entry leads the loader into its missing-entry path.
std::string g_log;

// Appends the name, each argument after a blank, and a semicolon: foprintove1 with 5 and 3 logs
// "foprintove1 5 3;". The 7 differs from the loader's own -8 and 0, so a test can tell where a
// result came from.
template <typename R = int>
R note(const char* name, std::initializer_list<long long> args) {
  g_log += name;
  for (long long a : args) g_log += " " + std::to_string(a);
  g_log += ";";
  return 7;
}

long long p(const void* ptr) { return static_cast<long long>(reinterpret_cast<std::intptr_t>(ptr)); }

}  // namespace

extern "C" {

// The pointer refers to g_log's own storage: copy the text before the next entry call or clear,
// which may invalidate it.
ZUN_EXPORT const char* fake_overlay_log() { return g_log.c_str(); }
ZUN_EXPORT void fake_overlay_clear() { g_log.clear(); }

// r must not be null. Logging its urlOptions shows whether the loader filled the slot before the
// call.
ZUN_EXPORT int p_foreadd33(BYTE a, J9OverlayReadRequest* r) { return note("foreadd33", {a, p(r->urlOptions)}); }
ZUN_EXPORT int p_fogetgrptype(INT_PTR a, INT_PTR b) { return note("fogetgrptype", {a, b}); }
ZUN_EXPORT int p_fogetid(BYTE a, INT_PTR b, INT_PTR c) { return note("fogetid", {a, b, c}); }
ZUN_EXPORT int p_foprintgdi(J9OverlayHolder* h, INT_PTR a) { return note("foprintgdi", {p(h), a}); }
ZUN_EXPORT int p_foprint_getwork1(INT_PTR a) { return note("foprint_getwork1", {a}); }
ZUN_EXPORT int p_foprint_getwork2() { return note("foprint_getwork2", {}); }
ZUN_EXPORT int p_fovditofm(INT_PTR a, J9OverlayHolder* h, INT_PTR b) { return note("fovditofm", {a, p(h), b}); }
ZUN_EXPORT SHORT p_foprintove1(INT_PTR a, INT_PTR w) { return note<SHORT>("foprintove1", {a, w}); }
ZUN_EXPORT SHORT p_foprintove0(INT_PTR a) { return note<SHORT>("foprintove0", {a}); }
ZUN_EXPORT SHORT p_foprintovcm1(INT_PTR a, J9OverlayHolder* h) { return note<SHORT>("foprintovcm1", {a, p(h)}); }
ZUN_EXPORT SHORT p_foprintcovcm1(INT_PTR a, WORD b, J9OverlayHolder* h) {
  return note<SHORT>("foprintcovcm1", {a, b, p(h)});
}
ZUN_EXPORT SHORT p_foprintovcm0(INT_PTR a, INT_PTR w) { return note<SHORT>("foprintovcm0", {a, w}); }
ZUN_EXPORT SHORT p_foprintovcl(INT_PTR a, J9OverlayHolder* h) { return note<SHORT>("foprintovcl", {a, p(h)}); }
ZUN_EXPORT SHORT p_foprintpaper(INT_PTR a, BYTE b, BYTE c, BYTE d, BYTE e) {
  return note<SHORT>("foprintpaper", {a, b, c, d, e});
}
ZUN_EXPORT SHORT p_foprint_getdpi(INT_PTR a) { return note<SHORT>("foprint_getdpi", {a}); }
ZUN_EXPORT SHORT p_foprintdch(INT_PTR a, WORD b, J9OverlayHolder* h) { return note<SHORT>("foprintdch", {a, b, p(h)}); }
ZUN_EXPORT int p_foovdentry(INT_PTR a, J9OverlayHolder* h, INT_PTR b) { return note("foovdentry", {a, p(h), b}); }
ZUN_EXPORT INT_PTR p_focreateenhmeta(INT_PTR a, int* status, J9OverlayHolder* h, INT_PTR b) {
  // 1 differs from the -8 the loader writes itself when the entry is missing.
  if (status) *status = 1;
  return note<INT_PTR>("focreateenhmeta", {a, p(status), p(h), b});
}
ZUN_EXPORT int p_fogetreadsize(INT_PTR a, INT_PTR b, void* options) {
  return note("fogetreadsize", {a, b, p(options)});
}
// The 7 returned here does not reach the caller of foreadlinedefl, which gives 0.
ZUN_EXPORT int p_foreadlinedef(INT_PTR a, INT_PTR b, INT_PTR c) { return note("foreadlinedef", {a, b, c}); }
ZUN_EXPORT int p_foreadlinekind(INT_PTR a, INT_PTR b, INT_PTR c) { return note("foreadlinekind", {a, b, c}); }
ZUN_EXPORT int p_foreadkindget(INT_PTR a, INT_PTR b) { return note("foreadkindget", {a, b}); }
ZUN_EXPORT int p_foreaddata(INT_PTR a, BYTE b, INT_PTR c, INT_PTR d) { return note("foreaddata", {a, b, c, d}); }
ZUN_EXPORT int p_foreadclassid(INT_PTR a, INT_PTR b, INT_PTR c, INT_PTR d) {
  return note("foreadclassid", {a, b, c, d});
}

}  // extern "C"
