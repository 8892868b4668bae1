#!/usr/bin/python3
"""Writes the two built-in double-width tables of the platform layer as C++
arrays: table 1 from the rows of the Japanese fonts' repertoire, table 2 from
the East Asian Width data (W, F and A) with the ideographs, Hangul syllables
and private use. Usage: width_tables.py EastAsianWidth.txt output.inc"""
import re
import sys


def table1():
    rows = [(0x7F, 0x7F)]
    rows += [(c, c) for c in (0xA7, 0xA8, 0xB0, 0xB1, 0xB4, 0xB6, 0xB7, 0xD7, 0xF7)]
    rows += [(0xBC, 0xBE)]
    rows += [(0x391, 0x3A1), (0x3A3, 0x3A9), (0x3B1, 0x3C1), (0x3C3, 0x3C9)]  # Greek letters
    rows += [(0x401, 0x401), (0x410, 0x44F), (0x451, 0x451)]  # Cyrillic letters
    rows += [(0x2010, 0x2027), (0x2190, 0x22F1), (0x2500, 0x2595)]
    rows += [(0x3000, 0x3020), (0x3041, 0x3094), (0x30A1, 0x30FE)]
    rows += [(0x4E00, 0x9FFF)]  # CJK ideographs
    rows += [(0xE000, 0xF000), (0xF003, 0xF8FF)]  # private use but F001 and F002
    rows += [(0xFF01, 0xFF5E)]  # 94 full-width forms
    points = set()
    for first, last in rows:
        points.update(range(first, last + 1))
    return points


def table2(path):
    points = set()
    version = "unknown"
    with open(path, encoding="utf-8") as data:
        for line in data:
            m = re.match(r"# EastAsianWidth-([0-9.]+)\.txt", line)
            if m:
                version = m.group(1)
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            where, width = [part.strip() for part in line.split(";")]
            if width not in ("W", "F", "A"):
                continue
            first, _, last = where.partition("..")
            first = int(first, 16)
            last = int(last, 16) if last else first
            points.update(c for c in range(first, last + 1) if c <= 0xFFFF)
    points.update(range(0x3400, 0x4DC0))  # CJK extension A
    points.update(range(0x4E00, 0xA000))  # CJK ideographs
    points.update(range(0xF900, 0xFB00))  # CJK compatibility ideographs
    points.update(range(0xAC00, 0xD7A4))  # Hangul syllables
    points.update(range(0xE000, 0xF900))  # private use
    points = {c for c in points if c >= 0x80 and not 0xFF61 <= c <= 0xFF9F}
    return points, version


def array(name, points):
    bits = bytearray(8192)
    for c in points:
        bits[c // 8] |= 0x80 >> (c % 8)
    body = ",".join(str(b) for b in bits)
    return f"alignas(4) const BYTE {name}[8192] = {{{body}}};\n"


def main():
    t1 = table1()
    t2, version = table2(sys.argv[1])
    with open(sys.argv[2], "w", encoding="ascii") as out:
        out.write(f"// Generated from East Asian Width {version}; table 1: {len(t1)} code points, "
                  f"table 2: {len(t2)}.\n")
        out.write(array("kWidthTable1", t1))
        out.write(array("kWidthTable2", t2))
        out.write(f"constexpr DWORD kWidthTable1Count = {len(t1)};\n")
        out.write(f"constexpr DWORD kWidthTable2Count = {len(t2)};\n")


main()
