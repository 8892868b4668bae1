// zunerr: where a message goes by run mode and settings, its prefix, its
// log line, the hold, form-library codes and empty slots.
#include <cstdio>

#include "engine_fixture.h"
#include "w32user/msgbox.h"

using zun1test::EngineTest;
using zun1test::sjis;

namespace {

// Message 13 with A.med filled in, without any prefix. The box and the log show this finished
// text, while an event carries only the file name.
const std::string kText13 = sjis("帳票をオープンできません。帳票資源を確認してください。(A.med)\n");
const std::string kReport = "[" + sjis("売上") + "]";
const std::string kPrint = "[" + sjis("印刷") + "]";
// The upper part of an error's event id. The message number plus 1000 is added to it, so message
// 13 has the id 0xC4020000 + 1013.
constexpr DWORD kError = 0xC4020000;

// Writes a box style the way the box's event records it, as eight upper-case hexadecimal digits.
// MB_ICONSTOP | MB_SETFOREGROUND is 0x10 | 0x10000 and gives 0x00010010.
std::string styleText(unsigned style) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", style);
  return text;
}

enum class Shown { Box, Event };

// One call of zunerr and where it must end. With table false there is no environment table, so
// msgBox is not used, and prefix is not compared because nothing is logged.
struct RouteCase {
  int mode;
  bool table;
  int msgBox;
  char errMsg;
  Shown shown;
  const char* prefix;  // "R" report, "RD" report and destination, "" none
};

class RoutingTest : public EngineTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(RoutingTest, MessageGoesToBoxOrEventWithItsPrefix) {
  const RouteCase& c = GetParam();
  // The setting has to be in the table before zunerr runs, because the first message decides
  // whether boxes are always shown.
  if (c.table) useTable()->iMsgBox = c.msgBox;
  iCommandFlag = c.mode;
  cErrMsg = c.errMsg;
  zunerr(13, ZUN_MSG_ERROR, "A.med");

  // The prefix stands before the text in the operation log only. A box shows the bare text, and an
  // event carries the names as strings of their own.
  const std::string prefix = std::string(c.prefix) == "RD"  ? kReport + " " + kPrint + " "
                             : std::string(c.prefix) == "R" ? kReport + " "
                                                            : "";
  const std::vector<zun1test::Event> events = newEvents();
  ASSERT_EQ(events.size(), 1u);
  if (c.shown == Shown::Box) {
    EXPECT_EQ(events[0].source, "ZunUser");
    EXPECT_EQ(events[0].id, 2001u);
    ASSERT_EQ(events[0].strings.size(), 5u);
    EXPECT_EQ(events[0].strings[0], "ZUN for Web Control");
    EXPECT_EQ(events[0].strings[1], kText13);
    EXPECT_EQ(events[0].strings[4], styleText(MB_ICONSTOP | MB_SETFOREGROUND));
  } else {
    EXPECT_EQ(events[0].source, "ZunReport");
    EXPECT_EQ(events[0].id, kError + 1013);
    // Modes 0, 15 and 16 name the report and the destination, modes 10 to 14 the report alone. A
    // name the mode does not use stays in the event as an empty string, so A.med is the third
    // string in each case; a name that is used but unknown, for want of a table, is "[-]".
    const bool withDestination = c.mode == 0 || c.mode == 15 || c.mode == 16;
    const bool withReport = withDestination || (c.mode >= 10 && c.mode <= 14);
    const std::string first = withReport ? (c.table ? kReport : "[-]") : "";
    const std::string second = withDestination ? (c.table ? kPrint : "[-]") : "";
    EXPECT_EQ(events[0].strings, (std::vector<std::string>{first, second, "A.med"}));
  }
  const std::vector<qalg::Record> log = qalg::readOperationLog();
  // The operation log needs the environment table: without one the message is still shown, but no
  // line is written.
  if (!c.table) {
    EXPECT_TRUE(log.empty());
    return;
  }
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].module, "ZUNS");
  EXPECT_EQ(log[0].level, 1u);
  EXPECT_EQ(log[0].event, ZUN_EVENT_INFORMATION);
  EXPECT_EQ(log[0].values[0].text, prefix + kText13);
}

// The rows with iMsgBox 1 show how the two settings meet. It turns the event of modes 0, 2 and 22
// into a box; with cErrMsg 1 as well, mode 0 goes back to an event, while mode 2 keeps its box.
INSTANTIATE_TEST_SUITE_P(
    RunModes, RoutingTest,
    ::testing::Values(RouteCase{0, true, 0, 0, Shown::Event, "RD"}, RouteCase{10, true, 0, 0, Shown::Box, "R"},
                      RouteCase{11, true, 0, 0, Shown::Box, "R"}, RouteCase{12, true, 0, 0, Shown::Box, "R"},
                      RouteCase{13, true, 0, 0, Shown::Event, "R"}, RouteCase{14, true, 0, 0, Shown::Event, "R"},
                      RouteCase{15, true, 0, 0, Shown::Event, "RD"}, RouteCase{16, true, 0, 0, Shown::Event, "RD"},
                      RouteCase{20, true, 0, 0, Shown::Event, ""}, RouteCase{21, true, 0, 0, Shown::Event, ""},
                      RouteCase{22, true, 0, 0, Shown::Event, ""}, RouteCase{7, true, 0, 0, Shown::Event, ""},
                      RouteCase{1, true, 0, 0, Shown::Box, ""}, RouteCase{3, true, 0, 0, Shown::Box, ""},
                      RouteCase{2, true, 0, 0, Shown::Event, ""}, RouteCase{2, true, 1, 1, Shown::Box, ""},
                      RouteCase{0, true, 1, 0, Shown::Box, "RD"}, RouteCase{0, true, 1, 1, Shown::Event, "RD"},
                      RouteCase{22, true, 1, 0, Shown::Box, ""}, RouteCase{0, false, 0, 0, Shown::Event, ""},
                      RouteCase{12, false, 0, 0, Shown::Box, ""}));

TEST_F(EngineTest, KindSetsStyleAndEventBits) {
  struct Kind {
    int kind;
    unsigned style;
    DWORD bits;
  };
  // Kinds 3 and 7 have box styles of their own without MB_SETFOREGROUND, but share the event bits
  // of an error. The top two bits of an event id are its severity: 0x4 is information, 0x8 a
  // warning and 0xC an error.
  for (const Kind& k : {Kind{1, MB_ICONINFORMATION | MB_SETFOREGROUND, 0x44020000},
                        Kind{2, MB_ICONWARNING | MB_SETFOREGROUND, 0x84020000}, Kind{3, MB_ICONINFORMATION, kError},
                        Kind{7, MB_ICONQUESTION, kError}}) {
    SCOPED_TRACE(k.kind);
    // Starts each kind from a fresh fixture, as the decision about boxes is kept from one message
    // to the next.
    SetUp();
    useTable();
    // The same message is sent twice, because the style is seen only in a box (mode 12) and the
    // severity bits only in an event (mode 0).
    iCommandFlag = 12;
    zunerr(13, k.kind, "A.med");
    iCommandFlag = 0;
    zunerr(13, k.kind, "A.med");
    const std::vector<zun1test::Event> events = newEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].strings[4], styleText(k.style));
    EXPECT_EQ(events[1].id, k.bits + 1013);
  }
}

TEST_F(EngineTest, BoxAlwaysIsDecidedAtTheFirstMessage) {
  useTable()->iMsgBox = 0;
  zunerr(13, ZUN_MSG_ERROR, "A.med");
  // This change comes after the first message and must have no effect: the second message is again
  // an event, not a box.
  env_.iMsgBox = 1;
  zunerr(13, ZUN_MSG_ERROR, "A.med");
  const std::vector<zun1test::Event> events = newEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].source, "ZunReport");
  EXPECT_EQ(events[1].source, "ZunReport");
}

TEST_F(EngineTest, PageTotalAlwaysShowsABox) {
  useTable();
  // Mode 0 with these settings would make other messages an event. The page total comes as a box
  // all the same, and without the report and destination names.
  zunerr(115, ZUN_MSG_INFO, 12L);
  const std::vector<zun1test::Event> events = newEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].strings[1], sjis("総ページ数： 12     \n"));
}

TEST_F(EngineTest, ProgressLinesAreOnlyLogged) {
  useTable();
  for (int n : {181, 183, 184, 185, 186, 227, 228, 229}) zunerr(n, ZUN_MSG_INFO);
  // 182, the normal end, is sent last so that its record is the ninth. It is logged at level 1,
  // the eight other progress messages at level 4.
  zunerr(182, ZUN_MSG_INFO);
  const std::vector<qalg::Record> log = qalg::readOperationLog();
  ASSERT_EQ(log.size(), 9u);
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(log[i].level, 4u);
  EXPECT_EQ(log[8].level, 1u);
  EXPECT_EQ(log[0].values[0].text, kReport + " " + kPrint + " " + sjis("帳票出力処理開始"));
  EXPECT_EQ(log[8].values[0].text, kReport + " " + kPrint + " " + sjis("帳票出力処理正常終了"));
  EXPECT_TRUE(newEvents().empty());

  // Without the table a progress line leaves no trace at all, since the log is the only place it
  // goes to.
  SetUp();
  zunerr(181, ZUN_MSG_INFO);
  EXPECT_TRUE(qalg::readOperationLog().empty());
  EXPECT_TRUE(newEvents().empty());
}

TEST_F(EngineTest, HeldMessagesAreLoggedAndTheLastShowsAtTheEnd) {
  useTable();
  iCommandFlag = 12;
  // From here messages are logged at once but not shown. Of the two that follow, only message 13
  // appears when the hold ends, as it replaces message 52.
  zunerr(ZUN_MSG_HOLD, 0);
  zunerr(52, ZUN_MSG_ERROR);
  zunerr(13, ZUN_MSG_ERROR, "A.med");
  EXPECT_TRUE(newEvents().empty());
  EXPECT_EQ(qalg::readOperationLog().size(), 2u);
  zunerr(ZUN_MSG_END_HOLD, 0);
  std::vector<zun1test::Event> events = newEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].strings[1], kText13);

  // In a mode that reports events, the held message keeps its number and its severity. Its event,
  // however, has one string, the finished text, instead of the names and arguments of a direct
  // message.
  SetUp();
  useTable();
  zunerr(ZUN_MSG_HOLD, 0);
  zunerr(13, ZUN_MSG_WARNING, "A.med");
  zunerr(ZUN_MSG_END_HOLD, 0);
  events = newEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].id, 0x84020000u + 1013);
  EXPECT_EQ(events[0].strings, std::vector<std::string>{kText13});

  SetUp();
  zunerr(ZUN_MSG_HOLD, 0);
  zunerr(ZUN_MSG_END_HOLD, 0);  // nothing was formatted since the hold
  EXPECT_TRUE(newEvents().empty());
}

TEST_F(EngineTest, FormLibraryCodesBecomeMessagesByDestination) {
  struct Code {
    BYTE dest;
    int dranth;
    char c1, c2;
    std::string text;
  };
  const std::string code50 = sjis("帳票出力処理中にエラーが発生しました。(エラーコード:");
  // The text depends on more than the code. C4 blames the printer driver for destination 1 but
  // gets the general text for destination 2, as does the unlisted ZQ for destination 1. Code 10
  // for destination 6 is told apart by iDranthState: 1 speaks of the PDF file name, 2 of opening
  // the printer.
  const Code codes[] = {
      {1, 0, 'C', '4',
       sjis("帳票出力中にエラーが発生しました。指定されたプリンタドライバに問題がある可能性があります。詳細コード:[C4]"
            "\n")},
      {2, 0, 'C', '4', code50 + "C4)\n"},
      {1, 0, 'Z', 'Q', code50 + "ZQ)\n"},
      {2, 0, '1', '0',
       sjis("電子保存時にエラーが発生しました。Ostravのログ情報でエラーの詳細を確認してください。詳細コード:[10]\n")},
      {6, 1, '1', '0',
       sjis("PDF出力時にエラーが発生しました。PDFファイル名が指定されていない可能性があります。詳細コード:[10]\n")},
      {6, 2, '1', '0',
       sjis("プリンタのオープン時に異常が発生しました。プリンタにアクセスする権限が無い、またはプリンタが存在しない、ま"
            "たはシステムのリソースが不足している可能性があります。詳細コード:[10]\n")},
  };
  useTable();
  iCommandFlag = 12;
  for (const Code& c : codes) {
    // The destination is stored with the bit 0x80 set, so 6 becomes 0x86. The messages must be
    // chosen by the lower bits.
    env_.cOutDest = static_cast<BYTE>(0x80 | c.dest);
    env_.iDranthState = c.dranth;
    zunerr(ZUN_MSG_FORM_LIBRARY, ZUN_MSG_ERROR, int(c.c1), int(c.c2));
  }
  const std::vector<zun1test::Event> events = newEvents();
  ASSERT_EQ(events.size(), std::size(codes));
  for (size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i].strings[1], codes[i].text) << i;

  SetUp();
  useTable();
  // As an event the code is not turned into text: the id is that of message 393, and the two
  // characters follow the names as separate strings.
  zunerr(ZUN_MSG_FORM_LIBRARY, ZUN_MSG_ERROR, int('C'), int('4'));
  const std::vector<zun1test::Event> reported = newEvents();
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].id, kError + 1393);
  EXPECT_EQ(reported[0].strings, (std::vector<std::string>{kReport, kPrint, "C", "4"}));
}

TEST_F(EngineTest, EmptySlotShowsTheNoMessageText) {
  useTable();
  iCommandFlag = 12;
  // 106 and 533 lie in gaps of the message table. The missing number is put into the replacement
  // text in a box; an event keeps it in its id, 1533, and adds it as a string.
  zunerr(106, ZUN_MSG_ERROR);
  iCommandFlag = 0;
  zunerr(533, ZUN_MSG_ERROR);
  const std::vector<zun1test::Event> events = newEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].strings[1], sjis("エラーメッセージがありません。当社技術員に連絡してください。(106)\n"));
  EXPECT_EQ(events[1].id, kError + 1533);
  EXPECT_EQ(events[1].strings, (std::vector<std::string>{kReport, kPrint, "533"}));
}

TEST_F(EngineTest, MultiFormNameAndMissingNames) {
  useTable();
  char mf[] = "MF01";
  // With this set, the report is named by pMfReportName instead of the table's usual name. A null
  // name gives "[-]", as does a destination number that is not known.
  env_.cMultiForm = 1;
  env_.pMfReportName = mf;
  env_.cOutDest = 0x86;
  zunerr(52, ZUN_MSG_ERROR);
  env_.pMfReportName = nullptr;
  env_.cOutDest = 0x80 | 40;  // no such destination
  zunerr(52, ZUN_MSG_ERROR);
  const std::vector<qalg::Record> log = qalg::readOperationLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].values[0].text, "[MF01] [" + sjis("ファイル") + "] " + sjis("入力データがありません。\n"));
  EXPECT_EQ(log[1].values[0].text, "[-] [-] " + sjis("入力データがありません。\n"));
}

TEST_F(EngineTest, UsageTextIsNotForOtherPrograms) {
  useTable();
  // Mode 12 shows other messages in a box, so the missing box is due to message 100 itself, which
  // is not logged either.
  iCommandFlag = 12;
  zunerr(100, ZUN_MSG_INFO);
  EXPECT_TRUE(newEvents().empty());
  EXPECT_TRUE(qalg::readOperationLog().empty());
}

}  // namespace
