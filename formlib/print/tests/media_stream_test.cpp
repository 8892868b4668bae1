// Media record streams written by the fixture generator parse into the
// expected media definitions; the PMed queries walk them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media.h"

namespace {

using Bytes = std::vector<BYTE>;

// Reads in binary mode so the bytes arrive untranslated. The empty braces stand for the
// end-of-stream iterator. A file that can't be opened gives an empty vector rather than an error,
// so the caller's own checks have to notice it.
Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Runs the generator on a description.
Bytes generate(const std::string& elements, const std::string& extra = "") {
  // The base path is fixed, so successive calls overwrite the same stream.json and stream.pmd.
  // That works because the result is read back into memory before the function returns.
  const std::string base = std::string(std::getenv("ZUN_HOME")) + "/stream";
  // The unnamed ofstream is destroyed at the end of this statement, which flushes and closes the
  // description before the generator opens it. `extra` lands behind the closing bracket of the
  // element list, so it has to bring its own leading comma, as in `, "truncate": 25`.
  std::ofstream(base + ".json") << "{\"elements\": [" << elements << "]" << extra << "}";
  const std::string command = "/usr/bin/python3 " MP10_FIXTURE_TOOL " '" + base + ".json' '" + base + ".pmd'";
  // An EXPECT is needed here because the ASSERT macros return void and can't be used in a function
  // that returns a value.
  EXPECT_EQ(std::system(command.c_str()), 0) << elements;
  return readFile(base + ".pmd");
}

// The header elements, with the stream version 4 in sub-field 6. The text has no comma at either
// end, so whatever is appended must supply one.
const std::string kHeader = R"(["sub", 0, "u32", 1], ["sub", 6, "u16", 4])";
// The smallest form description used here: 60 lines by 80 columns, line count first. It also has
// no leading comma, unlike the fragments the tests append behind it.
const std::string kLayout = R"(["rec", 2], ["sub", 2, "u16", [60, 80]])";

// Loads a stream and owns the resulting media until the end of the scope. Most tests pass a
// temporary byte vector that is gone once the constructor returns, yet they read names and texts
// from the media afterwards, so the loader must not leave pointers into the caller's buffer.
struct Loaded {
  PMedDef* media = nullptr;
  int error = 0;
  explicit Loaded(const Bytes& b) { media = pmed_LoadStream(b.data(), DWORD(b.size()), &error); }
  // This also runs after a failed load, so pmed_Release gets a null pointer in the failing cases.
  ~Loaded() { pmed_Release(media, 0); }
  PMedDef* operator->() const { return media; }
};

// Copies eight bytes regardless of any terminator, so the argument has to be blank-padded to full
// width.
std::string name8(const char* n) { return std::string(n, 8); }

// Looks a name up through PMedSchName and checks the return code: the tests expect 1 for character
// and barcode fields, 2 for graphic fields, 0 for groups and -1 for a miss. The cast is unchecked,
// so T must fit the kind asked for.
template <typename T>
T* find(PMedDef* m, const char* name, int kind, int expected) {
  // Names are eight bytes, blank-padded and without a terminator: "DE" becomes "DE" and six
  // blanks. The name passed in may have at most eight characters.
  char padded[8];
  std::memset(padded, ' ', 8);
  std::memcpy(padded, name, std::strlen(name));
  void* out = nullptr;
  EXPECT_EQ(PMedSchName(&out, m, padded, kind), expected) << name;
  return static_cast<T*>(out);
}

// Ties the committed .pmd samples to their .json descriptions byte for byte, so a change to the
// generator or a description needs the samples regenerated as well.
TEST(MediaStream, SamplesAreTheGeneratorsOutput) {
  for (const char* sample : {"invoice", "repeated"}) {
    const std::string base = std::string(MP10_SAMPLE_FORMS) + "/" + sample;
    const std::string out = std::string(std::getenv("ZUN_HOME")) + "/sample.pmd";
    ASSERT_EQ(std::system(("/usr/bin/python3 " MP10_FIXTURE_TOOL " " + base + ".json " + out).c_str()), 0);
    const Bytes committed = readFile(base + ".pmd");
    EXPECT_EQ(readFile(out), committed) << sample;
    EXPECT_TRUE(pmed_IsMediaStream(committed.data(), DWORD(committed.size())));
  }
}

TEST(MediaStream, TheInvoiceSampleBuildsItsRecords) {
  Loaded m(readFile(std::string(MP10_SAMPLE_FORMS) + "/invoice.pmd"));
  ASSERT_NE(m.media, nullptr) << m.error;
  PMedConst* c = PMedGetConst(m.media);
  EXPECT_EQ(c->lineCount, 60);
  EXPECT_EQ(c->columnCount, 80);
  EXPECT_EQ(c->version, 4);
  EXPECT_EQ(c->codeClass, 3);
  // The sum is 61. NAME starts at data offset 8 and takes 40 bytes, which accounts for the first
  // two terms.
  EXPECT_EQ(c->totalDataLength, 8 + 40 + 0 + 13);
  EXPECT_STREQ(c->formText1, "\x90\xbf\x8b\x81\x8f\x91");  // Shift-JIS, referenced in place
  // Sizes are in device units, 1200 to a line and 720 to a column: 60 x 1200 = 72000 high and 80 x
  // 720 = 57600 wide.
  EXPECT_EQ(c->formHeight, 72000);
  EXPECT_EQ(c->formWidth, 57600);
  EXPECT_EQ(c->directorySize, 5u);
  EXPECT_EQ(std::memcmp(c->colours[3], "\xff\x00\x00", 3), 0);
  // Template values stay where the stream sets nothing.
  EXPECT_EQ(std::string(c->decimalPoint, 1), ".");
  EXPECT_EQ(c->defaultPattern, 246);
  // The mask limits the check to three bits; the others may have either value.
  EXPECT_EQ(c->optionFlags & 0x0045, 0x0045);

  auto* custno = find<PMedCharField>(m.media, "CUSTNO", 1, 1);
  ASSERT_NE(custno, nullptr);
  EXPECT_EQ(custno->attr.kind, 1);
  EXPECT_EQ(custno->attr.fill, '0');
  EXPECT_EQ(custno->attr.charSize, 105);
  EXPECT_EQ(custno->head.vertical, 3 * 1200 - 1);
  EXPECT_EQ(custno->head.horizontal, 9 * 720);
  EXPECT_EQ(custno->head.controlHead[0], 0);
  EXPECT_FALSE(custno->head.flags & 0x20);
  auto* name = find<PMedCharField>(m.media, "NAME", 1, 1);
  EXPECT_EQ(name->head.length, 40);  // double-byte: twice the count
  EXPECT_EQ(name->head.dataOffset, 8);
  // The low part is the palette index, here the entry 3 whose red value was checked above.
  EXPECT_EQ(name->attr.colour, PMED_COLOUR_GIVEN | PMED_COLOUR_PALETTE | 3);
  auto* title = find<PMedCharField>(m.media, "TITLE", 1, 1);
  EXPECT_EQ(title->attr.kind, 0x12);
  EXPECT_EQ(title->head.length, 8);
  auto* logo = find<PMedGraphicField>(m.media, "LOGO", 2, 2);
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->head.vertical, 0);  // a graphic field is measured from the top of its line
  EXPECT_EQ(logo->graphic.geometry[2], 3600);
  auto* code = find<PMedBarcodeField>(m.media, "CODE", 1, 1);
  EXPECT_EQ(code->barcode.symbology, 2);
  EXPECT_EQ(code->barcode.height, 2400);
  EXPECT_EQ(code->barcode.width, 15 * 720);
  // With T as void the helper serves purely to check the return code. An unknown name and a known
  // name of the wrong class both answer -1.
  find<void>(m.media, "NOSUCH", 1, -1);
  find<void>(m.media, "LOGO", 1, -1);  // a graphic field is not of table class 1

  // Directory entries: graphic class 2 selector 0, barcode class 1 selector 16.
  for (DWORD i = 0; i < m->directoryCount; ++i) {
    // Class and selector are folded into one number so that a failure shows both: 1 x 100 + 16 =
    // 116. The loop alone wouldn't notice a missing entry, but the lookups of LOGO and CODE above
    // already require them.
    const PMedDirEntry& e = m->directory[i];
    const std::string entryName(e.name, 8);
    if (entryName == name8("LOGO    ")) {
      EXPECT_EQ(e.tableClass * 100 + e.selector, 200);
    }
    if (entryName == name8("CODE    ")) {
      EXPECT_EQ(e.tableClass * 100 + e.selector, 116);
    }
  }
  // This lookup goes from the program's external name to the directory entry. The whole name must
  // match: "customer" begins two external names and still finds nothing.
  const PMedDirEntry* byName = PMedPrg2FldName(m.media, "customer_name");
  ASSERT_NE(byName, nullptr);
  EXPECT_EQ(std::string(byName->name, 8), "NAME    ");
  EXPECT_EQ(PMedPrg2FldName(m.media, "customer"), nullptr);
}

// The walks keep their position inside the media, so the order of the calls matters. Finding a
// group by name selects the members that PMedGetFld then returns one by one, and null marks the
// end of a walk.
TEST(MediaStream, WalksOfFieldsLinesAndGroups) {
  Loaded m(readFile(std::string(MP10_SAMPLE_FORMS) + "/invoice.pmd"));
  ASSERT_NE(m.media, nullptr);
  // Group DE by name: its members in reading order, then its line.
  auto* de = find<PMedGroup>(m.media, "DE", 0, 0);
  ASSERT_NE(de, nullptr);
  EXPECT_EQ(de->sectionClass, 4);
  std::vector<std::string> names;
  // Mode 1 returns the character and barcode members, mode 2 the graphic ones and mode 3 the
  // lines. A field without an external name is recorded as "-".
  while (auto* f = static_cast<PMedFieldHead*>(PMedGetFld(m.media, 1)))
    names.push_back(f->externalName ? f->externalName : "-");
  EXPECT_EQ(names, (std::vector<std::string>{"customer_no", "customer_name", "-"}));
  EXPECT_NE(PMedGetFld(m.media, 2), nullptr);  // LOGO
  EXPECT_EQ(PMedGetFld(m.media, 2), nullptr);
  auto* line = static_cast<PMedLine*>(PMedGetFld(m.media, 3));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->draw.shape, 10);
  EXPECT_EQ(line->draw.geometry[0], 7 * 1200 - 1);
  EXPECT_EQ(line->draw.geometry[3], 80 * 720);
  EXPECT_EQ(line->draw.lineColour, PMED_COLOUR_GIVEN | 0x04);
  EXPECT_EQ(PMedGetFld(m.media, 3), nullptr);
  // Mode 1 after a mode 3 walk starts again at the first member.
  EXPECT_STREQ(static_cast<PMedFieldHead*>(PMedGetFld(m.media, 1))->externalName, "customer_no");
  // A whole-form walk: five fields of class 1 and 2, the graphic one apart.
  int fields = 0;
  while (PMedGetFld(m.media, 0x8001)) ++fields;
  EXPECT_EQ(fields, 4);
  // The free box: horizontal before vertical.
  PMedLine* box = pmed_NextFreeLine(m.media);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->draw.shape, 12);
  EXPECT_EQ(box->draw.geometry[0], 0);
  EXPECT_EQ(box->draw.geometry[1], 1199);
  EXPECT_EQ(pmed_NextFreeLine(m.media), nullptr);
  // The argument is a section class, and the walk hands out the same object that the lookup by
  // name returned. The second call finds no further group of class 4.
  EXPECT_EQ(PMedGetGroup(m.media, 4), de);
  EXPECT_EQ(PMedGetGroup(m.media, 4), nullptr);
  EXPECT_EQ(PMedGetGroup(m.media, 2), nullptr);
  EXPECT_EQ(PMedChange(nullptr, "invoice"), nullptr);
}

TEST(MediaStream, ARepeatedBlockFormExpandsItsBody) {
  Loaded m(readFile(std::string(MP10_SAMPLE_FORMS) + "/repeated.pmd"));
  ASSERT_NE(m.media, nullptr) << m.error;
  PMedConst* c = PMedGetConst(m.media);
  EXPECT_EQ(c->layoutKind, 16);
  // 34 bytes count once and 14 bytes count per block, so three blocks give 76.
  EXPECT_EQ(c->dataLength, 34 + 3 * 14);
  // Directory names of the repeated fields.
  std::vector<std::string> names;
  // Expansion goes block by block, not field by field: ITEM001 and QTY001 come before ITEM002.
  // TITLE isn't repeated and keeps its plain name.
  for (DWORD i = 0; i < m->directoryCount; ++i) names.push_back(std::string(m->directory[i].name, 8));
  EXPECT_EQ(names, (std::vector<std::string>{"TITLE   ", "ITEM001 ", "QTY001  ", "ITEM002 ", "QTY002  ", "ITEM003 ",
                                             "QTY003  "}));
  // PH, BD001 to BD003 two lines each from line 5, the foot behind them.
  std::vector<std::string> groups;
  for (PMedGroup* g = nullptr; (g = PMedGetGroup(m.media, 4));) {
    groups.push_back(std::string(g->name, 8));
    // Despite its name, lineCount holds device units here: two lines are 2400.
    EXPECT_EQ(g->lineCount, 2400);
    EXPECT_EQ(g->memberCount, 2);
    EXPECT_EQ(g->start, (4 + 2 * LONG(groups.size() - 1)) * 1200);
  }
  EXPECT_EQ(groups, (std::vector<std::string>{"BD001   ", "BD002   ", "BD003   "}));
  auto* bd2 = find<PMedGroup>(m.media, "BD002", 0, 0);
  ASSERT_EQ(bd2->memberCount, 2);
  EXPECT_EQ(std::string(bd2->members[0].name, 8), "ITEM002 ");
  auto* item3 = find<PMedCharField>(m.media, "ITEM003", 1, 1);
  EXPECT_EQ(item3->head.vertical, 9 * 1200 - 1);
  PMedGroup* foot = PMedGetGroup(m.media, 6);
  ASSERT_NE(foot, nullptr);
  EXPECT_EQ(foot->start, 10 * 1200);  // line 11 = 5 + 2 x 3
  EXPECT_EQ(foot->lineCount, 20 * 1200);
}

// A form of more than 255 lines: the computed starts are not cut to 8 bits.
TEST(MediaStream, LongRepeatedFormsKeepTheirStarts) {
  Loaded m(
      generate(kHeader + R"(, ["rec", 2], ["sub", 2, "u16", [400, 40]], ["sub", 3, "u16", 2], ["sub", 4, "u16", 200],
      ["rec", 11, "V"], ["sub", 2, "u16", [0, 2, 0]], ["sub", 14, "u16", 1],
      ["rec", 20, "BD"], ["sub", 2, "u16", 4, "name8", "BD"], ["sub", 3, "u16", 60], ["sub", 6, "u16", 3],
      ["rec", 30, "V001"], ["sub", 2, "u16", [2000, 10]],
      ["rec", 20, "PF"], ["sub", 2, "u16", 5, "name8", "PF"])"));
  ASSERT_NE(m.media, nullptr) << m.error;
  EXPECT_EQ(find<PMedGroup>(m.media, "BD003", 0, 0)->start, (200 + 120 - 1) * 1200);
  // The foot follows the last block at 200 + 3 x 60 = 380. The stream gives it section code 5,
  // while the query finds it under class 6.
  EXPECT_EQ(PMedGetGroup(m.media, 6)->start, (380 - 1) * 1200);
  EXPECT_EQ(find<PMedCharField>(m.media, "V003", 1, 1)->head.vertical, 320 * 1200 - 1);
}

// One stream and its expected load result. `extra` has a default so that cases without additional
// generator options can leave it out.
struct LoadCase {
  const char* what;
  std::string elements;
  int error;  // 0 loads, -10 version, -1 any other fault
  std::string extra = "";
};

TEST(MediaStream, StreamsThatLoadAndStreamsThatFail) {
  const std::string field = R"(, ["rec", 11, "F"], ["sub", 2, "u16", [0, 4, 0]])";
  // Several limits are tested on both sides: blocks of 4092 and 4093 bytes, control levels 16 and
  // 17, versions 4 and 5. A repeated name may have five characters at most, because the
  // three-digit counter would make six into nine and names hold eight. The cases with 65535 and
  // with a line count of 0 check that extreme values still load.
  const std::vector<LoadCase> cases = {
      {"ends at its last element", kHeader + "," + kLayout, 0},
      {"last element runs past the end", kHeader + "," + kLayout, -1, R"(, "truncate": 25)"},
      {"class 3 block of 4092", kHeader + "," + kLayout + R"(, ["block", 3, 4092])", 0},
      {"class 4 block of 4093", kHeader + "," + kLayout + R"(, ["block", 4, 4093])", -1},
      {"class 10 in the header", kHeader + R"(, ["header", 1, "u16", 1],)" + kLayout, 0},
      {"class 10 after the header", kHeader + "," + kLayout + R"(, ["header", 1, "u16", 1])", -1},
      {"fillers", R"(["sub", 0, "u32", 1], ["filler"], ["rec", 2], ["filler"], ["sub", 2, "u16", [9, 9]])", 0},
      {"version 4", kHeader + "," + kLayout, 0},
      {"version 5", R"(["sub", 0, "u32", 1], ["sub", 6, "u16", 5],)" + kLayout, -10},
      {"unknown class", kHeader + "," + kLayout + R"(, ["raw", "05000000"])", -1},
      {"unknown kind", kHeader + "," + kLayout + R"(, ["rec", 99])", -1},
      {"sub-field index 128", kHeader + "," + kLayout + R"(, ["raw", "02800000"])", -1},
      {"byte string over 4092", kHeader + "," + kLayout + field + R"(, ["sub", 1, "len", 4093, "chars", ""])", -1},
      {"kind 30 names no field", kHeader + "," + kLayout + R"(, ["rec", 30, "NONE"], ["sub", 2, "u16", [1, 1]])", -1},
      {"external name without its end", kHeader + "," + kLayout + field + R"(, ["sub", 1, "chars", "abc"])", -1},
      {"form text without its end", kHeader + "," + kLayout + R"(, ["rec", 1], ["sub", 1, "chars", "abc"])", -1},
      {"name-list text without its end", kHeader + "," + kLayout + R"(, ["rec", 4], ["sub", 40, "chars", "abc"])", -1},
      {"named record without its name", kHeader + "," + kLayout + R"(, ["raw", "010b0003414243"])", -1},
      {"control head level 16", kHeader + "," + kLayout + field + R"(, ["rec", 30, "F"], ["sub", 62, "u16", 16])", 0},
      {"control head level 17", kHeader + "," + kLayout + field + R"(, ["rec", 30, "F"], ["sub", 61, "u16", 17])", -1},
      {"repeated 6-character name",
       kHeader +
           R"(, ["rec", 2], ["sub", 2, "u16", [20, 20]], ["sub", 3, "u16", 2], ["rec", 11, "ABCDEF"], ["sub", 2, "u16", [0, 1, 0]], ["sub", 14, "u16", 1])",
       -1},
      {"body name of 6 characters",
       kHeader +
           R"(, ["rec", 2], ["sub", 2, "u16", [20, 20]], ["sub", 3, "u16", 2], ["rec", 20, "ABCDEF"], ["sub", 2, "u16", 4, "name8", "ABCDEF"])",
       -1},
      {"grid line beyond the form",
       kHeader + "," + kLayout + field + R"(, ["rec", 30, "F"], ["sub", 2, "u16", [65535, 65535]])", 0},
      {"largest pitch, columns and extent",
       kHeader + R"(, ["rec", 2], ["sub", 2, "u16", [65535, 65535]],
           ["rec", 4], ["sub", 13, "u16", [255, 1]], ["sub", 45, "u16", [65535, 65535]])" +
           field + R"(, ["rec", 30, "F"], ["sub", 2, "u16", [65535, 65535]], ["sub", 65, "u16", 65535])",
       0},
      {"line count 0",
       kHeader + R"(, ["rec", 2], ["sub", 2, "u16", [0, 0]])" + field +
           R"(, ["rec", 30, "F"], ["sub", 2, "u16", [10, 10]])",
       0},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.what);
    Loaded m(generate(c.elements, c.extra));
    EXPECT_EQ(m.error, c.error);
    // Media and error code have to agree: a media pointer comes back exactly when the error is 0.
    EXPECT_EQ(m.media != nullptr, c.error == 0);
  }
}

TEST(MediaStream, SubFieldValueRules) {
  // A type-4 value of two bytes sets only the first value.
  Loaded shortPair(generate(kHeader + R"(, ["rec", 2], ["sub", 2, "u16", 7])"));
  ASSERT_NE(shortPair.media, nullptr);
  EXPECT_EQ(shortPair->constants.lineCount, 7);
  EXPECT_EQ(shortPair->constants.columnCount, 0);

  // Pitch and line-height codes, colour entries above 15, an 11th name.
  std::string names;
  // Adds the names N0 to N10, one more than the list holds.
  for (int i = 0; i < 11; ++i) names += R"(, ["sub", 25, "name8", "N)" + std::to_string(i) + R"("])";
  Loaded defaults(generate(kHeader + "," + kLayout +
                           R"(, ["rec", 4], ["sub", 13, "u16", [255, 100]], ["sub", 14, "u16", [511, 2880]],
                               ["sub", 15, "u16", [77, 1]], ["sub", 12, "u16", [255, 60]],
                               ["sub", 24, "byte", [16, 1, 2, 3]], ["sub", 24, "byte", [15, 1, 2, 3]])" +
                           names));
  ASSERT_NE(defaults.media, nullptr) << defaults.error;
  const PMedConst& c = defaults->constants;
  // Code 255 divides and code 511 scales its value down. The expected pitches correspond to 36000
  // / 100 = 360 and 2880 / 4 = 720, the line height below to 72000 / 60 = 1200. The first value 77
  // is not such a code, and that pitch stays 0.
  EXPECT_EQ(c.defaultPitch, 360);
  EXPECT_EQ(c.secondPitch, 720);
  EXPECT_EQ(c.thirdPitch, 0);
  EXPECT_EQ(c.linePositions[0], 1200);
  // Entry 15 is the last one of the palette. The element for entry 16 must be dropped without
  // failing the load.
  EXPECT_EQ(std::memcmp(c.colours[15], "\x01\x02\x03", 3), 0);
  EXPECT_EQ(c.nameList[0], 10);
  // The list has a 16-byte head followed by entries of 48 bytes, so the tenth entry starts at 16 +
  // 9 x 48 = 448. Finding N9 there shows that the eleventh name was ignored and didn't replace an
  // earlier one.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.nameList + 16 + 9 * 48), 8), "N9      ");

  // Division codes with 0 count as absent; 511 halves the value.
  Loaded zero(generate(kHeader + "," + kLayout +
                       R"(, ["rec", 4], ["sub", 13, "u16", [255, 0]], ["sub", 12, "u16", [255, 0]],
                           ["rec", 9], ["sub", 2, "u16", 3], ["sub", 3, "u16", 4], ["sub", 4, "u16", [511, 1800]],
                           ["rec", 9], ["sub", 2, "u16", 5], ["sub", 3, "u16", 5], ["sub", 4, "u16", [255, 0]])"));
  ASSERT_NE(zero.media, nullptr);
  EXPECT_EQ(zero->constants.defaultPitch, 0);
  // linePositions holds one height per line, not running offsets. A zero divisor leaves the height
  // at 1200, while the pitch above ends up as 0.
  EXPECT_EQ(zero->constants.linePositions[0], 1200);
  EXPECT_EQ(zero->constants.linePositions[2], 900);
  EXPECT_EQ(zero->constants.linePositions[3], 900);
  EXPECT_EQ(zero->constants.linePositions[4], 1200);
  // The form height is the sum of the line heights: 69600 + 1800 = 71400.
  EXPECT_EQ(zero->constants.formHeight, 58 * 1200 + 2 * 900);
}

TEST(MediaStream, GridPositionsInDeviceUnits) {
  struct Case {
    const char* what;
    WORD fieldKind;
    WORD line, column;
    LONG vertical, horizontal;
  };
  for (const Case& c : {Case{"character field on line 1", 0, 10, 10, 1199, 0},
                        Case{"graphic field on line 1", 8, 10, 10, 0, 0}, Case{"column 11", 0, 20, 110, 2399, 7200}}) {
    SCOPED_TRACE(c.what);
    Loaded m(generate(kHeader + "," + kLayout + R"(, ["rec", 11, "F"], ["sub", 2, "u16", [)" +
                      std::to_string(c.fieldKind) + R"(, 4, 0]], ["rec", 30, "F"], ["sub", 2, "u16", [)" +
                      std::to_string(c.line) + ", " + std::to_string(c.column) + "]]"));
    ASSERT_NE(m.media, nullptr);
    // The cast from the untyped result works for character and graphic fields alike as long as
    // both begin with their PMedFieldHead.
    const auto* h =
        static_cast<PMedFieldHead*>(find<void>(m.media, "F", c.fieldKind == 8 ? 2 : 1, c.fieldKind == 8 ? 2 : 1));
    EXPECT_EQ(h->vertical, c.vertical);
    EXPECT_EQ(h->horizontal, c.horizontal);
  }
}

TEST(MediaStream, ReportFormsPlaceAFieldInTwoGroups) {
  // Places the same field F in PH and in DE; the control level 3 belongs to the second placement.
  const std::string groups = R"(, ["rec", 11, "F"], ["sub", 2, "u16", [0, 4, 0]],
      ["rec", 20, "PH"], ["sub", 2, "u16", 7, "name8", "PH"], ["rec", 30, "F"], ["sub", 2, "u16", [1, 1]],
      ["rec", 20, "DE"], ["sub", 2, "u16", 2, "name8", "DE"], ["rec", 30, "F"], ["sub", 2, "u16", [2, 1]], ["sub", 62, "u16", 3])";
  // Sub-field 3 with the value 3 makes this a report form, where each of the two placements gets
  // its own directory entry and field record.
  Loaded report(generate(kHeader + R"(, ["rec", 2], ["sub", 2, "u16", [60, 80]], ["sub", 3, "u16", 3])" + groups));
  ASSERT_NE(report.media, nullptr) << report.error;
  EXPECT_EQ(report->directoryCount, 2u);
  EXPECT_EQ(report->charFieldCount, 2);
  // The second record is the placement in DE, whose level 3 shows up as the foot name CF3 together
  // with flag 0x20.
  EXPECT_EQ(std::string(report->charFields[1].head.controlFoot, 8), "CF3     ");
  EXPECT_TRUE(report->charFields[1].head.flags & 0x20);
  // The stream's section code is translated on loading: PH is written with 7 and reads back as
  // class 2.
  EXPECT_EQ(find<PMedGroup>(report.media, "PH", 0, 0)->sectionClass, 2);
  // The same elements without the report setting leave a single entry for F, and DE gets no
  // member.
  Loaded plain(generate(kHeader + "," + kLayout + groups));
  ASSERT_NE(plain.media, nullptr);
  EXPECT_EQ(plain->directoryCount, 1u);
  EXPECT_EQ(find<PMedGroup>(plain.media, "DE", 0, 0)->memberCount, 0);
}

// Group-sum settings of a field (kind 30 sub-fields 88 and 89) and the
// overflow options of a form (kind 2 sub-field 10).
TEST(MediaStream, GroupSumSettingsOfFieldsAndTheOverflowOptions) {
  // Keys are cut or blank-padded to six bytes, so KEY123456 becomes KEY123. The setting works
  // independently of the key: values 1 to 3 set the mark, 2 adds attribute 0x20 and 3 adds 0x10,
  // while 4 leaves both at zero.
  const struct {
    const char* settings;
    const char* key;  // 6 bytes, or "" for none
    BYTE mark, attribute;
  } cases[] = {
      {R"(, ["sub", 88, "text", "K1"], ["sub", 89, "u16", 1])", "K1    ", 1, 0x00},
      {R"(, ["sub", 88, "text", "KEY123456"], ["sub", 89, "u16", 2])", "KEY123", 1, 0x20},
      {R"(, ["sub", 88, "text", "A"], ["sub", 89, "u16", 3])", "A     ", 1, 0x10},
      {R"(, ["sub", 88, "text", "A"], ["sub", 89, "u16", 4])", "A     ", 0, 0x00},
      {R"(, ["sub", 89, "u16", 2])", "", 1, 0x20},
      {"", "", 0, 0x00},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    Loaded m(generate(kHeader + R"(, ["rec", 2], ["sub", 2, "u16", [60, 80]], ["sub", 3, "u16", 3],
        ["sub", 10, "u16", 1], ["rec", 11, "F"], ["sub", 2, "u16", [2, 6, 0]],
        ["rec", 20, "DE"], ["sub", 2, "u16", 2, "name8", "DE"], ["rec", 30, "F"], ["sub", 2, "u16", [10, 10]])" +
                      c.settings));
    ASSERT_NE(m.media, nullptr) << m.error;
    // Masking with both bits checks two things at once: option value 1 sets 0x40 and leaves 0x08
    // clear.
    EXPECT_EQ(m->constants.formFlags & 0x48, 0x40);
    const PMedFieldHead& h = m->charFields[0].head;
    // The key fills its six bytes without a terminator, hence the explicit length. A field without
    // a key has a zero first byte, not blanks.
    if (*c.key)
      EXPECT_EQ(std::string(h.breakKey, 6), c.key);
    else
      EXPECT_EQ(h.breakKey[0], 0);
    EXPECT_EQ(h.groupSumMark, c.mark);
    EXPECT_EQ(h.groupSumAttribute, c.attribute);
  }
  Loaded plain(generate(kHeader + "," + kLayout));
  ASSERT_NE(plain.media, nullptr);
  EXPECT_EQ(plain->constants.formFlags & 0x48, 0);
}

TEST(MediaStream, RepeatedNamesCountUpBehindTheBaseName) {
  // One short base name and one of the greatest length: ABCDE plus three digits fills the eight
  // bytes exactly.
  for (const char* base : {"AB", "ABCDE"}) {
    SCOPED_TRACE(base);
    Loaded m(generate(kHeader + R"(, ["rec", 2], ["sub", 2, "u16", [20, 20]], ["sub", 3, "u16", 2],
        ["rec", 11, ")" +
                      std::string(base) + R"("], ["sub", 2, "u16", [0, 1, 0]], ["sub", 14, "u16", 1],
        ["rec", 20, "B"], ["sub", 2, "u16", 4, "name8", "B"], ["sub", 6, "u16", 3])"));
    ASSERT_NE(m.media, nullptr) << m.error;
    // This has to be an ASSERT, because the loop below indexes three entries.
    ASSERT_EQ(m->directoryCount, 3u);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(std::string(m->directory[i].name, 8),
                (std::string(base) + "00" + std::to_string(i + 1) + "   ").substr(0, 8));
  }
}

}  // namespace
