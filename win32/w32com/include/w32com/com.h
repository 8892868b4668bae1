// COM of the Windows stand-in layer (ole32): HRESULT values, GUID texts,
// the task allocator, apartments and in-process creation. Objects live in
// single-threaded apartments: an object is called on the thread that made
// it, and nothing is marshalled between threads.
#pragma once

#include "w32base/unknown.h"
#include "w32base/w32base.h"

// ---- HRESULT values -----------------------------------------------------------
#define MAKE_HRESULT(sev, fac, code) \
  ((HRESULT)(((unsigned long)(sev) << 31) | ((unsigned long)(fac) << 16) | ((unsigned long)(code))))
// The severity lands in bit 31, which makes every error negative as a signed HRESULT.
// MAKE_HRESULT(1, 4, 0x200) gives 0x80040200.
#define SEVERITY_SUCCESS 0
#define SEVERITY_ERROR 1
#define FACILITY_NULL 0
#define FACILITY_ITF 4
#define FACILITY_WIN32 7
// A zero or negative value passes unchanged, so success stays S_OK and a failing HRESULT is not
// wrapped a second time. A positive one keeps its low 16 bits: 5 becomes 0x80070005. The argument
// is evaluated more than once, so it must have no side effects.
#define HRESULT_FROM_WIN32(x) \
  ((HRESULT)(x) <= 0 ? ((HRESULT)(x)) : ((HRESULT)(((x)&0x0000FFFF) | (FACILITY_WIN32 << 16) | 0x80000000)))
// Drops the facility, so the result is a Win32 error only when the facility is FACILITY_WIN32:
// 0x80070005 gives 5.
#define HRESULT_CODE(hr) ((hr)&0xFFFF)
// The mask also removes the sign bits that the right shift of a negative HRESULT brings in:
// 0x80070005 shifts to 0xFFFF8007 and leaves 7.
#define HRESULT_FACILITY(hr) (((hr) >> 16) & 0x1FFF)

#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110L)
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111L)
#define REGDB_E_READREGDB ((HRESULT)0x80040150L)
#define REGDB_E_WRITEREGDB ((HRESULT)0x80040151L)
#define REGDB_E_KEYMISSING ((HRESULT)0x80040152L)
// No registration of the class was found, whereas CLASS_E_CLASSNOTAVAILABLE is the answer of a
// server that was reached but does not serve the class.
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154L)
#define REGDB_E_IIDNOTREG ((HRESULT)0x80040155L)
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0L)
#define CO_E_ALREADYINITIALIZED ((HRESULT)0x800401F1L)
#define CO_E_CLASSSTRING ((HRESULT)0x800401F3L)
#define CO_E_IIDSTRING ((HRESULT)0x800401F4L)
#define CO_E_APPNOTFOUND ((HRESULT)0x800401F5L)
#define CO_E_DLLNOTFOUND ((HRESULT)0x800401F8L)
#define CO_E_ERRORINDLL ((HRESULT)0x800401F9L)
#define CO_E_OBJNOTREG ((HRESULT)0x800401FBL)
#define RPC_E_CHANGED_MODE ((HRESULT)0x80010106L)
#define SELFREG_E_TYPELIB ((HRESULT)0x80040200L)
#define SELFREG_E_CLASS ((HRESULT)0x80040201L)
#define OLE_E_OLEVERB ((HRESULT)0x80040000L)
#define OLE_E_ADVF ((HRESULT)0x80040001L)
#define OLE_E_ENUM_NOMORE ((HRESULT)0x80040002L)
#define OLE_E_ADVISENOTSUPPORTED ((HRESULT)0x80040003L)
#define OLE_E_NOCONNECTION ((HRESULT)0x80040004L)
#define OLE_E_NOTRUNNING ((HRESULT)0x80040005L)
#define OLE_E_NOCACHE ((HRESULT)0x80040006L)
#define OLE_E_BLANK ((HRESULT)0x80040007L)
#define OLE_E_CLASSDIFF ((HRESULT)0x80040008L)
#define OLE_E_CANT_GETMONIKER ((HRESULT)0x80040009L)
#define OLE_E_CANT_BINDTOSOURCE ((HRESULT)0x8004000AL)
#define OLE_E_STATIC ((HRESULT)0x8004000BL)
#define OLE_E_PROMPTSAVECANCELLED ((HRESULT)0x8004000CL)
#define OLE_E_INVALIDRECT ((HRESULT)0x8004000DL)
#define OLE_E_WRONGCOMPOBJ ((HRESULT)0x8004000EL)
#define OLE_E_INVALIDHWND ((HRESULT)0x8004000FL)
#define OLE_E_NOT_INPLACEACTIVE ((HRESULT)0x80040010L)
#define OLE_E_CANTCONVERT ((HRESULT)0x80040011L)
#define OLE_E_NOSTORAGE ((HRESULT)0x80040012L)
// This value and the next equal SELFREG_E_TYPELIB and SELFREG_E_CLASS. FACILITY_ITF codes have a
// meaning only together with the call that returned them, and both names cannot be cases of one
// switch.
#define CONNECT_E_NOCONNECTION ((HRESULT)0x80040200L)
#define CONNECT_E_ADVISELIMIT ((HRESULT)0x80040201L)
#define CONNECT_E_CANNOTCONNECT ((HRESULT)0x80040202L)
#define CONNECT_E_OVERRIDDEN ((HRESULT)0x80040203L)

// ---- text of GUIDs ----------------------------------------------------------------
typedef WCHAR OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
// Counts characters, not bytes: 32 digits, 4 hyphens, 2 braces and the end. This is the cchMax
// that StringFromGUID2 needs.
#define CHARS_IN_GUID 39  // 38 characters in braces and the end

// ---- standard interface and class ids ---------------------------------------------
#define ZUN_OLE_GUID(n)                                   \
  {                                                       \
    (n), 0x0000, 0x0000, { 0xC0, 0, 0, 0, 0, 0, 0, 0x46 } \
  }
// Being inline, these constants are one object across all sources that include the header, so no
// source has to define them. IID_NULL is also what callers pass for the reserved riid of
// IDispatch::Invoke.
inline constexpr IID IID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr CLSID CLSID_NULL = IID_NULL;
inline constexpr IID GUID_NULL = IID_NULL;
// ZUN_OLE_GUID varies only the first field: 1 gives {00000001-0000-0000-C000-000000000046}. Ids
// outside that family are written out in full below.
inline constexpr IID IID_IClassFactory = ZUN_OLE_GUID(0x00000001);
inline constexpr IID IID_IMarshal = ZUN_OLE_GUID(0x00000003);
inline constexpr IID IID_ISequentialStream = {
    0x0C733A30, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};
inline constexpr IID IID_IStream = ZUN_OLE_GUID(0x0000000C);
inline constexpr IID IID_IPersist = ZUN_OLE_GUID(0x0000010C);
inline constexpr IID IID_IPersistStream = ZUN_OLE_GUID(0x00000109);
inline constexpr IID IID_IOleObject = ZUN_OLE_GUID(0x00000112);
inline constexpr IID IID_IOleClientSite = ZUN_OLE_GUID(0x00000118);
inline constexpr IID IID_IOleWindow = ZUN_OLE_GUID(0x00000114);
inline constexpr IID IID_IOleInPlaceObject = ZUN_OLE_GUID(0x00000113);
inline constexpr IID IID_IOleInPlaceActiveObject = ZUN_OLE_GUID(0x00000117);
inline constexpr IID IID_IOleInPlaceUIWindow = ZUN_OLE_GUID(0x00000115);
inline constexpr IID IID_IOleInPlaceFrame = ZUN_OLE_GUID(0x00000116);
inline constexpr IID IID_IOleInPlaceSite = ZUN_OLE_GUID(0x00000119);
inline constexpr IID IID_IDispatch = ZUN_OLE_GUID(0x00020400);
inline constexpr IID IID_ITypeInfo = ZUN_OLE_GUID(0x00020401);
inline constexpr IID IID_ITypeLib = ZUN_OLE_GUID(0x00020402);
inline constexpr IID IID_IErrorLog = {0x3127CA40, 0x446E, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
inline constexpr IID IID_IPropertyBag = {0x55272A00, 0x42CB, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
inline constexpr IID IID_IPersistPropertyBag = {
    0x37D84F60, 0x42CB, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
inline constexpr IID IID_IPersistStreamInit = {
    0x7FD52380, 0x4E07, 0x101B, {0xAE, 0x2D, 0x08, 0x00, 0x2B, 0x2E, 0xC7, 0x13}};
// The ids here that begin with 0xB196B28 differ only in the last digit of the first field, so a
// slip names another valid interface and still compiles. IProvideClassInfo2 is not of this family.
inline constexpr IID IID_IProvideClassInfo = {
    0xB196B283, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IProvideClassInfo2 = {
    0xA6BC3AC0, 0xDBAA, 0x11CE, {0x9D, 0xE3, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
inline constexpr IID IID_IConnectionPointContainer = {
    0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IConnectionPoint = {
    0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IOleControl = {0xB196B288, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IOleControlSite = {
    0xB196B289, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_ISpecifyPropertyPages = {
    0xB196B28B, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IPropertyPageSite = {
    0xB196B28C, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IPropertyPage = {0xB196B28D, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_ICatRegister = ZUN_OLE_GUID(0x0002E012);
// The standard component-category manager, answered without registration.
inline constexpr CLSID CLSID_StdComponentCategoriesMgr = ZUN_OLE_GUID(0x0002E005);
// The dispatch marshaller named by registered dispatch interfaces.
inline constexpr CLSID CLSID_PSDispatch = ZUN_OLE_GUID(0x00020420);

// ---- the class factory -----------------------------------------------------------
struct IClassFactory : IUnknown {
  // A non-null pUnkOuter asks for aggregation: riid must then be IID_IUnknown, and a class that
  // cannot be aggregated answers CLASS_E_NOAGGREGATION. The reference returned in ppvObject
  // belongs to the caller.
  virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
  // Keeps the server loaded while no object of it exists. Each TRUE needs a matching FALSE, or the
  // module is never free to unload.
  virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) = 0;
};
typedef IClassFactory* LPCLASSFACTORY;

// ---- contexts and apartments ------------------------------------------------------
#define CLSCTX_INPROC_SERVER 0x1u
#define CLSCTX_INPROC_HANDLER 0x2u
#define CLSCTX_LOCAL_SERVER 0x4u
#define CLSCTX_REMOTE_SERVER 0x10u
// The contexts are bits and combine: this is 0x3, CLSCTX_SERVER is 0x15 (no handler) and
// CLSCTX_ALL is 0x17.
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

// Zero, so no mask can test for it: it is the absence of COINIT_APARTMENTTHREADED.
#define COINIT_MULTITHREADED 0x0u
#define COINIT_APARTMENTTHREADED 0x2u
#define COINIT_DISABLE_OLE1DDE 0x4u
#define COINIT_SPEED_OVER_MEMORY 0x8u

// Also zero and not testable as a bit. REGCLS_SUSPENDED is a flag to be combined with one of the
// others.
#define REGCLS_SINGLEUSE 0u
#define REGCLS_MULTIPLEUSE 1u
#define REGCLS_MULTI_SEPARATE 2u
#define REGCLS_SUSPENDED 4u

// Left incomplete, since CoGetClassObject takes only a pointer; a caller with no server to name
// passes null.
typedef struct _COSERVERINFO COSERVERINFO;

// ---- calls ------------------------------------------------------------------------
// 38 characters in braces, upper-case hexadecimal; the count written with
// its end, 0 when cchMax is short.
W32API int WINAPI StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);
// The text from the task allocator.
W32API HRESULT WINAPI StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz);
// The caller frees this text with CoTaskMemFree, as it does that of StringFromCLSID and
// ProgIDFromCLSID.
W32API HRESULT WINAPI StringFromIID(REFIID rclsid, LPOLESTR* lplpsz);
// Texts in braces only: CO_E_CLASSSTRING (CO_E_IIDSTRING) for any other.
// CLSIDFromString also takes a ProgID, as on Windows.
W32API HRESULT WINAPI CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid);
W32API HRESULT WINAPI IIDFromString(LPCOLESTR lpsz, LPIID lpiid);
// Takes a ProgID only; a text in braces belongs to CLSIDFromString.
W32API HRESULT WINAPI CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid);
W32API HRESULT WINAPI ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID);

#define MEMCTX_TASK 1u
// The process's task allocator (MEMCTX_TASK), the one SHGetMalloc answers.
W32API HRESULT WINAPI CoGetMalloc(DWORD dwMemContext, LPMALLOC* ppMalloc);
// Memory that crosses an interface and is freed by the other side must come from here, because the
// receiver calls CoTaskMemFree; new or malloc would mix heaps. Null means that the allocation
// failed.
W32API LPVOID WINAPI CoTaskMemAlloc(SIZE_T cb);
// The block may move, so only the returned pointer is valid after success. On failure the answer
// is null and pv still holds the old block, so don't assign the result straight over the only copy
// of pv.
W32API LPVOID WINAPI CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
W32API void WINAPI CoTaskMemFree(LPVOID pv);

// S_OK for the thread's first call, S_FALSE for a nested one. Every model
// gives a single-threaded apartment (docs/com.md).
W32API HRESULT WINAPI CoInitialize(LPVOID pvReserved);
// As every model gives a single-threaded apartment, COINIT_MULTITHREADED does not allow calls from
// other threads: an object stays bound to the thread that made it.
W32API HRESULT WINAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
// Balances one successful initialisation on the same thread. S_FALSE counts as success and needs
// its own call; a failed initialisation must not be balanced.
W32API void WINAPI CoUninitialize(void);
// Pairs with OleUninitialize, not with CoUninitialize.
W32API HRESULT WINAPI OleInitialize(LPVOID pvReserved);
W32API void WINAPI OleUninitialize(void);

// lpdwRegister receives the cookie that CoRevokeClassObject takes; without it the entry cannot be
// withdrawn, so keep it as long as the class is offered.
W32API HRESULT WINAPI CoRegisterClassObject(REFCLSID rclsid, LPUNKNOWN pUnk, DWORD dwClsContext, DWORD flags,
                                            LPDWORD lpdwRegister);
W32API HRESULT WINAPI CoRevokeClassObject(DWORD dwRegister);
// The class object: the table of CoRegisterClassObject, the layer's own
// classes, then HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32.
W32API HRESULT WINAPI CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, COSERVERINFO* pServerInfo, REFIID riid,
                                       LPVOID* ppv);
// Does in one call what CoGetClassObject, IClassFactory::CreateInstance and the release of the
// factory do. To make many objects of one class, hold the factory instead and skip the repeated
// lookup.
W32API HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                                       LPVOID* ppv);
// Releases the modules that CoGetClassObject loaded and whose
// DllCanUnloadNow answers S_OK.
W32API void WINAPI CoFreeUnusedLibraries(void);

// The entries of a module's export table that an in-process server gives.
typedef HRESULT(WINAPI* LPFNGETCLASSOBJECT)(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
// S_FALSE means still in use and is a success code too, so the answer must be compared with S_OK;
// SUCCEEDED would unload a module that has live objects.
typedef HRESULT(WINAPI* LPFNCANUNLOADNOW)(void);
// Fits DllRegisterServer and DllUnregisterServer, which take no arguments. The pointer comes from
// an export lookup that checks no types, so WINAPI has to match the module's own convention.
typedef HRESULT(WINAPI* LPFNREGISTERSERVER)(void);
