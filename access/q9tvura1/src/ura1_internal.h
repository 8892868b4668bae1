// Internals of the URL download library: the process-wide switches, the
// reply envelope and encoded request text, the browser's proxy preferences,
// the window calls bound at run time, and the memory file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "q9tvura1/q9tvura1.h"
#include "w32base/w32base.h"

namespace ura1 {

// ---- switches (settings.cpp) -------------------------------------------------
INT_PTR controlMode();
SHORT cacheSwitch();

// The agent name of every internet session of the library.
inline constexpr const char* kAgent = "DolmWeb Session";
// WinInet's reload and don't-cache flags.
inline constexpr DWORD kNoCacheFlags = 0x84000000u;
inline constexpr DWORD kChunk = 32768;

// ---- server operations (envelope.cpp) -----------------------------------------
inline constexpr const char* kGetFileOperation = "UraGetFile";
inline constexpr const char* kSearchPathOperation = "UraSearchPath";
inline constexpr size_t kEnvelopeSize = 24;
// The longest text whose length the 3-byte header of the encoded form holds.
inline constexpr size_t kLongestEncodable = 0xFFFFFF;

struct Envelope {
  WORD status = 0;
  DWORD errorCode = 0;
  DWORD payloadLength = 0;
};
// Reads the envelope of a reply; false when the reply cannot hold one (under
// 24 bytes, or a payload length beyond the reply's end).
bool readEnvelope(const BYTE* reply, size_t length, Envelope& envelope);
// The encoded form of text (length 0: up to its terminator).
std::string UraEncode64(const char* text, size_t length);

// ---- browser proxy preferences (proxy_prefs.cpp) -----------------------------
// The browser's proxy preferences, read afresh for each plain HTTP transfer
// in plug-in mode.
struct CUraProxyPrefs {
  std::string httpProxy;
  std::string httpProxyPort;
  std::string bypassList;  // converted: every item between two "*"
  int proxyType = 0;
  // 0 on success (also when there is no preference file), else the
  // registry error of the last failed look-up.
  LONG Read();
  // Takes one line of the preference file.
  void TakeLine(const std::string& line);
};
// "a,b" becomes "*a*,*b*"; items are not trimmed.
std::string convertBypassList(const std::string& value);
// Applies the preferences to a session as plug-in mode does.
void applyBrowserProxy(CQWInet& session);

// ---- windows and dialogs, bound at run time (user_calls.cpp) ------------------
// SendMessageA of the window library; 0 when it is not there.
LRESULT sendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Disables the topmost window above window (not the desktop) and enables it
// again when destroyed.
class DisabledTopWindow {
 public:
  explicit DisabledTopWindow(HWND window);
  ~DisabledTopWindow();
  DisabledTopWindow(const DisabledTopWindow&) = delete;
  DisabledTopWindow& operator=(const DisabledTopWindow&) = delete;

 private:
  HWND top_ = nullptr;
};
// The desktop window, or none when the window library is not there.
HWND desktopWindow();
// Asks for a file name with the system's Save As dialog; false when the user
// cancels or no dialog can be shown.
bool askSaveFileName(HWND owner, const std::string& proposed, std::string& chosen);

// ---- memory file (memory_file.cpp) -------------------------------------------
// A byte buffer from the run-time heap with a size, a position and a grow size.
class CMemFile {
 public:
  explicit CMemFile(UINT growBytes = 1024) : m_growBytes(growBytes) {}
  virtual ~CMemFile();
  CMemFile(const CMemFile&) = delete;
  CMemFile& operator=(const CMemFile&) = delete;

  // Takes a buffer from the run-time heap; growBytes 0: the file cannot grow.
  void Attach(BYTE* buffer, size_t size, UINT growBytes);
  BYTE* Detach();
  size_t Read(void* buffer, size_t count);
  // The new position, or -1 for a target before the start.
  long long Seek(long long offset, DWORD from);
  size_t GetLength() const { return m_size; }
  // Empties the file (emptying works also when it cannot grow).
  void Empty() {
    m_size = 0;
    m_position = 0;
  }
  virtual void Close();

 protected:
  BYTE* m_buffer = nullptr;
  size_t m_size = 0;
  size_t m_position = 0;
  UINT m_growBytes;
};

}  // namespace ura1
