// The embedding settings in the registry (list, store, delete) and the
// setting classes with their merge rule.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "embed_fixtures.h"

namespace {

using embed::Recorder;
using fonts::font;
using fonts::sjis;

// Stores, lists and deletes settings through RegQvfFontEmbedInfo, EnumQvfFontEmbedInfo and
// DelQvfFontEmbedInfo, then exercises the in-memory list COptEmbedInfoMng with its COptEmbedInfo
// elements. The registry tests share one key under HKEY_LOCAL_MACHINE, so each starts with
// removeStore or emptyStore and sees nothing of the others. Listed settings arrive in a Recorder,
// whose callback copies the texts and supplies the answers. The structure returned by info points
// into three static strings: it is good until the next call of info, also one made through store,
// and two of them must not be held together.
EMBEDINFO info(const std::string& name, const std::string& fontPath, const std::string& eudcPath, int order = 0) {
  static std::string keep[3];
  keep[0] = name, keep[1] = fontPath, keep[2] = eudcPath;
  return EMBEDINFO{keep[0].data(), nullptr, keep[1].data(), keep[2].data(), order};
}

// Uses an EUDC file that the registration accepts, so a failure comes from the name or the font
// path under test. It calls info and so overwrites the texts of a structure made earlier.
int store(const std::string& name, const std::string& fontPath, int order = 0) {
  EMBEDINFO i = info(name, fontPath, font("eudc.tte"), order);
  return RegQvfFontEmbedInfo(&i);
}

// Both constants are the names that the fixture fonts carry themselves. Registration compares them
// with the file and refuses another name with -10.
const std::string kMincho = sjis("請求書明朝");
const std::string kSecondMember = sjis("帳票ゴシック二");

TEST(EmbedSettings, StoreListAndDelete) {
  embed::removeStore();
  // The order 5 is wrong on purpose: the file is a single font, and 0 must be stored. The next
  // call passes 0 for a collection member whose order is 2.
  ASSERT_EQ(store(kMincho, font("japanese_english.ttf"), 5), 0);
  ASSERT_EQ(store(kSecondMember, font("members3.ttc")), 0);
  ASSERT_EQ(store("Plain Family Full", font("english_only.ttf")), 0);

  // The values as the registry holds them: strings of the path's length
  // without a terminator, the order a 32-bit number found from the file.
  const embed::Value path = embed::storedValue(kSecondMember, "FontPath");
  EXPECT_EQ(path.type, REG_SZ);
  EXPECT_EQ(path.bytes, font("members3.ttc"));
  const embed::Value eudc = embed::storedValue(kSecondMember, "EUDCPath");
  EXPECT_EQ(eudc.type, REG_SZ);
  EXPECT_EQ(eudc.bytes, font("eudc.tte"));
  EXPECT_EQ(embed::storedOrder(kSecondMember), DWORD(embed::oracleMember(font("members3.ttc"), kSecondMember, 3)));
  // The literal backs up the script's answer. Had the script found no such member, its -1 would
  // have become 0xFFFFFFFF in the cast and failed the comparison above.
  EXPECT_EQ(embed::storedOrder(kSecondMember), 2u);
  EXPECT_EQ(embed::storedOrder(kMincho), 0u);  // a single font, whatever the structure said

  struct Case {
    const char* what;
    const char* fontName;
    // The last answer is repeated when the list runs out, so {1} keeps the enumeration going
    // through all three fonts.
    std::vector<int> answers;
    size_t calls;
  } cases[] = {
      {"every font while the callback answers 1", nullptr, {1}, 3},
      {"0 on the first call stops", nullptr, {0}, 1},
      {"a font that is not stored", "Not Stored", {1}, 0},
      {"one stored font", "Plain Family Full", {1}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder r;
    r.answers = c.answers;
    // The result is 0 in each row: neither a callback that stops with 0 nor a font name that is
    // not stored counts as a failure.
    EXPECT_EQ(EnumQvfFontEmbedInfo(c.fontName, Recorder::record, &r), 0);
    EXPECT_EQ(r.seen.size(), c.calls);
    for (const embed::Seen& s : r.seen) {
      // The enumeration hands over no replacement name; the pointer is null, not an empty text.
      EXPECT_TRUE(s.repNull);
      EXPECT_EQ(s.eudcPath, font("eudc.tte"));
      if (s.fontName == kSecondMember) {
        EXPECT_EQ(s.order, 2);
      }
      if (c.fontName) {
        EXPECT_EQ(s.fontName, c.fontName);
      }
    }
  }

  // Deletes the settings but keeps the key above them, which is why it can still be opened and
  // enumerated below.
  EXPECT_EQ(DelQvfFontEmbedInfo(), 0);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, TTEM_EMBED_INFO_KEY, 0, KEY_READ, &key), ERROR_SUCCESS);
  // Starts at a value that cannot pass, so a failed query is not taken for an empty key.
  DWORD subkeys = 99;
  RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr);
  RegCloseKey(key);
  EXPECT_EQ(subkeys, 0u);
  EXPECT_TRUE(embed::enumerated().empty());
}

// A path stored with all 260 bytes comes back whole and terminated.
TEST(EmbedSettings, FullLengthPathsReadBackTerminated) {
  embed::emptyStore();
  // Three bytes of drive and root plus 257 letters make exactly 260.
  const std::string fontPath = "C:\\" + std::string(257, 'f');
  const std::string eudcPath = "D:\\" + std::string(257, 'e');
  // Written directly, since registration would look for these files and refuse them.
  embed::storeRaw("Long", fontPath, eudcPath, 0);
  Recorder r;
  ASSERT_EQ(EnumQvfFontEmbedInfo("Long", Recorder::record, &r), 0);
  ASSERT_EQ(r.seen.size(), 1u);
  // The recorder reads the path up to its zero byte, so a missing terminator would show up here as
  // a different text.
  EXPECT_EQ(r.seen[0].fontPath, fontPath);
  EXPECT_EQ(r.seen[0].eudcPath, eudcPath);
}

TEST(EmbedSettings, FailuresAndTheirMessages) {
  const std::string text = fonts::output("not-a-font.ttf");
  fonts::writeBytes(text, "plain text, no font\n");
  const std::string missing = fonts::output("missing.tte");
  // One byte more than the longest path that reads back whole in the test above.
  const std::string longPath = std::string(261, 'p');
  // The denied path is the setting's own subkey and begins with the name of the root, which the
  // registry calls take as a handle instead.
  const std::string denied = "HKEY_LOCAL_MACHINE\\" TTEM_EMBED_INFO_KEY "\\" + kMincho;
  struct Case {
    const char* what;
    // Run inside the loop, after the store has been emptied, so that no case depends on the one
    // before it.
    std::function<int()> call;
    int result;
    std::string message;
  } cases[] = {
      {"no structure", [] { return RegQvfFontEmbedInfo(nullptr); }, -1, sjis("lpEmbedInfo構造体がNULLです")},
      {"a 261-byte font path, before any file is looked at",
       [&] {
         // The EUDC file is missing as well, but -17 must win over -12: the lengths are checked
         // before the disk is touched.
         EMBEDINFO i = info(kMincho, longPath, missing);
         return RegQvfFontEmbedInfo(&i);
       },
       -17, sjis("フォント/外字ファイルパスの大きさが制限値を超えています")},
      {"no EUDC path",
       [&] {
         EMBEDINFO i = info(kMincho, font("japanese_english.ttf"), "");
         // The null is set afterwards because info takes strings, which cannot be built from a
         // null pointer.
         i.lpszEudcPath = nullptr;
         return RegQvfFontEmbedInfo(&i);
       },
       -17, sjis("フォント/外字ファイルパスが指定されていません")},
      {"EUDC file missing",
       [&] {
         EMBEDINFO i = info(kMincho, font("japanese_english.ttf"), missing);
         return RegQvfFontEmbedInfo(&i);
       },
       -12, sjis("エラー: 外字フォントファイルが存在しないか、アクセス権がありません")},
      {"EUDC file of another name",
       [&] {
         // The EUDC file is held to the same font name: this one is called "Plain Family Full",
         // not 請求書明朝.
         EMBEDINFO i = info(kMincho, font("japanese_english.ttf"), font("english_only.ttf"));
         return RegQvfFontEmbedInfo(&i);
       },
       -10, sjis("エラー: フォント名が一致しません")},
      {"EUDC file a collection",
       [&] {
         EMBEDINFO i = info(kMincho, font("japanese_english.ttf"), font("members3.ttc"));
         return RegQvfFontEmbedInfo(&i);
       },
       -13, sjis("エラー: フォント名が取得できません")},
      {"no font name", [&] { return store("", font("japanese_english.ttf")); }, -1,
       sjis("エラー: パラメータ設定が不正です")},
      {"font file missing", [&] { return store(kMincho, missing); }, -9,
       sjis("エラー: フォントファイルが存在しないか、アクセス権がありません")},
      {"not a font", [&] { return store(kMincho, text); }, -10, sjis("エラー: 不正なフォントファイルです")},
      {"a collection without that name", [&] { return store(kMincho, font("members3.ttc")); }, -10,
       sjis("エラー: TrueTypeコレクションファイル中に指定された名前のフォントは存在しません")},
      {"the key denied",
       [&] {
         ZunTestDenyRegistryKey(denied.c_str(), TRUE);
         const int result = store(kMincho, font("japanese_english.ttf"));
         // Lifted before the result is returned, since the denial would otherwise outlast this
         // case and block later ones.
         ZunTestDenyRegistryKey(denied.c_str(), FALSE);
         return result;
       },
       -4, sjis("エラー: RegCreateKeyEx実行エラーが発生しました")},
      {"a value longer than a path",
       [] {
         embed::storeRaw("Too Long", std::string(300, 'x'), "e", 0);
         // Passing no recorder works because the enumeration fails on the 300-byte value before it
         // calls back; the callback itself would use the null pointer.
         return EnumQvfFontEmbedInfo("Too Long", Recorder::record, nullptr);
       },
       -5, sjis("エラー: RegQueryValueEx実行エラーが発生しました")},
      {"the callback fails",
       [] {
         // Neither "f" nor "e" is a font file. Enumeration reports what is stored and does not
         // look at the files.
         embed::storeRaw("Stored", "f", "e", 0);
         Recorder r;
         r.answers = {-3};
         return EnumQvfFontEmbedInfo(nullptr, Recorder::record, &r);
       },
       -14, sjis("エラー: コールバック関数内でエラーが発生しました")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    embed::emptyStore();
    EXPECT_EQ(c.call(), c.result);
    EXPECT_TRUE(fonts::logged(c.message));
    // For the two path errors, the message about a missing EUDC file would mean that the files had
    // been looked at first.
    EXPECT_FALSE(fonts::logged(sjis("エラー: 外字フォントファイルが存在しないか")) && c.result == -17);
    // The rows with -5 and -14 store a setting themselves. In the others the refused call must
    // have left nothing behind.
    if (c.result != -5 && c.result != -14) {
      EXPECT_TRUE(embed::enumerated().empty());
    }
  }
}

TEST(EmbedSettings, WithoutTheKey) {
  embed::removeStore();
  // A missing key is an error, -4. An existing key without settings enumerates with 0 and no
  // calls.
  EXPECT_EQ(DelQvfFontEmbedInfo(), -4);
  EXPECT_EQ(EnumQvfFontEmbedInfo(nullptr, Recorder::record, nullptr), -4);
  EXPECT_TRUE(fonts::logged(sjis("エラー: レジストリオープン(RegOpenKeyEx)エラーが発生しました")));
}

// A setting of the list classes from its four texts.
void fill(COptEmbedInfo& s, const char* name, const char* rep, const char* path, const char* eudc, int order = 0) {
  // Null leaves a text unset, while an empty text is set as a value. The tests below depend on the
  // difference, since a setting with an unset text cannot be duplicated.
  if (name) s.SetFontName(name, 0, 0);
  if (rep) s.SetRepName(rep, 0, 0);
  if (path) s.SetFontPath(path, 0, 0);
  if (eudc) s.SetEudcPath(eudc, 0, 0);
  s.SetTtcOrder(order);
}

std::vector<std::string> names(COptEmbedInfoMng& list) {
  std::vector<std::string> out;
  // Needs a font name in each element, because the string is built straight from the returned
  // pointer.
  for (int i = 0; i < list.GetSize(); ++i) out.push_back(list.GetInfo(i)->GetFontName());
  return out;
}

TEST(EmbedSettingsList, SettersAndDuplicate) {
  COptEmbedInfo s;
  EXPECT_EQ(s.GetFontName(), nullptr);
  EXPECT_EQ(s.SetFontName(nullptr, 104, 7), -1);
  EXPECT_TRUE(fonts::loggedCode(sjis("セットするデータがNULLです"), -1));
  EXPECT_EQ(s.SetFontName("", 0, 0), 0);  // the empty text is a value
  EXPECT_STREQ(s.GetFontName(), "");
  COptEmbedInfo copy;
  EXPECT_EQ(s.Duplicate(&copy, 0, 0), -1);  // no replacement name
  fill(s, "A", "B", "p", "e", 3);
  ASSERT_EQ(s.Duplicate(&copy, 0, 0), 0);
  EXPECT_STREQ(copy.GetRepName(), "B");
  EXPECT_EQ(copy.GetTtcOrder(), 3);
  EXPECT_NE(copy.GetFontPath(), s.GetFontPath());  // owned texts
  EXPECT_EQ(s.Clear(), 0);
  EXPECT_EQ(s.GetEudcPath(), nullptr);
  // Still readable after the source was cleared, so the copy does not borrow the source's memory.
  EXPECT_STREQ(copy.GetEudcPath(), "e");
}

TEST(EmbedSettingsList, MergeRule) {
  qalg::clearOperationLog();
  COptEmbedInfoMng list;
  // Without a font name: the collection's member of the TTC order names it.
  COptEmbedInfo fromFile;
  // Order 2 picks the second member of the collection, and its name becomes both the font name and
  // the replacement name.
  fill(fromFile, nullptr, nullptr, font("members3.ttc").c_str(), font("eudc.tte").c_str(), 2);
  ASSERT_EQ(list.AddInfo(&fromFile, 0, 0), 0);
  ASSERT_EQ(list.GetSize(), 1);
  EXPECT_EQ(list.GetInfo(0)->GetFontName(), kSecondMember);
  EXPECT_EQ(list.GetInfo(0)->GetRepName(), kSecondMember);

  COptEmbedInfo other;
  fill(other, "Other", "Other", "", "");
  ASSERT_EQ(list.AddInfo(&other, 0, 0), 0);
  // Update only, nothing matches: nothing changes.
  COptEmbedInfo unknown;
  fill(unknown, "Unknown", "R", "", "");
  // The second argument 1 asks for an update only. Finding nothing to update is still a success,
  // so the result does not tell whether anything changed.
  EXPECT_EQ(list.AddInfo(&unknown, 1, 0), 0);
  EXPECT_EQ(names(list), (std::vector<std::string>{kSecondMember, "Other"}));
  // A setting without an EUDC path cannot be copied: the list stays as it was.
  COptEmbedInfo noEudc;
  fill(noEudc, "Third", "Third", "", nullptr);
  EXPECT_EQ(list.AddInfo(&noEudc, 0, 0), -1);
  EXPECT_EQ(list.GetSize(), 2);
  EXPECT_EQ(names(list), (std::vector<std::string>{kSecondMember, "Other"}));
  // By replacement name: every element of that replacement takes the paths.
  COptEmbedInfo byRep;
  // The third argument of AddInfo selects the match by replacement name; "Other" is element 1,
  // whose EUDC path was empty until now.
  fill(byRep, "Other", "Other", "", font("eudc.tte").c_str(), 0);
  EXPECT_EQ(list.AddInfo(&byRep, 1, 1), 0);
  EXPECT_EQ(list.GetInfo(1)->GetEudcPath(), font("eudc.tte"));
  // A failing check is the result.
  COptEmbedInfo badEudc;
  // The EUDC font is called "Plain Family Full", which does not match "Other", hence the -10 of
  // the name check.
  fill(badEudc, "Other", "Other", "", font("english_only.ttf").c_str());
  EXPECT_EQ(list.AddInfo(&badEudc, 1, 1), -10);
  COptEmbedInfo nothing;
  EXPECT_EQ(list.AddInfo(&nothing, 0, 0), -1);
  EXPECT_TRUE(fonts::logged(sjis("置換前フォント名とフォントパスの双方が空です")));

  // The size itself is the first index out of range. Reading there gives null and deleting gives
  // -1, with no effect on the list.
  EXPECT_EQ(list.GetInfo(list.GetSize()), nullptr);
  EXPECT_EQ(list.DeleteInfo(list.GetSize(), 0), -1);
  EXPECT_EQ(list.GetInfo(-1), nullptr);
}

TEST(EmbedSettingsList, Removal) {
  COptEmbedInfoMng list;
  // Added by replacement name, two settings of one font name become two
  // elements.
  const char* added[][2] = {{"Twice", "R1"}, {"Once", "R2"}, {"Twice", "R3"}};
  for (const auto& a : added) {
    COptEmbedInfo s;
    fill(s, a[0], a[1], "", "");
    ASSERT_EQ(list.AddInfo(&s, 0, 1), 0);
  }
  ASSERT_EQ(list.GetSize(), 3);
  // Removes both elements of that font name, R1 and R3, not just the first match.
  EXPECT_EQ(list.DeleteInfo("Twice", 1), 0);
  EXPECT_EQ(names(list), (std::vector<std::string>{"Once"}));
  EXPECT_EQ(list.DeleteInfo("Absent", 1), -1);
  // With 0 as the second argument an absent name is accepted; with 1, as above, it is a failure.
  EXPECT_EQ(list.DeleteInfo("Absent", 0), 0);
  EXPECT_EQ(list.DeleteInfo(nullptr, 0), -1);
  // The literal 0 is an int and selects the form that takes an index, so this deletes the first
  // element, "Once".
  EXPECT_EQ(list.DeleteInfo(0, 1), 0);
  EXPECT_EQ(list.GetSize(), 0);
  // An empty list is refused even with the tolerant 0, unlike an absent name in a list that still
  // has elements.
  EXPECT_EQ(list.DeleteInfo("Once", 0), -1);  // nothing left
  EXPECT_TRUE(fonts::logged(sjis("エラー: 対象となるデータが存在しません")));
}

}  // namespace
