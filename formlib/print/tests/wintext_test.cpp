// Text on the Windows printer below the print API: fields laid out by
// character control and drawn on the layer's PDF printer (judged with
// pdftotext and pdffonts), the font chains, the advance arrays, the code
// conversion of output text (judged with iconv) and the glyph library.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "device_commands.h"
#include "w32base/testapi.h"
#include "winpage_raster.h"
#include "wintext_output.h"

// The engine's module instance: the engine module itself, for its string
// table (the load step is not built in).
HINSTANCE mpModuleInstance() {
  static HMODULE engine = LoadLibraryA("Q9TVMP10");
  return engine;
}

namespace {

using winpage::run;

// Text between code sets with glibc's iconv (the judge of the conversions).
std::string recode(const std::string& text, const char* from, const char* to) {
  iconv_t cd = iconv_open(to, from);
  if (cd == iconv_t(-1)) return {};
  std::string out(text.size() * 4 + 8, '\0');
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* o = out.data();
  size_t outLeft = out.size();
  const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  if (r == size_t(-1)) return {};
  out.resize(out.size() - outLeft);
  return out;
}
std::string sjis(const std::string& utf8) { return recode(utf8, "UTF-8", "CP932"); }

using winpage::addPrinter;

// A Windows printer output opened on a layer printer, with a page started
// and the back-end's mapping (1/1440 inch, y down).
class WinText : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(o_.prepare());
    device_.systemSubstituteFull[0] = char(0x81);
    device_.systemSubstituteFull[1] = char(0xA0);  // the white square
    device_.systemSubstituteHalf = '?';
  }
  void TearDown() override {
    if (b_) {
      if (pageStarted_) {
        EndPage(b_->printerDc);
        EndDoc(b_->printerDc);
      }
      mpfchr_ReleaseTable(&device_);
      mpfcl_close(&status_, &device_, &b_->head);
    }
    ZunTestClearFailures();
    ExMpModClose(module_);
  }

  // Opens the output on a printer of the port and starts a page whose file
  // (for PDF and PNG printers) is `file`.
  // A PDF printer of 1,440 dots an inch keeps every twip of the advances.
  void openOn(const char* port, const std::string& file, const char* resolutions = "1440") {
    const std::string name = std::string("WT ") + port;
    addPrinter(name, port, resolutions);
    std::strncpy(first_, name.c_str(), sizeof first_ - 1);
    device_.firstPrinter = first_;
    b_ = reinterpret_cast<DEVTBL*>(mpfop_open(&status_, &device_));
    ASSERT_NE(b_, nullptr) << std::hex << status_.status;
    output_->deviceBlock = &b_->head;
    HDC dc = b_->printerDc;
    DOCINFOA info{sizeof(DOCINFOA), "text", file.c_str(), nullptr, 0};
    ASSERT_GT(StartDocA(dc, &info), 0);
    ASSERT_GT(StartPage(dc), 0);
    pageStarted_ = true;
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1440, 1440, nullptr);
    SetViewportExtEx(dc, printer_.resolutionX, printer_.resolutionY, nullptr);
    SetBkMode(dc, TRANSPARENT);
    b_->drawing = dc;
  }
  // Ends the page and the document and closes the output (the layer
  // finishes the file when the context goes).
  void endPage() {
    ASSERT_GT(EndPage(b_->printerDc), 0);
    ASSERT_GT(EndDoc(b_->printerDc), 0);
    pageStarted_ = false;
    mpfchr_ReleaseTable(&device_);
    mpfcl_close(&status_, &device_, &b_->head);
    b_ = nullptr;
  }

  // Character attributes of a field: sizes in 1/10 point, pitches in 1/100.
  void attributes(WORD size, LONG dbPitch, LONG sbPitch) {
    MpPrintState& p = b_->head.print;
    p.dbSize = p.sbSize = size;
    p.dbPitch = dbPitch;
    p.sbPitch = sbPitch;
  }
  // One field's text laid out and written at (x, y) in 1/7200 inch.
  int write(const std::string& text, LONG x, LONG y) {
    b_->head.currentX = x;
    b_->head.currentY = y;
    MpCharTable* t = nullptr;
    const BYTE* bytes = reinterpret_cast<const BYTE*>(text.data());
    if (mpfchr001_setcharctltbl(&status_, &device_, &b_->head, bytes, DWORD(text.size()), &t) < 0) return -1;
    return mpfchr100_devwrtmain(&status_, &device_, &b_->head, t);
  }
  MpCharTable* table(const std::string& text) {
    MpCharTable* t = nullptr;
    const BYTE* bytes = reinterpret_cast<const BYTE*>(text.data());
    return mpfchr001_setcharctltbl(&status_, &device_, &b_->head, bytes, DWORD(text.size()), &t) < 0 ? nullptr : t;
  }
  std::string statusCode() const { return {char(status_.status >> 8), char(status_.status & 0xFF)}; }
  WORD detail() const { return WORD(status_.status >> 16); }
  std::string file(const char* name) const { return testing::TempDir() + "wintext_" + name; }

  WinTextOutput o_;
  EXMPTBL*& module_ = o_.module;
  std::unique_ptr<MpOutput>& output_ = o_.output;
  PRINF& printer_ = o_.printer;
  DITBL& device_ = o_.device;
  MpStatusContext& status_ = o_.status;
  MpColour (&colours_)[MP_COLOURS] = o_.colours;
  char first_[64] = {};
  DEVTBL* b_ = nullptr;
  bool pageStarted_ = false;
};

// ---- fields on the PDF printer ----------------------------------------------

TEST_F(WinText, FieldsReachThePdfAsTextInEmbeddedFontsAtTheirPositions) {
  const std::string pdf = file("fields.pdf");
  openOn("PDF:", pdf);
  attributes(120, 1201, 600);
  const std::string kanji = "請求書番号明細合計金額";  // ten full-width characters and one
  ASSERT_EQ(write(sjis(kanji.substr(0, 30)), 7200, 7200), 0) << statusCode();
  attributes(100, 1000, 500);
  ASSERT_EQ(write("INVOICE 2026-0042", 7200, 14400), 0) << statusCode();
  b_->head.print.dbStyle = 1;  // Gothic
  ASSERT_EQ(write(sjis("ゴシック体の項目"), 7200, 28800), 0) << statusCode();
  endPage();

  EXPECT_EQ(std::system(("qpdf --check '" + pdf + "' >/dev/null 2>&1").c_str()), 0);
  const std::string fonts = run("pdffonts '" + pdf + "'");
  EXPECT_NE(fonts.find("IPAMincho"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("IPAGothic"), std::string::npos) << fonts;
  std::istringstream lines(fonts);
  std::string line;
  std::getline(lines, line);
  std::getline(lines, line);
  while (std::getline(lines, line)) EXPECT_NE(line.find(" yes "), std::string::npos) << "not embedded: " << line;
  const std::string text = run("pdftotext -raw '" + pdf + "' -");
  for (const std::string& word :
       {kanji.substr(0, 30), std::string("INVOICE"), std::string("2026-0042"), std::string("ゴシック体の項目")})
    EXPECT_NE(text.find(word), std::string::npos) << word << " in " << text;

  // The first run starts at x / 100 points and ten characters at pitch
  // 1201 span nine advances of 12.01 points and the last glyph.
  const std::string boxes = run("pdftotext -bbox '" + pdf + "' -");
  const size_t at = boxes.find(kanji.substr(0, 30));
  ASSERT_NE(at, std::string::npos) << boxes;
  const size_t open = boxes.rfind("<word", at);
  double xMin = 0, xMax = 0;
  ASSERT_EQ(std::sscanf(boxes.c_str() + open, "<word xMin=\"%lf\" yMin=\"%*f\" xMax=\"%lf\"", &xMin, &xMax), 2);
  EXPECT_NEAR(xMin, 72.0, 0.05);
  EXPECT_NEAR(xMax - xMin, 9 * 12.01 + 12.0, 0.05);
}

// An OCR-B field (single-byte typeface 1) on the PDF printer: the document
// is whole, its fonts embedded, and pdftotext reads the digits.
TEST_F(WinText, OcrBFieldsReachThePdfWhole) {
  const std::string pdf = file("ocrb.pdf");
  openOn("PDF:", pdf);
  attributes(100, 1000, 500);
  b_->head.print.sbStyle = 1;  // OCR-B
  ASSERT_EQ(write("4912345678904", 7200, 7200), 0) << statusCode();
  endPage();
  EXPECT_EQ(std::system(("qpdf --check '" + pdf + "' >/dev/null 2>&1").c_str()), 0);
  const std::string fonts = run("pdffonts '" + pdf + "'");
  std::istringstream lines(fonts);
  std::string line;
  int fontLines = 0;
  for (int n = 0; std::getline(lines, line); ++n)
    if (n >= 2 && !line.empty()) {
      ++fontLines;
      EXPECT_NE(line.find(" yes "), std::string::npos) << "not embedded: " << line;
    }
  EXPECT_GT(fontLines, 0) << fonts;
  // In its reading order: raw order puts each of these narrowly pitched
  // glyphs of the Type 3 face on a line of its own.
  const std::string text = run("pdftotext '" + pdf + "' -");
  EXPECT_NE(text.find("4912345678904"), std::string::npos) << text;
}

// Text of a Unicode output in the engine's extended form: a character
// below 0x80 as its byte, any other as 0xFF, a flag (0x20, 0x80 for a
// half-width one, 1 / 2 / 3 for no / a high / a low zero byte) and the two
// bytes low first, zero bytes as 0xFF.
std::string extendedUnicode(const std::u16string& text) {
  std::string out;
  for (const char16_t c : text) {
    if (c < 0x80) {
      out += char(c);
      continue;
    }
    const BYTE low = BYTE(c & 0xFF), high = BYTE(c >> 8);
    const bool half = c >= 0xFF61 && c <= 0xFF9F;
    const BYTE flag = BYTE(0x20 | (half ? 0x80 : 0) | (!low ? 3 : !high ? 2 : 1));
    out += char(0xFF);
    out += char(flag);
    out += char(low ? low : 0xFF);
    out += char(high ? high : 0xFF);
  }
  return out;
}

// A Unicode output (the platform's wide calls): the core's extended Unicode
// cells are measured and drawn as UCS-2 and reach the PDF as the same
// characters, full-width runs at their pitch, half-width katakana and ASCII
// among them; no multi-byte text call is made.
TEST_F(WinText, UnicodeTextGoesThroughTheWideCalls) {
  ExMpModSetAPICode(module_, 0);
  device_.outputCodeSystem = 16;
  const std::string pdf = file("unicode.pdf");
  openOn("PDF:", pdf);
  ZunTestResetCallCounts();
  attributes(120, 1201, 600);
  const std::u16string kanji = u"請求書番号明細合計金額";
  ASSERT_EQ(write(extendedUnicode(kanji.substr(0, 10)), 7200, 7200), 0) << statusCode();
  attributes(100, 1000, 500);
  ASSERT_EQ(write(extendedUnicode(u"No.42 ｶﾅ　全角"), 7200, 14400), 0) << statusCode();
  b_->head.print.spacingMarks |= 0x01;  // proportional: the widths are measured
  ASSERT_EQ(write(extendedUnicode(u"Total 合計 ﾃﾞｰﾀ"), 7200, 21600), 0) << statusCode();
  EXPECT_EQ(ZunTestCallCount("ExtTextOutA"), 0);
  endPage();

  EXPECT_EQ(std::system(("qpdf --check '" + pdf + "' >/dev/null 2>&1").c_str()), 0);
  const std::string text = run("pdftotext -raw '" + pdf + "' -");
  for (const char* word : {"請求書番号明細合計金", "No.42", "ｶﾅ", "全角", "Total", "合計", "ﾃﾞｰﾀ"})
    EXPECT_NE(text.find(word), std::string::npos) << word << " in " << text;
  const std::string boxes = run("pdftotext -bbox '" + pdf + "' -");
  const size_t at = boxes.find("請求書番号明細合計金");
  ASSERT_NE(at, std::string::npos) << boxes;
  double xMin = 0, xMax = 0;
  const char* word = boxes.c_str() + boxes.rfind("<word", at);
  ASSERT_EQ(std::sscanf(word, "<word xMin=\"%lf\" yMin=\"%*f\" xMax=\"%lf\"", &xMin, &xMax), 2);
  EXPECT_NEAR(xMin, 72.0, 0.05);
  EXPECT_NEAR(xMax - xMin, 9 * 12.01 + 12.0, 0.05);
}

// With font logging on, the font of a selection and the text of a run go
// to the output's font records.
TEST_F(WinText, FontAndTextRecordsInThePrintLog) {
  DWORD error = 0;
  void* log = mpclg_Open(&error);
  ASSERT_NE(log, nullptr) << error;
  mpclg_Link(log, module_);
  mpLogSetFlags(log, 0x04);
  status_.log = log;
  openOn("PDF:", file("logged.pdf"));
  attributes(105, 1050, 525);
  ASSERT_EQ(write("LOGGED", 7200, 7200), 0) << statusCode();
  endPage();
  namespace fs = std::filesystem;
  std::string records;
  for (const auto& e : fs::recursive_directory_iterator(fs::path(std::getenv("ZUN_HOME")) / "drive_c"))
    if (e.is_regular_file() && e.path().filename() == "FNT.TMP") {
      std::ifstream in(e.path(), std::ios::binary);
      records.assign(std::istreambuf_iterator<char>(in), {});
    }
  mpclg_Close(log);
  status_.log = nullptr;
  EXPECT_NE(records.find(sjis("ＭＳ 明朝")), std::string::npos) << records;
  EXPECT_NE(records.find("LOGGED"), std::string::npos) << records;
}

TEST_F(WinText, TwoEqualSelectionsKeepOneFont) {
  openOn("PDF:", file("reuse.pdf"));
  attributes(105, 1050, 525);
  MpFontRequest r;
  mpFontRequestOf(b_, MP_FONT_KIND_JAPANESE, &r);
  r.measure = 1;
  ASSERT_EQ(mpfwr356_sljpft(&device_, b_, nullptr, &r), 0);
  HGDIOBJ first = GetCurrentObject(b_->drawing, OBJ_FONT);
  MpFontRequest again;
  mpFontRequestOf(b_, MP_FONT_KIND_JAPANESE, &again);
  again.measure = 1;
  ASSERT_EQ(mpfwr356_sljpft(&device_, b_, nullptr, &again), 0);
  EXPECT_EQ(GetCurrentObject(b_->drawing, OBJ_FONT), first);
  EXPECT_STREQ(again.face, r.face);
  // A missing face first in the chain leaves the font for the next face.
  const std::string missing = sjis("存在しない書体");
  std::strncpy(b_->head.print.dbFace, missing.c_str(), MP_FACE_BUFFER - 1);
  MpFontRequest third;
  mpFontRequestOf(b_, MP_FONT_KIND_JAPANESE, &third);
  third.measure = 1;
  ASSERT_EQ(mpfwr356_sljpft(&device_, b_, nullptr, &third), 0);
  EXPECT_EQ(GetCurrentObject(b_->drawing, OBJ_FONT), first);
  // The reset gives the context its own font back.
  mpfcm_FontReset(b_, &b_->fonts->table);
  EXPECT_NE(GetCurrentObject(b_->drawing, OBJ_FONT), first);
}

// A run after another drawing resets the cached text state; a cancel and
// a failing text-out give their statuses.
TEST_F(WinText, RunWriteStatuses) {
  openOn("PDF:", file("statuses.pdf"));
  attributes(105, 1050, 525);
  b_->drawingDone = 1;
  ASSERT_EQ(write("AB", 7200, 7200), 0);
  EXPECT_EQ(b_->drawingDone, 0);
  struct Case {
    std::string text;
    const char* status;
    WORD detail;
  };
  const Case cases[] = {
      {"AB", "53", 0x02B0}, {"A", "53", 0x02B1}, {sjis("漢字"), "52", 0x02B0}, {sjis("漢"), "52", 0x02B1}};
  for (const Case& c : cases) {
    status_.status = MP_STATUS_OK;
    ZunTestFailCall("ExtTextOutA", 1, 87);
    EXPECT_EQ(write(c.text, 7200, 14400), -1);
    EXPECT_EQ(statusCode(), c.status) << c.text;
    EXPECT_EQ(detail(), c.detail) << c.text;
    EXPECT_EQ(status_.detail, 87);
    ZunTestClearFailures();
  }
  status_.status = MP_STATUS_OK;
  b_->cancelRequest = 1;
  EXPECT_EQ(write("AB", 7200, 21600), -1);
  EXPECT_EQ(statusCode(), "92");
  EXPECT_EQ(detail(), 0x12B0);
  b_->cancelRequest = 0;
}

// The print API on the Windows back-end: a record of a form of the forms
// folder (the sample invoice is put there), in the code of `codeType`, runs
// through the layout, the fonts, the run writer and the job and page control
// of the printer output into a PDF document of the layer's printer; the
// document's path (empty when there is not one).
std::filesystem::path printRecord(BYTE codeType, const char* form, const char* recordName, const std::string& record) {
  namespace fs = std::filesystem;
  MpSetBackend(MP_BACKEND_PRINTER, mpWinPrinterTable());
  const fs::path drive = fs::path(std::getenv("ZUN_HOME")) / "drive_c";
  fs::create_directories(drive / "forms");
  fs::create_directories(drive / "env");
  fs::copy_file(fs::path(MP10_SAMPLE_FORMS) / "invoice.pmd", drive / "forms" / "INVOICE.pmd",
                fs::copy_options::overwrite_existing);
  // Documents without an output name go to the temporary folder.
  const fs::path folder = drive / "windows" / "temp";
  fs::create_directories(folder);
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ".pdf") fs::remove(e.path());
  addPrinter("WT Api", "PDF:");
  // Output mode 0x100: the pages print into the printer's document.
  std::ofstream(drive / "env" / "printer.env", std::ios::binary)
      << "PRTNAME     WT Api\r\nSTREAM      0\r\nSTREAMENV   256\r\nLFCODE      6\r\nMEDDIR      C:\\forms\r\n"
         "MEDSUF      pmd\r\n";
  MpOpenArea open{};
  open.codeType = codeType;
  MpFeedbackArea feedback;
  std::memset(&feedback, ' ', sizeof feedback);
  void* h = DolpOpenEx(&open, &feedback, "C:\\env\\printer.env", nullptr);
  EXPECT_NE(h, reinterpret_cast<void*>(-1)) << std::string(feedback.returnCode, 2);
  if (h == reinterpret_cast<void*>(-1)) return {};
  MpFeedbackArea f;
  std::memset(&f, ' ', sizeof f);
  std::memcpy(f.recordKind, "  ", 2);
  std::memcpy(f.recordName, (std::string(recordName) + "        ").c_str(), 8);
  std::memcpy(f.formName, (std::string(form) + "        ").c_str(), 8);
  char data[100] = {};
  std::memcpy(data, record.data(), std::min(record.size(), sizeof data));
  f.recordLength = sizeof data;
  f.longFormName = nullptr;
  f.dateRecord = nullptr;
  f.userFormData = nullptr;
  EXPECT_EQ(DolpWriteEx(h, &f, data), 0) << std::string(f.returnCode, 2) << std::hex << f.status;
  EXPECT_EQ(std::string(f.returnCode, 2), "00");
  EXPECT_EQ(DolpCloseEx(h, &f), 0) << std::string(f.returnCode, 2);
  // One document in the temporary folder.
  std::vector<fs::path> documents;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ".pdf") documents.push_back(e.path());
  EXPECT_EQ(documents.size(), 1u);
  if (documents.size() != 1) return {};
  EXPECT_EQ(std::system(("qpdf --check '" + documents[0].string() + "' >/dev/null 2>&1").c_str()), 0);
  EXPECT_NE(run("pdffonts '" + documents[0].string() + "'").find("yes"), std::string::npos);  // embedded
  return documents[0];
}

// The text of a PDF without blanks (the characters of a field stand one a
// cell, which pdftotext reads as words).
std::string pdfText(const std::filesystem::path& pdf) {
  std::string text = run("pdftotext -raw '" + pdf.string() + "' -");
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text;
}

TEST(WinTextApi, RecordWritesOnThePrinterOutput) {
  ZunTestResetCallCounts();
  const std::filesystem::path pdf = printRecord(0, "INVOICE", "CUSTNO", "12345678");
  ASSERT_FALSE(pdf.empty());
  EXPECT_GT(ZunTestCallCount("ExtTextOutA"), 0);  // the field reached the run writer
  const std::string text = pdfText(pdf);
  EXPECT_NE(text.find("12345678"), std::string::npos) << text;
}

// A Unicode-coded record (code system 16: its double-byte text in UCS-2 in
// the platform's byte order, little endian, as printer outputs read it) on a
// form read by the form-definition reader prints its
// Japanese text through the wide calls.
TEST(WinTextApi, UnicodeRecordPrintsItsJapaneseText) {
  namespace fs = std::filesystem;
  const fs::path home = std::getenv("ZUN_HOME");
  fs::create_directories(home / "drive_c" / "forms");
  std::ofstream(home / "wintext_uni.json") << R"({"edition": 14, "lines": 20, "columns": 80, "dataLength": 28,
    "items": [{"name": "NO", "type": 34, "line": 1, "column": 4, "width": 8, "length": 8, "offset": 0},
              {"name": "NAME", "type": 19, "line": 3, "column": 4, "width": 20, "length": 20, "offset": 8}],
    "sections": [{"name": "DE", "members": ["NO", "NAME"]}]})";
  ASSERT_EQ(std::system(("/usr/bin/python3 " MP10_READER_FORM_TOOL " '" + (home / "wintext_uni.json").string() + "' '" +
                         (home / "drive_c" / "forms" / "UNI.pmd").string() + "' '" +
                         (home / "wintext_uni.txt").string() + "'")
                            .c_str()),
            0);
  const std::string name = recode("請求明細書", "UTF-8", "UCS-2LE");
  ASSERT_EQ(name.size(), 10u);
  ZunTestResetCallCounts();
  const fs::path pdf = printRecord(16, "UNI", "DE", "12345678" + name);
  ASSERT_FALSE(pdf.empty());
  EXPECT_EQ(ZunTestCallCount("ExtTextOutA"), 0);
  const std::string text = pdfText(pdf);
  EXPECT_NE(text.find("12345678"), std::string::npos) << text;
  EXPECT_NE(text.find("請求明細書"), std::string::npos) << text;
}

// One job whose forms ask for different papers (A4, then B5) stays one
// document of the layer's PDF printer: the paper change of the second form
// resets the device context instead of starting another print job, and
// each page has its own size (pdfinfo, in points).
TEST(WinTextApi, PaperChangeBetweenFormsStaysOneDocument) {
  namespace fs = std::filesystem;
  MpSetBackend(MP_BACKEND_PRINTER, mpWinPrinterTable());
  const fs::path drive = fs::path(std::getenv("ZUN_HOME")) / "drive_c";
  const fs::path forms = drive / "paperforms";
  fs::create_directories(forms);
  fs::create_directories(drive / "env");
  // The invoice form with the paper of its defaults record: 2 is A4, 6 B5.
  std::ifstream sample(fs::path(MP10_SAMPLE_FORMS) / "invoice.json");
  const std::string invoice((std::istreambuf_iterator<char>(sample)), std::istreambuf_iterator<char>());
  const std::string defaults = "[\"rec\", 4], ";
  ASSERT_NE(invoice.find(defaults), std::string::npos);
  for (const auto& [name, paper] : {std::pair{"A4FORM", 2}, std::pair{"B5FORM", 6}}) {
    std::string json = invoice;
    json.insert(json.find(defaults) + defaults.size(), "[\"sub\", 16, \"u16\", " + std::to_string(paper) + "], ");
    const fs::path base = forms / name;
    std::ofstream(base.string() + ".json") << json;
    ASSERT_EQ(std::system(
                  ("/usr/bin/python3 '" MP10_FIXTURE_TOOL "' '" + base.string() + ".json' '" + base.string() + ".pmd'")
                      .c_str()),
              0);
  }
  const fs::path folder = drive / "windows" / "temp";
  fs::create_directories(folder);
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ".pdf") fs::remove(e.path());
  addPrinter("WT Papers", "PDF:");
  std::ofstream(drive / "env" / "papers.env", std::ios::binary)
      << "PRTNAME     WT Papers\r\nSTREAM      0\r\nSTREAMENV   256\r\nLFCODE      6\r\nMEDDIR      C:\\paperforms\r\n"
         "MEDSUF      pmd\r\n";
  MpOpenArea open{};
  MpFeedbackArea feedback;
  std::memset(&feedback, ' ', sizeof feedback);
  void* h = DolpOpenEx(&open, &feedback, "C:\\env\\papers.env", nullptr);
  ASSERT_NE(h, reinterpret_cast<void*>(-1)) << std::string(feedback.returnCode, 2);
  for (const char* form : {"A4FORM  ", "B5FORM  "}) {
    MpFeedbackArea f;
    std::memset(&f, ' ', sizeof f);
    std::memcpy(f.recordKind, "  ", 2);
    std::memcpy(f.recordName, "CUSTNO  ", 8);
    std::memcpy(f.formName, form, 8);
    char data[100] = "12345678";
    f.recordLength = sizeof data;
    f.longFormName = nullptr;
    f.dateRecord = nullptr;
    f.userFormData = nullptr;
    EXPECT_EQ(DolpWriteEx(h, &f, data), 0) << form << std::string(f.returnCode, 2) << std::hex << f.status;
  }
  MpFeedbackArea f;
  std::memset(&f, ' ', sizeof f);
  EXPECT_EQ(DolpCloseEx(h, &f), 0) << std::string(f.returnCode, 2);
  std::vector<fs::path> documents;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ".pdf") documents.push_back(e.path());
  ASSERT_EQ(documents.size(), 1u);
  const std::string pdf = documents[0].string();
  EXPECT_EQ(std::system(("qpdf --check '" + pdf + "' >/dev/null 2>&1").c_str()), 0);
  const std::string info = run("pdfinfo '" + pdf + "'");
  EXPECT_TRUE(std::regex_search(info, std::regex("Pages: +2\n"))) << info;
  const std::pair<long, long> papers[] = {{595, 842}, {516, 729}};  // A4, B5 in points
  for (int page = 1; page <= 2; ++page) {
    const std::string n = std::to_string(page);
    const std::string text = run("pdfinfo -f " + n + " -l " + n + " '" + pdf + "'");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex("Page +" + n + " size: +([0-9.]+) x ([0-9.]+)"))) << text;
    EXPECT_EQ(std::lround(std::stod(m[1])), papers[page - 1].first) << text;
    EXPECT_EQ(std::lround(std::stod(m[2])), papers[page - 1].second) << text;
  }
}

// ---- the font chains ----------------------------------------------------------

struct Chain {
  const char* name;
  const char* dbFace;  // UTF-8
  WORD size;
  BYTE selector;
  int result;
  const char* face;  // UTF-8 face chosen, or the status
  LONG height;       // tmHeight in twips, 0 not checked
};

TEST_F(WinText, JapaneseChainTable) {
  openOn("PDF:", file("chains.pdf"));
  device_.winText.japaneseDefault = nullptr;
  const std::string mincho = "ＭＳ 明朝";
  const Chain chains[] = {
      {"installed face", "ＭＳ ゴシック", 105, 1, 0, "ＭＳ ゴシック", 0},
      {"missing face", "存在しない書体", 105, 1, 0, "ＭＳ 明朝", 0},
      {"size 20", "ＭＳ 明朝", 20, 1, 0, "ＭＳ 明朝", 60},
      {"size 4000", "ＭＳ 明朝", 4000, 1, 0, "ＭＳ 明朝", 6000},
      {"selector 3 without its faces", "", 105, 3, 0, "ＭＳ 明朝", 0},
      {"selector 2", "", 105, 2, -1, "9J", 0},
      {"selector 4", "", 105, 4, -1, "9J", 0},
  };
  for (const Chain& c : chains) {
    SCOPED_TRACE(c.name);
    status_.status = MP_STATUS_OK;
    const std::string face = sjis(c.dbFace);
    std::strncpy(b_->head.print.dbFace, face.c_str(), MP_FACE_BUFFER - 1);
    attributes(c.size, 1050, 525);
    b_->textState.selector = c.selector;
    MpFontRequest r;
    mpFontRequestOf(b_, MP_FONT_KIND_JAPANESE, &r);
    r.measure = 1;
    EXPECT_EQ(mpfwr356_sljpft(&device_, b_, nullptr, &r), c.result);
    if (c.result == 0) {
      EXPECT_EQ(std::string(r.face), sjis(c.face));
      EXPECT_EQ(r.metrics.tmCharSet, 128);
      if (c.height) {
        EXPECT_NEAR(r.metrics.tmHeight - r.metrics.tmInternalLeading, c.height, c.height / 20 + 2);
      }
    } else {
      EXPECT_EQ(statusCode(), c.face);
      EXPECT_EQ(detail(), 0x02B5);
    }
  }
  b_->textState.selector = 1;
  (void)mincho;
}

TEST_F(WinText, AnkOcrClassAndVerticalReplacedFace) {
  openOn("PDF:", file("ank.pdf"));
  attributes(0, 0, 0);
  b_->head.print.sbStyle = 1;
  MpFontRequest r;
  mpFontRequestOf(b_, MP_FONT_KIND_ANK, &r);
  r.measure = 1;
  ASSERT_EQ(mpfwr355_slakft(&device_, b_, nullptr, &r), 0);
  EXPECT_STREQ(r.face, "OCR-B HX 10cpi");
  EXPECT_EQ(r.size, 120);
  EXPECT_NEAR(r.metrics.tmHeight - r.metrics.tmInternalLeading, 240, 15);

  // Vertical writing with a rotation on a face the layer replaces: the
  // "@" form of the replacement, no escapement.
  attributes(105, 1050, 525);
  b_->head.print.dbRotation = 1;
  b_->head.print.dbAngle = 90;
  std::strcpy(b_->head.print.dbFace, "NoSuchRasterFace");
  MpFontRequest v;
  mpFontRequestOf(b_, MP_FONT_KIND_JAPANESE, &v);
  v.measure = 1;
  ASSERT_EQ(mpfwr356_sljpft(&device_, b_, nullptr, &v), 0);
  EXPECT_EQ(std::string(v.face), sjis("@ＭＳ 明朝"));
  EXPECT_EQ(b_->textState.faceReplaced, 1);
  EXPECT_EQ(b_->fonts->table.current.lfEscapement, 0);
}

TEST_F(WinText, FaceOutsideShiftJisFallsThroughForJapaneseOnly) {
  openOn("PDF:", file("latin.pdf"));
  const std::string font = file("latin.ttf");
  ASSERT_EQ(std::system(("/usr/bin/python3 '" MP10_LATIN_FONT_TOOL "' '" + font + "' 'WT Latin'").c_str()), 0);
  ASSERT_GT(AddFontResourceA(font.c_str()), 0);
  attributes(105, 1050, 525);
  std::strcpy(b_->head.print.dbFace, "WT Latin");
  std::strcpy(b_->head.print.sbFace, "WT Latin");
  MpFontRequest japanese;
  mpFontRequestOf(b_, MP_FONT_KIND_JAPANESE, &japanese);
  japanese.measure = 1;
  ASSERT_EQ(mpfwr356_sljpft(&device_, b_, nullptr, &japanese), 0);
  EXPECT_EQ(std::string(japanese.face), sjis("ＭＳ 明朝"));
  MpFontRequest ank;
  mpFontRequestOf(b_, MP_FONT_KIND_ANK, &ank);
  ank.measure = 1;
  ASSERT_EQ(mpfwr355_slakft(&device_, b_, nullptr, &ank), 0);
  EXPECT_STREQ(ank.face, "WT Latin");
  mpfcm_FontReset(b_, &b_->fonts->table);
  RemoveFontResourceA(font.c_str());
}

// ---- reference points on the PNG printer ----------------------------------------

// Ink box of a page (pixels): left, top, right, bottom.
bool inkBox(const std::string& png, long box[4]) {
  const std::string info = run("convert '" + png + "' -trim info: 2>/dev/null");
  long w = 0, h = 0, x = 0, y = 0;
  const size_t at = info.find(' ', info.find(' ') + 1);
  if (at == std::string::npos || std::sscanf(info.c_str() + at, " %ldx%ld %*dx%*d+%ld+%ld", &w, &h, &x, &y) != 4)
    return false;
  box[0] = x;
  box[1] = y;
  box[2] = x + w;
  box[3] = y + h;
  return true;
}

TEST_F(WinText, ReferencePointsOfRotationsAndPageDirection) {
  constexpr LONG kX = 14400, kY = 14400, kH = 2400, kL = 4 * 2400;  // 1/7200 inch
  struct Case {
    const char* name;
    WORD angle;
    BYTE direction;
    LONG left, top, right, bottom;  // the expected ink box in 1/7200 inch
  };
  const Case cases[] = {
      {"upright", 0, 0, kX, kY, kX + kL, kY + kH},          {"90 degrees", 90, 0, kX, kY + kH - kL, kX + kH, kY + kH},
      {"180 degrees", 180, 0, kX, kY, kX + kL, kY + kH},    {"270 degrees", 270, 0, kX, kY, kX + kH, kY + kL},
      {"page direction 2", 0, 2, kX - kL, kY - kH, kX, kY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out =
        file((std::string("place_") + std::to_string(c.angle) + "_" + std::to_string(c.direction)).c_str());
    openOn("PNG:", out + ".png", "200");
    attributes(240, 2400, 1200);
    b_->head.print.dbAngle = c.angle;
    b_->head.print.textRotation = c.direction;
    ASSERT_EQ(write(sjis("回転文字"), kX, kY), 0) << statusCode();
    endPage();
    long ink[4];
    ASSERT_TRUE(inkBox(out + "-1.png", ink));
    const double px = 200.0 / 7200;  // pixels per 1/7200 inch at 200 dpi
    const double slack = kH * px * 0.15;
    const double want[4] = {c.left * px, c.top * px, c.right * px, c.bottom * px};
    EXPECT_GE(ink[0], want[0] - slack);
    EXPECT_GE(ink[1], want[1] - slack);
    EXPECT_LE(ink[2], want[2] + slack);
    EXPECT_LE(ink[3], want[3] + slack);
    // The ink fills most of the box both ways.
    EXPECT_GT(ink[2] - ink[0], 0.6 * (want[2] - want[0]));
    EXPECT_GT(ink[3] - ink[1], 0.6 * (want[3] - want[1]));
  }
}

// ---- character information and advances ---------------------------------------

TEST(PitchArray, RemaindersCarryAcrossTheRun) {
  std::vector<LONG> extents(10, 1201);
  INT out[11];
  mpfwr_PitchArray(extents.data(), 10, out);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(out[i], i == 4 || i == 9 ? 241 : 240) << i;
  EXPECT_EQ(out[10], 0);
}

TEST_F(WinText, CharacterInformationRules) {
  openOn("PDF:", file("info.pdf"));
  attributes(105, 1050, 525);
  b_->head.print.spacingMarks = 0x01;  // proportional
  // Rotated by 90 degrees: no widths, both classes advance by their pitch.
  b_->head.print.dbAngle = 90;
  MpCharTable* t = table(sjis("回転ABC"));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->proportional[0], 0);
  EXPECT_EQ(t->proportional[1], 0);
  EXPECT_EQ(t->entries[0].advance, t->fullWidth.pitch);
  b_->head.print.dbAngle = 0;

  // A fixed-pitch Japanese run is measured with one query of one character
  // (the second field: its font is the first one's, created once).
  ASSERT_NE(table(sjis("固定ピッチの文字列")), nullptr);
  ZunTestResetCallCounts();
  t = table(sjis("固定ピッチの文字列"));
  ASSERT_NE(t, nullptr) << statusCode();
  const int queries = ZunTestCallCount("GetCharWidth32A") + ZunTestCallCount("GetTextExtentExPointA") +
                      ZunTestCallCount("GetCharacterPlacementA");
  EXPECT_EQ(queries, 1);
  for (DWORD i = 1; i < t->count; ++i) EXPECT_EQ(t->entries[i].width, t->entries[0].width);

  // ANK with a horizontal label magnification of 50 percent halves the
  // cell width, not the pitch.
  b_->head.print.widthScale = 50;
  t = table("ABC");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->halfWidth.width, 525 / 2);
  EXPECT_EQ(t->halfWidth.pitch, 525);
  b_->head.print.widthScale = 0;
}

TEST_F(WinText, ExternalCharactersOfTwoSelectorsKeepTheLargestDescent) {
  openOn("PDF:", file("external.pdf"));
  attributes(105, 1050, 525);
  b_->head.print.spacingMarks = 0x01;
  // Selectors 2, 3, 2: no special faces are installed, so selector 2 fails
  // with "9J"; selector 3 alone measures with the ordinary chain.
  const std::string three = std::string("\xFF\x03\x88\x9F", 4) + std::string("\xFF\x03\x88\xA0", 4);
  MpCharTable* t = table(three);
  ASSERT_NE(t, nullptr) << statusCode();
  EXPECT_GT(t->entries[0].width, 0);
  EXPECT_GT(b_->textState.japanese.descent, 0);
  const std::string mixed = std::string("\xFF\x02\x88\x9F\xFF\x03\x88\xA0\xFF\x02\x88\xA1", 12);
  EXPECT_EQ(table(mixed), nullptr);
  EXPECT_EQ(statusCode(), "9J");
  EXPECT_EQ(detail(), 0x02B5);
}

// ---- code conversion -------------------------------------------------------------

class WinConversion : public WinText {
 protected:
  // The output's conversion opened for a record code system.
  int openCode(BYTE code) {
    device_.recordCodeSystem = code;
    b_ = reinterpret_cast<DEVTBL*>(mpfop_open(&status_, &device_));
    if (!b_) return -1;
    output_->deviceBlock = &b_->head;
    return 0;
  }
  // One double-byte (or single-byte) character converted.
  std::string convert(const std::string& source, BYTE from, BYTE to, bool single = false) {
    BYTE out[16] = {};
    MpConversionRecord r{};
    r.sourceCode = from;
    r.targetCode = to;
    r.source = reinterpret_cast<const BYTE*>(source.data());
    r.sourceLength = LONG(source.size());
    r.destination = out;
    r.capacity = sizeof out;
    (single ? mpfwr_ankcnv : mpfwr_jpncnv)(&device_, &printer_, &r);
    return std::string(reinterpret_cast<char*>(out), size_t(r.outputLength));
  }
  void SetUp() override {
    WinText::SetUp();
    // The front end stays loaded: its tables cache what the descriptors
    // opened for the process, which an unload would leave unreachable.
    static HMODULE frontEnd = LoadLibraryA("Q9TVICNV");
    ASSERT_NE(frontEnd, nullptr);
    addPrinter("WT Conv", "PDF:");
    std::strcpy(first_, "WT Conv");
    device_.firstPrinter = first_;
  }
};

TEST_F(WinConversion, EucRecordsConvertAsIconvDoes) {
  device_.winText.userDefinedArea = 0x0155;
  ASSERT_EQ(openCode(2), 0) << statusCode();
  for (const char* text : {"漢", "字", "ア", "表", "＃"}) {
    const std::string euc = recode(text, "UTF-8", "EUC-JP");
    EXPECT_EQ(convert(euc, 2, 1), sjis(text)) << text;
  }
  EXPECT_EQ(convert("\xF5\xA1", 2, 1), "\xF0\x40");
  EXPECT_EQ(convert("\xF6\xA1", 2, 1), "\xF0\x9F");
  const std::string substitute(device_.systemSubstituteFull, 2);
  EXPECT_EQ(convert("\xA1\x21", 2, 1), substitute);  // not EUC: the replacement
  EXPECT_EQ(convert("\x8E\xB1", 2, 1, true), "\xB1");
  EXPECT_EQ(convert("\xB1", 1, 2, true), "\x8E\xB1");
}

TEST_F(WinConversion, S90RecordsConvert) {
  ASSERT_EQ(openCode(7), 0) << statusCode();
  const std::string euc = recode("帳票", "UTF-8", "EUC-JP");
  EXPECT_EQ(convert(euc.substr(0, 2), 7, 1), sjis("帳"));
}

TEST_F(WinConversion, VudCharactersAndEbcdicBytes) {
  ASSERT_EQ(openCode(4), 0) << statusCode();
  MpWinConversion& c = b_->textState.conversion;
  ASSERT_NE(c.asciiEbcdic, nullptr);
  HMODULE asp = GetModuleHandleA("q9tvmasp");
  EXPECT_EQ(reinterpret_cast<void*>(c.cnvAscEb), reinterpret_cast<void*>(GetProcAddress(asp, "CnvAscEbs")));
  EXPECT_EQ(reinterpret_cast<void*>(c.chkEbcd), reinterpret_cast<void*>(GetProcAddress(asp, "ChkEbcd")));
  EXPECT_EQ(convert("\xC1", 4, 1, true), "A");  // EBCDIC A
  EXPECT_EQ(convert("A", 1, 4, true), "\xC1");
  // A VUD character the display information does not know: the replacement
  // in a four-byte form with selector 1.
  EXPECT_EQ(convert("\xF9\xA1", 4, 1), std::string("\xFF\x01", 2) + std::string(device_.systemSubstituteFull, 2));
  // One it knows: its Shift-JIS code, selector 1.
  const std::string known = convert("\xB4\xC1", 4, 1);
  ASSERT_EQ(known.size(), 4u);
  EXPECT_EQ(BYTE(known[0]), 0xFF);
  EXPECT_EQ(known[1], 1);
}

// The product's own converter (module kind 24) when the registry names its
// folder: loaded, the outside-converter bit set, and user-defined EUC codes
// left to it.
TEST_F(WinConversion, ProductConverterUnderItsFolder) {
  setenv("ZUN_MODULE_PATH", MP10_FAKE_PRODUCT_DIR, 1);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Halvex\\KORVEN\\Korven", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const char folder[] = "C:\\KORVEN";
  RegSetValueExA(key, "insdir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder), sizeof folder);
  RegCloseKey(key);
  device_.winText.userDefinedArea = 0x0155;
  ASSERT_EQ(openCode(2), 0) << statusCode();
  EXPECT_TRUE(b_->state & MP_DEVTBL_CONV_PRODUCT);
  EXPECT_EQ(b_->textState.conversion.frontEnd, GetModuleHandleA("J9RNICNV"));
  EXPECT_EQ(convert("\xF5\xA1", 2, 1), "\xF5\xA1");  // the fake converter copies
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Halvex\\KORVEN\\Korven");
}

// EBCDIC with kana binds the kana entry of the ASCII-EBCDIC library; EUC
// records carrying VUD kana reach the display information by their VUD code.
TEST_F(WinConversion, KanaEbcdicAndEucWithVud) {
  ASSERT_EQ(openCode(3), 0) << statusCode();
  HMODULE asp = GetModuleHandleA("q9tvmasp");
  EXPECT_EQ(reinterpret_cast<void*>(b_->textState.conversion.cnvAscEb),
            reinterpret_cast<void*>(GetProcAddress(asp, "CnvAscEbk")));
  EXPECT_EQ(convert("\x81", 3, 1, true), "\xB1");  // half-width ア
  EXPECT_EQ(convert("\xB1", 1, 3, true), "\x81");
  mpfcl_close(&status_, &device_, &b_->head);
  b_ = nullptr;
  device_.winText.singleByteByIconv = 0;
  device_.winText.vudSwitch = 1;
  ASSERT_EQ(openCode(2), 0) << statusCode();
  const std::string euc = recode("ア", "UTF-8", "EUC-JP");
  EXPECT_EQ(convert(euc, 2, 1), std::string("\xFF\x01", 2) + sjis("ア"));
}

TEST(FontCallback, IsExportedByNameAndOrdinal) {
  HMODULE engine = mpModuleInstance();
  ASSERT_NE(engine, nullptr);
  FARPROC byName = GetProcAddress(engine, "mpfcm319_fonts");
  EXPECT_NE(byName, nullptr);
  EXPECT_EQ(GetProcAddress(engine, MAKEINTRESOURCEA(15)), byName);
}

TEST_F(WinConversion, ShiftJisAndUcs2LoadNothing) {
  for (BYTE code : {BYTE(1), BYTE(16)}) {
    ASSERT_EQ(openCode(code), 0) << statusCode();
    const MpWinConversion& c = b_->textState.conversion;
    EXPECT_EQ(c.frontEnd, nullptr);
    EXPECT_EQ(c.displayInfo, nullptr);
    EXPECT_EQ(c.asciiEbcdic, nullptr);
    EXPECT_EQ(device_.winText.singleByteByIconv, 1);
    mpfcl_close(&status_, &device_, &b_->head);
    b_ = nullptr;
    device_.winText.singleByteByIconv = 0;
  }
}

// ---- glyph files -------------------------------------------------------------------

class GlyphFiles : public WinText {
 protected:
  void SetUp() override {
    WinText::SetUp();
    setenv("ZUN_MODULE_PATH", MP10_FAKE_GLYPH_DIR, 1);
    device_.winText.glyphModule = "wtglyph.dll";
    device_.winText.glyphEntry = "WriteGlyphs";
    device_.winText.glyphPaths[0] = "C:\\glyphs\\one";
    device_.winText.glyphPaths[1] = "C:\\glyphs\\two";
    device_.winText.glyphInfoSize = 512;
    colours_[3] = {{10, 20, 30}, 0};
    openOn("PDF:", file("glyphs.pdf"));
    b_->head.print.colour = 3;
    b_->head.print.dbSize = 120;
  }
  // The fake library's answer: success (nonzero) and error code.
  void answer(int done, DWORD code) {
    HMODULE fake = GetModuleHandleA("wtglyph");
    ASSERT_NE(fake, nullptr);
    auto set = reinterpret_cast<void (*)(int, DWORD)>(reinterpret_cast<void*>(GetProcAddress(fake, "SetAnswer")));
    set(done, code);
  }
  const MpGlyphRequest& seen() {
    HMODULE fake = GetModuleHandleA("wtglyph");
    auto get =
        reinterpret_cast<const MpGlyphRequest* (*)()>(reinterpret_cast<void*>(GetProcAddress(fake, "LastRequest")));
    return *get();
  }
  const WCHAR text_[3] = {u'外', u'字', 0};
};

TEST_F(GlyphFiles, RequestHoldsTheTableFields) {
  ASSERT_EQ(mpfchr_GetGlyphFile(&status_, &device_, &b_->head, text_), 0) << statusCode();
  const MpGlyphRequest& q = seen();
  EXPECT_EQ(q.one, 1u);
  EXPECT_STREQ(q.firstPath, "C:\\glyphs\\one");
  EXPECT_STREQ(q.secondPath, "C:\\glyphs\\two");
  EXPECT_EQ(q.text, reinterpret_cast<const BYTE*>(text_));
  EXPECT_EQ(q.two, 2u);
  EXPECT_EQ(q.infoSize, 512u);
  EXPECT_NE(q.directory, nullptr);
  EXPECT_EQ(q.zero, 0u);
  EXPECT_EQ(q.alsoOne, 1u);
  EXPECT_NE(q.info, nullptr);
  const MpGlyphOptions& o = *q.options;
  EXPECT_EQ(o.resolution, printer_.resolutionX);
  EXPECT_EQ(o.size, 120u);
  EXPECT_EQ(o.colour[0], 10);
  EXPECT_EQ(o.colour[2], 30);
  EXPECT_EQ(o.background[1], 255);
  EXPECT_EQ(o.one, 1u);
}

TEST_F(GlyphFiles, ErrorCodesGiveTheirStatuses) {
  struct Row {
    DWORD code;
    const char* status;
    WORD detail;
  };
  const Row rows[] = {{1, "09", 0x02B0}, {2, "9Q", 0x02B0}, {3, "9R", 0x02B0}, {4, "09", 0x02B1}, {5, "18", 0x02B0},
                      {8, "21", 0x02B8}, {9, "09", 0x02B2}, {0, "09", 0x02B3}, {12, "09", 0x02B3}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    status_.status = MP_STATUS_OK;
    ASSERT_EQ(mpfchr_GetGlyphFile(&status_, &device_, &b_->head, text_), 0);  // loads the library
    answer(0, r.code);
    EXPECT_EQ(mpfchr_GetGlyphFile(&status_, &device_, &b_->head, text_), -1);
    EXPECT_EQ(statusCode(), r.status);
    EXPECT_EQ(detail(), r.detail);
    EXPECT_EQ(b_->textState.glyphs.module, nullptr);
  }
  for (DWORD code : {6u, 7u}) {
    status_.status = MP_STATUS_OK;
    ASSERT_EQ(mpfchr_GetGlyphFile(&status_, &device_, &b_->head, text_), 0);
    answer(0, code);
    EXPECT_EQ(mpfchr_GetGlyphFile(&status_, &device_, &b_->head, text_), 0);
    EXPECT_EQ(status_.status, MP_STATUS_OK);
    EXPECT_NE(b_->textState.glyphs.module, nullptr);
    answer(1, 0);
  }
}

TEST_F(GlyphFiles, MissingEntryGives9O) {
  device_.winText.glyphEntry = "NoSuchEntry";
  EXPECT_EQ(mpfchr_GetGlyphFile(&status_, &device_, &b_->head, text_), -1);
  EXPECT_EQ(statusCode(), "9O");
  EXPECT_EQ(detail(), 0x02B1);
}

}  // namespace
