// The window-information parser over arbitrary text. The input holds the
// main file and the files it may INCLUDE, separated by lines "@@"; the
// included files are named inc1, inc2, ... and answered from memory. The
// first byte's low bit also runs the check report over the main file.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "session_helpers.h"
#include "window_info.h"
#include "window_layer.h"

namespace {

std::vector<std::string>& files() {
  static std::vector<std::string> all;
  return all;
}

LONG readFromMemory(const char* name, const UraUrlOptions*, std::string& text, void*) {
  const std::string n = name;
  if (n.rfind("inc", 0) != 0) return -2;
  const size_t index = static_cast<size_t>(std::atoi(n.c_str() + 3));
  if (index == 0 || index >= files().size()) return -2;
  text = files()[index] + '\x1a';
  return 0;
}

bool attachOnce() {
  static const bool attached = [] {
    // Check reports go to the temporary folder.
    SetEnvironmentVariableA("DOLMTMP", nullptr);
    return MdwAttach(GetModuleHandleA(nullptr)) != FALSE;
  }();
  return attached;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!attachOnce()) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  files().clear();
  for (size_t start = 0;;) {
    const size_t cut = input.find("\n@@\n", start);
    files().push_back(input.substr(start, cut == std::string::npos ? std::string::npos : cut - start));
    if (cut == std::string::npos) break;
    start = cut + 4;
  }
  const MdParseContext ctx{nullptr, 0, readFromMemory, nullptr};
  std::string main = files()[0] + '\x1a';
  MdWindowInfo* block = MdfNewWindowInfo();
  DWORD blockSize = MD_WINFO_BLOCK_STEP;
  if (!block) return 0;
  MdfParseTextWith(main.data(), main.size(), &block, &blockSize, ctx);
  if (MdfWindowInfoLength(block) > blockSize) std::abort();
  MdfFreeWindowInfo(block);
  if (size > 0 && (data[0] & 1)) {
    SetEnvironmentVariableA("DOLMWDCHK", (data[0] & 2) ? "Y" : "ALL");
    MdfCheckWindowInfo("fuzz.txt", main.data(), main.size() - 1, ctx);
    SetEnvironmentVariableA("DOLMWDCHK", nullptr);
  }
  return 0;
}
