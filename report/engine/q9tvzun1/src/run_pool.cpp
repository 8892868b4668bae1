// The run pool: up to 100 zero-filled blocks of 65,536 bytes from the
// form-definition reader's allocator, handed out 4-byte aligned and freed
// together at the end of the run. The engine's busy flag beside it.
#include <atomic>

#include "q9tvsmda/q9tvsmda.h"
#include "q9tvzun1/q9tvzun1.h"
#include "script_parser.h"

namespace {

constexpr size_t kBlockSize = 65536;
constexpr int kBlocks = 100;

struct Block {
  void* address;
  HGLOBAL handle;
};
Block caMem[kBlocks + 1];
short sMemNum = 0;
size_t iMemCnt = 0;

std::atomic<bool> execflg{false};

bool freshBlock(int index) {
  caMem[index].address = fralloc(DWORD(kBlockSize), &caMem[index].handle);
  return caMem[index].address != nullptr;
}

}  // namespace

void* ZunAlloc(size_t bytes) {
  // A request larger than a block would run past its end.
  if (bytes > kBlockSize) return nullptr;
  if (iMemCnt == 0 && !caMem[sMemNum].address) {
    sMemNum = 0;
    if (!freshBlock(0)) return nullptr;
  }
  iMemCnt = (iMemCnt + 3) & ~size_t(3);
  if (iMemCnt + bytes > kBlockSize) {
    if (sMemNum + 1 >= kBlocks) return nullptr;
    ++sMemNum;
    if (!freshBlock(sMemNum)) return nullptr;
    iMemCnt = 0;
  }
  void* address = static_cast<char*>(caMem[sMemNum].address) + iMemCnt;
  iMemCnt += bytes;
  return address;
}

int ZunFree() {
  for (Block& b : caMem) {
    if (b.address) frfree(b.address, b.handle);
    b = Block{};
  }
  sMemNum = 0;
  iMemCnt = 0;
  return 0;
}

ZUN_EXPORT int ZunExecCheck() {
  bool expected = false;
  return execflg.compare_exchange_strong(expected, true) ? 0 : -1;
}

ZUN_EXPORT void ZunExecOff() { execflg.store(false); }
