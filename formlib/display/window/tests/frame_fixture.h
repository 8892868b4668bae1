// A session block made for the frame window calls: a window-information
// block with texts in its pool, and the frame made and destroyed by the
// layer itself.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "w32user/imm.h"

namespace md10_test {

class FrameSession {
 public:
  explicit FrameSession(WORD nodes = 8) : block_(MD_WINFO_BLOCK_STEP), wct_(new WCT{}) {
    std::memset(wct_, 0, sizeof(WCT));
    std::memcpy(wct_->links.tag, "WCT ", 4);
    wct_->windowInfo = info();
    info()->lineSize = 0;
    nodes_.resize(nodes);
    for (MdRequestNode& node : nodes_) {
      std::memset(&node, 0, sizeof node);
      std::memcpy(node.links.tag, "RPB ", 4);
      MdfListAppend(&wct_->nodePool.freeList, &node.links);
      ++wct_->nodePool.freeCount;
    }
    wct_->nodePool.block = nodes_.data();
    wct_->nodePool.count = nodes;
    MdwEnterLock();
    MdfListAppend(&MdwState().sessions, &wct_->links);
    MdwLeaveLock();
  }
  ~FrameSession() {
    if (wct_->frameWindow || wct_->drawing.workBlock) MdwDestroyFrameWindow(wct_);
    MdwEnterLock();
    MdfListUnlink(&MdwState().sessions, &wct_->links);
    MdwLeaveLock();
    delete wct_;
  }
  FrameSession(const FrameSession&) = delete;
  FrameSession& operator=(const FrameSession&) = delete;

  MdWindowInfo* info() { return reinterpret_cast<MdWindowInfo*>(block_.data()); }
  WCT* get() const { return wct_; }
  WCT* operator->() const { return wct_; }

  void setSwitch(MdWindowInfoSwitch which, char letter) { info()->switches[which] = letter; }
  void setText(MdWindowInfoText which, const std::string& text) {
    info()->texts[which] = static_cast<WORD>(pool_);
    std::memcpy(block_.data() + pool_, text.c_str(), text.size() + 1);
    pool_ += text.size() + 1;
  }
  // A window value in pixels, or in cells.
  void setPlace(MdWindowValue which, WORD value, bool cells = false) {
    info()->window[which] = value;
    if (cells) info()->cellForms |= static_cast<BYTE>(1u << which);
  }
  LONG create(const char* title = "frame") { return MdwCreateFrameWindow(wct_, title); }

 private:
  std::vector<char> block_;
  size_t pool_ = MD_WINFO_POOL_START;
  WCT* wct_;
  std::vector<MdRequestNode> nodes_;
};

// The description of the input method that the windows library plays,
// set while it lives and then put back (the layer's own one by default).
class ImeDescription {
 public:
  explicit ImeDescription(const char* description) {
    char saved[256] = {};
    if (ImmGetDescriptionA(GetKeyboardLayout(0), saved, sizeof saved)) saved_ = saved;
    ZunTestSetImeDescription(description);
  }
  ~ImeDescription() { ZunTestSetImeDescription(saved_.c_str()); }
  ImeDescription(const ImeDescription&) = delete;
  ImeDescription& operator=(const ImeDescription&) = delete;
  void set(const char* description) { ZunTestSetImeDescription(description); }

 private:
  std::string saved_;
};

inline DWORD styleOf(HWND window) { return static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)); }
inline DWORD exStyleOf(HWND window) { return static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE)); }

inline POINT clientOrigin(HWND window) {
  POINT p{};
  ClientToScreen(window, &p);
  return p;
}

inline SIZE clientSize(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  return SIZE{r.right, r.bottom};
}

}  // namespace md10_test
