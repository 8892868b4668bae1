// The PRT records: how the form asked to print, the spooler's printers,
// the printer's paper and bin tables, its capabilities, its driver and
// printer records and its device mode.
#include <cstring>
#include <vector>

#include "log_internal.h"

namespace mplg {

// Builds texts about a print request, a printer and its driver, and appends them to the PRT record
// file. The six exported functions report through their return value only whether that file
// opened: 0 if not, 1 otherwise, even when a later query fails and cuts the record short. Data
// comes from the caller's LOGPRTINFO tables or from the spooler through spoolerQuery, and is
// turned into tab-separated lines by the small formatting helpers. The driver record runs as a
// chain of sections in which the level 2 printer data supplies the server, print processor and
// device mode used further on. The file is closed before another function opens it again, so
// record order follows call order.
void writeVersionBlock(RecordFile& file, const char* fileName);

namespace {

// Pairs a number with its printed name. The same shape serves exact values (equalName) and single
// bits (bitNames), so the helper a table is passed to decides how its numbers are read.
struct Name {
  DWORD value;
  const char* name;
};

// The name of the entry equal to value followed by a line feed, or the line
// feed alone.
std::string equalName(std::initializer_list<Name> names, DWORD value) {
  // Entries are compared as whole values, so a number that combines several flags matches none of
  // them and gives the bare line feed.
  for (const Name& n : names) {
    if (n.value == value) return std::string(n.name) + "\n";
  }
  return "\n";
}

// Each name whose bit is set, followed by a tab; noneName (when given) for 0.
std::string bitNames(std::initializer_list<Name> names, DWORD value, const char* noneName = nullptr) {
  // Zero is handled first because no bit test could match it. The tab stays after the last name
  // too: with DM_ORIENTATION as 0x1 and DM_PAPERSIZE as 0x2, the value 0x3 gives both names, each
  // with its tab, then the line feed. Set bits that the table lacks add nothing.
  if (value == 0) return noneName ? std::string(noneName) + "\t\n" : "\n";
  std::string text;
  for (const Name& n : names) {
    if (value & n.value) text += std::string(n.name) + "\t";
  }
  return text + "\n";
}

// Keeps a null pointer apart from an empty string: null leaves nothing after the tab, while an
// empty string gives a pair of quotes. The line goes through format, so a very long value is cut
// together with its closing quote and line feed.
std::string quotedLine(const char* prefix, const char* field, const char* value) {
  if (!value) return format("%s%s\t\n", prefix, field);
  return format("%s%s\t\"%s\"\n", prefix, field, value);
}

// A name of a fixed-length table (not necessarily terminated).
std::string tableName(const char* names, int index, int length) {
  // Entries lie back to back at a fixed stride, so entry 2 of a table with length 24 starts at
  // byte 48. The index is widened before the multiplication so that the product is computed in
  // size_t.
  const char* name = names + static_cast<size_t>(index) * length;
  // strnlen stops at the entry's end, because a name that fills its whole slot has no terminator
  // and would otherwise run on into the next name.
  return std::string(name, strnlen(name, length));
}

// The line of a DEVMODE field that holds a paper or bin number: the name the
// printer's table gives the number, padded to `width`, or the number itself.
std::string numberedLine(const char* field, SHORT value, int count, const SHORT* numbers, const char* names,
                         int nameLength, int width) {
  // The first matching number wins. A missing number or name table ends the loop at once, so the
  // field falls back to its plain number, just as it does when no entry matches.
  for (int i = 0; i < count && numbers && names; ++i) {
    if (numbers[i] == value)
      return format("lpdevmode->%s\t\"%-*s\"\n", field, width, tableName(names, i, nameLength).c_str());
  }
  return format("lpdevmode->%s\t%d\n", field, value);
}

// Runs a spooler call twice, first with no buffer to learn the size and then with a buffer of that
// size. The query must take the buffer, its size and a pointer to the needed size. On success the
// caller's vector holds the structures and also the strings they point to, so it has to outlive
// each use of those pointers.
template <typename T>
bool spoolerQuery(std::vector<BYTE>& buffer, T query) {
  DWORD needed = 0;
  // The result is ignored on purpose: a sizing call with no buffer is expected to fail, and only
  // the size it reports matters.
  query(nullptr, 0, &needed);
  // A needed size of 0 counts as nothing to read, so callers see the same false for an empty
  // answer as for a failed one.
  if (needed == 0) return false;
  buffer.assign(needed, 0);
  // If the data has grown since the sizing call, this call fails and the caller gets false; there
  // is no second attempt with a larger buffer.
  return query(buffer.data(), needed, &needed);
}

// Gives the number of the feed's Japanese text, or 0 when it has none. The rule is 100 plus the
// feed for 0 to 19 and for 255, so feed 7 gives 107 and 255 gives 355.
unsigned feedText(WORD feed) {
  if (feed <= 19) return 100 + feed;
  if (feed == 255) return 355;
  return 0;
}

// Gives 400 plus the size for the listed sizes only, so 32 gives 432. The result 0 is free to mean
// "no text" because the lowest real number is 400.
unsigned paperText(WORD size) {
  switch (size) {
    case 0: case 2: case 3: case 4: case 5: case 6: case 19: case 20: case 21: case 22:
    case 32: case 33: case 64: case 128: case 240: case 255:
      return 400 + size;
    default:
      return 0;
  }
}

// Gives a text number for any input: 0 and 6 share 80, 1 to 5 give 81 to 85, and anything above 6
// gives 86. The test for 6 has to come before the last return, which would otherwise take it.
unsigned printFormatText(WORD printFormat) {
  if (printFormat == 0 || printFormat == 6) return 80;
  if (printFormat <= 5) return 80 + printFormat;
  return 86;
}

// The sources 1, 2 and 4 have texts of their own; any other value, 3 included, falls to 74, so the
// caller always has a line to write.
unsigned sourceText(WORD source) {
  switch (source) {
    case 1:
      return 71;
    case 2:
      return 72;
    case 4:
      return 73;
    default:
      return 74;
  }
}

// Builds the whole device mode text in memory so that the caller can append it with one write.
// Fields are printed whether or not their bit is set in dmFields, so that line has to be read to
// know which values the driver meant. The text grows line by line because one format call yields
// at most 4,096 bytes.
std::string devmodeText(const LOGPRTINFO& printer, const DEVMODEA& dm) {
  std::string t = "\n[DEVMODE struct Infomation]\t\n";
  // The precision of 32 bounds the read to the fixed-size array, which need not hold a terminator
  // when the name fills it. The same holds for dmFormName below.
  t += format("lpdevmode->dmDeviceName\t\"%.32s\"\n", reinterpret_cast<const char*>(dm.dmDeviceName));
  t += format("lpdevmode->dmSpecVersion\t0x%X\n", dm.dmSpecVersion);
  // The high byte is the major and the low byte the minor number, both in hex: 0x0501 prints as
  // 5.01.
  t += format("lpdevmode->dmDriverVersion\t%x.%02x\n", dm.dmDriverVersion >> 8, dm.dmDriverVersion & 0xFF);
  t += "lpdevmode->dmFields\t" +
       bitNames({{0x1, "DM_ORIENTATION"},       {0x2, "DM_PAPERSIZE"},       {0x4, "DM_PAPERLENGTH"},
                 {0x8, "DM_PAPERWIDTH"},        {0x10, "DM_SCALE"},          {0x20, "DM_POSITION"},
                 {0x100, "DM_COPIES"},          {0x200, "DM_DEFAULTSOURCE"}, {0x400, "DM_PRINTQUALITY"},
                 {0x800, "DM_COLOR"},           {0x1000, "DM_DUPLEX"},       {0x2000, "DM_YRESOLUTION"},
                 {0x4000, "DM_TTOPTION"},       {0x8000, "DM_COLLATE"},      {0x10000, "DM_FORMNAME"},
                 {0x20000, "DM_LOGPIXELS"},     {0x40000, "DM_BITSPERPEL"},  {0x80000, "DM_PELSWIDTH"},
                 {0x100000, "DM_PELSHEIGHT"},   {0x200000, "DM_DISPLAYFLAGS"}, {0x400000, "DM_DISPLAYFREQUENCY"},
                 {0x8000000, "DM_PANNINGWIDTH"}, {0x10000000, "DM_PANNINGHEIGHT"}, {0x800000, "DM_ICMMETHOD"},
                 {0x1000000, "DM_ICMINTENT"},   {0x2000000, "DM_MEDIATYPE"}, {0x4000000, "DM_DITHERTYPE"}},
                dm.dmFields);
  // A two-way choice: any orientation other than 2 is written as portrait, including a value the
  // driver left at 0.
  t += std::string("lpdevmode->dmOrientation\t") + (dm.dmOrientation == 2 ? "DMORIENT_LANDSCAPE\n" : "DMORIENT_PORTRAIT\n");
  // The number is looked up in the printer's own table, so driver-defined papers get their names
  // as well. The name is padded to 64 inside the quotes, unlike in the paper table, where the
  // padding follows the closing quote.
  t += numberedLine("dmPaperSize", dm.dmPaperSize, printer.paperCount, printer.paperNumbers, printer.paperNames,
                    printer.paperNameLength, 64);
  t += format("lpdevmode->dmPaperLength\t%d\n", dm.dmPaperLength);
  t += format("lpdevmode->dmPaperWidth\t%d\n", dm.dmPaperWidth);
  t += format("lpdevmode->dmScale\t%d\n", dm.dmScale);
  t += format("lpdevmode->dmCopies\t%d\n", dm.dmCopies);
  t += numberedLine("dmDefaultSource", dm.dmDefaultSource, printer.binCount, printer.binNumbers, printer.binNames,
                    printer.binNameLength, 24);
  // Negative values are the symbolic qualities. A positive one is a resolution in dots per inch
  // and is printed as the number, so 600 gives 600.
  t += "lpdevmode->dmPrintQuality\t";
  switch (dm.dmPrintQuality) {
    case -4: t += "DMRES_HIGH\n"; break;
    case -3: t += "DMRES_MEDIUM\n"; break;
    case -2: t += "DMRES_LOW\n"; break;
    case -1: t += "DMRES_DRAFT\n"; break;
    default: t += format("%d\n", dm.dmPrintQuality);
  }
  t += std::string("lpdevmode->dmColor\t") + (dm.dmColor == 1 ? "DMCOLOR_MONOCHROME\n" : "DMCOLOR_COLOR\n");
  t += std::string("lpdevmode->dmDuplex\t") +
       (dm.dmDuplex == 3 ? "DMDUP_HORIZONTAL\n" : dm.dmDuplex == 2 ? "DMDUP_VERTICAL\n" : "DMDUP_SIMPLEX\n");
  t += format("lpdevmode->dmYResolution\t%d\n", dm.dmYResolution);
  // Differs from equalName in its fallback: a value without a name is printed as a decimal number
  // instead of leaving the line blank, which keeps driver-defined values visible.
  auto named = [](std::initializer_list<Name> names, DWORD value) {
    for (const Name& n : names) {
      if (n.value == value) return std::string(n.name) + "\n";
    }
    return format("%d\n", static_cast<int>(value));
  };
  // dmTTOption is a signed short. Widening it to DWORD and casting back to int in the fallback
  // keeps the sign, so -1 is printed as -1.
  t += "lpdevmode->dmTTOption\t" +
       named({{1, "DMTT_BITMAP"}, {2, "DMTT_DOWNLOAD"}, {3, "DMTT_SUBDEV"}, {4, "DMTT_DOWNLOAD_OUTLINE"}},
             static_cast<DWORD>(dm.dmTTOption));
  t += std::string("lpdevmode->dmCollate\t") + (dm.dmCollate ? "DMCOLLATE_TRUE\n" : "DMCOLLATE_FALSE\n");
  t += format("lpdevmode->dmFormName\t\"%.32s\"\n", reinterpret_cast<const char*>(dm.dmFormName));
  t += format("lpdevmode->dmLogPixels\t%d\n", dm.dmLogPixels);
  // In DEVMODE, dmNup and dmDisplayFlags share one union member's storage, so this reads the
  // display flags under the other name.
  t += std::string("lpdevmode->dmDisplayFlags\t") + (dm.dmNup == 4 ? "DMDISPLAYFLAGS_TEXTMODE\n" : "\n");
  t += "lpdevmode->dmICMMethod\t" + named({{1, "DMICMMETHOD_NONE"}, {2, "DMICMMETHOD_SYSTEM"},
                                          {3, "DMICMMETHOD_DRIVER"}, {4, "DMICMMETHOD_DEVICE"},
                                          {256, "DMICMMETHOD_USER"}},
                                         dm.dmICMMethod);
  t += "lpdevmode->dmICMIntent\t" + named({{1, "DMICM_SATURATE"}, {2, "DMICM_CONTRAST"}, {3, "DMICM_COLORIMETRIC"},
                                          {4, "DMICM_ABS_COLORIMETRIC"}, {256, "DMICM_USER"}},
                                         dm.dmICMIntent);
  t += "lpdevmode->dmMediaType\t" +
       named({{1, "DMMEDIA_STANDARD"}, {2, "DMMEDIA_TRANSPARENCY"}, {3, "DMMEDIA_GLOSSY"}, {256, "DMMEDIA_USER"}},
             dm.dmMediaType);
  t += "lpdevmode->dmDitherType\t" + named({{1, "DMDITHER_NONE"}, {2, "DMDITHER_COARSE"}, {3, "DMDITHER_FINE"},
                                           {4, "DMDITHER_LINEART"}, {5, "DMDITHER_ERRORDIFFUSION"},
                                           {10, "DMDITHER_GRAYSCALE"}, {256, "DMDITHER_USER"}},
                                          dm.dmDitherType);
  return t;
}

// The server part of "\\server\printer", or "".
std::string serverOf(const char* printerName) {
  // Only names that start with two backslashes carry a server. The search for the last backslash
  // begins after those two, so a name with no further separator gives "" and not a broken piece of
  // the prefix. For "\\srv\lj" the result is "\\srv", leading backslashes included.
  if (!printerName || std::strncmp(printerName, "\\\\", 2) != 0) return {};
  const char* last = std::strrchr(printerName + 2, '\\');
  if (!last) return {};
  return std::string(printerName, last);
}

// Lists the printers of the server the current printer belongs to, or the local ones when its name
// has no server part. The heading is written before the query, so a failed or empty enumeration
// still leaves the heading in the record.
void writePrinterList(LOGTBL* log, const LOGPRTINFO& printer) {
  RecordFile file(log, LOG_KIND_PRT);
  if (!file.ok()) return;
  file.write("\n[EnumPrinter Infomation]\t\n");
  std::string server = serverOf(printer.printerName);
  DWORD error = 0, major = 0, minor = 0, build = 0;
  const int level = ExMpEnvPlatform(&major, &minor, &build, &error);
  // A platform that could not be determined is treated like Windows 95 and 98, which keeps the
  // connections flag out of the request.
  const bool oldFamily = level == EXMP_PLATFORM_FAILED || level == EXMP_PLATFORM_WIN95 || level == EXMP_PLATFORM_WIN98;
  DWORD flags = server.empty() ? PRINTER_ENUM_LOCAL : PRINTER_ENUM_NAME;
  if (!oldFamily) flags |= PRINTER_ENUM_CONNECTIONS;
  // The API takes a writable string pointer, hence data() on a local string that lives until the
  // query is done. Null stands for the local machine.
  LPSTR name = server.empty() ? nullptr : server.data();
  DWORD count = 0;
  std::vector<BYTE> list;
  // Both calls inside spoolerQuery set count through the capture, so after success it holds the
  // number from the second call, the one that filled the list.
  if (!spoolerQuery(list, [&](LPBYTE data, DWORD size, LPDWORD needed) {
        return ExApi_EnumPrinters(flags, name, 1, data, size, needed, &count, &error);
      })) {
    return;
  }
  const auto* printers = reinterpret_cast<const PRINTER_INFO_1A*>(list.data());
  for (DWORD i = 0; i < count; ++i) {
    // On the old family the server is put in front of the name here, so "\\srv" and "lj" become
    // "\\srv\lj". On other platforms pName is written as the spooler returns it.
    if (!server.empty() && oldFamily) {
      file.write(format("\"%s\\%s\"%s\n", server.c_str(), printers[i].pName, ""));
    } else {
      file.write(format("\"%s\"%s\n", printers[i].pName, ""));
    }
  }
}

// Writes the tables already gathered in LOGPRTINFO and asks the spooler nothing. A missing name or
// number table leaves its list empty, while the headings and the mapping lines are still written.
void writePrinterTables(LOGTBL* log, const LOGPRTINFO& printer) {
  RecordFile file(log, LOG_KIND_PRT);
  if (!file.ok()) return;
  file.write(formatText(ja(710), printer.printerName ? printer.printerName : "",
                        printer.driverName ? printer.driverName : ""));
  for (int i = 0; i < printer.binCount && printer.binNames && printer.binNumbers; ++i) {
    // The quotes are added before padding so that they hug the name and the numbers still line up.
    // The width 26 is a 24-byte bin name plus two quotes; the paper list uses 66 for 64 plus two.
    const std::string quoted = "\"" + tableName(printer.binNames, i, printer.binNameLength) + "\"";
    file.write(format("%-26s\t%d\n", quoted.c_str(), printer.binNumbers[i]));
  }
  file.write(ja(711));
  for (int i = 0; i < printer.paperCount && printer.paperNames && printer.paperNumbers; ++i) {
    const std::string quoted = "\"" + tableName(printer.paperNames, i, printer.paperNameLength) + "\"";
    // Sizes are stored as width and height pairs, so paper 1 uses elements 2 and 3. The line
    // prints the height first and then the width, and both are 0 when there is no size table.
    const LONG width = printer.paperSizes ? printer.paperSizes[2 * i] : 0;
    const LONG height = printer.paperSizes ? printer.paperSizes[2 * i + 1] : 0;
    file.write(format("%-66s\t%d\t%d\t%d\n", quoted.c_str(), printer.paperNumbers[i], static_cast<int>(height),
                      static_cast<int>(width)));
  }
  // The order must match the indices of printer.mappings, since a name is tied to its value by
  // position only. The line feed inside the first name makes the blank line that separates this
  // block from the paper list.
  static const char* const kMappings[LOG_MAPPINGS] = {
      "\nMAP_A3",    "MAP_A4",      "MAP_A5",      "MAP_A6",      "MAP_B4",      "MAP_B5",
      "MAP_LETTER", "MAP_LEGAL",   "MAP_POST",    "MAP_USER",    "MAP_TRACTOR", "MAP_HOPPER1",
      "MAP_HOPPER2", "MAP_HOPPER3", "MAP_HOPPER4", "MAP_MANUAL",  "MAP_CFYD",    "MAP_AUTO"};
  for (int i = 0; i < LOG_MAPPINGS; ++i) file.write(format("%s\t%d\n", kMappings[i], printer.mappings[i]));
}

// One section of the driver record; false ends the record.
using Section = std::string;

// Writes the driver's level 3 information and hands its path back for the version block. False
// means that nothing was written. The path is left untouched when the driver reports none.
bool driverSection(const LOGPRTINFO& printer, RecordFile& file, std::string& driverPath) {
  DWORD error = 0;
  std::vector<BYTE> buffer;
  char environment[] = "";
  if (!spoolerQuery(buffer, [&](LPBYTE data, DWORD size, LPDWORD needed) {
        return ExApi_GetPrinterDriver(printer.printer, environment, 3, data, size, needed, &error);
      })) {
    return false;
  }
  // The level 3 in the query and this structure belong together; changing one without the other
  // would misread the buffer.
  const auto& d = *reinterpret_cast<const DRIVER_INFO_3A*>(buffer.data());
  const char* p = "lpbDrvInfo->";
  std::string t = "\n[DRIVER_INFO_3 struct Infomation]\t\n";
  t += format("lpbDrvInfo->cVersion\t%x.%02x\n", (d.cVersion >> 8) & 0xFF, d.cVersion & 0xFF);
  t += quotedLine(p, "pName", d.pName) + quotedLine(p, "pEnvironment", d.pEnvironment) +
       quotedLine(p, "pDriverPath", d.pDriverPath) + quotedLine(p, "pDataFile", d.pDataFile) +
       quotedLine(p, "pConfigFile", d.pConfigFile) + quotedLine(p, "pHelpFile", d.pHelpFile) +
       quotedLine(p, "pDependentFiles", d.pDependentFiles) + quotedLine(p, "pMonitorName", d.pMonitorName) +
       quotedLine(p, "pDefaultDataType", d.pDefaultDataType);
  file.write(t);
  // Copied into the caller's string because the pointer leads into the buffer, which is freed on
  // return.
  if (d.pDriverPath) driverPath = d.pDriverPath;
  return true;
}

// The printer's information at one level, into `buffer`.
bool printerLevel(const LOGPRTINFO& printer, DWORD level, std::vector<BYTE>& buffer) {
  DWORD error = 0;
  return spoolerQuery(buffer, [&](LPBYTE data, DWORD size, LPDWORD needed) {
    return ExApi_GetPrinter(printer.printer, level, data, size, needed, &error);
  });
}

// Opens with the level 1 query, so a failed one returns false before the heading is written and
// ends the driver record there.
bool printerInfo1Section(const LOGPRTINFO& printer, RecordFile& file) {
  std::vector<BYTE> buffer;
  if (!printerLevel(printer, 1, buffer)) return false;
  const auto& i1 = *reinterpret_cast<const PRINTER_INFO_1A*>(buffer.data());
  const char* p = "lpbPrtInfo1->";
  std::string t = "\n[LPPRINTER_INFO_1 struct Infomation]\t\n";
  t += "lpbPrtInfo1->Flags\t" +
       equalName({{0x4000, "PRINTER_ENUM_EXPAND"}, {0x8000, "PRINTER_ENUM_CONTAINER"}, {0x10000, "PRINTER_ENUM_ICON1"},
                  {0x20000, "PRINTER_ENUM_ICON2"}, {0x40000, "PRINTER_ENUM_ICON3"}, {0x80000, "PRINTER_ENUM_ICON4"},
                  {0x100000, "PRINTER_ENUM_ICON5"}, {0x200000, "PRINTER_ENUM_ICON6"}, {0x400000, "PRINTER_ENUM_ICON7"},
                  {0x800000, "PRINTER_ENUM_ICON8"}},
                 i1.Flags);
  t += quotedLine(p, "pDescription", i1.pDescription) + quotedLine(p, "pName", i1.pName) +
       quotedLine(p, "pComment", i1.pComment);
  file.write(t);
  return true;
}

// Besides writing its lines, this section fills server and processor for datatypesSection and
// devmode for the device mode record. These outputs are set only on success, so it has to run
// before whatever uses them.
bool printerInfo2Section(const LOGPRTINFO& printer, RecordFile& file, std::string& server, std::string& processor,
                         std::vector<BYTE>& devmode) {
  std::vector<BYTE> buffer;
  if (!printerLevel(printer, 2, buffer)) return false;
  const auto& i2 = *reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
  const char* p = "lpbPrtInfo2->";
  std::string t = "\n[LPPRINTER_INFO_2 struct Infomation]\t\n";
  t += quotedLine(p, "pServerName", i2.pServerName);
  // This line's null form ends in the two characters backslash and n.
  t += i2.pPrinterName ? quotedLine(p, "pPrinterName", i2.pPrinterName) : "lpbPrtInfo2->pPrinterName\t\\n";
  t += quotedLine(p, "pShareName", i2.pShareName) + quotedLine(p, "pPortName", i2.pPortName) +
       quotedLine(p, "pDriverName", i2.pDriverName) + quotedLine(p, "pComment", i2.pComment) +
       quotedLine(p, "pLocation", i2.pLocation);
  t += format("lpbPrtInfo2->pDevMode\t\"%s\"\n", "Please Look Next DevMode Struct Log");
  // The structure is copied out because it lies in the local buffer. Only the public DEVMODEA part
  // is taken; private driver data behind it is not. With no device mode the vector stays empty,
  // which later skips that record.
  if (i2.pDevMode) {
    const auto* bytes = reinterpret_cast<const BYTE*>(i2.pDevMode);
    devmode.assign(bytes, bytes + sizeof(DEVMODEA));
  }
  t += quotedLine(p, "pSepFile", i2.pSepFile) + quotedLine(p, "pPrintProcessor", i2.pPrintProcessor) +
       quotedLine(p, "pDatatype", i2.pDatatype) + quotedLine(p, "pParameters", i2.pParameters);
  // Only the address is written, not the descriptor's contents. Going through uintptr_t lets one
  // format serve both pointer sizes.
  t += format("lpbPrtInfo2->pSecurityDescriptor\t0x%llX\n",
              static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(i2.pSecurityDescriptor)));
  t += "lpbPrtInfo2->Attributes\t" +
       equalName({{1, "PRINTER_ATTRIBUTE_QUEUED"}, {2, "PRINTER_ATTRIBUTE_DIRECT"}, {4, "PRINTER_ATTRIBUTE_DEFAULT"},
                  {8, "PRINTER_ATTRIBUTE_SHARED"}, {0x80, "PRINTER_ATTRIBUTE_ENABLE_DEVQ"},
                  {0x100, "PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS"}, {0x200, "PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST"},
                  {0x400, "PRINTER_ATTRIBUTE_WORK_OFFLINE"}, {0x800, "PRINTER_ATTRIBUTE_ENABLE_BIDI"},
                  {0x2000, "PRINTER_ATTRIBUTE_PUBLISHED"}},
                 i2.Attributes);
  t += format("lpbPrtInfo2->Priority\t%d\n", static_cast<int>(i2.Priority));
  t += format("lpbPrtInfo2->DefaultPriority\t%d\n", static_cast<int>(i2.DefaultPriority));
  t += format("lpbPrtInfo2->StartTime\t%d\n", static_cast<int>(i2.StartTime));
  t += format("lpbPrtInfo2->UntilTime\t%d\n", static_cast<int>(i2.UntilTime));
  // The position in this table is the bit number, so the names must keep the order of the status
  // bits: 0x8 is bit 3 and gives PAPER_JAM.
  static const char* const kStatus[23] = {
      "PAUSED",        "ERROR",        "PENDING_DELETION", "PAPER_JAM",   "PAPER_OUT",    "MANUAL_FEED",
      "PAPER_PROBLEM", "OFFLINE",      "IO_ACTIVE",        "BUSY",        "PRINTING",     "OUTPUT_BIN_FULL",
      "NOT_AVAILABLE", "WAITING",      "PROCESSING",       "INITIALIZING", "WARMING_UP",  "TONER_LOW",
      "NO_TONER",      "PAGE_PUNT",    "USER_INTERVENTION", "OUT_OF_MEMORY", "DOOR_OPEN"};
  // The line stays blank unless the status equals exactly one of the 23 bits; 0, meaning no
  // condition reported, therefore prints nothing.
  std::string status = "\n";
  for (int bit = 0; bit < 23; ++bit) {
    if (i2.Status == (1u << bit)) status = std::string("PRINTER_STATUS_") + kStatus[bit] + "\n";
  }
  t += "lpbPrtInfo2->Status\t" + status;
  t += format("lpbPrtInfo2->cJobs\t%d\n", static_cast<int>(i2.cJobs));
  t += format("lpbPrtInfo2->AveragePPM\t%d\n", static_cast<int>(i2.AveragePPM));
  file.write(t);
  // Null becomes an empty string here, and datatypesSection turns an empty server back into null,
  // which means the local machine.
  server = i2.pServerName ? i2.pServerName : "";
  processor = i2.pPrintProcessor ? i2.pPrintProcessor : "";
  return true;
}

// The strings are taken as non-const because the API wants writable pointers. Both must already be
// filled by printerInfo2Section.
bool datatypesSection(std::string& server, std::string& processor, RecordFile& file) {
  DWORD error = 0, count = 0;
  std::vector<BYTE> buffer;
  LPSTR serverName = server.empty() ? nullptr : server.data();
  if (!spoolerQuery(buffer, [&](LPBYTE data, DWORD size, LPDWORD needed) {
        return ExApi_EnumPrintProcessorDatatypes(serverName, processor.data(), 1, data, size, needed, &count, &error);
      })) {
    return false;
  }
  std::string t = "\n[DATATYPES_INFO_1 struct Infomation]\t\n";
  const auto* types = reinterpret_cast<const DATATYPES_INFO_1A*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    t += types[i].pName ? format("lpbPrtDatTyp1->pName\t\"%s\"\n", types[i].pName) : "lpbPrtDatTyp1->pNam\t\n";
  }
  file.write(t);
  return true;
}

// The last section of the driver record. A false result here also keeps the separate device mode
// record from being written, although the device mode was already copied.
bool printerInfo5Section(const LOGPRTINFO& printer, RecordFile& file) {
  std::vector<BYTE> buffer;
  if (!printerLevel(printer, 5, buffer)) return false;
  const auto& i5 = *reinterpret_cast<const PRINTER_INFO_5A*>(buffer.data());
  const char* p = "lpbPrtInfo5->";
  std::string t = "\n[LPPRINTER_INFO_5 struct Infomation]\t\n";
  t += quotedLine(p, "pPrinterName", i5.pPrinterName) + quotedLine(p, "pPortName", i5.pPortName);
  t += "lpbPrtInfo5->Attributes\t" +
       equalName({{1, "PRINTER_ATTRIBUTE_QUEUED"}, {2, "PRINTER_ATTRIBUTE_DIRECT"}, {4, "PRINTER_ATTRIBUTE_DEFAULT"},
                  {8, "PRINTER_ATTRIBUTE_SHARED"}, {0x400, "PRINTER_ATTRIBUTE_WORK_OFFLINE"}},
                 i5.Attributes);
  t += format("lpbPrtInfo5->DeviceNotSelectedTimeout\t0x%x\n", i5.DeviceNotSelectedTimeout);
  t += format("lpbPrtInfo5->TransmissionRetryTimeout\t0x%x\n", i5.TransmissionRetryTimeout);
  file.write(t);
  return true;
}

}  // namespace
}  // namespace mplg

using namespace mplg;

// Writes how one page was asked for. The method pointer must be valid, as it is read without a
// check. Page, source and format lines are written in any case; feed, paper size, form and overlay
// lines depend on their values.
ZUN_EXPORT int MpLog_PrintMethod(LOGTBL* log, const LOGPRINTMETHOD* method) {
  RecordFile file(log, LOG_KIND_PRT);
  if (!file.ok()) return 0;
  file.write(formatText(ja(70), static_cast<int>(method->page)));
  file.write(ja(sourceText(method->source)));
  file.write(ja(printFormatText(method->format)));
  // Feeds and sizes without a text of their own write no line.
  if (unsigned id = feedText(method->feed)) file.write(ja(id));
  if (unsigned id = paperText(method->paperSize)) file.write(ja(id));
  if (method->formName[0]) file.write(formatText(ja(700), method->formName));
  if (method->overlayName[0]) file.write(formatText(ja(701), method->overlayName));
  return 1;
}

// The probe only finds out whether the file can be had, so that the result can be 0. Its scope
// closes it before the two writers open the file themselves; their own outcome does not change the
// result.
ZUN_EXPORT int MpLog_MapInfomation(LOGTBL* log, const LOGPRTINFO* printer) {
  {
    RecordFile probe(log, LOG_KIND_PRT);
    if (!probe.ok()) return 0;
  }
  writePrinterList(log, *printer);
  writePrinterTables(log, *printer);
  return 1;
}

// Asks the driver for the capabilities one by one and writes them as one text. A plain number is
// printed as returned, so a -1 for an unsupported capability shows up as -1.
ZUN_EXPORT int MpLog_Capability(LOGTBL* log, const LOGPRTINFO* printer) {
  RecordFile file(log, LOG_KIND_PRT);
  if (!file.ok()) return 0;
  DWORD error = 0;
  auto capability = [&](WORD index, LPSTR output = nullptr) {
    return ExApi_DeviceCapabilities(printer->printerName, printer->portName, index, output, nullptr, &error);
  };
  std::string t = "\n[Other ExApi_DeviceCapabilities Infomation]\t\n";
  t += "DC_BINADJUST\t" + equalName({{1, "DCBA_FACEUPCENTER"}, {2, "DCBA_FACEUPLEFT"}, {3, "DCBA_FACEUPRIGHT"},
                                     {0x100, "DCBA_FACEDOWNNONE"}, {0x101, "DCBA_FACEDOWNCENTER"},
                                     {0x102, "DCBA_FACEDOWNLEFT"}, {0x103, "DCBA_FACEDOWNRIGHT"}},
                                    static_cast<DWORD>(capability(DC_BINADJUST)));
  t += format("DC_COPIES\t%d\n", capability(DC_COPIES));
  t += format("DC_DRIVER\t%d\n", capability(DC_DRIVER));
  t += format("DC_DUPLEX\t%d\n", capability(DC_DUPLEX));
  // Without an output buffer the call returns the number of resolutions. The test for more than 0
  // also keeps a -1 from becoming a huge vector size.
  const int resolutions = capability(DC_ENUMRESOLUTIONS);
  if (resolutions > 0) {
    // Each resolution fills two LONGs, X and then Y, so 3 resolutions need 6 elements. The lines
    // below print Y before X.
    std::vector<LONG> pairs(static_cast<size_t>(resolutions) * 2);
    capability(DC_ENUMRESOLUTIONS, reinterpret_cast<LPSTR>(pairs.data()));
    for (int i = 0; i < resolutions; ++i) {
      t += format("DC_ENUMRESOLUTIONS[%d].Y\t%d\n", i, static_cast<int>(pairs[2 * i + 1]));
      t += format("DC_ENUMRESOLUTIONS[%d].X\t%d\n", i, static_cast<int>(pairs[2 * i]));
    }
  }
  t += format("DC_ORENTATION\t%d\n", capability(DC_ORIENTATION));
  const int trueType = capability(DC_TRUETYPE);
  // The -1 must be caught first: as a DWORD it has every bit set, and bitNames would list all four
  // names for a printer that reported none.
  t += "DC_TRUETYPE\t" + (trueType == -1 ? std::string("\n")
                                         : bitNames({{1, "DCTT_BITMAP"}, {2, "DCTT_DOWNLOAD"}, {4, "DCTT_SUBDEV"},
                                                     {8, "DCTT_DOWNLOAD_OUTLINE"}},
                                                    static_cast<DWORD>(trueType)));
  t += format("DC_VERSION\t%d\n", capability(DC_VERSION));
  file.write(t);
  return 1;
}

// Reads the values from the device context in the LOGPRTINFO, so that context must still be open
// when this is called.
ZUN_EXPORT int MpLog_DeviceCaps(LOGTBL* log, const LOGPRTINFO* printer) {
  RecordFile file(log, LOG_KIND_PRT);
  if (!file.ok()) return 0;
  DWORD error = 0;
  auto caps = [&](int index) { return ExApi_GetDeviceCaps(printer->dc, index, &error); };
  const int version = caps(DRIVERVERSION);
  std::string t = "\n[DeviceCaps Infomation]\t\n";
  // Only the low 16 bits are shown, split into two hex bytes: 0x0601 prints as 6.01.
  t += format("DRIVERVERSION\t%x.%02x\n", (version >> 8) & 0xFF, version & 0xFF);
  t += "TECHNOLOGY\t" + equalName({{0, "DT_PLOTTER"}, {1, "DT_RASDISPLAY"}, {2, "DT_RASPRINTER"},
                                   {3, "DT_RASCAMERA"}, {4, "DT_CHARSTREAM"}, {5, "DT_METAFILE"}, {6, "DT_DISPFILE"}},
                                  static_cast<DWORD>(caps(TECHNOLOGY)));
  const struct {
    const char* name;
    int index;
  } kValues[] = {{"HORZSIZE", 4},    {"VERTSIZE", 6},   {"HORZRES", 8},    {"VERTRES", 10},
                 {"LOGPIXELSX", 88}, {"LOGPIXELSY", 90}, {"BITSPIXEL", 12}, {"PLANES", 14},
                 {"NUMBRUSHES", 16}, {"NUMPENS", 18},   {"NUMFONTS", 22},  {"NUMCOLORS", 24},
                 {"ASPECTX", 40},    {"ASPECTY", 42},   {"ASPECTXY", 44}};
  for (const auto& v : kValues) t += format("%s\t%d\n", v.name, caps(v.index));
  // The third argument gives 0 a name of its own, so a device without the capability shows CP_NONE
  // instead of a blank line. TEXTCAPS below passes none and stays blank for 0.
  t += "CLIPCAPS\t" + bitNames({{1, "CP_RECTANGLE"}, {2, "CP_REGION"}}, caps(CLIPCAPS), "CP_NONE");
  t += format("SIZEPALETTE\t%d\n", caps(SIZEPALETTE));
  t += format("NUMRESERVED\t%d\n", caps(NUMRESERVED));
  t += format("COLORRES\t%d\n", caps(COLORRES));
  t += "RASTERCAPS\t" +
       bitNames({{0x1, "RC_BITBLT"}, {0x2, "RC_BANDING"}, {0x4, "RC_SCALING"}, {0x8, "RC_BITMAP64"},
                 {0x10, "RC_GDI20_OUTPUT"}, {0x20, "RC_GDI20_STATE"}, {0x40, "RC_SAVEBITMAP"}, {0x80, "RC_DI_BITMAP"},
                 {0x100, "RC_PALETTE"}, {0x200, "RC_DIBTODEV"}, {0x400, "RC_BIGFONT"}, {0x800, "RC_STRETCHBLT"},
                 {0x1000, "RC_FLOODFILL"}, {0x2000, "RC_STRETCHDIB"}, {0x4000, "RC_OP_DX_OUTPUT"},
                 {0x8000, "RC_DEVBITS"}},
                caps(RASTERCAPS), "RC_NONE");
  t += "CURVECAPS\t" + bitNames({{1, "CC_CIRCLES"}, {2, "CC_PIE"}, {4, "CC_CHORD"}, {8, "CC_ELLIPSES"},
                                 {16, "CC_WIDE"}, {32, "CC_STYLED"}, {64, "CC_WIDESTYLED"}, {128, "CC_INTERIORS"},
                                 {256, "CC_ROUNDRECT"}},
                                caps(CURVECAPS), "CC_NONE");
  t += "LINECAPS\t" + bitNames({{2, "LC_POLYLINE"}, {4, "LC_MARKER"}, {8, "LC_POLYMARKER"}, {16, "LC_WIDE"},
                                {32, "LC_STYLED"}, {64, "LC_WIDESTYLED"}, {128, "LC_INTERIORS"}},
                               caps(LINECAPS), "LC_NONE");
  // Two names share the value 4, so that bit prints both: a value of 6 gives PC_RECTANGLE,
  // PC_WINDPOLYGON and PC_TRAPEZOID.
  t += "POLYGONALCAPS\t" +
       bitNames({{1, "PC_POLYGON"}, {2, "PC_RECTANGLE"}, {4, "PC_WINDPOLYGON"}, {4, "PC_TRAPEZOID"},
                 {8, "PC_SCANLINE"}, {16, "PC_WIDE"}, {32, "PC_STYLED"}, {64, "PC_WIDESTYLED"},
                 {128, "PC_INTERIORS"}, {256, "PC_POLYPOLYGON"}, {512, "PC_PATHS"}},
                caps(POLYGONALCAPS), "PC_NONE");
  t += "TEXTCAPS\t" +
       bitNames({{0x1, "TC_OP_CHARACTER"}, {0x2, "TC_OP_STROKE"}, {0x4, "TC_CP_STROKE"}, {0x8, "TC_CR_90"},
                 {0x10, "TC_CR_ANY"}, {0x20, "TC_SF_X_YINDEP"}, {0x40, "TC_SA_DOUBLE"}, {0x80, "TC_SA_INTEGER"},
                 {0x100, "TC_SA_CONTIN"}, {0x200, "TC_EA_DOUBLE"}, {0x400, "TC_IA_ABLE"}, {0x800, "TC_UA_ABLE"},
                 {0x1000, "TC_SO_ABLE"}, {0x2000, "TC_RA_ABLE"}, {0x4000, "TC_VA_ABLE"}, {0x8000, "TC_RESERVED"},
                 {0x10000, "TC_SCROLLBLT"}},
                caps(TEXTCAPS));
  const struct {
    const char* name;
    int index;
  } kPhysical[] = {{"PHYSICALWIDTH", 110},   {"PHYSICALHEIGHT", 111}, {"PHYSICALOFFSETX", 112},
                   {"PHYSICALOFFSETY", 113}, {"SCALINGFACTORX", 114}, {"SCALINGFACTORY", 115}};
  for (const auto& v : kPhysical) t += format("%s\t%d\n", v.name, caps(v.index));
  file.write(t);
  return 1;
}

// Writes the driver and printer sections in a fixed order and stops at the first one that fails,
// still returning 1 because the file did open. What was written up to that point stays in the
// record.
ZUN_EXPORT int MpLog_DriverInfomation(LOGTBL* log, const LOGPRTINFO* printer) {
  std::vector<BYTE> devmode;
  {
    RecordFile file(log, LOG_KIND_PRT);
    if (!file.ok()) return 0;
    std::string driverPath, server, processor;
    if (!driverSection(*printer, file, driverPath)) return 1;
    if (!driverPath.empty()) writeVersionBlock(file, driverPath.c_str());
    // The order of the operands matters: evaluation runs left to right, and the level 2 section
    // must fill server and processor before the data types are queried. The first failure skips
    // the rest.
    if (!printerInfo1Section(*printer, file) || !printerInfo2Section(*printer, file, server, processor, devmode) ||
        !datatypesSection(server, processor, file) || !printerInfo5Section(*printer, file)) {
      return 1;
    }
  }
  // Done after the block so that the file is closed before MpLog_DevmodeStruct opens it for
  // itself. The result of that call is not passed on.
  if (!devmode.empty()) MpLog_DevmodeStruct(log, printer, reinterpret_cast<const DEVMODEA*>(devmode.data()));
  return 1;
}

// Serves both outside callers and MpLog_DriverInfomation. Both pointers are dereferenced unchecked
// and must be valid; the printer is needed for its paper and bin tables, which give dmPaperSize
// and dmDefaultSource their names.
ZUN_EXPORT int MpLog_DevmodeStruct(LOGTBL* log, const LOGPRTINFO* printer, const DEVMODEA* devmode) {
  RecordFile file(log, LOG_KIND_PRT);
  if (!file.ok()) return 0;
  file.write(devmodeText(*printer, *devmode));
  return 1;
}
