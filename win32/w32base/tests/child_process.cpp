// A second process for the process tests:
//   report ...   writes GetCommandLineA, the current folder and each argument
//                (argv[2] on, one a line) to the file $ZUN_TEST_REPORT and
//                exits with 7
//   stdout       writes "to standard output" to its standard output, exits 0
//   sleep        sleeps until it is killed
//   exit N       exits with N through ExitProcess
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "w32base/w32base.h"

namespace {

int report(int argc, char** argv) {
  char path[4096];
  if (!GetEnvironmentVariableA("ZUN_TEST_REPORT", path, sizeof path)) return 100;
  char folder[MAX_PATH];
  GetCurrentDirectoryA(sizeof folder, folder);
  std::string text = std::string(GetCommandLineA()) + "\n" + folder + "\n";
  for (int i = 2; i < argc; ++i) text += std::string(argv[i]) + "\n";
  std::string temporary = std::string(path) + ".part";
  FILE* out = std::fopen(temporary.c_str(), "wb");
  if (!out) return 101;
  std::fwrite(text.data(), 1, text.size(), out);
  std::fclose(out);
  std::rename(temporary.c_str(), path);  // whole or not at all
  return 7;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 99;
  const std::string mode = argv[1];
  if (mode == "report") return report(argc, argv);
  if (mode == "stdout") {
    std::printf("to standard output");
    return 0;
  }
  if (mode == "sleep") {
    for (;;) pause();
  }
  if (mode == "exit" && argc > 2) ExitProcess(static_cast<UINT>(std::atoi(argv[2])));
  return 98;
}
