// Printer DCs of the drawing layer take their pages from the printer's
// description: papers, resolutions, margins and device modes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tool_output.h"
#include "w32spool/w32spool.h"

namespace {

using spool_test::slurp;
using spool_test::toolOutput;

void addPrinter(const std::string& name, const char* port, const std::string& outputFolder = "") {
  HKEY key = nullptr;
  ASSERT_EQ(
      RegCreateKeyExA(HKEY_LOCAL_MACHINE, ("SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\" + name).c_str(), 0,
                      nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
      ERROR_SUCCESS);
  RegSetValueExA(key, "Port", 0, REG_SZ, reinterpret_cast<const BYTE*>(port), static_cast<DWORD>(strlen(port) + 1));
  const char* resolutions = "300;600";
  RegSetValueExA(key, "Resolutions", 0, REG_SZ, reinterpret_cast<const BYTE*>(resolutions), 8);
  const DWORD offset = 50, paper = DMPAPER_JAPANESE_POSTCARD;
  RegSetValueExA(key, "Offset X", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&offset), 4);
  RegSetValueExA(key, "Offset Y", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&offset), 4);
  RegSetValueExA(key, "Default Paper", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&paper), 4);
  if (!outputFolder.empty())
    RegSetValueExA(key, "Output Folder", 0, REG_SZ, reinterpret_cast<const BYTE*>(outputFolder.c_str()),
                   static_cast<DWORD>(outputFolder.size() + 1));
  RegCloseKey(key);
}

// Prints one page with a frame on a DC and returns pdfinfo's page size line.
std::string printOnePage(HDC dc, const std::string& output) {
  DOCINFOA info{sizeof(DOCINFOA), "card", output.c_str(), nullptr, 0};
  EXPECT_GT(StartDocA(dc, &info), 0);
  EXPECT_GT(StartPage(dc), 0);
  Rectangle(dc, 0, 0, 100, 100);
  EXPECT_GT(EndPage(dc), 0);
  EXPECT_GT(EndDoc(dc), 0);
  EXPECT_EQ(std::system(("qpdf --check '" + output + "' >/dev/null 2>&1").c_str()), 0);
  const std::string info_ = toolOutput("pdfinfo '" + output + "'");
  const size_t at = info_.find("Page size:");
  return at == std::string::npos ? info_ : info_.substr(at, info_.find('\n', at) - at);
}

TEST(PrinterDc, FollowsTheDescription) {
  addPrinter("Card PDF", "PDF:");
  HDC dc = CreateDCA("WINSPOOL", "Card PDF", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  // はがき, 100 x 148 mm at 300 dots an inch with 5 mm margins.
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 300);
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), 1181);
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALHEIGHT), 1748);
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETX), 59);
  const std::string portrait = printOnePage(dc, std::string(ZUN_TEST_OUT_DIR) + "/spool-card.pdf");
  EXPECT_NE(portrait.find("283.465 x 419.528 pts"), std::string::npos) << portrait;
  DeleteDC(dc);

  // A device mode merged into the printer's default: landscape A4 at 600.
  HANDLE h = nullptr;
  std::string name = "Card PDF";
  ASSERT_TRUE(OpenPrinterA(name.data(), &h, nullptr));
  std::vector<BYTE> mode(static_cast<size_t>(DocumentPropertiesA(nullptr, h, nullptr, nullptr, nullptr, 0)));
  auto* dm = reinterpret_cast<DEVMODEA*>(mode.data());
  ASSERT_EQ(DocumentPropertiesA(nullptr, h, nullptr, dm, nullptr, DM_OUT_BUFFER), 1);
  ClosePrinter(h);
  dm->dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PRINTQUALITY;
  dm->dmOrientation = DMORIENT_LANDSCAPE;
  dm->dmPaperSize = DMPAPER_A4;
  dm->dmPrintQuality = 600;
  dc = CreateDCA(nullptr, "Card PDF", nullptr, dm);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 600);
  EXPECT_GT(GetDeviceCaps(dc, PHYSICALWIDTH), GetDeviceCaps(dc, PHYSICALHEIGHT));
  const std::string landscape = printOnePage(dc, std::string(ZUN_TEST_OUT_DIR) + "/spool-landscape.pdf");
  EXPECT_NE(landscape.find("841.89 x 595.276 pts"), std::string::npos) << landscape;
  DeleteDC(dc);
}

// The files of a folder, by name.
std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A document that names no output goes to the printer's output folder
// under its document name and the time, with a file name's forbidden
// characters replaced; PNG printers name their pages after it.
TEST(PrinterDc, UnnamedDocumentsGoToTheOutputFolder) {
  struct Case {
    const char* printer;
    const char* port;
    const char* ending;
  } cases[] = {{"Folder PDF", "PDF:", ".pdf"}, {"Folder PNG", "PNG:", "-1.png"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    const std::string folder = std::string(ZUN_TEST_OUT_DIR) + "/spool-folder-" + c.port[1];
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    addPrinter(c.printer, c.port, folder);
    HDC dc = CreateDCA(nullptr, c.printer, nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    DOCINFOA info{sizeof(DOCINFOA), "\x8c\x8e\x8e\x9f invoice/2", nullptr, nullptr, 0};  // 月次 invoice/2
    ASSERT_GT(StartDocA(dc, &info), 0);
    ASSERT_GT(StartPage(dc), 0);
    Rectangle(dc, 0, 0, 100, 100);
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    const auto names = filesIn(folder);
    ASSERT_EQ(names.size(), 1u);
    const std::string& name = names[0];
    // "<document>-<yyyymmdd>-<hhmmss>-<job><ending>", named in UTF-8 on disk.
    EXPECT_EQ(name.rfind("月次 invoice_2-", 0), 0u) << name;
    EXPECT_EQ(name.size() - name.rfind(c.ending), std::strlen(c.ending)) << name;
    const std::string path = folder + "/" + name;
    const char* judge = c.ending[1] == 'p' ? "qpdf --check '" : "pngcheck -q '";
    EXPECT_EQ(std::system((judge + path + "' >/dev/null 2>&1").c_str()), 0) << path;
  }
}

// A document reaches its file in blocks: a block the file refuses (the
// disk full at the first write or at a later one) fails the document, and
// nothing is left under its name or beside it.
TEST(PrinterDc, AWriteTheFileRefusesFailsTheDocument) {
  addPrinter("Full PDF", "PDF:");
  const std::string folder = std::string(ZUN_TEST_OUT_DIR) + "/spool-full";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string output = folder + "/full.pdf";
  for (int failing : {1, 2}) {
    HDC dc = CreateDCA(nullptr, "Full PDF", nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    DOCINFOA info{sizeof(DOCINFOA), "full", output.c_str(), nullptr, 0};
    ASSERT_GT(StartDocA(dc, &info), 0);
    ZunTestFailCall("WriteFile", failing, ERROR_DISK_FULL);
    // Pages enough that the document takes more than one block.
    for (int page = 0; page < 40; ++page) {
      StartPage(dc);
      for (int i = 0; i < 200; ++i) Rectangle(dc, i, i, 100 + 3 * i, 100 + 2 * i);
      EndPage(dc);
    }
    EXPECT_LE(EndDoc(dc), 0) << "failing write " << failing;
    ZunTestClearFailures();
    DeleteDC(dc);
    EXPECT_TRUE(std::filesystem::is_empty(folder)) << "failing write " << failing;
  }
}

// One page of a document without an output name on the printer.
void printUnnamed(const char* printer, const char* docName) {
  HDC dc = CreateDCA(nullptr, printer, nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  DOCINFOA info{sizeof(DOCINFOA), docName, nullptr, nullptr, 0};
  ASSERT_GT(StartDocA(dc, &info), 0);
  ASSERT_GT(StartPage(dc), 0);
  Rectangle(dc, 0, 0, 100, 100);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
}

// Two processes print a document of one name in one second with the same
// job number (each counts its own jobs): the second file takes a further
// number instead of replacing the first.
TEST(PrinterDc, TwoProcessesDoNotShareAnOutputName) {
  const std::string folder = std::string(ZUN_TEST_OUT_DIR) + "/spool-twins";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  addPrinter("Twin PDF", "PDF:", folder);
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char byte = 0;
    close(go[1]);
    const bool told = read(go[0], &byte, 1) == 1;
    if (told) printUnnamed("Twin PDF", "twin");
    _exit(told && !::testing::Test::HasFailure() ? 0 : 1);
  }
  close(go[0]);
  printUnnamed("Twin PDF", "twin");
  ASSERT_EQ(write(go[1], "x", 1), 1);
  close(go[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const auto names = filesIn(folder);
  ASSERT_EQ(names.size(), 2u) << ::testing::PrintToString(names);
  for (const std::string& name : names)
    EXPECT_EQ(std::system(("qpdf --check '" + folder + "/" + name + "' >/dev/null 2>&1").c_str()), 0) << name;
}

TEST(PrinterDc, UnknownPrintersAreRefused) {
  EXPECT_EQ(CreateDCA(nullptr, "No Such Printer", nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
}

// Printed pages are output for others: in a printer's output folder they
// keep the umask's mode, unlike the home's own private files.
TEST(PrinterDc, PrintedPagesKeepTheUmask) {
  for (mode_t mask : {mode_t{022}, mode_t{000}}) {
    for (const char* port : {"PDF:", "PNG:"}) {
      SCOPED_TRACE(std::string(port) + " umask " + std::to_string(mask));
      const std::string folder = std::string(ZUN_TEST_OUT_DIR) + "/spool-umask-" + port[1] + std::to_string(mask);
      std::filesystem::remove_all(folder);
      std::filesystem::create_directories(folder);
      addPrinter("Umask printer", port, folder);
      const mode_t saved = umask(mask);
      HDC dc = CreateDCA(nullptr, "Umask printer", nullptr, nullptr);
      ASSERT_NE(dc, nullptr);
      DOCINFOA info{sizeof(DOCINFOA), "shared", nullptr, nullptr, 0};
      EXPECT_GT(StartDocA(dc, &info), 0);
      EXPECT_GT(StartPage(dc), 0);
      Rectangle(dc, 0, 0, 100, 100);
      EXPECT_GT(EndPage(dc), 0);
      EXPECT_GT(EndDoc(dc), 0);
      DeleteDC(dc);
      umask(saved);
      const auto names = filesIn(folder);
      ASSERT_EQ(names.size(), 1u);
      struct stat st {};
      ASSERT_EQ(stat((folder + "/" + names[0]).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask) << names[0];
    }
  }
}

}  // namespace
