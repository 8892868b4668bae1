#!/usr/bin/python3
"""Writes overlay files from the file layout, independently of the library.

Usage: make_overlay.py FOLDER

Writes kind-1 (record-structured, "**OVLP**") and kind-2 (length-prefixed,
"**OVLG**") overlays in ASCII and EBCDIC, and FOLDER/expect.txt with one line a
file: name, kind, text code, data kind, the size foreaddata places in its
buffer, and the number of drawing records. All numbers are big-endian.
"""
import os
import struct
import sys

OVLP_ASCII = b"**OVLP**"
OVLG_ASCII = b"**OVLG**"
OVLP_EBCDIC = bytes([0x5C, 0x5C, 0xD6, 0xE5, 0xD3, 0xD7, 0x5C, 0x5C])
OVLG_EBCDIC = bytes([0x5C, 0x5C, 0xD6, 0xE5, 0xD3, 0xC7, 0x5C, 0x5C])
P240 = bytes([0xD7, 0xF2, 0xF4, 0xF0])


def record(cls, body):
    """A record with a length field under 31 (class in the upper 11 bits)."""
    assert len(body) < 31
    return struct.pack(">H", (cls & 0xFFE0) | len(body)) + bytes(body)


def header(magic, ident_code, stream_length=0, resolution=b"\0\0\0\0"):
    h = bytearray(256)
    h[186:194] = magic
    h[196] = ident_code
    h[214:218] = resolution
    h[230:234] = struct.pack(">I", stream_length)
    return h


def drawing_records():
    recs = [
        record(0x4140, [0, 0, 0, 12, 0, 0, 0, 0]),  # line
        record(0x4160, [0, 0, 0, 0]),               # rectangle
        record(0x4080, [0, 0, 0x41, 0x42]),         # text
    ]
    return recs


def stream(data_kind, prefixed):
    """A kind-1 data stream: the fixed part that foreaddata checks, the
    structure S with the text code word at S+34, the record marker, the
    header records, the drawing records and the end record."""
    flag = 0x85
    n = 12
    s_at = 776 + n + 8
    s = bytearray(s_at + 36)
    s[2] = 0x2B
    s[552] = flag
    s[778:780] = struct.pack(">H", n)
    s[788] = flag
    s[s_at + 2:s_at + 4] = struct.pack(">H", 0x20)  # T sits at S+34
    s[s_at + 34:s_at + 36] = struct.pack(">H", 1)  # text code 1
    s += bytes([0xF5 if prefixed else 0xF4, 0x01, 0, 0])
    groups = [record(0x1020, [1, 0]), record(0x6020, [0x44, 0, 0, 0, data_kind, 0]), record(0x0000, [])]
    recs = drawing_records()
    body = b""
    for r in groups + recs:
        body += (b"\xF0\x04\0\0" if prefixed else b"") + r
    if prefixed:
        body += record(0xF000, [])
    body += record(0x00A0, [0] * 12)
    removed = 4 * (len(groups) + len(recs)) if prefixed else 0
    return bytes(s) + body, removed, len(recs)


def kind1(ebcdic, data_kind, prefixed, idents, block_length=None):
    st, removed, count = stream(data_kind, prefixed)
    h = header(OVLP_EBCDIC if ebcdic else OVLP_ASCII, 0 if ebcdic else 1, len(st), P240 if ebcdic else b"\0" * 4)
    length = block_length or 12 + 8 * len(idents)
    block = bytearray((length + 127) // 128 * 128)
    block[1:5] = struct.pack(">I", length)
    block[7] = len(idents)
    for i, ident in enumerate(idents, start=1):
        block[8 * i:8 * i + 8] = ident
    return bytes(h) + bytes(block) + st, 384 + len(st) - removed, count


def kind2(ebcdic):
    recs = drawing_records()
    st = b"".join(recs) + record(0x00A0, [0] * 12)
    h = header(OVLG_EBCDIC if ebcdic else OVLG_ASCII, 1)
    return bytes(h) + struct.pack(">I", len(st) + 4) + st, 256 + 4 + len(st), len(recs)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    files = {
        "ascii_p.ovl": (kind1(False, 4, False, [b"ABC     "]), 1, 1, 2),
        "ebcdic_p.ovl": (kind1(True, 2, True, [bytes([0xC1, 0xC2, 0xC3, 0x40, 0x40, 0x40, 0x40, 0x40])]), 1, 1, 1),
        "block300.ovl": (kind1(False, 5, False, [], block_length=300), 1, 1, 3),
        "ascii_g.ovl": (kind2(False), 2, 0, 0),
        "ebcdic_g.ovl": (kind2(True), 2, 0, 0),
    }
    with open(os.path.join(folder, "expect.txt"), "w") as expect:
        for name, ((data, size, count), kind, text, dkind) in files.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
            expect.write(f"{name} {kind} {text} {dkind} {size} {count}\n")


if __name__ == "__main__":
    main()
