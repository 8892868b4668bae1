// A TrueType collection (log module 109): the "ttcf" header, the member
// offsets, and each member's offset table and name.
#include <cstring>

#include "texts.h"
#include "tt_analyze.h"

namespace {

constexpr int kModule = TTEM_MODULE_COLLECTION;
// Tag, version and member count take four bytes each; the member offsets follow directly.
constexpr size_t kHeaderSize = 12;

}  // namespace

// The first four bytes against "ttcf", the position kept.
int CTTCAnalyze::peekTag() {
  fpos_t position;
  if (std::fgetpos(m_file, &position) != 0) {
    EmbLogErrLv1(kModule, __LINE__, TTEM_GETPOS_ERROR, ttemText(TtemText::GetPosFailed));
    return TTEM_GETPOS_ERROR;
  }
  BYTE tag[4];
  const size_t got = TtemFileRead(tag, 1, sizeof tag, m_file, kModule, __LINE__);
  // Restored before the count read is judged, so a file too short for a tag also leaves the
  // position unchanged.
  if (std::fsetpos(m_file, &position) != 0) {
    EmbLogErrLv1(kModule, __LINE__, TTEM_SETPOS_ERROR, ttemText(TtemText::SetPosFailed));
    return TTEM_SETPOS_ERROR;
  }
  if (got != sizeof tag) {
    // Shorter than a tag: no collection (the single font's reading says why).
    return TTEM_NOT_COLLECTION;
  }
  return std::memcmp(tag, "ttcf", 4) == 0 ? 0 : TTEM_NOT_COLLECTION;
}

int CTTCAnalyze::readHeader() {
  BYTE header[kHeaderSize];
  if (int r = readAt(0, header, sizeof header)) return r;
  std::memcpy(m_tag, header, 4);
  m_version = be32(header + 4);
  m_count = be32(header + 8);
  // The sum is taken in 64 bits: in 32 bits, 0x40000000 members would wrap 4 * count to 0 and
  // pass. Three members need 12 + 12 = 24 bytes.
  if (m_count == 0 || kHeaderSize + 4 * uint64_t(m_count) > m_fileSize) {
    logErrorWithCode(kModule, __LINE__, TTEM_DAMAGED_FILE, ttemText(TtemText::CollectionPastFile), m_path.c_str());
    // The lookups test numbers against m_count alone, so a zero count shuts them all off.
    m_count = 0;
    return TTEM_DAMAGED_FILE;
  }
  std::vector<BYTE> offsets;
  try {
    offsets.resize(4 * size_t(m_count));
    m_offsets.resize(m_count);
    m_fonts.resize(m_count);
    m_names.resize(m_count);
  } catch (const std::bad_alloc&) {
    EmbLogErrLv1(kModule, __LINE__, TTEM_NO_MEMORY, ttemText(TtemText::AllocationFailed));
    m_count = 0;
    return TTEM_NO_MEMORY;
  }
  if (int r = readAt(kHeaderSize, offsets.data(), offsets.size())) return r;
  for (size_t i = 0; i < m_count; ++i) m_offsets[i] = be32(&offsets[4 * i]);
  return 0;
}

// A peek answers from the tag alone and closes the file again. A full open that finds another tag
// closes it too, before the front tries the same path as a single font. One unreadable member
// fails the whole collection.
int CTTCAnalyze::TtcOpenFile(LPCSTR path, bool peekOnly) {
  m_count = 0;
  m_result = openSource(path, kModule, __LINE__);
  if (m_result == 0) m_result = peekTag();
  if (m_result != 0 || peekOnly) {
    closeSource();
    return m_result;
  }
  if ((m_result = readHeader()) != 0) {
    m_count = 0;
    return m_result;
  }
  // Each name is looked up through its member's offset table, so the tables are read first.
  for (size_t i = 0; i < m_count; ++i) {
    if ((m_result = readOffsetTable(m_offsets[i], m_fonts[i])) != 0) break;
  }
  for (size_t i = 0; i < m_count && m_result == 0; ++i) {
    if ((m_result = getFontName(m_fonts[i], m_names[i])) != 0)
      EmbLogErrLv2(kModule, __LINE__, ttemText(TtemText::FontNameFailed), path);
  }
  if (m_result != 0) m_count = 0;
  return m_result;
}

// Members count from 1: number 1 is m_names[0], and 0 or a negative number gives null.
LPCSTR CTTCAnalyze::fontName(int number) const {
  if (number < 1 || static_cast<DWORD>(number) > m_count) return nullptr;
  return m_names[static_cast<size_t>(number - 1)].data();
}

// The comparison is exact, case included, and the first of several equal names wins. The answer is
// a member number from 1, fit for CreateTtfFile; a failure is TTEM_NO_SUCH_NAME.
int CTTCAnalyze::findMember(LPCSTR name) const {
  for (size_t i = 0; i < m_count; ++i) {
    if (std::strcmp(m_names[i].data(), name) == 0) return static_cast<int>(i + 1);
  }
  EmbLogWarnLv1(kModule, __LINE__, ttemText(TtemText::NoSuchMemberName), name);
  return TTEM_NO_SUCH_NAME;
}

int CTTCAnalyze::CreateTtfFile(LPCSTR outPath, int number, LPCSTR newName, int recalc) {
  if (number < 1 || static_cast<DWORD>(number) > m_count) {
    EmbLogErrLv1(kModule, __LINE__, TTEM_NO_SUCH_NUMBER, ttemText(TtemText::NoSuchMemberNumber));
    m_result = TTEM_NO_SUCH_NUMBER;
    return m_result;
  }
  m_result = createTtfFile(m_fonts[static_cast<size_t>(number - 1)], outPath, newName, recalc);
  return m_result;
}
