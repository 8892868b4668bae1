// The form definition load on forms that the fixture generator writes: the
// item, group and partition tables against the generator's description of
// each form, the checks that refuse a form, and the file-size check.
#include "form_load.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "script_fixture.h"
#include "w32base/testapi.h"
#include "w32user/w32user.h"

namespace zun1test {
namespace {

// The engine forms of the generator, written once for this test process.
std::string engineForms() {
  // The folder is made at the first call and kept for the process; the process id in its name
  // keeps test processes running side by side out of each other's files.
  static std::string folder;
  if (folder.empty()) {
    folder = std::string(ZUN_TEST_OUT_DIR) + "/Q9TVZUN1_tests.forms." + std::to_string(getpid());
    const std::string command =
        "mkdir -p '" + folder + "' && /usr/bin/python3 '" ZUN_FORM_GENERATOR "' --engine '" + folder + "'";
    // A failed generator still leaves the string non-empty, so it is not started again for each
    // form; later paths begin with this text and their loads fail visibly. The removal is
    // registered only for a folder that was really made, and after the static string exists, so it
    // runs before that string is destroyed.
    if (std::system(command.c_str()) != 0)
      folder = "(generator failed)";
    else
      std::atexit([] { std::filesystem::remove_all(folder); });
  }
  return folder;
}

std::string formPath(const std::string& name) { return engineForms() + "/" + name + ".pmd"; }

// The description lines of a form, by their first word.
std::vector<std::vector<std::string>> described(const std::string& form, const std::string& kind) {
  // The kind itself is dropped, so a line "run kind 64" comes back as {"kind", "64"}. A file that
  // cannot be opened gives an empty list, not an error.
  std::ifstream in(engineForms() + "/" + form + ".txt");
  std::vector<std::vector<std::string>> out;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string x; words >> x;) w.push_back(x);
    if (!w.empty() && w[0] == kind) out.emplace_back(w.begin() + 1, w.end());
  }
  return out;
}

// Null and empty both become "-", because the description is split at blanks and an empty field
// would vanish and shift the ones after it.
std::string text(const char* p) { return p && *p ? p : "-"; }

// Loads generated forms into run_ and compares the resulting tables. The load also reads and
// writes globals such as iSheelf, caWriteName and iRepeat, which outlive a test, so the settings a
// test changes are put back around it.
class FormLoadTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    iSheelf = 0;
    run_.cGroupItemData = 0;
  }
  void TearDown() override {
    // The tables hang off run_, so they are freed before the base class takes its own state down.
    PvMedTblFree(&run_);
    iSheelf = 0;
    ScriptTest::TearDown();
  }
  int load(const std::string& form) { return loadPath(formPath(form)); }
  // Several loads may follow each other in one test: the tables of the previous one are freed
  // first, and the mark limits messages() to what this load reports.
  int loadPath(const std::string& path) {
    PvMedTblFree(&run_);
    markMessages();
    return MedInfo(path.c_str(), &run_);
  }
  // The one message of a refused load, "ok" for a load without any.
  std::string outcome(const std::string& form) {
    // A refusal must give exactly one message, so none or several come back as "failed with 0
    // messages" or "failed with 2 messages" and match no expected text. A load that succeeds but
    // still reports something is told apart from a plain "ok".
    const int r = load(form);
    const std::vector<std::string> m = messages();
    if (r == 0) return m.empty() ? "ok" : "ok but " + m[0];
    return m.size() == 1 ? m[0] : "failed with " + std::to_string(m.size()) + " messages";
  }
  // The table ends with a null pointer; a load that was refused leaves no table at all, which
  // gives an empty list here.
  std::vector<MedItem*> items() const {
    std::vector<MedItem*> out;
    for (MedItem** p = run_.pMedTbl; p && *p; ++p) out.push_back(*p);
    return out;
  }
  std::vector<std::string> groupNames() const {
    std::vector<std::string> out;
    for (MedGroup** g = run_.pGrpTbl; g && *g; ++g) out.push_back((*g)->caShortName);
    return out;
  }
  // Gives null for a name that is not in the table, which tests use to show that an item was left
  // out.
  MedItem* item(const char* name) const { return PvFindShortName(run_.pMedTbl, name); }

  // Every item, group and partition against the description's lines.
  void expectDescribed(const std::string& form) {
    const auto want = described(form, "item");
    const std::vector<MedItem*> got = items();
    // The size check has to stop here, since the loop below indexes want by the position in got.
    // It leaves only this helper; the calling test goes on.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      const MedItem& m = *got[i];
      // The order of these fields is the column order of the description's item lines, so a new
      // column must be added in both places. std::to_string also turns the byte-sized fields into
      // numbers instead of characters.
      const std::vector<std::string> have = {m.caShortName,
                                             m.caName,
                                             std::to_string(m.cType),
                                             std::to_string(m.wLength),
                                             std::to_string(m.wRecordOffset),
                                             std::to_string(m.wSlotWidth),
                                             std::to_string(m.cLayout),
                                             std::to_string(m.wDigits),
                                             std::to_string(m.wRepeat),
                                             std::to_string(m.cAttrFlags),
                                             std::to_string(m.cSign),
                                             std::to_string(m.cSubKind),
                                             std::to_string(m.cMark),
                                             std::to_string(m.cExtFlag),
                                             text(m.pSubstitute),
                                             text(m.pLinkName)};
      EXPECT_EQ(have, want[i]) << "item " << i;
    }
    const auto groups = described(form, "group");
    std::vector<std::vector<std::string>> haveGroups;
    for (MedGroup** g = run_.pGrpTbl; g && *g; ++g) {
      const MedGroup& x = **g;
      std::vector<std::string> v = {x.caShortName,
                                    std::to_string(x.cAttr1),
                                    std::to_string(x.cAttr2),
                                    std::to_string(x.cAttr3),
                                    std::to_string(x.cAttr4),
                                    std::to_string(x.wFixedLine),
                                    std::to_string(x.wHeight),
                                    std::to_string(x.wValue[0]),
                                    std::to_string(x.wValue[1])};
      // The member names follow the nine fixed columns, so a line's length varies with the group.
      // The member array is counted by iItems and also closed by a null pointer, which the next
      // check holds it to.
      for (int k = 0; k < x.iItems; ++k) v.push_back(x.pItems[k]->caShortName);
      EXPECT_EQ(x.pItems[x.iItems], nullptr);
      haveGroups.push_back(v);
    }
    EXPECT_EQ(haveGroups, groups);
    // Partitions and their areas go into one flat list, each partition followed by its own areas,
    // so an area that lands under the wrong partition shows up as a difference in order.
    std::vector<std::vector<std::string>> parts, wantParts;
    for (MedPart** p = run_.pPartTbl; p && *p; ++p) {
      parts.push_back({"part", (*p)->caName, std::to_string((*p)->cKind)});
      for (int a = 0; a < (*p)->iAreas; ++a) {
        const MedArea& area = *(*p)->pAreas[a];
        std::vector<std::string> v = {"area"};
        for (WORD value : area.wValue) v.push_back(std::to_string(value));
        for (MedGroup** g = area.ppGroups; *g; ++g) v.push_back((*g)->caShortName);
        parts.push_back(v);
      }
    }
    // The file is read again here because described() picks one kind of line and would lose how
    // the part and area lines alternate.
    std::ifstream in(engineForms() + "/" + form + ".txt");
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      std::vector<std::string> w;
      for (std::string x; words >> x;) w.push_back(x);
      if (w[0] == "part" || w[0] == "area") wantParts.push_back(w);
    }
    EXPECT_EQ(parts, wantParts);
    for (const auto& r : described(form, "run")) {
      const int value = std::stoi(r[1]);
      // A word other than kind, prefix or body is compared with the global cPost, so a new kind of
      // run line needs its own branch here.
      const int have = r[0] == "kind"     ? run_.cMedKind
                       : r[0] == "prefix" ? run_.cPrefix
                       : r[0] == "body"   ? run_.wBodyLines
                                          : cPost;
      EXPECT_EQ(have, value) << r[0];
    }
  }
};

TEST_F(FormLoadTest, GeneratedFormsBecomeTheTablesTheirDescriptionGives) {
  // Both forms must load without a single message, as a warning on an otherwise good load would
  // also be a fault. The run constants checked last are the same for the two forms.
  for (const char* form : {"eng_layout", "eng_directory"}) {
    SCOPED_TRACE(form);
    ASSERT_EQ(load(form), 0) << ::testing::PrintToString(messages());
    EXPECT_TRUE(messages().empty());
    expectDescribed(form);
    EXPECT_EQ(run_.cItemType, ITEMTYPE_LONG);
    EXPECT_EQ(run_.wConstA, 80);
    EXPECT_EQ(run_.wConstB, 120);
    EXPECT_EQ(run_.cConstByte, 0xC0);
  }
}

TEST_F(FormLoadTest, RepeatingGroupsBuffersAndLinks) {
  ASSERT_EQ(load("eng_layout"), 0);
  MedItem* head = item("GRPA");
  ASSERT_NE(head, nullptr);
  // The opener of a repeating group holds its members as a null-terminated list that points at the
  // same items as the item table, not at copies.
  ASSERT_NE(head->ppMembers, nullptr);
  EXPECT_EQ(head->ppMembers[0], item("KAN1"));
  EXPECT_EQ(head->ppMembers[1], item("POST"));
  EXPECT_EQ(head->ppMembers[2], nullptr);
  // The signed item asks for a work buffer of its length.
  EXPECT_NE(item("SGN1")->pWork, nullptr);
  EXPECT_EQ(item("SGN1")->cBufferFlags, MED_BUF_WORK);
  // An item without a sign gets no work buffer, so the flag above is not simply set for all.
  EXPECT_EQ(item("NUM1")->pWork, nullptr);
  EXPECT_EQ(std::string(caWriteName), "");
  EXPECT_EQ(iRepeat, 1);
  // The item table's capacity: the item directory's records plus 2001.
  EXPECT_EQ(run_.iMedSlots, 6 + 2001);
}

TEST_F(FormLoadTest, GroupItemDataAndLabelForms) {
  // With this switch on, the group opener GRPA is left out of the item table while its member KAN1
  // stays, with layout 0 and its own record offset.
  run_.cGroupItemData = 1;
  ASSERT_EQ(load("eng_layout"), 0);
  EXPECT_EQ(item("GRPA"), nullptr);
  EXPECT_EQ(items().size(), 9u);
  EXPECT_EQ(item("KAN1")->cLayout, 0);
  EXPECT_EQ(item("KAN1")->wRecordOffset, 26);

  // The switch has to go back to 0 before the second load, or GRPA would be missing and the lookup
  // below would yield null. With iSheelf set the opener is kept but gets no member list, and
  // iRepeat takes the group's count where a load without iSheelf leaves 1.
  run_.cGroupItemData = 0;
  iSheelf = 1;
  ASSERT_EQ(load("eng_layout"), 0);
  EXPECT_EQ(item("GRPA")->ppMembers, nullptr);
  EXPECT_EQ(iRepeat, 3);  // the repeat count of the last group opener
}

TEST_F(FormLoadTest, OlderEditionsTakeNoExtendedAttributesAndBodyLinesFromByte41) {
  ASSERT_EQ(load("eng_old"), 0) << ::testing::PrintToString(messages());
  EXPECT_EQ(run_.wBodyLines, 2);
  // The terms add up to 89.
  EXPECT_EQ(item("SGN1")->wRecordOffset, 71 + 1 * 15 + 3);
  EXPECT_EQ(item("NUM1")->wDigits, 2);
  EXPECT_EQ(item("NUM1")->pSubstitute, nullptr);
  EXPECT_EQ(item("BAR1")->pLinkName, nullptr);
  // The equality is exact: the computed offset is the one attribute flag set, so any further flag
  // on an old form fails here.
  EXPECT_EQ(item("NUM1")->cAttrFlags, MED_ATTR_COMPUTED_OFFSET);
}

TEST_F(FormLoadTest, KindTwentyFormsAreClassifiedByTheirFirstGroup) {
  // In the rows with a write name, that name does not appear among the groups, while DETAIL and
  // RHEAD stay in the group table and leave the write name empty.
  struct Case {
    const char* form;
    int kind;
    const char* writeName;
    std::vector<std::string> groups;
    int rhInfo;
  } cases[] = {
      {"eng_kind_page", 0x00, "PAGE", {}, 0},
      {"eng_kind_column", 0x40, "COLUMN", {}, 0},
      {"eng_kind_label", 0x40, "LABEL", {}, 0},
      {"eng_kind_tac", 0x40, "TAC", {}, 0},
      {"eng_kind_detail", 0xA0, "", {"DETAIL", "GRPZ"}, 0},
      {"eng_kind_rhead", 0xA0, "", {"RHEAD", "GRPZ"}, 1},
      {"eng_kind_other", 0x20, "", {"GRPZ"}, 0},
      {"eng_kind_frame", 0xA0, "PAGE", {"GRPZ"}, 0},
  };
  // The order of the rows also checks that each load resets the globals: eng_kind_detail must find
  // caWriteName empty after "TAC", and eng_kind_other must see cRhInfo back at 0 after
  // eng_kind_rhead set it to 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    ASSERT_EQ(load(c.form), 0) << ::testing::PrintToString(messages());
    EXPECT_EQ(run_.cMedKind, c.kind);
    EXPECT_EQ(std::string(caWriteName), c.writeName);
    EXPECT_EQ(groupNames(), c.groups);
    EXPECT_EQ(cRhInfo, c.rhInfo);
    EXPECT_EQ(iFreep, 1000);
    ASSERT_NE(item("XB"), nullptr);
    EXPECT_EQ(item("XB")->cLayout, MED_LAYOUT_BODY);
    // The body's opener is not kept as an item; its member XB shows the body only by its layout,
    // and X2 outside it has layout 0.
    EXPECT_EQ(item("BODYG"), nullptr);
    EXPECT_EQ(item("X2")->cLayout, 0);
  }
}

TEST_F(FormLoadTest, LimitsAndDamagedFormsStopTheLoad) {
  // The limits come in pairs, the last size that loads and the first that does not: 256 and 257
  // members, 128 and 129 for the group forms, 112 and 113 for the chain. In the expected text the
  // message number comes before the colon and its argument after it.
  struct Case {
    const char* form;
    std::string expected;
  } cases[] = {
      {"eng_members256", "ok"},   {"eng_members257", "116:256"},     {"eng_group128", "ok"},
      {"eng_group129", "83:128"}, {"eng_brokenchain", "178:zunlib"}, {"eng_zerorecord", "418"},
      {"eng_chain112", "ok"},     {"eng_chain113", "178:zunlib"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(c.form), c.expected) << c.form;
    if (c.expected != "ok") {
      // A refused load must leave no half-filled item table behind, whichever step refused it.
      EXPECT_EQ(run_.pMedTbl, nullptr) << c.form;
    }
  }
  // Loading the largest accepted chain again shows that it is complete and not cut short: one
  // partition with all 112 areas.
  ASSERT_EQ(load("eng_chain112"), 0);
  ASSERT_NE(run_.pPartTbl, nullptr);
  ASSERT_NE(run_.pPartTbl[0], nullptr);
  EXPECT_EQ(run_.pPartTbl[0]->iAreas, 112);
  EXPECT_EQ(run_.pPartTbl[1], nullptr);
  ASSERT_EQ(load("eng_members256"), 0);
  // Members count from 0, so index 255 is the last of the 256.
  EXPECT_EQ(item("GRPM")->ppMembers[255], item("M255"));
  EXPECT_EQ(item("GRPM")->wLength, 256);
}

TEST_F(FormLoadTest, FormsWithoutTheExtendedEditionAreRefused) {
  const std::string path = formPath("eng_noext");
  EXPECT_EQ(outcome("eng_noext"), "128:" + path);
  const std::vector<Event> events = newEvents();
  ASSERT_FALSE(events.empty());
  // The reader's own result code travels as the fourth string of the event; -252 is also the code
  // that the reader-failure table turns into message 128. at() throws on a shorter list, so a
  // missing string fails the test instead of reading past the end.
  EXPECT_EQ(events.back().strings.at(3), "-252");
}

TEST_F(FormLoadTest, ASizeMismatchIsRefusedBeforeAnyItem) {
  std::ifstream in(formPath("eng_layout"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string path = engineForms() + "/eng_layout_longer.pmd";
  // The temporary stream is closed at the end of this statement, so the whole file is on disk
  // before the load opens it. The 256 added bytes leave the form's own content unchanged, and only
  // the size disagrees. The copy lies in the generated folder and is removed with it.
  std::ofstream(path, std::ios::binary) << bytes << std::string(256, '\0');
  EXPECT_EQ(loadPath(path), -1);
  EXPECT_EQ(messages(), std::vector<std::string>{"418"});
  EXPECT_EQ(run_.pMedTbl, nullptr);
}

TEST_F(FormLoadTest, ReaderFailuresBecomeTheirMessages) {
  // Codes are passed straight to the message function, since a real form could hardly bring about
  // each of them. Messages 10, 126 and 418 carry no file name; 4 and 127 to 130 do.
  struct Case {
    int result;
    std::string message;
  } cases[] = {{-401, "10"},        {-213, "10"},        {-214, "10"},        {-223, "10"},        {-209, "126"},
               {-208, "127:F.PMD"}, {-251, "127:F.PMD"}, {-253, "127:F.PMD"}, {-254, "127:F.PMD"}, {-252, "128:F.PMD"},
               {-202, "129:F.PMD"}, {-204, "130:F.PMD"}, {-901, "418"},       {-3, "4:F.PMD"}};
  for (const Case& c : cases) {
    markMessages();
    MedReadMessage(c.result, "F.PMD");
    EXPECT_EQ(messages(), std::vector<std::string>{c.message}) << c.result;
  }
  // The log is cleared first so that a record from an earlier test cannot satisfy the search
  // below. This part goes through a real load of a file that does not exist.
  qalg::clearOperationLog();
  EXPECT_EQ(outcome("no_such_form"), "126");
  // The failing reader call is in the operation log with its name.
  bool logged = false;
  for (const qalg::Record& r : qalg::readOperationLog())
    for (const qalg::Value& v : r.values) logged = logged || v.text.rfind("fcrmain:", 0) == 0;
  EXPECT_TRUE(logged);
}

TEST_F(FormLoadTest, FileSizeErrorsChooseTheMessage) {
  const std::string path = formPath("eng_layout");
  // None of these rows expects 418, the message of a size mismatch, although 0 is passed as the
  // expected size: a failed size call is reported before sizes are compared.
  struct Case {
    DWORD error;
    std::string message;
  } cases[] = {{4, "10"}, {2, "126"}, {32, "129:" + path}, {5, "4:" + path}};
  for (const Case& c : cases) {
    markMessages();
    ZunTestFailCall("GetFileSize", 1, c.error);
    EXPECT_EQ(checkPmdSize(path.c_str(), 0), -1);
    // The injected failure is lifted before the checks, so that neither the next case nor the good
    // call at the end meets it.
    ZunTestClearFailures();
    EXPECT_EQ(messages(), std::vector<std::string>{c.message}) << c.error;
  }
  markMessages();
  // The true size passes without a message, which shows that the refusals above came from the
  // injected error and not from the form.
  EXPECT_EQ(checkPmdSize(path.c_str(), DWORD(std::filesystem::file_size(path))), 0);
  EXPECT_TRUE(messages().empty());
}

int pumped = 0;
// A window procedure gets no pointer to the fixture, hence the global counter. Only the test's own
// message is counted, so the messages that creating and destroying the window send do not disturb
// the number.
LRESULT CALLBACK countingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER + 7) ++pumped;
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Each pump takes one message and the quit after it: the count of messages
// taken is the count of pumps.
TEST_F(FormLoadTest, MessagesArePumpedAfterEveryReaderCall) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = countingProc;
  wc.lpszClassName = "ZunFormLoadPump";
  pumped = 0;
  // Registering a class name that still exists fails, and a run that stopped at an ASSERT would
  // have skipped the cleanup at the end.
  UnregisterClassA("ZunFormLoadPump", nullptr);  // a class of an earlier repetition
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND window = CreateWindowExA(0, "ZunFormLoadPump", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  // There must be more pairs than pumps, because the count cannot exceed the pairs posted: 20
  // pairs would show at most 20 pumps. 100 leaves ample room above the expected 30.
  for (int i = 0; i < 100; ++i) {
    PostMessageA(window, WM_USER + 7, 0, 0);
    PostMessageA(window, WM_QUIT, 0, 0);
  }
  ASSERT_EQ(load("eng_layout"), 0);
  // fcrmain, frmedchk, frmdinit, two frflvchk, frmdcst, twelve frmditm
  // (eleven items and the end), frflvchk and three frmdgrp for the two
  // groups, six for their members, fcrcancel and the pump at the end.
  EXPECT_EQ(pumped, 30);
  DestroyWindow(window);
  MSG msg;
  // The pairs not taken are removed here, or a leftover quit message would end the message loop of
  // a later test on this thread. The class goes last, since it cannot be unregistered while a
  // window of it exists.
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  UnregisterClassA("ZunFormLoadPump", nullptr);
}

}  // namespace
}  // namespace zun1test
