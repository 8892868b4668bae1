// Spooler calls with retries: network spoolers fail now and then for
// reasons that pass, so page, document, ResetDC and printer calls are
// repeated a configured number of times, an interval apart.
#include "texts_ja.h"
#include "winprinter.h"

namespace {

constexpr DWORD kPrintCancelled = 63;  // ERROR_PRINT_CANCELLED
// The only error that the printer wrappers repeat a call for.
constexpr DWORD kInvalidParameter = 87;

// The order is fixed: the values index kSpoolCalls and also enter the text numbers in spoolText.
enum SpoolCall { kStartPage, kEndPage, kStartDoc, kEndDoc, kResetDc };
enum SpoolText { kSuccess, kUserCancel, kSpoolerCancel, kContinue, kFatal };
enum PrinterCall { kOpenPrinter, kDocumentProperties };

struct CallNames {
  const char* logName;
  const char* routine;
  const char* callee;
};
constexpr CallNames kSpoolCalls[] = {
    {"StartPage()", "mpfpg390_startpage", "ExApi_StartPage"}, {"EndPage()", "mpfpg391_endpage", "ExApi_EndPage"},
    {"StartDoc()", "mpfpg392_startdoc", "ExApi_StartDoc"},    {"EndDoc()", "mpfpg393_enddoc", "ExApi_EndDoc"},
    {"ResetDC()", "mpfpg394_resetdc", "ExApi_ResetDC"},
};
constexpr CallNames kPrinterCalls[] = {
    {"OpenPrinter()", "mpfpg395_OpenPrinter", "ExApi_OpenPrinter"},
    {"DocumentProperties()", "mpfpg396_DocumentProperties", "ExApi_DocumentProperties"},
};

constexpr unsigned kAllRpcFailed = 136, kNotRetried = 137, kRetried = 138, kAllParameterFailed = 139;

// Five texts a call, in the order of SpoolText: EndDoc (3) with kContinue (3) is 100 + 15 + 3 =
// 118.
const char* spoolText(SpoolCall call, SpoolText text) { return mpWinText(100 + 5 * call + text); }
// Only three texts a call, so kContinue and kFatal must not be passed: kContinue for OpenPrinter
// would give 133, the success text of DocumentProperties.
const char* printerText(PrinterCall call, SpoolText text) { return mpWinText(130 + 3 * call + text); }

// Every try goes to the print log, but the loops ask for a trace only at the final outcome.
void logAndTrace(DITBL* d, DEVTBL* b, const CallNames& names, const char* message, DWORD count, bool trace) {
  MpLogTrc_Retry(b, names.logName, message, count);
  if (trace && d->statusContext) MP_TRACE(d->statusContext, names.routine, names.callee, d->lastSpoolerError);
}

void keepFirstError(DITBL* d, DWORD error) {
  // Later tries can fail for another reason, so the first error is the one reported. It works
  // because each loop sets the field to 0 before its first try.
  if (d->lastSpoolerError == 0) d->lastSpoolerError = error;
}

void sleepUnits(WORD units) {
  DWORD error = 0;
  // A unit is 100 milliseconds: the default interval of 5 waits half a second.
  ExApi_Sleep(DWORD(units) * 100, &error);
}

// The shared loop of the page and document wrappers: the call answers > 0
// on success and leaves the Windows error in *error.
template <typename Call>
int spoolLoop(DITBL* d, DEVTBL* b, SpoolCall which, Call call) {
  // Answers the number of failed tries before the success, so 0 or more is good; -1 means the
  // retries ran out, -2 a cancel by the user and -3 a cancel by the spooler.
  const CallNames& names = kSpoolCalls[which];
  d->lastSpoolerError = 0;
  d->printCancelled = 0;
  for (DWORD n = 0;;) {
    DWORD error = 0;
    if (call(&error) > 0) {
      if (n > 0) logAndTrace(d, b, names, spoolText(which, kSuccess), n, true);
      return int(n);
    }
    keepFirstError(d, error);
    // Looked at only after a failure: a call that succeeded counts as done even if a cancel came
    // meanwhile.
    if (b->cancelRequest == 1) {
      logAndTrace(d, b, names, spoolText(which, kUserCancel), n, true);
      return -2;
    }
    if (error == kPrintCancelled) {
      // Kept for mpSpoolStatus, which otherwise would class 63 as an ordinary error.
      d->printCancelled = 1;
      logAndTrace(d, b, names, spoolText(which, kSpoolerCancel), n, true);
      return -3;
    }
    logAndTrace(d, b, names, spoolText(which, kContinue), n, false);
    sleepUnits(d->spoolRetryInterval);
    // The count is of retries, not of calls: with 3, the fourth failure makes n 4 and ends the
    // loop, after four calls and four waits.
    if (++n > d->spoolRetryCount) {
      logAndTrace(d, b, names, mpWinText(kAllRpcFailed), n, true);
      return -1;
    }
  }
}

// The printer wrappers retry only on a parameter error.
template <typename Call>
LONG printerLoop(DITBL* d, DEVTBL* b, PrinterCall which, Call call, LONG* result) {
  // Answers like spoolLoop but without -3, and leaves printCancelled alone. What the call itself
  // yields goes out through result.
  const CallNames& names = kPrinterCalls[which];
  d->lastSpoolerError = 0;
  for (DWORD n = 0;;) {
    DWORD error = 0;
    if (call(&error, result)) {
      if (n > 0) logAndTrace(d, b, names, printerText(which, kSuccess), n, true);
      return LONG(n);
    }
    keepFirstError(d, error);
    if (b->cancelRequest == 1) {
      logAndTrace(d, b, names, printerText(which, kUserCancel), n, true);
      return -2;
    }
    if (error != kInvalidParameter) {
      logAndTrace(d, b, names, mpWinText(kNotRetried), n, true);
      return -1;
    }
    logAndTrace(d, b, names, mpWinText(kRetried), n, false);
    sleepUnits(d->printerRetryInterval);
    // With the defaults of 40 retries and 5 units, a lasting parameter error takes 41 calls and
    // about 20 seconds before it is given up.
    if (++n > d->printerRetryCount) {
      logAndTrace(d, b, names, mpWinText(kAllParameterFailed), n, true);
      return -1;
    }
  }
}

}  // namespace

const char* mpWinText(unsigned id) {
  for (const ZunCp932Text& t : kTextsJa)
    if (t.id == id) return t.text;
  // An unknown number gives an empty text and not null, so the answer can go to the log unchecked.
  return "";
}

void MpLogTrc_Retry(DEVTBL* b, const char* call, const char* message, DWORD count) {
  // Without a block, an output or a status context there is no log to write to, and the record is
  // dropped.
  const DITBL* d = b && b->output ? mpccm_GetDitbl(b->output) : nullptr;
  if (d && d->statusContext) MpLogTrc_RetryRecord(d->statusContext->log, call, message, count);
}

// Later settings override earlier ones: the platform's counts, then 3 for both when bit 22 or 27
// of the open flags is set, then the environment's count. A 0 from the environment means not
// given; 10 makes both counts 10 whatever the flags say.
void mpRetryDefaults(DITBL* d, DWORD openFlags, WORD environmentCount, WORD environmentInterval) {
  DWORD major = 0, minor = 0, build = 0, error = 0;
  const int level = ExMpEnvPlatform(&major, &minor, &build, &error);
  WORD spool = 3, printer = 40;
  if (level == EXMP_PLATFORM_WIN95 || level == EXMP_PLATFORM_WIN98) {
    printer = 5;
  } else if (level == EXMP_PLATFORM_NT3 || level == EXMP_PLATFORM_NT4_SP1_3 || level == EXMP_PLATFORM_NT4_SP4) {
    spool = 40;
  }
  if (openFlags & ((1u << 22) | (1u << 27))) spool = printer = 3;
  if (environmentCount) spool = printer = environmentCount;
  const WORD interval = environmentInterval ? environmentInterval : 5;
  d->spoolRetryCount = spool;
  d->printerRetryCount = printer;
  d->spoolRetryInterval = d->printerRetryInterval = interval;
}

int mpfpg390_startpage(HDC dc, DITBL* d, DEVTBL* b) {
  // The flag makes the page calls safe to repeat: a second start or an end without a page answers
  // 0 and never reaches the spooler. It changes only on success, so after a failed end the page
  // still counts as open.
  if (b->state & MP_DEVTBL_PAGE_STARTED) return 0;
  const int n = spoolLoop(d, b, kStartPage, [dc](DWORD* e) { return ExApi_StartPage(dc, e); });
  if (n >= 0) b->state |= MP_DEVTBL_PAGE_STARTED;
  return n;
}

int mpfpg391_endpage(HDC dc, DITBL* d, DEVTBL* b) {
  if (!(b->state & MP_DEVTBL_PAGE_STARTED)) return 0;
  const int n = spoolLoop(d, b, kEndPage, [dc](DWORD* e) { return ExApi_EndPage(dc, e); });
  if (n >= 0) b->state &= ~MP_DEVTBL_PAGE_STARTED;
  return n;
}

int mpfpg392_startdoc(HDC dc, DITBL* d, DEVTBL* b, const DOCINFOA* document) {
  // The document wrappers keep no state of their own; the callers set and clear
  // MP_DEVTBL_DOC_STARTED.
  return spoolLoop(d, b, kStartDoc, [dc, document](DWORD* e) { return ExApi_StartDoc(dc, document, e); });
}

int mpfpg393_enddoc(HDC dc, DITBL* d, DEVTBL* b) {
  return spoolLoop(d, b, kEndDoc, [dc](DWORD* e) { return ExApi_EndDoc(dc, e); });
}

// Has its own loop because success is a handle to compare and not a number above 0. Answers dc or
// null.
HDC mpfpg394_resetdc(HDC dc, DITBL* d, DEVTBL* b) {
  const CallNames& names = kSpoolCalls[kResetDc];
  d->lastSpoolerError = 0;
  d->printCancelled = 0;
  for (DWORD n = 0;;) {
    DWORD error = 0;
    HDC result = ExApi_ResetDC(dc, b->secondDevMode, &error);
    // Tested before the result, so here a cancel wins even over a reset that succeeded.
    if (b->cancelRequest == 1) {
      keepFirstError(d, error);
      logAndTrace(d, b, names, spoolText(kResetDc, kUserCancel), n, true);
      return nullptr;
    }
    if (result == dc) {
      if (n > 0) logAndTrace(d, b, names, spoolText(kResetDc, kSuccess), n, true);
      return dc;
    }
    keepFirstError(d, error);
    // A handle other than the one passed in is final and not repeated; only null is worth another
    // try.
    if (result) {
      logAndTrace(d, b, names, spoolText(kResetDc, kFatal), n, true);
      return nullptr;
    }
    if (error == kPrintCancelled) {
      d->printCancelled = 1;
      logAndTrace(d, b, names, spoolText(kResetDc, kSpoolerCancel), n, true);
      return nullptr;
    }
    logAndTrace(d, b, names, spoolText(kResetDc, kContinue), n, false);
    sleepUnits(d->spoolRetryInterval);
    if (++n > d->spoolRetryCount) {
      logAndTrace(d, b, names, mpWinText(kAllRpcFailed), n, true);
      return nullptr;
    }
  }
}

int mpfpg395_OpenPrinter(DITBL* d, DEVTBL* b, LPSTR name, HANDLE* printer, PRINTER_DEFAULTSA* defaults) {
  LONG unused = 0;
  // A good answer is the number of retries, so callers must test for less than 0 and not for 0.
  return int(printerLoop(
      d, b, kOpenPrinter, [=](DWORD* e, LONG*) { return ExApi_OpenPrinter(name, printer, defaults, e) != FALSE; },
      &unused));
}

LONG mpfpg396_DocumentProperties(DITBL* d, DEVTBL* b, HWND owner, HANDLE printer, LPSTR name, DEVMODEA* output,
                                 DEVMODEA* input, DWORD mode) {
  LONG result = 0;
  const LONG n = printerLoop(
      d, b, kDocumentProperties,
      [=](DWORD* e, LONG* r) {
        *r = ExApi_DocumentProperties(owner, printer, name, output, input, mode, e);
        // Only a negative value is a failure; 0 and above are real answers, such as the size of
        // the settings or the button pressed.
        return *r >= 0;
      },
      &result);
  // On success the caller gets the function's own answer and not the number of retries; a negative
  // one is the loop's -1 or -2.
  return n < 0 ? n : result;
}
