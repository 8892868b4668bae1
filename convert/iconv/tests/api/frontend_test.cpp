// The front end through its exports, loaded by name with fake table
// libraries: opening by every name, conversion split at every byte, reset
// sequences, errors, closing, extension blocks, user tables, installation
// tables and the master control.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core_codesets.h"
#include "core_user_tables.h"
#include "joq.h"
#include "registry_keeper.h"
#include "w32base/w32base.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::string;

// Filled once by api() and shared by the tests of the fixture. The module handle is not freed
// there, so the front end stays loaded from the first use to the end of the run.
struct Api {
  HMODULE module = nullptr;
  joq_iconv_open_fn open = nullptr;
  joq_iconv_fn conv = nullptr;
  joq_iconv_close_fn close = nullptr;
  joq_iconv_ext_fn ext = nullptr;
  joq_iconv_error_fn error = nullptr;
  LONG (*drctl)(joqstate*, const char*, const char*, LONG, LONG) = nullptr;
};

template <class F>
F bind(HMODULE m, const char* name) {
  // The step through a plain void (*)() is there because compilers can warn about a direct cast
  // between unrelated function types. F must match the export's real signature, as nothing checks
  // it here.
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(m, name)));
}

fs::path home() { return std::getenv("ZUN_HOME"); }

// An installation table that replaces a built-in one, and one that is refused.
void installTables() {
  const fs::path folder = home() / "convert" / "tables";
  fs::create_directories(folder);
  // Bytes from 0x80 up give 0x5F and ASCII gives itself, except that '@' (0x40) gives 'A'. That
  // one odd entry lets a test tell this table from the built-in one.
  std::string map(256, '\x5F');
  for (int b = 0; b < 0x80; ++b) map[b] = static_cast<char>(b);
  map[0x40] = 'A';
  std::ofstream(folder / "A646DE28859.tbl", std::ios::binary) << map;
  // The value 1 is a valid class, so only the length of 100 bytes can get this file refused.
  std::ofstream(folder / "M_646.tbl", std::ios::binary) << std::string(100, '\1');
}

// The initialiser runs once, on the first call. The table files and the module path are put in
// place before LoadLibraryA, so that the front end finds them whenever it looks.
Api& api() {
  static Api a = [] {
    installTables();
    setenv("ZUN_MODULE_PATH", JOQ_FAKE_TABLE_DIR, 1);
    Api x;
    x.module = LoadLibraryA("Q9TVICNV");
    x.open = bind<joq_iconv_open_fn>(x.module, "iconv_open");
    x.conv = bind<joq_iconv_fn>(x.module, "iconv");
    x.close = bind<joq_iconv_close_fn>(x.module, "iconv_close");
    x.ext = bind<joq_iconv_ext_fn>(x.module, "iconv_ext");
    x.error = bind<joq_iconv_error_fn>(x.module, "iconv_error");
    x.drctl = bind<decltype(x.drctl)>(x.module, "joqdrctl");
    return x;
  }();
  return a;
}

// The result of one iconv call.
struct Step {
  LONG result;
  Bytes out;
  DWORD inLeft;
};

// The buffer has one byte more than room, so data() points at real storage even when room is 0;
// the call is told of room bytes only. The output length comes from how far the call moved op, and
// inLeft is the input it did not consume.
Step convert(joqdesc cd, const Bytes& in, DWORD room) {
  std::vector<BYTE> out(room + 1);
  const BYTE* ip = reinterpret_cast<const BYTE*>(in.data());
  DWORD il = static_cast<DWORD>(in.size());
  BYTE* op = out.data();
  DWORD ol = room;
  const LONG r = api().conv(cd, &ip, &il, &op, &ol);
  return {r, Bytes(reinterpret_cast<char*>(out.data()), static_cast<std::size_t>(op - out.data())), il};
}

// Null input pointers ask for the sequence that brings the output back to its initial state. There
// is no input, so inLeft is simply 0.
Step finish(joqdesc cd, DWORD room) {
  std::vector<BYTE> out(room + 1);
  BYTE* op = out.data();
  DWORD ol = room;
  const LONG r = api().conv(cd, nullptr, nullptr, &op, &ol);
  return {r, Bytes(reinterpret_cast<char*>(out.data()), static_cast<std::size_t>(op - out.data())), 0};
}

// The descriptor is a global memory handle, and the state behind it can be read through this
// pointer until the matching unlock.
joqstate* lock(joqdesc cd) { return static_cast<joqstate*>(GlobalLock(static_cast<HGLOBAL>(cd))); }
void unlock(joqdesc cd) { GlobalUnlock(static_cast<HGLOBAL>(cd)); }

// The outside converter's answer.
Bytes outsideIconv(const char* from, const char* to, const Bytes& in) {
  // Both files have fixed names under ZUN_HOME and are overwritten by each call, so two calls must
  // not run at the same time.
  const fs::path src = home() / "iconv-in", dst = home() / "iconv-out";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the command reads it.
  std::ofstream(src, std::ios::binary) << in;
  const std::string cmd = std::string("iconv -f ") + from + " -t " + to + " " + src.string() + " > " + dst.string();
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream f(dst, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

// 12 bytes in EUC but 10 in Shift JIS, because each half-width kana takes two bytes (0x8E and the
// kana) in the first and one in the second.
const Bytes kEucText = "A\xB4\xC1\xBB\xFA\x8E\xB6\x8E\xC5z\xA4\xA2";  // A, two kanji, two kana, z, a hiragana

class FrontEnd : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests may call through the
  // pointers of api() without checking the module again.
  void SetUp() override { ASSERT_NE(api().module, nullptr); }
  // The settings a test writes go when it ends.
  zun_test::RegistryKeeper registry_;
};

// For each name, the core functions predict which partner has a table library, and the first such
// partner is opened through the export. One successful open is enough for a name.
TEST_F(FrontEnd, OpensByEveryNameAndAlias) {
  const char* partners[] = {"SJIS", "UJIS", "ASCII", "8859", "646", "VUDAUGASCII", "UCS2", "SJISMS", "UCS2LE"};
  // These are the values the settings have when the registry holds nothing, so that resolveName
  // gives the same codes here as it does inside the front end.
  joqsettings none{};
  none.euctype = none.sjistype = -1;
  none.eucjp = 1;
  for (const joqcore::NameRow& row : joqcore::nameTable()) {
    std::string family;
    const BYTE from = joqcore::resolveName(row.name, 0, 0, none, &family);
    bool opened = false;
    for (const char* partner : partners) {
      std::string f2;
      const BYTE to = joqcore::resolveName(partner, 0, 0, none, &f2);
      if (joqcore::pairLibrary(from, to) == "00" || (from == JOQ_UJIS && to == JOQ_SJISMS)) continue;
      // The target comes first and the source second, as in the standard iconv_open.
      joqdesc cd = api().open(partner, row.name);
      ASSERT_NE(cd, JOQ_NO_DESC) << row.name << " to " << partner;
      EXPECT_EQ(api().close(cd), 0);
      opened = true;
      break;
    }
    // A name of the user code set may go without an open; any other name must have found a
    // partner.
    EXPECT_TRUE(opened || from == JOQ_USER) << row.name;
  }
}

// The front end loaded, used and freed twice, as a display session's open
// and close do: it leaves nothing allocated behind (the leak check of the
// sanitizer build judges at exit). Runs without the shared binding, which
// keeps the module loaded.
TEST(FrontEndModule, LoadedUsedAndFreedLeavesNothingBehind) {
  setenv("ZUN_MODULE_PATH", JOQ_FAKE_TABLE_DIR, 1);
  // The second round shows that the module can be loaded again after it was freed, not just that
  // one cycle works.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    HMODULE module = LoadLibraryA("Q9TVICNV");
    ASSERT_NE(module, nullptr);
    const auto open = bind<joq_iconv_open_fn>(module, "iconv_open");
    const auto close = bind<joq_iconv_close_fn>(module, "iconv_close");
    joqdesc cd = open("UJIS", "SJIS");
    ASSERT_NE(cd, JOQ_NO_DESC);
    EXPECT_EQ(close(cd), 0);
    EXPECT_TRUE(FreeLibrary(module));
  }
}

// Every table library now exports all its routines, so an open refused for
// a missing routine cannot be shown with the built libraries.
TEST_F(FrontEnd, RefusedOpensLeaveNothingMapped) {
  EXPECT_EQ(api().open("SJISMS", "SJIS"), JOQ_NO_DESC);    // pair "00"
  EXPECT_EQ(api().open("SJIS", "UTF-8"), JOQ_NO_DESC);     // not a code set
  EXPECT_EQ(api().open("USER", "JISKANA7"), JOQ_NO_DESC);  // refused by the binding
  // Of the three refusals only USER from JISKANA7 belongs to a pair that has a library, number 66.
  // So this is the library that could have stayed loaded when the binding said no.
  EXPECT_EQ(GetModuleHandleA("J9MR66IC"), nullptr);
}

TEST_F(FrontEnd, OpenComputesTheUserArea) {
  joqdesc cd = api().open("SJIS", "UJIS");
  ASSERT_NE(cd, JOQ_NO_DESC);
  joqstate* st = lock(cd);
  // 0xE5 to 0xF8 is 20 rows of 94 characters, 1880 in all. They fill the ten Shift JIS lead bytes
  // 0xF0 to 0xF9, which hold 188 each and are the bounds of the opposite direction below.
  EXPECT_EQ(st->udarea->udlimits->firstlead, 0xE5);
  EXPECT_EQ(st->udarea->udlimits->lastlead, 0xF8);
  EXPECT_STREQ(st->dllblock->family, "ujsj");
  EXPECT_EQ(st->substbyte, 0x5F);
  unlock(cd);
  api().close(cd);
  cd = api().open("UJIS", "SJIS");
  st = lock(cd);
  EXPECT_EQ(st->udarea->udlimits->firstlead, 0xF0);
  EXPECT_EQ(st->udarea->udlimits->lastlead, 0xF9);
  unlock(cd);
  api().close(cd);
}

// Every split is compared with the same expected text, and one descriptor serves them all. A call
// that left a stray byte or state behind would therefore spoil the next round.
TEST_F(FrontEnd, ConversionSplitAtEveryInputAndOutputPosition) {
  const Bytes expected = outsideIconv("EUC-JP", "SHIFT_JIS", kEucText);
  joqdesc cd = api().open("SJIS", "UJIS");
  ASSERT_NE(cd, JOQ_NO_DESC);
  EXPECT_EQ(convert(cd, kEucText, 64).out, expected);
  for (std::size_t k = 1; k < kEucText.size(); ++k) {
    Step a = convert(cd, kEucText.substr(0, k), 64);
    Bytes rest = kEucText.substr(k);
    if (a.result == -1) {
      ASSERT_EQ(api().error(cd), JOQ_EINVAL) << k;
      // With k = 2 the first call sees 'A' and 0xB4, converts the 'A' and leaves 1 byte. The
      // second call then starts at 2 - 1 = 1, on the 0xB4 again.
      rest = kEucText.substr(k - a.inLeft);  // the incomplete character goes again
    }
    const Step b = convert(cd, rest, 64);
    EXPECT_EQ(a.out + b.out, expected) << "split at " << k;
  }
  // Room starts at 2 because a two-byte character is not written in halves; with 1 byte the loop
  // could not get past the first kanji.
  for (DWORD room = 2; room < expected.size(); ++room) {
    Bytes in = kEucText, out;
    // The guard ends the loop if a call makes no progress. The comparison after it then fails
    // instead of the test hanging.
    for (int guard = 0; guard < 32 && !in.empty(); ++guard) {
      const Step s = convert(cd, in, room);
      out += s.out;
      if (s.result == -1) {
        ASSERT_EQ(api().error(cd), JOQ_E2BIG);
      }
      in = in.substr(in.size() - s.inLeft);
    }
    EXPECT_EQ(out, expected) << "room " << room;
  }
  api().close(cd);
}

TEST_F(FrontEnd, ResetSequences) {
  joqdesc cd = api().open("JISKANA7", "UJIS");
  ASSERT_NE(cd, JOQ_NO_DESC);
  // The kana 0xB6 goes out as 0x36, its low seven bits, after the shift-out byte 0x0E. The output
  // is now in the shifted state that the next calls must end.
  EXPECT_EQ(convert(cd, "\x8E\xB6", 16).out, "\x0E\x36");
  // The reset needs one byte, the shift-in 0x0F. With no room it must fail and keep the shifted
  // state, or the retry with room 1 would have nothing to write.
  Step r = finish(cd, 0);
  EXPECT_EQ(r.result, -1);
  EXPECT_EQ(api().error(cd), JOQ_E2BIG);
  r = finish(cd, 1);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.out, "\x0F");
  EXPECT_EQ(finish(cd, 8).out, "");  // back in the initial state
  // Kanji at the end: the outside converter reads the whole text.
  const Bytes text = "A\xB4\xC1\xBB\xFA";
  const Bytes jis = convert(cd, text, 32).out + finish(cd, 8).out;
  EXPECT_EQ(outsideIconv("ISO-2022-JP", "EUC-JP", jis), text);
  api().close(cd);

  cd = api().open("JISKANA8", "UJIS");
  EXPECT_EQ(convert(cd, "A", 8).out, "A");
  EXPECT_EQ(finish(cd, 8).out, "");
  // The output is not looked at. The call only puts the descriptor into the kanji state, so that
  // the reset has an escape sequence to write.
  convert(cd, "\xB4\xC1", 8);
  EXPECT_EQ(finish(cd, 8).out, "\x1B(J");
  api().close(cd);

  cd = api().open("VUDAUGKANA", "SJIS");
  ASSERT_NE(cd, JOQ_NO_DESC);
  // 0x28 opens the double-byte run and the 0x29 of the reset closes it. The second reset writes
  // nothing, because the first one already restored the initial state.
  EXPECT_EQ(convert(cd, "\x88\x9F", 8).out, "\x28\xB0\xA1");
  EXPECT_EQ(finish(cd, 8).out, "\x29");
  EXPECT_EQ(finish(cd, 8).out, "");
  api().close(cd);
}

// One descriptor goes through three failures in a row: 0x80, which starts no EUC character, a lead
// byte at the end of the input, and a two-byte result with room for one. Each time the error
// export must report the latest failure.
TEST_F(FrontEnd, ErrorAfterEachFailureKind) {
  joqdesc cd = api().open("SJIS", "UJIS");
  EXPECT_EQ(convert(cd, "A\x80", 8).result, -1);
  EXPECT_EQ(api().error(cd), JOQ_EILSEQ);
  EXPECT_EQ(convert(cd, "A\xB4", 8).result, -1);
  EXPECT_EQ(api().error(cd), JOQ_EINVAL);
  EXPECT_EQ(convert(cd, "\xB4\xC1", 1).result, -1);
  EXPECT_EQ(api().error(cd), JOQ_E2BIG);
  api().close(cd);
  // This pair can be opened without a user table, but it cannot convert until an extension block
  // supplies one. The input must stay unconsumed.
  cd = api().open("USER", "SJIS");
  ASSERT_NE(cd, JOQ_NO_DESC);
  const Step s = convert(cd, "A", 8);
  EXPECT_EQ(s.result, -1);
  EXPECT_EQ(s.inLeft, 1u);
  EXPECT_EQ(api().error(cd), JOQ_EFAULT);
  api().close(cd);
}

TEST_F(FrontEnd, ClosedAndForeignDescriptorsAnswerMinusOne) {
  joqdesc cd = api().open("SJIS", "UJIS");
  ASSERT_NE(GetModuleHandleA("J9MR23IC"), nullptr);
  EXPECT_EQ(api().close(cd), 0);
  // The library goes away only when its last user does. A descriptor of this pair left open by an
  // earlier test would make this line fail.
  EXPECT_EQ(GetModuleHandleA("J9MR23IC"), nullptr);
  EXPECT_EQ(api().close(cd), -1);
  EXPECT_EQ(api().error(cd), -1);
  EXPECT_EQ(convert(cd, "A", 8).result, -1);
  // A valid handle to zeroed memory that is not a descriptor. The exports must turn it down by its
  // contents, since the handle itself can be locked.
  HGLOBAL block = GlobalAlloc(GHND, 64);
  EXPECT_EQ(api().ext(cd, block), -1);
  EXPECT_EQ(api().error(block), -1);
  EXPECT_EQ(api().close(block), -1);
  GlobalFree(block);
}

// ---- extension blocks --------------------------------------------------------------

struct ExtBlock {
  HGLOBAL handle = GlobalAlloc(GHND, sizeof(joqext));
  // Each use of the arrow locks the block once more and does not unlock it, which keeps the
  // returned pointer valid for the rest of the expression.
  joqext* operator->() { return static_cast<joqext*>(GlobalLock(handle)); }
  ~ExtBlock() {
    // GlobalUnlock returns nonzero while locks remain, so the loop undoes all the locks taken
    // through the arrow before the block is freed.
    while (GlobalUnlock(handle)) {
    }
    GlobalFree(handle);
  }
};

// Copies the entries into a global block as an extension block's memdef expects. The caller frees
// the handle, and sets memcount itself.
HGLOBAL entries(std::initializer_list<joqudent> list) {
  HGLOBAL h = GlobalAlloc(GHND, list.size() * sizeof(joqudent));
  auto* p = static_cast<joqudent*>(GlobalLock(h));
  std::copy(list.begin(), list.end(), p);
  GlobalUnlock(h);
  return h;
}

TEST_F(FrontEnd, ExtensionBlockBindsTheExtendedRoutineAndOffsets) {
  joqdesc cd = api().open("SJIS", "UJIS");
  EXPECT_EQ(api().ext(cd, nullptr), -1);
  EXPECT_EQ(api().error(cd), JOQ_EBADF);
  ExtBlock zero;
  ASSERT_EQ(api().ext(cd, zero.handle), 0);
  joqstate* st = lock(cd);
  // The state keeps the caller's handle, so the block has to live until the descriptor is closed
  // or given another block.
  EXPECT_EQ(st->exthandle, zero.handle);
  EXPECT_EQ(st->routine, reinterpret_cast<joqroutine>(
                             reinterpret_cast<void (*)()>(GetProcAddress(st->dllblock->module, "joqeujsj"))));
  EXPECT_EQ(st->udarea->udlimits->firstlead, 0xE5);
  EXPECT_EQ(st->ext->vudres[0], nullptr);
  unlock(cd);
  ExtBlock offsets;
  // Offsets count from 1 for the caller and from 0 in the settings, so 3 and 5 are stored as 2 and
  // 4. The lead bytes move from 0xE5 to 0xDF, and the range shrinks from 20 rows to 16.
  offsets->eucoff = 3;
  offsets->sjisoff = 5;
  ASSERT_EQ(api().ext(cd, offsets.handle), 0);
  st = lock(cd);
  EXPECT_EQ(st->udarea->udlimits->firstlead, 0xDF);
  EXPECT_EQ(st->udarea->udlimits->lastlead, 0xEE);
  EXPECT_EQ(st->settings->eucoffset, 2);
  EXPECT_EQ(st->settings->sjisoffset, 4);
  unlock(cd);
  EXPECT_EQ(api().close(cd), 0);

  cd = api().open("VUDAUGKANA", "SJIS");
  ExtBlock vud;
  ASSERT_EQ(api().ext(cd, vud.handle), 0);
  HMODULE fe = api().module;
  // The block is also an output: the front end writes the handles of its own table resources into
  // it, which is why they are compared with a direct lookup in the same module.
  EXPECT_EQ(vud->vudres[0], LoadResource(fe, FindResourceExA(fe, RT_RCDATA, "VUDDVTBL", 0x411)));
  EXPECT_EQ(vud->vudres[1], LoadResource(fe, FindResourceExA(fe, RT_RCDATA, "EKANA2VUD", 0x411)));
  api().close(cd);

  // This pair opens normally but takes no extension block, not even a zeroed one.
  cd = api().open("UTF8", "SJISMS");
  ExtBlock none;
  EXPECT_EQ(api().ext(cd, none.handle), -1);
  EXPECT_EQ(api().error(cd), JOQ_EINVAL);
  api().close(cd);
}

TEST_F(FrontEnd, MemoryTablesAndTheirErrors) {
  joqdesc cd = api().open("SJIS", "UJIS");
  ExtBlock block;
  // The fields are filled in one at a time to show the order of the checks: first the format byte,
  // then whether entries are there at all.
  block->memmode = 1;
  EXPECT_EQ(api().ext(cd, block.handle), -1);
  EXPECT_EQ(api().error(cd), JOQ_ENOEXEC);  // format byte 0
  block->memfmt = 1;
  EXPECT_EQ(api().ext(cd, block.handle), -1);
  EXPECT_EQ(api().error(cd), JOQ_ENOUDT);  // no entries given
  HGLOBAL list = entries(
      {{3, {0xB2}, 3, {0xB2}}, {1, {0x41}, 1, {0x42}}, {3, {0xB1}, 3, {0xB1}}, {4, {0xF5, 0xA1}, 4, {0xF0, 0x40}}});
  block->memdef = list;
  block->memcount = 4;
  ASSERT_EQ(api().ext(cd, block.handle), 0);
  const joqudtbl* t = block->udtbl;
  ASSERT_NE(t, nullptr);
  // The entries were given in mixed order and are grouped by their first field: one of class 1,
  // two of class 3, one of class 4. Class 4 therefore starts at index 1 + 2 = 3.
  EXPECT_EQ(t->count[1], 1u);
  EXPECT_EQ(t->count[3], 2u);
  EXPECT_EQ(t->start[4], 3u);
  EXPECT_EQ(block->tblstate, 1);
  // The extended routine converts through the table.
  EXPECT_EQ(convert(cd, "A\xF5\xA1", 8).out, "B\xF0\x40");
  // A count larger than the block given is refused.
  block->memcount = 5;
  EXPECT_EQ(api().ext(cd, block.handle), -1);
  EXPECT_EQ(api().error(cd), JOQ_ENOEXEC);
  // The count has to be right again, so that the call gets as far as the allocation that is made
  // to fail.
  block->memcount = 4;
  ZunTestFailCall("GlobalAlloc", 1, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(api().ext(cd, block.handle), -1);
  EXPECT_EQ(api().error(cd), JOQ_ENOMEM);
  ZunTestClearFailures();
  EXPECT_EQ(api().close(cd), 0);
  // Closing frees the table that was built and clears the pointer in the caller's block. The entry
  // list stays the caller's and is freed afterwards.
  EXPECT_EQ(block->udtbl, nullptr);
  GlobalFree(list);
}

// Lets the core functions build a table in the test itself, outside the front end. Memory is
// zeroed by calloc.
class HeapMemory : public joqcore::Memory {
 public:
  void* allocate(std::size_t bytes) override { return std::calloc(1, bytes); }
  void release(void* block) override { std::free(block); }
};

TEST_F(FrontEnd, UserTableFilesMergeAndErrors) {
  // The file holds F5A1 -> F041 and F5A2 -> F042; memory holds F5A1 -> F040.
  HeapMemory heap;
  const joqudent fileEntries[] = {{4, {0xF5, 0xA1}, 4, {0xF0, 0x41}}, {4, {0xF5, 0xA2}, 4, {0xF0, 0x42}}};
  joqudtbl* t = nullptr;
  ASSERT_EQ(joqcore::buildFromEntries(heap, fileEntries, 2, &t), joqcore::kTableOk);
  joqcore::buildLeadIndexes(*t, false);
  // The image is a separate vector of bytes, so the table can be freed at once and the image used
  // again below for the damaged file.
  const std::vector<std::uint8_t> image = joqcore::writeTableFile(*t);
  joqcore::freeTable(heap, t);
  const std::string path = (home() / "user.tbl").string();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());

  joqdesc cd = api().open("SJIS", "UJIS");
  ExtBlock block;
  block->filemode = 2;
  EXPECT_EQ(api().ext(cd, block.handle), -1);
  EXPECT_EQ(api().error(cd), JOQ_ENOUDT);
  block->filemode = 1;
  const std::string missing = (home() / "none.tbl").string();
  // The block holds a bare pointer into the string, so the string must outlive each call that
  // reads the name.
  block->filename = missing.c_str();
  EXPECT_EQ(api().ext(cd, block.handle), -1);
  EXPECT_EQ(api().error(cd), JOQ_ENOENT);
  block->filename = path.c_str();
  ASSERT_EQ(api().ext(cd, block.handle), 0);
  EXPECT_EQ(convert(cd, "\xF5\xA1\xF5\xA2", 8).out, "\xF0\x41\xF0\x42");
  HGLOBAL list = entries({{4, {0xF5, 0xA1}, 4, {0xF0, 0x40}}});
  block->memdef = list;
  block->memcount = 1;
  block->memfmt = 1;
  block->memmode = 1;
  // Now both sources are in use and are merged into one table. F5A1 is in both and follows the
  // priority; F5A2 is only in the file and keeps its F042 either way.
  block->filemode = 2;
  ASSERT_EQ(api().ext(cd, block.handle), 0);
  EXPECT_EQ(block->tblstate, 3);
  EXPECT_EQ(convert(cd, "\xF5\xA1\xF5\xA2", 8).out, "\xF0\x40\xF0\x42");  // memory wins
  block->dupprio = 2;                                                     // rebuilt with the other priority
  ASSERT_EQ(api().ext(cd, block.handle), 0);
  EXPECT_EQ(convert(cd, "\xF5\xA1", 8).out, "\xF0\x41");  // the file wins
  // A file with format byte 2.
  std::vector<std::uint8_t> bad = image;
  bad[0] = 2;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bad.data()), bad.size());
  // The name has not changed, only the contents of the file, so the error also shows that the file
  // is read again.
  block->filemode = 1;
  EXPECT_EQ(api().ext(cd, block.handle), -1);
  EXPECT_EQ(api().error(cd), JOQ_ENOEXEC);
  api().close(cd);
  GlobalFree(list);
}

TEST_F(FrontEnd, UserCodePairsNeedUserCharacters) {
  joqdesc cd = api().open("USER", "SJIS");
  ExtBlock zero;
  // With a user code set on one side, a block without any user characters is an error. For UJIS to
  // SJIS the same zeroed block is accepted.
  EXPECT_EQ(api().ext(cd, zero.handle), -1);
  EXPECT_EQ(api().error(cd), JOQ_ENOUDT);
  api().close(cd);
  cd = api().open("USER", "SJIS");
  ExtBlock block;
  HGLOBAL list = entries({{4, {0xF0, 0x40}, 4, {0x41, 0x42}}});
  block->memdef = list;
  block->memcount = 1;
  block->memfmt = 1;
  block->memmode = 1;
  ASSERT_EQ(api().ext(cd, block.handle), 0);
  joqstate* st = lock(cd);
  EXPECT_EQ(st->width, 2);
  EXPECT_EQ(st->jisstate, 2);
  EXPECT_EQ(st->settings->outshift.flag, 1);
  EXPECT_EQ(st->settings->outshift.kanjiin, 0x28);
  unlock(cd);
  // The output is just the two bytes 0x41 0x42 of the entry, with no shift byte in front.
  EXPECT_EQ(convert(cd, "\xF0\x40", 8).out, "AB");
  api().close(cd);
  GlobalFree(list);
}

TEST_F(FrontEnd, InstallationTablesReplaceBuiltInOnes) {
  joqdesc cd = api().open("8859", "646DE");
  ASSERT_NE(cd, JOQ_NO_DESC);
  // '@' shows the changed entry. '[' stays '[' because the installed table maps it to itself,
  // where the German set has a letter with an umlaut.
  EXPECT_EQ(convert(cd, "@[", 8).out, "A[");  // the whole installed table, not the built-in one
  api().close(cd);
  cd = api().open("646", "8859");  // M_646's refused file left it built in
  // 0xE4 has no counterpart in the 646 set and becomes the substitute 0x5F, the underscore.
  EXPECT_EQ(convert(cd, "a\xE4", 8).out, "a_");
  api().close(cd);
}

// ---- master control ------------------------------------------------------------------

void setProductFolder(const std::string& folder) {
  HKEY k = nullptr;
  ASSERT_EQ(
      RegCreateKeyExA(HKEY_LOCAL_MACHINE, joqcore::kProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
      ERROR_SUCCESS);
  // The size counts the terminating zero, as REG_SZ data should. An ASSERT above ends only this
  // helper and not the test that called it.
  RegSetValueExA(k, "insdir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                 static_cast<DWORD>(folder.size() + 1));
  RegCloseKey(k);
}

TEST_F(FrontEnd, MasterControlBindsTheProductLibrary) {
  const fs::path product = home() / "product";
  fs::create_directories(product / "DATA");
  fs::copy_file(fs::path(JOQ_FAKE_TABLE_DIR) / ".." / "iconv_product" / "J9RN23IC.so", product / "J9RN23IC.so",
                fs::copy_options::overwrite_existing);
  std::string master(joqcore::kMasterBytes, '\0');
  master.replace(0, 8, "ARMASTER");
  master.replace(14, 5, "UCHAR");
  master[222] = 1;
  // The two code set records start 26 bytes apart, at 224 and 250, and have the same shape: a
  // number, the code two bytes further on, and the name six bytes further on. The numbers 81 and
  // 82 return in the UCHAR file below.
  master[224] = 81, master[226] = 0x21;
  master.replace(230, 4, "UJIS");
  master[250] = 82, master[252] = 0x22;
  master.replace(256, 4, "SJIS");
  master[3366 + 8] = 1;  // UDEFCTL "USE" by default
  std::ofstream(product / "DATA" / "MASTER", std::ios::binary) << master;
  std::string uchar(joqcore::kUserCharHeader, '\0');
  const char magic[] = "\xC1\xD9\xE4\xE2\xD9\xE3\xC2\xD3";
  uchar.replace(0, 8, magic, 8);
  // The header length is stored as a 16-bit number with the high byte first. The character pairs
  // follow directly after the header.
  uchar[8] = static_cast<char>(joqcore::kUserCharHeader >> 8), uchar[9] = static_cast<char>(joqcore::kUserCharHeader);
  uchar[11] = 1, uchar[141] = 2;
  uchar[145] = 81, uchar[147] = 9, uchar[149] = 2;
  uchar[193] = 82, uchar[195] = 9, uchar[197] = 2;
  uchar += "\xF5\xA1\xF0\x99";
  std::ofstream(product / "UCHAR", std::ios::binary) << uchar;

  joqdesc cd = api().open("SJIS", "UJIS");
  joqstate* st = lock(cd);
  EXPECT_EQ(api().drctl(st, "SJIS", "UJIS", -1, -1), 1);  // no product key: no master here
  // The value is put under the keeper's care before it is written, so that it is gone again for
  // the tests that follow.
  registry_.keep(joqcore::kProductKey, "insdir");
  setProductFolder(product.string());
  EXPECT_EQ(api().drctl(st, "SJIS", "UJIS", -1, -1), 0);
  EXPECT_EQ(st->udarea->masterctl, 1);
  ASSERT_NE(st->udarea->systbl, nullptr);
  EXPECT_EQ(st->udarea->systbl->count[4], 1u);
  unlock(cd);
  // F099 can only come from the one pair in the UCHAR file, so the conversion went through the
  // system table.
  EXPECT_EQ(convert(cd, "\xF5\xA1", 8).out, "\xF0\x99");
  EXPECT_EQ(api().close(cd), 0);
  EXPECT_EQ(GetModuleHandleA("J9RN23IC"), nullptr);
}

}  // namespace

namespace {

// Creates the key when it is missing and opens it otherwise. Callers hand the value to the
// registry keeper first.
void setMachineValue(const char* key, const char* name, const char* value) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), static_cast<DWORD>(strlen(value) + 1));
  RegCloseKey(k);
}

TEST_F(FrontEnd, RegistrySettingsChooseVariantsAndOffsets) {
  registry_.keep(joqcore::kConvertTypeKey, "S-JISTYPE");
  registry_.keep(joqcore::kConvertTypeKey, "UDEFCTL");
  registry_.keep(joqcore::kOffsetKey, "S-EUCOFFSET");
  setMachineValue(joqcore::kConvertTypeKey, "S-JISTYPE", "SJISMS");
  setMachineValue(joqcore::kConvertTypeKey, "UDEFCTL", "use");
  setMachineValue(joqcore::kOffsetKey, "S-EUCOFFSET", "1");
  // The settings have to be written before this open. The name "sjis" then stands for SJISMS, and
  // the offset text "1" is stored as 0, as offsets are kept counting from 0.
  joqdesc cd = api().open("UJIS", "sjis");
  ASSERT_NE(cd, JOQ_NO_DESC);
  joqstate* st = lock(cd);
  EXPECT_EQ(st->fromcode, JOQ_SJISMS);
  EXPECT_STREQ(st->dllblock->family, "msuj");
  EXPECT_EQ(st->udarea->udefctl, JOQ_UDEF_USE);
  EXPECT_EQ(st->settings->eucoffset, 0);
  EXPECT_EQ(st->settings->sjistype, 2);
  unlock(cd);
  api().close(cd);
}

}  // namespace
