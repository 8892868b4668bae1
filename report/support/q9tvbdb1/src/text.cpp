// The client code from NLS_LANG and text conversion between the engine's
// Shift-JIS and the client's code.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "q9tvchcv/char_conv.h"
#include "session.h"

namespace zundb {
namespace {

std::string nlsLang() {
  char value[128] = {};
  const DWORD n = GetEnvironmentVariableA("NLS_LANG", value, sizeof value);
  if (n > 0 && n < sizeof value) return value;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORACLE", 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  char data[128] = {};
  DWORD size = sizeof data - 1;
  DWORD type = 0;
  const LONG rc = RegQueryValueExA(key, "NLS_LANG", nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS && type == REG_SZ ? std::string(data) : std::string();
}

}  // namespace

int clientCodeFromNlsLang() {
  const std::string value = nlsLang();
  if (functionLog()) traceLog(value);
  const size_t dot = value.find('.');
  if (dot == std::string::npos) return 0;
  std::string set = value.substr(dot + 1);
  for (char& c : set)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (set == "JA16EUC" || set == "JA16EUCYEN") return 2;
  if (set == "JA16SJIS" || set == "JA16SJISYEN") return 1;
  if (set == "UTF8" || set == "AL24UTFFSS") return 4;
  return 0;
}

Result convertText(int fromCode, int toCode, const char* text, std::string* out) {
  const bool toSjis = fromCode == 4 && toCode == 1;
  const bool toUtf8 = fromCode == 1 && toCode == 4;
  if (!toSjis && !toUtf8) {
    *out = text;
    return kOk;
  }
  const size_t length = std::strlen(text);
  std::vector<char> buffer((toUtf8 ? 3 * length : length) + 1, 0);
  int status = 0;
  PrCvHandle* handle = PrCvStartCharConv(toUtf8 ? "UTF8" : "sjis", toUtf8 ? "sjis" : "UTF8", &status);
  if (!handle) return status == 2 ? ZUNDB_NO_MEMORY : ZUNDB_CONVERSION_FAILED;
  std::vector<char> input(text, text + length);
  char* in = input.data();
  size_t inLeft = length;
  char* dst = buffer.data();
  size_t outLeft = buffer.size() - 1;
  const int written = length == 0 ? 0 : PrCvCharConv(handle, &in, &inLeft, &dst, &outLeft, &status);
  PrCvEndCharConv(handle);
  if (status == 2) return ZUNDB_NO_MEMORY;
  if (status != 0 || written < 0) return ZUNDB_CONVERSION_FAILED;
  *out = buffer.data();
  return kOk;
}

}  // namespace zundb
