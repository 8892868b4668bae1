// Build step: compiles a resource description (UTF-8 text, docs/resources.md)
// into a C++ source of the module's resource tables (ZUN_MODULE_RESOURCES:
// string table in code page 932; dialog templates, bitmaps and icons in
// Windows' resource formats) and a header of the names it defines, so that
// the source tree holds no binary resource and no Shift-JIS byte.
//
// Usage: zun_rcgen INPUT OUTPUT.cpp OUTPUT.h [FOLDER...]. A data resource's
// file is looked up beside INPUT, then in each FOLDER (files made by the
// build). A fault of the description is reported as "INPUT:line: message"
// and fails the step with no output.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "binary.h"
#include "c_literal.h"
#include "script.h"

namespace {

using rcgen::Bytes;

constexpr unsigned kJapanese = 1041;

std::string nameOf(const rcgen::ResourceName& n) {
  return n.isText ? cLiteral(n.text) : "MAKEINTRESOURCEA(" + std::to_string(n.number) + ")";
}

struct DataEntry {
  std::string type;
  std::string name;
  Bytes bytes;
};

// The bytes of a data resource's file, from the first folder that has it.
Bytes fileData(const rcgen::DataFile& f, const std::vector<std::filesystem::path>& folders) {
  for (const auto& folder : folders) {
    std::ifstream in(folder / f.file, std::ios::binary);
    if (!in) continue;
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) throw rcgen::ScriptError(f.line, "the file '" + f.file + "' is empty");
    return bytes;
  }
  throw rcgen::ScriptError(f.line, "the file '" + f.file + "' cannot be read");
}

std::string typeOf(const rcgen::ResourceName& type) {
  return type.isText ? cLiteral(type.text) : "MAKEINTRESOURCEA(" + std::to_string(type.number) + ")";
}

std::vector<DataEntry> dataOf(const rcgen::Resources& r, const std::vector<std::filesystem::path>& folders) {
  std::vector<DataEntry> data;
  for (const rcgen::Dialog& d : r.dialogs)
    data.push_back({"MAKEINTRESOURCEA(5)", nameOf(d.name), rcgen::dialogTemplate(d)});
  for (const rcgen::Bitmap& b : r.bitmaps) data.push_back({"MAKEINTRESOURCEA(2)", nameOf(b.name), rcgen::packedDib(b)});
  std::uint16_t nextIcon = 1;
  for (const rcgen::Icon& icon : r.icons) {
    std::vector<rcgen::GroupEntry> entries;
    for (const rcgen::Picture& p : icon.images) {
      Bytes image = rcgen::iconImage(icon.palette, p);
      entries.push_back({p.width(), p.height(), static_cast<std::uint32_t>(image.size()), nextIcon});
      data.push_back({"MAKEINTRESOURCEA(3)", "MAKEINTRESOURCEA(" + std::to_string(nextIcon) + ")", std::move(image)});
      ++nextIcon;
    }
    data.push_back({"MAKEINTRESOURCEA(14)", nameOf(icon.name), rcgen::iconGroup(entries)});
  }
  for (const rcgen::DataFile& f : r.dataFiles) data.push_back({typeOf(f.type), nameOf(f.name), fileData(f, folders)});
  return data;
}

std::string sourceOf(const std::string& input, const rcgen::Resources& r, const std::vector<DataEntry>& data) {
  std::ostringstream out;
  out << "// Generated from " << input << " by the resource compiler: the module's resources.\n"
      << "#include \"w32base/module.h\"\n#include \"w32base/module_abi.h\"\n\nnamespace {\n\n";
  if (!r.strings.empty()) {
    out << "const ZunStringResource kZunStrings[] = {\n";
    for (const auto& s : r.strings) out << "    {" << s.id << "u, " << cLiteral(s.cp932) << "},\n";
    out << "};\n\n";
  }
  for (size_t i = 0; i < data.size(); ++i) {
    out << "alignas(4) const unsigned char kZunData" << i << "[] = {";
    for (size_t k = 0; k < data[i].bytes.size(); ++k) {
      out << (k % 16 ? " " : "\n    ") << static_cast<unsigned>(data[i].bytes[k]) << ",";
    }
    out << "\n};\n";
  }
  if (!data.empty()) {
    out << "\nconst ZunDataResource kZunData[] = {\n";
    for (size_t i = 0; i < data.size(); ++i) {
      out << "    {" << data[i].type << ", " << data[i].name << ", " << kJapanese << ", kZunData" << i
          << ", sizeof kZunData" << i << "},\n";
    }
    out << "};\n";
  }
  out << "\n}  // namespace\n\nZUN_MODULE_RESOURCES(" << (r.strings.empty() ? "nullptr" : "kZunStrings") << ", "
      << r.strings.size() << ", " << (data.empty() ? "nullptr" : "kZunData") << ", " << data.size() << ")\n";
  return out.str();
}

std::string headerOf(const std::string& input, const rcgen::Resources& r) {
  std::ostringstream out;
  out << "// Generated from " << input << " by the resource compiler: the names it defines.\n#pragma once\n\n";
  for (const auto& [name, value] : r.definitions) out << "constexpr int " << name << " = " << value << ";\n";
  return out.str();
}

bool write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: zun_rcgen INPUT OUTPUT.cpp OUTPUT.h [FOLDER...]\n";
    return 2;
  }
  const std::string input = argv[1];
  std::ifstream in(input, std::ios::binary);
  if (!in) {
    std::cerr << input << ": cannot be read\n";
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  rcgen::Resources resources;
  std::vector<DataEntry> data;
  try {
    resources = rcgen::parseScript(text.str());
    std::vector<std::filesystem::path> folders{std::filesystem::path(input).parent_path()};
    for (int i = 4; i < argc; ++i) folders.emplace_back(argv[i]);
    data = dataOf(resources, folders);
  } catch (const rcgen::ScriptError& e) {
    std::cerr << input << ":" << e.line << ": " << e.what() << "\n";
    return 1;
  }
  if (!write(argv[2], sourceOf(input, resources, data)) || !write(argv[3], headerOf(input, resources))) {
    std::cerr << "zun_rcgen: cannot write " << argv[2] << " or " << argv[3] << "\n";
    return 1;
  }
  return 0;
}
