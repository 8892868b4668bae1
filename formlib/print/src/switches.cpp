// The environment switches applied at open: DOLMLOG and the environment's
// log settings into the print log context's flag word, DOLMDLG, DOLMPRE and
// the environment's dialog and preview settings into the dialog and preview
// modes, DOLMLWFILLER into the filler mode, and the spooler retries.
#include <string>

#include "engine.h"

namespace {

constexpr DWORD kLogKinds = 0x00FFFFFFu;

DWORD logFlagsOf(const char* value) {
  if (!lstrcmpiA(value, "YES") || !lstrcmpiA(value, "LEV0")) return kLogKinds | 0x08000000u;
  if (!lstrcmpiA(value, "ERR")) return (kLogKinds & ~0x4u) | 0x80000000u;
  if (!lstrcmpiA(value, "LEV1")) return kLogKinds | 0x80000000u;
  if (!lstrcmpiA(value, "LEV2")) return 0x0Bu | 0x80000000u;
  return 0;
}

// DOLMDLG, compared exactly; the environment's dialog setting 1 to 4
// replaces it.
void setupDialog(MpOutput* o) {
  DITBL* d = o->device;
  char value[EXMP_ENV_VALUE_SIZE];
  if (ExMpEnvGetEnv("DOLMDLG", value) == 0) {
    const std::string v = value;
    if (v == "Y") d->dialogMode = 1;
    if (v == "CAN") d->dialogMode = 3;
    if (v == "N") d->dialogMode = 0;
  }
  static constexpr BYTE kDialogModes[4] = {0, 3, 7, 15};
  const WORD setting = o->environment->dialogSetting;
  if (setting >= 1 && setting <= 4) d->dialogMode = kDialogModes[setting - 1];
}

void setupFiller(MpOutput* o) {
  char value[EXMP_ENV_VALUE_SIZE];
  if (ExMpEnvGetEnv("DOLMLWFILLER", value) == 0 && std::string(value) == "Y") o->fillerMode = 1;
}

// The spooler retries: the environment's count serves both, else the
// platform's (Windows 95, 98 and Me: 3 and 5; NT before 4 and NT 4 up to
// service pack 4: 40 and 40; later: 3 and 40); an output whose open flags
// give the environment priority retries 3 times. The interval in 100 ms,
// 5 when the environment gives none.
void setupRetries(MpOutput* o) {
  DITBL* d = o->device;
  const DolpEnvRecord* env = o->environment;
  WORD spool = env->retryCount, printer = env->retryCount;
  if (!spool) {
    DWORD major = 0, minor = 0, build = 0, error = 0;
    const int level = ExMpEnvPlatform(&major, &minor, &build, &error);
    spool = 3;
    printer = 40;
    if (level == EXMP_PLATFORM_WIN95 || level == EXMP_PLATFORM_WIN98)
      printer = 5;
    else if (level == EXMP_PLATFORM_NT3 || level == EXMP_PLATFORM_NT4_SP1_3 || level == EXMP_PLATFORM_NT4_SP4)
      spool = 40;
    if (o->openFlags & (MP_OPEN_ENV_PRIORITY | MP_OPEN_ENV_PRINTER)) spool = printer = 3;
  }
  d->spoolRetryCount = spool;
  d->printerRetryCount = printer;
  d->spoolRetryInterval = d->printerRetryInterval = env->retryInterval ? env->retryInterval : 5;
}

}  // namespace

void mpcSetupSwitches(MpOutput* o) {
  setupDialog(o);
  mpcSetupPreview(o);
  setupFiller(o);
  setupRetries(o);
  if (!o->log) return;
  DWORD flags = mpLogFlags(o->log);
  char value[EXMP_ENV_VALUE_SIZE];
  if (ExMpEnvGetEnv("DOLMLOG", value) == 0) flags |= logFlagsOf(value);
  const DolpEnvRecord* env = o->environment;
  switch (env->logSetting) {
    case 0:
      for (int i = 0; i < 4; ++i)
        if (env->logSwitches[i]) flags |= 1u << i;
      break;
    case 1:
      flags |= logFlagsOf("YES");
      break;
    case 2:
      flags |= logFlagsOf("LEV1");
      break;
    case 3:
      flags |= logFlagsOf("LEV2");
      break;
    default:
      break;
  }
  mpLogSetFlags(o->log, flags);
}

void mpcSetupPreview(MpOutput* o) {
  DITBL* d = o->device;
  const DolpEnvRecord* env = o->environment;
  char value[EXMP_ENV_VALUE_SIZE];
  if (ExMpEnvGetEnv("DOLMPRE", value) == 0) {
    const std::string v = value;
    if (v == "A") d->previewMode = 1;
    if (v == "S") d->previewMode = 2;
    if (v == "N") d->previewMode = 0;
    if (v == "P") d->previewMode = 3;
  }
  if (env->previewSetting >= 1 && env->previewSetting <= 4) d->previewMode = BYTE(env->previewSetting - 1);
  const bool metafiles = env->metafileOutput[0] && env->metafileOutput[0] != 'N';
  if (env->fileOutputKind != 0 || metafiles || env->deviceMode == 1) d->previewMode = 0;
}
