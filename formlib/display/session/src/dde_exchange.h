// The DDE exchange of an attention key at the end of an input request.
#pragma once

#include "window_layer.h"

// 0 no exchange (or the input completes as it stands), 1 the input
// completes now as a key without data, 2 the input continues, -1 failure.
LONG MdfRunDdeExchange(PCT* io);
// After result 2, in this order: the first field and the input resumed.
LONG MdfDdeResumeField(PCT* io);
LONG MdfDdeResumeInput(PCT* io);
