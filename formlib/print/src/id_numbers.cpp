// The two number conversions of ID data: twelve digits into a 5-byte
// binary number and a binary number back into thirteen digits.
#include "engine.h"

int mpccm214_ntob(MpStatusContext* s, BYTE out[5], const char digits[12]) {
  unsigned long long value = 0;
  for (int i = 0; i < 12; ++i) {
    if (digits[i] < '0' || digits[i] > '9') {
      mpStatus(s, MpStatusWord('3', '7', 0x70, 0x20));
      MP_TRACE(s, "mpccm214_ntob", nullptr, 0);
      return -1;
    }
    value = value * 10 + unsigned(digits[i] - '0');
  }
  for (int i = 4; i >= 0; --i, value >>= 8) out[i] = BYTE(value & 0xFF);
  return 0;
}

void mpccm_BinToDigits(const BYTE* value, char out[13]) {
  const BYTE length = value[0] < 5 ? value[0] : 5;
  unsigned long long number = 0;
  for (BYTE i = 0; i < length; ++i) number = number << 8 | value[1 + value[0] - length + i];
  ExMpStrBinToStr(out, 0, DWORD(number / 100000000ull), 5);
  ExMpStrBinToStr(out + 5, 0, DWORD(number % 100000000ull), 8);
}
