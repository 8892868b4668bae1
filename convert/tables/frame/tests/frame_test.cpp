// The routine frame, driven through a small Shift-JIS-to-VUD routine made of
// the frame's pieces (the way every table library composes them).
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "joqframe.h"

using namespace joqframe;

namespace {

using Bytes = std::vector<BYTE>;

// Class map of a Shift-JIS source: 0x00-0x1F control, 0x20-0x7F and 0xA0
// graphic, 0xA1-0xDF kana, 0x81-0x9F and 0xE0-0xFC lead bytes.
std::array<BYTE, 512> sjisClasses() {
  // Each class takes two bytes, low byte first, so only m[2 * b] is set. Bytes 0x80 and 0xFD-0xFF
  // match no range and keep class 0, which sampleRoutine rejects as invalid.
  std::array<BYTE, 512> m{};
  for (int b = 0; b < 256; ++b) {
    int c = 0;
    if (b < 0x20)
      c = 7;
    else if (b < 0x80 || b == 0xA0)
      c = 1;
    else if (b >= 0xA1 && b <= 0xDF)
      c = 2;
    else if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC))
      c = 3;
    m[2 * b] = static_cast<BYTE>(c);
  }
  return m;
}

// A pair table with entries 0x8140 -> 0x4040 and 0x8144 -> 0x4B4B, lead
// index at 16, substitution list (0x8145) at 528.
Bytes pairTable() {
  // The entries fill 0-15, with two zero entries behind the real ones; the 256 two-byte index
  // slots fill 16-527; the list has 528-533, where zero bytes end the scan in listed.
  Bytes t(534, 0);
  const BYTE e[] = {0x81, 0x40, 0x40, 0x40, 0x81, 0x44, 0x4B, 0x4B};
  std::copy(std::begin(e), std::end(e), t.begin());
  // All leads share the index value 0, so one without entries, such as 0x88, starts at entry 0 and
  // stops there because that entry's lead is 0x81.
  t[16 + 2 * 0x81] = 0;  // first entry of lead 0x81
  t[528] = 0x81;
  t[529] = 0x45;
  return t;
}

// The sample routine: single bytes through map 1, double bytes through the
// pair table, else JIS-like arithmetic (both bytes + 0x60, modulo 256).
LONG sampleRoutine(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  Call call(st, in, inleft, out, outleft);
  const PairTable table = pairTableAt(st->pairtbl, 16, 528);
  while (!call.atEnd()) {
    const BYTE b = call.peek();
    switch (classOf(st->clsmap[0], b)) {
      case 0:
        return call.fail(JOQ_EILSEQ, 1);
      case 3: {
        if (call.inputLeft() < 2) return call.fail(JOQ_EINVAL, call.inputLeft());
        const BYTE t = call.peek(1);
        if (listed(table, b, t)) {
          if (!putVudSingle(call, st->substbyte, 1)) return -1;
          call.countSubstitution();
          call.consume(2);
          break;
        }
        WORD code = 0;
        // 0x88 0xA1 gives 0xE8 and 0x101, which is cut to 0x01; without the inner cast the carry
        // of the trail would spill into the lead byte.
        if (!lookupPair(table, b, t, &code)) code = static_cast<WORD>(((b + 0x60) << 8) | static_cast<BYTE>(t + 0x60));
        if (!putVudDouble(call, code, 2)) return -1;
        call.consume(2);
        break;
      }
      default: {
        BYTE v = st->sbmap[0][b];
        if (v == 0xFF) {
          v = st->substbyte;
          call.countSubstitution();
        }
        if (!putVudSingle(call, v, 1)) return -1;
        call.consume(1);
      }
    }
  }
  return call.finish();
}

// Drives sampleRoutine with tables that live in the fixture, because st_ keeps raw pointers to
// them. st_ lasts over several run calls of one test, which lets a test check what the state
// carries from call to call.
class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    classes_ = sjisClasses();
    for (int b = 0; b < 256; ++b) map_[b] = b < 0x80 ? static_cast<BYTE>(b + 0x80) : 0xFF;
    table_ = pairTable();
    st_.clsmap[0] = classes_.data();
    st_.sbmap[0] = map_.data();
    st_.pairtbl = table_.data();
    st_.substbyte = 0x6D;
    st_.shiftin = 0x28;
    st_.width = 1;
    st_.jisstate = 1;
  }

  // Runs the routine on input with room bytes of output.
  LONG run(const Bytes& input, DWORD room) {
    out_.assign(room, 0xEE);
    // The input is copied to a member so that inPos_ still points to live bytes after run returns;
    // one test reads through it.
    in_ = input;
    inPos_ = in_.data();
    inLeft_ = static_cast<DWORD>(in_.size());
    outPos_ = out_.data();
    outLeft_ = room;
    return sampleRoutine(&st_, &inPos_, &inLeft_, &outPos_, &outLeft_);
  }
  Bytes written() const { return Bytes(out_.begin(), out_.begin() + (outPos_ - out_.data())); }

  std::array<BYTE, 512> classes_{};
  std::array<BYTE, 256> map_{};
  Bytes table_, in_, out_;
  joqstate st_{};
  const BYTE* inPos_ = nullptr;
  DWORD inLeft_ = 0;
  BYTE* outPos_ = nullptr;
  DWORD outLeft_ = 0;
};

TEST_F(FrameTest, EmptyInputWritesNothingAndKeepsTheWidth) {
  st_.width = 2;
  st_.errlen = 9;
  EXPECT_EQ(run({}, 4), 0);
  EXPECT_TRUE(written().empty());
  EXPECT_EQ(st_.errlen, 0u);
  EXPECT_EQ(st_.width, 2);
}

// Traced: 0x41 gives 0xC1, the first pair 0x28 0xE8 0x01, the second only 0xE8 0x02, and 0x42
// needs 0x29 before its 0xC2.
TEST_F(FrameTest, ShiftCodesAreWrittenOnlyWhenTheWidthChanges) {
  EXPECT_EQ(run({0x41, 0x88, 0xA1, 0x88, 0xA2, 0x42}, 16), 0);
  EXPECT_EQ(written(), (Bytes{0xC1, 0x28, 0xE8, 0x01, 0xE8, 0x02, 0x29, 0xC2}));
  EXPECT_EQ(st_.width, 1);
  // A single byte after double-byte text of an earlier call gets 0x29 first.
  st_.width = 2;
  EXPECT_EQ(run({0x41}, 4), 0);
  EXPECT_EQ(written(), (Bytes{0x29, 0xC1}));
}

// One byte of room takes the shift-in but not the pair. Since width is then already 2, the second
// call on the same character writes the pair alone.
TEST_F(FrameTest, ShiftInThatFitsAloneStaysWrittenAndIsNotRepeated) {
  EXPECT_EQ(run({0x88, 0xA1}, 1), -1);
  EXPECT_EQ(st_.errnum, JOQ_E2BIG);
  EXPECT_EQ(st_.errlen, 2u);
  EXPECT_EQ(st_.width, 2);
  EXPECT_EQ(written(), Bytes{0x28});
  EXPECT_EQ(inLeft_, 2u);  // input stays at the character that failed
  EXPECT_EQ(run({0x88, 0xA1}, 4), 0);
  EXPECT_EQ(written(), (Bytes{0xE8, 0x01}));
}

// The shift-out finds no room, so width must stay 2; changing it early would lose the 0x29 on the
// next call.
TEST_F(FrameTest, NoRoomForASingleByteAfterDoubleBytes) {
  st_.width = 2;
  EXPECT_EQ(run({0x41}, 0), -1);
  EXPECT_EQ(st_.errnum, JOQ_E2BIG);
  EXPECT_EQ(st_.errlen, 1u);
  EXPECT_EQ(st_.width, 2);
  EXPECT_TRUE(written().empty());
}

// The length is the one byte left, not the two that a pair needs, and the 0xC1 of the finished
// character is kept.
TEST_F(FrameTest, LeadByteAtTheEndIsAnIncompleteSequence) {
  EXPECT_EQ(run({0x41, 0x88}, 8), -1);
  EXPECT_EQ(st_.errnum, JOQ_EINVAL);
  EXPECT_EQ(st_.errlen, 1u);
  EXPECT_EQ(inLeft_, 1u);
  EXPECT_EQ(*inPos_, 0x88);
  EXPECT_EQ(written(), Bytes{0xC1});
}

TEST_F(FrameTest, InvalidByteAndSubstitutionsBeforeIt) {
  // 0xA5 has no mapping (substituted, counted); 0x80 is invalid.
  EXPECT_EQ(run({0xA5, 0x80}, 8), -1);
  EXPECT_EQ(st_.errnum, JOQ_EILSEQ);
  EXPECT_EQ(st_.errlen, 1u);
  EXPECT_EQ(st_.substcount, 1);
  // A new Call starts counting at 0, so this returns 2 and not 3.
  EXPECT_EQ(run({0xA5, 0x41, 0xA6}, 8), 2);
  EXPECT_EQ(written(), (Bytes{0x6D, 0xC1, 0x6D}));
}

TEST_F(FrameTest, PairTableListAndArithmetic) {
  // 0x8140 and 0x8144 come from entries, 0x8145 is listed (substituted),
  // 0x8141 misses the run of 0x81, and lead 0x88 has no entries at all.
  EXPECT_EQ(run({0x81, 0x40, 0x81, 0x44, 0x81, 0x45, 0x81, 0x41, 0x88, 0xA1}, 32), 1);
  // The listed pair interrupts the double-byte run: 0x29 0x6D is written, then 0x28 again for the
  // pair after it. The last two pairs come from the arithmetic, 0x81 0x41 as 0xE1 0xA1.
  EXPECT_EQ(written(), (Bytes{0x28, 0x40, 0x40, 0x4B, 0x4B, 0x29, 0x6D, 0x28, 0xE1, 0xA1, 0xE8, 0x01}));
}

// ---- narrow form ----------------------------------------------------------

TEST_F(FrameTest, NarrowFormOpensAndClosesItsControlPairs) {
  Bytes out(32);
  BYTE* pos = out.data();
  DWORD left = 32;
  const BYTE* in = nullptr;
  DWORD inleft = 0;
  // The writers under test use only the output side, so a null input of length 0 is enough.
  Call call(&st_, &in, &inleft, &pos, &left);
  ASSERT_TRUE(putVudDouble(call, 0xB0A1, 2));
  ASSERT_TRUE(putVudNarrow(call, 0xA3C1, 1));
  ASSERT_TRUE(putVudNarrow(call, 0xA3C2, 1));
  ASSERT_TRUE(putVudDouble(call, 0xB0A2, 2));
  ASSERT_TRUE(putVudNarrow(call, 0xA3C3, 1));
  ASSERT_TRUE(putVudSingle(call, 0x25, 1));
  // Until finish runs, Call holds the new output position privately and pos still points to the
  // start.
  call.finish();
  // An ordinary double byte closes the narrow run with 0x30 0xC1, while the single byte at the end
  // closes it with 0x29 alone.
  EXPECT_EQ(Bytes(out.data(), pos), (Bytes{0x28, 0xB0, 0xA1, 0x30, 0xC0, 0xA3, 0xC1, 0xA3, 0xC2, 0x30, 0xC1, 0xB0, 0xA2,
                                           0x30, 0xC0, 0xA3, 0xC3, 0x29, 0x25}));
  EXPECT_EQ(st_.vudmode, 0);
  EXPECT_EQ(st_.width, 1);
}

// Of the two bytes the shift-in takes one, and the opening pair does not fit in the other. The
// failure itself writes pos back, so finish is not called.
TEST_F(FrameTest, NarrowFormThatDoesNotFitKeepsTheShiftIn) {
  Bytes out(2);
  BYTE* pos = out.data();
  DWORD left = 2;
  const BYTE* in = nullptr;
  DWORD inleft = 0;
  Call call(&st_, &in, &inleft, &pos, &left);
  EXPECT_FALSE(putVudNarrow(call, 0xA3C1, 1));
  EXPECT_EQ(st_.errnum, JOQ_E2BIG);
  EXPECT_EQ(st_.errlen, 1u);
  EXPECT_EQ(st_.width, 2);
  EXPECT_EQ(Bytes(out.data(), pos), Bytes{0x28});
}

TEST(FrameNarrowForm, ModeAndCodes) {
  std::array<BYTE, 512> dv{};
  dv[2 * 0x41] = 0xA3;
  dv[2 * 0x41 + 1] = 0xC1;
  dv[2 * 0x0A + 1] = 0x25;  // a high byte of 0 counts as none
  joqext ext{};
  EXPECT_FALSE(narrowForm(&ext));
  ext.specmode = 4;
  EXPECT_TRUE(narrowForm(&ext));
  EXPECT_FALSE(narrowForm(nullptr));
  EXPECT_EQ(vudCode(&ext, 0, 0x41), 0);  // no table attached
  ext.vudmap[0] = dv.data();
  EXPECT_EQ(vudCode(&ext, 0, 0x41), 0xA3C1);
  EXPECT_EQ(vudCode(&ext, 0, 0x0A), 0);
  EXPECT_EQ(vudCode(&ext, 1, 0x41), 0);
}

// ---- substitution modes -----------------------------------------------------

TEST(FrameSubstitution, ModesForSingleAndDoubleBytes) {
  struct Case {
    LONG mode;
    Substitute single, dbl;
  };
  // Modes 4 and 99 have no case of their own and behave like 0. Mode 5 alone treats the two widths
  // differently.
  const Case cases[] = {
      {0, Substitute::Plain, Substitute::Plain},  {1, Substitute::CallerByte, Substitute::CallerByte},
      {2, Substitute::Drop, Substitute::Drop},    {3, Substitute::Fail, Substitute::Fail},
      {4, Substitute::Plain, Substitute::Plain},  {5, Substitute::CallerByte, Substitute::CallerCode},
      {99, Substitute::Plain, Substitute::Plain},
  };
  joqext ext{};
  for (const Case& c : cases) {
    ext.substmode = c.mode;
    EXPECT_EQ(singleByteSubstitute(&ext), c.single) << c.mode;
    EXPECT_EQ(doubleByteSubstitute(&ext), c.dbl) << c.mode;
  }
  EXPECT_EQ(singleByteSubstitute(nullptr), Substitute::Plain);
  BYTE seq[2];
  ext.dbsubst[0] = 0x44;
  ext.dbsubst[1] = 0x45;
  ext.dbsubst[2] = 0x46;  // never more than two bytes
  EXPECT_EQ(callerSequence(&ext, seq), 2u);
  ext.dbsubst[0] = 0;
  EXPECT_EQ(callerSequence(&ext, seq), 0u);
}

// ---- user-character tables ---------------------------------------------------

// A table with class-1 entries 0x41, 0x43 and class-4 entries under first
// bytes 0xF0 (three) and 0xF1 (one).
struct SmallTable {
  // table points into the buffer of entries, so a copied SmallTable would still refer to the
  // entries of its source.
  std::vector<joqudent> entries;
  joqudtbl table{};
  SmallTable() {
    entries = {{1, {0x41}, 1, {0x61}},
               {1, {0x43}, 7, {}},
               {4, {0xF0, 0x40}, 4, {0x80, 0xA1}},
               {4, {0xF0, 0x50}, 4, {0x80, 0xA2}},
               {4, {0xF0, 0x60}, 6, {}},
               {4, {0xF1, 0x40}, 4, {0x81, 0xA1}}};
    table.format = 1;
    // Bits 0 and 3 switch on classes 1 and 4. Their entries are the ranges [0, 2) and [2, 6);
    // inside the second they are sorted by first and then second byte, as the binary search of
    // findDouble needs.
    table.classbits = 0x01 | 0x08;
    table.start[1] = 0;
    table.count[1] = 2;
    table.start[4] = 2;
    table.count[4] = 4;
    table.total = 6;
    table.entries = entries.data();
    table.index[1][0x41] = 0;
    table.index[1][0x43] = 1;
    // An index names the first entry of its byte; the 5 set for 0xF1 also ends the run of 0xF0,
    // which is [2, 5).
    table.index[4][0xF0] = 2;
    table.index[4][0xF1] = 5;
  }
};

TEST(FrameUserTable, LookupsFindEveryEntryAndNothingElse) {
  SmallTable t;
  ASSERT_NE(findSingle(&t.table, 0x41), nullptr);
  EXPECT_EQ(findSingle(&t.table, 0x41)->target[0], 0x61);
  EXPECT_EQ(findSingle(&t.table, 0x43)->kind, 7);
  EXPECT_EQ(findSingle(&t.table, 0x42), nullptr);  // index 0 points at 0x41
  // The search of [2, 5) looks at entry 3 first, so the three bytes test a hit in the middle and
  // one on each side.
  for (BYTE second : {0x40, 0x50, 0x60}) {
    const joqudent* e = findDouble(&t.table, 4, 0xF0, second);
    ASSERT_NE(e, nullptr) << int(second);
    EXPECT_EQ(e->source[1], second);
  }
  // 0x41 falls between 0x40 and 0x50: entry 3 is too high, entry 2 too low, and then the range is
  // empty.
  EXPECT_EQ(findDouble(&t.table, 4, 0xF0, 0x41), nullptr);
  EXPECT_EQ(findDouble(&t.table, 4, 0xF1, 0x40)->target[1], 0xA1);
  EXPECT_EQ(findDouble(&t.table, 4, 0xF2, 0x40), nullptr);
  EXPECT_EQ(findDouble(&t.table, 5, 0xF0, 0x40), nullptr);  // class bit clear
  EXPECT_EQ(entryAction(*findDouble(&t.table, 4, 0xF0, 0x60)), EntryAction::NoMapping);
}

TEST(FrameUserTable, IndexesPointingOutsideTheClassFindNothing) {
  SmallTable t;
  // Class 4 holds entries 2 to 5, so 1 lies before its start and 999 behind its end; both are
  // refused before an entry is read.
  t.table.index[4][0xF3] = 1;  // a class-1 entry
  t.table.index[4][0xF4] = 999;
  EXPECT_EQ(findDouble(&t.table, 4, 0xF3, 0x43), nullptr);
  EXPECT_EQ(findDouble(&t.table, 4, 0xF4, 0x40), nullptr);
  t.table.index[1][0x44] = 999;
  EXPECT_EQ(findSingle(&t.table, 0x44), nullptr);
}

TEST(FrameUserTable, ChoiceOfTheTable) {
  SmallTable merged, system;
  joqext ext{};
  joqaux aux{};
  joqstate st{};
  st.udarea = &aux;
  aux.systbl = &system.table;
  aux.udefctl = JOQ_UDEF_USE;
  EXPECT_EQ(chooseUserTable(st), &system.table);  // no extension attached
  st.ext = &ext;
  ext.udtbl = &merged.table;
  EXPECT_EQ(chooseUserTable(st), &system.table);  // no table mode set
  ext.filemode = 2;
  EXPECT_EQ(chooseUserTable(st), &merged.table);
  ext.filemode = 0;
  aux.udefctl = JOQ_UDEF_UNUSE;
  EXPECT_EQ(chooseUserTable(st), nullptr);
  aux.udefctl = JOQ_UDEF_ONLY;
  EXPECT_FALSE(onlyUserTable(st));
  aux.masterctl = 1;
  EXPECT_TRUE(onlyUserTable(st));
}

// 0 and 8 lie just outside the kinds 1 to 7 that have an action and check the default case.
TEST(FrameUserTable, EntryKinds) {
  const std::pair<BYTE, EntryAction> kinds[] = {
      {0, EntryAction::Invalid},   {1, EntryAction::SingleByte}, {2, EntryAction::SingleByte},
      {3, EntryAction::Kana},      {4, EntryAction::DoubleByte}, {5, EntryAction::ThreeBytes},
      {6, EntryAction::NoMapping}, {7, EntryAction::Delete},     {8, EntryAction::Invalid}};
  for (const auto& [kind, action] : kinds) {
    joqudent e{};
    e.kind = kind;
    EXPECT_EQ(entryAction(e), action) << int(kind);
  }
}

}  // namespace
