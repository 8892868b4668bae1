// The store of a field into the caller's record area at the end of an
// input request, by the item's data type: numeric, single-byte text,
// double-byte or single-byte text, and variable-length text with its
// length prefix. Each writes the item's status letter into its control
// part and never writes past the item's data length.
#include <cstring>

#include "field_checks.h"
#include "session_helpers.h"
#include "window_layer.h"

namespace {

constexpr BYTE kSpace = 0x20;
constexpr BYTE kVudBlank = 0x40;
// The key functions of the cursor keys: a required field left empty by
// them is no error in an item request.
constexpr BYTE kCursorKeys[] = {78, 79, 90, 94, 95};
// The first byte of a supplementary name's item.
constexpr BYTE kNameMarkVud = 0x75;
constexpr BYTE kNameMark = 0x10;
// An item whose initialOffset holds this has no initial value, so copyInitialValue leaves its data
// as it is.
constexpr WORD kNoOffset = 0xFFFF;
constexpr size_t kNameBytes = 6;

// A session without window information reads every switch as off.
bool switchOn(const WCT* session, MdWindowInfoSwitch which) {
  return session->windowInfo && MdfSwitchOn(session->windowInfo, which);
}

// Lengths and offsets in the check area and the initial values have their high byte first,
// whatever the machine's order: 01 02 reads as 258.
WORD be16(const BYTE* p) { return static_cast<WORD>(p[0] << 8 | p[1]); }

// A heap block that is freed when it goes.
struct HeapBlock {
  void* block;
  // Size 0 takes no block. A failed allocation also shows as a null block, so users test block
  // before they write.
  explicit HeapBlock(size_t size) : block(size ? MdwHeapAlloc(size) : nullptr) {}
  // Copying is barred because the destructor frees the block, and two copies would free it twice.
  HeapBlock(const HeapBlock&) = delete;
  HeapBlock& operator=(const HeapBlock&) = delete;
  ~HeapBlock() { reset(0); }
  // Frees the block and takes one of the new size (none for 0).
  void reset(size_t size) {
    // The old block goes before the new one is taken, so its bytes are not carried over and
    // pointers from as() end here.
    if (block) MdwHeapFree(block);
    block = size ? MdwHeapAlloc(size) : nullptr;
  }
  template <class T>
  T* as() const {
    return static_cast<T*>(block);
  }
};

// The working view of one field's store, shared by the four MdfStore functions below. It owns none
// of its pointers, and its const methods still write through them into the record and the field's
// marks. Results are 0 for a stored field, 1 where an empty or unchanged field gave no new
// content, and negative for an error; unchanged() also answers 0.
struct Store {
  PCT* block;
  WCT* session;
  BYTE* record;
  MdStoreField* field;
  const MdItemDefinition* item;

  BYTE* data() const { return record + item->dataOffset; }
  WORD length() const { return item->length; }
  // The session's own blank wins; only when it is zero does the record code decide.
  BYTE blank() const {
    if (session->recordBlank) return session->recordBlank;
    return session->recordCodeKind == 5 ? kVudBlank : kSpace;
  }
  bool changed() const { return field->marks & MD_MARK_CHANGED; }
  bool wantsUnchangedMarks() const { return block->requestOptions & MD_REQUEST_UNCHANGED_MARKS; }
  bool errorHighlighting() const { return block->emphasis[1] != 0; }
  // Where entered blanks are kept, the trims count the narrower class, so the blanks a user typed
  // are not cut from the content.
  int blankClass() const { return MdfKeepsEnteredBlanks(session) ? MD_BLANK_EMPTY : MD_BLANK_ANY; }

  // The input letter of the item's control part: byte 0 in record layout
  // kind 3, byte 3 in kinds 5 and 6, none in kind 0.
  void status(char letter) const {
    switch (block->recordLayoutKind) {
      case 3:
        // Letters go through MdfRecordLetter, since the field states read them back as EBCDIC for
        // record code kind 5.
        record[item->controlOffset] = MdfRecordLetter(session, letter);
        break;
      case 5:
      case 6:
        record[item->controlOffset + 3] = MdfRecordLetter(session, letter);
        break;
      default:
        break;
    }
  }

  // The cells in the record code into a work buffer: the bytes, or -1 when
  // the conversion failed or more than room bytes came out.
  int convert(MdDisplayCell* cells, WORD count, int kind, HeapBlock* out, WORD room) const {
    // Four bytes per cell and 8 spare let an overlong result come out whole, so that it can be
    // measured against room instead of being cut: 10 cells take 48 bytes. From 16382 cells on the
    // size passes 65535, and the WORD argument below is capped.
    const size_t size = 4u * count + 8u;
    out->reset(size);
    if (!out->block) return -1;
    // The conversion asks for an item; a zeroed one stands in, as the store works from its own
    // item definition.
    const MdIttElement none{};
    const int n = MdfCellsToRecord(block, &none, cells, count, out->as<BYTE>(),
                                   static_cast<WORD>(size > 0xFFFF ? 0xFFFF : size), kind);
    // Zero bytes is a valid result. On -1 nothing has reached the record yet, as the text is still
    // in the work buffer.
    return n < 0 || n > room ? -1 : n;
  }
  // Writes the cells into the item (at most its length).
  int write(MdDisplayCell* cells, WORD count, int kind, BYTE* to, WORD room) const {
    HeapBlock text(0);
    const int n = convert(cells, count, kind, &text, room);
    // Only n bytes are written; the rest of the item keeps its content, so a caller that wants it
    // cleared does that first.
    if (n > 0) std::memcpy(to, text.block, n);
    return n;
  }

  // Rule 5: the error mark, "E", and the entered cells in the cleared item.
  int fail(int error, MdDisplayCell* entered, WORD count, int kind) const {
    // A field already in error and not changed since keeps its record bytes from the earlier
    // failure; only the error is answered again.
    if ((field->marks & MD_MARK_ERROR) && !changed()) return error;
    field->marks |= MD_MARK_ERROR;
    // With error highlighting the field is marked, but neither the status letter nor the data in
    // the record is touched.
    if (errorHighlighting()) return error;
    status('E');
    std::memset(data(), 0, length());
    const MdIttElement none{};
    // The result is not looked at: the length bounds the write, and this attempt serves a field
    // that has already failed.
    MdfCellsToRecord(block, &none, entered, count, data(), length(), kind);
    return error;
  }

  // The variable-length item's prefix and data part.
  bool prefixOmitted() const { return session->settingsByte & MD_SETTING_PREFIX_OMITTED; }
  // The text starts after the two prefix bytes, or at the item's first byte when the session omits
  // the prefix.
  BYTE* varData() const { return data() + (prefixOmitted() ? 0 : 2); }
  // Room for text without the prefix: an item of 10 bytes holds 8, or 10 with the prefix omitted.
  // Items of 2 bytes or fewer give 0, where a plain subtraction would wrap around.
  WORD varLength() const {
    const WORD prefix = prefixOmitted() ? 0 : 2;
    return length() > prefix ? static_cast<WORD>(length() - prefix) : 0;
  }
  void putPrefix(WORD value) const {
    if (prefixOmitted() || length() < 2) return;
    // Record code kind 0 takes the low byte first, other kinds the high byte, and the swap setting
    // turns either round. A length of 5 in kind 5 is 00 05, or 05 00 when swapped.
    bool bigEndian = session->recordCodeKind != 0;
    if (session->settingsByte & MD_SETTING_PREFIX_SWAPPED) bigEndian = !bigEndian;
    data()[0] = static_cast<BYTE>(bigEndian ? value >> 8 : value & 0xFF);
    data()[1] = static_cast<BYTE>(bigEndian ? value & 0xFF : value >> 8);
  }

  // The fill rule of an empty field.
  void fill() const {
    // Without the fill check the data bytes stay as the caller left them, and only the status
    // letter tells that the field is empty.
    if (!(item->checkWord & MD_CHECK_FILL)) return;
    BYTE* d = data();
    WORD n = length();
    if (item->dataType == 4) {
      // The fill counts as content here: the prefix gets the full data length, not 0.
      putPrefix(varLength());
      d = varData();
      n = varLength();
    }
    if (item->dataType == 3 && (item->checkWord & MD_CHECK_DOUBLE_ONLY) &&
        (session->settingsByte & MD_SETTING_DOUBLE_FILL)) {
      BYTE wide[2];
      // If the fill byte has no double-byte form, control falls through to the single-byte fill
      // below.
      if (MdfConvertChar(session, item->fillByte, wide) == 0) {
        // Half the length in characters; an odd last byte takes the blank. An item of 7 bytes gets
        // 3 characters and one blank.
        MdfFillChar2(session, d, static_cast<WORD>(wide[0] << 8 | wide[1]), n / 2u);
        if (n & 1) d[n - 1] = blank();
        return;
      }
    }
    std::memset(d, item->fillByte, n);
    // The sign goes into the last byte only after the fill, which would otherwise overwrite it.
    // The test of n keeps an item of length 0 from being addressed at n - 1.
    if (item->dataType == 1 && (item->editFlags & MD_EDIT_SIGNED) && !(item->checkFlags2 & MD_CHECKDEF_EDITED) &&
        switchOn(session, MD_SW_PADCZONE) && n)
      MdfOverpunchRecord(&d[n - 1], 0, session->signConvention, session->recordCodeKind);
  }

  // Rule 3: an empty field.
  int empty() const {
    // The user's empty field replaces the initial value; were the mark left, a later unchanged()
    // would copy that value in.
    field->marks &= static_cast<BYTE>(~MD_MARK_INITIAL_PENDING);
    // This comes before the required check, so an unchanged empty field is answered with "U" even
    // where input is required.
    if (wantsUnchangedMarks() && !changed()) {
      status('U');
      fill();
      return 1;
    }
    if (item->checkWord & MD_CHECK_REQUIRED) {
      bool cursorKey = false;
      for (BYTE k : kCursorKeys) cursorKey = cursorKey || block->lastKeyFunction == k;
      // The exemption needs both an item request and a cursor key; with any other key, or in
      // another kind of request, the required field is an error.
      if (!(block->requestKind == 2 && cursorKey)) {
        field->marks |= MD_MARK_ERROR;
        status('E');
        fill();
        return MD_STORE_REQUIRED;
      }
    }
    status('Z');
    fill();
    return 1;
  }

  // Rule 4: an unchanged field when the request asks for unchanged marks.
  int unchanged() const {
    // A pending initial value is given with a blank letter. The second mark then remembers this,
    // so that a later pass without the pending mark leaves the letter alone instead of writing
    // "U".
    if (field->marks & MD_MARK_INITIAL_PENDING) {
      status(' ');
      copyInitialValue();
      field->marks2 |= MD_MARK2_INITIAL_GIVEN;
    } else if (!(field->marks2 & MD_MARK2_INITIAL_GIVEN)) {
      status('U');
    }
    field->marks &= static_cast<BYTE>(~MD_MARK_ERROR);
    return 0;
  }
  void copyInitialValue() const {
    if (!field->initialValues || item->initialOffset == kNoOffset) return;
    const BYTE* value = field->initialValues + item->initialOffset;
    if (item->dataType == 4) {
      // Variable-length items keep their initial value behind a two-byte length, the others behind
      // one byte. Both copies are cut to the item: a value of 12 bytes in 8 bytes of room gives 8,
      // and the prefix says 8 too.
      const WORD n = be16(value);
      const WORD copied = n < varLength() ? n : varLength();
      putPrefix(copied);
      std::memset(varData(), blank(), varLength());
      std::memcpy(varData(), value + 2, copied);
      return;
    }
    const WORD n = value[0] < length() ? value[0] : length();
    // Blanks first, then the value over them, so that a shorter value ends in blanks.
    std::memset(data(), blank(), length());
    std::memcpy(data(), value + 1, n);
  }

  // Rule 1: a field typed as one replacement.
  int replace(MdDisplayCell* cells, WORD count, int kind, char letter) const {
    field->marks &= static_cast<BYTE>(~(MD_MARK_ERROR | MD_MARK_INITIAL_PENDING));
    // An unchanged field leaves its data in the record as it is and gets only a letter.
    if (!changed()) {
      status(wantsUnchangedMarks() ? 'U' : 'Z');
      return 1;
    }
    if (item->dataType == 4) {
      HeapBlock text(0);
      // Only variable-length text can be too long here. The other types are converted straight
      // into the item, bounded by its length, with no error for what does not fit.
      const int n = convert(cells, count, kind, &text, varLength());
      if (n < 0) return fail(MD_STORE_TOO_LONG, cells, count, kind);
      putPrefix(static_cast<WORD>(n));
      std::memset(varData(), 0, varLength());
      std::memcpy(varData(), text.block, n);
    } else {
      std::memset(data(), 0, length());
      const MdIttElement none{};
      MdfCellsToRecord(block, &none, cells, count, data(), length(), kind);
    }
    // The letter comes last, so the "E" that fail() writes on the path above is not overwritten.
    status(letter);
    return 0;
  }

  // The supplementary name: a zero, then the window's six name bytes of
  // the field.
  int supplementaryName() const {
    if (!changed()) {
      status(wantsUnchangedMarks() ? 'U' : ' ');
      return 1;
    }
    MdDisplayCell cells[1 + kNameBytes] = {};
    // This first cell only holds the place of the mark byte, which is put in after the conversion.
    cells[0] = MdDisplayCell{MD_CELL_START, 0, 0};
    const char* names = block->supplementaryNames;
    // Each field has six bytes in the window's names, by its index: field 2 reads bytes 12 to 17.
    // Without names the cells are spaces.
    for (size_t k = 0; k < kNameBytes; ++k)
      cells[1 + k] = MdDisplayCell{MD_CELL_START, 0, names ? static_cast<BYTE>(names[field->index * kNameBytes + k]) : kSpace};
    status(' ');
    std::memset(data(), blank(), length());
    const MdIttElement none{};
    MdfCellsToRecord(block, &none, cells, static_cast<WORD>(1 + kNameBytes), data(), length(), 1);
    // The mark is written as a raw byte after the conversion, which would otherwise overwrite it;
    // an item of length 0 gets none.
    if (length()) data()[0] = session->recordCodeKind == 5 ? kNameMarkVud : kNameMark;
    return 0;
  }

  // The content after the trim of rule 2: the leading run (the content
  // left-justified) or the trailing run is left out.
  WORD trimmed(MdDisplayCell* cells, WORD count, bool trimLeading) const {
    if (trimLeading) {
      // The run is counted before the cells are justified, since afterwards it no longer stands in
      // front. With 10 cells and 3 leading blanks the content is 7, and blanks at the end stay in
      // that count.
      const WORD lead = MdfCountLeadingBlanks(session, cells, count, blankClass());
      MdfJustifyLeft(session, cells, count, blankClass());
      return static_cast<WORD>(count - lead);
    }
    return static_cast<WORD>(count - MdfCountTrailingBlanks(session, cells, count, blankClass()));
  }
};

// The values are given in the order of Store's members, so a member added or moved there must be
// matched here. Both block and field are read at once and may not be null.
Store storeOf(PCT* block, BYTE* record, MdStoreField* field) {
  return Store{block, block->session, record, field, field->item};
}

// The special character of a numeric item in the display code.
WORD specialOf(const Store& s) {
  const WORD special = s.item->special;
  // The cells are in the display code while kind 5 keeps the item's character in the record code,
  // so it is converted before the two are compared. If that fails or does not give exactly one
  // byte, the character is used as it stands.
  if (s.session->recordCodeKind != 5 || !special) return special;
  BYTE in = static_cast<BYTE>(special), out = 0;
  MdConversionBlock block{&in, &out, 1, 1, 0, 0, {0x81, 0x40}, '?', 0, 0};
  return MdwConvertToDisplay(s.session, &block) == 0 && block.resultLength == 1 ? out : special;
}

// The index of the last cell with a code, or -1 for none; the caller adds 1 to get a cell count,
// which is then 0.
int lastUsed(const MdDisplayCell* cells, WORD count) {
  for (int i = count - 1; i >= 0; --i)
    if (cells[i].code) return i;
  return -1;
}

// Size-mode cells into one cell per character; the content then counts
// the compressed cells up to the last character.
WORD compressed(const Store& s, MdDisplayCell* cells, WORD count, WORD content) {
  if (s.item->sizeMode == 0) return content;
  // When the compression fails the content count from before it still stands.
  if (MdfCompressKind(cells, count, s.item->sizeMode, 1, MdfKeepsEnteredBlanks(s.session)) < 0) return content;
  return static_cast<WORD>(count - MdfCountTrailingBlanks(s.session, cells, count, s.blankClass()));
}

}  // namespace

// Closes the gaps in place: out never runs ahead of i, so no cell is overwritten before it has
// been read. Of 5 cells with the third cut, 4 remain and the fifth becomes a filler. Callers go on
// with the returned count.
WORD MdfDropPadCells(MdDisplayCell* cells, WORD count) {
  WORD out = 0;
  for (WORD i = 0; i < count; ++i)
    if (!(cells[i].flags & MD_CELL_CUT)) cells[out++] = cells[i];
  for (WORD i = out; i < count; ++i) MdfMakeFiller(&cells[i]);
  return out;
}

// Answers 0 for double-byte content, 1 for single-byte and a negative error for content the item
// does not allow. Without cells the answer is 0 for a double-only item and 1 otherwise;
// MdfStoreMixedField picks its status letter from it.
int MdfCheckByteClass(const MdItemDefinition* item, const MdDisplayCell* cells, WORD count) {
  int doubles = 0, singles = 0;
  for (WORD i = 0; i < count; ++i) {
    if (cells[i].flags & MD_CELL_DOUBLE)
      ++doubles;
    else
      ++singles;
  }
  if (item->checkWord & MD_CHECK_DOUBLE_ONLY) return singles ? MD_STORE_MIXED : 0;
  if (item->checkWord & MD_CHECK_SINGLE_ONLY) return doubles ? MD_STORE_DOUBLE_BYTE : 1;
  if (doubles && singles) return MD_STORE_MIXED;
  return doubles ? 0 : 1;
}

int MdfCheckText(const BYTE* checkArea, PCT* block, const MdItemDefinition* item, const MdDisplayCell* cells,
                 WORD count) {
  WCT* session = block->session;
  const bool unicode = session->codeKind == MD_CODE_KIND_UNICODE;
  // Only the letter "N" lets double-byte cells through, and a session without window information
  // refuses them. Unicode sessions ignore the switch and take codes up to 126.
  const bool doubleAllowed = session->windowInfo && MdfSwitchLetter(session->windowInfo, MD_SW_ENGDTCHK) == 'N';
  for (WORD i = 0; i < count; ++i) {
    if (unicode && (cells[i].code > 126 || (cells[i].flags & MD_CELL_DOUBLE))) return MD_STORE_DOUBLE_BYTE;
    if (!unicode && !doubleAllowed && (cells[i].flags & MD_CELL_DOUBLE)) return MD_STORE_DOUBLE_BYTE;
  }
  if (!(item->checkFlags & MD_CHECKDEF_RANGE) || !checkArea) return 0;
  // The range entry has its flags at byte 2, the minimum length at 4, the number of values at 6
  // and the list's offset at 8. That offset counts from the start of the check area, not from the
  // entry.
  const BYTE* range = checkArea + item->rangeOffset;
  const WORD flags = be16(range + 2);
  WORD characters = 0;
  for (WORD i = 0; i < count; ++i)
    if (cells[i].flags & MD_CELL_START) ++characters;
  if ((flags & MD_RANGE_MIN_LENGTH) && characters < be16(range + 4)) return MD_STORE_BELOW_MINIMUM;
  if (!(flags & MD_RANGE_VALUES)) return 0;
  const int values = range[6];
  const BYTE* list = checkArea + be16(range + 8);
  // Declared out here because list may point into this block until the match at the end.
  HeapBlock converted(0);
  if (session->recordCodeKind == 5) {
    // The values in the display code, through a conversion of their own.
    MdConversionHandle* handle = MdwOpenConversion(MD_CODE_VUD, MD_CODE_SJIS, session);
    if (!handle || handle == MdNoConversion()) return MD_STORE_NO_MEMORY;
    // An entry comes out with at most 2 + 253 = 255 bytes, so 256 for each value is enough; 3
    // values take 1024 with the spare one.
    converted.reset(256u * (values + 1));
    bool ok = converted.block != nullptr;
    BYTE* out = converted.as<BYTE>();
    const BYTE* entry = list;
    for (int k = 0; ok && k < values; ++k) {
      // An entry's first byte is its whole length with two bytes of header, so 5 means 3 bytes of
      // text. Anything below 2 is read as 2, which keeps the text length from going negative and
      // the loop moving forward.
      const BYTE n = entry[0] >= 2 ? entry[0] : 2;
      BYTE text[256] = {};
      MdConversionRun run{entry + 2, text, static_cast<WORD>(n - 2), 253, 0};
      // An entry without text skips the conversion. The limit of 253 lets the new length, header
      // included, fit its single byte.
      ok = n == 2 || MdwConvertRun(handle, &run) == 0;
      out[0] = static_cast<BYTE>(run.outputLength + 2);
      out[1] = 0;
      std::memcpy(out + 2, text, run.outputLength);
      out += out[0];
      entry += n;
    }
    // Closed before the result is tested, so the failure path does not leave the handle open.
    MdwCloseConversion(handle);
    if (!ok) return MD_STORE_NO_MEMORY;
    list = converted.as<BYTE>();
  }
  return MdfMatchValueList(list, cells, values, count) == 0 ? 0 : MD_STORE_NOT_LISTED;
}

BYTE MdfRecordLetter(const WCT* session, char letter) {
  // Without a session the letter stays ASCII.
  if (!session || session->recordCodeKind != 5) return static_cast<BYTE>(letter);
  if (letter == ' ') return 0x40;
  // EBCDIC capitals lie in three separate runs, so one offset cannot serve them all: "E" becomes
  // 0xC5, "N" 0xD5 and "U" 0xE4. Other characters pass unchanged.
  if (letter >= 'A' && letter <= 'I') return static_cast<BYTE>(0xC1 + (letter - 'A'));
  if (letter >= 'J' && letter <= 'R') return static_cast<BYTE>(0xD1 + (letter - 'J'));
  if (letter >= 'S' && letter <= 'Z') return static_cast<BYTE>(0xE2 + (letter - 'S'));
  return static_cast<BYTE>(letter);
}

// Trims the entered cells, then strips and checks a copy of them as a number, and writes that
// copy; the entered cells are kept for fail(). A replacement request leaves before any numeric
// check.
int MdfStoreNumericField(PCT* block, BYTE* record, MdDisplayCell* cells, MdStoreField* field, WORD count) {
  const Store s = storeOf(block, record, field);
  const MdItemDefinition* item = s.item;
  count = MdfDropPadCells(cells, count);
  if (block->requestFlags & MD_REQFLAG_REPLACE) return s.replace(cells, count, 1, ' ');
  WCT* session = s.session;
  const bool keep = MdfKeepsEnteredBlanks(session);
  if (keep) MdfJustifyRight(session, cells, count, MD_BLANK_ANY);
  // Counted before the left justification below moves the leading run away; the trim-leading
  // content is worked out from it.
  const WORD lead = MdfCountLeadingBlanks(session, cells, count, s.blankClass());
  MdfJustifyLeft(session, cells, count, MD_BLANK_ANY);
  const WORD content = (item->checkWord & MD_CHECK_TRIM_LEADING)
                           ? static_cast<WORD>(count - lead)
                           : static_cast<WORD>(count - MdfCountTrailingBlanks(session, cells, count, s.blankClass()));
  if (!content) return s.empty();
  if (!s.changed() && s.wantsUnchangedMarks()) return s.unchanged();
  const WORD special = specialOf(s);
  // A work row with room for the item's digits and a decimal point.
  const WORD rows = static_cast<WORD>((count > item->length ? count : item->length) + 2);
  HeapBlock work(sizeof(MdDisplayCell) * rows), saved(sizeof(MdDisplayCell) * rows);
  if (!work.block || !saved.block) return MD_STORE_NO_MEMORY;
  auto* row = work.as<MdDisplayCell>();
  std::memcpy(row, cells, sizeof(MdDisplayCell) * count);
  if (item->sizeMode) MdfCompressKind(row, count, item->sizeMode, 0, keep);
  // Trailing fillers become empty slots.
  for (int i = rows - 1; i >= 0 && (MdfCellIsEmpty(&row[i]) || row[i].code == kSpace); --i) row[i] = MdDisplayCell{};
  // Stripping changes the row in place. If it fails, the row goes back to this state, and the
  // numeric check judges the unstripped cells.
  std::memcpy(saved.block, row, sizeof(MdDisplayCell) * rows);
  const WORD separator = static_cast<BYTE>(block->thousandsSeparator ? block->thousandsSeparator : ',');
  const WORD point = static_cast<BYTE>(block->decimalPoint ? block->decimalPoint : '.');
  if (MdfStripNumericEdit(item, row, rows, separator, point, special) != 0)
    std::memcpy(row, saved.block, sizeof(MdDisplayCell) * rows);
  const int answer = MdfCheckNumeric(block, item, field->checkArea, row, rows);
  if (answer < 0) return s.fail(answer, cells, content, 1);
  s.status(' ');
  if (item->checkFlags2 & MD_CHECKDEF_EDITED) {
    // Edited items take only the cells up to the last used one, so the rest of the item is zeroed
    // beforehand.
    std::memset(s.data(), 0, s.length());
    if (s.write(row, static_cast<WORD>(lastUsed(row, rows) + 1), 1, s.data(), s.length()) < 0)
      return s.fail(MD_STORE_TOO_LONG, cells, content, 1);
    if (item->fieldOptions & MD_FIELD_OPTION_SHOW_EDITED) MdfShowEditedValue(block, item);
    return 0;
  }
  if (s.write(row, item->length, 1, s.data(), s.length()) < 0) return s.fail(MD_STORE_TOO_LONG, cells, content, 1);
  if (item->fieldOptions & MD_FIELD_OPTION_SHOW_EDITED) MdfShowEditedValue(block, item);
  return 0;
}

// The content is trimmed, compressed, checked and converted before the item is touched, so a
// rejected text reaches the record only through fail().
int MdfStoreTextField(PCT* block, BYTE* record, MdDisplayCell* cells, MdStoreField* field, WORD count) {
  const Store s = storeOf(block, record, field);
  const MdItemDefinition* item = s.item;
  count = MdfDropPadCells(cells, count);
  if (field->marks2 & MD_MARK2_SUPPLEMENTARY) return s.supplementaryName();
  if (block->requestFlags & MD_REQFLAG_REPLACE) return s.replace(cells, count, 1, ' ');
  WORD content = s.trimmed(cells, count, item->checkWord & MD_CHECK_TRIM_LEADING);
  if (!content) return s.empty();
  if (!s.changed() && s.wantsUnchangedMarks()) return s.unchanged();
  // Measured in cells before the size-mode compression, which can lower the count.
  if (content < item->length && (item->checkWord & MD_CHECK_FULL_LENGTH))
    return s.fail(MD_STORE_SHORT, cells, content, 1);
  content = compressed(s, cells, count, content);
  const int answer = MdfCheckText(field->checkArea, block, item, cells, content);
  if (answer < 0) return s.fail(answer, cells, content, 1);
  HeapBlock text(0);
  const int n = s.convert(cells, content, 1, &text, s.length());
  if (n < 0) return s.fail(MD_STORE_TOO_LONG, cells, content, 1);
  s.status(' ');
  // The whole item is set first and the text laid over it: the remainder is zeros for an edited
  // item and blanks otherwise.
  std::memset(s.data(), (item->checkFlags2 & MD_CHECKDEF_EDITED) ? 0 : s.blank(), s.length());
  std::memcpy(s.data(), text.block, n);
  return 0;
}

int MdfStoreMixedField(PCT* block, BYTE* record, MdDisplayCell* cells, MdStoreField* field, WORD count) {
  const Store s = storeOf(block, record, field);
  const MdItemDefinition* item = s.item;
  count = MdfDropPadCells(cells, count);
  if (field->marks2 & MD_MARK2_SUPPLEMENTARY) return s.supplementaryName();
  const bool nLetter = switchOn(s.session, MD_SW_ASPJPNSETN) &&
                       !(item->checkWord & (MD_CHECK_DOUBLE_ONLY | MD_CHECK_SINGLE_ONLY));
  // Single-byte text gets "A"; double-byte text gets "N" when the switch is on and the item allows
  // both kinds, else a blank.
  auto letterOf = [&](int byteClass) { return byteClass == 1 ? 'A' : nLetter ? 'N' : ' '; };
  if (block->requestFlags & MD_REQFLAG_REPLACE) {
    // Trailing blanks are left out of the class test, since single-byte blanks behind double-byte
    // text would make it look mixed.
    const WORD text = static_cast<WORD>(count - MdfCountTrailingBlanks(s.session, cells, count, s.blankClass()));
    const int byteClass = MdfCheckByteClass(item, cells, text);
    // A replacement is not refused for its byte class: where the check gives an error, the letter
    // is the one for single-byte text.
    return s.replace(cells, count, 2, letterOf(byteClass < 0 ? 1 : byteClass));
  }
  // Leading blanks stay part of the content here, whatever the item's trim flag says.
  WORD content = s.trimmed(cells, count, false);
  if (!content) return s.empty();
  if (!s.changed() && s.wantsUnchangedMarks()) return s.unchanged();
  if (content < item->length && (item->checkWord & MD_CHECK_FULL_LENGTH))
    return s.fail(MD_STORE_SHORT, cells, content, 2);
  content = compressed(s, cells, count, content);
  const int byteClass = MdfCheckByteClass(item, cells, content);
  if (byteClass < 0) return s.fail(byteClass, cells, content, 2);
  HeapBlock text(0);
  const int n = s.convert(cells, content, 2, &text, s.length());
  if (n < 0) return s.fail(MD_STORE_TOO_LONG, cells, content, 2);
  s.status(letterOf(byteClass));
  const BYTE* pair = s.session->recordDoubleBlank;
  // Double-byte padding needs double-byte content, an even length and a pair that is set. In an
  // item of 10 bytes, a text of 6 is followed by two pairs in bytes 6 to 9. In other cases single
  // blanks fill the item.
  if (byteClass == 0 && !(s.length() & 1) && (pair[0] || pair[1])) {
    for (WORD i = 0; i + 1 < s.length(); i = static_cast<WORD>(i + 2)) {
      s.data()[i] = pair[0];
      s.data()[i + 1] = pair[1];
    }
  } else {
    std::memset(s.data(), s.blank(), s.length());
  }
  std::memcpy(s.data(), text.block, n);
  return 0;
}

int MdfStoreVarTextField(PCT* block, BYTE* record, MdDisplayCell* cells, MdStoreField* field, WORD count) {
  const Store s = storeOf(block, record, field);
  count = MdfDropPadCells(cells, count);
  if (block->requestFlags & MD_REQFLAG_REPLACE) return s.replace(cells, count, 4, ' ');
  // No full-length or text check follows for this type; the one limit is the converted length
  // against the room behind the prefix.
  const WORD content = s.trimmed(cells, count, false);
  if (!content) return s.empty();
  if (!s.changed() && s.wantsUnchangedMarks()) return s.unchanged();
  HeapBlock text(0);
  const int n = s.convert(cells, content, 4, &text, s.varLength());
  if (n < 0) {
    const int answer = s.fail(MD_STORE_TOO_LONG, cells, content, 4);
    // fail() has already put the entered cells into the item; unless the switch asks to save them,
    // they are replaced by an empty text of length 0 and blanks. With error highlighting the
    // record stays untouched.
    if (!s.errorHighlighting() && !switchOn(s.session, MD_SW_ERRSAVE)) {
      s.putPrefix(0);
      std::memset(s.varData(), s.blank(), s.varLength());
    }
    return answer;
  }
  s.status(' ');
  // The prefix counts the text alone, not its own two bytes. In an item of 12 with a prefix, a
  // text of 5 gives prefix 5, text in bytes 2 to 6 and blanks in 7 to 11.
  s.putPrefix(static_cast<WORD>(n));
  std::memset(s.varData(), s.blank(), s.varLength());
  std::memcpy(s.varData(), text.block, n);
  return 0;
}
