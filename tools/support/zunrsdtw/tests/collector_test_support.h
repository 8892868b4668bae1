// Helpers of the collector tests: a destination folder and an application
// object per test, registry values and environment variables that are put
// back, Shift-JIS texts.
#pragma once

#include <algorithm>
#include <optional>
#include <vector>

#include "sdt_test_support.h"
#include "zunrsdt/zunrsdt.h"

namespace sdtwtest {

using sdttest::Folder;
namespace fs = std::filesystem;

// Code page 932 of a UTF-8 text.
inline std::string sjis(const std::string& utf8) {
  WCHAR wide[1024];
  const int count = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide, 1024);
  char out[2048];
  const int bytes = WideCharToMultiByte(932, 0, wide, count, out, sizeof out, nullptr, nullptr);
  return std::string(out, bytes > 0 ? bytes - 1 : 0);
}

// The value name under root\key holds text (or is removed, for nullopt)
// while the guard lives; what it held before is put back afterwards.
class ValueGuard {
 public:
  ValueGuard(HKEY root, std::string key, std::string name, std::optional<std::string> text)
      : root_(root), key_(std::move(key)), name_(std::move(name)) {
    HKEY handle = open();
    char old[1024];
    DWORD size = sizeof old, type = 0;
    if (RegQueryValueExA(handle, name_.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(old), &size) == 0) {
      before_ = std::string(old, size > 0 ? size - 1 : 0);
    }
    put(handle, text);
    RegCloseKey(handle);
  }
  ~ValueGuard() {
    HKEY handle = open();
    put(handle, before_);
    RegCloseKey(handle);
  }
  ValueGuard(const ValueGuard&) = delete;
  ValueGuard& operator=(const ValueGuard&) = delete;

 private:
  HKEY open() const {
    HKEY handle = nullptr;
    EXPECT_EQ(RegCreateKeyExA(root_, key_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr), 0)
        << key_;
    return handle;
  }
  void put(HKEY handle, const std::optional<std::string>& text) const {
    if (text) {
      RegSetValueExA(handle, name_.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text->c_str()),
                     static_cast<DWORD>(text->size() + 1));
    } else {
      RegDeleteValueA(handle, name_.c_str());
    }
  }

  HKEY root_;
  std::string key_, name_;
  std::optional<std::string> before_;
};

// An environment variable of the process (and of the layer's expansions)
// set for the guard's life.
class EnvGuard {
 public:
  EnvGuard(const char* name, const std::optional<std::string>& value) : name_(name) {
    char old[1024];
    const DWORD length = GetEnvironmentVariableA(name, old, sizeof old);
    if (length > 0 && length < sizeof old) before_ = old;
    SetEnvironmentVariableA(name, value ? value->c_str() : nullptr);
  }
  ~EnvGuard() { SetEnvironmentVariableA(name_.c_str(), before_ ? before_->c_str() : nullptr); }
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

 private:
  std::string name_;
  std::optional<std::string> before_;
};

// Writes a file by its Windows path, its folders made through the layer, so
// that a folder named in another case is the one the layer finds.
inline void writeWin(const std::string& path, const std::string& content) {
  ASSERT_EQ(SdtCmnCreateDirectory(path.substr(0, path.rfind('\\')).c_str()), 0u) << path;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr));
  CloseHandle(file);
}

constexpr const char* kProductKey = "SOFTWARE\\Orvane\\ZUN2000";
constexpr const char* kWorkDirKey = "SOFTWARE\\Orvane\\ZUNV2000\\EnvironSet\\Network";

// A test's destination folder C:\<test name>\dest\ (with a work area beside
// it) and an application object with the system kind of the layer's
// version; the failure rules, the version and denied keys are put back.
class CollectorTest : public testing::Test {
 protected:
  CollectorTest()
      : folder(std::string("sdtw_") + testing::UnitTest::GetInstance()->current_test_info()->name()),
        dest(folder.win("dest\\")) {
    fs::create_directories(folder.lin("dest"));
    EXPECT_EQ(app.PvrSdtReadSystemKind(), 0u);
  }
  ~CollectorTest() override {
    ZunTestClearFailures();
    ZunTestResetVersion();
  }
  // The system kind of a version set through the test API.
  void useVersion(DWORD major, DWORD minor, DWORD platform) {
    ZunTestSetVersion(major, minor, 1, platform, "", 0, 0);
    ASSERT_EQ(app.PvrSdtReadSystemKind(), 0u);
  }
  std::string destLin(const std::string& name = "") const { return folder.lin("dest/" + name); }
  // The names in the destination folder, sorted.
  std::vector<std::string> destNames() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(destLin())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string driveC(const std::string& relative) {
    return std::string(std::getenv("ZUN_HOME")) + "/drive_c/" + relative;
  }

  Folder folder;
  std::string dest;
  CPVRSdtApp app;
};

}  // namespace sdtwtest
