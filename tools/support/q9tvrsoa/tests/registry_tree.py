#!/usr/bin/env python3
"""Writes a random key tree straight into a registry store file and the text
dump that the support library should make of it.

Usage: registry_tree.py <root .reg file> <expected dump file> <seed>

The tree goes under <root>\\SdtTree, appended to the store file in the
store's own text form (docs/registry-store.md). The expected dump is rendered
here from the dump format alone: a header line per key, then per value its
name line, its type line and its data block, then the subkeys; "\\r\\n" line
ends; names and texts in code page 932.
"""
import random
import sys

TYPE_NAMES = {1: "REG_SZ", 2: "REG_EXPAND_SZ", 4: "REG_DWORD", 3: "REG_BINARY", 7: "REG_MULTI_SZ",
              5: "REG_DWORD_BIG_ENDIAN", 6: "REG_LINK", 0: "REG_NONE", 8: "REG_RESOURCE_LIST",
              9: "REG_FULL_RESOURCE_DESCRIPTOR", 10: "REG_RESOURCE_REQUIREMENTS_LIST"}
TEXT_TYPES = {1, 2, 6}
NUMBER_TYPES = {4, 5}
JAPANESE = ["名前", "値", "テスト", "日本語", "帳票", "設定", "ｶﾅ"]
CHARS = "abcdefghijklmnopqrstuvwxyz ABCXYZ0123456789-_.:/" + "".join(JAPANESE)


def random_text(rng, limit):
    text = ""
    while True:
        piece = rng.choice(CHARS)
        if len((text + piece).encode("cp932")) > limit:
            return text.encode("cp932")
        text += piece
        if rng.random() < 0.1:
            return text.encode("cp932")


def random_data(rng, kind):
    if kind in TEXT_TYPES:
        body = random_text(rng, 38)
        shape = rng.random()
        if shape < 0.6:
            return body + b"\0"              # as written by the API
        if shape < 0.8:
            return body                      # kept without its zero
        return body + b"\0" + random_text(rng, 10)  # a zero inside
    if kind == 7:
        strings = [random_text(rng, 8) if rng.random() < 0.7 else b"" for _ in range(rng.randint(0, 4))]
        data = b"".join(s + b"\0" for s in strings)
        return data + (b"\0" if rng.random() < 0.7 else random_text(rng, 5))
    if kind in NUMBER_TYPES:
        return bytes(rng.randrange(256) for _ in range(rng.choice([0, 1, 2, 3, 4, 4, 4, 6])))
    return bytes(rng.randrange(256) for _ in range(rng.randint(0, 40)))


def store_value(name, kind, data):
    quoted = "@" if name == "" else '"' + name + '"'
    if kind == 4 and len(data) == 4:
        return "%s=dword:%08x" % (quoted, int.from_bytes(data, "little"))
    prefix = "hex" if kind == 3 else "hex(%x)" % kind
    return "%s=%s:%s" % (quoted, prefix, ",".join("%02x" % b for b in data))


def dword_text(value):
    # "%#08x" as the layer's wsprintfA writes it: no prefix for 0, the zeros
    # after the prefix.
    return "00000000" if value == 0 else "0x" + ("%x" % value).rjust(6, "0")


def render_data(kind, data):
    out = []
    if kind in TEXT_TYPES:
        if not data:
            return [b" <Data     >\r\n"]
        return [b" <Data     > " + data.split(b"\0")[0] + b"\r\n\r\n"]
    if kind in NUMBER_TYPES:
        value = int.from_bytes(data[:4].ljust(4, b"\0"), "little")
        return [(" <Data     > %s\r\n\r\n" % dword_text(value)).encode()]
    out.append(b" <Data     >\r\n")
    if kind == 7:
        i = 0
        while i < len(data):
            if data[i] == 0:
                out.append(b"\r\n")
                i += 1
                continue
            end = data.find(b"\0", i)
            if end < 0:
                break
            out.append(b"    " + data[i:end] + b"\r\n")
            i = end + 1
        return out
    for i in range(0, len(data) - len(data) % 16, 16):
        out.append(b"    " + " ".join("%02x" % b for b in data[i:i + 16]).encode() + b"\r\n")
    rest = data[len(data) - len(data) % 16:]
    if rest:
        out.append(b"    " + " ".join("%02x" % b for b in rest).encode() + b"\r\n")
    out.append(b"\r\n")
    return out


def make_key(rng, depth):
    values = []
    used = set()
    for i in range(rng.randint(0, 6)):
        name = "" if (i == 0 and rng.random() < 0.2) else "v%d_%s" % (i, rng.choice(JAPANESE))
        if name in used:
            continue
        used.add(name)
        kind = rng.choice(list(range(12)) + [0x20, 0x1234, 4, 1, 7, 3])
        values.append((name, kind, random_data(rng, kind)))
    children = []
    if depth < 5:
        for i in range(rng.randint(1 if depth < 2 else 0, 3)):
            # A numbered prefix fixes the store's order (sorted by name).
            children.append(("k%02d_%s" % (i, rng.choice(JAPANESE)), make_key(rng, depth + 1)))
    return values, children


def write_store(path, key, lines):
    values, children = key[0], key[1]
    lines.append("[%s]" % path)
    for name, kind, data in values:
        lines.append(store_value(name, kind, data))
    lines.append("")
    for name, child in children:
        write_store(path + "\\" + name, child, lines)


def render(path, key, out):
    values, children = key
    out.append(b"[" + path.encode("cp932") + b"]\r\n")
    for name, kind, data in values:
        out.append(b" <ValueName> " + name.encode("cp932") + b"\r\n")
        out.append(b" <DataType > " + TYPE_NAMES.get(kind, "????").encode() + b"\r\n")
        out.extend(render_data(kind, data))
    for name, child in children:
        render(path + "\\" + name, child, out)


def main():
    store_file, expected_file, seed = sys.argv[1], sys.argv[2], int(sys.argv[3])
    rng = random.Random(seed)
    root = store_file.rsplit("/", 1)[-1][:-len(".reg")]
    tree = make_key(rng, 0)
    lines = []
    write_store(root + "\\SdtTree", tree, lines)
    with open(store_file, "a", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    out = []
    render(root + "\\SdtTree", tree, out)
    with open(expected_file, "wb") as f:
        f.write(b"".join(out))


main()
