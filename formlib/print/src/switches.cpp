// The environment switches applied at open: DOLMLOG and the environment's
// log settings into the print log context's flag word, DOLMPRE and the
// environment's preview setting into the preview mode.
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

}  // namespace

void mpcSetupSwitches(MpOutput* o) {
  mpcSetupPreview(o);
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
