// A fake alternative display engine: each entry records its name and its
// arguments as the last call and answers the value the test set for it.
// Opens answer distinct handles (0x1000, 0x1001, ...) unless the test set
// an answer for "open".
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "w32base/module_abi.h"
#include "w32base/types.h"
#include "w32user/w32user.h"

struct DoldOpenArea;
struct DoldCompletion;

namespace {

struct Call {
  std::string name;
  std::uintptr_t arguments[5] = {};
};

std::mutex gMutex;
std::map<std::string, std::intptr_t> gAnswers;
Call gLast;
std::uintptr_t gNextHandle = 0x1000;

std::intptr_t take(const char* name, std::initializer_list<std::uintptr_t> arguments) {
  std::lock_guard lock(gMutex);
  gLast = Call{name};
  int i = 0;
  for (std::uintptr_t a : arguments) gLast.arguments[i++] = a;
  const auto it = gAnswers.find(name);
  if (it != gAnswers.end()) return it->second;
  return std::string(name) == "open" ? static_cast<std::intptr_t>(gNextHandle++) : 0;
}

template <class T>
std::uintptr_t bits(T value) {
  return (std::uintptr_t)(value);
}

}  // namespace

ZUN_EXPORT void* DoldOpenAE(DoldOpenArea* open, void* feedback, const char* file, const void* parsed) {
  return reinterpret_cast<void*>(take("open", {bits(open), bits(feedback), bits(file), bits(parsed)}));
}
ZUN_EXPORT LONG DoldReadAE(void* session, void* feedback, void* record) {
  return static_cast<LONG>(take("read", {bits(session), bits(feedback), bits(record)}));
}
ZUN_EXPORT LONG DoldWriteAE(void* session, void* feedback, void* record) {
  return static_cast<LONG>(take("write", {bits(session), bits(feedback), bits(record)}));
}
ZUN_EXPORT LONG DoldCloseAE(void* session, void* feedback) {
  return static_cast<LONG>(take("close", {bits(session), bits(feedback)}));
}
ZUN_EXPORT LONG DoldCancelAE(void* session, void* feedback, void* record) {
  return static_cast<LONG>(take("cancel", {bits(session), bits(feedback), bits(record)}));
}
#ifndef ZUN_FAKE_ALT_NO_JUDGE
ZUN_EXPORT LONG DoldJudgeAE(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DoldCompletion* completion) {
  return static_cast<LONG>(take("judge", {bits(window), bits(message), bits(wParam), bits(lParam), bits(completion)}));
}
#endif

// What the entry named ("open", "read", ...) answers from now on.
ZUN_EXPORT void ZunFakeAltAnswer(const char* name, std::intptr_t value) {
  std::lock_guard lock(gMutex);
  gAnswers[name] = value;
}

// The last call's entry name (into name, 16 bytes) and its five arguments.
ZUN_EXPORT void ZunFakeAltLastCall(char* name, std::uintptr_t arguments[5]) {
  std::lock_guard lock(gMutex);
  const std::string n = gLast.name.substr(0, 15);
  n.copy(name, n.size());
  name[n.size()] = 0;
  for (int i = 0; i < 5; ++i) arguments[i] = gLast.arguments[i];
}

ZUN_EXPORT void ZunFakeAltReset() {
  std::lock_guard lock(gMutex);
  gAnswers.clear();
  gLast = Call{};
  gNextHandle = 0x1000;
}
