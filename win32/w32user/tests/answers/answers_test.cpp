// Dialog answers that work through a dialog as a user does: buttons pressed
// in turn while the dialog stays open, rows of a list view and of a list box
// of several selections clicked, a list view's column header clicked, and
// Enter typed on a control. The templates are tests/answers/answers.resources.
#include "answers.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "w32user/w32user.h"

namespace {

HINSTANCE self() { return GetModuleHandleA(nullptr); }

// ---- a field that OK refuses and corrects --------------------------------------

struct Copies {
  int refusals = 0;
  std::string accepted;
};
Copies copies;

// OK takes digits only; anything else it corrects to its digits and stays.
INT_PTR CALLBACK copiesProc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_INITDIALOG) return copies = Copies{}, TRUE;
  if (msg != WM_COMMAND) return FALSE;
  if (LOWORD(wp) == IDOK) {
    char text[32] = {};
    GetDlgItemTextA(dlg, IDC_COPIES, text, sizeof text);
    std::string digits;
    for (const char* c = text; *c; ++c) {
      if (std::isdigit(static_cast<unsigned char>(*c))) digits += *c;
    }
    if (digits.empty() || digits != text) {
      ++copies.refusals;
      SetDlgItemTextA(dlg, IDC_COPIES, digits.empty() ? "1" : digits.c_str());
      return TRUE;
    }
    copies.accepted = text;
    EndDialog(dlg, IDOK);
    return TRUE;
  }
  if (LOWORD(wp) == IDCANCEL) EndDialog(dlg, IDCANCEL);
  return TRUE;
}

TEST(DialogAnswers, ButtonsArePressedInTurnWhileTheDialogStaysOpen) {
  const struct {
    const char* answer;
    INT_PTR result;
    int refusals;
    const char* accepted;
  } cases[] = {
      {"1000=12x;button=1;button=1", IDOK, 1, "12"},        // the dialog's own correction
      {"1000=12x;button=1;1000=7;button=1", IDOK, 1, "7"},  // the answer's correction
      {"1000=12x;button=1", IDCANCEL, 1, ""},               // refused, then cancelled as before
      {"1000=5", IDOK, 0, "5"},                             // no button: the default one
  };
  for (const auto& c : cases) {
    ZunTestAnswerDialog(nullptr, c.answer);
    EXPECT_EQ(DialogBoxParamA(self(), MAKEINTRESOURCEA(IDD_COPIES), nullptr, copiesProc, 0), c.result) << c.answer;
    EXPECT_EQ(copies.refusals, c.refusals) << c.answer;
    EXPECT_EQ(copies.accepted, c.accepted) << c.answer;
  }
}

// ---- lists, column headers and keys ----------------------------------------------

// What the choices dialog saw, from the end of WM_INITDIALOG on.
struct Choices {
  bool recording = false;
  std::vector<std::string> events;
  std::vector<int> rows;   // selected list view rows at the end
  std::vector<int> picks;  // selected list box rows at the end
};
Choices choices;
WNDPROC editProc = nullptr;

// The edit IDC_KEYS wants every key, as a multi-line edit does, and tells
// the keys Enter reaches it with.
LRESULT CALLBACK keysProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_GETDLGCODE) return DLGC_WANTALLKEYS;
  if ((msg == WM_KEYDOWN || msg == WM_KEYUP) && wp == VK_RETURN) {
    choices.events.push_back(std::string(msg == WM_KEYDOWN ? "down" : "up") + (GetFocus() == hwnd ? " focused" : ""));
  }
  return CallWindowProcA(editProc, hwnd, msg, wp, lp);
}

void fillChoices(HWND dlg) {
  HWND rows = GetDlgItem(dlg, IDC_ROWS);
  for (int i = 0; i < 2; ++i) {
    LVCOLUMNA column{LVCF_WIDTH | LVCF_TEXT, 0, i == 0 ? 60 : 80, const_cast<char*>(i == 0 ? "name" : "size"), 0, i};
    SendMessageA(rows, LVM_INSERTCOLUMNA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
  }
  for (int i = 0; i < 4; ++i) {
    std::string text = "row" + std::to_string(i);
    LVITEMA item{};
    item.mask = LVIF_TEXT;
    item.iItem = i;
    item.pszText = text.data();
    SendMessageA(rows, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
  }
  LVITEMA selected{};
  selected.state = selected.stateMask = LVIS_SELECTED;
  SendMessageA(rows, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&selected));
  for (const char* pick : {"A", "B", "C", "D", "E"}) {
    SendDlgItemMessageA(dlg, IDC_PICKS, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(pick));
  }
  SendDlgItemMessageA(dlg, IDC_PICKS, LB_SETSEL, TRUE, 0);
  editProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(GetDlgItem(dlg, IDC_KEYS), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(keysProc)));
}

void noteNotice(const NMHDR* hdr) {
  const auto* lv = reinterpret_cast<const NMLISTVIEW*>(hdr);
  if (hdr->code == LVN_ITEMCHANGED && ((lv->uOldState ^ lv->uNewState) & LVIS_SELECTED)) {
    choices.events.push_back("row " + std::to_string(lv->iItem) + ((lv->uNewState & LVIS_SELECTED) ? " +" : " -"));
  } else if (hdr->code == LVN_COLUMNCLICK) {
    choices.events.push_back("column " + std::to_string(lv->iSubItem));
  }
}

void noteSelections(HWND dlg) {
  for (int i = 0; i < 4; ++i) {
    if (SendDlgItemMessageA(dlg, IDC_ROWS, LVM_GETITEMSTATE, static_cast<WPARAM>(i), LVIS_SELECTED))
      choices.rows.push_back(i);
  }
  for (int i = 0; i < 5; ++i) {
    if (SendDlgItemMessageA(dlg, IDC_PICKS, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0) choices.picks.push_back(i);
  }
}

INT_PTR CALLBACK choicesProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      choices = Choices{};
      fillChoices(dlg);
      choices.recording = true;
      return TRUE;
    case WM_NOTIFY:
      if (choices.recording && reinterpret_cast<const NMHDR*>(lp)->idFrom == IDC_ROWS)
        noteNotice(reinterpret_cast<const NMHDR*>(lp));
      return FALSE;
    case WM_COMMAND:
      if (LOWORD(wp) == IDC_PICKS && HIWORD(wp) == LBN_SELCHANGE && choices.recording) {
        choices.events.push_back("pick");
      } else if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
        choices.recording = false;
        noteSelections(dlg);
        EndDialog(dlg, LOWORD(wp));
      }
      return TRUE;
    default:
      return FALSE;
  }
}

INT_PTR answerChoices(const char* answer) {
  ZunTestAnswerDialog(nullptr, answer);
  return DialogBoxParamA(self(), MAKEINTRESOURCEA(IDD_CHOICES), nullptr, choicesProc, 0);
}

using Events = std::vector<std::string>;

TEST(DialogAnswers, RowsOfAListViewAndOfAListBoxAreClickedAsAUserClicksThem) {
  EXPECT_EQ(answerChoices("1003=#2,#0;button=1"), IDOK);
  EXPECT_EQ(choices.rows, (std::vector<int>{0, 2}));
  // The first click leaves row 1 and takes row 2; Ctrl and a click add row 0.
  EXPECT_EQ(choices.events, (Events{"row 1 -", "row 2 +", "row 0 +"}));

  // Row 0 was selected: a click clears it, then rows 3 and 1 are clicked.
  EXPECT_EQ(answerChoices("1004=#3,#1,#3;button=1"), IDOK);
  EXPECT_EQ(choices.picks, (std::vector<int>{1, 3}));
  EXPECT_EQ(choices.events, (Events{"pick", "pick", "pick"}));
  EXPECT_EQ(choices.rows, (std::vector<int>{1}));  // the list view as it was
}

TEST(DialogAnswers, AColumnHeaderClickReachesTheDialogAsColumnClick) {
  EXPECT_EQ(answerChoices("click=1003:1;click=1003:0;click=1003:5;button=2"), IDCANCEL);
  EXPECT_EQ(choices.events, (Events{"column 1", "column 0"}));  // there is no column 5
}

TEST(DialogAnswers, EnterIsTypedOnTheControlThatHasTheFocus) {
  const struct {
    const char* answer;
    INT_PTR result;
    Events events;
  } cases[] = {
      // The edit that wants Enter gets it; the dialog stays until Cancel.
      {"enter=1000;button=2", IDCANCEL, {"down focused", "up focused"}},
      // In a plain edit Enter is the default button.
      {"enter=1001;button=2", IDOK, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(answerChoices(c.answer), c.result) << c.answer;
    EXPECT_EQ(choices.events, c.events) << c.answer;
  }
}

}  // namespace
