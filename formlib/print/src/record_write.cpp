// The standard record write: a data record names a group, a field or a
// special record name; the write classifies the name, prepares the page
// and hands the record to the group or field writers, then finishes it by
// the control mode.
#include "writer.h"

namespace {

// Special record names: kind, group mode, the six characters compared.
struct SpecialName {
  // Becomes the result of mpcwr205_stchk and so selects the case in mpcwr010_stdwt; 255 ends the
  // table.
  BYTE kind;
  BYTE groupMode;
  // Not terminated, and the last two of a record name's eight characters are not compared.
  char name[6];
};
const SpecialName kSpecialNames[] = {
    {3, 0x01, {'@', 'A', 'L', 'L', 'F', ' '}}, {4, 0x81, {'@', 'A', 'L', 'L', 'I', 'M'}},
    {5, 0x81, {'@', 'A', 'L', 'L', 'V', 'D'}}, {6, 0x81, {'@', 'A', 'L', 'L', 'G', 'R'}},
    {7, 0x81, {'@', 'A', 'L', 'L', 'D', 'R'}}, {8, 0x81, {'@', 'A', 'L', 'L', 'C', 'A'}},
    {13, 0x01, {'@', 'F', 'S', 'T', 'P', 'G'}}, {255, 0, {}}};

int failed(MpStatusContext* s, const char* routine, const char* callee) {
  MP_TRACE(s, routine, callee, 0);
  return -1;
}

// The placement, fixed position and height of the group a record fills.
void prepareGroup(MpOutput* o, PMedGroup* g) {
  o->currentGroup = g;
  // With this bit the height is worked out from the current vertical position, which must be up to
  // date by then; without it, lineCount is itself the height.
  if (g->placement & 1) {
    o->placementMode = 0x02;
    o->groupHeight = mpcdt_Distance(o, o->verticalPosition, g->lineCount);
  } else {
    o->placementMode = 0x04;
    o->groupHeight = g->lineCount;
  }
}

bool groupKind(BYTE kind) { return kind == MP_ITEM_GROUP || kind == MP_ITEM_FIRST_PAGE; }

}  // namespace

int mpcwr_ItemKind(const PMedFieldHead* f) {
  // This flag outranks the field's kind, so even a text field that carries it is not written as
  // text.
  if (f->flags & 0x02) return MP_ITEM_NOTHING_3;
  switch (f->kind) {
    case 1:
      return MP_ITEM_TEXT;  // character fields of attribute kind 0 or above 7 too
    case 2:
      return MP_ITEM_NOTHING_2;
    case 3:
      return MP_ITEM_NOTHING_3;
    case 4:
      return MP_ITEM_ID;
    case 5:
      return MP_ITEM_PROTECTION;
    case 6:
      return MP_ITEM_POSTAL;
    case 7:
      return MP_ITEM_DEVICE_BARCODE;
    case 8:
      return MP_ITEM_BARCODE;
    default:
      return -1;
  }
}

int mpcwr205_stchk(MpStatusContext* s, MpOutput* o, const char name[8]) {
  const char* const routine = "mpcwr205_stchk err rtn";
  // These two control modes need a sheet state with one of the low two bits set, and this is
  // checked before the name is looked up.
  if ((o->controlMode == 2 || o->controlMode == 4) && !(o->sheetState & 0x03)) {
    mpStatus(s, MpStatusWord('7', '8', 0x90, 0x30));
    return failed(s, routine, nullptr);
  }
  if (!o->media) {
    mpStatus(s, MpStatusWord('2', '2', 0x50, 0x30));
    return failed(s, routine, "Med Not Exist");
  }
  char key[8];
  std::memcpy(key, name, 8);
  void* found = nullptr;
  o->groupMode = 0;
  o->currentField = nullptr;
  const int answer = PMedSchName(&found, o->media, key, 0);
  const PMedConst& c = o->media->constants;
  if (answer == 0) {
    auto* g = static_cast<PMedGroup*>(found);
    // Layout kinds with bit 64 or 8 give mode 2 or 4 by the group's flag, others give 1. The
    // option bit then overrides this with 8, which makes mpcwr010_stdwt leave out its fit test.
    o->groupMode = (c.layoutKind & (64 | 8)) ? BYTE(g->groupFlags & 1 ? 2 : 4) : 1;
    if (g->optionBits & 0x20) o->groupMode = 8;
    prepareGroup(o, g);
    return MP_ITEM_GROUP;
  }
  if (answer == 1) {
    auto* f = static_cast<PMedFieldHead*>(found);
    const int kind = mpcwr_ItemKind(f);
    if (kind < 0) {
      mpStatus(s, MpStatusWord('2', '4', 0x40, 0x20));
      return failed(s, routine, "PMedSchName");
    }
    mpfchr_SetField(o, f);
    // A field written by itself is placed from base 0, so the start of an earlier group must not
    // remain here.
    o->placementMode = 0;
    o->groupBase = 0;
    return kind;
  }
  // Groups and fields come first, then this second search, then the special names, so a form's own
  // name wins over a special one spelled alike.
  if (PMedSchName(&found, o->media, key, 2) == 2) {
    o->groupMode = 0x80;
    return MP_ITEM_MEMBER;
  }
  for (const SpecialName* n = kSpecialNames; n->kind != 255; ++n) {
    if (std::memcmp(n->name, key, 6) == 0) {
      o->groupMode = n->groupMode;
      return n->kind;
    }
  }
  mpStatus(s, MpStatusWord('2', '4', 0x40, 0x20));
  return failed(s, routine, nullptr);
}

int mpcwr204_psrch(MpStatusContext* s, MpOutput* o) {
  const PMedConst& c = o->media->constants;
  if (c.layoutKind != 64 && c.layoutKind != 8) {
    mpStatus(s, MpStatusWord('8', '5', 0x90, 0x30));
    return failed(s, "mpcwr204_psrch err rtn", nullptr);
  }
  PMedGroup* g = PMedGetGroup(o->media, 1);
  if (!g) {
    mpStatus(s, MpStatusWord('2', '4', 0x40, 0x20));
    return failed(s, "mpcwr204_psrch err rtn", "PMedGetGroup");
  }
  // Replaces the mode that the special name brought. A group without members gets 8 and is
  // therefore not tested for fit.
  o->groupMode = g->memberCount == 0 ? 8 : (g->groupFlags & 1) ? 2 : 4;
  prepareGroup(o, g);
  return 0;
}

int mpcwr207_dtwt(MpStatusContext* s, MpOutput* o) {
  const char* const routine = "mpcwr207_dtwt err rtn";
  if (o->stateFlags & 0x04) {  // the record ended a line
    // In control mode 1 the line can be followed by the page skip below, so the two steps have to
    // stay in this order.
    if ((o->controlMode == 1 || o->controlMode == 2) && mpcCmdBare(s, o, 3) < 0)
      return failed(s, routine, "mpcCmdBare");
    if (o->controlMode == 2 || o->controlMode == 4) o->sheetState |= 0x04;
    if (mpccm234_stmwt(s, o) < 0) return failed(s, routine, "mpccm234_stmwt");
    if (mpccm235_ioctl(s, o, 5) < 0) return failed(s, routine, "mpccm235_ioctl");
  }
  if ((o->recordFlags & 0x01) && o->controlMode <= 1 && mpccm231_pgskp(s, o) < 0)
    return failed(s, routine, "mpccm231_pgskp");
  return 0;
}

int mpcwr021_ainld(MpStatusContext* s, MpOutput* o) {
  const char* const routine = "mpcwr021_ainld err rtn";
  // With this paper handling the page is prepared here, unless it has already ended; otherwise
  // mpccm232_csins does the work. mpcwr010_stdwt calls this before the write in control mode 3,
  // and mpcwr022_ainej after it.
  if (o->printer->paperHandling == 3) {
    if (!o->pageEnded && (Mpccm_MergeCtl(s, o) < 0 || mpccm237_pgctl(s, o) < 0))
      return failed(s, routine, "mpccm237_pgctl");
    return 0;
  }
  return mpccm232_csins(s, o) < 0 ? failed(s, routine, "mpccm232_csins") : 0;
}

int mpcwr022_ainej(MpStatusContext* s, MpOutput* o) {
  const char* const routine = "mpcwr022_ainej err rtn";
  if (o->printer->paperHandling == 3) {
    // The page control has to succeed before the page is skipped, and it is left out when the page
    // has already ended.
    if (!o->pageEnded && (Mpccm_MergeCtl(s, o) < 0 || mpccm237_pgctl(s, o) < 0))
      return failed(s, routine, "mpccm237_pgctl");
    return mpccm231_pgskp(s, o) < 0 ? failed(s, routine, "mpccm231_pgskp") : 0;
  }
  return mpccm233_csejc(s, o) < 0 ? failed(s, routine, "mpccm233_csejc") : 0;
}

int mpcwr010_stdwt(MpStatusContext* s, MpOutput* o, const char name[8]) {
  const char* const routine = "mpcwr010_stdwt";
  const bool check = o->checkMode;
  // Check mode tries the write on the live state and puts the saved one back afterwards. Every
  // return after this point therefore has to go through restore, directly or by way of fail.
  if (check && mpccm400_SaveInfo(s, o) < 0) return failed(s, routine, "mpccm400_SaveInfo");
  auto restore = [&]() {
    if (check) mpccm401_RestoreInfo(o);
  };
  auto fail = [&](const char* callee) {
    restore();
    return failed(s, "mpcwr010_stdwt err rtn", callee);
  };
  // The flags go into the high byte: 0x12 becomes 0x1200.
  o->lineControl = WORD(o->positionFlags) << 8;
  o->lineControlCount = o->positioningValue;
  const int kind = mpcwr205_stchk(s, o, name);
  if (kind == -2) {
    restore();
    return 0;
  }
  if (kind < 0) return fail("mpcwr205_stchk");
  o->writeKind = BYTE(kind);
  if (kind == MP_ITEM_ID) {
    // The saved state returns before the ID is handled, as mpcwr250_idwrt is called in check mode
    // too.
    restore();
    return mpcwr250_idwrt(s, o);
  }
  if (kind == MP_ITEM_FIRST_PAGE && mpcwr204_psrch(s, o) < 0) return fail("mpcwr204_psrch");
  // In check mode only groups and the first-page record go on from here; another name gets status
  // 24.
  if (check && !groupKind(BYTE(kind))) {
    restore();
    mpStatus(s, MpStatusWord('2', '4', 0x90, 0x30));
    return failed(s, routine, nullptr);
  }
  if (Mpccm_MergeCtl(s, o) < 0) return fail("Mpccm_MergeCtl");
  if (o->groupMode != 8 && groupKind(BYTE(kind))) {
    const bool fits = mpcdt200_SetUnderLimit(s, o) >= 0 && mpcdt020_ftdotchk(s, o) >= 0;
    if (!fits) {
      restore();
      // An overflow that o->overflowMark records is returned as success, so the caller has to look
      // at the mark; another failure gives -1.
      if (o->overflowMark) return 0;
      return failed(s, routine, "mpcdt020_ftdotchk");
    }
  }
  o->device->trialMark = check ? 1 : 0;
  if (mpccm237_pgctl(s, o) < 0) return fail("mpccm237_pgctl");
  if (o->controlMode == 3 && mpcwr021_ainld(s, o) < 0) return fail("mpcwr021_ainld");
  if ((o->stateFlags & 0x08) && mpcwr100_otksn(s, o) < 0) return fail("mpcwr100_otksn");
  // A check normally ends before anything is written. A current group with option 0x40 goes
  // through the write as well, and its state is restored after the switch.
  if (check && !(o->currentGroup && (o->currentGroup->optionByte & 0x40))) {
    restore();
    return 0;
  }
  int written = 0;
  switch (kind) {
    case MP_ITEM_GROUP:
    case MP_ITEM_FIRST_PAGE:
      written = mpcdt101_grp(s, o);
      break;
    case MP_ITEM_TEXT:
    case MP_ITEM_DEVICE_BARCODE:
    case MP_ITEM_BARCODE:
      // The line is finished only after the field has been written without an error.
      written = mpcdt102_fld(s, o) < 0 ? -1 : mpcwr207_dtwt(s, o);
      break;
    case MP_ITEM_MEMBER:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
      written = mpccm234_stmwt(s, o) < 0 ? -1 : mpcvd000_vdwrt(s, o);
      break;
    case MP_ITEM_ALL:
      written = mpcdt100_all(s, o);
      break;
    case MP_ITEM_POSTAL:
      // The device's postal mark chooses between two routines for the same field kind.
      written = o->device->postalMark == 1 ? mpcwr251_zip(s, o) : mpcwr255_zip(s, o);
      break;
    case MP_ITEM_PROTECTION:
      written = mpcwr253_prtct(s, o);
      break;
    default:
      break;
  }
  if (written < 0) return fail(nullptr);
  if (check) {
    restore();
    return 0;
  }
  if (o->controlMode == 1 || o->controlMode == 2) {
    // Text is left out because its case above has already called mpcwr207_dtwt; groups and
    // MP_ITEM_ALL do not get the call from here either.
    if (!groupKind(BYTE(kind)) && kind != MP_ITEM_TEXT && kind != MP_ITEM_ALL && mpcwr207_dtwt(s, o) < 0)
      return fail("mpcwr207_dtwt");
  } else if (o->controlMode == 3 && mpcwr022_ainej(s, o) < 0) {
    // Reached only after a successful write, since a failed one has already returned through fail.
    return fail("mpcwr022_ainej");
  }
  return 0;
}
