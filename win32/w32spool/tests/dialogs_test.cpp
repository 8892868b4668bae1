// The headless common dialogs: print dialogs answered by the test API, the
// settings and the default button, with the device mode, names, DC and pages
// they hand back; file dialogs with their paths, checks and errors.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "w32spool/w32spool.h"
#include "w32user/w32user.h"

namespace {

// Ends in a backslash so that a printer's name can be appended as it stands; addPrinter turns the
// result into that printer's own subkey.
constexpr char kPrinters[] = "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\";

// Writes a printer straight into the store as registry values. The fixture's TearDown clears
// answers and dialog settings but not these keys, so a printer added by one test stays for the
// tests after it; the name "Missing" therefore has to remain unused here. A failed ASSERT leaves
// this helper, not the test that called it.
void addPrinter(const std::string& name, const char* papers) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, (kPrinters + name).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  // The length counts the terminating zero that REG_SZ data carries: four characters of "PDF:" and
  // one more make 5.
  RegSetValueExA(key, "Port", 0, REG_SZ, reinterpret_cast<const BYTE*>("PDF:"), 5);
  RegSetValueExA(key, "Papers", 0, REG_SZ, reinterpret_cast<const BYTE*>(papers),
                 static_cast<DWORD>(strlen(papers) + 1));
  RegCloseKey(key);
}

// The key is a path below the Dialogs key, such as "Files\\Export", and its missing levels are
// created on the way. An existing key is opened with its values kept, so two calls for "Print" can
// set Answer and Pages side by side.
void setSetting(const std::string& key, const char* name, const char* value) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, ("Software\\ZUN\\Layer\\Dialogs\\" + key).c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), static_cast<DWORD>(strlen(value) + 1));
  RegCloseKey(k);
}

// Deletes depth first, because RegDeleteKeyA refuses a key that still has subkeys. The loop asks
// for index 0 each time: the subkey found there has just been deleted, so the next one has moved
// up, and counting upwards would skip keys. A path that does not exist is left at once.
void deleteTree(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  // A registry key name has at most 255 characters, which leaves one for the terminating zero.
  char name[256];
  while (RegEnumKeyA(key, 0, name, sizeof name) == ERROR_SUCCESS) deleteTree(root, path + "\\" + name);
  RegCloseKey(key);
  RegDeleteKeyA(root, path.c_str());
}

// Does nothing when the key is absent, so a test may call it midway and TearDown may call it
// again.
void dropSettings() { deleteTree(HKEY_CURRENT_USER, "Software\\ZUN\\Layer\\Dialogs"); }

// The device, driver and port a DEVNAMES block names, and its default flag.
struct Names {
  std::string driver, device, port;
  WORD isDefault;
};
// A DEVNAMES block holds offsets from its own start, counted in characters, with the strings
// behind the header. The strings are copied while the block is locked, so the result stays valid
// after the unlock and even after the block is freed.
Names namesOf(HGLOBAL block) {
  auto* dn = static_cast<DEVNAMES*>(GlobalLock(block));
  const char* base = reinterpret_cast<const char*>(dn);
  Names n{base + dn->wDriverOffset, base + dn->wDeviceOffset, base + dn->wOutputOffset, dn->wDefault};
  GlobalUnlock(block);
  return n;
}

// Copies the public DEVMODEA part out of the block; driver bytes that may follow it are not taken.
// The block has to be at least as large as the structure.
DEVMODEA devmodeOf(HGLOBAL block) {
  DEVMODEA dm;
  std::memcpy(&dm, GlobalLock(block), sizeof dm);
  GlobalUnlock(block);
  return dm;
}

// The caller owns the new block. Once it is stored in a record's hDevMode, freeResult releases it
// with the other results.
HGLOBAL blockWith(const DEVMODEA& dm) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, sizeof dm);
  std::memcpy(GlobalLock(h), &dm, sizeof dm);
  GlobalUnlock(h);
  return h;
}

// A request for a document of pages 1 to 9 with the whole range filled in. The handles and nCopies
// start at zero, so whatever is found in them after a call was put there by the dialog or by the
// test.
PRINTDLGA printDlg(DWORD flags) {
  PRINTDLGA pd{};
  pd.lStructSize = sizeof pd;
  pd.Flags = flags;
  pd.nMinPage = 1;
  pd.nMaxPage = 9;
  pd.nFromPage = 1;
  pd.nToPage = 9;
  return pd;
}

// Frees whatever the dialog handed back, skipping null handles. The handles in the record are not
// cleared, so a record must not be freed twice, and of two copies sharing the handles just one may
// be freed.
void freeResult(PRINTDLGA& pd) {
  if (pd.hDC) DeleteDC(pd.hDC);
  if (pd.hDevMode) GlobalFree(pd.hDevMode);
  if (pd.hDevNames) GlobalFree(pd.hDevNames);
}

// Queued answers and settings live outside the test object. Clearing them after each test keeps an
// answer that was not taken from being picked up by the next test's dialog.
class Dialogs : public ::testing::Test {
 protected:
  void TearDown() override {
    ZunTestClearDialogAnswers();
    ZunTestClearMessageBoxAnswers();
    dropSettings();
  }
};

TEST_F(Dialogs, PrintDialogDefaultButtonPrintsOnTheDefaultPrinter) {
  // No answer is queued and no settings exist, so this call takes the default button.
  PRINTDLGA pd = printDlg(PD_RETURNDC | PD_NOSELECTION);
  ASSERT_TRUE(PrintDlgA(&pd));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  const Names n = namesOf(pd.hDevNames);
  EXPECT_EQ(n.driver, "winspool");
  EXPECT_EQ(n.device, "ZUN PDF");
  EXPECT_EQ(n.port, "PDF:");
  EXPECT_EQ(n.isDefault, DN_DEFAULTPRN);
  const DEVMODEA dm = devmodeOf(pd.hDevMode);
  EXPECT_STREQ(reinterpret_cast<const char*>(dm.dmDeviceName), "ZUN PDF");
  EXPECT_EQ(dm.dmPaperSize, DMPAPER_A4);
  // The block has to be exactly as long as the device mode says it is: the public part plus the
  // driver's own bytes.
  EXPECT_EQ(GlobalSize(pd.hDevMode), dm.dmSize + dm.dmDriverExtra);
  ASSERT_NE(pd.hDC, nullptr);
  // The width is 210 mm / 25.4 * 600 = 4960.6, rounded to 4961.
  EXPECT_EQ(GetDeviceCaps(pd.hDC, PHYSICALWIDTH), 4961);  // A4 at 600 dots an inch
  EXPECT_EQ(pd.Flags & PD_PAGENUMS, 0u);
  // The record went in with nCopies 0 and comes back with a usable count of 1.
  EXPECT_EQ(pd.nCopies, 1);
  freeResult(pd);

  // PD_RETURNDEFAULT answers without a dialog, and only for empty handles.
  PRINTDLGA def = printDlg(PD_RETURNDEFAULT);
  ASSERT_TRUE(PrintDlgA(&def));
  EXPECT_EQ(namesOf(def.hDevNames).device, "ZUN PDF");
  PRINTDLGA again = def;
  // The copy carries the two handles filled in by the first call, which is what makes this call
  // fail. It owns nothing of its own, so freeing def below covers both records.
  EXPECT_FALSE(PrintDlgA(&again));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(PDERR_RETDEFFAILURE));
  freeResult(def);
}

TEST_F(Dialogs, PrintDialogTakesTheCallersSettingsAndTheAnswer) {
  // An entry gives a number, a name, a width and a height in tenths of a millimetre, with
  // semicolons between entries. 9 and 13 are the values of DMPAPER_A4 and DMPAPER_B5, so the B5
  // asked for below is a paper this printer has.
  addPrinter("Second", "9,A4,2100,2970;13,B5,1820,2570");
  DEVMODEA in{};
  in.dmSize = sizeof in;
  // The bits in dmFields say which members count; a member set without its bit would be taken as
  // not given.
  in.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES;
  in.dmOrientation = DMORIENT_LANDSCAPE;
  in.dmPaperSize = DMPAPER_B5;
  in.dmCopies = 3;
  // No DEVNAMES is passed, so the name in the device mode is what selects "Second" over the
  // default printer.
  std::strcpy(reinterpret_cast<char*>(in.dmDeviceName), "Second");

  // Each round goes in with 3 copies in the device mode and 2 in the record, and the flag decides
  // which of them counts. With the flag, 3 stays in the device mode and the record becomes 1;
  // without it, the record keeps 2 and the device mode becomes 1. One side is thus always 1 and
  // copies are not multiplied. An answered count of 0 leaves the copies as shown, while 5 replaces
  // the 3.
  const struct {
    DWORD flags;
    WORD answeredCopies;
    short devmodeCopies;
    WORD recordCopies;
  } cases[] = {
      {PD_USEDEVMODECOPIESANDCOLLATE, 0, 3, 1},  // the device mode carries the copies
      {0, 0, 1, 2},                              // the record's copies; the device mode prints one
      {PD_USEDEVMODECOPIESANDCOLLATE, 5, 5, 1},
  };
  for (const auto& c : cases) {
    PRINTDLGA pd = printDlg(c.flags | PD_PAGENUMS);
    pd.nCopies = 2;
    pd.nFromPage = 2;
    pd.nToPage = 4;
    // Allocated anew in each round, since freeResult frees it at the end of the round. The handle
    // is kept to show that the same block comes back.
    HGLOBAL given = blockWith(in);
    pd.hDevMode = given;
    ZunTestAnswerPrintDialog(PD_RESULT_PRINT, nullptr, nullptr, 0, c.answeredCopies);  // pages as shown
    ASSERT_TRUE(PrintDlgA(&pd)) << c.flags;
    // The caller's block is reused; printer, settings and copies as chosen.
    EXPECT_EQ(pd.hDevMode, given);
    const DEVMODEA dm = devmodeOf(pd.hDevMode);
    EXPECT_EQ(namesOf(pd.hDevNames).device, "Second");
    // The default flag is clear because the printer that was chosen is not the default one, "ZUN
    // PDF".
    EXPECT_EQ(namesOf(pd.hDevNames).isDefault, 0);
    EXPECT_EQ(dm.dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(dm.dmPaperSize, DMPAPER_B5);
    EXPECT_EQ(dm.dmCopies, c.devmodeCopies) << c.flags;
    EXPECT_EQ(pd.nCopies, c.recordCopies) << c.flags;
    // The default keeps the page numbers shown.
    EXPECT_NE(pd.Flags & PD_PAGENUMS, 0u);
    EXPECT_EQ(pd.nFromPage, 2);
    EXPECT_EQ(pd.nToPage, 4);
    freeResult(pd);
  }
}

TEST_F(Dialogs, PrintDialogAnswersCancelsAndErrors) {
  addPrinter("Other", "9,A4,2100,2970");
  // Measured against the pages 1 to 9 of printDlg: 3 to 5 lies inside, 3 to 12 runs past the end.
  const PRINTPAGERANGE pages{3, 5}, outside{3, 12};
  PRINTDLGA pd = printDlg(0);

  ZunTestAnswerPrintDialog(PD_RESULT_PRINT, "Other", &pages, 1, 0);
  ASSERT_TRUE(PrintDlgA(&pd));
  EXPECT_EQ(namesOf(pd.hDevNames).device, "Other");
  // The request did not set PD_PAGENUMS; the answered range switches it on, so the caller knows to
  // read nFromPage and nToPage.
  EXPECT_EQ(pd.Flags & PD_PAGENUMS, static_cast<DWORD>(PD_PAGENUMS));
  EXPECT_EQ(pd.nFromPage, 3);
  EXPECT_EQ(pd.nToPage, 5);
  // PD_RETURNDC was not asked for, so no DC is made.
  EXPECT_EQ(pd.hDC, nullptr);

  // The dialog opens on the printer of its DEVNAMES; a cancel changes nothing.
  PRINTDLGA before = pd;
  ZunTestAnswerPrintDialog(PD_RESULT_CANCEL, nullptr, nullptr, 0, 0);
  EXPECT_FALSE(PrintDlgA(&pd));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  // Comparing the bytes covers flags, pages and copies as well as the handles: after a cancel the
  // record still holds the same blocks it went in with.
  EXPECT_EQ(std::memcmp(&pd, &before, sizeof pd), 0);

  // Pages outside the document, Apply in the older dialog and an unknown
  // printer are no answers it can take: its default button prints.
  for (DWORD action : {DWORD{PD_RESULT_PRINT}, DWORD{PD_RESULT_APPLY}}) {
    // The first round names an unknown printer and a range past page 9, the second tries Apply.
    // Both use the record from the first answer, so the default button is expected to give back
    // "Other" and page 3 from there.
    ZunTestAnswerPrintDialog(action, action == PD_RESULT_APPLY ? nullptr : "Missing",
                             action == PD_RESULT_APPLY ? nullptr : &outside, 1, 0);
    ASSERT_TRUE(PrintDlgA(&pd));
    EXPECT_EQ(namesOf(pd.hDevNames).device, "Other");
    EXPECT_EQ(pd.nFromPage, 3);
  }
  freeResult(pd);

  // The settings answer when the test API does not.
  setSetting("Print", "Answer", "cancel");
  PRINTDLGA fresh = printDlg(0);
  EXPECT_FALSE(PrintDlgA(&fresh));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  // Written in upper case where the cancel above was in lower case; both spellings are understood.
  // The cancelled record was left alone, so it can be used again.
  setSetting("Print", "Answer", "PRINT");
  setSetting("Print", "Pages", "2-6");
  ASSERT_TRUE(PrintDlgA(&fresh));
  EXPECT_EQ(fresh.nFromPage, 2);
  EXPECT_EQ(fresh.nToPage, 6);
  freeResult(fresh);
  // The Print settings have to go before the error cases, or a case that wrongly got past its
  // check would be answered by them.
  dropSettings();

  // The lambdas are called on the spot, which lets one member of a request be changed inside the
  // table. In the pages case, nToPage 10 is one past nMaxPage 9.
  const struct {
    const char* what;
    PRINTDLGA pd;
    DWORD error;
  } errors[] = {
      {"older record size", [] { auto p = printDlg(0); p.lStructSize = 66; return p; }(), CDERR_STRUCTSIZE},
      {"pages outside", [] { auto p = printDlg(PD_PAGENUMS); p.nToPage = 10; return p; }(), PDERR_INITFAILURE},
      {"not a window", [] { auto p = printDlg(0); p.hwndOwner = reinterpret_cast<HWND>(0x7777); return p; }(),
       CDERR_DIALOGFAILURE},
      {"hook", printDlg(PD_ENABLEPRINTHOOK), CDERR_DIALOGFAILURE},
  };
  // Taken by value, because the table is const and PrintDlgA needs a record it can write to.
  for (auto c : errors) {
    EXPECT_FALSE(PrintDlgA(&c.pd)) << c.what;
    EXPECT_EQ(CommDlgExtendedError(), c.error) << c.what;
  }
  // A DEVNAMES that names a printer the store lacks.
  std::vector<BYTE> names(sizeof(DEVNAMES));
  DEVNAMES dn{8, 17, 20, 0};
  std::memcpy(names.data(), &dn, sizeof dn);
  // The strings follow the header back to back, and the added 1 takes each one's terminating zero
  // along.
  for (const char* t : {"winspool", "Missing", "X:"}) names.insert(names.end(), t, t + strlen(t) + 1);
  PRINTDLGA missing = printDlg(0);
  missing.hDevNames = GlobalAlloc(GMEM_MOVEABLE, names.size());
  std::memcpy(GlobalLock(missing.hDevNames), names.data(), names.size());
  GlobalUnlock(missing.hDevNames);
  EXPECT_FALSE(PrintDlgA(&missing));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(PDERR_PRINTERNOTFOUND));
  // The failed call has not taken over the block; it still belongs to the test.
  GlobalFree(missing.hDevNames);
}

// Builds a request for a document of 20 pages with only the general page showing. The ranges array
// stays the caller's: the dialog reads the ranges to show from it and writes the chosen ones back,
// so it needs room for nMaxPageRanges entries.
PRINTDLGEXA printDlgEx(HWND owner, DWORD flags, PRINTPAGERANGE* ranges) {
  PRINTDLGEXA pd{};
  pd.lStructSize = sizeof pd;
  pd.hwndOwner = owner;
  pd.Flags = flags | PD_NOCURRENTPAGE;
  pd.nStartPage = START_PAGE_GENERAL;
  pd.nMinPage = 1;
  pd.nMaxPage = 20;
  // Has to agree with the ten elements of the array that the test passes in.
  pd.nMaxPageRanges = 10;
  pd.lpPageRanges = ranges;
  return pd;
}

TEST_F(Dialogs, PropertySheetPrintDialog) {
  // Callers find it through the module name of the common dialogs.
  HMODULE comdlg = GetModuleHandleA("comdlg32.DLL");
  ASSERT_NE(comdlg, nullptr);
  // The cast goes by way of a plain void function pointer, a type compilers let stand between two
  // unrelated function types without a warning.
  auto entry = reinterpret_cast<HRESULT(WINAPI*)(LPPRINTDLGEXA)>(
      reinterpret_cast<void (*)()>(GetProcAddress(comdlg, "PrintDlgExA")));
  // Both ways lead to the same function, so the test may call entry and PrintDlgExA
  // interchangeably from here on.
  ASSERT_EQ(entry, &PrintDlgExA);

  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "PrintDlgEx-Window";
  RegisterClassA(&wc);
  // PrintDlgExA insists on an owner window: the first error case below passes none and gets
  // E_HANDLE. The window has no WS_VISIBLE and never appears.
  HWND owner = CreateWindowExA(0, "PrintDlgEx-Window", "for PrintDlgEx", WS_OVERLAPPEDWINDOW | WS_DISABLED, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  PRINTPAGERANGE ranges[10] = {};
  const PRINTPAGERANGE chosen[] = {{1, 2}, {5, 5}, {7, 9}};

  PRINTDLGEXA pd = printDlgEx(owner, PD_RETURNDC, ranges);
  ZunTestAnswerPrintDialog(PD_RESULT_PRINT, nullptr, chosen, 3, 0);
  // S_OK says that the dialog ran, not that the user wants to print. Print, Apply and Cancel all
  // return it, and dwResultAction tells them apart, whereas PrintDlgA reports a cancel as FALSE.
  ASSERT_EQ(entry(&pd), S_OK);
  EXPECT_EQ(pd.dwResultAction, static_cast<DWORD>(PD_RESULT_PRINT));
  EXPECT_NE(pd.hDC, nullptr);
  EXPECT_NE(pd.Flags & PD_PAGENUMS, 0u);
  ASSERT_EQ(pd.nPageRanges, 3u);
  // The third chosen range, 7 to 9, has been written into the caller's own array.
  EXPECT_EQ(ranges[2].nFromPage, 7u);
  EXPECT_EQ(ranges[2].nToPage, 9u);
  DeleteDC(pd.hDC);

  // Apply hands back the settings and no DC; a cancel hands back nothing.
  PRINTDLGEXA apply = printDlgEx(owner, PD_RETURNDC | PD_NOPAGENUMS, nullptr);
  // With PD_NOPAGENUMS and room for no ranges, a null array is accepted; without them it is an
  // error, as the "no ranges" case shows.
  apply.nMaxPageRanges = 0;
  ZunTestAnswerPrintDialog(PD_RESULT_APPLY, nullptr, nullptr, 0, 0);
  ASSERT_EQ(PrintDlgExA(&apply), S_OK);
  EXPECT_EQ(apply.dwResultAction, static_cast<DWORD>(PD_RESULT_APPLY));
  EXPECT_EQ(apply.hDC, nullptr);
  EXPECT_NE(apply.hDevMode, nullptr);
  EXPECT_NE(apply.hDevNames, nullptr);
  PRINTDLGEXA cancel = printDlgEx(owner, 0, ranges);
  ZunTestAnswerPrintDialog(PD_RESULT_CANCEL, nullptr, nullptr, 0, 0);
  ASSERT_EQ(PrintDlgExA(&cancel), S_OK);
  EXPECT_EQ(cancel.dwResultAction, static_cast<DWORD>(PD_RESULT_CANCEL));
  EXPECT_EQ(cancel.hDevMode, nullptr);
  GlobalFree(pd.hDevMode);
  GlobalFree(pd.hDevNames);
  GlobalFree(apply.hDevMode);
  GlobalFree(apply.hDevNames);

  // More ranges than the dialog offers are no answer: the default keeps the
  // ranges shown.
  PRINTDLGEXA few = printDlgEx(owner, PD_PAGENUMS, ranges);
  // Room for two ranges, while the answer brings three. The answer is passed over, and the single
  // range 4 to 6 set here comes back.
  few.nMaxPageRanges = 2;
  few.nPageRanges = 1;
  ranges[0] = {4, 6};
  ZunTestAnswerPrintDialog(PD_RESULT_PRINT, nullptr, chosen, 3, 0);
  ASSERT_EQ(PrintDlgExA(&few), S_OK);
  EXPECT_EQ(few.nPageRanges, 1u);
  EXPECT_EQ(ranges[0].nFromPage, 4u);
  GlobalFree(few.hDevMode);
  GlobalFree(few.hDevNames);

  // These failures come back as the HRESULT itself rather than through CommDlgExtendedError. In
  // the last case, 11 ranges exceed the 10 that printDlgEx allows.
  const struct {
    const char* what;
    PRINTDLGEXA pd;
    HRESULT result;
  } errors[] = {
      {"no owner", printDlgEx(nullptr, 0, ranges), E_HANDLE},
      {"size", [&] { auto p = printDlgEx(owner, 0, ranges); p.lStructSize = 84; return p; }(), E_INVALIDARG},
      {"no ranges", printDlgEx(owner, 0, nullptr), E_INVALIDARG},
      {"ranges past the most",
       [&] { auto p = printDlgEx(owner, 0, ranges); p.nPageRanges = 11; return p; }(), E_INVALIDARG},
  };
  for (auto c : errors) EXPECT_EQ(PrintDlgExA(&c.pd), c.result) << c.what;
  DestroyWindow(owner);
}

// Adds a folder to work in and the buffers that the records point to, and inherits the TearDown
// that clears answers and settings. The folder and its files stay on disk between tests.
class FileDialogs : public Dialogs {
 protected:
  // The temporary path ends in a backslash, so the folder name is appended directly. If the folder
  // is left from an earlier test, CreateDirectoryA merely fails and the old one is used.
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    CreateDirectoryA((std::string(temp) + "dialogs").c_str(), nullptr);
    char full[MAX_PATH];
    GetFullPathNameA((std::string(temp) + "dialogs").c_str(), sizeof full, full, nullptr);
    folder_ = full;
  }
  // The record points into the fixture, so all records share file_ and title_. Each call
  // overwrites file_ with the offered name; a chosen path must be read before the next call.
  OPENFILENAMEA ofn(const char* offered, DWORD flags) {
    std::strcpy(file_, offered);
    OPENFILENAMEA o{};
    o.lStructSize = sizeof o;
    // The filter list ends with an empty string: one zero is written out and the literal's own
    // terminator supplies the second.
    o.lpstrFilter = "All\0*.*\0";
    o.lpstrFile = file_;
    o.nMaxFile = sizeof file_;
    o.lpstrFileTitle = title_;
    o.nMaxFileTitle = sizeof title_;
    o.lpstrInitialDir = folder_.c_str();
    o.Flags = flags;
    return o;
  }
  std::string path(const char* name) { return folder_ + "\\" + name; }
  // Creates an empty file, or empties an existing one, so that a test finds it present whatever
  // ran before.
  void touch(const char* name) {
    HANDLE h = CreateFileA(path(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
  }
  std::string folder_;
  char file_[MAX_PATH] = {};
  char title_[64] = {};
  OPENFILENAMEA o_{};
};

TEST_F(FileDialogs, SaveTakesTheOfferedNameAndFillsTheRecord) {
  OPENFILENAMEA o = ofn("report", OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST);
  o.lpstrDefExt = "csv";
  ASSERT_TRUE(GetSaveFileNameA(&o));
  const std::string chosen = file_;
  EXPECT_EQ(chosen, path("report.csv"));
  // Both offsets count from the start of the buffer: one points behind the last backslash, the
  // other behind the dot.
  EXPECT_EQ(chosen.substr(o.nFileOffset), "report.csv");
  EXPECT_EQ(chosen.substr(o.nFileExtension), "csv");
  EXPECT_STREQ(title_, "report.csv");
  EXPECT_EQ(o.Flags & OFN_EXTENSIONDIFFERENT, 0u);

  // The older record size is accepted; a test answer in another extension.
  OPENFILENAMEA old = ofn("report", 0);
  old.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
  old.lpstrDefExt = "csv";
  // The null title lets the answer serve a dialog that has no title of its own. The bare name is
  // completed with the initial folder.
  ZunTestAnswerFileDialog(nullptr, "list.txt");
  ASSERT_TRUE(GetSaveFileNameA(&old));
  EXPECT_EQ(std::string(file_), path("list.txt"));
  EXPECT_NE(old.Flags & OFN_EXTENSIONDIFFERENT, 0u);
}

TEST_F(FileDialogs, RefusedPathsSendTheDialogToTheNextAnswer) {
  touch("kept.txt");
  const DWORD saveFlags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
  // The caption by which the answer finds the save dialog's question. Being written as byte
  // escapes, it does not depend on the encoding of the source.
  const char* saveTitle = "\x96\xbc\x91\x4f\x82\xf0\x95\x74\x82\xaf\x82\xc4\x95\xdb\x91\xb6";

  // Replacing needs a yes from the message box, whose default is no.
  OPENFILENAMEA o = ofn("kept.txt", saveFlags);
  // No answer is queued, so the question gets its default no. That refuses the offered name,
  // nothing else is waiting, and the dialog ends as a cancel with error 0.
  EXPECT_FALSE(GetSaveFileNameA(&o));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  ZunTestAnswerMessageBox(saveTitle, IDYES);
  o = ofn("kept.txt", saveFlags);
  ASSERT_TRUE(GetSaveFileNameA(&o));
  EXPECT_EQ(std::string(file_), path("kept.txt"));

  const struct {
    const char* what;
    bool save;
    DWORD flags;
    const char* refused;
  } cases[] = {
      {"missing folder", true, saveFlags, "nofolder\\x.txt"},
      {"bad name", true, saveFlags, "a?b.txt"},
      {"a folder", true, saveFlags, "."},
      {"missing file", false, OFN_FILEMUSTEXIST, "missing.txt"},
  };
  // Answers are taken in the order queued. A save refuses the first and takes "new.txt", which
  // does not exist and so raises no question. An open with OFN_FILEMUSTEXIST refuses "new.txt" as
  // well, for the same reason, and goes on to "kept.txt".
  for (const auto& c : cases) {
    ZunTestAnswerFileDialog(nullptr, c.refused);
    ZunTestAnswerFileDialog(nullptr, "new.txt");
    if (!c.save) ZunTestAnswerFileDialog(nullptr, "kept.txt");
    o = ofn("", c.flags);
    ASSERT_TRUE(c.save ? GetSaveFileNameA(&o) : GetOpenFileNameA(&o)) << c.what;
    EXPECT_EQ(std::string(file_), path(c.save ? "new.txt" : "kept.txt")) << c.what;
    // Drops answers that were not reached, so that a failing case cannot feed the next one.
    ZunTestClearDialogAnswers();
  }
  // Nothing offered and no answer: a cancel.
  o = ofn("", 0);
  EXPECT_FALSE(GetOpenFileNameA(&o));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
}

TEST_F(FileDialogs, AnswersByTitleFromSettingsAndErrors) {
  o_ = ofn("offered.txt", 0);
  o_.lpstrTitle = "Export";
  ZunTestAnswerFileDialog("Other", nullptr);  // another dialog's answer stays
  setSetting("Files\\Export", "File", "from-settings.txt");
  ASSERT_TRUE(GetSaveFileNameA(&o_));
  EXPECT_EQ(std::string(file_), path("from-settings.txt"));
  // The File setting from before is still there; the cancel takes precedence over it.
  setSetting("Files\\Export", "Answer", "CANCEL");
  o_ = ofn("offered.txt", 0);
  o_.lpstrTitle = "Export";
  EXPECT_FALSE(GetSaveFileNameA(&o_));
  o_.lpstrTitle = "Other";
  EXPECT_FALSE(GetSaveFileNameA(&o_));  // the test answer: cancel

  // Too small a buffer: the size needed in its first two bytes.
  o_ = ofn("offered.txt", 0);
  // "offered.txt" and its terminator would just fit into 12 characters, but the buffer has to take
  // the full path with the folder.
  o_.nMaxFile = 12;
  EXPECT_FALSE(GetSaveFileNameA(&o_));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
  WORD needed = 0;
  std::memcpy(&needed, file_, sizeof needed);
  // The size reported includes the terminating zero.
  EXPECT_EQ(needed, path("offered.txt").size() + 1);

  o_ = ofn("offered.txt", 0);
  o_.lStructSize = 76;
  EXPECT_FALSE(GetOpenFileNameA(&o_));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
  // The flag promises a hook, but ofn leaves the hook pointer null.
  o_ = ofn("offered.txt", OFN_ENABLEHOOK);
  EXPECT_FALSE(GetOpenFileNameA(&o_));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_NOHOOK));
}

}  // namespace
