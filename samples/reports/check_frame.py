#!/usr/bin/python3
"""Prints the sample frame report (a frame form: one frame whose area takes
the details, each customer's total, the page's total at the end of the
page, "前頁より" at the top of the next and the grand total at the end of
the data) with Zun2prt into a fresh home, and checks the PDF with outside
tools: qpdf finds no error, every font is embedded, and pdftotext shows on
every page its head with the page number, every CSV record in order, after
each customer's last record its total, at the end of every page but the
last the sum of the amounts that page shows, on every page but the first
the end-of-page heading, and at the end the grand total, each sum made
again here from the CSV; numbers as Python formats them with thousands
separators and their sign (the CSV holds a negative amount). The same
report whose detail is split into a conditioned DETAIL and a DETAIL (ELSE)
of the same group prints the same pages.

Usage: check_frame.py ZUN2PRT MAKE_HOME SAMPLE_DIR CSV"""
import os
import shutil
import sys
import tempfile

from report_pdf import checked_pages, fresh_home, page_lines, print_report

DETAIL = 'DETAIL  DE\nCOMPUTE TOTAL\nCOMPUTE PAGET\nCOMPUTE GRAND\n'


def else_assets(sample_dir, work):
    """A copy of the sample whose records go to a DETAIL of the big amounts
    or to the DETAIL (ELSE) after it, both of the group DE."""
    assets = os.path.join(work, 'else')
    shutil.copytree(sample_dir, assets)
    script = os.path.join(assets, 'frame.zun')
    text = open(script, encoding='cp932').read()
    assert DETAIL in text, text
    split = DETAIL.replace('DETAIL  DE', 'DETAIL  (AMT >= 30000)  DE') + DETAIL.replace('DETAIL  DE', 'DETAIL  (ELSE)  DE')
    with open(script, 'w', encoding='cp932') as f:
        f.write(text.replace(DETAIL, split))
    return assets


def main():
    zun2prt, make_home, sample_dir, csv_path = sys.argv[1:5]
    records = [line.rstrip('\n').split(',') for line in open(csv_path, encoding='utf-8') if line.strip()]
    work = tempfile.mkdtemp(prefix='zun-frame-')
    try:
        env = fresh_home(make_home, work)
        pdf = print_report(zun2prt, env, sample_dir, 'frame')
        pages = checked_pages(pdf)
        assert pages >= 2, pages
        at = 0
        for page in range(1, pages + 1):
            lines = page_lines(pdf, page)
            assert lines[0] == ['売上明細表', f'{page:04d}'], (page, lines[0])
            body = lines[1:]
            if page > 1:
                assert body[0] == ['前頁より'], (page, body[0])
                body = body[1:]
            # The details this page shows, each customer's total after its
            # last record, then the page's sum or, at the end, the grand total.
            count = sum(1 for line in body if len(line) == 3)
            expected, page_sum = [], 0
            for i in range(at, at + count):
                cust, item, amount = records[i]
                expected.append([cust, item, f'{int(amount):,}'])
                page_sum += int(amount)
                if i + 1 == len(records) or records[i + 1][0] != cust:
                    expected.append([f'{sum(int(r[2]) for r in records if r[0] == cust):,}'])
            last = sum(int(r[2]) for r in records) if page == pages else page_sum
            expected.append([f'{last:,}'])
            assert body == expected, (page, next(((b, e) for b, e in zip(body, expected) if b != e), None))
            at += count
        assert at == len(records), (at, len(records))
        shown = [page_lines(pdf, page) for page in range(1, pages + 1)]
        split = print_report(zun2prt, env, else_assets(sample_dir, work), 'frame')
        assert [page_lines(split, page) for page in range(1, checked_pages(split) + 1)] == shown
        print(f'frame: {len(records)} records on {pages} pages')
    finally:
        shutil.rmtree(work)


if __name__ == '__main__':
    main()
