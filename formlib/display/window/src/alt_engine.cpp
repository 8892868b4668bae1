// Sessions of the alternative display engine, an outside library with the
// engine's own request model: it is loaded by the first alternative open,
// every call on one of its sessions is handed to it unchanged, and it is
// freed when its last session closes. The table and the library are
// engine-wide and used under the API lock.
#include "session_calls.h"
#include "window_layer.h"

namespace {

typedef WCT* (*AltOpen)(DoldOpenArea*, MpFeedbackArea*, const char*, const void*);
typedef LONG (*AltRequest)(WCT*, MpFeedbackArea*, void*);
typedef LONG (*AltClose)(WCT*, MpFeedbackArea*);
typedef LONG (*AltJudge)(HWND, UINT, WPARAM, LPARAM, DoldCompletion*);

constexpr const char* kLibraries[] = {"Q9TVMD13.DLL", "J9KDMD13.DLL"};
constexpr int kSiteTableFull = 9901;
constexpr int kSiteNoEngine = 9902;

// A two-character return code as the setter takes it, first character high.
constexpr WORD returnCode(char first, char second) {
  return static_cast<WORD>(static_cast<BYTE>(first) << 8 | static_cast<BYTE>(second));
}

struct AltEngine {
  HMODULE module = nullptr;
  AltOpen open = nullptr;
  AltRequest read = nullptr;
  AltRequest write = nullptr;
  AltClose close = nullptr;
  AltRequest cancel = nullptr;
  AltJudge judge = nullptr;
  WCT* sessions[MD_ALT_SESSIONS] = {};
  int count = 0;
};

AltEngine& engine() {
  static AltEngine e;
  return e;
}

WCT* failedOpen() { return reinterpret_cast<WCT*>(-1); }

int slotOf(const WCT* session) {
  for (int i = 0; i < MD_ALT_SESSIONS; ++i)
    if (engine().sessions[i] == session) return i;
  return -1;
}

bool bindEntries(AltEngine& e) {
  // In the order open, read, write, close, cancel, judge.
  e.open = MdwBindEntry<AltOpen>(e.module, "DoldOpenAE");
  e.read = MdwBindEntry<AltRequest>(e.module, "DoldReadAE");
  e.write = MdwBindEntry<AltRequest>(e.module, "DoldWriteAE");
  e.close = MdwBindEntry<AltClose>(e.module, "DoldCloseAE");
  e.cancel = MdwBindEntry<AltRequest>(e.module, "DoldCancelAE");
  e.judge = MdwBindEntry<AltJudge>(e.module, "DoldJudgeAE");
  return e.open && e.read && e.write && e.close && e.cancel && e.judge;
}

void forget(AltEngine& e) {
  e.module = nullptr;
  e.open = nullptr;
  e.read = e.write = e.cancel = nullptr;
  e.close = nullptr;
  e.judge = nullptr;
}

}  // namespace

bool MdwIsAltSession(const WCT* session) { return session && slotOf(session) >= 0; }

int MdwLoadAltEngine() {
  AltEngine& e = engine();
  if (e.module) return 1;
  for (const char* name : kLibraries) {
    e.module = LoadLibraryA(name);
    if (e.module) break;
  }
  if (!e.module) return 0;
  if (bindEntries(e)) return 1;
  FreeLibrary(e.module);
  forget(e);
  return 0;
}

int MdwFreeAltEngine() {
  AltEngine& e = engine();
  if (!e.module) return 0;
  FreeLibrary(e.module);
  forget(e);
  return 1;
}

WCT* MdwAltOpen(DoldOpenArea* open, MpFeedbackArea* feedback, const char* file, const void* parsed) {
  const int slot = slotOf(nullptr);
  if (slot < 0) {
    MdfSetReturnCode(feedback->returnCode, returnCode('C', '7'), kSiteTableFull);
    return failedOpen();
  }
  if (!MdwLoadAltEngine()) {
    MdfSetReturnCode(feedback->returnCode, returnCode('G', 'O'), kSiteNoEngine);
    return failedOpen();
  }
  AltEngine& e = engine();
  WCT* session = e.open(open, feedback, file, parsed);
  // A null handle would read as a free slot: it is answered, not kept.
  if (session != failedOpen() && session) {
    e.sessions[slot] = session;
    ++e.count;
  }
  return session;
}

LONG MdwAltRead(WCT* session, MpFeedbackArea* feedback, void* record) {
  return engine().read ? engine().read(session, feedback, record) : -1;
}

LONG MdwAltWrite(WCT* session, MpFeedbackArea* feedback, void* record) {
  return engine().write ? engine().write(session, feedback, record) : -1;
}

LONG MdwAltCancel(WCT* session, MpFeedbackArea* feedback, void* record) {
  return engine().cancel ? engine().cancel(session, feedback, record) : -1;
}

LONG MdwAltClose(WCT* session, MpFeedbackArea* feedback) {
  AltEngine& e = engine();
  if (!e.close) return -1;
  const LONG result = e.close(session, feedback);
  if (const int slot = session ? slotOf(session) : -1; slot >= 0) {
    e.sessions[slot] = nullptr;
    if (--e.count == 0) MdwFreeAltEngine();
  }
  return result;
}

LONG MdwAltJudge(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DoldCompletion* completion) {
  // Any window may receive this message: without an engine it is none of
  // the engine's completions.
  if (!engine().judge) return 1;
  return engine().judge(window, message, wParam, lParam, completion);
}

int MdwAltSessionCount() { return engine().count; }
