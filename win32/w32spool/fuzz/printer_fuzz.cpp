// Any bytes as a printer description of the registry and a DEVMODE record.
// The lines up to a line "--" are values of the printer's key ("Name=text"
// for a string, "Name#number" for a DWORD); the printer stays a PDF one, so
// that no server is asked. The rest is the caller's DEVMODE (given with
// every byte its dmSize and dmDriverExtra ask for). The printer is opened,
// described, asked its capabilities and given the record, and a DC is made
// with it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "w32spool/w32spool.h"

namespace {

constexpr char kKey[] = "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Fuzz Printer";
char kPrinter[] = "Fuzz Printer";

// The printer's key from the lines, unless they are the previous input's
// (the key holds them already).
void describe(const std::string& lines) {
  static std::string previous;
  static bool written = false;
  if (written && lines == previous) return;
  previous = lines;
  written = true;
  HKEY key = nullptr;
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, kKey);
  if (RegCreateKeyA(HKEY_LOCAL_MACHINE, kKey, &key) != ERROR_SUCCESS) std::abort();
  for (size_t at = 0; at < lines.size();) {
    size_t end = lines.find('\n', at);
    if (end == std::string::npos) end = lines.size();
    const std::string line = lines.substr(at, end - at);
    at = end + 1;
    const size_t eq = line.find_first_of("=#");
    if (eq == std::string::npos || line.find('\0') != std::string::npos) continue;
    const std::string name = line.substr(0, eq), value = line.substr(eq + 1);
    if (line[eq] == '=') {
      RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>(value.size() + 1));
    } else {
      const DWORD n = static_cast<DWORD>(std::strtoul(value.c_str(), nullptr, 0));
      RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), sizeof n);
    }
  }
  RegSetValueExA(key, "Kind", 0, REG_SZ, reinterpret_cast<const BYTE*>("PDF"), 4);
  RegCloseKey(key);
}

// Asks a capability's count, then fills a buffer of that many items.
void capability(WORD which, size_t itemSize, const DEVMODEA* devmode) {
  const int n = DeviceCapabilitiesA(kPrinter, "PDF:", which, nullptr, devmode);
  if (n <= 0 || n > 4096) return;
  std::vector<char> out(static_cast<size_t>(n) * itemSize);
  if (DeviceCapabilitiesA(kPrinter, "PDF:", which, out.data(), devmode) > n) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find("\n--\n");
  describe(input.substr(0, split));
  std::vector<BYTE> devmode;
  if (split != std::string::npos) {
    devmode.assign(input.begin() + static_cast<long>(split + 4), input.end());
    DEVMODEA head{};
    if (!devmode.empty()) std::memcpy(&head, devmode.data(), std::min(devmode.size(), sizeof head));
    devmode.resize(std::max<size_t>(devmode.size(), size_t(head.dmSize) + head.dmDriverExtra));
    if (devmode.size() < sizeof(DEVMODEA)) devmode.resize(sizeof(DEVMODEA));
  }
  auto* given = devmode.empty() ? nullptr : reinterpret_cast<DEVMODEA*>(devmode.data());

  HANDLE printer = nullptr;
  if (!OpenPrinterA(kPrinter, &printer, nullptr)) return 0;
  DWORD needed = 0;
  GetPrinterA(printer, 2, nullptr, 0, &needed);
  if (needed > 0 && needed < (1u << 20)) {
    std::vector<BYTE> info(needed);
    if (!GetPrinterA(printer, 2, info.data(), needed, &needed)) std::abort();
  }
  const LONG full = DocumentPropertiesA(nullptr, printer, kPrinter, nullptr, nullptr, 0);
  if (full > 0) {
    std::vector<BYTE> out(static_cast<size_t>(full));
    DocumentPropertiesA(nullptr, printer, kPrinter, reinterpret_cast<DEVMODEA*>(out.data()), given,
                        DM_OUT_BUFFER | (given ? DM_IN_BUFFER : 0));
    capability(DC_PAPERS, sizeof(WORD), given);
    capability(DC_PAPERNAMES, 64, given);
    capability(DC_PAPERSIZE, sizeof(POINT), given);
    capability(DC_BINS, sizeof(WORD), given);
    capability(DC_BINNAMES, 24, given);
    capability(DC_ENUMRESOLUTIONS, 2 * sizeof(LONG), given);
    HDC dc = CreateDCA(nullptr, kPrinter, nullptr, reinterpret_cast<DEVMODEA*>(out.data()));
    if (dc) DeleteDC(dc);
  }
  ClosePrinter(printer);
  return 0;
}
