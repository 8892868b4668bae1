// The public header of the Windows stand-in layer's printing library:
// printers, device modes and capabilities, print jobs and the common
// dialogs.
#pragma once

#include "w32spool/printers.h"
#include "w32spool/dialogs.h"
