#!/usr/bin/python3
"""Prints the sample invoice with Zun2prt to the PDF file output and to the
page-description stream and judges the stream with outside tools: after
ps2pdf its fonts (pdffonts) are the PDF file output's faces, each with its
text, and pdftotext gives the PDF file output's words page by page; with
the print environment's 2-up setting (NUP 1) Ghostscript renders its pages
two a sheet, on the paper turned, each half holding a page's ink.

Usage: check_stream.py ZUN2PRT MAKE_HOME SAMPLE_DIR"""
import os
import shutil
import sys
import tempfile

from report_pdf import fresh_home, print_to_file, run


def faces(pdf):
    """The faces of the PDF's fonts (subset tags taken off), and whether
    every font carries its text (pdffonts' uni column) and is no Type 3."""
    lines = run(['pdffonts', pdf]).stdout.decode().splitlines()[2:]
    names = {line.split()[0].split('+')[-1] for line in lines}
    whole = all(line.split()[-3] == 'yes' and 'Type 3' not in line for line in lines)
    return names, whole


def words(pdf):
    text = run(['pdftotext', pdf, '-']).stdout.decode()
    return [page.split() for page in text.split('\f')]


def ink(png, region):
    """The dark pixels of a region (WxH+X+Y) of a raster."""
    out = run(['convert', png, '-crop', region, '+repage', '-colorspace', 'Gray', '-threshold', '50%', '-negate',
               '-format', '%[fx:mean*w*h]', 'info:']).stdout.decode()
    return round(float(out))


def two_up_sheets(zun2prt, env, sample_dir, work):
    """The 2-up stream's sheets as Ghostscript renders them (40 dpi): each
    a landscape A4 sheet whose two halves hold ink; the rasters."""
    ps = print_to_file(zun2prt, env, sample_dir, 'invoice', 1, 'two-up.ps', settings=['NUP         1'])
    pattern = os.path.join(work, 'sheet-%d.png')
    run(['gs', '-q', '-dNOPAUSE', '-dBATCH', '-dSAFER', '-sDEVICE=png16m', '-r40', '-sOutputFile=' + pattern, ps])
    sheets = sorted(f for f in os.listdir(work) if f.startswith('sheet-'))
    for name in sheets:
        png = os.path.join(work, name)
        width, height = map(int, run(['identify', '-format', '%w %h', png]).stdout.split())
        assert (width, height) == (468, 331), (name, width, height)  # 842 x 595 points
        assert ink(png, f'234x331+0+0') > 200 and ink(png, f'234x331+234+0') > 200, name
    return sheets


def main():
    zun2prt, make_home, sample_dir = sys.argv[1:4]
    work = tempfile.mkdtemp(prefix='zun-stream-')
    try:
        env = fresh_home(make_home, work)
        pdf = print_to_file(zun2prt, env, sample_dir, 'invoice', 2, 'invoice.pdf')
        ps = print_to_file(zun2prt, env, sample_dir, 'invoice', 1, 'invoice.ps')
        converted = os.path.join(work, 'stream.pdf')
        run(['ps2pdf', ps, converted])
        expected, _ = faces(pdf)
        found, whole = faces(converted)
        assert found == expected and whole, (found, expected, run(['pdffonts', converted]).stdout.decode())
        assert words(converted) == words(pdf), (words(converted)[0][:40], words(pdf)[0][:40])
        sheets = two_up_sheets(zun2prt, env, sample_dir, work)
        pages = len([p for p in words(pdf) if p])
        assert len(sheets) == (pages + 1) // 2, (len(sheets), pages)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f'stream: after ps2pdf the stream prints in {", ".join(sorted(found))} as the PDF file output, '
          f'and its text extracts; 2-up: {len(sheets)} sheet(s) of two pages')


if __name__ == '__main__':
    main()
