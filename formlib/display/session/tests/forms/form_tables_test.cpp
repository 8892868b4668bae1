// The display tables of generated display forms, element by element against
// what the generator computed from the description, and the damaged forms
// that the table build refuses.
#include <filesystem>

#include "forms_fixture.h"
#include "frame_dispatch.h"

extern "C" {
INT __real_fcrmain(FormDefRequest* request, FormDefContext* context, FormDefDiag* diag, INT closeAfter);
INT __wrap_fcrmain(FormDefRequest* request, FormDefContext* context, FormDefDiag* diag, INT closeAfter) {
  ++forms_test::counters().reads;
  return __real_fcrmain(request, context, diag, closeAfter);
}
// MdwHeapAlloc(size_t) and MdwHeapFree(void*) by their symbol names.
void* __real__Z12MdwHeapAllocm(size_t size);
void* __wrap__Z12MdwHeapAllocm(size_t size) {
  auto& c = forms_test::counters();
  if (c.failAt && ++c.allocations == c.failAt) return nullptr;
  void* block = __real__Z12MdwHeapAllocm(size);
  if (c.failAt) c.allocated.push_back(block);
  return block;
}
LONG __real__Z11MdwHeapFreePv(void* block);
LONG __wrap__Z11MdwHeapFreePv(void* block) {
  forms_test::counters().freed.push_back(block);
  return __real__Z11MdwHeapFreePv(block);
}
}

namespace forms_test {

Counters& counters() {
  static Counters c;
  return c;
}

std::string formFolder() {
  static std::string folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/md10formsXXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    return std::string(mkdtemp(buffer.data()));
  }();
  return folder;
}

std::vector<std::string> writeForm(const std::string& name, const std::string& json) {
  const std::string base = formFolder() + "/" + name;
  std::ofstream(base + ".json") << json;
  const std::string command =
      std::string("python3 ") + ZUN_FORM_GENERATOR + " --display " + base + ".json " + base + " >/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << json;
  std::vector<std::string> lines;
  std::ifstream in(base + ".txt");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

namespace {

class Engine : public testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(MdwAttach(GetModuleHandleA(nullptr))); }
  void TearDown() override {
    MdwDetach();
    std::filesystem::remove_all(formFolder());
  }
};
testing::Environment* const gEngine = testing::AddGlobalTestEnvironment(new Engine);

// The tables of a form as the generator's flat lines.
std::vector<std::string> linesOf(const MEDT* form) {
  std::vector<std::string> out;
  const auto* itt = reinterpret_cast<const MdIttElement*>(form->itt + 1);
  for (WORD i = 0; i < form->fit->elementCount; ++i) {
    const MdFitElement& f = form->fitElements[i];
    const MdIttElement& t = itt[i];
    std::ostringstream a, b;
    a << "fit " << i << ' ' << f.fie_pgno << ' ' << f.fie_itno << ' ' << f.fie_lgno << ' ' << f.fie_helpitmleng;
    b << "itt " << i << ' ' << int(t.it_fkind) << ' ' << t.it_aleng << ' ' << t.it_rgtno << ' ' << t.it_mitno << ' '
      << t.it_dbaddr << ' ' << t.it_kmbufaddr << ' ' << int(t.it_stflg) << ' ' << t.it_spctno;
    out.push_back(a.str());
    out.push_back(b.str());
  }
  const MdIttHeader& h = *form->itt;
  std::ostringstream s;
  s << "sizes " << h.count << ' ' << h.dataSize << ' ' << h.screenSize << ' ' << h.constantSize << ' ' << h.modeSize;
  out.push_back(s.str());
  const MdFitHeader& fit = *form->fit;
  if (fit.groupTable) {
    auto* e = MdfFirstEntry<MdGroupEntry>(fit.groupTable);
    for (WORD g = 0; g < fit.groupTable->count; ++g, e = MdfNextEntry(e)) {
      std::ostringstream l;
      l << "group";
      for (WORD i = 0; i < e->itemCount; ++i) l << ' ' << reinterpret_cast<const WORD*>(e + 1)[i];
      out.push_back(l.str());
    }
  }
  if (fit.selectionTable) {
    auto* e = MdfFirstEntry<MdSelectionEntry>(fit.selectionTable);
    for (WORD g = 0; g < fit.selectionTable->count; ++g, e = MdfNextEntry(e)) {
      std::ostringstream l;
      l << "select";
      for (WORD i = 0; i < e->memberCount; ++i) {
        const MdSelectionMember& m = reinterpret_cast<const MdSelectionMember*>(e + 1)[i];
        l << ' ' << m.element << ',' << m.item;
      }
      out.push_back(l.str());
    }
  }
  for (WORD i = 0; fit.lineTable && i < fit.lineTable->table.count; ++i) {
    const MdLineRecord& r = fit.lineTable->table.lines[i];
    std::ostringstream l;
    l << "line " << int(r.position) << ' ' << int(r.colour) << ' ' << int(r.options) << ' ' << int(r.page) << ' '
      << r.blockMask << ' ' << r.c1 << ' ' << r.r1 << ' ' << r.c2 << ' ' << r.r2;
    out.push_back(l.str());
  }
  for (WORD i = 0; fit.boxTable && i < fit.boxTable->table.count; ++i) {
    const MdBoxRecord& r = fit.boxTable->table.boxes[i];
    std::ostringstream l;
    l << "box " << int(r.kind) << ' ' << int(r.options) << ' ' << r.blockMask << ' ' << int(r.frameStyle) << ' '
      << int(r.frameColour) << ' ' << int(r.fillPattern) << ' ' << int(r.fillColour) << ' ' << r.c1 << ' ' << r.r1
      << ' ' << r.c2 << ' ' << r.r2;
    out.push_back(l.str());
  }
  if (fit.specialTable) {
    std::ostringstream l;
    l << "special " << int(fit.specialTable->flags);
    for (DWORD p : fit.specialTable->positions) l << ' ' << p;
    out.push_back(l.str());
  }
  for (int n = 0; fit.regionTable && n < 9; ++n) {
    const MdRegionSlot& r = fit.regionTable->slots[n];
    if (!r.bit) continue;
    std::ostringstream l;
    l << "region " << n << ' ' << r.firstRow << ' ' << r.firstColumn << ' ' << r.lastRow << ' ' << r.lastColumn << ' '
      << r.bit << ' ' << r.type;
    out.push_back(l.str());
  }
  return out;
}

const char kSecondKind[] = R"({"layout": 2, "edition": 11, "columns": 80, "lines": 24, "record": 40,
 "entries": [{"row": 1, "col": 1, "len": 10, "kind": 1, "type": 5, "option": 64, "help": "name help"},
             {"row": 1, "col": 30, "text": "TITLE"},
             {"row": 2, "col": 1, "len": 5, "kind": 3, "type": 1},
             {"row": 2, "col": 10, "len": 4, "kind": 2, "type": 2, "button": true},
             {"row": 3, "col": 1, "len": 6, "kind": 4, "type": 2},
             {"row": 3, "col": 10, "len": 3, "kind": 3, "type": 3},
             {"row": 4, "col": 1, "text": "END"}],
 "keys": [{"code": 114, "flags": 8, "name": "PF03"}]})";

const char kNoConstants[] = R"({"layout": 2, "edition": 9, "columns": 40, "lines": 10,
 "entries": [{"row": 1, "col": 1, "len": 10, "kind": 1, "type": 5, "option": 96},
             {"row": 2, "col": 1, "len": 10, "kind": 1, "type": 6, "option": 64}]})";

const char kFirstKind[] = R"({"layout": 1, "edition": 6, "columns": 60, "lines": 20, "record": 20,
 "entries": [{"row": 1, "col": 1, "len": 4, "kind": 1, "type": 1},
             {"row": 1, "col": 10, "text": "A"},
             {"row": 5, "col": 1, "len": 2, "kind": 4, "type": 2, "lineno": 3},
             {"row": 6, "col": 1, "len": 8, "kind": 3, "type": 2},
             {"row": 7, "col": 1, "text": "BB"}],
 "partitions": [{"io": [0, 2], "const": [1]}, {"io": [3], "const": [4]}]})";

const char kWithSearch[] = R"({"layout": 2, "edition": 9, "columns": 40, "lines": 10,
 "entries": [{"row": 1, "col": 1, "len": 4, "kind": 1, "type": 1, "initial": "7"}],
 "search": {"keys": [["PF03", "THREE"], ["PF04", "ABCDEFGHIJKLMNOPQRST"]], "default": "DEF"}})";

MEDT readForm(WCT* session, const char* name) {
  MEDT form{};
  EXPECT_EQ(MdfReadForm(session, name, &form, nullptr), 0);
  return form;
}

TEST(FormTables, BothLayoutKindsElementByElement) {
  struct Case {
    const char* name;
    const char* json;
    WORD partitions;
  } cases[] = {{"TSECOND", kSecondKind, 1}, {"TNOCONST", kNoConstants, 1}, {"TFIRST", kFirstKind, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto expected = writeForm(c.name, c.json);
    CacheSession session;
    MEDT form = readForm(session.get(), c.name);
    ASSERT_EQ(MdfBuildFormTables(&form, session.get()), 0);
    EXPECT_EQ(linesOf(&form), expected);
    EXPECT_EQ(std::memcmp(form.fit->tag, "DOLDFIT ", 8), 0);
    EXPECT_EQ(std::memcmp(form.itt->tag, "DOLDITT ", 8), 0);
    EXPECT_EQ(form.fit->partitionCount, c.partitions);
    EXPECT_EQ(MdfFreeForm(&form), 0);
    EXPECT_EQ(form.fit, nullptr);
    EXPECT_EQ(form.work, nullptr);
  }
}

TEST(FormTables, DoubleWidthItemButtonsHelpAndPartitionEntries) {
  writeForm("TSECOND", kSecondKind);
  CacheSession session;
  MEDT form = readForm(session.get(), "TSECOND");
  ASSERT_EQ(MdfBuildFormTables(&form, session.get()), 0);
  const auto* itt = reinterpret_cast<const MdIttElement*>(form.itt + 1);
  // The "C" item of length 10 with option bit 6 takes 20 bytes.
  EXPECT_EQ(itt[1].it_dbaddr, 20);
  // Items first, then the constants; the item map leads back.
  EXPECT_EQ(form.itemMap[1], 5);
  EXPECT_EQ(form.itemMap[6], 6);
  // The button field and its BNT entry.
  ASSERT_NE(form.bnt, nullptr);
  EXPECT_EQ(std::memcmp(form.bnt->tag, "DOLDBNT ", 8), 0);
  EXPECT_EQ(form.bnt->count, 1);
  const auto* bnt = reinterpret_cast<const MdBntEntry*>(form.bnt + 1);
  EXPECT_EQ(bnt[0].first, 2);
  EXPECT_EQ(bnt[0].second, 3);
  EXPECT_EQ(form.fitElements[2].fie_btntnum, 1);
  EXPECT_EQ(itt[2].it_bntno, 1);
  // Help text (edition 11 supports help tables).
  ASSERT_NE(form.fitElements[0].fie_helpaddr, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(form.fitElements[0].fie_helpaddr), 9), "name help");
  // Constants keep their record; the group item has no item number.
  EXPECT_EQ(form.fitElements[5].fie_exttbl[0], 5);
  EXPECT_EQ(form.fitElements[3].fie_itno, 0);
  const auto* p = reinterpret_cast<const MdFitPartition*>(form.fit + 1);
  const MdFitPartition expected{1, 5, 6, 7, 0, 7, 0, 1};
  EXPECT_EQ(std::memcmp(p, &expected, sizeof expected), 0);
  EXPECT_EQ(form.itt->buttonTableSize, sizeof(MdBntHeader) + sizeof(MdBntEntry));
  EXPECT_EQ(MdfFreeForm(&form), 0);
}

TEST(FormTables, FirstKindPartitionRanges) {
  writeForm("TFIRST", kFirstKind);
  CacheSession session;
  MEDT form = readForm(session.get(), "TFIRST");
  ASSERT_EQ(MdfBuildFormTables(&form, session.get()), 0);
  const auto* p = reinterpret_cast<const MdFitPartition*>(form.fit + 1);
  // Partition 1: order entries 1-2 input/output, 3 the constant; the group
  // item last. Partition 2: entry 4, entry 5.
  const MdFitPartition first{1, 2, 3, 3, 0, 3, 2, 1}, second{4, 4, 5, 5, 3, 2, 5, 0};
  EXPECT_EQ(std::memcmp(&p[0], &first, sizeof first), 0);
  EXPECT_EQ(std::memcmp(&p[1], &second, sizeof second), 0);
  EXPECT_EQ(MdfFreeForm(&form), 0);
}

TEST(FormTables, FailedIttAllocationFreesTheFitBlock) {
  writeForm("TSECOND", kSecondKind);
  CacheSession session;
  MEDT form = readForm(session.get(), "TSECOND");
  auto& c = counters();
  c = Counters{};
  c.failAt = 2;  // the FIT block is taken, the ITT refused
  EXPECT_EQ(MdfBuildFormTables(&form, session.get()), -4);
  c.failAt = 0;
  ASSERT_EQ(c.allocated.size(), 1u);
  EXPECT_NE(std::find(c.freed.begin(), c.freed.end(), c.allocated[0]), c.freed.end());
  EXPECT_EQ(form.fit, nullptr);
  EXPECT_EQ(form.itt, nullptr);
  EXPECT_EQ(MdfFreeForm(&form), 0);
}

// Damaged forms: each is refused by the build with -1 and, through the
// cache, with "22" ("38" for sizes past the 16-bit fields); nothing is
// cached.
TEST(FormTables, DamagedFormsAreRefusedAndNothingIsCached) {
  struct Case {
    const char* damage;
    const char* base;
    LONG result;
  } cases[] = {
      {"entry_past_table", kSecondKind, -1},     {"attribute_outside", kSecondKind, -1},
      {"constant_outside", kSecondKind, -1},     {"no_end_mark", kSecondKind, -1},
      {"help_outside", kSecondKind, -1},         {"keys_overrun", kSecondKind, -1},
      {"class_counts", kSecondKind, -1},         {"partition_past_order", kFirstKind, -1},
      {"order_past_items", kFirstKind, -1},      {"initial_outside", kWithSearch, -1},
      {"search_outside", kWithSearch, -1},       {"search_result_outside", kWithSearch, -1},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damage);
    std::string json = c.base;
    json.insert(json.size() - 1, std::string(", \"damage\": \"") + c.damage + "\"");
    const std::string name = "DMG" + std::to_string(n++);
    writeForm(name, json);
    CacheSession session;
    MEDT* form = nullptr;
    const LONG r = MdfLoadForm(session.get(), nullptr, name.c_str(), &form, nullptr);
    EXPECT_EQ(r, c.result);
    EXPECT_STREQ(MdfLoadFormCode(r), "22");
    EXPECT_EQ(form, nullptr);
    EXPECT_EQ(session.freeCount(), 3);
    EXPECT_EQ(session.get()->formsInUse.first, nullptr);
  }
  // 300 lines of 300 columns: a screen buffer past 16 bits.
  writeForm("BIGSIZES", R"({"layout": 2, "edition": 9, "columns": 300, "lines": 300,
    "entries": [{"row": 1, "col": 1, "len": 10, "kind": 1, "type": 1}]})");
  CacheSession session;
  MEDT* form = nullptr;
  const LONG r = MdfLoadForm(session.get(), nullptr, "BIGSIZES", &form, nullptr);
  EXPECT_EQ(r, -3);
  EXPECT_STREQ(MdfLoadFormCode(r), "38");
  EXPECT_EQ(session.freeCount(), 3);
}

TEST(FormTables, FieldsThatDrawAFrame) {
  writeForm("TFRAMES", R"({"layout": 2, "edition": 9, "columns": 80, "lines": 24,
   "entries": [{"row": 1, "col": 1, "len": 2, "kind": 1, "type": 1, "frame": true, "optbyte": 16},
               {"row": 2, "col": 1, "len": 2, "kind": 1, "type": 1, "frame": true},
               {"row": 3, "col": 1, "len": 2, "kind": 1, "type": 1, "optbyte": 16},
               {"row": 4, "col": 1, "len": 2, "kind": 2, "type": 1, "frame": true, "option": 16},
               {"row": 5, "col": 1, "len": 2, "kind": 2, "type": 3, "option": 16},
               {"row": 6, "col": 1, "len": 2, "kind": 2, "type": 3, "option": 80},
               {"row": 7, "col": 1, "len": 2, "kind": 4, "type": 3, "option": 112},
               {"row": 8, "col": 1, "len": 2, "kind": 3, "type": 2, "frame": true, "optbyte": 16},
               {"row": 9, "col": 1, "len": 2, "kind": 3, "type": 1, "frame": true, "optbyte": 16},
               {"row": 0, "col": 1, "len": 2, "kind": 1, "type": 1, "frame": true, "optbyte": 16},
               {"row": 10, "col": 1, "text": "C"}]})");
  CacheSession session;
  MEDT form = readForm(session.get(), "TFRAMES");
  ASSERT_EQ(MdfBuildFormTables(&form, session.get()), 0);
  const bool expected[] = {true, false, false, true, true, false, true, true, false, false, false};
  for (WORD i = 0; i < 11; ++i) EXPECT_EQ(MdfFieldHasFrame(&form, i), expected[i]) << i;
  EXPECT_FALSE(MdfFieldHasFrame(&form, 11));
  EXPECT_EQ(MdfFreeForm(&form), 0);
}

TEST(FormTables, RegionBitsOfRectangles) {
  MdRegionTable regions{};
  regions.highRow = regions.highColumn = 2;
  regions.slots[0] = {1, 1, 5, 20, 1, 1, {}};
  regions.slots[1] = {1, 21, 5, 80, 2, 2, {}};
  regions.slots[3] = {6, 1, 24, 20, 4, 3, {}};
  regions.slots[4] = {6, 21, 24, 80, 8, 4, {}};
  struct Case {
    WORD column, row, width, height, bits;
  } cases[] = {{2, 2, 3, 1, 1}, {15, 3, 10, 1, 3}, {25, 10, 5, 1, 8}, {15, 4, 10, 4, 15}, {1, 6, 5, 2, 4}};
  for (const Case& c : cases)
    EXPECT_EQ(MdfRegionBits(&regions, c.column, c.row, c.width, c.height), c.bits) << c.column << ',' << c.row;
  const MdRegionTable none{};
  EXPECT_EQ(MdfRegionBits(&none, 1, 1, 10, 10), 0);
}

TEST(SearchTable, KeySectionDefaultEntryAndEveryCode) {
  writeForm("TSEARCH", kWithSearch);
  writeForm("TNODEF", R"({"layout": 2, "edition": 9, "entries": [{"row": 1, "col": 1, "len": 4, "kind": 1, "type": 1}],
    "search": {"keys": [["PF03", "THREE"]]}})");
  writeForm("TNOSRCH", kNoConstants);
  CacheSession session;
  MEDT withSearch = readForm(session.get(), "TSEARCH"), noDefault = readForm(session.get(), "TNODEF"),
       none = readForm(session.get(), "TNOSRCH");
  for (MEDT* f : {&withSearch, &noDefault, &none}) ASSERT_EQ(MdfBuildFormTables(f, session.get()), 0);
  struct Case {
    MEDT* form;
    const char* key;
    bool buffer;
    WORD capacity;
    const char* code;
    const char* result;
  } cases[] = {
      {&withSearch, "PF03", true, 64, "00", "THREE"},   // the key entry before the default entry
      {&withSearch, "PF09", true, 64, "00", "DEF"},     // no key entry: the default entry
      {&withSearch, "PF04", true, 23, "B1", nullptr},   // 20 bytes need 24
      {&withSearch, "PF04", true, 24, "00", "ABCDEFGHIJKLMNOPQRST"},
      {&withSearch, "PF03", false, 64, "F2", nullptr},
      {&noDefault, "PF09", true, 64, "B3", nullptr},
      {&none, "PF03", true, 64, "B2", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.capacity));
    PCT window{};
    window.form = c.form;
    MpFeedbackArea f{};
    std::memcpy(f.keyName, c.key, 4);
    BYTE result[64] = {};
    f.check.searchResult = c.buffer ? result : nullptr;
    f.check.searchCapacity = c.capacity;
    MdRequestNode node{};
    node.body.request.feedbackArea = &f;
    MdfSearchTable(&window, &node);
    EXPECT_EQ(std::string(f.returnCode, 2), c.code);
    if (c.result) {
      const size_t n = std::strlen(c.result);
      EXPECT_EQ(result[0] << 8 | result[1], int(n));
      EXPECT_EQ(std::string(reinterpret_cast<char*>(result) + 4, n), c.result);
    }
  }
  for (MEDT* f : {&withSearch, &noDefault, &none}) EXPECT_EQ(MdfFreeForm(f), 0);
}

TEST(FormChecks, SupportedFeaturesByEditionAndLayoutKind) {
  struct Case {
    BYTE layout, edition;
    int feature, supported;
  } cases[] = {{0x10, 4, 100, 0}, {0x10, 5, 100, 1}, {0x00, 8, 200, 0}, {0x00, 9, 200, 1}, {0x10, 5, 300, 0},
               {0x10, 6, 400, 1}, {0x00, 9, 300, 1}, {0x10, 7, 500, 0}, {0x00, 10, 500, 0}, {0x00, 11, 500, 1},
               {0x10, 7, 600, 0}, {0x00, 7, 600, 0}, {0x00, 8, 600, 1}, {0x00, 15, 700, 0}};
  for (const Case& c : cases) {
    BYTE header[64] = {};
    header[MD_H_LAYOUT] = c.layout;
    header[13] = c.edition;
    EXPECT_EQ(MdfFormSupports(header, c.feature), c.supported)
        << int(c.layout) << ' ' << int(c.edition) << ' ' << c.feature;
  }
}

TEST(FormChecks, KindsTheEngineDoesNotShow) {
  struct Case {
    BYTE kind, options, edition;
    bool ok;
  } cases[] = {{0x00, 0, 9, true}, {0x80, 0, 9, false}, {0x20, 0, 9, false}, {0x10, 0, 9, true},
               {0x00, 4, 9, false}, {0x00, 8, 4, true},  {0x00, 8, 5, false}};
  for (const Case& c : cases) {
    BYTE header[64] = {};
    header[MD_H_KIND] = c.kind;
    header[MD_H_OPTIONS] = c.options;
    header[13] = c.edition;
    EXPECT_EQ(MdfFormKindOk(header), c.ok) << int(c.kind) << ' ' << int(c.options) << ' ' << int(c.edition);
  }
}

}  // namespace
}  // namespace forms_test
