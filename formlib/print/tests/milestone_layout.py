#!/usr/bin/python3
"""Lays out a milestone form by the engine's placement rules, independently
of the engine: from a description it writes the media record stream
description (for make_media_stream.py) and the runs and device controls
that the record sequence must produce.

Description: {"lines": n, "columns": n, "lineHeight": h, "pitch": p,
"groups": [{"name", "type", "fixedStart" (line, fixed groups only),
"lineCount", "fields": [{"name", "line", "column", "length"}]}],
"fields": [...] (fields outside groups), "records": [{"name", "position"
(PW word or ""), "data": {field: text}}], "today": [y, m, d]}.

A field may also give "numeric": {"suppress", "separators", "sign"} (a
zoned numeric field with its edit flags, printed right-aligned in its
width), or "kind" 5 (date) or 7 (page number) with its "pattern", which
the test puts on the loaded form.

Writes the stream description (JSON) to the second argument and the
expectations to the third, one a line: "length n", "offset NAME at length",
"pattern NAME kind text", "run page x y baseline startX text" (the text in
hexadecimal when it is not plain ASCII), "control control page".
"""
import json
import sys


class Form:
    def __init__(self, d):
        self.lines = d["lines"]
        self.columns = d["columns"]
        self.height = d["lineHeight"]
        self.pitch = d["pitch"]
        self.page_length = self.lines * self.height
        self.fields = {}
        self.order = []  # definition order: data offsets follow it
        for g in d["groups"]:
            for f in g["fields"]:
                self.define(f, g)
        for f in d.get("fields", []):
            self.define(f, None)
        offset = 0
        for f in self.order:
            f["offset"] = offset
            offset += f["length"]
        self.record_length = offset
        self.groups = {g["name"]: g for g in d["groups"]}

    def define(self, f, group):
        f = dict(f, group=group)
        self.fields[f["name"]] = f
        self.order.append(f)

    # Grid conversion: the bottom of a field's line, its column's x.
    def field_y(self, f):
        return f["line"] * self.height - 1

    def field_x(self, f):
        return (f["column"] - 1) * self.pitch

    def key(self, f):
        return f["column"] * 10 + (self.columns + 1) * f["line"] * 10 * 10


def stream_of(d, form):
    e = [["sub", 0, "u32", 1], ["sub", 6, "u16", 4],
         ["rec", 2], ["sub", 2, "u16", [form.lines, form.columns]],
         ["rec", 4], ["sub", 13, "u16", [1, 0]]]
    for f in form.order:
        code = 4 if "numeric" in f else 0
        e += [["rec", 11, f["name"]], ["sub", 2, "u16", [code, f["length"], 0]]]
    for g in d["groups"]:
        placement = [2, g["fixedStart"]] if "fixedStart" in g else [1, 0]
        e += [["rec", 20, g["name"]], ["sub", 2, "u16", g["type"], "name8", g["name"]],
              ["sub", 3, "u16", g["lineCount"]], ["sub", 4, "u16", placement]]
        for f in g["fields"]:
            e += place(f)
    if d.get("fields"):
        e += [["rec", 21]]
        for f in d["fields"]:
            e += place(f)
    e += [["rec", 100]]
    return {"elements": e}


def place(f):
    e = [["rec", 30, f["name"]], ["sub", 2, "u16", [f["line"] * 10, f["column"] * 10]]]
    n = f.get("numeric")
    if n is not None:
        e += [["sub", 65, "u16", f["length"] * 10]]  # the width of its characters
        if n.get("sign"):
            e += [["sub", 19, "u16", 1]]
        if n.get("separators"):
            e += [["sub", 20, "u16", 3]]
        if n.get("suppress"):
            e += [["sub", 21, "u16", 2]]
    return e


# ---- field editing, by the editing rules ------------------------------------

def edit_number(spec, data):
    # The records' zoned sign without the open area's switch: "P" to "Y"
    # are -0 to -9, "A" to "I" +1 to +9.
    digits = data
    last = data[-1]
    negative = False
    if last in "PQRSTUVWXY":
        negative = True
        digits = data[:-1] + str("PQRSTUVWXY".index(last))
    elif last in "ABCDEFGHI":
        digits = data[:-1] + str("ABCDEFGHI".index(last) + 1)
    value = int(digits)
    negative = negative and value != 0
    width = len(digits) + ((len(digits) - 1) // 3 if spec.get("separators") else 0) + (1 if spec.get("sign") else 0)
    text = "{:,}".format(value) if spec.get("separators") else str(value)
    if not spec.get("suppress"):
        text = digits if not spec.get("separators") else "{:,}".format(value).rjust(len(digits), "0")
    if spec.get("sign") and negative:
        text = "-" + text
    return text.rjust(width)


def era(y, m, d):
    key = y * 366 + m * 31 + d
    for last, name, base in ((1912 * 366 + 7 * 31 + 29, "明治", 1867), (1926 * 366 + 12 * 31 + 24, "大正", 1911),
                             (1989 * 366 + 31 + 7, "昭和", 1925), (2019 * 366 + 4 * 31 + 30, "平成", 1988),
                             (10 ** 9, "令和", 2018)):
        if key <= last:
            return name, y - base


def edit_date(pattern, today):
    y, m, d = today
    name, year = era(y, m, d)
    return (pattern.replace("GGGG", name).replace("ZZ", "%02d" % (year % 100)).replace("YYYY", "%04d" % y)
            .replace("MM", "%02d" % m).replace("DD", "%02d" % d))


def edit_page(pattern, page):
    out, i = "", 0
    while i < len(pattern):
        run = len(pattern[i:]) - len(pattern[i:].lstrip("#"))
        if pattern[i] == "#" and run <= 8:
            out += ("%0*d" % (run, page))[-run:]
            i += run
        else:
            out += pattern[i]
            i += 1
    return out


def extended(text):
    """The output code of a PDF output: ASCII as it stands, every other
    character a 4-byte escape of its UCS-2 unit (double width)."""
    out = bytearray()
    for c in text:
        u = ord(c)
        if u < 0x80:
            out.append(u)
            continue
        lo, hi = u & 0xFF, u >> 8
        out += bytes([0xFF, 0x20 | (2 if hi == 0 else 3 if lo == 0 else 1), lo or 0xFF, hi or 0xFF])
    return bytes(out)


# The recording back-end's widths at size 10.5: full-width cells of 1,050,
# proportional half-width characters by its width table.
def text_width(text):
    narrow = set("ijlI.,: ")
    wide = set("mwMW")
    return sum(1050 if ord(c) >= 0x80 else 2 * 525 * (250 if c in narrow else 750 if c in wide else 500) // 1000
               for c in text)


def runs_of(text):
    pieces = []
    for c in text:
        if pieces and (ord(pieces[-1][-1]) >= 0x80) == (ord(c) >= 0x80):
            pieces[-1] += c
        else:
            pieces.append(c)
    return pieces


class Page:
    """The output's line position, page count and what reached the device."""

    def __init__(self, form):
        self.form = form
        self.position = 0  # top of the current line
        self.page = 0
        self.runs = []
        self.controls = [[1, 0]]  # the first page's end-of-page control
        self.page_open = False

    def new_page(self):
        self.controls.append([2, self.page])
        self.page += 1
        self.position = 0
        self.page_open = True

    def end_of_page_control(self):
        if self.page_open:
            self.controls.append([1, self.page])
            self.page_open = False

    # Moving down: mode 0 takes the line above the target, mode 1 the line at it.
    def move(self, distance, mode):
        target = self.position + distance
        h = self.form.height
        top = target - h
        self.position = max(top, 0)
        return h if top >= 0 else h

    def write_field(self, f, base, text, start=None):
        target = self.form.field_y(f) + base
        if target >= self.form.page_length:
            raise ValueError("field beyond the page: %s" % f["name"])
        if target < self.position:
            self.new_page()
            self.end_of_page_control()
            distance = target
        else:
            distance = target - self.position
        baseline = self.move(distance, 1)
        text = text.rstrip(" ")
        if text:
            x = self.form.field_x(f)
            at = x if start is None else start(x, text)
            # One run per font: half-width and full-width characters apart.
            for piece in runs_of(text):
                self.runs.append([self.page, x, self.position, baseline, at, piece])
                at += text_width(piece)


def lay_out(d):
    form = Form(d)
    page = Page(form)
    counter = [1]
    today = d.get("today", [2026, 12, 19])

    def write(f, base, data):
        spec = form.fields[f["name"]]
        value = data.get(f["name"], "")
        start = None
        if "numeric" in spec:
            if not value:
                return
            value = edit_number(spec["numeric"], value)
            width = spec["length"] * form.pitch
            start = lambda x, text: x + width - text_width(text)
        elif spec.get("kind") == 5:
            value = edit_date(spec["pattern"], today)
        elif spec.get("kind") == 7:
            value = edit_page(spec["pattern"], counter[0])
        page.write_field(spec, base, value, start)

    for r in d["records"]:
        pages_before = counter[0]
        data = r.get("data", {})
        name = r["name"]
        word = r.get("position", "")
        if name in form.groups:
            g = form.groups[name]
            fixed = "fixedStart" in g
            if fixed:
                base = (g["fixedStart"] - 1) * form.height
                height = g["lineCount"] * form.height
            else:
                base = page.position
                height = g["lineCount"] * form.height
                if word == "APAG":
                    page.new_page()
                    base = 0
                elif word.startswith("A"):
                    n = int(word[1:])
                    page.move((n + 1) * form.height, 0)
                    base = page.position
            if base < page.position:
                page.new_page()
            page.end_of_page_control()
            for f in sorted(g["fields"], key=form.key):
                write(f, base, data)
            page.move(base + height - page.position, 0)
        elif name.startswith("@ALLF"):
            for f in sorted(form.order, key=form.key):
                write(f, 0, data)
        else:
            write(form.fields[name], 0, data)
        # A write with a page field counts the page once.
        fields = form.groups[name]["fields"] if name in form.groups else form.order if name.startswith("@ALLF") \
            else [form.fields[name]]
        if any(form.fields[f["name"]].get("kind") == 7 for f in fields):
            counter[0] = pages_before + 1
    page.controls.append([2, page.page])  # the close ends the last page
    return {"stream": stream_of(d, form), "runs": page.runs, "controls": page.controls,
            "recordLength": form.record_length,
            "offsets": {f["name"]: [f["offset"], f["length"]] for f in form.order},
            "patterns": [(f["name"], f["kind"], f["pattern"]) for f in form.order if "kind" in f]}


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        d = json.load(f)
    out = lay_out(d)
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        json.dump(out["stream"], f, ensure_ascii=False)
    with open(sys.argv[3], "w", encoding="utf-8") as f:
        f.write("length %d\n" % out["recordLength"])
        for name, (at, length) in out["offsets"].items():
            f.write("offset %s %d %d\n" % (name, at, length))
        for name, kind, pattern in out["patterns"]:
            f.write("pattern %s %d %s\n" % (name, kind, pattern.encode("cp932").hex()))
        for page, x, y, baseline, start, text in out["runs"]:
            raw = extended(text)
            shown = text if text.isascii() and text == text.strip() else "hex:" + raw.hex()
            f.write("run %d %d %d %d %d %s\n" % (page, x, y, baseline, start, shown))
        for control, page in out["controls"]:
            f.write("control %d %d\n" % (control, page))


if __name__ == "__main__":
    main()
