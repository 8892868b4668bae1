// Conversion between zoned and packed numbers. Both directions complete after
// a bad digit, zone or sign (reporting DP_INVALID) and report high-order
// digits that the output cannot hold as DP_TRUNCATED.
#include <cstring>

#include "packed_field.h"
#include "q9tvzun2/decimal.h"
#include "zoned_form.h"

using namespace zun::decimal;

namespace {

bool conversionOutOfRange(const BYTE* out, DWORD outDigits, const BYTE* in, DWORD inDigits) {
  return outDigits > DP_MAX_DIGITS || inDigits > DP_MAX_DIGITS || (outDigits > 0 && out == nullptr) ||
         (inDigits > 0 && in == nullptr);
}

BYTE packedSignOf(const ZonedSign& sign, bool keepUnsigned) {
  if (!sign.signValid) return kPlusSign;
  if (sign.negative) return kMinusSign;
  return sign.unsignedForm && keepUnsigned ? kUnsignedSign : kPlusSign;
}

// A high-order zoned byte that the packed output has no room for: a digit
// of the convention or NUL; its digit must be zero for the value to survive.
int checkDroppedZonedByte(BYTE byte, DWORD convention) {
  int code = DP_OK;
  if (byte != 0 && !isZonedDigit(byte, convention)) code |= DP_INVALID;
  if ((byte & 0xF) != 0) code |= DP_TRUNCATED;
  return code;
}

}  // namespace

ZUN_EXPORT int dppack(BYTE* out, DWORD outDigits, const BYTE* in, DWORD inDigits, DWORD mode) {
  if (conversionOutOfRange(out, outDigits, in, inDigits)) return DP_BAD_LENGTH;
  const DWORD convention = mode & DP_CONVENTION_MASK;
  const DWORD outBytes = packedBytes(outDigits);
  if (outDigits > 0) std::memset(out, 0, outBytes);
  if (inDigits == 0) {
    if (outDigits > 0) out[outBytes - 1] = kPlusSign;
    return DP_OK;
  }
  int code = DP_OK;
  const ZonedSign sign = readZonedSign(in[inDigits - 1], convention);
  if (!sign.signValid || !sign.digitValid) code |= DP_INVALID;
  if (outDigits > 0) {
    out[outBytes - 1] = static_cast<BYTE>((sign.digit << 4) | packedSignOf(sign, mode & DP_KEEP_UNSIGNED));
  } else if (sign.digit != 0) {
    code |= DP_TRUNCATED;
  }
  // Position p counts digits from the right; 0 is the sign byte's digit.
  for (DWORD p = 1; p < inDigits; ++p) {
    const BYTE byte = in[inDigits - 1 - p];
    if (p < outDigits) {
      if (!isZonedDigit(byte, convention)) code |= DP_INVALID;
      setPackedDigitAt(out, outBytes, static_cast<int>(p), byte & 0xF);
    } else {
      code |= checkDroppedZonedByte(byte, convention);
    }
  }
  return code;
}

ZUN_EXPORT int dpunpk(BYTE* out, DWORD outDigits, const BYTE* in, DWORD inDigits, DWORD mode) {
  const DWORD convention = mode & DP_CONVENTION_MASK;
  if (conversionOutOfRange(out, outDigits, in, inDigits) || convention > DP_ZONED_OVERPUNCH) return DP_BAD_LENGTH;
  if (outDigits > 0) out[outDigits - 1] = zonedSignByte(0, false, false, convention);
  if (inDigits == 0) {
    for (DWORD i = 0; i + 1 < outDigits; ++i) out[i] = zonedDigit(0, convention);
    return DP_OK;
  }
  int code = DP_OK;
  const DWORD inBytes = packedBytes(inDigits);
  const BYTE signNibble = in[inBytes - 1] & 0xF;
  if (!isSignNibble(signNibble)) code |= DP_INVALID;
  const bool keepUnsigned = signNibble == kUnsignedSign && (mode & DP_KEEP_UNSIGNED) != 0;
  for (DWORD p = 0; p < inDigits || p < outDigits; ++p) {
    const BYTE digit = p < inDigits ? packedDigitAt(in, inBytes, static_cast<int>(p)) : 0;
    if (digit > 9) code |= DP_INVALID;
    if (p >= outDigits) {
      if (digit != 0) code |= DP_TRUNCATED;
    } else if (p == 0) {
      out[outDigits - 1] = zonedSignByte(digit, isMinusSign(signNibble), keepUnsigned, convention);
    } else {
      out[outDigits - 1 - p] = zonedDigit(digit, convention);
    }
  }
  return code;
}
