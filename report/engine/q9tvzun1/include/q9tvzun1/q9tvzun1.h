// The report engine library: its exported message function, the reader of
// the environment file config.zun, the message pump and the option state.
#pragma once

#include <cstddef>

#include "w32base/module_abi.h"
#include "w32base/types.h"

struct Zun1Win32File;

// Message kinds of zunerr.
inline constexpr int ZUN_MSG_ERROR = 0;
inline constexpr int ZUN_MSG_INFO = 1;
inline constexpr int ZUN_MSG_WARNING = 2;
inline constexpr int ZUN_MSG_INFO_QUIET = 3;  // information, the box not brought to the front
// Special message numbers.
inline constexpr int ZUN_MSG_SET_OWNER = 0;      // first value: the owner window of later boxes
inline constexpr int ZUN_MSG_HOLD = -1;          // later messages are formatted and logged, not shown
inline constexpr int ZUN_MSG_END_HOLD = -2;      // shows the last message formatted
inline constexpr int ZUN_MSG_FORM_LIBRARY = 50;  // values: the two characters of a return code

// Reports engine message msgNo (1 to 566) with up to three values that
// match its text's conversions (%s a const char*, %ld a long, %c an int).
// Returns the message box's answer, the event report's result, or 0.
ZUN_EXPORT int zunerr(int msgNo, int kind, ...);

// The value of key in config.zun of the install folder: a pointer into a
// buffer that the next call overwrites, NULL when the key is missing, or
// (char*)-1 after a reported error.
ZUN_EXPORT char* zungetcfg(const char* key);

// One line of file through the engine file layer, NULL at the end, or
// (char*)-2 when the line is longer than ZUN_FGETS_LONGEST characters.
inline constexpr size_t ZUN_FGETS_LONGEST = 0x8400;
ZUN_EXPORT char* ZunFgets(char* buffer, int size, Zun1Win32File* file);
// Stores a value that the engine keeps for outside programs.
ZUN_EXPORT void SetZunFgets(int value);

// Removes, translates and dispatches every message waiting in the calling
// thread's queue, up to and including a WM_QUIT (which is not posted
// again). Returns 0.
ZUN_EXPORT int ZunWinGetmsg(void);
