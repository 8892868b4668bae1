#!/usr/bin/python3
"""Page-image streams (format 216), made from their layout.

  page_stream_gen.py OUT [options] PAGE...

PAGE is tiff:PATH:CODING:RES (the strip of a one-strip TIFF file, coding
F2, F3, F4 or F5) or pbm:PATH:RES (a binary PBM file's rows, coding F9);
RES is the resolution code in hexadecimal. Options:
  --digits HH     the header's two EBCDIC digits (default F0F1: 256 bytes)
  --segments N    image content in segments of at most N bytes (F5 01)
  --chunks N      items longer than 30 bytes in chunks of at most N bytes
  --corners       a corners item (x1 y1 x2 y2 = 11 22 333 444) on every page
  --counted       image starts with a byte count instead of 80 00
"""
import struct
import sys


def item(group, number, data, chunk):
    head = group << 12 | number << 5
    if len(data) <= 30:
        return struct.pack(">H", head | len(data)) + data
    out = struct.pack(">H", head | 31)
    for at in range(0, len(data), chunk):
        piece = data[at:at + chunk]
        more = 0x8000 if at + chunk < len(data) else 0
        out += struct.pack(">H", more | len(piece)) + piece
    return out


def tiff_strip(path):
    data = open(path, "rb").read()
    little = data[:2] == b"II"
    e = "<" if little else ">"
    (ifd,) = struct.unpack(e + "I", data[4:8])
    (n,) = struct.unpack(e + "H", data[ifd:ifd + 2])
    tags = {}
    for k in range(n):
        tag, kind, count, value = struct.unpack(e + "HHII", data[ifd + 2 + 12 * k:ifd + 14 + 12 * k])
        if kind == 3 and count == 1:
            value = struct.unpack(e + "H", data[ifd + 10 + 12 * k:ifd + 12 + 12 * k])[0]
        tags[tag] = value
    return tags[256], tags[257], data[tags[273]:tags[273] + tags[279]]


def pbm_rows(path):
    data = open(path, "rb").read()
    fields, at = [], 0
    while len(fields) < 3:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            while data[at:at + 1] != b"\n":
                at += 1
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[at + 1:at + 1 + (width + 7) // 8 * height]


def page(spec, options):
    parts = spec.split(":")
    if parts[0] == "tiff":
        width, height, data = tiff_strip(parts[1])
        coding, res = int(parts[2], 16), int(parts[3], 16)
    else:
        width, height, data = pbm_rows(parts[1])
        coding, res = 0xF9, int(parts[2], 16)
    descriptor = b"\xf0\x07" + bytes([coding, res]) + struct.pack(">HH", width, height) + bytes(16)
    chunk = options.get("chunks", 32767)
    content = b""
    if "corners" in options:
        content += item(2, 6, struct.pack(">HHHH", 11, 22, 333, 444), chunk)
    content += item(0, 1, b"abc", chunk) + item(4, 10, descriptor + data, chunk) + item(0, 2, b"", chunk)
    body = b"\xf5\x00\x00\x04" + b"parm"
    if "segments" in options:
        body += b"\xf5\x01\x80\x00"
        size = options["segments"]
        for at in range(0, len(content), size):
            piece = content[at:at + size]
            body += b"\xf0\x04" + struct.pack(">H", len(piece)) + piece
        body += b"\xf0\x00\x00\x00"
    else:
        assert len(content) <= 32767
        body += b"\xf4\x01" + struct.pack(">H", len(content)) + content
    header = bytearray(b"\xf0\x04\x00\x14" + bytes(20))  # the page header (descriptor record)
    header[12] = 0xF1
    out = b"\xf1\x10\x80\x00" + bytes(header)
    if "counted" in options:
        out += b"\xf1\x10" + struct.pack(">H", len(body)) + body
    else:
        out += b"\xf1\x10\x80\x00" + body + b"\xf0\x00\x00\x00"
    return out + b"\xf0\x00\x00\x00"


def main():
    out, args = sys.argv[1], sys.argv[2:]
    options, pages, digits = {}, [], "F0F1"
    i = 0
    while i < len(args):
        a = args[i]
        if a == "--digits":
            digits = args[i + 1]
            i += 2
        elif a in ("--segments", "--chunks"):
            options[a[2:]] = int(args[i + 1])
            i += 2
        elif a in ("--corners", "--counted"):
            options[a[2:]] = True
            i += 1
        else:
            pages.append(a)
            i += 1
    d1, d2 = int(digits[:2], 16), int(digits[2:], 16)
    length = (10 * (d1 - 0xF0) + (d2 - 0xF0)) * 256
    stream = bytearray(length)
    stream[0:3] = bytes([d1, d2, 0x23])
    stream += b"\xf1\x11\x80\x00"
    for spec in pages:
        stream += page(spec, options)
    stream += b"\xf0\x00\x00\x00"
    open(out, "wb").write(bytes(stream))


if __name__ == "__main__":
    main()
