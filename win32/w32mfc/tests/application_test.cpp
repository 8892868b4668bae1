// Application objects: a module's InitInstance decides its load and its
// ExitInstance runs at the detach; a program's loop runs until the quit
// request and its exit code is ExitInstance's; the command-line parse hands
// each parameter with its option and last marks.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "child_process.h"
#include "w32mfc/w32mfc.h"

namespace {

std::string variable(const char* name) {
  char value[32] = {};
  return GetEnvironmentVariableA(name, value, sizeof value) ? value : "";
}

TEST(ApplicationObjects, AModuleLoadsAsItsInitInstanceAnswersAndItsExitInstanceRunsAtTheDetach) {
  SetEnvironmentVariableA("ZUN_MODULE_PATH", W32MFC_TEST_MODULES);
  struct Case {
    const char* init;
    bool loads;
  };
  for (const Case& c : {Case{"1", true}, Case{"0", false}}) {
    SCOPED_TRACE(c.init);
    SetEnvironmentVariableA("W32MFC_TEST_INIT", c.init);
    SetEnvironmentVariableA("W32MFC_TEST_EXIT", nullptr);
    SetLastError(0);
    HMODULE module = LoadLibraryA("W32mfcTestApp.dll");
    EXPECT_EQ(module != nullptr, c.loads);
    if (module) {
      EXPECT_EQ(variable("W32MFC_TEST_EXIT"), "");
      EXPECT_TRUE(FreeLibrary(module));
    } else {
      EXPECT_EQ(GetLastError(), 1114u);  // ERROR_DLL_INIT_FAILED
    }
    EXPECT_EQ(variable("W32MFC_TEST_EXIT"), "ran");
  }
  // The one-line application object loads.
  HMODULE plain = LoadLibraryA("W32mfcPlainApp.dll");
  EXPECT_NE(plain, nullptr);
  if (plain) FreeLibrary(plain);
}

// Runs the test program with the mode and the Windows command line; its
// exit code and standard output.
struct ChildRun {
  int exitCode = -1;
  std::string output;
};
ChildRun runChild(const std::string& mode, const std::string& commandLine) {
  const std::string program = std::string(ZUN_TEST_OUT_DIR) + "/w32mfc_child_app";
  const std::string outputFile = std::string(getenv("ZUN_HOME")) + "/child-" + mode + ".txt";
  std::remove(outputFile.c_str());
  zun_test::ChildProcess child;
  zun_test::ChildProcess::Options options;
  options.outputFile = outputFile;
  options.environment = {"W32MFC_CHILD_MODE=" + mode, "ZUN_COMMAND_LINE=w32mfc_child_app " + commandLine};
  ChildRun run;
  if (!child.start({program}, options)) return run;
  const int status = child.wait(60);
  if (status >= 0 && WIFEXITED(status)) run.exitCode = static_cast<signed char>(WEXITSTATUS(status));
  std::ifstream in(outputFile);
  run.output.assign(std::istreambuf_iterator<char>(in), {});
  return run;
}

TEST(ApplicationObjects, AProgramRunsItsLoopUntilTheQuitRequestAndExitsWithExitInstancesCode) {
  EXPECT_EQ(runChild("loop", "").exitCode, 3);    // PostQuitMessage(3) in the loop
  EXPECT_EQ(runChild("refuse", "").exitCode, 7);  // no loop: ExitInstance at once
}

TEST(ApplicationObjects, TheCommandLineParseHandsEachParameterWithItsMarks) {
  struct Case {
    const char* commandLine;
    const char* received;
  };
  const Case cases[] = {
      {"a.cwd", "a.cwd|0|1\n"},
      {"/p a.cwd", "p|1|0\na.cwd|0|1\n"},
      {"-ALL", "ALL|1|1\n"},
      {"\"Z:\\a b\" -m", "Z:\\a b|0|0\nm|1|1\n"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commandLine);
    const ChildRun run = runChild("parse", c.commandLine);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, c.received);
  }
}

}  // namespace
