// The queues a CUPS server offers, as printers beside those of the store:
// each is described from the server's attributes for it (which the server
// makes from the queue's PPD when it has one): papers from media-supported
// with their sizes and margins, bins from media-source-supported, duplex from
// sides, colour from print-color-mode, resolutions from printer-resolution,
// the most copies from copies-supported, and the defaults of each.
#include <cups/cups.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cups_server.h"
#include "printer_store.h"

namespace zun::spool {

namespace {

constexpr char kPrintKey[] = "SYSTEM\\CurrentControlSet\\Control\\Print";
constexpr int kQueryTimeout = 5000;  // milliseconds: listing printers must not hang on a lost server

// The papers the system matches by code and name, with their exact sizes
// (a PPD's sizes in points come out a fraction off).
struct KnownMedia {
  const char* pwg;
  short code;
  const char* name;   // UTF-8
  int width, length;  // tenths of a millimetre
};

constexpr KnownMedia kKnownMedia[] = {
    {"iso_a3_297x420mm", DMPAPER_A3, "A3", 2970, 4200},
    {"iso_a4_210x297mm", DMPAPER_A4, "A4", 2100, 2970},
    {"iso_a5_148x210mm", DMPAPER_A5, "A5", 1480, 2100},
    {"jis_b4_257x364mm", DMPAPER_B4, "B4", 2570, 3640},
    {"jis_b5_182x257mm", DMPAPER_B5, "B5", 1820, 2570},
    {"na_letter_8.5x11in", DMPAPER_LETTER, "Letter", 2159, 2794},
    {"na_legal_8.5x14in", DMPAPER_LEGAL, "Legal", 2159, 3556},
    {"jpn_hagaki_100x148mm", DMPAPER_JAPANESE_POSTCARD, "はがき", 1000, 1480},
};

// Driver-defined codes, as Windows drivers number their own papers and bins.
constexpr short kFirstOwnPaper = DMPAPER_USER + 1;
constexpr short kFirstOwnBin = 256;  // DMBIN_USER

struct Server {
  std::string name;  // empty: libcups's default
  bool listed = true;
};

Server serverSetting() {
  RegistryKey key(HKEY_LOCAL_MACHINE, kPrintKey);
  Server s;
  if (!key) return s;
  s.name = key.text("CUPS Server").value_or("");
  s.listed = key.number("CUPS Queues").value_or(1) != 0;
  return s;
}

class Connection {
 public:
  explicit Connection(const std::string& server) : http_(connectCups(server, kQueryTimeout)) {}
  ~Connection() {
    if (http_) httpClose(http_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  http_t* get() const { return http_; }

 private:
  http_t* http_;
};

int tenthsOfHundredths(int hundredths) { return static_cast<int>(std::lround(hundredths / 10.0)); }

// A bin's code and name for a media-source keyword.
Bin binOf(const std::string& source, short& nextOwn) {
  if (source == "auto") return {DMBIN_AUTO, "Auto", source};
  if (source == "manual") return {DMBIN_MANUAL, "Manual", source};
  if (source.size() == 6 && source.compare(0, 5, "tray-") == 0 && source[5] >= '1' && source[5] <= '3')
    return {static_cast<short>(source[5] - '0'), "Tray" + source.substr(5), source};
  return {nextOwn++, source.substr(0, CCHBINNAME - 1), source};
}

void describePapers(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, PrinterDescription& p) {
  short nextOwn = kFirstOwnPaper;
  const int count = cupsGetDestMediaCount(http, dest, info, CUPS_MEDIA_FLAGS_DEFAULT);
  for (int i = 0; i < count; ++i) {
    cups_size_t size{};
    if (!cupsGetDestMediaByIndex(http, dest, info, i, CUPS_MEDIA_FLAGS_DEFAULT, &size) || size.width <= 0 ||
        size.length <= 0)
      continue;
    Paper paper{0, "", tenthsOfHundredths(size.width), tenthsOfHundredths(size.length), size.media};
    for (const KnownMedia& m : kKnownMedia)
      if (std::strcmp(m.pwg, size.media) == 0) paper = {m.code, toCp932(m.name), m.width, m.length, size.media};
    if (paper.code == 0) {
      paper.code = nextOwn++;
      paper.name = std::string(size.media).substr(0, CCHPAPERNAME - 1);
    }
    // Borderless variants of a size are listed again under the same name.
    if (std::none_of(p.papers.begin(), p.papers.end(), [&](const Paper& q) { return q.code == paper.code; }))
      p.papers.push_back(paper);
  }
  // The server's media-default; libcups's own default would fall back to
  // the first size listed.
  ipp_attribute_t* media = cupsFindDestDefault(http, dest, info, "media");
  const char* mediaName = media ? ippGetString(media, 0, nullptr) : nullptr;
  cups_size_t standard{};
  if (mediaName && cupsGetDestMediaByName(http, dest, info, mediaName, CUPS_MEDIA_FLAGS_DEFAULT, &standard)) {
    for (const Paper& paper : p.papers)
      if (paper.media == standard.media) p.defaultPaper = paper.code;
    p.offsetX = tenthsOfHundredths(standard.left);
    p.offsetY = tenthsOfHundredths(standard.top);
  }
}

// The media-source keyword of a PPD's InputSlot choice, as the server
// names its slots: "Tray2" is "tray-2", others lower case with '-' for
// what is not a letter or digit.
std::string sourceOfSlot(const std::string& slot) {
  if (slot.size() > 4 && strncasecmp(slot.c_str(), "tray", 4) == 0 &&
      std::all_of(slot.begin() + 4, slot.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return "tray-" + slot.substr(4);
  std::string out;
  for (char c : slot) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    out += alnum ? static_cast<char>(c | 0x20) : '-';
  }
  return out;
}

// The default slot of a queue's PPD ("*DefaultInputSlot: Tray2"), as a
// media-source keyword; empty when the queue has no PPD or names none.
std::string ppdDefaultSource(http_t* http, const char* queue) {
  FILE* ppd = std::tmpfile();
  if (!ppd) return {};
  std::string source;
  const std::string resource = std::string("/printers/") + queue + ".ppd";
  if (cupsGetFd(http, resource.c_str(), fileno(ppd)) == HTTP_STATUS_OK) {
    std::rewind(ppd);
    char line[256];
    constexpr char kKey[] = "*DefaultInputSlot:";
    while (source.empty() && std::fgets(line, sizeof line, ppd)) {
      if (std::strncmp(line, kKey, sizeof kKey - 1) != 0) continue;
      const char* v = line + sizeof kKey - 1;
      v += std::strspn(v, " \t");
      const std::string slot(v, std::strcspn(v, " \t\r\n/"));
      if (!slot.empty()) source = sourceOfSlot(slot);
    }
  }
  std::fclose(ppd);
  return source;
}

void describeBins(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, PrinterDescription& p) {
  short nextOwn = kFirstOwnBin;
  ipp_attribute_t* sources = cupsFindDestSupported(http, dest, info, "media-source");
  for (int i = 0; sources && i < ippGetCount(sources); ++i) {
    const char* source = ippGetString(sources, i, nullptr);
    if (!source) continue;
    const Bin bin = binOf(source, nextOwn);
    if (!findBin(p, bin.code)) p.bins.push_back(bin);
  }
  // The default source: media-source-default, else the member of the
  // default media collection, else (the server keeps a PPD's default slot
  // out of its attributes) the PPD's DefaultInputSlot; none of them leaves
  // Auto, else the first bin.
  std::string source;
  if (ipp_attribute_t* standard = cupsFindDestDefault(http, dest, info, "media-source")) {
    if (const char* s = ippGetString(standard, 0, nullptr)) source = s;
  } else if (ipp_attribute_t* col = cupsFindDestDefault(http, dest, info, "media-col")) {
    if (ipp_attribute_t* member = ippFindAttribute(ippGetCollection(col, 0), "media-source", IPP_TAG_ZERO))
      if (const char* s = ippGetString(member, 0, nullptr)) source = s;
  }
  if (source.empty() && !p.bins.empty()) source = ppdDefaultSource(http, dest->name);
  for (const Bin& bin : p.bins)
    if (!source.empty() && bin.source == source) p.defaultBin = bin.code;
}

void describeResolutions(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, PrinterDescription& p) {
  auto resolutionAt = [](ipp_attribute_t* a, int i) -> std::optional<Resolution> {
    ipp_res_t units;
    int y = 0;
    int x = ippGetResolution(a, i, &y, &units);
    if (units == IPP_RES_PER_CM) {
      x = static_cast<int>(std::lround(x * 2.54));
      y = static_cast<int>(std::lround(y * 2.54));
    }
    if (x <= 0 || y <= 0 || x > 32767 || y > 32767) return std::nullopt;
    return Resolution{x, y};
  };
  ipp_attribute_t* supported = cupsFindDestSupported(http, dest, info, "printer-resolution");
  for (int i = 0; supported && i < ippGetCount(supported); ++i)
    if (auto r = resolutionAt(supported, i)) p.resolutions.push_back(*r);
  // The default comes first, as the store lists it.
  ipp_attribute_t* standard = cupsFindDestDefault(http, dest, info, "printer-resolution");
  if (auto r = standard ? resolutionAt(standard, 0) : std::nullopt) {
    auto same = [&](const Resolution& q) { return q.x == r->x && q.y == r->y; };
    p.resolutions.erase(std::remove_if(p.resolutions.begin(), p.resolutions.end(), same), p.resolutions.end());
    p.resolutions.insert(p.resolutions.begin(), *r);
  }
}

std::string optionOf(const cups_dest_t* dest, const char* name) {
  const char* value = cupsGetOption(name, dest->num_options, dest->options);
  return value ? value : "";
}

PrinterDescription describe(http_t* http, cups_dest_t* dest, const std::string& server) {
  PrinterDescription p;
  p.name = dest->name;
  p.port = "CUPS:" + p.name;
  p.kind = PrinterKind::Cups;
  p.cupsServer = server;
  p.comment = toCp932(optionOf(dest, "printer-info").c_str());
  p.location = toCp932(optionOf(dest, "printer-location").c_str());
  const std::string model = optionOf(dest, "printer-make-and-model");
  p.driver = model.empty() ? p.name : toCp932(model.c_str());
  p.defaultBin = 0;
  if (cups_dinfo_t* info = cupsCopyDestInfo(http, dest)) {
    describePapers(http, dest, info, p);
    describeBins(http, dest, info, p);
    describeResolutions(http, dest, info, p);
    p.duplex = cupsCheckDestSupported(http, dest, info, "sides", "two-sided-long-edge") != 0;
    p.color = cupsCheckDestSupported(http, dest, info, "print-color-mode", "color") != 0;
    if (ipp_attribute_t* copies = cupsFindDestSupported(http, dest, info, "copies")) {
      int upper = 1;
      ippGetRange(copies, 0, &upper);
      p.maxCopies = std::clamp(upper, 1, 32767);
    }
    cupsFreeDestInfo(info);
  }
  // What the server does not say takes the defaults of a page printer.
  completeDescription(p);
  return p;
}

}  // namespace

std::vector<std::string> cupsQueueNames() {
  std::vector<std::string> names;
  const Server server = serverSetting();
  if (!server.listed) return names;
  Connection http(server.name);
  if (!http.get()) return names;
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(http.get(), &dests);
  for (int i = 0; i < count; ++i)
    if (!dests[i].instance) names.emplace_back(dests[i].name);
  cupsFreeDests(count, dests);
  return names;
}

std::optional<PrinterDescription> loadCupsQueue(const std::string& name) {
  const Server server = serverSetting();
  if (!server.listed) return std::nullopt;
  Connection http(server.name);
  if (!http.get()) return std::nullopt;
  cups_dest_t* dest = cupsGetNamedDest(http.get(), name.c_str(), nullptr);
  if (!dest) return std::nullopt;
  PrinterDescription p = describe(http.get(), dest, server.name);
  cupsFreeDests(1, dest);
  return p;
}

http_t* connectCups(const std::string& server, int timeoutMs) {
  if (server.empty())
    return httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, timeoutMs, nullptr);
  return httpConnect2(server.c_str(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, timeoutMs,
                      nullptr);
}

}  // namespace zun::spool
