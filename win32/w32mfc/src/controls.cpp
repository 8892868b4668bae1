// Control objects: thin calls of the edit, button, combo box and list box
// messages.
#include <string>

#include "internal.h"

namespace {

// Text messages read through this pointer, so null is replaced by an empty string.
LPARAM textParam(LPCSTR text) { return reinterpret_cast<LPARAM>(text ? text : ""); }

// An item's text by its length message and its text message.
void itemText(const CWnd& control, UINT lengthMessage, UINT textMessage, int index, std::string& text) {
  // Cleared first, so a bad index or a failed read leaves the caller an empty string and not its
  // old text.
  text.clear();
  const LRESULT length = ::SendMessageA(control.m_hWnd, lengthMessage, static_cast<WPARAM>(index), 0);
  if (length < 0) return;
  // One byte more for the terminating zero that the text message writes: a text of 5 bytes needs a
  // buffer of 6.
  std::string buffer(static_cast<size_t>(length) + 1, '\0');
  const LRESULT copied =
      ::SendMessageA(control.m_hWnd, textMessage, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
  if (copied < 0) return;
  // The length message may answer more than the text really has, so the count actually copied
  // decides the final size. This also drops the terminating zero.
  buffer.resize(static_cast<size_t>(copied));
  text = std::move(buffer);
}

// Takes the control as a CWnd, so that the call means the Create with a class name and not the
// control's own Create.
BOOL createChild(CWnd& control, LPCSTR className, LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return control.Create(className, text, style, rect, parent, id);
}

}  // namespace

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return createChild(*this, "EDIT", "", style, rect, parent, id);
}
// Limits what the user can type or paste; text already there, or set by the program, is not cut.
void CEdit::SetLimitText(UINT max) { ::SendMessageA(m_hWnd, EM_LIMITTEXT, max, 0); }
UINT CEdit::GetLimitText() const { return static_cast<UINT>(::SendMessageA(m_hWnd, EM_GETLIMITTEXT, 0, 0)); }
void CEdit::GetSel(int& start, int& end) const {
  // The full 32-bit positions come back through these two variables; the message's result packs
  // them into 16 bits each. The end is the position after the last selected character: 3 and 7
  // select four characters.
  DWORD s = 0, e = 0;
  ::SendMessageA(m_hWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
  start = static_cast<int>(s);
  end = static_cast<int>(e);
}
// The edit draws nothing, so there is no scrolling to keep or skip.
void CEdit::SetSel(int start, int end, BOOL) { ::SendMessageA(m_hWnd, EM_SETSEL, static_cast<WPARAM>(start), end); }
// Without a selection the text is inserted at the caret. A FALSE canUndo means the user cannot
// undo the change.
void CEdit::ReplaceSel(LPCSTR text, BOOL canUndo) {
  ::SendMessageA(m_hWnd, EM_REPLACESEL, static_cast<WPARAM>(canUndo), textParam(text));
}
BOOL CEdit::SetReadOnly(BOOL readOnly) {
  return static_cast<BOOL>(::SendMessageA(m_hWnd, EM_SETREADONLY, static_cast<WPARAM>(readOnly), 0));
}

BOOL CButton::Create(LPCSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return createChild(*this, "BUTTON", caption, style, rect, parent, id);
}
// Answers 0 for unchecked, 1 for checked and 2 for the indeterminate state of a three-state
// button.
int CButton::GetCheck() const { return static_cast<int>(::SendMessageA(m_hWnd, BM_GETCHECK, 0, 0)); }
void CButton::SetCheck(int check) { ::SendMessageA(m_hWnd, BM_SETCHECK, static_cast<WPARAM>(check), 0); }
// A set of bits that holds the check state together with the pushed and focus flags, so mask it
// before comparing; GetCheck gives the check state alone.
UINT CButton::GetState() const { return static_cast<UINT>(::SendMessageA(m_hWnd, BM_GETSTATE, 0, 0)); }
// Changes just the pushed look, not the check state.
void CButton::SetState(BOOL highlight) { ::SendMessageA(m_hWnd, BM_SETSTATE, static_cast<WPARAM>(highlight), 0); }

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return createChild(*this, "COMBOBOX", "", style, rect, parent, id);
}
// Answers the new item's index or a negative error. In a sorted box the item goes to its sorted
// place, so the index need not be the last one.
int CComboBox::AddString(LPCSTR text) {
  return static_cast<int>(::SendMessageA(m_hWnd, CB_ADDSTRING, 0, textParam(text)));
}
// Puts the item at the index even in a sorted box; -1 appends it.
int CComboBox::InsertString(int index, LPCSTR text) {
  return static_cast<int>(::SendMessageA(m_hWnd, CB_INSERTSTRING, static_cast<WPARAM>(index), textParam(text)));
}
// Answers how many items remain, or a negative error. Items after the deleted one move down by one
// index.
int CComboBox::DeleteString(UINT index) { return static_cast<int>(::SendMessageA(m_hWnd, CB_DELETESTRING, index, 0)); }
void CComboBox::ResetContent() { ::SendMessageA(m_hWnd, CB_RESETCONTENT, 0, 0); }
int CComboBox::GetCount() const { return static_cast<int>(::SendMessageA(m_hWnd, CB_GETCOUNT, 0, 0)); }
int CComboBox::GetCurSel() const { return static_cast<int>(::SendMessageA(m_hWnd, CB_GETCURSEL, 0, 0)); }
// An index of -1 clears the selection; the answer is then -1 too, though nothing failed.
int CComboBox::SetCurSel(int index) {
  return static_cast<int>(::SendMessageA(m_hWnd, CB_SETCURSEL, static_cast<WPARAM>(index), 0));
}
// Matches whole texts without regard to case. The search begins after startAfter and wraps round
// to the top; -1 searches from the first item.
int CComboBox::FindStringExact(int startAfter, LPCSTR text) const {
  return static_cast<int>(::SendMessageA(m_hWnd, CB_FINDSTRINGEXACT, static_cast<WPARAM>(startAfter), textParam(text)));
}
// Unlike FindStringExact, it accepts an item that merely begins with the text, and selects it.
// Without a match the selection stays as it was.
int CComboBox::SelectString(int startAfter, LPCSTR text) {
  return static_cast<int>(::SendMessageA(m_hWnd, CB_SELECTSTRING, static_cast<WPARAM>(startAfter), textParam(text)));
}
void CComboBox::GetLBText(int index, std::string& text) const {
  itemText(*this, CB_GETLBTEXTLEN, CB_GETLBTEXT, index, text);
}
int CComboBox::GetLBTextLen(int index) const {
  return static_cast<int>(::SendMessageA(m_hWnd, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0));
}
// An error is answered as -1 converted to DWORD_PTR, which cannot be told from a stored value of
// -1.
DWORD_PTR CComboBox::GetItemData(int index) const {
  return static_cast<DWORD_PTR>(::SendMessageA(m_hWnd, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
}
int CComboBox::SetItemData(int index, DWORD_PTR data) {
  return static_cast<int>(
      ::SendMessageA(m_hWnd, CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
}
// Applies to the box's edit field, not to the items in its list.
BOOL CComboBox::LimitText(int max) {
  return static_cast<BOOL>(::SendMessageA(m_hWnd, CB_LIMITTEXT, static_cast<WPARAM>(max), 0));
}

BOOL CListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return createChild(*this, "LISTBOX", "", style, rect, parent, id);
}
// As in the combo box, sorting can place the item elsewhere than at the end; a negative answer is
// an error.
int CListBox::AddString(LPCSTR text) {
  return static_cast<int>(::SendMessageA(m_hWnd, LB_ADDSTRING, 0, textParam(text)));
}
int CListBox::InsertString(int index, LPCSTR text) {
  return static_cast<int>(::SendMessageA(m_hWnd, LB_INSERTSTRING, static_cast<WPARAM>(index), textParam(text)));
}
int CListBox::DeleteString(UINT index) { return static_cast<int>(::SendMessageA(m_hWnd, LB_DELETESTRING, index, 0)); }
void CListBox::ResetContent() { ::SendMessageA(m_hWnd, LB_RESETCONTENT, 0, 0); }
int CListBox::GetCount() const { return static_cast<int>(::SendMessageA(m_hWnd, LB_GETCOUNT, 0, 0)); }
int CListBox::GetCurSel() const { return static_cast<int>(::SendMessageA(m_hWnd, LB_GETCURSEL, 0, 0)); }
// For single-selection list boxes; use SetSel where several items can be selected.
int CListBox::SetCurSel(int index) {
  return static_cast<int>(::SendMessageA(m_hWnd, LB_SETCURSEL, static_cast<WPARAM>(index), 0));
}
// Positive when the item is selected, 0 when it is not and negative for a bad index, so test for
// greater than 0.
int CListBox::GetSel(int index) const {
  return static_cast<int>(::SendMessageA(m_hWnd, LB_GETSEL, static_cast<WPARAM>(index), 0));
}
// The message takes the flag in wParam and the index in lParam, the reverse of the method's
// parameters. It serves multiple-selection boxes, where an index of -1 changes all items.
int CListBox::SetSel(int index, BOOL select) {
  return static_cast<int>(::SendMessageA(m_hWnd, LB_SETSEL, static_cast<WPARAM>(select), index));
}
// A single-selection box answers a negative error here, not 0 or 1.
int CListBox::GetSelCount() const { return static_cast<int>(::SendMessageA(m_hWnd, LB_GETSELCOUNT, 0, 0)); }
int CListBox::FindStringExact(int startAfter, LPCSTR text) const {
  return static_cast<int>(::SendMessageA(m_hWnd, LB_FINDSTRINGEXACT, static_cast<WPARAM>(startAfter), textParam(text)));
}
void CListBox::GetText(int index, std::string& text) const { itemText(*this, LB_GETTEXTLEN, LB_GETTEXT, index, text); }
int CListBox::GetTextLen(int index) const {
  return static_cast<int>(::SendMessageA(m_hWnd, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0));
}
// Has the same ambiguity as the combo box: -1 may be an error or the stored value.
DWORD_PTR CListBox::GetItemData(int index) const {
  return static_cast<DWORD_PTR>(::SendMessageA(m_hWnd, LB_GETITEMDATA, static_cast<WPARAM>(index), 0));
}
int CListBox::SetItemData(int index, DWORD_PTR data) {
  return static_cast<int>(
      ::SendMessageA(m_hWnd, LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
}
