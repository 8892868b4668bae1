// File times and their conversions. A FILETIME counts 100 ns intervals
// since 1601-01-01 UTC; local time is the process's TZ, with the offset in
// force at the instant converted (so a summer date stays a summer date
// whatever the season of the conversion).
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <cerrno>

#include "file_object.h"

namespace {

// Tick arithmetic is signed, because times before 1970 are negative once they are counted from the
// Unix epoch.
constexpr long long kTicksPerSecond = 10'000'000LL;
constexpr long long kTicksPerDay = 86'400LL * kTicksPerSecond;
// 100 ns intervals from 1601-01-01 to 1970-01-01.
constexpr long long kUnixEpochTicks = 116'444'736'000'000'000LL;
// Days from 1601-01-01 to 1970-01-01.
constexpr long long kUnixEpochDays = 134'774;
// Anything above this has its top bit set and would turn negative as a signed 64-bit count, so the
// conversions below refuse it.
constexpr unsigned long long kLargestFileTime = 0x7FFFFFFFFFFFFFFFULL;

// The high word is widened before the shift; a 32-bit DWORD cannot be shifted by 32. Working on
// the two halves also avoids reading a FILETIME as one 64-bit integer, which its alignment does
// not guarantee.
unsigned long long ticksOf(const FILETIME& ft) {
  return (static_cast<unsigned long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

FILETIME fileTimeOf(unsigned long long ticks) {
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
long long daysFromCivil(long long y, unsigned m, unsigned d) {
  // The year is counted from March, so January and February belong to the year before and a leap
  // day falls at the very end. 1970-01-01 becomes day 306 of year 1969.
  y -= m <= 2;
  // Division truncates toward zero, so a negative year is moved down by 399 first to land in the
  // 400-year era that contains it.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // The term (153 * month + 2) / 5 gives the days before a month counted from March: 0 for March,
  // 31 for April, 61 for May.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era has 146097 days, and 719468 moves day 0 from 0000-03-01 to 1970-01-01. For 1970-01-01
  // the era is 4 and doe is 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Undoes daysFromCivil step by step: era, year of the era, day of the March-based year, then month
// and day. The two must keep the same constants, or a date would not survive the round trip.
void civilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // The leap days are taken out before dividing by 365, otherwise the last days of an era's later
  // years would count as the next year. For 1970-01-01, (135080 - 92 + 3) / 365 gives 369, that is
  // 1600 + 369 before the March correction.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February go back to the civil year they were taken from.
  y = static_cast<long long>(yoe) + era * 400 + (m <= 2);
}

bool leapYear(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, since it indexes the table directly.
unsigned daysInMonth(unsigned y, unsigned m) {
  static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leapYear(y) ? 29 : days[m - 1];
}

// The month is tested before the day because daysInMonth relies on it. The last year allowed,
// 30827, still fits a signed 64-bit tick count. wDayOfWeek is not looked at, so a wrong weekday
// does not make a time invalid.
bool validSystemTime(const SYSTEMTIME& st) {
  return st.wYear >= 1601 && st.wYear <= 30827 && st.wMonth >= 1 && st.wMonth <= 12 && st.wDay >= 1 &&
         st.wDay <= daysInMonth(st.wYear, st.wMonth) && st.wHour < 24 && st.wMinute < 60 && st.wSecond < 60 &&
         st.wMilliseconds < 1000;
}

// Whole seconds since 1970 and the 100 ns rest of a tick count.
void splitTicks(unsigned long long ticks, long long& seconds, long long& rest) {
  const long long unixTicks = static_cast<long long>(ticks) - kUnixEpochTicks;
  seconds = unixTicks / kTicksPerSecond;
  rest = unixTicks % kTicksPerSecond;
  // C++ division truncates toward zero, so times before 1970 need a borrow to keep the rest in 0
  // to 9,999,999. One tick before the epoch comes out as 0 seconds and -1, and is turned into -1
  // seconds and 9,999,999.
  if (rest < 0) {
    rest += kTicksPerSecond;
    --seconds;
  }
}

// The local time's offset from UTC, in seconds, at the UTC instant given.
long long utcOffsetAt(long long unixSeconds) {
  tzset();  // TZ may have changed since the last conversion
  const time_t t = static_cast<time_t>(unixSeconds);
  struct tm local;
  // An instant that cannot be broken down is treated as UTC.
  if (!localtime_r(&t, &local)) return 0;
  return local.tm_gmtoff;
}

// The offset in force at a local instant (seconds since 1970 counted in
// local time); a time that falls in a gap or twice is taken as mktime takes it.
long long utcOffsetAtLocal(long long localSeconds) {
  const time_t t = static_cast<time_t>(localSeconds);
  struct tm broken;
  // gmtime_r only splits the count into calendar fields here, without applying a zone; mktime then
  // reads those fields as local time. At UTC+9, local second 32400 becomes 09:00, mktime returns
  // 0, and the offset is 32400.
  if (!gmtime_r(&t, &broken)) return 0;
  // A negative value makes mktime work out for itself whether summer time applies.
  broken.tm_isdst = -1;
  tzset();
  const time_t utc = mktime(&broken);
  // mktime returns -1 both for an error and for the last second before 1970, so the offset is then
  // looked up as if the local count were UTC.
  if (utc == static_cast<time_t>(-1)) return utcOffsetAt(localSeconds);
  return localSeconds - static_cast<long long>(utc);
}

BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Converts with the offset; false when the result leaves the FILETIME range.
bool shifted(unsigned long long ticks, long long offsetSeconds, unsigned long long& out) {
  const long long delta = offsetSeconds * kTicksPerSecond;
  long long result;
  // Both ends of the range are checked: the sum may pass the signed maximum, or fall before 1601
  // when a time near zero is moved back. On failure out keeps its old value.
  if (__builtin_add_overflow(static_cast<long long>(ticks), delta, &result) || result < 0) return false;
  out = static_cast<unsigned long long>(result);
  return true;
}

}  // namespace

namespace zun {

FILETIME fileTimeFromTimespec(const struct timespec& ts) {
  // tv_nsec counts forward even before 1970, so a plain sum is right: -1 s and 999,999,900 ns give
  // one tick before the epoch. Nanoseconds below a full tick are dropped.
  long long ticks = static_cast<long long>(ts.tv_sec) * kTicksPerSecond + ts.tv_nsec / 100 + kUnixEpochTicks;
  // A time before 1601 has no FILETIME and becomes 0.
  return fileTimeOf(ticks < 0 ? 0 : static_cast<unsigned long long>(ticks));
}

struct timespec timespecFromFileTime(const FILETIME& ft) {
  long long seconds, rest;
  splitTicks(ticksOf(ft), seconds, rest);
  struct timespec ts {};
  ts.tv_sec = static_cast<time_t>(seconds);
  // splitTicks leaves a rest that is never negative, so tv_nsec stays within the 0 to 999,999,900
  // that the system calls accept.
  ts.tv_nsec = static_cast<long>(rest * 100);
  return ts;
}

FileTimes fileTimesOf(int dirFd, const char* path, int flags, const struct stat& st) {
  FileTimes times{};
  times.lastAccess = fileTimeFromTimespec(st.st_atim);
  times.lastWrite = fileTimeFromTimespec(st.st_mtim);
  // The last write time stands in for the creation time unless statx supplies a birth time below.
  times.creation = times.lastWrite;
  struct statx sx;
  // statx can succeed on a file system that records no birth time, so the returned mask has to be
  // checked as well.
  if (statx(dirFd, path, flags, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
    struct timespec born {};
    born.tv_sec = static_cast<time_t>(sx.stx_btime.tv_sec);
    born.tv_nsec = static_cast<long>(sx.stx_btime.tv_nsec);
    times.creation = fileTimeFromTimespec(born);
  }
  return times;
}

}  // namespace zun

W32API BOOL WINAPI GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
                               LPFILETIME lpLastWriteTime) {
  if (zun::injectedFailure("GetFileTime")) return FALSE;
  auto file = zun::lookupAs<zun::FileObject>(hFile);
  if (!file) return FALSE;
  struct stat st;
  if (fstat(file->fd(), &st) != 0) return fail(zun::errorFromErrno(errno));
  // The empty path with AT_EMPTY_PATH makes statx query the open descriptor itself, so the answer
  // holds even if the file has been renamed.
  zun::FileTimes times = zun::fileTimesOf(file->fd(), "", AT_EMPTY_PATH, st);
  // Each output is optional. They are written only after the file has been queried, so a failure
  // leaves them untouched.
  if (lpCreationTime) *lpCreationTime = times.creation;
  if (lpLastAccessTime) *lpLastAccessTime = times.lastAccess;
  if (lpLastWriteTime) *lpLastWriteTime = times.lastWrite;
  return TRUE;
}

W32API BOOL WINAPI SetFileTime(HANDLE hFile, const FILETIME* lpCreationTime, const FILETIME* lpLastAccessTime,
                               const FILETIME* lpLastWriteTime) {
  if (zun::injectedFailure("SetFileTime")) return FALSE;
  auto file = zun::lookupAs<zun::FileObject>(hFile);
  if (!file) return FALSE;
  if (!file->canWriteAttributes()) return fail(ERROR_ACCESS_DENIED);
  // Null, zero and all-ones leave a time as it is. Linux keeps no settable
  // creation time, so lpCreationTime changes nothing.
  (void)lpCreationTime;
  // UTIME_OMIT in tv_nsec tells futimens to leave that time alone, whatever tv_sec holds.
  auto timeOrOmit = [](const FILETIME* ft) {
    struct timespec ts {};
    const unsigned long long ticks = ft ? ticksOf(*ft) : 0;
    if (ticks == 0 || ticks == ~0ULL) {
      ts.tv_nsec = UTIME_OMIT;
      return ts;
    }
    return zun::timespecFromFileTime(*ft);
  };
  // futimens expects the access time first and the modification time second.
  const struct timespec times[2] = {timeOrOmit(lpLastAccessTime), timeOrOmit(lpLastWriteTime)};
  if (futimens(file->fd(), times) != 0) return fail(zun::errorFromErrno(errno));
  return TRUE;
}

W32API BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime) {
  if (!lpFileTime || !lpLocalFileTime) return fail(ERROR_INVALID_PARAMETER);
  long long seconds, rest;
  const unsigned long long ticks = ticksOf(*lpFileTime);
  splitTicks(ticks, seconds, rest);
  unsigned long long local;
  // The range test comes first, so shifted never sees a count that would be negative when signed.
  if (ticks > kLargestFileTime || !shifted(ticks, utcOffsetAt(seconds), local)) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  *lpLocalFileTime = fileTimeOf(local);
  return TRUE;
}

W32API BOOL WINAPI LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime) {
  if (!lpLocalFileTime || !lpFileTime) return fail(ERROR_INVALID_PARAMETER);
  long long seconds, rest;
  const unsigned long long ticks = ticksOf(*lpLocalFileTime);
  splitTicks(ticks, seconds, rest);
  unsigned long long utc;
  // The offset is local time minus UTC, so it is subtracted here, and it is looked up by local
  // instant rather than by UTC.
  if (ticks > kLargestFileTime || !shifted(ticks, -utcOffsetAtLocal(seconds), utc)) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  *lpFileTime = fileTimeOf(utc);
  return TRUE;
}

W32API BOOL WINAPI FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime) {
  if (!lpFileTime || !lpSystemTime) return fail(ERROR_INVALID_PARAMETER);
  const unsigned long long ticks = ticksOf(*lpFileTime);
  if (ticks > kLargestFileTime) return fail(ERROR_INVALID_PARAMETER);
  const auto days = static_cast<long long>(ticks / kTicksPerDay);
  const auto inDay = static_cast<long long>(ticks % kTicksPerDay);
  long long year;
  unsigned month, day;
  civilFromDays(days - kUnixEpochDays, year, month, day);
  lpSystemTime->wYear = static_cast<WORD>(year);
  lpSystemTime->wMonth = static_cast<WORD>(month);
  lpSystemTime->wDay = static_cast<WORD>(day);
  // Sunday is 0, hence the 1 added for a Monday start. For 1970-01-01, 134775 % 7 is 4, a
  // Thursday.
  lpSystemTime->wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
  lpSystemTime->wHour = static_cast<WORD>(inDay / (3600 * kTicksPerSecond));
  lpSystemTime->wMinute = static_cast<WORD>(inDay / (60 * kTicksPerSecond) % 60);
  lpSystemTime->wSecond = static_cast<WORD>(inDay / kTicksPerSecond % 60);
  // Ticks below a millisecond are cut off, so converting back can give a slightly earlier time.
  lpSystemTime->wMilliseconds = static_cast<WORD>(inDay / 10'000 % 1000);
  return TRUE;
}

W32API BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime) {
  if (!lpSystemTime || !lpFileTime || !validSystemTime(*lpSystemTime)) return fail(ERROR_INVALID_PARAMETER);
  const SYSTEMTIME& st = *lpSystemTime;
  const long long days = daysFromCivil(st.wYear, st.wMonth, st.wDay) + kUnixEpochDays;
  // For 1970-01-01 00:00:00, 134774 days give 11,644,473,600 seconds, which times ten million is
  // kUnixEpochTicks.
  const long long seconds = ((days * 24 + st.wHour) * 60 + st.wMinute) * 60 + st.wSecond;
  *lpFileTime = fileTimeOf(static_cast<unsigned long long>(seconds * kTicksPerSecond + st.wMilliseconds * 10'000LL));
  return TRUE;
}

// Compares whole unsigned counts and returns only the sign, as a 64-bit difference would not fit a
// LONG. Both arguments must point to a FILETIME.
W32API LONG WINAPI CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2) {
  const unsigned long long a = ticksOf(*lpFileTime1), b = ticksOf(*lpFileTime2);
  return a < b ? -1 : a > b ? 1 : 0;
}
