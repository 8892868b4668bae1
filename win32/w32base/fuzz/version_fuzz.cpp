// Any bytes as a module file's version block: with a first byte of 0 the
// rest is the file itself, otherwise the rest is the text of the ".zunver"
// section of a small ELF file made here. Every value the text names must
// come back from VerQueryValueA inside the caller's buffer.
#include <elf.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "w32base/w32base.h"

namespace {

// An ELF64 file of a header, the section text, the name table and three
// section headers (none, ".zunver", ".shstrtab").
std::string elfWith(const std::string& section) {
  const std::string names = std::string("\0.zunver\0.shstrtab\0", 19);
  Elf64_Ehdr h{};
  std::memcpy(h.e_ident, ELFMAG, SELFMAG);
  h.e_ident[EI_CLASS] = ELFCLASS64;
  h.e_ident[EI_DATA] = ELFDATA2LSB;
  h.e_ident[EI_VERSION] = EV_CURRENT;
  h.e_type = ET_DYN;
  h.e_version = EV_CURRENT;
  h.e_ehsize = sizeof h;
  h.e_shentsize = sizeof(Elf64_Shdr);
  h.e_shnum = 3;
  h.e_shstrndx = 2;
  const size_t textAt = sizeof h, namesAt = textAt + section.size(), headersAt = (namesAt + names.size() + 7) / 8 * 8;
  h.e_shoff = headersAt;
  Elf64_Shdr s[3]{};
  s[1].sh_name = 1;
  s[1].sh_type = SHT_PROGBITS;
  s[1].sh_offset = textAt;
  s[1].sh_size = section.size();
  s[2].sh_name = 9;
  s[2].sh_type = SHT_STRTAB;
  s[2].sh_offset = namesAt;
  s[2].sh_size = names.size();
  std::string file(reinterpret_cast<const char*>(&h), sizeof h);
  file += section + names;
  file.resize(headersAt, '\0');
  file.append(reinterpret_cast<const char*>(s), sizeof s);
  return file;
}

// The keys of the text's "key=value" lines after its first line.
std::vector<std::string> keysOf(const std::string& text) {
  std::vector<std::string> keys;
  size_t at = text.find('\n');
  while (at != std::string::npos && at + 1 < text.size()) {
    const size_t end = text.find('\n', at + 1);
    const std::string line = text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    const size_t eq = line.find('=');
    if (eq != std::string::npos && line.find('\0') == std::string::npos) keys.push_back(line.substr(0, eq));
    at = end;
  }
  return keys;
}

void expectInside(const std::vector<char>& block, const void* p, UINT length) {
  const char* c = static_cast<const char*>(p);
  if (c < block.data() || c + length > block.data() + block.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string file = data[0] == 0 ? rest : elfWith(rest);
  const std::string path = zun_fuzz::home() + "/fuzz-module.dll";
  zun_fuzz::replaceFile(path, file.data(), file.size());
  const std::string name = "Z:" + path;
  DWORD handle = 0;
  const DWORD length = GetFileVersionInfoSizeA(name.c_str(), &handle);
  if (length == 0) return 0;
  std::vector<char> block(length);
  if (!GetFileVersionInfoA(name.c_str(), 0, length, block.data())) std::abort();
  void* p = nullptr;
  UINT n = 0;
  if (!VerQueryValueA(block.data(), "\\", &p, &n)) std::abort();
  expectInside(block, p, n);
  if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &p, &n)) std::abort();
  expectInside(block, p, n);
  for (const std::string& key : keysOf(rest)) {
    const std::string sub = "\\StringFileInfo\\041103a4\\" + key;
    if (!VerQueryValueA(block.data(), sub.c_str(), &p, &n)) {
      if (data[0] != 0 && key.find('/') == std::string::npos)
        std::abort();  // a key the section holds ('/' reads as '\')
      continue;
    }
    expectInside(block, p, n);
    if (n == 0 || static_cast<const char*>(p)[n - 1] != '\0') std::abort();
  }
  return 0;
}
