// The library's application object: the library keeps no module state of
// its own, so it has nothing to prepare at attach or release at detach.
#include "w32mfc/w32mfc.h"

ZUN_DECLARE_MODULE_APPLICATION(CJ9WLTTEMApp)
