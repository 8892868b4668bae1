// The print environment forwarder Q9TVMP01: offered to outside callers, it
// forwards the five print environment calls to the print environment
// library named by its string resource 1 ("q9tvmp11.dll"), which every
// DolpEnvOpen loads and every DolpEnvClose frees. The entries are those of
// q9tvmp11/q9tvmp11.h (DolpEnvOpen, DolpEnvConv, DolpEnvRead, DolpEnvWrite,
// DolpEnvClose), with the same arguments and results.
#pragma once

#include "q9tvmp11/q9tvmp11.h"

// The string resource that names the library to load.
#define MP01_LIBRARY_NAME_ID 1
