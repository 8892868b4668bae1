// The print environment's settings copied into the device information
// table when an output opens. Names, folders and command texts are taken by
// reference: the environment record lives as long as the output, and the
// back-ends read them where the record holds them.
#include <strings.h>

#include "engine.h"

namespace {

const char* textOrNull(const char* text) { return text[0] ? text : nullptr; }

// The file back-ends write the file the environment names (STREAMFILE):
// the page-description stream and the PDF writer alike; the PDF writer
// reads its setting file, the stream library runs the print command built
// from the environment's banner, copies, destination, messages, options
// and title on the stream file.
void copyFileOutput(DITBL* d, const DolpEnvRecord* env) {
  d->stream.outputFile = env->streamFile;
  d->stream.printerName = env->printerName;
  d->stream.noBanner = env->banner[0] == 'N' || env->banner[0] == 'n';
  d->stream.commandCopies = env->copies;
  d->stream.commandDestination = textOrNull(env->printerDevice);
  d->stream.messageSettings[0] = env->commandMessages[0];
  d->stream.messageSettings[1] = env->commandMessages[1];
  d->stream.commandOptions = textOrNull(env->commandOptions);
  d->stream.commandTitle = textOrNull(env->printerId);
  d->pdf.outputFile = env->streamFile;
  d->pdf.settingFile = env->pdfSettingFile;
  d->pdf.overlayFolder = textOrNull(env->overlayFolder);
  d->pdf.mediaFolder = textOrNull(env->mediaFolder);
  // The PDF faces: family 1 is the mincho pair, family 2 the gothic pair,
  // each a kanji face and an ANK face.
  d->pdf.faces[0] = textOrNull(env->faceFamily1[1]);
  d->pdf.faces[1] = textOrNull(env->faceFamily1[0]);
  d->pdf.faces[2] = textOrNull(env->faceFamily2[1]);
  d->pdf.faces[3] = textOrNull(env->faceFamily2[0]);
}

// The page metafiles' naming follows the environment unless a preview
// takes the metafiles: METAOUT "FP" one file, "MP" numbered files, "RP"
// files named by the base name; METADC "PRT" frames them by the printer's
// device (kinds 4 to 6), otherwise by the page. METAFILE is the file,
// folder or prefix, and the page-number digits come along.
BYTE metafileKindOf(const DolpEnvRecord* env) {
  auto is = [](const char* text, const char* value) { return strncasecmp(text, value, 3) == 0; };
  BYTE kind = 0;
  if (is(env->metafileOutput, "FP"))
    kind = 1;
  else if (is(env->metafileOutput, "MP"))
    kind = 2;
  else if (is(env->metafileOutput, "RP"))
    kind = 3;
  if (kind && is(env->metafileDestination, "PRT")) kind = BYTE(kind + 3);
  return kind;
}

void copyMetafiles(DITBL* d, const DolpEnvRecord* env) {
  if (d->previewMode != 0) return;
  d->pageNumberDigits = BYTE(env->pageNumberWidth);
  d->metafileKind = metafileKindOf(env);
  d->metafilePath = env->metafileFolder;
}

// The printer the environment names is the first choice of the Windows
// printer's open (the print dialog's choice replaces it); without one the
// open takes the default printer.
void copyPrinterName(DITBL* d, DolpEnvRecord* env) {
  if (env->printerName[0]) d->firstPrinter = env->printerName;
}

// The job title (PRTID) is the document's name on every output: the
// spooler's document and CUPS job, the abort dialog, the PDF's title.
void copyDocumentName(DITBL* d, const DolpEnvRecord* env) {
  if (env->printerId[0]) d->documentName = env->printerId;
}

// N-up: the environment's setting gives the merge's mode and its inputs.
// The set-up is pending until the first sheet of the job is laid out.
void copyNup(DITBL* d, const DolpEnvRecord* env) {
  auto& n = d->nupSettings;
  n = {};
  switch (env->nupSetting) {
    case 1:
    case 2:
    case 3:
      n.mode = 0x01;
      n.count = BYTE(env->nupSetting);
      break;
    case 5:
      n.mode = 0x04;
      if (env->nupRatio == 0) {
        n.reduction = 'F';
      } else {
        n.options[1] = 1;
        n.reduction = BYTE(env->nupRatio > 255 ? 255 : env->nupRatio);
      }
      break;
    case 6:
      n.mode = 0x04;
      n.options[0] = 0x01;
      n.formPaperCode = BYTE(env->nupPaperSize);
      break;
    case 7:
      n.mode = 0x08;
      break;
    default:
      break;
  }
  n.marginMode = env->nupMarginMode == 1 ? 0x01 : 0;
  n.setupPending = n.mode != 0;
  // The page-description stream lays out 2 or 4 pages a sheet itself: its
  // layout word takes the 2-up and 4-up settings.
  d->stream.layoutWord = n.mode == 0x01 ? n.count : 0;
}

// Unicode text fields: the switch and the four names; outside XML outputs
// the names decide whether the output writes Unicode text fields (the XML
// output's reads and writes check them each time).
void copyUnicode(DITBL* d, const DolpEnvRecord* env) {
  d->unicodeSwitch = env->unicodeSwitch == 1;
  for (int i = 0; i < 4; ++i) d->unicodeNames[i] = textOrNull(env->unicodeNames[i]);
  if (d->printer && d->printer->modelKind != MP_PRINTER_XML && mpcwr_unichk(d) < 0) d->unicodeSwitch = 0;
}

// How a page whose paper, source, orientation, copies or duplex setting
// changed reaches the printer: without a setting, the device context is
// reset unless copies or duplex changed (which need a print job of their
// own), so that the reports of one job on different papers stay one job.
BYTE contextChangeModeOf(WORD setting) {
  if (setting == 0) return 2;
  return setting <= 2 ? BYTE(setting) : 3;
}

}  // namespace

int mpcEnvironmentCopy(MpStatusContext*, MpOutput* o) {
  DolpEnvRecord* env = o->environment;
  DITBL* d = o->device;
  d->cancelOnError = env->errorsBecomeCancel == 1;
  d->widthMode = env->widthMode <= 3 ? BYTE(env->widthMode) : 0;
  if (env->glyphFolder[0] && mpc_GlyphScan(d, env->glyphFolder) == 0) d->externalFolder = env->glyphFolder;
  d->contextChangeMode = contextChangeModeOf(env->contextChangeMode);
  copyFileOutput(d, env);
  copyMetafiles(d, env);
  copyPrinterName(d, env);
  copyDocumentName(d, env);
  copyNup(d, env);
  copyUnicode(d, env);
  std::memcpy(d->barcodeFnc, env->barcodeFnc, sizeof d->barcodeFnc);
  d->barcodeLengthMode = env->barcodeLengthMode;
  d->qrLengthMode = env->qrLengthMode;
  return 0;
}

// The Unicode width tables of the output's width mode, from the
// environment's Unicode information table: modes 0 and 1 hand the table to
// the module context (which frees it at its close), modes 2 and 3 build the
// per-face tables from it and free it. The environment no longer holds it.
int mpc_UniWidthSet(EXMPTBL* module, MpOutput* o, DITBL* d) {
  DolpEnvRecord* env = o->environment;
  const BYTE mode = d->widthMode;
  if (mode > 3) return 0;
  auto* table = static_cast<ExMpUniInfoHeader*>(env->unicodeInfoTable);
  ExMpUniCharWidthComCrt(module, table, mode);
  env->unicodeInfoTable = nullptr;
  if (mode <= 1) {
    if (table) ExMpUniInfoTblAdrSet(module, table);
    return 0;
  }
  DWORD error = 0;
  const int built = ExMpUniCharWidthFntCrt(module, table, mode, &error);
  if (table) ExMpUniInfoTblDel(table);
  return built < 0 ? -1 : 0;
}
