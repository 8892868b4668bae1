#!/usr/bin/python3
"""Prints, one line a page, the form objects that page shows: those named
in its /XObject resources and, inside them, in theirs. Reads qpdf --json."""
import json
import subprocess
import sys

doc = json.loads(subprocess.run(["qpdf", "--json", "--json-key=pages", "--json-key=qpdf", sys.argv[1]],
                                check=True, capture_output=True, text=True).stdout)
objects = doc["qpdf"][1]


def dictionary(ref):
    o = objects.get("obj:" + ref, {})
    if "stream" in o:
        return o["stream"]["dict"]
    return o.get("value", {})


def resolve(v):
    return dictionary(v) if isinstance(v, str) and v.endswith(" R") else v


def forms(ref, seen):
    xobjects = resolve(resolve(dictionary(ref).get("/Resources", {})).get("/XObject", {}))
    for target in xobjects.values():
        if target in seen or dictionary(target).get("/Subtype") != "/Form":
            continue
        seen.add(target)
        forms(target, seen)
    return seen


for page in doc["pages"]:
    print(" ".join(sorted(forms(page["object"], set()))))
