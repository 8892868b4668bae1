// The URL download library: a download session (CQWInet) that fetches one
// URL at a time, whole, into one memory buffer; its progress notifier
// (CUraSendStatus); the URL memory-file entries that the file and URL API
// binds at run time; and the process-wide control mode and cache switch.
#pragma once

#include <string>

#include "q9tvura0/q9tvura0.h"
#include "w32base/module_abi.h"
#include "w32base/types.h"

// Exported classes keep default visibility; their members are listed in the
// library's export table.
#define URA1_CLASS __attribute__((visibility("default")))

// The progress message: wParam the notifier's code, lParam the state.
#define URA_PROGRESS_MESSAGE 0x52C
#define URA_PROGRESS_STARTED 1
#define URA_PROGRESS_ENDED 2

// Request flags of CQWInet::Session and the transfers.
#define QW_NO_CACHE 0x0001u
#define QW_SIZE_ONLY 0x0002u
#define QW_FTP_PASSIVE 0x0100u
#define QW_HTTP_POST 0x1000u
#define QW_ENCODE_PARAMS 0x2000u
#define QW_HTTP_CLASSES 0x4000u
#define QW_SECURE 0x8000u

// Results of CQWInet::Session and the transfers (0 or more: the size).
#define QW_HTTP_ERROR (-1)
#define QW_FAILED (-2)
#define QW_BAD_URL (-3)

// Sends the progress message: 1 at construction, 2 at destruction.
class URA1_CLASS CUraSendStatus {
 public:
  CUraSendStatus(HWND window, DWORD code);
  ~CUraSendStatus();
  CUraSendStatus(const CUraSendStatus&) = delete;
  // Copies both fields; sends nothing.
  CUraSendStatus& operator=(const CUraSendStatus& other);
  void SendStatus(LONG state);

 private:
  HWND m_window = nullptr;
  DWORD m_code = 0;
};

// One download session. A session is used by one thread at a time.
class URA1_CLASS CQWInet {
 public:
  explicit CQWInet(HWND parent = nullptr);
  ~CQWInet();
  CQWInet(const CQWInet&) = delete;
  CQWInet& operator=(const CQWInet&) = delete;

  void SetParent(HWND parent);
  void SetProxyname(LPCSTR proxyName);
  void SetProxyname(LPCSTR proxyName, LPCSTR bypassList);
  void SetProxyname(DWORD mode, LPCSTR proxyName, LPCSTR bypassList);
  // Minutes; above 71,582 (the longest whose milliseconds fit in 32 bits) means 0, the default.
  void SetTimeout(DWORD minutes);
  DWORD GetStatusCode();
  DWORD GetLastError();
  // The body of the last request, owned by the session; null when it kept none.
  LPBYTE GetData();
  void InitDataArea();

  LONG Session(LPCSTR url, LPCSTR serverBaseName, DWORD flags, LPCSTR userName, LPCSTR password, LPBYTE* body);
  LONG GetHTTP(LPCSTR server, LPCSTR object, LPCSTR parameters, DWORD parameterLength, WORD port, DWORD flags,
               LPCSTR userName, LPCSTR password);
  LONG GetFTP(LPCSTR server, LPCSTR object, WORD port, DWORD flags, LPCSTR userName, LPCSTR password);
  LONG GetGOPHER(LPCSTR server, LPCSTR object, WORD port, DWORD flags, LPCSTR userName, LPCSTR password);
  LONG GetFILE(LPCSTR path, DWORD flags);

  // Read by the library's own parts.
  const std::string& proxyName() const { return m_proxyName; }
  const std::string& bypassList() const { return m_bypassList; }
  DWORD accessType() const { return m_accessType; }
  DWORD timeout() const { return m_timeout; }

 private:
  struct Prepared;
  void AddParam(std::string& out, const std::string& object, const char* parameters, DWORD parameterLength);
  LONG GetHTTPA(LPCSTR server, LPCSTR object, LPCSTR parameters, DWORD parameterLength, WORD port, DWORD flags,
                LPCSTR userName, LPCSTR password);
  LONG GetHTTPB(LPCSTR server, LPCSTR object, LPCSTR parameters, DWORD parameterLength, WORD port, DWORD flags,
                LPCSTR userName, LPCSTR password);
  bool Prepare(Prepared& p, LPCSTR object, LPCSTR parameters, DWORD parameterLength, DWORD flags, bool plain);
  LONG SendLoop(void* request, const Prepared& p, DWORD flags);
  LONG ReadReply(void* request, DWORD flags, int& readResends, bool& resend);
  bool ParseObject(const std::string& requestUrl, const std::string& server, std::string& object,
                   std::string& parameters);
  std::string ParseFtpFile(const std::string& object);
  // Reads h until a read gives 0 bytes; the result of the transfer.
  LONG CollectBody(void* h, DWORD flags, bool internetHandle);
  // Unwraps the reply envelope of a server operation.
  LONG UnwrapReply(LONG replyLength);
  void FreeBody();
  void StartRequest();
  LONG Fail(DWORD error);

  HWND m_parent = nullptr;
  LPBYTE m_body = nullptr;
  std::string m_proxyName;
  std::string m_bypassList;
  DWORD m_accessType = 0;
  DWORD m_statusCode = 0;
  DWORD m_lastError = 0;
  DWORD m_timeout = 0;
};

// ---- the URL memory-file entries (bound by name by the file and URL API) ----
ZUN_EXPORT INT_PTR UraUrlCreateFile(LPCSTR name, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES sa,
                                    DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile,
                                    UraUrlOptions* options);
ZUN_EXPORT BOOL UraUrlReadFile(INT_PTR file, LPVOID buffer, DWORD count, LPDWORD read);
ZUN_EXPORT BOOL UraUrlCloseHandle(INT_PTR file);
ZUN_EXPORT DWORD UraUrlSetFilePointer(INT_PTR file, LONG distance, PLONG distanceHigh, DWORD moveMethod);
ZUN_EXPORT DWORD UraUrlGetFileSize(INT_PTR file);
ZUN_EXPORT DWORD UraUrlSearchPath(LPCSTR name, DWORD bufferLength, LPSTR buffer, LPSTR* filePart,
                                  UraUrlOptions* options);

// ---- process-wide switches -------------------------------------------------
// Stores the control mode (1: plug-in mode) and returns the value given.
ZUN_EXPORT INT_PTR QWSetCtrlmode(INT_PTR mode);
// Stores the cache switch (0: every plain HTTP transfer bypasses the cache).
ZUN_EXPORT void QWSetUraCache(SHORT cacheSwitch);
