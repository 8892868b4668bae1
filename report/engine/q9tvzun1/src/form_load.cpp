// The form definition load. The form-definition reader reads the file and
// answers item and group queries; this code turns its answers into the
// run's MedItem, MedGroup and MedPart records and lays out the output
// record: every field gets its offset, computed from the running position
// when the form gives none.
//
// A form comes from outside: every table record is read inside the table
// that holds it, and a count or link that leads outside ends the load with
// a message instead of reading past it.
#include "form_load.h"

#include <cstring>

#include "frame_forms.h"
#include "input_records.h"
#include "script_parser.h"
#include "w32base/errors.h"

// The name under which a finished page is written. classify sets it from the form kind or the
// first group's name, MedInfo clears it first, and the page driver hands it to PvWritePage.
char caWriteName[ZUN_WRITE_NAME_SIZE];
// Nonzero while the items being read belong to the repeated body. openGroup sets it, an item whose
// byte 56 is 1 clears it, and ItemInfo reads it to choose an item's offset formula and its body
// flag.
BYTE cDenBody = 0;
// The running position in the output record. ItemInfo advances it past every item it places,
// counting the body as one line, so the remaining body lines are added wherever an offset or the
// record length is worked out.
int iMukouPos = 0;
// The width of one body line, summed from the slot widths of the body items. PvSetRecordLayout
// turns it into the run's iLineWidth.
int iBodyWork = 0;
// Records read for one cycle of the page driver. It stays 1 unless iSheelf is set, when a group
// opener's repeat count replaces it.
int iRepeat = 1;
// 0 unless the form's first group begins with RH; then 1 or 2. On 2 the summary driver leaves out
// the page heads in its heading phase.
BYTE cRhInfo = 0;
// Set to 1 when an item of type 6 is met; PrintPost writes its record only with this set and
// iFreep nonzero.
BYTE cPost = 0;
// Nonzero for forms whose kind was 0x2x in the file. It switches the group writers: PrintKumi
// returns at once when it is set, PrintPost when it is not.
int iFreep = 0;
char caJname[FORMDEF_TEXT_MAX + 2];

namespace {

const BYTE kSingleSubstitute[] = {'_', 0};
const BYTE kDoubleSubstitute[] = {0x81, 0x51, 0};

// The reader's blocks of one load, taken as one zeroed block.
struct MedWorkArea {
  FormDefRequest request;
  FormDefContext context;
  FormDefDiag diag;
  FormDefDirEntry directory[FORMDEF_DIRECTORY_ENTRIES];
  FormDefBlock blocks[FORMDEF_BLOCK_ENTRIES];
  FormDefQuery query;
  // The query points at these three blocks, so the loader finds the reader's answers here. The
  // item block is cleared and refilled for each item: copy out whatever has to outlive the next
  // call.
  BYTE constants[FORMDEF_CONSTANTS_BLOCK];
  BYTE item[FORMDEF_ITEM_BLOCK];
  BYTE group[FORMDEF_GROUP_BLOCK];
};

// Header and table numbers the load reads.
constexpr int kItemDirectory = 7;
constexpr int kGroupDirectory = 6;
constexpr int kGroupRecords = 12;
constexpr int kExtendedAttributes = 37;
constexpr int kExtendedTexts = 38;
constexpr int kPartitions = 59;
// Editions (constants byte 1) with extended item attributes, and with the
// group directory and partition table.
constexpr unsigned kExtendedEdition = 131;
constexpr unsigned kDirectoryEdition = 138;
constexpr unsigned kItemsReserve = 2001;
// Bytes of a partition record in front of its list of group indexes; also the least length a
// partition record may have.
constexpr int kPartHead = 44;
// Items lie at 16-bit offsets: a record never needs more.
constexpr std::uint64_t kMostRecordBytes = 0xFFFF;

unsigned le16(const BYTE* p) { return unsigned(p[0]) | unsigned(p[1]) << 8; }

// A converted table and its length; bytes outside it read as 0.
struct Table {
  const BYTE* p = nullptr;
  DWORD n = 0;
  unsigned b(DWORD at) const { return p && at < n ? p[at] : 0; }
  // Both bytes must lie inside the table. With n = 20, offset 18 reads a word, while offset 19
  // leaves one byte and gives 0. Comparing n - at instead of at + 2 keeps a huge offset from
  // wrapping round.
  unsigned w(DWORD at) const { return p && at <= n && n - at >= 2 ? le16(p + at) : 0; }
  bool holds(DWORD at, DWORD bytes) const { return p && at <= n && n - at >= bytes; }
};

// A 6-character name up to its first blank, NUL-padded to 7 bytes.
void shortName(const BYTE* six, char* out) {
  // The output needs 7 bytes. "DE" followed by four blanks becomes "DE" and five NULs, so names
  // padded with blanks and names padded with NULs compare equal afterwards.
  std::memset(out, 0, 7);
  for (int i = 0; i < 6 && six[i] != ' ' && six[i] != 0; ++i) out[i] = char(six[i]);
}

bool sameShortName(const char* a, const char* b) { return std::strncmp(a, b, 6) == 0; }

// Callers do not write list terminators, text ends or unset fields themselves, so they depend on
// Pvfralloc handing out zeroed blocks. Message 10 has been given when this returns null.
void* allocate(size_t bytes) {
  void* block = Pvfralloc(bytes);
  if (!block) {
    zunerr(10, ZUN_MSG_ERROR);
    PvErrorTrace(ZUN_EVENT_ALLOCATION_FAILED, DWORD(bytes), __FILE__, __LINE__);
  }
  return block;
}

void release(void* block) {
  if (block) Pvfrfree(block);
}

// Message 126 has no room for the form's path: the operation log names it.
void formMissing(const char* path) {
  zunerr(126, ZUN_MSG_ERROR);
  if (gpPvEnvTbl)
    PvLogFileLevel1(gpPvEnvTbl->caLogFile, gpPvEnvTbl->dwLogSize, ("form file: " + PvPathInOneForm(path)).c_str());
}

}  // namespace

void MedReadMessage(int result, const char* path) {
  // Results that share a message without a number, such as those under message 10, can still be
  // told apart in the log, because open logs the reader's result before it calls this.
  switch (result) {
    case -401:
    case -213:
    case -214:
    case -223:
      zunerr(10, ZUN_MSG_ERROR);
      break;
    case -209:
      formMissing(path);
      break;
    case -208:
    case -251:
    case -253:
    case -254:
      zunerr(127, ZUN_MSG_ERROR, path, long(result));
      break;
    case -252:
      zunerr(128, ZUN_MSG_ERROR, path, long(result));
      break;
    case -202:
      zunerr(129, ZUN_MSG_ERROR, path, long(result));
      break;
    case -204:
      zunerr(130, ZUN_MSG_ERROR, path, long(result));
      break;
    case -901:
      zunerr(418, ZUN_MSG_ERROR);
      break;
    default:
      zunerr(4, ZUN_MSG_ERROR, path, long(result));
      break;
  }
}

namespace {

// An internal error of the load: message 178 with the position that found it.
int internalError(long position) {
  zunerr(178, ZUN_MSG_ERROR, "zunlib", position);
  return -1;
}

// Loads one form into the run's tables. Path, run and work area are borrowed. Records are hung
// into the run's tables before they are filled, so after a failure PvMedTblFree finds the
// half-made ones too; cancel has to follow load whatever its result.
class Loader {
 public:
  Loader(const char* path, ZunRunTbl* run, MedWorkArea* w) : path_(path), run_(run), w_(w) {}
  int load();
  void cancel();

 private:
  int open();
  int setRunFields();
  int readItems();
  int openGroup(bool* pending);
  int storeItem(MedItem** out);
  void extendedAttributes(MedItem* item);
  void markLinks();
  int classify(bool* firstGroupEntered);
  int readGroups(bool firstGroupEntered);
  int groupFromBlock();
  int groupsFromDirectory();
  int addGroup(MedGroup** out);
  int addMember(MedGroup* group, const char* name);
  int readPartitions();
  int listPartitionRecords(DWORD* order, int* count, int capacity);
  int partitionArea(MedPart* part, const BYTE* record, unsigned length);

  // The reader call's result after the message pump; a failure is logged.
  int reader(const char* name, int result, bool failed) {
    // The caller decides what counts as failure, because the reader functions differ: most answer
    // 1 for success, frmdinit answers 0 for failure, and -1 from the item and group queries means
    // the end of the list.
    ZunWinGetmsg();
    if (failed) PvErrLogOutput(run_->pEnvTbl, name, result, 0);
    return result;
  }
  int readFailure(int result) {
    zunerr(6, ZUN_MSG_ERROR, long(result));
    return -1;
  }
  int nextItem() {
    // Clearing the block and the name first keeps values of the previous item out of this one. An
    // empty name also makes ItemInfo fall back to the short name.
    std::memset(w_->item, 0, 68);
    std::memset(caJname, 0, sizeof caJname);
    const int r = frmditm(1, &w_->query, caJname, 1);
    return reader("frmditm", r, r != 1 && r != -1);
  }
  Table table(int t) const {
    // A table the form does not have gives a null pointer and length 0, so its reads return 0 and
    // holds is false; callers need no separate test before walking it.
    Table out;
    out.p = FormDefTable(header_.p, t);
    if (out.p) out.n = w_->directory[FORMDEF_CONVERTED + t].length;
    return out;
  }
  unsigned edition() const { return w_->constants[1]; }

  const char* path_;
  ZunRunTbl* run_;
  MedWorkArea* w_;
  Table header_;
  // The reader's load succeeded and has not been cancelled yet.
  bool loaded_ = false;
  int items_ = 0;
  int groups_ = 0;
};

int Loader::open() {
  FormDefRequest& rq = w_->request;
  rq.name = path_;
  rq.sub1 = kSingleSubstitute;
  rq.sub2 = kDoubleSubstitute;
  rq.keep25 = 1;
  rq.keep26 = 1;
  rq.dropExtra = 0;
  rq.order = 0;
  rq.target = 4;
  rq.openMode = 1;
  rq.targetNum = 2;
  FormDefContext& cx = w_->context;
  cx.loadTables = 1;
  cx.fixup = 1;
  cx.callerBlocks = 0;
  cx.failFree = 2;
  cx.directory = w_->directory;
  cx.blocks = w_->blocks;
  w_->diag.quiet = 1;
  const int r = fcrmain(&rq, &cx, &w_->diag, 1);
  if (reader("fcrmain", r, r < 0) < 0) {
    MedReadMessage(r, path_);
    return -1;
  }
  // Set before any further check, so that each later failure in the load still leads cancel to end
  // the reader's load.
  loaded_ = true;
  header_.p = w_->directory[FORMDEF_CONVERTED].data;
  header_.n = header_.p ? w_->directory[FORMDEF_CONVERTED].length : 0;
  if (!header_.holds(0, 20)) {
    zunerr(418, ZUN_MSG_ERROR);
    return -1;
  }
  // The header records the file size as two 16-bit halves, low half first: 0x2000 and 0x0001 give
  // 0x12000, or 73728 bytes. A file of another length is refused before its tables are used.
  if (checkPmdSize(path_, DWORD(header_.w(FORMDEF_H_SIZE)) | DWORD(header_.w(FORMDEF_H_SIZE + 2)) << 16) < 0) return -1;

  FormDefQuery& q = w_->query;
  q.header = w_->directory[FORMDEF_CONVERTED].data;
  q.constants = w_->constants;
  q.item = w_->item;
  q.group = w_->group;
  int c = frmedchk(&q);
  reader("frmedchk", c, c != 1);
  if (c != 1) {
    zunerr(5, ZUN_MSG_ERROR, long(c));
    return -1;
  }
  c = frmdinit(&q);
  reader("frmedinit", c, c == 0);
  // Here 0 is the failure, unlike the calls around it, where anything but 1 fails.
  if (c == 0) return readFailure(0);

  // Tables of the items and groups. A record length of 0 can only come
  // from a damaged file.
  const unsigned recordLength = header_.w(156);
  if (recordLength == 0) {
    zunerr(418, ZUN_MSG_ERROR);
    return -1;
  }
  const int directoryLength = int(header_.w(232));
  // A directory length of 402 with records of 8 bytes gives 50 + 2001 = 2051 slots. One of them is
  // kept for the null that ends the table, which storeItem and openGroup respect.
  run_->iMedSlots = (directoryLength - 2) / int(recordLength) + int(kItemsReserve);
  // A length of 20 gives 18 / 6 + 1 = 4 slots, for three groups and the closing null. A length of
  // 0 still leaves one slot, so the table can always be terminated.
  run_->iGrpSlots = (int(header_.w(224)) - 2) / 6 + 1;
  run_->pMedTbl = static_cast<MedItem**>(allocate(sizeof(MedItem*) * size_t(run_->iMedSlots)));
  run_->pGrpTbl = static_cast<MedGroup**>(allocate(sizeof(MedGroup*) * size_t(run_->iGrpSlots)));
  if (!run_->pMedTbl || !run_->pGrpTbl) return -1;

  c = frflvchk(1, 1);
  if (reader("frflvchk", c, c != 1) != 1) return readFailure(c);
  c = frmdcst(1, &q, caJname);
  if (reader("frmdcst", c, c != 1) != 1) return readFailure(c);
  // An edition byte without its top bit is refused here, which is why the later edition
  // comparisons start from 128 upwards.
  if (!(edition() & 0x80) || header_.b(908) == 4) {
    zunerr(128, ZUN_MSG_ERROR, path_, -252L);
    return -1;
  }
  return setRunFields();
}

// Has to run after frmdcst has filled the constants and before the first item is read: ItemInfo
// needs the prefix, the body line count and the item type to place an item.
int Loader::setRunFields() {
  const BYTE* c = w_->constants;
  run_->cItemType = ITEMTYPE_LONG;
  run_->cMedKind = c[16];
  run_->wPageValue = WORD(header_.w(256));
  run_->cFormType = BYTE(header_.b(912));
  // Below edition 0x83 the line count is a single byte at 41, from then on a word at 400.
  run_->wBodyLines = WORD(header_.b(13) < 0x83 ? header_.b(41) : header_.w(400));
  run_->wConstB = WORD(le16(c + 12));
  run_->wConstA = WORD(le16(c + 8));
  run_->cConstByte = c[14];
  run_->cOutKind = BYTE(header_.b(60) & 0x1F);
  run_->wOutValue[0] = run_->cOutKind == 15 ? WORD(header_.w(384)) : 0;
  run_->wOutValue[1] = run_->cOutKind == 15 ? WORD(header_.w(386)) : 0;
  // Bytes kept in front of every field's data. A flag byte of 0x08 gives 3, 0x0A gives 5, and 0x02
  // gives 0 because bit 3 decides whether there is a prefix at all.
  run_->cPrefix = !(c[2] & 0x08) ? 0 : (c[2] & 0x02) ? 5 : 3;
  iMukouPos = 0;
  iBodyWork = 0;
  const int r = frflvchk(2, 1);
  if (reader("frflvchk", r, r != 1) != 1) return readFailure(r);
  return 0;
}

int Loader::storeItem(MedItem** out) {
  if (items_ >= run_->iMedSlots - 1) {
    zunerr(116, ZUN_MSG_ERROR, long(run_->iMedSlots - 1));
    return -1;
  }
  // ItemInfo puts the item in its slot before the steps that can fail later. items_ has not moved
  // on then, but PvMedTblFree walks to the first null slot and so still frees it.
  if (ItemInfo(w_->item, &run_->pMedTbl[items_], run_, caJname, 0) < 0) return -1;
  MedItem* item = run_->pMedTbl[items_++];
  if (edition() >= kExtendedEdition) extendedAttributes(item);
  if (out) *out = item;
  return 0;
}

int Loader::readItems() {
  // True when openGroup has already read the item that follows its group; the block is then used
  // as it stands instead of asking the reader again, which would lose that item.
  bool pending = false;
  for (;;) {
    if (!pending) {
      const int r = nextItem();
      if (r == -1) break;
      if (r != 1) return readFailure(r);
    }
    pending = false;
    // This test comes before the item is stored, so the item that ends the body is itself placed
    // outside it.
    if (cDenBody && w_->item[56] == 1) cDenBody = 0;
    if (w_->item[60] == 16) {
      if (openGroup(&pending) < 0) return -1;
    } else if (storeItem(nullptr) < 0) {
      return -1;
    }
  }
  run_->pMedTbl[items_] = nullptr;
  // Links are resolved only now because an item may link to one read later, and because the lookup
  // walks the table to its null.
  markLinks();
  return 0;
}

// A group opener: a repeated body, skipped, or a header record followed by
// its members. The item that ends the group is left pending for the caller.
int Loader::openGroup(bool* pending) {
  // This points at the live block, so after every nextItem below, ib shows the new item; values of
  // the opener that are still needed are taken out first.
  const BYTE* ib = w_->item;
  const unsigned repeat = le16(ib + 62);
  if (iSheelf) iRepeat = int(repeat);
  // No header is stored for a repeated body. Its members come back through readItems as ordinary
  // items, which ItemInfo marks as body fields while cDenBody is set.
  if ((ib[61] & 0x01) || (run_->cMedKind == 0x20 && repeat != 0)) {
    cDenBody = 1;
    return 0;
  }
  if (run_->cGroupItemData == 1) return 0;
  if (items_ >= run_->iMedSlots - 1) {
    zunerr(116, ZUN_MSG_ERROR, long(run_->iMedSlots - 1));
    return -1;
  }
  // With the header argument set ItemInfo fills in the names alone and leaves the running
  // positions where they are; the header overlays its members and takes no room of its own.
  if (ItemInfo(ib, &run_->pMedTbl[items_], run_, caJname, 1) < 0) return -1;
  MedItem* head = run_->pMedTbl[items_++];
  head->cType = MED_TYPE_X;
  head->wLength = 0;
  head->wRecordOffset = 0;
  head->cLayout |= MED_LAYOUT_MEMBER | MED_LAYOUT_HEADER;
  if (!iSheelf) {
    // One entry more than the limit, for the null at which slotBytes stops.
    head->ppMembers = static_cast<MedItem**>(allocate(sizeof(MedItem*) * (MED_MAX_MEMBERS + 1)));
    if (!head->ppMembers) return -1;
  }
  const unsigned prefix = run_->cPrefix;
  for (int members = 0;;) {
    const int r = nextItem();
    // pending stays false here, so readItems asks the reader once more and relies on it answering
    // -1 again.
    if (r == -1) return 0;
    if (r != 1) return readFailure(r);
    if (ib[56] == 1) {
      *pending = true;
      return 0;
    }
    // A nested opener is passed over; the items after it join the group already open.
    if (ib[60] == 16) continue;
    if (members >= MED_MAX_MEMBERS) {
      zunerr(116, ZUN_MSG_ERROR, long(MED_MAX_MEMBERS));
      return -1;
    }
    const unsigned explicitLength = le16(ib + 14);
    // The header starts where its first member will, so this must precede storeItem, which moves
    // iMukouPos, and must match ItemInfo's formula. With prefix 3, position 100, 5 body lines and
    // a line width of 40, a group in the body starts at 103 and one outside it at 100 + 4 * 40 + 3
    // = 263.
    if (members == 0) {
      head->wRecordOffset =
          WORD(explicitLength ? le16(ib + 20)
               : cDenBody     ? prefix + unsigned(iMukouPos)
                              : unsigned(iMukouPos) +
                                (run_->wBodyLines ? run_->wBodyLines - 1u : 0u) * unsigned(iBodyWork) + prefix);
    }
    const unsigned length = explicitLength ? explicitLength : le16(ib + 58);
    // Members of 10 and 6 bytes with a prefix of 3 give the header a length of 16 and a slot width
    // of 22.
    head->wLength = WORD(head->wLength + length);
    head->wSlotWidth = WORD(head->wSlotWidth + prefix + length);
    MedItem* member = nullptr;
    if (storeItem(&member) < 0) return -1;
    member->cLayout |= MED_LAYOUT_MEMBER;
    if (head->ppMembers) head->ppMembers[members] = member;
    ++members;
  }
}

// The extended attributes of an item: its entry in the item directory,
// flagged by bit 15 of its index, leads to the attribute record of the same
// number (16 bytes): byte 0 flags (bit 0 substitute text, bit 1 digits,
// bit 2 link, bit 3 extended flag), byte 1 digits, 2 the sub-kind code,
// 4 the substitute text's element in the text table, 6 the extended flag
// byte, 8 the linked item's entry number plus 1.
void Loader::extendedAttributes(MedItem* item) {
  // The directory is searched by short name and the first match decides. Its position i then picks
  // the record in the attribute table, so the two tables must be read with the same index.
  const Table directory = table(kItemDirectory);
  const Table records = table(kExtendedAttributes);
  for (DWORD i = 0; directory.holds(8 * i, 8); ++i) {
    const BYTE* entry = directory.p + 8 * i;
    if (entry[0] == 0xFF && entry[1] == 0xFF) return;
    char name[7];
    shortName(entry, name);
    if (!sameShortName(name, item->caShortName)) continue;
    if (!(le16(entry + 6) & 0x8000) || !records.holds(16 * i, 16)) return;
    const BYTE* r = records.p + 16 * i;
    if (r[0] & 0x01) {
      const Table texts = table(kExtendedTexts);
      // The size byte counts the four bytes in front of the text: a size of 9 leaves at most 5
      // bytes of text, a size of 4 an empty one. If the copy cannot be allocated the item simply
      // goes without a substitute text.
      const unsigned at = le16(r + 4), size = texts.b(at);
      if (size >= 4 && texts.holds(at, size)) {
        const char* text = reinterpret_cast<const char*>(texts.p + at + 4);
        const size_t length = strnlen(text, size - 4);
        item->pSubstitute = static_cast<char*>(Pvfralloc(length + 1));
        if (item->pSubstitute) std::memcpy(item->pSubstitute, text, length);
      }
    }
    const BYTE type = BYTE(item->cType & 0x7F);
    if ((r[0] & 0x02) && (type == 1 || type == MED_TYPE_NUMERIC) && (item->cAttrFlags & MED_ATTR_COMPUTED_OFFSET))
      item->wDigits = r[1];
    if (item->cSubKind) item->cSubKind = r[2];
    const unsigned link = le16(r + 8);
    // The link is one more than the entry number, with 0 for none: 3 means entry 2, at byte 16 of
    // the directory.
    if ((r[0] & 0x04) && link && directory.holds(8 * (link - 1), 8)) {
      item->pLinkName = static_cast<char*>(Pvfralloc(7));
      if (item->pLinkName) {
        shortName(directory.p + 8 * (link - 1), item->pLinkName);
        item->cAttrFlags |= MED_ATTR_LINKS;
      }
    }
    if (r[0] & 0x08) item->cExtFlag = r[6];
    return;
  }
}

void Loader::markLinks() {
  for (int i = 0; i < items_; ++i) {
    const MedItem* item = run_->pMedTbl[i];
    if (!(item->cAttrFlags & MED_ATTR_LINKS)) continue;
    // The links flag is set only once pLinkName has been allocated, so the name is there. A link
    // to a name that no item has is ignored.
    if (MedItem* target = PvFindShortName(run_->pMedTbl, item->pLinkName)) target->cAttrFlags |= MED_ATTR_LINKED_TO;
  }
}

// Settles the real form kind. For kinds 0x2x the first group's name decides, and that read uses up
// the group: firstGroupEntered tells readGroups that the block still holds it. For kinds 0x00 and
// 0x40 only the page's write name is set.
int Loader::classify(bool* firstGroupEntered) {
  *firstGroupEntered = false;
  BYTE kind = run_->cMedKind;
  if ((kind & 0xF0) == 0x20) {
    int r = frflvchk(3, 1);
    if (reader("frflvchk", r, r != 1) != 1) return readFailure(r);
    r = frmdgrp(1, &w_->query, 1, caJname, nullptr, 0, nullptr);
    reader("frmdgrp", r, r != 1);
    if (r != 1) return readFailure(r);
    const char* g = reinterpret_cast<const char*>(w_->group);
    auto named = [&](const char* name) {
      // The rest of the six characters must be blank or NUL: "PAGE" with two blanks matches,
      // "PAGE2" does not.
      const size_t n = std::strlen(name);
      if (std::memcmp(g, name, n) != 0) return false;
      for (size_t i = n; i < 6; ++i)
        if (g[i] != ' ' && g[i] != 0) return false;
      return true;
    };
    auto begins = [&](const char* two) { return g[0] == two[0] && g[1] == two[1]; };
    if (named("PAGE")) {
      kind = 0x00;
      std::strcpy(caWriteName, "PAGE");
    } else if (named("COLUMN") || named("LABEL") || named("TAC")) {
      kind = 0x40;
      shortName(w_->group, caWriteName);
    } else if (begins("RH") || begins("PH") || begins("CH") || begins("DE")) {
      kind = 0xA0;
      // The word at 16 is what groupFromBlock stores as the group's height; a report heading as
      // high as wConstA gives 1, any other height 2.
      if (begins("RH")) cRhInfo = le16(w_->group + 16) == run_->wConstA ? 1 : 2;
      *firstGroupEntered = true;
    }
    // Form type 6 is driven as a summary form whatever its first group is called.
    if (run_->cFormType == 6) kind = 0xA0;
    iFreep = 1000;
  } else if (kind == 0x00) {
    std::strcpy(caWriteName, "SCREEN");
  } else if (kind == 0x40) {
    std::strcpy(caWriteName, "ALLF");
  }
  run_->cMedKind = kind;
  return 0;
}

int Loader::addGroup(MedGroup** out) {
  // The last slot is kept for the closing null. The slot count came from the form's own header, so
  // running out means that the form contradicts itself.
  if (groups_ >= run_->iGrpSlots - 1) return internalError(__LINE__);
  MedGroup* g = static_cast<MedGroup*>(allocate(sizeof(MedGroup)));
  if (!g) return -1;
  run_->pGrpTbl[groups_++] = g;
  *out = g;
  return 0;
}

// The "CF" rule: a CF group whose third attribute byte has bit 0 clear has
// a fixed line.
void fixedLineRule(MedGroup* g) {
  // Summary::limits reads this bit: such a footing adds only its extra lines to the reserved room,
  // and the first one gives the fixed footing line.
  if (g->caShortName[0] == 'C' && g->caShortName[1] == 'F' && !(g->cAttr3 & 0x01)) g->cAttr1 |= 0x80;
}

int Loader::addMember(MedGroup* group, const char* name) {
  MedItem* item = PvFindShortName(run_->pMedTbl, name);
  // An unknown name is passed over without a message, and so is an item another group already
  // holds: the first group that lists an item keeps it.
  if (!item || item->cGroupMark) return 0;
  if (group->iItems >= MED_GROUP_ITEMS) {
    zunerr(83, ZUN_MSG_ERROR, long(MED_GROUP_ITEMS));
    return -1;
  }
  group->pItems[group->iItems++] = item;
  item->cGroupMark = 1;
  if ((item->cExtFlag & 0x08) && (group->cAttr4 & 0x40)) group->cVariable = 1;
  return 0;
}

// The group in the group block with its members (editions below 138).
int Loader::groupFromBlock() {
  MedGroup* g = nullptr;
  if (addGroup(&g) < 0) return -1;
  const BYTE* gb = w_->group;
  shortName(gb, g->caShortName);
  std::memcpy(g->caName, g->caShortName, 7);
  g->cAttr1 = gb[11];
  g->cAttr2 = gb[12];
  g->cAttr3 = gb[15];
  g->wFixedLine = WORD(le16(gb + 18));
  g->wHeight = WORD(le16(gb + 16));
  fixedLineRule(g);
  for (;;) {
    const int r = frmdgrp(1, &w_->query, 2, caJname, nullptr, 0, nullptr);
    reader("frmdgrp", r, r != 1 && r != -1);
    if (r == -1) return 0;
    if (r != 1) return readFailure(r);
    char name[7];
    // Each query in mode 2 puts the next member's name at byte 20 of the group block; the group's
    // own values were copied out before the loop.
    shortName(gb + 20, name);
    if (addMember(g, name) < 0) return -1;
  }
}

// The groups of the header's group directory and their attribute records
// (editions from 138).
int Loader::groupsFromDirectory() {
  const Table directory = table(kGroupDirectory);
  const Table records = table(kGroupRecords);
  // Record offsets count in bytes or, with the layout bit set, in units of two: a stored 16 then
  // means byte 32.
  const DWORD unit = header_.b(FORMDEF_H_LAYOUT) & 0x01 ? 2 : 1;
  for (DWORD i = 0; directory.holds(8 * i, 8); ++i) {
    const BYTE* entry = directory.p + 8 * i;
    if ((entry[0] == 0xFF && entry[1] == 0xFF) || (entry[7] & 0x80)) return 0;
    const DWORD at = (le16(entry + 6) & 0x7FFF) * unit;
    if (!records.holds(at, 28)) return internalError(__LINE__);
    const BYTE* rec = records.p + at;
    // A recorded length that runs past the table is cut to what the table holds, so the member
    // loop stays inside it.
    const DWORD length = le16(rec) < records.n - at ? le16(rec) : records.n - at;
    MedGroup* g = nullptr;
    if (addGroup(&g) < 0) return -1;
    shortName(entry, g->caShortName);
    std::memcpy(g->caName, g->caShortName, 7);
    g->cAttr1 = rec[4];
    g->cAttr2 = rec[5];
    g->wFixedLine = WORD(le16(rec + 8));
    g->wHeight = WORD(le16(rec + 10));
    g->wValue[0] = WORD(le16(rec + 12));
    g->wValue[1] = WORD(le16(rec + 14));
    g->cAttr3 = rec[3];
    g->cAttr4 = rec[25];
    fixedLineRule(g);
    char groupName[7];
    std::memcpy(groupName, g->caShortName, 7);
    // Member entries are 4 bytes each from byte 28 and end at 0xFFFF or with the record. A length
    // of 36 allows entries at 28 and 32; the next would need byte 38. The reader counts members
    // from 1, hence m + 1.
    for (DWORD m = 0; 28 + 4 * m + 2 <= length && le16(rec + 28 + 4 * m) != 0xFFFF; ++m) {
      char member[7] = {};
      const int r = frmdgrp(1, &w_->query, 3, caJname, groupName, INT(m + 1), member);
      reader("frmdgrp", r, r != 1);
      if (r != 1) return readFailure(r);
      char name[7];
      shortName(reinterpret_cast<const BYTE*>(member), name);
      if (addMember(g, name) < 0) return -1;
    }
  }
  return 0;
}

int Loader::readGroups(bool firstGroupEntered) {
  const BYTE top = BYTE(run_->cMedKind & 0xE0);
  if (top == 0x00 || top == 0x40) return 0;
  const int r = frflvchk(3, 1);
  if (reader("frflvchk", r, r != 1) != 1) return readFailure(r);
  if (edition() >= kDirectoryEdition) {
    if (groupsFromDirectory() < 0) return -1;
    run_->pGrpTbl[groups_] = nullptr;
    return readPartitions();
  }
  // The group that classify read is still in the block and goes in first; asking the reader
  // straight away would skip it.
  if (firstGroupEntered && groupFromBlock() < 0) return -1;
  for (;;) {
    const int g = frmdgrp(1, &w_->query, 1, caJname, nullptr, 0, nullptr);
    reader("frmdgrp", g, g != 1 && g != -1);
    if (g == -1) break;
    if (g != 1) return readFailure(g);
    if (groupFromBlock() < 0) return -1;
  }
  run_->pGrpTbl[groups_] = nullptr;
  return 0;
}

// The partition records in listing order: table order, each chain head
// followed by its continuations. Offsets of the records go to order.
int Loader::listPartitionRecords(DWORD* order, int* count, int capacity) {
  const Table parts = table(kPartitions);
  *count = 0;
  for (DWORD at = 0; parts.holds(at, 2) && parts.w(at) != 0xFFFF; at += parts.w(at)) {
    const unsigned length = parts.w(at);
    // The least length of 44 also guarantees that the outer walk moves forward with every record.
    if (length < kPartHead || !parts.holds(at, length)) return internalError(__LINE__);
    if (parts.w(at + 24) & 0x8000) continue;  // listed after its chain head
    int chain = 0;
    for (DWORD link = at;;) {
      // Both limits stop a chain whose links run in a circle; otherwise it would be followed
      // without end and overrun order.
      if (*count >= capacity || ++chain > MED_PART_AREAS) return internalError(__LINE__);
      order[(*count)++] = link;
      const unsigned next = parts.w(link + 26);
      if (!(next & 0x8000)) break;
      // Links count in units of two bytes: 0x8020 has the continuation bit set and leads to byte
      // 64. The target must lie inside the table and carry the continuation flag itself.
      link = DWORD(next & 0x7FFF) * 2;
      if (!parts.holds(link, kPartHead) || parts.w(link) < kPartHead || !parts.holds(link, parts.w(link)) ||
          !(parts.w(link + 24) & 0x8000))
        return internalError(__LINE__);
    }
  }
  return 0;
}

int Loader::partitionArea(MedPart* part, const BYTE* record, unsigned length) {
  if (part->iAreas >= MED_PART_AREAS) return internalError(__LINE__);
  MedArea* area = static_cast<MedArea*>(allocate(sizeof(MedArea)));
  if (!area) return -1;
  part->pAreas[part->iAreas++] = area;
  area->wValue[0] = WORD(le16(record + 20));
  area->wValue[1] = WORD(le16(record + 16));
  area->wValue[2] = WORD(le16(record + 18));
  area->wValue[3] = WORD(le16(record + 22));
  area->ppGroups = static_cast<MedGroup**>(allocate(sizeof(MedGroup*) * size_t(run_->iGrpSlots)));
  if (!area->ppGroups) return -1;
  const unsigned step = le16(record + 2);
  // A step of 0 would keep the loop below on the same index for ever, and a step of 1 would make
  // the indexes overlap.
  if (length > kPartHead && step < 2) return internalError(__LINE__);
  const Table directory = table(kGroupDirectory);
  int groups = 0;
  // With a length of 52 and a step of 4 the indexes at 44 and 48 are read. Each is matched against
  // the word at byte 6 of the directory entries, not against an entry's position.
  for (unsigned at = kPartHead; at + 2 <= length; at += step) {
    const unsigned index = le16(record + at);
    const BYTE* entry = nullptr;
    for (DWORD i = 0; directory.holds(8 * i, 8) && !entry; ++i)
      if (le16(directory.p + 8 * i + 6) == index) entry = directory.p + 8 * i;
    if (!entry) return internalError(__LINE__);
    char name[7];
    shortName(entry, name);
    for (int g = 0; g < groups_; ++g) {
      if (!sameShortName(run_->pGrpTbl[g]->caShortName, name)) continue;
      if (groups >= run_->iGrpSlots - 1) return internalError(__LINE__);
      area->ppGroups[groups++] = run_->pGrpTbl[g];
      break;
    }
  }
  return 0;
}

int Loader::readPartitions() {
  const Table parts = table(kPartitions);
  if (!parts.p) return 0;
  if (header_.b(436) == 0) return internalError(__LINE__);
  // No record is shorter than 44 bytes, so this bounds the count: a table of 200 bytes gives room
  // for 5.
  const int capacity = int(parts.n / kPartHead) + 1;
  DWORD* order = static_cast<DWORD*>(allocate(sizeof(DWORD) * size_t(capacity)));
  if (!order) return -1;
  int count = 0;
  int result = listPartitionRecords(order, &count, capacity);
  MedPart** list = nullptr;
  if (result == 0) {
    list = static_cast<MedPart**>(allocate(sizeof(MedPart*) * size_t(count + 1)));
    if (!list) result = -1;
  }
  // Hung into the run before the parts are made, so that PvMedTblFree finds them if a later record
  // fails. Parts never outnumber records, so count + 1 entries leave room for the closing null.
  run_->pPartTbl = list;
  int partsMade = 0;
  bool continues = false;
  MedPart* part = nullptr;
  for (int i = 0; result == 0 && i < count; ++i) {
    const BYTE* record = parts.p + order[i];
    const unsigned length = le16(record);
    char name[7];
    shortName(record + 4, name);
    const bool continuing = continues;
    // Byte 27 holds the top bit of the link word at 26: set, it says that the next record in order
    // belongs to the same part.
    continues = (record[27] & 0x80) != 0;
    if (!continuing) {
      part = nullptr;
      // A part without a name is left out, and with part null its continuations are skipped as
      // well.
      if (name[0] == 0) continue;
      part = static_cast<MedPart*>(allocate(sizeof(MedPart)));
      if (!part) {
        result = -1;
        break;
      }
      list[partsMade++] = part;
      part->cKind = record[12];
      std::memcpy(part->caName, name, 7);
    } else if (!part) {
      continue;
    } else if (!sameShortName(part->caName, name)) {
      result = internalError(__LINE__);
      break;
    }
    result = partitionArea(part, record, length);
  }
  release(order);
  return result;
}

int Loader::load() {
  if (open() < 0) return -1;
  cDenBody = 0;
  // Items come before groups because addMember looks up its members in the finished item table.
  if (readItems() < 0) return -1;
  bool firstGroupEntered = false;
  if (classify(&firstGroupEntered) < 0) return -1;
  return readGroups(firstGroupEntered);
}

void Loader::cancel() {
  if (!loaded_) return;
  // Names and texts that the run keeps were copied into its own blocks, so no record depends on
  // the reader's tables after this.
  const int r = fcrcancel(&w_->request, &w_->context, &w_->diag);
  reader("fcrcancel", r, r < 0);
  loaded_ = false;
}

void freeItem(MedItem* item) {
  // pData is not released, as it points into the output record. ppMembers is only a list: the
  // members stand in the item table themselves and are freed from there.
  for (BYTE*& acc : item->pAcc) release(acc);  // the operator binding's accumulators
  release(item->pWork);
  release(item->ppMembers);
  release(item->pSubstitute);
  release(item->pLinkName);
  Pvfrfree(item);
}

}  // namespace

int checkPmdSize(const char* path, DWORD recorded) {
  // Cleared first so that an error left by an earlier call is not taken for a failure of this one.
  SetLastError(ERROR_SUCCESS);
  const DWORD size = SubPrmkCallWin32API_GetFileSize(path);
  // The largest size is also the failure answer: the error tells them apart.
  const DWORD error = size == INVALID_FILE_SIZE ? GetLastError() : ERROR_SUCCESS;
  if (size == recorded && error == ERROR_SUCCESS) return 0;
  if (error == ERROR_SUCCESS) {
    zunerr(418, ZUN_MSG_ERROR);
  } else if (Zun1IsResourceError(error)) {
    zunerr(10, ZUN_MSG_ERROR);
  } else if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
    formMissing(path);
  } else if (error == ERROR_SHARING_VIOLATION) {
    // 32 is the Windows error number of a sharing violation.
    zunerr(129, ZUN_MSG_ERROR, path, 32L);
  } else {
    zunerr(4, ZUN_MSG_ERROR, path, 0L);
  }
  PvErrorTrace(ZUN_EVENT_CALL_FAILED, error == ERROR_SUCCESS ? size : error, __FILE__, __LINE__);
  return -1;
}

int ItemInfo(const BYTE* ib, MedItem** slot, ZunRunTbl* run, const char* name, int header) {
  MedItem* m = static_cast<MedItem*>(Pvfralloc(sizeof(MedItem)));
  if (!m) {
    zunerr(10, ZUN_MSG_ERROR);
    PvErrorTrace(ZUN_EVENT_CALL_FAILED, 0, __FILE__, __LINE__);
    return -1;
  }
  *slot = m;
  // The text starts at the third byte of the name buffer, so callers must pass one with at least
  // two bytes in front of it.
  const char* longName = name + 2;
  std::strncpy(m->caName, longName, ZUN_NAME_SIZE - 1);
  shortName(ib, m->caShortName);
  // An item without a text in the form goes by its short name.
  if (m->caName[0] == '\0') std::memcpy(m->caName, m->caShortName, sizeof m->caShortName);
  if (header) return 0;

  const unsigned kind = ib[16] & 0x0F;
  unsigned type = kind;
  // Kind 0 leaves the choice to byte 60; values other than 0, 1 and 2 there give type 0.
  if (kind == 0) type = ib[60] == 0 ? MED_TYPE_X : ib[60] == 1 ? 1 : ib[60] == 2 ? MED_TYPE_N : 0;
  if (type == 1 || type == 8) {
    type = MED_TYPE_NUMERIC;
  } else if (type == 6) {
    cPost = 1;
  } else if (type == 7) {
    m->cSubKind = ib[44];
    type = MED_TYPE_X;
  } else if (type == 9) {
    type = MED_TYPE_X;
  } else if (type == 14) {
    m->cMark = ib[48];
    type = MED_TYPE_X;
  }
  // This must stay ahead of the next line: only items that were of type M in the form get the
  // length word, not those turned from X into M below.
  if (type == MED_TYPE_M) m->cLengthWord = 1;
  if (run->cItemType == ITEMTYPE_LONG && type == MED_TYPE_X) type = MED_TYPE_M;
  if (ib[38] & 0x02) m->cSign = 1;
  // Only a number is signed: the code word of a print-engine barcode field
  // holds its symbology, whose bits (Code 39 is 4, Code 128 0xC6) are no
  // sign, and a text item marked signed would be skipped by the splitters.
  const bool signedFlags = (le16(ib + 28) & 0x406) || (ib[38] & 0x02);
  if (type == MED_TYPE_NUMERIC && signedFlags) type |= MED_TYPE_SIGNED;
  m->cType = BYTE(type);

  const unsigned prefix = run->cPrefix;
  // A nonzero length means the form also gives the offset. Otherwise length comes from byte 58 and
  // the offset from the running position; outside the body the lines after the first are added, as
  // iMukouPos counts just one.
  const unsigned explicitLength = le16(ib + 14);
  if (explicitLength) {
    m->wLength = WORD(explicitLength);
    m->wRecordOffset = WORD(le16(ib + 20));
  } else {
    m->wLength = WORD(le16(ib + 58));
    const unsigned lines = run->wBodyLines ? run->wBodyLines - 1u : 0u;
    m->wRecordOffset =
        WORD(cDenBody ? prefix + unsigned(iMukouPos) : unsigned(iMukouPos) + lines * unsigned(iBodyWork) + prefix);
    m->cAttrFlags |= MED_ATTR_COMPUTED_OFFSET;
  }
  m->wSlotWidth = WORD(prefix + m->wLength);
  m->wRepeat = WORD(le16(ib + 62));
  // A damaged form may hold any widths: the running positions wrap as the
  // 16-bit offsets they become do.
  iMukouPos = int(unsigned(iMukouPos) + unsigned(m->wSlotWidth) * unsigned(m->wRepeat ? m->wRepeat : 1));
  if (cDenBody) iBodyWork = int(unsigned(iBodyWork) + m->wSlotWidth);

  m->wDigits = ib[31];
  // Two bytes less than the given length and 0 for anything shorter: 12 gives 10, 1 gives 0.
  m->wRecordLength = WORD(explicitLength >= 2 ? explicitLength - 2 : 0);
  m->wFormValue = WORD(le16(ib + 8));
  if (cDenBody) m->cLayout |= MED_LAYOUT_BODY;
  if (ib[19] & 0x01) {
    // A field of length 0 still asks for one byte, so a null here means that memory ran out.
    m->pWork = static_cast<char*>(Pvfralloc(m->wLength ? m->wLength : 1));
    if (!m->pWork) {
      zunerr(10, ZUN_MSG_ERROR);
      PvErrorTrace(ZUN_EVENT_CALL_FAILED, m->wLength, __FILE__, __LINE__);
      return -1;
    }
    m->cBufferFlags |= MED_BUF_WORK;
  }
  return 0;
}

MedItem* PvFindShortName(MedItem** table, const char* name) {
  if (!table || !name) return nullptr;
  char wanted[7];
  // The wanted name is cut at its first blank or NUL like the stored ones, so "DE" and "DE" padded
  // with blanks find the same item. The first match in table order is returned.
  shortName(reinterpret_cast<const BYTE*>(name), wanted);
  for (MedItem** p = table; *p; ++p)
    if (sameShortName((*p)->caShortName, wanted)) return *p;
  return nullptr;
}

void PvMedTblFree(ZunRunTbl* run) {
  // The user items' cached items go with the items.
  std::memset(pMedSortTbl, 0, sizeof pMedSortTbl);
  if (run->pMedTbl) {
    // Stops at the first null slot, which also covers a load that failed before it could terminate
    // the table.
    for (int i = 0; i < run->iMedSlots && run->pMedTbl[i]; ++i) freeItem(run->pMedTbl[i]);
    Pvfrfree(run->pMedTbl);
  }
  // The frame table points into the partitions.
  FrmFreeFrameTable(run);
  if (run->pPartTbl) {
    for (MedPart** p = run->pPartTbl; *p; ++p) {
      for (int a = 0; a < (*p)->iAreas; ++a) {
        // An area owns its list of groups but not the groups, which are freed once, from the group
        // table below.
        release((*p)->pAreas[a]->ppGroups);
        Pvfrfree((*p)->pAreas[a]);
      }
      Pvfrfree(*p);
    }
    Pvfrfree(run->pPartTbl);
  }
  if (run->pGrpTbl) {
    for (int i = 0; i < run->iGrpSlots && run->pGrpTbl[i]; ++i) Pvfrfree(run->pGrpTbl[i]);
    Pvfrfree(run->pGrpTbl);
  }
  // With the pointers and counts cleared, a second call has no tables left to free.
  run->pMedTbl = nullptr;
  run->pGrpTbl = nullptr;
  run->pPartTbl = nullptr;
  run->iMedSlots = run->iGrpSlots = 0;
}

int MedInfo(const char* path, ZunRunTbl* run) {
  // These globals outlast a load, so they are set back here; otherwise a form without a postal
  // item or report heading would take over the values of the form before it.
  cPost = 0;
  cRhInfo = 0;
  cDenBody = 0;
  iRepeat = 1;
  iFreep = 0;
  std::memset(caWriteName, 0, sizeof caWriteName);
  MedWorkArea* w = static_cast<MedWorkArea*>(allocate(sizeof(MedWorkArea)));
  if (!w) return -1;
  Loader loader(path, run, w);
  const int result = loader.load();
  // Must come before the work area is freed, since the request, context and directory the reader
  // needs lie in it.
  loader.cancel();
  Pvfrfree(w);
  ZunWinGetmsg();
  if (result < 0) PvMedTblFree(run);
  return result < 0 ? -1 : 0;
}

namespace {

// The bytes one occurrence of an item writes: a header's members follow
// one another, each after the prefix of the one before.
std::uint64_t slotBytes(const ZunRunTbl* run, const MedItem* m) {
  // A header without a member list counts with its own length. Members of 10 and 6 bytes with a
  // prefix of 3 end at 10 and then at 13 + 6 = 19, with no prefix after the last.
  if (!(m->cLayout & MED_LAYOUT_HEADER) || !m->ppMembers) return m->wLength;
  std::uint64_t at = 0, end = 0;
  for (MedItem** member = m->ppMembers; *member; ++member) {
    end = at + (*member)->wLength;
    at = end + run->cPrefix;
  }
  return end;
}

// Where an item's last write ends in the record, counted wide: every body
// line and every repeat of the item at its step. The first body item also
// carries the whole line of every body line (a page break carries a line).
std::uint64_t itemEnd(const ZunRunTbl* run, const MedItem* m, std::uint64_t bodyLines, bool firstBodyItem) {
  const std::uint64_t width = unsigned(iBodyWork);
  const std::uint64_t offset = m->wRecordOffset;
  const std::uint64_t slot = slotBytes(run, m);
  const std::uint64_t step = m->wSlotWidth ? m->wSlotWidth : std::uint64_t(m->wLength) + run->cPrefix;
  std::uint64_t end = offset + std::max<std::uint64_t>(m->wLength, slot);
  // An item at 100, 10 bytes long, with a step of 13 and 4 repeats ends at 110 + 3 * 13 = 149.
  if (m->wRepeat > 1) end += (m->wRepeat - 1u) * step;
  if (m->cLayout & MED_LAYOUT_BODY) {
    // At offset 3 with a slot of 10, 5 lines and a width of 40, the last line ends at 3 + 160 + 10
    // = 173. As first body item it reaches 0 + 5 * 40 = 200. bodyLines must be at least 1, or the
    // subtraction would wrap.
    end = std::max(end, offset + (bodyLines - 1) * width + slot);
    if (firstBodyItem && offset >= run->cPrefix) end = std::max(end, offset - run->cPrefix + bodyLines * width);
  }
  return end;
}

}  // namespace

// Call it after MedInfo and before another form is loaded, since it works from the running
// positions that load left behind.
int PvSetRecordLayout(ZunRunTbl* run) {
  // A form without body lines counts as having one, which keeps bodyLines - 1 from wrapping here
  // and in itemEnd.
  const std::uint64_t bodyLines = std::max<std::uint64_t>(run->wBodyLines, 1);
  std::uint64_t length =
      std::max<std::uint64_t>(unsigned(iMukouPos) + (bodyLines - 1) * unsigned(iBodyWork), run->wConstB);
  bool firstBodyItem = true, marksInside = true;
  for (MedItem** m = run->pMedTbl; m && *m; ++m) {
    const bool body = ((*m)->cLayout & MED_LAYOUT_BODY) != 0;
    // An item's mark byte stands in front of its data.
    if (!((*m)->cLayout & MED_LAYOUT_NO_USER_ITEM) && (*m)->wRecordOffset < run->cPrefix) marksInside = false;
    length = std::max(length, itemEnd(run, *m, bodyLines, body && firstBodyItem));
    if (body) firstBodyItem = false;
  }
  // A damaged form may give extents that no record of 16-bit offsets holds.
  if (!marksInside || length > kMostRecordBytes) {
    zunerr(418, ZUN_MSG_ERROR);
    return -1;
  }
  // The check above has limited the length to 0xFFFF, so nothing is cut off here. The drivers copy
  // this many bytes for each page snapshot.
  run->wRecLen = WORD(length);
  run->iLineWidth = iBodyWork;
  return 0;
}
