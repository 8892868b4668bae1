// Read requests: an ID or a barcode read by the printer's devices reaches
// the caller's record with the field's status byte; outputs and fields that
// cannot read are refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "form_output.h"

namespace {

// Checks the ID and barcode read calls against a scripted device. SetUp opens an output and
// installs a backend callback that answers each read with the bytes in answer_. The helper read()
// then prepares a fresh record, selects the field and makes the call that fits its kind. Tests
// compare the result, the record bytes and the status word, so answer_ must be set before any call
// that reaches the device.
class ReadFields : public FormOutputTest {
 protected:
  void SetUp() override {
    openWithForm("read_fields.env");
    o_->controlMode = 2;
    o_->sheetState = 0x01;
    o_->printer->capabilityByte = 0x01;
    o_->printer->capabilities |= MP_CAP_ID_READ | MP_CAP_BARCODE_READ;
    backend_.onRead = [this](int kind, void* data) {
      if (kind == 1) {
        auto* r = static_cast<MpIdReadBlock*>(data);
        // The full answer length is reported, even when it exceeds the field, so that the called
        // code has to notice the overflow itself.
        r->length = WORD(answer_.size());
        std::memcpy(r->data, answer_.data(), answer_.size());
      } else {
        auto* r = static_cast<MpBarcodeReadBlock*>(data);
        barcodeKind_ = r->kind;
        r->length = WORD(answer_.size());
        std::memcpy(r->data, answer_.data(), answer_.size());
      }
      return 0;
    };
  }

  // Reads into a record of blanks whose field starts at byte 1 (byte 0 its
  // status); the result, and the record.
  std::pair<int, std::string> read(PMedOptionField& f, WORD length, const std::string& answer) {
    f.head.dataOffset = 1;
    f.head.length = length;
    answer_ = answer;
    // The two extra dots behind the field are guards: a write past its end would change them.
    record_.assign(1 + length + 2, '.');
    // Set after the assign, which may move the string's buffer.
    o_->record = reinterpret_cast<BYTE*>(record_.data());
    mpfchr_SetField(o_, &f.head);
    mpccm_StatusReset(s_);
    auto* record = reinterpret_cast<BYTE*>(record_.data());
    const int r = f.head.kind == 4 ? mpcrd010_idctl(s_, o_, record) : mpcrd020_bcctl(s_, o_, record);
    return {r, record_};
  }

  std::string answer_, record_;
  BYTE barcodeKind_ = 0;
};

TEST_F(ReadFields, NumericIdsKeepTheirLastDigits) {
  PMedOptionField f{};
  f.head.kind = 4;
  // 1234567 as a 5-byte number into 5 digits: 34567, and it did not fit.
  auto [r, record] = read(f, 5, std::string("\x00\x00\x12\xD6\x87", 5));
  EXPECT_EQ(r, -1);
  EXPECT_EQ(record, "E34567..");
  EXPECT_EQ(mpEffectiveStatus(s_), MpStatusWord('4', '7', 0x70, 0x20));
  // The explicit length 5 keeps the leading zero bytes, which would otherwise end the literal at
  // once. High byte first, 0x12D687 is 1234567, which fills 7 digits exactly.
  std::tie(r, record) = read(f, 7, std::string("\x00\x00\x12\xD6\x87", 5));
  EXPECT_EQ(r, 0);
  EXPECT_EQ(record, " 1234567..");
  // A field marked "X" is not read.
  f.head.dataOffset = 1;
  // Called without read(), which would overwrite the "X" with a dot. The skipped field counts as
  // success, not as an error.
  record_ = "X.....";
  mpfchr_SetField(o_, &f.head);
  EXPECT_EQ(mpcrd010_idctl(s_, o_, reinterpret_cast<BYTE*>(record_.data())), 0);
  EXPECT_EQ(record_, "X.....");
}

TEST_F(ReadFields, AlphanumericIdsAreCopiedAndPadded) {
  PMedOptionField f{};
  f.head.kind = 4;
  f.option.symbology = 0x01;
  auto [r, record] = read(f, 6, "AB12");
  EXPECT_EQ(r, 0);
  EXPECT_EQ(record, " AB12  ..");
  // Text keeps its first characters when cut, where a number keeps its last digits.
  std::tie(r, record) = read(f, 3, "AB12");
  EXPECT_EQ(r, -1);
  EXPECT_EQ(record, "EAB1..");
}

TEST_F(ReadFields, BarcodesOfKindTwoMayBeOneCharacterLonger) {
  PMedOptionField f{};
  f.head.kind = 7;
  f.option.symbology = 0x02;
  auto [r, record] = read(f, 5, "123456");
  EXPECT_EQ(r, 0);
  EXPECT_EQ(record, " 12345..");
  EXPECT_EQ(barcodeKind_, 2);
  // Only one extra character is forgiven: 6 into 5 passed above with a blank status, 7 into 5
  // gives "E".
  std::tie(r, record) = read(f, 5, "1234567");
  EXPECT_EQ(r, -1);
  EXPECT_EQ(record, "E12345..");
  f.option.symbology = 0x03;  // sent as kind 2
  std::tie(r, record) = read(f, 5, "123456");
  EXPECT_EQ(r, 0);
  EXPECT_EQ(barcodeKind_, 2);
  // Kind 1 has no such allowance, so the same 6 characters now fail.
  f.option.symbology = 0x01;
  std::tie(r, record) = read(f, 5, "123456");
  EXPECT_EQ(r, -1);
  std::tie(r, record) = read(f, 5, "12");
  EXPECT_EQ(r, 0);
  EXPECT_EQ(record, " 12   ..");
}

TEST_F(ReadFields, OutputsAndFieldsThatCannotReadAreRefused) {
  media_->constants.formFlags |= 0x08;
  EXPECT_EQ(mpcrd001_rdchk(s_, o_), -1);
  EXPECT_EQ(mpEffectiveStatus(s_), MpStatusWord('8', '5', 0x90, 0x30));
  // Cleared again so that the next refusal can come only from the capability byte.
  media_->constants.formFlags &= WORD(~0x08);
  o_->printer->capabilityByte = 0;
  mpccm_StatusReset(s_);
  EXPECT_EQ(mpcrd001_rdchk(s_, o_), -1);
  EXPECT_EQ(mpEffectiveStatus(s_), MpStatusWord('8', '0', 0x70, 0x30));
  o_->printer->capabilityByte = 1;

  // A group whose ID field is not marked readable: "60"; readable: read.
  PMedOptionField field{};
  field.head.kind = 4;
  field.head.dataOffset = 1;
  field.head.length = 7;
  PMedDirEntry member{};
  std::memcpy(member.name, "ID      ", 8);
  member.tableClass = 1;
  member.selector = 1;
  PMedGroup group{};
  std::memcpy(group.name, "READ    ", 8);
  group.members = &member;
  group.memberCount = 1;
  media_->groups = &group;
  media_->groupCount = 1;
  media_->optionFields[0] = &field;
  media_->optionFieldCount[0] = 1;
  MpFeedbackArea f;
  std::memset(&f, ' ', sizeof f);
  std::memcpy(f.recordName, "READ    ", 8);
  std::string record(10, '.');
  mpccm_StatusReset(s_);
  EXPECT_EQ(mpcReadField(s_, o_, &f, record.data()), -1);
  EXPECT_EQ(mpEffectiveStatus(s_), MpStatusWord('6', '0', 0x40, 0x20));
  // Only this flag changes between the two reads, which ties the "60" to it.
  field.head.flags = 0x08;
  // 0x3039 is 12345, filled with zeros on the left to the field's 7 digits.
  answer_ = std::string("\x00\x00\x00\x30\x39", 5);  // 12345
  mpccm_StatusReset(s_);
  EXPECT_EQ(mpcReadField(s_, o_, &f, record.data()), 0) << std::hex << mpEffectiveStatus(s_);
  EXPECT_EQ(record, " 0012345..");
  std::memcpy(f.recordName, "NOSUCH  ", 8);
  mpccm_StatusReset(s_);
  EXPECT_EQ(mpcReadField(s_, o_, &f, record.data()), -1);
  EXPECT_EQ(mpEffectiveStatus(s_), MpStatusWord('2', '4', 0x40, 0x20));
  // The group, member and field are locals of this test, so the medium must drop its pointers
  // before they go out of scope.
  media_->groups = nullptr;
  media_->groupCount = 0;
  media_->optionFields[0] = nullptr;
  media_->optionFieldCount[0] = 0;
}

}  // namespace
