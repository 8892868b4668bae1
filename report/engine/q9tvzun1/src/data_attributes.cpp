// Report attributes from the first data record (data_attributes.h).
#include "data_attributes.h"

#include <cstring>
#include <string>
#include <vector>

#include "database_input.h"
#include "input_records.h"
#include "q9tvchcv/char_conv.h"
#include "xml_input.h"

namespace {

// Fills report attributes whose option value names a form item with that item's value in the first
// data record. PvAttrParseDataAttributes fetches the record through SubPvAttrReadData, decides
// whether report-heading or other items count, binds attributes to items, and then walks the
// record item by item. One cursor runs through the whole walk, so items must be taken in pUsrTbl
// order, including those no attribute names. File and XML input is stepped back after the read, so
// the record can be read again.
constexpr size_t kRecordRoom = 33795;
constexpr size_t kUcs2RecordRoom = 33798;
constexpr int kNumberWidth = 20;
constexpr BYTE kFrameForm = 6;
constexpr size_t kFrameIdLength = 7;

bool ucs2(BYTE code) { return code == INCODE_UCS2_LE || code == INCODE_UCS2_BE; }
bool numeric(BYTE type) { return type == 1 || type == MED_TYPE_NUMERIC || type == (MED_TYPE_NUMERIC | MED_TYPE_SIGNED); }
// Both state bits must be set along with a value; an entry with just one of them is left alone.
bool fromItem(const PrRepAttr& entry) {
  return entry.pOptValue && (entry.dwState & (PRRA_STATE_DIRECT | PRRA_STATE_APPLIES)) ==
                                (PRRA_STATE_DIRECT | PRRA_STATE_APPLIES);
}
bool databaseInput(const ZunRunTbl* run) {
  const ZunDbTbl* db = run->pDbTbl;
  return db && db->pConnect && db->pConnect->dbType == ZUN_DBTYPE_ORACLE;
}
// A blank as delimiter does not count as delimited here, nor does a zero or DELIM_NONE.
bool delimitedInput(const ZunRunTbl* run) {
  return run->cDelimiter != 0 && run->cDelimiter != DELIM_NONE && run->cDelimiter != ' ';
}

// Traces and reports a message, then yields -1 so that callers can return it directly.
int failed(int message, const char* text = nullptr) {
  PvErrorTrace(ZUN_EVENT_CALL_FAILED, DWORD(message), __FILE__, __LINE__);
  if (text)
    zunerr(message, ZUN_MSG_ERROR, text);
  else
    zunerr(message, ZUN_MSG_ERROR);
  return -1;
}

// An attribute entry bound to the form item it names.
struct Binding {
  // Points into the caller's attribute table, which must outlive the bindings. Several entries may
  // name the same item.
  PrRepAttr* entry;
  MedItem* item;
};

// The table ends at a null slot and may itself be null; the first item with the name wins.
MedItem* formItemNamed(const ZunRunTbl* run, const char* name) {
  for (MedItem** m = run->pMedTbl; m && *m; ++m)
    if (std::strcmp((*m)->caName, name) == 0) return *m;
  return nullptr;
}

bool reportHeadingItem(const ZunRunTbl* run, const MedItem* item) {
  // Heading items stand at the front of pUsrTbl, so the loop ends at the first entry without cRh.
  for (int i = 0; i < int(ZUN_USR_SLOTS) && pUsrTbl[i] && pUsrTbl[i]->cRh; ++i)
    if (std::strcmp(pUsrTbl[i]->caName, item->caName) == 0) return true;
  (void)run;
  return false;
}

// Binds each item-named attribute to its form item: 0, or -1 after 411,
// 412 or 414.
int SubPvAttrSetRATbl(ZunRunTbl* run, bool headingMode, PrRepAttr* table, int count, std::vector<Binding>* out) {
  for (int i = 0; i < count; ++i) {
    PrRepAttr& entry = table[i];
    if (!fromItem(entry)) continue;
    MedItem* item = formItemNamed(run, entry.pOptValue);
    if (!item) {
      zunerr(411, ZUN_MSG_ERROR, entry.pOptValue, entry.pInfo->pOption);
      return -1;
    }
    // Such items are passed over by the record walk or have no value area of their own, so an
    // attribute bound to them would silently stay unset.
    if ((item->cLayout & MED_LAYOUT_MEMBER) || !(item->cAttrFlags & MED_ATTR_COMPUTED_OFFSET) ||
        item->cOpr == OPR_SHARED) {
      zunerr(412, ZUN_MSG_ERROR, entry.pOptValue, entry.pInfo->pOption);
      return -1;
    }
    // In heading mode the walk covers heading items only, so a binding to another item could not
    // receive a value.
    if (headingMode && !reportHeadingItem(run, item)) {
      zunerr(414, ZUN_MSG_ERROR, entry.pOptValue, entry.pInfo->pOption);
      return -1;
    }
    out->push_back(Binding{&entry, item});
  }
  return 0;
}

// The value's text in Shift-JIS, trailing blanks cut; numbers without
// their leading blanks and one plus sign.
bool attributeText(const ZunRunTbl* run, const MedItem* item, std::string* value) {
  while (!value->empty() && value->back() == ' ') value->pop_back();
  const PvEnvTbl* env = run->pEnvTbl;
  if (env->cInCode != 0 && !value->empty()) {
    // Allows two output bytes for each input byte plus a small reserve; one byte is held back from
    // the converter.
    std::string out(value->size() * 2 + 4, '\0');
    char* in = value->data();
    size_t inLeft = value->size();
    char* cursor = out.data();
    size_t outLeft = out.size() - 1;
    int status = 0;
    if (!env->hCodeToSjis ||
        PrCvCharConv(static_cast<PrCvHandle*>(env->hCodeToSjis), &in, &inLeft, &cursor, &outLeft, &status) < 0)
      return false;
    // The cursor now stands behind the last converted byte, so its distance from the start is the
    // real length.
    out.resize(size_t(cursor - out.data()));
    *value = out;
  }
  if (numeric(item->cType)) {
    // Blanks go first, then a single plus: three blanks and +12 become 12, while -12 keeps its
    // sign.
    size_t start = value->find_first_not_of(' ');
    if (start == std::string::npos) start = value->size();
    if (start < value->size() && (*value)[start] == '+') ++start;
    value->erase(0, start);
  }
  return true;
}

int storeValue(const Binding& b, const std::string& value) {
  // The check runs before the store, so a refused value leaves the entry as it was. Message 413
  // names the item and the option; other check failures count as internal errors.
  const int checked = PrMACheckAttribute(b.entry->pInfo->dwCheck, value.c_str());
  if (checked == PRMA_NOT_ALLOWED) {
    zunerr(413, ZUN_MSG_ERROR, b.item->caName, b.entry->pInfo->pOption);
    return -1;
  }
  if (checked != PRMA_OK) return failed(175, "PrMACheckAttribute");
  const int stored = PrRASetAttrDataFromFile(b.entry, value.c_str());
  if (stored == PRMA_NO_MEMORY) return failed(10);
  if (stored != PRMA_OK) return failed(175, "PrRASetAttrDataFromFile");
  return 0;
}

// One user item: the record position after its value (and its further
// occurrences), null after a message. The value areas take the item's own
// length, however long it is.
const char* SubPvAttrParseDataAttributes(ZunRunTbl* run, const char* cursor, int index,
                                         const std::vector<Binding>& bindings) {
  const UsrRec* user = pUsrTbl[index];
  MedItem* item = PvUsrMedItem(run, index);
  if (!item) {
    failed(175, "SubPvAttrParseDataAttributes");
    return nullptr;
  }
  // Items without their own place in the record take no characters, so the cursor stays where it
  // is for the next item.
  if (!(item->cAttrFlags & MED_ATTR_COMPUTED_OFFSET) || user->cOpr == OPR_SHARED) return cursor;
  const PvEnvTbl* env = run->pEnvTbl;
  const bool number = numeric(item->cType);
  int width = user->sLength;
  // Two-byte characters need an even byte count: a width of 5 becomes 6, and 6 stays 6.
  if (number && ucs2(env->cInCode)) width = (width + 1) & ~1;
  // Numbers get a fixed area of 20 characters whatever their width in the record; other items use
  // their own length.
  const int length = number ? kNumberWidth : int(item->wLength);
  std::vector<char> area(size_t(length) + 1, '\0');
  const int occurrences = item->wRepeat > 1 ? item->wRepeat : 1;
  for (int k = 0; k < occurrences; ++k) {
    if (number) {
      if (delimitedInput(run) || env->cXmlInput) {
        while (*cursor == ' ') ++cursor;
      } else {
        for (int skipped = 0; skipped < width && *cursor == ' '; ++skipped) ++cursor;
      }
    }
    cursor = StringDiv(cursor, area.data(), length, run, width, item);
    if (!cursor) return nullptr;
    // Only the first occurrence supplies the value. With wRepeat 3 the other two are still split
    // off, because the next item starts behind them.
    if (k > 0) continue;
    // No early exit on a match, since several attributes may take their value from the same item.
    for (const Binding& b : bindings) {
      if (b.item != item) continue;
      std::string value(area.data(), size_t(length));
      if (!attributeText(run, item, &value)) {
        failed(400);
        return nullptr;
      }
      if (storeValue(b, value) != 0) return nullptr;
    }
  }
  return cursor;
}

// The report-heading items take the values when the data definition has
// one with a place of its own in the record: 1, 0 otherwise, -1 after 175.
int headingMode(ZunRunTbl* run) {
  bool heading = false;
  for (int i = 0; i < int(ZUN_USR_SLOTS) && pUsrTbl[i] && pUsrTbl[i]->cRh; ++i) {
    const MedItem* item = PvUsrMedItem(run, i);
    if (!item) return failed(175, "PvAttrParseDataAttributes");
    if ((item->cAttrFlags & MED_ATTR_COMPUTED_OFFSET) && pUsrTbl[i]->cOpr != OPR_SHARED) heading = true;
  }
  return heading ? 1 : 0;
}

// Gives 0 with a record in buffer, 1 at the end of the data, or -1 after a message.
int fileRecord(ZunRunTbl* run, int inCode, char* buffer, size_t room) {
  PvEnvTbl* env = run->pEnvTbl;
  long consumed = 0;
  int result = 1;
  for (;;) {
    char* line = PvDataFgets(buffer, int(room), run->fpIn, inCode, env->hUcs2ToUtf8);
    if (line == ZUN_DATA_CONVERSION_FAILED || line == ZUN_DATA_NO_HANDLE) {
      result = failed(400);
      break;
    }
    if (line == ZUN_DATA_TOO_LONG) {
      result = failed(401);
      break;
    }
    if (line == ZUN_DATA_END) break;
    // Skipped lines are counted as well, so the seek below returns to where the reading began and
    // not just to the start of the accepted record.
    consumed += long(run->fpIn->lastConsumed);
    // A line that starts with a newline or form feed holds no record, so the next one is tried.
    if (buffer[0] == '\n' || buffer[0] == '\f') continue;
    const size_t n = std::strlen(buffer);
    if (n > 0 && buffer[n - 1] == '\f' && env->cFfCode == 1) buffer[n - 1] = '\0';
    result = 0;
    break;
  }
  // Origin 1 is the current position, hence the negative distance. This also runs at the end of
  // the data and after a failed read.
  if (Zun1Win32_fseek(run->fpIn, -consumed, 1) != 0) {
    PvffunctionTrace(ZUN_EVENT_CALL_FAILED, caDataFile, __FILE__, __LINE__);
    return failed(401);
  }
  return result;
}

}  // namespace

// Gives 0 with a record in buffer, 1 when there is none, or -1 after an error. A database run
// reads from the database only while iTpgeNo is zero; otherwise it goes on to the file branches.
int SubPvAttrReadData(ZunRunTbl* run, int inCode, char* buffer, size_t room) {
  PvEnvTbl* env = run->pEnvTbl;
  if (databaseInput(run) && !iTpgeNo) {
    const int read = DbDataRead(buffer, run->pDbTbl, 1);
    if (read == -1) return -1;
    return read == 0 ? 0 : 1;
  }
  if (!run->fpIn) return 1;
  if (env->cXmlInput) {
    const int read = ReadZunXmlData(env->pXmlParser, buffer, room, run->fpIn);
    if (read < 0) return failed(401);
    if (read == 0) return 1;
    // Only the bytes of this one read are taken back.
    if (Zun1Win32_fseek(run->fpIn, -long(run->fpIn->lastConsumed), 1) != 0) return failed(401);
    return 0;
  }
  return fileRecord(run, inCode, buffer, room);
}

// Gives 0 when the attributes are set or none needs data, 1 when there is no record, and -1 on
// failure.
int PvAttrParseDataAttributes(ZunRunTbl* run) {
  if (!run || !run->pEnvTbl) return failed(175, "PvAttrParseDataAttributes");
  PvEnvTbl* env = run->pEnvTbl;
  bool any = false;
  for (int i = 0; env->pRepAttrTbl && i < env->iRepAttrCount; ++i) any |= fromItem(env->pRepAttrTbl[i]);
  // Leaves before any input is touched when no attribute names an item.
  if (!any) return 0;
  const size_t room = ucs2(env->cInCode) ? kUcs2RecordRoom : kRecordRoom;
  std::vector<char> record(room + 1, '\0');
  const int read = SubPvAttrReadData(run, env->cInCode, record.data(), room);
  if (read != 0) return read;
  const char* cursor = record.data();
  if (env->cMultiForm) {
    const char* data = PvMFDataChek(run, cursor, 1);
    const long code = PvMFCode(data);
    if (!data || code < 0) {
      // Indexed by the negated code: -3 gives 358. The zero entries, for -4 and -7, and codes
      // outside the range fall back to 175.
      static constexpr int kMessages[11] = {401, 357, 10, 358, 0, 360, 361, 0, 354, 400, 400};
      return failed(code >= -10 && code <= 0 && kMessages[-code] ? kMessages[-code] : 175);
    }
    cursor = data;
  }
  // The length test keeps the cursor from jumping past the end of a short record.
  if (run->cFormType == kFrameForm && env->cXmlInput && std::strlen(cursor) >= kFrameIdLength) cursor += kFrameIdLength;
  if (run->cDelimiter == DELIM_SPACES)
    while (*cursor == ' ') ++cursor;
  // Must come before the binding, which refuses non-heading items in heading mode.
  const int heading = headingMode(run);
  if (heading < 0) return -1;
  std::vector<Binding> bindings;
  if (SubPvAttrSetRATbl(run, heading == 1, env->pRepAttrTbl, env->iRepAttrCount, &bindings) != 0) return -1;
  for (int i = 0; i < int(ZUN_USR_SLOTS) && pUsrTbl[i] && cursor; ++i) {
    // One group is walked and the other skipped without moving the cursor. If the heading items
    // have no place of their own in the record, the walk takes the remaining items instead.
    if (bool(pUsrTbl[i]->cRh) != (heading == 1)) continue;
    cursor = SubPvAttrParseDataAttributes(run, cursor, i, bindings);
  }
  return cursor ? 0 : -1;
}
