"""Writes the fonts the font-embedding tests read, with fontTools.

font_generator.py fixtures DIR   small fonts with chosen name records, a font
                                 of 20 tables and a three-member collection
font_generator.py ipa_pair DIR   a collection of two installed IPA fonts
font_generator.py corpus DIR     the fuzz target's small corpus
font_generator.py job DIR        a job's fonts: the EUDC font "EUDC" with two
                                 boxes, one named otherwise, a collection of
                                 three "MS" members and a small font
font_generator.py box FILE CODE  the bounds "xMin yMin xMax yMax" of the glyph
                                 that FILE maps CODE (hexadecimal) to
"""
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables.DefaultTable import DefaultTable
from fontTools.ttLib.ttCollection import TTCollection

WIN, MAC = 3, 1
JA, EN = 1041, 1033
IPA_GOTHIC = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"
IPA_MINCHO = "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf"


def win(lang, name_id, text):
    return (WIN, 1, lang, name_id, text)


def mac(name_id, text):
    return (MAC, 0, 0, name_id, text)


def make_font(records, extra_tables=0):
    """A two-glyph TrueType font whose name table holds exactly records."""
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder([".notdef", "A"])
    fb.setupCharacterMap({0x41: "A"})
    pen = TTGlyphPen(None)
    pen.moveTo((0, 0))
    pen.lineTo((0, 500))
    pen.lineTo((500, 500))
    pen.closePath()
    fb.setupGlyf({".notdef": TTGlyphPen(None).glyph(), "A": pen.glyph()})
    fb.setupHorizontalMetrics({".notdef": (500, 0), "A": (500, 0)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "X", "styleName": "Regular"}, mac=False)
    fb.setupOS2()
    fb.setupPost()
    font = fb.font
    font["name"].names = []
    for platform, encoding, lang, name_id, text in records:
        font["name"].setName(text, name_id, platform, encoding, lang)
    # Tables of odd lengths, so that the writer's padding shows.
    for i in range(extra_tables):
        table = DefaultTable("ZZ%02d" % i)
        table.data = bytes(range(1, i + 2))
        font[table.tableTag] = table
    return font


def full_names(family, full, mac_name="Mac Name"):
    """Every record the writer renames, beside ones it keeps."""
    return [
        mac(1, mac_name), mac(2, "Regular"), mac(4, mac_name + " Full"),
        win(EN, 1, family), win(EN, 2, "Regular"), win(EN, 3, family + ";1.0"),
        win(EN, 4, full), win(EN, 6, "Member-Regular"),
        win(JA, 1, family), win(JA, 2, "Regular"), win(JA, 4, full),
        (WIN, 1, 0x0407, 4, full + " (de)"),
    ]


SINGLE_FONTS = {
    "english_only.ttf": [win(EN, 1, "Plain Family"), win(EN, 2, "Regular"), win(EN, 4, "Plain Family Full")],
    "japanese_english.ttf": [win(EN, 1, "Mixed"), win(EN, 4, "Mixed Full"),
                             win(JA, 1, "請求書"), win(JA, 4, "請求書明朝")],
    "family_only.ttf": [win(EN, 1, "Family English"), win(JA, 1, "帳票ゴシック")],
    "long_japanese.ttf": [win(JA, 4, ("日本語帳票書体" * 6)[:40])],
    "long_ascii.ttf": [win(EN, 4, ("ABCDEFGHIJ" * 7)[:70])],
    "e_acute.ttf": [win(EN, 4, "Caf\u00e9 Sans")],
    "later_same_priority.ttf": [win(EN, 4, "First Full"), win(EN, 1, "Family"), win(EN, 4, "Second Full")],
    "no_usable_name.ttf": [win(0x0407, 4, "Nur Deutsch"), mac(4, "Mac Only")],
    "renamable.ttf": full_names("Single Family", "Single Family Full"),
    "eudc.tte": [win(EN, 1, "EUDC"), win(EN, 4, "EUDC")],
}

MEMBERS = [("帳票明朝", "帳票明朝 標準"), ("帳票ゴシック", "帳票ゴシック二"), ("Form Third", "Form Third Full")]


def fixtures(folder):
    for file, records in SINGLE_FONTS.items():
        make_font(records).save(os.path.join(folder, file))
    make_font(full_names("Twenty", "Twenty Tables"), extra_tables=10).save(os.path.join(folder, "tables20.ttf"))
    collection = TTCollection()
    collection.fonts = [make_font(full_names(family, full)) for family, full in MEMBERS]
    collection.save(os.path.join(folder, "members3.ttc"))


def ipa_pair(folder):
    pair = TTCollection()
    pair.fonts = [TTFont(path, lazy=True, recalcTimestamp=False, recalcBBoxes=False)
                  for path in (IPA_GOTHIC, IPA_MINCHO)]
    pair.save(os.path.join(folder, "ipa_pair.ttc"))


def corpus(folder):
    make_font(SINGLE_FONTS["japanese_english.ttf"]).save(os.path.join(folder, "single.ttf"))
    collection = TTCollection()
    collection.fonts = [make_font(full_names(family, full)) for family, full in MEMBERS[:2]]
    collection.save(os.path.join(folder, "collection.ttc"))
    with open(os.path.join(folder, "single.ttf"), "rb") as f:
        data = f.read()
    with open(os.path.join(folder, "truncated.ttf"), "wb") as f:
        f.write(data[: len(data) // 3])


# The EUDC font's boxes: user-defined characters U+E000 and U+E001.
EUDC_BOXES = {0xE000: (100, 0, 900, 700), 0xE001: (200, 100, 600, 500)}


def make_named(family, boxes):
    """A font of the given family (full name the same) with one box glyph a
    code point."""
    fb = FontBuilder(1000, isTTF=True)
    names = [".notdef"] + ["box%04X" % code for code in sorted(boxes)]
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({code: "box%04X" % code for code in boxes})
    glyphs = {".notdef": TTGlyphPen(None).glyph()}
    for code, (x0, y0, x1, y1) in boxes.items():
        pen = TTGlyphPen(None)
        pen.moveTo((x0, y0))
        pen.lineTo((x0, y1))
        pen.lineTo((x1, y1))
        pen.lineTo((x1, y0))
        pen.closePath()
        glyphs["box%04X" % code] = pen.glyph()
    fb.setupGlyf(glyphs)
    # Each left side bearing is its glyph's xMin, as the rasterizer expects.
    metrics = {".notdef": (1000, 0)}
    metrics.update({"box%04X" % code: (1000, x0) for code, (x0, _, _, _) in boxes.items()})
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": family, "styleName": "Regular", "fullName": family}, mac=False)
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    return fb.font


def job(folder):
    make_named("EUDC", EUDC_BOXES).save(os.path.join(folder, "eudc.tte"))
    make_named("NotEudc", EUDC_BOXES).save(os.path.join(folder, "other.tte"))
    make_named("Small Face", {0x41: (0, 0, 500, 500)}).save(os.path.join(folder, "small.ttf"))
    collection = TTCollection()
    collection.fonts = [make_named(name, {0x41: (0, 0, 500, 500)})
                        for name in ("MS Gothic", "MS PGothic", "MS UI Gothic")]
    collection.save(os.path.join(folder, "gothic3.ttc"))


def box(path, code):
    font = TTFont(path)
    name = font.getBestCmap()[int(code, 16)]
    glyph = font["glyf"][name]
    print(glyph.xMin, glyph.yMin, glyph.xMax, glyph.yMax)


if __name__ == "__main__":
    if sys.argv[1] == "box":
        box(sys.argv[2], sys.argv[3])
        sys.exit(0)
    os.makedirs(sys.argv[2], exist_ok=True)
    {"fixtures": fixtures, "ipa_pair": ipa_pair, "corpus": corpus, "job": job}[sys.argv[1]](sys.argv[2])
