// Started by the environment tests as a fresh process: prints what the layer
// makes of its own start. "cmdline" prints GetCommandLineA; "env NAME ..."
// prints NAME=value (or NAME!203 when missing) for each name, after the
// layer's first environment use.
#include <cstdio>
#include <cstring>

#include "w32base/w32base.h"

int main(int argc, char** argv) {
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
