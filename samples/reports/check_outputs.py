#!/usr/bin/python3
"""Prints the sample invoice with Zun2prt and a job title to every output
and judges each with outside tools: the job title is the document's name on
the default printer's PDF, the PDF file output (pdfinfo's Title) and the
page-description stream (its %%Title, and pdfinfo's Title of the PDF
that ps2pdf makes of it), and
the name of the job that a CUPS queue receives from the default printer
(the scheduler's page log, in a private cupsd).

Usage: check_outputs.py ZUN2PRT MAKE_HOME SAMPLE_DIR"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from report_pdf import fresh_home, print_report, run

TITLE = '請求書 2026年'


def pdf_title(pdf):
    info = run(['pdfinfo', pdf]).stdout.decode()
    return next(line.split(':', 1)[1].strip() for line in info.splitlines() if line.startswith('Title:'))


def write_print_file(env, name, lines):
    """A print file in the home's C:\\out; its Windows path."""
    out = os.path.join(env['ZUN_HOME'], 'drive_c', 'out')
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, name), 'wb') as f:
        f.write(('[PRINTER]\r\n' + ''.join(line + '\r\n' for line in lines)).encode('ascii'))
    return 'C:\\out\\' + name


def file_output(zun2prt, env, assets, stream, ending):
    """The report printed to a file output of kind stream; the file."""
    out = os.path.join(env['ZUN_HOME'], 'drive_c', 'out')
    os.makedirs(out, exist_ok=True)
    shutil.copy(os.path.join(env['ZUN_HOME'], 'pdf', 'graf2pdf.ini'), out)
    target = os.path.join(out, 'invoice' + ending)
    if os.path.exists(target):
        os.remove(target)
    settings = write_print_file(env, f'kind{stream}.env', [
        'PRTNAME     Files', f'STREAM      {stream}', f'STREAMFILE  C:\\out\\invoice{ending}',
        'PDFSETTING  C:\\out\\graf2pdf.ini'])
    run([zun2prt, '-title', TITLE, '-assetsdir', assets, '-indatacode', 'sjis', '-p', settings, 'invoice'], env=env)
    return target


class PrivateCups:
    """A cupsd of its own on a socket under work, with one queue whose
    device is a file; the scheduler's page log names each job."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix='zc-', dir='/tmp')  # short: the socket's path must fit
        for sub in ('spool', 'cache', 'state', 'log', 'out', 'bin/backend'):
            os.makedirs(os.path.join(self.root, sub))
        os.chmod(os.path.join(self.root, 'out'), 0o777)
        self.socket = os.path.join(self.root, 'cups.sock')
        with open(os.path.join(self.root, 'cupsd.conf'), 'w') as f:
            f.write(f'Listen {self.socket}\nLogLevel warn\nPageLogFormat "%j %{{job-name}}"\n'
                    '<Location />\n Order allow,deny\n Allow all\n</Location>\n'
                    '<Policy default>\n <Limit All>\n  Order allow,deny\n  Allow all\n </Limit>\n</Policy>\n')
        for sub in ('cgi-bin', 'daemon', 'filter', 'monitor', 'notifier', 'driver'):
            os.symlink('/usr/lib/cups/' + sub, os.path.join(self.root, 'bin', sub))
        backend = os.path.join(self.root, 'bin', 'backend', 'zuncopy')
        with open(backend, 'w') as f:
            f.write('#!/bin/sh\n[ $# -eq 0 ] && { echo \'file zuncopy "Unknown" "Copy"\'; exit 0; }\n'
                    'out="${DEVICE_URI#zuncopy:}"\n'
                    'if [ $# -ge 6 ]; then cat "$6"; else cat; fi > "$out.part" && mv "$out.part" "$out"\n')
        os.chmod(backend, 0o700)
        r = self.root
        with open(os.path.join(r, 'cups-files.conf'), 'w') as f:
            f.write(f'ServerBin {r}/bin\nFileDevice Yes\nServerRoot {r}\nRequestRoot {r}/spool\nCacheDir {r}/cache\n'
                    f'StateDir {r}/state\nTempDir {r}/spool\nErrorLog {r}/log/error_log\n'
                    f'AccessLog {r}/log/access_log\nPageLog {r}/log/page_log\n')
        self.server = subprocess.Popen(['/usr/sbin/cupsd', '-f', '-c', os.path.join(r, 'cupsd.conf'), '-s',
                                        os.path.join(r, 'cups-files.conf')])
        for _ in range(200):
            if os.path.exists(self.socket):
                break
            time.sleep(0.05)
        run(['lpadmin', '-h', self.socket, '-p', 'zunq', '-v', f'zuncopy:{r}/out/job.out', '-E'])

    def job_names(self):
        """The job names of the page log once the device file is written."""
        log = os.path.join(self.root, 'log', 'page_log')
        for _ in range(200):
            if os.path.exists(os.path.join(self.root, 'out', 'job.out')) and os.path.exists(log):
                # The scheduler quotes a line that holds blanks.
                lines = [line.strip('"') for line in open(log, encoding='utf-8').read().splitlines()]
                names = [line.split(' ', 1)[1] for line in lines]
                if names:
                    return names
            time.sleep(0.05)
        return []

    def close(self):
        self.server.send_signal(signal.SIGTERM)
        self.server.wait()
        shutil.rmtree(self.root, ignore_errors=True)


def main():
    zun2prt, make_home, sample_dir = sys.argv[1:4]
    work = tempfile.mkdtemp(prefix='zun-outputs-')
    try:
        env = fresh_home(make_home, work)
        # The default printer's PDF.
        pdf = print_report(zun2prt, env, sample_dir, 'invoice', '-title', TITLE)
        assert pdf_title(pdf) == TITLE, pdf_title(pdf)
        assert os.path.basename(pdf).startswith(TITLE), pdf
        # The PDF file output.
        assert pdf_title(file_output(zun2prt, env, sample_dir, 2, '.pdf')) == TITLE
        # The stream: its PostScript's header names the document (a DSC
        # comment in UTF-8).
        ps = file_output(zun2prt, env, sample_dir, 1, '.ps')
        header = open(ps, 'rb').read().split(b'%%EndComments')[0].decode('utf-8')
        assert '\n%%Title: ' + TITLE + '\n' in header, header
        # A PDF converter takes the title of the set-up's DOCINFO mark, in
        # UTF-16, where the comment's UTF-8 read as single bytes.
        converted = ps[:-3] + '-converted.pdf'
        run(['ps2pdf', ps, converted])
        assert pdf_title(converted) == TITLE, pdf_title(converted)
        # A CUPS queue: the job carries the title as its name.
        cups = PrivateCups()
        try:
            settings = write_print_file(env, 'cups.env', ['PRTNAME     ZUN CUPS'])
            run_cups(zun2prt, env, sample_dir, settings, cups)
        finally:
            cups.close()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print('outputs: the job title names the document on every output')


def run_cups(zun2prt, env, sample_dir, settings, cups):
    import_printer(env, cups)
    run([zun2prt, '-title', TITLE, '-assetsdir', sample_dir, '-indatacode', 'sjis', '-p', settings, 'invoice'],
        env=env)
    names = cups.job_names()
    assert names == [TITLE], names


def import_printer(env, cups):
    """The printer on the private queue in the home's registry store."""
    store = os.path.join(env['ZUN_HOME'], 'registry', 'HKEY_LOCAL_MACHINE.reg')
    key = 'SYSTEM\\\\CurrentControlSet\\\\Control\\\\Print\\\\Printers\\\\ZUN CUPS'
    text = open(store, encoding='utf-8', errors='surrogateescape').read()
    text += (f'\n[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\ZUN CUPS]\n'
             f'"Port"="CUPS:zunq"\n"CUPS Server"="{cups.socket}"\n')
    with open(store, 'w', encoding='utf-8', errors='surrogateescape') as f:
        f.write(text)


if __name__ == '__main__':
    main()
