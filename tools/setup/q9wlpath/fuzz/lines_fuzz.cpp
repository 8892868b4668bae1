// The line editing of both exports on any start-up file and folder. Input:
// the folder up to the first line feed, then the file's bytes. Besides the
// sanitizers' checks, the result must be the file unchanged, or, when
// adding, the text with only one line changed or a PATH line appended, and
// when removing, the text with only SET/PATH lines changed or dropped. Texts
// are compared as the C runtime's text mode reads them (CR LF as LF, up to a
// Ctrl-Z).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "q9wlpath/q9wlpath.h"

namespace {

std::string textOf(const std::string& bytes) {
  std::string text;
  for (size_t i = 0; i < bytes.size() && bytes[i] != '\x1a'; ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text += bytes[i];
  }
  return text;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t feed = text.find('\n', at);
    const size_t end = feed == std::string::npos ? text.size() : feed + 1;
    lines.push_back(text.substr(at, end - at));
    at = end;
  }
  return lines;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool beginsWithWord(const std::string& line, const char* word) {
  size_t at = line.find_first_not_of(" \t");
  if (at == std::string::npos) return false;
  for (; *word; ++word, ++at) {
    if (at >= line.size() || upper(line[at]) != *word) return false;
  }
  return true;
}

std::vector<std::string> otherLines(const std::vector<std::string>& lines) {
  std::vector<std::string> others;
  for (const std::string& line : lines) {
    if (!beginsWithWord(line, "SET") && !beginsWithWord(line, "PATH")) others.push_back(line);
  }
  return others;
}

void check(bool holds) {
  if (!holds) std::abort();
}

void checkAdded(const std::string& before, const std::string& after, const std::string& folder) {
  const std::string oldText = textOf(before), newText = textOf(after);
  if (newText == oldText + "PATH=" + folder + ";\n") return;
  const std::vector<std::string> oldLines = linesOf(oldText), newLines = linesOf(newText);
  check(oldLines.size() == newLines.size());
  size_t changed = 0;
  for (size_t i = 0; i < oldLines.size(); ++i) {
    if (oldLines[i] != newLines[i]) {
      ++changed;
      check(newLines[i].find(folder + ";") != std::string::npos);
    }
  }
  check(changed == 1);
}

void checkRemoved(const std::string& before, const std::string& after) {
  const std::vector<std::string> oldLines = linesOf(textOf(before)), newLines = linesOf(textOf(after));
  check(newLines.size() <= oldLines.size());
  check(otherLines(oldLines) == otherLines(newLines));
}

std::string startupFile() { return zun_fuzz::folder("drive_c") + "/AUTOEXEC.BAT"; }

bool setBootFolder() {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SETUP", 0, nullptr, 0,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    std::abort();
  }
  RegSetValueExA(key, "BootDir", 0, REG_SZ, reinterpret_cast<const BYTE*>("C:\\"), 4);
  RegCloseKey(key);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = setBootFolder();
  (void)ready;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t feed = input.find('\n');
  if (feed == std::string::npos) return 0;
  const std::string folder = input.substr(0, feed).c_str();
  if (folder.find_first_of("\r\x1a") != std::string::npos) return 0;  // the text mode would change it
  const std::string before = input.substr(feed + 1);
  const std::string path = startupFile();

  zun_fuzz::replaceFile(path, before.data(), before.size());
  const int added = AddToStartupFile(folder.c_str());
  const std::string afterAdding = zun_fuzz::readFile(path);
  if (afterAdding != before) {
    check(added == 1 && !folder.empty());
    checkAdded(before, afterAdding, folder);
  }

  zun_fuzz::replaceFile(path, before.data(), before.size());
  const int removed = DeleteFromStartupFile(folder.c_str());
  const std::string afterRemoving = zun_fuzz::readFile(path);
  if (afterRemoving != before) {
    check(removed == 1);
    checkRemoved(before, afterRemoving);
  }
  return 0;
}
