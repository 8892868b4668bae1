// Build step: compiles a type library description into the layer's type
// library format (a file, and the same bytes as the module resource TYPELIB 1)
// and into a C++ header of the members (DISPID constants and the member
// tables), so that a module's type library and its dispatch come from one
// text and cannot disagree.
//
// Input, one statement a line ("#" starts a comment; docs/com.md):
//   library <name> {<libid>} <major>.<minor> <locale, hexadecimal> "<help text>"
//   dispinterface <name> {<iid>}
//   eventinterface <name> {<iid>}
//   property <dispid> <name> <type> [readonly]
//   method <dispid> <name> <result type> [<type> <argument name>]...
// Types: BSTR VARIANT_BOOL short long float double void VARIANT IDispatch
// IUnknown SCODE. Usage: zun_typelibgen <input> <header> <file> <symbol>.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The numeric fields feed the binary form and the initializers; text keeps the spelling of the
// description for the comments in the header.
struct Guid {
  uint32_t d1 = 0;
  uint16_t d2 = 0, d3 = 0;
  uint8_t d4[8] = {};
  std::string text;
};

struct Argument {
  uint16_t type;
  std::string name;
};

// One entry covers both reading and writing of a property: kind is 6 when it can be written, 2
// when it is readonly, and 1 for a method.
struct Member {
  int32_t dispid;
  uint8_t kind;  // INVOKEKIND bits
  uint16_t result;
  std::string name;
  std::vector<Argument> arguments;
};

struct Interface {
  uint8_t kind;  // 1 dispatch interface, 2 event interface
  Guid iid;
  std::string name;
  std::vector<Member> members;
};

// Filled by parseLine one statement at a time and only read afterwards. Interfaces and members
// keep the order of the description, in the binary form as in the header.
struct Library {
  bool seen = false;
  Guid libid;
  uint16_t major = 0, minor = 0;
  uint32_t locale = 0;
  std::string name, help;
  std::vector<Interface> interfaces;
};

// Ends the process, so callers need no error path and may use their values right after a check.
// Output is written only after the whole input has been parsed, so a bad description leaves
// existing output files untouched.
[[noreturn]] void fail(const std::string& where, const std::string& why) {
  std::cerr << where << ": " << why << "\n";
  std::exit(1);
}

bool isIdentifier(const std::string& s) {
  // The empty test must come before s[0]. The casts matter because the ctype functions are
  // undefined for negative char values.
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

Guid parseGuid(const std::string& where, const std::string& text) {
  Guid g;
  unsigned b[8];
  unsigned d1, d2, d3;
  char close = 0;
  // 38 characters are 32 digits, four dashes and two braces; 12 conversions are three leading
  // fields, eight bytes and the closing character. A short field would put the closing brace
  // before the end, where the loop below refuses it.
  if (text.size() != 38 ||
      std::sscanf(text.c_str(), "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x%c", &d1, &d2, &d3, &b[0], &b[1], &b[2], &b[3],
                  &b[4], &b[5], &b[6], &b[7], &close) != 12 ||
      close != '}') {
    fail(where, "not a GUID in braces: " + text);
  }
  // Looks at what lies between the braces, because %x would also take a 0x prefix.
  for (size_t i = 1; i < 37; ++i) {
    if (text[i] != '-' && !std::isxdigit(static_cast<unsigned char>(text[i]))) fail(where, "bad digit in " + text);
  }
  g.d1 = d1;
  g.d2 = static_cast<uint16_t>(d2);
  g.d3 = static_cast<uint16_t>(d3);
  for (int i = 0; i < 8; ++i) g.d4[i] = static_cast<uint8_t>(b[i]);
  g.text = text;
  return g;
}

// Gives the Automation VARTYPE number of a type name. It accepts void too, so parseLine has to
// refuse 24 where a value is needed.
uint16_t typeOf(const std::string& where, const std::string& name) {
  static const std::map<std::string, uint16_t> kTypes = {
      {"BSTR", 8},  {"VARIANT_BOOL", 11}, {"short", 2},     {"long", 3},      {"float", 4},  {"double", 5},
      {"void", 24}, {"VARIANT", 12},      {"IDispatch", 9}, {"IUnknown", 13}, {"SCODE", 10},
  };
  auto it = kTypes.find(name);
  if (it == kTypes.end()) fail(where, "unknown type " + name);
  return it->second;
}

int32_t parseDispid(const std::string& where, const std::string& text) {
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  // The empty text needs its own test, since strtol leaves end at its terminator. Otherwise a
  // nonzero *end means trailing characters, as in "12a". Negative numbers are allowed.
  if (text.empty() || *end || v < INT32_MIN || v > INT32_MAX) fail(where, "bad DISPID " + text);
  return static_cast<int32_t>(v);
}

// Names become C++ namespaces and constants in the header, hence the identifier rule; the length
// limit also keeps them well inside the 16-bit length of putText.
void checkName(const std::string& where, const std::string& name) {
  if (!isIdentifier(name) || name.size() > 255) fail(where, "bad name " + name);
}

// Handles one statement that main has stripped of comments and found not blank. State carries over
// between calls: lib.seen enforces that the library line comes first, and a member goes to the
// interface declared last. names holds the interface names used so far.
void parseLine(Library& lib, const std::string& where, const std::string& line, std::set<std::string>& names) {
  std::istringstream in(line);
  std::string word;
  in >> word;
  if (word == "library") {
    if (lib.seen) fail(where, "a second library line");
    std::string libid, version, locale;
    in >> lib.name >> libid >> version >> locale;
    checkName(where, lib.name);
    lib.libid = parseGuid(where, libid);
    unsigned major, minor;
    char dot = 0, extra = 0;
    // The fourth conversion is there to fail: "1.0" gives 3, while "1.0b" gives 4 and is refused.
    if (std::sscanf(version.c_str(), "%u%c%u%c", &major, &dot, &minor, &extra) != 3 || dot != '.' || major > 0xFFFF ||
        minor > 0xFFFF) {
      fail(where, "bad version " + version);
    }
    lib.major = static_cast<uint16_t>(major);
    lib.minor = static_cast<uint16_t>(minor);
    char* end = nullptr;
    lib.locale = static_cast<uint32_t>(std::strtoul(locale.c_str(), &end, 16));
    if (locale.empty() || *end) fail(where, "bad locale " + locale);
    std::string rest;
    std::getline(in, rest);
    // Takes the first and last quote of the line, so the help text may contain quotes itself. A
    // single quote makes both positions equal and is refused.
    size_t open = rest.find('"'), close = rest.rfind('"');
    if (open == std::string::npos || close == open) fail(where, "the help text goes in quotes");
    lib.help = rest.substr(open + 1, close - open - 1);
    lib.seen = true;
    return;
  }
  if (!lib.seen) fail(where, "the library line comes first");
  if (word == "dispinterface" || word == "eventinterface") {
    Interface i;
    std::string iid;
    in >> i.name >> iid;
    checkName(where, i.name);
    // Dispatch and event interfaces share one set of names, because each becomes a namespace of
    // the same header.
    if (!names.insert(i.name).second) fail(where, "a second interface " + i.name);
    i.iid = parseGuid(where, iid);
    i.kind = word == "dispinterface" ? 1 : 2;
    lib.interfaces.push_back(i);
    return;
  }
  if (lib.interfaces.empty()) fail(where, "a member outside an interface");
  Interface& owner = lib.interfaces.back();
  Member m;
  std::string dispid, type;
  in >> dispid >> m.name >> type;
  m.dispid = parseDispid(where, dispid);
  checkName(where, m.name);
  m.result = typeOf(where, type);
  // The DISPID and the name must each be unique within an interface; a repeated name would also
  // define the same DISPID_ constant twice in the header. Other interfaces may reuse both.
  for (const Member& other : owner.members) {
    if (other.dispid == m.dispid) fail(where, "DISPID " + dispid + " twice in " + owner.name);
    if (other.name == m.name) fail(where, "member " + m.name + " twice in " + owner.name);
  }
  if (word == "property") {
    if (m.result == 24) fail(where, "a property of type void");
    std::string flag;
    // INVOKEKIND bits: 2 reads the property and 4 writes it, so the readonly flag below drops the
    // 4.
    m.kind = 2 | 4;
    if (in >> flag) {
      if (flag != "readonly") fail(where, "unknown property flag " + flag);
      m.kind = 2;
    }
  } else if (word == "method") {
    m.kind = 1;
    std::string argType, argName;
    // Arguments come as pairs of type and name until the line ends; a type left alone at the end
    // is an error.
    while (in >> argType) {
      if (!(in >> argName)) fail(where, "argument type without a name");
      checkName(where, argName);
      uint16_t t = typeOf(where, argType);
      if (t == 24) fail(where, "an argument of type void");
      m.arguments.push_back({t, argName});
    }
    // The limit also keeps the count within the single byte that encode writes for it.
    if (m.arguments.size() > 16) fail(where, "more than 16 arguments");
  } else {
    fail(where, "unknown statement " + word);
  }
  owner.members.push_back(m);
}

// ---- the binary form -------------------------------------------------------------

void put8(std::string& out, uint8_t v) { out += static_cast<char>(v); }
// Writes the low byte first whatever the byte order of the build machine; put32 builds on this, so
// 0x12345678 becomes 78 56 34 12.
void put16(std::string& out, uint16_t v) {
  put8(out, static_cast<uint8_t>(v));
  put8(out, static_cast<uint8_t>(v >> 8));
}
void put32(std::string& out, uint32_t v) {
  put16(out, static_cast<uint16_t>(v));
  put16(out, static_cast<uint16_t>(v >> 16));
}
// A byte count and then the bytes, without a terminator: "Run" becomes 03 00 52 75 6E.
void putText(std::string& out, const std::string& s) {
  put16(out, static_cast<uint16_t>(s.size()));
  out += s;
}
// The first three fields go low byte first and d4 in its written order, 16 bytes in all.
void putGuid(std::string& out, const Guid& g) {
  put32(out, g.d1);
  put16(out, g.d2);
  put16(out, g.d3);
  for (uint8_t b : g.d4) put8(out, b);
}

// Lays everything out in sequence without offsets, so a reader has to walk it in exactly this
// order. Each list is preceded by its count and each text by its length. A method "Run" without
// arguments takes 13 bytes: 4 DISPID, 1 kind, 2 result, 5 name, 1 argument count. Changing a field
// changes the format that readers expect.
std::string encode(const Library& lib) {
  std::string out = "ZTLB";
  put16(out, 1);  // format version
  putGuid(out, lib.libid);
  put16(out, lib.major);
  put16(out, lib.minor);
  put32(out, lib.locale);
  putText(out, lib.name);
  putText(out, lib.help);
  put16(out, static_cast<uint16_t>(lib.interfaces.size()));
  for (const Interface& i : lib.interfaces) {
    put8(out, i.kind);
    putGuid(out, i.iid);
    putText(out, i.name);
    put16(out, static_cast<uint16_t>(i.members.size()));
    for (const Member& m : i.members) {
      put32(out, static_cast<uint32_t>(m.dispid));
      put8(out, m.kind);
      put16(out, m.result);
      putText(out, m.name);
      put8(out, static_cast<uint8_t>(m.arguments.size()));
      for (const Argument& a : m.arguments) {
        put16(out, a.type);
        putText(out, a.name);
      }
    }
  }
  return out;
}

// ---- the header --------------------------------------------------------------------

std::string guidInitializer(const Guid& g) {
  char text[128];
  std::snprintf(text, sizeof text,
                "{0x%08X, 0x%04X, 0x%04X, {0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X}}", g.d1,
                g.d2, g.d3, g.d4[0], g.d4[1], g.d4[2], g.d4[3], g.d4[4], g.d4[5], g.d4[6], g.d4[7]);
  return text;
}

// Takes the bytes already encoded, so the array in the header equals the type library file that
// main writes.
std::string header(const Library& lib, const std::string& bytes, const std::string& input) {
  std::ostringstream h;
  h << "// Made by zun_typelibgen from " << input << ": edit that file, not this one.\n"
    << "#pragma once\n\n#include \"w32com/w32com.h\"\n\nnamespace " << lib.name << " {\n\n"
    << "inline constexpr GUID kLibraryId = " << guidInitializer(lib.libid) << ";  // " << lib.libid.text << "\n"
    << "inline constexpr WORD kMajorVersion = " << lib.major << ";\n"
    << "inline constexpr WORD kMinorVersion = " << lib.minor << ";\n"
    << "inline constexpr LCID kLocale = 0x" << std::hex << lib.locale << std::dec << ";\n\n";
  for (const Interface& i : lib.interfaces) {
    h << "namespace " << i.name << " {\n"
      << "inline constexpr IID kIid = " << guidInitializer(i.iid) << ";  // " << i.iid.text << "\n";
    for (const Member& m : i.members) h << "inline constexpr DISPID DISPID_" << m.name << " = " << m.dispid << ";\n";
    h << "inline const ZunDispatchMember kMembers[] = {\n";
    for (const Member& m : i.members) {
      // Without the conversion to unsigned, the uint8_t kind would be printed as a character.
      h << "    {" << m.dispid << ", \"" << m.name << "\", " << unsigned(m.kind) << ", " << m.result << ", "
        << m.arguments.size() << ", {";
      for (size_t k = 0; k < m.arguments.size(); ++k) h << (k ? ", " : "") << m.arguments[k].type;
      h << "}},\n";
    }
    // An array needs at least one element in C++, so an empty interface gets a filler row, while
    // kMemberCount stays 0.
    if (i.members.empty()) h << "    {0, nullptr, 0, 0, 0, {}},\n";
    h << "};\n"
      << "inline constexpr size_t kMemberCount = " << i.members.size() << ";\n"
      << "}  // namespace " << i.name << "\n\n";
  }
  h << "// The type library's bytes: the module's resource TYPELIB 1.\ninline constexpr BYTE kTypeLibrary[] = {";
  for (size_t k = 0; k < bytes.size(); ++k) {
    // Going through uint8_t keeps bytes from 0x80 up positive where char is signed: FF prints as
    // 255. A new line starts every 16 bytes.
    h << (k % 16 ? " " : "\n    ") << unsigned(static_cast<uint8_t>(bytes[k])) << ",";
  }
  h << "\n};\n\n}  // namespace " << lib.name << "\n";
  return h.str();
}

// Leaves a file with equal content alone, so its time stamp does not make the build redo what
// depends on it. A file that cannot be opened for reading counts as changed and is written.
bool writeIfChanged(const std::string& path, const std::string& content) {
  std::ifstream old(path, std::ios::binary);
  std::stringstream current;
  current << old.rdbuf();
  if (old && current.str() == content) return true;
  std::ofstream out(path, std::ios::binary);
  out << content;
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: zun_typelibgen <description> <header> <type library file>\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) fail(argv[1], "cannot be read");
  Library lib;
  std::set<std::string> names;
  std::string line;
  // Blank and comment lines count too, so the number in an error message is the line in the input
  // file.
  for (int number = 1; std::getline(in, line); ++number) {
    size_t hash = line.find('#');
    // Cuts a comment only when no quote stands before the "#", as it may belong to the help text.
    // Without a quote, find returns npos, which is greater than any position.
    if (hash != std::string::npos && line.find('"') > hash) line.resize(hash);
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    parseLine(lib, std::string(argv[1]) + ":" + std::to_string(number), line, names);
  }
  if (!lib.seen) fail(argv[1], "no library line");
  const std::string bytes = encode(lib);
  // The type library file goes first; if writing it fails, the header is not touched.
  if (!writeIfChanged(argv[3], bytes) || !writeIfChanged(argv[2], header(lib, bytes, argv[1]))) {
    fail(argv[2], "cannot be written");
  }
  return 0;
}
