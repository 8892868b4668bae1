// Read fields: an ID or a barcode read by the printer's reading devices
// into the caller's record during a read request, with the field's status
// byte (" " stored, "E" the data did not fit).
#include <algorithm>
#include <vector>

#include "media.h"
#include "writer.h"

namespace {

// Finds the field a read request names, reads an ID or a barcode through mpfrd000_read and puts
// the result into the caller's record. mpcReadField checks the form and the printer, prepares the
// page and makes the field current, then hands over to mpcrd010_idctl for kind 4 or mpcrd020_bcctl
// for kind 7. Both end in store, which takes the data's place from o->currentField, so the field
// must be set before either runs. Failures are traced by routine name and passed up as -1.
int failed(MpStatusContext* s, const char* routine, const char* callee) {
  MP_TRACE(s, routine, callee, 0);
  return -1;
}

constexpr DWORD kDidNotFit = MpStatusWord('4', '7', 0x70, 0x20);

// The field's status byte: the byte before its data in the record, or
// null when the field starts the record.
BYTE* statusByte(const MpOutput* o, BYTE* record) {
  const PMedFieldHead* f = o->currentField;
  return f->dataOffset > 0 ? record + f->dataOffset - 1 : nullptr;
}

// Stores the field's data and its status; -1 with "47" when it did not fit.
int store(MpStatusContext* s, MpOutput* o, BYTE* record, const BYTE* bytes, DWORD n, bool fits, const char* routine) {
  // The data is stored even when it did not fit, so the record then holds a shortened value beside
  // its 'E'. The record must have room for n bytes from dataOffset.
  std::memcpy(record + o->currentField->dataOffset, bytes, n);
  if (BYTE* mark = statusByte(o, record)) *mark = fits ? ' ' : 'E';
  if (fits) return 0;
  mpStatus(s, kDidNotFit);
  return failed(s, routine, nullptr);
}

// An 'X' that the caller has put in the status byte leaves the field unread, with the record
// unchanged and success returned. A field at the start of the record has no such byte and cannot
// be skipped this way.
bool skipped(const MpOutput* o, BYTE* record) {
  const BYTE* mark = statusByte(o, record);
  return mark && *mark == 'X';
}

bool alphanumeric(const PMedFieldHead* f) {
  return f->kind == 4 && (reinterpret_cast<const PMedOptionField*>(f)->option.symbology & 0x01);
}

}  // namespace

int mpcrd001_rdchk(MpStatusContext* s, MpOutput* o) {
  if (o->media && (o->media->constants.formFlags & 0x48)) {
    mpStatus(s, MpStatusWord('8', '5', 0x90, 0x30));
    return failed(s, "mpcrd001_rdchk err rtn", nullptr);
  }
  // The low seven bits must not all be zero; bit 7 alone does not count as a capability here.
  if (!(o->printer->capabilityByte & 0x7F)) {
    mpStatus(s, MpStatusWord('8', '0', 0x70, 0x30));
    return failed(s, "mpcrd001_rdchk err rtn", nullptr);
  }
  return 0;
}

int mpcrd010_idctl(MpStatusContext* s, MpOutput* o, BYTE* record) {
  const char* const routine = "mpcrd010_idctl err rtn";
  if (mpccm201_chk(s, o, 1) < 0) return failed(s, routine, "mpccm201_chk");
  if (skipped(o, record)) return 0;
  MpIdReadBlock read{};
  read.request[2] = (o->media->constants.optionWord & 0x4000) ? 1 : 0;
  if (mpfrd000_read(s, o->device, o->deviceBlock, 1, &read) < 0) return failed(s, routine, "mpfrd000_read");
  const DWORD got = std::min<DWORD>(read.length, sizeof read.data);
  const WORD n = o->currentField->length;
  if (alphanumeric(o->currentField)) {
    BYTE area[64];
    std::memset(area, ' ', sizeof area);
    // Shorter data is followed by the spaces already in the area: five characters in a field of
    // eight leave three spaces.
    std::memcpy(area, read.data, std::min<DWORD>(got, sizeof area));
    return store(s, o, record, area, std::min<DWORD>(n, sizeof area), n >= got, routine);
  }
  // The first byte is the length of the number, at most 5. Five bytes reach 1099511627775, which
  // is 13 digits, and the remaining element of digits stays zero.
  BYTE value[6] = {BYTE(std::min<DWORD>(got, 5))};
  std::memcpy(value + 1, read.data, value[0]);
  char digits[14] = {};
  mpccm_BinToDigits(value, digits);
  const DWORD keep = std::min<DWORD>(n, 13);
  // The rightmost digits are kept, and the value fits when those cut off on the left are zeros. A
  // field of 4 keeps 2345 of 0000000012345 and fails because of the 1.
  const bool fits = std::all_of(digits, digits + 13 - keep, [](char c) { return c == '0'; });
  return store(s, o, record, reinterpret_cast<const BYTE*>(digits + 13 - keep), keep, fits, routine);
}

int mpcrd021_bcdrd(MpStatusContext* s, MpOutput* o, MpBarcodeReadBlock* read) {
  if (mpfrd000_read(s, o->device, o->deviceBlock, 2, read) < 0)
    return failed(s, "mpcrd021_bcdrd err rtn", "mpfrd000_read");
  return 0;
}

int mpcrd020_bcctl(MpStatusContext* s, MpOutput* o, BYTE* record) {
  const char* const routine = "mpcrd020_bcctl err rtn";
  if (mpccm201_chk(s, o, 3) < 0) return failed(s, routine, "mpccm201_chk");
  if (skipped(o, record)) return 0;
  PMedFieldHead* f = o->currentField;
  if (o->controlMode != 2) {
    LONG distance = 0;
    const int line = mpcdt120_line(s, o, f->vertical, &distance);
    if (line < 0) return failed(s, routine, "mpcdt120_line");
    // A new page has to come before the move within the page.
    if ((line & MP_LINE_NEW_PAGE) && Mpccm_SkipPage(s, o) < 0) return failed(s, routine, "Mpccm_SkipPage");
    if ((line & MP_LINE_MOVE) && mpcdt130_lndotpos(s, o, distance, 0) < 0)
      return failed(s, routine, "mpcdt130_lndotpos");
  }
  if (mpcCmdBare(s, o, 3) < 0 || mpccm234_stmwt(s, o) < 0) return failed(s, routine, "mpccm234_stmwt");
  const auto& option = reinterpret_cast<const PMedOptionField*>(f)->option;
  MpBarcodeReadBlock read{};
  const LONG y = o->groupBase + f->vertical;
  read.x = f->horizontal;
  read.offsetY = y - (o->deviceBlock ? o->deviceBlock->originY : 0);
  // A field above the device block's origin is read from offset 0: a y of 1740 against an origin
  // of 2000 would give -260. fieldY keeps the position without the origin.
  if (read.offsetY < 0) read.offsetY = 0;
  read.fieldX = f->horizontal;
  read.fieldY = y + 720;
  const BYTE kind = option.symbology & 0x0F;
  read.kind = kind == 3 ? 2 : kind;
  read.flags = option.options & 0x01;
  if (mpcrd021_bcdrd(s, o, &read) < 0) return failed(s, routine, "mpcrd021_bcdrd");
  const DWORD got = std::min<DWORD>(read.length, sizeof read.data);
  const WORD n = f->length;
  std::vector<BYTE> area(n, ' ');
  std::memcpy(area.data(), read.data, std::min<DWORD>(n, got));
  // Kind 2, which also stands for symbology 3, may bring one character more than the field holds:
  // 13 characters fit a field of 12, and the last is not stored.
  const bool fits = read.kind == 2 ? DWORD(n) + 1 >= got : n >= got;
  return store(s, o, record, area.data(), n, fits, routine);
}

int mpcReadField(MpStatusContext* s, MpOutput* o, MpFeedbackArea* f, void* data) {
  const char* const routine = "mpcrd000_read";
  void* found = nullptr;
  const int kind = o->media ? PMedSchName(&found, o->media, f->recordName, 0) : -1;
  if (kind < 0) {
    mpStatus(s, MpStatusWord('2', '4', 0x40, 0x20));
    return failed(s, routine, "PMedSchName");
  }
  PMedFieldHead* field = nullptr;
  if (kind == 0) {
    PMedGroup* g = static_cast<PMedGroup*>(found);
    // A group name selects its first member of kind 4 or 7. With a field name, currentGroup stays
    // as it was, and groupBase below is taken from it.
    o->currentGroup = g;
    for (WORD i = 0; i < g->memberCount && !field; ++i) {
      auto* member = static_cast<PMedFieldHead*>(pmed_EntryRecord(o->media, &g->members[i]));
      if (member && (member->kind == 4 || member->kind == 7)) field = member;
    }
  } else {
    field = static_cast<PMedFieldHead*>(found);
  }
  if (mpcrd001_rdchk(s, o) < 0) return failed(s, routine, "mpcrd001_rdchk");
  o->groupBase = o->currentGroup ? o->currentGroup->start : 0;
  // The page is prepared before the field is checked, so a request refused with status 60 has
  // already passed through page control.
  if (Mpccm_MergeCtl(s, o) < 0 || mpccm237_pgctl(s, o) < 0) return failed(s, routine, "mpccm237_pgctl");
  if (!field || !(field->flags & 0x08) || (field->kind != 4 && field->kind != 7)) {
    mpStatus(s, MpStatusWord('6', '0', 0x40, 0x20));
    return failed(s, routine, nullptr);
  }
  auto* record = static_cast<BYTE*>(data);
  o->record = record;
  mpfchr_SetField(o, field);
  return field->kind == 4 ? mpcrd010_idctl(s, o, record) : mpcrd020_bcctl(s, o, record);
}
