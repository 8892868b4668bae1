// The input method: one input context per thread, its states and strings,
// the default handling of the WM_IME_* messages, and the test API that acts
// as the user of the input method.
#include <cstring>
#include <optional>

#include "internal.h"

namespace zun::user {

namespace {

// Contexts are numbered from this base in steps of four, so a handle carries its index and no
// pointer. Because of that a handle can be checked without following it.
constexpr ULONG_PTR kContextBase = 0x00300000;
constexpr ULONG_PTR kContextStep = 4;
// Counted in bytes without the terminator, so a 256-byte buffer holds the longest description that
// can be set.
constexpr size_t kDescriptionLimit = 255;

// The composing flag, not the composition text, tells whether a composition is under way: text may
// be empty while the flag is set. The result stays after the composition ends, because the
// messages that announce it are handled later and read it from here.
struct Context {
  DWORD threadId = 0;
  bool open = false;
  // Hiragana with roman input: a Japanese input method's mode when it opens.
  DWORD conversion = IME_CMODE_NATIVE | IME_CMODE_FULLSHAPE | IME_CMODE_ROMAN;
  DWORD sentence = IME_SMODE_PHRASEPREDICT;
  COMPOSITIONFORM window{};
  LOGFONTA font{};
  bool composing = false;
  std::string composition;  // code page 932
  std::string result;
  // Holds the last key given to imeDeliverKey, and VK_PROCESSKEY until there is one.
  UINT processedKey = VK_PROCESSKEY;
};

// The mutex guards every field. Entries are appended and not removed here, so an index stays valid
// after the lock is given back. A reference or pointer to an entry does not, since growth of the
// vector can move it.
struct Contexts {
  std::mutex mutex;
  std::vector<Context> byIndex;
  std::string description = "ZUN Japanese Input";
  ZUNIMEESCAPEPROC escapeProc = nullptr;  // the private escapes' handler of the test API
};

Contexts& contexts() {
  static Contexts c;
  return c;
}

// Index 0 gives 0x00300000 and index 3 gives 0x0030000C; contextOf does the reverse.
HIMC handleOf(size_t index) { return reinterpret_cast<HIMC>(kContextBase + index * kContextStep); }

// Under the contexts' lock: the context of a thread, made on first use.
size_t contextIndexOfThread(DWORD threadId) {
  auto& all = contexts().byIndex;
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].threadId == threadId) return i;
  }
  // This can move the existing contexts, so no reference to one may be held across a call of this
  // function.
  all.push_back(Context{});
  all.back().threadId = threadId;
  return all.size() - 1;
}

// Under the contexts' lock: the context a handle names, or null.
Context* contextOf(HIMC himc) {
  const ULONG_PTR v = reinterpret_cast<ULONG_PTR>(himc);
  // The comparison with the base comes first, so the subtraction cannot wrap. 0x00300008 is index
  // 2, while 0x00300006 leaves a remainder of 2 and names no context.
  if (v < kContextBase || (v - kContextBase) % kContextStep != 0) return nullptr;
  const size_t index = (v - kContextBase) / kContextStep;
  auto& all = contexts().byIndex;
  return index < all.size() ? &all[index] : nullptr;
}

// Answers 0 for an unknown window and for one without a queue, such as the roots. It takes the
// windows' lock itself and gives it back on return, so callers take the contexts' lock only
// afterwards and the two are not nested.
DWORD threadOfWindow(HWND hwnd) {
  Lock lock(state().mutex);
  Window* w = findWindowQuiet(hwnd);
  return w && w->queue ? w->queue->threadId : 0;
}

// The focus window of a thread, which the input method tells of changes.
HWND focusOfThread(DWORD threadId) {
  Lock lock(state().mutex);
  auto it = state().queues.find(threadId);
  // Threads joined by AttachThreadInput share this input state, so the focus window may belong to
  // another thread than the one asked for.
  return it != state().queues.end() ? it->second->in->focus : nullptr;
}

// The send waits for the window procedure, which may call the Imm functions and so need the
// contexts' lock. Call this with neither lock held. Without a focus window nothing is sent.
void notifyFocus(DWORD threadId, WPARAM what) {
  if (HWND focus = focusOfThread(threadId)) SendMessageA(focus, WM_IME_NOTIFY, what, 0);
}

// Runs f on the context while the lock is held, and passes on its answer. A bad handle gives the
// zero value of f's return type, which is FALSE for a BOOL. The mutex is not recursive, so f must
// not call anything that takes it again, nor keep the reference it gets.
template <class F>
auto withContext(HIMC himc, F f) -> decltype(f(std::declval<Context&>())) {
  std::lock_guard<std::mutex> lock(contexts().mutex);
  Context* c = contextOf(himc);
  if (!c) {
    SetLastError(ERROR_INVALID_HANDLE);
    return {};
  }
  return f(*c);
}

// Changes a context under the lock, then tells the focus window of the
// context's thread (outside the lock) with the notification.
template <class F>
BOOL changeAndNotify(HIMC himc, WPARAM notification, F change) {
  DWORD thread = 0;
  const BOOL ok = withContext(himc, [&](Context& c) {
    change(c);
    // The thread is copied out because the context may not be touched once the lock is gone.
    thread = c.threadId;
    return TRUE;
  });
  if (ok) notifyFocus(thread, notification);
  return ok;
}

// Copies one record of a context to the caller's.
template <class T>
BOOL copyRecordOut(HIMC himc, T* out, T Context::*record) {
  if (!out) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  return withContext(himc, [&](Context& c) {
    *out = c.*record;
    return TRUE;
  });
}

// Without a buffer or size it answers the full length in bytes, otherwise the number of bytes
// copied. No terminator is written: 6 stored bytes and a size of 4 copy 4 and answer 4.
LONG copyString(const std::string& bytes, LPVOID buffer, DWORD size) {
  if (!buffer || size == 0) return static_cast<LONG>(bytes.size());
  const DWORD n = std::min<DWORD>(size, static_cast<DWORD>(bytes.size()));
  memcpy(buffer, bytes.data(), n);
  return static_cast<LONG>(n);
}

// Lays the UTF-16 units out as plain bytes so that copyString can count them: 3 units become 6
// bytes.
std::string wideBytes(const std::string& ansi) {
  const std::u16string w = wideFromAnsi(ansi);
  return std::string(reinterpret_cast<const char*>(w.data()), w.size() * sizeof(char16_t));
}

// The reading strings are answered with the same text as the strings themselves. The pointer leads
// into the context, so it is good only while the lock is held.
const std::string* stringOf(const Context& c, DWORD index) {
  if (index == GCS_COMPSTR || index == GCS_COMPREADSTR) return &c.composition;
  if (index == GCS_RESULTSTR || index == GCS_RESULTREADSTR) return &c.result;
  return nullptr;
}

// The first character of a code page 932 text as WM_IME_COMPOSITION's
// wParam carries it: the double-byte code for an A window, UTF-16 for a W one.
WPARAM firstCharacter(const std::string& text, bool unicode) {
  if (text.empty()) return 0;
  const BYTE lead = static_cast<BYTE>(text[0]);
  // A lead byte with nothing after it counts as a single byte. For the bytes 0x82 0xA0 an A window
  // gets 0x82A0 and a W window gets 0x3042.
  const bool dbcs = IsDBCSLeadByte(lead) && text.size() > 1;
  if (unicode) {
    const std::u16string w = wideFromAnsi(text.substr(0, dbcs ? 2 : 1));
    return w.empty() ? 0 : w[0];
  }
  return dbcs ? (static_cast<WPARAM>(lead) << 8 | static_cast<BYTE>(text[1])) : lead;
}

// Queues the messages as input of the focus window, in order. Returns the
// thread of that window, or 0 when no window takes keyboard input.
DWORD queueForFocus(std::initializer_list<std::pair<UINT, LPARAM>> messages, const std::string& text) {
  State& s = state();
  Lock lock(s.mutex);
  HWND hwnd = nullptr;
  bool noFocus = false;
  auto q = keyboardTarget(hwnd, noFocus);
  if (!q) return 0;
  Window* w = findWindowQuiet(hwnd);
  const bool unicode = w && w->unicode;
  // The whole series goes in under one hold of the lock, so input from another thread cannot land
  // between its messages.
  for (const auto& [msg, lp] : messages) {
    QueuedMessage m;
    WPARAM wp = 0;
    if (msg == WM_IME_COMPOSITION) wp = firstCharacter(text, unicode);
    // The window sees only that the input method took a key; which key it was is kept in the
    // context for ImmGetVirtualKey.
    if (msg == WM_KEYDOWN) wp = VK_PROCESSKEY;
    m.msg = {hwnd, msg, wp, lp, tickCount(), s.cursor};
    m.unicode = unicode;
    q->input.push_back(m);
  }
  wakeQueue(*q);
  return q->threadId;
}

// The context of the thread whose focus window takes keyboard input.
size_t focusContextIndex() {
  DWORD thread = 0;
  {
    Lock lock(state().mutex);
    HWND hwnd = nullptr;
    bool noFocus = false;
    auto q = keyboardTarget(hwnd, noFocus);
    // With no keyboard target the calling thread's context stands in, so there is a context to
    // change even when no message can be queued.
    thread = q ? q->threadId : currentThreadId();
  }
  std::lock_guard<std::mutex> lock(contexts().mutex);
  return contextIndexOfThread(thread);
}

// Changes the context of the focus window's thread while its input method
// is open. Returns whether a composition starts with the change (none was
// under way), or nullopt with ERROR_NOT_READY when the input method is closed.
template <class F>
std::optional<bool> changeOpenFocusContext(F change) {
  // Must come before the lock below, since it takes the same mutex itself.
  const size_t index = focusContextIndex();
  std::lock_guard<std::mutex> lock(contexts().mutex);
  Context& c = contexts().byIndex[index];
  if (!c.open) {
    SetLastError(ERROR_NOT_READY);
    return std::nullopt;
  }
  // Read before the change runs, because the change sets composing.
  const bool starting = !c.composing;
  change(c);
  return starting;
}

}  // namespace

// Sends one WM_IME_CHAR for each character of the stored result and waits for each. It works on a
// copy, so the lock is free while the window procedure runs and may call back into the Imm
// functions.
void imeSendResultCharacters(HWND hwnd, bool unicode) {
  const DWORD thread = threadOfWindow(hwnd);
  if (!thread) return;
  std::string result;
  {
    std::lock_guard<std::mutex> lock(contexts().mutex);
    result = contexts().byIndex[contextIndexOfThread(thread)].result;
  }
  for (size_t i = 0; i < result.size();) {
    // The bytes 0x82 0xA0 0x41 go out as a pair and then a single. A lead byte at the very end
    // goes alone, so the loop moves on by at least one byte each time.
    const bool dbcs = IsDBCSLeadByte(static_cast<BYTE>(result[i])) && i + 1 < result.size();
    const std::string one = result.substr(i, dbcs ? 2 : 1);
    sendMessage(hwnd, WM_IME_CHAR, firstCharacter(one, unicode), 1, unicode, 0, INFINITE, nullptr);
    i += one.size();
  }
}

BOOL imeDeliverResult(const std::string& text) {
  // Text committed by an outside input method: the context counts as open
  // for its delivery, whatever the layer's open status.
  const size_t index = focusContextIndex();
  bool starting = false;
  {
    std::lock_guard<std::mutex> lock(contexts().mutex);
    Context& c = contexts().byIndex[index];
    starting = !c.composing;
    c.composing = false;
    c.composition.clear();
    // Stored before the messages are queued, so that a window reading the result on
    // WM_IME_COMPOSITION finds this text.
    c.result = text;
  }
  const LPARAM result = GCS_RESULTSTR | GCS_RESULTREADSTR;
  // A composition under way has had its WM_IME_STARTCOMPOSITION already; without one the full
  // start, result and end series is queued.
  if (starting) {
    return queueForFocus({{WM_IME_STARTCOMPOSITION, 0}, {WM_IME_COMPOSITION, result}, {WM_IME_ENDCOMPOSITION, 0}},
                         text) != 0;
  }
  return queueForFocus({{WM_IME_COMPOSITION, result}, {WM_IME_ENDCOMPOSITION, 0}}, text) != 0;
}

// Copies what it needs under each lock in turn, then converts to screen coordinates with none
// held. On false there is no place to show the preedit, and spot may have been written.
bool imeSpotOnScreen(POINT& spot) {
  HWND focus = nullptr;
  POINT caret{};
  HWND caretOwner = nullptr;
  DWORD thread = 0;
  {
    Lock lock(state().mutex);
    bool noFocus = false;
    auto q = keyboardTarget(focus, noFocus);
    if (!q || !focus) return false;
    thread = q->threadId;
    caretOwner = q->in->caret.owner;
    caret = q->in->caret.pos;
  }
  COMPOSITIONFORM form{};
  {
    std::lock_guard<std::mutex> lock(contexts().mutex);
    form = contexts().byIndex[contextIndexOfThread(thread)].window;
  }
  // A context whose composition window was never set has style 0 and falls through to the caret.
  if (form.dwStyle & (CFS_POINT | CFS_RECT | CFS_FORCE_POSITION)) {
    spot = form.ptCurrentPos;
    return ClientToScreen(focus, &spot) != FALSE;
  }
  if (!caretOwner) return false;
  spot = caret;
  // The caret's position is relative to its owner, which need not be the focus window, so the
  // owner does the conversion.
  return ClientToScreen(caretOwner, &spot) != FALSE;
}

BOOL imeDeliverKey(UINT vk) {
  // Accepts 1 to 0xFE.
  if (vk == 0 || vk > 0xFE) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  const size_t index = focusContextIndex();
  {
    std::lock_guard<std::mutex> lock(contexts().mutex);
    // Kept before the key message is queued, so the window can ask for it as soon as the message
    // arrives.
    contexts().byIndex[index].processedKey = vk;
  }
  return queueForFocus({{WM_KEYDOWN, 1}}, std::string()) != 0;
}

void imePostCharacter(HWND hwnd, WPARAM wp, LPARAM lp, bool unicode) {
  if (!unicode && wp > 0xFF) {
    // A double-byte character reaches an A window as two WM_CHAR, lead first.
    postMessage(hwnd, WM_CHAR, (wp >> 8) & 0xFF, lp, false);
    // Character 0x82A0 arrives as 0x82 and then 0xA0; the receiver can join them only in this
    // order.
    postMessage(hwnd, WM_CHAR, wp & 0xFF, lp, false);
    return;
  }
  postMessage(hwnd, WM_CHAR, wp, lp, unicode);
}

}  // namespace zun::user

using namespace zun::user;

// All windows of a thread get the same handle, and the context is made at the first request.
W32API HIMC WINAPI ImmGetContext(HWND hWnd) {
  const DWORD thread = threadOfWindow(hWnd);
  if (!thread) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(contexts().mutex);
  return handleOf(contextIndexOfThread(thread));
}

// Only checks the handle. Nothing is counted, and the context lives on with its state.
W32API BOOL WINAPI ImmReleaseContext(HWND, HIMC hIMC) {
  return withContext(hIMC, [](Context&) { return TRUE; });
}

W32API BOOL WINAPI ImmGetOpenStatus(HIMC hIMC) {
  return withContext(hIMC, [](Context& c) { return c.open ? TRUE : FALSE; });
}

W32API BOOL WINAPI ImmSetOpenStatus(HIMC hIMC, BOOL fOpen) {
  DWORD thread = 0;
  bool changed = false;
  const BOOL ok = withContext(hIMC, [&](Context& c) {
    // Compared before the new value is stored. Any nonzero fOpen counts as open, so 1 followed by
    // 2 is no change and sends no notification.
    changed = c.open != (fOpen != FALSE);
    c.open = fOpen != FALSE;
    // Closing ends a composition under way without a result.
    if (!c.open) {
      c.composing = false;
      c.composition.clear();
    }
    thread = c.threadId;
    return TRUE;
  });
  if (ok && changed) notifyFocus(thread, IMN_SETOPENSTATUS);
  return ok;
}

// Either pointer may be null when the caller wants only the other value.
W32API BOOL WINAPI ImmGetConversionStatus(HIMC hIMC, LPDWORD lpfdwConversion, LPDWORD lpfdwSentence) {
  return withContext(hIMC, [&](Context& c) {
    if (lpfdwConversion) *lpfdwConversion = c.conversion;
    if (lpfdwSentence) *lpfdwSentence = c.sentence;
    return TRUE;
  });
}

W32API BOOL WINAPI ImmSetConversionStatus(HIMC hIMC, DWORD fdwConversion, DWORD fdwSentence) {
  DWORD thread = 0;
  bool conversionChanged = false;
  bool sentenceChanged = false;
  const BOOL ok = withContext(hIMC, [&](Context& c) {
    conversionChanged = c.conversion != fdwConversion;
    sentenceChanged = c.sentence != fdwSentence;
    c.conversion = fdwConversion;
    c.sentence = fdwSentence;
    thread = c.threadId;
    return TRUE;
  });
  // Both values are stored before the first notification, so a window that reads the status while
  // handling it sees the new pair.
  if (ok && conversionChanged) notifyFocus(thread, IMN_SETCONVERSIONMODE);
  if (ok && sentenceChanged) notifyFocus(thread, IMN_SETSENTENCEMODE);
  return ok;
}

W32API LONG WINAPI ImmGetCompositionStringA(HIMC hIMC, DWORD dwIndex, LPVOID lpBuf, DWORD dwBufLen) {
  std::lock_guard<std::mutex> lock(contexts().mutex);
  const Context* c = contextOf(hIMC);
  // The lookup is done by hand here because withContext would answer 0, which a caller would take
  // for an empty string.
  if (!c) return IMM_ERROR_GENERAL;
  const std::string* s = stringOf(*c, dwIndex);
  return s ? copyString(*s, lpBuf, dwBufLen) : IMM_ERROR_GENERAL;
}

W32API LONG WINAPI ImmGetCompositionStringW(HIMC hIMC, DWORD dwIndex, LPVOID lpBuf, DWORD dwBufLen) {
  std::lock_guard<std::mutex> lock(contexts().mutex);
  const Context* c = contextOf(hIMC);
  if (!c) return IMM_ERROR_GENERAL;
  const std::string* s = stringOf(*c, dwIndex);
  if (!s) return IMM_ERROR_GENERAL;
  // Whole UTF-16 units only.
  return copyString(wideBytes(*s), lpBuf, dwBufLen & ~1u);
}

W32API BOOL WINAPI ImmSetCompositionWindow(HIMC hIMC, LPCOMPOSITIONFORM lpCompForm) {
  if (!lpCompForm) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  return changeAndNotify(hIMC, IMN_SETCOMPOSITIONWINDOW, [&](Context& c) { c.window = *lpCompForm; });
}

W32API BOOL WINAPI ImmGetCompositionWindow(HIMC hIMC, LPCOMPOSITIONFORM lpCompForm) {
  return copyRecordOut(hIMC, lpCompForm, &Context::window);
}

W32API BOOL WINAPI ImmSetCompositionFontA(HIMC hIMC, LPLOGFONTA lplf) {
  if (!lplf) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  return changeAndNotify(hIMC, IMN_SETCOMPOSITIONFONT, [&](Context& c) {
    c.font = *lplf;
    // The caller's face name may fill the whole array, so the last byte is made the terminator.
    c.font.lfFaceName[sizeof c.font.lfFaceName - 1] = 0;
  });
}

W32API BOOL WINAPI ImmGetCompositionFontA(HIMC hIMC, LPLOGFONTA lplf) {
  return copyRecordOut(hIMC, lplf, &Context::font);
}

W32API BOOL WINAPI ImmNotifyIME(HIMC hIMC, DWORD dwAction, DWORD dwIndex, DWORD) {
  if (dwAction != NI_COMPOSITIONSTR || (dwIndex != CPS_COMPLETE && dwIndex != CPS_CANCEL)) return FALSE;
  bool wasComposing = false;
  std::string completed;
  const BOOL ok = withContext(hIMC, [&](Context& c) {
    wasComposing = c.composing;
    // With no composition under way, completing leaves the earlier result as it was.
    if (dwIndex == CPS_COMPLETE && c.composing) {
      c.result = c.composition;
      completed = c.result;
    }
    c.composing = false;
    c.composition.clear();
    return TRUE;
  });
  // Without a composition there is nothing to announce, and a valid handle still answers TRUE.
  if (!ok || !wasComposing) return ok;
  if (dwIndex == CPS_COMPLETE) {
    queueForFocus({{WM_IME_COMPOSITION, GCS_RESULTSTR | GCS_RESULTREADSTR}, {WM_IME_ENDCOMPOSITION, 0}}, completed);
  } else {
    // A cancelled composition is announced with no flags and no character, then ended.
    queueForFocus({{WM_IME_COMPOSITION, 0}, {WM_IME_ENDCOMPOSITION, 0}}, std::string());
  }
  return TRUE;
}

W32API UINT WINAPI ImmGetVirtualKey(HWND hWnd) {
  const DWORD thread = threadOfWindow(hWnd);
  if (!thread) return VK_PROCESSKEY;
  std::lock_guard<std::mutex> lock(contexts().mutex);
  return contexts().byIndex[contextIndexOfThread(thread)].processedKey;
}

W32API BOOL WINAPI ImmIsIME(HKL hKL) {
  // Layouts with an input method have 0xE in the top nibble of their handle.
  const ULONG_PTR layout = reinterpret_cast<ULONG_PTR>(hKL);
  std::lock_guard<std::mutex> lock(contexts().mutex);
  // For the layout 0xE0010411 the shift leaves 0xE. The mask drops the upper bits of a 64-bit
  // handle that was sign-extended. An empty description means no layout has an input method.
  return ((layout >> 28) & 0xF) == 0xE && !contexts().description.empty();
}

W32API UINT WINAPI ImmGetDescriptionA(HKL hKL, LPSTR lpszDescription, UINT uBufLen) {
  // ImmIsIME takes the contexts' lock itself, so it has to finish before the lock below is taken.
  if (!ImmIsIME(hKL)) return 0;
  std::lock_guard<std::mutex> lock(contexts().mutex);
  const std::string& d = contexts().description;
  if (!lpszDescription || uBufLen == 0) return static_cast<UINT>(d.size());
  // A size of 0 has returned above, so the subtraction cannot wrap. For the 18-byte default
  // description, a size of 10 copies 9 bytes and the terminator and answers 9.
  const UINT n = std::min<UINT>(uBufLen - 1, static_cast<UINT>(d.size()));
  memcpy(lpszDescription, d.data(), n);
  lpszDescription[n] = 0;
  return n;
}

W32API LRESULT WINAPI ImmEscapeA(HKL hKL, HIMC hIMC, UINT uEscape, LPVOID lpData) {
  if (uEscape < IME_ESC_PRIVATE_FIRST || uEscape > IME_ESC_PRIVATE_LAST || !ImmIsIME(hKL)) return 0;
  ZUNIMEESCAPEPROC proc = nullptr;
  {
    std::lock_guard<std::mutex> lock(contexts().mutex);
    if (!contextOf(hIMC)) return 0;
    // Only the pointer is taken under the lock; the handler runs without it and may call the Imm
    // functions.
    proc = contexts().escapeProc;
  }
  return proc ? proc(hKL, hIMC, uEscape, lpData) : 0;
}

W32API BOOL WINAPI IMPGetIMEA(HWND, LPVOID) { return FALSE; }

W32API LRESULT WINAPI SendIMEMessageExA(HWND, LPARAM) { return 0; }

W32API BOOL WINAPI WINNLSEnableIME(HWND, BOOL) { return FALSE; }

// A null description empties the text, which makes ImmIsIME answer FALSE for every layout.
W32API void ZunTestSetImeDescription(LPCSTR description) {
  std::lock_guard<std::mutex> lock(contexts().mutex);
  contexts().description = description ? std::string(description).substr(0, kDescriptionLimit) : std::string();
}

// Answers the handler it replaces, so a test can put it back; null removes the handler.
W32API ZUNIMEESCAPEPROC ZunTestSetImeEscapeProc(ZUNIMEESCAPEPROC proc) {
  std::lock_guard<std::mutex> lock(contexts().mutex);
  ZUNIMEESCAPEPROC previous = contexts().escapeProc;
  contexts().escapeProc = proc;
  return previous;
}

// The text replaces the whole composition, it is not appended. Only the first call of a
// composition queues WM_IME_STARTCOMPOSITION. TRUE means that the context was changed, even if no
// window took the messages.
W32API BOOL ZunTestImeCompose(LPCSTR text) {
  if (!text) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  const std::optional<bool> starting = changeOpenFocusContext([&](Context& c) {
    c.composing = true;
    c.composition = text;
  });
  if (!starting) return FALSE;
  if (*starting) {
    queueForFocus({{WM_IME_STARTCOMPOSITION, 0}, {WM_IME_COMPOSITION, GCS_COMPSTR | GCS_COMPREADSTR | GCS_CURSORPOS}},
                  text);
  } else {
    queueForFocus({{WM_IME_COMPOSITION, GCS_COMPSTR | GCS_COMPREADSTR | GCS_CURSORPOS}}, text);
  }
  return TRUE;
}

// Unlike imeDeliverResult this needs the input method open, and fails with ERROR_NOT_READY
// otherwise. It ends a composition under way, or queues a complete one when there is none.
W32API BOOL ZunTestImeResult(LPCSTR text) {
  if (!text) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  const std::optional<bool> starting = changeOpenFocusContext([&](Context& c) {
    c.composing = false;
    c.composition.clear();
    c.result = text;
  });
  if (!starting) return FALSE;
  const LPARAM result = GCS_RESULTSTR | GCS_RESULTREADSTR;
  if (*starting) {
    queueForFocus({{WM_IME_STARTCOMPOSITION, 0}, {WM_IME_COMPOSITION, result}, {WM_IME_ENDCOMPOSITION, 0}}, text);
  } else {
    queueForFocus({{WM_IME_COMPOSITION, result}, {WM_IME_ENDCOMPOSITION, 0}}, text);
  }
  return TRUE;
}

W32API BOOL ZunTestImeKey(UINT vk) { return imeDeliverKey(vk); }
