#!/usr/bin/python3
"""Independent readings of the image library's written files.

  pixels IMAGE OUT      Pillow's decoding of IMAGE in its own mode: prints the mode;
                        OUT.raw the samples as planes (one byte each; mode 1 as 0 and 1);
                        OUT.pal the palette as red, green, blue planes (mode P only).
  chunks PNG            the chunk types in file order, and their lengths, on one line.
  jpeg JPEG OUT         libjpeg's djpeg decoding to OUT.rgb (planes).
  tiffbits TIFF OUT     Pillow's decoding of a TIFF file: prints the mode; OUT.raw the
                        samples as planes, bilevel pixels as the stored bit (1 is black
                        for WhiteIsZero files, white for BlackIsZero ones).
"""
import struct
import subprocess
import sys

import numpy as np
from PIL import Image


def planes(a):
    a = np.asarray(a, dtype=np.uint8)
    if a.ndim == 3:
        a = a.transpose(2, 0, 1)
    return np.ascontiguousarray(a).tobytes()


def pixels(path, out):
    im = Image.open(path)
    im.load()
    print(im.mode, end="")
    open(out + ".raw", "wb").write(planes(im))
    if im.mode == "P":
        pal = np.frombuffer(bytes(im.getpalette()), dtype=np.uint8).reshape(-1, 3)
        open(out + ".pal", "wb").write(np.ascontiguousarray(pal.T).tobytes())


def chunks(path):
    b = open(path, "rb").read()
    at, out = 8, []
    while at < len(b):
        length, kind = struct.unpack_from(">I4s", b, at)
        out.append("%s:%d" % (kind.decode(), length))
        at += 12 + length
    print(" ".join(out), end="")


def jpeg(path, out):
    ppm = subprocess.run(["djpeg", "-pnm", path], check=True, capture_output=True).stdout
    im = Image.open(__import__("io").BytesIO(ppm)).convert("RGB")
    open(out + ".rgb", "wb").write(planes(im))


def tiffbits(path, out):
    im = Image.open(path)
    im.load()
    print(im.mode, end="")
    a = np.asarray(im)
    if im.mode == "1":
        a = a.astype(np.uint8) ^ (1 if im.tag_v2.get(262) == 0 else 0)
    open(out + ".raw", "wb").write(planes(a))


if __name__ == "__main__":
    {"pixels": pixels, "chunks": chunks, "jpeg": jpeg, "tiffbits": tiffbits}[sys.argv[1]](*sys.argv[2:])
