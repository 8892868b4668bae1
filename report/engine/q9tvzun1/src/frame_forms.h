// Frame forms (kind 0xA0, form type 6): the page is made of frames, each a
// partition of the form standing in one or more areas. Inside a frame the
// script's headings, details and footings are placed line by line, moving
// from area to area (control 7) and from page to page when the room runs
// out. InitFrameTable builds the frame table from the script; ZunFrame is
// the driver.
#pragma once

#include "run_table.h"

// The frame table of the run's script (messages 27, 506 to 510, 10):
// 0, or -1 after a message.
int InitFrameTable(ZunRunTbl* run);

// The frame driver: 0 the run ended, 1 the last page of the page range was
// written, -1 after a message; in a page-count run the page count. A
// counting pass ends by throwing ZunRestartRun with the page count.
int ZunFrame(ZunRunTbl* run);

// Every area's line limit and working height (message 516 when a footing
// or a fixed "CF" partition does not fit its area): 0, or -1.
int FrmGetPrintLineInfo(ZunRunTbl* run);

// The room a frame keeps for a footing at the bottom of its areas: a
// horizontal frame the group's width; a vertical one its lines before and
// after and its height; 0 for a fixed group or no footing.
int FrmGetExstraCFWidth(const ZunRunTbl* run, const MedPart* part, ExtRec* const* footing);

// Whether the frame has a DETAIL paragraph.
bool FrmIsExistDefDE(const ZunRunTbl* run, const FrameEntry* frame);

// The frame table and the frames' group indication queues released.
void FrmFreeFrameTable(ZunRunTbl* run);
