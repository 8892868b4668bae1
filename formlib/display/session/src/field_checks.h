// The checks of a field's text before it is stored into the record area,
// and the store conversions by data type. The cells the numeric checks
// work on are compressed to one cell per character; a cell with code 0 is
// an empty slot.
#pragma once

#include "cell_operations.h"

// The data of an input item that the checks and the store read: its record
// description, edit definition and check definition. The item set-up fills
// one per field; the check area and the initial-value area are the form's.
struct MdItemDefinition {
  BYTE dataType;        // 1 numeric, 2 single-byte text, 3 mixed text, 4 variable-length text
  WORD length;          // the record item's data length (digits of a numeric item)
  DWORD dataOffset;     // of the item's data part in the record area
  DWORD controlOffset;  // of the item's control part in the record area
  BYTE decimalPlaces;
  WORD editFlags;   // MD_EDIT_*
  WORD checkWord;   // MD_CHECK_*
  WORD special;     // the currency sign, or the separator of date-like layouts
  BYTE fillByte;
  BYTE sizeMode;    // character-size mode of the field
  BYTE checkFlags;  // check definition byte 2: MD_CHECKDEF_RANGE
  BYTE checkFlags2; // check definition byte 3: MD_CHECKDEF_EDITED
  WORD rangeOffset;    // of the range definition in the check area
  WORD initialOffset;  // of the initial value in the initial-value area; 0xFFFF none
  WORD fieldOptions;   // MD_FIELD_OPTION_*
};
// The field shows its value edited once it is stored.
#define MD_FIELD_OPTION_SHOW_EDITED 0x0400

// Edit flags.
#define MD_EDIT_DATE_SLASHES 0x0002
#define MD_EDIT_DATE_GROUPS 0x0004
#define MD_EDIT_DB 0x0008
#define MD_EDIT_SPECIAL_ONLY 0x0001
#define MD_EDIT_CR 0x0040
#define MD_EDIT_ASTERISKS 0x0080
#define MD_EDIT_DATE_FULL 0x0400
#define MD_EDIT_SIGNED 0x1000
#define MD_EDIT_REMOVE_SPECIAL 0x2000
#define MD_EDIT_SEPARATORS 0x4000
// Check word.
#define MD_CHECK_TRIM_LEADING 0x0001
#define MD_CHECK_FULL_LENGTH 0x0040
#define MD_CHECK_REQUIRED 0x0080
#define MD_CHECK_DIGIT_ASCENDING 0x0100
#define MD_CHECK_DIGIT_DESCENDING 0x0200
#define MD_CHECK_FILL 0x0400
#define MD_CHECK_SINGLE_ONLY 0x1000
#define MD_CHECK_DOUBLE_ONLY 0x2000
// Check definition.
#define MD_CHECKDEF_RANGE 0x10
#define MD_CHECKDEF_EDITED 0x80

// The range definition in the check area (16-bit values high byte first).
#define MD_RANGE_MIN_LENGTH 0x8000
#define MD_RANGE_VALUES 0x4000
#define MD_RANGE_UPPER 0x2000
#define MD_RANGE_LOWER 0x1000

// The check errors.
#define MD_STORE_REQUIRED -1
#define MD_STORE_SHORT -2
#define MD_STORE_TOO_LONG -3
#define MD_STORE_BELOW_MINIMUM -4
#define MD_STORE_NOT_LISTED -5
#define MD_STORE_OUT_OF_BOUNDS -6
#define MD_STORE_CHECK_DIGIT -7
#define MD_STORE_INVALID -8
#define MD_STORE_SIGN -9
#define MD_STORE_POINT -10
#define MD_STORE_SIGN_PLACE -11
#define MD_STORE_NO_DIGIT -12
#define MD_STORE_MIXED -13
#define MD_STORE_DOUBLE_BYTE -14
#define MD_STORE_NO_MEMORY -15

// ---------------------------------------------------------------------------
// Numeric checks.
int MdfStripNumericEdit(const MdItemDefinition* item, MdDisplayCell* cells, WORD count, WORD separator, WORD point,
                        WORD special);
// 0, or a check error. The cells hold at least the item length + 1 cells;
// on success they hold the zoned digits (item length, the sign
// overpunched) or the checked edited text.
int MdfCheckNumeric(PCT* block, const MdItemDefinition* item, const BYTE* checkArea, MdDisplayCell* cells,
                    WORD count);
int MdfRemoveBlanks(MdDisplayCell* cells, WORD count);
int MdfCountNumeric(PCT* block, const MdDisplayCell* cells, WORD count, WORD point, int* points, int* minusSigns,
                    int* plusSigns);
int MdfRemoveSign(MdDisplayCell* cells, WORD count, WORD sign);
int MdfFindChar(const MdDisplayCell* cells, WORD count, WORD character);
void MdfRemoveChar(MdDisplayCell* cells, WORD count, WORD character);
void MdfRemoveLeading(MdDisplayCell* cells, WORD count, WORD character);
int MdfCheckSeparators(MdDisplayCell* cells, WORD count, WORD separator, WORD point);
// 0, MD_STORE_SHORT or MD_STORE_TOO_LONG; the cells are count cells.
int MdfAlignInteger(const MdItemDefinition* item, MdDisplayCell* cells, WORD count, int digits);
int MdfCheckIntegerText(const MdItemDefinition* item, int digits);
int MdfAlignDecimal(const MdItemDefinition* item, MdDisplayCell* cells, WORD count, int digits, WORD point);
int MdfCheckDecimalText(const MdItemDefinition* item, const MdDisplayCell* cells, WORD count, int digits, WORD point);
int MdfCheckDigitDescending(const MdDisplayCell* cells, WORD count, int digits);
int MdfCheckDigitAscending(const MdDisplayCell* cells, WORD count, int digits);
int MdfCompareDigits(const BYTE* value, const MdDisplayCell* cells, WORD valueLength, WORD cellCount);
// A bound entry: length byte (with its two header bytes), a byte, the text.
int MdfCompareBound(const BYTE* bound, const MdDisplayCell* cells, WORD length, int negative, int convention);
int MdfMatchValueList(const BYTE* list, const MdDisplayCell* cells, int values, WORD count);
void MdfOverpunchCells(MdDisplayCell* last, int negative, int convention);
void MdfOverpunchRecord(BYTE* last, int negative, int convention, int recordCodeKind);

// ---------------------------------------------------------------------------
// Store conversions.

// Item marks of a field.
#define MD_MARK_CHANGED 0x02
#define MD_MARK_INITIAL_PENDING 0x04
#define MD_MARK_ERROR 0x08
// The second mark byte.
#define MD_MARK2_INITIAL_GIVEN 0x01
#define MD_MARK2_SUPPLEMENTARY 0x04

// The request flag of a field typed as one replacement, and the request
// option that asks for unchanged marks.
#define MD_REQFLAG_REPLACE 0x00000800
#define MD_REQUEST_UNCHANGED_MARKS 0x20000000
// The session's settings byte.
#define MD_SETTING_PREFIX_SWAPPED 0x04  // the length prefix in the other byte order
#define MD_SETTING_PREFIX_OMITTED 0x08
#define MD_SETTING_DOUBLE_FILL 0x10     // double-byte-only items fill with the full-width fill

// A field of the request as the store sees it: its item, its marks, its
// place among the window's fields (for its supplementary name) and the
// form's check and initial-value areas.
struct MdStoreField {
  const MdItemDefinition* item;
  BYTE marks;   // MD_MARK_*
  BYTE marks2;  // MD_MARK2_*
  WORD index;
  const BYTE* checkArea;
  const BYTE* initialValues;  // a length byte and the text at an item's offset
};

// 0 stored, 1 nothing to store (empty or unchanged), or a check error.
// A letter of an item's control part in the record code: EBCDIC in VUD
// sessions (record code kind 5), else itself.
BYTE MdfRecordLetter(const WCT* session, char letter);
int MdfStoreNumericField(PCT* block, BYTE* record, MdDisplayCell* cells, MdStoreField* field, WORD count);
int MdfStoreTextField(PCT* block, BYTE* record, MdDisplayCell* cells, MdStoreField* field, WORD count);
int MdfStoreMixedField(PCT* block, BYTE* record, MdDisplayCell* cells, MdStoreField* field, WORD count);
int MdfStoreVarTextField(PCT* block, BYTE* record, MdDisplayCell* cells, MdStoreField* field, WORD count);
int MdfCheckText(const BYTE* checkArea, PCT* block, const MdItemDefinition* item, const MdDisplayCell* cells,
                 WORD count);
// 1 single-byte text, 0 double-byte text, or MD_STORE_MIXED / MD_STORE_DOUBLE_BYTE.
int MdfCheckByteClass(const MdItemDefinition* item, const MdDisplayCell* cells, WORD count);
// Shows a stored field's value as the field output edits it (the field
// whose data part the item describes, from the read's working record):
// the result of the field output, 0 when no field shows the item.
int MdfShowEditedValue(PCT* block, const MdItemDefinition* item);
// Removes the padding cells, moving the rest forward; the cells left over.
WORD MdfDropPadCells(MdDisplayCell* cells, WORD count);
