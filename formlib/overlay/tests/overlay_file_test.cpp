// Overlay files made by the fixture generator (tests/gen/make_overlay.py),
// read back with foreaddata.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "q9tvovl1/overlay_records.h"

namespace fs = std::filesystem;

namespace {

// Runs a generator script that writes overlay files into a scratch folder, reads them back with
// foreaddata and compares the outcome with the values the script listed. generate supplies the
// folder and the expected rows, read wraps one foreaddata call and returns its outputs, and the
// tests build on those two. The folder hangs off ZUN_HOME, which must be set because std::getenv's
// result goes straight into a path.
struct Expected {
  std::string name;
  int kind, textCode, dataKind, readSize, drawing;
};

// Runs the generator into a folder of the test's home; the expected values.
std::vector<Expected> generate(fs::path* folder) {
  *folder = fs::path(std::getenv("ZUN_HOME")) / "overlays";
  const std::string command =
      std::string("/usr/bin/python3 ") + ZUN_TEST_SOURCE_DIR + "/tests/gen/make_overlay.py " + folder->string();
  // ASSERT_EQ needs a void function, so a failing script is recorded here and the run goes on.
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::vector<Expected> out;
  std::ifstream in(*folder / "expect.txt");
  Expected e;
  while (in >> e.name >> e.kind >> e.textCode >> e.dataKind >> e.readSize >> e.drawing) out.push_back(e);
  return out;
}

struct Read {
  int rc = 0, readSize = 0;
  char kind = 0;
  SHORT textCode = 0, dataKind = 0;
  std::vector<BYTE> buffer;
};

// capacity is a by-value copy because foreaddata takes its address; the buffer has exactly that
// size, so small values exercise the short-buffer results.
Read read(const fs::path& file, int wanted, int capacity = 8192, int mode = FCS_MODE_READ) {
  Read r;
  r.buffer.assign(static_cast<std::size_t>(capacity), 0);
  UraHandle handle = 0;
  r.rc = foreaddata(mode, wanted, file.string().c_str(), r.buffer.data(), &capacity, &r.readSize, &r.kind, &r.textCode,
                    &r.dataKind, &handle, nullptr);
  // On success this mode leaves the file open, so the handle has to be closed here.
  if (mode == FCS_MODE_READWRITE && r.rc == 0) {
    INT err = 0;
    EXPECT_EQ(fcsclose(handle, &err), 0);
  }
  return r;
}

TEST(OverlayFile, GeneratedOverlaysReadIntoTheBuffer) {
  fs::path folder;
  const std::vector<Expected> expected = generate(&folder);
  ASSERT_EQ(expected.size(), 5u);
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name);
    // Wanted 3 takes either kind; 1 or 2 alone refuses the other kind with -2.
    const Read r = read(folder / e.name, 3);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.kind, e.kind);
    EXPECT_EQ(r.readSize, e.readSize);
    if (e.kind == 1) {
      EXPECT_EQ(r.textCode, e.textCode);
      EXPECT_EQ(r.dataKind, e.dataKind);
      EXPECT_EQ(r.buffer[260], 12);  // the block length rewritten to its header
    }
    // The stream's drawing records walk to the end record.
    const int start = e.kind == 1 ? 384 : 260;
    const BYTE* s = r.buffer.data() + start;
    int at = 0, drawing = 0, kind = 0;
    // Only kind 1 has a fixed part to pass. The group at 776 has its big-endian length at 778: a
    // length of 100 puts at on 776 + 100 + 48 = 924.
    if (e.kind == 1) {
      // Skip the fixed part to the records: find the header group's end.
      at = 776 + (s[778] << 8 | s[779]) + 8 + 36 + 4;
      for (int k = 0; k < 3; ++k) {
        SHORT cls = 0;
        int len = 0;
        ASSERT_EQ(foreadclassid(s + at, r.readSize - start - at, &cls, &len), 0);
        at += len;
      }
    }
    // foreadkindget looks ahead without moving, so each turn steps over one record by its length.
    // A negative result ends the loop too, hence the check of kind after it.
    while ((kind = foreadkindget(s + at, r.readSize - start - at)) > 0) {
      ++drawing;
      SHORT cls = 0;
      int len = 0;
      ASSERT_EQ(foreadclassid(s + at, r.readSize - start - at, &cls, &len), 0);
      at += len;
    }
    EXPECT_EQ(kind, FO_KIND_END);
    EXPECT_EQ(drawing, e.drawing);
  }
  // The mainframe overlay's resolution and the kept handle of mode 18.
  const Read mainframe = read(folder / "ebcdic_p.ovl", 1, 8192, FCS_MODE_READWRITE);
  ASSERT_EQ(mainframe.rc, 0);
  EXPECT_EQ(pcom_foprint_getdpi(mainframe.buffer.data(), mainframe.dataKind), 240);
}

TEST(OverlayFile, WrongKindsShortBuffersAndDamage) {
  fs::path folder;
  generate(&folder);
  EXPECT_EQ(read(folder / "ascii_g.ovl", 1).rc, -2);
  EXPECT_EQ(read(folder / "ascii_p.ovl", 2).rc, -2);
  // 200 bytes cannot hold the 384 in front of the stream.
  EXPECT_EQ(read(folder / "ascii_p.ovl", 1, 200).rc, -4);
  EXPECT_EQ(read(folder / "ascii_p.ovl", 1, 1000).rc, -2);  // the stream cut by the buffer
  EXPECT_EQ(read(folder / "ascii_g.ovl", 2, 280).rc, -4);
  EXPECT_NE(read(folder / "missing.ovl", 3).rc, 0);
  // Damaged copies: the "+" byte, the flag bytes, the marker, a short file.
  std::ifstream in(folder / "ascii_p.ovl", std::ios::binary);
  const std::string good((std::istreambuf_iterator<char>(in)), {});
  struct Damage {
    std::size_t at;
    char value;
    int rc;
  } damages[] = {{384 + 2, 0, -2}, {384 + 788, 0, -2}, {384 + 552, 0x33, -2}};
  // Each round changes one byte of a fresh copy, so no result depends on an earlier damage.
  for (const Damage& d : damages) {
    std::string bad = good;
    bad[d.at] = d.value;
    std::ofstream(folder / "bad.ovl", std::ios::binary) << bad;
    EXPECT_EQ(read(folder / "bad.ovl", 3).rc, d.rc) << d.at;
  }
  std::ofstream(folder / "short.ovl", std::ios::binary) << good.substr(0, 300);
  EXPECT_EQ(read(folder / "short.ovl", 3).rc, -5);
}

TEST(OverlayFile, ReadSizeOfAFile) {
  const fs::path folder = fs::path(std::getenv("ZUN_HOME"));
  const struct {
    std::size_t bytes;
    int size;
  } cases[] = {{40000, 131072}, {200000, 229376}};
  // 229376 is 7 x 32768, the first such multiple above 200000. The small file gets 4 x 32768,
  // although 2 x 32768 would hold its 40000 bytes.
  for (const auto& c : cases) {
    const fs::path file = folder / ("size" + std::to_string(c.bytes));
    std::ofstream(file, std::ios::binary) << std::string(c.bytes, 'x');
    int size = 0;
    EXPECT_EQ(pcom_fogetreadsize(file.string().c_str(), &size, nullptr), 0);
    EXPECT_EQ(size, c.size);
  }
}

}  // namespace
