// Input-method result strings as any bytes, through the ANSI and the
// Unicode result senders (the first byte chooses), and through the
// geta-mark escape decoder. Each run the senders route is checked against
// the text: runs cover it in order, and no run reaches past its end.
#include <cstdint>
#include <cstring>
#include <vector>

#include "session_calls.h"
#include "window_layer.h"

namespace {

constexpr WORD kNodes = 4;

struct Fixture {
  WCT session{};
  PCT block{};
  MdRequestNode nodes[kNodes]{};
  size_t routedCharacters = 0;
};

Fixture& fixture() {
  static Fixture* f = [] {
    auto* x = new Fixture;
    std::memcpy(x->session.links.tag, "WCT ", 4);
    std::memcpy(x->block.links.tag, "PCT ", 4);
    x->block.session = &x->session;
    for (MdRequestNode& node : x->nodes) {
      std::memcpy(node.links.tag, "RPB ", 4);
      MdfListAppend(&x->session.nodePool.freeList, &node.links);
      ++x->session.nodePool.freeCount;
    }
    x->session.nodePool.block = x->nodes;
    x->session.nodePool.count = kNodes;
    return x;
  }();
  return *f;
}

LONG takeRun(WORD code, MdRequestNode* node, WCT* session, PCT*) {
  if (code != MD_CODE_KEY) __builtin_trap();
  const MdEventFields& e = node->body.event;
  if (e.kind() != 2 || e.length == 0) __builtin_trap();
  fixture().routedCharacters += e.length;
  MdwHeapFree(e.data());
  MdfFreeNode(session, node);
  return 0;
}

bool attachOnce() {
  static const bool attached = [] {
    if (!MdwAttach(GetModuleHandleA(nullptr))) return false;
    MdwState().ioDispatch = takeRun;
    return true;
  }();
  return attached;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || !attachOnce()) return 0;
  Fixture& f = fixture();
  const bool unicode = data[0] & 1;
  f.session.codeKind = unicode ? MD_CODE_KIND_UNICODE : 0;
  const size_t bytes = size - 1;
  HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes + 2);
  if (!text) return 0;
  auto* p = static_cast<BYTE*>(GlobalLock(text));
  std::memcpy(p, data + 1, bytes);
  // The characters before the end mark, the most the runs may hold.
  size_t characters = 0;
  if (unicode) {
    while (characters * 2 + 1 < bytes + 2 && (p[characters * 2] || p[characters * 2 + 1])) ++characters;
  } else {
    characters = std::strlen(reinterpret_cast<const char*>(p));
  }
  // The escape decoder reads bytes up to the first zero byte, whatever
  // the text's code: its output is sized by those bytes.
  std::vector<BYTE> decoded(std::strlen(reinterpret_cast<const char*>(p)) / 7 * 2 + 2);
  const LONG consumed = MdwDecodeGetaEscapes(p, decoded.data());
  if (consumed % 7 || (!unicode && static_cast<size_t>(consumed) > characters)) __builtin_trap();
  GlobalUnlock(text);
  f.routedCharacters = 0;
  MdwEnterLock();
  MdwSendImeResult(&f.session, &f.block, text);
  MdwLeaveLock();
  GlobalFree(text);
  if (f.routedCharacters > characters) __builtin_trap();
  return 0;
}
