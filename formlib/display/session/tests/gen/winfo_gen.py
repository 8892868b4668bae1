#!/usr/bin/env python3
"""Writes window-information files from a description of keywords and
values, with what a reader must find in them.

  winfo_gen.py valid SEED FILE EXPECTED   a file setting keywords of every
      value form; EXPECTED holds "KEYWORD<TAB>setting" for every keyword of
      the vocabulary (the default where the file gives none)
  winfo_gen.py damaged KIND FILE REPORT   a file with damaged lines between
      valid ones; REPORT is the check report (DOLMWDCHK=ALL) it must give
  winfo_gen.py corpus DIR                 files for the parser's fuzz corpus

The vocabulary here is written from the file format alone; it shares
nothing with the engine's code.
"""
import os
import random
import sys

SWITCHES_N = """ACCESSNOW!!! ACTPOST ALLSTRREAD ASPEBCCONV ASPJPNSETN ASPSCRL!!! ATTENENT
BCRINEND BCRNOTIME BLINK BORDER BUTTONSZ CANEND CENTERING CHGUPPER CLSASYNC CLSPOST
COMPATCOLOR COMPOD CSRESCGP CSRNOTICE CURCNTL DOLICONV!!! DSMENUONELN EDITPAT
ENDKEYCNTL ERRSAVE EXTEDIT!!! FIXSIZE HOMEKEYCNTL HSPACE HYPERLINK IFPOST INAPOST
LINEBASE MENUFOCUS MINUSENTER MOUSEEVT NLCNTL NOCHGMOUSP NOMVSLCT NOTBZR PADCNUMDSP
PADCRTYDSP PADCZONE PRBSSCR PRE REFPOST REMOVEEMPHASIS RSHIFT SETOVRMD SIFTONIND
SIZEPOST SLCSTATECHG SLCTPASS SYNCPOS SYNCSCRL SYSMODE SYSOWNER TOPMOST TOUCHPANEL
URLPOST!!! VSPACE WINPFK YSUP""".split()
SWITCHES_Y = """ASPSPPAD CAPSCNTL ENGDTCHK ENTERASE HSCRLBAR INDICATE LASTOVRD LINESHADE
MAXBOX MENUAREA MINBOX MIXLENG MOUSEPRE NONRSVMN PADCNOTICE PAGELAP RECTMENU RSHIFTS
SFTCNTL SIZEB SYSMENU TTLBAR VSCRLBAR""".split()

COLOURS = "ABCDEFGIJKOPRTWY"
FRAME_COLOURS = "SBRPGTYWADOKFJEIC"
LETTERS = {
    "3DMODE": "IOS", "ATTNIGNO": "0123", "AUTOACTIVATE": "NORA", "CARET": "PFHBUNTSCR",
    "CHARCL": COLOURS, "SYSDEFCL": COLOURS, "UDLCOL": COLOURS, "WINBC": COLOURS + "S",
    "READBC": FRAME_COLOURS, "CLICKLF": "NE", "CLIENTEDGE": "YNS", "COMP!!!": "NR",
    "CTLFEP": "YNOK", "EDTSPACE": "NYS", "JPNSHIFT": "NJD", "JPUCDREV!!!": "YN",
    "KBTYPE": "LRH", "MCRKBD": "012", "MENUBAR": "YNF", "NOTINHIBIT": "NAS", "NUMSHIFT": "NYS",
    "OWMODE": "012", "RETRYCSR": "FE", "TRACEMODE": "012", "WDVUDFONT": "MG", "WINEDIT": "NYR",
    "WINOPEN": "NMH", "VUDEXTN": "N1Y2", "URACASHE!!!": "YN", "URAPROXYTYPE!!!": "012",
    "KEYBOARD": "EN", "METAOUT": "N",
}
WORDS = {"ALPHA": ["UPPER", "LOWER"], "ANKMODE": ["AN", "ANK"], "JISTYPE": ["90", "78", "83"],
         "KANAMODE": ["KANA", "RKANA"], "NDEFLT": ["ANK", "JPN"], "OWNER": ["FIRST", "LAST"]}
NUMBERS = {"BASESCRR": (0, 65535), "BASESCRC": (0, 65535), "SCRNSCRR": (0, 65535),
           "SCRNSCRC": (0, 65535), "BCRBPS": (300, 19200), "MCRBPS": (300, 19200),
           "BCRTIME": (1, 65535), "MCRTIME": (1, 65535), "BLINKTIME!!!": (1, 65535),
           "BTFONTHIG": (1, 255), "WDFONTHIG": (1, 255), "HCARET": (1, 10), "VCARET": (1, 10),
           "ICONID": (1, 65535), "MEDCNT": (1, 99), "MEDIACNT": (1, 99), "PRECNT": (1, 65535),
           "SHIFTTIMER": (1, 65535)}
WINDOW = [("WINPOSX", "WINPOSCX"), ("WINPOSY", "WINPOSCY"), ("WINSIZEX", "WINSIZECX"),
          ("WINSIZEY", "WINSIZECY")]
TEXTS = ["BACKMEDIA", "COMPODPRJ", "HELPDIR", "HPLNKBASE", "ICONRSRC", "MEDDIR", "MEDIADIR",
         "MENUDIR", "METAFILE", "TRACEFILE", "WDFONTNAME"] + ["RGB_" + c for c in
         "BLUE RED PINK GREEN CYAN YELLOW WHITE BLACK DARKGRAY DARKBLUE DARKRED DARKPINK "
         "DARKGREEN DARKCYAN DARKYELLOW GRAY".split()]
URL_TEXTS = ["URAUSERNAME!!!", "URAPASSWORD!!!", "CGIPATH!!!", "URAPROXY!!!", "URAPROXYBYPASS!!!"]
FIXED = {"TITLE": (1, 128), "REPANK": (1, 1), "PASSWORDCHAR": (1, 1), "LMOUSE": (4, 4),
         "MMOUSE": (4, 4), "RMOUSE": (4, 4)}
SCROLL_KEYS = ["UBSCRLSKY", "DBSCRLSKY", "LBSCRLSKY", "RBSCRLSKY", "USSCRLSKY", "DSSCRLSKY",
               "LSSCRLSKY", "RSSCRLSKY"]
LISTS = {"ENTERASEEX": "9MNX", "OWCLR": "9MNX", "TRACECNTL": "BCKMT"}
FRAMES = ["3DFLDI", "3DFLDO", "3DFLDL", "3DFLDM"]
PORTS = ["MCRPORT", "BCRPORT"]

PF_CODES = [0xF1 + i for i in range(9)] + [0x7A, 0x7B, 0x7C] + [0xC1 + i for i in range(9)] + [0x4A, 0x4B, 0x4C]
PHYSICAL = dict([("PF%02d" % (i + 1), c) for i, c in enumerate(PF_CODES)] + [
    ("NEWLINE", 0x5D), ("PLUS", 0xA3), ("TAB", 0x59), ("BKTAB", 0x5A), ("CSRUP", 0x5E),
    ("CSRDOWN", 0x5F), ("CSRLEFT", 0x4E), ("CSRRIGHT", 0x4F), ("HOME", 0x58), ("PAGEUP", 0x5B),
    ("PAGEDOWN", 0x5C), ("ESC", 0x6A), ("END", 0x8E), ("INS", 0x87), ("DEL", 0x88),
    ("BKSPACE", 0x89), ("PAUSE", 0x8F), ("BREAK", 0x8D), ("COPY", 0x90), ("CUT", 0xB0),
    ("PASTE", 0xB1), ("HELP", 0xD8), ("CANCEL", 0x69), ("PA1", 0x6C), ("PA2", 0x6E),
    ("PA3", 0x6B), ("EXT1", 0xA4), ("EXT2", 0xA5), ("CLEAR", 0x6D), ("SysReq", 0x8A),
    ("RESET", 0x8B), ("ATTN", 0x8C)])
LOGICAL = dict([("PF%02d" % (i + 1), c) for i, c in enumerate(PF_CODES)] + [
    ("ENTER", 0x7D), ("SLCTMODE", 0xA9), ("HELP", 0xA8), ("ERASE", 0x80), ("EL", 0x81),
    ("CLEAR", 0x6D), ("STOP", 0x69), ("PLUS", 0xA3), ("TAB", 0x59), ("BKTAB", 0x5A),
    ("MINUS", 0xA6), ("INPUTCLR", 0xA7), ("UBSCRL", 0x9C), ("DBSCRL", 0x9D), ("LBSCRL", 0x9E),
    ("RBSCRL", 0x9F), ("USSCRL", 0xAC), ("DSSCRL", 0xAD), ("LSSCRL", 0xAE), ("RSSCRL", 0xAF),
    ("NEWLINE", 0x5D), ("XF01", 0x40)] + [("XF%02d" % n, n - 1) for n in range(2, 65)] +
    [("XF%02d" % n, [0xCA, 0xDA, 0xEA, 0xFA][(n - 65) // 6] + (n - 65) % 6) for n in range(65, 89)])
assert len(PHYSICAL) == 56 and len(LOGICAL) == 133


def defaults():
    d = {k: "N" for k in SWITCHES_N}
    d.update({k: "Y" for k in SWITCHES_Y})
    for k in list(LETTERS) + list(WORDS) + list(NUMBERS) + TEXTS + URL_TEXTS + list(FIXED) + PORTS:
        d[k] = ""
    d["JISTYPE"] = "90"
    d["MEDSUF"] = "smd"
    d["REPKANJI"] = ""
    d["EUCGAIJI"] = ""
    d["LINESIZE"] = "4"
    d["WDFONTSIZE"] = ""
    for pair in WINDOW:
        for k in pair:
            d[k] = "0"
    for k in SCROLL_KEYS:
        d[k] = "0"
    for k in LISTS:
        d[k] = "0"
    for k in FRAMES:
        d[k] = ""
    d["DDEATTN"] = ""
    d["KEYDEF"] = ""
    return d


def text_value(rng, n=None):
    alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_./:"
    return "".join(rng.choice(alphabet) for _ in range(n or rng.randint(1, 40)))


def valid(seed):
    """Lines of a file and the settings they give."""
    rng = random.Random(seed)
    expect = defaults()
    lines = []

    def put(keyword, value, setting=None):
        lines.append("%s %s" % (keyword, value))
        expect[keyword] = value if setting is None else setting

    for k in rng.sample(SWITCHES_N + SWITCHES_Y, 30):
        put(k, rng.choice("YN"))
    for k in rng.sample(sorted(LETTERS), 12):
        put(k, rng.choice(LETTERS[k]))
    for k in rng.sample(sorted(WORDS), 3):
        put(k, rng.choice(WORDS[k]))
    for k in rng.sample(sorted(NUMBERS), 8):
        low, high = NUMBERS[k]
        v = rng.choice([low, high, rng.randint(low, high)])
        put(k, str(v))
    v = rng.randint(1, 100000)
    put("WDFONTSIZE", str(v), str(v % 256))
    for pixels, cells in WINDOW:
        v = rng.randint(1, 65535)
        if rng.random() < 0.5:
            put(pixels, str(v))
        else:
            put(cells, str(v))
    size = rng.choice(["0", "S", "L", "M", str(rng.randint(1, 255))])
    put("LINESIZE", size, {"0": "0", "S": "4", "L": "2", "M": "6"}.get(size) or
        str(int(size) if int(size) <= 1 else int(size) & ~1))
    for k in rng.sample(TEXTS, 10) + rng.sample(URL_TEXTS, 2):
        put(k, text_value(rng))
    title = "a title with blanks %d" % seed
    put("TITLE", '"%s"' % title, title)
    for k in ("REPANK", "PASSWORDCHAR", "LMOUSE"):
        put(k, text_value(rng, FIXED[k][0]))
    put("MEDSUF", rng.choice(["NONE", "abc", "x"]))
    if expect["MEDSUF"] == "NONE":
        expect["MEDSUF"] = ""
    put("EUCGAIJI", rng.choice(["G369", "G301", "G185"]))
    for k in rng.sample(SCROLL_KEYS, 4):
        key = rng.randint(1, 26)
        prefix = rng.choice(["", "S+", "C+"])
        code = (PF_CODES[key - 1] if key <= 24 else [0x5B, 0x5C][key - 25]) + {"": 0, "S+": 0x200, "C+": 0x400}[prefix]
        put(k, prefix + str(key), str(code))
    for k, letters in LISTS.items():
        chosen = rng.sample(letters, rng.randint(1, len(letters)))
        bits = sum(1 << letters.index(c) for c in chosen)
        put(k, ",".join(chosen), str(bits))
    for k in FRAMES:
        colours = FRAME_COLOURS[1:]
        put(k, rng.choice(["|", "&", rng.choice(colours) + rng.choice("|&") + rng.choice(colours)]))
    for k in PORTS:
        put(k, rng.choice(["COM1", "COM5", "KBD", "COM3"]))
    dde = []
    for i in range(2):
        items = [text_value(rng, 4) for _ in range(rng.randint(1, 3))]
        topic = "topic%d" % i if i else ""
        flag = rng.choice("YN")
        value = ",".join(["srv%d" % i, flag] + (["+" + topic] if topic else []) + items)
        lines.append("DDEATTN " + value)
        dde.append("%s,%s,%s,%s" % ("srv%d" % i, flag, topic, "".join(items)))
    expect["DDEATTN"] = ";".join(dde)
    table = {}
    for _ in range(3):
        logical = rng.choice(sorted(LOGICAL))
        keys = []
        for _ in range(rng.randint(1, 3)):
            physical = rng.choice(sorted(PHYSICAL))
            mods = rng.sample(["A", "S", "C"], rng.randint(0, 2))
            keys.append(physical + "".join("+" + m for m in mods))
            row = sum({"A": 1, "S": 2, "C": 4}[m] for m in mods)
            table[row * 256 + PHYSICAL[physical]] = LOGICAL[logical]
        lines.append("KEYDEF /%s/%s" % (logical, ",".join(keys)))
    expect["KEYDEF"] = ";".join("%d=%d" % (k, v) for k, v in sorted(table.items()))
    rng.shuffle(lines[:0])
    return lines, expect


# Damaged lines between valid ones; the valid lines' settings must hold.
GOOD_BEFORE = [b"TITLE before", b"MEDIACNT 7"]
GOOD_AFTER = [b"MENUBAR F", b"WINPOSCX 12"]


def damaged(kind, path):
    """(bytes of the file, bytes of the expected check report)."""
    rng = random.Random(kind)
    # Lines that no check may pass, and lines that only look damaged.
    invalid = {
        "random": bytes([0x23] + [rng.choice([b for b in range(1, 256) if b not in (10, 13, 26)])
                                  for _ in range(200)]),
        "nulkeyword": b"MEDI\0ACNT 9",
        "longline": b"TITLE " + b"x" * 100000,
        "longkeyword": b"K" * 100000 + b" 1",
        "digits": b"MEDIACNT " + b"123456789012345678901234567890",
        "unknown": b"NOSUCHKEY Y",
        "badvalue": b"MENUBAR Q",
    }
    valid = {
        "lonecr": b"RETRYCSR E\rOWMODE 1",
        "endoffile": b"RETRYCSR E\x1aOWMODE 1",
        "unclosed": b'HELPDIR "never closed',
        "nulvalue": b"HELPDIR ab\0cd",
        "includeself": b"INCLUDE " + path.encode(),
        "includemissing": b"INCLUDE /nonexistent/winfo/none.smd",
    }
    bad = invalid.get(kind, valid.get(kind))
    body = b"\r\n".join(GOOD_BEFORE + [bad] + GOOD_AFTER) + b"\r\n"
    mark = b"*(INVALID) : " if kind in invalid else b""
    report = b"\r\n".join(GOOD_BEFORE + [mark + bad] + GOOD_AFTER) + b"\r\n"
    return body, report


DAMAGED_KINDS = ["random", "nulkeyword", "longline", "longkeyword", "digits", "unknown", "badvalue",
                 "lonecr", "endoffile", "unclosed", "nulvalue", "includeself", "includemissing"]


def main(argv):
    if argv[1] == "valid":
        lines, expect = valid(int(argv[2]))
        with open(argv[3], "wb") as f:
            f.write(("\r\n".join(lines) + "\r\n").encode("ascii"))
        with open(argv[4], "w") as f:
            for k in sorted(expect):
                f.write("%s\t%s\n" % (k, expect[k]))
    elif argv[1] == "damaged":
        body, report = damaged(argv[2], argv[3])
        with open(argv[3], "wb") as f:
            f.write(body)
        with open(argv[4], "wb") as f:
            f.write(report)
    elif argv[1] == "corpus":
        os.makedirs(argv[2], exist_ok=True)
        for seed in range(4):
            lines, _ = valid(seed)
            with open(os.path.join(argv[2], "valid%d" % seed), "wb") as f:
                f.write(("\r\n".join(lines) + "\r\n").encode("ascii"))
        for kind in DAMAGED_KINDS:
            if kind not in ("longline", "longkeyword", "includeself"):
                with open(os.path.join(argv[2], kind), "wb") as f:
                    f.write(damaged(kind, "inc1")[0])
    else:
        sys.exit("usage: winfo_gen.py valid|damaged|corpus ...")


if __name__ == "__main__":
    main(sys.argv)
