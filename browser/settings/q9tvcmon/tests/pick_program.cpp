// A caller of the form-selection dialog, as a property page is one: it runs
// GetScriptFile on the folder of its first argument ("" or none: the
// default folder; a second argument "multi" allows several rows), then
// writes the result and the members, one a line: the result,
// m_strScriptName, m_strScriptDir, then each selected name.
#include <cstdio>
#include <string>
#include <vector>

#include "q9tvcmon/settings.h"

int main(int argc, char** argv) {
  CPrScriptList list;
  if (argc > 1) list.m_strScriptDir = argv[1];
  if (argc > 2 && std::string(argv[2]) == "multi") list.m_bSingleSelect = 0;
  std::vector<std::string> selected;
  list.m_pSelectedList = &selected;
  const int result = list.GetScriptFile();
  std::printf("%d\n%s\n%s\n", result, list.m_strScriptName.c_str(), list.m_strScriptDir.c_str());
  for (const std::string& name : selected) std::printf("%s\n", name.c_str());
  return 0;
}

// Debian's fontconfig keeps two small blocks of its configuration parse
// (the dialog measures its font through it): the leak check leaves that
// library out, as the test programs' main does.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
