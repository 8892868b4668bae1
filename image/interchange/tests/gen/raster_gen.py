#!/usr/bin/python3
"""Fixtures of the product family's bilevel rasters, made from their layouts.

  raster_gen.py 215 OUT WIDTH HEIGHT COLOUR FLAGS SEED
  raster_gen.py 250 OUT WIDTH HEIGHT SEED

Each writes the file OUT and OUT.bits, the image as one byte (0 white, 1
black) a pixel, row by row. The lines are coded with line code 217: raw
segments (7F, the pixels with a zero after every five ones), horizontal
coded segments (7E, pairs of run codes, which need no reference line), and
all-white lines after a raw line as the single code 0 (7E 00); the page
ends with zero bytes, 7F 7F and zero bytes.
"""
import random
import struct
import sys


class Bits:
    def __init__(self):
        self.out = bytearray()
        self.bits = []

    def marker(self, byte):
        self.flush()
        self.out.append(byte)

    def stuffed(self, bits):
        ones = 0
        for b in bits:
            self.bits.append(b)
            ones = ones + 1 if b else 0
            if ones == 5:
                self.bits.append(0)
                ones = 0

    def flush(self):
        while len(self.bits) % 8:
            self.bits.append(0)
        for i in range(0, len(self.bits), 8):
            v = 0
            for b in self.bits[i:i + 8]:
                v = v << 1 | b
            self.out.append(v)
        self.bits = []


def run_code(r):
    k = 0
    while r > (1 << (k + 3)) - 5:
        k += 1
    v = r - ((1 << (k + 2)) - 4)
    return [1] * k + [0] + [(v >> (k + 1 - i)) & 1 for i in range(k + 2)]


def runs(row):
    """(white run, black run) pairs that make up the row."""
    pairs, x, w = [], 0, len(row)
    while x < w:
        white = 0
        while x < w and row[x] == 0:
            white += 1
            x += 1
        black = 0
        while x < w and row[x] == 1:
            black += 1
            x += 1
        pairs.append((white, black))
    return pairs


def code_217(image, rng):
    s = Bits()
    previous_raw = False
    for y, row in enumerate(image):
        if y > 0 and previous_raw and not any(row):
            s.marker(0x7E)  # code 0: the decoder repeats its white line buffer
            s.stuffed([0])
            previous_raw = False
            continue
        if y == 0 or rng.random() < 0.5:
            s.marker(0x7F)
            s.stuffed(row)
            previous_raw = True
            continue
        bits = []
        for white, black in runs(row) + [(0, 0)]:
            bits += [1, 1, 1, 1] + run_code(white) + run_code(black)
        s.marker(0x7E)
        s.stuffed(bits)
        previous_raw = False
    s.flush()
    s.out += b"\0" * (-len(s.out) % 4) + b"\x7f\x7f"
    s.out += b"\0" * ((4 - len(s.out)) % 8)
    return bytes(s.out)


def picture(width, height, rng):
    image = []
    for y in range(height):
        kind = rng.random()
        if kind < 0.15:
            image.append([0] * width)
        elif kind < 0.3 and image:
            image.append(list(image[-1]))
        else:
            row, black = [], False
            while len(row) < width:
                row += [1 if black else 0] * rng.randint(1, 9 if black else 30)
                black = not black
            image.append(row[:width])
    return image


def main():
    kind, out = sys.argv[1], sys.argv[2]
    width, height = int(sys.argv[3]), int(sys.argv[4])
    rng = random.Random(int(sys.argv[-1]))
    image = picture(width, height, rng)
    data = code_217(image, rng)
    if kind == "215":
        colour, flags = int(sys.argv[5], 0), int(sys.argv[6], 0)
        header = (b"KOL1" + struct.pack(">IHH", len(data), height, flags) + bytes(8) + bytes([0xC1, colour, 1])
                  + struct.pack(">H", width) + bytes(2))
    else:
        header = b"KOL1" + bytes(6) + struct.pack(">HI", width, len(data)) + bytes(16)
    open(out, "wb").write(header + data)
    open(out + ".bits", "wb").write(bytes(b for row in image for b in row))


if __name__ == "__main__":
    main()
