// The ExApi_* wrappers: their retry rules with counted and injected
// failures, the members with rules of their own, and the export table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "q9tvmp12/q9tvmp12.h"

namespace {

// Exercises the ExApi_* wrappers by making the underlying calls fail on purpose and watching how
// often they are repeated and what error comes back. Failures come from two sources: a scripted
// TransparentBlt entry that counts its calls, and ZunTestFailCall, which makes a named Windows
// call fail a given number of times. The fixture removes the retry pauses and afterwards clears
// pending failures, since both settings outlive a single test. Other tests use real GDI, printer
// and file calls, and the last one checks the export table without the fixture.
class Wrappers : public ::testing::Test {
 protected:
  void SetUp() override { ZunTestSetSleepScale(0); }
  void TearDown() override {
    ZunTestClearFailures();
    ZunTestSetSleepScale(1);
  }
  // Starts at a value no check expects, so an error word the wrapper did not write shows up.
  DWORD error_ = 0xDEAD;
};

// The TransparentBlt member calls the entry the caller passes: an entry
// that answers from a script counts the attempts exactly.
struct ScriptedEntry {
  int calls = 0;
  // A positive count falls by one with each failure, 0 means the next call succeeds, and a
  // negative count stays as it is, so the calls go on failing.
  int failuresLeft = 0;
  BOOL failure = FALSE;
  DWORD failureError = 0;
  BOOL success = TRUE;
  DWORD successError = 0;
};
// Global because the wrapper takes a plain function pointer that can carry no state. Tests assign
// a whole new script before a run, which also sets the call count back to 0.
ScriptedEntry script;

// Sets the last error on success too, so a case can check that a good result is not judged by the
// error beside it.
BOOL scriptedTransparentBlt(HDC, int, int, int, int, HDC, int, int, int, int, UINT) {
  ++script.calls;
  if (script.failuresLeft != 0) {
    if (script.failuresLeft > 0) --script.failuresLeft;
    SetLastError(script.failureError);
    return script.failure;
  }
  SetLastError(script.successError);
  return script.success;
}

TEST_F(Wrappers, AttemptsUntilSuccessOrAnotherError) {
  // The first five values after the label feed the script; the last three are what the wrapper has
  // to produce. With two failures of error 8 the entry runs three times and the error word ends as
  // 0. A result of 2 with error 8 is also repeated, because only 1 counts as success.
  struct Case {
    const char* label;
    int failures;  // -1: every attempt fails
    BOOL failure;
    DWORD failureError;
    BOOL success;
    DWORD successError;
    int calls;
    BOOL result;
    DWORD error;
  };
  const Case cases[] = {
      {"keeps failing for lack of memory", -1, FALSE, 8, TRUE, 0, 61, FALSE, 8},
      {"two shortages, then success", 2, FALSE, 8, TRUE, 0, 3, TRUE, 0},
      {"another error ends at once", 1, FALSE, 5, TRUE, 0, 1, FALSE, 5},
      {"success decides before the error", 0, FALSE, 0, TRUE, 8, 1, TRUE, 8},
      {"not 1 is a failure", 1, 2, 8, TRUE, 0, 2, TRUE, 0},
      {"failure without an error", 1, FALSE, 0, TRUE, 0, 1, FALSE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    script = ScriptedEntry{0, c.failures, c.failure, c.failureError, c.success, c.successError};
    const BOOL result =
        ExApi_TransparentBlt(nullptr, 0, 0, 1, 1, nullptr, 0, 0, 1, 1, 0, scriptedTransparentBlt, &error_);
    EXPECT_EQ(script.calls, c.calls);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(error_, c.error);
  }
}

// 61 attempts take 61 sleeps of 500 ms, the last failed attempt included.
TEST_F(Wrappers, EachFailedAttemptSleepsHalfASecond) {
  // The scale turns 500 ms into 1 ms, so 61 pauses take at least 61 ms, while the single failure
  // further down costs only one pause and must stay below that.
  ZunTestSetSleepScale(0.002);
  script = ScriptedEntry{0, -1, FALSE, 8, TRUE, 0};
  const DWORD start = GetTickCount();
  ExApi_TransparentBlt(nullptr, 0, 0, 1, 1, nullptr, 0, 0, 1, 1, 0, scriptedTransparentBlt, &error_);
  EXPECT_GE(GetTickCount() - start, 61u);
  script = ScriptedEntry{0, 1, FALSE, 8, TRUE, 0};
  const DWORD again = GetTickCount();
  ExApi_TransparentBlt(nullptr, 0, 0, 1, 1, nullptr, 0, 0, 1, 1, 0, scriptedTransparentBlt, &error_);
  EXPECT_LT(GetTickCount() - again, 61u);
}

// One injected failure of the Windows call: members with a failure test get
// past it on error 8 (and only on 8); members without one return it.
TEST_F(Wrappers, RetryRulesOfTheMembers) {
  char folder[MAX_PATH];
  ASSERT_GT(GetTempPathA(sizeof folder, folder), 0u);
  // GetTempPathA returns the folder with its closing backslash, so the file name can follow
  // directly.
  const std::string file = std::string(folder) + "mp12_wrapper.txt";
  // This handle stays open for the SetFilePointer and WriteFile cases. It shares reading and
  // writing so that the CreateFile case can open the same file beside it.
  HANDLE h = CreateFileA(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The call field is the name given to ZunTestFailCall, and succeeds runs the wrapper once,
  // releases what it opened and tells whether the result was good.
  struct Case {
    const char* member;
    const char* call;
    bool retries;
    std::function<bool(DWORD*)> succeeds;
  };
  const Case cases[] = {
      {"CreateFile", "CreateFileA", true,
       [&](DWORD* e) {
         HANDLE f = ExApi_CreateFile(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr, e);
         if (f == INVALID_HANDLE_VALUE) return false;
         CloseHandle(f);
         return true;
       }},
      {"GetFileAttributes", "GetFileAttributesA", true,
       [&](DWORD* e) { return ExApi_GetFileAttributes(file.c_str(), e) != INVALID_FILE_ATTRIBUTES; }},
      {"SetFilePointer", "SetFilePointer", true,
       [&](DWORD* e) { return ExApi_SetFilePointer(h, 0, nullptr, FILE_BEGIN, e) != INVALID_SET_FILE_POINTER; }},
      {"WriteFile", "WriteFile", true,
       [&](DWORD* e) {
         DWORD written = 0;
         return ExApi_WriteFile(h, "x", 1, &written, nullptr, e) == TRUE;
       }},
      {"GetTempPath", "GetTempPathA", true,
       [&](DWORD* e) {
         char path[MAX_PATH];
         return ExApi_GetTempPath(sizeof path, path, e) != 0;
       }},
      {"GetCurrentDirectory", "GetCurrentDirectoryA", true,
       [&](DWORD* e) {
         char path[MAX_PATH];
         return ExApi_GetCurrentDirectory(sizeof path, path, e) != 0;
       }},
      {"RegOpenKeyEx", "RegOpenKeyExA", true,
       [&](DWORD* e) {
         HKEY key = nullptr;
         // The registry functions return their status as the result, so success is ERROR_SUCCESS
         // here and not a nonzero value.
         if (ExApi_RegOpenKeyEx(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key, e) != ERROR_SUCCESS) return false;
         RegCloseKey(key);
         return true;
       }},
      {"RegOpenKey", "RegOpenKeyA", true,
       [&](DWORD* e) {
         HKEY key = nullptr;
         if (ExApi_RegOpenKey(HKEY_CURRENT_USER, "Software", &key, e) != ERROR_SUCCESS) return false;
         RegCloseKey(key);
         return true;
       }},
      {"RegisterEventSource", "RegisterEventSourceA", true,
       [&](DWORD* e) {
         HANDLE log = ExApi_RegisterEventSource("ZunPlatformTest", e);
         if (!log) return false;
         DeregisterEventSource(log);
         return true;
       }},
      {"CreateDC", "CreateDCA", true,
       [&](DWORD* e) {
         HDC dc = ExApi_CreateDC("DISPLAY", nullptr, nullptr, nullptr, e);
         if (!dc) return false;
         DeleteDC(dc);
         return true;
       }},
      {"GetProfileString", "GetProfileStringA", false,
       [&](DWORD* e) {
         // The buffer and the default are both empty, so a first character can only come from a
         // successful read of the setting.
         char text[16] = "";
         ExApi_GetProfileString("intl", "iCountry", "", text, sizeof text, e);
         return text[0] != 0;
       }},
      {"WaitForSingleObject", "WaitForSingleObject", false,
       [&](DWORD* e) {
         // A manual-reset event created signalled satisfies a wait of 0 ms at once, so any other
         // result comes from the injected failure.
         HANDLE event = CreateEventA(nullptr, TRUE, TRUE, nullptr);
         const bool signalled = ExApi_WaitForSingleObject(event, 0, e) == WAIT_OBJECT_0;
         CloseHandle(event);
         return signalled;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    // Exactly one failure is queued. A member that retries uses it up and succeeds on its second
    // attempt; one that does not hands back the failure with error 8.
    ZunTestFailCall(c.call, 1, ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(c.succeeds(&error_), c.retries);
    if (!c.retries) {
      EXPECT_EQ(error_, static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    }
    // With another error both kinds of member must give up. A wrongly repeated call would succeed
    // on its second attempt, because the one failure would be used up.
    ZunTestFailCall(c.call, 1, ERROR_ACCESS_DENIED);
    EXPECT_FALSE(c.succeeds(&error_));
    EXPECT_EQ(error_, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // A clean success shows that the injected failure is spent and does not leak into the next
    // case.
    EXPECT_TRUE(c.succeeds(&error_));
  }
  // The handle was opened without delete sharing, so it has to be closed before the file can be
  // deleted.
  CloseHandle(h);
  DeleteFileA(file.c_str());
}

// CreateDC also repeats a missing printer (2) and a short buffer (122).
TEST_F(Wrappers, CreateDcRetriesOnItsThreeErrors) {
  for (DWORD error : {2u, 8u, 122u}) {
    // Each error is injected once, so a valid DC proves that a second attempt was made.
    ZunTestFailCall("CreateDCA", 1, error);
    HDC dc = ExApi_CreateDC("DISPLAY", nullptr, nullptr, nullptr, &error_);
    EXPECT_NE(dc, nullptr) << error;
    DeleteDC(dc);
  }
  // The counterpart: an error outside the three ends the call at the first attempt, although a
  // second one would have succeeded.
  ZunTestFailCall("CreateDCA", 1, ERROR_INVALID_PRINTER_NAME);
  EXPECT_EQ(ExApi_CreateDC("DISPLAY", nullptr, nullptr, nullptr, &error_), nullptr);
  EXPECT_EQ(error_, static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
}

// Drawing calls refused for a reason other than memory are made once.
TEST_F(Wrappers, GdiFailuresWithOtherErrors) {
  const DWORD start = GetTickCount();
  // Undoes the zero scale of SetUp so that a pause would take its real 500 ms and break the 400 ms
  // limit below.
  ZunTestSetSleepScale(1);
  const auto bogus = reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(0x7777));
  // Plants a leftover error 8. The wrapper must not report it as the reason for the failed
  // deletion, as that would look like a memory shortage and start the pauses.
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(ExApi_DeleteObject(bogus, &error_), FALSE);
  EXPECT_NE(error_, static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(ExApi_CreateDC("WINSPOOL", "No Such Printer", nullptr, nullptr, &error_), nullptr);
  EXPECT_EQ(error_, static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
  EXPECT_LT(GetTickCount() - start, 400u);  // no 500 ms pause was taken
  HDC dc = ExApi_CreateCompatibleDC(nullptr, &error_);
  ASSERT_NE(dc, nullptr);
  HBRUSH brush = ExApi_CreateSolidBrush(RGB(1, 2, 3), &error_);
  ASSERT_NE(brush, nullptr);
  EXPECT_NE(ExApi_SelectObject(dc, brush, &error_), nullptr);
  EXPECT_EQ(ExApi_SetTextColor(dc, RGB(9, 9, 9), &error_), RGB(0, 0, 0));
  // The brush is still selected in the DC, so the DC goes first and the brush after it.
  EXPECT_TRUE(ExApi_DeleteDC(dc, &error_));
  EXPECT_TRUE(ExApi_DeleteObject(brush, &error_));
}

// A print job on the default PDF printer through the class G members; the
// job's file is judged by qpdf.
TEST_F(Wrappers, PrintJobThroughTheWrappers) {
  HDC dc = ExApi_CreateDC("WINSPOOL", "ZUN PDF", nullptr, nullptr, &error_);
  ASSERT_NE(dc, nullptr) << error_;
  const std::string output = ZUN_TEST_OUT_DIR "/mp12_job.pdf";
  // Removes the output of an earlier run; otherwise qpdf could accept an old file although this
  // job wrote none.
  std::remove(output.c_str());
  DOCINFOA document{sizeof(DOCINFOA), "platform job", output.c_str(), nullptr, 0};
  // The job calls must come in this order: the document is open around the page, and the page
  // around the drawing. Closing them writes the file that is checked next.
  EXPECT_GT(ExApi_StartDoc(dc, &document, &error_), 0);
  EXPECT_GT(ExApi_StartPage(dc, &error_), 0);
  EXPECT_TRUE(ExApi_Rectangle(dc, 100, 100, 400, 300, &error_));
  EXPECT_GT(ExApi_EndPage(dc, &error_), 0);
  EXPECT_GT(ExApi_EndDoc(dc, &error_), 0);
  EXPECT_TRUE(ExApi_DeleteDC(dc, &error_));
  const std::string check = "qpdf --check '" + output + "' >/dev/null";
  // qpdf exits with 0 only when it finds neither errors nor warnings, so the exit code alone
  // decides.
  EXPECT_EQ(std::system(check.c_str()), 0) << output;
  // Outside a document the page calls fail with their own error, once.
  HDC memory = ExApi_CreateCompatibleDC(nullptr, &error_);
  EXPECT_LE(ExApi_EndPage(memory, &error_), 0);
  EXPECT_NE(error_, static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  ExApi_DeleteDC(memory, &error_);
}

TEST_F(Wrappers, MembersWithRulesOfTheirOwn) {
  // A leftover last error from before the call must not end up in the caller's error word, which
  // has to be 0 after the sleep.
  SetLastError(ERROR_FILE_NOT_FOUND);
  error_ = 0xDEAD;
  ExApi_Sleep(1, &error_);
  EXPECT_EQ(error_, 0u);
  const char text[] = "\x82\xA0x";
  SetLastError(77);
  error_ = 0xDEAD;
  // The bytes 82 A0 form one Shift-JIS character, so the next character, x, is two bytes on and
  // not one.
  EXPECT_EQ(ExApi_CharNext(text, &error_), text + 2);
  EXPECT_EQ(error_, 0u);
  EXPECT_EQ(GetLastError(), 77u);  // CharNext leaves the last error alone
  char area[6] = "abcde";
  // Clears only b, c and d; the a and e on either side show that nothing outside the range was
  // touched.
  ExApi_ZeroMemory(area + 1, 3);
  // The explicit length of 5 is needed because the expected text contains zero bytes, at which a
  // plain C string would end.
  EXPECT_EQ(std::string(area, 5), std::string("a\0\0\0e", 5));
  // The error word is cleared before every call: a success leaves 0.
  error_ = 0xDEAD;
  EXPECT_EQ(ExApi_GetCurrentProcessId(&error_), GetCurrentProcessId());
  EXPECT_EQ(error_, 0u);
  SYSTEMTIME now{};
  ExApi_GetLocalTime(&now, &error_);
  EXPECT_GE(now.wYear, 2024);
}

// ResetDC repeats a failure of error 8 on the NT family only.
TEST_F(Wrappers, ResetDcRetriesOnTheNtFamilyOnly) {
  HDC printer = CreateDCA(nullptr, "ZUN PDF", nullptr, nullptr);
  ASSERT_NE(printer, nullptr);
  DEVMODEA mode{};
  mode.dmSize = sizeof mode;
  mode.dmFields = DM_ORIENTATION;
  mode.dmOrientation = DMORIENT_LANDSCAPE;
  // No version has been set yet, so this runs as the NT family: the one failure is used up and the
  // second attempt returns the DC.
  ZunTestFailCall("ResetDCA", 1, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(ExApi_ResetDC(printer, &mode, &error_), printer);
  ZunTestSetVersion(4, 10, 2222, 1, "", 1, 0);  // Windows 98
  // The same single failure under Windows 98 comes straight back as a null result with error 8,
  // which shows that no second attempt was made.
  ZunTestFailCall("ResetDCA", 1, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(ExApi_ResetDC(printer, &mode, &error_), nullptr);
  EXPECT_EQ(error_, static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  // The fixture's TearDown does not restore the version, so the test has to do it.
  ZunTestResetVersion();
  DeleteDC(printer);
}

// The old-style metafile, escape, font enumeration and dialog members.
TEST_F(Wrappers, MetafileEscapeFontAndDialogMembers) {
  HDC recorder = ExApi_CreateMetaFile(nullptr, &error_);
  ASSERT_NE(recorder, nullptr);
  RECT box{0, 0, 10, 10};
  FillRect(recorder, &box, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // Closing the recorder ends its DC and yields the metafile handle, so only the metafile is left
  // to delete.
  HMETAFILE metafile = ExApi_CloseMetaFile(recorder, &error_);
  ASSERT_NE(metafile, nullptr);
  HDC screen = CreateCompatibleDC(nullptr);
  EXPECT_TRUE(ExApi_PlayMetaFile(screen, metafile, &error_));
  EXPECT_TRUE(ExApi_DeleteMetaFile(metafile, &error_));
  DeleteDC(screen);
  HDC printer = CreateDCA(nullptr, "ZUN PDF", nullptr, nullptr);
  // QUERYESCSUPPORT takes the number of another escape as its input, which is why the address of
  // this variable is passed.
  int escape = GETPHYSPAGESIZE;
  EXPECT_EQ(ExApi_Escape(printer, QUERYESCSUPPORT, sizeof escape, reinterpret_cast<LPCSTR>(&escape), nullptr, &error_),
            1);
  DeleteDC(printer);

  int faces = 0;
  // The lambda captures nothing so that it can serve as a C callback; the counter travels through
  // the LPARAM. Returning 1 keeps the enumeration going.
  auto count = [](const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM n) -> int {
    ++*reinterpret_cast<int*>(n);
    return 1;
  };
  HDC display = GetDC(nullptr);
  ExApi_EnumFontFamilies(display, nullptr, count, reinterpret_cast<LPARAM>(&faces), &error_);
  ReleaseDC(nullptr, display);
  EXPECT_GT(faces, 0);

  // A template the module does not have: one attempt, the loader's error.
  EXPECT_EQ(ExApi_CreateDialogParam(nullptr, "NOSUCHDIALOG", nullptr, nullptr, 0, &error_), nullptr);
  EXPECT_EQ(error_, static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

// Every exported member is reached by name and by its ordinal alike.
TEST(ExportTable, EveryExportByNameAndOrdinal) {
  HMODULE self = GetModuleHandleA("Q9TVMP12");
  ASSERT_NE(self, nullptr);
  std::ifstream table(ZUN_TEST_SOURCE_DIR "/q9tvmp12.exports");
  ASSERT_TRUE(table);
  std::string line;
  int exports = 0;
  while (std::getline(table, line)) {
    // Blank lines and lines starting with # carry no export; the others begin with a name and its
    // ordinal.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name;
    int ordinal = 0;
    fields >> name >> ordinal;
    FARPROC byName = GetProcAddress(self, name.c_str());
    EXPECT_NE(byName, nullptr) << name;
    // MAKEINTRESOURCE packs the number into the name argument, which makes GetProcAddress look up
    // by ordinal; both ways must lead to the same address.
    EXPECT_EQ(GetProcAddress(self, MAKEINTRESOURCE(ordinal)), byName) << name;
    ++exports;
  }
  // Keeps an empty or cut-off table from passing, since the loop would then have checked little or
  // nothing.
  EXPECT_GT(exports, 130);
}

}  // namespace
