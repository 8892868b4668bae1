#!/usr/bin/python3
"""Prints one data file that holds the records of two reports (the sample
list and the sample invoice), each record led by its report's name, with
Zun2prt -grpdelimit, and checks the one PDF of the job with outside tools:
qpdf finds no error, and pdftotext shows the list's pages and then the
invoice's, each with its own page head and every one of its records in
order, for every way of marking the name (",", TAB, SPACE, FIXED and
FIXED_DELIMIT with -grpbytes, a name in double quotes with blanks around
it). A page range counts over the whole job; a name of
65 bytes stops the job with its message. Each report prints on its own
paper (the list on A4, the invoice on B5: pdfinfo's page sizes, in the
job's one PDF), and a
report that asks for a fresh sheet after a duplex report of an odd page
count gets one blank page before it (pdftotext of that page is empty).
The invoice's total-page item counted over the whole job (TPAGE-ALL)
shows the job's page count.

Usage: check_multiform.py ZUN2PRT MAKE_HOME LIST_DIR INVOICE_DIR LIST_CSV INVOICE_CSV"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

from report_pdf import checked_pages, fresh_home, page_lines, print_report_parts

FIXED_WIDTH = 8


def lead(name, how):
    """The report-name field of a record, as -grpdelimit how marks it."""
    if how == 'FIXED':
        return name.ljust(FIXED_WIDTH)
    if how == 'FIXED_DELIMIT':
        return name.ljust(FIXED_WIDTH) + '|'
    return {',': f' "{name}" ,', 'TAB': name + '\t', 'SPACE': name + ' '}[how]


def job_data(lists, invoices, how):
    """The list's records, an empty line, then the invoice's."""
    lines = [lead('list', how) + ','.join(r) for r in lists] + ['']
    lines[len(lists) // 2:len(lists) // 2] = ['']  # an empty line inside a report changes nothing
    lines += [lead('invoice', how) + ','.join(r) for r in invoices]
    return ''.join(line + '\n' for line in lines)


def pages_by_report(pdf):
    """(report, records) of every page: the head says which report it is."""
    pages = []
    for p in range(1, checked_pages(pdf) + 1):
        lines = page_lines(pdf, p)
        if not lines:
            continue  # a blank page between reports
        report = {'商品一覧表': 'list', '請求明細書': 'invoice'}[lines[0][0]]
        records = [line[0] for line in lines if re.fullmatch(r'[AC]\d{4,5}', line[0])]
        pages.append((report, records))
    return pages


def print_job(zun2prt, env, assets, data_path, text, code, *words):
    with open(data_path, 'wb') as f:
        f.write(text.encode(code))
    indata = {'cp932': 'sjis', 'utf-8': 'utf8'}[code]
    pdfs = print_report_parts(zun2prt, env, assets, 'list', '-f', data_path, *words, code=indata)
    assert len(pdfs) == 1, pdfs
    return pdfs[0]


def main():
    zun2prt, make_home, list_dir, invoice_dir, list_csv, invoice_csv = sys.argv[1:7]
    lists = [line.rstrip('\n').split(',') for line in open(list_csv, encoding='utf-8') if line.strip()]
    invoices = [line.rstrip('\n').split(',') for line in open(invoice_csv, encoding='utf-8') if line.strip()][:12]
    work = tempfile.mkdtemp(prefix='zun-multiform-')
    try:
        env = fresh_home(make_home, work)
        assets = os.path.join(work, 'assets')
        shutil.copytree(list_dir, assets)
        shutil.copytree(invoice_dir, assets, dirs_exist_ok=True)
        data = os.path.join(work, 'job.dat')
        list_codes = [r[0] for r in lists]
        invoice_codes = [r[0] for r in invoices]
        for how in [',', 'TAB', 'SPACE', 'FIXED', 'FIXED_DELIMIT']:
            words = ['-grpdelimit', how]
            if how.startswith('FIXED'):
                words += ['-grpbytes', str(FIXED_WIDTH)]
            pages = pages_by_report(print_job(zun2prt, env, assets, data, job_data(lists, invoices, how), 'cp932', *words))
            reports = [r for r, _ in pages]
            assert reports == sorted(reports, key=['list', 'invoice'].index) and set(reports) == {'list', 'invoice'}, (how, reports)
            assert sum((rec for r, rec in pages if r == 'list'), []) == list_codes, how
            assert sum((rec for r, rec in pages if r == 'invoice'), []) == invoice_codes, how
        # The page range over the whole job: the list's last page and the
        # invoice's first (and only) page.
        whole = pages_by_report(print_job(zun2prt, env, assets, data, job_data(lists, invoices, ','), 'cp932',
                                          '-grpdelimit', ','))
        first = len(whole) - 1
        ranged = pages_by_report(print_job(zun2prt, env, assets, data, job_data(lists, invoices, ','), 'cp932',
                                           '-grpdelimit', ',', '-r', str(first), '-e', str(first + 1)))
        assert ranged == whole[first - 1:first + 1], (ranged, whole)
        # Paper per report: A4 pages then B5 pages, in the order printed.
        papers = os.path.join(work, 'papers')
        shutil.copytree(assets, papers)
        for name, paper in [('list', 'A4'), ('invoice', 'B5')]:
            with open(os.path.join(papers, name + '.zun'), 'ab') as script:
                script.write(f'[ENVIRONMENT]\nFORMSIZE  {paper}\n'.encode('ascii'))
        with open(data, 'wb') as f:
            f.write(job_data(lists, invoices, ',').encode('cp932'))
        sizes = []
        pdfs = print_report_parts(zun2prt, env, papers, 'list', '-f', data, '-grpdelimit', ',')
        assert len(pdfs) == 1, pdfs  # a paper change starts a page, not another document
        for pdf in pdfs:
            for p in range(1, checked_pages(pdf) + 1):
                info = subprocess.run(['pdfinfo', '-f', str(p), '-l', str(p), pdf], check=True,
                                      capture_output=True).stdout.decode()
                sizes.append(re.search(r'Page +\d+ size: +([\d.]+) x ([\d.]+)', info).groups())
        a4, b5 = ('595.276', '841.89'), ('515.906', '728.504')
        assert sizes == [a4] * (len(whole) - 1) + [b5], sizes
        # A fresh sheet for the invoice after the list's three duplex pages.
        sheets = os.path.join(work, 'sheets')
        shutil.copytree(assets, sheets)
        for name, lines in [('list', '[PRINTER]\nSIDE  Y\n'), ('invoice', '[PRINTER]\nSIDE  Y\n[PRPRINT FLAG]\nPCHANGEFLAG=1\n')]:
            with open(os.path.join(sheets, name + '.zun'), 'ab') as script:
                script.write(lines.encode('ascii'))
        pdfs = print_report_parts(zun2prt, env, sheets, 'list', '-f', data, '-grpdelimit', ',', '-itemprintside', '!REPORT')
        assert len(pdfs) == 1 and checked_pages(pdfs[0]) == len(whole) + 1, pdfs
        blank = subprocess.run(['pdftotext', '-f', str(len(whole)), '-l', str(len(whole)), pdfs[0], '-'], check=True,
                               capture_output=True).stdout.decode()
        assert not blank.strip(), blank
        assert pages_by_report(pdfs[0])[-1][0] == 'invoice'
        # TPAGE-ALL: the invoice's head counts the pages of the whole job.
        totals = os.path.join(work, 'totals')
        shutil.copytree(assets, totals)
        script = os.path.join(totals, 'invoice.zun')
        with open(script, 'rb') as f:
            text = f.read()
        with open(script, 'wb') as f:
            f.write(text.replace(b'TPAGES  STPAGE', b'TPAGES  TPAGE-ALL'))
        pdfs = print_report_parts(zun2prt, env, totals, 'list', '-f', data, '-grpdelimit', ',')
        assert len(pdfs) == 1 and checked_pages(pdfs[0]) == len(whole), pdfs
        head = page_lines(pdfs[0], len(whole))[0]
        assert head == ['請求明細書', '0001', '/', f'{len(whole):04d}'], head
        assert pages_by_report(pdfs[0]) == whole
        # A report name of 65 bytes.
        with open(data, 'wb') as f:
            f.write((lead('x' * 65, ',') + ','.join(lists[0]) + '\n').encode('cp932'))
        failed = subprocess.run([zun2prt, '-assetsdir', assets, '-indatacode', 'sjis', '-grpdelimit', ',', '-f', data,
                                 'list'], env=env, capture_output=True)
        output = (failed.stdout + failed.stderr).decode('utf-8', 'replace')
        assert failed.returncode != 0 and '64バイトを超えています' in output, output
        print(f'multi-form: {len(whole)} pages of two reports, five name markings')
    finally:
        shutil.rmtree(work)


if __name__ == '__main__':
    main()
