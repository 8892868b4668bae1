// Character environments: whole characters of Shift-JIS, EUC and UTF-8
// copied and skipped by their lead bytes, and the environments' own checks.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "q9tvalog/log_reader.h"
#include "q9tvchcv/char_conv.h"
#include "test_support.h"
#include "w32base/testapi.h"

namespace {

using chcv_test::fromHex;

// unique_ptr skips its deleter for a null pointer, so a failed creation adds no refusal record
// from PrCvCharResetEnv.
struct EnvDeleter {
  void operator()(PrCvEnv* env) const { PrCvCharResetEnv(env); }
};
using Env = std::unique_ptr<PrCvEnv, EnvDeleter>;

// Status starts at -1, so the check passes only if the library wrote it. The expectations do not
// stop the test: after a failure the caller gets an empty pointer.
Env makeEnv(int index) {
  int status = -1;
  Env env(PrCvCharSetEnv(index, &status));
  EXPECT_EQ(status, PRCV_STATUS_OK);
  EXPECT_NE(env, nullptr);
  return env;
}

// The lead is a plain unsigned number so that the trace message prints it in hex and not as a
// character.
struct LeadCase {
  int code;
  unsigned lead;
  int length;  // 0: starts no character
};

// The edges of every range of the lead-byte table.
const LeadCase kLeads[] = {
    {PRCV_CODE_SJIS, 0x00, 1}, {PRCV_CODE_SJIS, 0x7F, 1}, {PRCV_CODE_SJIS, 0x80, 2}, {PRCV_CODE_SJIS, 0x9F, 2},
    {PRCV_CODE_SJIS, 0xA0, 1}, {PRCV_CODE_SJIS, 0xDF, 1}, {PRCV_CODE_SJIS, 0xE0, 2}, {PRCV_CODE_SJIS, 0xFF, 2},
    {PRCV_CODE_EUC, 0x7F, 1},  {PRCV_CODE_EUC, 0x80, 2},  {PRCV_CODE_EUC, 0x8E, 2},  {PRCV_CODE_EUC, 0x8F, 3},
    {PRCV_CODE_EUC, 0x90, 2},  {PRCV_CODE_EUC, 0xFF, 2},  {PRCV_CODE_UTF8, 0x7F, 1}, {PRCV_CODE_UTF8, 0x80, 0},
    {PRCV_CODE_UTF8, 0xBF, 0}, {PRCV_CODE_UTF8, 0xC0, 2}, {PRCV_CODE_UTF8, 0xDF, 2}, {PRCV_CODE_UTF8, 0xE0, 3},
    {PRCV_CODE_UTF8, 0xEF, 3}, {PRCV_CODE_UTF8, 0xF0, 4}, {PRCV_CODE_UTF8, 0xF7, 4}, {PRCV_CODE_UTF8, 0xF8, 5},
    {PRCV_CODE_UTF8, 0xFB, 5}, {PRCV_CODE_UTF8, 0xFC, 6}, {PRCV_CODE_UTF8, 0xFD, 6}, {PRCV_CODE_UTF8, 0xFE, 0},
    {PRCV_CODE_UTF8, 0xFF, 0},
};

TEST(CharacterRoutines, LeadByteGivesTheLengthForCopyAndSkip) {
  for (const LeadCase& c : kLeads) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << " lead 0x" << std::hex << c.lead);
    Env env = makeEnv(c.code);
    // The seven bytes after the lead are not zero, so a skip cannot stop early, and eight bytes
    // exceed the longest length, 6.
    std::string text(8, '\x80');
    text[0] = static_cast<char>(c.lead);
    char out[8] = {};
    // A byte that starts no character is still given room 1, so that its 0 comes from the routine
    // and not from the shortcut for no room. For E0 in UTF-8, room 3 copies three bytes and room 2
    // copies none.
    const int needed = c.length == 0 ? 1 : c.length;
    EXPECT_EQ(PrCvCopyChar1(env.get(), out, text.data(), needed), c.length);
    EXPECT_EQ(std::string(out, static_cast<size_t>(c.length)), text.substr(0, static_cast<size_t>(c.length)));
    EXPECT_EQ(PrCvCopyChar1(env.get(), out, text.data(), needed - 1), 0) << "a character that does not fit";
    // A zero lead byte is its own position when skipped, a one-byte
    // character when copied.
    const int skipped = c.lead == 0 ? 0 : c.length;
    EXPECT_EQ(PrCvSkipChar1(env.get(), text.data()), text.data() + skipped);
  }
}

// Calls the exports directly, without the argument checks an environment call makes first. The
// UTF-8 skip stays on 80, as it does on a terminator.
TEST(CharacterRoutines, ExportedRoutinesMatchTheEnvironments) {
  char out[4];
  EXPECT_EQ(_CopyChar1Sjis(out, "\x82\xA0", 2), 2);
  EXPECT_EQ(_CopyChar1Euc(out, "\x8F\xA1\xA1", 3), 3);
  EXPECT_EQ(_CopyChar1Utf8(out, "\xE3\x81\x82", 3), 3);
  const char* zero = "";
  EXPECT_EQ(_SkipChar1Sjis(zero), zero);
  EXPECT_EQ(_SkipChar1Euc(zero), zero);
  EXPECT_EQ(_SkipChar1Utf8(zero), zero);
  const char* trail = "\x80";
  EXPECT_EQ(_SkipChar1Utf8(trail), trail);
}

TEST(CharacterRoutines, SkipStopsAtATerminatorInsideACharacter) {
  // A text cut after a lead byte: the skip lands on its terminator instead
  // of stepping over it.
  const char sjis[] = "\x82";
  // 82 announces two bytes, but the second is the terminator, so the skip moves by 1 and not 2.
  EXPECT_EQ(_SkipChar1Sjis(sjis), sjis + 1);
  const char euc[] = "\x8F\xA1";
  // 8F announces three bytes and the zero is at index 2, so the skip moves by 2.
  EXPECT_EQ(_SkipChar1Euc(euc), euc + 2);
  const char utf8[] = "\xE3\x81";
  EXPECT_EQ(_SkipChar1Utf8(utf8), utf8 + 2);
}

// The first copy has room for 41 and only half of 82 A0, so it stops at 1; one more byte of room
// takes all three.
TEST(CharacterRoutines, MultiByteCopyTakesWholeCharactersOnly) {
  Env sjis = makeEnv(PRCV_CODE_SJIS);
  const std::string text = fromHex("4182a0");
  char out[8] = {};
  EXPECT_EQ(PrCvCopyMultiByteChar(sjis.get(), out, text.data(), 2), 1);
  EXPECT_EQ(PrCvCopyMultiByteChar(sjis.get(), out, text.data(), 3), 3);
  EXPECT_EQ(std::string(out, 3), text);
  EXPECT_EQ(PrCvCopyMultiByteChar(sjis.get(), out, text.data(), 0), 0);
  // Zero bytes are characters: the caller's count alone ends the copy.
  const std::string zeros = fromHex("41000042");
  EXPECT_EQ(PrCvCopyMultiByteChar(sjis.get(), out, zeros.data(), 4), 4);
  // A UTF-8 byte that starts no character ends the copy.
  Env utf8 = makeEnv(PRCV_CODE_UTF8);
  const std::string broken = fromHex("4180e38182");
  // After 41 the byte 80 has length 0 and ends the loop, so the valid character behind it is not
  // reached.
  EXPECT_EQ(PrCvCopyMultiByteChar(utf8.get(), out, broken.data(), 5), 1);
}

TEST(CharacterRoutines, SingleCopyOfAThreeByteEucCharacter) {
  Env euc = makeEnv(PRCV_CODE_EUC);
  const std::string text = fromHex("8fa1a1");
  char out[4] = {};
  // 8F needs three bytes; with room for two nothing is copied, not even a part.
  EXPECT_EQ(PrCvCopyChar1(euc.get(), out, text.data(), 2), 0);
  EXPECT_EQ(PrCvCopyChar1(euc.get(), out, text.data(), 3), 3);
  EXPECT_EQ(PrCvCopyChar1(euc.get(), out, text.data(), 0), 0);
}

// Indexes 1 and 2 are inside the table but have no routines; -1 and 5 lie just outside it. The log
// is cleared on each pass, so exactly one record is expected per index.
TEST(Environments, OnlyTheThreeMultiByteCodesHaveOne) {
  for (int index : {1, 2, -1, 5}) {
    qalg::clearOperationLog();
    int status = -1;
    EXPECT_EQ(PrCvCharSetEnv(index, &status), nullptr) << index;
    EXPECT_EQ(status, PRCV_STATUS_INVALID_ARGUMENT) << index;
    auto records = qalg::readOperationLog();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].module, "PVST");
    EXPECT_EQ(records[0].level, 1u);
    EXPECT_EQ(records[0].event, PRCV_EVENT_ARGUMENT);
    ASSERT_EQ(records[0].values.size(), 3u);
    EXPECT_EQ(records[0].values[0].number, PRCV_GROUP_ENVIRONMENT);
    // 87 is ERROR_INVALID_PARAMETER. The values are in the order group, position, error.
    EXPECT_EQ(records[0].values[2].number, 87u);
  }
  EXPECT_EQ(PrCvCharSetEnv(0, nullptr), nullptr);
}

TEST(Environments, MakingOneRecordsItsIndex) {
  qalg::clearOperationLog();
  Env env = makeEnv(PRCV_CODE_EUC);
  EXPECT_EQ(env->codeIndex, PRCV_CODE_EUC);
  // The routines are found by name at run time, so equal addresses show that the lookup reached
  // the very exports this test links to.
  EXPECT_EQ(reinterpret_cast<void*>(env->copyChar), reinterpret_cast<void*>(&_CopyChar1Euc));
  EXPECT_EQ(reinterpret_cast<const void*>(env->skipChar), reinterpret_cast<const void*>(&_SkipChar1Euc));
  auto records = qalg::readOperationLog();
  // A single record also shows that no error was logged on the way.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, 4u);
  EXPECT_EQ(records[0].event, PRCV_EVENT_ENV_MADE);
  ASSERT_EQ(records[0].values.size(), 1u);
  EXPECT_EQ(records[0].values[0].number, 4u);
}

TEST(Environments, MissingArgumentsAreRefused) {
  Env env = makeEnv(PRCV_CODE_SJIS);
  char out[4];
  const char* text = "A";
  // Cleared after makeEnv, whose own record would otherwise shift the indexes below. The five
  // refused calls then log in call order, so index 3 is the skip and index 4 the reset.
  qalg::clearOperationLog();
  EXPECT_EQ(PrCvCopyChar1(nullptr, out, text, 1), -1);
  EXPECT_EQ(PrCvCopyChar1(env.get(), nullptr, text, 1), -1);
  EXPECT_EQ(PrCvCopyMultiByteChar(env.get(), out, nullptr, 1), -1);
  EXPECT_EQ(PrCvSkipChar1(nullptr, text), text);
  PrCvCharResetEnv(nullptr);
  auto records = qalg::readOperationLog();
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[0].values[0].number, PRCV_GROUP_COPY);
  EXPECT_EQ(records[3].values[0].number, PRCV_GROUP_SKIP);
  // 6 is ERROR_INVALID_HANDLE: a missing environment to free is reported differently from the
  // other bad arguments.
  EXPECT_EQ(records[4].values[2].number, 6u) << "a record to free is missing";
}

TEST(Environments, AllocationFailureIsStatus2) {
  ZunTestSetSleepScale(0);
  // The failure is set on GlobalAlloc, which the environment's block depends on; the pair and work
  // buffers of a conversion are tested through LocalAlloc instead.
  ZunTestFailCalls("GlobalAlloc", 1, 100, 8);
  int status = -1;
  EXPECT_EQ(PrCvCharSetEnv(PRCV_CODE_SJIS, &status), nullptr);
  EXPECT_EQ(status, PRCV_STATUS_NO_MEMORY);
  // Must come before makeEnv, which then shows that a failed attempt does not hinder a later one.
  ZunTestClearFailures();
  Env env = makeEnv(PRCV_CODE_SJIS);
}

}  // namespace
