#!/usr/bin/python3
"""Writes overlay files from the file layout, independently of the library.

Usage: make_overlay.py FOLDER

Writes kind-1 (record-structured, "**OVLP**") and kind-2 (length-prefixed,
"**OVLG**") overlays in ASCII and EBCDIC, and FOLDER/expect.txt with one line a
file: name, kind, text code, data kind, the size foreaddata places in its
buffer, and the number of drawing records. All numbers are big-endian.

decode.ovl is a kind-2 overlay of attribute and drawing records, and
FOLDER/decode.txt lists, one line a drawing record, the decoder that reads it
and the description values it must give at 240 dots an inch ("key=value").

Group files are kind-2 files whose stream is a group head in place of
records: the group type (a digit), two zero bytes, the number of members and
their 8-byte identifiers, blank-padded, so that identifier i sits at offset
256 + 8 * i. group.ovl names member1 (the records of decode.ovl under that
name) and member2, group_missing.ovl names an overlay that is not there, and
group_damaged.ovl counts three members but holds one.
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


def long_record(cls, body):
    """A record with a length word after its class word (length field 31)."""
    return struct.pack(">HH", (cls & 0xFFE0) | 0x1F, len(body)) + bytes(body)


def pt(x, y):
    return struct.pack(">hh", x, y)


def ctrunc(a, b):
    """Integer division truncating toward zero."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


RES = 240


def conv(x, y):
    """A stored point at RES dots an inch, no origin."""
    return ctrunc(x * RES, 1440) + 1, ctrunc(-y * RES, 1440) + 1


def width(w):
    return w * 10 // (14400 // RES)


def u16(v):
    return struct.pack(">H", v & 0xFFFF)


def decode_overlay():
    """The records of decode.ovl and the expected descriptions."""
    recs, expect = [], []
    # A line with line kind 3 (pen kind 2, dash 5 gap 8), width and colour.
    recs += [record(0x5040, u16(3)), record(0x5060, u16(12)), record(0x5080, u16(9))]
    body = u16(12) + u16(0) + pt(1440, -1440) + pt(2880, -1440) + pt(2880, 0) + u16(0) + u16(77) + u16(0) + u16(5) + u16(0)
    recs.append(long_record(0x4140, body))
    (ax, ay), (bx, by), (cx, cy) = conv(1440, -1440), conv(2880, -1440), conv(2880, 0)
    expect.append(f"line shape=1 p1x={ax} p1y={ay} p2x={bx} p2y={by} p3x={cx} p3y={cy} value=77 "
                  f"width={width(6)} lineWidth={width(12)} lineColor=1 penKind=2 pattern=5,8,0,0,2")
    # A box with a hatch fill and its fill colour.
    recs += [record(0x5300, u16(-9)), record(0x52E0, u16(7)), record(0x6020, [0x14, 0])]
    recs.append(record(0x4160, pt(720, -720) + pt(0, 0)))
    (ax, ay), (bx, by) = conv(720, -720), conv(0, 0)
    expect.append(f"rect shape=16 lowx={min(ax, bx)} lowy={min(ay, by)} highx={max(ax, bx)} highy={max(ay, by)} "
                  "fillPattern=39 fillColor=0")
    # A circle with the fill flag.
    recs += [record(0x53C0, u16(1)), record(0x4180, pt(1440, -2880) + u16(720))]
    cx, cy = conv(1440, -2880)
    expect.append(f"circle shape=48 cx={cx} cy={cy} radius={720 * RES // 1440} fillFlag=1")
    # An ellipse whose first axis point lies above the centre.
    recs.append(record(0x4220, pt(0, 0) + pt(0, -720) + pt(1440, 0)))
    (cx, cy), (ax, ay), (bx, by) = conv(0, 0), conv(0, -720), conv(1440, 0)
    expect.append(f"ellipse shape=80 cx={cx} cy={cy} rx={abs(bx - cx)} ry={abs(ay - cy)}")
    # A filled area: one outline piece and one corner arc toward smaller x.
    recs.append(record(0x4020, pt(0, 0) + pt(1440, 0)))
    recs.append(record(0x41A0, pt(1440, 0) + pt(1320, -120) + pt(1200, -240)))
    recs.append(record(0x6020, [0x13, 0]))
    xs = [conv(0, 0)[0], conv(1440, 0)[0], conv(1200, -240)[0]]
    ys = [conv(0, 0)[1], conv(1440, 0)[1], conv(1200, -240)[1]]
    expect.append(f"area lowx={min(xs)} lowy={min(ys)} highx={max(xs)} highy={max(ys)} "
                  f"radius=0,{conv(1440, 0)[0] - conv(1200, -240)[0]},0,0")
    # A vertical segment line with extended line kind 8 (pen kind 12).
    recs.append(record(0x54C0, u16(8) + u16(0) + u16(0x1234)))
    recs.append(record(0x4040, pt(0, 0) + pt(0, -1440)))
    (ax, ay), (bx, by) = conv(0, 0), conv(0, -1440)
    expect.append(f"segline shape=2 p1x={ax} p1y={ay} p2x={bx} p2y={by} penKind=12 extValue={0x1234}")
    # A 1-bit bitmap 33 x -8 with no image size, after a colour record.
    recs.append(record(0x6020, [8, 0, 0, 0, 2, 0]))
    dib_width, dib_height = 33, -8
    bits = abs(dib_height) * (((dib_width + 31) // 32) * 4)
    dib = struct.pack("<IiiHHIIiiII", 40, dib_width, dib_height, 1, 1, 0, 0, 2835, 2835, 0, 0)
    palette = bytes([0, 0, 0, 0, 255, 255, 255, 0])
    prefix = (u16(18) + u16(0) + pt(0, 0) + pt(720, -720) + bytes([0xF1, 0, 0, 0]) + bytes([0xAB, 0xCD, 0x12, 0x34])
              + bytes([1, 2, 3, 4, 5, 6, 7, 8]) + bytes([0x5A, 1, 0, 0]))
    recs.append(long_record(0x4140, prefix) + dib + palette + bytes(range(bits)))
    (ax, ay), (bx, by) = conv(0, 0), conv(720, -720)
    expect.append(f"bitmap kind={2 | 0xABCD << 16} word2low={0x1234} word3={0x01020304} word4={0x05060708} "
                  f"flags={0x5A | 2 << 8 | 1 << 16} byteSize={bits} headerAt={len(prefix) + 4} "
                  f"p1x={ax} p1y={ay} p2x={bx} p2y={by}")
    # A plain Shift-JIS text with its direction, colour and size.
    a, b = 1000, 1732
    t = ctrunc(ctrunc(b * 655360, a) + 5, 10)
    angle = 45 if 1 <= t <= 65536 else 60 if t <= 113512 else 75 if t <= 244584 else 90
    recs.append(record(0x5200, u16(a) + u16(b) + u16(1000) + u16(0)))
    recs.append(record(0x51C0, [4, 0]))
    recs.append(record(0x5180, u16(10) + u16(0x8000)))
    recs.append(record(0x5280, u16(0) + pt(720, -720) + pt(1440, -1440)))
    (ax, ay), (bx, by) = conv(720, -720), conv(1440, -1440)
    text = b"A\x82\xa0B"
    recs.append(long_record(0x4080, pt(1440, -720) + u16(0) + u16(len(text)) + text))
    expect.append(f"text kind=0 startx={1440 + 1} starty={1 + 720} count=3 mix=7 codeKind=4 length={len(text)} "
                  f"angle={angle} orientation=0 color=4 size5180={10 * 100 + (0x8000 * 100 + 65535) // 65536} "
                  f"textAt=12 pos1x={ax} pos1y={ay} pos2x={bx} pos2y={by}")
    # A boxed single-byte text in a short record: its start in output units.
    text = b"XYZ"
    recs.append(record(0x4280, pt(1440, -1440) + u16(240) + u16(120) + bytes(6) + u16(len(text)) + bytes(2) + text))
    sx, sy = conv(1440, -1440)
    expect.append(f"text kind=1 startx={sx} starty={sy} count=3 mix=5 codeKind=4 length=3 "
                  f"boxWidth={240 * 1440 // RES} boxHeight={120 * 1440 // RES} textAt=20")
    # An image placed in an area, scaled six fifths, after a control record
    # without effect.
    recs.append(record(0x6020, [9, 0]))
    stored_w, stored_h, code = 50, 11, 0xC3
    scaled_w, scaled_h = ceil_scale(stored_w, 6, 5), ceil_scale(stored_h, 6, 5)
    size = (scaled_h + 7) // 8 * 8 * scaled_w // 8
    corners = [(720, -1440), (360, -1440), (720, -720)]
    body = (u16(4) + u16(0) + b"".join(pt(x, y) for x, y in corners) + bytes(2) + bytes([0xF9, code])
            + struct.pack("<HH", stored_w, stored_h) + bytes(2))
    recs.append(long_record(0x4140, body) + bytes(i & 0xFF for i in range(size)))
    conv_corners = [conv(x, y) for x, y in corners]
    expect.append(f"areaimage cornerx={min(c[0] for c in conv_corners)} cornery={min(c[1] for c in conv_corners)} "
                  f"width={scaled_w} byteSize={size} recordAt=4")
    # A font definition record: three names in two chunks, the second name
    # replaced.
    names = [b"HXAAAADA", b"FONT0002", b"MINCHO  "]
    replace_from, replace_to = b"FONT0002", b"GOTHIC  "
    joined = b"".join(names)
    recs.append(struct.pack(">HH", 0x11BF, 0x8000 | 10) + joined[:10] + u16(len(joined) - 10) + joined[10:])
    stored = [replace_to if n == replace_from else n for n in names]
    expect.append(f"fontdef from={replace_from.hex()} to={replace_to.hex()} names={','.join(n.hex() for n in stored)}")
    return recs, expect


def ceil_scale(v, num, den):
    """A size scaled by num/den, rounded up."""
    return -(-v * num // den)


def group(idents, count=None, group_type=b"1"):
    """A group file: the group head as the stream of a kind-2 file."""
    head = group_type + b"\0\0" + bytes([len(idents) if count is None else count])
    st = head + b"".join(i.ljust(8, b" ") for i in idents)
    return bytes(header(OVLG_ASCII, 1)) + struct.pack(">I", len(st) + 4) + st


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
    recs, lines = decode_overlay()
    st = b"".join(recs) + record(0x00A0, [0] * 12)
    with open(os.path.join(folder, "decode.ovl"), "wb") as f:
        f.write(bytes(header(OVLG_ASCII, 1)) + struct.pack(">I", len(st) + 4) + st)
    with open(os.path.join(folder, "decode.txt"), "w") as f:
        f.write("".join(line + "\n" for line in lines))
    groups = {
        "member1": bytes(header(OVLG_ASCII, 1)) + struct.pack(">I", len(st) + 4) + st,
        "group.ovl": group([b"member1", b"member2"]),
        "group_missing.ovl": group([b"nomember"]),
        "group_damaged.ovl": group([b"member1"], count=3),
    }
    for name, data in groups.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
