// Code conversion of records on an output opened through the print API:
// the multi-byte path's steps, the Unicode path, the back-end's converters,
// substitutes, escapes and caller buffers. Conversions to and from Unicode
// are judged by Python's cp932, euc_jp and UTF-16 codecs.
#include "code_conversion.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine_output.h"
#include "recording_backend.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::string;

std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

Bytes unhex(const std::string& hex) {
  Bytes b;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) b += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return b;
}

class Conversion : public ::testing::Test {
 protected:
  void SetUp() override {
    o_ = openTestOutput("conv.env", &open_, &feedback_, &handle_);
    ASSERT_NE(o_, nullptr) << std::string(feedback_.returnCode, 2);
  }
  void TearDown() override {
    MpFeedbackArea f;
    std::memset(&f, ' ', sizeof f);
    DolpCloseEx(handle_, &f);
  }

  // The record and output code systems of the conversions that follow.
  void codes(BYTE record, BYTE output) {
    o_->codeSystems[0] = o_->device->recordCodeSystem = record;
    o_->codeSystems[1] = o_->device->outputCodeSystem = output;
    mpfcd_SetCnvRecs(o_);
    mpfcd_SetSubstChar(o_);
  }

  Bytes recToOut(int dataKind, const Bytes& text, int keepEscapes = 0) {
    LONG n = 0;
    int error = 0;
    const BYTE* out = mpfcd_RecToOut(o_, dataKind, reinterpret_cast<const BYTE*>(text.data()), LONG(text.size()), &n,
                                     &o_->ownStatus, &error, keepEscapes);
    EXPECT_EQ(error, 0);
    return Bytes(reinterpret_cast<const char*>(out), size_t(n));
  }
  Bytes recToSys(int dataKind, const Bytes& text) {
    LONG n = 0;
    int error = 0;
    const BYTE* out = mpfcd_RecToSys(o_, dataKind, reinterpret_cast<const BYTE*>(text.data()), LONG(text.size()), &n,
                                     &o_->ownStatus, &error);
    EXPECT_EQ(error, 0);
    return Bytes(reinterpret_cast<const char*>(out), size_t(n));
  }

  RecordingBackend backend_;
  MpOpenArea open_{};
  MpFeedbackArea feedback_{};
  void* handle_ = nullptr;
  MpOutput* o_ = nullptr;
};

TEST_F(Conversion, EqualCodeSystemsOnlyFillSpacesAndExpandEuc) {
  struct Case {
    BYTE code;
    int dataKind;
    Bytes in, out;
  };
  const Case cases[] = {
      {1, 1, "A    ", "A\x81\x40\x81\x40"},
      {1, 1, "A   ", "A\x81\x40 "},
      {1, 2, Bytes("A\0B", 3), "A B"},
      {2, 2, Bytes("A\0B", 3), "A B"},
      {3, 2, Bytes("\xC1\0", 2), "\xC1\x40"},
      {3, 1, Bytes("\0\0", 2), "\xA1\xA1"},
      {2, 1, "\xB0\x21", "\x8F\xB0\xA1"},
      {2, 1, "\xB0\xA1\xB0", "\xB0\xA1\xB0"},
      {2, 2, "\xB1", "\x8E\xB1"},
      {7, 1, "  ", "\xA1\xA1"},
  };
  for (const Case& c : cases) {
    codes(c.code, c.code);
    EXPECT_EQ(recToOut(c.dataKind, c.in), c.out) << int(c.code) << " " << c.in;
  }
}

TEST_F(Conversion, EbcdicRecordsConvertThroughTheBackendsConverters) {
  codes(3, 1);
  // "A1" in EBCDIC with kana, then the shift bytes alone.
  EXPECT_EQ(recToOut(2, "\xC1\xF1"), "A1");
  EXPECT_EQ(recToOut(0, "\x28\x29"), "");
  // A double-byte character comes back as a 4-byte escape, which leaves
  // the text unless kept.
  const Bytes kanji = recToOut(1, "\x45\x41");  // the double-byte "Ａ" of the host code
  ASSERT_EQ(kanji.size(), 2u);
  const Bytes kept = recToOut(1, "\x45\x41", 1);
  ASSERT_EQ(kept.size(), 4u);
  EXPECT_EQ(BYTE(kept[0]), 0xFF);
  EXPECT_EQ(kept.substr(2), kanji);
}

TEST_F(Conversion, ACharacterThatDoesNotConvertToUnicodeIsSubstitutedAlone) {
  codes(1, 16);
  // 0x85 0x40 is no character of code page 932.
  // The text falls back to one character at a time: the others convert,
  // the bad one becomes one 4-byte escape of the platform's substitute.
  const Bytes out = recToOut(1,
                             "A\x85\x40"
                             "B\x82\xa0");
  ASSERT_EQ(out.size(), 10u);
  EXPECT_EQ(out.substr(0, 2), "A\xFF");
  EXPECT_EQ(out.substr(5), ExMpEnvByteOrder() == 6 ? Bytes("B\xFF\x21\x30\x42", 5) : Bytes("B\xFF\x21\x42\x30", 5));
}

TEST_F(Conversion, SubstitutesFollowTheRecordCodeSystem) {
  struct Case {
    BYTE code;
    Bytes full;
    BYTE half;
  };
  const bool big = ExMpEnvByteOrder() == 6;
  const Case cases[] = {{1, "\x81\x51", 0x5F},
                        {2, "\xA1\xB2", 0x5F},
                        {7, "\xA1\xB2", 0x5F},
                        {4, "\xA1\xB2", 0x6D},
                        {16, big ? Bytes("\xFF\x21\xFF\x3F", 4) : Bytes("\xFF\x21\x3F\xFF", 4), 0x5F},
                        {9, "", 0}};
  for (const Case& c : cases) {
    codes(c.code, c.code == 16 ? 16 : 1);
    o_->device->systemSubstituteHalf = 0;
    mpfcd_SetSubstChar(o_);
    EXPECT_EQ(Bytes(reinterpret_cast<const char*>(o_->device->substituteFull), o_->device->substituteFullLength),
              c.full)
        << int(c.code);
    EXPECT_EQ(o_->device->substituteHalfLength ? o_->device->substituteHalf[0] : 0, c.half) << int(c.code);
  }
  // The environment's half-width substitute is taken in the record's code.
  codes(3, 1);
  o_->environment->substituteHalf = '?';
  mpfcd_SetSubstChar(o_);
  EXPECT_EQ(o_->device->substituteHalfLength, 1);
  EXPECT_EQ(o_->device->substituteHalf[0], 0x6F);  // "?" in EBCDIC
  EXPECT_EQ(o_->conversionRequest.oneByteSubstitute[0], '?');
  o_->environment->substituteHalf = 0;
}

TEST_F(Conversion, AResultThatDoesNotFitIsCutAtAWholeCharacterAndFails) {
  codes(1, 1);
  const Bytes text = "AB\x8a\xbf\x8e\x9a";
  BYTE buffer[8];
  std::memset(buffer, 0xEE, sizeof buffer);
  LONG n = 0;
  int error = 0;
  mpfcd_MedToOutBuf(o_, 0, reinterpret_cast<const BYTE*>(text.data()), LONG(text.size()), buffer, 5, &n, &o_->ownStatus,
                    &error, 0);
  EXPECT_EQ(error, MP_CONV_TOO_LONG);
  EXPECT_EQ(n, 4);  // "AB" and one double-byte character, not half of the next
  EXPECT_EQ(buffer[4], 0xEE);
  mpfcd_MedToOutBuf(o_, 0, reinterpret_cast<const BYTE*>(text.data()), LONG(text.size()), buffer, 8, &n, &o_->ownStatus,
                    &error, 0);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(n, 6);
  // Unicode records into a small buffer.
  codes(16, 16);
  const Bytes ucs2 = o_->byteOrderSwitch ? Bytes("A\0B\0C\0", 6) : Bytes("\0A\0B\0C", 6);
  std::memset(buffer, 0xEE, sizeof buffer);
  mpfcd_RecToOutBuf(o_, 1, reinterpret_cast<const BYTE*>(ucs2.data()), LONG(ucs2.size()), buffer, 2, &n, &o_->ownStatus,
                    &error, 0);
  EXPECT_EQ(error, MP_CONV_TOO_LONG);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(Bytes(reinterpret_cast<const char*>(buffer), 2), "AB");
  EXPECT_EQ(buffer[2], 0xEE);
}

// Every double-byte code of code page 932 and of EUC-JP that the codec
// knows: the characters in the legacy code one after the other, and their
// UTF-16 text (little endian).
struct CodeTable {
  Bytes legacy;
  Bytes utf16;
};

fs::path scratch(const std::string& name) {
  const char* tmp = std::getenv("TMPDIR");
  fs::path dir = fs::path(tmp ? tmp : "/tmp") / ("mp10_conv_" + std::to_string(getpid()));
  fs::create_directories(dir);
  return dir / name;
}

CodeTable codeTable(const char* codec) {
  const fs::path file = scratch("code_table.py");
  std::ofstream(file) << R"(
import sys
codec = sys.argv[1]
legacy = bytearray(); text = []
for lead in range(0x81, 0x100):
    for trail in range(0x40, 0x100):
        b = bytes([lead, trail])
        if codec == 'euc_jp' and (lead < 0xA1 or trail < 0xA1):
            continue
        try:
            c = b.decode(codec)
        except UnicodeDecodeError:
            continue
        if len(c) == 1 and 0x80 <= ord(c) <= 0xFFFF:
            legacy += b; text.append(c)
print(legacy.hex()); print(''.join(text).encode('utf-16-le').hex())
)";
  const std::vector<std::string> out = [&] {
    std::vector<std::string> v;
    std::istringstream in(run("python3 '" + file.string() + "' " + codec));
    for (std::string line; std::getline(in, line);) v.push_back(line);
    return v;
  }();
  if (out.size() < 2) return {};
  return {unhex(out[0]), unhex(out[1])};
}

// A legacy text decoded by Python's codec, as UTF-16 little endian.
Bytes pythonDecode(const Bytes& text, const char* codec) {
  const fs::path file = scratch("decode.bin");
  std::ofstream(file, std::ios::binary) << text;
  return unhex(run("python3 -c \"import sys; print(open(sys.argv[1], 'rb').read().decode('" + std::string(codec) +
                   "').encode('utf-16-le').hex())\" '" + file.string() + "'"));
}

// Extended Unicode (one-byte characters and 4-byte escapes: 0xFF, a flag,
// the low and the high byte, 0xFF standing for a zero byte) as UTF-16 LE.
Bytes extendedToUtf16(const Bytes& text) {
  Bytes out;
  for (size_t i = 0; i < text.size();) {
    const BYTE c = BYTE(text[i]);
    if (c != 0xFF || i + 3 >= text.size()) {
      out += char(c);
      out += '\0';
      ++i;
      continue;
    }
    const BYTE flag = BYTE(text[i + 1]) & 3;
    out += flag == 3 ? '\0' : text[i + 2];
    out += flag == 2 ? '\0' : text[i + 3];
    i += 4;
  }
  return out;
}

std::string hex(const Bytes& b) {
  std::string out;
  char t[4];
  for (unsigned char c : b) {
    std::snprintf(t, sizeof t, "%02X", c);
    out += t;
  }
  return out;
}

// The first differing character of `unit` bytes, or "" when they agree.
std::string firstDifference(const Bytes& a, const Bytes& b, size_t unit) {
  for (size_t i = 0; i < std::min(a.size(), b.size()); i += unit)
    if (a.compare(i, unit, b, i, unit) != 0)
      return "character " + std::to_string(i / unit) + ": " + hex(a.substr(i, unit)) + " for " + hex(b.substr(i, unit));
  return a.size() == b.size() ? "" : "lengths " + std::to_string(a.size()) + " and " + std::to_string(b.size());
}

// The code-conversion front end's EUC routine, here glibc's iconv into
// UCS-2 big endian as the platform expects of it.
LONG eucRoutine(void* descriptor, const BYTE** in, DWORD* inLeft, BYTE** out, DWORD* outLeft) {
  char* from = reinterpret_cast<char*>(const_cast<BYTE*>(*in));
  char* to = reinterpret_cast<char*>(*out);
  size_t a = *inLeft, b = *outLeft;
  const size_t r = iconv(static_cast<iconv_t>(descriptor), &from, &a, &to, &b);
  *in = reinterpret_cast<const BYTE*>(from);
  *out = reinterpret_cast<BYTE*>(to);
  *inLeft = DWORD(a);
  *outLeft = DWORD(b);
  return r == size_t(-1) ? -1 : 0;
}

TEST_F(Conversion, ShiftJisAndEucRecordsToAUnicodeOutputAgreeWithPython) {
  iconv_t euc = iconv_open("UCS-2BE", "EUC-JP");
  ASSERT_NE(euc, reinterpret_cast<iconv_t>(-1));
  ASSERT_EQ(ExMpCodRegAdrIconv(o_->module, euc, 0x10005, eucRoutine), 1);
  struct Case {
    BYTE code;
    const char* codec;
  };
  for (const Case& c : {Case{1, "cp932"}, Case{2, "euc_jp"}}) {
    const CodeTable t = codeTable(c.codec);
    ASSERT_GT(t.legacy.size(), 10000u) << c.codec;
    codes(c.code, 16);
    const Bytes out = extendedToUtf16(recToOut(1, t.legacy));
    EXPECT_EQ(firstDifference(out, t.utf16, 2), "") << c.codec << ", " << t.legacy.size() / 2 << " characters";
  }
  iconv_close(euc);
}

// The EUC routine counting its calls.
int routineCalls = 0;
LONG countedEucRoutine(void* descriptor, const BYTE** in, DWORD* inLeft, BYTE** out, DWORD* outLeft) {
  ++routineCalls;
  return eucRoutine(descriptor, in, inLeft, out, outLeft);
}

// A text with characters that do not convert whole (a code the routine
// refuses, a half-width kana) gives what its characters give one by one,
// and the characters around them still go whole: a few calls of the
// routine, not one a character.
TEST_F(Conversion, CharactersThatDoNotConvertWholeLeaveTheRestWhole) {
  iconv_t euc = iconv_open("UCS-2BE", "EUC-JP");
  ASSERT_NE(euc, reinterpret_cast<iconv_t>(-1));
  ASSERT_EQ(ExMpCodRegAdrIconv(o_->module, euc, 0x10005, countedEucRoutine), 1);
  const Bytes kanji = "\xB4\xC1\xBB\xFA", refused = "\xA9\xA1", kana = "\x8E\xB1";
  Bytes text;
  for (int i = 0; i < 100; ++i)
    text += kanji + (i % 7 == 0 ? "ab" : "") + (i == 30 ? refused : "") + (i == 70 ? kana : "");
  text += refused;
  codes(2, 16);
  Bytes oneByOne;
  for (size_t at = 0; at < text.size();) {
    const size_t n = BYTE(text[at]) >= 0x80 ? 2 : 1;
    oneByOne += recToOut(0, text.substr(at, n));
    at += n;
  }
  routineCalls = 0;
  EXPECT_EQ(recToOut(0, text), oneByOne);
  EXPECT_LT(routineCalls, 60) << "of " << oneByOne.size() << " bytes";
  // The refused code, once met, is converted around at once in the next
  // texts: a call for it and one for each run beside it.
  const Bytes again = kanji + refused + kanji + kanji + refused + "ab" + kanji + refused;
  Bytes againOneByOne;
  for (size_t at = 0; at < again.size();) {
    const size_t n = BYTE(again[at]) >= 0x80 ? 2 : 1;
    againOneByOne += recToOut(0, again.substr(at, n));
    at += n;
  }
  routineCalls = 0;
  EXPECT_EQ(recToOut(0, again), againOneByOne);
  EXPECT_LE(routineCalls, 7);
  iconv_close(euc);
}

TEST_F(Conversion, UnicodeRecordsToTheSystemCodeAgreeWithPython) {
  codes(16, 16);
  const CodeTable t = codeTable("cp932");
  ASSERT_GT(t.utf16.size(), 10000u);
  Bytes ucs2 = t.utf16;
  if (!o_->byteOrderSwitch)
    for (size_t i = 0; i + 1 < ucs2.size(); i += 2) std::swap(ucs2[i], ucs2[i + 1]);
  const Bytes out = recToSys(1, ucs2);
  EXPECT_EQ(firstDifference(pythonDecode(out, "cp932"), t.utf16, 2), "") << t.utf16.size() / 2 << " characters";
  // A zero unit becomes a space.
  const Bytes zero = o_->byteOrderSwitch ? Bytes("A\0\0\0B\0", 6) : Bytes("\0A\0\0\0B", 6);
  EXPECT_EQ(recToSys(1, zero), "A B");
}

// A zero unit of UCS-2 records is a space (U+0020 in the records' byte
// order); a zero byte of another unit is part of its character.
TEST_F(Conversion, AZeroUnitOfUcs2RecordsIsASpace) {
  codes(16, 16);
  const bool little = o_->byteOrderSwitch;
  // "A", a zero unit, "B" and U+3000, whose low byte is 0.
  const Bytes ucs2 = little ? Bytes("A\0\0\0B\0\0\x30", 8) : Bytes("\0A\0\0\0B\x30\0", 8);
  EXPECT_EQ(recToSys(1, ucs2), "A B\x81\x40");
}

// Records of the form-chosen host code (open code type 6) start as code
// system 3; a form whose code byte is 2 makes them code system 5, with
// that system's conversion records and substitutes, as the form change
// runs them.
TEST_F(Conversion, FormChosenHostCodeTakesTheFormsCodeByte) {
  MpFeedbackArea f;
  std::memset(&f, ' ', sizeof f);
  DolpCloseEx(handle_, &f);
  const fs::path forms = fs::path(std::getenv("ZUN_HOME")) / "drive_c" / "forms";
  fs::create_directories(forms);
  const fs::path json = scratch("host2.json");
  std::ofstream(json) << R"({"lines": 10, "columns": 40, "dataLength": 4, "codeByte": 2,
    "items": [{"name": "A", "type": 34, "line": 0, "column": 0, "width": 4, "length": 4}]})";
  ASSERT_EQ(std::system(("/usr/bin/python3 '" MP10_READER_FORM_TOOL "' '" + json.string() + "' '" +
                         (forms / "HOST2.pmd").string() + "' '" + scratch("host2.txt").string() + "'")
                            .c_str()),
            0);
  open_ = MpOpenArea{};
  open_.codeType = 6;
  o_ = openTestOutput("conv6.env", &open_, &feedback_, &handle_, "MEDDIR      C:\\forms\r\nMEDSUF      pmd\r\n");
  ASSERT_NE(o_, nullptr) << std::string(feedback_.returnCode, 2);
  EXPECT_EQ(o_->codeSystems[0], 3);
  mpccm_StatusInit(&o_->ownStatus);
  ASSERT_EQ(mpccm203_mdchg(&o_->ownStatus, o_, "HOST2"), 0) << std::hex << o_->ownStatus.status;
  EXPECT_EQ(o_->codeSystems[0], 5);
  EXPECT_EQ(o_->device->recordCodeSystem, 5);
  EXPECT_EQ(o_->device->substituteFullLength, 2);
  for (int c : {MP_CONV_RECORD, MP_CONV_FORM}) EXPECT_EQ(o_->conversions[c].sourceCode, 5) << c;
}

}  // namespace
