// Tests on the engine's own sources: the engine attached to the test
// program, sessions with a node pool and real windows of the engine's
// classes, and recording dispatchers in the engine's two dispatch entries.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "session_calls.h"
#include "steps_in_child.h"
#include "window_layer.h"

namespace md10_test {

constexpr char kModules[] = ZUN_TEST_OUT_DIR "/md10_modules";

// A module folder of the tests on ZUN_MODULE_PATH while it lives.
class ModulePath {
 public:
  explicit ModulePath(const std::string& folder) {
    const char* old = std::getenv("ZUN_MODULE_PATH");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("ZUN_MODULE_PATH", (std::string(kModules) + "/" + folder).c_str(), 1);
  }
  ~ModulePath() {
    if (had_)
      setenv("ZUN_MODULE_PATH", old_.c_str(), 1);
    else
      unsetenv("ZUN_MODULE_PATH");
  }

 private:
  bool had_ = false;
  std::string old_;
};

// One call that reached a dispatcher.
struct Dispatched {
  WORD code;
  MdRequestNode* node;
  MdRequestNode copy;  // the node as the dispatcher saw it
  WCT* session;
  PCT* block;
  DWORD thread;
};

inline std::vector<Dispatched>& dispatched() {
  static std::vector<Dispatched> calls;
  return calls;
}

// The node of a window event belongs to the dispatcher, which gives it
// back to the pool as the session half's dispatchers do.
inline void dropEvent(WORD code, MdRequestNode* node, WCT* session) {
  if (code != MD_CODE_REQUEST) MdfFreeNode(session, node);
}

// The routed events' data blocks go back to the engine's heap, as the
// session logic gives them back, and the record of them is emptied.
inline void freeDispatched() {
  for (const Dispatched& call : dispatched()) MdwHeapFree(call.copy.body.event.data());
  dispatched().clear();
}

inline LONG recordFrame(WORD code, MdRequestNode* node, WCT* session) {
  dispatched().push_back({code, node, *node, session, nullptr, GetCurrentThreadId()});
  dropEvent(code, node, session);
  return 0;
}

inline LONG recordIo(WORD code, MdRequestNode* node, WCT* session, PCT* block) {
  dispatched().push_back({code, node, *node, session, block, GetCurrentThreadId()});
  dropEvent(code, node, session);
  return 0;
}

// The engine attached to the test program once, with recording dispatchers.
class EngineEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(MdwAttach(GetModuleHandleA(nullptr)));
    installRecorders();
  }
  void TearDown() override { MdwDetach(); }
  static void installRecorders() {
    MdwState().frameDispatch = recordFrame;
    MdwState().ioDispatch = recordIo;
  }
};

// A session with a pool of request nodes and a frame window of class 1
// whose window word 0 holds it, on the engine's list of sessions.
class Session {
 public:
  explicit Session(WORD nodes = 4) : wct_(std::make_unique<WCT>()) {
    std::memset(wct_.get(), 0, sizeof(WCT));
    std::memcpy(wct_->links.tag, "WCT ", 4);
    nodes_.resize(nodes);
    MdPool& pool = wct_->nodePool;
    pool.block = nodes_.data();
    pool.count = nodes;
    for (MdRequestNode& node : nodes_) {
      std::memset(&node, 0, sizeof node);
      std::memcpy(node.links.tag, "RPB ", 4);
      giveBack(node);
    }
    wct_->frameWindow = CreateWindowExA(0, MdwState().classNames[0], "session", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                        nullptr, nullptr, MdwState().instance, nullptr);
    SetWindowLongPtrA(wct_->frameWindow, 0, reinterpret_cast<LONG_PTR>(wct_.get()));
    wct_->notifyWindow = wct_->frameWindow;
    MdwEnterLock();
    MdfListAppend(&MdwState().sessions, &wct_->links);
    MdwLeaveLock();
  }
  ~Session() {
    MdwEnterLock();
    MdfListUnlink(&MdwState().sessions, &wct_->links);
    MdwLeaveLock();
    if (IsWindow(wct_->frameWindow)) DestroyWindow(wct_->frameWindow);
    for (PCT* block : blocks_) {
      if (IsWindow(block->window)) DestroyWindow(block->window);
      delete block;
    }
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  WCT* get() const { return wct_.get(); }
  WCT* operator->() const { return wct_.get(); }
  WORD freeCount() const { return wct_->nodePool.freeCount; }
  MdRequestNode* node(size_t i) { return &nodes_[i]; }

  // An I/O window (class 3) of the session with its block in word 0.
  PCT* addIoWindow() {
    PCT* block = new PCT{};
    std::memcpy(block->links.tag, "PCT ", 4);
    block->session = wct_.get();
    block->window = CreateWindowExA(0, MdwState().classNames[2], "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 50,
                                    wct_->frameWindow, nullptr, MdwState().instance, nullptr);
    SetWindowLongPtrA(block->window, 0, reinterpret_cast<LONG_PTR>(block));
    blocks_.push_back(block);
    return block;
  }

  // A completion node as the completion posting of the session half makes it.
  MdRequestNode* takeCompletion(WORD kind) {
    MdwEnterLock();
    MdRequestNode* n = MdfGetNode(wct_.get());
    MdwLeaveLock();
    if (!n) return nullptr;
    n->kind = MD_NODE_COMPLETION;
    n->completion.session = wct_.get();
    n->completion.kind = kind;
    return n;
  }

 private:
  void giveBack(MdRequestNode& node) {
    MdfListAppend(&wct_->nodePool.freeList, &node.links);
    ++wct_->nodePool.freeCount;
  }

  std::unique_ptr<WCT> wct_;
  std::vector<MdRequestNode> nodes_;
  std::vector<PCT*> blocks_;
};

// The texts of the Application event log's records with event id.
inline std::vector<std::vector<std::string>> eventStrings(DWORD id) {
  std::vector<std::vector<std::string>> found;
  HANDLE log = OpenEventLogA(nullptr, "Application");
  if (!log) return found;
  std::vector<BYTE> buffer(1 << 20);
  DWORD read = 0, needed = 0;
  if (ReadEventLogA(log, EVENTLOG_SEQUENTIAL_READ | EVENTLOG_FORWARDS_READ, 0, buffer.data(),
                    static_cast<DWORD>(buffer.size()), &read, &needed)) {
    for (DWORD at = 0; at + sizeof(EVENTLOGRECORD) <= read;) {
      const auto* record = reinterpret_cast<const EVENTLOGRECORD*>(buffer.data() + at);
      if (record->Length == 0) break;
      if ((record->EventID & 0xFFFF) == id) {
        std::vector<std::string> strings;
        const char* s = reinterpret_cast<const char*>(record) + record->StringOffset;
        for (WORD i = 0; i < record->NumStrings; ++i, s += std::strlen(s) + 1) strings.emplace_back(s);
        found.push_back(strings);
      }
      at += record->Length;
    }
  }
  CloseEventLog(log);
  return found;
}

// Reads the whole file at a drive path.
inline std::string readWholeFile(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string text(GetFileSize(file, nullptr), '\0');
  DWORD read = 0;
  ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &read, nullptr);
  CloseHandle(file);
  text.resize(read);
  return text;
}

}  // namespace md10_test
