#!/usr/bin/python3
"""Writes form-definition files from their file layout, independently of
the reader: a header, the tables in file order with their end bytes, and
the header statistics and slots computed the way a written file holds them.

Usage: formgen.py OUT_DIR  -- writes one .pmd file per form kind into
OUT_DIR, with its description as .json and as flat .txt lines.
       formgen.py --engine OUT_DIR  -- writes the forms of the report
engine's form load, each with the tables the engine makes of it.
       formgen.py --described DESCRIPTION.json OUT.pmd  -- writes the form
of a description (see write_described_form).
       formgen.py --display DESCRIPTION.json OUT.pmd  -- writes a display
form and the display tables expected of it as OUT.pmd.txt
(display_forms.py).
"""
import json
import struct
import sys


def be16(v):
    return struct.pack('>H', v & 0xFFFF)


# The numeric edit settings of an item (the "edit" of a description):
# sign, sign place, format, zero suppression and their codes in a 32-byte
# item record (docs/form-definitions.md).
SIGNS = {'leading': (1, 1), 'fixed': (1, 3), 'trailing': (1, 2), 'CR': (3, 0), 'DB': (4, 0)}
FORMATS = {'pairs': 2, 'ymd': 4, 'mdy': 5}
SUPPRESS = {False: 0, True: 2, '*': 3}
CURRENCY_PLACES = {'floating': 0, 'fixed': 0x08, 'after': 0x40, 'after-sign': 0x48}
STRIP = {False: 0, True: 0x10, 'all': 0x30, 'all-shorter': 0x34}
NEGATIVE = {None: 0, '\u25b3': 1, '\u25b2': 2}
EDIT_KEYS = {'sign', 'plus', 'separators', 'format', 'zero_suppress', 'suppress_last_zero', 'blank_zero',
             'decimals', 'currency', 'currency_place', 'strip_decimal_zeros', 'negative'}


def edit_extension(edit, ext=None):
    """Bytes 12 to 31 of a 32-byte item record: the given size (12), colour
    (14), mark (15) and pitch (18, high byte first) of the extension, the
    edit marks (20: bit 0 present, bit 1 zero as blanks, bit 2 the last
    zero suppressed too, bits 8-11 the format code), a 16-bit word of the
    rounding byte (low) and the negative-symbol kind (high) at 22, the sign code, the sign place and
    the suppression code (24, 25, 27) and the currency text (28, Shift-JIS,
    up to 4 bytes)."""
    ext = ext or {}
    unknown = set(edit) - EDIT_KEYS
    if unknown:
        raise ValueError(f'unknown edit settings {sorted(unknown)}')
    sign, place = SIGNS[edit['sign']] if edit.get('sign') else (0, 0)
    if edit.get('plus'):
        if sign != 1:
            raise ValueError('"plus" needs a sign of "leading", "fixed" or "trailing"')
        sign = 2
    fmt = 3 if edit.get('separators') else 0
    if edit.get('format'):
        if fmt:
            raise ValueError('"format" and "separators" exclude each other')
        fmt = FORMATS[edit['format']]
    suppress = SUPPRESS[edit.get('zero_suppress', False)]
    currency = edit.get('currency', '').encode('shift_jis')
    if len(currency) > 4:
        raise ValueError('a currency text has at most 4 bytes in Shift-JIS')
    if currency:
        if suppress == 3:
            raise ValueError('a currency sign and check protection ("*") exclude each other')
        suppress = 4  # zero suppression with the currency sign
    marks = 1 | (2 if edit.get('blank_zero') else 0) | (4 if edit.get('suppress_last_zero') else 0) | fmt << 8
    rounding = CURRENCY_PLACES[edit.get('currency_place', 'floating')] | STRIP[edit.get('strip_decimal_zeros', False)]
    negative = NEGATIVE[edit.get('negative')]
    return be16(ext.get('charSize', 0)) + bytes([ext.get('colour', 0), ext.get('mark', 0), 0, 0]) + \
        be16(ext.get('pitch', 0)) + be16(marks) + be16(rounding | negative << 8) + bytes([sign, place, 0, suppress]) + \
        currency.ljust(4, b'\x00')


def sjis(text):
    return text.encode('shift_jis')


def constant_kind(item):
    """A constant item's type byte: class 4 with the kind of its text, 2
    single-byte, 3 double-byte (every character two bytes in Shift-JIS), 4
    mixed; or the item's own "kind"."""
    if 'kind' in item:
        return item['kind']
    text = item['text']
    if all(len(sjis(ch)) == 1 for ch in text):
        return 0x42
    return 0x43 if all(len(sjis(ch)) == 2 for ch in text) else 0x44


LINE_STYLES = {'solid': 0, 'dashed': 1, 'dash-dot': 2, 'dotted': 3}


def line_item(ln):
    """A line item of table 28: a rule ("line": from [line, column] to
    [line, column], lines and columns counted from 1) of 16 bytes, or a box
    ("box": top, left, bottom, right) of 30 bytes; a width in 1/1440 inch
    (default 6, half a point), a style and a fill pattern for boxes."""
    style = LINE_STYLES[ln.get('style', 'solid')]
    width = ln.get('width', 6)
    if ln['kind'] == 'line':
        (l1, c1), (l2, c2) = ln['from'], ln['to']
        return bytes([16, 0, 0x30 | style, ln.get('colour', 0)]) + be16(l1) + be16(c1) + be16(l2) + be16(c2) + \
            be16(width) + be16(0)
    if ln['kind'] == 'box':
        fill = ln.get('fill')
        return bytes([30, 0, 0x40 | style, ln.get('colour', 0)]) + \
            b''.join(be16(ln[k]) for k in ('top', 'left', 'bottom', 'right')) + be16(width) + \
            bytes([0, fill or 0, 0, 2 if fill else 0]) + be16(0) * 4 + be16(0) * 2
    raise ValueError(f"a line item is a \"line\" or a \"box\", not {ln['kind']!r}")


def end_bytes(position, cls):
    if cls == 1:
        return b'\xff\xff'
    if cls == 2:
        return b'\xff' * ((8 - position % 4) if position % 4 else 4)
    if cls == 3:
        return b'\xff' * ((256 - position % 256) % 256)
    return b''


# Table number: (position slot, length slot, end class in order B)
SLOTS = {29: (320, 318, 1), 59: (616, 820, 2), 1: (140, 136, 0), 6: (160, 224, 0), 7: (164, 226, 1), 8: (168, 228, 1), 9: (176, 232, 1),
         10: (180, 234, 1), 11: (184, 236, 1), 12: (188, 238, 1), 13: (192, 240, 1), 17: (304, 358, 1), 21: (148, None, 2), 37: (528, 776, 0), 67: (288, 312, 1), 30: (268, 362, 1), 34: (516, 770, 0), 31: (128, 132, 0), 25: (340, 372, 0), 69: (292, 314, 1), 38: (532, 778, 0), 32: (64, None, 0),
         66: (204, 246, 2), 68: (208, 248, 1), 14: (332, 368, 1), 15: (336, 370, 2), 18: (272, 380, 1),
         19: (276, 382, 2), 22: (196, 242, 1), 47: (568, 796, 2), 28: (200, 244, 1)}
# Tables whose end bytes (end class 2) depend on where they end.
END_AT = (15, 19, 21, 47, 59)


def text_table(sections, pos, packed=False):
    """Table 66: a 32-byte base of six (offset, count) entries, then each
    section's keys with their texts (a 2-byte prefix, kind 1 and the length,
    then the text) and its end bytes, counted within the table; the last
    section's end bytes are those of the table at its file position.
    Packed (PMD editions with header byte 10 set): every section ends with
    its end bytes and its entry's second value is its length with them."""
    body = b''
    entries = []
    for i in range(6):
        keys = sections.get(i, [])
        if not keys:
            entries.append((0, 0))
            continue
        at = 32 + len(body)
        for key, kind, text in keys:
            body += key + bytes([kind, len(text)]) + text
        if i != max(sections) or packed:
            body += end_bytes(32 + len(body), 2)
        entries.append((at, 32 + len(body) - at if packed else len(keys)))
    base = b''.join(be16(o) + be16(n) for o, n in entries) + b'\x00' * 8
    out = base + body
    if packed:
        out = out.rstrip(b'\xff')
    return out + end_bytes(pos + len(out), 2)


class Form:
    def __init__(self, name, edition=5, header=256, order_a=False, overpunch=False, queries=False, rows=False,
                 code=4, pool=0, kind=0, textpool=False, packed=False, crowded=False, names=None, elements=False,
                 crowded38=False, engine=None):
        self.name, self.edition, self.hsize = name, edition, header
        self.order_a, self.overpunch = order_a, overpunch
        self.pmd = edition & 0x80 or edition == 14
        # queries: no item list, a text table and table 17; rows: the row rule.
        self.queries, self.rows = queries, rows
        # The file's code: 4 Shift-JIS, 3 EUC (with a kanji item text), 0 VUD
        # (EBCDIC single bytes).
        self.code = code
        # pool: table 11 with shared item data; 2 also leaves a gap at its
        # start, which a read packs away (not a canonical file).
        self.pool = pool
        # The header kind: 0, or 16 and 17 (384-byte headers, editions 1 to
        # 7, their text form byte at 266, other statistics, and tables
        # before tables 21 and 25 ending on a 4-byte boundary).
        self.kind = kind
        # textpool: items whose data lies in table-14 records, with their
        # texts in table 15 and their short data in tables 18 and 19.
        self.textpool = textpool
        # packed: header byte 10 set in a PMD edition, packed text sections
        # with a mixed text (prefix kind 2).
        self.packed = packed
        # crowded: packed sections of 251 texts of 250 bytes, 8 of them
        # kanji, that fit the table in Shift-JIS, while their shift codes
        # take it just past 0xFFFC bytes (not past 0xFFFF).
        self.crowded = crowded
        self.kanji_text = '帳票の項目' if code == 3 else None
        # names: the table-21 names (flag, attribute, name; Shift-JIS and EUC
        # files only) in place of the two built-in ones.
        self.names = names
        # elements: text-element tables 22 and 47 (a PMD EUC file), whose
        # mixed texts shrink when read into Shift-JIS, and a table-37 record
        # that refers to an element of table 47 in 2-byte units.
        self.elements = elements
        # crowded38: table 38 of 160 elements of 100 kanji (32,640 bytes),
        # whose shift codes take it past the 32,768 bytes that a table of a
        # form with byte offsets may hold, in VUD.
        self.crowded38 = crowded38
        # engine: a form as the report engine loads it (see ENGINE_FORMS):
        # its own items, item list, groups, extended attributes, partitions
        # and header values.
        self.engine = engine

    def t(self, text):
        """A single-byte text in the file's code."""
        if isinstance(text, bytes):
            text = text.decode('ascii')
        return text.encode('cp037' if self.code <= 2 else 'ascii')

    def build(self):
        # Items: name, attribute kind byte, a (value at 8), b (value at 10),
        # sort key, position value at 4.
        xs = (0, 4, 1, 0) if self.rows else (0, 3, 6, 9)
        items = [('ITEM01', 0x11, 10, 20, 10, xs[0]), ('ITEM02', 0x52, 4, 8, 30, xs[1]),
                 ('ITEM03', 0x23, 6, 2, 20, xs[2]), ('ITEM04', 0x41, 2, 2, 40, xs[3])]
        # Table 11: a text shared by ITEM01 (its first 4 bytes) and ITEM02
        # (6 bytes), then a record (layout 21) shared by ITEM03 and ITEM04.
        gap = b'\x00' * 4 if self.pool == 2 else b''
        text11, record11 = self.t('ABCDEF'), bytes([0x00, 0x37]) + be16(0x1234) + b'\x00\x00'
        if self.pool == 3:
            # A single-byte text of 1 byte and a double-byte text of 2 bytes
            # over it, the VUD double-byte space.
            text11 = bytes([0x40, 0x40])
        t11 = gap + text11 + record11
        refs = [0, 0, 0, 0]
        if self.pool:
            items = [('ITEM01', 0x12, 10, 4, 10, xs[0]), ('ITEM02', 0x52, 4, 6, 30, xs[1]),
                     ('ITEM03', 0x26, 6, 2, 20, xs[2]), ('ITEM04', 0x16, 2, 2, 40, xs[3])]
            refs = [len(gap), len(gap), len(gap) + len(text11), len(gap) + len(text11)]
            if self.pool == 3:
                items[0:2] = [('ITEM01', 0x12, 10, 1, 10, xs[0]), ('ITEM02', 0x53, 4, 2, 30, xs[1])]
        eng = self.engine
        # Constant items of an engine form (items with a "text"): their
        # texts in table 11, each padded to an even length as the reader
        # packs them; the item's length is the text's in Shift-JIS.
        constants = bool(eng) and any('text' in it for it in eng['items'])
        if eng:
            items = [(it['name'].ljust(6), constant_kind(it) if 'text' in it else it['kind'],
                      it.get('a', len(sjis(it['text'])) if 'text' in it else 0),
                      len(sjis(it['text'])) if 'text' in it else it.get('b', 0), it.get('key', 0),
                      it.get('line', 0)) for it in eng['items']]
        if constants:
            t11, refs = b'', []
            for it in eng['items']:
                refs.append(len(t11) if 'text' in it else None)
                if 'text' in it:
                    text = sjis(it['text'])
                    t11 += text + (b' ' if len(text) % 2 else b'')
        # Line items of an engine form (table 28): rules and boxes, the free
        # ones first, then those of each group in turn (table 29 lists a
        # group's first line item and their count).
        lines = sorted((eng or {}).get('lines', []), key=lambda ln: ln.get('group', ''))
        t28 = b''.join(line_item(ln) for ln in lines) + b'\xff\xff' if lines else b''
        group_lines = []
        for k, ln in enumerate(lines):
            if ln.get('group'):
                if group_lines and group_lines[-1][0] == ln['group']:
                    group_lines[-1][2] += 1
                else:
                    group_lines.append([ln['group'], k, 1])
        t29_length = 8 * len(group_lines) + 2 if group_lines else 0
        if self.textpool:
            # A zoned number, a variable single-byte text, a double-byte text
            # and a fixed mixed text behind its length.
            items = [('ITEM01', 0x11, 3, 3, 10, xs[0]), ('ITEM02', 0x52, 4, 8, 30, xs[1]),
                     ('ITEM03', 0x23, 6, 4, 20, xs[2]), ('ITEM04', 0x44, 2, 10, 40, xs[3])]
        # Table 14: records of 16 bytes (flags at 2 and 3, the offset into
        # table 15 at 6, the offset of a table-18 record at 14).
        def rec14(b2, at15, at18=0):
            return bytes([16, 0, b2, 0]) + be16(0) + be16(at15) + be16(0) * 2 + b'\x00\x00' + be16(at18)
        t14 = rec14(0x90, 0) + rec14(0xD0, 4, 20) + rec14(0x80, 12) + rec14(0x80, 16) + rec14(0x80, 26) + b'\xff\xff'
        kanji = '帳票'.encode('shift_jis')
        t15 = self.t('123') + b'\x00' + be16(5) + self.t('HELLO') + b'\x00' + kanji + \
            be16(7) + self.t('ABC') + kanji + self.t(' ') + self.t('TAB13X')
        # Table 18: records of 20 bytes (flags at 2, a count at 6, offsets
        # into table 19 at 8, 10 and 12); table 19: elements of a length
        # byte, a zero byte and the data (zoned numbers padded to even).
        def rec18(flags, count, a8, a10, a12):
            return b'\x00\x00' + be16(flags) + be16(0) + bytes([count, 0]) + be16(a8) + be16(a10) + be16(a12) + b'\x00' * 6
        t18 = rec18(0x4000, 2, 0, 0, 0) + rec18(0x3000, 0, 0, 12, 18) + b'\xff\xff'
        t19 = bytes([6, 0]) + self.t('456') + b'\x00' + bytes([6, 0]) + self.t('789') + b'\x00' + \
            bytes([6, 0]) + self.t('ABCD') + bytes([4, 0]) + self.t('XY')
        attr_len = 12
        # Table 10: one 12-byte attribute record per item (32 bytes for an
        # engine item with edit settings); at10 holds each one's offset.
        t10 = b''
        at10 = []
        for i, (_, kind, _, _, _, _) in enumerate(items):
            at10.append(len(t10))
            if eng:
                # The attribute byte 3 (bit 7 a work buffer), the byte 7 (bit
                # 7 a separate sign), the flags at 8 and the digits.
                it = eng['items'][i]
                edit = it.get('edit')
                digits = it.get('digits', 0)
                if edit is not None and 'decimals' in edit:
                    if 'digits' in it and digits != edit['decimals']:
                        raise ValueError(f"{it['name']}: digits and the edit's decimals differ")
                    digits = edit['decimals']
                t10 += bytes([32 if edit is not None else attr_len, 0, kind, it.get('a3', 0)]) + be16(100 + i) + \
                    bytes([1, it.get('b7', 0)]) + be16(it.get('w8', 0)) + self.t('A') + bytes([digits])
                if edit is not None:
                    t10 += edit_extension(edit)
                continue
            t10 += bytes([attr_len, 0, kind, 0x04]) + be16(100 + i) + b'\x01\x02' + be16(7 * i) + self.t('A') + b'\x00'
        groups = [('GRPA', [0, 1]), ('GRPB', [2])]
        if eng:
            groups = [(g['name'], g['members']) for g in eng.get('groups', [])]
        t1 = b''.join(bytes([code, 0x80 if code == 1 else 0]) + self.t(nm) for code, nm in
                      ((1, b'ATR1'), (125, b'ATR2'), (3, b'ATR1')))
        t8 = self.t('TAB801') + be16(0) + b'\xff\xff'
        t8x = 3 if self.rows else 40
        t13 = bytes([20, 0, (eng or {}).get('mark', 0), 1]) + be16(t8x) + be16(50) + be16(5) + be16(9) + be16(25) + \
            (be16(6) + bytes([0x33, 0x80]) + be16(64) if self.textpool else be16(77) + bytes([0x33, 0]) + be16(0)) + \
            b'\xff\xff'
        # Table 21: names with a 12-byte head (total length, flag, the
        # 4-character attribute name at 8), a length byte and the name with
        # its 0x00.
        def name21(flag, attr, name):
            body = (name.encode('euc_jp' if self.code == 3 else 'shift_jis') if self.names else self.t(name)) + b'\x00'
            return bytes([13 + len(body), flag]) + b'\x00' * 6 + self.t(attr) + bytes([len(body)]) + body
        names = self.names or [(0x88, 'ATR4', 'LONGNAME'), (0x80, 'ATR1', 'FIRST')]
        t21 = b''.join(name21(*n) for n in names)
        # Tables 37 and 38 (1024-byte headers): text elements (a length byte,
        # three bytes, the text) and a record that refers to the second.
        texts38 = ['帳票'.encode('euc_jp' if self.code == 3 else 'shift_jis'), self.t('ABCD')]
        if self.crowded38:
            texts38 = [('帳' * 100).encode('shift_jis')] * 160
        t38 = b''.join(bytes([4 + len(x), 0, 0, 0]) + x for x in texts38)
        t37 = b'\x00\x01' + be16(0) + be16(4 + len(texts38[0])) + be16(0) * 5
        if eng:
            # One extended attribute record per item of table 7: flags,
            # digits, sub-kind code, the substitute text's element in table
            # 38, the extended flag, the linked item's entry number + 1.
            texts38, t37 = [self.t('-')], b''
            for i, it in enumerate(eng['items']):
                x = it.get('ext')
                if not x:
                    t37 += b'\x00' * 16
                    continue
                at38 = 0
                if 'text' in x:
                    at38 = sum(4 + len(e) for e in texts38)
                    texts38.append(self.t(x['text']))
                flags = (1 if 'text' in x else 0) | (2 if 'digits' in x else 0) | (4 if 'link' in x else 0) | \
                    (8 if 'flag' in x else 0)
                t37 += bytes([flags, x.get('digits', 0)]) + be16(x.get('code', 0)) + be16(at38) + \
                    be16(x.get('flag', 0)) + be16(x['link'] + 1 if 'link' in x else 0) + be16(0) * 3
            t38 = b''.join(bytes([4 + len(x), 0, 0, 0]) + x for x in texts38)
        # Table 59 (engine forms): partition records of a 44-byte head (the
        # length, the step 4, the name, the kind byte at 12, four values,
        # the link words at 24 and 26) and the group indexes.
        t59 = b''
        for p in (eng or {}).get('parts', []):
            rec = be16(44 + 4 * len(p['groups'])) + be16(4) + self.t(p['name'].ljust(6)) + \
                bytes([0, 0, p.get('kind', 1), 0, 0, 0]) + b''.join(be16(v) for v in p.get('values', (1, 2, 3, 4))) + \
                be16(p.get('w24', 0)) + be16(p.get('w26', 0)) + be16(0) * 8 + \
                b''.join(be16(g) + be16(0) for g in p['groups'])
            t59 += rec
        t22 = t47 = b''
        if self.elements:
            # Table 22: elements of a length byte (text + 4), a flag byte
            # (bit 6: mixed text) and two bytes, then the text.
            texts22 = [(0x40, 'ｱ'.encode('euc_jp') + self.t('AB')), (0x00, self.t('NAME'))]
            t22 = b''.join(bytes([4 + len(x), f, 0, 0]) + x for f, x in texts22) + b'\xff\xff'
            # Table 47: elements of a 16-bit length (text + 4) and two bytes,
            # then the text; the second text is four half-width kana and two
            # letters (10 bytes in EUC, 6 in Shift-JIS).
            texts47 = [self.t('ABCD'), 'ｱｲｳｴ'.encode('euc_jp') + self.t('AB'), self.t('EFGH')]
            t47 = b''.join(be16(4 + len(x)) + b'\x00\x00' + x for x in texts47)
            third = (4 + len(texts47[0])) + (4 + len(texts47[1]))  # the third element's offset
            t37 += be16(0) * 7 + be16(0x8000 | third // 2)
        # Table 34 (1024-byte headers): a base, two entries, two strings.
        strings34 = self.t('ONE') + b'\x00' + self.t('TWO') + b'\x00'
        t34 = be16(12) + be16(len(strings34)) + be16(0) + be16(12) + be16(0) + be16(16) + strings34
        # Table 31: its head (the table's length) and one string.
        string31 = self.t('FORM STRING')
        t31 = be16(4 + 2 + len(string31) + 1) + b'\x00\x00' + be16(len(string31)) + string31 + b'\x00'
        if self.kind:
            t31 += b'\xff\xff'  # a converted table 31 ends with end class 1 here
        # Tables 25 and 69: described data. The description: counts 2 and 3,
        # the rest of its head, then each record kind's entry and its fields
        # (size at 2, type at 4): a 4-byte text and a 3-digit number; a run
        # of 3 and 5 bits (one byte) and a 2-digit number.
        def field69(size, kind): return be16(0) + be16(size) + bytes([kind]) + b'\x00' * 11
        t69 = be16(2) + be16(3) + b'\x00' * 16 + b'\x00' * 16 + field69(4, 0) + field69(3, 2) + \
            b'\x00' * 16 + field69(3, 8) + field69(5, 8) + field69(2, 1)
        first25, second25 = self.t('ABCD') + self.t('123'), bytes([0xA5]) + self.t('45')
        t25 = struct.pack('>II', len(first25), len(second25)) + first25 + second25 * 2
        # Table 67 (header kinds 16 and 17): eight section entries, section 0
        # with one key and its 16-byte text, ended by four 0xFF.
        t67 = be16(32) + be16(1) + b'\x00' * 28 + self.t('FORM    ') + self.t('SECTION TEXT'.ljust(16)) + \
            b'\xff' * 4 + b'\xff\xff'
        # Table 30: a head whose byte 1 says that its values at 4 and 6 refer
        # to strings (a 16-bit length and the text), which follow it.
        s30 = [self.t('FIRST STRING'), self.t('SECOND')]
        t30 = bytes([0, 0xC0, 0, 0]) + be16(16) + be16(16 + 2 + len(s30[0])) + be16(0) + b'\x00' * 6 + \
            b''.join(be16(len(x)) + x for x in s30) + b'\xff\xff'
        t17 = bytes([5, 0x80]) + self.t('ATR3') + bytes([6, 0]) + self.t('ATR1') + \
            (bytes([7, 0]) + self.t('ATR5') if self.kind else b'') + b'\xff\xff'
        t32 = bytes([0x01] * 6 + [0x82, 0x00])
        t68 = b''.join(bytes([0, 1]) + be16(i) + bytes([2, 3]) + be16(1) + bytes([4, 0x10]) + be16(0) * 3 +
                       self.t(nm) + be16(0) for i, (nm, *_r) in enumerate(items)) + b'\xff\xff'
        if eng:
            # The item list: level, field length, class, group flags (bit 6:
            # the item's details from table 7), repeat count, name.
            t68 = b''.join(bytes([0, e.get('level', 1)]) + be16(e.get('length', 0)) +
                           bytes([e.get('cls', 0), e.get('gflags', 0) | (0x40 if e.get('detail') else 0)]) +
                           be16(e.get('repeat', 0)) + bytes([4, 0x10]) + be16(0) * 3 + self.t(e['name'].ljust(6)) +
                           be16(0) for e in eng['list']) + b'\xff\xff'
        # Keys with single-byte texts (kind 1); the kanji text is a
        # double-byte text (kind 0).
        texts = {0: [('FORM', 'FORM TEXT')], 1: [('ATR1', 'FIRST ATTRIBUTE')],
                 2: [(it[0], f'TEXT OF {it[0]}') for it in items] + [('TAB801', 'TABLE EIGHT')],
                 3: [('GRPB  ', 'SECOND GROUP')]}
        if eng:
            # An entry with 'long' None has no text: the engine names it by its short name.
            texts = {0: [('FORM', 'FORM TEXT')],
                     2: [(e['name'], e.get('long', e['name'])) for e in eng['list'] if e.get('long', '') is not None]}
        texts = {k: [(self.t(key.ljust(8)), 1, self.t(text)) for key, text in v] for k, v in texts.items()}
        if self.packed:
            texts[3].append((self.t('GRPC    '), 2, self.t('AB') + '帳票'.encode('shift_jis')))
        if self.crowded:
            texts[2] += [(self.t(f'K{i:05d}  '), 2, ('帳' * 125).encode('shift_jis') if i < 8 else self.t('A' * 250))
                         for i in range(251)]
        if self.kanji_text:
            texts[2][0] = (self.t('ITEM01  '), 0, self.kanji_text.encode('euc_jp'))
        head_len = 28 if self.pmd else 8
        # Group records: head (length, bytes), members (position of the item's
        # field record, flags), end mark.
        def t12_bytes(positions9):
            out = b''
            offsets = []
            for gname, members in groups:
                offsets.append(len(out))
                length = head_len + 4 * len(members) + 2
                head = be16(length) + bytes([1, 2, 3, 4, 5, 6]) + (b'\x00' * 20 if self.pmd else b'')
                if eng:
                    # The attribute bytes 2 to 7, the values at 8 to 14 and
                    # the fourth attribute byte at 25.
                    g = eng['groups'][len(offsets) - 1]
                    head = be16(length) + bytes(g.get('bytes', [0, 0, 0, 0, 0, 0])) + \
                        b''.join(be16(v) for v in g.get('values', (0, 0, 0, 0))) + b'\x00' * 9 + \
                        bytes([g.get('attr4', 0)]) + b'\x00\x00'
                body = b''.join(be16(positions9 + 16 * m) + be16(0) for m in members)
                out += head + body + b'\xff\xff'
            return out + b'\xff\xff', offsets

        with_list = not self.queries or bool(eng)
        texts_table = self.queries or bool(eng)
        order = [1, 6, 7, 8, 9, 10] + ([11] if self.pool or constants else []) + [12, 13] + \
            ([14, 15] if self.textpool else []) + \
            ([17] if self.queries else []) + ([18, 19] if self.textpool else []) + ([21] if self.queries else []) + \
            ([22] if self.elements else []) + ([25] if self.queries else []) + \
            ([28] if t28 else []) + ([29] if group_lines else []) + \
            ([30] if self.queries and not self.kind else []) + ([31] if self.queries else []) + \
            [32] + ([34, 37, 38] if self.hsize == 1024 else []) + ([47] if self.elements else []) + \
            ([59] if t59 else []) + \
            ([68] if self.order_a and with_list else [])
        # Positions first (table 9's position is needed inside tables 7, 9 and 12).
        lengths = {1: len(t1), 6: 8 * len(groups), 7: 8 * len(items) + 2, 8: len(t8), 9: 16 * len(items) + 2,
                   10: len(t10) + 2, 11: len(t11) + 2, 13: len(t13), 28: len(t28), 29: t29_length, 17: len(t17), 59: len(t59), 21: len(t21), 22: len(t22), 47: len(t47), 37: len(t37), 38: len(t38), 67: len(t67), 30: len(t30), 14: len(t14), 15: len(t15), 18: len(t18), 19: len(t19), 34: len(t34), 31: len(t31), 25: len(t25), 69: len(t69) + 2, 32: len(t32), 68: len(t68)}
        lengths[12] = len(t12_bytes(0)[0])
        def align(t, at):
            later = order[order.index(t) + 1:]
            if self.kind and later and later[0] in (15, 19, 21, 25, 26):
                return b'\xff' * ((4 - at % 4) % 4)
            return b''
        pos = {}
        at = self.hsize
        for t in order:
            pos[t] = at
            at += lengths[t]
            if (t == 32 and self.order_a) or t in END_AT:
                at += len(end_bytes(at, 2))
            at += len(align(t, at))
        fill63 = (256 - at % 256) % 256
        # In memory the group heads of files of other editions grow by 20
        # bytes each: the tables after table 12 move, the fill before the
        # tail tables absorbs it or grows by 256.
        mem = at + (0 if self.pmd else 20 * len(groups))
        mem += (256 - mem % 256) % 256
        at += fill63
        tail = ([66] if texts_table else []) + ([67] if self.kind else []) + \
            ([68] if with_list and not self.order_a else []) + \
            ([69] if self.queries else [])
        t66 = b''
        for t in tail:
            pos[t] = at
            if t == 66:
                t66 = text_table(texts, at, self.packed)
                lengths[66] = len(t66)
            at += lengths[t]
        size = at + (256 - at % 256) % 256
        mem += at - pos.get(tail[0], at) if tail else 0
        memsize = mem + (256 - mem % 256) % 256
        def ext_flag(i):
            # Bit 15 of a table-7 entry marks an item, which in the extended
            # editions has its attribute record in table 37 (zeros for none).
            return 0x8000 if eng else 0
        t7 = b''.join(self.t(nm) + be16((pos[9] + 16 * i) | ext_flag(i)) for i, (nm, *_r) in enumerate(items)) + \
            b'\xff\xff'
        def ref9(i):
            if self.textpool:
                return 0x8000 | 16 * i
            if constants:
                return pos[11] + refs[i] if refs[i] is not None else 0
            return pos[11] + refs[i] if self.pool else 0
        def column(i):
            return eng['items'][i].get('column', 4 * i) if eng else 4 * i
        t9 = b''.join(be16(pos[10] + at10[i]) + be16(ref9(i)) + be16(x) + be16(column(i)) + be16(a) + be16(b) +
                      be16(key) + be16(0) for i, (_, _, a, b, key, x) in enumerate(items)) + b'\xff\xff'
        t12, goff = t12_bytes(pos[9])
        t6 = b''.join(self.t(g[0].ljust(6)) + be16(goff[i]) for i, g in enumerate(groups))
        group_names = [g[0] for g in groups]
        t29 = b''.join(b'\x00\x00' + be16(goff[group_names.index(name)]) + be16(first) + be16(count)
                       for name, first, count in group_lines) + b'\xff\xff' if group_lines else b''
        tables = {1: t1, 6: t6, 7: t7, 8: t8, 9: t9, 10: t10 + b'\xff\xff', 11: t11 + b'\xff\xff', 12: t12, 13: t13,
                  28: t28, 29: t29, 17: t17, 21: t21, 22: t22, 47: t47, 37: t37, 38: t38, 67: t67, 30: t30, 34: t34, 31: t31, 25: t25, 69: t69 + b'\xff\xff', 32: t32,
                  66: t66, 68: t68, 59: t59, 14: t14, 15: t15, 18: t18, 19: t19}
        tables = {t: v for t, v in tables.items() if t in pos}
        assert all(len(tables[t]) == lengths[t] for t in tables), [(t, len(tables[t]), lengths[t]) for t in tables if len(tables[t]) != lengths[t]]
        for t in (15, 19, 47, 59):
            if t in tables:  # their end bytes count in their length slots
                tables[t] += end_bytes(pos[t] + len(tables[t]), 2)

        h = bytearray(self.hsize)
        h[0:8] = self.t('FORMTEST')
        h[9] = self.kind
        h[10] = 1 if self.packed else 0
        h[13] = self.edition
        struct.pack_into('>HHH', h, 20, 80, 66, 120)
        h[28] = 0xC0 if self.textpool else 0x80
        h[30:32] = self.t('.,')
        h[32] = self.code | (0x80 if self.overpunch else 0)
        h[33] = 0x40 if self.order_a else 0
        if self.rows:
            # Head rows from 1 to 1 + 2 / 1, repeat rows from there to 5.
            h[36], h[39], h[40], h[41], h[42] = 0x40, 1, 2, 1, 5
        h[37] = 0x25
        struct.pack_into('>H', h, 46, 9)
        struct.pack_into('>H', h, 72, len(items))
        struct.pack_into('>H', h, 90, 1)
        if texts_table:
            h[266 if self.kind else 158] = 0xC0
        if self.queries:
            h[144], h[145] = 1, 1  # the used part of table 21: two names
        for t, (ps, ls, _) in SLOTS.items():
            if t in pos:
                struct.pack_into('>I', h, ps, pos[t])
        h[136] = len(t1) // 6
        for t, (ps, ls, _) in SLOTS.items():
            if ls and t != 1 and t in tables:
                struct.pack_into('>H', h, ls, len(tables[t]))
        h[172:176] = h[176:180]
        struct.pack_into('>I', h, 16, size)
        struct.pack_into('>H', h, 230, len(t9) + len(t10) + 2 + (len(t11) + 2 if self.pool or constants else 0))
        # Statistics: wide items have bit 6 of the type; sized ones a low nibble
        # below 6, 7 or above 10.
        def wide(k): return bool(k & 0x40)
        def sized(k): n = k & 15; return n < 6 or n == 7 or n > 10
        # The largest b, or the larger value at 14 of a table-13 record of
        # length 20, 24 or 28.
        bmax = max(it[3] for it in items)
        if t13[0] in (20, 24, 28):
            bmax = max(bmax, struct.unpack_from('>H', t13, 14)[0])
        wide_b = [it[3] for it in items if wide(it[1])]
        sized_m = [max(it[2], it[3]) for it in items if sized(it[1])]
        gw = max((sum(items[m][3] for m in mem if wide(items[m][1])) for _, mem in groups), default=0)
        gs = max((sum(max(items[m][2], items[m][3]) for m in mem if sized(items[m][1])) for _, mem in groups),
                 default=0)
        if self.kind:
            struct.pack_into('>H', h, 124, sum(max(it[2], it[3]) for it in items))
            struct.pack_into('>H', h, 126, sum(wide_b))
            struct.pack_into('>H', h, 100, max(it[3] for it in items))
            struct.pack_into('>H', h, 106, sum(wide_b))
        else:
            struct.pack_into('>H', h, 126, max(gw, max(wide_b, default=0)))
            struct.pack_into('>H', h, 124, max(gs, max(sized_m, default=0)))
            struct.pack_into('>H', h, 100, bmax)
            struct.pack_into('>H', h, 106, sum(wide_b))
        for offset, (fmt, value) in (eng or {}).get('header', {}).items():
            struct.pack_into(fmt, h, offset, value)
        # The item record length, which a written file always holds.
        struct.pack_into('>H', h, 156, eng.get('record', 16) if eng else 16)
        out = bytes(h)
        for t in order:
            out += tables[t]
            if (t == 32 and self.order_a) or t == 21:
                out += end_bytes(len(out), 2)
            out += align(t, len(out))
        out += b'\xff' * fill63
        for t in tail:
            out += tables[t]
        out += b'\xff' * ((256 - len(out) % 256) % 256)
        assert len(out) == size
        desc = {'size': size, 'memsize': memsize, 'header': self.hsize, 'code': self.code, 'kind': self.kind, 'positions': {str(t): p for t, p in pos.items()},
                'lengths': {str(t): len(tables[t]) for t in tables},
                'items': [{'name': n, 'kind': k, 'a': a, 'b': b, 'key': key, 'x': x}
                          for n, k, a, b, key, x in items],
                'groups': [{'name': g, 'members': m, 'memoryOffset': goff[i] + (0 if self.pmd else 20 * i)}
                           for i, (g, m) in enumerate(groups)],
                'stats': {o: struct.unpack_from('>H', h, o)[0] for o in (100, 106, 124, 126, 230)}}
        return out, desc


# Table-21 names whose limit (8, or 24 with a flag) falls inside or at the
# end of a kanji run.
NAMES21 = [(0, 'ATR1', 'ABCDEF帳'), (0, 'ATR2', 'ABCDEFG帳'), (0, 'ATR3', 'ABCDE帳票'),
           (0x80, 'ATR4', 'ABCDEFGHIJKLMNOPQRSTUVW帳'), (0, 'ATR5', 'ABCDEFGHIJ')]

FORMS = [Form('plain'), Form('extended', edition=8, header=384), Form('pmd', edition=14, header=1024),
         Form('ordera', order_a=True), Form('overpunch', overpunch=True),
         Form('queries', edition=8, header=384, queries=True), Form('rows', rows=True),
         Form('euc', edition=8, header=384, queries=True, code=3),
         Form('vud', edition=8, header=384, queries=True, code=0),
         Form('pool', edition=8, header=384, queries=True, pool=1),
         Form('vudpool', edition=8, header=384, queries=True, code=0, pool=3),
         Form('loosepool', edition=8, header=384, queries=True, pool=2),
         Form('textpool', edition=8, header=384, textpool=True),
         Form('packed', edition=14, header=1024, queries=True, packed=True),
         Form('crowded', edition=14, header=1024, queries=True, packed=True, crowded=True),
         Form('kind16', edition=5, header=384, kind=16), Form('kind17', edition=5, header=384, kind=17, queries=True),
         # Names whose limit falls inside or at the end of a kanji run.
         Form('names', edition=8, header=384, queries=True, names=NAMES21),
         Form('eucnames', edition=8, header=384, queries=True, code=3, names=NAMES21),
         Form('elements', edition=14, header=1024, code=3, elements=True),
         Form('crowdedlist', edition=14, header=1024, crowded38=True)]

# ---- forms as the report engine loads them -----------------------------------
#
# An engine form gives its items (table 7 with their field and attribute
# records: kind byte, explicit length b and offset key, attribute byte 3,
# byte 7, flags w8, digits, extended attribute ext), its item list (table
# 68: level, field length, class 16 for a group, group flags, repeat count,
# detail from table 7, long name), its groups (tables 6 and 12: members by
# item number, attribute bytes 2 to 7, values at 8 to 14, fourth attribute
# byte), its partitions (table 59) and header values. 'expect' holds what
# the engine makes of it: per item type, length, record offset, slot width,
# layout flags, digits, repeat count, attribute flags, sign, sub-kind, mark,
# extended flag, substitute text and link name; per group its attribute
# bytes, values and items; per partition its kind and areas.


def x_items(names, kind=0x12):
    return [{'name': n, 'kind': kind} for n in names]


def eng_kind_form(first, form_type=0):
    """A form of kind 0x20 whose first group decides its kind."""
    return Form('eng_kind_' + first.lower(), edition=0x85, header=1024, engine={
        'header': {36: ('B', 0x20), 912: ('B', form_type)},
        'items': x_items(['X1', 'X2']),
        # A group with a repeat count opens a repeated body in forms of kind 0x20.
        'list': [{'name': 'X1', 'length': 2, 'detail': True}, {'name': 'BODYG', 'cls': 16, 'repeat': 2},
                 {'name': 'XB', 'level': 0, 'length': 4}, {'name': 'X2', 'length': 3, 'detail': True}],
        'groups': [{'name': first, 'members': [0], 'values': (0, 80, 0, 0)}, {'name': 'GRPZ', 'members': [1]}]})


LAYOUT = {
    'header': {36: ('B', 0xA0), 28: ('B', 0x88), 400: ('>H', 3)},
    'mark': 0x4D,
    'items': [
        {'name': 'NUM1', 'kind': 0x11, 'digits': 2, 'w8': 0x400, 'ext': {'digits': 3, 'text': 'SUBST'}},
        {'name': 'TXT1', 'kind': 0x12, 'b': 10, 'key': 200},
        {'name': 'KAN1', 'kind': 0x13},
        {'name': 'POST', 'kind': 0x16},
        {'name': 'BAR1', 'kind': 0x17, 'ext': {'code': 5, 'link': 0, 'flag': 0x08}},
        {'name': 'SGN1', 'kind': 0x11, 'b7': 0x80, 'a3': 0x80}],
    'list': [
        {'name': 'NUM1', 'length': 7, 'detail': True, 'long': 'UNIT-PRICE'},
        {'name': 'TXT1', 'length': 10, 'detail': True},
        {'name': 'GRPA', 'cls': 16, 'long': 'GROUP-A'},
        {'name': 'KAN1', 'level': 0, 'length': 4, 'detail': True},
        {'name': 'POST', 'level': 0, 'length': 7, 'detail': True},
        {'name': 'BAR1', 'length': 13, 'detail': True},
        {'name': 'BODY', 'cls': 16, 'gflags': 1, 'repeat': 3},
        {'name': 'B1', 'level': 0, 'length': 5},
        {'name': 'B2', 'level': 0, 'length': 4, 'cls': 1},
        {'name': 'SGN1', 'length': 6, 'repeat': 2, 'detail': True},
        {'name': 'TAB801', 'detail': True, 'long': None}],
    'groups': [{'name': 'GRP1', 'members': [0, 2], 'bytes': [0, 0x01, 0x05, 0x82, 0, 0], 'values': (7, 9, 0, 0)},
               {'name': 'CFOOT', 'members': [2, 5], 'bytes': [0, 0x00, 0x03, 0, 0, 0]}],
    # name: type length offset slot layout digits repeat attr sign subkind mark extflag substitute link
    'expect': {
        'items': [('NUM1', 'UNIT-PRICE', 0x85, 7, 3, 10, 0, 3, 0, 0x41, 0, 0, 0, 0, 'SUBST', ''),
                  ('TXT1', 'TXT1', 4, 10, 200, 13, 0, 0, 0, 0, 0, 0, 0, 0, '', ''),
                  ('GRPA', 'GROUP-A', 2, 11, 26, 17, 0x0A, 0, 0, 0, 0, 0, 0, 0, '', ''),
                  ('KAN1', 'KAN1', 3, 4, 26, 7, 0x02, 0, 0, 1, 0, 0, 0, 0, '', ''),
                  ('POST', 'POST', 6, 7, 33, 10, 0x02, 0, 0, 1, 0, 0, 0, 0, '', ''),
                  ('BAR1', 'BAR1', 4, 13, 43, 16, 0, 0, 0, 0x81, 0, 5, 0, 8, '', 'NUM1'),
                  ('B1', 'B1', 4, 5, 59, 8, 0x01, 0, 0, 1, 0, 0, 0, 0, '', ''),
                  ('B2', 'B2', 5, 4, 67, 7, 0x01, 0, 0, 1, 0, 0, 0, 0, '', ''),
                  ('SGN1', 'SGN1', 0x85, 6, 104, 9, 0, 0, 2, 1, 1, 0, 0, 0, '', ''),
                  ('TAB801', 'TAB801', 4, 77, 25, 80, 0, 0, 0, 0, 0, 0, 0x4D, 0, '', '')],
        # name attr1 attr2 attr3 attr4 fixed height value value items
        'groups': [('GRP1', 0x05, 0x82, 0x01, 0, 7, 9, 0, 0, ['NUM1', 'KAN1']),
                   ('CFOOT', 0x83, 0x00, 0x00, 0, 0, 0, 0, 0, ['SGN1'])],
        'run': {'kind': 0xA0, 'prefix': 3, 'body': 3, 'post': 1}}}

# Groups from the group directory and partitions (edition 138 and later).
# The partition records in table order: PART1's head, PART2, a record
# without a name, PART1's continuation (at byte 144, link word 0x8000 | 72).
DIRECTORY = {
    'header': {36: ('B', 0xA0), 28: ('B', 0x8A), 436: ('B', 2)},
    # A4 is a barcode field of the print engine: its code word holds Code
    # 128 (0xC6), whose bits are no sign of a text.
    'items': [{'name': 'A1', 'kind': 0x12}, {'name': 'A2', 'kind': 0x12}, {'name': 'A3', 'kind': 0x11, 'digits': 1},
              {'name': 'A4', 'kind': 0x1E, 'w8': 198}],
    'list': [{'name': 'A1', 'length': 4, 'detail': True}, {'name': 'A2', 'length': 6, 'detail': True},
             {'name': 'A3', 'length': 3, 'detail': True}, {'name': 'A4', 'length': 5, 'detail': True}],
    'groups': [{'name': 'GA', 'members': [0, 1], 'bytes': [0, 0x02, 0x10, 0x20, 0, 0], 'values': (3, 4, 5, 6),
                'attr4': 0x40},
               {'name': 'GB', 'members': [2]}, {'name': 'GC', 'members': [1]}],
    'parts': [{'name': 'PART1', 'kind': 2, 'values': (11, 12, 13, 14), 'groups': [0], 'w26': 0x8000 | 72},
              {'name': 'PART2', 'kind': 3, 'values': (21, 22, 23, 24), 'groups': [72, 0]},
              {'name': '', 'groups': []},
              {'name': 'PART1', 'values': (31, 32, 33, 34), 'groups': [38], 'w24': 0x8000}],
    'expect': {
        'items': [('A1', 'A1', 4, 4, 5, 9, 0, 0, 0, 1, 0, 0, 0, 0, '', ''),
                  ('A2', 'A2', 4, 6, 14, 11, 0, 0, 0, 1, 0, 0, 0, 0, '', ''),
                  ('A3', 'A3', 5, 3, 25, 8, 0, 1, 0, 1, 0, 0, 0, 0, '', ''),
                  ('A4', 'A4', 4, 5, 33, 10, 0, 0, 0, 1, 0, 0, 0, 0, '', '')],
        'groups': [('GA', 0x10, 0x20, 0x02, 0x40, 3, 4, 5, 6, ['A1', 'A2']),
                   ('GB', 0, 0, 0, 0, 0, 0, 0, 0, ['A3']), ('GC', 0, 0, 0, 0, 0, 0, 0, 0, [])],
        # name kind, then per area its four values and groups
        'parts': [('PART1', 2, [((13, 11, 12, 14), ['GA']), ((33, 31, 32, 34), ['GB'])]),
                  ('PART2', 3, [((23, 21, 22, 24), ['GC', 'GA'])])],
        'run': {'kind': 0xA0, 'prefix': 5, 'body': 0, 'post': 0}}}


def with_changes(base, **changes):
    out = dict(base)
    out.update(changes)
    return out


def chain(n):
    """A chain head and n - 1 continuations of 48 bytes each, in table order."""
    return [{'name': 'PARTL', 'groups': [0], 'w24': 0x8000 if k else 0,
             'w26': 0x8000 | (24 * (k + 1)) if k < n - 1 else 0} for k in range(n)]


def many(n, members):
    """A group of n members (items M000 ...) in table 7 and the item list."""
    names = [f'M{i:03d}' for i in range(n)]
    return {'header': {36: ('B', 0xA0)}, 'items': x_items(names),
            'list': ([{'name': 'GRPM', 'cls': 16}] if members else []) +
            [{'name': nm, 'level': 0 if members else 1, 'length': 1, 'detail': True} for nm in names],
            'groups': [{'name': 'GRPX', 'members': [0]}] if members else [{'name': 'GRPM', 'members': list(range(n))}]}


def eng_run_form(name, kind):
    """The form of the report run's tests: four items in two groups, and the
    group of the whole page that the run writes (SCREEN on a page form, ALLF
    on a column form)."""
    header = {36: ('B', kind)}
    if kind == 0x40:
        # A column form is a head-body-tail form: head line 1, two body
        # lines from line 2, the tail on line 4 (bytes 37 to 43), and its
        # body line count at 400.
        header.update({o: ('B', v) for o, v in zip(range(37, 44), (1, 1, 2, 2, 2, 4, 1))})
        header[400] = ('>H', 2)
    return Form(name, edition=0x85, header=1024, engine={
        'header': header,
        'items': [{'name': 'ITEM01', 'kind': 0x12}, {'name': 'ITEM02', 'kind': 0x11},
                  {'name': 'ITEM03', 'kind': 0x12}, {'name': 'ITEM04', 'kind': 0x11}],
        'list': [{'name': 'ITEM01', 'length': 20, 'detail': True}, {'name': 'ITEM02', 'length': 8, 'detail': True},
                 {'name': 'ITEM03', 'length': 2, 'detail': True}, {'name': 'ITEM04', 'length': 2, 'detail': True}],
        'groups': [{'name': 'GRPA', 'members': [0, 1]}, {'name': 'GRPB', 'members': [2, 3]},
                   {'name': 'SCREEN' if kind == 0x00 else 'ALLF', 'members': [0, 1, 2, 3]}]})


def expand_copies(engine):
    """An engine description with its items' copies laid out: an item with
    "copies" {"count": n, "lines": l, "offset": w} stands n times under its
    name, each copy l lines further and w record bytes further (the body
    lines of a column form, one field record a line); group members given
    by name take every copy of the item."""
    items = []
    for it in engine['items']:
        c = it.get('copies')
        for k in range(c['count'] if c else 1):
            copy = {key: v for key, v in it.items() if key != 'copies'}
            if c:
                copy['line'] = it.get('line', 0) + k * c.get('lines', 1)
                copy['key'] = it.get('key', 0) + k * c['offset']
            items.append(copy)
    def indexes(member):
        if isinstance(member, int):
            return [member]
        return [i for i, it in enumerate(items) if it['name'] == member]
    groups = [dict(g, members=[i for m in g['members'] for i in indexes(m)]) for g in engine.get('groups', [])]
    header = {int(o): (fmt, v) for o, (fmt, v) in engine.get('header', {}).items()}
    return dict(engine, items=items, groups=groups, header=header)


# The drivers' column form: a key on the head line and a body of three
# lines of one 8-byte field, each body line a field record of its own; the
# group ALLF holds them all.
COLUMN = {
    'header': {36: ('B', 0x40), 37: ('B', 1), 38: ('B', 2), 39: ('B', 3), 40: ('B', 3), 41: ('B', 3),
               42: ('B', 6), 43: ('B', 1), 24: ('>H', 28), 400: ('>H', 3)},
    'items': [{'name': 'KEY', 'kind': 0x12, 'a': 4, 'b': 4, 'key': 0, 'line': 1, 'column': 2},
              {'name': 'NAME', 'kind': 0x12, 'a': 8, 'b': 8, 'key': 4, 'line': 3, 'column': 2,
               'copies': {'count': 3, 'offset': 8}}],
    'list': [{'name': 'KEY', 'length': 4, 'detail': True}, {'name': 'BODY', 'cls': 16, 'gflags': 1, 'repeat': 3},
             {'name': 'NAME', 'level': 0, 'length': 8, 'detail': True}],
    'groups': [{'name': 'ALLF', 'members': ['KEY', 'NAME']}]}

# The summary driver's form: a page head on line 1 with the page number,
# a one-line detail of a key, a text and an amount, a control footing with
# the amount's total and a page footing on line 12, in a page of 14 lines.
SUMMARY = {
    'header': {36: ('B', 0xA0), 20: ('>H', 14)},
    'items': [{'name': 'CUST', 'kind': 0x12, 'a': 4, 'b': 4, 'key': 0},
              {'name': 'ITEM', 'kind': 0x12, 'a': 6, 'b': 6, 'key': 4},
              {'name': 'AMT', 'kind': 0x11, 'a': 5, 'b': 5, 'key': 10},
              {'name': 'TOTAL', 'kind': 0x11, 'a': 7, 'b': 7, 'key': 15},
              {'name': 'PAGENO', 'kind': 0x12, 'a': 4, 'b': 4, 'key': 22}],
    'list': [{'name': n, 'length': w, 'detail': True}
             for n, w in (('CUST', 4), ('ITEM', 6), ('AMT', 5), ('TOTAL', 7), ('PAGENO', 4))],
    'groups': [{'name': 'PH', 'members': ['PAGENO'], 'bytes': [0, 0, 0x80, 0, 0, 0], 'values': (1, 1, 0, 0)},
               {'name': 'DE', 'members': ['CUST', 'ITEM', 'AMT'], 'bytes': [0, 0, 1, 0, 0, 0], 'values': (0, 1, 0, 0)},
               {'name': 'CF', 'members': ['TOTAL'], 'bytes': [0, 0, 1, 0, 0, 0], 'values': (0, 1, 0, 0)},
               {'name': 'PF', 'members': [], 'bytes': [0, 0, 0x80, 0, 0, 0], 'values': (12, 1, 0, 0)}]}

ENGINE_FORMS = [
    # The report run's forms: a page form and a column form.
    eng_run_form('eng_run', 0x00), eng_run_form('eng_runrows', 0x40),
    Form('eng_column', edition=0x85, header=1024, engine=expand_copies(COLUMN)),
    Form('eng_summary', edition=0x85, header=1024, engine=expand_copies(SUMMARY)),
    Form('eng_layout', edition=0x85, header=1024, engine=LAYOUT),
    # Below edition 131: no extended attributes; the body lines from byte 41.
    Form('eng_old', edition=0x82, header=1024, engine=with_changes(
        LAYOUT, header={36: ('B', 0xA0), 28: ('B', 0x88), 41: ('B', 2), 400: ('>H', 9)})),
    Form('eng_directory', edition=0x8A, header=1024, engine=DIRECTORY),
    # PART1's head links to PART2, which does not continue it.
    Form('eng_brokenchain', edition=0x8A, header=1024, engine=with_changes(
        DIRECTORY, parts=[dict(DIRECTORY['parts'][0], w26=0x8000 | 24)] + DIRECTORY['parts'][1:])),
    Form('eng_zerorecord', edition=0x85, header=1024, engine=with_changes(LAYOUT, record=0)),
    Form('eng_members256', edition=0x85, header=1024, engine=many(256, True)),
    Form('eng_members257', edition=0x85, header=1024, engine=many(257, True)),
    Form('eng_group128', edition=0x85, header=1024, engine=many(128, False)),
    Form('eng_group129', edition=0x85, header=1024, engine=many(129, False)),
    # One partition whose chain holds 112 records (the most a partition may
    # have) or 113.
    Form('eng_chain112', edition=0x8A, header=1024, engine=with_changes(DIRECTORY, parts=chain(112))),
    Form('eng_chain113', edition=0x8A, header=1024, engine=with_changes(DIRECTORY, parts=chain(113))),
    # An edition without the extended bit.
    Form('eng_noext', edition=14, header=1024, engine=many(2, False)),
] + [eng_kind_form(n) for n in ('PAGE', 'COLUMN', 'LABEL', 'TAC', 'DETAIL', 'RHEAD', 'OTHER')] + \
    [Form('eng_kind_frame', edition=0x85, header=1024, engine=eng_kind_form('PAGE', 6).engine)]


def write_described_form(description, out):
    """A form of a JSON description ({"edition", "engine": ...}) as .pmd."""
    with open(description) as fp:
        d = json.load(fp)
    data, _ = Form('described', edition=d.get('edition', 0x85), header=1024, engine=expand_copies(d['engine'])).build()
    with open(out, 'wb') as fp:
        fp.write(data)


def write_engine_forms(folder):
    """Each engine form as .pmd with its expectations as flat lines."""
    for f in ENGINE_FORMS:
        data, _ = f.build()
        with open(f'{folder}/{f.name}.pmd', 'wb') as fp:
            fp.write(data)
        expect = f.engine.get('expect', {})
        with open(f'{folder}/{f.name}.txt', 'w') as fp:
            for it in expect.get('items', []):
                fp.write('item ' + ' '.join(str(v) if v != '' else '-' for v in it) + '\n')
            for g in expect.get('groups', []):
                fp.write('group ' + ' '.join(str(v) for v in g[:9]) + ' ' + ' '.join(g[9]) + '\n')
            for name, kind, areas in expect.get('parts', []):
                fp.write(f'part {name} {kind}\n')
                for values, groups in areas:
                    fp.write('area ' + ' '.join(str(v) for v in values) + ' ' + ' '.join(groups) + '\n')
            for k, v in expect.get('run', {}).items():
                fp.write(f'run {k} {v}\n')


if __name__ == '__main__':
    if sys.argv[1] == '--display':
        sys.path.insert(0, __file__.rsplit('/', 1)[0])
        from display_forms import write_display_form
        write_display_form(sys.argv[2], sys.argv[3])
        sys.exit(0)
    if sys.argv[1] == '--described':
        write_described_form(sys.argv[2], sys.argv[3])
        sys.exit(0)
    if sys.argv[1] == '--engine':
        write_engine_forms(sys.argv[2])
        sys.exit(0)
    folder = sys.argv[1]
    for f in FORMS:
        data, desc = f.build()
        with open(f'{folder}/{f.name}.pmd', 'wb') as fp:
            fp.write(data)
        if f.kanji_text:
            # The kanji item text as a Shift-JIS reader gives it back.
            with open(f'{folder}/{f.name}.item01.sjis', 'wb') as fp:
                fp.write(f.kanji_text.encode('shift_jis'))
        with open(f'{folder}/{f.name}.json', 'w') as fp:
            json.dump(desc, fp, indent=1)
        # The same description as flat "key value" lines for the C++ tests.
        with open(f'{folder}/{f.name}.txt', 'w') as fp:
            fp.write(f"size {desc['size']}\nmemsize {desc['memsize']}\nheader {desc['header']}\ncode {desc['code']}\nkind {desc['kind']}\n")
            for t, p in desc['positions'].items():
                fp.write(f'pos.{t} {p}\nlen.{t} {desc["lengths"][t]}\n')
            for i, it in enumerate(desc['items']):
                fp.write(f"item.{i}.a {it['a']}\nitem.{i}.b {it['b']}\nitem.{i}.key {it['key']}\n")
            for i, g in enumerate(desc['groups']):
                fp.write(f"group.{i}.offset {g['memoryOffset']}\n")
            for o, v in desc['stats'].items():
                fp.write(f'stat.{o} {v}\n')
