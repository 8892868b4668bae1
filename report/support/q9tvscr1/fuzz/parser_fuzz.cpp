// Any bytes as a script, opened in the mode the first byte chooses. What
// reads is written back unchanged: the written file must read as the same
// lines of the same sections, and a second write-back must give the same
// bytes. Then the script is read through, edited and written back, and must
// open again. The files live in memory (/dev/shm) where it is there.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "q9tvscr1/script.h"

namespace {

const std::string& scriptPath() {
  static const std::string path = [] {
    struct stat st;
    const std::string folder = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
    return folder + "/q9tvscr1_fuzz_" + std::to_string(::getpid()) + ".zun";
  }();
  return path;
}

void writeFile(const std::string& path, const void* data, size_t size) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every line of every section, as read without options.
std::string linesOf(PrScriptHandle h) {
  std::string out;
  static char buffer[1 << 16];
  for (int section = 0; section < PRSCRIPT_SECTION_COUNT; ++section) {
    if (PrScriptIsSectionExist(h, section) != 1) continue;
    out += "[" + std::to_string(section) + "]\n";
    int end = 0;
    for (int mode = 0; PrScriptGetLine(h, section, buffer, sizeof buffer, mode, 0, &end) >= 0 && !end; mode = 1)
      out += std::string(buffer) + "\n";
  }
  return out;
}

// Opens, reads every line and writes back unchanged; the lines, or nothing
// when the script does not open.
bool readAndWriteBack(DWORD flags, std::string& lines) {
  const PrScriptHandle h = PrScriptOpen(scriptPath().c_str(), flags);
  if (h == PRSCRIPT_NO_HANDLE) return false;
  lines = linesOf(h);
  PrScriptClose(h, PRSCRIPT_CLOSE_WRITE | PRSCRIPT_CLOSE_DELETE_BACKUP);
  return true;
}

void edit(PrScriptHandle h) {
  char buffer[300];
  for (int section = 0; section < PRSCRIPT_SECTION_COUNT; ++section) {
    if (PrScriptIsSectionExist(h, section) != 1) continue;
    int end = 0;
    for (int mode = 0; PrScriptGetLine(h, section, buffer, sizeof buffer, mode, 0xE, &end) >= 0 && !end; mode = 1) {
    }
    PrScriptGetSectionData(h, section, buffer, sizeof buffer, 0xE);
    PrScriptGetKeyValue(h, section, 0, nullptr, buffer, sizeof buffer, 0xB);
    PrScriptSetKeyValue(h, section, 0, nullptr, "v", 0);
  }
  MapFontPair pairs[4];
  PrScriptGetMAPFONT(h, 1, pairs, 4, 0);
  FaxAddressRecord receivers[4];
  PrScriptGetRECEIVER(h, 15, receivers, 4, 0);
  PrScriptResetRECEIVERCount(h, 15);
  PrScriptGetMAPINFO(h, 1, 10, nullptr, buffer, 100, buffer + 100, 100, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const DWORD kFlags[] = {0u, 0x8u, 0xCu, 0x108u, 0x208u, 0x408u, 0x800u};
  const DWORD flags = kFlags[data[0] % 7];
  const std::string& path = scriptPath();
  writeFile(path, data + 1, size - 1);
  std::string read, reread;
  if (readAndWriteBack(flags, read)) {
    const std::string written = readFile(path);
    if (!readAndWriteBack(flags, reread) || reread != read) std::abort();
    if (readFile(path) != written) std::abort();
    const PrScriptHandle h = PrScriptOpen(path.c_str(), flags);
    if (h == PRSCRIPT_NO_HANDLE) std::abort();
    edit(h);
    PrScriptClose(h,
                  (flags & PRSCRIPT_MODE_ENVIRONMENT_ONLY) ? 0 : PRSCRIPT_CLOSE_WRITE | PRSCRIPT_CLOSE_DELETE_BACKUP);
    const PrScriptHandle again = PrScriptOpen(path.c_str(), flags);
    if (again == PRSCRIPT_NO_HANDLE) std::abort();
    PrScriptClose(again, 0);
  }
  std::remove(path.c_str());
  return 0;
}
