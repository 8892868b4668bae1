// The PDF writer library through its entries, bound from the two modules
// as the print engine binds them; the files are judged by qpdf and
// poppler's tools.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "font_info.h"
#include "j9ybgraf2pdf/j9ybgraf2pdf.h"
#include "pdf_tools.h"
#include "settings.h"
#include "w32base/w32base.h"

namespace {

using pdf_tools::shellQuoted;

// The tests depend on these numbers: 1 and 2 share a source but 2 is vertical through its "@",
// 10000 is the single-byte font, and FontInformation needs 3 to be absent.
const char kSettings[] =
    "[Fonts]\n"
    "0=HVX明朝体,IPAMincho,fixed\n"
    "1=HVXゴシック体,IPAGothic,fixed\n"
    "2=@HVXゴシック体,IPAGothic,fixed\n"
    "10000=OCRB,OCR B:style=Regular,fixed single\n";

// Each test works in a folder named after the process and the test, so tests running side by side
// do not share files. Only GRAF2PDF_initF is looked up in the loaded module; the other entries are
// called directly.
class WriterLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::string(ZUN_TEST_OUT_DIR) + "/graf2pdf-" + std::to_string(getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    pdf_tools::run("rm -rf " + shellQuoted(folder_) + " && mkdir -p " + shellQuoted(folder_));
    settings_ = folder_ + "/writer.ini";
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // initF_ reads it.
    std::ofstream(settings_) << kSettings;
    initModule_ = LoadLibraryA("j9ybpdfinitf.dll");
    ASSERT_NE(initModule_, nullptr);
    initF_ = reinterpret_cast<decltype(&GRAF2PDF_initF)>(
        reinterpret_cast<void*>(GetProcAddress(initModule_, "GRAF2PDF_initF")));
    ASSERT_NE(initF_, nullptr);
  }
  void TearDown() override {
    FreeLibrary(initModule_);
    pdf_tools::run("rm -rf " + shellQuoted(folder_));
  }

  // A document of one A4 page with the text (UCS-2, high byte first).
  int writeOne(const std::string& out, const std::u16string& text, LONG font) {
    // Returns -100 when the document cannot be opened, otherwise the result of GRAF2PDF_gogo. The
    // steps between use EXPECT, so a failure there is recorded and the writing still goes on.
    Graf2PdfDoc doc{};
    if (initF_(&doc, settings_.c_str()) != 0) return -100;
    const double identity[6] = {1, 0, 0, 1, 0, 0};
    EXPECT_EQ(GRAF2PDF_bpag(&doc, 1, identity, 595.27, 841.88), 0);
    std::vector<BYTE> bytes;
    // The high byte goes first: U+8ACB becomes 0x8A, 0xCB.
    for (char16_t c : text) bytes.insert(bytes.end(), {BYTE(c >> 8), BYTE(c & 0xFF)});
    Graf2PdfTextAttr a{};
    a.fontNumber = font;
    a.mode = 1;
    a.size = 12;
    a.horizontalScale = 100;
    a.matrix[0] = a.matrix[3] = 1;
    a.lineWidth = -1;
    a.colourSpace = 3;
    // The length counts bytes, not characters: the nine characters of "請求書 No.12" make 18. The
    // string points into bytes, which must stay alive until GRAF2PDF_moji returns.
    const Graf2PdfString s{GRAF2PDF_STRING_UCS2, LONG(bytes.size()), bytes.data()};
    const double at[2] = {72, 700};
    EXPECT_EQ(GRAF2PDF_moji(&doc, &a, at, &s), 0);
    EXPECT_EQ(GRAF2PDF_epag(&doc), 0);
    return GRAF2PDF_gogo(&doc, out.c_str());
  }

  std::string folder_;
  std::string settings_;
  HMODULE initModule_ = nullptr;
  decltype(&GRAF2PDF_initF) initF_ = nullptr;
};

TEST_F(WriterLibrary, TextIsEmbeddedAndExtractable) {
  const std::string out = folder_ + "/text.pdf";
  ASSERT_EQ(writeOne(out, u"請求書 No.12", 1), 0);
  EXPECT_EQ(pdf_tools::run("qpdf --check " + shellQuoted(out)).status, 0);
  const std::string fonts = pdf_tools::fonts(out);
  EXPECT_NE(fonts.find("IPAGothic"), std::string::npos) << fonts;
  EXPECT_TRUE(pdf_tools::allEmbedded(out)) << fonts;
  // words() joins words with one blank, so this compares the text and its order, not the exact
  // spacing.
  EXPECT_EQ(pdf_tools::words(out), "請求書 No.12");
  EXPECT_NE(pdf_tools::run("pdfinfo " + shellQuoted(out)).text.find("595.27 x 841.88"), std::string::npos);
}

// Font 2 is the vertical face. Brackets, the long vowel mark and the full stop have separate
// vertical glyphs, which must still map back to the ordinary characters.
TEST_F(WriterLibrary, VerticalFormsExtractAsTheCharactersWritten) {
  const std::string out = folder_ + "/vertical.pdf";
  ASSERT_EQ(writeOne(out, u"「縦書き」ー。", 2), 0);
  EXPECT_EQ(pdf_tools::words(out), "「縦書き」ー。");
}

// The folder "missing" is never created, so the output cannot be opened. The listing then looks
// for a leftover .tmp file in the test's folder.
TEST_F(WriterLibrary, FailedWriteLeavesNoFile) {
  const std::string out = folder_ + "/missing/none.pdf";
  EXPECT_EQ(writeOne(out, u"x", 0), GRAF2PDF_FILE_ERROR);
  EXPECT_TRUE(pdf_tools::run("ls -A " + shellQuoted(folder_)).text.find(".tmp") == std::string::npos);
}

TEST_F(WriterLibrary, UnreadableSettingFileAnswersFileError) {
  Graf2PdfDoc doc{};
  EXPECT_EQ(initF_(&doc, (folder_ + "/absent.ini").c_str()), GRAF2PDF_FILE_ERROR);
  // Replaces the file from SetUp with one that is well formed but whose font source matches
  // nothing, so the failure comes from finding the font and not from parsing.
  std::ofstream(settings_) << "[Fonts]\n0=Face,no-such-font-family-zz\n";
  EXPECT_EQ(initF_(&doc, settings_.c_str()), GRAF2PDF_FILE_ERROR);
  EXPECT_EQ(doc.document, nullptr);
}

TEST_F(WriterLibrary, FontInformation) {
  Graf2PdfDoc doc{};
  ASSERT_EQ(initF_(&doc, settings_.c_str()), 0);
  Graf2PdfFontInfo info{};
  // The query takes a font number but no document, so a document with these settings is opened
  // first and kept open until the queries are done.
  ASSERT_EQ(GRAF2PDF_QFontInfo(1, 0, 0, &info), 0);
  EXPECT_EQ(info.flags & GRAF2PDF_FONT_FIXED_PITCH, GRAF2PDF_FONT_FIXED_PITCH);
  EXPECT_LT(info.descent, 0);
  EXPECT_EQ(info.defaultWidth, 1000);
  EXPECT_EQ(info.kind, 0);
  // For this font the widths are triples of first code, last code and width. The limit of 255
  // values is 85 triples, the same limit the WidthRanges test uses.
  ASSERT_GT(info.widthCount, 0);
  EXPECT_LE(info.widthCount, 255);
  EXPECT_EQ(info.widthCount % 3, 0);
  // 'A' lies in a half-width range.
  bool found = false;
  for (LONG i = 0; i < info.widthCount; i += 3) {
    if (info.widths[i] <= 'A' && 'A' <= info.widths[i + 1]) found = info.widths[i + 2] == 500;
  }
  EXPECT_TRUE(found);

  Graf2PdfFontInfo ocr{};
  ASSERT_EQ(GRAF2PDF_QFontInfo(10000, 0, 0, &ocr), 0);
  EXPECT_STREQ(ocr.faceName, "OCRB");
  EXPECT_EQ(ocr.kind, GRAF2PDF_FONT_SINGLE_BYTE);
  // A single-byte font has one width per code instead of triples, so widths['A'] is indexed by the
  // code itself.
  EXPECT_EQ(ocr.widthCount, 256);
  EXPECT_GT(ocr.widths['A'], 0);
  Graf2PdfFontInfo vertical{};
  ASSERT_EQ(GRAF2PDF_QFontInfo(2, 0, 0, &vertical), 0);
  EXPECT_EQ(vertical.kind, GRAF2PDF_FONT_ROTATED);
  EXPECT_EQ(GRAF2PDF_QFontInfo(3, 0, 0, &vertical), GRAF2PDF_NO_FONT);

  // Form 2: the count first, then every range.
  Graf2PdfFontInfo info2{};
  LONG count = 0, ranges = 0, high = 0;
  // A null values pointer asks only for the count, which sizes the buffer of the second call. It
  // counts LONGs, not ranges, hence ranges * 3 below.
  ASSERT_EQ(GRAF2PDF_QFontInfo2(1, &info2, &count, nullptr, &ranges, &high), 0);
  ASSERT_GE(count, info.widthCount);
  std::vector<LONG> values(static_cast<size_t>(count));
  ASSERT_EQ(GRAF2PDF_QFontInfo2(1, &info2, &count, values.data(), &ranges, &high), 0);
  EXPECT_EQ(ranges * 3, count);
  // The last but one value is the last code of the final triple: with a count of 6 it is index 4.
  EXPECT_EQ(high, values[size_t(count) - 2]);
  EXPECT_EQ(GRAF2PDF_quit(&doc), 0);
  Graf2PdfVersion v{};
  // Asked after GRAF2PDF_quit, so the version must be available once the document is gone.
  ASSERT_EQ(GRAF2PDF_version(&v), 0);
  EXPECT_EQ(v.major * 100 + v.minor, 8010);
}

TEST(WidthRanges, MergedToTheLimitKeepingTheMostFrequentWidth) {
  graf2pdf::MeasuredFont font;
  font.commonWidth = 1000;
  // Every fourth code from 0 to 396 is 500 wide, which makes 100 separate exceptions to the common
  // 1000. A limit of 0 keeps them all; a limit of 85 forces joins, yet the outer ends stay 0 and
  // 396 and each width stays 500.
  for (char32_t c = 0; c < 400; ++c) font.widths.push_back({c, c % 4 == 0 ? 500 : 1000});
  EXPECT_EQ(graf2pdf::exceptionRanges(font, 0).size(), 100u);
  const auto merged = graf2pdf::exceptionRanges(font, 85);
  ASSERT_EQ(merged.size(), 85u);
  EXPECT_EQ(merged.front().first, 0);
  EXPECT_EQ(merged.back().last, 396);
  for (const auto& r : merged) EXPECT_EQ(r.width, 500);
}

TEST(SettingFile, Parsing) {
  // The accepted case lists its numbers out of order. The refused ones include a missing source,
  // an unknown option, a repeated or negative number, a bare "@" without a name and an unclosed
  // section header.
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"[Fonts]\n1=B,b\n0=A,a,fixed single\n", true},
      {"; comment\n[Document]\nTitle=x\n", false},  // no fonts
      {"[Fonts]\n0=A\n", false},
      {"[Fonts]\n0=A,a,bold\n", false},
      {"[Fonts]\n0=A,a\n0=B,b\n", false},
      {"[Fonts]\n-1=A,a\n", false},
      {"[Fonts]\n0=@,a\n", false},
      {"[Fonts\n0=A,a\n", false},
  };
  for (const Case& c : cases) {
    graf2pdf::Settings s;
    std::string error;
    EXPECT_EQ(graf2pdf::parseSettings(c.text, &s, &error), c.ok) << c.text;
  }
  graf2pdf::Settings s;
  std::string error;
  // Covers a byte-order mark, CRLF line ends and sorting: number 0 comes second in the text but
  // first in the result. The source must be "b" without the carriage return.
  ASSERT_TRUE(graf2pdf::parseSettings("\xEF\xBB\xBF[Fonts]\r\n1=B,b\r\n0=@A,a,fixed single\r\n", &s, &error));
  ASSERT_EQ(s.fonts.size(), 2u);
  EXPECT_EQ(s.fonts[0].number, 0);
  EXPECT_TRUE(s.fonts[0].vertical && s.fonts[0].fixedPitch && s.fonts[0].singleByte);
  EXPECT_EQ(s.fonts[1].source, "b");
}

}  // namespace
