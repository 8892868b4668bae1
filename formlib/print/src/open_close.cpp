// The output control block: made at open with the final settings after the
// back-end open, freed at close, and the timing file of DOLMTIME.
#include <cstdio>

#include "code_conversion.h"
#include "device_commands.h"
#include "writer.h"

namespace {

// The open copies these 16 entries over the start of the block's colour area, which holds
// MP_COLOURS entries, before mpcEnvironmentCopy runs. The array must therefore not grow beyond
// MP_COLOURS.
constexpr MpColour kBuiltInColours[16] = {
    {{0x00, 0x00, 0x00}, 0}, {{0x00, 0x00, 0xFF}, 0}, {{0xFF, 0x00, 0x00}, 0}, {{0xFF, 0xFF, 0x00}, 0},
    {{0x00, 0xFF, 0x00}, 0}, {{0xFF, 0x00, 0xFF}, 0}, {{0x00, 0xFF, 0xFF}, 0}, {{0xC0, 0xC0, 0xC0}, 0},
    {{0x00, 0x00, 0x80}, 0}, {{0x80, 0x00, 0x00}, 0}, {{0x80, 0x80, 0x00}, 0}, {{0x00, 0x80, 0x00}, 0},
    {{0x80, 0x00, 0x80}, 0}, {{0x00, 0x80, 0x80}, 0}, {{0x80, 0x80, 0x80}, 0}, {{0xFF, 0xFF, 0xFF}, 0},
};

// The sub-areas of the block, in the order they are cut.
enum Area {
  // Each value indexes both the size table and the sub-area list in allocateBlock, so a new area
  // needs its size at the same position there. kAreaCount stays last because it gives the number
  // of areas.
  kHead, kDitbl, kPrinf, kOvname, kColours, kPageControl, kFolder, kCurrentForm, kRecordForm,
  kOverlayRecord, kDeviceForm, kOverlayNames, kTiming, kCheckAnswer, kDeviceOptions, kLogState,
  kPendingGroup, kDate, kGlyphH, kGlyphV, kEnvironmentName, kRecordWork, kEditBuffer, kConversionWork1,
  kConversionWork2, kRecordText, kFormText, kNupDevice, kNupWork, kAreaCount
};

// Gets everything the output needs in a single allocation and points the fields of MpOutput and
// its DITBL into it, so one free releases it all. On failure it sets status "21" and returns null,
// with nothing left to undo. environmentFile must not be null, since its length sizes the folder
// area.
MpOutput* allocateBlock(MpStatusContext* s, const MpOpenArea* open, LPCSTR environmentFile) {
  ExMpSubArea list[kAreaCount + 1] = {};
  // The sizes stand in enum order. The page control area has size 0 unless MP_OPEN_PAGE_CONTROL is
  // set, and the folder area takes the full file name length plus one, which is enough for any
  // leading part of that name.
  const DWORD sizes[kAreaCount] = {
      sizeof(MpOutput), sizeof(DITBL), sizeof(PRINF), sizeof(OVNAME), sizeof(MpColour) * MP_COLOURS,
      (open->flags & MP_OPEN_PAGE_CONTROL) ? 128u : 0u, DWORD(std::strlen(environmentFile) + 1),
      MP_NAME_SIZE, MP_NAME_SIZE, MP_OVERLAY_RECORD_SIZE, 260, 16 * MP_NAME_SIZE, MP_NAME_SIZE,
      DOLPENV_CHECK_ANSWER_SIZE, 1176, 4168, 64, 160, 8192, 8192, MP_NAME_SIZE, MP_RECORD_WORK_SIZE,
      MP_EDIT_BUFFER_SIZE, MP_CONVERSION_BUFFER, MP_CONVERSION_BUFFER, MP_CONVERSION_BUFFER,
      MP_CONVERSION_BUFFER, sizeof(DITBL), MP_NUP_WORK_SIZE};
  for (int i = 0; i < kAreaCount; ++i) list[i].size = sizes[i];
  // The list has one entry more than there are areas, because this marker tells the allocator
  // where it ends.
  list[kAreaCount].size = EXMP_SUBAREA_END;
  DWORD errorWord = 0;
  HGLOBAL handle = ExMpMemSpget(list, &errorWord);
  if (!handle) {
    mpStatus(s, MpStatusWord('2', '1', 0x10, 0), LONG(errorWord));
    return nullptr;
  }
  auto* o = static_cast<MpOutput*>(list[kHead].address);
  // The tag lengths count the terminating zero: 6 for the five letters here and 7 for "OVNAME"
  // below.
  std::memcpy(o->tag, "DOLCT", 6);
  o->blockHandle = handle;
  o->device = static_cast<DITBL*>(list[kDitbl].address);
  o->printer = static_cast<PRINF*>(list[kPrinf].address);
  o->overlayNames = static_cast<OVNAME*>(list[kOvname].address);
  std::memcpy(o->device->tag, "DITBL", 6);
  std::memcpy(o->printer->tag, "PRINF", 6);
  std::memcpy(o->overlayNames->tag, "OVNAME", 7);
  o->device->printer = o->printer;
  o->device->overlayNames = o->overlayNames;
  o->device->colours = static_cast<MpColour*>(list[kColours].address);
  o->pageControlCopy = static_cast<BYTE*>(list[kPageControl].address);
  o->environmentFolder = static_cast<char*>(list[kFolder].address);
  o->currentFormName = static_cast<char*>(list[kCurrentForm].address);
  o->recordFormName = static_cast<char*>(list[kRecordForm].address);
  o->overlayRecord = static_cast<BYTE*>(list[kOverlayRecord].address);
  o->device->formName = static_cast<char*>(list[kDeviceForm].address);
  // One area is cut into 16 name slots of MP_NAME_SIZE bytes; slot 3, for example, starts at 3 *
  // MP_NAME_SIZE.
  for (int i = 0; i < 16; ++i)
    o->overlayNames->names[i] = static_cast<char*>(list[kOverlayNames].address) + i * MP_NAME_SIZE;
  o->timingFile = static_cast<char*>(list[kTiming].address);
  o->device->checkAnswer = static_cast<char*>(list[kCheckAnswer].address);
  o->device->deviceOptions = static_cast<BYTE*>(list[kDeviceOptions].address);
  o->device->logState = static_cast<BYTE*>(list[kLogState].address);
  o->pendingGroup = static_cast<BYTE*>(list[kPendingGroup].address);
  o->date = static_cast<MpDateRecord*>(list[kDate].address);
  o->device->glyphBitmaps[0] = static_cast<BYTE*>(list[kGlyphH].address);
  o->device->glyphBitmaps[1] = static_cast<BYTE*>(list[kGlyphV].address);
  o->environmentName = static_cast<char*>(list[kEnvironmentName].address);
  o->recordWork = static_cast<BYTE*>(list[kRecordWork].address);
  o->editBuffer = static_cast<BYTE*>(list[kEditBuffer].address);
  o->conversionWork[0] = static_cast<BYTE*>(list[kConversionWork1].address);
  o->conversionWork[1] = static_cast<BYTE*>(list[kConversionWork2].address);
  o->recordTextBuffer = static_cast<BYTE*>(list[kRecordText].address);
  o->formTextBuffer = static_cast<BYTE*>(list[kFormText].address);
  o->device->nupCopy = static_cast<DITBL*>(list[kNupDevice].address);
  o->device->nupWork = static_cast<BYTE*>(list[kNupWork].address);
  // A name longer than MP_NAME_SIZE - 1 characters is cut here, while the full name was used to
  // size the folder area.
  std::strncpy(o->environmentName, environmentFile, MP_NAME_SIZE - 1);
  return o;
}

// The output, its device, printer and work areas all lie in this block, so no pointer taken from
// them may be used afterwards.
void freeBlock(MpOutput* o) { ExMpMemSpdel(o->blockHandle); }

void closeEnvironment(MpOutput* o) {
  // The module context reads files with the environment's URL options: it
  // must not keep them past the record.
  if (o->environment && o->module) ExMpModSetUrapara(o->module, nullptr);
  // A record the caller passed in ready-made belongs to the caller and is only let go of; one
  // opened by mpcop002_pflopen is closed. Clearing the pointer afterwards makes a second call do
  // nothing.
  if (o->environment && o->environmentOwned) {
    DWORD detail = 0;
    DolpEnvClose(o->environment, nullptr, &detail);
  }
  o->environment = nullptr;
}

// The folder part of the environment file name (up to its last separator).
void splitFolder(MpOutput* o, LPCSTR environmentFile) {
  const char* last = nullptr;
  for (const char* p = environmentFile; *p; ++p)
    if (*p == '\\' || *p == '/') last = p;
  // The separator itself is not copied: "forms\a.env" gives "forms". A name without a separator
  // copies nothing.
  if (last) std::memcpy(o->environmentFolder, environmentFile, size_t(last - environmentFile));
}

// "13" unless the record code type is usable for this output.
BYTE recordCodeSystem(MpStatusContext* s, MpOutput* o, BYTE codeType) {
  // The back-end's code check answers when it has one.
  const MpCodeRoutines* codes = mpBackendCodes(o->device);
  BYTE system = 0;
  // Without a back-end check, type 0 takes the system's own code, 1 to 7 and 16 stand for
  // themselves, and anything else, such as 8, becomes 255, which the open reports as status "13".
  if (codes && codes->codeCheck)
    system = BYTE(codes->codeCheck(s, codeType));
  else if (codeType == 0)
    system = mpccm_CodeSys(o, ExMpEnvSystemCode());
  else if ((codeType >= 1 && codeType <= 7) || codeType == 16)
    system = codeType;
  else
    system = 255;
  if (system == 255) {
    MP_TRACE(s, "mpccm061_code", "mpfcm_CodeCheck", codeType);
    return 255;
  }
  if (system == 16) {
    const BYTE kind = o->printer->modelKind;
    DWORD errorWord = 0, a = 0, b = 0, c = 0;
    const bool unicodeOutput = kind == MP_PRINTER_PDF || kind == MP_PRINTER_XML || kind == MP_PRINTER_UNICODE;
    // Code 16 passes if one of three things holds: the printer model is PDF, XML or Unicode,
    // ExMpEnvUnicodeSys answers 1, or the open carries the colour list flag and ExMpEnvPlatform
    // answers 1.
    if (!unicodeOutput && ExMpEnvUnicodeSys(&errorWord) != 1 &&
        !((o->openFlags & MP_OPEN_COLOUR_LIST) && ExMpEnvPlatform(&a, &b, &c, &errorWord) == 1)) {
      MP_TRACE(s, "mpccm061_code", "ExMpEnvUnicodeSys", errorWord);
      return 255;
    }
  }
  return system;
}

// The pitch is in 1/7200 inch, and dots win over lines per inch. At 600 dpi, 100 dots give 7200 /
// 600 * 100 = 1200, the same as 6 lines per inch; 7 lines per inch give 1028, as the division
// drops the fraction. With neither set the pitch is 720, ten lines to the inch.
WORD linePitchOf(const MpOutput* o) {
  const DolpEnvRecord* e = o->environment;
  if (e->linesPerInch == 0 && e->lineDots == 0) return 720;
  if (e->lineDots) {
    // A resolution of zero would divide by zero below; 7200 in its place makes one dot one unit.
    const WORD dpi = o->printer->resolutionY ? o->printer->resolutionY : 7200;
    return WORD(7200 / dpi * e->lineDots);
  }
  return WORD(7200 / e->linesPerInch);
}

// The log check after a log write of the open.
bool logWriteFailed(MpStatusContext* s, MpOutput* o, BYTE site, BYTE memorySite) {
  // True means that the status is set and the trace is written, so the caller only has to clean
  // up.
  DWORD error = 0;
  if (!mpclg_LogErrGet(o->log, &error)) return false;
  mpStatus(s, mpLogErrorWord(error, site, memorySite), LONG(error));
  MP_TRACE(s, "mpcop000_open", "PreviewFileAcs", error);
  return true;
}

// The copy of the environment in the print log's collection folder: the
// environment file's name there (or "printer.dol" without a file); a
// record from a table is saved, a file is copied. Without a collection
// the copy path stays empty.
int collectEnvironment(MpStatusContext* s, MpOutput* o, bool fromTable, char* copyPath) {
  const char* folder = MpLogTrc_Collects(s) ? MpLogTrc_GetDir(s) : nullptr;
  if (!folder) return 0;
  const char* source = o->environment->environmentPath;
  // The name starts after the last separator of either kind, so "forms/a.env" is collected as
  // "a.env" and an empty path falls through to the default name.
  const char* name = source;
  for (const char* p = source; *p; ++p)
    if (*p == '\\' || *p == '/') name = p + 1;
  const int n = std::snprintf(copyPath, MP_NAME_SIZE, "%s\\%s", folder, *name ? name : "printer.dol");
  // A path that does not fit is emptied rather than used cut short, and the open goes on without a
  // copy.
  if (n < 0 || n >= MP_NAME_SIZE) {
    copyPath[0] = 0;
    return 0;
  }
  // The result of the save is not looked at, so a record that cannot be saved does not stop the
  // open. A failed file copy does, through the log error read below.
  if (fromTable || !*source) {
    DWORD detail = 0;
    DolpEnvSaveFile(o->environment, nullptr, copyPath, -1, 1, 1, &detail);
    return 0;
  }
  MpLogTrc_DownloadFile(s, 2, source);
  DWORD error = 0;
  if (!mpclg_LogErrGet(o->log, &error)) return 0;
  mpStatus(s, mpLogErrorWord(error, 0x13, 0x13), LONG(error));
  MP_TRACE(s, "mpcop000_open", "MpGetLocalFile", error);
  return -1;
}

int checkPrintFile(MpStatusContext* s, MpOutput* o, const MpOpenArea* open, LPCSTR environmentFile,
                   const void* table, LPCSTR exportedFile) {
  const char* printFile = exportedFile && *exportedFile ? exportedFile : "PRTFILE";
  DWORD detail = 0;
  const int result = DolpEnvCheckFile(o->environment, nullptr, printFile, open->outputIndex,
                                      environmentFile, (open->tableFlags & 0x80) ? table : nullptr,
                                      o->device->checkAnswer, &detail);
  if (result >= 0) return 0;
  // Only these two details stop the open. Any other negative result of the check returns 0, and
  // the open continues.
  if (detail == DOLPENV_DETAIL_RESOURCE)
    mpStatus(s, MpStatusWord('2', '1', 0x17, 0), LONG(detail));
  else if (detail == DOLPENV_DETAIL_FILE)
    mpStatus(s, MpStatusWord('1', '8', 0x10, 0), LONG(detail));
  else
    return 0;
  MP_TRACE(s, "mpcop000_open", "DolpEnvCheckFile", detail);
  return -1;
}

}  // namespace

// Finds the environment record and reports where it came from: 1 is the caller's record used in
// place, 2 a new record filled from another kind of table, 3 a record read from the file. The open
// derives ownership from this, and only kind 1 is not closed later. With the table flag set but a
// null table, the file is used.
DolpEnvRecord* mpcop002_pflopen(const MpOpenArea* open, LPCSTR environmentFile, const void* table,
                                int* kind, DWORD* detail) {
  *detail = 0;
  if ((open->tableFlags & 0x80) && table) {
    if (std::strcmp(static_cast<const char*>(table), DOLPENV_TAG) == 0) {
      *kind = 1;
      return const_cast<DolpEnvRecord*>(static_cast<const DolpEnvRecord*>(table));
    }
    *kind = 2;
    // Here detail tells only how the opening of the empty record went; the conversion reports into
    // a variable that is dropped.
    DolpEnvRecord* record = DolpEnvOpenEx(nullptr, nullptr, nullptr, nullptr, nullptr, 0, detail, nullptr);
    if (record) {
      DWORD ignored = 0;
      DolpEnvConv(record, nullptr, table, nullptr, &ignored);
    }
    return record;
  }
  *kind = 3;
  return DolpEnvOpenEx(nullptr, nullptr, environmentFile, nullptr, nullptr, 1, detail, nullptr);
}

// Final settings after the back-end open: the substitutes and character
// tables that need the open back-end; the first page is open for writing.
int mpcFinalSettings(MpStatusContext* s, MpOutput* o) {
  // The substitutes convert through the back-end, which is open now.
  mpfcd_SetSubstChar(o);
  mpccm_SetCharTables(s, o, 0);
  mpccm_SetCharTables(s, o, 2);
  o->pageOpen = 1;
  o->pageNumberCounter = 1;
  o->useInitialValue = 1;
  return 0;
}

// The device block returned here is kept because both the failure path of the open and the normal
// close hand it back to mpfcl000_close. A null block is the only sign of failure.
int mpcop001_dvopn(MpStatusContext* s, MpOutput* o) {
  o->deviceBlock = mpfop000_open(s, o->device);
  if (o->deviceBlock) return 0;
  MP_TRACE(s, "mpcop001_dvopn", "mpfop000_open", 0);
  return -1;
}

// Builds the output in a fixed order: block, environment, log, device kind, code systems, form,
// back-end, final settings. On failure it returns null with the reason in s, having released what
// it made; the log and module stay with the caller. Until it returns, the output points at the
// caller's s, and DolpOpenLib then moves it to the output's own context.
MpOutput* mpcop000_open(MpStatusContext* s, MpOpenArea* open, LPCSTR environmentFile, const void* table,
                        LPCSTR exportedFile, EXMPTBL* module, HINSTANCE instance) {
  MpOutput* o = allocateBlock(s, open, environmentFile);
  if (!o) {
    MP_TRACE(s, "mpcop000_open", "ExMpMemSpget", DWORD(s->detail));
    return nullptr;
  }
  o->statusContext = s;
  o->module = s->module;
  o->log = s->log;
  o->callKind = kCallOpen;
  o->openFlags = open->flags;
  DITBL* d = o->device;
  d->output = o;
  d->module = module;
  d->statusContext = s;
  d->handleIndex = open->handleIndex;
  d->thirdCodeSwitch = 1;
  d->commonOffset = -1;

  bool backendOpen = false;
  // The one way out once the block exists. A null routine means the callee has already traced the
  // failure. The back-end closes first, because it still uses the device and environment, and the
  // block goes last, because the other steps read their pointers from it.
  auto fail = [&](const char* routine, const char* callee, DWORD code) -> MpOutput* {
    if (routine) MP_TRACE(s, routine, callee, code);
    if (backendOpen) {
      if (o->printer->modelKind == MP_PRINTER_XML)
        mpcXmlClose(s, o);
      else
        mpfcl000_close(s, d, o->deviceBlock);
    }
    mpc_FormFree(o);
    mpfchr_ReleaseTable(o->device);
    mpcWriterFree(o);
    closeEnvironment(o);
    freeBlock(o);
    return nullptr;
  };

  if (mpfchr000_getcharctltbl(s, o->device, 4096) < 0) {
    mpStatus(s, MpStatusWord('2', '1', 0x13, 0));
    return fail("mpcop000_open", "mpfchr000_getcharctltbl", 0);
  }
  int kind = 0;
  DWORD detail = 0;
  o->environment = mpcop002_pflopen(open, environmentFile, table, &kind, &detail);
  if (!o->environment) {
    const bool fromTable = (open->tableFlags & 0x80) && table;
    // A failure with a table, or for lack of resources, gives "21"; a file that cannot be opened
    // otherwise gives "C3".
    mpStatus(s, fromTable || detail == DOLPENV_DETAIL_RESOURCE ? MpStatusWord('2', '1', 0x12, 0)
                                                                 : MpStatusWord('C', '3', 0x10, 0x30),
             LONG(detail));
    return fail("mpcop002_pflopen", "DolpEnvOpenEx", detail);
  }
  o->environmentOwned = kind != 1;
  DolpEnvRecord* env = o->environment;
  d->environment = env;
  if (env->messageName[0]) s->name = env->messageName;
  ExMpModSetUrapara(module, &env->urlOptions);
  const char* printing = ExMpEnvGetPrinting(module);
  d->printing = printing && *printing;
  splitFolder(o, environmentFile);

  mpcSetupSwitches(o);
  mpcNupReset(o);

  mpclg_LogErrInit(o->log);
  mpclg_Header(o);
  if (logWriteFailed(s, o, 0x11, 0x19)) return fail(nullptr, nullptr, 0);
  mpclg_Version(o);
  mpclg_Mark(o, "DolpOpen");
  mpclg_TrcOpen(o, open, table);
  if (logWriteFailed(s, o, 0x12, 0x1a)) return fail(nullptr, nullptr, 0);
  // Stays empty when nothing is collected, and is handed to the preview setup in that state.
  char environmentCopy[MP_NAME_SIZE] = {};
  if (collectEnvironment(s, o, kind != 3, environmentCopy) < 0) return fail(nullptr, nullptr, 0);

  // The last argument is a plain yes or no: the preview flag alone, with a previewValue of zero,
  // counts as no.
  if (mpcPreviewSetup(s, o, environmentCopy, (open->flags & MP_OPEN_PREVIEW) && open->previewValue) < 0)
    return fail("mpcop000_open", "mpcPreviewSetup", 0);

  d->moduleInstance = instance;
  if (env->controlSwitch == 1) d->controlFlags |= MP_CONTROL_ENV_BIT3;
  const int deviceKind = mpfop_devkind(s, o);
  if (deviceKind < 0) {
    mpStatus(s, deviceKind == -2 ? MpStatusWord('9', 'I', 0x10, 0x30) : MpStatusWord('C', '4', 0x10, 0x30));
    return fail("mpcop000_open", "mpfop_devkind", DWORD(deviceKind));
  }

  if (env->environmentFlags & 0x8000) o->environmentFlags |= 0x8000;
  o->defaultRecordLength = open->defaultRecordLength;
  o->recordSwitch = open->recordSwitch;
  o->fieldAttributes = open->fieldAttributes;
  // The environment decides when its switch is 1 or 2, and the open area only otherwise. An
  // environment value of 2 gives 0 even if the open area asks for 1.
  o->codeSwitch = env->codeSwitch == 1 ? 1 : env->codeSwitch == 2 ? 0 : BYTE(open->codeSwitch == 1);
  if ((open->flags & MP_OPEN_COLOUR_LIST) && open->colourList) {
    o->colourList = open->colourList;
    std::memcpy(d->deviceOptions + 108, &open->colourList, sizeof open->colourList);
  }
  d->conversionSwitch = !(open->flags & MP_OPEN_NO_CONVERSION);
  const BYTE system = recordCodeSystem(s, o, open->codeType);
  if (system == 255) {
    mpStatus(s, MpStatusWord('1', '3', 0x10, 0x30));
    return fail("mpcop000_open", "mpccm061_code", open->codeType);
  }
  o->recordCodeKind = system;
  const BYTE model = o->printer->modelKind;
  ExMpModSetAPICode(module, system == 16 && model != MP_PRINTER_PDF && model != MP_PRINTER_XML &&
                                    model != MP_PRINTER_UNICODE
                                ? 0
                                : 1);
  // These record codes force the switch on, whatever the open area gave a few lines above, so this
  // must come after that assignment.
  if (system >= 3 && system <= 6) o->recordSwitch = 1;
  // Code 6 is stored as 3 in the code systems, while recordCodeKind keeps the 6, so the two differ
  // for that code.
  o->codeSystems[0] = d->recordCodeSystem = system == 6 ? 3 : system;
  o->codeSystems[1] = d->outputCodeSystem = mpccm_CodeSys(o, mpccm_OutCodeKind(o));
  o->codeSystems[2] = d->systemCodeSystem = mpccm_CodeSys(o, ExMpEnvSystemCode());
  o->codeSystems[3] = 1;
  mpfcd_SetCnvRecs(o);

  // A form that fails to load is traced but does not end the open.
  if (mpcFormLoad(s, o) < 0) MP_TRACE(s, "mpcop000_open", "mpcFormLoad", 0);
  open->formContext = o->formContext;
  if (open->ownerWindow) {
    HWND window = reinterpret_cast<HWND>(UINT_PTR(open->ownerWindow));
    d->windowFlags |= MP_WINDOW_OWNER_SET;
    d->ownerWindow = window;
    ExMpModSetWndHandle(module, window);
  }
  if (open->flags & MP_OPEN_PREVIEW) {
    d->controlFlags |= MP_CONTROL_PREVIEW;
    d->previewValue = open->previewValue;
  }
  o->codeOption = open->codeOption;
  std::memcpy(d->colours, kBuiltInColours, sizeof kBuiltInColours);
  if (mpcEnvironmentCopy(s, o) < 0) return fail("mpcop000_open", "mpcEnvironmentCopy", 0);
  mpc_UniWidthSet(module, o, d);
  MpLogTrc_PrintMethod(o, d, 4, nullptr);
  d->backendValue = open->backendValue;
  o->unicodeFlag = env->unicodeFlag == 1;

  // The XML route makes no device block, which is why each close path tests the model before
  // choosing its routine.
  const int opened = model == MP_PRINTER_XML ? mpcXmlOpen(s, o) : mpcop001_dvopn(s, o);
  if (opened < 0) return fail("mpcop000_open", model == MP_PRINTER_XML ? "mpfxl000_open" : "mpcop001_dvopn", 0);
  // Set only after success, so that a back-end that failed to open is not closed by the failure
  // path, while any failure from here on closes it.
  backendOpen = true;
  if (checkPrintFile(s, o, open, environmentFile, table, exportedFile) < 0) return fail(nullptr, nullptr, 0);
  if (mpcFinalSettings(s, o) < 0) return fail("mpcop000_open", "mpcFinalSettings", 0);
  o->linePitch = linePitchOf(o);
  // With the page marked as ended, closing an output that was never written to does not skip a
  // page.
  o->pageEnded = 1;
  d->pageCounter = 0;
  o->partitionIndex = o->partitionCount = 0;
  o->writerValue = 0;
  o->cancelled = 0;
  return o;
}

// Closes to the end even when a step fails: the failure freezes the status and the next step still
// runs, so the block is freed in every case. For that reason s must lie outside the block, as the
// context DolpCloseLib passes does. Returns 0 or -1 by the final status.
int mpccl000_close(MpStatusContext* s, MpOutput* o, MpFeedbackArea* f) {
  DITBL* d = o->device;
  mpclg_LogErrInit(o->log);
  mpclg_Mark(o, "DolpClose");
  mpclg_TrcClose(o);
  DWORD error = 0;
  if (mpclg_LogErrGet(o->log, &error)) {
    // A log error does not fail the close; byte 1 of the log state marks it and the code is stored
    // from byte 4.
    d->logState[1] = 1;
    std::memcpy(d->logState + 4, &error, sizeof error);
  }
  o->callKind = kCallClose;
  o->closing = 1;
  // A page with content ends with a page skip; a pending sheet eject is an
  // eject on cut-sheet feeds.
  const BYTE feed = o->printer->paperFeedKind;
  if (!o->pageEnded && o->pageHasContent) {
    if (mpccm231_pgskp(s, o) < 0) mpccm_StatusFreeze(s);
  } else if (o->sheetState & 0x04) {
    if (((feed == 1 || feed == 2) ? mpccm233_csejc(s, o) : mpccm231_pgskp(s, o)) < 0) mpccm_StatusFreeze(s);
  }
  // Comes after the last page skip and before the back-end closes, since it may still need the
  // device for output.
  if (mpcNupFlush(s, o) < 0) mpccm_StatusFreeze(s);
  const int closed = o->printer->modelKind == MP_PRINTER_XML ? mpcXmlClose(s, o)
                                                              : mpfcl000_close(s, d, o->deviceBlock);
  if (closed < 0) mpccm_StatusFreeze(s);
  mpfchr_DelGlyphDir(s, d);
  mpfchr_FreeGlyphInfo(d);
  mpc_FormFree(o);
  // The feedback is filled while the block still exists. Lines count from 0 inside and from 1
  // here, and the older page field holds only 16 bits: page 65537 shows as 1 there and in full in
  // pageNumber32.
  f->lineNumber = WORD(o->lineIndex + 1);
  f->pageNumber = WORD(d->pageCounter);
  f->pageNumber32 = d->pageCounter;
  f->partitionIndex = o->partitionIndex;
  f->partitionCount = o->partitionCount;

  // The final status: a cancelled output closes with "00"; with the
  // errors-become-cancel switch any other error becomes "92".
  const DWORD word = mpEffectiveStatus(s);
  if (!mpIsOk(word)) {
    if (o->cancelled) {
      mpccm_StatusReset(s);
    } else if (d->cancelOnError && !mpIsCode(word, "92")) {
      mpStatus(s, MpStatusWord('9', '2', 0x03, 0x10));
      // The saved status is overwritten as well, so the earlier error and its details do not
      // remain beside the "92".
      s->savedStatus = s->status;
      s->savedDetail = s->savedDetail2 = 0;
    }
  }
  mpfchr_ReleaseTable(o->device);
  mpcRecordStateFree(o);
  mpcWriterFree(o);
  // Judged after the rewriting above, so an error on a cancelled output does not count as a
  // failure, and before the block goes.
  const bool failed = !mpIsOk(mpEffectiveStatus(s));
  if (failed) MP_TRACE(s, "mpccl000_close", nullptr, 0);
  closeEnvironment(o);
  freeBlock(o);
  return failed ? -1 : 0;
}

// Tick counts from 2^31 milliseconds on, about 24.9 days after system start, are negative as a
// LONG and are given as 0.
DWORD mpc_TimeStart() {
  const LONG now = LONG(GetTickCount());
  return now < 0 ? 0 : DWORD(now);
}

// Appends "name TAB seconds.milliseconds TAB" to the output's timing file;
// the open creates the file when DOLMTIME is "YES". Failures are silent.
void mpc_TimeLog(EXMPTBL*, const char* call, char* timingFile, DWORD start, int openSwitch) {
  // Only the open passes a nonzero switch and chooses the file. Later calls go by the name alone,
  // so an empty name means that timing is off for this output.
  if (openSwitch) {
    char value[EXMP_ENV_VALUE_SIZE];
    if (ExMpEnvGetEnv("DOLMTIME", value) != 0 || lstrcmpiA(value, "YES") != 0) return;
    char folder[EXMP_PATH_SIZE];
    DWORD errorWord = 0;
    if (ExMpFilGetTempPath(folder, &errorWord) != 0 ||
        ExMpFilGetTempFile(folder, "MPT", timingFile, &errorWord) != 0) {
      timingFile[0] = 0;
      return;
    }
  }
  if (!timingFile[0]) return;
  // Taken before the file is touched, so the write is not part of the time. 12345 ms is written as
  // "12.345" and 7 ms as "0.007".
  const DWORD elapsed = mpc_TimeStart() - start;
  char line[256];
  const int n = std::snprintf(line, sizeof line, "%s\t%lu.%03hu\t\n", call, static_cast<unsigned long>(elapsed / 1000),
                              static_cast<unsigned short>(elapsed % 1000));
  HANDLE file = CreateFileA(timingFile, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  // The file is opened anew for each line with the position at its start, so without this seek
  // every line would overwrite the first.
  if (SetFilePointer(file, 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER)
    WriteFile(file, line, DWORD(n), &written, nullptr);
  CloseHandle(file);
}
