// The engine's numbered messages: formatting, the prefix by run mode, the
// operation log, and the display in a message box or the event report.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "destinations_ja.h"
#include "engine.h"
#include "message_texts_ja.h"
#include "nomsg_ja.h"
#include "q9tvacmn/common.h"
#include "w32base/w32base.h"
#include "w32user/msgbox.h"

// Formats numbered messages, writes them to the operation log and shows them in a box or sends
// them to the event report. zunerr fills the one shared ReportingState, logs the prefixed text and
// lets display choose the way out from the run mode and the environment table. Between a hold and
// its end, messages are logged but not shown; ending the hold shows the last one. PvLogMessage
// only logs and leaves the shared state alone.
PvEnvTbl* gpPvEnvTbl = nullptr;
int iCommandFlag = 0;
char cErrMsg = 0;

namespace {

// Valid numbers run from 1 to 566.
constexpr int kMessageSlots = 567;
constexpr size_t kTextSize = 1024;
constexpr const char* kCaption = "ZUN for Web Control";
constexpr const char* kUsageProgram = "Zun2prt.exe";
constexpr int kUsageMessage = 100;
constexpr int kPageTotalMessage = 115;
// The report and destination inserts take two of these, which leaves three for a message's own
// values.
constexpr int kMaxInserts = 5;

// One row of MsgHandleTbl: a form-library return code and its message for
// print, archive, file (document generator present) and any other case.
struct MsgHandleRow {
  int code1, code2;
  int print, archive, file, other;
};

// Example: code 1, 0 gives 292 when printing, 323 for an archive, 324 for a file and 292
// otherwise.
constexpr MsgHandleRow MsgHandleTbl[28] = {
    {'0', '9', 50, 323, 50, 50},    {'1', '0', 292, 323, 324, 292}, {'1', '8', 325, 325, 325, 325},
    {'1', '3', 397, 397, 397, 397}, {'2', '0', 391, 391, 391, 391}, {'2', '1', 293, 293, 293, 293},
    {'2', '2', 294, 294, 294, 294}, {'2', '3', 293, 293, 293, 293}, {'2', '6', 326, 326, 326, 326},
    {'3', '2', 327, 327, 327, 327}, {'4', '0', 50, 328, 50, 50},    {'4', '2', 295, 295, 295, 295},
    {'4', '4', 392, 392, 392, 392}, {'4', '7', 296, 296, 296, 296}, {'6', '2', 329, 329, 329, 329},
    {'6', 'B', 518, 518, 518, 518}, {'6', 'C', 518, 518, 518, 518}, {'8', '6', 299, 299, 299, 299},
    {'9', '1', 50, 50, 330, 50},    {'9', 'H', 50, 331, 332, 50},   {'9', 'M', 50, 50, 333, 50},
    {'C', '4', 393, 50, 50, 50},    {'C', '7', 394, 394, 394, 394}, {'C', 'X', 297, 297, 297, 297},
    {'G', 'G', 335, 335, 335, 335}, {'G', 'H', 298, 298, 298, 298}, {'G', 'M', 395, 395, 395, 395},
    {'I', '0', 517, 517, 517, 517},
};

// Undecided until the first message, which settles it from iMsgBox for all later ones.
enum BoxAlways { kUndecided = 0, kBoxAlways = -1, kByRunMode = 1 };

struct ReportingState {
  char lastText[kTextSize] = {};
  char prefixedText[kTextSize] = {};
  int lastMessage = 0;
  int lastKind = 0;
  // -1 means that there is no message to show, as at the start and directly after a hold.
  long style = -1;
  bool held = false;
  HWND owner = nullptr;
  int boxAlways = kUndecided;
};

ReportingState& state() {
  static ReportingState s;
  return s;
}

const char* const* buildErrtext() {
  static const char* table[kMessageSlots] = {};
  // Numbers without a text stay null in the table; zunerr then uses the general no-message text.
  for (unsigned i = 0; i < kMessageTexts_count; ++i)
    if (kMessageTexts[i].id < kMessageSlots) table[kMessageTexts[i].id] = kMessageTexts[i].text;
  return table;
}

const char* const* errtext() {
  static const char* const* table = buildErrtext();
  return table;
}

int formLibraryMessage(int c1, int c2) { return PvPsFuncError(ZUN_MSG_FORM_LIBRARY, c1, c2); }

// The usage text is only for the command-line program installed beside
// the engine's install folder.
bool runningInstalledUsageProgram() {
  char install[MAX_PATH] = {};
  GetProductDirectory(install, sizeof install);
  char expected[MAX_PATH] = {};
  ConnectPath(install, kUsageProgram, expected, sizeof expected);
  char running[MAX_PATH] = {};
  if (GetModuleFileNameA(nullptr, running, sizeof running) == 0) return false;
  // An empty install path never counts as a match. Case is ignored, as in Windows file names.
  return install[0] != '\0' && strcasecmp(running, expected) == 0;
}

const char* reportName(const PvEnvTbl& env) {
  const char* name = env.cMultiForm ? env.pMfReportName : env.pReportName;
  if (!name || !*name) return "-";
  // One leading tilde is dropped: ~ABC gives ABC, and a lone tilde gives the dash.
  if (*name == '~') ++name;
  return *name ? name : "-";
}

const char* destinationName(const PvEnvTbl& env) {
  // The top bit is no part of the destination number; a number past the table gets the first name.
  const unsigned dest = env.cOutDest & 0x7F;
  return dest < kDestinationNames_count ? kDestinationNames[dest].text : kDestinationNames[0].text;
}

bool modeWithDestination(int mode) { return mode == 0 || mode == 15 || mode == 16; }
bool modeWithReport(int mode) { return mode >= 10 && mode <= 14; }

// Copies text into a reporting buffer, cut to its size.
void keep(char (&buffer)[kTextSize], const std::string& text) {
  const size_t length = std::min(text.size(), kTextSize - 1);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

// The log line carries the names in brackets, report first and then destination. Without an
// environment or in other modes it is the bare text. lastText must be filled before this is
// called.
void makePrefixedText(ReportingState& s) {
  const PvEnvTbl* env = gpPvEnvTbl;
  std::string prefix;
  if (env && modeWithDestination(iCommandFlag)) {
    prefix = std::string("[") + reportName(*env) + "] [" + destinationName(*env) + "] ";
  } else if (env && modeWithReport(iCommandFlag)) {
    prefix = std::string("[") + reportName(*env) + "] ";
  }
  keep(s.prefixedText, prefix + s.lastText);
}

long styleOf(int kind) {
  switch (kind) {
    case ZUN_MSG_ERROR:
      return MB_ICONSTOP | MB_SETFOREGROUND;
    case ZUN_MSG_INFO:
      return MB_ICONINFORMATION | MB_SETFOREGROUND;
    case ZUN_MSG_WARNING:
      return MB_ICONWARNING | MB_SETFOREGROUND;
    case ZUN_MSG_INFO_QUIET:
      return MB_ICONINFORMATION;
    default:
      return MB_ICONQUESTION;
  }
}

// These lines are only logged, never boxed or reported. The next function leaves out 182, which is
// a progress line but is logged through PvLogFileLevel1 like an ordinary message.
bool progressLine(int n) { return (n >= 181 && n <= 186) || (n >= 227 && n <= 229); }
bool informationalLine(int n) { return n == 181 || (n >= 183 && n <= 186) || (n >= 227 && n <= 229); }

void logMessage(const ReportingState& s, int n) {
  PvEnvTbl* env = gpPvEnvTbl;
  if (!env) return;
  if (informationalLine(n))
    PvLogFile(env->caLogFile, env->dwLogSize, s.prefixedText);
  else
    PvLogFileLevel1(env->caLogFile, env->dwLogSize, s.prefixedText);
}

// The order matters: cErrMsg cancels the always-box setting, but not for modes 1, 2 and 3 or for
// 10 to 12, nor for the page-total message. Mode 0 with iMsgBox set and cErrMsg 1 therefore goes
// to the event report.
bool showsInBox(const ReportingState& s, int n) {
  const int mode = iCommandFlag;
  if (s.boxAlways == kBoxAlways && cErrMsg == 0) return true;
  if (n == kPageTotalMessage) return true;
  if (mode == 1 || mode == 3) return true;
  if (s.boxAlways == kBoxAlways && mode == 2) return true;
  return mode >= 10 && mode <= 12;
}

int showMessageBox(const ReportingState& s) {
  return MessageBoxA(s.owner, s.lastText, kCaption, static_cast<UINT>(s.style));
}

// The message number is moved up by 1000 and joined with the severity bits: error 530 gives 1530
// (0x5FA), so 0xC40205FA.
DWORD eventId(int msgNo, int kind) {
  const DWORD kindBits = kind == ZUN_MSG_INFO ? 0x44020000u : kind == ZUN_MSG_WARNING ? 0x84020000u : 0xC4020000u;
  return static_cast<DWORD>(1000 + msgNo) + kindBits;
}

int reportEvent(int msgNo, int kind, const std::vector<std::string>& values) {
  const char* inserts[kMaxInserts] = {};
  WORD count = 0;
  for (const std::string& value : values) {
    if (count == kMaxInserts) break;
    // The pointers refer to the strings in values, which must live until the report call returns.
    inserts[count++] = value.c_str();
  }
  return PsCmnReportEvent_Zun(eventId(msgNo, kind), count, inserts, nullptr, 0);
}

// The two bracketed inserts that stand before a message's values.
std::vector<std::string> modeInserts() {
  // Two inserts are returned in every mode, empty ones where a name does not apply, so a message's
  // own values always start at the third.
  const PvEnvTbl* env = gpPvEnvTbl;
  const std::string report = std::string("[") + (env ? reportName(*env) : "-") + "]";
  if (modeWithDestination(iCommandFlag)) return {report, std::string("[") + (env ? destinationName(*env) : "-") + "]"};
  if (modeWithReport(iCommandFlag)) return {report, ""};
  return {"", ""};
}

// The message's values as texts, in the order of the format's conversions.
void appendValues(std::vector<std::string>& inserts, const char* format, va_list values) {
  va_list walk;
  va_copy(walk, values);
  for (const char* p = format; *p && inserts.size() < kMaxInserts; ++p) {
    if (*p != '%') continue;
    const char conversion = *++p;
    if (conversion == '\0') break;
    // Only these three conversions take an argument, so the message texts must use %ld for
    // numbers: a %d would be passed over and the next value read from the wrong place. %% takes
    // none either.
    if (conversion == 's') {
      const char* text = va_arg(walk, const char*);
      inserts.emplace_back(text ? text : "");
    } else if (conversion == 'l') {
      inserts.push_back(std::to_string(va_arg(walk, long)));
    } else if (conversion == 'c') {
      inserts.emplace_back(1, static_cast<char>(va_arg(walk, int) & 0xFF));
    }
  }
  va_end(walk);
}

}  // namespace

int CallQwReport(int msgNo, int kind, const char* format, va_list values) {
  std::vector<std::string> inserts = modeInserts();
  appendValues(inserts, format, values);
  return reportEvent(msgNo, kind, inserts);
}

namespace {

// Step 8 for the message just formatted: a box, or the event report that
// report() makes.
template <typename Report>
int display(ReportingState& s, int n, Report report) {
  if (s.held || s.style == -1) return 0;
  if (showsInBox(s, n)) return showMessageBox(s);
  return report();
}

// The held message's values are gone: its formatted text is the insert.
int endHold(ReportingState& s) {
  // Cleared first, because display shows nothing while a hold is on. If no message came during the
  // hold, the style is still -1 and nothing appears.
  s.held = false;
  return display(s, s.lastMessage, [&] { return reportEvent(s.lastMessage, s.lastKind, {s.lastText}); });
}

}  // namespace

// Returns the result of the box or of the event report, and 0 when nothing was shown.
ZUN_EXPORT int zunerr(int msgNo, int kind, ...) {
  ReportingState& s = state();
  va_list values;
  va_start(values, kind);
  int result = 0;
  // The three control numbers are handled before the range check and leave the last message as it
  // is.
  if (msgNo == ZUN_MSG_SET_OWNER) {
    s.owner = va_arg(values, HWND);
  } else if (msgNo == ZUN_MSG_HOLD) {
    s.style = -1;
    s.held = true;
  } else if (msgNo == ZUN_MSG_END_HOLD) {
    result = endHold(s);
  } else if (msgNo > 0 && msgNo < kMessageSlots) {
    // gpPvEnvTbl has to be set before the first message for iMsgBox to count; later changes have
    // no effect until ZunResetMessageState.
    if (s.boxAlways == kUndecided) s.boxAlways = gpPvEnvTbl && gpPvEnvTbl->iMsgBox ? kBoxAlways : kByRunMode;
    int n = msgNo;
    if (n == ZUN_MSG_FORM_LIBRARY) {
      va_list code;
      // The two codes are read from a copy, so the text of the message they select can still
      // format them as its first values.
      va_copy(code, values);
      const int c1 = va_arg(code, int);
      const int c2 = va_arg(code, int);
      va_end(code);
      n = formLibraryMessage(c1, c2);
    }
    const char* text = errtext()[n];
    // Leaves before lastText and the style are replaced, so a held message survives.
    if (n == kUsageMessage && !runningInstalledUsageProgram()) {
      va_end(values);
      return 0;
    }
    va_list format;
    // Formatting uses up a va_list, and CallQwReport below walks the values a second time.
    va_copy(format, values);
    if (text)
      std::vsnprintf(s.lastText, kTextSize, text, format);
    else
      std::snprintf(s.lastText, kTextSize, kNoMessage[0].text, static_cast<long>(n));
    va_end(format);
    s.lastMessage = n;
    s.lastKind = kind;
    // Needs the finished text and must come before the log call, which writes prefixedText.
    makePrefixedText(s);
    s.style = styleOf(kind);
    logMessage(s, n);
    if (!progressLine(n)) {
      result = display(s, n, [&] {
        if (text) return CallQwReport(n, kind, text, values);
        // Without a text there is no format to read values by, so the number itself is the only
        // value reported.
        std::vector<std::string> inserts = modeInserts();
        inserts.push_back(std::to_string(n));
        return reportEvent(n, kind, inserts);
      });
    }
  }
  va_end(values);
  return result;
}

void ZunResetMessageState() { state() = ReportingState(); }

void PvLogMessage(int msgNo, ...) {
  if (msgNo <= 0 || msgNo >= kMessageSlots || !errtext()[msgNo]) return;
  // A state of its own keeps the text, style and hold of the last zunerr message intact.
  ReportingState quiet;
  va_list values;
  va_start(values, msgNo);
  std::vsnprintf(quiet.lastText, kTextSize, errtext()[msgNo], values);
  va_end(values);
  makePrefixedText(quiet);
  logMessage(quiet, msgNo);
}

std::string PvPathInOneForm(std::string path) {
  // Only paths that begin with a slash are changed; others, such as those with a drive letter,
  // keep their backslashes.
  if (path.empty() || path[0] != '/') return path;
  for (size_t i = 0; i < path.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(path[i]);
    // A Shift-JIS lead byte takes its trail byte with it, since the trail byte can be 0x5C, the
    // code of the backslash. The pair 0x95 0x5C stays whole, while in /a\b the backslash becomes a
    // slash.
    if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC))
      ++i;
    else if (c == '\\')
      path[i] = '/';
  }
  return path;
}

int PvPsFuncError(int defaultMessage, int c1, int c2) {
  const PvEnvTbl* env = gpPvEnvTbl;
  const int dest = env ? env->cOutDest & 0x7F : 0;
  for (const MsgHandleRow& row : MsgHandleTbl) {
    if (row.code1 != c1 || row.code2 != c2) continue;
    if (dest == 1) return row.print;
    if (dest == 2) return row.archive;
    // env is not null here: without it dest is 0. Destination 6 without iDranthState 1 falls
    // through to the last column.
    if (dest == 6 && env->iDranthState == 1) return row.file;
    return row.other;
  }
  return defaultMessage;
}
