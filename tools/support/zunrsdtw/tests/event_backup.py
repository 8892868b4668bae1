#!/usr/bin/env python3
"""Decodes an event log backup in the layer's log file layout
(docs/event-log.md) and prints what it holds, one line per record:

    <number>\t<type>\t<source>\t<string>|<string>...\t<data in hex>

after a first line "records <count>". Names and strings are code page 932
in the file and printed as UTF-8. The layout is read from the document alone:
the 48-byte header, then records framed by their length at both ends.

Usage: event_backup.py <backup file>
"""
import struct
import sys


def zero_text(data, offset):
    end = data.index(b"\0", offset)
    return data[offset:end], end + 1


def decode(path):
    data = open(path, "rb").read()
    header_size, signature, major, minor, start = struct.unpack_from("<5I", data, 0)
    end_header = struct.unpack_from("<I", data, 44)[0]
    if (header_size, signature, major, minor, start, end_header) != (0x30, 0x654C664C, 1, 1, 0x30, 0x30):
        raise SystemExit("not an event log file: header %r" % ((header_size, signature, major, minor, start),))
    lines = []
    offset = start
    while offset < len(data):
        length, reserved, number = struct.unpack_from("<3I", data, offset)
        if length % 4 or length < 60 or reserved != 0x654C664C:
            raise SystemExit("bad record at %d" % offset)
        if struct.unpack_from("<I", data, offset + length - 4)[0] != length:
            raise SystemExit("record at %d does not end with its length" % offset)
        event_type, num_strings = struct.unpack_from("<2H", data, offset + 24)
        string_offset = struct.unpack_from("<I", data, offset + 36)[0]
        data_length, data_offset = struct.unpack_from("<2I", data, offset + 48)
        source, _ = zero_text(data, offset + 56)
        strings = []
        at = offset + string_offset
        for _ in range(num_strings):
            text, at = zero_text(data, at)
            strings.append(text.decode("cp932"))
        raw = data[offset + data_offset:offset + data_offset + data_length]
        lines.append("%d\t%d\t%s\t%s\t%s" % (number, event_type, source.decode("cp932"), "|".join(strings), raw.hex()))
        offset += length
    return lines


def main():
    lines = decode(sys.argv[1])
    print("records %d" % len(lines))
    for line in lines:
        print(line)


if __name__ == "__main__":
    main()
