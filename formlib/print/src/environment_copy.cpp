// The print environment's settings copied into the device information
// table when an output opens. Names, folders and command texts are taken by
// reference: the environment record lives as long as the output, and the
// back-ends read them where the record holds them.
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

// The digits of page numbers in page metafile names follow the
// environment unless a preview takes the metafiles.
void copyMetafiles(DITBL* d, const DolpEnvRecord* env) {
  if (d->previewMode == 0) d->pageNumberDigits = BYTE(env->pageNumberWidth);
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
