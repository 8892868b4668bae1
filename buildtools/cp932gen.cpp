// Build step: turns a UTF-8 text table into a C++ header of code page 932
// string literals, so that sources hold no raw Shift-JIS bytes.
//
// Input: one entry a line, "<number><TAB><text>"; "#" starts a comment line;
// "\n", "\r", "\t" and "\\" in the text are escapes. Output: an array
//   static const ZunCp932Text <symbol>[] = {{number, "..."}, ...};
// and <symbol>_count. Exits non-zero on a text that code page 932 cannot hold.
#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "c_literal.h"

namespace {

std::string unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      char c = text[++i];
      out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool toCp932(const std::string& utf8, std::string& out) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::vector<char> buffer(utf8.size() * 2 + 4);
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* o = buffer.data();
  size_t oLeft = buffer.size();
  size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) return false;
  out.assign(buffer.data(), o - buffer.data());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: cp932gen INPUT OUTPUT SYMBOL\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "cp932gen: cannot read " << argv[1] << "\n";
    return 1;
  }
  const std::string symbol = argv[3];
  std::ostringstream body;
  std::string line;
  int lineNumber = 0;
  int count = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    if (line.empty() || line[0] == '#') continue;
    size_t tab = line.find('\t');
    if (tab == std::string::npos) {
      std::cerr << argv[1] << ":" << lineNumber << ": no tab between number and text\n";
      return 1;
    }
    std::string number = line.substr(0, tab);
    std::string bytes;
    if (!toCp932(unescape(line.substr(tab + 1)), bytes)) {
      std::cerr << argv[1] << ":" << lineNumber << ": text is not representable in code page 932\n";
      return 1;
    }
    body << "    {" << number << "u, " << cLiteral(bytes) << "},\n";
    ++count;
  }
  std::ofstream out(argv[2]);
  out << "// Generated from " << argv[1] << " by cp932gen: code page 932 texts.\n"
      << "#pragma once\n\n"
      << "#ifndef ZUN_CP932_TEXT_DEFINED\n#define ZUN_CP932_TEXT_DEFINED\n"
      << "struct ZunCp932Text {\n  unsigned id;\n  const char* text;\n};\n#endif\n\n"
      << "static const ZunCp932Text " << symbol << "[] = {\n"
      << body.str() << "};\n"
      << "static const unsigned " << symbol << "_count = " << count << ";\n";
  return out ? 0 : 1;
}
