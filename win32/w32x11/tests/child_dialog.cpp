// A program that the dialog tests run under their own X server: an owner
// window and, on the command "modal", a modal dialog of a template made
// here (a label, an edit, a drop-down combo box, a drop-down list, a list
// view, an up-down with its buddy, a radio group, a check box, OK and
// Cancel) run with DialogBoxIndirectParamA and no answer. The log (the
// first argument) gets the owner's mouse messages and each dialog's result
// with the values the procedure read; commands come one a line on standard
// input and are answered "ok" on standard output.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "w32gdi/w32gdi.h"
#include "w32user/commctrl.h"
#include "w32user/w32user.h"

namespace {

constexpr int kLabel = 200, kName = 201, kPaper = 202, kForm = 203, kRows = 204, kCopies = 205, kSpin = 206,
              kPortrait = 207, kLandscape = 208, kBoth = 209;
constexpr UINT kCommand = WM_APP + 1;
constexpr UINT kOpened = WM_APP + 2;
constexpr UINT kEndYourself = WM_APP + 3;

FILE* logFile = nullptr;
HWND owner = nullptr;
HWND dialog = nullptr;
std::string pendingAnswer;  // the command that opened the dialog, answered once it is up
bool opened = false;
// The reader thread may still take a line while the process ends: what it
// uses is never destroyed.
std::mutex& commandsMutex = *new std::mutex;
std::deque<std::string>& commands = *new std::deque<std::string>;

void logLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(logFile, format, args);
  va_end(args);
  std::fputc('\n', logFile);
  std::fflush(logFile);
}

void answer(const std::string& command) {
  std::printf("ok %s\n", command.substr(0, command.find(' ')).c_str());
  std::fflush(stdout);
}

// The dialog template in the resource format, in IPAGothic 9 points.
class Template {
 public:
  Template(const std::u16string& caption, WORD count) {
    dword(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT), dword(0), word(count);
    word(40), word(30), word(215), word(120), word(0), word(0);
    text(caption);
    word(9);
    text(u"IPAGothic");
  }
  void item(const std::u16string& cls, DWORD style, WORD id, const std::u16string& caption, short x, short y,
            short cx, short cy) {
    while (bytes_.size() % 4) bytes_.push_back(0);
    dword(style | WS_CHILD | WS_VISIBLE), dword(0);
    word(static_cast<WORD>(x)), word(static_cast<WORD>(y)), word(static_cast<WORD>(cx)), word(static_cast<WORD>(cy));
    word(id);
    text(cls);
    text(caption);
    word(0);
  }
  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data()); }

 private:
  void word(WORD w) { bytes_.push_back(static_cast<BYTE>(w)), bytes_.push_back(static_cast<BYTE>(w >> 8)); }
  void dword(DWORD d) { word(static_cast<WORD>(d)), word(static_cast<WORD>(d >> 16)); }
  void text(const std::u16string& s) {
    for (char16_t c : s) word(c);
    word(0);
  }
  std::vector<BYTE> bytes_;
};

Template selection() {
  Template t(u"帳票の選択", 13);
  t.item(u"Static", SS_LEFT, kLabel, u"帳票名(&L):", 5, 6, 45, 10);
  t.item(u"Edit", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_GROUP, kName, u"", 55, 5, 90, 12);
  t.item(u"ComboBox", CBS_DROPDOWN | WS_TABSTOP, kPaper, u"", 55, 21, 90, 60);
  t.item(u"ComboBox", CBS_DROPDOWNLIST | WS_TABSTOP, kForm, u"", 55, 37, 90, 60);
  t.item(u"SysListView32", LVS_REPORT | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP, kRows, u"", 5, 55, 140, 40);
  t.item(u"Edit", ES_NUMBER | WS_BORDER | WS_TABSTOP, kCopies, u"", 155, 5, 30, 12);
  t.item(u"msctls_updown32", UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS, kSpin, u"", 185, 5,
         10, 12);
  t.item(u"Button", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, kPortrait, u"縦", 155, 25, 50, 10);
  t.item(u"Button", BS_AUTORADIOBUTTON, kLandscape, u"横", 155, 37, 50, 10);
  t.item(u"Button", BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, kBoth, u"両面(&D)", 155, 52, 55, 10);
  t.item(u"Button", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, IDOK, u"OK", 105, 100, 50, 14);
  t.item(u"Button", BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, u"キャンセル", 160, 100, 50, 14);
  t.item(u"Static", SS_ETCHEDHORZ, 210, u"", 5, 97, 205, 2);
  return t;
}

std::string itemText(HWND dlg, int id) {
  char text[128] = {};
  GetDlgItemTextA(dlg, id, text, sizeof text);
  return text;
}

void fillSelection(HWND dlg) {
  for (const char* s : {"A4", "B5", "Letter"}) SendDlgItemMessageA(dlg, kPaper, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  for (const char* s : {"Invoice", "Delivery", "Receipt"})
    SendDlgItemMessageA(dlg, kForm, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  SendDlgItemMessageA(dlg, kForm, CB_SETCURSEL, 0, 0);
  HWND rows = GetDlgItem(dlg, kRows);
  LVCOLUMNA c{};
  c.mask = LVCF_TEXT | LVCF_WIDTH;
  c.cx = 120;
  c.pszText = const_cast<char*>("Form");
  SendMessageA(rows, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&c));
  for (const char* s : {"Monthly", "Weekly"}) {
    LVITEMA item{};
    item.mask = LVIF_TEXT;
    item.iItem = 9;
    item.pszText = const_cast<char*>(s);
    SendMessageA(rows, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
  }
  SendDlgItemMessageA(dlg, kSpin, UDM_SETRANGE32, 1, 99);
  SendDlgItemMessageA(dlg, kSpin, UDM_SETPOS32, 0, 1);
  CheckRadioButton(dlg, kPortrait, kLandscape, kPortrait);
}

void logResult(HWND dlg, int result) {
  const int radio = IsDlgButtonChecked(dlg, kLandscape) ? kLandscape : kPortrait;
  logLine("result %d name=%s paper=%s form=%d copies=%s radio=%d both=%u", result, itemText(dlg, kName).c_str(),
          itemText(dlg, kPaper).c_str(), static_cast<int>(SendDlgItemMessageA(dlg, kForm, CB_GETCURSEL, 0, 0)),
          itemText(dlg, kCopies).c_str(), radio, IsDlgButtonChecked(dlg, kBoth));
}

INT_PTR CALLBACK selectionProc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      dialog = dlg;
      fillSelection(dlg);
      // Answered once the loop that shows it runs.
      PostMessageA(dlg, kOpened, 0, 0);
      SetFocus(GetDlgItem(dlg, IDOK));
      return FALSE;
    case kOpened:
      if (!opened) answer(pendingAnswer);
      opened = true;
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
        logResult(dlg, LOWORD(wp));
        EndDialog(dlg, LOWORD(wp));
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

// A busy dialog: it ends itself on a message it posted, without input.
INT_PTR CALLBACK selfEndingProc(HWND dlg, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_INITDIALOG) {
    PostMessageA(dlg, kEndYourself, 0, 0);
    return TRUE;
  }
  if (msg == kEndYourself) {
    EndDialog(dlg, 7);
    return TRUE;
  }
  return FALSE;
}

void logRect(const char* what, HWND h) {
  RECT r{};
  GetWindowRect(h, &r);
  logLine("rect %s %ld %ld %ld %ld", what, static_cast<long>(r.left), static_cast<long>(r.top),
          static_cast<long>(r.right), static_cast<long>(r.bottom));
}

void runCommand(const std::string& line) {
  if (line == "modal") {
    pendingAnswer = line;
    opened = false;
    const Template t = selection();
    const INT_PTR result = DialogBoxIndirectParamA(nullptr, t.get(), owner, selectionProc, 0);
    logLine("modal returned %d", static_cast<int>(result));
    dialog = nullptr;
    // Answered by the dialog once shown, else (answered without showing) now.
    if (!opened) answer(line);
    opened = true;
    return;
  }
  if (line == "selfending") {
    Template t(u"処理中", 0);
    logLine("selfending returned %d",
            static_cast<int>(DialogBoxIndirectParamA(nullptr, t.get(), owner, selfEndingProc, 0)));
  } else if (line.rfind("save ", 0) == 0 && dialog) {
    logLine("saved %d", ZunTestSaveComposedPng(dialog, line.substr(5).c_str()));
  } else if (line.rfind("rect ", 0) == 0 && dialog) {
    logRect(line.substr(5).c_str(), GetDlgItem(dialog, std::atoi(line.c_str() + 5)));
  } else if (line == "dropped") {
    if (HWND drop = FindWindowA("ComboLBox", nullptr)) logRect(IsWindowVisible(drop) ? "dropped" : "hidden", drop);
  } else if (line == "answer-in-settings") {
    HKEY key = nullptr;
    // 帳票の選択 in code page 932.
    const std::string path = "Software\\ZUN\\Layer\\Dialogs\\\x92\xA0\x95\x5B\x82\xCC\x91\x49\x91\xF0";
    RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    RegSetValueExA(key, "201", 0, REG_SZ, reinterpret_cast<const BYTE*>("saved"), 6);
    RegCloseKey(key);
  } else if (line == "forget-settings") {
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\ZUN\\Layer\\Dialogs\\\x92\xA0\x95\x5B\x82\xCC\x91\x49\x91\xF0");
  } else if (line == "quit") {
    answer(line);
    PostQuitMessage(0);
    return;
  }
  answer(line);
}

LRESULT CALLBACK ownerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case kCommand: {
      std::string line;
      {
        std::lock_guard lock(commandsMutex);
        if (commands.empty()) return 0;
        line = commands.front();
        commands.pop_front();
      }
      runCommand(line);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
      logLine("owner %s", msg == WM_LBUTTONDOWN ? "lbuttondown" : "lbuttonup");
      break;
    default:
      break;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  logFile = std::fopen(argv[1], "w");
  if (!logFile) return 2;
  WNDCLASSA c{};
  c.lpfnWndProc = ownerProc;
  c.lpszClassName = "DialogOwner";
  c.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  RegisterClassA(&c);
  owner = CreateWindowExA(0, "DialogOwner", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 700, 500, nullptr,
                          nullptr, nullptr, nullptr);
  SetForegroundWindow(owner);
  std::thread reader([] {
    std::string line;
    while (std::getline(std::cin, line)) {
      {
        std::lock_guard lock(commandsMutex);
        commands.push_back(line);
      }
      PostMessageA(owner, kCommand, 0, 0);
    }
  });
  reader.detach();
  answer("ready");
  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  std::fclose(logFile);
  // The reader thread may still be in its read: the process ends without
  // running destructors under it.
  std::fflush(stdout);
  std::_Exit(0);
}

// Debian's fontconfig loses two small blocks while it parses its own
// configuration (as in the test programs): the leak check leaves it out.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
