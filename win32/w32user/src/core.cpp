// The library's state, thread queues, window handle numbers, text
// conversion and update regions.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwctype>

#include "internal.h"

namespace zun::user {

// ---- state and roots ------------------------------------------------------

namespace {

// Fixed handles of the two roots: the same in every process.
constexpr ULONG_PTR kDesktopHandle = 0x00010010;
constexpr ULONG_PTR kMessageRootHandle = 0x00010014;

std::shared_ptr<Window> makeRoot(ULONG_PTR number, const char16_t* className) {
  auto root = std::make_shared<Window>();
  root->handle = reinterpret_cast<HWND>(number);
  root->cls = std::make_shared<WindowClass>();
  root->cls->name = className;
  root->cls->system = true;
  root->style = WS_POPUP | WS_CLIPCHILDREN | (number == kDesktopHandle ? WS_VISIBLE : 0);
  root->created = true;
  return root;
}

}  // namespace

State& state() {
  // Never destroyed: windows of threads that end at process exit still reach it.
  static State* s = [] {
    auto* st = new State;
    auto desktop = makeRoot(kDesktopHandle, u"#32769");
    desktop->rect = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    st->desktop = desktop->handle;
    st->windows[desktop->handle] = desktop;
    auto messageRoot = makeRoot(kMessageRootHandle, u"Message");
    st->messageRoot = messageRoot->handle;
    st->windows[messageRoot->handle] = messageRoot;
    registerSystemClasses(*st);
    return st;
  }();
  return *s;
}

bool isRoot(HWND hwnd) {
  const auto n = reinterpret_cast<ULONG_PTR>(hwnd);
  return n == kDesktopHandle || n == kMessageRootHandle;
}

Window* findWindowQuiet(HWND hwnd) {
  auto& windows = state().windows;
  auto it = windows.find(hwnd);
  return it == windows.end() ? nullptr : it->second.get();
}

Window* findWindow(HWND hwnd) {
  Window* w = findWindowQuiet(hwnd);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

DWORD currentThreadId() { return GetCurrentThreadId(); }

DWORD tickCount() { return GetTickCount(); }

// ---- thread queues ----------------------------------------------------------

namespace {

// Destroys the windows of a thread that ends and releases the threads still
// waiting for its answers.
void retireQueue(const std::shared_ptr<Queue>& q) {
  State& s = state();
  Lock lock(s.mutex);
  q->alive = false;
  for (auto& sent : q->sent) {
    sent->done = true;
    if (sent->sender) wakeQueue(*sent->sender);
  }
  q->sent.clear();
  std::vector<HWND> gone;
  for (auto& [h, w] : s.windows) {
    if (w->queue == q) gone.push_back(h);
  }
  for (HWND h : gone) {
    Window* w = findWindowQuiet(h);
    if (!w) continue;
    if (Window* parent = findWindowQuiet(w->parent)) {
      std::erase(parent->children, h);
    }
    if (w->cls) --w->cls->windows;
    if (s.foreground == h) s.foreground = nullptr;
    s.windows.erase(h);
  }
  s.queues.erase(q->threadId);
}

struct QueueHolder {
  std::shared_ptr<Queue> queue;
  ~QueueHolder() {
    if (queue) retireQueue(queue);
  }
};

thread_local QueueHolder tlsQueue;

}  // namespace

std::shared_ptr<Queue> currentQueueLocked() {
  if (!tlsQueue.queue) {
    auto q = std::make_shared<Queue>();
    q->threadId = currentThreadId();
    state().queues[q->threadId] = q;
    tlsQueue.queue = q;
  }
  return tlsQueue.queue;
}

void wakeQueue(Queue& q) { q.wake.notify_all(); }

// ---- handle numbers ---------------------------------------------------------

namespace {

// Handles are taken in blocks from a counter file under $ZUN_HOME that every
// process of the home shares under an exclusive lock, so that two processes
// never hand out the same number.
constexpr ULONG_PTR kFirstHandle = 0x00020000;
constexpr ULONG_PTR kBlockSize = 256;
constexpr ULONG_PTR kHandleStep = 2;
constexpr ULONG_PTR kBlockLimit = (0xFFFFFFF0u - kFirstHandle) / (kBlockSize * kHandleStep);

std::string homeFolder() {
  if (const char* home = std::getenv("ZUN_HOME"); home && *home) return home;
  const char* user = std::getenv("HOME");
  return std::string(user ? user : "") + "/.local/share/zun";
}

}  // namespace

void makePrivateFolder(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0700) == 0) ::chmod(folder.c_str(), 0700);
}

int openPrivateFile(const std::string& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0600);
  if (fd >= 0) {
    ::fchmod(fd, 0600);
    return fd;
  }
  return errno == EEXIST ? ::open(path.c_str(), flags) : -1;
}

namespace {

// The next free block number, or the one after a private fallback when the
// counter file cannot be used.
ULONG_PTR reserveBlock() {
  const std::string folder = homeFolder() + "/run";
  makePrivateFolder(homeFolder());
  makePrivateFolder(folder);
  const std::string path = folder + "/window-handles";
  int fd = openPrivateFile(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    // Without a shared counter this process still needs unique numbers of its own.
    return static_cast<ULONG_PTR>(getpid()) % kBlockLimit;
  }
  ::flock(fd, LOCK_EX);
  char text[32] = {};
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  ULONG_PTR block = n > 0 ? std::strtoull(text, nullptr, 10) : 0;
  if (block >= kBlockLimit) block = 0;
  const std::string next = std::to_string(block + 1) + "\n";
  // Written over in place and cut after the new text, not emptied first: on
  // ext4 emptying a file waits for the last write of it to reach the disk.
  if (::pwrite(fd, next.data(), next.size(), 0) != static_cast<ssize_t>(next.size()) ||
      ::ftruncate(fd, static_cast<off_t>(next.size())) != 0) {
    // The counter stays where it was; this block is still ours for now.
  }
  ::flock(fd, LOCK_UN);
  ::close(fd);
  return block;
}

std::mutex blocksMutex;
std::vector<ULONG_PTR> ownBlocks;

}  // namespace

std::string windowsHomeFolder() { return homeFolder(); }

bool ownsHandleBlock(ULONG_PTR block) {
  std::lock_guard<std::mutex> lock(blocksMutex);
  return std::find(ownBlocks.begin(), ownBlocks.end(), block) != ownBlocks.end();
}

bool isFirstOwnBlock(ULONG_PTR block) {
  std::lock_guard<std::mutex> lock(blocksMutex);
  return !ownBlocks.empty() && ownBlocks.front() == block;
}

std::optional<ULONG_PTR> foreignHandleBlock(HWND hwnd) {
  const ULONG_PTR v = reinterpret_cast<ULONG_PTR>(hwnd);
  if (v < kFirstHandle || v > 0xFFFFFFFFu || (v - kFirstHandle) % kHandleStep != 0) return std::nullopt;
  const ULONG_PTR block = (v - kFirstHandle) / kHandleStep / kBlockSize;
  if (block >= kBlockLimit || ownsHandleBlock(block)) return std::nullopt;
  return block;
}

HWND allocateWindowHandle() {
  // Called under the state lock.
  static ULONG_PTR block = 0;
  static ULONG_PTR used = kBlockSize;
  if (used == kBlockSize) {
    block = reserveBlock();
    used = 0;
    {
      std::lock_guard<std::mutex> lock(blocksMutex);
      ownBlocks.push_back(block);
    }
    serveHandleBlock(block);
  }
  const ULONG_PTR number = kFirstHandle + (block * kBlockSize + used++) * kHandleStep;
  return reinterpret_cast<HWND>(number);
}

// ---- text -----------------------------------------------------------------

std::u16string wideFromAnsi(std::string_view text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::u16string out(static_cast<size_t>(std::max(n, 0)), u'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string ansiFromWide(std::u16string_view text) {
  if (text.empty()) return {};
  const int n =
      WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(std::max(n, 0)), '\0');
  if (n > 0) {
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  }
  return out;
}

std::u16string wideFromPointer(const WCHAR* text) { return text ? std::u16string(text) : std::u16string(); }

bool isAtomName(const void* name) { return (reinterpret_cast<ULONG_PTR>(name) >> 16) == 0; }

std::u16string upperAscii(std::u16string text) {
  for (auto& c : text) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return text;
}

char16_t foldCase(char16_t c) { return static_cast<char16_t>(std::towupper(static_cast<wint_t>(c))); }

// ---- regions ----------------------------------------------------------------

bool rectEmpty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

RECT rectIntersection(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (rectEmpty(r)) r = {0, 0, 0, 0};
  return r;
}

namespace {

// The parts of r outside cut: up to four rectangles.
void pushDifference(const RECT& r, const RECT& cut, std::vector<RECT>& out) {
  const RECT overlap = rectIntersection(r, cut);
  if (rectEmpty(overlap)) {
    out.push_back(r);
    return;
  }
  if (r.top < overlap.top) out.push_back({r.left, r.top, r.right, overlap.top});
  if (overlap.bottom < r.bottom) out.push_back({r.left, overlap.bottom, r.right, r.bottom});
  if (r.left < overlap.left) out.push_back({r.left, overlap.top, overlap.left, overlap.bottom});
  if (overlap.right < r.right) out.push_back({overlap.right, overlap.top, r.right, overlap.bottom});
}

}  // namespace

void Region::add(const RECT& r) {
  if (rectEmpty(r)) return;
  // Only the parts of r not yet covered are added, so that the rectangles
  // never overlap.
  std::vector<RECT> pieces{r};
  for (const RECT& have : rects_) {
    std::vector<RECT> rest;
    for (const RECT& p : pieces) pushDifference(p, have, rest);
    pieces.swap(rest);
    if (pieces.empty()) return;
  }
  rects_.insert(rects_.end(), pieces.begin(), pieces.end());
}

void Region::subtract(const RECT& r) {
  if (rectEmpty(r)) return;
  std::vector<RECT> rest;
  for (const RECT& have : rects_) pushDifference(have, r, rest);
  rects_.swap(rest);
}

void Region::intersect(const RECT& r) {
  std::vector<RECT> rest;
  for (const RECT& have : rects_) {
    const RECT i = rectIntersection(have, r);
    if (!rectEmpty(i)) rest.push_back(i);
  }
  rects_.swap(rest);
}

RECT Region::bounds() const {
  if (rects_.empty()) return {0, 0, 0, 0};
  RECT b = rects_.front();
  for (const RECT& r : rects_) {
    b.left = std::min(b.left, r.left);
    b.top = std::min(b.top, r.top);
    b.right = std::max(b.right, r.right);
    b.bottom = std::max(b.bottom, r.bottom);
  }
  return b;
}

}  // namespace zun::user
