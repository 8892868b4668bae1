// The per-thread message queues: sending (direct on the owning thread,
// through the owner's queue from another thread), posting, retrieval in
// Windows' order (sent, posted, input, quit, paint, timers), dispatching,
// and the conversion of text messages between the A and W forms.
#include <algorithm>
#include <cstring>

#include "internal.h"
#include "w32base/testapi.h"

namespace zun::user {

namespace {

// Carries window messages between callers, threads and window procedures. A message for a window
// on the calling thread runs at once through callProc and callProcWith, which adapt text to the
// procedure's form; one for another thread becomes a SentMessage in that thread's queue, and the
// sender sleeps until it is marked done. Retrieval goes through takeMessage, which first runs the
// waiting sent messages and then picks one message for getMessage or peekMessage to hand out,
// later passed to dispatch. Queues, windows and timers are shared under state().mutex, which is
// released around window procedures because these call back into the same functions.
constexpr auto kHungAfter = std::chrono::milliseconds(5000);
// How long a waiting queue sleeps at most while timers are pending: the test
// clock may jump without waking anyone.
constexpr auto kTimerSlice = std::chrono::milliseconds(5);

// These messages hold a character code in wParam, so the code itself has to be converted between
// the A and W forms rather than a string behind lParam.
bool isCharMessage(UINT msg) {
  return msg == WM_CHAR || msg == WM_SYSCHAR || msg == WM_DEADCHAR || msg == WM_SYSDEADCHAR;
}

// Copies text into a buffer of size units, cut so that a double-byte
// character is never split; returns the units copied.
size_t copyAnsiCut(const std::string& text, char* buffer, size_t size) {
  // A null or empty buffer receives nothing, not even the terminator, since there is no room for
  // one.
  if (!buffer || size == 0) return 0;
  size_t cut = 0;
  while (cut < text.size()) {
    const size_t step = IsDBCSLeadByte(static_cast<BYTE>(text[cut])) ? 2 : 1;
    // One unit stays reserved for the terminator. With two double-byte characters (4 bytes) and
    // size 4, the first fits (2 <= 3), the second would need 4 and is dropped, so 2 bytes and a
    // terminator are written.
    if (cut + step > size - 1) break;
    cut += step;
  }
  std::memcpy(buffer, text.data(), cut);
  buffer[cut] = '\0';
  return cut;
}

size_t copyWideCut(const std::u16string& text, WCHAR* buffer, size_t size) {
  if (!buffer || size == 0) return 0;
  // The size counts the terminator: ten units of text into a buffer of 4 copies 3 and ends it with
  // a zero.
  const size_t n = std::min(text.size(), size - 1);
  std::copy_n(text.data(), n, buffer);
  buffer[n] = u'\0';
  return n;
}

// The procedure's text through WM_GETTEXT in its own form.
std::u16string textThrough(WNDPROC proc, bool procUnicode, HWND hwnd) {
  // Asks for the length first to size the buffer. A negative answer counts as zero, so there is
  // still room for the terminator.
  const LRESULT length = proc(hwnd, WM_GETTEXTLENGTH, 0, 0);
  const size_t size = static_cast<size_t>(std::max<LRESULT>(length, 0)) + 1;
  if (procUnicode) {
    std::u16string buffer(size, u'\0');
    const LRESULT n = proc(hwnd, WM_GETTEXT, size, reinterpret_cast<LPARAM>(buffer.data()));
    // The procedure's count is not taken at its word: it is held between 0 and size - 1, so a
    // negative or too large answer cannot stretch the text past what was allotted.
    buffer.resize(static_cast<size_t>(std::clamp<LRESULT>(n, 0, static_cast<LRESULT>(size - 1))));
    return buffer;
  }
  std::string buffer(size, '\0');
  const LRESULT n = proc(hwnd, WM_GETTEXT, size, reinterpret_cast<LPARAM>(buffer.data()));
  buffer.resize(static_cast<size_t>(std::clamp<LRESULT>(n, 0, static_cast<LRESULT>(size - 1))));
  return wideFromAnsi(buffer);
}

// Builds the creation structure in the other form. The result points into the strings passed by
// reference, so the caller must keep them alive and unchanged for as long as the structure is in
// use. Only the pair of strings for the target form is filled.
template <class From, class To>
To convertCreateStruct(const From& from, std::u16string& wideName, std::u16string& wideClass, std::string& ansiName,
                       std::string& ansiClass) {
  To to{};
  to.lpCreateParams = from.lpCreateParams;
  to.hInstance = from.hInstance;
  to.hMenu = from.hMenu;
  to.hwndParent = from.hwndParent;
  to.cy = from.cy;
  to.cx = from.cx;
  to.y = from.y;
  to.x = from.x;
  to.style = from.style;
  to.dwExStyle = from.dwExStyle;
  if constexpr (std::is_same_v<To, CREATESTRUCTW>) {
    wideName = from.lpszName ? wideFromAnsi(from.lpszName) : std::u16string();
    // A null name stays null instead of becoming an empty string, so the procedure can still tell
    // the two apart.
    to.lpszName = from.lpszName ? wideName.c_str() : nullptr;
    // A class given as an atom is a small number in a pointer's place, not a string; reading it as
    // text would access an invalid address, so it is passed on unchanged.
    if (isAtomName(from.lpszClass)) {
      to.lpszClass = reinterpret_cast<LPCWSTR>(from.lpszClass);
    } else {
      wideClass = wideFromAnsi(from.lpszClass);
      to.lpszClass = wideClass.c_str();
    }
  } else {
    ansiName = from.lpszName ? ansiFromWide(from.lpszName) : std::string();
    to.lpszName = from.lpszName ? ansiName.c_str() : nullptr;
    if (isAtomName(from.lpszClass)) {
      to.lpszClass = reinterpret_cast<LPCSTR>(from.lpszClass);
    } else {
      ansiClass = ansiFromWide(from.lpszClass);
      to.lpszClass = ansiClass.c_str();
    }
  }
  return to;
}

// A character message from the A form to a W procedure: a lead byte waits
// in the window for its trail byte, then both go as one UTF-16 character.
LRESULT charToWide(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  const BYTE byte = static_cast<BYTE>(wp & 0xFF);
  std::string bytes;
  {
    Lock lock(state().mutex);
    Window* w = findWindowQuiet(hwnd);
    // A stored lead byte takes the next byte as its trail whatever that byte is, so this test must
    // come before the lead byte test: a trail byte may itself lie in the lead byte range. In code
    // page 932, 0x82 followed by 0xA0 arrives as two messages and leaves as the single character
    // U+3042.
    if (w && w->pendingLead) {
      bytes = {static_cast<char>(w->pendingLead), static_cast<char>(byte)};
      w->pendingLead = 0;
    } else if (IsDBCSLeadByte(byte)) {
      if (w) w->pendingLead = byte;
      // The procedure is not called for a lead byte alone; the caller gets 0 and the character
      // goes out with the next message.
      return 0;
    } else {
      bytes = std::string(1, static_cast<char>(byte));
    }
  }
  // The conversion and the call happen after the lock's scope has closed, since the procedure may
  // send messages that need the same lock.
  const std::u16string wide = wideFromAnsi(bytes);
  return wide.empty() ? 0 : proc(hwnd, msg, wide[0], lp);
}

// A character message from the W form to an A procedure: a double-byte
// character goes as two messages, lead byte first.
LRESULT charToAnsi(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  const std::u16string wide(1, static_cast<char16_t>(wp & 0xFFFF));
  const std::string bytes = ansiFromWide(wide);
  LRESULT result = 0;
  // With two bytes the procedure runs twice, and the caller receives the answer to the second
  // call. If the conversion gives no bytes, the procedure is not called and the result is 0.
  for (char c : bytes) result = proc(hwnd, msg, static_cast<BYTE>(c), lp);
  return result;
}

}  // namespace

namespace {

// An item text of a list or combo box between a caller and a procedure of
// the other form: texts going in are converted; texts coming out are read
// in the procedure's form and handed back in the caller's.
LRESULT listStringThrough(WNDPROC proc, bool procUnicode, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool unicode) {
  const bool out = msg == LB_GETTEXT || msg == CB_GETLBTEXT;
  const bool length = msg == LB_GETTEXTLEN || msg == CB_GETLBTEXTLEN;
  if (!out && !length) {
    // What remains here are texts going in. A null pointer has nothing to convert and goes through
    // as it is.
    if (!lp) return proc(hwnd, msg, wp, lp);
    if (unicode) {
      const std::string text = ansiFromWide(reinterpret_cast<LPCWSTR>(lp));
      return proc(hwnd, msg, wp, reinterpret_cast<LPARAM>(text.c_str()));
    }
    const std::u16string text = wideFromAnsi(reinterpret_cast<LPCSTR>(lp));
    return proc(hwnd, msg, wp, reinterpret_cast<LPARAM>(text.c_str()));
  }
  const UINT lengthMsg = (msg == LB_GETTEXT || msg == LB_GETTEXTLEN) ? LB_GETTEXTLEN : CB_GETLBTEXTLEN;
  const UINT textMsg = lengthMsg == LB_GETTEXTLEN ? LB_GETTEXT : CB_GETLBTEXT;
  // The length is asked in the procedure's own units, which is what its buffer must be sized by. A
  // negative answer, such as LB_ERR for a bad index, goes back to the caller as it is.
  const LRESULT n = proc(hwnd, lengthMsg, wp, 0);
  if (n < 0) return n;
  // The text is fetched even when only its length was asked for, because the count differs between
  // the forms: a double-byte character is one UTF-16 unit but two bytes.
  std::u16string text;
  if (procUnicode) {
    std::u16string buffer(static_cast<size_t>(n) + 1, u'\0');
    proc(hwnd, textMsg, wp, reinterpret_cast<LPARAM>(buffer.data()));
    text = buffer.substr(0, static_cast<size_t>(n));
  } else {
    std::string buffer(static_cast<size_t>(n) + 1, '\0');
    proc(hwnd, textMsg, wp, reinterpret_cast<LPARAM>(buffer.data()));
    text = wideFromAnsi(buffer.substr(0, static_cast<size_t>(n)));
  }
  if (unicode) {
    // The message carries no buffer size, so the caller's buffer must have room for the whole
    // converted text and its terminator.
    if (out && lp) {
      auto* dest = reinterpret_cast<char16_t*>(lp);
      std::copy(text.begin(), text.end(), dest);
      dest[text.size()] = 0;
    }
    return static_cast<LRESULT>(text.size());
  }
  const std::string ansi = ansiFromWide(text);
  if (out && lp) memcpy(reinterpret_cast<char*>(lp), ansi.c_str(), ansi.size() + 1);
  return static_cast<LRESULT>(ansi.size());
}

}  // namespace

// Calls the procedure with the message in the form it expects. Equal forms go straight through;
// otherwise only messages known to carry text or characters are converted, and the rest pass
// unchanged. Converted strings are locals here, so they last exactly as long as the call, and a
// procedure that wants the text later must copy it.
LRESULT callProcWith(WNDPROC proc, bool procUnicode, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool unicode) {
  if (!proc) return 0;
  if (procUnicode == unicode) return proc(hwnd, msg, wp, lp);
  switch (msg) {
    case WM_SETTEXT:
      if (!lp) return proc(hwnd, msg, wp, lp);
      if (unicode) {
        const std::string text = ansiFromWide(reinterpret_cast<LPCWSTR>(lp));
        return proc(hwnd, msg, wp, reinterpret_cast<LPARAM>(text.c_str()));
      } else {
        const std::u16string text = wideFromAnsi(reinterpret_cast<LPCSTR>(lp));
        return proc(hwnd, msg, wp, reinterpret_cast<LPARAM>(text.c_str()));
      }
    case WM_GETTEXT: {
      // The whole text is read first and cut to the caller's size only after conversion, because
      // wp counts units of the caller's form, not of the procedure's.
      const std::u16string text = textThrough(proc, procUnicode, hwnd);
      if (unicode) return static_cast<LRESULT>(copyWideCut(text, reinterpret_cast<WCHAR*>(lp), wp));
      return static_cast<LRESULT>(copyAnsiCut(ansiFromWide(text), reinterpret_cast<char*>(lp), wp));
    }
    case WM_GETTEXTLENGTH: {
      // The length is measured on the converted text: two double-byte characters held by an A
      // procedure count 4 there but 2 for a W caller.
      const std::u16string text = textThrough(proc, procUnicode, hwnd);
      return static_cast<LRESULT>(unicode ? text.size() : ansiFromWide(text).size());
    }
    case WM_NCCREATE:
    case WM_CREATE: {
      if (!lp) return proc(hwnd, msg, wp, lp);
      std::u16string wideName, wideClass;
      std::string ansiName, ansiClass;
      if (unicode) {
        auto cs = convertCreateStruct<CREATESTRUCTW, CREATESTRUCTA>(*reinterpret_cast<CREATESTRUCTW*>(lp), wideName,
                                                                    wideClass, ansiName, ansiClass);
        return proc(hwnd, msg, wp, reinterpret_cast<LPARAM>(&cs));
      }
      auto cs = convertCreateStruct<CREATESTRUCTA, CREATESTRUCTW>(*reinterpret_cast<CREATESTRUCTA*>(lp), wideName,
                                                                  wideClass, ansiName, ansiClass);
      return proc(hwnd, msg, wp, reinterpret_cast<LPARAM>(&cs));
    }
    default:
      if (isListStringMessage(hwnd, msg)) return listStringThrough(proc, procUnicode, hwnd, msg, wp, lp, unicode);
      if (isCharMessage(msg)) {
        return unicode ? charToAnsi(proc, hwnd, msg, wp, lp) : charToWide(proc, hwnd, msg, wp, lp);
      }
      return proc(hwnd, msg, wp, lp);
  }
}

// Takes no lock itself, though procIsUnicode reads the same map under state().mutex, so the caller
// has to hold it.
void noteProcForm(WNDPROC proc, bool unicode) {
  if (proc) state().procForms[proc] = unicode;
}

// The fallback answers for a procedure whose form was never noted.
bool procIsUnicode(WNDPROC proc, bool fallback) {
  Lock lock(state().mutex);
  auto it = state().procForms.find(proc);
  return it == state().procForms.end() ? fallback : it->second;
}

// Copies the procedure and its form under the lock and calls after releasing it, so a window
// changed or destroyed during the call does not affect the values in use. An unknown window
// answers 0.
LRESULT callProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool unicode) {
  WNDPROC proc = nullptr;
  bool procUnicode = false;
  {
    Lock lock(state().mutex);
    Window* w = findWindowQuiet(hwnd);
    if (!w) return 0;
    if (w->queue && w->queue != currentQueueLocked()) {
      // A procedure runs on its window's thread: what the layer itself sends
      // to a window of another thread goes the way of a sent message.
      lock.unlock();
      // This does not loop: sendMessage queues the message for the owner, whose handleSentMessages
      // comes back here on the right thread and takes the direct path.
      return sendMessage(hwnd, msg, wp, lp, unicode, 0, INFINITE, nullptr);
    }
    proc = w->proc;
    procUnicode = w->unicode;
  }
  return callProcWith(proc, procUnicode, hwnd, msg, wp, lp, unicode);
}

// Runs the queued sent messages in arrival order, on the thread that owns q. The lock must be held
// on entry and is held again on return, but is released during each call, so the caller must not
// rely on shared state it read before.
void handleSentMessages(Lock& lock, const std::shared_ptr<Queue>& q) {
  while (!q->sent.empty()) {
    auto sm = q->sent.front();
    q->sent.pop_front();
    // The handling list works as a stack: a procedure that sends and waits can get here again, and
    // the innermost message is then at the back. ReplyMessage and InSendMessageEx read that end.
    q->handling.push_back(sm);
    lock.unlock();
    LRESULT result = 0;
    if (sm->task) {
      sm->task();
    } else {
      result = callProc(sm->hwnd, sm->message, sm->wParam, sm->lParam, sm->unicode);
    }
    lock.lock();
    q->handling.pop_back();
    // ReplyMessage may have answered while the procedure was still running; the sender has that
    // result already, so the procedure's return value must not replace it.
    if (!sm->done) {
      sm->result = result;
      sm->done = true;
    }
    // A task from runOnWindowThread has no sender, so nobody is woken for it.
    if (sm->sender) wakeQueue(*sm->sender);
  }
}

namespace {

// A queue counts as hung when it is not asleep waiting for messages and has not looked for any in
// over five seconds. The waiting flag matters: an idle program may sleep far longer than that and
// still be responsive.
bool isHung(const Queue& q) { return !q.waiting && std::chrono::steady_clock::now() - q.lastPump > kHungAfter; }

// Returns a copy of the list, so that a broadcast can go through it without the lock while windows
// come and go.
std::vector<HWND> topLevelWindows() {
  State& s = state();
  Lock lock(s.mutex);
  Window* desktop = findWindowQuiet(s.desktop);
  return desktop ? desktop->children : std::vector<HWND>{};
}

}  // namespace

LRESULT sendMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool unicode, UINT flags, UINT timeoutMs,
                    bool* timedOut) {
  if (timedOut) *timedOut = false;
  if (hwnd == HWND_BROADCAST) {
    // The windows are served one after another and their answers dropped. A time limit applies to
    // each on its own: ten slow windows at 1000 ms each can hold the caller for ten seconds.
    for (HWND h : topLevelWindows()) sendMessage(h, msg, wp, lp, unicode, flags, timeoutMs, nullptr);
    return 1;
  }
  State& s = state();
  Lock lock(s.mutex);
  Window* w = findWindow(hwnd);
  // A handle not known here is offered to remoteSend, after the lock is released; when that gives
  // no result, the answer is 0.
  if (!w) {
    lock.unlock();
    return remoteSend(hwnd, msg, wp, lp, unicode, flags, timeoutMs, timedOut).value_or(0);
  }
  auto self = currentQueueLocked();
  // The direct call ignores flags and timeout, as the caller's own thread does the work.
  if (!w->queue || w->queue == self) {
    lock.unlock();
    return callProc(hwnd, msg, wp, lp, unicode);
  }
  auto target = w->queue;
  // Looked at once, before queueing; a receiver that stops responding later is left to the
  // timeout.
  if ((flags & SMTO_ABORTIFHUNG) && isHung(*target)) {
    if (timedOut) *timedOut = true;
    SetLastError(ERROR_TIMEOUT);
    return 0;
  }
  // Sender and receiver share the message, so it stays valid for the receiver whichever of them
  // lets go first.
  auto sm = std::make_shared<SentMessage>();
  sm->hwnd = hwnd;
  sm->message = msg;
  sm->wParam = wp;
  sm->lParam = lp;
  sm->unicode = unicode;
  sm->sender = self;
  target->sent.push_back(sm);
  wakeQueue(*target);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!sm->done) {
    // While it waits, the sender still answers what others send to it.
    if (!self->sent.empty()) {
      // Without this two threads could lock up: if A sends to B and B's procedure sends back to A,
      // B cannot finish until A answers, and A is waiting right here.
      handleSentMessages(lock, self);
      continue;
    }
    // Waking up proves nothing by itself, as the same condition also signals other arrivals, so
    // each path returns to the loop test on done.
    if (timeoutMs == INFINITE) {
      self->wake.wait(lock);
      continue;
    }
    if (self->wake.wait_until(lock, deadline) == std::cv_status::timeout && !sm->done) {
      // A message not yet taken is withdrawn, so that the receiver never
      // reads the sender's parameters after the sender has returned; one
      // the receiver has taken is reading them now, so it is awaited.
      if (std::erase(target->sent, sm) == 0) {
        timeoutMs = INFINITE;
        continue;
      }
      if (timedOut) *timedOut = true;
      SetLastError(ERROR_TIMEOUT);
      return 0;
    }
  }
  return sm->result;
}

// Runs work on the thread that owns the window: at once if that is the caller, otherwise queued
// like a sent message but without waiting. Whatever work refers to must therefore outlive this
// call. If the window or its queue is gone, work is dropped silently.
void runOnWindowThread(HWND hwnd, std::function<void()> work) {
  Lock lock(state().mutex);
  Window* w = findWindowQuiet(hwnd);
  if (!w || !w->queue) return;
  if (w->queue == currentQueueLocked()) {
    lock.unlock();
    work();
    return;
  }
  auto sm = std::make_shared<SentMessage>();
  sm->hwnd = hwnd;
  sm->task = std::move(work);
  w->queue->sent.push_back(sm);
  wakeQueue(*w->queue);
}

BOOL postMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool unicode) {
  if (hwnd == HWND_BROADCAST) {
    for (HWND h : topLevelWindows()) postMessage(h, msg, wp, lp, unicode);
    return TRUE;
  }
  State& s = state();
  Lock lock(s.mutex);
  std::shared_ptr<Queue> target;
  // Without a window the message goes to the caller's own queue, with a null handle in it.
  if (!hwnd) {
    target = currentQueueLocked();
  } else {
    Window* w = findWindow(hwnd);
    if (!w) {
      lock.unlock();
      return remotePost(hwnd, msg, wp, lp, unicode).value_or(FALSE);
    }
    target = w->queue;
    if (!target) return SetLastError(ERROR_ACCESS_DENIED), FALSE;
  }
  QueuedMessage m;
  // Time and cursor position are taken now, so the receiver sees those of the posting, however
  // late it retrieves the message.
  m.msg = {hwnd, msg, wp, lp, tickCount(), s.cursor};
  m.unicode = unicode;
  target->posted.push_back(m);
  wakeQueue(*target);
  return TRUE;
}

namespace {

bool matchesFilter(HWND hwnd, UINT msg, HWND filter, UINT first, UINT last) {
  // The value -1 in place of a window selects only messages that belong to no window, such as
  // those from postThread; a null filter accepts them all.
  if (filter == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1))) {
    if (hwnd) return false;
  } else if (filter && hwnd != filter) {
    return false;
  }
  // Two zeros mean no limit on the message number; otherwise both ends are included.
  if (first == 0 && last == 0) return true;
  return msg >= first && msg <= last;
}

bool rangeHas(UINT msg, UINT first, UINT last) { return (first == 0 && last == 0) || (msg >= first && msg <= last); }

// Converts a retrieved character message to the caller's form; a
// double-byte character for an A caller leaves its trail byte at the head
// of the queue, to be the next message.
void toCallerForm(QueuedMessage& m, std::deque<QueuedMessage>& from, bool unicode, bool removed) {
  if (!isCharMessage(m.msg.message) || m.unicode == unicode) return;
  if (unicode) {
    const BYTE lead = static_cast<BYTE>(m.msg.wParam & 0xFF);
    std::string bytes(1, static_cast<char>(lead));
    if (IsDBCSLeadByte(lead) && !from.empty() && isCharMessage(from.front().msg.message) && !from.front().unicode) {
      bytes.push_back(static_cast<char>(from.front().msg.wParam & 0xFF));
      if (removed) from.pop_front();
    }
    const std::u16string wide = wideFromAnsi(bytes);
    m.msg.wParam = wide.empty() ? 0 : wide[0];
  } else {
    const std::string bytes = ansiFromWide(std::u16string(1, static_cast<char16_t>(m.msg.wParam & 0xFFFF)));
    if (bytes.empty()) return;
    m.msg.wParam = static_cast<BYTE>(bytes[0]);
    // The trail byte is put back only when the message was really taken. A peek leaves the
    // original in the queue, so adding the trail then would leave one more copy at each look.
    if (bytes.size() == 2 && removed) {
      QueuedMessage trail = m;
      trail.msg.wParam = static_cast<BYTE>(bytes[1]);
      trail.unicode = false;
      // The copy must not carry the key of the first half, or takeFrom would apply the same key
      // press to the key state twice.
      trail.keyVk = -1;
      from.push_front(trail);
    }
  }
  m.unicode = unicode;
}

bool takeFrom(std::deque<QueuedMessage>& list, Queue& q, MSG& out, HWND filter, UINT first, UINT last, bool remove,
              bool unicode) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (!matchesFilter(it->msg.hwnd, it->msg.message, filter, first, last)) continue;
    // Copied before the erase, which destroys the element and invalidates the iterator; the loop
    // is left right afterwards.
    QueuedMessage m = *it;
    if (remove) {
      list.erase(it);
      // The key state follows the messages the thread has taken, not the ones that have arrived,
      // so a peek that leaves the message leaves the key state alone too.
      if (m.keyVk >= 0) applyKeyToState(q.in->keys, m.keyVk, m.keyDown);
    }
    toCallerForm(m, list, unicode, remove);
    out = m.msg;
    return true;
  }
  return false;
}

bool takePaint(Queue& q, MSG& out, HWND filter, UINT first, UINT last) {
  if (!rangeHas(WM_PAINT, first, last)) return false;
  // Paint messages are not stored: one is made up whenever a visible window of this queue has
  // something in its update region. Nothing is removed here, so the same window is reported again
  // until that region is emptied.
  for (auto& [h, w] : state().windows) {
    if (w->queue.get() != &q || w->update.empty() || !visibleChain(*w)) continue;
    if (!matchesFilter(h, WM_PAINT, filter, first, last)) continue;
    out = {h, WM_PAINT, 0, 0, tickCount(), state().cursor};
    return true;
  }
  return false;
}

bool takeTimer(Queue& q, MSG& out, HWND filter, UINT first, UINT last, bool remove) {
  if (!rangeHas(WM_TIMER, first, last)) return false;
  const DWORD now = tickCount();
  for (auto& t : q.timers) {
    // The signed difference stays right when the 32-bit tick count wraps. With due 0xFFFFFFF0 and
    // now 5 it gives 21, so the timer is due; with due 150 and now 100 it gives -50, so it is not.
    if (static_cast<LONG>(now - static_cast<DWORD>(t.due)) < 0) continue;
    if (!matchesFilter(t.hwnd, WM_TIMER, filter, first, last)) continue;
    out = {t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), now, state().cursor};
    // A timer is a flag, not a count: however late, it fires once.
    if (remove) t.due = now + t.interval;
    return true;
  }
  return false;
}

bool takeMessage(Lock& lock, const std::shared_ptr<Queue>& q, MSG& out, HWND filter, UINT first, UINT last, bool remove,
                 bool unicode) {
  // Sent messages run first on each call, even for a peek and whatever the filter says, since
  // their senders are blocked until then.
  handleSentMessages(lock, q);
  q->lastPump = std::chrono::steady_clock::now();
  bool found = takeFrom(q->posted, *q, out, filter, first, last, remove, unicode) ||
               takeFrom(q->input, *q, out, filter, first, last, remove, unicode);
  // Quit is a flag rather than an entry, reported only once no matching posted or input message is
  // left, and regardless of the filter. A peek without removal leaves it set.
  if (!found && q->quit) {
    out = {nullptr, WM_QUIT, static_cast<WPARAM>(q->quitCode), 0, tickCount(), state().cursor};
    if (remove) q->quit = false;
    found = true;
  }
  if (!found) found = takePaint(*q, out, filter, first, last) || takeTimer(*q, out, filter, first, last, remove);
  if (found) {
    q->messageTime = static_cast<LONG>(out.time);
    q->messagePos = MAKELONG(static_cast<WORD>(out.pt.x), static_cast<WORD>(out.pt.y));
  }
  return found;
}

// How long a waiting queue may sleep before a timer falls due.
std::chrono::milliseconds nextTimerWait(const Queue& q) {
  // The largest value stands for no timer at all. waitForMore must test for it, because adding it
  // to the current time would overflow.
  if (q.timers.empty()) return std::chrono::milliseconds::max();
  return kTimerSlice;
}

void waitForMore(Lock& lock, const std::shared_ptr<Queue>& q) {
  // Marks the sleep as idle for isHung, and lastPump is renewed on waking so that the five seconds
  // start afresh. The wait may end with nothing new, so callers look again in a loop.
  q->waiting = true;
  const auto wait = nextTimerWait(*q);
  if (wait == std::chrono::milliseconds::max()) {
    q->wake.wait(lock);
  } else {
    q->wake.wait_for(lock, wait);
  }
  q->waiting = false;
  q->lastPump = std::chrono::steady_clock::now();
}

bool badFilter(HWND filter) {
  if (!filter || filter == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1))) return false;
  return findWindowQuiet(filter) == nullptr;
}

BOOL getMessage(LPMSG msg, HWND filter, UINT first, UINT last, bool unicode) {
  if (!msg) return SetLastError(ERROR_NOACCESS), -1;
  Lock lock(state().mutex);
  if (badFilter(filter)) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), -1;
  auto q = currentQueueLocked();
  for (;;) {
    // Zero only for WM_QUIT, which ends the usual message loop; errors give -1, which is not zero
    // either and needs its own test by the caller.
    if (takeMessage(lock, q, *msg, filter, first, last, true, unicode)) return msg->message != WM_QUIT;
    waitForMore(lock, q);
  }
}

BOOL peekMessage(LPMSG msg, HWND filter, UINT first, UINT last, UINT flags, bool unicode) {
  if (!msg) return SetLastError(ERROR_NOACCESS), FALSE;
  Lock lock(state().mutex);
  if (badFilter(filter)) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), FALSE;
  auto q = currentQueueLocked();
  // Never sleeps for a message, but takeMessage still runs waiting sent messages, so window
  // procedures may run inside a peek.
  return takeMessage(lock, q, *msg, filter, first, last, (flags & PM_REMOVE) != 0, unicode);
}

// The kinds of messages waiting in the queue, as QS_ bits.
UINT queueStatus(const Queue& q) {
  // Reads what is waiting without taking any of it. The caller must hold the state lock, as queues
  // and windows are both read here.
  UINT status = 0;
  if (!q.sent.empty()) status |= QS_SENDMESSAGE;
  if (!q.posted.empty() || q.quit) status |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
  for (const auto& m : q.input) {
    const UINT msg = m.msg.message;
    if (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) status |= QS_KEY;
    if (msg == WM_MOUSEMOVE) status |= QS_MOUSEMOVE;
    if (msg > WM_MOUSEMOVE && msg <= WM_MOUSELAST) status |= QS_MOUSEBUTTON;
  }
  const DWORD now = tickCount();
  for (const auto& t : q.timers) {
    if (static_cast<LONG>(now - static_cast<DWORD>(t.due)) >= 0) status |= QS_TIMER;
  }
  for (auto& [h, w] : state().windows) {
    if (w->queue.get() == &q && !w->update.empty() && visibleChain(*w)) {
      status |= QS_PAINT;
      break;
    }
  }
  return status;
}

LRESULT dispatch(const MSG* msg, bool unicode) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    // Only a callback that this thread registered for this timer is called:
    // a posted WM_TIMER cannot make the thread jump to an address of its choosing.
    TIMERPROC proc = nullptr;
    {
      Lock lock(state().mutex);
      auto q = currentQueueLocked();
      for (const auto& t : q->timers) {
        if (t.hwnd == msg->hwnd && t.id == msg->wParam && reinterpret_cast<LPARAM>(t.proc) == msg->lParam) {
          proc = t.proc;
        }
      }
    }
    if (proc) {
      // Called outside the lock, so the callback is free to set or kill timers or send messages.
      proc(msg->hwnd, WM_TIMER, msg->wParam, tickCount());
      return 0;
    }
    if (!msg->hwnd) return 0;
  }
  if (!msg->hwnd) return 0;
  // The window may have been destroyed between the retrieval of the message and its dispatch.
  if (!IsWindow(msg->hwnd)) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), 0;
  if (scrollTrackTakes(*msg)) return 0;
  return callProc(msg->hwnd, msg->message, msg->wParam, msg->lParam, unicode);
}

}  // namespace

// Waits for the handles or for input matching wakeMask, whichever comes first. Input is reported
// as WAIT_OBJECT_0 + count, one past the last handle. Messages are only looked at here; the caller
// has to retrieve them.
DWORD msgWait(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask, DWORD flags) {
  const auto start = std::chrono::steady_clock::now();
  const bool waitAll = (flags & MWMO_WAITALL) != 0;
  for (;;) {
    {
      Lock lock(state().mutex);
      auto q = currentQueueLocked();
      q->lastPump = std::chrono::steady_clock::now();
      if (queueStatus(*q) & wakeMask) return WAIT_OBJECT_0 + count;
    }
    const auto ran = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    const long long left = milliseconds == INFINITE ? 5 : static_cast<long long>(milliseconds) - ran.count();
    // With 12 ms the slices are at most 5, 5 and 2, then a last look of 0. The time left is
    // measured from the start on each round, so delays do not add up.
    const DWORD slice = static_cast<DWORD>(std::clamp<long long>(left, 0, 5));
    if (count > 0) {
      // The objects are waited for in short slices between looks at the queue.
      const DWORD r = WaitForMultipleObjects(count, handles, waitAll, slice);
      if (r != WAIT_TIMEOUT) return r;
    } else if (slice > 0) {
      Lock lock(state().mutex);
      auto q = currentQueueLocked();
      q->waiting = true;
      q->wake.wait_for(lock, std::chrono::milliseconds(slice));
      q->waiting = false;
    }
    // Tested after the wait, so that even a timeout of 0 looks at the queue and the handles once.
    if (milliseconds != INFINITE && left <= 0) return WAIT_TIMEOUT;
  }
}

}  // namespace zun::user

using namespace zun::user;

W32API LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return sendMessage(hWnd, Msg, wParam, lParam, false, 0, INFINITE, nullptr);
}

W32API LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return sendMessage(hWnd, Msg, wParam, lParam, true, 0, INFINITE, nullptr);
}

namespace {

// Returns whether the message got through and hands the procedure's answer out separately, so an
// answer of 0 is not mistaken for failure. After a timeout lpdwResult is left untouched.
LRESULT sendTimeout(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT fuFlags, UINT uTimeout,
                    PDWORD_PTR lpdwResult, bool unicode) {
  if (hWnd != HWND_BROADCAST && !IsWindow(hWnd)) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), 0;
  bool timedOut = false;
  const UINT timeout = (fuFlags & SMTO_NOTIMEOUTIFNOTHUNG) ? INFINITE : uTimeout;
  const LRESULT r = sendMessage(hWnd, Msg, wParam, lParam, unicode, fuFlags, timeout, &timedOut);
  if (timedOut) return 0;
  if (lpdwResult) *lpdwResult = static_cast<DWORD_PTR>(r);
  return 1;
}

}  // namespace

W32API LRESULT WINAPI SendMessageTimeoutA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT fuFlags,
                                          UINT uTimeout, PDWORD_PTR lpdwResult) {
  return sendTimeout(hWnd, Msg, wParam, lParam, fuFlags, uTimeout, lpdwResult, false);
}

W32API LRESULT WINAPI SendMessageTimeoutW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT fuFlags,
                                          UINT uTimeout, PDWORD_PTR lpdwResult) {
  return sendTimeout(hWnd, Msg, wParam, lParam, fuFlags, uTimeout, lpdwResult, true);
}

W32API BOOL WINAPI SendNotifyMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  // On the owning thread a direct call; to another thread it is queued
  // without waiting, which a posted message gives.
  {
    Lock lock(state().mutex);
    Window* w = findWindow(hWnd);
    if (hWnd != HWND_BROADCAST && !w) return FALSE;
    if (w && w->queue != currentQueueLocked()) {
      // Released first because postMessage takes the same lock.
      lock.unlock();
      return postMessage(hWnd, Msg, wParam, lParam, false);
    }
  }
  sendMessage(hWnd, Msg, wParam, lParam, false, 0, INFINITE, nullptr);
  return TRUE;
}

// A broadcast reaches the top-level windows of every process of the home.
W32API BOOL WINAPI PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (hWnd == HWND_BROADCAST) remoteBroadcastPost(Msg, wParam, lParam, false);
  return postMessage(hWnd, Msg, wParam, lParam, false);
}

W32API BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (hWnd == HWND_BROADCAST) remoteBroadcastPost(Msg, wParam, lParam, true);
  return postMessage(hWnd, Msg, wParam, lParam, true);
}

namespace {

BOOL postThread(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam, bool unicode) {
  State& s = state();
  Lock lock(s.mutex);
  auto it = s.queues.find(idThread);
  // Only a thread that already has a live queue can be posted to; no queue is created for it here.
  if (it == s.queues.end() || !it->second->alive) return SetLastError(ERROR_INVALID_THREAD_ID), FALSE;
  QueuedMessage m;
  // With no window in it, dispatch ignores such a message, so the receiving loop has to act on it
  // itself.
  m.msg = {nullptr, Msg, wParam, lParam, tickCount(), s.cursor};
  m.unicode = unicode;
  it->second->posted.push_back(m);
  wakeQueue(*it->second);
  return TRUE;
}

}  // namespace

W32API BOOL WINAPI PostThreadMessageA(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return postThread(idThread, Msg, wParam, lParam, false);
}

W32API BOOL WINAPI PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return postThread(idThread, Msg, wParam, lParam, true);
}

W32API void WINAPI PostQuitMessage(int nExitCode) {
  Lock lock(state().mutex);
  auto q = currentQueueLocked();
  // Only a flag is set, so messages already posted still come out first. A second call before the
  // quit is retrieved just replaces the exit code.
  q->quit = true;
  q->quitCode = nExitCode;
  wakeQueue(*q);
}

W32API BOOL WINAPI GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
  if (ZunTestCallFails("GetMessageA")) return -1;
  return getMessage(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, false);
}

W32API BOOL WINAPI GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
  return getMessage(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, true);
}

W32API BOOL WINAPI PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
  return peekMessage(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, wRemoveMsg, false);
}

W32API BOOL WINAPI PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
  return peekMessage(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, wRemoveMsg, true);
}

W32API BOOL WINAPI WaitMessage(void) {
  Lock lock(state().mutex);
  auto q = currentQueueLocked();
  for (;;) {
    handleSentMessages(lock, q);
    // QS_ALLEVENTS does not include sent messages, so those are run above and the wait goes on.
    if (queueStatus(*q) & QS_ALLEVENTS) return TRUE;
    waitForMore(lock, q);
  }
}

W32API DWORD WINAPI GetQueueStatus(UINT flags) {
  Lock lock(state().mutex);
  const UINT status = queueStatus(*currentQueueLocked()) & flags;
  // Both halves carry the same bits, namely the kinds waiting at this moment among those asked
  // for.
  return MAKELONG(status, status);
}

W32API BOOL WINAPI GetInputState(void) {
  Lock lock(state().mutex);
  // Mouse movement alone does not count as input here, only keys and buttons.
  return (queueStatus(*currentQueueLocked()) & (QS_KEY | QS_MOUSEBUTTON)) != 0;
}

W32API DWORD WINAPI MsgWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL fWaitAll, DWORD dwMilliseconds,
                                              DWORD dwWakeMask) {
  return MsgWaitForMultipleObjectsEx(nCount, pHandles, dwMilliseconds, dwWakeMask, fWaitAll ? MWMO_WAITALL : 0);
}

W32API DWORD WINAPI MsgWaitForMultipleObjectsEx(DWORD nCount, const HANDLE* pHandles, DWORD dwMilliseconds,
                                                DWORD dwWakeMask, DWORD dwFlags) {
  // One handle fewer than the system's maximum, since the result one past the last handle stands
  // for the queue.
  if (nCount > MAXIMUM_WAIT_OBJECTS - 1 || (nCount && !pHandles)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  return msgWait(nCount, pHandles, ZunTestScaledWait(dwMilliseconds), dwWakeMask, dwFlags);
}

W32API LRESULT WINAPI DispatchMessageA(const MSG* lpMsg) { return dispatch(lpMsg, false); }
W32API LRESULT WINAPI DispatchMessageW(const MSG* lpMsg) { return dispatch(lpMsg, true); }

W32API LONG WINAPI GetMessageTime(void) {
  Lock lock(state().mutex);
  // Set by takeMessage, so a peek changes it as well as a retrieval.
  return currentQueueLocked()->messageTime;
}

W32API DWORD WINAPI GetMessagePos(void) {
  Lock lock(state().mutex);
  return currentQueueLocked()->messagePos;
}

W32API BOOL WINAPI InSendMessage(void) {
  Lock lock(state().mutex);
  // True only while handleSentMessages is running something on this thread; a direct send within
  // the thread does not enter the handling list.
  return !currentQueueLocked()->handling.empty();
}

W32API DWORD WINAPI InSendMessageEx(LPVOID) {
  Lock lock(state().mutex);
  auto q = currentQueueLocked();
  if (q->handling.empty()) return ISMEX_NOSEND;
  return ISMEX_SEND | (q->handling.back()->done ? ISMEX_REPLIED : 0);
}

W32API BOOL WINAPI ReplyMessage(LRESULT lResult) {
  Lock lock(state().mutex);
  auto q = currentQueueLocked();
  // Only the innermost message can be answered, and only once. The sender may go on right after
  // this, so the procedure should no longer use pointers it was given by it.
  if (q->handling.empty() || q->handling.back()->done) return FALSE;
  auto& sm = q->handling.back();
  sm->result = lResult;
  sm->done = true;
  if (sm->sender) wakeQueue(*sm->sender);
  return TRUE;
}

W32API UINT WINAPI RegisterWindowMessageA(LPCSTR lpString) {
  if (!lpString || !*lpString) return SetLastError(ERROR_INVALID_PARAMETER), 0;
  State& s = state();
  Lock lock(s.mutex);
  // Upper-casing the key makes names that differ only in ASCII case share a number: "MyPing" and
  // "MYPING" get the same one.
  const std::u16string key = upperAscii(wideFromAnsi(lpString));
  auto it = s.registeredMessages.find(key);
  if (it != s.registeredMessages.end()) return it->second;
  const UINT id = s.nextAtom++;
  s.registeredMessages.emplace(key, id);
  return id;
}
