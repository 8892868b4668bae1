// The ExApi_* family: one generic attempt loop, instantiated for every row
// of the member tables with the row's lock class and retry rule.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "exapi_internal.h"
#include "platform_state.h"

namespace mp12 {
namespace {

enum class LockClass { G, A, N };
enum class Retry { None, Zero, NotOne, AllBits, ZeroOrLess, NotZero, CreateDc, BelowZero };

constexpr int kAttempts = 61;
constexpr DWORD kRetryPauseMs = 500;
constexpr DWORD kNotEnoughMemory = 8;
constexpr DWORD kFileNotFound = 2;
constexpr DWORD kInsufficientBuffer = 122;

template <typename R>
std::intmax_t valueOf(R result) {
  if constexpr (std::is_pointer_v<R>)
    return static_cast<std::intmax_t>(reinterpret_cast<std::intptr_t>(result));
  else
    return static_cast<std::intmax_t>(result);
}

template <typename R>
bool allBitsSet(R result) {
  if constexpr (std::is_pointer_v<R>)
    return reinterpret_cast<std::uintptr_t>(result) == ~std::uintptr_t{0};
  else
    return static_cast<std::make_unsigned_t<R>>(result) == static_cast<std::make_unsigned_t<R>>(~R{0});
}

template <typename R>
bool failedBy(Retry rule, R result) {
  switch (rule) {
    case Retry::None:
      return false;
    case Retry::Zero:
    case Retry::CreateDc:
      return valueOf(result) == 0;
    case Retry::NotOne:
      return valueOf(result) != 1;
    case Retry::AllBits:
      return allBitsSet(result);
    case Retry::ZeroOrLess:
      return valueOf(result) <= 0;
    case Retry::NotZero:
      return valueOf(result) != 0;
    case Retry::BelowZero:
      return valueOf(result) < 0;
  }
  return false;
}

bool retryableError(Retry rule, DWORD error) {
  if (rule == Retry::CreateDc)
    return error == kFileNotFound || error == kNotEnoughMemory || error == kInsufficientBuffer;
  return error == kNotEnoughMemory;
}

// Lock 1 around one attempt, as the lock class says; the flag is read once
// so that the enter and the leave agree.
class ClassLock {
 public:
  explicit ClassLock(LockClass lockClass)
      : held_(lockClass == LockClass::A || (lockClass == LockClass::G && gdiSerialised())) {
    if (held_) ExMpModLockThread(1);
  }
  ~ClassLock() {
    if (held_) ExMpModUnlockThread(1);
  }
  ClassLock(const ClassLock&) = delete;
  ClassLock& operator=(const ClassLock&) = delete;

 private:
  bool held_;
};

// One attempt: the last error cleared before the call and kept after it.
template <LockClass lockClass, typename Call>
auto attempt(LPDWORD errorWord, Call& call) {
  ClassLock lock(lockClass);
  SetLastError(0);
  if constexpr (std::is_void_v<decltype(call())>) {
    call();
    *errorWord = GetLastError();
  } else {
    auto result = call();
    *errorWord = GetLastError();
    return result;
  }
}

// Up to 61 attempts while the failure test holds and the error allows a
// retry, sleeping 500 ms after each failed attempt outside the lock.
template <LockClass lockClass, Retry rule, typename Call>
auto callWrapped(LPDWORD errorWord, Call call) {
  if constexpr (rule == Retry::None) {
    return attempt<lockClass>(errorWord, call);
  } else {
    for (int made = 1;; ++made) {
      auto result = attempt<lockClass>(errorWord, call);
      if (!failedBy(rule, result) || !retryableError(rule, *errorWord)) return result;
      Sleep(kRetryPauseMs);
      if (made == kAttempts) return result;
    }
  }
}

}  // namespace
}  // namespace mp12

// The name is pasted here and nowhere deeper, so that the layer's ANSI
// name macros (LoadString, CreateFile ...) never reach it.
#define EXAPI_BODY(lockClass, rule, call, args)                                                                    \
  {                                                                                                                \
    return mp12::callWrapped<mp12::LockClass::lockClass, mp12::Retry::rule>(errorWord, [&] { return call args; }); \
  }
#define EXAPI_DEFINE(lockClass, rule, type, name, call, params, args) \
  type ExApi_##name(EXAPI_PARAMS_WITH_ERROR params) EXAPI_BODY(lockClass, rule, call, args)
#define EXAPI_DEFINE_EXPORTED(lockClass, rule, type, name, call, params, args) \
  ZUN_EXPORT type ExApi_##name(EXAPI_PARAMS_WITH_ERROR params) EXAPI_BODY(lockClass, rule, call, args)

EXAPI_EXPORTED_MEMBERS(EXAPI_DEFINE_EXPORTED)
EXAPI_SPOOLER_MEMBERS(EXAPI_DEFINE_EXPORTED)
EXAPI_PLACEMENT_MEMBERS(EXAPI_DEFINE_EXPORTED)
EXAPI_WINDOW_MEMBERS(EXAPI_DEFINE_EXPORTED)
EXAPI_INTERNAL_MEMBERS(EXAPI_DEFINE)

// CharNext leaves the thread's last error alone and reports no error.
ZUN_EXPORT LPSTR ExApi_CharNext(LPCSTR text, LPDWORD errorWord) {
  mp12::ClassLock lock(mp12::LockClass::G);
  LPSTR next = CharNextA(text);
  *errorWord = 0;
  return next;
}

ZUN_EXPORT void ExApi_Sleep(DWORD milliseconds, LPDWORD errorWord) {
  Sleep(milliseconds);
  *errorWord = 0;
}

ZUN_EXPORT void ExApi_ZeroMemory(void* address, SIZE_T count) {
  mp12::Lock1 lock;
  std::memset(address, 0, count);
}

// The spooler module is one of Windows' own, present without a load; its
// entry is looked up by name, as older systems lack it.
BOOL ExApi_GetDefaultPrinter(LPSTR buffer, LPDWORD size, LPDWORD errorWord) {
  mp12::Lock1 lock;
  SetLastError(0);
  HMODULE spooler = GetModuleHandleA("Winspool.DRV");
  if (!spooler) {
    *errorWord = GetLastError();
    return FALSE;
  }
  using Entry = BOOL (*)(LPSTR, LPDWORD);
  auto entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(spooler, "GetDefaultPrinterA")));
  if (!entry) {
    *errorWord = GetLastError();
    return FALSE;
  }
  SetLastError(0);
  const BOOL found = entry(buffer, size);
  *errorWord = GetLastError();
  return found;
}

ZUN_EXPORT HDC ExApi_ResetDC(HDC dc, const DEVMODEA* devMode, LPDWORD errorWord) {
  DWORD major = 0, minor = 0, build = 0, levelError = 0;
  const int level = ExMpEnvPlatform(&major, &minor, &build, &levelError);
  if (level == EXMP_PLATFORM_WIN95 || level == EXMP_PLATFORM_WIN98) {
    return mp12::callWrapped<mp12::LockClass::G, mp12::Retry::None>(errorWord, [&] { return ResetDCA(dc, devMode); });
  }
  return mp12::callWrapped<mp12::LockClass::G, mp12::Retry::Zero>(errorWord, [&] { return ResetDCA(dc, devMode); });
}

ZUN_EXPORT HWND ExApi_CreateDialogParam(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC procedure,
                                        LPARAM parameter, LPDWORD errorWord) {
  // Class N around the attempt: lock 1 is taken here, over the foreground
  // step and the call together.
  return mp12::callWrapped<mp12::LockClass::N, mp12::Retry::Zero>(errorWord, [&] {
    mp12::Lock1 lock;
    mp12::foregroundStep(parent);
    SetLastError(0);
    return CreateDialogParamA(instance, templateName, parent, procedure, parameter);
  });
}
