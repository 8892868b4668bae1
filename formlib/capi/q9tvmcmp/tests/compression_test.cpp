// The compressed form byte by byte, Decompress's refusals and the buffer's
// life on both ends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "compression_support.h"
#include "w32base/w32base.h"

namespace {

using q9tvmcmp_test::Bytes;
using q9tvmcmp_test::Link;

// Works on its own copy of the record. The text has to fit between at and the end, as memcpy
// checks nothing; a std::string lets it contain 0x00 bytes.
Bytes withBytes(Bytes record, DWORD at, const std::string& text) {
  std::memcpy(record.data() + at, text.data(), text.size());
  return record;
}

// Both buffers start zero-filled, so 200 zero bytes are one unchanged run and the encoder returns
// length 0. Decoding no items then copies the held zeros out over the 0xA5 bytes that receive()
// puts in the record.
TEST(Compression, AZeroFirstRecordIsNothingAndNothingIsAZeroRecord) {
  Link link(200);
  ASSERT_TRUE(link.ok());
  EXPECT_EQ(link.send(Bytes(200, 0)), Bytes{});
  EXPECT_EQ(link.lastSend(), 0);
  EXPECT_EQ(link.receive({}, 200), Bytes(200, 0));
  EXPECT_EQ(link.lastReceive(), 200);
}

// One record coded against a known previous one, with the exact bytes expected from the encoder.
struct CodedCase {
  const char* name;
  Bytes previous;  // sent first
  Bytes record;
  Bytes expected;
};

class CodedForm : public testing::TestWithParam<CodedCase> {};

TEST_P(CodedForm, IsByteExactAndDecodes) {
  const CodedCase& c = GetParam();
  Link link(static_cast<DWORD>(c.record.size()), '*');
  ASSERT_TRUE(link.ok());
  // Passing the previous record through both ends leaves the same reference in each buffer before
  // the record under test is coded.
  link.receive(link.send(c.previous), static_cast<DWORD>(c.previous.size()));
  const Bytes coded = link.send(c.record);
  EXPECT_EQ(coded, c.expected);
  EXPECT_EQ(link.receive(coded, static_cast<DWORD>(c.record.size())), c.record);
  EXPECT_EQ(link.lastReceive(), static_cast<int>(c.record.size()));
}

const Bytes kZero(200, 0);
// Zero runs need a nonzero previous record: over kZero they would count as unchanged and never
// become fill items.
const Bytes kOnes(200, 0x11);

// Numbers are high byte first: 0x00 0x64 is offset 100. With x at 10, a y at 16 leaves 5 unchanged
// bytes, which join one block of 7; a y at 20 leaves 9, which are skipped at the cost of a second
// header. In the block case, A and B at 60 are followed by zeros at 62 to 69, so C needs a header
// with offset 70 (0x46). A fill item has no offset, so a zero-length block comes first unless the
// position already fits, as it does for the second of two adjoining fills.
INSTANTIATE_TEST_SUITE_P(
    Cases, CodedForm,
    testing::Values(
        CodedCase{"ThreeChangedBytes", kZero, withBytes(kZero, 100, "ABC"), {0x00, 0x03, 0x00, 0x64, 'A', 'B', 'C'}},
        CodedCase{"TwentyZerosAtForty",
                  kOnes,
                  withBytes(kOnes, 40, std::string(20, '\0')),
                  {0x00, 0x00, 0x00, 0x28, 0x80, 0x14, 0x00}},
        CodedCase{"FiveUnchangedBytesJoinOneBlock",
                  kZero,
                  withBytes(withBytes(kZero, 10, "x"), 16, "y"),
                  {0x00, 0x07, 0x00, 0x0A, 'x', 0, 0, 0, 0, 0, 'y'}},
        CodedCase{"NineUnchangedBytesMakeTwoBlocks",
                  kZero,
                  withBytes(withBytes(kZero, 10, "x"), 20, "y"),
                  {0x00, 0x01, 0x00, 0x0A, 'x', 0x00, 0x01, 0x00, 0x14, 'y'}},
        CodedCase{"SevenFillBytesAreCopied",
                  kZero,
                  withBytes(kZero, 50, "*******"),
                  {0x00, 0x07, 0x00, 0x32, '*', '*', '*', '*', '*', '*', '*'}},
        CodedCase{"EightFillBytesAreAFillItem",
                  kZero,
                  withBytes(kZero, 50, "********"),
                  {0x00, 0x00, 0x00, 0x32, 0x80, 0x08, '*'}},
        CodedCase{"AFillItemClosesTheBlockBeforeIt",
                  kOnes,
                  withBytes(kOnes, 60, "AB" + std::string(8, '\0') + "C"),
                  {0x00, 0x02, 0x00, 0x3C, 'A', 'B', 0x80, 0x08, 0x00, 0x00, 0x01, 0x00, 0x46, 'C'}},
        CodedCase{"FillItemsFollowOneAnother",
                  kOnes,
                  withBytes(kOnes, 0, std::string(8, '\0') + std::string(9, '*')),
                  {0x00, 0x00, 0x00, 0x00, 0x80, 0x08, 0x00, 0x80, 0x09, '*'}}),
    [](const testing::TestParamInfo<CodedCase>& info) { return std::string(info.param.name); });

// A record changed everywhere fills literal blocks of 32,767 bytes, each
// with its own header: the largest output the header promises.
TEST(Compression, LongChangesSplitIntoFullBlocks) {
  Link link(CMP_MAX_RECORD);
  ASSERT_TRUE(link.ok());
  const Bytes record(CMP_MAX_RECORD, 'k');
  const Bytes coded = link.send(record);
  // The 65,535 bytes split into 32,767 + 32,767 + 1, and three headers of 4 bytes bring the output
  // to 65,547.
  ASSERT_EQ(coded.size(), CMP_MAX_OUTPUT(CMP_MAX_RECORD));
  EXPECT_EQ(Bytes(coded.begin(), coded.begin() + 4), (Bytes{0x7F, 0xFF, 0x00, 0x00}));
  // The second header follows 4 + 32,767 bytes, at 32,771, and the third lies at twice that,
  // 65,542. Their offsets are 32,767 (0x7FFF) and 65,534 (0xFFFE).
  EXPECT_EQ(Bytes(coded.begin() + 32771, coded.begin() + 32775), (Bytes{0x7F, 0xFF, 0x7F, 0xFF}));
  EXPECT_EQ(Bytes(coded.begin() + 65542, coded.begin() + 65546), (Bytes{0x00, 0x01, 0xFF, 0xFE}));
  EXPECT_EQ(link.receive(coded, CMP_MAX_RECORD), record);
}

struct Malformed {
  const char* name;
  Bytes data;
};

class Refused : public testing::TestWithParam<Malformed> {};

// Every item that runs past the data or the 16-byte record is refused, and
// the receiver keeps its previous record for the next one.
TEST_P(Refused, LeavesThePreviousRecord) {
  Link link(16);
  ASSERT_TRUE(link.ok());
  const Bytes previous = withBytes(Bytes(16, 0), 0, "previous record!");
  link.receive(link.send(previous), 16);
  ASSERT_EQ(link.lastReceive(), 16);
  link.receive(GetParam().data, 16);
  EXPECT_EQ(link.lastReceive(), -2);
  // Empty data changes nothing and returns the held record, so this comparison shows whether the
  // refused items touched the buffer.
  EXPECT_EQ(link.receive({}, 16), previous);
}

// Each case breaks one bound of walkItems. A fill of 17 exceeds 16 bytes; after x at 10 the
// position is 11, so a fill of 6 exceeds the 5 left; a block of 3 has only 2 data bytes; a block
// of 2 at offset 15 has room for 1. In the last case the z is valid and the fill after it is not,
// so z must not reach the buffer either.
INSTANTIATE_TEST_SUITE_P(
    Cases, Refused,
    testing::Values(Malformed{"FillPastTheRecord", {0x80, 0x11, 0x00}},
                    Malformed{"FillPastTheRecordAfterABlock", {0x00, 0x01, 0x00, 0x0A, 'x', 0x80, 0x06, 0x00}},
                    Malformed{"FillCutShort", {0x80, 0x01}}, Malformed{"HeaderCutShort", {0x00, 0x01, 0x00}},
                    Malformed{"BlockPastTheData", {0x00, 0x03, 0x00, 0x00, 'a', 'b'}},
                    Malformed{"OffsetPastTheRecord", {0x00, 0x00, 0x00, 0x11}},
                    Malformed{"BlockPastTheRecord", {0x00, 0x02, 0x00, 0x0F, 'a', 'b'}},
                    Malformed{"LaterItemBad", {0x00, 0x01, 0x00, 0x00, 'z', 0x80, 0x7F, 0xFF, 0x00}}),
    [](const testing::TestParamInfo<Malformed>& info) { return std::string(info.param.name); });

// The first block ends at 14 + 2 = 16, and an empty block at offset 16 is still within bounds. The
// next empty block moves the position back to 2, where 12 dashes fill bytes 2 to 13. Items may
// therefore go backwards, and bytes 0 and 1 keep their zeros.
TEST(Compression, ItemsReachingExactlyTheEndAreAccepted) {
  Link link(16);
  ASSERT_TRUE(link.ok());
  const Bytes record = link.receive(
      {0x00, 0x02, 0x00, 0x0E, 'y', 'z', 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x02, 0x80, 0x0C, '-'}, 16);
  EXPECT_EQ(link.lastReceive(), 16);
  EXPECT_EQ(record, withBytes(Bytes(16, 0), 2, std::string(12, '-') + "yz"));
}

// A longer record than the buffer restarts the buffer at zero on both ends:
// the sender codes it against zero bytes, as a new link would.
TEST(Compression, ALongerRecordRestartsBothBuffersAtZero) {
  Link link(10);
  ASSERT_TRUE(link.ok());
  link.receive(link.send(Bytes(10, 'a')), 10);
  const HGLOBAL before = link.receiver().bufferHandle;
  const Bytes longer = withBytes(Bytes(30, 'a'), 20, "0123456789");
  const Bytes coded = link.send(longer);
  Link fresh(30);
  // The first ten bytes match the old record, yet they are coded again because the new buffer
  // holds zeros. A link started at length 30 has the same reference and so gives the same output.
  EXPECT_EQ(coded, fresh.send(longer));
  EXPECT_EQ(link.receive(coded, 30), longer);
  EXPECT_EQ(link.lastReceive(), 30);
  EXPECT_EQ(link.receiver().bufferSize, 30u);
  EXPECT_NE(link.receiver().bufferHandle, before);
  // A shorter record keeps the buffer; both ends go on agreeing.
  const Bytes shorter(5, 'b');
  EXPECT_EQ(link.receive(link.send(shorter), 5), shorter);
  EXPECT_EQ(link.receiver().bufferSize, 30u);
  // Going back to 30 still fits the buffer, so nothing is cleared: bytes 5 to 29 remain from the
  // earlier long record on both ends, and only the first five differ.
  EXPECT_EQ(link.receive(link.send(longer), 30), longer);
}

// The length is tested before any pointer in the block is used, so a zeroed block with no record,
// data or buffer is enough here.
TEST(Compression, RecordsBeyondTheFormatAreRefused) {
  CompressControl control{};
  control.recordLength = CMP_MAX_RECORD + 1;
  EXPECT_EQ(InitiateCompress(&control), -1);
  EXPECT_EQ(Compress(&control), -1);
  EXPECT_EQ(Decompress(&control), -1);
  EXPECT_EQ(control.bufferHandle, nullptr);
}

TEST(Compression, TerminateWaitsForOtherLocks) {
  CompressControl control{};
  control.recordLength = 64;
  ASSERT_EQ(InitiateCompress(&control), 0);
  ASSERT_NE(control.previous, nullptr);
  EXPECT_EQ(GlobalFlags(control.bufferHandle) & GMEM_LOCKCOUNT, 1u);
  const HGLOBAL handle = control.bufferHandle;
  // This second lock raises the count to 2, so the first TerminateCompress returns with the fields
  // unchanged. Unlocking brings it back to the library's own 1, and the next call frees the
  // buffer.
  ASSERT_NE(GlobalLock(handle), nullptr);
  TerminateCompress(&control);
  EXPECT_EQ(control.bufferHandle, handle);
  EXPECT_EQ(control.bufferSize, 64u);
  GlobalUnlock(handle);
  TerminateCompress(&control);
  EXPECT_EQ(control.previous, nullptr);
  EXPECT_EQ(control.heldLength, 0u);
  EXPECT_EQ(control.bufferSize, 0u);
  EXPECT_EQ(control.bufferHandle, nullptr);
  TerminateCompress(&control);  // no buffer: nothing
}

TEST(Compression, AnEmptyRecordNeedsNoBuffer) {
  Link link(0);
  ASSERT_TRUE(link.ok());
  EXPECT_EQ(link.sender().bufferHandle, nullptr);
  EXPECT_EQ(link.send({}), Bytes{});
  // An empty block at offset 0 is valid even for a record of 0 bytes, so the result is 0 and not
  // -2. Decompress returns before copying, as there is no buffer.
  link.receive({0x00, 0x00, 0x00, 0x00}, 0);
  EXPECT_EQ(link.lastReceive(), 0);
}

// Looks each entry up by its plain name and compares it with the linked function, so both a
// missing export name and one leading to another function fail.
TEST(Compression, EntriesAnswerByNameThroughTheModule) {
  HMODULE module = LoadLibraryA("Q9TVMCMP.DLL");
  ASSERT_NE(module, nullptr) << GetLastError();
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(module, "InitiateCompress")),
            reinterpret_cast<void*>(&InitiateCompress));
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(module, "Compress")), reinterpret_cast<void*>(&Compress));
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(module, "Decompress")), reinterpret_cast<void*>(&Decompress));
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(module, "TerminateCompress")),
            reinterpret_cast<void*>(&TerminateCompress));
  EXPECT_TRUE(FreeLibrary(module));
}

}  // namespace
