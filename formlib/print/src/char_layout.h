// The line layout of character control that rectangle fields share with the
// single-line layout, and the entries of the rectangle fields.
#pragma once

#include "device_commands.h"

namespace charctl {

// The distance a character takes: its advance, or its width when that is 0.
LONG extent(const MpCharEntry& e);
// A length or position summed wide, held within the 32-bit range: field
// widths, pitches and margins come from the record's commands.
LONG within32(int64_t v);
// The classifier's code kind of the output text.
int textCodeKind(const DITBL* d);
bool proportional(const MpDeviceHead* b);
// The back-end's full-width and half-width metrics of the current sizes.
void charSize(DITBL* d, MpDeviceHead* b, MpCharTable* t);
// Advance and width of every entry from the table's metrics.
void resetEntries(const MpDeviceHead* b, MpCharTable* t);
// The back-end's widths of proportional text; 0 or -1.
int charInfo(MpStatusContext* s, DITBL* d, MpDeviceHead* b, MpCharTable* t);
// The length of characters [from, from + n).
LONG measure(const MpCharTable* t, DWORD from, DWORD n, bool widths = false);
// One device pixel in 1/7200 inch when the full-width cells round unevenly.
LONG fullWidthCorrection(const DITBL* d, const MpDeviceHead* b);
void applyCorrection(MpCharTable* t, LONG pixel);
// The characters from the start index that fit in `width`.
void alignLeft(MpCharTable* t, LONG width);
void evenlySpread(const DITBL* d, const MpDeviceHead* b, MpCharTable* t, LONG width);
// A point of the field turned with its text (direction 1, 2, 3: 90, 180,
// 270 degrees) about the field origin.
void turnAboutOrigin(const MpCharTable* t, BYTE direction, LONG* x, LONG* y);

}  // namespace charctl

// Marks the line-break classes of a rectangle field's characters.
void mpfchr_MarkRectClasses(DITBL* d, const MpDeviceHead* b, MpCharTable* t);
// Lays out and writes a rectangle field; 0 or -1.
int mpfchr107_rectfld(MpStatusContext* s, DITBL* d, MpDeviceHead* b, MpCharTable* t);

// A glyph-file field: every character one by one at the full-width metrics,
// its glyph files written by the back-end's glyph step; 0 or -1 ("9P" on
// the page-description stream).
int mpfchr005_webgaijiinfo(MpStatusContext* s, DITBL* d, MpDeviceHead* b, MpCharTable* t);
// Marks the full-width characters whose external-character bitmap exists.
void mpfchr_MarkPictures(const DITBL* d, const MpDeviceHead* b, MpCharTable* t);
// Writes the character at `index` as a picture and advances `x`; 0 or -1.
int mpfchr400_GaijiBitMap(MpStatusContext* s, DITBL* d, MpDeviceHead* b, MpCharTable* t, DWORD index, LONG* x);
