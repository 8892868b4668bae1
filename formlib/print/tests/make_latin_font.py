# Writes a TrueType font of one glyph ("A") whose only code page is Latin 1:
# the face of the tests that need a font whose character set is not
# Shift-JIS. Arguments: the file and the family name.
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
def box():
    p = TTGlyphPen(None); p.moveTo((50,0)); p.lineTo((50,700)); p.lineTo((450,700)); p.lineTo((450,0)); p.closePath(); return p.glyph()
fb = FontBuilder(1000, isTTF=True)
names = [".notdef", "A"]
fb.setupGlyphOrder(names)
fb.setupCharacterMap({0x41: "A"})
fb.setupGlyf({n: box() for n in names})
fb.setupHorizontalMetrics({n: (500, 50) for n in names})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({"familyName": sys.argv[2], "styleName": "Regular"})
fb.setupOS2(sTypoAscender=800, usWinAscent=800, usWinDescent=200, ulCodePageRange1=1)
fb.setupPost()
fb.save(sys.argv[1])
