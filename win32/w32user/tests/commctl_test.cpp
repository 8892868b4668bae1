// The common controls as the system's dialogs use them: a report list view
// with its state notices and the user's clicks, an up-down with a buddy
// edit, a tooltip fed by relayed mouse messages on the test clock, a
// progress bar and an animation of AVI clips from files and resources.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "w32base/module_abi.h"
#include "w32user/w32user.h"

namespace {

// What the parent window was told.
struct Event {
  // The meaning of the fields depends on msg and code. What a message does not carry stays zero.
  UINT msg = 0;
  UINT code = 0;  // WM_NOTIFY code, WM_COMMAND notification or scroll code
  int item = 0;   // list item, up-down position, scroll position
  int sub = 0;    // sub-item, up-down delta
  UINT newState = 0;
  UINT oldState = 0;
  LPARAM data = 0;
};

// Filled by parentProc in order of arrival. SetUp empties it, and tests clear it again just before
// the step whose messages they check.
std::vector<Event> events;
// Answers the parent gives: to LVN_ITEMCHANGING, UDN_DELTAPOS,
// LVN_DELETEALLITEMS; a changed up-down delta.
LRESULT refuseChanges = 0;
// Any value but zero makes the parent refuse the step of the up-down.
LRESULT refuseDelta = 0;
LRESULT skipDeleteItems = 0;
// Zero means that the delta is left as the control proposed it.
int replaceDelta = 0;

// The structure behind lp depends on the notice code, so lp is cast to a longer record only once
// the code is known. Other notices are recorded with their code alone, since nothing past NMHDR
// may be read for them.
void noteNotify(const NMHDR* hdr, LPARAM lp) {
  Event e{WM_NOTIFY, hdr->code};
  const UINT c = hdr->code;
  if (c == LVN_ITEMCHANGING || c == LVN_ITEMCHANGED || c == LVN_INSERTITEM || c == LVN_DELETEITEM ||
      c == LVN_DELETEALLITEMS || c == LVN_COLUMNCLICK) {
    const auto* nm = reinterpret_cast<const NMLISTVIEW*>(lp);
    e = {WM_NOTIFY, c, nm->iItem, nm->iSubItem, nm->uNewState, nm->uOldState, nm->lParam};
  } else if (c == NM_CLICK || c == NM_DBLCLK) {
    const auto* nm = reinterpret_cast<const NMITEMACTIVATE*>(lp);
    e = {WM_NOTIFY, c, nm->iItem, nm->iSubItem};
  } else if (c == UDN_DELTAPOS) {
    const auto* nm = reinterpret_cast<const NMUPDOWN*>(lp);
    e = {WM_NOTIFY, c, nm->iPos, nm->iDelta};
  }
  events.push_back(e);
}

// Records a message first and answers it afterwards, so a change that the parent refuses still
// appears in events.
LRESULT CALLBACK parentProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(lp);
      noteNotify(hdr, lp);
      if (hdr->code == LVN_ITEMCHANGING) return refuseChanges;
      if (hdr->code == LVN_DELETEALLITEMS) return skipDeleteItems;
      if (hdr->code == UDN_DELTAPOS) {
        // The event was already recorded above with the delta the control proposed, so events
        // shows the original step and not the replacement.
        if (replaceDelta) reinterpret_cast<NMUPDOWN*>(lp)->iDelta = replaceDelta;
        return refuseDelta;
      }
      return 0;
    }
    case WM_COMMAND:
      // Here item holds the control's id, taken from the low word of wParam.
      events.push_back({WM_COMMAND, HIWORD(wp), LOWORD(wp)});
      return 0;
    case WM_VSCROLL:
    case WM_HSCROLL:
      // The position is the high word of wParam. The cast to SHORT keeps the sign of a negative
      // one.
      events.push_back({msg, LOWORD(wp), static_cast<SHORT>(HIWORD(wp))});
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

// Handles what is queued and returns as soon as the queue is empty, so a test never blocks here
// waiting for a message.
void pump() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

// The codes of the notices received, in order.
std::vector<UINT> codes() {
  std::vector<UINT> out;
  for (const Event& e : events) out.push_back(e.code);
  return out;
}

// Compares the code and not the message, so a test that wants one kind of message, such as
// WM_VSCROLL, filters events by msg itself.
std::vector<Event> only(UINT code) {
  std::vector<Event> out;
  for (const Event& e : events) {
    if (e.code == code) out.push_back(e);
  }
  return out;
}

// Gives each test a fresh parent window, no recorded events, default answers, reset input and a
// clock that the test sets forward itself.
class CommonControls : public ::testing::Test {
 protected:
  void SetUp() override {
    // The static runs the registration once in the process. A second RegisterClassA with the same
    // name would fail, so later tests reuse the first result.
    static bool registered = [] {
      WNDCLASSA c{};
      c.style = CS_DBLCLKS;
      c.lpfnWndProc = parentProc;
      c.lpszClassName = "CcParent";
      return RegisterClassA(&c) != 0;
    }();
    ASSERT_TRUE(registered);
    ZunTestResetInput();
    ZunTestSetClock(1800000000000LL);
    parent_ = CreateWindowExA(0, "CcParent", "parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 50, 500, 400, nullptr,
                              nullptr, nullptr, nullptr);
    ASSERT_NE(parent_, nullptr);
    pump();
    // Cleared after the pump, so that messages from creating the parent do not count as a test's
    // own.
    events.clear();
    refuseChanges = refuseDelta = skipDeleteItems = 0;
    replaceDelta = 0;
  }
  // Destroying the parent also destroys the controls a test left in it. The input state and the
  // real clock come back last, so nothing leaks into tests that don't use this fixture.
  void TearDown() override {
    DestroyWindow(parent_);
    pump();
    ZunTestResetInput();
    ZunTestRealClock();
  }
  // For a child window the menu parameter carries the control id, which the parent later gets back
  // in WM_COMMAND and WM_NOTIFY.
  HWND child(const char* cls, DWORD style, int id, int x = 0, int y = 0, int cx = 300, int cy = 200) {
    return CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, parent_,
                           reinterpret_cast<HMENU>(static_cast<LONG_PTR>(id)), nullptr, nullptr);
  }
  // A click at a client point of a control, far enough in time from the
  // last one not to make a double click.
  void click(HWND control, int x, int y, bool twice = false) {
    ZunTestAdvanceClock(2000);
    // ZunTestMouse is given screen points, so the client point is converted first.
    POINT p{x, y};
    ClientToScreen(control, &p);
    // The clock does not move between the two presses, which makes the second one a double click.
    // Both are queued before the pump handles them.
    for (int i = 0; i < (twice ? 2 : 1); ++i) {
      ZunTestMouse(WM_LBUTTONDOWN, p.x, p.y);
      ZunTestMouse(WM_LBUTTONUP, p.x, p.y);
    }
    pump();
  }
  HWND parent_ = nullptr;
};

// ---- list view ----------------------------------------------------------------

HWND reportList(HWND parent, DWORD style) {
  // The columns are 120 and 180 pixels wide and fill the 300 of the list, so in the click tests x
  // 10 lies in the first column and x 150 or 200 in the second. One heading goes in through the A
  // message and the other through the W message, so that both ways are used.
  HWND list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT | style, 0, 0, 300, 200, parent,
                              reinterpret_cast<HMENU>(1003), nullptr, nullptr);
  LVCOLUMNA name{};
  name.mask = LVCF_TEXT | LVCF_WIDTH;
  name.cx = 120;
  name.pszText = const_cast<char*>("\x92\xA0\x95\x5B\x96\xBC");  // 帳票名
  LVCOLUMNW comment{};
  comment.mask = LVCF_TEXT | LVCF_WIDTH;
  comment.cx = 180;
  comment.pszText = const_cast<WCHAR*>(u"コメント");
  SendMessageA(list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&name));
  SendMessageW(list, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&comment));
  return list;
}

// Asks for the place after the last row, but a sorted list may put the item elsewhere. The
// sub-item text is therefore set at the index that LVM_INSERTITEMA returned, and that index is the
// result.
int addRow(HWND list, const char* name, const char* comment, LPARAM data) {
  LVITEMA item{};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  item.iItem = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
  item.pszText = const_cast<char*>(name);
  item.lParam = data;
  const int at = static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
  LVITEMA sub{};
  sub.iSubItem = 1;
  sub.pszText = const_cast<char*>(comment);
  // This second message changes a row that already exists, so the tests expect LVN_ITEMCHANGED
  // after LVN_INSERTITEM for a row added here.
  SendMessageA(list, LVM_SETITEMTEXTA, at, reinterpret_cast<LPARAM>(&sub));
  return at;
}

std::string textA(HWND list, int item, int sub, int max = 64) {
  // Filled with '#' and not with zeros, so the text ends only where the control itself wrote a
  // terminator. The returned length is then checked against that text.
  std::vector<char> buffer(static_cast<size_t>(max) + 1, '#');
  LVITEMA it{};
  it.iSubItem = sub;
  it.pszText = buffer.data();
  it.cchTextMax = max;
  const auto n = SendMessageA(list, LVM_GETITEMTEXTA, item, reinterpret_cast<LPARAM>(&it));
  EXPECT_EQ(static_cast<size_t>(n), strlen(buffer.data()));
  return buffer.data();
}

std::vector<int> selectedRows(HWND list) {
  std::vector<int> rows;
  // The search starts after the row in wParam, so -1 begins before row 0. Each hit is the start of
  // the next search until -1 comes back, which gives the rows in ascending order.
  for (auto i = SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED); i != -1;
       i = SendMessageA(list, LVM_GETNEXTITEM, i, LVNI_SELECTED)) {
    rows.push_back(static_cast<int>(i));
  }
  return rows;
}

TEST_F(CommonControls, ListViewKeepsColumnsAndTextsOfBothForms) {
  HWND list = reportList(parent_, LVS_SINGLESEL);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(addRow(list, "a", "\x8A\xBF\x8E\x9A comment", 11), 0);  // 漢字 comment
  EXPECT_EQ(addRow(list, "b", "", 12), 1);
  EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 2);
  // Two messages a row: the insertion, then the change made by setting the comment.
  EXPECT_EQ(codes(), (std::vector<UINT>{LVN_INSERTITEM, LVN_ITEMCHANGED, LVN_INSERTITEM, LVN_ITEMCHANGED}));

  // The size given counts the terminator. With 4 there is room for the three bytes 8A BF 8E, but
  // 8E is only the first half of a character, so 8A BF remains. With 2 only the half 8A would fit,
  // so the text is empty.
  const struct {
    int max;
    const char* expected;
  } cuts[] = {
      {64, "\x8A\xBF\x8E\x9A comment"},
      {4, "\x8A\xBF"},  // three bytes fit, the second character's lead byte is not left alone
      {2, ""},
      {1, ""},
  };
  for (const auto& c : cuts) EXPECT_EQ(textA(list, 0, 1, c.max), c.expected) << c.max;

  WCHAR wide[16] = {};
  LVITEMW w{};
  w.iSubItem = 1;
  w.pszText = wide;
  w.cchTextMax = 16;
  // The length counts UTF-16 units: two for the characters, one for the space and seven for
  // "comment" make 10. The A form of the same text has 12 bytes.
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&w)), 10);
  EXPECT_EQ(std::u16string(wide), u"漢字 comment");
  EXPECT_EQ(textA(list, 1, 5), "");  // a sub-item never set
  // There is no row 7, so no text is copied and the length is 0.
  EXPECT_EQ(SendMessageA(list, LVM_GETITEMTEXTA, 7, reinterpret_cast<LPARAM>(&w)), 0);

  char heading[16] = {};
  LVCOLUMNA col{};
  col.mask = LVCF_TEXT | LVCF_WIDTH;
  col.pszText = heading;
  col.cchTextMax = sizeof heading;
  // This heading was inserted in the W form and is read in the A form, so the four characters come
  // back as eight bytes.
  ASSERT_TRUE(SendMessageA(list, LVM_GETCOLUMNA, 1, reinterpret_cast<LPARAM>(&col)));
  EXPECT_STREQ(heading, "\x83\x52\x83\x81\x83\x93\x83\x67");  // コメント
  EXPECT_EQ(col.cx, 180);
  EXPECT_TRUE(SendMessageA(list, LVM_SETCOLUMNWIDTH, 0, 40));
  EXPECT_EQ(SendMessageA(list, LVM_GETCOLUMNWIDTH, 0, 0), 40);

  LVITEMA get{};
  get.mask = LVIF_PARAM | LVIF_STATE;
  get.iItem = 1;
  get.stateMask = LVIS_SELECTED;
  ASSERT_TRUE(SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&get)));
  EXPECT_EQ(get.lParam, 12);
  EXPECT_EQ(get.state, 0u);
  // An insertion makes a whole row, so a record that names a sub-item is refused with -1.
  LVITEMA bad{};
  bad.iSubItem = 1;
  EXPECT_EQ(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&bad)), -1);
}

TEST_F(CommonControls, ListViewSortedStylesPlaceItemsWithoutRegardToCase) {
  for (const auto& [style, expected] :
       {std::pair{LVS_SORTASCENDING, "a B c"}, std::pair{LVS_SORTDESCENDING, "c B a"}}) {
    HWND list = reportList(parent_, style);
    // "B" goes in first because a comparison by bytes would put capitals first and give "B a c".
    // The expected "a B c" comes only from ignoring case. The place that addRow asks for gives way
    // to the sorted style.
    for (const char* name : {"B", "c", "a"}) addRow(list, name, "", 0);
    std::string order;
    for (int i = 0; i < 3; ++i) order += (i ? " " : "") + textA(list, i, 0);
    EXPECT_EQ(order, expected);
    DestroyWindow(list);
  }
}

TEST_F(CommonControls, ListViewStateChangesAreAskedAndTold) {
  HWND list = reportList(parent_, LVS_SINGLESEL);
  // The data words are 100 plus the row, so a notice shows which row it speaks of: 102 is row 2.
  for (int i = 0; i < 3; ++i) addRow(list, "row", "", 100 + i);
  events.clear();
  LVITEMA state{};
  state.state = state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  ASSERT_TRUE(SendMessageA(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state)));
  // In a single-selection list this one message makes three changes: row 0 loses the selection but
  // keeps the focus, then loses the focus, and then row 2 takes both. With the one change of the
  // first message that makes four.
  ASSERT_TRUE(SendMessageA(list, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&state)));
  // Row 0 loses the selection and the focus before row 2 takes both.
  const std::vector<Event> changed = only(LVN_ITEMCHANGED);
  ASSERT_EQ(changed.size(), 4u);
  EXPECT_EQ(changed[0].item, 0);
  EXPECT_EQ(changed[0].newState, LVIS_SELECTED | LVIS_FOCUSED);
  EXPECT_EQ(changed[1].item, 0);
  EXPECT_EQ(changed[1].newState, LVIS_FOCUSED);
  EXPECT_EQ(changed[2].item, 0);
  EXPECT_EQ(changed[2].newState, 0u);
  EXPECT_EQ(changed[3].item, 2);
  EXPECT_EQ(changed[3].data, 102);
  // The parent is asked before each change, so there are as many questions as changes.
  EXPECT_EQ(only(LVN_ITEMCHANGING).size(), 4u);
  EXPECT_EQ(selectedRows(list), std::vector<int>{2});
  EXPECT_EQ(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 2);

  // A refused change makes the message fail and sends no LVN_ITEMCHANGED. The count of 1 is the
  // old selection of row 2, which stays as it was.
  refuseChanges = TRUE;
  events.clear();
  EXPECT_FALSE(SendMessageA(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state)));
  EXPECT_TRUE(only(LVN_ITEMCHANGED).empty());
  EXPECT_EQ(SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0), 1);
}

TEST_F(CommonControls, ListViewClicksSelectAndNotify) {
  HWND list = reportList(parent_, 0);  // several rows may be selected
  // Without the full-row style a click on the second column would not select the row, and the
  // first click below lands there.
  SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  for (int i = 0; i < 4; ++i) addRow(list, "row", "comment", i);
  events.clear();

  // Rows are 16 pixels high under a 20-pixel header.
  click(list, 200, 20 + 3 * 16 + 5);
  EXPECT_EQ(GetFocus(), list);
  EXPECT_EQ(selectedRows(list), std::vector<int>{3});
  ASSERT_EQ(only(NM_CLICK).size(), 1u);
  EXPECT_EQ(only(NM_CLICK)[0].item, 3);
  EXPECT_EQ(only(NM_CLICK)[0].sub, 1);

  // Ctrl has to stay down until click has pumped the messages, because the list looks at the key
  // while it handles the press. Row 1 then joins row 3 and does not replace it.
  ZunTestKeyDown(VK_CONTROL);
  click(list, 10, 20 + 1 * 16 + 5);
  ZunTestKeyUp(VK_CONTROL);
  pump();
  EXPECT_EQ(selectedRows(list), (std::vector<int>{1, 3}));  // in row order, whatever the order of clicking

  events.clear();
  click(list, 150, 5);  // the header of the second column
  ASSERT_EQ(only(LVN_COLUMNCLICK).size(), 1u);
  EXPECT_EQ(only(LVN_COLUMNCLICK)[0].sub, 1);
  EXPECT_EQ(selectedRows(list), (std::vector<int>{1, 3}));

  events.clear();
  // Ctrl is up again, so the double click drops rows 1 and 3 and leaves row 0 selected alone.
  click(list, 10, 20 + 0 * 16 + 5, true);
  ASSERT_EQ(only(NM_DBLCLK).size(), 1u);
  EXPECT_EQ(only(NM_DBLCLK)[0].item, 0);
  EXPECT_EQ(selectedRows(list), std::vector<int>{0});

  // The four rows end at 20 + 4 * 16 = 84, so y 190 hits none of them and the notice carries item
  // -1. The events were not cleared, so the last click is the one to look at.
  click(list, 10, 190);  // below the rows: nothing selected
  EXPECT_TRUE(selectedRows(list).empty());
  EXPECT_EQ(only(NM_CLICK).back().item, -1);

  // The click below the rows cleared the selection but left the focus on row 0, so the Down key
  // moves on to row 1.
  SetFocus(list);
  ZunTestKeyDown(VK_DOWN);
  ZunTestKeyUp(VK_DOWN);
  pump();
  EXPECT_EQ(selectedRows(list), std::vector<int>{1});
}

TEST_F(CommonControls, ListViewDeletionsTellTheParentEachDataWord) {
  HWND list = reportList(parent_, 0);
  for (int i = 0; i < 3; ++i) addRow(list, "row", "", 500 + i);
  events.clear();
  EXPECT_TRUE(SendMessageA(list, LVM_DELETEITEM, 1, 0));
  // Row 5 does not exist. The message fails and sends no notice, so the count below stays at 1.
  EXPECT_FALSE(SendMessageA(list, LVM_DELETEITEM, 5, 0));
  ASSERT_EQ(only(LVN_DELETEITEM).size(), 1u);
  EXPECT_EQ(only(LVN_DELETEITEM)[0].data, 501);

  events.clear();
  EXPECT_TRUE(SendMessageA(list, LVM_DELETEALLITEMS, 0, 0));
  // The question about the whole list comes first, then one notice for each of the two remaining
  // rows. Their data words are 500 and 502, as 501 is already gone.
  EXPECT_EQ(codes(), (std::vector<UINT>{LVN_DELETEALLITEMS, LVN_DELETEITEM, LVN_DELETEITEM}));
  EXPECT_EQ(only(LVN_DELETEITEM)[1].data, 502);
  EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 0);

  addRow(list, "row", "", 600);
  // Destroying the list deletes its rows too. When the parent answers LVN_DELETEALLITEMS with
  // TRUE, the notices for the single rows are left out.
  skipDeleteItems = TRUE;  // the parent frees everything at once
  events.clear();
  DestroyWindow(list);
  EXPECT_EQ(only(LVN_DELETEALLITEMS).size(), 1u);
  EXPECT_TRUE(only(LVN_DELETEITEM).empty());
}

// The third argument is the wParam of LVM_SORTITEMS: 1 sorts upwards and -1 turns the sign round.
// The values are compared, not subtracted, since a difference of two LPARAMs might not fit an int.
int CALLBACK byData(LPARAM a, LPARAM b, LPARAM direction) {
  return static_cast<int>(direction * (a < b ? -1 : a > b ? 1 : 0));
}
// Says that either of two items comes before the other, whichever way it is asked, so no order can
// satisfy it.
int CALLBACK contradicting(LPARAM, LPARAM, LPARAM) { return -1; }

TEST_F(CommonControls, ListViewSortsByTheCallersComparison) {
  HWND list = reportList(parent_, 0);
  // Names and data words run in step, from a with 1 to e with 5, so an order by data can be read
  // off the names.
  const char* names[] = {"c", "a", "d", "b", "e"};
  const LPARAM data[] = {3, 1, 4, 2, 5};
  for (int i = 0; i < 5; ++i) addRow(list, names[i], "", data[i]);
  for (const auto& [direction, expected] : {std::pair{1, "abcde"}, std::pair{-1, "edcba"}}) {
    ASSERT_TRUE(SendMessageA(list, LVM_SORTITEMS, static_cast<WPARAM>(direction), reinterpret_cast<LPARAM>(byData)));
    std::string order;
    for (int i = 0; i < 5; ++i) order += textA(list, i, 0);
    EXPECT_EQ(order, expected);
  }
  // A comparison that contradicts itself reorders but loses nothing.
  ASSERT_TRUE(SendMessageA(list, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(contradicting)));
  // Which order results from such a comparison is left open, so the names are sorted here before
  // the check that all five are still there.
  std::string order;
  for (int i = 0; i < 5; ++i) order += textA(list, i, 0);
  std::sort(order.begin(), order.end());
  EXPECT_EQ(order, "abcde");

  LVFINDINFOA find{};
  find.flags = LVFI_PARAM;
  find.lParam = 4;
  // The search starts before the first row because of -1. The data word 4 belongs to "d", wherever
  // the sorting has put it.
  const auto at = SendMessageA(list, LVM_FINDITEMA, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find));
  EXPECT_EQ(textA(list, static_cast<int>(at), 0), "d");
}

// ---- up-down ------------------------------------------------------------------

std::string windowText(HWND hwnd) {
  char text[64] = {};
  GetWindowTextA(hwnd, text, sizeof text);
  return text;
}

TEST_F(CommonControls, UpDownStepsThroughItsBuddy) {
  const struct {
    DWORD style;
    int lower, upper, start;
    UINT key;
    int presses;
    const char* text;
  } cases[] = {
      {0, 1, 999, 1, VK_UP, 3, "4"},          {0, 1, 999, 998, VK_UP, 3, "999"},  // stops at the maximum
      {UDS_WRAP, 1, 999, 998, VK_UP, 2, "1"},                                     // wraps round
      {0, 0, 99, 5, VK_DOWN, 9, "0"},         {UDS_WRAP, 0, 99, 0, VK_DOWN, 1, "99"},
      {0, 10, 0, 5, VK_UP, 2, "3"},  // a maximum below the minimum: up lowers
      {0, 0, 5000, 999, VK_UP, 1, "1,000"},   {UDS_NOTHOUSANDS, 0, 5000, 999, VK_UP, 1, "1000"},
  };
  for (const auto& c : cases) {
    // The edit has to come first: UDS_AUTOBUDDY takes the window just before the up-down as its
    // buddy. Both are destroyed at the end of each round, so the next case finds its own edit.
    HWND edit = child("Edit", ES_NUMBER, 210, 10, 10, 60, 20);
    HWND spin = child(UPDOWN_CLASSA, UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_ALIGNRIGHT | c.style, 211, 0,
                      0, 16, 10);
    ASSERT_EQ(reinterpret_cast<HWND>(SendMessageA(spin, UDM_GETBUDDY, 0, 0)), edit);
    // The lower limit goes in wParam and the upper one in lParam. For the case 10 to 0 the Up key
    // moves towards the upper limit, so 5 becomes 4 and then 3.
    SendMessageA(spin, UDM_SETRANGE32, static_cast<WPARAM>(c.lower), c.upper);
    SendMessageA(spin, UDM_SETPOS32, 0, c.start);
    // The keys are typed into the edit and not into the up-down. UDS_ARROWKEYS makes the up-down
    // handle them. From 998 with wrapping, the first press gives 999 and the second goes round to
    // 1.
    SetFocus(edit);
    for (int i = 0; i < c.presses; ++i) {
      ZunTestKeyDown(c.key);
      ZunTestKeyUp(c.key);
    }
    pump();
    EXPECT_EQ(windowText(edit), c.text) << c.lower << ".." << c.upper << " from " << c.start;
    DestroyWindow(spin);
    DestroyWindow(edit);
  }
}

TEST_F(CommonControls, UpDownAsksTheParentAndReadsTheBuddy) {
  HWND edit = child("Edit", 0, 248, 10, 10, 60, 20);
  HWND spin = child(UPDOWN_CLASSA, UDS_SETBUDDYINT | UDS_ALIGNRIGHT, 249, 0, 0, 16, 10);
  EXPECT_EQ(SendMessageA(spin, UDM_GETRANGE, 0, 0), MAKELONG(0, 100));  // 100 down to 0 until set
  // The message returns the buddy before the call, and there was none yet.
  EXPECT_EQ(SendMessageA(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0), 0);
  EXPECT_EQ(windowText(edit), "0");
  RECT e{}, s{};
  GetWindowRect(edit, &e);
  GetWindowRect(spin, &s);
  // The edit was 60 wide and the up-down takes 16 of that, which leaves 44. The up-down was made
  // 10 high and grows to the 20 of its buddy.
  EXPECT_EQ(e.right - e.left, 44);  // the buddy gives up the room at its right edge
  EXPECT_EQ(s.left, e.right);
  EXPECT_EQ(s.bottom - s.top, 20);

  // UDM_SETRANGE has the upper limit in the low word and the lower one in the high word, so this
  // is 0 to 99.
  SendMessageA(spin, UDM_SETRANGE, 0, MAKELPARAM(99, 0));
  // The result is the position before the call, 0. The 150 is cut to the maximum 99.
  EXPECT_EQ(SendMessageA(spin, UDM_SETPOS, 0, MAKELPARAM(150, 0)), 0);
  EXPECT_EQ(windowText(edit), "99");  // kept inside the range

  events.clear();
  // Written straight into the edit, so the up-down learns of 40 only when it reads its buddy at
  // the next step.
  SetWindowTextA(edit, "40");
  click(spin, 8, 2);  // the upper arrow
  ASSERT_EQ(only(UDN_DELTAPOS).size(), 1u);
  EXPECT_EQ(only(UDN_DELTAPOS)[0].item, 40);  // the position typed into the buddy
  EXPECT_EQ(only(UDN_DELTAPOS)[0].sub, 1);
  EXPECT_EQ(windowText(edit), "41");
  std::vector<Event> scrolls;
  // Besides the scroll messages, events holds the UDN_DELTAPOS notice. The parent gets the new
  // position first and then the end of scrolling.
  for (const Event& e : events) {
    if (e.msg == WM_VSCROLL) scrolls.push_back(e);
  }
  ASSERT_EQ(scrolls.size(), 2u);
  EXPECT_EQ(scrolls[0].code, static_cast<UINT>(SB_THUMBPOSITION));
  EXPECT_EQ(scrolls[0].item, 41);
  EXPECT_EQ(scrolls[1].code, static_cast<UINT>(SB_ENDSCROLL));

  // A nonzero answer to UDN_DELTAPOS cancels the step, so neither the position nor the text moves.
  refuseDelta = TRUE;
  click(spin, 8, 8);  // the lower arrow, refused
  EXPECT_EQ(windowText(edit), "41");
  refuseDelta = FALSE;
  // The parent writes its own delta into the notice, and the control uses that one: 41 - 10 = 31.
  replaceDelta = -10;
  click(spin, 8, 2);
  EXPECT_EQ(windowText(edit), "31");

  BOOL error = FALSE;
  SetWindowTextA(edit, "12x");
  // "12x" is no number, so the last good position, 31, is returned and the error flag is set.
  EXPECT_EQ(SendMessageA(spin, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error)), 31);
  EXPECT_TRUE(error);
  // The 16-bit form has no error flag to fill and reports the failure in the high word of its
  // result.
  EXPECT_NE(HIWORD(SendMessageA(spin, UDM_GETPOS, 0, 0)), 0);
  SetWindowTextA(edit, "77");
  EXPECT_EQ(SendMessageA(spin, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error)), 77);
  EXPECT_FALSE(error);
  SetWindowTextA(edit, "120");  // outside the range
  SendMessageA(spin, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error));
  EXPECT_TRUE(error);
}

// ---- progress bar -------------------------------------------------------------

TEST_F(CommonControls, ProgressBarKeepsItsPositionInTheRange) {
  HWND bar = child(PROGRESS_CLASSA, 0, 1014);
  // The steps share one bar, so each starts from the position, step and range that the step before
  // left. The messages answer with the old value: setting 140 returns 40 and leaves the position
  // at 100.
  const struct {
    UINT msg;
    WPARAM wp;
    LPARAM lp;
    LRESULT result;
    int pos;
  } steps[] = {
      {PBM_GETPOS, 0, 0, 0, 0},
      {PBM_SETPOS, 40, 0, 0, 40},
      {PBM_SETPOS, 140, 0, 40, 100},
      {PBM_DELTAPOS, static_cast<WPARAM>(-30), 0, 100, 70},
      {PBM_STEPIT, 0, 0, 70, 80},
      {PBM_SETSTEP, 25, 0, 10, 80},
      {PBM_STEPIT, 0, 0, 80, 5},  // past the end: starts over
      {PBM_SETRANGE, 0, MAKELPARAM(10, 20), MAKELONG(0, 100), 10},
      {PBM_SETRANGE32, static_cast<WPARAM>(-50), 50, MAKELONG(10, 20), 10},
      {PBM_SETPOS, static_cast<WPARAM>(-80), 0, 10, -50},
      {PBM_SETRANGE32, 5, 1, 0, -50},  // refused: the maximum below the minimum
  };
  // The position is read again after each message, because the result shows only the state before
  // it. With the step 25, 80 + 25 = 105 is past 100 and becomes 5. The new range 10 to 20 then
  // lifts that 5 to 10.
  for (const auto& s : steps) {
    EXPECT_EQ(SendMessageA(bar, s.msg, s.wp, s.lp), s.result) << std::hex << s.msg;
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), s.pos) << std::hex << s.msg;
  }
  PBRANGE range{};
  // With TRUE the message returns the lower limit. The limits are still -50 and 50, so the refused
  // range 5 to 1 changed nothing.
  EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range)), -50);
  EXPECT_EQ(range.iHigh, 50);
}

// ---- tooltip ------------------------------------------------------------------

// The tool's window of the toolbar classes: relays its mouse messages and
// records the tooltip's notices.
HWND relayTip = nullptr;
// Holds the codes in order of arrival, apart from events, which belongs to the parent window.
std::vector<UINT> tipNotices;

// Relays mouse messages only while relayTip is set, so a test can use this window without feeding
// a tooltip. The relayed messages also go on to DefWindowProcA.
LRESULT CALLBACK toolProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (relayTip && (msg == WM_MOUSEMOVE || msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP)) {
    // The point is taken from lParam and so is in client coordinates. The casts to SHORT keep the
    // sign of points left of or above the window.
    MSG m{hwnd, msg, wp, lp, 0, {static_cast<SHORT>(LOWORD(lp)), static_cast<SHORT>(HIWORD(lp))}};
    SendMessageA(relayTip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
  }
  if (msg == WM_NOTIFY) {
    auto* hdr = reinterpret_cast<NMHDR*>(lp);
    tipNotices.push_back(hdr->code);
    // Answers the request for a text by writing into the buffer inside the notice, so no string
    // has to outlive the call.
    if (hdr->code == TTN_GETDISPINFOA) strcpy(reinterpret_cast<NMTTDISPINFOA*>(lp)->szText, "asked in A");
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

HWND toolWindow(HWND parent) {
  // Registered at the first call and kept for the process, since registering the same name again
  // would fail.
  static bool registered = [] {
    WNDCLASSA c{};
    c.lpfnWndProc = toolProc;
    c.lpszClassName = "CcTool";
    return RegisterClassA(&c) != 0;
  }();
  EXPECT_TRUE(registered);
  return CreateWindowExA(0, "CcTool", "", WS_CHILD | WS_VISIBLE, 10, 10, 80, 24, parent, nullptr, nullptr, nullptr);
}

TEST_F(CommonControls, TooltipToolsAndTheirTexts) {
  HWND button = child("Button", BS_PUSHBUTTON, 1, 10, 10, 80, 24);
  HWND tip = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, 0, 0, 0, 0, 0, button, nullptr, nullptr, nullptr);
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(GetWindow(tip, GW_OWNER), parent_);  // owned by the tool's top-level window
  EXPECT_TRUE(GetWindowLongA(tip, GWL_STYLE) & WS_POPUP);

  TOOLINFOA tool{};
  tool.cbSize = TTTOOLINFOA_V1_SIZE;  // the oldest record
  tool.hwnd = button;
  tool.uId = 0;
  GetClientRect(button, &tool.rect);
  tool.lpszText = const_cast<char*>("\x88\xF3\x8D\xFC");  // 印刷
  EXPECT_TRUE(SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool)));
  // A tool is known by its window together with its uId. This one shares the button with the first
  // tool and differs by the uId 7.
  TOOLINFOW second{};
  second.cbSize = sizeof second;
  second.hwnd = button;
  second.uId = 7;
  second.lpszText = const_cast<WCHAR*>(u"second");
  EXPECT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&second)));
  EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 2);
  tool.cbSize = 8;
  EXPECT_FALSE(SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool)));  // no record of that size
  // The size has to be right again, as the same record is used below to change the text and to
  // delete the tool.
  tool.cbSize = sizeof tool;

  WCHAR wide[8] = {};
  TOOLINFOW query{};
  query.cbSize = sizeof query;
  query.hwnd = button;
  query.lpszText = wide;
  // The query leaves uId at 0 and so finds the first tool. Its text went in through the A message
  // and comes back here as wide characters.
  SendMessageW(tip, TTM_GETTEXTW, 8, reinterpret_cast<LPARAM>(&query));
  EXPECT_EQ(std::u16string(wide), u"印刷");

  tool.lpszText = const_cast<char*>("\x83\x76\x83\x8A\x83\x93\x83\x5E");  // プリンタ
  SendMessageA(tip, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&tool));
  char ansi[6] = {};
  TOOLINFOA queryA{};
  queryA.cbSize = sizeof queryA;
  queryA.hwnd = button;
  queryA.lpszText = ansi;
  // Six bytes leave five for text. Two characters take four of them, and the fifth could hold only
  // half of the next one, so it is left out.
  SendMessageA(tip, TTM_GETTEXTA, sizeof ansi, reinterpret_cast<LPARAM>(&queryA));
  EXPECT_STREQ(ansi, "\x83\x76\x83\x8A");  // cut to the buffer at a character boundary

  // Takes out the tool with uId 0. The one with uId 7 stays and still counts below.
  SendMessageA(tip, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
  EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 1);

  // A text asked for in the form of the tool's window, an A window here.
  TOOLINFOW asked{};
  asked.cbSize = sizeof asked;
  asked.hwnd = toolWindow(parent_);
  asked.uId = 5;
  asked.lpszText = LPSTR_TEXTCALLBACKW;
  SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&asked));
  tipNotices.clear();
  WCHAR answer[16] = {};
  // The tool was added with the marker that its text is to be asked for. The same record now
  // serves as the query, so its text pointer has to lead to a buffer for the answer.
  asked.lpszText = answer;
  SendMessageW(tip, TTM_GETTEXTW, 16, reinterpret_cast<LPARAM>(&asked));
  EXPECT_EQ(std::u16string(answer), u"asked in A");
  // Exactly one notice, in the A form. The answer is then widened for the W query.
  EXPECT_EQ(tipNotices, std::vector<UINT>{TTN_GETDISPINFOA});
  EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 2);
  DestroyWindow(tip);
}

TEST_F(CommonControls, TooltipShowsAfterTheMouseRestsOnTheTool) {
  HWND tool = toolWindow(parent_);
  HWND tip = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, 0, 0, 0, 0, 0, tool, nullptr, nullptr, nullptr);
  TOOLINFOA info{};
  info.cbSize = sizeof info;
  info.hwnd = tool;
  GetClientRect(tool, &info.rect);
  info.lpszText = const_cast<char*>("Print");
  SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info));
  // A tooltip without TTS_ALWAYSTIP shows only while its owner is active, so the parent is
  // activated before the mouse moves.
  SetActiveWindow(parent_);
  // From here on toolProc passes mouse messages to the tooltip. The tool was added above, so the
  // first one already finds it.
  relayTip = tip;
  tipNotices.clear();
  POINT p{20, 10};
  ClientToScreen(tool, &p);
  // Pumps after each input, so the message has gone through toolProc to the tooltip before the
  // next step.
  auto mouse = [](UINT msg, POINT at) {
    ZunTestMouse(msg, at.x, at.y);
    pump();
  };
  // Sets the clock forward first and pumps afterwards, so that timers that have come due are
  // handled.
  auto waitMs = [](int ms) {
    ZunTestAdvanceClock(ms);
    pump();
  };

  // The delay runs from this move: 300 ms are too few, and 300 more make 600, which is past 500.
  mouse(WM_MOUSEMOVE, p);
  waitMs(300);
  EXPECT_FALSE(IsWindowVisible(tip));
  waitMs(300);  // past the initial delay of 500 ms
  EXPECT_TRUE(IsWindowVisible(tip));
  EXPECT_EQ(windowText(tip), "Print");
  // With a null record the message only tells whether there is a current tool.
  EXPECT_TRUE(SendMessageA(tip, TTM_GETCURRENTTOOLA, 0, 0));

  mouse(WM_LBUTTONDOWN, p);  // a press hides it ...
  mouse(WM_LBUTTONUP, p);
  EXPECT_FALSE(IsWindowVisible(tip));
  mouse(WM_MOUSEMOVE, POINT{p.x + 1, p.y});
  waitMs(1000);
  EXPECT_FALSE(IsWindowVisible(tip));  // ... until the mouse comes again
  EXPECT_EQ(tipNotices, (std::vector<UINT>{TTN_SHOW, TTN_POP}));

  // The tool covers x 10 to 89 and y 10 to 33 of the parent, so (200, 200) lies well outside it.
  POINT outside{200, 200};
  ClientToScreen(parent_, &outside);
  mouse(WM_MOUSEMOVE, outside);  // the tooltip sees the mouse gone ...
  waitMs(200);
  mouse(WM_MOUSEMOVE, p);  // ... and shows again when it comes back
  waitMs(600);
  EXPECT_TRUE(IsWindowVisible(tip));
  waitMs(5000);  // the automatic pop
  EXPECT_FALSE(IsWindowVisible(tip));

  SendMessageA(tip, TTM_ACTIVATE, FALSE, 0);
  // Leaves the tool and comes back just as before, when the tooltip did appear. The only
  // difference is that it has been deactivated.
  mouse(WM_MOUSEMOVE, outside);
  waitMs(200);
  mouse(WM_MOUSEMOVE, p);
  waitMs(1000);
  EXPECT_FALSE(IsWindowVisible(tip));
  // Reset before the tooltip is destroyed, so that toolProc does not relay to a window that is
  // gone.
  relayTip = nullptr;
  DestroyWindow(tip);
}

// ---- animation ----------------------------------------------------------------

std::string le32(uint32_t v) {
  // Lowest byte first: 100000 is 0x000186A0 and gives A0 86 01 00.
  return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)};
}
// The size field counts the body alone. An odd body gets one zero byte after it, which is not
// counted, so that the next chunk starts at an even offset.
std::string chunk(const std::string& id, const std::string& body) {
  return id + le32(static_cast<uint32_t>(body.size())) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}
// The four letters of the kind are part of the body, so they count in the size of the list.
std::string list(const std::string& kind, const std::string& body) { return chunk("LIST", kind + body); }

// A clip of frames frames, 32 x 24, at 100 ms a frame.
struct ClipSpec {
  uint32_t frames = 4;
  uint32_t compression = 0;
  bool audio = false;
};

std::string avi(const ClipSpec& c) {
  // The main header has 56 bytes: ten numbers and 16 zero bytes. The first number is the time of a
  // frame in microseconds, 100000 for 100 ms; the others that are not always zero are the frame
  // count, the number of streams, the width and the height.
  std::string avih = le32(100000) + le32(0) + le32(0) + le32(0) + le32(c.frames) + le32(0) + le32(c.audio ? 2 : 1) +
                     le32(0) + le32(32) + le32(24) + std::string(16, '\0');
  std::string strh = "vids" + std::string("DIB ") + std::string(48, '\0');
  // A bitmap header of 40 bytes with one plane and 8 bits a pixel. The length 4 is passed because
  // the string contains zero bytes and would otherwise end at the first of them.
  std::string strf =
      le32(40) + le32(32) + le32(24) + std::string("\x01\x00\x08\x00", 4) + le32(c.compression) + std::string(20, '\0');
  std::string header = chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf));
  if (c.audio) header += list("strl", chunk("strh", "auds" + std::string(52, '\0')));
  std::string movie;
  // At 8 bits a pixel a frame takes 32 * 24 = 768 bytes. With zero frames the movie list stays
  // empty.
  for (uint32_t i = 0; i < c.frames; ++i) movie += chunk("00db", std::string(32 * 24, '\0'));
  const std::string body = "AVI " + list("hdrl", header) + list("movi", movie);
  return "RIFF" + le32(static_cast<uint32_t>(body.size())) + body;
}

// Has to stand before kClips, which keeps a pointer into this string: within one source file such
// objects are built from top to bottom.
const std::string kResourceClip = avi({});
// The test program's "AVI" resource 129.
const ZunDataResource kClips[] = {
    {"AVI", MAKEINTRESOURCEA(129), 0, kResourceClip.data(), static_cast<DWORD>(kResourceClip.size())}};

}  // namespace

ZUN_MODULE_RESOURCES(nullptr, 0, kClips, 1);

namespace {

TEST_F(CommonControls, AnimationOpensOnlySilentPlainClips) {
  // ZUN_HOME has to be set in the environment, since getenv returns null otherwise and a string
  // cannot be built from that.
  const std::string folder = std::string(std::getenv("ZUN_HOME")) + "/";
  const std::string good = avi({});
  // The clips differ from the good one in one respect each. The cut clip keeps its RIFF size but
  // lacks its last 100 bytes, so the size no longer agrees with the file.
  const struct {
    const char* name;
    std::string bytes;
    bool opens;
  } clips[] = {
      {"good.avi", good, true},
      {"rle.avi", avi({4, 1, false}), true},
      {"sound.avi", avi({4, 0, true}), false},
      {"jpeg.avi", avi({4, 0x47504A4D, false}), false},
      {"empty.avi", avi({0, 0, false}), false},
      {"cut.avi", good.substr(0, good.size() - 100), false},
      {"wave.avi", "RIFF" + le32(4) + "WAVE", false},
      {"text.avi", "not a clip at all", false},
  };
  HWND anim = child(ANIMATE_CLASSA, ACS_TRANSPARENT, 1015, 10, 10, 200, 100);
  for (const auto& c : clips) {
    // The stream is a temporary and closes at the end of the statement, so the whole file is
    // written before the control opens it.
    std::ofstream(folder + c.name, std::ios::binary) << c.bytes;
    EXPECT_EQ(SendMessageA(anim, ACM_OPENA, 0, reinterpret_cast<LPARAM>((folder + c.name).c_str())) != 0, c.opens)
        << c.name;
  }
  EXPECT_FALSE(SendMessageA(anim, ACM_OPENA, 0, reinterpret_cast<LPARAM>((folder + "missing.avi").c_str())));
  // The failed opening just before leaves no clip in the control, so there is nothing to play.
  EXPECT_FALSE(SendMessageA(anim, ACM_PLAY, 1, MAKELPARAM(0, 0xFFFF)));  // nothing open
  const std::u16string wide = std::u16string(u"") + std::u16string(folder.begin(), folder.end()) + u"good.avi";
  EXPECT_TRUE(SendMessageW(anim, ACM_OPENW, 0, reinterpret_cast<LPARAM>(wide.c_str())));
  RECT r{};
  GetClientRect(anim, &r);
  // Without ACS_CENTER the window shrinks from 200 x 100 to the 32 x 24 of the clip.
  EXPECT_EQ(r.right, 32);  // the control takes the clip's size
  EXPECT_EQ(r.bottom, 24);
  // The frames are numbered 0 to 3, so a range from 2 to 9 is refused as a whole.
  EXPECT_FALSE(SendMessageA(anim, ACM_PLAY, 1, MAKELPARAM(2, 9)));  // past the last frame
}

TEST_F(CommonControls, AnimationPlaysOnTheClockAndTellsStartAndStop) {
  HWND anim = child(ANIMATE_CLASSA, ACS_CENTER | ACS_TRANSPARENT, 1015, 10, 10, 200, 100);
  ASSERT_TRUE(SendMessageA(anim, ACM_OPENA, reinterpret_cast<WPARAM>(GetModuleHandleA(nullptr)),
                           reinterpret_cast<LPARAM>(MAKEINTRESOURCEA(129))));
  RECT r{};
  GetClientRect(anim, &r);
  EXPECT_EQ(r.right, 200);  // centred clips leave the size alone
  events.clear();
  // wParam is the number of rounds, and 0xFFFF as the last frame stands for the end of the clip.
  ASSERT_TRUE(SendMessageA(anim, ACM_PLAY, 2, MAKELPARAM(0, 0xFFFF)));
  EXPECT_TRUE(SendMessageA(anim, ACM_ISPLAYING, 0, 0));
  // Two rounds of four frames take 800 ms. After seven steps, 700 ms, the clip still plays, and
  // the eighth step ends it.
  for (int i = 0; i < 7; ++i) {  // two rounds of four frames at 100 ms
    ZunTestAdvanceClock(100);
    pump();
  }
  EXPECT_TRUE(SendMessageA(anim, ACM_ISPLAYING, 0, 0));
  ZunTestAdvanceClock(100);
  pump();
  EXPECT_FALSE(SendMessageA(anim, ACM_ISPLAYING, 0, 0));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].code, static_cast<UINT>(ACN_START));
  EXPECT_EQ(events[0].item, 1015);
  EXPECT_EQ(events[1].code, static_cast<UINT>(ACN_STOP));

  // Cleared before the old control is destroyed, so the final check also shows that destroying a
  // stopped animation sends no further notice.
  events.clear();
  DestroyWindow(anim);
  HWND autoplay = child(ANIMATE_CLASSA, ACS_AUTOPLAY, 1016);
  ASSERT_TRUE(SendMessageA(autoplay, ACM_OPENA, reinterpret_cast<WPARAM>(GetModuleHandleA(nullptr)),
                           reinterpret_cast<LPARAM>(MAKEINTRESOURCEA(129))));
  // 60000 ms are 600 frames, or 150 rounds of the clip, and it still plays.
  ZunTestAdvanceClock(60000);
  pump();
  EXPECT_TRUE(SendMessageA(autoplay, ACM_ISPLAYING, 0, 0));  // without end
  EXPECT_TRUE(SendMessageA(autoplay, ACM_STOP, 0, 0));
  EXPECT_EQ(codes(), (std::vector<UINT>{ACN_START, ACN_STOP}));
}

// ---- in a dialog --------------------------------------------------------------

// The copies field of a print dialog: an edit with an up-down buddied to it,
// in a template given by class names.
std::vector<BYTE> copiesTemplate() {
  std::vector<BYTE> b;
  // A dialog template is a run of 16-bit words with the low byte first. The other helpers are
  // built on this one.
  auto word = [&](WORD w) { b.push_back(static_cast<BYTE>(w)), b.push_back(static_cast<BYTE>(w >> 8)); };
  auto dword = [&](DWORD d) { word(static_cast<WORD>(d)), word(static_cast<WORD>(d >> 16)); };
  auto text = [&](const std::u16string& t) {
    for (char16_t c : t) word(c);
    word(0);
  };
  // The order is fixed by the template format: style, extended style and number of items, which
  // has to match the three item calls below.
  dword(WS_POPUP | WS_CAPTION | DS_MODALFRAME), dword(0), word(3);
  // Position and size, then one zero word for no menu and one for the standard dialog class. The
  // title follows, and no font after it, as DS_SETFONT is not set.
  word(0), word(0), word(215), word(101), word(0), word(0);
  text(u"印刷");
  // An item has to start at a multiple of four bytes, so the gap after the previous text is filled
  // with zeros first. The last word says that the item has no creation data.
  auto item = [&](DWORD style, WORD id, const std::u16string& cls, short x, short cx) {
    while (b.size() % 4) b.push_back(0);
    dword(style | WS_CHILD | WS_VISIBLE), dword(0);
    word(static_cast<WORD>(x)), word(20), word(static_cast<WORD>(cx)), word(12), word(id);
    text(cls), text(u""), word(0);
  };
  item(ES_NUMBER | WS_TABSTOP, 210, u"Edit", 20, 40);
  // Comes right after the edit, because UDS_AUTOBUDDY takes the control before it as the buddy.
  item(UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_ALIGNRIGHT, 211, u"msctls_updown32", 60, 10);
  item(BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, u"Button", 100, 50);
  return b;
}

// Written only when OK is pressed, so it stays empty if the dialog ends in another way.
std::string copiesRead;

INT_PTR CALLBACK copiesProc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_INITDIALOG) {
    // The range is set before the position, so that the start value 1 is checked against 1 to 999.
    SendDlgItemMessageA(dlg, 211, UDM_SETRANGE32, 1, 999);
    SendDlgItemMessageA(dlg, 211, UDM_SETPOS32, 0, 1);
    return TRUE;
  }
  if (msg == WM_COMMAND && LOWORD(wp) == IDOK) {
    char text[16] = {};
    GetDlgItemTextA(dlg, 210, text, sizeof text);
    copiesRead = text;
    EndDialog(dlg, IDOK);
    return TRUE;
  }
  return FALSE;
}

TEST_F(CommonControls, DialogAnswersSetTheUpDownAndItsBuddy) {
  const std::vector<BYTE> t = copiesTemplate();
  const auto* tpl = reinterpret_cast<LPCDLGTEMPLATEA>(t.data());
  // The answer 1200 ends as 999 because it goes through the up-down, which cuts it to its range.
  // With no value given, the 1 from WM_INITDIALOG remains.
  for (const auto& [answer, expected] :
       {std::pair{"211=5;button=1", "5"}, std::pair{"211=1200;button=1", "999"}, std::pair{"button=1", "1"}}) {
    // The answer has to be set beforehand, since DialogBoxIndirectParamA returns only once the
    // dialog has ended.
    ZunTestAnswerDialog(nullptr, answer);
    copiesRead.clear();
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, tpl, parent_, copiesProc, 0), IDOK) << answer;
    EXPECT_EQ(copiesRead, expected) << answer;
  }
}

TEST(CommonControlsInit, SizeOfTheRecordIsChecked) {
  InitCommonControls();
  INITCOMMONCONTROLSEX good{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
  // The record takes 8 bytes, so a size of 4 is refused, though the classes asked for are the
  // same.
  INITCOMMONCONTROLSEX bad{4, ICC_WIN95_CLASSES};
  EXPECT_TRUE(InitCommonControlsEx(&good));
  EXPECT_FALSE(InitCommonControlsEx(&bad));
  EXPECT_FALSE(InitCommonControlsEx(nullptr));
  HMODULE comctl = LoadLibraryA("COMCTL32.DLL");
  ASSERT_NE(comctl, nullptr);
  // A program that looks the function up by name gets the very function that linked code calls.
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(comctl, "InitCommonControlsEx")),
            reinterpret_cast<void*>(&InitCommonControlsEx));
}

}  // namespace
