// Calls of the report run into parts of the engine that are still being
// built: each has its real signature and the least behaviour that lets a
// run go from its script to an open and closed print session.
#pragma once

#include "run_table.h"

struct PrMAParam;

// Frame forms: not supported yet (message 178, -1).
int InitFrameTable(ZunRunTbl* run);
int ZunFrame(ZunRunTbl* run);

// Multi-form output and page attributes: no control record is sent and
// nothing is set.
