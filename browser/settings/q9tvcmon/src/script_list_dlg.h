// The window of the form-selection dialog (dialog template 138) and the
// folder field's Enter key.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "q9tvcmon/settings.h"
#include "w32mfc/w32mfc.h"

// The message that reads the folder field and fills the list again
// (wParam kReloadList).
inline constexpr UINT WM_PR_SCRIPT_LIST = WM_USER + 0x300;
inline constexpr WPARAM kReloadList = 100;

// The folder field: Enter posts the reload message to the dialog and goes
// no further (it neither reaches the edit nor presses the default button).
class CPrReturnEdit : public CEdit {
 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// What a row of the list carries: its form name and comment.
struct PrScriptListItem {
  std::string name;
  std::string comment;
};

class CPrScriptListDlg : public CDialog {
 public:
  explicit CPrScriptListDlg(CWnd* parent);

  HWND m_listCtrl = nullptr;
  std::string m_strScriptDir;
  std::string m_strScriptName;
  int m_bSingleSelect = 1;
  const std::string* m_pstrTitle = nullptr;
  std::string m_strDirLabel;
  std::vector<std::string>* m_pSelectedList = nullptr;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnShowWindow(BOOL show, UINT status);
  void OnDestroy();
  LRESULT OnScriptListMessage(WPARAM wParam, LPARAM lParam);
  LRESULT OnHelp(WPARAM wParam, LPARAM lParam);
  void OnBrowse();
  void OnColumnClick(NMHDR* header, LRESULT* result);
  void OnRowDoubleClick(NMHDR* header, LRESULT* result);
  DECLARE_MESSAGE_MAP()

 private:
  void setUpList();
  void openOnDefaultFolder();
  void fillList();
  void appendRow(const std::string& name, const std::string& comment);
  void sortList();
  std::string rowText(int row, int column) const;
  int compareRows(const PrScriptListItem& a, const PrScriptListItem& b);
  void showMessage(const std::string& text);
  static int CALLBACK compareCallback(LPARAM first, LPARAM second, LPARAM dialog);

  std::vector<std::unique_ptr<PrScriptListItem>> m_items;
  short m_sortDirection = 0;
  int m_sortColumn = 0;
  bool m_filled = false;
  CPrNameCheck m_nameCheck;
  CPrReturnEdit m_folderEdit;
};
