// Request checks, the per-record reset, field attributes and repeat tables,
// below the print API.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine.h"

namespace {

// Base fixture. It gives an MpOutput the module, printer, environment, name buffers and work area
// it points to, so a test can call one check function directly and then read the result from the
// output, the check result and s_. No recording back-end is installed here.
class RecordInterpretation : public ::testing::Test {
 protected:
  void SetUp() override {
    mpccm_StatusInit(&s_);
    DWORD error = 0;
    module_ = ExMpModOpen(&error);
    ASSERT_NE(module_, nullptr);
    // make_unique value-initialises the output, and the assignments below add just the pointers
    // and the call kind. A test that depends on another field sets it itself.
    o_ = std::make_unique<MpOutput>();
    o_->module = module_;
    o_->printer = &printer_;
    o_->environment = &environment_;
    o_->recordFormName = recordForm_;
    o_->currentFormName = currentForm_;
    o_->recordWork = work_.data();
    o_->callKind = kCallWrite;
  }
  // The record state is released while the output and its module still exist. The output goes
  // later, when the fixture's members are destroyed.
  void TearDown() override {
    mpcRecordStateFree(o_.get());
    ExMpModClose(module_);
  }

  // Builds a zeroed request and copies exactly 2, 4 and 2 bytes, without terminators. Arguments
  // must therefore be blank-padded to at least those lengths, as in "CAN "; a shorter literal
  // would be read past its end.
  MpFeedbackArea request(const char* kind, const char* verb = "    ", const char* qualifier = "  ") {
    MpFeedbackArea f{};
    std::memcpy(f.recordKind, kind, 2);
    std::memcpy(f.verb, verb, 4);
    std::memcpy(f.parameter, qualifier, 2);
    return f;
  }

  // One status serves the whole test and keeps its last value, so loops that compare it call
  // mpccm_StatusReset before each case.
  MpStatusContext s_{};
  EXMPTBL* module_ = nullptr;
  PRINF printer_{};
  DolpEnvRecord environment_{};
  char recordForm_[MP_NAME_SIZE] = {};
  char currentForm_[MP_NAME_SIZE] = {};
  // The parentheses matter: they ask for MP_RECORD_WORK_SIZE zero bytes, whereas a braced number
  // would be taken as a single element.
  std::vector<BYTE> work_ = std::vector<BYTE>(MP_RECORD_WORK_SIZE);
  // Declared last and so destroyed first, while the buffers its pointers refer to are still alive.
  // Keep new members that the output points to above it.
  std::unique_ptr<MpOutput> o_;
};

// Each request carries both the digits "07" and the word 0x1234, so the resulting count shows
// which source the verb used: 7, 0x1234 or neither.
TEST_F(RecordInterpretation, TheThirtySevenVerbsGiveTheirCodesAndHandleTheirQualifiers) {
  struct Row {
    const char* verb;
    BYTE code;
    char handling;  // n none, 2 two digits, w the 32-bit word, c kept characters, k check request
  };
  const Row rows[] = {
      {"INS ", 1, 'n'},  {"BIN ", 2, 'n'},  {"AIN ", 3, 'n'},  {"RST ", 4, 'n'},  {"LHP ", 5, 'n'},  {"LMS ", 6, 'n'},
      {"UMS ", 7, 'n'},  {"US1 ", 8, 'n'},  {"US2 ", 9, 'n'},  {"PAGE", 10, 'n'}, {"LVP ", 11, '2'}, {"#MDT", 12, 'n'},
      {"#MDL", 13, 'n'}, {"#NUM", 16, 'w'}, {"#STP", 17, '2'}, {"PRCT", 18, 'n'}, {"CAN ", 19, 'n'}, {"BLCK", 20, 'n'},
      {"BKNO", 21, '2'}, {"COVL", 22, 'n'}, {"XMEM", 23, 'n'}, {"XINF", 24, 'n'}, {"XFIL", 25, 'n'}, {"PAPR", 64, 'c'},
      {"FTYP", 65, 'c'}, {"SPLY", 66, 'c'}, {"COPY", 67, 'n'}, {"BOTH", 68, 'c'}, {"SCAL", 69, 'c'}, {"ORGN", 70, 'c'},
      {"BDIR", 71, 'c'}, {"BWID", 72, 'c'}, {"CHKP", 80, 'k'}, {"BKMK", 81, 'n'}, {"GLIN", 82, 'n'}, {"GRPS", 83, 'n'},
      {"GRPB", 84, 'n'},
  };
  // The verb table has no stored length here; the scan relies on a closing entry with an empty
  // verb.
  size_t tableRows = 0;
  while (kMpControlVerbs[tableRows].verb[0]) ++tableRows;
  // The loop below looks up 37 different verbs, so with both counts fixed at 37 a verb added to
  // the table without a row here makes the test fail.
  EXPECT_EQ(tableRows, 37u);
  EXPECT_EQ(sizeof rows / sizeof rows[0], 37u);
  for (const Row& r : rows) {
    MpFeedbackArea f = request("CT", r.verb, "07");
    f.controlParameter = 0x1234;
    std::memcpy(o_->request.qualifier, "??", 2);
    // Cleared for each row because the check-request verb leaves it at 1, which would spoil the
    // rows after it.
    o_->checkMode = 0;
    MpCheckResult result{};
    ASSERT_EQ(mpccm205_dcchk(&s_, &result, &f, o_.get()), 0) << r.verb;
    EXPECT_EQ(result.verbCode, r.code) << r.verb;
    EXPECT_EQ(o_->request.verbCode, r.code) << r.verb;
    const DWORD count = r.handling == '2' ? 7 : r.handling == 'w' ? 0x1234 : 0;
    EXPECT_EQ(o_->lineControlCount, count) << r.verb;
    // The result holds just the low byte of the count: 0x1234 in the output becomes 0x34 here.
    EXPECT_EQ(result.lineCount, BYTE(count)) << r.verb;
    EXPECT_EQ(std::string(o_->request.qualifier, 2), r.handling == 'n' ? "??" : "07") << r.verb;
    // "CHKP" arrives as a control request but is reported as record kind 4 instead of 2, and it
    // also switches the check mode on.
    EXPECT_EQ(result.recordKind, r.handling == 'k' ? 4 : 2) << r.verb;
    EXPECT_EQ(o_->checkMode, r.handling == 'k' ? 1 : 0) << r.verb;
  }
}

// The return value tells the failures apart: -2 for a kind the call does not accept, -3 for an
// unknown verb, -4 for a qualifier that is not two digits. A blank does not count as a digit, so "
// 5" fails as "5A" does. With -3 and -4 the record kind is already set to 2; with -2 it stays 0.
TEST_F(RecordInterpretation, RecordKindsByCallAndTheirStatuses) {
  struct Case {
    BYTE callKind;
    const char* kind;
    const char* verb;
    const char* qualifier;
    int result;
    BYTE code;
    DWORD status;
  };
  // Acceptance depends on the call: a blank kind passes for write and read but not for open, and
  // "CT" passes for write but not for read. Keep the "PAPR" row last, since the check after the
  // loop reads the qualifier it leaves behind.
  const Case cases[] = {
      {kCallWrite, "  ", "    ", "  ", 0, 1, MP_STATUS_OK}, {kCallWrite, "CT", "PAGE", "  ", 0, 2, MP_STATUS_OK},
      {kCallWrite, "FW", "A001", "  ", 0, 3, MP_STATUS_OK}, {kCallWrite, "PW", "P001", "  ", 0, 4, MP_STATUS_OK},
      {kCallWrite, "ZZ", "    ", "  ", -2, 0, 0x30403235},  {kCallRead, "  ", "    ", "  ", 0, 1, MP_STATUS_OK},
      {kCallRead, "CT", "PAGE", "  ", -2, 0, 0x30403235},   {kCallOpen, "  ", "    ", "  ", -2, 0, 0x30403235},
      {kCallWrite, "CT", "ABCD", "  ", -3, 2, 0x30403236},  {kCallWrite, "CT", "LVP ", "5A", -4, 2, 0x30473236},
      {kCallWrite, "CT", "BKNO", " 5", -4, 2, 0x30473236},  {kCallWrite, "CT", "PAPR", "\x01Z", 0, 2, MP_STATUS_OK},
  };
  for (const Case& c : cases) {
    mpccm_StatusReset(&s_);
    o_->callKind = c.callKind;
    MpFeedbackArea f = request(c.kind, c.verb, c.qualifier);
    MpCheckResult result{};
    EXPECT_EQ(mpccm205_dcchk(&s_, &result, &f, o_.get()), c.result) << c.kind << c.verb;
    EXPECT_EQ(result.recordKind, c.code) << c.kind << c.verb;
    EXPECT_EQ(s_.status, c.status) << c.kind << c.verb;
  }
  // "PAPR" keeps whatever its qualifier holds for the control record.
  EXPECT_EQ(std::string(o_->request.qualifier, 2), "\x01Z");
}

// "5A" would fail with -4 under "LVP ", but "#NUM" takes its number from the request word and
// never converts the qualifier. The output keeps all of 0x12345, while the result's byte keeps
// 0x45.
TEST_F(RecordInterpretation, NumberTakesTheRequestWordAndCopiesItsQualifierUnconverted) {
  MpFeedbackArea f = request("CT", "#NUM", "5A");
  f.controlParameter = 0x00012345;
  MpCheckResult result{};
  ASSERT_EQ(mpccm205_dcchk(&s_, &result, &f, o_.get()), 0);
  EXPECT_EQ(o_->lineControlCount, 0x12345u);
  EXPECT_EQ(result.lineCount, 0x45);
  EXPECT_EQ(std::string(o_->request.qualifier, 2), "5A");
}

TEST_F(RecordInterpretation, OnlyPartitionWritesKeepThePartitionWriteState) {
  for (const char* kind : {"PW", "  ", "FW", "CT"}) {
    // Set again on each pass because the kinds other than "PW" clear it. The per-record reset
    // leaves these flags alone, so this check is where they are dropped.
    o_->positionFlags = 0x28;
    MpFeedbackArea f = request(kind, "PAGE");
    MpCheckResult result{};
    ASSERT_EQ(mpccm205_dcchk(&s_, &result, &f, o_.get()), 0) << kind;
    EXPECT_EQ(o_->positionFlags, std::string(kind) == "PW" ? 0x28 : 0) << kind;
  }
}

// For the 8-byte name, trailing blanks are cut and inner ones kept, so "A B     " gives "A B". An
// all-blank name is the exception: it comes back as eight blanks, not as an empty string.
TEST_F(RecordInterpretation, TheFormNameOfARequest) {
  struct Case {
    const char* name8;
    const char* expected;
  } cases[] = {{"FORM1   ", "FORM1"}, {"        ", "        "}, {"ABCDEFGH", "ABCDEFGH"}, {"A B     ", "A B"}};
  for (const Case& c : cases) {
    MpFeedbackArea f = request("  ");
    std::memcpy(f.formName, c.name8, 8);
    EXPECT_STREQ(mpccm_ReqFormName(o_.get(), &f), c.expected) << c.name8;
  }
  // The long name is taken whole, at most 518 characters.
  o_->openFlags = MP_OPEN_LONG_NAME;
  // 600 characters exceed the limit of 518, so the result must be cut there and still be
  // terminated, as it is read back as a C string.
  const std::string longName(600, 'L');
  MpFeedbackArea f = request("  ");
  f.longFormName = longName.c_str();
  EXPECT_EQ(std::string(mpccm_ReqFormName(o_.get(), &f)), std::string(518, 'L'));
  // Unlike the 8-byte name, a long name keeps its trailing blank.
  f.longFormName = "C:\\forms\\name with blanks ";
  EXPECT_STREQ(mpccm_ReqFormName(o_.get(), &f), "C:\\forms\\name with blanks ");
}

// For kind 1 the check looks at the page content, control mode, sheet state, item kind and printer
// capability, and each refusal has its own status. Modes 2 and 4 can pass, while 0 and 3 are
// refused. Sheet state 0x25 refuses item kind 1 but accepts 9.
TEST_F(RecordInterpretation, TheStateCheckBeforeIdWrites) {
  struct Case {
    WORD pageContent;
    BYTE controlMode;
    WORD sheetState;
    BYTE itemKind;
    BYTE capabilityByte;
    int result;
    DWORD status;
    WORD sheetAfter;
  };
  const Case cases[] = {
      {0x1000, 2, 1, 0, 1, -1, 0x30B03633, 1},
      {0, 0, 1, 0, 1, -1, 0x30903832, 1},
      {0, 3, 1, 0, 1, -1, 0x30903832, 1},
      {0, 2, 0x10, 0, 1, -1, 0x30903738, 0x10},
      {0, 4, 0x05, 0, 1, -1, 0x30903831, 0x05},
      {0, 2, 0x25, 1, 1, -1, 0x30903831, 0x25},
      {0, 2, 0x25, 9, 1, 0, MP_STATUS_OK, 0x8005},
      {0, 2, 0x02, 0, 0x80, -1, 0x30803830, 0x02},
      {0x0FFF, 4, 0x02, 0, 0x40, 0, MP_STATUS_OK, 0x8002},
  };
  for (const Case& c : cases) {
    mpccm_StatusReset(&s_);
    o_->pageContentFlags = c.pageContent;
    o_->controlMode = c.controlMode;
    o_->sheetState = c.sheetState;
    o_->currentItemKind = c.itemKind;
    printer_.capabilityByte = c.capabilityByte;
    EXPECT_EQ(mpccm201_chk(&s_, o_.get(), 1), c.result) << c.status;
    EXPECT_EQ(s_.status, c.status);
    // A pass clears 0x20 and sets 0x8000 in the sheet state, so 0x25 becomes 0x8005 and 0x02
    // becomes 0x8002. A refusal leaves the state as it was.
    EXPECT_EQ(o_->sheetState, c.sheetAfter) << c.status;
  }
  // Kind 3 marks the write state, other kinds pass.
  mpccm_StatusReset(&s_);
  // Mode 0 is refused for kind 1 above, so success here shows that kinds 3 and 2 skip that test.
  o_->controlMode = 0;
  EXPECT_EQ(mpccm201_chk(&s_, o_.get(), 3), 0);
  EXPECT_EQ(o_->writeState, 0x40);
  EXPECT_EQ(mpccm201_chk(&s_, o_.get(), 2), 0);
  EXPECT_EQ(s_.status, MP_STATUS_OK);
}

TEST_F(RecordInterpretation, ThePerRecordResetKeepsBitsTwoToFiveOfTheStateFlags) {
  // Marking the first and last byte shows that the reset clears the work area over its full size.
  work_[0] = work_[MP_RECORD_WORK_SIZE - 1] = 0xAA;
  o_->stateFlags = 0xFF;
  o_->lineControl = 0x4000;
  o_->lineControlCount = 5;
  o_->lineOffset = 6;
  o_->xOffset = 7;
  o_->placementMode = 2;
  o_->checkLimitFlags = 1;
  o_->overflowMark = 1;
  o_->positionFlags = 0x08;
  mpcRecordReset(o_.get());
  EXPECT_EQ(work_[0], 0);
  EXPECT_EQ(work_[MP_RECORD_WORK_SIZE - 1], 0);
  // 0xFF masked with 0x3C leaves bits 2 to 5; the other four bits last for one record.
  EXPECT_EQ(o_->stateFlags, 0x3C);
  EXPECT_EQ(o_->lineControl, 0);
  EXPECT_EQ(o_->lineControlCount + o_->lineOffset + o_->xOffset, 0);
  EXPECT_EQ(o_->placementMode | o_->checkLimitFlags | o_->overflowMark, 0);
  EXPECT_EQ(o_->positionFlags, 0x08);  // the request check decides
}

// The five bytes hold the number in binary, highest byte first: 999999999999 is 0xE8D4A50FFF, and
// 258 is 0x0102, which fills the last two bytes. A character that is not a digit gives -1 and a
// status.
TEST(IdNumbers, TwelveDigitsBecomeFiveBytesAndBack) {
  MpStatusContext s{};
  mpccm_StatusInit(&s);
  BYTE out[5] = {};
  ASSERT_EQ(mpccm214_ntob(&s, out, "999999999999"), 0);
  EXPECT_EQ(std::vector<BYTE>(out, out + 5), (std::vector<BYTE>{0xE8, 0xD4, 0xA5, 0x0F, 0xFF}));
  ASSERT_EQ(mpccm214_ntob(&s, out, "000000000258"), 0);
  EXPECT_EQ(std::vector<BYTE>(out, out + 5), (std::vector<BYTE>{0, 0, 0, 1, 2}));
  EXPECT_EQ(mpccm214_ntob(&s, out, "00000000025X"), -1);
  EXPECT_EQ(s.status, 0x20703337u);

  // Thirteen digits are needed because five bytes reach 1099511627775, one digit more than the
  // twelve that go in. The text is read with an explicit length, so no terminator is assumed.
  char digits[13];
  // The first byte is the count of number bytes that follow. Shorter numbers are padded with zeros
  // on the left, as the two-byte case shows.
  const BYTE full[] = {5, 0xE8, 0xD4, 0xA5, 0x0F, 0xFF};
  mpccm_BinToDigits(full, digits);
  EXPECT_EQ(std::string(digits, 13), "0999999999999");
  const BYTE largest[] = {5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  mpccm_BinToDigits(largest, digits);
  EXPECT_EQ(std::string(digits, 13), "1099511627775");
  const BYTE shorter[] = {2, 0x01, 0x02};
  mpccm_BinToDigits(shorter, digits);
  EXPECT_EQ(std::string(digits, 13), "0000000000258");
}

// A form of character fields whose data follow their attribute areas.
class FieldAttributes : public RecordInterpretation {
 protected:
  void SetUp() override {
    RecordInterpretation::SetUp();
    fields_.resize(4);
    for (size_t i = 0; i < fields_.size(); ++i) {
      PMedFieldHead& h = fields_[i].head;
      h.kind = 1;
      h.itemNumber = SHORT(i + 1);
      // The data start at 8, 24, 40 and 56. That leaves 8 bytes before each field, enough for the
      // longest area, and the last field still ends inside the 64-byte record.
      h.dataOffset = LONG(16 * i + 8);
      h.length = 2;
      fields_[i].attr.kind = 2;
      // A palette colour lies 16 above its number, so 5 gives 21. The marks tested below do not
      // produce 21, so seeing it means the field's own colour was used.
      fields_[i].attr.colour = PMED_COLOUR_GIVEN | PMED_COLOUR_PALETTE | 5;  // colour 21
    }
    // The form points into the vector's storage, so fields_ must not be resized after this.
    media_.charFields = fields_.data();
    media_.charFieldCount = WORD(fields_.size());
    media_.directoryCount = DWORD(fields_.size());
    media_.constants.recordFlags = 0x02;
    // Blanks carry no attribute, so an area a test has not written decodes as unmarked.
    std::memset(record_, ' ', sizeof record_);
    o_->media = &media_;
    o_->record = record_;
    o_->recordLength = sizeof record_;
    o_->currentField = &fields_[0].head;
  }
  // Writes an area of n bytes before field i's data.
  void area(size_t i, const std::string& bytes) {
    // The bytes are aligned to end where the data begin, so a 3-byte area for field 0 starts at
    // offset 5. For field 0, more than 8 bytes would write before the record.
    std::memcpy(record_ + fields_[i].head.dataOffset - bytes.size(), bytes.data(), bytes.size());
  }

  std::vector<PMedCharField> fields_;
  PMedDef media_{};
  BYTE record_[64];
};

TEST_F(FieldAttributes, EveryMarkOfTheThreeAreas) {
  struct Layout {
    BYTE formFlags;
    size_t length;
    int emphasis, line, colour;
  };
  // The same marks sit at different positions in the 8, 5 and 3-byte areas. Going from long to
  // short is harmless: what remains of a longer area lies in front of the shorter one and is not
  // part of it.
  const Layout layouts[] = {{0x02, 8, 1, 3, 4}, {0x50, 5, 0, 1, 2}, {0x30, 3, 0, 1, 2}};
  struct Mark {
    char which;  // e emphasis, l line, c colour
    char mark;
    WORD emphasis;
    BYTE line, decoration;
    int colour;  // -1: the field's
  };
  // The 'Q' rows stand for unknown marks, which give no emphasis or line and leave the colour to
  // the field. Colour 'A' yields an explicit 0, which differs from that fallback, and colour 'N'
  // also sets emphasis 1, the non-print value.
  const Mark marks[] = {
      {'e', '*', 8, 0, 0, -1},     {'e', '-', 32, 0, 0, -1},    {'e', '=', 64, 0, 0, -1},   {'e', 'E', 512, 0, 0, -1},
      {'e', 'K', 16, 0, 0, -1},    {'e', 'W', 1024, 0, 0, -1},  {'e', 'X', 1, 0, 0, -1},    {'e', 'Z', 2048, 0, 0, -1},
      {'e', 'Q', 0, 0, 0, -1},     {'l', '-', 0, 2, 0, -1},     {'l', '=', 0, 4, 0, -1},    {'l', 'E', 0, 16, 0x01, -1},
      {'l', 'F', 0, 32, 0x01, -1}, {'l', 'G', 0, 64, 0x01, -1}, {'l', 'H', 0, 0, 0x80, -1}, {'l', 'J', 0, 16, 0x80, -1},
      {'l', 'O', 0, 16, 0, -1},    {'l', 'K', 0, 32, 0x80, -1}, {'l', 'I', 0, 32, 0, -1},   {'l', 'L', 0, 64, 0x80, -1},
      {'l', 'C', 0, 64, 0, -1},    {'l', 'U', 0, 0, 0x01, -1},  {'l', 'Q', 0, 0, 0, -1},    {'c', 'A', 0, 0, 0, 0},
      {'c', 'B', 0, 0, 0, 1},      {'c', 'C', 0, 0, 0, 10},     {'c', 'D', 0, 0, 0, 7},     {'c', 'E', 0, 0, 0, 11},
      {'c', 'F', 0, 0, 0, 9},      {'c', 'G', 0, 0, 0, 4},      {'c', 'I', 0, 0, 0, 13},    {'c', 'J', 0, 0, 0, 12},
      {'c', 'K', 0, 0, 0, 8},      {'c', 'N', 1, 0, 0, 0},      {'c', 'O', 0, 0, 0, 14},    {'c', 'P', 0, 0, 0, 5},
      {'c', 'R', 0, 0, 0, 2},      {'c', 'T', 0, 0, 0, 6},      {'c', 'W', 0, 0, 0, 15},    {'c', 'Y', 0, 0, 0, 3},
      {'c', 'Q', 0, 0, 0, -1},
  };
  for (const Layout& l : layouts) {
    media_.constants.recordFlags = l.formFlags;
    for (const Mark& m : marks) {
      // In the 3-byte area the emphasis shares its byte with the non-print mark.
      std::string bytes(l.length, ' ');
      const int at = m.which == 'e' ? l.emphasis : m.which == 'l' ? l.line : l.colour;
      bytes[size_t(at)] = m.mark;
      area(0, bytes);
      mpccm_FieldAttr(o_.get(), 0);
      const std::string label = std::to_string(l.length) + " " + m.which + m.mark;
      EXPECT_EQ(o_->fieldEmphasis, m.emphasis) << label;
      EXPECT_EQ(o_->fieldLineKind, m.line) << label;
      EXPECT_EQ(o_->fieldDecoration, m.decoration) << label;
      EXPECT_EQ(o_->fieldColour, m.colour < 0 ? 21 : m.colour) << label;
      // Plain fields do not take the field's colour.
      mpccm_FieldAttr(o_.get(), 1);
      // With argument 1 a missing colour mark gives 0 instead of the field's 21, while a given
      // mark counts in both modes.
      EXPECT_EQ(o_->fieldColour, m.colour < 0 ? 0 : m.colour) << label;
    }
    // The non-print mark.
    std::string bytes(l.length, ' ');
    // The non-print mark is at position 5, 3 or 0, depending on the area's length.
    bytes[l.length == 8 ? 5 : l.length == 5 ? 3 : 0] = 'X';
    area(0, bytes);
    mpccm_FieldAttr(o_.get(), 0);
    mpccm_NonPrintCheck(o_.get());
    EXPECT_EQ(o_->fieldEmphasis, 1) << l.length;
    // The set call overrides the mark outside the record. The next check then takes emphasis 1
    // back to 0 without decoding the area again.
    mpccm_NonPrintSet(o_.get(), 'Y');
    mpccm_NonPrintCheck(o_.get());
    EXPECT_EQ(o_->fieldEmphasis, 0) << l.length;
    EXPECT_EQ(record_[fields_[0].head.dataOffset - l.length +
                      (l.length == 8   ? 5
                       : l.length == 5 ? 3
                                       : 0)],
              'X')
        << "the caller's record is not written";
  }
}

TEST_F(FieldAttributes, FillCharacterLinesUnderEmphasisAndTheSecondColourSet) {
  // In the 8-byte area, position 1 is the emphasis, 2 the fill character, 3 the line and 4 the
  // colour.
  area(0, " *#--   ");
  mpccm_FieldAttr(o_.get(), 0);
  EXPECT_EQ(o_->fieldEmphasis, 8);
  EXPECT_EQ(o_->fillMark, 1);
  EXPECT_EQ(o_->fillCharacter[0], '#');
  EXPECT_EQ(o_->fieldLineKind, 2);
  area(0, " - -    ");  // a "-" line under "-" emphasis is no line
  mpccm_FieldAttr(o_.get(), 0);
  EXPECT_EQ(o_->fieldEmphasis, 32);
  EXPECT_EQ(o_->fieldLineKind, 0);

  // The colour list moves colours up by 32: mark 'B' goes from 1 to 33, and the unknown 'Q' goes
  // from the field's 21 to 53. The byte 0x85 is not treated as unknown; it gives 0xB5.
  o_->openFlags = MP_OPEN_COLOUR_LIST;
  for (auto [mark, colour] : {std::pair<char, int>{'B', 33}, {'Q', 53}, {'\x85', 0xB5}}) {
    area(0, std::string("    ") + mark + "   ");
    mpccm_FieldAttr(o_.get(), 0);
    EXPECT_EQ(o_->fieldColour, colour) << int(BYTE(mark));
  }
}

TEST_F(FieldAttributes, TheLocatorFindsTheAreaOrNone) {
  const BYTE* at = nullptr;
  BYTE kind = 0, length = 0;
  // Flag 0x02 selects the 8-byte area. Otherwise 0x10 is needed together with 0x40 for 5 bytes or
  // 0x20 for 3, and 0x20 wins when both are set. 0x06 finds nothing here because no caller's table
  // has been given yet.
  struct Case {
    BYTE formFlags;
    int result;
    BYTE kind, length;
  } cases[] = {{0x02, 0, 0, 8}, {0x00, -1, 0, 0}, {0x50, 0, 1, 5}, {0x30, 0, 2, 3},
               {0x70, 0, 2, 3}, {0x10, -1, 0, 0}, {0x06, -1, 0, 0}};
  for (const Case& c : cases) {
    media_.constants.recordFlags = c.formFlags;
    ASSERT_EQ(mpccm_AttrArea(o_.get(), &at, &kind, &length), c.result) << int(c.formFlags);
    if (c.result < 0) continue;
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(at, record_ + 8 - c.length);
  }
  // An area that would start before the record is none.
  fields_[0].head.dataOffset = 4;
  media_.constants.recordFlags = 0x02;
  EXPECT_EQ(mpccm_AttrArea(o_.get(), &at, &kind, &length), -1);
  // With form flag 0x04 the area is the field's entry of the caller's table.
  MpFieldAttribute table[4] = {};
  // Item numbers start at 1, so field 1 with item number 2 uses entry 1. The entry has the 8-byte
  // layout: 'E' at position 1 gives 512 and 'R' at position 4 gives colour 2.
  std::memcpy(table[1].area, " E  R   ", 8);
  o_->fieldAttributes = table;
  media_.constants.recordFlags = 0x06;
  o_->currentField = &fields_[1].head;
  mpccm_FieldAttr(o_.get(), 0);
  EXPECT_EQ(o_->fieldEmphasis, 512);
  EXPECT_EQ(o_->fieldColour, 2);
  // An item number past the form's fields reads no entry.
  fields_[1].head.itemNumber = 5;
  EXPECT_EQ(mpccm_AttrArea(o_.get(), &at, &kind, &length), -1);
}

TEST_F(FieldAttributes, TheFieldsOwnNoAttributeFlagLeavesOnlyPlainFieldsDecoded) {
  area(0, " K  R   ");
  // With this flag, argument 0 ignores the area and does not fall back to the field's colour 21
  // either: the colour is 0. Argument 1 still decodes 'K' and 'R'.
  fields_[0].head.flags = 0x10;
  mpccm_FieldAttr(o_.get(), 0);
  EXPECT_EQ(o_->fieldEmphasis, 0);
  EXPECT_EQ(o_->fieldColour, 0);
  mpccm_FieldAttr(o_.get(), 1);
  EXPECT_EQ(o_->fieldEmphasis, 16);
  EXPECT_EQ(o_->fieldColour, 2);
}

TEST_F(FieldAttributes, BinaryAttributesByBit) {
  MpFieldAttribute table[4] = {};
  o_->fieldAttributes = table;
  o_->openFlags = MP_OPEN_FIELD_ATTRS;
  struct Case {
    // The low byte is the colour. The two line bits combine: 0x0400 gives 32, 0x0800 gives 16 and
    // both give 64. 0x4000 and 0x8000 cancel each other when both are set, and bit 0x10000 has no
    // effect in the last row.
    DWORD word;
    WORD emphasis;
    BYTE extra, line, decoration, colour;
  } cases[] = {
      {0x0000, 0, 0, 0, 0, 0},
      {0x0007, 0, 0, 0, 0, 7},
      {0x0100, 1, 0, 0, 0, 0},
      {0x0200, 0, 0x10, 0, 0, 0},
      {0x0C00, 0, 0, 64, 0, 0},
      {0x0400, 0, 0, 32, 0, 0},
      {0x0800, 0, 0, 16, 0, 0},
      {0x1000, 0, 0, 0, 0x80, 0},
      {0x2000, 0, 0, 0, 0x01, 0},
      {0x4000, 0, 0x20, 0, 0, 0},
      {0x8000, 0x40, 0, 0, 0, 0},
      {0xC000, 0, 0, 0, 0, 0},
      {0x00013FFF, 1, 0x10, 64, 0x81, 0xFF},
  };
  for (const Case& c : cases) {
    table[0].attributes = c.word;
    mpccm_FieldAttr(o_.get(), 0);
    EXPECT_EQ(o_->fieldEmphasis, c.emphasis) << std::hex << c.word;
    EXPECT_EQ(o_->fieldExtraMarks, c.extra) << std::hex << c.word;
    EXPECT_EQ(o_->fieldLineKind, c.line) << std::hex << c.word;
    EXPECT_EQ(o_->fieldDecoration, c.decoration) << std::hex << c.word;
    EXPECT_EQ(o_->fieldColour, c.colour) << std::hex << c.word;
    EXPECT_EQ(o_->fillMark, 0);
  }
  // The fill character counts unless it is a blank or NUL.
  for (auto [fill, mark] : {std::pair<char, int>{'*', 1}, {' ', 0}, {'\0', 0}}) {
    table[0].fill[0] = BYTE(fill);
    mpccm_FieldAttr(o_.get(), 0);
    EXPECT_EQ(o_->fillMark, mark) << int(fill);
  }
}

TEST_F(FieldAttributes, TheColourClassMap) {
  const std::pair<int, int> classes[] = {{3, 6},  {4, 15},  {7, 3},   {8, 2},   {11, 5}, {15, 1},
                                         {16, 4}, {23, 7},  {35, 13}, {39, 10}, {40, 9}, {43, 12},
                                         {47, 8}, {48, 11}, {55, 14}, {0, 0},   {1, 0},  {63, 0}};
  for (auto [colourClass, colour] : classes) {
    // The palette bit is absent, so the number is a class to be mapped. Classes without an entry,
    // such as 1 and 63, give 0.
    fields_[0].attr.colour = WORD(PMED_COLOUR_GIVEN | colourClass | 0x0300);  // high bits ignored
    EXPECT_EQ(mpccm_FieldColour(o_.get()), colour) << colourClass;
  }
  fields_[0].attr.colour = PMED_COLOUR_GIVEN | PMED_COLOUR_PALETTE | 9;
  EXPECT_EQ(mpccm_FieldColour(o_.get()), 25);
  // Without its own colour the field takes the form's default.
  fields_[0].attr.colour = 47;
  media_.constants.defaultColours[0] = PMED_COLOUR_GIVEN | 48;
  EXPECT_EQ(mpccm_FieldColour(o_.get()), 11);
}

TEST_F(FieldAttributes, ARepeatedValueIsSuppressedInsideItsBlockOnly) {
  // One column of four rows in blocks of two; every row holds "AB".
  media_.constants.repeatOptions = 0x20;
  media_.constants.repeatRows = 4;
  media_.constants.repeatColumns = 1;
  media_.constants.repeatBlockRows = 2;
  for (size_t i = 0; i < fields_.size(); ++i) {
    fields_[i].head.repeatField = 1;
    fields_[i].head.repeatRow = WORD(i + 1);
    fields_[i].head.repeatColumn = 1;
    std::memcpy(record_ + fields_[i].head.dataOffset, "AB", 2);
  }
  // The table is made after the row, column and block counts are set, then filled from the record.
  // It must be filled again when the entries or the record behind them change.
  ASSERT_EQ(mpccm_RepeatTableMake(&s_, o_.get()), 0);
  mpccm_RepeatTableFill(o_.get());
  auto suppressed = [&](size_t i) {
    o_->currentField = &fields_[i].head;
    mpccm_RepeatCheck(o_.get());
    return o_->repeatSuppressed;
  };
  EXPECT_EQ(suppressed(0), 0);
  EXPECT_EQ(suppressed(1), 1);  // row 2 repeats row 1
  EXPECT_EQ(suppressed(2), 0);  // row 3 starts the next block
  EXPECT_EQ(suppressed(3), 1);
  // Other data prints; so does a row under a marked entry.
  std::memcpy(record_ + fields_[3].head.dataOffset, "AC", 2);
  EXPECT_EQ(suppressed(3), 0);
  std::memcpy(record_ + fields_[3].head.dataOffset, "AB", 2);
  // Index 2 is row 3, the first row of the second block. Its '*' mark stops row 4 from being
  // suppressed, although both hold "AB".
  area(2, " *      ");
  mpccm_RepeatTableFill(o_.get());
  EXPECT_EQ(suppressed(3), 0);
  // A field outside the table's rows is neither entered nor suppressed.
  fields_[3].head.repeatRow = 5;
  mpccm_RepeatTableFill(o_.get());
  EXPECT_EQ(suppressed(3), 0);
}

TEST_F(FieldAttributes, TheRepeatControlHidesFieldsOfTheLoadedFormOnly) {
  std::strcpy(currentForm_, "FORM01");
  std::strcpy(recordForm_, "FORM01");
  media_.constants.repeatOptions = 0x04;
  PMedFieldHead& h = fields_[0].head;
  // Kind 32 hides the field when the second switch is set, and kind 128 when the first is. Kind 64
  // hides rows outside the first-to-last range, so with 2 to 4 row 3 prints and rows 1 and 5 do
  // not; a range of 0 to 0 sets no limit. Kind 0 ignores the control.
  struct Case {
    BYTE repeatKind;
    BYTE first, second;
    WORD row, firstRow, lastRow;
    int suppressed;
  } cases[] = {
      {32, 0, 1, 0, 0, 0, 1},  {32, 1, 0, 0, 0, 0, 0}, {128, 1, 0, 0, 0, 0, 1},
      {128, 0, 1, 0, 0, 0, 0}, {64, 0, 0, 3, 2, 4, 0}, {64, 0, 0, 5, 2, 4, 1},
      {64, 0, 0, 1, 2, 4, 1},  {64, 0, 0, 1, 0, 0, 0}, {0, 1, 1, 1, 2, 4, 0},
  };
  for (const Case& c : cases) {
    h.repeatKind = c.repeatKind;
    h.repeatRow = c.row;
    o_->repeatControl = {c.first, c.second, c.firstRow, c.lastRow};
    EXPECT_EQ(mpccm_PrintSuppressed(o_.get(), &h), c.suppressed) << int(c.repeatKind) << " " << c.row;
  }
  // These settings hid the field in the first case, so the zeros below come from the differing
  // form names and then from the missing option 0x04.
  h.repeatKind = 32;
  o_->repeatControl = {0, 1, 0, 0};
  std::strcpy(recordForm_, "FORM02");
  EXPECT_EQ(mpccm_PrintSuppressed(o_.get(), &h), 0);
  std::strcpy(recordForm_, "FORM01");
  media_.constants.repeatOptions = 0x01;
  EXPECT_EQ(mpccm_PrintSuppressed(o_.get(), &h), 0);
}

TEST_F(RecordInterpretation, Ucs2UnitsAreSwappedUnlessAlreadyInOutputOrder) {
  printer_.modelKind = 1;  // output in the platform's order
  struct Case {
    WORD setting;
    BYTE unicodeFlag;
    WORD expected;
  } cases[] = {{1, 0, 0x1234}, {1, 1, 0x1234}, {0, 0, 0x1234}, {0, 1, 0x3412}, {2, 0, 0x3412}};
  for (const Case& c : cases) {
    environment_.byteOrder = c.setting;
    o_->unicodeFlag = c.unicodeFlag;
    EXPECT_EQ(mpccm_Ucs2Unit(o_.get(), 0x1234), c.expected) << c.setting << " " << int(c.unicodeFlag);
  }
}

}  // namespace
