#!/usr/bin/env python3
"""Judges texts cut to a byte limit with Python's own cp932 codec.

  cp932_judge.py codes        prints every double-byte code of code page 932
                              (lead and trail byte as four hex digits), one a line
  cp932_judge.py check FILE   FILE holds lines "<expected length> <hex bytes>";
                              prints "ok <count>" when every text decodes as
                              cp932 and has its expected length, else the first
                              line that does not
"""
import sys


def codes():
    for lead in range(0x81, 0x100):
        for trail in range(0x40, 0x100):
            pair = bytes([lead, trail])
            try:
                if len(pair.decode("cp932")) == 1:
                    print(pair.hex())
            except UnicodeDecodeError:
                pass


def check(path):
    count = 0
    with open(path) as lines:
        for line in lines:
            expected, text = line.split()
            data = bytes.fromhex(text)
            try:
                data.decode("cp932")
            except UnicodeDecodeError as e:
                print("undecodable", text, e)
                return
            if len(data) != int(expected):
                print("length", len(data), "expected", expected, text)
                return
            count += 1
    print("ok", count)


if sys.argv[1] == "codes":
    codes()
else:
    check(sys.argv[2])
