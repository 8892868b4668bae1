#!/usr/bin/python3
"""Prints the sample frame report on its form of two areas (one above the
other, lines 4 to 13 and 16 to 25) with Zun2prt into a fresh home, and
checks the PDF with outside tools: qpdf finds no error, every font is
embedded, and pdftotext -bbox puts the page head above the first area and
every other word on a line of one of the two areas, from the area's first
line to its last (measured from the head's line: the head group is fixed
on line 1 of the form, which places it on the second line); the first
word of each area starts on its first line; read area by area and page by
page, the details come in the CSV's order, every page but the last fills
both areas, and the grand total ends the last area.

Usage: check_frame_areas.py ZUN2PRT MAKE_HOME SAMPLE_DIR CSV"""
import re
import shutil
import subprocess
import sys
import tempfile

from report_pdf import checked_pages, fresh_home, print_report

# The areas' tops and heights in form units (1/1440 inch), as the form gives
# them, and the height of a line.
AREAS = [(720, 2400), (3600, 2400)]
LINE = 240
# The line the head is printed on, counted from 0 at the page's top.
HEAD_LINE = 1


def words_of(pdf, page):
    """(text, yMin, yMax) of each word of the page, as pdftotext -bbox gives them."""
    html = subprocess.run(['pdftotext', '-bbox', '-f', str(page), '-l', str(page), pdf, '-'],
                          check=True, capture_output=True).stdout.decode()
    pattern = r'<word xMin="[\d.]+" yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">([^<]*)</word>'
    return [(m.group(3), float(m.group(1)), float(m.group(2))) for m in re.finditer(pattern, html)]


def line_of(y_min, head_top):
    """The form line (from 0) of a word, by its top against the head's top."""
    return HEAD_LINE + round((y_min - head_top) / (LINE / 20.0))


def area_of(line):
    """The area whose lines hold the line, or None."""
    for index, (top, height) in enumerate(AREAS):
        if top // LINE <= line < (top + height) // LINE:
            return index
    return None


def main():
    zun2prt, make_home, sample_dir, csv_path = sys.argv[1:5]
    records = [line.rstrip('\n').split(',') for line in open(csv_path, encoding='utf-8') if line.strip()]
    work = tempfile.mkdtemp(prefix='zun-frame-areas-')
    try:
        env = fresh_home(make_home, work)
        pdf = print_report(zun2prt, env, sample_dir, 'frame')
        pages = checked_pages(pdf)
        assert pages >= 2, pages
        details = []
        last_words = []
        for page in range(1, pages + 1):
            areas = [[], []]
            words = words_of(pdf, page)
            head = [w for w in words if w[0] in ('売上明細表', f'{page:04d}')]
            assert len(head) == 2 and head[0][1] == head[1][1], (page, head)
            head_top = head[0][1]
            for text, y_min, y_max in words:
                if (text, y_min, y_max) in head:
                    continue
                line = line_of(y_min, head_top)
                area = area_of(line)
                assert area is not None, (page, text, line)
                areas[area].append((line, text))
            for index, area in enumerate(areas):
                if area:
                    assert min(area)[0] == AREAS[index][0] // LINE, (page, index, min(area))
            if page < pages:
                assert areas[0] and areas[1], (page, 'both areas written')
            for area in areas:
                # A detail line: a customer code, an item and its zoned amount.
                lines = {}
                for y, text in area:
                    lines.setdefault(y, []).append(text)
                for y in sorted(lines):
                    line = lines[y]
                    if len(line) == 3:
                        details.append(line)
                    if line:
                        last_words = line
        expected = [[c, i, f'{int(a):,}'] for c, i, a in records]
        assert details == expected, next(((d, e) for d, e in zip(details, expected) if d != e), len(details))
        assert last_words == [f'{sum(int(r[2]) for r in records):,}'], last_words
        print(f'frame areas: {len(records)} records on {pages} pages')
    finally:
        shutil.rmtree(work)


if __name__ == '__main__':
    main()
