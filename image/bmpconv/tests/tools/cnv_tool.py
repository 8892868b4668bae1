#!/usr/bin/python3
"""Fixtures and an independent BMP reader for the bitmap converter's tests.

  make DIR KIND     writes the input file of KIND (see KINDS) into DIR, named
                    KIND and the kind's file ending, and prints its path: made by
                    ImageMagick, netpbm, libtiff's tools and Pillow from three
                    small pictures, or written here from the file formats.
  kinds             the names of KINDS, one a line.
  corpus DIR TARGET the seeds of a fuzz target (probes or convert): every kind,
                    cut copies, and for the probes the Exif bodies alone.
  bench DIR         the benchmark's pages, printed one path a line: a 1728 x 2200
                    fax page coded G4 and uncompressed, a 2000 x 1500 RGB page.
  inspect BMP       the BMP header fields, read from the BMP layout, on one line:
                    width height bits compression xppm yppm colours.
  bits BMP OUT      the pixel indices of a BMP file (one byte each, rows top-down).
  indices IMAGE OUT the samples of a 1-bit image as Pillow reads it (0 or 1, one
                    byte each, rows top-down).
"""
import io
import os
import struct
import subprocess
import sys
import tempfile
import zlib

import numpy as np
from PIL import Image

W, H = 97, 61  # odd sizes: rows of every depth end inside a 32-bit word

# The layer gives the test process TMP and TEMP in their Windows forms; the
# tools here want a folder of this system.
for name in ("TMPDIR", "TMP", "TEMP"):
    os.environ[name] = "/tmp"


def picture_rgb():
    y, x = np.mgrid[0:H, 0:W]
    r = (x * 255 // (W - 1)).astype(np.uint8)
    g = (y * 255 // (H - 1)).astype(np.uint8)
    b = ((x * y) % 256).astype(np.uint8)
    return np.dstack([r, g, b])


def picture_grey():
    y, x = np.mgrid[0:H, 0:W]
    return ((x * 3 + y * 5 + (x * y) // 7) % 256).astype(np.uint8)


def picture_bits():
    """1 for white: an asymmetric pattern, so that every turn shows."""
    y, x = np.mgrid[0:H, 0:W]
    return (((x // 5 + y // 3) % 2 == 0) ^ (x < y // 2) | ((x < 9) & (y < 4))).astype(np.uint8)


def run(*command):
    subprocess.run(list(command), check=True, capture_output=True)


def temp(suffix):
    handle, path = tempfile.mkstemp(suffix=suffix, prefix="cnv_tool_")
    os.close(handle)
    return path


def save_netpbm(kind):
    path = temp({"bits": ".pbm", "grey": ".pgm", "rgb": ".ppm"}[kind])
    if kind == "bits":
        Image.fromarray(picture_bits() * 255).convert("1").save(path)
    elif kind == "grey":
        Image.fromarray(picture_grey(), "L").save(path)
    else:
        Image.fromarray(picture_rgb(), "RGB").save(path)
    return path


def magick(out, kind, *options):
    source = save_netpbm(kind)
    try:
        run("convert", source, *options, out)
    finally:
        os.unlink(source)


def tiffcp(out, base, *options):
    """libtiff's copy of a bilevel (or other) TIFF made by ImageMagick."""
    first = temp(".tif")
    try:
        magick(first, *base)
        run("tiffcp", *options, first, out)
    finally:
        os.unlink(first)


BILEVEL = ("bits", "-type", "bilevel", "-depth", "1", "-compress", "None")


def pnmtotiff(out):
    source = save_netpbm("bits")
    try:
        with open(out, "wb") as f:  # pnmtotiff wants output it can seek in
            subprocess.run(["pnmtotiff", "-miniswhite", source], check=True, stdout=f)
    finally:
        os.unlink(source)


def pillow_mh(out):
    Image.fromarray(picture_bits() * 255).convert("1").save(out, compression="tiff_ccitt")


def tiff_bilevel_samples(out, samples):
    """A little-endian bilevel TIFF whose SamplesPerPixel says samples while
    its strip holds one bit a pixel."""
    pixels = np.packbits(picture_bits(), axis=1).tobytes()
    tags = [(256, 4, W), (257, 4, H), (258, 3, 1), (259, 3, 1), (262, 3, 0), (273, 4, 8), (277, 3, samples),
            (278, 4, H), (279, 4, len(pixels))]
    ifd = struct.pack("<H", len(tags))
    for tag, kind, value in tags:
        packed = struct.pack("<H" if kind == 3 else "<I", value)
        ifd += struct.pack("<HHI", tag, kind, 1) + packed + bytes(4 - len(packed))
    with open(out, "wb") as f:
        f.write(b"II*\0" + struct.pack("<I", 8 + len(pixels)) + pixels + ifd + struct.pack("<I", 0))


def tiff_grey(out, rational=None, unit=None, rationals=None):
    """A little-endian 8-bit grey TIFF written from the TIFF layout, with the
    resolution rationals (numerator, denominator) given."""
    pixels = picture_grey().tobytes()
    tags = {256: (4, [W]), 257: (4, [H]), 258: (3, [8]), 259: (3, [1]), 262: (3, [1]), 273: (4, [8]),
            277: (3, [1]), 278: (4, [H]), 279: (4, [len(pixels)])}
    if unit is not None:
        tags[296] = (3, [unit])
    entries = sorted(tags.items())
    rational_tags = rationals or ({} if rational is None else {282: rational, 283: rational})
    count = len(entries) + len(rational_tags)
    ifd_at = 8 + len(pixels)
    extra_at = ifd_at + 2 + 12 * count + 4
    extra = b""
    fields = []
    for tag, (kind, values) in entries:
        packed = struct.pack("<H" if kind == 3 else "<I", values[0])
        fields.append((tag, struct.pack("<HHI", tag, kind, 1) + packed + bytes(4 - len(packed))))
    for tag, (numerator, denominator) in rational_tags.items():
        fields.append((tag, struct.pack("<HHII", tag, 5, 1, extra_at + len(extra))))
        extra += struct.pack("<II", numerator, denominator)
    ifd = struct.pack("<H", count) + b"".join(f for _, f in sorted(fields))
    with open(out, "wb") as f:
        f.write(b"II*\0" + struct.pack("<I", ifd_at) + pixels + ifd + struct.pack("<I", 0) + extra)


def bmp(out, bits, core=False, inverted_palette=False):
    """A BMP file of 1, 4, 8, 24 or 32 bits with the info (40) or core (12)
    header, written from the BMP layout."""
    if bits == 1:
        index = picture_bits()
        if inverted_palette:
            index = 1 - index
            palette = [(255, 255, 255), (0, 0, 0)]
        else:
            palette = [(0, 0, 0), (255, 255, 255)]
    elif bits in (4, 8):
        n = 1 << bits
        index = (picture_grey() // (256 // n)).astype(np.uint8)
        palette = [(i * 255 // (n - 1), (i * 97) % 256, 255 - i * 255 // (n - 1)) for i in range(n)]
    else:
        index = None
        palette = []
    rows = []
    for y in range(H - 1, -1, -1):
        if bits == 24:
            row = picture_rgb()[y][:, ::-1].tobytes()
        elif bits == 32:
            rgb = picture_rgb()[y][:, ::-1]
            row = np.hstack([rgb, np.zeros((W, 1), np.uint8)]).tobytes()
        else:
            if bits == 1:
                row = np.packbits(index[y]).tobytes()
            elif bits == 4:
                v = list(index[y]) + [0]
                row = bytes((v[i] << 4) | v[i + 1] for i in range(0, W, 2))
            else:
                row = index[y].tobytes()
        rows.append(row + bytes(-len(row) % 4))
    data = b"".join(rows)
    entry = 3 if core else 4
    table = b"".join(bytes([b, g, r] + ([] if core else [0])) for r, g, b in palette)
    if core:
        info = struct.pack("<IHHHH", 12, W, H, 1, bits)
    else:
        info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, bits, 0, len(data), 2835, 3780, len(palette), 0)
    offset = 14 + len(info) + len(table)
    assert len(table) == entry * len(palette)
    with open(out, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + info + table + data)


def rle4(out):
    tools = os.path.join(os.path.dirname(__file__), "../../../interchange/tests/tools")
    base = temp("")
    try:
        run(sys.executable, os.path.join(tools, "rle_tool.py"), "rle4", base, str(W), str(H), "4")
        os.replace(base + ".bmp", out)
    finally:
        for leftover in (base, base + ".raw"):
            if os.path.exists(leftover):
                os.unlink(leftover)


def jpeg_segments(data):
    """The segments of a JPEG file between the start of image and the scan."""
    at, segments = 2, []
    while data[at + 1] != 0xDA:
        length = struct.unpack_from(">H", data, at + 2)[0]
        segments.append(data[at:at + 2 + length])
        at += 2 + length
    return segments, data[at:]


def exif_body(resolution, unit, little=True):
    order = "<" if little else ">"
    entries = [(282, 5, 1, 0), (283, 5, 1, 0)]
    if unit is not None:
        entries.append((296, 3, 1, unit))
    directory_at = 8
    values_at = directory_at + 2 + 12 * len(entries) + 4
    body = (b"II" if little else b"MM") + struct.pack(order + "HI", 42, directory_at)
    body += struct.pack(order + "H", len(entries))
    values = b""
    for tag, kind, count, value in entries:
        if kind == 5:
            body += struct.pack(order + "HHII", tag, kind, count, values_at + len(values))
            values += struct.pack(order + "II", *resolution)
        else:
            body += struct.pack(order + "HHI", tag, kind, count) + struct.pack(order + "HH", value, 0)
    body += struct.pack(order + "I", 0) + values
    return b"Exif\0\0" + body


def jpeg_with_exif(out, resolution, unit, keep_app0):
    first = temp(".jpg")
    try:
        magick(first, "rgb", "-density", "150", "-units", "PixelsPerInch")
        data = open(first, "rb").read()
    finally:
        os.unlink(first)
    segments, rest = jpeg_segments(data)
    app0 = [s for s in segments if s[1] == 0xE0]
    others = [s for s in segments if s[1] not in (0xE0, 0xE1)]
    body = exif_body(resolution, unit)
    app1 = b"\xFF\xE1" + struct.pack(">H", len(body) + 2) + body
    with open(out, "wb") as f:
        f.write(b"\xFF\xD8" + b"".join((app0 if keep_app0 else []) + [app1] + others) + rest)


def png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def png_phys(out, x, y, unit):
    buffer = io.BytesIO()
    Image.fromarray(picture_rgb(), "RGB").save(buffer, format="PNG")
    data = buffer.getvalue()
    ihdr_end = 8 + 25
    with open(out, "wb") as f:
        f.write(data[:ihdr_end] + png_chunk(b"pHYs", struct.pack(">IIB", x, y, unit)) + data[ihdr_end:])


def text(out, content):
    with open(out, "wb") as f:
        f.write(content)


def ppmtopcx(out, kind, *options):
    """netpbm's PCX file of the picture: ppmtopcx picks the planes by the colours."""
    source = save_netpbm(kind)
    ppm = temp(".ppm")
    try:
        run("convert", source, "-colors", "256", ppm) if kind == "grey" else run("convert", source, ppm)
        with open(out, "wb") as f:
            subprocess.run(["ppmtopcx", *options, ppm], check=True, stdout=f, stderr=subprocess.DEVNULL)
    finally:
        os.unlink(source)
        os.unlink(ppm)


def pcx16(out):
    """Sixteen colours: one bit in four planes."""
    ppm = temp(".ppm")
    try:
        magick(ppm, "rgb", "-colors", "16")
        with open(out, "wb") as f:
            subprocess.run(["ppmtopcx", ppm], check=True, stdout=f, stderr=subprocess.DEVNULL)
    finally:
        os.unlink(ppm)


def wbmp(out, width=W, cut=0):
    """The picture as a WBMP file of the format's own layout, its rows cut short when asked."""
    rows = np.packbits(picture_bits(), axis=1).tobytes()
    text(out, (bytes([0, 0, width, H]) + rows)[:len(rows) + 4 - cut])


KINDS = {
    # TIFF: bilevel pages in every coding, both photometric forms, orders and strips
    "tiff_bilevel": lambda o: magick(o, *BILEVEL),
    "tiff_min_is_white": pnmtotiff,
    "tiff_g3": lambda o: tiffcp(o, BILEVEL, "-c", "g3"),
    "tiff_g3_2d_fill": lambda o: tiffcp(o, BILEVEL, "-c", "g3:2d:fill"),
    "tiff_g3_2d": lambda o: tiffcp(o, BILEVEL, "-c", "g3:2d"),
    "tiff_g4": lambda o: tiffcp(o, BILEVEL, "-c", "g4"),
    "tiff_mh": pillow_mh,
    "tiff_packbits": lambda o: tiffcp(o, BILEVEL, "-c", "packbits"),
    "tiff_fill2": lambda o: tiffcp(o, BILEVEL, "-f", "lsb2msb"),
    "tiff_strips": lambda o: tiffcp(o, BILEVEL, "-r", "7"),
    "tiff_big_endian": lambda o: tiffcp(o, BILEVEL, "-B"),
    "tiff_little_endian": lambda o: tiffcp(o, BILEVEL, "-L"),
    "tiff_grey": lambda o: magick(o, "grey", "-depth", "8", "-compress", "None"),
    "tiff_palette": lambda o: magick(o, "rgb", "-colors", "50", "-type", "Palette", "-compress", "None"),
    "tiff_rgb": lambda o: magick(o, "rgb", "-depth", "8", "-compress", "None"),
    "tiff_rgb_strips_be": lambda o: tiffcp(o, ("rgb", "-depth", "8", "-compress", "None"), "-B", "-r", "5"),
    "tiff_lzw": lambda o: tiffcp(o, ("grey", "-depth", "8", "-compress", "None"), "-c", "lzw"),
    "tiff_grey16": lambda o: magick(o, "grey", "-depth", "16", "-compress", "None"),
    "tiff_grey16_be": lambda o: tiffcp(o, ("grey", "-depth", "16", "-compress", "None"), "-B"),
    # TIFF resolutions
    "tiff_300_inch": lambda o: tiff_grey(o, (300, 1), 2),
    "tiff_118_cm": lambda o: tiff_grey(o, (118, 1), 3),
    "tiff_zero_denominator": lambda o: tiff_grey(o, (300, 0), 2),
    "tiff_no_resolution": lambda o: tiff_grey(o),
    "tiff_trap": lambda o: tiff_grey(o, (0x80000000, 0xFFFFFFFF), 2),
    "tiff_xy": lambda o: tiff_grey(o, None, 2, {282: (300, 1), 283: (150, 1)}),
    "tiff_bilevel_3_samples": lambda o: tiff_bilevel_samples(o, 3),  # refused
    # BMP: every depth with the 40-byte header, ImageMagick's 124-byte header, a core header
    # (refused), run lengths from ImageMagick and from the format
    "bmp1": lambda o: bmp(o, 1),
    "bmp1_white_first": lambda o: bmp(o, 1, inverted_palette=True),
    "bmp4": lambda o: bmp(o, 4),
    "bmp8": lambda o: bmp(o, 8),
    "bmp24": lambda o: bmp(o, 24),
    "bmp24_core": lambda o: bmp(o, 24, core=True),
    "bmp32": lambda o: bmp(o, 32),
    "bmp24_v5": lambda o: magick(o, "rgb", "-depth", "8"),  # ImageMagick's 124-byte header
    "bmp8_v5": lambda o: magick(o, "grey", "-type", "Palette"),
    "bmp_rle8": lambda o: magick("BMP3:" + o, "grey", "-colors", "60", "-type", "Palette", "-compress", "RLE"),
    "bmp_rle4": rle4,
    # JPEG and PNG resolutions
    "jpeg_inch": lambda o: magick(o, "rgb", "-density", "300", "-units", "PixelsPerInch"),
    "jpeg_cm": lambda o: magick(o, "rgb", "-density", "118", "-units", "PixelsPerCentimeter"),
    "jpeg_undefined": lambda o: magick(o, "rgb", "-density", "300", "-units", "Undefined"),
    "jpeg_exif_inch": lambda o: jpeg_with_exif(o, (72, 1), 2, False),
    "jpeg_exif_no_unit": lambda o: jpeg_with_exif(o, (96, 1), None, False),
    "jpeg_exif_cm": lambda o: jpeg_with_exif(o, (118, 1), 3, False),
    "jpeg_app0_then_exif": lambda o: jpeg_with_exif(o, (72, 1), 2, True),
    "png_pillow_72": lambda o: Image.fromarray(picture_rgb(), "RGB").save(o, dpi=(72, 72)),
    "png_2835": lambda o: png_phys(o, 2835, 2835, 1),
    "png_unit0": lambda o: png_phys(o, 2835, 2835, 0),
    "png_none": lambda o: Image.fromarray(picture_rgb(), "RGB").save(o),
    # PCX: netpbm's bilevel, sixteen-colour planar, 256-colour and 24-bit files
    "pcx1": lambda o: ppmtopcx(o, "bits"),
    "pcx4": pcx16,
    "pcx8": lambda o: ppmtopcx(o, "grey", "-8bit"),
    "pcx24": lambda o: ppmtopcx(o, "rgb", "-24bit"),
    "pcx_magick": lambda o: magick(o, "rgb", "-type", "TrueColor"),  # 0 dots per inch in its header
    # WBMP: ImageMagick's file and the format's own layout (detection finds no format in either)
    "wbmp_magick": lambda o: magick(o, "bits", "-type", "Bilevel"),
    # refusals
    "gif": lambda o: magick(o, "rgb", "-colors", "16"),
    "text": lambda o: text(o, b"Not an image at all, only words.\n" * 4),
    "8bps": lambda o: text(o, b"8BPS\0\1" + bytes(40)),
    "wbmp": wbmp,
    "wbmp_cut": lambda o: wbmp(o, cut=1),
    "wbmp_zero_width": lambda o: wbmp(o, width=0),
}


# File endings by the kind's first word (ImageMagick and Pillow choose the
# format by the ending).
ENDINGS = {"tiff": ".tif", "bmp1": ".bmp", "bmp4": ".bmp", "bmp8": ".bmp", "bmp24": ".bmp", "bmp32": ".bmp",
           "bmp": ".bmp", "jpeg": ".jpg", "png": ".png", "gif": ".gif", "text": ".txt", "8bps": ".psd",
           "wbmp": ".wbmp", "pcx": ".pcx", "pcx1": ".pcx", "pcx4": ".pcx", "pcx8": ".pcx", "pcx24": ".pcx"}


def inspect(path):
    b = open(path, "rb").read()
    (header,) = struct.unpack_from("<I", b, 14)
    assert b[:2] == b"BM" and header == 40, "a BMP file with the info header expected"
    _, width, height, _, bits, compression, _, xres, yres, used, _ = struct.unpack_from("<IiiHHIIiiII", b, 14)
    colours = used or (1 << bits if bits <= 8 else 0)
    print(width, height, bits, compression, xres, yres, colours)


def bits(path, out):
    b = open(path, "rb").read()
    offset = struct.unpack_from("<I", b, 10)[0]
    _, width, height, _, depth, compression = struct.unpack_from("<IiiHHI", b, 14)
    assert compression == 0 and depth in (1, 4, 8)
    stride = (width * depth + 31) // 32 * 4
    result = bytearray()
    for y in range(abs(height)):
        row = b[offset + (height - 1 - y if height > 0 else y) * stride:][:stride]
        values = np.unpackbits(np.frombuffer(row, np.uint8))
        if depth == 1:
            result += bytes(values[:width])
        elif depth == 4:
            result += bytes(np.frombuffer(row, np.uint8).repeat(2)[:width] >> np.tile([4, 0], width)[:width] & 15)
        else:
            result += row[:width]
    open(out, "wb").write(bytes(result))


def indices(path, out):
    im = Image.open(path)
    open(out, "wb").write((np.asarray(im.convert("1"), dtype=np.uint8) > 0).astype(np.uint8).tobytes())


def bench(folder):
    page = os.path.join(folder, "bench_page.tif")
    run("convert", "-size", "1728x2200", "-seed", "3", "plasma:", "-colorspace", "gray", "-threshold", "50%",
        "-type", "bilevel", "-depth", "1", "-compress", "None", page)
    fax = os.path.join(folder, "bench_g4.tif")
    run("tiffcp", "-c", "g4", page, fax)
    rgb = os.path.join(folder, "bench_rgb.tif")
    run("convert", "-size", "2000x1500", "-seed", "4", "plasma:", "-depth", "8", "-type", "TrueColor",
        "-compress", "None", rgb)
    print("\n".join([fax, page, rgb]))


def corpus(folder, target):
    made = [os.path.basename(kind_path(folder, kind)) for kind in KINDS]
    for kind in KINDS:
        KINDS[kind](kind_path(folder, kind))
    for name in made[::3]:  # cut copies
        data = open(os.path.join(folder, name), "rb").read()
        open(os.path.join(folder, "cut_" + name), "wb").write(data[:len(data) // 2])
    if target == "probes":
        for unit in (2, 3, None):
            for little in (True, False):
                body = exif_body((72, 1), unit, little)[6:]
                open(os.path.join(folder, "exif_%s_%s" % (unit, little)), "wb").write(body)


def kind_path(folder, kind):
    return os.path.join(folder, kind + ENDINGS.get(kind.split("_")[0], ""))


def main():
    command = sys.argv[1]
    if command == "make":
        kind = sys.argv[3]
        path = kind_path(sys.argv[2], kind)
        KINDS[kind](path)
        print(path)
    elif command == "bench":
        bench(sys.argv[2])
    elif command == "corpus":
        corpus(sys.argv[2], sys.argv[3])
    elif command == "kinds":
        print("\n".join(KINDS))
    elif command == "inspect":
        inspect(sys.argv[2])
    elif command == "bits":
        bits(sys.argv[2], sys.argv[3])
    elif command == "indices":
        indices(sys.argv[2], sys.argv[3])
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main()
