#!/usr/bin/python3
"""Prints the sample list report with Zun2prt into a fresh home and checks
the PDF with outside tools: qpdf finds no error, every font is embedded,
pdfinfo counts one page per 20 records, and pdftotext shows the form's
title and column headings, every record of the CSV on its own line, in
order, its numbers as Python formats them with thousands separators and
their sign, its amount the product Python computes, and the page number on
every page; the lines of a last page that no record fills stay empty. The
page's pixels (pdftoppm) show the form's box around the head, the rule
under the headings and a rule under every body line. A page range that
begins on the last page prints that page alone. The same report on the PDF
file output puts every word where the default printer puts it, within half
a point (pdftotext -bbox of both).

Usage: check_list.py ZUN2PRT MAKE_HOME SAMPLE_DIR CSV [RECORDS]
RECORDS, when given, keeps only the first RECORDS lines of the CSV (a
count that fills the last page exactly gives no empty page)."""
import os
import shutil
import sys
import tempfile

from report_pdf import checked_pages, fresh_home, page_lines, page_words, print_report, print_to_pdf_file, ruled_rows

BODY_LINES = 20
HEADINGS = ['コード', '品名', '数量', '単価', '金額']
# The form's rules in lines of 12 points (a value is the top of the text of
# item line value - 1): the box's top and bottom (1 and 4) around the
# title, the rule under the headings (5), one under each body line (7 to
# 26).
RULES = [1, 4, 5] + list(range(7, 27))


def main():
    zun2prt, make_home, sample_dir, csv_path = sys.argv[1:5]
    records = [line.rstrip('\n').split(',') for line in open(csv_path, encoding='utf-8') if line.strip()]
    if len(sys.argv) > 5:
        records = records[:int(sys.argv[5])]
    work = tempfile.mkdtemp(prefix='zun-list-')
    try:
        env = fresh_home(make_home, work)
        assets = os.path.join(work, 'list')
        shutil.copytree(sample_dir, assets)
        with open(os.path.join(assets, 'list.dat'), 'wb') as f:
            f.write(''.join(','.join(r) + '\n' for r in records).encode('cp932'))
        pdf = print_report(zun2prt, env, assets, 'list')
        pages = checked_pages(pdf)
        want_pages = (len(records) + BODY_LINES - 1) // BODY_LINES
        assert pages == want_pages, (pages, want_pages)
        for page in range(1, pages + 1):
            lines = page_lines(pdf, page)
            assert lines[0] == ['商品一覧表', f'{page:04d}'], lines[0]
            assert lines[1] == HEADINGS, lines[1]
            expected = records[(page - 1) * BODY_LINES:page * BODY_LINES]
            # Nothing but the records' lines: a cleared body line prints
            # nothing (its numbers are zero-suppressed to the last zero).
            assert len(lines) == 2 + len(expected), (page, lines[2 + len(expected):])
            for got, (code, name, qty, price) in zip(lines[2:], expected):
                q, p = int(qty), int(price)
                assert got == [code, name, f'{q:,}', f'{p:,}', f'{q * p:,}'], (got, code)
            rows = ruled_rows(pdf, page)
            assert [round((y - rows[0]) / 12) for y in rows] == [r - RULES[0] for r in RULES], rows
            assert all(abs(y - rows[0] - 12 * (r - RULES[0])) <= 1 for y, r in zip(rows, RULES)), rows
        # The PDF file output places each text as the printer does: the
        # fields' pitch spaces their characters on both.
        file_pdf = print_to_pdf_file(zun2prt, env, assets, 'list')
        assert checked_pages(file_pdf) == pages
        for page in range(1, pages + 1):
            # Words in reading order: by line, then across.
            printed, filed = (sorted(page_words(p, page), key=lambda w: (round(w[1]), w[0])) for p in (pdf, file_pdf))
            assert [w for _, _, w in printed] == [w for _, _, w in filed], (page, printed, filed)
            moved = [(w, a, b) for (a, _, w), (b, _, _) in zip(printed, filed) if abs(a - b) > 0.5]
            assert not moved, (page, moved)
        last_page = page_lines(pdf, pages)
        last = print_report(zun2prt, env, assets, 'list', '-r', str(pages), '-e', str(pages))
        assert checked_pages(last) == 1 and page_lines(last, 1) == last_page
        print(f'list: {len(records)} records on {pages} pages')
    finally:
        shutil.rmtree(work)


if __name__ == '__main__':
    main()
