// Control objects: window objects of the edit, button, combo box and list
// box classes, bound to a dialog item by subclassing (SubclassDlgItem, or
// DDX_Control in a dialog's data exchange) or made as children (Create).
// Their members are thin calls of the controls' messages.
#pragma once

#include "w32mfc/window.h"

class W32MFC_API CEdit : public CWnd {
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  void SetLimitText(UINT max);
  UINT GetLimitText() const;
  void LimitText(int max = 0) { SetLimitText(static_cast<UINT>(max)); }
  void GetSel(int& start, int& end) const;
  void SetSel(int start, int end, BOOL noScroll = FALSE);
  void ReplaceSel(LPCSTR text, BOOL canUndo = FALSE);
  BOOL SetReadOnly(BOOL readOnly = TRUE);
};

class W32MFC_API CButton : public CWnd {
 public:
  BOOL Create(LPCSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int GetCheck() const;
  void SetCheck(int check);
  UINT GetState() const;
  void SetState(BOOL highlight);
};

// Indexes and counts are the controls' own answers (CB_ERR, CB_ERRSPACE).
class W32MFC_API CComboBox : public CWnd {
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int AddString(LPCSTR text);
  int InsertString(int index, LPCSTR text);
  int DeleteString(UINT index);
  void ResetContent();
  int GetCount() const;
  int GetCurSel() const;
  int SetCurSel(int index);
  int FindStringExact(int startAfter, LPCSTR text) const;
  int SelectString(int startAfter, LPCSTR text);
  // The item's text; an empty text for an index out of range.
  void GetLBText(int index, std::string& text) const;
  int GetLBTextLen(int index) const;
  DWORD_PTR GetItemData(int index) const;
  int SetItemData(int index, DWORD_PTR data);
  BOOL LimitText(int max);
};

class W32MFC_API CListBox : public CWnd {
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int AddString(LPCSTR text);
  int InsertString(int index, LPCSTR text);
  int DeleteString(UINT index);
  void ResetContent();
  int GetCount() const;
  int GetCurSel() const;
  int SetCurSel(int index);
  // Multiple selection: whether the item is selected, and selecting it.
  int GetSel(int index) const;
  int SetSel(int index, BOOL select = TRUE);
  int GetSelCount() const;
  int FindStringExact(int startAfter, LPCSTR text) const;
  void GetText(int index, std::string& text) const;
  int GetTextLen(int index) const;
  DWORD_PTR GetItemData(int index) const;
  int SetItemData(int index, DWORD_PTR data);
};
