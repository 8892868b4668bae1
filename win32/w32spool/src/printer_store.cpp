// Printer descriptions: one key per printer under the printers key of the
// machine root, with optional values that override the defaults of a page
// printer (see docs/printing.md).
#include "printer_store.h"

#include <strings.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace zun::spool {

namespace {

// printerNames enumerates the sub-keys of this path and loadPrinter appends a name to it, both
// under HKEY_LOCAL_MACHINE, so a listed name can be opened again.
constexpr char kPrintersKey[] = "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers";

// Empty parts are dropped: "a;;b;" gives "a" and "b", and an empty text gives no parts. Callers
// may therefore use back() on a part, but a missing field lowers the field count instead of
// showing up as an empty string.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find(separator, start), text.size());
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The number must run to the end of the text and fit a short, so callers can narrow codes without
// loss: "12" passes, "12mm" and "40000" fail. On failure out keeps its value.
bool parseInt(const std::string& text, int& out) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0' || v < -32768 || v > 32767) return false;
  out = static_cast<int>(v);
  return true;
}

// Sizes are width, then length, in tenths of a millimetre: A4 is 2100 by 2970. Names are held in
// code page 932, hence the conversion of the postcard's.
std::vector<Paper> standardPapers() {
  return {
      {DMPAPER_A3, "A3", 2970, 4200, ""},       {DMPAPER_A4, "A4", 2100, 2970, ""},
      {DMPAPER_A5, "A5", 1480, 2100, ""},       {DMPAPER_B4, "B4", 2570, 3640, ""},
      {DMPAPER_B5, "B5", 1820, 2570, ""},       {DMPAPER_LETTER, "Letter", 2159, 2794, ""},
      {DMPAPER_LEGAL, "Legal", 2159, 3556, ""}, {DMPAPER_JAPANESE_POSTCARD, toCp932("はがき"), 1000, 1480, ""},
  };
}

std::vector<Bin> standardBins() {
  return {{DMBIN_AUTO, "Auto", ""}, {DMBIN_UPPER, "Tray1", ""}, {DMBIN_MANUAL, "Manual", ""}};
}

// "code,name,width,length;..." in tenths of a millimetre.
std::vector<Paper> parsePapers(const std::string& text) {
  std::vector<Paper> papers;
  for (const std::string& item : split(text, ';')) {
    const auto f = split(item, ',');
    int code = 0, w = 0, l = 0;
    // A malformed item is skipped and the others are kept. As split drops empty fields,
    // "9,,2100,2970" has three fields and is skipped too. The name is cut to leave room for a
    // terminator in a CCHPAPERNAME field.
    if (f.size() == 4 && parseInt(f[0], code) && parseInt(f[2], w) && parseInt(f[3], l) && code > 0 && w > 0 && l > 0)
      papers.push_back({static_cast<short>(code), f[1].substr(0, CCHPAPERNAME - 1), w, l, ""});
  }
  return papers;
}

// "code,name;..."; "code," is a bin without a name, which some drivers
// count among their bins but leave out of their bin names.
std::vector<Bin> parseBins(const std::string& text) {
  std::vector<Bin> bins;
  for (const std::string& item : split(text, ';')) {
    const auto f = split(item, ',');
    int code = 0;
    // "15,Tray" has two fields. Both "15," and "15" split into one, so the nameless form is
    // recognised by the item's trailing comma, and a bare "15" is skipped.
    if (f.size() == 2 && parseInt(f[0], code) && code > 0)
      bins.push_back({static_cast<short>(code), f[1].substr(0, CCHBINNAME - 1), ""});
    else if (f.size() == 1 && item.back() == ',' && parseInt(f[0], code) && code > 0)
      bins.push_back({static_cast<short>(code), "", ""});
  }
  return bins;
}

// "600x600;300" (one number: the same both ways).
std::vector<Resolution> parseResolutions(const std::string& text) {
  std::vector<Resolution> list;
  for (const std::string& item : split(text, ';')) {
    const auto f = split(item, 'x');
    int x = 0, y = 0;
    // "300" becomes 300 by 300, and so does "300x", whose empty second field split drops. The
    // separator is a lower-case x: "600X600" stays one field, which parseInt refuses.
    if (f.size() == 1 && parseInt(f[0], x) && x > 0) list.push_back({x, x});
    if (f.size() == 2 && parseInt(f[0], x) && parseInt(f[1], y) && x > 0 && y > 0) list.push_back({x, y});
  }
  return list;
}

// An explicit kind wins over the port. Otherwise the text before the port's first colon decides,
// so "CUPS:office" gives Cups, while a port such as "C:\out.prn" gives "C" and falls through to
// Pdf.
PrinterKind kindOf(const std::optional<std::string>& kind, const std::string& port) {
  const std::string k = kind ? *kind : port.substr(0, port.find(':'));
  if (strcasecmp(k.c_str(), "PNG") == 0) return PrinterKind::Png;
  if (strcasecmp(k.c_str(), "CUPS") == 0) return PrinterKind::Cups;
  return PrinterKind::Pdf;
}

// At most size - 1 bytes are copied over a zeroed field, so the result is terminated and carries
// no stale bytes; size must be at least 1.
void copyName(BYTE* field, size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

}  // namespace

// The length -1 makes both conversions count the terminator, which m - 1 takes off again. A text
// that does not fit 256 wide characters with its terminator makes the first call return 0, and the
// result is then empty.
std::string toCp932(const char* utf8) {
  WCHAR wide[256];
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, 256);
  char out[512];
  const int m = WideCharToMultiByte(932, 0, wide, n, out, sizeof(out), nullptr, nullptr);
  return std::string(out, static_cast<size_t>(m > 0 ? m - 1 : 0));
}

std::vector<std::string> printerNames() {
  std::vector<std::string> names;
  RegistryKey root(HKEY_LOCAL_MACHINE, kPrintersKey);
  char name[256];
  for (DWORD i = 0; root; ++i) {
    // RegEnumKeyExA takes the buffer's capacity in size and returns the name's length there, so it
    // has to be reset for each key.
    DWORD size = sizeof(name);
    if (RegEnumKeyExA(root.get(), i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, size);
  }
  // The queues of the CUPS server follow, unless the store has a printer of that name.
  for (const std::string& queue : cupsQueueNames()) {
    // The comparison ignores case, and the store's entry wins, matching the order in which
    // loadPrinter looks a name up.
    auto same = [&](const std::string& n) { return strcasecmp(n.c_str(), queue.c_str()) == 0; };
    if (std::none_of(names.begin(), names.end(), same)) names.push_back(queue);
  }
  return names;
}

std::optional<PrinterDescription> loadPrinter(const std::string& name) {
  // A name with a backslash is a server's printer ("\\server\name") or a
  // path into the store; neither names a local printer.
  if (name.empty() || name.find('\\') != std::string::npos) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return std::nullopt;
  }
  RegistryKey key(HKEY_LOCAL_MACHINE, std::string(kPrintersKey) + "\\" + name);
  if (!key) {
    // A queue is returned as loadCupsQueue built it; the completeDescription call at the end is
    // reached by store printers only.
    if (auto queue = loadCupsQueue(name)) return queue;
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return std::nullopt;
  }
  PrinterDescription p;
  // The store's own spelling of the name, whatever case the caller used.
  p.name = key.text("Name").value_or(name);
  // A stored Name may differ from the key's name in case only. If the key "Laser" says "Office",
  // the caller's "Laser" is kept, so that p.name still opens this key.
  if (strcasecmp(p.name.c_str(), name.c_str()) != 0) p.name = name;
  p.port = key.text("Port").value_or("PDF:");
  p.driver = key.text("Printer Driver").value_or(p.name);
  p.comment = key.text("Comment").value_or("");
  p.location = key.text("Location").value_or("");
  p.outputFolder = key.text("Output Folder").value_or("");
  p.cupsServer = key.text("CUPS Server").value_or("");
  p.kind = kindOf(key.text("Kind"), p.port);
  // A list that is absent, or whose items were all refused, stays empty here and gets the standard
  // entries from completeDescription.
  if (auto t = key.text("Papers")) p.papers = parsePapers(*t);
  if (auto t = key.text("Bins")) p.bins = parseBins(*t);
  if (auto t = key.text("Resolutions")) p.resolutions = parseResolutions(*t);
  p.duplex = key.number("Duplex").value_or(0) != 0;
  p.color = key.number("Color").value_or(1) != 0;
  // Offsets are tenths of a millimetre, held like paper sizes to what a
  // DEVMODE's short fields can say.
  auto offset = [&](const char* name) {
    // The cast to LONG restores the sign of a negative offset stored as a DWORD: 0xFFFFFFF6
    // becomes -10, where the unsigned value would be clamped to 32767.
    return static_cast<int>(std::clamp<long long>(static_cast<LONG>(key.number(name).value_or(0)), -32768, 32767));
  };
  p.offsetX = offset("Offset X");
  p.offsetY = offset("Offset Y");
  // The cap is what dmCopies, a short, can hold. The lower bound of 1 also matters to callers that
  // clamp a copy count between 1 and maxCopies.
  p.maxCopies = static_cast<int>(std::min<DWORD>(key.number("Max Copies").value_or(999), 32767));
  if (p.maxCopies < 1) p.maxCopies = 1;
  p.defaultPaper = static_cast<short>(key.number("Default Paper").value_or(DMPAPER_A4));
  p.defaultBin = static_cast<short>(key.number("Default Bin").value_or(DMBIN_AUTO));
  completeDescription(p);
  return p;
}

// Afterwards no list is empty and both defaults name listed entries, which defaultDevmode relies
// on. The lists must be filled first, since the fallbacks call front(): with only A3 listed and A4
// as default, the default becomes A3.
void completeDescription(PrinterDescription& p) {
  if (p.papers.empty()) p.papers = standardPapers();
  if (p.bins.empty()) p.bins = standardBins();
  if (p.resolutions.empty()) p.resolutions = {{600, 600}, {300, 300}};
  if (!findPaper(p, p.defaultPaper)) p.defaultPaper = findPaper(p, DMPAPER_A4) ? DMPAPER_A4 : p.papers.front().code;
  if (!findBin(p, p.defaultBin)) p.defaultBin = findBin(p, DMBIN_AUTO) ? DMBIN_AUTO : p.bins.front().code;
}

std::string defaultPrinterName() {
  char device[1024] = {};
  GetProfileStringA("windows", "device", "", device, sizeof(device));
  const std::string text(device);
  // The entry reads "name,driver,port", as setDefaultPrinter writes it, so "Office,winspool,PDF:"
  // gives "Office". Without an entry the result is empty.
  return text.substr(0, text.find(','));
}

bool setDefaultPrinter(const PrinterDescription& printer) {
  const std::string value = printer.name + ",winspool," + printer.port;
  return WriteProfileStringA("windows", "device", value.c_str()) != FALSE;
}

// The pointer refers into p.papers and is valid only until that list changes. The first entry with
// the code wins; none gives null.
const Paper* findPaper(const PrinterDescription& p, short code) {
  for (const Paper& paper : p.papers)
    if (paper.code == code) return &paper;
  return nullptr;
}

const Bin* findBin(const PrinterDescription& p, short code) {
  for (const Bin& bin : p.bins)
    if (bin.code == code) return &bin;
  return nullptr;
}

// The description must have been through completeDescription or be equally complete: the default
// paper is dereferenced unchecked and the first resolution listed becomes the default one.
DEVMODEA defaultDevmode(const PrinterDescription& p) {
  DEVMODEA dm{};
  copyName(dm.dmDeviceName, sizeof(dm.dmDeviceName), p.name);
  dm.dmSpecVersion = DM_SPECVERSION;
  dm.dmDriverVersion = kDriverVersion;
  dm.dmSize = sizeof(DEVMODEA);
  // The extra bytes are announced here but are not part of the returned structure. Whoever hands
  // it out needs a buffer of sizeof(DEVMODEA) + kDriverExtra.
  dm.dmDriverExtra = kDriverExtra;
  dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_SCALE | DM_COPIES |
                DM_DEFAULTSOURCE | DM_PRINTQUALITY | DM_COLOR | DM_YRESOLUTION | DM_TTOPTION | DM_COLLATE |
                DM_FORMNAME | (p.duplex ? DM_DUPLEX : 0);
  const Paper& paper = *findPaper(p, p.defaultPaper);
  dm.dmOrientation = DMORIENT_PORTRAIT;
  dm.dmPaperSize = paper.code;
  dm.dmPaperWidth = static_cast<short>(paper.width);
  dm.dmPaperLength = static_cast<short>(paper.length);
  dm.dmScale = 100;
  dm.dmCopies = 1;
  dm.dmDefaultSource = p.defaultBin;
  dm.dmPrintQuality = static_cast<short>(p.resolutions.front().x);
  dm.dmYResolution = static_cast<short>(p.resolutions.front().y);
  dm.dmColor = p.color ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
  dm.dmDuplex = DMDUP_SIMPLEX;
  dm.dmTTOption = DMTT_DOWNLOAD;
  dm.dmCollate = DMCOLLATE_FALSE;
  copyName(dm.dmFormName, sizeof(dm.dmFormName), paper.name);
  return dm;
}

namespace {

void setPaper(const Paper& paper, DEVMODEA& dm) {
  dm.dmPaperSize = paper.code;
  dm.dmPaperWidth = static_cast<short>(paper.width);
  dm.dmPaperLength = static_cast<short>(paper.length);
  copyName(dm.dmFormName, sizeof(dm.dmFormName), paper.name);
}

bool supportsResolution(const PrinterDescription& p, int x, int y) {
  for (const Resolution& r : p.resolutions)
    if (r.x == x && r.y == y) return true;
  return false;
}

}  // namespace

// Shorter structures are accepted if they reach through dmCollate; fields beyond dmSize read as
// zero. DM_FORMNAME is cleared when the form name is not wholly covered, so mergeDevmode does not
// look up a partial name. The caller must ensure that dmSize bytes are readable.
bool readDevmode(const DEVMODEA* in, DEVMODEA& out) {
  if (in->dmSize < offsetof(DEVMODEA, dmCollate) + sizeof(short) || in->dmSize > 4096) return false;
  out = DEVMODEA{};
  std::memcpy(&out, in, std::min<size_t>(in->dmSize, sizeof(DEVMODEA)));
  if (in->dmSize < offsetof(DEVMODEA, dmFormName) + CCHFORMNAME) out.dmFields &= ~DWORD{DM_FORMNAME};
  return true;
}

// Values the printer cannot honour leave the base's value, as a driver keeps
// its settings valid; the fields the base holds stay named.
void mergeDevmode(const PrinterDescription& p, const DEVMODEA& in, DEVMODEA& base) {
  const DWORD f = in.dmFields;
  if ((f & DM_ORIENTATION) && (in.dmOrientation == DMORIENT_PORTRAIT || in.dmOrientation == DMORIENT_LANDSCAPE))
    base.dmOrientation = in.dmOrientation;
  // A paper code takes precedence over a form name, even when the code is unknown and the base's
  // paper stays.
  if (f & DM_PAPERSIZE) {
    if (const Paper* paper = findPaper(p, in.dmPaperSize)) setPaper(*paper, base);
  } else if (f & DM_FORMNAME) {
    const std::string form(reinterpret_cast<const char*>(in.dmFormName),
                           strnlen(reinterpret_cast<const char*>(in.dmFormName), CCHFORMNAME));
    for (const Paper& paper : p.papers)
      if (strcasecmp(paper.name.c_str(), form.c_str()) == 0) setPaper(paper, base);
  }
  // A size of its own, in tenths of a millimetre, makes the paper a user size.
  const bool width = (f & DM_PAPERWIDTH) && in.dmPaperWidth > 0;
  const bool length = (f & DM_PAPERLENGTH) && in.dmPaperLength > 0;
  // This follows the paper choice so that it can override it. A listed code ignores explicit
  // sizes. Without a code, a width of 1000 on an A4 base gives 1000 by 2970, marked DMPAPER_USER
  // with no form name.
  if ((width || length) && (!(f & DM_PAPERSIZE) || in.dmPaperSize == DMPAPER_USER || !findPaper(p, in.dmPaperSize))) {
    if (width) base.dmPaperWidth = in.dmPaperWidth;
    if (length) base.dmPaperLength = in.dmPaperLength;
    base.dmPaperSize = DMPAPER_USER;
    copyName(base.dmFormName, sizeof(base.dmFormName), "");
  }
  if ((f & DM_SCALE) && in.dmScale >= 1 && in.dmScale <= 400) base.dmScale = in.dmScale;
  // Too many copies are reduced rather than refused: 50 with a maximum of 10 gives 10. Zero or
  // less leaves the base's count.
  if ((f & DM_COPIES) && in.dmCopies >= 1) base.dmCopies = static_cast<short>(std::min<int>(in.dmCopies, p.maxCopies));
  if ((f & DM_DEFAULTSOURCE) && findBin(p, in.dmDefaultSource)) base.dmDefaultSource = in.dmDefaultSource;
  if (f & DM_PRINTQUALITY) {
    // Without DM_YRESOLUTION the quality counts for both directions. The pair is taken whole or
    // not at all, so the base never ends up with an unlisted mix.
    const int y = (f & DM_YRESOLUTION) ? in.dmYResolution : in.dmPrintQuality;
    if (supportsResolution(p, in.dmPrintQuality, y)) {
      base.dmPrintQuality = in.dmPrintQuality;
      base.dmYResolution = static_cast<short>(y);
    }
  }
  if ((f & DM_COLOR) && (in.dmColor == DMCOLOR_MONOCHROME || (in.dmColor == DMCOLOR_COLOR && p.color)))
    base.dmColor = in.dmColor;
  if ((f & DM_DUPLEX) && p.duplex && in.dmDuplex >= DMDUP_SIMPLEX && in.dmDuplex <= DMDUP_HORIZONTAL)
    base.dmDuplex = in.dmDuplex;
  if ((f & DM_TTOPTION) && in.dmTTOption >= DMTT_BITMAP && in.dmTTOption <= 3) base.dmTTOption = in.dmTTOption;
  if ((f & DM_COLLATE) && (in.dmCollate == DMCOLLATE_FALSE || in.dmCollate == DMCOLLATE_TRUE))
    base.dmCollate = in.dmCollate;
}

}  // namespace zun::spool

namespace zun::spool {

// The buffer must hold kDriverExtra bytes. The version is stored low byte first, whatever the
// machine's byte order.
void fillDriverExtra(BYTE* extra) {
  constexpr BYTE kTag[kDriverExtra] = {'Z', 'U', 'N', 'P', kDriverVersion & 0xFF, kDriverVersion >> 8, 0, 0};
  std::memcpy(extra, kTag, kDriverExtra);
}

}  // namespace zun::spool
