// Started by the environment tests as a fresh process: prints what the layer
// makes of its own start. "cmdline" prints GetCommandLineA; "argv" prints
// __argc and each word of __argv on a line; "env
// NAME ..." prints NAME=value (or NAME!203 when missing) for each name,
// after the layer's first environment use. Standard error goes to standard
// output, so that the tests see the layer's messages in order.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "w32base/w32base.h"

int main(int argc, char** argv) {
  dup2(1, 2);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  if (argc >= 2 && std::strcmp(argv[1], "argv") == 0) {
    std::printf("%d\n", __argc);
    for (int i = 0; i < __argc; ++i) std::printf("%s\n", __argv[i]);
    return __argv[__argc] == nullptr ? 0 : 3;
  }
  if (argc >= 2 && std::strcmp(argv[1], "cmdline") == 0) {
    std::fputs(GetCommandLineA(), stdout);
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "env") == 0) {
    for (int i = 2; i < argc; ++i) {
      char value[1024];
      const DWORD n = GetEnvironmentVariableA(argv[i], value, sizeof value);
      if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
        std::printf("%s!203\n", argv[i]);
      } else {
        std::printf("%s=%s\n", argv[i], value);
      }
    }
    return 0;
  }
  return 2;
}
