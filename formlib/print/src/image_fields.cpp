// Image fields: a picture named in the record or by the form (or the
// form's embedded object) drawn into the field's rectangle, its format,
// reverse and colour taken from the attribute letters of the record.
#include <algorithm>
#include <string>

#include "code_conversion.h"
#include "device_commands.h"
#include "writer.h"

namespace {

int failed(MpStatusContext* s, const char* routine, const char* callee) {
  MP_TRACE(s, routine, callee, 0);
  return -1;
}

// Printers of unit kind 3 or 5 in print method 3 that cannot draw at the
// form's units.
bool scaledPrinter(const MpOutput* o) {
  const PRINF* p = o->printer;
  const MpCommandInfo* info = o->device->commandInfo;
  // Without command info the printer counts as able to draw at the form's units.
  return (p->printerClass == 3 || p->printerClass == 5) && info && info->orientation == 3 &&
         !(p->capabilities & MP_CAP_ORIENTATION3);
}

// A name of length zero, or one of only NULs and blanks, counts as empty.
bool empty(const std::string& name) {
  return std::all_of(name.begin(), name.end(), [](char c) { return c == 0 || c == ' '; });
}

// Cuts at the first NUL before dropping trailing blanks, so blanks in front of the NUL go as well.
std::string trimmed(std::string name) {
  const size_t nul = name.find('\0');
  if (nul != std::string::npos) name.resize(nul);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

// Reads the item and media kind that mpcvd_SetImage stores, so it must be called after it. For
// item kind 32 the record decides: letter O gives media kind 7.
bool embeddedObject(const MpOutput* o) {
  const BYTE k = o->image.itemKind;
  return k == 2 || k == 3 || (k == 32 && o->image.mediaKind == 7);
}

}  // namespace

BYTE mpcvd_MediaKind(BYTE itemKind, char letter) {
  switch (itemKind) {
    case 1:
      return 10;
    case 2:
      return 7;
    case 16:
      return 1;
    case 48:
      return 11;
    case 80:
      return 2;
    case 96:
      return 3;
    case 112:
      return 4;
    case 32: {
      // The two tables run in parallel and must keep the same order and length. The kinds are not
      // consecutive: D gives 4, but V, the next letter, gives 6. An unlisted letter gives 0.
      static const char letters[] = "IGLDVOCSBJEWP";
      static const BYTE kinds[] = {1, 2, 3, 4, 6, 7, 8, 9, 10, 12, 13, 14, 15};
      for (int i = 0; letters[i]; ++i)
        if (letters[i] == letter) return kinds[i];
      return 0;
    }
    default:
      return 0;
  }
}

// The code is 128 plus the letter's place: N gives 128, B (place 4) gives 132. Any other letter, a
// blank included, keeps the form's colour.
BYTE mpcvd_ColourLetter(char letter, BYTE formColour) {
  static const char letters[] = "NRGYBPTW";
  for (int i = 0; letters[i]; ++i)
    if (letters[i] == letter) return BYTE(128 + i);
  return formColour;
}

// Maps to the same 128 to 135 range as the colour letters, so form colour 4 and letter W both give
// 135. Unlisted colours fall back to 128.
BYTE mpcvd_FormColour(const MpImageField* f) {
  static const BYTE kColours[][2] = {{3, 134}, {4, 135}, {7, 131}, {8, 129}, {11, 133}, {15, 132}, {16, 130}};
  if (f->flags & MP_IMAGE_NO_COLOUR) return 128;
  for (const auto& row : kColours)
    if (row[0] == f->formColour) return row[1];
  return 128;
}

// Returns false only for media letter X, which suppresses the image; the image settings are
// already overwritten by then. Without a usable attribute area the form alone decides.
bool mpcvd_Attr(MpOutput* o, const MpImageField* f, const BYTE* area, BYTE areaKind) {
  auto& im = o->image;
  const BYTE formColour = mpcvd_FormColour(f);
  if (!area || areaKind > 2) {
    im.mediaKind = mpcvd_MediaKind(f->itemKind, 0);
    im.reverse = 0;
    im.colour = formColour;
    return true;
  }
  const BYTE length = areaKind == 0 ? 8 : areaKind == 1 ? 5 : 3;
  BYTE text[16] = {};
  LONG n = 0;
  mpfcd_RecToSysBuf(o, o->codeSystems[0] == 16 ? 1 : 2, area, length, text, sizeof text, &n, nullptr, nullptr);
  // If fewer bytes than the area holds were converted, the letters are taken from the raw record
  // bytes.
  if (n < length) std::memcpy(text, area, length);
  // Media, reverse and colour stand at offsets 1, 3 and 4 of the 8-byte area, and at 0, 1 and 2 of
  // the shorter ones.
  const int at[3] = {areaKind == 0 ? 1 : 0, areaKind == 0 ? 3 : 1, areaKind == 0 ? 4 : 2};
  const char media = char(text[at[0]]), reverse = char(text[at[1]]), colour = char(text[at[2]]);
  im.mediaKind = mpcvd_MediaKind(f->itemKind, media);
  im.reverse = reverse == 'R' ? 128 : 0;
  im.colour = mpcvd_ColourLetter(colour, formColour);
  return media != 'X';
}

void mpcvd_Rect(MpOutput* o, const MpImageField* f) {
  LONG top = f->top, left = f->left, height = f->height, width = f->width;
  if (scaledPrinter(o)) {
    const LONG unit = f->unit ? f->unit : 720;
    // Multiplying before dividing keeps the precision of the integer result: with unit 720, a
    // width of 1440 becomes 838080 / 720 = 1164.
    top = top * 582 / unit;
    left = left * 582 / unit;
    height = height * 582 / unit;
    width = width * 582 / unit;
  }
  // Right and bottom are inclusive: left 100 and width 50 give right 149.
  o->image.rectangle = RECT{left, top, left + width - 1, top + height - 1};
}

// The sub-record bit counts only together with MP_IMAGE_FLAG6: both flags and the bit give 6 + 16
// = 22, while MP_IMAGE_FLAG4 alone gives 7.
int mpcvd_DrawingMode(const MpImageField* f) {
  if (f->flags & MP_IMAGE_FLAG6) return ((f->flags & MP_IMAGE_FLAG4) ? 6 : 4) + ((f->subRecordBits & 0x01) ? 16 : 0);
  return (f->flags & MP_IMAGE_FLAG4) ? 7 : 5;
}

void mpcvd_SetColour(const MpOutput* o, const MpImageField* f, BYTE out[4]) {
  // A field without its own colour takes the device's present setting, so writing the result back
  // to the device changes nothing.
  if (!(f->flags & MP_IMAGE_COLOUR)) {
    std::memcpy(out, o->device->pictureDrawing, 4);
    return;
  }
  out[0] = (f->flags & MP_IMAGE_COLOURLESS) ? 0 : 1;
  std::memcpy(out + 1, f->colours, 3);
}

// Returns 1 when the image is to be drawn and 0 when it is to be skipped, which is no error. Item
// kind, sub-record and rectangle are stored only in the first case.
int mpcvd_SetImage(MpOutput* o, const BYTE* record, const MpImageField* f, const void* subRecord) {
  const BYTE* area = nullptr;
  BYTE kind = 255, length = 0;
  // mpccm_AttrArea gets its field and record through the output, so both are swapped in for the
  // call and put back before any return.
  PMedFieldHead* savedField = o->currentField;
  const BYTE* savedRecord = o->record;
  o->currentField = const_cast<PMedFieldHead*>(f->head);
  o->record = record;
  if (!f->head || mpccm_AttrArea(o, &area, &kind, &length) < 0) {
    area = nullptr;
    // Kind 255 sends mpcvd_Attr down its form-only path.
    kind = 255;
  }
  o->currentField = savedField;
  o->record = savedRecord;
  if (!mpcvd_Attr(o, f, area, kind)) return 0;
  if (f->flags & MP_IMAGE_ENV_SETTING) return 0;  // the environment gives no image setting of 1
  o->image.itemKind = f->itemKind;
  o->image.subRecord = subRecord;
  mpcvd_Rect(o, f);
  return 1;
}

// Three results: -1 on failure, 0 when images are silently left out on this printer or in control
// modes 1 and 2, and 1 when drawing may go on.
int mpcvd106_vdseq(MpStatusContext* s, MpOutput* o) {
  if (scaledPrinter(o) || o->controlMode == 1 || o->controlMode == 2) return 0;
  if (mpccm201_chk(s, o, 2) < 0) return failed(s, "mpcvd106_vdseq err rtn", "mpccm201_chk");
  o->pageContentFlags |= 0x0001;
  return 1;
}

int mpcvd012_onevd(MpStatusContext* s, MpOutput* o, const BYTE* record, const MpImageField* f) {
  const char* const routine = "mpcvd012_onevd err rtn";
  // A sub-record still pending in the output must be the field's own; if either is null there is
  // nothing to compare.
  if (o->image.subRecord && f->subRecord && o->image.subRecord != f->subRecord) {
    mpStatus(s, MpStatusWord('4', '2', 0xA0, 0x30));
    return failed(s, routine, nullptr);
  }
  if (!mpcvd_SetImage(o, record, f, f->subRecord)) return 0;
  if (f->source != 1) {
    mpStatus(s, MpStatusWord('2', '4', f->source == 3 ? 0xA3 : 0xA2, 0x30));
    return failed(s, routine, nullptr);
  }
  // The record's name (converted to Shift-JIS), or the form's.
  std::string name;
  if (record && f->head) {
    const DWORD n = std::min<DWORD>(f->head->length, MP_NAME_SIZE);
    name.assign(reinterpret_cast<const char*>(record + f->head->dataOffset), n);
    // A blank name skips conversion. When conversion reports an error, the unconverted name stays
    // in use.
    if (!empty(name)) {
      LONG converted = 0;
      int error = 0;
      const BYTE* sjis =
          mpfcd_RecToSjis(o, mpfcd_RecordDataKind(o), record + f->head->dataOffset, LONG(n), &converted, s, &error);
      if (error >= 0) name.assign(reinterpret_cast<const char*>(sjis), size_t(converted));
    }
  }
  const std::string formName = f->formName ? f->formName : "";
  bool object = embeddedObject(o);
  // The form's name stands in for a blank record name, unless the field takes names from records
  // only.
  if (empty(name) && !(f->flags & MP_IMAGE_RECORD_NAMES)) name = formName;
  if (empty(name)) {
    // With no name at all, only item kind 3 with a sub-record can still be drawn, as an object
    // from the current form's own XDT file. Otherwise nothing is drawn and the call succeeds.
    if (f->itemKind != 3 || !f->subRecord || !o->currentFormName[0]) {
      o->image.subRecord = nullptr;
      return 0;
    }
    char path[MP_NAME_SIZE];
    ExMpFilCreatePath(o->environment->formFolder, trimmed(o->currentFormName).c_str(), "XDT", path);
    name = path;
    object = true;
  }
  name = trimmed(name);
  DITBL* d = o->device;
  const int mode = mpcvd_DrawingMode(f);
  BYTE colour[4];
  mpcvd_SetColour(o, f, colour);
  // The colour stays set on the device after this image, so a later field without its own colour
  // inherits it.
  std::memcpy(d->pictureDrawing, colour, 4);
  int result = 0;
  // No return may be added before the unlock; failures are collected in result instead.
  ExMpModMediaLock(o->module);
  if (object) {
    result = mpfol000_ole2wrt(s, d, o->deviceBlock, name.c_str(), &o->image.rectangle, mode);
  } else {
    ExMpFilSetContDownload(1, 1);
    void* media = mpfmd001_vdget(s, d, o->deviceBlock, name.c_str(), o->image.mediaKind, nullptr, 0);
    // No media is a failure unless the device is skipping this page by page selection.
    if (!media && !d->pageSelectionSkip) result = -1;
    if (media) {
      result = mpfmd005_vdwrt(s, d, o->deviceBlock, media, &o->image.rectangle, mode);
      // Media that was obtained is released whether or not drawing it succeeded.
      mpfmd007_vddel(s, d, o->deviceBlock, media);
    }
    ExMpFilSetContDownload(0, 0);
  }
  ExMpModMediaUnlock(o->module);
  // Cleared on failure too, so that the next field does not fail the sub-record comparison above.
  o->image.subRecord = nullptr;
  if (result < 0) return failed(s, routine, object ? "mpfol000_ole2wrt" : "mpfmd001_vdget");
  o->pageHasContent = 1;
  return 0;
}

int mpcvd000_vdwrt(MpStatusContext* s, MpOutput* o, const BYTE* record, const MpImageField* f) {
  const int sequence = mpcvd106_vdseq(s, o);
  if (sequence < 0) return failed(s, "mpcvd000_vdwrt err rtn", "mpcvd106_vdseq");
  // Images left out for this printer or control mode count as success.
  if (sequence == 0) return 0;
  return mpcvd012_onevd(s, o, record, f) < 0 ? failed(s, "mpcvd000_vdwrt err rtn", "mpcvd012_onevd") : 0;
}

// The graphic fields of this system's forms describe graphs, not images:
// no group carries an image field, so the group's image step draws none.
int mpcvd000_vdwrt(MpStatusContext*, MpOutput*) { return 0; }
