// Dialog objects on the windows library's dialogs: the dialog procedure
// binds the object at WM_INITDIALOG by subclassing the dialog window, so
// that its messages reach the object's message map first and the dialog's
// default procedure after.
#include <typeinfo>

#include "internal.h"

CDialog::CDialog() = default;

CDialog::CDialog(LPCSTR templateName, CWnd* parent) : m_lpszTemplateName(templateName), m_pParentWnd(parent) {}

CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_lpszTemplateName(MAKEINTRESOURCE(templateId)), m_pParentWnd(parent) {}

CDialog::~CDialog() = default;

W32MFC_API INT_PTR CALLBACK zunDialogObjectProcedure(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
  if (message != WM_INITDIALOG) return FALSE;  // the object's procedure had it first
  auto* object = reinterpret_cast<CDialog*>(lParam);
  if (!object || !object->SubclassWindow(dialog)) return TRUE;
  return object->OnInitDialog();
}

// The module of the dialog's most derived class (its type information lies
// in the module that defines the class); the program for the library's
// own classes.
HINSTANCE CDialog::resourceModule() const {
  if (m_hResourceModule) return m_hResourceModule;
  HMODULE library = ZunModuleOfAddress(&typeid(CDialog));
  HMODULE module = ZunModuleOfAddress(&typeid(*this));
  if (!module || module == library) module = GetModuleHandleA(nullptr);
  return reinterpret_cast<HINSTANCE>(module);
}

// The parent given, else the program's main window.
HWND CDialog::ownerWindow() const {
  if (m_pParentWnd) return m_pParentWnd->m_hWnd;
  CWinApp* program = CWinApp::Program();
  if (program && program->m_pMainWnd && program->m_pMainWnd != this) return program->m_pMainWnd->m_hWnd;
  return nullptr;
}

INT_PTR CDialog::DoModal() {
  if (m_hWnd) return -1;
  const HINSTANCE module = resourceModule();
  const auto self = reinterpret_cast<LPARAM>(this);
  m_bModal = TRUE;
  INT_PTR result = -1;
  if (m_lpDialogTemplate) {
    result = DialogBoxIndirectParamA(module, m_lpDialogTemplate, ownerWindow(), zunDialogObjectProcedure, self);
  } else if (m_lpszTemplateName) {
    result = DialogBoxParamA(module, m_lpszTemplateName, ownerWindow(), zunDialogObjectProcedure, self);
  }
  m_bModal = FALSE;
  if (m_hWnd) Detach();
  return result;
}

BOOL CDialog::InitModalIndirect(LPCDLGTEMPLATEA dialogTemplate, CWnd* parent) {
  if (!dialogTemplate) return FALSE;
  m_lpDialogTemplate = dialogTemplate;
  if (parent) m_pParentWnd = parent;
  return TRUE;
}

BOOL CDialog::Create(LPCSTR templateName, CWnd* parent) {
  if (m_hWnd || !templateName) return FALSE;
  if (parent) m_pParentWnd = parent;
  HWND made = CreateDialogParamA(resourceModule(), templateName, ownerWindow(), zunDialogObjectProcedure,
                                 reinterpret_cast<LPARAM>(this));
  if (made && m_hWnd != made) ::DestroyWindow(made);
  return made && m_hWnd == made;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) { return Create(MAKEINTRESOURCE(templateId), parent); }

BOOL CDialog::CreateIndirect(LPCDLGTEMPLATEA dialogTemplate, CWnd* parent) {
  if (m_hWnd || !dialogTemplate) return FALSE;
  if (parent) m_pParentWnd = parent;
  HWND made = CreateDialogIndirectParamA(resourceModule(), dialogTemplate, ownerWindow(), zunDialogObjectProcedure,
                                         reinterpret_cast<LPARAM>(this));
  if (made && m_hWnd != made) ::DestroyWindow(made);
  return made && m_hWnd == made;
}

void CDialog::EndDialog(int result) {
  if (m_hWnd) ::EndDialog(m_hWnd, result);
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;  // the refusal has been shown; the dialog stays
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
  if (!m_hWnd) return FALSE;
  CDataExchange dx(this, saveAndValidate);
  try {
    DoDataExchange(&dx);
  } catch (const zun::mfc::ExchangeFailed&) {
    return FALSE;
  }
  return TRUE;
}

void CDialog::GotoDlgCtrl(CWnd* control) {
  if (control && control->m_hWnd) ::SetFocus(control->m_hWnd);
}

void CDialog::SetDefID(UINT id) { ::SendMessageA(m_hWnd, DM_SETDEFID, id, 0); }

DWORD CDialog::GetDefID() const { return static_cast<DWORD>(::SendMessageA(m_hWnd, DM_GETDEFID, 0, 0)); }

// A modeless dialog takes its keys (Tab, Enter, Escape) as dialogs do; a
// modal one has the windows library's own loop for that.
BOOL CDialog::PreTranslateMessage(MSG* msg) {
  if (m_bModal || !m_hWnd || msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST) return FALSE;
  return IsDialogMessageA(m_hWnd, msg);
}

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()
