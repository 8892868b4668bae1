// J9MR11IC: single-byte codes among themselves through the front end, the
// extended routine with a user table attached by iconv_ext, and the
// routines into Shift-JIS, 8-bit JIS and VUD that only the master control
// binds, called directly on a descriptor's state.
#include "joq_api.h"

using namespace joqtest;

namespace {

Bytes printable() {
  Bytes s;
  for (int b = 0x20; b < 0x7F; ++b) s += static_cast<char>(b);
  return s;
}

TEST(SingleByteCodes, NationalVariantsReadAsTheCLibraryReadsThem) {
  const std::pair<const char*, const char*> variants[] = {
      {"646DE", "ISO646-DE"}, {"646DA", "ISO646-DK"}, {"646EN", "ISO646-GB"}, {"646ES", "ISO646-ES"},
      {"646FR", "ISO646-FR"}, {"646IT", "ISO646-IT"}, {"646SV", "ISO646-SE"}};
  for (const auto& [ours, theirs] : variants) {
    const Step s = convert("8859", ours, printable());
    ASSERT_EQ(s.out.size(), printable().size()) << ours;
    // Byte by byte: a national character without a Latin-1 form (the
    // overline of the British variant) is left to the table.
    for (std::size_t i = 0; i < s.out.size(); ++i) {
      Bytes expected;
      if (glibc("ISO-8859-1", theirs, printable().substr(i, 1), &expected)) {
        EXPECT_EQ(hex(s.out.substr(i, 1)), hex(expected)) << ours << " " << hex(printable().substr(i, 1));
      }
    }
  }
}

TEST(SingleByteCodes, EbcdicRoundTripsAndKanaReachShiftJis) {
  // ASCII to EBCDIC and back is the identity on the printable bytes; where
  // every leg is defined, ASCII to JIS8 equals ASCII to EBCDIC to JIS8.
  const Bytes ebcdic = convert("EBCDICASCII", "ASCII", printable()).out;
  EXPECT_EQ(convert("ASCII", "EBCDICASCII", ebcdic).out, printable());
  EXPECT_EQ(convert("JIS8", "EBCDICASCII", ebcdic).out, convert("JIS8", "ASCII", printable()).out);
  // JIS8 kana are the single-byte kana of Shift-JIS.
  Bytes sjis, utf8;
  ASSERT_TRUE(glibc("SHIFT_JIS", "UTF-8", "ｱｲｳ ABC ﾟ", &sjis));
  const Step s = convert("SJIS", "JIS8", sjis);
  ASSERT_TRUE(glibc("UTF-8", "SHIFT_JIS", s.out, &utf8));
  EXPECT_EQ(utf8, "ｱｲｳ ABC ﾟ");
  // Kana have no ASCII form: one substitute each, counted.
  const Step a = convert("ASCII", "JIS8", "A\xB1\xB2");
  EXPECT_EQ(a.result, 2);
  EXPECT_EQ(a.out, "A__");
}

TEST(SingleByteCodes, FailuresStopAtTheByteAndResume) {
  Descriptor d("EBCDICASCII", "ASCII");
  Step s = step(d.get(), "AB\x80", 8);
  EXPECT_EQ(s.result, -1);
  EXPECT_EQ(s.error, 42);
  EXPECT_EQ(s.inLeft, 1u);
  s = step(d.get(), "ABC", 2);
  EXPECT_EQ(s.error, 7);
  EXPECT_EQ(hex(s.out), "C1 C2");
  s = step(d.get(), "C", 1);
  EXPECT_EQ(hex(s.out), "C3");
}

const std::initializer_list<joqudent> kTable = {{1, {'A'}, 7, {0}},     {1, {'B'}, 6, {0}},
                                                {1, {'C'}, 1, {'c'}},   {1, {'K'}, 4, {0x88, 0x9F}},
                                                {1, {0xB1}, 3, {0xB6}}, {1, {'P'}, 9, {0}}};

TEST(SingleByteCodes, ExtendedRoutineAppliesEntriesAndSubstitutionModes) {
  struct Case {
    LONG substmode;
    Bytes in;
    LONG result;
    Bytes out;
    LONG error;
  };
  const Case cases[] = {
      {1, "ACx\xB1\xB2", 1, "cx\xB6#", 0},  // kind 7 drops; no ASCII kana: the caller's byte
      {2, "C\xB2x", 1, "cx", 0},            // mode 2 drops and counts
      {3, "C\xB2", -1, "c", 50},            // mode 3 refuses
      {0, "\xB2", 1, "_", 0},               // other modes: the state's substitute byte
      {1, "CB", -1, "c", 50},               // kind 6
      {1, "K", -1, "", 54},                 // a double-byte entry for a single-byte code
      {1, "P", -1, "", 54},                 // an unknown kind
  };
  for (const Case& c : cases) {
    Extension ext(kTable, {.substmode = c.substmode});
    Descriptor d("ASCII", "JIS8");
    ASSERT_EQ(attach(d.get(), ext.handle()), 0);
    const Step s = step(d.get(), c.in, 16);
    EXPECT_EQ(s.result, c.result) << c.substmode << ": " << hex(c.in);
    EXPECT_EQ(hex(s.out), hex(c.out)) << c.substmode << ": " << hex(c.in);
    EXPECT_EQ(s.error, c.error) << c.substmode << ": " << hex(c.in);
  }
}

// ---- the routines only the master control binds -------------------------------

// A descriptor with an extension attached and its tables made current, whose
// state a routine of the library is called on directly.
class DirectCall {
 public:
  DirectCall(const char* to, const char* from, const char* routine, Extension& ext)
      : d_(to, from), routine_(bind<joqroutine>(LoadLibraryA("J9MR11IC"), routine)) {
    EXPECT_TRUE(routine_) << routine;
    EXPECT_EQ(attach(d_.get(), ext.handle()), 0);
    step(d_.get(), "", 0);
    state_ = static_cast<joqstate*>(GlobalLock(static_cast<HGLOBAL>(d_.get())));
  }
  ~DirectCall() { GlobalUnlock(static_cast<HGLOBAL>(d_.get())); }
  DirectCall(const DirectCall&) = delete;
  DirectCall& operator=(const DirectCall&) = delete;

  Step run(const Bytes& in, DWORD room) {
    std::vector<BYTE> out(room + 1);
    const BYTE* ip = reinterpret_cast<const BYTE*>(in.data());
    DWORD il = static_cast<DWORD>(in.size());
    BYTE* op = out.data();
    DWORD ol = room;
    Step s;
    s.result = routine_(state_, &ip, &il, &op, &ol);
    s.out.assign(reinterpret_cast<char*>(out.data()), room - ol);
    s.inLeft = il;
    s.error = s.result < 0 ? state_->errnum : 0;
    return s;
  }
  joqstate& state() { return *state_; }
  // The closing sequence the front end writes.
  Bytes close() { return finish(d_.get()); }

 private:
  Descriptor d_;
  joqroutine routine_;
  joqstate* state_ = nullptr;
};

TEST(SingleByteCodes, IntoShiftJisAndJis8DoubleByteEntriesWriteTheirPair) {
  Extension ext(kTable, {.substmode = 1});
  DirectCall sj("SJIS", "ASCII", "joqe1bsj", ext);
  Step s = sj.run("CKz", 16);
  EXPECT_EQ(s.result, 0);
  EXPECT_EQ(hex(s.out), "63 88 9F 7A");
  s = sj.run("K", 1);
  EXPECT_EQ(s.error, 7);
  EXPECT_EQ(s.inLeft, 1u);

  DirectCall j8("JISKANA8", "ASCII", "joqe1bj8", ext);
  s = j8.run("zK", 16);
  EXPECT_EQ(hex(s.out), "7A 1B 24 42 88 9F");
  s = j8.run("Kz", 16);  // the mode carries over between calls
  EXPECT_EQ(hex(s.out), "88 9F 1B 28 4A 7A");
  EXPECT_EQ(j8.close(), "");
  s = j8.run("K", 3);  // the designation alone fits, the pair does not
  EXPECT_EQ(s.error, 7);
  EXPECT_EQ(s.inLeft, 1u);
}

TEST(SingleByteCodes, IntoVudShiftsByWidthAndNarrowRuns) {
  Extension plain(kTable, {.substmode = 1});
  DirectCall vud("VUDAUGASCII", "ASCII", "joqe1bje", plain);
  Step s = vud.run("zKKz", 16);
  EXPECT_EQ(hex(s.out), "A9 28 88 9F 88 9F 29 A9");
  s = vud.run("K", 16);
  EXPECT_EQ(hex(s.out), "28 88 9F");
  EXPECT_EQ(hex(vud.close()), "29");
  // ESC of ASCII is consumed and written through the byte map.
  s = vud.run("\x1B", 4);
  EXPECT_EQ(s.inLeft, 0u);
  EXPECT_EQ(s.out.size(), 1u);

  // Mode 4: graphic bytes as VUD double bytes inside the narrow run, which
  // a double-byte entry closes and a control byte leaves.
  Extension narrow(kTable, {.substmode = 1, .specmode = 4});
  DirectCall n("VUDAUGASCII", "ASCII", "joqe1bje", narrow);
  const joqext* e = n.state().ext;
  ASSERT_TRUE(e->vudmap[0] && e->vudmap[1]);
  auto form = [](const BYTE* map, BYTE b) { return hex(Bytes{char(map[2 * b]), char(map[2 * b + 1])}); };
  s = n.run("zK\n", 32);
  EXPECT_EQ(s.result, 0);
  EXPECT_EQ(hex(s.out), "28 30 C0 " + form(e->vudmap[0], 'z') + " 30 C1 88 9F 29 25");
  s = n.run("C", 32);  // a kind-1 entry: a single byte
  EXPECT_EQ(hex(s.out), "63");
}

}  // namespace
