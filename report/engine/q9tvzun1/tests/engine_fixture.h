// What the engine's tests share: CP932 text from UTF-8, the events of the
// Application log written since a mark, and an output-environment table.
#pragma once

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine.h"
#include "q9tvalog/log_reader.h"
#include "registry_keeper.h"
#include "w32base/testapi.h"
#include "w32base/w32base.h"

extern char** environ;

namespace zun1test {

// Text in one code as glibc converts it into another.
inline std::string iconvText(const char* to, const char* from, const std::string& text) {
  iconv_t cd = iconv_open(to, from);
  std::string out(text.size() * 3 + 4, '\0');
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* o = out.data();
  size_t oLeft = out.size();
  iconv(cd, &in, &inLeft, &o, &oLeft);
  iconv_close(cd);
  out.resize(out.size() - oLeft);
  return out;
}

inline std::string sjis(const std::string& utf8) { return iconvText("CP932", "UTF-8", utf8); }

// Writes content to name in the layer's temporary folder; returns the path.
inline std::string writeTempFile(const std::string& name, const std::string& content) {
  char folder[MAX_PATH];
  GetTempPathA(sizeof folder, folder);
  const std::string path = std::string(folder) + name;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  CloseHandle(file);
  return path;
}

struct Event {
  std::string source;
  DWORD id = 0;
  std::vector<std::string> strings;
};

inline std::vector<Event> readApplicationLog() {
  std::vector<Event> events;
  HANDLE log = OpenEventLogA(nullptr, "Application");
  if (!log) return events;
  std::vector<char> buffer(0x10000);
  DWORD read = 0, needed = 0;
  while (ReadEventLogA(log, EVENTLOG_SEQUENTIAL_READ | EVENTLOG_FORWARDS_READ, 0, buffer.data(),
                       static_cast<DWORD>(buffer.size()), &read, &needed)) {
    for (DWORD at = 0; at < read;) {
      const auto* record = reinterpret_cast<const EVENTLOGRECORD*>(buffer.data() + at);
      Event e;
      e.source = reinterpret_cast<const char*>(record) + sizeof(EVENTLOGRECORD);
      e.id = record->EventID;
      const char* s = reinterpret_cast<const char*>(record) + record->StringOffset;
      for (WORD i = 0; i < record->NumStrings; ++i) {
        e.strings.emplace_back(s);
        s += e.strings.back().size() + 1;
      }
      events.push_back(e);
      at += record->Length;
    }
  }
  CloseEventLog(log);
  return events;
}

using zun_test::RegistryKeeper;

// The process environment as it was when the keeper was made (after the
// layer gave TEMP and TMP their Windows form): restore() takes away the
// variables a test added and sets back the ones it changed or removed.
class EnvironmentKeeper {
 public:
  EnvironmentKeeper() {
    FreeEnvironmentStringsA(GetEnvironmentStringsA());
    for (char** e = environ; *e; ++e) kept_.emplace_back(*e);
  }
  ~EnvironmentKeeper() { restore(); }
  void restore() const {
    std::vector<std::string> added;
    for (char** e = environ; *e; ++e) {
      const std::string name = nameOf(*e);
      if (!kept(name)) added.push_back(name);
    }
    for (const std::string& name : added) unsetenv(name.c_str());
    for (const std::string& entry : kept_) {
      const std::string name = nameOf(entry);
      const char* now = std::getenv(name.c_str());
      if (!now || entry.compare(name.size() + 1, std::string::npos, now) != 0)
        setenv(name.c_str(), entry.c_str() + name.size() + 1, 1);
    }
  }

 private:
  static std::string nameOf(const std::string& entry) { return entry.substr(0, entry.find('=', 1)); }
  bool kept(const std::string& name) const {
    for (const std::string& entry : kept_)
      if (nameOf(entry) == name) return true;
    return false;
  }
  std::vector<std::string> kept_;
};

// The events written since the fixture's mark; what a test changed of the
// environment, of HKEY_LOCAL_MACHINE and of the layer's test settings (the
// sleep and wait scales, the clock, failure rules) comes back at its end.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZunResetMessageState();
    gpPvEnvTbl = nullptr;
    iCommandFlag = 0;
    cErrMsg = 0;
    qalg::clearOperationLog();
    mark_ = readApplicationLog().size();
  }
  void TearDown() override {
    gpPvEnvTbl = nullptr;
    iCommandFlag = 0;
    cErrMsg = 0;
    zungetcfg0(nullptr, nullptr);
    registry_.restore();
    environment_.restore();
    ZunTestSetSleepScale(1);
    ZunTestSetWaitScale(1);
    ZunTestRealClock();
    ZunTestClearFailures();
  }
  std::vector<Event> newEvents() const {
    std::vector<Event> all = readApplicationLog();
    return std::vector<Event>(all.begin() + static_cast<long>(mark_), all.end());
  }
  // A table for report "~売上" printing (destination 1).
  PvEnvTbl* useTable() {
    std::memset(&env_, 0, sizeof env_);
    std::strcpy(reportName_, sjis("~売上").c_str());
    env_.pReportName = reportName_;
    env_.cOutDest = 0x81;
    gpPvEnvTbl = &env_;
    return &env_;
  }

  PvEnvTbl env_{};
  char reportName_[65] = {};
  RegistryKeeper registry_;
  EnvironmentKeeper environment_;

 private:
  size_t mark_ = 0;
};

}  // namespace zun1test
