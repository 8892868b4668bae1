// Country information: which country's conventions the form library uses.
// The library holds five built-in country records (Japan 81, China 86,
// Taiwan 886, Korea 82 and the default 1), picks one by the "iCountry" value
// of the profile's "intl" section, and answers lead-byte questions in that
// country's double-byte code.
#pragma once

#include "w32base/module_abi.h"
#include "w32base/types.h"

// Positions of the status texts in a country record.
enum MdStatusText {
  MD_STATUS_BLANK = 0,       // the double-width space
  MD_STATUS_INSERT = 1,      // insert mode
  MD_STATUS_BLANK_MARK = 2,  // blank indicator
  MD_STATUS_ALPHABETIC = 3,
  MD_STATUS_NUMERIC = 4,
  MD_STATUS_KANA = 5,
  MD_STATUS_EDIT = 6,
  MD_STATUS_COPY = 7,
  MD_STATUS_PASTE = 8,
  MD_STATUS_COMMUNICATING = 9,
  MD_STATUS_DISPLAY_FACE = 10,
  MD_STATUS_COUNT = 11
};

// Positions of the print-box texts in a country record.
enum MdPrintBoxText {
  MD_PRINTBOX_TITLE = 0,
  MD_PRINTBOX_PRINTING = 1,
  MD_PRINTBOX_CANCEL = 2,
  MD_PRINTBOX_MINCHO_FACE = 3,
  MD_PRINTBOX_COUNT = 4
};

#define MD_TEXT_SIZE 16
#define MD_GOTHIC_FACE_SIZE 406

// The country record as MdwGetCountryInfo hands it out (728 bytes). Every
// text ends with a zero byte and is in the country's own code. The built-in
// records hold 0 in the length fields; a copy carries the byte lengths.
struct MdCountryRecord {
  WORD countryCode;  // in a copy: the code read from the profile
  char codeText[MD_TEXT_SIZE];
  char statusTexts[MD_STATUS_COUNT][MD_TEXT_SIZE];
  char printBoxTexts[MD_PRINTBOX_COUNT][MD_TEXT_SIZE];
  char gothicFace[MD_GOTHIC_FACE_SIZE];
  DWORD statusLengths[MD_STATUS_COUNT];
  DWORD printBoxLengths[MD_PRINTBOX_COUNT];
  DWORD gothicFaceLength;
};
static_assert(sizeof(MdCountryRecord) == 728, "the country record is 728 bytes");

// Character types of MdwGetCharType.
#define MD_CHAR_CONTROL 0
#define MD_CHAR_SINGLE 1
#define MD_CHAR_LEAD 2

// 0 below 0x20, 2 for a byte that starts a double-byte character in the
// current record's code, 1 otherwise.
ZUN_EXPORT int MdwGetCharType(const BYTE* byte);
// Chooses the current record from the profile and copies it, with its text
// lengths, into record.
ZUN_EXPORT void MdwGetCountryInfo(MdCountryRecord* record);
// The current record's country code (81, 86, 886, 82 or 1).
ZUN_EXPORT WORD MdfGetCountryCode(void);
// The UCS-2 double-width space, 0x3000.
ZUN_EXPORT WORD MdfGetUcs2DoubleSpace(void);
// Fills table (65,536 bytes) with the width of every UCS-2 code point of the
// font selected in dc, in units of the font's average character width; codes
// below 32 get 0. Leaves table untouched when the widths cannot be had or the
// font reports an average width of 0.
ZUN_EXPORT void MdwGetCharWidth(HDC dc, BYTE* table);
