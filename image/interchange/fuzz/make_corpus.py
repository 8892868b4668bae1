#!/usr/bin/python3
"""Makes the seeds of the PNG and JFIF fuzz targets at test time.

  make_corpus.py png DIR    PNG files of Pillow and of the PNG-layout generator,
                            good and damaged, one interlaced
  make_corpus.py jfif DIR   JPEG files of Pillow (baseline, progressive, grey,
                            subsampled, four components) and cut ones
  make_corpus.py raster DIR PCX and GIF files of Pillow (bilevel, grey, palette, colour), WBMP
                            files, cut ones, and raw PCX run-length streams (four
                            bytes of shape, then the stream; see raster_fuzz.cpp)
"""
import io
import os
import sys
import zlib

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "tools"))
import png_tool  # noqa: E402


def adam7_png(w, h):
    """An interlaced 8-bit grey file, every pass row Sub-filtered."""
    image = png_tool.pattern(w, h)
    raw = b""
    for x0, y0, dx, dy in png_tool.ADAM7:
        sub = image[y0::dy, x0::dx]
        if sub.size == 0:
            continue
        for row in sub:
            r = row.astype(np.int64)
            raw += b"\1" + bytes(((r - np.concatenate([[0], r[:-1]])) % 256).astype(np.uint8))
    return (png_tool.SIGNATURE + png_tool.ihdr(w, h, 8, 0, 1) + png_tool.chunk(b"IDAT", zlib.compress(raw))
            + png_tool.chunk(b"IEND", b""))


def png_corpus(folder):
    for kind, make in png_tool.PILLOW.items():
        make(os.path.join(folder, "pillow_" + kind + ".png"))
    for kind, make in png_tool.MADE.items():
        open(os.path.join(folder, "made_" + kind + ".png"), "wb").write(make())
    open(os.path.join(folder, "adam7.png"), "wb").write(adam7_png(11, 9))


def jpeg_bytes(im, **options):
    out = io.BytesIO()
    im.save(out, "JPEG", **options)
    return out.getvalue()


def jfif_corpus(folder):
    rgb = png_tool.rgb_image(21, 13)
    files = {
        "baseline": jpeg_bytes(rgb, quality=80),
        "progressive": jpeg_bytes(rgb, progressive=True),
        "grey": jpeg_bytes(rgb.convert("L")),
        "sample444": jpeg_bytes(rgb, subsampling=0),
        "sample422": jpeg_bytes(rgb, subsampling=1),
        "cmyk": jpeg_bytes(rgb.convert("CMYK")),
    }
    files["cut_scan"] = files["baseline"][: len(files["baseline"]) * 2 // 3]
    files["cut_header"] = files["baseline"][:100]
    for name, data in files.items():
        open(os.path.join(folder, name + ".jpg"), "wb").write(data)


def wbmp_bytes(w, h):
    rows = np.packbits(png_tool.pattern(w, h) > 127, axis=1).tobytes()

    def integer(v):
        out = [v & 0x7F]
        while v > 0x7F:
            v >>= 7
            out.insert(0, 0x80 | (v & 0x7F))
        return bytes(out)

    return b"\0\0" + integer(w) + integer(h) + rows


def raster_corpus(folder):
    rgb = png_tool.rgb_image(21, 13)
    files = {}
    for mode in ("1", "L", "P", "RGB"):
        out = io.BytesIO()
        (rgb.convert(mode) if mode != "P" else rgb.quantize(40)).save(out, "PCX")
        files["pillow_" + mode + ".pcx"] = out.getvalue()
    files["cut.pcx"] = files["pillow_RGB.pcx"][:200]
    for name, im, options in (("palette", rgb.quantize(40), {}), ("interlaced", rgb.quantize(200), {"interlace": True}),
                              ("transparent", rgb.quantize(16), {"transparency": 3})):
        out = io.BytesIO()
        im.save(out, "GIF", **options)
        files[name + ".gif"] = out.getvalue()
    files["cut.gif"] = files["palette.gif"][: len(files["palette.gif"]) // 2]
    files["small.wbmp"] = wbmp_bytes(13, 7)
    files["wide.wbmp"] = wbmp_bytes(200, 3)
    files["cut.wbmp"] = files["wide.wbmp"][:40]
    # Width 0 and some hundred million rows: refused at once.
    files["width0_many_rows.wbmp"] = b"\0\0\0" + bytes([0xC1, 0xC7, 0xEA, 0x4C])
    files["width0_rows_and_data.wbmp"] = b"\0\0\0" + bytes([0xFE, 0xF0, 0xF5, 0x6F, 0x01, 0x00])
    # Raw streams: kind, width, height, bytePerLine, then the coded bytes.
    files["raw_bilevel.bin"] = bytes([0, 20, 2, 4, 0xC8, 0x5A])
    files["raw_planar.bin"] = bytes([1, 9, 1, 2, 0, 0x80, 0xC2, 0x80, 0, 0x80, 0xC1, 0xC5])
    files["raw_bytes.bin"] = bytes([2, 5, 3, 6, 0xFF, 7])
    files["raw_bgr.bin"] = bytes([7, 2, 2, 2]) + bytes(range(12))
    for name, data in files.items():
        open(os.path.join(folder, name), "wb").write(data)


def main():
    os.makedirs(sys.argv[2], exist_ok=True)
    {"png": png_corpus, "jfif": jfif_corpus, "raster": raster_corpus}[sys.argv[1]](sys.argv[2])


if __name__ == "__main__":
    main()
