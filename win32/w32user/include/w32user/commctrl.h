// The common controls: report-style list view, up-down, tooltip, progress
// bar and animation, registered with the other system classes (the module
// name "comctl32" is served by this library). Their A and W text messages
// have numbers of their own; the controls take both.
#pragma once

#include "w32base/types.h"
#include "w32user/messages.h"

// ---- initialisation ---------------------------------------------------------
typedef struct tagINITCOMMONCONTROLSEX {
  // The caller sets this to the record's size before the call.
  DWORD dwSize;
  // One or more ICC_ bits joined with OR.
  DWORD dwICC;
} INITCOMMONCONTROLSEX, *LPINITCOMMONCONTROLSEX;

#define ICC_LISTVIEW_CLASSES 0x00000001u
#define ICC_TREEVIEW_CLASSES 0x00000002u
#define ICC_BAR_CLASSES 0x00000004u
#define ICC_TAB_CLASSES 0x00000008u
#define ICC_UPDOWN_CLASS 0x00000010u
#define ICC_PROGRESS_CLASS 0x00000020u
#define ICC_HOTKEY_CLASS 0x00000040u
#define ICC_ANIMATE_CLASS 0x00000080u
// The eight bits above together: 0x01 through 0x80 add up to 0xFF.
#define ICC_WIN95_CLASSES 0x000000FFu
#define ICC_DATE_CLASSES 0x00000100u
#define ICC_USEREX_CLASSES 0x00000200u
#define ICC_COOL_CLASSES 0x00000400u
#define ICC_STANDARD_CLASSES 0x00004000u

W32API void WINAPI InitCommonControls(void);
W32API BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce);

// ---- notifications ----------------------------------------------------------
typedef struct tagNMHDR {
  // The notification records below all begin with this header, so a WM_NOTIFY handler can read the
  // code through an NMHDR pointer first and then cast to the fuller record.
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
} NMHDR, *LPNMHDR;

// Codes count down from zero in unsigned arithmetic, which wraps by definition: NM_CLICK is 0u -
// 2u, or 0xFFFFFFFE. Being unsigned, they compare directly with NMHDR's code. Each control's own
// codes start further down, at -100, -520 and -721, which keeps the groups apart.
#define NM_FIRST (0u - 0u)
#define NM_OUTOFMEMORY (NM_FIRST - 1u)
#define NM_CLICK (NM_FIRST - 2u)
#define NM_DBLCLK (NM_FIRST - 3u)
#define NM_RETURN (NM_FIRST - 4u)
#define NM_RCLICK (NM_FIRST - 5u)
#define NM_RDBLCLK (NM_FIRST - 6u)
#define NM_SETFOCUS (NM_FIRST - 7u)
#define NM_KILLFOCUS (NM_FIRST - 8u)

// ---- list view --------------------------------------------------------------
#define WC_LISTVIEWA "SysListView32"
#define WC_LISTVIEWW u"SysListView32"

#define LVS_ICON 0x0000u
#define LVS_REPORT 0x0001u
#define LVS_SMALLICON 0x0002u
#define LVS_LIST 0x0003u
// The four views are values, not separate bits: LVS_LIST (3) contains both LVS_REPORT (1) and
// LVS_SMALLICON (2). Mask the style first and then compare for equality.
#define LVS_TYPEMASK 0x0003u
#define LVS_SINGLESEL 0x0004u
#define LVS_SHOWSELALWAYS 0x0008u
#define LVS_SORTASCENDING 0x0010u
#define LVS_SORTDESCENDING 0x0020u
#define LVS_SHAREIMAGELISTS 0x0040u
#define LVS_NOLABELWRAP 0x0080u
#define LVS_AUTOARRANGE 0x0100u
#define LVS_EDITLABELS 0x0200u
#define LVS_OWNERDATA 0x1000u
#define LVS_NOSCROLL 0x2000u
#define LVS_NOCOLUMNHEADER 0x4000u
#define LVS_NOSORTHEADER 0x8000u

// These are not window styles for CreateWindowEx, where the same bits mean other things. They are
// set with LVM_SETEXTENDEDLISTVIEWSTYLE.
#define LVS_EX_GRIDLINES 0x00000001u
#define LVS_EX_SUBITEMIMAGES 0x00000002u
#define LVS_EX_CHECKBOXES 0x00000004u
#define LVS_EX_TRACKSELECT 0x00000008u
#define LVS_EX_HEADERDRAGDROP 0x00000010u
#define LVS_EX_FULLROWSELECT 0x00000020u
#define LVS_EX_ONECLICKACTIVATE 0x00000040u

// Messages that carry text have separate A and W numbers, because the record behind lParam differs
// in its string type: LVM_GETITEMA is 0x1005 and LVM_GETITEMW is 0x104B.
#define LVM_FIRST 0x1000u
#define LVM_GETITEMCOUNT (LVM_FIRST + 4)
#define LVM_GETITEMA (LVM_FIRST + 5)
#define LVM_SETITEMA (LVM_FIRST + 6)
#define LVM_INSERTITEMA (LVM_FIRST + 7)
#define LVM_DELETEITEM (LVM_FIRST + 8)
#define LVM_DELETEALLITEMS (LVM_FIRST + 9)
#define LVM_GETNEXTITEM (LVM_FIRST + 12)
#define LVM_FINDITEMA (LVM_FIRST + 13)
#define LVM_GETITEMRECT (LVM_FIRST + 14)
#define LVM_HITTEST (LVM_FIRST + 18)
#define LVM_ENSUREVISIBLE (LVM_FIRST + 19)
#define LVM_GETCOLUMNA (LVM_FIRST + 25)
#define LVM_SETCOLUMNA (LVM_FIRST + 26)
#define LVM_INSERTCOLUMNA (LVM_FIRST + 27)
#define LVM_DELETECOLUMN (LVM_FIRST + 28)
#define LVM_GETCOLUMNWIDTH (LVM_FIRST + 29)
#define LVM_SETCOLUMNWIDTH (LVM_FIRST + 30)
#define LVM_SETITEMSTATE (LVM_FIRST + 43)
#define LVM_GETITEMSTATE (LVM_FIRST + 44)
#define LVM_GETITEMTEXTA (LVM_FIRST + 45)
#define LVM_SETITEMTEXTA (LVM_FIRST + 46)
#define LVM_SORTITEMS (LVM_FIRST + 48)
#define LVM_GETSELECTEDCOUNT (LVM_FIRST + 50)
#define LVM_SETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 54)
#define LVM_GETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 55)
#define LVM_GETSELECTIONMARK (LVM_FIRST + 66)
#define LVM_SETSELECTIONMARK (LVM_FIRST + 67)
#define LVM_GETITEMW (LVM_FIRST + 75)
#define LVM_SETITEMW (LVM_FIRST + 76)
#define LVM_INSERTITEMW (LVM_FIRST + 77)
#define LVM_FINDITEMW (LVM_FIRST + 83)
#define LVM_GETCOLUMNW (LVM_FIRST + 95)
#define LVM_SETCOLUMNW (LVM_FIRST + 96)
#define LVM_INSERTCOLUMNW (LVM_FIRST + 97)
#define LVM_GETITEMTEXTW (LVM_FIRST + 115)
#define LVM_SETITEMTEXTW (LVM_FIRST + 116)

// Bits for a column record's mask, naming the fields that count.
#define LVCF_FMT 0x0001u
#define LVCF_WIDTH 0x0002u
#define LVCF_TEXT 0x0004u
#define LVCF_SUBITEM 0x0008u
#define LVCFMT_LEFT 0x0000
#define LVCFMT_RIGHT 0x0001
#define LVCFMT_CENTER 0x0002

// Bits for an item record's mask; NMLISTVIEW's uChanged uses them too.
#define LVIF_TEXT 0x0001u
#define LVIF_IMAGE 0x0002u
#define LVIF_PARAM 0x0004u
#define LVIF_STATE 0x0008u
#define LVIF_INDENT 0x0010u

#define LVIS_FOCUSED 0x0001u
#define LVIS_SELECTED 0x0002u
#define LVIS_CUT 0x0004u
#define LVIS_DROPHILITED 0x0008u

// The four state bits equal their LVIS_ counterparts, while ABOVE and BELOW choose a direction.
// LVNI_ALL is zero, so it cannot be tested for with AND.
#define LVNI_ALL 0x0000u
#define LVNI_FOCUSED 0x0001u
#define LVNI_SELECTED 0x0002u
#define LVNI_CUT 0x0004u
#define LVNI_DROPHILITED 0x0008u
#define LVNI_ABOVE 0x0100u
#define LVNI_BELOW 0x0200u

#define LVFI_PARAM 0x0001u
#define LVFI_STRING 0x0002u
#define LVFI_PARTIAL 0x0008u
#define LVFI_WRAP 0x0020u

#define LVHT_NOWHERE 0x0001u
#define LVHT_ONITEMICON 0x0002u
#define LVHT_ONITEMLABEL 0x0004u
#define LVHT_ONITEMSTATEICON 0x0008u
#define LVHT_ONITEM (LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON)
// Shares 0x0008 with LVHT_ONITEMSTATEICON and so also matches LVHT_ONITEM. The flag alone cannot
// tell the two apart; look at iItem as well.
#define LVHT_ABOVE 0x0008u
#define LVHT_BELOW 0x0010u
#define LVHT_TORIGHT 0x0020u
#define LVHT_TOLEFT 0x0040u

#define LVIR_BOUNDS 0
#define LVIR_ICON 1
#define LVIR_LABEL 2
#define LVIR_SELECTBOUNDS 3

// Negative numbers passed in place of a width to LVM_SETCOLUMNWIDTH, asking the control to work
// the width out.
#define LVSCW_AUTOSIZE (-1)
#define LVSCW_AUTOSIZE_USEHEADER (-2)

// A marker with all bits set, not an address. Compare pszText with it before reading any text.
#define LPSTR_TEXTCALLBACKA ((LPSTR)(LONG_PTR)-1)
#define LPSTR_TEXTCALLBACKW ((LPWSTR)(LONG_PTR)-1)

// Only fields named in mask count. When a column is fetched, the caller supplies the buffer in
// pszText and its size in cchTextMax.
typedef struct tagLVCOLUMNA {
  UINT mask;
  int fmt;
  int cx;
  LPSTR pszText;
  int cchTextMax;
  int iSubItem;
} LVCOLUMNA, *LPLVCOLUMNA;

// Same fields in the same order as the A record, with only the string type changed; a change to
// one belongs in the other.
typedef struct tagLVCOLUMNW {
  UINT mask;
  int fmt;
  int cx;
  LPWSTR pszText;
  int cchTextMax;
  int iSubItem;
} LVCOLUMNW, *LPLVCOLUMNW;

// Serves both for setting and for fetching an item, with mask choosing the fields. Subitem 0 is
// the item itself, and the further columns count from 1.
typedef struct tagLVITEMA {
  UINT mask;
  int iItem;
  int iSubItem;
  UINT state;
  // Names the bits of state that are meant. To clear a selection, set LVIS_SELECTED here and leave
  // it out of state.
  UINT stateMask;
  LPSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
  int iIndent;
} LVITEMA, *LPLVITEMA;

typedef struct tagLVITEMW {
  UINT mask;
  int iItem;
  int iSubItem;
  UINT state;
  UINT stateMask;
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
  int iIndent;
} LVITEMW, *LPLVITEMW;

// The flags choose what is compared: lParam for LVFI_PARAM, psz for LVFI_STRING and LVFI_PARTIAL.
// None of the flags declared here uses pt or vkDirection.
typedef struct tagLVFINDINFOA {
  UINT flags;
  LPCSTR psz;
  LPARAM lParam;
  POINT pt;
  UINT vkDirection;
} LVFINDINFOA;

typedef struct tagLVFINDINFOW {
  UINT flags;
  LPCWSTR psz;
  LPARAM lParam;
  POINT pt;
  UINT vkDirection;
} LVFINDINFOW;

// The caller fills in pt; the control answers in flags and iItem.
typedef struct tagLVHITTESTINFO {
  POINT pt;
  UINT flags;
  int iItem;
  int iSubItem;
} LVHITTESTINFO, *LPLVHITTESTINFO;

// Receives the lParam values of two items, not their indexes, and then the value given with
// LVM_SORTITEMS. The result is negative, zero or positive, so items need lParam values that tell
// them apart.
typedef int(CALLBACK* PFNLVCOMPARE)(LPARAM, LPARAM, LPARAM);

#define LVN_FIRST (0u - 100u)
#define LVN_ITEMCHANGING (LVN_FIRST - 0u)
#define LVN_ITEMCHANGED (LVN_FIRST - 1u)
#define LVN_INSERTITEM (LVN_FIRST - 2u)
#define LVN_DELETEITEM (LVN_FIRST - 3u)
#define LVN_DELETEALLITEMS (LVN_FIRST - 4u)
#define LVN_COLUMNCLICK (LVN_FIRST - 8u)
#define LVN_KEYDOWN (LVN_FIRST - 55u)

typedef struct tagNMLISTVIEW {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
} NMLISTVIEW, *LPNMLISTVIEW;

// Begins with the same fields in the same order as NMLISTVIEW, so code that knows only that record
// can read this one. Keep any addition at the end.
typedef struct tagNMITEMACTIVATE {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
  UINT uKeyFlags;
} NMITEMACTIVATE, *LPNMITEMACTIVATE;

#define LVKF_ALT 0x0001u
#define LVKF_CONTROL 0x0002u
#define LVKF_SHIFT 0x0004u

#pragma pack(push, 1)
// Packed so that flags follows the two-byte key at once. With 8-byte handles the header takes 24
// bytes, which puts flags at 26; normal alignment would move it to 28 and break the Win32 layout.
typedef struct tagLVKEYDOWN {
  NMHDR hdr;
  WORD wVKey;
  UINT flags;
} NMLVKEYDOWN, *LPNMLVKEYDOWN;
#pragma pack(pop)

// ---- up-down ----------------------------------------------------------------
#define UPDOWN_CLASSA "msctls_updown32"
#define UPDOWN_CLASSW u"msctls_updown32"

// UDM_SETRANGE packs both limits into the 16-bit halves of one lParam, which keeps them within
// -32767 to 32767. Wider ranges need UDM_SETRANGE32 and the matching position messages.
#define UD_MAXVAL 0x7fff
#define UD_MINVAL (-UD_MAXVAL)

#define UDS_WRAP 0x0001u
#define UDS_SETBUDDYINT 0x0002u
#define UDS_ALIGNRIGHT 0x0004u
#define UDS_ALIGNLEFT 0x0008u
#define UDS_AUTOBUDDY 0x0010u
#define UDS_ARROWKEYS 0x0020u
#define UDS_HORZ 0x0040u
#define UDS_NOTHOUSANDS 0x0080u
#define UDS_HOTTRACK 0x0100u

#define UDM_SETRANGE (WM_USER + 101)
#define UDM_GETRANGE (WM_USER + 102)
#define UDM_SETPOS (WM_USER + 103)
#define UDM_GETPOS (WM_USER + 104)
#define UDM_SETBUDDY (WM_USER + 105)
#define UDM_GETBUDDY (WM_USER + 106)
#define UDM_SETACCEL (WM_USER + 107)
#define UDM_GETACCEL (WM_USER + 108)
#define UDM_SETBASE (WM_USER + 109)
#define UDM_GETBASE (WM_USER + 110)
#define UDM_SETRANGE32 (WM_USER + 111)
#define UDM_GETRANGE32 (WM_USER + 112)
#define UDM_SETPOS32 (WM_USER + 113)
#define UDM_GETPOS32 (WM_USER + 114)

// One step of an acceleration table: after nSec seconds of holding the button, the position moves
// by nInc. The table is given in ascending order of nSec.
typedef struct _UDACCEL {
  UINT nSec;
  UINT nInc;
} UDACCEL, *LPUDACCEL;

#define UDN_FIRST (0u - 721u)
#define UDN_DELTAPOS (UDN_FIRST - 1u)

// Sent before the position changes: iPos is still the old value and iDelta the proposed step. A
// nonzero answer stops the change.
typedef struct _NM_UPDOWN {
  NMHDR hdr;
  int iPos;
  int iDelta;
} NMUPDOWN, *LPNMUPDOWN;

// ---- tooltip ----------------------------------------------------------------
#define TOOLTIPS_CLASSA "tooltips_class32"
#define TOOLTIPS_CLASSW u"tooltips_class32"

#define TTS_ALWAYSTIP 0x01u
#define TTS_NOPREFIX 0x02u
#define TTS_NOANIMATE 0x10u
#define TTS_NOFADE 0x20u
#define TTS_BALLOON 0x40u

// With this flag uId holds a window handle; without it, uId is a number the application chose.
#define TTF_IDISHWND 0x0001u
#define TTF_CENTERTIP 0x0002u
#define TTF_RTLREADING 0x0004u
#define TTF_SUBCLASS 0x0010u
#define TTF_TRACK 0x0020u
#define TTF_ABSOLUTE 0x0080u
#define TTF_TRANSPARENT 0x0100u

#define TTDT_AUTOMATIC 0
#define TTDT_RESHOW 1
#define TTDT_AUTOPOP 2
#define TTDT_INITIAL 3

// Numbers from WM_USER up belong to each window class: WM_USER + 1 here is also PBM_SETRANGE. Such
// a message has meaning only when sent to a window of the right class.
#define TTM_ACTIVATE (WM_USER + 1)
#define TTM_SETDELAYTIME (WM_USER + 3)
#define TTM_ADDTOOLA (WM_USER + 4)
#define TTM_DELTOOLA (WM_USER + 5)
#define TTM_NEWTOOLRECTA (WM_USER + 6)
#define TTM_RELAYEVENT (WM_USER + 7)
#define TTM_GETTOOLINFOA (WM_USER + 8)
#define TTM_GETTEXTA (WM_USER + 11)
#define TTM_UPDATETIPTEXTA (WM_USER + 12)
#define TTM_GETTOOLCOUNT (WM_USER + 13)
#define TTM_GETCURRENTTOOLA (WM_USER + 15)
#define TTM_GETDELAYTIME (WM_USER + 21)
#define TTM_POP (WM_USER + 28)
#define TTM_ADDTOOLW (WM_USER + 50)
#define TTM_DELTOOLW (WM_USER + 51)
#define TTM_NEWTOOLRECTW (WM_USER + 52)
#define TTM_GETTOOLINFOW (WM_USER + 53)
#define TTM_GETTEXTW (WM_USER + 56)
#define TTM_UPDATETIPTEXTW (WM_USER + 57)
#define TTM_GETCURRENTTOOLW (WM_USER + 59)

typedef struct tagTOOLINFOA {
  // Tells the control which version of the record the caller has, so it must be set first. With
  // 8-byte pointers and a 4-byte LONG the three sizes are 56, 64 and 72.
  UINT cbSize;
  UINT uFlags;
  HWND hwnd;
  UINT_PTR uId;
  RECT rect;
  HINSTANCE hinst;
  LPSTR lpszText;
  LPARAM lParam;
  void* lpReserved;
} TTTOOLINFOA, TOOLINFOA, *LPTOOLINFOA;

typedef struct tagTOOLINFOW {
  UINT cbSize;
  UINT uFlags;
  HWND hwnd;
  UINT_PTR uId;
  RECT rect;
  HINSTANCE hinst;
  LPWSTR lpszText;
  LPARAM lParam;
  void* lpReserved;
} TTTOOLINFOW, TOOLINFOW, *LPTOOLINFOW;

// The sizes of the record's first versions: up to the text, then the lParam.
#define TTTOOLINFOA_V1_SIZE ((UINT)(size_t)(&((TOOLINFOA*)0)->lParam))
#define TTTOOLINFOW_V1_SIZE ((UINT)(size_t)(&((TOOLINFOW*)0)->lParam))
// The offset of lpReserved, and thus the size of all that comes before it. Taking a member's
// address from a null pointer reads no memory.
#define TTTOOLINFOA_V2_SIZE ((UINT)(size_t)(&((TOOLINFOA*)0)->lpReserved))
#define TTTOOLINFOW_V2_SIZE ((UINT)(size_t)(&((TOOLINFOW*)0)->lpReserved))

#define TTN_FIRST (0u - 520u)
#define TTN_GETDISPINFOA (TTN_FIRST - 0u)
#define TTN_GETDISPINFOW (TTN_FIRST - 10u)
#define TTN_SHOW (TTN_FIRST - 1u)
#define TTN_POP (TTN_FIRST - 2u)
#define TTN_NEEDTEXTA TTN_GETDISPINFOA
#define TTN_NEEDTEXTW TTN_GETDISPINFOW

// The handler answers by pointing lpszText at a string of its own or by copying into szText, which
// holds 79 characters and the terminator.
typedef struct tagNMTTDISPINFOA {
  NMHDR hdr;
  LPSTR lpszText;
  char szText[80];
  HINSTANCE hinst;
  UINT uFlags;
  LPARAM lParam;
} NMTTDISPINFOA, *LPNMTTDISPINFOA;

typedef struct tagNMTTDISPINFOW {
  NMHDR hdr;
  LPWSTR lpszText;
  WCHAR szText[80];
  HINSTANCE hinst;
  UINT uFlags;
  LPARAM lParam;
} NMTTDISPINFOW, *LPNMTTDISPINFOW;

// ---- progress bar -----------------------------------------------------------
#define PROGRESS_CLASSA "msctls_progress32"
#define PROGRESS_CLASSW u"msctls_progress32"

#define PBS_SMOOTH 0x01u
#define PBS_VERTICAL 0x04u

#define PBM_SETRANGE (WM_USER + 1)
#define PBM_SETPOS (WM_USER + 2)
#define PBM_DELTAPOS (WM_USER + 3)
#define PBM_SETSTEP (WM_USER + 4)
#define PBM_STEPIT (WM_USER + 5)
// PBM_SETRANGE packs two 16-bit limits into lParam; this one takes a full int in each parameter.
#define PBM_SETRANGE32 (WM_USER + 6)
#define PBM_GETRANGE (WM_USER + 7)
#define PBM_GETPOS (WM_USER + 8)
#define PBM_GETSTEP (WM_USER + 13)

// Receives both limits from PBM_GETRANGE as full ints.
typedef struct {
  int iLow;
  int iHigh;
} PBRANGE, *PPBRANGE;

// ---- animation --------------------------------------------------------------
#define ANIMATE_CLASSA "SysAnimate32"
#define ANIMATE_CLASSW u"SysAnimate32"

#define ACS_CENTER 0x0001u
#define ACS_TRANSPARENT 0x0002u
#define ACS_AUTOPLAY 0x0004u
#define ACS_TIMER 0x0008u

#define ACM_OPENA (WM_USER + 100)
// wParam is the number of repeats, and lParam holds the first frame in its low word and the last
// in its high word. Thus 1 with MAKELPARAM(0, 2) plays frames 0 to 2 once.
#define ACM_PLAY (WM_USER + 101)
#define ACM_STOP (WM_USER + 102)
#define ACM_OPENW (WM_USER + 103)
#define ACM_ISPLAYING (WM_USER + 104)

// Small positive codes, unlike the ones above, because they arrive in WM_COMMAND and not in an
// NMHDR.
#define ACN_START 1
#define ACN_STOP 2

// The A forms under the plain names, as the layer's other headers give them.
#define WC_LISTVIEW WC_LISTVIEWA
// These names mean the A forms whether or not UNICODE is defined; code with wide strings must name
// the W forms itself.
#define UPDOWN_CLASS UPDOWN_CLASSA
#define TOOLTIPS_CLASS TOOLTIPS_CLASSA
#define PROGRESS_CLASS PROGRESS_CLASSA
#define ANIMATE_CLASS ANIMATE_CLASSA
#define LVM_INSERTCOLUMN LVM_INSERTCOLUMNA
#define LVM_SETCOLUMN LVM_SETCOLUMNA
#define LVM_GETCOLUMN LVM_GETCOLUMNA
#define LVM_INSERTITEM LVM_INSERTITEMA
#define LVM_SETITEM LVM_SETITEMA
#define LVM_GETITEM LVM_GETITEMA
#define LVM_FINDITEM LVM_FINDITEMA
#define LVM_SETITEMTEXT LVM_SETITEMTEXTA
#define LVM_GETITEMTEXT LVM_GETITEMTEXTA
#define LVCOLUMN LVCOLUMNA
#define LVITEM LVITEMA
#define LVFINDINFO LVFINDINFOA
#define TTM_ADDTOOL TTM_ADDTOOLA
#define TTM_DELTOOL TTM_DELTOOLA
#define TTM_NEWTOOLRECT TTM_NEWTOOLRECTA
#define TTM_GETTOOLINFO TTM_GETTOOLINFOA
#define TTM_GETTEXT TTM_GETTEXTA
#define TTM_UPDATETIPTEXT TTM_UPDATETIPTEXTA
#define TTM_GETCURRENTTOOL TTM_GETCURRENTTOOLA
#define TOOLINFO TOOLINFOA
#define TTN_GETDISPINFO TTN_GETDISPINFOA
#define NMTTDISPINFO NMTTDISPINFOA
#define ACM_OPEN ACM_OPENA
