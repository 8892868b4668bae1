// The overlay loader's forwarders.
#include "j9mrolod/overlay_loader.h"

#include <cstring>

#include "w32base/w32base.h"

namespace {

// Resolves each forwarded call by name in the module the holder carries and calls it with the
// argument types written in the forwarder. foprintload must have stored a module first, and
// foprintdelete ends its use; no function pointer is kept between calls. Some forwarders narrow
// arguments to 8 or 16 bits, some pass the holder and some just one of its fields. A null holder,
// an empty handle and an absent entry all end in the same -8.
constexpr int kMissing = -8;
// As a signed 16-bit value 0xFFF8 is 65528 - 65536 = -8, so the result widened to int equals
// kMissing.
constexpr SHORT kMissing16 = static_cast<SHORT>(0xFFF8);

// The holder's module entry "p_" + name, or null.
template <typename Fn>
Fn entry(const J9OverlayHolder* holder, const char* name) {
  // A non-null result implies a non-null holder, which is why forwarders may read holder fields
  // once they have f.
  if (!holder || !holder->module) return nullptr;
  char full[64] = "p_";
  // 64 - 3 = 61 characters, with the 2 of the prefix and the closing NUL, fill full exactly; a
  // longer name is cut.
  std::strncat(full, name, sizeof(full) - 3);
  // Nothing checks Fn against the module's entry, so a signature changed on one side must be
  // changed on the other.
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(holder->module, full)));
}

// Keeps the low 8 bits: 0x1FF becomes 0xFF.
BYTE low8(INT_PTR v) { return static_cast<BYTE>(v); }
WORD low16(INT_PTR v) { return static_cast<WORD>(v); }

}  // namespace

ZUN_EXPORT int foprintload(const char* name, char variant, int* error, J9OverlayHolder* holder) {
  if (!error || !holder || !name || !*name) return -6;
  // Room for 12 characters and a NUL; the zero fill supplies the NUL, since strncpy adds none when
  // name has 12 or more.
  char file[13] = {};
  std::strncpy(file, name, 12);
  // With variant '2', Q9TVOVL1 becomes Q9TVOVL2; a name under 8 characters is loaded as it is.
  if (variant != ' ' && std::strlen(file) >= 8) file[7] = variant;
  HMODULE module = LoadLibraryA(file);
  if (!module) {
    *error = static_cast<int>(GetLastError());
    return -1;
  }
  // Written only on success, so a failed load leaves the holder as it was.
  holder->module = module;
  return 0;
}

ZUN_EXPORT int foprintdelete(J9OverlayHolder* holder) {
  if (holder && holder->module) FreeLibrary(holder->module);
  // Without this, later forwarders would look entries up in a freed module, and a second call
  // would free it again.
  if (holder) holder->module = nullptr;
  return 0;
}

ZUN_EXPORT int foreadd33(INT_PTR a, J9OverlayHolder* holder, J9OverlayReadRequest* request) {
  auto f = entry<int (*)(BYTE, J9OverlayReadRequest*)>(holder, "foreadd33");
  if (!f) return kMissing;
  // The slot is filled only once the entry is found; on -8 the request is unchanged.
  if (request) request->urlOptions = holder->urlOptions;
  return f(low8(a), request);
}

ZUN_EXPORT int fogetgrptype(INT_PTR a, J9OverlayHolder* holder, INT_PTR b) {
  auto f = entry<int (*)(INT_PTR, INT_PTR)>(holder, "fogetgrptype");
  return f ? f(a, b) : kMissing;
}

ZUN_EXPORT int fogetid(INT_PTR a, INT_PTR b, J9OverlayHolder* holder, INT_PTR c) {
  auto f = entry<int (*)(BYTE, INT_PTR, INT_PTR)>(holder, "fogetid");
  return f ? f(low8(a), b, c) : kMissing;
}

ZUN_EXPORT int foprintgdi(J9OverlayHolder* holder, INT_PTR a) {
  auto f = entry<int (*)(J9OverlayHolder*, INT_PTR)>(holder, "foprintgdi");
  return f ? f(holder, a) : kMissing;
}

ZUN_EXPORT int foprint_getwork1(INT_PTR a, J9OverlayHolder* holder) {
  auto f = entry<int (*)(INT_PTR)>(holder, "foprint_getwork1");
  return f ? f(a) : kMissing;
}

ZUN_EXPORT int foprint_getwork2(J9OverlayHolder* holder) {
  auto f = entry<int (*)()>(holder, "foprint_getwork2");
  return f ? f() : kMissing;
}

ZUN_EXPORT int fovditofm(INT_PTR a, J9OverlayHolder* holder, INT_PTR b) {
  auto f = entry<int (*)(INT_PTR, J9OverlayHolder*, INT_PTR)>(holder, "fovditofm");
  return f ? f(a, holder, b) : kMissing;
}

ZUN_EXPORT SHORT foprintove1(INT_PTR a, J9OverlayHolder* holder) {
  auto f = entry<SHORT (*)(INT_PTR, INT_PTR)>(holder, "foprintove1");
  // The entry gets the current number and not the holder, so number must be set before this call.
  return f ? f(a, holder->number) : kMissing16;
}

ZUN_EXPORT SHORT foprintove0(INT_PTR a, J9OverlayHolder* holder) {
  auto f = entry<SHORT (*)(INT_PTR)>(holder, "foprintove0");
  return f ? f(a) : kMissing16;
}

ZUN_EXPORT SHORT foprintovcm1(INT_PTR a, J9OverlayHolder* holder) {
  auto f = entry<SHORT (*)(INT_PTR, J9OverlayHolder*)>(holder, "foprintovcm1");
  return f ? f(a, holder) : kMissing16;
}

ZUN_EXPORT SHORT foprintcovcm1(INT_PTR a, INT_PTR b, J9OverlayHolder* holder) {
  auto f = entry<SHORT (*)(INT_PTR, WORD, J9OverlayHolder*)>(holder, "foprintcovcm1");
  return f ? f(a, low16(b), holder) : kMissing16;
}

ZUN_EXPORT SHORT foprintovcm0(INT_PTR a, J9OverlayHolder* holder) {
  auto f = entry<SHORT (*)(INT_PTR, INT_PTR)>(holder, "foprintovcm0");
  return f ? f(a, holder->number) : kMissing16;
}

ZUN_EXPORT SHORT foprintovcl(INT_PTR a, J9OverlayHolder* holder) {
  auto f = entry<SHORT (*)(INT_PTR, J9OverlayHolder*)>(holder, "foprintovcl");
  return f ? f(a, holder) : kMissing16;
}

ZUN_EXPORT int fosethatch(INT_PTR a, INT_PTR b, INT_PTR c, J9OverlayHolder* holder) {
  auto f = entry<int (*)(INT_PTR, WORD, INT_PTR)>(holder, "fosethatch");
  return f ? f(a, low16(b), c) : kMissing;
}

ZUN_EXPORT SHORT foprintpaper(INT_PTR a, INT_PTR b, INT_PTR c, INT_PTR d, INT_PTR e, J9OverlayHolder* holder) {
  auto f = entry<SHORT (*)(INT_PTR, BYTE, BYTE, BYTE, BYTE)>(holder, "foprintpaper");
  return f ? f(a, low8(b), low8(c), low8(d), low8(e)) : kMissing16;
}

ZUN_EXPORT SHORT foprint_getdpi(J9OverlayHolder* holder, INT_PTR a) {
  auto f = entry<SHORT (*)(INT_PTR)>(holder, "foprint_getdpi");
  return f ? f(a) : kMissing16;
}

ZUN_EXPORT SHORT foprintdch(INT_PTR a, INT_PTR b, J9OverlayHolder* holder) {
  auto f = entry<SHORT (*)(INT_PTR, WORD, J9OverlayHolder*)>(holder, "foprintdch");
  return f ? f(a, low16(b), holder) : kMissing16;
}

ZUN_EXPORT int foovdentry(INT_PTR a, J9OverlayHolder* holder, INT_PTR b) {
  auto f = entry<int (*)(INT_PTR, J9OverlayHolder*, INT_PTR)>(holder, "foovdentry");
  return f ? f(a, holder, b) : kMissing;
}

ZUN_EXPORT INT_PTR focreateenhmeta(INT_PTR a, int* status, J9OverlayHolder* holder, INT_PTR b) {
  auto f = entry<INT_PTR (*)(INT_PTR, int*, J9OverlayHolder*, INT_PTR)>(holder, "focreateenhmeta");
  if (f) return f(a, status, holder, b);
  // The return value is 0 here, so -8 goes out through status if there is one; a found entry gets
  // status itself to write.
  if (status) *status = kMissing;
  return 0;
}

ZUN_EXPORT int fogetreadsize(INT_PTR a, INT_PTR b, J9OverlayHolder* holder) {
  auto f = entry<int (*)(INT_PTR, INT_PTR, void*)>(holder, "fogetreadsize");
  return f ? f(a, b, holder->urlOptions) : kMissing;
}

ZUN_EXPORT int foreadlinedefl(INT_PTR a, INT_PTR b, INT_PTR c, J9OverlayHolder* holder) {
  auto f = entry<int (*)(INT_PTR, INT_PTR, INT_PTR)>(holder, "foreadlinedef");
  if (!f) return kMissing;
  // The entry's own result is dropped: 0 says just that the entry was found and called.
  f(a, b, c);
  return 0;
}

ZUN_EXPORT int foreadlinekindl(INT_PTR a, INT_PTR b, INT_PTR c, J9OverlayHolder* holder) {
  auto f = entry<int (*)(INT_PTR, INT_PTR, INT_PTR)>(holder, "foreadlinekind");
  if (!f) return kMissing;
  f(a, b, c);
  return 0;
}

ZUN_EXPORT int foreadkindgetl(INT_PTR a, INT_PTR b, J9OverlayHolder* holder) {
  auto f = entry<int (*)(INT_PTR, INT_PTR)>(holder, "foreadkindget");
  // Unlike the two forwarders above, this one hands the entry's result back to the caller.
  return f ? f(a, b) : kMissing;
}

ZUN_EXPORT int foreaddatal(INT_PTR a, INT_PTR b, INT_PTR c, J9OverlayHolder* holder, INT_PTR d) {
  auto f = entry<int (*)(INT_PTR, BYTE, INT_PTR, INT_PTR)>(holder, "foreaddata");
  return f ? f(a, low8(b), c, d) : kMissing;
}

ZUN_EXPORT int foreadclassidl(INT_PTR a, INT_PTR b, INT_PTR c, INT_PTR d, J9OverlayHolder* holder) {
  auto f = entry<int (*)(INT_PTR, INT_PTR, INT_PTR, INT_PTR)>(holder, "foreadclassid");
  return f ? f(a, b, c, d) : kMissing;
}
