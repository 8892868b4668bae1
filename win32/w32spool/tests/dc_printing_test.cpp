// Printer DCs of the drawing layer take their pages from the printer's
// description: papers, resolutions, margins and device modes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "w32spool/w32spool.h"

namespace {

std::string toolOutput(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

void addPrinter(const std::string& name, const char* port) {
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

TEST(PrinterDc, UnknownPrintersAreRefused) {
  EXPECT_EQ(CreateDCA(nullptr, "No Such Printer", nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
}

}  // namespace
