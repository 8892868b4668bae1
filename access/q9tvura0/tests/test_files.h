// Helpers of the file API tests: files in the test's own ZUN_HOME, the
// stand-in download libraries put on the module path, and the fixture that
// gives every test the library as freshly loaded.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "q9tvura0/q9tvura0.h"
#include "w32base/w32base.h"

namespace uratest {

inline std::string home() { return std::getenv("ZUN_HOME"); }

// A fresh folder under ZUN_HOME for one test.
inline std::string workFolder(const std::string& name = "work") {
  const std::string folder = home() + "/" + name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

inline void writeFile(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool exists(const std::string& path) { return std::filesystem::exists(path); }

// A file that "http://host/<path>" serves through the stand-in library.
inline void publish(const std::string& path, const std::string& content) {
  writeFile(home() + "/web/" + path, content);
}

// Puts the stand-in download library (or the one lacking an entry) on the
// module path and loads it by its path, so that the name "q9tvura1" answers
// with it and not with the real library of the module folder; the next URL
// request binds it.
inline HMODULE& loadedStandIn() {
  static HMODULE module = nullptr;
  return module;
}
inline void releaseStandIn() {
  if (loadedStandIn()) FreeLibrary(loadedStandIn());
  loadedStandIn() = nullptr;
}
inline void useStandIn(const char* folder) {
  releaseStandIn();
  setenv("ZUN_MODULE_PATH", folder, 1);
  loadedStandIn() = LoadLibraryA((std::string(folder) + "/q9tvura1.so").c_str());
}
inline void useFakeUrlLibrary() { useStandIn(ZUN_TEST_OUT_DIR "/ura_modules"); }
inline void usePartialUrlLibrary() { useStandIn(ZUN_TEST_OUT_DIR "/ura_modules_partial"); }
// No download library can be loaded, although the real one is built into the
// module folder.
inline void hideUrlLibrary() { ZunTestFailCalls("LoadLibraryA", 1, 1 << 30, ERROR_MOD_NOT_FOUND); }

inline UraHandle openForRead(const std::string& name, UraUrlOptions* options = nullptr) {
  return UraCreateFile(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr, options);
}

inline std::string readAll(UraHandle file) {
  std::string data;
  char chunk[4096];
  DWORD got = 0;
  while (UraReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) data.append(chunk, got);
  return data;
}

// What the stand-in library was asked: "UraFakeLastName" (the name of the
// last request) or "UraFakeLastServerBase" (the server base name it saw).
inline std::string fakeText(const char* query) {
  typedef const char* (*TextQuery)();
  HMODULE module = GetModuleHandleA("q9tvura1");
  auto fn = reinterpret_cast<TextQuery>(reinterpret_cast<void (*)()>(GetProcAddress(module, query)));
  return fn ? fn() : "(no stand-in)";
}
// How many requests the stand-in served; -1 while it is not loaded.
inline int fakeRequests() {
  typedef int (*CountQuery)();
  HMODULE module = GetModuleHandleA("q9tvura1");
  auto fn = reinterpret_cast<CountQuery>(reinterpret_cast<void (*)()>(GetProcAddress(module, "UraFakeRequestCount")));
  return fn ? fn() : -1;
}

// A last error that no call of the library sets, to see that a call set its own.
constexpr DWORD kStaleError = 0xDEAD;

// The library as a process that has just loaded it sees it: no failure
// rules, no stand-in on the module path or bound, an empty handle table
// (handles from 1500 again) and nothing published.
inline void freshLibrary() {
  ZunTestClearFailures();
  ZunTestRestartModule(GetModuleHandleA("q9tvura0"));
  releaseStandIn();
  unsetenv("ZUN_MODULE_PATH");
  std::filesystem::remove_all(home() + "/web");
}

// Every test of the library's state starts and ends with a fresh library,
// so that the tests pass in any order in one process.
class UraTest : public testing::Test {
 protected:
  void SetUp() override { freshLibrary(); }
  void TearDown() override { freshLibrary(); }
};

}  // namespace uratest
