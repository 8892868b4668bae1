// Common control objects: window objects of the list view, progress bar and
// animation classes, bound to a dialog item by subclassing (SubclassDlgItem,
// or DDX_Control in a dialog's data exchange). Their members are thin calls
// of the controls' messages and answer with the controls' answers.
#pragma once

#include <string>

#include "w32mfc/window.h"
#include "w32user/commctrl.h"

// A list view in report form.
class W32MFC_API CListCtrl : public CWnd {
 public:
  // The new column's position, or -1.
  int InsertColumn(int column, LPCSTR heading, int format = LVCFMT_LEFT, int width = -1);
  int GetColumnWidth(int column) const;
  // The new row's position, or -1.
  int InsertItem(int item, LPCSTR text);
  BOOL SetItemText(int item, int subItem, LPCSTR text);
  // The text of a row's column (empty for a row that does not exist).
  std::string GetItemText(int item, int subItem) const;
  int GetItemCount() const;
  BOOL DeleteAllItems();
  DWORD SetExtendedStyle(DWORD style);
};

class W32MFC_API CProgressCtrl : public CWnd {
 public:
  void SetRange32(int lower, int upper);
  void GetRange(int& lower, int& upper) const;
  // The former position.
  int SetPos(int position);
  int GetPos() const;
};

class W32MFC_API CAnimateCtrl : public CWnd {
 public:
  // The "AVI" resource of the instance of the control's window, by number
  // or name, or a file; FALSE when it cannot be opened.
  BOOL Open(UINT resourceId);
  BOOL Open(LPCSTR nameOrFile);
  // Plays frames from to to (0xFFFF the last), repeat times (-1 without
  // end); FALSE when nothing is open.
  BOOL Play(UINT from, UINT to, UINT repeat);
  BOOL Stop();
  // Closes the clip.
  BOOL Close();
  BOOL IsPlaying() const;
};
