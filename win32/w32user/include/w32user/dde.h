// Dynamic data exchange (the management library's client and server calls)
// between instances of any processes of the home. Each instance has a
// hidden window; a server's registered service names are kept under
// $ZUN_HOME/run/dde, and conversations travel as WM_COPYDATA between the
// instances' windows, so that every callback runs on the thread that made
// its instance.
#pragma once

#include "w32base/types.h"

ZUN_DECLARE_HANDLE(HCONV);
ZUN_DECLARE_HANDLE(HSZ);
ZUN_DECLARE_HANDLE(HDDEDATA);

typedef HDDEDATA(CALLBACK* PFNCALLBACK)(UINT wType, UINT wFmt, HCONV hConv, HSZ hsz1, HSZ hsz2, HDDEDATA hData,
                                        ULONG_PTR dwData1, ULONG_PTR dwData2);

typedef struct tagCONVCONTEXT {
  UINT cb;
  UINT wFlags;
  UINT wCountryID;
  int iCodePage;
  DWORD dwLangID;
  DWORD dwSecurity;
  BYTE qos[12];
} CONVCONTEXT, *PCONVCONTEXT;

#define XCLASS_BOOL 0x1000u
#define XCLASS_DATA 0x2000u
#define XCLASS_FLAGS 0x4000u
#define XCLASS_MASK 0xFC00u
#define XCLASS_NOTIFICATION 0x8000u
#define XTYPF_NOBLOCK 0x0002u
#define XTYP_ERROR (0x0000u | XCLASS_NOTIFICATION | XTYPF_NOBLOCK)
#define XTYP_ADVDATA (0x0010u | XCLASS_FLAGS)
#define XTYP_ADVREQ (0x0020u | XCLASS_DATA | XTYPF_NOBLOCK)
#define XTYP_ADVSTART (0x0030u | XCLASS_BOOL)
#define XTYP_ADVSTOP (0x0040u | XCLASS_NOTIFICATION)
#define XTYP_EXECUTE (0x0050u | XCLASS_FLAGS)
#define XTYP_CONNECT (0x0060u | XCLASS_BOOL | XTYPF_NOBLOCK)
#define XTYP_CONNECT_CONFIRM (0x0070u | XCLASS_NOTIFICATION | XTYPF_NOBLOCK)
#define XTYP_XACT_COMPLETE (0x0080u | XCLASS_NOTIFICATION)
#define XTYP_POKE (0x0090u | XCLASS_FLAGS)
#define XTYP_REGISTER (0x00A0u | XCLASS_NOTIFICATION | XTYPF_NOBLOCK)
#define XTYP_REQUEST (0x00B0u | XCLASS_DATA)
#define XTYP_DISCONNECT (0x00C0u | XCLASS_NOTIFICATION | XTYPF_NOBLOCK)
#define XTYP_UNREGISTER (0x00D0u | XCLASS_NOTIFICATION | XTYPF_NOBLOCK)
#define XTYP_WILDCONNECT (0x00E0u | XCLASS_DATA | XTYPF_NOBLOCK)

#define DMLERR_NO_ERROR 0u
#define DMLERR_ADVACKTIMEOUT 0x4000u
#define DMLERR_BUSY 0x4001u
#define DMLERR_DATAACKTIMEOUT 0x4002u
#define DMLERR_DLL_NOT_INITIALIZED 0x4003u
#define DMLERR_DLL_USAGE 0x4004u
#define DMLERR_EXECACKTIMEOUT 0x4005u
#define DMLERR_INVALIDPARAMETER 0x4006u
#define DMLERR_LOW_MEMORY 0x4007u
#define DMLERR_MEMORY_ERROR 0x4008u
#define DMLERR_NOTPROCESSED 0x4009u
#define DMLERR_NO_CONV_ESTABLISHED 0x400Au
#define DMLERR_POKEACKTIMEOUT 0x400Bu
#define DMLERR_POSTMSG_FAILED 0x400Cu
#define DMLERR_REENTRANCY 0x400Du
#define DMLERR_SERVER_DIED 0x400Eu
#define DMLERR_SYS_ERROR 0x400Fu
#define DMLERR_UNADVACKTIMEOUT 0x4010u
#define DMLERR_UNFOUND_QUEUE_ID 0x4011u

#define DDE_FACK 0x8000u
#define DDE_FBUSY 0x4000u
#define DDE_FNOTPROCESSED 0x0000u

#define APPCLASS_STANDARD 0x00000000u
#define APPCLASS_MONITOR 0x00000001u
#define APPCMD_CLIENTONLY 0x00000010u
#define APPCMD_FILTERINITS 0x00000020u
#define CBF_FAIL_SELFCONNECTIONS 0x00001000u
#define CBF_FAIL_CONNECTIONS 0x00002000u
#define CBF_FAIL_ADVISES 0x00004000u
#define CBF_FAIL_EXECUTES 0x00008000u
#define CBF_FAIL_POKES 0x00010000u
#define CBF_FAIL_REQUESTS 0x00020000u
#define CBF_FAIL_ALLSVRXACTIONS 0x0003F000u
#define CBF_SKIP_CONNECT_CONFIRMS 0x00040000u
#define CBF_SKIP_REGISTRATIONS 0x00080000u
#define CBF_SKIP_UNREGISTRATIONS 0x00100000u
#define CBF_SKIP_DISCONNECTS 0x00200000u
#define CBF_SKIP_ALLNOTIFICATIONS 0x003C0000u

#define DNS_REGISTER 0x0001u
#define DNS_UNREGISTER 0x0002u
#define DNS_FILTERON 0x0004u
#define DNS_FILTEROFF 0x0008u

#define CP_WINANSI 1004
#define CP_WINUNICODE 1200
#define TIMEOUT_ASYNC 0xFFFFFFFFu
#define HDATA_APPOWNED 0x0001u

W32API UINT WINAPI DdeInitializeA(LPDWORD pidInst, PFNCALLBACK pfnCallback, DWORD afCmd, DWORD ulRes);
W32API BOOL WINAPI DdeUninitialize(DWORD idInst);
W32API UINT WINAPI DdeGetLastError(DWORD idInst);
W32API HSZ WINAPI DdeCreateStringHandleA(DWORD idInst, LPCSTR psz, int iCodePage);
W32API BOOL WINAPI DdeFreeStringHandle(DWORD idInst, HSZ hsz);
W32API DWORD WINAPI DdeQueryStringA(DWORD idInst, HSZ hsz, LPSTR psz, DWORD cchMax, int iCodePage);
W32API int WINAPI DdeCmpStringHandles(HSZ hsz1, HSZ hsz2);
// Registers (DNS_REGISTER) or withdraws (DNS_UNREGISTER; a null name: all)
// the instance's service names.
W32API HDDEDATA WINAPI DdeNameService(DWORD idInst, HSZ hsz1, HSZ hsz2, UINT afCmd);
// Finds a server of the service among the processes of the home that takes
// the topic; 0 with DMLERR_NO_CONV_ESTABLISHED when none does.
W32API HCONV WINAPI DdeConnect(DWORD idInst, HSZ hszService, HSZ hszTopic, PCONVCONTEXT pCC);
W32API BOOL WINAPI DdeDisconnect(HCONV hConv);
// XTYP_POKE (the data as bytes, or a data handle when cbData is -1) and
// XTYP_REQUEST, synchronous only (TIMEOUT_ASYNC is refused). A poke answers
// a nonzero handle when the server acknowledged it; a request answers the
// data handle of the server's data.
W32API HDDEDATA WINAPI DdeClientTransaction(LPBYTE pData, DWORD cbData, HCONV hConv, HSZ hszItem, UINT wFmt,
                                            UINT wType, DWORD dwTimeout, LPDWORD pdwResult);
W32API HDDEDATA WINAPI DdeCreateDataHandle(DWORD idInst, LPBYTE pSrc, DWORD cb, DWORD cbOff, HSZ hszItem, UINT wFmt,
                                           UINT afCmd);
W32API DWORD WINAPI DdeGetData(HDDEDATA hData, LPBYTE pDst, DWORD cbMax, DWORD cbOff);
W32API LPBYTE WINAPI DdeAccessData(HDDEDATA hData, LPDWORD pcbDataSize);
W32API BOOL WINAPI DdeUnaccessData(HDDEDATA hData);
W32API BOOL WINAPI DdeFreeDataHandle(HDDEDATA hData);

#define DdeInitialize DdeInitializeA
#define DdeCreateStringHandle DdeCreateStringHandleA
#define DdeQueryString DdeQueryStringA
