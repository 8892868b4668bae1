// The conversion libraries of the engine: which iconv family it binds and
// how EUC is named, the descriptor cache, the fix-ups and single-byte path
// of one run, and the one-per-process rule of the VUD libraries. Each test
// starts and ends without a binding (the bindings are process-wide).
#include "../../../formdef/tests/kanji/fake_product.h"
#include "conversion_fixture.h"

namespace {

using md10_test::Block;
using md10_test::ConversionSession;
using md10_test::FreshConversions;
using md10_test::InstallFolder;
using md10_test::ModulePath;
using md10_test::run;

typedef void (*PairSet)(const char*, int, const char*, int);
typedef void (*PairCounts)(int*, int*);

std::string takeSounds() {
  char buffer[512] = {};
  ZunTestTakeSoundRecord(buffer, sizeof buffer);
  return buffer;
}

class IconvBinding : public FreshConversions {};
class VudLibraries : public FreshConversions {};

TEST_F(IconvBinding, TheProductsConverterUnderItsInstallFolderNamesEucU90) {
  ModulePath path("../formdef_product");
  InstallFolder folder("C:\\KORVEN\\");
  ASSERT_EQ(MdwLoadIconv(), 0);
  EXPECT_TRUE(MdwOutsideIconv());
  HMODULE product = GetModuleHandleA("J9RNICNV");
  ASSERT_NE(product, nullptr);
  EXPECT_EQ(GetModuleHandleA("Q9TVICNV"), nullptr);
  FakeProductLog* log = MdwBindEntry<FakeProductLogFn>(product, "fake_product_log")();
  ConversionSession s(MD_CODE_SJIS, MD_CODE_EUC);
  ASSERT_NE(s.handle(), MdNoConversion());
  EXPECT_STREQ(log->source, "sjis");
  EXPECT_STREQ(log->target, "U90");
  EXPECT_EQ(MdwLoadIconv(), 0);  // bound once
}

TEST_F(IconvBinding, WithoutTheFolderTheFrontEndNamesEucUjis) {
  ASSERT_EQ(MdwLoadIconv(), 0);
  EXPECT_FALSE(MdwOutsideIconv());
  EXPECT_NE(GetModuleHandleA("Q9TVICNV"), nullptr);
  ConversionSession s(MD_CODE_SJIS, MD_CODE_EUC);
  ASSERT_NE(s.handle(), MdNoConversion());
  EXPECT_EQ(run(s.handle(), "\x82\xA0"), "\xA4\xA2");  // "あ" in EUC: the front end converted "ujis"
}

TEST_F(IconvBinding, ALibraryLackingAnEntryIsFreed) {
  ModulePath path("iconv_partial");
  InstallFolder folder("C:\\KORVEN\\");
  EXPECT_EQ(MdwLoadIconv(), -1);
  EXPECT_EQ(GetModuleHandleA("J9RNICNV"), nullptr);
  EXPECT_EQ(GetModuleHandleA("Q9TVICNV"), nullptr);  // no second try for a library that loaded
}

class PairLibrary : public FreshConversions {
 protected:
  void SetUp() override {
    ASSERT_EQ(MdwLoadIconv(), 0);
    HMODULE m = GetModuleHandleA("J9RNICNV");
    ASSERT_NE(m, nullptr);
    set_ = MdwBindEntry<PairSet>(m, "pair_iconv_set");
    counts_ = MdwBindEntry<PairCounts>(m, "pair_iconv_counts");
  }
  void set(const std::string& in, const std::string& out) {
    set_(in.data(), static_cast<int>(in.size()), out.data(), static_cast<int>(out.size()));
  }
  std::pair<int, int> counts() const {
    int opens = 0, closes = 0;
    counts_(&opens, &closes);
    return {opens, closes};
  }

  ModulePath path_{"iconv_pairs"};
  InstallFolder folder_{"C:\\KORVEN\\"};
  PairSet set_ = nullptr;
  PairCounts counts_ = nullptr;
};

TEST_F(PairLibrary, CachedPairsShareOneDescriptorAndOthersCloseWithTheirHandle) {
  {
    ConversionSession a(MD_CODE_SJIS, MD_CODE_EUC);
    ConversionSession b(MD_CODE_SJIS, MD_CODE_EUC);
    ASSERT_NE(a.handle(), MdNoConversion());
    EXPECT_EQ(a.handle()->descriptor, b.handle()->descriptor);
  }
  EXPECT_EQ(counts(), std::make_pair(1, 0));  // closing the handles keeps the descriptor
  ConversionSession again(MD_CODE_SJIS, MD_CODE_EUC);
  EXPECT_EQ(counts(), std::make_pair(1, 0));
  // EUC with VUD is no cached pair: each handle has its own descriptor,
  // closed with it.
  for (int i = 0; i < 3; ++i) {
    ConversionSession vud(MD_CODE_EUC, MD_CODE_VUD);
    ASSERT_NE(vud.handle(), MdNoConversion());
  }
  EXPECT_EQ(counts(), std::make_pair(4, 3));
  again.reopen(MD_CODE_VUD, MD_CODE_SJIS);
  MdwFreeIconvCache();
  EXPECT_EQ(counts(), std::make_pair(5, 5));
}

TEST_F(PairLibrary, AVariantAboveTwoBeepsAndFails) {
  takeSounds();
  ConversionSession s(MD_CODE_SJIS, MD_CODE_VUD, 3);
  EXPECT_EQ(s.handle(), MdNoConversion());
  EXPECT_NE(takeSounds().find("message-beep -1"), std::string::npos);
}

TEST_F(PairLibrary, FourUserAreaCharactersKeepTheirCodesInVud) {
  struct Case {
    std::string in, converterOut, expected;
  } cases[] = {
      {"\xF7\xA7", "\xA2\xCC", "\x76\xA7"},     {"\xF7\xA8", "(\xA2\xE8)", "(\x76\xA8)"},
      {"\xF7\xA9", "(\xA2\xE2)", "(\x76\xA9)"}, {"\xF7\xAA", "\xA2\xE1", "\x76\xAA"},
      {"\xF7\xA6", "\xA2\xCC", "\xA2\xCC"},      // not one of the four
      {"\xF7\xA8", "\xA2\xCC", "\xA2\xCC"},      // another symbol than the one it stands for
      {"\x81\x40", "(\xA2\xE8)", "(\xA2\xE8)"},  // another input
  };
  ConversionSession s(MD_CODE_SJIS, MD_CODE_VUD);
  for (const Case& c : cases) {
    set(c.in, c.converterOut);
    EXPECT_EQ(run(s.handle(), c.in), c.expected) << c.expected;
  }
}

TEST_F(PairLibrary, AVudTargetGetsItsClosingShift) {
  set("", ")");  // the converter's reset sequence
  set("\x82\xA0", "(\xA4\xA2");
  ConversionSession toVud(MD_CODE_SJIS, MD_CODE_VUD);
  EXPECT_EQ(run(toVud.handle(), "\x82\xA0"), "(\xA4\xA2)");
  ConversionSession toSjis(MD_CODE_VUD, MD_CODE_SJIS);
  EXPECT_EQ(run(toSjis.handle(), "\x82\xA0"), "(\xA4\xA2");
}

TEST_F(PairLibrary, OptionOneTakesSingleBytesThroughTheAsciiEbcdicLibrary) {
  set("A", "<A>");
  set("\xC1", "<C1>");
  set("\x30", "<30>");
  for (BYTE variant = 0; variant <= 2; ++variant) {
    ConversionSession toVud(MD_CODE_SJIS, MD_CODE_VUD, variant, 1);
    EXPECT_EQ(run(toVud.handle(), "A"), "\xC1") << int(variant);
    ConversionSession toSjis(MD_CODE_VUD, MD_CODE_SJIS, variant, 1);
    EXPECT_EQ(run(toSjis.handle(), "\xC1"), "A") << int(variant);
    // 0x30 is no character of the EBCDIC tables: the converter takes it.
    EXPECT_EQ(run(toSjis.handle(), "\x30"), "<30>") << int(variant);
    // More than one byte never takes the single-byte path.
    EXPECT_EQ(run(toSjis.handle(), "\xC1\xC1"), "\xC1\xC1") << int(variant);
  }
  ConversionSession without(MD_CODE_SJIS, MD_CODE_VUD, 0, 0);
  EXPECT_EQ(run(without.handle(), "A"), "<A>");
}

TEST_F(PairLibrary, ACharacterTheConverterGaveNoRunForIsTheSubstituteInARun) {
  set("\x81\xA0", "(\xA2\xA2)");           // the display substitute in VUD
  set("AB\x92\xA0", "\xC1\xC2?");          // one byte for the kanji: no run
  set("\x92\xA0\x93\xA0", "(\x50\x51)?");  // a run, then a kanji without one
  ConversionSession s(MD_CODE_SJIS, MD_CODE_VUD);
  const struct {
    std::string display;
    WORD room;
    std::string record;
  } cases[] = {
      {"AB\x92\xA0", 16, "\xC1\xC2(\xA2\xA2)"},
      {"\x92\xA0\x93\xA0", 16, "(\x50\x51\xA2\xA2)"},
      {"AB\x92\xA0", 5, "\xC1\xC2\x40"},  // no room for a run: the record space
  };
  for (const auto& c : cases) {
    Block b(c.display, c.room);
    EXPECT_EQ(MdwConvertToRecord(s.get(), &b.block), 0);
    EXPECT_EQ(b.result(), c.record);
  }
}

TEST_F(VudLibraries, OnlyOneOfTheTwoIsBoundInAProcess) {
  ModulePath path("vud_converter");
  EXPECT_FALSE(MdwVudConverterLoaded());
  ASSERT_EQ(MdwLoadVudDll(MD_VUD_CONVERTER), 0);
  EXPECT_TRUE(MdwVudConverterLoaded());
  EXPECT_NE(GetModuleHandleA("j9nfcnvs"), nullptr);
  EXPECT_EQ(MdwLoadVudDll(MD_VUD_DISPLAY_INFO), 0);
  EXPECT_EQ(GetModuleHandleA("j9nfdsp"), nullptr);
  EXPECT_FALSE(MdwVudDisplayInfoLoaded());
  EXPECT_EQ(MdwFreeVudDll(), 0);
  EXPECT_TRUE(MdwVudConverterLoaded());  // bound for the life of the process
}

TEST_F(VudLibraries, TheDisplayInformationLibraryAnswersTheDoubleByteSpaceAs2121) {
  ModulePath path("vud_converter");  // the converter could load, but the first library bound stays alone
  ASSERT_EQ(MdwLoadIconv(), 0);
  ASSERT_EQ(MdwLoadVudDll(MD_VUD_DISPLAY_INFO), 0);
  EXPECT_EQ(MdwLoadVudDll(MD_VUD_CONVERTER), 0);
  EXPECT_EQ(GetModuleHandleA("j9nfcnvs"), nullptr);
  ConversionSession s(MD_CODE_SJIS, MD_CODE_VUD);
  const std::string kanji = run(s.handle(), "\x92\xA0");  // "(", the VUD pair, ")"
  ASSERT_EQ(kanji.size(), 4u);
  BYTE out[2] = {};
  BYTE kind = 9;
  EXPECT_EQ(MdwVudCharInfo(s.handle(), 0x4040, out, &kind), 0);
  EXPECT_EQ(md10_test::bytes(out, 2), "\x21\x21");
  EXPECT_EQ(kind, 0);
  const WORD code = static_cast<WORD>(static_cast<BYTE>(kanji[1]) << 8 | static_cast<BYTE>(kanji[2]));
  EXPECT_EQ(MdwVudCharInfo(s.handle(), code, out, &kind), 0);
  EXPECT_EQ(md10_test::bytes(out, 2), "\x92\xA0");
  EXPECT_EQ(MdwVudCharInfo(s.handle(), 0xFFFF, out, &kind), -1);
}

TEST_F(VudLibraries, WrappersDoNothingWithoutTheConverterAndIsSubstitutedNamesTheWhiteSquare) {
  MdConversionRun r{nullptr, nullptr, 0, 0, 7};
  EXPECT_EQ(MdwXcnvJeOpen(0), 0);
  EXPECT_EQ(MdwXcnvEjConv(&r), 0);
  EXPECT_EQ(r.outputLength, 7);
  EXPECT_EQ(MdwXcnvEjClose(), 0);
  EXPECT_EQ(MdwIsSubstituted(0x4142, 0x81A0, MD_TO_SJIS), 1);
  EXPECT_EQ(MdwIsSubstituted(0xA2A2, 0x81A0, MD_TO_SJIS), 0);
  EXPECT_EQ(MdwIsSubstituted(0x8140, 0xA2A2, MD_TO_EUC), 1);
  EXPECT_EQ(MdwIsSubstituted(0x81A0, 0xA2A2, MD_TO_EUC), 0);
  EXPECT_EQ(MdwIsSubstituted(0x8140, 0x81A0, MD_TO_EUC), 0);
}

TEST(ConversionBuffer, GrowsOnlyAndFailsCleanly) {
  BYTE* small = MdwConversionBuffer(64);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(MdwConversionBuffer(32), small);
  BYTE* large = MdwConversionBuffer(4096);
  ASSERT_NE(large, nullptr);
  large[4095] = 1;
  ZunTestFailCall("HeapAlloc", 1, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(MdwConversionBuffer(8192), nullptr);
  ZunTestClearFailures();
  ASSERT_NE(MdwConversionBuffer(16), nullptr);  // forgotten, then made anew
  MdwFreeConversionBuffer();
}

}  // namespace
