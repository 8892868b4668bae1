// Started by the administrator test: drops to the user nobody before the
// process first looks at its token, then prints SdtCmnAdminCheck's answer.
#include <unistd.h>

#include <cstdio>

#include "q9tvrsoa/q9tvrsoa.h"

int main() {
  if (setgid(65534) != 0 || setuid(65534) != 0) return 2;
  std::printf("%u\n", static_cast<unsigned>(SdtCmnAdminCheck()));
  return 0;
}
