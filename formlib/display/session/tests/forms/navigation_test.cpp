// Input navigation on small forms drawn as text grids: each letter a
// field (a run of the letter on one line), the item order given by a
// string of the letters, a legend giving each letter its kind, selection
// group, page and name; the generator makes the form, the window's form
// tables are set up on it, and the navigation kinds, the screen searches
// and the item-order searches are run as tables of start and target.
#include "navigation.h"

#include <map>

#include "caret_place.h"
#include "event_queue.h"
#include "forms_fixture.h"
#include "read_scope.h"
#include "screen_cells.h"

namespace forms_test {
namespace {

struct Field {
  Field(int k = 1, int g = 0, int p = 1, std::string n = "") : kind(k), group(g), page(p), name(std::move(n)) {}
  int kind;   // 1 text input, 2 selection member or output-only field
  int group;  // selection group (1-based), 0 none
  int page;
  std::string name;  // item group name
};
struct Group {
  Group(int k = 0) : kind(k) {}  // NOLINT: a kind converts
  int kind;                      // selection kind: 0 radio style, 1 check-box style, 2 push style
};

struct Grid {
  std::vector<std::string> lines;
  std::string order;  // the letters in item order
  std::map<char, Field> legend;
  std::vector<Group> groups;
  std::string extra;  // more JSON members
  int columns = 0;
};

struct Place {
  int row, col, len;
};
Place placeOf(const Grid& g, char letter) {
  for (size_t r = 0; r < g.lines.size(); ++r) {
    const size_t c = g.lines[r].find(letter);
    if (c == std::string::npos) continue;
    size_t e = c;
    while (e < g.lines[r].size() && g.lines[r][e] == letter) ++e;
    return Place{int(r) + 1, int(c) + 1, int(e - c)};
  }
  ADD_FAILURE() << "letter " << letter << " not in the grid";
  return Place{1, 1, 1};
}

// The display form of a grid: second layout kind, 3-byte control parts.
std::string formOf(const Grid& g) {
  size_t width = size_t(g.columns);
  for (const std::string& l : g.lines) width = std::max(width, l.size());
  std::string entries, record;
  int recordLength = 0;
  std::vector<std::vector<int>> members(g.groups.size());
  for (size_t i = 0; i < g.order.size(); ++i) {
    const char letter = g.order[i];
    const Place p = placeOf(g, letter);
    const auto it = g.legend.find(letter);
    const Field f = it == g.legend.end() ? Field{} : it->second;
    if (i) entries += ",";
    entries += R"({"row": )" + std::to_string(p.row) + R"(, "col": )" + std::to_string(p.col) + R"(, "len": )" +
               std::to_string(p.len) + R"(, "kind": )" + std::to_string(f.kind) + R"(, "type": 2, "page": )" +
               std::to_string(f.page) + (f.name.empty() ? "" : R"(, "name": ")" + f.name + "\"") + "}";
    recordLength += 3 + p.len;
    if (f.group) members[size_t(f.group - 1)].push_back(int(i));
  }
  std::string selections;
  for (size_t s = 0; s < g.groups.size(); ++s) {
    if (s) selections += ",";
    selections += R"({"kind": )" + std::to_string(g.groups[s].kind) + R"(, "ext": 0, "members": [)";
    for (size_t m = 0; m < members[s].size(); ++m) selections += (m ? "," : "") + std::to_string(members[s][m]);
    selections += "]}";
  }
  return R"({"layout": 2, "edition": 9, "columns": )" + std::to_string(width) + R"(, "lines": )" +
         std::to_string(g.lines.size()) + R"(, "record": )" + std::to_string(recordLength) +
         R"(, "h28": 8, "fields": true, "entries": [)" + entries + "]" +
         (selections.empty() ? "" : R"(, "selections": [)" + selections + "]") + g.extra + "}";
}

class Navigation : public testing::Test {
 protected:
  void SetUp() override {
    counters() = Counters{};
    std::memset(&pct_, 0, sizeof pct_);
    std::memcpy(pct_.links.tag, "PCT ", 4);
    pct_.session = s_.get();
    info_.assign(MD_WINFO_POOL_START, 0);
    s_.get()->windowInfo = reinterpret_cast<MdWindowInfo*>(info_.data());
  }
  void TearDown() override {
    EXPECT_EQ(MdfReleaseWindowForm(&pct_), 0);
    EXPECT_EQ(pct_.fieldStates, nullptr);
    s_.get()->windowInfo = nullptr;
  }
  MdWindowInfo* info() { return reinterpret_cast<MdWindowInfo*>(info_.data()); }

  // Shows the grid's form with every field of kinds 1 to 3 marked on the
  // screen and all fields in the request's scope taking input by their
  // control letters (letters: letter -> input letter).
  void show(const std::string& name, const Grid& g, const std::map<char, char>& letters = {}) {
    grid_ = g;
    writeForm(name, formOf(g));
    MEDT* form = nullptr;
    ASSERT_GE(MdfLoadForm(s_.get(), &pct_, name.c_str(), &form, nullptr), 0);
    MdRequestNode node{};
    node.body.request.boundObject = form;
    node.body.request.dataFlags = 1;
    ASSERT_EQ(MdfSetupWindowForm(&pct_, &node), 0);
    record_.assign(pct_.recordSize, ' ');
    pct_.recordArea = record_.data();
    for (const auto& [letter, input] : letters) part(letter)[0] = static_cast<BYTE>(input);
    pct_.requestKind = 1;
    pct_.fieldScope = MD_SCOPE_ALL;
    for (WORD k = 0; k < MdfWindowFormOf(&pct_)->elements; ++k) {
      const MdItt2Element* e = MdfWindowItem2(&pct_, k);
      if (e->outputKind <= 3 && e->page == pct_.currentPage) MdfMarkFieldCells(&pct_, k, e->cells, MD_MAP_OUTPUT, true);
    }
    mark();
  }
  void mark() { MdfMarkReadFields(&pct_); }
  // The element of a letter (its place in the item order).
  long at(char letter) const {
    if (letter == '-') return -1;
    const size_t i = grid_.order.find(letter);
    return i == std::string::npos ? -99 : long(i);
  }
  char letterOf(long element) const {
    if (element < 0) return element == -2 ? '!' : '-';
    return element < long(grid_.order.size()) ? grid_.order[size_t(element)] : '?';
  }
  BYTE* part(char letter) { return record_.data() + MdfWindowItem2(&pct_, WORD(at(letter)))->attributeOffset; }
  void setSwitch(MdWindowInfoSwitch which, char value) { info()->switches[which] = value; }

  CacheSession s_{4};
  PCT pct_;
  Grid grid_;
  std::vector<BYTE> record_;
  std::vector<BYTE> info_;
};

// A row of fields, a radio group of two members and more text fields:
//   line 1: A B C       line 2: radio r s       line 3: D E
Grid rowsGrid() {
  Grid g;
  g.lines = {"AAA BBB CCC ", "  rr  ss    ", "DDD     EEE "};
  g.order = "ABCrsDE";
  g.legend = {{'r', {2, 1}}, {'s', {2, 1}}};
  g.groups = {{0}};
  return g;
}

TEST_F(Navigation, ItemOrderKindsWrapAndStop) {
  show("NAVROWS", rowsGrid());
  struct Case {
    int kind;
    char from, to;
  } cases[] = {
      {MD_NAV_NEXT, 'A', 'B'},
      {MD_NAV_NEXT, 'C', 'r'},
      {MD_NAV_NEXT, 'r', 'D'},  // the group is one stop
      {MD_NAV_NEXT, 'E', 'A'},  // the tab wraps
      {MD_NAV_NEXT_NO_WRAP, 'E', '-'},
      {MD_NAV_NEXT_NO_WRAP, 'D', 'E'},
      {MD_NAV_PREVIOUS, 'A', 'E'},
      {MD_NAV_PREVIOUS, 'D', 'r'},
      {MD_NAV_PREVIOUS, 's', 'C'},
      {MD_NAV_NEXT_LINE, 'B', 'r'},
      {MD_NAV_NEXT_LINE, 'r', 'D'},
      {MD_NAV_NEXT_LINE, 'E', 'A'},
      {MD_NAV_FIRST, '-', 'A'},
      {MD_NAV_FIRST_MAPPED, '-', 'A'},
      {42, 'A', '-'},
  };
  for (const Case& c : cases)
    EXPECT_EQ(letterOf(MdfNavigate(&pct_, c.kind, at(c.from))), c.to) << "kind " << c.kind << " from " << c.from;
}

TEST_F(Navigation, RadioGroupsTakeTheCursorAtTheirChosenMember) {
  show("NAVROWS", rowsGrid());
  // Kind 0 chose the first member; with the second chosen the tab goes to it.
  EXPECT_EQ(letterOf(MdfGroupTarget(&pct_, at('s'))), 'r');
  MdfFieldState(&pct_, WORD(at('r')))->mark = 0;
  MdfFieldState(&pct_, WORD(at('s')))->mark = MD_SEL_SELECTED;
  EXPECT_EQ(letterOf(MdfNavigate(&pct_, MD_NAV_NEXT, at('C'))), 's');
  // Item requests keep the field itself.
  pct_.requestKind = 2;
  EXPECT_EQ(letterOf(MdfGroupTarget(&pct_, at('r'))), 'r');
}

TEST_F(Navigation, TabSkipsSelectionFields) {
  show("NAVROWS", rowsGrid());
  setSwitch(MD_SW_SLCTPASS, 'Y');
  EXPECT_EQ(letterOf(MdfNavigate(&pct_, MD_NAV_NEXT, at('C'))), 'D');
  EXPECT_EQ(letterOf(MdfNavigate(&pct_, MD_NAV_PREVIOUS, at('D'))), 'C');
  // Kind 1 remembers the selection field and takes a text field first.
  pct_.fieldScope = MD_SCOPE_LIST;
  WORD list[] = {WORD(at('r')), WORD(at('s')), WORD(at('E'))};
  pct_.fieldList = list;
  pct_.fieldListCount = 3;
  EXPECT_EQ(letterOf(MdfNavigate(&pct_, MD_NAV_FIRST, -1)), 'E');
  // A request of selection fields only keeps its start field.
  pct_.fieldListCount = 2;
  EXPECT_EQ(letterOf(MdfNavigate(&pct_, MD_NAV_NEXT, at('r'))), 'r');
  EXPECT_EQ(letterOf(MdfNavigate(&pct_, MD_NAV_FIRST, -1)), 'r');
  pct_.fieldList = nullptr;
}

TEST_F(Navigation, FirstFieldOverSelectionFieldsOnlyAndOverNothing) {
  show("NAVROWS", rowsGrid(), {{'A', 'X'}, {'B', 'X'}, {'C', 'D'}, {'D', 'X'}, {'E', 'X'}});
  EXPECT_EQ(letterOf(MdfNavigate(&pct_, MD_NAV_FIRST, -1)), 'r');
  part('r')[0] = 'X';
  part('s')[0] = 'X';
  mark();
  EXPECT_EQ(MdfNavigate(&pct_, MD_NAV_FIRST, -1), -2);
  EXPECT_EQ(MdfNavigate(&pct_, MD_NAV_FIRST_MAPPED, at('A')), at('A'));
}

TEST_F(Navigation, AfterAnErrorDisplayOnlyErrorFields) {
  show("NAVROWS", rowsGrid());
  MdfFieldState(&pct_, WORD(at('D')))->state |= MD_FS_ERROR;
  pct_.completionKind = 48;
  EXPECT_EQ(letterOf(MdfNavigate(&pct_, MD_NAV_FIRST, -1)), 'A');
  info()->retryCursor = 'E';
  EXPECT_EQ(letterOf(MdfNavigate(&pct_, MD_NAV_FIRST, -1)), 'D');
  pct_.completionKind = 2;
  EXPECT_EQ(letterOf(MdfNavigate(&pct_, MD_NAV_FIRST, -1)), 'A');
}

TEST_F(Navigation, ControlLettersDecideWhoTakesInput) {
  show("NAVROWS", rowsGrid(), {{'B', 'X'}, {'C', 'D'}, {'D', 'P'}});
  EXPECT_TRUE(MdfTakesInput(&pct_, WORD(at('A'))));
  EXPECT_FALSE(MdfTakesInput(&pct_, WORD(at('B'))));
  EXPECT_FALSE(MdfTakesInput(&pct_, WORD(at('C'))));
  EXPECT_TRUE(MdfTakesInput(&pct_, WORD(at('D'))));
  EXPECT_EQ(MdfFieldState(&pct_, WORD(at('D')))->flags & (MD_FF_PLACEHOLDER | MD_FF_FIRST_CLEARS),
            MD_FF_PLACEHOLDER | MD_FF_FIRST_CLEARS);
  EXPECT_EQ(MdfShowsRecordData(&pct_, WORD(at('B'))), 0);
  EXPECT_EQ(MdfShowsRecordData(&pct_, WORD(at('D'))), 1);
  // 'X' fields are never found, by tab nor by the arrows.
  EXPECT_EQ(letterOf(MdfNavigate(&pct_, MD_NAV_NEXT, at('A'))), 'r');
  EXPECT_EQ(letterOf(MdfNavigate(&pct_, MD_NAV_RIGHT, at('A'))), 'A');
  pct_.requestKind = 2;
  EXPECT_EQ(letterOf(MdfNavigate(&pct_, MD_NAV_RIGHT, at('A'))), 'A');
  EXPECT_FALSE(MdfIsNavCandidate(&pct_, WORD(at('B'))));
  EXPECT_FALSE(MdfIsNavCandidate(&pct_, WORD(at('C'))));
  // Without control letters every input field takes input.
  pct_.recordLayoutKind = 0;
  mark();
  EXPECT_TRUE(MdfTakesInput(&pct_, WORD(at('B'))));
}

TEST_F(Navigation, InputEmphasisOverTheFieldsOwnColours) {
  show("NAVROWS", rowsGrid(), {{'B', 'X'}, {'C', 'B'}});
  MdCellPair* colours = MdfWindowPairs(&pct_, MD_WB_COLOURS);
  auto colourOf = [&](char letter) { return colours[MdfWindowItem(&pct_, WORD(at(letter)))->it_abaddr]; };
  for (char f : std::string("ABCDE")) {
    const MdIttElement* item = MdfWindowItem(&pct_, WORD(at(f)));
    for (WORD i = 0; i < MdfWindowItem2(&pct_, WORD(at(f)))->cells; ++i) colours[item->it_abaddr + i] = {3, 9};
  }
  // Emphasis byte below 64: every field keeps its colours.
  pct_.emphasis[0] = 0x20;
  pct_.emphasisColours[0] = 12;
  ASSERT_EQ(MdfApplyReadEmphasis(&pct_), 0);
  EXPECT_EQ(colourOf('A').flags, 3);
  EXPECT_FALSE(MdfFieldState(&pct_, WORD(at('A')))->state & MD_FS_EMPHASIS);
  // Emphasis on with underline: input fields take the emphasis foreground
  // over their own background; 'X' (no input) and 'B' fields keep theirs.
  pct_.emphasis[0] = 0xC0;
  ASSERT_EQ(MdfApplyReadEmphasis(&pct_), 0);
  EXPECT_EQ(colourOf('A').flags, 12);
  EXPECT_EQ(colourOf('A').attribute, 9);
  EXPECT_EQ(colourOf('D').flags, 12);
  EXPECT_EQ(colourOf('B').flags, 3);
  EXPECT_EQ(colourOf('C').flags, 3);
  const MdFieldState* a = MdfFieldState(&pct_, WORD(at('A')));
  EXPECT_EQ(a->state & (MD_FS_COLOURS_SAVED | MD_FS_EMPHASIS), MD_FS_COLOURS_SAVED | MD_FS_EMPHASIS);
  EXPECT_EQ(a->colours[0], 3);
  EXPECT_EQ(MdfWindowPairs(&pct_, MD_WB_STATES)[MdfWindowItem(&pct_, WORD(at('A')))->it_abaddr].attribute & 0x02, 0x02);
  // The option keeping the field's own foreground.
  pct_.emphasisOption = 0x10;
  colours[MdfWindowItem(&pct_, WORD(at('E')))->it_abaddr] = {5, 9};
  ASSERT_EQ(MdfEmphasiseField(&pct_, WORD(at('E'))), 0);
  EXPECT_EQ(colourOf('E').flags, 5);
}

TEST_F(Navigation, SelectionFieldsFromTheRecord) {
  Grid g;
  g.lines = {"AAA c d r s", "           "};
  g.order = "Acdrs";
  g.legend = {{'c', {2, 1}}, {'d', {2, 1}}, {'r', {2, 2}}, {'s', {2, 2}}};
  g.groups = {{1}, {0}};  // a check-box group, a radio group
  show("NAVSELCT", g, {{'c', 'S'}, {'d', 'X'}, {'s', 'S'}});
  part('c')[2] = 'N';
  mark();
  ASSERT_EQ(MdfApplyReadEmphasis(&pct_), 0);
  const MdFieldState* c = MdfFieldState(&pct_, WORD(at('c')));
  // 'S' with protection 'N': selected and disabled, its cells not shown.
  EXPECT_EQ(c->mark & (MD_SEL_SELECTED | MD_SEL_DISABLED | MD_SEL_BUTTON_DISABLED),
            MD_SEL_SELECTED | MD_SEL_DISABLED | MD_SEL_BUTTON_DISABLED);
  EXPECT_TRUE(MdfWindowPairs(&pct_, MD_WB_STATES)[MdfWindowItem(&pct_, WORD(at('c')))->it_abaddr].attribute &
              MD_AT_HIDDEN);
  EXPECT_FALSE(MdfTakesInput(&pct_, WORD(at('c'))));
  // 'X' keeps the state; the radio group's 'S' member is its chosen field.
  EXPECT_FALSE(MdfFieldState(&pct_, WORD(at('d')))->mark & MD_SEL_SELECTED);
  EXPECT_EQ(MdfChosenGroupField(&pct_, WORD(at('r'))), at('s'));
  EXPECT_TRUE(MdfFieldState(&pct_, WORD(at('s')))->mark & MD_SEL_SELECTED);
  EXPECT_FALSE(MdfFieldState(&pct_, WORD(at('r')))->mark & MD_SEL_SELECTED);
  EXPECT_EQ(letterOf(MdfSelectedByLetter(&pct_, at('r'))), 's');
  // Tab into the radio group goes to its selected member.
  EXPECT_EQ(letterOf(MdfNavigate(&pct_, MD_NAV_NEXT, at('d'))), 's');
  // Arrows inside a group move between its members, wrapping.
  EXPECT_EQ(letterOf(MdfNavigate(&pct_, MD_NAV_RIGHT, at('r'))), 's');
  EXPECT_EQ(letterOf(MdfNavigate(&pct_, MD_NAV_RIGHT, at('s'))), 'r');
  EXPECT_EQ(letterOf(MdfGroupAbove(&pct_, at('s'))), 's');  // no member in the same column
}

// A mouse event at a form cell.
std::vector<BYTE> mouseEvent(BYTE action, BYTE button, WORD line, WORD column) {
  std::vector<BYTE> e(MD_EVENT_SIZE, 0);
  const WORD code = MD_EVENT_MOUSE;
  std::memcpy(e.data() + MD_EV_CODE, &code, 2);
  e[MD_EV_ACTION] = action;
  e[MD_EV_DETAIL] = button;
  std::memcpy(e.data() + MD_EV_LINE, &line, 2);
  std::memcpy(e.data() + MD_EV_COLUMN, &column, 2);
  return e;
}

TEST_F(Navigation, MousePressesAndTheCapture) {
  show("NAVROWS", rowsGrid(), {{'s', 'X'}});
  HWND window = CreateWindowExA(0, "STATIC", "io", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  pct_.window = window;
  WCT* s = s_.get();
  struct Step {
    BYTE action, button;
    WORD line, column;
    int result;
    bool captured;
  };
  struct Case {
    const char* what;
    BYTE mouseState;
    std::vector<Step> steps;
  } cases[] = {
      {"press and release on an input field", 0, {{MD_MOUSE_DOWN, 1, 1, 2, 3, true}, {MD_MOUSE_UP, 1, 1, 2, 3, false}}},
      {"a selection field starts drag mode",
       0,
       {{MD_MOUSE_DOWN, 1, 2, 3, 3, true}, {MD_MOUSE_MOVE, 1, 2, 4, 0, true}, {MD_MOUSE_UP, 1, 2, 3, 0, false}}},
      {"a disabled selection field starts nothing",
       0,
       {{MD_MOUSE_DOWN, 1, 2, 7, 0, false}, {MD_MOUSE_UP, 1, 2, 7, 0, false}}},
      {"outside the fields", 0, {{MD_MOUSE_DOWN, 1, 1, 12, 0, false}, {MD_MOUSE_UP, 1, 1, 12, 0, false}}},
      {"drag mode of the block queues every move",
       MD_MOUSE_DRAG_MODE,
       {{MD_MOUSE_DOWN, 1, 1, 12, 3, false}, {MD_MOUSE_MOVE, 1, 1, 11, 3, false}}},
  };
  for (const Case& c : cases) {
    s->mouseHeld = 0;
    s->mousePress = 0;
    s->mouseButtonsDown = 0;
    pct_.mouseState = c.mouseState;
    for (const Step& st : c.steps) {
      std::vector<BYTE> e = mouseEvent(st.action, st.button, st.line, st.column);
      EXPECT_EQ(MdfMousePress(&pct_, e.data()), st.result) << c.what << " action " << int(st.action);
      EXPECT_EQ(GetCapture() == window, st.captured) << c.what << " action " << int(st.action);
    }
  }
  // With drag selection a held left button queues its moves and release.
  s->dragSelection = 1;
  pct_.mouseState = 0;
  std::vector<BYTE> down = mouseEvent(MD_MOUSE_DOWN, 1, 1, 12), move = mouseEvent(MD_MOUSE_MOVE, 1, 1, 11),
                    up = mouseEvent(MD_MOUSE_UP, 1, 1, 11);
  EXPECT_EQ(MdfMousePress(&pct_, down.data()), 3);
  EXPECT_EQ(MdfMousePress(&pct_, move.data()), 3);
  EXPECT_EQ(MdfMousePress(&pct_, up.data()), 3);
  EXPECT_EQ(GetCapture(), nullptr);
  s->dragSelection = 0;
  pct_.window = nullptr;
  DestroyWindow(window);
}

// Fields around a middle one for the arrows: L and R equally far from M's
// column on the line above, U straight above, W on the last line.
Grid arrowsGrid() {
  Grid g;
  g.lines = {"  L     R  ", "     U     ", "     M     ", "           ", "W          "};
  g.order = "LRUMW";
  return g;
}

TEST_F(Navigation, ArrowsByScreenDirection) {
  show("NAVARROW", arrowsGrid());
  struct Case {
    int kind;
    char from, to;
  } cases[] = {
      {MD_NAV_UP, 'M', 'U'},    {MD_NAV_DOWN, 'M', 'W'}, {MD_NAV_DOWN, 'W', 'L'},  // down from the last line wraps
      {MD_NAV_UP, 'W', 'M'},    {MD_NAV_LEFT, 'R', 'L'}, {MD_NAV_RIGHT, 'L', 'R'},
      {MD_NAV_RIGHT, 'R', 'L'},  // wraps on the line
      {MD_NAV_UP, 'L', 'W'},     // up from the first line wraps to the lowest field
  };
  for (const Case& c : cases)
    EXPECT_EQ(letterOf(MdfNavigate(&pct_, c.kind, at(c.from))), c.to) << "kind " << c.kind << " from " << c.from;
}

TEST_F(Navigation, EqualDistancesGoLeftUpAndRightDown) {
  Grid g;
  g.lines = {"  L   R  ", "    C    ", "  l   r  "};
  g.order = "LRClr";
  show("NAVTIE", g);
  pct_.caretColumn = 5;
  EXPECT_EQ(letterOf(MdfFieldUp(&pct_, at('C'))), 'L');
  EXPECT_EQ(letterOf(MdfFieldDown(&pct_, at('C'))), 'r');
  // From the requested cursor position too.
  pct_.wantedLine = 2;
  pct_.wantedColumn = 5;
  EXPECT_EQ(letterOf(MdfFieldUp(&pct_, -1)), 'L');
  EXPECT_EQ(letterOf(MdfFieldDown(&pct_, -1)), 'r');
  pct_.wantedColumn = 0;
  EXPECT_EQ(MdfFieldUp(&pct_, -1), -1);
}

TEST_F(Navigation, NoWrapOptionInItemRequests) {
  show("NAVARROW", arrowsGrid());
  pct_.requestKind = 2;
  EXPECT_EQ(letterOf(MdfFieldUp(&pct_, at('L'))), 'W');
  s_.get()->sessionOptions |= 0x01;
  EXPECT_EQ(MdfFieldUp(&pct_, at('L')), -1);
  EXPECT_EQ(MdfFieldDown(&pct_, at('W')), -1);
  // Other requests still wrap.
  pct_.requestKind = 1;
  EXPECT_EQ(letterOf(MdfFieldUp(&pct_, at('L'))), 'W');
  s_.get()->sessionOptions &= ~0x01u;
}

TEST_F(Navigation, LineAndColumnEdges) {
  show("NAVARROW", arrowsGrid());
  pct_.wantedLine = 1;
  pct_.wantedColumn = 6;
  EXPECT_EQ(letterOf(MdfNavigate(&pct_, MD_NAV_LINE_RIGHTMOST, -1)), 'R');
  EXPECT_EQ(letterOf(MdfNavigate(&pct_, MD_NAV_LINE_LEFTMOST, -1)), 'L');
  // An empty line: the lines above and below at growing distance; when
  // both hit, the one with fewer cells passed (W at the left edge for the
  // leftmost, M for the rightmost).
  pct_.wantedLine = 4;
  EXPECT_EQ(letterOf(MdfNavigate(&pct_, MD_NAV_LINE_LEFTMOST, -1)), 'W');
  EXPECT_EQ(letterOf(MdfNavigate(&pct_, MD_NAV_LINE_RIGHTMOST, -1)), 'M');
  // The column from the last line up (W is nearest on its line) and from
  // the first line down (L and R equally far: down takes the right one).
  EXPECT_EQ(letterOf(MdfNavigate(&pct_, MD_NAV_COLUMN_LOWEST, -1)), 'W');
  EXPECT_EQ(letterOf(MdfNavigate(&pct_, MD_NAV_COLUMN_TOPMOST, -1)), 'R');
  pct_.wantedColumn = 3;
  EXPECT_EQ(letterOf(MdfNavigate(&pct_, MD_NAV_COLUMN_TOPMOST, -1)), 'L');
  // A column past the window is clamped into it.
  pct_.wantedColumn = 40;
  EXPECT_EQ(letterOf(MdfNavigate(&pct_, MD_NAV_COLUMN_TOPMOST, -1)), 'R');
}

TEST_F(Navigation, FieldAtCursorAndCursorMark) {
  show("NAVARROW", arrowsGrid());
  pct_.wantedLine = 3;
  pct_.wantedColumn = 6;
  EXPECT_EQ(letterOf(MdfFieldAtCursor(&pct_)), 'M');
  pct_.wantedColumn = 7;
  EXPECT_EQ(MdfFieldAtCursor(&pct_), -1);
  EXPECT_EQ(MdfCursorMarkField(&pct_), -1);
  part('U')[1] = 'C';
  EXPECT_EQ(letterOf(MdfCursorMarkField(&pct_)), 'U');
}

// Two block areas side by side: columns 1-6 and 7-12.
Grid blocksGrid() {
  Grid g;
  g.lines = {"A     B     ", "C     D     "};
  g.order = "ABCD";
  g.extra = R"(, "blocks": [{"index": 0, "type": 1, "line": 1, "col": 1, "lines": 2, "cols": 6},
     {"index": 1, "type": 2, "line": 1, "col": 7, "lines": 2, "cols": 6}])";
  return g;
}

TEST_F(Navigation, BlockWindowsAndTheZeroSizeGuard) {
  show("NAVBLOCK", blocksGrid());
  std::vector<PCT*> blocks;
  for (MdListLinks* l = pct_.blocks.first; l; l = l->next) blocks.push_back(reinterpret_cast<PCT*>(l));
  ASSERT_EQ(blocks.size(), 2u);
  for (PCT* b : blocks) {
    b->visibleColumns = 6;
    b->visibleLines = 2;
  }
  EXPECT_EQ(MdfBlockOfField(&pct_, at('B')), blocks[1]);
  EXPECT_EQ(letterOf(MdfNavigate(&pct_, MD_NAV_RIGHT, at('A'))), 'B');  // into the next block
  EXPECT_EQ(letterOf(MdfNavigate(&pct_, MD_NAV_LEFT, at('B'))), 'A');
  EXPECT_EQ(letterOf(MdfNavigate(&pct_, MD_NAV_RIGHT, at('B'))), 'B');  // wraps within its own block
  EXPECT_EQ(letterOf(MdfNavigate(&pct_, MD_NAV_DOWN, at('A'))), 'C');
  EXPECT_EQ(letterOf(MdfNavigate(&pct_, MD_NAV_NEXT, at('A'))), 'B');
  // The second block sized to nothing: targets in it are refused.
  blocks[1]->visibleColumns = 0;
  EXPECT_EQ(MdfCheckBlockTarget(&pct_, at('A'), at('B')), -1);
  EXPECT_EQ(MdfCheckBlockTarget(&pct_, at('A'), at('C')), 0);
  EXPECT_EQ(MdfNavigate(&pct_, MD_NAV_NEXT, at('A')), -1);
  EXPECT_EQ(MdfNavigate(&pct_, MD_NAV_RIGHT, at('A')), -1);
  EXPECT_EQ(letterOf(MdfNavigate(&pct_, MD_NAV_NEXT, at('B'))), 'C');  // a field of the block itself moves out
}

TEST_F(Navigation, CharacterCutByTheBlockEdgeIsSkipped) {
  // F starts in the first block's last column with a double-byte character
  // that the block edge cuts; G lies wholly in the second block.
  Grid g;
  g.lines = {"A    FFFG   "};
  g.order = "AFG";
  g.extra = R"(, "blocks": [{"index": 0, "type": 1, "line": 1, "col": 1, "lines": 1, "cols": 6},
     {"index": 1, "type": 2, "line": 1, "col": 7, "lines": 1, "cols": 6}])";
  show("NAVCUT", g);
  for (MdListLinks* l = pct_.blocks.first; l; l = l->next) {
    reinterpret_cast<PCT*>(l)->visibleColumns = 6;
    reinterpret_cast<PCT*>(l)->visibleLines = 1;
  }
  MdCellPair* states = MdfWindowPairs(&pct_, MD_WB_STATES);
  const MdIttElement* f = MdfWindowItem(&pct_, WORD(at('F')));
  // Cells that hold typed characters (no filler mark).
  for (int i = 0; i < 3; ++i) states[f->it_abaddr + i] = {MD_CELL_START, 0};
  states[f->it_abaddr].flags = MD_CELL_LEAD;
  states[f->it_abaddr + 1].flags = MD_CELL_DOUBLE;
  EXPECT_EQ(MdfFieldInRange(&pct_, WORD(at('F')), 1, 6), 1);
  EXPECT_EQ(MdfFieldInRange(&pct_, WORD(at('F')), 7, 6), 0);
  EXPECT_EQ(MdfCellGeometry(&pct_, WORD(at('F')), 1, MD_SPAN_BACK), 2);
  EXPECT_EQ(letterOf(MdfFieldRight(&pct_, at('A'))), 'F');  // found from the second block's columns
  pct_.wantedLine = 1;
  pct_.wantedColumn = 2;
  WORD passed = 0;
  EXPECT_EQ(letterOf(MdfScanLineRight(&pct_, 1, 2, 6, &passed)), '-');
  EXPECT_EQ(passed, 5);
  // A single-byte first character lies wholly inside.
  states[f->it_abaddr].flags = MD_CELL_START;
  states[f->it_abaddr + 1].flags = MD_CELL_START;
  EXPECT_EQ(letterOf(MdfScanLineRight(&pct_, 1, 2, 6, &passed)), 'F');
}

TEST_F(Navigation, RectanglesOverlap) {
  struct Case {
    MdCellRect a, b;
    int expect;
  } cases[] = {
      {{1, 1, 5, 2}, {5, 2, 3, 3}, 0},
      {{1, 1, 5, 2}, {6, 1, 3, 3}, -1},
      {{1, 1, 5, 2}, {1, 3, 5, 2}, -1},
      {{3, 3, 1, 1}, {1, 1, 10, 10}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(MdfRectsOverlap(c.a, c.b), c.expect);
}

// Two pages: page 1 items 1 to 3 with a radio group (items 4 and 5) on
// page 1, page 2 items 6 and 7.
Grid pagesGrid(bool withGroup) {
  Grid g;
  g.lines = {"A B C r s ", "D E       "};
  g.order = withGroup ? "ABCrsDE" : "ABCDE";
  g.legend = {{'D', {1, 0, 2}}, {'E', {1, 0, 2}}};
  if (withGroup) {
    g.legend['r'] = {2, 1};
    g.legend['s'] = {2, 1};
    g.groups = {{0}};
  }
  return g;
}

TEST_F(Navigation, NextInItemOrderAcrossPagesAndGroups) {
  show("NAVPAGEG", pagesGrid(true));
  ASSERT_EQ(pct_.pageCount, 2);
  const WORD group1 = 1 | MD_SEARCH_GROUP;
  struct Case {
    WORD item;
    int type;
    long expect;
  } cases[] = {
      {0, 1, 1},      {0, 2, 1}, {3, 4, group1},  // next after the page's last item: the lowest group
      {1, 4, 2},      {3, 3, 6}, {2, 5, 1},
      {1, 5, group1},  // previous before the first item wraps to the highest group
      {0, 7, 6},      {0, 6, 1}, {0, 13, -2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MdfSearchField(&pct_, c.item, 1, c.type), c.expect) << "item " << c.item << " type " << c.type;
  // From page 2: type 6 goes to page 1, type 7 stays.
  EXPECT_EQ(MdfSearchField(&pct_, 0, 2, 6), 1);
  EXPECT_EQ(MdfSearchField(&pct_, 0, 2, 7), 6);
  // Groups excluded: no group fallback.
  setSwitch(MD_SW_NOMVSLCT, 'Y');
  EXPECT_EQ(MdfSearchField(&pct_, 3, 1, 4), 1);
}

TEST_F(Navigation, NextAfterTheLastItemWrapsOnlyWhenAsked) {
  show("NAVPAGE", pagesGrid(false));
  EXPECT_EQ(MdfSearchField(&pct_, 3, 1, 4), 1);
  s_.get()->sessionOptions |= 0x01;
  EXPECT_EQ(MdfSearchField(&pct_, 3, 1, 4), -1);
  EXPECT_EQ(MdfSearchField(&pct_, 1, 1, 5), -1);
  s_.get()->sessionOptions &= ~0x01u;
  // 'X' items do not qualify; an item numbered 0 is never found.
  part('B')[0] = 'X';
  EXPECT_EQ(MdfSearchField(&pct_, 1, 1, 4), 3);
  EXPECT_EQ(MdfElementOfItem(&pct_, 0), -1);
  EXPECT_EQ(MdfElementOfItem(&pct_, 4), at('D'));
}

TEST_F(Navigation, ReadNextFieldByTheKeyThatEndedTheInput) {
  show("NAVPAGE", pagesGrid(false));
  EXPECT_EQ(letterOf(MdfNextReadField(&pct_)), 'A');  // no input yet: the first field
  pct_.currentElement = WORD(at('B') + 1);
  pct_.completionKind = 2;
  struct Case {
    BYTE key;
    char to;
  } cases[] = {{90, 'A'}, {89, 'C'}, {88, 'A'}, {0, 'C'}, {79, 'C'}, {78, 'A'}};
  for (const Case& c : cases) {
    pct_.lastKeyFunction = c.key;
    EXPECT_EQ(letterOf(MdfNextReadField(&pct_)), c.to) << "key " << int(c.key);
  }
  // Other completion kinds go on to the next field.
  pct_.completionKind = 14;
  pct_.lastKeyFunction = 90;
  EXPECT_EQ(letterOf(MdfNextReadField(&pct_)), 'C');
  // A page move forward: the first field of page 2; a mark word with more
  // bits is no page move.
  pct_.pageMarks = 0x20000;
  EXPECT_EQ(letterOf(MdfNextReadField(&pct_)), 'D');
  pct_.pageMarks = 0x30000;
  EXPECT_EQ(letterOf(MdfNextReadField(&pct_)), 'C');
  pct_.currentPage = 2;
  pct_.pageMarks = 0x20000;
  EXPECT_EQ(letterOf(MdfNextReadField(&pct_)), 'D');
  pct_.pageMarks = 0;
}

TEST_F(Navigation, NamesFindGroupsFirst) {
  Grid g;
  g.lines = {"AA BB CC DD"};
  g.order = "ABCD";
  g.legend = {{'A', {1, 0, 1, "PAIR"}}, {'B', {1, 0, 1, "PAIR"}}, {'C', {1, 0, 1, "ONE"}}, {'D', {1, 0, 1, "PAIR"}}};
  g.extra = R"(, "groups": [[0, 1]], "groups2": [2])";
  show("NAVNAMES", g);
  WORD out[4];
  WORD count = 0;
  // PAIR names the group of A and B and the item D: the group wins.
  EXPECT_EQ(MdfFindItemByName(&pct_, "PAIR  ", out, 4, &count), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(out[0], at('A'));
  EXPECT_EQ(out[1], at('B'));
  // ONE is a record of the second group list: one item.
  EXPECT_EQ(MdfFindItemByName(&pct_, "ONE   ", out, 4, &count), 1);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(out[0], at('C'));
  EXPECT_EQ(MdfFindItemByName(&pct_, "NONE  ", out, 4, &count), -1);
}

// The caret of a current field: T is a 10-cell field on line 2 from
// column 3 whose cells 4 and 5 hold a double-width character.
class Caret : public Navigation {
 protected:
  void SetUp() override {
    Navigation::SetUp();
    Grid g;
    g.lines = {"            ", "  TTTTTTTTTT"};
    g.order = "T";
    show("CARETONE", g);
    MdCellPair* states = MdfWindowPairs(&pct_, MD_WB_STATES);
    const MdIttElement* t = MdfWindowItem(&pct_, 0);
    for (int i = 0; i < 10; ++i) states[t->it_abaddr + i] = {MD_CELL_START, 0};
    states[t->it_abaddr + 4].flags = MD_CELL_LEAD;
    states[t->it_abaddr + 5].flags = MD_CELL_DOUBLE;
    pct_.currentElement = 1;
    pct_.fieldColumn = 3;
    pct_.fieldLine = 2;
    pct_.cellCount = 10;
    pct_.fieldKind = 1;
  }
};

TEST_F(Caret, RequestedPositionInsideAWideCharacter) {
  struct Case {
    BYTE rightToLeft;
    WORD column;
    WORD caretColumn, index;
  } cases[] = {
      {0, 8, 7, 4},                              // the second cell of the character: its first cell
      {0, 7, 7, 4}, {0, 9, 9, 6}, {1, 7, 8, 5},  // right to left: its last cell
      {1, 8, 8, 5},
  };
  for (const Case& c : cases) {
    pct_.numericSettings = c.rightToLeft ? MD_FIELD_RIGHT_TO_LEFT : 0;
    pct_.wantedLine = 2;
    pct_.wantedColumn = c.column;
    MdfPlaceCaret(&pct_);
    EXPECT_EQ(pct_.caretKind, MD_CARET_TEXT);
    EXPECT_EQ(pct_.caretColumn, c.caretColumn) << c.column << " rtl " << int(c.rightToLeft);
    EXPECT_EQ(pct_.cursorIndex, c.index) << c.column << " rtl " << int(c.rightToLeft);
  }
  // Without alignment the caret stays on the cell asked for.
  pct_.numericSettings = 0;
  pct_.requestOptions = MD_READ_NO_ALIGN;
  pct_.wantedColumn = 8;
  MdfPlaceCaret(&pct_);
  EXPECT_EQ(pct_.caretColumn, 8);
}

TEST_F(Caret, InputStartPositions) {
  struct Case {
    BYTE rightToLeft;
    WORD start;
    WORD index;
  } cases[] = {
      {0, 0, 0}, {0, 3, 2}, {0, 11, 9},  // beyond the field: its last cell
      {1, 0, 9}, {1, 3, 7}, {1, 11, 0},  // right to left: beyond is its start
  };
  for (const Case& c : cases) {
    pct_.numericSettings = c.rightToLeft ? MD_FIELD_RIGHT_TO_LEFT : 0;
    pct_.inputStart = c.start;
    MdfPlaceCaret(&pct_);
    EXPECT_EQ(pct_.cursorIndex, c.index) << "start " << c.start << " rtl " << int(c.rightToLeft);
    EXPECT_EQ(pct_.caretColumn, 3 + c.index);
    EXPECT_EQ(pct_.caretLine, 2);
  }
}

TEST_F(Caret, EntryByContentAndClick) {
  std::vector<MdDisplayCell> cells(10);
  for (auto& c : cells) MdfMakeFiller(&c);
  cells[6] = MdDisplayCell{MD_CELL_START, 0, 'x'};
  pct_.cellBuffer = cells.data();
  pct_.requestOptions = MD_READ_FILL_ENTRY;
  MdfDefaultCaretPlace(&pct_);
  EXPECT_EQ(pct_.cursorIndex, 6);  // the first character that is not blank
  pct_.fillCharacter = '_';
  cells[2] = MdDisplayCell{MD_CELL_START, 0, '_'};
  MdfDefaultCaretPlace(&pct_);
  EXPECT_EQ(pct_.cursorIndex, 2);  // the first fill character
  pct_.requestOptions = 0;
  pct_.requestFlags = MD_REQUEST_STOP;
  pct_.completionKind = 32;
  pct_.keptClick = 8;
  MdfDefaultCaretPlace(&pct_);
  EXPECT_EQ(pct_.cursorIndex, 8);
  pct_.cellBuffer = nullptr;
}

TEST_F(Caret, BlankScreenFieldRefillsTheFieldsScreenCells) {
  const MdIttElement* t = MdfWindowItem(&pct_, 0);
  WORD* codes = MdfWindowCharacters(&pct_) + t->it_dbaddr;
  MdCellPair* states = MdfWindowPairs(&pct_, MD_WB_STATES) + t->it_abaddr;
  codes[0] = 'x';
  MdfBlankScreenField(&pct_, 0);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(codes[i], 0x20) << i;
    EXPECT_TRUE(states[i].attribute & MD_ATTR_FILLER) << i;
    EXPECT_EQ(states[i].flags & MD_CELL_LEAD, MD_CELL_START) << i;
  }
  s_.get()->doubleSpace = 0x8140;
  MdfDbBlankScreenField(&pct_, 0);
  EXPECT_EQ(states[0].flags & MD_CELL_LEAD, MD_CELL_LEAD);
  EXPECT_EQ(codes[0], 0x81);
  EXPECT_EQ(codes[1], 0x40);
  EXPECT_TRUE(states[9].attribute & MD_ATTR_FILLER);
  // Colours and marks of a run of screen cells.
  const BYTE marks[2] = {0x88, 0x02};
  MdfFillScreenCells(&pct_, t->it_abaddr, 3, MdCellPair{7, 2}, marks);
  EXPECT_EQ(MdfWindowPairs(&pct_, MD_WB_COLOURS)[t->it_abaddr + 2].flags, 7);
  EXPECT_EQ(states[2].flags & 0x88, 0x88);
  EXPECT_EQ(states[2].attribute & 0x02, 0x02);
  EXPECT_EQ(states[3].attribute & 0x02, 0);
}

TEST_F(Caret, RecordTextIntoTheCurrentField) {
  std::vector<MdDisplayCell> cells(10);
  pct_.cellBuffer = cells.data();
  pct_.cellBufferSize = DWORD(cells.size() * sizeof(MdDisplayCell));
  const MdItt2Element* e = MdfWindowItem2(&pct_, 0);
  const WORD* codes = MdfWindowCharacters(&pct_) + MdfWindowItem(&pct_, 0)->it_dbaddr;
  auto screen = [&]() {
    std::string out;
    for (int i = 0; i < 10; ++i) out += char(codes[i]);
    return out;
  };
  struct Case {
    const char* record;
    WORD numeric;
    char fill;
    WORD cells;  // the request's cells (a maximum length)
    const char* shown;
  } cases[] = {
      {"HELLO     ", 0, 0, 10, "HELLO     "},
      {"HELLO     ", MD_FIELD_RIGHT_TO_LEFT, 0, 10, "     HELLO"},
      {"__________", 0, '_', 10, "          "},  // fill characters only: an empty field
      {"ABCDEFGHIJ", 0, 0, 3, "ABC       "},     // past the maximum: blanks
  };
  for (const Case& c : cases) {
    std::memcpy(record_.data() + e->dataOffset, c.record, 10);
    pct_.numericSettings = c.numeric;
    pct_.fillCharacter = c.fill;
    pct_.cellCount = c.cells;
    ASSERT_EQ(MdfFillFieldFromRecord(&pct_), 0) << c.record;
    EXPECT_EQ(screen(), c.shown) << c.record;
    EXPECT_TRUE(MdfWindowItem(&pct_, 0)->it_stflg & MD_IT_REDRAW);
  }
  pct_.cellBuffer = nullptr;
}

TEST(CaretLayout, ADoubleByteCharacterAtALineEndMovesToTheNextLine) {
  // Three lines of 10 cells: a double-byte character typed at cell 9 would
  // straddle the first line end.
  WCT wct{};
  PCT pct{};
  pct.session = &wct;
  std::vector<MdDisplayCell> cells(30);
  for (auto& c : cells) MdfMakeFiller(&c);
  for (int i = 0; i < 9; ++i) cells[size_t(i)] = MdDisplayCell{MD_CELL_START, 0, WORD('a' + i)};
  cells[9] = MdDisplayCell{MD_CELL_LEAD, 0, 0x82A0};
  cells[10] = MdDisplayCell{MD_CELL_DOUBLE, 0, 0};
  pct.cellBuffer = cells.data();
  pct.cellCount = 30;
  pct.cellsPerLine = 10;
  pct.fieldLines = 3;
  pct.cursorIndex = 11;
  EXPECT_EQ(MdfRelayoutField(&pct), 0);
  EXPECT_EQ(cells[9].flags & MD_CELL_CUT, MD_CELL_CUT);  // the padding cell
  EXPECT_EQ(cells[10].flags, MD_CELL_LEAD);
  EXPECT_EQ(cells[10].code, 0x82A0);
  EXPECT_EQ(cells[11].flags, MD_CELL_DOUBLE);
  EXPECT_EQ(pct.cursorIndex, 12);
  EXPECT_TRUE(pct.requestFlags & MD_REQUEST_CURSOR_MOVED);
  // Laid out again, the padding goes and comes back in the same place.
  EXPECT_EQ(MdfRelayoutField(&pct), 0);
  EXPECT_EQ(cells[10].flags, MD_CELL_LEAD);
  EXPECT_EQ(MdfCountContinuation(cells.data(), 11, 30, 0), 1);
  EXPECT_EQ(MdfCountContinuation(cells.data(), 10, 30, 0), 0);
}

TEST(CaretLayout, TextPushedOutOfAFullFieldIsReported) {
  WCT wct{};
  PCT pct{};
  pct.session = &wct;
  std::vector<MdDisplayCell> cells(20);
  for (int i = 0; i < 20; ++i) cells[size_t(i)] = MdDisplayCell{MD_CELL_START, 0, WORD('a' + i % 26)};
  cells[9] = MdDisplayCell{MD_CELL_LEAD, 0, 0x82A0};
  cells[10] = MdDisplayCell{MD_CELL_DOUBLE, 0, 0};
  pct.cellBuffer = cells.data();
  pct.cellCount = 20;
  pct.cellsPerLine = 10;
  pct.fieldLines = 2;
  EXPECT_EQ(MdfRelayoutField(&pct), -1);
}

// Read modes on the two-page form: A B C on page 1 (B also named NAMEB),
// D E on page 2.
class ReadScope : public Navigation {
 protected:
  void SetUp() override {
    Navigation::SetUp();
    Grid g = pagesGrid(false);
    g.legend['B'] = {1, 0, 1, "NAMEB"};
    g.legend['A'] = {1, 0, 1, "PAIR"};
    g.legend['C'] = {1, 0, 1, "PAIR"};
    g.extra = R"(, "groups": [[0, 2]])";
    show("READMODE", g);
    std::memset(&feedback_, 0, sizeof feedback_);
    node_.body.request.feedbackArea = &feedback_;
  }
  LONG read(char mode, const char* name = "      ", WORD item = 0) {
    std::memcpy(feedback_.recordNameHead, name, 6);
    std::memset(feedback_.returnCode, 0, 2);
    node_.body.request.readMode = mode;
    node_.body.request.itemNumber = item;
    return MdfReadScope(&pct_, &node_);
  }
  std::string code() const { return std::string(feedback_.returnCode, 2); }
  MpFeedbackArea feedback_;
  MdRequestNode node_{};
};

TEST_F(ReadScope, ModesGiveScopeCurrentFieldAndCodes) {
  struct Case {
    char mode;
    const char* name;
    WORD item;
    LONG result;
    const char* code;
    BYTE scope;
    char current;
  } cases[] = {
      {'\0', "NAMEB ", 0, 0, "", MD_SCOPE_ONE, 'B'},
      {'\0', "PAIR  ", 0, 0, "", MD_SCOPE_LIST, 'A'},
      {'\0', "NOSUCH", 0, -1, "24", 0, 0},
      {' ', "      ", 3, 0, "", MD_SCOPE_ONE, 'C'},
      {' ', "      ", 9, -1, "27", 0, 0},
      {'A', "      ", 0, 0, "", MD_SCOPE_ALL, 'A'},
      {'X', "      ", 0, 0, "", MD_SCOPE_NONE, '-'},
      {'Q', "      ", 0, -1, "A8", 0, 0},
  };
  for (const Case& c : cases) {
    pct_.fieldScope = 0;
    pct_.currentElement = 0;
    EXPECT_EQ(read(c.mode, c.name, c.item), c.result) << c.mode << c.name;
    EXPECT_EQ(code(), std::string(c.code).empty() ? std::string(2, '\0') : c.code) << c.mode << c.name;
    if (c.result) continue;
    EXPECT_EQ(pct_.fieldScope, c.scope) << c.mode << c.name;
    EXPECT_EQ(letterOf(long(pct_.currentElement) - 1), c.current) << c.mode << c.name;
  }
  // The group's list.
  ASSERT_EQ(read('\0', "PAIR  "), 0);
  ASSERT_EQ(pct_.fieldListCount, 2);
  EXPECT_EQ(pct_.fieldList[1], at('C'));
}

TEST_F(ReadScope, NextFieldAcrossThePageAndAtTheEnd) {
  pct_.currentElement = WORD(at('C') + 1);
  pct_.completionKind = 2;
  pct_.lastKeyFunction = 0;
  ASSERT_EQ(read('N'), 0);
  EXPECT_EQ(letterOf(long(pct_.currentElement) - 1), 'D');
  EXPECT_EQ(pct_.currentPage, 2);
  EXPECT_EQ(feedback_.pageIndicator, 'P');
  // After the last field of the last page: ' ' and "A1".
  pct_.currentElement = WORD(at('E') + 1);
  EXPECT_EQ(read('N'), -1);
  EXPECT_EQ(code(), "A1");
  EXPECT_EQ(feedback_.pageIndicator, ' ');
}

TEST_F(ReadScope, RereadNeedsAnInputThatEndedByKey) {
  ASSERT_EQ(read('A'), 0);
  pct_.completionKind = 14;
  EXPECT_EQ(read('R'), -1);
  EXPECT_EQ(code(), "25");
  pct_.completionKind = 2;
  EXPECT_EQ(read('R'), 0);
  EXPECT_EQ(pct_.fieldScope, MD_SCOPE_ALL | MD_SCOPE_REREAD);
}

TEST_F(ReadScope, InputStatesAndDisplayActions) {
  part('B')[0] = 'X';
  ASSERT_EQ(read('A'), 0);
  struct Case {
    char field;
    BYTE scope;
    DWORD state, word;
  } cases[] = {
      {'A', MD_SCOPE_ALL, 4, 0x44 | 0x81},
      {'A', MD_SCOPE_ONE, 4, 0x46 | 0x81},  // one-field scope: build the cells too
      {'B', MD_SCOPE_ALL, 1, 0x44 | 0x01},  // 'X': no input here
      {'-', MD_SCOPE_ALL, 3, 0},
      {'A', MD_SCOPE_NONE, 3, 0},
      {'A', MD_SCOPE_ALL | MD_SCOPE_REREAD, 4, 0x44},
  };
  for (const Case& c : cases) {
    pct_.fieldScope = c.scope;
    pct_.currentElement = WORD(at(c.field) + 1);
    EXPECT_EQ(MdfReadInputState(&pct_), c.word) << c.field << int(c.scope);
    EXPECT_EQ(pct_.inputState & 0xFF, c.state) << c.field << int(c.scope);
  }
  // A requested cursor position with no input field there.
  pct_.fieldScope = MD_SCOPE_ALL;
  pct_.currentElement = 0;
  pct_.wantedLine = 2;
  pct_.wantedColumn = 9;
  EXPECT_EQ(MdfReadInputState(&pct_), 0x84u | 0x01u);
  EXPECT_EQ(pct_.inputState, 7u);
}

TEST_F(ReadScope, StartPositionAndMaximumLength) {
  pct_.feedbackArea = &feedback_;
  struct Case {
    WORD start, maximum;
    BYTE rightToLeft;
    WORD cells, column;
  } cases[] = {
      {0, 3, 0, 3, 3}, {4, 0, 0, 7, 6}, {0, 11, 0, 10, 3}, {0, 3, 1, 3, 10}, {20, 0, 0, 1, 12},
  };
  for (const Case& c : cases) {
    pct_.cellCount = 10;
    pct_.fieldColumn = 3;
    pct_.numericSettings = c.rightToLeft ? MD_FIELD_RIGHT_TO_LEFT : 0;
    feedback_.startPosition = c.start;
    feedback_.maximumLength = c.maximum;
    MdfApplyStartOffset(&pct_);
    MdfApplyMaxLength(&pct_);
    EXPECT_EQ(pct_.cellCount, c.cells) << c.start << " " << c.maximum;
    EXPECT_EQ(pct_.fieldColumn, c.column) << c.start << " " << c.maximum;
  }
  pct_.feedbackArea = nullptr;
}

}  // namespace
}  // namespace forms_test
