#!/usr/bin/python3
"""Prints a report whose detail carries a drawn barcode field with Zun2prt
on the default printer, the PDF file output and the page-description
stream, and judges the pages with outside tools: a QR Code (model 2) field
reads back with zbarimg on every page of every output (pdftoppm for the
PDFs, ghostscript for the stream), each record's text once; so do Code 39,
Code 128, EAN-13, EAN-8, UPC-A, UPC-E, ITF and NW-7 fields whose records
are shorter than the field (the blanks after them are no data), an EAN-13
of 12 digits and a UPC-E of 6 with their check digit added; POSTNET fields
of 5, 9 and 11 digits, which zbarimg does not read, decode from their bars
(tall and short, five a digit with its check digit); a QR Code model 1
field (which no reader here decodes) and a postal customer barcode field
holding a postal code shorter than the field print without error. The form
is made from a description by the fixture generator (formgen.py
--described), the barcode's symbology in the item's attribute word.

Usage: check_barcodes.py ZUN2PRT MAKE_HOME FORMGEN"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

from report_pdf import fresh_home, print_report, run

RECORDS = [f'C{i:05d},QR-RECORD-{i:02d}' for i in range(1, 9)]


def form_description(symbologies):
    """A page of 40 lines: a customer code and, under it, a barcode field
    20 columns wide for each symbology, three lines apart; each record's
    detail takes 12 lines, or 24 for more than two fields."""
    codes = [{'name': f'CODE{k}', 'kind': 0x1E, 'a': 20, 'b': 20, 'key': 16 + 25 * k, 'line': 2 + 3 * k,
              'column': 10, 'w8': symbology} for k, symbology in enumerate(symbologies)]
    record = max(122, 21 + 25 * len(codes))
    height = 12 if len(codes) <= 2 else 24
    return {'edition': 133, 'engine': {
        'header': {'20': ['>H', 40], '22': ['>H', 80], '24': ['>H', record], '28': ['B', 138], '36': ['B', 160]},
        'items': [{'name': 'CUST', 'kind': 0x12, 'a': 6, 'b': 6, 'key': 5, 'line': 0, 'column': 2}] + codes,
        'list': [{'name': 'CUST', 'length': 6, 'detail': True}] +
                [{'name': c['name'], 'length': 20, 'detail': True} for c in codes],
        'groups': [{'name': 'DE', 'members': ['CUST'] + [c['name'] for c in codes], 'bytes': [0, 1, 1, 0, 0, 0],
                    'values': [4, height, 0, 0]}]}}


def make_assets(work, formgen, symbologies, records=RECORDS):
    """A report of the records (a customer code, then a value for each
    field) on the form of the symbologies."""
    assets = os.path.join(work, 'assets-' + '-'.join(map(str, symbologies)))
    os.makedirs(assets)
    description = os.path.join(assets, 'form.json')
    with open(description, 'w') as f:
        json.dump(form_description(symbologies), f)
    run(['/usr/bin/python3', formgen, '--described', description, os.path.join(assets, 'codes.pmd')])
    with open(os.path.join(assets, 'codes.dat'), 'w') as f:
        f.write(''.join(r + '\n' for r in records))
    fields = ''.join(f'CODE{k}\n' for k in range(len(symbologies)))
    with open(os.path.join(assets, 'codes.zun'), 'w') as f:
        f.write('[ENVIRONMENT]\nFIELDTYPE  CSV\nDELIMITER  ,\nOUTPUT-PRT  1\n[DATA FORMAT]\nCUST\n' + fields +
                '[CONTROL]\nDETAIL  DE\n')
    return assets


def outputs(zun2prt, env, assets, dpi=600):
    """The report on each output: (name, page rasters at dpi)."""
    out = os.path.join(env['ZUN_HOME'], 'drive_c', 'out')
    os.makedirs(out, exist_ok=True)
    shutil.copy(os.path.join(env['ZUN_HOME'], 'pdf', 'graf2pdf.ini'), out)
    rasters = os.path.join(out, 'rasters')
    shutil.rmtree(rasters, ignore_errors=True)
    os.makedirs(rasters)
    printed = print_report(zun2prt, env, assets, 'codes')
    run(['pdftoppm', '-r', str(dpi), '-gray', '-png', printed, os.path.join(rasters, 'printer')])
    for stream, ending in ((2, '.pdf'), (1, '.ps')):
        target = os.path.join(out, 'codes' + ending)
        if os.path.exists(target):
            os.remove(target)
        with open(os.path.join(out, f'codes{stream}.env'), 'wb') as f:
            f.write((f'[PRINTER]\r\nPRTNAME     Files\r\nSTREAM      {stream}\r\n'
                     f'STREAMFILE  C:\\out\\codes{ending}\r\nPDFSETTING  C:\\out\\graf2pdf.ini\r\n').encode('ascii'))
        run([zun2prt, '-assetsdir', assets, '-indatacode', 'sjis', '-p', f'C:\\out\\codes{stream}.env', 'codes'],
            env=env)
        if ending == '.pdf':
            run(['pdftoppm', '-r', str(dpi), '-gray', '-png', target, os.path.join(rasters, 'pdffile')])
        else:
            run(['gs', '-q', '-dBATCH', '-dNOPAUSE', '-dSAFER', '-sDEVICE=pnggray', f'-r{dpi}',
                 '-sOutputFile=' + os.path.join(rasters, 'stream-%d.png'), target])
    pages = {}
    for name in sorted(os.listdir(rasters), key=lambda n: (n.split('-')[0], int(re.findall(r'\d+', n)[-1]))):
        pages.setdefault(name.split('-')[0], []).append(os.path.join(rasters, name))
    return pages


def symbols_on(page):
    """What zbarimg reads on a page: (symbology, text) pairs, sorted (the
    reader gives no order)."""
    out = subprocess.run(['zbarimg', '-q', '--xml', '-Supca.enable', '-Scodabar.enable', page],
                         capture_output=True).stdout.decode()
    return sorted(re.findall(r"<symbol type='([^']*)'[^>]*><data><!\[CDATA\[(.*?)\]\]></data>", out, re.S))


def codes_on(page):
    """The QR texts on a page, in sorted order (the blanks after a
    shorter value are no data)."""
    return sorted(text for kind, text in symbols_on(page) if kind == 'QR-Code')


# Linear symbologies: the item's code, zbarimg's name, the two records'
# data, each shorter than the 20-byte field, and what zbarimg reads: an
# EAN-13 of 12 digits and a UPC-E of 6 get their check digit on every
# output (zbarimg gives a UPC-E as its UPC-A).
LINEAR = ((4, 'CODE-39', ['CODE39-A', 'C39 B'], None), (198, 'CODE-128', ['Code128-abc', '00042xyz'], None),
          (3, 'EAN-13', ['490123456789', '9780201379624'], ['4901234567894', '9780201379624']),
          (2, 'EAN-8', ['96385074', '40123455'], None),
          (194, 'UPC-A', ['036000291452', '012345678905'], None), (6, 'I2/5', ['123456', '00012345'], None),
          (1, 'Codabar', ['A1234B', 'C98765D'], None),
          (195, 'UPC-A', ['042100', '0123456'], ['004000002101', '001234000057']))


def dark_rows(png):
    """The page as rows of bytes, 0 where it is dark."""
    width, height = map(int, run(['identify', '-format', '%w %h', png]).stdout.split())
    raw = run(['convert', png, '-colorspace', 'Gray', '-threshold', '50%', '-depth', '8', 'gray:-']).stdout
    return [raw[y * width:(y + 1) * width] for y in range(height)], width


def postnet_on(page):
    """The POSTNET digits that decode from a page's bars right of the
    customer code: each band of ink rows is a symbol (or its digits'
    text), each bar tall or short, five a digit weighted 7 4 2 1 0 (7 and
    4 make 0) between two tall frame bars, the last digit the check that
    makes the sum a multiple of 10."""
    rows, width = dark_rows(page)
    left = width * 9 // 80
    inked = [b'\x00' in row[left:] for row in rows]
    found = []
    y = 0
    while y < len(rows):
        if not inked[y]:
            y += 1
            continue
        top = y
        while y < len(rows) and inked[y]:
            y += 1
        bottom = y - 1
        base = rows[bottom]
        tall = ''
        x = left
        while x < width:
            if base[x]:
                x += 1
                continue
            start = x
            while x < width and not base[x]:
                x += 1
            centre = (start + x) // 2
            up = bottom
            while up > top and not rows[up - 1][centre]:
                up -= 1
            tall += 'T' if up <= top + 2 else 's'
        digits = postnet_digits(tall)
        if digits:
            found.append(digits)
    return sorted(found)


def postnet_digits(tall):
    if len(tall) < 12 or (len(tall) - 2) % 5 or tall[0] != 'T' or tall[-1] != 'T':
        return ''
    digits, total = '', 0
    for i in range(1, len(tall) - 1, 5):
        bars = tall[i:i + 5]
        if bars.count('T') != 2:
            return ''
        value = sum(w for w, b in zip((7, 4, 2, 1, 0), bars) if b == 'T') % 11
        digits += str(value)
        total += value
    return digits[:-1] if total % 10 == 0 else ''


def main():
    zun2prt, make_home, formgen = sys.argv[1:4]
    work = tempfile.mkdtemp(prefix='zun-barcodes-')
    try:
        env = fresh_home(make_home, work)
        expected = [r.split(',')[1] for r in RECORDS]
        pages = outputs(zun2prt, env, make_assets(work, formgen, (217,)))
        assert sorted(pages) == ['pdffile', 'printer', 'stream'], pages
        for output, rasters in pages.items():
            read = [codes_on(page) for page in rasters]
            assert len(rasters) > 1 and all(read), (output, read)
            assert sorted(sum(read, [])) == expected, (output, read)
        # The linear symbols, one field each, read back on every output,
        # each record's value once.
        records = [f'C{i:05d},' + ','.join(data[i - 1] for _, _, data, _ in LINEAR) for i in (1, 2)]
        pages = outputs(zun2prt, env, make_assets(work, formgen, [code for code, _, _, _ in LINEAR], records))
        assert sorted(pages) == ['pdffile', 'printer', 'stream'], pages
        kinds = {kind for _, kind, _, _ in LINEAR}
        expected = sorted((kind, text) for _, kind, data, read in LINEAR for text in read or data)
        for output, rasters in pages.items():
            read = sorted(symbol for page in rasters for symbol in symbols_on(page) if symbol[0] in kinds)
            assert read == expected, (output, read)
        # POSTNET forms 1 to 3 (codes 210 to 212) with 5, 9 and 11 digits,
        # the longer two wider than their field.
        zips = ['12345', '123456789', '55555123401']
        records = [f'C{i:05d},' + ','.join(zips[(i + k) % 3] for k in range(3)) for i in range(3)]
        pages = outputs(zun2prt, env, make_assets(work, formgen, (210, 211, 212), records), dpi=300)
        assert sorted(pages) == ['pdffile', 'printer', 'stream'], pages
        for output, rasters in pages.items():
            read = sorted(sum((postnet_on(page) for page in rasters), []))
            assert read == sorted(zips * 3), (output, read)
        # QR Code model 1 and the postal customer barcode (a postal code
        # shorter than its field) print on every output.
        postal = [f'C{i:05d},{1000000 + i}' for i in range(1, 4)]
        for symbology, records in ((216, RECORDS), (209, postal)):
            assets = make_assets(work, formgen, (symbology,), records)
            assert sorted(outputs(zun2prt, env, assets)) == ['pdffile', 'printer', 'stream'], symbology
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print('barcodes: QR Code, linear and POSTNET symbols read back on every page of every output')


if __name__ == '__main__':
    main()
