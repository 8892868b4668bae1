/*
 * Turns the UTF-8 N fields of an output record into UCS-2 for the print engine. PvOutputRecord
 * copies the record, finds each item by its offset in the run's first record buffer, steps through
 * its repeats and has every slot converted by way of convertSlot. PvNFieldToUcs2 does the
 * conversion, decoding one character at a time and filling up with full-width blanks. Source bytes
 * are read from the caller's record and results go to the copy, so the run's own data stays UTF-8.
 */
#include "unicode_records.h"

#include <cstring>
#include <vector>

#include "input_records.h"
#include "q9tvmp11/q9tvmp11.h"

namespace {

constexpr unsigned kIdeographicSpace = 0x3000;
constexpr unsigned kSubstitute = 0xFF3F;

// One character of the field: its code point and the bytes it takes, or
// 0 bytes at the end of the text (a NUL).
struct Decoded {
  unsigned code = 0;
  size_t bytes = 0;
};

Decoded decode(const unsigned char* p, size_t left) {
  if (left == 0 || p[0] == 0) return {};
  // 0x81 can't begin a UTF-8 character, so the Shift-JIS blank 81 40 is recognised before the lead
  // byte is examined.
  if (left >= 2 && p[0] == 0x81 && p[1] == 0x40) return {kIdeographicSpace, 2};
  // Two blanks fill the same two bytes as one U+3000, so blank padding keeps its width; a lone
  // blank falls through to U+0020.
  if (left >= 2 && p[0] == ' ' && p[1] == ' ') return {kIdeographicSpace, 2};
  if (p[0] < 0x80) return {p[0], 1};
  size_t n = (p[0] & 0xE0) == 0xC0 ? 2 : (p[0] & 0xF0) == 0xE0 ? 3 : (p[0] & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0) return {kSubstitute, 1};
  // A character cut by the field's end is where the holding ended.
  if (n > left) return {};
  // Keeps the payload bits of the lead byte: for n = 3 the mask is 0x0F, so E3 81 82 starts from 3
  // and ends as U+3042.
  unsigned code = p[0] & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) {
    // Only the bytes before the bad one are consumed, so that byte is decoded afresh: E3 41 gives
    // the substitute and then "A".
    if ((p[i] & 0xC0) != 0x80) return {kSubstitute, i};
    code = (code << 6) | (p[i] & 0x3F);
  }
  const bool overlong = (n == 2 && code < 0x80) || (n == 3 && code < 0x800) || (n == 4 && code < 0x10000);
  if (overlong || code > 0xFFFF || (code >= 0xD800 && code <= 0xDFFF)) return {kSubstitute, n};
  return {code, n};
}

void putUnit(char* out, unsigned code, bool highByteFirst) {
  const char low = char(code & 0xFF), high = char((code >> 8) & 0xFF);
  out[0] = highByteFirst ? high : low;
  out[1] = highByteFirst ? low : high;
}

bool doubleByteText(const MedItem* item) { return (item->cType & 0x7F) == MED_TYPE_N; }

bool highFirst(const ZunRunTbl* run) { return run->pEnvTbl && run->pEnvTbl->cUcs2HighFirst; }

// Converts one slot of an item (a group header's members in turn).
void convertSlot(const ZunRunTbl* run, const MedItem* item, const char* in, char* out) {
  // A header's members lie one after another, each followed by cPrefix bytes; both pointers must
  // step over members of other types too, or later members would be converted at the wrong place.
  if ((item->cLayout & MED_LAYOUT_HEADER) && item->ppMembers) {
    for (MedItem** m = item->ppMembers; *m; ++m) {
      if (doubleByteText(*m)) PvNFieldToUcs2(in, out, (*m)->wLength, highFirst(run));
      in += (*m)->wLength + run->cPrefix;
      out += (*m)->wLength + run->cPrefix;
    }
    return;
  }
  if (doubleByteText(item)) PvNFieldToUcs2(in, out, item->wLength, highFirst(run));
}

bool hasDoubleByteText(const MedItem* item) {
  if (doubleByteText(item)) return true;
  if (!(item->cLayout & MED_LAYOUT_HEADER) || !item->ppMembers) return false;
  for (MedItem** m = item->ppMembers; *m; ++m)
    if (doubleByteText(*m)) return true;
  return false;
}

}  // namespace

bool PvUnicodeRun(const ZunRunTbl* run) {
  // Without a run or an environment table the code counts as Shift-JIS, so the answer is false.
  const BYTE code = run && run->pEnvTbl ? run->pEnvTbl->cInCode : BYTE{INCODE_SJIS};
  return code == INCODE_UCS2_LE || code == INCODE_UCS2_BE || code == INCODE_UTF8;
}

int PvFileOutputKind(const char* printFile) {
  if (!printFile || !printFile[0]) return -1;
  DWORD detail = 0;
  DolpEnvRecord* record = DolpEnvOpenEx(nullptr, nullptr, printFile, nullptr, nullptr, 1, &detail, nullptr);
  if (!record) return -1;
  const int kind = record->fileOutputKind;
  DolpEnvClose(record, nullptr, &detail);
  return kind;
}

bool PvPdfFileOutput(const char* printFile) { return PvFileOutputKind(printFile) == DOLPENV_STREAM_PDF; }

// Each character takes two output bytes, whatever it took in UTF-8: in a field of 6 bytes,
// "ABCDEF" keeps only "ABC", while one 3-byte character leaves room for two U+3000. The text is
// built in a separate buffer, so in and out may be the same field.
void PvNFieldToUcs2(const char* in, char* out, size_t length, bool highByteFirst) {
  const auto* p = reinterpret_cast<const unsigned char*>(in);
  std::vector<char> text(length);
  size_t read = 0, written = 0;
  while (written + 2 <= length) {
    const Decoded d = decode(p + read, length - read);
    if (d.bytes == 0) break;
    putUnit(text.data() + written, d.code, highByteFirst);
    written += 2;
    read += d.bytes;
  }
  for (; written + 2 <= length; written += 2) putUnit(text.data() + written, kIdeographicSpace, highByteFirst);
  if (written < length) text[written] = ' ';
  std::memcpy(out, text.data(), length);
}

const char* PvOutputRecord(ZunRunTbl* run, const char* record) {
  if (!PvUnicodeRun(run) || !record || !run->pRecBuf[0]) return record;
  thread_local std::vector<char> copy;
  const size_t size = run->wRecLen;
  copy.assign(record, record + size);
  const char* base = run->pRecBuf[0];
  for (MedItem** m = run->pMedTbl; m && *m; ++m) {
    const MedItem* item = *m;
    if (!item->pData || (item->cLayout & MED_LAYOUT_NO_USER_ITEM) || !hasDoubleByteText(item)) continue;
    // Only items inside the first record buffer have a meaningful offset; the offset is then
    // applied to the record passed in, which may be another buffer.
    if (item->pData < base || item->pData >= base + size) continue;
    const size_t at = size_t(item->pData - base);
    int count = 1;
    size_t step = 0;
    if (item->cLayout & MED_LAYOUT_BODY) {
      count = run->wBodyLines > 0 ? run->wBodyLines : 1;
      step = size_t(run->iLineWidth);
    } else if (iSheelf) {
      count = iRepeat > 0 ? iRepeat : 1;
      step = size_t(run->iLineWidth);
    } else if (item->wRepeat > 1) {
      count = item->wRepeat;
      step = item->wSlotWidth ? item->wSlotWidth : size_t(item->wLength) + run->cPrefix;
    }
    for (int k = 0; k < count; ++k) {
      const size_t offset = at + size_t(k) * step;
      size_t width = item->wLength;
      if ((item->cLayout & MED_LAYOUT_HEADER) && item->ppMembers) {
        width = 0;
        for (MedItem** mm = item->ppMembers; *mm; ++mm) width += (*mm)->wLength + run->cPrefix;
      }
      // A slot that would reach past the record's end stops the item, as later slots lie further
      // on still.
      if (offset + width > size) break;
      convertSlot(run, item, record + offset, copy.data() + offset);
    }
  }
  return copy.data();
}
