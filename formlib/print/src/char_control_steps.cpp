// Character-control steps of the text commands: final signatures with the
// least behaviour until the code conversion of records and the character
// control table are built. Text reaches no back-end yet.
#include "device_commands.h"

// The record conversion: the text stays as it stands.
int mpfcd_RecordConvert(MpStatusContext*, DITBL*, const BYTE* data, DWORD length, int, int, int, DWORD,
                        const BYTE** out, DWORD* outLength) {
  *out = data;
  *outLength = length;
  return 0;
}

// No table is built; the writers below accept the missing table.
int mpfchr001_setcharctltbl(MpStatusContext*, DITBL*, MpDeviceHead*, const BYTE*, DWORD, MpCharTable** table) {
  *table = nullptr;
  return 0;
}
int mpfchr_SingleLine(MpStatusContext*, DITBL*, MpDeviceHead*, MpCharTable*) { return 0; }
int mpfchr300_write(MpStatusContext*, DITBL*, MpDeviceHead*, MpCharTable*) { return 0; }
int mpfchr100_devwrtmain(MpStatusContext*, DITBL*, MpDeviceHead*, MpCharTable*) { return 0; }
int mpfchr_StrikeOut(MpStatusContext*, DITBL*, MpDeviceHead*, MpCharTable*) { return 0; }
int mpfchr_Underline(MpStatusContext*, DITBL*, MpDeviceHead*, MpCharTable*) { return 0; }
void mpfchr_FreeTable(MpCharTable*) {}
