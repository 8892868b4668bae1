#!/usr/bin/python3
"""Prints the sample list report with Zun2prt into a fresh home and checks
the PDF with outside tools: qpdf finds no error, every font is embedded,
pdfinfo counts one page per 20 records, and pdftotext shows every record
of the CSV on its own line, in order, with its amount, and the page number
on every page. A page range that begins on the last page prints that page
alone. The same report on the PDF file output puts every word where the
default printer puts it, within half a point (pdftotext -bbox of both).

Usage: check_list.py ZUN2PRT MAKE_HOME SAMPLE_DIR CSV [RECORDS]
RECORDS, when given, keeps only the first RECORDS lines of the CSV (a
count that fills the last page exactly gives no empty page)."""
import os
import shutil
import sys
import tempfile

from report_pdf import checked_pages, fresh_home, page_lines, page_words, print_report, print_to_pdf_file

BODY_LINES = 20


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
            assert '商品一覧表' in lines[0] and f'{page:04d}' in lines[0], lines[0]
            body = [line for line in lines if line and line[0].startswith('A')]
            expected = records[(page - 1) * BODY_LINES:page * BODY_LINES]
            assert len(body) == len(expected), (page, len(body), len(expected))
            for got, (code, name, qty, price) in zip(body, expected):
                assert got == [code, name, f'{int(qty):05d}', f'{int(price):07d}',
                               f'{int(qty) * int(price):09d}'], (got, code)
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
