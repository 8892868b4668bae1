#!/usr/bin/python3
"""Reports of totals printed by Zun2prt to PDF, their figures judged by
pdftotext -layout against what Python's decimal module computes from the
same CSV records. Each report is a summary form made by the fixture form
generator from a description built here, a script and a CP932 CSV file:

  products  a SUM of a MUL, and a SUM of a MUL of a SUM (computed items
            whose operands are computed items), per customer;
  extremes  MAX and MIN over negative and equal values, per region and per
            customer (two break levels);
  headsum   BSUM in a control head: the customer's total above its lines;
  nodelim   DELIMITER NONE on a CSV file: message 88, a non-zero exit code
            and no PDF.

Usage: check_totals.py ZUN2PRT MAKE_HOME FORMGEN CASE"""
import decimal
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', '..', '..',
                                'samples', 'reports'))
from report_pdf import checked_pages, fresh_home, page_lines, print_report_parts  # noqa: E402

KIND_NUMBER, KIND_TEXT = 0x11, 0x12
PREFIX = 5  # the attribute area before every field


def field(name, kind, length, column, **extra):
    return dict(name=name, kind=kind, length=length, column=column, extra=extra)


def group(name, members, line, attr1=1, attr2=0, attr3=1):
    """A partition one line high: attr1 the lines before it (0x80: at its
    fixed line), attr2 the lines after it."""
    return {'name': name, 'members': members, 'bytes': [0, attr3, attr1, attr2, 0, 0], 'values': [line, 1, 0, 0]}


def describe(fields, groups, lines):
    """The description of a summary form (kind 0xA0) of one-line
    partitions, each field behind its attribute area."""
    page_parts(fields, groups, lines)
    items, listed, key = [], [], PREFIX
    for f in fields:
        items.append(dict(name=f['name'], kind=f['kind'], a=f['length'], b=f['length'], key=key, line=0,
                          column=f['column'], **f['extra']))
        listed.append({'name': f['name'], 'length': f['length'], 'detail': True})
        key += f['length'] + PREFIX
    header = {'20': ['>H', lines], '22': ['>H', 80], '24': ['>H', key - PREFIX], '28': ['B', 138],
              '36': ['B', 160], '436': ['B', 2], '912': ['B', 5]}
    return {'edition': 138, 'engine': {'header': header, 'items': items, 'list': listed, 'groups': groups}}


def page_parts(fields, groups, lines):
    """A page head with the page number, and an empty page foot on the
    page's second last line, where the details end."""
    fields.insert(0, field('PAGENO', KIND_TEXT, 4, 70))
    groups.insert(0, group('PH', ['PAGENO'], 1, attr1=0x80, attr2=1, attr3=0))
    groups.append(group('PF', [], lines - 2, attr1=0x80, attr3=0))


class Report:
    def __init__(self, work, env, zun2prt, formgen, name):
        self.assets = os.path.join(work, name)
        os.makedirs(self.assets)
        self.env, self.zun2prt, self.formgen, self.name = env, zun2prt, formgen, name

    def write(self, description, script, records):
        described = os.path.join(self.assets, self.name + '.json')
        with open(described, 'w') as f:
            json.dump(description, f)
        subprocess.run(['/usr/bin/python3', self.formgen, '--described', described,
                        os.path.join(self.assets, self.name + '.pmd')], check=True, capture_output=True)
        with open(os.path.join(self.assets, self.name + '.zun'), 'wb') as f:
            f.write(script.encode('cp932'))
        with open(os.path.join(self.assets, self.name + '.dat'), 'wb') as f:
            f.write(''.join(','.join(str(v) for v in r) + '\n' for r in records).encode('cp932'))

    def lines(self):
        """The words of every line of every page, the page heads left out."""
        pdfs = print_report_parts(self.zun2prt, self.env, self.assets, self.name)
        assert len(pdfs) == 1, pdfs
        pages = checked_pages(pdfs[0])
        out = []
        for page in range(1, pages + 1):
            lines = page_lines(pdfs[0], page)
            assert lines[0] == [f'{page:04d}'], (page, lines[0])
            out += lines[1:]
        return out, pages


def script(items, control, delimiter=','):
    return (f'[ENVIRONMENT]\nFIELDTYPE   CSV\nDELIMITER   {delimiter}\nOUTPUT-PRT  1\n[DATA FORMAT]\n' + items +
            'PAGENO  SPAGE\n[CONTROL]\nPAGE-HEAD\n' + control + 'PAGE-FOOT\n')


def digits(value, length):
    """A field of length digits as the report shows it: zero-padded. The
    generated forms' numeric fields print no sign: where a value is
    negative its digits are judged, and the records are chosen so that a
    wrong sign gives other digits."""
    return f'{abs(int(value)):0{length}d}'[-length:]


def groups_of(records, key):
    out = []
    for r in records:
        if not out or out[-1][0] != key(r):
            out.append((key(r), []))
        out[-1][1].append(r)
    return out


def check_products(report):
    """AMT MUL(QTY, PRICE) on every line; per customer TOTAL SUM(AMT),
    and the chain RUN SUM(QTY), RV MUL(RUN, PRICE), CHAIN SUM(RV)."""
    fields = [field('CUST', KIND_TEXT, 5, 2), field('QTY', KIND_NUMBER, 3, 10), field('PRICE', KIND_NUMBER, 4, 16),
              field('AMT', KIND_NUMBER, 7, 24), field('RV', KIND_NUMBER, 8, 34),
              field('TOTAL', KIND_NUMBER, 9, 24), field('RUN', KIND_NUMBER, 5, 44), field('CHAIN', KIND_NUMBER, 10, 52)]
    groups = [group('DE', ['CUST', 'QTY', 'PRICE', 'AMT', 'RV'], 4),
              group('TF', ['TOTAL', 'RUN', 'CHAIN'], 5, attr2=1)]
    items = 'CUST  BREAK-1\nQTY\nPRICE\nAMT  MUL(QTY,PRICE)\nRV  MUL(RUN,PRICE)\nTOTAL  SUM(AMT)\nRUN  SUM(QTY)\n' \
            'CHAIN  SUM(RV)\n'
    control = 'DETAIL  DE\nCOMPUTE AMT\nCOMPUTE TOTAL\nCOMPUTE RUN\nCOMPUTE RV\nCOMPUTE CHAIN\nCNTL-FOOT  CUST  TF\n'
    records = [('C0001', 12, 250), ('C0001', 7, 1999), ('C0001', 30, 5), ('C0002', 1, 9999), ('C0003', 5, 40),
               ('C0003', 5, 40), ('C0003', 999, 123)]
    report.write(describe(fields, groups, 40), script(items, control), records)
    expected = []
    for cust, rows in groups_of(records, lambda r: r[0]):
        run = total = chain = decimal.Decimal(0)
        for _, qty, price in rows:
            amount = decimal.Decimal(qty) * decimal.Decimal(price)
            run += qty
            rv = run * price
            total += amount
            chain += rv
            expected.append([cust, digits(qty, 3), digits(price, 4), digits(amount, 7), digits(rv, 8)])
        expected.append([digits(total, 9), digits(run, 5), digits(chain, 10)])
    got, _ = report.lines()
    assert got == expected, (got, expected)
    return f'{len(records)} records, {len(expected) - len(records)} customer totals'


def check_extremes(report):
    """MAX and MIN of a value per region (break level 1) and per customer
    within it (level 2), over negative and equal values."""
    fields = [field('REGION', KIND_TEXT, 2, 2), field('CUST', KIND_TEXT, 5, 6), field('VAL', KIND_NUMBER, 4, 14),
              field('MX1', KIND_NUMBER, 4, 22), field('MN1', KIND_NUMBER, 4, 30),
              field('MX2', KIND_NUMBER, 4, 40), field('MN2', KIND_NUMBER, 4, 48)]
    groups = [group('DE', ['REGION', 'CUST', 'VAL'], 4), group('F1', ['MX1', 'MN1'], 5),
              group('F2', ['MX2', 'MN2'], 6, attr2=1)]
    items = 'REGION  BREAK-1\nCUST  BREAK-2\nVAL\nMX1  MAX(VAL)\nMN1  MIN(VAL)\nMX2  MAX(VAL)\nMN2  MIN(VAL)\n'
    control = ('DETAIL  DE\nCOMPUTE MX1\nCOMPUTE MN1\nCOMPUTE MX2\nCOMPUTE MN2\nCNTL-FOOT  CUST  F1\n'
               'CNTL-FOOT  REGION  F2\n')
    records = [('E', 'C0001', -5), ('E', 'C0001', -3), ('E', 'C0001', -7), ('E', 'C0002', 2), ('E', 'C0002', 2),
               ('W', 'C0003', 0), ('W', 'C0003', -1), ('W', 'C0004', -20), ('W', 'C0004', 15), ('W', 'C0005', 4)]
    report.write(describe(fields, groups, 40), script(items, control), records)
    expected = []
    regions = groups_of(records, lambda r: r[0])
    for region, in_region in regions:
        custs = groups_of(in_region, lambda r: r[1])
        for cust, rows in custs:
            values = [decimal.Decimal(r[2]) for r in rows]
            expected += [[region, cust, digits(v, 4)] for v in values]
            expected.append([digits(max(values), 4), digits(min(values), 4)])
        values = [decimal.Decimal(r[2]) for r in in_region]
        expected.append([digits(max(values), 4), digits(min(values), 4)])
    got, _ = report.lines()
    assert got == expected, (got, expected)
    return f'{len(records)} records in {len(regions)} regions'


def check_headsum(report):
    """A customer head that shows GSUM BSUM-1(AMT), the customer's total
    before its lines, and the same total in its foot."""
    fields = [field('CUST', KIND_TEXT, 5, 2), field('AMT', KIND_NUMBER, 6, 10), field('GSUM', KIND_NUMBER, 8, 20),
              field('TOTAL', KIND_NUMBER, 8, 30)]
    groups = [group('CH', ['GSUM'], 4), group('DE', ['CUST', 'AMT'], 5), group('TF', ['TOTAL'], 6, attr2=1)]
    items = 'CUST  BREAK-1\nAMT\nGSUM  BSUM-1(AMT)\nTOTAL  SUM(AMT)\n'
    control = 'CNTL-HEAD  CUST  CH\nDETAIL  DE\nCOMPUTE GSUM\nCOMPUTE TOTAL\nCNTL-FOOT  CUST  TF\n'
    records = [('C0001', 100), ('C0001', 250), ('C0002', 7), ('C0003', 999999), ('C0003', 1), ('C0003', 30)]
    report.write(describe(fields, groups, 40), script(items, control), records)
    expected = []
    for cust, rows in groups_of(records, lambda r: r[0]):
        total = sum(decimal.Decimal(r[1]) for r in rows)
        expected.append([digits(total, 8)])
        expected += [[cust, digits(r[1], 6)] for r in rows]
        expected.append([digits(total, 8)])
    got, _ = report.lines()
    assert got == expected, (got, expected)
    return f'{len(records)} records, {(len(expected) - len(records)) // 2} customers with their sum in the head'


def check_nodelim(report):
    """DELIMITER NONE on CSV records: message 88, exit code 1, no PDF."""
    fields = [field('CUST', KIND_TEXT, 5, 2), field('AMT', KIND_NUMBER, 6, 10)]
    groups = [group('DE', ['CUST', 'AMT'], 4)]
    report.write(describe(fields, groups, 40), script('CUST\nAMT\n', 'DETAIL  DE\n', delimiter='NONE'),
                 [('C0001', 100), ('C0002', 250)])
    out = os.path.join(report.env['ZUN_HOME'], 'drive_c', 'windows', 'temp')
    before = set(os.listdir(out))
    run = subprocess.run([report.zun2prt, '-assetsdir', report.assets, '-indatacode', 'sjis', report.name],
                         env=report.env, capture_output=True)
    assert run.returncode != 0, run
    text = run.stderr.decode('utf-8', 'replace')
    assert '区切り文字なし(NONE)' in text and '(BLANK)は指定できません' in text, text
    assert not [n for n in set(os.listdir(out)) - before if n.endswith('.pdf')], os.listdir(out)
    return f'exit code {run.returncode}, no PDF'


def main():
    zun2prt, make_home, formgen, case = sys.argv[1:5]
    work = tempfile.mkdtemp(prefix='zun-totals-')
    try:
        env = fresh_home(make_home, work)
        report = Report(work, env, zun2prt, formgen, case)
        print(f'{case}: ' + globals()['check_' + case](report))
    except subprocess.CalledProcessError as e:
        sys.exit(f'{case}: {e.cmd} gave {e.returncode}: ' + e.stderr.decode('utf-8', 'replace'))
    finally:
        shutil.rmtree(work)


if __name__ == '__main__':
    main()
