"""Judges fonts for the font-embedding tests with fontTools and Python's
cp932 codec.

font_oracle.py name FILE MEMBER
    The face name by the name choice (Windows Unicode records: Japanese full
    name, Japanese family, English full name, English family; the first
    Japanese full name ends the search, a later record of the same priority
    replaces an earlier one), in cp932, cut as soon as 61 bytes are reached:
    hex, or NONE / UNMAPPABLE. MEMBER 0 for a single font, else 1-based.
font_oracle.py check OUT SOURCE MEMBER NEWNAME_HEX RECALC
    Whether OUT is SOURCE's font MEMBER written under the cp932 name
    NEWNAME_HEX ("-": under its own name): "ok", or one line per difference.
font_oracle.py table FILE
    For each entry "code:unicode" of FILE (hex, space-separated), the code
    and the cp932 bytes that Python's encoder gives its character, one a line.
"""
import struct
import sys

from fontTools.ttLib import TTFont
from fontTools.ttLib.sfnt import calcChecksum

WINDOWS_NAMES = {(1041, 4): 1, (1041, 1): 2, (1033, 4): 3, (1033, 1): 4}


def open_font(path, member):
    if member > 0:
        return TTFont(path, fontNumber=member - 1, lazy=True)
    return TTFont(path, lazy=True)


def chosen_name(font):
    chosen, best = None, 5
    for record in font["name"].names:
        if (record.platformID, record.platEncID) != (3, 1):
            continue
        priority = WINDOWS_NAMES.get((record.langID, record.nameID))
        if priority is None or priority > best:
            continue
        chosen, best = record, priority
        if priority == 1:
            break
    return chosen


def name(path, member):
    record = chosen_name(open_font(path, int(member)))
    if record is None:
        return "NONE"
    out = b""
    for character in record.string.decode("utf_16_be"):
        if len(out) >= 61:
            break
        try:
            out += character.encode("cp932")
        except UnicodeEncodeError:
            return "UNMAPPABLE"
    return out.hex()


def directory_order(path, member):
    """The tags in the order of the file's own directory."""
    with open(path, "rb") as f:
        raw = f.read()
    start = struct.unpack(">I", raw[12 + 4 * (member - 1): 16 + 4 * (member - 1)])[0] if member > 0 else 0
    count = struct.unpack(">H", raw[start + 4: start + 6])[0]
    return [raw[start + 12 + 16 * i: start + 16 + 16 * i].decode("latin-1") for i in range(count)]


def pad4(n):
    return (n + 3) & ~3


def check(out_path, source_path, member, new_hex, recalc):
    problems = []
    renamed = new_hex != "-"
    new_sjis = bytes.fromhex(new_hex) if renamed else b""
    new_utf16 = new_sjis.decode("cp932").encode("utf_16_be")
    out = TTFont(out_path, lazy=True)
    source = open_font(source_path, int(member))
    with open(out_path, "rb") as f:
        raw = f.read()
    out_dir, source_dir = out.reader.tables, source.reader.tables
    order = directory_order(out_path, 0)
    if order != directory_order(source_path, int(member)):
        problems.append("directory order %s, source %s" % (order, directory_order(source_path, int(member))))
    expected = 12 + 16 * len(out_dir)
    for tag in order:
        entry = out_dir[tag]
        if entry.offset != expected or entry.offset % 4:
            problems.append("%s at %d, expected %d" % (tag, entry.offset, expected))
        padding = raw[entry.offset + entry.length: entry.offset + pad4(entry.length)]
        if padding.strip(b"\0"):
            problems.append("%s padding %s" % (tag, padding.hex()))
        expected = entry.offset + pad4(entry.length)
        if tag == "name" and renamed:
            want = calcChecksum(out.reader["name"]) if recalc == "1" else source_dir[tag].checkSum
            if entry.checkSum != want:
                problems.append("name checksum %08x, expected %08x" % (entry.checkSum, want))
            continue
        if out.reader[tag] != source.reader[tag]:
            problems.append("%s differs from the source's" % tag)
        if entry.checkSum != source_dir[tag].checkSum:
            problems.append("%s checksum changed" % tag)
    if len(raw) != expected:
        problems.append("file of %d bytes, tables end at %d" % (len(raw), expected))
    out_names, source_names = out["name"].names, source["name"].names
    if len(out_names) != len(source_names):
        problems.append("%d name records, source %d" % (len(out_names), len(source_names)))
    for new, old in zip(out_names, source_names):
        ids = (new.platformID, new.platEncID, new.langID, new.nameID)
        if ids != (old.platformID, old.platEncID, old.langID, old.nameID):
            problems.append("record %s, source %s" % (ids, (old.platformID, old.platEncID, old.langID, old.nameID)))
        elif not renamed:
            if new.string != old.string:
                problems.append("record %s changed to %r" % (ids, new.string))
        elif ids[0] == 3 and ids[1] == 1 and ids[2] in (1041, 1033) and ids[3] in (1, 4):
            if new.string != new_utf16:
                problems.append("record %s holds %r" % (ids, new.string))
        elif ids[:3] == (1, 0, 0) and ids[3] in (1, 4):
            if new.string != new_sjis:
                problems.append("record %s holds %r" % (ids, new.string))
        elif new.string != old.string:
            problems.append("record %s changed to %r" % (ids, new.string))
    return "\n".join(problems) if problems else "ok"


def table(path):
    lines = []
    with open(path) as f:
        for entry in f.read().split():
            code, unicode = entry.split(":")
            lines.append("%s %s" % (code, chr(int(unicode, 16)).encode("cp932").hex()))
    return "\n".join(lines)


if __name__ == "__main__":
    command, arguments = sys.argv[1], sys.argv[2:]
    print({"name": name, "check": check, "table": table}[command](*arguments))
