// A stand-in of the file and URL access library for the platform layer's
// binding tests: entries that do nothing, under the names the layer binds.
// Built a second time with MP12_FAKE_URL_PARTIAL: UraCreateFileAsFile missing.
#include "w32base/module_abi.h"
#include "w32base/types.h"

ZUN_EXPORT int UraCreateFile() { return 0; }
ZUN_EXPORT int UraWriteFile() { return 0; }
ZUN_EXPORT int UraReadFile() { return 0; }
ZUN_EXPORT int UraCloseHandle() { return 0; }
ZUN_EXPORT int UraSetFilePointer() { return 0; }
ZUN_EXPORT int UraDeleteFile() { return 0; }
ZUN_EXPORT int UraGetFileSize() { return 0; }
ZUN_EXPORT int UraSearchPath() { return 0; }
#ifndef MP12_FAKE_URL_PARTIAL
ZUN_EXPORT int UraCreateFileAsFile() { return 0; }
#endif
