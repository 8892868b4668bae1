#!/usr/bin/python3
"""Writes the seed inputs of the fuzz targets into corpus/<target>/."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(here, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def user_table(entries, index4):
    counts = [0] * 6
    for e in entries:
        counts[e[0]] += 1
    starts, n = [0] * 6, 0
    for k in range(1, 6):
        starts[k], n = n, n + counts[k]
    bits = sum(1 << (k - 1) for k in range(1, 6) if counts[k])
    head = bytes([1, bits]) + bytes(6) + struct.pack("<6I", *starts) + struct.pack("<6I", *counts)
    body = b"".join(bytes(e) for e in entries)
    idx = b"".join(struct.pack("<256I", *index4) for k in range(1, 6) if counts[k])
    return head + body + idx


ents = [(4, 0xF0, 0x40, 0, 4, 0x80, 0xA1, 0), (4, 0xF0, 0x41, 0, 4, 0x80, 0xA2, 0)]
good = user_table(ents, [0] * 256)
write("user_table_file", "two_entries", good)
write("user_table_file", "cut", good[:70])
write("user_table_file", "big_count", good[:36] + struct.pack("<I", 0x20000000) + good[40:])

master = bytearray(3494)
master[0:8] = b"ARMASTER"
master[14:14 + 11] = b"DATA\\UCHAR\0"
struct.pack_into("<H", master, 222, 1)
struct.pack_into("<HB", master, 224, 1, 0x21)
master[230:234] = b"UJIS"
struct.pack_into("<HB", master, 250, 2, 0x22)
master[256:260] = b"SJIS"
struct.pack_into("<H", master, 1526, 1)
master[1526 + 14], master[1526 + 16] = 0xF5, 0xFE
write("master_file", "two_names", bytes(master))
write("master_file", "short", bytes(master[:300]))
bad = bytearray(master)
struct.pack_into("<H", bad, 222, 0xFFFF)
write("master_file", "many_names", bytes(bad))

uc = bytearray(1104)
uc[0:8] = bytes([0xC1, 0xD9, 0xE4, 0xE2, 0xD9, 0xE3, 0xC2, 0xD3])
struct.pack_into(">HH", uc, 8, 1104, 3)
struct.pack_into(">H", uc, 140, 2)
struct.pack_into(">HHH", uc, 144, 1, 3, 3)
struct.pack_into(">HHH", uc, 192, 2, 3, 2)
records = bytes([0x8F, 0xA1, 0xA1, 0xF0, 0x40, 0xA4, 0xA2, 0, 0x82, 0xA0, 0, 0, 0, 0xF0, 0x41])
write("user_char_file", "three_records", bytes(uc) + records)
write("user_char_file", "records_cut", bytes(uc) + records[:7])

sjjc = bytearray(2590)
sjjc[0:4] = bytes([0x81, 0x40, 0x40, 0x40])
write("table_override", "sjjc", bytes([42]) + bytes(sjjc))
sjjc[4:8] = bytes([0x80, 0x40, 0x40, 0x40])
write("table_override", "sjjc_unsorted", bytes([42]) + bytes(sjjc))
write("table_override", "class_map", bytes([0]) + bytes([1, 0]) * 256)
