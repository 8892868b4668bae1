// Printers of the registry store: handles, information records,
// enumeration, the default printer, device modes and capabilities.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "w32spool/w32spool.h"

namespace {

// The trailing backslash lets a printer's name be appended directly to form its key; storeOfTwo
// opens the same key without it to walk the subkeys.
constexpr char kPrinters[] = "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\";

// The -1 length makes both conversions count the terminator, which the last line drops again. For
// はがき, n is 4 wide characters, m is 7 bytes and the result holds 6 bytes. A failed second
// conversion gives m of 0 and so an empty string.
std::string sjis(const char* utf8) {
  WCHAR wide[256];
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, 256);
  char out[512];
  const int m = WideCharToMultiByte(932, 0, wide, n, out, sizeof(out), nullptr, nullptr);
  return std::string(out, static_cast<size_t>(m > 0 ? m - 1 : 0));
}

// One registry value to write: isNumber decides whether number goes in as REG_DWORD or text as
// REG_SZ, and the other member is ignored. The name is only a pointer, so it must outlive the
// record; the callers here pass literals.
struct Value {
  const char* name;
  std::string text;
  DWORD number = 0;
  bool isNumber = false;
};
Value text(const char* name, std::string v) { return {name, std::move(v)}; }
Value number(const char* name, DWORD v) { return {name, "", v, true}; }

// RegCreateKeyExA opens the key if it already exists, so a test may add the same printer again:
// the listed values are overwritten and values not listed stay. A failed ASSERT leaves this helper
// only, not the test that called it.
void addPrinter(const std::string& name, const std::vector<Value>& values) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, (kPrinters + name).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  for (const Value& v : values) {
    // The byte count of a text value includes its terminator, hence size() + 1. Text in code page
    // 932 is written byte for byte through the A function.
    if (v.isNumber)
      RegSetValueExA(key, v.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v.number), sizeof(DWORD));
    else
      RegSetValueExA(key, v.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.text.c_str()),
                     static_cast<DWORD>(v.text.size() + 1));
  }
  RegCloseKey(key);
}

// A PNG printer with papers, bins and resolutions of its own, duplex and
// monochrome.
void addPngPrinter() {
  // A paper entry is number, name, width and length, the sizes in tenths of a millimetre, so A4 is
  // 2100 by 2970. A lone resolution such as 200 counts for both axes, while 300x150 gives each its
  // own. Paper 43 and bin 2 are deliberately not the first entries, so the tests can tell a
  // configured default from the head of a list.
  addPrinter("Test PNG", {text("Name", "Test PNG"), text("Port", "PNG:"), text("Printer Driver", "ZUN PNG"),
                          text("Papers", "9,A4,2100,2970;" + sjis("43,はがき,1000,1480;") + "256,User,1200,1800"),
                          text("Bins", "1,Tray1;2,Tray2;4,Manual;8,Tractor"), text("Resolutions", "200;300x150"),
                          number("Duplex", 1), number("Color", 0), number("Default Paper", 43),
                          number("Default Bin", 2), number("Max Copies", 10), text("Comment", "pages as pictures")});
}

// On success GetComputerNameA sets size to the length without the terminator, so it serves
// directly as the string's length.
std::string computer() {
  char name[256];
  DWORD size = sizeof(name);
  EXPECT_TRUE(GetComputerNameA(name, &size));
  return std::string(name, size);
}

// OpenPrinterA takes a writable string, hence the copy. A failure is recorded but does not stop
// the test, and the caller then gets whatever the call left in h. The caller closes the handle
// with ClosePrinter.
HANDLE open(const char* name) {
  HANDLE h = nullptr;
  std::string copy = name;
  EXPECT_TRUE(OpenPrinterA(copy.data(), &h, nullptr)) << name;
  return h;
}

// Asks for a size first, then fills a buffer of exactly that size.
std::vector<BYTE> getPrinter(HANDLE h, DWORD level) {
  // With no buffer the call has to fail and report the size. The second call must then succeed
  // with exactly that many bytes and report the same number, so a size that is too small or too
  // generous is caught in every test that uses this helper.
  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterA(h, level, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::vector<BYTE> buf(needed);
  DWORD again = 0;
  EXPECT_TRUE(GetPrinterA(h, level, buf.data(), needed, &again));
  EXPECT_EQ(again, needed);
  // The strings of the record are pointers into this buffer. Returning the vector keeps its
  // storage, so they stay valid, but a copy of it would still point into the original.
  return buf;
}

// The records sit at the front of buf as an array of count entries, and their strings point into
// the same buffer, so buf must live as long as any name is read from it.
struct Enumerated {
  std::vector<BYTE> buf;
  DWORD count = 0;
};
// A null name and an empty one are different requests, so null is passed on as null rather than as
// an empty string.
Enumerated enumerate(DWORD flags, const char* name, DWORD level) {
  Enumerated e;
  DWORD needed = 0;
  std::string n = name ? name : "";
  LPSTR arg = name ? n.data() : nullptr;
  // Unlike getPrinter, the sizing call may succeed: with nothing to list no buffer is needed, and
  // the result keeps count 0 and an empty buf. Otherwise the second call fills a buffer of the
  // reported size.
  if (!EnumPrintersA(flags, arg, level, nullptr, 0, &needed, &e.count)) {
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    e.buf.resize(needed);
    EXPECT_TRUE(EnumPrintersA(flags, arg, level, e.buf.data(), needed, &needed, &e.count));
  }
  return e;
}

// Fixed-width character fields need not be terminated when the text fills them, so the search for
// the end stops at the width of the field.
std::string field(const BYTE* name, size_t size) {
  const char* c = reinterpret_cast<const char*>(name);
  return std::string(c, strnlen(c, size));
}

TEST(OpenPrinter, NamesLocalPrintersOnly) {
  HANDLE h = open("ZUN PDF");
  ASSERT_NE(h, nullptr);
  // The handle's value has to fit in 32 bits, even where pointers are wider.
  EXPECT_LT(reinterpret_cast<uintptr_t>(h), 0x100000000u);
  EXPECT_TRUE(ClosePrinter(h));
  // Closing the same handle again must be refused, so a closed handle is not accepted a second
  // time.
  EXPECT_FALSE(ClosePrinter(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  // A server prefix is accepted when it names this computer, and the printer's name matches in any
  // case.
  const std::string local = "\\\\" + computer() + "\\zun pdf";
  h = open(local.c_str());
  EXPECT_TRUE(ClosePrinter(h));

  // The refused names are an unknown printer, a known printer on another server, an empty name and
  // a name with a path inside it. The last must not resolve to the ZUN PDF key by way of the
  // registry path.
  for (const char* bad : {"No Such Printer", "\\\\elsewhere\\ZUN PDF", "", "ZUN PDF\\..\\ZUN PDF"}) {
    std::string name = bad;
    // The handle starts as a non-null value, so the check below proves that a failed open clears
    // it.
    HANDLE none = reinterpret_cast<HANDLE>(1);
    EXPECT_FALSE(OpenPrinterA(name.data(), &none, nullptr)) << bad;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME)) << bad;
    EXPECT_EQ(none, nullptr);
  }
  std::string name = "ZUN PDF";
  // The name is valid here, so the failure comes from the datatype alone.
  PRINTER_DEFAULTSA defaults{const_cast<LPSTR>("TEXT"), nullptr, PRINTER_ACCESS_USE};
  EXPECT_FALSE(OpenPrinterA(name.data(), &h, &defaults));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATATYPE));
}

TEST(GetPrinter, Level2FillsEveryFieldInsideTheBuffer) {
  HANDLE h = open("ZUN PDF");
  const std::vector<BYTE> buf = getPrinter(h, 2);
  const auto* info = reinterpret_cast<const PRINTER_INFO_2A*>(buf.data());
  // A pointer counts as inside only if it lies after the fixed record and before the end of the
  // buffer, so a string that overlaps the record or lives in the library's own memory fails.
  auto inside = [&](const void* p) { return p >= buf.data() + sizeof(PRINTER_INFO_2A) && p < buf.data() + buf.size(); };
  for (const void* p : {static_cast<const void*>(info->pPrinterName), static_cast<const void*>(info->pPortName),
                        static_cast<const void*>(info->pDriverName), static_cast<const void*>(info->pDevMode),
                        static_cast<const void*>(info->pPrintProcessor), static_cast<const void*>(info->pDatatype)})
    EXPECT_TRUE(inside(p));
  EXPECT_EQ(info->pServerName, nullptr);
  EXPECT_STREQ(info->pPrinterName, "ZUN PDF");
  EXPECT_STREQ(info->pPortName, "PDF:");
  EXPECT_STREQ(info->pDriverName, "ZUN PDF");
  EXPECT_STREQ(info->pPrintProcessor, "winprint");
  EXPECT_STREQ(info->pDatatype, "RAW");
  // The default bit is expected here, so ZUN PDF must be the default printer when this test runs;
  // DefaultPrinter puts it back at its end for that reason.
  EXPECT_EQ(info->Attributes, static_cast<DWORD>(PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_DEFAULT));
  EXPECT_EQ(info->Priority, 1u);
  EXPECT_EQ(info->cJobs, 0u);
  EXPECT_EQ(info->Status, 0u);
  const DEVMODEA* dm = info->pDevMode;
  EXPECT_EQ(field(dm->dmDeviceName, CCHDEVICENAME), "ZUN PDF");
  EXPECT_EQ(dm->dmSize, sizeof(DEVMODEA));
  EXPECT_EQ(dm->dmPaperSize, DMPAPER_A4);
  EXPECT_EQ(dm->dmCopies, 1);
  // The device mode is followed by its private block, so it is the last byte of dmSize plus
  // dmDriverExtra that has to fit, not just the start of the record.
  EXPECT_TRUE(inside(reinterpret_cast<const BYTE*>(dm) + dm->dmSize + dm->dmDriverExtra - 1));

  // One byte short is refused with the size still reported.
  DWORD needed = 0;
  std::vector<BYTE> small(buf.size() - 1);
  EXPECT_FALSE(GetPrinterA(h, 2, small.data(), static_cast<DWORD>(small.size()), &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(needed, buf.size());
  // An unsupported level is told apart from a short buffer: it gives its own error even though no
  // buffer was passed.
  EXPECT_FALSE(GetPrinterA(h, 3, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
  ClosePrinter(h);
  EXPECT_FALSE(GetPrinterA(h, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(GetPrinter, Levels1And5) {
  HANDLE h = open("ZUN PDF");
  const std::vector<BYTE> five = getPrinter(h, 5);
  const auto* i5 = reinterpret_cast<const PRINTER_INFO_5A*>(five.data());
  EXPECT_STREQ(i5->pPrinterName, "ZUN PDF");
  EXPECT_STREQ(i5->pPortName, "PDF:");
  EXPECT_EQ(i5->DeviceNotSelectedTimeout, 15000u);
  EXPECT_EQ(i5->TransmissionRetryTimeout, 45000u);
  EXPECT_TRUE(i5->Attributes & PRINTER_ATTRIBUTE_DEFAULT);
  const std::vector<BYTE> one = getPrinter(h, 1);
  const auto* i1 = reinterpret_cast<const PRINTER_INFO_1A*>(one.data());
  EXPECT_STREQ(i1->pName, "ZUN PDF");
  EXPECT_STREQ(i1->pDescription, "ZUN PDF,ZUN PDF,");
  ClosePrinter(h);
}

// The name of record i of an enumeration, whatever its level.
std::string enumeratedName(const Enumerated& e, DWORD level, DWORD i) {
  // The records differ in size from level to level, so the array must be indexed through the
  // level's own type; the wrong type would land between records for any i above 0. Level 5 is the
  // default branch.
  switch (level) {
    case 1:
      return reinterpret_cast<const PRINTER_INFO_1A*>(e.buf.data())[i].pName;
    case 2:
      return reinterpret_cast<const PRINTER_INFO_2A*>(e.buf.data())[i].pPrinterName;
    case 4:
      return reinterpret_cast<const PRINTER_INFO_4A*>(e.buf.data())[i].pPrinterName;
    default:
      return reinterpret_cast<const PRINTER_INFO_5A*>(e.buf.data())[i].pPrinterName;
  }
}

// Leaves the store with the default home's printer and the PNG printer,
// whatever other tests of this process added.
void storeOfTwo() {
  HKEY key = nullptr;
  ASSERT_EQ(
      RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers", 0, KEY_ALL_ACCESS, &key),
      ERROR_SUCCESS);
  // The names are collected first and deleted afterwards, because deleting during the walk would
  // shift the indexes and skip keys.
  std::vector<std::string> others;
  char name[256];
  // RegEnumKeyExA overwrites size with the length of the name it returned, so the full buffer size
  // is set again for each round.
  for (DWORD i = 0, size = sizeof(name);
       RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
       ++i, size = sizeof(name))
    if (std::string(name) != "ZUN PDF") others.push_back(name);
  for (const std::string& other : others) RegDeleteKeyA(key, other.c_str());
  RegCloseKey(key);
  // An earlier Test PNG key was deleted by the loop above, so this one starts with no values left
  // over.
  addPngPrinter();
}

TEST(EnumPrinters, ListsTheStoreAtEveryLevel) {
  storeOfTwo();
  const std::string server = "\\\\" + computer();
  // withName separates a null name from a given one, since name itself cannot be null. The
  // expected names are listed in sorted order.
  struct Case {
    DWORD flags;
    std::string name;
    bool withName;
    std::vector<std::string> expected;
  };
  // The store holds local printers only, so asking for connections alone gives an empty list and
  // adding them to the local flag changes nothing. By name, null lists the plain names, while
  // naming this computer puts the server in front of each printer.
  const std::vector<Case> cases = {
      {PRINTER_ENUM_LOCAL, "", false, {"Test PNG", "ZUN PDF"}},
      {PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, "", false, {"Test PNG", "ZUN PDF"}},
      {PRINTER_ENUM_CONNECTIONS, "", false, {}},
      {PRINTER_ENUM_DEFAULT, "", false, {"ZUN PDF"}},
      {PRINTER_ENUM_NAME, "", false, {"Test PNG", "ZUN PDF"}},
      {PRINTER_ENUM_NAME, server, true, {server + "\\Test PNG", server + "\\ZUN PDF"}},
  };
  for (DWORD level : {1u, 2u, 4u, 5u})
    for (const Case& c : cases) {
      const Enumerated e = enumerate(c.flags, c.withName ? c.name.c_str() : nullptr, level);
      std::vector<std::string> names;
      for (DWORD i = 0; i < e.count; ++i) names.push_back(enumeratedName(e, level, i));
      // The order in which printers are enumerated is not part of the test, so the names are
      // sorted before the comparison.
      std::sort(names.begin(), names.end());
      EXPECT_EQ(names, c.expected) << "level " << level << " flags " << c.flags << " " << c.name;
    }
  const Enumerated two = enumerate(PRINTER_ENUM_NAME, server.c_str(), 2);
  ASSERT_EQ(two.count, 2u);
  EXPECT_EQ(reinterpret_cast<const PRINTER_INFO_2A*>(two.buf.data())->pServerName, server);

  DWORD needed = 0, count = 0;
  std::string other = "\\\\elsewhere";
  // Another server is an error rather than an empty list.
  EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_NAME, other.data(), 2, nullptr, 0, &needed, &count));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
  EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 3, nullptr, 0, &needed, &count));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
}

// The value as programs see it through the profile functions; registryDevice reads the same
// setting from the registry, so the tests can compare the two.
std::string profileDevice() {
  char device[256] = {};
  GetProfileStringA("windows", "device", "", device, sizeof(device));
  return device;
}

std::string registryDevice() {
  HKEY key = nullptr;
  char value[256] = {};
  // One byte of the zeroed buffer is held back, so the text ends in a terminator even if the
  // stored value has none. A missing key or value gives an empty string.
  DWORD size = sizeof(value) - 1, type = 0;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows", 0, KEY_READ, &key) ==
      ERROR_SUCCESS) {
    RegQueryValueExA(key, "Device", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
  }
  return value;
}

// A failed call also comes back as an empty string, which matches no printer name.
std::string defaultPrinter() {
  char name[64] = {};
  DWORD size = sizeof(name);
  return GetDefaultPrinterA(name, &size) ? name : "";
}

TEST(DefaultPrinter, OneValueServesEveryReader) {
  EXPECT_EQ(defaultPrinter(), "ZUN PDF");
  DWORD size = 3;
  char small[3];
  EXPECT_FALSE(GetDefaultPrinterA(small, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // The size needed counts the terminator: seven characters of ZUN PDF and one more make 8.
  EXPECT_EQ(size, 8u);

  addPngPrinter();
  // The name is given in lower case, and the checks below expect the spelling kept in the store,
  // together with the port of that printer.
  ASSERT_TRUE(SetDefaultPrinterA("test png"));
  EXPECT_EQ(defaultPrinter(), "Test PNG");
  EXPECT_EQ(profileDevice(), "Test PNG,winspool,PNG:");
  EXPECT_EQ(registryDevice(), "Test PNG,winspool,PNG:");
  HANDLE h = open("ZUN PDF");
  const auto pdf = getPrinter(h, 4);
  // The default bit follows the setting: it must be gone from ZUN PDF once another printer is the
  // default.
  EXPECT_FALSE(reinterpret_cast<const PRINTER_INFO_4A*>(pdf.data())->Attributes & PRINTER_ATTRIBUTE_DEFAULT);
  ClosePrinter(h);

  // A refused name must leave the earlier default in place.
  EXPECT_FALSE(SetDefaultPrinterA("No Such Printer"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
  EXPECT_EQ(defaultPrinter(), "Test PNG");
  ASSERT_TRUE(SetDefaultPrinterA("ZUN PDF"));
  EXPECT_EQ(registryDevice(), "ZUN PDF,winspool,PDF:");

  // Writing a null value removes the entry, after which there is no default printer at all. That
  // has its own error, even though the buffer passed is also too small for a name.
  WriteProfileStringA("windows", "device", nullptr);
  size = sizeof(small);
  EXPECT_FALSE(GetDefaultPrinterA(small, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // No name picks a printer of the store.
  ASSERT_TRUE(SetDefaultPrinterA(nullptr));
  // Which printer gets picked is left open, so the test only asks that it is one of the store's
  // and that the registry value names it too.
  const std::string picked = defaultPrinter();
  const Enumerated store = enumerate(PRINTER_ENUM_LOCAL, nullptr, 4);
  const auto* printers = reinterpret_cast<const PRINTER_INFO_4A*>(store.buf.data());
  bool inStore = false;
  for (DWORD i = 0; i < store.count; ++i) inStore = inStore || picked == printers[i].pPrinterName;
  EXPECT_TRUE(inStore) << picked;
  // The comma is part of the comparison, so a longer name that merely begins with the picked one
  // does not match.
  EXPECT_EQ(registryDevice().substr(0, picked.size() + 1), picked + ",");
  // The store is shared by the tests of this process, and others expect ZUN PDF to be the default.
  SetDefaultPrinterA("ZUN PDF");
}

// A device mode with its private block, as DocumentPropertiesA hands out.
struct Devmode {
  // Holds the DEVMODEA followed by the driver's private bytes, so bytes.back() is the last private
  // byte. Resizing the vector invalidates pointers obtained from dm().
  std::vector<BYTE> bytes;
  DEVMODEA* dm() { return reinterpret_cast<DEVMODEA*>(bytes.data()); }
};

Devmode defaults(HANDLE h) {
  Devmode d;
  // With mode 0 and no output the call returns the size to allocate: the public record and 8
  // private bytes. With DM_OUT_BUFFER it returns 1, which is IDOK, as no dialog is shown.
  const LONG size = DocumentPropertiesA(nullptr, h, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(size, static_cast<LONG>(sizeof(DEVMODEA) + 8));
  d.bytes.resize(static_cast<size_t>(size));
  EXPECT_EQ(DocumentPropertiesA(nullptr, h, nullptr, d.dm(), nullptr, DM_OUT_BUFFER), 1);
  return d;
}

TEST(DocumentProperties, DefaultsOfEachPrinter) {
  addPngPrinter();
  HANDLE h = open("Test PNG");
  Devmode d = defaults(h);
  const DEVMODEA& dm = *d.dm();
  EXPECT_EQ(field(dm.dmDeviceName, CCHDEVICENAME), "Test PNG");
  EXPECT_EQ(dm.dmSpecVersion, DM_SPECVERSION);
  EXPECT_EQ(dm.dmDriverExtra, 8);
  EXPECT_TRUE(dm.dmFields & DM_DUPLEX);
  // Paper, bin and resolution come from the values written by addPngPrinter: the default paper 43
  // brings its form name and size along, bin 2 is the default bin, and the first resolution, 200,
  // fills both axes.
  EXPECT_EQ(dm.dmPaperSize, DMPAPER_JAPANESE_POSTCARD);
  EXPECT_EQ(field(dm.dmFormName, CCHFORMNAME), sjis("はがき"));
  EXPECT_EQ(dm.dmPaperWidth, 1000);
  EXPECT_EQ(dm.dmPaperLength, 1480);
  EXPECT_EQ(dm.dmDefaultSource, 2);
  EXPECT_EQ(dm.dmPrintQuality, 200);
  EXPECT_EQ(dm.dmYResolution, 200);
  EXPECT_EQ(dm.dmColor, DMCOLOR_MONOCHROME);
  ClosePrinter(h);

  // Without a handle, by the printer's name; the PDF printer has no duplex.
  std::string name = "ZUN PDF";
  // Two records are reserved for one device mode, because the call also writes the private block
  // behind the first.
  DEVMODEA pdf[2]{};
  EXPECT_EQ(DocumentPropertiesA(nullptr, nullptr, name.data(), pdf, nullptr, DM_OUT_BUFFER), 1);
  EXPECT_FALSE(pdf[0].dmFields & DM_DUPLEX);
  EXPECT_EQ(pdf[0].dmColor, DMCOLOR_COLOR);
  name = "No Such Printer";
  EXPECT_EQ(DocumentPropertiesA(nullptr, nullptr, name.data(), pdf, nullptr, DM_OUT_BUFFER), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
}

TEST(DocumentProperties, MergesWhatThePrinterSupports) {
  addPngPrinter();
  HANDLE h = open("Test PNG");
  // set changes the input device mode, check looks at the merged result, and fields becomes the
  // input's dmFields. The lambdas capture nothing, which is what lets them convert to plain
  // function pointers.
  struct Case {
    const char* what;
    DWORD fields;
    void (*set)(DEVMODEA&);
    void (*check)(const DEVMODEA&);
  };
  // Expected results follow the values of addPngPrinter. A paper, bin or resolution that is not
  // listed leaves the default, 50 copies come down to Max Copies of 10, and colour stays
  // monochrome because Color is 0. Requests are adjusted in this way, not refused.
  const Case cases[] = {
      {"landscape A4", DM_ORIENTATION | DM_PAPERSIZE,
       [](DEVMODEA& m) {
         m.dmOrientation = DMORIENT_LANDSCAPE;
         m.dmPaperSize = DMPAPER_A4;
       },
       [](const DEVMODEA& m) {
         EXPECT_EQ(m.dmOrientation, DMORIENT_LANDSCAPE);
         EXPECT_EQ(m.dmPaperSize, DMPAPER_A4);
         // Landscape does not swap the sides: width and length stay those of the upright sheet.
         EXPECT_EQ(m.dmPaperWidth, 2100);
         EXPECT_EQ(m.dmPaperLength, 2970);
         EXPECT_EQ(field(m.dmFormName, CCHFORMNAME), "A4");
       }},
      {"unsupported paper keeps the default", DM_PAPERSIZE, [](DEVMODEA& m) { m.dmPaperSize = DMPAPER_A3; },
       [](const DEVMODEA& m) { EXPECT_EQ(m.dmPaperSize, DMPAPER_JAPANESE_POSTCARD); }},
      {"user size", DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH,
       [](DEVMODEA& m) {
         m.dmPaperSize = DMPAPER_USER;
         // The store lists paper 256 as 1200 by 1800; the width and length named in dmFields take
         // precedence over that.
         m.dmPaperWidth = 1500;
         m.dmPaperLength = 2500;
       },
       [](const DEVMODEA& m) {
         EXPECT_EQ(m.dmPaperSize, DMPAPER_USER);
         EXPECT_EQ(m.dmPaperWidth, 1500);
         EXPECT_EQ(m.dmPaperLength, 2500);
       }},
      {"copies capped", DM_COPIES, [](DEVMODEA& m) { m.dmCopies = 50; },
       [](const DEVMODEA& m) { EXPECT_EQ(m.dmCopies, 10); }},
      {"bin and duplex", DM_DEFAULTSOURCE | DM_DUPLEX,
       [](DEVMODEA& m) {
         m.dmDefaultSource = DMBIN_TRACTOR;
         m.dmDuplex = DMDUP_VERTICAL;
       },
       [](const DEVMODEA& m) {
         EXPECT_EQ(m.dmDefaultSource, DMBIN_TRACTOR);
         EXPECT_EQ(m.dmDuplex, DMDUP_VERTICAL);
       }},
      {"unknown bin keeps the default", DM_DEFAULTSOURCE, [](DEVMODEA& m) { m.dmDefaultSource = DMBIN_AUTO; },
       [](const DEVMODEA& m) { EXPECT_EQ(m.dmDefaultSource, 2); }},
      {"colour on a monochrome printer", DM_COLOR, [](DEVMODEA& m) { m.dmColor = DMCOLOR_COLOR; },
       [](const DEVMODEA& m) { EXPECT_EQ(m.dmColor, DMCOLOR_MONOCHROME); }},
      {"resolution pair", DM_PRINTQUALITY | DM_YRESOLUTION,
       [](DEVMODEA& m) {
         m.dmPrintQuality = 300;
         m.dmYResolution = 150;
       },
       [](const DEVMODEA& m) {
         EXPECT_EQ(m.dmPrintQuality, 300);
         EXPECT_EQ(m.dmYResolution, 150);
       }},
      {"unsupported resolution", DM_PRINTQUALITY, [](DEVMODEA& m) { m.dmPrintQuality = 1200; },
       [](const DEVMODEA& m) { EXPECT_EQ(m.dmPrintQuality, 200); }},
      {"fields not named are ignored", 0, [](DEVMODEA& m) { m.dmCopies = 5; },
       [](const DEVMODEA& m) { EXPECT_EQ(m.dmCopies, 1); }},
      {"paper by form name", DM_FORMNAME,
       [](DEVMODEA& m) {
         // The input begins as the defaults, whose form name はがき is 6 bytes long. Without clearing
         // it, writing 2 bytes would leave 4 old ones behind the new name. The lower-case a4 also
         // shows that forms match in any case.
         std::memset(m.dmFormName, 0, CCHFORMNAME);
         std::memcpy(m.dmFormName, "a4", 2);
       },
       [](const DEVMODEA& m) { EXPECT_EQ(m.dmPaperSize, DMPAPER_A4); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Devmode in = defaults(h);
    // Only the fields of the case are named as set. The rest of the input still holds valid
    // values, and the merge must not take them from there.
    in.dm()->dmFields = c.fields;
    c.set(*in.dm());
    Devmode out = defaults(h);
    ASSERT_EQ(DocumentPropertiesA(nullptr, h, nullptr, out.dm(), in.dm(), DM_IN_BUFFER | DM_OUT_BUFFER), 1);
    c.check(*out.dm());
    // The result names every field the printer supports, not just those the input asked to change.
    EXPECT_EQ(out.dm()->dmFields, defaults(h).dm()->dmFields);
  }
  ClosePrinter(h);
}

TEST(DocumentProperties, KeepsTheDriversBytesAndReadsOlderRecords) {
  HANDLE h = open("ZUN PDF");
  Devmode in = defaults(h);
  in.bytes.back() = 0x5A;  // a setting of the driver's own
  Devmode out = defaults(h);
  // Confirms that the marker is not the default value of that byte, so finding it after the merge
  // proves that it was copied from the input.
  EXPECT_NE(out.bytes.back(), 0x5A);
  ASSERT_EQ(DocumentPropertiesA(nullptr, h, nullptr, out.dm(), in.dm(), DM_IN_BUFFER | DM_OUT_BUFFER), 1);
  EXPECT_EQ(out.bytes.back(), 0x5A);

  // A record of an older, shorter layout with no private block: its form
  // name lies beyond its size and does not count.
  DEVMODEA old{};
  // The size ends where dmFormName starts, so dmCopies is still covered although DM_FORMNAME is
  // named as well. Copies become 3, while the paper stays A4 instead of the A3 written beyond the
  // end.
  old.dmSize = offsetof(DEVMODEA, dmFormName);
  old.dmFields = DM_COPIES | DM_FORMNAME;
  old.dmCopies = 3;
  std::memcpy(old.dmFormName, "A3", 2);
  ASSERT_EQ(DocumentPropertiesA(nullptr, h, nullptr, out.dm(), &old, DM_IN_BUFFER | DM_OUT_BUFFER), 1);
  EXPECT_EQ(out.dm()->dmCopies, 3);
  EXPECT_EQ(out.dm()->dmPaperSize, DMPAPER_A4);
  // The output still held 0x5A from the merge before, so this shows that the private bytes are
  // written anew when the input brings none.
  EXPECT_NE(out.bytes.back(), 0x5A);

  // 20 bytes end inside the 32-byte device name, before any of the size and field members, so such
  // a record is refused rather than read in part.
  old.dmSize = 20;
  EXPECT_EQ(DocumentPropertiesA(nullptr, h, nullptr, out.dm(), &old, DM_IN_BUFFER | DM_OUT_BUFFER), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Asking for output without a buffer is an error; only mode 0 is a query for the size.
  EXPECT_EQ(DocumentPropertiesA(nullptr, h, nullptr, nullptr, nullptr, DM_OUT_BUFFER), -1);

  // A device mode given to OpenPrinterA is the handle's default.
  std::string name = "ZUN PDF";
  DEVMODEA landscape = *defaults(h).dm();
  landscape.dmFields = DM_ORIENTATION;
  landscape.dmOrientation = DMORIENT_LANDSCAPE;
  PRINTER_DEFAULTSA pd{nullptr, &landscape, PRINTER_ACCESS_USE};
  HANDLE h2 = nullptr;
  ASSERT_TRUE(OpenPrinterA(name.data(), &h2, &pd));
  // The device mode given at opening changes what this handle starts from, not the printer: level
  // 2 through the same handle still reports portrait.
  EXPECT_EQ(defaults(h2).dm()->dmOrientation, DMORIENT_LANDSCAPE);
  const std::vector<BYTE> two = getPrinter(h2, 2);
  EXPECT_EQ(reinterpret_cast<const PRINTER_INFO_2A*>(two.data())->pDevMode->dmOrientation, DMORIENT_PORTRAIT);
  ClosePrinter(h2);
  ClosePrinter(h);
}

// Splits a block of fixed-width names, 64 bytes each for papers and 24 for bins. The buffer must
// hold at least count times width bytes.
std::vector<std::string> names(const std::vector<char>& buf, int count, size_t width) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(field(reinterpret_cast<const BYTE*>(buf.data()) + i * width, width));
  return out;
}

TEST(DeviceCapabilities, ListsAndCounts) {
  addPngPrinter();
  const char* png = "Test PNG";
  // Without an output buffer a list query returns just the number of entries, which is how a
  // caller finds the size to allocate.
  EXPECT_EQ(DeviceCapabilitiesA(png, "PNG:", DC_PAPERS, nullptr, nullptr), 3);
  // 512 bytes, enough for the longest list read here: the 8 paper names of ZUN PDF at 64 bytes
  // each. The buffer is reused by each query, so a list has to be checked before the next call
  // overwrites it.
  std::vector<char> buf(64 * 8);
  ASSERT_EQ(DeviceCapabilitiesA(png, nullptr, DC_PAPERS, buf.data(), nullptr), 3);
  const auto* papers = reinterpret_cast<const WORD*>(buf.data());
  EXPECT_EQ(std::vector<WORD>(papers, papers + 3), (std::vector<WORD>{9, 43, 256}));
  ASSERT_EQ(DeviceCapabilitiesA(png, nullptr, DC_PAPERNAMES, buf.data(), nullptr), 3);
  EXPECT_EQ(names(buf, 3, 64), (std::vector<std::string>{"A4", sjis("はがき"), "User"}));
  ASSERT_EQ(DeviceCapabilitiesA(png, nullptr, DC_PAPERSIZE, buf.data(), nullptr), 3);
  const auto* sizes = reinterpret_cast<const POINT*>(buf.data());
  // Entry 1 is the postcard, as sizes come in the same order as the paper numbers and names.
  EXPECT_EQ(sizes[1].x, 1000);
  EXPECT_EQ(sizes[1].y, 1480);
  ASSERT_EQ(DeviceCapabilitiesA(png, nullptr, DC_BINS, buf.data(), nullptr), 4);
  const auto* bins = reinterpret_cast<const WORD*>(buf.data());
  EXPECT_EQ(std::vector<WORD>(bins, bins + 4), (std::vector<WORD>{1, 2, 4, 8}));
  ASSERT_EQ(DeviceCapabilitiesA(png, nullptr, DC_BINNAMES, buf.data(), nullptr), 4);
  EXPECT_EQ(names(buf, 4, 24), (std::vector<std::string>{"Tray1", "Tray2", "Manual", "Tractor"}));
  ASSERT_EQ(DeviceCapabilitiesA(png, nullptr, DC_ENUMRESOLUTIONS, buf.data(), nullptr), 2);
  const auto* res = reinterpret_cast<const LONG*>(buf.data());
  // Each resolution takes two LONGs, horizontal and vertical, so 2 entries fill 4 values and the
  // single 200 appears twice.
  EXPECT_EQ(std::vector<LONG>(res, res + 4), (std::vector<LONG>{200, 200, 300, 150}));

  // The standard papers of a printer the store describes no further.
  ASSERT_EQ(DeviceCapabilitiesA("ZUN PDF", nullptr, DC_PAPERNAMES, buf.data(), nullptr), 8);
  EXPECT_EQ(names(buf, 8, 64),
            (std::vector<std::string>{"A3", "A4", "A5", "B4", "B5", "Letter", "Legal", sjis("はがき")}));
  ASSERT_EQ(DeviceCapabilitiesA("ZUN PDF", nullptr, DC_BINS, buf.data(), nullptr), 3);
  // bins still points to the start of buf, which was never resized, so it now reads the list of
  // ZUN PDF.
  EXPECT_EQ(bins[0], DMBIN_AUTO);
}

TEST(DeviceCapabilities, Numbers) {
  addPngPrinter();
  struct Case {
    const char* printer;
    WORD what;
    int expected;
  };
  // The fields of a printer without duplex; Test PNG differs from it by DM_DUPLEX alone.
  const DWORD pdfFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_SCALE | DM_COPIES |
                          DM_DEFAULTSOURCE | DM_PRINTQUALITY | DM_COLOR | DM_YRESOLUTION | DM_TTOPTION | DM_COLLATE |
                          DM_FORMNAME;
  // The extents pack width into the low word and length into the high word. Among the sizes 2100
  // by 2970, 1000 by 1480 and 1200 by 1800 the smallest is 1000 by 1480, which packs to 96994280.
  // An unknown query and an unknown printer both give -1.
  const Case cases[] = {
      {"ZUN PDF", DC_FIELDS, static_cast<int>(pdfFields)},
      {"Test PNG", DC_FIELDS, static_cast<int>(pdfFields | DM_DUPLEX)},
      {"ZUN PDF", DC_DUPLEX, 0},
      {"Test PNG", DC_DUPLEX, 1},
      {"ZUN PDF", DC_COPIES, 999},
      {"Test PNG", DC_COPIES, 10},
      {"ZUN PDF", DC_COLORDEVICE, 1},
      {"Test PNG", DC_COLORDEVICE, 0},
      {"ZUN PDF", DC_TRUETYPE, DCTT_DOWNLOAD},
      {"Test PNG", DC_TRUETYPE, DCTT_BITMAP},
      {"ZUN PDF", DC_ORIENTATION, 90},
      {"ZUN PDF", DC_VERSION, DM_SPECVERSION},
      {"ZUN PDF", DC_DRIVER, 0x0100},
      {"ZUN PDF", DC_SIZE, static_cast<int>(sizeof(DEVMODEA))},
      {"ZUN PDF", DC_EXTRA, 8},
      {"ZUN PDF", DC_BINADJUST, DCBA_FACEUPNONE},
      {"Test PNG", DC_MINEXTENT, (1480 << 16) | 1000},
      {"Test PNG", DC_MAXEXTENT, (2970 << 16) | 2100},
      {"ZUN PDF", 999, -1},
      {"No Such Printer", DC_PAPERS, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DeviceCapabilitiesA(c.printer, nullptr, c.what, nullptr, nullptr), c.expected)
        << c.printer << " " << c.what;
}

}  // namespace

namespace {

TEST(PrintProcessor, DatatypesOfWinprint) {
  DWORD needed = 0, count = 0;
  // The processor is found in any case, and the server may be null or name this computer.
  std::string processor = "WinPrint";
  EXPECT_FALSE(EnumPrintProcessorDatatypesA(nullptr, processor.data(), 1, nullptr, 0, &needed, &count));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::vector<BYTE> buf(needed);
  std::string server = "\\\\" + computer();
  // The buffer size is passed by value and needed also receives the result, so one variable can
  // serve as both.
  ASSERT_TRUE(EnumPrintProcessorDatatypesA(server.data(), processor.data(), 1, buf.data(), needed, &needed, &count));
  ASSERT_EQ(count, 2u);
  const auto* types = reinterpret_cast<const DATATYPES_INFO_1A*>(buf.data());
  EXPECT_STREQ(types[0].pName, "RAW");
  EXPECT_STREQ(types[1].pName, "NT EMF 1.008");
  std::string other = "lpr";
  EXPECT_FALSE(EnumPrintProcessorDatatypesA(nullptr, other.data(), 1, buf.data(), needed, &needed, &count));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PRINTPROCESSOR));
}

// Callers that look the spooler up by its Windows module name find it.
TEST(SpoolerModule, FoundByItsWindowsName) {
  // GetModuleHandleA finds only a module already loaded in the process and takes no reference, so
  // there is nothing to free afterwards.
  HMODULE spooler = GetModuleHandleA("Winspool.DRV");
  ASSERT_NE(spooler, nullptr);
  using Entry = BOOL (*)(LPSTR, LPDWORD);
  auto entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(spooler, "GetDefaultPrinterA")));
  ASSERT_NE(entry, nullptr);
  char name[64];
  DWORD size = sizeof(name);
  // Calling through the looked-up address shows that it is the working function; the result relies
  // on ZUN PDF being the default printer at this point.
  ASSERT_TRUE(entry(name, &size));
  EXPECT_STREQ(name, "ZUN PDF");
}

}  // namespace

namespace {

TEST(PrinterDriver, Level3NamesAFileWithAVersionBlock) {
  HANDLE h = open("ZUN PDF");
  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterDriverA(h, nullptr, 3, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(GetPrinterDriverA(h, nullptr, 3, buf.data(), needed, &needed));
  const auto* d = reinterpret_cast<const DRIVER_INFO_3A*>(buf.data());
  EXPECT_EQ(d->cVersion, 3u);
  EXPECT_STREQ(d->pName, "ZUN PDF");
  EXPECT_STREQ(d->pDefaultDataType, "RAW");
  // The list of dependent files is a sequence of terminated strings closed by an empty one, so two
  // zero bytes stand for an empty list and the pointer itself is not null.
  EXPECT_EQ(d->pDependentFiles[0], '\0');
  EXPECT_EQ(d->pDependentFiles[1], '\0');
  DWORD ignored = 0;
  // A size above 0 means that the path leads to an existing file with version information, which
  // callers can then read.
  const DWORD size = GetFileVersionInfoSizeA(d->pDriverPath, &ignored);
  EXPECT_GT(size, 0u) << d->pDriverPath;
  EXPECT_NE(std::string(d->pDriverPath).find("w32spool"), std::string::npos) << d->pDriverPath;
  EXPECT_FALSE(GetPrinterDriverA(h, nullptr, 4, buf.data(), needed, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
  // The level 3 buffer is reused, so its own size is passed: needed was handed to the refused call
  // just before and is no longer relied on.
  ASSERT_TRUE(GetPrinterDriverA(h, nullptr, 1, buf.data(), static_cast<DWORD>(buf.size()), &needed));
  EXPECT_STREQ(reinterpret_cast<const DRIVER_INFO_1A*>(buf.data())->pName, "ZUN PDF");
  ClosePrinter(h);
}

}  // namespace
