// The device command stream: parsing one command at a time and running it
// against the current print state and the output's back-end.
#include "device_commands.h"

#include <cstdlib>
#include <new>

namespace {

// The shapes of a command and their full sizes, with n as the data length: bare 2, one 32-bit
// value 7, data 7 + n, fixed block + 3, counted n + 6, header block + n + 3. Except for the bare
// one and the data after a length, a closing MP_DEL is part of the shape.
enum class Layout { kNone, kBare, kValue, kData, kFixed, kCounted, kHeader };

// Tells mpfwr_ParseCommand how to find the end of a command, so a code added to the run functions
// needs its entry here as well.
struct LayoutInfo {
  Layout layout;
  DWORD blockSize;     // fixed block or header size
  DWORD lengthOffset;  // header: offset of the 16-bit data length
};

// Codes that are commands at all; the rest are errors.
bool isKnownCode(BYTE code) {
  // Consulted by layoutOfCode for codes without a case of their own. A code missing here and there
  // is reported as unknown.
  static const BYTE known[] = {3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 17, 18, 19,  20,  21,  22, 23,
                               24, 25, 26, 28, 29, 31, 32, 33, 34, 35, 40, 41, 48, 56, 57, 58,  64,  66,  67, 68,
                               69, 72, 73, 76, 78, 81, 82, 88, 89, 91, 92, 95, 97, 98, 99, 100, 101, 102, 103};
  for (BYTE k : known)
    if (k == code) return true;
  return false;
}

// Code 34 has a case and takes a block of 64 bytes; code 17 has none but is known, so it carries
// one value; code 200 is in neither place and gets kNone.
LayoutInfo layoutOfCode(BYTE code) {
  switch (code) {
    case 3:
      return {Layout::kBare, 0, 0};
    case 7:
    case 31:
    case 91:
    case 92:
    case 99:
      return {Layout::kData, 0, 0};
    case 33:
      return {Layout::kFixed, 20, 0};
    case 34:
      return {Layout::kFixed, 64, 0};
    case 35:
      return {Layout::kFixed, 88, 0};
    case 40:
      return {Layout::kFixed, 6, 0};
    case 41:
      return {Layout::kFixed, 12, 0};
    case 68:
      return {Layout::kFixed, 13, 0};
    case 101:
      return {Layout::kFixed, 64, 0};
    case 64:
      return {Layout::kCounted, 4, 0};
    case 66:
      return {Layout::kHeader, 12, 2};
    case 67:
      return {Layout::kHeader, 28, 10};
    case 69:
      return {Layout::kHeader, 6, 4};
    default:
      return {isKnownCode(code) ? Layout::kValue : Layout::kNone, 0, 0};
  }
}

// The layouts of all codes, looked up once per command.
const LayoutInfo& layoutOf(BYTE code) {
  // Built on the first call; the language makes sure that this happens once even with several
  // threads.
  static const auto table = [] {
    struct Table {
      LayoutInfo rows[256];
    } t{};
    for (int c = 0; c < 256; ++c) t.rows[c] = layoutOfCode(BYTE(c));
    return t;
  }();
  return table.rows[code];
}

// Built byte by byte, lowest first, so the stream needs no alignment and the machine's byte order
// does not matter. The unsigned steps keep the top byte's shift well defined.
LONG readLong(const BYTE* p) { return LONG(DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24); }
WORD readWord(const BYTE* p) { return WORD(p[0] | p[1] << 8); }

}  // namespace

// Reads the command at p without running it. On success `size` is the distance to the next
// command. Data of kData points into the stream itself; data of the block layouts points into
// state->parameters, where the next block command overwrites it.
int mpfwr_ParseCommand(const BYTE* p, DWORD left, MpPrintState* state, MpCommand* out) {
  *out = MpCommand{};
  // Both the escape and the code must be there before p[1] is read.
  if (left < 2 || p[0] != MP_ESC) return MP_CMD_MALFORMED;
  out->code = p[1];
  const LayoutInfo& info = layoutOf(p[1]);
  switch (info.layout) {
    case Layout::kNone:
      return MP_CMD_UNKNOWN;
    case Layout::kBare:
      out->size = 2;
      return 0;
    case Layout::kValue:
      if (left < 7 || p[6] != MP_DEL) return MP_CMD_MALFORMED;
      out->value = readLong(p + 2);
      out->size = 7;
      return 0;
    case Layout::kData: {
      if (left < 7 || p[6] != MP_DEL) return MP_CMD_MALFORMED;
      const DWORD n = DWORD(readLong(p + 2));
      // The length is compared with what is left after the seven leading bytes, not added to them,
      // as a sum could wrap. A negative length reads as a huge unsigned one and is refused here.
      if (n > left - 7) return MP_CMD_MALFORMED;
      out->value = LONG(n);
      out->data = p + 7;
      out->dataLength = n;
      out->size = 7 + n;
      return 0;
    }
    case Layout::kFixed: {
      // The block plus escape, code and closing byte: code 41 with 12 bytes takes 15.
      const DWORD total = info.blockSize + 3;
      if (left < total || p[total - 1] != MP_DEL) return MP_CMD_MALFORMED;
      // Copied because runBlockCommand may change colour bytes in the block, and the stream is
      // const.
      std::memcpy(state->parameters, p + 2, info.blockSize);
      out->data = state->parameters;
      out->dataLength = info.blockSize;
      out->size = total;
      return 0;
    }
    case Layout::kCounted: {
      if (left < 5) return MP_CMD_MALFORMED;
      const DWORD n = readWord(p + 2);
      const DWORD total = n + 6;
      if (left < total || p[total - 1] != MP_DEL) return MP_CMD_MALFORMED;
      std::memcpy(state->parameters, p + 2, n + 3);
      out->data = state->parameters + 3;
      out->dataLength = n;
      out->size = total;
      return 0;
    }
    case Layout::kHeader: {
      if (left < 2 + info.blockSize) return MP_CMD_MALFORMED;
      // The data length sits inside the header. For code 67 it is at offset 10 of 28 bytes; with
      // 20 bytes of data the command takes 28 + 20 + 3 = 51.
      const DWORD n = readWord(p + 2 + info.lengthOffset);
      const DWORD total = info.blockSize + n + 3;
      if (left < total || p[total - 1] != MP_DEL) return MP_CMD_MALFORMED;
      // Tested before the copy, so header and data fit the parameter area. A command cut short has
      // already been reported as malformed.
      if (info.blockSize + n > MP_PARAMETER_AREA) return MP_CMD_OVERSIZED;
      std::memcpy(state->parameters, p + 2, info.blockSize + n);
      out->data = state->parameters + info.blockSize;
      out->dataLength = n;
      out->size = total;
      return 0;
    }
  }
  return MP_CMD_MALFORMED;
}

// Makes the device's command state on first use and returns the same one afterwards, or null when
// there is no memory. The byte order is taken over at that moment, so a later change of the
// output's switch does not reach it.
MpCommandInfo* mpfwr_CommandInfo(DITBL* d) {
  if (!d->commandInfo) {
    d->commandInfo = new (std::nothrow) MpCommandInfo();
    if (d->commandInfo && d->output) d->commandInfo->byteOrder = d->output->byteOrderSwitch;
  }
  return d->commandInfo;
}

// The character table is released even if no command state was ever made.
void mpfwr_FreeCommandInfo(DITBL* d) {
  mpfchr_ReleaseTable(d);
  if (!d->commandInfo) return;
  // The files go first, since their paths are lost with the block.
  for (const char* path : d->commandInfo->buttonPaths) {
    if (path[0]) DeleteFileA(path);
  }
  delete d->commandInfo;
  // With the pointer cleared a second call does nothing here, and a later write would make a new
  // state.
  d->commandInfo = nullptr;
}

// The close of an output deletes the button files it made.
void mpcDeleteButtonFiles(MpOutput* o) {
  if (o && o->device) mpfwr_FreeCommandInfo(o->device);
}

namespace {

// The status for a command that is well enough formed to be read but cannot be carried out:
// unknown, too large, or with an unusable value.
const DWORD kBadCommand = MpStatusWord('0', '9', 0x80, 0x30);

// What the run functions share during one call of mpfwr000_write. It borrows its pointers and
// frees nothing.
struct Run {
  MpStatusContext* s;
  DITBL* d;
  MpDeviceHead* b;
  MpCommandInfo* info;
  const MpCommandRoutines* routines;
  bool stream;  // file outputs: the stream back-end
  MpPrintState& st() { return b->print; }
  // False in orientation 3 on a printer without the capability for it. Many commands then still
  // count as done but leave the print state alone.
  bool live() const { return info->orientation != 3 || (d->printer->capabilities & MP_CAP_ORIENTATION3); }
  bool cap(DWORD bit) const { return d->printer->capabilities & bit; }
  bool dbCap(BYTE bit) const { return d->printer->doubleByteCaps & bit; }
  bool sbCap(BYTE bit) const { return d->printer->singleByteCaps & bit; }
  int fail(const char* callee) {
    MP_TRACE(s, "mpfwr000_write err rtn", callee, 0);
    return -1;
  }
  // Sets the status word first and then traces; fail by itself leaves the status to the callee.
  int reject() {
    mpStatus(s, kBadCommand);
    return fail(nullptr);
  }
};

// Values outside 1 to 3 give 0, which clears the marks in the caller's half byte.
BYTE layoutMarks(LONG value, const BYTE map[3]) { return value >= 1 && value <= 3 ? map[value - 1] : 0; }

// Enlargement on with both factors, or off (commands 72 and 88).
void setEnlargement(BYTE& flags, BYTE factors[2], LONG value) {
  // The high word is the first factor, the low word the second: 0x00020003 gives 2 and 3. If
  // either is 0, enlargement goes off and both factors are cleared.
  const WORD high = WORD(DWORD(value) >> 16), low = WORD(DWORD(value) & 0xFFFF);
  if (high && low) {
    flags |= 0x80;
    factors[0] = BYTE(high);
    factors[1] = BYTE(low);
  } else {
    flags &= BYTE(~0x80);
    factors[0] = factors[1] = 0;
  }
}
// Bits 4 to 7 of the value become the low half of the flags, so 0x30 stores 3. The upper half
// stays, and with it the 0x80 that setEnlargement keeps there.
void setEnlargementMode(BYTE& flags, LONG value) { flags = BYTE((flags & 0xF0) | ((DWORD(value) >> 4) & 0x0F)); }

// A colour byte of a drawing block on a printer without colour.
void monochromeColour(Run& r, BYTE* colour) {
  // Without colour, 15 is kept and other colours become 0.
  if (!r.cap(MP_CAP_COLOUR) && *colour != 15) *colour = 0;
}

// Picks the face whose width table the text write uses.
void selectWidthTable(Run& r) {
  MpCommandInfo* info = r.info;
  // With the switch set, or without a module to hold the table, the widths stay as they are.
  if (info->widthTableSwitch || !r.d->module) return;
  MpPrintState& st = r.st();
  char face[MP_FACE_BUFFER] = {};
  bool fromBuffer = false;
  // Takes a face of the family, counted from 1. The second name is tried when the first is empty
  // and `both` is set. At most 31 characters are copied into the zeroed buffer, so an end mark
  // remains.
  auto firstOf = [&](int family, bool both) {
    const char* first = info->faces[family - 1][0];
    const char* second = info->faces[family - 1][1];
    const char* chosen = first[0] || !both ? first : second;
    std::memcpy(face, chosen, strnlen(chosen, 31));
  };
  // Text kind 2 goes by the sb settings, other kinds by the db ones. In both, a face set by
  // command 92 or 91 comes before the family lists.
  if (st.textKind == 2) {
    if (st.sbFace[0]) {
      std::memcpy(face, st.sbFace, sizeof face);
      // Style 1 without a face of its own leaves the current width table in use.
      fromBuffer = true;
    } else if (st.sbStyle == 1) {
      return;
    } else {
      firstOf(st.sbStyle == 3 ? 2 : 1, true);
    }
  } else if (st.dbFace[0]) {
    std::memcpy(face, st.dbFace, sizeof face);
    fromBuffer = true;
  } else {
    firstOf(st.dbStyle == 1 ? 2 : 1, false);
  }
  face[sizeof face - 1] = 0;
  const BYTE model = r.d->printer->modelKind;
  // On these two models a face given by command is cut at the comma, "Face,B" becoming "Face", and
  // held to 31 characters. Names from the family lists are not cut.
  if (fromBuffer && (model == 10 || model == 11)) {
    if (char* comma = std::strchr(face, ',')) *comma = 0;
    face[31] = 0;
  }
  // The default face is the last resort; if that is empty too, the widths are left alone.
  if (!face[0]) std::memcpy(face, info->defaultFace, strnlen(info->defaultFace, sizeof info->defaultFace - 1));
  if (!face[0]) return;
  if (r.d->widthMode == 2 || r.d->widthMode == 3)
    ExMpUniCharWidthUse(r.d->module, face, r.d->output ? mpccm_OutCodeKind(r.d->output) : 0);
  else
    ExAPi_ResetCharWidth(r.d->module, face);
}

// Commands 7 and 99: converted text through the character control.
int writeText(Run& r, const MpCommand& c, bool singleLine) {
  MpPrintState& st = r.st();
  // The conversion's source kind: text kind 1 depends on the byte order taken over from the
  // output, other kinds do not.
  const int source = st.textKind == 1 ? (r.info->byteOrder == 1 ? 7 : 6) : 8;
  const BYTE* text = nullptr;
  DWORD length = 0;
  if (mpfcd_RecordConvert(r.s, r.d, c.data, c.dataLength, st.textKind, source, 10, 0xFFFF, &text, &length) < 0)
    return r.fail("mpfcd_RecordConvert");
  // The single line gets this fixed width in place of the one from command 6. It stays in the
  // print state until command 6 sets another.
  if (singleLine) st.fieldWidth = 412724;
  selectWidthTable(r);
  MpCharTable* table = nullptr;
  if (mpfchr001_setcharctltbl(r.s, r.d, r.b, text, length, &table) < 0) return r.fail("mpfchr001_setcharctltbl");
  int result = 0;
  // After a successful mpfchr_SingleLine the next condition still runs the write, so both kinds of
  // text are written there. The marks follow once the text is out, strike-out before underline,
  // and a failed strike-out leaves the underline undone.
  if (singleLine && mpfchr_SingleLine(r.s, r.d, r.b, table) < 0) {
    result = r.fail("mpfchr_SingleLine");
  } else if (mpfchr300_write(r.s, r.d, r.b, table) < 0) {
    result = r.fail("mpfchr300_write");
  } else if (singleLine) {
    if ((st.lineMarks & 0x0C) && mpfchr_StrikeOut(r.s, r.d, r.b, table) < 0)
      result = r.fail("mpfchr_StrikeOut");
    else if ((st.lineMarks & 0x03) && mpfchr_Underline(r.s, r.d, r.b, table) < 0)
      result = r.fail("mpfchr_Underline");
  }
  // Reached after a failure as well, so neither glyph files nor table are left behind. The files
  // go first because their removal still needs the table.
  if (r.b->print.glyphFileField) mpfchr_DelGlyphFiles(r.s, r.d, r.b, table);
  mpfchr_FreeTable(table);
  return result;
}

// Command 31: the data as it stands through the field-oriented writer.
int writeRun(Run& r, const MpCommand& c) {
  // Decoration bit 0x20 is the one command 5 sets for value 6; such a run is passed over when the
  // orientation is not supported.
  if (!r.live() && (r.st().decorationMarks & 0x20)) return 0;
  selectWidthTable(r);
  MpCharTable* table = nullptr;
  if (mpfchr001_setcharctltbl(r.s, r.d, r.b, c.data, c.dataLength, &table) < 0)
    return r.fail("mpfchr001_setcharctltbl");
  // The result is held back so that the clean-up below also runs after a failure.
  const int result = mpfchr100_devwrtmain(r.s, r.d, r.b, table) < 0 ? r.fail("mpfchr100_devwrtmain") : 0;
  if (r.b->print.glyphFileField) mpfchr_DelGlyphFiles(r.s, r.d, r.b, table);
  mpfchr_FreeTable(table);
  return result;
}

// Commands 91 and 92: a NUL-terminated face name that must fit its buffer.
int setFace(Run& r, const MpCommand& c, char* buffer) {
  // Stops at the NUL or at the end of the data, whichever comes first, so an unterminated name is
  // accepted.
  DWORD n = 0;
  while (n < c.dataLength && c.data[n]) ++n;
  // Refused before the buffer is touched, so the old face survives. Empty data passes and clears
  // the face, and selectWidthTable then goes by the style.
  if (n >= MP_FACE_BUFFER) return r.reject();
  std::memset(buffer, 0, MP_FACE_BUFFER);
  std::memcpy(buffer, c.data, n);
  return 0;
}

// Traces the failure under the name of the routine in the back-end that is in use.
int callBackend(Run& r, int result, const char* streamName, const char* windowsName) {
  return result < 0 ? r.fail(r.stream ? streamName : windowsName) : 0;
}

// Like the other groups, returns 1 for a code that is not its own, which tells runCommand to ask
// the next group.
int runPositionCommand(Run& r, const MpCommand& c) {
  MpDeviceHead* b = r.b;
  const MpCommandRoutines* k = r.routines;
  switch (c.code) {
    case 3:
      if (k && k->carriageReturn) return callBackend(r, k->carriageReturn(r.s, r.d, b), "mpstm_cr", "mpfwr_cr");
      b->currentX = b->originX;
      return 0;
    case 17:
      if (k && k->horizontalPosition)
        return callBackend(r, k->horizontalPosition(r.s, r.d, b, c.value), "mpstm_hpa", "mpfwr_hpa");
      // Used when the back-end has no routine of its own. The value counts from the origin: 1000
      // with originX at 500 gives 1500.
      b->currentX = c.value + b->originX;
      return 0;
    case 20:
      b->currentY = c.value + b->originY;
      return 0;
    case 23:
      // Value 0 remembers the vertical position, other values go back to it.
      if (c.value == 0)
        b->savedY = b->currentY;
      else
        b->currentY = b->savedY;
      return 0;
  }
  return 1;
}

int runPitchCommand(Run& r, const MpCommand& c) {
  MpPrintState& st = r.st();
  const bool exact = r.cap(MP_CAP_EXACT_PITCH);
  switch (c.code) {
    case 18:
      if (!r.live()) return 0;
      // Tested here because the value is the divisor below.
      if (c.value == 0) return r.reject();
      // Turns a density into a pitch: 1000 gives 720. With exact pitch 666 gives 1080, where the
      // division alone would give 1081.
      st.sbPitch = exact && c.value == 666 ? 1080 : exact && c.value == 1332 ? 540 : 720000 / c.value;
      return 0;
    case 19:
      if (r.live()) st.sbPitch = c.value;
      return 0;
    case 21:
      if (!r.live()) return 0;
      // A fixed pitch wins over the value, which is why this stands before the zero test: even 0
      // is accepted then.
      if (r.info->fixedPitch) {
        st.dbPitch = 1080;
        return 0;
      }
      if (c.value == 0) return r.reject();
      st.dbPitch = exact && c.value == 666 ? 1080 : 720000 / c.value;
      return 0;
    case 22:
      if (r.live()) st.dbPitch = r.info->fixedPitch ? 1080 : c.value;
      return 0;
  }
  return 1;
}

// Sets text attributes in the print state and prints nothing; the text commands read them later. A
// setting that the printer lacks is skipped without an error.
int runAttributeCommand(Run& r, const MpCommand& c) {
  MpPrintState& st = r.st();
  const LONG v = c.value;
  const bool live = r.live();
  static const BYTE kLayoutA[3] = {0x20, 0x10, 0x30}, kLayoutB[3] = {0x01, 0x04, 0x02};
  switch (c.code) {
    case 4:
      st.auxiliaryMode = BYTE(v);
      return 0;
    case 5:
      // Values 1 to 6 add one bit each to those already set, 3 adding 0x04. Other values, 0 among
      // them, clear the six bits together.
      if (v >= 1 && v <= 6)
        st.decorationMarks |= BYTE(1u << (v - 1));
      else
        st.decorationMarks &= BYTE(~0x3F);
      return 0;
    case 6:
      st.fieldWidth = v;
      return 0;
    case 8:
      st.textKind = WORD(v);
      return 0;
    case 9:
      st.textCodeKind = BYTE(v);
      return 0;
    case 10:
      // The two marks are cleared before the tests, so the command can switch them off even where
      // it could not switch them on.
      st.lineMarks &= BYTE(~0x03);
      if (live && r.cap(MP_CAP_LINE_MARKS) && (v == 1 || v == 2)) st.lineMarks |= BYTE(v);
      return 0;
    case 11:
      // Without colour support 15 and 47 pass unchanged and other values become 0.
      if (live) st.colour = r.cap(MP_CAP_COLOUR) || v == 15 || v == 47 ? BYTE(v) : 0;
      return 0;
    case 12:
      if (v == 1) {
        // Style 1 needs a device font; without one style 3 takes its place, which selectWidthTable
        // maps to the second family.
        if (live) st.sbStyle = r.sbCap(MP_TEXTCAP_DEVICE_FONT_A | MP_TEXTCAP_DEVICE_FONT_B) ? 1 : 3;
      } else {
        st.sbStyle = v == 2 || v == 3 ? WORD(v) : 0;
      }
      return 0;
    case 13:
      if (live) st.sbWeight = BYTE(v);
      return 0;
    case 14:
      if (live) st.dbStyle = v == 1 && r.dbCap(MP_TEXTCAP_STYLE) ? 1 : 2;
      return 0;
    case 15:
      if (live) st.dbWeight = BYTE(v);
      return 0;
    case 24:
      if (live) st.dbSize = WORD(v);
      return 0;
    case 25:
      // Commands 25 and 26 share one byte, 25 the upper half and 26 the lower, so each must keep
      // the other's half. Commands 57 and 58 do the same for sbLayout.
      if (live && r.dbCap(MP_TEXTCAP_LAYOUT_A)) st.dbLayout = BYTE((st.dbLayout & 0x0F) | layoutMarks(v, kLayoutA));
      return 0;
    case 26:
      if (live && r.dbCap(MP_TEXTCAP_LAYOUT_B)) st.dbLayout = BYTE((st.dbLayout & 0xF0) | layoutMarks(v, kLayoutB));
      return 0;
    case 28:
      if (live && r.sbCap(MP_TEXTCAP_ROTATION)) st.sbRotation = v == 90;
      return 0;
    case 29:
      if (live && r.dbCap(MP_TEXTCAP_ROTATION)) st.dbRotation = v == 90;
      return 0;
    case 32:
      // The mask leaves 0x03 to command 10, so the two commands do not disturb each other.
      st.lineMarks &= BYTE(~0xDC);
      if (live && r.cap(MP_CAP_LINE_MARKS)) {
        const BYTE plus = (v & 4) ? 16 : 0;
        // The first bit that matches wins, and bit 4 counts just with the first two: 5 gives 4 +
        // 16 = 20, 6 gives 24, 16 gives 64. writeText tests 0x0C for strike-out, so the marks 64
        // and 128 do not start it.
        if (v & 1)
          st.lineMarks |= BYTE(4 | plus);
        else if (v & 2)
          st.lineMarks |= BYTE(8 | plus);
        else if (v & 16)
          st.lineMarks |= 64;
        else if (v & 32)
          st.lineMarks |= 128;
      }
      return 0;
    case 48:
      st.textFlow = v == 1 || v == 2 ? BYTE(v) : 0;
      return 0;
    case 56:
      if (live) st.sbSize = WORD(v);
      return 0;
    case 57:
      if (live && r.sbCap(MP_TEXTCAP_LAYOUT_A)) st.sbLayout = BYTE((st.sbLayout & 0x0F) | layoutMarks(v, kLayoutA));
      return 0;
    case 58:
      if (live && r.sbCap(MP_TEXTCAP_LAYOUT_B)) st.sbLayout = BYTE((st.sbLayout & 0xF0) | layoutMarks(v, kLayoutB));
      return 0;
    case 72:
      if (live && r.dbCap(MP_TEXTCAP_ENLARGE)) setEnlargement(st.dbEnlarge, st.dbFactors, v);
      return 0;
    case 73:
      if (live && r.dbCap(MP_TEXTCAP_ENLARGE_MODE)) setEnlargementMode(st.dbEnlarge, v);
      return 0;
    case 88:
      if (live && r.sbCap(MP_TEXTCAP_ENLARGE)) setEnlargement(st.sbEnlarge, st.sbFactors, v);
      return 0;
    case 89:
      if (live && r.sbCap(MP_TEXTCAP_ENLARGE_MODE)) setEnlargementMode(st.sbEnlarge, v);
      return 0;
    case 76:
      if (live) st.spacingMarks = BYTE(v & 3);
      return 0;
    // Accepted without effect, so a stream that contains it is not refused.
    case 78:
      return 0;
    case 81:
      st.dbAngle = WORD(v);
      return 0;
    case 82:
      st.sbAngle = WORD(v);
      return 0;
    case 97:
      if (live) st.baselineOffset = SHORT(v);
      return 0;
    case 98:
      if (live) {
        // Two factors in one value: 0x6432 gives width 50 and height 100.
        st.widthScale = BYTE(v);
        st.heightScale = BYTE(DWORD(v) >> 8);
      }
      return 0;
    case 100:
      if (live) {
        st.fixedLinePitch = WORD(v);
        st.baselineOffset = SHORT(v);
      }
      return 0;
    case 102:
      if (r.info->unicodeOutput) st.unicodeText = BYTE(v);
      return 0;
    case 103:
      st.textRotation = BYTE(v);
      return 0;
  }
  return 1;
}

// The block is the copy mpfwr_ParseCommand has just put into the parameters, so parse and run must
// use the same print state, as mpfwr000_write sees to.
int runBlockCommand(Run& r, const MpCommand& c) {
  MpPrintState& st = r.st();
  const MpCommandRoutines* k = r.routines;
  BYTE* block = st.parameters;
  const bool live = r.live();
  switch (c.code) {
    case 33:
      if (live) monochromeColour(r, block + 1);
      return 0;
    case 34:
      if (!live) return 0;
      monochromeColour(r, block + 1);
      // A back-end without the routine draws nothing, and the command still succeeds.
      return k && k->ruledLine ? callBackend(r, k->ruledLine(r.s, r.d, r.b, block), "mpfvd_stmksn", "mpfwr_vck") : 0;
    case 35:
      if (!live) return 0;
      // A box carries two colour bytes, at 17 and 65, and both need the adjustment before it is
      // drawn.
      monochromeColour(r, block + 17);
      monochromeColour(r, block + 65);
      return k && k->box ? callBackend(r, k->box(r.s, r.d, r.b, block), "mpfvd_stmbox", "mpfwr_box") : 0;
    case 40:
      if (live) {
        // The third word picks the pattern: 1 for dashB, other values for dashA.
        WORD* target = readWord(block + 4) == 1 ? st.dashB : st.dashA;
        target[0] = readWord(block);
        target[1] = readWord(block + 2);
      }
      return 0;
    case 41:
      if (live) {
        // The words at 4 and 10 of the block are passed over.
        const int offsets[4] = {0, 2, 6, 8};
        for (int i = 0; i < 4; ++i) st.dashDot[i] = readWord(block + offsets[i]);
      }
      return 0;
    case 64:
      if (live && r.cap(MP_CAP_ID_WRITE) && !r.stream && k && k->idWrite)
        return callBackend(r, k->idWrite(r.s, r.d, r.b, block, c.data, WORD(c.dataLength)), "", "mpfwr048_wrid");
      return 0;
    case 66:
      if (live && r.cap(MP_CAP_BARCODE) && k && k->barcodeData)
        return callBackend(r, k->barcodeData(r.s, r.d, r.b, block, c.data, WORD(c.dataLength)), "mpfwr_stmbcd",
                           "mpfwr049_wrbcd");
      return 0;
    case 67:
      if (live && r.cap(MP_CAP_DRAWN_BARCODE) && k && k->barcodeBars)
        return callBackend(r, k->barcodeBars(r.s, r.d, r.b, block, c.data, WORD(c.dataLength)), "mpfwr_stmrbcd",
                           "mpfwr_rbcd");
      return 0;
    case 68:
      if (live && !r.stream && k && k->postalCode)
        return callBackend(r, k->postalCode(r.s, r.d, r.b, block), "", "mpfwr046_post");
      return 0;
    case 69:
      if (live && r.cap(MP_CAP_PROTECTION) && !r.stream && k && k->protection)
        return callBackend(r, k->protection(r.s, r.d, r.b, block, c.data, WORD(c.dataLength)), "", "mpfwr_prtct");
      return 0;
    case 101:
      // Copied out of the shared parameters, which the next block command overwrites;
      // mpfchr_RectSettings then works on the copy in the state.
      std::memcpy(st.fieldLayout, block, sizeof st.fieldLayout);
      mpfchr_RectSettings(&st);
      return 0;
  }
  return 1;
}

// Text, face and button commands are run here; the rest goes through the groups until one of them
// does not return 1.
int runCommand(Run& r, const MpCommand& c) {
  switch (c.code) {
    case 7:
      return writeText(r, c, false);
    case 99:
      return writeText(r, c, true);
    case 31:
      return writeRun(r, c);
    case 91:
      return setFace(r, c, r.st().dbFace);
    case 92:
      return setFace(r, c, r.st().sbFace);
    case 95:
      return MpCtl_button(r.s, r.d, r.b, c.value) < 0 ? r.fail("MpCtl_button") : 0;
  }
  int result = runPositionCommand(r, c);
  if (result == 1) result = runPitchCommand(r, c);
  if (result == 1) result = runAttributeCommand(r, c);
  if (result == 1) result = runBlockCommand(r, c);
  return result;
}

}  // namespace

int mpfwr000_write(MpStatusContext* s, DITBL* d, MpDeviceHead* b, const BYTE* stream, DWORD length) {
  // Nothing to run is a success, decided before any command state is made.
  if (length == 0) return 0;
  MpCommandInfo* info = mpfwr_CommandInfo(d);
  if (!info) {
    mpStatus(s, MpStatusWord('2', '1', 0x80, 0x30));
    MP_TRACE(s, "mpfwr000_write err rtn", "new", 0);
    return -1;
  }
  // On a page that is not selected the stream is not even parsed, so its attribute commands do not
  // change the print state either.
  if (d->pageSelectionSkip && !info->skipOverride) return 0;
  Run run{s, d, b, info, mpBackendCommands(d), d->deviceKind == MP_DEVICE_FILE};
  DWORD at = 0;
  // Commands are run one by one as they are parsed, so those before a bad command have already
  // taken effect when -1 is returned.
  while (at < length) {
    MpCommand c;
    const int parsed = mpfwr_ParseCommand(stream + at, length - at, &b->print, &c);
    if (parsed == MP_CMD_MALFORMED) {
      MP_TRACE(s, "mpfwr000_write err rtn", "mpfwr_ParseCommand", 0);
      return -1;
    }
    // Unknown and oversized commands set the bad-command status through reject; a malformed one is
    // just traced above.
    if (parsed == MP_CMD_UNKNOWN || parsed == MP_CMD_OVERSIZED) return run.reject();
    if (runCommand(run, c) < 0) return -1;
    // A parsed command has at least two bytes and fits in what is left, so the loop moves on and
    // ends exactly at the length.
    at += c.size;
  }
  return 0;
}
