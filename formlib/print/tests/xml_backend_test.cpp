// The XML back-end through its entries, below the print API, as the core
// calls them, on a test XML library (module kind 36, the first edition's
// name) that answers each status a test sets: the binding and the Unicode
// check, the open request, the lazy starts, the memory-block hand-over,
// the status mapping and the close.
#include "xml/xml_backend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "fake_xml_library.h"
#include "stream/stream_backend.h"

// Calls the back-end's open, write, read, information and close entries directly on a hand-built
// device, printer and status context. Two sides are checked after a call: the return value, status
// and device fields the back-end left, and the counters and request the test library recorded in
// its state block. The fixture loads that library under the name the back-end binds, so both work
// on one module and the test can set answers and refusals through the shared state. Open binds the
// library and makes the block; the first write, read or information request starts the document,
// so refusals of a start show up there and not at open.
HINSTANCE mpModuleInstance() { return nullptr; }

namespace {

constexpr char kFakeName[] = "j9mrmprc";

// The low half of the status word holds the two code characters and the high half the detail:
// 0x0FB1394F is code "9O" with detail 0x0FB1.
std::string statusCode(const MpStatusContext& s) { return {mpCodeFirst(s.status), mpCodeSecond(s.status)}; }
WORD detailOf(const MpStatusContext& s) { return WORD(s.status >> 16); }

class XmlBackend : public testing::Test {
 protected:
  void SetUp() override {
    DWORD error = 0;
    module_ = ExMpModOpen(&error);
    ASSERT_NE(module_, nullptr);
    module_->edition = 1;  // module kind 36 is j9mrmprc.dll
    std::memcpy(device_.tag, "DITBL", 6);
    device_.printer = &printer_;
    printer_.modelKind = MP_PRINTER_XML;
    device_.statusContext = &status_;
    device_.module = module_;
    status_.status = status_.savedStatus = MP_STATUS_OK;
    status_.module = module_;
    MpXmlInfo& x = device_.xml;
    // The form name is a blank-filled field of eight bytes without a terminator.
    std::memset(x.formName, ' ', 8);
    std::strcpy(x.fileName, "C:\\out\\doc.xml");
    x.recordCodeKind = 1;
    x.writerName = "pmd";
    useLibrary("full");
  }
  void TearDown() override {
    // This gives back the fixture's own hold on the library; the back-end takes and drops its hold
    // in open and close.
    if (library_) ExMpModUnload(library_);
    ExMpModClose(module_);
  }
  // The module name is the same for the variants and only the folder in ZUN_MODULE_PATH differs,
  // so the old handle is dropped before the path changes. The state pointer is fetched again after
  // the load and the state reset, which also clears counters left by earlier calls.
  void useLibrary(const char* variant) {
    if (library_) ExMpModUnload(library_);
    setenv("ZUN_MODULE_PATH", (std::string(MP10_FAKE_XML) + "/" + variant).c_str(), 1);
    DWORD error = 0;
    library_ = ExMpModLoad(kFakeName, &error);
    ASSERT_NE(library_, nullptr) << variant;
    auto state =
        reinterpret_cast<XmlFakeStateFn>(reinterpret_cast<void*>(ExMpModGetAddress(library_, "xmlfake_state", &error)));
    ASSERT_NE(state, nullptr);
    fake_ = state();
    *fake_ = XmlFakeState{};
    // The low bit is the one the Unicode check needs: 0x1B passes and 0x1A is refused in the
    // binding test.
    fake_->capabilities = 0x1B;
    std::strcpy(fake_->fileName, "doc.xml");
  }
  MpDeviceHead* open() { return mpxml_open(&status_, &device_); }
  int write(MpDeviceHead* b, const char* name = "DETAIL") {
    // Clearing 16 bytes first keeps the end of a longer earlier name from showing behind a shorter
    // one; a name of at most 15 characters stays terminated.
    std::memset(device_.xml.value, 0, 16);
    std::memcpy(device_.xml.value, name, std::strlen(name));
    device_.xml.record = record_;
    device_.xml.recordLength = sizeof record_;
    return mpxml_write(&status_, &device_, b);
  }

  EXMPTBL* module_ = nullptr;
  // Null once a test has given its handle back, so that neither TearDown nor useLibrary unloads it
  // twice.
  HMODULE library_ = nullptr;
  XmlFakeState* fake_ = nullptr;
  PRINF printer_{};
  DITBL device_{};
  MpStatusContext status_{};
  // The length passed is the whole array, 12 bytes: ten digits and two zeros.
  char record_[12] = "0123456789";
};

TEST_F(XmlBackend, OpenMakesTheTaggedBlockAndStartsNothing) {
  MpDeviceHead* b = open();
  ASSERT_NE(b, nullptr) << statusCode(status_);
  EXPECT_STREQ(b->tag, "DEVXML");
  EXPECT_EQ(reinterpret_cast<DEVXML*>(b)->capabilities, 0x1Bu);
  EXPECT_EQ(fake_->opens, 0);
  EXPECT_EQ(mpxml_close(&status_, &device_, b), 0);
  EXPECT_EQ(fake_->closes, 0);  // no document was started
}

// The capabilities and the version entry matter only with the Unicode check on: "full" with
// capabilities 0 and "noversion" both open when it is off. A missing write entry or a missing
// library is refused even then, with "9H" in place of "9P".
TEST_F(XmlBackend, BindingAndUnicodeCheck) {
  const struct {
    const char* variant;
    BYTE unicodeCheck;
    DWORD capabilities;
    const char* code;  // "" opens
    WORD detail;
  } cases[] = {
      {"full", 1, 0x1B, "", 0},          {"full", 1, 0x1A, "9P", 0x0f11}, {"full", 0, 0x00, "", 0},
      {"noversion", 1, 0, "9P", 0x0f10}, {"noversion", 0, 0, "", 0},      {"nowrite", 0, 0x1B, "9H", 0x0f11},
      {"missing", 0, 0, "9H", 0x0f10},
  };
  for (const auto& c : cases) {
    if (std::strcmp(c.variant, "missing") == 0) {
      // The fixture's handle must go too, or the module would still be loaded under its name when
      // the back-end looks for it. The path then names the parent folder of the variants.
      ExMpModUnload(library_);
      library_ = nullptr;
      setenv("ZUN_MODULE_PATH", MP10_FAKE_XML, 1);
    } else {
      useLibrary(c.variant);
      fake_->capabilities = c.capabilities;
    }
    device_.xml.unicodeCheck = c.unicodeCheck;
    // A refused case leaves its code in the context, so it is reset before the next open.
    status_.status = MP_STATUS_OK;
    MpDeviceHead* b = open();
    if (!*c.code) {
      ASSERT_NE(b, nullptr) << c.variant << " " << statusCode(status_);
      EXPECT_EQ(mpxml_close(&status_, &device_, b), 0);
      continue;
    }
    EXPECT_EQ(b, nullptr) << c.variant;
    EXPECT_EQ(statusCode(status_), c.code) << c.variant;
    EXPECT_EQ(detailOf(status_), c.detail) << c.variant;
  }
}

TEST_F(XmlBackend, OpenRequestTakesTheXmlInformation) {
  MpXmlInfo& x = device_.xml;
  // The first byte is not among those compared below; the request's three settings are the bytes
  // from the second on, 1, 3 and 16.
  const BYTE settings[4] = {2, 1, 3, 16};
  std::memcpy(x.settings, settings, 4);
  const BYTE more[6] = {11, 12, 13, 14, 15, 16};
  std::memcpy(x.moreSettings, more, 6);
  x.flagBytes[0] = 21;
  x.flagBytes[1] = 22;
  x.modeBytes[0] = 31;
  x.modeBytes[1] = 32;
  x.optionCharacters = 0x4142;
  x.optionByte = 33;
  const BYTE fnc[4] = {41, 42, 43, 44};
  std::memcpy(x.detailBytes, fnc, 4);
  x.unicodeCheck = 1;
  x.options[1] = 51;
  const struct {
    DWORD capabilities;
    BYTE version, third, fourth;
    // The last three columns are the expected request fields. With capabilities 0x1B, third
    // settings 2, 3, 4 and 9 become 0, 1, 3 and 2, and version 4 becomes 0. With 0x01, version 2
    // falls to 0 while version 1 stays 1, and the other two options are 0 whatever was set.
    BYTE versionMode, option38, option37;
  } cases[] = {
      {0x1B, 2, 2, 1, 2, 0, 1}, {0x1B, 3, 3, 0, 3, 1, 0}, {0x1B, 4, 4, 1, 0, 3, 1},
      {0x1B, 1, 9, 1, 1, 2, 1}, {0x01, 1, 3, 1, 1, 0, 0}, {0x01, 2, 3, 1, 0, 0, 0},
  };
  for (const auto& c : cases) {
    // Set before the open, since the block takes the capabilities there.
    fake_->capabilities = c.capabilities;
    x.versionSetting = c.version;
    x.options[2] = c.third;
    x.options[3] = c.fourth;
    // The device serves all cases, so the mark is cleared to make the next write send an open
    // request again.
    x.started = 0;
    MpDeviceHead* b = open();
    ASSERT_NE(b, nullptr) << statusCode(status_);
    ASSERT_EQ(write(b), 0) << statusCode(status_);
    const DolpXmlOpenRequest& r = fake_->request;
    EXPECT_EQ(r.mode, 2);
    EXPECT_STREQ(fake_->openFileName, "C:\\out\\doc.xml");
    EXPECT_EQ(std::memcmp(r.settings, settings + 1, 3), 0);
    EXPECT_EQ(r.codeKind, 1);
    EXPECT_EQ(std::memcmp(r.moreSettings, more, 6), 0);
    EXPECT_EQ(r.flags[0], 21);
    EXPECT_EQ(r.flags[1], 22);
    EXPECT_EQ(r.firstMode, 31);
    EXPECT_EQ(r.secondMode, 32);
    EXPECT_EQ(r.optionChars, 0x4142);
    EXPECT_EQ(r.optionByte, 33);
    EXPECT_EQ(std::memcmp(r.details, fnc, 4), 0);
    EXPECT_EQ(r.unicodeCheck, 1);
    EXPECT_EQ(r.option39, 51);
    EXPECT_EQ(r.versionMode, c.versionMode) << int(c.version);
    EXPECT_EQ(r.option38, c.option38) << int(c.third);
    EXPECT_EQ(r.option37, c.option37) << int(c.fourth);
    EXPECT_STREQ(r.nameText, "pmd");
    EXPECT_EQ(fake_->recordSize, sizeof record_);
    EXPECT_EQ(std::string(fake_->value), "DETAIL");
    EXPECT_EQ(mpxml_close(&status_, &device_, b), 0);
  }
}

// Several library codes share one result, such as "25" and "27" giving "22", and codes like "21"
// and "99" end as "9M" with detail 0x0fb2. The original code is not lost: its characters go to
// detail2, so "08" is kept there as 0x3038, and the library's own detail number passes through
// unchanged.
TEST_F(XmlBackend, StatusesOfTheLibraryAreMapped) {
  const struct {
    const char* library;
    const char* code;
    WORD detail;
  } cases[] = {{"08", "08", 0x3fb0}, {"13", "13", 0x3fb0}, {"15", "9M", 0x0fb0}, {"22", "22", 0x0fb0},
               {"25", "22", 0x0fb0}, {"27", "22", 0x0fb0}, {"28", "32", 0x3fb0}, {"30", "09", 0x0fb0},
               {"33", "09", 0x0fb0}, {"34", "9M", 0x0fb2}, {"37", "09", 0x0fb0}, {"79", "24", 0x0fb0},
               {"80", "24", 0x0fb0}, {"99", "9M", 0x0fb2}, {"21", "9M", 0x0fb2}};
  for (const auto& c : cases) {
    MpDeviceHead* b = open();
    ASSERT_NE(b, nullptr);
    std::strcpy(fake_->refuse[kXmlFakeWrite], c.library);
    fake_->detail = 4711;
    status_.status = MP_STATUS_OK;
    EXPECT_EQ(write(b), -1) << c.library;
    EXPECT_EQ(statusCode(status_), c.code) << c.library;
    EXPECT_EQ(detailOf(status_), c.detail) << c.library;
    EXPECT_EQ(status_.detail, 4711) << c.library;
    EXPECT_EQ(status_.detail2, (DWORD(BYTE(c.library[0])) << 8) | BYTE(c.library[1])) << c.library;
    fake_->refuse[kXmlFakeWrite][0] = 0;
    EXPECT_EQ(mpxml_close(&status_, &device_, b), 0);
  }
}

TEST_F(XmlBackend, RefusedOpenFailsTheStart) {
  MpDeviceHead* b = open();
  std::strcpy(fake_->refuse[kXmlFakeOpen], "79");
  EXPECT_EQ(write(b), -1);
  EXPECT_EQ(statusCode(status_), "24");
  // The mark stays 0 after a refused start, which is why the close below sends the library
  // nothing.
  EXPECT_EQ(device_.xml.started, 0);
  EXPECT_EQ(mpxml_close(&status_, &device_, b), 0);
  EXPECT_EQ(fake_->closes, 0);
}

TEST_F(XmlBackend, StartNeedsAFileNameOrAMemoryBlock) {
  device_.xml.fileName[0] = 0;
  MpDeviceHead* b = open();
  EXPECT_EQ(write(b), -1);
  // The back-end refuses this itself, before the library is called, as the open counter shows.
  EXPECT_EQ(statusCode(status_), "CC");
  EXPECT_EQ(detailOf(status_), 0x3fb0);
  EXPECT_EQ(fake_->opens, 0);
  EXPECT_EQ(mpxml_close(&status_, &device_, b), 0);
}

TEST_F(XmlBackend, InformationBeforeAnyRecordStartsReadMode) {
  std::strcpy(fake_->fileName, "C:\\work\\out\\invoice.xml");
  MpDeviceHead* b = open();
  char info[540] = {};
  // Neither of the two answers expected below, so a result that is never stored would be noticed.
  BYTE result = 9;
  device_.xml.fileNameOut = info;
  device_.xml.valueOut = info + 520;
  device_.xml.resultOut = &result;
  ASSERT_EQ(mpxml_getinf(&status_, &device_, b), 0) << statusCode(status_);
  EXPECT_EQ(fake_->opens, 1);
  EXPECT_EQ(fake_->request.mode, 1);
  EXPECT_EQ(device_.xml.started, 1);
  EXPECT_STREQ(info, "invoice.xml");  // the full path the library answered, bare
  EXPECT_EQ(result, 0);
  // The document keeps the mode of its start.
  device_.xml.record = record_;
  ASSERT_EQ(mpxml_read(&status_, &device_, b), 0);
  EXPECT_EQ(fake_->opens, 1);
  EXPECT_EQ(fake_->reads, 1);
  ASSERT_EQ(mpxml_getinf(&status_, &device_, b), 0);
  EXPECT_STREQ(info, "invoice.xml");
  // The result byte changes from 0 to 1 once a record has been read.
  EXPECT_EQ(result, 1);
  EXPECT_EQ(mpxml_close(&status_, &device_, b), 0);
}

TEST_F(XmlBackend, MemoryBlocksStartAndHandOver) {
  BYTE first[64], second[64];
  MpDeviceHead* b = open();
  MpXmlInfo& x = device_.xml;
  x.memory = first;
  x.memorySize = sizeof first;
  // The mode says that the document lives in memory; the supplied mark says that a block is
  // waiting to be taken, and the write clears it. The file name from SetUp is still set, so this
  // also shows that the block goes before the name.
  x.memoryMode = x.memorySupplied = 1;
  ASSERT_EQ(write(b), 0) << statusCode(status_);
  // A new document on the block, with no file name.
  EXPECT_EQ(fake_->opens, 1);
  EXPECT_EQ(fake_->fileNameGiven, 0);
  EXPECT_EQ(fake_->request.mode, 2);
  EXPECT_EQ(fake_->request.lastSetting, 1);
  EXPECT_EQ(fake_->memory, first);
  EXPECT_EQ(fake_->memorySize, sizeof first);
  EXPECT_EQ(x.memorySupplied, 0);
  EXPECT_EQ(fake_->writes, 1);
  // With the document running, a new block is handed over.
  x.memory = second;
  x.memorySupplied = 1;
  ASSERT_EQ(write(b), 0) << statusCode(status_);
  EXPECT_EQ(fake_->opens, 1);
  EXPECT_EQ(fake_->handOvers, 1);
  EXPECT_EQ(fake_->memory, second);
  EXPECT_EQ(fake_->writes, 2);
  // The hand-over flag in the call block must be down again, or the next ordinary call would carry
  // it.
  EXPECT_EQ(reinterpret_cast<DEVXML*>(b)->call.handOver, 0);
  // A refused hand-over is mapped.
  x.memorySupplied = 1;
  // The hand-over travels through the library's read entry, so that is the one to refuse. The
  // write counter stays at 2 because the record is not sent after a failed hand-over.
  std::strcpy(fake_->refuse[kXmlFakeRead], "22");
  EXPECT_EQ(write(b), -1);
  EXPECT_EQ(statusCode(status_), "22");
  EXPECT_EQ(fake_->writes, 2);
  fake_->refuse[kXmlFakeRead][0] = 0;
  EXPECT_EQ(mpxml_close(&status_, &device_, b), 0);
  EXPECT_EQ(fake_->closes, 1);
}

TEST_F(XmlBackend, FailingCloseStillUnloadsAndFrees) {
  MpDeviceHead* b = open();
  ASSERT_EQ(write(b), 0);
  std::strcpy(fake_->refuse[kXmlFakeClose], "25");
  // Only the back-end holds the library now.
  XmlFakeState* fake = fake_;
  ExMpModUnload(library_);
  library_ = nullptr;
  ASSERT_NE(GetModuleHandleA(kFakeName), nullptr);
  EXPECT_EQ(fake->closes, 0);
  EXPECT_EQ(mpxml_close(&status_, &device_, b), -1);
  EXPECT_EQ(statusCode(status_), "22");
  // A null handle shows that the last hold is gone although the close returned -1.
  EXPECT_EQ(GetModuleHandleA(kFakeName), nullptr);
}

TEST_F(XmlBackend, TheFileTableCarriesTheXmlEntries) {
  const MpXmlRoutines* x = mpStreamFileTable()->xml;
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->open, mpxml_open);
  EXPECT_EQ(x->close, mpxml_close);
  EXPECT_EQ(x->read, mpxml_read);
  EXPECT_EQ(x->write, mpxml_write);
  EXPECT_EQ(x->information, mpxml_getinf);
  // The mapping can be called without a device; the word here is 0x0FB03232, detail 0x0fb0 over
  // the characters "22".
  EXPECT_EQ(mpxml_MapStatus("25"), MpStatusWord('2', '2', 0xb0, 0x0f));
}

}  // namespace
