"""What the sample reports' checks share: a run of Zun2prt in a fresh home
and the outside tools' verdict on the PDF it made."""
import glob
import os
import re
import shutil
import subprocess


def run(args, **kw):
    return subprocess.run(args, check=True, capture_output=True, **kw)


def fresh_home(make_home, work):
    """A new ZUN_HOME under work and the environment that names it."""
    env = dict(os.environ, ZUN_HOME=os.path.join(work, 'home'))
    run([make_home], env=env)
    return env


def print_report_parts(zun2prt, env, assets, report, *words, code='sjis'):
    """Prints the report of the assets folder; the PDFs that the default
    printer wrote into the home's temporary folder, in the order written
    (a taken name gets -2, -3 ...)."""
    out = os.path.join(env['ZUN_HOME'], 'drive_c', 'windows', 'temp')
    for old in glob.glob(os.path.join(out, '*.pdf')):
        os.remove(old)
    run([zun2prt, '-assetsdir', assets, '-indatacode', code, *words, report], env=env)
    return sorted(glob.glob(os.path.join(out, '*.pdf')), key=os.path.getmtime)


def print_report(zun2prt, env, assets, report, *words):
    """Prints the report of the assets folder; the one PDF it made."""
    pdfs = print_report_parts(zun2prt, env, assets, report, *words)
    assert len(pdfs) == 1, pdfs
    return pdfs[0]


def print_to_pdf_file(zun2prt, env, assets, report, code='sjis'):
    """Prints the report to the PDF file output (a print file naming it,
    given with -p); the PDF it wrote."""
    out = os.path.join(env['ZUN_HOME'], 'drive_c', 'out')
    os.makedirs(out, exist_ok=True)
    pdf = os.path.join(out, report + '-' + code + '.pdf')
    if os.path.exists(pdf):
        os.remove(pdf)
    shutil.copy(os.path.join(env['ZUN_HOME'], 'pdf', 'graf2pdf.ini'), out)
    with open(os.path.join(out, 'pdf-file.env'), 'wb') as f:
        f.write(('[PRINTER]\r\nPRTNAME     Files\r\nSTREAM      2\r\n'
                 f'STREAMFILE  C:\\out\\{report}-{code}.pdf\r\nPDFSETTING  C:\\out\\graf2pdf.ini\r\n').encode('ascii'))
    run([zun2prt, '-assetsdir', assets, '-indatacode', code, '-p', 'C:\\out\\pdf-file.env', report], env=env)
    return pdf


def page_words(pdf, page):
    """Each word of a page as pdftotext -bbox finds it: (x, y, text)."""
    bbox = run(['pdftotext', '-bbox', '-f', str(page), '-l', str(page), pdf, '-']).stdout.decode()
    return [(float(x), float(y), w) for x, y, w in
            re.findall(r'<word xMin="([0-9.]+)" yMin="([0-9.]+)"[^>]*>([^<]*)</word>', bbox)]


def checked_pages(pdf):
    """qpdf finds no error and every font is embedded; the page count."""
    run(['qpdf', '--check', pdf])
    fonts = run(['pdffonts', pdf]).stdout.decode().splitlines()[2:]
    assert fonts and all(line.split()[-5] == 'yes' for line in fonts), fonts
    info = run(['pdfinfo', pdf]).stdout.decode()
    return int(next(line.split()[-1] for line in info.splitlines() if line.startswith('Pages:')))


def page_lines(pdf, page):
    """The words of each line of a page, as pdftotext -layout gives them."""
    text = run(['pdftotext', '-layout', '-f', str(page), '-l', str(page), pdf, '-']).stdout.decode()
    return [line.split() for line in text.splitlines() if line.strip()]


def page_pixels(pdf, page, dpi=72):
    """The page as pdftoppm renders it in grey: width, height and rows of
    pixel values (0 black, 255 white); at 72 dpi a pixel is a point."""
    data = run(['pdftoppm', '-gray', '-r', str(dpi), '-f', str(page), '-l', str(page), pdf]).stdout
    # A binary PGM: "P5", width, height, the maximum value, then the pixels.
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    assert fields[0] == b'P5', fields[0]
    width, height = int(fields[1]), int(fields[2])
    pixels = data[at + 1:]
    return width, height, [pixels[y * width:(y + 1) * width] for y in range(height)]


def ruled_rows(pdf, page, share=0.5, dpi=72):
    """The rows of the page (in pixels from the top) that a ruled line
    crosses: rows dark over at least `share` of the page's width, a run of
    such rows counted once, at its middle."""
    width, _, rows = page_pixels(pdf, page, dpi)
    dark = [y for y, row in enumerate(rows) if sum(1 for v in row if v < 160) >= share * width]
    runs = []
    for y in dark:
        if runs and y == runs[-1][-1] + 1:
            runs[-1].append(y)
        else:
            runs.append([y])
    return [(r[0] + r[-1]) / 2 for r in runs]


def print_to_file(zun2prt, env, assets, report, stream, name, *words, settings=()):
    """Prints the report to a file output of the print environment's kind
    stream (1 the page-description stream, 2 PDF) named C:\\out\\name,
    with the sample PDF settings and the print environment's further
    settings lines; the file's path."""
    out = os.path.join(env['ZUN_HOME'], 'drive_c', 'out')
    os.makedirs(out, exist_ok=True)
    shutil.copy(os.path.join(env['ZUN_HOME'], 'pdf', 'graf2pdf.ini'), out)
    target = os.path.join(out, name)
    if os.path.exists(target):
        os.remove(target)
    with open(os.path.join(out, f'kind{stream}.env'), 'wb') as f:
        f.write(f'[PRINTER]\r\nPRTNAME     Files\r\nSTREAM      {stream}\r\nSTREAMFILE  C:\\out\\{name}\r\n'
                'PDFSETTING  C:\\out\\graf2pdf.ini\r\n'.encode('ascii') +
                ''.join(line + '\r\n' for line in settings).encode('ascii'))
    run([zun2prt, '-assetsdir', assets, '-indatacode', 'sjis', *words, '-p', f'C:\\out\\kind{stream}.env', report],
        env=env)
    return target
