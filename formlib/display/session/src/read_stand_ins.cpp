// The least behaviour of the read's calls into later parts: no selection
// field is pressed yet, and no exchange runs, so there is no status to
// report.
#include "read_stand_ins.h"

void MdfEndSelectMode(PCT*) {}

void MdfReportDdeStatus(PCT* io) { io->ddeStatus = 0; }
