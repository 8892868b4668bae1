"""Zoned decimal renderings computed from the rules, one per input line.

Input lines: "int VALUE ATTRIBUTE COUNT MAXDIGITS SIGNED" for the integer
writers (SIGNED 1 for the signed functions, 0 for the unsigned ones).
Output: the field's characters, or "-" when nothing is written.
"""
import sys

TABLE_A = ("@ABCDEFGHI", "PQRSTUVWXY")
TABLE_B = ("{ABCDEFGHI", "}JKLMNOPQR")


def table_for(attribute):
    if attribute in (0x0001, 0x8001):
        return TABLE_A
    if attribute == 0x0801:
        return TABLE_B
    return None


def render(value, attribute, count, max_digits, signed):
    if count < 1 or count > max_digits:
        return "-"
    if signed:
        attribute |= 0x0001
        negative = value < 0
        magnitude = -value if negative else value
    else:
        if attribute != 0x0800:
            attribute |= 0x8000
        negative = False
        magnitude = value
    text = "%09d" % (magnitude % 10**9)
    table = table_for(attribute)
    if table:
        text = text[:-1] + table[1 if negative else 0][int(text[-1])]
    return text[-count:]


for line in sys.stdin:
    kind, *fields = line.split()
    value, attribute, count, max_digits, signed = (int(f, 0) for f in fields)
    print(render(value, attribute, count, max_digits, signed))
