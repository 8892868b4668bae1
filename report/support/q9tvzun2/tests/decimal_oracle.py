#!/usr/bin/python3
"""Expected results for the decimal library's tests, computed with Python's
decimal module (arithmetic) and its cp037 codec (EBCDIC zoned digits).

    decimal_oracle.py arith SEED COUNT   lines "op n1 op1 n2 op2 code result"
    decimal_oracle.py zoned SEED COUNT   lines "pack|unpk mode m k input code output"
                                         and   "czd mode i a j b code"

Operands and results are hexadecimal bytes. For dpdd the result is the whole
area from b2 bytes before the dividend to its end; the test zeroes those b2
bytes before the call.
"""

import random
import sys
from decimal import Decimal, getcontext

getcontext().prec = 1200

PLUS_SIGNS = (0xA, 0xC, 0xE, 0xF)
MINUS_SIGNS = (0xB, 0xD)


def stored_nibbles(n):
    return 2 * (n // 2 + 1) - 1


def pack(magnitude, n, sign):
    """Packed field of n digits holding the low-order digits of magnitude."""
    digits = str(magnitude % 10 ** stored_nibbles(n)).rjust(stored_nibbles(n), "0")
    return bytes.fromhex(digits + "%X" % sign)


def value_of(magnitude, sign):
    """The signed value; a minus sign on zero gives Decimal's -0."""
    value = Decimal(magnitude)
    return value.copy_negate() if sign in MINUS_SIGNS else value


def random_magnitude(rng, n):
    """A value of at most n digits: often full, sometimes short, zero or all nines."""
    pick = rng.random()
    if pick < 0.08:
        return 0
    if pick < 0.16:
        return 10 ** n - 1
    width = n if pick < 0.6 else rng.randint(1, n)
    return rng.randrange(10 ** width)


def random_sign(rng):
    return rng.choice(PLUS_SIGNS + MINUS_SIGNS + (0xC, 0xD, 0xC, 0xD))


def sign_of(value):
    return 0xD if value.is_signed() else 0xC


def arith_case(rng, op):
    limit = {"dpad": 255, "dpsd": 255, "dpmd": 72, "dpdd": 36}[op]
    favourites = [1, 2, 3, 4, 17, 18, 35, 36, limit - 1, limit]
    n1 = rng.choice(favourites) if rng.random() < 0.4 else rng.randint(1, limit)
    n2 = rng.choice(favourites) if rng.random() < 0.4 else rng.randint(1, limit)
    if op == "dpmd" and rng.random() < 0.5:
        n1, n2 = 72, 36  # the report engine's shape: a double-width product field
    m1, s1 = random_magnitude(rng, n1), random_sign(rng)
    m2, s2 = random_magnitude(rng, n2), random_sign(rng)
    if op == "dpmd" and n1 == 72 and rng.random() < 0.7:
        m1 %= 10 ** 36
    a, b = value_of(m1, s1), value_of(m2, s2)
    op1, op2 = pack(m1, n1, s1), pack(m2, n2, s2)
    if op in ("dpad", "dpsd"):
        exact = a + b if op == "dpad" else a - b
        sign = 0xD if exact < 0 else 0xC  # a zero sum is +0
        code = 4 if abs(exact) >= 10 ** n1 else 0
        result = pack(int(abs(exact)), n1, sign)
    elif op == "dpmd":
        exact = a * b
        code = 4 if abs(exact) >= 10 ** n1 else 0
        result = pack(int(abs(exact)), n1, sign_of(exact))
    else:
        b2 = n2 // 2 + 1
        if m2 == 0:
            code = 8
            result = bytes(b2) + op1[:-1] + bytes([(op1[-1] & 0xF0) | 0xC])
        else:
            quotient, remainder = divmod(a, b)
            code = 0
            result = pack(int(abs(quotient)), n1, sign_of(quotient)) + pack(
                int(abs(remainder)), n2, sign_of(remainder))
    return "%s %d %s %d %s %d %s" % (op, n1, op1.hex(), n2, op2.hex(), code, result.hex())


def arith(rng, count):
    for op in ("dpad", "dpsd", "dpmd", "dpdd"):
        for _ in range(count):
            print(arith_case(rng, op))


def overpunch(digits, negative):
    last = int(digits[-1])
    if negative:
        return digits[:-1] + ("}" if last == 0 else chr(ord("J") + last - 1))
    return digits[:-1] + ("{" if last == 0 else chr(ord("A") + last - 1))


def zoned_bytes(digits, form, mode):
    """form: '+', '-' or 'u' (unsigned, plain last digit)."""
    if mode == 0:
        text = digits if form == "u" else overpunch(digits, form == "-")
        return text.encode("cp037")
    body = digits.encode("ascii")
    if mode == 1:
        zone = {"u": 0x30, "+": 0x40, "-": 0x50}[form]
        return body[:-1] + bytes([zone | int(digits[-1])])
    return (digits if form == "u" else overpunch(digits, form == "-")).encode("ascii")


def random_digits(rng, n):
    return str(random_magnitude(rng, n)).rjust(n, "0")


def packed_sign(form, keep_unsigned):
    if form == "-":
        return 0xD
    return 0xF if form == "u" and keep_unsigned else 0xC


def zoned_case_lengths(rng):
    favourites = [1, 2, 3, 4, 5, 18, 36, 254, 255]
    m = rng.choice(favourites) if rng.random() < 0.5 else rng.randint(1, 255)
    k = rng.choice([m, m, m - 1, m + 1, rng.randint(1, 255)])
    return m, min(max(k, 1), 255)


def pack_case(rng, mode):
    m, k = zoned_case_lengths(rng)
    keep = rng.random() < 0.3
    form = rng.choice("+-u")
    digits = random_digits(rng, k)
    if rng.random() < 0.3:
        digits = "0" * (k - min(k, m)) + digits[k - min(k, m):]  # fits after all
    value = int(digits)
    code = 4 if value >= 10 ** m else 0
    # The pad nibble of an even length is never filled from the input.
    packed = pack(value % 10 ** m, m, packed_sign(form, keep))
    full_mode = mode | (0x200 if keep else 0)
    return "pack %d %d %d %s %d %s" % (full_mode, m, k, zoned_bytes(digits, form, mode).hex(), code,
                                      packed.hex())


def unpack_case(rng, mode):
    m, k = zoned_case_lengths(rng)
    keep = rng.random() < 0.3
    sign = rng.choice(PLUS_SIGNS + MINUS_SIGNS)
    value = random_magnitude(rng, k)
    if rng.random() < 0.3:
        value %= 10 ** min(k, m)
    code = 4 if value >= 10 ** m else 0
    form = "-" if sign in MINUS_SIGNS else ("u" if sign == 0xF and keep else "+")
    zoned = zoned_bytes(str(value % 10 ** m).rjust(m, "0"), form, mode)
    full_mode = mode | (0x200 if keep else 0)
    return "unpk %d %d %d %s %d %s" % (full_mode, m, k, pack(value, k, sign).hex(), code, zoned.hex())


def compare_case(rng, mode):
    i = rng.choice([1, 2, 3, 5, 18, 36, 255]) if rng.random() < 0.5 else rng.randint(1, 255)
    j = rng.choice([i, i, rng.randint(1, 255)])
    da, db = random_digits(rng, i), random_digits(rng, j)
    if rng.random() < 0.4:  # the same value, other length or sign of zero
        db = str(int(da) % 10 ** j).rjust(j, "0")
    fa, fb = rng.choice("+-u"), rng.choice("+-u")
    a = Decimal(int(da)) * (-1 if fa == "-" else 1)
    b = Decimal(int(db)) * (-1 if fb == "-" else 1)
    code = 0 if a == b else (0x100 if a > b else 0x300)
    return "czd %d %d %s %d %s %d" % (mode, i, zoned_bytes(da, fa, mode).hex(), j, zoned_bytes(db, fb, mode).hex(),
                                      code)


def zoned(rng, count):
    for mode in (0, 1):
        for _ in range(count):
            print(pack_case(rng, mode))
            print(unpack_case(rng, mode))
    for mode in (0, 1, 2):
        for _ in range(count):
            print(compare_case(rng, mode))


def main():
    kind, seed, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    rng = random.Random(seed)
    {"arith": arith, "zoned": zoned}[kind](rng, count)


if __name__ == "__main__":
    main()
