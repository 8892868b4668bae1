// The operation log of the library: every form of the calling family
// writes one record that the log reader gives back, and runs of the
// analysis leave their progress and error texts in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "font_fixtures.h"

namespace {

using fonts::sjis;

// Calls the logging functions, and later CTTAnalyzeMng, then reads the operation log back and
// compares levels, event codes and values with what the calls should have left. A table of nine
// function names, crossed with four argument forms, drives the first test; the second gives the
// underlying writers levels and kinds they must refuse. The last two analyse fonts and compare the
// logged texts in code page 932. All tests share one log, so it is cleared before the calls whose
// records are examined.
struct Family {
  const char* name;
  unsigned level;
  int kind;  // 0 information, 1 warning, 2 error
  int (*number)(int, int, int);
  int (*text)(int, int, LPCSTR);
  int (*numberText)(int, int, int, LPCSTR);
  int (*twoTexts)(int, int, LPCSTR, LPCSTR);
};

// The function name stands for an overload set, and each cast picks the overload whose parameters
// fit the field. The stringized name serves as the trace text when a case fails.
#define FAMILY(fn, level, kind)                                                                                 \
  Family {                                                                                                      \
#fn, level, kind, static_cast < int (*)(int, int, int)>(fn), static_cast < int (*)(int, int, LPCSTR)>(fn),  \
        static_cast < int (*)(int, int, int, LPCSTR)>(fn), static_cast < int (*)(int, int, LPCSTR, LPCSTR)>(fn) \
  }

// The Lv3 functions log level 4, not 3, so the levels in the records are 1, 2 and 4.
const Family kFamilies[] = {
    FAMILY(EmbLogInfoLv1, 1, 0), FAMILY(EmbLogWarnLv1, 1, 1), FAMILY(EmbLogErrLv1, 1, 2),
    FAMILY(EmbLogInfoLv2, 2, 0), FAMILY(EmbLogWarnLv2, 2, 1), FAMILY(EmbLogErrLv2, 2, 2),
    FAMILY(EmbLogInfoLv3, 4, 0), FAMILY(EmbLogWarnLv3, 4, 1), FAMILY(EmbLogErrLv3, 4, 2),
};

// Event codes by shape (numbers, text, number and text) and kind.
constexpr unsigned long kEvents[3][3] = {
    {0x44015FB5, 0x84015FE7, 0xC4016019},
    {0x44015FB6, 0x84015FE8, 0xC401601A},
    {0x44015FB7, 0x84015FE9, 0xC401601B},
};

// A wrong record count is reported without stopping the test. With an empty log a default record
// is returned, so element 0 is not read from an empty vector.
qalg::Record onlyRecord() {
  const auto records = qalg::readOperationLog();
  EXPECT_EQ(records.size(), 1u);
  return records.empty() ? qalg::Record{} : records[0];
}

// Negative numbers must be passed as their unsigned 32-bit image: sign-extending -4203 to a 64-bit
// unsigned long would not match the 4-byte value in the log.
void expectNumber(const qalg::Value& v, unsigned long number) {
  EXPECT_EQ(v.type, "4BYT");
  EXPECT_EQ(v.number, number);
}

void expectText(const qalg::Value& v, const std::string& text) {
  EXPECT_EQ(v.type, "STRI");
  EXPECT_EQ(v.text, text);
}

TEST(FontEmbedLog, EveryFormWritesOneRecord) {
  const std::string text = sjis("フォント名取得");
  for (const Family& f : kFamilies) {
    SCOPED_TRACE(f.name);
    // The shape picks the row of kEvents and the expected count of values. Two texts count as
    // shape 1, because they reach the log joined by a comma and a blank as a single text.
    struct Form {
      int shape;
      std::function<int()> call;
      std::vector<std::string> texts;
      bool number;
    } forms[] = {
        {0, [&] { return f.number(107, 11, -4203); }, {}, true},
        {1, [&] { return f.text(108, 12, text.c_str()); }, {text}, false},
        {2, [&] { return f.numberText(109, 13, -4203, text.c_str()); }, {text}, true},
        {1,
         [&] { return f.twoTexts(110, 14, text.c_str(), "C:\\fonts\\a.ttf"); },
         {text + ", C:\\fonts\\a.ttf"},
         false},
    };
    for (const Form& form : forms) {
      qalg::clearOperationLog();
      EXPECT_EQ(form.call(), 0);
      const qalg::Record r = onlyRecord();
      EXPECT_EQ(r.module, "PVST");
      EXPECT_EQ(r.level, f.level);
      // For example, EmbLogErrLv1 with a number and a text has shape 2 and kind 2, which gives
      // 0xC401601B.
      EXPECT_EQ(r.event, kEvents[form.shape][f.kind]);
      ASSERT_EQ(r.values.size(), form.shape == 2 ? 4u : 3u);
      // The pointer difference is the form's index, 0 to 3, which matches the arguments 107 to 110
      // and 11 to 14 in the table above.
      expectNumber(r.values[0], 107u + (&form - forms));
      expectNumber(r.values[1], 11u + (&form - forms));
      // -4203 as an unsigned 32-bit number is 4294967295 - 4202 = 4294963093.
      if (form.shape == 0) expectNumber(r.values[2], static_cast<unsigned long>(0xFFFFFFFFul - 4202));
      if (form.shape >= 1) expectText(r.values[2], form.texts[0]);
      // In the record the number follows the text, although the call takes it before the text.
      if (form.shape == 2) expectNumber(r.values[3], static_cast<unsigned long>(0xFFFFFFFFul - 4202));
    }
  }
}

TEST(FontEmbedLog, LevelsAndKindsOutsideTheListsWriteNothing) {
  qalg::clearOperationLog();
  // Level 3 is refused along with 0, 5 and -1, since the third level is written as 4.
  for (int level : {0, 3, 5, -1}) {
    EXPECT_NE(EmbLogObsWrite1(level, TTEM_LOG_INFO, 107, 1, 0), 0);
    EXPECT_NE(EmbLogObsWrite2(level, TTEM_LOG_ERROR, 107, 1, "x"), 0);
    EXPECT_NE(EmbLogObsWrite3(level, TTEM_LOG_WARNING, 107, 1, 0, "x"), 0);
  }
  // These are the writers' own kind values, where 0 is invalid; the kind in Family counts from 0
  // and is just an index into kEvents.
  for (int kind : {0, 4}) {
    EXPECT_NE(EmbLogObsWrite1(1, kind, 107, 1, 0), 0);
    EXPECT_NE(EmbLogObsWrite2(2, kind, 107, 1, "x"), 0);
    EXPECT_NE(EmbLogObsWrite3(4, kind, 107, 1, 0, "x"), 0);
    EXPECT_NE(EmbLogWriteStr2(4, kind, 107, 1, "a", "b"), 0);
  }
  EXPECT_TRUE(qalg::readOperationLog().empty());
  // A null first text is still accepted: joining turns it into "(null)", as the first record's
  // text shows below.
  EXPECT_EQ(EmbLogWriteStr2(4, TTEM_LOG_INFO, 111, 5, nullptr, "b"), 0);
  EXPECT_EQ(EmbLogObsWrite3(2, TTEM_LOG_WARNING, 111, 6, 7, nullptr), 0);
  const auto records = qalg::readOperationLog();
  ASSERT_EQ(records.size(), 2u);
  expectText(records[0].values[2], "(null), b");
  EXPECT_EQ(records[1].values[2].type, "STRI");  // a missing text reaches the writer as none
}

std::vector<std::string> texts(const std::vector<const char*>& utf8) {
  std::vector<std::string> out;
  for (const char* t : utf8) out.push_back(sjis(t));
  return out;
}

// Reading the log does not empty it, so the same records can be checked first by text and then by
// level and event. The extraction adds one line and no second analysis, because it uses what
// OpenFile found.
TEST(FontEmbedLog, RunsWriteTheirProgressInOrder) {
  const std::string collection = fonts::font("members3.ttc");
  const std::string single = fonts::font("japanese_english.ttf");
  CTTAnalyzeMng m;
  qalg::clearOperationLog();
  ASSERT_EQ(m.OpenFile(collection.c_str()), 0);
  ASSERT_EQ(m.CreateTtfFile(fonts::output("progress.ttf").c_str(), 2, "job7001", 1), 0);
  EXPECT_EQ(fonts::loggedTexts(),
            texts({"フォントファイル解析を開始します", "フォントファイルから取得したフォント名, 帳票明朝 標準",
                   "フォントファイルから取得したフォント名, 帳票ゴシック二",
                   "フォントファイルから取得したフォント名, Form Third Full", "TTCファイルです",
                   "フォントファイル解析を終了します", "フォントファイル抽出処理を終了します"}));
  for (const auto& r : qalg::readOperationLog()) {
    EXPECT_EQ(r.level, 4u);
    EXPECT_EQ(r.event, 0x44015FB6u);
  }
  // The same object now opens a single font, so a name left over from the collection would show up
  // in the list below.
  qalg::clearOperationLog();
  ASSERT_EQ(m.OpenFile(single.c_str()), 0);
  EXPECT_EQ(fonts::loggedTexts(),
            texts({"フォントファイル解析を開始します", "TTFファイルです",
                   "フォントファイルから取得したフォント名, 請求書明朝", "フォントファイル解析を終了します"}));
  const auto records = qalg::readOperationLog();
  ASSERT_EQ(records.size(), 4u);
  // The third record, the one with the font name, starts with 110; the other three start with 107.
  const unsigned long modules[] = {107, 107, 110, 107};
  for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].values[0].number, modules[i]);
}

TEST(FontEmbedLog, FailuresWriteTheirErrorTexts) {
  const std::string missing = fonts::font("missing.ttf");
  CTTAnalyzeMng m;
  qalg::clearOperationLog();
  EXPECT_EQ(m.OpenFile(missing.c_str()), -9);
  EXPECT_EQ(fonts::loggedTexts(),
            (std::vector<std::string>{sjis("エラー: 対象ファイルが存在しません, ") + missing,
                                      sjis("エラー: フォントファイルが存在しないか、アクセス権がありません")}));
  // The file check's record carries its result -2001 after the text.
  const auto records = qalg::readOperationLog();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].level, 1u);
  EXPECT_EQ(records[0].event, 0xC401601Bu);
  expectNumber(records[0].values[3], 0xFFFFFFFFul - 2000);
  EXPECT_EQ(records[1].level, 1u);
  EXPECT_EQ(records[1].event, 0xC401601Au);
  // A collection member without a usable name: the name failure at level
  // 2, then the collection's own line with the path.
  std::string bytes = fonts::readBytes(fonts::font("members3.ttc"));
  const std::string broken = fonts::output("nameless.ttc");
  // A collection header has 12 bytes before its 4-byte member offsets, so the third member's
  // offset is at byte 12 + 8 = 20.
  const size_t member = fonts::be32(bytes, 12 + 4 * 2);
  const size_t entry = fonts::directoryEntry(bytes, "name", member);
  // Renaming the tag to another four-letter one hides the table while all sizes and offsets stay
  // valid, so the missing name is what fails.
  bytes.replace(entry, 4, "nome");
  fonts::writeBytes(broken, bytes);
  qalg::clearOperationLog();
  EXPECT_EQ(m.OpenFile(broken.c_str()), -1);
  const auto t = fonts::loggedTexts();
  const std::string failed = sjis("エラー: フォント名取得に失敗しました, ") + broken;
  // Only the presence of the two errors is checked, as progress texts may be logged around them.
  EXPECT_NE(std::find(t.begin(), t.end(), failed), t.end());
  EXPECT_NE(
      std::find(t.begin(), t.end(), sjis("エラー: フォントファイル内に\"name\"テーブルディレクトリが存在しません")),
      t.end());
}

}  // namespace
