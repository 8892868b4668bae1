// The attributes a record gives the field being written: the attribute area
// before the field's data (or in the caller's field attribute table), the
// binary attribute words, the field colour and the non-print mark; and the
// byte order of UCS-2 units.
//
// Marks are single bytes of the record's code; the record and output codes
// of every output so far are the same code system, so an area is read as
// the record gives it.
#include <utility>

#include "engine.h"

namespace {

// Positions of the marks in the 8-, 5- and 3-byte areas (attribute kinds
// 0, 1 and 2); -1 where the area has none.
struct AreaLayout {
  int emphasis, fill, line, colour, nonPrint;
};
constexpr AreaLayout kLayouts[3] = {{1, 2, 3, 4, 5}, {0, -1, 1, 2, 3}, {0, -1, 1, 2, 0}};

constexpr BYTE kNoArea = 255;

bool binaryAttributes(const MpOutput* o) { return (o->openFlags & MP_OPEN_FIELD_ATTRS) && o->fieldAttributes; }

// The caller's table entry of the current field (item numbers from 1, at
// most one entry per field of the form).
const MpFieldAttribute* tableEntry(const MpOutput* o) {
  const PMedFieldHead* field = o->currentField;
  if (!o->fieldAttributes || !o->media || field->itemNumber < 1) return nullptr;
  if (DWORD(field->itemNumber) > o->media->directoryCount) return nullptr;
  return &o->fieldAttributes[field->itemNumber - 1];
}

// The n bytes right before the field's data, inside the record.
const BYTE* before(const MpOutput* o, int n) {
  const PMedFieldHead* field = o->currentField;
  if (!o->record || field->dataOffset < n || DWORD(field->dataOffset) > o->recordLength) return nullptr;
  return o->record + field->dataOffset - n;
}

WORD emphasisOf(BYTE mark) {
  static constexpr std::pair<char, WORD> kMarks[] = {{'*', 8},  {'-', 32},   {'=', 64}, {'E', 512},
                                                     {'K', 16}, {'W', 1024}, {'X', 1},  {'Z', 2048}};
  for (auto [m, emphasis] : kMarks)
    if (BYTE(m) == mark) return emphasis;
  return 0;
}

// Line kind and decoration of a line mark.
void lineOf(MpOutput* o, BYTE mark) {
  struct Row {
    char mark;
    BYTE decoration, line;
  };
  static constexpr Row kRows[] = {{'E', 0x01, 16}, {'F', 0x01, 32}, {'G', 0x01, 64}, {'H', 0x80, 0},
                                  {'J', 0x80, 16}, {'O', 0, 16},    {'K', 0x80, 32}, {'I', 0, 32},
                                  {'L', 0x80, 64}, {'C', 0, 64},    {'U', 0x01, 0}};
  if (mark == '-' || mark == '=') {
    if (o->fieldEmphasis != 32 && o->fieldEmphasis != 64) o->fieldLineKind = mark == '-' ? 2 : 4;
    return;
  }
  for (const Row& r : kRows)
    if (BYTE(r.mark) == mark) {
      o->fieldDecoration = r.decoration;
      o->fieldLineKind = r.line;
      return;
    }
}

// The colour of a colour mark, or -1 for a mark that takes the field's.
int colourOf(BYTE mark) {
  static constexpr char kMarks[] = "ABCDEFGIJKOPRTWY";
  static constexpr BYTE kColours[] = {0, 1, 10, 7, 11, 9, 4, 13, 12, 8, 14, 5, 2, 6, 15, 3};
  for (size_t i = 0; i + 1 < sizeof kMarks; ++i)
    if (BYTE(kMarks[i]) == mark) return kColours[i];
  return -1;
}

bool isFill(const BYTE* fill) { return fill[0] != ' ' && fill[0] != 0; }

void decodeBinary(MpOutput* o) {
  const MpFieldAttribute* entry = tableEntry(o);
  if (!entry) return;
  const DWORD word = entry->attributes;
  o->fieldColour = BYTE(word & 0xFF);
  if (word & 0x0100) o->fieldEmphasis |= 1;
  if (word & 0x0200) o->fieldExtraMarks |= 0x10;
  switch ((word >> 10) & 3) {
    case 3:
      o->fieldLineKind = 64;
      break;
    case 1:
      o->fieldLineKind = 32;
      break;
    case 2:
      o->fieldLineKind = 16;
      break;
    default:
      break;
  }
  if (word & 0x1000) o->fieldDecoration |= 0x80;
  if (word & 0x2000) o->fieldDecoration |= 0x01;
  switch ((word >> 14) & 3) {
    case 1:
      o->fieldExtraMarks |= 0x20;
      break;
    case 2:
      o->fieldEmphasis |= 0x40;
      break;
    default:
      break;
  }
  if (isFill(entry->fill)) {
    std::memcpy(o->fillCharacter, entry->fill, 2);
    o->fillMark = 1;
  }
}

void decodeArea(MpOutput* o, int plainField) {
  const AreaLayout& at = kLayouts[o->attributeKind];
  const BYTE* a = o->attributeArea;
  const bool secondSet = o->openFlags & MP_OPEN_COLOUR_LIST;
  o->fieldEmphasis = emphasisOf(a[at.emphasis]);
  if (o->fieldEmphasis == 8 && at.fill >= 0 && isFill(a + at.fill)) {
    o->fillCharacter[0] = a[at.fill];
    o->fillMark = 1;
  }
  lineOf(o, a[at.line]);
  const BYTE mark = a[at.colour];
  if (mark == 'N') {
    o->fieldEmphasis = 1;
  } else if (secondSet && (mark & 0x80)) {
    o->fieldColour = BYTE((mark & 0x8F) | 0x30);
  } else {
    const int colour = colourOf(mark);
    if (colour >= 0)
      o->fieldColour = BYTE(colour + (secondSet ? 32 : 0));
    else if (!plainField)
      o->fieldColour = BYTE(mpccm_FieldColour(o) + (secondSet ? 32 : 0));
  }
}

}  // namespace

int mpccm_AttrArea(const MpOutput* o, const BYTE** area, BYTE* kind, BYTE* length) {
  if (!o->currentField || !o->media) return -1;
  const BYTE flags = o->media->constants.recordFlags;
  const BYTE* found = nullptr;
  BYTE k = kNoArea, n = 0;
  if (!(flags & 0x10)) {
    if (!(flags & 0x02)) return -1;
    k = 0;
    n = 8;
    if (flags & 0x04) {
      const MpFieldAttribute* entry = tableEntry(o);
      found = entry ? entry->area : nullptr;
    } else {
      found = before(o, 8);
    }
  } else if (flags & 0x20) {
    k = 2;
    n = 3;
    found = before(o, 3);
  } else if (flags & 0x40) {
    k = 1;
    n = 5;
    found = before(o, 5);
  }
  if (!found) return -1;
  *area = found;
  *kind = k;
  *length = n;
  return 0;
}

void mpccm_FieldAttr(MpOutput* o, int plainField) {
  o->fieldEmphasis = 0;
  o->fieldLineKind = o->fieldDecoration = o->fieldColour = o->fieldExtraMarks = 0;
  o->fillCharacter[0] = o->fillCharacter[1] = 0;
  o->fillMark = 0;
  o->attributeKind = kNoArea;
  std::memset(o->attributeArea, 0, sizeof o->attributeArea);
  if (!o->currentField) return;
  if ((o->currentField->flags & 0x10) && plainField != 1) return;
  if (binaryAttributes(o)) {
    decodeBinary(o);
    return;
  }
  const BYTE* area = nullptr;
  BYTE length = 0;
  if (mpccm_AttrArea(o, &area, &o->attributeKind, &length) < 0) {
    o->attributeKind = kNoArea;
    if (!plainField) o->fieldColour = mpccm_FieldColour(o);
    return;
  }
  std::memcpy(o->attributeArea, area, length);
  decodeArea(o, plainField);
}

BYTE mpccm_FieldColour(const MpOutput* o) {
  WORD code = o->media ? o->media->constants.defaultColours[0] : 0;
  const PMedFieldHead* field = o->currentField;
  if (field && (field->kind == 1 || field->kind == 3)) {
    const WORD own = reinterpret_cast<const PMedCharField*>(field)->attr.colour;
    if (own & PMED_COLOUR_GIVEN) code = own;
  }
  if (code & PMED_COLOUR_PALETTE) return BYTE((code & 0xFF) + 16);
  static constexpr std::pair<BYTE, BYTE> kClasses[] = {{3, 6},  {4, 15},  {7, 3},  {8, 2},   {11, 5},
                                                       {15, 1}, {16, 4},  {23, 7}, {35, 13}, {39, 10},
                                                       {40, 9}, {43, 12}, {47, 8}, {48, 11}, {55, 14}};
  for (auto [colourClass, colour] : kClasses)
    if (colourClass == (code & 0x3F)) return colour;
  return 0;
}

void mpccm_NonPrintCheck(MpOutput* o) {
  if (binaryAttributes(o) || o->attributeKind == kNoArea) return;
  o->fieldEmphasis = o->attributeArea[kLayouts[o->attributeKind].nonPrint] == 'X' ? 1 : 0;
}

void mpccm_NonPrintSet(MpOutput* o, char mark) {
  if (o->attributeKind == kNoArea) return;
  o->attributeArea[kLayouts[o->attributeKind].nonPrint] = BYTE(mark);
}

// Units are swapped unless the environment and the code kinds say they
// already come in the output's order.
WORD mpccm_Ucs2Unit(const MpOutput* o, WORD unit) {
  const WORD setting = o->environment->byteOrder;
  const int output = mpccm_OutByteOrder(o);
  const bool sameKind = output == 0 || output == ExMpEnvByteOrder();
  const bool inOrder = setting == 1 || (setting == 0 && !o->unicodeFlag ? sameKind : !sameKind);
  return inOrder ? unit : WORD((unit >> 8) | (unit << 8));
}
