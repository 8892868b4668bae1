// A module linked at load time to ZunFakeA: when its own attach runs,
// ZunFakeA must already be attached.
#include "w32base/w32base.h"

ZUN_EXPORT int FakeAttachCount();

namespace {
int sawAttachedDependency = -1;

BOOL entry(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) sawAttachedDependency = FakeAttachCount();
  return TRUE;
}
}  // namespace

ZUN_MODULE_ENTRY(entry);

ZUN_EXPORT int UserSawDependency() { return sawAttachedDependency; }
