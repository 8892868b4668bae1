#!/usr/bin/python3
"""A decoder of compressed record streams written from the format alone, to
judge the library's coder.

    record_decoder.py STREAM OUT

STREAM holds entries of a 4-byte big-endian record length, a 4-byte
big-endian compressed length and the compressed bytes. OUT receives the
decoded records one after another. A malformed entry ends the run with
status 2 and its number on standard error.
"""

import sys


class Receiver:
    def __init__(self):
        self.buffer = bytearray()
        self.held = 0

    def decode(self, length, data):
        if length != self.held:
            if length > len(self.buffer):
                self.buffer = bytearray(length)
            self.held = length
        record = bytearray(self.buffer[: self.held])
        position = 0
        at = 0
        while at < len(data):
            if data[at] & 0x80:
                if at + 3 > len(data):
                    raise ValueError("fill item cut short")
                count = (data[at] & 0x7F) << 8 | data[at + 1]
                if position + count > self.held:
                    raise ValueError("fill item past the record")
                record[position : position + count] = bytes([data[at + 2]]) * count
                position += count
                at += 3
            else:
                if at + 4 > len(data):
                    raise ValueError("header cut short")
                count = data[at] << 8 | data[at + 1]
                offset = data[at + 2] << 8 | data[at + 3]
                if at + 4 + count > len(data):
                    raise ValueError("block past the data")
                if offset + count > self.held:
                    raise ValueError("block past the record")
                record[offset : offset + count] = data[at + 4 : at + 4 + count]
                position = offset + count
                at += 4 + count
        self.buffer[: self.held] = record
        return bytes(record)


def main(stream_path, out_path):
    stream = open(stream_path, "rb").read()
    receiver = Receiver()
    decoded = []
    at = 0
    entry = 0
    while at < len(stream):
        length = int.from_bytes(stream[at : at + 4], "big")
        size = int.from_bytes(stream[at + 4 : at + 8], "big")
        data = stream[at + 8 : at + 8 + size]
        at += 8 + size
        try:
            decoded.append(receiver.decode(length, data))
        except ValueError as error:
            print(f"entry {entry}: {error}", file=sys.stderr)
            return 2
        entry += 1
    with open(out_path, "wb") as out:
        out.write(b"".join(decoded))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
