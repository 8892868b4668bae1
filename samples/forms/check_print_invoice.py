#!/usr/bin/python3
"""Runs the print_invoice sample in a fresh home and judges its three
outputs with outside tools: the printer's PDF and the PDF file output pass
qpdf --check, embed every font (pdffonts) and hold the records' texts
(pdftotext -raw); the page-description stream converts with ps2pdf
without error and ghostscript's text device returns the same texts.

Usage: check_print_invoice.py PRINT_INVOICE MAKE_HOME"""
import os
import shutil
import subprocess
import sys
import tempfile


def run(args, **kw):
    return subprocess.run(args, check=True, capture_output=True, **kw)


def texts_of(text):
    words = ''.join(text.split())
    assert '12345678' in words and 'ACMETRADING' in words, text


def main():
    program, make_home = sys.argv[1:3]
    work = tempfile.mkdtemp(prefix='zun-print-invoice-')
    try:
        env = dict(os.environ, ZUN_HOME=os.path.join(work, 'home'))
        run([make_home], env=env)
        run([program], env=env)
        samples = os.path.join(env['ZUN_HOME'], 'drive_c', 'samples')
        for name in ('invoice.pdf', 'invoice-file.pdf'):
            pdf = os.path.join(samples, name)
            run(['qpdf', '--check', pdf])
            fonts = run(['pdffonts', pdf]).stdout.decode().splitlines()[2:]
            assert fonts and all(line.split()[-5] == 'yes' for line in fonts), (name, fonts)
            texts_of(run(['pdftotext', '-raw', pdf, '-']).stdout.decode())
        ps = os.path.join(samples, 'invoice.ps')
        converted = os.path.join(work, 'converted.pdf')
        run(['ps2pdf', ps, converted])
        run(['qpdf', '--check', converted])
        texts_of(run(['gs', '-q', '-dBATCH', '-dNOPAUSE', '-dSAFER', '-sDEVICE=txtwrite', '-sOutputFile=-',
                      ps]).stdout.decode())
        print('print_invoice: printer PDF, PDF file output and PostScript stream checked')
    finally:
        shutil.rmtree(work)


if __name__ == '__main__':
    main()
