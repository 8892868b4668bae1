#!/usr/bin/env python3
"""Reads a display trace log (DOLMRACE.LOG) by its record table and prints
one line per record in ring order: the tag and its fields. Text records are
joined into one line with their text. Exit status 1 for a damaged log."""
import struct
import sys

HEADER = 16
RECORD = 32


def fields(tag, r):
    u32 = lambda at: struct.unpack_from('<I', r, at)[0]
    i32 = lambda at: struct.unpack_from('<i', r, at)[0]
    u16 = lambda at: struct.unpack_from('<H', r, at)[0]
    text = lambda a, b: r[a:b].decode('latin-1')
    if tag == 'OPEN':
        return f'code={r[4]} option={r[5]} result={i32(16)} rc={text(20, 22)}'
    if tag in ('READ', 'WRIT'):
        return (f'session={u32(4):#x} mode={text(8, 10)!r} part={r[10]} caller={u32(12)} '
                f'form={text(16, 24)!r} field={u16(30)}')
    if tag == 'CANR':
        return f'session={u32(4):#x} caller={u32(12)}'
    if tag == 'CLOS':
        return f'session={u32(4):#x}'
    if tag in ('R---', 'W---', 'C---'):
        return f'session={u32(4):#x} caller={u32(12)} result={i32(16)} rc={text(20, 22)}'
    if tag in ('POST', 'SEND'):
        return f'window={u32(4):#x} key={r[8:12].hex()}'
    if tag == 'JUDG':
        return f'session={u32(4):#x} kind={u16(8)} caller={u32(12)}'
    if tag in ('BASE', 'I/OW', 'B---', 'I---'):
        return f'value={u32(4)} class={r[8]} code={u16(10)} kind={r[16]} x={u32(24):#x}'
    if tag == 'RTNC':
        return f'rc={text(4, 6)} site={u32(8)}'
    if tag in ('RECD', 'ENVI', 'ENVK'):
        return f'file={u32(4)} bytes={u32(8)}'
    return ''


def main(path):
    data = open(path, 'rb').read()
    if len(data) < HEADER:
        return 1
    count = struct.unpack_from('<H', data, 0)[0]
    print(f'HEAD next={count} level={data[2]} mask={struct.unpack_from("<H", data, 4)[0]:#06x}')
    text_tag, text = None, b''
    for n in range(count):
        r = data[HEADER + RECORD * n:HEADER + RECORD * (n + 1)]
        if len(r) != RECORD:
            return 1
        tag = r[:4].decode('latin-1')
        if text_tag and tag == text_tag[0] + '---':
            text += r[4:]
            continue
        if text_tag:
            print(f'{text_tag} text={text.rstrip(bytes(1)).decode("latin-1")!r}')
            text_tag = None
        if tag in ('DSPF', 'FILE', 'MEDL', 'JAPN'):
            text_tag, text = tag, r[4:]
            continue
        print(f'{tag} {fields(tag, r)}'.rstrip())
    if text_tag:
        print(f'{text_tag} text={text.rstrip(bytes(1)).decode("latin-1")!r}')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
