// File outputs through the print API: an output opened on a print
// environment that names a PDF or a page-description stream file takes the
// invoice form's records (a customer number and a name) and
// closes; the file the environment names holds the pages, judged by qpdf,
// pdftotext and ghostscript.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine.h"
#include "engine_output.h"
#include "stream/stream_backend.h"

namespace fs = std::filesystem;

HINSTANCE mpModuleInstance() { return nullptr; }

namespace {

std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

std::string withoutBlanks(std::string text) {
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\n'; }), text.end());
  return text;
}

class FileOutput : public testing::Test {
 protected:
  void SetUp() override {
    MpSetBackend(MP_BACKEND_FILE, mpStreamFileTable());
    drive_ = fs::path(std::getenv("ZUN_HOME")) / "drive_c";
    fs::create_directories(drive_ / "forms");
    fs::create_directories(drive_ / "env");
    // Each test's output folder starts empty: what an earlier test printed
    // is no file of this one.
    fs::remove_all(drive_ / "out");
    fs::create_directories(drive_ / "out");
    fs::copy_file(fs::path(MP10_SAMPLE_FORMS) / "invoice.pmd", drive_ / "forms" / "INVOICE.pmd",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(MP10_PDF_SETTINGS, drive_ / "env" / "graf2pdf.ini", fs::copy_options::overwrite_existing);
  }

  // Opens on C:\env\<name> with `keys` after the form settings, writes the
  // customer number and name records and closes; "" when every call
  // answered "00", else the first answer that did not.
  std::string print(const std::string& name, const std::string& keys) {
    std::ofstream(drive_ / "env" / name, std::ios::binary)
        << "PRTNAME     Files\r\nLFCODE      6\r\nMEDDIR      C:\\forms\r\nMEDSUF      pmd\r\n"
        << keys;
    MpOpenArea open{};
    MpFeedbackArea f;
    std::memset(&f, ' ', sizeof f);
    void* h = DolpOpenEx(&open, &f, ("C:\\env\\" + name).c_str(), nullptr);
    if (h == reinterpret_cast<void*>(-1)) return "open " + std::string(f.returnCode, 2);
    std::string answer;
    auto write = [&](const char* record, const char* data, size_t length) {
      std::memset(&f, ' ', sizeof f);
      std::memcpy(f.recordKind, "  ", 2);
      std::memcpy(f.recordName, record, 8);
      std::memcpy(f.formName, "INVOICE ", 8);
      std::string buffer(data, length);
      buffer.resize(100, ' ');
      f.recordLength = DWORD(buffer.size());
      f.longFormName = nullptr;
      f.dateRecord = nullptr;
      f.userFormData = nullptr;
      if (DolpWriteEx(h, &f, buffer.data()) != 0 && answer.empty())
        answer = std::string("write ") + record + " " + std::string(f.returnCode, 2);
    };
    write("CUSTNO  ", "12345678", 8);
    // The name record's field starts at byte 8.
    write("NAME    ", "        ACME TRADING", 20);
    std::memset(&f, ' ', sizeof f);
    if (DolpCloseEx(h, &f) != 0 && answer.empty()) answer = "close " + std::string(f.returnCode, 2);
    return answer;
  }

  fs::path drive_;
};

TEST_F(FileOutput, APdfOutputLandsInTheEnvironmentsFile) {
  const fs::path pdf = drive_ / "out" / "invoice.pdf";
  fs::remove(pdf);
  ASSERT_EQ(print("pdf.env",
                  "STREAM      2\r\nSTREAMFILE  C:\\out\\invoice.pdf\r\n"
                  "PDFSETTING  C:\\env\\graf2pdf.ini\r\n"),
            "");
  ASSERT_TRUE(fs::exists(pdf));
  EXPECT_EQ(std::system(("qpdf --check '" + pdf.string() + "' >/dev/null 2>&1").c_str()), 0);
  const std::string text = withoutBlanks(run("pdftotext -raw '" + pdf.string() + "' -"));
  EXPECT_NE(text.find("12345678"), std::string::npos) << text;
  EXPECT_NE(text.find("ACMETRADING"), std::string::npos) << text;
  // No temporary file is left beside it.
  for (const auto& e : fs::directory_iterator(drive_ / "out")) EXPECT_EQ(e.path().extension(), ".pdf") << e.path();
}

// The invoice form's own colour table makes its palette colour 3 red, and
// the name field asks for palette colour 3 (the built-in table leaves the
// palette colours black): the name prints red. pdftoppm without
// anti-aliasing gives the glyphs' pixels in their exact colour.
TEST_F(FileOutput, APaletteColourPrintsInTheFormsColour) {
  const fs::path pdf = drive_ / "out" / "colours.pdf";
  fs::remove(pdf);
  ASSERT_EQ(print("colours.env",
                  "STREAM      2\r\nSTREAMFILE  C:\\out\\colours.pdf\r\n"
                  "PDFSETTING  C:\\env\\graf2pdf.ini\r\n"),
            "");
  const std::string page = run("pdftoppm -r 150 -aa no -aaVector no -f 1 -l 1 '" + pdf.string() + "'");
  // A binary PPM: "P6", width, height, 255, then the pixels.
  int width = 0, height = 0, maximum = 0, header = 0;
  ASSERT_EQ(std::sscanf(page.c_str(), "P6 %d %d %d%n", &width, &height, &maximum, &header), 3) << page.substr(0, 16);
  const size_t start = size_t(header) + 1;
  ASSERT_EQ(page.size(), start + size_t(width) * size_t(height) * 3);
  size_t red = 0, dark = 0;
  for (size_t at = start; at + 2 < page.size(); at += 3) {
    const auto r = BYTE(page[at]), g = BYTE(page[at + 1]), b = BYTE(page[at + 2]);
    if (r == 255 && g == 0 && b == 0) ++red;
    if (r == 0 && g == 0 && b == 0) ++dark;
  }
  EXPECT_GT(red, 100u);   // the name's glyphs
  EXPECT_GT(dark, 100u);  // the customer number, in the default black
}

// A double-byte title of the repeated form: Shift-JIS record text reaches the
// PDF as its UCS-2 characters.
TEST_F(FileOutput, DoubleByteTextReachesThePdfAsItsCharacters) {
  fs::copy_file(fs::path(MP10_SAMPLE_FORMS) / "repeated.pmd", drive_ / "forms" / "REPEATED.pmd",
                fs::copy_options::overwrite_existing);
  const fs::path pdf = drive_ / "out" / "repeated.pdf";
  fs::remove(pdf);
  std::ofstream(drive_ / "env" / "kanji.env", std::ios::binary)
      << "PRTNAME     Files\r\nLFCODE      6\r\nMEDDIR      C:\\forms\r\nMEDSUF      pmd\r\nSTREAM      2\r\n"
         "STREAMFILE  C:\\out\\repeated.pdf\r\nPDFSETTING  C:\\env\\graf2pdf.ini\r\n";
  MpOpenArea open{};
  MpFeedbackArea f;
  std::memset(&f, ' ', sizeof f);
  void* h = DolpOpenEx(&open, &f, "C:\\env\\kanji.env", nullptr);
  ASSERT_NE(h, reinterpret_cast<void*>(-1)) << std::string(f.returnCode, 2);
  std::memset(&f, ' ', sizeof f);
  std::memcpy(f.recordKind, "  ", 2);
  std::memcpy(f.recordName, "TITLE   ", 8);
  std::memcpy(f.formName, "REPEATED", 8);
  std::string data = "\x8e\x52\x93\x63\x8f\xa4\x93\x58";  // 山田商店
  data.resize(100, ' ');
  f.recordLength = DWORD(data.size());
  f.longFormName = nullptr;
  f.dateRecord = nullptr;
  f.userFormData = nullptr;
  EXPECT_EQ(DolpWriteEx(h, &f, data.data()), 0) << std::string(f.returnCode, 2);
  std::memset(&f, ' ', sizeof f);
  EXPECT_EQ(DolpCloseEx(h, &f), 0) << std::string(f.returnCode, 2);
  ASSERT_TRUE(fs::exists(pdf));
  const std::string text = withoutBlanks(run("pdftotext -raw '" + pdf.string() + "' -"));
  EXPECT_NE(text.find("山田商店"), std::string::npos) << text;
}

TEST_F(FileOutput, APdfOutputWithoutASettingFileIsRefusedAtOpen) {
  EXPECT_EQ(print("nosetting.env", "STREAM      2\r\nSTREAMFILE  C:\\out\\never.pdf\r\n"), "open 10");
  EXPECT_FALSE(fs::exists(drive_ / "out" / "never.pdf"));
}

TEST_F(FileOutput, AStreamOutputLandsInTheEnvironmentsFile) {
  const fs::path ps = drive_ / "out" / "invoice.ps";
  fs::remove(ps);
  ASSERT_EQ(print("stream.env", "STREAM      1\r\nSTREAMFILE  C:\\out\\invoice.ps\r\nBANNER      N\r\n"), "");
  ASSERT_TRUE(fs::exists(ps));
  const std::string text =
      withoutBlanks(run("gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=txtwrite -sOutputFile=- '" + ps.string() + "'"));
  EXPECT_NE(text.find("12345678"), std::string::npos) << text;
  EXPECT_NE(text.find("ACMETRADING"), std::string::npos) << text;
}

}  // namespace

// The print command that the stream library is handed, built from the
// environment's banner, copies, destination, messages, options and title.
TEST(FileOutputSettings, TheEnvironmentCopyFillsTheFileBackEndsSettings) {
  auto record = std::make_unique<DolpEnvRecord>();
  DolpEnvRecord& env = *record;
  std::strcpy(env.streamFile, "C:\\out\\a.prn");
  std::strcpy(env.pdfSettingFile, "C:\\env\\graf2pdf.ini");
  std::strcpy(env.printerName, "Office");
  std::strcpy(env.printerDevice, "queue1");
  std::strcpy(env.printerId, "Monthly");
  std::strcpy(env.banner, "N");
  std::strcpy(env.commandOptions, "a4");
  std::strcpy(env.faceFamily1[0], "KanjiM");
  std::strcpy(env.faceFamily1[1], "AnkM");
  env.copies = 2;
  env.commandMessages[0] = 1;
  auto output = std::make_unique<MpOutput>();
  auto device = std::make_unique<DITBL>();
  MpOutput& o = *output;
  DITBL& d = *device;
  o.environment = &env;
  o.device = &d;
  ASSERT_EQ(mpcEnvironmentCopy(nullptr, &o), 0);
  EXPECT_STREQ(d.stream.outputFile, "C:\\out\\a.prn");
  EXPECT_STREQ(d.pdf.outputFile, "C:\\out\\a.prn");
  EXPECT_STREQ(d.pdf.settingFile, "C:\\env\\graf2pdf.ini");
  EXPECT_STREQ(d.stream.printerName, "Office");
  EXPECT_STREQ(d.pdf.faces[0], "AnkM");
  EXPECT_STREQ(d.pdf.faces[1], "KanjiM");
  EXPECT_EQ(d.pdf.faces[2], nullptr);
  EXPECT_EQ(mpqkv_lpcmd(&d), "lp -o nobanner -n 2 -d queue1 -y op=a4/kol5 -t 'Monthly' -c");
  env.commandMessages[0] = 0;
  env.banner[0] = 0;
  env.commandOptions[0] = 0;
  env.printerId[0] = 0;
  env.printerDevice[0] = 0;
  env.copies = 0;
  ASSERT_EQ(mpcEnvironmentCopy(nullptr, &o), 0);
  EXPECT_EQ(mpqkv_lpcmd(&d), "lp -s -c");
}

// How page attribute changes reach a Windows printer: the environment's
// setting, with "not set" as the reset unless copies or duplex changed.
TEST(FileOutputSettings, ContextChangeModeFromTheEnvironment) {
  const std::pair<WORD, BYTE> cases[] = {{0, 2}, {1, 1}, {2, 2}, {3, 3}, {7, 3}, {258, 3}};
  for (const auto& [setting, mode] : cases) {
    auto record = std::make_unique<DolpEnvRecord>();
    auto output = std::make_unique<MpOutput>();
    auto device = std::make_unique<DITBL>();
    record->contextChangeMode = setting;
    output->environment = record.get();
    output->device = device.get();
    ASSERT_EQ(mpcEnvironmentCopy(nullptr, output.get()), 0);
    EXPECT_EQ(device->contextChangeMode, mode) << setting;
  }
}

// The Unicode settings check, and the copy that keeps Unicode text fields
// only where the names pass it (XML outputs check at every read and write).
TEST(FileOutputSettings, UnicodeTextFieldsNeedTheirFourNames) {
  struct Case {
    WORD unicodeSwitch;
    const char* names[4];
    int check;
  } cases[] = {
      {0, {"", "", "", ""}, 0},
      {1, {"A", "EJ_UNICODE", "C", "D"}, 1},
      {1, {"A", "EJ_UNIVUD", "C", "D"}, 1},
      {1, {"A", "EJ_UTF8", "C", "D"}, -1},
      {1, {"A", "EJ_UNICODE", "", "D"}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names[1]);
    for (BYTE kind : {BYTE(MP_PRINTER_PDF), BYTE(MP_PRINTER_XML)}) {
      auto record = std::make_unique<DolpEnvRecord>();
      auto output = std::make_unique<MpOutput>();
      auto device = std::make_unique<DITBL>();
      PRINF printer{};
      printer.modelKind = kind;
      record->unicodeSwitch = c.unicodeSwitch;
      for (int i = 0; i < 4; ++i) std::strcpy(record->unicodeNames[i], c.names[i]);
      output->environment = record.get();
      output->device = device.get();
      device->printer = &printer;
      ASSERT_EQ(mpcEnvironmentCopy(nullptr, output.get()), 0);
      if (kind == MP_PRINTER_XML) {
        EXPECT_EQ(device->unicodeSwitch, c.unicodeSwitch);
      } else {
        EXPECT_EQ(device->unicodeSwitch, c.check == 1 ? 1 : 0);
      }
      device->unicodeSwitch = BYTE(c.unicodeSwitch);
      EXPECT_EQ(mpcwr_unichk(device.get()), c.check);
    }
  }
}

// The environment's Unicode information table at open: width modes 0 and 1
// hand it to the module context, which frees it at its close; modes 2 and 3
// build the face tables from it and free it; mode 4 leaves it. ASan sees
// every table freed once.
TEST(FileOutputSettings, TheUnicodeInformationTableGoesToTheWidthTables) {
  for (BYTE mode : {0, 1, 2, 3, 4}) {
    SCOPED_TRACE(int(mode));
    DWORD error = 0;
    EXMPTBL* module = ExMpModOpen(&error);
    ASSERT_NE(module, nullptr);
    auto record = std::make_unique<DolpEnvRecord>();
    auto output = std::make_unique<MpOutput>();
    auto device = std::make_unique<DITBL>();
    DWORD status = 0;
    auto* table = static_cast<ExMpUniInfoHeader*>(ExMpUniInfoTblCtl(0, nullptr, nullptr, &status));
    ASSERT_NE(table, nullptr);
    ASSERT_NE(ExMpUniInfoTblCtl(2, table, "Gothic", &status), nullptr);
    record->unicodeInfoTable = table;
    output->environment = record.get();
    device->widthMode = mode;
    EXPECT_EQ(mpc_UniWidthSet(module, output.get(), device.get()), 0);
    EXPECT_EQ(record->unicodeInfoTable, mode <= 3 ? nullptr : table);
    if (mode == 4) ExMpUniInfoTblDel(table);
    ExMpModClose(module);
  }
}
