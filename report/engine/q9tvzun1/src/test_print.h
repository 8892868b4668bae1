// The test print: one sample page of a form, every field filled with
// placeholder characters, so that a form designer sees the layout without
// data (zuntpmain, exported), and the page writer ZunTp.
#pragma once

#include "run_table.h"

// Fills the run's write record with sample data and writes it as the form
// kind asks, then closes the session: 0; -1 failed with the session open;
// -2 the close failed.
int ZunTp(ZunRunTbl* run);
