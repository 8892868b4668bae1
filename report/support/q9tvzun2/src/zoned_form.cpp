/*
 * Translates single zoned bytes to and from digit and sign, so that callers need not know how each
 * convention encodes them. Sign bytes are dispatched by convention to a reader or writer, while
 * the other digit bytes need only a zone check. Readers return a digit even for a bad byte, with
 * validity flags beside it, which lets a conversion finish and still report the fault.
 */
#include "zoned_form.h"

#include "q9tvzun2/decimal.h"

namespace zun::decimal {
namespace {

BYTE digitZone(DWORD convention) { return convention == DP_ZONED_EBCDIC ? 0xF0 : 0x30; }

ZonedSign readEbcdicSign(BYTE byte) {
  ZonedSign sign;
  const BYTE zone = byte >> 4;
  sign.digit = byte & 0xF;
  sign.digitValid = sign.digit <= 9;
  sign.unsignedForm = zone == 0xF;
  // Zones 0xB and 0xD are minus and the other zones from 0xA up are plus, so 0xD7 reads as -7.
  sign.negative = zone == 0xB || zone == 0xD;
  sign.signValid = zone >= 0xA;
  return sign;
}

ZonedSign readAsciiSign(BYTE byte) {
  ZonedSign sign;
  const BYTE zone = byte >> 4;
  sign.digit = byte & 0xF;
  sign.digitValid = sign.digit <= 9;
  sign.unsignedForm = zone == 0x3;
  sign.negative = zone == 0x5;
  sign.signValid = zone >= 0x3 && zone <= 0x5;
  return sign;
}

ZonedSign readOverpunchSign(BYTE byte) {
  ZonedSign sign;
  if (byte >= 'A' && byte <= 'I') {
    sign.digit = static_cast<BYTE>(byte - 'A' + 1);
  } else if (byte >= 'J' && byte <= 'R') {
    sign.digit = static_cast<BYTE>(byte - 'J' + 1);
    sign.negative = true;
  } else if (byte == '{') {
    sign.digit = 0;
  } else if (byte == '}') {
    sign.digit = 0;
    sign.negative = true;
  } else if (byte >= '0' && byte <= '9') {
    sign.digit = static_cast<BYTE>(byte - '0');
    sign.unsignedForm = true;
  } else {
    // An unknown byte still yields its low nibble, but signValid marks it as bad.
    sign.digit = byte & 0xF;
    sign.digitValid = sign.digit <= 9;
    sign.signValid = false;
  }
  return sign;
}

BYTE overpunchSignByte(BYTE digit, bool negative, bool unsignedForm) {
  // The letters cover only 1 to 9: a digit of 10 would turn 'A' into 'J', which reads as minus 1.
  // Such a digit is written with zone 0x30 instead, and its minus sign is lost.
  if (digit > 9 || unsignedForm) return static_cast<BYTE>(0x30 | digit);
  if (digit == 0) return negative ? '}' : '{';
  return static_cast<BYTE>((negative ? 'J' : 'A') + digit - 1);
}

}  // namespace

bool isZonedDigit(BYTE byte, DWORD convention) {
  // Needed because digitZone gives 0x30 for any convention other than EBCDIC, so an unknown one
  // would pass as ASCII.
  if (convention > DP_ZONED_OVERPUNCH) return false;
  return (byte & 0xF0) == digitZone(convention) && (byte & 0xF) <= 9;
}

BYTE zonedDigit(BYTE digit, DWORD convention) { return static_cast<BYTE>(digitZone(convention) | (digit & 0xF)); }

ZonedSign readZonedSign(BYTE byte, DWORD convention) {
  switch (convention) {
    case DP_ZONED_EBCDIC:
      return readEbcdicSign(byte);
    case DP_ZONED_ASCII:
      return readAsciiSign(byte);
    case DP_ZONED_OVERPUNCH:
      return readOverpunchSign(byte);
    // dppack does not reject an unknown convention, so it arrives here: the digit is still packed
    // and the result is DP_INVALID.
    default: {
      ZonedSign sign;
      sign.digit = byte & 0xF;
      sign.digitValid = sign.digit <= 9;
      sign.signValid = false;
      return sign;
    }
  }
}

BYTE zonedSignByte(BYTE digit, bool negative, bool unsignedForm, DWORD convention) {
  const BYTE low = digit & 0xF;
  switch (convention) {
    case DP_ZONED_EBCDIC:
      // unsignedForm takes precedence over negative: digit 7 gives 0xF7 if unsigned, otherwise
      // 0xD7 for minus or 0xC7 for plus.
      return static_cast<BYTE>((unsignedForm ? 0xF0 : negative ? 0xD0 : 0xC0) | low);
    case DP_ZONED_ASCII:
      return static_cast<BYTE>((unsignedForm ? 0x30 : negative ? 0x50 : 0x40) | low);
    default:
      return overpunchSignByte(low, negative, unsignedForm);
  }
}

}  // namespace zun::decimal
