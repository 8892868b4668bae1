// Window-information files: the syntax, the vocabulary against files that a
// generator writes, the check report, the search by name and the
// window-information calls.
#include "window_info.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "session_helpers.h"
#include "test_servers.h"
#include "w32base/testapi.h"
#include "window_layer.h"

namespace {

// A file that cannot be opened gives an empty string, not an error, so a report that was not
// written shows up as a failed comparison with the expected text.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary stream closes at the end of the statement, so the bytes are on disk before a
// caller hands the path to the parser. An existing file is replaced.
void spit(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A fresh folder of files for one test, and the environment variables the
// parser reads, cleared around it.
class WindowInfoFiles : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/winfo_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // A null value removes the variable, so settings from the shell that started the tests cannot
    // change a parse.
    for (const char* v : kVariables) SetEnvironmentVariableA(v, nullptr);
  }
  void TearDown() override {
    // Variables belong to the process, not to the test. The tests set them without putting them
    // back, so they are removed here before the next test runs.
    for (const char* v : kVariables) SetEnvironmentVariableA(v, nullptr);
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  // Returns the full path, so that a test can create a file and name it in one expression.
  std::string write(const std::string& name, const std::string& bytes) const {
    spit(path(name), bytes);
    return path(name);
  }
  // A failed ASSERT leaves only this helper: the calling test goes on, and its own checks then
  // meet the files that were not generated.
  void generate(const std::string& args) const {
    const std::string cmd = std::string("python3 '") + ZUN_WINFO_GEN + "' " + args;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }

  // Parses a text into a new block (owned by the fixture).
  MdWindowInfo* parse(const std::string& text) {
    // Overwrites block_ without freeing it. A test that parses more than once has to free the
    // previous block first, as the table loops do.
    block_ = MdfNewWindowInfo();
    size_ = MD_WINFO_BLOCK_STEP;
    // The block and its size are passed by address, because a text pool that fills up makes the
    // block grow. The pointer to use is therefore the one in block_ after the call.
    EXPECT_EQ(MdfParseWindowInfoText(text.data(), text.size(), &block_, &size_, nullptr), 0);
    return block_;
  }
  // Frees the last block only; blocks that a test creates in a local variable are freed by that
  // test.
  ~WindowInfoFiles() override { MdfFreeWindowInfo(block_); }

  // A test that sets a further variable has to add it here, or the value stays set for the tests
  // that follow in the same process.
  static constexpr const char* kVariables[] = {"DOLMDIR", "DOLMWDCHK", "DOLMTMP", "DOLMWDNAME"};
  std::string dir_;
  MdWindowInfo* block_ = nullptr;
  DWORD size_ = 0;
};

// ---------------------------------------------------------------------------
// The block's settings as the generator writes them down, by keyword.
std::string letterOrEmpty(char c) { return c ? std::string(1, c) : std::string(); }
// Texts are kept in the block as offsets, which stay valid when the block grows. Offset 0 means
// that there is no text.
std::string textAt(const MdWindowInfo* b, WORD offset) { return offset ? MdfWindowInfoText(b, offset) : ""; }

// Turns one keyword's setting back into the notation of the generator's expected files. The groups
// below are tried in turn, by the way the block stores them. A keyword that no group knows ends as
// "?unknown keyword", so that a gap here fails the comparison instead of passing for an unset
// value.
std::string settingOf(const MdWindowInfo* b, const std::string& k) {
// Each entry of the switch list expands to one comparison, so a switch added to MD_WINFO_SWITCHES
// is covered without a change here. The fallback argument is not used.
#define SWITCH_CASE(id, keyword, fallback) \
  if (k == keyword) return std::string(1, MdfSwitchLetter(b, MD_SW_##id));
  MD_WINFO_SWITCHES(SWITCH_CASE)
#undef SWITCH_CASE
  const std::map<std::string, char> letters = {{"3DMODE", b->choice3dMode},       {"ATTNIGNO", b->attentionIgnore},
                                               {"AUTOACTIVATE", b->autoActivate}, {"CARET", b->caret},
                                               {"CHARCL", b->characterColour},    {"SYSDEFCL", b->systemDefaultColour},
                                               {"UDLCOL", b->underlineColour},    {"WINBC", b->windowBackColour},
                                               {"READBC", b->readBackColour},     {"CLICKLF", b->clickLineFeed},
                                               {"CLIENTEDGE", b->clientEdge},     {"COMP!!!", b->compress},
                                               {"CTLFEP", b->inputMethodControl}, {"EDTSPACE", b->editSpace},
                                               {"JPNSHIFT", b->japaneseShift},    {"JPUCDREV!!!", b->ucsReverse},
                                               {"KBTYPE", b->keyboardType},       {"MCRKBD", b->cardKeyboard},
                                               {"MENUBAR", b->menuBar},           {"NOTINHIBIT", b->notInhibit},
                                               {"NUMSHIFT", b->numericShift},     {"OWMODE", b->overwriteMode},
                                               {"RETRYCSR", b->retryCursor},      {"TRACEMODE", b->traceMode},
                                               {"WDVUDFONT", b->vudFont},         {"WINEDIT", b->windowEdit},
                                               {"WINOPEN", b->windowOpen},        {"VUDEXTN", b->vudExtension},
                                               {"URACASHE!!!", b->urlCache},      {"URAPROXYTYPE!!!", b->urlProxyType},
                                               {"KEYBOARD", b->keyboard},         {"METAOUT", b->metaOut}};
  // The map holds copies of this block's letters, so it has to be built on each call; a static map
  // would keep the values of the first block.
  if (auto it = letters.find(k); it != letters.end()) return letterOrEmpty(it->second);
  // These settings are stored as a position in the word list, counted from 1, with 0 for not
  // given: a stored 2 for JISTYPE gives "78". The order of the words is therefore part of the
  // check.
  const std::map<std::string, std::pair<char, std::vector<std::string>>> words = {
      {"ALPHA", {b->alphaCase, {"UPPER", "LOWER"}}}, {"ANKMODE", {b->ankMode, {"AN", "ANK"}}},
      {"JISTYPE", {b->jisType, {"90", "78", "83"}}}, {"KANAMODE", {b->kanaMode, {"KANA", "RKANA"}}},
      {"NDEFLT", {b->defaultInput, {"ANK", "JPN"}}}, {"OWNER", {b->owner, {"FIRST", "LAST"}}}};
  if (auto it = words.find(k); it != words.end()) {
    // at() throws on a position beyond the list, so a bad stored value fails the test instead of
    // reading past the words.
    return it->second.first ? it->second.second.at(static_cast<size_t>(it->second.first - 1)) : "";
  }
  // The first number of each pair is the setting's bit position in numbersGiven, the second its
  // value in the block.
  const std::map<std::string, std::pair<int, unsigned>> numbers = {
      {"BASESCRR", {MD_NUM_BASESCRR, b->baseScrollRows}},
      {"BASESCRC", {MD_NUM_BASESCRC, b->baseScrollColumns}},
      {"SCRNSCRR", {MD_NUM_SCRNSCRR, b->screenScrollRows}},
      {"SCRNSCRC", {MD_NUM_SCRNSCRC, b->screenScrollColumns}},
      {"BCRBPS", {MD_NUM_BCRBPS, b->barcodeBps}},
      {"MCRBPS", {MD_NUM_MCRBPS, b->cardBps}},
      {"BCRTIME", {MD_NUM_BCRTIME, b->barcodeTime}},
      {"MCRTIME", {MD_NUM_MCRTIME, b->cardTime}},
      {"BLINKTIME!!!", {MD_NUM_BLINKTIME, b->blinkTime}},
      {"BTFONTHIG", {MD_NUM_BTFONTHIG, b->buttonFontHeight}},
      {"WDFONTHIG", {MD_NUM_WDFONTHIG, b->fontHeight}},
      {"HCARET", {MD_NUM_HCARET, b->horizontalCaret}},
      {"VCARET", {MD_NUM_VCARET, b->verticalCaret}},
      {"ICONID", {MD_NUM_ICONID, b->iconId}},
      {"MEDCNT", {MD_NUM_MEDCNT, b->vdtCount}},
      {"MEDIACNT", {MD_NUM_MEDIACNT, b->formCacheCount}},
      {"PRECNT", {MD_NUM_PRECNT, b->pibCount}},
      {"SHIFTTIMER", {MD_NUM_SHIFTTIMER, b->shiftTimer}},
      {"WDFONTSIZE", {MD_NUM_WDFONTSIZE, b->fontSize}}};
  if (auto it = numbers.find(k); it != numbers.end()) {
    // The bit decides, not the value: a number whose bit is clear reads as empty even if the block
    // holds something in its field.
    return (b->numbersGiven & (1u << it->second.first)) ? std::to_string(it->second.second) : "";
  }
  // Both spellings of a window number share the slot window[i], and bit i of cellForms tells which
  // spelling it is kept in.
  const char* windowKeys[2][4] = {{"WINPOSX", "WINPOSY", "WINSIZEX", "WINSIZEY"},
                                  {"WINPOSCX", "WINPOSCY", "WINSIZECX", "WINSIZECY"}};
  for (int cells = 0; cells < 2; ++cells) {
    for (int i = 0; i < 4; ++i) {
      if (k != windowKeys[cells][i]) continue;
      const bool inCells = b->cellForms & (1 << i);
      // The spelling that does not match the bit reads as 0. With WINPOSX 300 followed by WINPOSCX
      // 10, bit 0 is set and the slot holds 10, so WINPOSCX gives "10" and WINPOSX gives "0".
      return std::to_string(inCells == (cells == 1) ? b->window[i] : 0);
    }
  }
  if (k == "LINESIZE") return std::to_string(b->lineSize);
  // The position in this list is the index into b->texts, so the order has to follow the MD_TX_
  // numbering. A swapped pair would compare the wrong texts.
  const char* texts[MD_TX_COUNT] = {"BACKMEDIA", "COMPODPRJ", "HELPDIR",  "HPLNKBASE", "ICONRSRC",  "MEDDIR",
                                    "MEDIADIR",  "MENUDIR",   "METAFILE", "TRACEFILE", "WDFONTNAME"};
  for (int i = 0; i < MD_TX_COUNT; ++i) {
    if (k == texts[i]) return textAt(b, b->texts[i]);
  }
  // As with the texts, the position is the index into b->colourTexts; the names carry no "RGB_"
  // prefix, which is added for the comparison.
  const char* colours[MD_COLOUR_COUNT] = {"BLUE",      "RED",      "PINK",       "GREEN",    "CYAN",    "YELLOW",
                                          "WHITE",     "BLACK",    "DARKGRAY",   "DARKBLUE", "DARKRED", "DARKPINK",
                                          "DARKGREEN", "DARKCYAN", "DARKYELLOW", "GRAY"};
  for (int i = 0; i < MD_COLOUR_COUNT; ++i) {
    if (k == std::string("RGB_") + colours[i]) return textAt(b, b->colourTexts[i]);
  }
  // The pointer is null when the block has no URL options, so each member is read behind a check
  // and then gives an empty setting.
  const UraUrlOptions* u = b->urlAccess;
  const std::map<std::string, LPCSTR> urlTexts = {{"URAUSERNAME!!!", u ? u->UserName : nullptr},
                                                  {"URAPASSWORD!!!", u ? u->Password : nullptr},
                                                  {"CGIPATH!!!", u ? u->ServerBaseName : nullptr},
                                                  {"URAPROXY!!!", u ? u->ProxyName : nullptr},
                                                  {"URAPROXYBYPASS!!!", u ? u->ProxyBypass : nullptr}};
  if (auto it = urlTexts.find(k); it != urlTexts.end()) return it->second ? it->second : "";
  // The length is bounded by the field, so a title that fills it needs no terminating NUL. The
  // other fixed-width fields below are read in the same way.
  if (k == "TITLE") return std::string(b->title, strnlen(b->title, sizeof b->title));
  if (k == "MEDSUF") return std::string(b->formSuffix);
  if (k == "REPKANJI")
    return std::string(reinterpret_cast<const char*>(b->doubleFill),
                       strnlen(reinterpret_cast<const char*>(b->doubleFill), 2));
  if (k == "REPANK") return letterOrEmpty(b->singleFill);
  if (k == "PASSWORDCHAR") return letterOrEmpty(b->passwordChar);
  const char* mice[3] = {"LMOUSE", "MMOUSE", "RMOUSE"};
  for (int i = 0; i < 3; ++i) {
    if (k == mice[i]) return std::string(b->mouseKeys[i], strnlen(b->mouseKeys[i], 4));
  }
  if (k == "EUCGAIJI") return std::string(b->userCharacters, strnlen(b->userCharacters, 4));
  // The keys read back as decimal numbers of a combined code. In the cases below S+3 gives 755,
  // which is 0x2F3, and C+25 gives 1115, which is 0x45B. A refused key, such as 27, reads as "0".
  const char* scroll[8] = {"UBSCRLSKY", "DBSCRLSKY", "LBSCRLSKY", "RBSCRLSKY",
                           "USSCRLSKY", "DSSCRLSKY", "LSSCRLSKY", "RSSCRLSKY"};
  for (int i = 0; i < 8; ++i) {
    if (k == scroll[i]) return std::to_string(b->scrollKeys[i]);
  }
  if (k == "ENTERASEEX") return std::to_string(b->enterEraseExtra);
  if (k == "OWCLR") return std::to_string(b->overwriteClear);
  if (k == "TRACECNTL") return std::to_string(b->traceControl);
  // A frame is written as first colour, mode and second colour without separators, so "R&G" comes
  // from the letters R, & and G. Letters that are not set are left out.
  const char* frames[4] = {"3DFLDI", "3DFLDO", "3DFLDL", "3DFLDM"};
  for (int i = 0; i < 4; ++i) {
    if (k != frames[i]) continue;
    const MdFrame3d& f = b->frames3d[i];
    return letterOrEmpty(f.firstColour) + letterOrEmpty(f.mode) + letterOrEmpty(f.secondColour);
  }
  if (k == "MCRPORT" || k == "BCRPORT") {
    const BYTE port = k == "MCRPORT" ? b->cardPort : b->barcodePort;
    // Zero means not given and one reserved value means the keyboard; both have to be tested
    // before the rest is taken as a port number, where 5 gives "COM5".
    return port == 0 ? "" : port == MD_PORT_KEYBOARD ? "KBD" : "COM" + std::to_string(port);
  }
  if (k == "DDEATTN") {
    std::string all;
    for (const MdListLinks* n = b->ddeDefinitions.first; n; n = n->next) {
      // The cast from the links to the definition relies on the links being at the start of
      // MdDdeDefinition.
      const auto* d = reinterpret_cast<const MdDdeDefinition*>(n);
      if (!all.empty()) all += ";";
      // Item names are four characters each, stored one after the other without a terminator, so
      // the length comes from the count: ABCD and EFGH give "ABCDEFGH". A missing topic leaves its
      // place empty, as in "srv,Y,,ABCDEFGH".
      all += std::string(d->name) + "," + (d->connectAtOpen ? "Y" : "N") + "," + (d->topic ? d->topic : "") + "," +
             std::string(d->items, d->itemCount * 4u);
    }
    return all;
  }
  if (k == "KEYDEF") {
    std::string all;
    // The table is optional, and a block without one gives an empty setting. Entries of 0 are
    // skipped, so only the keys with an assignment are listed, as index=value.
    for (int i = 0; b->keyTable && i < MD_KEY_TABLE_SIZE; ++i) {
      if (!b->keyTable[i]) continue;
      if (!all.empty()) all += ";";
      all += std::to_string(i) + "=" + std::to_string(b->keyTable[i]);
    }
    return all;
  }
  return "?unknown keyword";
}

// Reads lines of keyword, tab and value. The first tab splits the line, so a value may hold tabs
// itself. A keyword that occurs twice keeps its last value.
std::map<std::string, std::string> readExpected(const std::string& path) {
  std::map<std::string, std::string> expected;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    const size_t tab = line.find('\t');
    // The line needs a tab: without one, find gives npos, and npos + 1 wraps to 0, so the whole
    // line would become both keyword and value.
    expected[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return expected;
}

TEST_F(WindowInfoFiles, GeneratedFilesGiveBackEveryKeywordWithTheDefaultsForTheRest) {
  for (int seed = 1; seed <= 6; ++seed) {
    const std::string file = path("gen" + std::to_string(seed) + ".txt");
    const std::string expectedFile = path("gen" + std::to_string(seed) + ".exp");
    generate("valid " + std::to_string(seed) + " " + file + " " + expectedFile);
    const auto expected = readExpected(expectedFile);
    // Guards the loop below, which would pass without checking anything if the expected file were
    // empty or missing.
    ASSERT_GT(expected.size(), 200u);
    LONG error = -1;
    DoldEnvHandle* handle = DoldEnvOpen(0, 0, file.c_str(), nullptr, nullptr, 0, &error, nullptr);
    ASSERT_NE(handle, nullptr) << error;
    EXPECT_EQ(error, 0);
    // The handle begins with the pointer to the block, so the block can be looked at directly. It
    // is good only while the handle is open.
    const MdWindowInfo* b = *reinterpret_cast<MdWindowInfo* const*>(handle);
    for (const auto& [keyword, value] : expected) EXPECT_EQ(settingOf(b, keyword), value) << seed << " " << keyword;
    for (const char* readable : {"MENUBAR", "AUTOACTIVATE", "WINPOSX", "WINPOSY", "WINSIZEX", "WINSIZEY", "WINPOSCX",
                                 "WINPOSCY", "WINSIZECX", "WINSIZECY"}) {
      // The buffer starts with a marker text, so that a call that leaves it untouched can be told
      // from one that writes.
      char out[8] = "unset";
      const LONG r = DoldEnvRead(handle, readable, out, 0, &error);
      std::string want = expected.at(readable);
      // The read call gives "0" for a setting that was not given, where the expected file has an
      // empty value.
      if (want.empty()) want = "0";
      // The result is 0 in both branches, so the error code has to tell them apart: a window
      // number asked for in the spelling it is not kept in sets an error and leaves the buffer
      // alone.
      if (error == DOLD_ENV_BAD_KEYWORD) {
        EXPECT_EQ(r, 0) << readable;
        EXPECT_STREQ(out, "unset") << readable;
        EXPECT_EQ(want, "0") << readable;  // kept in the other form
      } else {
        EXPECT_EQ(r, 0);
        const std::string got = out;
        EXPECT_EQ(got, std::string(readable) == "MENUBAR" && want == "0" ? "0" : want) << seed << " " << readable;
      }
    }
    EXPECT_EQ(DoldEnvClose(handle, 0, &error), 0);
  }
}

// ---------------------------------------------------------------------------
TEST_F(WindowInfoFiles, SyntaxEdgeCases) {
  using namespace std::string_literals;
  // Keywords are case-sensitive and need a blank or tab behind them, so "title lower" and
  // "TITLE=x" set nothing. A refused value leaves the setting empty: MEDIACNT takes 99 but not 0
  // or 100. A quote that is not closed counts as an ordinary character, so the value ends at the
  // next blank. CR, LF and 0x1A each end a line, and a NUL in a keyword spoils only its own line.
  const struct {
    std::string text;  // may hold NUL bytes
    // The keyword looked up need not be the one in the text, since some keywords set others.
    // METAOUT M shows in WINOPEN, and KEYBOARD K fills the table that KEYDEF prints. KEYBOARD N
    // takes those entries out again but keeps one that KEYDEF made before, here 241=125.
    const char* keyword;
    const char* setting;
  } cases[] = {
      {"TITLE \"two  words\"\r\n", "TITLE", "two  words"},
      {"TITLE two words\r\n", "TITLE", "two"},
      {"TITLE \"unclosed quote\r\n", "TITLE", "\"unclosed"},
      {"TITLE\t  tabbed\n", "TITLE", "tabbed"},
      {"TITLE\n", "TITLE", ""},
      {"TITLE=x\n", "TITLE", ""},
      {"title lower\n", "TITLE", ""},
      {"* TITLE comment\n", "TITLE", ""},
      {"MEDIACNT 0\n", "MEDIACNT", ""},
      {"MEDIACNT 100\n", "MEDIACNT", ""},
      {"MEDIACNT 99\n", "MEDIACNT", "99"},
      {"MEDIACNT 123456789012345678901234567890\n", "MEDIACNT", ""},
      {"WINPOSCX 10\nWINPOSX 300\n", "WINPOSCX", "10"},
      {"WINPOSX 300\nWINPOSCX 10\n", "WINPOSX", "0"},
      {"WINPOSX 300\nWINPOSX 200\n", "WINPOSX", "200"},
      {"LINESIZE 7\n", "LINESIZE", "6"},
      {"LINESIZE 1\n", "LINESIZE", "1"},
      {"LINESIZE L\n", "LINESIZE", "2"},
      {"UBSCRLSKY S+3\n", "UBSCRLSKY", "755"},    // 0x2F3
      {"DBSCRLSKY C+25\n", "DBSCRLSKY", "1115"},  // 0x45B
      {"LBSCRLSKY 12\n", "LBSCRLSKY", "124"},     // 0x7C
      {"RBSCRLSKY 27\n", "RBSCRLSKY", "0"},
      {"EUCGAIJI G369\n", "EUCGAIJI", "G369"},
      {"EUCGAIJI G999\n", "EUCGAIJI", "G999"},  // stored, though refused
      {"MCRPORT COM6\n", "MCRPORT", ""},
      {"MCRPORT COM5\n", "MCRPORT", "COM5"},
      {"BCRPORT KBD\n", "BCRPORT", "KBD"},
      {"BCRPORT COM0\n", "BCRPORT", ""},
      {"KEYDEF /ENTER/PF01,NOSUCH,PF02\n", "KEYDEF", "241=125"},
      {"KEYDEF /NOSUCH/PF01\n", "KEYDEF", ""},
      {"KEYDEF /XF88/HOME+A+C\n", "KEYDEF", "1368=255"},
      {"MEDSUF NONE\n", "MEDSUF", ""},
      {"MEDSUF abcd\n", "MEDSUF", "smd"},
      {"REPKANJI ab\n", "REPKANJI", "ab"},
      {"REPKANJI a\n", "REPKANJI", ""},
      {"3DFLDI B|S\n", "3DFLDI", ""},
      {"3DFLDO R&G\n", "3DFLDO", "R&G"},
      {"ENTERASEEX 9,X\n", "ENTERASEEX", "9"},
      {"ENTERASEEX 9,Q\n", "ENTERASEEX", "0"},
      {"METAOUT M\n", "WINOPEN", "H"},
      {"DDEATTN srv,Y,ABCD,EFGH\n", "DDEATTN", "srv,Y,,ABCDEFGH"},
      {"DDEATTN srv,Y,ABC\n", "DDEATTN", ""},
      {"TITLE a\x1aMENUBAR F\n", "MENUBAR", "F"},
      {"TITLE a\rMENUBAR N", "MENUBAR", "N"},
      {"TITLE a\rMENUBAR N", "TITLE", "a"},
      {"TI\0TLE x\nMENUBAR F\n"s, "MENUBAR", "F"},
      {"TITLE ab\0cd\n"s, "TITLE", "ab"},
      {"KEYBOARD K\nKEYBOARD N\n", "KEYDEF", ""},
      {"KEYDEF /ENTER/PF01\nKEYBOARD K\nKEYBOARD N\n", "KEYDEF", "241=125"},
      {"KEYBOARD K\n", "KEYDEF",
       "91=172;92=173;634=74;635=75;636=76;753=193;754=194;755=195;756=196;757=197;758=198;759=199;760=200;"
       "761=201;1614=174;1615=175;1624=240;1627=166;1658=110;1659=107;1678=129;1779=105;1780=128;1781=170;"
       "1782=109;1783=240;1784=240;1785=108;1914=240;2035=240;2036=240;2037=167;2041=240"},
  };
  for (const auto& c : cases) {
    // parse overwrites block_, so the block of the previous case goes first. On the first turn
    // this passes the null that the fixture starts with.
    MdfFreeWindowInfo(block_);
    EXPECT_EQ(settingOf(parse(c.text), c.keyword), c.setting) << c.text;
  }
}

TEST_F(WindowInfoFiles, SessionOptionBits) {
  // Whole words are compared, so a bit set by mistake fails as well as a missing one. The empty
  // text gives 0x1000, a default that only NONRSVMN N clears here, and it is part of the other
  // sums: WINEDIT R adds 0x8008 to it, giving 0x9008. A later line can take back an earlier one:
  // CTLFEP O gives 0x5004, and CTLFEP Y after it returns to 0x1000.
  const struct {
    const char* text;
    DWORD bits;
  } cases[] = {
      {"", 0x00001000},
      {"NONRSVMN N\n", 0},
      {"PAGELAP N\nSFTCNTL N\nMOUSEPRE N\n", 0x04001401},
      {"PAGELAP Y\nCLSASYNC Y\nCLSPOST Y\n", 0x60001000},
      {"CTLFEP O\n", 0x00005004},
      {"CTLFEP N\n", 0x00005000},
      {"CTLFEP O\nCTLFEP Y\n", 0x00001000},
      {"WINEDIT R\n", 0x00009008},
      {"WINEDIT Y\n", 0x00009000},
      {"VUDEXTN 2\n", 0x00001100},
      {"VUDEXTN Y\nVUDEXTN 1\n", 0x00001800},
      {"NLCNTL Y\nNOCHGMOUSP Y\nMENUFOCUS Y\nSIFTONIND Y\nSETOVRMD Y\nPRBSSCR Y\nNOTBZR Y\n", 0x000032F2},
      {"BCRINEND Y\nCURCNTL Y\nIFPOST Y\nINAPOST Y\nACTPOST Y\nREFPOST Y\nSIZEPOST Y\nSYNCSCRL Y\n", 0x00FF1000},
      {"CANEND Y\nATTENENT Y\nMOUSEEVT Y\nWINPFK Y\n", 0x1B001000},
  };
  for (const auto& c : cases) {
    MdfFreeWindowInfo(block_);
    EXPECT_EQ(parse(c.text)->sessionOptions, c.bits) << c.text;
  }
}

TEST(WindowInfoPaths, Kinds) {
  // The scheme counts only with its separator, so "httpx" is a plain name. A drive, a leading
  // slash or backslash, or "./" makes a name qualified. An empty name is plain.
  const struct {
    const char* name;
    int kind;
  } cases[] = {{"http://h/a", MD_PATH_URL}, {"https://h/a", MD_PATH_URL}, {"C:\\a", MD_PATH_QUALIFIED},
               {"./a", MD_PATH_QUALIFIED},  {"/a", MD_PATH_QUALIFIED},    {"\\a", MD_PATH_QUALIFIED},
               {"a.smd", MD_PATH_PLAIN},    {"httpx", MD_PATH_PLAIN},     {"", MD_PATH_PLAIN}};
  for (const auto& c : cases) EXPECT_EQ(MdfPathKind(c.name), c.kind) << c.name;
}

TEST_F(WindowInfoFiles, AFullPoolGrowsAndKeepsEveryText) {
  std::string text;
  std::vector<std::string> values;
  // There is one value for each of the 11 texts and 16 colours. The number at the end keeps them
  // distinct, also where the letters start again at 26, so a mixed-up offset shows.
  for (int i = 0; i < 27; ++i) {
    values.push_back(std::string(100, static_cast<char>('a' + i % 26)) + std::to_string(i));
  }
  const char* keys[] = {"BACKMEDIA", "COMPODPRJ", "HELPDIR",  "HPLNKBASE", "ICONRSRC",  "MEDDIR",
                        "MEDIADIR",  "MENUDIR",   "METAFILE", "TRACEFILE", "WDFONTNAME"};
  for (int i = 0; i < 11; ++i) text += std::string(keys[i]) + " " + values[i] + "\r\n";
  for (int i = 0; i < 16; ++i) {
    const char* colours[] = {"BLUE",      "RED",      "PINK",       "GREEN",    "CYAN",    "YELLOW",
                             "WHITE",     "BLACK",    "DARKGRAY",   "DARKBLUE", "DARKRED", "DARKPINK",
                             "DARKGREEN", "DARKCYAN", "DARKYELLOW", "GRAY"};
    text += std::string("RGB_") + colours[i] + " " + values[11 + i] + "\r\n";
  }
  MdWindowInfo* b = parse(text);
  EXPECT_EQ(size_, 2u * MD_WINFO_BLOCK_STEP);  // 27 texts of 103 bytes pass the 1,536-byte pool once
  // These texts were partly stored before the block grew, so reading them back shows that growth
  // carries the old pool over.
  for (int i = 0; i < 11; ++i) EXPECT_EQ(settingOf(b, keys[i]), values[i]);
  // GRAY is the last line of the text, colour 15, and so has value 11 + 15 = 26.
  EXPECT_EQ(settingOf(b, "RGB_GRAY"), values[26]);
  EXPECT_GT(MdfWindowInfoLength(b), MD_WINFO_BLOCK_STEP);
}

TEST_F(WindowInfoFiles, GrowthStopsAtTheLimitAndEarlierTextsStayReadable) {
  std::string text = "TITLE kept\r\n";
  // Each line replaces the HELPDIR setting but takes new room in the pool, so 80 texts of about
  // 1,000 bytes run into the size limit although only one is current.
  for (int i = 0; i < 80; ++i) text += "HELPDIR " + std::string(1000, 'h') + std::to_string(i) + "\r\n";
  // A local block is used because the fixture's parse expects success, and here the parse has to
  // give -1.
  MdWindowInfo* b = MdfNewWindowInfo();
  DWORD size = MD_WINFO_BLOCK_STEP;
  EXPECT_EQ(MdfParseWindowInfoText(text.data(), text.size(), &b, &size, nullptr), -1);
  EXPECT_LE(size, static_cast<DWORD>(MD_WINFO_SIZE_LIMIT));
  EXPECT_EQ(settingOf(b, "TITLE"), "kept");
  const std::string last = settingOf(b, "HELPDIR");
  // 1,000 letters and a two-digit number make 1,002, so the setting is the last text that fitted,
  // whole. The one that did not fit has neither cut it nor emptied it.
  EXPECT_EQ(last.size(), 1002u);
  EXPECT_LE(MdfWindowInfoLength(b), size);
  MdfFreeWindowInfo(b);
}

TEST_F(WindowInfoFiles, IncludeIsOneLevelDeepAndMissingOrSelfIncludesAreHarmless) {
  // The inner file has an INCLUDE of its own, which has to be ignored: WINOPEN from the third file
  // stays empty below, while MENUBAR from this one arrives.
  write("inner.txt", "MENUBAR F\r\nINCLUDE " + path("deeper.txt") + "\r\n");
  write("deeper.txt", "WINOPEN H\r\n");
  write("self.txt", "TITLE self\r\nINCLUDE " + path("self.txt") + "\r\nMEDIACNT 5\r\n");
  // MEDIACNT stands behind the missing include, so its value shows that the parse goes on after a
  // file it cannot find.
  MdWindowInfo* b = parse("TITLE outer\r\nINCLUDE " + path("inner.txt") + "\r\nINCLUDE " + path("missing.txt") +
                          "\r\nMEDIACNT 3\r\n");
  EXPECT_EQ(settingOf(b, "MENUBAR"), "F");
  EXPECT_EQ(settingOf(b, "WINOPEN"), "");
  EXPECT_EQ(settingOf(b, "MEDIACNT"), "3");
  MdfFreeWindowInfo(block_);
  block_ = MdfNewWindowInfo();
  size_ = MD_WINFO_BLOCK_STEP;
  // A file that includes itself has to be parsed by its name. MEDIACNT follows the INCLUDE line,
  // so reading 5 shows that the parse came back and finished.
  EXPECT_EQ(MdfParseWindowInfoFile(path("self.txt").c_str(), &block_, &size_, nullptr), 0);
  EXPECT_EQ(settingOf(block_, "MEDIACNT"), "5");
}

// ---------------------------------------------------------------------------
// The check report.
std::string checkReport(const std::string& folder, const std::string& name) {
  // The report goes to the folder DOLMDSP below the one that DOLMTMP names, with ".TXT" added to
  // the full file name: strict.txt is reported in strict.txt.TXT.
  return slurp(folder + "/DOLMDSP/" + name + ".TXT");
}

TEST_F(WindowInfoFiles, StrictCheckMarksRefusedKeywordsAndAllDoesNot) {
  const std::string file = write("strict.txt", "SYSMODE Y\r\n* note\r\n\r\nMENUBAR Y\r\nlower case\r\n");
  SetEnvironmentVariableA("DOLMTMP", dir_.c_str());
  // SYSMODE is marked under Y and passes under ALL, while the line that is no keyword is marked
  // under both. Comments and empty lines are copied as they are.
  const struct {
    const char* mode;
    const char* report;
  } cases[] = {
      {"Y", "*(INVALID) : SYSMODE Y\r\n* note\r\n\r\nMENUBAR Y\r\n*(INVALID) : lower case\r\n"},
      {"ALL", "SYSMODE Y\r\n* note\r\n\r\nMENUBAR Y\r\n*(INVALID) : lower case\r\n"},
  };
  for (const auto& c : cases) {
    SetEnvironmentVariableA("DOLMWDCHK", c.mode);
    MdWindowInfo* b = MdfNewWindowInfo();
    DWORD size = MD_WINFO_BLOCK_STEP;
    EXPECT_EQ(MdfParseWindowInfoFile(file.c_str(), &b, &size, nullptr), 0);
    EXPECT_EQ(settingOf(b, "SYSMODE"), "Y");  // the parse accepts what the check marks
    // Both modes write to the same report name, so the exact comparison also shows that the second
    // run replaces the first report instead of adding to it.
    EXPECT_EQ(checkReport(dir_, "strict.txt"), c.report) << c.mode;
    MdfFreeWindowInfo(b);
  }
}

TEST_F(WindowInfoFiles, DamagedFilesKeepTheirValidLinesAndTheReportMarksExactlyTheDamage) {
  SetEnvironmentVariableA("DOLMTMP", dir_.c_str());
  SetEnvironmentVariableA("DOLMWDCHK", "ALL");
  for (const char* kind : {"random", "nulkeyword", "longline", "longkeyword", "digits", "unknown", "badvalue", "lonecr",
                           "endoffile", "unclosed", "nulvalue", "includeself", "includemissing"}) {
    const std::string name = std::string("damaged_") + kind;
    // The generator writes the damaged file together with the report it should lead to, so the
    // kinds need no expected texts here.
    generate(std::string("damaged ") + kind + " " + path(name) + " " + path(name + ".want"));
    MdWindowInfo* b = MdfNewWindowInfo();
    DWORD size = MD_WINFO_BLOCK_STEP;
    // Damaged lines are not an error of the parse: the result is 0, and only the report tells of
    // them.
    EXPECT_EQ(MdfParseWindowInfoFile(path(name).c_str(), &b, &size, nullptr), 0) << kind;
    EXPECT_EQ(settingOf(b, "TITLE"), "before") << kind;
    EXPECT_EQ(settingOf(b, "MEDIACNT"), "7") << kind;
    EXPECT_EQ(settingOf(b, "MENUBAR"), "F") << kind;
    EXPECT_EQ(settingOf(b, "WINPOSCX"), "12") << kind;
    EXPECT_EQ(checkReport(dir_, name), slurp(path(name + ".want"))) << kind;
    MdfFreeWindowInfo(b);
  }
}

TEST_F(WindowInfoFiles, AFailedReadGivesMinusTwoAndOneWarning) {
  const std::string file = write("unreadable.txt", "TITLE never\r\n");
  // Warnings (event 2100) that name the file.
  const auto warnings = [] {
    // Events of earlier tests and of other files may be in the list, so only those naming this
    // file are counted, and the test compares the count before and after.
    size_t n = 0;
    for (const auto& strings : md10_test::eventStrings(2100)) {
      if (!strings.empty() && strings[0].find("unreadable.txt") != std::string::npos) ++n;
    }
    return n;
  };
  const size_t before = warnings();
  MdWindowInfo* b = MdfNewWindowInfo();
  DWORD size = MD_WINFO_BLOCK_STEP;
  // Makes the first ReadFile call fail. The file itself exists and opens, which sets this case
  // apart from the missing file further down.
  ZunTestFailCall("ReadFile", 1, ERROR_READ_FAULT);
  EXPECT_EQ(MdfParseWindowInfoFile(file.c_str(), &b, &size, nullptr), -2);
  // The failure has to be cleared before the calls below, which are to fail for reasons of their
  // own.
  ZunTestClearFailures();
  EXPECT_EQ(settingOf(b, "TITLE"), "");
  // Counted before the next two parses, so that the one new warning can only come from the failed
  // read.
  EXPECT_EQ(warnings(), before + 1);
  EXPECT_EQ(MdfParseWindowInfoFile(path("none.txt").c_str(), &b, &size, nullptr), -2);
  EXPECT_EQ(MdfParseWindowInfoFile(dir_.c_str(), &b, &size, nullptr), -2);  // a folder named as the file
  MdfFreeWindowInfo(b);
}

// ---------------------------------------------------------------------------
// Search and the window-information calls.
TEST_F(WindowInfoFiles, TheNameMessageTellsWhichFileIsUsed) {
  const std::string file = write("shown.smd", "TITLE x\r\n");
  SetEnvironmentVariableA("DOLMWDNAME", "Y");
  // Earlier tests may have left message boxes in the list, so the new ones are found by their
  // position after this count.
  const size_t before = md10_test::eventStrings(2001).size();
  MdWindowInfo* b = MdfNewWindowInfo();
  DWORD size = MD_WINFO_BLOCK_STEP;
  EXPECT_EQ(MdfParseWindowInfoFile(file.c_str(), &b, &size, nullptr), 0);
  EXPECT_EQ(MdfParseWindowInfoFile(path("gone.smd").c_str(), &b, &size, nullptr), -2);
  // A null name still gives a message, with the word null behind ten blanks in place of the file
  // name.
  MdfShowWindowInfoName(nullptr, false);
  MdfFreeWindowInfo(b);
  const auto boxes = md10_test::eventStrings(2001);
  // An ASSERT, because the loop below indexes the three new entries.
  ASSERT_EQ(boxes.size(), before + 3);
  const std::vector<std::string> texts = {"'" + file + "' is used.", "'" + path("gone.smd") + "' is not found.",
                                          "          null"};
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_GE(boxes[before + i].size(), 2u);
    EXPECT_EQ(boxes[before + i][0], "Window information file");
    EXPECT_EQ(boxes[before + i][1], texts[i]);
  }
  // Only the exact value "Y" turns the message on: with "YES" the count stays where it was.
  SetEnvironmentVariableA("DOLMWDNAME", "YES");
  MdfShowWindowInfoName("x", true);
  EXPECT_EQ(md10_test::eventStrings(2001).size(), before + 3);
}

TEST_F(WindowInfoFiles, PlainNamesThroughDolmdirTheFolderListOrAsGiven) {
  // This folder stays empty, so each search that lists it first has to go on to the next folder to
  // succeed.
  mkdir(path("one").c_str(), 0700);
  mkdir(path("two").c_str(), 0700);
  write("two/found.smd", "TITLE dolmdir\r\n");
  write("list.smd", "TITLE list\r\n");
  LONG error = -1;
  SetEnvironmentVariableA("DOLMDIR", (path("one") + ";" + path("two")).c_str());
  DoldEnvHandle* h = DoldEnvOpen(0, 0, "found.smd", nullptr, nullptr, DOLD_ENV_SEARCH_DOLMDIR, &error, nullptr);
  ASSERT_NE(h, nullptr) << error;
  EXPECT_EQ(settingOf(*reinterpret_cast<MdWindowInfo**>(h), "TITLE"), "dolmdir");
  DoldEnvClose(h, 0, &error);
  // With the variable gone, the next open can find its file only through the folder list given in
  // the call.
  SetEnvironmentVariableA("DOLMDIR", nullptr);
  // The name has no suffix, so the search looks for list.smd, and it finds it in the second folder
  // of the list.
  h = DoldEnvOpen(0, 0, "list", (path("one") + ";" + dir_).c_str(), "smd", 0, &error, nullptr);
  ASSERT_NE(h, nullptr) << error;
  EXPECT_EQ(settingOf(*reinterpret_cast<MdWindowInfo**>(h), "TITLE"), "list");
  DoldEnvClose(h, 0, &error);
  h = DoldEnvOpen(0, 0, path("list.smd").c_str(), nullptr, nullptr, 0, &error, nullptr);
  ASSERT_NE(h, nullptr);
  DoldEnvClose(h, 0, &error);
  // The file exists in the other folder only, so a list that leaves that folder out has to end in
  // not found.
  EXPECT_EQ(DoldEnvOpen(0, 0, "found.smd", path("one").c_str(), nullptr, 1, &error, nullptr), nullptr);
  EXPECT_EQ(error, DOLD_ENV_NOT_FOUND);
  char result[MAX_PATH];
  EXPECT_EQ(MdfSearchFolders((path("one") + ";" + path("two")).c_str(), "found.smd", result, sizeof result), 0);
  EXPECT_EQ(std::string(result), path("two/found.smd"));
}

TEST_F(WindowInfoFiles, FilesAndIncludesServedOverHttp) {
  auto& servers = zun_test::TestServers::get();
  spit(servers.file("winfo_inc.smd"), "MENUBAR F\r\n");
  // The include is a URL as well, so MENUBAR can only arrive if the parser fetches the second file
  // over HTTP.
  spit(servers.file("winfo_main.smd"), "TITLE served\r\nINCLUDE " + servers.http("/files/winfo_inc.smd") + "\r\n");
  LONG error = -1;
  UraUrlOptions options{};
  options.UserName = "user";
  DoldEnvHandle* h =
      DoldEnvOpen(0, 0, servers.http("/files/winfo_main.smd").c_str(), nullptr, nullptr, 0, &error, &options);
  ASSERT_NE(h, nullptr) << error;
  const MdWindowInfo* b = *reinterpret_cast<MdWindowInfo**>(h);
  EXPECT_EQ(settingOf(b, "TITLE"), "served");
  EXPECT_EQ(settingOf(b, "MENUBAR"), "F");
  ASSERT_NE(b->urlAccess, nullptr);
  EXPECT_STREQ(b->urlAccess->UserName, "user");
  // Comparing the addresses shows that the block does not point into the caller's options, which
  // may therefore go away after the open.
  EXPECT_NE(b->urlAccess->UserName, options.UserName);  // a copy of its own
  DoldEnvClose(h, 0, &error);
  EXPECT_EQ(DoldEnvOpen(0, 0, servers.http("/files/winfo_none.smd").c_str(), nullptr, nullptr, 0, &error, nullptr),
            nullptr);
  EXPECT_EQ(error, DOLD_ENV_NOT_FOUND);
}

TEST_F(WindowInfoFiles, SuffixRule) {
  write("name.smd", "TITLE replaced\r\n");
  write("plain.smd", "TITLE appended\r\n");
  // The files asked for do not exist under these names. A suffix already there is replaced,
  // whatever its length, so both name.xyz and name.s lead to name.smd; a name without one gets it
  // appended.
  const struct {
    std::string name;
    const char* title;
  } cases[] = {{path("name.xyz"), "replaced"}, {path("name.s"), "replaced"}, {path("plain"), "appended"}};
  for (const auto& c : cases) {
    LONG error = -1;
    DoldEnvHandle* h = DoldEnvOpen(0, 0, c.name.c_str(), nullptr, "smd", 0, &error, nullptr);
    ASSERT_NE(h, nullptr) << c.name;
    EXPECT_EQ(settingOf(*reinterpret_cast<MdWindowInfo**>(h), "TITLE"), c.title);
    DoldEnvClose(h, 0, &error);
  }
}

TEST_F(WindowInfoFiles, CallsGiveTheirErrorCodes) {
  const std::string file = write("api.smd", "WINPOSCX 5\r\n");
  LONG error = -1;
  // The buffer keeps this text through the refused reads below, which shows that they do not write
  // to it.
  char out[8] = "same";
  EXPECT_EQ(DoldEnvOpen(0, 0, nullptr, nullptr, nullptr, 0, &error, nullptr), nullptr);
  EXPECT_EQ(error, DOLD_ENV_NO_NAME);
  // A name of 2,048 characters is reported as not found, with no error code of its own.
  EXPECT_EQ(DoldEnvOpen(0, 0, std::string(2048, 'a').c_str(), nullptr, "smd", 0, &error, nullptr), nullptr);
  EXPECT_EQ(error, DOLD_ENV_NOT_FOUND);
  // Fails the first heap allocation, so the open has to give up although the file is there.
  ZunTestFailCall("HeapAlloc", 1, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(DoldEnvOpen(0, 0, file.c_str(), nullptr, nullptr, 0, &error, nullptr), nullptr);
  ZunTestClearFailures();
  EXPECT_EQ(error, DOLD_ENV_NO_MEMORY);
  EXPECT_EQ(DoldEnvWrite(nullptr, "TITLE", "x", 0, &error), -1);
  EXPECT_EQ(error, DOLD_ENV_NO_HANDLE);
  EXPECT_EQ(DoldEnvRead(nullptr, "MENUBAR", out, 0, &error), -1);
  EXPECT_EQ(error, DOLD_ENV_NO_HANDLE);
  EXPECT_EQ(DoldEnvClose(nullptr, 0, &error), -1);
  EXPECT_EQ(error, DOLD_ENV_NO_HANDLE);
  DoldEnvHandle* h = DoldEnvOpen(0, 0, file.c_str(), nullptr, nullptr, 0, &error, nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(DoldEnvWrite(h, nullptr, "x", 0, &error), -1);
  EXPECT_EQ(error, DOLD_ENV_BAD_KEYWORD);
  // An unknown keyword is an error, but a value that the keyword refuses is not: MEDIACNT 100
  // below returns 0 and is dropped.
  EXPECT_EQ(DoldEnvWrite(h, "NOSUCH", "x", 0, &error), -1);
  EXPECT_EQ(error, DOLD_ENV_BAD_KEYWORD);
  EXPECT_EQ(DoldEnvWrite(h, "TITLE", nullptr, 0, &error), -1);
  EXPECT_EQ(error, DOLD_ENV_NO_VALUE);
  EXPECT_EQ(DoldEnvWrite(h, "MEDIACNT", "100", 0, &error), 0);  // ignored, as in a file
  EXPECT_EQ(error, 0);
  EXPECT_EQ(DoldEnvRead(h, "MENUBAR", nullptr, 0, &error), -1);
  EXPECT_EQ(error, DOLD_ENV_NO_BUFFER);
  // TITLE can be written but not read, and the result is -1.
  EXPECT_EQ(DoldEnvRead(h, "TITLE", out, 0, &error), -1);
  EXPECT_EQ(error, DOLD_ENV_BAD_KEYWORD);
  // The file gave the number as WINPOSCX. Asking for the other spelling returns 0, unlike the
  // unreadable TITLE, so a caller has to look at the error code as well.
  EXPECT_EQ(DoldEnvRead(h, "WINPOSX", out, 0, &error), 0);
  EXPECT_EQ(error, DOLD_ENV_BAD_KEYWORD);
  EXPECT_STREQ(out, "same");
  EXPECT_EQ(DoldEnvRead(h, "WINPOSCX", out, 0, &error), 0);
  EXPECT_STREQ(out, "5");
  EXPECT_EQ(DoldEnvRead(h, "MENUBAR", out, 0, &error), 0);
  EXPECT_STREQ(out, "0");  // never set
  EXPECT_EQ(DoldEnvWrite(h, "MENUBAR", "N", 0, &error), 0);
  EXPECT_EQ(DoldEnvRead(h, "MENUBARS", out, 0, &error), 0);  // compared by its leading characters
  EXPECT_STREQ(out, "N");
  EXPECT_EQ(DoldEnvClose(h, 0, &error), 0);
  EXPECT_EQ(error, 0);
}

TEST_F(WindowInfoFiles, WritesGrowTheBlockInStepsUpToTheLimit) {
  const std::string file = write("grow.smd", "TITLE first\r\n");
  LONG error = -1;
  DoldEnvHandle* h = DoldEnvOpen(0, 0, file.c_str(), nullptr, nullptr, 0, &error, nullptr);
  ASSERT_NE(h, nullptr);
  // Reads the block size straight from the handle, where it is a WORD behind the block pointer, so
  // this depends on the layout of DoldEnvHandle. Being a WORD, the size has to stay below 65,536.
  const auto sizeOf = [h] { return *reinterpret_cast<WORD*>(reinterpret_cast<BYTE*>(h) + sizeof(void*)); };
  WORD last = sizeOf();
  EXPECT_EQ(last, MD_WINFO_BLOCK_STEP);
  int writes = 0;
  // The loop ends only when a write is refused, so it relies on the size limit. The break skips
  // the increment, and writes therefore counts the successful calls.
  for (;; ++writes) {
    if (DoldEnvWrite(h, "HELPDIR", (std::string(1500, 'p') + std::to_string(writes)).c_str(), 0, &error) != 0) break;
    const WORD now = sizeOf();
    // A text of about 1,500 bytes may add one step at most. A larger jump would mean that the
    // block grows by more than it needs.
    EXPECT_TRUE(now == last || now == last + MD_WINFO_BLOCK_STEP) << now;
    last = now;
  }
  EXPECT_EQ(error, DOLD_ENV_NO_MEMORY);
  EXPECT_LE(sizeOf(), MD_WINFO_SIZE_LIMIT);
  EXPECT_GT(writes, 30);
  // The pointer is fetched only now, because the writes before may have moved the block.
  const MdWindowInfo* b = *reinterpret_cast<MdWindowInfo**>(h);
  EXPECT_EQ(settingOf(b, "TITLE"), "first");
  // Writes are numbered from 0, so the last one that succeeded carries writes - 1. The refused
  // write must leave that text in place.
  EXPECT_EQ(settingOf(b, "HELPDIR"), std::string(1500, 'p') + std::to_string(writes - 1));
  DoldEnvClose(h, 0, &error);
}

}  // namespace

namespace {

// These types repeat the signatures of the exported calls by hand. The entries are bound at run
// time, so the compiler does not notice when a signature changes and its type here does not.
typedef DoldEnvHandle* (*EnvOpen)(LONG_PTR, LONG_PTR, const char*, const char*, const char*, LONG, LONG*,
                                  const UraUrlOptions*);
typedef LONG (*EnvWrite)(DoldEnvHandle*, const char*, const char*, LONG_PTR, LONG*);
typedef LONG (*EnvRead)(DoldEnvHandle*, const char*, char*, LONG_PTR, LONG*);
typedef LONG (*EnvClose)(DoldEnvHandle*, LONG_PTR, LONG*);

template <class Entry>
Entry byOrdinal(HMODULE module, int ordinal) {
  // Passes the ordinal in place of the name pointer, the Win32 way to ask for an export by number.
  // The value is not an address and must not be read as text.
  return MdwBindEntry<Entry>(module, reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(ordinal)));
}

TEST_F(WindowInfoFiles, TheEngineModuleExportsTheCallsByOrdinal) {
  // The file has to be written before the local write below is declared, which hides the fixture's
  // helper of that name.
  const std::string file = write("module.smd", "MENUBAR F\r\n");
  HMODULE engine = LoadLibraryA("Q9TVMD10.DLL");
  ASSERT_NE(engine, nullptr);
  const auto open = byOrdinal<EnvOpen>(engine, 30);
  const auto write = byOrdinal<EnvWrite>(engine, 31);
  const auto read = byOrdinal<EnvRead>(engine, 32);
  const auto close = byOrdinal<EnvClose>(engine, 33);
  ASSERT_TRUE(open && write && read && close);
  // Name and ordinal have to lead to the same entry, which guards against a shifted ordinal in the
  // export table.
  EXPECT_EQ(open, MdwBindEntry<EnvOpen>(engine, "DoldEnvOpen"));
  LONG error = -1;
  DoldEnvHandle* h = open(0, 0, file.c_str(), nullptr, nullptr, 0, &error, nullptr);
  ASSERT_NE(h, nullptr) << error;
  char out[8] = {};
  EXPECT_EQ(read(h, "MENUBAR", out, 0, &error), 0);
  EXPECT_STREQ(out, "F");
  EXPECT_EQ(write(h, "WINSIZEX", "640", 0, &error), 0);
  EXPECT_EQ(read(h, "WINSIZEX", out, 0, &error), 0);
  EXPECT_STREQ(out, "640");
  EXPECT_EQ(close(h, 0, &error), 0);
  // The four pointers lead into the module, so it is released only after the last call through
  // them.
  FreeLibrary(engine);
}

}  // namespace
