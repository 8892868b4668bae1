// The user's road on a Windows printer: the sample invoice form printed
// through the print API with Shift-JIS records (a customer number, a
// double-byte name made by Python's cp932 codec, an EAN-13 code) on the
// layer's PDF printer, its PNG printer and a CUPS queue of the test's own
// cupsd, each output judged by outside tools; the print environment names
// the printer of each job. The same road merges pages onto N-up sheets and
// writes page metafiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine.h"
#include "winpage_raster.h"
#include "winprinter_fixture.h"
#include "writer.h"

extern "C" {
#include <uemf.h>
#include <uemf_safe.h>
}

// The engine's string table and dialog come from the built engine module.
HINSTANCE mpModuleInstance() {
  static HMODULE engine = LoadLibraryA("Q9TVMP10");
  return engine;
}

namespace {

using namespace winprinter_test;
namespace fs = std::filesystem;

std::string run(const std::string& command) { return winpage::run(command + " 2>/dev/null"); }

std::string withoutBlanks(std::string text) {
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\n' || c == '\f'; }),
             text.end());
  return text;
}

// The customer's name as the records carry it: Python's cp932 codec makes
// the Shift-JIS bytes of the UTF-8 text.
const char* const kName = "山田商店株式会社";
const char* const kNumber = "12345678";
const char* const kCode = "4912345678904";

std::string cp932(const std::string& utf8) {
  const std::string hex =
      run("/usr/bin/python3 -c \"import sys; print(sys.argv[1].encode('cp932').hex())\" '" + utf8 + "'");
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size() && hex[i] != '\n'; i += 2)
    bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

class PrinterRoad : public testing::Test {
 protected:
  void SetUp() override {
    // The barcode library stays loaded across the jobs, as a program's
    // would (its caches live until the process ends).
    static HMODULE barcodes = LoadLibraryA("Q9TVBCOD");
    ASSERT_NE(barcodes, nullptr);
    ZunTestSetSleepScale(0);
    MpSetBackend(MP_BACKEND_PRINTER, mpWinPrinterTable());
    drive_ = fs::path(std::getenv("ZUN_HOME")) / "drive_c";
    fs::create_directories(drive_ / "forms");
    fs::create_directories(drive_ / "env");
    fs::copy_file(fs::path(MP10_SAMPLE_FORMS) / "invoice.pmd", drive_ / "forms" / "INVOICE.pmd",
                  fs::copy_options::overwrite_existing);
    folder_ = fs::path(testing::TempDir()) /
              (std::string("printer_road_") + testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { ZunTestSetSleepScale(1); }

  // A printer of the layer's store whose documents go to the test's folder.
  // `margin`: its unprintable left and top margins in 0.1 mm (the store's
  // printers have 5 mm).
  void addFolderPrinter(const std::string& name, const char* port, const char* resolution, DWORD margin = 50) {
    winprinter_test::addPrinter(name, port);
    HKEY key = nullptr;
    RegOpenKeyExA(HKEY_LOCAL_MACHINE, ("SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\" + name).c_str(), 0,
                  KEY_ALL_ACCESS, &key);
    RegSetValueExA(key, "Offset X", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&margin), 4);
    RegSetValueExA(key, "Offset Y", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&margin), 4);
    const std::string folder = folder_.string() + "/";
    RegSetValueExA(key, "Output Folder", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                   DWORD(folder.size() + 1));
    RegSetValueExA(key, "Resolutions", 0, REG_SZ, reinterpret_cast<const BYTE*>(resolution),
                   DWORD(std::strlen(resolution) + 1));
    RegCloseKey(key);
  }

  // The invoice form on a paper of its defaults record (2 A4, 3 A5),
  // twice: NAME and NAME "2".
  // Without its lines the form draws only text and the logo.
  static void makeForms(const fs::path& folder, const std::string& name, int paper, bool lines = true) {
    std::ifstream sample(fs::path(MP10_SAMPLE_FORMS) / "invoice.json");
    std::string json((std::istreambuf_iterator<char>(sample)), std::istreambuf_iterator<char>());
    for (size_t at = json.find("[\"rec\", 40]"); !lines && at != std::string::npos; at = json.find("[\"rec\", 40]")) {
      const size_t end = json.find("\n", at);
      json.erase(at, end - at);
    }
    const std::string defaults = "[\"rec\", 4], ";
    json.insert(json.find(defaults) + defaults.size(), "[\"sub\", 16, \"u16\", " + std::to_string(paper) + "], ");
    const fs::path source = folder / (name + ".json");
    std::ofstream(source) << json;
    for (const std::string& form : {name, name + "2"}) {
      const std::string command = "/usr/bin/python3 '" MP10_FIXTURE_TOOL "' '" + source.string() + "' '" +
                                  (folder / (form + ".pmd")).string() + "'";
      ASSERT_EQ(std::system(command.c_str()), 0);
    }
  }

  // Records through the print API on a printer, each with its form, record
  // name and data (a control record: form "CT", its verb and parameter):
  // "" when every call answered "00", else the first answer that did not.
  struct Write {
    const char* form;
    const char* record;
    std::string data;
  };
  using Writes = std::vector<Write>;
  std::string print(const std::string& printer, const std::string& keys = "") {
    // The record holds the form's fields in their order: the customer
    // number (8 bytes), the double-byte name (40 bytes), the code (13); each
    // write names the field it prints.
    std::string name = cp932(kName);
    name.resize(40, ' ');
    const std::string record = std::string(kNumber) + name + kCode;
    Writes writes;
    for (const char* field : {"CUSTNO  ", "NAME    ", "CODE    "}) writes.push_back({"INVOICE ", field, record});
    return printRecords(printer, keys, writes);
  }
  std::string printRecords(const std::string& printer, const std::string& keys, const Writes& writes) {
    std::ofstream(drive_ / "env" / "road.env", std::ios::binary)
        << "PRTNAME     " << printer << "\r\nSTREAM      0\r\nLFCODE      6\r\nMEDDIR      C:\\forms\r\n"
        << "MEDSUF      pmd\r\n"
        << (keys.empty() ? "STREAMENV   256\r\n" : keys);
    MpOpenArea open{};
    MpFeedbackArea f;
    std::memset(&f, ' ', sizeof f);
    void* h = DolpOpenEx(&open, &f, "C:\\env\\road.env", nullptr);
    if (h == reinterpret_cast<void*>(-1)) return "open " + std::string(f.returnCode, 2);
    std::string answer;
    auto control = [&](const char* verb, const std::string& parameter) {
      std::memset(&f, ' ', sizeof f);
      std::memcpy(f.recordKind, "CT", 2);
      std::memcpy(f.verb, verb, 4);
      std::memcpy(f.parameter, parameter.data(), std::min<size_t>(parameter.size(), 2));
      f.recordLength = 0;
      f.longFormName = nullptr;
      f.dateRecord = nullptr;
      f.userFormData = nullptr;
      char none[1] = {};
      if (DolpWriteEx(h, &f, none) != 0 && answer.empty())
        answer = std::string("control ") + verb + " " + std::string(f.returnCode, 2);
    };
    auto write = [&](const char* form, const char* record, const std::string& data) {
      if (std::strcmp(form, "CT") == 0) return control(record, data);
      std::memset(&f, ' ', sizeof f);
      std::memcpy(f.recordKind, "  ", 2);
      std::memcpy(f.recordName, record, 8);
      std::memcpy(f.formName, form, 8);
      std::string buffer = data;
      buffer.resize(100, ' ');
      f.recordLength = DWORD(buffer.size());
      f.longFormName = nullptr;
      f.dateRecord = nullptr;
      f.userFormData = nullptr;
      if (DolpWriteEx(h, &f, buffer.data()) != 0 && answer.empty())
        answer = std::string("write ") + record + " " + std::string(f.returnCode, 2);
    };
    for (const Write& w : writes) write(w.form, w.record, w.data);
    if (beforeClose_) {
      UINT_PTR value = 0;
      mpccm_GetSlot(int(open.handleIndex), kSlotOutput, &value);
      const std::string failed = beforeClose_(reinterpret_cast<MpOutput*>(value));
      if (!failed.empty() && answer.empty()) answer = failed;
    }
    std::memset(&f, ' ', sizeof f);
    if (DolpCloseEx(h, &f) != 0 && answer.empty()) {
      char detail[48];
      std::snprintf(detail, sizeof detail, " %08X %ld", unsigned(f.status), long(f.detail));
      answer = "close " + std::string(f.returnCode, 2) + detail;
    }
    return answer;
  }
  std::vector<fs::path> files(const fs::path& folder, const std::string& extension) const {
    std::vector<fs::path> found;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
      std::string ext = e.path().extension().string();
      std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
      if (ext == extension) found.push_back(e.path());
    }
    std::sort(found.begin(), found.end());
    return found;
  }
  static std::string barcodes(const fs::path& picture) {
    return withoutBlanks(run("zbarimg -q --raw '" + picture.string() + "'"));
  }

  // The postal code "123-4567" into the seven boxes of a postcard, on the
  // page of the output's last record, as the group write sends it: a field
  // of the form's own through the postal-code writer; "" when it was sent.
  static std::string postalCode(MpOutput* o) {
    static PMedOptionField zip{};
    zip.head.kind = 6;
    zip.head.length = 8;
    zip.option.symbology = 0x01;  // seven digits, not turned
    zip.option.words[0] = 100;
    static const char digits[] = "123-4567";
    o->media->constants.recordFlags = 0;  // no attribute areas
    o->media->constants.postcardKind = 0;
    o->record = reinterpret_cast<const BYTE*>(digits);
    o->recordLength = 8;
    mpfchr_SetField(o, &zip.head);
    if (mpcwr255_zip(&o->ownStatus, o) < 0 || mpccm234_stmwt(&o->ownStatus, o) < 0) return "postal code";
    o->record = nullptr;
    return "";
  }

  fs::path drive_, folder_;
  std::function<std::string(MpOutput*)> beforeClose_;
};

// Where the postal code's digits stand on the page (pdftotext -bbox): the
// left edge of each, in points from the paper's corner.
std::vector<double> postalDigits(const std::string& pdf) {
  std::vector<double> at;
  for (const winpage::BboxWord& w : winpage::bboxWords(pdf))
    if (!w.text.empty() && w.text.find_first_not_of("0123456789") == std::string::npos && w.y < 60) at.push_back(w.x);
  return at;
}

// The paper positions of the boxes of "123-4567" (1/7200 inch), in points;
// each digit stands inside its box, 16.15 points wide.
constexpr double kBoxes[6] = {125.57, 145.41, 165.25, 206.07, 225.35, 244.62};

TEST_F(PrinterRoad, OnThePdfPrinter) {
  addFolderPrinter("Road PDF", "PDF:", "600");
  ASSERT_EQ(print("Road PDF"), "");
  const auto pdfs = files(folder_, ".pdf");
  ASSERT_EQ(pdfs.size(), 1u);
  const std::string pdf = pdfs[0].string();
  EXPECT_EQ(std::system(("qpdf --check '" + pdf + "' >/dev/null 2>&1").c_str()), 0);
  // Every font is embedded: the "emb" column of each font line says yes.
  std::istringstream fonts(run("pdffonts '" + pdf + "'"));
  std::string line;
  int fontLines = 0;
  for (int n = 0; std::getline(fonts, line); ++n) {
    if (n < 2 || line.empty()) continue;
    ++fontLines;
    EXPECT_NE(line.find(" yes "), std::string::npos) << line;
  }
  EXPECT_GT(fontLines, 0);
  const std::string text = withoutBlanks(run("pdftotext -raw '" + pdf + "' -"));
  EXPECT_NE(text.find(kNumber), std::string::npos) << text;
  EXPECT_NE(text.find(kName), std::string::npos) << text;
  const fs::path page = folder_ / "page";
  // The page's top left 4 x 3 inches, where the form puts the symbol.
  run("pdftoppm -r 600 -gray -png -f 1 -l 1 -x 0 -y 0 -W 2400 -H 1800 '" + pdf + "' '" + page.string() + "'");
  const auto pictures = files(folder_, ".png");
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(barcodes(pictures[0]), kCode);
}

TEST_F(PrinterRoad, OnThePngPrinter) {
  addFolderPrinter("Road PNG", "PNG:", "300");
  ASSERT_EQ(print("Road PNG"), "");
  const auto pages = files(folder_, ".png");
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(std::system(("pngcheck -q '" + pages[0].string() + "' >/dev/null 2>&1").c_str()), 0);
  EXPECT_EQ(barcodes(pages[0]), kCode);
}

using Word = winpage::BboxWord;

std::vector<Word> words(const fs::path& pdf) { return winpage::bboxWords(pdf.string()); }

// pdfinfo's page count and the size of each page, in points, as the
// page shows it (a turned page's sides exchanged).
std::vector<std::pair<double, double>> pageSizes(const fs::path& pdf) {
  std::vector<std::pair<double, double>> sizes;
  const std::string info = run("pdfinfo -f 1 -l 999 '" + pdf.string() + "'");
  std::istringstream lines(info);
  for (std::string line; std::getline(lines, line);) {
    int page = 0;
    double w = 0, h = 0, rotation = 0;
    if (std::sscanf(line.c_str(), "Page %d size: %lf x %lf", &page, &w, &h) == 3) sizes.push_back({w, h});
    if (std::sscanf(line.c_str(), "Page %d rot: %lf", &page, &rotation) == 2 && (rotation == 90 || rotation == 270))
      std::swap(sizes.back().first, sizes.back().second);
  }
  return sizes;
}

// Logical pages by form changes: the A4 invoice form and its copy by turns.
const char* nupForm(int page) { return page % 2 ? "A4FORM  " : "A4FORM2 "; }
const char* a5Form(int page) { return page % 2 ? "A5FORM  " : "A5FORM2 "; }

// Each marker "MARK000n" on the pages, whole or from the single characters
// that pdftotext reads as words where they stand one a cell: its page and
// where its first character begins.
std::vector<Word> markers(const fs::path& pdf) {
  const auto all = words(pdf);
  std::vector<Word> found;
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].text[0] != 'M') continue;
    std::string text;
    for (size_t k = i; k < all.size() && all[k].page == all[i].page && text.size() < 8; ++k) text += all[k].text;
    if (text.size() == 8 && text.rfind("MARK000", 0) == 0) found.push_back({text, all[i].page, all[i].x, all[i].y});
  }
  return found;
}

// Five logical pages of the invoice form, a marker in each page's customer
// number, merged 2-up onto A4 sheets of the layer's PDF printer: three
// landscape sheets (the last half filled), each page's marker inside the
// cell the merge computes (usable area 81,354 x 56,693; cells 40,672 wide,
// 56,688 high, 5 apart), and no cell file left behind.
TEST_F(PrinterRoad, TwoUpSheetsOnThePdfPrinter) {
  addFolderPrinter("Road Nup", "PDF:", "600");
  makeForms(drive_ / "forms", "A4FORM", 2);
  const fs::path cells = folder_ / "tmp";
  fs::create_directories(cells);
  char windowsName[MAX_PATH] = {};
  GetFullPathNameA(cells.string().c_str(), sizeof windowsName, windowsName, nullptr);
  SetEnvironmentVariableA("DOLMTMP", windowsName);
  Writes writes;
  for (int n = 1; n <= 5; ++n) writes.push_back({nupForm(n), "CUSTNO  ", "MARK000" + std::to_string(n)});
  const std::string answer = printRecords("Road Nup", "STREAMENV   256\r\nNUP         1\r\n", writes);
  SetEnvironmentVariableA("DOLMTMP", nullptr);
  ASSERT_EQ(answer, "");
  const auto pdfs = files(folder_, ".pdf");
  ASSERT_EQ(pdfs.size(), 1u);
  EXPECT_EQ(std::system(("qpdf --check '" + pdfs[0].string() + "' >/dev/null 2>&1").c_str()), 0);
  const auto sizes = pageSizes(pdfs[0]);
  ASSERT_EQ(sizes.size(), 3u);
  for (const auto& [w, h] : sizes) {
    EXPECT_NEAR(w, 841.9, 1.0);
    EXPECT_NEAR(h, 595.3, 1.0);
  }
  const auto found = markers(pdfs[0]);
  ASSERT_EQ(found.size(), 5u);
  for (const Word& w : found) {
    const int n = w.text.back() - '0';
    EXPECT_EQ(w.page, (n + 1) / 2) << w.text;
    const bool left = n % 2 == 1;
    EXPECT_GE(w.x, left ? 0.0 : 406.77) << w.text;
    EXPECT_LT(w.x, left ? 406.72 : 813.49) << w.text;
    EXPECT_LT(w.y, 566.88) << w.text;
    EXPECT_NEAR(w.y, found[0].y, 0.1) << w.text;  // every cell the page at one scale
  }
  EXPECT_TRUE(fs::is_empty(cells));
}

// The other patterns through the print API, by the environment's N-up
// setting: 4-up across and down from the start cell 3 ("#STP"), the first
// sheet holding pages 1 and 2 in cells 3 and 4; "PAGE" ending a 2-up sheet
// after its first page; the reduction 'F' of A5 pages, laid out on A4 and
// printed on A5 sheets; the fixed logical page on a landscape sheet.
TEST_F(PrinterRoad, NupPatternsThroughThePrintApi) {
  addFolderPrinter("Road Patterns", "PDF:", "600");
  makeForms(drive_ / "forms", "A4FORM", 2);
  makeForms(drive_ / "forms", "A5FORM", 3);
  const fs::path cells = folder_ / "tmp";
  fs::create_directories(cells);
  char windowsName[MAX_PATH] = {};
  GetFullPathNameA(cells.string().c_str(), sizeof windowsName, windowsName, nullptr);
  SetEnvironmentVariableA("DOLMTMP", windowsName);
  const double a4w = 595.3, a4h = 841.9, a5w = 419.5, a5h = 595.3;
  // Cell quadrants (column, row) of a 4-up sheet's cells 1 to 4.
  const int across[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, down[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  struct Case {
    const char* name;
    const char* keys;
    int pages;
    const char* (*form)(int);
    int breakAfter;  // "PAGE" after this page; 0 none
    std::vector<std::pair<double, double>> sheets;
    std::vector<int> sheetOf;   // each page's sheet
    const int (*quadrants)[2];  // 4-up: each cell's quadrant
  };
  const Case cases[] = {
      {"4-up across", "NUP         2\r\n", 6, nupForm, 0, {{a4w, a4h}, {a4w, a4h}}, {1, 1, 2, 2, 2, 2}, across},
      {"4-up down", "NUP         3\r\n", 6, nupForm, 0, {{a4w, a4h}, {a4w, a4h}}, {1, 1, 2, 2, 2, 2}, down},
      {"2-up sheet break", "NUP         1\r\n", 3, nupForm, 1, {{a4h, a4w}, {a4h, a4w}}, {1, 2, 2}, nullptr},
      {"reduction F on A5", "NUP         5\r\n", 2, a5Form, 0, {{a5w, a5h}, {a5w, a5h}}, {1, 2}, nullptr},
      {"fixed size", "NUP         7\r\n", 2, nupForm, 0, {{a4h, a4w}, {a4h, a4w}}, {1, 2}, nullptr},
  };
  for (const Case& c : cases) {
    for (const fs::path& pdf : files(folder_, ".pdf")) fs::remove(pdf);
    Writes writes;
    if (c.quadrants) writes.push_back({"CT", "#STP", "03"});
    for (int n = 1; n <= c.pages; ++n) {
      writes.push_back({c.form(n), "CUSTNO  ", "MARK000" + std::to_string(n)});
      if (n == c.breakAfter) writes.push_back({"CT", "PAGE", ""});
    }
    ASSERT_EQ(printRecords("Road Patterns", std::string("STREAMENV   256\r\n") + c.keys, writes), "") << c.name;
    const auto pdfs = files(folder_, ".pdf");
    ASSERT_EQ(pdfs.size(), 1u) << c.name;
    const auto sizes = pageSizes(pdfs[0]);
    ASSERT_EQ(sizes.size(), c.sheets.size()) << c.name;
    for (size_t k = 0; k < sizes.size(); ++k) {
      EXPECT_NEAR(sizes[k].first, c.sheets[k].first, 1.0) << c.name << " sheet " << k + 1;
      EXPECT_NEAR(sizes[k].second, c.sheets[k].second, 1.0) << c.name << " sheet " << k + 1;
    }
    const auto found = markers(pdfs[0]);
    ASSERT_EQ(found.size(), size_t(c.pages)) << c.name;
    for (const Word& w : found) {
      const int n = w.text.back() - '0';
      EXPECT_EQ(w.page, c.sheetOf[n - 1]) << c.name << " " << w.text;
      if (!c.quadrants) continue;
      const int cell = n <= 2 ? n + 2 : n - 2;
      const double halfWidth = (59527 - 2834) / 200.0, halfHeight = (84188 - 2834) / 200.0;
      EXPECT_EQ(int((w.x + 0.1) / halfWidth), c.quadrants[cell - 1][0]) << c.name << " " << w.text;
      EXPECT_EQ(int((w.y + 0.1) / halfHeight), c.quadrants[cell - 1][1]) << c.name << " " << w.text;
    }
    EXPECT_TRUE(fs::is_empty(cells)) << c.name;
  }
  SetEnvironmentVariableA("DOLMTMP", nullptr);
}

// The texts of an SVG's text elements, joined.
std::string svgTexts(const fs::path& svg) {
  std::ifstream in(svg);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string joined;
  for (size_t at = text.find("<text"); at != std::string::npos; at = text.find("<text", at + 1)) {
    const size_t open = text.find('>', at), close = text.find("</text>", at);
    if (open != std::string::npos && close != std::string::npos && open < close)
      joined += text.substr(open + 1, close - open - 1);
  }
  return joined;
}

// Output mode 2 through the print API: the environment names the page
// metafiles (numbered files from a prefix); each page is one file that
// emf2svg-conv converts, its SVG holding the page's record text. The form
// goes without its ruled lines: the layer records round-ended lines as
// 32-bit bitmaps as wide as the page, and emf2svg-conv refuses every
// bitmap over 4096 pixels (docs/drawing.md).
TEST_F(PrinterRoad, AsPageMetafiles) {
  addFolderPrinter("Road EMF", "PDF:", "600");
  makeForms(drive_ / "forms", "A4FORM", 2, false);
  char prefix[MAX_PATH] = {};
  GetFullPathNameA((folder_ / "page").string().c_str(), sizeof prefix, prefix, nullptr);
  const std::string keys = std::string("STREAMENV   512\r\nMETAOUT     MP\r\nMETAFILE    ") + prefix + "\r\n";
  Writes writes;
  for (int n = 1; n <= 2; ++n) writes.push_back({nupForm(n), "CUSTNO  ", "MARK000" + std::to_string(n)});
  ASSERT_EQ(printRecords("Road EMF", keys, writes), "");
  EXPECT_EQ(files(folder_, ".pdf").size(), 0u);
  ASSERT_EQ(files(folder_, ".emf").size(), 2u);
  for (int n = 1; n <= 2; ++n) {
    const fs::path file = folder_ / ("page0000" + std::to_string(n) + ".EMF");
    ASSERT_TRUE(fs::exists(file)) << file;
    const fs::path svg = folder_ / ("page" + std::to_string(n) + ".svg");
    EXPECT_EQ(
        std::system(("emf2svg-conv -i '" + file.string() + "' -o '" + svg.string() + "' >/dev/null 2>&1").c_str()), 0);
    EXPECT_NE(svgTexts(svg).find("MARK000" + std::to_string(n)), std::string::npos) << svgTexts(svg);
  }
}

// Postal codes go into the boxes printed on the paper: the writer takes
// the printer's unprintable margins off the box positions, so the digits
// stand at the same place on paper whatever the margins (the layer's PDF
// printers with 5 and 10 mm; pdftotext -bbox).
TEST_F(PrinterRoad, PostalDigitsStandInTheirBoxesWhateverTheMargins) {
  beforeClose_ = postalCode;
  std::vector<std::vector<double>> found;
  for (const DWORD margin : {50u, 100u}) {
    SCOPED_TRACE(margin);
    const std::string printer = "Road Margin " + std::to_string(margin);
    addFolderPrinter(printer, "PDF:", "600", margin);
    for (const fs::path& pdf : files(folder_, ".pdf")) fs::remove(pdf);
    ASSERT_EQ(printRecords(printer, "", {{"INVOICE ", "CUSTNO  ", "ABCDEFGH"}}), "");
    const auto pdfs = files(folder_, ".pdf");
    ASSERT_EQ(pdfs.size(), 1u);
    found.push_back(postalDigits(pdfs[0].string()));
    ASSERT_EQ(found.back().size(), 6u);
    for (int i = 0; i < 6; ++i) {
      EXPECT_GE(found.back()[i], kBoxes[i]) << i;
      EXPECT_LT(found.back()[i], kBoxes[i] + 8.0) << i;
    }
  }
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(found[0][i], found[1][i], 0.5) << i;
}

// In the N-up margin mode (NUPMARGIN 1) a 2-up sheet keeps twice the
// printer's unprintable margins instead of 10 mm: on an A4 landscape sheet
// of a printer with 10 mm margins (2,832 at 600 dpi) the second cell starts
// (84,188 - 2 x 2,832) / 2 after the first. In both modes the cells lie in
// the printable area, from its corner: the first page's marker stands
// below and right of the margins.
TEST_F(PrinterRoad, TwoUpSheetsInMarginModeKeepTwiceThePrintersMargins) {
  addFolderPrinter("Road Nup Margins", "PDF:", "600", 100);
  makeForms(drive_ / "forms", "A4FORM", 2);
  const fs::path cells = folder_ / "tmp";
  fs::create_directories(cells);
  char windowsName[MAX_PATH] = {};
  GetFullPathNameA(cells.string().c_str(), sizeof windowsName, windowsName, nullptr);
  SetEnvironmentVariableA("DOLMTMP", windowsName);
  const struct {
    const char* keys;
    double across;
  } cases[] = {{"NUP         1\r\nNUPMARGIN   1\r\n", (84188 - 2 * 2832) / 200.0},
               {"NUP         1\r\n", (84188 - 2834) / 200.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    for (const fs::path& pdf : files(folder_, ".pdf")) fs::remove(pdf);
    Writes writes;
    for (int n = 1; n <= 2; ++n) writes.push_back({nupForm(n), "CUSTNO  ", "MARK000" + std::to_string(n)});
    ASSERT_EQ(printRecords("Road Nup Margins", std::string("STREAMENV   256\r\n") + c.keys, writes), "");
    const auto pdfs = files(folder_, ".pdf");
    ASSERT_EQ(pdfs.size(), 1u);
    const auto found = markers(pdfs[0]);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_NEAR(found[1].x - found[0].x, c.across, 0.5);
    EXPECT_GE(found[0].x, 28.3);
    EXPECT_GE(found[0].y, 28.3);
  }
  SetEnvironmentVariableA("DOLMTMP", nullptr);
  EXPECT_TRUE(fs::is_empty(cells));
}

// The invoice with its ruled lines as page metafiles: every record passes
// libuemf's record checks, and played at 150 dpi onto a bitmap as large as
// the frame there, the page's ink covers what the 600 dpi recording's
// bounds say, a quarter the pixels.
TEST_F(PrinterRoad, PageMetafilesPassTheRecordChecksAndPlayAtAnotherResolution) {
  addFolderPrinter("Road EMF checks", "PDF:", "600");
  makeForms(drive_ / "forms", "A4FORM", 2);
  char prefix[MAX_PATH] = {};
  GetFullPathNameA((folder_ / "page").string().c_str(), sizeof prefix, prefix, nullptr);
  const std::string keys = std::string("STREAMENV   512\r\nMETAOUT     MP\r\nMETAFILE    ") + prefix + "\r\n";
  ASSERT_EQ(printRecords("Road EMF checks", keys, {{"A4FORM  ", "CUSTNO  ", "MARK0001"}}), "");
  const fs::path file = folder_ / "page00001.EMF";
  std::ifstream in(file, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 108u);
  size_t records = 0, refused = 0, at = 0;
  bool stretched = false;
  while (at + 8 <= bytes.size()) {
    U_EMR emr;
    std::memcpy(&emr, &bytes[at], sizeof emr);
    ASSERT_GE(emr.nSize, 8u);
    ASSERT_LE(emr.nSize, bytes.size() - at);
    std::vector<std::uint32_t> record((emr.nSize + 3) / 4);
    std::memcpy(record.data(), &bytes[at], emr.nSize);
    refused += !U_emf_record_safe(reinterpret_cast<const char*>(record.data()));
    stretched |= emr.iType == U_EMR_STRETCHDIBITS;
    ++records;
    at += emr.nSize;
  }
  EXPECT_EQ(at, bytes.size());
  EXPECT_EQ(refused, 0u) << records << " records";
  EXPECT_TRUE(stretched) << "the ruled lines' bitmaps are among the records";
  HENHMETAFILE emf = GetEnhMetaFileA(file.string().c_str());
  ASSERT_NE(emf, nullptr);
  ENHMETAHEADER h{};
  GetEnhMetaFileHeader(emf, sizeof h, &h);
  const int dpi = 150;
  auto px = [&](LONG hundredths) { return LONG(std::lround(hundredths * dpi / 2540.0)); };
  const RECT target{px(h.rclFrame.left), px(h.rclFrame.top), px(h.rclFrame.right), px(h.rclFrame.bottom)};
  BITMAPINFOHEADER info{sizeof info, target.right, -target.bottom, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bitmap);
  PatBlt(dc, 0, 0, target.right, target.bottom, WHITENESS);
  EXPECT_TRUE(PlayEnhMetaFile(dc, emf, &target));
  RECT ink{target.right, target.bottom, -1, -1};
  const auto* pixels = static_cast<const std::uint32_t*>(bits);
  for (LONG y = 0; y < target.bottom; ++y)
    for (LONG x = 0; x < target.right; ++x)
      if ((pixels[size_t(y) * target.right + x] & 0xFFFFFF) != 0xFFFFFF) {
        ink.left = std::min(ink.left, x), ink.top = std::min(ink.top, y);
        ink.right = std::max(ink.right, x), ink.bottom = std::max(ink.bottom, y);
      }
  // The recording's bounds in its 600 dpi pixels, clipped to the page.
  const double scale = double(dpi) / 600;
  EXPECT_NEAR(ink.left, std::max<LONG>(h.rclBounds.left, 0) * scale, 2);
  EXPECT_NEAR(ink.top, std::max<LONG>(h.rclBounds.top, 0) * scale, 2);
  EXPECT_NEAR(ink.right, std::min<LONG>(h.rclBounds.right, h.szlDevice.cx - 1) * scale, 2);
  EXPECT_NEAR(ink.bottom, std::min<LONG>(h.rclBounds.bottom, h.szlDevice.cy - 1) * scale, 2);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  DeleteEnhMetaFile(emf);
}

class PrinterRoadCups : public OnTestCups<PrinterRoad> {
 protected:
  // The queue's IPP address, and an ipptool request of one operation.
  std::string uri() const {
    std::string u = "ipp://";
    for (char c : TestCupsServer::socket_) u += c == '/' ? std::string("%2F") : std::string(1, c);
    return u + "/printers/wpq";
  }
  fs::path request(const std::string& name, const std::string& attributes) const {
    const fs::path file = folder_ / name;
    std::ofstream(file)
        << "{\n OPERATION $op\n GROUP operation-attributes-tag\n ATTR charset attributes-charset utf-8\n"
           " ATTR naturalLanguage attributes-natural-language en\n ATTR uri printer-uri $uri\n"
        << attributes << "}\n";
    return file;
  }
  std::vector<int> jobIds() const {
    const fs::path list = request(
        "jobs.test", " ATTR keyword which-jobs all\n ATTR keyword requested-attributes job-id\n DISPLAY job-id\n");
    std::vector<int> ids;
    std::istringstream rows(run("ipptool -c -d op=Get-Jobs '" + uri() + "' '" + list.string() + "'"));
    std::string line;
    std::getline(rows, line);
    while (std::getline(rows, line))
      if (std::atoi(line.c_str()) > 0) ids.push_back(std::atoi(line.c_str()));
    return ids;
  }
  // The document of a job, as the server keeps it in its spool folder.
  static std::string document(int job) {
    char name[32];
    std::snprintf(name, sizeof name, "/spool/d%05d-001", job);
    return TestCupsServer::root_ + name;
  }
};

// One job on the queue, with the form's copies and media, whose document
// the server received whole.
TEST_F(PrinterRoadCups, OnACupsQueue) {
  const fs::path one = request("job.test", " ATTR integer job-id $job\n DISPLAY copies\n DISPLAY media\n");
  const size_t before = jobIds().size();
  ASSERT_EQ(print("wpq"), "");
  const auto ids = jobIds();
  ASSERT_EQ(ids.size(), before + 1);
  std::istringstream row(run("ipptool -c -d op=Get-Job-Attributes -d job=" + std::to_string(ids.back()) + " '" + uri() +
                             "' '" + one.string() + "'"));
  std::string heading, values;
  std::getline(row, heading);
  std::getline(row, values);
  EXPECT_EQ(values.substr(0, values.find(',')), "1") << values;
  EXPECT_NE(values.find("a4"), std::string::npos) << values;
  const std::string spooled = document(ids.back());
  ASSERT_TRUE(fs::exists(spooled)) << spooled;
  EXPECT_EQ(std::system(("qpdf --check '" + spooled + "' >/dev/null 2>&1").c_str()), 0);
}

// The queue's PPD gives A4 an imageable area 14.17 points in from the
// edges: the postal code's digits stand in their boxes on the paper.
TEST_F(PrinterRoadCups, PostalDigitsStandInTheirBoxesOnACupsQueue) {
  beforeClose_ = postalCode;
  ASSERT_EQ(printRecords("wpq", "", {{"INVOICE ", "CUSTNO  ", "ABCDEFGH"}}), "");
  beforeClose_ = nullptr;
  const auto digits = postalDigits(document(jobIds().back()));
  ASSERT_EQ(digits.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_GE(digits[i], kBoxes[i]) << i;
    EXPECT_LT(digits[i], kBoxes[i] + 8.0) << i;
  }
}

}  // namespace
