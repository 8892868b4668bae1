// Reading fonts and collections: kinds, members, face names by the name
// choice (judged by fontTools and Python's cp932 codec), the offset table
// check, and damaged files.
#include <gtest/gtest.h>

#include "font_fixtures.h"

namespace {

using fonts::font;
using fonts::sjis;

// Opens fixture fonts, and damaged copies made from them, with CTTAnalyzeMng and compares result
// codes, kinds, member numbers and names with literals, for several names also with what a
// separate Python script prints. Expected texts are written in UTF-8 and pass through sjis before
// the comparison, because the names come back as Shift_JIS bytes. Messages are looked up in the
// operation log, so a test that searches for one clears the log before the call it judges. nameOf
// turns a null name into "(none)", since a std::string must not be built from a null pointer.
std::string nameOf(CTTAnalyzeMng& m, int number) {
  LPCSTR name = m.GetFontName(number);
  return name ? name : "(none)";
}

struct NameCase {
  const char* file;
  const char* expected;  // UTF-8; "" when the font is invalid
  // Length of the Shift_JIS name, not of the UTF-8 literal: the five kanji of 請求書明朝 are 10 bytes
  // here but 15 in this source.
  size_t bytes;
};

TEST(FontEmbedNames, ChosenByPriorityAndCutAsFontToolsSees) {
  // The two long rows pin the cut. 31 double-byte characters give 62 bytes while 61 letters give
  // 61 bytes, so the limit is not one fixed number of characters.
  const NameCase cases[] = {
      {"english_only.ttf", "Plain Family Full", 17},
      {"japanese_english.ttf", "請求書明朝", 10},
      {"family_only.ttf", "帳票ゴシック", 12},
      {"later_same_priority.ttf", "Second Full", 11},
      {"long_japanese.ttf", "日本語帳票書体日本語帳票書体日本語帳票書体日本語帳票書体日本語", 62},
      {"long_ascii.ttf", "ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJA", 61},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.file);
    CTTAnalyzeMng m;
    ASSERT_EQ(m.OpenFile(font(c.file).c_str()), 0);
    EXPECT_EQ(m.GetTTFileType(), TTEM_KIND_FONT);
    const std::string name = nameOf(m, 0);
    EXPECT_EQ(name, sjis(c.expected));
    EXPECT_EQ(name.size(), c.bytes);
    // Compared as hex, so the Shift_JIS bytes need not survive the script's text output. The 0
    // asks for the font of a file that is not a collection.
    EXPECT_EQ(fonts::hex(name), fonts::python("font_oracle.py", "name " + fonts::shellQuote(font(c.file)) + " 0"));
  }
}

TEST(FontEmbedNames, UnmappableOrMissingNameMakesTheFontInvalid) {
  struct {
    const char* file;
    // What the script prints in place of a name in hex; it has to refuse the font for the same
    // reason as the code under test.
    const char* oracle;
    const char* message;
  } cases[] = {
      {"e_acute.ttf", "UNMAPPABLE", "エラー: UNICODEをSJIS変換時にエラーが発生しました"},
      {"no_usable_name.ttf", "NONE", "エラー: フォントファイル内に必要となるフォント名が存在しません"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    qalg::clearOperationLog();
    EXPECT_EQ(fonts::python("font_oracle.py", "name " + fonts::shellQuote(font(c.file)) + " 0"), c.oracle);
    CTTAnalyzeMng m;
    EXPECT_EQ(m.OpenFile(font(c.file).c_str()), -9);
    EXPECT_EQ(m.GetTTFileType(), TTEM_KIND_NONE);
    // -1 means that nothing is open. A single font gives 0 and a collection its member count, so a
    // failed open cannot be mistaken for a single font.
    EXPECT_EQ(m.GetFontNum(), -1);
    EXPECT_TRUE(fonts::logged(sjis(c.message)));
    // No expected name is passed, yet the check still fails, because the font cannot be opened
    // without a usable name of its own.
    EXPECT_EQ(checkFontFile(font(c.file).c_str(), TTEM_MODULE_REGISTRATION, 1, nullptr, 0), -9);
  }
}

TEST(FontEmbedNames, InstalledIpaMinchoIsNamedInShiftJis) {
  CTTAnalyzeMng m;
  ASSERT_EQ(m.OpenFile(fonts::kIpaMincho), 0);
  EXPECT_EQ(nameOf(m, 0), sjis("IPA明朝"));
  EXPECT_EQ(m.GetFontNum(), 0);
  // For a single font 0 is the successful answer of the lookup, the same number that GetFontName
  // takes; callers must not read it as "not found".
  EXPECT_EQ(m.GetFontOrder(sjis("IPA明朝").c_str()), 0);
}

TEST(FontEmbedCollections, MembersAreNumberedFromOneWithTheirNames) {
  CTTAnalyzeMng m;
  ASSERT_EQ(m.OpenFile(font("members3.ttc").c_str()), 0);
  EXPECT_EQ(m.GetTTFileType(), TTEM_KIND_COLLECTION);
  EXPECT_EQ(m.GetFontNum(), 3);
  for (int member = 1; member <= 3; ++member) {
    SCOPED_TRACE(member);
    const std::string name = nameOf(m, member);
    EXPECT_EQ(fonts::hex(name), fonts::python("font_oracle.py", "name " + fonts::shellQuote(font("members3.ttc")) +
                                                                    " " + std::to_string(member)));
    EXPECT_EQ(m.GetFontOrder(name.c_str()), member);
    // A leading "@", which Windows puts before the face name for vertical writing, is passed over
    // in the lookup.
    EXPECT_EQ(m.GetFontOrder(("@" + name).c_str()), member);
  }
  EXPECT_EQ(nameOf(m, 2), sjis("帳票ゴシック二"));
  // 0 is good for a single font but not for a collection, whose numbers here run from 1 to 3; 4 is
  // the first one past the end.
  EXPECT_EQ(m.GetFontName(0), nullptr);
  EXPECT_EQ(m.GetFontName(4), nullptr);
  EXPECT_EQ(m.GetFontOrder(sjis("無い名前").c_str()), TTEM_NO_SUCH_NAME);
  EXPECT_EQ(m.GetFontOrder(""), TTEM_NO_ARGUMENT);
  EXPECT_EQ(m.GetFontOrder(nullptr), TTEM_NO_ARGUMENT);
}

TEST(FontEmbedCollections, IpaPairAndKindsByPeeking) {
  CTTAnalyzeMng m;
  EXPECT_EQ(m.IsTTCFile(font("english_only.ttf").c_str()), 0);
  // A collection of three gives 2, so the result is not a member count.
  EXPECT_EQ(m.IsTTCFile(font("members3.ttc").c_str()), 2);
  // A missing file gives the same 0 as a single font; the answer does not prove that the file
  // exists.
  EXPECT_EQ(m.IsTTCFile(font("missing.ttc").c_str()), 0);
  EXPECT_EQ(m.GetTTFileType(), TTEM_KIND_NONE);  // peeking opens nothing
  ASSERT_EQ(m.OpenFile(fonts::ipaPair().c_str()), 0);
  EXPECT_EQ(m.GetFontNum(), 2);
  EXPECT_EQ(nameOf(m, 1), sjis("IPAゴシック"));
  EXPECT_EQ(nameOf(m, 2), sjis("IPA明朝"));
  EXPECT_EQ(m.GetFontOrder(sjis("@IPA明朝").c_str()), 2);
}

TEST(FontEmbedAnalysis, NothingOpen) {
  CTTAnalyzeMng m;
  EXPECT_EQ(m.GetTTFileType(), 0);
  EXPECT_EQ(m.GetFontNum(), -1);
  EXPECT_EQ(m.GetFontName(0), nullptr);
  EXPECT_EQ(m.GetFontOrder("x"), -1);
  // A missing file and a null path end in the same -9 that an unusable font gives.
  EXPECT_EQ(m.OpenFile(font("missing.ttf").c_str()), -9);
  EXPECT_EQ(m.OpenFile(nullptr), -9);
}

// numTables 20 requires searchRange 256, entrySelector 4, rangeShift 64.
TEST(FontEmbedOffsetTable, EachValueIsChecked) {
  const std::string good = fonts::readBytes(font("tables20.ttf"));
  // Proves the starting values before any is damaged. The largest power of two not above 20 is 16,
  // so searchRange is 16 * 16 = 256, entrySelector is log2(16) = 4 and rangeShift is 20 * 16 - 256
  // = 64.
  ASSERT_EQ(fonts::be16(good, 4), 20u);
  ASSERT_EQ(fonts::be16(good, 6), 256u);
  ASSERT_EQ(fonts::be16(good, 8), 4u);
  ASSERT_EQ(fonts::be16(good, 10), 64u);
  CTTAnalyzeMng m;
  EXPECT_EQ(m.OpenFile(font("tables20.ttf").c_str()), 0);
  struct {
    // Byte offset of the 16-bit field to overwrite. Each row spoils one field and leaves the other
    // two right, so the message shows which check refused the font.
    size_t at;
    unsigned value;
    const char* message;
  } cases[] = {
      {6, 128, "エラー: 不正なTTFヘッダ：searchRange 値が不正です"},
      {8, 5, "エラー: 不正なTTFヘッダ：entrySelector 値が不正です"},
      {10, 72, "エラー: 不正なTTFヘッダ：rangeShift 値が不正です"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // A fresh copy for each row, otherwise the earlier damage would still be there and its check
    // could answer first.
    std::string bad = good;
    fonts::putBe16(bad, c.at, c.value);
    const std::string path = fonts::output("bad_offset_table.ttf");
    fonts::writeBytes(path, bad);
    qalg::clearOperationLog();
    EXPECT_EQ(m.OpenFile(path.c_str()), -9);
    EXPECT_TRUE(fonts::loggedCode(sjis(c.message), TTEM_BAD_OFFSET_TABLE));
    // The same font as a collection's member: the collection is unreadable.
    std::string ttc = "ttcf" + std::string("\0\1\0\0\0\0\0\1\0\0\0\20", 12) + bad;
    // The collection header is 16 bytes: the tag, a version, a count of 1 and the member's offset,
    // octal \20, which is 16 and so points just behind it. The length 12 is given because the
    // literal contains zero bytes.
    fonts::writeBytes(path, ttc);
    EXPECT_EQ(m.OpenFile(path.c_str()), -1);
  }
}

// Damaged files are refused before anything outside the file is read.
TEST(FontEmbedDamagedFiles, RefusedWithTheirCodes) {
  const std::string single = fonts::readBytes(font("renamable.ttf"));
  const std::string collection = fonts::readBytes(font("members3.ttc"));
  const size_t nameEntry = fonts::directoryEntry(single, "name");
  ASSERT_NE(nameEntry, std::string::npos);
  // A directory entry is 16 bytes: tag, checksum, offset at +8 and length at +12.
  const unsigned long nameOffset = fonts::be32(single, nameEntry + 8);
  // The first member offset follows the tag, version and count of the collection header, 4 bytes
  // each.
  const size_t firstMember = fonts::be32(collection, 12);

  std::string noNameTable = single;
  // The false tag is as long as the real one, so no offset in the file moves.
  noNameTable.replace(nameEntry, 4, "nome");
  std::string nameAtEnd = single;
  // The table starts 4 bytes before the end of the file: its offset is inside, its length is not.
  fonts::putBe32(nameAtEnd, nameEntry + 8, static_cast<unsigned long>(single.size()) - 4);
  std::string recordOutside = single;  // the only records the choice may take point past the table
  // Records of 12 bytes follow a 6-byte header, with the string offset at +10. For record 1 that
  // is nameOffset + 28.
  for (unsigned i = 0; i < fonts::be16(single, nameOffset + 2); ++i)
    fonts::putBe16(recordOutside, nameOffset + 6 + 12 * i + 10, 0xFF00);
  std::string hugeCount = collection;
  // That many 4-byte offsets would fill 1 GiB, far more than the fixture holds.
  fonts::putBe32(hugeCount, 8, 0x10000000);
  std::string memberPastEnd = collection;
  // Leaves 6 bytes for an offset table that needs 12.
  fonts::putBe32(memberPastEnd, 12, static_cast<unsigned long>(collection.size()) - 6);
  std::string memberDirectoryCut = collection.substr(0, firstMember + 12 + 16 * 3);

  struct {
    const char* what;
    std::string bytes;
    // -9 is an unusable file, -1 a recognised collection whose header or member cannot be read.
    // Ten bytes of a collection give -9, as the count at offset 8 is itself cut.
    int code;
    const char* message;
  } cases[] = {
      {"truncated directory", single.substr(0, 12 + 16 * 4), -9,
       "エラー: テーブルディレクトリがファイルの範囲を超えています"},
      {"shorter than an offset table", single.substr(0, 7), -9,
       "エラー: テーブルディレクトリがファイルの範囲を超えています"},
      {"empty file", "", -9, nullptr},
      {"no name table", noNameTable, -9, "テーブルディレクトリが存在しません"},
      {"name table past the end", nameAtEnd, -9, "エラー: テーブルがファイルの範囲を超えています"},
      {"name records outside their table", recordOutside, -9,
       "エラー: フォントファイル内に必要となるフォント名が存在しません"},
      {"collection count 0x10000000", hugeCount, -1,
       "エラー: TrueTypeコレクションヘッダがファイルの範囲を超えています"},
      {"collection member past the end", memberPastEnd, -1,
       "エラー: テーブルディレクトリがファイルの範囲を超えています"},
      {"collection member directory cut", memberDirectoryCut, -1,
       "エラー: テーブルディレクトリがファイルの範囲を超えています"},
      {"collection header only", collection.substr(0, 10), -9, "エラー: ファイルリード(fread)エラーが発生しました"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = fonts::output("damaged.bin");
    fonts::writeBytes(path, c.bytes);
    qalg::clearOperationLog();
    CTTAnalyzeMng m;
    EXPECT_EQ(m.OpenFile(path.c_str()), c.code);
    EXPECT_EQ(m.GetTTFileType(), TTEM_KIND_NONE);
    // The empty file has no message to look for, just its code.
    if (c.message) {
      EXPECT_TRUE(fonts::logged(sjis(c.message)));
    }
    // The file check tells a collection that cannot be read from a missing file.
    EXPECT_EQ(checkFontFile(path.c_str(), TTEM_MODULE_REGISTRATION, 1, nullptr, 0), c.code == -1 ? -10 : -9);
  }
  // Without the name table the message names its tag.
  const std::string path = fonts::output("no_name.ttf");
  fonts::writeBytes(path, noNameTable);
  qalg::clearOperationLog();
  CTTAnalyzeMng m;
  m.OpenFile(path.c_str());
  EXPECT_TRUE(fonts::loggedCode(sjis("エラー: フォントファイル内に\"name\"テーブルディレクトリが存在しません"),
                                TTEM_NO_NAME_TABLE));
}

TEST(FontEmbedFileHelpers, ExistenceAndFontChecks) {
  const std::string japanese = font("japanese_english.ttf");
  EXPECT_EQ(IsFileExist(japanese.c_str(), TTEM_MODULE_FILES, 1), 0);
  qalg::clearOperationLog();
  EXPECT_EQ(IsFileExist("", TTEM_MODULE_FILES, 2), TTEM_NO_ARGUMENT);
  EXPECT_EQ(IsFileExist(nullptr, TTEM_MODULE_FILES, 3), TTEM_NO_ARGUMENT);
  EXPECT_EQ(IsFileExist(font("missing.ttf").c_str(), TTEM_MODULE_REGISTRATION, 4), TTEM_FILE_MISSING);
  // The records carry the results, under the caller's module and line.
  const auto records = qalg::readOperationLog();
  // One record for each of the three refused calls. Their different line arguments 2, 3 and 4 let
  // the checks below tell them apart.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].values[0].number, unsigned(TTEM_MODULE_FILES));
  EXPECT_EQ(records[1].values[1].number, 3u);
  EXPECT_EQ(records[2].values[0].number, unsigned(TTEM_MODULE_REGISTRATION));
  EXPECT_TRUE(
      fonts::loggedCode(sjis("エラー: パラメータ設定が不正です, ファイルパスが指定されていません"), TTEM_NO_ARGUMENT));
  EXPECT_TRUE(fonts::loggedCode(sjis("エラー: 対象ファイルが存在しません, ") + font("missing.ttf"), TTEM_FILE_MISSING));

  struct {
    const char* path;
    const char* expected;
    // Member whose name is compared, 0 for a single font. A number the file does not have gives
    // -13 even when the expected name exists in it; a name that is merely the beginning of the
    // real one gives -10.
    int number;
    int result;
  } cases[] = {
      {"", nullptr, 0, -1},
      {"missing.ttf", nullptr, 0, -9},
      {"japanese_english.ttf", nullptr, 0, 0},
      {"japanese_english.ttf", "請求書明朝", 0, 0},
      {"japanese_english.ttf", "請求書", 0, -10},
      {"japanese_english.ttf", "請求書明朝", 1, -13},
      {"members3.ttc", "帳票ゴシック二", 2, 0},
      {"members3.ttc", "帳票ゴシック二", 4, -13},
      {"e_acute.ttf", nullptr, 0, -9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.number));
    const std::string path = *c.path ? font(c.path) : "";
    // Kept in a variable so that the pointer handed over stays valid during the call. Null is
    // passed on as null, since it means that no name is compared.
    const std::string expected = c.expected ? sjis(c.expected) : "";
    EXPECT_EQ(
        checkFontFile(path.c_str(), TTEM_MODULE_REGISTRATION, 7, c.expected ? expected.c_str() : nullptr, c.number),
        c.result);
  }
}

}  // namespace
