// Window objects: messages through the message map and to the default
// procedure, an edit subclassed in a dialog, PreTranslateMessage along the
// parent chain, and destruction that detaches the object once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "w32mfc/w32mfc.h"
#include "w32mfc_test_dialogs.h"

namespace {

constexpr UINT kPrivate = WM_USER + 5;

class Recorder : public CWnd {
 public:
  std::vector<std::string> seen;

 protected:
  void OnSave() { seen.push_back("command 100"); }
  void OnRange(UINT id) { seen.push_back("range " + std::to_string(id)); }
  void OnClicked(NMHDR* header, LRESULT* result) {
    seen.push_back("click from " + std::to_string(header->idFrom));
    *result = 9;
  }
  LRESULT OnPrivate(WPARAM wp, LPARAM) {
    seen.push_back("private " + std::to_string(wp));
    return 42;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Recorder, CWnd)
ON_COMMAND(100, OnSave)
ON_COMMAND_RANGE(110, 119, OnRange)
ON_NOTIFY(NM_CLICK, 200, OnClicked)
ON_MESSAGE(kPrivate, OnPrivate)
END_MESSAGE_MAP()

// A derived map adds rows and keeps its base's.
class DerivedRecorder : public Recorder {
 protected:
  void OnSave2() { seen.push_back("derived 101"); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(DerivedRecorder, Recorder)
ON_COMMAND(101, OnSave2)
END_MESSAGE_MAP()

LRESULT notify(HWND hwnd, UINT_PTR from, UINT code) {
  NMHDR header{nullptr, from, code};
  return SendMessageA(hwnd, WM_NOTIFY, from, reinterpret_cast<LPARAM>(&header));
}

TEST(WindowObjects, MessagesReachTheMapAndWhatItLacksTheDefaultProcedure) {
  DerivedRecorder window;
  ASSERT_TRUE(window.CreateEx(0, nullptr, "recorder", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr));
  EXPECT_EQ(CWnd::FromHandlePermanent(window.m_hWnd), &window);

  SendMessageA(window, WM_COMMAND, MAKEWPARAM(100, BN_CLICKED), 0);
  SendMessageA(window, WM_COMMAND, MAKEWPARAM(100, 1), 0);          // an accelerator
  SendMessageA(window, WM_COMMAND, MAKEWPARAM(100, EN_CHANGE), 0);  // another notice: no row
  SendMessageA(window, WM_COMMAND, MAKEWPARAM(101, 0), 0);
  SendMessageA(window, WM_COMMAND, MAKEWPARAM(115, 0), 0);
  SendMessageA(window, WM_COMMAND, MAKEWPARAM(120, 0), 0);  // no row
  EXPECT_EQ(notify(window, 200, NM_CLICK), 9);
  EXPECT_EQ(notify(window, 201, NM_CLICK), 0);
  EXPECT_EQ(notify(window, 200, NM_DBLCLK), 0);
  EXPECT_EQ(SendMessageA(window, kPrivate, 7, 0), 42);
  EXPECT_EQ(window.seen, (std::vector<std::string>{"command 100", "command 100", "derived 101", "range 115",
                                                   "click from 200", "private 7"}));

  // WM_SETTEXT has no row: the default procedure keeps the text.
  SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("renamed"));
  std::string text;
  window.GetWindowText(text);
  EXPECT_EQ(text, "renamed");
  EXPECT_TRUE(window.DestroyWindow());
  EXPECT_EQ(window.m_hWnd, nullptr);
}

// An edit that sees keys first: it swallows "x" and passes every other
// character on to the edit.
class KeyEdit : public CEdit {
 public:
  std::string seen;

 protected:
  void OnChar(UINT key, UINT repeat, UINT flags) {
    seen.push_back(static_cast<char>(key));
    if (key != 'x') CEdit::OnChar(key, repeat, flags);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(KeyEdit, CEdit)
ON_WM_CHAR()
END_MESSAGE_MAP()

TEST(WindowObjects, ASubclassedEditOfADialogSeesKeysFirstAndPassesTheRestToTheEdit) {
  CDialog dialog;
  ASSERT_TRUE(dialog.Create(IDD_KEYS));  // modeless
  KeyEdit edit;
  ASSERT_TRUE(edit.SubclassDlgItem(IDC_KEYS, &dialog));
  EXPECT_EQ(CWnd::FromHandlePermanent(::GetDlgItem(dialog, IDC_KEYS)), &edit);
  for (char c : std::string("axb")) SendMessageA(edit, WM_CHAR, static_cast<WPARAM>(c), 1);
  EXPECT_EQ(edit.seen, "axb");
  std::string text;
  edit.GetWindowText(text);
  EXPECT_EQ(text, "ab");

  // Unsubclassed, the edit takes its keys alone again.
  HWND item = edit.UnsubclassWindow();
  SendMessageA(item, WM_CHAR, 'x', 1);
  EXPECT_EQ(edit.seen, "axb");
  EXPECT_EQ(CWnd::FromHandlePermanent(item), nullptr);
  EXPECT_TRUE(dialog.DestroyWindow());
}

// A window that takes the keys listed and records every key it is offered
// or dispatched.
class KeyTaker : public CWnd {
 public:
  explicit KeyTaker(UINT takes) : takes_(takes) {}
  std::vector<UINT> offered, received;
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message != WM_KEYDOWN) return FALSE;
    offered.push_back(static_cast<UINT>(msg->wParam));
    return msg->wParam == takes_;
  }

 protected:
  void OnKeyDown(UINT key, UINT, UINT) { received.push_back(key); }
  DECLARE_MESSAGE_MAP()

 private:
  UINT takes_;
};

BEGIN_MESSAGE_MAP(KeyTaker, CWnd)
ON_WM_KEYDOWN()
END_MESSAGE_MAP()

TEST(WindowObjects, ThePreTranslationOfAChildsParentSeesTheKeysTheChildDoesNotTake) {
  KeyTaker parent(VK_F5), child(VK_F2);
  ASSERT_TRUE(parent.CreateEx(0, nullptr, "parent", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr));
  ASSERT_TRUE(child.Create(nullptr, "child", WS_VISIBLE, RECT{10, 10, 100, 50}, &parent, 7));
  EXPECT_EQ(child.GetParent(), &parent);
  for (UINT key : {VK_F2, VK_F3, VK_F5}) child.PostMessage(WM_KEYDOWN, key, 1);
  CWinApp loop;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(loop.PumpMessage());
  EXPECT_EQ(child.offered, (std::vector<UINT>{VK_F2, VK_F3, VK_F5}));
  EXPECT_EQ(parent.offered, (std::vector<UINT>{VK_F3, VK_F5}));
  EXPECT_EQ(child.received, (std::vector<UINT>{VK_F3}));  // F2 and F5 were taken
  EXPECT_TRUE(parent.DestroyWindow());
  EXPECT_EQ(child.m_hWnd, nullptr);  // destroyed with its parent
}

// Counts its window's destruction and its own.
struct Counts {
  int destroyMessages = 0;
  int postNcDestroy = 0;
  int deleted = 0;
};

class Counted : public CWnd {
 public:
  explicit Counted(Counts& counts, bool deleteItself = false) : counts_(counts), deleteItself_(deleteItself) {}
  ~Counted() override { ++counts_.deleted; }

 protected:
  void OnDestroy() {
    ++counts_.destroyMessages;
    CWnd::OnDestroy();
  }
  void PostNcDestroy() override {
    ++counts_.postNcDestroy;
    if (deleteItself_) delete this;
  }
  DECLARE_MESSAGE_MAP()

 private:
  Counts& counts_;
  bool deleteItself_;
};

BEGIN_MESSAGE_MAP(Counted, CWnd)
ON_WM_DESTROY()
END_MESSAGE_MAP()

TEST(WindowObjects, ADestroyedWindowDetachesItsObjectOnce) {
  Counts counts;
  HWND hwnd = nullptr;
  {
    Counted window(counts);
    ASSERT_TRUE(window.CreateEx(0, nullptr, "counted", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr));
    hwnd = window.m_hWnd;
    EXPECT_TRUE(::DestroyWindow(hwnd));  // from outside the object
    EXPECT_EQ(window.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), nullptr);
  }
  EXPECT_EQ(counts.destroyMessages, 1);
  EXPECT_EQ(counts.postNcDestroy, 1);
  EXPECT_EQ(counts.deleted, 1);

  // An object whose window still exists destroys it at its end (by then
  // the derived object's members are gone: the base handles the messages).
  Counts ending;
  {
    Counted window(ending);
    ASSERT_TRUE(window.CreateEx(0, nullptr, "ending", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr));
    hwnd = window.m_hWnd;
  }
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), nullptr);

  // An object made with new that deletes itself when its window goes.
  Counts owned;
  auto* window = new Counted(owned, true);
  ASSERT_TRUE(window->CreateEx(0, nullptr, "owned", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr));
  EXPECT_TRUE(window->DestroyWindow());
  EXPECT_EQ(owned.destroyMessages, 1);
  EXPECT_EQ(owned.postNcDestroy, 1);
  EXPECT_EQ(owned.deleted, 1);
}

}  // namespace
