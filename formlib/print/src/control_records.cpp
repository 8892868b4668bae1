// Control records ("CT" in the feedback area): paper feeding on printers
// with a sheet inserter, page and block breaks, page-number settings, the
// overlays and print attributes of the next pages, PDF bookmarks, a free
// ruled line, and the hand-over to group sums and XML output.
#include <algorithm>
#include <cstring>
#include <vector>

#include "code_conversion.h"
#include "device_commands.h"
#include "form_cache.h"
#include "writer.h"

namespace {

// Names the entry routine in traces, and also stands for the helpers below that have no trace name
// of their own.
constexpr const char* kRoutine = "mpcwr011_ctwt";

// The verb codes the writer acts on.
enum Verb : BYTE {
  // The numeric order matters: mpcwr300_ctchk tests the range kInsert to kUnload2, changesForm the
  // range kInsert to kAdvance, and attributeVerb turns a code's distance from kPaper into a bit
  // number. A new code must not be put inside these ranges unless it is meant to be treated alike.
  kInsert = 1, kBin = 2, kAutoInsert = 3, kReset = 4, kLoadFirst = 5, kLoadSecond = 6, kUnloadSecond = 7,
  kUnload1 = 8, kUnload2 = 9, kPage = 10, kAdvance = 11, kUserForm = 12, kUserFormDelete = 13, kPageNumber = 16,
  kNupStart = 17, kPageRange = 18, kCancel = 19, kBlock = 20, kBlockNumber = 21, kOverlays = 22, kXmlMemory = 23,
  kXmlInfo = 24, kXmlFile = 25, kPaper = 64, kOrientation = 65, kSource = 66, kCopies = 67, kDuplex = 68,
  kScale = 69, kOrigin = 70, kBindingEdge = 71, kBindingWidth = 72, kCheck = 80, kBookmark = 81, kFreeLine = 82,
  kGroupStart = 83, kGroupBreak = 84,
};

// Sets the status word before the trace entry is written and returns -1, so a caller can end with
// "return fail(...)".
int fail(MpStatusContext* s, DWORD word, const char* routine) {
  mpStatus(s, word);
  MP_TRACE(s, routine, nullptr, 0);
  return -1;
}

// Unlike fail, this leaves the status word as the callee left it and adds a trace entry with the
// callee's name.
int calleeFailed(MpStatusContext* s, const char* routine, const char* callee) {
  MP_TRACE(s, routine, callee, 0);
  return -1;
}


// The low four bits of sheetState hold 0 for no sheet, 1 after kLoadFirst and 2 after kLoadSecond.
// The upper bits belong to others and are kept when these change.
bool sheetLoaded(const MpOutput* o) { return (o->sheetState & 0x0F) != 0; }
bool canInsert(const PRINF* p) { return p->capabilities & MP_CAP_SHEET_INSERT; }
// A paperHandling other than 1 is enough by itself; with 1 the capability bit decides.
bool canAutoInsert(const PRINF* p) { return p->paperHandling != 1 || (p->capabilities & MP_CAP_AUTO_INSERT); }

// Merge control and the end-of-page control, as the verbs that end a page
// run them.
int mergeAndEndPage(MpStatusContext* s, MpOutput* o, const char* routine) {
  // The merge must come first, since the page control runs and empties the command buffer. If the
  // merge fails, the page is not ended.
  if (Mpccm_MergeCtl(s, o) < 0) return calleeFailed(s, routine, "Mpccm_MergeCtl");
  if (mpccm237_pgctl(s, o) < 0) return calleeFailed(s, routine, "mpccm237_pgctl");
  return 0;
}

// The device mode and second setting of the environment decide which
// verbs the output takes: sheet control needs device mode 1, and "CAN " is
// refused in it.
int mpcwr300_ctchk(MpStatusContext* s, const MpOutput* o) {
  const DolpEnvRecord* env = o->environment;
  const BYTE code = o->request.verbCode;
  // Codes 1 to 9 pass with deviceMode 1 and a secondDeviceSetting other than 1. kPage (10) and
  // kAdvance (11) lie outside the range and are not held back here.
  if (code >= kInsert && code <= kUnload2 && (env->deviceMode != 1 || env->secondDeviceSetting == 1))
    return fail(s, MpStatusWord('6', '4', 0x90, 0x30), "mpcwr300_ctchk");
  if (code == kCancel && env->deviceMode == 1) return fail(s, MpStatusWord('7', 'A', 0x90, 0x30), "mpcwr300_ctchk");
  return 0;
}

// Chooses the control mode that the load, unload, advance and page verbs test later: 0 after a
// reset, 1 or 2 for insertion, 3 for automatic insertion, 4 for the bin. A refused verb leaves the
// former mode in place.
int mpcwr301_ctmd(MpStatusContext* s, MpOutput* o) {
  const char* routine = "mpcwr301_ctmd";
  const BYTE code = o->request.verbCode;
  // The mode may not change between a load and its unload, because mpcwr303_ctuld judges the
  // loaded sheet by the mode. A reset gets its own status word here.
  if (sheetLoaded(o))
    return fail(s, code == kReset ? MpStatusWord('7', '6', 0x90, 0x30) : MpStatusWord('6', '7', 0x90, 0x30), routine);
  const DWORD refused = MpStatusWord('6', '6', 0x90, 0x40);
  switch (code) {
    case kInsert:
      // With no medium, or one without the insert mark, mode 2 is taken without asking the
      // printer. A marked form needs a printer that can insert sheets and then gets mode 1, in
      // which mpcwr302_ctld does not end the open page first.
      if (!o->media || !(o->media->constants.formFlags & MP_FORM_INSERT_MARK))
        o->controlMode = 2;
      else if (canInsert(o->printer))
        o->controlMode = 1;
      else
        return fail(s, refused, routine);
      return 0;
    case kBin:
      o->controlMode = 4;
      return 0;
    case kAutoInsert:
      if (!canAutoInsert(o->printer)) return fail(s, refused, routine);
      o->controlMode = 3;
      return 0;
    default:
      o->controlMode = 0;
      return 0;
  }
}

// Loads a sheet in mode 1, 2 or 4. The order is mode, sheet state, open page, printer, so the
// checks on mode and sheet fail before anything is printed.
int mpcwr302_ctld(MpStatusContext* s, MpOutput* o) {
  const char* routine = "mpcwr302_ctld";
  const bool first = o->request.verbCode == kLoadFirst;
  if (o->controlMode == 0 || o->controlMode == 3) return fail(s, MpStatusWord('6', '9', 0x90, 0x30), routine);
  if (sheetLoaded(o)) return fail(s, MpStatusWord('7', '0', 0x90, 0x30), routine);
  // An open page belongs to the paper before this sheet, so it is merged and ended first. In mode
  // 1 the page stays open across the load.
  if (!o->pageEnded && o->controlMode != 1 && mergeAndEndPage(s, o, routine) < 0) return -1;
  const WORD state = first ? 1 : 2;
  // With paperHandling 3 there is neither a capability test nor an insert call; the load is just
  // recorded in sheetState.
  if (o->printer->paperHandling != 3) {
    // The second position accepts either capability, the first needs automatic insertion. With
    // paperHandling 1 and just MP_CAP_SHEET_INSERT, kLoadSecond goes through and kLoadFirst fails
    // with "66".
    const bool able = canAutoInsert(o->printer) || (!first && canInsert(o->printer));
    if (!able) return fail(s, MpStatusWord('6', '6', 0x90, 0x40), routine);
    if (mpccm232_csins(s, o) < 0) return calleeFailed(s, routine, "mpccm232_csins");
  }
  // Recorded after the insertion has succeeded, so a failed load leaves no sheet marked as loaded.
  o->sheetState = WORD((o->sheetState & ~0x0F) | state);
  return 0;
}

// Takes the sheet out again; it needs the same modes as the load and a loaded sheet.
int mpcwr303_ctuld(MpStatusContext* s, MpOutput* o) {
  const char* routine = "mpcwr303_ctuld";
  if (o->controlMode == 0 || o->controlMode == 3) return fail(s, MpStatusWord('7', '3', 0x90, 0x30), routine);
  if (!sheetLoaded(o)) return fail(s, MpStatusWord('7', '4', 0x90, 0x30), routine);
  // kUnloadSecond insists on state 2, while kUnload1 and kUnload2 accept a sheet from either
  // position.
  if (o->request.verbCode == kUnloadSecond && (o->sheetState & 0x0F) != 2)
    return fail(s, MpStatusWord('7', '5', 0x90, 0x30), routine);
  // With paperHandling 3 the sheet leaves by an ordinary page skip, so an open page must be ended
  // before it. Otherwise mpccm233_csejc does the work and the page is not ended here.
  if (o->printer->paperHandling == 3) {
    if (!o->pageEnded && mergeAndEndPage(s, o, routine) < 0) return -1;
    if (mpccm231_pgskp(s, o) < 0) return calleeFailed(s, routine, "mpccm231_pgskp");
  } else if (mpccm233_csejc(s, o) < 0) {
    return calleeFailed(s, routine, "mpccm233_csejc");
  }
  // Cleared last: after a failed eject the sheet still counts as loaded, and the unload can be
  // asked for again.
  o->sheetState = WORD(o->sheetState & ~0x0F);
  return 0;
}

// "LVP ": the paper advances by lines of the environment's advance pitch.
int mpcwr304_ctlvp(MpStatusContext* s, MpOutput* o) {
  const char* routine = "mpcwr304_ctlvp";
  if (!sheetLoaded(o)) return fail(s, MpStatusWord('7', '2', 0x90, 0x30), routine);
  const WORD perInch = o->environment->advanceLinesPerInch;
  // The pitch is in 1/7200 inch, with the remainder dropped. Eight lines per inch give 900; a
  // setting of 0 gives 1200, the same as six lines per inch.
  const LONG pitch = perInch ? 7200 / perInch : 1200;
  const bool marked = o->controlMode == 1;
  // In mode 1 command 78 brackets the move, with value 1 before it and 0 after it.
  if (marked && mpcCmdValue(s, o, 78, 1) < 0) return calleeFailed(s, routine, "mpcCmdValue");
  if (mpcCmdValue(s, o, 97, pitch) < 0) return calleeFailed(s, routine, "mpcCmdValue");
  // The advance is added to the position kept in the output, because command 20 takes an absolute
  // position and not a distance. Three lines at pitch 1200 move verticalPosition from 2400 to
  // 6000.
  o->verticalPosition += pitch * LONG(o->lineControlCount);
  if (mpcCmdValue(s, o, 20, o->verticalPosition) < 0) return calleeFailed(s, routine, "mpcCmdValue");
  if (marked && mpcCmdValue(s, o, 78, 0) < 0) return calleeFailed(s, routine, "mpcCmdValue");
  if (mpccm234_stmwt(s, o) < 0) return calleeFailed(s, routine, "mpccm234_stmwt");
  if (mpccm235_ioctl(s, o, 5) < 0) return calleeFailed(s, routine, "mpccm235_ioctl");
  return 0;
}

// Ends the page and breaks the sheet; blockBreak also comes here after the last block, so the mode
// test holds for it too.
int mpcwr305_ctpg(MpStatusContext* s, MpOutput* o) {
  const char* routine = "mpcwr305_ctpg";
  // Modes 2, 3 and 4 refuse a page break; there the load and unload verbs govern the paper.
  if (o->controlMode > 1) return fail(s, MpStatusWord('8', '3', 0x90, 0x30), routine);
  if (mergeAndEndPage(s, o, routine) < 0) return -1;
  if (mpcNupSheetBreak(s, o) < 0) return calleeFailed(s, routine, "mpccm231_pgskp");
  o->stateFlags |= 0x08;  // the form is drawn again on the new page
  // A bookmark count that is still non-zero once the page has been ended is an error, except in
  // check mode. The break itself has been done by then.
  if (!o->checkMode && o->device->bookmark.count != 0)
    return fail(s, MpStatusWord('9', 'S', 0x91, 0x30), routine);
  return 0;
}

// Blocks (the page parts of a repeated-block form) stand side by side; a
// frame form's areas follow each other on the page.
bool inLastBlock(const MpOutput* o) {
  // With frames, the last one is the one without a successor. Otherwise partitionIndex counts from
  // 1, and 0 means that no block is in use, which counts as the last: index 2 of 3 gives false,
  // index 3 of 3 true.
  if (o->currentFrame) return !o->currentFrame->next;
  return o->partitionIndex == 0 || o->partitionIndex >= o->partitionCount;
}

// Moves to the next block, or to a new page when there is none left on this one.
int blockBreak(MpStatusContext* s, MpOutput* o) {
  if (inLastBlock(o)) return mpcwr305_ctpg(s, o);
  if (mergeAndEndPage(s, o, kRoutine) < 0) return -1;
  if (Mpccm_SkipBlock(s, o, 0) < 0) return calleeFailed(s, kRoutine, "Mpccm_SkipBlock");
  return 0;
}

// Moves to the block whose number is in lineControlCount, counted from 1, forwards or backwards on
// the same page.
int goToBlock(MpStatusContext* s, MpOutput* o) {
  const DWORD n = o->lineControlCount;
  const PMedConst* c = o->media ? &o->media->constants : nullptr;
  // A request that cannot be met, or that names the current block, is not an error: it returns 0
  // and changes nothing. The bound on n also keeps the sum over pageParts below within the blocks
  // in use.
  if (n == 0 || o->partitionIndex == 0 || n == o->partitionIndex || n > o->partitionCount || !c || !c->pageParts)
    return 0;
  // The page control runs the pending commands here, while originX still belongs to the old block.
  // Horizontal positions are added to originX when a command runs, so moving the origin earlier
  // would shift output already written for the old block.
  if (mergeAndEndPage(s, o, kRoutine) < 0) return -1;
  if (mpccm234_stmwt(s, o) < 0) return calleeFailed(s, kRoutine, "mpccm234_stmwt");
  MpDeviceHead* b = o->deviceBlock;
  // In block 1 originX is not yet shifted, so this is the moment to keep it. Later moves start
  // from the saved value and do not add up offsets from block to block.
  if (o->partitionIndex == 1) o->savedLeftOrigin = b->originX;
  LONG offset = 0;
  // Adds width and gap of the blocks before the target. With widths of 2000 and gaps of 100, n = 3
  // gives 2000 + 100 + 2000 + 100 = 4200; n = 1 gives 0 and returns to the saved origin.
  for (DWORD i = 1; i < n; ++i) offset += c->pageParts[i - 1].width + c->pageParts[i - 1].gap;
  b->originX = o->savedLeftOrigin + offset;
  // Command 3 is the carriage return, which takes the horizontal position to the new origin when
  // it is run.
  if (mpcCmdBare(s, o, 3) < 0) return calleeFailed(s, kRoutine, "mpcCmdBare");
  o->partitionIndex = WORD(n);
  // The blocks stand side by side, so the new one starts again at the top.
  o->verticalPosition = 0;
  return 0;
}

// "COVL": the overlays of the next pages. Names are copied within their
// 520-byte slots and always terminated.
int mpcwr313_ovlchg(MpStatusContext* s, MpOutput* o, MpFeedbackArea* f, const BYTE* record) {
  const char* routine = "mpcwr313_ovlchg";
  // Bit 0x01 says that new overlays are wanted. It is cleared first and comes back just for a
  // record with a usable first name.
  o->overlayChangeFlags &= BYTE(~0x01);
  // The change is for the next page, so a page that already has a position or content is skipped
  // before the names are replaced.
  if ((o->verticalPosition != 0 || o->pageHasContent) && mpccm231_pgskp(s, o) < 0)
    return calleeFailed(s, routine, "mpccm231_pgskp");
  char* first = reinterpret_cast<char*>(o->overlayRecord + 8);
  if (record) {
    const WORD count = mpLe16(record);
    // Checked before the stored record is cleared. Sixteen names end at 8 + 16 * 520 = 8328 bytes,
    // the length wholeRecord provides for a short record.
    if (count > 16) return fail(s, MpStatusWord('2', '6', 0x48, 0x30), routine);
    std::memset(o->overlayRecord, 0, MP_OVERLAY_RECORD_SIZE);
    const WORD nameLength = 520;
    // The stored record starts with the count and the slot length of 520; the names begin at
    // offset 8.
    std::memcpy(o->overlayRecord, &count, 2);
    std::memcpy(o->overlayRecord + 2, &nameLength, 2);
    for (WORD i = 0; i < count; ++i) {
      const char* name = reinterpret_cast<const char*>(record + 8 + i * 520);
      // At most 519 bytes are copied into a slot just set to zero, so its last byte stays zero
      // even when the caller's name fills all 520.
      std::memcpy(o->overlayRecord + 8 + i * 520, name, strnlen(name, 519));
    }
    // Looks at the caller's slot as it came, before the trimming below: 520 blanks mean no
    // overlay.
    const bool allBlank = std::all_of(record + 8, record + 8 + 520, [](BYTE b) { return b == ' '; });
    if (count > 0 && first[0] && !allBlank) o->overlayChangeFlags |= 0x01;
    // Trailing blanks go from the first name alone, so "A  " becomes "A"; the other slots keep
    // theirs.
    for (size_t n = std::strlen(first); n > 0 && first[n - 1] == ' '; --n) first[n - 1] = 0;
  } else {
    // Without a record the first name is emptied and the flag stays clear; the rest of the stored
    // record is not touched.
    first[0] = 0;
  }
  // The page now counts as used, so while this stays set a further overlay change begins with a
  // page skip.
  o->pageHasContent = 1;
  mpcAnswer(o, f, 0);
  return 0;
}

// "PRCT": two switches and the first and last page in four digits each.
int pageRange(MpStatusContext* s, MpOutput* o, const BYTE* record) {
  if (!record) return fail(s, MpStatusWord('2', '6', 0x49, 0x30), kRoutine);
  // A switch byte other than 0 or 1 keeps the value set before.
  for (int i = 0; i < 2; ++i)
    if (record[i] <= 1) o->pageRange.switches[i] = record[i];
  BYTE digits[16] = {};
  LONG length = 0;
  int error = 0;
  // The eight digits are converted to the system code first. If that fails or does not give
  // exactly eight bytes, the bytes are taken as they stand.
  if (!mpfcd_RecToSysBuf(o, 2, record + 24, 8, digits, sizeof digits, &length, s, &error) || length != 8)
    std::memcpy(digits, record + 24, 8);
  // Reads four digits, "0012" giving 12. One character that is no digit makes the whole number -1,
  // which none of the tests below accepts, so that end of the range stays as it was.
  auto number = [&](int at) {
    int v = 0;
    for (int i = 0; i < 4; ++i) {
      if (digits[at + i] < '0' || digits[at + i] > '9') return -1;
      v = v * 10 + (digits[at + i] - '0');
    }
    return v;
  };
  const int firstPage = number(0), lastPage = number(4);
  // Zero means the outer limit, 1 for the first page and 999 for the last. Numbers above 999 are
  // ignored like unreadable ones.
  if (firstPage == 0) o->pageRange.first = 1;
  if (firstPage >= 1 && firstPage <= 999) o->pageRange.first = WORD(firstPage);
  if (lastPage == 0) o->pageRange.last = 999;
  if (lastPage >= 1 && lastPage <= 999) o->pageRange.last = WORD(lastPage);
  // Compared after both ends are settled, as one may come from an earlier record. With a stored
  // last page of 5 and a new first page of 10, the range falls back to 1 to 999.
  if (o->pageRange.last < o->pageRange.first) {
    o->pageRange.first = 1;
    o->pageRange.last = 999;
  }
  return 0;
}

// A length of the record in 1/1440 inch as stored (1/7200 inch), held
// below 5,000,000.
LONG limited(LONG value) { return DWORD(value) >= 1000000u ? 4999995 : value * 5; }

// The print attribute verbs: one bit of the change block each, with their
// values; the next page's merge applies them.
int attributeVerb(MpOutput* o, const BYTE* r) {
  MpAttributeChange& a = o->attributeChange;
  const BYTE code = o->request.verbCode;
  // kPaper gets bit 0, kDuplex (68) bit 4, kBindingWidth (72) bit 8.
  const WORD bit = WORD(1u << (code - kPaper));
  // Two blanks withdraw a change asked for earlier, though its values stay stored. kCopies is left
  // out because its record decides, with a count of 0 as the withdrawal.
  if (mpQualifierIs(o, "  ") && code != kCopies) {
    a.flags &= WORD(~bit);
    return 0;
  }
  struct Named {
    const char* two;
    WORD value;
  };
  // Finds the qualifier in a table; without a match the output value is untouched and the caller
  // tries other qualifiers or gives up.
  auto lookUp = [&](std::initializer_list<Named> table, WORD* out) {
    for (const Named& n : table)
      if (mpQualifierIs(o, n.two)) {
        *out = n.value;
        return true;
      }
    return false;
  };
  WORD v = 0;
  switch (code) {
    case kPaper:
      if (lookUp({{"A2", 2}, {"A3", 3}, {"A4", 4}, {"A5", 5}, {"A6", 6}, {"B3", 19}, {"B4", 20}, {"B5", 21}, {"B6", 22},
                  {"PS", 32}, {"LT", 33}, {"LG", 128}, {"SY", 0}},
                 &v)) {
        a.paperCode = BYTE(v);
      } else if (mpQualifierIs(o, "NA")) {
        a.paperCode = 255;
        if (r) std::memcpy(a.paperName, r + 8, sizeof a.paperName - 1);
      } else if (mpQualifierIs(o, "US")) {
        a.paperCode = 255;
        if (r) {
          // The record's sizes times 5 in the attribute's units, held within
          // the 32-bit range, as a record may give any number.
          const auto tenths = [](LONG v) { return LONG(std::clamp<int64_t>(int64_t(v) * 5, INT32_MIN, INT32_MAX)); };
          a.paperWidth = tenths(mpLe32(r));
          a.paperHeight = tenths(mpLe32(r + 4));
        }
      } else {
        // An unknown qualifier is not an error. Returning before the flag is set leaves an earlier
        // request for the paper in force.
        return 0;
      }
      break;
    case kOrientation:
      if (!lookUp({{"PO", 1}, {"LA", 2}, {"SY", 0}}, &v)) return 0;
      a.orientation = BYTE(v);
      break;
    case kSource:
      if (lookUp({{"CF", 4}, {"01", 1}, {"02", 2}, {"03", 6}, {"04", 7}, {"MA", 3}, {"SY", 16}, {"AT", 255}}, &v)) {
        a.source = BYTE(v);
      } else if (mpQualifierIs(o, "NA")) {
        a.source = 240;
        if (r) std::memcpy(a.sourceName, r + 8, sizeof a.sourceName - 1);
      } else {
        return 0;
      }
      break;
    case kCopies:
      if (!r) return 0;
      if (mpLe16(r) == 0) {
        a.flags &= WORD(~bit);
        return 0;
      }
      // Held at 999; zero has been dealt with above.
      a.copies = std::min<WORD>(mpLe16(r), 999);
      break;
    case kDuplex:
      if (!lookUp({{"F ", 513}, {"B ", 514}, {"N ", 256}}, &v)) return 0;
      a.duplex = v;
      // Set for both two-sided settings; "N " does not clear it.
      if (v != 256) a.duplexGiven = 1;
      break;
    case kScale:
      if (mpQualifierIs(o, "N ")) {
        a.scaling = 0;
      } else if (mpQualifierIs(o, "Y ")) {
        a.scaling = 1;
        if (r) {
          a.scalePercent = std::min<WORD>(mpLe16(r), 9999);
          // Fitting to a size applies when no percentage is given: percent 0 and 'N' in byte 2
          // turn it on, while 80 percent leaves it off whatever byte 2 says.
          a.fitting = a.scalePercent == 0 && r[2] == 'N';
          a.secondFit = r[3] == 'N';
          // The limit is tested on the unsigned value, so 1440 becomes 7200, while 1,000,000 and
          // negative numbers become 4999995. A zero in either size turns fitting off again.
          a.fitWidth = limited(mpLe32(r + 4));
          a.fitHeight = limited(mpLe32(r + 8));
          if (a.fitWidth == 0 || a.fitHeight == 0) a.fitting = 0;
        }
      } else {
        return 0;
      }
      break;
    case kOrigin:
      if (!mpQualifierIs(o, "Y ")) return 0;
      // Without a record the flag below is still set, and the origin stored earlier applies.
      if (r) {
        a.originX = limited(mpLe32(r));
        a.originY = limited(mpLe32(r + 4));
      }
      break;
    case kBindingEdge:
      if (!mpQualifierIs(o, "Y ")) return 0;
      if (r) {
        // Letters outside the lists fall to a default: 0 for the edge, 1 for the side.
        a.bindingEdge = r[0] == 'D' ? 1 : r[0] == 'L' ? 2 : r[0] == 'R' ? 3 : 0;
        a.bindingSide = r[1] == 'L' ? 2 : r[1] == 'R' ? 3 : r[1] == 'U' ? 0 : 1;
      }
      break;
    case kBindingWidth:
      if (!mpQualifierIs(o, "Y ")) return 0;
      if (r) a.bindingWidth = limited(mpLe32(r));
      break;
    default:
      return 0;
  }
  // Reached when the qualifier was understood; the early returns above leave the flag as it was or
  // clear it.
  a.flags |= bit;
  return 0;
}

// "BKMK": the bookmark of the next page of a PDF output, its title in
// UCS-2 of at most 512 bytes.
int mpcwr330_bookmark(MpStatusContext* s, MpOutput* o, const BYTE* r) {
  const char* routine = "mpcwr330_bookmark";
  // For other printers the verb is accepted and does nothing, so a program need not know its
  // output.
  if (o->printer->modelKind != MP_PRINTER_PDF) return 0;
  if (!(o->printer->capByte1 & 0x10)) return fail(s, MpStatusWord('9', 'H', 0x90, 0x00), routine);
  if (!r) return fail(s, MpStatusWord('9', 'S', 0x90, 0x30), routine);
  MpBookmarkBlock& b = o->device->bookmark;
  // The count stops at 255. mpcwr305_ctpg tests it for non-zero after a page break.
  if (b.count < 255) ++b.count;
  b.truncated = 0;
  b.word0 = DWORD(mpLe32(r));
  b.word4 = DWORD(mpLe32(r + 4));
  for (int i = 0; i < 2; ++i) {
    BYTE one[8] = {};
    LONG n = 0;
    int error = 0;
    // The converted byte is used if the conversion gives exactly one; otherwise the record's own
    // byte is kept.
    b.codes[i] = mpfcd_RecToSysBuf(o, 2, r + 8 + i, 1, one, sizeof one, &n, s, &error) && n == 1 ? one[0] : r[8 + i];
  }
  for (int i = 0; i < 4; ++i) b.words[i] = mpLe16(r + 10 + 2 * i);
  const WORD length = mpLe16(r + 18);
  LONG outLength = 0;
  int error = 0;
  // A length of 0 skips the conversion, and so does a null result further down; the title is then
  // empty and not an error.
  const BYTE* text = length ? mpfcd_RecToOut(o, 0, r + 20, length, &outLength, s, &error, 1) : nullptr;
  BYTE ucs2[4 * 65536] = {};
  DWORD ucs2Length = 0, consumed = 0;
  if (text && outLength > 0)
    ExMpCodStrExtUniToUCS2(o->module, ucs2, text, DWORD(outLength), 6, nullptr, 0, &ucs2Length, &consumed);
  // Too long a title is cut and marked, not refused: 300 characters of two bytes are 600 bytes, of
  // which 512 are kept.
  if (ucs2Length > sizeof b.title) {
    ucs2Length = sizeof b.title;
    b.truncated = 1;
  }
  // Cleared first, so that nothing of a longer title from before remains behind a shorter one.
  std::memset(b.title, 0, sizeof b.title);
  std::memcpy(b.title, ucs2, ucs2Length);
  b.titleLength = WORD(ucs2Length);
  return 0;
}

// "GLIN": a ruled line drawn at once.
int freeLine(MpStatusContext* s, MpOutput* o, const BYTE* r) {
  if (!r) return fail(s, MpStatusWord('9', 'S', 0x92, 0x30), kRoutine);
  static const BYTE kinds[8] = {1, 2, 4, 3, 5, 6, 7, 9};
  // The 67 bytes are escape, code, a block of 64 and the closing byte, the fixed layout the
  // command parser expects for code 34.
  BYTE command[67] = {};
  command[0] = MP_ESC;
  command[1] = 34;
  BYTE* block = command + 2;
  // Record values from 8 up would lie outside the table and become kind 1.
  block[0] = r[20] < 8 ? kinds[r[20]] : 1;
  block[1] = r[21] < 32 ? r[21] : 0;
  // A width of 0 is raised to 1.
  const LONG width = mpLe32(r + 16) ? mpLe32(r + 16) : 1, ends = 1;
  std::memcpy(block + 4, &width, 4);
  std::memcpy(block + 8, &ends, 4);
  std::memcpy(block + 48, r, 16);
  command[66] = MP_DEL;
  // The line goes straight to mpfwr000_write and not through the command buffer, so the merge and
  // the page control must run first; otherwise earlier commands still pending would be run after
  // it.
  if (Mpccm_MergeCtl(s, o) < 0) return calleeFailed(s, kRoutine, "mpccm_MergeCtl");
  if (mpccm237_pgctl(s, o) < 0) return calleeFailed(s, kRoutine, "mpccm237_pgctl");
  if (mpfwr000_write(s, o->device, o->deviceBlock, command, sizeof command) < 0)
    return calleeFailed(s, kRoutine, "mpfwr000_write");
  o->pageHasContent = 1;
  return 0;
}

}  // namespace

// "#MDT" registers the caller's in-memory form tables (feedback bytes 164)
// under the request's form name; "#MDL" removes the user medium of that name.
int mpcUserFormRecord(MpStatusContext* s, MpOutput* o, MpFeedbackArea* f, bool enter) {
  const char* name = mpccm_ReqFormName(o, f);
  if (enter) {
    if (mpccm102_ument(s, mpcFormCache(o), name, static_cast<const BYTE*>(f->userFormData)) < 0)
      return calleeFailed(s, kRoutine, "mpccm102_ument");
    return 0;
  }
  if (mpccm103_umdel(s, o, name) < 0) return calleeFailed(s, kRoutine, "mpccm103_umdel");
  return 0;
}

namespace {

// These verbs act on the sheet, page, block or group of the current form, so mpcwr011_ctwt carries
// out a form change before them.
bool changesForm(BYTE code) {
  return (code >= kInsert && code <= kAdvance) || code == kBlock || code == kBlockNumber || code == kGroupStart ||
         code == kGroupBreak;
}

}  // namespace

// The verbs read their records at fixed offsets (the overlay change record
// is the largest: 8 bytes and 16 names of 520). A record whose length is
// given and shorter than that is read from a zeroed copy, so that no verb
// reads past what the caller gave; a length of 0 leaves the record's
// layout to the verb, as it always did. "XINF" writes its answers into the
// caller's record, which must then hold them (the file name, the value and
// the result byte).
constexpr DWORD kControlLayout = 8 + 16 * 520;
constexpr DWORD kXmlInfoAnswer = MP_XML_FILE_NAME_SIZE + MP_XML_VALUE_SIZE + 1;

// The result may point into `copy`, so the caller must keep that vector alive while it uses the
// record.
const BYTE* wholeRecord(const MpOutput* o, const BYTE* record, std::vector<BYTE>& copy) {
  if (!record) return nullptr;
  const DWORD length = o->recordLength;
  // The answers must reach the caller's own memory, so a copy would not do. A given length that is
  // too short yields null instead.
  if (o->request.verbCode == kXmlInfo) return length == 0 || length >= kXmlInfoAnswer ? record : nullptr;
  if (length == 0 || length >= kControlLayout) return record;
  // A record of 100 bytes becomes 8328, the last 8228 of them zero, so fields the caller left out
  // read as 0.
  copy.assign(kControlLayout, 0);
  std::memcpy(copy.data(), record, length);
  return copy.data();
}

// Carries out one control record: record, check, form change, then the verb.
int mpcwr011_ctwt(MpStatusContext* s, MpFeedbackArea* f, MpOutput* o, const void* data) {
  std::vector<BYTE> copy;
  const BYTE* record = wholeRecord(o, static_cast<const BYTE*>(data), copy);
  // Checked before the form change, so a refused verb alters neither the form nor lastVerb.
  if (mpcwr300_ctchk(s, o) < 0) return -1;
  const BYTE code = o->request.verbCode;
  if (changesForm(code) && mpcFormChange(s, o, f, 0) < 0) return calleeFailed(s, kRoutine, "mpccm203_mdchg");
  // Set before the verb runs, and so also when the verb fails.
  o->lastVerb = code;
  int result = 0;
  switch (code) {
    case kInsert:
    case kBin:
    case kAutoInsert:
    case kReset:
      result = mpcwr301_ctmd(s, o);
      break;
    case kLoadFirst:
    case kLoadSecond:
      result = mpcwr302_ctld(s, o);
      break;
    case kUnloadSecond:
    case kUnload1:
    case kUnload2:
      result = mpcwr303_ctuld(s, o);
      break;
    case kAdvance:
      result = mpcwr304_ctlvp(s, o);
      break;
    case kPage:
      result = mpcwr305_ctpg(s, o);
      break;
    case kBlock:
      result = blockBreak(s, o);
      break;
    case kBlockNumber:
      result = goToBlock(s, o);
      break;
    case kOverlays:
      result = mpcwr313_ovlchg(s, o, f, record);
      break;
    case kPageNumber:
      o->pageNumberCounter = o->lineControlCount;
      break;
    case kNupStart:
      o->nupStartCell = o->lineControlCount;
      break;
    case kPageRange:
      result = pageRange(s, o, record);
      break;
    case kCancel:
      // The control flag is raised on the first request; repeated ones do nothing more.
      if (!o->cancelRequested) {
        o->device->controlFlags |= MP_CONTROL_CANCEL;
        o->cancelRequested = 1;
      }
      break;
    case kUserForm:
    case kUserFormDelete:
      result = mpcUserFormRecord(s, o, f, code == kUserForm);
      break;
    case kXmlMemory:
      result = mpcxl314_setmem(s, o, record);
      break;
    case kXmlInfo:
      result = mpcxl315_getinf(s, o, f, record);
      break;
    case kXmlFile:
      result = mpcxl316_setxfile(s, o, record);
      break;
    // These nine verbs just note their values in the change block, and attributeVerb returns 0 for
    // them even when a qualifier is unknown.
    case kPaper:
    case kOrientation:
    case kSource:
    case kCopies:
    case kDuplex:
    case kScale:
    case kOrigin:
    case kBindingEdge:
    case kBindingWidth:
      result = attributeVerb(o, record);
      break;
    case kBookmark:
      result = mpcwr330_bookmark(s, o, record);
      break;
    case kFreeLine:
      result = freeLine(s, o, record);
      break;
    case kGroupStart:
      result = mpcwr331_grpsstart(s, o, f, record);
      break;
    case kGroupBreak:
      result = mpcwr332_grpsbreak(s, o, f, record);
      break;
    default:  // "CHKP" and codes without an action
      break;
  }
  // Adds the entry routine to the trace above the entry of the verb that failed; the status word
  // stays as it is.
  if (result < 0) return calleeFailed(s, kRoutine, nullptr);
  return 0;
}
