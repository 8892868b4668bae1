// The Windows printer back-end's print job below the print API: page
// control and page set on the layer's PDF printer and a CUPS queue, context
// changes, duplex blank pages, margin correction, page metafiles, the abort
// dialog and the close. After each page control the test draws a marker
// (the page's number) on the back-end's current drawing context.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "winpage_raster.h"
#include "winprinter_fixture.h"
#include "writer.h"

// The engine's module instance (the load step is not built in): the test
// program itself, which carries the engine's dialog and window-class name.
const ZunStringResource kJobStrings[] = {{170, "Q9TVMP10 WClass"}};
// The 1 after the table is its number of entries, so a string added to kJobStrings needs it raised
// too. The name held in string 170 must stay equal to the class that JobOutput::SetUp registers,
// as the abort dialog test reads that same name back from the owner window.
ZUN_MODULE_RESOURCES(kJobStrings, 1, &kMpAbortDialogResource, 1)

namespace {

using namespace winprinter_test;
namespace fs = std::filesystem;

// The tool's error output is folded into the result and its exit status is dropped, so callers
// notice a failed tool only because the text they look for is absent. An empty string also comes
// back when the pipe cannot be opened.
std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  pclose(p);
  return out;
}

// Drops form feeds, newlines and spaces everywhere in the text, not just at its ends. Two pages
// read together as "PAGE1\n\fPAGE2\n\f" become "PAGE1PAGE2", and a blank page becomes an empty
// string.
std::string trimmed(std::string text) {
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\f' || c == '\n' || c == ' '; }),
             text.end());
  return text;
}

// The Windows name of a Linux path.
std::string windowsPath(const fs::path& path) {
  char out[MAX_PATH] = {};
  GetFullPathNameA(path.string().c_str(), sizeof out, out, nullptr);
  return out;
}

// A window class cannot do without a procedure; this one adds nothing to the default handling,
// since the tests only need the class to exist.
LRESULT WINAPI ownerClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

// Fixture for one print job. Each test gets its own output folder, handle and MpOutput, and the
// printer back-end's table is installed for the test and put back afterwards. A test names a
// printer with addFolderPrinter, opens it with openOn, runs pages through page() or control(), and
// closes before it reads the files, because the document is complete only then.
class JobOutput : public PrinterOutput {
 protected:
  void SetUp() override {
    PrinterOutput::SetUp();
    // A function's static is initialised once per process, so the class is registered by the first
    // test and later tests reuse the stored answer. Registering the same class name a second time
    // would fail.
    static const bool registered = [] {
      WNDCLASSA c{};
      c.lpfnWndProc = ownerClassProc;
      c.lpszClassName = "Q9TVMP10 WClass";
      return RegisterClassA(&c) != 0;
    }();
    ASSERT_TRUE(registered);
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps two runs of one test apart (a suite run twice at once).
    folder_ = fs::path(testing::TempDir()) /
              (std::string("wpjob_") + info->test_suite_name() + "_" + info->name() + "_" + std::to_string(getpid()));
    // Files left by an earlier run with the same process id would be counted by files() and upset
    // the checks on how many documents a job makes.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    const int index = mpccm_HandleTake();
    ASSERT_GE(index, 0);
    device_.handleIndex = DWORD(index);
    previous_ = MpSetBackend(MP_BACKEND_PRINTER, mpWinPrinterTable());
    // The output and the device point at each other, and the handle's slot holds the output's
    // address as a plain number. All three have to name the same object, since back-end calls may
    // start from any of them.
    output_ = std::make_unique<MpOutput>();
    output_->device = &device_;
    device_.output = output_.get();
    mpccm_SetSlot(int(device_.handleIndex), kSlotOutput, reinterpret_cast<UINT_PTR>(output_.get()));
    device_.documentName = "WP job";
    // The default for the tests here. Those that expect a change of copies to start a new document
    // or a new printer context set mode 2 themselves before the page concerned.
    device_.contextChangeMode = 1;
    // This width gives the page metafiles their five-digit numbers, such as page00001.EMF.
    device_.pageNumberDigits = 5;
    // Sizes are in 1/7200 inch, so a hundred units make one point: 59528 is 595.28 points, or 210
    // mm.
    device_.pageWidth = 59528;  // A4
    device_.pageHeight = 84189;
  }
  void TearDown() override {
    // The handle is freed while output_ still exists, as its slot holds that object's address;
    // output_ itself goes only when the fixture is destroyed. The base class's teardown comes
    // last, mirroring SetUp.
    mpccm_HandleFree(int(device_.handleIndex));
    MpSetBackend(MP_BACKEND_PRINTER, previous_);
    PrinterOutput::TearDown();
  }

  // A printer of the layer's store whose documents go to the test's folder.
  void addFolderPrinter(const std::string& name, const char* port = "PDF:", DWORD duplex = 0) {
    // The printer has to be added first, because the values below are written into the registry
    // key that belongs to it.
    addPrinter(name, port);
    HKEY key = nullptr;
    RegOpenKeyExA(HKEY_LOCAL_MACHINE, ("SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\" + name).c_str(), 0,
                  KEY_ALL_ACCESS, &key);
    // The folder is stored with a closing slash, and the size passed with it counts the
    // terminating zero, as a REG_SZ value requires.
    const std::string folder = folder_.string() + "/";
    RegSetValueExA(key, "Output Folder", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                   DWORD(folder.size() + 1));
    RegSetValueExA(key, "Duplex", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&duplex), 4);
    RegCloseKey(key);
  }
  // The name is copied into first_ because the device keeps only a pointer to it. The output is
  // linked to the new block only when the open succeeds; on failure the caller gets null and is
  // expected to assert on it.
  DEVTBL* openOn(const char* printer) {
    std::strcpy(first_, printer);
    device_.firstPrinter = first_;
    DEVTBL* b = open();
    if (b) output_->deviceBlock = &b->head;
    return b;
  }
  // Goes through the back-end's table as the print API would. Here 1 is page control, which begins
  // a page, and 2 is page set, which ends it; 0 means success and -1 failure, with the reason in
  // status_.
  int control(DEVTBL* b, int which) { return mpWinPrinterTable()->control(&status_, &device_, &b->head, which); }
  // The marker of a page, at the current position (1/7200 inch) an inch
  // lower.
  void marker(DEVTBL* b, const std::string& text) {
    LOGFONTA font{};
    // A negative height asks for the character height rather than the cell height. It is in the
    // context's logical units of 1/1440 inch, so 240 is 1/6 inch or 12 points.
    font.lfHeight = -240;
    std::strcpy(font.lfFaceName, "IPAGothic");
    HFONT f = CreateFontIndirectA(&font);
    HGDIOBJ old = SelectObject(b->drawing, f);
    // Positions are kept in 1/7200 inch and the context is drawn in twips of 1/1440 inch, hence
    // the division by 5; 1440 is the inch of extra depth. With currentY at 7200 the text goes to
    // 1440 + 1440 = 2880, two inches down.
    TextOutA(b->drawing, b->head.currentX / 5, b->head.currentY / 5 + 1440, text.c_str(), int(text.size()));
    // The old font has to be selected again before the new one is deleted, because GDI does not
    // delete a font that is still selected into a context.
    SelectObject(b->drawing, old);
    DeleteObject(f);
  }
  // Page control, the marker "PAGEn", page set.
  void page(DEVTBL* b, int n) {
    // A failed assertion leaves only this helper, not the calling test. The page is then not set
    // and the counter stays where it was, and the test carries on to its later checks.
    ASSERT_EQ(control(b, 1), 0) << statusCode() << " detail " << std::hex << detail();
    marker(b, "PAGE" + std::to_string(n));
    ASSERT_EQ(control(b, 2), 0) << statusCode() << " detail " << std::hex << detail();
    // The back-end leaves this step to its caller. The counter is the number of pages already
    // finished, and page metafiles take their number from it plus one.
    ++device_.pageCounter;
  }
  // Looks at the folder's top level only and compares the extension exactly, so ".EMF" does not
  // find ".emf". The result is sorted because a directory is listed in no fixed order.
  std::vector<fs::path> files(const std::string& extension) const {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(folder_))
      if (e.path().extension() == extension) found.push_back(e.path());
    std::sort(found.begin(), found.end());
    return found;
  }
  // Restricts pdftotext to a single 1-based page. The quotes round the path allow for spaces, and
  // a page without text gives an empty string, which is how the duplex tests recognise a blank
  // side.
  static std::string pageText(const fs::path& pdf, int page) {
    return trimmed(
        run("pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf.string() + "' -"));
  }
  // Answers -1 when pdfinfo prints no "Pages:" line, for example because the file cannot be read,
  // so a broken document never passes for one with no pages. The 6 skips the label itself.
  static int pageCount(const fs::path& pdf) {
    const std::string info = run("pdfinfo '" + pdf.string() + "'");
    const size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
  }
  // qpdf ends with 0 only when it has neither errors nor warnings, so a file that draws a mere
  // warning counts as a failure here too.
  static bool qpdfClean(const fs::path& pdf) {
    return std::system(("qpdf --check '" + pdf.string() + "' >/dev/null 2>&1").c_str()) == 0;
  }

  fs::path folder_;
  // Owned by the fixture; device_.output and the handle's slot only borrow it, so it must not be
  // replaced in the middle of a test without setting both again.
  std::unique_ptr<MpOutput> output_;
  const MpBackendTable* previous_ = nullptr;
};

// ---- page control and page set on the PDF printer -----------------------------------

struct PageSize {
  // Width and height are in points as pdfinfo gives them, before the page's rotation in degrees is
  // applied. Whoever wants the size as seen has to swap them for 90 and 270.
  double width, height;
  int rotation;
};

std::vector<PageSize> pageSizes(const fs::path& pdf, int pages) {
  // Entries start at zero, so a page that pdfinfo does not report keeps the size 0 x 0 and fails
  // the caller's comparison.
  std::vector<PageSize> sizes(pages);
  std::istringstream info(run("pdfinfo -f 1 -l " + std::to_string(pages) + " '" + pdf.string() + "'"));
  for (std::string line; std::getline(info, line);) {
    int n = 0, rotation = 0;
    double width = 0, height = 0;
    // pdfinfo prints one line for the size and another for the rotation of each page. On a
    // rotation line this pattern reads just the page number and answers 1 instead of 3, which
    // sends the line to the second pattern. The range check keeps the number usable as an index.
    if (std::sscanf(line.c_str(), "Page %d size: %lf x %lf", &n, &width, &height) == 3 && n >= 1 && n <= pages) {
      sizes[n - 1].width = width;
      sizes[n - 1].height = height;
    } else if (std::sscanf(line.c_str(), "Page %d rot: %d", &n, &rotation) == 2 && n >= 1 && n <= pages) {
      sizes[n - 1].rotation = rotation;
    }
  }
  return sizes;
}

// Runs A4 upright, B5 upright and A3 lying through one job under context-change mode 1. The whole
// must come out as a single PDF in which each page has its own size and its own marker.
TEST_F(JobOutput, PaperChangesUnderResetDcComeOutAsOneDocument) {
  addFolderPrinter("WP Papers");
  DEVTBL* b = openOn("WP Papers");
  ASSERT_NE(b, nullptr) << statusCode();
  const struct {
    BYTE paper, orientation;
    double width, height;  // points, as the page is seen
  } pages[] = {{4, 1, 595.3, 841.9}, {21, 1, 515.9, 728.5}, {3, 2, 1190.6, 841.9}};
  for (int i = 0; i < 3; ++i) {
    device_.paperCode = pages[i].paper;
    device_.orientationCode = pages[i].orientation;
    page(b, i + 1);
  }
  EXPECT_EQ(mpfcl_close(&status_, &device_, &b->head), 0) << statusCode();
  const auto pdfs = files(".pdf");
  ASSERT_EQ(pdfs.size(), 1u);
  EXPECT_TRUE(qpdfClean(pdfs[0]));
  ASSERT_EQ(pageCount(pdfs[0]), 3);
  const auto sizes = pageSizes(pdfs[0], 3);
  for (int i = 0; i < 3; ++i) {
    // A landscape page may be stored upright with a rotation. An A3 page given as 841.9 x 1190.6
    // with rotation 90 is seen as 1190.6 x 841.9, which is what the table holds.
    const bool turned = sizes[i].rotation == 90 || sizes[i].rotation == 270;
    EXPECT_NEAR(turned ? sizes[i].height : sizes[i].width, pages[i].width, 1.0) << "page " << i + 1;
    EXPECT_NEAR(turned ? sizes[i].width : sizes[i].height, pages[i].height, 1.0) << "page " << i + 1;
    EXPECT_EQ(pageText(pdfs[0], i + 1), "PAGE" + std::to_string(i + 1));
  }
}

// JIS B6 (paper code 22), which the paper table gives no printer entry,
// reaches a printer that lists it by the configured paper name the
// environment's paper strings give: pdfinfo reads 128 x 182 mm.
TEST_F(JobOutput, B6PagesByTheirConfiguredName) {
  addFolderPrinter("WP B6");
  HKEY key = nullptr;
  RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\WP B6", 0, KEY_ALL_ACCESS,
                &key);
  // Entries are parted by semicolons and give number, name, width and height in tenths of a
  // millimetre, so 1280 by 1820 is 128 x 182 mm. The list is written before the printer is opened
  // so that the open already finds it.
  const char papers[] = "9,A4,2100,2970;88,B6 (JIS),1280,1820";
  RegSetValueExA(key, "Papers", 0, REG_SZ, reinterpret_cast<const BYTE*>(papers), sizeof papers);
  RegCloseKey(key);
  DEVTBL* b = openOn("WP B6");
  ASSERT_NE(b, nullptr) << statusCode();
  device_.paperCode = 22;
  device_.orientationCode = 1;
  // This name has to match the printer's list entry exactly as spelt there; it is the link between
  // paper code 22 and form 88.
  device_.paperNames[22] = "B6 (JIS)";
  page(b, 1);
  device_.paperNames[22] = nullptr;
  EXPECT_EQ(mpfcl_close(&status_, &device_, &b->head), 0) << statusCode();
  const auto pdfs = files(".pdf");
  ASSERT_EQ(pdfs.size(), 1u);
  const auto sizes = pageSizes(pdfs[0], 1);
  // 128 mm / 25.4 x 72 is 362.8 points and 182 mm is 515.9. A fall back to A4 would give 595.3 and
  // fail clearly.
  EXPECT_NEAR(sizes[0].width, 362.8, 0.5);
  EXPECT_NEAR(sizes[0].height, 515.9, 0.5);
}

// The "PNG:" port makes one file for each page where "PDF:" makes one for the document, so two
// pages have to leave two pictures, each of them passing pngcheck.
TEST_F(JobOutput, PngPrinterWritesAPictureAPage) {
  addFolderPrinter("WP Pictures", "PNG:");
  DEVTBL* b = openOn("WP Pictures");
  ASSERT_NE(b, nullptr) << statusCode();
  page(b, 1);
  page(b, 2);
  EXPECT_EQ(mpfcl_close(&status_, &device_, &b->head), 0) << statusCode();
  const auto pictures = files(".png");
  ASSERT_EQ(pictures.size(), 2u);
  for (const fs::path& p : pictures)
    EXPECT_EQ(std::system(("pngcheck -q '" + p.string() + "' >/dev/null").c_str()), 0) << p;
}

// Under mode 2 the kind of change decides. Page 2 changes only the paper and stays in the first
// document; page 3 changes the copies, which closes that document and opens another.
TEST_F(JobOutput, CopiesChangeUnderModeTwoStartsANewDocument) {
  addFolderPrinter("WP Copies");
  device_.contextChangeMode = 2;
  DEVTBL* b = openOn("WP Copies");
  ASSERT_NE(b, nullptr) << statusCode();
  device_.pageCopies = 1;
  page(b, 1);
  device_.paperCode = 21;  // the paper alone keeps the document
  page(b, 2);
  device_.pageCopies = 2;
  page(b, 3);
  EXPECT_EQ(mpfcl_close(&status_, &device_, &b->head), 0) << statusCode();
  const auto pdfs = files(".pdf");
  ASSERT_EQ(pdfs.size(), 2u);
  std::vector<std::string> texts;
  for (const fs::path& pdf : pdfs) {
    EXPECT_TRUE(qpdfClean(pdf));
    texts.push_back(trimmed(run("pdftotext '" + pdf.string() + "' -")));
  }
  // The texts are sorted rather than the files, so the test does not depend on how the two
  // documents are named: "PAGE1PAGE2" sorts before "PAGE3".
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts[0], "PAGE1PAGE2");
  EXPECT_EQ(texts[1], "PAGE3");
}

TEST_F(JobOutput, DuplexBlankPagesKeepTheSides) {
  addFolderPrinter("WP Duplex", "PDF:", 1);
  DEVTBL* b = openOn("WP Duplex");
  ASSERT_NE(b, nullptr) << statusCode();
  // Without this capability bit, which comes from the Duplex value of 1 written above, the page
  // sides would have no meaning and the expected blanks would not follow.
  ASSERT_TRUE(printer_.duplexForms & 0x01);
  // One-sided, a back side first, a front after it, two fronts in a row, and
  // one-sided again after a front.
  const WORD sides[] = {0x100, 0x202, 0x201, 0x201, 0x100};
  for (int i = 0; i < 5; ++i) {
    device_.duplexPage = sides[i];
    page(b, i + 1);
  }
  EXPECT_EQ(mpfcl_close(&status_, &device_, &b->head), 0) << statusCode();
  const auto pdfs = files(".pdf");
  ASSERT_EQ(pdfs.size(), 1u);
  // Page 2 is a back side with no front before it, so a blank front goes first. Page 3 is a front
  // and follows directly. Page 4 is a front again, so page 3's back is left blank, and page 5 is
  // one-sided, so page 4's back is blank too: five pages become eight sides.
  const std::vector<std::string> expected = {"PAGE1", "", "PAGE2", "PAGE3", "", "PAGE4", "", "PAGE5"};
  ASSERT_EQ(pageCount(pdfs[0]), int(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(pageText(pdfs[0], int(i + 1)), expected[i]) << i + 1;
}

// The layer's print processor offers "RAW" and "NT EMF 1.008": "RAW" and
// "EMF" need only be contained in an offered name, others must equal one.
TEST_F(JobOutput, DatatypesOfferedByThePrintProcessor) {
  addFolderPrinter("WP Datatypes");
  DEVTBL* b = openOn("WP Datatypes");
  ASSERT_NE(b, nullptr) << statusCode();
  // "NT EMF" is refused although "NT EMF 1.008" contains it, because only the two short names are
  // matched by containment. "emf" is refused because case counts.
  const struct {
    const char* datatype;
    int offered;
  } cases[] = {{"EMF", 1}, {"RAW", 1}, {"NT EMF 1.008", 1}, {"NT EMF", 0}, {"TEXT", 0}, {"emf", 0}};
  for (const auto& c : cases) EXPECT_EQ(mpfpg273_winsplchk(&status_, &device_, b, c.datatype), c.offered) << c.datatype;
  // The first argument is the offered name and the second the wanted one; swapping them would turn
  // the containment round.
  EXPECT_TRUE(mpDatatypeOffered("NT EMF 1.003", "EMF"));
  EXPECT_FALSE(mpDatatypeOffered("RAW", "TEXT"));
  // An offered datatype or one that is not: the document starts either way.
  for (const char* datatype : {"EMF", "TEXT"}) {
    device_.datatype = datatype;
    page(b, 1);
  }
  EXPECT_EQ(mpfcl_close(&status_, &device_, &b->head), 0);
  ASSERT_EQ(files(".pdf").size(), 1u);
}

// A page composed in skip mode starts no page of its own; a paper change on
// it after a front side still puts the blank back side out, and the next
// front follows without another.
TEST_F(JobOutput, SkipModeKeepsTheSidesWithoutPrinting) {
  addFolderPrinter("WP Skip", "PDF:", 1);
  DEVTBL* b = openOn("WP Skip");
  ASSERT_NE(b, nullptr) << statusCode();
  device_.duplexPage = 0x201;
  page(b, 1);
  // The skipped page gets page control only. It is neither marked nor set and the counter is not
  // raised, so page 3's marker is simply the text that tells it apart.
  device_.skipMode = 1;
  device_.paperCode = 21;
  ASSERT_EQ(control(b, 1), 0) << statusCode();
  EXPECT_FALSE(b->state & MP_DEVTBL_PAGE_STARTED);
  // Bit 0x02 shows that the back side has been dealt with, here by the blank. That is why the next
  // front needs no second blank and the document ends with three pages: PAGE1, an empty one and
  // PAGE3.
  EXPECT_TRUE(b->duplexState & 0x02);
  device_.skipMode = 0;
  device_.paperCode = 4;
  page(b, 3);
  EXPECT_EQ(mpfcl_close(&status_, &device_, &b->head), 0) << statusCode();
  const auto pdfs = files(".pdf");
  ASSERT_EQ(pdfs.size(), 1u);
  ASSERT_EQ(pageCount(pdfs[0]), 3);
  EXPECT_EQ(pageText(pdfs[0], 1), "PAGE1");
  EXPECT_EQ(pageText(pdfs[0], 2), "");
  EXPECT_EQ(pageText(pdfs[0], 3), "PAGE3");
}

// Where the marker's word begins on the page (points), from pdftotext's boxes.
std::pair<double, double> markerPlace(const fs::path& pdf) {
  // The boxes are measured from the page's top left corner, with y growing downwards, so a larger
  // y means lower on the sheet.
  std::istringstream boxes(run("pdftotext -bbox '" + pdf.string() + "' -"));
  for (std::string line; std::getline(boxes, line);) {
    const size_t at = line.find("<word xMin=");
    if (at == std::string::npos || line.find(">PAGE1<") == std::string::npos) continue;
    double x = 0, y = 0;
    if (std::sscanf(line.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\"", &x, &y) == 2) return {x, y};
  }
  // An impossible place marks a missing word. If both runs missed it the difference would be 0
  // instead of about 14 points, so the caller's check still fails.
  return {-1, -1};
}

// Prints the same page twice, first with the correction and then without, and compares where the
// marker lands. Inside the loop the counter named run hides the helper of that name, so the helper
// can be reached only through markerPlace and the like.
TEST_F(JobOutput, MarginCorrectionMovesTheOriginByThePrintersOffsets) {
  addFolderPrinter("WP Margins");
  std::pair<double, double> place[2];
  for (int run = 0; run < 2; ++run) {
    device_.marginSetting = run == 0 ? 0 : -1;
    DEVTBL* b = openOn("WP Margins");
    ASSERT_NE(b, nullptr) << statusCode();
    // A starting origin of one inch, set after the open, leaves room to subtract the offsets and
    // makes the change visible: with a margin of about 1417 it should become about 5783.
    b->head.originX = b->head.originY = 7200;
    LONG margins[2] = {};
    mpfop_physofs(&device_, b, margins);
    // A margin of 5 mm is 5 x 7200 / 25.4 = 1417 units. The tolerance of 30 units, about 0.1 mm,
    // takes up the rounding to the printer's own dots.
    EXPECT_NEAR(margins[0], 5 * 7200 / 25.4, 30);
    page(b, 1);
    if (run == 0) {
      EXPECT_EQ(b->head.originX, 7200 - margins[0]);
      EXPECT_EQ(b->head.originY, 7200 - margins[1]);
    } else {
      EXPECT_EQ(b->head.originX, 7200);
    }
    EXPECT_EQ(mpfcl_close(&status_, &device_, &b->head), 0);
    const auto pdfs = files(".pdf");
    ASSERT_EQ(pdfs.size(), 1u);
    place[run] = markerPlace(pdfs[0]);
    // The first run's document must go before the second is made, as each run expects exactly one
    // PDF. Setting the counter back gives both runs the same first page.
    fs::remove(pdfs[0]);
    device_.pageCounter = 0;
  }
  // Uncorrected, the marker lies 5 mm (14.17 points) further right and down.
  EXPECT_NEAR(place[1].first - place[0].first, 14.17, 1.5);
  EXPECT_NEAR(place[1].second - place[0].second, 14.17, 1.5);
}

// How often a text occurs in the files under a folder.
size_t occurrences(const fs::path& folder, const std::string& text) {
  size_t n = 0;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The search goes on one character after each hit, so overlapping hits would be counted too;
    // the text searched for here cannot overlap itself.
    for (size_t at = data.find(text); at != std::string::npos; at = data.find(text, at + 1)) ++n;
  }
  return n;
}

TEST_F(JobOutput, StartPageRetriesThenPrintsThePageAndLogsTheRetries) {
  addFolderPrinter("WP Retries");
  // The log's folder is taken from this variable, so it is set and the folder made before the log
  // is opened.
  SetEnvironmentVariableA("DOLMTMP", windowsPath(folder_ / "log").c_str());
  fs::create_directories(folder_ / "log");
  DWORD error = 0;
  void* log = mpclg_Open(&error);
  ASSERT_NE(log, nullptr);
  mpclg_Link(log, module_);
  mpLogSetFlags(log, 0x00000002u);  // the printer records
  status_.log = log;
  DEVTBL* b = openOn("WP Retries");
  ASSERT_NE(b, nullptr) << statusCode();
  ZunTestResetCallCounts();
  // Makes the first two StartPage calls fail with error 1722 and lets the third through, which
  // gives the count of three below. Counts are reset after the open so that only the page
  // control's own calls are seen.
  ZunTestFailCalls("StartPage", 1, 2, 1722);
  ASSERT_EQ(control(b, 1), 0) << statusCode();
  EXPECT_EQ(ZunTestCallCount("StartPage"), 3);
  // The last error stays recorded even though the page control succeeded in the end, so this value
  // alone does not mean that a page failed.
  EXPECT_EQ(device_.lastSpoolerError, 1722u);
  marker(b, "PAGE1");
  ASSERT_EQ(control(b, 2), 0) << statusCode();
  EXPECT_EQ(mpfcl_close(&status_, &device_, &b->head), 0);
  // Two failed attempts and the success after them.
  EXPECT_EQ(occurrences(folder_ / "log", "StartPage()"), 3u);
  // The status lets go of the log before it is closed, so that nothing done afterwards can write
  // to a closed log.
  status_.log = nullptr;
  mpclg_Close(log);
  SetEnvironmentVariableA("DOLMTMP", nullptr);
  const auto pdfs = files(".pdf");
  ASSERT_EQ(pdfs.size(), 1u);
  EXPECT_EQ(pageText(pdfs[0], 1), "PAGE1");
}

// ---- a CUPS queue ----------------------------------------------------------------------

class CupsJobOutput : public OnTestCups<JobOutput> {
 protected:
  // What ipptool reads of the queue's jobs (Get-Jobs, then
  // Get-Job-Attributes of each), oldest first: "copies sides" each.
  std::vector<std::string> jobs() const {
    std::string uri = "ipp://";
    // The server listens on a local socket, and its path takes the place of the host name in the
    // address. Slashes there would end the host part, so each becomes %2F: "/tmp/s" turns into
    // "%2Ftmp%2Fs".
    for (char c : TestCupsServer::socket_) uri += c == '/' ? std::string("%2F") : std::string(1, c);
    uri += "/printers/wpq";
    // The words beginning with a dollar sign are filled in by ipptool, from its -d options and
    // from the address, so the same opening serves both requests.
    const std::string head =
        "{\n OPERATION $op\n GROUP operation-attributes-tag\n ATTR charset attributes-charset utf-8\n"
        " ATTR naturalLanguage attributes-natural-language en\n ATTR uri printer-uri $uri\n";
    const fs::path list = folder_ / "jobs.test", one = folder_ / "job.test";
    // The stream is a temporary and closes at the end of the statement, so the file is completely
    // written before ipptool reads it.
    std::ofstream(list) << head << " ATTR keyword which-jobs all\n ATTR keyword requested-attributes job-id\n"
                        << " DISPLAY job-id\n}\n";
    std::ofstream(one) << head << " ATTR integer job-id $job\n DISPLAY copies\n"
                       << " DISPLAY sides\n}\n";
    std::vector<std::string> found;
    // CSV: a heading line, then one line per value.
    std::istringstream ids(run("ipptool -c -d op=Get-Jobs '" + uri + "' '" + list.string() + "'"));
    std::string line;
    std::getline(ids, line);
    while (std::getline(ids, line)) {
      // atoi gives 0 for a line that does not start with a number; job numbers start at 1, so such
      // lines are passed over.
      const int id = std::atoi(line.c_str());
      if (id <= 0) continue;
      std::istringstream row(run("ipptool -c -d op=Get-Job-Attributes -d job=" + std::to_string(id) + " '" + uri +
                                 "' '" + one.string() + "'"));
      std::string heading, values;
      std::getline(row, heading);
      std::getline(row, values);
      const size_t comma = values.find(',');
      // A row such as "2,one-sided" becomes "2 one-sided". A row without a comma is left out, so a
      // job whose attributes could not be read shows up as one job too few.
      if (comma != std::string::npos) found.push_back(values.substr(0, comma) + " " + values.substr(comma + 1));
    }
    return found;
  }
};

TEST_F(CupsJobOutput, ACopiesChangeMakesASecondJob) {
  // The queue may hold jobs from other tests, so only the growth is checked, and this test's jobs
  // are found from this index on.
  const size_t before = jobs().size();
  device_.contextChangeMode = 2;
  DEVTBL* b = openOn("wpq");
  ASSERT_NE(b, nullptr) << statusCode();
  device_.pageCopies = 1;
  page(b, 1);
  device_.pageCopies = 2;
  page(b, 2);
  EXPECT_EQ(mpfcl_close(&status_, &device_, &b->head), 0) << statusCode();
  const auto made = jobs();
  ASSERT_EQ(made.size(), before + 2);
  EXPECT_EQ(made[before], "1 one-sided");
  EXPECT_EQ(made[before + 1], "2 one-sided");
}

// A front and a back side set one after the other belong to one sheet, so they must make one job
// whose two-sided setting reaches the queue. Its copies remain 1.
TEST_F(CupsJobOutput, TwoSidedPagesMakeALongEdgeJob) {
  const size_t before = jobs().size();
  DEVTBL* b = openOn("wpq");
  ASSERT_NE(b, nullptr) << statusCode();
  ASSERT_TRUE(printer_.duplexForms & 0x01);
  device_.duplexPage = 0x201;
  page(b, 1);
  device_.duplexPage = 0x202;
  page(b, 2);
  EXPECT_EQ(mpfcl_close(&status_, &device_, &b->head), 0) << statusCode();
  const auto made = jobs();
  ASSERT_EQ(made.size(), before + 1);
  EXPECT_EQ(made[before], "1 two-sided-long-edge");
}

// ---- page metafiles -----------------------------------------------------------------

TEST_F(JobOutput, PageMetafileNamesFollowTheirKinds) {
  // A path that names an existing folder is joined with the base name by a backslash, while one
  // that names no folder serves as the beginning of the file name. Both forms are in the table, so
  // this has to be a real folder.
  const std::string existing = windowsPath(folder_);
  char current[MAX_PATH] = {};
  GetCurrentDirectoryA(sizeof current, current);
  // Kinds 2 and 5 number their files with the page counter plus one, cut to the last five digits:
  // 123455 gives 123456 and so "23456". Kinds 1, 3 and 6 give one unnumbered name whatever the
  // counter. Relative paths, a missing path and base name together, and a name that is too long
  // are refused.
  const struct {
    BYTE kind;
    std::string path;
    const char* base;
    DWORD pageCounter;
    std::string name;  // "": refused
  } cases[] = {
      {2, "C:\\out\\page", "", 0, "C:\\out\\page00001.EMF"},
      {2, "C:\\out\\page", "", 1, "C:\\out\\page00002.EMF"},
      {5, "C:\\out\\page", "", 123455, "C:\\out\\page23456.EMF"},
      {2, existing, "SALES", 0, existing + "\\SALES00001.EMF"},
      {2, "", "SALES", 9, std::string(current) + "\\SALES00010.EMF"},
      {1, "C:\\out\\one.emf", "", 7, "C:\\out\\one.emf"},
      {3, "", "PAGES", 0, std::string(current) + "\\PAGES.EMF"},
      {6, "C:\\out\\", "PAGES", 0, "C:\\out\\PAGES.EMF"},
      {1, "out\\one.emf", "", 0, ""},
      {4, "", "", 0, ""},
      {3, "", "", 0, ""},
      {2, "", "", 0, ""},
      {3, "out", "PAGES", 0, ""},
      {2, "C:\\" + std::string(1040, 'x'), "", 0, ""},
  };
  for (const auto& c : cases) {
    device_.metafileKind = c.kind;
    device_.metafilePath = c.path.c_str();
    device_.metafileBaseName = c.base;
    device_.pageCounter = c.pageCounter;
    // The status is cleared for each row, since otherwise the code of a refused row could be taken
    // for the answer to the next.
    mpStatus(&status_, MP_STATUS_OK);
    char name[MP_NAME_SIZE] = {};
    const int answer = mpfwr067_emfname(&status_, &device_, nullptr, name);
    if (c.name.empty()) {
      EXPECT_EQ(answer, 0) << int(c.kind) << " " << c.path.substr(0, 40) << " " << name;
      EXPECT_EQ(statusCode(), "GM");
      EXPECT_EQ(detail(), 0x02B4);
    } else {
      EXPECT_EQ(answer, 1) << int(c.kind) << " " << c.path;
      EXPECT_EQ(name, c.name);
    }
  }
}

TEST_F(JobOutput, ModeTwoWritesEachPageAsAMetafile) {
  addFolderPrinter("WP Metafiles");
  device_.outputMode = 0x200;
  device_.metafileKind = 2;
  // The device keeps only a pointer to the path, so the string needs a name and has to live until
  // the job is closed.
  const std::string prefix = windowsPath(folder_) + "\\page";
  device_.metafilePath = prefix.c_str();
  device_.metafileBaseName = "X";  // the page's own frame
  device_.pageWidth = 61200;       // 8.5 inches
  // The height is chosen to show the rounding: 79201 / 7200 x 2540 is 27940.35 hundredths of a
  // millimetre, which the frame carries as 27941. The width is exact, with 61200 giving 21590.
  device_.pageHeight = 79201;      // 11 inches and a little
  DEVTBL* b = openOn("WP Metafiles");
  ASSERT_NE(b, nullptr) << statusCode();
  page(b, 1);
  page(b, 2);
  EXPECT_EQ(mpfcl_close(&status_, &device_, &b->head), 0) << statusCode();
  for (int n = 1; n <= 2; ++n) {
    const fs::path file = folder_ / ("page0000" + std::to_string(n) + ".EMF");
    ASSERT_TRUE(fs::exists(file)) << file;
    const fs::path svg = folder_ / ("page" + std::to_string(n) + ".svg");
    const std::string dump = run("emf2svg-conv -v -i '" + file.string() + "' -o '" + svg.string() + "'");
    // The page's frame in 0.01 mm, rounded up; the page's mapping (twips
    // onto the printer's resolution) as records, and the marker's font in
    // its 240 logical units (1/6 inch).
    EXPECT_NE(dump.find("rclFrame:       {0,0,21590,27941}"), std::string::npos) << dump.substr(0, 1500);
    EXPECT_NE(dump.find("U_EMR_SETMAPMODE"), std::string::npos);
    EXPECT_NE(dump.find("U_EMR_SETWINDOWEXTEX"), std::string::npos);
    // The closing space is part of the check, as without it a height of -2400 would match as well.
    EXPECT_NE(dump.find("lfHeight:-240 "), std::string::npos);
    EXPECT_NE(dump.find("string16:<PAGE" + std::to_string(n) + ">"), std::string::npos);
    std::ifstream in(svg);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("PAGE" + std::to_string(n)), std::string::npos);
  }
}

// Without a base name the page files take the printer's printable area as
// frame: a paper change resets the printer context, a copies change under
// context-change mode 2 makes it anew.
TEST_F(JobOutput, ModeTwoPageChangesResetOrRemakeThePrinterContext) {
  addFolderPrinter("WP Metafile Papers");
  device_.outputMode = 0x200;
  device_.contextChangeMode = 2;
  device_.metafileKind = 2;
  const std::string prefix = windowsPath(folder_) + "\\sheet";
  device_.metafilePath = prefix.c_str();
  DEVTBL* b = openOn("WP Metafile Papers");
  ASSERT_NE(b, nullptr) << statusCode();
  device_.paperCode = 4;
  page(b, 1);
  // The first page's context handle is the yardstick. A reset changes the paper but keeps the
  // handle, whereas making the context anew gives another one, so comparing handles tells the two
  // ways apart.
  const HDC first = b->printerDc;
  device_.paperCode = 21;
  page(b, 2);
  EXPECT_EQ(b->printerDc, first);
  device_.pageCopies = 2;
  page(b, 3);
  EXPECT_NE(b->printerDc, first);
  EXPECT_EQ(b->secondDevMode->dmCopies, 2);
  EXPECT_EQ(mpfcl_close(&status_, &device_, &b->head), 0) << statusCode();
  // A4 and B5 less the printer's 5 mm margins on each side.
  const char* frames[] = {"{0,0,20000,28700}", "{0,0,17200,24700}", "{0,0,17200,24700}"};
  // Frames are in 0.01 mm: A4's 210 x 297 mm less 10 mm each way gives 20000 x 28700, and B5's 182
  // x 257 gives 17200 x 24700. The third page changes only its copies, so its frame equals the
  // second's.
  for (int n = 1; n <= 3; ++n) {
    const fs::path file = folder_ / ("sheet0000" + std::to_string(n) + ".EMF");
    const std::string dump = run("emf2svg-conv -v -i '" + file.string() + "' -o /dev/null");
    EXPECT_NE(dump.find(std::string("rclFrame:       ") + frames[n - 1]), std::string::npos)
        << n << dump.substr(0, 800);
    EXPECT_NE(dump.find("string16:<PAGE" + std::to_string(n) + ">"), std::string::npos);
  }
}

TEST_F(JobOutput, ModeThreeKeepsItsTemporaryPagesUntilTheyAreDeleted) {
  addFolderPrinter("WP Nup");
  const std::string temporary = windowsPath(folder_);
  SetEnvironmentVariableA("DOLMTMP", temporary.c_str());
  device_.outputMode = 0x300;
  DEVTBL* b = openOn("WP Nup");
  ASSERT_NE(b, nullptr) << statusCode();
  char names[2][1040] = {};
  for (int n = 0; n < 2; ++n) {
    ASSERT_EQ(control(b, 1), 0) << statusCode();
    EXPECT_NE(b->referenceDc, nullptr);
    // Copied at once, because the device holds one name only and the next page control replaces
    // it.
    std::strcpy(names[n], device_.temporaryPageFile);
    marker(b, "PAGE" + std::to_string(n + 1));
    ASSERT_EQ(control(b, 2), 0) << statusCode();
    ++device_.pageCounter;
  }
  EXPECT_STRNE(names[0], names[1]);
  const auto pages = files(".TMP");
  ASSERT_EQ(pages.size(), 2u);
  for (const fs::path& p : pages) EXPECT_EQ(p.filename().string().rfind("EMF", 0), 0u) << p;
  const MpTempFileList list{2, 2, names};
  // The files are deleted before the close, so that the empty folder below is the work of this
  // call and not of the close.
  EXPECT_EQ(mpfmt001_deltmpf(&status_, &device_, &b->head, &list, 1), 0);
  EXPECT_TRUE(files(".TMP").empty());
  EXPECT_EQ(mpfcl_close(&status_, &device_, &b->head), 0) << statusCode();
  SetEnvironmentVariableA("DOLMTMP", nullptr);
}

// ---- the abort dialog and cancellation ------------------------------------------------

std::string itemText(HWND dialog, int item) {
  char text[256] = {};
  // The buffer starts zeroed and holds 255 characters, so a missing item reads as an empty string
  // and a longer text is cut.
  GetDlgItemTextA(dialog, item, text, sizeof text);
  return text;
}

// Follows a cancel from the button to the end of the job. The press only leaves a mark; the next
// operation finds it, aborts the document and fails, every operation tried after that fails as
// well, and the close still succeeds and tidies up.
TEST_F(JobOutput, CancelFromTheAbortDialogFailsTheNextOperationAndLeavesNoFile) {
  addFolderPrinter("WP Cancel");
  device_.abortDialogFlags = 1;
  device_.cancelButton = 1;
  device_.previewMode = 1;
  // Preview mode is on, so a normal close might start the viewer. The number of its events is
  // taken now to show at the end that a cancelled job started none.
  const size_t viewerCalls = eventTexts("q9tvprvw").size();
  DEVTBL* b = openOn("WP Cancel");
  ASSERT_NE(b, nullptr) << statusCode();
  ZunTestResetCallCounts();
  ASSERT_EQ(control(b, 1), 0) << statusCode();
  // The hidden owner window of the engine's class, and the dialog.
  ASSERT_NE(b->owner, nullptr);
  char name[64] = {};
  GetClassNameA(b->owner, name, sizeof name);
  EXPECT_STREQ(name, "Q9TVMP10 WClass");
  GetWindowTextA(b->owner, name, sizeof name);
  EXPECT_STREQ(name, "Dolm");
  EXPECT_FALSE(IsWindowVisible(b->owner));
  HWND dialog = b->abortDialog;
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(IsWindowVisible(dialog));
  EXPECT_EQ(itemText(dialog, MP_ABORT_PRINTING), ExMpEnvGetPrinting(module_));
  EXPECT_EQ(itemText(dialog, MP_ABORT_DOCUMENT), "WP job");
  EXPECT_EQ(itemText(dialog, MP_ABORT_CANCEL), ExMpEnvGetCancelButton(module_));
  GetWindowTextA(dialog, name, sizeof name);
  EXPECT_STREQ(name, ExMpEnvGetWindowTitle(module_));
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, MP_ABORT_CANCEL)));
  RECT desktop{}, box{};
  GetWindowRect(GetDesktopWindow(), &desktop);
  GetWindowRect(dialog, &box);
  // The box must stand in the middle of the screen: on a desktop 1000 wide, a dialog 300 wide
  // starts at 350.
  EXPECT_EQ(box.left, (desktop.right - (box.right - box.left) - desktop.left) / 2);
  EXPECT_EQ(box.top, (desktop.bottom - (box.bottom - box.top) - desktop.top) / 2);
  // The button pressed while the page is drawn.
  marker(b, "PAGE1");
  // SendMessage returns only after the dialog has handled the press, so the request can be checked
  // on the next line. The following cancel test posts the message instead.
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(MP_ABORT_CANCEL, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, MP_ABORT_CANCEL)));
  EXPECT_EQ(b->cancelRequest, 1u);
  EXPECT_EQ(device_.dialogCancelled, 1);
  EXPECT_EQ(control(b, 2), -1);
  EXPECT_EQ(statusCode(), "92");
  EXPECT_EQ(detail(), 0x12B5);
  EXPECT_TRUE(b->state & MP_DEVTBL_ABORTED);
  // The operation that acts on the request also clears it, in the block and in the device. From
  // here on it is the aborted bit in the state that makes operations fail.
  EXPECT_EQ(b->cancelRequest, 0u);
  EXPECT_EQ(device_.dialogCancelled, 0);
  // Every later operation fails with its own detail.
  EXPECT_EQ(mpWinPrinterTable()->commands->carriageReturn(&status_, &device_, &b->head), -1);
  EXPECT_EQ(detail(), 0x12B2);
  EXPECT_EQ(control(b, 1), -1);
  EXPECT_EQ(detail(), 0x12B4);
  // Clears the failures provoked above, so that the status after the close is the close's own.
  mpStatus(&status_, MP_STATUS_OK);
  EXPECT_EQ(mpfcl_close(&status_, &device_, &b->head), 0) << statusCode();
  EXPECT_EQ(ZunTestCallCount("EndDoc"), 0);
  EXPECT_TRUE(files(".pdf").empty());
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_EQ(eventTexts("q9tvprvw").size(), viewerCalls);
}

// A press that waits in the queue reaches the dialog while the spooler calls
// the abort procedure at the end of the page: the page set fails.
TEST_F(JobOutput, ACancelServedByTheAbortProcedureFailsThePageSet) {
  addFolderPrinter("WP Abort Procedure");
  device_.abortDialogFlags = 1;
  device_.cancelButton = 1;
  DEVTBL* b = openOn("WP Abort Procedure");
  ASSERT_NE(b, nullptr) << statusCode();
  ASSERT_EQ(control(b, 1), 0) << statusCode();
  marker(b, "PAGE1");
  HWND dialog = b->abortDialog;
  ASSERT_NE(dialog, nullptr);
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(MP_ABORT_CANCEL, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, MP_ABORT_CANCEL)));
  // The posted press has not been handled yet, so page set begins with no request pending. It is
  // served during the call, which is why the detail is 0x12B6 and not the 0x12B5 of a request
  // found beforehand.
  EXPECT_EQ(b->cancelRequest, 0u);
  EXPECT_EQ(control(b, 2), -1);
  EXPECT_EQ(statusCode(), "92");
  EXPECT_EQ(detail(), 0x12B6);
  EXPECT_TRUE(b->state & MP_DEVTBL_ABORTED);
  mpStatus(&status_, MP_STATUS_OK);
  EXPECT_EQ(mpfcl_close(&status_, &device_, &b->head), 0) << statusCode();
  EXPECT_TRUE(files(".pdf").empty());
}

TEST_F(JobOutput, WithoutItsButtonTheDialogIgnoresCommands) {
  addFolderPrinter("WP No Button");
  device_.abortDialogFlags = 1;
  device_.cancelButton = 0;
  DEVTBL* b = openOn("WP No Button");
  ASSERT_NE(b, nullptr) << statusCode();
  ASSERT_EQ(control(b, 1), 0) << statusCode();
  HWND dialog = b->abortDialog;
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, MP_ABORT_CANCEL)));
  // The command is sent although the button is hidden, to show that the dialog itself refuses it
  // and does not rely on the button being out of reach. The page then prints as usual.
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(MP_ABORT_CANCEL, BN_CLICKED), 0);
  EXPECT_EQ(b->cancelRequest, 0u);
  marker(b, "PAGE1");
  EXPECT_EQ(control(b, 2), 0);
  EXPECT_EQ(mpfcl_close(&status_, &device_, &b->head), 0);
  const auto pdfs = files(".pdf");
  ASSERT_EQ(pdfs.size(), 1u);
  EXPECT_EQ(pageText(pdfs[0], 1), "PAGE1");
}

TEST_F(JobOutput, WithoutTheDialogNoOwnerWindowAndNoCancel) {
  addFolderPrinter("WP No Dialog");
  DEVTBL* b = openOn("WP No Dialog");
  ASSERT_NE(b, nullptr) << statusCode();
  ASSERT_EQ(control(b, 1), 0);
  EXPECT_EQ(b->owner, nullptr);
  EXPECT_FALSE(b->state & MP_DEVTBL_OWN_WINDOW);
  EXPECT_EQ(b->abortDialog, nullptr);
  // The request is set by hand because there is no dialog to press. The check must still answer 0,
  // and the request is taken back before the page is set.
  b->cancelRequest = 1;
  EXPECT_EQ(mpfwr360_brkchk(&device_, b), 0);
  b->cancelRequest = 0;
  EXPECT_EQ(control(b, 2), 0);
  EXPECT_EQ(mpfcl_close(&status_, &device_, &b->head), 0);
}

// ---- close ----------------------------------------------------------------------------

TEST_F(JobOutput, CloseAfterTheApiCancelAbortsTheDocument) {
  addFolderPrinter("WP Api Cancel");
  DEVTBL* b = openOn("WP Api Cancel");
  ASSERT_NE(b, nullptr) << statusCode();
  ZunTestResetCallCounts();
  page(b, 1);
  // The flag is set after a page has already been printed. The close then succeeds, but it drops
  // the document instead of ending it: EndDoc is not called and no file remains.
  device_.controlFlags |= MP_CONTROL_CANCEL;
  EXPECT_EQ(mpfcl_close(&status_, &device_, &b->head), 0);
  EXPECT_EQ(ZunTestCallCount("EndDoc"), 0);
  EXPECT_TRUE(files(".pdf").empty());
}

TEST_F(JobOutput, ACancelledEndDocFailsTheCloseButTheRestRuns) {
  addFolderPrinter("WP End Fails");
  // The search path for modules has to be set before the open, as that is where the extension
  // named in the next line is loaded.
  setenv("ZUN_MODULE_PATH", MP10_FAKE_MODULES, 1);
  std::strcpy(device_.extensionModule, "wpdmext");
  DEVTBL* b = openOn("WP End Fails");
  ASSERT_NE(b, nullptr) << statusCode();
  ASSERT_NE(b->extension.module, nullptr);
  ASSERT_NE(GetModuleHandleA("wpdmext"), nullptr);
  page(b, 1);
  ZunTestFailCall("EndDoc", 1, 63);
  EXPECT_EQ(mpfcl_close(&status_, &device_, &b->head), -1);
  EXPECT_EQ(statusCode(), "92");
  EXPECT_EQ(detail(), 0x1BB4);
  // The close reports the failed EndDoc and yet goes through its remaining steps: the extension
  // module is no longer loaded afterwards.
  EXPECT_EQ(GetModuleHandleA("wpdmext"), nullptr);
  device_.extensionModule[0] = 0;
}

// A spooler document that cannot start says why by its Windows error: a
// read-only output folder's access denied is a file's status ("18", the
// report engine's "cannot access the file or folder"), not the memory and
// resources of "86"; the error stays the status's detail.
TEST_F(JobOutput, ARefusedDocumentSaysWhyByItsError) {
  addFolderPrinter("WP Refused");
  const struct {
    DWORD error;
    const char* code;
  } cases[] = {{ERROR_ACCESS_DENIED, "18"}, {ERROR_PATH_NOT_FOUND, "18"},
               {ERROR_WRITE_PROTECT, "18"}, {ERROR_DISK_FULL, "20"},
               {ERROR_OUTOFMEMORY, "21"},   {1722, "86"}};  // the RPC server is unavailable
  for (const auto& c : cases) {
    DEVTBL* b = openOn("WP Refused");
    ASSERT_NE(b, nullptr) << statusCode();
    // Failing a hundred calls outlasts repeated attempts, so the error reaches the status. The
    // injected failures are cleared before the close, which should run undisturbed.
    ZunTestFailCalls("StartDocA", 1, 100, c.error);
    EXPECT_EQ(control(b, 1), -1) << c.error;
    EXPECT_EQ(statusCode(), c.code) << c.error;
    EXPECT_EQ(detail(), 0x0ABA) << c.error;
    // The detail number is the same for every row and names the place of the failure; what tells
    // the rows apart is the Windows error kept here.
    EXPECT_EQ(DWORD(status_.detail), c.error);
    ZunTestClearFailures();
    mpfcl_close(&status_, &device_, &b->head);
    // Each row starts with a fresh status, so a code from the row before cannot satisfy its
    // checks.
    status_ = MpStatusContext{};
  }
  EXPECT_TRUE(files(".pdf").empty());
}

// A special-device library's close: it releases the device context it
// made (here the printer's) and answers the code.
template <WORD code>
WORD closeAnswering(HDC dc) {
  DeleteDC(dc);
  return code;
}

// The special-device library's print start and close: a clean job closes
// with 0, a failure of either with its status and the error mark.
TEST_F(JobOutput, SpecialDeviceCloseAnswersByTheLibrarysCalls) {
  addFolderPrinter("WP Special");
  // A start answer of 8 gives "40" and an answer of 1 gives "86", while a failing close gives "40"
  // with a detail of its own. The entries capture nothing, so they convert to the plain function
  // pointers that the block stores.
  const struct {
    ImppStartPrintEntry start;
    ImppCloseEntry close;
    int answer;
    const char* code;
    WORD detail;
  } cases[] = {
      {[](HDC) -> WORD { return 0; }, closeAnswering<0>, 0, "00", 0},
      {[](HDC) -> WORD { return 8; }, closeAnswering<0>, -1, "40", 0x0220},
      {[](HDC) -> WORD { return 1; }, closeAnswering<0>, -1, "86", 0x0223},
      {[](HDC) -> WORD { return 0; }, closeAnswering<5>, -1, "40", 0x0221},
  };
  for (const auto& c : cases) {
    mpStatus(&status_, MP_STATUS_OK);
    device_.specialDeviceError = 0;
    device_.deviceClass = 2;
    DEVTBL* b = openOn("WP Special");
    ASSERT_NE(b, nullptr) << statusCode();
    // The class is changed to 1 only after the open, and the library's entries are then filled in
    // by hand, so the functions of the table stand where a library's would.
    device_.deviceClass = 1;
    printer_.specialPageControl = 1;
    b->special.startPrint = c.start;
    b->special.close = c.close;
    // Marks the print start as still to be done. No page is run here, so the close has to call the
    // start first, and that is how a failing start comes to be the close's answer.
    b->state |= MP_DEVTBL_SPECIAL_PENDING;
    EXPECT_EQ(mpfcl_close(&status_, &device_, &b->head), c.answer);
    EXPECT_EQ(statusCode(), c.code);
    EXPECT_EQ(detail(), c.detail);
    EXPECT_EQ(device_.specialDeviceError, c.answer < 0 ? 1 : 0);
  }
  printer_.specialPageControl = 0;
}

// Output mode 2: one page metafile a page, which emf2svg turns into an SVG
// holding the page's text.
TEST_F(JobOutput, PageMetafilesConvertWithTheirTexts) {
  addFolderPrinter("WP Metafiles");
  device_.outputMode = 0x200;
  device_.metafileKind = 2;
  const std::string prefix = windowsPath(folder_) + "\\page";
  device_.metafilePath = prefix.c_str();
  DEVTBL* b = openOn("WP Metafiles");
  ASSERT_NE(b, nullptr) << statusCode();
  page(b, 1);
  page(b, 2);
  EXPECT_EQ(mpfcl_close(&status_, &device_, &b->head), 0) << statusCode();
  // In this output mode the pages go to metafiles alone, so no PDF may appear beside them.
  EXPECT_TRUE(files(".pdf").empty());
  const auto metafiles = files(".EMF");
  ASSERT_EQ(metafiles.size(), 2u);
  for (size_t i = 0; i < metafiles.size(); ++i) {
    const fs::path svg = folder_ / ("page" + std::to_string(i + 1) + ".svg");
    run("emf2svg-conv -i '" + metafiles[i].string() + "' -o '" + svg.string() + "'");
    std::ifstream in(svg);
    const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(body.find("PAGE" + std::to_string(i + 1)), std::string::npos) << metafiles[i];
  }
}

TEST_F(JobOutput, APreviewOnTheScreenReleasesItAndStartsTheViewer) {
  // The viewer is started by name, so the folder with the test programs is put in front of the
  // search path. The second getenv guards against a PATH that is not set.
  const std::string path = std::string(ZUN_TEST_BIN_DIR) + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
  setenv("PATH", path.c_str(), 1);
  // These strings are named because the device stores bare pointers to their text, and the close
  // that starts the viewer still reads them.
  const std::string job = (folder_ / "job.dat").string(), env = (folder_ / "env.ini").string(),
                    jobFolder = folder_.string();
  std::ofstream(job) << "job";
  std::ofstream(env) << "[env]";
  device_.jobFile = job.c_str();
  device_.environmentCopy = env.c_str();
  device_.jobFolder = jobFolder.c_str();
  // The preview's pages are metafiles on the screen's context.
  device_.displayFlag = 1;
  device_.previewMode = 2;
  device_.outputMode = 0x200;
  device_.metafileKind = 2;
  const std::string prefix = windowsPath(folder_) + "\\preview";
  device_.metafilePath = prefix.c_str();
  const size_t before = eventTexts("q9tvprvw").size();
  DEVTBL* b = openOn("");
  ASSERT_NE(b, nullptr) << statusCode();
  // An empty printer name with the display flag set opens no printer; the pages are composed
  // against the screen instead.
  EXPECT_EQ(b->printer, nullptr);
  page(b, 1);
  EXPECT_EQ(mpfcl_close(&status_, &device_, &b->head), 0) << statusCode();
  EXPECT_EQ(eventTexts("q9tvprvw").size(), before + 1);
  EXPECT_TRUE(fs::exists(folder_ / "preview00001.EMF"));
}

// ---- N-up sheets ---------------------------------------------------------------------

// A job merged onto sheets, the test standing for the core: each logical
// page is set up as a cell, controlled, marked and set, then the sheet is
// written when it is full; the job's end flushes the last sheet.
class NupSheets : public JobOutput {
 protected:
  void SetUp() override {
    JobOutput::SetUp();
    // The merge calls start from the output, so it needs its links to the environment, the printer
    // and the status besides those that JobOutput sets.
    output_->environment = &environment_;
    output_->printer = &printer_;
    output_->statusContext = &status_;
    device_.overlayNames = &overlayNames_;
    // Cell files go to a folder of their own, so temporaryFiles can count them without meeting the
    // finished documents.
    fs::create_directories(folder_ / "tmp");
    setenv("DOLMTMP", windowsPath(folder_ / "tmp").c_str(), 1);
    addFolderPrinter("WP Nup");
    device_.paperCode = 4;
    device_.orientationCode = 1;
    device_.nupSettings.mode = 0x01;
    device_.nupSettings.count = 1;
    // Tells the next merge set-up to lay out its cells from the settings. A test that changes the
    // settings has to raise it again.
    device_.nupSettings.setupPending = 1;
  }
  void TearDown() override {
    unsetenv("DOLMTMP");
    JobOutput::TearDown();
  }
  DEVTBL* start() {
    DEVTBL* b = openOn("WP Nup");
    if (b) output_->pageOpen = 1;
    return b;
  }
  // The page attributes that the core's settings merge gives every page
  // before the merge set-up.
  void pageAttributes() {
    // Set afresh for every page because the merge set-up overwrites them: it puts the logical
    // page's size in the device and may turn the orientation.
    device_.paperCode = 4;
    device_.orientationCode = 1;
    device_.pageWidth = 59528;
    device_.pageHeight = 84189;
  }
  // Runs one logical page in the order the merge depends on: attributes, set-up of the cell, page
  // control, drawing, page set, then the write that puts out a sheet once its cells are full.
  // pageOpen is 0 only between page control and page set.
  void logicalPage(DEVTBL* b, int n) {
    pageAttributes();
    ASSERT_EQ(mpdmt100_mtsetmain(&status_, &device_, &b->head), 0) << statusCode() << std::hex << detail();
    ASSERT_EQ(mpccm235_ioctl(&status_, output_.get(), 1), 0) << statusCode() << std::hex << detail();
    output_->pageOpen = 0;
    marker(b, "PAGE" + std::to_string(n));
    ASSERT_EQ(mpccm235_ioctl(&status_, output_.get(), 2), 0) << statusCode() << std::hex << detail();
    output_->pageOpen = 1;
    const DWORD sheets = device_.pageCounter;
    ASSERT_EQ(mpdmt200_mtwrtmain(&status_, &device_, &b->head), 0) << statusCode() << std::hex << detail();
    // The counter here counts sheets and moves only when the write put one out. In a two-up job it
    // moves after pages 2 and 4, and the sheet's side is noted then.
    if (device_.pageCounter != sheets) sides_.push_back(device_.duplexPage);
  }
  void finish(DEVTBL* b) {
    // The flush makes the write put out a sheet that is only partly filled. It has to come before
    // the close, which deletes cells not yet written and would lose the last pages.
    device_.nupSettings.flush = 1;
    ASSERT_EQ(mpdmt200_mtwrtmain(&status_, &device_, &b->head), 0) << statusCode() << std::hex << detail();
    ASSERT_EQ(mpfcl_close(&status_, &device_, &b->head), 0) << statusCode() << std::hex << detail();
  }
  // Each marker's sheet (1-based) and where its word begins (points).
  struct Place {
    int sheet;
    double x, y;
  };
  static std::vector<std::pair<std::string, Place>> markers(const fs::path& pdf) {
    std::vector<std::pair<std::string, Place>> found;
    for (const winpage::BboxWord& w : winpage::bboxWords(pdf.string())) found.push_back({w.text, {w.page, w.x, w.y}});
    return found;
  }
  size_t temporaryFiles() const {
    return size_t(std::distance(fs::directory_iterator(folder_ / "tmp"), fs::directory_iterator()));
  }
  DolpEnvRecord environment_{};
  OVNAME overlayNames_{};
  std::vector<WORD> sides_;
};

TEST_F(NupSheets, TwoUpOfPortraitPagesOnLandscapeA4Sheets) {
  device_.duplexSetting = 0x0200;
  DEVTBL* b = start();
  ASSERT_NE(b, nullptr) << statusCode();
  for (int n = 1; n <= 5; ++n) logicalPage(b, n);
  // The Part's cells: usable area 81,354 x 56,693, two cells 40,672 x 56,688.
  const RECT* c = b->nup.rects.cells;
  // The cells are read before finish, because they lie in the device block that the close ends.
  // Two cells of 40,672 with a gap of 5 take 81,349 of the 81,354 units there are.
  EXPECT_EQ(b->nup.rects.count, 2);
  EXPECT_EQ((std::vector<LONG>{c[0].left, c[0].top, c[0].right, c[0].bottom}), (std::vector<LONG>{0, 0, 40672, 56688}));
  EXPECT_EQ((std::vector<LONG>{c[1].left, c[1].top, c[1].right, c[1].bottom}),
            (std::vector<LONG>{40677, 0, 81349, 56688}));
  finish(b);
  // The third sheet is written by finish and not by logicalPage, so its side is added here. With
  // the two-sided setting the sheets alternate front, back, front.
  sides_.push_back(device_.duplexPage);
  EXPECT_EQ(sides_, (std::vector<WORD>{0x0201, 0x0202, 0x0201}));
  const auto pdfs = files(".pdf");
  ASSERT_EQ(pdfs.size(), 1u);
  EXPECT_TRUE(qpdfClean(pdfs[0]));
  ASSERT_EQ(pageCount(pdfs[0]), 3);  // the last sheet half filled
  for (const PageSize& p : pageSizes(pdfs[0], 3)) {
    const bool turned = p.rotation == 90 || p.rotation == 270;
    EXPECT_NEAR(turned ? p.height : p.width, 841.9, 1.0);
    EXPECT_NEAR(turned ? p.width : p.height, 595.3, 1.0);
  }
  const auto found = markers(pdfs[0]);
  ASSERT_EQ(found.size(), 5u);
  for (const auto& [word, place] : found) {
    const int n = word.back() - '0';
    // Two pages share a sheet, so pages 1 and 2 give sheet 1, pages 3 and 4 sheet 2, and page 5
    // sheet 3.
    EXPECT_EQ(place.sheet, (n + 1) / 2) << word;
    const bool left = n % 2 == 1;
    // The limits are the cell edges above divided by 100, from 1/7200 inch to points: the right
    // cell starts at 40677, or 406.77, and ends at 81349, or 813.49.
    EXPECT_GE(place.x, left ? 0.0 : 406.77) << word;
    EXPECT_LT(place.x, left ? 406.72 : 813.49) << word;
    EXPECT_LT(place.y, 566.88) << word;
    // Every cell is the logical page at the same scale.
    EXPECT_NEAR(place.y, found[0].second.y, 0.1) << word;
  }
  EXPECT_EQ(temporaryFiles(), 0u);
}

TEST_F(NupSheets, FourUpAcrossAndDownFromTheStartPosition) {
  struct Case {
    BYTE count;
    // The quadrant (column, row) of cells 1 to 4.
    int quadrants[4][2];
  };
  // Count 2 fills the sheet row by row and count 3 column by column, so only cells 2 and 3 change
  // places.
  const Case cases[] = {{2, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}}, {3, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}}};
  for (const Case& k : cases) {
    for (const fs::path& pdf : files(".pdf")) fs::remove(pdf);
    // The settings are rebuilt because finish left the flush set, and with it the second job would
    // put out sheets before they are full.
    device_.nupSettings = {};
    device_.nupSettings.mode = 0x01;
    device_.nupSettings.count = k.count;
    device_.nupSettings.startCell = 3;
    device_.nupSettings.setupPending = 1;
    device_.pageWidth = 59528;
    device_.pageHeight = 84189;
    device_.paperCode = 4;
    device_.orientationCode = 1;
    device_.pageCounter = 0;
    DEVTBL* b = start();
    ASSERT_NE(b, nullptr) << statusCode();
    for (int n = 1; n <= 6; ++n) logicalPage(b, n);
    finish(b);
    const auto pdfs = files(".pdf");
    ASSERT_EQ(pdfs.size(), 1u);
    ASSERT_EQ(pageCount(pdfs[0]), 2);
    const auto found = markers(pdfs[0]);
    ASSERT_EQ(found.size(), 6u);
    // Sheet 1 holds pages 1 and 2 in cells 3 and 4; sheet 2 pages 3 to 6.
    const double halfWidth = (59527 - 2834) / 200.0, halfHeight = (84188 - 2834) / 200.0;
    // Half the usable width is 283.5 points, so dividing by it gives column 0 or 1: a word at 290
    // lies in column 1. The rows work the same way with 406.8.
    for (const auto& [word, place] : found) {
      const int n = word.back() - '0';
      // Cells 1 and 2 of the first sheet stay empty because of the start position. Page 1 goes to
      // cell 3 and page 2 to cell 4; pages 3 to 6 then take cells 1 to 4 of the second sheet.
      const int cellNumber = n <= 2 ? n + 2 : n - 2;
      EXPECT_EQ(place.sheet, n <= 2 ? 1 : 2) << word;
      // Twips round a cell's start by up to 0.05 point.
      EXPECT_EQ(int((place.x + 0.1) / halfWidth), k.quadrants[cellNumber - 1][0]) << int(k.count) << " " << word;
      EXPECT_EQ(int((place.y + 0.1) / halfHeight), k.quadrants[cellNumber - 1][1]) << int(k.count) << " " << word;
    }
    EXPECT_EQ(temporaryFiles(), 0u);
  }
}

// A job closed in the middle of a sheet without the flush leaves no cell
// file behind.
TEST_F(NupSheets, TheCloseDeletesTheCellsOfAnUnwrittenSheet) {
  DEVTBL* b = start();
  ASSERT_NE(b, nullptr) << statusCode();
  logicalPage(b, 1);
  // One page fills half of a two-cell sheet, so its file waits for the second page. The same count
  // is 0 after the close.
  EXPECT_EQ(temporaryFiles(), 1u);
  ASSERT_EQ(mpfcl_close(&status_, &device_, &b->head), 0) << statusCode();
  EXPECT_EQ(temporaryFiles(), 0u);
}

// The cell layouts and logical pages that the set-up gives, without a job.
TEST_F(NupSheets, LayoutsAndLogicalPages) {
  DEVTBL* b = start();
  ASSERT_NE(b, nullptr) << statusCode();
  auto setUp = [&] {
    // Clearing the pattern makes each set-up count as a new job; without it, going on to another
    // mode would be refused, as the end of this test shows. The output mode is set back because
    // the set-up changes it to 0x300.
    b->nup.pattern = 0;
    device_.nupSettings.setupPending = 1;
    device_.outputMode = 0x100;
    return mpdmt100_mtsetmain(&status_, &device_, &b->head);
  };
  // A 3 x 2 grid numbered across the rows with direction 1, down the
  // columns otherwise.
  auto& n = device_.nupSettings;
  n.mode = 0x02;
  n.gridColumns = 3;
  n.gridRows = 2;
  n.gridWidth = 10000;
  n.gridHeight = 8000;
  n.gridGapX = 500;
  n.gridGapY = 300;
  const struct {
    BYTE direction;
    POINT origins[6];
  } grids[] = {{1, {{0, 0}, {10500, 0}, {21000, 0}, {0, 8300}, {10500, 8300}, {21000, 8300}}},
               {2, {{0, 0}, {0, 8300}, {10500, 0}, {10500, 8300}, {21000, 0}, {21000, 8300}}}};
  for (const auto& g : grids) {
    n.gridDirection = g.direction;
    ASSERT_EQ(setUp(), 0);
    ASSERT_EQ(b->nup.rects.count, 6);
    for (int k = 0; k < 6; ++k) {
      const RECT& r = b->nup.rects.cells[k];
      // Each step is a cell plus its gap: 10000 + 500 gives 10500 across and 8000 + 300 gives 8300
      // down. Direction 1 puts cell 2 at 10500, 0 and the other direction puts it at 0, 8300.
      EXPECT_EQ(r.left, g.origins[k].x) << int(g.direction) << " cell " << k + 1;
      EXPECT_EQ(r.top, g.origins[k].y) << int(g.direction) << " cell " << k + 1;
      // A cell's rectangle is 5 units smaller than its configured size, which is one twip, while
      // the logical page below keeps the full 10000.
      EXPECT_EQ(r.right - r.left, 10000 - 5);
      EXPECT_EQ(r.bottom - r.top, 8000 - 5);
    }
    EXPECT_EQ(device_.pageWidth, 10000);
    EXPECT_EQ(device_.outputMode, 0x300);
  }
  // Reductions: the logical page and the single cell.
  struct Reduction {
    // The page sizes are what the program composes on and the cell sizes what the sheet offers.
    // The 2834 taken off each is 10 mm, 5 mm for either edge.
    const char* name;
    BYTE mode, paper, reduction, option0, option1;
    LONG pageWidth, pageHeight, cellWidth, cellHeight;
    BYTE orientation;
  };
  const Reduction reductions[] = {
      {"F on A5", 0x04, 5, 'F', 0, 0, 59527 - 2834, 84188 - 2834, 41952 - 2834, 59527 - 2834, 1},
      {"one step on A5", 0x04, 5, 'B', 0, 0, 51590 - 2834, 72850 - 2834, 41952 - 2834, 59527 - 2834, 1},
      {"B4 to A3", 0x04, 20, 'B', 0, 0, 84188 - 2834, 119055 - 2834, 72850 - 2834, 103181 - 2834, 1},
      {"50 percent of A4", 0x04, 4, 50, 0, 1, (59527 - 2834) * 2, (84188 - 2834) * 2, 59527 - 2834, 84188 - 2834, 1},
      {"fixed size", 0x08, 4, 0, 0, 0, 97920, 79200, 84188 - 2834, 59527 - 2834, 2},
  };
  for (const Reduction& r : reductions) {
    // The sheet stays at its paper's size and the logical page grows. At 50 percent on A4 the page
    // is twice the usable 56693 x 81354, so it fits the cell when halved; the fixed size also
    // turns the sheet to landscape.
    n.mode = r.mode;
    n.reduction = r.reduction;
    n.options[0] = r.option0;
    n.options[1] = r.option1;
    device_.paperCode = r.paper;
    device_.orientationCode = 1;
    ASSERT_EQ(setUp(), 0) << r.name;
    EXPECT_EQ(device_.pageWidth, r.pageWidth) << r.name;
    EXPECT_EQ(device_.pageHeight, r.pageHeight) << r.name;
    EXPECT_EQ(device_.orientationCode, r.orientation) << r.name;
    EXPECT_EQ(b->nup.rects.cells[0].right, r.cellWidth) << r.name;
    EXPECT_EQ(b->nup.rects.cells[0].bottom, r.cellHeight) << r.name;
  }
  // A grid on a later sheet of a 2-up job.
  n.mode = 0x01;
  n.count = 1;
  device_.paperCode = 4;
  ASSERT_EQ(setUp(), 0);
  // The mode is changed without the helper, so the 2-up pattern is still in force, and the set-up
  // refuses to go over to a grid with status "63".
  n.mode = 0x02;
  EXPECT_EQ(mpdmt100_mtsetmain(&status_, &device_, &b->head), -1);
  EXPECT_EQ(statusCode(), "63");
  EXPECT_EQ(detail(), 0x30B3);
  EXPECT_EQ(mpfcl_close(&status_, &device_, &b->head), 0);
}

// The cells are written without overlays; a grid sheet gets the output's
// overlays back, a 2-up sheet none, and the 2-up sheet turns for its pages.
TEST_F(NupSheets, SheetOverlaysByPattern) {
  DEVTBL* b = start();
  ASSERT_NE(b, nullptr) << statusCode();
  auto& n = device_.nupSettings;
  // Starting from two overlays each time, the grid drops to 0 for its cells and has 2 again for
  // the sheet, while 2-up keeps 2 for its cells and has 0 for the sheet.
  const struct {
    BYTE mode;
    WORD cellOverlays, sheetOverlays;
    BYTE sheetOrientation;
  } cases[] = {{0x02, 0, 2, 1}, {0x01, 2, 0, 2}};
  for (const auto& c : cases) {
    n = {};
    n.mode = c.mode;
    n.count = 1;
    n.gridColumns = n.gridRows = 2;
    n.gridWidth = n.gridHeight = 10000;
    n.setupPending = 1;
    b->nup.pattern = 0;
    pageAttributes();
    // Set again for each row, because the row before has changed the count.
    overlayNames_.count = 2;
    ASSERT_EQ(mpdmt100_mtsetmain(&status_, &device_, &b->head), 0) << int(c.mode);
    EXPECT_EQ(overlayNames_.count, c.cellOverlays) << int(c.mode);
    // Switches the device from the cells to the sheet, which is where the overlay count and the
    // orientation take their second values.
    ASSERT_EQ(mpdmt_mtsheetset(&device_, &b->head), 0);
    EXPECT_EQ(overlayNames_.count, c.sheetOverlays) << int(c.mode);
    EXPECT_EQ(device_.orientationCode, c.sheetOrientation) << int(c.mode);
  }
  EXPECT_EQ(mpfcl_close(&status_, &device_, &b->head), 0);
}

TEST(NupPaperSizes, TheSharedPaperTable) {
  struct Case {
    int orientation, code;
    LONG width, height;
  };
  // Orientations 2 and 3 swap width and height. Code 0 takes the size passed in and adds the 2834
  // of margins, and the unknown code 99 gives the passed size back unchanged, still answering 0.
  // Code 128 has a fixed size of its own.
  const Case cases[] = {{1, 22, 36283, 51590}, {2, 22, 51590, 36283},
                        {3, 4, 84188, 59527},  {1, 0, 1000 + 2834, 2000 + 2834},
                        {1, 99, 1000, 2000},   {1, 128, 61228, 100913}};
  for (const Case& c : cases) {
    LONG w = 0, h = 0;
    EXPECT_EQ(mpdmt_papersize(c.orientation, c.code, 1000, &w, 2000, &h), 0);
    EXPECT_EQ(w, c.width) << c.code;
    EXPECT_EQ(h, c.height) << c.code;
  }
  // JIS B6 is 128 x 182 mm.
  EXPECT_NEAR(36283 * 25.4 / 7200, 128.0, 0.01);
  EXPECT_NEAR(51590 * 25.4 / 7200, 182.0, 0.01);
}

}  // namespace
