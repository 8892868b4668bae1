// Detection, and the rules of the import, export and compression entries.
#include "interchange_support.h"
#include "w32base/testapi.h"

namespace ipi_test {
namespace {

// Checks how a file's type is told from its bytes, and which arguments the import, export and
// compression entries refuse. The detection tests let outside tools write the files, ask `file`
// for the type, and hold Ipi705 (by path) and Ipi705w (by memory) to the same answer. The rule
// tests look at return codes and at the attributes a refused call leaves behind. Call counts of
// CreateFileA and ReadFile show how the input was read, so they are reset just before the call
// they measure.
class DetectionTest : public InterchangeTest {};

// The code of the type that `file` names.
ImgFileFormat codeOfMime(const std::string& mime) {
  // BMP stands twice because `file` reports either name, depending on its version. PSD maps to 0,
  // the answer for a type that detection does not give.
  const std::pair<const char*, ImgFileFormat> types[] = {
      {"image/bmp", IPI_FILE_BMP},   {"image/x-ms-bmp", IPI_FILE_BMP}, {"image/gif", IPI_FILE_GIF},
      {"image/tiff", IPI_FILE_TIFF}, {"image/jpeg", IPI_FILE_JFIF},    {"image/x-pcx", IPI_FILE_PCX},
      {"image/png", IPI_FILE_PNG},   {"image/vnd.adobe.photoshop", 0},
  };
  for (const auto& [name, code] : types) {
    if (mime == name) return code;
  }
  ADD_FAILURE() << "no code for " << mime;
  return -1;
}

TEST_F(DetectionTest, SignaturesGiveTheTypesThatFileNames) {
  const std::string base = folder.file("base.ppm");
  ASSERT_TRUE(shell("convert -size 8x6 plasma:fractal '" + base + "'"));
  // All fixtures come from the same base picture. The two TIFF commands go through a temporary
  // %s.t, which tiffcp rewrites big-endian (-B) or little-endian (-L), so both byte-order
  // signatures are met.
  const std::string commands[] = {
      "convert '" + base + "' BMP3:%s",
      "convert '" + base + "' GIF87:%s",
      "convert '" + base + "' GIF:%s",
      "convert '" + base + "' TIFF:%s.t && tiffcp -B %s.t %s",
      "convert '" + base + "' TIFF:%s.t && tiffcp -L %s.t %s",
      "convert '" + base + "' JPEG:%s",
      "ppmtopcx '" + base + "' > %s",
      "pnmtopng '" + base + "' > %s",
      "convert '" + base + "' PSD:%s",
  };
  for (std::string command : commands) {
    const std::string path = folder.file("fixture");
    // Each %s becomes the quoted path; in %s.t the shell joins the quoted part and the suffix into
    // one word. The path must not hold %s itself, or the loop would not end.
    for (std::size_t at; (at = command.find("%s")) != std::string::npos;) command.replace(at, 2, "'" + path + "'");
    ASSERT_TRUE(shell(command)) << command;
    std::string mime = runCommand("file --mime-type -b '" + path + "'");
    // Cuts the newline that `file` prints. On empty output find_last_not_of gives npos, npos + 1
    // wraps to 0, and the erase is harmless.
    mime.erase(mime.find_last_not_of("\n") + 1);
    const ImgFileFormat expected = codeOfMime(mime);
    ZunTestResetCallCounts();
    EXPECT_EQ(Ipi705(context, path.c_str()), expected) << command;
    // This holds for PSD too: its 0 must come from the signature alone, with no further opening of
    // the file.
    EXPECT_EQ(ZunTestCallCount("CreateFileA"), 1) << "no trial import for " << command;
    const std::vector<std::uint8_t> bytes = bytesOf(path);
    EXPECT_EQ(Ipi705w(context, bytes.data(), static_cast<std::int32_t>(bytes.size())), expected) << command;
  }
}

TEST_F(DetectionTest, ShortInputsAnswerZero) {
  const std::string path = folder.file("nine");
  writeBytes(path, {'Q', 'Q', 'Q', 'Q', 'Q', 'Q', 'Q', 'Q', 'Q'});
  ZunTestResetCallCounts();
  EXPECT_EQ(Ipi705(context, path.c_str()), 0);
  EXPECT_EQ(ZunTestCallCount("CreateFileA"), 1);  // no trial
  const std::vector<std::uint8_t> ten(10, 'B');
  // The buffer holds ten bytes but the call states nine, so the stated length decides.
  EXPECT_EQ(Ipi705w(context, ten.data(), 9), 0);
  EXPECT_EQ(Ipi003b(context), IPI_INSUFFICIENT_SIZE);
  // A missing file also answers 0; only the code from Ipi003b, read before another call replaces
  // it, tells the cases apart.
  EXPECT_EQ(Ipi705(context, folder.file("missing").c_str()), 0);
  EXPECT_EQ(Ipi003b(context), IPI_FILE_OPEN_FAILURE);
}

TEST_F(DetectionTest, TrialsRunSilentlyAndPutErrorReportingBack) {
  // The fixture's context is closed and the member reassigned, so the calls below run on a context
  // that has a log file.
  ASSERT_EQ(Ipi001(context), 0);
  const std::string log = folder.file("ipi.log");
  context = Ipi004(log.c_str());
  ASSERT_NE(context, nullptr);
  const std::string path = folder.file("unknown");
  writeBytes(path, std::vector<std::uint8_t>(300, 'Z'));
  const std::vector<std::uint8_t> bytes = bytesOf(path);
  // Both states are tried, since code that put back a fixed value would pass with one of them.
  for (std::int32_t state : {1, 0}) {
    ASSERT_EQ(Ipi008a(context, "errorReportingState", state), 0);
    ZunTestResetCallCounts();
    EXPECT_EQ(Ipi705(context, path.c_str()), 0);
    EXPECT_GT(ZunTestCallCount("CreateFileA"), 1);  // the trials opened the file
    EXPECT_EQ(Ipi007a(context, "errorReportingState"), state);
    EXPECT_NE(Ipi003b(context), 0);  // the last trial's code
    EXPECT_EQ(Ipi705w(context, bytes.data(), static_cast<std::int32_t>(bytes.size())), 0);
    EXPECT_EQ(Ipi007a(context, "errorReportingState"), state);
  }
  EXPECT_EQ(readFile(log), "");  // failing trials write no log lines
}

class EntryRulesTest : public InterchangeTest {};

TEST_F(EntryRulesTest, ImportRefusesABadModeAndUnknownFormats) {
  ImgObject image = makeImage(nullptr);
  ASSERT_EQ(Ipi006a(context, image, "fileFormat", IPI_FILE_BMP), 0);
  // The test never creates x.bmp, yet the answer is not an open failure: the mode is checked
  // before the file is opened.
  EXPECT_EQ(Ipi703(context, "x.bmp", image, IPI_FILE_PNG, 5, nullptr, 0), IPI_OUT_OF_RANGE);
  // The refused call named PNG, so BMP here shows that it did not store its format argument.
  EXPECT_EQ(get(image, "fileFormat"), IPI_FILE_BMP);
  const std::string path = folder.file("a.bmp");
  ASSERT_TRUE(shell("convert -size 3x3 xc:red BMP3:'" + path + "'"));
  // The file is a valid BMP, so the refusal can come only from the format argument, be it a named
  // constant or an arbitrary number.
  for (ImgFileFormat format : {ImgFileFormat{IPI_FILE_SGI}, ImgFileFormat{999}}) {
    EXPECT_EQ(Ipi703(context, path.c_str(), image, format, IPI_IMPORT_ALL, nullptr, 0), IPI_OUT_OF_RANGE);
  }
  EXPECT_EQ(Ipi703x(context, folder.file("missing.bmp").c_str(), image, IPI_FILE_BMP, nullptr, 0),
            IPI_FILE_OPEN_FAILURE);
}

TEST_F(EntryRulesTest, ABmpFileAboveFiveMegabytesIsReadWhole) {
  const std::string path = folder.file("big.bmp");
  // A row is 1450 * 3 = 4350 bytes, padded to 4352; 1450 rows make 6,310,400 bytes before the
  // headers.
  ASSERT_TRUE(shell("convert -size 1450x1450 gradient:red-blue -type truecolor BMP3:'" + path + "'"));
  ASSERT_GT(bytesOf(path).size(), 6000000u);
  ImgObject image = makeImage(nullptr);
  ZunTestResetCallCounts();
  ASSERT_EQ(Ipi703x(context, path.c_str(), image, IPI_FILE_BMP, nullptr, 0), 0);
  EXPECT_EQ(ZunTestCallCount("CreateFileA"), 1);
  // Reading in blocks would pass every other check here but raise this count.
  EXPECT_EQ(ZunTestCallCount("ReadFile"), 1);
  EXPECT_EQ(get(image, "xDimension"), 1450);
}

TEST_F(EntryRulesTest, ExportCodesAsTheFormatWants) {
  std::vector<std::uint8_t> data(576 * 4, 7);
  ImgObject image = imageWith(IPI_MONOCHROME_IMAGE, 576, 4, 1, IPI_NONNEGATIVE, 8, data);
  const std::string out = folder.file("out");
  EXPECT_EQ(Ipi702x(context, image, out.c_str(), IPI_FILE_GIF, nullptr, 0), IPI_NON_PERMISSIBLE_OPTION);
  // 241: a 576 x 720 copy coded with PackBits, then no writer.
  EXPECT_EQ(Ipi702x(context, image, out.c_str(), IPI_FILE_PREPARED_576X720, nullptr, 0), IPI_OUT_OF_RANGE);
  const ImgAttr plain{"compression", 0};
  // Asking for compression 0 ends with the same code, so the refusal does not hang on the coding
  // step.
  EXPECT_EQ(Ipi702x(context, image, out.c_str(), IPI_FILE_PREPARED_576X720, &plain, 1), IPI_OUT_OF_RANGE);
  const ImgAttr runLengths{"compression", IPI_COMPRESSION_BMP_RLE};
  EXPECT_EQ(Ipi702x(context, image, out.c_str(), IPI_FILE_BMP, &runLengths, 1), 0);
  EXPECT_EQ(Ipi702(context, image, out.c_str(), 999, nullptr, 0), IPI_OUT_OF_RANGE);
  EXPECT_EQ(Ipi702z(context, image, data.data(), IPI_FILE_TIFF, nullptr, 0), IPI_OUT_OF_RANGE);
  // Must stay after the exports above: from here the source counts as coded, and both export
  // entries refuse it even for BMP.
  ASSERT_EQ(Ipi006a(context, image, "compression", IPI_COMPRESSION_PACKBITS), 0);
  EXPECT_EQ(Ipi702x(context, image, out.c_str(), IPI_FILE_BMP, nullptr, 0), IPI_NON_PERMISSIBLE_OPTION);
  EXPECT_EQ(Ipi702z(context, image, data.data(), IPI_FILE_BMP, nullptr, 0), IPI_NON_PERMISSIBLE_OPTION);
}

TEST_F(EntryRulesTest, CodesWithoutCodersTouchNothing) {
  ImgObject plain = makeImage(nullptr), coded = makeImage(nullptr);
  // The size of 5 is a marker: a refused call that reset or filled in the destination would change
  // it.
  const ImgAttr lzw[] = {{"compression", IPI_COMPRESSION_LZW}, {"size", 5}};
  ASSERT_EQ(Ipi006(context, coded, lzw, 2), 0);
  // The DCT codes and decodes only compressed objects of format 235.
  const ImgCompression codes[] = {IPI_COMPRESSION_LZW, IPI_COMPRESSION_DCT, 12345};
  for (ImgCompression code : codes) {
    ASSERT_EQ(Ipi006a(context, coded, "compression", code), 0);
    EXPECT_EQ(Ipi701(context, coded, plain), IPI_NON_PERMISSIBLE_OPTION) << code;
    EXPECT_EQ(Ipi700(context, plain, coded), IPI_NON_PERMISSIBLE_OPTION) << code;
    EXPECT_EQ(get(coded, "size"), 5);
    EXPECT_EQ(get(coded, "compression"), code);
    EXPECT_EQ(get(plain, "compression"), 0);
  }
  EXPECT_EQ(Ipi700(context, plain, plain), IPI_NON_PERMISSIBLE_OPTION);  // into compression 0
  EXPECT_EQ(Ipi701(context, coded, coded), IPI_NON_PERMISSIBLE_OPTION);  // into a coded object
  // The coded object still carries 12345 from the last round, so the null context is reported
  // ahead of the unusable compression.
  EXPECT_EQ(Ipi700(nullptr, plain, coded), IPI_INVALID_HANDLE);
}

}  // namespace
}  // namespace ipi_test
