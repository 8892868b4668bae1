// The library's exports over the conversions.
#include "q9tvmiue/q9tvmiue.h"
#include "q9tvmiue/zoned.h"

// Passes each exported call on to the zoned conversions, which check the arguments. The short and
// long readers share one implementation and differ in name only, while the integer writers differ
// in the field width they accept, four characters or nine.
ZUN_EXPORT DWORD WINAPI ps_dectoushort(WORD attribute, const char* field, int count) {
  return zoned::readUnsigned(attribute, field, count);
}
ZUN_EXPORT DWORD WINAPI ps_dectoulong(WORD attribute, const char* field, int count) {
  return zoned::readUnsigned(attribute, field, count);
}
// The result is not cut to 16 bits: "9999I" with attribute 0 and count 5 gives 99999.
ZUN_EXPORT LONG WINAPI ps_dectoshort(WORD attribute, const char* field, int count) {
  return zoned::readSigned(attribute, field, count);
}
ZUN_EXPORT LONG WINAPI ps_dectolong(WORD attribute, const char* field, int count) {
  return zoned::readSigned(attribute, field, count);
}
// A value of five digits loses its first one, as four characters are the limit: 65535 with
// attribute 0x8000 and count 4 gives "5535".
ZUN_EXPORT void WINAPI ps_ushorttodec(WORD value, WORD attribute, char* field, int count) {
  zoned::writeUnsigned(value, attribute, field, count, zoned::kShortDigits);
}
// Widening to LONG keeps the sign, so -45 is still negative when the sign character is chosen.
ZUN_EXPORT void WINAPI ps_shorttodec(SHORT value, WORD attribute, char* field, int count) {
  zoned::writeSigned(value, attribute, field, count, zoned::kShortDigits);
}
ZUN_EXPORT void WINAPI ps_ulongtodec(DWORD value, WORD attribute, char* field, int count) {
  zoned::writeUnsigned(value, attribute, field, count, zoned::kLongDigits);
}
ZUN_EXPORT void WINAPI ps_longtodec(LONG value, WORD attribute, char* field, int count) {
  zoned::writeSigned(value, attribute, field, count, zoned::kLongDigits);
}
ZUN_EXPORT float WINAPI ps_dectofloat(WORD attribute, const char* field, int count, int decimals) {
  return zoned::readFloat(attribute, field, count, decimals);
}
ZUN_EXPORT double WINAPI ps_dectodouble(WORD attribute, const char* field, int count, int decimals) {
  return zoned::readDouble(attribute, field, count, decimals);
}
ZUN_EXPORT void WINAPI ps_floattodec(float value, WORD attribute, char* field, int count, int decimals) {
  zoned::writeFloat(value, attribute, field, count, decimals);
}
ZUN_EXPORT void WINAPI ps_doubletodec(double value, WORD attribute, char* field, int count, int decimals) {
  zoned::writeDouble(value, attribute, field, count, decimals);
}
