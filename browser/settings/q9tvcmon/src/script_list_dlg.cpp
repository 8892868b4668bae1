// The form-selection dialog: the folder of forms, its list of scripts with
// their comments, sorted by a header click, the folder browser behind "...",
// and the checks of OK.
#include "script_list_dlg.h"

#include <new>

#include "folder_text.h"
#include "q9tvcmon_dialogs.h"
#include "q9tvscr1/script.h"
#include "texts.h"
#include "w32base/shellfolders.h"
#include "w32user/commctrl.h"

namespace {

constexpr int kEnvironmentSection = 0;
constexpr int kCommentKey = 0;
constexpr int kResourceDirKey = 30;
constexpr int kResourceDirSize = 260;
// Bounds the comment read from a script and, through rowText, the text read back from a row.
constexpr int kCommentSize = 1024;
// Copy modes of the script library: unquoted (1), and also trimmed with the
// line's comment cut (11).
constexpr DWORD kCopyUnquoted = PRSCRIPT_READ_UNQUOTE;
constexpr DWORD kCopyFolder = PRSCRIPT_READ_UNQUOTE | PRSCRIPT_READ_TRIM | PRSCRIPT_READ_CUT_COMMENT;
constexpr UINT kMessageStyle = MB_OK | MB_ICONEXCLAMATION;

// A script's COMMENT value; "" when the script does not open or has none.
std::string commentOfScript(const std::string& path) {
  const PrScriptHandle script = PrScriptOpen(path.c_str(), PRSCRIPT_MODE_ENVIRONMENT_ONLY);
  if (script <= 0) return {};
  // The zeroed buffer yields an empty string when the key does not exist.
  char comment[kCommentSize] = {};
  if (PrScriptIsKeyExist(script, kEnvironmentSection, kCommentKey, nullptr) == 1)
    PrScriptGetKeyValue(script, kEnvironmentSection, kCommentKey, nullptr, comment, sizeof comment, kCopyUnquoted);
  PrScriptClose(script, 0);
  return comment;
}

// The RESOURCEDIR of the system setting file; "" when there is none. The
// library's error of a failed open is fetched (which clears it) and not shown.
std::string resourceFolder() {
  const PrScriptHandle config = PrScriptOpen(nullptr, PRSCRIPT_MODE_ENVIRONMENT_FILE | PRSCRIPT_OPEN_TOLERANT);
  if (config <= 0) {
    char error[256] = {};
    PrScriptGetLastError(PRSCRIPT_NO_HANDLE, error, sizeof error);
    return {};
  }
  char folder[kResourceDirSize] = {};
  if (PrScriptIsKeyExist(config, kEnvironmentSection, kResourceDirKey, nullptr) == 1)
    PrScriptGetKeyValue(config, kEnvironmentSection, kResourceDirKey, nullptr, folder, sizeof folder, kCopyFolder);
  PrScriptClose(config, 0);
  return folder;
}

// The browser opens on the folder and takes the folder's name as caption.
struct BrowseStart {
  std::string caption;
  std::string folder;
};

// The folder can be selected only once the browser window exists, hence the wait for
// BFFM_INITIALIZED. The data points at a local of OnBrowse, which outlives the modal browser call.
int CALLBACK browseCallback(HWND browser, UINT message, LPARAM, LPARAM data) {
  if (message != BFFM_INITIALIZED) return 0;
  const auto* start = reinterpret_cast<const BrowseStart*>(data);
  SetWindowTextA(browser, start->caption.c_str());
  // TRUE tells the browser that the last argument is a path string and not an item list.
  if (!start->folder.empty())
    SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(start->folder.c_str()));
  return 0;
}

}  // namespace

// Makes Enter in the folder field reload the list. Without the claim in WM_GETDLGCODE the dialog
// manager would take the key for the default button, and WM_KEYDOWN would not arrive here.
LRESULT CPrReturnEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_GETDLGCODE: {
      // The pointer is null when the query is not about a particular message.
      const auto* key = reinterpret_cast<const MSG*>(lParam);
      const LRESULT code = CEdit::WindowProc(message, wParam, lParam);
      if (key && key->message == WM_KEYDOWN && key->wParam == VK_RETURN) return code | DLGC_WANTALLKEYS;
      return code;
    }
    case WM_KEYDOWN:
      if (wParam != VK_RETURN) break;
      // Posted, not sent, so that this key handler has returned before fillList empties the list
      // and moves the focus.
      if (CWnd* dialog = GetParent()) dialog->PostMessage(WM_PR_SCRIPT_LIST, kReloadList, 0);
      return 0;
    // The rest of the Enter keystroke is swallowed too, so the edit control does not act on it.
    case WM_KEYUP:
    case WM_CHAR:
      if (wParam == VK_RETURN) return 0;
      break;
    default:
      break;
  }
  return CEdit::WindowProc(message, wParam, lParam);
}

BEGIN_MESSAGE_MAP(CPrScriptListDlg, CDialog)
ON_WM_SHOWWINDOW()
ON_WM_DESTROY()
ON_MESSAGE(WM_PR_SCRIPT_LIST, OnScriptListMessage)
ON_MESSAGE(WM_HELP, OnHelp)
ON_BN_CLICKED(IDC_BROWSE_DIR, OnBrowse)
ON_NOTIFY(LVN_COLUMNCLICK, IDC_SCRIPT_LIST, OnColumnClick)
ON_NOTIFY(NM_DBLCLK, IDC_SCRIPT_LIST, OnRowDoubleClick)
END_MESSAGE_MAP()

CPrScriptListDlg::CPrScriptListDlg(CWnd* parent) : CDialog(static_cast<UINT>(IDD_SCRIPT_LIST), parent) {}

void CPrScriptListDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, IDC_SCRIPT_DIR, m_strScriptDir);
}

BOOL CPrScriptListDlg::OnInitDialog() {
  m_folderEdit.SubclassDlgItem(IDC_SCRIPT_DIR, this);
  if (m_pstrTitle) SetWindowText(m_pstrTitle->c_str());
  SetDlgItemText(IDC_DIR_LABEL, formatText(cmonText(CmonText::DirLabelFormat), m_strDirLabel).c_str());
  m_listCtrl = ::GetDlgItem(m_hWnd, IDC_SCRIPT_LIST);
  setUpList();
  // The default folder must be in the member before the base call, which runs DoDataExchange and
  // so puts the member into the field.
  if (m_strScriptDir.empty()) openOnDefaultFolder();
  return CDialog::OnInitDialog();
}

// The list's styles by the selection option, and its two columns.
void CPrScriptListDlg::setUpList() {
  LONG style = GetWindowLongA(m_listCtrl, GWL_STYLE) | LVS_SHOWSELALWAYS;
  // Only the several-rows option touches this bit; otherwise the style the control was created
  // with stands.
  if (m_bSingleSelect == 0) style &= ~static_cast<LONG>(LVS_SINGLESEL);
  SetWindowLongA(m_listCtrl, GWL_STYLE, style);
  ::SendMessageA(m_listCtrl, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  RECT client{};
  ::GetClientRect(m_listCtrl, &client);
  const int width = client.right - client.left;
  // The name column takes four tenths and the comment column the remainder, so rounding loses no
  // pixel: a width of 501 splits into 200 and 301.
  const int nameWidth = width * 4 / 10;
  const struct {
    CmonText title;
    int width;
  } columns[] = {{CmonText::FormNameColumn, nameWidth}, {CmonText::CommentColumn, width - nameWidth}};
  for (int i = 0; i < 2; ++i) {
    std::string title = cmonText(columns[i].title);
    LVCOLUMNA column{};
    column.mask = LVCF_TEXT | LVCF_SUBITEM;
    column.pszText = title.data();
    column.iSubItem = i;
    // A column without a usable width is still inserted, since the later code relies on both
    // columns being there.
    if (columns[i].width >= 1) {
      column.mask |= LVCF_WIDTH;
      column.cx = columns[i].width;
    }
    ::SendMessageA(m_listCtrl, LVM_INSERTCOLUMNA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
  }
}

// No folder given: the system setting file's RESOURCEDIR, else the current
// directory.
void CPrScriptListDlg::openOnDefaultFolder() {
  m_strScriptDir = resourceFolder();
  if (!m_strScriptDir.empty()) return;
  char current[MAX_PATH] = {};
  // When the buffer is too small the call returns the size it needs, which fails this test and
  // leaves the folder empty.
  if (GetCurrentDirectoryA(sizeof current, current) < sizeof current) m_strScriptDir = current;
}

void CPrScriptListDlg::OnShowWindow(BOOL show, UINT status) {
  CDialog::OnShowWindow(show, status);
  // The first showing fills the list; the flag keeps later ones from reading the folder again and
  // losing the selection.
  if (show && !m_filled) {
    m_filled = true;
    fillList();
  }
}

LRESULT CPrScriptListDlg::OnScriptListMessage(WPARAM wParam, LPARAM) {
  if (wParam == kReloadList) {
    // fillList reads the member, so the text the user typed has to be fetched first.
    GetDlgItemText(IDC_SCRIPT_DIR, m_strScriptDir);
    fillList();
  }
  return 0;
}

// The help key has nothing to show.
LRESULT CPrScriptListDlg::OnHelp(WPARAM, LPARAM) { return TRUE; }

void CPrScriptListDlg::OnDestroy() {
  m_items.clear();
  CDialog::OnDestroy();
}

// Rebuilds the list from m_strScriptDir. The rows go before m_items because each row's lParam
// points at an item owned there.
void CPrScriptListDlg::fillList() {
  ::SendMessageA(m_listCtrl, LVM_DELETEALLITEMS, 0, 0);
  m_items.clear();
  WIN32_FIND_DATAA found{};
  HANDLE search = FindFirstFileA(joinFolder(m_strScriptDir, "*.zun").c_str(), &found);
  // A folder that is missing or has no match leaves an empty list and the focus where it was,
  // without a message.
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    // In a do-while loop, continue goes to the FindNextFileA condition, so a skipped entry still
    // advances the search.
    if (found.dwFileAttributes == FILE_ATTRIBUTE_DIRECTORY) continue;
    const std::string file = found.cFileName;
    // The pattern is also matched against short file names, so a longer extension that begins with
    // "zun" can turn up and is dropped here.
    if (file.size() < 4 || strcasecmp(file.c_str() + file.size() - 4, ".zun") != 0) continue;
    // "form.zun" gives "form". The check below gets the name's own length as its limit, so it cuts
    // nothing and the listed name still matches the file.
    std::string name = file.substr(0, file.size() - 4);
    // A file named ".zun" has no form name to choose.
    if (name.empty() || m_nameCheck.PrCheckName(name, name.size()) != 0) continue;
    appendRow(name, commentOfScript(joinFolder(m_strScriptDir, file)));
  } while (FindNextFileA(search, &found));
  FindClose(search);
  if (m_items.empty()) return;
  // Sorting comes before the focus is set, so that row 0 is the first row in sorted order.
  sortList();
  LVITEMA focus{};
  // The row gets the focus but is not selected, so OK still requires the user to pick a form.
  focus.stateMask = focus.state = LVIS_FOCUSED;
  ::SendMessageA(m_listCtrl, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&focus));
  ::SetFocus(m_listCtrl);
}

void CPrScriptListDlg::appendRow(const std::string& name, const std::string& comment) {
  // Each item is allocated on its own, so its address, kept in the row's lParam, stays valid when
  // the vector grows.
  m_items.push_back(std::make_unique<PrScriptListItem>(PrScriptListItem{name, comment}));
  std::string text = name;
  LVITEMA row{};
  row.mask = LVIF_TEXT | LVIF_PARAM;
  row.iItem = static_cast<int>(m_items.size()) - 1;
  row.pszText = text.data();
  row.lParam = reinterpret_cast<LPARAM>(m_items.back().get());
  // The comment is set at the index the list reports, not at the one asked for.
  const int at = static_cast<int>(::SendMessageA(m_listCtrl, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&row)));
  std::string commentText = comment;
  LVITEMA sub{};
  sub.iSubItem = 1;
  sub.pszText = commentText.data();
  ::SendMessageA(m_listCtrl, LVM_SETITEMTEXTA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&sub));
}

void CPrScriptListDlg::OnColumnClick(NMHDR* header, LRESULT* result) {
  const int column = reinterpret_cast<NMLISTVIEW*>(header)->iSubItem;
  // A click on the column already sorted by flips the direction, 1 to -1 and back; another column
  // starts ascending.
  if (column == m_sortColumn) {
    if (m_sortDirection == 0) m_sortDirection = 1;  // not yet sorted: ascending
    m_sortDirection = static_cast<short>(-m_sortDirection);
  } else {
    m_sortColumn = column;
    m_sortDirection = 1;
  }
  sortList();
  *result = 0;
}

// The control hands the callback the lParam values of two rows and this dialog. Only the rows
// move: m_items keeps its order, so a row number is no index into it after a sort.
void CPrScriptListDlg::sortList() {
  ::SendMessageA(m_listCtrl, LVM_SORTITEMS, reinterpret_cast<WPARAM>(this),
                 reinterpret_cast<LPARAM>(&CPrScriptListDlg::compareCallback));
}

int CALLBACK CPrScriptListDlg::compareCallback(LPARAM first, LPARAM second, LPARAM dialog) {
  return reinterpret_cast<CPrScriptListDlg*>(dialog)->compareRows(*reinterpret_cast<PrScriptListItem*>(first),
                                                                  *reinterpret_cast<PrScriptListItem*>(second));
}

// Direction 0 is turned into ascending at the first comparison. Descending only negates the
// result, so equal rows still give 0.
int CPrScriptListDlg::compareRows(const PrScriptListItem& a, const PrScriptListItem& b) {
  if (m_sortDirection == 0) m_sortDirection = 1;
  int order = 0;
  if (m_sortColumn == 0)
    order = compareWithoutCase(a.name, b.name);
  else if (m_sortColumn == 1)
    order = compareWithoutCase(a.comment, b.comment);
  return m_sortDirection < 0 ? -order : order;
}

void CPrScriptListDlg::OnRowDoubleClick(NMHDR* header, LRESULT* result) {
  *result = 0;
  // A double-click below the last row reports item -1 and is ignored; one on a row passes through
  // the same checks as the OK button.
  if (reinterpret_cast<NMITEMACTIVATE*>(header)->iItem >= 0) OnOK();
}

std::string CPrScriptListDlg::rowText(int row, int column) const {
  // One byte larger than the comment buffer of commentOfScript, so a comment read there fits with
  // its terminator.
  char text[kCommentSize + 1] = {};
  LVITEMA item{};
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = sizeof text;
  ::SendMessageA(m_listCtrl, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  return text;
}

void CPrScriptListDlg::showMessage(const std::string& text) { MessageBox(text.c_str(), nullptr, kMessageStyle); }

// Every check comes before the first change to a result, so a refusal shows its message, leaves
// the dialog open and lets the user try again.
void CPrScriptListDlg::OnOK() {
  std::string folder;
  GetDlgItemText(IDC_SCRIPT_DIR, folder);
  if (!folderTextAllowed(folder)) {
    showMessage(formatText(cmonText(CmonText::ForbiddenFolderFormat), m_strDirLabel,
                           cmonText(CmonText::ForbiddenFolderCharacters)));
    return;
  }
  // The search starts after the given row and answers -1 at the end: with rows 2 and 5 selected,
  // -1 leads to 2, 2 to 5 and 5 to -1.
  const auto nextSelected = [this](int after) {
    return static_cast<int>(::SendMessageA(m_listCtrl, LVM_GETNEXTITEM, static_cast<WPARAM>(after), LVNI_SELECTED));
  };
  const int first = nextSelected(-1);
  if (first < 0) {
    showMessage(cmonText(CmonText::NoFormSelected));
    return;
  }
  std::string name = rowText(first, 0);
  if (m_pSelectedList) {
    // The names are gathered first, so that a failure leaves the caller's
    // list as it was.
    try {
      std::vector<std::string> names;
      for (int row = first; row >= 0; row = nextSelected(row)) names.push_back(rowText(row, 0));
      // The space is reserved first, so the moves below need no memory and cannot stop halfway
      // through the caller's list.
      m_pSelectedList->reserve(m_pSelectedList->size() + names.size());
      for (std::string& n : names) m_pSelectedList->push_back(std::move(n));
    } catch (const std::bad_alloc&) {
      showMessage(cmonText(CmonText::OutOfMemory));
      return;
    }
  }
  // GetScriptFile reads these two members once EndDialog has made DoModal return IDOK.
  m_strScriptDir = folder;
  m_strScriptName = name;
  EndDialog(IDOK);
}

// Lets the user choose a folder and lists it at once. The shell allocates the item lists, so they
// are freed through its allocator, which is itself released last on each way out.
void CPrScriptListDlg::OnBrowse() {
  LPMALLOC allocator = nullptr;
  if (SHGetMalloc(&allocator) != S_OK || !allocator) {
    showMessage(cmonText(CmonText::BrowseFailed));
    return;
  }
  LPITEMIDLIST root = nullptr;
  if (SHGetSpecialFolderLocation(m_hWnd, CSIDL_DRIVES, &root) != S_OK || !root) {
    allocator->Release();
    showMessage(cmonText(CmonText::BrowseFailed));
    return;
  }
  std::string field;
  GetDlgItemText(IDC_SCRIPT_DIR, field);
  // The browser gets only pointers to this structure and to the instruction text, so both are
  // locals that live until the call returns.
  BrowseStart start{m_strDirLabel, folderForBrowser(field)};
  const std::string instruction = formatText(cmonText(CmonText::DirLabelFormat), m_strDirLabel);
  char display[MAX_PATH] = {};
  BROWSEINFOA browse{};
  browse.hwndOwner = m_hWnd;
  browse.pidlRoot = root;
  browse.pszDisplayName = display;
  browse.lpszTitle = instruction.c_str();
  // Entries that are no file-system folders have no path to list, so they cannot be confirmed.
  browse.ulFlags = BIF_RETURNONLYFSDIRS;
  browse.lpfn = browseCallback;
  browse.lParam = reinterpret_cast<LPARAM>(&start);
  LPITEMIDLIST chosen = SHBrowseForFolderA(&browse);
  bool failed = false;
  // Null means that the user cancelled: field and list stay as they are and no message appears.
  if (chosen) {
    char path[MAX_PATH] = {};
    if (SHGetPathFromIDListA(chosen, path)) {
      SetDlgItemText(IDC_SCRIPT_DIR, path);
      // Read back so that the member holds the text exactly as the field does before fillList uses
      // it.
      GetDlgItemText(IDC_SCRIPT_DIR, m_strScriptDir);
      fillList();
    } else {
      failed = true;
    }
    allocator->Free(chosen);
  }
  allocator->Free(root);
  allocator->Release();
  // The message waits until the shell's memory is released, because it blocks until the user
  // answers.
  if (failed) showMessage(cmonText(CmonText::BrowseFailed));
}
