// The PNG reader and the deflate decoder behind Ipi703x, judged by pngcheck
// (every good fixture) and by Pillow's decoding of files that ImageMagick
// and Pillow write; damaged files come from a small generator written from
// the PNG layout.
#include "interchange_support.h"

namespace ipi_test {
namespace {

// Each row sets exactly one of magick and pillow. The test branches on magick alone and takes
// pillow as given when it is null, so a row with both null would append a null pointer to the
// command.
struct PngFixture {
  const char* name;
  const char* magick;  // ImageMagick's arguments, or null
  const char* pillow;  // png_tool's Pillow kind, or null
};

const PngFixture kPngFixtures[] = {
    {"grey", "-size 29x11 gradient:black-white -depth 8", nullptr},
    {"palette8", "-size 29x11 plasma:fractal -colors 200 PNG8:", nullptr},
    {"rgb", "-size 29x11 plasma:fractal PNG24:", nullptr},
    {"rgba", "-size 29x11 plasma:fractal -alpha set -channel A -fx 'i/w' +channel PNG32:", nullptr},
    {"grey_interlaced", "-size 29x11 gradient:black-white -depth 8 -interlace PNG", nullptr},
    {"palette_interlaced", "-size 29x11 plasma:fractal -colors 200 -interlace PNG PNG8:", nullptr},
    {"rgb_interlaced", "-size 29x11 plasma:fractal -interlace PNG PNG24:", nullptr},
    {"rgba_interlaced",
     "-size 13x9 plasma:fractal -alpha set -channel A -fx 'j/h' +channel -interlace PNG PNG32:", nullptr},
    {"bilevel_interlaced", "-size 21x10 pattern:checkerboard -type bilevel -interlace PNG", nullptr},
    {"palette4_interlaced",
     "-size 19x10 plasma:fractal -colors 16 -define png:bit-depth=4 -interlace PNG PNG8:", nullptr},
    {"tiny_interlaced", "-size 3x2 plasma:fractal -interlace PNG PNG24:", nullptr},
    {"bilevel", nullptr, "bilevel"},
    {"palette4", nullptr, "palette4"},
    {"palette8_pillow", nullptr, "palette8"},
    {"palette_trns", nullptr, "palette_trns"},
    {"grey_trns", nullptr, "grey_trns"},
    {"rgb_trns", nullptr, "rgb_trns"},
    {"rgb_copyright", nullptr, "rgb_copyright"},
    {"rgba_pillow", nullptr, "rgba"},
};

class PngReaderFixtures : public InterchangeTest, public testing::WithParamInterface<PngFixture> {};

// Splits on newlines. A closing newline adds no empty last line, and an empty text gives no lines
// at all, which is how the test tells that the oracle wrote nothing.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_P(PngReaderFixtures, SamplesEqualPillowsDecoding) {
  const PngFixture& f = GetParam();
  const std::string path = folder.file("in.png"), oracle = folder.file("oracle");
  if (f.magick) {
    const std::string arguments = f.magick;
    // Arguments that end in a colon, such as "PNG8:", already name the output format, so the path
    // must follow at once. The others get " PNG:" put before the path.
    const bool prefixed = arguments.back() == ':';
    ASSERT_TRUE(shell("convert " + arguments + (prefixed ? "" : " PNG:") + "'" + path + "'")) << f.magick;
  } else {
    ASSERT_EQ(pngTool("pillow '" + path + "' " + f.pillow), "");
  }
  const std::string check = runCommand("pngcheck '" + path + "' 2>&1");
  // A search with rfind from position 0 can match only at the start of the text, so this demands
  // that pngcheck's verdict begins with "OK:". A bad fixture stops here and is not blamed on the
  // reader.
  ASSERT_EQ(check.rfind("OK:", 0), 0u) << check;
  // The tool leaves up to three results: the samples in oracle, the mode and any transparency in
  // oracle.info, and the palette in oracle.pal. It must print nothing.
  ASSERT_EQ(pngTool("pixels '" + path + "' '" + oracle + "'"), "");
  const std::vector<std::string> info = linesOf(readFile(oracle + ".info"));
  ASSERT_FALSE(info.empty());
  EXPECT_EQ(Ipi705(context, path.c_str()), IPI_FILE_PNG);
  ImgObject lut = makeTable(), image = makeImage(lut);
  ASSERT_EQ(Ipi703x(context, path.c_str(), image, IPI_FILE_PNG, nullptr, 0), 0) << check;
  EXPECT_EQ(get(image, "compression"), 0);
  // The comma and space matter: pngcheck also prints "non-interlaced", which contains the bare
  // word but not ", interlaced".
  EXPECT_EQ(get(image, "interlacedImage"), check.find(", interlaced") != std::string::npos ? 1 : 0);
  EXPECT_EQ(samplesOf(image), bytesOf(oracle));
  const std::string& mode = info[0];
  const std::int64_t bands = get(image, "bDimension");
  EXPECT_EQ(bands, mode == "RGB" ? 3 : mode == "RGBA" ? 4 : 1);
  // Modes 1 and L share one code, because a bilevel file and a grey file are both single-band grey
  // here. The last value takes whatever mode is left, which the band check above expects to be
  // RGBA.
  const std::int64_t codes[] = {mode == "1" || mode == "L" ? 265 : mode == "RGB" ? 266 : mode == "P" ? 157 : 268};
  EXPECT_EQ(get(image, "colourType"), codes[0]);
  if (mode == "P") {  // the palette in the table, 2^depth entries
    const std::int64_t entries = get(lut, "entries");
    // The table is sized by the depth and not by the colours in use: a file of 200 colours at
    // depth 8 gives 1 << 8 = 256 entries.
    EXPECT_EQ(entries, 1 << get(image, "dataPrecision"));
    const std::vector<std::uint8_t> table = dataOf(lut), pal = bytesOf(oracle + ".pal");
    // The file's palette and the table can differ in length, so only the entries that both have
    // are compared.
    const std::size_t colours = std::min<std::size_t>(pal.size() / 3, static_cast<std::size_t>(entries));
    for (int c = 0; c < 3; ++c) {
      // Both arrays hold all reds, then all greens, then all blues, but each with its own stride.
      // With 256 table entries and 200 palette colours, the green of colour 5 is table[261] and
      // pal[205].
      for (std::size_t i = 0; i < colours; ++i) ASSERT_EQ(table[c * entries + i], pal[c * (pal.size() / 3) + i]) << i;
    }
  } else {
    EXPECT_EQ(get(lut, "entries"), 0);
  }
  // The transparency Pillow reports, in the group.
  EXPECT_EQ(get(image, "transparency"), info.size() > 1 ? 1 : 0);
  // The second info line holds whitespace-separated numbers whose meaning follows the mode: one
  // alpha per entry for P, one grey level for L, and otherwise red, green and blue.
  if (info.size() > 1) {
    std::istringstream values(info[1]);
    std::vector<int> v;
    for (int x; values >> x;) v.push_back(x);
    if (mode == "P") {
      ASSERT_EQ(get(image, "transparencyEntry"), static_cast<std::intptr_t>(v.size()));
      // The attribute comes back as an integer that carries the address of the alpha bytes. The
      // entry count is asserted first, since it bounds the loop below.
      const auto* alphas = reinterpret_cast<const std::uint8_t*>(get(image, "transparencyPaletteIndex"));
      ASSERT_NE(alphas, nullptr);
      for (std::size_t i = 0; i < v.size(); ++i) EXPECT_EQ(alphas[i], v[i]) << i;
    } else if (mode == "L") {
      // Using at() makes a line with too few numbers throw, which gtest reports as a failure,
      // instead of reading past the vector.
      EXPECT_EQ(get(image, "transparencyGray"), v.at(0));
    } else {
      EXPECT_EQ(get(image, "transparencyRed"), v.at(0));
      EXPECT_EQ(get(image, "transparencyGreen"), v.at(1));
      EXPECT_EQ(get(image, "transparencyBlue"), v.at(2));
    }
  }
  const auto* copyright = reinterpret_cast<const char*>(get(image, "copyright"));
  if (std::string(f.name) == "rgb_copyright") {
    ASSERT_NE(copyright, nullptr);
    EXPECT_STREQ(copyright, "Forms & Co. 2026");
  } else {
    EXPECT_EQ(copyright, nullptr);  // ImageMagick's date texts are not kept
  }
}

INSTANTIATE_TEST_SUITE_P(Files, PngReaderFixtures, testing::ValuesIn(kPngFixtures),
                         [](const auto& info) { return std::string(info.param.name); });

class PngReaderTest : public InterchangeTest {
 protected:
  // Imports the generated file of kind; the result code.
  int importMade(const std::string& kind, ImgObject image) {
    // The file is named after its kind, so several kinds can share one test folder. EXPECT is used
    // because the ASSERT macros return without a value and cannot stand in a function that returns
    // int; after a failed generation the import still runs.
    const std::string path = folder.file(kind + ".png");
    EXPECT_EQ(pngTool("made '" + path + "' " + kind), "");
    return Ipi703x(context, path.c_str(), image, IPI_FILE_PNG, nullptr, 0);
  }
};

TEST_F(PngReaderTest, RefusedFiles) {
  const struct {
    const char* magick;
    const char* kind;  // a generated or Pillow file when magick is null
  } refused[] = {
      {"-size 9x4 gradient: -define png:bit-depth=16", nullptr},
      {"-size 9x4 gradient: -define png:bit-depth=2 -define png:color-type=0", nullptr},
      {"-size 9x4 gradient: -alpha set -define png:color-type=4", nullptr},
      {nullptr, "pillow palette3"},  // three colours: depth 2
      {nullptr, "made grey2"},
      {nullptr, "made grey_alpha"},
      {nullptr, "made bad_iend_crc"},
      {nullptr, "made bad_unknown_crc"},
      {nullptr, "made digit_type"},
      {nullptr, "made split_idat"},
      {nullptr, "made idat_before_ihdr"},
      {nullptr, "made bad_signature"},
      {nullptr, "made length_wraps"},  // a length above 2^31 - 1
      {nullptr, "made bomb"},          // more rows than the IDAT data can hold, refused before they are made
  };
  // Counts every row, whichever tool makes the file, so that each case gets a path of its own.
  int n = 0;
  for (const auto& r : refused) {
    const std::string path = folder.file("refused" + std::to_string(n++) + ".png");
    if (r.magick) {
      ASSERT_TRUE(shell("convert " + std::string(r.magick) + " PNG:'" + path + "'"));
      const std::string check = runCommand("pngcheck '" + path + "' 2>&1");
      EXPECT_EQ(check.rfind("OK:", 0), 0u) << check;  // good files the reader does not take
    } else {
      const std::string kind = r.kind;
      // The first word is the tool's subcommand and the rest its argument: "made grey2" runs as
      // made, the quoted path, then grey2.
      const std::size_t space = kind.find(' ');
      ASSERT_EQ(pngTool(kind.substr(0, space) + " '" + path + "' " + kind.substr(space + 1)), "");
    }
    ImgObject image = makeImage(nullptr);
    EXPECT_EQ(Ipi703x(context, path.c_str(), image, IPI_FILE_PNG, nullptr, 0), IPI_SYNTAX_ERROR)
        << (r.magick ? r.magick : r.kind);
  }
}

TEST_F(PngReaderTest, FilesCutOrPointingPastTheirEnd) {
  for (const char* kind : {"no_iend", "length_past_end", "length_top"}) {
    ImgObject image = makeImage(nullptr);
    EXPECT_EQ(importMade(kind, image), IPI_SYSTEM_ERROR) << kind;
    EXPECT_EQ(get(image, "compression"), 0) << kind;  // nothing written before IEND
  }
  const std::string path = folder.file("good.png");
  ASSERT_EQ(pngTool("made '" + path + "' good"), "");
  // The whole buffer is passed each time with a smaller size, so the bytes after the cut are still
  // in memory and the reader has only the size to stop it. Either code is accepted, as it depends
  // on where the cut falls.
  const std::vector<std::uint8_t> good = bytesOf(path);
  for (std::size_t cut = 1; cut < good.size(); cut += 3) {  // a size of 0 leaves the block unbounded
    ImgObject image = makeImage(nullptr);
    const int code = Ipi703w(context, good.data(), image, IPI_FILE_PNG, static_cast<std::int32_t>(cut), nullptr, 0);
    EXPECT_TRUE(code == IPI_SYSTEM_ERROR || code == IPI_SYNTAX_ERROR) << cut << " " << code;
  }
}

TEST_F(PngReaderTest, ChunksTheReaderTakesOrSkips) {
  for (const char* kind : {"good", "unknown_letters", "two_idat", "copyright9", "copyright_empty"}) {
    ImgObject image = makeImage(nullptr);
    ASSERT_EQ(importMade(kind, image), 0) << kind;
    // The same twelve samples are expected from all five kinds. Read as three runs of four they
    // are 37x + 11y: the third value of the second run is 74 + 11 = 85.
    EXPECT_EQ(samplesOf(image), (std::vector<std::uint8_t>{0, 37, 74, 111, 11, 48, 85, 122, 22, 59, 96, 133})) << kind;
    // Nine bytes "Copyright" without a zero byte are not the keyword; an empty text is no text.
    EXPECT_EQ(get(image, "copyright"), 0) << kind;
  }
  // A 4-entry palette at depth 8: a 256-entry table, black from entry 4.
  ImgObject lut = makeTable(), image = makeImage(lut);
  ASSERT_EQ(importMade("palette4_depth8", image), 0);
  ASSERT_EQ(get(lut, "entries"), 256);
  const std::vector<std::uint8_t> table = dataOf(lut);
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 256; ++i) {
      // For example entry 2 of the second colour is at index 258 and must be 10 + 60 + 10 = 80.
      EXPECT_EQ(table[c * 256 + i], i < 4 ? 10 + 30 * i + 10 * c : 0) << c << " " << i;
    }
  }
  EXPECT_EQ(samplesOf(image), (std::vector<std::uint8_t>{0, 1, 2, 3, 0, 1, 2, 3, 0, 1}));
}

TEST_F(PngReaderTest, HeaderOnlyAndClasses) {
  const std::string path = folder.file("rgb.png");
  ASSERT_TRUE(shell("convert -size 7x5 plasma:fractal -alpha set PNG32:'" + path + "'"));
  ImgObject image = makeImage(nullptr);
  // With the header alone imported, compression still names the file's coding. The full imports
  // through Ipi703x above leave it 0.
  ASSERT_EQ(Ipi703(context, path.c_str(), image, IPI_FILE_PNG, IPI_IMPORT_HEADER, nullptr, 0), 0);
  EXPECT_EQ(get(image, "compression"), IPI_COMPRESSION_DEFLATE);
  EXPECT_EQ(get(image, "bDimension"), 4);
  EXPECT_EQ(get(image, "colourSpace"), 121);
  EXPECT_EQ(get(image, "inited"), 1);
  const std::string check = runCommand("pngcheck -v '" + path + "' 2>&1");
  std::int64_t idat = 0;
  // Adds up the lengths of all IDAT chunks, as the file may have several. Each search starts one
  // past the last hit, the 7 skips "length ", and stoll stops at the first character that is not a
  // digit.
  for (std::size_t at = check.find("chunk IDAT"); at != std::string::npos; at = check.find("chunk IDAT", at + 1)) {
    idat += std::stoll(check.substr(check.find("length ", at) + 7));
  }
  // Both sizes count the chunks' data bytes only, without the length, type and CRC around them,
  // since that is what pngcheck's length gives.
  EXPECT_EQ(get(image, "size"), idat);
  EXPECT_EQ(get(image, "compressionDataSize"), idat);
  // An RGBA file is a four-band colour image: a monochrome destination is refused.
  ImgObject colour = makeImage(nullptr, IPI_COLOUR_IMAGE), grey = makeImage(nullptr, IPI_MONOCHROME_IMAGE);
  EXPECT_EQ(Ipi703x(context, path.c_str(), colour, IPI_FILE_PNG, nullptr, 0), 0);
  EXPECT_EQ(Ipi703x(context, path.c_str(), grey, IPI_FILE_PNG, nullptr, 0), IPI_MISMATCH_CLASS);
}

}  // namespace
}  // namespace ipi_test
