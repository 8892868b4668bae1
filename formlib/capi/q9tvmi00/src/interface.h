// The records of the C interface and the process-wide state that its
// entries share: the session, ID and event lists under one lock.
#pragma once

#include <atomic>

#include "q9tvmi00/q9tvmi00.h"
#include "w32base/w32base.h"

namespace mi {

#define MI_SESSION_DISPLAY 1
#define MI_SESSION_PRINTER 2

// Hook operation numbers of the main entries.
enum Operation {
  kOpOpen = 1,
  kOpWrite = 2,
  kOpRead = 3,
  kOpClose = 4,
  kOpSetFormat = 5,
  kOpSetFormatSize = 6,
  kOpGetReturnCode = 7,
  kOpGetAttention = 8,
  kOpWriteLineshift = 17,
  kOpWritePartition = 18,
  kOpControlPrinter = 19,
  // Display controls.
  kOpControlPreread = 9,
  kOpMoveWindowLc = 10,
  kOpMoveWindow = 11,
  kOpHandleWindow = 12,
  kOpGetCaret = 13,
  kOpSetCaret = 14,
  kOpModifyMenu = 15,
  kOpBuzzer = 16,
  kOpRegisterAttention = 21,
};

struct Session;
struct Target;

// A doubly linked list of records whose first two fields are next and
// previous.
template <typename Node>
struct List {
  Node* head = nullptr;
  Node* tail = nullptr;
  DWORD count = 0;

  void append(Node* node) {
    node->next = nullptr;
    node->previous = tail;
    if (tail)
      tail->next = node;
    else
      head = node;
    tail = node;
    ++count;
  }
  void remove(Node* node) {
    if (node->previous)
      node->previous->next = node->next;
    else
      head = node->next;
    if (node->next)
      node->next->previous = node->previous;
    else
      tail = node->previous;
    node->next = node->previous = nullptr;
    --count;
  }
};

#define MI_REQUEST_FREE_ON_COMPLETION 0x0001
#define MI_REQUEST_COMPLETED 0x0002  // its completion was reported
#define MI_REQUEST_CALLERS_AREA 0x8000

// One pending request of a target.
struct Request {
  Request* next;
  Request* previous;
  WORD flags;
  MpFeedbackArea* area;
  Target* target;
};

// What requests are addressed to.
struct Target {
  Target* next;
  Target* previous;
  WORD windowNumber;  // 0 the session's default target, else the I/O window
  WORD temporary;     // 1: made for one call
  Session* session;
  char formName[8];  // zero-padded
  char returnCode[2];
  char attention[4];
  MpFeedbackArea* currentArea;
  const void* currentRecord;
  List<Request> requests;
  DWORD requestKey;  // nonzero while a request is pending: unique among live requests
  char positioningMode;
  WORD fieldNumber;
  WORD lastFieldNumber;
  DWORD formatSize;
};

// One completion taken by a hidden window.
struct Event {
  Event* next;
  Event* previous;
  DoldCompletion completion;
  ULONG_PTR key;  // engine handle (synchronous session) or application window
  UINT message;   // asynchronous sessions: the message posted for it
};

// A session of either kind.
struct Session {
  Session* next;
  Session* previous;
  BYTE kind;  // MI_SESSION_*
  WORD mode;  // 0xF000: asynchronous
  HWND applicationWindow;
  void* engineHandle;
  HWND hiddenWindow;
  DWORD partitionCount;
  List<Target> targets;
  char* name;        // the name given to ps_open, or null
  void* idBlock;     // PsDisplayIdBlock or PsPrinterIdBlock
  BYTE ownsIdBlock;  // 1: ps_open made it (freed at close)
  void* openArea;    // DoldOpenArea or MpOpenArea inside idBlock
  MpFeedbackArea* feedback;
  DoldCompletion* lastCompletion;
  PsSessionCallback endProc;
  LONG endUser;
  PsSessionCallback queryEndProc;
  LONG queryEndUser;
  char returnCode[2];
  char attention[4];
  BYTE* attentionRegistration;  // 164 bytes, ps_register_attention
  BYTE* endKeyRegistration;     // 100 bytes, ps_register_endkey
  SHORT redraw[4];
  SHORT sizeChange[2];
  WORD endQueried;
  DWORD windowThread;
  DWORD ownerThread;
};

// The process-wide state.
struct State {
  CRITICAL_SECTION lock;
  List<Session> sessions;
  List<Event> events;
  // ID blocks are listed through an entry record each.
  struct IdEntry {
    IdEntry* next;
    IdEntry* previous;
    void* block;
  };
  List<IdEntry> ids;
  DWORD nextRequestKey = 0;
  // Set for good when the window procedure could not allocate: every later
  // wait fails at once with "21".
  std::atomic<bool> failed{false};
  char className[16] = {};
  HINSTANCE instance = nullptr;
};
State& state();

class Locked {
 public:
  Locked() { EnterCriticalSection(&state().lock); }
  ~Locked() { LeaveCriticalSection(&state().lock); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
};

// The process-wide code type and option of ps_set_codetype.
extern std::atomic<BYTE> codeType;
extern std::atomic<BYTE> codeOption;

// Records come from the layer's heap calls, zeroed.
template <typename T>
T* allocate(size_t bytes = sizeof(T)) {
  return static_cast<T*>(LocalAlloc(LPTR, bytes));
}
void release(void* block);

// The interception hook: -2 declines, and the entry does its own work.
constexpr LONG_PTR kHookDeclines = -2;
LONG_PTR consultHook(int operation, LONG_PTR a = 0, LONG_PTR b = 0, LONG_PTR c = 0, LONG_PTR d = 0, LONG_PTR e = 0,
                     LONG_PTR f = 0);
template <typename T>
LONG_PTR arg(T value) {
  if constexpr (std::is_pointer_v<T>)
    return reinterpret_cast<LONG_PTR>(value);
  else
    return static_cast<LONG_PTR>(value);
}

// A handle looked up under the lock: its session and target (the session's
// first target for a session handle; null when it has none).
struct Resolved {
  Session* session = nullptr;
  Target* target = nullptr;
  explicit operator bool() const { return session != nullptr; }
};
Resolved resolve(void* handle);  // caller holds the lock

void setCode(char* to, char first, char second);
void copyCode(char* to, const char* from);
// The return code goes to the target, or to the session without one.
void setResultCode(const Resolved& r, char first, char second);
WORD returnCodeOf(const char* code);

// Targets.
Target* addTarget(Session* session, WORD windowNumber, WORD temporary);  // null: no memory
void freeTarget(Session* session, Target* target);

// Events (caller holds the lock): unlisted and freed.
void freeEvent(Event* event);

// ---------------------------------------------------------------------------
// Requests.

#define MI_WRONG_SESSION 2
#define MI_PASS_THROUGH_KIND 0x8000

// A nonzero request key unique among the live requests (caller holds the lock).
DWORD nextRequestKey();

// What the entries check before a request: the handle, the session kind,
// and a target (2, or 1 with "22" on the session). Caller holds the lock.
enum class Kind { kAny, kPrinter, kDisplay, kSynchronous, kSynchronousDisplay, kAsynchronousDisplay };
struct Checked {
  Resolved r;
  int refusal = 0;  // nonzero: the entry's result
};
Checked check(void* handle, Kind kind, bool needsTarget);

// Bytes 0-9 of a request area.
void fillMode(MpFeedbackArea* a, const char* mode);
void fillGroupName(MpFeedbackArea* a, const char* group);
void fillGroup(MpFeedbackArea* a, const char* group);
// Copies up to 8 characters, zero padded.
void copyFormName(char* to, const char* name);

// A new request of a target with its own zeroed area, or with the caller's;
// null (with "21" on the target) when memory runs out. It becomes the
// target's current request. Caller holds the lock.
Request* startRequest(Target* target, const void* record, MpFeedbackArea* callersArea = nullptr);
// Unlists and frees the request (and its area unless it is the caller's);
// clears the target's current area. Caller holds the lock.
void endRequest(Request* request);
// The request of session whose area is area, or null (caller holds the lock).
Request* findRequest(const Session* session, const MpFeedbackArea* area);

// A temporary target gives its return code (and, for reads, its attention
// code) to its session and is freed (caller holds the lock).
void passToSession(Target* target, bool withAttention);

// Status copies from a display area into a target.
void copyFullStatus(Target* target, const MpFeedbackArea* area);  // code, attention, field number

// The handle number that a 32-bit word carries.
inline DWORD handleNumber(HWND window) { return DWORD(reinterpret_cast<ULONG_PTR>(window)); }

// Display record requests (ps_write, ps_read and their through variants on
// display sessions); the caller checked the handle and, for data records,
// the target.
int displayRecordRequest(bool read, void* handle, Target* target, int kind, const char* group, void* record);
int displayThroughRequest(bool read, void* handle, MpFeedbackArea* area, void* record);
// After a wait: frees the request whose completion was reported, or marks
// one still with the engine to be freed when it is (caller holds the lock).
void settle(Request* request);
// The wait of ps_wait (onePass false) and ps_check.
int waitFor(void* handle, void** handleOut, bool onePass, bool removes);

// ID blocks (caller holds the lock). The partition is null for a block.
struct IdFound {
  void* block = nullptr;
  BYTE* partition = nullptr;
  explicit operator bool() const { return block != nullptr; }
};
IdFound findId(void* id);
char idTag(const void* block);
void unlistId(void* block);
void freeIdBlock(void* block, bool display);

}  // namespace mi

// The partition table of a display ID block, which the interface allocates
// and fills: its bytes.
inline BYTE* partitionBytes(const DoldOpenArea& open) {
  return static_cast<BYTE*>(const_cast<void*>(static_cast<const void*>(open.partitionTable)));
}
