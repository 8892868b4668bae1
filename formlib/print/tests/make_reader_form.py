#!/usr/bin/python3
"""Writes a form-definition file from a form description (JSON), from the
file layout of the form-definition reader's tables, independently of the
C++ code; and, beside it, the positions in 1/7200 inch that the print engine
must give every field and line after the grid conversion.

Usage: make_reader_form.py DESCRIPTION.json OUT.pmd EXPECTED.txt [--memory]
(--memory writes the tables as the reader holds them in memory instead.)

The layout of the tables the print engine reads is docs/form-reader-road.md.
"""
import json
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'formdef', 'tests', 'gen'))
from formgen import edit_extension  # noqa: E402  (the one encoding of edit settings)


def be16(v):
    return struct.pack('>H', v & 0xFFFF)


# Table: (position slot, length slot); end marks are part of the tables.
SLOTS = {59: (616, 820), 6: (160, 224), 7: (164, 226), 8: (168, 228), 9: (176, 232), 10: (180, 234), 11: (184, 236),
         12: (188, 238), 13: (192, 240), 28: (200, 244), 32: (64, None), 33: (512, 768), 40: (540, 782),
         22: (196, 242), 29: (320, 318), 35: (520, 772), 36: (524, 774), 37: (528, 776), 66: (204, 246), 68: (208, 248)}


def end_bytes4(position):
    """End class 2: up to the next multiple of 4, plus 4."""
    return b'\xff' * (8 - position % 4 if position % 4 else 4)


def text_table(names, position):
    """Table 66 with the program names in its section 2: a 32-byte base of
    six (offset, count) entries, then each name's 8-byte key, its kind byte
    (1 single-byte text), its length and its text; the table's end bytes."""
    body = b''.join(name6(n['name']) + b'  ' + bytes([n.get('flag', 1), len(n['text'])]) +
                    n['text'].encode('ascii') for n in names)
    base = be16(0) * 4 + be16(32) + be16(len(names)) + be16(0) * 6 + b'\x00' * 8
    assert len(base) == 32
    out = base + body
    return out + end_bytes4(position + len(out))


def layout_list(entries):
    """Table 68: 24-byte entries (level at 1, length at 2, class and flag
    bytes at 4 and 5, repetition count at 6, kind byte at 9, name at 16,
    data offset at 22), ended by 0xFFFF."""
    out = b''
    for e in entries:
        out += bytes([0, e['level']]) + be16(e.get('length', 0)) + bytes([e.get('class', 0), e.get('flag', 0)]) + \
            be16(e.get('occurs', 0)) + bytes([0, e.get('kind', 16)]) + be16(0) * 3 + name6(e['name']) + \
            be16(e.get('offset', 0))
    return out + b'\xff\xff'


def name6(text):
    return text.encode('ascii').ljust(6)[:6]


def item_record(it):
    """An item record: 12 bytes, 20 with the extension of given sizes,
    colour and mark, or 32 with numeric edit settings ("edit", as the form
    generator writes them)."""
    ext = it.get('ext')
    edit = it.get('edit')
    length = 32 if edit is not None else 20 if ext else 12
    decimals = edit.get('decimals', 0) if edit is not None else it.get('decimals', 0)
    rec = bytes([length, it.get('boxNumber', 0), it['type'], it.get('flags3', 0)]) + be16(it.get('size', 0)) + \
        bytes([it.get('style', 0), it.get('flags7', 0)]) + be16(it.get('code', 0)) + \
        bytes([ord(it.get('currency', '\0')), decimals])
    if edit is not None:
        rec += edit_extension(edit, ext)
    elif ext:
        rec += be16(ext.get('charSize', 0)) + bytes([ext.get('colour', 0), ext.get('mark', 0), 0, 0]) + \
            be16(ext.get('pitch', 0))
    return rec


def line_record(ln):
    v = ln['values']
    cls = ln['type'] >> 4
    if cls == 0:
        return bytes([10, ln.get('flag', 0), ln['type'], ln.get('colour', 0)]) + b''.join(be16(x) for x in v[:3])
    if cls == 1:
        return bytes([12, ln.get('flag', 0), ln['type'], ln.get('pattern', 0)]) + b''.join(be16(x) for x in v[:4])
    if cls == 3:
        return bytes([16, ln.get('flag', 0), ln['type'], ln.get('colour', 0)]) + \
            b''.join(be16(x) for x in v[:5]) + be16(0)
    # New box: geometry, width, then corner, fill pattern, fill colour and flags, corner values.
    corners = ln.get('cornerValues', [0, 0, 0, 0])
    return bytes([30, ln.get('flag', 0), ln['type'], ln.get('colour', 0)]) + b''.join(be16(x) for x in v[:5]) + \
        bytes([ln.get('corner', 0), ln.get('fillPattern', 0), ln.get('fillColour', 0), ln.get('fillFlags', 0)]) + \
        b''.join(be16(x) for x in corners) + be16(0) * 2


def build(d):
    edition = d.get('edition', 14)
    items = d.get('items', [])
    graphics = d.get('graphics', [])
    sections = d.get('sections', [])
    lines = d.get('lineItems', [])
    hsize = 1024
    # Tables 10 (item records), 11 (constant texts), 13 (graphic details) and
    # 28 (line items) first: the others refer to places in them.
    # Field boxes (table 37): two flag bytes and seven distances, linked by
    # the item record's byte 1 (the record's number from 1).
    box_items = [it for it in items if it.get('box')]
    for n, it in enumerate(box_items):
        it['boxNumber'] = n + 1
    t37 = b''.join(bytes([it['box']['flags'], it['box'].get('kind', 0)]) +
                   b''.join(be16(v) for v in it['box']['values']) for it in box_items)
    recs = [item_record(it) for it in items]
    texts = [it.get('text', '').encode('ascii') for it in items]
    # The reader packs item data with a filler after a text of odd length;
    # the file holds it already, so that no table after it moves.
    stored = [t + (b' ' if len(t) % 2 else b'') for t in texts]
    t13_recs = [bytes([12, g.get('colour', 0), g['type'], g.get('style', 128)]) +
                b''.join(be16(g[k]) for k in ('line', 'column', 'height', 'width')) for g in graphics]
    t28 = b''.join(line_record(ln) for ln in lines) + b'\xff\xff'
    t32 = bytes(d.get('lineBytes', []))
    colours = d.get('colours')
    t33 = (be16(68) + be16(0) + b''.join(bytes([0] + c) for c in colours)) if colours else b''
    parts = d.get('pageParts')
    t40 = (bytes([16 + 8 * len(parts), 0x80 if d.get('firstPair') else 0]) + be16(0) * 7 +
           b''.join(be16(a) + be16(b) + be16(0) * 2 for a, b in parts)) if parts else b''

    def t12_bytes(refs9):
        out, offsets = b'', []
        for s in sections:
            offsets.append(len(out))
            det = s.get('detail', {})
            members = s.get('members', [])
            head = be16(28 + 4 * len(members) + 2) + bytes([0, det.get('flags', 0), det.get('lineByte', 0),
                                                            det.get('key', 0), det.get('option', 0),
                                                            det.get('kind', 0)]) + \
                be16(det.get('line', 0)) + be16(det.get('lineCount', 0)) + be16(det.get('height', 0)) + \
                be16(0) * 2 + be16(det.get('position', 0)) + be16(0) * 2 + bytes([det.get('class', 0), 0, 0, 0])
            body = b''
            for mname in members:
                # "#NAME" names a graphic item, other names items.
                body += be16(refs9[mname]) + be16(0x8000 if mname.startswith('#') else 0)
            out += head + body + b'\xff\xff'
        return out + b'\xff\xff', offsets

    # Without sections the form has no section tables (the reader takes an
    # empty table 12 for a damaged one).
    frames = d.get('frames', [])
    # The name list (editions 14 and from 128): names after a length byte,
    # a flag byte and two bytes; texts with their 16-bit length.
    t22 = b''
    for n in d.get('nameList', []):
        if isinstance(n, dict):
            t22 += bytes([0, 0xC0]) + be16(4 + len(n['text'])) + n['text'].encode('ascii')
        else:
            t22 += bytes([4 + len(n), 0, 0, 0]) + n.encode('ascii')
    if t22:
        t22 += b'\xff\xff'
    # Frame links (table 59): the areas of a frame form, each a 44-byte
    # head (length, the step 4, the name, the kind byte at 12, top, height,
    # x and width, the continuation mark at 24, the link to the next area
    # of its chain at 26: bit 15 and the offset in 2-byte units) and the
    # section references of its groups.
    frame_links = d.get('frameLinks', [])
    link_at = []
    for f in frame_links:
        link_at.append(sum(44 + 4 * len(x['groups']) for x in frame_links[:len(link_at)]))
    layout_parts = d.get('parts', [])
    group_lines = d.get('groupLines', [])
    order = ([6] if sections else []) + [7, 8, 9, 10, 11] + ([12] if sections else []) + [13] + \
        ([22] if t22 else []) + [28] + ([29] if group_lines else []) + ([32] if t32 else []) + ([33] if t33 else []) + ([35] if layout_parts else []) + ([36] if frames else []) + ([37] if t37 else []) + ([40] if t40 else []) + ([59] if frame_links else [])
    lengths = {6: 8 * len(sections), 7: 8 * len(items) + 2, 8: 8 * len(graphics) + 2, 9: 16 * len(items) + 2,
               10: sum(len(r) for r in recs) + 2, 11: sum(len(t) for t in stored) + 2,
               12: len(t12_bytes({it['name']: 0 for it in items} |
                                 {'#' + g['name']: 0 for g in graphics})[0]),
               13: sum(len(r) for r in t13_recs) + 2, 28: len(t28), 32: len(t32), 33: len(t33), 40: len(t40),
               36: 12 * len(frames), 22: len(t22), 37: len(t37), 29: 8 * len(group_lines) + (2 if group_lines else 0),
               35: sum(8 + 4 * len(p.get('members', [])) for p in layout_parts),
               59: sum(44 + 4 * len(f['groups']) for f in frame_links)}
    pos, at = {}, hsize
    for t in order:
        pos[t] = at
        at += lengths[t]
    # The tail tables follow a fill up to the next 256 bytes.
    tail = {}
    at += (256 - at % 256) % 256
    if d.get('programNames'):
        pos[66] = at
        tail[66] = text_table(d['programNames'], at)
        at += len(tail[66])
    if d.get('dataLayout'):
        pos[68] = at
        tail[68] = layout_list(d['dataLayout'])
        at += len(tail[68])
    size = at + (256 - at % 256) % 256
    # Places inside the tables.
    rec_at, text_at, p10, p11 = [], [], pos[10], pos[11]
    for r, t in zip(recs, stored):
        rec_at.append(p10)
        p10 += len(r)
        text_at.append(p11 if t else 0)
        p11 += len(t)
    g_at, p13 = [], pos[13]
    for r in t13_recs:
        g_at.append(p13)
        p13 += len(r)
    refs9 = {it['name']: pos[9] + 16 * i for i, it in enumerate(items)}
    refs9.update({'#' + g['name']: g_at[i] for i, g in enumerate(graphics)})
    t6 = b''
    t12, goff = t12_bytes(refs9)
    for i, s in enumerate(sections):
        t6 += name6(s['name']) + be16(goff[i])
    t7 = b''.join(name6(it['name']) + be16(0x8000 | (pos[9] + 16 * i)) for i, it in enumerate(items)) + b'\xff\xff'
    # Graphic references count from the start of table 13.
    t8 = b''.join(name6(g['name']) + be16(g_at[i] - pos[13]) for i, g in enumerate(graphics)) + b'\xff\xff'
    t9 = b''.join(be16(rec_at[i]) + be16(text_at[i]) + be16(it['line']) + be16(it['column']) + be16(it['width']) +
                  be16(it['length']) + be16(it.get('offset', 0)) + be16(it.get('number', i + 1))
                  for i, it in enumerate(items)) + b'\xff\xff'
    tables = {6: t6, 7: t7, 8: t8, 9: t9, 10: b''.join(recs) + b'\xff\xff', 11: b''.join(stored) + b'\xff\xff',
              12: t12, 13: b''.join(t13_recs) + b'\xff\xff', 28: t28, 32: t32, 33: t33, 40: t40, 22: t22, 37: t37}
    # Frames: a flag byte, then the places of the first group's, the last
    # group's and the key field's entries in the data layout list.
    layout_names = [e['name'] for e in d.get('dataLayout', [])]
    def layout_at(name):
        return pos[68] + 24 * layout_names.index(name)
    # The extension list of group lines: a section's detail, the index of
    # its first line item and their count.
    section_names = [x['name'] for x in sections]
    tables[29] = (b''.join(b'\x00\x00' + be16(goff[section_names.index(g['section'])]) + be16(g['first']) +
                           be16(g['count']) for g in group_lines) + b'\xff\xff') if group_lines else b''
    # Parts of the extended layout: length, two bytes, type byte, a byte,
    # repetition number, then members (bit 0: a graphic) that refer to
    # their entry in the item or graphic list.
    def list_at(name):
        if name.startswith('#'):
            return 1, pos[8] + 8 * [g['name'] for g in graphics].index(name[1:])
        return 0, pos[7] + 8 * [it['name'] for it in items].index(name)
    tables[35] = b''.join(be16(8 + 4 * len(p.get('members', []))) + b'\x00\x00' + bytes([p['type'], 0]) +
                          be16(p.get('repetition', 0)) +
                          b''.join(bytes([list_at(n)[0], 0]) + be16(list_at(n)[1]) for n in p.get('members', []))
                          for p in layout_parts)
    tables[36] = b''.join(bytes([f['flag'], 0]) + be16(layout_at(f['first'])) + be16(layout_at(f['last'])) +
                          be16(layout_at(f['key'])) + be16(0) * 2 for f in frames)
    continued = {f['next'] for f in frame_links if f.get('next') is not None}
    tables[59] = b''.join(be16(44 + 4 * len(f['groups'])) + be16(4) + name6(f['name']) +
                          bytes([0, 0, f.get('kind', 0), 0, 0, 0]) + b''.join(be16(v) for v in f['values']) +
                          be16(0x8000 if i in continued else 0) +
                          be16(0x8000 | link_at[f['next']] // 2 if f.get('next') is not None else 0) + be16(0) * 8 +
                          b''.join(be16(goff[section_names.index(g)]) + be16(0) for g in f['groups'])
                          for i, f in enumerate(frame_links))
    assert all(len(tables[t]) == lengths[t] for t in order)

    h = bytearray(hsize)
    h[0:8] = b'FORMTEST'
    h[13] = edition
    struct.pack_into('>I', h, 16, size)
    struct.pack_into('>HHH', h, 20, d['lines'] if not d.get('positioned') else d['height'],
                     d['columns'] if not d.get('positioned') else d['width'], d.get('dataLength', 0))
    h[28] = d.get('flags28', 0x80)
    h[30:32] = b'.,'
    h[32] = d.get('codeByte', 4)  # 4 Shift-JIS; 0 to 2 the host code's variants
    h[33] = 0x04 if d.get('positioned') else 0
    h[36] = d.get('flags36', 0)
    h[37:44] = bytes(d.get('sectionBytes', [0] * 7))
    h[56] = d.get('flags56', 0) | (0x02 if t32 else 0)
    h[63] = d.get('lineCode', 0)
    h[158] = 0xC0  # program names in the variable form
    struct.pack_into('>H', h, 72, len(items))
    struct.pack_into('>H', h, 256, d.get('pitch', 0))
    struct.pack_into('>H', h, 392, len(d.get('pageParts') or []))
    x = d.get('extended')
    if x:
        struct.pack_into('>HHH', h, 386, x['kind'], x.get('bodies', 0), x.get('across', 0))
        struct.pack_into('>H', h, 394, x.get('count', 0))
        h[396] = x.get('direction', 0)
        h[404], h[405] = x.get('heads', 0), x.get('tails', 0)
    tables.update(tail)
    for t in order + list(tail):
        ps, ls = SLOTS[t]
        struct.pack_into('>I', h, ps, pos[t])
        if ls:
            struct.pack_into('>H', h, ls, len(tables[t]))
    out = bytes(h) + b''.join(tables[t] for t in order)
    for t in tail:
        out += b'\xff' * (pos[t] - len(out)) + tables[t]
    out += b'\xff' * (size - len(out))
    return out, expectations(d)


def expectations(d):
    """Every field's vertical, horizontal and extent, every free line's
    geometry, and every group's start and height, in 1/7200 inch."""
    n = d.get('lines', 0)
    lb = d.get('lineBytes', [])
    heights, pitches = [], []
    for i in range(n):
        b = lb[i] if i < len(lb) else 0
        heights.append(900 if (b & 15) == 1 else 600 if (b & 15) == 2 else 1200 if lb else
                       (900 if d.get('lineCode') == 1 else 1200))
        pitches.append(600 if b & 0x80 else 720)
    bottom = [0]
    for hgt in heights:
        bottom.append(bottom[-1] + hgt)

    def line_at(g):
        return max(0, min(n, g // 10))

    out = []
    for it in d.get('items', []):
        if (it['type'] & 15) in (5, 15) and it['type'] >> 4:
            continue
        if d.get('positioned'):
            boxed = it.get('box') and it['box']['flags'] & 0x20
            v = it['line'] * 5 + (0 if (it['type'] & 15) == 14 or boxed else 4)
            out.append(f"field {it['name']} {v} {it['column'] * 5} {it['width'] * 5}")
            continue
        g = it['line'] * 10 + 10
        k = line_at(g)
        barcode = (it['type'] & 15) == 14 and it['type'] >> 4
        vert = (bottom[k - 1] if k else 0) if barcode else (bottom[k] - 1 if k else 0)
        line_pitch = pitches[k - 1] if k else 720
        size = it.get('size', 0)
        char = (it['type'] >> 4) != 0 and (it['type'] & 15) in (0, 1, 2, 3, 4, 11, 12, 13)
        if not char:
            fp = 720
        elif size & 0x8000:
            fp = 360
        elif size & 0x4000:
            fp = 450
        elif size & 0x2000:
            fp = 720
        elif size & 0x1000 and it.get('ext'):
            p = it['ext'].get('pitch', 0)
            fp = 72000 // p if p else 720
        else:
            fp = 720 if (it['type'] & 15) == 3 else line_pitch
        if char and (it['type'] & 15) == 3:
            given = size & 0xE000 or (size & 0x1000 and it.get('ext', {}).get('pitch'))
            fp = 2 * fp if given else 720
        out.append(f"field {it['name']} {vert} {line_pitch * it['column']} {fp * it['width']}")
    for ln in d.get('lineItems', []):
        if ln.get('flag', 0) & 4:
            continue
        v = ln['values']
        cls = ln['type'] >> 4
        fp = 720

        def bot(line):
            k = line_at(line * 10)
            return bottom[k] - 1 if k else 0
        if cls == 0:
            geo = [bot(v[1]), fp * (v[2] - 1), bot(v[1]), fp * (v[2] + v[0] - 1)]
        elif cls == 3:
            geo = [bot(v[0]), fp * (v[1] - 1), bot(v[2]), fp * (v[3] - 1)]
        else:
            geo = [fp * (v[1] - 1), bot(v[0]), fp * (v[3] - 1), bot(v[2])]
        out.append('line ' + ' '.join(str(x) for x in geo))
    return out


def le16_at(b, offsets):
    for o in offsets:
        b[o:o + 2] = b[o:o + 2][::-1]


def memory_image(data):
    """The file as the reader leaves it in memory for these tables: every
    16-bit and 32-bit value little-endian, each table at its position (the
    image a caller's user media table is made of)."""
    b = bytearray(data)
    le16_at(b, [20, 22, 24, 46, 72, 90, 256, 392] + [ls for _, ls in SLOTS.values() if ls])
    for ps, _ in SLOTS.values():
        b[ps:ps + 4] = b[ps:ps + 4][::-1]

    def table(t):
        ps, ls = SLOTS[t]
        at = struct.unpack_from('<I', b, ps)[0]
        n = struct.unpack_from('<H', b, ls)[0] if ls else 0
        return at, n
    for t in (6, 7, 8):
        at, n = table(t)
        le16_at(b, [at + i + 6 for i in range(0, n - 7, 8)])
    at, n = table(9)
    le16_at(b, [at + i for i in range(0, n - 2, 2)])
    for t, fields in ((10, {12: [4, 8], 20: [4, 8, 12, 18]}), (13, {12: [4, 6, 8, 10]}),
                      (28, {10: [4, 6, 8], 12: [4, 6, 8, 10], 16: [4, 6, 8, 10, 12, 14],
                            30: [4, 6, 8, 10, 12, 18, 20, 22, 24, 26, 28]})):
        at, n = table(t)
        end = at + n
        while at < end and b[at] != 0xFF:
            le16_at(b, [at + o for o in fields.get(b[at], [])])
            at += b[at] or end
    at, n = table(12)
    end = at + n
    while at + 2 <= end and b[at:at + 2] != b'\xff\xff':
        length = struct.unpack_from('>H', b, at)[0]
        le16_at(b, [at] + [at + o for o in range(8, 24, 2)] + [at + o for o in range(28, length - 2, 2)])
        at += length
    return bytes(b)


if __name__ == '__main__':
    with open(sys.argv[1]) as f:
        description = json.load(f)
    data, expected = build(description)
    if len(sys.argv) > 4 and sys.argv[4] == '--memory':
        data = memory_image(data)
    with open(sys.argv[2], 'wb') as f:
        f.write(data)
    with open(sys.argv[3], 'w') as f:
        f.write('\n'.join(expected) + '\n')
