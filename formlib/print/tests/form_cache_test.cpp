// The form cache of an output: lookups and eviction, the search for the
// form file, its read and classification, the reader road through the real
// form-definition reader, the load control's statuses and PMedChange.
#include "form_cache.h"
#include "writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "w32base/testapi.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<BYTE>;

Bytes readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

fs::path driveC() { return fs::path(std::getenv("ZUN_HOME")) / "drive_c"; }

// Media record streams made by the fixture generator from the sample
// descriptions: the invoice (60 lines), the repeated form (30 lines) and
// the invoice with 45 lines.
const Bytes& streamForm(int lines) {
  static std::map<int, Bytes> made;
  if (!made.count(lines)) {
    const std::string sample = lines == 30 ? "repeated" : "invoice";
    std::ifstream in(std::string(MP10_SAMPLE_FORMS) + "/" + sample + ".json");
    std::string text(std::istreambuf_iterator<char>(in), {});
    if (lines == 45) text.replace(text.find("[60, 80]"), 8, "[45, 80]");
    const fs::path base = fs::path(std::getenv("ZUN_HOME")) / ("stream" + std::to_string(lines));
    std::ofstream(base.string() + ".json") << text;
    const std::string command =
        "/usr/bin/python3 " MP10_FIXTURE_TOOL " '" + base.string() + ".json' '" + base.string() + ".pmd'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    made[lines] = readBytes(base.string() + ".pmd");
  }
  return made[lines];
}

// Form-definition files made by the reader's own generator.
fs::path definitionForms() {
  static fs::path folder;
  if (folder.empty()) {
    folder = fs::path(std::getenv("ZUN_HOME")) / "formgen";
    fs::create_directories(folder);
    const std::string command = "/usr/bin/python3 '" MP10_FORM_GENERATOR "' '" + folder.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
  return folder;
}

// One output's form cache on its own module context, below the print API.
class FormCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DWORD errorWord = 0;
    module_ = ExMpModOpen(&errorWord);
    ASSERT_NE(module_, nullptr);
    env_ = std::make_unique<DolpEnvRecord>();
    o_ = std::make_unique<MpOutput>();
    o_->environment = env_.get();
    o_->module = module_;
    o_->currentFormName = currentName_;
    o_->recordFormName = recordName_;
    o_->device = &device_;
    mpccm_StatusInit(&s_);
    s_.module = module_;
    fs::remove_all(driveC() / "forms");
  }
  void TearDown() override {
    mpc_FormFree(o_.get());
    mpcWriterFree(o_.get());
    ExMpModClose(module_);
    ZunTestClearFailures();
    unsetenv("DOLMDIR");
  }

  MpFormCache* make(WORD capacity, const char* folders = "C:\\forms", BYTE codeSystem = 1, const char* suffix = "pmd",
                    bool allSuffixes = false) {
    o_->environmentFlags = allSuffixes ? 0x8000 : 0;
    const BYTE half[2] = {'_', 0};
    const BYTE full[3] = {0x81, 0x51, 0};
    EXPECT_EQ(mpccm101_medts(&s_, o_.get(), capacity, folders, suffix, 1, codeSystem, 0, 0, half, full, 0, module_), 0);
    return mpcFormCache(o_.get());
  }
  static void put(const std::string& relative, const Bytes& bytes) { writeBytes(driveC() / "forms" / relative, bytes); }
  LONG lines(const PMedDef* m) const { return m ? m->constants.lineCount : -1; }

  EXMPTBL* module_ = nullptr;
  std::unique_ptr<DolpEnvRecord> env_;
  std::unique_ptr<MpOutput> o_;
  DITBL device_{};
  char currentName_[MP_NAME_SIZE] = {};
  char recordName_[MP_NAME_SIZE] = {};
  MpStatusContext s_{};
};

// ---- lookups and eviction ------------------------------------------------------

struct Step {
  const char* name;
  int result;
};
struct Sequence {
  const char* what;
  WORD capacity;
  std::vector<Step> steps;
};

TEST_F(FormCacheTest, LookupsAnswerByRecencyAndEvictWhenFull) {
  const Sequence sequences[] = {
      {"the same form twice", 4, {{"A", 0}, {"A", 2}}},
      {"back to a cached form", 4, {{"A", 0}, {"B", 0}, {"A", 1}, {"A", 2}, {"B", 1}}},
      {"capacity 1 evicts", 1, {{"A", 0}, {"B", 0}, {"A", 0}, {"B", 0}}},
      {"the oldest form goes first", 2, {{"A", 0}, {"B", 0}, {"A", 1}, {"C", 0}, {"A", 1}, {"B", 0}}},
  };
  put("A.pmd", streamForm(60));
  put("B.pmd", streamForm(30));
  put("C.pmd", streamForm(45));
  for (const Sequence& q : sequences) {
    MpFormCache* c = make(q.capacity);
    for (const Step& step : q.steps) {
      // A form answered from the cache reads no file: its read would fail.
      if (step.result > 0) ZunTestFailCall("ReadFile", 1, ERROR_READ_FAULT);
      PMedDef* m = nullptr;
      EXPECT_EQ(mpccm110_mrfr(c, step.name, &m), step.result) << q.what << ", " << step.name;
      ZunTestClearFailures();
      EXPECT_EQ(lines(m), step.name[0] == 'A' ? 60 : step.name[0] == 'B' ? 30 : 45) << q.what;
      EXPECT_EQ(c->current->media, m) << q.what;
      EXPECT_STREQ(c->inUse.head->name, step.name) << q.what;
    }
    EXPECT_LE(c->counters[kEntryForm], q.capacity) << q.what;
    mpc_FormFree(o_.get());
  }
}

TEST_F(FormCacheTest, EntriesMoveBetweenTheLists) {
  put("A.pmd", streamForm(60));
  put("B.pmd", streamForm(30));
  MpFormCache* c = make(3);
  // The free list starts in address order.
  EXPECT_EQ(c->freeList.head, &c->entries[0]);
  EXPECT_EQ(c->freeList.tail, &c->entries[2]);
  PMedDef* m = nullptr;
  ASSERT_EQ(mpccm110_mrfr(c, "A", &m), 0);
  ASSERT_EQ(mpccm110_mrfr(c, "B", &m), 0);
  EXPECT_EQ(mpccm112_minfo(c->inUse.head, "A"), c->inUse.tail);
  EXPECT_EQ(mpccm112_minfo(c->inUse.head, "a"), nullptr);  // names compare exactly
  PMedCacheEntry* a = c->inUse.tail;
  pmed_ReleaseEntry(a->media, a);
  EXPECT_EQ(mpccm140_mdel(c, a), 0);
  EXPECT_EQ(c->freeList.head, a);
  EXPECT_EQ(c->counters[kEntryForm], 1);
  EXPECT_EQ(mpccm140_mdel(c, a), -1);  // a free entry cannot be dropped again
  // Dropping the current form releases the most recent one.
  o_->media = c->current->media;
  pmed_DropCurrent(c);
  EXPECT_EQ(c->current, nullptr);
  EXPECT_EQ(c->inUse.head, nullptr);
  EXPECT_EQ(o_->media, nullptr);
  EXPECT_EQ(c->counters[kEntryForm], 0);
}

// ---- finding the file ------------------------------------------------------------

struct SuffixCase {
  const char* what;
  std::vector<const char*> present;  // suffixes of files of the form F
  bool allSuffixes;
  LONG expectedLines;  // -1: not found
};

TEST_F(FormCacheTest, SuffixesAreTriedInOrder) {
  // pmd holds the 60-line form, pxd the 30-line one, smd the 45-line one.
  const SuffixCase cases[] = {
      {"pxd before smd", {"pxd", "smd"}, true, 30},
      {"pmd before pxd", {"pmd", "pxd", "smd"}, true, 60},
      {"smd alone", {"smd"}, true, 45},
      {"only the configured suffix", {"pmd", "pxd"}, false, 30},
      {"no file of the configured suffix", {"pmd", "smd"}, false, -1},
  };
  for (const SuffixCase& k : cases) {
    fs::remove_all(driveC() / "forms");
    for (const char* suffix : k.present)
      put(std::string("F.") + suffix, streamForm(suffix[0] == 'p' && suffix[1] == 'm' ? 60
                                                 : suffix[1] == 'x'                   ? 30
                                                                                      : 45));
    MpFormCache* c = make(4, "C:\\forms", 1, "pxd", k.allSuffixes);
    PMedDef* m = nullptr;
    EXPECT_EQ(mpccm110_mrfr(c, "F", &m), k.expectedLines < 0 ? -1 : 0) << k.what;
    EXPECT_EQ(k.expectedLines < 0 ? -1 : lines(m), k.expectedLines) << k.what;
    mpc_FormFree(o_.get());
  }
}

struct FolderCase {
  const char* what;
  const char* formDirectory;
  const char* environmentFolder;
  std::vector<const char*> holding;  // folders under C:\forms holding F.pmd
  const char* found;                 // end of the last path, or null
};

TEST_F(FormCacheTest, FoldersAreSearchedInTurnThenByName) {
  const FolderCase cases[] = {
      {"first folder", "C:\\forms\\a;C:\\forms\\b", "", {"a", "b"}, "\\forms\\a\\F.pmd"},
      {"second folder", "C:\\forms\\a;C:\\forms\\b", "", {"b"}, "\\forms\\b\\F.pmd"},
      {"name mode after the folders", "C:\\forms\\a;C:\\forms\\b", "", {"c"}, "\\forms\\c\\F.pmd"},
      {"the environment's folder without a form directory", "", "C:\\forms\\b", {"b"}, "\\forms\\b\\F.pmd"},
      {"the form directory hides the search path", "C:\\forms\\a", "C:\\forms\\b", {"b"}, nullptr},
      {"nowhere", "C:\\forms\\a;C:\\forms\\b", "", {}, nullptr},
  };
  setenv("DOLMDIR", "C:\\forms\\c", 1);  // the file finder's own folders in name mode
  for (const FolderCase& k : cases) {
    fs::remove_all(driveC() / "forms");
    fs::create_directories(driveC() / "forms" / "a");
    for (const char* folder : k.holding) put(std::string(folder) + "/F.pmd", streamForm(60));
    char environmentFolder[MP_NAME_SIZE] = {};
    std::strcpy(environmentFolder, k.environmentFolder);
    o_->environmentFolder = environmentFolder;
    MpFormCache* c = make(4, k.formDirectory);
    PMedDef* m = nullptr;
    const int result = mpccm110_mrfr(c, "F", &m);
    if (k.found) {
      EXPECT_EQ(result, 0) << k.what;
      const std::string path = pmed_LastPath(c);
      EXPECT_EQ(path.substr(path.size() - std::strlen(k.found)), k.found) << k.what << ": " << path;
    } else {
      EXPECT_EQ(result, -1) << k.what;
      EXPECT_EQ(c->lastError, -6) << k.what;
    }
    mpc_FormFree(o_.get());
    o_->environmentFolder = nullptr;
  }
}

// ---- reading and classifying the file --------------------------------------------------

struct FileCase {
  const char* what;
  Bytes content;
  BYTE codeSystem;
  LONG lastError;
};

Bytes withByte(Bytes b, size_t at, BYTE value) {
  b[at] = value;
  return b;
}

// The high byte of the first graphic list entry's reference (table 8, whose
// position the header holds at 168): 0x7F makes it lead past its details.
int graphicReferenceByte(const Bytes& form) {
  return int(DWORD(form[168]) << 24 | DWORD(form[169]) << 16 | DWORD(form[170]) << 8 | form[171]) + 6;
}

TEST_F(FormCacheTest, FilesThatCannotBeBuiltGiveTheirLoadErrors) {
  const Bytes& whole = streamForm(60);
  const Bytes truncated(whole.begin(), whole.end() - 3);
  // The header's version: sub-field 6 (class 2, index 6, length 2, value 4).
  Bytes version5 = streamForm(60);
  const BYTE versionElement[] = {2, 6, 0, 2, 0, 4};
  const auto at = std::search(version5.begin(), version5.end(), std::begin(versionElement), std::end(versionElement));
  ASSERT_NE(at, version5.end());
  at[5] = 5;
  const Bytes plain = readBytes(definitionForms() / "plain.pmd");
  const FileCase cases[] = {
      {"an empty file", {}, 1, -8},
      {"first byte 0x85", withByte(plain, 0, 0x85), 1, -3},
      {"a damaged stream", truncated, 1, -1},
      {"a stream of version 5", version5, 1, -10},
      {"a form-definition file whose lists the print build cannot follow",
       withByte(plain, size_t(graphicReferenceByte(plain)), 0x7F), 1, -1},
  };
  for (const FileCase& k : cases) {
    put("F.pmd", k.content);
    MpFormCache* c = make(4, "C:\\forms", k.codeSystem);
    PMedDef* m = nullptr;
    EXPECT_EQ(mpccm110_mrfr(c, "F", &m), -1) << k.what;
    EXPECT_EQ(c->lastError, k.lastError) << k.what;
    EXPECT_EQ(c->inUse.head, nullptr) << k.what;
    mpc_FormFree(o_.get());
  }
}

TEST_F(FormCacheTest, AShortReadIsAFailedRead) {
  put("F.pmd", streamForm(60));
  MpFormCache* c = make(4);
  ZunTestShortReadFile(1, 100);
  PMedDef* m = nullptr;
  EXPECT_EQ(mpccm110_mrfr(c, "F", &m), -1);
  EXPECT_EQ(c->lastError, -8);
  EXPECT_EQ(mpccm110_mrfr(c, "F", &m), 0);  // read whole, the same file builds
}

TEST_F(FormCacheTest, AStreamOnAnotherCodeSystemGoesToTheReader) {
  put("F.pmd", streamForm(60));
  MpFormCache* c = make(4, "C:\\forms", 2);
  PMedDef* m = nullptr;
  EXPECT_EQ(mpccm110_mrfr(c, "F", &m), -1);
  // The reader refuses the stream's first bytes as a header.
  EXPECT_EQ(c->lastError, -3);
  EXPECT_EQ(c->lastDetail, -254);
}

// ---- the reader's request and its answers ------------------------------------------------

struct RequestCase {
  BYTE codeSystem, recordSwitch, byteOrder;
  BYTE full0, full1;
  BYTE readerFlag;
  DWORD option;
  BYTE target, companion, flags, convMode;
  bool unicodeSubstitute;
};

TEST_F(FormCacheTest, TheReadersRequestFollowsTheRecordCodeSystem) {
  ASSERT_EQ(ExMpEnvGetLand(), 0);  // the test home is a Japanese system
  const RequestCase cases[] = {
      {1, 0, 0, 0x81, 0x51, 1, 0, 4, 2, 0x03, 0, false}, {1, 1, 0, 0x81, 0x51, 0, 0, 4, 3, 0x02, 0, false},
      {1, 2, 0, 0x81, 0x51, 0, 1, 4, 0, 0x02, 3, false}, {2, 0, 0, 0x81, 0x51, 0, 0, 3, 2, 0x02, 0, false},
      {3, 1, 0, 0x81, 0x51, 0, 0, 0, 1, 0x02, 0, false}, {4, 1, 0, 0x81, 0x51, 0, 0, 1, 1, 0x02, 0, false},
      {5, 1, 0, 0x81, 0x51, 0, 0, 2, 1, 0x02, 0, false}, {6, 1, 0, 0x81, 0x51, 0, 0, 128, 0, 0x02, 0, false},
      {7, 1, 0, 0x81, 0x51, 0, 0, 7, 3, 0x02, 3, false}, {16, 0, 0, 0x81, 0x51, 0, 0, 5, 2, 0x00, 0, true},
      {16, 0, 1, 0x81, 0x51, 1, 0, 6, 2, 0x01, 0, true}, {16, 0, 0, 0x81, 0x40, 0, 0, 5, 2, 0x02, 0, false},
      {9, 0, 0, 0x81, 0x51, 0, 0, 0, 0, 0x02, 0, false},
  };
  for (const RequestCase& k : cases) {
    PMedLoadParams load{};
    load.readerFlag = k.readerFlag;
    load.recordCodeSystem = k.codeSystem;
    load.recordSwitch = k.recordSwitch;
    load.byteOrderSwitch = k.byteOrder;
    load.halfSubstitute[0] = '_';
    load.fullSubstitute[0] = k.full0;
    load.fullSubstitute[1] = k.full1;
    load.conversionOption = k.option;
    load.module = module_;
    FormDefRequest r{};
    BYTE own[4] = {9, 9, 9, 9};
    pmed_FillRequest(&r, own, "C:\\forms\\F.pmd", &load);
    const std::string label = "code system " + std::to_string(k.codeSystem) + " switch " +
                              std::to_string(k.recordSwitch) + " order " + std::to_string(k.byteOrder);
    EXPECT_STREQ(r.name, "C:\\forms\\F.pmd") << label;
    EXPECT_EQ(r.target, k.target) << label;
    EXPECT_EQ(r.targetNum, k.companion) << label;
    EXPECT_EQ(r.flags, k.flags) << label;
    EXPECT_EQ(r.convMode, k.convMode) << label;
    EXPECT_EQ(r.keep25, 1) << label;
    EXPECT_EQ(r.keep26, 1) << label;
    EXPECT_EQ(r.search, 0) << label;
    EXPECT_EQ(r.textForm, 0xC0) << label;
    EXPECT_EQ(r.openMode, 1) << label;
    EXPECT_EQ(r.sub1, load.halfSubstitute) << label;
    if (k.unicodeSubstitute) {
      // U+FF3F in the system's byte order, then two zero bytes; the load
      // parameters keep the environment's substitute for the next form.
      EXPECT_EQ(r.sub2, own) << label;
      EXPECT_EQ(Bytes(own, own + 4), (Bytes{0x3F, 0xFF, 0, 0})) << label;
      EXPECT_EQ(load.fullSubstitute[0], 0x81) << label;
    } else {
      EXPECT_EQ(r.sub2, load.fullSubstitute) << label;
    }
  }
}

struct ReaderCase {
  const char* what;
  const char* form;  // a form of the reader's generator
  int offset;        // a byte to damage, or -1
  BYTE value;
  LONG lastError, lastDetail;
  DWORD status;
};

// Forms read through the real reader (module kind 15) and refused on the
// way: the load error and the load control's status.
TEST_F(FormCacheTest, TheReadersAnswersBecomeStatuses) {
  ASSERT_NE(ExMpModGetName(module_, 15), nullptr);
  const int graphicReference = graphicReferenceByte(readBytes(definitionForms() / "plain.pmd"));
  const ReaderCase cases[] = {
      {"a broken header", "plain", 9, 5, -3, -254, MpStatusWord('3', '2', 0x50, 0x30)},
      {"a refused edition", "plain", 13, 16, -5, -252, MpStatusWord('3', '2', 0x51, 0x30)},
      {"kind byte 16", "kind16", -1, 0, -4, 16, MpStatusWord('3', '8', 0x50, 0x30)},
      {"kind byte 17", "kind17", -1, 0, -4, 17, MpStatusWord('3', '8', 0x50, 0x30)},
      {"tables the print build cannot follow", "plain", graphicReference, 0x7F, -1, -15,
       MpStatusWord('2', '6', 0x50, 0x30)},
  };
  for (const ReaderCase& k : cases) {
    Bytes bytes = readBytes(definitionForms() / (std::string(k.form) + ".pmd"));
    ASSERT_FALSE(bytes.empty()) << k.what;
    if (k.offset >= 0) bytes[size_t(k.offset)] = k.value;
    put("F.pmd", bytes);
    MpFormCache* c = make(4);
    mpccm_StatusInit(&s_);
    EXPECT_EQ(mpccm100_mcntl(&s_, o_.get(), "F"), -1) << k.what;
    EXPECT_EQ(c->lastError, k.lastError) << k.what;
    EXPECT_EQ(c->lastDetail, k.lastDetail) << k.what;
    EXPECT_EQ(s_.status, k.status) << k.what << std::hex << " 0x" << s_.status;
    EXPECT_EQ(s_.detail, k.lastDetail) << k.what;
    EXPECT_EQ(o_->media, nullptr) << k.what;
    mpc_FormFree(o_.get());
  }
}

TEST_F(FormCacheTest, ARealReadKeepsTheReaderAndItsTablesUntilReleased) {
  put("F.pmd", readBytes(definitionForms() / "plain.pmd"));
  MpFormCache* c = make(4);
  c->load.status = &s_;
  PMedDef* m = pmed_NewDef();
  PMedLoadWork* w = nullptr;
  ASSERT_NE(pmed_NewWork(&w), nullptr);
  w->lastError = &c->lastError;
  w->lastDetail = &c->lastDetail;
  ASSERT_EQ(PMedFcRead(m, w, "C:\\forms\\F.pmd", &c->load), 0) << c->lastError << " " << c->lastDetail;
  const PMedReaderBinding* b = m->reader;
  ASSERT_NE(b, nullptr);
  EXPECT_NE(b->module, nullptr);
  // The request as built for Shift-JIS records with record switch 0.
  EXPECT_EQ(b->request.target, 4);
  EXPECT_EQ(b->request.targetNum, 2);
  EXPECT_EQ(b->request.flags, 0x03);
  EXPECT_EQ(b->request.kind, 0);  // copied from the file by the reader
  EXPECT_EQ(w->header, b->directory[FORMDEF_CONVERTED].data);
  EXPECT_EQ(w->readerContext, &b->context);
  ASSERT_GT(b->context.convBlocks, 0);
  const HGLOBAL table = b->blocks[10].handle;  // the first block of converted tables
  ASSERT_NE(GlobalSize(table), 0u);
  // The release frees the reader's tables and unloads it.
  pmed_FreeWork(w);
  pmed_Release(m, 0);
  EXPECT_EQ(GlobalSize(table), 0u);
}

TEST_F(FormCacheTest, TheReadersMemoryFailureIsAMemoryStatus) {
  put("F.pmd", readBytes(definitionForms() / "plain.pmd"));
  MpFormCache* c = make(4);
  // Every allocation of the reader fails: its blocks come from GlobalAlloc
  // after the engine's own binding block.
  PMedDef* m = pmed_NewDef();
  PMedLoadWork* w = nullptr;
  ASSERT_NE(pmed_NewWork(&w), nullptr);
  w->lastError = &c->lastError;
  w->lastDetail = &c->lastDetail;
  c->load.status = &s_;
  ZunTestFailCalls("GlobalAlloc", 2, 1000, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(PMedFcRead(m, w, "C:\\forms\\F.pmd", &c->load), -1);
  ZunTestClearFailures();
  EXPECT_EQ(c->lastError, -1);
  EXPECT_EQ(c->lastDetail, -4);
  EXPECT_EQ(m->reader, nullptr);  // unloaded, nothing kept
  pmed_FreeWork(w);
  pmed_Release(m, 0);
  // Through the load control, with nothing to evict: "23".
  ZunTestFailCalls("GlobalAlloc", 2, 1000, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(mpccm100_mcntl(&s_, o_.get(), "F"), -1);
  ZunTestClearFailures();
  EXPECT_EQ(c->lastError, -1);
  EXPECT_EQ(s_.status, MpStatusWord('2', '3', 0x50, 0));
}

// ---- the load control and the form change ---------------------------------------------------

TEST_F(FormCacheTest, AFormLongerThanTheRecordIsNotKept) {
  put("F.pmd", streamForm(60));  // data length 61
  MpFormCache* c = make(4);
  o_->recordLength = 60;
  EXPECT_EQ(mpccm100_mcntl(&s_, o_.get(), "F"), -1);
  EXPECT_EQ(s_.status, 0x30503038u);
  EXPECT_EQ(c->inUse.head, nullptr);
  EXPECT_EQ(o_->media, nullptr);
  mpccm_StatusInit(&s_);
  o_->recordLength = 61;
  EXPECT_EQ(mpccm100_mcntl(&s_, o_.get(), "F"), 0);
  ASSERT_NE(o_->media, nullptr);
  EXPECT_EQ(o_->media->constants.dataLength, 61);
  EXPECT_EQ(o_->pageHasContent, 1);
}

TEST_F(FormCacheTest, AFormChangeSetsTheCurrentForm) {
  put("A.pmd", streamForm(60));
  put("B.pmd", streamForm(30));
  make(4);
  std::memset(&device_, 0, sizeof device_);
  o_->pageEnded = 1;
  EXPECT_EQ(mpccm203_mdchg(&s_, o_.get(), "A"), 0);
  EXPECT_EQ(lines(o_->media), 60);
  EXPECT_STREQ(o_->currentFormName, "A");
  EXPECT_EQ(mpccm203_mdchg(&s_, o_.get(), "A"), 1);
  EXPECT_EQ(mpccm203_mdchg(&s_, o_.get(), "B"), 0);
  EXPECT_EQ(lines(o_->media), 30);
  // A failed change leaves no current form.
  EXPECT_EQ(mpccm203_mdchg(&s_, o_.get(), "MISSING"), -1);
  EXPECT_EQ(o_->media, nullptr);
  EXPECT_STREQ(o_->currentFormName, "");
  // A name of NULs names no form: "22".
  mpccm_StatusInit(&s_);
  EXPECT_EQ(mpccm203_mdchg(&s_, o_.get(), ""), -1);
  EXPECT_EQ(s_.status, 0x30503232u);
}

// With the file collection on (which also keeps log write errors), a form
// file that cannot be copied into the collection fails the change by the
// error's class.
TEST_F(FormCacheTest, AFailedCopyIntoTheCollectionFailsTheChange) {
  put("A.pmd", streamForm(60));
  put("B.pmd", streamForm(30));
  fs::create_directories(driveC() / "logtmp");
  SetEnvironmentVariableA("DOLMTMP", "C:\\logtmp");
  DWORD errorWord = 0;
  void* log = mpclg_Open(&errorWord);
  ASSERT_NE(log, nullptr);
  mpclg_Link(log, module_);
  mpLogSetFlags(log, 0x20000000u);
  o_->log = s_.log = log;
  make(1);  // every change reads its file again
  o_->pageEnded = 1;
  ASSERT_EQ(mpccm203_mdchg(&s_, o_.get(), "A"), 0);  // the collection folder is made
  struct Case {
    DWORD error;
    DWORD status;
  };
  const Case cases[] = {
      {ERROR_DISK_FULL, 0x00503230}, {ERROR_NOT_ENOUGH_MEMORY, 0x00513231}, {ERROR_ACCESS_DENIED, 0x00503138}};
  const char* forms[] = {"B", "A", "B"};
  for (int i = 0; i < 3; ++i) {
    mpccm_StatusInit(&s_);
    s_.module = module_;
    s_.log = log;
    mpclg_LogErrInit(log);
    // Loading a form writes nothing: the first write is the copy's.
    ZunTestFailCall("WriteFile", 1, cases[i].error);
    EXPECT_EQ(mpccm203_mdchg(&s_, o_.get(), forms[i]), -1) << i;
    ZunTestClearFailures();
    EXPECT_EQ(s_.status, cases[i].status) << i << std::hex << " 0x" << s_.status;
    EXPECT_EQ(s_.detail, LONG(cases[i].error)) << i;
  }
  mpclg_RemoveCollection(log, module_);
  mpclg_Close(log);
  o_->log = nullptr;
  SetEnvironmentVariableA("DOLMTMP", nullptr);
}

TEST_F(FormCacheTest, AFormEvictedByPMedChangeIsLoadedAgainByTheNextChange) {
  put("A.pmd", streamForm(60));
  put("B.pmd", streamForm(30));
  MpFormCache* c = make(1);
  o_->pageEnded = 1;
  ASSERT_EQ(mpccm203_mdchg(&s_, o_.get(), "A"), 0);
  ASSERT_NE(PMedChange(c, "B"), nullptr);  // the output's form goes
  EXPECT_EQ(o_->media, nullptr);
  EXPECT_EQ(mpccm203_mdchg(&s_, o_.get(), "A"), 0);
  EXPECT_EQ(lines(o_->media), 60);
}

TEST_F(FormCacheTest, PMedChangeAnswersTheFormOrKeepsTheLoadError) {
  put("A.pmd", streamForm(60));
  MpFormCache* c = make(4);
  PMedDef* a = PMedChange(c, "A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(lines(a), 60);
  EXPECT_EQ(PMedChange(c, "A"), a);
  EXPECT_EQ(c->optionFlags & PMED_CHECK_EDITION, 0);
  EXPECT_EQ(PMedChange(c, "MISSING"), nullptr);
  EXPECT_EQ(c->lastError, -6);
  EXPECT_EQ(c->current, nullptr);
}

}  // namespace
