// Field text between the session's record code and the display code: the
// conversion of a window's field texts in place, and the dispatch of one
// field's text into display cells and back by the session's record code.
#include <cstring>

#include "cell_operations.h"
#include "window_layer.h"

namespace {

constexpr BYTE kVudBlank = 0x40;
constexpr BYTE kBlank = 0x20;

const MdIttHeader* itemTableOf(const PCT* window) {
  if (window->itemTable) return static_cast<const MdIttHeader*>(window->itemTable);
  return window->form ? window->form->itt : nullptr;
}

const MdIttElement* elementsOf(const MdIttHeader* table) { return reinterpret_cast<const MdIttElement*>(table + 1); }

BYTE kindOf(const MdIttElement& item) { return item.it_fkind & 0x0F; }
bool isField(const MdIttElement& item) { return kindOf(item) >= 1 && kindOf(item) <= 3; }

// The code kinds of a conversion between the record code of the session
// and the display code, record side first; false when the record code
// needs none.
bool recordPair(const WCT* session, int* record, int* display) {
  switch (session->recordCodeKind) {
    case 1:
    case 3:
      *record = MD_CODE_EUC;
      *display = MD_CODE_SJIS;
      return true;
    case 4:
      *record = MD_CODE_EUC;
      *display = MD_CODE_VUD;
      return true;
    case 5:
      *record = MD_CODE_VUD;
      *display = MD_CODE_SJIS;
      return true;
    default:
      return false;
  }
}

}  // namespace

int MdfRecordTextSource(const WCT* session) {
  if (session->codeKind == MD_CODE_KIND_UNICODE) return -1;
  switch (session->recordCodeKind) {
    case 1: case 3: case 4: return MD_CODE_EUC;
    case 5: return MD_CODE_VUD;
    default: return -1;
  }
}

namespace {

// An open conversion that is closed when it goes out of scope.
struct OpenConversion {
  MdConversionHandle* handle;
  OpenConversion(int source, int target, const WCT* session) : handle(MdwOpenConversion(source, target, session)) {}
  ~OpenConversion() {
    if (ok()) MdwCloseConversion(handle);
  }
  bool ok() const { return handle && handle != MdNoConversion(); }
};

// The cells up to the end of the last character.
int cellsUsed(const MdDisplayCell* cells, WORD count) {
  for (int i = count - 1; i >= 0; --i) {
    if (!(cells[i].flags & (MD_CELL_START | MD_CELL_DOUBLE)) && cells[i].code == 0) continue;
    int end = i + 1;
    if ((cells[i].flags & MD_CELL_WIDE) && !(cells[i].flags & MD_CELL_DOUBLE) && end < count) ++end;
    return end;
  }
  return 0;
}

int byteOrderOf(const WCT* session) { return (session->flags2 & 0x20) ? 1 : 2; }

// Unchanged blanks are dropped from the record (session option bit 2).
void dropUnchangedBlanks(const WCT* session, MdDisplayCell* cells, WORD count) {
  const BYTE first = static_cast<BYTE>(session->doubleSpace >> 8);
  const BYTE second = static_cast<BYTE>(session->doubleSpace & 0xFF);
  for (WORD i = 0; i < count; ++i) {
    if (!(cells[i].attribute & MD_ATTR_FILLER)) continue;
    if ((cells[i].flags & MD_CELL_LEAD) == MD_CELL_LEAD && i + 1 < count && cells[i].code == first &&
        cells[i + 1].code == second && (cells[i + 1].attribute & MD_ATTR_FILLER)) {
      cells[i] = cells[i + 1] = MdDisplayCell{0, 0, 0};
      ++i;
    } else if (!(cells[i].flags & MD_CELL_DOUBLE) && cells[i].code == kBlank) {
      cells[i] = MdDisplayCell{0, 0, 0};
    }
  }
}

}  // namespace

LONG MdfConvertOne(const MdConversionHandle* conversion, const BYTE* source, BYTE* target, char, WORD length) {
  if (!conversion || conversion == MdNoConversion()) return -1;
  if (length == 0) return 0;
  // The blanks that pad the text are not converted: the target gets its
  // own.
  const BYTE sourceBlank = conversion->sourceKind == MD_CODE_VUD ? kVudBlank : kBlank;
  WORD text = length;
  while (text > 0 && source[text - 1] == sourceBlank) --text;
  auto* work = static_cast<BYTE*>(MdwHeapAlloc(length));
  if (!work) return -1;
  MdConversionRun run{source, work, text, length, 0};
  if (text == 0) run.outputLength = 0;
  const LONG answer = text ? MdwConvertRun(conversion, &run) : 0;
  const WORD written = run.outputLength <= length ? run.outputLength : length;
  std::memcpy(target, work, written);
  std::memset(target + written, conversion->targetKind == MD_CODE_VUD ? kVudBlank : kBlank, length - written);
  MdwHeapFree(work);
  return answer == 0 ? 0 : -1;
}

LONG MdfConvertFieldData(PCT* window, const BYTE* sourceBase, BYTE* targetBase, int selection, char direction,
                         const MdItemList* items) {
  WCT* session = window->session;
  const MdIttHeader* table = itemTableOf(window);
  int record = 0, display = 0;
  if (!session || !table || !recordPair(session, &record, &display)) return 0;
  const bool toDisplay = direction == MD_TO_DISPLAY;
  OpenConversion conversion(toDisplay ? record : display, toDisplay ? display : record, session);
  const MdIttElement* elements = elementsOf(table);
  LONG answer = 0;
  auto convert = [&](WORD index) {
    if (index >= table->count) {
      answer = -1;
      return;
    }
    const MdIttElement& item = elements[index];
    if (MdfConvertOne(conversion.handle, sourceBase + item.it_dbaddr, targetBase + item.it_dbaddr, direction,
                      item.it_aleng) != 0)
      answer = -1;
  };
  switch (selection) {
    case MD_CONVERT_ALL_FIELDS:
      for (WORD i = 0; i < table->count; ++i)
        if (isField(elements[i])) convert(i);
      break;
    case MD_CONVERT_LISTED_FIELDS:
      for (WORD k = 0; items && k < items->count; ++k)
        if (items->elements[k] >= table->count || isField(elements[items->elements[k]])) convert(items->elements[k]);
      break;
    case MD_CONVERT_CURRENT_FIELD:
      if (items && items->current < items->count) {
        const WORD index = items->elements[items->current];
        if (index >= table->count || isField(elements[index]) || kindOf(elements[index]) == MD_ITT_CONSTANT)
          convert(index);
      }
      break;
    case MD_CONVERT_CONSTANTS:
      for (WORD i = 0; i < table->count; ++i)
        if (kindOf(elements[i]) == MD_ITT_CONSTANT) convert(i);
      break;
    default:
      // The window's special record is not kept by this engine yet.
      break;
  }
  return answer;
}

int MdfRecordToCells(PCT* window, const MdIttElement* item, const BYTE* text, MdDisplayCell* cells, WORD count,
                     BYTE flags, int kind) {
  WCT* session = window->session;
  const WORD length = item->it_aleng;
  if (session->codeKind == MD_CODE_KIND_UNICODE) {
    const BYTE format = static_cast<BYTE>((flags & 0xF0) | (kind == 1 || kind == 2 ? kind : 0));
    MdwUtf8ToCells(session, text, length, cells, count, format, byteOrderOf(session));
    return cellsUsed(cells, count);
  }
  int used = 0;
  switch (session->recordCodeKind) {
    // Kinds 1 and 3: the caller has converted the EUC text to Shift-JIS in
    // the session's work buffer already.
    case 0:
    case 1:
    case 3:
      used = MdwSjisToCells(text, length, cells, count, flags);
      break;
    case 4: {
      OpenConversion conversion(MD_CODE_EUC, MD_CODE_SJIS, session);
      used = MdwEucToCells(conversion.ok() ? conversion.handle : nullptr, text, length, cells, count, flags,
                           session->substitute);
      break;
    }
    case 5: {
      OpenConversion conversion(MD_CODE_VUD, MD_CODE_SJIS, session);
      used = MdwVudToCells(conversion.ok() ? conversion.handle : nullptr, text, length, cells, count, flags);
      break;
    }
    default:
      break;
  }
  return used < 0 ? 0 : used;
}

int MdfCellsToRecord(PCT* window, const MdIttElement*, MdDisplayCell* cells, WORD cellCount, BYTE* text,
                     WORD capacity, int kind) {
  WCT* session = window->session;
  if (session->sessionOptions & 0x04) dropUnchangedBlanks(session, cells, cellCount);
  if (session->codeKind == MD_CODE_KIND_UNICODE) {
    // Single-byte text, and double-byte or single-byte text that starts
    // with a single-byte character, go as single-byte text.
    const bool single = kind == 1 || (kind == 2 && cellCount && !(cells[0].flags & MD_CELL_DOUBLE));
    return MdwCellsToUtf8(cells, cellCount, text, capacity, static_cast<BYTE>(single ? 1 : 0), byteOrderOf(session));
  }
  switch (session->recordCodeKind) {
    case 0:
      return MdwCellsToSjis(cells, cellCount, text, capacity);
    case 1:
    case 3: {
      const size_t room = 2u * cellCount + 2u;
      auto* work = static_cast<BYTE*>(MdwHeapAlloc(room));
      if (!work) return -1;
      const int n = MdwCellsToSjis(cells, cellCount, work, static_cast<WORD>(room > 0xFFFF ? 0xFFFF : room));
      MdConversionBlock block{work, text, static_cast<WORD>(n), capacity, 0, 0, {session->substitute[0], session->substitute[1]},
                              session->placeholderSingle ? session->placeholderSingle : BYTE('_'), 0, 0};
      // The text conversions go through the session's handle: one towards
      // the record code for the length of the call.
      OpenConversion conversion(MD_CODE_SJIS, MD_CODE_EUC, session);
      MdConversionHandle* kept = session->conversion;
      session->conversion = conversion.ok() ? conversion.handle : nullptr;
      const LONG answer = kind == 4 ? MdwSjisToEucCopy(session, &block) : MdwSjisToEuc(session, &block);
      session->conversion = kept;
      MdwHeapFree(work);
      return answer == -1 ? -1 : block.resultLength;
    }
    case 4: {
      OpenConversion conversion(MD_CODE_SJIS, MD_CODE_EUC, session);
      return MdwCellsToEuc(conversion.ok() ? conversion.handle : nullptr, cells, cellCount, text, capacity, 0);
    }
    case 5: {
      OpenConversion conversion(MD_CODE_SJIS, MD_CODE_VUD, session);
      return MdwCellsToVud(conversion.ok() ? conversion.handle : nullptr, cells, cellCount, text, capacity, 0);
    }
    default:
      return 0;
  }
}
