#!/usr/bin/python3
"""PNG fixtures and independent decoders for the image library's PNG and deflate tests.

  pillow OUT KIND         a PNG file that Pillow writes (see PILLOW).
  pixels PNG OUT          Pillow's decoding of PNG in the library's layout, one byte
                          per sample, bands as planes (bilevel 0 or 1, palette
                          images their indices); OUT.pal the palette as red,
                          green, blue planes; OUT.info: mode, then the tRNS
                          value Pillow reports, if any.
  made OUT KIND           a PNG file written from the PNG layout with zlib and struct
                          (see MADE), good or damaged.
  unfilter STREAM W H DEPTH CHANNELS INTERLACED OUT
                          inflates STREAM (a zlib stream of PNG-filtered rows) and
                          undoes the five filters with numpy: OUT.rows the packed
                          rows of every pass, OUT.filters their filter types.
"""
import struct
import sys
import zlib

import numpy as np
from PIL import Image, PngImagePlugin


def pattern(w, h, modulo=256, seed=0):
    y, x = np.mgrid[0:h, 0:w]
    return ((x * 37 + y * 11 + seed * 53) % modulo).astype(np.uint8)


def palette_image(w, h, colours):
    im = Image.fromarray(pattern(w, h, colours), "P")
    pal = []
    for i in range(colours):
        pal += [(i * 67) % 256, (i * 29 + 5) % 256, (255 - i * 13) % 256]
    im.putpalette(pal)
    return im


def rgb_image(w, h):
    return Image.fromarray(np.dstack([pattern(w, h), pattern(w, h, seed=1), pattern(w, h, seed=2)]), "RGB")


def with_copyright(path, im):
    info = PngImagePlugin.PngInfo()
    info.add_text("Copyright", "Forms & Co. 2026")
    info.add_text("Author", "not kept")
    im.save(path, "PNG", pnginfo=info)


PILLOW = {
    "bilevel": lambda p: Image.fromarray(pattern(13, 7, 2) * 255, "L").convert("1").save(p, "PNG"),
    "palette4": lambda p: palette_image(11, 6, 16).save(p, "PNG"),
    "palette8": lambda p: palette_image(17, 9, 200).save(p, "PNG"),
    "palette3": lambda p: palette_image(9, 5, 3).save(p, "PNG"),  # written at depth 2
    "palette_trns": lambda p: palette_image(10, 4, 20).save(p, "PNG", transparency=bytes([0, 128, 255, 7])),
    "grey_trns": lambda p: Image.fromarray(pattern(9, 4), "L").save(p, "PNG", transparency=37),
    "rgb_trns": lambda p: rgb_image(9, 4).save(p, "PNG", transparency=(37, 11, 200)),
    "rgb_copyright": lambda p: with_copyright(p, rgb_image(6, 3)),
    "rgba": lambda p: Image.fromarray(np.dstack([pattern(8, 5), pattern(8, 5, seed=1), pattern(8, 5, seed=2),
                                                 pattern(8, 5, seed=3)]), "RGBA").save(p, "PNG"),
}


def pixels(path, out):
    im = Image.open(path)
    im.load()
    info = [im.mode]
    if "transparency" in im.info:
        t = im.info["transparency"]
        info.append(" ".join(str(v) for v in (t if isinstance(t, (tuple, bytes)) else [t])))
    a = np.asarray(im)
    if im.mode == "1":
        a = a.astype(np.uint8)
    if a.ndim == 3:
        a = a.transpose(2, 0, 1)
    open(out, "wb").write(np.ascontiguousarray(a, dtype=np.uint8).tobytes())
    if im.mode == "P":
        pal = np.frombuffer(bytes(im.palette.palette), dtype=np.uint8).reshape(-1, 3)
        open(out + ".pal", "wb").write(np.ascontiguousarray(pal.T).tobytes())
    open(out + ".info", "w").write("\n".join(info) + "\n")


def chunk(kind, data, crc=None):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) if crc is None else crc)


def ihdr(w, h, depth, colour, interlace=0):
    return chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, colour, 0, 0, interlace))


SIGNATURE = b"\x89PNG\r\n\x1a\n"


def grey_rows(w, h):
    return b"".join(b"\0" + bytes(pattern(w, h)[y]) for y in range(h))


def grey_png(before_idat=b"", after_idat=b"", w=4, h=3, iend=None):
    return (SIGNATURE + ihdr(w, h, 8, 0) + before_idat + chunk(b"IDAT", zlib.compress(grey_rows(w, h))) + after_idat
            + (chunk(b"IEND", b"") if iend is None else iend))


def split_idat():
    data = zlib.compress(grey_rows(4, 3))
    return (SIGNATURE + ihdr(4, 3, 8, 0) + chunk(b"IDAT", data[:5]) + chunk(b"teXt", b"x") + chunk(b"IDAT", data[5:])
            + chunk(b"IEND", b""))


def two_idat():
    data = zlib.compress(grey_rows(4, 3))
    return SIGNATURE + ihdr(4, 3, 8, 0) + chunk(b"IDAT", data[:5]) + chunk(b"IDAT", data[5:]) + chunk(b"IEND", b"")


def palette4_depth8():
    rows = b"".join(b"\0" + bytes([(x + y) % 4 for x in range(5)]) for y in range(2))
    plte = bytes([10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120])
    return (SIGNATURE + ihdr(5, 2, 8, 3) + chunk(b"PLTE", plte) + chunk(b"IDAT", zlib.compress(rows))
            + chunk(b"IEND", b""))


def grey2():
    rows = b"".join(b"\0" + bytes([0x1B]) for _ in range(2))
    return SIGNATURE + ihdr(4, 2, 2, 0) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def bad_length(length):
    good = grey_png()
    head = SIGNATURE + ihdr(4, 3, 8, 0)
    return head + struct.pack(">I", length) + b"zzZz" + good[len(head):]


MADE = {
    "good": lambda: grey_png(),
    "unknown_letters": lambda: grey_png(before_idat=chunk(b"zoNk", b"skipped")),
    "bad_iend_crc": lambda: grey_png(iend=chunk(b"IEND", b"", crc=1)),
    "bad_unknown_crc": lambda: grey_png(before_idat=chunk(b"zoNk", b"skipped", crc=7)),
    "digit_type": lambda: grey_png(before_idat=chunk(b"zo9k", b"")),
    "split_idat": split_idat,
    "two_idat": two_idat,
    "palette4_depth8": palette4_depth8,
    "copyright9": lambda: grey_png(before_idat=chunk(b"tEXt", b"Copyright")),
    "copyright_empty": lambda: grey_png(before_idat=chunk(b"tEXt", b"Copyright\0")),
    "grey2": grey2,
    "no_iend": lambda: grey_png(iend=b""),
    "length_past_end": lambda: bad_length(0x10000),
    "length_wraps": lambda: bad_length(0xFFFFFFF0),
    "length_top": lambda: bad_length(0x7FFFFFFF),
    "idat_before_ihdr": lambda: SIGNATURE + chunk(b"IDAT", b"x") + ihdr(4, 3, 8, 0) + chunk(b"IEND", b""),
    "grey_alpha": lambda: SIGNATURE + ihdr(2, 2, 8, 4) + chunk(b"IDAT", zlib.compress(bytes(10))) + chunk(b"IEND", b""),
    "bad_signature": lambda: b"\x89PNX" + grey_png()[4:],
    # 900 MB of rows from a stream of a few bytes
    "bomb": lambda: (SIGNATURE + ihdr(30000, 30000, 8, 0) + chunk(b"IDAT", zlib.compress(bytes(30001) * 3))
                     + chunk(b"IEND", b"")),
}


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return np.where((pa <= pb) & (pa <= pc), a, np.where(pb <= pc, b, c))


def unfilter_rows(data, pos, width, rows, depth, channels, out_rows, out_filters):
    bpp = max(1, depth * channels // 8)
    n = (width * depth * channels + 7) // 8
    prior = np.zeros(n, dtype=np.int64)
    for _ in range(rows):
        kind = data[pos]
        x = np.frombuffer(data[pos + 1:pos + 1 + n], dtype=np.uint8).astype(np.int64)
        pos += 1 + n
        raw = np.zeros(n, dtype=np.int64)
        if kind in (0, 2):
            raw = (x + (prior if kind == 2 else 0)) % 256
        else:  # the left neighbours make these sequential, a byte at a time
            for i in range(n):
                a = raw[i - bpp] if i >= bpp else 0
                c = prior[i - bpp] if i >= bpp else 0
                if kind == 1:
                    raw[i] = (x[i] + a) % 256
                elif kind == 3:
                    raw[i] = (x[i] + (a + prior[i]) // 2) % 256
                elif kind == 4:
                    raw[i] = (x[i] + int(paeth(np.int64(a), prior[i], np.int64(c)))) % 256
                else:
                    raise SystemExit("filter type %d" % kind)
        out_rows.append(raw.astype(np.uint8).tobytes())
        out_filters.append(kind)
        prior = raw
    return pos


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def unfilter(stream, w, h, depth, channels, interlaced, out):
    data = zlib.decompress(open(stream, "rb").read())
    rows, filters = [], []
    pos = 0
    if interlaced:
        for x0, y0, dx, dy in ADAM7:
            pw, ph = max(0, (w - x0 + dx - 1) // dx), max(0, (h - y0 + dy - 1) // dy)
            if pw and ph:
                pos = unfilter_rows(data, pos, pw, ph, depth, channels, rows, filters)
    else:
        pos = unfilter_rows(data, pos, w, h, depth, channels, rows, filters)
    if pos != len(data):
        raise SystemExit("%d bytes after the rows" % (len(data) - pos))
    open(out + ".rows", "wb").write(b"".join(rows))
    open(out + ".filters", "w").write(" ".join(str(f) for f in filters) + "\n")


def main():
    command = sys.argv[1]
    if command == "pillow":
        PILLOW[sys.argv[3]](sys.argv[2])
    elif command == "pixels":
        pixels(sys.argv[2], sys.argv[3])
    elif command == "made":
        open(sys.argv[2], "wb").write(MADE[sys.argv[3]]())
    elif command == "unfilter":
        unfilter(sys.argv[2], *(int(v) for v in sys.argv[3:8]), sys.argv[8])
    else:
        raise SystemExit("unknown command " + command)


if __name__ == "__main__":
    main()
