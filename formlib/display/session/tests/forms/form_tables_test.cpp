// The display tables of generated display forms, element by element against
// what the generator computed from the description, and the damaged forms
// that the table build refuses.
#include <filesystem>

#include "forms_fixture.h"
#include "frame_dispatch.h"
#include "window_form.h"

extern "C" {
// The test program is linked so that calls to fcrmain arrive at the __wrap_ function and the
// __real_ name reaches the reader itself, which is how the linker's --wrap option pairs these two
// prefixes. Both must keep C linkage, or the names would be mangled and would no longer match.
INT __real_fcrmain(FormDefRequest* request, FormDefContext* context, FormDefDiag* diag, INT closeAfter);
// Counts a read and then passes the call on unchanged, so the forms are really read. The cache
// tests compare this count before and after a load to tell a cached form from one that was read
// again.
INT __wrap_fcrmain(FormDefRequest* request, FormDefContext* context, FormDefDiag* diag, INT closeAfter) {
  auto& c = forms_test::counters();
  ++c.reads;
  // The status is sampled before the real reader starts, so it shows what the caller had set by
  // the time of the call. Without a watched session statusDuringRead keeps its value.
  if (c.watched) c.statusDuringRead = c.watched->statusMessage;
  return __real_fcrmain(request, context, diag, closeAfter);
}
// MdwHeapAlloc(size_t) and MdwHeapFree(void*) by their symbol names.
void* __real__Z12MdwHeapAllocm(size_t size);
// Stands in for MdwHeapAlloc and can refuse one chosen allocation. The name is the __wrap_ prefix
// followed by the C++ symbol _Z12MdwHeapAllocm, whose final m is unsigned long, so it fits
// platforms where size_t is that type. A changed signature of MdwHeapAlloc needs a new symbol name
// here.
void* __wrap__Z12MdwHeapAllocm(size_t size) {
  auto& c = forms_test::counters();
  // A failAt of 0 switches the counting off, because the && stops before the increment. Otherwise
  // exactly one request is refused: with failAt 2 the first call gets a block, the second gets
  // null, and the third would get a block again.
  if (c.failAt && ++c.allocations == c.failAt) return nullptr;
  void* block = __real__Z12MdwHeapAllocm(size);
  // Blocks are noted just while failAt is set, including those handed out after the refused
  // request. A test can therefore see whether the code under test went on allocating after the
  // failure.
  if (c.failAt) c.allocated.push_back(block);
  return block;
}
LONG __real__Z11MdwHeapFreePv(void* block);
LONG __wrap__Z11MdwHeapFreePv(void* block) {
  // Every call is noted, whether or not failAt is set, and before the block goes back to the heap.
  // The list holds addresses for comparison; the blocks behind them must not be read.
  forms_test::counters().freed.push_back(block);
  return __real__Z11MdwHeapFreePv(block);
}
}

namespace forms_test {

// One object is shared by the wrappers above and the tests of both files. Being a local static it
// exists from the first call on, even when that call comes during static initialisation. A test
// resets it by assigning Counters{}, which must come before failAt is set.
Counters& counters() {
  static Counters c;
  return c;
}

// Gives the one temporary folder of this test run. The lambda runs on the first call, and later
// calls return the stored path, so forms written by one test stay there for the others until the
// environment's TearDown deletes the folder.
std::string formFolder() {
  static std::string folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/md10formsXXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    // mkdtemp writes the unique name over the six X characters in place, so it needs a writable
    // buffer. The range copied from the string has no terminating zero, which is why one is added.
    buffer.push_back(0);
    return std::string(mkdtemp(buffer.data()));
  }();
  return folder;
}

// Turns a JSON description into a form by running the Python generator, and returns the lines of
// the .txt file that the generator writes beside the form. Those lines are the expected tables,
// worked out independently of the C++ build. A second call with the same name writes the same
// files again, so tests that share a name must agree on its description.
std::vector<std::string> writeForm(const std::string& name, const std::string& json) {
  const std::string base = formFolder() + "/" + name;
  // The stream is a temporary that is destroyed at the end of this statement. That closes and
  // flushes the file before the generator is started to read it.
  std::ofstream(base + ".json") << json;
  const std::string command =
      std::string("python3 ") + ZUN_FORM_GENERATOR + " --display " + base + ".json " + base + " >/dev/null";
  // A failing generator is reported with the JSON text but does not stop the function. The lines
  // returned may then be empty, so a comparison that follows can fail as well; look at this
  // message first.
  EXPECT_EQ(std::system(command.c_str()), 0) << json;
  std::vector<std::string> lines;
  std::ifstream in(base + ".txt");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

namespace {

// Attaches the engine once before the first test and detaches it after the last one. The form
// folder is removed here and not in the single tests, because they share it.
class Engine : public testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(MdwAttach(GetModuleHandleA(nullptr))); }
  void TearDown() override {
    MdwDetach();
    std::filesystem::remove_all(formFolder());
  }
};
// The registration runs as the initialiser of this variable, before main. Google Test takes
// ownership of the object and deletes it, so nothing here may delete it.
testing::Environment* const gEngine = testing::AddGlobalTestEnvironment(new Engine);

// The tables of a form as the generator's flat lines.
std::vector<std::string> linesOf(const MEDT* form) {
  // The lines are compared as a whole vector with the generator's, so order and spacing count as
  // much as the numbers: a fit and an itt line per element, then sizes, groups, selections, lines,
  // boxes, special items, regions and help. A new kind of line has to be added at the same place
  // in the generator.
  std::vector<std::string> out;
  // The ITT elements lie directly behind the header in the same block, so header + 1 is the first
  // of them. The same index i then addresses the FIT element and the ITT element of one field.
  const auto* itt = reinterpret_cast<const MdIttElement*>(form->itt + 1);
  for (WORD i = 0; i < form->fit->elementCount; ++i) {
    const MdFitElement& f = form->fitElements[i];
    const MdIttElement& t = itt[i];
    std::ostringstream a, b;
    a << "fit " << i << ' ' << f.fie_pgno << ' ' << f.fie_itno << ' ' << f.fie_lgno << ' ' << f.fie_helpitmleng;
    // The casts to int make the stream print numbers. A byte-sized field sent to a stream directly
    // would come out as a character.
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
    // The entries differ in length, since each is followed by its own item numbers. They have to
    // be walked with MdfNextEntry; indexing from the first entry would land inside the item list
    // of a longer one.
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
  // The test for the table stands in the loop condition, ahead of the count, so a form without
  // line records adds no lines and the null pointer is not followed. The box and region loops
  // below work the same way.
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
    // A slot whose bit is 0 holds no region. The slot number n is printed with the others, so a
    // region put into the wrong slot shows up even when its rectangle is right.
    if (!r.bit) continue;
    std::ostringstream l;
    l << "region " << n << ' ' << r.firstRow << ' ' << r.firstColumn << ' ' << r.lastRow << ' ' << r.lastColumn << ' '
      << r.bit << ' ' << r.type;
    out.push_back(l.str());
  }
  if (const auto* e = static_cast<const MdHelpEntry*>(fit.helpTables[MD_HELP_ENTRIES])) {
    // The texts are built from pointer and count, so trailing blanks stay in the comparison, as in
    // the fixed-length name "FORMS.HLP   ". A table pointer of null with a count of 0 gives an
    // empty text.
    const auto text = [&](int table) {
      return std::string(static_cast<const char*>(fit.helpTables[table]) ? static_cast<const char*>(fit.helpTables[table])
                                                                         : "",
                         fit.helpCounts[table]);
    };
    out.push_back("help " + text(MD_HELP_FILE) + "|" + text(MD_HELP_DEFAULT));
    for (WORD i = 0; i < fit.helpCounts[MD_HELP_ENTRIES]; ++i, ++e) {
      std::ostringstream l;
      l << "helpentry " << e->length << ' ' << e->offset << ' ' << e->item;
      out.push_back(l.str());
    }
    // The loop has moved e one entry past the counted ones. The table must have an end entry
    // there, which the count does not include.
    EXPECT_EQ(e->length, MD_HELP_END);
  }
  return out;
}

// Constants are mixed in between the items on purpose. Entries 0, 2, 3, 4 and 5 become elements 0
// to 4, and the two texts, entries 1 and 6, become elements 5 and 6. The numbers in the tests
// further down follow from this order, so inserting an entry shifts them.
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

// The partitions put the fields in an order unlike that of the entries: 0, 2, 1 for the first
// partition and 3, 4 for the second. A build that just kept the entry order would give other
// lines.
const char kFirstKind[] = R"({"layout": 1, "edition": 6, "columns": 60, "lines": 20, "record": 20,
 "entries": [{"row": 1, "col": 1, "len": 4, "kind": 1, "type": 1},
             {"row": 1, "col": 10, "text": "A"},
             {"row": 5, "col": 1, "len": 2, "kind": 4, "type": 2, "lineno": 3},
             {"row": 6, "col": 1, "len": 8, "kind": 3, "type": 2},
             {"row": 7, "col": 1, "text": "BB"}],
 "partitions": [{"io": [0, 2], "const": [1]}, {"io": [3], "const": [4]}]})";

// The second result is 20 characters long, which sets the buffer limit tested by the search test.
// The damaged-form test also uses this description, for the cases that need an initial value or a
// search table.
const char kWithSearch[] = R"({"layout": 2, "edition": 9, "columns": 40, "lines": 10,
 "entries": [{"row": 1, "col": 1, "len": 4, "kind": 1, "type": 1, "initial": "7"}],
 "search": {"keys": [["PF03", "THREE"], ["PF04", "ABCDEFGHIJKLMNOPQRST"]], "default": "DEF"}})";

// Groups, selections, line and box records, regions and special items.
const char kLists[] = R"({"layout": 2, "edition": 11, "columns": 80, "lines": 24, "record": 30,
 "entries": [{"row": 1, "col": 1, "len": 10, "kind": 1, "type": 1, "option": 12288},
             {"row": 2, "col": 1, "len": 4, "kind": 2, "type": 2},
             {"row": 2, "col": 10, "len": 4, "kind": 2, "type": 2},
             {"row": 3, "col": 1, "len": 3, "kind": 3, "type": 1},
             {"row": 5, "col": 30, "len": 6, "kind": 1, "type": 1},
             {"row": 6, "col": 1, "text": "END"}],
 "groups": [[0, 3], [4]], "groups2": [1],
 "selections": [{"kind": 0, "ext": 2, "members": [1, 2]}, {"kind": 2, "members": [3]}],
 "linerecords": true, "lineoption": 32,
 "rules": [{"type": 1, "option": 2, "dir": 128, "colour": 3, "len": 20, "col": 1, "row": 4},
           {"type": 48, "option": 160, "dir": 0, "len": 40, "extent": 5, "col": 2, "row": 7},
           {"type": 16, "option": 6, "pattern": 226, "colour": 5, "c1": 1, "r1": 1, "c2": 20, "r2": 3},
           {"type": 16, "option": 40, "pattern": 247, "colour": 2, "c1": 25, "r1": 2, "c2": 40, "r2": 6},
           {"type": 16, "option": 16, "pattern": 240, "c1": 2, "r1": 8, "c2": 9, "r2": 9},
           {"type": 3, "dir": 64, "len": 3, "col": 25, "row": 1}],
 "regions": [{"code": 40960, "r1": 1, "c1": 1, "r2": 24, "c2": 24, "type": 1},
             {"code": 49152, "r1": 1, "c1": 25, "r2": 24, "c2": 80, "type": 2}],
 "specialmark": true, "cursoroption": 7, "special": [[3, 100], [7, 2]]})";

// Item frames (no line records) on a first-kind form with partitions,
// selection buttons and a selection group.
const char kFirstKindFrames[] = R"({"layout": 1, "edition": 6, "columns": 60, "lines": 20, "record": 20,
 "entries": [{"row": 1, "col": 1, "len": 4, "kind": 1, "type": 1, "option": 8196, "button": true},
             {"row": 1, "col": 10, "text": "A"},
             {"row": 3, "col": 1, "len": 5, "kind": 2, "type": 2, "option": 4096},
             {"row": 4, "col": 1, "len": 2, "kind": 2, "type": 2, "button": true}],
 "partitions": [{"io": [0, 2], "const": [1]}, {"io": [3], "const": []}],
 "selections": [{"kind": 1, "members": [0, 3]}],
 "rules": [{"type": 1, "dir": 128, "len": 20, "col": 1, "row": 4}]})";

// Help tables: the form's help file (a fixed-length name) and default
// keyword, two fields with help texts of their own.
const char kWithHelp[] = R"({"layout": 2, "edition": 11, "columns": 40, "lines": 10,
 "entries": [{"row": 1, "col": 1, "len": 4, "kind": 1, "type": 1, "help": "FIRST"},
             {"row": 1, "col": 10, "text": "A"},
             {"row": 2, "col": 1, "len": 4, "kind": 1, "type": 1},
             {"row": 3, "col": 1, "len": 4, "kind": 2, "type": 2, "help": "THIRD KEY"}],
 "helpfile": "FORMS.HLP   ", "helpkey": "CONTENTS"})";

// The form's number and its cursor table: the position record and the
// cursor area's four numbers inside the record.
const char kWithCursor[] = R"({"layout": 2, "edition": 9, "columns": 40, "lines": 10, "record": 40,
 "number": 65000, "position": 24, "cursorarea": [0, 4, 8, 36],
 "entries": [{"row": 1, "col": 1, "len": 4, "kind": 1, "type": 2},
             {"row": 2, "col": 1, "len": 4, "kind": 1, "type": 1}]})";

// Line records before the editions that take them: the item frames stand.
const char kEarlyEdition[] = R"({"layout": 2, "edition": 8, "columns": 40, "lines": 10,
 "entries": [{"row": 2, "col": 3, "len": 5, "kind": 1, "type": 1, "option": 8196}],
 "linerecords": true, "rules": [{"type": 1, "dir": 128, "len": 20, "col": 1, "row": 4}],
 "regions": [{"code": 0, "r1": 1, "c1": 1, "r2": 10, "c2": 40, "type": 1}]})";

// Reads a form into an MEDT of the caller's own, past the cache's lookup and lists. The tables are
// not built yet: a test calls MdfBuildFormTables next and gives everything back with MdfFreeForm.
// A failed read is reported with EXPECT, since ASSERT cannot be used in a function that returns a
// value, so the caller still gets an MEDT.
MEDT readForm(WCT* session, const char* name) {
  MEDT form{};
  EXPECT_EQ(MdfReadForm(session, name, &form, nullptr), 0);
  return form;
}

// Builds the tables of eight forms and compares them with the generator's lines for the same
// description. The tags are checked apart from that because linesOf does not print them, and the
// cleared pointers after MdfFreeForm show that the form let go of its tables and the reader's work
// area.
TEST(FormTables, BothLayoutKindsElementByElement) {
  struct Case {
    const char* name;
    const char* json;
    WORD partitions;
  } cases[] = {{"TSECOND", kSecondKind, 1},     {"TNOCONST", kNoConstants, 1}, {"TFIRST", kFirstKind, 2},
               {"TLISTS", kLists, 1},              {"TFRAMES1", kFirstKindFrames, 2},
               {"TEARLY", kEarlyEdition, 1},       {"THELP", kWithHelp, 1},
               {"TCURSOR", kWithCursor, 1}};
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

// The form's number and its cursor table as the display area gives them;
// a form without them has number 0, no position record and no cursor area.
TEST(FormTables, FormNumberAndCursorTable) {
  writeForm("TCURSOR", kWithCursor);
  writeForm("TSECOND", kSecondKind);
  CacheSession session;
  MEDT withTable = readForm(session.get(), "TCURSOR"), without = readForm(session.get(), "TSECOND");
  MdFormView view;
  ASSERT_EQ(MdfFormViewOf(withTable.definition, withTable.work, &view), 0);
  EXPECT_EQ(MdfCheckFormTerms(&view, false), 0);
  EXPECT_EQ(view.formNumber, 65000);
  // The description says position 24 and the view gives 25, so the view counts from 1. That leaves
  // 0 free to mean that the form has no position record, as checked for TSECOND below.
  EXPECT_EQ(view.positionRecord, 25);
  ASSERT_EQ(view.terms[MD_TERM_CURSOR].length, DWORD(MD_CURSOR_AREA_TERM));
  // The four numbers 0, 4, 8 and 36 as two bytes each, high byte first. The view points at the
  // form's bytes as they stand, so they are compared as bytes and not as WORDs, which would depend
  // on the machine's byte order.
  const BYTE area[MD_CURSOR_AREA_TERM] = {0, 0, 0, 4, 0, 8, 0, 36};
  EXPECT_EQ(std::memcmp(view.terms[MD_TERM_CURSOR].data, area, sizeof area), 0);
  ASSERT_EQ(MdfFormViewOf(without.definition, without.work, &view), 0);
  EXPECT_EQ(view.formNumber, 0);
  EXPECT_EQ(view.positionRecord, 0);
  EXPECT_EQ(view.terms[MD_TERM_CURSOR].length, 0u);
  EXPECT_EQ(MdfFreeForm(&withTable), 0);
  EXPECT_EQ(MdfFreeForm(&without), 0);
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
  // Seen with the line before, the map is indexed by the entry number of the description: entry 1,
  // TITLE, is element 5. Entry 6, END, is the last in both orders and keeps its number.
  EXPECT_EQ(form.itemMap[6], 6);
  // The button field and its BNT entry.
  ASSERT_NE(form.bnt, nullptr);
  EXPECT_EQ(std::memcmp(form.bnt->tag, "DOLDBNT ", 8), 0);
  EXPECT_EQ(form.bnt->count, 1);
  const auto* bnt = reinterpret_cast<const MdBntEntry*>(form.bnt + 1);
  // The button is entry 3 of the description but element 2, because TITLE in front of it has moved
  // behind the items. The field leads to its button by a number that starts at 1, so entry 0 of
  // the button table is 1 in fie_btntnum and it_bntno.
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
  // The first four numbers are ranges counted from 1 with both ends included: elements 1 to 5 are
  // the items, 6 to 7 the constants. The next two are a start counted from 0 and a length, here 0
  // and 7. The second partition of TFIRST below shows the difference, with 4, 4, 5, 5 and then 3,
  // 2.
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

// Keeps two forms of one session built at the same time, one of each layout kind, and checks how
// their fields, buttons, groups and selections refer to each other.
TEST(FormTables, SelectionButtonsGroupsOfItemsAndTags) {
  writeForm("TFRAMES1", kFirstKindFrames);
  writeForm("TLISTS", kLists);
  CacheSession session;
  MEDT first = readForm(session.get(), "TFRAMES1"), lists = readForm(session.get(), "TLISTS");
  ASSERT_EQ(MdfBuildFormTables(&first, session.get()), 0);
  ASSERT_EQ(MdfBuildFormTables(&lists, session.get()), 0);
  // First layout kind: selection buttons carry the item index, then the
  // element number.
  ASSERT_NE(first.bnt, nullptr);
  const auto* bnt = reinterpret_cast<const MdBntEntry*>(first.bnt + 1);
  EXPECT_EQ(bnt[0].kind, MD_BNT_SELECTION);
  EXPECT_EQ(bnt[1].first, 3);
  EXPECT_EQ(bnt[1].second, 3);
  EXPECT_EQ(first.fit->groupTable, nullptr);  // groups are the second kind's
  // Tags, and each member field leads to its selection entry.
  EXPECT_EQ(std::memcmp(lists.fit->groupTable->tag, "DOLDGRPT", 8), 0);
  EXPECT_EQ(std::memcmp(lists.fit->selectionTable->tag, "DOLDSLCT", 8), 0);
  EXPECT_EQ(std::memcmp(lists.fit->lineTable->tag, "DOLDLINT", 8), 0);
  EXPECT_EQ(std::memcmp(lists.fit->boxTable->tag, "DOLDRECT", 8), 0);
  EXPECT_EQ(std::memcmp(lists.fit->specialTable->tag, "DOLDSPIT", 8), 0);
  const auto* itt = reinterpret_cast<const MdIttElement*>(lists.itt + 1);
  auto* selection = MdfFirstEntry<MdSelectionEntry>(lists.fit->selectionTable);
  // The items of this form come before its single constant, so the element index equals the entry
  // number. Items 1 and 2 are members of the first selection and share its entry; item 3 belongs
  // to the second one. The pointers lead into the selection table, so they are valid until
  // MdfFreeForm.
  EXPECT_EQ(itt[1].it_slcaddr, selection);
  EXPECT_EQ(itt[2].it_slcaddr, selection);
  EXPECT_EQ(itt[3].it_slcaddr, MdfNextEntry(selection));
  EXPECT_EQ(itt[1].it_increase, 2);
  // The group list numbers its groups from 1.
  const struct {
    WORD item, group;
  } groups[] = {{0, 1}, {3, 1}, {4, 2}, {1, 0}, {5, 0}, {99, 0}};
  // The groups are items 0 and 3, then item 4. Item 1 is in neither, 5 is the constant and 99 lies
  // past the form's items; these get 0, which is why the numbering of the groups has to start at
  // 1.
  for (const auto& g : groups) EXPECT_EQ(MdfGroupOfItem(&lists, g.item), g.group) << g.item;
  EXPECT_EQ(MdfGroupOfItem(&first, 0), 0);
  EXPECT_EQ(MdfFreeForm(&first), 0);
  EXPECT_EQ(MdfFreeForm(&lists), 0);
}

// The two switches work independently of each other and are looked at while the tables are built.
// The form is therefore read and built anew for each case; changing a switch for a form that is
// already built would not show here.
TEST(FormTables, SessionWithRuledLinesOffBuildsNoLineOrBoxTable) {
  writeForm("TLISTS", kLists);
  CacheSession session;
  struct Case {
    BYTE linesOff, boxesOff;
    bool lines, boxes;
  } cases[] = {{0, 0, true, true}, {1, 0, false, true}, {0, 1, true, false}, {1, 1, false, false}};
  for (const Case& c : cases) {
    session.get()->rules.linesOff = c.linesOff;
    session.get()->rules.boxesOff = c.boxesOff;
    MEDT form = readForm(session.get(), "TLISTS");
    ASSERT_EQ(MdfBuildFormTables(&form, session.get()), 0);
    EXPECT_EQ(form.fit->lineTable != nullptr, c.lines);
    EXPECT_EQ(form.fit->boxTable != nullptr, c.boxes);
    EXPECT_EQ(MdfFreeForm(&form), 0);
  }
}

TEST(FormTables, LineStylesByTypeAndOption) {
  struct Case {
    BYTE type, option, style, bits;
  } cases[] = {
      {0, 0, 71, 0x00},     {1, 0, 72, 0x01},    {2, 0, 73, 0x02},    {3, 0, 74, 0x03},
      {7, 0x20, 78, 0x23},  {48, 0x08, 72, 0x01}, {48, 0x38, 78, 0x23}, {16, 0x10, 73, 0x02},
      {16, 0x20, 75, 0x20},
  };
  for (const Case& c : cases) {
    // The style does not depend on the code kind. Types 0 to 7 in the table give 71 plus the type,
    // so 7 gives 78. For types 16 and 48 the option decides: 71 plus the option shifted right by
    // three, so 0x10 gives 73 and 0x38 gives 78.
    for (BYTE codeKind : {0, 3, 16}) EXPECT_EQ(MdfLineStyle(c.type, c.option, codeKind), c.style) << int(c.type);
    EXPECT_EQ(MdfStyleBits(c.style), c.bits) << int(c.style);
  }
  EXPECT_EQ(MdfStyleBits(MD_ITEM_FRAME_STYLE), 0);
  // 70 and 79 lie just outside the styles 71 to 78 of the table above. Such a value gives no bits.
  EXPECT_EQ(MdfStyleBits(70), 0);
  EXPECT_EQ(MdfStyleBits(79), 0);
}

TEST(FormTables, RegionWindowsAlongARowAndAColumn) {
  // Regions: left bar (type 1) and main area (type 2) in the middle row;
  // a bottom bar (type 3) below the main area.
  MdRegionTable regions{};
  // The nine slots form a grid of three rows and three columns, and the slot number is row * 3 +
  // column. Slots 3 and 4 are thus the left and middle of the middle row, and slot 7 is the middle
  // of the bottom row.
  regions.highRow = regions.highColumn = 2;
  regions.slots[3] = {1, 1, 20, 10, 1, 1, {}};
  regions.slots[4] = {1, 11, 20, 80, 2, 2, {}};
  regions.slots[7] = {21, 11, 24, 80, 4, 3, {}};
  PCT left{}, main{}, bottom{};
  left.cellLeft = 0, left.cellTop = 0, left.cellWidthCount = 10, left.cellHeightCount = 20;
  main.cellLeft = 10, main.cellTop = 0, main.cellWidthCount = 70, main.cellHeightCount = 20;
  bottom.cellLeft = 10, bottom.cellTop = 20, bottom.cellWidthCount = 70, bottom.cellHeightCount = 4;
  // A region's window stands at its type minus 1, so the main area of type 2 is windows[1]. The
  // functions return this index, not the slot number.
  PCT* windows[6] = {&left, &main, &bottom, nullptr, nullptr, nullptr};
  const int cell = 8;
  struct Case {
    const PCT* from;
    int position;
    bool row;
    int slot, found;
  } cases[] = {
      {&left, 5 * cell, true, 1, 0},     // inside the left bar itself
      {&left, 15 * cell, true, 1, 1},    // past it: the main area
      {&main, -3 * cell, true, 1, 0},    // left of the main area's origin
      {&main, 75 * cell, true, 1, -1},   // past both
      {&main, 22 * cell, false, 1, 2},   // down the middle column into the bottom bar
      {&main, 5 * cell, false, 1, 1},
      {&main, 30 * cell, false, 1, -1},
      {&left, 5 * cell, true, 0, -1},    // a row of no regions
      {&left, 5 * cell, true, 3, -1},    // a row slot past the table
  };
  // The position is in pixels from the origin of the window it starts in. From the left bar 15 * 8
  // is cell 15, inside the main area's cells 10 to 79. From the main area -3 * 8 is cell 10 - 3 =
  // 7, back in the left bar, and 75 * 8 is cell 85, beyond both, hence -1.
  for (const Case& c : cases) {
    const int found = c.row ? MdfFindRegionWindowInRow(&regions, windows, c.from, c.position, c.slot, cell)
                            : MdfFindRegionWindowInColumn(&regions, windows, c.from, c.position, c.slot, cell);
    EXPECT_EQ(found, c.found) << c.position << ' ' << c.row << ' ' << c.slot;
  }
  EXPECT_EQ(MdfFindRegionWindowInRow(nullptr, windows, &left, 0, 1, cell), -1);
}

// A refused block of any of the list tables frees every block taken.
TEST(FormTables, FailedListTableAllocationFreesEverything) {
  writeForm("TLISTS", kLists);
  CacheSession session;
  // Region, FIT, ITT, item map, group, selection, line, box, special-item,
  // help entries.
  for (int failAt = 1; failAt <= 10; ++failAt) {
    SCOPED_TRACE(failAt);
    MEDT form = readForm(session.get(), "TLISTS");
    auto& c = counters();
    // Clears what the pass before left behind. The heap may hand out the same address again, and
    // an old entry in the freed list would then make a block look freed that is not.
    c = Counters{};
    c.failAt = failAt;
    EXPECT_EQ(MdfBuildFormTables(&form, session.get()), -4);
    c.failAt = 0;
    // Blocks given out after the refusal would be in this list too, so a size of failAt - 1 also
    // shows that the build asked for nothing more once a block was refused.
    EXPECT_EQ(c.allocated.size(), size_t(failAt - 1));
    // This runs before MdfFreeForm, so the blocks must have been freed by the failed build itself.
    // MdfFreeForm afterwards gives back what the read had taken.
    for (void* block : c.allocated) EXPECT_NE(std::find(c.freed.begin(), c.freed.end(), block), c.freed.end());
    EXPECT_EQ(form.fit, nullptr);
    EXPECT_EQ(MdfFreeForm(&form), 0);
  }
  MEDT form = readForm(session.get(), "TLISTS");
  auto& c = counters();
  c = Counters{};
  // One more than the loop's last value. The build succeeds, so it makes fewer than eleven
  // allocations and the loop above has reached them all. A new table in the build makes this fail,
  // and then both numbers have to grow.
  c.failAt = 11;
  EXPECT_EQ(MdfBuildFormTables(&form, session.get()), 0);
  c.failAt = 0;
  EXPECT_EQ(MdfFreeForm(&form), 0);
}

TEST(FormTables, FailedIttAllocationFreesTheFitBlock) {
  writeForm("TSECOND", kSecondKind);
  CacheSession session;
  // This form has no regions, so no region table is allocated and the FIT block is the first
  // request. With TLISTS the same count of 2 would refuse the FIT block instead.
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
      {"group_item_outside", kLists, -1},        {"group_overrun", kLists, -1},
      {"selection_overrun", kLists, -1},         {"line_bad_type", kLists, -1},
      {"line_overrun", kLists, -1},              {"special_overrun", kLists, -1},
      {"special_type", kLists, -1},              {"region_no_end", kLists, -1},
      {"region_type", kLists, -1},               {"help_settings_outside", kWithHelp, -1},
      {"cursor_area_outside", kWithCursor, -1},  {"cursor_area_short", kWithCursor, -1},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damage);
    std::string json = c.base;
    // The last character of each description is its closing brace. Inserting in front of it adds
    // one more member to the outer object and keeps the JSON valid.
    json.insert(json.size() - 1, std::string(", \"damage\": \"") + c.damage + "\"");
    const std::string name = "DMG" + std::to_string(n++);
    writeForm(name, json);
    CacheSession session;
    MEDT* form = nullptr;
    const LONG r = MdfLoadForm(session.get(), nullptr, name.c_str(), &form, nullptr);
    EXPECT_EQ(r, c.result);
    EXPECT_STREQ(MdfLoadFormCode(r), "22");
    EXPECT_EQ(form, nullptr);
    // A session has three MEDTs here, so 3 means that all are free again.
    EXPECT_EQ(session.freeCount(), 3);
    EXPECT_EQ(session.get()->formsInUse.first, nullptr);
  }
  // 300 lines of 300 columns: a screen buffer past 16 bits.
  writeForm("BIGSIZES", R"({"layout": 2, "edition": 9, "columns": 300, "lines": 300,
    "entries": [{"row": 1, "col": 1, "len": 10, "kind": 1, "type": 1}]})");
  CacheSession session;
  MEDT* form = nullptr;
  const LONG r = MdfLoadForm(session.get(), nullptr, "BIGSIZES", &form, nullptr);
  // 300 * 300 gives 90000 positions, and a WORD ends at 65535. The size is refused with a result
  // of its own, so the caller can tell a form that is too large from a damaged one.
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
  // In the order of the entries, which is also the element order since the constant comes last.
  // Kind 1 needs both the frame mark and option byte 16, and a row other than 0. For kinds 2 and 4
  // the option decides: 16 and 112 draw a frame, 80 does not. Of the two fields of kind 3 the one
  // of type 2 has a frame, the one of type 1 none.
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
  // Columns and rows count from 1, and the result joins the bits of all regions the rectangle
  // touches. Width 10 from column 15 covers columns 15 to 24 and crosses the border after column
  // 20, which gives 1 + 2 = 3. With height 4 from row 4 it also crosses the border after row 5, so
  // all four regions add up to 15.
  for (const Case& c : cases)
    EXPECT_EQ(MdfRegionBits(&regions, c.column, c.row, c.width, c.height), c.bits) << c.column << ',' << c.row;
  const MdRegionTable none{};
  EXPECT_EQ(MdfRegionBits(&none, 1, 1, 10, 10), 0);
}

// Searches three built forms: one with a default entry, one without, and one that has no search
// table. The window needs nothing but its form for this, since no item data is compared.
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
      // The result starts with its length in two bytes, high byte first, and the text begins at
      // offset 4. These four bytes count towards the capacity, so a text of 20 characters needs
      // 24, and 23 is refused with "B1".
      EXPECT_EQ(result[0] << 8 | result[1], int(n));
      EXPECT_EQ(std::string(reinterpret_cast<char*>(result) + 4, n), c.result);
    }
  }
  for (MEDT* f : {&withSearch, &noDefault, &none}) EXPECT_EQ(MdfFreeForm(f), 0);
}

// The item section compares the named item's current data in the window.
TEST(FormTables, TheSearchTablesItemSectionComparesTheItemsData) {
  // Makes the same form for either compare mode. In mode 0 the entry's text must start the item
  // and blanks must fill the rest. In mode 1 it stands at the end behind zeros: "000012" matches
  // "12", while "010012" has another digit in front and falls back to the default.
  const auto form = [](int mode) {
    return std::string(R"({"layout": 2, "edition": 9, "columns": 40, "lines": 10, "record": 20, "fields": true,
      "entries": [{"row": 1, "col": 1, "len": 4, "kind": 1, "type": 2, "name": "OTHER "},
                  {"row": 2, "col": 1, "len": 6, "kind": 1, "type": 2, "name": "CODE  "}],
      "search": {"item": {"name": "CODE", "mode": )") + std::to_string(mode) + R"(,
        "entries": [["AB", "LEFT"], ["12", "RIGHT"]]}, "default": "DEF"}})";
  };
  writeForm("TSPR0", form(0));
  writeForm("TSPR1", form(1));
  struct Case {
    const char* form;
    const char* data;  // the item's six characters
    const char* result;
  } cases[] = {
      {"TSPR0", "AB    ", "LEFT"},  {"TSPR0", "ABC   ", "DEF"},  // the rest must be blank
      {"TSPR0", "12    ", "RIGHT"}, {"TSPR1", "000012", "RIGHT"},
      {"TSPR1", "010012", "DEF"},   {"TSPR1", "0000AB", "LEFT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.form) + " " + c.data);
    CacheSession session;
    PCT window{};
    std::memcpy(window.links.tag, "PCT ", 4);
    window.session = session.get();
    MEDT* loaded = nullptr;
    // Both 0 and 1 are good results of a load, 0 being the answer when the window already shows
    // the form, so the check is for a value that is not negative.
    ASSERT_GE(MdfLoadForm(session.get(), &window, c.form, &loaded, nullptr), 0);
    MdRequestNode setup{};
    setup.body.request.boundObject = loaded;
    setup.body.request.dataFlags = 1;
    ASSERT_EQ(MdfSetupWindowForm(&window, &setup), 0);
    // Index 1 is the CODE item, the second entry. Its it_dbaddr is the offset of its data in the
    // window's characters, and these can be used only after MdfSetupWindowForm has succeeded.
    const MdIttElement* item = MdfWindowItem(&window, 1);
    for (int i = 0; i < 6; ++i) MdfWindowCharacters(&window)[item->it_dbaddr + i] = static_cast<BYTE>(c.data[i]);
    MpFeedbackArea f{};
    std::memcpy(f.keyName, "PF09", 4);
    BYTE result[64] = {};
    f.check.searchResult = result;
    f.check.searchCapacity = sizeof result;
    MdRequestNode node{};
    node.body.request.feedbackArea = &f;
    MdfSearchTable(&window, &node);
    EXPECT_EQ(std::string(f.returnCode, 2), "00");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(result) + 4, result[1]), c.result);
    EXPECT_EQ(MdfReleaseWindowForm(&window), 0);
  }
}

// The header is all zeros but for the layout byte and the edition in byte 13. Several cases stand
// on the two sides of an edition limit: feature 200 is refused at 8 and accepted at 9, feature 500
// at 10 and 11. The layout byte counts as well, and feature 700 gives 0 even for edition 15.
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

// The kind values 0x80 and 0x20 are refused, 0x10 is accepted. Option 8 depends on the edition: it
// passes at 4 and is refused from the next one tested, 5.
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
