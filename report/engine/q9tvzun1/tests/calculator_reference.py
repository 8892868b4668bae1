#!/usr/bin/python3
"""An independent evaluator of CAL expressions and a generator of cases.

Prints numeric items ("ITEM name length scale value") and then expressions
with the result the calculator must leave in its work item, as the integer
count of units of 10**-18, or "E<code>" for an expression the calculator
must refuse with that error code, and the target field that the result
gives under the rounding modes D, U and H ("EXPR expected<TAB>D<TAB>U<TAB>H
<TAB>expression"; a field is its sign and its digits).

The rules: binary operators stand between blanks; * and / bind tighter than
+ and -, all of them left-associative; unary signs before operands and
parentheses; each step's result lands on the operand stack where its left
operand stood, and only the first five places hold a value. Addition and
subtraction work on values scaled to 18 decimal places within 36 digits;
multiplication keeps the decimal places of its operands up to 18 (the rest
is cut) and 36 digits; division divides a value of 18 decimal places by an
integer and cuts the quotient at 18 places. A step's result is handed on as
a 36-character text: a sign and the digits, with a point before the decimal
places, so that 16 integer digits remain beside 18 decimal ones.
"""
import random
import sys

SCALE = 18
SLOTS = 5


class Refused(Exception):
    def __init__(self, code):
        super().__init__(code)
        self.code = code


def truncate(n, digits):
    """n cut to its last `digits` digits, keeping its sign."""
    m = abs(n) % (10 ** digits)
    return -m if n < 0 else m


def rescale(n, s, t):
    if t >= s:
        return n * 10 ** (t - s)
    m = abs(n) // 10 ** (s - t)
    return -m if n < 0 else m


class Value:
    """A signed value n * 10**-scale; `literal_point` for a literal with a point."""

    def __init__(self, n, scale, literal_point=False, intermediate=False):
        self.n, self.scale = n, scale
        self.literal_point, self.intermediate = literal_point, intermediate

    def as_text_value(self):
        """An intermediate result as the next step reads it back from its text."""
        if not self.intermediate:
            return self
        room = 34 - self.scale if self.scale > 0 else 35
        return Value(truncate(self.n, room + self.scale), self.scale)

    def scaled18(self):
        return truncate(rescale(self.n, self.scale, SCALE), 36)


def add(a, b, negate_b):
    a, b = a.as_text_value(), b.as_text_value()
    r = a.scaled18() + (-b.scaled18() if negate_b else b.scaled18())
    return Value(truncate(r, 36), SCALE, intermediate=True)


def multiply(a, b):
    a, b = a.as_text_value(), b.as_text_value()
    p = truncate(a.n, 36) * truncate(b.n, 36)
    s = a.scale + b.scale
    if s > SCALE:
        p, s = rescale(p, s, SCALE), SCALE
    return Value(truncate(p, 36), s, intermediate=True)


def divide(a, b, zero_division_gives_zero):
    intermediate = b.intermediate
    a, b = a.as_text_value(), b.as_text_value()
    b.intermediate = intermediate
    if b.literal_point or (b.scale > 0 and not b.intermediate) or b.n % 10 ** b.scale != 0:
        raise Refused(255)
    divisor = b.n // 10 ** b.scale if b.n >= 0 else -((-b.n) // 10 ** b.scale)
    dividend = a.scaled18()
    if divisor == 0:
        if zero_division_gives_zero:
            return Value(0, SCALE, intermediate=True)
        raise Refused(255)
    q = abs(dividend) // abs(divisor)
    return Value(-q if (dividend < 0) != (divisor < 0) else q, SCALE, intermediate=True)


class Parser:
    """Precedence climbing over blank-separated tokens; evaluates as it goes."""

    def __init__(self, text, items, zero_division_gives_zero):
        self.tokens = tokenize(text)
        self.i = 0
        self.items = items
        self.zero = zero_division_gives_zero

    def peek(self):
        return self.tokens[self.i] if self.i < len(self.tokens) else None

    def take(self):
        t = self.peek()
        self.i += 1
        return t

    def expression(self, position):
        left = self.term(position)
        while self.peek() in ('+', '-'):
            op = self.take()
            right = self.term(position + 1)
            left = self.step(position, lambda: add(left, right, op == '-'))
        return left

    def term(self, position):
        left = self.factor(position)
        while self.peek() in ('*', '/'):
            op = self.take()
            right = self.factor(position + 1)
            if op == '*':
                left = self.step(position, lambda: multiply(left, right))
            else:
                left = self.step(position, lambda: divide(left, right, self.zero))
        return left

    def step(self, position, compute):
        result = compute()
        if position >= SLOTS:
            raise Refused(11)
        return result

    def factor(self, position):
        t = self.take()
        if t in ('+', '-'):
            v = self.factor(position)
            if t == '-':
                v = Value(-v.n, v.scale, v.literal_point, v.intermediate)
            return v
        if t == '(':
            v = self.expression(position)
            assert self.take() == ')'
            return v
        if t in self.items:
            n, scale = self.items[t]
            return Value(n, scale)
        digits = t.lstrip('+-')
        scale = len(digits.split('.')[1]) if '.' in digits else 0
        n = int(digits.replace('.', ''))
        return Value(-n if t.startswith('-') else n, scale, literal_point='.' in digits)

    def run(self):
        v = self.expression(0)
        assert self.peek() is None
        return add(v, Value(0, 0), False).n


def tokenize(text):
    out = []
    for word in text.split():
        while word.startswith('('):
            out.append('(')
            word = word[1:]
        tail = []
        while word.endswith(')'):
            tail.append(')')
            word = word[:-1]
        if word:
            out.append(word)
        out.extend(tail)
    return out


TARGET_LENGTH, TARGET_SCALE = 10, 3


def place(units, mode):
    """A result of 18 decimal places in the target field: decimal places cut
    to the field's with the rounding mode, integer digits beyond the field's
    length lost, a carry out of the first digit lost."""
    q = abs(units)
    keep, dropped = divmod(q, 10 ** (SCALE - TARGET_SCALE))
    if mode == 'H' and dropped >= 5 * 10 ** (SCALE - TARGET_SCALE - 1):
        keep += 1
    if mode == 'U' and dropped:
        keep += 1
    digits = str(keep % 10 ** TARGET_LENGTH).zfill(TARGET_LENGTH)
    return ('-' if units < 0 else '+') + digits


def make_items(rng):
    items = {}
    for name in ('QA', 'QB', 'QC', 'QD', 'QE', 'QF'):
        length = rng.randint(1, 9)
        scale = rng.randint(0, min(3, length - 1))
        n = rng.randint(0, 10 ** length - 1)
        if rng.random() < 0.3:
            n = -n
        items[name] = (n, scale)
        print(f'ITEM {name} {length} {scale} {n}')
    return items


def leaf(rng, items, divisor):
    if rng.random() < 0.5:
        name = rng.choice(sorted(items))
        return name
    whole = str(rng.randint(0 if not divisor else 1, 9999))
    if not divisor and rng.random() < 0.4:
        whole += '.' + str(rng.randint(0, 999)).zfill(rng.randint(1, 3))
    if rng.random() < 0.25:
        whole = rng.choice('+-') + whole
    return whole


def operand(rng, items, depth, divisor=False):
    r = rng.random()
    if depth > 0 and r < 0.35:
        text = '(' + expression(rng, items, depth - 1) + ')'
    else:
        text = leaf(rng, items, divisor)
    if rng.random() < 0.15:
        text = rng.choice('+-') + ' ' + text
    return text


def expression(rng, items, depth):
    parts = [operand(rng, items, depth)]
    for _ in range(rng.randint(0, 3)):
        op = rng.choice('+-*/')
        parts += [op, operand(rng, items, depth, op == '/')]
    return ' '.join(parts)


def main():
    seed, count = int(sys.argv[1]), int(sys.argv[2])
    zero = len(sys.argv) > 3 and sys.argv[3] == 'ZERO'
    rng = random.Random(seed)
    items = make_items(rng)
    for _ in range(count):
        text = expression(rng, items, rng.randint(0, 4))
        try:
            units = Parser(text, items, zero).run()
            fields = [place(units, mode) for mode in 'DUH']
            expected = str(units)
        except Refused as refused:
            fields = ['-'] * 3
            expected = f'E{refused.code}'
        print(f'EXPR {expected}\t' + '\t'.join(fields) + f'\t{text}')


if __name__ == '__main__':
    main()
