#!/usr/bin/python3
"""Prints the sample invoice's first page with Zun2prt on the default
printer, on the PDF file output and on the page-description stream
(rendered by Ghostscript's png16m device), each without and with an overlay
beside its form (the report's .ovd: the sample overlay decode.ovl
renamed), and judges the pages' pixels:
the run with the overlay succeeds and its page differs from the plain one
in the overlay's drawing (its circle, lines and boxes at the page's top
left), by what ImageMagick's compare counts, and elsewhere in no more than
a few pixels of anti-aliasing.

Usage: check_overlay.py ZUN2PRT MAKE_HOME SAMPLE_DIR OVERLAY"""
import os
import shutil
import subprocess
import sys
import tempfile

from report_pdf import fresh_home, print_report, print_to_file, run


def first_page(zun2prt, env, assets, raster, output):
    """The first page on the output (printer, pdffile or stream); its
    raster."""
    if output == 'stream':
        ps = print_to_file(zun2prt, env, assets, 'invoice', 1, 'page.ps', '-r', '1', '-e', '1')
        run(['gs', '-q', '-dNOPAUSE', '-dBATCH', '-dSAFER', '-sDEVICE=png16m', '-r50', '-dFirstPage=1', '-dLastPage=1',
             '-sOutputFile=' + raster + '.png', ps])
        return raster + '.png'
    if output == 'pdffile':
        out = os.path.join(env['ZUN_HOME'], 'drive_c', 'out')
        os.makedirs(out, exist_ok=True)
        shutil.copy(os.path.join(env['ZUN_HOME'], 'pdf', 'graf2pdf.ini'), out)
        with open(os.path.join(out, 'pdf.env'), 'wb') as f:
            f.write(b'[PRINTER]\r\nPRTNAME     Files\r\nSTREAM      2\r\nSTREAMFILE  C:\\out\\page.pdf\r\n'
                    b'PDFSETTING  C:\\out\\graf2pdf.ini\r\n')
        run([zun2prt, '-assetsdir', assets, '-indatacode', 'sjis', '-r', '1', '-e', '1', '-p', 'C:\\out\\pdf.env',
             'invoice'], env=env)
        pdf = os.path.join(out, 'page.pdf')
    else:
        pdf = print_report(zun2prt, env, assets, 'invoice', '-r', '1', '-e', '1')
    run(['pdftoppm', '-r', '50', '-gray', '-png', '-singlefile', pdf, raster])
    return raster + '.png'


def differing(a, b, region=None):
    """The pixels in which two rasters differ (within region: WxH+X+Y)."""
    crop = ['-crop', region, '+repage'] if region else []
    left, right = a + '.cut.png', b + '.cut.png'
    run(['convert', a, *crop, left])
    run(['convert', b, *crop, right])
    out = subprocess.run(['compare', '-metric', 'AE', '-fuzz', '20%', left, right, 'null:'], capture_output=True)
    return int(float(out.stderr.decode().split()[0]))


def main():
    zun2prt, make_home, sample_dir, overlay = sys.argv[1:5]
    work = tempfile.mkdtemp(prefix='zun-overlay-')
    try:
        env = fresh_home(make_home, work)
        assets = os.path.join(work, 'assets')
        shutil.copytree(sample_dir, assets)
        with_overlay = os.path.join(work, 'with-overlay')
        shutil.copytree(sample_dir, with_overlay)
        shutil.copy(overlay, os.path.join(with_overlay, 'invoice.ovd'))
        found = []
        for output in ('printer', 'pdffile', 'stream'):
            plain = first_page(zun2prt, env, assets, os.path.join(work, output + '-plain'), output)
            overlaid = first_page(zun2prt, env, with_overlay, os.path.join(work, output + '-overlaid'), output)
            # The overlay draws within the top left 3 by 3 inches.
            inside = differing(plain, overlaid, '150x150+0+0')
            total = differing(plain, overlaid)
            assert inside > 300, (output, inside)
            assert total - inside <= inside // 100, (output, total, inside)  # anti-aliasing at most
            found.append(f'{output} {inside}')
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print('overlay: the report prints its overlay (pixels of its drawing: ' + ', '.join(found) + ')')


if __name__ == '__main__':
    main()
