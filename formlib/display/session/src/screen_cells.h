// Blanks of a field's kind in its cells and in the window's screen-line
// arrays (the character plane and the state pairs), the colour and marks
// of a run of screen cells, and the blank runs of the screen arrays.
#pragma once

#include "cell_operations.h"
#include "window_form.h"

// Single-byte code (0: blank fillers) with the size bits (MD_CELL_WIDE:
// two cells a character, the second code 0, an odd last cell a blank
// filler; MD_CELL_TALL).
void MdfFillKindCells(MdDisplayCell* cells, WORD count, BYTE sizeBits, WORD code);
// A double-byte character (code 0: the session's double-byte blank as
// filler) over 2 cells, 4 with MD_CELL_WIDE; an odd remainder single
// blanks; then the record-code marks of double-byte cells.
void MdfFillKindDbCells(const WCT* session, MdDisplayCell* cells, WORD count, BYTE sizeBits, WORD code, PCT* block);
// A field of kind 1 or 3 in the screen arrays filled with single-byte or
// double-byte blanks of its size; every cell a filler.
void MdfBlankScreenField(PCT* window, WORD element);
void MdfDbBlankScreenField(PCT* window, WORD element);
// count cells from position: the colour pair, bit 7 of the first state
// byte replaced and bit 3 added from marks[0], bit 1 of the second
// replaced from marks[1].
void MdfFillScreenCells(PCT* window, WORD position, WORD count, const MdCellPair& colours, const BYTE marks[2]);
WORD MdfCountLeadingScreenBlanks(const WCT* session, const WORD* codes, const MdCellPair* states, WORD count,
                                 int blankClass);
WORD MdfCountTrailingScreenBlanks(const WCT* session, const WORD* codes, const MdCellPair* states, WORD count,
                                  int blankClass);
