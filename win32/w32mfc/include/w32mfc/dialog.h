// Dialogs: a dialog object run modally from a template resource (DoModal),
// or made modeless or as a child of another window (Create), with one data
// exchange member that moves the members into the controls and, validated,
// back (UpdateData).
#pragma once

#include <string>

#include "w32mfc/window.h"

class CDialog;

// What DoDataExchange is called with: the direction, the dialog, and the
// control the last exchange prepared (which a failed validation focuses).
class W32MFC_API CDataExchange {
 public:
  CDataExchange(CWnd* dialog, BOOL saveAndValidate);
  // The dialog's control with the id, remembered for Fail; null when the
  // dialog has none (the exchange then leaves member and control alone).
  HWND PrepareCtrl(int id);
  HWND PrepareEditCtrl(int id);
  // Ends the exchange: the focus goes to the prepared control (an edit's
  // text selected) and UpdateData answers FALSE.
  [[noreturn]] void Fail();
  // Shows a validation message (exclamation icon, the dialog's caption,
  // owned by the dialog), then fails.
  [[noreturn]] void FailWithMessage(const std::string& text);

  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
  HWND m_hWndLastControl = nullptr;
  BOOL m_bEditLastControl = FALSE;
};

class W32MFC_API CDialog : public CWnd {
 public:
  CDialog();
  // The template by name or by id, in the dialog's resource module.
  explicit CDialog(LPCSTR templateName, CWnd* parent = nullptr);
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);
  ~CDialog() override;

  // IDOK, IDCANCEL (or another EndDialog result), or -1 when the template
  // cannot be found or the dialog not made.
  virtual INT_PTR DoModal();
  // DoModal on a template in memory instead of the resource.
  BOOL InitModalIndirect(LPCDLGTEMPLATEA dialogTemplate, CWnd* parent = nullptr);
  // A modeless dialog, or a child one when the template has DS_CONTROL or
  // WS_CHILD: FALSE when it cannot be made.
  virtual BOOL Create(LPCSTR templateName, CWnd* parent = nullptr);
  virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
  BOOL CreateIndirect(LPCDLGTEMPLATEA dialogTemplate, CWnd* parent = nullptr);
  // Ends a modal dialog (a modeless one is hidden; DestroyWindow ends it).
  void EndDialog(int result);

  // The base moves the members into the controls (UpdateData(FALSE)) and
  // answers TRUE: the focus goes to the first tab stop.
  virtual BOOL OnInitDialog();
  // The base takes the controls' data (UpdateData(TRUE)) and ends with IDOK
  // only when that succeeded.
  virtual void OnOK();
  // The base ends with IDCANCEL.
  virtual void OnCancel();
  // TRUE: controls to members, validated; FALSE: members to controls.
  BOOL UpdateData(BOOL saveAndValidate = TRUE);
  // Moves the focus to the control.
  void GotoDlgCtrl(CWnd* control);
  void SetDefID(UINT id);
  DWORD GetDefID() const;
  BOOL PreTranslateMessage(MSG* msg) override;

  // The module whose resources hold the template: by default the module
  // that holds the dialog's class (the program for the plain class).
  HINSTANCE m_hResourceModule = nullptr;
  LPCSTR m_lpszTemplateName = nullptr;
  CWnd* m_pParentWnd = nullptr;

 protected:
  virtual void DoDataExchange(CDataExchange* dx);

  DECLARE_MESSAGE_MAP()

 private:
  HINSTANCE resourceModule() const;
  HWND ownerWindow() const;
  LPCDLGTEMPLATEA m_lpDialogTemplate = nullptr;
  BOOL m_bModal = FALSE;
  friend INT_PTR CALLBACK zunDialogObjectProcedure(HWND, UINT, WPARAM, LPARAM);
};

W32MFC_API INT_PTR CALLBACK zunDialogObjectProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Data exchange of one control and one member. Saving reads the control
// into the member; loading shows the member in the control.
// An edit's text; with DDV_MaxChars after it, at most that many bytes.
W32MFC_API void DDX_Text(CDataExchange* dx, int id, std::string& value);
// An edit's number: saving refuses a text that is no decimal number of the
// member's type, or one out of the type's range, with a message.
W32MFC_API void DDX_Text(CDataExchange* dx, int id, int& value);
W32MFC_API void DDX_Text(CDataExchange* dx, int id, long& value);
W32MFC_API void DDX_Text(CDataExchange* dx, int id, short& value);
W32MFC_API void DDX_Text(CDataExchange* dx, int id, UINT& value);
// A check box's state (0, 1, 2).
W32MFC_API void DDX_Check(CDataExchange* dx, int id, int& value);
// A radio group from its first button to the next button with WS_GROUP:
// the index of the checked button, -1 for none.
W32MFC_API void DDX_Radio(CDataExchange* dx, int id, int& value);
// A combo box's (drop-down list's) selected position, -1 for none.
W32MFC_API void DDX_CBIndex(CDataExchange* dx, int id, int& value);
// A list box's selected position, -1 for none.
W32MFC_API void DDX_LBIndex(CDataExchange* dx, int id, int& value);
// Binds the control object to the dialog's item by subclassing (once).
W32MFC_API void DDX_Control(CDataExchange* dx, int id, CWnd& control);

// Validation after the exchange of the member (saving only; loading limits
// the edit's text).
W32MFC_API void DDV_MaxChars(CDataExchange* dx, const std::string& value, int maxBytes);
W32MFC_API void DDV_MinMaxInt(CDataExchange* dx, int value, int minValue, int maxValue);
W32MFC_API void DDV_MinMaxLong(CDataExchange* dx, long value, long minValue, long maxValue);
W32MFC_API void DDV_MinMaxShort(CDataExchange* dx, short value, short minValue, short maxValue);
W32MFC_API void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minValue, UINT maxValue);
