"""The data-entry sample as a user meets it, on a virtual X server without
a window manager and under openbox: digits and kanji (uim with anthy) typed
and Enter come back as the record the program prints (a letter typed into
the number is refused at the key), F3 ends it with PF03,
Alt+F4 with the close request MC00; the session shows no window besides the form's, and the form's
own frames stand around its blank fields on the screen.

usage: check_data_entry.py <data_entry program> <make-home script>
"""
import ctypes
import os
import signal
import subprocess
import sys
import tempfile
import time

from PIL import Image

PROGRAM, MAKE_HOME = sys.argv[1], sys.argv[2]
TITLE = '受注入力'
libc = ctypes.CDLL(None, use_errno=True)
PR_SET_PDEATHSIG = 1


def ends_with_us():
    # Every child ends with this check, however it ends.
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def start(args, env=None, **kw):
    return subprocess.Popen(args, env=env, start_new_session=True, preexec_fn=ends_with_us,
                            stdin=subprocess.DEVNULL, **kw)


def stop(process):
    if process and process.poll() is None:
        process.terminate()
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def x(env, *args):
    return subprocess.run(args, env=env, capture_output=True, text=True, timeout=30).stdout


def wait_for(condition, seconds=20):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.1)
    return False


def rectangles(png):
    """The framed rectangles of a screenshot: pairs of equal dark horizontal
    runs joined by dark vertical runs at both ends."""
    image = Image.open(png).convert('L')
    width, height = image.size
    px = image.load()
    dark = lambda a, b: px[a, b] < 96
    runs = {}
    for y in range(height):
        x0 = None
        for x1 in range(width + 1):
            if x1 < width and dark(x1, y):
                x0 = x1 if x0 is None else x0
            elif x0 is not None:
                if x1 - x0 >= 40:
                    runs.setdefault((x0, x1 - 1), []).append(y)
                x0 = None
    found = []
    for (x0, x1), ys in runs.items():
        top, bottom = min(ys), max(ys)
        # A field's frame: a few lines high, narrower than the form.
        if bottom - top < 8 or bottom - top > 120 or x1 - x0 > 600:
            continue
        if all(dark(x0, y) and dark(x1, y) for y in range(top, bottom + 1)):
            found.append((x0, top, x1, bottom))
    return found


def session(folder, window_manager):
    """One X server with the sample: the cases typed in turn, each on a fresh
    start of the program; the failures found."""
    failures = []
    reader, writer = os.pipe()
    server = start(['Xvfb', '-displayfd', str(writer), '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
                   pass_fds=(writer,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(writer)
    manager = None
    try:
        with os.fdopen(reader) as r:
            display = ':' + r.readline().strip()
        env = dict(os.environ, DISPLAY=display, ZUN_HOME=os.path.join(folder, 'home'), ZUN_PRESENTATION='x11')
        env.pop('XMODIFIERS', None)
        subprocess.run([MAKE_HOME], env=env, check=True, stdout=subprocess.DEVNULL)
        if window_manager:
            manager = start(['openbox', '--sm-disable'], env=dict(env, HOME=folder), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
            if not wait_for(lambda: 'window id' in x(env, 'xprop', '-root', '_NET_SUPPORTING_WM_CHECK')):
                return ['openbox did not start']
        cases = [
            (['type 125', 'key Return', 'key F3'], ['read E000: QTY=[000125] NAME=[', 'read PF03']),
            (['type 7', 'key Tab', 'type abc', 'key Return', 'key F3'],
             ['read E000: QTY=[000007] NAME=[abc                 ]', 'read PF03']),
            # The numeric field refuses the letter as it is typed.
            (['type 1x2', 'key Return', 'key F3'], ['read E000: QTY=[000012] NAME=[', 'read PF03']),
            (['key F3'], ['read PF03']),
            (['type 3', 'key alt+F4'], ['read MC00']),
        ]
        # Kanji through the X input method: uim's anthy converts "toukyou".
        im_env = input_method(folder, env)
        if im_env:
            cases.append((['type 5', 'key Tab', 'key shift+space', 'key --delay 80 t o u k y o u', 'key space',
                           'key Return', 'key shift+space', 'key Return', 'key F3'],
                          ['read E000: QTY=[000005] NAME=[東京                ]', 'read PF03'], im_env))
        else:
            failures.append('the input method did not start')
        for n, (keys, expected, *im) in enumerate(cases):
            what = f"{'openbox' if window_manager else 'no window manager'}, {' '.join(keys)}"
            out = open(os.path.join(folder, f'out{n}.txt'), 'w+')
            program = start([PROGRAM], env=im[0] if im else env, stdout=out, stderr=subprocess.STDOUT)
            try:
                if not wait_for(lambda: x(env, 'xdotool', 'search', '--name', TITLE).strip()):
                    failures.append(f'{what}: no window')
                    continue
                # Keys go to the X window that has the focus: the form's.
                form = x(env, 'xdotool', 'search', '--name', TITLE).split()
                if not wait_for(lambda: x(env, 'xdotool', 'getwindowfocus').strip() in form):
                    failures.append(f'{what}: the form never got the keyboard')
                    continue
                if n == 0:
                    failures += shown_alone(env, folder, what)
                for k in keys:
                    x(env, 'xdotool', *k.split())
                    time.sleep(0.2)
                try:
                    program.wait(20)
                except subprocess.TimeoutExpired:
                    failures.append(f'{what}: the program did not end')
                out.seek(0)
                lines = out.read().splitlines()[1:]
                if len(lines) != len(expected) or not all(l.startswith(e) for l, e in zip(lines, expected)):
                    failures.append(f'{what}: printed {lines}, expected {expected}')
            finally:
                stop(program)
                out.close()
    finally:
        for p in started_methods:
            stop(p)
        started_methods.clear()
        stop(manager)
        stop(server)
    return failures


started_methods = []


def input_method(folder, env):
    """uim's X input method with anthy on the server of env, in a Japanese
    locale made into the folder: the environment a program uses it with,
    or None."""
    locale = os.path.join(folder, 'ja_JP.UTF-8')
    if not os.path.isdir(locale):
        subprocess.run(['localedef', '-i', 'ja_JP', '-f', 'UTF-8', locale], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    japanese = dict(env, LOCPATH=folder, LANG='ja_JP.UTF-8', LC_ALL='')
    home = os.path.join(folder, 'imhome')
    os.makedirs(home, exist_ok=True)
    started_methods.append(start(['uim-xim', '--engine=anthy-utf8'], env=dict(japanese, HOME=home),
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    if not wait_for(lambda: '@server=uim' in x(env, 'xprop', '-root', 'XIM_SERVERS')):
        return None
    return dict(japanese, XMODIFIERS='@im=uim')


def shown_alone(env, folder, what):
    """No window besides the form's is mapped (the C interface's hidden
    window stays hidden), and the form's frames stand around its blank
    fields."""
    failures = []
    tree = x(env, 'xwininfo', '-root', '-tree')
    big = [l for l in tree.splitlines() if '1280x1024+' in l]
    if big:
        failures.append(f'{what}: a full-screen window: {big}')
    time.sleep(0.5)
    png = os.path.join(folder, 'form.png')
    x(env, 'import', '-window', 'root', png)
    boxes = rectangles(png)
    if len(boxes) != 2:
        failures.append(f'{what}: frames found on the screen: {boxes}')
    return failures


def main():
    with tempfile.TemporaryDirectory(prefix='zun-data-entry-') as folder:
        failures = session(folder, False) + session(folder, True)
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
