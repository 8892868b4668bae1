// A second process for the security tests: drops to the user nobody when it
// runs as root, then asks to enable each privilege named on its command
// line and prints "<name> <BOOL result> <last error>" for each.
#include <grp.h>
#include <unistd.h>

#include <cstdio>

#include "w32base/w32base.h"

int main(int argc, char** argv) {
  if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) return 2;
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return 3;
  for (int i = 1; i < argc; ++i) {
    TOKEN_PRIVILEGES wanted{};
    wanted.PrivilegeCount = 1;
    wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (!LookupPrivilegeValueA(nullptr, argv[i], &wanted.Privileges[0].Luid)) return 4;
    SetLastError(12345);
    const BOOL ok = AdjustTokenPrivileges(token, FALSE, &wanted, 0, nullptr, nullptr);
    std::printf("%s %d %u\n", argv[i], ok, GetLastError());
  }
  CloseHandle(token);
  return 0;
}
