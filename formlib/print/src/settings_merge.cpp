// The page settings merge: once a page, the print environment, the form,
// the overlay change and the caller's control records are laid over each
// other, in that order, into the device information table that the
// back-ends read.
#include <algorithm>
#include <cstring>

#include "code_conversion.h"
#include "writer.h"

const MpPaperSize MpPaperSizes[] = {
    {3, 84188, 119055},  {4, 59527, 84188},    {5, 41952, 59527},  {6, 29763, 41952},
    {20, 72850, 103181}, {21, 51590, 72850},   {22, 36283, 51590}, {32, 28346, 41952},
    {33, 61228, 79086},  {128, 61228, 100913}, {0, 0, 0},
};

namespace {

// Sources of a merge, in the order they are applied.
constexpr BYTE kEnvironment = 0x80, kForm = 0x40, kFormKeepsPaper = 0x20, kLineShift = 0x10, kOverlayChange = 0x08,
               kEnvironmentPriority = 0x04, kEnvironmentPrinter = 0x01, kControlRecords = 0x02;
// The colour number of the form's first palette entry.
constexpr int kFormPaletteColours = 16;

const MpPaperSize* paperOf(WORD code) {
  for (const MpPaperSize& p : MpPaperSizes)
    if (p.code == code) return &p;
  return nullptr;
}

bool given(LONG v) { return v != 0 && v != -1; }
LONG tenthsOfMillimetre(LONG v) { return LONG(int64_t(v) * 7200 / 254); }
LONG hundredthsOfMillimetre(LONG v) { return given(v) ? LONG(int64_t(v) * 720 / 254) : 0; }
LONG tenthsOfInch(LONG v) { return given(v) ? v * 720 : 0; }

// Flags A and B of the binding direction word's two code pairs.
void bindingFlips(DITBL* d) {
  const WORD w = d->bindingDirection;
  auto pair = [](int high, int low, BYTE& flag) {
    if ((high == 4 && low == 5) || (high == 5 && low == 4) || (high == 2 && low == 2) || (high == 3 && low == 3))
      flag = 1;
    else if ((high == 2 && low == 3) || (high == 3 && low == 2) || (high == 4 && low == 4) || (high == 5 && low == 5))
      flag = 0;
  };
  pair((w >> 12) & 0xF, (w >> 8) & 0xF, d->bindingFlip[0]);
  pair((w >> 4) & 0xF, w & 0xF, d->bindingFlip[1]);
}

void environmentBinding(DITBL* d, const DolpEnvRecord* env) {
  const bool flipped = env->bindingFlip == 1;
  d->bindingDirection = flipped ? 0x4545 : 0x2323;
  d->bindingFlip[0] = d->bindingFlip[1] = flipped ? 1 : 0;
}

void environmentOrigin(DITBL* d, const DolpEnvRecord* env) {
  LONG x, y;
  if (env->originX == -1 && env->originY == -1) {
    x = tenthsOfInch(env->secondOriginX);
    y = tenthsOfInch(env->secondOriginY);
  } else {
    x = hundredthsOfMillimetre(env->originX);
    y = hundredthsOfMillimetre(env->originY);
  }
  for (auto& pair : d->originOffsets) {
    pair[0] = x;
    pair[1] = y;
  }
  const bool none = env->originX == -1 && env->originY == -1 && env->secondOriginX == -1 && env->secondOriginY == -1;
  d->bindingWidth = none ? -1 : 0;
}

void environmentScale(DITBL* d, const DolpEnvRecord* env) {
  if (env->scale == 1 || env->scale == 2) {
    d->scalePercent = 0;
    d->scaleKind = 2;
    d->scaleOptions = BYTE((d->scaleOptions & ~0x01) | (env->scale == 2 ? 0x01 : 0));
  } else {
    d->scalePercent = 100;
    d->scaleKind = 0;
  }
}

void environmentPaper(DITBL* d, const DolpEnvRecord* env) {
  d->paperCode = BYTE(env->paperSize == 240 ? 255 : env->paperSize);
  if (given(env->userPaperWidth) && given(env->userPaperLength)) {
    d->userWidth = tenthsOfMillimetre(env->userPaperWidth);
    d->userLength = tenthsOfMillimetre(env->userPaperLength);
  }
}

// The environment's orientation, where 6 means 1 for requests other than
// kind 1 and 0 for kind 1.
BYTE environmentOrientation(const MpOutput* o) {
  const DolpEnvRecord* env = o->environment;
  return BYTE(env->orientation == 6 ? (o->recordKind == 1 ? 0 : 1) : env->orientation);
}

// Whether the last part of a file name has an extension. A '.' is never the
// second byte of a double-byte character, so a byte search finds it.
bool hasExtension(const char* name) {
  const char* dot = std::strrchr(name, '.');
  return dot && !std::strpbrk(dot, "\\/");
}

// The overlay file of the page: the name joined with the folder, with the
// environment's overlay extension (OVLPSUF) when the name has none, as a
// form takes its extension.
void setOverlayFile(MpOutput* o, const char* folder, const char* name) {
  OVNAME* n = o->overlayNames;
  if (!name || !name[0]) return;
  const char* suffix = o->environment->overlaySuffix;
  ExMpFilCreatePath(folder, name, hasExtension(name) ? nullptr : suffix, n->names[0]);
  n->count = 1;
  // The page's overlay is the one the overlay switching asks the back-end
  // for; without it the back-end looked for a file of no name.
  std::memcpy(n->currentName, n->names[0], sizeof n->currentName);
}

// The environment's stacker 1 to 14 is the device's 2 to 15, 15 its 17 and
// 16 its 16; any other value, and control mode 2, the first stacker.
BYTE environmentStacker(const MpOutput* o) {
  const WORD s = o->environment->outputStacker;
  if (o->controlMode == 2) return 1;
  if (s >= 1 && s <= 14) return BYTE(s + 1);
  if (s == 15) return 17;
  if (s == 16) return 16;
  return 1;
}

// The environment's paper command strings are the configured paper names
// of these paper codes, in this order (the last one serves both user sizes).
constexpr BYTE kNamedPapers[DOLPENV_PAPER_COMMANDS] = {2, 3, 4, 5, 6, 19, 20, 21, 22, 32, 33, 128, 0xF0};

void environmentPaperNames(DITBL* d, const DolpEnvRecord* env) {
  for (int i = 0; i < DOLPENV_PAPER_COMMANDS; ++i)
    d->paperNames[kNamedPapers[i]] = env->paperCommands[i][0] ? env->paperCommands[i] : nullptr;
  d->paperNames[0xFF] = d->paperNames[0xF0];
}

void clearPaperNames(DITBL* d) {
  for (BYTE code : kNamedPapers) d->paperNames[code] = nullptr;
  d->paperNames[0xFF] = nullptr;
}

void applyEnvironment(MpOutput* o, WORD savedDuplex) {
  DITBL* d = o->device;
  const DolpEnvRecord* env = o->environment;
  d->pageWidth = d->pageHeight = 0;
  d->deferredStatus = 0;
  d->deferredDetail = 0;
  d->paperWidth = d->paperHeight = 0;
  environmentPaper(d, env);
  d->orientationCode = environmentOrientation(o);
  d->feedKind = o->controlMode == 1 ? 3 : BYTE(env->formKind);
  d->paperSource = BYTE(env->paperSource);
  d->pageCopies = env->copies;
  d->secondCopies = env->secondCopies ? env->secondCopies : env->copies;
  d->modeWord = env->modeSetting == 1 ? 2 : 1;
  if (mpcDuplexCapability(o) & 0x20)
    d->duplexPage = savedDuplex == 0x201 ? 0x202 : 0x201;
  else
    d->duplexPage = 0x100;
  environmentBinding(d, env);
  d->outputStacker = environmentStacker(o);
  environmentOrigin(d, env);
  environmentScale(d, env);
  if (o->recordKind != 1 && o->controlMode != 2) setOverlayFile(o, env->overlayFolder, env->overlayFile);
  environmentPaperNames(d, env);
}

// The form's 16 palette entries become the colour numbers that palette
// colour words name (16 + index, as the field and line colours map them).
void formColours(DITBL* d, const PMedConst& c) {
  if (!c.colours || !d->colours) return;
  for (int i = 0; i < 16; ++i) std::memcpy(d->colours[kFormPaletteColours + i].c, c.colours[i], 3);
}

// The form's colours, its paper (unless it keeps the environment's) and its page size.
void applyForm(MpOutput* o, BYTE sources) {
  DITBL* d = o->device;
  const PMedConst& c = o->media->constants;
  d->pageWidth = c.formWidth;
  d->pageHeight = c.formHeight;
  formColours(d, c);
  if (sources & kFormKeepsPaper) return;
  // The form's orientation code: 0 portrait, 1 landscape, 255 the third kind.
  d->orientationCode = c.flag17 == 1 ? 2 : c.flag17 == 255 ? 3 : 1;
  if (c.paperCode & 0x20) {
    d->paperCode = 255;
    d->userWidth = c.customWidth;
    d->userLength = c.customHeight;
  } else if (c.paperCode == 7) {
    d->paperCode = 33;
  } else if (c.paperCode == 8) {
    d->paperCode = 128;
  } else if (paperOf(c.paperCode) && c.paperCode != 0) {
    d->paperCode = c.paperCode;
  }
}

// The settings of an output opened for line-shift writes: its last
// page-control block (docs/print-engine.md gives the bytes). A value of 0
// (-1 for the positions) is not given.
template <typename T>
T blockValue(const BYTE* b, size_t at) {
  T v;
  std::memcpy(&v, b + at, sizeof v);
  return v;
}

// Answers whether the settings gave the mode word.
bool applyLineShift(MpOutput* o, BYTE sources) {
  DITBL* d = o->device;
  const BYTE* b = o->pageControlCopy;
  if (!(sources & kForm)) {
    d->pageHeight = o->pageLength;
    d->pageWidth = o->lineWidth;
  }
  const BYTE orientation = b[12] & 0x0F;
  if (orientation >= 1 && orientation <= 5) {
    d->orientationCode = orientation <= 3 ? orientation : orientation - 3;
    d->scalePercent = orientation <= 3 ? 100 : 80;
    d->scaleKind = orientation <= 3 ? 0 : 1;
  }
  if (const BYTE source = b[18]) {
    d->paperSource = source;
    const BYTE model = o->printer->modelKind;
    if (source == 1 && model != 14 && model != 18) d->feedKind = 1;
  }
  if (b[13]) d->outputStacker = b[13];
  if (b[26]) d->paperCode = b[26];
  if (const WORD copies = blockValue<WORD>(b, 14)) d->pageCopies = copies;
  if (const WORD second = blockValue<WORD>(b, 16)) d->secondCopies = second;
  const WORD duplex = blockValue<WORD>(b, 20);
  if (duplex >= 512 && duplex <= 767) {
    if ((duplex & 0xFF) == 1)
      d->duplexPage = 513;
    else if ((duplex & 0xFF) == 2)
      d->duplexPage = 514;
    else
      d->duplexPage = 512;
    if (mpcDuplexCapability(o) & 0x01) d->duplexPage = 512;
  }
  // The binding direction's four codes (bytes 36-37, a digit each), where given.
  const WORD codes = blockValue<WORD>(b, 36);
  WORD w = d->bindingDirection;
  for (int shift = 0; shift < 16; shift += 4)
    if ((codes >> shift) & 0xF) w = WORD((w & ~(0xF << shift)) | (codes & (0xF << shift)));
  if (w != d->bindingDirection) {
    d->bindingDirection = w;
    bindingFlips(d);
  }
  const LONG x = blockValue<LONG>(b, 40), y = blockValue<LONG>(b, 44), width = blockValue<LONG>(b, 48);
  if (x != -1 && y != -1)
    for (auto& pair : d->originOffsets) {
      pair[0] = x;
      pair[1] = y;
    }
  if (width != -1) d->bindingWidth = width;
  char overlay[9] = {};
  std::memcpy(overlay, b + 60, 8);
  for (int n = 7; n >= 0 && (overlay[n] == ' ' || overlay[n] == 0); --n) overlay[n] = 0;
  if (overlay[0]) setOverlayFile(o, o->environment->overlayFolder, overlay);
  const WORD mode = blockValue<WORD>(b, 22);
  if (mode) d->modeWord = mode;
  return mode != 0;
}

// The environment's given settings win over the form's: one bit of
// `givenSettings` a group.
void applyEnvironmentPriority(MpOutput* o) {
  DITBL* d = o->device;
  const DolpEnvRecord* env = o->environment;
  const WORD g = env->givenSettings;
  if (g & MP_GIVEN_SCALE) environmentScale(d, env);
  if (g & MP_GIVEN_PAPER) environmentPaper(d, env);
  if (g & MP_GIVEN_SOURCE) d->paperSource = BYTE(env->paperSource);
  if (g & MP_GIVEN_ORIENTATION) d->orientationCode = environmentOrientation(o);
  if (g & MP_GIVEN_ORIGIN) environmentOrigin(d, env);
  if (g & MP_GIVEN_OVERLAY) setOverlayFile(o, env->overlayFolder, env->overlayFile);
  environmentPaperNames(d, env);
}

void applyControlRecords(MpOutput* o) {
  DITBL* d = o->device;
  MpAttributeChange& a = o->attributeChange;
  if (a.flags & 0x01) {
    d->paperCode = a.paperCode;
    if (a.paperCode == 255) {
      if (a.paperWidth || a.paperHeight) {
        d->userWidth = a.paperWidth;
        d->userLength = a.paperHeight;
      }
      d->userPaperName = a.paperName[0] ? a.paperName : nullptr;
    } else {
      clearPaperNames(d);  // a paper the caller names by code is chosen by code
    }
  }
  if (a.flags & 0x02) d->orientationCode = a.orientation;
  if (a.flags & 0x04) d->paperSource = a.source;
  if (a.flags & 0x08) d->pageCopies = a.copies;
  if ((a.flags & 0x10) && o->environment->duplexSetting != 768) {
    d->duplexPage = a.duplex;
    // A duplex start alternates the sides of the pages that follow.
    if (!o->checkMode && a.duplex >= 512 && a.duplex <= 767) a.duplex = (a.duplex & 1) ? 514 : 513;
  }
  if (a.flags & 0x20) {
    if (!a.scaling) {
      d->scaleKind = 0;
      d->scalePercent = 100;
    } else if (a.scalePercent == 0) {
      d->scaleKind = 2;
      d->scalePercent = 0;
      d->scaleOptions = BYTE((a.fitting ? 0x02 : 0) | (a.secondFit ? 0x04 : 0));
      d->scaleOffsets[0] = a.fitWidth;
      d->scaleOffsets[1] = a.fitHeight;
    } else {
      d->scalePercent = BYTE(std::min<WORD>(a.scalePercent, 255));
      d->scaleKind = a.scalePercent == 100 ? 0 : 1;
    }
  }
  if (a.flags & 0x40)
    for (auto& pair : d->originOffsets) {
      pair[0] = a.originX;
      pair[1] = a.originY;
    }
  if (a.flags & 0x80) {
    static const BYTE codes[4] = {4, 5, 2, 3};
    WORD w = d->bindingDirection;
    if (a.bindingEdge <= 3) w = WORD((w & 0x0F0F) | (codes[a.bindingEdge] << 12) | (codes[a.bindingEdge] << 4));
    if (a.bindingSide <= 3) w = WORD((w & 0xF0F0) | (codes[a.bindingSide] << 8) | codes[a.bindingSide]);
    d->bindingDirection = w;
    bindingFlips(d);
  }
  if (a.flags & 0x100) d->bindingWidth = a.bindingWidth;
}

void finish(MpOutput* o, BYTE sources, bool modeGiven) {
  DITBL* d = o->device;
  const DolpEnvRecord* env = o->environment;
  if (d->orientationCode == 3 && o->printer->printerClass != 3 && o->printer->printerClass != 5) d->orientationCode = 1;
  if (const MpPaperSize* p = paperOf(d->paperCode)) {
    d->paperWidth = p->width;
    d->paperHeight = p->height;
  } else if (d->paperCode == 255 && d->userWidth > 0 && d->userLength > 0) {
    d->paperWidth = d->userWidth;
    d->paperHeight = d->userLength;
  } else if (d->paperCode == 255) {
    // A user paper without its size: the size the device gives its name.
    mpfdv_papersize(d, o->deviceBlock, d->userPaperName, &d->paperWidth, &d->paperHeight);
  }
  if ((sources & kForm) && o->media->constants.printDefinition) d->printingFlags &= BYTE(~0x02);
  if (given(d->bindingWidth) && d->duplexPage == 0x202) d->bindingWidth = 0;
  if (d->duplexPage == 0x100 && env->dropSimplexBinding == 1 && d->bindingWidth != -1) d->bindingWidth = 0;
  // Unless the line-shift settings gave it, a mode word 2 holds for the
  // first page only.
  if (!modeGiven && d->modeWord == 2 && d->pageCounter >= 1) d->modeWord = 1;
  // A special device's paper: cut sheets from a cut-sheet feeder, else
  // continuous paper.
  d->special.paperForm = d->feedKind == 2 ? 2 : 1;
  BYTE options = 0;
  if (env->pageOptions & 0x01) options |= 0x01;
  if (d->orientationCode == 3 && env->orientation3Switch == 0) options |= 0x08;
  if (d->scalePercent != 100 || (d->scaleOptions & 0x01)) options |= 0x04;
  if (d->paperCode == 0) options &= BYTE(~0x04);
  d->pageOptions = options;
}

}  // namespace

WORD mpcDuplexCapability(MpOutput* o) {
  DolpEnvRecord* env = o->environment;
  DITBL* d = o->device;
  if (d->duplexSetting == 768 || env->duplexSetting == 768)
    env->duplexSetting = d->duplexSetting;
  else
    d->duplexSetting = env->duplexSetting;
  const WORD setting = d->duplexSetting;
  WORD bits = WORD(setting >> 8);
  if (setting == 512) bits |= 0x10;
  if (setting == 768) bits |= 0x40;
  if (env->duplexSwitch == 0) bits |= 0x01;
  return bits;
}

int Mpccm_MergeCtl(MpStatusContext* s, MpOutput* o) {
  if (!o->pageOpen) return 0;
  const WORD savedDuplex = o->device->duplexPage;
  BYTE sources = kEnvironment;
  if (o->controlMode != 2) {
    if (o->media && !o->lineShiftLayout) sources |= kForm;
    if ((o->openFlags & MP_OPEN_PAGE_CONTROL) && o->pageControlCopy) sources |= kLineShift;
    if (o->overlayChangeFlags & 0x01) sources |= kOverlayChange;
  }
  if (o->openFlags & MP_OPEN_ENV_PRIORITY)
    sources |= kEnvironmentPriority;
  else if (o->openFlags & MP_OPEN_ENV_PRINTER)
    sources |= kEnvironmentPrinter;
  if (o->attributeChange.flags) sources |= kControlRecords;
  applyEnvironment(o, savedDuplex);
  if (sources & kForm) applyForm(o, sources);
  const bool modeGiven = (sources & kLineShift) && applyLineShift(o, sources);
  if (sources & kOverlayChange)
    setOverlayFile(o, o->environment->overlayFolder, reinterpret_cast<const char*>(o->overlayRecord + 8));
  if (sources & (kEnvironmentPriority | kEnvironmentPrinter)) applyEnvironmentPriority(o);
  if (sources & kControlRecords) applyControlRecords(o);
  mpccm_SetCharTables(s, o, 2);
  finish(o, sources, modeGiven);
  // N-up: "#STP" gives the first sheet's start cell before its set-up; a
  // page without a paper code keeps the size the merge found for it.
  auto& nup = o->device->nupSettings;
  if (nup.setupPending) nup.startCell = WORD(o->nupStartCell);
  nup.defaultWidth = o->device->pageWidth;
  nup.defaultHeight = o->device->pageHeight;
  if (mpcmt100_mtsetmain(s, o) < 0) {
    MP_TRACE(s, "Mpccm_MergeCtl", "mpcmt100_mtsetmain", 0);
    return -1;
  }
  return 0;
}
