// Conversion handles: whole buffers between Shift-JIS, UTF-8 and UCS-2,
// judged by Python's cp932 codec and nkf on valid text, by the layer's own
// converter on invalid text, and by the byte-order-mark rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "q9tvalog/log_reader.h"
#include "q9tvchcv/char_conv.h"
#include "test_support.h"
#include "w32base/w32base.h"

namespace {

using chcv_test::fromHex;
using chcv_test::toHex;

// Holds copies and distances, not pointers, because the buffers of a conversion are gone when
// convert returns.
struct Outcome {
  int result = 0;
  int status = 0;
  std::string output;    // the bytes written
  size_t inputUsed = 0;  // how far the input position moved
  std::string input;     // the caller's input buffer afterwards
  bool outputMoved = false;
};

// One conversion of input with an output room of room bytes (by default
// large enough for anything).
Outcome convert(const char* from, const char* to, const std::string& input, size_t room = 0) {
  Outcome o;
  int status = -1;
  // The library takes the target code first, the reverse of this helper's own parameters.
  PrCvHandle* handle = PrCvStartCharConv(to, from, &status);
  EXPECT_NE(handle, nullptr);
  EXPECT_EQ(status, PRCV_STATUS_OK);
  if (!handle) return o;
  std::vector<char> in(input.begin(), input.end());
  in.push_back('\0');  // so that an empty input still has an address
  // Room 0 selects the default, so this helper cannot test an output without room;
  // NoOutputRoomIsTooSmallNotAMeasurement calls the library itself for that. Two input bytes get a
  // room of 16.
  if (room == 0) room = input.size() * 4 + 8;
  std::vector<char> out(room + 1);
  char* inPos = in.data();
  size_t inLeft = input.size();
  char* outPos = out.data();
  size_t outLeft = room;
  o.result = PrCvCharConv(handle, &inPos, &inLeft, &outPos, &outLeft, &o.status);
  o.inputUsed = static_cast<size_t>(inPos - in.data());
  // The position and the count left must move by the same amount, on failure as well as on
  // success.
  EXPECT_EQ(inLeft, input.size() - o.inputUsed);
  // The end is taken from the moved output position, so a failed conversion yields an empty string
  // whatever the buffer holds.
  o.output.assign(out.data(), static_cast<size_t>(outPos - out.data()));
  EXPECT_EQ(outLeft, room - o.output.size());
  o.outputMoved = outPos != out.data();
  // Read back after the call because the library may swap the input in place; the added zero is
  // left out.
  o.input.assign(in.data(), input.size());
  PrCvEndCharConv(handle);
  return o;
}

// Valid, mappable text: ASCII, kana of both widths, kanji, full-width
// letters, the symbols whose code page 932 mapping differs from JIS, and
// the NEC and IBM extensions.
const std::string kText =
    "ABC abc 123\n\xe3\x81\x82\xe3\x81\x84\xe3\x81\x86 \xe6\xbc\xa2\xe5\xad\x97\xe8\xa1\xa8\xe7\xa4\xba "
    "\xef\xbd\xb1\xef\xbd\xb2\xef\xbd\xb3 \xef\xbc\xa1\xef\xbc\xa2 \xef\xbd\x9e\xe2\x88\xa5\xef\xbc\x8d\xef\xbf\xa2 "
    "\xe2\x91\xa0\xe3\x88\xb1\xe2\x85\xb0 \xe9\xab\x99\xe7\xba\x8a\r\n";

TEST(Conversion, ValidTextAgreesWithPythonAndNkf) {
  // The IBM extensions have two codes each: nkf, like the system's code
  // page, writes the IBM ones, Python's codec the NEC-selected ones; Python
  // reads both back to the same text.
  const std::string sjis = chcv_test::nkf("UTF-8", "CP932", kText);
  // Stops here if nkf gave nothing, since the comparisons below would have no reference.
  ASSERT_FALSE(sjis.empty());
  EXPECT_EQ(chcv_test::python("cp932", "utf-8", sjis), kText);
  const std::string necSelected = chcv_test::python("utf-8", "cp932", kText);
  // The two encodings must differ, or the next check would only repeat the ordinary Shift-JIS
  // route.
  EXPECT_NE(necSelected, sjis);
  EXPECT_EQ(convert("sjis", "UTF8", necSelected).output, kText);
  const std::string ucs2be = chcv_test::python("utf-8", "utf-16-be", kText);
  const std::string ucs2le = chcv_test::python("utf-8", "utf-16-le", kText);

  // Four codes give twelve ordered pairs; without the two between the UCS-2 orders these ten
  // remain. The entries point at the strings above, which must outlive the table.
  struct Route {
    const char* from;
    const std::string* input;
    const char* to;
    const std::string* expected;
  } routes[] = {
      {"sjis", &sjis, "UTF8", &kText},     {"sjis", &sjis, "UCS2", &ucs2be},  {"sjis", &sjis, "UCS2LE", &ucs2le},
      {"UTF8", &kText, "sjis", &sjis},     {"UTF8", &kText, "UCS2", &ucs2be}, {"UTF8", &kText, "UCS2LE", &ucs2le},
      {"UCS2", &ucs2be, "sjis", &sjis},    {"UCS2", &ucs2be, "UTF8", &kText}, {"UCS2LE", &ucs2le, "sjis", &sjis},
      {"UCS2LE", &ucs2le, "UTF8", &kText},
  };
  for (const Route& r : routes) {
    SCOPED_TRACE(std::string(r.from) + " to " + r.to);
    Outcome o = convert(r.from, r.to, *r.input);
    EXPECT_EQ(o.status, PRCV_STATUS_OK);
    EXPECT_EQ(o.result, static_cast<int>(r.expected->size()));
    // Compared as hex so that a mismatch in binary output can be read.
    EXPECT_EQ(toHex(o.output), toHex(*r.expected));
    EXPECT_EQ(o.inputUsed, r.input->size());
  }
  EXPECT_EQ(chcv_test::nkf("CP932", "UTF-8", sjis), convert("sjis", "UTF8", sjis).output);
}

// The swap happens before the converter runs and is not undone, so afterwards the buffer holds the
// little-endian form. Converting the same buffer again as UCS2 would swap it back and read the
// wrong units.
TEST(Conversion, BigEndianInputIsSwappedInTheCallersBuffer) {
  const std::string ucs2be = chcv_test::python("utf-8", "utf-16-be", kText);
  Outcome o = convert("UCS2", "UTF8", ucs2be);
  EXPECT_EQ(o.input, chcv_test::python("utf-8", "utf-16-le", kText));
}

// A result of -1 may come with status 0: the conversion worked, but its result was only a mark and
// was dropped. Tests of result and status are therefore separate.
struct MarkCase {
  const char* from;
  const char* to;
  const char* input;  // hex
  int result;
  int status;
  const char* output;  // hex
  size_t inputUsed;
  const char* inputAfter;  // hex, the caller's buffer afterwards
};

// Byte-order marks of the input's own order are passed over, of the other
// order converted; a mark at the start of the result is dropped.
const MarkCase kMarks[] = {
    {"UCS2LE", "UTF8", "fffe4100", 1, 0, "41", 4, "fffe4100"},
    {"UCS2", "sjis", "feff0041", 1, 0, "41", 4, "feff4100"},
    {"UCS2LE", "UTF8", "feff", 3, 0, "efbfbe", 2, "feff"},
    {"UCS2", "UTF8", "fffe0041", 4, 0, "efbfbe41", 4, "feff4100"},
    {"UCS2LE", "UTF8", "fffe", -1, PRCV_STATUS_CONVERTER_FAILED, "", 2, "fffe"},
    {"UCS2LE", "UTF8", "", -1, PRCV_STATUS_CONVERTER_FAILED, "", 0, ""},
    {"UTF8", "sjis", "", -1, PRCV_STATUS_CONVERTER_FAILED, "", 0, ""},
    {"UCS2LE", "UTF8", "fffefffe", -1, 0, "", 4, "fffefffe"},
    {"UTF8", "UCS2", "efbbbf41", 2, 0, "0041", 4, "efbbbf41"},
    {"UTF8", "UCS2LE", "efbbbfefbbbf41", 2, 0, "4100", 7, "efbbbfefbbbf41"},
    {"UTF8", "sjis", "efbbbf41", 1, 0, "41", 4, "efbbbf41"},
    {"UTF8", "sjis", "efbbbf", -1, PRCV_STATUS_CONVERTER_FAILED, "", 3, "efbbbf"},
    {"sjis", "UCS2LE", "41", 2, 0, "4100", 1, "41"},
    // An odd last byte is neither swapped nor converted.
    {"UCS2", "UTF8", "004142", 1, 0, "41", 3, "410042"},
};

// Traced for UCS2LE input FF FE FF FE: the first mark is passed over, the second becomes EF BB BF
// in the work buffer and is dropped as a leading mark, so the length is 0, the result -1 and the
// status 0. FE FF in the same order is no mark but the unit FFFE, which comes out as EF BF BE.
TEST(Conversion, ByteOrderMarks) {
  for (const MarkCase& c : kMarks) {
    SCOPED_TRACE(std::string(c.from) + " to " + c.to + " of " + c.input);
    Outcome o = convert(c.from, c.to, fromHex(c.input));
    EXPECT_EQ(o.result, c.result);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(toHex(o.output), c.output);
    // A mark is passed over before the conversion and stays passed over if that fails: FF FE alone
    // as UCS2LE uses 2 bytes and still gives the converter status, having nothing left to convert.
    EXPECT_EQ(o.inputUsed, c.inputUsed);
    // The swap starts behind a mark of the input's own order, so FE FF 00 41 becomes FE FF 41 00.
    // A mark of the other order is swapped with the rest.
    EXPECT_EQ(toHex(o.input), c.inputAfter);
  }
}

// Starting a handle does not look at the names, so even an unknown code gets one; the route is
// checked in each PrCvCharConv. Names must match exactly, which is why lower case and a trailing
// space are refused.
TEST(Conversion, PairsWithoutARouteAreRefusedOnEachCall) {
  const char* pairs[][2] = {{"u90", "sjis"},  {"sjis", "sjis"},  {"UCS2", "UCS2LE"}, {"UCS2LE", "UCS2"},
                            {"utf8", "sjis"}, {"UTF8 ", "sjis"}, {"UCS2", "ucs2le"}};
  for (const auto& p : pairs) {
    SCOPED_TRACE(std::string(p[0]) + " to " + p[1]);
    qalg::clearOperationLog();
    Outcome o = convert(p[0], p[1], "AB");
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.status, PRCV_STATUS_INVALID_ARGUMENT);
    // The route is checked before a mark is passed over or a byte swapped, so a refusal leaves the
    // input alone.
    EXPECT_EQ(o.inputUsed, 0u);
    auto records = qalg::readOperationLog();
    ASSERT_EQ(records.size(), 2u) << "the handle's record and the refusal";
    EXPECT_EQ(records[0].event, PRCV_EVENT_HANDLE_MADE);
    ASSERT_EQ(records[0].values.size(), 2u);
    // The record names the source code first, although PrCvStartCharConv takes the target first.
    EXPECT_EQ(records[0].values[0].text, p[0]);
    EXPECT_EQ(records[0].values[1].text, p[1]);
    EXPECT_EQ(records[1].event, PRCV_EVENT_ARGUMENT);
    EXPECT_EQ(records[1].values[0].number, PRCV_GROUP_CONVERSION);
  }
}

TEST(Conversion, OutputOneByteTooSmallMovesNothing) {
  const std::string sjis = chcv_test::nkf("UTF-8", "CP932", kText);
  // Its size serves for both UCS-2 orders, which differ only in the order of each pair.
  const std::string ucs2le = chcv_test::python("utf-8", "utf-16-le", kText);
  struct Case {
    const char* from;
    const std::string input;
    const char* to;
    size_t resultSize;
  } cases[] = {
      {"UTF8", kText, "sjis", sjis.size()},
      {"sjis", sjis, "UTF8", kText.size()},
      {"sjis", sjis, "UCS2", ucs2le.size()},
      {"UCS2LE", ucs2le, "UTF8", kText.size()},
      {"UTF8", "A", "sjis", 1},
      {"UTF8", "A", "UCS2LE", 2},
      {"UCS2LE", std::string("A\0", 2), "UTF8", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " to " + c.to);
    qalg::clearOperationLog();
    // For a one-byte result the tight room would be 0, which the helper takes as its default.
    if (c.resultSize > 1) {
      // For UCS-2 output the library halves the room, so an odd byte is lost. A needs 2 bytes;
      // with room 1 no unit is left, and that case is reported as too small as well.
      Outcome tight = convert(c.from, c.to, c.input, c.resultSize - 1);
      EXPECT_EQ(tight.result, -1);
      EXPECT_EQ(tight.status, PRCV_STATUS_OUTPUT_TOO_SMALL);
      EXPECT_FALSE(tight.outputMoved);
      // Holds because these inputs carry no byte-order mark, which would have been passed over
      // even on failure.
      EXPECT_EQ(tight.inputUsed, 0u);
    }
    // The exact size must suffice: the output gets no terminator.
    Outcome exact = convert(c.from, c.to, c.input, c.resultSize);
    EXPECT_EQ(exact.status, PRCV_STATUS_OK);
    EXPECT_EQ(exact.result, static_cast<int>(c.resultSize));
    // A converter failure writes no record: only the two handles' own.
    EXPECT_EQ(qalg::readOperationLog().size(), c.resultSize > 1 ? 2u : 1u);
  }
}

TEST(Conversion, NoOutputRoomIsTooSmallNotAMeasurement) {
  // Without a status pointer there is nowhere to report the outcome, so no handle is made.
  PrCvHandle* handle = PrCvStartCharConv("sjis", "UTF8", nullptr);
  EXPECT_EQ(handle, nullptr);
  int status = -1;
  handle = PrCvStartCharConv("sjis", "UTF8", &status);
  ASSERT_NE(handle, nullptr);
  // Given a size of 0, the system's converters return the size needed and succeed, which the
  // library must turn into a failure. For sjis this arises in the second step, after widening into
  // its own buffer; for the UCS-2 codes it arises in the first.
  for (const char* to : {"sjis", "UCS2", "UCS2LE"}) {
    PrCvHandle* h = PrCvStartCharConv(to, "UTF8", &status);
    char in[] = "AB";
    char out[4] = {'x', 'x', 'x', 'x'};
    char* inPos = in;
    char* outPos = out;
    size_t inLeft = 2, outLeft = 0;
    EXPECT_EQ(PrCvCharConv(h, &inPos, &inLeft, &outPos, &outLeft, &status), -1) << to;
    EXPECT_EQ(status, PRCV_STATUS_OUTPUT_TOO_SMALL) << to;
    EXPECT_EQ(std::string(out, 4), "xxxx");
    PrCvEndCharConv(h);
  }
  PrCvEndCharConv(handle);
}

// The layer's own conversion of text, for invalid input.
std::string layerUtf8ToSjis(const std::string& utf8) {
  std::vector<WCHAR> wide(utf8.size() + 1);
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                              static_cast<int>(wide.size()));
  std::string out(utf8.size() * 2 + 2, '\0');
  int m = WideCharToMultiByte(CP_ACP, 0, wide.data(), n, out.data(), static_cast<int>(out.size()), nullptr, nullptr);
  out.resize(static_cast<size_t>(m));
  return out;
}

// Returns the units as they lie in memory, which is the form the library delivers for UCS2LE
// without swapping.
std::string layerSjisToUtf16(const std::string& sjis) {
  std::vector<WCHAR> wide(sjis.size() + 1);
  int n = MultiByteToWideChar(CP_ACP, 0, sjis.data(), static_cast<int>(sjis.size()), wide.data(),
                              static_cast<int>(wide.size()));
  return std::string(reinterpret_cast<const char*>(wide.data()), static_cast<size_t>(n) * 2);
}

// Expected values come from the same converter because its treatment of bad input is not fixed by
// the library. The UTF-8 cases include a stray FF, a character cut short, an overlong form and a
// surrogate; E2 82 AC is well formed, but code page 932 has no euro sign.
TEST(Conversion, InvalidSequencesGoAsTheLayersConverterTakesThem) {
  for (const char* hex : {"41ff42", "41e381", "c0af", "eda080", "e282ac41"}) {
    SCOPED_TRACE(hex);
    Outcome o = convert("UTF8", "sjis", fromHex(hex));
    EXPECT_EQ(o.status, PRCV_STATUS_OK);
    EXPECT_EQ(toHex(o.output), toHex(layerUtf8ToSjis(fromHex(hex))));
  }
  for (const char* hex : {"4182", "41a0ff", "8540", "f040"}) {
    SCOPED_TRACE(hex);
    Outcome o = convert("sjis", "UCS2LE", fromHex(hex));
    // Input the converter accepts counts as success, even when the text ends after a lead byte as
    // in 41 82.
    EXPECT_EQ(o.status, PRCV_STATUS_OK);
    EXPECT_EQ(toHex(o.output), toHex(layerSjisToUtf16(fromHex(hex))));
  }
}

TEST(Conversion, MissingArgumentsAreStatus1) {
  int status = -1;
  EXPECT_EQ(PrCvStartCharConv(nullptr, "sjis", &status), nullptr);
  EXPECT_EQ(status, PRCV_STATUS_INVALID_ARGUMENT);
  PrCvHandle* handle = PrCvStartCharConv("UTF8", "sjis", &status);
  char in[] = "A";
  char out[8];
  char* inPos = in;
  char* outPos = out;
  size_t inLeft = 1, outLeft = 8;
  // Each call leaves out one argument and reuses the same positions. The last call returns 1 only
  // if none of the refused ones moved them.
  EXPECT_EQ(PrCvCharConv(nullptr, &inPos, &inLeft, &outPos, &outLeft, &status), -1);
  EXPECT_EQ(status, PRCV_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(PrCvCharConv(handle, nullptr, &inLeft, &outPos, &outLeft, &status), -1);
  EXPECT_EQ(PrCvCharConv(handle, &inPos, nullptr, &outPos, &outLeft, &status), -1);
  EXPECT_EQ(PrCvCharConv(handle, &inPos, &inLeft, &outPos, nullptr, &status), -1);
  EXPECT_EQ(status, PRCV_STATUS_INVALID_ARGUMENT);
  // The result alone tells of this refusal, as there is no status to write.
  EXPECT_EQ(PrCvCharConv(handle, &inPos, &inLeft, &outPos, &outLeft, nullptr), -1);
  EXPECT_EQ(PrCvCharConv(handle, &inPos, &inLeft, &outPos, &outLeft, &status), 1);
  EXPECT_EQ(status, PRCV_STATUS_OK);
  PrCvEndCharConv(handle);
  qalg::clearOperationLog();
  PrCvEndCharConv(nullptr);
  auto records = qalg::readOperationLog();
  ASSERT_EQ(records.size(), 1u);
  // 6 is ERROR_INVALID_HANDLE, as for a missing environment.
  EXPECT_EQ(records[0].values[2].number, 6u);
}

TEST(Conversion, MemoryShortageIsStatus2) {
  ZunTestSetSleepScale(0);
  int status = -1;
  // The pair of code names is allocated first, from LocalAlloc, so the start fails before the
  // handle's own block is requested.
  ZunTestFailCalls("LocalAlloc", 1, 100, 8);
  EXPECT_EQ(PrCvStartCharConv("UTF8", "sjis", &status), nullptr);
  EXPECT_EQ(status, PRCV_STATUS_NO_MEMORY);
  ZunTestClearFailures();
  PrCvHandle* handle = PrCvStartCharConv("UTF8", "sjis", &status);
  ASSERT_NE(handle, nullptr);
  // Set only after the handle exists, so that the failure falls on the work buffer of the
  // conversion.
  ZunTestFailCalls("LocalAlloc", 1, 100, 8);
  char in[] = "A";
  char out[8];
  char* inPos = in;
  char* outPos = out;
  size_t inLeft = 1, outLeft = 8;
  EXPECT_EQ(PrCvCharConv(handle, &inPos, &inLeft, &outPos, &outLeft, &status), -1);
  EXPECT_EQ(status, PRCV_STATUS_NO_MEMORY);
  // A shortage leaves the input position where it was, so the same call could be repeated.
  EXPECT_EQ(inLeft, 1u);
  ZunTestClearFailures();
  PrCvEndCharConv(handle);
}

// Callers may bind by number, so each export must keep its ordinal. The names are listed in
// ordinal order, ordinal 1 at index 0, and a new export has to be added at the end.
TEST(Exports, OrdinalsOneToFourteen) {
  HMODULE module = GetModuleHandleA("Q9tvchcv.dll");
  ASSERT_NE(module, nullptr);
  const char* names[] = {"PrCvStartCharConv", "PrCvCharConv",          "PrCvEndCharConv", "PrCvCharSetEnv",
                         "PrCvCharResetEnv",  "PrCvCopyMultiByteChar", "PrCvCopyChar1",   "PrCvSkipChar1",
                         "_CopyChar1Sjis",    "_CopyChar1Euc",         "_CopyChar1Utf8",  "_SkipChar1Sjis",
                         "_SkipChar1Euc",     "_SkipChar1Utf8"};
  for (WORD ordinal = 1; ordinal <= 14; ++ordinal) {
    // MAKEINTRESOURCE puts the number in the low word of the pointer, which makes GetProcAddress
    // search by ordinal instead of by name.
    FARPROC byOrdinal = GetProcAddress(module, MAKEINTRESOURCE(ordinal));
    EXPECT_NE(byOrdinal, nullptr) << ordinal;
    EXPECT_EQ(byOrdinal, GetProcAddress(module, names[ordinal - 1])) << names[ordinal - 1];
  }
  // Fails when an export is added at 15 without extending the list.
  EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCE(15)), nullptr);
}

}  // namespace
