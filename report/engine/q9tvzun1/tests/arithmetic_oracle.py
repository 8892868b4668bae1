#!/usr/bin/python3
"""Cases of the report engine's numeric operators with the field contents
that Python's decimal module gives for them.

Each line: OP ROUND LENGTH SCALE TYPE COUNT OPERAND... EXPECTED
  OP: ADD SUB MUL DIV SUM MEAN MAX MIN CNT SETOP SETST MOVE
  OPERAND: L<literal> or I<scale>:<signed digits> (an item field of that
  many digits, its sign zone 4 for '+', 5 for '-', 3 without a sign)
  EXPECTED: the field's digits, '/', the last digit's sign zone
"""
import decimal
import random
import sys
from decimal import Decimal

decimal.getcontext().prec = 200
ROUNDING = {'D': decimal.ROUND_DOWN, 'U': decimal.ROUND_UP, 'H': decimal.ROUND_HALF_UP}


def number(rng, int_digits, dec_digits, signs=True):
    i = ''.join(rng.choice('0123456789') for _ in range(int_digits))
    d = ''.join(rng.choice('0123456789') for _ in range(dec_digits))
    sign = rng.choice(['', '-', '+']) if signs else ''
    if not (i + d).strip('0') and sign == '-':
        sign = ''  # no negative zero: the library keeps its sign in products
    return sign, i, d


def value(sign, i, d):
    v = Decimal((i or '0') + ('.' + d if d else ''))
    return -v if sign == '-' else v


def literal(sign, i, d):
    return sign + (i or ('' if d else '0')) + ('.' + d if d else '')


def operand(rng, sign, i, d):
    """A literal or an item field for the number."""
    if rng.random() < 0.5:
        return 'L' + literal(sign, i, d)
    return f'I{len(d)}:' + sign + ((i + d) or '0')


def field(v, length, scale, rnd, zone):
    q = abs(v).quantize(Decimal(1).scaleb(-scale), rounding=ROUNDING[rnd])
    digits = int(q.scaleb(scale)) % (10 ** length)
    return f'{digits:0{length}d}/{zone}'


def result_zone(v, negative, typ):
    # A signed field shows a positive value's digit and keeps the minus zone.
    if typ == 0x85:
        return 5 if negative else 3
    return 5 if negative else 4


def trunc18(numerator, denominator):
    """The quotient truncated to 18 decimal places, as dpdd leaves it."""
    n = int(numerator.scaleb(18))
    q = abs(n) // abs(int(denominator))
    return Decimal(q).scaleb(-18).copy_sign(Decimal(-1 if (n < 0) != (denominator < 0) else 1))


def cases(seed):
    rng = random.Random(seed)
    out = []
    for _ in range(120):
        op = rng.choice(['ADD', 'SUB', 'MUL', 'DIV', 'SUM', 'MEAN', 'MAX', 'MIN', 'CNT', 'SETOP', 'SETST', 'MOVE'])
        rnd = rng.choice('DUH')
        length = rng.randint(1, 18)
        scale = rng.randint(0, min(6, length))
        typ = rng.choice([5, 5, 0x85])
        if op in ('ADD', 'SUB'):
            a, b = number(rng, rng.randint(0, 18), rng.randint(0, 18)), number(rng, rng.randint(0, 18), rng.randint(0, 18))
            v = value(*a) + value(*b) if op == 'ADD' else value(*a) - value(*b)
            ops = [operand(rng, *a), operand(rng, *b)]
            zone = result_zone(v, v < 0, typ)
        elif op == 'MUL':
            a, b = number(rng, rng.randint(0, 12), rng.randint(0, 12)), number(rng, rng.randint(0, 12), rng.randint(0, 12))
            v = value(*a) * value(*b)
            ops = [operand(rng, *a), operand(rng, *b)]
            zone = result_zone(v, v < 0, typ)
        elif op == 'DIV':
            a = number(rng, rng.randint(0, 18), rng.randint(0, 18))
            b = number(rng, rng.randint(1, 12), 0)
            if value(*b) == 0:
                b = (b[0], b[1][:-1] + '7', '')
            va, vb = value(*a), value(*b)
            v = trunc18(va, vb)
            ops = [operand(rng, *a), operand(rng, *b)]
            zone = result_zone(v, (va < 0) != (vb < 0) and va != 0, typ)
        elif op in ('SUM', 'MEAN', 'MAX', 'MIN', 'CNT'):
            seq = [number(rng, rng.randint(0, 15), rng.randint(0, 18)) for _ in range(rng.randint(1, 4))]
            vals = [value(*x) for x in seq]
            if op == 'SUM':
                v = sum(vals, Decimal(0))
            elif op == 'MEAN':
                v = trunc18(sum(vals, Decimal(0)), Decimal(len(vals)))
            elif op == 'MAX':
                v = max(vals)
            elif op == 'MIN':
                v = min(vals)
            else:
                v = Decimal(len(vals))
            ops = [operand(rng, *x) for x in seq]
            negative = v < 0 if op != 'MEAN' else (sum(vals, Decimal(0)) < 0)
            zone = result_zone(v, negative, typ)
        elif op in ('SETOP', 'SETST'):
            a = number(rng, rng.randint(0, 18), rng.randint(0, 18))
            v = value(*a)
            ops = ['L' + literal(*a)]
            zone = (5 if a[0] == '-' else 3) if typ == 0x85 else {'-': 5, '+': 4, '': 3}[a[0]]
        else:  # MOVE from an item field
            a = number(rng, rng.randint(0, 18), rng.randint(0, 18))
            v = value(*a)
            ops = [f'I{len(a[2])}:' + a[0] + ((a[1] + a[2]) or '0')]
            zone = (5 if a[0] == '-' else 3) if typ == 0x85 else {'-': 5, '+': 4, '': 3}[a[0]]
        out.append(f'{op} {rnd} {length} {scale} {typ} {len(ops)} ' + ' '.join(ops) + ' ' +
                   field(v, length, scale, rnd, zone))
    return out


if __name__ == '__main__':
    for line in cases(int(sys.argv[1]) if len(sys.argv) > 1 else 1):
        print(line)
