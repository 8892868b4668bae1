// The character-width emulation on the drawing library's FreeType text:
// widths by every method of every platform class against the font files'
// own advances (read with fontTools), drawing in one call or one character
// at a time, the colour and alignment caches and the double-width tables
// of the face cache.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "q9tvmp12/q9tvmp12.h"

namespace {

// Checks measured widths, drawn pixels and cache state of the text emulation under simulated
// Windows versions. The fixture opens one context and selects a large proportional font; start
// then picks a version and an API code (nonzero for Shift-JIS, 0 for UCS-2) and begins a new text
// session, which the width and drawing calls need. Expected widths come from the font file through
// a Python process, and expected pixels from direct GDI calls, so the emulation is not compared
// with itself. The face cache test skips start and works on the context's table fields directly.
constexpr int kEm = 2048;  // an em of 2048 pixels: advances equal the font units
const char kProportionalFont[] = "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf";

// The length -1 makes the conversion include the terminator in its count, so n - 1 drops it; a
// failed conversion gives 0 and so an empty string. The result has to fit in 256 bytes.
std::string sjis(const char16_t* text) {
  char out[256];
  const int n = WideCharToMultiByte(932, 0, reinterpret_cast<LPCWCH>(text), -1, out, sizeof out, nullptr, nullptr);
  return std::string(out, n > 0 ? n - 1 : 0);
}

// The advance of each character in the font file, by fontTools.
std::vector<int> fileAdvances(const char16_t* text) {
  // Each UTF-16 unit goes into the Python list as a decimal number, for example u"A" as "65,"; the
  // trailing comma is valid there. A surrogate pair would be looked up as two separate codes, so
  // texts must stay in the basic plane.
  std::ostringstream codes;
  for (const char16_t* c = text; *c; ++c) codes << static_cast<int>(*c) << ",";
  const std::string command = std::string("/usr/bin/python3 -c \"from fontTools.ttLib import TTFont\n"
                                          "f=TTFont('") +
                              kProportionalFont +
                              "');m=f.getBestCmap();h=f['hmtx']\n"
                              "print(' '.join(str(h[m[c]][0]) for c in [" +
                              codes.str() + "]))\"";
  std::vector<int> advances;
  // If the process cannot start, or Python stops on a character the font lacks, the vector stays
  // empty or short. EveryMethodGivesTheFontsAdvances therefore asserts the sizes before it
  // compares widths.
  if (FILE* p = popen(command.c_str(), "r")) {
    int v;
    while (std::fscanf(p, "%d", &v) == 1) advances.push_back(v);
    pclose(p);
  }
  return advances;
}

// One simulated Windows version with the choices expected of it. The entries of methods are
// indexes into kNames, and outputMode is the value expected in the context after start; in both,
// index 0 stands for Shift-JIS and index 1 for UCS-2. Windows 95 with Shift-JIS and request kind 2
// reads methods[0][1], which is 4, "GetTextExtentExPoint()".
struct Platform {
  const char* name;
  DWORD major, minor, build, id;
  int methods[2][3];  // [API code nonzero, 0][request kind other, 2, 1]
  BYTE outputMode[2];
};

const Platform kPlatforms[] = {
    {"Windows 95 (950)", 4, 0, 950, 1, {{1, 4, 1}, {1, 1, 1}}, {2, 1}},
    {"Windows 98", 4, 10, 1998, 1, {{4, 4, 1}, {1, 1, 1}}, {2, 1}},
    {"NT 3.51", 3, 51, 1057, 2, {{2, 4, 2}, {2, 4, 2}}, {2, 2}},
    {"XP", 5, 1, 2600, 2, {{3, 3, 2}, {3, 3, 2}}, {2, 2}},
};

// The order matters: the numbers in kPlatforms index this list, and the strings must match the
// method name that ExApi_GetCharWidthOfStr reports.
const char* const kNames[] = {"Default", "GetCharWidth()", "GetCharWidth32()", "GetCharacterPlacement()",
                              "GetTextExtentExPoint()"};

class WidthEmulation : public testing::Test {
 protected:
  void SetUp() override {
    DWORD error = 0;
    context = ExMpModOpen(&error);
    ASSERT_NE(context, nullptr) << error;
    dc = CreateCompatibleDC(nullptr);
    font = makeFont(u"ＭＳ Ｐゴシック", -kEm);
    previous = SelectObject(dc, font);
  }
  // The session ends before its context is closed, and the old font goes back into the DC before
  // the test font is deleted, because a font should not be deleted while it is selected. The
  // version is reset last so that the simulated one does not reach later tests.
  void TearDown() override {
    ExApi_EndWin32Api(context);
    SelectObject(dc, previous);
    DeleteObject(font);
    DeleteDC(dc);
    ExMpModClose(context);
    ZunTestResetVersion();
  }
  // A negative height asks for that em height instead of a cell height, so -kEm gives exactly 2048
  // pixels to the em.
  static HFONT makeFont(const char16_t* face, int height) {
    return CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, sjis(face).c_str());
  }
  // May be called repeatedly within a test: it ends the running session before starting another.
  // Version and API code are set first, so that the new session starts under them.
  void start(const Platform& p, BYTE apiCode) {
    ZunTestSetVersion(p.major, p.minor, p.build, p.id, "", 1, 0);
    ExMpModSetAPICode(context, apiCode);
    DWORD error = 0;
    ExApi_EndWin32Api(context);
    ASSERT_EQ(ExApi_StartWin32Api(context, &error), 1);
  }

  EXMPTBL* context = nullptr;
  HDC dc = nullptr;
  HFONT font = nullptr;
  HGDIOBJ previous = nullptr;
};

TEST_F(WidthEmulation, EveryMethodGivesTheFontsAdvances) {
  // The double-byte text takes 6 bytes in either encoding, while the single-byte text takes 5
  // bytes in Shift-JIS, its katakana included, and 10 in UCS-2.
  const char16_t* doubleText = u"あ漢＊";
  const char16_t* singleText = u"AiW1ｱ";
  const std::vector<int> doubleWidths = fileAdvances(doubleText);
  const std::vector<int> singleWidths = fileAdvances(singleText);
  ASSERT_EQ(doubleWidths.size(), 3u);
  ASSERT_EQ(singleWidths.size(), 5u);
  for (const Platform& p : kPlatforms) {
    for (BYTE apiCode : {BYTE{1}, BYTE{0}}) {
      SCOPED_TRACE(std::string(p.name) + (apiCode ? " Shift-JIS" : " UCS-2"));
      start(p, apiCode);
      EXPECT_EQ(context->textOutput.methods.outputMode, p.outputMode[apiCode ? 0 : 1]);
      for (int request : {0, 2, 1}) {
        for (auto [text, expected, kind] : {std::tuple{doubleText, &doubleWidths, 1}, {singleText, &singleWidths, 3}}) {
          std::string bytes = apiCode ? sjis(text)
                                      : std::string(reinterpret_cast<const char*>(text),
                                                    std::char_traits<char16_t>::length(text) * 2);
          // Four spare entries, preset to -1, leave room behind the expected widths. The resize
          // below cuts them off again, so whatever they hold afterwards is not checked.
          std::vector<INT> widths(expected->size() + 4, -1);
          LPCSTR method = nullptr;
          DWORD error = 0;
          EXPECT_EQ(ExApi_GetCharWidthOfStr(context, dc, bytes.data(), static_cast<int>(bytes.size()), widths.data(),
                                            kind, request, &method, &error),
                    1)
              << request;
          // Request kinds 0, 2 and 1 map to columns 0, 1 and 2. On NT 3.51 request 2 reads column
          // 1, which is 4, while requests 0 and 1 both read 2, "GetCharWidth32()".
          const int wanted = p.methods[apiCode ? 0 : 1][request == 0 ? 0 : request == 2 ? 1 : 2];
          EXPECT_STREQ(method, kNames[wanted]) << request;
          widths.resize(expected->size());
          EXPECT_EQ(widths, *expected) << "request kind " << request << " character kind " << kind;
        }
      }
    }
  }
}

TEST_F(WidthEmulation, DefaultSingleByteWidthsServeHalfWidthText) {
  start(kPlatforms[3], 1);
  // Once the default widths are marked valid, character kind 2 is answered from them and the
  // method reads "Default", although XP lists "GetCharWidth32()" for request kind 1.
  ExApi_SetDefAnkCharWidth(context, dc);
  ASSERT_EQ(context->textOutput.state->defaultWidthsValid, 1u);
  const std::string text = "AiW";
  std::vector<INT> widths(3);
  LPCSTR method = nullptr;
  DWORD error = 0;
  ASSERT_EQ(ExApi_GetCharWidthOfStr(context, dc, text.data(), 3, widths.data(), 2, 1, &method, &error), 1);
  EXPECT_STREQ(method, "Default");
  EXPECT_EQ(widths, fileAdvances(u"AiW"));
  // UCS-2 text has no default widths.
  start(kPlatforms[3], 0);
  ExApi_SetDefAnkCharWidth(context, dc);
  EXPECT_EQ(context->textOutput.state->defaultWidthsValid, 0u);
}

TEST_F(WidthEmulation, OddAddressesAndLengthsBeyondTheAreas) {
  start(kPlatforms[3], 0);
  // The text starts one byte into the buffer, so its 16-bit units lie at odd addresses. Request
  // kinds 0 and 1 reach two different XP methods, and the comparison with before shows that the
  // caller's bytes stay as they were.
  std::vector<char> buffer(16);
  const char16_t text[] = u"あA";
  std::memcpy(buffer.data() + 1, text, 4);
  const std::vector<char> before = buffer;
  std::vector<INT> widths(2);
  DWORD error = 0;
  for (int request : {0, 1}) {
    ASSERT_EQ(ExApi_GetCharWidthOfStr(context, dc, buffer.data() + 1, 4, widths.data(), 1, request, nullptr, &error), 1);
    EXPECT_EQ(widths, fileAdvances(u"あA"));
  }
  EXPECT_EQ(buffer, before);
  // A text longer than the 65,536-byte work areas is refused, not copied.
  std::vector<char> huge(EXMP_WIDTH_AREA_SIZE + 3, 0x20);
  std::vector<INT> many(huge.size());
  // The length passed is EXMP_WIDTH_AREA_SIZE + 1, one byte more than a work area holds, again
  // from an odd address. The range ends inside huge, and many has an entry for each byte.
  EXPECT_EQ(ExApi_GetCharWidthOfStr(context, dc, huge.data() + 1, static_cast<int>(huge.size() - 2), many.data(), 2, 0,
                                    nullptr, &error),
            0);
  start(kPlatforms[3], 1);
  EXPECT_EQ(ExApi_ExtTextOutEx(context, dc, 0, 0, 0, nullptr, huge.data(), static_cast<int>(huge.size()), many.data(),
                               1, &error),
            0);
}

// Pixels of a text drawn by draw on a fresh 200 x 60 canvas with the font at em 40.
template <typename Draw>
std::vector<COLORREF> drawn(Draw draw) {
  HDC canvas = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(canvas, 200, 60);
  HGDIOBJ oldBitmap = SelectObject(canvas, bitmap);
  // Painting the whole canvas white gives every run the same background, so two pixel lists differ
  // only where the text differs.
  PatBlt(canvas, 0, 0, 200, 60, WHITENESS);
  HFONT f = CreateFontA(-40, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, 0, 0, 0, 0,
                        sjis(u"ＭＳ ゴシック").c_str());
  HGDIOBJ oldFont = SelectObject(canvas, f);
  draw(canvas);
  std::vector<COLORREF> pixels;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 200; ++x) pixels.push_back(GetPixel(canvas, x, y));
  // The old font and bitmap are selected back before the deletions, since GDI objects should be
  // out of the DC when they are deleted.
  SelectObject(canvas, oldFont);
  DeleteObject(f);
  SelectObject(canvas, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(canvas);
  return pixels;
}

TEST_F(WidthEmulation, DrawingInOneCallAndOneCharacterAtATime) {
  // One advance for each character, whatever the encoding; the wrapper has to turn this list into
  // what the chosen output mode needs.
  const INT advances[3] = {50, 30, 60};
  DWORD error = 0;
  // Shift-JIS double-byte text in one call: the advance list has a 0 after
  // every advance, one entry a byte.
  start(kPlatforms[3], 1);
  const std::string text = sjis(u"あいう");
  const INT pairs[6] = {50, 0, 30, 0, 60, 0};
  const auto expected = drawn([&](HDC c) { ExtTextOutA(c, 5, 5, 0, nullptr, text.data(), 6, pairs); });
  const auto emulated = drawn([&](HDC c) {
    EXPECT_EQ(ExApi_ExtTextOutEx(context, c, 5, 5, 0, nullptr, text.data(), 6, advances, 1, &error), TRUE);
  });
  EXPECT_EQ(emulated, expected);
  // Reads back the list the wrapper built in the context's work area: {50, 30, 60} has to have
  // become {50, 0, 30, 0, 60, 0}.
  const INT* list = reinterpret_cast<const INT*>(context->textOutput.extentArea);
  EXPECT_EQ(std::vector<INT>(list, list + 6), std::vector<INT>(pairs, pairs + 6));

  // UCS-2 text on Windows 98: each character alone at the advanced x.
  start(kPlatforms[1], 0);
  ASSERT_EQ(context->textOutput.methods.outputMode, 1);
  const char16_t wide[] = u"あいう";
  // The start positions add up the advances: 5, then 5 + 50 = 55, then 55 + 30 = 85. The last
  // advance, 60, moves nothing that is drawn.
  const auto oneByOne = drawn([&](HDC c) {
    TextOutW(c, 5, 5, reinterpret_cast<LPCWSTR>(wide), 1);
    TextOutW(c, 55, 5, reinterpret_cast<LPCWSTR>(wide + 1), 1);
    TextOutW(c, 85, 5, reinterpret_cast<LPCWSTR>(wide + 2), 1);
  });
  const auto emulatedWide = drawn([&](HDC c) {
    // The 6 counts bytes, two for each UCS-2 character, whereas the TextOutW calls above count
    // characters.
    EXPECT_EQ(ExApi_ExtTextOutEx(context, c, 5, 5, 0, nullptr, reinterpret_cast<LPCSTR>(wide), 6, advances, 1, &error),
              1);
  });
  EXPECT_EQ(emulatedWide, oneByOne);
}

TEST_F(WidthEmulation, ColourAndAlignmentSettingsAreCachedUntilReset) {
  start(kPlatforms[3], 1);
  DWORD error = 0;
  EXPECT_EQ(ExApi_SetTextColorEx(context, dc, RGB(255, 0, 0), &error), RGB(0, 0, 0));
  SetTextColor(dc, RGB(0, 0, 255));  // behind the cache's back
  // The repeated red is answered from the cache: it returns the same previous colour, black, as
  // the first call, and the blue set directly stays in the DC.
  EXPECT_EQ(ExApi_SetTextColorEx(context, dc, RGB(255, 0, 0), &error), RGB(0, 0, 0));
  EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 255)) << "a repeated colour makes no call";
  EXPECT_EQ(ExApi_SetTextAlignEx(context, dc, TA_BASELINE, &error), static_cast<UINT>(TA_TOP));
  SetTextAlign(dc, TA_BOTTOM);
  EXPECT_EQ(ExApi_SetTextAlignEx(context, dc, TA_BASELINE, &error), static_cast<UINT>(TA_TOP));
  EXPECT_EQ(GetTextAlign(dc), static_cast<UINT>(TA_BOTTOM));
  // The reset makes the cache forget its settings, so the next calls reach the DC again and return
  // what it really held: blue and TA_BOTTOM.
  ExApi_ResetWin32Api(context);
  EXPECT_EQ(ExApi_SetTextColorEx(context, dc, RGB(255, 0, 0), &error), RGB(0, 0, 255));
  EXPECT_EQ(GetTextColor(dc), RGB(255, 0, 0));
  EXPECT_EQ(ExApi_SetTextAlignEx(context, dc, TA_BASELINE, &error), static_cast<UINT>(TA_BOTTOM));
  EXPECT_EQ(GetTextAlign(dc), static_cast<UINT>(TA_BASELINE));

  TEXTMETRICA metrics{};
  // An arbitrary height that marks the record, so that reading index 15 back shows it is the one
  // stored.
  metrics.tmHeight = 77;
  EXPECT_EQ(ExApi_SetTextMetricEx(context, &metrics, 15), 1);
  EXPECT_EQ(ExApi_GetTextMetricEx(context, 15)->tmHeight, 77);
  ExApi_EndWin32Api(context);
  EXPECT_EQ(ExApi_GetTextMetricEx(context, 15), nullptr);
  EXPECT_EQ(ExApi_SetTextMetricEx(context, &metrics, 0), 0);
  // Without the text state block the settings go straight to the DC.
  EXPECT_EQ(ExApi_SetTextColorEx(context, dc, RGB(1, 2, 3), &error), RGB(255, 0, 0));
  EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3));
}

// Tests one bit of a table holding a bit for each 16-bit code, highest bit first, which makes
// 65,536 / 8 = 8192 bytes. Code 0x3042 is in byte 0x608 with remainder 2, so it is shifted right
// by 5.
bool doubleWidth(const BYTE* table, unsigned code) { return (table[code / 8] >> (7 - code % 8)) & 1; }

TEST_F(WidthEmulation, FaceCacheBuildsTablesAndEvictsTheLeastRecentlyUsed) {
  ExMpModSetAPICode(context, 0);
  // Room for three faces, as the Unicode width services may preload.
  std::vector<BYTE> tables(3 * 8192);
  // The context only borrows this memory; the test owns it and takes the pointer back at its end.
  context->fontTables = tables.data();
  context->tableCapacity = 3;
  const std::string gothic = sjis(u"ＭＳ ゴシック"), mincho = sjis(u"ＭＳ 明朝"), pgothic = sjis(u"ＭＳ Ｐゴシック"),
                    pmincho = sjis(u"ＭＳ Ｐ明朝");
  ExAPi_ResetCharWidth(context, gothic.c_str());
  ASSERT_EQ(context->tableCount, 1u);
  const BYTE* table = context->currentDoubleWidthTable;
  ASSERT_EQ(table, tables.data());
  EXPECT_TRUE(doubleWidth(table, 0x3042));   // あ
  EXPECT_TRUE(doubleWidth(table, 0x6F22));   // 漢
  EXPECT_FALSE(doubleWidth(table, 'A'));
  EXPECT_FALSE(doubleWidth(table, 0xFF71));  // half-width katakana
  EXPECT_FALSE(doubleWidth(table, 0x20));

  // Mincho and P Gothic fill slots 1 and 2, so the cache is now full.
  ExAPi_ResetCharWidth(context, mincho.c_str());
  ExAPi_ResetCharWidth(context, pgothic.c_str());
  ASSERT_EQ(context->tableCount, 3u);
  // Finding the first face again makes it the most recent without a rebuild.
  tables[0] = 0x5A;
  ExAPi_ResetCharWidth(context, gothic.c_str());
  EXPECT_EQ(context->currentTableIndex, 0);
  EXPECT_EQ(tables[0], 0x5A);
  // Age 1 is the face used last and 3 the one unused longest: Gothic was just found again, P
  // Gothic came before it, and Mincho is oldest.
  EXPECT_EQ(std::vector<WORD>(context->tableAges, context->tableAges + 3), (std::vector<WORD>{1, 3, 2}));
  // A fourth face takes the slot of the face used least recently (Mincho).
  ExAPi_ResetCharWidth(context, pmincho.c_str());
  EXPECT_EQ(context->tableCount, 3u);
  EXPECT_EQ(context->currentTableIndex, 1);
  EXPECT_EQ(std::string(context->faceNames[1]), pmincho);
  // The new face in slot 1 has age 1, and the two faces that stayed have each grown older by one.
  EXPECT_EQ(std::vector<WORD>(context->tableAges, context->tableAges + 3), (std::vector<WORD>{2, 1, 3}));
  // A face that is not installed changes nothing; Shift-JIS text has no tables.
  ExAPi_ResetCharWidth(context, "No Such Face");
  EXPECT_EQ(context->currentTableIndex, 1);
  ExMpModSetAPICode(context, 1);
  ExAPi_ResetCharWidth(context, mincho.c_str());
  EXPECT_EQ(context->currentTableIndex, 1);
  // The vector is destroyed when this body returns, before TearDown closes the context, so the
  // borrowed pointer is cleared first.
  context->fontTables = nullptr;
}

}  // namespace
