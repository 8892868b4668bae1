// The print dialog answered from the settings of the headless dialogs: the
// newer dialog from Windows 2000 on, the older one before, with the chosen
// printer, settings and pages handed back as the request asks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "q9tvmp12/q9tvmp12.h"

namespace {

// Every answer lives in this one key under HKEY_CURRENT_USER. TearDown deletes it, so a test never
// starts from the answer of the test before.
const char kAnswers[] = "Software\\ZUN\\Layer\\Dialogs\\Print";

void answerFromSettings(const char* answer, const char* pages) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kAnswers, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, "Answer", 0, REG_SZ, reinterpret_cast<const BYTE*>(answer), std::strlen(answer) + 1);
  if (pages) {
    RegSetValueExA(key, "Pages", 0, REG_SZ, reinterpret_cast<const BYTE*>(pages), std::strlen(pages) + 1);
  } else {
    // A null pages must remove the value: a test that calls this helper twice would otherwise
    // still find the range of its first call.
    RegDeleteValueA(key, "Pages");
  }
  RegCloseKey(key);
}

// The result of the call is not checked. The zeroed buffer yields an empty string when no name is
// written, and SetUp takes that as having no default printer.
std::string defaultPrinter() {
  char name[256] = {};
  DWORD size = sizeof name;
  GetDefaultPrinterA(name, &size);
  return name;
}

class PrintDialog : public testing::Test {
 protected:
  // The dialogs open on the default printer: one of the store's printers.
  void SetUp() override {
    if (!defaultPrinter().empty()) return;
    DWORD needed = 0, count = 0;
    // The first call only asks for the size in bytes, so its failure is expected and not checked.
    // The second call fills the buffer with level 4 records.
    EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count);
    std::vector<BYTE> list(needed);
    ASSERT_TRUE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 4, list.data(), needed, &needed, &count));
    ASSERT_GT(count, 0u);
    // pPrinterName points into the same buffer as the records, so list must still exist here.
    ASSERT_TRUE(SetDefaultPrinterA(reinterpret_cast<PRINTER_INFO_4A*>(list.data())->pPrinterName));
  }
  void TearDown() override {
    ZunTestResetVersion();
    RegDeleteKeyA(HKEY_CURRENT_USER, kAnswers);
  }
  static void onXp() { ZunTestResetVersion(); }
  // NT 4.0 lies below 5.0, the version number of Windows 2000, which makes the layer take the
  // older dialog. TearDown undoes the setting.
  static void onNt4() { ZunTestSetVersion(4, 0, 1381, 2, "Service Pack 6", 1, 0); }
  // Clears the step and puts a marker in the error, so results of an earlier call cannot pass for
  // new ones. The tests expect 1 for printing, 2 for a dialog closed without printing and 0 for a
  // failure.
  int show(ExMpPrintDialogRequest& request) {
    step[0] = 0;
    error = 0xDEAD;
    return ExApi_PrintDlgDisp(&request, &error, step);
  }
  // A request with no page information and a page selection that must stay.
  static ExMpPrintDialogRequest withoutPageNumbers(DWORD keep) {
    ExMpPrintDialogRequest request{};
    request.keepFlags = keep;
    request.dialogFlags = PD_RETURNDC | PD_NOPAGENUMS;
    // A marker value: finding it unchanged after the call shows that the layer wrote no page
    // selection.
    request.pageSelection = 0x7F;
    return request;
  }
  static void expectNothingHandedBack(const ExMpPrintDialogRequest& request) {
    EXPECT_EQ(request.printerDc, nullptr);
    EXPECT_EQ(request.devMode, nullptr);
    EXPECT_EQ(request.devNames, nullptr);
  }
  char step[32] = {};
  DWORD error = 0;
};

TEST_F(PrintDialog, NewerDialogPrintsWithTheChosenRanges) {
  onXp();
  answerFromSettings("Print", "2-3");
  PRINTPAGERANGE ranges[4] = {};
  ExMpPrintDialogRequest request{};
  // What is kept belongs to the caller, hence the DeleteDC and the two GlobalFree calls at the end
  // of the test.
  request.keepFlags = EXMP_KEEP_DC | EXMP_KEEP_DEVMODE | EXMP_KEEP_DEVNAMES;
  request.dialogFlags = PD_RETURNDC | PD_PAGENUMS;
  request.minPageEx = 1;
  request.maxPageEx = 9;
  // Must not exceed the length of the ranges array. The answer 2-3 fills just one of the four
  // entries, from page 2 to page 3.
  request.maxPageRanges = 4;
  request.ranges = ranges;
  ASSERT_EQ(show(request), 1) << step << " " << error;
  EXPECT_NE(request.printerDc, nullptr);
  EXPECT_NE(request.devMode, nullptr);
  EXPECT_NE(request.devNames, nullptr);
  EXPECT_EQ(request.printerName, defaultPrinter());
  EXPECT_EQ(request.pageSelection, EXMP_PAGES_NEWER_DIALOG | EXMP_PAGES_NUMBERS);
  EXPECT_EQ(request.pageRanges, 1u);
  EXPECT_EQ(ranges[0].nFromPage, 2u);
  EXPECT_EQ(ranges[0].nToPage, 3u);
  DeleteDC(request.printerDc);
  GlobalFree(request.devMode);
  GlobalFree(request.devNames);
  // The hidden owner window is gone after the dialog.
  EXPECT_EQ(FindWindowA("PrintDlgEx-Window", nullptr), nullptr);
}

TEST_F(PrintDialog, NewerDialogAnswersOtherThanPrint) {
  onXp();
  struct Case {
    const char* answer;
    DWORD keep;
  } cases[] = {{"Apply", 7}, {"Cancel", 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    answerFromSettings(c.answer, nullptr);
    ExMpPrintDialogRequest request = withoutPageNumbers(c.keep);
    EXPECT_EQ(show(request), 2);
    expectNothingHandedBack(request);
    EXPECT_EQ(request.pageSelection, 0x7F);
  }
  // Printing all pages with no page information: no page field changes and
  // what is not kept is given back.
  answerFromSettings("Print", nullptr);
  ExMpPrintDialogRequest request = withoutPageNumbers(0);
  EXPECT_EQ(show(request), 1);
  expectNothingHandedBack(request);
  EXPECT_EQ(request.printerName, defaultPrinter());
  EXPECT_EQ(request.pageSelection, 0x7F);
}

TEST_F(PrintDialog, OlderDialogBeforeWindows2000) {
  onNt4();
  answerFromSettings("Print", "4-6");
  ExMpPrintDialogRequest request{};
  // Only the device context is kept, so devMode must come back null although the user printed.
  request.keepFlags = EXMP_KEEP_DC;
  request.dialogFlags = PD_RETURNDC;
  request.fromPage = 1;
  request.toPage = 1;
  request.minPage = 1;
  request.maxPage = 10;
  ASSERT_EQ(show(request), 1) << step << " " << error;
  EXPECT_NE(request.printerDc, nullptr);
  EXPECT_EQ(request.devMode, nullptr);
  EXPECT_EQ(request.pageSelection, EXMP_PAGES_NUMBERS);
  EXPECT_EQ(request.fromPage, 4);
  EXPECT_EQ(request.toPage, 6);
  DeleteDC(request.printerDc);

  answerFromSettings("Print", nullptr);
  // Drops the device context deleted above, so that its stale handle does not enter the next call.
  request = {};
  request.dialogFlags = 0;
  request.maxPage = 10;
  EXPECT_EQ(show(request), 1);
  EXPECT_EQ(request.pageSelection, EXMP_PAGES_ALL);

  answerFromSettings("Cancel", nullptr);
  request = {};
  // No real handle. It shows that a cancelled dialog clears the field instead of leaving what the
  // caller put there.
  request.printerDc = reinterpret_cast<HDC>(static_cast<ULONG_PTR>(0x1234));
  EXPECT_EQ(show(request), 2);
  EXPECT_EQ(request.printerDc, nullptr);
  // Cancelling is no error: the marker set by show must be replaced by 0.
  EXPECT_EQ(error, 0u);
}

TEST_F(PrintDialog, FailuresNameTheirStep) {
  // Settings to start from that name a printer the spooler does not know.
  onXp();
  answerFromSettings("Print", nullptr);
  const char names[] = "winspool\0No Such Printer\0PDF:";
  HGLOBAL devNames = GlobalAlloc(GHND, sizeof(DEVNAMES) + sizeof names);
  auto* header = static_cast<DEVNAMES*>(GlobalLock(devNames));
  header->wDriverOffset = sizeof(DEVNAMES);
  // The names follow the structure directly. "winspool" and its terminator take 9 bytes, "No Such
  // Printer" and its terminator 16, so the port name starts at 9 + 16 = 25.
  header->wDeviceOffset = sizeof(DEVNAMES) + 9;
  header->wOutputOffset = sizeof(DEVNAMES) + 25;
  std::memcpy(header + 1, names, sizeof names);
  GlobalUnlock(devNames);
  ExMpPrintDialogRequest request{};
  request.dialogFlags = PD_RETURNDC | PD_NOPAGENUMS;
  request.devNames = devNames;
  EXPECT_EQ(show(request), 0);
  EXPECT_STREQ(step, "PrintDlgEx");
  EXPECT_EQ(error, static_cast<DWORD>(E_FAIL));
  onNt4();
  // The same request goes in again, so the first failure must have left devNames usable. The older
  // dialog reports a common dialog error code where the newer one gave an HRESULT.
  EXPECT_EQ(show(request), 0);
  EXPECT_STREQ(step, "PrintDlg");
  EXPECT_EQ(error, static_cast<DWORD>(PDERR_PRINTERNOTFOUND));
  // The request's own handles are not freed on a failure.
  EXPECT_EQ(request.devNames, devNames);
  // GlobalFree returns null on success, which also shows that the handle was still valid.
  EXPECT_EQ(GlobalFree(devNames), nullptr);
}

TEST_F(PrintDialog, HiddenWindowClassIsRegisteredAtLoad) {
  WNDCLASSA registered{};
  HMODULE layer = GetModuleHandleA("Q9TVMP12.DLL");
  ASSERT_NE(layer, nullptr);
  // The class is looked up under the layer's own module handle, and no dialog is opened first.
  ASSERT_TRUE(GetClassInfoA(layer, "PrintDlgEx-Window", &registered));
  EXPECT_NE(registered.hIcon, nullptr);
  EXPECT_NE(registered.hCursor, nullptr);
  EXPECT_EQ(registered.hbrBackground, GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(registered.style, 0u);
}

}  // namespace
