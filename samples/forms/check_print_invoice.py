#!/usr/bin/python3
"""Runs the print_invoice sample in a fresh home and judges its outputs
with outside tools: the printer's PDF and the PDF file output pass qpdf
--check, embed every font (pdffonts), hold the record's texts (pdftotext
-raw) and their code field reads back with zbarimg from a 600-dpi raster
(pdftoppm); the page-description stream converts with ps2pdf without error,
ghostscript's text device returns the same texts and zbarimg reads the code
from ghostscript's 600-dpi raster; the PNG printer's pages pass pngcheck;
the page metafile is one per page, named by the environment, and
emf2svg-conv reads its header with the A4 page's frame.

Usage: check_print_invoice.py PRINT_INVOICE MAKE_HOME"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile


def run(args, check=True, **kw):
    return subprocess.run(args, check=check, capture_output=True, **kw)


CODE = '4912345678904'


def texts_of(text):
    words = ''.join(text.split())
    assert '12345678' in words and '山田商店株式会社' in words, text


def code_of(png):
    out = run(['zbarimg', '-q', png]).stdout.decode()
    assert CODE in out, out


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
            raster = os.path.join(work, name)
            run(['pdftoppm', '-r', '600', '-gray', '-png', '-singlefile', pdf, raster])
            code_of(raster + '.png')
        ps = os.path.join(samples, 'invoice.ps')
        converted = os.path.join(work, 'converted.pdf')
        run(['ps2pdf', ps, converted])
        run(['qpdf', '--check', converted])
        texts_of(run(['gs', '-q', '-dBATCH', '-dNOPAUSE', '-dSAFER', '-sDEVICE=txtwrite', '-sOutputFile=-',
                      ps]).stdout.decode())
        raster = os.path.join(work, 'stream.png')
        run(['gs', '-q', '-dBATCH', '-dNOPAUSE', '-dSAFER', '-sDEVICE=pnggray', '-r600', '-sOutputFile=' + raster, ps])
        code_of(raster)
        run([program, 'png'], env=env)
        pages = sorted(glob.glob(os.path.join(samples, 'png', '*.png')))
        assert pages, 'no PNG page'
        for page in pages:
            run(['pngcheck', page])
        run([program, 'emf'], env=env)
        metafiles = sorted(glob.glob(os.path.join(samples, 'emf', '*.EMF')))
        assert [os.path.basename(m) for m in metafiles] == ['invoice00001.EMF'], metafiles
        dump = run(['emf2svg-conv', '-v', '-i', metafiles[0], '-o', os.devnull], check=False).stdout.decode()
        assert 'rclFrame:       {0,0,21000,29700}' in dump, dump[:800]  # A4 in 0.01 mm
        print('print_invoice: printer PDF, PDF file output, PostScript stream, PNG pages and page metafiles checked')
    finally:
        shutil.rmtree(work)


if __name__ == '__main__':
    main()
