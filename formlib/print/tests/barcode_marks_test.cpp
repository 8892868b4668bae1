// ID, protection, postal-code and barcode fields become their device
// commands byte for byte; the data conversions keep NUL bytes, restore the
// function characters and cut QR Code data by the length modes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "code_conversion.h"
#include "device_commands.h"
#include "form_output.h"

namespace {

using Bytes = std::vector<BYTE>;

Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// One pending command: its code and the bytes between the code and DEL
// (for value commands, the value).
struct Cmd {
  BYTE code;
  Bytes body;
  LONG value() const { return body.size() >= 4 ? mpLe32(body.data()) : 0; }
};

std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

class BarcodeMarks : public FormOutputTest {
 protected:
  void SetUp() override {
    openWithForm("barcode_marks.env");
    media_->constants.recordFlags = 0;  // no attribute areas
  }

  // A special-device page: control mode 2 on a sheet, a printer with its
  // reading and writing devices.
  void specialDevice() {
    o_->controlMode = 2;
    o_->sheetState = 0x01;
    o_->printer->capabilityByte = 0x01;
  }

  void useField(PMedFieldHead* head, const std::string& data) {
    record_ = data;
    head->length = WORD(data.size());
    head->dataOffset = 0;
    o_->record = reinterpret_cast<const BYTE*>(record_.data());
    o_->recordLength = DWORD(record_.size());
    mpfchr_SetField(o_, head);
    o_->commandLength = 0;
    mpccm_StatusReset(s_);
  }

  std::vector<Cmd> pending() {
    std::vector<Cmd> out;
    auto* state = new MpPrintState();
    for (DWORD at = 0; at < o_->commandLength;) {
      MpCommand c;
      if (mpfwr_ParseCommand(o_->commands + at, o_->commandLength - at, state, &c) != 0) break;
      const BYTE* p = o_->commands + at;
      const bool dataLayout = c.code == 7 || c.code == 31 || c.code == 91 || c.code == 92 || c.code == 99;
      Bytes body(p + 2, p + (dataLayout ? 6 : c.size - 1));
      if (dataLayout) body.insert(body.end(), c.data, c.data + c.dataLength);
      out.push_back({c.code, body});
      at += c.size;
    }
    delete state;
    return out;
  }

  std::string record_;
};

// The check character against python3-stdnum's EAN check digit, for random
// digit strings of every length up to 40.
TEST_F(BarcodeMarks, TheCheckCharacterIsTheEanCheckDigit) {
  std::mt19937 random(11);
  std::vector<std::string> cases;
  for (int length = 1; length <= 40; ++length)
    for (int k = 0; k < 3; ++k) {
      std::string digits;
      for (int i = 0; i < length; ++i) digits += char('0' + random() % 10);
      cases.push_back(digits);
    }
  std::string script = "from stdnum import ean\nfor d in [";
  for (const auto& c : cases) script += "'" + c + "',";
  script += "]:\n    print(ean.calc_check_digit(d))\n";
  const std::string answer = run("/usr/bin/python3 -c \"" + script + "\"");
  ASSERT_EQ(answer.size(), cases.size() * 2) << answer;
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(mpcwr_cdigit(cases[i].data(), int(cases[i].size())), answer[2 * i]) << cases[i];
}

TEST_F(BarcodeMarks, ProtectionMarksCarryTheirCheckNumber) {
  specialDevice();
  PMedOptionField f{};
  f.head.kind = 5;
  useField(&f.head, "123");
  ASSERT_EQ(mpcwr253_prtct(s_, o_), 0);
  auto cmds = pending();
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(cmds[0].code, 69);
  EXPECT_EQ(cmds[0].body, (Bytes{0, 0, '2', '0', 3, 0, '1', '2', '3'}));
  EXPECT_TRUE(o_->recordFlags & 0x02);
  EXPECT_TRUE(o_->sheetState & 0x4000);
  // On postcard kind 6 the header says so.
  media_->constants.postcardKind = 6;
  useField(&f.head, "98765");
  ASSERT_EQ(mpcwr253_prtct(s_, o_), 0);
  cmds = pending();
  const int check = (9 * 25 + 8 * 16 + 7 * 9 + 6 * 4 + 5 * 1) % 100;
  EXPECT_EQ(cmds[0].body[0], 1);
  EXPECT_EQ(cmds[0].body[2], '0' + check / 10);
  EXPECT_EQ(cmds[0].body[3], '0' + check % 10);
  const std::pair<const char*, DWORD> refused[] = {
      {"000", 0x20803337}, {"12a", 0x20803337}, {"1234567890123", 0x20803336}};
  for (auto [data, word] : refused) {
    useField(&f.head, data);
    EXPECT_EQ(mpcwr253_prtct(s_, o_), -1) << data;
    EXPECT_EQ(status(), word) << data;
    EXPECT_EQ(o_->commandLength, 0u);
  }
}

// The ID in text mode takes at most the smaller of the data, the field's
// columns and 20 bytes; in number mode a 5-byte number of 12 digits.
TEST_F(BarcodeMarks, IdsAreSentAsTextOrAsNumbers) {
  specialDevice();
  PMedOptionField f{};
  f.head.kind = 4;
  f.option.symbology = 0x01;
  f.head.extent = 720 * 30;  // wider than the 20 bytes
  useField(&f.head, std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
  ASSERT_EQ(mpcwr250_idwrt(s_, o_), 0);
  auto cmds = pending();
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(cmds[0].code, 64);
  EXPECT_EQ(cmds[0].body, (Bytes{10, 0, 0, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'}));
  EXPECT_EQ(o_->sheetState & 0x8020, 0x8020);
  // A short field of 4 columns: 4 bytes counted, the rest blanks.
  f.head.extent = 720 * 4;
  useField(&f.head, "WXYZ");
  ASSERT_EQ(mpcwr250_idwrt(s_, o_), 0);
  cmds = pending();
  EXPECT_EQ(cmds[0].body, (Bytes{4, 0, 0, 'W', 'X', 'Y', 'Z'}));
  f.head.extent = 720 * 2;
  useField(&f.head, "WXYZ");
  ASSERT_EQ(mpcwr250_idwrt(s_, o_), 0);
  EXPECT_EQ(pending()[0].body, (Bytes{4, 0, 0, 'W', 'X', ' ', ' '}));

  f.option.symbology = 0;
  useField(&f.head, "1234567");
  ASSERT_EQ(mpcwr250_idwrt(s_, o_), 0);
  cmds = pending();
  EXPECT_EQ(cmds[0].body, (Bytes{5, 0, 0, 0x00, 0x00, 0x12, 0xD6, 0x87}));
  useField(&f.head, "00001234567890");  // longer than 12: the leading bytes are zeros
  ASSERT_EQ(mpcwr250_idwrt(s_, o_), 0);
  EXPECT_EQ(pending()[0].body, (Bytes{5, 0, 0, 0x00, 0x49, 0x96, 0x02, 0xD2}));
  useField(&f.head, "10001234567890");
  EXPECT_EQ(mpcwr250_idwrt(s_, o_), -1);
  EXPECT_EQ(status(), 0x20703337u);
  useField(&f.head, "12345X");
  EXPECT_EQ(mpcwr250_idwrt(s_, o_), -1);
  EXPECT_TRUE(mpIsCode(status(), "37"));
  // Outside a special-device page the check refuses the field.
  o_->controlMode = 0;
  useField(&f.head, "1");
  EXPECT_EQ(mpcwr250_idwrt(s_, o_), -1);
  EXPECT_TRUE(mpIsCode(status(), "82"));
}

TEST_F(BarcodeMarks, DevicePostalCodesNeedTheirCapability) {
  specialDevice();
  PMedOptionField f{};
  f.head.kind = 6;
  f.option.symbology = 0x41;  // 7 digits, rotated
  f.option.words[0] = 0x12345;
  media_->constants.postcardKind = 5;
  useField(&f.head, "1234567");
  EXPECT_EQ(mpcwr251_zip(s_, o_), -1);
  EXPECT_EQ(status(), 0x00B03039u);
  o_->printer->capabilities |= MP_CAP_POSTAL7;
  useField(&f.head, "1234567");
  ASSERT_EQ(mpcwr251_zip(s_, o_), 0);
  auto cmds = pending();
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(cmds[0].code, 68);
  EXPECT_EQ(cmds[0].body, (Bytes{0x44, 7, 0x45, 0x23, 0, 0, '1', '2', '3', '4', '5', '6', '7'}));
  f.option.symbology = 0x80;  // 5 digits
  media_->constants.postcardKind = 2;
  o_->printer->capabilities |= MP_CAP_POSTAL5;
  useField(&f.head, "98765");
  ASSERT_EQ(mpcwr251_zip(s_, o_), 0);
  EXPECT_EQ(pending()[0].body, (Bytes{0x82, 5, 0x45, 0x23, 0, 0, '9', '8', '7', '6', '5', 0, 0}));
}

// The digits of a postal code placed into the printed boxes: the line value
// and the box positions by orientation and postcard kind, less the margins
// on a device whose positions are not corrected for them.
TEST_F(BarcodeMarks, PostalDigitsGoIntoTheirBoxes) {
  backend_.margins[0] = 100;
  backend_.margins[1] = 50;
  o_->device->deviceKind = MP_DEVICE_PRINTER1;
  o_->device->marginSetting = -1;
  PMedOptionField f{};
  f.head.kind = 6;
  struct Case {
    BYTE option;
    BYTE kind;
    DWORD word;
    std::string data;
    LONG line;
    std::vector<LONG> boxes;  // by digit, 0: left empty
  };
  const Case cases[] = {
      {0x01, 0, 100, "123-4567", 3685, {12557, 14541, 16525, 0, 20607, 22535, 24462}},
      {0x00, 4, 5000, "12345", 5000, {13464, 16129, 18793, 21741, 24236}},
      {0x80, 1, 0, "12345", 52440, {10629, 13294, 15959, 18907, 21401}},
      {0x81, 2, 0, "1234567", 60944, {18226, 20211, 22195, 24349, 26277, 28204, 30132}},
      {0x80, 0, 0, "12345", 36283, {13464, 16129, 18793, 21741, 24236}},
      {0x40, 1, 100, "12345", 8220, {13039, 10374, 7710, 4762, 2267}},
      {0x41, 2, 100, "1234567", 10771, {14173, 12188, 10204, 8050, 6122, 4195, 2267}},
      {0x40, 3, 3000, "12345", 3000, {13039, 10374, 7710, 4762, 2267}},
      {0x41, 4, 0, "1234567", 3685, {42519, 40535, 38551, 36396, 34469, 32541, 30614}},
      {0x00, 0, 0, "12", 3401, {13464, 16129}},  // a field shorter than the boxes ends early
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data + " option " + std::to_string(c.option) + " kind " + std::to_string(c.kind));
    f.option.symbology = c.option;
    f.option.words[0] = c.word;
    media_->constants.postcardKind = c.kind;
    useField(&f.head, c.data);
    ASSERT_EQ(mpcwr255_zip(s_, o_), 0);
    const auto cmds = pending();
    const bool turned = c.option & 0xC0;
    const bool seven = c.option & 0x01;
    ASSERT_GE(cmds.size(), 9u);
    EXPECT_EQ(cmds.front().code, 23);
    EXPECT_EQ(cmds.front().value(), 0);
    EXPECT_EQ(cmds.back().code, 23);
    EXPECT_EQ(cmds.back().value(), 1);
    EXPECT_EQ(cmds[1].code, 11);
    // After the reset sequence: 8 2, 12 3, 13 1, size, turn, pitch, full pitch.
    size_t at = 0;
    while (at < cmds.size() && !(cmds[at].code == 8 && cmds[at].value() == 2)) ++at;
    ASSERT_LT(at + 6, cmds.size());
    EXPECT_EQ(cmds[at + 3].code, 56);
    EXPECT_EQ(cmds[at + 3].value(), seven ? 161 : 184);
    size_t next = at + 4;
    if (turned) {
      EXPECT_EQ(cmds[next].code, 82);
      EXPECT_EQ(cmds[next].value(), (c.option & 0x40) ? 90 : 270);
      ++next;
    }
    const LONG pitch = seven ? 1615 : 1842;
    EXPECT_EQ(cmds[next].code, 19);
    EXPECT_EQ(cmds[next].value(), turned ? pitch / 2 : pitch);
    EXPECT_EQ(cmds[next + 1].code, 97);
    EXPECT_EQ(cmds[next + 1].value(), pitch);
    // The digits: two positions and the character each, last first when turned.
    std::vector<std::pair<LONG, std::string>> got;
    for (size_t i = next + 2; i + 2 < cmds.size(); i += 3) {
      const Cmd& a = cmds[i];
      const Cmd& b = cmds[i + 1];
      ASSERT_EQ(cmds[i + 2].code, 31);
      const std::string digit(cmds[i + 2].body.begin() + 4, cmds[i + 2].body.end());
      if (turned) {
        EXPECT_EQ(a.code, 17);
        EXPECT_EQ(a.value(), c.line - 100);
        EXPECT_EQ(b.code, 20);
        got.insert(got.begin(), {b.value() + 50, digit});
      } else {
        EXPECT_EQ(a.code, 20);
        EXPECT_EQ(a.value(), c.line - 50);
        EXPECT_EQ(b.code, 17);
        got.push_back({b.value() + 100, digit});
      }
    }
    std::vector<std::pair<LONG, std::string>> want;
    for (size_t i = 0; i < c.boxes.size(); ++i)
      if (c.boxes[i]) want.push_back({c.boxes[i], std::string(1, c.data[i])});
    EXPECT_EQ(got, want);
  }
  // Kinds that have no boxes.
  const std::pair<BYTE, BYTE> refused[] = {{0x00, 1}, {0x00, 5}, {0x40, 6}, {0x80, 3}, {0x40, 7}, {0x80, 9}};
  for (auto [option, kind] : refused) {
    f.option.symbology = option;
    media_->constants.postcardKind = kind;
    useField(&f.head, "12345");
    EXPECT_EQ(mpcwr255_zip(s_, o_), -1) << int(option) << " " << int(kind);
    EXPECT_EQ(status(), 0x00B13039u);
  }
  o_->device->deviceKind = MP_DEVICE_FILE;
}

TEST_F(BarcodeMarks, DeviceBarcodesSendTheFieldWidthAroundTheirHeader) {
  PMedOptionField f{};
  f.head.kind = 7;
  f.head.extent = 7200;
  f.head.flags = 0x01;
  f.option.symbology = 0x35;
  f.option.spare = 0x02;
  f.option.words[0] = 111;
  f.option.words[2] = 333;
  useField(&f.head, std::string("AB\0D", 4));
  ASSERT_EQ(mpcwr252_bcwrt(s_, o_), 0);
  const auto cmds = pending();
  ASSERT_EQ(cmds.size(), 3u);
  EXPECT_EQ(cmds[0].code, 6);
  EXPECT_EQ(cmds[0].value(), 7200);
  EXPECT_EQ(cmds[1].code, 66);
  EXPECT_EQ(cmds[1].body, (Bytes{0x05, 0x12, 4, 0, 111, 0, 0, 0, 77, 1, 0, 0, 'A', 'B', 0, 'D'}));
  EXPECT_EQ(cmds[2].code, 6);
  EXPECT_EQ(cmds[2].value(), 0);
  EXPECT_TRUE(o_->recordFlags & 0x01);
  f.option.words[1] = 222;
  useField(&f.head, "12");
  ASSERT_EQ(mpcwr252_bcwrt(s_, o_), 0);
  EXPECT_EQ(mpLe32(pending()[1].body.data() + 4), 222);
}

class DrawnBarcode : public BarcodeMarks {
 protected:
  // A drawn barcode of `code` on a record whose field holds `data`.
  void field(BYTE code, const std::string& data, const std::string& rest = "") {
    f_ = PMedBarcodeField{};
    f_.head.kind = 8;
    f_.barcode.symbology = code;
    f_.barcode.options = 0x01;
    f_.barcode.rotation = 2;
    f_.barcode.height = 1200;
    f_.barcode.width = 9000;
    for (int i = 0; i < 16; ++i) f_.barcode.checkOptions[i] = BYTE(0x40 + i);
    useField(&f_.head, data + rest);
    f_.head.length = WORD(data.size());
  }
  // The data the header is followed by, or the whole command.
  Bytes sent() {
    const auto cmds = pending();
    if (cmds.size() != 1 || cmds[0].code != 67) return Bytes{0xEE};
    return Bytes(cmds[0].body.begin() + 28, cmds[0].body.end());
  }
  Bytes header() {
    const auto cmds = pending();
    return cmds.size() == 1 ? Bytes(cmds[0].body.begin(), cmds[0].body.begin() + 28) : Bytes{};
  }
  PMedBarcodeField f_{};
};

TEST_F(DrawnBarcode, TheHeaderCarriesTheBlockAndTheAddOnText) {
  field(3, "4901234567894", "12345XYZ");
  f_.barcode.options = 0x81;
  // The add-on descriptor's offset: 13, the bytes after the field.
  std::memcpy(reinterpret_cast<BYTE*>(&f_.barcode) + 12, "\x0d\x00", 2);
  ASSERT_EQ(mpcwr254_arbcd(s_, o_), 0);
  const Bytes h = header();
  ASSERT_EQ(h.size(), 28u);
  const Bytes want = {3, 0x81, 2,    '1',  '2', '3', '4', '5', 5,    0, 13,   0,    0xB0, 0x04,
                      0, 0,    0x28, 0x23, 0,   0,   0,   0,   0x40, 0, 0x41, 0x42, 0x43, 0x44};
  EXPECT_EQ(h, want);
  EXPECT_EQ(sent(), bytes("4901234567894"));
  // An offset whose 5 bytes leave the record: no add-on.
  std::memcpy(reinterpret_cast<BYTE*>(&f_.barcode) + 12, "\x12\x00", 2);
  o_->commandLength = 0;
  ASSERT_EQ(mpcwr254_arbcd(s_, o_), 0);
  EXPECT_EQ(header()[8], 0);
  EXPECT_EQ(header()[3], 0);
  std::memcpy(reinterpret_cast<BYTE*>(&f_.barcode) + 12, "\xff\xff", 2);
  o_->commandLength = 0;
  ASSERT_EQ(mpcwr254_arbcd(s_, o_), 0);
  EXPECT_EQ(header()[8], 0);
}

TEST_F(DrawnBarcode, LengthWordsAndTheirDeferredStatuses) {
  o_->device->barcodeLengthMode = 1;
  field(198, std::string("\x00\x03"
                         "ABCDE",
                         7));
  ASSERT_EQ(mpcwr254_arbcd(s_, o_), 0);
  EXPECT_EQ(sent(), bytes("ABC"));
  struct Case {
    std::string data;
    DWORD deferred;
  };
  const Case cases[] = {{std::string("\x00", 1), 0x02B63437},
                        {std::string("\x00\x00"
                                     "AB",
                                     4),
                         0x02B73437},
                        {std::string("\x00\x05"
                                     "AB",
                                     4),
                         0x02B73437}};
  for (const Case& c : cases) {
    o_->device->deferredStatus = 0;
    field(198, c.data);
    EXPECT_EQ(mpcwr254_arbcd(s_, o_), 0);
    EXPECT_EQ(o_->commandLength, 0u);
    EXPECT_EQ(o_->device->deferredStatus, c.deferred);
  }
  // The first deferred status stays.
  field(198, std::string("\x00", 1));
  EXPECT_EQ(mpcwr254_arbcd(s_, o_), 0);
  EXPECT_EQ(o_->device->deferredStatus, 0x02B73437u);
  // Other codes take no length word.
  field(3, std::string("\x00\x03"
                       "ABC",
                       5));
  ASSERT_EQ(mpcwr254_arbcd(s_, o_), 0);
  EXPECT_EQ(sent(), Bytes({0, 3, 'A', 'B', 'C'}));
}

TEST_F(DrawnBarcode, FunctionCharactersBecomeF0ToF3) {
  field(9, "A~B");
  EXPECT_EQ(mpcwr254_arbcd(s_, o_), -1);
  EXPECT_EQ(status(), 0x02B1394Bu);
  std::memcpy(o_->device->barcodeFnc, "~^|`", 4);
  field(9, std::string("A~B^C|D`E\0F", 11));
  ASSERT_EQ(mpcwr254_arbcd(s_, o_), 0);
  EXPECT_EQ(sent(), Bytes({'A', 0xF0, 'B', 0xF1, 'C', 0xF2, 'D', 0xF3, 'E', 0, 'F'}));
  o_->device->barcodeFnc[2] = 0;
  field(9, "A");
  EXPECT_EQ(mpcwr254_arbcd(s_, o_), -1);
  EXPECT_TRUE(mpIsCode(status(), "9K"));
}

// "AB", NUL, "CD" under the QR length modes, on the stream output and on
// others; without the printer's QR capability the barcode is refused.
TEST_F(DrawnBarcode, QrDataIsCutByItsLengthMode) {
  const std::string data("AB\0CD", 5);
  field(216, data);
  EXPECT_EQ(mpcwr254_arbcd(s_, o_), -1);
  EXPECT_EQ(status(), 0x00B13437u);
  o_->printer->capabilities |= MP_CAP_QR_CODE;
  const Bytes whole = {'A', 'B', 0, 'C', 'D'}, first = {'A', 'B'};
  struct Case {
    BYTE mode, model;
    Bytes want;
  };
  const Case cases[] = {{0, MP_PRINTER_PDF, first}, {0, MP_PRINTER_STREAM, whole}, {1, MP_PRINTER_STREAM, first},
                        {2, MP_PRINTER_PDF, whole}, {3, MP_PRINTER_PDF, whole},    {4, MP_PRINTER_PDF, whole}};
  for (const Case& c : cases) {
    o_->device->qrLengthMode = c.mode;
    o_->printer->modelKind = c.model;
    field(217, c.mode == 3 ? std::string("\x00\x05", 2) + data : data);
    ASSERT_EQ(mpcwr254_arbcd(s_, o_), 0) << int(c.mode);
    EXPECT_EQ(sent(), c.want) << int(c.mode) << " " << int(c.model);
  }
  o_->device->qrLengthMode = 4;
  field(216, std::string("AB\0CD\0", 6));
  ASSERT_EQ(mpcwr254_arbcd(s_, o_), 0);
  EXPECT_EQ(sent(), whole);
  field(216, std::string(""));
  ASSERT_EQ(mpcwr254_arbcd(s_, o_), 0);
  EXPECT_EQ(sent(), Bytes{});
  o_->printer->modelKind = MP_PRINTER_PDF;
}

TEST_F(DrawnBarcode, EmptyDataTakesTheInitialValueAndCodesWithoutDataSendNone) {
  BYTE initial[] = "12345";
  field(3, "     ");
  f_.head.initialValue = initial;
  ASSERT_EQ(mpcwr254_arbcd(s_, o_), 0);
  EXPECT_EQ(sent(), bytes("12345"));
  // Without the initial value the blank field holds no data.
  o_->recordFlags |= 0x10;
  field(3, "     ");
  f_.head.initialValue = initial;
  ASSERT_EQ(mpcwr254_arbcd(s_, o_), 0);
  EXPECT_EQ(sent(), Bytes{});
  o_->recordFlags = 0;
  field(214, "DATA");
  ASSERT_EQ(mpcwr254_arbcd(s_, o_), 0);
  EXPECT_EQ(sent(), Bytes{});
  EXPECT_EQ(header()[10], 0);
  // A field that the environment leaves out.
  field(3, "1");
  f_.barcode.spare = 0x01;
  ASSERT_EQ(mpcwr254_arbcd(s_, o_), 0);
  EXPECT_EQ(o_->commandLength, 0u);
}

// Code 11's module sizes (ratio in tenths, narrow width and gap in
// micrometres) go as the field gives them; a field that gives none takes
// 1 : 3 elements of 250 micrometres, one narrow element apart.
TEST_F(DrawnBarcode, ModuleSizedCode39TakesItsSizesOrTheDefaults) {
  struct Case {
    BYTE ratio, module, gap;
    Bytes want;  // header bytes 24 to 26
  };
  const Case cases[] = {{25, 200, 150, {25, 200, 150}}, {0, 0, 0, {30, 250, 250}}, {0, 180, 0, {30, 180, 180}}};
  for (const Case& c : cases) {
    field(11, "1PA12345");
    f_.barcode.checkOptions[1] = c.ratio;
    f_.barcode.checkOptions[2] = c.module;
    f_.barcode.checkOptions[3] = c.gap;
    o_->commandLength = 0;
    ASSERT_EQ(mpcwr254_arbcd(s_, o_), 0);
    const Bytes h = header();
    ASSERT_EQ(h.size(), 28u);
    EXPECT_EQ(Bytes(h.begin() + 24, h.begin() + 27), c.want) << int(c.ratio) << " " << int(c.module);
  }
}

// The blanks that fill a field after a shorter value are no data of a
// linear symbol, a postal barcode or a QR Code; the 44-character GS1-128
// form and a value behind its length word keep them.
TEST_F(DrawnBarcode, TheBlanksAfterAShorterValueAreLeftOut) {
  o_->printer->capabilities |= MP_CAP_QR_CODE;
  const std::string form44 = std::string(43, '1') + " ";
  struct Case {
    BYTE code, lengthMode;
    std::string field, want;
  };
  const Case cases[] = {
      {4, 0, "CODE39  ", "CODE39"},
      {198, 0, "Ab 1    ", "Ab 1"},
      {3, 0, "4901234567894   ", "4901234567894"},
      {1, 0, "A12B  ", "A12B"},
      {210, 0, "12345     ", "12345"},
      {209, 0, "1234567   ", "1234567"},
      {10, 0, form44, form44},
      {198, 1, std::string("\x00\x04", 2) + "AB    ", "AB  "},
      {217, 0, "QR A  ", "QR A"},
      {4, 0, "        ", ""},
  };
  for (const Case& c : cases) {
    o_->device->barcodeLengthMode = c.lengthMode;
    field(c.code, c.field);
    ASSERT_EQ(mpcwr254_arbcd(s_, o_), 0) << int(c.code);
    EXPECT_EQ(sent(), bytes(c.want)) << int(c.code) << " '" << c.field << "'";
  }
  o_->device->barcodeLengthMode = 0;
}

Bytes unhex(const std::string& hex) {
  Bytes b;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) b.push_back(BYTE(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return b;
}

// A UCS-2 record: the barcode data arrives in Shift-JIS as Python's codecs
// give it.
TEST_F(DrawnBarcode, UnicodeRecordsArriveInShiftJis) {
  const std::string text = "\\u4f1d\\u7968123\\uff71\\uff72AB";
  auto encoded = [&](const std::string& codec) {
    return unhex(
        run("/usr/bin/python3 -c \"import sys; sys.stdout.write(('" + text + "').encode('" + codec + "').hex())\""));
  };
  o_->codeSystems[0] = o_->device->recordCodeSystem = 16;
  mpfcd_SetCnvRecs(o_);
  const Bytes sjis = encoded("cp932");
  const Bytes utf16 = encoded(o_->byteOrderSwitch ? "utf-16-le" : "utf-16-be");
  ASSERT_FALSE(sjis.empty());
  field(3, std::string(utf16.begin(), utf16.end()));
  ASSERT_EQ(mpcwr254_arbcd(s_, o_), 0);
  EXPECT_EQ(sent(), sjis);
  o_->codeSystems[0] = o_->device->recordCodeSystem = 1;
  mpfcd_SetCnvRecs(o_);
}

// The blocks reach the back-end as they were written.
TEST_F(BarcodeMarks, TheBackEndReceivesTheCommandsAsWritten) {
  o_->printer->capabilities |= MP_CAP_DRAWN_BARCODE | MP_CAP_BARCODE;
  PMedBarcodeField b{};
  b.head.kind = 8;
  b.barcode.symbology = 5;
  useField(&b.head, "0123");
  ASSERT_EQ(mpcwr254_arbcd(s_, o_), 0);
  PMedOptionField d{};
  d.head.kind = 7;
  d.head.length = 2;
  mpfchr_SetField(o_, &d.head);
  ASSERT_EQ(mpcwr252_bcwrt(s_, o_), 0);
  ASSERT_EQ(mpccm_QuietFlush(s_, o_), 0);
  const auto got = backend_.deviceCommands();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0][0], 67);
  EXPECT_EQ(got[0].size(), 1u + 28 + 4);
  EXPECT_EQ(Bytes(got[0].end() - 4, got[0].end()), bytes("0123"));
  EXPECT_EQ(got[1][0], 66);
  EXPECT_EQ(Bytes(got[1].end() - 2, got[1].end()), bytes("01"));
}

}  // namespace
