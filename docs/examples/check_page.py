#!/usr/bin/python3
"""Checks that a docs page shows what its example files hold and what the
program prints from them.

The page marks its blocks with HTML comments, which a reader of the page
does not see:

  <!-- file: DIR/NAME -->     the fenced block after it is the whole of
                              docs/examples/DIR/NAME
  <!-- run: DIR REPORT WORDS... [gives OUTPUT] -->
                              the fenced block after it is what pdftotext
                              -layout reads from the PDF that Zun2prt
                              prints from the report REPORT of DIR (the
                              folder copied into C:\\work of a fresh home;
                              a form described by REPORT.json is made by
                              the form generator first) on the default
                              printer; WORDS are Zun2prt's further words.
                              With OUTPUT (a path under C:\\work): the
                              text of that PDF, of that PostScript file
                              (through ps2pdf), or for a folder the names
                              of the page files made in it, the time in a
                              name as YYYYMMDD-HHMMSS (PNG files must pass
                              pngcheck, metafiles carry the EMF signature)
  <!-- barcodes: DIR REPORT WORDS... -->
                              the block is what zbarimg reads on the pages
                              of the PDF (600 dpi), a line a symbol, sorted
  <!-- refused: DIR REPORT WORDS... -->
                              Zun2prt exits 1 and the block is what it
                              writes on standard error
  <!-- registry: DIR/FILE.reg -->
                              the block is the file, whose keys are added
                              to the home's HKEY_LOCAL_MACHINE.reg
  <!-- database: DIR/FILE.sql -->
                              the runs after it may name {database}: the
                              name of a private PostgreSQL server (user
                              zun, its password in ZUN_DB_PASSWORD) into
                              which FILE.sql was loaded

Every file and every run of the page is checked; a page without any is
refused, so that a changed mark cannot make the check empty.

Usage: check_page.py PAGE EXAMPLES ZUN2PRT MAKE_HOME FORMGEN"""
import difflib
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'samples', 'reports'))
from report_pdf import fresh_home, print_report, run  # noqa: E402

# A mark and the fenced block after it (a database mark has none).
MARK = re.compile(r'<!-- (file|registry|run|barcodes|refused|database): ([^>]*?) -->\n+'
                  r'(?:```[a-z]*\n(.*?)^```\n)?', re.S | re.M)


def normalised(text):
    """Lines without trailing blanks or form feeds, no blank lines at the end."""
    lines = [line.rstrip() for line in text.replace('\f', '\n').splitlines()]
    while lines and not lines[-1]:
        lines.pop()
    return lines


def same(what, shown, made):
    if normalised(shown) != normalised(made):
        diff = '\n'.join(difflib.unified_diff(normalised(shown), normalised(made), 'page', what, lineterm=''))
        raise AssertionError(f'{what} differs from the page:\n{diff}')


def home_path(env, windows):
    """The Linux path of a C: path of the home."""
    assert windows.startswith('C:\\'), windows
    return os.path.join(env['ZUN_HOME'], 'drive_c', *windows[3:].split('\\'))


def prepared(env, formgen, examples, folder):
    """The example folder copied into the home's C:\\work, its forms made."""
    work = os.path.join(env['ZUN_HOME'], 'drive_c', 'work')
    shutil.rmtree(work, ignore_errors=True)
    shutil.copytree(os.path.join(examples, folder), work)
    for description in (f for f in os.listdir(work) if f.endswith('.json')):
        form = os.path.join(work, description[:-5] + '.pmd')
        run(['/usr/bin/python3', formgen, '--described', os.path.join(work, description), form])
    return work


def pdf_text(pdf):
    return run(['pdftotext', '-layout', pdf, '-']).stdout.decode()


def output_text(env, output):
    """What the page shows of an output the run wrote."""
    path = home_path(env, output)
    if path.endswith('.pdf'):
        return pdf_text(path)
    if path.endswith('.ps'):
        pdf = path + '.pdf'
        run(['ps2pdf', path, pdf])
        return pdf_text(pdf)
    names = sorted(n for n in os.listdir(path) if n.lower().endswith(('.png', '.emf')))
    for name in names:
        if name.lower().endswith('.png'):
            run(['pngcheck', os.path.join(path, name)])
        else:
            with open(os.path.join(path, name), 'rb') as f:
                assert f.read(44)[40:44] == b' EMF', name
    return '\n'.join(re.sub(r'-\d{8}-\d{6}-', '-YYYYMMDD-HHMMSS-', n) for n in names)


def printed_text(zun2prt, env, formgen, examples, what):
    """The text of what the run of a mark printed."""
    words, _, output = what.partition(' gives ')
    folder, report, *words = words.split()
    work = prepared(env, formgen, examples, folder)
    if not output:
        return pdf_text(print_report(zun2prt, env, work, report, *words))
    run([zun2prt, '-assetsdir', work, '-indatacode', 'sjis', *words, report], env=env)
    return output_text(env, output.strip())


def barcodes(zun2prt, env, formgen, examples, what):
    """The symbols zbarimg reads on the printed pages: "type:data" lines."""
    folder, report, *words = what.split()
    pdf = print_report(zun2prt, env, prepared(env, formgen, examples, folder), report, *words)
    pages = os.path.join(os.path.dirname(pdf), 'pages')
    shutil.rmtree(pages, ignore_errors=True)
    os.makedirs(pages)
    run(['pdftoppm', '-r', '600', '-gray', '-png', pdf, os.path.join(pages, 'page')])
    read = subprocess.run(['zbarimg', '-q', *sorted(glob.glob(os.path.join(pages, '*.png')))], capture_output=True)
    return '\n'.join(sorted(read.stdout.decode().splitlines()))


def refusal(zun2prt, env, formgen, examples, what):
    """What Zun2prt writes on standard error when it refuses the run."""
    folder, report, *words = what.split()
    work = prepared(env, formgen, examples, folder)
    done = subprocess.run([zun2prt, '-assetsdir', work, '-indatacode', 'sjis', *words, report], env=env,
                          capture_output=True)
    assert done.returncode == 1, done
    return done.stderr.decode()


class PrivateDatabase:
    """A PostgreSQL server of its own: initdb into a temporary folder, the
    server on a socket there only, password login for the user zun;
    stopped and removed by close(), or by a watcher once this process has
    gone."""

    PASSWORD = 'zun-docs-pw'

    def __init__(self):
        majors = sorted(glob.glob('/usr/lib/postgresql/*/bin/initdb'), key=lambda p: int(p.split('/')[4]))
        assert majors, 'initdb not found (package postgresql)'
        self.bin = os.path.dirname(majors[-1])
        self.dir = tempfile.mkdtemp(prefix='zun_pg_', dir='/tmp')
        self.owner = ['runuser', '-u', 'postgres', '--'] if os.geteuid() == 0 else []
        if os.geteuid() == 0:
            shutil.chown(self.dir, 'postgres')
        self.started = False
        password = os.path.join(self.dir, 'password')
        with open(password, 'w') as f:
            f.write(self.PASSWORD + '\n')
        if os.geteuid() == 0:
            shutil.chown(password, 'postgres')
        run(self.owner + [self.bin + '/initdb', '-N', '-D', self.dir + '/data', '-U', 'zun',
                          '--auth=scram-sha-256', '--pwfile=' + password, '-E', 'UTF8', '--locale=C'])
        run(self.owner + [self.bin + '/pg_ctl', '-D', self.dir + '/data', '-l', self.dir + '/server.log', '-w',
                          '-o', f'-k {self.dir} -p 5432 -c listen_addresses= -c fsync=off', 'start'])
        self.started = True
        self.name = f'postgresql:///postgres?host={self.dir}&port=5432'
        self.watch_owner()

    def watch_owner(self):
        """Stops the server and removes its folder within a second of this
        process's end when it ends without close() (killed by a time-out)."""
        stop = ' '.join(self.owner + [self.bin + '/pg_ctl', '-D', self.dir + '/data', '-m', 'immediate', '-w', 'stop'])
        watcher = (f'while kill -0 {os.getpid()} 2>/dev/null; do sleep 1; done; '
                   f'if [ -d {self.dir}/data ]; then {stop}; rm -rf {self.dir}; fi')
        subprocess.Popen(['sh', '-c', watcher], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL, start_new_session=True)

    def load(self, sql):
        run(['psql', '-X', '-q', '-v', 'ON_ERROR_STOP=1', self.name + '&user=zun', '-f', sql],
            env=dict(os.environ, PGPASSWORD=self.PASSWORD))

    def close(self):
        if self.started:
            run(self.owner + [self.bin + '/pg_ctl', '-D', self.dir + '/data', '-m', 'fast', '-w', 'stop'])
        shutil.rmtree(self.dir, ignore_errors=True)


def main():
    page, examples, zun2prt, make_home, formgen = sys.argv[1:6]
    text = open(page, encoding='utf-8').read()
    marks = MARK.findall(text)
    assert any(kind == 'file' for kind, _, _ in marks) and any(kind == 'run' for kind, _, _ in marks), page
    for kind, what, block in marks:
        if kind in ('file', 'registry'):
            with open(os.path.join(examples, what), encoding='utf-8') as f:
                same(what, block, f.read())
    work = tempfile.mkdtemp(prefix='zun-docs-')
    database = None
    try:
        env = fresh_home(make_home, work)
        for kind, what, block in marks:
            if kind == 'registry':
                with open(os.path.join(examples, what), encoding='utf-8') as f, \
                        open(os.path.join(env['ZUN_HOME'], 'registry', 'HKEY_LOCAL_MACHINE.reg'), 'a') as reg:
                    reg.write('\n' + f.read())
            elif kind == 'database':
                database = database or PrivateDatabase()
                database.load(os.path.join(examples, what))
                env.update(ZUN_DB_PASSWORD=database.PASSWORD)
            elif kind in ('run', 'barcodes', 'refused'):
                if database:
                    what = what.replace('{database}', database.name)
                check = {'run': printed_text, 'barcodes': barcodes, 'refused': refusal}[kind]
                made = check(zun2prt, env, formgen, examples, what)
                same(what, block, made)
    finally:
        if database:
            database.close()
        shutil.rmtree(work)
    print(f'{os.path.basename(page)}: {len(marks)} blocks as the files hold them and the program prints them')


if __name__ == '__main__':
    main()
