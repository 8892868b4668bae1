// A program that links the library at load time picks a form through the
// dialog, answered from the settings as a machine without a display
// answers it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "child_process.h"
#include "support.h"
#include "w32base/w32base.h"

namespace {

// The picking program runs as a process of its own, so its answers are handed over through the
// registry instead of by a call in this process.
const char kAnswerKey[] = "Software\\ZUN\\Layer\\Dialogs\\#138";

// The stored size counts the terminating null, as REG_SZ data should. A failed assertion leaves
// just this helper; the test itself goes on.
void setAnswer(const char* name, const std::string& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kAnswerKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
  RegCloseKey(key);
}

// Returns what the program printed. If it cannot be run or ends badly, a short phrase comes back
// instead, which matches no expected output and so names the cause in the failure.
std::string runPick(const std::string& folder, const std::string& mode) {
  const std::string outputFile = std::string(getenv("ZUN_HOME")) + "/pick-" + mode + ".txt";
  std::remove(outputFile.c_str());
  // Standard output alone: the sanitizers' notes go to standard error.
  const int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (out < 0) return "no output file";
  zun_test::ChildProcess child;
  zun_test::ChildProcess::Options options;
  options.descriptors = {{out, 1}};
  const bool started = child.start({std::string(ZUN_TEST_OUT_DIR) + "/q9tvcmon_pick", folder, mode}, options);
  close(out);
  if (!started) return "not started";
  const int status = child.wait(60);
  if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return "ended badly";
  std::ifstream in(outputFile);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The files are written as c, a, b but listed sorted, so row #1 is b. For "#2,#0" the names come
// back in row order, a before c. Button 2 cancels: the result is 0, the name is empty and no
// selected names follow.
TEST(PickProgram, AnswersFromTheSettingsChooseRowsOfTheListedFolder) {
  char temp[MAX_PATH] = {};
  GetTempPathA(sizeof temp, temp);
  const std::string forms = std::string(temp) + "cmon-pick";
  CreateDirectoryA(forms.c_str(), nullptr);
  for (const char* name : {"c", "a", "b"})
    cmon_test::writeFile(forms + "\\" + name + ".zun",
                         "[ENVIRONMENT]\r\nCOMMENT \"" + cmon_test::cp932("帳票") + "\"\r\n");
  const struct {
    const char* mode;
    const char* rows;
    const char* button;
    std::string output;
  } cases[] = {
      {"single", "#1", "1", "1\nb\n" + forms + "\nb\n"},
      {"multi", "#2,#0", "1", "1\na\n" + forms + "\na\nc\n"},
      {"single", "#1", "2", "0\n\n" + forms + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.rows + " " + c.button);
    setAnswer("1003", c.rows);
    setAnswer("Button", c.button);
    EXPECT_EQ(runPick(forms, c.mode), c.output);
  }
  RegDeleteKeyA(HKEY_CURRENT_USER, kAnswerKey);
  for (const char* name : {"c", "a", "b"}) DeleteFileA((forms + "\\" + name + ".zun").c_str());
  RemoveDirectoryA(forms.c_str());
}

}  // namespace
