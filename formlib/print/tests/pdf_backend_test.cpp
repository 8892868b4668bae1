// The PDF back-end through its entries, below the print API, in the order
// the stream back-end calls them: open, page control, cells, widths, text
// runs, page set, close. The writer library stand-ins and the conversion
// front end are loaded from the build's modules; qpdf and poppler's tools
// judge the files.
#include "pdf/pdf_backend.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine.h"
#include "pdf_fixture.h"
#include "pdf_output.h"
#include "pdf_tools.h"
#include "w32base/testapi.h"

HINSTANCE mpModuleInstance() { return nullptr; }

namespace {

using pdf_tools::shellQuoted;
using namespace pdf_output;

class PdfBackend : public OutputFolder {};

TEST_F(PdfBackend, WritesPagesWithTextThatToolsRead) {
  Output o(module_, settings_, out("text.pdf"));
  ASSERT_TRUE(o.open()) << statusCode(o.s);
  EXPECT_EQ(o.printer.modelKind, MP_PRINTER_PDF);
  o.attributes();
  ASSERT_EQ(o.page(), 0);
  ASSERT_EQ(o.run(u"請求書", 7200, 7200), 0);
  o.block->text.ank.typeface = 3;  // gothic
  ASSERT_EQ(o.run(u"No.123", 7200, 10000), 0);
  ASSERT_EQ(o.endPage(), 0);
  o.device.paperWidth = 41952;  // A5
  o.device.paperHeight = 59527;
  ASSERT_EQ(o.page(), 0);
  o.block->text.kanji.typeface = 1;
  ASSERT_EQ(o.run(u"合計　金額", 7200, 7200), 0);
  ASSERT_EQ(o.endPage(), 0);
  ASSERT_EQ(o.close(), 0) << statusCode(o.s);

  const std::string file = out("text.pdf");
  EXPECT_EQ(pdf_tools::run("qpdf --check " + shellQuoted(file)).status, 0);
  const std::string fonts = pdf_tools::fonts(file);
  EXPECT_NE(fonts.find("IPAMincho"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("IPAGothic"), std::string::npos) << fonts;
  EXPECT_TRUE(pdf_tools::allEmbedded(file)) << fonts;
  EXPECT_EQ(pdf_tools::words(file), utf8(u"請求書 No.123 合計 金額"));
  EXPECT_EQ(pdf_tools::pageSize(file, 1), "595.27 x 841.88");
  EXPECT_EQ(pdf_tools::pageSize(file, 2), "419.52 x 595.27");
}

// The bounding boxes of pdftotext -bbox by word: xMin, yMin, xMax, yMax.
std::map<std::string, std::array<double, 4>> boxes(const std::string& file) {
  const std::string html = pdf_tools::run("pdftotext -bbox " + shellQuoted(file) + " -").text;
  std::map<std::string, std::array<double, 4>> out;
  for (size_t at = html.find("<word "); at != std::string::npos; at = html.find("<word ", at + 1)) {
    std::array<double, 4> b{};
    const char* keys[4] = {"xMin=\"", "yMin=\"", "xMax=\"", "yMax=\""};
    for (int k = 0; k < 4; ++k) b[k] = std::stod(html.substr(html.find(keys[k], at) + std::strlen(keys[k])));
    const size_t text = html.find('>', at) + 1;
    out[html.substr(text, html.find("</word>", text) - text)] = b;
  }
  return out;
}

TEST_F(PdfBackend, RunsStandWhereThePositionRuleAndThePitchPutThem) {
  Output o(module_, settings_, out("place.pdf"));
  ASSERT_TRUE(o.open());
  o.attributes();
  ASSERT_EQ(o.page(), 0);
  ASSERT_EQ(o.run(u"位置", 10000, 20000), 0);
  const LONG normalOffset = o.table.fullWidth.ascent;
  // Superscript above the line and subscript below it: half size.
  o.block->text.kanji.scaling = MP_SCALE_SUPERSCRIPT;
  o.table.linePosition = 1;
  ASSERT_EQ(o.run(u"上付", 10000, 40000), 0);
  const LONG superOffset = o.table.fullWidth.ascent + 120 * 10 / 2;
  o.block->text.kanji.scaling = MP_SCALE_SUBSCRIPT;
  o.table.linePosition = 0;
  ASSERT_EQ(o.run(u"下付", 30000, 40000), 0);
  o.block->text.kanji.scaling = 0;
  // Four ANK characters 6 points wide at an 8 point pitch.
  o.block->text.ank.pitch = 800;
  ASSERT_EQ(o.run(u"ABCD", 10000, 60000, true), 0);
  ASSERT_EQ(o.endPage(), 0);
  ASSERT_EQ(o.close(), 0);

  auto b = boxes(out("place.pdf"));
  ASSERT_EQ(b.size(), 4u);
  const auto normal = b[utf8(u"位置")], super = b[utf8(u"上付")], sub = b[utf8(u"下付")], pitched = b["ABCD"];
  EXPECT_NEAR(normal[0], 100.0, 0.2);
  EXPECT_NEAR(super[0], 100.0, 0.2);
  EXPECT_NEAR(sub[0], 300.0, 0.2);
  // The two half-size runs share their font box: their baselines differ by
  // the superscript's offset (the subscript's is 0).
  EXPECT_NEAR(super[3] - sub[3], superOffset / 100.0, 0.2);
  // Normal text: the baseline lies the font height below the start.
  // The subscript's baseline is its start (y 400 points): what its box has
  // below it, doubled for the full size, puts the normal run's baseline.
  const double descentHalf = sub[3] - 400.0;
  EXPECT_GT(descentHalf, 0.0);
  EXPECT_NEAR(normal[3], 200.0 + normalOffset / 100.0 + 2 * descentHalf, 0.2);
  // The pitch run: three pitches and the last character's width.
  EXPECT_NEAR(pitched[2] - pitched[0], 3 * 8.0 + 6.0, 0.3);
}

TEST_F(PdfBackend, FontsFromTenThousandAreSentOneByteACharacter) {
  Output o(module_, settings_, out("ocr.pdf"));
  ASSERT_TRUE(o.open());
  o.attributes();
  o.block->text.ank.typeface = 1;  // the OCR-B slot (library 8010)
  ASSERT_EQ(o.page(), 0);
  ASSERT_EQ(o.run(u"AB12", 7200, 7200), 0);
  EXPECT_EQ(o.pdf()->runFonts[0]->number, 10000);
  ASSERT_EQ(o.endPage(), 0);
  ASSERT_EQ(o.close(), 0);
  const std::string fonts = pdf_tools::fonts(out("ocr.pdf"));
  EXPECT_NE(fonts.find("Type 3"), std::string::npos) << fonts;  // the outlines of OCR B's face
  EXPECT_TRUE(pdf_tools::allEmbedded(out("ocr.pdf"))) << fonts;
  EXPECT_EQ(pdf_tools::words(out("ocr.pdf")), "AB12");
}

TEST_F(PdfBackend, VerticalFacesExtractAsTheCharactersWritten) {
  Output o(module_, settings_, out("vertical.pdf"));
  ASSERT_TRUE(o.open());
  o.attributes();
  o.block->text.kanji.vertical = 1;
  ASSERT_EQ(o.page(), 0);
  ASSERT_EQ(o.run(u"縦書き「ー」", 30000, 7200), 0);
  EXPECT_TRUE(o.pdf()->runFonts[1]->rotated);
  ASSERT_EQ(o.endPage(), 0);
  ASSERT_EQ(o.close(), 0);
  EXPECT_EQ(pdf_tools::run("qpdf --check " + shellQuoted(out("vertical.pdf"))).status, 0);
  EXPECT_EQ(pdf_tools::words(out("vertical.pdf")), utf8(u"縦書き「ー」"));
}

TEST_F(PdfBackend, FixedPitchAnkFontsGiveEveryCharacterTheWidthOfA) {
  Output o(module_, settings_, out("widths.pdf"));
  ASSERT_TRUE(o.open());
  o.attributes();
  o.run(u"iW", 0, 0);  // never drawn: no page is open, the widths are what counts
  EXPECT_EQ(o.entries[0].width, o.entries[1].width);
  EXPECT_EQ(o.entries[0].width, o.table.halfWidth.width);
  EXPECT_FALSE(o.table.proportional[0]);
  o.close();
}

// A writer entry that keeps the string it was given.
std::vector<BYTE> lastString;
int keepString(Graf2PdfDoc*, const Graf2PdfTextAttr*, const double*, const Graf2PdfString* text) {
  lastString.assign(text->bytes, text->bytes + text->byteCount);
  return 0;
}

TEST_F(PdfBackend, LongRunsAreCutAtFourThousandNinetySixBytes) {
  Output o(module_, settings_, out("long.pdf"));
  ASSERT_TRUE(o.open());
  o.attributes();
  o.pdf()->entries.moji = keepString;
  ASSERT_EQ(o.run(std::u16string(2100, u'漢'), 0, 0), 0);
  EXPECT_EQ(lastString.size(), 4096u);
  o.block->text.ank.typeface = 1;
  ASSERT_EQ(o.run(std::u16string(5000, u'1'), 0, 0), 0);
  EXPECT_EQ(lastString.size(), 4095u);
  EXPECT_EQ(lastString[0], '1');
  o.close();
}

TEST_F(PdfBackend, FontSlotsFollowTheFacesTheLibraryHas) {
  // No "HVX明朝体": the mincho slots stay at the first font.
  const std::string other =
      writeSettings("other.ini", "[Fonts]\n0=Other,IPAGothic,fixed\n1=HVXゴシック体,IPAGothic,fixed\n");
  Output o(module_, other, out("slots.pdf"));
  ASSERT_TRUE(o.open());
  EXPECT_EQ(o.pdf()->fontCount, 2u);
  EXPECT_EQ(o.pdf()->slots[kSlotKanjiMincho], 0);
  EXPECT_EQ(o.pdf()->slots[kSlotAnkMincho], 0);
  EXPECT_EQ(o.pdf()->slots[kSlotKanjiGothic], 1);
  // A Japanese face name finds its font: in UTF-8 under output code 16, in
  // the system code under any other.
  o.attributes();
  const std::string utf8 = "HVXゴシック体", sjis = "HVX\x83\x53\x83\x56\x83\x62\x83\x4e\x91\xcc";
  for (const auto& [code, face] : {std::pair<BYTE, std::string>{16, utf8}, {1, sjis}}) {
    o.device.outputCodeSystem = code;
    o.block->text.kanji.face = face.c_str();
    mppdf_chrfont(&o.device, o.pdf());
    EXPECT_EQ(o.pdf()->runFonts[1], &o.pdf()->fonts[1 * PDF_STYLES]) << int(code);
  }
  o.device.outputCodeSystem = 1;
  o.block->text.kanji.face = utf8.c_str();  // a UTF-8 name under another code is no face of the library
  mppdf_chrfont(&o.device, o.pdf());
  EXPECT_EQ(o.pdf()->runFonts[1], &o.pdf()->fonts[0]);
  o.block->text.kanji.face = nullptr;
  o.device.outputCodeSystem = 16;
  o.close();
}

// A writer library answering a chosen version; 0: no version entry.
int fakeVersionValue = 0;
int fakeVersion(Graf2PdfVersion* v) {
  v->major = WORD(fakeVersionValue / 100);
  v->minor = WORD(fakeVersionValue % 100);
  return 0;
}

// Whether another thread could take lock 0 while the library was called:
// the other thread either takes it or is seen waiting for it. It is joined
// after the call, when a held lock is free again.
std::atomic<bool> otherTookLock{false};
std::atomic<DWORD> otherThread{0};
std::thread prober;
int probeLock(Graf2PdfDoc*, LONG, const double*, double, double) {
  otherTookLock = false;
  otherThread = 0;
  prober = std::thread([] {
    otherThread = GetCurrentThreadId();
    ExMpModLockThread(0);
    otherTookLock = true;
    ExMpModUnlockThread(0);
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!otherTookLock && !(otherThread && ZunTestThreadWaitsForCriticalSection(otherThread)) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return otherTookLock ? 0 : 1;  // 1: the call was locked
}

TEST_F(PdfBackend, VersionsAddCapabilitiesAndUnlockTheCalls) {
  struct Case {
    int version;
    WORD commandSupport;
    WORD functionFlags;
    BYTE capByte1, capByte2;
    bool locked;
  };
  const Case cases[] = {
      {0, 0, 0x0017, 0, 0x01, true},
      {5020, 0x0080, 0x0317, 0, 0x01, true},
      {6009, 0x0080, 0x0317, 0, 0x01, true},
      {6010, 0x1080, 0x0317, 0, 0x07, false},
      {6020, 0x1080, 0x0317, 0x04, 0x07, false},
      {7010, 0x1080, 0x0317, 0x14, 0x0F, false},
      {8010, 0x1080, 0x0317, 0x54, 0x0F, false},
  };
  for (const Case& c : cases) {
    Output o(module_, settings_, out("v.pdf"));
    PdfDevice* pdf = mppdf_GetSpace(&o.s, &o.device);
    ASSERT_NE(pdf, nullptr);
    ASSERT_EQ(mpfpdf_LoadPdfLib(&o.s, &o.device, pdf), 0);
    ASSERT_EQ(mppdf_GetPdfAdr(&o.s, &o.device, pdf), 0);
    fakeVersionValue = c.version;
    pdf->entries.version = c.version ? fakeVersion : nullptr;
    mppdf_ChkVersion(&o.device, pdf);
    EXPECT_EQ(o.printer.commandSupport, c.commandSupport) << c.version;
    EXPECT_EQ(o.printer.functionFlags, c.functionFlags) << c.version;
    EXPECT_EQ(o.printer.capByte1, c.capByte1) << c.version;
    EXPECT_EQ(o.printer.capByte2, c.capByte2) << c.version;
    EXPECT_EQ(o.printer.commandMasks[0], c.version >= 5020 ? 0x0F1F : 0x071F) << c.version;
    pdf->entries.bpag = probeLock;
    o.block = &pdf->head;
    EXPECT_EQ(o.page() != 0, c.locked) << c.version;
    prober.join();
    mppdf_FreePdfLib(pdf);
    mppdf_FreeSpace(pdf);
  }
}

// Closes what openAt opened, without writing.
void dropOpen(Output& o) {
  PdfDevice* pdf = o.pdf();
  pdfLocked(pdf, pdf->entries.quit, &pdf->doc);
  mppdf_FreeFontTbl(pdf);
  mppdf_FreePdfLib(pdf);
  mppdf_FreeSpace(pdf);
  o.block = nullptr;
}

// The open's steps with a chosen library version.
PdfDevice* openAt(Output& o, int version) {
  PdfDevice* pdf = mppdf_GetSpace(&o.s, &o.device);
  if (!pdf || mpfpdf_LoadPdfLib(&o.s, &o.device, pdf) != 0 || mppdf_GetPdfAdr(&o.s, &o.device, pdf) != 0)
    return nullptr;
  fakeVersionValue = version;
  pdf->entries.version = fakeVersion;
  mppdf_ChkVersion(&o.device, pdf);
  if (mppdf_StartPdf(&o.s, &o.device, pdf) != 0 || mppdf_InitFontTbl(&o.s, &o.device, pdf) != 0) return nullptr;
  o.block = &pdf->head;
  return pdf;
}

TEST_F(PdfBackend, BothFormsOfFontInformationGiveOneTable) {
  Output first(module_, settings_, out("f1.pdf")), second(module_, settings_, out("f2.pdf"));
  PdfDevice* one = openAt(first, 5020);
  PdfDevice* two = openAt(second, 8010);
  ASSERT_TRUE(one && two);
  EXPECT_FALSE(one->formTwo);
  EXPECT_TRUE(two->formTwo);
  ASSERT_EQ(one->fontCount, 5u);
  ASSERT_EQ(two->fontCount, one->fontCount);
  for (DWORD i = 0; i < one->fontCount * PDF_STYLES; ++i) {
    const PdfFontEntry &a = one->fonts[i], &b = two->fonts[i];
    EXPECT_STREQ(a.face, b.face);
    EXPECT_EQ(a.number, b.number);
    EXPECT_EQ(a.descent, b.descent);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.defaultWidth, b.defaultWidth);
    EXPECT_EQ(std::memcmp(a.singleWidths, b.singleWidths, sizeof a.singleWidths), 0) << i;
  }
  // 12 points: the gothic font's half-width katakana and "A" are half the
  // cell of a kanji, whichever form was read.
  for (Output* o : {&first, &second}) {
    o->attributes();
    o->block->text.kanji.typeface = 1;
    o->block->text.fixedPitch = 0;
    o->run(u"ｱ漢", 0, 0);
    EXPECT_EQ(o->entries[1].width, 1200);
    EXPECT_EQ(o->entries[0].width, 600);
  }
  // The slots: OCR-B from 5020 on (both here), the gothic faces.
  EXPECT_EQ(one->fonts[one->slots[kSlotOcrB] * PDF_STYLES].number, 10000);
  EXPECT_EQ(one->slots[kSlotKanjiGothic], 1);
  EXPECT_EQ(one->slots[kSlotKanjiGothicVertical], 3);
  for (Output* o : {&first, &second}) {
    dropOpen(*o);
  }
}

TEST_F(PdfBackend, OcrBBeforeVersion5020StaysOnTheGothicFont) {
  Output o(module_, settings_, out("old.pdf"));
  PdfDevice* pdf = openAt(o, 5010);
  ASSERT_NE(pdf, nullptr);
  EXPECT_EQ(pdf->slots[kSlotOcrB], pdf->slots[kSlotAnkGothic]);
  o.attributes();
  o.block->text.ank.typeface = 1;
  mppdf_chrsize(&o.device, o.block, &o.table);
  EXPECT_EQ(pdf->runFonts[0]->number, 1);
  dropOpen(o);
}

TEST_F(PdfBackend, OpenAndCloseWriteTheFileWholeOrNotAtAll) {
  {  // No page ended: no file, and the close succeeds.
    Output o(module_, settings_, out("none.pdf"));
    ASSERT_TRUE(o.open());
    EXPECT_FALSE(pdf_tools::exists(out("none.pdf")));  // the trial file is gone
    EXPECT_EQ(o.close(), 0);
    EXPECT_FALSE(pdf_tools::exists(out("none.pdf")));
  }
  {  // A folder that does not exist fails the open.
    Output o(module_, settings_, out("absent/x.pdf"));
    EXPECT_FALSE(o.open());
    EXPECT_EQ(statusCode(o.s), "18");
    EXPECT_EQ(location(o.s), 0x4E10);
    EXPECT_FALSE(pdf_tools::exists(out("absent/x.pdf")));
  }
  {  // The delete-output flag: written, then removed.
    Output o(module_, settings_, out("deleted.pdf"));
    o.device.pdf.deleteOutput = 1;
    ASSERT_TRUE(o.open());
    ASSERT_EQ(o.page(), 0);
    ASSERT_EQ(o.endPage(), 0);
    EXPECT_EQ(o.close(), 0);
    EXPECT_FALSE(pdf_tools::exists(out("deleted.pdf")));
  }
  {  // A page left open is not ended; the one before it is written.
    Output o(module_, settings_, out("open.pdf"));
    ASSERT_TRUE(o.open());
    o.attributes();
    ASSERT_EQ(o.page(), 0);
    ASSERT_EQ(o.run(u"一", 7200, 7200), 0);
    ASSERT_EQ(o.endPage(), 0);
    ASSERT_EQ(o.page(), 0);
    ASSERT_EQ(o.run(u"二", 7200, 7200), 0);
    EXPECT_EQ(o.close(), 0);
    EXPECT_EQ(pdf_tools::pages(out("open.pdf")), 1);
    EXPECT_EQ(pdf_tools::words(out("open.pdf")), utf8(u"一"));
  }
  {  // A write that fails leaves no file under the output name.
    pdf_tools::run("mkdir -p " + shellQuoted(out("gone")));
    Output o(module_, settings_, out("gone/y.pdf"));
    ASSERT_TRUE(o.open());
    ASSERT_EQ(o.page(), 0);
    ASSERT_EQ(o.endPage(), 0);
    pdf_tools::run("rm -rf " + shellQuoted(out("gone")));
    EXPECT_EQ(o.close(), -1);
    EXPECT_EQ(statusCode(o.s), "18");
    EXPECT_EQ(location(o.s), 0x4E20);
    EXPECT_FALSE(pdf_tools::exists(out("gone/y.pdf")));
  }
  {  // A setting file that cannot be read fails the trial document.
    Output o(module_, out("nothing.ini"), out("z.pdf"));
    EXPECT_FALSE(o.open());
    EXPECT_EQ(statusCode(o.s), "18");
    EXPECT_EQ(location(o.s), 0x4E10);
  }
}

TEST_F(PdfBackend, APageLeftOpenAtCloseIsTracedInThePrintLog) {
  // The print log's error records in the test's folder.
  SetEnvironmentVariableA("DOLMTMP", folder_.c_str());
  Output o(module_, settings_, out("traced.pdf"));
  DWORD error = 0;
  o.s.log = mpclg_Open(&error);
  ASSERT_NE(o.s.log, nullptr) << error;
  mpclg_Link(o.s.log, module_);
  mpLogSetFlags(o.s.log, 1);  // error snapshots
  ASSERT_TRUE(o.open());
  ASSERT_EQ(o.page(), 0);
  ASSERT_EQ(o.endPage(), 0);
  const std::string before = pdf_tools::run("cat " + shellQuoted(folder_) + "/DOLMPLOG/*/ERR.TMP").text;
  EXPECT_EQ(before.find("mppdf_EndPdf"), std::string::npos) << before;
  ASSERT_EQ(o.page(), 0);
  EXPECT_EQ(o.close(), 0);
  const std::string errors = pdf_tools::run("cat " + shellQuoted(folder_) + "/DOLMPLOG/*/ERR.TMP").text;
  EXPECT_NE(errors.find("mppdf_EndPdf"), std::string::npos) << errors;
  EXPECT_EQ(pdf_tools::pages(out("traced.pdf")), 1);
  mpclg_Close(o.s.log);
  SetEnvironmentVariableA("DOLMTMP", nullptr);
}

TEST_F(PdfBackend, AnEmptyOutputNameWritesATemporaryFile) {
  Output o(module_, settings_, "");
  ASSERT_TRUE(o.open());
  ASSERT_EQ(o.page(), 0);
  ASSERT_EQ(o.endPage(), 0);
  PdfDevice* pdf = o.pdf();
  ASSERT_EQ(mppdf_EndPdf(&o.s, &o.device, pdf), 0) << statusCode(o.s);
  // The temporary folder's "mpd" file, with the extension pdf.
  const std::string name = pdf->temporaryOutput;
  const size_t base = name.find_last_of("\\/") + 1;
  EXPECT_EQ(name.compare(base, 3, "mpd"), 0) << name;
  EXPECT_EQ(name.substr(name.size() - 4), ".pdf") << name;
  EXPECT_NE(GetFileAttributesA(name.c_str()), INVALID_FILE_ATTRIBUTES) << name;
  DeleteFileA(name.c_str());
  pdf->pagesEnded = 0;
  EXPECT_EQ(o.close(), 0);
}

// Bytes that Python's codecs give for a text ("euc_jp", "shift_jis").
std::string encoded(const std::string& text, const char* codec) {
  const std::string hex =
      pdf_tools::run("/usr/bin/python3 -c \"import sys; print('" + text + "'.encode('" + codec + "').hex())\"").text;
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size() && hex[i] != '\n'; i += 2)
    bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// One character through a converter: the bytes it wrote.
using Converter = void (*)(DITBL*, MpDeviceHead*, MpConversionRecord*);
std::string converted(Output& o, Converter convert, BYTE from, BYTE to, const std::string& source) {
  BYTE destination[16] = {};
  MpConversionRecord r{};
  r.sourceCode = from;
  r.targetCode = to;
  r.source = reinterpret_cast<const BYTE*>(source.data());
  r.sourceLength = LONG(source.size());
  r.destination = destination;
  r.capacity = sizeof destination;
  convert(&o.device, o.block, &r);
  return std::string(reinterpret_cast<char*>(destination), size_t(r.outputLength));
}

class PdfConversion : public PdfBackend {
 protected:
  // The front end's table libraries keep what they build in static storage
  // while they are loaded; the test process keeps them loaded throughout.
  static void SetUpTestSuite() {
    for (const char* name : {"J9MR23IC", "J9MR35IC", "J9MR27IC", "J9MR11IC", "J9MR13IC", "J9MR15IC"})
      LoadLibraryA(name);
  }
  // The front end keeps what its opens build while it is loaded: the tests
  // that convert keep it loaded (the outside converter's test loads it under
  // its other name first).
  static void keepFrontEnd() { LoadLibraryA("Q9TVICNV"); }
  // An output of a record code, opened as far as its conversions.
  std::unique_ptr<Output> output(BYTE recordCode) {
    auto o = std::make_unique<Output>(module_, settings_, out("c.pdf"));
    o->device.recordCodeSystem = recordCode;
    o->device.pdf.noAsciiEbcdic = 1;  // the VUD single bytes go through iconv
    o->device.pdf.substituteRecord[0] = 0x40;
    o->device.pdf.substituteRecord[1] = 0x40;
    o->device.pdf.substituteRecordLength = 2;
    PdfDevice* pdf = mppdf_GetSpace(&o->s, &o->device);
    EXPECT_NE(pdf, nullptr);
    o->block = &pdf->head;
    EXPECT_EQ(mppdf_OpenCode(&o->s, &o->device, pdf), 0) << statusCode(o->s) << std::hex << location(o->s);
    return o;
  }
  void release(Output& o) {
    mppdf_CloseCode(o.pdf());
    mppdf_FreeSpace(o.pdf());
  }
};

// The front end loaded under the outside converter's name.
class OutsideConverter : public PdfConversion {};

TEST_F(OutsideConverter, TheRegistryFolderGivesTheOutsideConverter) {
  const std::string folder = out("insdir");
  // A copy, not a link: a front end that an earlier test loaded is the same
  // file as a link to it, and would answer under its own name. A copy an
  // earlier run made stays loaded and is not written over.
  const std::string copy = shellQuoted(folder + "/j9rnicnv.so");
  pdf_tools::run("mkdir -p " + shellQuoted(folder) + " && { test -e " + copy + " || cp " +
                 shellQuoted(std::string(ZUN_TEST_BIN_DIR) + "/Q9TVICNV.so") + " " + copy + "; }");
  setenv("ZUN_MODULE_PATH", folder.c_str(), 1);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Halvex\\KORVEN\\Korven", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(
      RegSetValueExA(key, "insdir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()), DWORD(folder.size() + 1)),
      ERROR_SUCCESS);
  auto o = output(2);
  char name[1040] = "";
  GetModuleFileNameA(o->pdf()->iconvModule, name, sizeof name);
  EXPECT_NE(std::string(name).find("j9rnicnv"), std::string::npos) << name;
  LoadLibraryA(name);  // kept loaded, as the table libraries are
  release(*o);
  RegDeleteValueA(key, "insdir");
  RegCloseKey(key);
  unsetenv("ZUN_MODULE_PATH");
}

TEST_F(PdfConversion, EucRecordsGiveTheShiftJisOfPythonsCodecs) {
  keepFrontEnd();
  const std::string text = utf8(u"請求書漢字");
  const std::string euc = encoded(text, "euc_jp"), sjis = encoded(text, "shift_jis");
  ASSERT_EQ(euc.size(), 10u);
  for (BYTE code : {BYTE(2), BYTE(7)}) {
    auto o = output(code);
    EXPECT_NE(o->pdf()->currentDescriptor, nullptr);
    for (size_t i = 0; i < euc.size(); i += 2) {
      EXPECT_EQ(converted(*o, mppdf_jpncnv, code, 1, euc.substr(i, 2)), sjis.substr(i, 2)) << int(code);
      EXPECT_EQ(converted(*o, mppdf_jpncnv, 1, code, sjis.substr(i, 2)), euc.substr(i, 2)) << int(code);
    }
    // Half-width katakana: the single shift goes and comes back.
    EXPECT_EQ(converted(*o, mppdf_ankcnv, code, 1, "\x8E\xB1"), "\xB1");
    EXPECT_EQ(converted(*o, mppdf_ankcnv, 1, code, "\xB1"), "\x8E\xB1");
    EXPECT_EQ(converted(*o, mppdf_ankcnv, 1, code, "A"), "A");
    // The Unicode descriptor is registered for output code 16.
    EXPECT_EQ(module_->conversionSlots[1].codeWord, code == 2 ? 0x10005u : 0xB0005u);
    release(*o);
  }
}

TEST_F(PdfConversion, VudRecordsGoBothWaysAndUnmappedOnesAreReplaced) {
  keepFrontEnd();
  const std::string sjis = encoded(utf8(u"漢字"), "shift_jis");
  for (BYTE code : {BYTE(3), BYTE(4)}) {
    auto o = output(code);
    for (size_t i = 0; i < sjis.size(); i += 2) {
      const std::string vud = converted(*o, mppdf_jpncnv, 1, code, sjis.substr(i, 2));
      ASSERT_FALSE(vud.empty());
      // The VUD form travels without its shift codes (the descriptor keeps
      // its shift state from one character to the next).
      std::string bare = vud;
      if (BYTE(bare.front()) == 0x28) bare.erase(0, 1);
      if (BYTE(bare.back()) == 0x29) bare.pop_back();
      ASSERT_EQ(bare.size(), 2u);
      EXPECT_EQ(converted(*o, mppdf_jpncnv, code, 1, bare), sjis.substr(i, 2)) << int(code);
    }
    EXPECT_EQ(converted(*o, mppdf_jpncnv, code, 1, "\xFF\xFF"), "\x81\x40");  // the two-byte replacement
    EXPECT_EQ(module_->conversionSlots[code == 3 ? 2 : 3].codeWord, code == 3 ? 0x20005u : 0x40005u);
    release(*o);
  }
}

// EUC records (code systems 2 and 7) as Python's euc_jp codec writes them,
// half-width katakana included, through the Unicode descriptor the open
// registers and into a run: pdftotext gives the text back.
TEST_F(PdfConversion, EucRecordsPrintTheirCharacters) {
  keepFrontEnd();
  const std::u16string text = u"請求書ｱｲ漢字";
  const std::string euc = encoded(utf8(text), "euc_jp");
  ASSERT_EQ(euc.size(), 14u);
  for (BYTE code : {BYTE(2), BYTE(7)}) {
    const std::string file = out("euc" + std::to_string(code) + ".pdf");
    Output o(module_, settings_, file);
    o.device.recordCodeSystem = code;
    ASSERT_TRUE(o.open()) << statusCode(o.s);
    BYTE ucs2[64] = {};
    ExMpConvRequest q{};
    q.sourceKind = EXMP_CODE_EUC;
    q.targetKind = EXMP_CODE_UCS2_BE;
    q.source = reinterpret_cast<const BYTE*>(euc.data());
    q.sourceLength = DWORD(euc.size());
    q.destination = ucs2;
    ASSERT_GE(ExMpCodStrConv(module_, &q), 0) << int(code);
    std::u16string converted;
    for (DWORD i = 0; i + 1 < q.outputLength; i += 2) converted += char16_t(ucs2[i] << 8 | ucs2[i + 1]);
    EXPECT_EQ(converted, text) << int(code);
    o.attributes();
    ASSERT_EQ(o.page(), 0);
    ASSERT_EQ(o.run(converted, 7200, 7200), 0);
    ASSERT_EQ(o.endPage(), 0);
    ASSERT_EQ(o.close(), 0) << statusCode(o.s);
    EXPECT_EQ(pdf_tools::words(file), utf8(text)) << int(code);
  }
}

TEST_F(PdfConversion, ShiftJisAndUnicodeRecordsLoadNoConverter) {
  for (BYTE code : {BYTE(1), BYTE(16)}) {
    auto o = output(code);
    EXPECT_EQ(o->pdf()->iconvModule, nullptr);
    EXPECT_EQ(mppdf_LoadAsp(&o->s, &o->device, o->pdf()), 0);
    EXPECT_EQ(o->pdf()->aspModule, nullptr);
    EXPECT_EQ(converted(*o, mppdf_jpncnv, code, 1, "\x8A\xBF"), "\x8A\xBF");
    release(*o);
  }
}

}  // namespace
