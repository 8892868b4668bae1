// The page-description stream library's entries, blocks and lists, as its
// own header declares them.
#pragma once

#include "l2pgglmp/l2pgglmp.h"
