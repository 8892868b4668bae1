// A test module whose application object has nothing of its own.
#include "w32mfc/w32mfc.h"

ZUN_DECLARE_MODULE_APPLICATION(CPlainTestApp)
