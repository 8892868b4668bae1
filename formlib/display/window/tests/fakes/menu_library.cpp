// A menu library of the tests: menu resource 7 is a bar with one pop-up
// "FILE" holding "OPEN" (command 101) and "QUIT" (command 102); menu
// resource 8 is a bar with the single command "HELP" (201).
#include <cstring>
#include <string>
#include <vector>

#include "w32base/module.h"
#include "w32base/module_abi.h"

namespace {

constexpr unsigned short kPopup = 0x0010;
constexpr unsigned short kEnd = 0x0080;

void word(std::vector<unsigned char>& out, unsigned short v) {
  out.push_back(static_cast<unsigned char>(v & 0xFF));
  out.push_back(static_cast<unsigned char>(v >> 8));
}
void text(std::vector<unsigned char>& out, const char* s) {
  for (; *s; ++s) word(out, static_cast<unsigned char>(*s));
  word(out, 0);
}

// A menu template: version 0 and header offset 0, then the items.
std::vector<unsigned char> fileMenu() {
  std::vector<unsigned char> t;
  word(t, 0);
  word(t, 0);
  word(t, kPopup | kEnd);
  text(t, "FILE");
  word(t, 0);
  word(t, 101);
  text(t, "OPEN");
  word(t, kEnd);
  word(t, 102);
  text(t, "QUIT");
  return t;
}
std::vector<unsigned char> helpMenu() {
  std::vector<unsigned char> t;
  word(t, 0);
  word(t, 0);
  word(t, kEnd);
  word(t, 201);
  text(t, "HELP");
  return t;
}

const std::vector<unsigned char> kFile = fileMenu();
const std::vector<unsigned char> kHelp = helpMenu();

const ZunDataResource kResources[] = {
    {RT_MENU, MAKEINTRESOURCEA(7), 0, kFile.data(), static_cast<DWORD>(kFile.size())},
    {RT_MENU, MAKEINTRESOURCEA(8), 0, kHelp.data(), static_cast<DWORD>(kHelp.size())},
};

}  // namespace

ZUN_MODULE_RESOURCES(nullptr, 0, kResources, sizeof kResources / sizeof kResources[0])
