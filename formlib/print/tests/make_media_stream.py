#!/usr/bin/python3
"""Writes a media record stream (big-endian, tagged) from a JSON description.

The description is {"elements": [...], "truncate": n (optional)}; each element
is a list:

  ["sub", index, part...]       class 2 sub-field of the current record
  ["header", index, part...]    class 10 sub-field (header only)
  ["rec", kind]                 class 1 record start without a name
  ["rec", kind, "NAME"]         ... with an 8-byte name padded with spaces
  ["block", class, length]      class 3 or 4 block of `length` zero bytes
  ["filler"]                    class 255
  ["raw", "hex digits"]         bytes as they stand

A part is a type and its value: "u16" n or [n...], "u32" n (as two 16-bit
halves), "byte" n or [n...], "name8" "TEXT" (8 bytes, space padded), "text"
"TEXT" (Shift-JIS with its NUL), "chars" "TEXT" (Shift-JIS without a NUL).
["sub", index, "len", n, part...] writes n as the element length whatever
the value's size.
"""
import json
import struct
import sys


def encode_parts(parts):
    out = bytearray()
    length = None
    i = 0
    while i < len(parts):
        kind, value = parts[i], parts[i + 1]
        i += 2
        values = value if isinstance(value, list) else [value]
        if kind == "len":
            length = value
        elif kind == "u16":
            for v in values:
                out += struct.pack(">H", v & 0xFFFF)
        elif kind == "u32":
            for v in values:
                out += struct.pack(">HH", (v >> 16) & 0xFFFF, v & 0xFFFF)
        elif kind == "byte":
            out += bytes(v & 0xFF for v in values)
        elif kind == "name8":
            name = value.encode("cp932")
            if len(name) > 8:
                raise ValueError("name longer than 8 bytes: %r" % value)
            out += name.ljust(8, b" ")
        elif kind == "text":
            out += value.encode("cp932") + b"\0"
        elif kind == "chars":
            out += value.encode("cp932")
        else:
            raise ValueError("unknown part type %r" % kind)
    return out, length


def element(cls, index, value, length=None):
    size = len(value) if length is None else length
    return bytes([cls, index]) + struct.pack(">H", size & 0xFFFF) + bytes(value)


def build(description):
    out = bytearray()
    for e in description["elements"]:
        tag = e[0]
        if tag in ("sub", "header"):
            value, length = encode_parts(e[2:])
            out += element(2 if tag == "sub" else 10, e[1], value, length)
        elif tag == "rec":
            body = e[2].encode("cp932").ljust(8, b" ") if len(e) > 2 else b""
            out += element(1, e[1], body)
        elif tag == "block":
            out += element(e[1], 0, bytes(e[2]))
        elif tag == "filler":
            out.append(255)
        elif tag == "raw":
            out += bytes.fromhex(e[1])
        else:
            raise ValueError("unknown element %r" % tag)
    if "truncate" in description:
        del out[description["truncate"]:]
    return bytes(out)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_media_stream.py DESCRIPTION.json OUTPUT")
    with open(sys.argv[1], encoding="utf-8") as f:
        description = json.load(f)
    with open(sys.argv[2], "wb") as f:
        f.write(build(description))


if __name__ == "__main__":
    main()
