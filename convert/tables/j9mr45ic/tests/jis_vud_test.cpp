// J9MR45IC through the front end: JIS into VUD and back in the three JIS
// forms, the designations and shifts across calls, the kanji rows, the
// user rows written as computed bytes, the EBCDIC kana, failures, and the
// paths from JIS through VUD checked against the C library's ISO-2022-JP.
#include <vector>

#include "joq_cases.h"

using namespace joqtest;
using namespace std::string_literals;

namespace {

TEST(JisVud, IntoVud) {
  expectCases({
      {"VUDCOREASCII", "JISKANA7", "\x1B$B0!AB\x1B(BA", "\x28\xB0\xA1\xC1\xC2\x29\xC1", 0},
      {"VUDCOREASCII", "JISKANA7", "\x1B$B}u0!!!}v", "\x6D\x28\xB0\xA1\x40\x40\x29\x6D", 2},
      {"VUDAUGASCII", "JISKANA7", "\x1B$B}u0!!!}v", "\x28\xFD\xF5\xB0\xA1\x40\x40\xFD\xF6\x29", 0},
      {"VUDCOREASCII", "JISKANA7", "\x0E\x31\x0F\x41", "\x81\xC1", 0},
      {"VUDCOREASCII", "JISKANA", "\x1B(I1\x1B(BA", "\x81\xC1", 0},
      {"VUDCOREASCII", "JISKANA", "\x0E\x41\x0F", "\x0E\xC1\x0F", 0},
      {"VUDCOREASCII", "JISKANA7", "\x0F\x41\x0E\x60", "\x0F\xC1\x6D", 1},
      {"VUDCOREKANA", "JISKANA8", "\xB1\x1B(JA", "\x81\xC1", 0},
      {"VUDCOREASCII", "JISKANA8", "\xB1", "\x6D", 1},
      {"VUDCOREASCII", "JISKANA7", "\x1B$B\x1B(B", "", 0},
      // The exchanged kanji keep their 1978 places.
      {"VUDCOREASCII", "JISKANA7", "\x1B$BrM03", "\x28\xB0\xB3\xF2\xCD\x29", 0},
  });
}

TEST(JisVud, OutOfVud) {
  expectCases({
      {"JISKANA7", "VUDCOREASCII", "\xC1\x28\xA4\xA2\x29\xC1", "\x41\x1B$B\x24\x22\x1B(J\x41", 0},
      {"JISKANA7", "VUDCOREASCII", "\x28\x40\x40", "\x1B$B!!\x1B(J", 0},
      {"JISKANA8", "VUDCOREASCII", "\x28\x40\x40", "\x1B$B!!\x1B(J", 0},
      {"JISKANA", "VUDCOREASCII", "\x28\x40\x40", "\x1B$B!!\x1B(J", 0},
      // The user rows 0x80-0x98 leave as computed bytes; 0x99-0xA0 are substituted.
      {"JISKANA7", "VUDCOREASCII", "\x28\x80\xA1\x98\xFE\x99\xA1", "\x1B$B\x7F\x21\x97\x7E\x1B(J\x5F", 1},
      {"JISKANA7", "VUDCOREKANA", "\x81\xC1", "\x0E\x31\x0F\x41", 0},
      {"JISKANA8", "VUDCOREKANA", "\x81", "\xB1", 0},
      {"JISKANA", "VUDCOREKANA", "\x81\xC1", "\x1B(I1\x1B(JA", 0},
      {"JISKANA7", "VUDCOREKANA", "\x28\xB0\xA1\x29\x81", "\x1B$B0!\x1B(J\x0E\x31\x0F", 0},
      {"JISKANA7", "VUDCOREASCII", "\x28\x30\xFE\x00\x02\xAA\xBB\x30\x41"s, "\x5F\x5F", 2},
      {"JISKANA7", "VUDCOREASCII", "\x28\x7A\xB8", "\x5F", 1},
      {"JISKANA7", "VUDCOREASCII", "\x28\xB0\xB3", "\x1B$BrM\x1B(J", 0},
  });
}

// JIS X 0208 through VUD: every kanji of the C library's ISO-2022-JP comes
// back in every JIS form, and JIS to VUD to EUC is the C library's EUC-JP.
TEST(JisVud, EveryKanjiThroughVudAndOnToEuc) {
  Bytes jis, euc;
  for (int l = 0x21; l <= 0x7E; ++l) {
    for (int t = 0x21; t <= 0x7E; ++t) {
      const Bytes code{static_cast<char>(l), static_cast<char>(t)};
      Bytes e;
      if (glibc("EUC-JP", "ISO-2022-JP", "\x1B$B" + code + "\x1B(B", &e) && e.size() == 2) {
        jis += code;
        euc += e;
      }
    }
  }
  ASSERT_EQ(jis.size(), 2u * 6879);
  const Bytes text = "\x1B$B" + jis + "\x1B(J";
  for (const char* vud : {"VUDCOREJAPANESE", "VUDAUGJAPANESE"}) {
    const Step v = convert(vud, "JISKANA7", text);
    ASSERT_EQ(v.result, 0) << vud;
    for (const char* form : {"JISKANA7", "JISKANA8", "JISKANA"}) {
      const Step back = convert(form, vud, v.out);
      EXPECT_EQ(back.result, 0) << vud << " " << form;
      EXPECT_TRUE(back.out == text) << vud << " " << form;
    }
    const Step e = convert("UJIS", vud, v.out);
    EXPECT_TRUE(e.out == euc) << vud;
  }
}

TEST(JisVud, FailuresStopAtTheCharacter) {
  expectStops<Failure>({
      {"VUDCOREASCII", "JISKANA8", "\x1B(BA", 8, 42, 3, 0, ""},
      {"VUDCOREASCII", "JISKANA7", "\x1B(I", 8, 42, 3, 0, ""},
      {"VUDCOREASCII", "JISKANA7", "\x1B$B\x0A\x41", 8, 42, 2, 3, ""},
      {"VUDCOREASCII", "JISKANA7", "\x1B$B0!\x0A", 8, 22, 1, 5, "\x28\xB0\xA1"},
      {"VUDCOREASCII", "JISKANA7", "\x1B$", 8, 22, 2, 0, ""},
      {"VUDCOREASCII", "JISKANA7", "\x1B&@B", 8, 22, 4, 0, ""},
      {"VUDCOREASCII", "JISKANA7", "\x1B&A\x1B$B", 8, 42, 6, 0, ""},
      {"VUDCOREASCII", "JISKANA7", "\xC1", 8, 42, 1, 0, ""},
      {"VUDCOREASCII", "JISKANA7", "\x1B$B0!", 1, 7, 2, 3, "\x28"},
      {"JISKANA7", "VUDCOREASCII", "\x28\x41\x41", 8, 42, 2, 1, ""},
      {"JISKANA7", "VUDCOREASCII", "\x28\xA1\xA1", 8, 42, 2, 1, ""},
      {"JISKANA7", "VUDCOREASCII", "\x28\xA4", 8, 22, 1, 1, ""},
      {"JISKANA7", "VUDCOREASCII", "\x28\x30\xFE\x00\x02\xAA"s, 8, 22, 5, 1, ""},
      {"JISKANA7", "VUDCOREASCII", "\x28\xB0\xA1", 4, 7, 2, 1, "\x1B$B"},
  });
  // The states carry across calls: the designation of one call governs the next.
  Descriptor d("VUDCOREASCII", "JISKANA7");
  EXPECT_EQ(hex(step(d.get(), "\x1B$B", 8).out), "");
  EXPECT_EQ(hex(step(d.get(), "0!", 8).out), "28 B0 A1");
  Descriptor back("JISKANA7", "VUDCOREASCII");
  EXPECT_EQ(hex(step(back.get(), "\x28\xB0\xA1", 4).out), "1B 24 42");
  EXPECT_EQ(hex(step(back.get(), "\xB0\xA1", 8).out), "30 21");
}

// The caller's substitutes: 0x40 both ways, 0x4445 into VUD and 0x222E out of it.
constexpr Substitutes kSubstitutes{0x40, {0x44, 0x45}, 0x40, {0x22, 0x2E}};

TEST(JisVud, ExtendedRoutines) {
  expectExtended(
      kSubstitutes,
      {
          {"VUDCOREASCII", "JISKANA7", 0, 4, "AB\x1B$B0!\x1B(B\x0D",
           "\x28\x30\xC0\xA3\xC1\xA3\xC2\x30\xC1\xB0\xA1\x29\x0D", 0},
          {"VUDCOREASCII", "JISKANA7", 0, 4, "\x0E\x31\x0F", "\x28\x30\xC0\xA5\xA2", 0},
          {"VUDCOREASCII", "JISKANA8", 0, 4, "\xB1", "\x28\x30\xC0\xA5\xA2", 0},
          {"VUDCOREASCII", "JISKANA", 0, 4, "\x0E\x31\x0F", "\x0E\x28\x30\xC0\xA3\xB1\x29\x0F", 0},
          {"VUDCOREASCII", "JISKANA7", 2, 0, "\x1B$B}u0!", "\x28\xB0\xA1", 1},
          {"VUDCOREASCII", "JISKANA7", 5, 0, "\x1B$B}u0!", "\x28\x44\x45\xB0\xA1", 1},
          {"VUDCOREASCII", "JISKANA7", 1, 0, "A\x1B$B}u", "\xC1\x40", 1},
          {"VUDCOREASCII", "JISKANA7", 0, 4, "\x1B$B}u0!", "\x28\x30\xC0\xA1\xB2\x30\xC1\xB0\xA1", 1},
          {"VUDCOREASCII", "JISKANA7", 5, 4, "A\x1B$B}u0!", "\x28\x30\xC0\xA3\xC1\x30\xC1\x44\x45\xB0\xA1", 1},
          {"JISKANA7", "VUDCOREASCII", 0, 4, "\x28\x30\xC0\xA3\xC1\x40\x40\x30\xC1\xA3\xC1", "\x41\x20\x1B$B#A", 0},
          {"JISKANA7", "VUDCOREASCII", 0, 4, "\x28\x30\xC0\xA5\xA2\xA5\xA4", "\x0E\x31\x32", 0},
          {"JISKANA8", "VUDCOREASCII", 0, 4, "\x28\x30\xC0\xA5\xA2\xA5\xA4", "\xB1\xB2", 0},
          {"JISKANA", "VUDCOREASCII", 0, 4, "\x28\x30\xC0\xA5\xA2\xA5\xA4", "\x1B(I12", 0},
          {"JISKANA7", "VUDCOREASCII", 2, 0, "\x28\x7A\xB8\xB0\xA1", "\x1B$B0!", 1},
          {"JISKANA7", "VUDCOREASCII", 5, 0, "\x28\x7A\xB8", "\x1B$B\x22\x2E", 1},
          {"JISKANA7", "VUDCOREASCII", 0, 0, "\x28\x80\xA1", "\x1B$B\x7F\x21", 0},
      });
}

// Sets fields of a descriptor's state before a call.
void setState(joqdesc cd, const std::function<void(joqstate&)>& set) {
  auto* st = static_cast<joqstate*>(GlobalLock(static_cast<HGLOBAL>(cd)));
  set(*st);
  GlobalUnlock(static_cast<HGLOBAL>(cd));
}

// The kanji designation by kanjiesc, the Roman designation that does not
// fit in single-byte mode, and the je routines' substitution list.
TEST(JisVud, DesignationsAndTheSubstitutionLists) {
  const struct {
    const char* to;
    const char* from;
    LONG kanjiesc;
    LONG jisstate;
    Bytes in;
    DWORD room;
    LONG result;
    Bytes out;
    LONG error = 0;
    DWORD errlen = 0;
  } cases[] = {
      // kanjiesc 0: no designation, yet the kanji state is entered.
      {"JISKANA7", "VUDCOREASCII", 0, 1, "\x28\xA4\xA2\x29\xC1", 16, 0, "\x24\x22\x1B(J\x41"},
      {"JISKANA8", "VUDCOREASCII", 0, 1, "\x28\xA4\xA2\x29\xC1", 16, 0, "\x24\x22\x1B(J\x41"},
      {"JISKANA", "VUDCOREASCII", 0, 1, "\x28\xA4\xA2\x29\xC1", 16, 0, "\x24\x22\x1B(J\x41"},
      {"JISKANA7", "VUDCOREASCII", 2, 1, "\x28\xA4\xA2\xA4\xA4", 16, 0, "\x1B&@\x1B$B\x24\x22\x24\x24"},
      {"JISKANA", "VUDAUGASCII", 2, 1, "\x28\xA4\xA2", 16, 0, "\x1B&@\x1B$B\x24\x22"},
      // A Roman byte in kanji state: ESC ( J needs 3 bytes of room.
      {"JISKANA7", "VUDCOREASCII", 1, 5, "\xC1", 2, -1, "", 7, 1},
      {"JISKANA7", "VUDCOREASCII", 1, 5, "\xC1", 4, 0, "\x1B(J\x41"},
      // The core list holds 0x7AB8; the augmented routines reach it through
      // their own list (empty here) and then as a code below 0xA1.
      {"JISKANA7", "VUDCOREASCII", 1, 5, "\x28\x7A\xB8", 16, 1, "\x1B(J\x5F"},
      {"JISKANA7", "VUDCOREASCII", 1, 5, "\x28\x7A\xB8", 2, -1, "", 7, 2},
      {"JISKANA7", "VUDAUGASCII", 1, 1, "\x28\x7A\xB8\xB0\xA1", 16, 1, "\x5F\x1B$B\x30\x21"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " to " + c.to + ": " + hex(c.in));
    Descriptor d(c.to, c.from);
    setState(d.get(), [&](joqstate& st) {
      st.kanjiesc = c.kanjiesc;
      st.jisstate = c.jisstate;
    });
    const Step s = step(d.get(), c.in, c.room);
    EXPECT_EQ(s.result, c.result);
    EXPECT_EQ(hex(s.out), hex(c.out));
    if (c.result < 0) {
      EXPECT_EQ(s.error, c.error);
      EXPECT_EQ(errlenOf(d.get()), static_cast<LONG>(c.errlen));
    }
  }
}

// The caller's single-byte substitute as a kana (sbmode 3), and user entries
// of kinds 6 and 7 for a double-byte code.
TEST(JisVud, KanaSubstituteAndUserEntriesThatRefuseOrDrop) {
  const struct {
    const char* to;
    LONG jisstate;
    DWORD room;
    LONG result;
    Bytes out;
    DWORD consumed;
  } kanaCases[] = {
      {"JISKANA7", 5, 16, 1, "\x1B(J\x0E\x31", 3},
      {"JISKANA", 5, 16, 1, "\x1B(I\x31", 3},
      {"JISKANA8", 5, 16, 1, "\x1B(J\x31", 3},
      {"JISKANA", 5, 2, -1, "", 1},  // ESC ( I does not fit: the shift-in is consumed
  };
  for (const auto& c : kanaCases) {
    SCOPED_TRACE(c.to + std::string(" room ") + std::to_string(c.room));
    Extended d(c.to, "VUDCOREASCII", [](joqext& x) {
      x.substmode = 1;
      x.sbmode = 3;
      x.sbsubst = 0x31;
    });
    setState(d.get(), [&](joqstate& st) { st.jisstate = c.jisstate; });
    const Bytes in = "\x28\x7A\xB8";
    const Step s = step(d.get(), in, c.room);
    EXPECT_EQ(s.result, c.result);
    EXPECT_EQ(hex(s.out), hex(c.out));
    EXPECT_EQ(in.size() - s.inLeft, c.consumed);
    if (c.result < 0) {
      EXPECT_EQ(s.error, JOQ_E2BIG);
      EXPECT_EQ(errlenOf(d.get()), 2);
    }
  }
  expectExtended(kSubstitutes,
                 {
                     {"JISKANA7", "VUDCOREASCII", 0, 0, "\x28\xB0\xA1\xB0\xA2", "\x1B$B\x30\x22", 0},
                     {"JISKANA8", "VUDAUGASCII", 0, 0, "\x28\xB0\xA1", "", 0},
                     {"JISKANA7", "VUDCOREASCII", 0, 0, "\x28\xB0\xA2\xB0\xA3", "\x1B$B\x30\x22", -1, 50, 2},
                 },
                 {{4, {0xB0, 0xA1}, 7, {0}}, {4, {0xB0, 0xA3}, 6, {0}}});
}

// A kana byte of class 2 goes out in the kana mode with its top bit cleared,
// its map not tested for 0xFF: with a map of 0xFF it becomes 0x7F, not a
// substitute. The routine is called with a state of its own maps.
TEST(JisVud, KanaBytesAreNotTestedForAMissingMapping) {
  using Routine = LONG (*)(joqstate*, const BYTE**, DWORD*, BYTE**, DWORD*);
  HMODULE library = LoadLibraryA("J9MR45IC");
  ASSERT_NE(library, nullptr);
  for (const char* name : {"joqbjcj7", "joqbjcji", "joqbjcj8"}) {
    SCOPED_TRACE(name);
    const auto routine = bind<Routine>(library, name);
    ASSERT_NE(routine, nullptr);
    std::vector<BYTE> classes(512, 0), map(256, 0xFF), pairs(4096, 0);
    classes[2 * 0x81] = 2;  // a kana byte
    classes[2 * 0xC1] = 1;
    map[0xC1] = 0x41;
    joqstate st{};
    st.clsmap[0] = classes.data();
    st.sbmap[0] = map.data();
    st.pairtbl = pairs.data();
    st.substbyte = 0x5F;
    st.width = 1;
    st.jisstate = 1;
    st.kanjiesc = 1;
    st.jisfinal = 'J';
    const BYTE text[] = {0x81, 0xC1};
    const BYTE* in = text;
    DWORD inLeft = sizeof text;
    BYTE buffer[16] = {};
    BYTE* out = buffer;
    DWORD outLeft = sizeof buffer;
    const LONG result = routine(&st, &in, &inLeft, &out, &outLeft);
    const Bytes written(reinterpret_cast<const char*>(buffer), static_cast<size_t>(out - buffer));
    if (std::string(name) == "joqbjcj8") {
      // The 8-bit form writes kana as Roman bytes through the map: 0xFF is
      // no mapping there, and the byte is substituted.
      EXPECT_EQ(result, 1);
      EXPECT_EQ(hex(written), hex("\x5F\x41"));
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(hex(written), hex(std::string(name) == "joqbjcj7" ? "\x0E\x7F\x0F\x41" : "\x1B(I\x7F\x1B(J\x41"));
    }
  }
  FreeLibrary(library);
}

}  // namespace
