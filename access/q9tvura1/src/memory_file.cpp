// The memory file under the URL files.
#include <cstdlib>
#include <cstring>

#include "ura1_internal.h"

namespace ura1 {

CMemFile::~CMemFile() { std::free(m_buffer); }

// The buffer held before is freed first, so earlier pointers into it are dead after this call.
void CMemFile::Attach(BYTE* buffer, size_t size, UINT growBytes) {
  std::free(m_buffer);
  m_buffer = buffer;
  m_size = size;
  m_position = 0;
  m_growBytes = growBytes;
}

BYTE* CMemFile::Detach() {
  BYTE* b = m_buffer;
  m_buffer = nullptr;
  m_size = 0;
  m_position = 0;
  return b;
}

size_t CMemFile::Read(void* buffer, size_t count) {
  if (m_position >= m_size) return 0;
  // The check above keeps the position below the size, so the subtraction cannot wrap. With size
  // 10, position 8 and count 5, n is 2.
  size_t n = m_size - m_position < count ? m_size - m_position : count;
  std::memcpy(buffer, m_buffer + m_position, n);
  m_position += n;
  return n;
}

long long CMemFile::Seek(long long offset, DWORD from) {
  long long base = from == FILE_BEGIN ? 0
                   : from == FILE_END ? static_cast<long long>(m_size)
                                      : static_cast<long long>(m_position);
  long long target = base + offset;
  if (target < 0) return -1;
  // A target past the end is accepted; Read then returns 0 until the position moves back.
  m_position = static_cast<size_t>(target);
  return target;
}

// Closing hands the buffer back to the run-time heap.
void CMemFile::Close() { std::free(Detach()); }

}  // namespace ura1
