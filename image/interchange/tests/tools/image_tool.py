#!/usr/bin/python3
"""Fixtures and independent readers for the image library's interchange tests.

  decode IMAGE OUT        Pillow's decoding of IMAGE (any format Pillow reads):
                          OUT.rgb  the red, green and blue planes, rows top-down;
                          OUT.idx  the palette indices (palette images only);
                          OUT.pal  the palette as red, green, blue planes (ditto).
  inspect BMP             the header fields, read from the BMP layout, on one line.
  make16 OUT W H          a 16-bit (5-5-5) BMP file of a fixed pattern.
  makergba OUT W H        a 32-bit BMP file from Pillow (RGBA).
  makedib OUT W H         an 8-bit bitmap without its file header (colours used 0).
  edge OUT KIND           one damaged or unusual BMP file (see EDGES).
  edges                   the names of EDGES.
  tiff OUT KIND           one small TIFF file of TIFFS, written from the TIFF layout.
  packbits MODE W H OUT   an image of Pillow's MODE (1, L, RGB) coded by libtiff's
                          PackBits: OUT.pb the strips back to back, OUT.raw the samples
                          (one byte per pixel, bands as planes).
  unpack STREAM MODE W H OUT  libtiff's decoding of a PackBits stream wrapped in a
                          one-strip TIFF file: OUT.raw as above.
"""
import struct
import sys

import numpy as np
from PIL import Image


def decode(path, out):
    im = Image.open(path)
    im.load()
    rgb = np.asarray(im.convert("RGB"), dtype=np.uint8)
    with open(out + ".rgb", "wb") as f:
        f.write(np.ascontiguousarray(rgb.transpose(2, 0, 1)).tobytes())
    if im.mode == "P":
        with open(out + ".idx", "wb") as f:
            f.write(np.asarray(im, dtype=np.uint8).tobytes())
        pal = np.frombuffer(bytes(im.getpalette()), dtype=np.uint8).reshape(-1, 3)
        with open(out + ".pal", "wb") as f:
            f.write(np.ascontiguousarray(pal.T).tobytes())


def inspect(path):
    b = open(path, "rb").read()
    sig, file_size, _, _, offset = struct.unpack_from("<2sIHHI", b, 0)
    (header, width, height, planes, bits, compression, image_size, xres, yres, used,
     important) = struct.unpack_from("<IiiHHIIiiII", b, 14)
    stride = ((width * bits + 31) // 32) * 4
    print(len(b), file_size, offset, header, width, height, planes, bits, compression, image_size,
          xres, yres, used, important, stride)


def pattern(w, h):
    y, x = np.mgrid[0:h, 0:w]
    r = (x * 37 + y * 11) % 256
    g = (x * 5 + y * 53) % 256
    b = (x * 91 + y * 7 + 13) % 256
    return r.astype(np.uint8), g.astype(np.uint8), b.astype(np.uint8)


def bmp_file(info, palette, pixels):
    body = info + palette
    return b"BM" + struct.pack("<IHHI", 14 + len(body) + len(pixels), 0, 0, 14 + len(body)) + body + pixels


def patched(data, offset, value):
    return data[:offset] + struct.pack("<I", value) + data[offset + 4:]


def info_header(w, h, bits, compression=0, image_size=0, used=0, size=40, xres=2835, yres=2835):
    return struct.pack("<IiiHHIIiiII", size, w, h, 1, bits, compression, image_size, xres, yres, used, used)


def make16(out, w, h):
    r, g, b = pattern(w, h)
    stride = (2 * w + 3) // 4 * 4
    rows = b""
    for y in range(h - 1, -1, -1):
        words = ((r[y] >> 3).astype(np.uint16) << 10) | ((g[y] >> 3).astype(np.uint16) << 5) | (b[y] >> 3)
        row = words.astype("<u2").tobytes()
        rows += row + b"\0" * (stride - len(row))
    open(out, "wb").write(bmp_file(info_header(w, h, 16), b"", rows))


def makergba(out, w, h):
    r, g, b = pattern(w, h)
    a = np.full_like(r, 200)
    Image.fromarray(np.dstack([r, g, b, a]), "RGBA").save(out, "BMP")


def indexed_rows(w, h, bits):
    stride = ((w * bits + 31) // 32) * 4
    rows = b""
    for y in range(h - 1, -1, -1):
        idx = [((x * 3 + y * 5) % (1 << bits)) for x in range(w)]
        if bits == 8:
            row = bytes(idx)
        else:
            row = bytes((idx[i] << 4) | (idx[i + 1] if i + 1 < w else 0) for i in range(0, w, 2))
        rows += row + b"\0" * (stride - len(row))
    return rows


def grey_palette(n):
    return b"".join(bytes((i * 255 // max(n - 1, 1),) * 3 + (0,)) for i in range(n))


def makedib(out, w, h):
    open(out, "wb").write(info_header(w, h, 8) + grey_palette(256) + indexed_rows(w, h, 8))


EDGES = {
    # name: bytes of the file
    "one24": lambda: bmp_file(info_header(1, 1, 24), b"", bytes([10, 20, 30, 0])),
    "topdown": lambda: bmp_file(info_header(2, -2, 24), b"", bytes(16)),
    "used0": lambda: bmp_file(info_header(3, 2, 4, used=0), grey_palette(16), indexed_rows(3, 2, 4)),
    "used3": lambda: bmp_file(info_header(3, 2, 4, used=3), grey_palette(3), indexed_rows(3, 2, 4)),
    "used300": lambda: bmp_file(info_header(3, 2, 8, used=300), grey_palette(256) + bytes(44 * 4),
                                indexed_rows(3, 2, 8)),
    "rle8": lambda: bmp_file(info_header(4, 2, 8, compression=1, image_size=0, used=2), grey_palette(2),
                             bytes([4, 1, 0, 0, 4, 0, 0, 1])),
    "rgba32": lambda: bmp_file(info_header(2, 1, 32), b"", bytes([1, 2, 3, 4, 5, 6, 7, 8])),
    "core": lambda: b"BM" + struct.pack("<IHHI", 26 + 6 + 4, 0, 0, 32) + struct.pack("<IHHHH", 12, 1, 1, 1, 24)
                    + bytes(64),
    "cut_header": lambda: bmp_file(info_header(2, 2, 24), b"", bytes(16))[:40],
    "cut_palette": lambda: bmp_file(info_header(2, 2, 8), grey_palette(256), bytes(8))[:300],
    "cut_pixels": lambda: bmp_file(info_header(20, 20, 24), b"", bytes(60 * 20))[:500],
    "huge_width": lambda: bmp_file(info_header(0x7FFFFFF0, 2, 32), b"", bytes(64)),
    "huge_height": lambda: bmp_file(info_header(4, 0x7FFFFFF0, 8, used=1), grey_palette(1), bytes(64)),
    "huge_header": lambda: bmp_file(info_header(2, 2, 8, size=0x7FFFFFF0), b"", bytes(8)),
    "bad_depth": lambda: bmp_file(info_header(2, 2, 7), b"", bytes(8)),
    "bad_pairing": lambda: bmp_file(info_header(2, 2, 24, compression=1), b"", bytes(16)),
    "rle_past_end": lambda: bmp_file(info_header(4, 2, 8, compression=1, image_size=5000, used=2),
                                     grey_palette(2), bytes(8)),
    "offset_past_end": lambda: patched(bmp_file(info_header(2, 2, 24), b"", bytes(16)), 10, 0x7FFFFF00),
}


def samples(im):
    a = np.asarray(im, dtype=np.uint8)
    if im.mode == "1":
        a = (a != 0).astype(np.uint8)
    if a.ndim == 3:
        a = a.transpose(2, 0, 1)
    return np.ascontiguousarray(a).tobytes()


def packbits(mode, w, h, out):
    rng = np.random.default_rng(w * 1000 + h)
    bands = 3 if mode == "RGB" else 1
    # Runs and noise, so that both kinds of PackBits records occur.
    base = rng.integers(0, 256, size=(h, w, bands), dtype=np.uint8)
    base[:, : w // 2] = base[:, :1]
    arr = base[:, :, 0] if bands == 1 else base
    im = Image.fromarray(arr, "L" if bands == 1 else "RGB")
    if mode == "1":
        im = im.point(lambda v: 255 if v > 127 else 0).convert("1")
    path = out + ".tif"
    im.save(path, compression="packbits")
    tif = Image.open(path)
    data = open(path, "rb").read()
    stream = b"".join(data[o:o + n] for o, n in zip(tif.tag_v2[273], tif.tag_v2[279]))
    open(out + ".pb", "wb").write(stream)
    open(out + ".raw", "wb").write(samples(Image.open(path)))


def unpack(stream_path, mode, w, h, out):
    stream = open(stream_path, "rb").read()
    bands = 3 if mode == "RGB" else 1
    bits = 1 if mode == "1" else 8
    tags = [(256, 4, w), (257, 4, h), (258, 3, bits), (259, 3, 32773), (262, 3, 2 if bands == 3 else 1),
            (273, 4, 8), (277, 3, bands), (278, 4, h), (279, 4, len(stream)), (284, 3, 1)]
    ifd = struct.pack("<H", len(tags)) + b"".join(
        struct.pack("<HHII", tag, kind, 1, value) if kind == 4 else struct.pack("<HHIHH", tag, kind, 1, value, 0)
        for tag, kind, value in tags) + struct.pack("<I", 0)
    header = b"II*\0" + struct.pack("<I", 8 + len(stream))
    path = out + ".tif"
    open(path, "wb").write(header + stream + ifd)
    open(out + ".raw", "wb").write(samples(Image.open(path)))


def tiff_file(width, height, strips, tags, bits=8, compression=1):
    """A little-endian TIFF file: strips (bytes each), then one directory of
    the standard tags and the extra ones (tag: (type, values)); None drops
    a standard tag."""
    data = b"".join(strips)
    offsets, at = [], 8
    for strip in strips:
        offsets.append(at)
        at += len(strip)
    standard = {256: (4, [width]), 257: (4, [height]), 258: (3, [bits]), 259: (3, [compression]),
                262: (3, [1]), 273: (4, offsets), 277: (3, [1]), 278: (4, [max(1, -(-height // len(strips)))]),
                279: (4, [len(x) for x in strips])}
    standard.update(tags)
    entries = sorted((t, v) for t, v in standard.items() if v is not None)
    ifd_at = 8 + len(data)
    extra_at = ifd_at + 2 + 12 * len(entries) + 4
    ifd, extra = struct.pack("<H", len(entries)), b""
    for tag, (kind, values) in entries:
        packed = b"".join(struct.pack("<H" if kind == 3 else "<I", v) for v in values)
        if len(packed) <= 4:
            field = packed + bytes(4 - len(packed))
        else:
            field = struct.pack("<I", extra_at + len(extra))
            extra += packed
        ifd += struct.pack("<HHI", tag, kind, len(values)) + field
    return b"II*\0" + struct.pack("<I", ifd_at) + data + ifd + struct.pack("<I", 0) + extra


TIFFS = {
    "fax_t4_options5": lambda: tiff_file(8, 2, [bytes(4)], {292: (4, [5]), 266: (3, [1])}, bits=1, compression=3),
    "plain_without_counts": lambda: tiff_file(4, 2, [bytes([1, 2, 3, 4, 5, 6, 7, 8])], {279: None}),
    "coded_without_counts": lambda: tiff_file(4, 2, [bytes(8)], {279: None}, compression=32773),
    "counts_one_more": lambda: tiff_file(2, 4, [bytes([1, 2]), bytes([3, 4]), bytes([5, 6]), bytes([7, 8])],
                                         {273: (4, [8, 10, 12, 14, 16]), 279: (4, [2, 2, 2, 2, 0]), 278: (4, [1])}),
    "counts_disagree": lambda: tiff_file(2, 4, [bytes(4), bytes(4)], {279: (4, [4, 4, 4])}),
    "orientation6": lambda: tiff_file(2, 1, [bytes([1, 2])], {274: (3, [6])}),
    "nibbles_fill2": lambda: tiff_file(2, 1, [bytes([0x12])], {266: (3, [2])}, bits=4),
    "rows_per_strip0": lambda: tiff_file(2, 2, [bytes(4)], {278: (4, [0])}),
    "compression6": lambda: tiff_file(2, 2, [bytes(4)], {}, compression=6),
    "photometric7": lambda: tiff_file(2, 2, [bytes(4)], {262: (3, [7])}),
    "planar2": lambda: tiff_file(2, 2, [bytes(4)], {284: (3, [2])}),
    "wrong_type": lambda: tiff_file(2, 2, [bytes(4)], {259: (4, [1])}),
    "samples2": lambda: tiff_file(2, 2, [bytes(8)], {277: (3, [2])}),
    "g4_two_strips": lambda: tiff_file(8, 4, [bytes([1, 2, 3]), bytes([4, 5])], {}, bits=1, compression=4),
    "strip_past_end": lambda: tiff_file(4, 2, [bytes(8)], {273: (4, [100000])}),
}


def main():
    command = sys.argv[1]
    if command == "decode":
        decode(sys.argv[2], sys.argv[3])
    elif command == "inspect":
        inspect(sys.argv[2])
    elif command == "edge":
        open(sys.argv[2], "wb").write(EDGES[sys.argv[3]]())
    elif command == "edges":
        print(" ".join(EDGES))
    elif command == "tiff":
        open(sys.argv[2], "wb").write(TIFFS[sys.argv[3]]())
    elif command == "packbits":
        packbits(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5])
    elif command == "unpack":
        unpack(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]), sys.argv[6])
    else:
        {"make16": make16, "makergba": makergba, "makedib": makedib}[command](
            sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))


if __name__ == "__main__":
    main()
