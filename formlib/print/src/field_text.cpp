// The field text writer: for every character field of a record it decides
// whether the field prints, prepares the field character attributes, has
// the value edited and appends the reset sequence, the attribute set and
// the text to the pending commands.
#include <initializer_list>

#include "writer.h"

namespace {

const char* const kRoutine = "mpcwr213_flded";

// The cast relies on the field head being the first member of PMedCharField, and on the current
// field being a character field.
const PMedCharField* charField(const MpOutput* o) { return reinterpret_cast<const PMedCharField*>(o->currentField); }

// The low four bits hold the edit kind and bit 0x10 marks a constant, so 0x11 is a constant of
// kind 1.
BYTE attributeKind(const PMedFieldAttr& a) { return BYTE(a.kind & 0x0F); }
bool isConstant(const PMedFieldAttr& a) { return a.kind & 0x10; }

// The face alias table of the environment replaces a face by its alias.
void aliasFace(const DolpEnvRecord* env, char* face, size_t size) {
  for (DWORD i = 0; i < env->faceAliasCount; ++i) {
    const DolpEnvFaceAlias& a = env->faceAliases[i];
    if (a.name && a.alias && std::strcmp(a.name, face) == 0) {
      std::strncpy(face, a.alias, size - 1);
      face[size - 1] = 0;
      return;
    }
  }
}

// Candidates are tried in order: the environment's face table, the field's own face, then the
// media default, where a pointer value of -1 means none is set. With no candidate the face stays
// empty and no alias is looked up. The alias is applied once, so an alias of an alias is not
// followed.
void takeFace(const MpOutput* o, const PMedFieldAttr& a, const char* fieldFace, MpFieldCharSet& set) {
  const DolpEnvRecord* env = o->environment;
  const char* face = nullptr;
  if ((a.textFlags & PMED_TEXT_FACE_TABLE) && a.faceIndex < 2 && env->faceFamily1[a.faceIndex][0])
    face = env->faceFamily1[a.faceIndex];
  else if (fieldFace)
    face = fieldFace;
  else if (o->media->constants.textA != reinterpret_cast<const char*>(-1))
    face = o->media->constants.textA;
  set.face[0] = 0;
  if (face) std::strncpy(set.face, face, sizeof set.face - 1);
  set.face[sizeof set.face - 1] = 0;
  if (set.face[0]) aliasFace(env, set.face, sizeof set.face);
}

bool narrowLine(const MpOutput* o) {
  const PMedConst& c = o->media->constants;
  // The line count is tested before the modulo so that an empty table cannot cause a division by
  // zero. The line index wraps round the table, and the top bit of an entry marks a narrow line.
  return c.linePositions && c.lineCount > 0 && (c.linePositions[o->lineIndex % DWORD(c.lineCount)] & 0x8000);
}

// Pitch of one set from its rules; `full` picks the double-byte rules.
LONG pitchOf(const MpOutput* o, const PMedFieldAttr& a, bool full, LONG size, BYTE* proportional) {
  const PMedConst& c = o->media->constants;
  const LONG own = full ? 2 * a.pitch[0] : a.pitch[1];
  if (own) return own;
  const bool fixed = a.textFlags & PMED_TEXT_FIXED_PITCH;
  if (c.sizePitch) {
    const LONG choices[] = {full ? 2 * a.pitchCommon : a.pitchCommon,
                            full ? LONG(a.charSize) * 10 : LONG(a.sizeB ? a.sizeB : a.charSize) * 5,
                            full ? 2 * c.defaultPitch : c.secondPitch, c.defaultCharSize * (full ? 10 : 5)};
    // The first nonzero choice wins. Entries 1 and 3 are derived from a character size, so only
    // they make the text proportional: size 105 with no common pitch gives 1050 for double-byte
    // and 525 for single-byte.
    for (int i = 0; i < 4; ++i) {
      if (!choices[i]) continue;
      if ((i == 1 || i == 3) && !fixed) *proportional = 1;
      return choices[i];
    }
    return full ? 1440 : 720;
  }
  const bool narrow = o->fieldChars.textKind != 1 && narrowLine(o);
  if (fixed) return full ? (narrow ? 1200 : 1440) : (narrow ? 600 : 720);
  *proportional = 1;
  return size * (full ? 10 : 5);
}

// Text kind, flow and conversion data kind by the field's edit kind.
void textKinds(const MpOutput* o, const PMedFieldAttr& a, MpFieldChars& ch) {
  ch.textFlow = 0;
  switch (attributeKind(a)) {
    case 1:
      ch.textKind = 2;
      ch.dataKind = 2;
      break;
    case 2:
      ch.textKind = 0;
      ch.dataKind = o->recordCodeKind >= 3 && o->recordCodeKind <= 6 ? 0 : 2;
      break;
    case 3:
      ch.textKind = 1;
      ch.dataKind = 1;
      break;
    default:
      ch.textKind = 0;
      ch.dataKind = (o->media->constants.optionFlags & 0x0100) ? 2 : 0;
  }
}

void prepareChars(MpOutput* o, const PMedCharField* f) {
  const PMedFieldAttr& a = f->attr;
  const PMedConst& c = o->media->constants;
  MpFieldChars& ch = o->fieldChars;
  // Everything left from the previous field is cleared first. The text kind must then be set
  // before the pitches, because pitchOf reads it back from the output to decide whether narrow
  // lines count.
  ch = MpFieldChars{};
  textKinds(o, a, ch);
  takeFace(o, a, a.faceA, ch.a);
  takeFace(o, a, a.faceB, ch.b);
  // A missing size falls back to the media default and then to 105; the single-byte size falls
  // back to the double-byte one.
  ch.a.size = a.charSize ? a.charSize : c.defaultCharSize ? c.defaultCharSize : 105;
  ch.b.size = a.sizeB ? a.sizeB : ch.a.size;
  ch.a.angle = a.angleA;
  ch.b.angle = a.angleB;
  ch.rotation = a.rotation != 0;
  // Bits 0x0C of the style carry the weight. In design view 1 they are removed from every field
  // that is not a constant.
  const bool dropWeights = o->environment->designView == 1 && !isConstant(a);
  ch.a.style = BYTE(dropWeights ? a.styleA & ~0x0C : a.styleA);
  ch.b.style = BYTE(dropWeights ? a.styleB & ~0x0C : a.styleB);
  std::memcpy(ch.a.enlarge, a.enlargeA, 2);
  std::memcpy(ch.b.enlarge, a.enlargeB, 2);
  ch.a.enlargeMode = a.enlargeModeA;
  ch.b.enlargeMode = a.enlargeModeB;
  ch.a.pitch = pitchOf(o, a, true, ch.a.size, &ch.proportional);
  ch.b.pitch = pitchOf(o, a, false, ch.b.size, &ch.proportional);
  if ((a.textFlags & PMED_TEXT_FIXED_PITCH)) ch.proportional = 0;
  if ((a.textFlags & PMED_TEXT_SET_B_PITCH) && !a.faceB) ch.b.pitch = 720;
  const LONG u = o->linePitch;
  // Pitches are based on a line pitch of 720 and scaled to the actual one, so 1440 at line pitch
  // 600 becomes 600 * 1440 / 720 = 1200. Multiplying first keeps the integer division from losing
  // the ratio.
  if (!c.sizePitch && u && u != 720) {
    ch.a.pitch = u * ch.a.pitch / 720;
    ch.b.pitch = u * ch.b.pitch / 720;
  }
  ch.fieldWidth = f->head.extent;
  // The inner division drops any partial cell: an extent of 7250 at pitch 720 gives 10 cells and a
  // spacing of 100.
  ch.spacing = f->head.conversionPitch ? 10 * (f->head.extent / f->head.conversionPitch) : 0;
  const PRINF* p = o->printer;
  if (o->device->pageOutputKind == 3 && !(p->capabilities & MP_CAP_EXACT_PITCH) &&
      (p->paperHandling == 3 || p->paperHandling == 5)) {
    ch.a.pitch = 1164;
    ch.b.pitch = 582;
    if (f->head.conversionPitch) ch.fieldWidth = f->head.extent * 582 / f->head.conversionPitch;
  }
  ch.alignment = BYTE(a.alignment & 0x0F);
}

// The weight level command value of a style byte, 0 for none.
LONG weightOf(BYTE style) {
  switch (style & 0x0C) {
    case 0x0C:
      return 3;
    case 0x04:
      return 2;
    case 0x08:
      return 1;
    default:
      return 0;
  }
}

// The ok flag latches: after the first failed command the short circuit stops all later ones, so
// callers can send a long run and test ok once at the end.
struct Writer {
  MpStatusContext* s;
  MpOutput* o;
  bool ok = true;
  void value(BYTE code, LONG v) { ok = ok && mpcCmdValue(s, o, code, v) >= 0; }
  void data(BYTE code, const void* p, DWORD n) { ok = ok && mpcCmdData(s, o, code, p, n) >= 0; }
  void block(BYTE code, const void* p, DWORD n) { ok = ok && mpcCmdBlock(s, o, code, p, n) >= 0; }
  void face(BYTE code, const char* name) {
    const BYTE family = o->printer->family;
    const bool longFaces = family == 4 || family == 6 || family == 10 || family == 11;
    size_t n = std::strlen(name);
    char buffer[sizeof(MpFieldCharSet::face) + 1] = {};
    // Families outside the four listed take at most 31 characters of the name. The zeroed buffer
    // supplies the terminator, which is sent as part of the data.
    if (!longFaces && n > 31) n = 31;
    std::memcpy(buffer, name, n);
    data(code, buffer, DWORD(n + 1));
  }
  void enlargement(BYTE factorCode, BYTE maskCode, const MpFieldCharSet& set, bool* maskSent) {
    *maskSent = false;
    // Factors up to 2 in both directions send nothing. Otherwise both go into one value, the first
    // in the high word: 3 and 2 give 3 * 65536 + 2 = 196610. The caller needs maskSent to know
    // whether the mask has to be cleared after the text.
    if (set.enlarge[0] <= 2 && set.enlarge[1] <= 2) return;
    value(factorCode, LONG(set.enlarge[0]) * 65536 + set.enlarge[1]);
    const LONG mask = ((set.enlargeMode & 0x20) ? 64 : 0) | ((set.enlargeMode & 0x10) ? 16 : 0) |
                      ((set.enlargeMode & 0x08) ? 32 : 0) | ((set.style & 0x08) ? 128 : 0);
    if (mask) {
      value(maskCode, mask);
      *maskSent = true;
    }
  }
};

// Returns the text attributes to their defaults before a field sets its own. The colour (11), the
// enlargement commands (72, 73, 88, 89) and 98 are not covered, so whoever sends those must clear
// them after the text.
void resetSequence(Writer& w, bool withSingleByte) {
  static const char empty = 0;
  w.value(14, 0);
  w.value(24, 105);
  w.value(22, 1440);
  w.value(29, 0);
  w.value(26, 0);
  w.value(25, 0);
  w.data(91, &empty, 1);
  w.value(15, 0);
  if (withSingleByte) {
    w.value(12, 0);
    w.value(56, 105);
    w.value(19, 720);
    w.value(28, 0);
    w.value(58, 0);
    w.value(57, 0);
    w.data(92, &empty, 1);
    w.value(13, 0);
  }
  for (BYTE code : {81, 82, 5, 76, 6, 4, 48, 32, 10, 102, 103}) w.value(code, 0);
}

// The field layout block (command 101) from the field's box record.
void layoutBlock(const MpOutput* o, const PMedFieldAttr& a, BYTE out[64]) {
  std::memset(out, 0, 64);
  const PMedFieldBox& box = *a.box;
  out[0] = box.flags;
  out[1] = box.kind;
  out[2] = a.boxKind;
  std::memcpy(out + 4, box.values, 28);
  if (isConstant(a)) {
    out[33] = 2;
    out[mpccm_OutCodeKind(o) == 6 && mpccm_OutByteOrder(o) == 6 ? 37 : 36] = 10;
  } else if (attributeKind(a) != 3 && o->environment->boxCharacter) {
    out[33] = o->environment->word718 == 1 ? 1 : 2;
    out[36] = o->environment->boxCharacter;
  }
  const bool follows = ((box.flags & 0x0C) == 0x0C) || (box.flags & 0x08);
  // A box that follows the record takes the group's height with what its
  // fields added (the group growth that the emphasis field write measured).
  const LONG v1 = follows ? o->groupHeight + o->device->groupGrowth - o->currentField->vertical : box.values[0];
  // The same height goes into two consecutive slots. For a following box with group height 5000,
  // growth 600 and vertical position 1200, both hold 4400.
  std::memcpy(out + 40, &v1, 4);
  std::memcpy(out + 44, &v1, 4);
}

// The attribute set and the text of the field.
int fieldText(MpStatusContext* s, MpOutput* o, const PMedCharField* f, const BYTE* text, DWORD length) {
  const PMedFieldAttr& a = f->attr;
  MpFieldChars& ch = o->fieldChars;
  Writer w{s, o};
  BYTE line = o->fieldLineKind;
  // Emphasis on the line replaces the weight of both sets: 0x10 becomes style 4, which weightOf
  // sends as 2, while 0x20 ends as 1 and 0x40 as 3. This must come before the styles are read
  // below, including by the enlargement mask.
  if ((line & 0x70) || (o->fieldLine2 & 0x81)) {
    ch.a.style &= BYTE(~0x0C);
    ch.b.style &= BYTE(~0x0C);
    const BYTE weight = (line & 0x10) ? 4 : (line & 0x20) ? 8 : (line & 0x40) ? 12 : 0;
    ch.a.style |= weight;
    ch.b.style |= weight;
  }
  const bool unicodeRecords = o->recordCodeKind == 16;
  const bool fill = f->head.flags & 0x18;
  bool maskA = false, maskB = false;
  // Text kind 2 needs no double-byte set and kind 1 no single-byte set; records of code kind 16
  // always get both.
  if (ch.textKind != 2 || unicodeRecords) {
    w.face(91, ch.a.face);
    // Fill fields use size 105 and twice the line pitch, and skip the angle, style and enlargement
    // of the double-byte set.
    if (fill) {
      w.value(24, 105);
      w.value(22, 2 * LONG(o->linePitch));
    } else {
      w.value(22, ch.a.pitch);
      if (ch.rotation)
        w.value(29, 90);
      else
        w.value(81, ch.a.angle);
      w.value(24, ch.a.size);
      if (ch.a.style & 0x02) w.value(14, 1);
      if (const LONG weight = weightOf(ch.a.style)) w.value(15, weight);
      const WORD layoutB = a.layout & 0x0700;
      if (layoutB) w.value(26, layoutB == 0x100 ? 1 : layoutB == 0x200 ? 3 : 2);
      if (const WORD layoutA = a.layout & 0x30) w.value(25, layoutA >> 4);
      if (!(a.layout & 0x02)) w.enlargement(72, 73, ch.a, &maskA);
    }
  }
  if (ch.textKind != 1 || unicodeRecords) {
    w.value(19, ch.b.pitch);
    w.value(56, ch.b.size);
    if (ch.rotation)
      w.value(28, 90);
    else
      w.value(82, ch.b.angle);
    w.face(92, ch.b.face);
    if (ch.b.style & 0x02)
      w.value(12, 1);
    else if (o->environment->word370 == 1)
      w.value(12, 2);
    if (const LONG weight = weightOf(ch.b.style)) w.value(13, weight);
    if (const WORD layoutA = a.layout & 0x30) w.value(57, layoutA >> 4);
    if (!(a.layout & 0x02)) w.enlargement(88, 89, ch.b, &maskB);
  }
  if (a.rotation) w.value(103, a.rotation);
  // With layout bit 0x02 one command carries both factors instead of the separate enlargements,
  // the first in the low byte: 2 and 3 give 770.
  if (a.layout & 0x02) w.value(98, LONG(a.enlargeA[0]) + LONG(a.enlargeA[1]) * 256);
  const BYTE spacing = BYTE((ch.proportional ? 1 : 0) | ((a.textFlags & PMED_TEXT_SPACING) ? 2 : 0));
  if (spacing) w.value(76, spacing);
  const bool numeric = attributeKind(a) == 1;
  // Numeric fields get this setting unless their alignment is 5; other fields get it only when it
  // is 5.
  if (numeric != (ch.alignment == 5)) w.value(5, 1);
  switch (ch.alignment) {
    case 1:
      w.value(5, 3);
      break;
    case 2:
      w.value(5, 4);
      // These alignments turn off the proportional bit sent above but keep the other one, so
      // spacing 3 becomes 2.
      w.value(76, spacing & ~1);
      break;
    case 3:
      w.value(5, 5);
      w.value(76, spacing & ~1);
      break;
    case 4:
      w.value(5, 2);
      break;
    default:
      break;
  }
  if (a.box) {
    BYTE block[64];
    layoutBlock(o, a, block);
    w.value(5, 6);
    w.block(101, block, 64);
  }
  if (a.textFlags & PMED_TEXT_WIDTH) w.value(6, ch.fieldWidth);
  if (ch.textFlow) w.value(48, ch.textFlow);
  const WORD attrs = o->fieldEmphasis;
  const bool doubled = (line & 0x08) || (o->openFlags & MP_OPEN_COLOUR_LIST);
  // The first match wins, with the line kind and the matching emphasis bit tested together;
  // doubling turns 1 into 5 and 2 into 6.
  if ((line & 0x02) || (attrs & 0x20))
    w.value(32, doubled ? 5 : 1);
  else if ((line & 0x04) || (attrs & 0x40))
    w.value(32, doubled ? 6 : 2);
  else if (attrs & 0x200)
    w.value(32, 16);
  else if (attrs & 0x400)
    w.value(32, 32);
  const bool styleUnderline = (ch.a.style | ch.b.style) & 0x40;
  const bool plain = isConstant(a) || o->environment->designView != 1;
  // Bit 0x80 forces the underline. A style underline is held back when bit 0x01 is set, because
  // mpcwr213_flded then has the underline written separately after the text.
  if ((o->fieldLine2 & 0x80) || (!(o->fieldLine2 & 0x01) && !(line & 0x70) && plain && styleUnderline))
    w.value(10, (o->media->constants.optionWord & 0x10000) ? 2 : 1);
  w.value(8, ch.textKind);
  w.data(31, text, length);
  // Clears what resetSequence leaves alone, using the same conditions under which it was sent.
  if (a.layout & 0x02) {
    w.value(98, 0);
  } else {
    if (maskA) w.value(73, 0);
    if (ch.a.enlarge[0] > 2 || ch.a.enlarge[1] > 2) w.value(72, 0);
    if (maskB) w.value(89, 0);
    if (ch.b.enlarge[0] > 2 || ch.b.enlarge[1] > 2) w.value(88, 0);
  }
  if (!w.ok) {
    MP_TRACE(s, "mpcwr_fldtext", "mpcCmdValue", 0);
    return -1;
  }
  return 0;
}

// True when the data consists only of the fill character.
bool onlyFill(const BYTE* data, DWORD length, BYTE fill) {
  for (DWORD i = 0; i < length; ++i)
    if (data[i] != fill) return false;
  return true;
}

}  // namespace

int mpcwr_FieldReset(MpStatusContext* s, MpOutput* o) {
  Writer w{s, o};
  resetSequence(w, true);
  return w.ok ? 0 : -1;
}

void mpfchr_SetField(MpOutput* o, PMedFieldHead* field) {
  o->currentField = field;
  // Without a record the data pointer is null, and readers have to test for that.
  o->fieldData = o->record ? o->record + field->dataOffset : nullptr;
}

int mpcwr213_flded(MpStatusContext* s, MpOutput* o) {
  const PMedCharField* f = charField(o);
  const PMedFieldAttr& a = f->attr;
  DITBL* d = o->device;
  const BYTE model = o->printer->modelKind;
  const bool unicodeOutput = model == MP_PRINTER_PDF || model == MP_PRINTER_XML || model == MP_PRINTER_UNICODE;
  if (o->recordCodeKind == 16 && d->unicodeSwitch == 1 && !unicodeOutput) {
    mpStatus(s, MpStatusWord('9', 'O', 0xb0, 0x0b));
    MP_TRACE(s, kRoutine, nullptr, 0);
    return -1;
  }
  // Noted before any early return, so it is recorded even for a field that does not print.
  if (f->head.flags & 0x01) o->recordFlags |= 0x01;
  if (a.rotation && !(o->printer->doubleByteCaps & MP_TEXTCAP_ROTATION)) return 0;
  if ((a.textFlags & PMED_TEXT_SUPPRESS) && !(o->environment->designView == 1 && !isConstant(a))) return 0;
  mpccm_FieldAttr(o, 0);
  prepareChars(o, f);
  const BYTE* text = nullptr;
  DWORD length = 0;
  const int edited = mpcwr214_edadr(s, o, &text, &length);
  const bool button = a.buttonKind == 4 || a.buttonKind == 5;
  // Result -3 ends a plain field with at most its underline, while a button carries on with no
  // text. Other negative results skip the field without reporting an error.
  if (edited == -3 && !button) {
    if ((o->fieldLine2 & 0x01) && mpcwr_FieldUnderline(s, o) < 0) return -1;
    o->pageEnded = 0;
    return 0;
  }
  if (edited == -3)
    length = 0;
  else if (edited < 0)
    return 0;
  if ((a.alignment & 0x80) || ((a.textFlags & PMED_TEXT_HASH) && length && text[0] == '#')) return 0;
  if (f->head.flags & 0x18) o->fillCharacter[0] = a.fill;
  if (o->fieldEmphasis & 0x01) return 0;
  const BYTE kind = attributeKind(a);
  bool filled = false;
  if (kind == 1 && (o->fieldEmphasis & 0x08)) {
    filled = true;
    if (!(o->media->constants.recordFlags & 0x02) && !(o->openFlags & MP_OPEN_FIELD_ATTRS))
      o->fillCharacter[0] = o->fieldData ? o->fieldData[0] : 0;
  } else if ((kind == 2 || kind == 3 || kind == 4) && (f->head.flags & 0x08)) {
    // Kind 4 data is compared without its first two bytes.
    const DWORD skip = kind == 4 && length >= 2 ? 2 : 0;
    if (onlyFill(text + skip, length - skip, a.fill)) return 0;
  }
  // Declared at function level because text may point into it until fieldText has sent it.
  BYTE filler[1024];
  if (filled) {
    if (!o->fillCharacter[0]) return 0;
    // One fill character per cell: an extent of 7200 at pitch 720 gives 10, capped at the buffer
    // size. Without a conversion pitch the text is empty.
    const DWORD count = f->head.conversionPitch ? DWORD(f->head.extent / f->head.conversionPitch) : 0;
    length = count < sizeof filler ? count : DWORD(sizeof filler);
    std::memset(filler, o->fillCharacter[0], length);
    text = filler;
  }
  if (((a.styleA | a.styleB) & 0x80) && !(o->fieldLineKind & 0x06) && !(o->fieldEmphasis & 0x0E60) &&
      (isConstant(a) || o->environment->designView != 1))
    o->fieldLineKind = 10;
  Writer w{s, o};
  const BYTE colour = o->fieldColour;
  if (colour) w.value(11, colour);
  if (button && w.ok) {
    const int r = mpcwredt_wrtbtn(s, o, &text, &length);
    if (r < 0) {
      MP_TRACE(s, kRoutine, "mpcwredt_wrtbtn", 0);
      return r;
    }
  }
  // The single-byte half is left out exactly when fieldText will not send a single-byte set.
  resetSequence(w, !(kind == 3 && o->recordCodeKind != 16));
  if (!w.ok || fieldText(s, o, f, text, length) < 0) {
    MP_TRACE(s, kRoutine, "mpcwr_fldtext", 0);
    return -1;
  }
  if (colour) w.value(11, 0);
  if (!w.ok) {
    MP_TRACE(s, kRoutine, "mpcCmdValue", 0);
    return -1;
  }
  if ((o->fieldLine2 & 0x01) && mpcwr_FieldUnderline(s, o) < 0) {
    MP_TRACE(s, kRoutine, "mpcwr_FieldUnderline", 0);
    return -1;
  }
  // Reached only when the field was really written; the skipping returns above leave the content
  // flags unchanged.
  o->recordFlags |= 0x02;
  o->pageEnded = 0;
  o->pageHasContent = 1;
  return 0;
}
