// The list box, combo box, edit and static classes as dialogs use them:
// items sorted, found and selected with texts from A and W callers, the
// user's selections notifying the parent, and typing into an edit control
// under its styles and limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recorder.h"
#include "w32user/w32user.h"

namespace {

using rec::Entry;

// Controls are made as children of one recorded parent, driven by messages sent straight to them,
// and checked through their answers and the WM_COMMAND codes the parent logged. Keys and clicks
// are sent as the messages a user's input would produce, which sets them apart from the control
// messages a program uses. Reading the notifications empties the whole log, so a call covers the
// time since the previous one, and codes for other controls are lost with it.
class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override { parent_ = rec::makeParent(); }
  void TearDown() override { rec::destroyParent(parent_); }
  // A child window has no menu, so the menu argument carries its id; the parent later finds that
  // id in the low word of WM_COMMAND's wParam.
  HWND child(const char* cls, DWORD style, int id) {
    return CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | style, 0, 0, 200, 100, parent_,
                           reinterpret_cast<HMENU>(static_cast<LONG_PTR>(id)), nullptr, nullptr);
  }
  // The notification codes the parent received from the control.
  std::vector<int> notifications(int id) {
    rec::pump();
    std::vector<int> codes;
    for (const Entry& e : rec::take()) {
      // The low word of wParam is the control's id and the high word its notification code.
      if (e.window == "parent" && e.msg == WM_COMMAND && LOWORD(e.wp) == id) codes.push_back(HIWORD(e.wp));
    }
    return codes;
  }
  HWND parent_ = nullptr;
};

TEST_F(ControlsTest, ListBoxItemsFromBothForms) {
  // Without LBS_NOTIFY the parent would not hear of selection changes.
  HWND list = child("ListBox", LBS_SORT | LBS_NOTIFY, 10);
  ASSERT_NE(list, nullptr);
  // The returned index is the place after sorting. Apple goes in front of pear and pushes it to
  // index 1, and the kanji sorts behind both at index 2.
  EXPECT_EQ(SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("pear")), 0);
  EXPECT_EQ(SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Apple")), 0);  // sorted without case
  EXPECT_EQ(SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"梨")), 2);
  EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 3);
  char text[16] = {};
  EXPECT_EQ(SendMessageA(list, LB_GETTEXTLEN, 2, 0), 2);  // two bytes in code page 932
  EXPECT_EQ(SendMessageA(list, LB_GETTEXT, 2, reinterpret_cast<LPARAM>(text)), 2);
  EXPECT_STREQ(text, "\x97\x9C");
  // The length follows the caller's form: the same item is two bytes for an A caller and one
  // UTF-16 unit for a W caller.
  EXPECT_EQ(SendMessageW(list, LB_GETTEXTLEN, 2, 0), 1);
  // A start index of -1 searches from the first item. FINDSTRING matches a beginning without
  // regard to case, so PE finds pear, while the exact search needs the whole text and refuses pe.
  EXPECT_EQ(SendMessageA(list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("PE")), 1);
  EXPECT_EQ(SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("pe")), LB_ERR);
  EXPECT_EQ(SendMessageA(list, LB_SETITEMDATA, 1, 0x1234), 0);
  EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, 1, 0), 0x1234);
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), LB_ERR);
  EXPECT_EQ(SendMessageA(list, LB_SETCURSEL, 1, 0), 1);
  EXPECT_TRUE(notifications(10).empty());  // selections by message do not notify

  SendMessageA(list, WM_KEYDOWN, VK_DOWN, 0);  // the user moves the selection
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 2);
  // The point is in client coordinates, and y = 3 lies within the first row, which selects index
  // 0.
  SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 3));  // a click on the first row
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 0);
  const auto codes = notifications(10);
  // One change for the arrow key and one for the click.
  EXPECT_EQ(std::count(codes.begin(), codes.end(), LBN_SELCHANGE), 2);

  // Deleting returns the number of items left, two of three.
  EXPECT_EQ(SendMessageA(list, LB_DELETESTRING, 0, 0), 2);
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), LB_ERR);  // the selected item went
  EXPECT_EQ(SendMessageA(list, LB_GETTEXT, 7, reinterpret_cast<LPARAM>(text)), LB_ERR);
}

TEST_F(ControlsTest, ComboBoxSelectionsAndText) {
  HWND combo = child("ComboBox", CBS_DROPDOWNLIST, 20);
  for (const char* s : {"A4", "B5", "\x82\xCD\x82\xAA\x82\xAB"}) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  EXPECT_EQ(SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("b5")), 1);
  EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 2, 0), 2);
  char text[16] = {};
  // The window text of a drop-down list is the text of its selected item, so it shows which
  // selection took effect.
  GetWindowTextA(combo, text, sizeof text);
  EXPECT_STREQ(text, "\x82\xCD\x82\xAA\x82\xAB");  // はがき
  // The match is by beginning, so A is enough to find and select A4.
  EXPECT_EQ(SendMessageA(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("A")), 0);
  GetWindowTextA(combo, text, sizeof text);
  EXPECT_STREQ(text, "A4");
  // A drop-down list takes only texts of its items.
  EXPECT_EQ(SendMessageA(combo, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Letter")), CB_ERR);
  EXPECT_TRUE(notifications(20).empty());

  // The arrow key moves the selection from index 0 to 1 and, unlike CB_SETCURSEL and
  // CB_SELECTSTRING above, tells the parent.
  SendMessageA(combo, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);
  SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
  EXPECT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
  // Dropping the list notifies even when a message asked for it, and the codes come in the order
  // of the two actions.
  EXPECT_EQ(notifications(20), (std::vector<int>{CBN_SELCHANGE, CBN_DROPDOWN}));
  // Three double-byte characters, counted in bytes.
  EXPECT_EQ(SendMessageA(combo, CB_GETLBTEXTLEN, 2, 0), 6);
  EXPECT_EQ(SendMessageA(combo, CB_GETLBTEXT, 9, reinterpret_cast<LPARAM>(text)), CB_ERR);
}

TEST_F(ControlsTest, EditControlsTakeTypedTextUnderTheirStyles) {
  // With ES_AUTOHSCROLL the text may run past the visible width, so the limit of 5 is what stops
  // the typing.
  HWND edit = child("Edit", ES_AUTOHSCROLL, 30);
  SendMessageA(edit, EM_LIMITTEXT, 5, 0);
  // Drops whatever was logged while the control was made, so that the counts below belong to the
  // typing.
  rec::clear();
  for (char c : std::string("abcdefg")) SendMessageA(edit, WM_CHAR, static_cast<WPARAM>(c), 1);
  char text[16] = {};
  GetWindowTextA(edit, text, sizeof text);
  EXPECT_STREQ(text, "abcde");
  const auto codes = notifications(30);
  // Seven characters are typed: a to e each change the text, and f and g are each refused with
  // EN_MAXTEXT.
  EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_CHANGE), 5);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_MAXTEXT), 2);
  EXPECT_TRUE(SendMessageA(edit, EM_GETMODIFY, 0, 0));

  // The end is exclusive, so 1 to 3 selects bc, and replacing it with Z turns abcde into aZde.
  SendMessageA(edit, EM_SETSEL, 1, 3);
  DWORD start = 0, end = 0;
  SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 1u);
  EXPECT_EQ(end, 3u);
  // TRUE lets the replacement be undone, which EM_UNDO below relies on.
  SendMessageA(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("Z"));
  GetWindowTextA(edit, text, sizeof text);
  EXPECT_STREQ(text, "aZde");
  EXPECT_TRUE(SendMessageA(edit, EM_UNDO, 0, 0));
  GetWindowTextA(edit, text, sizeof text);
  EXPECT_STREQ(text, "abcde");
  // End puts the caret behind the last character, so that the backspace, which arrives as a
  // character, removes the e.
  SendMessageA(edit, WM_KEYDOWN, VK_END, 0);
  SendMessageA(edit, WM_CHAR, VK_BACK, 1);
  GetWindowTextA(edit, text, sizeof text);
  EXPECT_STREQ(text, "abcd");

  HWND number = child("Edit", ES_NUMBER | ES_READONLY, 31);
  SendMessageA(number, WM_CHAR, '7', 1);
  EXPECT_EQ(GetWindowTextLengthA(number), 0);  // read-only
  SendMessageA(number, EM_SETREADONLY, FALSE, 0);
  // Once writing is allowed, ES_NUMBER drops the x and keeps the digits around it.
  for (char c : std::string("7x8")) SendMessageA(number, WM_CHAR, static_cast<WPARAM>(c), 1);
  GetWindowTextA(number, text, sizeof text);
  EXPECT_STREQ(text, "78");

  HWND upper = child("Edit", ES_UPPERCASE | ES_MULTILINE, 32);
  SetWindowTextA(upper, "");
  // In a multiline control the carriage return is stored as a CR LF pair, so four typed characters
  // become five, on two lines.
  for (char c : std::string("ab\rc")) SendMessageA(upper, WM_CHAR, static_cast<WPARAM>(c), 1);
  EXPECT_EQ(SendMessageA(upper, EM_GETLINECOUNT, 0, 0), 2);
  GetWindowTextA(upper, text, sizeof text);
  EXPECT_STREQ(text, "AB\r\nC");
  EXPECT_FALSE(SendMessageA(upper, EM_GETMODIFY, 0, 0) == 0);
}

TEST_F(ControlsTest, StaticControlsReportClicksOnlyWhenAsked) {
  HWND plain = child("Static", SS_LEFT, 40);
  HWND notify = child("Static", SS_NOTIFY, 41);
  // HTTRANSPARENT hands the mouse to the window beneath, so a plain label does not take clicks
  // meant for its parent.
  EXPECT_EQ(SendMessageA(plain, WM_NCHITTEST, 0, 0), HTTRANSPARENT);
  SendMessageA(plain, WM_LBUTTONDOWN, 0, 0);
  SendMessageA(notify, WM_LBUTTONDOWN, 0, 0);
  // This call also consumes the click that control 41 reported, which is why the next one finds
  // nothing and the click is then repeated.
  EXPECT_TRUE(notifications(40).empty());
  EXPECT_EQ(notifications(41), (std::vector<int>{}));  // taken by the previous call
  SendMessageA(notify, WM_LBUTTONDOWN, 0, 0);
  EXPECT_EQ(notifications(41), (std::vector<int>{STN_CLICKED}));
  HANDLE icon = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(0x1234));
  // Setting an image returns the one it replaces, and there was none. The handle is a made-up
  // number that has only to come back unchanged.
  EXPECT_EQ(SendMessageA(notify, STM_SETIMAGE, 1, reinterpret_cast<LPARAM>(icon)), 0);
  EXPECT_EQ(SendMessageA(notify, STM_GETIMAGE, 1, 0), reinterpret_cast<LRESULT>(icon));
}

}  // namespace
