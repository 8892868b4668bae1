// File mappings backed by the paging file: a named one is a segment that the
// processes of the home share (its data follows the segment's first page), an
// unnamed one is an anonymous memory file. Views are mmap'd; a view keeps its
// mapping alive after the mapping's handle is closed, as on Windows.
#include <sys/mman.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "sync_internal.h"

namespace {

// Implements the file mapping calls with mmap over a descriptor that comes from a shared segment
// or an anonymous memory file. Creating or opening a mapping builds a store, which a handle's
// object holds; mapping a view checks the request against both and records the view by its base
// address with a share in the store. Unmapping and flushing work from that table alone and need no
// mapping handle. One mutex guards the table for the whole process.
constexpr DWORD kErrorMappedAlignment = 1132;
constexpr std::uint64_t kAllocationGranularity = 65536;

// What a mapping's views are made from.
struct MappingStore {
  std::shared_ptr<zun::sync::NamedSegment> segment;  // named mappings
  int ownFd = -1;                                    // unnamed mappings
  std::uint64_t size = 0;
  bool readOnly = false;

  // Closes the unnamed mapping's descriptor only. For a named mapping ownFd stays -1, and the
  // descriptor is the segment's own.
  ~MappingStore() {
    if (ownFd >= 0) close(ownFd);
  }
  int fd() const { return segment ? segment->fd() : ownFd; }
  // Added to each view's offset, so that callers count from the first data byte and do not see a
  // segment's header.
  off_t dataOffset() const { return segment ? static_cast<off_t>(zun::sync::kSegmentHeaderSize) : 0; }
};

class MappingObject : public zun::KernelObject {
 public:
  MappingObject(std::shared_ptr<MappingStore> store, bool writable)
      : KernelObject(zun::ObjectKind::Mapping), store(std::move(store)), writable(writable) {}
  std::shared_ptr<MappingStore> store;
  // Kept apart from the store's readOnly because handles to one mapping can differ: opening a
  // writable mapping without FILE_MAP_WRITE gives a handle that refuses write views.
  const bool writable;  // the handle allows views for writing
};

struct View {
  std::size_t length;
  std::shared_ptr<MappingStore> store;
};

struct Views {
  std::mutex mutex;
  // Ordered by base, because FlushViewOfFile has to find the view around an address inside it.
  std::map<std::uintptr_t, View> byBase;
};

Views& views() {
  static Views* v = new Views;  // kept until exit: views are unmapped late
  return *v;
}

std::shared_ptr<MappingStore> unnamedStore(std::uint64_t size, bool readOnly) {
  int fd = memfd_create("zun-mapping", MFD_CLOEXEC);
  if (fd < 0) {
    zun::setErrorFromErrno();
    return nullptr;
  }
  if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
    // Taken before close, which may change errno.
    zun::setErrorFromErrno();
    close(fd);
    return nullptr;
  }
  auto store = std::make_shared<MappingStore>();
  store->ownFd = fd;
  store->size = size;
  store->readOnly = readOnly;
  // insertKeepingError leaves the last error set here for the caller to read, so a stale one must
  // not remain.
  SetLastError(ERROR_SUCCESS);
  return store;
}

std::shared_ptr<MappingStore> namedStore(const char* name, bool create, std::uint64_t size, bool readOnly) {
  zun::sync::SegmentRequest request{"", zun::sync::StateKind::Mapping, create, size, readOnly};
  if (!zun::sync::normaliseName(name, request.name)) return nullptr;
  zun::sync::SegmentResult result = zun::sync::openSegment(request, nullptr, nullptr);
  if (!result.segment) {
    SetLastError(result.error);
    return nullptr;
  }
  auto store = std::make_shared<MappingStore>();
  store->size = result.segment->dataSize();  // an existing mapping keeps its size
  store->readOnly = result.segment->readOnly();
  // Moved last, since the lines above still read the size and mode through result.segment.
  store->segment = std::move(result.segment);
  SetLastError(result.existed && create ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return store;
}

}  // namespace

W32API HANDLE WINAPI CreateFileMappingA(HANDLE hFile, LPSECURITY_ATTRIBUTES, DWORD flProtect, DWORD dwMaximumSizeHigh,
                                        DWORD dwMaximumSizeLow, LPCSTR lpName) {
  if (zun::injectedFailure("CreateFileMappingA")) return nullptr;
  if (hFile != INVALID_HANDLE_VALUE) {
    // Only paging-file mappings are provided; a file is read with ReadFile.
    SetLastError(hFile ? ERROR_NOT_SUPPORTED : ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // The low byte holds the page protection; higher bits, such as SEC_COMMIT, are ignored.
  const DWORD protection = flProtect & 0xFF;
  // A high part of 1 and a low part of 0 give 4294967296 bytes. Zero is refused below, as there is
  // no file to take a size from.
  const std::uint64_t size = (static_cast<std::uint64_t>(dwMaximumSizeHigh) << 32) | dwMaximumSizeLow;
  if ((protection != PAGE_READONLY && protection != PAGE_READWRITE && protection != PAGE_WRITECOPY) || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const bool readOnly = protection == PAGE_READONLY;
  auto store = (lpName && *lpName) ? namedStore(lpName, true, size, readOnly) : unnamedStore(size, readOnly);
  if (!store) return nullptr;
  // Asks the store and not flProtect, because a named mapping that already existed keeps its own
  // mode: a PAGE_READWRITE request that meets a read-only one gets a handle without write access.
  // It is read here because the next line moves the store away.
  const bool writable = !store->readOnly;
  return zun::insertKeepingError(std::make_shared<MappingObject>(std::move(store), writable));
}

W32API HANDLE WINAPI OpenFileMappingA(DWORD dwDesiredAccess, BOOL, LPCSTR lpName) {
  if (zun::injectedFailure("OpenFileMappingA")) return nullptr;
  if (!lpName || !*lpName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto store = namedStore(lpName, false, 0, false);
  if (!store) return nullptr;
  if (store->readOnly && (dwDesiredAccess & FILE_MAP_WRITE)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const bool writable = (dwDesiredAccess & FILE_MAP_WRITE) != 0;
  return zun::insertKeepingError(std::make_shared<MappingObject>(std::move(store), writable));
}

W32API LPVOID WINAPI MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                                   DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap) {
  if (zun::injectedFailure("MapViewOfFile")) return nullptr;
  auto mapping = zun::lookupAs<MappingObject>(hFileMappingObject);
  if (!mapping) return nullptr;
  const MappingStore& store = *mapping->store;
  const std::uint64_t offset = (static_cast<std::uint64_t>(dwFileOffsetHigh) << 32) | dwFileOffsetLow;
  // Offsets follow the Windows granularity and not the page size: 65536 is accepted, 4096 is not.
  if (offset % kAllocationGranularity != 0) {
    SetLastError(kErrorMappedAlignment);
    return nullptr;
  }
  const bool write = (dwDesiredAccess & FILE_MAP_WRITE) != 0;
  // Write access wins when both bits are given, so the view is then shared and not private.
  const bool copy = !write && (dwDesiredAccess & FILE_MAP_COPY) != 0;
  if (!(dwDesiredAccess & (FILE_MAP_READ | FILE_MAP_WRITE | FILE_MAP_COPY))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The offset is tested before the subtraction, which would otherwise wrap. With a size of 100000
  // and an offset of 65536, 34464 bytes remain: asking for 40000 fails, and asking for 0 maps all
  // 34464. Copy views need no writable handle, as their changes stay private.
  if ((write && !mapping->writable) || offset >= store.size || dwNumberOfBytesToMap > store.size - offset) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const std::size_t length =
      dwNumberOfBytesToMap ? dwNumberOfBytesToMap : static_cast<std::size_t>(store.size - offset);
  void* base = mmap(nullptr, length, (write || copy) ? PROT_READ | PROT_WRITE : PROT_READ,
                    copy ? MAP_PRIVATE : MAP_SHARED, store.fd(), store.dataOffset() + static_cast<off_t>(offset));
  if (base == MAP_FAILED) {
    zun::setErrorFromErrno();
    return nullptr;
  }
  Views& v = views();
  std::lock_guard lock(v.mutex);
  v.byBase[reinterpret_cast<std::uintptr_t>(base)] = View{length, mapping->store};
  return base;
}

W32API BOOL WINAPI UnmapViewOfFile(LPCVOID lpBaseAddress) {
  if (zun::injectedFailure("UnmapViewOfFile")) return FALSE;
  View doomed;  // the mapping may go with the view: outside the lock
  {
    Views& v = views();
    std::lock_guard lock(v.mutex);
    // Only the exact base matches; an address further inside a view is refused.
    auto it = v.byBase.find(reinterpret_cast<std::uintptr_t>(lpBaseAddress));
    if (it == v.byBase.end()) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    // Done under the lock because the kernel may hand the same address to another thread's mmap at
    // once. That thread must wait to record its view until the old entry is erased.
    munmap(const_cast<LPVOID>(lpBaseAddress), it->second.length);
    doomed = std::move(it->second);
    v.byBase.erase(it);
  }
  return TRUE;
}

W32API BOOL WINAPI FlushViewOfFile(LPCVOID lpBaseAddress, SIZE_T dwNumberOfBytesToFlush) {
  const auto address = reinterpret_cast<std::uintptr_t>(lpBaseAddress);
  Views& v = views();
  std::lock_guard lock(v.mutex);
  // Finds the first view that starts above the address, so the one before it is the only
  // candidate. For a view at 0x10000 of length 0x5000, 0x12345 lies inside and 0x15000 is already
  // outside.
  auto it = v.byBase.upper_bound(address);
  if (it == v.byBase.begin() || address >= std::prev(it)->first + std::prev(it)->second.length) {
    SetLastError(ERROR_INVALID_ADDRESS);
    return FALSE;
  }
  --it;
  const std::uintptr_t end = it->first + it->second.length;
  const std::uintptr_t last =
      dwNumberOfBytesToFlush && address + dwNumberOfBytesToFlush < end ? address + dwNumberOfBytesToFlush : end;
  const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  // msync needs a page-aligned start, so the range is widened downwards. With 4096-byte pages,
  // address 0x12345 and a count of 0x100, it runs from 0x12000 to 0x12445. The lock is held
  // throughout, which keeps UnmapViewOfFile from removing the view meanwhile.
  const std::uintptr_t start = address / page * page;
  if (msync(reinterpret_cast<void*>(start), last - start, MS_SYNC) != 0) {
    zun::setErrorFromErrno();
    return FALSE;
  }
  return TRUE;
}
