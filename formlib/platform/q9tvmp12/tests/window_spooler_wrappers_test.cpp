// The window, process and spooler members of the wrapper family: the
// foreground step before a dialog, and the spooler's results passed through.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "q9tvmp12/q9tvmp12.h"

namespace {

// Drives the window, print dialog and spooler wrappers against simulated windows and an installed
// default printer, comparing their results and error words with what Windows reports. The window
// test creates two windows through makeWindow, which records a failure but still returns the
// handle, and destroys both at its end. The spooler test carries one printer handle from opening
// through its queries to closing, then repeats two calls with an unknown name.
HWND makeWindow(const char* title) {
  DWORD error = 0;
  HWND window = ExApi_CreateWindow("PrintDlgEx-Window", title, WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                   nullptr, nullptr, nullptr, &error);
  EXPECT_NE(window, nullptr) << error;
  return window;
}

TEST(WindowWrappers, PrintDialogBringsItsOwnerToTheForeground) {
  HWND other = makeWindow("other");
  HWND owner = makeWindow("owner");
  // With the other window in front first, the later check can only pass if ExApi_PrintDlg itself
  // moved the owner forward.
  SetForegroundWindow(other);
  ASSERT_EQ(GetForegroundWindow(), other);
  ZunTestAnswerPrintDialog(PD_RESULT_CANCEL, nullptr, nullptr, 0, 0);
  PRINTDLGA pd{};
  pd.lStructSize = sizeof pd;
  pd.hwndOwner = owner;
  // A value no check expects, so the 0 after the cancel shows that the wrapper wrote the error
  // word.
  DWORD error = 0xDEAD;
  EXPECT_FALSE(ExApi_PrintDlg(&pd, &error));
  EXPECT_EQ(error, 0u) << "a cancel is no common-dialog error";
  EXPECT_EQ(GetForegroundWindow(), owner);

  pd.lStructSize = 3;  // a record the dialog refuses
  EXPECT_FALSE(ExApi_PrintDlg(&pd, &error));
  EXPECT_EQ(error, static_cast<DWORD>(CDERR_STRUCTSIZE));

  char text[32] = {};
  EXPECT_TRUE(ExApi_SetWindowText(owner, "renamed", &error));
  GetWindowTextA(owner, text, sizeof text);
  EXPECT_STREQ(text, "renamed");
  EXPECT_TRUE(ExApi_IsWindow(owner, &error));
  EXPECT_TRUE(ExApi_DestroyWindow(owner, &error));
  EXPECT_FALSE(ExApi_IsWindow(owner, &error));
  EXPECT_TRUE(ExApi_DestroyWindow(other, &error));
}

TEST(SpoolerWrappers, ResultsAndErrorsOfTheSpooler) {
  char printer[256] = {};
  DWORD size = sizeof printer, error = 0;
  ASSERT_TRUE(GetDefaultPrinterA(printer, &size));
  HANDLE handle = nullptr;
  ASSERT_TRUE(ExApi_OpenPrinter(printer, &handle, nullptr, &error));
  DWORD needed = 0;
  // The first call passes no buffer, so it fails but reports the size in needed; the second call
  // uses a buffer of exactly that size.
  EXPECT_FALSE(ExApi_GetPrinter(handle, 2, nullptr, 0, &needed, &error));
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::vector<BYTE> info(needed);
  ASSERT_TRUE(ExApi_GetPrinter(handle, 2, info.data(), needed, &needed, &error));
  EXPECT_STREQ(reinterpret_cast<PRINTER_INFO_2A*>(info.data())->pPrinterName, printer);
  // With mode 0 and no buffers the call returns the bytes a full DEVMODE needs, driver data
  // included, hence at least the size of the plain structure.
  const LONG devmodeSize = ExApi_DocumentProperties(nullptr, handle, printer, nullptr, nullptr, 0, &error);
  EXPECT_GE(devmodeSize, static_cast<LONG>(sizeof(DEVMODEA)));
  EXPECT_GT(ExApi_DeviceCapabilities(printer, nullptr, DC_PAPERS, nullptr, nullptr, &error), 0);
  EXPECT_TRUE(ExApi_ClosePrinter(handle, &error));

  // An unknown printer is refused at once with the spooler's error.
  char missing[] = "No Such Printer";
  EXPECT_FALSE(ExApi_OpenPrinter(missing, &handle, nullptr, &error));
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
  EXPECT_EQ(ExApi_DeviceCapabilities(missing, nullptr, DC_PAPERS, nullptr, nullptr, &error), -1);
}

}  // namespace
