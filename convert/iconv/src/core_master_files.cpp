/*
 * Decodes two binary file images from byte spans into plain structures and opens no file itself.
 * The master file has fixed offsets and little-endian numbers, and bytes behind its end read as
 * zero. The user-character file has big-endian numbers and describes its own records, so its
 * column table is decoded first and turned into offsets, which then pick two codes out of each
 * record. Columns are matched by master code number, the same key masterArea searches for.
 */
#include "core_master_files.h"

#include <algorithm>
#include <cstring>

namespace joqcore {

namespace {

// A byte of the file, zero behind its end.
BYTE at(std::span<const std::uint8_t> d, std::size_t i) { return i < d.size() ? d[i] : 0; }
WORD le16(std::span<const std::uint8_t> d, std::size_t i) { return static_cast<WORD>(at(d, i) | (at(d, i + 1) << 8)); }
WORD be16(std::span<const std::uint8_t> d, std::size_t i) { return static_cast<WORD>((at(d, i) << 8) | at(d, i + 1)); }

joqarea decodeArea(std::span<const std::uint8_t> d, std::size_t base) {
  joqarea a{};
  a.mastercode = le16(d, base);
  for (std::size_t i = 0; i < sizeof a.carried1; ++i) a.carried1[i] = at(d, base + 2 + i);
  a.firstlead = at(d, base + 14);
  a.carried2 = at(d, base + 15);
  a.lastlead = at(d, base + 16);
  a.carried3 = at(d, base + 17);
  a.udcount = le16(d, base + 18);
  for (std::size_t i = 0; i < sizeof a.carried4; ++i) a.carried4[i] = at(d, base + 20 + i);
  return a;
}

constexpr BYTE kMasterMagic[8] = {'A', 'R', 'M', 'A', 'S', 'T', 'E', 'R'};
constexpr BYTE kUserCharMagic[8] = {0xC1, 0xD9, 0xE4, 0xE2, 0xD9, 0xE3, 0xC2, 0xD3};
constexpr std::size_t kFileNameAt = 14;
constexpr std::size_t kFileNameEnd = 222;  // the name count follows

}  // namespace

// The result is reset first and filled step by step, so after BadFormat it can already hold the
// file name. Go by the status, not by the contents.
MasterStatus readMasterFile(std::span<const std::uint8_t> file, MasterFile* out) {
  *out = MasterFile{};
  for (std::size_t i = 0; i < sizeof kMasterMagic; ++i) {
    if (at(file, i) != kMasterMagic[i]) return MasterStatus::NotMaster;
  }
  std::size_t end = kFileNameAt;
  while (end < kFileNameEnd && at(file, end) != 0) ++end;
  if (end == kFileNameEnd) return MasterStatus::BadFormat;  // the name has no end
  for (std::size_t i = kFileNameAt; i < end; ++i) out->userCharFile.push_back(static_cast<char>(at(file, i)));
  // This is the index of the last name, not a count: 0 means one name, and 49 means the full 50,
  // which end at 224 + 26 * 50 = 1524, just before the areas at 1526.
  const std::size_t last = le16(file, 222);
  if (last >= kMasterMaxNames) return MasterStatus::BadFormat;  // entries 0..N must fit before the areas
  for (std::size_t j = 0; j <= last; ++j) {
    const std::size_t base = kMasterNamesAt + kMasterNameSize * j;
    MasterName n;
    n.mastercode = le16(file, base);
    n.codeset = at(file, base + 2);
    for (std::size_t i = 0; i < n.name.size(); ++i) n.name[i] = static_cast<char>(at(file, base + 6 + i));
    out->names.push_back(n);
  }
  // Twenty areas of 92 bytes end at 1526 + 1840 = 3366, exactly where the settings start.
  for (std::size_t k = 0; k < kMasterAreas; ++k) out->areas[k] = decodeArea(file, kMasterAreasAt + 92 * k);
  for (std::size_t i = 0; i < out->settings.size(); ++i) out->settings[i] = at(file, kMasterSettingsAt + i);
  return MasterStatus::Ok;
}

joqarea masterArea(const MasterFile& master, WORD mastercode) {
  for (const joqarea& a : master.areas) {
    if (a.mastercode == mastercode) return a;
  }
  return joqarea{};
}

namespace {

struct Column {
  WORD mastercode, chars, width;
  std::size_t offset;  // inside a record
};

// Left-aligns a code of 1 to 3 bytes and pads it with zeros, so that codes of different widths can
// be compared over all three bytes. The column check guarantees the width.
void fillCode(BYTE* dest, const std::uint8_t* src, std::size_t width) {
  std::memset(dest, 0, 3);
  std::memcpy(dest, src, width);
}

// In UJIS the lead byte 0x8F introduces a three-byte code, which is class 5. Everything else
// counts as class 4.
BYTE classOfCode(const std::uint8_t* code, BYTE codeset) { return (codeset == JOQ_UJIS && code[0] == 0x8F) ? 5 : 4; }

}  // namespace

UserCharStatus readUserCharFile(std::span<const std::uint8_t> file, UserCharSide from, UserCharSide to,
                                std::vector<joqudent>* entries) {
  entries->clear();
  if (file.size() < kUserCharHeader) return UserCharStatus::Unusable;
  if (!std::equal(std::begin(kUserCharMagic), std::end(kUserCharMagic), file.begin())) {
    return UserCharStatus::Unusable;
  }
  const std::size_t recordsAt = be16(file, 8), records = be16(file, 10), columns = be16(file, 140);
  // Twenty column descriptions of 48 bytes from offset 144 end at 1104, the header size checked
  // above.
  if (columns > kUserCharMaxColumns) return UserCharStatus::BadFormat;
  std::vector<Column> cols;
  std::size_t recordSize = 0;
  for (std::size_t i = 0; i < columns; ++i) {
    const std::size_t base = 144 + 48 * i;
    // A column starts where the widths before it end: widths 2, 3 and 2 give offsets 0, 2 and 5
    // and a record size of 7.
    Column c{be16(file, base), be16(file, base + 2), be16(file, base + 4), recordSize};
    if (c.width < 1 || c.width > 3) return UserCharStatus::BadFormat;
    recordSize += c.width;
    cols.push_back(c);
  }
  const Column* fromCol = nullptr;
  const Column* toCol = nullptr;
  int fromCount = 0, toCount = 0;
  for (const Column& c : cols) {
    if (c.mastercode == from.mastercode) {
      fromCol = &c;
      ++fromCount;
    }
    if (c.mastercode == to.mastercode) {
      toCol = &c;
      ++toCount;
    }
  }
  if (fromCount != 1 || toCount != 1) return UserCharStatus::Unusable;
  // Every record must lie inside the file.
  if (recordsAt + records * recordSize > file.size()) return UserCharStatus::BadFormat;
  // The limit counts entries kept, not records read, so records skipped below do not use it up.
  const std::size_t limit = std::min(fromCol->chars, toCol->chars);
  for (std::size_t r = 0; r < records && entries->size() < limit; ++r) {
    const std::uint8_t* record = file.data() + recordsAt + r * recordSize;
    const std::uint8_t* src = record + fromCol->offset;
    const std::uint8_t* dst = record + toCol->offset;
    if (src[0] == 0 || dst[0] == 0) continue;
    joqudent e{};
    e.cls = classOfCode(src, from.codeset);
    fillCode(e.source, src, fromCol->width);
    e.kind = classOfCode(dst, to.codeset);
    fillCode(e.target, dst, toCol->width);
    entries->push_back(e);
  }
  return entries->empty() ? UserCharStatus::Unusable : UserCharStatus::Ok;
}

}  // namespace joqcore
