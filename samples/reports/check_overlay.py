#!/usr/bin/python3
"""Prints the sample invoice's first page with Zun2prt on the default
printer twice, without and with an overlay beside its form (the report's
.ovd: the sample overlay decode.ovl renamed), and judges the pages' pixels:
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

from report_pdf import fresh_home, print_report, run


def first_page(zun2prt, env, assets, raster):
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
        plain = first_page(zun2prt, env, assets, os.path.join(work, 'plain'))
        shutil.copy(overlay, os.path.join(assets, 'invoice.ovd'))
        overlaid = first_page(zun2prt, env, assets, os.path.join(work, 'overlaid'))
        # The overlay draws within the top left 3 by 3 inches.
        inside = differing(plain, overlaid, '150x150+0+0')
        total = differing(plain, overlaid)
        assert inside > 300, inside
        assert total - inside <= inside // 100, (total, inside)  # anti-aliasing at most
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f'overlay: the report prints its overlay ({inside} pixels of its drawing)')


if __name__ == '__main__':
    main()
