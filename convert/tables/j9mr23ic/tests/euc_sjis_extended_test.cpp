// J9MR23IC's extended routines through the front end: a user table attached
// by iconv_ext and the extension's substitution modes, and the cases the
// settings drive: the DOS Shift-JIS user area, the Shift-JIS and EUC
// user-area offsets, and the ONLY restriction.
#include "joq_api.h"

using namespace joqtest;

namespace {

// The EUC double-byte substitute of these cases.
ExtensionSettings eucSubstitutes(LONG substmode) { return {.substmode = substmode, .dbsubst = {0xA2, 0xA3}}; }

// A machine setting of the conversion, removed again at the end of the scope.
class Setting {
 public:
  Setting(const char* key, const char* name, const char* value) : key_(key), name_(name) {
    HKEY k = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), 0);
    RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), static_cast<DWORD>(strlen(value) + 1));
    RegCloseKey(k);
  }
  ~Setting() {
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_, 0, KEY_ALL_ACCESS, &k) == 0) {
      RegDeleteValueA(k, name_);
      RegCloseKey(k);
    }
  }
  Setting(const Setting&) = delete;
  Setting& operator=(const Setting&) = delete;

 private:
  const char* key_;
  const char* name_;
};

constexpr const char* kOffsets = "SOFTWARE\\Halvex\\KORVEN\\OFFSET";

const std::initializer_list<joqudent> kTable = {{1, {'a'}, 1, {'b'}},
                                                {1, {'z'}, 7, {0}},
                                                {4, {0x88, 0x9F}, 4, {0xB0, 0xA2}},
                                                {4, {0x88, 0xA0}, 5, {0x8F, 0xB0, 0xA1}},
                                                {4, {0x88, 0xA1}, 6, {0}},
                                                {4, {0x88, 0xA2}, 9, {0}},
                                                {4, {0xF0, 0x40}, 4, {0xA1, 0xA2}},
                                                {4, {0xB0, 0xA1}, 4, {0x81, 0x40}},
                                                {5, {0x8F, 0xB0, 0xA1}, 4, {0x88, 0x9F}}};

struct Case {
  const char* to;
  const char* from;
  LONG substmode;
  Bytes in;
  LONG result;
  Bytes out;
  LONG error;
};

TEST(EucSjisExtended, UserEntriesAndSubstitutionModes) {
  const Case cases[] = {
      {"UJIS", "SJIS", 1, "az\x88\x9F\x88\xA0\xF0\x40", 0, "62 B0 A2 8F B0 A1 A1 A2", 0},
      {"S90", "SJIS", 1, "\x88\xA0", 1, "23", 0},  // no SS3 codes in S90: substituted
      {"UJIS", "SJIS", 1, "\xFA\x40", 1, "23", 0},
      {"UJIS", "SJIS", 5, "\xFA\x40", 1, "A2 A3", 0},
      {"UJIS", "SJIS", 2,
       "\xFA\x40"
       "a",
       1, "62", 0},
      {"UJIS", "SJIS", 3, "a\xFA\x40", -1, "62", 50},
      {"UJIS", "SJIS", 1, "\x88\xA1", -1, "", 50},
      {"UJIS", "SJIS", 1, "\x88\xA2", -1, "", 54},
      {"SJIS", "UJIS", 1,
       "\xB0\xA1\x8F\xB0\xA1"
       "a",
       0, "81 40 88 9F 62", 0},
  };
  for (const Case& c : cases) {
    Extension ext(kTable, eucSubstitutes(c.substmode));
    Descriptor d(c.to, c.from);
    ASSERT_EQ(attach(d.get(), ext.handle()), 0);
    const Step s = step(d.get(), c.in, 32);
    EXPECT_EQ(s.result, c.result) << c.from << " " << hex(c.in);
    EXPECT_EQ(hex(s.out), c.out) << c.from << " " << hex(c.in);
    EXPECT_EQ(s.error, c.error) << c.from << " " << hex(c.in);
  }
}

Bytes converted(const char* to, const char* from, const Bytes& in) { return hex(convert(to, from, in).out); }

TEST(EucSjisExtended, SettingsMoveTheUserArea) {
  // Defaults: Shift-JIS row F040 is the first user row, EUC offset 8.
  EXPECT_EQ(converted("UJIS", "SJIS", "\xF0\x40\xF0\x9F"), "8F E5 A1 8F E6 A1");
  EXPECT_EQ(converted("SJIS", "UJIS", "\x8F\xE5\xA1\x8F\xE6\xA1"), "F0 40 F0 9F");
  // The DOS form keeps its user area on lead byte EB.
  EXPECT_EQ(converted("UJIS", "SJISDOS", "\xEB\x40"), "8F E5 A1");
  EXPECT_NE(converted("UJIS", "SJIS", "\xEB\x40"), "8F E5 A1");
  {
    Setting euc(kOffsets, "S-EUCOFFSET", "1");
    EXPECT_EQ(converted("UJIS", "SJIS", "\xF0\x40"), "8F DD A1");
    EXPECT_EQ(converted("SJIS", "UJIS", "\x8F\xDD\xA1"), "F0 40");
  }
  {
    Setting sjis(kOffsets, "S-JISOFFSET", "3");
    EXPECT_EQ(converted("UJIS", "SJIS", "\xF1\x40"), "8F E5 A1");
    const Step below = convert("UJIS", "SJIS", "\xF0\x40");  // now outside the area
    EXPECT_EQ(below.result, 1);
  }
}

TEST(EucSjisExtended, OnlyRestrictionSubstitutesUserCodesTheTableLacks) {
  for (const bool only : {false, true}) {
    Extension ext(kTable, eucSubstitutes(1));
    Descriptor d("UJIS", "SJIS");
    ASSERT_EQ(attach(d.get(), ext.handle()), 0);
    // The master control is what opens a descriptor under ONLY; the state
    // it leaves is set here directly and undone before the close.
    auto* st = static_cast<joqstate*>(GlobalLock(static_cast<HGLOBAL>(d.get())));
    const joqaux saved = *st->udarea;
    if (only) {
      st->udarea->masterctl = 1;
      st->udarea->udefctl = JOQ_UDEF_ONLY;
    }
    const Step s = step(d.get(), "\xF0\x40\xF0\x41\x88\x9F", 32);
    *st->udarea = saved;
    GlobalUnlock(static_cast<HGLOBAL>(d.get()));
    EXPECT_EQ(hex(s.out), only ? "A1 A2 23 B0 A2" : "A1 A2 8F E5 A2 B0 A2");
    EXPECT_EQ(s.result, only ? 1 : 0);
  }
}

}  // namespace
