// What single fonts and collections share: the source file, the offset
// table check, the name choice, and the writing of one font as a
// stand-alone file (log module 110). Every structure is checked against the
// file or its table before it is read.
#include <cerrno>
#include <cstring>
#include <new>

#include "texts.h"
#include "tt_analyze.h"
#include "w32crt/crt.h"

namespace {

constexpr int kModule = TTEM_MODULE_TRUETYPE;
constexpr size_t kOffsetTableSize = 12;
constexpr size_t kDirectoryEntrySize = 16;
constexpr size_t kNameHeaderSize = 6;
// Sizes in the file, not in memory: a namerecord has two extra slots and takes 16 bytes, so sizeof
// must not be used to step through the file's records.
constexpr size_t kNameRecordSize = 12;
// Directory offsets are 32-bit values, so no table can start beyond this.
constexpr uint64_t kMaxFileOffset = 0xFFFFFFFFu;

constexpr WORD kPlatformMacintosh = 1;
constexpr WORD kPlatformWindows = 3;
constexpr WORD kEncodingRoman = 0;
constexpr WORD kEncodingUnicodeBmp = 1;
constexpr WORD kLanguageJapanese = 1041;
constexpr WORD kLanguageEnglish = 1033;
constexpr WORD kNameFamily = 1;
constexpr WORD kNameFull = 4;

// Rounds up to a multiple of 4: 5 gives 8, 8 stays 8, 0 stays 0. In 64 bits a length of 0xFFFFFFFF
// gives 0x100000000 instead of wrapping to 0.
uint64_t padded(uint64_t length) { return (length + 3) & ~uint64_t(3); }

// Many sizes come from the font file, so a failed allocation is turned into false and a log
// record, and callers return TTEM_NO_MEMORY. Earlier contents are replaced by zeroed elements.
template <typename T>
bool allocate(std::vector<T>& v, size_t count) {
  try {
    v.assign(count, T{});
    return true;
  } catch (const std::bad_alloc&) {
    EmbLogErrLv1(kModule, __LINE__, TTEM_NO_MEMORY, ttemText(TtemText::AllocationFailed));
    return false;
  }
}

// The published table checksum: the wrapping sum of the big-endian 32-bit
// words, the last one completed with zero bytes.
DWORD getTableCheckSum(const BYTE* data, size_t length) {
  DWORD sum = 0;
  for (size_t i = 0; i < length; i += 4) {
    BYTE word[4] = {};
    // The last copy takes only the bytes left. The six bytes 01 02 03 04 05 06 give 0x01020304 +
    // 0x05060000 = 0x06080304.
    std::memcpy(word, data + i, length - i < 4 ? length - i : 4);
    sum += be32(word);
  }
  return sum;
}

// The first entry with the tag wins. The pointer leads into info.tables and holds only while that
// vector is unchanged.
const taginfo* findTable(const ttfTableInfo& info, const char* tag) {
  for (const taginfo& entry : info.tables) {
    if (std::memcmp(entry.tag, tag, 4) == 0) return &entry;
  }
  return nullptr;
}

// The records of a name table whose 12 bytes lie inside the table; the
// source slots hold the record's own length and offset.
void parseNameTable(const std::vector<BYTE>& data, nametable& table) {
  table = nametable{};
  if (data.size() < kNameHeaderSize) return;
  table.format = be16(&data[0]);
  table.count = be16(&data[2]);
  table.stringOffset = be16(&data[4]);
  // A table of 30 bytes has room for (30 - 6) / 12 = 2 records. If its header claims 5, two are
  // parsed and table.count stays 5; buildNameTable compares the two numbers to refuse such a
  // table, while getFontName makes do with what is there.
  const size_t fit = (data.size() - kNameHeaderSize) / kNameRecordSize;
  const size_t count = table.count < fit ? table.count : fit;
  for (size_t i = 0; i < count; ++i) {
    const BYTE* p = &data[kNameHeaderSize + i * kNameRecordSize];
    namerecord r{be16(p), be16(p + 2), be16(p + 4), be16(p + 6), be16(p + 8), be16(p + 10), 0, 0};
    r.sourceLength = r.length;
    r.sourceOffset = r.offset;
    table.records.push_back(r);
  }
}

bool stringInside(const nametable& table, const namerecord& r, size_t tableSize) {
  // The sum of three 16-bit values cannot overflow a size_t. The source slots are used because
  // buildNameTable overwrites length and offset.
  return size_t(table.stringOffset) + r.sourceOffset + r.sourceLength <= tableSize;
}

// 1 to 4 for the records the name choice looks at, 0 for the others.
int namePriority(const namerecord& r) {
  // Only these records hold the UTF-16 strings that unicodeNameToSjis reads.
  if (r.platformID != kPlatformWindows || r.encodingID != kEncodingUnicodeBmp) return 0;
  if (r.languageID == kLanguageJapanese && r.nameID == kNameFull) return 1;
  if (r.languageID == kLanguageJapanese && r.nameID == kNameFamily) return 2;
  if (r.languageID == kLanguageEnglish && r.nameID == kNameFull) return 3;
  if (r.languageID == kLanguageEnglish && r.nameID == kNameFamily) return 4;
  return 0;
}

bool getsUnicodeName(const namerecord& r) {
  // buildNameTable asks this once for the length and again for the bytes. Both answers must agree,
  // so the test may depend only on fields that are not changed in between.
  return r.platformID == kPlatformWindows && r.encodingID == kEncodingUnicodeBmp &&
         (r.languageID == kLanguageJapanese || r.languageID == kLanguageEnglish) &&
         (r.nameID == kNameFamily || r.nameID == kNameFull);
}

bool getsSjisName(const namerecord& r) {
  return r.platformID == kPlatformMacintosh && r.encodingID == kEncodingRoman && r.languageID == 0 &&
         (r.nameID == kNameFamily || r.nameID == kNameFull);
}

// The runtime's error number after a failed stream call: errno, which the
// runtime sets with its own number, else the runtime's record of it.
int streamErrorNumber() { return errno != 0 ? errno : zun_crt_errno(); }

// Every write of an output goes through here, its close included: the
// stream may hold written bytes that reach the file only then.
int writeFailure(int line) {
  // Fetched before the first log call, which could change errno.
  const int number = streamErrorNumber();
  EmbLogErrLv1(kModule, line, ttemText(TtemText::WriteFailed));
  EmbLogErrLv1(kModule, line, number, runtimeErrorText(number));
  return number == ZUN_CRT_ENOSPC ? TTEM_DISK_FULL : TTEM_WRITE_ERROR;
}

int writeOutput(FILE* out, const void* data, size_t size) {
  // Cleared so that a number left by an earlier call is not taken for this one's.
  errno = 0;
  // Nothing to write counts as success; this covers empty tables and tables that need no padding.
  if (size == 0 || std::fwrite(data, 1, size, out) == size) return 0;
  return writeFailure(__LINE__);
}

int writeZeros(FILE* out, size_t count) {
  // Padding to a multiple of 4 needs at most 3 bytes; a count above 4 would read past this array.
  static const BYTE zeros[4] = {};
  return writeOutput(out, zeros, count);
}

int closeOutput(FILE*& out) {
  errno = 0;
  const int closed = std::fclose(out);
  // The stream is gone even when fclose reports a failure. Null keeps OutputGuard from closing it
  // again.
  out = nullptr;
  return closed == 0 ? 0 : writeFailure(__LINE__);
}

int flushOutput(FILE* out) {
  errno = 0;
  return std::fflush(out) == 0 ? 0 : writeFailure(__LINE__);
}

int seekOutput(FILE* out, long position) {
  if (std::fseek(out, position, SEEK_SET) == 0) return 0;
  EmbLogErrLv1(kModule, __LINE__, TTEM_SEEK_ERROR, ttemText(TtemText::SeekFailed));
  return TTEM_SEEK_ERROR;
}

// Closes an output that a failure left open (its close result no longer
// matters: the output is deleted).
struct OutputGuard {
  // A reference, so the guard sees the stream that writeNameCheckSum reopens and the null that
  // closeOutput leaves.
  FILE*& out;
  ~OutputGuard() {
    if (out) std::fclose(out);
  }
};

}  // namespace

CTTAnalyzeBase::~CTTAnalyzeBase() { closeSource(); }

void CTTAnalyzeBase::closeSource() {
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
}

int CTTAnalyzeBase::openSource(LPCSTR path, int module, int line) {
  // Opening again on the same object gives up the earlier file first.
  closeSource();
  m_path = path ? path : "";
  m_file = TtemFileOpen(path, "rb", module, line);
  if (!m_file) {
    EmbLogErrLv1(module, line, TTEM_OPEN_ERROR, ttemText(TtemText::OpenFailed));
    return TTEM_OPEN_ERROR;
  }
  if (std::fseek(m_file, 0, SEEK_END) != 0) {
    EmbLogErrLv1(kModule, __LINE__, TTEM_SEEK_ERROR, ttemText(TtemText::SeekFailed));
    return TTEM_SEEK_ERROR;
  }
  // A long has 32 bits on Windows, so m_fileSize stays below 2 GB, and an offset checked against
  // it fits the cast in readAt.
  const long size = std::ftell(m_file);
  if (size < 0) {
    EmbLogErrLv1(kModule, __LINE__, TTEM_GETPOS_ERROR, ttemText(TtemText::GetPosFailed));
    return TTEM_GETPOS_ERROR;
  }
  m_fileSize = static_cast<uint64_t>(size);
  if (std::fseek(m_file, 0, SEEK_SET) != 0) {
    EmbLogErrLv1(kModule, __LINE__, TTEM_SEEK_ERROR, ttemText(TtemText::SeekFailed));
    return TTEM_SEEK_ERROR;
  }
  return 0;
}

int CTTAnalyzeBase::readAt(uint64_t offset, void* buffer, size_t size) {
  // The offset is not checked here; callers compare the range with m_fileSize first.
  if (std::fseek(m_file, static_cast<long>(offset), SEEK_SET) != 0) {
    EmbLogErrLv1(kModule, __LINE__, TTEM_SEEK_ERROR, ttemText(TtemText::SeekFailed));
    return TTEM_SEEK_ERROR;
  }
  // An empty table is read without a call, since its buffer may be null. A short read is an error,
  // never a partial success.
  if (size != 0 && TtemFileRead(buffer, 1, size, m_file, kModule, __LINE__) != size) {
    EmbLogErrLv1(kModule, __LINE__, TTEM_READ_ERROR, ttemText(TtemText::ReadFailed));
    return TTEM_READ_ERROR;
  }
  return 0;
}

int CTTAnalyzeBase::readOffsetTable(uint64_t start, ttfTableInfo& info) {
  BYTE head[kOffsetTableSize];
  if (start + kOffsetTableSize > m_fileSize) {
    logErrorWithCode(kModule, __LINE__, TTEM_DAMAGED_FILE, ttemText(TtemText::DirectoryPastFile), m_path.c_str());
    return TTEM_DAMAGED_FILE;
  }
  if (int r = readAt(start, head, sizeof head)) return r;
  info.sfntVersion = be32(head);
  info.numTables = be16(head + 4);
  info.searchRange = be16(head + 6);
  info.entrySelector = be16(head + 8);
  info.rangeShift = be16(head + 10);
  // s becomes the largest power of two not above numTables and e its exponent. For 13 tables s is
  // 8 and e is 3, so the header must hold 128, 3 and 16 * 13 - 128 = 80.
  unsigned s = 1, e = 0;
  while (s * 2 <= info.numTables) {
    s *= 2;
    ++e;
  }
  if (info.searchRange != 16 * s) {
    EmbLogErrLv1(kModule, __LINE__, TTEM_BAD_OFFSET_TABLE, ttemText(TtemText::BadSearchRange));
    return TTEM_BAD_OFFSET_TABLE;
  }
  if (info.entrySelector != e) {
    EmbLogErrLv1(kModule, __LINE__, TTEM_BAD_OFFSET_TABLE, ttemText(TtemText::BadEntrySelector));
    return TTEM_BAD_OFFSET_TABLE;
  }
  // Compared as int so that a negative result matches no WORD. With 0 tables the range would have
  // to be -16, so a font without tables is refused here and the directory below is never empty.
  if (int(info.rangeShift) != 16 * int(info.numTables) - int(info.searchRange)) {
    EmbLogErrLv1(kModule, __LINE__, TTEM_BAD_OFFSET_TABLE, ttemText(TtemText::BadRangeShift));
    return TTEM_BAD_OFFSET_TABLE;
  }
  const size_t directorySize = kDirectoryEntrySize * info.numTables;
  // The first check covered only the 12 fixed bytes; the directory's size is known only now.
  if (start + kOffsetTableSize + directorySize > m_fileSize) {
    logErrorWithCode(kModule, __LINE__, TTEM_DAMAGED_FILE, ttemText(TtemText::DirectoryPastFile), m_path.c_str());
    return TTEM_DAMAGED_FILE;
  }
  std::vector<BYTE> directory;
  if (!allocate(directory, directorySize) || !allocate(info.tables, info.numTables)) return TTEM_NO_MEMORY;
  if (int r = readAt(start + kOffsetTableSize, directory.data(), directorySize)) return r;
  // The entries' own offsets and lengths are taken as they stand. Whoever reads a table must check
  // its range first, as readNameTable and writeTables do.
  for (size_t i = 0; i < info.numTables; ++i) {
    const BYTE* p = &directory[i * kDirectoryEntrySize];
    taginfo& entry = info.tables[i];
    std::memcpy(entry.tag, p, 4);
    entry.checkSum = be32(p + 4);
    entry.offset = be32(p + 8);
    entry.length = be32(p + 12);
  }
  return 0;
}

// The whole name table of the font. A font without one gives -4106 with
// the tag in its message; a table outside the file gives missingCode.
int CTTAnalyzeBase::readNameTable(const ttfTableInfo& info, std::vector<BYTE>& data, const taginfo*& entry,
                                  int missingCode) {
  entry = findTable(info, "name");
  if (!entry) {
    const std::string text =
        std::string(ttemText(TtemText::NoTablePrefix)) + "\"name\"" + ttemText(TtemText::NoTableSuffix);
    EmbLogErrLv1(kModule, __LINE__, TTEM_NO_NAME_TABLE, text.c_str());
    return TTEM_NO_NAME_TABLE;
  }
  // Added in 64 bits, since two 32-bit values near their limit would wrap and pass the test.
  if (uint64_t(entry->offset) + entry->length > m_fileSize) {
    logErrorWithCode(kModule, __LINE__, missingCode, ttemText(TtemText::TablePastFile), "name");
    return missingCode;
  }
  if (!allocate(data, entry->length)) return TTEM_NO_MEMORY;
  return readAt(entry->offset, data.data(), data.size());
}

int CTTAnalyzeBase::getFontName(const ttfTableInfo& info, FontName& name) {
  std::vector<BYTE> data;
  const taginfo* entry = nullptr;
  if (int r = readNameTable(info, data, entry, TTEM_NO_NAME_TABLE)) return r;
  nametable table;
  parseNameTable(data, table);
  const namerecord* chosen = nullptr;
  // One more than the lowest priority, so that the first usable record is accepted.
  int best = 5;
  for (const namerecord& r : table.records) {
    const int priority = namePriority(r);
    // Records of priorities 4, 2 and 3 in this order leave the one with 2 chosen. Among equals the
    // later record wins, except at priority 1, where the loop ends at the first. A record whose
    // string lies outside the table is passed over, so a lesser one can still give the name.
    if (priority == 0 || priority > best || !stringInside(table, r, data.size())) continue;
    chosen = &r;
    best = priority;
    if (priority == 1) break;
  }
  if (!chosen) {
    EmbLogErrLv2(kModule, __LINE__, TTEM_NO_FONT_NAME, ttemText(TtemText::NoUsableName));
    return TTEM_NO_FONT_NAME;
  }
  // stringInside has accepted this record, so the whole string lies within data.
  const BYTE* string = data.data() + table.stringOffset + chosen->sourceOffset;
  if (unicodeNameToSjis(string, chosen->sourceLength, name) != 0) {
    EmbLogErrLv1(kModule, __LINE__, TTEM_NAME_NOT_SJIS, ttemText(TtemText::NameNotSjis));
    return TTEM_NAME_NOT_SJIS;
  }
  EmbLogInfoLv3(kModule, __LINE__, ttemText(TtemText::FontNameRead), name.data());
  return 0;
}

// The name table with the new name in the Windows records (UTF-16) and the
// Macintosh Roman records (Shift_JIS bytes) of names 1 and 4; the strings
// one after another in record order.
int CTTAnalyzeBase::buildNameTable(const std::vector<BYTE>& source, changeFontNameInfo& change,
                                   std::vector<BYTE>& table) {
  nametable names;
  parseNameTable(source, names);
  const size_t recordsEnd = kNameHeaderSize + kNameRecordSize * names.count;
  // Stricter than reading a name: the records must all be present, and the strings may not begin
  // inside them, because the copy of the gap below would otherwise get a negative size.
  if (names.records.size() != names.count || names.stringOffset < recordsEnd || names.stringOffset > source.size()) {
    logErrorWithCode(kModule, __LINE__, TTEM_READ_ERROR, ttemText(TtemText::TablePastFile), "name");
    return TTEM_READ_ERROR;
  }
  size_t total = 0;
  for (namerecord& r : names.records) {
    if (getsUnicodeName(r)) {
      // Records to be renamed need no check of their old string, as it is not copied.
      r.length = static_cast<WORD>(change.unicodeLength);
    } else if (getsSjisName(r)) {
      r.length = static_cast<WORD>(change.sjisLength);
    } else if (!stringInside(names, r, source.size())) {
      logErrorWithCode(kModule, __LINE__, TTEM_READ_ERROR, ttemText(TtemText::TablePastFile), "name");
      return TTEM_READ_ERROR;
    }
    // Offsets are 16-bit, so the loop stops before one would be cut off. Lengths of 10, 20 and 6
    // give the offsets 0, 10 and 30 and a total of 36. Each record gets its own copy, so strings
    // that shared bytes in the source take more room here.
    if (total > 0xFFFF) break;
    r.offset = static_cast<WORD>(total);
    total += r.length;
  }
  // Tested again because the last record can pass the limit after the test inside the loop.
  if (total > 0xFFFF) {
    EmbLogErrLv1(kModule, __LINE__, ttemText(TtemText::NameTableOverflow));
    return -1;
  }
  // The string offset of the source is kept, so with 3 records, strings at 42 and a total of 36
  // the table has 78 bytes.
  change.nameTableLength = static_cast<DWORD>(names.stringOffset + total);
  if (!allocate(table, change.nameTableLength)) return TTEM_NO_MEMORY;
  putBe16(&table[0], names.format);
  putBe16(&table[2], names.count);
  putBe16(&table[4], names.stringOffset);
  // What lies between the records and the strings (a format 1 table's
  // language tags) stays as it was.
  std::memcpy(table.data() + recordsEnd, source.data() + recordsEnd, names.stringOffset - recordsEnd);
  for (size_t i = 0; i < names.records.size(); ++i) {
    const namerecord& r = names.records[i];
    BYTE* p = &table[kNameHeaderSize + i * kNameRecordSize];
    putBe16(p, r.platformID);
    putBe16(p + 2, r.encodingID);
    putBe16(p + 4, r.languageID);
    putBe16(p + 6, r.nameID);
    putBe16(p + 8, r.length);
    putBe16(p + 10, r.offset);
    // The same order of cases as for the lengths above; the untouched strings come from their old
    // place in the source.
    const BYTE* string = getsUnicodeName(r) ? change.unicodeName
                         : getsSjisName(r)  ? change.sjisName
                                            : source.data() + names.stringOffset + r.sourceOffset;
    if (r.length) std::memcpy(table.data() + names.stringOffset + r.offset, string, r.length);
  }
  return 0;
}

// Works in two passes over the same entries: the first lays out the whole directory in memory and
// checks every range, the second copies the tables in that order. A table outside the source is
// therefore found before the first byte is written.
int CTTAnalyzeBase::writeTables(FILE* out, const ttfTableInfo& info, const std::vector<BYTE>* nameTable,
                                changeFontNameInfo& change) {
  const size_t numTables = info.tables.size();
  std::vector<BYTE> head;
  if (!allocate(head, kOffsetTableSize + kDirectoryEntrySize * numTables)) return TTEM_NO_MEMORY;
  putBe32(&head[0], info.sfntVersion);
  putBe16(&head[4], info.numTables);
  putBe16(&head[6], info.searchRange);
  putBe16(&head[8], info.entrySelector);
  putBe16(&head[10], info.rangeShift);
  // The data starts right behind the directory. Two tables of 10 and 7 bytes begin at 12 + 2 * 16
  // = 44 and at 56, and the file ends at 64.
  uint64_t offset = head.size();
  for (size_t i = 0; i < numTables; ++i) {
    const taginfo& entry = info.tables[i];
    // Without a new table the name table is copied like the others.
    const bool rewritten = nameTable && std::memcmp(entry.tag, "name", 4) == 0;
    const DWORD length = rewritten ? change.nameTableLength : entry.length;
    if (!rewritten && uint64_t(entry.offset) + entry.length > m_fileSize) {
      logErrorWithCode(kModule, __LINE__, TTEM_READ_ERROR, ttemText(TtemText::TablePastFile), m_path.c_str());
      return TTEM_READ_ERROR;
    }
    // Directory entries may share source bytes, so the sum can pass 32 bits even though the source
    // is smaller.
    if (offset > kMaxFileOffset) {
      logErrorWithCode(kModule, __LINE__, TTEM_DAMAGED_FILE, ttemText(TtemText::TablePastFile), m_path.c_str());
      return TTEM_DAMAGED_FILE;
    }
    BYTE* p = &head[kOffsetTableSize + i * kDirectoryEntrySize];
    std::memcpy(p, entry.tag, 4);
    // The source's checksum is carried over; for a rewritten name table writeNameCheckSum replaces
    // it when the caller asks for that.
    putBe32(p + 4, entry.checkSum);
    putBe32(p + 8, static_cast<DWORD>(offset));
    putBe32(p + 12, length);
    if (rewritten) {
      // The checksum follows the 4 tag bytes of an entry, so the third entry's lies at 12 + 2 * 16
      // + 4 = 48.
      change.checkSumPosition = static_cast<long>(kOffsetTableSize + i * kDirectoryEntrySize + 4);
      change.nameTablePosition = static_cast<long>(offset);
    }
    offset += padded(length);
  }
  if (int r = writeOutput(out, head.data(), head.size())) return r;
  std::vector<BYTE> data;
  for (const taginfo& entry : info.tables) {
    const bool rewritten = nameTable && std::memcmp(entry.tag, "name", 4) == 0;
    const std::vector<BYTE>* bytes = nameTable;
    if (!rewritten) {
      if (!allocate(data, entry.length)) return TTEM_NO_MEMORY;
      if (int r = readAt(entry.offset, data.data(), data.size())) return r;
      bytes = &data;
    }
    if (int r = writeOutput(out, bytes->data(), bytes->size())) return r;
    // The padding must match the step of offset in the first pass, or the tables that follow would
    // not lie where the directory says.
    if (int r = writeZeros(out, padded(bytes->size()) - bytes->size())) return r;
  }
  return 0;
}

// Reads the written name table back and puts its checksum into its
// directory entry; the stream is flushed first, so that its close before
// the reopen has nothing left to write.
int CTTAnalyzeBase::writeNameCheckSum(FILE*& out, LPCSTR outPath, const changeFontNameInfo& change) {
  if (int r = flushOutput(out)) return r;
  // This mode allows reading and writing and keeps the contents, whereas "wb" would empty the
  // file.
  out = TtemFileReopen(outPath, "rb+", out, kModule, __LINE__);
  if (!out) {
    EmbLogErrLv1(kModule, __LINE__, TTEM_REOPEN_ERROR, ttemText(TtemText::ReopenFailed));
    return TTEM_REOPEN_ERROR;
  }
  std::vector<BYTE> table;
  // The length is without padding, as getTableCheckSum completes the last word itself.
  if (!allocate(table, change.nameTableLength)) return TTEM_NO_MEMORY;
  if (int r = seekOutput(out, change.nameTablePosition)) return r;
  if (TtemFileRead(table.data(), 1, table.size(), out, kModule, __LINE__) != table.size()) {
    EmbLogErrLv1(kModule, __LINE__, TTEM_READ_ERROR, ttemText(TtemText::ReadFailed));
    return TTEM_READ_ERROR;
  }
  BYTE sum[4];
  putBe32(sum, getTableCheckSum(table.data(), table.size()));
  // This seek is also what allows the change from reading to writing on one stream, which the C
  // standard requires.
  if (int r = seekOutput(out, change.checkSumPosition)) return r;
  return writeOutput(out, sum, sizeof sum);
}

int CTTAnalyzeBase::createTtfFile(const ttfTableInfo& info, LPCSTR outPath, LPCSTR newName, int recalc) {
  if (!outPath || !*outPath) {
    logErrorWithCode(kModule, __LINE__, TTEM_NO_ARGUMENT, ttemText(TtemText::BadParameter),
                     ttemText(TtemText::NoOutputPath));
    return TTEM_NO_ARGUMENT;
  }
  // A null or empty name means a plain copy of the font with its names as they are.
  const bool rename = newName && *newName;
  // Carries the new name into buildNameTable, and the positions that writeTables notes on to
  // writeNameCheckSum.
  changeFontNameInfo change;
  std::vector<BYTE> nameTable;
  if (rename) {
    if (sjisNameToUnicode(newName, change) != 0) {
      EmbLogErrLv1(kModule, __LINE__, TTEM_NEW_NAME_NOT_SJIS, ttemText(TtemText::NewNameNotSjis));
      return TTEM_NEW_NAME_NOT_SJIS;
    }
    std::vector<BYTE> source;
    const taginfo* entry = nullptr;
    // The new name table is finished before the output is opened, because "wb" empties an existing
    // file; a name that cannot be used leaves that file as it was.
    if (int r = readNameTable(info, source, entry, TTEM_READ_ERROR)) return r;
    if (int r = buildNameTable(source, change, nameTable)) return r;
  }
  FILE* out = TtemFileOpen(outPath, "wb", kModule, __LINE__);
  if (!out) {
    logErrorWithCode(kModule, __LINE__, TTEM_CREATE_ERROR, ttemText(TtemText::CreateFailed), outPath);
    return TTEM_CREATE_ERROR;
  }
  OutputGuard guard{out};
  if (int r = writeTables(out, info, rename ? &nameTable : nullptr, change)) return r;
  // Only the value 1 asks for the new checksum, and without a new name there is nothing to
  // recompute.
  if (rename && recalc == 1) {
    if (int r = writeNameCheckSum(out, outPath, change)) return r;
  }
  // The result of the close counts, since buffered bytes may fail to reach the file only here.
  // Afterwards out is null and the guard has nothing to do.
  return closeOutput(out);
}
