// Common control objects: thin calls of the list view, progress bar and
// animation messages.
#include "w32mfc/common_controls.h"

#include <string>

#include "internal.h"

// Answers the new column's index, or -1 on failure. A null heading becomes an empty one.
int CListCtrl::InsertColumn(int column, LPCSTR heading, int format, int width) {
  LVCOLUMNA record{};
  record.mask = LVCF_FMT | LVCF_TEXT | LVCF_SUBITEM;
  record.fmt = format;
  record.pszText = const_cast<LPSTR>(heading ? heading : "");
  record.iSubItem = column;
  // A negative width leaves LVCF_WIDTH out of the mask, so the control picks its own default; a
  // width of 0 is still sent.
  if (width >= 0) {
    record.mask |= LVCF_WIDTH;
    record.cx = width;
  }
  return static_cast<int>(
      ::SendMessageA(m_hWnd, LVM_INSERTCOLUMNA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&record)));
}
int CListCtrl::GetColumnWidth(int column) const {
  return static_cast<int>(::SendMessageA(m_hWnd, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
}
// Sets the text of the first column only; SetItemText fills the others. The answer is the index
// the item really got, which can differ from the one asked for in a sorted list, so use it for
// later calls.
int CListCtrl::InsertItem(int item, LPCSTR text) {
  LVITEMA record{};
  record.mask = LVIF_TEXT;
  record.iItem = item;
  record.pszText = const_cast<LPSTR>(text ? text : "");
  return static_cast<int>(::SendMessageA(m_hWnd, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&record)));
}
BOOL CListCtrl::SetItemText(int item, int subItem, LPCSTR text) {
  LVITEMA record{};
  // The message takes the item from wParam and only the subitem and text from the record, so no
  // mask is needed. Subitem 0 is the item's own label.
  record.iSubItem = subItem;
  record.pszText = const_cast<LPSTR>(text ? text : "");
  return static_cast<BOOL>(
      ::SendMessageA(m_hWnd, LVM_SETITEMTEXTA, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&record)));
}
std::string CListCtrl::GetItemText(int item, int subItem) const {
  // The control cuts the text to the buffer: a larger buffer until it fits.
  for (int size = 256;; size *= 4) {
    std::string buffer(static_cast<size_t>(size), '\0');
    LVITEMA record{};
    record.iSubItem = subItem;
    record.pszText = buffer.data();
    record.cchTextMax = size;
    const LRESULT length =
        ::SendMessageA(m_hWnd, LVM_GETITEMTEXTA, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&record));
    if (length < 0) return {};
    // An answer close to the buffer's size may mean cut text, so it is read again into a buffer
    // four times larger. With 256 bytes, a length of 253 is accepted and 254 leads to a try with
    // 1024. The growth ends at 1048576 bytes, where whatever was read is returned.
    if (length < size - 2 || size >= (1 << 20)) {
      // Drops the unused zero bytes after the text.
      buffer.resize(static_cast<size_t>(length));
      return buffer;
    }
  }
}
int CListCtrl::GetItemCount() const { return static_cast<int>(::SendMessageA(m_hWnd, LVM_GETITEMCOUNT, 0, 0)); }
BOOL CListCtrl::DeleteAllItems() { return static_cast<BOOL>(::SendMessageA(m_hWnd, LVM_DELETEALLITEMS, 0, 0)); }
// The zero wParam is the mask, and zero means that all extended styles are replaced: a style
// missing from the argument is turned off. Answers the previous styles.
DWORD CListCtrl::SetExtendedStyle(DWORD style) {
  return static_cast<DWORD>(::SendMessageA(m_hWnd, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(style)));
}

void CProgressCtrl::SetRange32(int lower, int upper) {
  ::SendMessageA(m_hWnd, PBM_SETRANGE32, static_cast<WPARAM>(lower), static_cast<LPARAM>(upper));
}
void CProgressCtrl::GetRange(int& lower, int& upper) const {
  // The message's own result carries just one limit; the record receives both.
  PBRANGE range{};
  ::SendMessageA(m_hWnd, PBM_GETRANGE, 0, reinterpret_cast<LPARAM>(&range));
  lower = range.iLow;
  upper = range.iHigh;
}
// Answers the previous position, not the new one.
int CProgressCtrl::SetPos(int position) {
  return static_cast<int>(::SendMessageA(m_hWnd, PBM_SETPOS, static_cast<WPARAM>(position), 0));
}
int CProgressCtrl::GetPos() const { return static_cast<int>(::SendMessageA(m_hWnd, PBM_GETPOS, 0, 0)); }

// Packs the number into a pointer-sized resource name, so both forms go through the same message.
BOOL CAnimateCtrl::Open(UINT resourceId) { return Open(MAKEINTRESOURCEA(resourceId)); }
BOOL CAnimateCtrl::Open(LPCSTR nameOrFile) {
  return static_cast<BOOL>(::SendMessageA(m_hWnd, ACM_OPENA, 0, reinterpret_cast<LPARAM>(nameOrFile)));
}
// The frames travel as two 16-bit halves: from 2 to 5 is sent as 0x00050002. A last frame of -1
// means the clip's end, and a repeat of -1 plays without end.
BOOL CAnimateCtrl::Play(UINT from, UINT to, UINT repeat) {
  return static_cast<BOOL>(::SendMessageA(m_hWnd, ACM_PLAY, repeat, MAKELONG(from, to)));
}
BOOL CAnimateCtrl::Stop() { return static_cast<BOOL>(::SendMessageA(m_hWnd, ACM_STOP, 0, 0)); }
// Opening a null name is how the control is told to close its clip.
BOOL CAnimateCtrl::Close() { return static_cast<BOOL>(::SendMessageA(m_hWnd, ACM_OPENA, 0, 0)); }
BOOL CAnimateCtrl::IsPlaying() const { return static_cast<BOOL>(::SendMessageA(m_hWnd, ACM_ISPLAYING, 0, 0)); }
