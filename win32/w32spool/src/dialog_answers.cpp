// The answers of the headless common dialogs: the test API's answers (used
// once, first given first used), else the settings under
// HKEY_CURRENT_USER\Software\ZUN\Layer\Dialogs, else the dialog's default
// button, which each dialog works out itself.
#include "dialog_answers.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "printer_store.h"

namespace zun::spool {

namespace {

constexpr DWORD kDialogEvent = 2002;

// A queued answer for a file or folder dialog. anyTitle is kept apart from title so that an answer
// for every title differs from one for an empty title.
struct FileTestAnswer {
  bool anyTitle;
  std::string title;
  FileAnswer answer;
};

// Guards the three queues below; whatever reads or changes them must hold it.
std::mutex answersMutex;
std::deque<PrintAnswer> printAnswers;
std::deque<FileTestAnswer> fileAnswers;
std::deque<FileTestAnswer> folderAnswers;

// One value per thread, so a dialog on one thread does not change what CommDlgExtendedError
// returns on another.
thread_local DWORD dialogError = 0;

// The lambda takes unsigned char because toupper is undefined for negative values, which bytes
// from 0x80 up would be where char is signed.
std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

std::optional<DWORD> printActionNamed(const std::string& name) {
  const std::string u = upper(name);
  if (u == "PRINT" || u == "OK") return PD_RESULT_PRINT;
  if (u == "CANCEL") return PD_RESULT_CANCEL;
  if (u == "APPLY") return PD_RESULT_APPLY;
  return std::nullopt;
}

// A title names a sub-key; a backslash in it stands as "_".
std::string keyNameOf(std::string title) {
  std::replace(title.begin(), title.end(), '\\', '_');
  return title;
}

// Nine digits at most keep the value (999999999 at the top) within a DWORD. The digits-only test
// also turns down signs and blanks that strtoul would accept. On failure out is left alone.
bool parsePageNumber(const std::string& text, DWORD& out) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  out = static_cast<DWORD>(std::strtoul(text.c_str(), nullptr, 10));
  return true;
}

}  // namespace

// Splits at commas, then each item at its dash: "1-3,5" gives {1,3} and, for the single page,
// {5,5}. One bad item fails the whole text. The order within a range is not checked, so "5-2"
// comes back as {5,2}.
std::optional<std::vector<PRINTPAGERANGE>> parsePageRanges(const std::string& text) {
  std::vector<PRINTPAGERANGE> ranges;
  size_t at = 0;
  // The test is <= so that an empty last item is still looked at: for "1," the second round starts
  // at 2, the text's size, finds nothing and fails. An empty text fails the same way.
  while (at <= text.size()) {
    size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    std::string item = text.substr(at, end - at);
    // Blanks go before the dash is looked for, so "1 - 3" reads as "1-3".
    item.erase(std::remove(item.begin(), item.end(), ' '), item.end());
    // Only the first dash splits: "1-2-3" leaves "2-3" as the last page, which parsePageNumber
    // refuses, as it does the empty side of "-3" or "3-".
    const size_t dash = item.find('-');
    PRINTPAGERANGE r{};
    if (dash == std::string::npos) {
      if (!parsePageNumber(item, r.nFromPage)) return std::nullopt;
      r.nToPage = r.nFromPage;
    } else if (!parsePageNumber(item.substr(0, dash), r.nFromPage) ||
               !parsePageNumber(item.substr(dash + 1), r.nToPage)) {
      return std::nullopt;
    }
    ranges.push_back(r);
    at = end + 1;
  }
  return ranges;
}

std::optional<PrintAnswer> takePrintTestAnswer() {
  std::lock_guard lock(answersMutex);
  if (printAnswers.empty()) return std::nullopt;
  PrintAnswer a = printAnswers.front();
  printAnswers.pop_front();
  return a;
}

// Values of the key Print: Answer (PRINT, CANCEL, APPLY or the action's
// number), Printer, Pages ("1-3,5", or "all"), Copies.
std::optional<PrintAnswer> printSettingsAnswer() {
  RegistryKey key(HKEY_CURRENT_USER, std::string(kDialogSettingsKey) + "\\Print");
  if (!key) return std::nullopt;
  PrintAnswer a;
  bool any = false;
  // A number is tried before a text and is taken as it stands, without a check that it names an
  // action.
  if (auto n = key.number("Answer")) {
    a.action = *n;
    any = true;
  } else if (auto t = key.text("Answer")) {
    auto action = printActionNamed(*t);
    a.action = action ? *action : 0xFFFFFFFF;  // not an action: the dialog's default
    any = true;
  }
  if (auto t = key.text("Printer")) {
    a.printer = *t;
    any = true;
  }
  if (auto t = key.text("Pages")) {
    // "all" leaves the ranges empty but still sets rangesGiven, which tells it from a key without
    // Pages.
    if (upper(*t) != "ALL") {
      auto ranges = parsePageRanges(*t);
      a.ranges = ranges ? *ranges : std::vector<PRINTPAGERANGE>{{0, 0}};  // unparsable: not a valid choice
    }
    a.rangesGiven = true;
    any = true;
  }
  if (auto n = key.number("Copies")) {
    // Capped before the cast, which would otherwise wrap: 65537 would become 1, not 65535.
    a.copies = static_cast<WORD>(std::min<DWORD>(*n, 0xFFFF));
    any = true;
  }
  // A key with none of these values counts as no answer, not as a PRINT with the defaults of
  // PrintAnswer.
  if (!any) return std::nullopt;
  return a;
}

namespace {

// Takes the oldest answer that fits, leaving those for other titles in place. An answer for any
// title is not held back for an exact match: with "A", any and "B" queued, asking for "B" takes
// the second.
std::optional<FileAnswer> takeAnswerFor(std::deque<FileTestAnswer>& answers, const std::string& title) {
  std::lock_guard lock(answersMutex);
  for (auto it = answers.begin(); it != answers.end(); ++it) {
    if (it->anyTitle || it->title == title) {
      // Copied before the erase, which destroys the element and makes the iterator invalid; the
      // loop must end here.
      FileAnswer a = it->answer;
      answers.erase(it);
      return a;
    }
  }
  return std::nullopt;
}

// Values of the key <group>\<title>: <value> (the path chosen) or Answer CANCEL.
std::optional<FileAnswer> pathSettingsAnswer(const char* group, const char* value, const std::string& title) {
  RegistryKey key(HKEY_CURRENT_USER, std::string(kDialogSettingsKey) + "\\" + group + "\\" + keyNameOf(title));
  if (!key) return std::nullopt;
  // Tested before the path, so CANCEL wins when both values are there. The empty FileAnswer is
  // what stands for a cancel.
  if (auto t = key.text("Answer"); t && upper(*t) == "CANCEL") return FileAnswer{};
  // An empty path value is no answer, unlike an empty path from the test API, which is a cancel.
  if (auto t = key.text(value); t && !t->empty()) return FileAnswer{*t};
  return std::nullopt;
}

}  // namespace

std::optional<FileAnswer> takeFileTestAnswer(const std::string& title) { return takeAnswerFor(fileAnswers, title); }

std::optional<FileAnswer> takeFolderTestAnswer(const std::string& caption) {
  return takeAnswerFor(folderAnswers, caption);
}

std::optional<FileAnswer> fileSettingsAnswer(const std::string& title) {
  return pathSettingsAnswer("Files", "File", title);
}

std::optional<FileAnswer> folderSettingsAnswer(const std::string& caption) {
  return pathSettingsAnswer("Folders", "Folder", caption);
}

void setDialogError(DWORD error) { dialogError = error; }

void logDialog(const char* dialog, const std::string& subject, const std::string& answer, const std::string& origin) {
  // Registered on the first call and kept for later ones; if that fails, the null handle stays and
  // the calls write nothing.
  static HANDLE source = RegisterEventSourceA(nullptr, "ZunDialogs");
  if (!source) return;
  LPCSTR strings[] = {dialog, subject.c_str(), answer.c_str(), origin.c_str()};
  ReportEventA(source, EVENTLOG_INFORMATION_TYPE, 0, kDialogEvent, nullptr, 4, 0, strings, nullptr);
}

}  // namespace zun::spool

using namespace zun::spool;

W32API DWORD WINAPI CommDlgExtendedError(void) { return dialogError; }

W32API void ZunTestAnswerPrintDialog(DWORD action, LPCSTR printer, const PRINTPAGERANGE* ranges, DWORD count,
                                     WORD copies) {
  PrintAnswer a;
  a.action = action;
  a.printer = printer ? printer : "";
  // The ranges are copied, so the caller's array need not outlive the call.
  if (ranges) a.ranges.assign(ranges, ranges + count);
  // Set by the pointer, not the count: a non-null array with count 0 means ranges were given but
  // are empty.
  a.rangesGiven = ranges != nullptr;
  a.copies = copies;
  std::lock_guard lock(answersMutex);
  printAnswers.push_back(a);
}

// A null title fits any dialog; a null path is stored as an empty one, a cancel.
W32API void ZunTestAnswerFileDialog(LPCSTR title, LPCSTR path) {
  std::lock_guard lock(answersMutex);
  fileAnswers.push_back({title == nullptr, title ? title : "", FileAnswer{path ? path : ""}});
}

W32API void ZunTestAnswerFolderDialog(LPCSTR caption, LPCSTR folder) {
  std::lock_guard lock(answersMutex);
  folderAnswers.push_back({caption == nullptr, caption ? caption : "", FileAnswer{folder ? folder : ""}});
}

// One lock spans the three clears, so no other thread can take or add an answer between them.
W32API void ZunTestClearDialogAnswers(void) {
  std::lock_guard lock(answersMutex);
  printAnswers.clear();
  fileAnswers.clear();
  folderAnswers.clear();
}
