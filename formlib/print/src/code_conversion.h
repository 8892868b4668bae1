// Code conversion of records, form texts and system texts: the four
// conversion records of an output, the substitutes and the entries through
// which the writers ask for a conversion.
#pragma once

#include "engine.h"

// The conversion records of MpOutput::conversions.
#define MP_CONV_RECORD 0
#define MP_CONV_FORM 1
#define MP_CONV_SYSTEM 2
#define MP_CONV_TO_SJIS 3

// The error code of a conversion whose result does not fit its destination.
#define MP_CONV_TOO_LONG (-30)

// Set-up at open (and after a form change of the EBCDIC variant).
void mpfcd_SetCnvRecs(MpOutput* o);
void mpfcd_SetSubstChar(MpOutput* o);
int mpfcd001_chgiconv(DITBL* d, PRINF* p, int codeSystem);
int mpfcd_NeedSysCnv(const MpOutput* o);

// The common converter: 0 (or the platform's result on the Unicode path),
// negative on failure; MP_CONV_TOO_LONG when the result was cut at a whole
// character to the record's capacity.
int mpfcd000_cdcnv(MpOutput* o, MpConversionRecord* r);

// The conversion entries. Each returns its destination (the output's
// buffer, or the caller's of `capacity` bytes), sets the output length and,
// on failure, the error code (only when a status context is given; the
// trace goes to the output's own context otherwise).
#define MP_CONV_ENTRY_ARGS \
  MpOutput *o, int dataKind, const BYTE *source, LONG length, LONG *outLength, MpStatusContext *s, int *error
#define MP_CONV_BUFFER_ARGS                                                                                       \
  MpOutput *o, int dataKind, const BYTE *source, LONG length, BYTE *destination, DWORD capacity, LONG *outLength, \
      MpStatusContext *s, int *error
BYTE* mpfcd_RecToOut(MP_CONV_ENTRY_ARGS, int keepEscapes);
BYTE* mpfcd_RecToOutBuf(MP_CONV_BUFFER_ARGS, int keepEscapes);
BYTE* mpfcd_RecToSys(MP_CONV_ENTRY_ARGS);
BYTE* mpfcd_RecToSysBuf(MP_CONV_BUFFER_ARGS);
BYTE* mpfcd_RecToSjis(MP_CONV_ENTRY_ARGS);
BYTE* mpfcd_RecToSjisBuf(MP_CONV_BUFFER_ARGS);
BYTE* mpfcd_RecToSjisRaw(MP_CONV_ENTRY_ARGS);
BYTE* mpfcd_MedToOut(MP_CONV_ENTRY_ARGS, int keepEscapes);
BYTE* mpfcd_MedToOutBuf(MP_CONV_BUFFER_ARGS, int keepEscapes);
BYTE* mpfcd_MedToSys(MP_CONV_ENTRY_ARGS);
BYTE* mpfcd_MedToSysBuf(MP_CONV_BUFFER_ARGS);
BYTE* mpfcd_MedToSysBufX(MP_CONV_BUFFER_ARGS, int keepEscapes);
BYTE* mpfcd_MedToSjis(MP_CONV_ENTRY_ARGS);
BYTE* mpfcd_MedToSjisBuf(MP_CONV_BUFFER_ARGS);
// System code to the record code, and the record code to Shift-JIS.
BYTE* mpfcd_systoaplcnvbuff(MP_CONV_BUFFER_ARGS);
BYTE* mpfcd_medtoreccnvbuff(MP_CONV_BUFFER_ARGS, int keepEscapes);
// System code to the output code (the edited numbers and the texts the
// engine makes itself), with the system conversion record.
BYTE* mpfcd_SysToOutBuf(MP_CONV_BUFFER_ARGS);
// UCS-2 field data in the output's byte order into the output code, on
// the Unicode path whatever the record code is; 0 or negative.
int mpfcd_UnicodeToOutBuf(MpOutput* o, const BYTE* source, LONG length, BYTE* destination, DWORD capacity,
                          LONG* outLength);

// The conversion data kind of a record's text: UCS-2 for Unicode records,
// else mixed.
inline int mpfcd_RecordDataKind(const MpOutput* o) { return o->codeSystems[0] == 16 ? 1 : 0; }
