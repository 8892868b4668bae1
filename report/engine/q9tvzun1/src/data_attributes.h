// Report attributes whose options name a data item (-itemcopy,
// -itemprintbin, -itemprintbinname, -itemprintside): their values come
// from that item in the first data record.
#pragma once

#include "run_table.h"

// Takes the values from the first record without consuming it: 0 done, 1
// the input has no record (nothing set), -1 after a message.
int PvAttrParseDataAttributes(ZunRunTbl* run);

// The first record into buffer (its room), the input left where it was:
// 0, 1 no record, -1 after a message.
int SubPvAttrReadData(ZunRunTbl* run, int inCode, char* buffer, size_t room);
