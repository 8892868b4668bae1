// A simulated touch panel library: every call is recorded as a line
// ("start", "end", "page N", "shift", "point"), each entry answers what the
// test set (-1, the panel's success answer, until then), and the point
// answer is the one the test set.
#include <cstring>
#include <mutex>
#include <string>

#include "w32base/module_abi.h"
#include "w32base/types.h"
#include "w32user/w32user.h"

namespace {

std::mutex gMutex;
std::string gCalls;
int gAnswer = -1;
POINT gPoint{};

int answer(const std::string& line) {
  std::lock_guard lock(gMutex);
  gCalls += line + "\n";
  return gAnswer;
}

}  // namespace

ZUN_EXPORT int EtpDLStart(HWND) { return answer("start"); }
ZUN_EXPORT int EtpDLEnd(HWND) { return answer("end"); }
ZUN_EXPORT int EtpChangePage(int page, HWND) { return answer("page " + std::to_string(page)); }
ZUN_EXPORT int EtpChangeShift() { return answer("shift"); }

#ifndef ZUN_SIM_TOUCH_NO_POINT
ZUN_EXPORT int EtpGetBPXY(HWND, POINT* point) {
  const int a = answer("point");
  std::lock_guard lock(gMutex);
  *point = gPoint;
  return a;
}
#endif

// What every entry answers from now on.
ZUN_EXPORT void ZunSimTouchAnswer(int value) {
  std::lock_guard lock(gMutex);
  gAnswer = value;
}

ZUN_EXPORT void ZunSimTouchPoint(int x, int y) {
  std::lock_guard lock(gMutex);
  gPoint = POINT{x, y};
}

ZUN_EXPORT DWORD ZunSimTouchCalls(char* buffer, DWORD size) {
  std::lock_guard lock(gMutex);
  const DWORD n = static_cast<DWORD>(gCalls.size() < size ? gCalls.size() : size - 1);
  std::memcpy(buffer, gCalls.data(), n);
  buffer[n] = 0;
  return n;
}

ZUN_EXPORT void ZunSimTouchReset() {
  std::lock_guard lock(gMutex);
  gCalls.clear();
  gAnswer = -1;
  gPoint = POINT{};
}
