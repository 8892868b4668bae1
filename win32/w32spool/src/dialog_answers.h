// What the headless common dialogs share: their answers from the test API
// and the settings, the thread's dialog error, and the event log entry each
// dialog writes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "w32spool/w32spool.h"

namespace zun::spool {

// The settings of the dialogs, under HKEY_CURRENT_USER.
constexpr const char* kDialogSettingsKey = "Software\\ZUN\\Layer\\Dialogs";

struct PrintAnswer {
  DWORD action = PD_RESULT_PRINT;
  std::string printer;  // empty: the printer the dialog opened with
  std::vector<PRINTPAGERANGE> ranges;  // none: all pages
  bool rangesGiven = false;
  WORD copies = 0;  // 0: as the dialog opened
};

std::optional<PrintAnswer> takePrintTestAnswer();
std::optional<PrintAnswer> printSettingsAnswer();
// Page ranges written as "1-3,5"; nothing for a text that does not parse.
std::optional<std::vector<PRINTPAGERANGE>> parsePageRanges(const std::string& text);

// A file dialog's answer: a path, or a cancel when empty.
struct FileAnswer {
  std::string path;
};
std::optional<FileAnswer> takeFileTestAnswer(const std::string& title);
std::optional<FileAnswer> fileSettingsAnswer(const std::string& title);

// A folder browser's answer, chosen by the browser's window caption: a
// folder, or a cancel when empty.
std::optional<FileAnswer> takeFolderTestAnswer(const std::string& caption);
std::optional<FileAnswer> folderSettingsAnswer(const std::string& caption);

// The calling thread's CommDlgExtendedError.
void setDialogError(DWORD error);

// One event log entry per dialog: the dialog, what it was about, the
// answer and where the answer came from.
void logDialog(const char* dialog, const std::string& subject, const std::string& answer, const std::string& origin);

}  // namespace zun::spool
