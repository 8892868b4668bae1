// Dialogs: a template compiled from the tests' resource text opens at the
// place and size of its dialog units with its controls as written; data
// exchange in both directions, each refusal keeping the dialog open with
// the library's message; DoModal of a missing template; a child page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.h"
#include "w32mfc_test_dialogs.h"

namespace {

using w32mfc_test::messageBoxRecords;

// Code page 932 of a UTF-8 text, as the layer converts it.
std::string cp932(const std::string& utf8) {
  // A UTF-8 text never has fewer bytes than UTF-16 units, so its byte count is room enough.
  std::u16string wide(utf8.size() + 1, u'\0');
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), static_cast<int>(utf8.size()),
                                    reinterpret_cast<LPWSTR>(wide.data()), static_cast<int>(wide.size()));
  // Code page 932 needs at most two bytes for a unit: "名前(&N)" has 6 units, gets 13 bytes of room
  // and uses 8.
  std::string out(static_cast<size_t>(n) * 2 + 1, '\0');
  const int m = WideCharToMultiByte(932, 0, reinterpret_cast<LPCWSTR>(wide.data()), n, out.data(),
                                    static_cast<int>(out.size()), nullptr, nullptr);
  out.resize(static_cast<size_t>(m));
  return out;
}

struct ControlSeen {
  int id;
  std::string cls;
  std::string text;
  DWORD style;
};

// Takes its measurements inside OnInitDialog, because the window and its controls are gone once
// DoModal has returned.
class PlacedDialog : public CDialog {
 public:
  PlacedDialog() : CDialog(IDD_PLACED) {}
  // Written in dialog units; OnInitDialog turns the expected rectangle into pixels with the
  // dialog's own font.
  RECT client{}, expectedClient{0, 0, 160, 80};
  POINT origin{};
  // A point kept in a RECT, since that is what MapDialogRect converts; only left and top are used.
  RECT expectedOrigin{10, 20, 0, 0};
  std::vector<ControlSeen> controls;

  BOOL OnInitDialog() override {
    GetClientRect(&client);
    MapDialogRect(m_hWnd, &expectedClient);
    MapDialogRect(m_hWnd, &expectedOrigin);
    // origin starts as client point (0, 0), so this gives the screen position of the client area,
    // without caption and border.
    ClientToScreen(m_hWnd, &origin);
    // Walks the children from the top of the z-order, which is the template's order; the test
    // compares them by index.
    for (HWND h = GetWindow(m_hWnd, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
      char cls[32] = {};
      GetClassNameA(h, cls, sizeof cls);
      std::string text;
      CWnd::FromHandle(h)->GetWindowText(text);
      controls.push_back({::GetDlgCtrlID(h), cls, text, static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE))});
    }
    return CDialog::OnInitDialog();
  }
};

TEST(Dialogs, ATemplateResourceOpensAtItsDialogUnitsWithItsControlsAsWritten) {
  PlacedDialog dialog;
  EXPECT_EQ(dialog.DoModal(), IDOK);  // nobody answers: the default button
  EXPECT_EQ(dialog.m_hWnd, nullptr);
  EXPECT_EQ(dialog.client.right - dialog.client.left, dialog.expectedClient.right);
  EXPECT_EQ(dialog.client.bottom - dialog.client.top, dialog.expectedClient.bottom);
  EXPECT_EQ(dialog.origin.x, dialog.expectedOrigin.left);
  EXPECT_EQ(dialog.origin.y, dialog.expectedOrigin.top);

  // Only these bits are compared. The low word holds the styles of the control's own class; the
  // rest are the window styles a template states, so a WS_TABSTOP or WS_VISIBLE too many also
  // fails. WS_CHILD is left out.
  const DWORD kStyleBits = WS_VISIBLE | WS_DISABLED | WS_BORDER | WS_TABSTOP | WS_GROUP | 0xFFFF;
  const std::vector<ControlSeen> written = {
      {IDC_LABEL, "Static", cp932("名前(&N)"), WS_VISIBLE | SS_LEFT},
      {IDC_FIELD, "Edit", "", WS_VISIBLE | WS_DISABLED | WS_BORDER | ES_AUTOHSCROLL},
      {IDC_HIDDEN, "Button", cp932("隠"), BS_PUSHBUTTON},
      {IDOK, "Button", "OK", WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP},
  };
  // Stops the test on a different count, since the loop indexes both lists.
  ASSERT_EQ(dialog.controls.size(), written.size());
  for (size_t i = 0; i < written.size(); ++i) {
    SCOPED_TRACE(written[i].id);
    EXPECT_EQ(dialog.controls[i].id, written[i].id);
    // Window class names do not depend on case.
    EXPECT_EQ(strcasecmp(dialog.controls[i].cls.c_str(), written[i].cls.c_str()), 0) << dialog.controls[i].cls;
    EXPECT_EQ(dialog.controls[i].text, written[i].text);
    EXPECT_EQ(dialog.controls[i].style & kStyleBits, written[i].style);
  }
}

TEST(Dialogs, AMissingTemplateAnswersMinusOne) {
  CDialog byId(9999), byName("NOSUCH");
  EXPECT_EQ(byId.DoModal(), -1);
  EXPECT_EQ(byName.DoModal(), -1);
  CDialog modeless;
  EXPECT_FALSE(modeless.Create(9999));
  EXPECT_EQ(modeless.m_hWnd, nullptr);
}

// ---- data exchange ---------------------------------------------------------

class OrderDialog : public CDialog {
 public:
  OrderDialog() : CDialog(IDD_ORDER) {}
  std::string name = "abc";
  int count = 5;
  short small = 7;
  int kind = 1;
  int paper = 0;
  int duplex = 0;
  CComboBox paperBox;
  int focusAtCancel = 0;
  std::vector<std::string> papersShown;

 protected:
  // Runs in both directions: UpdateData(FALSE) writes the members to the controls, and OK reads
  // them back. Each DDV line stands right after the DDX line of its field, because a refusal puts
  // the focus on the control exchanged last.
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Text(dx, IDC_NAME, name);
    DDV_MaxChars(dx, name, 8);
    DDX_Text(dx, IDC_COUNT, count);
    DDV_MinMaxInt(dx, count, 1, 99);
    // Has no range check of its own: 40000 is refused because it does not fit a short.
    DDX_Text(dx, IDC_SMALL, small);
    DDX_Radio(dx, IDC_KIND, kind);
    // Binds the combo box at the first exchange, which is why OnInitDialog can add strings to
    // paperBox after calling its base.
    DDX_Control(dx, IDC_PAPER, paperBox);
    DDX_CBIndex(dx, IDC_PAPER, paper);
    DDX_Check(dx, IDC_DUPLEX, duplex);
  }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();  // binds the combo box
    for (const char* p : {"A4", "B5", "A3"}) paperBox.AddString(p);
    // The base's exchange ran while the combo box was still empty, so index 0 had nothing to
    // select. This second one selects "A4".
    UpdateData(FALSE);
    for (int i = 0; i < paperBox.GetCount(); ++i) {
      std::string text;
      paperBox.GetLBText(i, text);
      papersShown.push_back(text);
    }
    return TRUE;
  }
  void OnCancel() override {
    // Read before the base closes the dialog, after which the focus is elsewhere.
    focusAtCancel = ::GetDlgCtrlID(::GetFocus());
    CDialog::OnCancel();
  }
};

TEST(Dialogs, DataExchangeTakesTheFieldsAndEachRefusalKeepsTheDialogOpenWithItsMessage) {
  const std::string caption = cp932("注文");
  struct Case {
    const char* what;
    const char* answer;   // the user's values, then OK
    const char* refusal;  // the message (UTF-8), none when accepted
    int focus;            // the control focused after the refusal
  };
  const Case cases[] = {
      // 6 characters the edit takes, 12 bytes: over the 8 bytes allowed.
      {"a text longer than its maximum", "401=見積書見積書;button=1", "8バイト以内で入力してください。", IDC_NAME},
      {"not an int", "402=12x;button=1", "整数を入力してください。", IDC_COUNT},
      {"an int out of the range checked", "402=100;button=1", "1から99までの整数を入力してください。", IDC_COUNT},
      {"a short of 40000", "403=40000;button=1", "-32768から32767までの整数を入力してください。", IDC_SMALL},
      {"every field as a user fills it", "401=見積書;402= 12 ;403=-5;406=1;407=#2;408=1;button=1", nullptr, 0},
      {"a radio group with none checked", "405=0;button=1", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The records pile up over all cases and tests, so each case looks only at what it added.
    const size_t boxesBefore = messageBoxRecords().size();
    ZunTestAnswerDialog(caption.c_str(), cp932(c.answer).c_str());
    // Prepared only where a message is expected; an accepted case has to show none.
    if (c.refusal) ZunTestAnswerMessageBox(caption.c_str(), IDOK);
    OrderDialog dialog;
    const INT_PTR result = dialog.DoModal();
    EXPECT_EQ(dialog.papersShown, (std::vector<std::string>{"A4", "B5", "A3"}));
    const auto boxes = messageBoxRecords();
    if (c.refusal) {
      // The refused OK left the dialog open: only the answer's Cancel closed it.
      EXPECT_EQ(result, IDCANCEL);
      EXPECT_EQ(dialog.focusAtCancel, c.focus);
      ASSERT_EQ(boxes.size(), boxesBefore + 1);
      // Guards the reads of elements 3 and 4 below.
      ASSERT_GE(boxes.back().size(), 5u);
      EXPECT_EQ(boxes.back()[0], caption);
      EXPECT_EQ(boxes.back()[1], cp932(c.refusal));
      EXPECT_EQ(boxes.back()[3], "test");
      EXPECT_EQ(boxes.back()[4], "0x00000030");  // MB_OK | MB_ICONEXCLAMATION
      continue;
    }
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(boxes.size(), boxesBefore);
    // The case is picked by its text in the table, so the two strings have to be changed together.
    if (std::string(c.what) == "a radio group with none checked") {
      EXPECT_EQ(dialog.kind, -1);
      // This case touches only the radio group, so the other fields make the full trip from member
      // to control and back.
      EXPECT_EQ(dialog.name, "abc");  // what the dialog showed comes back unchanged
      EXPECT_EQ(dialog.count, 5);
      EXPECT_EQ(dialog.paper, 0);
      EXPECT_EQ(dialog.duplex, 0);
    } else {
      // 6 bytes in code page 932, within the 8 allowed. The other values follow from the answer: "
      // 12 " is read as 12 despite its blanks, and "#2" picks the third paper.
      EXPECT_EQ(dialog.name, cp932("見積書"));
      EXPECT_EQ(dialog.count, 12);
      EXPECT_EQ(dialog.small, -5);
      EXPECT_EQ(dialog.kind, 2);
      EXPECT_EQ(dialog.paper, 2);
      EXPECT_EQ(dialog.duplex, 1);
    }
  }
}

TEST(Dialogs, ARefusedOkKeepsTheDialogOpenUntilTheCorrectedFieldsAreAccepted) {
  const std::string caption = cp932("注文");
  const size_t boxesBefore = messageBoxRecords().size();
  // The user types "12x", presses OK, reads the message, types 12 and
  // presses OK again.
  ZunTestAnswerDialog(caption.c_str(), cp932("401=見積;402=12x;button=1;402=12;button=1").c_str());
  ZunTestAnswerMessageBox(caption.c_str(), IDOK);
  OrderDialog dialog;
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.name, cp932("見積"));
  EXPECT_EQ(dialog.count, 12);
  const auto boxes = messageBoxRecords();
  // Exactly one message: the second OK passes without a box.
  ASSERT_EQ(boxes.size(), boxesBefore + 1);
  EXPECT_EQ(boxes.back()[1], cp932("整数を入力してください。"));
}

// An edit of a modal dialog that takes the Enter key and tells its dialog,
// which stays open (as a folder field reloads a list).
constexpr UINT kReload = WM_USER + 0x300;

class ReturnEdit : public CEdit {
 protected:
  // Without this flag the dialog's key handling would take Enter for itself and press the default
  // button.
  UINT OnGetDlgCode() { return CEdit::OnGetDlgCode() | DLGC_WANTALLKEYS; }
  void OnKeyDown(UINT key, UINT repeat, UINT flags) {
    // Enter is not passed on to the base. The notice is posted, not sent, so the dialog acts on it
    // after the key has been handled; its 100 comes back in the recorded text.
    if (key == VK_RETURN) {
      ::PostMessageA(::GetParent(m_hWnd), kReload, 100, 0);
      return;
    }
    CEdit::OnKeyDown(key, repeat, flags);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ReturnEdit, CEdit)
ON_WM_GETDLGCODE()
ON_WM_KEYDOWN()
END_MESSAGE_MAP()

class ReloadingDialog : public OrderDialog {
 public:
  std::vector<std::string> reloads;

 protected:
  BOOL OnInitDialog() override {
    // The controls already exist at this point, so the edit can be bound before the base class
    // fills the fields.
    nameField_.SubclassDlgItem(IDC_NAME, this);
    return OrderDialog::OnInitDialog();
  }
  LRESULT OnReload(WPARAM wp, LPARAM) {
    std::string text;
    // Reads the field when the message is handled, so the two Enter keys record "100:abc" and
    // "100:def".
    nameField_.GetWindowText(text);
    reloads.push_back(std::to_string(wp) + ":" + text);
    return 0;
  }
  DECLARE_MESSAGE_MAP()

 private:
  ReturnEdit nameField_;
};

BEGIN_MESSAGE_MAP(ReloadingDialog, OrderDialog)
ON_MESSAGE(kReload, OnReload)
END_MESSAGE_MAP()

TEST(Dialogs, AnEditBoundInAModalDialogTakesTheEnterKeyAndTheDialogStaysOpen) {
  const std::string caption = cp932("注文");
  ZunTestAnswerDialog(caption.c_str(), "401=abc;enter=401;401=def;enter=401;button=2");
  ReloadingDialog dialog;
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(dialog.reloads, (std::vector<std::string>{"100:abc", "100:def"}));
}

class Page : public CDialog {
 public:
  int initialised = 0;
  BOOL OnInitDialog() override {
    ++initialised;
    return CDialog::OnInitDialog();
  }
};

TEST(Dialogs, AChildPageIsMadeInItsParentAndTakesItsKeysAsADialog) {
  CWnd sheet;
  ASSERT_TRUE(sheet.CreateEx(0, nullptr, "sheet", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr));
  Page page;
  ASSERT_TRUE(page.Create(IDD_PAGE, &sheet));
  EXPECT_EQ(page.initialised, 1);
  EXPECT_EQ(page.GetParent(), &sheet);
  EXPECT_TRUE(page.GetStyle() & WS_CHILD);

  // Tab in the page's edit, through the program's loop: the page takes it
  // and moves the focus to its next tab stop.
  HWND edit = ::GetDlgItem(page, IDC_PAGE_EDIT);
  ::SetFocus(edit);
  PostMessageA(edit, WM_KEYDOWN, VK_TAB, 1);
  CWinApp loop;
  // Handles a single message, the Tab posted above. A plain CWinApp is enough to run the loop's
  // step.
  ASSERT_TRUE(loop.PumpMessage());
  EXPECT_EQ(::GetFocus(), ::GetDlgItem(page, IDC_PAGE_BROWSE));

  EXPECT_TRUE(sheet.DestroyWindow());
  EXPECT_EQ(page.m_hWnd, nullptr);  // destroyed with the sheet
}

}  // namespace
