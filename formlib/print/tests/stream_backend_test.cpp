// The stream back-end through its entries, below the print API, as the
// core calls them: the file-output set-up, the open with the library's
// binding, inquiry and start, page set, the sheet controls and the close.
// A recording stream library (module kind 29) stands in for the real one.
#include "stream/stream_backend.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <tuple>

#include "engine.h"
#include "fake_stream_library.h"

// Checks the stream back-end by driving its entries with prepared records and comparing what a
// recording library saw with literal expected values. StreamOutput builds the device, printer and
// status records, loads one build of the library and keeps a pointer to its recorded state; the
// later fixtures open a stream in SetUp, build page, text, figure, media or barcode records and
// send them through the table of mpStreamFileTable. The tests inject results and codes into the
// recorded state to reach the failure paths, then read the two-character code, the detail word and
// the library's own code from status_. The order matters: module, library, stream on the way in,
// and stream, library, module on the way out. The model kind has to be restored before a stream is
// closed, because the close refuses other kinds.
HINSTANCE mpModuleInstance() { return nullptr; }

namespace {

// The brace list makes a string of exactly two characters, so that a code such as "47" can be
// compared as text.
std::string statusCode(const MpStatusContext& s) { return {mpCodeFirst(s.status), mpCodeSecond(s.status)}; }
// Takes the upper 16 bits of the status word: a failure with 0x4d20 there gives 0x4d20. It differs
// from status_.detail, which carries the code the library itself reported, such as 3107.
WORD detailOf(const MpStatusContext& s) { return WORD(s.status >> 16); }

// A file output with its own DITBL and PRINF and the recording library of
// a build (full, minimal, nolnc) on the module path.
class StreamOutput : public testing::Test {
 protected:
  // The printer record has to be reachable through the device before mpfop_stmtype runs, because
  // that call fills printer_ by way of device_.printer. The library is loaded last, since its file
  // name is asked from the open module.
  void SetUp() override {
    DWORD error = 0;
    module_ = ExMpModOpen(&error);
    ASSERT_NE(module_, nullptr);
    // Six bytes: the five letters and the terminating zero.
    std::memcpy(device_.tag, "DITBL", 6);
    device_.printer = &printer_;
    device_.statusContext = &status_;
    device_.module = module_;
    device_.recordCodeSystem = 1;
    device_.stream.outputFile = "/tmp/stream_backend_test.ps";
    device_.stream.printerName = "";
    status_.status = status_.savedStatus = MP_STATUS_OK;
    status_.module = module_;
    // Kind 1 selects MP_PRINTER_STREAM, the model kind most tests need. Tests that try other kinds
    // overwrite printer_.modelKind afterwards.
    environment_.fileOutputKind = 1;
    ASSERT_EQ(mpfop_stmtype(&status_, &device_, &environment_), 0);
    useLibrary("full");
  }
  // Runs after a failed SetUp as well, hence the test for a library that was never loaded. The
  // library goes before the module that it was loaded for.
  void TearDown() override {
    if (library_) ExMpModUnload(library_);
    ExMpModClose(module_);
  }
  // Loads a build of the recording library and clears what it holds.
  void useLibrary(const char* variant) {
    // Drops the build loaded before, if there is one, so that a test can change from "full" to
    // "minimal" or "nolnc" half way through. Recorded calls and injected results do not carry
    // over.
    if (library_) ExMpModUnload(library_);
    // Loaded from its folder first, so that the back-end's load by name
    // finds this build and not the library beside the engine.
    DWORD error = 0;
    library_ = ExMpModLoad((std::string(MP10_FAKE_STREAM) + "/" + variant + "/" + ExMpModGetName(module_, 29)).c_str(),
                           &error);
    ASSERT_NE(library_, nullptr) << variant;
    // The address is looked up again after each load: the state belongs to the build just loaded,
    // and a pointer got from an earlier one must not be used any more. The double cast turns an
    // untyped address into a function pointer.
    auto state =
        reinterpret_cast<QkFakeStateFn>(reinterpret_cast<void*>(ExMpModGetAddress(library_, "qkfake_state", &error)));
    ASSERT_NE(state, nullptr);
    fake_ = state();
    *fake_ = QkFakeState{};
  }
  // Gives null on a refusal, with the reason in status_. The status is not reset here, so a test
  // that opens again after a failure sets it to MP_STATUS_OK first where the old code could
  // mislead.
  MpDeviceHead* open() { return mpfop_stmopn(&status_, &device_); }
  // Gives 0, or -1 with the reason in status_. The model kind in printer_ is checked before the
  // block is used, which is why OpenRefusals can pass null.
  int close(MpDeviceHead* block) { return mpfcl_stmcls(&status_, &device_, block); }

  EXMPTBL* module_ = nullptr;
  HMODULE library_ = nullptr;
  // Points into the loaded library and is not owned here. It is valid until the next useLibrary or
  // TearDown.
  QkFakeState* fake_ = nullptr;
  PRINF printer_{};
  DITBL device_{};
  MpStatusContext status_{};
  DolpEnvRecord environment_{};
};

// Works on fresh records for the accepted kinds, so that the values seen can come from this call
// alone, and on the fixture's records for the refused ones.
TEST_F(StreamOutput, FileOutputKindsChooseTheModelKind) {
  const struct {
    WORD kind;
    int result;
    BYTE modelKind;
  } cases[] = {{1, 0, MP_PRINTER_STREAM}, {2, 0, MP_PRINTER_PDF}, {3, 0, MP_PRINTER_XML}};
  for (const auto& c : cases) {
    PRINF printer{};
    DITBL device{};
    device.printer = &printer;
    DolpEnvRecord environment{};
    environment.fileOutputKind = c.kind;
    EXPECT_EQ(mpfop_stmtype(&status_, &device, &environment), c.result) << c.kind;
    EXPECT_EQ(printer.modelKind, c.modelKind) << c.kind;
    EXPECT_EQ(device.fileOutputKind, c.kind);
  }
  // Any other kind changes nothing.
  static DITBL unchanged;
  // Static storage keeps these whole-record copies off the stack. They are filled by memcpy just
  // before each call, which copies padding too, so the memcmp afterwards is meaningful for every
  // byte.
  static PRINF before;
  // Zero and 4 lie on either side of the accepted range 1 to 3; 255 is the largest value of a
  // byte.
  for (WORD kind : {WORD(4), WORD(0), WORD(255)}) {
    std::memcpy(&unchanged, &device_, sizeof device_);
    std::memcpy(&before, &printer_, sizeof printer_);
    environment_.fileOutputKind = kind;
    EXPECT_EQ(mpfop_stmtype(&status_, &device_, &environment_), -1);
    EXPECT_EQ(std::memcmp(&printer_, &before, sizeof printer_), 0);
    EXPECT_EQ(std::memcmp(&device_, &unchanged, sizeof device_), 0);
  }
}

// Looks at printer_ as mpfop_stmtype left it in SetUp, before a stream is open. The open can add
// bits to several of these fields from the library's inquiry, so the values hold only up to that
// point.
TEST_F(StreamOutput, StreamPrinterInformationHasItsFixedValues) {
  const PRINF& p = printer_;
  const struct {
    const char* field;
    // Everything is widened to unsigned, so that one table can hold byte, word and double word
    // fields.
    unsigned value, expected;
  } fields[] = {
      {"outputClass", p.outputClass, 1},
      {"printerClass", p.printerClass, 5},
      {"functionFlags", p.functionFlags, 0x17},
      {"capByte1", p.capByte1, 0},
      {"capByte3", p.capByte3, 1},
      {"colour", p.colour, 1},
      {"capByte4", p.capByte4, 127},
      {"capByte5", p.capByte5, 14},
      {"capWord6", p.capWord6, 0x73c1c},
      {"commandSupport", p.commandSupport, 0x0390},
      {"capByte7", p.capByte7, 15},
      {"capByte8", p.capByte8, 0},
      {"duplexForms", p.duplexForms, 35},
      {"capByte9", p.capByte9, 0},
      {"capWord10", p.capWord10, 1},
      {"capByte11", p.capByte11, 1},
      {"capByte12", p.capByte12, 0},
      {"modelKind", p.modelKind, 14},
      {"commandMasks0", p.commandMasks[0], 3871},
      {"commandMasks1", p.commandMasks[1], 26399},
      {"overlayCapability", p.overlayCapability, 105},
      {"continuousPaper", p.continuousPaper, 1},
      {"specialPageControl", p.specialPageControl, 0},
      {"resolutionX", p.resolutionX, 1440},
      {"resolutionY", p.resolutionY, 1440},
      {"capByte2", p.capByte2, 0},
  };
  for (const auto& f : fields) EXPECT_EQ(f.value, f.expected) << f.field;
}

// Follows the plain case from open to close, then checks the complete list of library calls.
TEST_F(StreamOutput, OpensAndClosesAStream) {
  MpDeviceHead* block = open();
  ASSERT_NE(block, nullptr) << statusCode(status_);
  EXPECT_EQ(std::string(block->tag), "DEVTBL");
  StreamDevice* stream = streamOf(block);
  EXPECT_EQ(stream->stream, 7);
  // The work area exists because the function flags are 0x17. With 0x07, that is without bit 0x10,
  // the open is refused, as OpenRefusals shows.
  ASSERT_NE(stream->media, nullptr);
  EXPECT_EQ(std::string(stream->media->tag), "STMVDI");
  EXPECT_EQ(stream->media->unit, 2);
  EXPECT_EQ(std::string(stream->win.overlayControl->tag), "OVLCTL");
  EXPECT_EQ(std::string(stream->win.fonts->tag), "FONTTBL");
  EXPECT_EQ(fake_->level.resolutionX, 1440);
  EXPECT_EQ(fake_->level.resolutionY, 1440);
  EXPECT_EQ(fake_->code.ten, 10);
  EXPECT_EQ(fake_->code.six, 6);
  EXPECT_EQ(fake_->code.one, 1u);
  EXPECT_EQ(close(block), 0) << statusCode(status_);
  EXPECT_EQ(fake_->cancel, 0);
  // The one mgeterr belongs to the start: the back-end asks for a pending code even when the start
  // itself succeeded. An end that succeeds asks nothing more, so a second mgeterr here would mean
  // a changed close path.
  const std::vector<std::string> calls = {"minqqkv", "mintqkv", "mgeterr", "mtrmqkv"};
  EXPECT_EQ(fake_->calls, calls);
}

// Each row gives the inquiry's answer, then the level passed to the start and the bits the open
// adds to the printer record. The last row combines them: 0xBD is 0x80, 0x20, 0x10, 0x08, 0x04 and
// 0x01, so commandSupport gains 0x1000, 0x2000 and 0x4000, and capByte1 becomes 0x08 | 0x20 =
// 0x28. Where bits for level 7 and level 8 meet, as in 0x30, level 8 wins.
TEST_F(StreamOutput, InquiryBitsSetPrinterBitsAndTheLevel) {
  const struct {
    LONG capabilities;
    WORD level;
    WORD commandSupportAdded;
    BYTE capByte1, capByte8, duplexForms;
    DWORD capWord6;
  } cases[] = {
      {0x00, 0, 0, 0, 0, 35, 0x73c1c},
      {0x01, 0, 0x1000, 0, 0, 35, 0x73c1c},
      {0x04, 7, 0, 0x08, 0x10, 35 | 0x80, 0x80073c1c},
      {0x08, 0, 0x2000, 0, 0, 35, 0x73c1c},
      {0x10, 7, 0, 0x08, 0, 35, 0x73c1c},
      {0x20, 8, 0x4000, 0, 0, 35, 0x73c1c},
      {0x30, 8, 0x4000, 0x08, 0, 35, 0x73c1c},
      {0x80, 0, 0, 0x20, 0, 35, 0x73c1c},
      {0xBD, 8, 0x7000, 0x28, 0x10, 35 | 0x80, 0x80073c1c},
  };
  for (const auto& c : cases) {
    // Puts the fixed values back before each row. The open adds bits to printer_ and the close
    // does not remove them, so without this a row would still show the bits of the row before.
    mpqkv_setprinf(&device_);
    *fake_ = QkFakeState{};
    fake_->capabilities = c.capabilities;
    MpDeviceHead* block = open();
    ASSERT_NE(block, nullptr) << c.capabilities;
    EXPECT_EQ(fake_->level.level, c.level) << c.capabilities;
    EXPECT_EQ(printer_.commandSupport, 0x0390 | c.commandSupportAdded) << c.capabilities;
    EXPECT_EQ(printer_.capByte1, c.capByte1) << c.capabilities;
    EXPECT_EQ(printer_.capByte8, c.capByte8) << c.capabilities;
    EXPECT_EQ(printer_.duplexForms, c.duplexForms) << c.capabilities;
    EXPECT_EQ(printer_.capWord6, c.capWord6) << c.capabilities;
    EXPECT_EQ(close(block), 0);
  }
}

// Compares two builds that lack entries: one is still usable with a reduced path, the other is
// refused while binding.
TEST_F(StreamOutput, BindingAcceptsMissingOptionalEntriesOnly) {
  useLibrary("minimal");
  fake_->endResult = 1;
  // The start asks mgeterr too and would be refused on a code other than zero. The 3107 for the
  // close is therefore set after the open has succeeded.
  fake_->geterr = 0;
  MpDeviceHead* block = open();
  ASSERT_NE(block, nullptr) << statusCode(status_);
  EXPECT_EQ(fake_->level.level, 0);  // no inquiry
  // Without the inquiry the end's code comes from mgeterr.
  fake_->geterr = 3107;
  // The end answered 1, but 3107 is reported: at level 0 the answer only says that the end failed,
  // and the code has to be asked for. EndRefusedAndCancelled shows the opposite for level 7.
  EXPECT_EQ(close(block), -1);
  EXPECT_EQ(statusCode(status_), "40");
  EXPECT_EQ(detailOf(status_), 0x4d20);
  EXPECT_EQ(status_.detail, 3107);
  EXPECT_EQ(fake_->calls.back(), "mgeterr");

  // The change of build also gives an empty state, so the empty call list below proves that the
  // binding refuses before it calls the library once.
  useLibrary("nolnc");
  status_.status = MP_STATUS_OK;
  EXPECT_EQ(open(), nullptr);
  EXPECT_EQ(statusCode(status_), "9H");
  EXPECT_EQ(detailOf(status_), 0x0d11);
  EXPECT_TRUE(fake_->calls.empty());
}

// Code 16 selects "4002"; 1 and 0 both select "2000".
TEST_F(StreamOutput, CodeSetFollowsTheRecordCode) {
  for (BYTE code : {BYTE(16), BYTE(1), BYTE(0)}) {
    device_.recordCodeSystem = code;
    MpDeviceHead* block = open();
    ASSERT_NE(block, nullptr) << int(code);
    // Compared over four bytes, so the check does not depend on a zero byte after the code set.
    EXPECT_EQ(std::string(fake_->code.codeSet, 4), code == 16 ? "4002" : "2000");
    close(block);
  }
}

// Covers which parts appear and in what order: banner, copies, destination, silence, options,
// title and a closing -c. Zero copies and null or empty texts leave their part out. The -s appears
// only when both message settings are zero, so {1, 0} and {0, 3} both drop it. Options get "/kol5"
// appended and the title is put in single quotes.
TEST_F(StreamOutput, PrintCommandTextIsBuiltInOrder) {
  // Long enough to show that the command is not cut to a small fixed buffer. The string lives to
  // the end of the test because the device keeps only its address.
  const std::string longOptions(3000, 'x');
  const struct {
    BYTE noBanner;
    WORD copies;
    const char* destination;
    WORD messages[2];
    const char* options;
    const char* title;
    std::string expected;
  } cases[] = {
      {0, 2, "", {0, 0}, "", "", "lp -n 2 -s -c"},
      {0, 2, "", {1, 0}, "", "", "lp -n 2 -c"},
      {0, 0, nullptr, {0, 3}, nullptr, nullptr, "lp -c"},
      {1,
       12,
       "queue1",
       {0, 0},
       "sides=two-sided-long-edge",
       "Invoice 7",
       "lp -o nobanner -n 12 -d queue1 -s -y op=sides=two-sided-long-edge/kol5 -t 'Invoice 7' -c"},
      {0, 0, "", {0, 0}, longOptions.c_str(), "", "lp -s -y op=" + longOptions + "/kol5 -c"},
  };
  for (const auto& c : cases) {
    MpStreamSettings& s = device_.stream;
    s.noBanner = c.noBanner;
    s.commandCopies = c.copies;
    s.commandDestination = c.destination;
    s.messageSettings[0] = c.messages[0];
    s.messageSettings[1] = c.messages[1];
    s.commandOptions = c.options;
    s.commandTitle = c.title;
    EXPECT_EQ(mpqkv_lpcmd(&device_), c.expected);
  }
  // The library receives the whole text through the open list.
  device_.stream.commandOptions = longOptions.c_str();
  // The remaining settings still hold the table's last row, with no copies, destination or title,
  // so the text the library receives equals that row's expected text.
  MpDeviceHead* block = open();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(fake_->command, "lp -s -y op=" + longOptions + "/kol5 -c");
  close(block);
}

// The items of a tag and length list as (tag, value bytes).
std::vector<std::pair<WORD, std::string>> items(const std::vector<BYTE>& list) {
  std::vector<std::pair<WORD, std::string>> out;
  // The list starts with its total length in four bytes, counting those four. Each item follows as
  // a tag word, a length word and the value. The list must hold at least the four leading bytes,
  // since they are read without a check.
  DWORD total = 0;
  std::memcpy(&total, list.data(), 4);
  EXPECT_EQ(total, list.size());
  for (size_t at = 4; at + 4 <= list.size();) {
    WORD head[2];
    std::memcpy(head, list.data() + at, 4);
    // The recorded length includes the zero padding, so "Queue" with 5 characters is stored with
    // length 8 and "/out/a.ps" with 9 characters with length 12.
    EXPECT_EQ(head[1] % 4, 0) << head[0];
    out.emplace_back(head[0], std::string(reinterpret_cast<const char*>(list.data() + at + 4), head[1]));
    at += 4 + head[1];
  }
  return out;
}

// Tag 1 is the document, 2 the printer, 258 the output file and 260 the print command.
TEST_F(StreamOutput, OpenListNamesDocumentPrinterFileAndCommand) {
  device_.documentName = "Invoices";
  device_.stream.printerName = "Queue";
  device_.stream.outputFile = "/out/a.ps";
  MpDeviceHead* block = open();
  ASSERT_NE(block, nullptr);
  const auto list = items(fake_->openList);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0], std::make_pair(WORD(1), std::string("Invoices")));  // 8: no padding
  EXPECT_EQ(list[1], std::make_pair(WORD(2), std::string("Queue\0\0\0", 8)));
  EXPECT_EQ(list[2], std::make_pair(WORD(258), std::string("/out/a.ps\0\0\0", 12)));
  EXPECT_EQ(list[3].first, 260);
  // This value is an address and not text, so only its size can be compared. The text behind it is
  // checked through fake_->command.
  EXPECT_EQ(list[3].second.size(), sizeof(void*));
  EXPECT_EQ(fake_->command, "lp -s -c");
  EXPECT_EQ(std::string(device_.stream.printerInUse), "Queue");
  close(block);

  // Without a document name tag 1 is left out; the printer item stays,
  // empty.
  device_.documentName = nullptr;
  device_.stream.printerName = "";
  block = open();
  ASSERT_NE(block, nullptr);
  const auto second = items(fake_->openList);
  // The three left are 2, 258 and 260. A missing document name drops its item, while an empty
  // printer name keeps tag 2 with length zero.
  ASSERT_EQ(second.size(), 3u);
  EXPECT_EQ(second[0], std::make_pair(WORD(2), std::string()));
  close(block);
}

// Both refusals report "10" with detail 0x4d10 and differ in where the code comes from: the
// start's own failure, or the mgeterr asked after a start that was accepted.
TEST_F(StreamOutput, RefusedStartsLeaveNoBlock) {
  fake_->startError = 1234;
  EXPECT_EQ(open(), nullptr);
  EXPECT_EQ(statusCode(status_), "10");
  EXPECT_EQ(detailOf(status_), 0x4d10);
  EXPECT_EQ(status_.detail, 1234);

  // A start whose mgeterr answers a code is ended with a zero word.
  *fake_ = QkFakeState{};
  fake_->geterr = 55;
  status_.status = MP_STATUS_OK;
  EXPECT_EQ(open(), nullptr);
  EXPECT_EQ(statusCode(status_), "10");
  EXPECT_EQ(detailOf(status_), 0x4d10);
  EXPECT_EQ(status_.detail, 55);
  // An accepted start has to be matched by an end even though the caller gets no block, since
  // nobody else could end that stream afterwards.
  EXPECT_EQ(fake_->calls.back(), "mtrmqkv");
  EXPECT_EQ(fake_->cancel, 0);
}

TEST_F(StreamOutput, EndRefusedAndCancelled) {
  // Level 7: the end's answer is the error code itself.
  fake_->capabilities = QK_CAP_LEVEL7;
  MpDeviceHead* block = open();
  ASSERT_NE(block, nullptr);
  // Both values are set after the open, because a pending mgeterr would refuse the start. The 9 is
  // there to be ignored: at level 7 the detail must be 2100, the end's own answer.
  fake_->endResult = 2100;
  fake_->geterr = 9;
  EXPECT_EQ(close(block), -1);
  EXPECT_EQ(statusCode(status_), "40");
  EXPECT_EQ(detailOf(status_), 0x4d20);
  EXPECT_EQ(status_.detail, 2100);

  *fake_ = QkFakeState{};
  status_.status = MP_STATUS_OK;
  block = open();
  ASSERT_NE(block, nullptr);
  // The flag reaches the library as the cancel word 1 of the end call; without it that word is 0.
  // A cancelled close still counts as a success.
  device_.controlFlags |= MP_CONTROL_CANCEL;
  EXPECT_EQ(close(block), 0);
  EXPECT_EQ(fake_->cancel, 1);
}

// Goes through the refusals in the order in which a reader can tell them apart by detail word.
// From the XML case on, the status is not reset between the steps, so each refusal also has to
// overwrite the code of the one before.
TEST_F(StreamOutput, OpenRefusals) {
  // A PDF output without its file names fails before anything loads.
  const struct {
    const char* output;
    const char* setting;
    WORD detail;
  } pdfCases[] = {{"", "w.ini", 0x3e10}, {nullptr, "w.ini", 0x3e10}, {"a.pdf", "", 0x3e11}};
  // The output file is checked first, giving 0x3e10 for an empty or a null name. The setting file
  // is looked at when the output name is present, as in the last row, and gives 0x3e11.
  for (const auto& c : pdfCases) {
    printer_.modelKind = MP_PRINTER_PDF;
    device_.pdf.outputFile = c.output;
    device_.pdf.settingFile = c.setting;
    status_.status = MP_STATUS_OK;
    EXPECT_EQ(open(), nullptr);
    EXPECT_EQ(statusCode(status_), "10");
    EXPECT_EQ(detailOf(status_), c.detail);
  }
  EXPECT_TRUE(fake_->calls.empty());
  // Other model kinds, and a special-device output not opened as one.
  printer_.modelKind = MP_PRINTER_XML;
  EXPECT_EQ(open(), nullptr);
  EXPECT_EQ(statusCode(status_), "10");
  EXPECT_EQ(detailOf(status_), 0x3d10);
  printer_.modelKind = MP_PRINTER_STREAM;
  device_.stream.specialDevice = 1;
  EXPECT_EQ(open(), nullptr);
  EXPECT_EQ(statusCode(status_), "10");
  EXPECT_EQ(detailOf(status_), 0x0d10);
  // A close of another kind.
  printer_.modelKind = 11;
  // With model kind 11 the close is refused before the block is touched, so null can be passed.
  EXPECT_EQ(close(nullptr), -1);
  EXPECT_EQ(statusCode(status_), "40");
  EXPECT_EQ(detailOf(status_), 0x3d20);
  // The media work area needs media support in the function flags.
  printer_.modelKind = MP_PRINTER_STREAM;
  device_.stream.specialDevice = 0;
  // Takes bit 0x10 out of the usual 0x17. The open then fails before the library is called, as the
  // empty call list below shows.
  printer_.functionFlags = 0x0007;
  EXPECT_EQ(open(), nullptr);
  EXPECT_EQ(statusCode(status_), "66");
  EXPECT_EQ(detailOf(status_), 0x0dd0);
  EXPECT_TRUE(fake_->calls.empty());
}

// Controls 3 to 6 succeed for stream and PDF kinds without a block and without an open stream.
// Kind 11 is refused by each of them with the same code and detail.
TEST_F(StreamOutput, SheetControlsThroughTheFileTable) {
  const MpBackendTable* table = mpStreamFileTable();
  ASSERT_NE(table->control, nullptr);
  for (BYTE kind : {BYTE(MP_PRINTER_STREAM), BYTE(MP_PRINTER_PDF), BYTE(11)}) {
    printer_.modelKind = kind;
    for (int control : {3, 4, 5, 6}) {
      status_.status = MP_STATUS_OK;
      const int expected = kind == 11 ? -1 : 0;
      EXPECT_EQ(table->control(&status_, &device_, nullptr, control), expected) << int(kind) << " " << control;
      if (expected) {
        EXPECT_EQ(statusCode(status_), "09");
        EXPECT_EQ(detailOf(status_), 0x3db0);
      }
    }
  }
  // The loop above ends with model kind 11, so this first call has to be refused. The kind is then
  // set back and the same call succeeds.
  EXPECT_EQ(mpstm_prclr(&status_, &device_), -1);
  printer_.modelKind = MP_PRINTER_STREAM;
  EXPECT_EQ(mpstm_prclr(&status_, &device_), 0);
}

// Control 2 calls mchgpag. When that fails, the code from mgeterr picks the status: 2004 and 2005
// become "GG", other codes tried here become "09", and the detail word stays 0x4db1.
TEST_F(StreamOutput, PageSetEndsThePageAndMapsItsCodes) {
  MpDeviceHead* block = open();
  ASSERT_NE(block, nullptr);
  const MpBackendTable* table = mpStreamFileTable();
  EXPECT_EQ(table->control(&status_, &device_, block, 2), 0);
  EXPECT_EQ(fake_->calls.back(), "mchgpag");
  const struct {
    LONG code;
    const char* status;
  } cases[] = {{2004, "GG"}, {2005, "GG"}, {2003, "09"}, {8100, "09"}};
  for (const auto& c : cases) {
    // pageResult makes the call fail and geterr supplies the reason. Both are needed, and both are
    // cleared after the loop, so that the next refusal can only come from the model kind.
    fake_->pageResult = 1;
    fake_->geterr = c.code;
    status_.status = MP_STATUS_OK;
    EXPECT_EQ(table->control(&status_, &device_, block, 2), -1);
    EXPECT_EQ(statusCode(status_), c.status) << c.code;
    EXPECT_EQ(detailOf(status_), 0x4db1);
    EXPECT_EQ(status_.detail, c.code);
  }
  fake_->pageResult = 0;
  fake_->geterr = 0;
  printer_.modelKind = 11;
  EXPECT_EQ(table->control(&status_, &device_, block, 2), -1);
  EXPECT_EQ(detailOf(status_), 0x3db0);
  // Set back before the close, which would otherwise refuse with 0x3d20 and leave the stream open.
  printer_.modelKind = MP_PRINTER_STREAM;
  EXPECT_EQ(close(block), 0);
}

TEST_F(StreamOutput, CarriageReturnAndPositionKeepTheLeftOffset) {
  const MpCommandRoutines* commands = mpStreamFileTable()->commands;
  // A bare head is enough, with no stream opened: both routines succeed on its position fields
  // alone.
  MpDeviceHead head{};
  head.originX = 360;
  head.currentX = 9999;
  EXPECT_EQ(commands->carriageReturn(&status_, &device_, &head), 0);
  EXPECT_EQ(head.currentX, 360);
  // Positions are relative to the left offset: 360 + 1440 = 1800. The carriage return goes to 360
  // and not to 0 for the same reason.
  EXPECT_EQ(commands->horizontalPosition(&status_, &device_, &head, 1440), 0);
  EXPECT_EQ(head.currentX, 1800);
}

}  // namespace

namespace {

// Page control: the page parameter lists the library receives.
class StreamPages : public StreamOutput {
 protected:
  // Sets what a page start reads before any test changes it. Sizes are in 1/7200 inch, so A4 is
  // 59527 by 84189. A first print offset of -1 means none, which keeps item 625 out of the list
  // until a test sets another value.
  void SetUp() override {
    StreamOutput::SetUp();
    device_.colours = colours_;
    device_.pageCopies = 1;
    device_.orientationCode = 1;
    device_.pdf.formSize[0] = 59527;  // A4
    device_.pdf.formSize[1] = 84189;
    device_.pdf.printOffsets[0][0] = -1;
    block_ = open();
    ASSERT_NE(block_, nullptr);
  }
  // The stream is closed while the library is still loaded. The test for null covers a SetUp whose
  // open failed, and a test that closed its stream and could not open another.
  void TearDown() override {
    if (block_) close(block_);
    StreamOutput::TearDown();
  }
  // The items of the last page's list.
  std::vector<std::pair<WORD, std::string>> page() {
    // Sends a complete page start and decodes the last list recorded. The earlier lists are
    // cleared first, so an answer cannot come from a previous call. If nothing was sent, the
    // result is empty.
    fake_->pageLists.clear();
    status_.status = MP_STATUS_OK;
    EXPECT_EQ(mpStreamFileTable()->control(&status_, &device_, block_, 1), 0) << statusCode(status_);
    return fake_->pageLists.empty() ? std::vector<std::pair<WORD, std::string>>{} : items(fake_->pageLists.back());
  }
  std::string value(WORD tag) {
    for (const auto& item : page())
      if (item.first == tag) return item.second;
    return "<none>";
  }
  static std::vector<WORD> tags(const std::vector<std::pair<WORD, std::string>>& list) {
    std::vector<WORD> out;
    for (const auto& item : list) out.push_back(item.first);
    return out;
  }

  // The device holds only the address of this table, so it has to live as long as the stream does.
  MpColour colours_[MP_COLOURS] = {};
  MpDeviceHead* block_ = nullptr;
};

std::string bytes(std::initializer_list<int> b) {
  std::string s;
  // The values are given as 0 to 255 and stored as char. Comparisons therefore work on equal
  // bytes, whether char is signed or not.
  for (int x : b) s.push_back(char(x));
  return s;
}

TEST_F(StreamPages, ItemsFollowTheTableOrder) {
  // Without a paper form the paper goes by size (545) and general name (597). Form 2 in the next
  // step replaces these two by the paper code (544), source (592) and output tray (608).
  EXPECT_EQ(tags(page()), (std::vector<WORD>{256, 545, 597, 624, 531, 640}));
  device_.stream.paperForm = 2;
  device_.duplexPage = 513;
  device_.pageOptions = 0x02;
  EXPECT_EQ(tags(page()), (std::vector<WORD>{256, 528, 544, 592, 608, 576, 577, 609, 624, 531, 640}));
  // The level 7 parameters add the file names and the scale; an overlay
  // and a print offset add theirs.
  close(block_);
  // The capabilities are asked once, at the open, so changing them needs a closed stream, fresh
  // printer values and another open. Of the items added below, 513 and 534 come with the level 7
  // parameters, 257 with the overlay name and 625 with the print offset.
  fake_->capabilities = QK_CAP_LEVEL7_PARAMETERS;
  mpqkv_setprinf(&device_);
  block_ = open();
  ASSERT_NE(block_, nullptr);
  device_.stream.overlayName = "FORM01";
  device_.pdf.printOffsets[0][0] = 100;
  EXPECT_EQ(tags(page()),
            (std::vector<WORD>{256, 513, 528, 544, 592, 608, 576, 577, 609, 257, 624, 625, 534, 531, 640}));
  // The page list is not the end of a page start: msetdtc follows it.
  EXPECT_EQ(fake_->calls.back(), "msetdtc");
}

// The count is clamped and sent as four bytes, low byte first: 0 becomes 1 and 300 becomes 255.
TEST_F(StreamPages, CopiesAreSentBetweenOneAnd255) {
  const struct {
    WORD copies;
    int sent;
  } cases[] = {{0, 1}, {1, 1}, {255, 255}, {300, 255}};
  for (const auto& c : cases) {
    device_.pageCopies = c.copies;
    EXPECT_EQ(value(256), bytes({c.sent, 0, 0, 0})) << c.copies;
  }
}

TEST_F(StreamPages, PaperCodesSourcesTraysAndNames) {
  device_.stream.paperForm = 2;
  device_.paperNames[4] = "A4";
  device_.paperNames[3] = "A3ok";
  device_.paperNames[5] = "Paper";
  device_.userPaperName = "Custom";
  const struct {
    BYTE code;
    std::string expected;
  } papers[] = {
      {3, bytes({3, 0, 0, 0}) + "A3ok"},                      // 4 characters: no padding
      {5, bytes({5, 0, 0, 0}) + "Paper" + bytes({0, 0, 0})},  // 5 characters: 8 bytes
      {4, bytes({4, 0, 0, 0}) + "A4" + bytes({0, 0})},
      {99, bytes({4, 0, 0, 0}) + "A4" + bytes({0, 0})},
      {33, bytes({128, 0, 0, 0})},
      {255, bytes({255, 0, 0, 0}) + "Custom" + bytes({0, 0})},  // no custom size
  };
  // The value is the code in four bytes, then the name padded to a multiple of four. Code 99 falls
  // back to 4 and takes the name of 4 along. Code 33 is sent as 128 without a name. Code 255 takes
  // the user's paper name.
  for (const auto& p : papers) {
    device_.paperCode = p.code;
    EXPECT_EQ(value(544), p.expected) << int(p.code);
  }
  // A custom size sends its dimensions instead (name only with the flag).
  device_.paperCode = 255;
  device_.userLength = 72000;
  device_.userWidth = 36000;
  // Length comes first, then width, both divided by 5 to get 1/1440 inch: 72000 / 5 = 14400 =
  // 0x3840 and 36000 / 5 = 7200 = 0x1c20, low byte first. Item 547 takes the place of 544 once
  // custom dimensions are set.
  EXPECT_EQ(value(547), bytes({0, 0, 0x40, 0x38, 0x20, 0x1c, 0, 0}));

  device_.binNames[3] = "Manual";
  device_.binNames[5] = "Nameless";
  // Sources are translated and not passed on: 7 is sent as 4, and 12 as 255. Sources 3 and 16 both
  // carry the name of bin 3, with the codes 128 and 0. Source 5 is sent as 255 without its bin
  // name, although one is set.
  const struct {
    BYTE source;
    std::string expected;
  } sources[] = {{1, bytes({1, 0, 0, 0})},   {3, bytes({128, 0, 0, 0}) + "Manual" + bytes({0, 0})},
                 {5, bytes({255, 0, 0, 0})}, {16, bytes({0, 0, 0, 0}) + "Manual" + bytes({0, 0})},
                 {7, bytes({4, 0, 0, 0})},   {12, bytes({255, 0, 0, 0})}};
  for (const auto& c : sources) {
    device_.paperSource = c.source;
    EXPECT_EQ(value(592), c.expected) << int(c.source);
  }
  // Trays are translated too: 4 is sent as 3, both 3 and 16 as 255, and 0 becomes 1.
  const struct {
    BYTE tray;
    int sent;
  } trays[] = {{2, 2}, {3, 255}, {16, 255}, {4, 3}, {1, 1}, {0, 1}};
  for (const auto& t : trays) {
    device_.outputStacker = t.tray;
    EXPECT_EQ(value(608), bytes({t.sent, 0, 0, 0})) << int(t.tray);
  }
}

// The binding value is the low part of the duplex word plus 2 when the binding flag is set: 513
// without the flag gives 1, and 514 with it gives 2 + 2 = 4. The word 256 means one side, and then
// no binding item is sent.
TEST_F(StreamPages, DuplexSendsTheBindingAfterIt) {
  device_.stream.paperForm = 2;
  const struct {
    WORD duplex;
    BYTE binding;
    int sides, bound;
  } cases[] = {{514, 1, 2, 4}, {513, 0, 2, 1}, {513, 1, 2, 3}, {514, 0, 2, 2}, {256, 1, 1, 0}};
  for (const auto& c : cases) {
    device_.duplexPage = c.duplex;
    device_.stream.bindingFlag = c.binding;
    // The whole list is kept instead of one value, because the binding item 577 has to stand
    // directly after the duplex item 576.
    const auto list = page();
    size_t at = 0;
    while (at < list.size() && list[at].first != 576) ++at;
    ASSERT_LT(at, list.size());
    EXPECT_EQ(list[at].second, bytes({c.sides, 0, 0, 0}));
    if (c.bound) {
      ASSERT_LT(at + 1, list.size());
      EXPECT_EQ(list[at + 1].first, 577);
      EXPECT_EQ(list[at + 1].second, bytes({c.bound, 0, 0, 0})) << c.duplex;
    } else {
      // Reading the next item is in range, as the rotation, layout and print paper items come
      // later in the list.
      EXPECT_NE(list[at + 1].first, 577);
    }
  }
}

TEST_F(StreamPages, ScaleRules) {
  // Converts millimetres to the 1/7200 inch of the device's sizes, dropping the fraction.
  const auto mm = [](double millimetres) { return LONG(millimetres * 7200 / 25.4); };
  // With scaling off the percentage is ignored. A given percentage is held between 50 and 200.
  // With percentage 0 the scale comes from the custom size, and the rows fit a size less 10 mm
  // against the A4 form: (160 - 10) / 210 gives 71 and (257 - 10) / 297 gives 83. Without
  // independent axes the smaller value serves for both.
  const struct {
    BYTE scaling;
    WORD percent;
    LONG customWidth, customLength;
    BYTE independent;
    WORD horizontal, vertical;
  } cases[] = {
      {0, 30, 0, 0, 0, 100, 100},
      {1, 30, 0, 0, 0, 50, 50},
      {1, 250, 0, 0, 0, 200, 200},
      {1, 120, 0, 0, 0, 120, 120},
      {1, 0, mm(220), mm(307), 0, 100, 100},
      {1, 0, mm(160), mm(257), 0, 71, 71},
      {1, 0, mm(160), mm(257), 1, 71, 83},
      {1, 0, mm(90), mm(100), 1, 50, 50},
  };
  for (const auto& c : cases) {
    device_.pdf.scaling = c.scaling;
    device_.pdf.scalePercent = c.percent;
    device_.userWidth = c.customWidth;
    device_.userLength = c.customLength;
    device_.pdf.independentAxes = c.independent;
    WORD scale[2];
    // Calls the calculation directly, so no page is sent. Entry 0 is the horizontal percentage and
    // entry 1 the vertical.
    mpqkv_scale(&device_, scale);
    EXPECT_EQ(scale[0], c.horizontal) << c.percent << " " << c.customWidth;
    EXPECT_EQ(scale[1], c.vertical) << c.percent << " " << c.customWidth;
  }
}

TEST_F(StreamPages, PrintPaperLayoutRotationAndOffsets) {
  device_.stream.paperForm = 2;
  // The print paper depends on the paper code together with the scale: code 4 stays 4 unscaled,
  // becomes 3 at 70 percent and 20 at 80 percent. Scale mode 1 or orientation 3 gives 255 instead,
  // the value that carries a size of its own.
  const struct {
    BYTE code;
    BYTE scaling, mode;
    WORD percent;
    BYTE orientation;
    int paper;
  } cases[] = {{4, 0, 0, 0, 1, 4},   {4, 1, 0, 70, 1, 3},   {4, 1, 0, 80, 1, 20}, {5, 1, 0, 70, 1, 4},
               {21, 1, 0, 90, 1, 4}, {4, 1, 1, 70, 1, 255}, {4, 0, 0, 0, 3, 255}, {128, 0, 0, 0, 2, 129}};
  for (const auto& c : cases) {
    device_.paperCode = c.code;
    device_.pdf.scaling = c.scaling;
    device_.pdf.scaleMode = c.mode;
    device_.pdf.scalePercent = c.percent;
    device_.orientationCode = c.orientation;
    const std::string sent = value(640);
    ASSERT_EQ(sent.size(), 8u);
    // The cast to BYTE matters for 129 and 255, which would be negative where char is signed.
    EXPECT_EQ(BYTE(sent[0]), c.paper) << int(c.code) << " " << c.percent;
  }
  // 255 carries the form's size in hundredths of an inch.
  device_.stream.paperForm = 0;
  // From 1/7200 to 1/100 inch is a division by 72 without rounding: 84189 / 72 = 1169 = 0x491 and
  // 59527 / 72 = 826 = 0x33a. The length stands before the width, each with its low byte first.
  EXPECT_EQ(value(640), bytes({255, 0, 0x91, 0x4, 0x3a, 0x3, 0, 0}));
  const struct {
    BYTE layout;
    std::string sent;
  } layouts[] = {
      {1, bytes({2, 0, 0, 0})}, {2, bytes({4, 0, 0, 0})}, {3, bytes({4, 0, 1, 0})}, {7, bytes({0, 0, 0, 0})}};
  // The value is two words. Layouts 2 and 3 both send 4 in the first and differ in the second; a
  // layout outside the known ones sends zeros.
  for (const auto& l : layouts) {
    device_.stream.layoutWord = l.layout;
    EXPECT_EQ(value(531), l.sent);
  }
  const struct {
    BYTE orientation, flags;
    int sent;
  } rotations[] = {{1, 0, 224}, {1, 0x10, 17}, {2, 0, 14}, {3, 0x20, 1}, {2, 0x10, 14}};
  // Flag 0x10 changes orientation 1 from 224 to 17 but leaves orientation 2 at 14, so flag and
  // orientation have to be looked at together.
  for (const auto& r : rotations) {
    device_.orientationCode = r.orientation;
    device_.stream.formRotation = r.flags;
    EXPECT_EQ(value(624), bytes({r.sent, 0, 0, 0}));
  }
  device_.pdf.printOffsets[0][0] = 500;
  device_.pdf.printOffsets[0][1] = 1000;
  device_.pdf.printOffsets[1][0] = 50;
  device_.pdf.printOffsets[1][1] = 25;
  device_.orientationCode = 1;
  // Orientation 1 uses the first offset pair: 500 / 5 = 100 and 1000 / 5 = 200. Orientation 2
  // below uses the second pair, 50 / 5 = 10 and 25 / 5 = 5. The pair is sent twice, after a
  // leading 0xffff and a zero word.
  EXPECT_EQ(value(625), bytes({0xff, 0xff, 0, 0, 100, 0, 200, 0, 100, 0, 200, 0}));
  device_.orientationCode = 2;
  EXPECT_EQ(value(625), bytes({0xff, 0xff, 0, 0, 10, 0, 5, 0, 10, 0, 5, 0}));
}

// The vertical origin belongs to the length and the horizontal one to the width. Each origin is
// added before the division, and the fraction is dropped: 85629 / 5 is 17125.8 and goes out as
// 17125.
TEST_F(StreamPages, PaperBySizeAddsThePageOffsets) {
  block_->originX = 720;
  block_->originY = 1440;
  // (1440 + 84189) / 5 = 17125, (720 + 59527) / 5 = 12049
  EXPECT_EQ(value(545), bytes({0, 0, 0xe5, 0x42, 0x11, 0x2f, 0, 0}));
  device_.stream.generalPaperName = "Roll";
  // The name follows a leading 1 in four bytes; "Roll" has four characters and needs no padding.
  EXPECT_EQ(value(597), bytes({1, 0, 0, 0}) + "Roll");
}

TEST_F(StreamPages, OverlayItemCarriesItsName) {
  device_.stream.commandOptions = "media=a4";
  device_.stream.overlayCopies = 3;
  device_.stream.overlayName = "OVL1";
  const std::string sent = value(257);
  // The item is an address, four bytes for the copies and a name field of 32 bytes, which makes 36
  // bytes beside the address.
  ASSERT_EQ(sent.size(), sizeof(void*) + 36);
  const char* address = nullptr;
  std::memcpy(&address, sent.data(), sizeof address);
  // The options travel as an address and are not copied into the list, so the text has to stay in
  // place while the page call runs.
  EXPECT_EQ(address, device_.stream.commandOptions);
  EXPECT_EQ(sent.substr(sizeof(void*), 4), bytes({3, 0, 0, 0}));
  EXPECT_EQ(sent.substr(sizeof(void*) + 4), "OVL1" + std::string(28, '\0'));
  // A name over 32 characters sends no overlay item.
  const std::string longName(33, 'N');
  device_.stream.overlayName = longName.c_str();
  EXPECT_EQ(value(257), "<none>");
}

TEST_F(StreamPages, ColourTableAndFailures) {
  // Two entries are enough to show that the table is sent from its first to its last index, with
  // the three components in order.
  colours_[9] = {{10, 20, 30}, 0};
  colours_[31] = {{255, 254, 253}, 0};
  page();
  EXPECT_EQ(fake_->colours.start, 0);
  EXPECT_EQ(fake_->colours.count, 32);
  EXPECT_EQ(fake_->colours.rgb[9][0], 10);
  EXPECT_EQ(fake_->colours.rgb[9][2], 30);
  EXPECT_EQ(fake_->colours.rgb[31][1], 254);

  // Code 8101 has a status and a detail word of its own, "91" and 0x0db0. The other codes share
  // 0x4db0, where 2004 and 2005 give "GG" and the rest shown "09".
  const struct {
    LONG code;
    const char* status;
    WORD detail;
  } cases[] = {{8101, "91", 0x0db0}, {2004, "GG", 0x4db0}, {2005, "GG", 0x4db0}, {17, "09", 0x4db0}};
  const MpBackendTable* table = mpStreamFileTable();
  for (const auto& c : cases) {
    fake_->pageResult = 1;
    fake_->geterr = c.code;
    status_.status = MP_STATUS_OK;
    EXPECT_EQ(table->control(&status_, &device_, block_, 1), -1);
    EXPECT_EQ(statusCode(status_), c.status) << c.code;
    EXPECT_EQ(detailOf(status_), c.detail) << c.code;
    EXPECT_EQ(status_.detail, c.code);
  }
  fake_->pageResult = 0;
  // Now the page list is accepted and the colour call fails, which shows as detail 0x4dbe. The
  // detail word therefore tells the two steps of one page start apart.
  fake_->colourResult = 1;
  fake_->geterr = 77;
  EXPECT_EQ(table->control(&status_, &device_, block_, 1), -1);
  EXPECT_EQ(statusCode(status_), "09");
  EXPECT_EQ(detailOf(status_), 0x4dbe);
  EXPECT_EQ(status_.detail, 77);
  fake_->colourResult = 0;
  fake_->geterr = 0;
}

}  // namespace

namespace {

// Text runs: the attribute lists and text requests the library receives.
class StreamText : public StreamOutput {
 protected:
  // Gives half-width (ank) and full-width (kanji) text different sizes, 100 and 105, so that the
  // size sent shows which of the two settings a run used: it goes out doubled, as 200 or 210.
  void SetUp() override {
    StreamOutput::SetUp();
    device_.colours = colours_;
    block_ = open();
    ASSERT_NE(block_, nullptr);
    table_.entries = entries_.data();
    block_->text.ank.size = 100;
    block_->text.kanji.size = 105;
  }
  void TearDown() override {
    if (block_) close(block_);
    StreamOutput::TearDown();
  }
  // A run of items of one length and kind.
  void run(const std::vector<std::vector<BYTE>>& characters, BYTE fullWidth) {
    // Replacing the entries clears what an earlier run or test step set in them, such as an escape
    // kind, an advance or a glyph file mark. Each character has to fit the entry's fixed array.
    entries_.assign(characters.size(), MpCharEntry{});
    for (size_t i = 0; i < characters.size(); ++i) {
      std::memcpy(entries_[i].character, characters[i].data(), characters[i].size());
      entries_[i].length = BYTE(characters[i].size());
      entries_[i].fullWidth = fullWidth;
      entries_[i].width = 720;
    }
    // The table holds only an address, and assign may have moved the entries, so the address is
    // set again on each call.
    table_.entries = entries_.data();
    table_.start = 0;
    table_.lineCount = DWORD(characters.size());
  }
  int write() {
    // Only the text requests are cleared. The attribute list is replaced by the next call that
    // sends one, so attributes() after a write that sent nothing would show the older list.
    fake_->texts.clear();
    status_.status = MP_STATUS_OK;
    return mpStreamFileTable()->text->runWrite(&status_, &device_, block_, &table_);
  }
  // The attribute list as code -> values (code 15's as two words of
  // addresses skipped).
  std::vector<std::pair<WORD, std::vector<WORD>>> attributes() {
    std::vector<std::pair<WORD, std::vector<WORD>>> out;
    // The list starts with two words, its size in bytes and the number of attributes. Each
    // attribute is a code word followed by values without a length, so the reader has to know how
    // many values a code has.
    const std::vector<BYTE>& a = fake_->attributes;
    WORD head[2];
    std::memcpy(head, a.data(), 4);
    EXPECT_EQ(head[0], a.size());
    size_t at = 4;
    for (WORD i = 0; i < head[1]; ++i) {
      WORD code;
      std::memcpy(&code, a.data() + at, 2);
      at += 2;
      // Codes 2, 5 and 7 have two words and 14 has three. Code 15 holds two addresses, which are
      // skipped below. Other codes are read as one word, so a new attribute of another size has to
      // be added here, or everything after it is read at the wrong place.
      const int values = code == 2 || code == 7 || code == 5 ? 2 : code == 14 ? 3 : code == 15 ? 0 : 1;
      std::vector<WORD> v(values);
      if (values) std::memcpy(v.data(), a.data() + at, 2 * values);
      at += 2 * values + (code == 15 ? 2 * sizeof(void*) : 0);
      out.emplace_back(code, v);
    }
    return out;
  }
  // Gives the first match. An empty result means the code was not sent, except for 15, whose
  // addresses are left out.
  std::vector<WORD> valuesOf(WORD code) {
    for (const auto& a : attributes())
      if (a.first == code) return a.second;
    return {};
  }

  MpColour colours_[MP_COLOURS] = {};
  MpDeviceHead* block_ = nullptr;
  MpCharTable table_{};
  std::vector<MpCharEntry> entries_;
};

TEST_F(StreamText, RunIsWrittenAtItsBaselineWithItsAttributes) {
  run({{'A'}, {'B'}, {'C'}}, 0);
  table_.startX = 7200;
  table_.baselineY = 14400;
  block_->print.baselineOffset = 100;
  ASSERT_EQ(write(), 0) << statusCode(status_);
  ASSERT_EQ(fake_->texts.size(), 1u);
  const std::vector<BYTE>& request = fake_->texts[0];
  LONG head[3];
  std::memcpy(head, request.data(), 12);
  // Positions go from 1/7200 to 1/1440 inch: 7200 / 5 = 1440 across, and (14400 + 100) / 5 = 2900
  // down, with the baseline offset added before the division. The third word is the length of the
  // text in bytes.
  EXPECT_EQ(head[0], 1440);
  EXPECT_EQ(head[1], 2900);
  EXPECT_EQ(head[2], 3);
  EXPECT_EQ(std::string(request.begin() + 12, request.end()), "ABC");
  std::vector<WORD> codes;
  for (const auto& a : attributes()) codes.push_back(a.first);
  EXPECT_EQ(codes, (std::vector<WORD>{2, 15, 3, 18, 17, 16, 7, 10}));
  EXPECT_EQ(valuesOf(2), (std::vector<WORD>{3, 200}));
  // The pitch comes from the width of 720 that run() sets: 720 / 5 = 144.
  EXPECT_EQ(valuesOf(7), (std::vector<WORD>{3, 144}));
  EXPECT_EQ(valuesOf(10), (std::vector<WORD>{0}));
  StreamDevice* stream = streamOf(block_);
  EXPECT_STREQ(stream->fontNames[0], "\x95\x57\x8f\x80");
}

// The run is full width, so the settings are read from the kanji block. Later in the test the
// half-width settings take over.
TEST_F(StreamText, AttributeRules) {
  run({{0x82, 0xa0}}, 1);
  block_->text.kanji.scaling = MP_SCALE_DOUBLE_WIDTH | MP_SCALE_DOUBLE_HEIGHT | MP_SCALE_SUBSCRIPT;
  block_->text.kanji.attributes = MP_ATTR_BOLD;
  block_->text.kanji.switches = MP_SWITCH_MAGNIFY | MP_SWITCH_SLANT;
  block_->text.kanji.factors[0] = 2;
  block_->text.kanji.factors[1] = 3;
  // Colour 9 is not one of the fixed colours: it is sent as 8 together with an attribute 14
  // holding the red, green and blue of the table. The fixed indexes below send their number alone,
  // without attribute 14.
  block_->text.colour = 9;
  colours_[9] = {{10, 20, 30}, 0};
  ASSERT_EQ(write(), 0);
  EXPECT_EQ(valuesOf(2), (std::vector<WORD>{3, 210}));
  EXPECT_EQ(valuesOf(3), (std::vector<WORD>{2}));
  EXPECT_EQ(valuesOf(4), (std::vector<WORD>{2}));
  // The magnification factors 2 and 3 go out as percentages, 200 across and 300 down.
  EXPECT_EQ(valuesOf(5), (std::vector<WORD>{200, 300}));
  EXPECT_EQ(valuesOf(17), (std::vector<WORD>{1}));
  EXPECT_EQ(valuesOf(16), (std::vector<WORD>{1}));
  EXPECT_EQ(valuesOf(10), (std::vector<WORD>{8}));
  EXPECT_EQ(valuesOf(14), (std::vector<WORD>{10, 20, 30}));
  // Colours of the fixed table.
  const struct {
    BYTE index;
    WORD sent;
  } colours[] = {{1, 5}, {2, 1}, {4, 2}, {15, 4}};
  for (const auto& c : colours) {
    block_->text.colour = c.index;
    ASSERT_EQ(write(), 0);
    EXPECT_EQ(valuesOf(10), (std::vector<WORD>{c.sent}));
    EXPECT_TRUE(valuesOf(14).empty());
  }
  // Fine pitch with the library's flag; the OCR font's fixed size.
  close(block_);
  // Fine pitch depends on a capability read at the open, so the stream is closed and opened again,
  // with the printer values reset in between.
  fake_->capabilities = QK_CAP_FINE_PITCH;
  mpqkv_setprinf(&device_);
  block_ = open();
  ASSERT_NE(block_, nullptr);
  device_.stream.finePitch = 1;
  run({{'1'}}, 0);
  // With fine pitch on, the entry's own advance is sent as it stands, under unit 4: 1203 and not
  // 1203 / 5. Without it the pitch was 144 under unit 3.
  entries_[0].advance = 1203;
  block_->text.ank.typeface = 1;
  ASSERT_EQ(write(), 0);
  EXPECT_EQ(valuesOf(7), (std::vector<WORD>{4, 1203}));
  // Typeface 1 sends the size 240 whatever the block says; the size of 100 set in SetUp would have
  // given 200. The weight attribute 3 is left out as well.
  EXPECT_EQ(valuesOf(2), (std::vector<WORD>{3, 240}));
  EXPECT_TRUE(valuesOf(3).empty());
  EXPECT_STREQ(streamOf(block_)->fontNames[0], "OCR-B HX 10cpi");
}

TEST_F(StreamText, FontNamesBySpecialKindAndFaces) {
  run({{0xFF, 0x02, 0x41, 0x42}}, 1);
  const struct {
    BYTE special, gothic;
    const char* face;
    std::string expected;
  } cases[] = {
      {2, 0, nullptr, "\x82\x75\x82\x70\x93\xc1\x8e\xea\x82\x50\x82\x50\x82\x51"},
      {3, 1, nullptr, "\x82\x75\x82\x70\x93\xc1\x8e\xea\x82\x51\x82\x50\x82\x50"},
      {4, 0, "@Face", "@\x82\x75\x82\x70\x93\xc1\x8e\xea\x82\x50\x82\x50\x82\x52"},
      {0, 0, "Face", "Face"},
      {0, 1, nullptr, "\x83\x53\x83\x56\x83\x62\x83\x4e"},
  };
  // A special kind brings its own font name, which wins over the block's face. Only a leading "@"
  // of that face is kept, as the row with "@Face" shows. Kind 0 passes the face on, or uses a
  // built-in name when there is none.
  for (const auto& c : cases) {
    entries_[0].escapeKind = c.special;
    block_->text.kanji.typeface = c.gothic ? 1 : 2;
    block_->text.kanji.face = c.face;
    ASSERT_EQ(write(), 0);
    // Full-width names are stored in fontNames[1], half-width ones in fontNames[0].
    EXPECT_EQ(std::string(streamOf(block_)->fontNames[1]), c.expected) << int(c.special);
  }
}

TEST_F(StreamText, CollectionAndUcs2Escapes) {
  // A run over 4,096 bytes is cut after the item that crosses it.
  std::vector<std::vector<BYTE>> many(1500, std::vector<BYTE>{'a', 'b', 'c'});
  run(many, 0);
  ASSERT_EQ(write(), 0);
  // Characters are collected until the limit is passed: 1,365 of them make 4,095 bytes, so one
  // more is taken and 1,366 x 3 = 4,098 bytes go out after the 12-byte head.
  EXPECT_EQ(fake_->texts[0].size(), 12u + 4098);

  // UCS-2 escapes get their zero byte back, low byte first.
  device_.recordCodeSystem = 16;
  // In these escapes 0xFF stands where the character has a zero byte, and the second byte tells
  // which: 0x03 makes the first of the pair zero (00 4E), 0x02 the second (30 00). The item in the
  // middle is no escape and is copied as it is.
  run({{0xFF, 0x03, 0xFF, 0x4E}, {0x4E, 0x4E}, {0xFF, 0x02, 0x30, 0xFF}}, 1);
  ASSERT_EQ(write(), 0);
  EXPECT_EQ(std::vector<BYTE>(fake_->texts[0].begin() + 12, fake_->texts[0].end()),
            (std::vector<BYTE>{0x00, 0x4E, 0x4E, 0x4E, 0x30, 0x00}));
  // Shift-JIS escapes send their third and fourth bytes unchanged.
  device_.recordCodeSystem = 1;
  ASSERT_EQ(write(), 0);
  EXPECT_EQ(std::vector<BYTE>(fake_->texts[0].begin() + 12, fake_->texts[0].end()),
            (std::vector<BYTE>{0xFF, 0x4E, 0x4E, 0x4E, 0x30, 0xFF}));

  // Characters of glyph files write nothing.
  entries_[0].glyphFile = 1;
  // The mark is on the first entry alone, yet the whole run sends nothing, not even its
  // attributes, and still succeeds.
  fake_->calls.clear();
  ASSERT_EQ(write(), 0);
  EXPECT_TRUE(fake_->calls.empty());
}

// A run makes two library calls, first the attributes and then the text, and each has its own way
// of turning codes into a status.
TEST_F(StreamText, LibraryFailures) {
  run({{'A'}}, 0);
  const struct {
    LONG code;
    const char* status;
    WORD detail;
  } cases[] = {{2004, "GG", 0x4db2}, {2005, "GG", 0x4db2}, {5, "09", 0x4db3}};
  fake_->textResult = 1;
  for (const auto& c : cases) {
    fake_->geterr = c.code;
    // msettfat fails first: always "09" 0x4db2.
    EXPECT_EQ(write(), -1);
    EXPECT_EQ(statusCode(status_), "09");
    EXPECT_EQ(detailOf(status_), 0x4db2);
    EXPECT_EQ(status_.detail, c.code);
  }
  fake_->textResult = 0;
  // With the attributes accepted, the text call fails. Codes 2004 and 2005 now give "GG" with
  // 0x4db2, while others give "09" with 0x4db3.
  fake_->putResult = 1;
  for (const auto& c : cases) {
    fake_->geterr = c.code;
    EXPECT_EQ(write(), -1);
    EXPECT_EQ(statusCode(status_), c.status) << c.code;
    EXPECT_EQ(detailOf(status_), c.detail) << c.code;
    EXPECT_EQ(status_.detail, c.code);
  }
  fake_->putResult = 0;
  fake_->geterr = 0;
  printer_.modelKind = 11;
  EXPECT_EQ(write(), -1);
  EXPECT_EQ(detailOf(status_), 0x3db0);
  // Set back for the close in TearDown.
  printer_.modelKind = MP_PRINTER_STREAM;
}

}  // namespace

namespace {

// Ruled lines and boxes: the line and fill calls the library receives.
class StreamFigures : public StreamOutput {
 protected:
  // The origins show in each expected coordinate: x 1000 becomes (1000 + 500) / 5 = 300 and y 2000
  // becomes (2000 + 1000) / 5 = 600.
  void SetUp() override {
    StreamOutput::SetUp();
    block_ = open();
    ASSERT_NE(block_, nullptr);
    block_->originX = 500;
    block_->originY = 1000;
  }
  void TearDown() override {
    if (block_) close(block_);
    StreamOutput::TearDown();
  }
  // The records are plain byte arrays, so values are copied in and need no alignment.
  static void put32(BYTE* p, LONG v) { std::memcpy(p, &v, 4); }
  // A line attribute block: kind, colour, width, cap and dashes.
  static void lineAttribute(BYTE* a, BYTE kind, BYTE colour, LONG width, BYTE cap, BYTE dashCount = 0,
                            std::vector<LONG> dashes = {}) {
    // The block takes 48 bytes: kind, colour, width at 4, cap at 8, the number of dashes at 16 and
    // up to six dash lengths from 20 on. The number is given apart from the list, so that a test
    // can pass more lengths than it counts.
    a[0] = kind, a[1] = colour, a[8] = cap, a[16] = dashCount;
    put32(a + 4, width);
    for (size_t i = 0; i < dashes.size(); ++i) put32(a + 20 + 4 * i, dashes[i]);
  }
  std::vector<BYTE> rule(BYTE kind, LONG x0, LONG y0, LONG x1, LONG y1, BYTE dashCount = 0,
                         std::vector<LONG> dashes = {}) {
    // The line attribute block fills bytes 0 to 47 and the two end points follow, which makes 64
    // bytes.
    std::vector<BYTE> r(64, 0);
    lineAttribute(r.data(), kind, 3, 100, 1, dashCount, dashes);
    put32(&r[48], x0), put32(&r[52], y0), put32(&r[56], x1), put32(&r[60], y1);
    return r;
  }
  // A box of 1/7200-inch corners, radii (top left, bottom left, top right,
  // bottom right), line kind, side code and fill.
  std::vector<BYTE> box(LONG left, LONG top, LONG right, LONG bottom, std::vector<LONG> radii, BYTE lineKind,
                        WORD sideCode, BYTE fillKind = 0, BYTE shading = 0) {
    // Radii take bytes 0 to 15 and the line attributes 16 to 63. Then come fill kind, fill colour,
    // shading and the side code at 68, and the corners from 72 to 87.
    std::vector<BYTE> r(88, 0);
    for (size_t i = 0; i < 4; ++i) put32(&r[4 * i], radii[i]);
    lineAttribute(&r[16], lineKind, 2, 50, 0);
    r[64] = fillKind, r[65] = 4, r[66] = shading;
    std::memcpy(&r[68], &sideCode, 2);
    put32(&r[72], left), put32(&r[76], top), put32(&r[80], right), put32(&r[84], bottom);
    return r;
  }
  int drawRule(const std::vector<BYTE>& r) {
    fake_->drawing.clear();
    status_.status = MP_STATUS_OK;
    return mpStreamFileTable()->commands->ruledLine(&status_, &device_, block_, r.data());
  }
  int drawBox(const std::vector<BYTE>& r) {
    fake_->drawing.clear();
    status_.status = MP_STATUS_OK;
    return mpStreamFileTable()->commands->box(&status_, &device_, block_, r.data());
  }
  // The calls of one entry.
  std::vector<std::string> callsOf(const std::string& entry) {
    std::vector<std::string> out;
    // The blank after the name is part of the comparison; without it, asking for mputpl would also
    // return the mputplg calls.
    for (const std::string& c : fake_->drawing)
      if (c.compare(0, entry.size() + 1, entry + " ") == 0) out.push_back(c);
    return out;
  }

  MpDeviceHead* block_ = nullptr;
};

TEST_F(StreamFigures, RuledLinesSendTheirStateAndPoints) {
  const std::vector<BYTE> r = rule(4, 1000, 2000, 51000, 2000);
  const std::vector<BYTE> before = r;
  ASSERT_EQ(drawRule(r), 0) << statusCode(status_);
  EXPECT_EQ(fake_->drawing, (std::vector<std::string>{"msetlnk 2 0 0 0 0 0 0", "msetlnw 20", "msetolcps 1",
                                                      "msetlnc 3", "mputpl 2 300 600 10300 600"}));
  // The caller's record has to come back unchanged, since offsets and units are worked out for the
  // call and not written into it.
  EXPECT_EQ(r, before);
  // Kinds are translated, not passed on. Where the library's kind is 0, the dash lengths follow,
  // divided by 5, and only as many as the record counts: with a count of 2 the 500 and 250 go out
  // as 100 and 50, and the other two are dropped. A count of three is not accepted and gives a
  // solid line.
  const struct {
    BYTE kind, dashCount;
    std::vector<LONG> dashes;
    const char* sent;
  } kinds[] = {
      {1, 0, {}, "msetlnk 1 0 0 0 0 0 0"},
      {5, 0, {}, "msetlnk 1 0 0 0 0 0 0"},
      {9, 0, {}, "msetlnk 1 0 0 0 0 0 0"},
      {2, 0, {}, "msetlnk 3 0 0 0 0 0 0"},
      {3, 0, {}, "msetlnk 4 0 0 0 0 0 0"},
      {10, 0, {}, "msetlnk 6 0 0 0 0 0 0"},
      {8, 2, {500, 250, 100, 100}, "msetlnk 0 100 50 0 0 0 0"},
      {8, 4, {500, 250, 100, 50, 5, 5}, "msetlnk 0 100 50 20 10 0 0"},
      {0, 6, {500, 250, 100, 50, 25, 10}, "msetlnk 0 100 50 20 10 5 2"},
      {11, 3, {500, 250, 100}, "msetlnk 1 0 0 0 0 0 0"},  // three dashes: solid
  };
  for (const auto& k : kinds) {
    ASSERT_EQ(drawRule(rule(k.kind, 0, 0, 100, 0, k.dashCount, k.dashes)), 0);
    EXPECT_EQ(fake_->drawing.front(), k.sent) << int(k.kind);
  }
  // Caps: 0, 1 and anything else as 2.
  for (const auto& [cap, sent] : {std::pair<BYTE, const char*>{0, "msetolcps 0"}, {1, "msetolcps 1"}, {7, "msetolcps 2"}}) {
    std::vector<BYTE> c = rule(1, 0, 0, 100, 0);
    c[8] = cap;
    ASSERT_EQ(drawRule(c), 0);
    EXPECT_EQ(callsOf("msetolcps"), std::vector<std::string>{sent});
  }
}

TEST_F(StreamFigures, SideCodesChooseTheSides) {
  // Sides as (x0, y0, x1, y1) after the offsets, in 1/1440 inch.
  const std::string left = "mputpl 2 300 600 300 2200", right = "mputpl 2 2100 600 2100 2200",
                    top = "mputpl 2 300 600 2100 600", bottom = "mputpl 2 300 2200 2100 2200";
  // Indexed by side code, so entry 0 is unused. Within a row the order is left, right, top,
  // bottom, the order of drawing. Code 2 has no straight sides.
  const std::vector<std::string> sides[17] = {{},
                                              {left, right, top, bottom},
                                              {},
                                              {left, right, top},
                                              {left, right, bottom},
                                              {left, top, bottom},
                                              {right, top, bottom},
                                              {left, top},
                                              {left, bottom},
                                              {right, top},
                                              {right, bottom},
                                              {left, right},
                                              {top, bottom},
                                              {left},
                                              {top},
                                              {right},
                                              {bottom}};
  for (WORD code = 1; code <= 16; ++code) {
    ASSERT_EQ(drawBox(box(1000, 2000, 10000, 10000, {0, 0, 0, 0}, 1, code)), 0) << code;
    EXPECT_EQ(callsOf("mputpl"), sides[code]) << code;
    EXPECT_TRUE(callsOf("mputacax").empty());
    // The line state is set once for the whole box, and also for code 2, where no side follows.
    EXPECT_EQ(callsOf("msetlnk").size(), 1u);
  }
}

TEST_F(StreamFigures, RoundedOutlinesLeaveTheRadiiToArcs) {
  ASSERT_EQ(drawBox(box(1000, 2000, 10000, 10000, {500, 1000, 1500, 2000}, 1, 1)), 0);
  // The radii divided by 5 are 100 top left, 200 bottom left, 300 top right and 400 bottom right,
  // and each side stops short by the radii at its ends: the left one runs from 600 + 100 = 700 to
  // 2200 - 200 = 2000.
  EXPECT_EQ(callsOf("mputpl"), (std::vector<std::string>{"mputpl 2 300 700 300 2000", "mputpl 2 2100 900 2100 1800",
                                                         "mputpl 2 400 600 1800 600", "mputpl 2 500 2200 1700 2200"}));
  // Arcs go top right, top left, bottom left, bottom right. Each call gives the centre, two
  // direction vectors and the radius: top right is centred at 2100 - 300 = 1800 and 600 + 300 =
  // 900.
  EXPECT_EQ(callsOf("mputacax"), (std::vector<std::string>{"mputacax 1800 900 1 0 0 -1 300 0",
                                                           "mputacax 400 700 0 -1 -1 0 100 0",
                                                           "mputacax 500 2000 -1 0 0 1 200 0",
                                                           "mputacax 1700 1800 0 1 1 0 400 0"}));
  // Side code 2 keeps the arcs.
  ASSERT_EQ(drawBox(box(1000, 2000, 10000, 10000, {500, 0, 0, 0}, 1, 2)), 0);
  EXPECT_TRUE(callsOf("mputpl").empty());
  // One arc, because the other three radii are zero and a square corner needs none.
  EXPECT_EQ(callsOf("mputacax").size(), 1u);
}

TEST_F(StreamFigures, FilledBoxesSendThePolygonThenTheSectors) {
  ASSERT_EQ(drawBox(box(1000, 2000, 10000, 10000, {500, 500, 500, 500}, 0, 1, 3)), 0) << statusCode(status_);
  // Line kind 0 asks for a filled shape. The outline edge is switched off first, then the pattern
  // and colour are set. The polygon cuts off the rounded corners, and a sector with the same
  // radius fills each of them. Fill kind 3 is sent as pattern 13.
  EXPECT_EQ(fake_->drawing,
            (std::vector<std::string>{"msetolnv 0", "msetflis 3", "msethi 13 0", "msetfec 4",
                                      "mputplg 8 400 600 300 700 300 2100 400 2200 2000 2200 2100 2100 2100 700 2000 600",
                                      "mputacca 2000 700 1 0 0 -1 100 1 0", "mputacca 400 700 0 -1 -1 0 100 1 0",
                                      "mputacca 400 2100 -1 0 0 1 100 1 0", "mputacca 2000 2100 0 1 1 0 100 1 0"}));
  // Two half-height radii on the left meet in one point.
  ASSERT_EQ(drawBox(box(1000, 2000, 10000, 10000, {4000, 4000, 0, 0}, 0, 1, 2)), 0);
  // The box is 1600 high after the division and both left radii are 800, so their ends meet at y
  // 1400 and are sent once. The square corners on the right give one point each, hence 5 points
  // where a fully rounded box has 8.
  EXPECT_EQ(callsOf("mputplg"),
            std::vector<std::string>{"mputplg 5 1100 600 300 1400 1100 2200 2100 2200 2100 600"});
  // Pattern indexes and shading codes.
  const struct {
    BYTE fillKind, shading;
    const char* hi;  // nullptr: nothing drawn
  } fills[] = {{1, 0, "msethi 11 0"},    {10, 0, "msethi 20 0"},  {11, 0, "msethi 11 0"}, {255, 232, "msethi 0 90"},
               {255, 247, "msethi 0 5"}, {255, 100, "msethi 0 100"}, {255, 0, nullptr},     {0, 0, nullptr}};
  // Patterns 1 to 10 go out as 11 to 20, and 11 falls back to the first. Fill kind 255 uses the
  // shading byte as a percentage: 100 stays 100, while 232 means 90 and 247 means 5. With shading
  // 0 or fill kind 0 not even the state calls are made.
  for (const auto& f : fills) {
    ASSERT_EQ(drawBox(box(1000, 2000, 10000, 10000, {0, 0, 0, 0}, 0, 1, f.fillKind, f.shading)), 0);
    if (f.hi)
      EXPECT_EQ(callsOf("msethi"), std::vector<std::string>{f.hi}) << int(f.fillKind) << " " << int(f.shading);
    else
      EXPECT_TRUE(fake_->drawing.empty()) << int(f.fillKind);
  }
  // A box with a line kind draws its outline only, whatever its fill.
  ASSERT_EQ(drawBox(box(1000, 2000, 10000, 10000, {0, 0, 0, 0}, 2, 1, 255, 232)), 0);
  EXPECT_TRUE(callsOf("mputplg").empty());
  EXPECT_EQ(callsOf("mputpl").size(), 4u);
}

// One radius of 500 is set so that the arc and sector steps are reached too. Each entry is made to
// fail in turn, and the detail word names the step.
TEST_F(StreamFigures, FailuresStopAtTheirStep) {
  const struct {
    const char* entry;
    bool filled;
    WORD detail;
  } cases[] = {{"msetlnk", false, 0x4db5}, {"msetlnw", false, 0x4db9},  {"msetolcps", false, 0x4db7},
               {"msetlnc", false, 0x4db9}, {"mputpl", false, 0x4dba},   {"mputacax", false, 0x4dbb},
               {"msetolnv", true, 0x4db5}, {"msetflis", true, 0x4db8},  {"msethi", true, 0x4db8},
               {"msetfec", true, 0x4db9},  {"mputplg", true, 0x4dbd},   {"mputacca", true, 0x4dbc}};
  fake_->geterr = 2222;
  for (const auto& c : cases) {
    fake_->failEntry = c.entry;
    EXPECT_EQ(drawBox(box(1000, 2000, 10000, 10000, {500, 0, 0, 0}, c.filled ? 0 : 1, 1, 2)), -1) << c.entry;
    EXPECT_EQ(statusCode(status_), "09") << c.entry;
    EXPECT_EQ(detailOf(status_), c.detail) << c.entry;
    EXPECT_EQ(status_.detail, 2222);
    // The last recorded call is the one that failed, so no further drawing call was made after it.
    EXPECT_EQ(fake_->drawing.back().compare(0, std::strlen(c.entry), c.entry), 0) << c.entry;
  }
  fake_->failEntry = "mputpl";
  EXPECT_EQ(drawRule(rule(1, 0, 0, 100, 0)), -1);
  EXPECT_EQ(detailOf(status_), 0x4dba);
  // Cleared so that TearDown's close meets a library without injected failures.
  fake_->failEntry.clear();
  fake_->geterr = 0;
  // Other model kinds are refused.
  printer_.modelKind = 11;
  EXPECT_EQ(drawRule(rule(1, 0, 0, 100, 0)), -1);
  EXPECT_EQ(detailOf(status_), 0x3db0);
  EXPECT_EQ(drawBox(box(0, 0, 100, 100, {0, 0, 0, 0}, 1, 1)), -1);
  EXPECT_EQ(detailOf(status_), 0x3db0);
  printer_.modelKind = MP_PRINTER_STREAM;
}

}  // namespace

namespace {

// Media: the work area, the blocks the library receives, fetched copies.
class StreamMedia : public StreamOutput {
 protected:
  void SetUp() override {
    StreamOutput::SetUp();
    block_ = open();
    ASSERT_NE(block_, nullptr);
    block_->originX = 500;
    block_->originY = 1000;
    commands_ = mpStreamFileTable()->commands;
  }
  void TearDown() override {
    if (block_) close(block_);
    StreamOutput::TearDown();
  }
  // Resets the status, loads a file and returns the work area itself as the media handle. The kind
  // found goes to loaded when the caller asks for it. fetched marks the file as a temporary copy,
  // which the release deletes.
  void* load(const std::string& file, int kind, int fetched = 0, int* loaded = nullptr) {
    int kindLoaded = 0;
    status_.status = MP_STATUS_OK;
    void* media = commands_->mediaLoad(&status_, &device_, block_, file.c_str(), kind, &kindLoaded, fetched);
    if (loaded) *loaded = kindLoaded;
    return media;
  }
  int place(void* media, int options) {
    // Position and size are treated differently: the corner gets the origin, (1000 + 500) / 5 =
    // 300, while the width is (11000 - 1000) / 5 = 2000 without it.
    const RECT r{1000, 2000, 11000, 7000};
    fake_->media.clear();
    fake_->mediaPaths.clear();
    return commands_->mediaDraw(&status_, &device_, block_, media, &r, options);
  }

  MpDeviceHead* block_ = nullptr;
  const MpCommandRoutines* commands_ = nullptr;
};

TEST_F(StreamMedia, FilesArePlacedWithTheirKindsBoxesAndSwitches) {
  void* media = load("C:\\forms\\img\\logo.bmp", 10);
  ASSERT_NE(media, nullptr) << statusCode(status_);
  const STMVDI* area = static_cast<const STMVDI*>(media);
  EXPECT_STREQ(area->tag, "STMVDI");
  EXPECT_STREQ(area->folder, "C:\\forms\\img");
  EXPECT_STREQ(area->name, "logo");
  EXPECT_STREQ(area->extension, "bmp");
  ASSERT_EQ(place(media, 0), 0) << statusCode(status_);
  ASSERT_EQ(fake_->media.size(), 1u);
  const QkMediaBlock& b = fake_->media[0];
  EXPECT_EQ(b.kind, 5);
  EXPECT_EQ(b.unit, 2);
  EXPECT_EQ(fake_->mediaPaths[0], "C:\\forms\\img\\logo.bmp");
  EXPECT_EQ(b.x, 300);
  EXPECT_EQ(b.y, 600);
  EXPECT_EQ(b.width, 2000);
  EXPECT_EQ(b.height, 1000);
  // The switches by the option bits.
  const struct {
    int options;
    std::vector<WORD> switches;
  } cases[] = {{0, {0, 1, 1, 0, 0}}, {1, {1, 0, 1, 0, 0}}, {2, {0, 1, 1, 1, 1}}, {4, {0, 1, 0, 0, 0}},
               {7, {1, 0, 0, 1, 1}}};
  // Bit 0 swaps the first two switches, bit 1 sets the last two and bit 2 clears the third.
  // Options 7 combine them into 1, 0, 0, 1, 1.
  for (const auto& c : cases) {
    ASSERT_EQ(place(media, c.options), 0);
    EXPECT_EQ(std::vector<WORD>(fake_->media[0].switches, fake_->media[0].switches + 5), c.switches) << c.options;
  }
  // Media kinds: by the caller's type, or by the extension with bit 15.
  const struct {
    const char* file;
    int kind;
    WORD sent;
    int loaded;
  } kinds[] = {{"a.tif", 6, 3, 6},         {"a.bmp", 1, 1, 1},  {"a.x", 8, 9, 8},   {"a.x", 12, 6, 12},
               {"a.emf", 13, 8, 13},       {"a.wmf", 14, 7, 14}, {"a.png", 15, 5, 15}, {"a.jpg", 0x8000 | 10, 6, 12},
               {"a.unknown", 0x8000 | 10, 5, 10}};
  for (const auto& k : kinds) {
    int loaded = 0;
    ASSERT_NE(load(k.file, k.kind, 0, &loaded), nullptr) << k.file;
    // Reads through the handle of the first load: each load fills the same work area again, so an
    // earlier handle shows the newest file. With bit 15 set, "jpg" overrules the given type 10 and
    // becomes 12, while an extension that is not known keeps 10.
    EXPECT_EQ(static_cast<const STMVDI*>(media)->mediaKind, k.sent) << k.file << " " << k.kind;
    EXPECT_EQ(loaded, k.loaded) << k.file;
  }
}

TEST_F(StreamMedia, AFileWithoutExtensionIsSentAsFolderAndName) {
  void* media = load("C:\\forms\\img\\logo", 10);
  ASSERT_NE(media, nullptr);
  ASSERT_EQ(place(media, 0), 0);
  // The path is put together again from its parts, so a file without an extension must not end in
  // a dot.
  EXPECT_EQ(fake_->mediaPaths[0], "C:\\forms\\img\\logo");
}

TEST_F(StreamMedia, ALongPathIsPlacedAndDeletedWhole) {
  const std::string folder = "C:\\" + std::string(1036, 'f'), name(1039, 'n'), extension(920, 'e');
  const std::string path = folder + "\\" + name + "." + extension;
  // Folder 1,039, backslash 1, name 1,039, dot 1 and extension 920 make 3,000 characters.
  ASSERT_EQ(path.size(), 3000u);
  void* media = load(path, 10, 1);
  ASSERT_NE(media, nullptr);
  ASSERT_EQ(place(media, 0), 0);
  EXPECT_EQ(fake_->mediaPaths[0], path);
  commands_->mediaRelease(&status_, &device_, block_, media);
  // The mark is cleared by the release even though no such file exists to delete, so a second
  // release would not try again.
  EXPECT_EQ(static_cast<const STMVDI*>(media)->fetchedCopy, 0u);
}

TEST_F(StreamMedia, AFetchedCopyIsGoneAfterTheRelease) {
  const char* tmp = std::getenv("TMPDIR");
  // The process number keeps test runs at the same time from sharing one file.
  const std::string file = std::string(tmp && *tmp ? tmp : "/tmp") + "/stream_media_" + std::to_string(getpid()) + ".bmp";
  for (int fetched : {0, 1}) {
    // The temporary stream object is closed at the end of the statement, so the file exists and is
    // complete before the load.
    std::ofstream(file) << "BM";
    void* media = load(file, 10, fetched);
    ASSERT_NE(media, nullptr);
    commands_->mediaRelease(&status_, &device_, block_, media);
    EXPECT_EQ(std::ifstream(file).good(), fetched == 0) << fetched;
  }
  // Cleans up when the deletion under test did not happen; after a good run the file is already
  // gone.
  std::remove(file.c_str());
}

TEST_F(StreamMedia, AFetchedCopyInALongFolderIsGoneAfterTheRelease) {
  // A folder of 1,039 bytes (the most its field holds) in segments the file
  // system takes, and a name of 250: the path of the delete is built whole.
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/stream_media_" + std::to_string(getpid());
  // Kept apart from the growing path, so that the whole tree can be removed at the end.
  const std::string top = folder;
  while (folder.size() < 1039) folder += "/" + std::string(std::min<size_t>(200, 1039 - folder.size() - 1), 'd');
  // Each round adds a slash and up to 200 letters, and the last segment is cut to what is left, so
  // the path ends at exactly the field's limit.
  ASSERT_EQ(folder.size(), 1039u);
  ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
  const std::string file = folder + "/" + std::string(250, 'n') + ".bmp";
  std::ofstream(file) << "BM";
  // Without this check a file that could not be created would look like one that the release had
  // deleted.
  ASSERT_TRUE(std::ifstream(file).good());
  void* media = load(file, 10, 1);
  ASSERT_NE(media, nullptr);
  EXPECT_STREQ(static_cast<const STMVDI*>(media)->folder, folder.c_str());
  commands_->mediaRelease(&status_, &device_, block_, media);
  EXPECT_FALSE(std::ifstream(file).good());
  std::system(("rm -rf '" + top + "'").c_str());
}

// Use and reset succeed without doing anything, graphics and OLE drawing are refused. The rest
// goes through a failed placement, a missing work area and a foreign model kind.
TEST_F(StreamMedia, RefusalsAndEntriesWithoutAction) {
  const struct {
    int (*MpCommandRoutines::*entry)(MpStatusContext*, DITBL*, MpDeviceHead*);
    const char* name;
    const char* code;
    WORD detail;
  } entries[] = {{&MpCommandRoutines::mediaUse, "use", "OK", 0},
                 {&MpCommandRoutines::mediaReset, "reset", "OK", 0},
                 {&MpCommandRoutines::mediaGraphics, "graphics", "42", 0x3ed0}};
  for (const auto& e : entries) {
    status_.status = MP_STATUS_OK;
    // Calls through a pointer to a table member, which works here because the three entries share
    // one signature.
    const int result = (commands_->*e.entry)(&status_, &device_, block_);
    if (std::string(e.code) == "OK") {
      EXPECT_EQ(result, 0) << e.name;
    } else {
      EXPECT_EQ(result, -1) << e.name;
      EXPECT_EQ(statusCode(status_), e.code) << e.name;
      EXPECT_EQ(detailOf(status_), e.detail) << e.name;
    }
  }
  const RECT r{0, 0, 100, 100};
  EXPECT_EQ(commands_->oleDraw(&status_, &device_, block_, "x.doc", &r, 0), -1);
  EXPECT_EQ(detailOf(status_), 0x3ed1);
  // A failed placement.
  fake_->failEntry = "msetmda";
  fake_->geterr = 4444;
  void* media = load("a.bmp", 10);
  // The load succeeded although msetmda is set to fail, so the library first comes in at the
  // placement.
  EXPECT_EQ(place(media, 0), -1);
  EXPECT_EQ(statusCode(status_), "09");
  EXPECT_EQ(detailOf(status_), 0x4de0);
  EXPECT_EQ(status_.detail, 4444);
  fake_->failEntry.clear();
  fake_->geterr = 0;
  // Without a media work area.
  status_.status = MP_STATUS_OK;
  // The end takes the work area away from the stream. A load is then refused with "21" until
  // mediaStart provides one again.
  EXPECT_EQ(commands_->mediaEnd(&status_, &device_, block_), 0);
  EXPECT_EQ(streamOf(block_)->media, nullptr);
  EXPECT_EQ(load("a.bmp", 10), nullptr);
  EXPECT_EQ(statusCode(status_), "21");
  EXPECT_EQ(detailOf(status_), 0x0dd0);
  EXPECT_EQ(commands_->mediaStart(&status_, &device_, block_), 0);
  EXPECT_NE(load("a.bmp", 10), nullptr);
  // Other model kinds.
  printer_.modelKind = 11;
  EXPECT_EQ(commands_->mediaUse(&status_, &device_, block_), -1);
  EXPECT_EQ(detailOf(status_), 0x3dd0);
  EXPECT_EQ(commands_->mediaGraphics(&status_, &device_, block_), -1);
  // The model kind is checked first: the same entry gave 0x3ed0 for a stream and now gives 0x3dd0.
  EXPECT_EQ(detailOf(status_), 0x3dd0);
  EXPECT_EQ(load("a.bmp", 10), nullptr);
  EXPECT_EQ(detailOf(status_), 0x3dd0);
  printer_.modelKind = MP_PRINTER_STREAM;
}

}  // namespace

namespace {

// Barcodes: the geometry, data and attribute blocks the library receives.
class StreamBarcodes : public StreamOutput {
 protected:
  void SetUp() override {
    StreamOutput::SetUp();
    // Set before the open, since the inquiry runs there and decides which groups of codes are
    // accepted later.
    fake_->capabilities = 0xBD;
    block_ = open();
    ASSERT_NE(block_, nullptr);
    // Barcodes are placed at the current position: 7200 / 5 = 1440 and 14400 / 5 = 2880 in the
    // expected geometry.
    block_->currentX = 7200;
    block_->currentY = 14400;
  }
  void TearDown() override {
    if (block_) close(block_);
    StreamOutput::TearDown();
  }
  // A drawn barcode record: code, flags, rotation, sizes (1/7200 inch).
  static std::vector<BYTE> header(BYTE code, const std::string& data, BYTE rotation = 0, BYTE flags = 0) {
    // The record has the code, flags and rotation in bytes 0 to 2, add-on characters from 3, their
    // number at 8, the data length at 10, height at 12 and width at 16. Two-dimensional codes also
    // use bytes 20 to 22, which the tests fill themselves.
    std::vector<BYTE> h(28, 0);
    h[0] = code, h[1] = flags, h[2] = rotation;
    const WORD length = WORD(data.size());
    std::memcpy(&h[10], &length, 2);
    const LONG height = 3600, width = 36000;
    std::memcpy(&h[12], &height, 4);
    std::memcpy(&h[16], &width, 4);
    return h;
  }
  int bars(const std::vector<BYTE>& h, const std::string& data) {
    fake_->barcodes.clear();
    status_.status = MP_STATUS_OK;
    return mpStreamFileTable()->commands->barcodeBars(&status_, &device_, block_, h.data(),
                                                      reinterpret_cast<const BYTE*>(data.data()), WORD(data.size()));
  }
  int dataBarcode(BYTE type, const std::string& data) {
    // This record is shorter: type and flags, then a width at 4 and the height at 8. The width of
    // 500 goes out as 100 in the geometry's third place.
    std::vector<BYTE> h(12, 0);
    h[0] = type, h[1] = 0x05;
    const LONG width = 500, height = 3600;
    std::memcpy(&h[4], &width, 4);
    std::memcpy(&h[8], &height, 4);
    fake_->barcodes.clear();
    status_.status = MP_STATUS_OK;
    return mpStreamFileTable()->commands->barcodeData(&status_, &device_, block_, h.data(),
                                                      reinterpret_cast<const BYTE*>(data.data()), WORD(data.size()));
  }
  // at() throws when no barcode was recorded, so a missing call fails the test instead of reading
  // beyond the list.
  const QkFakeBarcode& sent() { return fake_->barcodes.at(0); }

  MpDeviceHead* block_ = nullptr;
};

TEST_F(StreamBarcodes, DrawnCodesGoByTheirTable) {
  ASSERT_EQ(bars(header(198, "INV000123"), "INV000123"), 0) << statusCode(status_);
  EXPECT_EQ(sent().entry, "mlocbb");
  EXPECT_EQ(sent().kind, 13);
  EXPECT_EQ(sent().geometry, (std::vector<LONG>{1440, 2880, 7200, 720, 1, 0}));
  EXPECT_EQ(sent().data, "INV000123");
  const std::vector<WORD>& w = sent().words;
  EXPECT_EQ(w[4], 270);
  EXPECT_EQ(w[16], 1);
  EXPECT_EQ(w[17], 1);
  EXPECT_EQ(w[18], 1);  // word 19: word 2 is 0
  EXPECT_EQ(w[19], 1);
  const struct {
    BYTE code;
    LONG kind;
  } kinds[] = {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}, {7, 6}, {8, 7}, {9, 15}, {10, 22}, {194, 9}, {195, 10},
               {197, 12}, {209, 14}, {210, 16}, {214, 20}, {215, 21}};
  // Seven digits suit all the codes in the table, including code 1, which refuses fewer than three
  // characters.
  for (const auto& k : kinds) {
    ASSERT_EQ(bars(header(k.code, "1234567"), "1234567"), 0) << int(k.code);
    EXPECT_EQ(sent().kind, k.kind) << int(k.code);
  }
  // Codes not in the table, and code 11 (its group is never a stream's).
  for (BYTE code : {BYTE(12), BYTE(196), BYTE(218), BYTE(11)}) {
    EXPECT_EQ(bars(header(code, "123"), "123"), -1) << int(code);
    EXPECT_EQ(statusCode(status_), "47");
    EXPECT_EQ(detailOf(status_), 0x0df0);
  }
}

TEST_F(StreamBarcodes, DataRules) {
  // Code 10 with 43 digits sends 44, the last the check digit.
  const std::string digits = "9191234567890123456789012345678901234567890";
  ASSERT_EQ(digits.size(), 43u);
  ASSERT_EQ(bars(header(10, digits), digits), 0);
  // The check digit as python3-stdnum computes a GTIN's.
  std::string oracle;
  // The expected digit comes from an independent program, so the test needs python3 with the
  // stdnum package at that path. Its error output is read as well, so that a failure gives a text
  // of more than one character, and the assertion below prints it.
  if (FILE* p = popen(("/usr/bin/python3 -c \"from stdnum import ean; print(ean.calc_check_digit('" + digits +
                       "'), end='')\" 2>&1").c_str(), "r")) {
    char buffer[64];
    while (size_t n = fread(buffer, 1, sizeof buffer, p)) oracle.append(buffer, n);
    pclose(p);
  }
  ASSERT_EQ(oracle.size(), 1u) << oracle;
  EXPECT_EQ(sent().data, digits + oracle);
  ASSERT_EQ(bars(header(10, digits + " "), digits + " "), 0);
  // A blank in the 44th place is replaced by the check digit, while a digit there is sent as
  // given, even if it is not the computed one, as the next case shows.
  EXPECT_EQ(sent().data.size(), 44u);
  EXPECT_NE(sent().data.back(), ' ');
  ASSERT_EQ(bars(header(10, digits + "7"), digits + "7"), 0);
  EXPECT_EQ(sent().data, digits + "7");
  // Code 1 with 1 or 2 characters is refused; 3 are sent.
  EXPECT_EQ(bars(header(1, "12"), "12"), -1);
  EXPECT_EQ(statusCode(status_), "47");
  EXPECT_EQ(detailOf(status_), 0x0df1);
  ASSERT_EQ(bars(header(1, "123"), "123"), 0);
  EXPECT_EQ(sent().data, "123");
  // Counted to the first zero byte for the codes marked so.
  ASSERT_EQ(bars(header(4, std::string("AB\0CD", 5)), std::string("AB\0CD", 5)), 0);
  // Code 4 ends its data at the first zero byte; code 2 below sends all five bytes, zero included.
  EXPECT_EQ(sent().data, "AB");
  ASSERT_EQ(bars(header(2, std::string("12\0" "45", 5)), std::string("12\0" "45", 5)), 0);
  EXPECT_EQ(sent().data.size(), 5u);
  // Cut to the code's most bytes; code 213 sends none.
  const std::string long40(40, '1');
  ASSERT_EQ(bars(header(3, long40), long40), 0);
  EXPECT_EQ(sent().data.size(), 34u);
  ASSERT_EQ(bars(header(213, "12345"), "12345"), 0);
  EXPECT_TRUE(sent().data.empty());
  // Add-ons: codes 7 and 8 five characters, others by the add-on length.
  std::vector<BYTE> h = header(8, "4901234567894", 0, 0x80);
  // The add-on characters start in byte 3 of the record, and flag 0x80 says that they are there.
  // They are appended to the data: 13 digits and 5 make the 18 sent.
  std::memcpy(&h[3], "12345", 5);
  ASSERT_EQ(bars(h, "4901234567894"), 0);
  EXPECT_EQ(sent().data, "490123456789412345");
  EXPECT_EQ(sent().words[5], 1);
  h[0] = 194;
  h[8] = 2;
  // The record still holds the length 13 from the code before, but 11 digits are passed and 11 + 2
  // are sent: the length given in the call counts, not the one in the record.
  ASSERT_EQ(bars(h, "01234567890"), 0);
  EXPECT_EQ(sent().data, "0123456789012");
  EXPECT_EQ(sent().words[6], 1);
}

TEST_F(StreamBarcodes, GeometryFollowsTheRotation) {
  const struct {
    BYTE rotation;
    LONG dx, dy;
  } rotations[] = {{0, 1, 0}, {1, 0, -1}, {2, -1, 0}, {3, 0, 1}};
  // The vector is the direction in which the bars run, turned by a quarter with each step, with y
  // growing downwards.
  for (const auto& r : rotations) {
    ASSERT_EQ(bars(header(198, "A1", r.rotation), "A1"), 0);
    EXPECT_EQ(sent().geometry[4], r.dx) << int(r.rotation);
    EXPECT_EQ(sent().geometry[5], r.dy) << int(r.rotation);
  }
  // Code 10 is 60 mm long: its height when turned, else its width.
  ASSERT_EQ(bars(header(10, "12345", 1), "12345"), 0);
  // 60 mm are 60 / 25.4 x 1440 = 3401.6, rounded to 3402. The given width of 36000 is not used for
  // this code.
  EXPECT_EQ(sent().geometry[3], 3402);
  EXPECT_EQ(sent().geometry[2], 7200);
  ASSERT_EQ(bars(header(10, "12345", 0), "12345"), 0);
  EXPECT_EQ(sent().geometry[2], 3402);
  EXPECT_EQ(sent().words[10], 1);
  EXPECT_EQ(sent().words[15], 0);
}

TEST_F(StreamBarcodes, GroupsFollowTheLibrarysCapabilities) {
  close(block_);
  // Set to null so that TearDown does not close the same stream twice if something fails before
  // the next open.
  block_ = nullptr;
  // Without capability bit 3 code 9 is refused.
  printer_ = PRINF{};
  // The printer record was just cleared, because the first open had added capability bits that
  // would still allow the group. It is then filled again with the fixed values.
  environment_.fileOutputKind = 1;
  ASSERT_EQ(mpfop_stmtype(&status_, &device_, &environment_), 0);
  // This is 0xBD without 0x08, the bit under test. Code 194 at the end is still accepted, so its
  // group does not depend on that bit.
  fake_->capabilities = 0xB5;
  block_ = open();
  ASSERT_NE(block_, nullptr);
  EXPECT_EQ(bars(header(9, "12345"), "12345"), -1);
  EXPECT_EQ(statusCode(status_), "47");
  EXPECT_EQ(detailOf(status_), 0x0df0);
  EXPECT_EQ(bars(header(198, "12345"), "12345"), -1);  // Code 128 is of the first group too
  ASSERT_EQ(bars(header(194, "01234567890"), "01234567890"), 0);
}

TEST_F(StreamBarcodes, TwoDimensionalCodes) {
  std::vector<BYTE> h = header(217, "INVOICE 000123");
  h[20] = 20;  // level percent
  h[21] = 3, h[22] = 1;
  ASSERT_EQ(bars(h, "INVOICE 000123"), 0) << statusCode(status_);
  EXPECT_EQ(sent().entry, "mloc2bb");
  EXPECT_EQ(sent().kind, 2);
  EXPECT_EQ(sent().geometry, (std::vector<LONG>{1440, 2880, 7200, 720, 1, 0}));
  EXPECT_EQ(sent().data, "INVOICE 000123");
  EXPECT_EQ(sent().words, (std::vector<WORD>{32, 0, 1, 1, 0, 1, 1, 0, 0, 0, 15, 0, 0, 0, 0xFFFF, 3}));
  const struct {
    BYTE percent;
    WORD level;
  } levels[] = {{35, 30}, {30, 30}, {25, 25}, {24, 15}, {15, 15}, {14, 7}, {0, 7}};
  // The percentage is lowered to the nearest of four levels: 24 gives 15 and 25 gives 25. Above 30
  // it stays 30, and below 15 the lowest level 7 is used even for 0.
  for (const auto& l : levels) {
    h[20] = l.percent;
    ASSERT_EQ(bars(h, "X"), 0);
    EXPECT_EQ(sent().words[10], l.level) << int(l.percent);
  }
  h[0] = 216, h[2] = 1, h[22] = 0;
  ASSERT_EQ(bars(h, "X"), 0);
  EXPECT_EQ(sent().kind, 1);
  EXPECT_EQ(sent().words[13], 270);
  // Byte 21 is still 3 and byte 22 is now 0, and the 3 goes out as a negative number in a word,
  // 0xFFFD.
  EXPECT_EQ(sent().words[14], WORD(-3));
  // The library's refusals.
  fake_->failEntry = "mloc2bb";
  // Each entry has its own code for refused data. For mloc2bb it is 3522, reported as "47"; for
  // mlocbb below it is 3501. The other entry's code counts as a general failure "09" in both
  // cases, so the two must not share one test.
  for (const auto& [code, status, detail] :
       {std::tuple<LONG, const char*, WORD>{3522, "47", 0x0df1}, {3501, "09", 0x4dbf}}) {
    fake_->geterr = code;
    EXPECT_EQ(bars(h, "X"), -1);
    EXPECT_EQ(statusCode(status_), status);
    EXPECT_EQ(detailOf(status_), detail);
  }
  fake_->failEntry = "mlocbb";
  for (const auto& [code, status, detail] :
       {std::tuple<LONG, const char*, WORD>{3501, "47", 0x0df1}, {3522, "09", 0x4db4}}) {
    fake_->geterr = code;
    EXPECT_EQ(bars(header(198, "A1"), "A1"), -1);
    EXPECT_EQ(statusCode(status_), status);
    EXPECT_EQ(detailOf(status_), detail);
  }
  fake_->failEntry.clear();
  fake_->geterr = 0;
}

TEST_F(StreamBarcodes, DataBarcodes) {
  // Type 4 ends at the first zero byte, so the two characters after it are not sent.
  ASSERT_EQ(dataBarcode(4, std::string("CODE39\0xx", 9)), 0) << statusCode(status_);
  EXPECT_EQ(sent().entry, "mlocmwb");
  EXPECT_EQ(sent().kind, 3);
  EXPECT_EQ(sent().geometry, (std::vector<LONG>{1440, 2880, 100, 720}));
  EXPECT_EQ(sent().data, "CODE39");
  // The record's flags are 0x05, that is bits 0 and 2, and words 0 and 2 are the ones set.
  EXPECT_EQ(sent().words, (std::vector<WORD>{1, 0, 1, 0, 0, 0, 0, 0, 0}));
  ASSERT_EQ(dataBarcode(2, std::string("12\0" "34", 5)), 0);
  EXPECT_EQ(sent().data.size(), 5u);
  EXPECT_EQ(dataBarcode(1, "12"), -1);
  EXPECT_EQ(detailOf(status_), 0x0df1);
  // A type outside the table is reported as "09" with 0x4db4 here, while the drawn codes give "47"
  // with 0x0df0 for the same mistake.
  EXPECT_EQ(dataBarcode(7, "12345"), -1);
  EXPECT_EQ(statusCode(status_), "09");
  EXPECT_EQ(detailOf(status_), 0x4db4);
  ASSERT_EQ(dataBarcode(6, std::string(50, '1')), 0);
  EXPECT_EQ(sent().data.size(), 34u);
  device_.stream.checkCharacter = 1;
  ASSERT_EQ(dataBarcode(5, "123"), 0);
  // The setting belongs to the stream and not to the barcode's record, so it holds for later
  // barcodes until it is changed.
  EXPECT_EQ(sent().words[8], 1);
}

}  // namespace
