// The output records of a Unicode run. A run of UTF-8 or UCS-2 input
// announces the code type 16 to the print session; the print engine then
// reads the double-byte text fields (N items) of a record as UCS-2 and
// every other field as UTF-8. It reads that UCS-2 high byte first on the
// PDF file output and in the system byte order (low byte first) on every
// other output, so the run asks its print environment which output it
// opens. The
// run holds its N items in UTF-8, their blank value being the Shift-JIS
// full-width blank; the records it hands to the print engine carry their
// N fields in UCS-2.
#pragma once

#include <cstddef>

#include "run_table.h"

// The run's session has the code type 16 (input codes 1 to 3).
bool PvUnicodeRun(const ZunRunTbl* run);

// The file output kind (STREAM: 0 printer, 1 stream, 2 PDF, 3 XML) that
// the print environment file a session opens names, read as the print
// engine reads it; -1 when the file cannot be read (the open then fails on
// its own).
int PvFileOutputKind(const char* printFile);
// Whether that file names the PDF file output (STREAM 2).
bool PvPdfFileOutput(const char* printFile);

// The N field's text (UTF-8, Shift-JIS full-width blanks, blanks) as UCS-2
// over the same length, high byte first or low byte first: whole characters while they fit, a
// pair of blanks or a full-width blank as U+3000, a single blank as U+0020,
// a character outside UCS-2 or a damaged sequence as U+FF3F, a character
// cut by the field's end (the holding's end) left out, the rest of the
// field U+3000 (an odd last byte a blank).
void PvNFieldToUcs2(const char* in, char* out, size_t length, bool highByteFirst);

// The record to hand to the print engine: the record itself outside a
// Unicode run, else a copy (kept until the next call on the thread) whose
// N fields are UCS-2 in the byte order of the session's output. The record is laid out as the work record, into
// which the items' data pointers point.
const char* PvOutputRecord(ZunRunTbl* run, const char* record);
