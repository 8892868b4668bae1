// The frame driver. A frame script is an optional HEAD, FRAME paragraphs
// each followed by its own headings, details and footings, one BODY and an
// optional FOOT. Each page prints the HEAD, then lets the frames take the
// records in turn (the first frame whose condition holds takes the record
// in hand), then the BODY and the FOOT. Inside a frame positions count in
// the form's line unit from the top of the current area; a partition that
// does not fit moves the frame to its next area or ends the page, with the
// frame's end-of-frame or end-of-page footings and headings around the
// move.
#include "frame_forms.h"

#include <algorithm>
#include <cstring>

#include "arithmetic.h"
#include "break_tables.h"
#include "form_drivers.h"
#include "group_indication.h"
#include "input_records.h"
#include "item_attributes.h"
#include "operator_binding.h"
#include "q9tvmi00/q9tvmi00.h"
#include "section_printing.h"
#include "unicode_records.h"

namespace {

// These results pass from the print methods up through walk and FrmPrintFRAME to framePhase, with
// -1 beside them for a failure already reported. kPlaced also means "go on at next", and kBreak
// doubles as FrmCheckFrameCondition's answer that a frame does not take the record.
constexpr int kPlaced = 0;
constexpr int kEndOfData = 1;
constexpr int kConditionFalse = 2;
constexpr int kPageFull = 3;
constexpr int kNextArea = 4;
constexpr int kBreak = 5;

bool counting() { return iTpage != 0; }
// Gates the form library calls. Layout, reading and totals still run on a page outside the range,
// so line and page positions advance the same way whether or not the page is written.
bool writes() { return PvPageInRange(); }

// Returns -1 so that a failing method can trace its line and leave in one statement.
int traced(int line) {
  PvErrorTrace(ZUN_EVENT_CALL_FAILED, 0, __FILE__, DWORD(line));
  return -1;
}

int internalError(int line) {
  zunerr(178, ZUN_MSG_ERROR, __FILE__, long(line));
  return traced(line);
}

int noMemory(int line) {
  zunerr(10, ZUN_MSG_ERROR);
  PvErrorTrace(ZUN_EVENT_ALLOCATION_FAILED, 0, __FILE__, DWORD(line));
  return -1;
}

// The low seven bits hold a count of lines; the top bit is a separate flag and must be masked off
// before any arithmetic. For example 0x82 gives 2 lines with the flag set.
int lowBits(BYTE b) { return b & 0x7F; }
// Decides which fields carry a group's geometry: wFixedLine and wHeight when true, wValue[0] and
// wValue[1] when false.
bool vertical(const MedPart* part) { return part->cKind == 0; }
// A fixed group prints at its own position in the area; others float, starting from line_.
bool fixedGroup(const MedGroup* g) { return (g->cAttr1 & 0x80) != 0; }

// The name without its trailing blanks, at most six characters.
void shortName(const char* name, char out[7]) {
  // Clearing all seven bytes keeps the result terminated even when six characters are copied.
  // "BODY  " becomes "BODY".
  std::memset(out, 0, 7);
  for (int i = 0; i < 6 && name[i] && name[i] != ' '; ++i) out[i] = name[i];
}

// Names compare equal when they differ only in trailing blanks or after the sixth character.
bool sameName(const char* a, const char* b) {
  char x[7], y[7];
  shortName(a, x);
  shortName(b, y);
  return std::strcmp(x, y) == 0;
}

// The table ends with a null pointer. A null table or an unknown name gives nullptr, and the first
// match wins.
MedPart* partNamed(const ZunRunTbl* run, const char* name) {
  for (MedPart** p = run->pPartTbl; p && *p; ++p)
    if (sameName((*p)->caName, name)) return *p;
  return nullptr;
}

int formLibraryFailure(ZunRunTbl* run, const char* call) {
  // The code is cut to 16 bits and reported as two bytes: 0x1234 is shown as 0x12 and 0x34.
  const WORD rc = static_cast<WORD>(ps_get_return_code(run->pSession));
  PvErrLogOutput(run->pEnvTbl, call, 1, rc);
  zunerr(ZUN_MSG_FORM_LIBRARY, ZUN_MSG_ERROR, rc >> 8, rc & 0xFF);
  return traced(__LINE__);
}

// A fixed group's height: at least one line unit.
int groupHeight(const ZunRunTbl* run, const MedGroup* g) { return std::max<int>(g->wHeight, PvLineUnit(run)); }

// The frame table's walk over the script (InitFrameTable).
class FrameTableBuilder {
 public:
  // The run is borrowed. The table being built hangs on it from the start, so the builder itself
  // has nothing to free.
  explicit FrameTableBuilder(ZunRunTbl* run) : run_(run) {}
  int build();

 private:
  int close();
  int open(ExtRec** slot);
  void record(ExtRec** slot);

  ZunRunTbl* run_;
  // The frame now collecting paragraphs, or null before the first FRAME and after the BODY. The
  // entry belongs to the run's table.
  FrameEntry* open_ = nullptr;
  int entries_ = 0;
};

// Ends the open frame and insists on a DETAIL in it, since printing a DETAIL is what reads the
// next record inside a frame. With no frame open it does nothing.
int FrameTableBuilder::close() {
  if (!open_) return 0;
  if (!FrmIsExistDefDE(run_, open_)) {
    zunerr(506, ZUN_MSG_ERROR);
    return traced(__LINE__);
  }
  open_ = nullptr;
  return 0;
}

int FrameTableBuilder::open(ExtRec** slot) {
  if (close() != 0) return -1;
  // Looked up before the entry is allocated, so an unknown partition leaves no entry behind.
  MedPart* part = partNamed(run_, (*slot)->caPartition);
  if (!part) {
    zunerr(507, ZUN_MSG_ERROR, (*slot)->caPartition);
    return traced(__LINE__);
  }
  auto* entry = static_cast<FrameEntry*>(Pvfralloc(sizeof(FrameEntry)));
  if (!entry) return noMemory(__LINE__);
  // iParagraphs is not set here, nor is the table's closing null set in build, so both rest on
  // Pvfralloc handing out cleared storage.
  entry->ppFrame = slot;
  entry->pPart = part;
  // Partitions outlive the frame table, so pointers kept from an earlier table have to be dropped
  // before record fills in the new ones.
  part->ppResume = part->ppSaved = nullptr;
  part->ppEopHead = part->ppEofHead = part->ppEopFoot = part->ppEofFoot = nullptr;
  // The entry joins the table as soon as it is filled, so FrmFreeFrameTable can release it even if
  // a later paragraph is rejected.
  run_->ppFrameTbl[entries_++] = entry;
  open_ = entry;
  return 0;
}

// A paragraph inside the open frame: counted, and the frame's own
// end-of-page and end-of-frame paragraphs kept in its partition.
void FrameTableBuilder::record(ExtRec** slot) {
  // Counts paragraphs of all kinds, which makes the frame's own slots ppFrame[1] to
  // ppFrame[iParagraphs]. If a special kind appears twice, the later one replaces the earlier.
  ++open_->iParagraphs;
  MedPart* part = open_->pPart;
  switch ((*slot)->cKind) {
    case PARA_EXTRA_HEAD:
      part->ppEopHead = slot;
      break;
    case PARA_EXTRA_FOOT:
      part->ppEopFoot = slot;
      break;
    case PARA_EOF_HEAD:
      part->ppEofHead = slot;
      break;
    case PARA_EOF_FOOT:
      part->ppEofFoot = slot;
      break;
    default:
      break;
  }
}

// Counts the frames to size the table, then walks the script once and checks its order on the way.
// Any break of that order ends the build with a message and -1.
int FrameTableBuilder::build() {
  ExtRec** list = run_->ppExtTbl;
  if (!list || !list[0]) {
    zunerr(27, ZUN_MSG_ERROR);
    return traced(__LINE__);
  }
  int frames = 0;
  for (ExtRec** p = list; *p; ++p) frames += (*p)->cKind == PARA_FRAME;
  // An earlier table is released first, because the next assignment overwrites the only pointer to
  // it. Two frames then need three slots, the last one for the closing null.
  FrmFreeFrameTable(run_);
  run_->ppFrameTbl = static_cast<FrameEntry**>(Pvfralloc(sizeof(FrameEntry*) * size_t(frames + 1)));
  if (!run_->ppFrameTbl) return noMemory(__LINE__);
  ExtRec** p = list;
  // A HEAD is accepted in the first place only; one met later falls into the error case of the
  // switch.
  if ((*p)->cKind == PARA_HEAD) ++p;
  bool body = false;
  // The increment also runs after the BODY case, so p ends on the paragraph behind the BODY, which
  // the final check relies on.
  for (; *p && !body; ++p) {
    switch ((*p)->cKind) {
      case PARA_HEAD:
      case PARA_FOOT:
        zunerr(510, ZUN_MSG_ERROR);
        return traced(__LINE__);
      case PARA_FRAME:
        if (open(p) != 0) return -1;
        break;
      case PARA_BODY:
        if (close() != 0) return -1;
        body = true;
        break;
      default:
        // A heading, detail or footing needs a FRAME before it, and record would otherwise
        // dereference a null open_.
        if (!open_) {
          zunerr(508, ZUN_MSG_ERROR);
          return traced(__LINE__);
        }
        record(p);
    }
  }
  if (!body) {
    zunerr(509, ZUN_MSG_ERROR);
    return traced(__LINE__);
  }
  // Only a final FOOT may follow the BODY.
  if (*p && !((*p)->cKind == PARA_FOOT && !p[1])) {
    // p[1] is read only when *p is not null, so the test never looks past the list's closing null.
    zunerr(510, ZUN_MSG_ERROR);
    return traced(__LINE__);
  }
  return 0;
}

// The frame state block.
struct FrameState {
  // Set by walk on a break and by framePhase when another frame is chosen; FrmPrintFRAME consumes
  // it and then ignores any resume point.
  BYTE cRestart;    // a break happened: the frame starts again
  // Read by page: when set, the items are turned to the record in hand before the HEAD prints;
  // when clear they stay as the last page left them.
  BYTE cWaiting;    // a record is waiting to be placed
  // Read at the next DETAIL, where it makes repeated values print again at the top of a page.
  BYTE cFull;       // the frame is full
  BYTE cFreshArea;  // nothing placed yet in the current area
};

// One run of the frame driver.
class FrameDriver {
 public:
  // The driver borrows the run and owns only the state block, which setUp allocates; the
  // destructor covers the early returns of drive.
  explicit FrameDriver(ZunRunTbl* run) : run_(run) {}
  ~FrameDriver() {
    if (st_) Pvfrfree(st_);
  }
  int drive();

 private:
  // The paragraph walk's index in the script's list.
  using Slot = ExtRec**;

  int setUp();
  int page();
  int framePhase();
  int endPage();

  int FrmCheckFrameCondition(const FrameEntry* frame);
  int FrmPrintFRAME(FrameEntry* frame);
  int walk(Slot* at);
  int FrmPrintCHF(Slot at, Slot* next);
  int FrmPrintDE(Slot at, Slot* next);
  int FrmPrintExtraHead(Slot at);
  int FrmPrintExtraFoot(Slot at);
  int FrmPrintEHF(Slot at);
  int FrmCheckChangePageOrFrame(Slot at, Slot continueAt, Slot* next);
  int pageEndAt(Slot continueAt, Slot* next);
  int FrmNextFrame();
  int FrmWritePartition(const MedGroup* g, int placement);
  int FrmRecDataSet(MedGroup* g, int line);
  int FrmGetFloatPlusLine(MedGroup* g, ExtRec* paragraph);
  void FrmSetNextLine(const MedGroup* g, int height);
  int FrmSetNextPrintFlag();
  int FrmPrintBODY();
  bool FrmIsEndFrmDef(Slot at) const;
  int FrmCheckCFChangePage(Slot at);
  void InitPrintFirstState();

  int placeGroup(Slot at, MedGroup* g, bool heading, Slot* next);
  int fillGroup(const ExtRec* p, MedGroup* g, int top);
  // How the line moves after a write: below a fixed group (with its lines
  // after), or by the next-line rule.
  enum class After { kBelowFixed, kNextLine };
  int writeGroup(MedGroup* g, bool fixed, int top, int height, int linesAfter, After after);
  int notFitting(Slot at, const MedGroup* g, bool footing, Slot* next);
  int moveOn(Slot at, Slot* next);
  int readNext();
  int splitPrevious();
  int splitCurrent();
  MedGroup* FrmSearchCHF(const char* partition, int* area) const;

  // Slot 0 of a frame is the FRAME paragraph itself. With three paragraphs first() is ppFrame + 1
  // and end() is ppFrame + 4, one past the last.
  Slot first() const { return frame_->ppFrame + 1; }
  Slot end() const { return frame_->ppFrame + 1 + frame_->iParagraphs; }
  // Guards saved and resume slots. A continuation taken as at + 1 from the last paragraph equals
  // end() and must not be used as a place to go on.
  bool inFrame(Slot s) const { return s && s >= first() && s < end(); }
  MedArea* area() const { return part_->pAreas[area_]; }
  bool hasNextArea() const { return area_ + 1 < part_->iAreas; }
  // A partition with its own group indication queue uses that; the others share the run's queue.
  GrpSupQueue* queue() const { return part_->pGrpQueue ? part_->pGrpQueue : &run_->grpQueue; }
  // The first of the run of DETAIL paragraphs that holds at.
  Slot firstDetailOf(Slot at) const {
    while (at > first() && (*(at - 1))->cKind == PARA_DETAIL) --at;
    return at;
  }

  ZunRunTbl* run_;
  FrameState* st_ = nullptr;
  FrameEntry* frame_ = nullptr;
  MedPart* part_ = nullptr;
  // The frame run last, kept across pages. A different choice forces a restart; the null start
  // value makes the first frame restart too.
  const FrameEntry* previous_ = nullptr;
  int page_ = 1;
  int inDivision_ = 1;
  // The position where the next floating group starts, counted from the top of the current area.
  int line_ = 0;
  // The lowest position open to floating headings, details and footings; taken from wLineLimit,
  // which already leaves room for the extra footings.
  int limit_ = 0;
  int area_ = 0;
  // Set in framePhase when the data ends. drive tests it after page returns, so the last page
  // still gets its BODY and FOOT.
  bool runEnds_ = false;
  bool breakChange_ = false;
};

// Turns the items back to the record before, for footings printed after the next record has been
// read. cPreviousSplit remembers which record the items show, so a repeated call costs nothing.
// Below a cReadFirst of 2 it does nothing.
int FrameDriver::splitPrevious() {
  if (run_->cPreviousSplit || cReadFirst < 2) return 0;
  cBunkaif = 1;
  if (DataRead(run_, DATAREAD_BODY) < 0) return -1;
  run_->cPreviousSplit = 1;
  return 0;
}

// The counterpart of splitPrevious: it turns the items to the record in hand again, and does
// nothing when they already show it. cBunkaif tells DataRead which of the two is wanted.
int FrameDriver::splitCurrent() {
  if (!run_->cPreviousSplit) return 0;
  cBunkaif = 2;
  if (DataRead(run_, DATAREAD_BODY) < 0) return -1;
  run_->cPreviousSplit = 0;
  return 0;
}

// Prepares the run and reads the first record, so page always starts with a record in hand. The
// order matters: the buffers must exist before one is copied to the other, and the items must be
// set up before the read.
int FrameDriver::setUp() {
  cReadFirst = 0;
  cEODflag = 0;
  iBPageNo = 0;
  cSyuBreak = 0;
  PvBreakOprInit(run_);
  PvPointItems(run_);
  if (BufferInit(run_->pMedTbl, run_->iLineWidth, run_->wBodyLines, 0, run_) != 0) return -1;
  std::memcpy(run_->pRecBuf[1], run_->pRecBuf[0], run_->wRecLen);
  st_ = static_cast<FrameState*>(Pvfralloc(sizeof(FrameState)));
  if (!st_) return noMemory(__LINE__);
  st_->cWaiting = st_->cFreshArea = 1;
  cBunkaif = 0;
  run_->cPreviousSplit = 0;
  run_->cNewPage = 0;
  const int got = DataRead(run_, DATAREAD_BODY);
  // An input without records is an error here, before any page is begun.
  if (got == DATAREAD_END) {
    zunerr(52, ZUN_MSG_ERROR);
    return -1;
  }
  if (got < 0) return -1;
  run_->cNewPage = run_->cPageBreak;
  // Must come before the first page, because FrmPrintFRAME takes its limits from the areas this
  // call fills in.
  if (FrmGetPrintLineInfo(run_) != 0) return -1;
  // Checked once here so that FrmPrintBODY can use the BODY paragraph on each page without asking.
  if (!run_->ppBody || !*run_->ppBody) return internalError(__LINE__);
  return 0;
}

// Gives 0 when the frame takes the record in hand, kBreak when it does not and -1 on failure. A
// frame without a condition takes any record that reaches it, so frames listed after it are not
// asked.
int FrameDriver::FrmCheckFrameCondition(const FrameEntry* frame) {
  const ExtRec* p = *frame->ppFrame;
  // Frames chosen by the record's frame name (XML input).
  if (run_->pEnvTbl->cXmlInput && run_->caFrameId[0]) {
    // One byte longer than the field and cleared, so the copy is terminated even when the name
    // fills the whole field.
    char id[sizeof run_->caFrameId + 1] = {};
    std::memcpy(id, run_->caFrameId, sizeof run_->caFrameId);
    return sameName(p->caPartition, id) ? 0 : kBreak;
  }
  if (!p->ppIf || !*p->ppIf) return 0;
  const int r = ProcIf(*p->ppIf, run_, 1);
  if (r < 0) return traced(__LINE__);
  // ProcIf answers 1 for a condition that does not hold.
  return r == 1 ? kBreak : 0;
}

// The state for a frame that starts afresh: control headings and details will print, while control
// footings and the end-of-page and end-of-frame paragraphs wait until something activates them.
void FrameDriver::InitPrintFirstState() {
  for (Slot s = first(); s < end(); ++s) (*s)->cActive = (*s)->cKind == PARA_CNTL_HEAD || (*s)->cKind == PARA_DETAIL;
}

// True means that an active paragraph still follows at, so the frame is not finished. At the end
// of the data "$FF" and "$NF" do not count, since moving on for them alone would open an empty
// page.
bool FrameDriver::FrmIsEndFrmDef(Slot at) const {
  for (Slot s = at + 1; s < end(); ++s) {
    if (!(*s)->cActive) continue;
    if (cEODflag && (std::strcmp((*s)->caPartition, "$FF") == 0 || std::strcmp((*s)->caPartition, "$NF") == 0))
      continue;
    return true;
  }
  return false;
}

// Searches all areas of the partition, not just the current one, and reports where the group was
// found. area is left untouched when nothing matches.
MedGroup* FrameDriver::FrmSearchCHF(const char* partition, int* area) const {
  for (int a = 0; a < part_->iAreas; ++a)
    for (MedGroup** g = part_->pAreas[a]->ppGroups; g && *g; ++g)
      if (sameName((*g)->caShortName, partition)) {
        *area = a;
        return *g;
      }
  return nullptr;
}

// Moves to the top of the next area. Line, limit and the pending lines after the last group all
// belong to the old area and are reset together.
int FrameDriver::FrmNextFrame() {
  if (writes() && ps_control_printer(run_->pSession, 7, 0, nullptr) != 0)
    return formLibraryFailure(run_, "ps_control_printer");
  if (hasNextArea()) ++area_;
  line_ = 0;
  st_->cFreshArea = 1;
  limit_ = area()->wLineLimit;
  run_->iLinesAfter = 0;
  return 0;
}

int FrameDriver::FrmWritePartition(const MedGroup* g, int placement) {
  // Done before the range test, so the second buffer follows the record on unwritten pages as
  // well.
  std::memcpy(run_->pRecBuf[1], run_->pRecBuf[0], run_->wRecLen);
  if (!writes()) return 0;
  int kind = 0;
  int position = 0;
  // A fixed group is written at its own position; a floating one relative to what stands above it.
  if (placement == 1) {
    kind = 2;
    position = vertical(part_) ? g->wFixedLine : g->wValue[0];
  } else if (st_->cFreshArea) {
    position = 0;
  } else if (!vertical(part_)) {
    position = 1;
  } else {
    // The gap joins the lines after the last group with those before this one: 1 after and 2
    // before give 3.
    position = run_->iLinesAfter + lowBits(g->cAttr1);
  }
  char name[8] = {};
  std::memcpy(name, g->caName, 6);
  if (ps_write_partition(run_->pSession, name, kind, position, PvOutputRecord(run_, run_->pRecBuf[1])) != 0)
    return formLibraryFailure(run_, "ps_write_partition");
  return 0;
}

int FrameDriver::FrmRecDataSet(MedGroup* g, int line) { return PvSetGroupItems(run_, g, page_, line, 0); }

// The room a floating group needs from line_ on, including the lines before it. At the top of a
// fresh area those lines are dropped. With a line unit of 10, one line before and a height of 30
// it asks for 40, or 30 in a fresh area.
int FrameDriver::FrmGetFloatPlusLine(MedGroup* g, ExtRec* paragraph) {
  if (!vertical(part_)) return g->wValue[1];
  const int pv = PvLineUnit(run_);
  const int before = st_->cFreshArea ? 0 : pv * lowBits(g->cAttr1);
  if (g->cVariable && !breakChange_) {
    const int measured = PvCheckPartition(run_, g, paragraph, line_, limit_, &page_, 1);
    if (measured < 0) return traced(__LINE__);
    return measured;
  }
  return before + groupHeight(run_, g);
}

void FrameDriver::FrmSetNextLine(const MedGroup* g, int height) {
  if (!vertical(part_)) {
    line_ += g->wValue[1];
    return;
  }
  // Moves line_ past a floating group. With a line unit of 10, height 30, one line before and one
  // after, a fresh area gives -10 + 30 + 10 = 30 and a later group 0 + 30 + 10 = 40.
  const int pv = PvLineUnit(run_);
  int offset;
  if (st_->cFreshArea) {
    st_->cFreshArea = 0;
    offset = pv >= g->wHeight && lowBits(g->cAttr1) ? 0 : -pv;
  } else {
    offset = (lowBits(g->cAttr1) - 1) * pv;
  }
  const int own = g->cVariable ? height : groupHeight(run_, g);
  line_ += offset + own + pv * lowBits(g->cAttr2);
}

// Marks what the newly read record makes due, by comparing the break keys with the values readNext
// saved. It must therefore run after readNext and before the walk starts over. DETAILs become
// active for the new record; end-of-page and end-of-frame paragraphs do not.
int FrameDriver::FrmSetNextPrintFlag() {
  for (ExtRec** slot = run_->ppExtTbl; *slot; ++slot) {
    ExtRec* p = *slot;
    const bool control = p->cKind == PARA_CNTL_HEAD || p->cKind == PARA_CNTL_FOOT;
    p->cActive = 0;
    if (!control) continue;
    // "$EOD" is not tied to a break key, so it stays inactive here; walk activates it when the
    // data ends.
    if (std::strcmp(p->caName, "$EOD") == 0) continue;
    int level = -1;
    for (int l = 0; l < ZUN_BREAK_LEVELS; ++l)
      if (run_->pBreakItem[l] && std::strcmp(run_->pBreakItem[l]->caName, p->caName) == 0) level = l;
    if (level < 0) {
      zunerr(62, ZUN_MSG_ERROR, p->caName);
      return traced(__LINE__);
    }
    // A break at a lower index also breaks the levels above it. If only key 0 changed, controls at
    // levels 0, 1 and 2 all become active; if only key 2 changed, level 0 and 1 controls stay
    // inactive.
    for (int l = level; l >= 0; --l) {
      const MedItem* key = run_->pBreakItem[l];
      if (!key || !key->pInput || !key->pAcc[MED_ACC_FIRST]) continue;
      if (std::memcmp(key->pInput, key->pAcc[MED_ACC_FIRST], key->wLength) == 0) continue;
      p->cActive = 1;
      // Seen by FrmPrintDE after this call, which then turns the items back for the footings.
      cBunkaif = 1;
      if (p->cKind == PARA_CNTL_FOOT) cSyuBreak = 1;
      break;
    }
  }
  bool anyLevel = false;
  for (int l = 0; l < ZUN_BREAK_LEVELS && !anyLevel; ++l) {
    const MedItem* key = run_->pBreakItem[l];
    anyLevel = key && key->pInput && key->pAcc[MED_ACC_FIRST] &&
               std::memcmp(key->pInput, key->pAcc[MED_ACC_FIRST], key->wLength) != 0;
  }
  for (ExtRec** slot = run_->ppExtTbl; *slot; ++slot)
    if ((*slot)->cKind == PARA_DETAIL) (*slot)->cActive = 1;
  if (anyLevel) cSyuBreak = 1;
  const short level = PvGetBreakLevelNow(run_);
  if (level > 0) {
    PvBkBreakPageFlag(run_, level);
    PvSetBreakFlag(run_, level);
  }
  return 0;
}

// The break keys' values become their previous values, and the next
// record is read: 0, kEndOfData or -1.
int FrameDriver::readNext() {
  // The keys are saved before the read because DataRead replaces the input they point to. Copying
  // afterwards would hide each change of value.
  for (int l = 0; l < ZUN_BREAK_LEVELS; ++l) {
    MedItem* key = run_->pBreakItem[l];
    if (key && key->pInput && key->pAcc[MED_ACC_FIRST])
      std::memcpy(key->pAcc[MED_ACC_FIRST], key->pInput, key->wLength);
  }
  // The items are about to show a fresh record, so a note that they show the record before no
  // longer holds.
  run_->cPreviousSplit = 0;
  const int got = DataRead(run_, DATAREAD_BODY);
  if (got == DATAREAD_END) return kEndOfData;
  if (got != 0) return -1;
  return 0;
}

// The page ends after a "$FF" heading or footing: 3, or 0 at the end of the
// data with nothing active after it.
int FrameDriver::FrmCheckCFChangePage(Slot at) {
  const bool follows = FrmIsEndFrmDef(at);
  if (cEODflag && !follows) return 0;
  // Paragraphs still due on the next page belong to the change just met, so page must not turn the
  // items to the new record before the HEAD.
  if (follows) st_->cWaiting = 0;
  return kPageFull;
}

// Where the frame goes after a partition that does not fit (continueAt the
// paragraph itself) or one that ends its area (continueAt the next one):
// 4 the next area, 3 the page ends, 0 a footing activated and set in next.
int FrameDriver::FrmCheckChangePageOrFrame(Slot at, Slot continueAt, Slot* next) {
  // Kept for the end-of-page and end-of-frame paragraphs: after printing, walk goes on from this
  // slot.
  part_->ppSaved = continueAt;
  Slot active = nullptr;
  // Looks for the next active paragraph after at, wrapping from the frame's end to its start and
  // testing at itself last.
  for (Slot s = at + 1;; ++s) {
    if (s >= end()) s = first();
    if ((*s)->cActive) {
      active = s;
      break;
    }
    if (s == at) break;
  }
  const bool toArea = hasNextArea();
  // When a control heading comes next, the frame moves without its end-of-page or end-of-frame
  // paragraphs.
  if (active && (*active)->cKind == PARA_CNTL_HEAD) {
    if (toArea) {
      *next = continueAt;
      return kNextArea;
    }
    part_->ppResume = continueAt;
    return kPageFull;
  }
  if (toArea) {
    // The footing prints in the old area, so the move is left to walk, which calls FrmNextFrame
    // after the footing.
    if (part_->ppEofFoot) {
      (*part_->ppEofFoot)->cActive = 1;
      *next = part_->ppEofFoot;
      return kPlaced;
    }
    if (part_->ppEofHead) {
      (*part_->ppEofHead)->cActive = 1;
      *next = part_->ppEofHead;
    } else {
      *next = continueAt;
    }
    return kNextArea;
  }
  return pageEndAt(continueAt, next);
}

// The page ends: the frame's end-of-page footing comes first when it has
// one (0, the footing in next), else 3 with the frame resuming at its
// end-of-page heading or at continueAt.
int FrameDriver::pageEndAt(Slot continueAt, Slot* next) {
  part_->ppSaved = continueAt;
  if (part_->ppEopFoot) {
    (*part_->ppEopFoot)->cActive = 1;
    *next = part_->ppEopFoot;
    return kPlaced;
  }
  if (part_->ppEopHead) {
    (*part_->ppEopHead)->cActive = 1;
    // The heading prints first on the next page; ppSaved still holds continueAt, so the walk
    // returns there afterwards.
    part_->ppResume = part_->ppEopHead;
  } else {
    part_->ppResume = continueAt;
  }
  return kPageFull;
}

// A partition that does not fit: the first time the overflow mark is set;
// a second time without a further area the partition cannot be placed.
int FrameDriver::notFitting(Slot at, const MedGroup* g, bool footing, Slot* next) {
  // The mark is cleared once a group is placed. A group that fails, moves and fails again with no
  // area left would otherwise go from page to page for ever.
  if (!part_->cOverflow) {
    part_->cOverflow = 1;
  } else if (!hasNextArea()) {
    zunerr(516, ZUN_MSG_ERROR, g->caShortName);
    return traced(__LINE__);
  }
  const int r = FrmCheckChangePageOrFrame(at, at, next);
  if (r == kPageFull && footing) st_->cWaiting = 0;
  return r;
}

// After an area-ending or frame-moving partition: the next area or page.
int FrameDriver::moveOn(Slot at, Slot* next) {
  // Nothing is left to print at the end of the data, so moving on would only produce an empty
  // page.
  if (cEODflag && !FrmIsEndFrmDef(at)) return kPlaced;
  return FrmCheckChangePageOrFrame(at, at + 1, next);
}

// The group's items from the record and the paragraph's statements (a
// growing group was filled when it was measured), then its conditional
// attributes: 0, or -1 after a message.
int FrameDriver::fillGroup(const ExtRec* p, MedGroup* g, int top) {
  // Items are set before the paragraph's statements run, so the statements see the values of this
  // record and can replace them.
  if (!g->cVariable) {
    if (FrmRecDataSet(g, top) != 0) return -1;
    if (p->ppProc && ProcExec(p->ppProc, run_) != 0) return -1;
  }
  const int attributes = OperateAttribute(run_, 0, 0);
  if (attributes == -1) zunerr(500, ZUN_MSG_ERROR);
  return attributes < 0 ? -1 : 0;
}

// The write of a filled group, its totals started again and the line
// below it; linesAfter lines follow a fixed group.
int FrameDriver::writeGroup(MedGroup* g, bool fixed, int top, int height, int linesAfter, After after) {
  // The order is fixed: the write uses iLinesAfter of the group above, so this group's value is
  // stored last, and totals are cleared only once they have been written.
  if (FrmWritePartition(g, fixed ? 1 : 2) != 0) return -1;
  ZunWinGetmsg();
  PvResetGroupTotals(g);
  if (fixed && after == After::kBelowFixed) {
    st_->cFreshArea = 0;
    // With top 100, height 20, a line unit of 10 and two lines after, the next group starts at
    // 140.
    line_ = top + height + PvLineUnit(run_) * linesAfter;
  } else {
    FrmSetNextLine(g, height);
  }
  run_->iLinesAfter = lowBits(g->cAttr2);
  return 0;
}

// Places a control heading or footing, or hands over to notFitting when there is no room. After a
// successful write the group's own flags may still end the area.
int FrameDriver::placeGroup(Slot at, MedGroup* g, bool heading, Slot* next) {
  ExtRec* p = *at;
  const bool fixed = fixedGroup(g);
  int height = 0;
  int top = line_;
  int room = limit_;
  if (fixed) {
    top = vertical(part_) ? g->wFixedLine : g->wValue[0];
    height = vertical(part_) ? groupHeight(run_, g) : g->wValue[1];
    // A fixed group is measured against the full area height, because limit_ stops above the fixed
    // "CF" groups themselves.
    room = area()->wWorkHeight;
  } else {
    if (heading && g->cVariable && PvBreakTblSet(run_, iTpage) != 0) return noMemory(__LINE__);
    height = FrmGetFloatPlusLine(g, p);
    if (height < 0) return -1;
    if (height == 0 && heading && g->cVariable) PvBreakTblBack(run_, iTpage);
  }
  if (room < top + height || height == 0) return notFitting(at, g, p->cKind == PARA_CNTL_FOOT, next);
  part_->cOverflow = 0;
  if (heading && PvBreakTblSet(run_, iTpage) != 0) return noMemory(__LINE__);
  if (fillGroup(p, g, top) != 0 || writeGroup(g, fixed, top, height, lowBits(g->cAttr2), After::kBelowFixed) != 0)
    return -1;
  // The top bits of these two attributes mark a group that ends its area or page once it is
  // printed.
  if ((g->cAttr2 & 0x80) || (g->cAttr4 & 0x80)) return moveOn(at, next);
  return kPlaced;
}

// "$FF" and "$NF" name no group: they run the paragraph's statements and then end the page or the
// area. Other names are looked up in the partition and printed by placeGroup.
int FrameDriver::FrmPrintCHF(Slot at, Slot* next) {
  ExtRec* p = *at;
  if (std::strcmp(p->caPartition, "$FF") == 0) {
    if (p->ppProc && ProcExec(p->ppProc, run_) != 0) return -1;
    // The next page goes on behind this paragraph, or at the frame's first one when nothing active
    // follows.
    part_->ppResume = FrmIsEndFrmDef(at) ? at + 1 : first();
    return FrmCheckCFChangePage(at);
  }
  if (std::strcmp(p->caPartition, "$NF") == 0) {
    if (p->ppProc && ProcExec(p->ppProc, run_) != 0) return -1;
    const bool follows = FrmIsEndFrmDef(at);
    *next = follows ? at + 1 : end();
    if (!follows && (st_->cRestart || cEODflag)) return kPlaced;
    // At the untouched top of the first area the move has nothing to leave behind, so it is
    // skipped rather than giving an empty area.
    if (st_->cFreshArea && area_ == 0) return kPlaced;
    if (hasNextArea()) {
      if (!follows) *next = first();
      return kNextArea;
    }
    part_->ppResume = follows ? at + 1 : first();
    return kPageFull;
  }
  int where = 0;
  MedGroup* g = FrmSearchCHF(p->caPartition, &where);
  if (!g) {
    zunerr(512, ZUN_MSG_ERROR, p->caPartition, (*frame_->ppFrame)->caPartition);
    return traced(__LINE__);
  }
  // A fixed group can print only in the area that defines it. If that area is already passed the
  // page ends and the paragraph is tried again on the next one; if it lies ahead, the areas
  // between are skipped.
  if (fixedGroup(g)) {
    if (where < area_) {
      st_->cWaiting = 0;
      part_->ppResume = at;
      return kPageFull;
    }
    while (area_ < where)
      if (FrmNextFrame() != 0) return -1;
  }
  return placeGroup(at, g, p->cKind == PARA_CNTL_HEAD, next);
}

// Prints one DETAIL for the record in hand, then reads the next record and works out what it
// triggers. kConditionFalse, a page end or a move to another area returns before the read, so the
// same record is still in hand.
int FrameDriver::FrmPrintDE(Slot at, Slot* next) {
  ExtRec* p = *at;
  int where = 0;
  MedGroup* g = FrmSearchCHF(p->caPartition, &where);
  if (!g) {
    zunerr(512, ZUN_MSG_ERROR, p->caPartition, (*frame_->ppFrame)->caPartition);
    return traced(__LINE__);
  }
  // Footings printed just before may have left the items on the previous record.
  if (splitCurrent() != 0) return -1;
  const bool detailFollows = at + 1 < end() && (*(at + 1))->cKind == PARA_DETAIL;
  bool print = true;
  if (p->ppIf && *p->ppIf) {
    const int r = ProcIf(*p->ppIf, run_);
    if (r < 0) return -1;
    if (r == 1) {
      // With iConditionf off, the DETAILs of a run are alternatives and a false one passes the
      // record to the next. With it on, each is tested in turn, and the last must go on to the
      // read below even when it prints nothing.
      if (!iConditionf || detailFollows) return kConditionFalse;
      print = false;
    } else {
      iDEhit = 1;
    }
  }
  if (print) {
    // Taken before the write changes both flags, since it decides whether repeated values are
    // shown in full.
    const bool wasFull = st_->cFull || st_->cFreshArea;
    // A record that asked for a new page starts one unless the page is
    // still empty for this frame.
    if (run_->cNewPage) {
      if (st_->cFreshArea && area_ == 0) {
        run_->cNewPage = 0;
      } else {
        // cNewPage stays set while an end-of-page footing prints; endPage clears it, so the record
        // is placed when the frame resumes.
        return pageEndAt(at, next);
      }
    }
    breakChange_ = false;
    if (g->cVariable) {
      if (PvBreakTblSet(run_, iTpage) != 0) return noMemory(__LINE__);
      breakChange_ = true;
    }
    const int height = FrmGetFloatPlusLine(g, p);
    breakChange_ = false;
    if (height < 0) return -1;
    if (limit_ < line_ + height || height == 0) return notFitting(at, g, false, next);
    part_->cOverflow = 0;
    if (PvBreakTblSet(run_, iTpage) != 0) return noMemory(__LINE__);
    if (fillGroup(p, g, line_) != 0) return -1;
    // Group indication: values that repeat the line above are blanked.
    GrpSupGroupCheck(queue(), cSyuBreak || wasFull);
    // A break shows the repeated values once; later details of the same group blank them again.
    cSyuBreak = 0;
    if (writeGroup(g, fixedGroup(g), line_, height, 0, After::kNextLine) != 0) {
      PvErrLogOutput(run_->pEnvTbl, "FmWritePartition", -1, 0);
      return -1;
    }
    // Paired with GrpSupGroupCheck above, and called only after the write has used the blanked
    // values.
    GrpSupGroupSetBack(queue());
    st_->cFull = 0;
    // Further DETAILs may also want this record, so it is not replaced yet.
    if (iConditionf && detailFollows) return kPlaced;
  }
  // The next record: its control breaks, and whether this frame takes it.
  const int got = readNext();
  if (got != 0) return got;
  run_->cNewPage = run_->cPageBreak;
  if (FrmSetNextPrintFlag() != 0) return -1;
  // The flag is picked up and cleared before splitPrevious, which sets cBunkaif for its own use.
  const bool breaks = cBunkaif != 0;
  cBunkaif = 0;
  // Asked while the items still show the new record; turning them back first would test the wrong
  // one.
  const int r = FrmCheckFrameCondition(frame_);
  if (r < 0) return -1;
  if (r == kBreak || breaks) {
    // The footings show the record before.
    if (splitPrevious() != 0) return -1;
  }
  return r == kBreak ? kBreak : kPlaced;
}

// Prints an end-of-page or end-of-frame heading or footing. It has no way to move on, so a group
// that does not fit ends the run with a message.
int FrameDriver::FrmPrintEHF(Slot at) {
  ExtRec* p = *at;
  int where = 0;
  MedGroup* g = FrmSearchCHF(p->caPartition, &where);
  if (!g) {
    zunerr(512, ZUN_MSG_ERROR, p->caPartition, (*frame_->ppFrame)->caPartition);
    return traced(__LINE__);
  }
  const bool fixed = fixedGroup(g);
  int top = line_;
  int height = 0;
  if (fixed) {
    top = vertical(part_) ? g->wFixedLine : g->wValue[0];
    height = vertical(part_) ? groupHeight(run_, g) : g->wValue[1];
  } else {
    height = FrmGetFloatPlusLine(g, p);
    if (height < 0) return -1;
    if (height == 0) {
      zunerr(ZUN_MSG_FORM_LIBRARY, ZUN_MSG_ERROR, 'I', '0');
      return traced(__LINE__);
    }
  }
  // Compared with the full height rather than limit_, because the space between the two is what
  // FrmGetPrintLineInfo reserved for these footings.
  if (top + height > area()->wWorkHeight) {
    zunerr(516, ZUN_MSG_ERROR, g->caShortName);
    return traced(__LINE__);
  }
  if (fillGroup(p, g, top) != 0 || writeGroup(g, fixed, top, height, 0, After::kBelowFixed) != 0) return -1;
  return kPlaced;
}

int FrameDriver::FrmPrintExtraHead(Slot at) {
  const Slot saved = part_->ppSaved;
  // When the walk will return to a control footing, the items stay on the record before, which
  // that footing still has to show.
  if (!(saved && inFrame(saved) && (*saved)->cKind == PARA_CNTL_FOOT) && splitCurrent() != 0) return -1;
  const int r = FrmPrintEHF(at);
  (*at)->cActive = 0;
  return r;
}

int FrameDriver::FrmPrintExtraFoot(Slot at) {
  (*at)->cActive = 0;
  // The line already stands below the limit, inside the space kept for the footing, so the footing
  // is left out and the page ends without it.
  if (line_ > limit_) return kPlaced;
  if (!cEODflag && splitPrevious() != 0) return -1;
  return FrmPrintEHF(at);
}

// The frame's paragraphs from at: a result of FrmPrintFRAME, or 0 when the
// walk reached the frame's end.
int FrameDriver::walk(Slot* atp) {
  // Each turn handles one active paragraph, and next says where to go on: usually the slot behind,
  // but the print methods may direct it to a footing, a heading or the same paragraph again.
  for (Slot at = *atp; at < end();) {
    ExtRec* p = *at;
    if (!p->cActive) {
      ++at;
      continue;
    }
    int r = 0;
    Slot next = at + 1;
    switch (p->cKind) {
      case PARA_CNTL_HEAD:
      case PARA_CNTL_FOOT: {
        const bool heading = p->cKind == PARA_CNTL_HEAD;
        cPatGrp = heading ? 0 : 1;
        if (heading && splitCurrent() != 0) return -1;
        r = FrmPrintCHF(at, &next);
        if (r < 0) return -1;
        if (r == kPageFull) {
          // The last footing asked for a new page, but nothing remains to fill it, so the walk
          // runs out instead.
          if (!heading && cEODflag && !FrmIsEndFrmDef(at)) {
            ++at;
            continue;
          }
          st_->cFull = 1;
          return kPageFull;
        }
        if (r == kNextArea && FrmNextFrame() != 0) return -1;
        break;
      }
      case PARA_DETAIL: {
        cPatGrp = 0;
        next = nullptr;
        // An ELSE holds when no DETAIL condition of this record held: the
        // first DETAIL of the frame's run starts each record afresh.
        if (at == first() || (*(at - 1))->cKind != PARA_DETAIL) iDEhit = 0;
        r = FrmPrintDE(at, &next);
        switch (r) {
          case kPlaced:
            // A null next means FrmPrintDE printed normally. A slot set there is a footing or a
            // retry and must be kept.
            if (!next) {
              next = at + 1;
              // The record has been taken by one alternative, so the remaining DETAILs of the run
              // are passed over.
              if (!iConditionf)
                while (next < end() && (*next)->cKind == PARA_DETAIL) ++next;
            }
            break;
          case kEndOfData:
            next = at + 1;
            cEODflag = 1;
            st_->cWaiting = 0;
            // All control footings become due at the end of the data, "$EOD" included, and
            // everything else is switched off. The walk then reaches those behind this DETAIL.
            for (ExtRec** s = run_->ppExtTbl; *s; ++s) (*s)->cActive = (*s)->cKind == PARA_CNTL_FOOT;
            break;
          case kConditionFalse:
            next = at + 1;
            if (iConditionf) {
              iDEhit = 0;
            } else if (!(next < end() && (*next)->cKind == PARA_DETAIL)) {
              zunerr(511, ZUN_MSG_ERROR, (*frame_->ppFrame)->caPartition);
              return traced(__LINE__);
            }
            break;
          case kPageFull:
            st_->cFull = 1;
            // The page's BODY and FOOT belong to the records already printed, not to the one that
            // found no room.
            if (splitPrevious() != 0) return -1;
            return kPageFull;
          case kNextArea:
            if (FrmNextFrame() != 0) return -1;
            if (!next) next = at;
            break;
          case kBreak:
            next = at + 1;
            st_->cRestart = st_->cFull = 1;
            part_->cOverflow = 0;
            // The record belongs to another frame, so this one closes with its control footings.
            // "$EOD" is left out because the data goes on.
            for (ExtRec** s = run_->ppExtTbl; *s; ++s)
              (*s)->cActive = (*s)->cKind == PARA_CNTL_FOOT && std::strcmp((*s)->caName, "$EOD") != 0;
            break;
          default:
            return -1;
        }
        break;
      }
      case PARA_EXTRA_HEAD:
      case PARA_EOF_HEAD:
        cPatGrp = 0;
        if (FrmPrintExtraHead(at) != 0) return -1;
        // Back to the paragraph that was interrupted. The slot is cleared so that a later heading
        // does not return to it again.
        next = part_->ppSaved && inFrame(part_->ppSaved) ? part_->ppSaved : at + 1;
        part_->ppSaved = nullptr;
        break;
      case PARA_EXTRA_FOOT:
      case PARA_EOF_FOOT: {
        cPatGrp = 1;
        r = FrmPrintExtraFoot(at);
        if (r < 0) return -1;
        if (r == kPageFull) return kPageFull;
        const Slot saved = part_->ppSaved && inFrame(part_->ppSaved) ? part_->ppSaved : at + 1;
        // An end-of-frame footing leads to the next area within the same page; in the last area it
        // ends the page like an end-of-page footing.
        if (p->cKind == PARA_EOF_FOOT && hasNextArea()) {
          if (FrmNextFrame() != 0) return -1;
          if (part_->ppEofHead) {
            (*part_->ppEofHead)->cActive = 1;
            next = part_->ppEofHead;
          } else {
            next = saved;
            part_->ppSaved = nullptr;
          }
          break;
        }
        if (part_->ppEopHead) {
          (*part_->ppEopHead)->cActive = 1;
          part_->ppResume = part_->ppEopHead;
        } else {
          Slot resume = saved;
          // Alternatives have to be tested from the top of their run; resuming in the middle would
          // skip conditions that come first.
          if (!iConditionf && (*resume)->cKind == PARA_DETAIL) resume = firstDetailOf(resume);
          part_->ppResume = resume;
        }
        st_->cFull = 1;
        return kPageFull;
      }
      default:
        break;
    }
    at = next;
  }
  return 0;
}

// Runs a frame on the current page until the page is full, the data ends or another frame must
// take over. It begins in the first area, either at the partition's resume slot or from the start.
int FrameDriver::FrmPrintFRAME(FrameEntry* frame) {
  frame_ = frame;
  part_ = frame->pPart;
  st_->cWaiting = st_->cFreshArea = 1;
  line_ = 0;
  run_->iLinesAfter = 0;
  area_ = 0;
  if (part_->iAreas == 0) return internalError(__LINE__);
  limit_ = area()->wLineLimit;
  Slot at = part_->ppResume;
  // Used once; a stale slot would otherwise make a later page resume at the wrong paragraph.
  part_->ppResume = nullptr;
  const bool restart = st_->cRestart || !at || !inFrame(at);
  st_->cRestart = 0;
  if (restart) {
    InitPrintFirstState();
    at = first();
  } else if ((*at)->cKind == PARA_DETAIL && !iConditionf) {
    at = firstDetailOf(at);
  }
  for (;;) {
    const int r = walk(&at);
    if (r != 0) return r;
    if (cEODflag) {
      st_->cWaiting = 0;
      return kEndOfData;
    }
    if (st_->cRestart) {
      part_->ppResume = nullptr;
      // The closing footings showed the record before, while framePhase now tests the frame
      // conditions against the record in hand.
      if (splitCurrent() != 0) return -1;
      return kBreak;
    }
    // A complete walk has dealt with one record and read the next, and FrmSetNextPrintFlag has
    // marked what is due, so the paragraphs start over.
    at = first();
  }
}

int FrameDriver::framePhase() {
  if (!run_->ppFrameTbl || !run_->ppFrameTbl[0]) {
    // Without frames each page shows the next record.
    const int got = readNext();
    if (got < 0) return -1;
    if (got == kEndOfData) {
      runEnds_ = true;
      return 0;
    }
    return splitPrevious();
  }
  for (;;) {
    FrameEntry* chosen = nullptr;
    for (FrameEntry** f = run_->ppFrameTbl; *f && !chosen; ++f) {
      const int r = FrmCheckFrameCondition(*f);
      if (r < 0) return -1;
      if (r == 0) chosen = *f;
    }
    if (!chosen) {
      // No frame takes the record: the next one.
      const int got = readNext();
      if (got < 0) return -1;
      if (got == kEndOfData) {
        runEnds_ = true;
        return 0;
      }
      // A page request on a record that no frame takes is not lost; it stays pending for the next
      // record that prints.
      if (run_->cPageBreak) run_->cNewPage = 1;
      st_->cWaiting = 1;
      if (FrmSetNextPrintFlag() != 0) return -1;
      cBunkaif = 0;
      continue;
    }
    if (chosen != previous_) {
      // The resume slot and overflow mark come from the frame's earlier use and mean nothing after
      // another frame has run.
      st_->cRestart = 1;
      chosen->pPart->cOverflow = 0;
      chosen->pPart->ppResume = nullptr;
      previous_ = chosen;
    }
    // A frame that ended with a break does not run twice on a page. If records go to frames A, B
    // and A again, the second A closes the page and starts on the next one.
    if (chosen->cDone) {
      if (!cEODflag && splitPrevious() != 0) return -1;
      return 0;
    }
    const int r = FrmPrintFRAME(chosen);
    if (r == kPageFull) {
      if (!cEODflag && splitPrevious() != 0) return -1;
      return 0;
    }
    if (r == kBreak) {
      chosen->cDone = 1;
      continue;
    }
    if (r == kEndOfData) {
      runEnds_ = true;
      return 0;
    }
    return -1;
  }
}

// The BODY is filled and written after the frames, at position 0. The record buffer is copied even
// when the page is not written.
int FrameDriver::FrmPrintBODY() {
  MedGroup* g = PvFindPartition(run_, "BODY");
  if (!g) return internalError(__LINE__);
  if (fillGroup(*run_->ppBody, g, 0) != 0) return -1;
  std::memcpy(run_->pRecBuf[1], run_->pRecBuf[0], run_->wRecLen);
  if (!writes()) return 0;
  char name[8] = {};
  std::memcpy(name, g->caName, 6);
  if (ps_write_partition(run_->pSession, name, 0, 0, PvOutputRecord(run_, run_->pRecBuf[1])) != 0) {
    PvErrLogOutput(run_->pEnvTbl, "FmWritePartition", -1, 0);
    return formLibraryFailure(run_, "ps_write_partition");
  }
  return 0;
}

// Step 2.5: the next page, unless the run ends. 1 the page range ended.
int FrameDriver::endPage() {
  // cDone holds for one page only, so the frames become available again here.
  for (FrameEntry** f = run_->ppFrameTbl; f && *f; ++f) (*f)->cDone = 0;
  run_->cNewPage = 0;
  ++page_;
  ++inDivision_;
  // Pages of a pass with iTpage set are not added to the job's total.
  if (!counting()) ++run_->pEnvTbl->iJobPages;
  ++run_->iRunPage;
  PvBreakPageCount(run_);
  if (PvPageRangeStep()) return 1;
  if (writes() && !iPgeRetf && ps_control_printer(run_->pSession, 0, 0, nullptr) != 0)
    return formLibraryFailure(run_, "ps_control_printer");
  // iPgeRetf suppresses the page change for a single page and is cleared after use.
  iPgeRetf = 0;
  ZunWinGetmsg();
  return 0;
}

int FrameDriver::page() {
  cPatGrp = 1;
  // A waiting record supplies the HEAD's values. Otherwise the page continues with what the last
  // one left, and the items stay as they are.
  if (st_->cWaiting) {
    cPatGrp = 0;
    if (splitCurrent() != 0) return -1;
  }
  int line = 0;
  if (run_->ppPageHead && *run_->ppPageHead && PrintPHF(run_, &page_, &inDivision_, &line, *run_->ppPageHead) != 0)
    return -1;
  // The frames run before the BODY and FOOT, which therefore see the items and totals as the last
  // printed record left them.
  if (framePhase() != 0) return -1;
  cPatGrp = 1;
  if (FrmPrintBODY() != 0) return -1;
  if (run_->ppPageFoot && *run_->ppPageFoot && PrintPHF(run_, &page_, &inDivision_, &line, *run_->ppPageFoot) != 0)
    return -1;
  return 0;
}

int FrameDriver::drive() {
  if (setUp() != 0) return -1;
  for (;;) {
    if (page() != 0) return -1;
    if (runEnds_) break;
    const int r = endPage();
    // Either -1 for a failure or 1 when the page range is finished; both end the run without
    // PvEndOfRun.
    if (r != 0) return r;
  }
  // The last page skips endPage, so its step through the page range is made here.
  if (PvPageRangeStep()) return 1;
  if (cWeb && iWebStartPage >= 0) iWebEndPage = page_;
  return PvEndOfRun(run_, page_, true);
}

}  // namespace

int InitFrameTable(ZunRunTbl* run) {
  FrameTableBuilder builder(run);
  return builder.build();
}

// The height to keep free for an extra footing. A fixed footing, or none, reserves nothing. With a
// line unit of 10, one line before, one after and height 30 the result is 10 * 1 + 30 = 40.
int FrmGetExstraCFWidth(const ZunRunTbl* run, const MedPart* part, ExtRec* const* footing) {
  if (!footing || !*footing) return 0;
  const MedGroup* g = PvFindPartition(run, (*footing)->caPartition);
  if (!g || fixedGroup(g)) return 0;
  if (!vertical(part)) return g->wValue[1];
  return PvLineUnit(run) * (lowBits(g->cAttr2) + lowBits(g->cAttr1) - 1) + g->wHeight;
}

// Works out, for each area of each frame, how far floating groups may go (wLineLimit) and the full
// usable height (wWorkHeight).
int FrmGetPrintLineInfo(ZunRunTbl* run) {
  for (FrameEntry** f = run->ppFrameTbl; f && *f; ++f) {
    MedPart* part = (*f)->pPart;
    const int eof = FrmGetExstraCFWidth(run, part, part->ppEofFoot);
    const int eop = FrmGetExstraCFWidth(run, part, part->ppEopFoot);
    // The same space serves either footing, so the larger of the two is enough.
    const int reserve = std::max(eof, eop);
    for (int a = 0; a < part->iAreas; ++a) {
      MedArea* area = part->pAreas[a];
      const int height = vertical(part) ? area->wValue[2] : area->wValue[3];
      // A footing as high as the area would leave no line for details.
      if (reserve > 0 && reserve >= height) {
        ExtRec* const* footing = eof >= eop ? part->ppEofFoot : part->ppEopFoot;
        zunerr(516, ZUN_MSG_ERROR, (*footing)->caPartition);
        return traced(__LINE__);
      }
      int lowest = height;
      for (MedGroup** g = area->ppGroups; g && *g; ++g) {
        // Only fixed groups whose short name starts with "CF" lower the limit; floating text has
        // to stop above the highest of them.
        if (!fixedGroup(*g) || (*g)->caShortName[0] != 'C' || (*g)->caShortName[1] != 'F') continue;
        const int start = vertical(part) ? (*g)->wFixedLine : (*g)->wValue[0];
        const int h = vertical(part) ? groupHeight(run, *g) : (*g)->wValue[1];
        if (start + h > height) {
          zunerr(516, ZUN_MSG_ERROR, (*g)->caShortName);
          return traced(__LINE__);
        }
        lowest = std::min(lowest, start);
      }
      // With height 600, a reserve of 40 and a fixed footing at 500, the limit is min(560, 500) =
      // 500.
      area->wLineLimit = WORD(std::min(height - reserve, lowest));
      area->wWorkHeight = WORD(height);
    }
  }
  return 0;
}

bool FrmIsExistDefDE(const ZunRunTbl*, const FrameEntry* frame) {
  // Starts at 1 because slot 0 is the FRAME paragraph.
  for (int i = 1; i <= frame->iParagraphs; ++i)
    if (frame->ppFrame[i]->cKind == PARA_DETAIL) return true;
  return false;
}

// Releases the entries, their partitions' queues and the table; the partitions themselves stay. A
// null table is accepted, and clearing the pointer at the end allows a second call.
void FrmFreeFrameTable(ZunRunTbl* run) {
  if (!run->ppFrameTbl) return;
  for (FrameEntry** f = run->ppFrameTbl; *f; ++f) {
    if (MedPart* part = (*f)->pPart; part && part->pGrpQueue) {
      // The queue's elements go before the queue itself, and the cleared pointer makes later
      // lookups fall back to the run's queue.
      GrpSupQueAllDel(part->pGrpQueue);
      Pvfrfree(part->pGrpQueue);
      part->pGrpQueue = nullptr;
    }
    Pvfrfree(*f);
  }
  Pvfrfree(run->ppFrameTbl);
  run->ppFrameTbl = nullptr;
}

// InitFrameTable has to run first for scripts with frames, as the driver only reads the table. The
// result is 1 when the page range ends the run, -1 on failure, and otherwise what PvEndOfRun
// returns.
int ZunFrame(ZunRunTbl* run) {
  FrameDriver driver(run);
  return driver.drive();
}
