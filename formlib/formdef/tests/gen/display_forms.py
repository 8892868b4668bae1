"""Display forms: form-definition files whose display area (table 2, which
the reader carries unconverted) holds the display engine's form terms, laid
out as docs/display-forms.md gives them, and the tables that the display
engine must build of each, computed here from the description alone.

A description (JSON):
  layout      2 (second layout kind, header kind 0) or 1 (first, kind 16)
  edition     header edition (second kind: 8 to 15; first kind: 1 to 7)
  columns, lines, record   the form's size and record length
  keep        true: the keep-longer cache class (header byte 33 bit 7)
  option      true: the form option bit (display flags bit 0)
  entries     the item list: {"row", "col", "len", "kind" 1-4, "type",
              "option" (16-bit word), "button", "frame", "help" text,
              "cursor", "initial" text, "optbyte"} for items, {"row", "col",
              "text"} for constants; texts may be Japanese: they are
              written in Shift-JIS, a constant's length in bytes
  attrtable1, attrtable2   the two attribute tables (hex)
  partitions  (first kind) [{"io": [entry, ...], "const": [entry, ...]}]
  keys        [{"code", "flags", "name", "selection"}]; "selection": true
              marks a selection key (flag 0x10): the n-th such entry is the
              selection key of the n-th selection group; after them
              "keylist" [{"code", "flags", "name", "label"}] the
              variable-length key list and "extkeys" [{"code" (16-bit),
              "flags", "name"}] the extended key table, each behind its
              16-bit length
  groups      [[entry, ...], ...] the group list; groups2 [entry, ...] the second
  selections  [{"kind" 0-2, "ext", "members": [entry, ...]}]
  rules       line records: {"type" 0-15 or 48, "option", "dir", "colour", "len",
              "col", "row", "extent", "part"} and boxes {"type": 16, "option",
              "pattern", "colour", "c1", "r1", "c2", "r2"}; "linerecords": true
              takes them (else item frames, option word bits 13, 12, 2)
  lineoption  the form's line option byte
  special     [[type, position], ...] with "specialmark": true; "cursoroption"
  regions     [{"code", "r1", "c1", "r2", "c2", "type"}]
  menu        the menu table: [{"group", "item" (0 a group title), "flags",
              "kind", "key", "text"}]; menuflags header byte 146
  fields      true: the form carries its field display records (term 18);
              per item "ftype" (type byte), "fflag", "display" (word),
              "fg", "bg" (colour codes), "marks", "marks2" (words), "null"
              (character), "justify" (1 right, 2 left), "page",
              "linewidth", "firstcol", "name" (item group name:
              items that share a name make a group)
  blocks      [{"index", "type", "link", "line", "col", "lines", "cols"}]
              block areas (term 19)
  emphasis    {"extended": true/false, "input": [byte, after], "error": [byte,
              after], "selection": [byte, after], "colours": [3 codes]} the
              emphasis settings (term 21): the bytes after each carry a
              colour code (low four bits) and the reverse bit 4; the
              extended layout takes the three colour codes instead
  input       per item: {"class" 1-4, "charkind" (high nibble), "edit"
              (editing flags), "options" (field options), "modes" (input-mode
              flags), "fill" (character), "decimals"}: the input attributes
              (term 22, when any item has them)
  image       per item of kind 4: {"type" 1 picture or 2 graph, "kind"
              (0x20-0x23 files, 0x80-0x83 bitmaps only), "default" name}
              (the image definitions, term 23)
  position    record offset of the position record (two 4-digit zoned
              numbers: line, column): the position half of the cursor
              table, which a read takes the cursor from and writes it to
  cursorarea  [first column, first line, last column, last line]: the
              record offsets of the four 4-digit zoned numbers that a read
              writes the current area to (the area half of the cursor
              table, term 24)
  number      the form's number (head bytes 0 and 1)
  helpfile, helpkey   the form's help file name and its default keyword
              (forms with help tables: second kind, edition 11 and later),
              after the items' help texts in the help area
  damage      one of DAMAGES: the form is written with that fault
"""
import struct

TERMS = ('items', 'order', 'attributes', 'constants', 'keys', 'partitions', 'linenumbers', 'help', 'attrtable1',
         'attrtable2', 'initial', 'search', 'groups', 'groups2', 'selections', 'lines', 'special', 'regions',
         'fields', 'blocks', 'numeric', 'emphasis', 'inputs', 'images', 'cursor')
INPUT_RECORD = 6
# Forms without the later terms keep the directory of the first twelve.
BASE_TERMS = 12
HEAD = 20
FIELD_RECORD = 24
NUMERIC_RECORD = 6
IMAGE_RECORD = 6
DAMAGES = ('attribute_outside', 'constant_outside', 'no_end_mark', 'help_outside', 'keys_overrun',
           'partition_past_order', 'order_past_items', 'entry_past_table', 'class_counts', 'initial_outside',
           'search_outside', 'search_result_outside', 'group_item_outside', 'group_overrun', 'selection_overrun',
           'line_bad_type', 'line_overrun', 'special_overrun', 'special_type', 'region_no_end', 'region_type',
           'fields_short', 'blocks_short', 'help_settings_outside', 'cursor_area_outside', 'cursor_area_short')


def default_ftype(e):
    # The data type of the field output: 1 numeric ("S"/"U"), 2 character
    # ("X", "C", "#"), 3 mixed ("N", "M"); code kind 0x20.
    return 0x20 | {1: 1, 2: 2, 3: 3, 4: 3, 5: 2, 6: 2}.get(e.get('type', 2), 2)


def field_record(e):
    if not is_item(e):
        # A constant's record gives its type only (a date or time field).
        return bytes([e.get('ftype', 0)]) + b'\x00' * (FIELD_RECORD - 1)
    return (bytes([e.get('ftype', default_ftype(e)), e.get('fflag', 0)]) + be16(e.get('display', 0)) +
            bytes([e.get('fg', 0), e.get('bg', 0)]) + be16(e.get('marks', 0)) + be16(e.get('marks2', 0)) +
            bytes([e.get('null', 0), e.get('justify', 0), e.get('page', 1), e.get('linewidth', 0),
                   e.get('firstcol', 0), 0]) + e.get('name', '').encode('ascii')[:6].ljust(6) + b'\x00\x00')


def numeric_record(e):
    # The numeric edit of an item: 16-bit edit flags, the edit character,
    # the decimals, the grouping byte and the number form (0x80: the data
    # is a number as displayed text).
    if not is_item(e):
        return b'\x00' * NUMERIC_RECORD
    return be16(e.get('edit', 0)) + bytes([ord(e.get('editchar', ' ')), e.get('decimals', 0), e.get('grouping', 0),
                                           0x80 if e.get('displayed') else 0])


def image_records(entries):
    # The image definition of an item (term 23): the item type (1 picture,
    # 2 graph), the image kind, the default-name flag, a reserved byte and
    # the offset in the term of the default name (a length byte and the
    # text), the names after the records.
    records, names = b'', b''
    base = IMAGE_RECORD * len(entries)
    for e in entries:
        image = e.get('image') if is_item(e) else None
        if not image:
            records += b'\x00' * IMAGE_RECORD
            continue
        default = image.get('default', '').encode('ascii')
        offset = base + len(names) if default else 0
        records += bytes([image.get('type', 1), image.get('kind', 0x20), 1 if default else 0, 0]) + be16(offset)
        if default:
            names += bytes([len(default)]) + default
    return records + names


def input_record(e):
    # The input attributes of an item: the field kind byte (input class in
    # the low nibble), the editing flags, the field options, the input-mode
    # flags, the fill character and the decimal places.
    i = e.get('input', {}) if is_item(e) else {}
    if not i:
        return b'\x00' * INPUT_RECORD
    fill = i.get('fill', '\x00')
    return bytes([(i.get('class', 0) & 0x0F) | (i.get('charkind', 0) & 0xF0), i.get('edit', 0), i.get('options', 0),
                  i.get('modes', 0), ord(fill) if isinstance(fill, str) else fill, i.get('decimals', 0)])


def emphasis_term(d):
    e = d.get('emphasis')
    if not e:
        return b''
    out = bytes([0x20 if e.get('extended') else 0])
    for k in ('input', 'error', 'selection'):
        out += bytes(e.get(k, [0, 0]))
    return out + bytes((list(e.get('colours', [])) + [0, 0, 0])[:3])


def block_records(d):
    out = b''
    for b in d.get('blocks', []):
        out += bytes([b['index'], b['type'], b.get('link', 0), 0])
        out += b''.join(be16(b[k]) for k in ('line', 'col', 'lines', 'cols'))
    return out


def sjis(text):
    """A label, help or initial text as the form holds it: Shift-JIS (code
    page 932), its lengths counted in bytes."""
    return text.encode('cp932')


def be16(v):
    return struct.pack('>H', v & 0xFFFF)


def key_lists(d):
    """The key lists that follow the key table's 6-byte entries: entries of
    the variable-length list are a length byte, key code, flags, the name and
    the label; the extended table's are 8 bytes (16-bit code, flags, 0,
    name). Nothing for a form without either."""
    if 'keylist' not in d and 'extkeys' not in d:
        return b''
    listed = b''
    for k in d.get('keylist', []):
        label = k.get('label', '').encode('ascii')
        listed += bytes([7 + len(label), k['code'], k['flags']]) + k['name'].encode('ascii')[:4].ljust(4) + label
    extended = b''.join(be16(k['code']) + bytes([k['flags'], 0]) + k['name'].encode('ascii')[:4].ljust(4)
                        for k in d.get('extkeys', []))
    return be16(len(listed)) + listed + be16(len(extended)) + extended


def is_item(e):
    return 'kind' in e


def double_width(e):
    # Items of data types 5 ("C") and 6 ("#") with option bit 6 set and bit 5
    # clear take two bytes a character.
    opt = e.get('option', 0)
    return e.get('type', 0) in (5, 6) and opt & 0x40 and not opt & 0x20


def search_table(spec, damage):
    """The search table: a 32-byte head (item name at 4, 16-bit offsets of
    the default entry at 12, the item section at 20, the key section at 24),
    the sections, then the result entries."""
    if not spec:
        return b''
    results = b''
    def result(text):
        nonlocal results
        at = len(results)
        data = text.encode('ascii')
        results += be16(len(data)) + b'\x00\x00' + data
        return at
    keys = [(k.encode('ascii'), result(r)) for k, r in spec.get('keys', [])]
    items = [(k.encode('ascii'), result(r)) for k, r in spec.get('item', {}).get('entries', [])]
    default = result(spec['default']) if 'default' in spec else None
    def section(entries, mode=0):
        body = be16(len(entries)) + bytes([mode]) + b'\x00' * 5
        for data, at in entries:
            body += be16(len(data)) + be16(at) + data
        return body
    head = bytearray(32)
    head[4:12] = spec.get('item', {}).get('name', '').encode('ascii').ljust(8)
    key_section = section(keys) if keys else b''
    item_section = section(items, spec.get('item', {}).get('mode', 0)) if items else b''
    at = 32
    offsets = {}
    if item_section:
        offsets['item'] = at
        at += len(item_section)
    if key_section:
        offsets['key'] = at
        at += len(key_section)
    # The default entry stands 8 bytes after its offset.
    default_block = b''
    if default is not None:
        offsets['default'] = at
        default_block = b'\x00' * 8 + results[default:default + 4 + struct.unpack('>H', results[default:default + 2])[0]]
        at += len(default_block)
    base = at
    def fix(sec):
        out = bytearray(sec)
        i = 8
        for _ in range(struct.unpack('>H', sec[:2])[0]):
            n = struct.unpack('>H', out[i:i + 2])[0]
            struct.pack_into('>H', out, i + 2, base + struct.unpack('>H', out[i + 2:i + 4])[0])
            i += 4 + n
        return bytes(out)
    item_section = fix(item_section) if item_section else b''
    key_section = fix(key_section) if key_section else b''
    struct.pack_into('>H', head, 12, offsets.get('default', 0))
    struct.pack_into('>H', head, 20, offsets.get('item', 0))
    struct.pack_into('>H', head, 24, offsets.get('key', 0))
    if damage == 'search_outside':
        struct.pack_into('>H', head, 24, base + len(results) + 40)
    table = bytes(head) + item_section + key_section + default_block + results
    if damage == 'search_result_outside' and key_section:
        t = bytearray(table)
        struct.pack_into('>H', t, offsets['key'] + 8 + 2, len(table) + 2)
        table = bytes(t)
    return table


def group_terms(d, damage):
    groups = d.get('groups', [])
    g = be16(len(groups) + (1 if damage == 'group_overrun' else 0))
    for members in groups:
        if damage == 'group_item_outside':
            members = members[:-1] + [len(d['entries']) + 5]
        g += be16(len(members)) + b''.join(be16(m) for m in members)
    g2 = be16(len(d['groups2'])) + b''.join(be16(m) for m in d['groups2']) if 'groups2' in d else b''
    sel = b''
    if 'selections' in d:
        sel = be16(len(d['selections']))
        for grp in d['selections']:
            count = len(grp['members']) + (2 if damage == 'selection_overrun' else 0)
            sel += bytes([grp.get('kind', 0), grp.get('ext', 0)]) + be16(count)
            sel += b''.join(be16(m) for m in grp['members'])
    return (g if groups else b''), g2, sel


def line_records(d, damage):
    out = b''
    for r in d.get('rules', []):
        t = r['type']
        if t == 16:
            out += bytes([16, r.get('option', 0), r.get('pattern', 240), r.get('colour', 0x40)])
            out += b''.join(be16(r[k]) for k in ('c1', 'r1', 'c2', 'r2'))
        elif t == 48:
            out += bytes([48, r.get('option', 0), r.get('dir', 0), r.get('colour', 0x40)])
            out += b''.join(be16(v) for v in (r['len'], r.get('extent', 0), r['col'], r['row']))
            out += bytes([r.get('part', 0), 0, 0, 0])
        else:
            out += bytes([t, r.get('option', 0), r.get('dir', 0), r.get('colour', 0x40)])
            out += b''.join(be16(v) for v in (r['len'], r['col'], r['row']))
    if damage == 'line_bad_type':
        out += bytes([20]) + b'\x00' * 9
    if damage == 'line_overrun':
        out = out[:-3]
    return out


def special_list(d, damage):
    if 'special' not in d:
        return b''
    entries = d['special']
    out = be16(len(entries) + (1 if damage == 'special_overrun' else 0))
    for n, (t, pos) in enumerate(entries):
        out += be16(9 if damage == 'special_type' and n == 0 else t) + struct.pack('>I', pos)
    return out


def region_list(d, damage):
    if 'regions' not in d:
        return b''
    out = b''
    for n, r in enumerate(d['regions']):
        t = 7 if damage == 'region_type' and n == 0 else r['type']
        out += b''.join(be16(v) for v in (r['code'], r['r1'], r['c1'], r['r2'], r['c2'], t))
    if damage != 'region_no_end':
        out += b'\xff\xff'
    return out


def display_area(d):
    entries = d['entries']
    damage = d.get('damage')
    attrs, consts, helps, initial = b'', b'', b'', b''
    items = b''
    for e in entries:
        attr_off = const_off = help_off = init_off = 0xFFFF
        if 'initial' in e:
            init_off = len(initial)
            text = sjis(e['initial'])
            initial += bytes([len(text)]) + text
        if is_item(e):
            attr_off = len(attrs)
            flags = (0x08 if 'help' in e else 0) | (0x20 if e.get('frame') else 0)
            attrs += bytes([flags, 0, (e['kind'] << 4) | e.get('type', 0), 0x10 if e.get('button') else 0])
            attrs += be16(e.get('option', 0)) + bytes([e.get('optbyte', 0), 0])
            if 'help' in e:
                help_off = len(helps)
                text = sjis(e['help'])
                helps += be16(len(text)) + text
        else:
            const_off = len(consts)
            text = sjis(e['text'])
            consts += bytes([len(text)]) + text
        items += b''.join(be16(v) for v in (attr_off, const_off, e['row'], e['col'], e.get('len', len(sjis(e.get('text', '')))),
                                            e.get('cursor', e['col']), help_off, init_off))
    help_settings = 0
    if 'helpfile' in d:
        help_settings = len(helps) + 1
        for text in (d['helpfile'], d.get('helpkey', '')):
            helps += be16(len(text)) + text.encode('ascii')
        if damage == 'help_settings_outside':
            helps = helps[:-1]
    if damage == 'attribute_outside':
        items = items[:0] + be16(len(attrs) + 4) + items[2:]
    if damage == 'constant_outside':
        at = next(i for i, e in enumerate(entries) if not is_item(e)) * 16
        items = items[:at + 2] + be16(len(consts)) + items[at + 4:]
    if damage == 'help_outside':
        at = next(i for i, e in enumerate(entries) if 'help' in e) * 16
        items = items[:at + 12] + be16(len(helps) + 1) + items[at + 14:]
    if damage == 'initial_outside':
        at = next(i for i, e in enumerate(entries) if 'initial' in e) * 16
        items = items[:at + 14] + be16(len(initial)) + items[at + 16:]
    if damage == 'entry_past_table':
        items = items[:-8]  # the last entry runs past the item list
    elif damage != 'no_end_mark':
        items += b'\xff' * 16
    order = b''
    parts = b''
    if d['layout'] == 1:
        order_list = []
        parts = be16(len(d['partitions']))
        for p in d['partitions']:
            io_first = len(order_list) + 1
            order_list += [0x8000 | i for i in p['io']]
            io_last = len(order_list)
            c_first = len(order_list) + 1
            order_list += list(p['const'])
            c_last = len(order_list)
            rng = (io_first, io_last) if p['io'] else (0, 0)
            crng = (c_first, c_last) if p['const'] else (0, 0)
            parts += b''.join(be16(v) for v in rng + crng)
        if damage == 'partition_past_order':
            parts = parts[:4] + be16(len(order_list) + 3) + parts[6:]
        if damage == 'order_past_items':
            order_list[0] = 0x8000 | (len(entries) + 2)
        order = b''.join(be16(v) for v in order_list)
    lines = b''.join(be16(e.get('lineno', e['row'])) for e in entries) if d['layout'] == 1 else b''
    keys = d.get('keys', [])
    keytab = bytes([len(keys) + (3 if damage == 'keys_overrun' else 0)])
    for k in keys:
        flags = k['flags'] | (0x10 if k.get('selection') else 0)
        keytab += bytes([k['code'], flags]) + k['name'].encode('ascii')[:4].ljust(4)
    keytab += key_lists(d)
    terms = {'items': items, 'order': order, 'attributes': attrs, 'constants': consts, 'keys': keytab,
             'partitions': parts, 'linenumbers': lines, 'help': helps,
             'attrtable1': bytes.fromhex(d.get('attrtable1', '')), 'attrtable2': bytes.fromhex(d.get('attrtable2', '')),
             'initial': initial, 'search': search_table(d.get('search'), damage)}
    terms['groups'], terms['groups2'], terms['selections'] = group_terms(d, damage)
    terms['lines'] = line_records(d, damage)
    terms['special'] = special_list(d, damage)
    terms['regions'] = region_list(d, damage)
    terms['fields'] = b''.join(field_record(e) for e in entries) if d.get('fields') else b''
    terms['blocks'] = block_records(d)
    numeric = any(k in e for e in entries for k in ('edit', 'editchar', 'decimals', 'grouping', 'displayed'))
    terms['numeric'] = b''.join(numeric_record(e) for e in entries) if numeric else b''
    terms['images'] = image_records(entries) if any('image' in e for e in entries) else b''
    if damage == 'fields_short':
        terms['fields'] = terms['fields'][:-1]
    if damage == 'blocks_short':
        terms['blocks'] = terms['blocks'][:-2]
    terms['emphasis'] = emphasis_term(d)
    inputs = any('input' in e for e in entries)
    terms['inputs'] = b''.join(input_record(e) for e in entries) if inputs else b''
    terms['cursor'] = cursor_area(d, damage)
    extended = any(terms[t] for t in TERMS[BASE_TERMS:]) or 'position' in d
    # Forms without the emphasis settings, the input attributes, the image
    # definitions and the cursor area keep the directory of 21 terms;
    # otherwise it reaches the last term given.
    later = [n + 1 for n, t in enumerate(TERMS) if n >= 21 and terms[t]]
    term_count = max([21] + later) if extended else BASE_TERMS
    directory_end = HEAD + 4 * term_count
    counts = [sum(1 for e in entries if is_item(e) and e['kind'] == k) for k in (1, 2, 3, 4)]
    if damage == 'class_counts':
        counts[0] += 1
    head = be16(d.get('number', 0)) + b''.join(be16(c) for c in counts)
    head += be16(sum(1 for e in entries if not is_item(e)))
    flags = (1 if d.get('option') else 0) | (2 if d.get('linerecords') else 0) | (4 if d.get('specialmark') else 0)
    head += bytes([flags, term_count if extended else 0])
    head += be16(d['position'] + 1 if 'position' in d else 0)
    head += bytes([d.get('lineoption', 0), d.get('cursoroption', 0)]) + be16(help_settings)
    directory, body = b'', b''
    for t in TERMS[:term_count]:
        data = terms[t]
        directory += be16(directory_end + len(body) if data else 0) + be16(len(data))
        body += data
    return head + directory + body


def cursor_area(d, damage):
    """The area half of the cursor table (term 24): the record offsets of
    the current area's first column, first line, last column and last line,
    16 bits each."""
    if 'cursorarea' not in d:
        return b''
    offsets = list(d['cursorarea'])
    if damage == 'cursor_area_outside':
        offsets[3] = d.get('record', 0) - 2  # the last number runs past the record
    out = b''.join(be16(v) for v in offsets)
    return out[:-1] if damage == 'cursor_area_short' else out


def display_form(d):
    """The bytes of a display form: a 384-byte header and table 2."""
    area = display_area(d)
    h = bytearray(384)
    h[9] = 16 if d['layout'] == 1 else 0
    h[13] = d.get('edition', 9 if d['layout'] == 2 else 6)
    struct.pack_into('>HHH', h, 20, d.get('lines', 24), d.get('columns', 80), d.get('record', 0))
    h[32] = 4  # Shift-JIS
    h[33] = 0x80 if d.get('keep') else 0
    h[27] = d.get('h27', 0)
    h[28] = d.get('h28', 0)
    h[36] = d.get('h36', 0)
    h[37] = 0x25
    struct.pack_into('>I', h, 324, 384)
    struct.pack_into('>H', h, 262, len(area))
    out = bytes(h) + area
    if 'menu' in d:
        # The menu table (table 21): records of a 12-byte head (length,
        # flags, group, item, key kind, key code at 8), a length byte and the
        # text with its 0x00, then four 0xFF.
        table = b''
        for r in d['menu']:
            body = r.get('text', '').encode('ascii') + b'\x00'
            table += bytes([13 + len(body), r.get('flags', 0x80 if r.get('item') else 0), r['group'],
                            r.get('item', 0), r.get('kind', 0), 0, 0, 0]) + r.get('key', '    ').encode('ascii')
            table += bytes([len(body)]) + body
        out = bytearray(out)
        struct.pack_into('>I', out, 148, len(out))
        out[144] = sum(1 for r in d['menu'] if r.get('item'))
        out[145] = sum(1 for r in d['menu'] if not r.get('item'))
        out = bytes(out) + table + b'\xff' * 4
    if 'menuflags' in d:
        out = out[:146] + bytes([d['menuflags']]) + out[147:]
    out += b'\xff' * ((256 - len(out) % 256) % 256)
    out = out[:16] + struct.pack('>I', len(out)) + out[20:]
    return out


def expectations(d):
    """Flat lines of what the engine must build: one 'fit' and one 'itt'
    line per element in FIT order, then the ITT header sizes."""
    entries = d['entries']
    cols = d.get('columns', 80)
    out = []
    if d['layout'] == 2:
        order = [i for i, e in enumerate(entries) if is_item(e)] + [i for i, e in enumerate(entries) if not is_item(e)]
        part_of = {i: 1 for i in order}
    else:
        order, part_of = [], {}
        for n, p in enumerate(d['partitions'], 1):
            group = [i for i in p['io'] if entries[i]['kind'] == 4]
            seq = [i for i in p['io'] if entries[i]['kind'] != 4] + list(p['const']) + group
            order += seq
            part_of.update({i: n for i in seq})
    element_of = {i: el for el, i in enumerate(order)}
    first = d['layout'] == 1
    edition = d.get('edition', 9 if not first else 6)
    regions = region_slots(d) if 'regions' in d and edition >= (6 if first else 9) else None
    # What the selection table changes in the items.
    sel_kind, sel_ext, sel_state = {}, {}, {}
    for grp in d.get('selections', []):
        ext = grp.get('ext', 0)
        for n, m in enumerate(grp['members']):
            sel_kind[m] = (0x20 if n == 0 else 0) | (0x40 if ext else 0)
            sel_ext[m] = ext
            state = 0x80 if ext else 0
            if grp.get('kind', 0) == 0 and n == 0:
                state |= 0x03
            if grp.get('kind', 0) == 2:
                state |= 0x04
            sel_state[m] = state
    data = 0
    mode = 0
    itno = 0
    mitno = 0
    total = 0
    for el, i in enumerate(order):
        e = entries[i]
        if is_item(e):
            kind = e['kind'] | (0x10 if e.get('button') else 0)
            itno_here = 0 if e['kind'] == 4 else itno + 1
            if e['kind'] != 4:
                itno += 1
            length = e['len']
            width = length * 2 if double_width(e) else length
            db, km = data, mode if e['kind'] == 3 else 0
            data += width
            total += width
            if e['kind'] == 3:
                mode += 8
            mi = 0
        else:
            kind, itno_here, length, db, km = 5, 0, len(sjis(e['text'])), 0, 0
            mitno += 1
            mi = mitno
        lgno = e.get('lineno', e['row']) if d['layout'] == 1 else 0
        out.append(f"fit {el} {part_of[i]} {itno_here} {lgno} {len(sjis(e.get('help', ''))) if d['layout'] == 2 and d.get('edition', 9) >= 11 else 0}")
        spct = 0
        if regions:
            bits = region_bits(regions, e['col'], e['row'], length or 1, 1)
            spct = (bits & -bits).bit_length() - 1 if bits else 0
        kind |= sel_kind.get(i, 0)
        length += sel_ext.get(i, 0)
        out.append(f"itt {el} {kind} {length} {cols * e['row'] + e['col']} {mi} {db} {km} {sel_state.get(i, 0)} {spct}")
    consts = sum(1 for e in entries if not is_item(e))
    out.append(f"sizes {len(order)} {2 * total} {cols * d.get('lines', 24) * 2} {consts * 32 + 16 if consts else 0} "
               f"{8 * sum(1 for e in entries if is_item(e) and e['kind'] == 3)}")
    if d['layout'] == 2:
        for members in d.get('groups', []):
            out.append('group ' + ' '.join(str(element_of[m]) for m in members))
        for m in d.get('groups2', []):
            out.append(f'group {element_of[m]}')
    for grp in d.get('selections', []):
        out.append('select ' + ' '.join(f'{element_of[m]},{m}' for m in grp['members']))
    out += line_expectations(d, first, edition, regions)
    if d.get('specialmark') and 'special' in d:
        c = d.get('cursoroption', 0)
        offset = (6 if c & 2 and c & 4 else 5) if c & 1 else 3
        pos = [0] * 6
        flags = 0
        for t, p in d['special']:
            pos[t - 3] = p - offset if p > offset else 0
            flags |= 1 if t <= 6 else 2
        out.append(f'special {flags} ' + ' '.join(map(str, pos)))
    if regions:
        for n, r in enumerate(regions):
            if r:
                out.append(f'region {n} ' + ' '.join(map(str, r)))
    out += help_expectations(d, order)
    return out


def help_expectations(d, order):
    # Forms with help tables: the help file and default keyword, then one
    # entry per field with help, in element order: length, offset in the
    # help area, item list offset with bit 15.
    if d['layout'] != 2 or d.get('edition', 9) < 11:
        return []
    entries = d['entries']
    offsets, at = {}, 0
    for i, e in enumerate(entries):
        if is_item(e) and 'help' in e:
            offsets[i] = at
            at += 2 + len(sjis(e['help']))
    out = [f"help {d.get('helpfile', '')}|{d.get('helpkey', '') if 'helpfile' in d else ''}"]
    for i in order:
        if i in offsets:
            out.append(f"helpentry {len(sjis(entries[i]['help']))} {offsets[i]} {0x8000 | i * 16}")
    return out


SLOT_OF_CODE = (4, 1, 7, 3, 5, 0, 2, 6)


def region_slots(d):
    slots = [None] * 9
    for r in d['regions']:
        slots[SLOT_OF_CODE[r['code'] >> 13]] = (r['r1'], r['c1'], r['r2'], r['c2'], 1 << (r['type'] - 1), r['type'])
    return slots


def region_bits(slots, col, row, width, height):
    last_row, last_col = row + height - 1, col + width - 1
    bits = 0
    for s in reversed(slots):
        if not s or s[0] > last_row or s[1] > last_col:
            continue
        bits |= s[4]
        if s[0] <= row and s[1] <= col:
            break
    return bits


PATTERNS = {224: 2, 225: 4, 226: 6, 227: 5, 228: 7, 229: 8, 230: 9, 240: 0, 246: 3, 247: 1}


def style_bits(kind, thick):
    return kind | (0x20 if thick else 0)


def line_expectations(d, first, edition, regions):
    """'line' and 'box' lines: position, colour, options, page, region
    bits, C1, R1, C2, R2 (lines); kind, options, region bits, frame style,
    colour, fill pattern, fill colour, C1, R1, C2, R2 (boxes)."""
    out = []
    form_opt = 0x08 if d.get('lineoption', 0) & 0x20 else 0
    def bits(col, row, w, h):
        return region_bits(regions, col, row, w, h) if regions else 0
    def line_bits(pos, opt, c1, c2, r2):
        if opt & 0x80:
            return bits(c2, r2, 1, 1)
        horizontal = pos & 0xD0 in (0x00, 0x80)
        return bits(c2, r2, c1 if horizontal else 1, 1 if horizontal else c1)
    if edition >= (5 if first else 9) and d.get('linerecords') and d.get('rules'):
        lines, boxes = [], []
        for r in d['rules']:
            t, opt = r['type'], r.get('option', 0)
            kind = t & 3 if t < 16 else (opt >> 3) & 3
            style = style_bits(kind, opt & 0x20)
            if t == 16:
                pat = PATTERNS.get(r.get('pattern', 240), 0)
                k = (0 if opt & 0x08 else 1) | (2 if pat else 0) | (4 if opt & 0x04 else 0)
                boxes.append(f"box {k} {opt & 2} {bits(r['c1'], r['r1'], r['c2'] - r['c1'] + 1, r['r2'] - r['r1'] + 1)} "
                             f"{style} {r.get('colour', 0x40)} {pat} {r.get('colour', 0x40)} "
                             f"{r['c1']} {r['r1']} {r['c2']} {r['r2']}")
                continue
            pos = (r.get('dir', 0) & 0xD0) | style
            o = (opt & 0x87) | form_opt
            r1 = r.get('extent', 0) if t == 48 else 0
            page = (r.get('part', 0) or 1) if t == 48 else 1
            lines.append(f"line {pos} {r.get('colour', 0x40)} {o} {page} {line_bits(pos, o, r['len'], r['col'], r['row'])} "
                         f"{r['len']} {r1} {r['col']} {r['row']}")
        return lines + boxes
    part_of_item = {}
    if first:
        for n, p in enumerate(d['partitions'], 1):
            for i in p['io']:
                part_of_item.setdefault(i, n)
    for i, e in enumerate(d['entries']):
        if not is_item(e):
            continue
        opt = e.get('option', 0)
        for bit, pos in ((0x2000, 0x00), (0x1000, 0x80), (0x0004, 0x40)):
            if opt & bit:
                c1 = 1 if pos == 0x40 else e['len']
                out.append(f"line {pos} 64 {form_opt} {part_of_item.get(i, 1)} {line_bits(pos, 0, c1, e['col'], e['row'])} "
                           f"{c1} 0 {e['col']} {e['row']}")
    return out


def write_display_form(description, out):
    import json
    with open(description) as fp:
        d = json.load(fp)
    with open(out, 'wb') as fp:
        fp.write(display_form(d))
    with open(out + '.txt', 'w') as fp:
        fp.write('\n'.join(expectations(d)) + '\n')
