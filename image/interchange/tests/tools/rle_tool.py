#!/usr/bin/python3
"""BMP run-length fixtures and readers for the run-length coding tests.

  pixbuf BMP OUT        gdk-pixbuf's decoding of BMP (through gdk-pixbuf-pixdata):
                        OUT the red samples, rows top-down, one byte a pixel.
  rle4 OUT W H SEED     a 4-bit run-length BMP file written from the BMP format's
                        definition of RLE4 (encoded runs, absolute runs, no
                        padding runs): OUT.bmp, and OUT.raw the pixel indices,
                        rows top-down.
  rle8 OUT W H SEED     the same for RLE8.
"""
import random
import struct
import subprocess
import sys


def pixbuf(path, out):
    subprocess.run(["gdk-pixbuf-pixdata", path, out + ".pixdata"], check=True, capture_output=True)
    with open(out + ".pixdata", "rb") as f:
        data = f.read()
    magic, _, kind, stride, w, h = struct.unpack_from(">4sIIIII", data, 0)
    assert magic == b"GdkP" and kind >> 24 == 1, "raw pixdata expected"
    channels = 4 if kind & 0xFF == 2 else 3
    pixels = data[24:]
    with open(out, "wb") as f:
        f.write(bytes(pixels[y * stride + x * channels] for y in range(h) for x in range(w)))


def rows_of(w, h, seed, colours):
    rng = random.Random(seed)
    rows = []
    for _ in range(h):
        row = []
        while len(row) < w:  # runs and noise
            v = rng.randrange(colours)
            row += [v] * min(w - len(row), rng.choice([1, 1, 2, 5, 40]))
        rows.append(row)
    return rows


def code_row(row, nibbles):
    out = bytearray()
    i = 0
    while i < len(row):
        k = i
        if nibbles:  # runs of alternating pairs a b a b ...
            while k < len(row) and k - i < 255 and row[k] == row[i + (k - i) % 2]:
                k += 1
        else:
            while k < len(row) and k - i < 255 and row[k] == row[i]:
                k += 1
        n = k - i
        if n >= 3 or len(row) - i < 3:
            v = (row[i] << 4 | (row[i + 1] if n > 1 else 0)) if nibbles else row[i]
            out += bytes([n, v])
            i = k
            continue
        n = min(len(row) - i, 40)  # an absolute run
        pixels = row[i:i + n]
        if nibbles:
            body = bytes((pixels[j] << 4 | (pixels[j + 1] if j + 1 < n else 0)) for j in range(0, n, 2))
        else:
            body = bytes(pixels)
        out += bytes([0, n]) + body + (b"\0" if len(body) % 2 else b"")
        i += n
    return out


def rle_file(out, w, h, seed, nibbles):
    colours = 16 if nibbles else 256
    rows = rows_of(w, h, seed, colours)
    data = bytearray()
    for row in reversed(rows):
        data += code_row(row, nibbles) + b"\0\0"
    data += b"\0\1"
    palette = b"".join(bytes([i * (255 // (colours - 1))] * 3 + [0]) for i in range(colours))
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 4 if nibbles else 8, 2 if nibbles else 1, len(data),
                       2835, 2835, colours, 0)
    offset = 14 + 40 + len(palette)
    with open(out + ".bmp", "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + info + palette + data)
    with open(out + ".raw", "wb") as f:
        f.write(bytes(v for row in rows for v in row))


def main():
    command = sys.argv[1]
    if command == "pixbuf":
        pixbuf(sys.argv[2], sys.argv[3])
    elif command in ("rle4", "rle8"):
        rle_file(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), command == "rle4")
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main()
