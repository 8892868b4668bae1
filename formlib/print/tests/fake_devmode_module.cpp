// A DEVMODE-extension module for the tests: SetDEVMODEExtra appends its
// form name, parameter and page number to the file that WP_DEVMODE_LOG
// names and sets dmCopies to WP_DEVMODE_COPIES when that is set.
#include <cstdio>
#include <cstdlib>

#include "w32spool/w32spool.h"

ZUN_EXPORT int SetDEVMODEExtra(DEVMODEA* devMode, LPCSTR formName, LPCSTR parameter, int pageNumber) {
  if (const char* log = std::getenv("WP_DEVMODE_LOG")) {
    if (FILE* f = std::fopen(log, "a")) {
      std::fprintf(f, "%s|%s|%d\n", formName, parameter, pageNumber);
      std::fclose(f);
    }
  }
  if (const char* copies = std::getenv("WP_DEVMODE_COPIES")) devMode->dmCopies = short(std::atoi(copies));
  return 1;
}
