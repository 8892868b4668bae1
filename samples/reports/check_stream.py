#!/usr/bin/python3
"""Prints the sample invoice with Zun2prt to the PDF file output and to the
page-description stream and judges the stream with outside tools: after
ps2pdf its fonts (pdffonts) are the PDF file output's faces, each with its
text, and pdftotext gives the PDF file output's words page by page.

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
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f'stream: after ps2pdf the stream prints in {", ".join(sorted(found))} as the PDF file output, '
          'and its text extracts')


if __name__ == '__main__':
    main()
