// The text conversions' built-in pass (mode 2): text forms, shift codes,
// substitutes, flags and bounded output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kanji/kanji.h"
#include "w32base/w32base.h"

namespace {

using Routine = LONG (*)(const BYTE*, DWORD, BYTE*, DWORD, DWORD*, WORD, BYTE, const char*, const char*, BYTE,
                         miconv_session*);

constexpr BYTE kStd = 0x10;  // standard EUC form
const char kQuestion[] = "?";
// This is a Shift-JIS code, so conversions to EUC cannot use it: cnvkind4 answers -2 when it would
// have to be written.
const char kFullQuestion[] = "\x81\x48";

struct Result {
  LONG rc;
  std::string out;
};

Result run(Routine f, const std::string& in, BYTE form, WORD selector = 1, const char* sb = kQuestion,
           const char* db = kFullQuestion, DWORD size = 64) {
  // Eight bytes beyond the stated size hold 0xEE, so that a write past the end can be seen without
  // leaving the vector.
  std::vector<BYTE> dst(size + 8, 0xEE);
  // Starts above every size used, so a routine that never sets the count fails the check below.
  DWORD produced = 0xFFFF;
  // Mode 2 keeps to the built-in tables, which is why the session may be null.
  const LONG rc = f(reinterpret_cast<const BYTE*>(in.data()), static_cast<DWORD>(in.size()), dst.data(), size,
                    &produced, selector, form, sb, db, 2, nullptr);
  for (DWORD i = size; i < size + 8; ++i) EXPECT_EQ(dst[i], 0xEE) << "written past the destination";
  EXPECT_LE(produced, size);
  return {rc, std::string(reinterpret_cast<char*>(dst.data()), produced)};
}

struct Case {
  const char* name;
  Routine f;
  std::string in;
  BYTE form;
  LONG rc;
  std::string out;
  // Rows that give no more than six values use the kana table and the question marks.
  WORD selector = 1;
  const char* sb = kQuestion;
  const char* db = kFullQuestion;
};

// A result of 0 is a plain conversion, 1 means something was substituted and 2 that a marker pair
// was skipped. Invalid input, text form or selector gives -1, and a substitute that is needed but
// unusable gives -2. Output made before a failure is kept, as in the row with an odd number of
// double bytes.
TEST(KanjiText, Conversions) {
  // The marker row shows how mixed text is read: 28 opens the run, 30 C0 is dropped, B0 A1 becomes
  // 88 9F, 29 closes the run and C1 becomes "A". In the EUC rows, code set 3 is 8F DD A1 in the
  // standard form and DD 21 in the compact one, which drops the 8F and clears the second byte's
  // top bit. Compact EUC cannot be mixed, so form 3 needs kStd there.
  const Case cases[] = {
      // VUD to Shift-JIS
      {"identifier in EBCDIC kana", ebvudtosjis, "\xC1\xC2\xF1\x81\x82\x40\xC3\xC4", 1, 0, "AB1\xB1\xB2 CD"},
      {"unmapped EBCDIC byte", ebvudtosjis, "\xC1\xFF", 1, 1, "A?"},
      {"lower-case letters", ebvudtosjis, "\x81\x89", 1, 0, "ai", 2},
      {"bad selector", ebvudtosjis, "\xC1", 1, -1, "", 4},
      {"lead byte substitute refused", ebvudtosjis, "\xFF", 1, -2, "", 1, "\x81"},
      {"empty substitute", ebvudtosjis, "\xFF", 1, -2, "", 1, ""},
      {"mixed text with marker", ebvudtosjis, std::string("\x28\x30\xC0\xB0\xA1\x29\xC1", 7), 3, 2,
       "\x88\x9F"
       "A"},
      {"double bytes", ebvudtosjis, "\x40\x40\xB0\xB3", 2, 0, "\x81\x40\xE9\xCB"},
      {"NUL in double bytes", ebvudtosjis, std::string("\x00\xB0\xA1", 3), 2, 0, std::string("\x00\x88\x9F", 3)},
      {"not convertible", ebvudtosjis, "\x9A\xA1", 2, 1, "\x81\x48"},
      {"unusable double-byte substitute", ebvudtosjis, "\x9A\xA1", 2, -2, "", 1, kQuestion, "AB"},
      {"invalid VUD", ebvudtosjis, "\x70\x00", 2, -1, ""},
      {"odd double bytes", ebvudtosjis, "\xB0\xA1\xB0", 2, -1, "\x88\x9F"},
      {"bad text form", ebvudtosjis, "\xC1", 4, -1, ""},
      // Shift-JIS to VUD
      {"mixed text", sjistoebvud,
       "A\x88\x9F"
       "B",
       3, 0, "\xC1\x28\xB0\xA1\x29\xC2"},
      {"run closed at the end", sjistoebvud, "A\x88\x9F", 3, 0, "\xC1\x28\xB0\xA1\x29"},
      {"lead byte in single bytes", sjistoebvud, "A\x88", 1, -1, "\xC1"},
      {"kana", sjistoebvud, "\xB1\xA0", 1, 0, "\x81\x40"},
      {"no mapping", sjistoebvud, "\xA0", 1, 1, "?", 2},
      {"user-defined", sjistoebvud, "\xF0\x40\x81\x40", 2, 0, "\x80\xA1\x40\x40"},
      {"exchanged kanji", sjistoebvud, "\xE9\xCB", 2, 0, "\xB0\xB3"},
      // Shift-JIS to EUC
      {"code set 3 compact", cnvkind3, "\xF0\x40", 2, 0, "\xDD\x21"},
      {"code set 3 standard", cnvkind3, "\xF0\x40", 2 | kStd, 0, "\x8F\xDD\xA1"},
      {"kana standard", cnvkind3, "A\xB1", 1 | kStd, 0, "A\x8E\xB1"},
      {"kana compact", cnvkind3, "A\xB1", 1, 0, "A\xB1"},
      {"mixed standard", cnvkind3, "A\xB1\x88\x9F", 3 | kStd, 0, "A\x8E\xB1\xB0\xA1"},
      {"mixed needs standard", cnvkind3, "A", 3, -1, ""},
      // EUC to Shift-JIS
      {"not a pair", cnvkind1, "\x41\x42", 2, -1, ""},
      {"kanji", cnvkind1, "\xB0\xA1", 2, 0, "\x88\x9F"},
      {"code set 3 outside the user rows", cnvkind1, "\xB0\x41", 2, 1, "\x81\x48"},
      {"code set 3 standard", cnvkind1, "\x8F\xDD\xA1", 2 | kStd, 0, "\xF0\x40"},
      {"mixed", cnvkind1, "A\x8E\xB1\xB0\xA1", 3 | kStd, 0, "A\xB1\x88\x9F"},
      {"single bytes standard", cnvkind1, "A\x8E\xB1", 1 | kStd, 0, "A\xB1"},
      {"lead byte in single bytes", cnvkind1, "\x88", 1, -1, ""},
      // EUC to VUD
      {"space and kanji", cnvkind2, "\xA1\xA1\xB0\xA1", 2, 0, "\x40\x40\xB0\xA1"},
      {"code set 3 compact", cnvkind2, "\xDD\x21", 2, 0, "\x80\xA1"},
      {"mixed", cnvkind2, "A\xB0\xA1\x8E\xB1", 3 | kStd, 0, "\xC1\x28\xB0\xA1\x29\x81"},
      {"mixed needs standard", cnvkind2, "A", 3, -1, ""},
      {"single bytes", cnvkind2, "A\x8E\xB1", 1, 0, "\xC1\x81"},
      {"C1 byte", cnvkind2, "\x85", 1, -1, ""},
      // VUD to EUC
      {"kana standard", cnvkind4, "\xC1\x81", 1 | kStd, 0, "A\x8E\xB1"},
      {"user-defined standard", cnvkind4, "\x80\xA1", 2 | kStd, 0, "\x8F\xDD\xA1"},
      {"user-defined compact", cnvkind4, "\x80\xA1", 2, 0, "\xDD\x21"},
      {"mixed needs standard", cnvkind4, "\xC1", 3, -1, ""},
      {"mixed", cnvkind4, "\xC1\x28\xB0\xA1\x29", 3 | kStd, 0, "A\xB0\xA1"},
      {"not convertible", cnvkind4, "\xF7\xA1", 2 | kStd, 1, "\xA2\xAE", 1, kQuestion, "\xA2\xAE"},
      {"Shift-JIS substitute refused", cnvkind4, "\xF7\xA1", 2 | kStd, -2, "", 1, kQuestion, kFullQuestion},
      {"code set 3 substitute", cnvkind4, "\xF7\xA1", 2 | kStd, 1, "\x8F\xA2\xAF", 1, kQuestion, "\x8F\xA2\xAF"},
  };
  for (const Case& c : cases) {
    // Names such as "mixed" occur under several routines, so a failure is identified by its name
    // together with the bytes shown.
    SCOPED_TRACE(c.name);
    const Result r = run(c.f, c.in, c.form, c.selector, c.sb, c.db);
    EXPECT_EQ(r.rc, c.rc);
    EXPECT_EQ(r.out, c.out);
  }
}

TEST(KanjiText, OutputThatDoesNotFitGivesMinusOneAndStaysInside) {
  struct Bounded {
    Routine f;
    std::string in;
    BYTE form;
  };
  // The inputs combine single bytes, runs and, for most EUC cases, kana and code set 3, so that
  // the output can end inside items of one, two and three bytes.
  const Bounded cases[] = {
      {ebvudtosjis, "\xC1\x28\xB0\xA1\x9A\xA1\x29\xFF", 3},
      {sjistoebvud,
       "A\x88\x9F"
       "B\x88\x9F",
       3},
      {cnvkind1, "A\x8E\xB1\xB0\xA1\x8F\xDD\xA1", 3 | kStd},
      {cnvkind2, "A\xB0\xA1\x8E\xB1\x8F\xDD\xA1", 3 | kStd},
      {cnvkind3, "A\xB1\x88\x9F\xF0\x40", 3 | kStd},
      {cnvkind4, "\xC1\x81\x28\xB0\xA1\x80\xA1\x29", 3 | kStd},
  };
  for (const Bounded& c : cases) {
    const Result full = run(c.f, c.in, c.form);
    // Not equal to 0, because the first input contains codes without mapping and returns 1.
    ASSERT_GE(full.rc, 0);
    // Tries every size that is too small, from nothing up to one byte short.
    for (DWORD size = 0; size < full.out.size(); ++size) {
      SCOPED_TRACE(testing::Message() << c.in << " into " << size);
      const Result r = run(c.f, c.in, c.form, 1, kQuestion, kFullQuestion, size);
      EXPECT_EQ(r.rc, -1);
      // Whatever was written must be the start of the complete output. How much of it there is may
      // vary, since a character that does not fit whole can be left out.
      EXPECT_EQ(r.out, full.out.substr(0, r.out.size()));
    }
    // The exact length is enough; a routine may not ask for a spare byte.
    EXPECT_EQ(run(c.f, c.in, c.form, 1, kQuestion, kFullQuestion, static_cast<DWORD>(full.out.size())).out, full.out);
  }
}

TEST(KanjiText, VudToJis) {
  struct Case {
    const char* vud;
    LONG rc;
    WORD jis;
  } cases[] = {
      {"\x40\x40", 0, 0x2121}, {"\xB0\xB3", 0, 0x724D}, {"\x80\xA1", 0, 0x0021},
      {"\x9A\xA1", 1, 0},      {"\x70\x00", -1, 0},
  };
  for (const Case& c : cases) {
    WORD jis = 0;
    EXPECT_EQ(vudtojis(reinterpret_cast<const BYTE*>(c.vud), &jis, 2, nullptr), c.rc) << c.vud;
    // jis is compared only after success, as the other results promise no value.
    if (c.rc == 0) {
      EXPECT_EQ(jis, c.jis);
    }
  }
  const BYTE user[2] = {0x80, 0xA1}, kanji[2] = {0xB0, 0xA1}, bad[2] = {0x70, 0x00};
  // A second byte of 0x80 is not a JIS byte, which makes this replacement unusable.
  const BYTE repl[2] = {0x21, 0x22}, badRepl[2] = {0x21, 0x80};
  WORD jis = 0;
  // vudtojis converts this user-defined character to 0x0021 with result 0, but vudtojis2 puts the
  // replacement in its place and returns 1.
  EXPECT_EQ(vudtojis2(user, &jis, repl, 2, nullptr), 1);
  EXPECT_EQ(jis, 0x2221);  // the replacement's first byte is the low byte
  // An ordinary kanji ignores the replacement and keeps its high byte first: 0x3021.
  EXPECT_EQ(vudtojis2(kanji, &jis, repl, 2, nullptr), 0);
  EXPECT_EQ(jis, 0x3021);
  // The replacement is needed here, so a missing or unusable one gives -2.
  EXPECT_EQ(vudtojis2(user, &jis, nullptr, 2, nullptr), -2);
  EXPECT_EQ(vudtojis2(user, &jis, badRepl, 2, nullptr), -2);
  // An invalid VUD code is not replaced, however good the replacement; it gives -1, as null
  // pointers do.
  EXPECT_EQ(vudtojis2(bad, &jis, repl, 2, nullptr), -1);
  EXPECT_EQ(vudtojis2(nullptr, &jis, repl, 2, nullptr), -1);
  EXPECT_EQ(vudtojis2(user, nullptr, repl, 2, nullptr), -1);
}

TEST(KanjiText, EucSplitAndJoin) {
  struct Case {
    std::string compact, standard;
    BYTE form;
  } cases[] = {
      {"A\xB1", "A\x8E\xB1", 1},
      {"\xB0\xA1\xDD\x21", "\xB0\xA1\x8F\xDD\xA1", 2},
      {std::string("\x00\x00\xB0\xA1", 4), std::string("\x00\x00\xB0\xA1", 4), 2},
      {"A\xB1", "A\xB1", 3},
  };
  // Each row is converted both ways, and either direction must give exactly the other column. In
  // form 1 a kana byte gains the prefix 8E, in form 2 a code set 3 pair gains 8F, pairs of zeros
  // stay as they are, and form 3 is copied.
  for (const Case& c : cases) {
    BYTE out[16];
    DWORD n = 0;
    ASSERT_EQ(euctosplit(reinterpret_cast<const BYTE*>(c.compact.data()), static_cast<DWORD>(c.compact.size()), out,
                         sizeof(out), &n, c.form),
              0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), c.standard);
    ASSERT_EQ(eucjoin(reinterpret_cast<const BYTE*>(c.standard.data()), static_cast<DWORD>(c.standard.size()), out,
                      sizeof(out), &n, c.form),
              0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), c.compact);
  }
  BYTE out[4];
  DWORD n = 0;
  // In form 2 a first byte of 0x41 cannot begin a pair.
  EXPECT_EQ(euctosplit(reinterpret_cast<const BYTE*>("\x41\x42"), 2, out, 4, &n, 2), -1);
  // In the standard form a kana byte must follow 8E, so B1 alone is refused.
  EXPECT_EQ(eucjoin(reinterpret_cast<const BYTE*>("\xB1"), 1, out, 4, &n, 1), -1);
  EXPECT_EQ(euctosplit(reinterpret_cast<const BYTE*>("\xB0\xA1\xDD\x21"), 4, out, 4, &n, 2), -1);  // 5 bytes
  // Text forms run from 1 to 3.
  EXPECT_EQ(euctosplit(reinterpret_cast<const BYTE*>("A"), 1, out, 4, &n, 4), -1);
}

TEST(KanjiText, AnsiToUcs2) {
  BYTE out[8];
  DWORD n = 0;
  const BYTE text[] = {'A', 0x88, 0x9F};  // "A" and a kanji in code page 932
  ASSERT_EQ(ansitoucs2(text, 3, out, 8, &n, 2, "?", "", KANJI_ANSI_TO_UCS2LE), 0);
  // The kanji is U+4E9C, so its low byte 9C comes first in this kind and last in the next.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), std::string("A\x00\x9C\x4E", 4));
  ASSERT_EQ(ansitoucs2(text, 3, out, 8, &n, 2, "?", "", KANJI_ANSI_TO_UCS2), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), std::string("\x00"
                                                                      "A\x4E\x9C",
                                                                      4));
  // Two characters need four bytes, and only three are offered.
  EXPECT_EQ(ansitoucs2(text, 3, out, 3, &n, 2, "?", "", KANJI_ANSI_TO_UCS2), -1);
  // Form 1 does not widen the text: three bytes in give three bytes out, where form 2 needs four.
  ASSERT_EQ(ansitoucs2(text, 3, out, 3, &n, 1, "?", "", KANJI_ANSI_TO_UCS2), 0);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(ansitoucs2(text, 3, out, 2, &n, 1, "?", "", KANJI_ANSI_TO_UCS2), -1);
  // Empty input succeeds before the form or the destination matters, even with form 7 and a null
  // pointer. With text present, form 4 is refused below.
  EXPECT_EQ(ansitoucs2(text, 0, nullptr, 0, &n, 7, "?", "", KANJI_ANSI_TO_UCS2), 0);
  EXPECT_EQ(ansitoucs2(text, 3, out, 8, &n, 4, "?", "", KANJI_ANSI_TO_UCS2), -1);
}

}  // namespace
