// Gopher menus: the items of a menu reply.
#include <cstring>

#include "internet_internal.h"

namespace zun::inet {

namespace {

// Maps the type character of a menu line or locator. Archives, images and other binaries share one
// type; a character without a case of its own, such as '7', is reported as unknown rather than
// rejected.
DWORD gopherType(char t) {
  switch (t) {
    case '0':
      return GOPHER_TYPE_TEXT_FILE;
    case '1':
      return GOPHER_TYPE_DIRECTORY;
    case '9':
    case '5':
    case 'I':
    case 'g':
      return GOPHER_TYPE_BINARY;
    default:
      return GOPHER_TYPE_UNKNOWN;
  }
}

}  // namespace

GOPHER_FIND_DATAA itemOf(char type, const std::string& display, const std::string& selector) {
  GOPHER_FIND_DATAA d{};
  // strncpy writes no terminator when it cuts a long text. The zeroed structure supplies it, as
  // the arrays hold one character more than these limits.
  std::strncpy(d.DisplayString, display.c_str(), MAX_GOPHER_DISPLAY_TEXT);
  d.GopherType = gopherType(type);
  // The locator is type plus selector, the same form the Gopher calls accept, so a found item can
  // be passed straight back to them.
  std::string locator = std::string(1, type) + selector;
  std::strncpy(d.Locator, locator.c_str(), MAX_GOPHER_LOCATOR_LENGTH);
  return d;
}

// Takes one item per line. "0About\t/about.txt\thost\t70" gives type '0', display text "About" and
// selector "/about.txt"; the fields after the second tab are not read.
std::vector<GOPHER_FIND_DATAA> menuItems(const std::string& reply) {
  std::vector<GOPHER_FIND_DATAA> items;
  size_t i = 0;
  while (i < reply.size()) {
    size_t j = reply.find('\n', i);
    // A last line without a newline still counts; i then passes the end and the loop stops.
    if (j == std::string::npos) j = reply.size();
    std::string line = reply.substr(i, j - i);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    i = j + 1;
    if (line == ".") break;
    // Information ('i') and error ('3') lines lead nowhere, so they are no items.
    if (line.size() < 2 || line[0] == 'i' || line[0] == '3') continue;
    size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    size_t tab2 = line.find('\t', tab + 1);
    std::string selector = line.substr(tab + 1, tab2 == std::string::npos ? std::string::npos : tab2 - tab - 1);
    items.push_back(itemOf(line[0], line.substr(1, tab - 1), selector));
  }
  return items;
}

}  // namespace zun::inet
