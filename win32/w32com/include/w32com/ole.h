// The interfaces of in-place objects, their sites and property pages, with
// Windows' member order. They need the windows library's types, so this
// header stands apart from w32com.h: hosts and controls include it. The
// class library serves them for controls and hosts; this library serves
// none of them.
#pragma once

#include "w32com/w32com.h"
#include "w32gdi/w32gdi.h"
#include "w32user/w32user.h"

// Declares the contracts between an embedded control, the site that hosts it, the frame around
// that site, and property pages, as pure virtual interfaces with the plain records they pass. A
// host hands its site to the control through IOleObject and activates it with DoVerb; the control
// then calls back on the site for its window context and to report each stage. It reads ambient
// properties from the site's IDispatch by fixed negative DISPIDs. The order of virtual members and
// fields is the binary layout shared with separately built controls, so it must not change.
ZUN_DECLARE_HANDLE(HACCEL);
typedef HGLOBAL HOLEMENU;
// Here the four members are widths to reserve along each edge, not coordinates: {0, 28, 0, 0} asks
// for 28 pixels at the top.
typedef RECT BORDERWIDTHS;
typedef RECT* LPBORDERWIDTHS;
typedef const RECT* LPCBORDERWIDTHS;

typedef struct _POINTL {
  LONG x;
  LONG y;
} POINTL;

typedef struct tagPOINTF {
  FLOAT x;
  FLOAT y;
} POINTF;

typedef struct tagOLEVERB {
  // Negative numbers are the predefined OLEIVERB values; positive ones are the object's own.
  LONG lVerb;
  LPOLESTR lpszVerbName;
  DWORD fuFlags;
  DWORD grfAttribs;
} OLEVERB;

#define OLEIVERB_PRIMARY 0L
#define OLEIVERB_SHOW (-1L)
#define OLEIVERB_OPEN (-2L)
#define OLEIVERB_HIDE (-3L)
// Adds the user interface (menus, tools, focus) to an object in place; OLEIVERB_INPLACEACTIVATE
// stops at showing its window.
#define OLEIVERB_UIACTIVATE (-4L)
#define OLEIVERB_INPLACEACTIVATE (-5L)
#define OLEIVERB_DISCARDUNDOSTATE (-6L)
#define OLEIVERB_PROPERTIES (-7L)

// A success code, as bit 31 is clear: SUCCEEDED is true although the object did not know the verb,
// so test for it by value.
#define OLEOBJ_S_INVALIDVERB ((HRESULT)0x00040180L)
#define OLE_S_USEREG ((HRESULT)0x00040000L)

#define OLECLOSE_SAVEIFDIRTY 0u
#define OLECLOSE_NOSAVE 1u
// The user may cancel; Close then answers OLE_E_PROMPTSAVECANCELLED and the object stays open.
#define OLECLOSE_PROMPTSAVE 2u

typedef struct tagOLEINPLACEFRAMEINFO {
  // The object sets this to the size of the record before it calls GetWindowContext; the container
  // fills in the rest.
  UINT cb;
  BOOL fMDIApp;
  HWND hwndFrame;
  HACCEL haccel;
  UINT cAccelEntries;
} OLEINPLACEFRAMEINFO, *LPOLEINPLACEFRAMEINFO;

typedef struct tagOleMenuGroupWidths {
  // The six menu groups alternate between two owners: the container fills elements 0, 2 and 4 in
  // InsertMenus, and the object fills 1, 3 and 5.
  LONG width[6];
} OLEMENUGROUPWIDTHS, *LPOLEMENUGROUPWIDTHS;

typedef struct tagCONTROLINFO {
  ULONG cb;
  HACCEL hAccel;
  USHORT cAccel;
  DWORD dwFlags;
} CONTROLINFO, *LPCONTROLINFO;

typedef struct tagCAUUID {
  ULONG cElems;
  // Allocated by the called object with CoTaskMemAlloc and freed by the caller with CoTaskMemFree,
  // as for the pages that GetPages returns.
  GUID* pElems;
} CAUUID;

typedef struct tagPROPPAGEINFO {
  ULONG cb;
  // The texts of this record come from the task allocator, and whoever called GetPageInfo frees
  // them.
  LPOLESTR pszTitle;
  SIZE size;
  LPOLESTR pszDocString;
  LPOLESTR pszHelpFile;
  DWORD dwHelpContext;
} PROPPAGEINFO;

// Named only so that pointers to them can appear in signatures; code that calls their methods
// needs full definitions.
struct IMoniker;
struct IDataObject;
struct IAdviseSink;
struct IEnumOLEVERB;
struct IEnumSTATDATA;
struct IOleContainer;
struct IOleInPlaceUIWindow;

struct IOleClientSite : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SaveObject() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMoniker(DWORD dwAssign, DWORD dwWhichMoniker, IMoniker** ppmk) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** ppContainer) = 0;
  virtual HRESULT STDMETHODCALLTYPE ShowObject() = 0;
  virtual HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL fShow) = 0;
  virtual HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() = 0;
};

struct IOleObject : IUnknown {
  // The object holds a reference on its site while the host holds one on the object. Passing null
  // breaks that cycle; without it neither side would be destroyed.
  virtual HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* pClientSite) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** ppClientSite) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR szContainerApp, LPCOLESTR szContainerObj) = 0;
  // Ends the running state but does not drop the caller's references, which still have to be
  // released.
  virtual HRESULT STDMETHODCALLTYPE Close(DWORD dwSaveOption) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetMoniker(DWORD dwWhichMoniker, IMoniker* pmk) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMoniker(DWORD dwAssign, DWORD dwWhichMoniker, IMoniker** ppmk) = 0;
  virtual HRESULT STDMETHODCALLTYPE InitFromData(IDataObject* pDataObject, BOOL fCreation, DWORD dwReserved) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD dwReserved, IDataObject** ppDataObject) = 0;
  // lprcPosRect is in client coordinates of hwndParent. pActiveSite is the site in which the verb
  // takes place.
  virtual HRESULT STDMETHODCALLTYPE DoVerb(LONG iVerb, LPMSG lpmsg, IOleClientSite* pActiveSite, LONG lindex,
                                           HWND hwndParent, LPCRECT lprcPosRect) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB** ppEnumOleVerb) = 0;
  virtual HRESULT STDMETHODCALLTYPE Update() = 0;
  virtual HRESULT STDMETHODCALLTYPE IsUpToDate() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID* pClsid) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetUserType(DWORD dwFormOfType, LPOLESTR* pszUserType) = 0;
  // The size is in HIMETRIC units (0.01 mm), not pixels: 2540 is one inch, or 96 pixels at 96 dpi.
  virtual HRESULT STDMETHODCALLTYPE SetExtent(DWORD dwDrawAspect, SIZEL* psizel) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetExtent(DWORD dwDrawAspect, SIZEL* psizel) = 0;
  virtual HRESULT STDMETHODCALLTYPE Advise(IAdviseSink* pAdvSink, DWORD* pdwConnection) = 0;
  virtual HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwConnection) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA** ppenumAdvise) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD dwAspect, DWORD* pdwStatus) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetColorScheme(LOGPALETTE* pLogpal) = 0;
};

struct IOleWindow : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetWindow(HWND* phwnd) = 0;
  virtual HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL fEnterMode) = 0;
};

struct IOleInPlaceObject : IOleWindow {
  // Ends the user interface as well if it is still active, whereas UIDeactivate leaves the window
  // in place.
  virtual HRESULT STDMETHODCALLTYPE InPlaceDeactivate() = 0;
  virtual HRESULT STDMETHODCALLTYPE UIDeactivate() = 0;
  // Both rectangles are in the parent window's client coordinates. The first gives the full
  // position, the second the visible part: 200 wide clipped to 150 shows 150 without rescaling.
  virtual HRESULT STDMETHODCALLTYPE SetObjectRects(LPCRECT lprcPosRect, LPCRECT lprcClipRect) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReactivateAndUndo() = 0;
};

struct IOleInPlaceActiveObject : IOleWindow {
  // S_OK means the message was used and S_FALSE that it was not. Both are success codes, so the
  // message loop must compare with S_OK.
  virtual HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG lpmsg) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(BOOL fActivate) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnDocWindowActivate(BOOL fActivate) = 0;
  virtual HRESULT STDMETHODCALLTYPE ResizeBorder(LPCRECT prcBorder, IOleInPlaceUIWindow* pUIWindow,
                                                 BOOL fFrameWindow) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnableModeless(BOOL fEnable) = 0;
};

struct IOleInPlaceUIWindow : IOleWindow {
  virtual HRESULT STDMETHODCALLTYPE GetBorder(LPRECT lprectBorder) = 0;
  // Only asks whether the space can be had; SetBorderSpace is the call that takes it.
  virtual HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS pborderwidths) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS pborderwidths) = 0;
  // An object passes itself when it becomes UI-active and null when it stops, so that the frame
  // does not keep sending messages to it.
  virtual HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject* pActiveObject, LPCOLESTR pszObjName) = 0;
};

struct IOleInPlaceFrame : IOleInPlaceUIWindow {
  // Shared menus have a fixed order: InsertMenus on an empty menu, the object's own groups, then
  // SetMenu. On the way out the object removes its groups before RemoveMenus takes the
  // container's.
  virtual HRESULT STDMETHODCALLTYPE InsertMenus(HMENU hmenuShared, LPOLEMENUGROUPWIDTHS lpMenuWidths) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetMenu(HMENU hmenuShared, HOLEMENU holemenu, HWND hwndActiveObject) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU hmenuShared) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR pszStatusText) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnableModeless(BOOL fEnable) = 0;
  virtual HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG lpmsg, WORD wID) = 0;
};

struct IOleInPlaceSite : IOleWindow {
  // First step of activation: S_FALSE refuses and is no failure code. OnInPlaceActivate,
  // GetWindowContext and OnUIActivate follow; the way back is OnUIDeactivate, then
  // OnInPlaceDeactivate.
  virtual HRESULT STDMETHODCALLTYPE CanInPlaceActivate() = 0;
  virtual HRESULT STDMETHODCALLTYPE OnInPlaceActivate() = 0;
  virtual HRESULT STDMETHODCALLTYPE OnUIActivate() = 0;
  // The caller releases both returned interfaces. ppDoc comes back null when the document window
  // is the frame window itself.
  virtual HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc,
                                                     LPRECT lprcPosRect, LPRECT lprcClipRect,
                                                     LPOLEINPLACEFRAMEINFO lpFrameInfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE Scroll(SIZE scrollExtant) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL fUndoable) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() = 0;
  virtual HRESULT STDMETHODCALLTYPE DiscardUndoState() = 0;
  virtual HRESULT STDMETHODCALLTYPE DeactivateAndUndo() = 0;
  // A request from the object: its window changes only when the site answers by calling
  // SetObjectRects.
  virtual HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT lprcPosRect) = 0;
};

struct IOleControl : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetControlInfo(CONTROLINFO* pCI) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnMnemonic(MSG* pMsg) = 0;
  // DISPID_UNKNOWN tells the control that several properties may have changed, so it has to read
  // again all that it uses.
  virtual HRESULT STDMETHODCALLTYPE OnAmbientPropertyChange(DISPID dispID) = 0;
  // Calls nest: each TRUE needs its own FALSE before events flow again.
  virtual HRESULT STDMETHODCALLTYPE FreezeEvents(BOOL bFreeze) = 0;
};

struct IOleControlSite : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE OnControlInfoChanged() = 0;
  virtual HRESULT STDMETHODCALLTYPE LockInPlaceActive(BOOL fLock) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetExtendedControl(IDispatch** ppDisp) = 0;
  // Converts in either direction, as dwFlags selects; HIMETRIC values are whole numbers and
  // container units are floating point.
  virtual HRESULT STDMETHODCALLTYPE TransformCoords(POINTL* pPtlHimetric, POINTF* pPtfContainer, DWORD dwFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG* pMsg, DWORD grfModifiers) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnFocus(BOOL fGotFocus) = 0;
  virtual HRESULT STDMETHODCALLTYPE ShowPropertyFrame() = 0;
};

struct ISpecifyPropertyPages : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pPages) = 0;
};

struct IPropertyPageSite : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE OnStatusChange(DWORD dwFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetLocaleID(LCID* pLocaleID) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPageContainer(IUnknown** ppUnk) = 0;
  virtual HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG* pMsg) = 0;
};

struct IPropertyPage : IUnknown {
  // Comes first, before SetObjects and Activate. Null at the end makes the page release its site.
  virtual HRESULT STDMETHODCALLTYPE SetPageSite(IPropertyPageSite* pPageSite) = 0;
  virtual HRESULT STDMETHODCALLTYPE Activate(HWND hWndParent, LPCRECT pRect, BOOL bModal) = 0;
  virtual HRESULT STDMETHODCALLTYPE Deactivate() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPageInfo(PROPPAGEINFO* pPageInfo) = 0;
  // The page keeps its own references to these objects; a count of 0 makes it release them.
  virtual HRESULT STDMETHODCALLTYPE SetObjects(ULONG cObjects, IUnknown** ppUnk) = 0;
  virtual HRESULT STDMETHODCALLTYPE Show(UINT nCmdShow) = 0;
  virtual HRESULT STDMETHODCALLTYPE Move(LPCRECT pRect) = 0;
  // S_OK means changed and S_FALSE unchanged, so SUCCEEDED cannot tell them apart.
  virtual HRESULT STDMETHODCALLTYPE IsPageDirty() = 0;
  virtual HRESULT STDMETHODCALLTYPE Apply() = 0;
  virtual HRESULT STDMETHODCALLTYPE Help(LPCOLESTR pszHelpDir) = 0;
  virtual HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG* pMsg) = 0;
};

// Ambient properties a site answers through its IDispatch.
#define DISPID_AMBIENT_DISPLAYNAME ((DISPID)-702)
#define DISPID_AMBIENT_LOCALEID ((DISPID)-705)
#define DISPID_AMBIENT_MESSAGEREFLECT ((DISPID)-706)
// True while the host runs the control, false while it is being designed.
#define DISPID_AMBIENT_USERMODE ((DISPID)-709)
#define DISPID_AMBIENT_UIDEAD ((DISPID)-710)
#define DISPID_AMBIENT_SHOWGRABHANDLES ((DISPID)-711)
#define DISPID_AMBIENT_SHOWHATCHING ((DISPID)-712)

// Ambient DISPIDs of the layer's own through which a site gives the
// control's window its id and style (its text is DISPLAYNAME).
#define DISPID_ZUN_AMBIENT_CONTROLID ((DISPID)-5001)
// Hosts that know only the standard ids answer DISP_E_MEMBERNOTFOUND, so a control needs defaults
// for this and the id above.
#define DISPID_ZUN_AMBIENT_WINDOWSTYLE ((DISPID)-5002)
