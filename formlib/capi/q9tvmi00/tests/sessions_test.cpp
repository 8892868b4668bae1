// Sessions and ID blocks: their edge cases, the hidden window of a thread,
// failures that must leave nothing behind, and the class refused at load.
#include "interface_fixture.h"

namespace {

using namespace mi_test;

void* asId(LONG_PTR v) { return reinterpret_cast<void*>(v); }

// Finds the window by its class and title; null means that no session has left one behind.
HWND hiddenWindow() { return FindWindowA("Q9TVMI00", "Dolm-I"); }

class Sessions : public testing::Test {
 protected:
  static void SetUpTestSuite() { switchWeb(true); }
  static void TearDownTestSuite() { switchWeb(false); }
  // A failure that was armed but not used up would otherwise strike a call in the next test.
  void TearDown() override { ZunTestClearFailures(); }
};

TEST_F(Sessions, IdBlocks) {
  const LONG_PTR first = ps_create_printerID();
  const LONG_PTR second = ps_create_printerID();
  ASSERT_GT(first, 2);
  ASSERT_GT(second, 2);
  // The numbers are compared relative to the first block, as earlier tests may have used some: if
  // the first is 205, n is 5 and the second must be 206.
  const DWORD n = reinterpret_cast<PsPrinterIdBlock*>(first)->idNumber - 200;
  EXPECT_EQ(reinterpret_cast<PsPrinterIdBlock*>(second)->idNumber, 201 + n);
  EXPECT_EQ(ps_set_IDstring(asId(first), 1, "PRINTER-NAME-LONGER-THAN-16"), 0);
  // Sixteen characters are kept and a zero follows, hence the comparison of 17 bytes.
  EXPECT_EQ(std::memcmp(reinterpret_cast<PsPrinterIdBlock*>(first)->printInformation, "PRINTER-NAME-LON\0", 17), 0);
  EXPECT_EQ(ps_set_IDstring(asId(first), 0, "x"), 2);
  EXPECT_EQ(ps_setID_message(asId(first), 0x100), 2);  // display entries refuse printer blocks
  EXPECT_EQ(ps_setID_codetype(asId(first), 1), 2);
  EXPECT_EQ(ps_setID_post_window(asId(first), nullptr), 2);
  EXPECT_EQ(ps_get_iowindowSID(asId(first), 1), 2);

  EXPECT_EQ(ps_create_displayID(33), 1);
  // A count of 0 still gives one partition: number 1 is found below, while 2 and 0 are refused,
  // since numbering starts at 1.
  const LONG_PTR one = ps_create_displayID(0);
  ASSERT_GT(one, 2);
  EXPECT_GT(ps_get_iowindowSID(asId(one), 1), 2);
  EXPECT_EQ(ps_get_iowindowSID(asId(one), 2), 1);
  EXPECT_EQ(ps_get_iowindowSID(asId(one), 0), 1);

  const LONG_PTR display = ps_create_displayID(3);
  auto* block = reinterpret_cast<PsDisplayIdBlock*>(display);
  EXPECT_EQ(block->tag, 'D');
  EXPECT_EQ(block->openInformation[0], 16);
  EXPECT_EQ(block->openInformation[PS_DISPLAY_INFO_ATTRIBUTE], 'S');
  const LONG_PTR part = ps_get_iowindowSID(asId(display), 3);
  auto* entry = reinterpret_cast<BYTE*>(part);
  // A partition ID is the address of its entry in the block's table, which has 4 leading bytes and
  // 64 bytes per partition. Partition 3 therefore lies at 4 + 128 = 132.
  EXPECT_EQ(entry, static_cast<BYTE*>(const_cast<void*>(static_cast<const void*>(block->openArea.partitionTable))) + 4 +
                       64 * 2);
  EXPECT_EQ(entry[1], 'S');
  EXPECT_EQ(ps_get_iowindowSID(asId(part), 1), 2);
  EXPECT_EQ(ps_set_IDshort(asId(part), 5, 0x1234), 0);
  // The word is stored low byte first: 0x34 in byte 6 and 0x12 in byte 7.
  EXPECT_EQ(entry[6] | entry[7] << 8, 0x1234);
  EXPECT_EQ(ps_set_IDshort(asId(part), 1, 1), 2);     // block words need the block
  EXPECT_EQ(ps_set_IDshort(asId(display), 5, 1), 2);  // partition words need a partition
  EXPECT_EQ(ps_set_IDshort(asId(display), 2, 0x55), 0);
  // Block words take two bytes each, so word 2 starts 4 bytes into the area.
  EXPECT_EQ(block->openInformation[PS_DISPLAY_INFO_SHORTS + 4], 0x55);
  EXPECT_EQ(ps_set_IDlong(asId(part), 0, 7), 0);
  EXPECT_EQ(entry[12], 7);
  EXPECT_EQ(ps_set_IDlong(asId(display), 0, 7), 2);
  EXPECT_EQ(ps_set_IDstring(asId(display), 0, "FORMAT"), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(block->openInformation + PS_DISPLAY_INFO_FORMAT), "FORMAT");
  EXPECT_EQ(ps_setID_codetype(asId(part), 7), 0);  // 7 is stored as 6, through the partition's block
  EXPECT_EQ(block->openArea.codeType, 6);
  EXPECT_EQ(ps_setID_message(asId(display), 0x1000 | 0x10000 | 0x100000 | 0x1000000), 0);
  // The message bits 0x01111000 become the option bits 0x00780000.
  EXPECT_EQ(block->openArea.optionWord, 0x400000u | 0x200000u | 0x100000u | 0x80000u);
  EXPECT_EQ(ps_get_WindowSID(12345), 12345);

  // A partition ID is refused by the open and by the release.
  WORD rc = 0;
  EXPECT_EQ(ps_open(nullptr, PS_OPEN_DISPLAY, &rc, asId(part)), nullptr);
  EXPECT_EQ(rc, PsReturnCode('1', '3'));
  EXPECT_EQ(ps_release_idata(asId(part)), 2);
  // A printer block does not open a display session.
  EXPECT_EQ(ps_open(nullptr, PS_OPEN_DISPLAY, &rc, asId(first)), nullptr);
  EXPECT_EQ(rc, PsReturnCode('1', '3'));
  // The refused opens must not leave the thread's hidden window behind.
  EXPECT_EQ(hiddenWindow(), nullptr);

  for (LONG_PTR id : {first, second, one, display}) EXPECT_EQ(ps_release_idata(asId(id)), 0);
  // A released ID is no longer recognised and gives 2, so a second release does no harm.
  EXPECT_EQ(ps_release_idata(asId(first)), 2);
}

TEST_F(Sessions, AReleasedIdLeavesTheSessionAlone) {
  WebLibrary web;
  ASSERT_TRUE(web.bindTo("J9MRWS00.DLL"));
  const LONG_PTR id = ps_create_printerID();
  ASSERT_EQ(ps_set_IDstring(asId(id), 1, "PRN"), 0);
  WORD rc = 0;
  void* s = ps_open(nullptr, 0, &rc, asId(id));
  ASSERT_NE(s, nullptr);
  // Compared while the block still exists, as the session passed on the address of the block's own
  // data.
  EXPECT_EQ(web.last()->openInformation, reinterpret_cast<PsPrinterIdBlock*>(id)->printInformation);
  MpOpenArea open;
  std::memcpy(&open, web.last()->openArea, sizeof open);
  // The flag comes with the printer ID; an open without one sends 0 here.
  EXPECT_EQ(open.tableFlags, 0x80);
  // Released while the session is open, on purpose: the close after it must still succeed.
  EXPECT_EQ(ps_release_idata(asId(id)), 0);
  EXPECT_EQ(ps_close(s, nullptr), 0);
}

// Two sessions of one thread share a window. It survives the close of the first and goes with the
// last one.
TEST_F(Sessions, TheHiddenWindowLivesWithTheThreadsSessions) {
  WORD rc = 0;
  void* a = ps_open(nullptr, 0, &rc, nullptr);
  void* b = ps_open(nullptr, 0, &rc, nullptr);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  const HWND window = hiddenWindow();
  ASSERT_NE(window, nullptr);
  char title[16] = {};
  GetWindowTextA(window, title, sizeof title);
  EXPECT_STREQ(title, "Dolm-I");
  EXPECT_EQ(ps_close(a, nullptr), 0);
  EXPECT_TRUE(IsWindow(window));
  // A closed handle is refused with 2 while the other session stays open.
  EXPECT_EQ(ps_close(a, nullptr), 2);
  EXPECT_EQ(ps_close(b, nullptr), 0);
  EXPECT_FALSE(IsWindow(window));
}

TEST_F(Sessions, FailedOpensLeaveNothingBehind) {
  const LONG_PTR id = ps_create_displayID(1);
  // The given call of the named function is made to fail, and the open must then return null with
  // this code.
  struct Case {
    const char* function;
    int call;
    DWORD flags;
    void* id;
    const char* code;
  };
  const Case cases[] = {
      {"LocalAlloc", 1, 0, nullptr, "21"},                // the session
      {"LocalAlloc", 2, 0, nullptr, "21"},                // the name copy
      {"LocalAlloc", 3, 0, nullptr, "21"},                // the session's own block
      {"LocalAlloc", 4, 0, nullptr, "21"},                // the feedback area
      {"LocalAlloc", 4, PS_OPEN_DISPLAY, nullptr, "21"},  // the display block's partition count
      {"CreateWindowExA", 1, 0, nullptr, "10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.function << " " << c.call << " flags " << c.flags);
    ZunTestFailCall(c.function, c.call, ERROR_NOT_ENOUGH_MEMORY);
    WORD rc = 0;
    // A real name is passed so that the allocation for its copy takes place and can be made to
    // fail.
    EXPECT_EQ(ps_open("name.env", c.flags, &rc, c.id), nullptr);
    EXPECT_EQ(code(rc), c.code);
    EXPECT_EQ(hiddenWindow(), nullptr);
    ZunTestClearFailures();
  }
  // Without the web library the display engine opens the session itself;
  // its close leaves nothing either.
  switchWeb(false);
  WORD rc = 0;
  void* session = ps_open("window.wdf", PS_OPEN_DISPLAY, &rc, nullptr);
  // Either outcome is accepted here; what counts is that no window remains.
  if (session) {
    EXPECT_EQ(ps_close(session, &rc), 0);
  }
  EXPECT_EQ(hiddenWindow(), nullptr);
  // The rest of the suite expects the web libraries to be on.
  switchWeb(true);
  EXPECT_EQ(ps_release_idata(asId(id)), 0);
}

// The hidden window's record that cannot be had fails the window and sets
// the process's failure flag for good: in a child process.
TEST_F(Sessions, AHiddenWindowWithoutItsRecordFailsTheOpen) {
  // This style starts the test program afresh for the child, so the lasting failure flag never
  // reaches the process that runs the other tests. The child exits with 0 only if the open was
  // refused, the code is "10" and no window is left.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const LONG_PTR id = ps_create_displayID(1);
        ZunTestFailCall("LocalAlloc", 4, ERROR_NOT_ENOUGH_MEMORY);
        WORD rc = 0;
        const bool refused = ps_open("name.env", PS_OPEN_DISPLAY, &rc, asId(id)) == nullptr;
        std::_Exit(refused && code(rc) == "10" && !hiddenWindow() ? 0 : 3);
      },
      testing::ExitedWithCode(0), "");
}

// Uses a module with a file name of its own, so the load really runs its start code and the copy
// already in use is not disturbed.
TEST_F(Sessions, ARefusedClassFailsTheLoad) {
  setenv("ZUN_MODULE_PATH", MI00_WEB_DIR, 1);
  ZunTestFailCall("RegisterClassA", 1, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(LoadLibraryA("Q9TVMI0T.DLL"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DLL_INIT_FAILED));
  ZunTestClearFailures();
  // With the failure cleared the same load succeeds, so the refused attempt has left nothing that
  // blocks it.
  HMODULE copy = LoadLibraryA("Q9TVMI0T.DLL");
  ASSERT_NE(copy, nullptr) << GetLastError();
  WNDCLASSA wc{};
  EXPECT_TRUE(GetClassInfoA(nullptr, "Q9TVMI0T", &wc));  // named after its own file
  EXPECT_EQ(wc.style & CS_GLOBALCLASS, CS_GLOBALCLASS);
  // Every window of the class has room for one pointer.
  EXPECT_EQ(wc.cbWndExtra, int(sizeof(void*)));
  EXPECT_TRUE(FreeLibrary(copy));
  // Unloading must take the class away again.
  EXPECT_FALSE(GetClassInfoA(nullptr, "Q9TVMI0T", &wc));
}

TEST_F(Sessions, HandlesAndCodes) {
  WORD rc = 0;
  void* s = ps_open(nullptr, 0, &rc, nullptr);
  ASSERT_NE(s, nullptr);
  // The address of a local variable stands for a handle that was never given out; it must be
  // refused with 2.
  int stranger = 0;
  EXPECT_EQ(ps_get_return_code(&stranger), 2);
  EXPECT_EQ(ps_set_format(&stranger, "X"), 2);
  EXPECT_EQ(ps_set_endproc(s, nullptr, 0), 2);  // display sessions only
  EXPECT_EQ(ps_set_window(s, nullptr), 0);
  // Filled with other characters first, so the comparison with five zeros shows that the call
  // wrote them.
  char attention[5] = "xxxx";
  EXPECT_EQ(ps_get_attention(s, attention), 0);
  EXPECT_EQ(std::memcmp(attention, "\0\0\0\0\0", 5), 0);
  EXPECT_EQ(ps_write(s, 0, nullptr, "0123456789abcdef", 0), 1);
  EXPECT_EQ(ps_get_return_code(s), 0x3232);  // "22" as c0 x 256 + c1
  EXPECT_EQ(ps_close(s, nullptr), 0);
  EXPECT_EQ(ps_get_return_code(s), 2);
}

}  // namespace
