// Zun2prt: hands its words to the report engine's entry as a print run
// (mode 12). Without words it shows the usage text and exits 2; it exits 0
// when the engine succeeds and 1 otherwise.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "message_texts_ja.h"
#include "q9tvzun1/q9tvzun1.h"
#include "w32base/w32base.h"

namespace {

constexpr unsigned kUsageMessage = 100;
constexpr int kPrintRun = 12;
constexpr const char* kPasswordVariable = "ZUN_DB_PASSWORD";

std::string utf8FromCp932(const char* text) {
  const int wide = MultiByteToWideChar(932, 0, text, -1, nullptr, 0);
  if (wide <= 0) return text;
  std::u16string w(static_cast<size_t>(wide), u'\0');
  MultiByteToWideChar(932, 0, text, -1, reinterpret_cast<LPWSTR>(w.data()), wide);
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<LPCWSTR>(w.data()), -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<LPCWSTR>(w.data()), -1, out.data(), bytes, nullptr, nullptr);
  out.resize(std::strlen(out.c_str()));
  return out;
}

void writeUsage() {
  for (const ZunCp932Text& entry : kMessageTexts) {
    if (entry.id != kUsageMessage) continue;
    std::string text = utf8FromCp932(entry.text);
    if (text.empty() || text.back() != '\n') text += '\n';
    std::fputs(text.c_str(), stderr);
  }
}

// -w and its value, or a value attached to -w.
bool givesPassword(const char* word) { return word[0] == '-' && (word[1] == 'w' || word[1] == 'W'); }

}  // namespace

// The words as the layer hands them: in code page 932, as the engine reads
// them, whatever the terminal typed.
int main() {
  const int argc = __argc;
  char** argv = __argv;
  if (argc < 2) {
    zunerr(kUsageMessage, ZUN_MSG_INFO);  // shown when this is the installed program
    writeUsage();
    return 2;
  }
  std::vector<char*> words(argv, argv + argc);
  bool password = false;
  for (int i = 1; i < argc; ++i) password = password || givesPassword(argv[i]);
  // The password from the environment goes to the engine in memory only,
  // and no command the engine starts inherits it.
  std::string fromEnvironment(GetEnvironmentVariableA(kPasswordVariable, nullptr, 0), '\0');
  if (!fromEnvironment.empty()) {
    fromEnvironment.resize(
        GetEnvironmentVariableA(kPasswordVariable, fromEnvironment.data(), static_cast<DWORD>(fromEnvironment.size())));
  }
  SetEnvironmentVariableA(kPasswordVariable, nullptr);
  char wordW[] = "-w";
  if (password) {
    std::fputs(
        "Zun2prt: warning: -w shows the database password to every local user; "
        "set ZUN_DB_PASSWORD instead\n",
        stderr);
  } else if (!fromEnvironment.empty()) {
    words.push_back(wordW);
    words.push_back(fromEnvironment.data());
  }
  words.push_back(nullptr);
  ZunMainResult result{};
  const int code = zunmain5020(static_cast<int>(words.size() - 1), words.data(), kPrintRun, &result);
  return code == 0 ? 0 : 1;
}
