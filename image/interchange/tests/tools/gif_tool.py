#!/usr/bin/python3
"""GIF fixtures and an independent reading of them for the GIF reader's tests.

  info GIF OUT          one line: giftext's screen width and height, bits per pixel,
                        interlace flag, transparency flag and index (0 without), and
                        whether the file has a global table; OUT.lzw gets the first
                        image's LZW sub-block contents back to back (read here).
  strip GIF OUT CODE    the file without its global table, the screen's size code CODE.
  localize GIF OUT      the file's global table moved to the first image as a local one.
"""
import re
import subprocess
import sys


def blocks(b, at):
    """The sub-blocks from at: their contents and the offset after the terminator."""
    out = b""
    while b[at]:
        out += b[at + 1:at + 1 + b[at]]
        at += 1 + b[at]
    return out, at + 1


def layout(b):
    """Offsets of the global table, the first image descriptor and its data."""
    packed = b[10]
    at = 13 + (3 * (2 << (packed & 7)) if packed & 0x80 else 0)
    while b[at] == 0x21:
        _, at = blocks(b, at + 2)
    descriptor = at
    local = b[at + 9]
    data = at + 10 + (3 * (2 << (local & 7)) if local & 0x80 else 0)
    return descriptor, data


def info(path, out):
    b = open(path, "rb").read()
    _, data = layout(b)
    lzw, _ = blocks(b, data + 1)
    open(out + ".lzw", "wb").write(lzw)
    text = subprocess.run(["giftext", path], check=True, capture_output=True, text=True).stdout
    w, h = re.search(r"Screen Size - Width = (\d+), Height = (\d+)", text).groups()
    bpp = re.search(r"BitsPerPixel = (\d+)", text).group(1)
    interlaced = 1 if "Image is Interlaced" in text else 0
    transparent = re.search(r"Transparency on: (\w+)", text)
    on = 1 if transparent and transparent.group(1) == "yes" else 0
    index = int(re.search(r"Transparent Index: (-?\d+)", text).group(1)) if on else 0
    print(w, h, bpp, interlaced, on, index, 1 if "Has Global Color Map" in text else 0)


def strip(path, out, code):
    b = bytearray(open(path, "rb").read())
    packed = b[10]
    table = 3 * (2 << (packed & 7)) if packed & 0x80 else 0
    b[10] = (packed & 0x70) | int(code)
    open(out, "wb").write(bytes(b[:13] + b[13 + table:]))


def localize(path, out):
    b = bytearray(open(path, "rb").read())
    packed = b[10]
    assert packed & 0x80
    code = packed & 7
    table = b[13:13 + 3 * (2 << code)]
    rest = b[:10] + bytes([packed & 0x70]) + b[11:13] + b[13 + len(table):]
    descriptor, _ = layout(rest)
    rest[descriptor + 9] |= 0x80 | code
    open(out, "wb").write(bytes(rest[:descriptor + 10] + table + rest[descriptor + 10:]))


if __name__ == "__main__":
    {"info": info, "strip": strip, "localize": localize}[sys.argv[1]](*sys.argv[2:])
