#!/usr/bin/python3
"""Prints the sample invoice divided into several outputs with Zun2prt and
checks each part with outside tools.

- Item division by customer: one PDF per customer, in the order of the
  data, each showing that customer's records and no other, the first
  record included (pdftotext), and one
  "kind,title" line with CR LF per part in the -ttlinfo file, the titles
  numbered from 1.
- Page division every 2 pages, on the data written twice over (the second
  time with other customer codes, so that it fills four pages): two PDFs of
  two pages each (pdfinfo), the second part beginning with the third page.

Usage: check_division.py ZUN2PRT MAKE_HOME SAMPLE_DIR CSV"""
import os
import re
import shutil
import sys
import tempfile

from report_pdf import checked_pages, fresh_home, page_lines, print_report_parts


def divided_assets(sample_dir, work, name, sections):
    """A copy of the sample's assets whose script divides by sections."""
    assets = os.path.join(work, name)
    shutil.copytree(sample_dir, assets)
    with open(os.path.join(assets, 'invoice.zun'), 'ab') as script:
        script.write(sections.replace('\n', '\r\n').encode('ascii'))
    return assets


def detail_lines(pdf):
    """The (customer, item) of every detail line of the PDF."""
    return [(line[0], line[1]) for p in range(1, checked_pages(pdf) + 1) for line in page_lines(pdf, p)
            if re.fullmatch(r'[CD]\d{5}', line[0])]


def by_item(zun2prt, env, sample_dir, work, records):
    assets = divided_assets(sample_dir, work, 'item', '[DIV FLAG]\nPRT-ITEM-FLAG=1\n[DIVITEM]\nPRT-ITEM=CUST\n')
    titles = os.path.join(work, 'titles.txt')
    pdfs = print_report_parts(zun2prt, env, assets, 'invoice', '-ttlinfo', titles)
    customers = list(dict.fromkeys(r[0] for r in records))
    assert len(pdfs) == len(customers), (len(pdfs), customers)
    for pdf, customer in zip(pdfs, customers):
        assert detail_lines(pdf) == [(c, item) for c, item, *_ in records if c == customer], (pdf, customer)
    with open(titles, 'rb') as f:
        lines = f.read().split(b'\r\n')
    assert lines[-1] == b'' and lines[:-1] == [b'1,invoice_%03d' % (i + 1) for i in range(len(customers))], lines


def by_pages(zun2prt, env, sample_dir, work, records):
    assets = divided_assets(sample_dir, work, 'pages', '[DIV FLAG]\nPRT-PAGE-FLAG=1\n[DIVPAGE]\nPRT-PAGE=2\n')
    doubled = records + [['D' + r[0][1:]] + r[1:] for r in records]
    with open(os.path.join(assets, 'invoice.dat'), 'wb') as data:
        data.write(''.join(','.join(r) + '\n' for r in doubled).encode('cp932'))
    pdfs = print_report_parts(zun2prt, env, assets, 'invoice')
    assert [checked_pages(pdf) for pdf in pdfs] == [2, 2], pdfs
    assert sum((detail_lines(pdf) for pdf in pdfs), []) == [(r[0], r[1]) for r in doubled]
    assert page_lines(pdfs[1], 1)[0][1] == '0003', page_lines(pdfs[1], 1)[0]


def main():
    zun2prt, make_home, sample_dir, csv_path = sys.argv[1:5]
    records = [line.rstrip('\n').split(',') for line in open(csv_path, encoding='utf-8') if line.strip()]
    work = tempfile.mkdtemp(prefix='zun-division-')
    try:
        env = fresh_home(make_home, work)
        by_item(zun2prt, env, sample_dir, work, records)
        by_pages(zun2prt, env, sample_dir, work, records)
        print('invoice: divided by customer and every 2 pages')
    finally:
        shutil.rmtree(work)


if __name__ == '__main__':
    main()
