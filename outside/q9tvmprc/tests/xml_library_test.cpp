// The XML library as the back-end calls it: documents written record by
// record into files and memory blocks, judged by xmllint against the
// schema and by Python's own XML parser, and read back byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "q9tvmprc/q9tvmprc.h"

namespace {

using Bytes = std::vector<BYTE>;

// The size is passed in, so a NUL inside a record does not cut it short.
Bytes bytes(const char* text, size_t size) { return Bytes(text, text + size); }
// Only a string literal works here: sizeof counts its terminator, which the minus one drops, so a
// literal of A, NUL, CR, NUL gives 4 bytes.
#define BYTES(literal) bytes(literal, sizeof(literal) - 1)

// The process id keeps test processes running at the same time apart, and mkdir -p lets every test
// call this again without harm. An empty TMPDIR counts as unset.
std::string folder() {
  const char* base = std::getenv("TMPDIR");
  std::string path = std::string(base && *base ? base : "/tmp") + "/q9tvmprc_" + std::to_string(getpid());
  std::string command = "mkdir -p '" + path + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  return path;
}

// The folder goes when the tests end.
class FolderCleanup : public ::testing::Environment {
 public:
  // The same process id leads back to the same path, so this removes the folder the tests used; if
  // no test made it, folder() creates it first and the removal still succeeds.
  void TearDown() override {
    const std::string command = "rm -rf '" + folder() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
};
::testing::Environment* const kCleanup = ::testing::AddGlobalTestEnvironment(new FolderCleanup);

// Standard error is joined to the output so that a failed check can show what the tool said. The
// status is the wait status of pclose, not a plain exit code, so callers compare it with 0 only;
// -1 means the pipe could not be opened.
std::string run(const std::string& command, int* status) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  char buffer[4096];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  *status = pipe ? pclose(pipe) : -1;
  return output;
}

// xmllint's verdict on a file against the shipped schema.
bool validates(const std::string& file, std::string* output) {
  int status = 0;
  *output = run("xmllint --noout --relaxng '" MPRC_SCHEMA "' '" + file + "'", &status);
  // A missing xmllint also fails here, because the shell then ends with a status other than 0.
  return status == 0;
}

// The records as Python's xml.etree reads them: for each record its name
// attribute and its bytes, the text pieces encoded with Python's own codec
// of the code (none for VUD: its text is given as UTF-8).
std::vector<std::string> pythonRecords(const std::string& file, const char* codec = "") {
  // A record with child elements is put together from them alone: a t child is encoded as text,
  // another child is taken as hex digits. A record without children is all text. The surrogatepass
  // handler lets lone surrogates through the codecs that support it instead of raising an error.
  const std::string script =
      "import sys, xml.etree.ElementTree as E\n"
      "ns='{urn:zun:print:xml-output:1}'\n"
      "codec=sys.argv[2] or 'utf-8'\n"
      "for r in E.parse(sys.argv[1]).getroot():\n"
      "  kids=list(r)\n"
      "  data=b'' if kids else (r.text or '').encode(codec, 'surrogatepass')\n"
      "  for k in kids:\n"
      "    data+=(k.text or '').encode(codec, 'surrogatepass') if k.tag==ns+'t' else bytes.fromhex(k.text)\n"
      "  print((r.get('name') or r.get('name-bytes'))+'|'+data.hex())\n";
  const std::string path = file + ".py";
  std::ofstream(path) << script;
  int status = 0;
  // The codec is quoted even when empty, so sys.argv[2] exists and the script falls back to UTF-8.
  std::istringstream lines(run("/usr/bin/python3 '" + path + "' '" + file + "' '" + codec + "'", &status));
  EXPECT_EQ(status, 0);
  std::vector<std::string> records;
  // Each record is one line such as "HEAD|e8ab8b". Standard error is in the same stream, so a
  // Python warning would show up as an extra record and upset the count.
  for (std::string line; std::getline(lines, line);) records.push_back(line);
  return records;
}

// The unsigned loop variable matters: a signed 0x90 would widen to ffffff90 and be cut to "ff".
// The lower-case digits match those of Python's hex().
std::string hex(const std::string& text) {
  std::string out;
  char two[3];
  for (unsigned char c : text) {
    std::snprintf(two, sizeof two, "%02x", c);
    out += two;
  }
  return out;
}

// The back-end's blocks and buffers for one document.
struct Call {
  DolpXmlOpenRequest open{};
  DolpXmlCallBlock block{};
  DolpXmlRecordHead head{};
  char value[DOLPXML_VALUE_SIZE] = {};
  char fileName[DOLPXML_FILE_NAME_SIZE] = {};
  char valueOut[DOLPXML_VALUE_SIZE] = {};

  // The block points into this object's own arrays, so a copied Call would still use the buffers
  // of the first one. The file name is borrowed too and must outlive the use of the request.
  Call(BYTE mode, BYTE code, const char* file) {
    open.fileName = file;
    open.mode = mode;
    open.codeKind = code;
    open.nameText = "pmd";
    block.record = &head;
    block.valueField = value;
    block.fileNameBuffer = fileName;
    block.fileNameSize = sizeof fileName;
    block.valueBuffer = valueOut;
    block.valueSize = sizeof valueOut;
    // Exactly eight characters are copied, the padding blank included and the literal's NUL left
    // out.
    std::memcpy(head.formName, "INVOICE ", 8);
  }
  // The length is given, so the two status characters need no NUL behind them.
  std::string status() const { return std::string(block.status, 2); }
  // The field is cleared first so that a short name leaves nothing of the previous one: "REC0  "
  // keeps its two blanks, while "ONE" is followed by NULs.
  int write(DolpXmlHandle h, const char* name, const Bytes& record) {
    std::memset(value, 0, sizeof value);
    std::strncpy(value, name, 6);
    block.recordSize = DWORD(record.size());
    return DolpXmlWrite(h, &block, record.data());
  }
  // The area is filled with 0xEE first, so bytes the library did not store stand out in a
  // comparison. The vector keeps the full capacity afterwards; a caller expecting a shorter record
  // cuts it itself.
  int read(DolpXmlHandle h, Bytes* record, DWORD capacity = 512) {
    record->assign(capacity, 0xEE);
    block.recordSize = capacity;
    const int r = DolpXmlRead(h, &block, record->data());
    return r;
  }
};

// The label becomes both the file name and the test name. An empty Python codec means that Python
// has none for this code, and then only the record names are compared.
struct CodeCase {
  const char* label;
  BYTE code;
  const char* pythonCodec;
  std::vector<Bytes> records;
};

// Records of each code kind: plain text, text with bytes that do not
// convert (NUL, carriage return, a lone lead byte, a lone surrogate).
std::vector<CodeCase> codeCases() {
  // Some literals are split because a hex escape takes in every hex digit that follows: \x00B
  // would be one character. In the UCS-2 records, 00 D8 is the lone surrogate D800, while 3D D8 00
  // DE is the complete pair D83D DE00.
  return {
      {"sjis",
       1,
       "cp932",
       {BYTES("\x90\xbf\x8b\x81\x8f\x91 No.0001  "),
        BYTES("A\x00"
              "B\r\nC\x81"),
        BYTES("  <&>  ]]> \"'\t")}},
      {"euc", 2, "euc_jp", {BYTES("\xc0\xc1\xb5\xe1\xbd\xf1 123"), BYTES("\xc0\xc1\x00\xff\xfe")}},
      {"vud", 3, "", {BYTES("\xc1\xc2\xc3\x40\xf1\xf2\xf3"), BYTES("\xc1\x00\xc2")}},
      {"ucs2",
       16,
       "utf-16-le",
       {BYTES("\xcb\x8a\x42\x6c\xf8\x66 \x00"
              "1\x00"),
        BYTES("\x00\xd8"
              "A\x00\r\x00"),
        BYTES("=\xd8\x00\xde")}},
  };
}

class XmlLibraryCodes : public ::testing::TestWithParam<CodeCase> {};

TEST_P(XmlLibraryCodes, FileValidatesAndReadsBackByteForByte) {
  const CodeCase& c = GetParam();
  const std::string file = folder() + "/" + c.label + ".xml";
  // A file left by an earlier run would fail the check below that the name is still free before
  // the close.
  std::remove(file.c_str());
  Call w(DOLPXML_MODE_WRITE, c.code, file.c_str());
  const DolpXmlHandle h = DolpXmlOpen(&w.open, &w.block);
  ASSERT_NE(h, 0u) << w.status() << " " << w.block.message;
  for (size_t i = 0; i < c.records.size(); ++i) {
    const std::string name = "REC" + std::to_string(i) + "  ";
    ASSERT_EQ(w.write(h, name.c_str(), c.records[i]), 1) << w.status() << " " << w.block.message;
    // The final name is reported with each write, although no file has it yet.
    EXPECT_STREQ(w.fileName, file.c_str());
  }
  // Until the close the document has a temporary name of its own.
  EXPECT_NE(access(file.c_str(), F_OK), 0);
  ASSERT_EQ(DolpXmlClose(h, &w.block), 1) << w.block.message;

  std::string lint;
  EXPECT_TRUE(validates(file, &lint)) << lint;
  const std::vector<std::string> python = pythonRecords(file, c.pythonCodec);
  ASSERT_EQ(python.size(), c.records.size());
  for (size_t i = 0; i < c.records.size(); ++i) {
    const std::string name = "REC" + std::to_string(i) + "  |";
    if (*c.pythonCodec)
      EXPECT_EQ(python[i], name + hex(std::string(c.records[i].begin(), c.records[i].end()))) << i;
    else
      EXPECT_EQ(python[i].substr(0, name.size()), name) << i;
  }

  Call r(DOLPXML_MODE_READ, c.code, file.c_str());
  const DolpXmlHandle rh = DolpXmlOpen(&r.open, &r.block);
  ASSERT_NE(rh, 0u) << r.status() << " " << r.block.message;
  for (size_t i = 0; i < c.records.size(); ++i) {
    Bytes got;
    ASSERT_EQ(r.read(rh, &got), 1) << r.status() << " " << r.block.message;
    // The area is 512 bytes long, so it is cut to the length written before the two are compared.
    got.resize(c.records[i].size());
    EXPECT_EQ(got, c.records[i]) << i;
    EXPECT_EQ(std::string(r.valueOut), "REC" + std::to_string(i) + "  ");
  }
  Bytes none;
  // Reading past the last record returns 0 with status 13, and the handle can still be closed
  // afterwards.
  EXPECT_EQ(r.read(rh, &none), 0);
  EXPECT_EQ(r.status(), "13");
  EXPECT_EQ(DolpXmlClose(rh, &r.block), 1);
}

// The label ends up in the test's name, where GoogleTest accepts only letters, digits and
// underscores and wants each name once.
INSTANTIATE_TEST_SUITE_P(Codes, XmlLibraryCodes, ::testing::ValuesIn(codeCases()),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(XmlLibrary, TextOfEachCodeIsTheUnicodeOfItsCharacters) {
  // 請求書 in Shift-JIS, EUC and UCS-2 all become the same UTF-8 text.
  const struct {
    BYTE code;
    Bytes record;
  } cases[] = {{1, BYTES("\x90\xbf\x8b\x81\x8f\x91")},
               {2, BYTES("\xc0\xc1\xb5\xe1\xbd\xf1")},
               {16, BYTES("\xcb\x8a\x42\x6c\xf8\x66")}};
  for (const auto& c : cases) {
    const std::string file = folder() + "/text" + std::to_string(c.code) + ".xml";
    Call w(DOLPXML_MODE_WRITE, c.code, file.c_str());
    const DolpXmlHandle h = DolpXmlOpen(&w.open, &w.block);
    ASSERT_NE(h, 0u) << w.block.message;
    ASSERT_EQ(w.write(h, "HEAD", c.record), 1) << w.block.message;
    ASSERT_EQ(DolpXmlClose(h, &w.block), 1);
    // Without a codec Python gives text as UTF-8. A record stored as hex would come back as its
    // original bytes instead, so the comparison also proves that the record was written as text.
    const std::vector<std::string> python = pythonRecords(file);
    ASSERT_EQ(python.size(), 1u);
    EXPECT_EQ(python[0], "HEAD|" + hex("\xe8\xab\x8b\xe6\xb1\x82\xe6\x9b\xb8")) << int(c.code);
  }
}

TEST(XmlLibrary, MemoryBlockStaysWellFormedWhenItFills) {
  // The filler is not zero, so the NUL that ends the document has to come from the library;
  // without it the filler would land in the file and break the XML.
  std::vector<BYTE> block(400, 0xAA);
  Call w(DOLPXML_MODE_WRITE, 1, nullptr);
  w.block.memory = block.data();
  w.block.memorySize = DWORD(block.size());
  const DolpXmlHandle h = DolpXmlOpen(&w.open, &w.block);
  ASSERT_NE(h, 0u) << w.block.message;
  EXPECT_STREQ(w.fileName, "");
  const Bytes record = BYTES("0123456789ABCDEFGHIJ");
  int written = 0;
  while (w.write(h, "LINE", record) == 1) ++written;
  // The refused record must leave the earlier ones intact: the close still succeeds, and both
  // readers below find exactly the records counted as written.
  EXPECT_EQ(w.status(), "22");
  EXPECT_GT(written, 1);
  EXPECT_EQ(DolpXmlClose(h, &w.block), 1);

  const std::string file = folder() + "/block.xml";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(block.data()),
             std::streamsize(strnlen(reinterpret_cast<char*>(block.data()), 400)));
  std::string lint;
  EXPECT_TRUE(validates(file, &lint)) << lint;
  EXPECT_EQ(pythonRecords(file).size(), size_t(written));

  Call r(DOLPXML_MODE_READ, 1, nullptr);
  r.block.memory = block.data();
  r.block.memorySize = DWORD(block.size());
  const DolpXmlHandle rh = DolpXmlOpen(&r.open, &r.block);
  ASSERT_NE(rh, 0u) << r.block.message;
  Bytes got;
  int read = 0;
  // The area is exactly the record's 20 bytes, so the whole buffer can be compared without cutting
  // it.
  while (r.read(rh, &got, 20) == 1) {
    EXPECT_EQ(got, record);
    ++read;
  }
  EXPECT_EQ(read, written);
  EXPECT_EQ(DolpXmlClose(rh, &r.block), 1);
}

TEST(XmlLibrary, HandOverStartsTheDocumentOfTheNewBlock) {
  std::vector<BYTE> first(300, 0), second(300, 0);
  Call w(DOLPXML_MODE_WRITE, 1, nullptr);
  w.block.memory = first.data();
  w.block.memorySize = 300;
  const DolpXmlHandle h = DolpXmlOpen(&w.open, &w.block);
  ASSERT_EQ(w.write(h, "ONE", BYTES("first")), 1);
  w.block.memory = second.data();
  w.block.handOver = 1;
  Bytes unused;
  // With handOver set, a read call on the write handle moves the output to the memory now in the
  // block. The flag is cleared before the next write, which then goes to the second block.
  ASSERT_EQ(DolpXmlRead(h, &w.block, unused.data()), 1) << w.block.message;
  w.block.handOver = 0;
  ASSERT_EQ(w.write(h, "TWO", BYTES("second")), 1);
  EXPECT_EQ(DolpXmlClose(h, &w.block), 1);
  EXPECT_NE(std::strstr(reinterpret_cast<char*>(first.data()), ">first</record>"), nullptr);
  EXPECT_EQ(std::strstr(reinterpret_cast<char*>(first.data()), "second"), nullptr);
  // The zeroed blocks give strstr a NUL to stop at. The closing tag right behind the record shows
  // that the second block holds a finished document.
  EXPECT_NE(std::strstr(reinterpret_cast<char*>(second.data()), ">second</record>\n</records>"), nullptr);
}

TEST(XmlLibrary, RefusedDocumentsAndCalls) {
  const std::string dir = folder();
  const struct {
    const char* label;
    const char* text;
    const char* status;
  } cases[] = {
      {"broken", "<records xmlns='urn:zun:print:xml-output:1'><record", "79"},
      {"foreign", "<records xmlns='urn:other'/>", "79"},
      {"nocode", "<records xmlns='urn:zun:print:xml-output:1'><record form='A' name='B'>x</record></records>", "79"},
      {"badhex",
       "<records xmlns='urn:zun:print:xml-output:1'><record form='A' name='B' code='sjis'><x>4G</x></record></records>",
       "79"},
      {"doctype", "<!DOCTYPE records [<!ENTITY e 'x'>]><records xmlns='urn:zun:print:xml-output:1'/>", "79"},
  };
  // Every case is refused by the open itself, before any read: even the bad hex digit G inside a
  // record is found there. The document type case is well-formed XML and is refused all the same.
  for (const auto& c : cases) {
    const std::string file = dir + "/" + c.label + ".xml";
    std::ofstream(file) << c.text;
    Call r(DOLPXML_MODE_READ, 1, file.c_str());
    EXPECT_EQ(DolpXmlOpen(&r.open, &r.block), 0u) << c.label;
    EXPECT_EQ(r.status(), c.status) << c.label << " " << r.block.message;
    EXPECT_NE(r.block.message[0], 0) << c.label;
  }
  const std::string none = dir + "/none.xml";
  Call missing(DOLPXML_MODE_READ, 1, none.c_str());
  EXPECT_EQ(DolpXmlOpen(&missing.open, &missing.block), 0u);
  EXPECT_EQ(missing.status(), "22");
  Call folderless(DOLPXML_MODE_WRITE, 1, "/nonexistent/folder/out.xml");
  EXPECT_EQ(DolpXmlOpen(&folderless.open, &folderless.block), 0u);
  EXPECT_EQ(folderless.status(), "22");

  // A record longer than the caller's area stays the next record.
  const std::string file = dir + "/long.xml";
  Call w(DOLPXML_MODE_WRITE, 1, file.c_str());
  const DolpXmlHandle h = DolpXmlOpen(&w.open, &w.block);
  ASSERT_EQ(w.write(h, "LONG", BYTES("0123456789")), 1);
  // Without handOver a read on a write handle is refused with status 30, and the handle can still
  // be closed properly.
  ASSERT_EQ(DolpXmlRead(h, &w.block, nullptr), 0);
  EXPECT_EQ(w.status(), "30");
  ASSERT_EQ(DolpXmlClose(h, &w.block), 1);
  Call r(DOLPXML_MODE_READ, 1, file.c_str());
  const DolpXmlHandle rh = DolpXmlOpen(&r.open, &r.block);
  Bytes got;
  // Nine bytes are too few for the ten-byte record: status 28, and the position does not move, so
  // the next call with ten bytes gets the same record.
  EXPECT_EQ(r.read(rh, &got, 9), 0);
  EXPECT_EQ(r.status(), "28");
  EXPECT_EQ(r.read(rh, &got, 10), 1);
  EXPECT_EQ(DolpXmlClose(rh, &r.block), 1);
  // The first close ended the handle, so a second one returns 0 with status 30.
  EXPECT_EQ(DolpXmlClose(rh, &r.block), 0);
  EXPECT_EQ(r.status(), "30");
}

TEST(XmlLibrary, VersionNamesItsCapabilities) { EXPECT_EQ(DolpXmlVersion(), 0x1Bu); }

}  // namespace
