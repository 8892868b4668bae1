// Dynamic data exchange. Instances, string and data handles and
// conversations live in one table under a lock that is never held across a
// message or a callback. Each instance has a hidden window; the client side
// of a conversation sends WM_COPYDATA requests to the server instance's
// window (in this process or another), which runs the server's callback on
// its own thread. A request's data comes back as a WM_COPYDATA to the
// client's window while the client still waits in its send.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "internal.h"

namespace zun::user {

namespace {

constexpr const char* kWindowClass = "ZunDdeWindow";

// The values travel in COPYDATASTRUCT's dwData, hence the ULONG_PTR base. They count up from
// kConnect, so kData is 0x5A444504; ddeWindowProc answers 0 to other values.
enum : ULONG_PTR { kConnect = 0x5A444501, kPoke, kRequest, kData };
// The end of a conversation is posted (wParam: the receiver's conversation
// number), so that an instance going away never waits for its peer; a
// message number of the layer's own, the same in every process.
constexpr UINT kDisconnectMessage = 0x03E5;

// The instance is the owner: other instances can neither query nor free the handle, and
// DdeUninitialize erases what its instance left behind.
struct StringEntry {
  DWORD instance;
  std::string text;
};

struct DataEntry {
  DWORD instance;
  std::vector<BYTE> bytes;
  UINT format;
};

// One side's record of a conversation. When both instances live in this process the table holds
// two records, each with the other's key in peerConv. On the client side peerWindow and peerConv
// stay empty until a server accepts.
struct Conversation {
  DWORD instance;
  // Decides which messages the record may take part in: serveTransaction needs it true, takeData
  // and DdeClientTransaction need it false.
  bool server;
  HWND peerWindow;    // the other instance's window
  ULONG_PTR peerConv; // the conversation's number on the other side
  std::string service;
  std::string topic;
  // The data of the request under way (client side).
  std::optional<std::vector<BYTE>> requested;
  UINT requestedFormat = 0;
};

struct Instance {
  PFNCALLBACK callback = nullptr;
  DWORD flags = 0;
  HWND window = nullptr;
  UINT lastError = DMLERR_NO_ERROR;
  std::vector<std::string> services;  // registered service names
};

// The mutex is not recursive, so a function that locks it must not be called with it held.
// Strings, data and conversations draw their numbers from one counter, so a handle of one kind is
// not found in the map of another.
struct Dde {
  std::mutex mutex;
  std::map<DWORD, Instance> instances;
  std::map<ULONG_PTR, StringEntry> strings;
  std::map<ULONG_PTR, DataEntry> data;
  std::map<ULONG_PTR, Conversation> conversations;
  DWORD nextInstance = 1;
  // Raised before use, so the first handle is 0x00600004. Handles are thus nonzero, which leaves 0
  // free to mean failure or refusal.
  ULONG_PTR nextHandle = 0x00600000;
};

Dde& dde() {
  static Dde d;
  return d;
}

using DdeLock = std::lock_guard<std::mutex>;

// Under the lock.
ULONG_PTR newHandle() { return dde().nextHandle += 4; }

// Takes the lock itself; code that already holds it writes lastError directly instead. An unknown
// instance is ignored.
void setError(DWORD instance, UINT error) {
  DdeLock lock(dde().mutex);
  auto it = dde().instances.find(instance);
  if (it != dde().instances.end()) it->second.lastError = error;
}

// Upper-casing makes the folder the same for every spelling of a name, in step with the strcasecmp
// comparisons elsewhere.
std::string servicesFolder(const std::string& service) {
  std::string upper = service;
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  // Names become file names: only characters that cannot leave the folder.
  for (char& c : upper) {
    // For example "my.app/1" becomes MY_APP_1. Different names can therefore share a folder ("a.b"
    // and "a_b"), which is why serveConnect compares the real name again.
    if (c == '/' || c == '\\' || c == '.' || static_cast<unsigned char>(c) < 0x20) c = '_';
  }
  return windowsHomeFolder() + "/run/dde/" + upper;
}

// Lower-case hex without a prefix, which serverWindows parses back in base 16: handle 0x1A2B gives
// "1a2b".
std::string windowFileName(HWND hwnd) {
  char name[32];
  snprintf(name, sizeof name, "%llx", static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(hwnd)));
  return name;
}

// Makes the folders from the outermost inwards, then leaves a file in the last one. The file's
// name is the whole record, so it is closed without writing anything.
void registerService(const std::string& service, HWND window) {
  const std::string folder = servicesFolder(service);
  makePrivateFolder(windowsHomeFolder() + "/run");
  makePrivateFolder(windowsHomeFolder() + "/run/dde");
  makePrivateFolder(folder);
  const int fd = openPrivateFile(folder + "/" + windowFileName(window), O_WRONLY | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
}

// Removes this window's entry alone; other instances offering the same service keep theirs, and
// the folder stays.
void unregisterService(const std::string& service, HWND window) {
  ::unlink((servicesFolder(service) + "/" + windowFileName(window)).c_str());
}

// The windows of the instances that registered the service; entries of
// windows that are gone are dropped.
std::vector<HWND> serverWindows(const std::string& service) {
  std::vector<HWND> windows;
  const std::string folder = servicesFolder(service);
  DIR* dir = opendir(folder.c_str());
  // No folder means that nobody has registered the service, which is an ordinary empty result.
  if (!dir) return windows;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    HWND h = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(strtoull(e->d_name, nullptr, 16)));
    // A process that ended without unregistering leaves its file behind; the window check finds
    // such entries, and they are unlinked here.
    if (IsWindow(h)) {
      windows.push_back(h);
    } else {
      ::unlink((folder + "/" + e->d_name).c_str());
    }
  }
  closedir(dir);
  return windows;
}

// Returns a copy, since the entry may be erased once the lock is released. A null or unknown
// handle reads as an empty string, which DdeConnect treats as a missing service name.
std::string stringOf(HSZ hsz) {
  DdeLock lock(dde().mutex);
  auto it = dde().strings.find(reinterpret_cast<ULONG_PTR>(hsz));
  return it == dde().strings.end() ? std::string() : it->second.text;
}

// Each call makes a new handle, even for a text already in the table, so equal strings must be
// compared by text as DdeCmpStringHandles does.
HSZ makeString(DWORD instance, const std::string& text) {
  DdeLock lock(dde().mutex);
  const ULONG_PTR h = newHandle();
  dde().strings[h] = {instance, text};
  return reinterpret_cast<HSZ>(h);
}

// Copies the bytes, so the caller's buffer may go away afterwards. A size of 0 still gives a
// valid, nonzero handle.
HDDEDATA makeData(DWORD instance, const BYTE* bytes, size_t size, UINT format) {
  DdeLock lock(dde().mutex);
  const ULONG_PTR h = newHandle();
  dde().data[h] = {instance, std::vector<BYTE>(bytes, bytes + size), format};
  return reinterpret_cast<HDDEDATA>(h);
}

void freeData(HDDEDATA h) {
  DdeLock lock(dde().mutex);
  dde().data.erase(reinterpret_cast<ULONG_PTR>(h));
}

// Packs texts and bytes into a message body: 4-byte length, then the bytes.
struct Packer {
  // On a little-endian machine put("AB") appends 02 00 00 00 41 42. Fields carry no names or
  // types, so the reader must take them in the order they were put.
  std::string body;
  Packer& put(const std::string& s) {
    const uint32_t n = static_cast<uint32_t>(s.size());
    body.append(reinterpret_cast<const char*>(&n), 4).append(s);
    return *this;
  }
  // A number goes in as a string of its raw bytes: with 64-bit handles, a length of 8 and then the
  // 8 bytes, 12 in all.
  Packer& put(ULONG_PTR v) { return put(std::string(reinterpret_cast<const char*>(&v), sizeof v)); }
};

// A cursor over a body it does not own. Handlers receive it by value, and what they take out are
// copies that outlive the message.
struct Unpacker {
  const char* at;
  const char* end;
  std::optional<std::string> take() {
    uint32_t n = 0;
    if (end - at < 4) return std::nullopt;
    memcpy(&n, at, 4);
    at += 4;
    // Compares the length with what is left instead of computing at + n, which could point past
    // the end for a false length.
    if (static_cast<size_t>(end - at) < n) return std::nullopt;
    std::string s(at, n);
    at += n;
    return s;
  }
  std::optional<ULONG_PTR> number() {
    auto s = take();
    // Refuses a field of another width, such as a number packed by a process with a different
    // pointer size.
    if (!s || s->size() != sizeof(ULONG_PTR)) return std::nullopt;
    ULONG_PTR v;
    memcpy(&v, s->data(), sizeof v);
    return v;
  }
};

// Returns the receiver's answer, or -1 when the send fails or times out. The sender's window goes
// in wParam, where serveConnect reads it as the client to remember.
LRESULT sendBody(HWND to, HWND from, ULONG_PTR op, const std::string& body, UINT timeout) {
  COPYDATASTRUCT copy{op, static_cast<DWORD>(body.size()), const_cast<char*>(body.data())};
  DWORD_PTR result = 0;
  // SMTO_NORMAL lets the waiting thread still handle messages sent to it. A request depends on
  // this: the kData message arrives at the client's window during this very wait.
  if (!SendMessageTimeoutA(to, WM_COPYDATA, reinterpret_cast<WPARAM>(from), reinterpret_cast<LPARAM>(&copy),
                           SMTO_NORMAL, timeout, &result)) {
    return -1;
  }
  return static_cast<LRESULT>(result);
}

struct CallbackTarget {
  PFNCALLBACK callback = nullptr;
  DWORD flags = 0;
};

// Copies the pointer and flags out so that the callback runs without the lock; it may well call
// Dde functions that take the same mutex. An instance that is gone gives a null callback.
CallbackTarget callbackOf(DWORD instance) {
  DdeLock lock(dde().mutex);
  auto it = dde().instances.find(instance);
  if (it == dde().instances.end()) return {};
  return {it->second.callback, it->second.flags};
}

// ---- the server side ---------------------------------------------------------

LRESULT serveConnect(DWORD instance, HWND client, Unpacker in) {
  auto service = in.take();
  auto topic = in.take();
  auto clientConv = in.number();
  // Zero is the refusal here and below; DdeConnect then tries the next window.
  if (!service || !topic || !clientConv) return 0;
  {
    DdeLock lock(dde().mutex);
    auto it = dde().instances.find(instance);
    if (it == dde().instances.end()) return 0;
    const auto& names = it->second.services;
    const bool offered = std::any_of(
        names.begin(), names.end(), [&](const std::string& n) { return strcasecmp(n.c_str(), service->c_str()) == 0; });
    if (!offered) return 0;
  }
  const CallbackTarget target = callbackOf(instance);
  if (!target.callback || (target.flags & CBF_FAIL_CONNECTIONS)) return 0;
  HSZ hszTopic = makeString(instance, *topic);
  HSZ hszService = makeString(instance, *service);
  // The callback decides before any conversation exists, so it gets a null HCONV. A nonzero answer
  // accepts.
  const bool accepted = target.callback(XTYP_CONNECT, 0, nullptr, hszTopic, hszService, nullptr, 0, 0) != nullptr;
  ULONG_PTR conv = 0;
  if (accepted) {
    DdeLock lock(dde().mutex);
    conv = newHandle();
    // Stored before the confirm callback, which receives this number and can already use it. The
    // client's own number is kept for addressing data and the disconnect to it.
    dde().conversations[conv] = {instance, true, client, *clientConv, *service, *topic, std::nullopt, 0};
  }
  if (accepted && !(target.flags & CBF_SKIP_CONNECT_CONFIRMS)) {
    target.callback(XTYP_CONNECT_CONFIRM, 0, reinterpret_cast<HCONV>(conv), hszTopic, hszService, nullptr, 0, 0);
  }
  // The two string handles serve only the callbacks above; a callback that wants to keep a text
  // must copy it.
  DdeFreeStringHandle(instance, hszTopic);
  DdeFreeStringHandle(instance, hszService);
  // The server's conversation number travels back as the result of the client's send, so
  // connecting needs no reply message.
  return static_cast<LRESULT>(conv);
}

// Hands out a snapshot that stays usable without the lock, even if the conversation ends
// meanwhile; changes must go through the table.
std::optional<Conversation> conversationOf(ULONG_PTR conv) {
  DdeLock lock(dde().mutex);
  auto it = dde().conversations.find(conv);
  if (it == dde().conversations.end()) return std::nullopt;
  return it->second;
}

LRESULT serveTransaction(DWORD instance, HWND self, ULONG_PTR op, Unpacker in) {
  auto conv = in.number();
  auto format = in.number();
  auto item = in.take();
  if (!conv || !format || !item) return 0;
  auto c = conversationOf(*conv);
  // The number comes from the message and may be stale, so it must still name a server-side
  // conversation of this very instance.
  if (!c || c->instance != instance || !c->server) return 0;
  const CallbackTarget target = callbackOf(instance);
  if (!target.callback) return 0;
  // The refusals differ because the answers do: a poke is answered with DDE_ flags, a request with
  // 1 for delivered data or 0.
  if (op == kPoke && (target.flags & CBF_FAIL_POKES)) return DDE_FNOTPROCESSED;
  if (op == kRequest && (target.flags & CBF_FAIL_REQUESTS)) return 0;
  HSZ hszTopic = makeString(instance, c->topic);
  HSZ hszItem = makeString(instance, *item);
  LRESULT answer = 0;
  if (op == kPoke) {
    auto bytes = in.take();
    HDDEDATA data = makeData(instance, reinterpret_cast<const BYTE*>(bytes ? bytes->data() : ""),
                             bytes ? bytes->size() : 0, static_cast<UINT>(*format));
    HDDEDATA r = target.callback(XTYP_POKE, static_cast<UINT>(*format), reinterpret_cast<HCONV>(*conv), hszTopic,
                                 hszItem, data, 0, 0);
    // The poked data lives only as long as the callback. If the callback already freed it, this
    // second erase finds nothing and does no harm.
    freeData(data);
    // The callback's DDE_FACK, DDE_FBUSY or DDE_FNOTPROCESSED goes back unchanged for
    // DdeClientTransaction to interpret.
    answer = static_cast<LRESULT>(reinterpret_cast<ULONG_PTR>(r));
  } else {
    HDDEDATA r = target.callback(XTYP_REQUEST, static_cast<UINT>(*format), reinterpret_cast<HCONV>(*conv), hszTopic,
                                 hszItem, nullptr, 0, 0);
    if (r) {
      std::string bytes;
      {
        DdeLock lock(dde().mutex);
        auto it = dde().data.find(reinterpret_cast<ULONG_PTR>(r));
        if (it != dde().data.end()) bytes.assign(it->second.bytes.begin(), it->second.bytes.end());
      }
      // The server's data handle is handed over and freed here.
      freeData(r);
      Packer p;
      p.put(c->peerConv).put(static_cast<ULONG_PTR>(*format)).put(bytes);
      // The data is sent before this function answers, so the client has it when its own send
      // returns. The answer is 1 only if takeData confirmed that it stored the bytes.
      answer = sendBody(c->peerWindow, self, kData, p.body, INFINITE) == 1 ? 1 : 0;
    }
  }
  DdeFreeStringHandle(instance, hszTopic);
  DdeFreeStringHandle(instance, hszItem);
  return answer;
}

// Runs on whichever side did not start the ending. It posts nothing back, so the message does not
// bounce between the peers.
LRESULT serveDisconnect(DWORD instance, ULONG_PTR conv) {
  auto c = conversationOf(conv);
  if (!c || c->instance != instance) return 0;
  {
    DdeLock lock(dde().mutex);
    // Erased before the callback, so the HCONV passed to XTYP_DISCONNECT is already unknown to the
    // other functions.
    dde().conversations.erase(conv);
  }
  const CallbackTarget target = callbackOf(instance);
  if (target.callback && !(target.flags & CBF_SKIP_DISCONNECTS)) {
    target.callback(XTYP_DISCONNECT, 0, reinterpret_cast<HCONV>(conv), nullptr, nullptr, nullptr, 0, 0);
  }
  return 1;
}

// The client side's receipt of a request's data.
LRESULT takeData(DWORD instance, Unpacker in) {
  auto conv = in.number();
  auto format = in.number();
  auto bytes = in.take();
  if (!conv || !format || !bytes) return 0;
  DdeLock lock(dde().mutex);
  auto it = dde().conversations.find(*conv);
  // Data is accepted only for a client-side conversation of this instance; otherwise the server
  // gets 0 and reports the request as failed.
  if (it == dde().conversations.end() || it->second.instance != instance || it->second.server) return 0;
  // Parked in the conversation, since a send can return only a number. DdeClientTransaction picks
  // it up once its send is over.
  it->second.requested = std::vector<BYTE>(bytes->begin(), bytes->end());
  it->second.requestedFormat = static_cast<UINT>(*format);
  return 1;
}

LRESULT CALLBACK ddeWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Reads 0 until DdeInitializeA has stored the id. Ids start at 1, so messages during window
  // creation match no instance.
  const DWORD instance = static_cast<DWORD>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (msg == kDisconnectMessage) return serveDisconnect(instance, static_cast<ULONG_PTR>(wp));
  if (msg != WM_COPYDATA || !lp) return DefWindowProcA(hwnd, msg, wp, lp);
  const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lp);
  const char* body = static_cast<const char*>(copy->lpData);
  // The body is valid only while this message is being handled.
  Unpacker in{body, body + copy->cbData};
  switch (copy->dwData) {
    case kConnect:
      return serveConnect(instance, reinterpret_cast<HWND>(wp), in);
    case kPoke:
    case kRequest:
      return serveTransaction(instance, hwnd, copy->dwData, in);
    case kData:
      return takeData(instance, in);
    default:
      return 0;
  }
}

void registerWindowClass() {
  // A static initialised by a lambda registers the class once per process, even if several threads
  // get here together; a second registration of the same name would fail.
  static const bool done = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = ddeWindowProc;
    wc.lpszClassName = kWindowClass;
    return RegisterClassA(&wc) != 0;
  }();
  (void)done;
}

// Ends a conversation on both sides.
void endConversation(ULONG_PTR conv) {
  std::optional<Conversation> c;
  {
    DdeLock lock(dde().mutex);
    auto it = dde().conversations.find(conv);
    // A conversation already ended stops here, so the peer is notified by only one of two
    // competing calls.
    if (it == dde().conversations.end()) return;
    c = it->second;
    dde().conversations.erase(it);
  }
  PostMessageA(c->peerWindow, kDisconnectMessage, c->peerConv, 0);
}

}  // namespace

}  // namespace zun::user

using namespace zun::user;

W32API UINT WINAPI DdeInitializeA(LPDWORD pidInst, PFNCALLBACK pfnCallback, DWORD afCmd, DWORD) {
  if (!pidInst || !pfnCallback) return DMLERR_INVALIDPARAMETER;
  // Changing the flags of an existing instance.
  if (*pidInst != 0) {
    DdeLock lock(dde().mutex);
    auto it = dde().instances.find(*pidInst);
    if (it == dde().instances.end()) return DMLERR_INVALIDPARAMETER;
    // Only the flags change; the callback and the window stay as they were, and pfnCallback is
    // merely checked for null.
    it->second.flags = afCmd;
    return DMLERR_NO_ERROR;
  }
  registerWindowClass();
  // Without WS_VISIBLE the window stays hidden. It belongs to the calling thread, so that thread
  // has to process messages for the callbacks to run.
  HWND window = CreateWindowExA(0, kWindowClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  if (!window) return DMLERR_SYS_ERROR;
  DWORD id = 0;
  {
    DdeLock lock(dde().mutex);
    id = dde().nextInstance++;
    Instance& inst = dde().instances[id];
    inst.callback = pfnCallback;
    inst.flags = afCmd;
    inst.window = window;
  }
  // Links the window to its record. This comes after the record is in the table, so that an id
  // read from the window can be looked up.
  SetWindowLongPtrA(window, GWLP_USERDATA, static_cast<LONG_PTR>(id));
  *pidInst = id;
  return DMLERR_NO_ERROR;
}

W32API BOOL WINAPI DdeUninitialize(DWORD idInst) {
  std::vector<ULONG_PTR> conversations;
  Instance inst;
  {
    DdeLock lock(dde().mutex);
    auto it = dde().instances.find(idInst);
    if (it == dde().instances.end()) return FALSE;
    inst = it->second;
    // Only the numbers are collected here: endConversation takes the lock and erases from this
    // same map, so it must run after the loop and outside the lock.
    for (const auto& [h, c] : dde().conversations) {
      if (c.instance == idInst) conversations.push_back(h);
    }
  }
  for (ULONG_PTR c : conversations) endConversation(c);
  // The services are withdrawn while the window still exists, so that clients stop finding it
  // before it is destroyed. The record goes last, because messages may arrive until then.
  for (const std::string& s : inst.services) unregisterService(s, inst.window);
  DestroyWindow(inst.window);
  DdeLock lock(dde().mutex);
  dde().instances.erase(idInst);
  std::erase_if(dde().strings, [&](const auto& e) { return e.second.instance == idInst; });
  std::erase_if(dde().data, [&](const auto& e) { return e.second.instance == idInst; });
  return TRUE;
}

W32API UINT WINAPI DdeGetLastError(DWORD idInst) {
  DdeLock lock(dde().mutex);
  auto it = dde().instances.find(idInst);
  if (it == dde().instances.end()) return DMLERR_INVALIDPARAMETER;
  const UINT e = it->second.lastError;
  // Reading clears the error: a second call in a row returns DMLERR_NO_ERROR.
  it->second.lastError = DMLERR_NO_ERROR;
  return e;
}

W32API HSZ WINAPI DdeCreateStringHandleA(DWORD idInst, LPCSTR psz, int iCodePage) {
  // Up to 255 characters are accepted, and a code page of 0 counts as CP_WINANSI.
  if (!psz || (iCodePage != 0 && iCodePage != CP_WINANSI) || strlen(psz) > 255) {
    setError(idInst, DMLERR_INVALIDPARAMETER);
    return nullptr;
  }
  {
    DdeLock lock(dde().mutex);
    if (!dde().instances.count(idInst)) return nullptr;
  }
  return makeString(idInst, psz);
}

W32API BOOL WINAPI DdeFreeStringHandle(DWORD idInst, HSZ hsz) {
  DdeLock lock(dde().mutex);
  auto it = dde().strings.find(reinterpret_cast<ULONG_PTR>(hsz));
  if (it == dde().strings.end() || it->second.instance != idInst) return FALSE;
  dde().strings.erase(it);
  return TRUE;
}

W32API DWORD WINAPI DdeQueryStringA(DWORD idInst, HSZ hsz, LPSTR psz, DWORD cchMax, int) {
  std::string text;
  {
    DdeLock lock(dde().mutex);
    auto it = dde().strings.find(reinterpret_cast<ULONG_PTR>(hsz));
    if (it == dde().strings.end() || it->second.instance != idInst) return 0;
    text = it->second.text;
  }
  // Without a buffer the result is the length, not counting the terminator, so the caller must
  // allocate one more.
  if (!psz || cchMax == 0) return static_cast<DWORD>(text.size());
  // One place is kept for the terminator: "HELLO" with cchMax 4 stores "HEL" and a zero and
  // returns 3.
  const size_t n = std::min<size_t>(text.size(), cchMax - 1);
  memcpy(psz, text.data(), n);
  psz[n] = 0;
  return static_cast<DWORD>(n);
}

W32API int WINAPI DdeCmpStringHandles(HSZ hsz1, HSZ hsz2) {
  const int c = strcasecmp(stringOf(hsz1).c_str(), stringOf(hsz2).c_str());
  // strcasecmp promises only a sign, so the result is narrowed to -1, 0 or 1.
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

W32API HDDEDATA WINAPI DdeNameService(DWORD idInst, HSZ hsz1, HSZ, UINT afCmd) {
  // Read before the lock is taken below, because stringOf locks the same mutex.
  const std::string name = hsz1 ? stringOf(hsz1) : std::string();
  HWND window = nullptr;
  std::vector<std::string> withdrawn;
  {
    DdeLock lock(dde().mutex);
    auto it = dde().instances.find(idInst);
    if (it == dde().instances.end()) return nullptr;
    Instance& inst = it->second;
    window = inst.window;
    if (inst.flags & APPCMD_CLIENTONLY) {
      inst.lastError = DMLERR_DLL_USAGE;
      return nullptr;
    }
    if (afCmd & DNS_REGISTER) {
      if (name.empty()) {
        inst.lastError = DMLERR_INVALIDPARAMETER;
        return nullptr;
      }
      // The name joins the list before its file appears, so a client that finds the file is not
      // turned away by serveConnect.
      inst.services.push_back(name);
    } else if (afCmd & DNS_UNREGISTER) {
      for (auto s = inst.services.begin(); s != inst.services.end();) {
        // A null hsz1 gives an empty name, which withdraws every service of the instance.
        // Otherwise all entries equal without regard to case go, including repeated registrations.
        if (name.empty() || strcasecmp(s->c_str(), name.c_str()) == 0) {
          withdrawn.push_back(*s);
          s = inst.services.erase(s);
        } else {
          ++s;
        }
      }
    }
  }
  if (afCmd & DNS_REGISTER) registerService(name, window);
  for (const std::string& s : withdrawn) unregisterService(s, window);
  // A nonzero mark of success, not a data handle; there is nothing to free.
  return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(1));
}

W32API HCONV WINAPI DdeConnect(DWORD idInst, HSZ hszService, HSZ hszTopic, PCONVCONTEXT) {
  HWND own = nullptr;
  {
    DdeLock lock(dde().mutex);
    auto it = dde().instances.find(idInst);
    if (it == dde().instances.end()) return nullptr;
    own = it->second.window;
  }
  const std::string service = stringOf(hszService);
  const std::string topic = stringOf(hszTopic);
  if (service.empty()) {
    setError(idInst, DMLERR_INVALIDPARAMETER);
    return nullptr;
  }
  ULONG_PTR conv = 0;
  {
    DdeLock lock(dde().mutex);
    conv = newHandle();
    // The record must exist before any server is asked, because its number is part of the connect
    // message. The peer fields are filled in on acceptance.
    dde().conversations[conv] = {idInst, false, nullptr, 0, service, topic, std::nullopt, 0};
  }
  for (HWND server : serverWindows(service)) {
    // An instance does not connect to a service of its own, though it can reach another instance
    // in the same process.
    if (server == own) continue;
    Packer p;
    p.put(service).put(topic).put(conv);
    // Each window gets up to 5 seconds, so several unresponsive servers add up.
    const LRESULT serverConv = sendBody(server, own, kConnect, p.body, 5000);
    // 0 is a refusal and -1 a failed send; both move on to the next window. The first server to
    // accept wins.
    if (serverConv > 0) {
      DdeLock lock(dde().mutex);
      Conversation& c = dde().conversations[conv];
      c.peerWindow = server;
      c.peerConv = static_cast<ULONG_PTR>(serverConv);
      return reinterpret_cast<HCONV>(conv);
    }
  }
  DdeLock lock(dde().mutex);
  dde().conversations.erase(conv);
  // Written directly because setError would lock the mutex already held here.
  dde().instances[idInst].lastError = DMLERR_NO_CONV_ESTABLISHED;
  return nullptr;
}

W32API BOOL WINAPI DdeDisconnect(HCONV hConv) {
  // The lookup only supplies the return value. Either side may disconnect, as the role is not
  // checked.
  if (!conversationOf(reinterpret_cast<ULONG_PTR>(hConv))) return FALSE;
  endConversation(reinterpret_cast<ULONG_PTR>(hConv));
  return TRUE;
}

W32API HDDEDATA WINAPI DdeClientTransaction(LPBYTE pData, DWORD cbData, HCONV hConv, HSZ hszItem, UINT wFmt, UINT wType,
                                            DWORD dwTimeout, LPDWORD pdwResult) {
  const ULONG_PTR conv = reinterpret_cast<ULONG_PTR>(hConv);
  auto c = conversationOf(conv);
  if (!c || c->server) return nullptr;
  if (pdwResult) *pdwResult = 0;
  // Only synchronous pokes and requests are carried out; the other transaction types and
  // TIMEOUT_ASYNC end here with an error.
  if (dwTimeout == TIMEOUT_ASYNC || (wType != XTYP_POKE && wType != XTYP_REQUEST)) {
    setError(c->instance, DMLERR_INVALIDPARAMETER);
    return nullptr;
  }
  HWND own = nullptr;
  {
    DdeLock lock(dde().mutex);
    own = dde().instances[c->instance].window;
    // Drops any answer left from an earlier request, so that it is not taken for this one's.
    dde().conversations[conv].requested.reset();
  }
  Packer p;
  // The order must match serveTransaction: the server's conversation number, format, item, then
  // the bytes of a poke.
  p.put(c->peerConv).put(static_cast<ULONG_PTR>(wFmt)).put(stringOf(hszItem));
  if (wType == XTYP_POKE) {
    std::string bytes;
    if (cbData == 0xFFFFFFFFu) {
      // pData is a data handle, which the transaction takes.
      HDDEDATA h = reinterpret_cast<HDDEDATA>(pData);
      DWORD size = 0;
      if (LPBYTE at = DdeAccessData(h, &size)) bytes.assign(reinterpret_cast<char*>(at), size);
      // Freed whatever becomes of the send, so the caller must not use the handle again.
      DdeFreeDataHandle(h);
    } else if (pData) {
      bytes.assign(reinterpret_cast<char*>(pData), cbData);
    }
    p.put(bytes);
    // A timeout of 0 waits without limit.
    const LRESULT r = sendBody(c->peerWindow, own, kPoke, p.body, dwTimeout ? dwTimeout : INFINITE);
    if (r < 0) {
      // If the peer's window still exists the server was merely too slow; if not, it is gone.
      setError(c->instance, IsWindow(c->peerWindow) ? DMLERR_POKEACKTIMEOUT : DMLERR_SERVER_DIED);
      return nullptr;
    }
    if (pdwResult) *pdwResult = static_cast<DWORD>(r);
    // Without the acknowledge bit the poke failed: DDE_FBUSY gives DMLERR_BUSY, and an answer of 0
    // gives DMLERR_NOTPROCESSED.
    if (!(r & DDE_FACK)) {
      setError(c->instance, (r & DDE_FBUSY) ? DMLERR_BUSY : DMLERR_NOTPROCESSED);
      return nullptr;
    }
    return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(1));
  }
  const LRESULT r = sendBody(c->peerWindow, own, kRequest, p.body, dwTimeout ? dwTimeout : INFINITE);
  std::optional<std::vector<BYTE>> got;
  UINT format = 0;
  {
    DdeLock lock(dde().mutex);
    auto it = dde().conversations.find(conv);
    if (it != dde().conversations.end()) {
      // Looked up afresh, as the conversation may have ended during the send. Moving leaves the
      // optional engaged with an emptied vector, hence the reset below.
      got = std::move(it->second.requested);
      format = it->second.requestedFormat;
      it->second.requested.reset();
    }
  }
  if (r < 0) {
    setError(c->instance, IsWindow(c->peerWindow) ? DMLERR_DATAACKTIMEOUT : DMLERR_SERVER_DIED);
    return nullptr;
  }
  if (r != 1 || !got) {
    setError(c->instance, DMLERR_NOTPROCESSED);
    return nullptr;
  }
  // The new handle belongs to the client's instance and lasts until it is freed or the instance is
  // uninitialised.
  return makeData(c->instance, got->data(), got->size(), format);
}

W32API HDDEDATA WINAPI DdeCreateDataHandle(DWORD idInst, LPBYTE pSrc, DWORD cb, DWORD cbOff, HSZ, UINT wFmt, UINT) {
  {
    DdeLock lock(dde().mutex);
    if (!dde().instances.count(idInst)) return nullptr;
  }
  // The source lands after cbOff zero bytes: cbOff 4 and cb 2 give 6 bytes, the first four zero. A
  // null pSrc leaves the whole block zero.
  std::vector<BYTE> bytes(static_cast<size_t>(cbOff) + cb);
  if (pSrc && cb) memcpy(bytes.data() + cbOff, pSrc, cb);
  return makeData(idInst, bytes.data(), bytes.size(), wFmt);
}

W32API DWORD WINAPI DdeGetData(HDDEDATA hData, LPBYTE pDst, DWORD cbMax, DWORD cbOff) {
  DdeLock lock(dde().mutex);
  auto it = dde().data.find(reinterpret_cast<ULONG_PTR>(hData));
  if (it == dde().data.end()) return 0;
  const auto& bytes = it->second.bytes;
  // An offset equal to the size is allowed and yields 0 bytes. With 10 bytes, offset 4 and cbMax
  // 100, the call copies 6.
  if (cbOff > bytes.size()) return 0;
  const size_t available = bytes.size() - cbOff;
  if (!pDst) return static_cast<DWORD>(available);
  const size_t n = std::min<size_t>(available, cbMax);
  if (n) memcpy(pDst, bytes.data() + cbOff, n);
  return static_cast<DWORD>(n);
}

W32API LPBYTE WINAPI DdeAccessData(HDDEDATA hData, LPDWORD pcbDataSize) {
  DdeLock lock(dde().mutex);
  auto it = dde().data.find(reinterpret_cast<ULONG_PTR>(hData));
  if (it == dde().data.end()) return nullptr;
  if (pcbDataSize) *pcbDataSize = static_cast<DWORD>(it->second.bytes.size());
  // Points into the table's own vector and stays valid after the lock is released, because map
  // entries do not move and the vector is not resized. Freeing the handle ends that. For empty
  // data the pointer may be null.
  return it->second.bytes.data();
}

// Accesses are not counted, so this only tells whether the handle is known; pointers already
// handed out are unaffected.
W32API BOOL WINAPI DdeUnaccessData(HDDEDATA hData) {
  DdeLock lock(dde().mutex);
  return dde().data.count(reinterpret_cast<ULONG_PTR>(hData)) ? TRUE : FALSE;
}

// Pointers from DdeAccessData dangle after this. Freeing the same handle again returns FALSE.
W32API BOOL WINAPI DdeFreeDataHandle(HDDEDATA hData) {
  DdeLock lock(dde().mutex);
  return dde().data.erase(reinterpret_cast<ULONG_PTR>(hData)) ? TRUE : FALSE;
}
