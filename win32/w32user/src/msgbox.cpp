// Message boxes. The answer comes from the test API's answers, else from
// the settings (HKEY_CURRENT_USER\Software\ZUN\Layer\MessageBoxes
// \<caption>, value "Answer": a button number or name), else from a user
// where the presentation shows the box, else the default button. An answer
// that is not one of the box's buttons gives the default button. Every box
// is written to the Application event log.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>

#include "internal.h"

namespace zun::user {

namespace {

constexpr const char* kSettingsKey = "Software\\ZUN\\Layer\\MessageBoxes";
constexpr DWORD kMessageBoxEvent = 2001;
// "エラー", the caption of a box without one, in code page 932.
constexpr const char* kDefaultCaption = "\x83\x47\x83\x89\x81\x5B";

// An answer queued by a test. anyCaption keeps a null caption, which fits every box, apart from an
// empty one, which fits only a box with an empty caption.
struct TestAnswer {
  bool anyCaption;
  std::string caption;
  int answer;
};

std::mutex answersMutex;
std::deque<TestAnswer> testAnswers;

struct ButtonName {
  int id;
  const char* name;
};

// Read in both directions, by nameOfButton for the log and by buttonFromName for the settings.
// Names must be in upper case, as the lookup raises its input first.
constexpr ButtonName kButtonNames[] = {
    {IDOK, "OK"},
    {IDCANCEL, "CANCEL"},
    {IDABORT, "ABORT"},
    {IDRETRY, "RETRY"},
    {IDIGNORE, "IGNORE"},
    {IDYES, "YES"},
    {IDNO, "NO"},
    {IDCLOSE, "CLOSE"},
    {IDHELP, "HELP"},
    {IDTRYAGAIN, "TRYAGAIN"},
    {IDCONTINUE, "CONTINUE"},
};

const char* nameOfButton(int id) {
  for (const auto& b : kButtonNames) {
    if (b.id == id) return b.name;
  }
  return "?";
}

// The order is that of the buttons in the box, and defaultButton counts along it. Unknown types
// get a lone OK, so the list is never empty.
std::vector<int> buttonsOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
      return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
      return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
      return {IDYES, IDNO};
    case MB_RETRYCANCEL:
      return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE:
      return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    default:
      return {IDOK};
  }
}

int defaultButton(UINT type, const std::vector<int>& buttons) {
  // MB_YESNO with MB_DEFBUTTON2 (0x100) gives index 1, IDNO. An index past the last button, such
  // as MB_DEFBUTTON3 on a box of two, falls back to the first.
  const size_t index = (type & MB_DEFMASK) >> 8;
  return index < buttons.size() ? buttons[index] : buttons.front();
}

std::optional<int> takeTestAnswer(const std::string& caption) {
  std::lock_guard lock(answersMutex);
  // The oldest answer that fits is used up, be it for any caption or for this one; those for other
  // captions keep their place in the queue.
  for (auto it = testAnswers.begin(); it != testAnswers.end(); ++it) {
    if (it->anyCaption || it->caption == caption) {
      const int answer = it->answer;
      testAnswers.erase(it);
      return answer;
    }
  }
  return std::nullopt;
}

int buttonFromName(std::string name) {
  // The unsigned char matters: toupper is undefined for negative values, which bytes above 0x7F
  // would be as a signed char.
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
  for (const auto& b : kButtonNames) {
    if (name == b.name) return b.id;
  }
  return 0;
}

// The answer under the caption's settings key; a backslash in a caption
// names no sub-key, it stands as "_".
std::optional<int> settingsAnswer(const std::string& caption) {
  std::string keyName = caption;
  std::replace(keyName.begin(), keyName.end(), '\\', '_');
  const std::string path = std::string(kSettingsKey) + "\\" + keyName;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  BYTE data[64] = {};
  // One byte less than the zeroed buffer, so a string stored without its terminator still ends.
  // Longer data makes the query fail and counts as no answer.
  DWORD size = sizeof data - 1;
  DWORD type = 0;
  const LONG r = RegQueryValueExA(key, "Answer", nullptr, &type, data, &size);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS) return std::nullopt;
  if (type == REG_DWORD && size == 4) {
    DWORD id = 0;
    std::memcpy(&id, data, 4);
    return static_cast<int>(id);
  }
  // An unknown name gives 0, not nullopt. It therefore counts as an answer given, and messageBox
  // takes the default button without asking a user.
  if (type == REG_SZ) return buttonFromName(reinterpret_cast<const char*>(data));
  return std::nullopt;
}

// UTF-8 of a text in the ANSI code page.
std::string utf8FromAnsi(const std::string& text) {
  // The first call only measures, the second converts. The length is passed explicitly, so no
  // terminator is counted and empty text comes out empty.
  const int wide = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::u16string w(static_cast<size_t>(wide), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), reinterpret_cast<LPWSTR>(w.data()), wide);
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<LPCWSTR>(w.data()), wide, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<LPCWSTR>(w.data()), wide, out.data(), bytes, nullptr, nullptr);
  return out;
}

// A console program's boxes are shown on standard error as well: the
// caption, then the text.
void echoToConsole(const std::string& caption, const std::string& text) {
  const std::string line = utf8FromAnsi(caption) + ": " + utf8FromAnsi(text);
  std::fprintf(stderr, "%s%s", line.c_str(), !line.empty() && line.back() == '\n' ? "" : "\n");
  std::fflush(stderr);
}

void logMessageBox(const std::string& caption, const std::string& text, int answer, const char* origin, UINT type) {
  // Registered at the first box and kept for the life of the process. If that fails, the null
  // handle is kept as well and later boxes go unlogged.
  static HANDLE source = RegisterEventSourceA(nullptr, "ZunUser");
  if (!source) return;
  const std::string answerText = nameOfButton(answer);
  char style[16];
  std::snprintf(style, sizeof style, "0x%08X", type);
  // The order of these strings is the order of the inserts in the event, and their number must
  // agree with the 5 passed below.
  LPCSTR strings[] = {caption.c_str(), text.c_str(), answerText.c_str(), origin, style};
  ReportEventA(source, EVENTLOG_INFORMATION_TYPE, 0, kMessageBoxEvent, nullptr, 5, 0, strings, nullptr);
}

// Test answers come before settings, and only when neither gives one is a user asked. The box is
// logged after the answer is known, with the origin of that answer.
int messageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
  const std::vector<int> buttons = buttonsOf(type);
  const int fallback = defaultButton(type, buttons);
  const char* origin = "default";
  int answer = fallback;
  std::optional<int> given = takeTestAnswer(caption);
  if (given) {
    origin = "test";
  } else {
    given = settingsAnswer(caption);
    if (given) origin = "settings";
  }
  if (given) {
    // An unsuitable answer goes straight to the default: a queued IDYES for an OK box returns
    // IDOK, is used up all the same, and neither the settings nor a user are tried.
    if (std::find(buttons.begin(), buttons.end(), *given) != buttons.end()) {
      answer = *given;
    } else {
      origin = "default (the answer given is not a button of the box)";
    }
  } else if (presentationOn()) {
    // Shown to a user, who answers it.
    answer = showMessageBox(owner, text, caption, type, buttons, fallback);
    origin = "user";
  }
  logMessageBox(caption, text, answer, origin, type);
  if (ZunIsConsoleProgram()) echoToConsole(caption, text);
  return answer;
}

}  // namespace

}  // namespace zun::user

using namespace zun::user;

W32API int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
  // A null owner is allowed. A handle that is no window returns 0 before messageBox runs, so no
  // test answer is used up and nothing is logged.
  if (hWnd && !IsWindow(hWnd)) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), 0;
  return messageBox(hWnd, lpText ? lpText : "", lpCaption ? lpCaption : kDefaultCaption, uType);
}

W32API int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
  if (hWnd && !IsWindow(hWnd)) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), 0;
  // Text and caption go on in the ANSI code page, so test answers and settings are matched against
  // the same kind of string as for MessageBoxA.
  const std::string text = lpText ? ansiFromWide(lpText) : std::string();
  const std::string caption = lpCaption ? ansiFromWide(lpCaption) : std::string(kDefaultCaption);
  return messageBox(hWnd, text, caption, uType);
}

// The last parameter, the language, is unnamed and has no effect.
W32API int WINAPI MessageBoxExA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType, WORD) {
  return MessageBoxA(hWnd, lpText, lpCaption, uType);
}

// Answers are used in the order queued, one for each box. A null caption fits any box.
W32API void ZunTestAnswerMessageBox(LPCSTR caption, int answer) {
  std::lock_guard lock(answersMutex);
  testAnswers.push_back({caption == nullptr, caption ? caption : "", answer});
}

W32API void ZunTestClearMessageBoxAnswers(void) {
  // Drops the answers no box has taken, so that they can't reach the boxes of a later test.
  std::lock_guard lock(answersMutex);
  testAnswers.clear();
}
