// Writing one font as a stand-alone file: judged by fontTools
// (font_oracle.py check), fc-scan and the drawing layer's font
// installation; and the failures of the write.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "font_fixtures.h"
#include "w32base/w32base.h"
#include "w32gdi/fontsys.h"
#include "w32gdi/objects.h"

namespace {

using fonts::font;
using fonts::sjis;

// Opens a source with CTTAnalyzeMng, writes one font with CreateTtfFile and has the result judged
// from outside as well as by reading it back. CreateTtfFile is called in three forms: for a single
// font, by member number and by font name. The failure tests check the code, the logged message
// and that no file is left at the output path. oracleCheck hands the script both files, the member
// (0 for a single font) and the recalc flag; the new name goes as hex, so its Shift_JIS bytes pass
// the command line unharmed, and "-" stands for no new name.
std::string oracleCheck(const std::string& out, const std::string& source, int member, const std::string& newName,
                        int recalc) {
  return fonts::python("font_oracle.py", "check " + fonts::shellQuote(out) + " " + fonts::shellQuote(source) + " " +
                                             std::to_string(member) + " " +
                                             (newName.empty() ? "-" : fonts::hex(newName)) + " " +
                                             std::to_string(recalc));
}

// Prints the families separated by commas when the font has several, in UTF-8 and not in
// Shift_JIS.
std::string fcFamilies(const std::string& path) {
  return fonts::run("fc-scan --format '%{family}' " + fonts::shellQuote(path));
}

// Counts the fonts that the drawing layer lists under a face name; 0 means that the face is not
// installed.
int familiesEnumerated(const std::string& face) {
  HDC dc = CreateCompatibleDC(nullptr);
  LOGFONTA lf{};
  // Asks for any character set. The zero left by the initialiser would be ANSI_CHARSET and could
  // hide a Japanese font.
  lf.lfCharSet = DEFAULT_CHARSET;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face.c_str());
  int seen = 0;
  EnumFontFamiliesExA(
      dc, &lf,
      [](const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM counter) -> int {
        // The lambda captures nothing, so that it can serve as a plain callback; the counter's
        // address travels in the LPARAM. Returning 1 keeps the enumeration going.
        ++*reinterpret_cast<int*>(counter);
        return 1;
      },
      reinterpret_cast<LPARAM>(&seen), 0);
  DeleteDC(dc);
  return seen;
}

// Turns "/tmp/a.ttf" into "Z:\tmp\a.ttf", the form in which the installation calls below take the
// path.
std::string windowsPath(const std::string& linux) {
  std::string out = "Z:" + linux;
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

struct ExtractCase {
  const char* what;
  std::string source;
  int member;        // 0 for a single font
  const char* name;  // UTF-8
};

TEST(FontEmbedExtraction, WrittenFontIsTheMemberUnderItsNewName) {
  const ExtractCase cases[] = {
      {"member 2 of three", font("members3.ttc"), 2, "job7001"},
      {"a font of 20 tables", font("tables20.ttf"), 0, "job7001"},
      {"installed IPA Mincho", fonts::kIpaMincho, 0, "job7001"},
      {"IPA collection member 2", fonts::ipaPair(), 2, "job7001"},
      {"Japanese new name", font("members3.ttc"), 1, "請求書001"},
  };
  for (const ExtractCase& c : cases) {
    // Both values of the flag must give a font that the script accepts, and the script is told
    // which one was used.
    for (int recalc : {0, 1}) {
      SCOPED_TRACE(std::string(c.what) + " recalc " + std::to_string(recalc));
      const std::string newName = sjis(c.name);
      const std::string out = fonts::output("extracted.ttf");
      CTTAnalyzeMng m;
      ASSERT_EQ(m.OpenFile(c.source.c_str()), 0);
      ASSERT_EQ(m.CreateTtfFile(out.c_str(), c.member, newName.c_str(), recalc), 0);
      EXPECT_EQ(oracleCheck(out, c.source, c.member, newName, recalc), "ok");
      // Commas around both texts make this a match of a whole family name: "job7001" is found in
      // "A,job7001" but not in "job70012". The UTF-8 name is used because that is what fc-scan
      // prints.
      EXPECT_NE(("," + fcFamilies(out) + ",").find("," + std::string(c.name) + ","), std::string::npos)
          << fcFamilies(out);
      // The written font reads back as a single font of that name.
      CTTAnalyzeMng back;
      // Opened by a second object, as the first still holds the source.
      ASSERT_EQ(back.OpenFile(out.c_str()), 0);
      EXPECT_EQ(back.GetTTFileType(), TTEM_KIND_FONT);
      EXPECT_STREQ(back.GetFontName(0), newName.c_str());
    }
  }
}

TEST(FontEmbedExtraction, WithoutNewNameEveryTableIsCopied) {
  const std::string out = fonts::output("copy.ttf");
  CTTAnalyzeMng m;
  ASSERT_EQ(m.OpenFile(font("members3.ttc").c_str()), 0);
  // The member is found although the name starts with "@", and without a new name it keeps its
  // own, which has no "@".
  ASSERT_EQ(m.CreateTtfFile(out.c_str(), sjis("@帳票明朝 標準").c_str(), nullptr, 1), 0);
  CTTAnalyzeMng back;
  ASSERT_EQ(back.OpenFile(out.c_str()), 0);
  EXPECT_STREQ(back.GetFontName(0), sjis("帳票明朝 標準").c_str());
  // Single fonts: the name form writes the font whatever the name.
  ASSERT_EQ(m.OpenFile(font("renamable.ttf").c_str()), 0);
  // An empty new name works like a null one: the font is copied under its old name, and the script
  // is told "-".
  ASSERT_EQ(m.CreateTtfFile(out.c_str(), "any name", "", 0), 0);
  EXPECT_EQ(oracleCheck(out, font("renamable.ttf"), 0, "", 0), "ok");
}

TEST(FontEmbedExtraction, SystemInstallsTheWrittenFontUnderItsNewName) {
  for (const char* name : {"job7001", "請求書001"}) {
    SCOPED_TRACE(name);
    const std::string face = sjis(name);
    // Each name gets its own file; hex keeps the file name plain ASCII even for the Japanese face.
    const std::string out = fonts::output("installed-" + fonts::hex(face) + ".ttf");
    CTTAnalyzeMng m;
    ASSERT_EQ(m.OpenFile(fonts::kIpaMincho), 0);
    ASSERT_EQ(m.CreateTtfFile(out.c_str(), face.c_str(), 1), 0);
    // Must be 0 before the installation, otherwise the count afterwards would prove nothing.
    EXPECT_EQ(familiesEnumerated(face), 0);
    const std::string path = windowsPath(out);
    // The result is the number of fonts added. FR_PRIVATE limits the font to this process.
    ASSERT_EQ(AddFontResourceExA(path.c_str(), FR_PRIVATE, nullptr), 1);
    EXPECT_GT(familiesEnumerated(face), 0);
    // The path and flags must repeat those of the installation, or the font stays installed for
    // the tests that follow.
    EXPECT_TRUE(RemoveFontResourceExA(path.c_str(), FR_PRIVATE, nullptr));
  }
}

TEST(FontEmbedExtraction, RefusalsOfTheFront) {
  const std::string out = fonts::output("refused.ttf");
  struct {
    const char* what;
    const char* source;  // nullptr: nothing open
    // Chooses the overload, which then reads either number or fontName; the single form uses
    // neither.
    int form;            // 0 single, 1 number, 2 name
    int number;
    const char* fontName;
    // Most rows hold the very pointer out.c_str(). The existence check near the end compares
    // pointers to tell these rows from those without a usable path.
    const char* outPath;
    const char* newName;
    int result;
    const char* message;
  } cases[] = {
      {"nothing open", nullptr, 1, 0, nullptr, out.c_str(), nullptr, -1, "エラー: 解析用フォントが未設定です"},
      {"nothing open, by name", nullptr, 2, 0, "x", out.c_str(), nullptr, -1, "エラー: 解析用フォントが未設定です"},
      {"collection in the single form", "members3.ttc", 0, 0, nullptr, out.c_str(), nullptr, -1,
       "エラー: 対象がTTFファイルではありません"},
      {"member 4 of three", "members3.ttc", 1, 4, nullptr, out.c_str(), "job7001", -1,
       "エラー: TrueTypeコレクションファイル中に指定された番号のフォントは存在しません"},
      {"member 0", "members3.ttc", 1, 0, nullptr, out.c_str(), "job7001", -1,
       "エラー: TrueTypeコレクションファイル中に指定された番号のフォントは存在しません"},
      {"no member of that name", "members3.ttc", 2, 0, "Nobody", out.c_str(), "job7001", -1,
       "エラー: TrueTypeコレクションファイル中に指定された名前のフォントは存在しません"},
      {"no output path", "renamable.ttf", 0, 0, nullptr, "", "job7001", -1,
       "作成するフォントファイルパスが指定されていません"},
      {"null output path", "renamable.ttf", 1, 0, nullptr, nullptr, "job7001", -1,
       "作成するフォントファイルパスが指定されていません"},
      {"new name with a control byte", "renamable.ttf", 0, 0, nullptr, out.c_str(), "job\x01", -1,
       "エラー: SJISをUNICODEに変換時にエラーが発生しました"},
      {"output folder missing", "renamable.ttf", 0, 0, nullptr, "/nonexistent-folder/x.ttf", nullptr, -1,
       "エラー: ファイル作成に失敗しました"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CTTAnalyzeMng m;
    if (c.source) {
      ASSERT_EQ(m.OpenFile(font(c.source).c_str()), 0);
    }
    // An old file is put in place first, so that the removal can be seen. Rows that name another
    // path or none must leave it alone.
    fonts::writeBytes(out, "an earlier job's file");
    qalg::clearOperationLog();
    const int r = c.form == 0   ? m.CreateTtfFile(c.outPath, c.newName, 1)
                  : c.form == 1 ? m.CreateTtfFile(c.outPath, c.number, c.newName, 1)
                                : m.CreateTtfFile(c.outPath, c.fontName, c.newName, 1);
    EXPECT_EQ(r, c.result);
    EXPECT_TRUE(fonts::logged(sjis(c.message)));
    // Selects the row with member 4 of three, to check the logged code too.
    if (c.number == 4) {
      EXPECT_TRUE(fonts::loggedCode(sjis(c.message), TTEM_NO_SUCH_NUMBER));
    }
    if (!c.outPath || !*c.outPath) {
      EXPECT_TRUE(fonts::loggedCode(sjis(c.message), TTEM_NO_ARGUMENT));
    }
    // The closing message is logged for refused calls as well, so it does not mean that a font was
    // written.
    EXPECT_TRUE(fonts::logged(sjis("フォントファイル抽出処理を終了します")));
    // A failure leaves nothing at the output path, whatever was there.
    EXPECT_EQ(std::filesystem::exists(out), c.outPath != out.c_str());
    // Clears the old file that remains after rows with no path or another one.
    std::filesystem::remove(out);
  }
}

// An unassigned double-byte code in the new name.
TEST(FontEmbedExtraction, NewNameThatShiftJisCannotHold) {
  CTTAnalyzeMng m;
  ASSERT_EQ(m.OpenFile(font("renamable.ttf").c_str()), 0);
  const std::string out = fonts::output("unmapped.ttf");
  EXPECT_EQ(m.CreateTtfFile(out.c_str(), "\x85\x40", 0), -1);
  // 0x81 opens a double-byte character, but the text ends before its second byte.
  EXPECT_EQ(m.CreateTtfFile(out.c_str(), "\x81", 0), -1);
  EXPECT_FALSE(std::filesystem::exists(out));
}

// The new name is cut at 31 characters: its UTF-16 and its Shift_JIS bytes.
TEST(FontEmbedExtraction, NewNameIsCutAt31Characters) {
  CTTAnalyzeMng m;
  ASSERT_EQ(m.OpenFile(font("renamable.ttf").c_str()), 0);
  const std::string out = fonts::output("long_name.ttf");
  // Two kanji and 40 letters are 42 characters in 44 bytes, well over the limit.
  const std::string longName = sjis("帳票") + std::string(40, 'x');
  ASSERT_EQ(m.CreateTtfFile(out.c_str(), longName.c_str(), 1), 0);
  // 31 characters are the two kanji, 4 bytes, and 29 letters: 33 bytes. A cut at 31 bytes would
  // lose two letters more.
  EXPECT_EQ(oracleCheck(out, font("renamable.ttf"), 0, longName.substr(0, 4 + 29), 1), "ok");
}

// Name records past the end of the name table (the choice passes them by)
// cannot be copied: the write fails and leaves nothing.
TEST(FontEmbedExtraction, DamagedSourcesFailTheWrite) {
  std::string bytes = fonts::readBytes(font("renamable.ttf"));
  const size_t entry = fonts::directoryEntry(bytes, "glyf");
  std::string tablePastEnd = bytes;
  // Overwrites the length in the directory entry of "glyf", at +12; the offset stays right.
  fonts::putBe32(tablePastEnd, entry + 12, 0x7FFFFFF0);
  const std::string path = fonts::output("damaged_source.ttf");
  fonts::writeBytes(path, tablePastEnd);
  CTTAnalyzeMng m;
  // Opening succeeds, because it does not measure this table against the file. The damage comes to
  // light when the table is copied.
  ASSERT_EQ(m.OpenFile(path.c_str()), 0);
  const std::string out = fonts::output("from_damaged.ttf");
  qalg::clearOperationLog();
  EXPECT_EQ(m.CreateTtfFile(out.c_str(), "job7001", 1), -1);
  EXPECT_TRUE(fonts::logged(sjis("エラー: テーブルがファイルの範囲を超えています")));
  // The message ends with the path, so it shows which file was deleted.
  EXPECT_TRUE(fonts::logged(sjis("エラー発生のため、フォントファイルを削除しました: ") + out));
  EXPECT_FALSE(std::filesystem::exists(out));
}

// A name table whose strings would add up to more than 65,535 bytes cannot
// be described by its 16-bit offsets: the write fails.
TEST(FontEmbedExtraction, NameTableOverflowFails) {
  const std::string big = fonts::output("big_names.ttf");
  // Adds a string of 32,740 letters. In UTF-16 that is 65,480 bytes, which leaves 55 of the 65,535
  // for the rest.
  fonts::run("/usr/bin/python3 -c " +
             fonts::shellQuote("import sys\n"
                               "from fontTools.ttLib import TTFont\n"
                               "f = TTFont(sys.argv[1])\n"
                               "f['name'].setName('x' * 32740, 300, 3, 1, 1033)\n"
                               "f['name'].setName('Big', 4, 3, 1, 1033)\n"
                               "f['name'].setName('Big', 1, 3, 1, 1033)\n"
                               "f.save(sys.argv[2])\n") +
             " " + fonts::shellQuote(font("english_only.ttf")) + " " + fonts::shellQuote(big));
  CTTAnalyzeMng m;
  ASSERT_EQ(m.OpenFile(big.c_str()), 0);
  const std::string out = fonts::output("overflow.ttf");
  ASSERT_EQ(m.CreateTtfFile(out.c_str(), "Big", 0), 0);  // the same lengths: it fits
  qalg::clearOperationLog();
  // 23 characters take 46 bytes for a copy in UTF-16, where "Big" took 6, and the little room left
  // no longer suffices.
  EXPECT_EQ(m.CreateTtfFile(out.c_str(), "Bigger name than before", 0), -1);
  EXPECT_TRUE(fonts::logged(sjis("エラー: 書き換えたnameテーブルが65535バイトを超えます")));
  EXPECT_FALSE(std::filesystem::exists(out));
}

// A full disk: inside a table (the IPA font's glyphs go straight to the
// file) and at the close only (a small font sits in the stream's buffer
// until then).
TEST(FontEmbedExtraction, FullDiskGivesMinus3AndNoFile) {
  struct {
    const char* what;
    std::string source;
    int recalc;
    // 1 shows that the small font reached the file in a single call, so the failure came at the
    // close or the flush and not while a table was being copied.
    int writes;  // WriteFile calls of the whole write (0: not counted)
  } cases[] = {
      {"inside a table", fonts::kIpaMincho, 0, 0},
      {"at the close", font("renamable.ttf"), 0, 1},
      {"at the flush before the checksum", font("renamable.ttf"), 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CTTAnalyzeMng m;
    ASSERT_EQ(m.OpenFile(c.source.c_str()), 0);
    const std::string out = fonts::output("full.ttf");
    qalg::clearOperationLog();
    // Without the reset, writes made by earlier cases would be counted too.
    ZunTestResetCallCounts();
    ZunTestFailCall("WriteFile", 1, ERROR_DISK_FULL);
    EXPECT_EQ(m.CreateTtfFile(out.c_str(), "job7001", c.recalc), -3);
    // Lifted before the checks, so that later writes do not meet the planned failure.
    ZunTestClearFailures();
    if (c.writes) {
      EXPECT_EQ(ZunTestCallCount("WriteFile"), c.writes);
    }
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_TRUE(fonts::logged(sjis("エラー: ファイルライト(fwrite)エラーが発生しました")));
    EXPECT_TRUE(fonts::logged("No space left on device"));
    EXPECT_TRUE(fonts::logged(sjis("エラー発生のため、フォントファイルを削除しました: ") + out));
  }
  // Another write failure is -1104, handed on as -1.
  CTTAnalyzeMng m;
  ASSERT_EQ(m.OpenFile(font("renamable.ttf").c_str()), 0);
  const std::string out = fonts::output("denied.ttf");
  // A full disk alone has a code of its own, -3, for the caller; a denied write ends in the
  // general -1. The unfinished file is removed in both cases.
  ZunTestFailCall("WriteFile", 1, ERROR_ACCESS_DENIED);
  EXPECT_EQ(m.CreateTtfFile(out.c_str(), "job7001", 0), -1);
  ZunTestClearFailures();
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
