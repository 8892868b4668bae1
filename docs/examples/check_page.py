#!/usr/bin/python3
"""Checks that a docs page shows what its example files hold and what the
program prints from them.

The page marks its blocks with HTML comments, which a reader of the page
does not see:

  <!-- file: DIR/NAME -->     the fenced block after it is the whole of
                              docs/examples/DIR/NAME
  <!-- run: DIR REPORT WORDS... -->
                              the fenced block after it is what pdftotext
                              -layout reads from the PDF that Zun2prt
                              prints from the report REPORT of DIR (the
                              folder copied into C:\\work of a fresh home;
                              a form described by REPORT.json is made by
                              the form generator first) on the default
                              printer; WORDS are Zun2prt's further words

Every file and every run of the page is checked; a page without any is
refused, so that a changed mark cannot make the check empty.

Usage: check_page.py PAGE EXAMPLES ZUN2PRT MAKE_HOME FORMGEN"""
import difflib
import os
import re
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'samples', 'reports'))
from report_pdf import fresh_home, print_report, run  # noqa: E402

MARK = re.compile(r'<!-- (file|run): ([^>]*?) -->\n+```[a-z]*\n(.*?)^```\n', re.S | re.M)


def normalised(text):
    """Lines without trailing blanks or form feeds, no blank lines at the end."""
    lines = [line.rstrip() for line in text.replace('\f', '\n').splitlines()]
    while lines and not lines[-1]:
        lines.pop()
    return lines


def same(what, shown, made):
    if normalised(shown) != normalised(made):
        diff = '\n'.join(difflib.unified_diff(normalised(shown), normalised(made), 'page', what, lineterm=''))
        raise AssertionError(f'{what} differs from the page:\n{diff}')


def printed_text(zun2prt, env, formgen, examples, folder, report, words):
    """The report printed from a copy of its folder in the home; pdftotext's text."""
    work = os.path.join(env['ZUN_HOME'], 'drive_c', 'work')
    shutil.rmtree(work, ignore_errors=True)
    shutil.copytree(os.path.join(examples, folder), work)
    for description in (f for f in os.listdir(work) if f.endswith('.json')):
        form = os.path.join(work, description[:-5] + '.pmd')
        run(['/usr/bin/python3', formgen, '--described', os.path.join(work, description), form])
    pdf = print_report(zun2prt, env, work, report, *words)
    return run(['pdftotext', '-layout', pdf, '-']).stdout.decode()


def main():
    page, examples, zun2prt, make_home, formgen = sys.argv[1:6]
    text = open(page, encoding='utf-8').read()
    marks = MARK.findall(text)
    assert any(kind == 'file' for kind, _, _ in marks) and any(kind == 'run' for kind, _, _ in marks), page
    for kind, what, block in marks:
        if kind == 'file':
            with open(os.path.join(examples, what), encoding='utf-8') as f:
                same(what, block, f.read())
    work = tempfile.mkdtemp(prefix='zun-docs-')
    try:
        env = fresh_home(make_home, work)
        for kind, what, block in marks:
            if kind == 'run':
                folder, report, *words = what.split()
                same(what, block, printed_text(zun2prt, env, formgen, examples, folder, report, words))
    finally:
        shutil.rmtree(work)
    print(f'{os.path.basename(page)}: {len(marks)} blocks as the files hold them and the program prints them')


if __name__ == '__main__':
    main()
