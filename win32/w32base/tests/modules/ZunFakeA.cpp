// A module for the loader tests: counts its attach and detach calls and
// carries string and data resources.
#include "w32base/w32base.h"

namespace {

int attaches = 0;
int detaches = 0;

BOOL entry(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) ++attaches;
  if (reason == DLL_PROCESS_DETACH) ++detaches;
  return TRUE;
}

const ZunStringResource kStrings[] = {{100, "hello"}, {101, "\x93\xfa\x96\x7b\x8c\xea"}};  // 日本語 in CP932
const unsigned char kTable[] = {1, 2, 3, 4, 5};
const unsigned char kTableEnglish[] = {9};
const ZunDataResource kData[] = {
    {RT_RCDATA, MAKEINTRESOURCE(7), 1033, kTableEnglish, sizeof kTableEnglish},
    {RT_RCDATA, MAKEINTRESOURCE(7), 1041, kTable, sizeof kTable},
    {RT_RCDATA, "NAMED", 1041, kTable, 3},
};

}  // namespace

ZUN_MODULE_ENTRY(entry);
ZUN_MODULE_RESOURCES(kStrings, 2, kData, 3);

ZUN_EXPORT int FakeAdd(int a, int b) { return a + b; }
ZUN_EXPORT int FakeAttachCount() { return attaches; }
ZUN_EXPORT int FakeDetachCount() { return detaches; }
