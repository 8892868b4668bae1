// The library's application object: it has nothing of its own to prepare
// or release.
#include "w32mfc/w32mfc.h"

ZUN_DECLARE_MODULE_APPLICATION(CQ9tvcmonApp)
