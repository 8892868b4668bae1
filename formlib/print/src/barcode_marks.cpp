// Option fields and barcode fields: IDs (command 64), protection marks
// (69), postal codes printed by the device (68) or placed digit by digit
// into the printed boxes, device barcodes (66) and drawn barcodes (67), with
// the data conversions that keep NUL bytes, restore function characters
// and cut QR Code data at its separators.
#include <algorithm>
#include <cstring>
#include <vector>

#include "code_conversion.h"
#include "device_commands.h"
#include "writer.h"

namespace {

int failed(MpStatusContext* s, const char* routine, const char* callee) {
  MP_TRACE(s, routine, callee, 0);
  return -1;
}

int fail(MpStatusContext* s, DWORD word, const char* routine, const char* callee = nullptr) {
  mpStatus(s, word);
  return failed(s, routine, callee);
}

const PMedOptionBlock& optionOf(const MpOutput* o) {
  return reinterpret_cast<const PMedOptionField*>(o->currentField)->option;
}

const BYTE* fieldData(const MpOutput* o) { return o->fieldData; }
// The field's bytes that the record holds: a data record may be shorter
// than the form's fields.
WORD fieldLength(const MpOutput* o) {
  if (!o->record || !o->fieldData) return 0;
  const DWORD start = DWORD(o->fieldData - o->record);
  if (start >= o->recordLength) return 0;
  return WORD(std::min<DWORD>(o->currentField->length, o->recordLength - start));
}

// The code kind the record's characters are stepped in.
int recordStepKind(const MpOutput* o) {
  if (o->codeSystems[0] == 16) return o->byteOrderSwitch ? EXMP_CODE_UCS2_LE : EXMP_CODE_UCS2_BE;
  return mpccm_CodeKind(o, o->codeSystems[0]);
}

DWORD charLength(const MpOutput* o, const BYTE* p, DWORD left, int kind) {
  // The class looks at up to four bytes (a 0xFF escape at its next one):
  // near the record's end it looks at a copy padded with zeros.
  BYTE unit[4] = {};
  std::memcpy(unit, p, std::min<DWORD>(left, sizeof unit));
  BYTE shift = 0;
  const DWORD n = ExMpStrCharType(o->module, unit, 0, &shift, kind) & 0x0F;
  return std::clamp<DWORD>(n, 1, std::min<DWORD>(4, left));
}

// The field's check of its position and of what the record says of it: 1
// to write, 0 to leave out, -1 on failure.
int fieldAllowed(MpStatusContext* s, MpOutput* o, int checkKind, const char* routine) {
  if (mpccm201_chk(s, o, checkKind) < 0) return failed(s, routine, "mpccm201_chk");
  mpccm_FieldAttr(o, 0);
  return (o->fieldEmphasis & 0x01) ? 0 : 1;
}

// Stores a barcode error that does not stop the record.
void defer(MpStatusContext* s, MpOutput* o, DWORD word, const char* routine) {
  DITBL* d = o->device;
  if (!d->deferredStatus || mpIsOk(d->deferredStatus)) {
    d->deferredStatus = word;
    d->deferredDetail = 0;
  }
  MP_TRACE(s, routine, nullptr, word);
}

bool allOf(const std::vector<BYTE>& v, BYTE c) {
  return std::all_of(v.begin(), v.end(), [c](BYTE b) { return b == c; });
}

int digitValue(BYTE c) { return c >= '0' && c <= '9' ? c - '0' : -1; }

void put16(BYTE* p, WORD v) {
  p[0] = BYTE(v);
  p[1] = BYTE(v >> 8);
}

// Appends commands until one fails.
struct Commands {
  MpStatusContext* s;
  MpOutput* o;
  bool ok = true;
  void value(BYTE code, LONG v) { ok = ok && mpcCmdValue(s, o, code, v) >= 0; }
  void data(BYTE code, const void* p, DWORD n) { ok = ok && mpcCmdData(s, o, code, p, n) >= 0; }
  void block(BYTE code, const void* p, DWORD n) { ok = ok && mpcCmdBlock(s, o, code, p, n) >= 0; }
};

}  // namespace

// ---- data conversions ---------------------------------------------------------

namespace {

// One mark per character of the record's data: 1 for a single NUL byte.
std::vector<BYTE> nulMarks(const MpOutput* o, const BYTE* data, DWORD length) {
  const int kind = recordStepKind(o);
  std::vector<BYTE> marks;
  for (DWORD at = 0; at < length;) {
    const DWORD n = charLength(o, data + at, length - at, kind);
    marks.push_back(n == 1 && data[at] == 0);
    at += n;
  }
  return marks;
}

// Steps the converted text in `codeKind`: the single-byte characters whose
// ordinal is marked become NUL again. Answers the offset of the first of
// them and the end of the last unmarked character.
std::pair<DWORD, DWORD> restoreNuls(const MpOutput* o, std::vector<BYTE>* out, const std::vector<BYTE>& marks,
                                    int codeKind) {
  DWORD at = 0, firstMarked = DWORD(out->size()), keptEnd = 0;
  for (size_t k = 0; at < out->size(); ++k) {
    const DWORD n = charLength(o, out->data() + at, DWORD(out->size()) - at, codeKind);
    if (k < marks.size() && marks[k] && n == 1) {
      (*out)[at] = 0;
      firstMarked = std::min(firstMarked, at);
    } else {
      keptEnd = at + n;
    }
    at += n;
  }
  return {firstMarked, keptEnd};
}

}  // namespace

int mpcwr256_convoutnull(MpStatusContext* s, MpOutput* o, const BYTE* data, DWORD length, int lengthMode, bool toBuffer,
                         std::vector<BYTE>* out) {
  const std::vector<BYTE> marks = nulMarks(o, data, length);
  LONG converted = 0;
  int error = 0;
  const BYTE* result = nullptr;
  std::vector<BYTE> buffer;
  if (toBuffer) {
    buffer.resize(size_t(length) * 8 + 16);
    result = mpfcd_RecToSysBuf(o, mpfcd_RecordDataKind(o), data, LONG(length), buffer.data(), DWORD(buffer.size()),
                               &converted, s, &error);
  } else {
    result = mpfcd_RecToSys(o, mpfcd_RecordDataKind(o), data, LONG(length), &converted, s, &error);
  }
  if (error < 0) return -1;
  out->assign(result, result + converted);
  const auto [firstMarked, keptEnd] = restoreNuls(o, out, marks, ExMpEnvSystemCode());
  if (lengthMode == 2) out->resize(firstMarked);
  if (lengthMode == 3) out->resize(keptEnd);
  return 0;
}

int mpcwr257_convBarFNCn(MpStatusContext* s, MpOutput* o, const BYTE* data, DWORD length, std::vector<BYTE>* out) {
  const BYTE* fnc = o->device->barcodeFnc;
  std::vector<BYTE> work(data, data + length);
  std::vector<BYTE> marks(length, 0);  // 1 NUL, 2 to 5 FNC1 to FNC4
  for (DWORD i = 0; i < length; ++i) {
    if (work[i] == 0) marks[i] = 1;
    for (int f = 0; f < 4; ++f)
      if (work[i] == fnc[f]) {
        marks[i] = BYTE(2 + f);
        work[i] = 0;
      }
  }
  LONG converted = 0;
  int error = 0;
  const BYTE* result = mpfcd_RecToSys(o, mpfcd_RecordDataKind(o), work.data(), LONG(length), &converted, s, &error);
  if (error < 0) return -1;
  out->assign(result, result + converted);
  for (size_t i = 0; i < out->size() && i < marks.size(); ++i)
    if (marks[i]) (*out)[i] = marks[i] == 1 ? 0 : BYTE(0xF0 + marks[i] - 2);
  if (o->device->barcodeLengthMode == 2) {
    const auto nul = std::find(marks.begin(), marks.end(), 1);
    out->resize(std::min(out->size(), size_t(nul - marks.begin())));
  } else if (o->device->barcodeLengthMode == 3) {
    size_t end = std::min(out->size(), marks.size());
    while (end > 0 && marks[end - 1] == 1) --end;
    if (out->size() <= marks.size()) out->resize(end);
  }
  return 0;
}

int mpcwr258_qrcodecnv(MpStatusContext* s, MpOutput* o, const BYTE* data, DWORD length, std::vector<BYTE>* out) {
  out->clear();
  const int kind = recordStepKind(o);
  DWORD runStart = 0;
  auto convertRun = [&](DWORD end) {
    if (end == runStart) return 0;
    LONG n = 0;
    int error = 0;
    const BYTE* r =
        mpfcd_RecToSjisRaw(o, mpfcd_RecordDataKind(o), data + runStart, LONG(end - runStart), &n, s, &error);
    if (error < 0) return -1;
    out->insert(out->end(), r, r + n);
    return 0;
  };
  bool endsWithSeparator = false;
  for (DWORD at = 0; at < length;) {
    const DWORD n = charLength(o, data + at, length - at, kind);
    if (n == 1 && data[at] == 0) {
      if (convertRun(at) < 0) return -1;
      out->push_back(0);
      runStart = at + 1;
      endsWithSeparator = true;
    } else {
      endsWithSeparator = false;
    }
    at += n;
  }
  if (convertRun(length) < 0) return -1;
  const BYTE mode = o->device->qrLengthMode;
  const bool stream = o->printer->modelKind == MP_PRINTER_STREAM;
  if (mode == 1 || (mode == 0 && !stream)) {
    const auto nul = std::find(out->begin(), out->end(), BYTE(0));
    out->erase(nul, out->end());
  } else if (mode == 4 && endsWithSeparator && !out->empty()) {
    out->pop_back();
  }
  return 0;
}

int mpcwr281_convBarToSjis(MpStatusContext* s, MpOutput* o, const BYTE* data, DWORD length, std::vector<BYTE>* out) {
  const std::vector<BYTE> marks = nulMarks(o, data, length);
  LONG converted = 0;
  int error = 0;
  const BYTE* r = mpfcd_RecToSjisRaw(o, mpfcd_RecordDataKind(o), data, LONG(length), &converted, s, &error);
  if (error < 0) return -1;
  out->assign(r, r + converted);
  restoreNuls(o, out, marks, EXMP_CODE_SJIS);
  return 0;
}

// ---- ID and protection -----------------------------------------------------------

int mpcwr250_idwrt(MpStatusContext* s, MpOutput* o) {
  const char* const routine = "mpcwr250_idwrt";
  const int allowed = fieldAllowed(s, o, 1, routine);
  if (allowed <= 0) return allowed;
  std::vector<BYTE> data;
  if (mpcwr256_convoutnull(s, o, fieldData(o), fieldLength(o), 0, false, &data) < 0)
    return fail(s, 0x02B53231, routine, "mpcwr256_convoutnull");
  BYTE block[3 + 20] = {};
  WORD count = 0;
  if (optionOf(o).symbology & 0x01) {
    std::memset(block + 3, ' ', 20);
    const size_t width = size_t(std::max<LONG>(0, o->currentField->extent / 720));
    std::memcpy(block + 3, data.data(), std::min({data.size(), width, size_t(20)}));
    count = fieldLength(o) < 10 ? fieldLength(o) : 10;
  } else {
    char digits[12];
    std::memset(digits, '0', sizeof digits);
    const size_t n = data.size();
    for (size_t i = 0; i + 12 < n; ++i)
      if (data[i] != '0') return fail(s, 0x20703337, routine, nullptr);
    const size_t take = std::min<size_t>(n, 12);
    std::memcpy(digits + 12 - take, data.data() + n - take, take);
    if (mpccm214_ntob(s, block + 3, digits) < 0) return failed(s, routine, "mpccm214_ntob");
    count = 5;
  }
  put16(block, count);
  if (mpcCmdBlock(s, o, 64, block, 3u + count) < 0) return failed(s, routine, "mpcCmdBlock");
  o->recordFlags |= 0x02;
  o->sheetState |= 0x8020;
  return 0;
}

int mpcwr_ProtectionCheck(const BYTE* digits, DWORD count) {
  DWORD sum = 0;
  for (DWORD i = 0; i < count; ++i) {
    const DWORD weight = count - i;
    sum += DWORD(digits[i] - '0') * weight * weight;
  }
  return int(sum % 100);
}

int mpcwr253_prtct(MpStatusContext* s, MpOutput* o) {
  const char* const routine = "mpcwr253_prtct";
  const int allowed = fieldAllowed(s, o, 1, routine);
  if (allowed <= 0) return allowed;
  LONG n = 0;
  int error = 0;
  const BYTE* digits = mpfcd_RecToSys(o, mpfcd_RecordDataKind(o), fieldData(o), fieldLength(o), &n, s, &error);
  if (error < 0) return fail(s, MpStatusWord('2', '1', 0xb5, 0x02), routine, "mpfcd_RecToSys");
  const std::vector<BYTE> text(digits, digits + n);
  const bool decimal = std::all_of(text.begin(), text.end(), [](BYTE c) { return digitValue(c) >= 0; });
  if (text.empty() || !decimal || allOf(text, '0')) return fail(s, 0x20803337, routine);
  if (text.size() > 12) return fail(s, 0x20803336, routine);
  const int check = mpcwr_ProtectionCheck(text.data(), DWORD(text.size()));
  std::vector<BYTE> block(6 + text.size());
  block[0] = o->media->constants.postcardKind == 6 ? 1 : 0;
  block[2] = BYTE('0' + check / 10);
  block[3] = BYTE('0' + check % 10);
  put16(block.data() + 4, WORD(text.size()));
  std::copy(text.begin(), text.end(), block.begin() + 6);
  if (mpcCmdBlock(s, o, 69, block.data(), DWORD(block.size())) < 0) return failed(s, routine, "mpcCmdBlock");
  o->recordFlags |= 0x02;
  o->sheetState |= 0x4000;
  return 0;
}

// ---- postal codes -------------------------------------------------------------------

int mpcwr251_zip(MpStatusContext* s, MpOutput* o) {
  const char* const routine = "mpcwr251_zip";
  const int allowed = fieldAllowed(s, o, 1, routine);
  if (allowed <= 0) return allowed;
  const PMedOptionBlock& ob = optionOf(o);
  const bool seven = ob.symbology & 0x01;
  if (!(o->printer->capabilities & (seven ? MP_CAP_POSTAL7 : MP_CAP_POSTAL5))) return fail(s, 0x00B03039, routine);
  LONG n = 0;
  int error = 0;
  const BYTE* digits = mpfcd_RecToSys(o, mpfcd_RecordDataKind(o), fieldData(o), fieldLength(o), &n, s, &error);
  if (error < 0) return fail(s, MpStatusWord('2', '1', 0xb0, 0x00), routine, "mpfcd_RecToSys");
  BYTE block[13] = {};
  const BYTE kind = o->media->constants.postcardKind;
  if (ob.symbology > 15) block[0] = (ob.symbology >> 4) == 4 ? 0x40 : 0x80;
  block[0] |= kind <= 3 ? kind : 4;
  block[1] = seven ? 7 : 5;
  put16(block + 2, WORD(ob.words[0]));
  std::memcpy(block + 6, digits, size_t(std::clamp<LONG>(n, 0, block[1])));
  if (mpcCmdBlock(s, o, 68, block, sizeof block) < 0) return failed(s, routine, "mpcCmdBlock");
  o->recordFlags |= 0x02;
  o->sheetState |= 0x4000;
  return 0;
}

namespace {

enum class Turn { kNone, k90, k270 };

const LONG kBoxes5[5][5] = {{13464, 16129, 18793, 21741, 24236},
                            {10629, 13294, 15959, 18907, 21401},
                            {19133, 21798, 24462, 27411, 29905},
                            {13039, 10374, 7710, 4762, 2267},
                            {41385, 38721, 36056, 33108, 30614}};
const LONG kBoxes7[5][7] = {{12557, 14541, 16525, 18680, 20607, 22535, 24462},
                            {9722, 11707, 13691, 15845, 17773, 19700, 21628},
                            {18226, 20211, 22195, 24349, 26277, 28204, 30132},
                            {14173, 12188, 10204, 8050, 6122, 4195, 2267},
                            {42519, 40535, 38551, 36396, 34469, 32541, 30614}};

// The row of the box tables, or -1 when the orientation and postcard kind
// have none.
int boxRow(Turn turn, BYTE kind) {
  if (kind >= 5) return -1;
  switch (turn) {
    case Turn::kNone:
      return kind == 0 || kind == 4 ? 0 : -1;
    case Turn::k270:
      return kind == 0 || kind == 4 ? 0 : kind == 1 ? 1 : kind == 2 ? 2 : -1;
    case Turn::k90:
      return kind == 4 ? 4 : 3;
  }
  return -1;
}

LONG lineValue(Turn turn, BYTE kind, DWORD word, bool seven) {
  const bool inRange = word >= 2160 && word <= 30719;
  const LONG plain = seven ? 3685 : 3401;
  switch (turn) {
    case Turn::kNone:
      return inRange ? LONG(word) : plain;
    case Turn::k90:
      if (inRange) return LONG(word);
      return kind == 1 ? (seven ? 8503 : 8220) : kind == 2 ? (seven ? 10771 : 10488) : plain;
    case Turn::k270:
      return kind == 1 ? 52440 : kind == 2 ? 60944 : 36283;
  }
  return plain;
}

}  // namespace

int mpcwr255_zip(MpStatusContext* s, MpOutput* o) {
  const char* const routine = "mpcwr255_zip";
  const int allowed = fieldAllowed(s, o, 3, routine);
  if (allowed <= 0) return allowed;
  const PMedOptionBlock& ob = optionOf(o);
  const bool seven = ob.symbology & 0x01;
  const int count = seven ? 7 : 5;
  const BYTE orientation = ob.symbology & 0xC0;
  const Turn turn = orientation == 0x40 ? Turn::k90 : orientation == 0x80 ? Turn::k270 : Turn::kNone;
  const BYTE kind = o->media->constants.postcardKind;
  const int row = boxRow(turn, kind);
  if (row < 0) return fail(s, 0x00B13039, routine);
  // The boxes stand at places on the paper: the device's unprintable
  // margins come off them, unless the back-end already takes the margins
  // off every position (its margin correction, DITBL::marginSetting).
  LONG margins[2] = {0, 0};
  if (o->device->marginSetting == -1) mpfdv_physofs(o->device, o->deviceBlock, margins);
  const LONG line = lineValue(turn, kind, ob.words[0], seven);
  const LONG pitch = seven ? 1615 : 1842;
  Commands w{s, o};
  w.value(23, 0);
  w.value(11, 0);
  if (w.ok && mpcwr_FieldReset(s, o) < 0) w.ok = false;
  w.value(8, 2);
  w.value(12, 3);
  w.value(13, 1);
  w.value(56, seven ? 161 : 184);
  if (turn != Turn::kNone) w.value(82, turn == Turn::k90 ? 90 : 270);
  w.value(19, turn == Turn::kNone ? pitch : pitch / 2);
  w.value(97, pitch);
  const BYTE* data = fieldData(o);
  const int available = std::min<int>(count, fieldLength(o));
  for (int k = 0; k < available; ++k) {
    const int i = turn == Turn::kNone ? k : available - 1 - k;
    if (digitValue(data[i]) < 0) continue;
    const LONG box = seven ? kBoxes7[row][i] : kBoxes5[row][i];
    if (turn == Turn::kNone) {
      w.value(20, line - margins[1]);
      w.value(17, box - margins[0]);
    } else {
      w.value(17, line - margins[0]);
      w.value(20, box - margins[1]);
    }
    w.data(31, data + i, 1);
  }
  w.value(23, 1);
  if (!w.ok) return failed(s, routine, "mpcCmdValue");
  o->recordFlags |= 0x02;
  o->sheetState |= 0x4000;
  return 0;
}

// ---- barcodes ----------------------------------------------------------------------------

int mpcwr252_bcwrt(MpStatusContext* s, MpOutput* o) {
  const char* const routine = "mpcwr252_bcwrt";
  const PMedOptionBlock& ob = optionOf(o);
  const WORD length = o->currentField->length;  // the block keeps the field's own length
  if (o->currentField->flags & 0x01) o->recordFlags |= 0x01;
  std::vector<BYTE> data;
  if (mpcwr256_convoutnull(s, o, fieldData(o), fieldLength(o), 0, false, &data) < 0)
    return fail(s, 0x02B73231, routine, "mpcwr256_convoutnull");
  data.resize(length, 0);
  std::vector<BYTE> block(12 + size_t(length));
  block[0] = ob.symbology & 0x0F;
  block[1] = ob.spare | 0x10;
  put16(block.data() + 2, length);
  mpPutLe32(block.data() + 4, LONG(ob.words[1] ? ob.words[1] : ob.words[0]));
  mpPutLe32(block.data() + 8, LONG(ob.words[2]));
  std::copy(data.begin(), data.end(), block.begin() + 12);
  Commands w{s, o};
  w.value(6, o->currentField->extent);
  w.block(66, block.data(), DWORD(block.size()));
  w.value(6, 0);
  if (!w.ok) return failed(s, routine, "mpcCmdBlock");
  o->recordFlags |= 0x02;
  return 0;
}

namespace {

bool takesLengthWord(const MpOutput* o, BYTE code) {
  const DITBL* d = o->device;
  return (d->barcodeLengthMode == 1 && (code == 9 || code == 198)) ||
         (d->qrLengthMode == 3 && (code == 216 || code == 217));
}

bool withoutData(BYTE code) { return code >= 213 && code <= 215; }
// The blanks that fill a field after a shorter value are no data of a
// linear symbol, a postal barcode or a QR Code: Code 39, Code 128 and QR
// Code would encode them (and a PDF symbol of a fixed module width lost
// its stop character past the field's end), the digit symbologies and
// the postal barcodes refused them with "47". The 44-character GS1-128
// form keeps its field whole: a blank in its last position asks for the
// check character; data behind a length word is as long as the word says.
bool blankPadded(BYTE code) { return code != 10 && !withoutData(code); }

// Code 11 is a Code 39 of the module sizes its field gives (the wide
// element's ratio in tenths of the narrow one, the narrow width and the
// gap in micrometres, header bytes 24 to 26). A field that gives none (a
// report's form has no place for them) takes elements of 250
// micrometres in the ratio 1 : 3, one narrow element apart, on every
// output: a ratio of 0 made no symbol, modules of no width one pixel.
void defaultModuleSizes(BYTE* header) {
  if (!header[24]) header[24] = 30;
  if (!header[25]) header[25] = 250;
  if (!header[26]) header[26] = header[25];
}

// The add-on text of a drawn barcode: 5 bytes of the record at the offset
// the form gives, converted; empty when they lie outside the record.
int addOnText(MpStatusContext* s, MpOutput* o, WORD offset, std::vector<BYTE>* out) {
  out->clear();
  if (!o->record || DWORD(offset) + 5 > o->recordLength) return 0;
  if (mpcwr256_convoutnull(s, o, o->record + offset, 5, 0, true, out) < 0) return -1;
  if (out->size() > 5) out->resize(5);
  return 0;
}

}  // namespace

int mpcwr254_arbcd(MpStatusContext* s, MpOutput* o) {
  const char* const routine = "mpcwr254_arbcd";
  const PMedBarcodeBlock& b = reinterpret_cast<const PMedBarcodeField*>(o->currentField)->barcode;
  const BYTE* raw = reinterpret_cast<const BYTE*>(&b);
  if (o->environment->designView != 1 && (b.spare & 0x01)) return 0;
  if (o->currentField->flags & 0x01) o->recordFlags |= 0x01;
  const BYTE code = b.symbology;
  const BYTE* data = fieldData(o);
  DWORD length = fieldLength(o);
  const bool lengthGiven = takesLengthWord(o, code);
  if (lengthGiven) {
    if (length <= 2) {
      defer(s, o, 0x02B63437, routine);
      return 0;
    }
    const DWORD n = DWORD(data[0]) << 8 | data[1];
    if (n == 0 || n + 2 > length) {
      defer(s, o, 0x02B73437, routine);
      return 0;
    }
    data += 2;
    length = n;
  }
  std::vector<BYTE> converted;
  int result = 0;
  if (code == 9) {
    const BYTE* fnc = o->device->barcodeFnc;
    if (!fnc[0] || !fnc[1] || !fnc[2] || !fnc[3]) return fail(s, 0x02B1394B, routine);
    result = mpcwr257_convBarFNCn(s, o, data, length, &converted);
  } else if (code == 11) {
    result = mpcwr281_convBarToSjis(s, o, data, length, &converted);
  } else if (code == 216 || code == 217) {
    if (!(o->printer->capabilities & MP_CAP_QR_CODE)) return fail(s, 0x00B13437, routine);
    result = mpcwr258_qrcodecnv(s, o, data, length, &converted);
  } else if (!withoutData(code)) {
    result =
        mpcwr256_convoutnull(s, o, data, length, code == 198 ? o->device->barcodeLengthMode : 0, false, &converted);
  }
  if (result < 0) return fail(s, 0x02B73231, routine, "mpcwr256_convoutnull");
  const BYTE* initial = o->currentField->initialValue;
  if (!withoutData(code) && initial && o->useInitialValue && !(o->recordFlags & 0x10) &&
      (allOf(converted, 0) || allOf(converted, ' '))) {
    const size_t n = std::min<size_t>(converted.size(), fieldLength(o));
    std::copy(initial, initial + n, converted.begin());
  }
  if (blankPadded(code) && !lengthGiven) {
    while (!converted.empty() && converted.back() == ' ') converted.pop_back();
  }
  const size_t dataLength = std::min<size_t>(converted.size(), MP_PARAMETER_AREA - 28);
  std::vector<BYTE> block(28 + (withoutData(code) ? 0 : dataLength));
  block[0] = code;
  block[1] = b.options;
  block[2] = b.rotation;
  if (b.options & 0x80) {
    std::vector<BYTE> addOn;
    if (addOnText(s, o, WORD(raw[12] | raw[13] << 8), &addOn) < 0)
      return fail(s, 0x02B73231, routine, "mpcwr256_convoutnull");
    std::copy(addOn.begin(), addOn.end(), block.begin() + 3);
    put16(block.data() + 8, WORD(addOn.size()));
  }
  put16(block.data() + 10, WORD(block.size() - 28));
  mpPutLe32(block.data() + 12, b.height);
  mpPutLe32(block.data() + 16, b.width);
  const int at[7] = {20, 21, 22, 24, 25, 26, 27};
  for (int i = 0; i < 7; ++i) block[size_t(at[i])] = raw[14 + i];
  if (code == 11) defaultModuleSizes(block.data());
  std::copy(converted.begin(), converted.begin() + LONG(block.size() - 28), block.begin() + 28);
  if (mpcCmdBlock(s, o, 67, block.data(), DWORD(block.size())) < 0) return failed(s, routine, "mpcCmdBlock");
  o->recordFlags |= 0x02;
  return 0;
}
