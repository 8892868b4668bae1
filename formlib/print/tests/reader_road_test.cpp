// Forms read through the real form-definition reader and built from its
// tables: field, line and group positions against what an independent
// generator computes, the section rules, the header's edition rules, the
// positioned forms and the checked reads of damaged tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine_output.h"
#include "q9tvmplg/q9tvmplg.h"
#include "reader_tables.h"
#include "recording_backend.h"
#include "user_media_image.h"
#include "w32base/testapi.h"
#include "writer.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<BYTE>;

fs::path home() { return fs::path(std::getenv("ZUN_HOME")); }
fs::path driveC() { return home() / "drive_c"; }

Bytes readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Writes the form of a description (a file of tests/reader_forms, or a
// description given as text) into C:\forms\<name>.pmd and answers the
// generator's expected lines.
std::vector<std::string> makeForm(const std::string& name, const std::string& json) {
  const fs::path base = home() / ("reader_road_" + name);
  std::ofstream(base.string() + ".json") << json;
  fs::create_directories(driveC() / "forms");
  const std::string command = "/usr/bin/python3 '" MP10_READER_FORM_TOOL "' '" + base.string() + ".json' '" +
                              (driveC() / "forms" / (name + ".pmd")).string() + "' '" + base.string() + ".txt'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(base.string() + ".txt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string description(const char* file) {
  std::ifstream in(std::string(MP10_READER_FORMS) + "/" + file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ReaderRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DWORD errorWord = 0;
    module_ = ExMpModOpen(&errorWord);
    ASSERT_NE(module_, nullptr);
    ASSERT_NE(ExMpModGetName(module_, 15), nullptr);
    env_ = std::make_unique<DolpEnvRecord>();
    o_ = std::make_unique<MpOutput>();
    o_->environment = env_.get();
    o_->module = module_;
    o_->currentFormName = currentName_;
    o_->recordFormName = recordName_;
    o_->device = &device_;
    mpccm_StatusInit(&s_);
    s_.module = module_;
  }
  void TearDown() override {
    mpc_FormFree(o_.get());
    mpcWriterFree(o_.get());
    ExMpModClose(module_);
    ZunTestClearFailures();
  }
  MpFormCache* make(BYTE codeSystem = 1) {
    const BYTE half[2] = {'_', 0};
    const BYTE full[3] = {0x81, 0x51, 0};
    EXPECT_EQ(mpccm101_medts(&s_, o_.get(), 4, "C:\\forms", "pmd", 1, codeSystem, 0, 0, half, full, 0, module_), 0);
    return mpcFormCache(o_.get());
  }
  PMedDef* load(const char* name, BYTE codeSystem = 1) {
    MpFormCache* c = make(codeSystem);
    PMedDef* m = nullptr;
    const int r = mpccm110_mrfr(c, name, &m);
    EXPECT_GE(r, 0) << name << ": load error " << c->lastError << " detail " << c->lastDetail;
    return r >= 0 ? m : nullptr;
  }

  EXMPTBL* module_ = nullptr;
  std::unique_ptr<DolpEnvRecord> env_;
  std::unique_ptr<MpOutput> o_;
  DITBL device_{};
  char currentName_[MP_NAME_SIZE] = {};
  char recordName_[MP_NAME_SIZE] = {};
  MpStatusContext s_{};
};

// Query names are 8 bytes padded with spaces.
std::string padded(const std::string& name) { return (name + "        ").substr(0, 8); }

PMedFieldHead* field(PMedDef* m, const std::string& name) {
  void* out = nullptr;
  return PMedSchName(&out, m, padded(name).c_str(), 1) == 1 ? static_cast<PMedFieldHead*>(out) : nullptr;
}

PMedGroup* group(PMedDef* m, const char* name) {
  void* out = nullptr;
  return PMedSchName(&out, m, padded(name).c_str(), 0) == 0 ? static_cast<PMedGroup*>(out) : nullptr;
}

// The generator's "field NAME vertical horizontal extent" lines against the
// fields of the definition.
void expectFields(PMedDef* m, const std::vector<std::string>& expected) {
  for (const std::string& line : expected) {
    std::istringstream in(line);
    std::string what, name;
    LONG v = 0, h = 0, extent = 0;
    in >> what >> name >> v >> h >> extent;
    if (what != "field") continue;
    const PMedFieldHead* f = field(m, name);
    ASSERT_NE(f, nullptr) << name;
    EXPECT_EQ(f->vertical, v) << name;
    EXPECT_EQ(f->horizontal, h) << name;
    EXPECT_EQ(f->extent, extent) << name;
  }
}

TEST_F(ReaderRoadTest, FieldsAndLinesLandWhereTheGeneratorPutsThem) {
  const auto expected = makeForm("REPORT", description("report.json"));
  PMedDef* m = load("REPORT");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->nameWidth, 1);
  const PMedConst& c = m->constants;
  EXPECT_EQ(c.lineCount, 30);
  EXPECT_EQ(c.columnCount, 80);
  EXPECT_EQ(c.layoutKind, 64);
  EXPECT_EQ(c.linePositions[2], 0x8000 | 1200);
  EXPECT_EQ(c.linePositions[4], 900);
  EXPECT_EQ(c.linePositions[5], 600);
  EXPECT_EQ(c.linePositions[6], 0x8000 | 900);
  WORD freeLine = 0;
  for (const std::string& line : expected) {
    std::istringstream in(line);
    std::string what;
    in >> what;
    if (what == "field") {
      std::string name;
      LONG v = 0, h = 0, extent = 0;
      in >> name >> v >> h >> extent;
      const PMedFieldHead* f = field(m, name);
      ASSERT_NE(f, nullptr) << name;
      EXPECT_EQ(f->vertical, v) << name;
      EXPECT_EQ(f->horizontal, h) << name;
      EXPECT_EQ(f->extent, extent) << name;
    } else {
      ASSERT_LT(freeLine, m->freeLineCount);
      const PMedLine& l = m->freeLines[freeLine++];
      LONG geometry[4];
      in >> geometry[0] >> geometry[1] >> geometry[2] >> geometry[3];
      for (int i = 0; i < 4; ++i) EXPECT_EQ(l.draw.geometry[i], geometry[i]) << line << " value " << i;
    }
  }
  // A line item with bit 2 makes no record and uses no entry.
  EXPECT_EQ(freeLine, m->freeLineCount);
  EXPECT_EQ(m->freeLineCount, 4);
  // The item of kind 5 between two fields makes no record.
  EXPECT_EQ(field(m, "SKIP5"), nullptr);
  EXPECT_EQ(m->charFieldCount, 6);
  // Attributes and records of the item kinds.
  const auto* item03 = reinterpret_cast<const PMedCharField*>(field(m, "ITEM03"));
  EXPECT_EQ(item03->attr.kind, 1);
  EXPECT_EQ(item03->attr.charSize, 70);
  const auto* item04 = reinterpret_cast<const PMedCharField*>(field(m, "ITEM04"));
  EXPECT_EQ(item04->attr.charSize, 100);
  EXPECT_EQ(item04->attr.pitch[0], 600);
  EXPECT_EQ(item04->attr.colour, 0xC005);
  const auto* constant = reinterpret_cast<const PMedCharField*>(field(m, "CONST1"));
  EXPECT_EQ(constant->attr.kind, 0x15);
  ASSERT_NE(constant->attr.constant, nullptr);
  EXPECT_STREQ(constant->attr.constant, "TOTAL");
  EXPECT_EQ(field(m, "BAR01")->kind, 8);
  EXPECT_EQ(field(m, "OPTC")->kind, 6);
  void* out = nullptr;
  ASSERT_EQ(PMedSchName(&out, m, "GR01    ", 2), 2);
  const auto* graphic = static_cast<const PMedGraphicField*>(out);
  EXPECT_EQ(graphic->graphic.graphicClass, 96);
  EXPECT_EQ(graphic->graphic.style, 129);
  // Line records: width, colours, pattern and corner codes.
  const PMedDrawing& oldLine = m->freeLines[0].draw;
  EXPECT_EQ(oldLine.width, 0x80000000u | 60);
  EXPECT_EQ(oldLine.lineColour, 0x8000 | 0x10);  // an older edition's code table
  EXPECT_EQ(m->freeLines[1].draw.pattern, 231);
  const PMedDrawing& newBox = m->freeLines[3].draw;
  EXPECT_EQ(newBox.shape, 12);
  EXPECT_EQ(newBox.corner, 12);  // corner code 5
  EXPECT_EQ(newBox.width, 0x80000000u | 30);
  EXPECT_EQ(newBox.lineColour, 0xC003);
  EXPECT_EQ(newBox.fillColour, 0x8009);
  EXPECT_EQ(newBox.cornerValues[4], 50);
  EXPECT_EQ(newBox.cornerValues[6], 150);
}

TEST_F(ReaderRoadTest, SectionNamesOfAReportForm) {
  makeForm("REPORT", description("report.json"));
  PMedDef* m = load("REPORT");
  ASSERT_NE(m, nullptr);
  const struct {
    const char* name;
    WORD sectionClass;
  } classes[] = {{"PH", 2}, {"CH1", 3}, {"CH9", 3}, {"CH10", 3}, {"CH16", 3}, {"CH17", 4}, {"CH0", 4},
                 {"DE", 4}, {"DE5", 4}, {"DEX", 4}, {"CF1", 5},  {"RF", 7},   {"PF", 6}};
  for (const auto& k : classes) {
    const PMedGroup* g = group(m, k.name);
    ASSERT_NE(g, nullptr) << k.name;
    EXPECT_EQ(g->sectionClass, k.sectionClass) << k.name;
  }
  EXPECT_EQ(m->groupCount, 13);
  // Members by the item they name; the item of kind 5 is no member.
  const PMedGroup* de = group(m, "DE");
  ASSERT_EQ(de->memberCount, 3);
  EXPECT_EQ(std::string(de->members[0].name, 6), "ITEM04");
  EXPECT_EQ(de->members[2].tableClass, 2);
  // Starts and heights after the grid conversion: DE from line 6 (below
  // four lines of 1200 and one of 900) for 6 lines (600, 900 and four of
  // 1200).
  EXPECT_EQ(de->start, 4 * 1200 + 900);
  EXPECT_EQ(de->lineCount, 600 + 900 + 4 * 1200);
  // A section of placement kind 1 keeps its start line.
  const PMedGroup* pf = group(m, "PF");
  EXPECT_EQ(pf->placement & 1, 1);
  EXPECT_EQ(pf->start, 28);
  EXPECT_EQ(pf->lineHeightFlag & 1, 1);
}

TEST_F(ReaderRoadTest, HeadBodiesAndTailFollowOneAnother) {
  makeForm("HBT", R"({"lines": 30, "columns": 40, "flags36": 64, "sectionBytes": [0, 3, 3, 15, 3, 20, 5],
    "items": [{"name": "A", "type": 18, "line": 0, "column": 0, "width": 2, "length": 2}],
    "sections": [{"name": "HEAD"}, {"name": "BODY01"}, {"name": "BODY02"}, {"name": "BODY03"},
                 {"name": "TAIL"}, {"name": "OTHER"}]})");
  PMedDef* m = load("HBT");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(std::string(m->constants.defaultGroup, 8), "@ALLF   ");
  // The head and tail start at the reader's byte plus 2 (the header gives
  // plus 1, the group plus 1 more); bodies of 15 / 3 lines each.
  const struct {
    const char* name;
    WORD sectionClass;
    LONG startLine, lines;
  } groups[] = {{"HEAD", 2, 2, 3}, {"BODY01", 4, 5, 5}, {"BODY02", 4, 10, 5}, {"BODY03", 4, 15, 5}, {"TAIL", 6, 22, 5}};
  for (const auto& k : groups) {
    const PMedGroup* g = group(m, k.name);
    ASSERT_NE(g, nullptr) << k.name;
    EXPECT_EQ(g->sectionClass, k.sectionClass) << k.name;
    EXPECT_EQ(g->start, (k.startLine - 1) * 1200) << k.name;
    EXPECT_EQ(g->lineCount, k.lines * 1200) << k.name;
  }
  EXPECT_EQ(group(m, "OTHER")->placement & 0x80, 0x80);
}

TEST_F(ReaderRoadTest, APositionedFormKeepsItsFieldsAndConvertsItsGroups) {
  const auto expected = makeForm("POS", R"({"positioned": true, "height": 14400, "width": 11520, "pitch": 240,
    "items": [{"name": "A", "type": 18, "line": 2880, "column": 1440, "width": 720, "length": 4},
              {"name": "BOXED", "type": 18, "line": 4320, "column": 0, "width": 720, "length": 4,
               "box": {"flags": 32, "kind": 2, "values": [1, 2, 3, 4, 5, 6, 7]}},
              {"name": "B", "type": 46, "code": 4, "line": 1440, "column": 144, "width": 1440, "length": 6}],
    "flags36": 32, "sections": [{"name": "G1", "detail": {"line": 2, "lineCount": 3}, "members": ["A"]}]})");
  PMedDef* m = load("POS");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->constants.lineCount, 60);
  EXPECT_EQ(m->constants.columnCount, 80);
  EXPECT_EQ(m->constants.firstLineHeight, 1200);
  expectFields(m, expected);
  // The field's own box: flags, kind and seven distances (x 5).
  ASSERT_EQ(m->fieldBoxCount, 1);
  const PMedFieldBox* box = reinterpret_cast<const PMedCharField*>(field(m, "BOXED"))->attr.box;
  ASSERT_EQ(box, &m->fieldBoxes[0]);
  EXPECT_EQ(box->flags, 0x20);
  EXPECT_EQ(box->kind, 2);
  EXPECT_EQ(box->values[0], 5);
  EXPECT_EQ(box->values[6], 35);
  const PMedGroup* g = group(m, "G1");
  EXPECT_EQ(g->start, 2 * 1200);
  EXPECT_EQ(g->lineCount, 3 * 1200);
}

TEST_F(ReaderRoadTest, TheEditionAndTheExtendedEditionMark) {
  const char* form = R"({"edition": %d, "lines": 10, "columns": 10, "flags36": %d,
    "items": [{"name": "A", "type": 18, "line": 0, "column": 0, "width": 2, "length": 2}]})";
  auto json = [&](int edition, int flags36) {
    char text[400];
    std::snprintf(text, sizeof text, form, edition, flags36);
    return std::string(text);
  };
  makeForm("E141", json(141, 0));
  EXPECT_NE(load("E141"), nullptr);
  mpc_FormFree(o_.get());
  // The reader refuses edition 142 itself: load error -5.
  makeForm("E142", json(142, 0));
  MpFormCache* c = make();
  PMedDef* m = nullptr;
  EXPECT_EQ(mpccm110_mrfr(c, "E142", &m), -1);
  EXPECT_EQ(c->lastError, -5);
  mpc_FormFree(o_.get());
  // A form of the extended edition on an output that does not take one:
  // -11 through the load control, loaded by PMedChange.
  makeForm("EXT", json(14, 4));
  make();
  mpccm_StatusInit(&s_);
  EXPECT_EQ(mpccm100_mcntl(&s_, o_.get(), "EXT"), -1);
  EXPECT_EQ(mpcFormCache(o_.get())->lastError, -11);
  EXPECT_EQ(s_.status, MpStatusWord('3', '2', 0x52, 0x30));
  PMedDef* changed = PMedChange(mpcFormCache(o_.get()), "EXT");
  ASSERT_NE(changed, nullptr);
  EXPECT_EQ(changed->constants.conversionFlags & 0x80, 0x80);
}

TEST_F(ReaderRoadTest, TheDecimalCharactersInUcs2OnUnicodeOutputs) {
  makeForm("UNI", R"({"lines": 10, "columns": 10,
    "items": [{"name": "A", "type": 18, "line": 0, "column": 0, "width": 2, "length": 2}]})");
  // The output's byte-order switch is 0: big-endian.
  PMedDef* m = load("UNI", 16);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(BYTE(m->constants.decimalPoint[0]), 0);
  EXPECT_EQ(BYTE(m->constants.decimalPoint[1]), '.');
  EXPECT_EQ(BYTE(m->constants.digitSeparator[0]), 0);
  EXPECT_EQ(BYTE(m->constants.digitSeparator[1]), ',');
}

// pmed_NameToUcs2 against Python's UTF-16 codec; what cannot be converted
// becomes "_".
TEST_F(ReaderRoadTest, NamesInUcs2) {
  MpFormCache* c = make();
  const std::string text = "ABC\x83\x41\x83\x43";  // "ABC" and two katakana in Shift-JIS
  const fs::path out = home() / "reader_road_ucs2.bin";
  const std::string command =
      "/usr/bin/python3 -c \"import sys; open(sys.argv[1], 'wb').write("
      "bytes.fromhex('41424383418343').decode('cp932').encode('utf-16-le'))\" '" +
      out.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const Bytes expected = readBytes(out);
  BYTE buffer[32] = {};
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  ASSERT_EQ(pmed_NameToUcs2(&c->load, buffer, sizeof buffer, 1), 0);
  EXPECT_EQ(Bytes(buffer, buffer + expected.size()), expected);
  EXPECT_EQ(buffer[expected.size()], 0);
  EXPECT_EQ(buffer[expected.size() + 1], 0);
  // Big-endian, and a text that does not fit.
  std::memcpy(buffer, "A", 2);
  ASSERT_EQ(pmed_NameToUcs2(&c->load, buffer, sizeof buffer, 0), 0);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(buffer[1], 'A');
  BYTE small[6] = "ABCD";
  ASSERT_EQ(pmed_NameToUcs2(&c->load, small, sizeof small, 1), 0);
  EXPECT_EQ(small[0], '_');
  EXPECT_EQ(small[1], 0);
  EXPECT_EQ(small[2], 0);
}

// The data layout: a group of three occurrences of two items gives six
// elements, a group of five inside one of three fifteen; fields take their
// program names and group data offsets from their elements, and below
// edition 132 every element no item names becomes a field of its own.
TEST_F(ReaderRoadTest, TheDataLayoutExpandsIntoElements) {
  makeForm("LAYOUT", R"({"edition": 129, "lines": 10, "columns": 40,
    "items": [{"name": "ITEMB1", "type": 18, "line": 0, "column": 0, "width": 6, "length": 6, "offset": 100, "number": 1},
              {"name": "ITEMB2", "type": 18, "line": 1, "column": 0, "width": 6, "length": 6, "offset": 200, "number": 3}],
    "programNames": [{"name": "A", "text": "ALPHA-PROGRAM-NAME-OF-30-BYTES"}, {"name": "B", "text": "BETA"}],
    "dataLayout": [{"name": "GRP", "level": 1, "class": 16, "flag": 1, "occurs": 3, "kind": 0, "length": 10},
                   {"name": "A", "level": 5, "length": 4, "offset": 0},
                   {"name": "B", "level": 5, "length": 6, "offset": 4},
                   {"name": "OUT", "level": 1, "class": 16, "flag": 1, "occurs": 3, "kind": 0},
                   {"name": "MID", "level": 3, "class": 16, "flag": 1, "occurs": 5, "kind": 0},
                   {"name": "C", "level": 5, "length": 2, "offset": 40},
                   {"name": "D", "level": 1, "length": 1, "offset": 90}]})");
  PMedDef* m = load("LAYOUT");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->constants.layoutElements, 6 + 15 + 1 - 1);
  // The linked fields: B's first and second occurrences (elements 1 and 3).
  const PMedFieldHead* b1 = field(m, "ITEMB1");
  const PMedFieldHead* b2 = field(m, "ITEMB2");
  ASSERT_NE(b1, nullptr);
  ASSERT_NE(b2, nullptr);
  EXPECT_STREQ(b1->externalName, "BETA");
  EXPECT_STREQ(b2->externalName, "BETA");
  EXPECT_EQ(b2->parentNumber, 1);  // its first occurrence
  EXPECT_EQ(b1->groupDataOffset, 100);
  EXPECT_EQ(b2->groupDataOffset, 100);
  EXPECT_EQ(b1->elementPath[0], 1);
  EXPECT_EQ(b2->elementPath[0], 2);
  EXPECT_EQ(b2->elementPath[1], -1);
  // The other elements as fields of their own, in element order.
  std::vector<std::string> names;
  std::vector<SHORT> firsts;
  std::string alpha;
  int nullNames = 0;
  for (WORD i = 0; i < m->charFieldCount; ++i) {
    const PMedFieldHead& f = m->charFields[i].head;
    if (f.kind != 3) continue;
    for (DWORD e = 0; e < m->directoryCount; ++e)
      if (m->directory[e].tableClass == 1 && m->directory[e].selector == 0 && m->directory[e].index == i)
        names.push_back(std::string(m->directory[e].name, 1));
    firsts.push_back(f.parentNumber);
    if (f.externalName && names.back() == "A") alpha = f.externalName;
    if (!f.externalName) ++nullNames;
  }
  // A B A B A B (less the two B fields), fifteen C, one D.
  EXPECT_EQ(names.size(), 6u - 2 + 15 + 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "A"), 3);
  EXPECT_EQ(std::count(names.begin(), names.end(), "C"), 15);
  EXPECT_EQ(alpha, "ALPHA-PROGRAM-NAME-OF-30-BYTES");  // all 30 bytes
  // C and D are not in the name table; element 0 (A's first occurrence)
  // is linked to nothing, as only elements from 1 are.
  EXPECT_EQ(nullNames, 15 + 1 + 1);
  // The occurrences of C point back to the first of them (element 6).
  for (size_t k = 0; k < names.size(); ++k) {
    if (names[k] != "C") continue;
    EXPECT_EQ(firsts[k], 6);
  }
}

// Elements that 16-bit element numbers cannot count (300 inside 300) refuse
// the form with load error -1.
TEST_F(ReaderRoadTest, TooManyElementsRefuseTheForm) {
  makeForm("HUGE", R"({"edition": 129, "lines": 10, "columns": 40,
    "items": [{"name": "A", "type": 18, "line": 0, "column": 0, "width": 2, "length": 2}],
    "dataLayout": [{"name": "OUT", "level": 1, "class": 16, "flag": 1, "occurs": 300, "kind": 0},
                   {"name": "IN", "level": 3, "class": 16, "flag": 1, "occurs": 300, "kind": 0},
                   {"name": "X", "level": 5, "length": 1}]})");
  MpFormCache* c = make();
  PMedDef* m = nullptr;
  EXPECT_EQ(mpccm110_mrfr(c, "HUGE", &m), -1);
  EXPECT_EQ(c->lastError, -1);
  EXPECT_EQ(c->lastDetail, -18);
}

// Without a data layout, fields take their program names by their names.
TEST_F(ReaderRoadTest, ProgramNamesByFieldNamesWithoutALayout) {
  makeForm("NAMES", R"({"edition": 129, "lines": 10, "columns": 40,
    "items": [{"name": "ITEM01", "type": 18, "line": 0, "column": 0, "width": 6, "length": 6},
              {"name": "ITEM02", "type": 18, "line": 1, "column": 0, "width": 6, "length": 6}],
    "programNames": [{"name": "ITEM01", "text": "FIRST-ITEM"}]})");
  PMedDef* m = load("NAMES");
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(field(m, "ITEM01")->externalName, "FIRST-ITEM");
  EXPECT_EQ(field(m, "ITEM02")->externalName, nullptr);
  EXPECT_NE(PMedPrg2FldName(m, "FIRST-ITEM"), nullptr);
}

// Frames name their groups and key field through the data layout list;
// page parts come from edition 133. An output on the device mode that
// takes neither refuses such forms ("7B"); a form change on another
// starts at the first partition.
TEST_F(ReaderRoadTest, FramesAndPageParts) {
  makeForm("FRAMES", R"({"edition": 133, "lines": 20, "columns": 40, "flags36": 160,
    "items": [{"name": "KEY", "type": 18, "line": 1, "column": 0, "width": 4, "length": 4, "number": 0}],
    "sections": [{"name": "GRP1", "detail": {"line": 0, "lineCount": 2}, "members": ["KEY"]},
                 {"name": "GRP2", "detail": {"line": 2, "lineCount": 2}}],
    "dataLayout": [{"name": "GRP1", "level": 1, "kind": 0}, {"name": "GRP2", "level": 1, "kind": 0},
                   {"name": "KEY", "level": 1, "length": 4}],
    "frames": [{"flag": 193, "first": "GRP1", "last": "GRP2", "key": "KEY"}],
    "pageParts": [[1440, 144], [1440, 288]]})");
  PMedDef* m = load("FRAMES");
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->frameCount, 1);
  EXPECT_EQ(m->constants.keyFieldCount, 1);
  const PMedFrame& f = m->frames[0];
  EXPECT_EQ(f.first, group(m, "GRP1"));
  EXPECT_EQ(f.last, group(m, "GRP2"));
  EXPECT_EQ(std::string(f.keyName, 8), "KEY     ");
  EXPECT_EQ(f.flags, 0x03);
  EXPECT_EQ(f.value, 4);
  EXPECT_EQ(group(m, "GRP1")->keyCount, 1);
  EXPECT_EQ(m->frameLinkCount, 2);
  EXPECT_EQ(field(m, "KEY")->flags & 0x20, 0x20);
  ASSERT_EQ(m->constants.pagePartCount, 2);
  EXPECT_EQ(m->constants.pageParts[0].width, 7200);
  EXPECT_EQ(m->constants.pageParts[0].gap, 720);
  EXPECT_EQ(m->constants.pageParts[1].gap, 1440);
  EXPECT_TRUE(mpcFormHasFrames(m));
  o_->media = m;
  env_->deviceMode = 1;
  mpccm_StatusInit(&s_);
  EXPECT_EQ(mpccm206_medchk(&s_, o_.get(), 1), -1);
  EXPECT_EQ(s_.status, MpStatusWord('7', 'B', 0xB0, 0x30));
  env_->deviceMode = 0;
  EXPECT_EQ(mpccm206_medchk(&s_, o_.get(), 1), 0);
  EXPECT_EQ(o_->partitionIndex, 1);
  EXPECT_EQ(o_->partitionCount, 2);
  o_->media = nullptr;
}

// The data an item refers to: a constant's text, or the initial value of
// a field that is no constant, kept at the field's data offset.
TEST_F(ReaderRoadTest, ItemDataGivesConstantsAndInitialValues) {
  makeForm("INITV", R"({"lines": 10, "columns": 40, "dataLength": 12,
    "items": [{"name": "CODE", "type": 18, "line": 0, "column": 0, "width": 6, "length": 6, "offset": 0,
               "text": "A-0001"},
              {"name": "NAME", "type": 18, "line": 1, "column": 0, "width": 6, "length": 6, "offset": 6},
              {"name": "TITLE", "type": 75, "line": 2, "column": 0, "width": 4, "length": 4, "text": "HEAD"}]})");
  PMedDef* m = load("INITV");
  ASSERT_NE(m, nullptr);
  const PMedFieldHead* code = field(m, "CODE");
  ASSERT_NE(code, nullptr);
  ASSERT_NE(code->initialValue, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(code->initialValue), 6), "A-0001");
  EXPECT_EQ(code->initialValue, m->initialValues + code->dataOffset);
  EXPECT_EQ(field(m, "NAME")->initialValue, nullptr);
  const auto* title = reinterpret_cast<const PMedCharField*>(field(m, "TITLE"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->head.initialValue, nullptr);
  ASSERT_NE(title->attr.constant, nullptr);
  EXPECT_STREQ(title->attr.constant, "HEAD");
}

// The name list keeps its first 10 entries: names, and texts with a
// terminator of their own.
TEST_F(ReaderRoadTest, TheNameListKeepsTenEntries) {
  makeForm("NLIST", R"({"lines": 10, "columns": 40,
    "items": [{"name": "A", "type": 18, "line": 0, "column": 0, "width": 2, "length": 2}],
    "nameList": [{"text": "C:\\overlays\\FIRST.ovl"}, "N2", "N3", "N4", "N5", "N6", "N7", "N8", "N9", "N10",
                 "N11", "N12"]})");
  PMedDef* m = load("NLIST");
  ASSERT_NE(m, nullptr);
  const BYTE* head = m->constants.nameList;
  EXPECT_EQ(head[0], 10);
  EXPECT_EQ(head[1] & 0x81, 0x81);
  const char* text = nullptr;
  std::memcpy(&text, head + 16, sizeof text);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "C:\\overlays\\FIRST.ovl");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(head + 16 + 48), 9), std::string("N2      \0", 9));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(head + 16 + 48 * 9), 3), "N10");
}

// The same form as a media record stream (written by the stream fixture
// tool) and in the reader's layout (written by the reader form writer):
// equal records after the grid conversion for what both carry. Differences
// the build rules give are named: a reader box keeps the template's corner
// style where a stream box code 3 gives style 1.
TEST_F(ReaderRoadTest, BothRoadsBuildTheSameForm) {
  const char* stream = R"({"elements": [
    ["sub", 0, "u32", 1], ["sub", 6, "u16", 4],
    ["rec", 2], ["sub", 2, "u16", [20, 80]],
    ["rec", 11, "TITLE"], ["sub", 2, "u16", [0, 20, 0]],
    ["rec", 11, "QTY"], ["sub", 2, "u16", [4, 6, 0]],
    ["rec", 11, "TOTAL"], ["sub", 2, "u16", [0, 10, 0]],
    ["rec", 21],
    ["rec", 30, "TITLE"], ["sub", 2, "u16", [10, 300]], ["sub", 65, "u16", 200],
    ["rec", 30, "QTY"], ["sub", 2, "u16", [40, 50]], ["sub", 65, "u16", 60],
    ["rec", 30, "TOTAL"], ["sub", 2, "u16", [180, 500]], ["sub", 65, "u16", 100],
    ["rec", 40], ["sub", 2, "u16", 1], ["sub", 3, "u16", [50, 10, 50, 800]], ["sub", 15, "u16", [255, 3]],
    ["rec", 40], ["sub", 2, "u16", 3], ["sub", 3, "u16", [60, 20, 90, 400]],
    ["rec", 100]]})";
  const fs::path base = home() / "reader_road_stream";
  std::ofstream(base.string() + ".json") << stream;
  const std::string command = "/usr/bin/python3 '" MP10_FIXTURE_TOOL "' '" + base.string() + ".json' '" +
                              (driveC() / "forms" / "STREAM.pmd").string() + "'";
  fs::create_directories(driveC() / "forms");
  ASSERT_EQ(std::system(command.c_str()), 0);
  // Edition 129: line colours with bit 7 are palette colours (older
  // editions take a code table).
  makeForm("READER", R"({"edition": 129, "lines": 20, "columns": 80, "dataLength": 36,
    "items": [{"name": "TITLE", "type": 34, "line": 0, "column": 29, "width": 20, "length": 20, "offset": 0},
              {"name": "QTY", "type": 33, "line": 3, "column": 4, "width": 6, "length": 6, "offset": 20},
              {"name": "TOTAL", "type": 34, "line": 17, "column": 49, "width": 10, "length": 10, "offset": 26}],
    "lineItems": [{"type": 49, "colour": 131, "values": [5, 1, 5, 80, 6]},
                  {"type": 16, "values": [6, 2, 9, 40]}]})");
  PMedDef* a = load("STREAM");
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->nameWidth, 0);
  PMedDef* b = nullptr;
  {
    // A second output's cache for the reader's form.
    MpFormCache* first = mpcFormCache(o_.get());
    o_->formContext = nullptr;
    b = load("READER");
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->nameWidth, 1);
    for (const char* name : {"TITLE", "QTY", "TOTAL"}) {
      SCOPED_TRACE(name);
      const PMedFieldHead* fa = field(a, name);
      const PMedFieldHead* fb = field(b, name);
      ASSERT_NE(fa, nullptr);
      ASSERT_NE(fb, nullptr);
      EXPECT_EQ(fa->kind, fb->kind);
      EXPECT_EQ(fa->length, fb->length);
      EXPECT_EQ(fa->dataOffset, fb->dataOffset);
      EXPECT_EQ(fa->vertical, fb->vertical);
      EXPECT_EQ(fa->horizontal, fb->horizontal);
      EXPECT_EQ(fa->extent, fb->extent);
      EXPECT_EQ(reinterpret_cast<const PMedCharField*>(fa)->attr.kind,
                reinterpret_cast<const PMedCharField*>(fb)->attr.kind);
    }
    EXPECT_EQ(a->constants.lineCount, b->constants.lineCount);
    EXPECT_EQ(a->constants.columnCount, b->constants.columnCount);
    EXPECT_EQ(a->constants.formHeight, b->constants.formHeight);
    EXPECT_EQ(a->constants.formWidth, b->constants.formWidth);
    EXPECT_EQ(a->constants.totalDataLength, b->constants.totalDataLength);
    ASSERT_EQ(a->freeLineCount, 2);
    ASSERT_EQ(b->freeLineCount, 2);
    for (int l = 0; l < 2; ++l) {
      SCOPED_TRACE(l);
      const PMedDrawing& da = a->freeLines[l].draw;
      const PMedDrawing& db = b->freeLines[l].draw;
      EXPECT_EQ(da.shape, db.shape);
      for (int i = 0; i < 4; ++i) EXPECT_EQ(da.geometry[i], db.geometry[i]) << i;
      EXPECT_EQ(da.width, db.width);
      EXPECT_EQ(da.lineColour, db.lineColour);
    }
    EXPECT_EQ(a->freeLines[1].draw.corner, 1);  // the named difference
    EXPECT_EQ(b->freeLines[1].draw.corner, 0);
    mpc_FormFree(o_.get());
    o_->formContext = first;
  }
}

// Barcode, option and graphic fields, a group with its member, the colour table
// and per-line heights of one form through both roads. Named differences
// the Parts give: the graphic class (the stream's field kind codes 1 to 3,
// the reader's type classes 112 ... 16); the first two geometry values of a
// graphic field, which no stream sub-field sets and the reader's detail
// gives; the data offset of a graphic field of no length, which the stream
// counts on from the field before it.
TEST_F(ReaderRoadTest, BothRoadsAgreeOnOtherFieldsGroupsColoursAndHeights) {
  const char* stream = R"({"elements": [
    ["sub", 0, "u32", 1], ["sub", 6, "u16", 4],
    ["rec", 2], ["sub", 2, "u16", [20, 80]], ["sub", 9, "u16", 1],
    ["rec", 4], ["sub", 24, "byte", [3, 255, 0, 0]], ["sub", 24, "byte", [12, 16, 32, 48]],
    ["rec", 9], ["sub", 2, "u16", 2], ["sub", 3, "u16", 3], ["sub", 4, "u16", [2, 0]],
    ["rec", 9], ["sub", 2, "u16", 5], ["sub", 3, "u16", 5], ["sub", 4, "u16", [3, 0]],
    ["rec", 11, "NAME"], ["sub", 2, "u16", [0, 10, 0]],
    ["rec", 11, "LOGO"], ["sub", 2, "u16", [8, 0, 0]],
    ["rec", 11, "CODE"], ["sub", 2, "u16", [11, 13, 0]],
    ["rec", 11, "MARK"], ["sub", 2, "u16", [10, 1, 0]],
    ["rec", 20, "GRP"], ["sub", 2, "u16", 2, "name8", "GRP"], ["sub", 3, "u16", 3], ["sub", 4, "u16", [2, 3]],
    ["rec", 30, "NAME"], ["sub", 2, "u16", [40, 100]], ["sub", 65, "u16", 100],
    ["rec", 21],
    ["rec", 30, "LOGO"], ["sub", 2, "u16", [10, 600]], ["sub", 37, "u16", [30, 100]],
    ["rec", 30, "CODE"], ["sub", 2, "u16", [100, 100]], ["sub", 37, "u16", [20, 150]],
    ["sub", 65, "u16", 150],
    ["rec", 30, "MARK"], ["sub", 2, "u16", [150, 100]], ["sub", 65, "u16", 10],
    ["rec", 100]]})";
  const fs::path base = home() / "reader_road_stream2";
  std::ofstream(base.string() + ".json") << stream;
  fs::create_directories(driveC() / "forms");
  const std::string command = "/usr/bin/python3 '" MP10_FIXTURE_TOOL "' '" + base.string() + ".json' '" +
                              (driveC() / "forms" / "STREAM2.pmd").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // The reader's colour table holds all 16 entries: the default palette
  // (0x00BBGGRR as red, green, blue) with entries 3 and 12 changed.
  makeForm("READER2", R"({"edition": 129, "lines": 20, "columns": 80, "dataLength": 24, "flags36": 32,
    "lineBytes": [0, 1, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0],
    "colours": [[0, 255, 0], [255, 255, 255], [255, 0, 0], [255, 0, 0], [255, 255, 0], [255, 0, 255],
                [0, 0, 255], [192, 192, 192], [0, 0, 0], [0, 128, 0], [128, 0, 0], [0, 128, 128],
                [16, 32, 48], [128, 0, 128], [0, 0, 128], [128, 128, 128]],
    "items": [{"name": "NAME", "type": 34, "line": 3, "column": 9, "width": 10, "length": 10, "offset": 0},
              {"name": "CODE", "type": 46, "line": 9, "column": 9, "width": 15, "length": 13, "offset": 10,
               "ext": {"charSize": 2}},
              {"name": "MARK", "type": 39, "line": 14, "column": 9, "width": 1, "length": 1, "offset": 23}],
    "graphics": [{"name": "LOGO", "type": 4, "line": 0, "column": 59, "height": 3, "width": 10}],
    "sections": [{"name": "GRP", "detail": {"line": 2, "lineCount": 3}, "members": ["NAME"]}]})");
  PMedDef* a = load("STREAM2");
  ASSERT_NE(a, nullptr);
  MpFormCache* first = mpcFormCache(o_.get());
  o_->formContext = nullptr;
  PMedDef* b = load("READER2");
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->nameWidth, 1);
  auto graphic = [](PMedDef* m) {
    void* out = nullptr;
    return PMedSchName(&out, m, padded("LOGO").c_str(), 2) == 2 ? static_cast<PMedGraphicField*>(out) : nullptr;
  };
  for (const char* name : {"NAME", "CODE", "MARK", "LOGO"}) {
    SCOPED_TRACE(name);
    const bool isGraphic = std::string(name) == "LOGO";
    const PMedFieldHead* fa = isGraphic ? &graphic(a)->head : field(a, name);
    const PMedFieldHead* fb = isGraphic ? &graphic(b)->head : field(b, name);
    ASSERT_NE(fa, nullptr);
    ASSERT_NE(fb, nullptr);
    EXPECT_EQ(fa->kind, fb->kind);
    EXPECT_EQ(fa->length, fb->length);
    if (!isGraphic) EXPECT_EQ(fa->dataOffset, fb->dataOffset);
    EXPECT_EQ(fa->vertical, fb->vertical);
    EXPECT_EQ(fa->horizontal, fb->horizontal);
    if (!isGraphic) EXPECT_EQ(fa->extent, fb->extent);
  }
  const auto* ca = reinterpret_cast<const PMedBarcodeField*>(field(a, "CODE"));
  const auto* cb = reinterpret_cast<const PMedBarcodeField*>(field(b, "CODE"));
  EXPECT_EQ(ca->barcode.height, cb->barcode.height);
  EXPECT_EQ(ca->barcode.width, cb->barcode.width);
  const PMedGraphicField* ga = graphic(a);
  const PMedGraphicField* gb = graphic(b);
  for (int i = 2; i < 4; ++i) EXPECT_EQ(ga->graphic.geometry[i], gb->graphic.geometry[i]) << i;
  // The named differences.
  EXPECT_EQ(ga->graphic.graphicClass, 1);
  EXPECT_EQ(gb->graphic.graphicClass, 112);
  EXPECT_EQ(ga->graphic.geometry[1], 0);
  EXPECT_EQ(gb->graphic.geometry[1], gb->head.horizontal);
  EXPECT_EQ(ga->head.dataOffset, 10);
  EXPECT_EQ(gb->head.dataOffset, 0);
  const PMedGroup* pa = group(a, "GRP");
  const PMedGroup* pb = group(b, "GRP");
  ASSERT_NE(pa, nullptr);
  ASSERT_NE(pb, nullptr);
  EXPECT_EQ(pa->placement & 1, pb->placement & 1);
  EXPECT_EQ(pa->start, pb->start);
  EXPECT_EQ(pa->lineCount, pb->lineCount);
  EXPECT_EQ(pa->sectionClass, pb->sectionClass);
  ASSERT_EQ(pa->memberCount, 1);
  ASSERT_EQ(pb->memberCount, 1);
  EXPECT_EQ(std::string(pa->members[0].name, 6), std::string(pb->members[0].name, 6));
  ASSERT_EQ(a->constants.lineCount, b->constants.lineCount);
  for (LONG l = 0; l < a->constants.lineCount; ++l)
    EXPECT_EQ(a->constants.linePositions[l], b->constants.linePositions[l]) << "line " << l + 1;
  EXPECT_EQ(b->constants.linePositions[1], 900);
  EXPECT_EQ(b->constants.linePositions[4], 600);
  EXPECT_EQ(std::memcmp(b->constants.colours[3], "\xff\x00\x00", 3), 0);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(std::memcmp(a->constants.colours[i], b->constants.colours[i], 3), 0) << "colour " << i;
  mpc_FormFree(o_.get());
  o_->formContext = first;
}

// The extended layout of head, bodies and tail: groups from the part
// table, their members' roles and repetition numbers, the grid of bodies
// and the default group.
// One numeric field's edit settings on both roads: the "edit" of a reader
// form's item (as the form generator writes it into the item record) and
// the field attribute sub-fields of the stream (index, value; 23 the
// currency byte), the field's data and the edited text both must give.
// The stream has no sub-fields for decimals, for suppressing the last
// zero or for the currency's place: those cases have no stream form.
struct EditRoadCase {
  const char* edit;
  std::vector<std::pair<int, int>> stream;
  bool streamHasIt;
  std::string data, expected;
};

const EditRoadCase kEditRoadCases[] = {
    {R"({"sign": "leading", "zero_suppress": true})", {{18, 1}, {19, 1}, {21, 2}}, true, "001234N", "  -12345"},
    {R"({"sign": "leading", "zero_suppress": true})", {{18, 1}, {19, 1}, {21, 2}}, true, "0012345", "   12345"},
    {R"({"sign": "trailing", "zero_suppress": true})", {{18, 1}, {19, 2}, {21, 2}}, true, "001234N", "  12345-"},
    {R"({"sign": "fixed", "zero_suppress": true})", {{18, 1}, {19, 3}, {21, 2}}, true, "001234N", "-  12345"},
    {R"({"sign": "leading", "plus": true, "zero_suppress": true})",
     {{18, 2}, {19, 1}, {21, 2}},
     true,
     "0012345",
     "  +12345"},
    {R"({"sign": "CR", "zero_suppress": true})", {{18, 3}, {21, 2}}, true, "001234N", "  12345CR"},
    {R"({"sign": "DB", "zero_suppress": true})", {{18, 4}, {21, 2}}, true, "0012345", "  12345  "},
    {R"({"separators": true, "zero_suppress": true})", {{20, 3}, {21, 2}}, true, "0012345", "   12,345"},
    {R"({"separators": true})", {{20, 3}}, true, "1234567", "1,234,567"},
    {R"({"zero_suppress": "*"})", {{21, 3}}, true, "0012345", "**12345"},
    {R"({"zero_suppress": true, "currency": "\\"})", {{21, 4}, {23, 0x5C}}, true, "0012345", "  \\12345"},
    {R"({"zero_suppress": true, "blank_zero": true})", {{21, 2}, {22, 2}}, true, "0000000", "       "},
    {R"({"zero_suppress": true})", {{21, 2}}, true, "0000000", "      0"},
    {R"({"zero_suppress": true, "suppress_last_zero": true})", {}, false, "0000000", "       "},
    {R"({"decimals": 2, "zero_suppress": true, "separators": true, "sign": "leading"})",
     {},
     false,
     "001234N",
     "   -123.45"},
    {R"({"decimals": 2, "zero_suppress": true, "strip_decimal_zeros": true})", {}, false, "0012300", "   123.0"},
    {R"({"zero_suppress": true, "currency": "EUR", "currency_place": "after"})", {}, false, "0012345", "  12345EUR"},
    {R"({"zero_suppress": true, "sign": "leading", "negative": "\u25b2"})",
     {},
     false,
     "001234N",
     "  \x81\xa3"
     "12345"},
};

TEST_F(ReaderRoadTest, BothRoadsEditANumberAsItsSettingsSay) {
  std::string stream =
      R"({"elements": [["sub", 0, "u32", 1], ["sub", 6, "u16", 4], ["rec", 2], ["sub", 2, "u16", [20, 80]])";
  std::string attributes;
  std::string items;
  std::vector<char> record;
  std::vector<LONG> offsets;
  int n = 0;
  for (const EditRoadCase& c : kEditRoadCases) {
    const std::string name = "F" + std::to_string(10 + n);
    const size_t length = c.data.size();
    offsets.push_back(LONG(record.size()));
    record.insert(record.end(), c.data.begin(), c.data.end());
    stream += R"(, ["rec", 11, ")" + name + R"("], ["sub", 2, "u16", [4, )" + std::to_string(length) + ", 0]]";
    attributes += R"(, ["rec", 30, ")" + name + R"("], ["sub", 2, "u16", [)" + std::to_string(10 * (n + 1)) +
                  R"(, 10]], ["sub", 65, "u16", )" + std::to_string(10 * length) + "]";
    for (auto [index, value] : c.stream)
      attributes += index == 23
                        ? R"(, ["sub", 23, "byte", [)" + std::to_string(value) + ", 0]]"
                        : R"(, ["sub", )" + std::to_string(index) + R"(, "u16", )" + std::to_string(value) + "]";
    items += std::string(n ? ", " : "") + R"({"name": ")" + name + R"(", "type": 33, "line": )" + std::to_string(n) +
             R"(, "column": 0, "width": )" + std::to_string(length) + R"(, "length": )" + std::to_string(length) +
             R"(, "offset": )" + std::to_string(offsets.back()) + R"(, "edit": )" + c.edit + "}";
    ++n;
  }
  // A 32-byte record keeps its given size and pitch (bytes 18 and 19 high
  // byte first, as the reader leaves them in records longer than 20).
  items += R"(, {"name": "PITCH", "type": 33, "line": 19, "column": 0, "width": 5, "length": 5, "offset": )" +
           std::to_string(record.size()) +
           R"(, "size": 4096, "ext": {"charSize": 100, "pitch": 120}, "edit": {"zero_suppress": true}})";
  record.insert(record.end(), 5, '0');
  stream += R"(, ["rec", 21])" + attributes + R"(, ["rec", 100]]})";
  const fs::path base = home() / "reader_road_edits";
  std::ofstream(base.string() + ".json") << stream;
  fs::create_directories(driveC() / "forms");
  const std::string command = "/usr/bin/python3 '" MP10_FIXTURE_TOOL "' '" + base.string() + ".json' '" +
                              (driveC() / "forms" / "EDITSTRM.pmd").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  makeForm("EDITREAD", R"({"edition": 14, "lines": 20, "columns": 80, "dataLength": )" + std::to_string(record.size()) +
                           R"(, "items": [)" + items + "]}");
  PMedDef* streamForm = load("EDITSTRM");
  ASSERT_NE(streamForm, nullptr);
  MpFormCache* first = mpcFormCache(o_.get());
  o_->formContext = nullptr;
  PMedDef* readerForm = load("EDITREAD");
  ASSERT_NE(readerForm, nullptr);
  const auto* pitched = reinterpret_cast<const PMedCharField*>(field(readerForm, "PITCH"));
  ASSERT_NE(pitched, nullptr);
  EXPECT_EQ(pitched->attr.charSize, 100);
  EXPECT_EQ(pitched->attr.pitch[0], 600);  // 72000 / 120
  EXPECT_EQ(pitched->attr.editFlags, 0x8000);

  // An output to edit on; texts stay in the system code, "J" to "R" are
  // negative digits.
  RecordingBackend backend;
  MpOpenArea open{};
  MpFeedbackArea feedback{};
  void* handle = nullptr;
  MpOutput* out = openTestOutput("edit_roads.env", &open, &feedback, &handle);
  ASSERT_NE(out, nullptr);
  out->recordSwitch = 1;
  out->printer->modelKind = 1;
  out->codeSystems[1] = out->device->outputCodeSystem = out->codeSystems[2];
  out->record = reinterpret_cast<const BYTE*>(record.data());
  out->recordLength = DWORD(record.size());
  auto edited = [&](PMedDef* m, const std::string& name) -> std::string {
    PMedFieldHead* f = field(m, name);
    if (!f) return "<no field>";
    out->media = m;
    mpfchr_SetField(out, f);
    const BYTE* text = nullptr;
    DWORD length = 0;
    if (mpcwr214_edadr(&out->ownStatus, out, &text, &length) < 0) return "<nothing>";
    return std::string(reinterpret_cast<const char*>(text), length);
  };
  n = 0;
  for (const EditRoadCase& c : kEditRoadCases) {
    const std::string name = "F" + std::to_string(10 + n++);
    SCOPED_TRACE(name + " " + c.edit + " " + c.data);
    EXPECT_EQ(edited(readerForm, name), c.expected);
    if (c.streamHasIt) {
      EXPECT_EQ(edited(streamForm, name), c.expected);
    }
  }
  out->media = nullptr;
  out->record = nullptr;
  std::memset(&feedback, ' ', sizeof feedback);
  DolpCloseEx(handle, &feedback);
  mpc_FormFree(o_.get());
  o_->formContext = first;
}

TEST_F(ReaderRoadTest, PartsOfTheExtendedLayoutBecomeGroups) {
  makeForm("PARTS", R"({"edition": 129, "lines": 20, "columns": 40, "flags36": 8,
    "extended": {"kind": 3, "bodies": 6, "across": 2, "direction": 1},
    "items": [{"name": "A", "type": 18, "line": 0, "column": 0, "width": 2, "length": 2},
              {"name": "B", "type": 18, "line": 3, "column": 0, "width": 2, "length": 2},
              {"name": "C", "type": 18, "line": 3, "column": 10, "width": 2, "length": 2}],
    "graphics": [{"name": "G", "type": 8, "line": 18, "column": 0, "height": 1, "width": 4}],
    "parts": [{"type": 1, "members": ["A"]}, {"type": 2, "repetition": 1, "members": ["B"]},
              {"type": 2, "repetition": 2, "members": ["C"]}, {"type": 3, "members": ["#G"]}]})");
  PMedDef* m = load("PARTS");
  ASSERT_NE(m, nullptr);
  const PMedConst& c = m->constants;
  EXPECT_EQ(c.layoutKind, 32);
  EXPECT_EQ(c.optionFlags & 0x0002, 0x0002);
  EXPECT_EQ(c.bodyCount, 6);
  EXPECT_EQ(c.bodyGrid[0], 2);  // direction 1: the second count first
  EXPECT_EQ(c.bodyGrid[1], 3);
  ASSERT_EQ(m->groupCount, 4);
  const struct {
    WORD sectionClass;
    BYTE role;
    SHORT repetition;
    const char* member;
  } groups[] = {{2, 128, 0, "A"}, {4, 64, 1, "B"}, {4, 64, 2, "C"}, {6, 32, 0, "G"}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const PMedGroup& g = m->groups[i];
    EXPECT_EQ(g.sectionClass, groups[i].sectionClass);
    EXPECT_EQ(g.role, groups[i].role);
    EXPECT_EQ(g.repetition, groups[i].repetition);
    EXPECT_EQ(BYTE(g.name[0]), i == 0 ? 1 : i == 3 ? 3 : 2);  // the part's type byte
    EXPECT_EQ(g.name[4], 0);
    ASSERT_EQ(g.memberCount, 1);
    EXPECT_EQ(g.members[0].name[0], groups[i].member[0]);
  }
  EXPECT_EQ(field(m, "B")->partRole, 64);
  EXPECT_EQ(field(m, "C")->partRepetition, 2);
  EXPECT_EQ(std::memcmp(c.defaultGroup, m->groups[0].name, 8), 0);
}

// A head and a tail that the extended header counts and no part gives are
// added as groups of their own.
TEST_F(ReaderRoadTest, ACountedHeadAndTailWithoutPartsAreAdded) {
  makeForm("NOHEAD", R"({"edition": 129, "lines": 20, "columns": 40, "flags36": 8,
    "extended": {"kind": 3, "bodies": 2, "across": 1, "heads": 1, "tails": 1},
    "items": [{"name": "B", "type": 18, "line": 3, "column": 0, "width": 2, "length": 2}],
    "parts": [{"type": 2, "repetition": 1, "members": ["B"]}]})");
  PMedDef* m = load("NOHEAD");
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->groupCount, 3);
  const PMedGroup* head = group(m, "HEAD");
  const PMedGroup* tail = group(m, "TAIL");
  ASSERT_NE(head, nullptr);
  ASSERT_NE(tail, nullptr);
  EXPECT_EQ(head->sectionClass, 2);
  EXPECT_EQ(head->role, 128);
  EXPECT_EQ(head->lineCount, 0);
  EXPECT_EQ(tail->sectionClass, 6);
  EXPECT_EQ(tail->role, 32);
}

// The extension list of group lines gives a group its line records; the
// other line items stay free lines.
TEST_F(ReaderRoadTest, GroupLinesFromTheExtensionList) {
  const auto expected = makeForm("GLINES", R"({"lines": 20, "columns": 40, "flags36": 160,
    "items": [{"name": "A", "type": 18, "line": 0, "column": 0, "width": 2, "length": 2}],
    "lineItems": [{"type": 1, "values": [10, 2, 1]}, {"type": 16, "values": [3, 2, 5, 20]},
                  {"type": 49, "values": [8, 1, 8, 30, 6]}],
    "sections": [{"name": "PH", "detail": {"line": 0, "lineCount": 5}, "members": ["A"]}],
    "groupLines": [{"section": "PH", "first": 0, "count": 2}]})");
  PMedDef* m = load("GLINES");
  ASSERT_NE(m, nullptr);
  std::vector<std::vector<LONG>> lines;
  for (const std::string& line : expected) {
    std::istringstream in(line);
    std::string what;
    in >> what;
    if (what != "line") continue;
    std::vector<LONG> g(4);
    in >> g[0] >> g[1] >> g[2] >> g[3];
    lines.push_back(g);
  }
  ASSERT_EQ(lines.size(), 3u);
  const PMedGroup* ph = group(m, "PH");
  ASSERT_EQ(ph->lineRecordCount, 2);
  EXPECT_EQ(m->constants.groupLineTotal, 2);
  ASSERT_EQ(m->freeLineCount, 1);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(ph->lines[0].draw.geometry[i], lines[0][i]) << i;
    EXPECT_EQ(ph->lines[1].draw.geometry[i], lines[1][i]) << i;
    EXPECT_EQ(m->freeLines[0].draw.geometry[i], lines[2][i]) << i;
  }
  // The group's lines are what a line walk of the group gives.
  void* out = nullptr;
  ASSERT_EQ(PMedSchName(&out, m, "PH      ", 0), 0);
  EXPECT_EQ(PMedGetFld(m, 3), &ph->lines[0]);
}

// ---- user media ---------------------------------------------------------------------

// A caller's user media table: the tables of a generated form as the reader
// reads them, kept by a definition of their own until the test ends.
class UserMediaTest : public ReaderRoadTest {
 protected:
  void TearDown() override {
    mpc_FormFree(o_.get());
    if (donor_) {
      pmed_FreeWork(donorWork_);
      pmed_Release(donor_, 0);
    }
    if (log_) mpclg_Close(log_);
    o_->log = s_.log = nullptr;
    ReaderRoadTest::TearDown();
  }
  const BYTE* tables(MpFormCache* c, const char* form) {
    donor_ = pmed_NewDef();
    EXPECT_NE(pmed_NewWork(&donorWork_), nullptr);
    donorWork_->lastError = &donorError_;
    donorWork_->lastDetail = &donorDetail_;
    c->load.status = &s_;
    const std::string path = std::string("C:\\forms\\") + form + ".pmd";
    EXPECT_EQ(PMedFcRead(donor_, donorWork_, path.c_str(), &c->load), 0);
    return donorWork_->header;
  }
  // Every table of the medium as bytes, to see that nothing changes them.
  static std::vector<Bytes> snapshot(const BYTE* header) {
    std::vector<Bytes> all;
    all.emplace_back(header, header + pmed_ReaderHeaderSize(header));
    for (int t = 1; t < PMED_READER_TABLES; ++t) {
      const PMedTable table = pmed_ReaderTable(header, t);
      all.emplace_back(table.data, table.data + table.length);
    }
    return all;
  }
  void openLog(const char* folder) {
    DWORD errorWord = 0;
    log_ = mpclg_Open(&errorWord);
    ASSERT_NE(log_, nullptr);
    mpclg_Link(log_, module_);
    mpLogSetFlags(log_, LOG_FLAG_ERROR_LOGGING);
    std::strcpy(static_cast<LOGTBL*>(log_)->paths[0], folder);
    o_->log = s_.log = log_;
  }

  PMedDef* donor_ = nullptr;
  PMedLoadWork* donorWork_ = nullptr;
  LONG donorError_ = 0, donorDetail_ = 0;
  void* log_ = nullptr;
};

TEST_F(UserMediaTest, AMediumRegistersReplacesAndIsRemoved) {
  const auto expected = makeForm("REPORT", description("report.json"));
  makeForm("FILE", R"({"lines": 10, "columns": 10,
    "items": [{"name": "A", "type": 18, "line": 0, "column": 0, "width": 2, "length": 2}]})");
  MpFormCache* c = make();
  const BYTE* table = tables(c, "REPORT");
  ASSERT_NE(table, nullptr);
  const auto before = snapshot(table);
  ASSERT_EQ(mpccm102_ument(&s_, c, "UM", table), 0);
  ASSERT_EQ(mpccm102_ument(&s_, c, "UM", table), 0);  // replaces the first
  EXPECT_EQ(c->counters[kEntryUserMedium], 1);
  EXPECT_EQ(c->inUse.tail->kind, kEntryUserMedium);
  // The medium becomes the output's form like a form file.
  ASSERT_EQ(mpccm100_mcntl(&s_, o_.get(), "UM"), 0);
  PMedDef* m = o_->media;
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->userMedium, 1);
  EXPECT_EQ(m->reader, nullptr);
  expectFields(m, expected);
  // A cached form file's name is refused; so is removing one, or a name
  // that is not cached.
  ASSERT_EQ(mpccm100_mcntl(&s_, o_.get(), "FILE"), 0);
  mpccm_StatusInit(&s_);
  EXPECT_EQ(mpccm102_ument(&s_, c, "FILE", table), -1);
  EXPECT_EQ(s_.status, MpStatusWord('C', 'G', 0x50, 0x30));
  mpccm_StatusInit(&s_);
  EXPECT_EQ(mpccm103_umdel(&s_, o_.get(), "FILE"), -1);
  EXPECT_EQ(s_.status, MpStatusWord('C', '9', 0x50, 0x30));
  mpccm_StatusInit(&s_);
  EXPECT_EQ(mpccm103_umdel(&s_, o_.get(), "NONE"), -1);
  EXPECT_EQ(s_.status, MpStatusWord('C', '9', 0x51, 0x30));
  o_->pageEnded = 1;
  std::strcpy(currentName_, "UM");
  EXPECT_EQ(mpccm103_umdel(&s_, o_.get(), "UM"), 0);
  EXPECT_EQ(currentName_[0], 0);
  EXPECT_EQ(c->counters[kEntryUserMedium], 0);
  EXPECT_EQ(mpccm112_minfo(c->inUse.head, "UM"), nullptr);
  // The caller's tables are as they were.
  EXPECT_EQ(snapshot(table), before);
}

// The control records "#MDT" and "#MDL" register and remove a user medium
// under the request's form name, the tables at feedback bytes 164.
TEST_F(UserMediaTest, TheUserFormRecordsEnterAndDeleteAMedium) {
  makeForm("REPORT", description("report.json"));
  MpFormCache* c = make();
  const BYTE* table = tables(c, "REPORT");
  ASSERT_NE(table, nullptr);
  MpFeedbackArea f;
  std::memset(&f, ' ', sizeof f);
  std::memcpy(f.formName, "UMREC   ", 8);
  f.longFormName = nullptr;
  f.userFormData = table;
  ASSERT_EQ(mpcUserFormRecord(&s_, o_.get(), &f, true), 0);
  ASSERT_NE(mpccm112_minfo(c->inUse.head, "UMREC"), nullptr);
  EXPECT_EQ(mpccm112_minfo(c->inUse.head, "UMREC")->kind, kEntryUserMedium);
  o_->pageEnded = 1;
  ASSERT_EQ(mpcUserFormRecord(&s_, o_.get(), &f, false), 0);
  EXPECT_EQ(mpccm112_minfo(c->inUse.head, "UMREC"), nullptr);
  // A second delete finds no medium of that name.
  mpccm_StatusInit(&s_);
  EXPECT_EQ(mpcUserFormRecord(&s_, o_.get(), &f, false), -1);
  EXPECT_EQ(s_.status, MpStatusWord('C', '9', 0x51, 0x30));
}

TEST_F(UserMediaTest, AUserMediumIsNeverEvicted) {
  makeForm("REPORT", description("report.json"));
  makeForm("FILE", R"({"lines": 10, "columns": 10,
    "items": [{"name": "A", "type": 18, "line": 0, "column": 0, "width": 2, "length": 2}]})");
  const BYTE half[2] = {'_', 0};
  const BYTE full[3] = {0x81, 0x51, 0};
  ASSERT_EQ(mpccm101_medts(&s_, o_.get(), 1, "C:\\forms", "pmd", 1, 1, 0, 0, half, full, 0, module_), 0);
  MpFormCache* c = mpcFormCache(o_.get());
  const BYTE* table = tables(c, "REPORT");
  ASSERT_EQ(mpccm102_ument(&s_, c, "UM", table), 0);
  mpccm_StatusInit(&s_);
  EXPECT_EQ(mpccm100_mcntl(&s_, o_.get(), "FILE"), -1);
  EXPECT_EQ(s_.status, MpStatusWord('C', '8', 0x50, 0x30));
  // No entry for a second medium either.
  mpccm_StatusInit(&s_);
  EXPECT_EQ(mpccm102_ument(&s_, c, "UM2", table), -1);
  EXPECT_EQ(s_.status, MpStatusWord('C', '8', 0x50, 0x30));
}

TEST_F(UserMediaTest, TheLogCopyReadsBackIntoTheSameTables) {
  makeForm("REPORT", description("report.json"));
  MpFormCache* c = make();
  const BYTE* table = tables(c, "REPORT");
  const auto before = snapshot(table);
  // Without a log folder nothing is written.
  ASSERT_EQ(mpccm102_ument(&s_, c, "UMA", table), 0);
  fs::create_directories(driveC() / "reader_road_umlog");
  openLog("C:\\reader_road_umlog");
  ASSERT_EQ(mpccm102_ument(&s_, c, "UMB", table), 0);
  EXPECT_FALSE(fs::exists(driveC() / "reader_road_umlog" / "UMA.pmd"));
  ASSERT_TRUE(fs::exists(driveC() / "reader_road_umlog" / "UMB.pmd"));
  EXPECT_EQ(snapshot(table), before);
  // The copy read back: the same tables.
  PMedDef* copy = pmed_NewDef();
  PMedLoadWork* w = nullptr;
  ASSERT_NE(pmed_NewWork(&w), nullptr);
  LONG error = 0, detail = 0;
  w->lastError = &error;
  w->lastDetail = &detail;
  ASSERT_EQ(PMedFcRead(copy, w, "C:\\reader_road_umlog\\UMB.pmd", &c->load), 0) << error << " " << detail;
  const auto back = snapshot(w->header);
  ASSERT_EQ(back.size(), before.size());
  EXPECT_EQ(back[0], before[0]);
  for (size_t t = 1; t < back.size(); ++t) EXPECT_EQ(back[t], before[t]) << "table " << t;
  pmed_FreeWork(w);
  pmed_Release(copy, 0);
  // A log folder that cannot take the copy, with error logging on: "18".
  std::strcpy(static_cast<LOGTBL*>(log_)->paths[0], "C:\\reader_road_nofolder");
  mpccm_StatusInit(&s_);
  s_.module = module_;
  s_.log = log_;
  EXPECT_EQ(mpccm102_ument(&s_, c, "UMC", table), -1);
  EXPECT_EQ(s_.status, 0x00513138u);
  EXPECT_EQ(mpccm112_minfo(c->inUse.head, "UMC"), nullptr);
  // With error logging off the failure is passed over.
  mpLogSetFlags(log_, 0x00000001u);
  EXPECT_EQ(mpccm102_ument(&s_, c, "UMC", table), 0);
  EXPECT_EQ(snapshot(table), before);
}

// A form with numeric edit settings goes through the reader and the
// writer (the log copy of a user medium) and keeps them: the copy read
// back holds the same item records, and printed through DolpWriteEx it
// edits its numbers. Numeric items without settings print as before, but
// a signed one (flag byte 7 bit 7, or the code word's bits 0x406) prints
// its sign; an unsigned one keeps the magnitude.
TEST_F(UserMediaTest, EditSettingsSurviveTheWriterAndPrint) {
  makeForm("EDITED", R"({"edition": 14, "lines": 20, "columns": 80, "dataLength": 29,
    "items": [{"name": "AMT", "type": 33, "line": 0, "column": 0, "width": 12, "length": 9, "offset": 0,
               "edit": {"zero_suppress": true, "separators": true, "sign": "leading"}},
              {"name": "PLAIN", "type": 33, "line": 1, "column": 0, "width": 5, "length": 5, "offset": 9},
              {"name": "SGN", "type": 33, "line": 2, "column": 0, "width": 6, "length": 5, "offset": 14,
               "flags7": 128},
              {"name": "SGNP", "type": 33, "line": 3, "column": 0, "width": 6, "length": 5, "offset": 19,
               "flags7": 128},
              {"name": "SGNW", "type": 33, "line": 4, "column": 0, "width": 6, "length": 5, "offset": 24,
               "code": 1024}]})");
  MpFormCache* c = make();
  const BYTE* table = tables(c, "EDITED");
  ASSERT_NE(table, nullptr);
  fs::create_directories(driveC() / "reader_road_edlog");
  openLog("C:\\reader_road_edlog");
  ASSERT_EQ(mpccm102_ument(&s_, c, "EDW", table), 0);
  ASSERT_TRUE(fs::exists(driveC() / "reader_road_edlog" / "EDW.pmd"));
  {
    PMedDef* copy = pmed_NewDef();
    PMedLoadWork* w = nullptr;
    ASSERT_NE(pmed_NewWork(&w), nullptr);
    LONG error = 0, detail = 0;
    w->lastError = &error;
    w->lastDetail = &detail;
    ASSERT_EQ(PMedFcRead(copy, w, "C:\\reader_road_edlog\\EDW.pmd", &c->load), 0) << error << " " << detail;
    EXPECT_EQ(snapshot(w->header)[10], snapshot(table)[10]) << "the item records";
    pmed_FreeWork(w);
    pmed_Release(copy, 0);
  }

  RecordingBackend backend;
  MpOpenArea open{};
  MpFeedbackArea feedback{};
  void* handle = nullptr;
  ASSERT_NE(openTestOutput("edit_writer.env", &open, &feedback, &handle,
                           "MEDDIR      C:\\reader_road_edlog\r\nMEDSUF      pmd\r\n"),
            nullptr);
  // -83625, -45 twice, +45 and -45, with the minus zone "P" to "Y".
  std::string data = "00008362U0004U0004U000450004U";
  MpFeedbackArea f;
  std::memset(&f, ' ', sizeof f);
  std::memcpy(f.recordName, "@ALLF   ", 8);
  std::memcpy(f.formName, "EDW     ", 8);
  f.recordLength = DWORD(data.size());
  f.longFormName = nullptr;
  f.dateRecord = nullptr;
  f.userFormData = nullptr;
  EXPECT_EQ(DolpWriteEx(handle, &f, data.data()), 0) << std::string(f.returnCode, 2);
  std::memset(&f, ' ', sizeof f);
  EXPECT_EQ(DolpCloseEx(handle, &f), 0) << std::string(f.returnCode, 2);
  std::vector<std::string> texts;
  for (const RecordedRun& r : backend.runs()) texts.push_back(r.text);
  std::sort(texts.begin(), texts.end());
  const std::vector<std::string> want = {"     -83,625", " 00045", "-00045", "-00045", "00045"};
  EXPECT_EQ(texts, want);
}

// A caller's tables laid out by the writer's own memory image (not through
// the reader) build the same fields; damaged lists give load error -1.
TEST_F(UserMediaTest, TablesInTheReadersLayoutFromTheCallerAndDamagedOnes) {
  const auto expected = makeForm("REPORT", description("report.json"));
  const fs::path image = home() / "reader_road_report.bin";
  const std::string command = "/usr/bin/python3 '" MP10_READER_FORM_TOOL "' '" MP10_READER_FORMS "/report.json' '" +
                              image.string() + "' '" + image.string() + ".txt' --memory";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const Bytes bytes = readBytes(image);
  MpFormCache* c = make();
  UserMediaImage medium;
  ASSERT_TRUE(medium.make(bytes.data(), bytes.size()));
  ASSERT_EQ(mpccm113_umtbl(c, "UM", medium.table()), 0) << c->lastError << " " << c->lastDetail;
  PMedDef* m = c->inUse.tail->media;
  expectFields(m, expected);
  // Damage: a reference past its table, a record longer than its table, a
  // section detail whose length runs out of its table, and a member that
  // leads nowhere. Each one gives -1 and leaves the cache as it was.
  auto le16 = [&](size_t at) { return unsigned(bytes[at] | bytes[at + 1] << 8); };
  auto le32 = [&](size_t at) { return size_t(le16(at) | le16(at + 2) << 16); };
  const size_t items = le32(164), attrs = le32(180), details = le32(188), attrsLength = le16(234);
  struct Damage {
    const char* what;
    size_t at;
    unsigned value;
  } damages[] = {{"an item reference past table 9", items + 6, 0xFFF0},
                 {"an item record longer than table 10", attrs + attrsLength - 14, 0xF0},
                 {"a section detail longer than table 12", details, 0xF000},
                 {"a member that leads nowhere", details + 28, 0x0001}};
  for (const Damage& d : damages) {
    Bytes damaged = bytes;
    damaged[d.at] = BYTE(d.value);
    damaged[d.at + 1] = BYTE(d.value >> 8);
    UserMediaImage bad;
    ASSERT_TRUE(bad.make(damaged.data(), damaged.size()));
    c->lastError = 0;
    EXPECT_EQ(mpccm113_umtbl(c, "BAD", bad.table()), -1) << d.what;
    EXPECT_EQ(c->lastError, -1) << d.what;
    EXPECT_EQ(c->lastDetail, -15) << d.what;
    EXPECT_EQ(mpccm112_minfo(c->inUse.head, "BAD"), nullptr) << d.what;
  }
  // Edition 142 in a caller's tables: -5.
  Bytes newer = bytes;
  newer[13] = 142;
  UserMediaImage refused;
  ASSERT_TRUE(refused.make(newer.data(), newer.size()));
  EXPECT_EQ(mpccm113_umtbl(c, "NEW", refused.table()), -1);
  EXPECT_EQ(c->lastError, -5);
}

}  // namespace
