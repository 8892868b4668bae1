// Printer handles, printer information records, enumeration and the default
// printer.
#include <strings.h>

#include <cstring>
#include <iterator>
#include <map>
#include <mutex>

#include "printer_store.h"

namespace zun::spool {

namespace {

constexpr DWORD kNotSelectedTimeout = 15000;  // milliseconds, as the printer ports list them
constexpr DWORD kRetryTimeout = 45000;

std::mutex& handleMutex() {
  static std::mutex m;
  return m;
}
// Handle numbers fit in 32 bits and keep clear of other handle kinds.
std::map<uintptr_t, OpenedPrinter>& handles() {
  static std::map<uintptr_t, OpenedPrinter> table;
  return table;
}
uintptr_t nextHandle() {
  static uintptr_t next = 0x6A000;
  return next += 4;
}

std::string computerName() {
  char name[256] = {};
  DWORD size = sizeof(name);
  if (!GetComputerNameA(name, &size)) return "";
  return std::string(name, size);
}

// Splits "\\server\printer" into its parts; a server that is not this
// computer answers false.
bool stripLocalServer(std::string& name, std::string& server) {
  if (name.rfind("\\\\", 0) != 0) return true;
  const size_t slash = name.find('\\', 2);
  server = name.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
  if (strcasecmp(server.c_str(), computerName().c_str()) != 0) return false;
  name = slash == std::string::npos ? "" : name.substr(slash + 1);
  return true;
}

bool knownDatatype(const char* type) {
  return !type || strcasecmp(type, "RAW") == 0 || strcasecmp(type, "NT EMF 1.008") == 0;
}

// Lays printer records out in a caller's buffer: the records first, then
// the device modes and strings they point to. Without room it only counts.
class Packer {
 public:
  Packer(BYTE* base, size_t capacity, size_t records) : base_(base), capacity_(capacity), used_(records) {}
  bool writing() const { return base_ != nullptr; }
  size_t used() const { return used_; }

  LPSTR text(const std::string& s) {
    BYTE* at = reserve(s.size() + 1, 1);
    if (at) std::memcpy(at, s.c_str(), s.size() + 1);
    return reinterpret_cast<LPSTR>(at);
  }
  LPDEVMODEA devmode(const DEVMODEA& dm) {
    BYTE* at = reserve(sizeof(DEVMODEA) + kDriverExtra, alignof(DEVMODEA));
    if (!at) return nullptr;
    std::memcpy(at, &dm, sizeof(DEVMODEA));
    fillDriverExtra(at + sizeof(DEVMODEA));
    return reinterpret_cast<LPDEVMODEA>(at);
  }
  template <class Record>
  void place(size_t index, const Record& r) {
    if (writing()) std::memcpy(base_ + index * sizeof(Record), &r, sizeof(Record));
  }

 private:
  BYTE* reserve(size_t size, size_t align) {
    used_ = (used_ + align - 1) / align * align;
    BYTE* at = writing() ? base_ + used_ : nullptr;
    used_ += size;
    return used_ <= capacity_ || !writing() ? at : nullptr;
  }
  BYTE* base_;
  size_t capacity_;
  size_t used_;
};

struct Listing {
  const PrinterDescription* printer;
  const DEVMODEA* devmode;
  std::string server;  // "\\name" when the caller named this computer
};

DWORD attributesOf(const PrinterDescription& p) {
  DWORD a = PRINTER_ATTRIBUTE_LOCAL;
  if (strcasecmp(p.name.c_str(), defaultPrinterName().c_str()) == 0) a |= PRINTER_ATTRIBUTE_DEFAULT;
  return a;
}

std::string fullName(const Listing& l) {
  return l.server.empty() ? l.printer->name : l.server + "\\" + l.printer->name;
}

LPSTR textOrNull(Packer& pk, const std::string& s) { return s.empty() ? nullptr : pk.text(s); }

void packLevel1(Packer& pk, size_t i, const Listing& l) {
  PRINTER_INFO_1A r{};
  r.Flags = PRINTER_ENUM_ICON8;
  r.pDescription = pk.text(fullName(l) + "," + l.printer->driver + "," + l.printer->location);
  r.pName = pk.text(fullName(l));
  r.pComment = pk.text(l.printer->comment);
  pk.place(i, r);
}

void packLevel2(Packer& pk, size_t i, const Listing& l) {
  const PrinterDescription& p = *l.printer;
  PRINTER_INFO_2A r{};
  r.pServerName = textOrNull(pk, l.server);
  r.pPrinterName = pk.text(fullName(l));
  r.pShareName = pk.text("");
  r.pPortName = pk.text(p.port);
  r.pDriverName = pk.text(p.driver);
  r.pComment = pk.text(p.comment);
  r.pLocation = pk.text(p.location);
  r.pDevMode = pk.devmode(*l.devmode);
  r.pSepFile = pk.text("");
  r.pPrintProcessor = pk.text("winprint");
  r.pDatatype = pk.text("RAW");
  r.pParameters = pk.text("");
  r.Attributes = attributesOf(p);
  r.Priority = 1;
  pk.place(i, r);
}

void packLevel4(Packer& pk, size_t i, const Listing& l) {
  PRINTER_INFO_4A r{};
  r.pPrinterName = pk.text(fullName(l));
  r.pServerName = textOrNull(pk, l.server);
  r.Attributes = attributesOf(*l.printer);
  pk.place(i, r);
}

void packLevel5(Packer& pk, size_t i, const Listing& l) {
  PRINTER_INFO_5A r{};
  r.pPrinterName = pk.text(fullName(l));
  r.pPortName = pk.text(l.printer->port);
  r.Attributes = attributesOf(*l.printer);
  r.DeviceNotSelectedTimeout = kNotSelectedTimeout;
  r.TransmissionRetryTimeout = kRetryTimeout;
  pk.place(i, r);
}

size_t recordSize(DWORD level) {
  switch (level) {
    case 1:
      return sizeof(PRINTER_INFO_1A);
    case 2:
      return sizeof(PRINTER_INFO_2A);
    case 4:
      return sizeof(PRINTER_INFO_4A);
    case 5:
      return sizeof(PRINTER_INFO_5A);
    default:
      return 0;
  }
}

void packRecords(Packer& pk, DWORD level, const std::vector<Listing>& list) {
  for (size_t i = 0; i < list.size(); ++i) switch (level) {
      case 1:
        packLevel1(pk, i, list[i]);
        break;
      case 2:
        packLevel2(pk, i, list[i]);
        break;
      case 4:
        packLevel4(pk, i, list[i]);
        break;
      default:
        packLevel5(pk, i, list[i]);
        break;
    }
}

// Measures, then fills the caller's buffer when it is large enough.
bool packInto(DWORD level, const std::vector<Listing>& list, LPBYTE buffer, DWORD size, LPDWORD needed) {
  const size_t records = recordSize(level) * list.size();
  Packer measure(nullptr, 0, records);
  packRecords(measure, level, list);
  *needed = list.empty() ? 0 : static_cast<DWORD>(measure.used());
  if (*needed > size || (*needed > 0 && !buffer)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  if (list.empty()) return true;
  Packer fill(buffer, size, records);
  packRecords(fill, level, list);
  return true;
}

}  // namespace

std::optional<OpenedPrinter> openedPrinter(HANDLE handle) {
  std::lock_guard<std::mutex> lock(handleMutex());
  auto it = handles().find(reinterpret_cast<uintptr_t>(handle));
  if (it == handles().end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return std::nullopt;
  }
  return it->second;
}

}  // namespace zun::spool

using namespace zun::spool;

W32API BOOL WINAPI OpenPrinterA(LPSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSA pDefault) {
  if (ZunTestCallFails("OpenPrinterA")) return FALSE;
  if (!phPrinter || !pPrinterName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *phPrinter = nullptr;
  if (pDefault && !knownDatatype(pDefault->pDatatype)) {
    SetLastError(ERROR_INVALID_DATATYPE);
    return FALSE;
  }
  std::string name = pPrinterName, server;
  if (!stripLocalServer(name, server)) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  auto printer = loadPrinter(name);
  if (!printer) return FALSE;
  OpenedPrinter opened{*printer, defaultDevmode(*printer), newRawJob()};
  DEVMODEA in;
  if (pDefault && pDefault->pDevMode && readDevmode(pDefault->pDevMode, in)) mergeDevmode(*printer, in, opened.devmode);
  std::lock_guard<std::mutex> lock(handleMutex());
  const uintptr_t handle = nextHandle();
  handles().emplace(handle, std::move(opened));
  *phPrinter = reinterpret_cast<HANDLE>(handle);
  return TRUE;
}

W32API BOOL WINAPI ClosePrinter(HANDLE hPrinter) {
  std::shared_ptr<RawJob> job;
  {
    std::lock_guard<std::mutex> lock(handleMutex());
    auto it = handles().find(reinterpret_cast<uintptr_t>(hPrinter));
    if (it == handles().end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    job = it->second.job;
    handles().erase(it);
  }
  abandonJob(*job);
  return TRUE;
}

W32API BOOL WINAPI GetPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
  if (!pcbNeeded) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *pcbNeeded = 0;
  auto opened = openedPrinter(hPrinter);
  if (!opened) return FALSE;
  if (recordSize(Level) == 0) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  // Level 2 carries the printer's own default device mode, not the one
  // this handle was opened with.
  const DEVMODEA printerDefault = defaultDevmode(opened->printer);
  const std::vector<Listing> one{{&opened->printer, &printerDefault, ""}};
  return packInto(Level, one, pPrinter, cbBuf, pcbNeeded) ? TRUE : FALSE;
}

W32API BOOL WINAPI EnumPrintersA(DWORD Flags, LPSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                                 LPDWORD pcbNeeded, LPDWORD pcReturned) {
  if (!pcbNeeded || !pcReturned) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *pcbNeeded = 0;
  *pcReturned = 0;
  if (recordSize(Level) == 0) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  // A name is only looked at with PRINTER_ENUM_NAME: this computer's name
  // lists its printers under that server name; another server is unknown.
  std::string server;
  if ((Flags & PRINTER_ENUM_NAME) && Name && *Name) {
    std::string rest = Name;
    if (rest.rfind("\\\\", 0) != 0 || !stripLocalServer(rest, server) || !rest.empty()) {
      SetLastError(ERROR_INVALID_NAME);
      return FALSE;
    }
    server = "\\\\" + server;
  }
  // Every printer of the store is a local one; there are no connections to
  // other servers.
  const bool local = Flags & (PRINTER_ENUM_LOCAL | PRINTER_ENUM_NAME | PRINTER_ENUM_DEFAULT);
  std::vector<PrinterDescription> printers;
  std::vector<DEVMODEA> modes;
  if (local) {
    const std::string defaultName = defaultPrinterName();
    for (const std::string& n : printerNames()) {
      if ((Flags & PRINTER_ENUM_DEFAULT) && !(Flags & (PRINTER_ENUM_LOCAL | PRINTER_ENUM_NAME)) &&
          strcasecmp(n.c_str(), defaultName.c_str()) != 0)
        continue;
      if (auto p = loadPrinter(n)) printers.push_back(std::move(*p));
    }
  }
  for (const PrinterDescription& p : printers) modes.push_back(defaultDevmode(p));
  std::vector<Listing> list;
  for (size_t i = 0; i < printers.size(); ++i) list.push_back({&printers[i], &modes[i], server});
  if (!packInto(Level, list, pPrinterEnum, cbBuf, pcbNeeded)) return FALSE;
  *pcReturned = static_cast<DWORD>(list.size());
  return TRUE;
}

W32API BOOL WINAPI GetDefaultPrinterA(LPSTR pszBuffer, LPDWORD pcchBuffer) {
  if (!pcchBuffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string name = defaultPrinterName();
  if (name.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  const DWORD needed = static_cast<DWORD>(name.size() + 1);
  if (!pszBuffer || *pcchBuffer < needed) {
    *pcchBuffer = needed;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(pszBuffer, name.c_str(), needed);
  *pcchBuffer = needed;
  return TRUE;
}

// No name makes the first printer of the store the default, as Windows
// picks one when the default goes away.
W32API BOOL WINAPI SetDefaultPrinterA(LPCSTR pszPrinter) {
  std::string name = pszPrinter ? pszPrinter : "";
  if (name.empty()) {
    const auto names = printerNames();
    if (names.empty()) {
      SetLastError(ERROR_INVALID_PRINTER_NAME);
      return FALSE;
    }
    name = names.front();
  }
  auto printer = loadPrinter(name);
  if (!printer) return FALSE;
  return setDefaultPrinter(*printer) ? TRUE : FALSE;
}

W32API BOOL WINAPI EnumPrintProcessorDatatypesA(LPSTR pName, LPSTR pPrintProcessorName, DWORD Level, LPBYTE pDatatypes,
                                                DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
  if (!pcbNeeded || !pcReturned) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *pcbNeeded = 0;
  *pcReturned = 0;
  std::string server = pName ? pName : "", rest = server + "\\x";
  if (!server.empty() && !stripLocalServer(rest, server)) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  if (!pPrintProcessorName || strcasecmp(pPrintProcessorName, "winprint") != 0) {
    SetLastError(ERROR_UNKNOWN_PRINTPROCESSOR);
    return FALSE;
  }
  if (Level != 1) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  static const char* const kTypes[] = {"RAW", "NT EMF 1.008"};
  const size_t records = sizeof(DATATYPES_INFO_1A) * std::size(kTypes);
  auto pack = [&](Packer& pk) {
    for (size_t i = 0; i < std::size(kTypes); ++i) pk.place(i, DATATYPES_INFO_1A{pk.text(kTypes[i])});
  };
  Packer measure(nullptr, 0, records);
  pack(measure);
  *pcbNeeded = static_cast<DWORD>(measure.used());
  if (!pDatatypes || cbBuf < *pcbNeeded) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  Packer fill(pDatatypes, cbBuf, records);
  pack(fill);
  *pcReturned = static_cast<DWORD>(std::size(kTypes));
  return TRUE;
}

namespace {

// This library's module file, as the layer names it (a drive path).
std::string driverFile() {
  char path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameA(GetModuleHandleA("winspool.drv"), path, sizeof(path));
  return std::string(path, n < sizeof(path) ? n : 0);
}

void packDriver(Packer& pk, DWORD level, const PrinterDescription& p, const std::string& file) {
  if (level == 1) {
    pk.place(0, DRIVER_INFO_1A{pk.text(p.driver)});
    return;
  }
  DRIVER_INFO_3A r{};
  r.cVersion = 3;
  r.pName = pk.text(p.driver);
  r.pEnvironment = pk.text("Windows NT x86");
  r.pDriverPath = pk.text(file);
  r.pDataFile = pk.text(file);
  r.pConfigFile = pk.text(file);
  if (level == 2) {
    DRIVER_INFO_2A two{r.cVersion, r.pName, r.pEnvironment, r.pDriverPath, r.pDataFile, r.pConfigFile};
    pk.place(0, two);
    return;
  }
  r.pHelpFile = pk.text("");
  r.pDependentFiles = pk.text(std::string(1, '\0'));
  r.pDefaultDataType = pk.text("RAW");
  pk.place(0, r);
}

}  // namespace

W32API BOOL WINAPI GetPrinterDriverA(HANDLE hPrinter, LPSTR, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                                     LPDWORD pcbNeeded) {
  if (!pcbNeeded) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *pcbNeeded = 0;
  auto opened = openedPrinter(hPrinter);
  if (!opened) return FALSE;
  const size_t record = Level == 1   ? sizeof(DRIVER_INFO_1A)
                        : Level == 2 ? sizeof(DRIVER_INFO_2A)
                        : Level == 3 ? sizeof(DRIVER_INFO_3A)
                                     : 0;
  if (record == 0) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  const std::string file = driverFile();
  Packer measure(nullptr, 0, record);
  packDriver(measure, Level, opened->printer, file);
  *pcbNeeded = static_cast<DWORD>(measure.used());
  if (!pDriverInfo || cbBuf < *pcbNeeded) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  Packer fill(pDriverInfo, cbBuf, record);
  packDriver(fill, Level, opened->printer, file);
  return TRUE;
}
