// The public header of the Windows stand-in layer's printing library:
// printers, device modes and capabilities.
#pragma once

#include "w32spool/printers.h"
