#!/usr/bin/python3
"""Lays out a milestone form by the engine's placement rules, independently
of the engine: from a description it writes the media record stream
description (for make_media_stream.py) and the runs and device controls
that the record sequence must produce.

Description: {"lines": n, "columns": n, "lineHeight": h, "pitch": p,
"groups": [{"name", "type", "fixedStart" (line, fixed groups only),
"lineCount", "fields": [{"name", "line", "column", "length"}]}],
"fields": [...] (fields outside groups), "records": [{"name", "position"
(PW word or ""), "data": {field: text}}]}.

Writes the stream description (JSON) to the second argument and the
expectations to the third, one a line: "length n", "offset NAME at length",
"run page x y baseline text", "control control page".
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
        e += [["rec", 11, f["name"]], ["sub", 2, "u16", [0, f["length"], 0]]]
    for g in d["groups"]:
        placement = [2, g["fixedStart"]] if "fixedStart" in g else [1, 0]
        e += [["rec", 20, g["name"]], ["sub", 2, "u16", g["type"], "name8", g["name"]],
              ["sub", 3, "u16", g["lineCount"]], ["sub", 4, "u16", placement]]
        for f in g["fields"]:
            e += [["rec", 30, f["name"]], ["sub", 2, "u16", [f["line"] * 10, f["column"] * 10]]]
    if d.get("fields"):
        e += [["rec", 21]]
        for f in d["fields"]:
            e += [["rec", 30, f["name"]], ["sub", 2, "u16", [f["line"] * 10, f["column"] * 10]]]
    e += [["rec", 100]]
    return {"elements": e}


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

    def write_field(self, f, base, text):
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
            self.runs.append([self.page, self.form.field_x(f), self.position, baseline, text])


def lay_out(d):
    form = Form(d)
    page = Page(form)
    for r in d["records"]:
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
                page.write_field(form.fields[f["name"]], base, data.get(f["name"], ""))
            page.move(base + height - page.position, 0)
        elif name.startswith("@ALLF"):
            for f in sorted(form.order, key=form.key):
                page.write_field(f, 0, data.get(f["name"], ""))
        else:
            page.write_field(form.fields[name], 0, data.get(name, ""))
    page.controls.append([2, page.page])  # the close ends the last page
    return {"stream": stream_of(d, form), "runs": page.runs, "controls": page.controls,
            "recordLength": form.record_length,
            "offsets": {f["name"]: [f["offset"], f["length"]] for f in form.order}}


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
        for page, x, y, baseline, text in out["runs"]:
            f.write("run %d %d %d %d %s\n" % (page, x, y, baseline, text))
        for control, page in out["controls"]:
            f.write("control %d %d\n" % (control, page))


if __name__ == "__main__":
    main()
