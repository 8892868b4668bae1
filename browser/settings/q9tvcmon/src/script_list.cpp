// CPrScriptList: the caller's side of the form-selection dialog.
#include "q9tvcmon/settings.h"
#include "script_list_dlg.h"
#include "texts.h"

CPrScriptList::CPrScriptList() = default;
CPrScriptList::CPrScriptList(const CPrScriptList& other) = default;
CPrScriptList& CPrScriptList::operator=(const CPrScriptList& other) = default;
CPrScriptList::~CPrScriptList() = default;

int CPrScriptList::GetScriptFile() {
  CPrScriptListDlg dialog(m_pParentWnd ? CWnd::FromHandle(m_pParentWnd) : nullptr);
  dialog.m_strScriptDir = m_strScriptDir;
  dialog.m_bSingleSelect = m_bSingleSelect;
  // Title and selection list are passed as pointers, so what they point to must live until DoModal
  // returns.
  dialog.m_pstrTitle = m_pstrTitle;
  dialog.m_strDirLabel = m_pstrDirLabel ? *m_pstrDirLabel : std::string(cmonText(CmonText::DefaultDirLabel));
  dialog.m_pSelectedList = m_pSelectedList;
  // The members are copied back only after IDOK. The selected names need no copy, because the
  // dialog's OnOK appends them to the caller's list directly.
  if (dialog.DoModal() != IDOK) return 0;
  m_strScriptName = dialog.m_strScriptName;
  m_strScriptDir = dialog.m_strScriptDir;
  return 1;
}
