#!/usr/bin/python3
"""Prints the sample invoice (a summary form) with Zun2prt into a fresh home
and checks the PDF with outside tools: qpdf finds no error, every font is
embedded, and pdftotext shows on every page its head with "n / N" (N the
page count pdfinfo gives) and the form's column headings, every CSV record
in order with its fields, its numbers as Python formats them with
thousands separators and their sign, and after each customer's last record
its total, equal to the sum that Python's decimal module makes of the
customer's amounts; the page's pixels (pdftoppm) show the box around the
title line, the rule under the headings (a line pitch, 12 points, apart)
and a rule above every customer total; the same records in UTF-8
print the same pages, on the default printer and on the PDF file output
(a print file naming the PDF file output, given with -p), where the data's
double-byte items are read high byte first.

Usage: check_invoice.py ZUN2PRT MAKE_HOME SAMPLE_DIR CSV"""
import decimal
import os
import re
import shutil
import sys
import tempfile

from report_pdf import (checked_pages, fresh_home, page_lines, print_report, print_report_parts, print_to_pdf_file,
                        ruled_rows, run)

HEADINGS = ['得意先', '品名', '数量', '単価', '金額']


def main():
    zun2prt, make_home, sample_dir, csv_path = sys.argv[1:5]
    records = [line.rstrip('\n').split(',') for line in open(csv_path, encoding='utf-8') if line.strip()]
    work = tempfile.mkdtemp(prefix='zun-invoice-')
    try:
        env = fresh_home(make_home, work)
        pdf = print_report(zun2prt, env, sample_dir, 'invoice')
        pages = checked_pages(pdf)
        # What the pages must show, in order: a detail line per record and the
        # customer's total after its last record.
        expected = []
        for i, (cust, item, qty, price, amount) in enumerate(records):
            expected.append([cust, item, f'{int(qty):,}', f'{int(price):,}', f'{int(amount):,}'])
            if i + 1 == len(records) or records[i + 1][0] != cust:
                total = sum(decimal.Decimal(r[4]) for r in records if r[0] == cust)
                expected.append([f'{total:,}'])
        assert any(r[4].startswith('-') for r in records), 'the sample holds a negative amount'
        got, by_page = [], []
        for page in range(1, pages + 1):
            lines = page_lines(pdf, page)
            assert lines[0] == ['請求明細書', f'{page:04d}', '/', f'{pages:04d}'], lines[0]
            assert lines[1] == HEADINGS, lines[1]
            got += lines[2:]
            by_page.append(lines)
            # The box's top and bottom around the title line and the rule
            # under the headings a line further; every customer total on
            # the page has its rule along the top of the total's line.
            rows = ruled_rows(pdf, page, share=0.5)
            assert len(rows) == 3 and abs(rows[1] - rows[0] - 12) <= 1 and abs(rows[2] - rows[1] - 12) <= 1, rows
            totals = [y for y in ruled_rows(pdf, page, share=0.1) if y not in rows]
            bbox = run(['pdftotext', '-bbox', '-f', str(page), '-l', str(page), pdf, '-']).stdout.decode()
            tops = {w: float(y) for y, w in re.findall(r'<word xMin="[0-9.]+" yMin="([0-9.]+)"[^>]*>([^<]*)</word>', bbox)}
            sums = [line[0] for line in lines[2:] if len(line) == 1]
            assert len(totals) == len(sums), (page, totals, sums)
            for rule, total in zip(totals, sums):
                assert -2 <= tops[total] - rule <= 1, (page, rule, total, tops[total])
        assert got == expected, (len(got), len(expected), next(((g, e) for g, e in zip(got, expected) if g != e), None))
        # Positions: the head at the same place on every page, the details of
        # one customer one line pitch (12 points, 6 lines an inch) apart.
        heads = set()
        for page in range(1, pages + 1):
            bbox = run(['pdftotext', '-bbox', '-f', str(page), '-l', str(page), pdf, '-']).stdout.decode()
            words = re.findall(r'<word xMin="([0-9.]+)" yMin="([0-9.]+)"[^>]*>([^<]*)</word>', bbox)
            heads.add(next(round(float(y), 2) for _, y, w in words if w == '請求明細書'))
            codes = [(float(y), w) for _, y, w in words if re.fullmatch(r'C\d{5}', w)]
            for (y1, c1), (y2, c2) in zip(codes, codes[1:]):
                if c1 == c2:
                    assert abs(y2 - y1 - 12.0) < 0.01, (page, c1, y1, y2)
        assert len(heads) == 1, heads
        # The page range -r 2 -e 2: one page, the second one's.
        second = print_report(zun2prt, env, sample_dir, 'invoice', '-r', '2', '-e', '2')
        assert checked_pages(second) == 1
        assert page_lines(second, 1) == by_page[1]
        # The same records in UTF-8 (-indatacode utf8) print the same pages; the
        # title, a 10-byte item held in UTF-8, keeps the characters that fit.
        utf8_dir = os.path.join(work, 'utf8')
        shutil.copytree(sample_dir, utf8_dir)
        data = os.path.join(utf8_dir, 'invoice.dat')
        with open(data, 'rb') as f:
            text = f.read().decode('cp932')
        with open(data, 'wb') as f:
            f.write(text.encode('utf-8'))
        pdfs = print_report_parts(zun2prt, env, utf8_dir, 'invoice', code='utf8')
        assert len(pdfs) == 1, pdfs
        assert checked_pages(pdfs[0]) == pages
        for page in range(1, pages + 1):
            lines = page_lines(pdfs[0], page)
            assert '請求明細書'.startswith(lines[0][0]) and lines[0][1:] == by_page[page - 1][0][1:], lines[0]
            assert lines[1:] == by_page[page - 1][1:], page
        # The PDF file output: the same pages from Shift-JIS and from UTF-8 data.
        for code, assets in (('sjis', sample_dir), ('utf8', utf8_dir)):
            pdf = print_to_pdf_file(zun2prt, env, assets, 'invoice', code)
            assert checked_pages(pdf) == pages, code
            for page in range(1, pages + 1):
                lines = page_lines(pdf, page)
                head = lines[0]
                assert '請求明細書'.startswith(head[0]) and head[1:] == by_page[page - 1][0][1:], (code, head)
                assert lines[1:] == by_page[page - 1][1:], (code, page, lines[1:3])
        print(f'invoice: {len(records)} records of {len(set(r[0] for r in records))} customers on {pages} pages,'
              ' from Shift-JIS and from UTF-8 data, on the default printer and the PDF file output')
    finally:
        shutil.rmtree(work)


if __name__ == '__main__':
    main()
