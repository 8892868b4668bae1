// Time: the wall clock (moved by the test clock), the tick count, the
// performance counter and Sleep (scaled by the test API's sleep scale).
#include <sched.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "internal.h"

namespace {

// 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
constexpr long long kFileTimeUnixEpoch = 116444736000000000LL;

void fillSystemTime(const std::tm& tm, long long milliseconds, LPSYSTEMTIME out) {
  out->wYear = static_cast<WORD>(tm.tm_year + 1900);
  out->wMonth = static_cast<WORD>(tm.tm_mon + 1);
  out->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
  out->wDay = static_cast<WORD>(tm.tm_mday);
  out->wHour = static_cast<WORD>(tm.tm_hour);
  out->wMinute = static_cast<WORD>(tm.tm_min);
  out->wSecond = static_cast<WORD>(tm.tm_sec);
  out->wMilliseconds = static_cast<WORD>(milliseconds);
}

// Splits unix milliseconds into whole seconds and the milliseconds after them
// (also before 1970, where division rounds the wrong way).
std::time_t secondsOf(long long unixMs, long long& rest) {
  long long seconds = unixMs / 1000;
  rest = unixMs % 1000;
  if (rest < 0) {
    rest += 1000;
    --seconds;
  }
  return static_cast<std::time_t>(seconds);
}

}  // namespace

W32API void WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime) {
  if (!lpSystemTime) return;
  long long rest = 0;
  const std::time_t seconds = secondsOf(zun::nowUnixMilliseconds(), rest);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  fillSystemTime(tm, rest, lpSystemTime);
}

W32API void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime) {
  if (!lpSystemTime) return;
  long long rest = 0;
  const std::time_t seconds = secondsOf(zun::nowUnixMilliseconds(), rest);
  std::tm tm{};
  localtime_r(&seconds, &tm);
  fillSystemTime(tm, rest, lpSystemTime);
}

W32API void WINAPI GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime) {
  if (!lpSystemTimeAsFileTime) return;
  const auto value = static_cast<ULONGLONG>(zun::nowUnixMilliseconds() * 10000LL + kFileTimeUnixEpoch);
  lpSystemTimeAsFileTime->dwLowDateTime = static_cast<DWORD>(value);
  lpSystemTimeAsFileTime->dwHighDateTime = static_cast<DWORD>(value >> 32);
}

W32API DWORD WINAPI GetTickCount(void) { return static_cast<DWORD>(zun::tickMilliseconds()); }

// The counter is the monotonic clock in nanoseconds; it is not moved by the
// test clock, so that intervals measured with it stay honest.
W32API BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount) {
  if (!lpPerformanceCount) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  lpPerformanceCount->QuadPart =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
  return TRUE;
}

W32API BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency) {
  if (!lpFrequency) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  lpFrequency->QuadPart = 1000000000LL;
  return TRUE;
}

W32API void WINAPI Sleep(DWORD dwMilliseconds) {
  if (dwMilliseconds == INFINITE) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  const double scaled = dwMilliseconds * zun::sleepScale();
  if (scaled <= 0) {
    sched_yield();  // Sleep(0) gives up the rest of the time slice
    return;
  }
  std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(scaled));
}

W32API DWORD WINAPI SleepEx(DWORD dwMilliseconds, BOOL) {
  Sleep(dwMilliseconds);
  return 0;
}
