// The private heap and the barcode reader driver, with the simulated
// reader on the module path.
#include "engine_fixture.h"

namespace {

using md10_test::dispatched;
using md10_test::ModulePath;
using md10_test::Session;

// Checks that heap blocks come zeroed and that barcode scans travel from the driver to the frame
// dispatcher. The fixture loads the driver, binds the simulator's own entries from the same module
// and opens one port. Tests queue scans through those entries, poll with MdwReadBarcode and look
// at the recorded requests in dispatched(), a list shared between tests that SetUp therefore
// empties. The last tests load the driver without the fixture to see what a failed load leaves in
// the session.
typedef void (*Scan)(WORD, const char*);
typedef void (*PortSwitch)(WORD, BOOL);
typedef void (*Reset)();

TEST(PrivateHeap, BlocksComeZeroedAndAnExhaustedHeapGivesNull) {
  auto* block = static_cast<BYTE*>(MdwHeapAlloc(256));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(block[i], 0) << i;
  // Dirties the block before it is freed, so that a reused block handed out without clearing would
  // show 0x5A in the second loop.
  std::memset(block, 0x5A, 256);
  EXPECT_EQ(MdwHeapFree(block), 0);
  block = static_cast<BYTE*>(MdwHeapAlloc(256));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(block[i], 0) << i;
  MdwHeapFree(block);
  ZunTestFailCall("HeapAlloc", 1, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(MdwHeapAlloc(16), nullptr);
  ZunTestClearFailures();
}

class BarcodeReader : public testing::Test {
 protected:
  static constexpr WORD kPort = 3;

  void SetUp() override {
    dispatched().clear();
    md10_test::EngineEnvironment::installRecorders();
    session_->windowInfo = &info_;
    ASSERT_EQ(MdwLoadBarcodeReader(session_.get()), 0);
    scan_ = MdwBindEntry<Scan>(session_->barcodeDriver, "ZunSimBarcodeScan");
    notice_ = MdwBindEntry<PortSwitch>(session_->barcodeDriver, "ZunSimBarcodeNotice");
    refuseClose_ = MdwBindEntry<PortSwitch>(session_->barcodeDriver, "ZunSimBarcodeRefuseClose");
    // The simulator is reset before the port is opened. If an ASSERT in SetUp fails, the test body
    // is skipped but TearDown still runs.
    MdwBindEntry<Reset>(session_->barcodeDriver, "ZunSimBarcodeReset")();
    ASSERT_EQ(MdwOpenBarcodeReader(session_.get(), kPort, 1), 0);
    EXPECT_TRUE(session_->deviceFlags & MD_DEVICE_BARCODE_OPEN);
  }
  void TearDown() override {
    md10_test::freeDispatched();
    // Close comes before free, since the driver's close entry lies in the module that the free
    // unloads.
    MdwCloseBarcodeReader(session_.get());
    MdwFreeBarcodeReader(session_.get());
  }

  // The text of the i-th device input, as the frame dispatcher got it.
  std::string routed(size_t i) const {
    const MdEventFields& e = dispatched()[i].copy.body.event;
    // Built from the stored length, not up to a terminator. The index is not checked, so tests
    // assert the list's size first.
    return std::string(static_cast<const char*>(e.data()), e.length);
  }

  // Declared before session_, so the module path is set up first and outlives the session.
  ModulePath path_{"barcode_full"};
  Session session_{8};
  MdWindowInfo info_{};
  Scan scan_ = nullptr;
  PortSwitch notice_ = nullptr;
  PortSwitch refuseClose_ = nullptr;
};

TEST_F(BarcodeReader, ReadAllTakesEveryWaitingScanInOnePoll) {
  for (const char* s : {"4901234567894", "12345", "ABC"}) scan_(kPort, s);
  info_.switches[MD_SW_ALLSTRREAD] = 'Y';
  EXPECT_EQ(MdwReadBarcode(session_.get()), 0);
  ASSERT_EQ(dispatched().size(), 3u);
  EXPECT_EQ(routed(0), "4901234567894");
  EXPECT_EQ(routed(2), "ABC");
  const MdRequestNode& first = dispatched()[0].copy;
  EXPECT_EQ(dispatched()[0].code, MD_CODE_DEVICE);
  EXPECT_EQ(dispatched()[0].block, nullptr);
  EXPECT_EQ(first.body.key.requestClass, MD_CLASS_EVENT);
  EXPECT_EQ(first.body.key.routing, ' ');
  EXPECT_EQ(first.body.key.eventCode, MD_CODE_DEVICE);
  EXPECT_EQ(first.body.event.kind(), MD_DEVICE_INPUT_BARCODE);
}

// info_ starts zeroed, so the read-all switch is not 'Y' and poll n leaves n inputs in the list. A
// poll with nothing waiting also returns 0 and dispatches nothing.
TEST_F(BarcodeReader, WithoutReadAllOneScanPerPoll) {
  for (const char* s : {"1", "22", "333"}) scan_(kPort, s);
  for (size_t poll = 1; poll <= 3; ++poll) {
    EXPECT_EQ(MdwReadBarcode(session_.get()), 0);
    ASSERT_EQ(dispatched().size(), poll);
  }
  EXPECT_EQ(routed(1), "22");
  EXPECT_EQ(MdwReadBarcode(session_.get()), 0);  // nothing waiting
  EXPECT_EQ(dispatched().size(), 3u);
}

// Whatever follows the cut is lost, not sent as a further input: the 72 digits beyond 128 and the
// "76" after the line feed add nothing to the count of three.
TEST_F(BarcodeReader, DataIsCutAtALineEndOrAfter128Characters) {
  scan_(kPort, "1234\r\n");
  scan_(kPort, std::string(200, '7').c_str());
  scan_(kPort, "98\n76");
  info_.switches[MD_SW_ALLSTRREAD] = 'Y';
  EXPECT_EQ(MdwReadBarcode(session_.get()), 0);
  ASSERT_EQ(dispatched().size(), 3u);
  EXPECT_EQ(routed(0), "1234");
  EXPECT_EQ(routed(1), std::string(128, '7'));
  EXPECT_EQ(routed(2), "98");
}

TEST_F(BarcodeReader, NoticeModePostsToTheFrameWindow) {
  notice_(kPort, TRUE);
  scan_(kPort, "55");
  MSG msg{};
  // PeekMessageA does not wait, so the message must already be queued when the scan call returns.
  ASSERT_TRUE(PeekMessageA(&msg, session_->frameWindow, MD_MSG_BARCODE, MD_MSG_BARCODE, PM_REMOVE));
  EXPECT_EQ(msg.wParam, kPort);
}

TEST_F(BarcodeReader, RefusedCloseStillClearsTheOpenFlag) {
  refuseClose_(kPort, TRUE);
  EXPECT_EQ(MdwCloseBarcodeReader(session_.get()), -1);
  EXPECT_FALSE(session_->deviceFlags & MD_DEVICE_BARCODE_OPEN);
  // Lifts the refusal, because TearDown closes the reader again.
  refuseClose_(kPort, FALSE);
}

TEST(BarcodeDriver, MissingEntryFailsTheLoadButKeepsTheDriver) {
  ModulePath path("barcode_noclose");
  Session session;
  EXPECT_EQ(MdwLoadBarcodeReader(session.get()), -1);
  EXPECT_NE(GetModuleHandleA("w7qd0bcr.dll"), nullptr);
  EXPECT_EQ(session->barcodeClose, nullptr);
  // Needed even after a failed load, as the module is still held; it also clears the entries that
  // were bound.
  MdwFreeBarcodeReader(session.get());
  EXPECT_EQ(GetModuleHandleA("w7qd0bcr.dll"), nullptr);
  EXPECT_EQ(session->barcodeDriver, nullptr);
  EXPECT_EQ(session->barcodeOpen, nullptr);
  EXPECT_EQ(session->barcodeRead, nullptr);
}

TEST(BarcodeDriver, MissingDriverFailsTheLoad) {
  Session session;
  EXPECT_EQ(MdwLoadBarcodeReader(session.get()), -1);
  EXPECT_EQ(session->barcodeDriver, nullptr);
}

}  // namespace
