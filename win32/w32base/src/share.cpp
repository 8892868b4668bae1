// Sharing between opens of one file, in this process and in every other
// process of the layer. Each open records what it holds and what it denies
// as read locks (open-file-description locks, which belong to the descriptor
// and so also tell two opens of one process apart) on single bytes far
// beyond any data offset:
//   base+1..3  the open holds read, write, delete access
//   base+4..6  the open denies read, write, delete to other opens
// A new open asks with a test for a write lock whether any other descriptor
// holds a read lock on the slots it conflicts with. An exclusive flock on the
// file, which does not interact with byte-range locks, makes the check and
// the recording one step.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "file_object.h"

namespace zun {
namespace {

constexpr unsigned kKinds[] = {kShareRead, kShareWrite, kShareDelete};

long long holdSlot(int index) { return kShareSlotBase + 1 + index; }
long long denySlot(int index) { return kShareSlotBase + 4 + index; }

struct flock slotLock(short type, long long slot) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = slot;
  lock.l_len = 1;
  return lock;
}

// True when a descriptor other than fd holds a lock on slot.
bool slotTaken(int fd, long long slot) {
  struct flock lock = slotLock(F_WRLCK, slot);
  if (fcntl(fd, F_OFD_GETLK, &lock) != 0) return false;
  return lock.l_type != F_UNLCK;
}

void takeSlot(int fd, long long slot) {
  struct flock lock = slotLock(F_RDLCK, slot);
  // A descriptor open for writing only cannot take read locks; such an open
  // (of a file this process may not read) then goes unrecorded.
  (void)fcntl(fd, F_OFD_SETLK, &lock);
}

}  // namespace

unsigned accessKinds(DWORD desiredAccess) {
  constexpr DWORD kFileExecute = 0x0020u;
  unsigned kinds = 0;
  if (desiredAccess & (GENERIC_READ | GENERIC_EXECUTE | GENERIC_ALL | FILE_READ_DATA | kFileExecute)) {
    kinds |= kShareRead;
  }
  if (desiredAccess & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) kinds |= kShareWrite;
  if (desiredAccess & (DELETE | GENERIC_ALL)) kinds |= kShareDelete;
  return kinds;
}

unsigned shareKinds(DWORD shareMode) {
  unsigned kinds = 0;
  if (shareMode & FILE_SHARE_READ) kinds |= kShareRead;
  if (shareMode & FILE_SHARE_WRITE) kinds |= kShareWrite;
  if (shareMode & FILE_SHARE_DELETE) kinds |= kShareDelete;
  return kinds;
}

ShareGate::ShareGate(int fd) : fd_(fd) { lockWholeFile(fd_, LOCK_EX); }

ShareGate::~ShareGate() { flock(fd_, LOCK_UN); }

bool ShareGate::conflicts(unsigned access, unsigned share) const {
  if (access == 0) return false;  // attribute-only opens take no part
  for (int i = 0; i < 3; ++i) {
    if ((access & kKinds[i]) && slotTaken(fd_, denySlot(i))) return true;
    if (!(share & kKinds[i]) && slotTaken(fd_, holdSlot(i))) return true;
  }
  return false;
}

void ShareGate::record(unsigned access, unsigned share) {
  if (access == 0) return;
  for (int i = 0; i < 3; ++i) {
    if (access & kKinds[i]) takeSlot(fd_, holdSlot(i));
    if (!(share & kKinds[i])) takeSlot(fd_, denySlot(i));
  }
}

DWORD withSharingChecked(const std::string& linuxPath, unsigned access, const std::function<DWORD()>& action) {
  int fd = open(linuxPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return action();
  DWORD result;
  {
    ShareGate gate(fd);
    result = gate.conflicts(access, kShareRead | kShareWrite | kShareDelete) ? ERROR_SHARING_VIOLATION : action();
  }
  close(fd);
  return result;
}

}  // namespace zun
