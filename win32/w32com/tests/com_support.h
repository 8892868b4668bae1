// What the COM tests share: the test server's module folder on
// ZUN_MODULE_PATH, an initialised apartment, text helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "test_server_ids.h"
#include "w32com/ole.h"  // the tests are a host
#include "w32com/w32com.h"

namespace com_test {

inline std::u16string wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

inline std::string guidText(REFGUID g) {
  OLECHAR text[CHARS_IN_GUID];
  if (StringFromGUID2(g, text, CHARS_IN_GUID) != CHARS_IN_GUID) return {};
  return std::string(text, text + CHARS_IN_GUID - 1);
}

// The standard output of a command.
inline std::string commandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[512];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// The registry's default value of HKEY_CLASSES_ROOT\path, or "(none)".
inline std::string classesValue(const std::string& path, const char* name = nullptr) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "(none)";
  char data[1024] = {};
  DWORD size = sizeof data - 1, type = 0;
  LONG r = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  return r == ERROR_SUCCESS ? std::string(data) : "(none)";
}

inline bool classesKeyExists(const std::string& path) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// The tests' server module reachable by name, and the thread in an apartment.
class ComTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("ZUN_MODULE_PATH", W32COM_TEST_MODULES, 1);
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
  }
  void TearDown() override {
    CoUninitialize();
    unsetenv("ZUN_MODULE_PATH");
  }

  // Registers the test server through its own DllRegisterServer.
  static HRESULT registerServer() {
    HMODULE server = LoadLibraryA("ComTestServer.dll");
    if (!server) return CO_E_DLLNOTFOUND;
    auto reg =
        reinterpret_cast<LPFNREGISTERSERVER>(reinterpret_cast<void*>(GetProcAddress(server, "DllRegisterServer")));
    HRESULT hr = reg ? reg() : E_FAIL;
    FreeLibrary(server);
    return hr;
  }
};

}  // namespace com_test
