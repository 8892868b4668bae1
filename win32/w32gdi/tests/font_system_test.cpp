// The fonts of the system: enumeration, fonts added from files (made by
// fontTools at run time), EUDC links, and the alias table setting with its
// publication under the Windows fonts keys.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "gdi_fixture.h"
#include "tool_support.h"

using namespace gdi_test;

namespace {

std::string windowsPath(const std::string& linux) {
  std::string out = "Z:" + linux;
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

// A TrueType file whose one glyph, a box from (100, 0) to (900, 700) in a
// 1000-unit em, stands for the code point given; its family is "試験書体" in
// Japanese and "ZunTestFace" (or the English family given) in English.
std::string makeFont(const std::string& name, unsigned codePoint, const std::string& english = "ZunTestFace") {
  const std::string path = outPath(name);
  const std::string script =
      "import sys\n"
      "from fontTools.fontBuilder import FontBuilder\n"
      "from fontTools.pens.ttGlyphPen import TTGlyphPen\n"
      "p = TTGlyphPen(None)\n"
      "p.moveTo((100, 0)); p.lineTo((100, 700)); p.lineTo((900, 700)); p.lineTo((900, 0)); p.closePath()\n"
      "fb = FontBuilder(1000, isTTF=True)\n"
      "fb.setupGlyphOrder(['.notdef', 'box'])\n"
      "fb.setupCharacterMap({int(sys.argv[2]): 'box'})\n"
      "fb.setupGlyf({'.notdef': TTGlyphPen(None).glyph(), 'box': p.glyph()})\n"
      "fb.setupHorizontalMetrics({'.notdef': (500, 0), 'box': (1000, 100)})\n"
      "fb.setupHorizontalHeader(ascent=800, descent=-200)\n"
      "fb.setupNameTable({'familyName': {'en': sys.argv[3], 'ja': '\\u8a66\\u9a13\\u66f8\\u4f53'},"
      " 'styleName': 'Regular'})\n"
      "fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)\n"
      "fb.setupPost()\n"
      "fb.save(sys.argv[1])\n";
  const ToolResult r = runTool("/usr/bin/python3 -c \"" + script + "\" '" + path + "' " + std::to_string(codePoint) +
                               " '" + english + "'");
  EXPECT_EQ(r.status, 0) << r.out;
  return path;
}

// The ink box of one character (CP932 bytes) drawn at -100 pixels with its
// baseline at y = 100 and its pen at x = 0; empty when nothing was drawn.
RECT inkOf(const std::string& faceCp932, const std::string& text) {
  Canvas c(120, 130);
  HFONT f = CreateFontA(-100, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0, faceCp932.c_str());
  HGDIOBJ old = SelectObject(c.dc, f);
  SetBkMode(c.dc, TRANSPARENT);
  SetTextAlign(c.dc, TA_BASELINE);
  TextOutA(c.dc, 0, 100, text.data(), static_cast<int>(text.size()));
  SelectObject(c.dc, old);
  DeleteObject(f);
  RECT box{1000, 1000, -1, -1};
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x)
      if (c.raw(x, y) == 0) {
        box.left = std::min<LONG>(box.left, x);
        box.top = std::min<LONG>(box.top, y);
        box.right = std::max<LONG>(box.right, x + 1);
        box.bottom = std::max<LONG>(box.bottom, y + 1);
      }
  return box.right < 0 ? RECT{0, 0, 0, 0} : box;
}

// The box glyph of the test fonts at -100 pixels.
constexpr RECT kBox{10, 30, 90, 100};

bool sameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

struct Seen {
  std::string face;
  BYTE charset;
  LOGFONTA logfont;
  TEXTMETRICA metric;
};

int CALLBACK collect(const LOGFONTA* lf, const TEXTMETRICA* tm, DWORD type, LPARAM param) {
  EXPECT_EQ(type, DWORD(TRUETYPE_FONTTYPE));
  reinterpret_cast<std::vector<Seen>*>(param)->push_back({lf->lfFaceName, lf->lfCharSet, *lf, *tm});
  return 1;
}

std::vector<Seen> enumerateAll(BYTE charset, const std::string& face = "") {
  std::vector<Seen> seen;
  HDC dc = CreateCompatibleDC(nullptr);
  LOGFONTA lf{};
  lf.lfCharSet = charset;
  face.copy(lf.lfFaceName, LF_FACESIZE - 1);
  EXPECT_EQ(EnumFontFamiliesExA(dc, &lf, collect, reinterpret_cast<LPARAM>(&seen), 0), 1);
  DeleteDC(dc);
  return seen;
}

bool listed(const std::vector<Seen>& seen, const std::string& face, BYTE charset) {
  return std::any_of(seen.begin(), seen.end(), [&](const Seen& s) { return s.face == face && s.charset == charset; });
}

LONG setValue(HKEY root, const char* key, const std::string& name, const std::string& data) {
  HKEY h;
  LONG rc = RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  rc = RegSetValueExA(h, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                      static_cast<DWORD>(data.size() + 1));
  RegCloseKey(h);
  return rc;
}

std::string getValue(HKEY root, const char* key, const std::string& name) {
  HKEY h;
  if (RegOpenKeyExA(root, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return "<no key>";
  char data[1024];
  DWORD size = sizeof(data);
  const LONG rc = RegQueryValueExA(h, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(h);
  return rc == ERROR_SUCCESS ? std::string(data) : "<none>";
}

constexpr char kFontsKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

}  // namespace

TEST(FontSystem, EnumerationListsTheFacesByCharacterSet) {
  const std::vector<Seen> all = enumerateAll(DEFAULT_CHARSET);
  const std::string mincho = sjis("ＭＳ 明朝"), pgothic = sjis("ＭＳ Ｐゴシック");
  EXPECT_TRUE(listed(all, mincho, SHIFTJIS_CHARSET));
  EXPECT_TRUE(listed(all, mincho, ANSI_CHARSET));
  EXPECT_TRUE(listed(all, "@" + mincho, SHIFTJIS_CHARSET));
  EXPECT_TRUE(listed(all, "OCR-B", ANSI_CHARSET));
  EXPECT_FALSE(listed(all, "OCR-B", SHIFTJIS_CHARSET));
  const std::vector<Seen> japanese = enumerateAll(SHIFTJIS_CHARSET);
  EXPECT_TRUE(
      std::all_of(japanese.begin(), japanese.end(), [](const Seen& s) { return s.charset == SHIFTJIS_CHARSET; }));
  EXPECT_FALSE(listed(japanese, "OCR-B", ANSI_CHARSET));
  // One face: the LOGFONT passed selects a font of the metrics passed; the
  // pitch bits of the LOGFONT are plain, those of the metric inverted.
  for (const std::string& face : {mincho, pgothic}) {
    SCOPED_TRACE(face);
    const std::vector<Seen> one = enumerateAll(SHIFTJIS_CHARSET, face);
    ASSERT_EQ(one.size(), 1u);
    Canvas c(4, 4);
    HFONT f = CreateFontIndirectA(&one[0].logfont);
    SelectObject(c.dc, f);
    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetricsA(c.dc, &tm));
    EXPECT_EQ(tm.tmHeight, one[0].metric.tmHeight);
    EXPECT_EQ(tm.tmAveCharWidth, one[0].metric.tmAveCharWidth);
    const bool fixed = face == mincho;
    EXPECT_EQ(one[0].logfont.lfPitchAndFamily & 3, fixed ? FIXED_PITCH : VARIABLE_PITCH);
    EXPECT_EQ((one[0].metric.tmPitchAndFamily & TMPF_FIXED_PITCH) != 0, !fixed);
    SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
  }
  // A callback answering 0 stops the enumeration, which answers 0.
  HDC dc = CreateCompatibleDC(nullptr);
  int calls = 0;
  const int answer = EnumFontFamiliesA(
      dc, nullptr, [](const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM p) { return ++*reinterpret_cast<int*>(p), 0; },
      reinterpret_cast<LPARAM>(&calls));
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(calls, 1);
  DeleteDC(dc);
}

TEST(FontSystem, AddedFontsAreSelectedByTheirFaces) {
  const std::string file = windowsPath(makeFont("zun-test-face.ttf", 'A'));
  const std::string japanese = sjis("試験書体");
  EXPECT_FALSE(sameRect(inkOf(japanese, "A"), kBox));
  ASSERT_EQ(AddFontResourceA(file.c_str()), 1);
  EXPECT_TRUE(sameRect(inkOf(japanese, "A"), kBox));
  EXPECT_TRUE(sameRect(inkOf("ZunTestFace", "A"), kBox));
  EXPECT_TRUE(listed(enumerateAll(ANSI_CHARSET), japanese, ANSI_CHARSET));
  // A public addition is listed for the other processes of the home.
  EXPECT_EQ(getValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZUN\\Fonts\\Added", file), "listed");
  ASSERT_TRUE(RemoveFontResourceA(file.c_str()));
  EXPECT_EQ(getValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZUN\\Fonts\\Added", file), "<none>");
  EXPECT_FALSE(sameRect(inkOf(japanese, "A"), kBox));
  EXPECT_FALSE(RemoveFontResourceA(file.c_str()));

  // Another process's addition, as the list shows it, reaches this one.
  ASSERT_EQ(setValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZUN\\Fonts\\Added", file, "listed"), ERROR_SUCCESS);
  EXPECT_TRUE(sameRect(inkOf(japanese, "A"), kBox));
  ASSERT_TRUE(RemoveFontResourceA(file.c_str()));

  // Private additions stay out of the list; a .FOT file leads to its font.
  ASSERT_EQ(AddFontResourceExA(file.c_str(), FR_PRIVATE, nullptr), 1);
  EXPECT_EQ(getValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZUN\\Fonts\\Added", file), "<none>");
  EXPECT_TRUE(sameRect(inkOf("ZunTestFace", "A"), kBox));
  EXPECT_FALSE(RemoveFontResourceA(file.c_str()));  // not a public addition
  ASSERT_TRUE(RemoveFontResourceExA(file.c_str(), FR_PRIVATE, nullptr));
  const std::string fot = windowsPath(outPath("zun-test-face.fot"));
  DeleteFileA(fot.c_str());
  ASSERT_TRUE(CreateScalableFontResourceA(0, fot.c_str(), file.c_str(), nullptr));
  EXPECT_FALSE(CreateScalableFontResourceA(0, fot.c_str(), file.c_str(), nullptr));
  ASSERT_EQ(AddFontResourceExA(fot.c_str(), FR_PRIVATE, nullptr), 1);
  EXPECT_TRUE(sameRect(inkOf(japanese, "A"), kBox));
  ASSERT_TRUE(RemoveFontResourceExA(fot.c_str(), FR_PRIVATE, nullptr));

  // Files that are not fonts are refused.
  EXPECT_EQ(AddFontResourceA(windowsPath(outPath("no-such-font.ttf")).c_str()), 0);
  EXPECT_EQ(AddFontResourceA(fot.c_str()), 1);  // a .FOT file added publicly
  ASSERT_TRUE(RemoveFontResourceA(fot.c_str()));
  const std::string notFont = outPath("not-a-font.ttf");
  FILE* f = fopen(notFont.c_str(), "wb");
  fputs("not a font", f);
  fclose(f);
  SetLastError(0);
  EXPECT_EQ(AddFontResourceA(windowsPath(notFont).c_str()), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
}

TEST(FontSystem, AFontRewrittenAtTheSamePathIsAddedUnderItsNewName) {
  const std::string file = windowsPath(makeFont("zun-rewritten.ttf", 'A', "ZunFirstName"));
  ASSERT_EQ(AddFontResourceA(file.c_str()), 1);
  EXPECT_TRUE(listed(enumerateAll(ANSI_CHARSET), "ZunFirstName", ANSI_CHARSET));
  ASSERT_TRUE(RemoveFontResourceA(file.c_str()));
  makeFont("zun-rewritten.ttf", 'A', "ZunSecondName");
  ASSERT_EQ(AddFontResourceA(file.c_str()), 1);
  const std::vector<Seen> seen = enumerateAll(ANSI_CHARSET);
  EXPECT_TRUE(listed(seen, "ZunSecondName", ANSI_CHARSET));
  EXPECT_FALSE(listed(seen, "ZunFirstName", ANSI_CHARSET));
  EXPECT_TRUE(sameRect(inkOf("ZunSecondName", "A"), kBox));
  ASSERT_TRUE(RemoveFontResourceA(file.c_str()));
}

TEST(FontSystem, FontInstallationCallsFollowTheFailureRules) {
  const std::string file = windowsPath(makeFont("zun-failing.ttf", 'A', "ZunFailing"));
  const std::string fot = windowsPath(outPath("zun-failing.fot"));
  DeleteFileA(fot.c_str());
  struct Case {
    const char* call;
    std::function<BOOL()> run;
  };
  const Case cases[] = {
      {"CreateScalableFontResourceA",
       [&] { return CreateScalableFontResourceA(0, fot.c_str(), file.c_str(), nullptr); }},
      {"AddFontResourceA", [&] { return BOOL(AddFontResourceA(fot.c_str()) != 0); }},
      {"RemoveFontResourceA", [&] { return RemoveFontResourceA(fot.c_str()); }},
      {"AddFontResourceExA", [&] { return BOOL(AddFontResourceExA(file.c_str(), FR_PRIVATE, nullptr) != 0); }},
      {"RemoveFontResourceExA", [&] { return RemoveFontResourceExA(file.c_str(), FR_PRIVATE, nullptr); }},
      {"EnableEUDC", [&] { return EnableEUDC(TRUE); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    ZunTestResetCallCounts();
    ZunTestFailCall(c.call, 1, ERROR_ACCESS_DENIED);
    SetLastError(0);
    EXPECT_FALSE(c.run());
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(c.run());  // the rule held for one call only; the failed one changed nothing
    EXPECT_EQ(ZunTestCallCount(c.call), 2);
  }
  ZunTestClearFailures();
}

TEST(FontSystem, EudcCodesDrawFromTheLinkedFont) {
  const std::string eudc = windowsPath(makeFont("zun-test-eudc.ttf", 0xE000));
  const std::string mincho = sjis("ＭＳ 明朝"), gothic = sjis("ＭＳ ゴシック");
  const std::string code = "\xF0\x40";  // the first user-defined code, U+E000
  ASSERT_EQ(setValue(HKEY_CURRENT_USER, "EUDC\\932", mincho, eudc), ERROR_SUCCESS);
  EXPECT_TRUE(sameRect(inkOf(mincho, code), kBox));
  EXPECT_FALSE(sameRect(inkOf(gothic, code), kBox));
  // The width is the linked glyph's advance.
  Canvas c(4, 4);
  HFONT f = CreateFontA(-100, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0, mincho.c_str());
  SelectObject(c.dc, f);
  SIZE size{};
  ASSERT_TRUE(GetTextExtentPoint32A(c.dc, code.data(), 2, &size));
  EXPECT_EQ(size.cx, 100);
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
  // The system default link serves the faces without one of their own.
  ASSERT_EQ(setValue(HKEY_CURRENT_USER, "EUDC\\932", "SystemDefaultEUDCFont", eudc), ERROR_SUCCESS);
  EXPECT_TRUE(sameRect(inkOf(gothic, code), kBox));
  EXPECT_TRUE(EnableEUDC(FALSE));
  EXPECT_FALSE(sameRect(inkOf(mincho, code), kBox));
  EXPECT_TRUE(EnableEUDC(TRUE));
  EXPECT_TRUE(sameRect(inkOf(mincho, code), kBox));
  HKEY links;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "EUDC\\932", 0, KEY_WRITE, &links), ERROR_SUCCESS);
  RegDeleteValueA(links, mincho.c_str());
  RegDeleteValueA(links, "SystemDefaultEUDCFont");
  RegCloseKey(links);
}

// What a drawn face looked up is kept, and dropped when the settings it
// came from change: a link made, changed or removed after the face drew
// counts from the next text; so does a private font added under a name
// that drew in another face before.
TEST(FontSystem, SettingsChangedAfterAFaceDrewCountFromTheNextText) {
  const std::string eudc = windowsPath(makeFont("zun-test-eudc-kept.ttf", 0xE000));
  const std::string mincho = sjis("ＭＳ 明朝");
  const std::string code = "\xF0\x40";
  EXPECT_FALSE(sameRect(inkOf(mincho, code), kBox));
  ASSERT_EQ(setValue(HKEY_CURRENT_USER, "EUDC\\932", mincho, eudc), ERROR_SUCCESS);
  EXPECT_TRUE(sameRect(inkOf(mincho, code), kBox));
  HKEY links;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "EUDC\\932", 0, KEY_WRITE, &links), ERROR_SUCCESS);
  RegDeleteValueA(links, mincho.c_str());
  RegCloseKey(links);
  EXPECT_FALSE(sameRect(inkOf(mincho, code), kBox));

  const std::string file = windowsPath(makeFont("zun-test-kept.ttf", 'A'));
  EXPECT_FALSE(sameRect(inkOf("ZunTestFace", "A"), kBox));  // fontconfig's choice for the name
  ASSERT_EQ(AddFontResourceExA(file.c_str(), FR_PRIVATE, nullptr), 1);
  EXPECT_TRUE(sameRect(inkOf("ZunTestFace", "A"), kBox));
  ASSERT_TRUE(RemoveFontResourceExA(file.c_str(), FR_PRIVATE, nullptr));
  EXPECT_FALSE(sameRect(inkOf("ZunTestFace", "A"), kBox));
}

TEST(FontSystem, AliasTableIsASettingPublishedUnderTheFontsKeys) {
  inkOf(sjis("ＭＳ 明朝"), "A");  // the first use publishes the table
  const ToolResult mincho = runTool("readlink -n -f \"$(fc-match -f '%{file}' IPAMincho)\"");
  ASSERT_EQ(mincho.status, 0);
  EXPECT_EQ(getValue(HKEY_LOCAL_MACHINE, kFontsKey, sjis("ＭＳ 明朝 & 明朝 & 標準 (TrueType)")),
            windowsPath(mincho.out));
  EXPECT_EQ(getValue(HKEY_LOCAL_MACHINE, kFontsKey, sjis("ＭＳ 明朝 (TrueType)")), "<none>");
  const ToolResult ocr = runTool("readlink -n -f \"$(fc-match -f '%{file}' 'OCR B')\"");
  EXPECT_EQ(getValue(HKEY_LOCAL_MACHINE, kFontsKey, "OCR-B HX 10cpi & OCRB & OCR-B (TrueType)"), windowsPath(ocr.out));
  EXPECT_EQ(
      getValue(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "Fonts"),
      "Z:\\usr\\share\\fonts");

  // A row of the setting takes the place of the built-in one (the default
  // home's own rows are set aside first, so that the published names are
  // those of the built-in table and this row).
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZUN\\Fonts\\Aliases");
  ZunTestReloadFontSettings();
  const RECT gothicA = inkOf(sjis("ＭＳ ゴシック"), "A");
  EXPECT_FALSE(sameRect(inkOf(sjis("ＭＳ 明朝"), "A"), gothicA));
  ASSERT_EQ(setValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZUN\\Fonts\\Aliases", sjis("ＭＳ 明朝"), "IPAGothic;fixed;swiss"),
            ERROR_SUCCESS);
  ZunTestReloadFontSettings();
  EXPECT_TRUE(sameRect(inkOf(sjis("ＭＳ 明朝"), "A"), gothicA));
  Canvas c(4, 4);
  HFONT f = cp932Font("ＭＳ 明朝", -20);
  SelectObject(c.dc, f);
  TEXTMETRICA tm{};
  ASSERT_TRUE(GetTextMetricsA(c.dc, &tm));
  EXPECT_EQ(tm.tmPitchAndFamily & 0xF1, FF_SWISS);
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
  EXPECT_EQ(getValue(HKEY_LOCAL_MACHINE, kFontsKey, sjis("ＭＳ 明朝 (TrueType)")), "<none>");
  EXPECT_NE(getValue(HKEY_LOCAL_MACHINE, kFontsKey,
                     sjis("ＭＳ 明朝 & ＭＳ ゴシック & ゴシック & Courier New & FixedSys & Terminal (TrueType)")),
            "<none>");
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZUN\\Fonts\\Aliases");
  ZunTestReloadFontSettings();
}
