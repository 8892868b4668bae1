// Control records of the session window through the display API, on a
// session of two partitions: the status line and the title, the frame's
// place and show state, the active partition, the frame handle, device
// input, form entries, page keys and the scroll target, sounds, key
// definitions and masks, the key enable mask, menus of the session and of
// an I/O window, and the clearing of image items.
#include "frame_controls.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <tuple>

#include "display_api.h"
#include "event_queue.h"
#include "forms_fixture.h"
#include "frame_dispatch.h"
#include "window_events.h"
#include "io_controls.h"
#include "navigation.h"
#include "read_completion.h"
#include "q9tvmd10/q9tvmd10.h"
#include "w32user/sound.h"
#include "window_pixels.h"

namespace forms_test {
namespace {

std::string code(const MpFeedbackArea& f) { return std::string(f.returnCode, 2); }

const char kPlainForm[] = R"({"layout": 2, "edition": 9, "columns": 40, "lines": 12, "record": 30,
 "entries": [{"row": 1, "col": 1, "len": 8, "kind": 1, "type": 1}, {"row": 2, "col": 1, "text": "NAME"}]})";
const char kKeyForm[] = R"({"layout": 2, "edition": 9, "columns": 40, "lines": 12, "record": 30,
 "entries": [{"row": 1, "col": 1, "len": 8, "kind": 1, "type": 1}],
 "keys": [{"code": 114, "flags": 8, "name": "PF03"}, {"code": 115, "flags": 8, "name": "PF04"},
          {"code": 116, "flags": 8, "name": "PF05"}]})";
const char kFirstKeyForm[] = R"({"layout": 1, "edition": 6, "columns": 40, "lines": 12, "record": 10,
 "entries": [{"row": 1, "col": 1, "len": 4, "kind": 1, "type": 1}], "partitions": [{"io": [0], "const": []}],
 "keys": [{"code": 114, "flags": 8, "name": "PF03"}]})";
// A field-number form of a text field and an image item.
const char kImageForm[] = R"({"layout": 1, "edition": 6, "columns": 40, "lines": 8, "record": 56, "h28": 8,
 "fields": true, "entries": [
  {"row": 1, "col": 2, "len": 10, "kind": 1, "type": 2},
  {"row": 2, "col": 2, "len": 40, "kind": 4, "type": 2, "fflag": 2, "linewidth": 8}],
 "partitions": [{"io": [0, 1], "const": []}]})";

std::string takeSounds() {
  char text[512] = {};
  ZunTestTakeSoundRecord(text, sizeof text);
  return text;
}

class FrameControls : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Kept loaded, as the other record-code tests do.
    static HMODULE held = LoadLibraryA("Q9TVICNV.DLL");
    ASSERT_NE(held, nullptr);
    writeForm("FCPLAIN", kPlainForm);
    writeForm("FCKEYS", kKeyForm);
    writeForm("FCKEYS2", kKeyForm);
    writeForm("FCFIRST", kFirstKeyForm);
    writeForm("FCIMAGE", kImageForm);
    setenv("ZUN_MODULE_PATH", MD10_TEST_MODULES "/menus", 1);
  }
  static void TearDownTestSuite() { unsetenv("ZUN_MODULE_PATH"); }
  void TearDown() override { close(); }

  void open(const std::string& extra = "", const char* ownForm = nullptr, BYTE codeType = 1) {
    notify_ = CreateWindowExA(0, "STATIC", "notify", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    const std::string file = formFolder() + "/controls.wdi";
    std::ofstream(file, std::ios::binary) << "MEDDIR " << formFolder() << "\r\nMEDSUF NONE\r\n" << extra;
    DoldPartitionTable table{};
    table.count = 2;
    table.partitions[0] = {0x00, 0, 0, 0, 1, 1, 20, 10, 0, 0, 0, 0, {}, {}};
    table.partitions[1] = {0x00, 0, 0, 0, 21, 1, 20, 10, 0, 0, 0, 0, {}, {}};
    DoldOpenArea area{};
    area.codeType = codeType;
    area.partitionTable = &table;
    area.notifyWindow = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(notify_));
    MpFeedbackArea f{};
    if (ownForm) std::memcpy(f.formName, ownForm, std::strlen(ownForm));
    session_ = DoldOpenEx(&area, &f, file.c_str(), nullptr);
    ASSERT_NE(session_, reinterpret_cast<WCT*>(-1)) << code(f);
  }
  void close() {
    if (session_ && session_ != reinterpret_cast<WCT*>(-1)) {
      MpFeedbackArea f{};
      EXPECT_EQ(DoldCloseEx(session_, &f), 0) << code(f);
    }
    session_ = nullptr;
    if (notify_) DestroyWindow(notify_);
    notify_ = nullptr;
  }
  // Every message waiting is dispatched; the completions are counted.
  int pump() {
    int done = 0;
    MSG msg{};
    for (int round = 0; round < 100 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++round) {
      DoldCompletion c{};
      if (msg.hwnd == notify_ && msg.message == MD_MSG_COMPLETION) {
        if (DoldJudgeEx(msg.hwnd, msg.message, msg.wParam, msg.lParam, &c) >= 0) ++done;
      } else {
        DispatchMessageA(&msg);
      }
    }
    return done;
  }
  static MpFeedbackArea request(const char* verb, const char* qualifier, WORD partition = 1, const char* form = "") {
    MpFeedbackArea f{};
    std::memcpy(f.recordKind, "CT", 2);
    std::memset(f.formName, ' ', 8);
    std::memcpy(f.formName, form, std::strlen(form));
    std::memset(f.recordName, ' ', 8);
    std::memcpy(f.verb, verb, 4);
    std::memcpy(f.parameter, qualifier, 2);
    f.partitionNumber = partition;
    return f;
  }
  // A control: the return code; completions in *done when asked.
  std::string control(MpFeedbackArea f, const void* record = nullptr, int* done = nullptr) {
    DoldWriteEx(session_, &f, const_cast<void*>(record));
    const int n = pump();
    if (done) *done = n;
    last_ = f;
    return code(f);
  }
  std::string control(const char* verb, const char* qualifier, const void* record = nullptr, WORD partition = 1,
                      int* done = nullptr) {
    return control(request(verb, qualifier, partition), record, done);
  }
  // A data write of a whole form to a partition.
  std::string write(const char* form, WORD partition, const std::string& record = "", char scope = 0, WORD field = 0) {
    MpFeedbackArea f{};
    std::memcpy(f.recordKind, "  ", 2);
    std::memset(f.formName, ' ', 8);
    std::memcpy(f.formName, form, std::strlen(form));
    std::memset(f.recordName, ' ', 8);
    if (!scope) std::memcpy(f.recordName, "@ALLF ", 6);
    f.scope = scope;
    f.fieldNumber = field;
    f.partitionNumber = partition;
    std::string data = record;
    DoldWriteEx(session_, &f, data.empty() ? nullptr : data.data());
    pump();
    return code(f);
  }
  PCT* window(WORD n) { return MdfFindPartition(session_, n); }
  // A read of every field of a form in a partition, its first step run;
  // its feedback area is read_.
  void startRead(const char* form, WORD partition, char scope = 0, WORD field = 0) {
    read_ = request("    ", "  ", partition, form);
    std::memcpy(read_.recordKind, "  ", 2);
    read_.scope = scope;
    read_.fieldNumber = field;
    std::memcpy(read_.recordName, "@ALLF ", 6);
    read_.callerWord = 0x5151;
    ASSERT_GE(DoldReadEx(session_, &read_, nullptr), 0) << code(read_);
    pump();
    ASSERT_TRUE(window(partition)->readFlags & MD_READ_ACCEPTED) << code(read_);
  }
  void cancelRead() {
    MpFeedbackArea cancel{};
    cancel.callerWord = read_.callerWord;
    EXPECT_EQ(DoldCancelEx(session_, &cancel, nullptr), 0) << code(cancel);
    pump();
    EXPECT_EQ(std::string(read_.keyName, 4), "RC00");
  }
  RECT frameRect() {
    RECT r{};
    GetWindowRect(session_->frameWindow, &r);
    return r;
  }

  WCT* session_ = nullptr;
  HWND notify_ = nullptr;
  MpFeedbackArea last_{};
  MpFeedbackArea read_{};
};

// A record of the window controls: flags, then four 16-bit values.
struct Place {
  WORD flags, x, y, width, height;
  WORD pad[3];
};

TEST_F(FrameControls, StatusLineAndTitleTexts) {
  open();
  const char status[] = "READY 42";
  ASSERT_EQ(control("#IDC", "  ", status), "00");
  EXPECT_EQ(std::string(session_->statusText, session_->statusTextLength), "READY 42");
  // The status line as it shows on the frame, read back by tesseract.
  const std::string png = formFolder() + "/status.png";
  ASSERT_TRUE(ZunTestSaveWindowPng(session_->frameWindow, png.c_str()));
  const std::string crop = png + ".strip.png";
  const int strip = session_->drawing.statusLineHeight + 6;
  ASSERT_EQ(std::system(("convert '" + png + "' -gravity south -crop 100%x" + std::to_string(strip) +
                         "+0+0 +repage -scale 400% -bordercolor white -border 20 '" + crop + "'")
                            .c_str()),
            0);
  EXPECT_NE(withoutBlanks(run("tesseract '" + crop + "' - --psm 6 -l eng 2>/dev/null")).find("READY42"),
            std::string::npos);

  const char title[] = "ORDERS";
  ASSERT_EQ(control("#TLC", "  ", title), "00");
  char shown[64] = {};
  GetWindowTextA(session_->frameWindow, shown, sizeof shown);
  EXPECT_STREQ(shown, "ORDERS");
  close();

  // A title that the window information gives stays; a status line it
  // turns off takes no text.
  open("TITLE FIXED\r\nINDICATE N\r\n");
  EXPECT_EQ(control("#TLC", "  ", title), "C2");
  GetWindowTextA(session_->frameWindow, shown, sizeof shown);
  EXPECT_STREQ(shown, "FIXED");
  EXPECT_EQ(control("#IDC", "  ", status), "FF");
  close();

  // An EUC session converts the title to the display code (iconv judges).
  open("", nullptr, 2);
  const std::string euc = run("printf '\\346\\227\\245\\346\\234\\254' | iconv -f UTF-8 -t EUC-JP");
  const std::string sjis = run("printf '\\346\\227\\245\\346\\234\\254' | iconv -f UTF-8 -t CP932");
  ASSERT_EQ(euc.size(), 4u);
  ASSERT_EQ(control("#TLC", "  ", euc.c_str()), "00");
  GetWindowTextA(session_->frameWindow, shown, sizeof shown);
  EXPECT_EQ(std::string(shown), sjis);
}

TEST_F(FrameControls, WindowQualifiersMoveSizeAndShowTheFrame) {
  open();
  const int cw = session_->cellWidth, pitch = session_->cellHeight + session_->lineSpacing;
  ASSERT_GT(cw, 0);
  // Moves in cells and in pixels.
  Place cells{0, 3, 2, 0, 0, {}};
  ASSERT_EQ(control("#WIN", "MV", &cells), "00");
  EXPECT_EQ(frameRect().left, 2 * cw);
  EXPECT_EQ(frameRect().top, 1 * session_->cellHeight);
  Place pixels{1, 50, 40, 0, 0, {}};
  ASSERT_EQ(control("#WIN", "MV", &pixels), "00");
  EXPECT_EQ(frameRect().left, 50);
  EXPECT_EQ(frameRect().top, 40);
  // Sizes: ten more columns and four more lines widen and heighten the
  // frame by as many cells.
  Place small{0, 0, 0, 20, 6, {}}, large{0, 0, 0, 30, 10, {}};
  ASSERT_EQ(control("#WIN", "SZ", &small), "00");
  const RECT a = frameRect();
  ASSERT_EQ(control("#WIN", "SZ", &large), "00");
  const RECT b = frameRect();
  EXPECT_EQ((b.right - b.left) - (a.right - a.left), 10 * cw);
  EXPECT_EQ((b.bottom - b.top) - (a.bottom - a.top), 4 * pitch);
  EXPECT_EQ(b.left, 50);
  Place both{1, 60, 70, 300, 200, {}};
  ASSERT_EQ(control("#WIN", "MS", &both), "00");
  EXPECT_EQ(frameRect().left, 60);
  EXPECT_EQ(frameRect().top, 70);

  // Maximised, a move is only remembered; the restore applies it.
  ASSERT_EQ(control("#WIN", "ZM"), "00");
  EXPECT_TRUE(IsZoomed(session_->frameWindow));
  const RECT zoomed = frameRect();
  Place later{1, 90, 80, 0, 0, {}};
  ASSERT_EQ(control("#WIN", "MV", &later), "00");
  EXPECT_EQ(frameRect().left, zoomed.left);
  EXPECT_EQ(frameRect().top, zoomed.top);
  ASSERT_EQ(control("#WIN", "UZ"), "00");
  EXPECT_FALSE(IsZoomed(session_->frameWindow));
  EXPECT_EQ(frameRect().left, 90);
  EXPECT_EQ(frameRect().top, 80);

  // Minimise, show and activate, hide, show.
  ASSERT_EQ(control("#WIN", "IC"), "00");
  EXPECT_TRUE(IsIconic(session_->frameWindow));
  ASSERT_EQ(control("#WIN", "AC"), "00");
  EXPECT_FALSE(IsIconic(session_->frameWindow));
  EXPECT_TRUE(IsWindowVisible(session_->frameWindow));
  ASSERT_EQ(control("#WIN", "HD"), "00");
  EXPECT_FALSE(IsWindowVisible(session_->frameWindow));
  // A restore while hidden does nothing; a maximise is remembered for the
  // next show.
  ASSERT_EQ(control("#WIN", "UZ"), "00");
  EXPECT_FALSE(IsWindowVisible(session_->frameWindow));
  ASSERT_EQ(control("#WIN", "ZM"), "00");
  EXPECT_FALSE(IsWindowVisible(session_->frameWindow));
  ASSERT_EQ(control("#WIN", "AC"), "00");
  EXPECT_TRUE(IsWindowVisible(session_->frameWindow));
  EXPECT_TRUE(IsZoomed(session_->frameWindow));
  // A move without its record.
  EXPECT_EQ(control("#WIN", "MV"), "CX");
}

TEST_F(FrameControls, ThePartitionRoundEnablesOneWindowAndTheReleaseAll) {
  open();
  ASSERT_EQ(write("FCPLAIN", 1), "00");
  ASSERT_EQ(write("FCPLAIN", 2), "00");
  int done = 0;
  ASSERT_EQ(control("#PAN", "AP", nullptr, 2, &done), "00");
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(IsWindowEnabled(window(1)->window));
  EXPECT_TRUE(IsWindowEnabled(window(2)->window));
  EXPECT_EQ(session_->activeIoWindow, window(2));
  EXPECT_EQ(reinterpret_cast<PCT*>(session_->ioWindows.first), window(2));
  EXPECT_NE(window(1)->stateFlags & 0x0008, 0u);  // waiting
  // "FC" on the waiting window enables every window again.
  ASSERT_EQ(control("#PAN", "FC", nullptr, 1), "00");
  EXPECT_TRUE(IsWindowEnabled(window(1)->window));
  EXPECT_EQ(window(1)->stateFlags & 0x0008, 0u);
  ASSERT_EQ(control("#PAN", "AP", nullptr, 1), "00");
  EXPECT_FALSE(IsWindowEnabled(window(2)->window));
  ASSERT_EQ(control("#PAN", "AR", nullptr, 1, &done), "00");
  EXPECT_EQ(done, 1);
  EXPECT_TRUE(IsWindowEnabled(window(1)->window));
  EXPECT_TRUE(IsWindowEnabled(window(2)->window));
  // The frame handle in the record.
  DWORD handle = 0;
  ASSERT_EQ(control("#WID", "  ", &handle), "00");
  EXPECT_EQ(handle, static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(session_->frameWindow)));
  EXPECT_EQ(session_->nodePool.freeCount, session_->nodePool.count);
}

// A device text in a heap block, remembered so that its free can be seen.
std::vector<void*>& deviceBlocks() {
  static std::vector<void*> blocks;
  return blocks;
}
WORD* deviceText(const char* text) {
  const size_t n = std::strlen(text);
  auto* block = static_cast<WORD*>(MdwHeapAlloc(2 * (n + 1)));
  for (size_t i = 0; i <= n; ++i) block[i] = static_cast<BYTE>(text[i]);
  deviceBlocks().push_back(block);
  return block;
}

TEST_F(FrameControls, DeviceInputReachesTheQueueOnlyWhileStarted) {
  deviceBlocks().clear();  // an earlier run's, freed with their counters
  open();
  auto queued = [&] { return listLength(session_->pibPools[0].busyList); };
  takeSounds();
  MdwSendDeviceText(session_, deviceText("4901234567894"), 2);
  EXPECT_EQ(queued(), 0);
  EXPECT_FALSE(takeSounds().empty());  // refused with the error tone
  ASSERT_EQ(control("BSTR", "  "), "00");
  MdwSendDeviceText(session_, deviceText("4901234567894"), 2);
  MdwSendDeviceText(session_, deviceText("123"), 2);
  ASSERT_EQ(queued(), 2);
  const BYTE* event = reinterpret_cast<MdEventNode*>(session_->pibPools[0].busyList.first)->event;
  WORD eventCode = 0, length = 0;
  std::memcpy(&eventCode, event + MD_EV_CODE, 2);
  std::memcpy(&length, event + MD_EV_STRING_LENGTH, 2);
  EXPECT_EQ(eventCode, MD_EVENT_DEVICE);
  EXPECT_EQ(event[MD_EV_INPUT_KIND], 2);
  EXPECT_EQ(length, 13);
  ASSERT_EQ(control("BCLR", "  "), "00");
  EXPECT_EQ(queued(), 0);
  EXPECT_TRUE(session_->deviceInputStarted);
  MdwSendDeviceText(session_, deviceText("77"), 1);
  EXPECT_EQ(queued(), 1);
  ASSERT_EQ(control("BSTP", "  "), "00");
  EXPECT_EQ(queued(), 0);
  MdwSendDeviceText(session_, deviceText("88"), 1);
  EXPECT_EQ(queued(), 0);
  // Every device text went back to the heap, taken or refused.
  const auto& freed = counters().freed;
  for (void* block : deviceBlocks()) EXPECT_NE(std::find(freed.begin(), freed.end(), block), freed.end());
}

// The simulated barcode reader's scans reach the queue only while device
// input is started.
TEST_F(FrameControls, BarcodeScansReachTheQueueOnlyWhileStarted) {
  setenv("ZUN_MODULE_PATH", MD10_TEST_MODULES "/barcode_full", 1);
  open("BCRPORT COM1\r\n");
  MdRequestNode event{};
  session_->stateFlags &= ~MD_WCT_ACTIVE;
  event.body.event.setKindAndClass(1, 0);
  MdwRouteRequest(MD_CODE_ACTIVATION, &event, session_, nullptr);
  ASSERT_TRUE(session_->deviceFlags & MD_DEVICE_BARCODE_OPEN);
  using Scan = void (*)(WORD, const char*);
  const auto scan = reinterpret_cast<Scan>(GetProcAddress(session_->barcodeDriver, "ZunSimBarcodeScan"));
  ASSERT_NE(scan, nullptr);
  auto queued = [&] { return listLength(session_->pibPools[0].busyList); };
  scan(session_->barcodePort, "4901234567894");
  EXPECT_EQ(MdwReadBarcode(session_), 0);
  EXPECT_EQ(queued(), 0);
  ASSERT_EQ(control("BSTR", "  "), "00");
  scan(session_->barcodePort, "4901234567894");
  EXPECT_EQ(MdwReadBarcode(session_), 0);
  ASSERT_EQ(queued(), 1);
  const BYTE* queuedEvent = reinterpret_cast<MdEventNode*>(session_->pibPools[0].busyList.first)->event;
  void* text = nullptr;
  std::memcpy(&text, queuedEvent + MD_EV_STRING, sizeof text);
  EXPECT_EQ(std::string(static_cast<const char*>(text), 13), "4901234567894");
  ASSERT_EQ(control("BSTP", "  "), "00");
  EXPECT_EQ(queued(), 0);
  event.body.event.setKindAndClass(2, 0);
  MdwRouteRequest(MD_CODE_ACTIVATION, &event, session_, nullptr);
  pump();
  close();
  setenv("ZUN_MODULE_PATH", MD10_TEST_MODULES "/menus", 1);
}

TEST_F(FrameControls, FormEntriesByNameAndKind) {
  open("MEDCNT 1\r\n");
  struct Case {
    const char* verb;
    const char* form;
    char kind;
    DWORD value;
    const char* expected;
  } cases[] = {
      {"#EVD", "ENTRY1", 'B', 7, "00"}, {"#EVD", "ENTRY1", 'T', 9, "00"},  // new, then updated
      {"#EVD", "ENTRY1", 'X', 1, "26"}, {"#EVD", "ENTRY2", 'B', 1, "D6"},  // bad kind; the pool is full
      {"#DVD", "ENTRY2", ' ', 0, "D7"}, {"#DVD", "ENTRY1", ' ', 0, "00"},  // none; removed
      {"#DVD", "ENTRY1", ' ', 0, "D7"}, {"#EVD", "ENTRY2", 'Q', 1, "26"},  // gone; a new one of a bad kind
      {"#EVD", "ENTRY2", 'T', 5, "00"},
  };
  for (const Case& c : cases) {
    MpFeedbackArea f = request(c.verb, "  ", 1, c.form);
    f.formEntryKind = c.kind;
    f.formEntryValue = c.value;
    EXPECT_EQ(control(f), c.expected) << c.verb << ' ' << c.form << ' ' << c.kind;
  }
  ASSERT_NE(session_->vdtPool.busyList.first, nullptr);
  const auto* e = reinterpret_cast<const MdFormEntry*>(session_->vdtPool.busyList.first);
  EXPECT_EQ(std::string(e->name.inlineName, 6), "ENTRY2");
  EXPECT_EQ(e->kind, 'T');
  EXPECT_EQ(e->value, 5u);
}

TEST_F(FrameControls, PageKeysScrollTargetAndKeyDefinitions) {
  open("WINPFK Y\r\nATTENENT Y\r\n", "FCKEYS");
  ASSERT_EQ(control("#OPG", "  ", "PF03PF04", 2), "00");
  EXPECT_TRUE(session_->pageKeyOn);
  EXPECT_EQ(session_->pageKeyCodes[0], 114);
  EXPECT_EQ(session_->pageKeyCodes[1], 115);
  EXPECT_EQ(session_->pageKeyWindow, window(2));
  // A name the key table lacks switches the mode off.
  ASSERT_EQ(control("#OPG", "  ", "PF03PF99", 2), "00");
  EXPECT_FALSE(session_->pageKeyOn);

  const WORD values[4] = {5, 6, 0, 3};
  ASSERT_EQ(control("#OSC", "  ", values, 1), "00");
  EXPECT_TRUE(session_->scrollTargetOn);
  EXPECT_EQ(session_->scrollTargetWindow, window(1));
  EXPECT_EQ(session_->scrollTargetValues[0], 5);
  EXPECT_EQ(session_->scrollTargetValues[1], 6);
  EXPECT_EQ(session_->scrollLineAmount, 4);
  EXPECT_EQ(session_->scrollPageAmount, 3);
  // A window number above the number of windows: off. (The API refuses a
  // number that names no window first, so the handler is called directly.)
  MpFeedbackArea beyond = request("#OSC", "  ", 3);
  MdRequestNode node{};
  node.body.key = {MD_CLASS_CONTROL, 0x11, {{10, 0}}, 0};
  node.body.request.feedbackArea = &beyond;
  node.body.request.recordArea = const_cast<WORD*>(values);
  MdfSetScrollTarget(session_, &node);
  EXPECT_FALSE(session_->scrollTargetOn);

  WORD definitions[8] = {2, 0, 0, 0};
  ASSERT_EQ(control("#SKY", "  ", definitions), "00");
  EXPECT_EQ(window(1)->keyDefinitions, definitions);
  EXPECT_EQ(window(2)->keyDefinitions, definitions);
  definitions[0] = 0;
  ASSERT_EQ(control("#SKY", "  ", definitions), "00");
  EXPECT_EQ(window(1)->keyDefinitions, nullptr);
}

// The page keys of "#OPG" turn the page window's pages when a function-key
// read takes them.
TEST_F(FrameControls, PageKeysOfAFunctionKeyReadTurnThePage) {
  writeForm("FCPAGES", R"({"layout": 1, "edition": 6, "columns": 20, "lines": 6, "record": 18, "h28": 8,
    "fields": true, "entries": [{"row": 1, "col": 2, "len": 6, "kind": 1, "type": 2},
      {"row": 2, "col": 2, "len": 6, "kind": 1, "type": 2, "page": 2}],
    "partitions": [{"io": [0, 1], "const": []}]})");
  open("WINPFK Y\r\nATTENENT Y\r\n", "FCKEYS");
  ASSERT_EQ(write("FCPAGES", 1, "   FIRST    SECOND", 'A', 9999), "00");
  ASSERT_EQ(window(1)->pageCount, 2);
  ASSERT_EQ(control("#OPG", "  ", "PF03PF04", 1), "00");
  struct KeyList {
    WORD count;
    char entries[2][8];
  } static const keys{2, {"PF03", "PF04"}};
  struct Case {
    WORD key;
    const char* code;
    char indicator;
    WORD page;
  } cases[] = {{115, "00", 'P', 2}, {115, "E1", ' ', 2}, {114, "00", 'P', 1}, {114, "E1", ' ', 1}};
  for (const Case& c : cases) {
    MpFeedbackArea f{};
    std::memcpy(f.recordKind, "FK", 2);
    std::memset(f.formName, ' ', 8);
    std::memcpy(f.formName, "FCKEYS", 6);
    std::memset(f.recordName, ' ', 8);
    f.partitionNumber = 1;
    f.keyList = &keys;
    ASSERT_EQ(DoldReadEx(session_, &f, nullptr), 1) << code(f);
    MdRequestNode key{};
    key.body.event.x = c.key;
    MdwRouteRequest(MD_CODE_KEY, &key, session_, nullptr);
    EXPECT_EQ(pump(), 1) << c.key;
    EXPECT_EQ(code(f), c.code) << c.key;
    EXPECT_EQ(f.pageIndicator, c.indicator) << c.key;
    EXPECT_EQ(window(1)->currentPage, c.page) << c.key;
  }
}

TEST_F(FrameControls, BuzzerVerbsSoundTheirToneAndLength) {
  open();
  struct Case {
    const char* verb;
    const char* sound;  // with the session inactive; the "BZ" verbs sound only while it is active
  } cases[] = {
      {"#B1 ", "beep 976 150"},
      {"#B12", "beep 976 70"},
      {"#B2 ", "beep 592 150"},
      {"#B22", "beep 592 70"},
      {"#B3 ", "beep 784 150"},
      {"#B32", "beep 784 70"},
      {"BZ1 ", ""},
      {"BZ32", ""},
  };
  session_->stateFlags &= ~MD_WCT_ACTIVE;
  takeSounds();
  for (const Case& c : cases) {
    ASSERT_EQ(control(c.verb, "  "), "00") << c.verb;
    const std::string s = takeSounds();
    EXPECT_EQ(s.substr(0, s.find('\n')), c.sound) << c.verb;
  }
  session_->stateFlags |= MD_WCT_ACTIVE;
  const struct {
    const char* verb;
    const char* sound;
  } active[] = {{"BZ1 ", "beep 976 150"}, {"BZ12", "beep 976 70"},  {"BZ2 ", "beep 592 150"},
                {"BZ22", "beep 592 70"},  {"BZ3 ", "beep 784 150"}, {"BZ32", "beep 784 70"}};
  for (const auto& c : active) {
    ASSERT_EQ(control(c.verb, "  "), "00") << c.verb;
    const std::string s = takeSounds();
    EXPECT_EQ(s.substr(0, s.find('\n')), c.sound) << c.verb;
  }
}

TEST(KeyMaskBits, TrappedKeyCodesSelectTheirKeyAndShiftState) {
  struct Case {
    const char* code;
    bool found;
    WORD index;
    BYTE bit;
  } cases[] = {
      {"EF00", true, 241, 0x80},
      {"EF08", true, 249, 0x80},
      {"EF09", true, 122, 0x80},
      {"ED00", true, 256 + 32, 0x80},
      {"EF49", true, 125, 0x02},         // the confirm key in shift state 2
      {"ED0X", true, 256 + 65, 0x80},    // 'A'
      {"EDGC", true, 256 + 0xB1, 0x01},  // 0xB1 in shift state 1
      {"EX00", false, 0, 0},
      {"EFZZ", false, 0, 0},
      {"EF0W", false, 0, 0},
      {"EF0a", false, 0, 0},
  };
  for (const Case& c : cases) {
    WORD index = 0;
    BYTE bit = 0;
    EXPECT_EQ(MdfKeyMaskBit(c.code, &index, &bit), c.found) << c.code;
    if (!c.found) continue;
    EXPECT_EQ(index, c.index) << c.code;
    EXPECT_EQ(bit, c.bit) << c.code;
  }
}

int bitsOf(const BYTE* mask, size_t n) {
  int bits = 0;
  for (size_t i = 0; i < n; ++i) bits += __builtin_popcount(mask[i]);
  return bits;
}

TEST_F(FrameControls, EnableKeysSetsTheBitsOfItsCodes) {
  open();
  std::memset(session_->keyMask, 0xFF, sizeof session_->keyMask);
  ASSERT_EQ(control("#EKY", "  ", "EF00    "), "00");
  EXPECT_EQ(bitsOf(session_->keyMask, 512), 1);
  EXPECT_EQ(session_->keyMask[241], 0x80);
  // Codes that name no key are skipped.
  ASSERT_EQ(control("#EKY", "  ", "EF09ED00XXXXEFZZEF49    EF01"), "00");
  EXPECT_EQ(bitsOf(session_->keyMask, 512), 3);
  EXPECT_EQ(session_->keyMask[122], 0x80);
  EXPECT_EQ(session_->keyMask[256 + 32], 0x80);
  EXPECT_EQ(session_->keyMask[125], 0x02);
}

// A key list record: a count, 2 bytes not used, 4-character names.
struct KeyNames {
  WORD count;
  WORD unused;
  char names[3][4];
};

BYTE keyFlags(const BYTE* definition, const MdFormWork* work, int entry) {
  MdFormView view;
  EXPECT_EQ(MdfFormViewOf(definition, work, &view), 0);
  return view.terms[MD_TERM_KEYS].data[1 + entry * MD_KEY_ENTRY + 1];
}

MEDT* cached(WCT* session, const char* name) {
  for (MdListHead* l : {&session->registeredForms, &session->keptForms, &session->ordinaryForms, &session->formsInUse})
    for (MdListLinks* n = l->first; n; n = n->next)
      if (MdfFormKeyMatches(reinterpret_cast<MEDT*>(n), name, nullptr)) return reinterpret_cast<MEDT*>(n);
  return nullptr;
}

TEST_F(FrameControls, KeyMasksOnTheOwnFormAndOnCachedForms) {
  open("ATTENENT Y\r\n", "FCKEYS");
  const auto* own = static_cast<const BYTE*>(session_->ownFormDefinition);
  const auto* ownWork = static_cast<const MdFormWork*>(session_->ownFormWork);
  const KeyNames two{2, 0, {{'P', 'F', '0', '3'}, {'P', 'F', '0', '5'}}};
  int done = 0;
  ASSERT_EQ(control(request("MASK", "ON", 1, "FCKEYS"), &two, &done), "00");
  EXPECT_EQ(done, 1);
  EXPECT_EQ(keyFlags(own, ownWork, 0), 0x48);
  EXPECT_EQ(keyFlags(own, ownWork, 1), 0x08);
  EXPECT_EQ(keyFlags(own, ownWork, 2), 0x48);
  ASSERT_EQ(control(request("MASK", "OF", 1, "FCKEYS"), &two), "00");
  EXPECT_EQ(keyFlags(own, ownWork, 0), 0x08);

  // Another form is read for the request, masked, and parked in the cache.
  ASSERT_EQ(cached(session_, "FCKEYS2"), nullptr);
  ASSERT_EQ(control(request("MASK", "ON", 1, "FCKEYS2"), &two), "00");
  MEDT* form = cached(session_, "FCKEYS2");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(keyFlags(form->definition, form->work, 0), 0x48);
  EXPECT_EQ(keyFlags(form->definition, form->work, 1), 0x08);
  // "##PF" and "##PN" name one key of the form's variable-length key
  // list: a form with only the 6-byte table has none for them.
  MpFeedbackArea pf = request("PF04", "  ", 1, "FCKEYS2");
  std::memcpy(pf.recordKind, "PF", 2);
  EXPECT_EQ(control(pf), "FA");
  EXPECT_EQ(keyFlags(form->definition, form->work, 1), 0x08);
  // Forms of the first layout kind have no key list for them.
  MpFeedbackArea first = request("PF03", "  ", 1, "FCFIRST");
  std::memcpy(first.recordKind, "PF", 2);
  EXPECT_EQ(control(first), "FA");
  // A form that does not exist.
  EXPECT_EQ(control(request("MASK", "ON", 1, "FCNONE"), &two), "22");
  EXPECT_EQ(session_->nodePool.freeCount, session_->nodePool.count);
}

// The key lists behind a form's key table entries, as the test forms
// write them: the variable-length list's flags by entry, the extended
// table's by entry.
struct KeyListFlags {
  std::vector<BYTE> variable, extended;
};
KeyListFlags keyListFlags(const MEDT* form) {
  MdFormView view;
  EXPECT_EQ(MdfFormViewOf(form->definition, form->work, &view), 0);
  const MdTerm& t = view.terms[MD_TERM_KEYS];
  DWORD at = 1 + t.data[0] * MD_KEY_ENTRY;
  KeyListFlags flags;
  const DWORD variable = DWORD(t.data[at]) << 8 | t.data[at + 1];
  at += 2;
  for (DWORD end = at + variable; at < end; at += t.data[at]) flags.variable.push_back(t.data[at + 2]);
  const DWORD extended = DWORD(t.data[at]) << 8 | t.data[at + 1];
  at += 2;
  for (DWORD end = at + extended; at < end; at += 8) flags.extended.push_back(t.data[at + 2]);
  return flags;
}

// "##PF"/"##PN" mark the function key of the second kind's variable-length
// key list; "MASK" marks the 6-byte table's first entry of a name, every
// entry of the extended key table, and the variable-length list.
TEST_F(FrameControls, KeyMasksReachTheKeyListAndTheExtendedKeyTable) {
  writeForm("FCVLIST", R"({"layout": 2, "edition": 9, "columns": 40, "lines": 12, "record": 30,
   "entries": [{"row": 1, "col": 1, "len": 8, "kind": 1, "type": 1}],
   "keys": [{"code": 114, "flags": 8, "name": "PF03"}, {"code": 115, "flags": 8, "name": "PF04"}],
   "keylist": [{"code": 115, "flags": 128, "name": "PF04", "label": "NEXT"},
               {"code": 116, "flags": 0, "name": "PF04", "label": "SHOWN"},
               {"code": 114, "flags": 128, "name": "PF03", "label": "BACK"}]})");
  writeForm("FCEXTKEY", R"({"layout": 1, "edition": 6, "columns": 40, "lines": 12, "record": 10,
   "entries": [{"row": 1, "col": 1, "len": 4, "kind": 1, "type": 1}], "partitions": [{"io": [0], "const": []}],
   "keys": [{"code": 114, "flags": 8, "name": "PF03"}, {"code": 114, "flags": 8, "name": "PF03"}],
   "extkeys": [{"code": 370, "flags": 8, "name": "PF03"}, {"code": 626, "flags": 8, "name": "PF03"},
               {"code": 371, "flags": 8, "name": "PF04"}]})");
  open();
  auto fk = [](const char* mode, const char* key, const char* form) {
    MpFeedbackArea f = request(key, "  ", 1, form);
    std::memcpy(f.recordKind, mode, 2);
    return f;
  };
  ASSERT_EQ(control(fk("PF", "PF04", "FCVLIST")), "00");
  MEDT* list = cached(session_, "FCVLIST");
  ASSERT_NE(list, nullptr);
  // Only the function key of that name; the 6-byte table is left.
  EXPECT_EQ(keyListFlags(list).variable, (std::vector<BYTE>{0xC0, 0x00, 0x80}));
  EXPECT_EQ(keyFlags(list->definition, list->work, 1), 0x08);
  ASSERT_EQ(control(fk("PN", "PF04", "FCVLIST")), "00");
  EXPECT_EQ(keyListFlags(list).variable, (std::vector<BYTE>{0x80, 0x00, 0x80}));
  const KeyNames both{2, 0, {{'P', 'F', '0', '3'}, {'P', 'F', '0', '4'}}};
  ASSERT_EQ(control(request("MASK", "ON", 1, "FCVLIST"), &both), "00");
  EXPECT_EQ(keyListFlags(list).variable, (std::vector<BYTE>{0xC0, 0x40, 0xC0}));
  EXPECT_EQ(keyFlags(list->definition, list->work, 0), 0x48);
  EXPECT_EQ(keyFlags(list->definition, list->work, 1), 0x48);
  // The first kind: the extended key table, every entry of the name; its
  // 6-byte table the first entry; no list for "##PF".
  const KeyNames three{1, 0, {{'P', 'F', '0', '3'}}};
  ASSERT_EQ(control(request("MASK", "ON", 1, "FCEXTKEY"), &three), "00");
  MEDT* first = cached(session_, "FCEXTKEY");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(keyListFlags(first).extended, (std::vector<BYTE>{0x48, 0x48, 0x08}));
  EXPECT_EQ(keyFlags(first->definition, first->work, 0), 0x48);
  EXPECT_EQ(keyFlags(first->definition, first->work, 1), 0x08);
  ASSERT_EQ(control(request("MASK", "OF", 1, "FCEXTKEY"), &three), "00");
  EXPECT_EQ(keyListFlags(first).extended, (std::vector<BYTE>{0x08, 0x08, 0x08}));
  EXPECT_EQ(control(fk("PF", "PF03", "FCEXTKEY")), "FA");
  EXPECT_EQ(session_->nodePool.freeCount, session_->nodePool.count);
  // A VUD session's forms carry their key names in the record code, the
  // lists' names too: the caller's names find them.
  close();
  open("", nullptr, 3);
  KeyNames vud{2, 0, {}};
  ASSERT_EQ(vudOf("PF03PF04").size(), 8u);
  std::memcpy(vud.names, vudOf("PF03PF04").data(), 8);
  ASSERT_EQ(control(request("MASK", "ON", 1, "FCVLIST"), &vud), "00");
  MEDT* converted = cached(session_, "FCVLIST");
  ASSERT_NE(converted, nullptr);
  EXPECT_EQ(keyListFlags(converted).variable, (std::vector<BYTE>{0xC0, 0x40, 0xC0}));
  EXPECT_EQ(keyFlags(converted->definition, converted->work, 0), 0x48);
}

TEST_F(FrameControls, FormCacheControlsAndBadInput) {
  open();
  ASSERT_EQ(write("FCPLAIN", 1), "00");
  struct Case {
    const char* verb;
    const char* qualifier;
    const char* form;
    const char* expected;
  } cases[] = {
      {"#MDL", "  ", "FCPLAIN", "CA"},  // in use
      {"#MDL", "  ", "FCNONE", "C9"},   // not cached
      {"#FMT", "  ", "FCNONE", "22"},   // no such form
      {"#XYZ", "  ", "FCPLAIN", "26"},  // no such verb
      {"#WIN", "QQ", "", "26"},         // no such qualifier
  };
  for (const Case& c : cases) EXPECT_EQ(control(request(c.verb, c.qualifier, 1, c.form)), c.expected) << c.verb;
}

TEST_F(FrameControls, MenusOfTheSessionAndOfAWindow) {
  open();
  ASSERT_EQ(write("FCPLAIN", 1), "00");
  auto withMenu = [](const char* verb, const char* qualifier, WORD resource) {
    MpFeedbackArea f = request(verb, qualifier);
    std::memcpy(f.menuName, "MD10MENU", 8);
    f.menuResources[0] = resource;
    return f;
  };
  int done = 0;
  // The session's menu: resource 7, one pop-up with two commands.
  ASSERT_EQ(control(withMenu("#CDM", "  ", 7), nullptr, &done), "00");
  EXPECT_EQ(done, 1);
  ASSERT_NE(session_->currentMenu, nullptr);
  const HMENU sessionBar = MdfMenuEntryOf(session_->currentMenu)->record.bar;
  EXPECT_EQ(GetMenu(session_->frameWindow), sessionBar);
  ASSERT_EQ(control("#DDM", "  ", nullptr, 1, &done), "00");
  EXPECT_EQ(done, 1);
  EXPECT_EQ(GetMenu(session_->frameWindow), nullptr);
  EXPECT_EQ(session_->currentMenu, nullptr);
  EXPECT_EQ(control("#DDM", "  "), "00");  // none current
  EXPECT_EQ(control(withMenu("#CDM", "  ", 99)), "F5");
  // A second "#CDM" detaches the first menu and finishes from the frame's
  // queue with the new one.
  ASSERT_EQ(control(withMenu("#CDM", "  ", 7), nullptr, &done), "00");
  ASSERT_EQ(control(withMenu("#CDM", "  ", 8), nullptr, &done), "00");
  EXPECT_EQ(done, 1);
  ASSERT_NE(session_->currentMenu, nullptr);
  EXPECT_EQ(session_->currentMenu->key, 8);
  EXPECT_EQ(GetMenu(session_->frameWindow), MdfMenuEntryOf(session_->currentMenu)->record.bar);
  ASSERT_EQ(control("#DDM", "  "), "00");

  // The window's menu: loaded by the frame, attached by the window.
  ASSERT_EQ(control(withMenu("#CGM", "  ", 7), nullptr, &done), "00");
  EXPECT_EQ(done, 1);
  PCT* w = window(1);
  ASSERT_NE(w->attachedMenu, nullptr);
  const HMENU bar = MdfWindowMenu(w)->bar;
  EXPECT_EQ(GetMenu(session_->frameWindow), bar);
  // Items by number: greyed and enabled, checked and unchecked; key names
  // do not fit a menu of a library.
  struct Items {
    WORD count, unused;
    WORD items[2];
  } items{1, 0, {102, 0}};
  const struct {
    const char* verb;
    const char* qualifier;
    const char* expected;
    UINT grey, check;  // GetMenuState bits of command 102 afterwards
  } cases[] = {
      {"SPM ", "RC", "00", MF_GRAYED, 0}, {"SAM ", "RC", "00", 0, 0}, {"MCS ", "RC", "00", 0, MF_CHECKED},
      {"MCC ", "RC", "00", 0, 0},         {"SPM ", "MD", "26", 0, 0}, {"MCS ", "MD", "26", 0, 0},
      {"MBS ", "RC", "00", 0, 0},         {"MBS ", "MD", "26", 0, 0}, {"MDN ", "  ", "FB", 0, 0},
      {"MRS ", "  ", "FB", 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(control(request(c.verb, c.qualifier), &items, &done), c.expected) << c.verb << c.qualifier;
    EXPECT_EQ(done, 1) << c.verb;
    const UINT state = GetMenuState(bar, 102, MF_BYCOMMAND);
    EXPECT_EQ(state & MF_GRAYED, c.grey) << c.verb << c.qualifier;
    EXPECT_EQ(state & MF_CHECKED, c.check) << c.verb << c.qualifier;
  }
  // Another menu in place of the first, then taken off.
  ASSERT_EQ(control(withMenu("#CGM", "  ", 8)), "00");
  EXPECT_EQ(GetMenu(session_->frameWindow), MdfWindowMenu(w)->bar);
  EXPECT_EQ(GetMenuItemID(GetMenu(session_->frameWindow), 0), 201u);
  ASSERT_EQ(control("#DLM", "  ", nullptr, 1, &done), "00");
  EXPECT_EQ(done, 1);
  EXPECT_EQ(w->attachedMenu, nullptr);
  EXPECT_EQ(GetMenu(session_->frameWindow), nullptr);
  EXPECT_EQ(control("#DLM", "  "), "00");  // nothing attached
  // A menu that does not load.
  EXPECT_EQ(control(withMenu("#CGM", "  ", 99)), "F5");
  // Without a window menu or an initial menu the item controls change nothing.
  EXPECT_EQ(control(request("SPM ", "RC"), &items), "00");
  EXPECT_EQ(control(request("MDN ", "  ")), "FA");
  EXPECT_EQ(session_->nodePool.freeCount, session_->nodePool.count);
}

// A "#CGM" that replaces the window's menu takes the old one off first and
// attaches the new one only when its request comes back from the window's
// queue: one message shows the frame without a menu, the request
// completes once, and its node goes back to the pool.
TEST_F(FrameControls, ReplacingAWindowMenuAttachesTheNewOneOnASecondPass) {
  open();
  ASSERT_EQ(write("FCPLAIN", 1), "00");
  auto withMenu = [](WORD resource) {
    MpFeedbackArea f = request("#CGM", "  ");
    std::memcpy(f.menuName, "MD10MENU", 8);
    f.menuResources[0] = resource;
    return f;
  };
  ASSERT_EQ(control(withMenu(7)), "00");
  const HMENU first = GetMenu(session_->frameWindow);
  ASSERT_NE(first, nullptr);
  MpFeedbackArea f = withMenu(8);
  DoldWriteEx(session_, &f, nullptr);
  std::vector<HMENU> bars;
  int done = 0;
  MSG msg{};
  for (int round = 0; round < 100 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++round) {
    DoldCompletion c{};
    if (msg.hwnd == notify_ && msg.message == MD_MSG_COMPLETION) {
      if (DoldJudgeEx(msg.hwnd, msg.message, msg.wParam, msg.lParam, &c) >= 0) ++done;
      continue;
    }
    DispatchMessageA(&msg);
    const HMENU bar = GetMenu(session_->frameWindow);
    if (bars.empty() || bars.back() != bar) bars.push_back(bar);
  }
  EXPECT_EQ(code(f), "00");
  EXPECT_EQ(done, 1);
  const HMENU second = MdfWindowMenu(window(1))->bar;
  EXPECT_NE(second, first);
  // The frame's menu bar: none between the old menu and the new.
  EXPECT_EQ(bars, (std::vector<HMENU>{nullptr, second}));
  EXPECT_EQ(GetMenuItemID(GetMenu(session_->frameWindow), 0), 201u);
  EXPECT_EQ(session_->nodePool.freeCount, session_->nodePool.count);
}

// A form's own menu is a key-group menu: its items are named by key.
TEST_F(FrameControls, KeyGroupMenusTakeKeyNamesAndRefuseItemNumbers) {
  writeForm("FCMENU", R"({"layout": 2, "edition": 9, "record": 8,
    "entries": [{"row": 1, "col": 1, "len": 4, "kind": 1, "type": 1}],
    "menuflags": 64, "menu": [{"group": 1, "text": "FILE"}, {"group": 1, "item": 1, "key": "K001", "text": "OPEN"},
                             {"group": 1, "item": 3, "key": "K003", "text": "SAVE"}]})");
  open();
  ASSERT_EQ(write("FCMENU", 1), "00");
  MdMenuRecord* menu = MdfWindowMenu(window(1));
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(menu->hasDefinition);
  const HMENU group = GetSubMenu(menu->bar, 0);
  const UINT open = GetMenuItemID(group, 0);
  struct Names {
    WORD count, unused;
    char names[1][4];
  } names{1, 0, {{'K', '0', '0', '1'}}};
  struct Items {
    WORD count, unused, items[2];
  } items{1, 0, {static_cast<WORD>(open), 0}};
  EXPECT_EQ(control(request("SPM ", "RC"), &items), "26");
  EXPECT_EQ(control(request("MCS ", "RC"), &items), "26");
  ASSERT_EQ(control(request("SPM ", "MD"), &names), "00");
  EXPECT_EQ(GetMenuState(menu->bar, open, MF_BYCOMMAND) & MF_GRAYED, UINT(MF_GRAYED));
  ASSERT_EQ(control(request("SAM ", "MD"), &names), "00");
  EXPECT_EQ(GetMenuState(menu->bar, open, MF_BYCOMMAND) & MF_GRAYED, 0u);
  ASSERT_EQ(control(request("MCS ", "MD"), &names), "00");
  EXPECT_EQ(GetMenuState(menu->bar, open, MF_BYCOMMAND) & MF_CHECKED, UINT(MF_CHECKED));
  // "MASK" on a form shown greys the listed keys' items in its windows.
  ASSERT_EQ(control(request("MASK", "ON", 1, "FCMENU"), &names), "00");
  EXPECT_EQ(GetMenuState(menu->bar, open, MF_BYCOMMAND) & MF_GRAYED, UINT(MF_GRAYED));
  ASSERT_EQ(control(request("MASK", "OF", 1, "FCMENU"), &names), "00");
  EXPECT_EQ(GetMenuState(menu->bar, open, MF_BYCOMMAND) & MF_GRAYED, 0u);
  // A key-group menu in the window refuses a menu of a library.
  MpFeedbackArea change = request("#CGM", "  ");
  std::memcpy(change.menuName, "MD10MENU", 8);
  change.menuResources[0] = 7;
  EXPECT_EQ(control(change), "00");  // attached in place of the form's menu
  EXPECT_EQ(control(request("SPM ", "MD"), &names), "26");
  // The session closes with the menu still attached (the fixture's close
  // expects "00").
}

// "MASK" on a form whose fields are button controls disables the
// controls of the listed fields.
TEST_F(FrameControls, MaskDisablesTheButtonControlsOfListedFields) {
  writeForm("FCBTN", R"({"layout": 1, "edition": 6, "columns": 40, "lines": 6, "record": 33, "h28": 8,
    "fields": true, "entries": [
     {"row": 1, "col": 2, "len": 6, "kind": 1, "type": 2},
     {"row": 3, "col": 2, "len": 6, "kind": 1, "type": 2, "button": true, "name": "YESBTN"},
     {"row": 4, "col": 2, "len": 6, "kind": 1, "type": 2, "button": true, "name": "NOBTN"}],
    "selections": [{"kind": 0, "ext": 2, "members": [1, 2]}],
    "partitions": [{"io": [0, 1, 2], "const": []}]})");
  open();
  std::string record = std::string("   PLAIN ") + "   YES     " + "   NO      ";
  record.resize(40, ' ');
  ASSERT_EQ(write("FCBTN", 1, record, 'A', 9999), "00");
  std::vector<HWND> buttons;
  for (HWND c = FindWindowExA(window(1)->window, nullptr, "button", nullptr); c;
       c = FindWindowExA(window(1)->window, c, "button", nullptr))
    buttons.push_back(c);
  ASSERT_EQ(buttons.size(), 2u);
  const KeyNames yes{1, 0, {{'Y', 'E', 'S', 'B'}}};
  const auto* table = static_cast<const MdControlTable*>(window(1)->controlTable);
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->count, 2);
  // The controls wait disabled outside a read; the mask marks the listed
  // one, and "OF" enables it again.
  ASSERT_EQ(control(request("MASK", "ON", 1, "FCBTN"), &yes), "00");
  EXPECT_EQ(table->entries[0].mark & 0x02, 0x02);
  EXPECT_EQ(table->entries[1].mark & 0x02, 0);
  EXPECT_FALSE(IsWindowEnabled(buttons[0]));
  ASSERT_EQ(control(request("MASK", "OF", 1, "FCBTN"), &yes), "00");
  EXPECT_EQ(table->entries[0].mark & 0x02, 0);
  EXPECT_TRUE(IsWindowEnabled(buttons[0]));
  EXPECT_FALSE(IsWindowEnabled(buttons[1]));
  // A read enables the control of its field but keeps a masked one
  // disabled; the mask taken off, the field's read enables it.
  ASSERT_EQ(control(request("MASK", "ON", 1, "FCBTN"), &yes), "00");
  const struct {
    const char* mask;
    WORD field;
    HWND button;
    bool enabled;
  } cases[] = {{"ON", 3, buttons[1], true}, {"ON", 2, buttons[0], false}, {"OF", 2, buttons[0], true}};
  for (const auto& c : cases) {
    ASSERT_EQ(control(request("MASK", c.mask, 1, "FCBTN"), &yes), "00");
    startRead("FCBTN", 1, 0, c.field);
    EXPECT_EQ(bool(IsWindowEnabled(c.button)), c.enabled) << c.mask << c.field;
    cancelRead();
  }
}

// A read in a window that waits while another is selected leaves the
// session's events queued: the key that came meanwhile is taken when
// "#PAN" AR enables the windows again.
TEST_F(FrameControls, AWaitingWindowsReadTakesItsEventsWhenEnabledAgain) {
  open();
  ASSERT_EQ(write("FCPLAIN", 1), "00");
  ASSERT_EQ(write("FCPLAIN", 2), "00");
  startRead("FCPLAIN", 1);
  PCT* io = window(1);
  ASSERT_EQ(control("#PAN", "AP", nullptr, 2), "00");
  ASSERT_EQ(control("#PAN", "HD", nullptr, 2), "00");
  // The hidden window hands the session's activity back to the waiting one.
  ASSERT_EQ(session_->activeIoWindow, io);
  ASSERT_NE(io->stateFlags & MD_PCT_WAITING, 0u);
  MdRequestNode key{};
  key.keepNode = 1;
  key.body.key.eventCode = MD_CODE_KEY;
  key.body.event.setKindAndClass(1, 0);
  key.body.event.detail = '5';
  key.body.event.x = 1;
  MdfIoDispatch(MD_CODE_KEY, &key, session_, io);
  pump();
  auto queued = [&] { return listLength(session_->pibPools[0].busyList); };
  EXPECT_EQ(queued(), 1);
  ASSERT_EQ(control("#PAN", "AR", nullptr, 1), "00");
  pump();
  EXPECT_EQ(queued(), 0);
  EXPECT_NE(session_->inputState & MD_INPUT_WAITING, 0u);  // the loop waits for the next
  cancelRead();
  EXPECT_EQ(session_->nodePool.freeCount, session_->nodePool.count);
}

TEST_F(FrameControls, ClearingAnImageItemLeavesTheWindowAsBeforeThePicture) {
  const std::string temp = formFolder() + "/controls_temp";
  mkdir(temp.c_str(), 0755);
  SetEnvironmentVariableA("TMP", temp.c_str());
  open("MEDIADIR " + formFolder() + "\r\n");
  const std::string bmp = formFolder() + "/clear.bmp";
  ASSERT_EQ(std::system(("convert -size 40x12 gradient:red-blue -type TrueColor 'BMP3:" + bmp + "'").c_str()), 0);
  auto record = [](const std::string& letter, const std::string& name) {
    std::string a = "   ", text = "HELLO", picture = name, part = letter;
    text.resize(10, ' ');
    picture.resize(40, ' ');
    part.resize(3, ' ');
    return a + text + part + picture;
  };
  ASSERT_EQ(write("FCIMAGE", 1, record("Q", ""), 'A', 9999), "00");
  const std::string before = snapshot(window(1), "clear_before");
  ASSERT_EQ(write("FCIMAGE", 1, record("B", "clear.bmp"), 'V', 9998), "00");
  ASSERT_NE(window(1)->images.first, nullptr);
  const std::string shown = snapshot(window(1), "clear_shown");
  auto differing = [](const std::string& a, const std::string& b) {
    return std::strtol(run("compare -metric AE '" + a + "' '" + b + "' null: 2>&1").c_str(), nullptr, 10);
  };
  EXPECT_GT(differing(before, shown), 0);
  struct Case {
    char scope;
    WORD field;
    const char* form;
    const char* expected;
  } cases[] = {
      {' ', 1, "FCIMAGE", "D7"},  // a text field
      {' ', 7, "FCIMAGE", "27"},  // no such field
      {' ', 2, "FCPLAIN", "51"},  // not the window's form
      {'Q', 2, "FCIMAGE", "A8"},  // no such scope
      {'L', 1, "FCIMAGE", "D7"},  // line 1 holds the text field
      {'L', 9, "FCIMAGE", "27"},  // no line 9
      {'L', 0, "FCIMAGE", "27"},
  };
  for (const Case& c : cases) {
    MpFeedbackArea f = request("CVD ", "  ", 1, c.form);
    f.scope = c.scope;
    f.fieldNumber = c.field;
    int done = 0;
    EXPECT_EQ(control(f, nullptr, &done), c.expected) << c.field << c.form;
    EXPECT_EQ(done, 1);
  }
  EXPECT_NE(window(1)->images.first, nullptr);
  // A record whose item says 'X' keeps the picture.
  {
    MpFeedbackArea keep = request("CVD ", "  ", 1, "FCIMAGE");
    keep.scope = 'V';
    keep.fieldNumber = 9998;
    const std::string x = record("X", "");
    EXPECT_EQ(control(keep, x.data()), "CO");
    EXPECT_NE(window(1)->images.first, nullptr);
  }
  // By field number, and by the item's line ("L").
  for (const char scope : {' ', 'L'}) {
    if (scope == 'L') ASSERT_EQ(write("FCIMAGE", 1, record("B", "clear.bmp"), 'V', 9998), "00");
    ASSERT_NE(window(1)->images.first, nullptr);
    MpFeedbackArea f = request("CVD ", "  ", 1, "FCIMAGE");
    f.scope = scope;
    f.fieldNumber = 2;
    ASSERT_EQ(control(f), "00") << scope;
    EXPECT_EQ(window(1)->images.first, nullptr) << scope;
    EXPECT_EQ(differing(before, snapshot(window(1), "clear_after")), 0) << scope;
  }
  SetEnvironmentVariableA("TMP", nullptr);
}

// A VUD session's "CVD " reads the record's picture letters in the
// record's code: its 'X' keeps the picture, its 'B' clears it.
TEST_F(FrameControls, ClearingAnImageItemOfAVudSessionReadsItsLettersConverted) {
  open("MEDIADIR " + formFolder() + "\r\n", nullptr, 3);
  const std::string bmp = formFolder() + "/VUDCLEAR.BMP";  // the record code has no small letters
  ASSERT_EQ(std::system(("convert -size 40x12 xc:green -type TrueColor 'BMP3:" + bmp + "'").c_str()), 0);
  auto record = [](const std::string& letter, const std::string& name) {
    std::string text = "HELLO", picture = name, part = letter;
    text.resize(10, ' ');
    picture.resize(40, ' ');
    part.resize(3, ' ');
    const std::string vud = vudOf("   " + text + part + picture);
    EXPECT_EQ(vud.size(), 56u);
    return vud;
  };
  ASSERT_EQ(vudOf("X"), "\xE7");  // the letters are not ASCII there
  ASSERT_EQ(write("FCIMAGE", 1, record("B", "VUDCLEAR.BMP"), 'V', 9998), "00");
  ASSERT_NE(window(1)->images.first, nullptr);
  const struct {
    const char* letter;
    const char* expected;
    bool kept;
  } cases[] = {{"X", "CO", true}, {"B", "00", false}};
  for (const auto& c : cases) {
    MpFeedbackArea f = request("CVD ", "  ", 1, "FCIMAGE");
    f.scope = 'V';
    f.fieldNumber = 9998;
    const std::string r = record(c.letter, "");
    EXPECT_EQ(control(f, r.data()), c.expected) << c.letter;
    EXPECT_EQ(window(1)->images.first != nullptr, c.kept) << c.letter;
  }
}

// Three fields of a field-number form: two on line 1, one on line 3.
const char kLineForm[] = R"({"layout": 1, "edition": 6, "columns": 20, "lines": 6, "record": 24, "h28": 8,
 "fields": true, "entries": [
  {"row": 1, "col": 2, "len": 5, "kind": 1, "type": 2},
  {"row": 1, "col": 10, "len": 5, "kind": 1, "type": 2},
  {"row": 3, "col": 2, "len": 5, "kind": 1, "type": 2}],
 "partitions": [{"io": [0, 1, 2], "const": []}]})";

TEST_F(FrameControls, ScreenInquiriesByQualifier) {
  writeForm("FCLINES", kLineForm);
  open();
  std::string record;
  for (const char* text : {"AAA", "BBB", "CCC"}) {
    std::string t = text;
    t.resize(5, ' ');
    record += "   " + t;
  }
  ASSERT_EQ(write("FCLINES", 1, record, 'A', 9999), "00");
  ASSERT_EQ(write("FCLINES", 1, record, 'A', 9999), "00");  // shown
  auto inquire = [&](const char* qualifier, MdInquiryBlock* block, WORD page = 0, const char* form = "FCLINES") {
    MpFeedbackArea f = request("#ISC", qualifier, 1, form);
    f.inquiryBlock = block;
    f.pageRequest = page;
    return control(f);
  };
  MdInquiryBlock b{};
  b.line = 1;
  b.flags = 0x03;
  ASSERT_EQ(inquire("VW", &b), "00");
  EXPECT_EQ(b.firstField, 1);
  EXPECT_EQ(b.firstColumn, 1);
  EXPECT_EQ(b.lastField, 2);
  EXPECT_EQ(b.lastColumn, 3);  // "BBB": its last character
  struct Case {
    const char* qualifier;
    WORD item;
    WORD page;
    const char* expected;
    WORD result;
  } cases[] = {
      {"FR", 0, 1, "00", 1},  // the first field from page 1
      {"AN", 0, 1, "00", 1},  // the first of page 1
      {"NE", 1, 0, "00", 2},  {"FT", 1, 0, "00", 2},
      {"BT", 2, 0, "00", 1},  {"NL", 2, 0, "00", 3},  // the next field (the form keeps item order)
      {"FR", 0, 5, "CL", 0},                          // no page 5
      {"NE", 99, 0, "27", 0},                         // no item 99
  };
  for (const Case& c : cases) {
    MdInquiryBlock q{};
    q.item = c.item;
    EXPECT_EQ(inquire(c.qualifier, &q, c.page), c.expected) << c.qualifier << ' ' << c.item;
    if (std::string(c.expected) == "00") EXPECT_EQ(q.result, c.result) << c.qualifier << ' ' << c.item;
  }
  MdInquiryBlock empty{};
  empty.line = 2;
  empty.flags = 0x01;
  EXPECT_EQ(inquire("VW", &empty), "A1");  // nothing on line 2
  empty.flags = 0;
  EXPECT_EQ(inquire("VW", &empty), "F2");
  EXPECT_EQ(inquire("VW", nullptr), "F2");
  EXPECT_EQ(inquire("VW", &b, 0, "FCPLAIN"), "CP");
  // Not while a read takes input in the window.
  startRead("FCLINES", 1);
  EXPECT_EQ(inquire("VW", &b), "32");
  EXPECT_EQ(inquire("NE", &b), "32");
  cancelRead();
  EXPECT_EQ(inquire("VW", &b), "00");
}

// Image items with image definitions: a picture item (its kind and
// default name from the description) and a graph item.
std::string imageForm(const std::string& image) {
  return R"({"layout": 1, "edition": 6, "columns": 40, "lines": 8, "record": 56, "h28": 8,
 "fields": true, "entries": [
  {"row": 1, "col": 2, "len": 10, "kind": 1, "type": 2},
  {"row": 2, "col": 2, "len": 40, "kind": 4, "type": 2, "fflag": 2, "linewidth": 8, "image": )" +
         image + R"(}], "partitions": [{"io": [0, 1], "const": []}]})";
}

class ImageKinds : public FrameControls {
 protected:
  void SetUp() override {
    temp_ = formFolder() + "/kinds_temp";
    mkdir(temp_.c_str(), 0755);
    SetEnvironmentVariableA("TMP", temp_.c_str());
  }
  void TearDown() override {
    FrameControls::TearDown();
    SetEnvironmentVariableA("TMP", nullptr);
    setenv("ZUN_MODULE_PATH", MD10_TEST_MODULES "/menus", 1);
  }
  void openWithMedia(const char* modules) {
    setenv("ZUN_MODULE_PATH", (std::string(MD10_TEST_MODULES) + "/" + modules).c_str(), 1);
    open("MEDIADIR " + formFolder() + "\r\nMEDCNT 4\r\n");
  }
  static std::string record(const std::string& letter, const std::string& name) {
    std::string text = "HELLO", picture = name, part = letter;
    text.resize(10, ' ');
    picture.resize(40, ' ');
    part.resize(3, ' ');
    return "   " + text + part + picture;
  }
  // The image item written alone (field 2): the return code.
  std::string writeItem(const char* form, const std::string& letter, const std::string& name) {
    return write(form, 1, record(letter, name), ' ', 2);
  }
  MdImageEntry* entry() { return static_cast<MdImageEntry*>(MdfWindowFormOf(window(1))->buffers[MD_WB_IMAGES].data); }
  bool shown() { return window(1)->images.first != nullptr; }
  RECT itemRect() {
    PCT* w = window(1);
    const MdItt2Element* e = MdfWindowItem2(w, 1);
    const MdCellMetrics m = MdwCellMetricsOf(w);
    const int x = m.width * (e->column - 1), y = (m.height + m.spacing) * (e->row - 1);
    return RECT{x, y, x + m.width * e->cellsPerLine, y + (m.height + m.spacing) * e->lines};
  }
  std::string crop(const std::string& png, const RECT& r) {
    const std::string out = png + ".item.png";
    EXPECT_EQ(std::system(("convert '" + png + "' -crop " + std::to_string(r.right - r.left) + "x" +
                           std::to_string(r.bottom - r.top) + "+" + std::to_string(r.left) + "+" +
                           std::to_string(r.top) + " +repage '" + out + "'")
                              .c_str()),
              0);
    return out;
  }
  std::string temp_;
};

TEST_F(ImageKinds, GraphItemsDrawOneBarPerNumberOfTheirDataFile) {
  writeForm("FCGRAPH", imageForm(R"({"type": 2})"));
  std::ofstream(formFolder() + "/bars.txt") << "2500\n5000\n";
  openWithMedia("graph");
  ASSERT_EQ(write("FCGRAPH", 1, record(" ", ""), 'A', 9999), "00");  // set up; graph items wait for their own write
  EXPECT_FALSE(shown());
  ASSERT_EQ(writeItem("FCGRAPH", " ", "bars.txt"), "00");
  ASSERT_TRUE(shown());
  // The expectation drawn by ImageMagick: logical x -5000 to 5000 across
  // the item, y 0 at its middle and upward; each bar in the middle half of
  // its slot.
  const RECT r = itemRect();
  const int w = r.right - r.left, h = r.bottom - r.top;
  const std::string drawn = crop(snapshot(window(1), "graph_bars"), r);
  const std::string background =
      run("convert '" + drawn + "' -format '%[pixel:p{" + std::to_string(w - 1) + ",0}]' info:");
  auto px = [&](int logical) { return (logical + 5000) * w / 10000; };
  auto py = [&](int logical) { return h / 2 - logical * h / 10000; };
  const std::string expected = formFolder() + "/graph_expected.png";
  const std::string bars = "rectangle " + std::to_string(px(-3750)) + "," + std::to_string(py(2500)) + " " +
                           std::to_string(px(-1250) - 1) + "," + std::to_string(py(0) - 1) + " rectangle " +
                           std::to_string(px(1250)) + "," + std::to_string(py(5000)) + " " +
                           std::to_string(px(3750) - 1) + "," + std::to_string(py(0) - 1);
  ASSERT_EQ(std::system(("convert -size " + std::to_string(w) + "x" + std::to_string(h) + " 'xc:" + background +
                         "' -fill black -draw '" + bars + "' '" + expected + "'")
                            .c_str()),
            0);
  const long differing =
      std::strtol(run("compare -metric AE '" + drawn + "' '" + expected + "' null: 2>&1").c_str(), nullptr, 10);
  // The metafile's playback may round a bar's edge by a pixel.
  EXPECT_LE(differing, 2 * (w / 4 + h)) << drawn;
  EXPECT_GT(differing, -1);

  // The library's own code for data it cannot read; no library: "GC".
  EXPECT_EQ(writeItem("FCGRAPH", " ", "nothing.txt"), "GX");
  EXPECT_FALSE(shown());
  close();
  openWithMedia("no_such_folder");
  ASSERT_EQ(write("FCGRAPH", 1, record(" ", ""), 'A', 9999), "00");
  EXPECT_EQ(writeItem("FCGRAPH", " ", "bars.txt"), "GC");
}

// Picture names reach the file system in the display code: a Japanese
// name written by an EUC session and by a UTF-8 session finds the same
// file (named in UTF-8 on disk, the layer's code page 932 inside).
TEST_F(ImageKinds, PictureNamesOfEucAndUnicodeSessionsFindTheirFiles) {
  writeForm("FCNAMES", imageForm(R"({"type": 1, "kind": 32})"));
  const std::string utf8 = run("printf '\\347\\224\\273\\345\\203\\217.bmp'");
  ASSERT_EQ(
      std::system(("convert -size 20x10 xc:red -type TrueColor 'BMP3:" + formFolder() + "/" + utf8 + "'").c_str()), 0);
  const struct {
    BYTE codeType;
    const char* iconvTarget;
  } cases[] = {{2, "EUC-JP"}, {16, nullptr}};
  for (const auto& c : cases) {
    setenv("ZUN_MODULE_PATH", MD10_TEST_MODULES "/menus", 1);
    open("MEDIADIR " + formFolder() + "\r\n", nullptr, c.codeType);
    const std::string name =
        c.iconvTarget ? run("printf '%s' '" + utf8 + "' | iconv -f UTF-8 -t " + c.iconvTarget) : utf8;
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(write("FCNAMES", 1, record("B", name), 'V', 9998), "00") << int(c.codeType);
    EXPECT_TRUE(shown()) << int(c.codeType);
    close();
  }
}

TEST_F(ImageKinds, OleLinksKeepTheirVerbAndActivateWithIt) {
  writeForm("FCOLE", imageForm(R"({"type": 1, "kind": 32})"));
  const std::string doc = formFolder() + "/DOC1.XLS";
  ASSERT_EQ(std::system(("convert -size 30x10 gradient:red-blue -type TrueColor 'BMP3:" + doc + "'").c_str()), 0);
  openWithMedia("ole");
  struct Case {
    const char* data;
    const char* expected;
    BYTE flags, verb;
  } cases[] = {
      {"DOC1.XLS #3", "00", 0x07, 3},
      {"DOC1.XLS 5", "00", 0x03, 5},
      {"DOC1.XLS", "00", 0x01, 0},
      {"NOFILE.XLS #1", "GH", 0x00, 0},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(write("FCOLE", 1, record("O", c.data), 'V', 9998), c.expected) << c.data;
    EXPECT_EQ(entry()->flags, c.flags) << c.data;
    EXPECT_EQ(entry()->verb, c.verb) << c.data;
    EXPECT_EQ(shown(), c.flags != 0) << c.data;
  }
  ASSERT_EQ(write("FCOLE", 1, record("O", "DOC1.XLS #3"), 'V', 9998), "00");
  ASSERT_EQ(MdfActivateOleItem(window(1), 1), 0);
  using Last = void (*)(char*, char*, int, UINT*, int*);
  char name[64], className[64];
  UINT verb = 0;
  int render = 0;
  reinterpret_cast<Last>(GetProcAddress(GetModuleHandleA("olecli32"), "ZunSimOleLast"))(name, className, sizeof name,
                                                                                        &verb, &render);
  EXPECT_EQ(verb, 3u);
}

TEST_F(ImageKinds, ListedPicturesDefaultNamesAndBitmapOnlyKinds) {
  writeForm("FCLIST", imageForm(R"({"type": 1, "kind": 33})"));
  writeForm("FCDEFLT", imageForm(R"({"type": 1, "kind": 32, "default": "dflt.bmp"})"));
  writeForm("FCBITMAP", imageForm(R"({"type": 1, "kind": 128})"));
  ASSERT_EQ(std::system(("convert -size 40x12 xc:red -type TrueColor 'BMP3:" + formFolder() + "/dflt.bmp'").c_str()),
            0);
  ASSERT_EQ(std::system(("convert -size 40x12 xc:red 'PNG24:" + formFolder() + "/dflt.png'").c_str()), 0);
  openWithMedia("menus");
  // The session's picture list: a bitmap and a metafile the caller holds.
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 8, 4);
  HDC memory = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(memory, bitmap);
  HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
  const RECT all{0, 0, 8, 4};
  FillRect(memory, &all, green);
  SelectObject(memory, old);
  DeleteDC(memory);
  HDC recording = CreateEnhMetaFileA(screen, nullptr, nullptr, nullptr);
  FillRect(recording, &all, green);
  HENHMETAFILE metafile = CloseEnhMetaFile(recording);
  ReleaseDC(nullptr, screen);
  ASSERT_NE(metafile, nullptr);
  for (const auto& [name, kind, handle] :
       {std::tuple{"PIC", 'B', static_cast<HANDLE>(bitmap)}, std::tuple{"LOGO", 'T', static_cast<HANDLE>(metafile)}}) {
    MpFeedbackArea f = request("#EVD", "  ", 1, name);
    f.formEntryKind = kind;
    f.formEntryValue = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(handle));
    ASSERT_EQ(control(f), "00") << name;
  }
  ASSERT_EQ(write("FCLIST", 1, record("Q", ""), 'A', 9999), "00");
  const struct {
    const char* letter;
    const char* name;
    bool shows;
  } cases[] = {
      {"B", "PIC", true},   {"T", "PIC", false},  // a listed bitmap takes "B" or blank
      {" ", "PIC", true},   {"T", "LOGO", true},  // a listed metafile "T" or blank
      {"B", "LOGO", false}, {" ", "LOGO", true},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(write("FCLIST", 1, record(" ", ""), 'V', 9998), "00");  // nothing shown
    ASSERT_EQ(writeItem("FCLIST", c.letter, c.name), "00") << c.letter << c.name;
    EXPECT_EQ(shown(), c.shows) << c.letter << c.name;
    if (!c.shows) continue;
    // The item's top-left pixel is the picture's green.
    const RECT r = itemRect();
    HDC dc = GetDC(window(1)->window);
    EXPECT_EQ(GetPixel(dc, r.left + 1, r.top + 1), RGB(0, 255, 0)) << c.letter << c.name;
    ReleaseDC(window(1)->window, dc);
  }
  close();
  DeleteObject(bitmap);
  DeleteEnhMetaFile(metafile);
  DeleteObject(green);

  // A default name fills the item on the first output of the form.
  openWithMedia("menus");
  ASSERT_EQ(write("FCDEFLT", 1, record("B", ""), 'V', 9998), "00");
  EXPECT_TRUE(shown());
  close();
  // Bitmap-only kinds take "B" alone.
  openWithMedia("menus");
  ASSERT_EQ(write("FCBITMAP", 1, record("P", "dflt.png"), 'V', 9998), "00");
  EXPECT_FALSE(shown());
  ASSERT_EQ(write("FCBITMAP", 1, record("B", "dflt.bmp"), 'V', 9998), "00");
  EXPECT_TRUE(shown());
  EXPECT_EQ(std::stoul("0" + withoutBlanks(run("ls -A '" + temp_ + "' | wc -l"))), 0u);
}

// A numeric field whose data is a number as displayed text, written and
// read back from the screen planes and by tesseract.
TEST_F(FrameControls, DisplayedNumbersAreEditedOnAWrite) {
  writeForm("FCDISP", R"({"layout": 1, "edition": 6, "columns": 20, "lines": 4, "record": 26, "h28": 8,
    "fields": true, "entries": [
     {"row": 1, "col": 2, "len": 10, "kind": 1, "type": 1, "edit": 49152, "decimals": 2, "displayed": true},
     {"row": 3, "col": 2, "len": 10, "kind": 1, "type": 1, "edit": 49152, "decimals": 2, "displayed": true}],
    "partitions": [{"io": [0, 1], "const": []}]})");
  open();
  const std::string record = std::string("   ") + " 12,345.67" + "   " + "12.3.4    ";
  ASSERT_EQ(write("FCDISP", 1, record, 'A', 9999), "00");
  PCT* w = window(1);
  auto plane = [&](WORD element) {
    const MdItt2Element* e = MdfWindowItem2(w, element);
    const WORD* p = static_cast<const WORD*>(w->characterPlane) + (e->row - 1) * w->formColumns + e->column - 1;
    std::string s;
    for (WORD i = 0; i < e->cellsPerLine; ++i) s += static_cast<char>(p[i]);
    return s;
  };
  EXPECT_EQ(plane(0), " 12,345.67");
  EXPECT_EQ(plane(1), "    12.3.4");  // no number: shown unedited
  // The Japanese model reads the Gothic face's points and commas apart.
  EXPECT_EQ(ocrField(w, snapshot(w, "displayed"), 0, "jpn"), "12,345.67");
}

TEST_F(FrameControls, TouchPageLeavesTwoZeroBytesOnItsFailures) {
  open();
  MpFeedbackArea f = request("    ", "03");
  MdRequestNode node{};
  node.body.key = {MD_CLASS_CONTROL, 0x21, {{MD_FRAME_OP_TOUCH_PAGE, 0}}, 0};
  node.body.request.feedbackArea = &f;
  session_->stateFlags &= ~MD_WCT_ACTIVE;
  std::memcpy(f.returnCode, "00", 2);
  EXPECT_TRUE(MdfTouchPage(session_, &node));
  EXPECT_EQ(f.returnCode[0], 0);
  EXPECT_EQ(f.returnCode[1], 0);
}

// A linked object whose server announces a change is drawn again from its
// new data: the first notice only comes with the link, the next repaints
// the item through the window event of the notice.
TEST_F(ImageKinds, AChangeNoticeOfTheServerRepaintsTheLinkedItem) {
  writeForm("FCOLEN", imageForm(R"({"type": 1, "kind": 32})"));
  const std::string doc = formFolder() + "/LINKED.XLS";
  auto paint = [&](const char* colour) {
    return std::system(("convert -size 30x10 xc:" + std::string(colour) + " -type TrueColor 'BMP3:" + doc + "'").c_str());
  };
  ASSERT_EQ(paint("red"), 0);
  openWithMedia("ole");
  ASSERT_EQ(write("FCOLEN", 1, record("O", "LINKED.XLS"), 'V', 9998), "00");
  ASSERT_TRUE(shown());
  auto* picture = reinterpret_cast<MdPictureItem*>(window(1)->images.first);
  ASSERT_NE(picture->ole.object, nullptr);
  void* object = picture->ole.object->object;
  using Notify = int (*)(void*, int);
  auto notify = reinterpret_cast<Notify>(GetProcAddress(GetModuleHandleA("olecli32"), "ZunSimOleNotify"));
  ASSERT_NE(notify, nullptr);
  // The object's top-left corner against a plain colour, judged by ImageMagick.
  const RECT r = itemRect();
  auto corner = [&](const std::string& name, const char* colour) {
    const std::string png = snapshot(window(1), name), crop = png + ".corner.png", plain = png + ".plain.png";
    EXPECT_EQ(std::system(("convert '" + png + "' -crop 8x4+" + std::to_string(r.left + 1) + "+" +
                           std::to_string(r.top + 1) + " +repage '" + crop + "'")
                              .c_str()),
              0);
    EXPECT_EQ(std::system(("convert -size 8x4 xc:" + std::string(colour) + " '" + plain + "'").c_str()), 0);
    return std::strtol(run("compare -metric AE -fuzz 2% '" + crop + "' '" + plain + "' null: 2>&1").c_str(), nullptr,
                       10);
  };
  EXPECT_EQ(corner("ole_linked", "red"), 0);
  ASSERT_EQ(paint("blue"), 0);
  EXPECT_EQ(notify(object, 0), 1);  // comes with the link: nothing drawn
  EXPECT_EQ(corner("ole_first_notice", "red"), 0);
  EXPECT_EQ(notify(object, 0), 1);
  pump();
  EXPECT_EQ(corner("ole_changed", "blue"), 0);
  EXPECT_EQ(session_->nodePool.freeCount, session_->nodePool.count);
}

}  // namespace
}  // namespace forms_test
