// The form cache on generated display forms, with the reader's reads
// counted: lookup order, reuse, eviction, keys, record-area sizes.
#include <algorithm>

#include "forms_fixture.h"
#include "window_info.h"

namespace forms_test {
namespace {

std::string simpleForm(int record, bool keep = false) {
  return std::string(R"({"layout": 2, "edition": 9, "columns": 40, "lines": 12, "record": )") +
         std::to_string(record) + (keep ? R"(, "keep": true)" : "") +
         R"(, "entries": [{"row": 1, "col": 1, "len": 8, "kind": 1, "type": 1}]})";
}

class FormCache : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* name : {"ORD1", "ORD2", "ORD3"}) writeForm(name, simpleForm(30));
    writeForm("KEEP1", simpleForm(30, true));
    writeForm("LONGREC", simpleForm(500));
  }
  void SetUp() override { counters() = Counters{}; }

  MEDT* load(CacheSession& s, const char* name, LONG expect = 1, PCT* window = nullptr, const char* path = nullptr) {
    MEDT* form = nullptr;
    EXPECT_EQ(MdfLoadForm(s.get(), window, name, &form, path), expect) << (name ? name : path);
    return form;
  }
};

TEST_F(FormCache, ReleasedFormIsReusedWithoutARead) {
  CacheSession s;
  MEDT* a = load(s, "ORD1");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(counters().reads, 1);
  EXPECT_EQ(a->useCount, 1);
  EXPECT_EQ(std::memcmp(a->links.tag, "MEDT", 4), 0);
  EXPECT_EQ(a->flags, MD_MEDT_ORDINARY | MD_MEDT_SECOND_KIND);
  MEDT* again = load(s, "ORD1 ");  // blank ends the name
  EXPECT_EQ(again, a);
  EXPECT_EQ(a->useCount, 2);
  MdfReleaseForm(s.get(), a);
  MdfReleaseForm(s.get(), a);
  EXPECT_EQ(listLength(s.get()->formsInUse), 0);
  EXPECT_EQ(listLength(s.get()->ordinaryForms), 1);
  EXPECT_EQ(load(s, "ORD1"), a);
  EXPECT_EQ(counters().reads, 1);
  EXPECT_EQ(listLength(s.get()->ordinaryForms), 0);
  // A window that shows the form already gets it with 0.
  PCT window{};
  window.form = a;
  EXPECT_EQ(load(s, "ORD1", 0, &window), a);
  EXPECT_EQ(a->useCount, 1);
}

TEST_F(FormCache, EvictsTheOldestOrdinaryFormBeforeAKeepLongerOne) {
  CacheSession s(3);
  MEDT* keep = load(s, "KEEP1");
  EXPECT_EQ(keep->flags & MD_MEDT_KEEP_LONGER, MD_MEDT_KEEP_LONGER);
  MEDT* first = load(s, "ORD1");
  MEDT* second = load(s, "ORD2");
  for (MEDT* f : {keep, first, second}) MdfReleaseForm(s.get(), f);
  EXPECT_EQ(listLength(s.get()->keptForms), 1);
  EXPECT_EQ(listLength(s.get()->ordinaryForms), 2);
  // A fourth form takes the MEDT of the oldest ordinary form, ORD1.
  MEDT* third = load(s, "ORD3");
  EXPECT_EQ(third, first);
  EXPECT_TRUE(MdfFormKeyMatches(third, "ORD3", nullptr));
  EXPECT_EQ(counters().reads, 4);
  // ORD1 must be read again; it takes ORD2's MEDT, then KEEP1 goes.
  EXPECT_EQ(load(s, "ORD1"), second);
  MdfReleaseForm(s.get(), third);
  MdfReleaseForm(s.get(), second);
  // Ordinary list: ORD1 (newest), ORD3 (oldest): ORD3's MEDT goes.
  EXPECT_EQ(load(s, "ORD2"), first);
  EXPECT_EQ(listLength(s.get()->keptForms), 1);
  // With no ordinary form free, the keep-longer form makes room.
  EXPECT_EQ(load(s, "ORD1"), second);
  EXPECT_EQ(load(s, "ORD3"), keep);
  EXPECT_EQ(listLength(s.get()->keptForms), 0);
  EXPECT_EQ(counters().reads, 7);
}

TEST_F(FormCache, EveryFormInUseGivesMinusTwoAndRegisteredFormsStay) {
  CacheSession s(2);
  MEDT* a = load(s, "ORD1");
  MEDT* b = load(s, "KEEP1");
  ASSERT_TRUE(a && b);
  load(s, "ORD2", -2);
  EXPECT_STREQ(MdfLoadFormCode(-2), "C8");
  EXPECT_EQ(listLength(s.get()->formsInUse), 2);
  // A registered form not in use is never evicted.
  MdfReleaseForm(s.get(), b);
  b->flags = MD_MEDT_REGISTERED | MD_MEDT_SECOND_KIND;
  MdfListUnlink(&s.get()->keptForms, &b->links);
  MdfListPushFront(&s.get()->registeredForms, &b->links);
  load(s, "ORD2", -2);
  EXPECT_EQ(listLength(s.get()->registeredForms), 1);
  // The registered form frees what the reader read all the same at the end.
  b->flags = MD_MEDT_SECOND_KIND;
}

TEST_F(FormCache, PathKeysAndNameKeysNeverMatch) {
  CacheSession s;
  const std::string path = formFolder() + "/ORD1";
  MEDT* byPath = load(s, nullptr, 1, nullptr, path.c_str());
  EXPECT_EQ(byPath->key.inlineName[0], 0);
  EXPECT_STREQ(byPath->key.address, path.c_str());
  MEDT* byName = load(s, "ORD1");
  EXPECT_NE(byName, byPath);
  EXPECT_EQ(counters().reads, 2);
  EXPECT_EQ(load(s, nullptr, 1, nullptr, path.c_str()), byPath);
  EXPECT_EQ(load(s, "ORD1"), byName);
  EXPECT_EQ(counters().reads, 2);
  EXPECT_FALSE(MdfFormKeyMatches(byPath, "ORD1", nullptr));
  EXPECT_FALSE(MdfFormKeyMatches(byName, nullptr, path.c_str()));
}

TEST_F(FormCache, RecordAreaSizeAgainstTheFormsRecordLength) {
  CacheSession s;
  PCT window{};
  // A record area of 0 accepts every form.
  MEDT* f = load(s, "LONGREC", 1, &window);
  EXPECT_EQ(MdfFormRecordLength(f), 500);
  MdfReleaseForm(s.get(), f);
  // Smaller than the record length: "08", for the cached form and for one
  // read now (which is then freed, nothing cached).
  window.recordSize = 100;
  load(s, "LONGREC", -6, &window);
  EXPECT_STREQ(MdfLoadFormCode(-6), "08");
  const WORD before = s.freeCount();
  load(s, "ORD1", 1, &window);
  window.recordSize = 10;
  const int reads = counters().reads;
  load(s, "ORD2", -6, &window);
  EXPECT_EQ(counters().reads, reads + 1);
  EXPECT_EQ(s.freeCount(), before - 1);
  window.recordSize = 500;
  EXPECT_NE(load(s, "LONGREC", 1, &window), nullptr);
}

TEST_F(FormCache, ReadFailuresAndTheirCodes) {
  CacheSession s;
  load(s, "NOSUCH", -1);
  EXPECT_STREQ(MdfLoadFormCode(-1), "22");
  EXPECT_STREQ(MdfLoadFormCode(-4), "21");
  EXPECT_STREQ(MdfLoadFormCode(-5), "CX");
  EXPECT_EQ(s.freeCount(), 3);
}

TEST_F(FormCache, FreeFormClearsEveryPointerItFreed) {
  CacheSession s;
  MEDT form{};
  ASSERT_EQ(MdfReadForm(s.get(), "ORD1", &form, nullptr), 0);
  ASSERT_EQ(MdfBuildFormTables(&form, s.get()), 0);
  form.key.address = MdfHeapCopy("/some/path");
  EXPECT_EQ(MdfFreeForm(&form), 0);
  EXPECT_EQ(form.key.address, nullptr);
  EXPECT_EQ(form.work, nullptr);
  EXPECT_EQ(form.definition, nullptr);
  EXPECT_EQ(form.fit, nullptr);
  EXPECT_EQ(form.itt, nullptr);
  EXPECT_EQ(form.itemMap, nullptr);
  counters().freed.clear();
  EXPECT_EQ(MdfFreeForm(&form), 0);  // a second free frees nothing
  EXPECT_TRUE(counters().freed.empty());
}

const char kCheckForm[] = R"({"layout": 1, "edition": 6, "columns": 40, "lines": 12, "record": 12,
 "attrtable1": "01020304", "attrtable2": "0A0B",
 "entries": [{"row": 1, "col": 1, "len": 4, "kind": 1, "type": 1, "optbyte": 1, "initial": "12"},
             {"row": 1, "col": 10, "text": "NO"},
             {"row": 2, "col": 1, "len": 3, "kind": 2, "type": 2, "initial": "ABCD"},
             {"row": 3, "col": 1, "len": 2, "kind": 4, "type": 2},
             {"row": 4, "col": 1, "len": 5, "kind": 3, "type": 3}],
 "partitions": [{"io": [0, 3], "const": [1]}, {"io": [2, 4], "const": []}]})";

// A "#FMT" request of the form named, with the caller's buffers.
struct Preload {
  MpFeedbackArea feedback{};
  BYTE layout[256] = {};
  BYTE table1[8] = {}, table2[8] = {};
  char record[32] = {};
  MdRequestNode node{};
  Preload(const char* form, bool initial) {
    std::memset(feedback.formName, ' ', 8);
    std::memcpy(feedback.formName, form, std::strlen(form));
    feedback.check.layoutBuffer = layout;
    feedback.check.layoutSize = sizeof layout;
    feedback.check.attributeBuffer1 = table1;
    feedback.check.attributeSize1 = sizeof table1;
    feedback.check.attributeBuffer2 = table2;
    feedback.check.attributeSize2 = sizeof table2;
    feedback.optionItem = sizeof record;
    node.body.key = MdRequestKey{MD_CLASS_CONTROL, 0x11, {{6, BYTE(initial ? 1 : 0)}}, 0};
    node.body.request.feedbackArea = &feedback;
    node.body.request.recordArea = record;
  }
  std::string code() const { return std::string(feedback.returnCode, 2); }
};

TEST_F(FormCache, PreloadChecksTheRecordAndParksTheForm) {
  writeForm("CHECK1", kCheckForm);
  CacheSession s;
  Preload p("CHECK1", true);
  MdfPreloadForm(s.get(), &p.node);
  EXPECT_EQ(p.code(), "00");
  EXPECT_EQ(counters().reads, 1);
  EXPECT_EQ(listLength(s.get()->ordinaryForms), 1);
  // The field layout: head, the three record fields, the two partitions.
  MdLayoutHead head;
  std::memcpy(&head, p.layout, sizeof head);
  EXPECT_EQ(head.recordLength, 12);
  EXPECT_EQ(head.fieldCount, 3);
  EXPECT_EQ(head.partitionCount, 2);
  const struct {
    WORD position, length;
    char type;
  } fields[] = {{0, 4, 'S'}, {4, 3, 'X'}, {7, 5, 'N'}};
  for (int i = 0; i < 3; ++i) {
    MdLayoutField f;
    std::memcpy(&f, p.layout + 32 + 32 * i, sizeof f);
    EXPECT_EQ(f.position, fields[i].position) << i;
    EXPECT_EQ(f.length, fields[i].length) << i;
    EXPECT_EQ(f.type, fields[i].type) << i;
  }
  MdLayoutPartition parts[2];
  std::memcpy(parts, p.layout + 32 + 96, sizeof parts);
  EXPECT_EQ(parts[0].firstField, 0);
  EXPECT_EQ(parts[0].fieldCount, 1);
  EXPECT_EQ(parts[1].firstField, 1);
  EXPECT_EQ(parts[1].fieldCount, 2);
  const BYTE t1[] = {1, 2, 3, 4}, t2[] = {0x0A, 0x0B};
  EXPECT_EQ(std::memcmp(p.table1, t1, 4), 0);
  EXPECT_EQ(std::memcmp(p.table2, t2, 2), 0);
  EXPECT_EQ(std::string(p.record, 12), "12  ABC     ");
  // Found in the cache the next time: checked, not read, left where it is.
  Preload again("CHECK1", false);
  MdfPreloadForm(s.get(), &again.node);
  EXPECT_EQ(again.code(), "00");
  EXPECT_EQ(counters().reads, 1);
  EXPECT_EQ(again.record[0], 0);
  // A form that MdfLoadForm finds now needs no read either.
  MEDT* form = nullptr;
  EXPECT_EQ(MdfLoadForm(s.get(), nullptr, "CHECK1", &form, nullptr), 1);
  EXPECT_EQ(counters().reads, 1);
}

// A form's own menu from its menu table (item 2 skipped: a separator).
const char kMenuForm[] = R"({"layout": 2, "edition": 9, "record": 8,
 "entries": [{"row": 1, "col": 1, "len": 4, "kind": 1, "type": 1}],
 "menuflags": 64, "menu": [{"group": 1, "text": "FILE"}, {"group": 1, "item": 1, "key": "K001", "text": "OPEN"},
                          {"group": 1, "item": 3, "key": "K003", "text": "SAVE"}]})";

// The menu shown with a form read for "#FMT": its own, the built-in edit
// menu, or the named menu of the feedback, loaded once and shared.
TEST_F(FormCache, TheMenuOfAFormIsItsOwnOrTheNamedOne) {
  setenv("ZUN_MODULE_PATH", MD10_TEST_MODULES "/menus", 1);
  writeForm("MENUF", kMenuForm);
  writeForm("PLAIN1", simpleForm(8));
  writeForm("PLAIN2", simpleForm(8));
  {
    CacheSession s;
    Preload p("MENUF", false);
    MdfPreloadForm(s.get(), &p.node);
    ASSERT_EQ(p.code(), "00");
    MEDT* form = reinterpret_cast<MEDT*>(s.get()->ordinaryForms.first);
    ASSERT_NE(form->menu, nullptr);
    const MdMenuRecord& menu = MdfMenuEntryOf(form->menu)->record;
    EXPECT_EQ(form->menu->menuFlags, 0x01);
    char text[16] = {};
    GetMenuStringA(menu.bar, 0, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "FILE");
    HMENU file = GetSubMenu(menu.bar, 0);
    ASSERT_EQ(GetMenuItemCount(file), 3);
    EXPECT_TRUE(GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_EQ(GetMenuItemID(file, 2), 103u);
    MdMenuKey key{};
    EXPECT_EQ(MdwFindMenuKey(&menu, 103, &key), 0);
    EXPECT_EQ(std::string(key.key, 4), "K003");
  }
  {
    // A form whose record check fails is freed with its menu.
    CacheSession s;
    Preload p("MENUF", true);
    p.feedback.optionItem = 2;  // smaller than the record
    MdfPreloadForm(s.get(), &p.node);
    EXPECT_EQ(p.code(), "A6");
    EXPECT_EQ(s.get()->menuPool.freeCount, s.get()->menuPool.count);
    EXPECT_EQ(s.freeCount(), 3);
  }
  {
    // Without the session's suppression a form without a menu table shows
    // the built-in edit menu; flag bit 7 takes it away.
    CacheSession s;
    s.get()->sessionOptions = 0;
    Preload p("PLAIN1", false);
    MdfPreloadForm(s.get(), &p.node);
    ASSERT_EQ(p.code(), "00");
    MEDT* form = reinterpret_cast<MEDT*>(s.get()->ordinaryForms.first);
    ASSERT_NE(form->menu, nullptr);
    EXPECT_EQ(GetMenuItemCount(MdfMenuEntryOf(form->menu)->record.bar), 1);
  }
  {
    CacheSession s;
    Preload a("PLAIN1", false), b("PLAIN2", false);
    for (Preload* p : {&a, &b}) {
      std::memcpy(p->feedback.menuName, "MD10MENU", 8);
      p->feedback.menuResources[0] = 7;
      MdfPreloadForm(s.get(), &p->node);
      ASSERT_EQ(p->code(), "00");
    }
    // One entry of the pool, used twice.
    ASSERT_EQ(listLength(s.get()->menuPool.busyList), 1);
    auto* entry = reinterpret_cast<MdPoolEntry*>(s.get()->menuPool.busyList.first);
    EXPECT_EQ(entry->useCount, 2);
    EXPECT_EQ(GetMenuItemCount(MdfMenuEntryOf(entry)->record.bar), 1);
    for (MdListLinks* l = s.get()->ordinaryForms.first; l; l = l->next)
      EXPECT_EQ(reinterpret_cast<MEDT*>(l)->menu, nullptr);
  }
  unsetenv("ZUN_MODULE_PATH");
}

TEST_F(FormCache, PreloadRefusals) {
  writeForm("CHECK1", kCheckForm);
  std::string damaged = kCheckForm;
  damaged.insert(damaged.size() - 1, R"(, "damage": "initial_outside")");
  writeForm("CHECKBAD", damaged);
  struct Case {
    const char* what;
    const char* form;
    WORD layoutSize, size1, size2;
    DWORD recordSize;
    const char* expected;
  } cases[] = {
      {"layout buffer too small", "CHECK1", 100, 8, 8, 32, "A4"},
      {"first attribute buffer too small", "CHECK1", 256, 2, 8, 32, "A5"},
      {"second attribute buffer too small", "CHECK1", 256, 8, 1, 32, "A5"},
      {"record area too small", "CHECK1", 256, 8, 8, 11, "A6"},
      {"damaged form", "CHECKBAD", 256, 8, 8, 32, "22"},
      {"no such form", "NOFORM", 256, 8, 8, 32, "22"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CacheSession s;
    Preload p(c.form, true);
    p.feedback.check.layoutSize = c.layoutSize;
    p.feedback.check.attributeSize1 = c.size1;
    p.feedback.check.attributeSize2 = c.size2;
    p.feedback.optionItem = c.recordSize;
    MdfPreloadForm(s.get(), &p.node);
    EXPECT_EQ(p.code(), c.expected);
    // A form read for the request that fails the check is freed.
    EXPECT_EQ(s.freeCount(), 3);
    EXPECT_EQ(listLength(s.get()->ordinaryForms), 0);
  }
  // Every MEDT in use: "C8".
  CacheSession s(1);
  MEDT* held = nullptr;
  ASSERT_EQ(MdfLoadForm(s.get(), nullptr, "ORD1", &held, nullptr), 1);
  Preload p("CHECK1", false);
  MdfPreloadForm(s.get(), &p.node);
  EXPECT_EQ(p.code(), "C8");
}

// A definition that the caller read itself, with the reader's directory.
struct CallerForm {
  MdFormWork work{};
  BYTE* header = nullptr;
  explicit CallerForm(const std::string& name) {
    const std::string file = formFolder() + "/" + name;
    static const BYTE single[2] = {' ', 0}, pair[3] = {0x81, 0x40, 0};
    work.context.loadTables = 1;
    work.context.fixup = 1;
    work.context.failFree = 2;
    work.context.directory = work.directory;
    work.context.blocks = work.blocks;
    FormDefRequest request{};
    request.name = file.c_str();
    request.sub1 = single;
    request.sub2 = pair;
    request.openMode = 1;
    request.target = 4;
    request.targetNum = 2;
    FormDefDiag diag{};
    diag.quiet = 1;
    EXPECT_GE(fcrmain(&request, &work.context, &diag, 1), 0);
    header = work.directory[FORMDEF_CONVERTED].data;
  }
  ~CallerForm() {
    FormDefDiag diag{};
    fcmfree(&work.context, &diag, 1);
  }
};

struct Control {
  MpFeedbackArea feedback{};
  MdRequestNode node{};
  Control(const char* name, const void* definition) {
    std::memset(feedback.formName, ' ', 8);
    std::memcpy(feedback.formName, name, std::strlen(name));
    feedback.userFormData = definition;
    node.body.key = MdRequestKey{MD_CLASS_CONTROL, 0x11, {{7, 0}}, 0};
    node.body.request.feedbackArea = &feedback;
  }
  std::string code() const { return std::string(feedback.returnCode, 2); }
};

TEST_F(FormCache, RegisteredFormsFromTheCallersDefinition) {
  CallerForm caller("ORD2");
  ASSERT_NE(caller.header, nullptr);
  // The caller's table 2 is found without the reader's directory.
  MdFormView byDirectory, byHeader;
  ASSERT_EQ(MdfFormViewOf(caller.header, &caller.work, &byDirectory), 0);
  ASSERT_EQ(MdfFormViewOf(caller.header, nullptr, &byHeader), 0);
  // The length slot holds the display area's own length; the reader's
  // directory counts the fill after it too.
  EXPECT_EQ(byHeader.area, byDirectory.area);
  EXPECT_LE(byHeader.areaLength, byDirectory.areaLength);
  EXPECT_EQ(byHeader.terms[MD_TERM_ITEMS].data, byDirectory.terms[MD_TERM_ITEMS].data);
  counters().reads = 0;
  CacheSession s;
  s.get()->codeType = 1;
  Control reg("REG1", caller.header);
  MdfRegisterForm(s.get(), &reg.node);
  EXPECT_EQ(reg.code(), "00");
  ASSERT_EQ(listLength(s.get()->registeredForms), 1);
  const auto* form = reinterpret_cast<const MEDT*>(s.get()->registeredForms.first);
  EXPECT_EQ(form->flags, MD_MEDT_REGISTERED | MD_MEDT_SECOND_KIND);
  EXPECT_EQ(form->definition, caller.header);
  MEDT* bound = nullptr;
  EXPECT_EQ(MdfLoadForm(s.get(), nullptr, "REG1", &bound, nullptr), 1);
  EXPECT_EQ(bound, form);
  EXPECT_EQ(counters().reads, 0);
  // In use: "CA" for both; released, a second registration reuses it.
  Control again("REG1", caller.header);
  MdfRegisterForm(s.get(), &again.node);
  EXPECT_EQ(again.code(), "CA");
  Control dropInUse("REG1", nullptr);
  MdfUnregisterForm(s.get(), &dropInUse.node);
  EXPECT_EQ(dropInUse.code(), "CA");
  MdfReleaseForm(s.get(), bound);
  const WORD free = s.freeCount();
  Control third("REG1", caller.header);
  MdfRegisterForm(s.get(), &third.node);
  EXPECT_EQ(third.code(), "00");
  EXPECT_EQ(s.freeCount(), free);
  // A file form of another name; "CG" when registering its name, "C9" when
  // dropping it; a name not cached "C9"; the registration dropped "00".
  ASSERT_NE(load(s, "ORD1"), nullptr);
  MdfReleaseForm(s.get(), reinterpret_cast<MEDT*>(s.get()->formsInUse.first));
  Control clash("ORD1", caller.header);
  MdfRegisterForm(s.get(), &clash.node);
  EXPECT_EQ(clash.code(), "CG");
  Control dropFile("ORD1", nullptr);
  MdfUnregisterForm(s.get(), &dropFile.node);
  EXPECT_EQ(dropFile.code(), "C9");
  Control dropNone("NONE", nullptr);
  MdfUnregisterForm(s.get(), &dropNone.node);
  EXPECT_EQ(dropNone.code(), "C9");
  Control drop("REG1", nullptr);
  MdfUnregisterForm(s.get(), &drop.node);
  EXPECT_EQ(drop.code(), "00");
  EXPECT_EQ(listLength(s.get()->registeredForms), 0);
  EXPECT_EQ(s.freeCount(), free);  // REG1's MEDT back, ORD1 holds one
}

TEST_F(FormCache, RegistrationRefusals) {
  writeForm("REGFIRST", R"({"layout": 1, "edition": 6, "h36": 4,
    "entries": [{"row": 1, "col": 1, "len": 4, "kind": 1, "type": 1}], "partitions": [{"io": [0], "const": []}]})");
  std::string damaged = simpleForm(30);
  damaged.insert(damaged.size() - 1, R"(, "damage": "attribute_outside")");
  writeForm("REGBAD", damaged);
  CallerForm good("ORD1"), first("REGFIRST"), bad("REGBAD");
  struct Case {
    const char* what;
    const BYTE* definition;
    BYTE codeType;
    const char* expected;
  } cases[] = {
      {"no definition", nullptr, 1, "F2"},
      {"first kind with byte 36 bit 2", first.header, 1, "32"},
      {"EUC session, Shift-JIS form", good.header, 2, "A3"},
      {"VUD session of code type 3", good.header, 3, "A3"},
      {"code type 16 is not tested", good.header, 16, "00"},
      {"damaged definition", bad.header, 1, "22"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CacheSession s;
    s.get()->codeType = c.codeType;
    Control reg("REGX", c.definition);
    MdfRegisterForm(s.get(), &reg.node);
    EXPECT_EQ(reg.code(), c.expected);
    EXPECT_EQ(listLength(s.get()->registeredForms), c.expected == std::string("00") ? 1 : 0);
  }
}

}  // namespace
TEST_F(FormCache, MenuFailuresOfAPreloadAndARegistration) {
  setenv("ZUN_MODULE_PATH", MD10_TEST_MODULES "/menus", 1);
  writeForm("MENUF", kMenuForm);
  writeForm("PLAIN1", simpleForm(8));
  struct Case {
    const char* what;
    const char* form;
    const char* library;
    WORD menus;
    const char* expected;
  } cases[] = {
      {"no such menu library", "PLAIN1", "NOSUCHLB", 4, "F5"},
      {"no such menu", "PLAIN1", "MD10MENU", 4, "F5"},
      {"no menu entry", "MENUF", "        ", 0, "CX"},
      {"no menu entry for a named menu", "PLAIN1", "MD10MENU", 0, "CX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CacheSession s(3, c.menus);
    Preload p(c.form, false);
    std::memcpy(p.feedback.menuName, c.library, 8);
    p.feedback.menuResources[0] = std::string(c.what) == "no such menu" ? 99 : 7;
    MdfPreloadForm(s.get(), &p.node);
    EXPECT_EQ(p.code(), c.expected);
    EXPECT_EQ(s.freeCount(), 3);  // the form read is freed
  }
  // A caller's definition with a menu of its own and no menu entry free.
  CallerForm menu("MENUF");
  CacheSession s(3, 0);
  Control reg("REGM", menu.header);
  MdfRegisterForm(s.get(), &reg.node);
  EXPECT_EQ(reg.code(), "CX");
  EXPECT_EQ(listLength(s.get()->registeredForms), 0);
  CacheSession ok;
  Control again("REGM", menu.header);
  MdfRegisterForm(ok.get(), &again.node);
  EXPECT_EQ(again.code(), "00");
  ASSERT_EQ(listLength(ok.get()->registeredForms), 1);
  EXPECT_NE(reinterpret_cast<MEDT*>(ok.get()->registeredForms.first)->menu, nullptr);
  unsetenv("ZUN_MODULE_PATH");
}

// The status line shows its busy text while the reader runs and its
// earlier message afterwards; a session without a status line keeps its
// message.
TEST_F(FormCache, TheStatusLineIsBusyWhileTheReaderRuns) {
  struct Case {
    char indicate;
    int during;
  } cases[] = {{'Y', 1}, {'N', 0}};
  for (const Case& c : cases) {
    std::vector<BYTE> info(MD_WINFO_BLOCK_STEP, 0);
    reinterpret_cast<MdWindowInfo*>(info.data())->switches[MD_SW_INDICATE] = c.indicate;
    CacheSession s;
    s.get()->windowInfo = reinterpret_cast<MdWindowInfo*>(info.data());
    counters().watched = s.get();
    counters().statusDuringRead = -1;
    MEDT* form = nullptr;
    EXPECT_EQ(MdfLoadForm(s.get(), nullptr, "ORD1", &form, nullptr), 1);
    counters().watched = nullptr;
    EXPECT_EQ(counters().statusDuringRead, c.during) << c.indicate;
    EXPECT_EQ(s.get()->statusMessage, 0);
    MdfReleaseForm(s.get(), form);
    s.get()->windowInfo = nullptr;
  }
}

}  // namespace forms_test

namespace {

using namespace forms_test;

// VUD sessions (record code kind 5) hold the form's key names in the
// record code: converted once, as iconv's EBCDIC has them.
TEST(VudForms, TheKeyNamesAreConvertedOnce) {
  ASSERT_EQ(MdwLoadIconv(), 0);
  writeForm("VUDKEYS", R"({"layout": 2, "edition": 9, "columns": 40, "lines": 10,
    "entries": [{"row": 1, "col": 1, "len": 4, "kind": 1, "type": 1}],
    "keys": [{"code": 114, "flags": 8, "name": "PF03"}, {"code": 115, "flags": 8, "name": "AB12"}]})");
  CacheSession session;
  MEDT form{};
  ASSERT_EQ(MdfReadForm(session.get(), "VUDKEYS", &form, nullptr), 0);
  MdFormView view;
  ASSERT_EQ(MdfFormViewOf(form.definition, form.work, &view), 0);
  const BYTE* keys = view.terms[MD_TERM_KEYS].data;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(keys + 3), 4), "PF03");  // not a VUD session
  session.get()->recordCodeKind = 5;
  EXPECT_EQ(MdfConvertFormKeys(session.get(), &form), 0);
  EXPECT_TRUE(form.definition[FORMDEF_H_CODE] & MD_H_CODE_CONVERTED);
  const auto ebcdic = [](const char* text) {
    const std::string path = formFolder() + "/ascii.txt";
    std::ofstream(path, std::ios::binary) << text;
    FILE* p = popen(("iconv -f ASCII -t IBM037 " + path).c_str(), "r");
    char out[16] = {};
    const size_t n = fread(out, 1, sizeof out, p);
    pclose(p);
    return std::string(out, n);
  };
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(keys + 3), 4), ebcdic("PF03"));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(keys + 9), 4), ebcdic("AB12"));
  // The mark keeps a second conversion from running.
  EXPECT_EQ(MdfConvertFormKeys(session.get(), &form), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(keys + 3), 4), ebcdic("PF03"));
  MdfFreeForm(&form);
}

}  // namespace
