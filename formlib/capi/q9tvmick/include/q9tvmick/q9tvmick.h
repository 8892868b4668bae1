// The version query library Q9TVMICK: tells an application which level of
// the C interface it runs with. No state.
#pragma once

#include "w32base/module_abi.h"

// The level text, terminator included, is this many bytes.
#define PS_VERSIONLEVEL_SIZE 8

// Copies the level text "V7.2L10" and its terminator into buffer (exactly
// PS_VERSIONLEVEL_SIZE bytes) and returns the address of the terminator.
ZUN_EXPORT char* WINAPI ps_get_versionlevel(char* buffer);
// 1: the interface's capability set.
ZUN_EXPORT int WINAPI ps_get_capability(void);
// 1: the support level of the interface.
ZUN_EXPORT int WINAPI ps_query_support_level(void);
