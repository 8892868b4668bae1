// Print jobs on printer DCs: pages of different papers through ResetDCA
// (pdfinfo and qpdf judge the PDF, pngcheck and identify the PNG pages), the
// abort procedure's cancel, injected failures and the printer escapes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "tool_output.h"
#include "w32spool/w32spool.h"

namespace {

using spool_test::slurp;
using spool_test::toolOutput;

namespace fs = std::filesystem;

// Writes the printer's port and resolutions into the store. An existing name has its values
// replaced, which is how "Pictures" has 150 dots an inch in one test and 100 in another.
void addPrinter(const std::string& name, const char* port, const char* resolutions) {
  HKEY key = nullptr;
  ASSERT_EQ(
      RegCreateKeyExA(HKEY_LOCAL_MACHINE, ("SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\" + name).c_str(), 0,
                      nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
      ERROR_SUCCESS);
  RegSetValueExA(key, "Port", 0, REG_SZ, reinterpret_cast<const BYTE*>(port), static_cast<DWORD>(strlen(port) + 1));
  RegSetValueExA(key, "Resolutions", 0, REG_SZ, reinterpret_cast<const BYTE*>(resolutions),
                 static_cast<DWORD>(strlen(resolutions) + 1));
  RegCloseKey(key);
}

// A device mode that sets paper and orientation; dmFields names just these two, so the zeros in
// the other members are not taken as settings.
DEVMODEA paper(short size, short orientation) {
  DEVMODEA dm{};
  dm.dmSize = sizeof dm;
  dm.dmFields = DM_PAPERSIZE | DM_ORIENTATION;
  dm.dmPaperSize = size;
  dm.dmOrientation = orientation;
  return dm;
}

// A folder of its own for a test's output, empty.
std::string freshFolder(const char* name) {
  // The folder is deleted first because the tests count its files, and output left by an earlier
  // run would be counted too.
  const std::string folder = std::string(ZUN_TEST_OUT_DIR) + "/" + name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// Counts the entries directly in the folder; subfolders count as one and are not searched.
size_t filesIn(const std::string& folder) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
  return n;
}

TEST(PrintJob, PagesTakeThePaperResetBeforeThem) {
  const std::string output = freshFolder("spool-reset") + "/three.pdf";
  // The sizes are the papers in points, 72 to the inch. A4's 210 mm give 210 / 25.4 * 72 =
  // 595.276, and a B5 of 182 x 257 mm gives 515.906 x 728.504.
  const struct {
    short size, orientation;
    const char* pdfinfo;
  } pages[] = {
      {DMPAPER_A4, DMORIENT_PORTRAIT, "595.276 x 841.89 pts"},
      {DMPAPER_A4, DMORIENT_LANDSCAPE, "841.89 x 595.276 pts"},
      {DMPAPER_B5, DMORIENT_PORTRAIT, "515.906 x 728.504 pts"},
  };
  HDC dc = CreateDCA("WINSPOOL", "ZUN PDF", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  DOCINFOA info{sizeof(DOCINFOA), "three", output.c_str(), nullptr, 0};
  ASSERT_GT(StartDocA(dc, &info), 0);
  for (const auto& p : pages) {
    const DEVMODEA dm = paper(p.size, p.orientation);
    // A reset between pages applies to the page started next and returns the same DC.
    ASSERT_EQ(ResetDCA(dc, &dm), dc);
    ASSERT_GT(StartPage(dc), 0);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH) > GetDeviceCaps(dc, PHYSICALHEIGHT),
              p.orientation == DMORIENT_LANDSCAPE);
    Rectangle(dc, 100, 100, 1000, 1000);
    // A reset during the page waits for the next one.
    const DEVMODEA later = paper(DMPAPER_A3, DMORIENT_PORTRAIT);
    // A3 upright would turn a landscape page around at once if it took effect now. It never
    // reaches the PDF either, because the loop's next reset replaces it before another page
    // starts.
    ASSERT_EQ(ResetDCA(dc, &later), dc);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH) > GetDeviceCaps(dc, PHYSICALHEIGHT),
              p.orientation == DMORIENT_LANDSCAPE);
    ASSERT_GT(EndPage(dc), 0);
  }
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
  EXPECT_EQ(std::system(("qpdf --check '" + output + "' >/dev/null 2>&1").c_str()), 0);
  const std::string sizes = toolOutput("pdfinfo -f 1 -l 3 '" + output + "'");
  for (int i = 0; i < 3; ++i) {
    // The spaces follow pdfinfo's layout, which pads the page number to four places; this text
    // fits numbers of one digit.
    const size_t at = sizes.find("Page    " + std::to_string(i + 1) + " size:");
    ASSERT_NE(at, std::string::npos) << sizes;
    const std::string line = sizes.substr(at, sizes.find('\n', at) - at);
    EXPECT_NE(line.find(pages[i].pdfinfo), std::string::npos) << line;
  }
  // The DC was deleted above, so its handle is no longer valid and the reset has to fail.
  EXPECT_EQ(ResetDCA(dc, nullptr), nullptr);
}

TEST(PrintJob, PngPrinterWritesAPictureAPageAtItsResolution) {
  addPrinter("Pictures", "PNG:", "150");
  const std::string folder = freshFolder("spool-png");
  const DEVMODEA a5 = paper(DMPAPER_A5, DMORIENT_PORTRAIT);
  // The device mode given at creation sets the paper of the first page, so no reset is needed
  // until the second.
  HDC dc = CreateDCA("WINSPOOL", "Pictures", nullptr, &a5);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 150);
  const std::string output = folder + "/job.png";
  DOCINFOA info{sizeof(DOCINFOA), "pictures", output.c_str(), nullptr, 0};
  ASSERT_GT(StartDocA(dc, &info), 0);
  ASSERT_GT(StartPage(dc), 0);
  Rectangle(dc, 10, 10, 300, 300);
  ASSERT_GT(EndPage(dc), 0);
  const DEVMODEA landscape = paper(DMPAPER_A5, DMORIENT_LANDSCAPE);
  ASSERT_EQ(ResetDCA(dc, &landscape), dc);
  ASSERT_GT(StartPage(dc), 0);
  TextOutA(dc, 100, 100, "page 2", 6);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
  // A5 is 148 x 210 mm: 874 x 1240 pixels at 150 dots an inch.
  const struct {
    const char* file;
    const char* geometry;
  } expected[] = {{"job-1.png", "874x1240 150x150"}, {"job-2.png", "1240x874 150x150"}};
  for (const auto& e : expected) {
    const std::string path = folder + "/" + e.file;
    EXPECT_EQ(std::system(("pngcheck -q '" + path + "' >/dev/null 2>&1").c_str()), 0) << toolOutput("pngcheck -v '" + path + "'");
    // PNG stores its resolution in whole pixels per metre. 150 dots an inch become 5906, which
    // reads back as 150.01, hence the rounding.
    EXPECT_EQ(toolOutput("identify -units PixelsPerInch -format '%wx%h %[fx:round(resolution.x)]x%[fx:round(resolution.y)]' '" + path + "'"), e.geometry) << e.file;
  }
  // Two pages make two files, and none is left under the plain name job.png.
  EXPECT_EQ(filesIn(folder), 2u);
}

// Kept in globals because an abort procedure receives only the DC and a code, with no pointer of
// the caller's own.
int abortCalls = 0;
HDC abortDc = nullptr;
// TRUE lets the job go on. The first call counts to 1 and returns TRUE, the second counts to 2 and
// returns FALSE, which cancels.
BOOL CALLBACK cancelAtSecondPage(HDC dc, int code) {
  abortDc = dc;
  EXPECT_EQ(code, 0);
  return ++abortCalls < 2;
}

TEST(PrintJob, AbortProcedureCancelsBetweenPagesLeavingNothing) {
  for (const char* printer : {"ZUN PDF", "Pictures"}) {
    addPrinter("Pictures", "PNG:", "100");
    const std::string folder = freshFolder("spool-abort");
    HDC dc = CreateDCA("WINSPOOL", printer, nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    // Starts the count anew for each printer; left at 2, it would cancel the second printer's job
    // on its first page.
    abortCalls = 0;
    ASSERT_GT(SetAbortProc(dc, cancelAtSecondPage), 0);
    const std::string output = folder + "/out";
    DOCINFOA info{sizeof(DOCINFOA), "cancelled", output.c_str(), nullptr, 0};
    ASSERT_GT(StartDocA(dc, &info), 0);
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(StartPage(dc), 0);
    // Cleared so that the cancel error checked below must come from this EndPage.
    SetLastError(0);
    EXPECT_EQ(EndPage(dc), SP_APPABORT) << printer;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_CANCELLED));
    EXPECT_EQ(abortDc, dc);
    // The cancel also takes away the first page, although that one had ended successfully.
    EXPECT_EQ(filesIn(folder), 0u) << printer;
    // The job is over: what follows fails with the cancel, until it ends.
    EXPECT_EQ(StartPage(dc), SP_ERROR);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_CANCELLED));
    EXPECT_EQ(EndDoc(dc), SP_ERROR);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_CANCELLED));
    // The next job on the same DC prints.
    SetAbortProc(dc, nullptr);
    ASSERT_GT(StartDocA(dc, &info), 0);
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    EXPECT_EQ(filesIn(folder), 1u) << printer;
    DeleteDC(dc);
  }
}

TEST(PrintJob, InjectedFailuresAndAbortLeaveNoOutput) {
  const std::string folder = freshFolder("spool-fail");
  const std::string output = folder + "/failed.pdf";
  const struct {
    const char* call;
    DWORD error;
  } cases[] = {{"StartDocA", ERROR_ACCESS_DENIED}, {"StartPage", ERROR_NOT_ENOUGH_MEMORY},
               {"EndPage", ERROR_INVALID_PARAMETER}, {"EndDoc", ERROR_PRINT_CANCELLED}};
  // The injected failure hits the first call of the named function. The chain stops at the first
  // result that is not positive, so result and last error are those of the failing call, and
  // nothing runs in between that could overwrite them.
  for (const auto& c : cases) {
    HDC dc = CreateDCA("WINSPOOL", "ZUN PDF", nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    ZunTestFailCall(c.call, 1, c.error);
    DOCINFOA info{sizeof(DOCINFOA), "failing", output.c_str(), nullptr, 0};
    int result = StartDocA(dc, &info);
    if (result > 0) result = StartPage(dc);
    if (result > 0) result = EndPage(dc);
    if (result > 0) result = EndDoc(dc);
    EXPECT_EQ(result, SP_ERROR) << c.call;
    EXPECT_EQ(GetLastError(), c.error) << c.call;
    AbortDoc(dc);
    EXPECT_EQ(filesIn(folder), 0u) << c.call;
    // Failures are not tied to a DC, so they are cleared before the next case.
    ZunTestClearFailures();
    DeleteDC(dc);
  }
}

TEST(PrintJob, PrinterEscapes) {
  HDC dc = CreateDCA("WINSPOOL", "ZUN PDF", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  const struct {
    int escape;
    int supported;
  } queries[] = {{PASSTHROUGH, 1}, {GETPHYSPAGESIZE, 1}, {GETPRINTINGOFFSET, 1}, {SETABORTPROC, 1}, {ABORTDOC, 1},
                 {4115, 0}};
  for (const auto& q : queries) {
    // QUERYESCSUPPORT reads the number of the escape in question through the input pointer and
    // answers 1 or 0.
    EXPECT_EQ(Escape(dc, QUERYESCSUPPORT, sizeof(int), reinterpret_cast<LPCSTR>(&q.escape), nullptr), q.supported)
        << q.escape;
  }
  POINT size{}, offset{};
  EXPECT_EQ(Escape(dc, GETPHYSPAGESIZE, 0, nullptr, &size), 1);
  EXPECT_EQ(size.x, GetDeviceCaps(dc, PHYSICALWIDTH));
  EXPECT_EQ(size.y, GetDeviceCaps(dc, PHYSICALHEIGHT));
  EXPECT_EQ(Escape(dc, GETPRINTINGOFFSET, 0, nullptr, &offset), 1);
  EXPECT_EQ(offset.x, GetDeviceCaps(dc, PHYSICALOFFSETX));
  // Pass-through bytes are kept with a document's pages (w32gdi's tests);
  // outside a document there is no page to keep them with.
  const char bytes[] = "\x04\x00raw!";
  // sizeof is used because the bytes contain a zero: strlen would stop after the first byte, while
  // sizeof counts all 7 with the terminator.
  EXPECT_EQ(Escape(dc, PASSTHROUGH, sizeof bytes, bytes, nullptr), SP_ERROR);
  DeleteDC(dc);
  HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  const int asked = GETPHYSPAGESIZE;
  // The same escape that the printer DC supports is denied on a screen DC: support depends on the
  // kind of device.
  EXPECT_EQ(Escape(screen, QUERYESCSUPPORT, sizeof asked, reinterpret_cast<LPCSTR>(&asked), nullptr), 0);
  DeleteDC(screen);
}

}  // namespace
