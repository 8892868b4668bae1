// Zun2prt as a test sees it: a program that reports message 100 through the
// engine library, as the command-line program of that name does.
#include "q9tvzun1/q9tvzun1.h"

int main() {
  zunerr(100, ZUN_MSG_INFO);
  return 0;
}
