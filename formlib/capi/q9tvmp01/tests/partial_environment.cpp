// A print environment library that lacks DolpEnvClose: the forwarder must
// refuse it. Its entries are never reached.
#include "w32base/module_abi.h"

ZUN_EXPORT void* DolpEnvOpen() { return nullptr; }
ZUN_EXPORT int DolpEnvConv() { return 0; }
ZUN_EXPORT int DolpEnvRead() { return 0; }
ZUN_EXPORT int DolpEnvWrite() { return 0; }
