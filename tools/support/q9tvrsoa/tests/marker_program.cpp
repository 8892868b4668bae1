// A program that SdtCmnStartupCommand starts in the tests: after a short
// pause it writes the file named by its first argument (its other arguments
// and its working folder, one a line) just before it exits, so that the
// caller sees whether the call returned only after the program had ended.
#include <unistd.h>

#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  char folder[4096] = "";
  if (!getcwd(folder, sizeof folder)) return 3;
  // A short pause makes a caller that does not wait see no file.
  usleep(200 * 1000);
  std::ofstream out(argv[1]);
  for (int i = 2; i < argc; ++i) out << argv[i] << "\n";
  out << folder << "\n";
  return 0;
}
