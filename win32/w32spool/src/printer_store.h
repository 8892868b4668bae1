// The printer descriptions of the registry store, as the printing calls use
// them.
#pragma once

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "w32spool/w32spool.h"

namespace zun::spool {

enum class PrinterKind { Pdf, Png, Cups };

struct Paper {
  short code;
  std::string name;   // CP932
  int width, length;  // tenths of a millimetre, portrait
  std::string media;  // a CUPS queue's PWG media name; empty for the store's papers
};

struct Bin {
  short code;
  std::string name;  // CP932
  std::string source;  // a CUPS queue's media-source keyword; empty for the store's bins
};

struct Resolution {
  int x, y;  // dots an inch
};

struct PrinterDescription {
  std::string name, driver, port, comment, location, outputFolder;
  std::string cupsServer;  // a CUPS queue's server (host[:port] or socket); empty: libcups's default
  PrinterKind kind = PrinterKind::Pdf;
  std::vector<Paper> papers;
  std::vector<Bin> bins;
  std::vector<Resolution> resolutions;
  bool duplex = false, color = false;
  int offsetX = 0, offsetY = 0;  // unprintable margin, tenths of a millimetre
  int maxCopies = 999;
  short defaultPaper = DMPAPER_A4;
  short defaultBin = DMBIN_AUTO;
};

// A registry key opened for reading, closed when it goes.
class RegistryKey {
 public:
  RegistryKey(HKEY root, const std::string& path) {
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key_) != ERROR_SUCCESS) key_ = nullptr;
  }
  ~RegistryKey() {
    if (key_) RegCloseKey(key_);
  }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  explicit operator bool() const { return key_ != nullptr; }
  HKEY get() const { return key_; }

  std::optional<std::string> text(const char* name) const {
    char value[2048];
    DWORD size = sizeof(value), type = 0;
    if (RegQueryValueExA(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
      return std::nullopt;
    return std::string(value, strnlen(value, size));
  }
  std::optional<DWORD> number(const char* name) const {
    DWORD value = 0, size = sizeof(value), type = 0;
    if (RegQueryValueExA(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
      return std::nullopt;
    return value;
  }

 private:
  HKEY key_ = nullptr;
};

// The size of the private block a device mode of these printers carries.
constexpr WORD kDriverExtra = 8;
constexpr WORD kDriverVersion = 0x0100;

// The names of the printers of the store, in the store's order.
std::vector<std::string> printerNames();
// The description of a printer; nothing (last error ERROR_INVALID_PRINTER_NAME)
// when the store has no such printer.
std::optional<PrinterDescription> loadPrinter(const std::string& name);
// Empty lists take the defaults of a page printer, and defaults the lists
// lack take A4 (else the first paper) and Auto (else the first bin).
void completeDescription(PrinterDescription& p);
// The queues of the CUPS server of the settings (the printers key's value
// "CUPS Server", else libcups's default; "CUPS Queues" 0 lists none), and
// the description of one; nothing when the server lacks it or cannot be
// reached.
std::vector<std::string> cupsQueueNames();
std::optional<PrinterDescription> loadCupsQueue(const std::string& name);
// The name of the default printer, empty when none is set.
std::string defaultPrinterName();
// Makes a printer of the store the default one; FALSE with the last error set.
bool setDefaultPrinter(const PrinterDescription& printer);

const Paper* findPaper(const PrinterDescription& p, short code);
const Bin* findBin(const PrinterDescription& p, short code);
// The printer's default device mode, with its private block when room follows.
DEVMODEA defaultDevmode(const PrinterDescription& p);
// A caller's device mode as far as its own size reaches (older records are
// shorter; the fields beyond count as not named); false for a size too
// small to hold the fields.
bool readDevmode(const DEVMODEA* in, DEVMODEA& out);
// Merges the fields a device mode names and the printer supports into a base.
void mergeDevmode(const PrinterDescription& p, const DEVMODEA& in, DEVMODEA& base);

// Text in UTF-8 source form as the system holds it (CP932).
std::string toCp932(const char* utf8);

}  // namespace zun::spool

namespace zun::spool {

// Fills the private block that follows a device mode of these printers.
void fillDriverExtra(BYTE* extra);

struct RawJob;

// A printer handle: the printer it names, the device mode it was opened
// with (the printer's default unless OpenPrinterA was given one) and the
// document the spooler calls write through it.
struct OpenedPrinter {
  PrinterDescription printer;
  DEVMODEA devmode;
  std::shared_ptr<RawJob> job;
};
// Sends a raw document (the caller's page language) to a CUPS queue as one
// job with the device mode's copies, sides, media and bin; false with the
// last error set.
bool printRawOnQueue(const PrinterDescription& p, const DEVMODEA& dm, const std::string& docName,
                     const std::string& path);
// Job numbers count up per process, shared by raw and DC documents.
DWORD nextJobId();
// A port that names a file rather than a device ("PDF:", "CUPS:<queue>").
bool isFilePort(const std::string& port);
// The printer's output folder (the temporary folder when it names none),
// ending in a separator.
std::string outputFolder(const PrinterDescription& p);
// "<document>-<yyyymmdd>-<hhmmss>-<job><ending>" in the output folder;
// characters a file name cannot hold become '_'.
std::string documentOutputPath(const PrinterDescription& p, const char* docName, DWORD id, const char* ending);
// A raw document's output: its own output file, else the port's file,
// else its document path with ".pdf".
std::string rawOutputPath(const PrinterDescription& p, const DOC_INFO_1A& doc, DWORD id);
// Ends a document left open on a handle that is being closed, deleting
// its partial output.
void abandonJob(RawJob& job);
std::shared_ptr<RawJob> newRawJob();
// The printer behind a handle; nothing (last error ERROR_INVALID_HANDLE)
// for a handle that is not an open printer.
std::optional<OpenedPrinter> openedPrinter(HANDLE handle);

}  // namespace zun::spool
