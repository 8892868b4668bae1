// The stream on global memory. The block's size is the stream's size: a
// write past the end grows the block (GlobalReAlloc, movable), SetSize
// sets it; a gap left by a seek past the end reads as zeros.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "com_internal.h"

namespace {

// Answered only by this library's streams, so that GetHGlobalFromStream
// knows them: {8D1F5C20-6B3E-4A71-9C42-0E5D7A3B1F60}.
constexpr IID kIidGlobalStream = {0x8D1F5C20, 0x6B3E, 0x4A71, {0x9C, 0x42, 0x0E, 0x5D, 0x7A, 0x3B, 0x1F, 0x60}};

// What a stream and its clones share.
struct GlobalMemory {
  // Resizing can replace the handle, so streams reach it through this shared object and keep no
  // copy of their own.
  HGLOBAL handle = nullptr;
  bool deleteOnRelease = false;
  // Runs when the last stream sharing the memory is gone. Without deleteOnRelease the block stays
  // with whoever holds the handle.
  ~GlobalMemory() {
    if (deleteOnRelease && handle) GlobalFree(handle);
  }
  ULONGLONG size() const { return GlobalSize(handle); }
  bool resize(ULONGLONG bytes) {
    const ULONGLONG old = size();
    if (bytes == old) return true;
    HGLOBAL moved = GlobalReAlloc(handle, static_cast<SIZE_T>(bytes), GMEM_MOVEABLE);
    // On failure the old handle and its contents are still valid, so the stream goes on unchanged
    // at its old size.
    if (!moved) return false;
    handle = moved;
    if (bytes > old) {
      // GlobalReAlloc leaves the added bytes undefined without GMEM_ZEROINIT. Clearing them is
      // what makes a gap read as zeros: with 10 bytes, a seek to 20 and a write of 4, the size
      // becomes 24, bytes 10 to 23 are cleared and 20 to 23 then overwritten.
      auto* data = static_cast<BYTE*>(GlobalLock(handle));
      std::memset(data + old, 0, static_cast<size_t>(bytes - old));
      GlobalUnlock(handle);
    }
    return true;
  }
};

// One reader and writer over shared memory. The position belongs to the stream and the bytes to
// all its clones, so a write or SetSize through one shows in the others.
class GlobalStream final : public IStream {
 public:
  GlobalStream(std::shared_ptr<GlobalMemory> memory, ULONGLONG position)
      : memory_(std::move(memory)), position_(position) {}

  HGLOBAL handle() const { return memory_->handle; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    const bool known = IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_ISequentialStream) ||
                       IsEqualGUID(riid, IID_IStream) || IsEqualGUID(riid, kIidGlobalStream);
    *ppv = known ? static_cast<IStream*>(this) : nullptr;
    if (!known) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local, as refs_ is gone after the delete.
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    const ULONGLONG size = memory_->size();
    // The position may lie past the end after a seek or a shrink by a clone, and the subtraction
    // would then wrap, so that case is settled first. With size 10 and position 8, a request for 5
    // bytes yields 2.
    const ULONG n = position_ >= size ? 0 : static_cast<ULONG>(std::min<ULONGLONG>(cb, size - position_));
    if (n) {
      const auto* data = static_cast<const BYTE*>(GlobalLock(memory_->handle));
      std::memcpy(pv, data + position_, n);
      GlobalUnlock(memory_->handle);
    }
    position_ += n;
    if (pcbRead) *pcbRead = n;
    // A short read, even of 0 bytes, is still S_OK; callers tell the end from the count.
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (pcbWritten) *pcbWritten = 0;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    if (cb == 0) return S_OK;
    const ULONGLONG end = position_ + cb;
    if (end > 0xFFFFFFFFull) return STG_E_MEDIUMFULL;  // global memory sizes are 32-bit
    // Growing comes before the lock, since it may move the block and change the handle. A write
    // inside the present size leaves the size alone.
    if (end > memory_->size() && !memory_->resize(end)) return STG_E_MEDIUMFULL;
    auto* data = static_cast<BYTE*>(GlobalLock(memory_->handle));
    std::memcpy(data + position_, pv, cb);
    GlobalUnlock(memory_->handle);
    position_ = end;
    if (pcbWritten) *pcbWritten = cb;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override {
    LONGLONG base = 0;
    switch (dwOrigin) {
      case STREAM_SEEK_SET:
        base = 0;
        break;
      case STREAM_SEEK_CUR:
        base = static_cast<LONGLONG>(position_);
        break;
      case STREAM_SEEK_END:
        base = static_cast<LONGLONG>(memory_->size());
        break;
      default:
        return STG_E_INVALIDFUNCTION;
    }
    // The move is signed and may go backwards: from the end of 10 bytes, -4 gives 6. A target past
    // the end is allowed and changes no memory until something is written there.
    const LONGLONG target = base + dlibMove.QuadPart;
    if (target < 0) return STG_E_INVALIDFUNCTION;  // before the start
    position_ = static_cast<ULONGLONG>(target);
    if (plibNewPosition) plibNewPosition->QuadPart = position_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER libNewSize) override {
    if (libNewSize.QuadPart > 0xFFFFFFFFull) return STG_E_MEDIUMFULL;
    // Positions are not adjusted. After a shrink, a stream beyond the new end reads nothing, and a
    // write there grows the block again.
    return memory_->resize(libNewSize.QuadPart) ? S_OK : STG_E_MEDIUMFULL;
  }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                   ULARGE_INTEGER* pcbWritten) override {
    if (!pstm) return STG_E_INVALIDPOINTER;
    ULONGLONG read = 0, written = 0;
    HRESULT hr = S_OK;
    // Each piece passes through this buffer, so the block is no longer locked when the target's
    // Write runs; a target that is a clone may need to resize it. A request for 10000 bytes goes
    // as 4096, 4096 and 1808.
    BYTE buffer[4096];
    while (read < cb.QuadPart && SUCCEEDED(hr)) {
      ULONG got = 0, put = 0;
      Read(buffer, static_cast<ULONG>(std::min<ULONGLONG>(sizeof buffer, cb.QuadPart - read)), &got);
      // The source ended before cb bytes were copied, which counts as success with a smaller
      // total.
      if (got == 0) break;
      // What was read is counted before the write is tried, so after a failed write the two totals
      // can differ, and this stream's position has moved past the unwritten bytes.
      read += got;
      hr = pstm->Write(buffer, got, &put);
      written += put;
    }
    if (pcbRead) pcbRead->QuadPart = read;
    if (pcbWritten) pcbWritten->QuadPart = written;
    return hr;
  }
  // The memory is the stream: nothing to commit or revert.
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* pstatstg, DWORD) override {
    if (!pstatstg) return STG_E_INVALIDPOINTER;
    std::memset(pstatstg, 0, sizeof *pstatstg);
    pstatstg->type = STGTY_STREAM;  // a stream on memory has no name
    pstatstg->cbSize.QuadPart = memory_->size();
    pstatstg->grfMode = STGM_READWRITE;
    return S_OK;
  }
  // The clone starts at this stream's position and moves on its own from there.
  HRESULT STDMETHODCALLTYPE Clone(IStream** ppstm) override {
    if (!ppstm) return STG_E_INVALIDPOINTER;
    *ppstm = new GlobalStream(memory_, position_);
    return S_OK;
  }

 private:
  // Starts at 1: the creator's reference, which CreateStreamOnHGlobal and Clone pass to their
  // caller.
  std::atomic<ULONG> refs_{1};
  std::shared_ptr<GlobalMemory> memory_;
  ULONGLONG position_;
};

}  // namespace

W32API HRESULT WINAPI CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM* ppstm) {
  if (!ppstm) return E_INVALIDARG;
  *ppstm = nullptr;
  auto memory = std::make_shared<GlobalMemory>();
  memory->handle = hGlobal ? hGlobal : GlobalAlloc(GMEM_MOVEABLE, 0);
  if (!memory->handle) return E_OUTOFMEMORY;
  // Set only after the handle is known to exist. On success with this flag, a block supplied by
  // the caller belongs to the streams and must not be freed elsewhere.
  memory->deleteOnRelease = fDeleteOnRelease != FALSE;
  *ppstm = new GlobalStream(std::move(memory), 0);
  return S_OK;
}

W32API HRESULT WINAPI GetHGlobalFromStream(LPSTREAM pstm, HGLOBAL* phglobal) {
  if (!pstm || !phglobal) return E_INVALIDARG;
  *phglobal = nullptr;
  IStream* ours = nullptr;
  // The private interface id proves that the pointer is a GlobalStream, which the cast below
  // relies on. Another implementation of IStream does not know the id and is turned down.
  if (FAILED(pstm->QueryInterface(kIidGlobalStream, reinterpret_cast<void**>(&ours)))) return E_INVALIDARG;
  *phglobal = static_cast<GlobalStream*>(ours)->handle();
  // Only the extra reference from QueryInterface goes. The handle is lent, not given: it can
  // become stale when the stream grows or ends.
  ours->Release();
  return S_OK;
}
