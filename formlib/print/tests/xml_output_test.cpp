// XML outputs through the print API on the real XML library: records of
// each code kind written with DolpWriteEx into a file that xmllint checks
// against the schema and Python's XML parser reads, then read back with
// DolpReadEx byte for byte; the information request; a memory block that
// fills up.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine.h"
#include "stream/stream_backend.h"

// Drives complete XML outputs through DolpOpenEx, DolpWriteEx, DolpReadEx and DolpCloseEx, with
// the stream table installed as the file back-end. An open is followed by a control record of kind
// "CT" that names a file (XFIL) or a memory block (XMEM); the first data record then starts the
// document, for writing or for reading. Reading back therefore takes a second output on the same
// file or block. Results are judged from outside as well, by xmllint and a small Python script, so
// that an error made alike in writing and reading still shows.
HINSTANCE mpModuleInstance() { return nullptr; }

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<BYTE>;

// Keeps zero bytes inside the literal and drops just the terminator. It needs a real literal or
// array: with a pointer, sizeof would give the pointer's size.
#define BYTES(literal) Bytes(literal, literal + sizeof(literal) - 1)

// The return code is two characters without a terminator, so the length is given.
std::string code(const MpFeedbackArea& f) { return std::string(f.returnCode, 2); }

// Error output is merged into the result for use in failure messages. The status is the raw value
// of pclose, 0 for a command that succeeded, or -1 when no pipe could be opened.
std::string run(const std::string& command, int* status) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  char buffer[4096];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  *status = pipe ? pclose(pipe) : -1;
  return output;
}

// Lower-case digits, two for a byte, match what bytes.hex() prints in the Python script.
std::string hex(const Bytes& data) {
  std::string out;
  char two[3];
  for (BYTE c : data) {
    std::snprintf(two, sizeof two, "%02x", c);
    out += two;
  }
  return out;
}

struct CodeCase {
  const char* label;
  BYTE codeType;
  const char* pythonCodec;  // "" for VUD: Python has none
  std::vector<Bytes> records;
};

// The records mix plain text with what XML text cannot hold or must escape: zero bytes, a lone
// lead byte 0x81, markup characters and outer blanks. The last UCS-2 record is a valid surrogate
// pair, D83D DE00, followed by the unpaired D800.
std::vector<CodeCase> codeCases() {
  return {
      {"sjis", 1, "cp932", {BYTES("\x90\xbf\x8b\x81\x8f\x91 0001 \x82\xa0"), BYTES("A\x00\x81"), BYTES("  <&> ")}},
      {"euc", 2, "euc_jp", {BYTES("\xc0\xc1\xb5\xe1\xbd\xf1 0002"), BYTES("\xa4\xa2\x00\xff")}},
      {"vud", 3, "", {BYTES("\xc1\xc2\xc3\x40\xf0\xf1"), BYTES("\xc1\x00\xc2")}},
      {"ucs2", 16, "utf-16-le", {BYTES("\xcb\x8a\x42\x6c\xf8\x66 \x00"), BYTES("=\xd8\x00\xde\x00\xd8")}},
  };
}

class XmlOutput : public ::testing::TestWithParam<CodeCase> {
 protected:
  void SetUp() override {
    // The back-end table outlives a single test, so the former one is kept and put back in
    // TearDown.
    previous_ = MpSetBackend(MP_BACKEND_FILE, mpStreamFileTable());
    // ZUN_HOME must be set. Its drive_c folder is drive C: of the paths given to the API, so this
    // file is the C:\env\xml.env that openOutput names.
    const fs::path env = fs::path(std::getenv("ZUN_HOME")) / "drive_c" / "env";
    fs::create_directories(env);
    std::ofstream(env / "xml.env", std::ios::binary) << "PRTNAME     Test\r\nSTREAM      3\r\n";
    const char* base = std::getenv("TMPDIR");
    // The process number keeps test processes running side by side out of each other's files.
    folder_ = std::string(base && *base ? base : "/tmp") + "/mp10_xml_" + std::to_string(getpid());
    fs::create_directories(folder_);
  }
  void TearDown() override {
    MpSetBackend(MP_BACKEND_FILE, previous_);
    std::error_code ignored;
    // With MP10_KEEP_XML set the files stay for inspection. The error code overload keeps a failed
    // removal from throwing out of TearDown.
    if (!std::getenv("MP10_KEEP_XML")) fs::remove_all(folder_, ignored);
  }

  // A failed open returns the pointer value -1, not null, so callers compare with that and find
  // the code in feedback_.
  void* openOutput(BYTE codeType) {
    open_ = MpOpenArea{};
    open_.codeType = codeType;
    std::memset(&feedback_, ' ', sizeof feedback_);
    return DolpOpenEx(&open_, &feedback_, "C:\\env\\xml.env", nullptr);
  }
  // Copies fixed widths without looking for a terminator, so kind, name and verb must have at
  // least 2, 8 and 4 characters; shorter names are padded with blanks by the caller.
  static MpFeedbackArea request(const char* kind, const char* name, const char* verb, size_t length) {
    MpFeedbackArea f;
    std::memset(&f, ' ', sizeof f);
    std::memcpy(f.recordKind, kind, 2);
    std::memcpy(f.recordName, name, 8);
    std::memcpy(f.verb, verb, 4);
    std::memcpy(f.formName, "INVOICE ", 8);
    f.recordLength = DWORD(length);
    // The blank fill would leave the pointers as 0x2020... addresses, so they are set to null one
    // by one.
    f.longFormName = nullptr;
    f.dateRecord = nullptr;
    f.userFormData = nullptr;
    return f;
  }
  // "XFIL" with the name followed by blanks.
  int nameFile(void* h, const std::string& file) {
    // The length covers the blanks and no terminator. The tests later open the file under its bare
    // name, so the blanks must not become part of it.
    const std::string record = file + "   ";
    MpFeedbackArea f = request("CT", "        ", "XFIL", record.size());
    return DolpWriteEx(h, &f, record.data());
  }

  const MpBackendTable* previous_ = nullptr;
  std::string folder_;
  MpOpenArea open_{};
  MpFeedbackArea feedback_{};
};

TEST_P(XmlOutput, RecordsOfTheCodeKindRoundTripThroughTheFile) {
  const CodeCase& c = GetParam();
  const std::string file = folder_ + "/" + c.label + ".xml";
  void* h = openOutput(c.codeType);
  ASSERT_NE(h, reinterpret_cast<void*>(-1)) << code(feedback_);
  ASSERT_EQ(nameFile(h, file), 0);
  for (size_t i = 0; i < c.records.size(); ++i) {
    // Exactly eight characters for up to ten records, as in "DETAIL0 ". The name expected in the
    // file below is DETAIL without the digit.
    const std::string name = "DETAIL" + std::to_string(i) + " ";
    MpFeedbackArea f = request("  ", name.c_str(), "    ", c.records[i].size());
    ASSERT_EQ(DolpWriteEx(h, &f, c.records[i].data()), 0) << code(f) << " " << i;
  }
  MpFeedbackArea f = request("  ", "        ", "    ", 0);
  ASSERT_EQ(DolpCloseEx(h, &f), 0) << code(f);

  int status = 0;
  const std::string lint = run("xmllint --noout --relaxng '" MP10_XML_SCHEMA "' '" + file + "'", &status);
  EXPECT_EQ(status, 0) << lint;

  // Python's own parser and codecs give back the record bytes.
  const std::string script = folder_ + "/read.py";
  // The temporary stream closes at the end of the statement, so the script is complete before it
  // runs. A record without child elements carries its data as text; otherwise its "t" children are
  // text and the others hex digits, joined in order. The surrogatepass handler lets unpaired
  // surrogates be encoded back to their bytes.
  std::ofstream(script) << "import sys, xml.etree.ElementTree as E\n"
                           "ns='{urn:zun:print:xml-output:1}'\n"
                           "for r in E.parse(sys.argv[1]).getroot():\n"
                           "  kids=list(r)\n"
                           "  codec=sys.argv[2] or 'utf-8'\n"
                           "  data=b'' if kids else (r.text or '').encode(codec,'surrogatepass')\n"
                           "  for k in kids:\n"
                           "    data+=(k.text or '').encode(codec,'surrogatepass') if k.tag==ns+'t' "
                           "else bytes.fromhex(k.text)\n"
                           "  print(r.get('form')+'|'+r.get('name')+'|'+r.get('code')+'|'+data.hex())\n";
  std::istringstream lines(run("/usr/bin/python3 '" + script + "' '" + file + "' '" + c.pythonCodec + "'", &status));
  ASSERT_EQ(status, 0);
  std::vector<std::string> python;
  for (std::string line; std::getline(lines, line);) python.push_back(line);
  ASSERT_EQ(python.size(), c.records.size());
  for (size_t i = 0; i < c.records.size(); ++i) {
    const std::string head = "INVOICE |DETAIL|";
    EXPECT_EQ(python[i].substr(0, head.size()), head) << python[i];
    // With no codec for VUD the script falls back to utf-8, whose bytes would differ from the
    // record, so that kind is compared only in the read-back below.
    if (*c.pythonCodec) {
      EXPECT_EQ(python[i].substr(python[i].rfind('|') + 1), hex(c.records[i])) << i;
    }
  }

  // Read back: every record byte for byte, then "13".
  h = openOutput(c.codeType);
  ASSERT_NE(h, reinterpret_cast<void*>(-1)) << code(feedback_);
  ASSERT_EQ(nameFile(h, file), 0);
  for (size_t i = 0; i < c.records.size(); ++i) {
    // The area is larger than the records and filled with 0xEE, so the byte just behind the data
    // shows whether the read wrote too far.
    Bytes area(256, 0xEE);
    MpFeedbackArea r = request("  ", "DETAIL  ", "    ", area.size());
    ASSERT_EQ(DolpReadEx(h, &r, area.data()), 0) << code(r) << " " << i;
    EXPECT_EQ(Bytes(area.begin(), area.begin() + long(c.records[i].size())), c.records[i]) << i;
    EXPECT_EQ(area[c.records[i].size()], 0xEE) << i;
  }
  // The answer has fixed places: the bare file name at 0, the name of the last record at 520 and
  // the result byte at 536, which is 1 after records were read.
  char information[540] = {};
  MpFeedbackArea x = request("CT", "        ", "XINF", sizeof information);
  ASSERT_EQ(DolpWriteEx(h, &x, information), 0) << code(x);
  EXPECT_EQ(std::string(information), std::string(c.label) + ".xml");
  EXPECT_EQ(std::string(information + 520), "DETAIL");
  EXPECT_EQ(BYTE(information[536]), 1);
  Bytes area(256);
  MpFeedbackArea r = request("  ", "DETAIL  ", "    ", area.size());
  // The read past the last record fails with the end code "13" and the status 0x3FB03133, yet the
  // output still closes normally.
  EXPECT_EQ(DolpReadEx(h, &r, area.data()), -1);
  EXPECT_EQ(code(r), "13");
  EXPECT_EQ(r.status, MpStatusWord('1', '3', 0xb0, 0x3f));
  ASSERT_EQ(DolpCloseEx(h, &f), 0) << code(f);
}

INSTANTIATE_TEST_SUITE_P(Codes, XmlOutput, ::testing::ValuesIn(codeCases()),
                         [](const auto& info) { return std::string(info.param.label); });

// The fixture is shared without its parameter: tests of this class run through TEST_F and must not
// call GetParam.
class XmlMemory : public XmlOutput {};

TEST_F(XmlMemory, AFullBlockKeepsAWellFormedDocument) {
  // The zero fill matters: the document's length is later taken with strlen.
  std::vector<BYTE> block(600, 0);
  void* h = openOutput(1);
  ASSERT_NE(h, reinterpret_cast<void*>(-1)) << code(feedback_);
  // The record passes the block's address, and the document is built in the block itself, so the
  // block must stay in place until the output is closed.
  const MpMemoryBlockRecord memory{DWORD(block.size()), block.data()};
  MpFeedbackArea m = request("CT", "        ", "XMEM", sizeof memory);
  ASSERT_EQ(DolpWriteEx(h, &m, &memory), 0) << code(m);
  const Bytes record = BYTES("LINE 0123456789 \x90\xbf\x8b\x81");
  // Counts the accepted records; the loop below ends at the first refusal, which must come from
  // the full block.
  int written = 0;
  MpFeedbackArea f = request("  ", "LINE    ", "    ", record.size());
  while (DolpWriteEx(h, &f, record.data()) == 0) ++written;
  EXPECT_EQ(code(f), "22");
  EXPECT_GT(written, 2);
  // The information request names no file for a memory block.
  char information[540] = "x";
  MpFeedbackArea x = request("CT", "        ", "XINF", sizeof information);
  ASSERT_EQ(DolpWriteEx(h, &x, information), 0) << code(x);
  EXPECT_STREQ(information, "");
  // The close must succeed even after a refused write, as it leaves the block holding a finished
  // document.
  ASSERT_EQ(DolpCloseEx(h, &f), 0);

  const std::string file = folder_ + "/block.xml";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(block.data()),
             std::streamsize(std::strlen(reinterpret_cast<char*>(block.data()))));
  int status = 0;
  const std::string lint = run("xmllint --noout '" + file + "'", &status);
  EXPECT_EQ(status, 0) << lint;
  // Matching on local-name() finds the records without binding the document's namespace to a
  // prefix. The count must equal the accepted writes, so the refused record has left no trace.
  std::string count = run("xmllint --xpath 'count(//*[local-name()=\"record\"])' '" + file + "'", &status);
  EXPECT_EQ(count, std::to_string(written) + "\n");

  // The block reads back on an output of its own.
  h = openOutput(1);
  m = request("CT", "        ", "XMEM", sizeof memory);
  ASSERT_EQ(DolpWriteEx(h, &m, &memory), 0);
  for (int i = 0; i < written; ++i) {
    // The area has exactly the record's size, so the whole vector can be compared.
    Bytes area(record.size());
    MpFeedbackArea r = request("  ", "LINE    ", "    ", area.size());
    ASSERT_EQ(DolpReadEx(h, &r, area.data()), 0) << code(r);
    EXPECT_EQ(area, record);
  }
  ASSERT_EQ(DolpCloseEx(h, &f), 0);
}

TEST_F(XmlMemory, ControlRecordsRefuseWhatTheyCannotTake) {
  void* h = openOutput(1);
  ASSERT_NE(h, reinterpret_cast<void*>(-1));
  const MpMemoryBlockRecord empty{0, nullptr};
  MpFeedbackArea m = request("CT", "        ", "XMEM", sizeof empty);
  EXPECT_EQ(DolpWriteEx(h, &m, &empty), -1);
  // The control record itself is refused with "CC" and detail 0x3091; the failed start further
  // down has the same code but detail 0x3fb0.
  EXPECT_EQ(m.status, 0x30914343u);
  // Without a file name or a memory block the document cannot start.
  const Bytes record = BYTES("X");
  MpFeedbackArea f = request("  ", "LINE    ", "    ", record.size());
  EXPECT_EQ(DolpWriteEx(h, &f, record.data()), -1);
  EXPECT_EQ(code(f), "CC");
  EXPECT_EQ(f.status, MpStatusWord('C', 'C', 0xb0, 0x3f));
  // Once a document is started its file name is fixed.
  ASSERT_EQ(nameFile(h, folder_ + "/fixed.xml"), 0);
  // The same handle recovers: the earlier failed start did not mark the document as started, so
  // the name could still be given and this write starts it.
  ASSERT_EQ(DolpWriteEx(h, &f, record.data()), 0);
  EXPECT_EQ(nameFile(h, folder_ + "/other.xml"), -1);
  EXPECT_EQ(DolpCloseEx(h, &f), 0);
  EXPECT_TRUE(fs::exists(folder_ + "/fixed.xml"));
  EXPECT_FALSE(fs::exists(folder_ + "/other.xml"));
}

// An XML output opened from a caller's record with Unicode text fields:
// reads and writes need an accepted conversion name ("9O" otherwise).
TEST_F(XmlMemory, UnicodeFieldsNeedAnAcceptedConversionName) {
  struct Case {
    const char* conversion;
    int result;
  } cases[] = {{"EJ_UTF8", -1}, {"", -1}, {"EJ_UNICODE", 0}, {"EJ_UNIVUD", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.conversion);
    DWORD detail = 0;
    const std::string path = (fs::path(std::getenv("ZUN_HOME")) / "drive_c" / "env" / "xml.env").string();
    DolpEnvRecord* env = DolpEnvOpenEx(nullptr, nullptr, path.c_str(), nullptr, nullptr, 1, &detail, nullptr);
    ASSERT_NE(env, nullptr);
    env->unicodeSwitch = 1;
    // The second name is the conversion under test; the other three stay the same in all cases.
    const char* names[4] = {"UNI", c.conversion, "VUD", "EXT"};
    for (int i = 0; i < 4; ++i) std::strcpy(env->unicodeNames[i], names[i]);
    open_ = MpOpenArea{};
    open_.codeType = 1;
    // The flag goes with the record passed as the last argument and an empty path, where
    // openOutput leaves it 0 and names a file.
    open_.tableFlags = 0x80;
    std::memset(&feedback_, ' ', sizeof feedback_);
    void* h = DolpOpenEx(&open_, &feedback_, "", env);
    ASSERT_NE(h, reinterpret_cast<void*>(-1)) << code(feedback_);
    ASSERT_EQ(nameFile(h, folder_ + "/unicode.xml"), 0);
    const Bytes record = BYTES("X");
    MpFeedbackArea f = request("  ", "LINE    ", "    ", record.size());
    // The open accepts a wrong conversion name; the refusal comes with the first write, and the
    // output can still be closed.
    EXPECT_EQ(DolpWriteEx(h, &f, record.data()), c.result) << code(f);
    if (c.result < 0) EXPECT_EQ(f.status, 0x0FB1394Fu);
    EXPECT_EQ(DolpCloseEx(h, &f), 0) << code(f);
    // The environment record belongs to the caller and is closed after the output that was opened
    // from it.
    EXPECT_EQ(DolpEnvClose(env, nullptr, &detail), 0);
  }
}

// The XML information takes the environment's settings: mode 0 with the
// word at 914 set to 1, the box character, the two mode bytes and the
// writer name from the media folder text ("pmd" without one).
TEST_F(XmlMemory, TheInformationTakesTheEnvironmentsSettings) {
  for (const char* writer : {"", "custom"}) {
    DWORD detail = 0;
    const std::string path = (fs::path(std::getenv("ZUN_HOME")) / "drive_c" / "env" / "xml.env").string();
    DolpEnvRecord* env = DolpEnvOpenEx(nullptr, nullptr, path.c_str(), nullptr, nullptr, 1, &detail, nullptr);
    ASSERT_NE(env, nullptr);
    // The low byte, 0x07, is what reaches the first mode byte; the second mode byte comes from
    // designView.
    env->designOption = 0x1207;
    env->designView = 1;
    env->boxCharacter = '#';
    std::strcpy(env->mediaFolder, writer);
    open_ = MpOpenArea{};
    open_.codeType = 1;
    open_.tableFlags = 0x80;
    std::memset(&feedback_, ' ', sizeof feedback_);
    void* h = DolpOpenEx(&open_, &feedback_, "", env);
    ASSERT_NE(h, reinterpret_cast<void*>(-1)) << code(feedback_);
    UINT_PTR value = 0;
    // The API does not hand out the device, so it is reached through the output slot of the
    // handle's index. The reference taken from it is used only before the close.
    mpccm_GetSlot(int(open_.handleIndex), kSlotOutput, &value);
    const MpXmlInfo& x = reinterpret_cast<MpOutput*>(value)->device->xml;
    EXPECT_EQ(x.settings[0], 0);
    EXPECT_EQ(x.moreSettings[3], '#');
    EXPECT_EQ(x.modeBytes[0], 0x07);
    EXPECT_EQ(x.modeBytes[1], 1);
    EXPECT_STREQ(x.writerName, *writer ? writer : "pmd");
    MpFeedbackArea f;
    EXPECT_EQ(DolpCloseEx(h, &f), 0);
    EXPECT_EQ(DolpEnvClose(env, nullptr, &detail), 0);
  }
}

}  // namespace
