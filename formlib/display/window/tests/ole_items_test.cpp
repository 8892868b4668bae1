// OLE 1 client items with the fake client library (outside/olecli32): the
// names of linked objects, change notices routed as code 208, drawing into
// the item, activation and the wait for release, the stream transfers in
// chunks, and every call without the library.
#include <sys/stat.h>

#include <fstream>

#include "raster_fixture.h"
#include "w32base/testapi.h"

namespace {

using md10_test::dispatched;
using md10_test::ModulePath;
using md10_test::Raster;
using md10_test::Session;
using md10_test::shell;

// The signatures of the fake library's control entries. They are bound by name at run time, so the
// compiler can't check them against the library.
typedef void (*Busy)(int);
typedef int (*Notify)(void*, int);
typedef void (*Last)(char*, char*, int, UINT*, int*);

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr UINT kProbeMessage = WM_USER + 7;
// Counts the probe messages that reached a window procedure, which shows that the wait dispatches
// messages and doesn't just remove them.
int gProbeMessages = 0;

LRESULT CALLBACK probeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kProbeMessage) ++gProbeMessages;
  return DefWindowProcA(window, message, wParam, lParam);
}

// The folder is made on the first call and its name kept. The result of mkdir is not looked at, as
// the folder may be left from an earlier run.
std::string folder() {
  static const std::string dir = [] {
    const std::string d = std::string(ZUN_TEST_OUT_DIR) + "/md10_ole";
    mkdir(d.c_str(), 0755);
    return d;
  }();
  return dir;
}

// A session titled ORDER whose folder holds the linked pictures, and an
// I/O window with 10 x 10-pixel cells.
class OleItems : public testing::Test {
 protected:
  void SetUp() override {
    SetWindowTextA(session_->frameWindow, "ORDER");
    session_->formDirectory = folder_.data();
    session_->drawing.colours[MD_COLOUR_BACKGROUND] = kWhite;
    ShowWindow(session_->frameWindow, SW_SHOWNORMAL);
    block_ = session_.addIoWindow();
    // 240 x 160 pixels are 24 x 16 cells, which leaves room for an item of the default 20 x 10
    // cells.
    MoveWindow(block_->window, 0, 0, 240, 160, FALSE);
    block_->draw.window = block_->window;
    block_->cellWidth = 10;
    block_->cellHeight = 10;
    // With the origin at 1, an item in column 1 and row 1 begins at pixel (0, 0).
    block_->originColumn = 1;
    block_->originLine = 1;
    // The sizes matter below: 60 x 40 fits an item exactly, 400 x 100 is too wide and has to be
    // scaled.
    shell("convert -size 60x40 gradient:red-blue -type TrueColor BMP3:'" + folder() + "/small.bmp'");
    shell("convert -size 400x100 xc:lime -type TrueColor BMP3:'" + folder() + "/wide.bmp'");
    md10_test::EngineEnvironment::installRecorders();
    // Cleared last, so that calls caused by setting up the windows don't count in the tests.
    dispatched().clear();
  }
  void TearDown() override {
    // The objects go before the client they were made with. Items that no test used are deleted
    // too, which must do no harm.
    for (MdPictureItem& it : items_) MdwDeleteOleItem(block_, &it);
    MdwFreeOleClient(session_.get());
  }
  // Hands out the next of the four items without checking, so a test can take four at most.
  MdPictureItem* item(BYTE flags = MD_ITEM_FLAG_OWN_SIZE) {
    MdPictureItem& it = items_[used_++];
    std::memcpy(it.links.tag, "PICT", 4);
    it.column = 1;
    it.row = 1;
    it.columns = 20;
    it.rows = 10;
    it.flags = flags;
    it.background = MD_INDEX_BACKGROUND;
    return &it;
  }
  // Null until the first link has loaded the library, so the tests bind its entries after
  // MdwCreateOleLink.
  HMODULE library() const { return GetModuleHandleA("olecli32.dll"); }
  // There are two levels: the item's own record, and the library's object inside it. Without the
  // library the record is there and the object is null.
  void* objectOf(MdPictureItem* it) const { return it->ole.object ? it->ole.object->object : nullptr; }

  Session session_{6};
  std::string folder_ = folder();
  PCT* block_ = nullptr;
  MdPictureItem items_[4]{};
  int used_ = 0;
};

// The library, once loaded, stays for the process: a child process of its
// own shows the calls without it.
TEST_F(OleItems, WithoutTheLibraryLinksAreDoneWithoutAnObject) {
  // In this style the child starts the test program afresh, so a library loaded by an earlier test
  // is not in it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The parent sees just the exit code of the steps, and 0 is the one that passes. Making the
  // link, activating and waiting all succeed without an object, drawing answers -1, and a file
  // that doesn't exist gives -5.
  EXPECT_EXIT(std::_Exit(zun_test::stepsInChild([&] {
                ModulePath none("no_such_folder");
                MdPictureItem* it = item();
                EXPECT_EQ(MdwCreateOleLink(block_, it, "small.bmp"), 0);
                ASSERT_NE(it->ole.object, nullptr);
                EXPECT_EQ(objectOf(it), nullptr);
                EXPECT_EQ(MdwDrawOleItem(block_, it, it->flags), -1);
                EXPECT_EQ(MdwActivateOleItem(it, block_, 0), 0);
                EXPECT_EQ(MdwWaitForRelease(nullptr), 0);
                EXPECT_EQ(MdwDeleteOleItem(block_, it), 0);
                EXPECT_EQ(it->ole.object, nullptr);
                // A file that is not there is no link.
                EXPECT_EQ(MdwCreateOleLink(block_, item(), "missing.bmp"), -5);
              })),
              testing::ExitedWithCode(0), "");
}

TEST_F(OleItems, TheThirdObjectOfOrderIsNamedOrder003AndLaterNoticesRoute208) {
  ModulePath ole("ole");
  MdPictureItem* its[3] = {item(), item(), item()};
  for (MdPictureItem* it : its) ASSERT_EQ(MdwCreateOleLink(block_, it, "small.bmp"), 0);
  ASSERT_NE(library(), nullptr);
  char name[64], className[64];
  UINT verb = 0;
  int render = 0;
  // Asks the fake library for the last call's values; both text buffers must have the one size
  // passed.
  MdwBindEntry<Last>(library(), "ZunSimOleLast")(name, className, sizeof name, &verb, &render);
  EXPECT_STREQ(name, "ORDER #003");
  EXPECT_STREQ(className, "ORDER");
  EXPECT_EQ(render, 1);  // rendered for drawing
  // Sends a notice as the library would, through the callback the engine registered.
  auto notify = MdwBindEntry<Notify>(library(), "ZunSimOleNotify");
  void* object = objectOf(its[1]);
  // The first change notice only marks the object ready.
  EXPECT_EQ(notify(object, MD_OLE_CHANGED), 1);
  EXPECT_TRUE(dispatched().empty());
  EXPECT_EQ(notify(object, 1), 1);  // not a change
  EXPECT_EQ(notify(object, MD_OLE_CHANGED), 1);
  EXPECT_EQ(notify(object, MD_OLE_CHANGED), 1);
  // Four notices, two calls: the first change marked the object ready, and the notice with code 1
  // was no change.
  ASSERT_EQ(dispatched().size(), 2u);
  for (const auto& d : dispatched()) {
    EXPECT_EQ(d.code, MD_CODE_OLE);
    EXPECT_EQ(d.block, block_);
    EXPECT_EQ(d.copy.body.key.requestClass, MD_CLASS_EVENT);
    EXPECT_EQ(d.copy.body.key.routing, 0);
    EXPECT_EQ(d.copy.body.key.eventCode, MD_CODE_OLE);
    // The event carries the item's address, which tells the form which of its three objects
    // changed.
    EXPECT_EQ(d.copy.body.event.x, reinterpret_cast<LONG_PTR>(its[1]));
  }
}

TEST_F(OleItems, ObjectsAreDrawnAtTheirSizeOrScaledDownKeepingTheirAspect) {
  ModulePath ole("ole");
  // 60 x 40 in an item of its size: drawn as it is.
  MdPictureItem* small = item();
  // 6 x 4 cells of 10 pixels are 60 x 40, the size of the picture.
  small->columns = 6;
  small->rows = 4;
  ASSERT_EQ(MdwCreateOleLink(block_, small, "small.bmp"), 0);
  ASSERT_EQ(MdwDrawOleItem(block_, small, small->flags), 0);
  EXPECT_EQ(small->ole.drawnWidth, 60);
  EXPECT_EQ(small->ole.drawnHeight, 40);
  EXPECT_EQ(small->ole.fitMode, MD_FIT_TOP_LEFT);
  // Drawing the OLE item fills its memory bitmap; this second step brings the bitmap to the
  // window, where it can be saved.
  ASSERT_EQ(MdwDrawImageItem(block_, small), 0);
  const std::string png = md10_test::savedPng(block_->window, "md10_ole_small");
  const std::string cut = folder() + "/small_cut.png";
  shell("convert '" + png + "' -crop 60x40+0+0 +repage '" + cut + "'");
  // The metric counts the differing pixels, so 0 means identical. The tool writes it to the error
  // stream, hence the redirection.
  EXPECT_EQ(shell("compare -metric AE '" + cut + "' '" + folder() + "/small.bmp' null: 2>&1"), "0");
  // 400 x 100 in a 200 x 100 item: 200 x 50, centred with the flag 0x10.
  MdPictureItem* wide = item(MD_ITEM_FLAG_CENTRED);
  ASSERT_EQ(MdwCreateOleLink(block_, wide, "wide.bmp"), 0);
  ASSERT_EQ(MdwDrawOleItem(block_, wide, wide->flags), 0);
  // The item is 200 x 100. The width allows a factor of 200 / 400 = 0.5 and the height 100 / 100 =
  // 1; the smaller one is used for both, which gives 200 x 50.
  EXPECT_EQ(wide->ole.drawnWidth, 200);
  EXPECT_EQ(wide->ole.drawnHeight, 50);
  EXPECT_EQ(wide->ole.fitMode, MD_FIT_CENTRED);
  const HDC kept = wide->ole.memoryDc;
  ASSERT_EQ(MdwDrawOleItem(block_, wide, wide->flags), 0);
  EXPECT_EQ(wide->ole.memoryDc, kept);  // the same size keeps its bitmap
  ASSERT_EQ(MdwDrawImageItem(block_, wide), 0);
  const md10_test::Box b = md10_test::trimmedBox(md10_test::savedPng(block_->window, "md10_ole_wide"), 0, 0, 240, 160);
  // Centring leaves (100 - 50) / 2 = 25 pixels above the picture. The small one drawn earlier at
  // the top must be gone, or the box would begin at 0.
  EXPECT_EQ(b.width, 200);
  EXPECT_EQ(b.height, 50);
  EXPECT_EQ(b.x, 0);
  EXPECT_EQ(b.y, 25);
}

TEST_F(OleItems, ActivationPassesTheVerbAndTheWaitKeepsMessagesFlowing) {
  ModulePath ole("ole");
  MdPictureItem* it = item();
  ASSERT_EQ(MdwCreateOleLink(block_, it, "small.bmp"), 0);
  auto busy = MdwBindEntry<Busy>(library(), "ZunSimOleBusy");
  WNDCLASSA probeClass{};
  probeClass.lpfnWndProc = probeProc;
  probeClass.lpszClassName = "md10_ole_probe";
  RegisterClassA(&probeClass);
  HWND probe = CreateWindowExA(0, "md10_ole_probe", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  // Each busy answer takes one message of the thread, as a server's
  // traffic would come in.
  gProbeMessages = 0;
  // Posted before the call, so they are waiting in the queue when the busy answers begin; three
  // answers take three messages.
  for (int i = 0; i < 3; ++i) PostMessageA(probe, kProbeMessage, 0, 0);
  busy(3);
  EXPECT_EQ(MdwActivateOleItem(it, block_, 3), 0);
  UINT verb = 0;
  int render = 0;
  char name[64], className[64];
  MdwBindEntry<Last>(library(), "ZunSimOleLast")(name, className, sizeof name, &verb, &render);
  EXPECT_EQ(verb, 3u);
  EXPECT_EQ(gProbeMessages, 3);
  // A quit taken during the wait ends it and is there again for the
  // application's own loop.
  PostQuitMessage(7);
  // More busy answers than needed, so it is the quit message that ends the wait and the call
  // answers -1.
  busy(5);
  EXPECT_EQ(MdwActivateOleItem(it, block_, 1), -1);
  // Takes back the busy answers still left, so that deleting the item in TearDown doesn't meet
  // them.
  busy(0);
  MSG message{};
  // Looks for the quit message alone; its exit code 7 must have been kept.
  ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(message.wParam, 7u);
  DestroyWindow(probe);
}

TEST(OleStreams, LongTransfersGoInChunksOf61440) {
  const std::string path = folder() + "/stream.bin";
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  MdOleStreamRecord stream{};
  // The stream record keeps the file handle as an int, so it is narrowed by way of an integer of
  // pointer size.
  stream.file = static_cast<int>(reinterpret_cast<uintptr_t>(file));
  std::vector<BYTE> data(100000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i * 7);
  ZunTestResetCallCounts();
  EXPECT_EQ(MdwWriteStream(&stream, data.data(), 100000), 100000u);
  // 100,000 bytes are one chunk of 61,440 and a rest of 38,560, so two calls. The counts are reset
  // before each transfer that is measured.
  EXPECT_EQ(ZunTestCallCount("WriteFile"), 2);
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  std::vector<BYTE> back(100000);
  ZunTestResetCallCounts();
  EXPECT_EQ(MdwReadStream(&stream, back.data(), 100000), 100000u);
  EXPECT_EQ(ZunTestCallCount("ReadFile"), 2);
  EXPECT_EQ(back, data);
  // Up to 65,535 bytes go in one transfer; a short chunk ends a long one.
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  ZunTestResetCallCounts();
  EXPECT_EQ(MdwReadStream(&stream, back.data(), 65535), 65535u);
  EXPECT_EQ(ZunTestCallCount("ReadFile"), 1);
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  // Makes one read return just 1,000 bytes. The transfer takes that as the end and answers what it
  // has, without asking for a second chunk.
  ZunTestShortReadFile(1, 1000);
  EXPECT_EQ(MdwReadStream(&stream, back.data(), 100000), 1000u);
  CloseHandle(file);
  stream.file = -1;
  // With -1 for the file nothing is read, and the answer is 0 bytes.
  EXPECT_EQ(MdwReadStream(&stream, back.data(), 10), 0u);
}

TEST(OleClient, TheCallbacksAreExportsOfTheEngineByOrdinal) {
  HMODULE engine = LoadLibraryA("Q9TVMD10.DLL");
  ASSERT_NE(engine, nullptr);
  const struct {
    int ordinal;
    const char* name;
  } exports[] = {{27, "MdwOleCallBack"}, {28, "MdwReadStream"}, {29, "MdwWriteStream"}};
  for (const auto& e : exports) {
    // GetProcAddress takes an ordinal in place of the name pointer when the high part is zero.
    // Both ways must lead to the same address, so neither the number nor the name can move alone.
    const FARPROC byOrdinal = GetProcAddress(engine, reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(e.ordinal)));
    ASSERT_NE(byOrdinal, nullptr) << e.name;
    EXPECT_EQ(byOrdinal, GetProcAddress(engine, e.name)) << e.name;
  }
  FreeLibrary(engine);
}

TEST(OleClient, RecordsAreMadeOnceASessionAndFreed) {
  Session session{1};
  // Before the records exist there is nothing to free, and the answer is -1.
  EXPECT_EQ(MdwFreeOleClient(session.get()), -1);
  ASSERT_EQ(MdwInitOleClient(session.get()), 0);
  void* client = session->drawing.oleClient;
  ASSERT_EQ(MdwInitOleClient(session.get()), 0);
  // A second call succeeds but keeps the records of the first.
  EXPECT_EQ(session->drawing.oleClient, client);
  // The session holds handles of global memory, not pointers, so each record is locked to be read
  // and unlocked again before the client is freed.
  auto* record = static_cast<MdOleClientRecord*>(GlobalLock(static_cast<HGLOBAL>(client)));
  EXPECT_EQ(record->table->callBack, &MdwOleCallBack);
  GlobalUnlock(static_cast<HGLOBAL>(client));
  auto* stream = static_cast<MdOleStreamRecord*>(GlobalLock(static_cast<HGLOBAL>(session->drawing.oleStream)));
  EXPECT_EQ(stream->table->get, &MdwReadStream);
  EXPECT_EQ(stream->table->put, &MdwWriteStream);
  GlobalUnlock(static_cast<HGLOBAL>(session->drawing.oleStream));
  EXPECT_EQ(MdwFreeOleClient(session.get()), 0);
  EXPECT_EQ(session->drawing.oleClient, nullptr);
}

}  // namespace
