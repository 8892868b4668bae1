// The device command stream through the executor against a recording set of
// back-end command routines.
#include "device_commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The engine's sources run inside this program, without their module.
HINSTANCE mpModuleInstance() { return nullptr; }

namespace {

// Journal of the back-end calls in arrival order. The tests compare it whole, so a missing, extra
// or reordered call fails them.
std::vector<std::string> calls;
// One-shot switch: the next recorded call fails and clears it, so later calls succeed again.
int failNext = 0;

// The call is logged before the failure check, so a routine told to fail still appears in the
// journal. It sets the status itself, which lets a test see whether the executor keeps a routine's
// own status.
int record(MpStatusContext* s, const std::string& what) {
  calls.push_back(what);
  if (failNext) {
    failNext = 0;
    s->status = MpStatusWord('4', '4', 0x10, 0x30);
    return -1;
  }
  return 0;
}

// The lambdas capture nothing; they share only the namespace-scope journal. Beyond logging, just
// the two horizontal moves change the device head.
MpCommandRoutines recordingRoutines() {
  MpCommandRoutines r{};
  r.carriageReturn = [](MpStatusContext* s, DITBL*, MpDeviceHead* b) {
    b->currentX = b->originX;
    return record(s, "cr");
  };
  // The journal holds the value as the stream gave it, while the position gets the origin added:
  // 40 with an origin of 100 logs "hpa 40" and leaves currentX at 140.
  r.horizontalPosition = [](MpStatusContext* s, DITBL*, MpDeviceHead* b, LONG v) {
    b->currentX = v + b->originX;
    return record(s, "hpa " + std::to_string(v));
  };
  r.ruledLine = [](MpStatusContext* s, DITBL*, MpDeviceHead*, const BYTE* p) {
    return record(s, "rule colour " + std::to_string(p[1]));
  };
  r.box = [](MpStatusContext* s, DITBL*, MpDeviceHead*, const BYTE* p) {
    return record(s, "box colours " + std::to_string(p[17]) + " " + std::to_string(p[65]));
  };
  // The data is taken by its count and needs no terminating zero.
  r.barcodeData = [](MpStatusContext* s, DITBL*, MpDeviceHead*, const BYTE*, const BYTE* d, WORD n) {
    return record(s, "barcode " + std::string(reinterpret_cast<const char*>(d), n));
  };
  r.barcodeBars = [](MpStatusContext* s, DITBL*, MpDeviceHead*, const BYTE*, const BYTE* d, WORD n) {
    return record(s, "bars " + std::string(reinterpret_cast<const char*>(d), n));
  };
  r.postalCode = [](MpStatusContext* s, DITBL*, MpDeviceHead*, const BYTE* p) {
    return record(s, "postal " + std::to_string(p[1]));
  };
  r.idWrite = [](MpStatusContext* s, DITBL*, MpDeviceHead*, const BYTE*, const BYTE* d, WORD n) {
    return record(s, "id " + std::string(reinterpret_cast<const char*>(d), n));
  };
  // The result of record is dropped, so an armed failure would be used up here and the load would
  // still return a handle. The handle is the address of a static string, which outlives the call;
  // a second load overwrites it, and release has nothing to free.
  r.mediaLoad = [](MpStatusContext* s, DITBL*, MpDeviceHead*, LPCSTR file, int kind, int*, int) -> void* {
    record(s, "load " + std::to_string(kind));
    static std::string path;
    path = file;
    return &path;
  };
  r.mediaDraw = [](MpStatusContext* s, DITBL*, MpDeviceHead*, void*, const RECT* q, int kind) {
    return record(s, "draw " + std::to_string(kind) + " " + std::to_string(q->left) + "," + std::to_string(q->top) +
                         "," + std::to_string(q->right) + "," + std::to_string(q->bottom));
  };
  r.mediaRelease = [](MpStatusContext* s, DITBL*, MpDeviceHead*, void*) { record(s, "release"); };
  return r;
}

// Stream writers.
using Bytes = std::vector<BYTE>;
// Least significant byte first: 500 becomes F4 01 00 00. The cast to DWORD makes the shift work on
// an unsigned value, so negative numbers keep their bit pattern.
void putLong(Bytes& b, LONG v) {
  for (int i = 0; i < 4; ++i) b.push_back(BYTE(DWORD(v) >> (8 * i)));
}
// Seven bytes in all: ESC, the code, four value bytes and the closing DEL.
Bytes value(BYTE code, LONG v) {
  Bytes b{MP_ESC, code};
  putLong(b, v);
  b.push_back(MP_DEL);
  return b;
}
// Here DEL closes the length, not the data. The data follows it with no terminator of its own, so
// only the count tells where the next command starts.
Bytes data(BYTE code, const Bytes& d) {
  Bytes b{MP_ESC, code};
  putLong(b, LONG(d.size()));
  b.push_back(MP_DEL);
  b.insert(b.end(), d.begin(), d.end());
  return b;
}
// A block without a length in front. The caller must pass exactly the size that belongs to the
// code, because DEL is expected right behind it.
Bytes fixed(BYTE code, const Bytes& d) {
  Bytes b{MP_ESC, code};
  b.insert(b.end(), d.begin(), d.end());
  b.push_back(MP_DEL);
  return b;
}
// Header and data: the data length goes at `at` inside the header.
Bytes headed(BYTE code, size_t headerSize, size_t at, const std::string& d) {
  Bytes h(headerSize, 0);
  // Low byte first, and taken before the data is appended, so it counts the data alone. Two bytes
  // hold at most 65,535.
  h[at] = BYTE(d.size());
  h[at + 1] = BYTE(d.size() >> 8);
  h.insert(h.end(), d.begin(), d.end());
  return fixed(code, h);
}
// Joins commands into one stream. The left side is taken by value, so the operands stay usable for
// further streams.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Each test starts with an empty journal, one recording table registered for both the file and the
// printer back end, a file device with every capability, and an origin of 100,200. Tests change
// the capabilities, device kind or command info, run a stream, then check the journal, the print
// state or the status.
class Executor : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    failNext = 0;
    routines = recordingRoutines();
    // The table points into the fixture, and so does the registration below; TearDown takes both
    // registrations back before these members are destroyed.
    table.commands = &routines;
    MpSetBackend(MP_BACKEND_FILE, &table);
    MpSetBackend(MP_BACKEND_PRINTER, &table);
    device.printer = &printer;
    device.deviceKind = MP_DEVICE_FILE;
    status.status = MP_STATUS_OK;
    block->originX = 100;
    block->originY = 200;
    allCapabilities();
  }
  void TearDown() override {
    mpfwr_FreeCommandInfo(&device);
    MpSetBackend(MP_BACKEND_FILE, nullptr);
    MpSetBackend(MP_BACKEND_PRINTER, nullptr);
  }
  void allCapabilities() {
    printer.capabilities = 0xFFFFFFFFu;
    printer.doubleByteCaps = printer.singleByteCaps = 0xFF;
  }
  void noCapabilities() {
    printer.capabilities = 0;
    printer.doubleByteCaps = printer.singleByteCaps = 0;
  }
  int run(const Bytes& b) { return mpfwr000_write(&status, &device, block.get(), b.data(), DWORD(b.size())); }
  // Looks through block on each call, so it stays right after a test replaces the block. A stored
  // reference would not.
  MpPrintState& st() { return block->print; }
  // The reference is good only until mpfwr_FreeCommandInfo; call this again afterwards.
  MpCommandInfo& info() { return *mpfwr_CommandInfo(&device); }

  MpCommandRoutines routines{};
  MpBackendTable table{};
  PRINF printer{};
  DITBL device{};
  MpStatusContext status{};
  // Held by pointer so that a test can swap in a fresh head between cases.
  std::unique_ptr<MpDeviceHead> block = std::make_unique<MpDeviceHead>();
};

// One command and the field value it must leave under three conditions. The field is read through
// a function because some cases check a position in the head and not a member of the print state.
struct ValueCase {
  BYTE code;
  LONG value;
  std::function<LONG(const MpDeviceHead&)> field;
  LONG withCaps;     // live, every capability
  LONG withoutCaps;  // live, no capability
  LONG notLive;      // orientation 3 without the capability that allows it
};

TEST_F(Executor, EveryValueCommandSetsItsFieldAsCapabilitiesAndLivenessAllow) {
  // Takes a pointer to a member of any arithmetic type and widens what it reads to LONG, so that
  // fields of different widths fit one table.
  auto S = [](auto member) { return [member](const MpDeviceHead& b) { return LONG(b.print.*member); }; };
  // Some expected values are derived. Codes 18 and 21 divide 720,000 by the value and drop the
  // fraction: 1000 gives 720 and 1332 gives 540, but 666 gives 1081 without capabilities and 1080
  // with them. Code 5 turns 3 into bit 2, which is 4. Code 32 lands two bits higher, so 5 becomes
  // 20. Codes 73 and 89 move the high half of the byte down, 0x50 to 0x05. A 0 in the last column
  // is the untouched field of a new head.
  const std::vector<ValueCase> cases = {
      {4, 0x1234, S(&MpPrintState::auxiliaryMode), 0x34, 0x34, 0x34},
      {5, 3, S(&MpPrintState::decorationMarks), 4, 4, 4},
      {6, 5000, S(&MpPrintState::fieldWidth), 5000, 5000, 5000},
      {8, 2, S(&MpPrintState::textKind), 2, 2, 2},
      {9, 0x107, S(&MpPrintState::textCodeKind), 7, 7, 7},
      {10, 2, S(&MpPrintState::lineMarks), 2, 0, 0},
      {11, 3, S(&MpPrintState::colour), 3, 0, 0},
      {11, 47, S(&MpPrintState::colour), 47, 47, 0},
      {12, 1, S(&MpPrintState::sbStyle), 1, 3, 0},
      {12, 3, S(&MpPrintState::sbStyle), 3, 3, 3},
      {12, 9, S(&MpPrintState::sbStyle), 0, 0, 0},
      {13, 4, S(&MpPrintState::sbWeight), 4, 4, 0},
      {14, 1, S(&MpPrintState::dbStyle), 1, 2, 0},
      {15, 5, S(&MpPrintState::dbWeight), 5, 5, 0},
      {18, 666, S(&MpPrintState::sbPitch), 1080, 1081, 0},
      {18, 1332, S(&MpPrintState::sbPitch), 540, 540, 0},
      {19, 600, S(&MpPrintState::sbPitch), 600, 600, 0},
      {21, 666, S(&MpPrintState::dbPitch), 1080, 1081, 0},
      {21, 1000, S(&MpPrintState::dbPitch), 720, 720, 0},
      {22, 900, S(&MpPrintState::dbPitch), 900, 900, 0},
      {24, 105, S(&MpPrintState::dbSize), 105, 105, 0},
      {25, 1, S(&MpPrintState::dbLayout), 0x20, 0, 0},
      {26, 2, S(&MpPrintState::dbLayout), 0x04, 0, 0},
      {28, 90, S(&MpPrintState::sbRotation), 1, 0, 0},
      {29, 90, S(&MpPrintState::dbRotation), 1, 0, 0},
      {32, 5, S(&MpPrintState::lineMarks), 20, 0, 0},
      {32, 2, S(&MpPrintState::lineMarks), 8, 0, 0},
      {32, 16, S(&MpPrintState::lineMarks), 64, 0, 0},
      {32, 32, S(&MpPrintState::lineMarks), 128, 0, 0},
      {48, 2, S(&MpPrintState::textFlow), 2, 2, 2},
      {48, 7, S(&MpPrintState::textFlow), 0, 0, 0},
      {56, 90, S(&MpPrintState::sbSize), 90, 90, 0},
      {57, 3, S(&MpPrintState::sbLayout), 0x30, 0, 0},
      {58, 3, S(&MpPrintState::sbLayout), 0x02, 0, 0},
      {72, 0x00020003, S(&MpPrintState::dbEnlarge), 0x80, 0, 0},
      {72, 0x00020000, S(&MpPrintState::dbEnlarge), 0, 0, 0},
      {73, 0x50, S(&MpPrintState::dbEnlarge), 0x05, 0, 0},
      {88, 0x00010001, S(&MpPrintState::sbEnlarge), 0x80, 0, 0},
      {89, 0xF0, S(&MpPrintState::sbEnlarge), 0x0F, 0, 0},
      {76, 7, S(&MpPrintState::spacingMarks), 3, 3, 0},
      {78, 1, S(&MpPrintState::colour), 0, 0, 0},
      {81, 90, S(&MpPrintState::dbAngle), 90, 90, 90},
      {82, 270, S(&MpPrintState::sbAngle), 270, 270, 270},
      {97, 300, S(&MpPrintState::baselineOffset), 300, 300, 0},
      {98, 0x3250, S(&MpPrintState::heightScale), 0x32, 0x32, 0},
      {100, 1000, S(&MpPrintState::fixedLinePitch), 1000, 1000, 0},
      {102, 1, S(&MpPrintState::unicodeText), 1, 1, 1},
      {103, 2, S(&MpPrintState::textRotation), 2, 2, 2},
      {17, 50, [](const MpDeviceHead& b) { return b.currentX; }, 150, 150, 150},
      {20, 70, [](const MpDeviceHead& b) { return b.currentY; }, 270, 270, 270},
  };
  for (const ValueCase& c : cases) {
    for (int mode = 0; mode < 3; ++mode) {
      SCOPED_TRACE("code " + std::to_string(c.code) + " value " + std::to_string(c.value) + " mode " +
                   std::to_string(mode));
      // A new head and new command info for each run keep a field set by the previous case, or the
      // orientation set in mode 2, from hiding a command that did nothing. On the first pass the
      // device has no command info yet, so freeing must accept that.
      block = std::make_unique<MpDeviceHead>();
      block->originX = 100;
      block->originY = 200;
      mpfwr_FreeCommandInfo(&device);
      info().unicodeOutput = 1;
      if (mode == 0) allCapabilities();
      if (mode == 1) noCapabilities();
      if (mode == 2) {
        allCapabilities();
        // Only this one bit is removed, so a changed result comes from the orientation and not
        // from some other lost capability.
        printer.capabilities &= ~MP_CAP_ORIENTATION3;
        info().orientation = 3;
      }
      // A command that is suppressed still succeeds; only its effect is missing.
      ASSERT_EQ(run(value(c.code, c.value)), 0);
      EXPECT_EQ(c.field(*block), mode == 0 ? c.withCaps : mode == 1 ? c.withoutCaps : c.notLive);
    }
  }
}

TEST_F(Executor, PositionsAndTheSavedLine) {
  // With the vertical origin at 200, 500 gives 700, which code 23 with 0 saves. 900 then moves to
  // 1100, and code 23 with 1 brings 700 back. ESC 3 is a complete command of two bytes, with no
  // value and no DEL.
  ASSERT_EQ(run(value(20, 500) + value(23, 0) + value(20, 900) + value(23, 1) + value(17, 40) + Bytes{MP_ESC, 3}), 0);
  EXPECT_EQ(block->currentY, 700);
  EXPECT_EQ(block->currentX, 100);
  EXPECT_EQ(calls, (std::vector<std::string>{"hpa 40", "cr"}));
  // A stream of only ESC 3 returns to the left origin.
  block->currentX = 999;
  ASSERT_EQ(run(Bytes{MP_ESC, 3}), 0);
  EXPECT_EQ(block->currentX, 100);
}

TEST_F(Executor, DecorationMarksAddUpAndClear) {
  // Value 1 sets bit 0 and value 6 sets bit 5, together 0x21. Zero clears the whole set, not one
  // mark.
  ASSERT_EQ(run(value(5, 1) + value(5, 6)), 0);
  EXPECT_EQ(st().decorationMarks, 0x21);
  ASSERT_EQ(run(value(5, 0)), 0);
  EXPECT_EQ(st().decorationMarks, 0);
}

TEST_F(Executor, UnderlineAndStrikeOutKeepEachOther) {
  // Code 10 owns the low two bits and code 32 the bits above them, so a zero in either clears only
  // its own part: 0x05 becomes 0x04, then 0.
  ASSERT_EQ(run(value(10, 1) + value(32, 1)), 0);
  EXPECT_EQ(st().lineMarks, 0x05);
  ASSERT_EQ(run(value(10, 0)), 0);
  EXPECT_EQ(st().lineMarks, 0x04);
  ASSERT_EQ(run(value(32, 0)), 0);
  EXPECT_EQ(st().lineMarks, 0x00);
}

TEST_F(Executor, FixedPitchSwitchHoldsDoubleBytePitch) {
  info().fixedPitch = 1;
  // Code 21 with 0 is an error when the switch is off, as the malformed streams show. With it on,
  // both pitch commands succeed and the pitch stays 1080.
  ASSERT_EQ(run(value(21, 0) + value(22, 500)), 0);
  EXPECT_EQ(st().dbPitch, 1080);
}

TEST_F(Executor, BlocksReachTheBackEndWithMonochromeColours) {
  printer.capabilities &= ~MP_CAP_COLOUR;
  // These are the block sizes without ESC, code and DEL.
  Bytes rule(64, 0), box(88, 0), colourBlock(20, 0);
  // Without colour, 47 in a rule becomes 0, although code 11 keeps 47 as a text colour. In the
  // box, 15 at byte 17 survives and 3 at byte 65 becomes 0.
  rule[1] = 47;
  box[17] = 15;
  box[65] = 3;
  colourBlock[1] = 5;
  ASSERT_EQ(run(fixed(34, rule) + fixed(35, box) + fixed(33, colourBlock)), 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"rule colour 0", "box colours 15 0"}));
  EXPECT_EQ(st().parameters[1], 0);  // command 33 is not drawn, its colour is cut all the same
}

TEST_F(Executor, DashPatternsAndFieldLayout) {
  // In code 40 the third word picks the target: 1 fills dashB, 0 fills dashA. Code 41 carries two
  // groups of three words and keeps the first two of each, so the 9,9 fillers are dropped and 3
  // and 4 land at indexes 2 and 3.
  ASSERT_EQ(run(fixed(40, {10, 0, 20, 0, 1, 0}) + fixed(40, {30, 0, 40, 0, 0, 0}) +
                fixed(41, {1, 0, 2, 0, 9, 9, 3, 0, 4, 0, 9, 9})),
            0);
  EXPECT_EQ(st().dashB[0], 10);
  EXPECT_EQ(st().dashB[1], 20);
  EXPECT_EQ(st().dashA[0], 30);
  EXPECT_EQ(st().dashA[1], 40);
  EXPECT_EQ(st().dashDot[2], 3);
  EXPECT_EQ(st().dashDot[3], 4);
  Bytes layout(64);
  for (int i = 0; i < 64; ++i) layout[size_t(i)] = BYTE(i);
  ASSERT_EQ(run(fixed(101, layout)), 0);
  EXPECT_EQ(st().fieldLayout[63], 63);
}

TEST_F(Executor, BarcodesIdsPostalCodesAndProtectionByFamilyAndCapability) {
  // The count, low byte first, and one more byte stand before the data: 2 + 3 + 10 + 1 = 16 bytes
  // with ESC, code and DEL.
  const Bytes id = fixed(64, {10, 0, 0, '0', '1', '2', '3', '4', '5', '6', '7', '8', '9'});
  ASSERT_EQ(id.size(), 16u);  // ten data bytes occupy 16 bytes of the stream
  const Bytes all =
      headed(66, 12, 2, "4901234") + headed(67, 28, 10, "BARS") + fixed(68, Bytes(13, 7)) + headed(69, 6, 4, "PR") + id;
  ASSERT_EQ(run(all), 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"barcode 4901234", "bars BARS"}));  // the stream family
  calls.clear();
  // The same stream on a printer device also reaches the postal and id routines. Code 69 is
  // accepted in all three runs but makes no call.
  device.deviceKind = MP_DEVICE_PRINTER1;
  ASSERT_EQ(run(all), 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"barcode 4901234", "bars BARS", "postal 7", "id 0123456789"}));
  calls.clear();
  // The postal code does not depend on the capabilities; the barcodes and the id do.
  noCapabilities();
  ASSERT_EQ(run(all), 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"postal 7"}));
}

TEST_F(Executor, FaceNamesAndTextCommands) {
  const std::string face = "IPAMincho";
  // Face names travel with their terminating zero inside the counted data; code 91 fills dbFace
  // and code 92 fills sbFace.
  ASSERT_EQ(run(data(91, Bytes(face.begin(), face.end() + 1)) + data(92, Bytes{'A', 0}) + data(7, {0x82, 0xA0}) +
                data(31, {'a'}) + data(99, {'b', 'c'})),
            0);
  EXPECT_STREQ(st().dbFace, "IPAMincho");
  EXPECT_STREQ(st().sbFace, "A");
  EXPECT_EQ(st().fieldWidth, 412724);
}

TEST_F(Executor, SkippedPagesRunNothingUnlessOverridden) {
  device.pageSelectionSkip = 1;
  // A skipped stream still reports success. The position stays 0, without even the origin of 200
  // being added.
  ASSERT_EQ(run(value(20, 40) + Bytes{MP_ESC, 3}), 0);
  EXPECT_EQ(block->currentY, 0);
  EXPECT_TRUE(calls.empty());
  info().skipOverride = 1;
  ASSERT_EQ(run(value(20, 40)), 0);
  EXPECT_EQ(block->currentY, 240);
}

TEST_F(Executor, MalformedStreamsStopAtTheFaultyCommand) {
  const DWORD bad = MpStatusWord('0', '9', 0x80, 0x30);
  // Pins the packing of the status word: the last argument is the top byte, then the third, the
  // first, and the second at the bottom.
  ASSERT_EQ(bad, 0x30803039u);
  struct Case {
    const char* what;
    Bytes stream;
    DWORD status;  // MP_STATUS_OK: left as the caller had it
  };
  Bytes missingDel = value(20, 40);
  missingDel.back() = 0;
  Bytes face(600, 'F');
  face.push_back(0);
  Bytes unterminatedFace(512, 'F');
  // Built complete, with 65,535 data bytes really present and DEL at the end, so the rejection
  // comes from the size and not from a cut-off stream. The count sits at byte 10 of the 28-byte
  // header; the added 2 skips ESC and the code.
  Bytes oversized{MP_ESC, 67};
  oversized.resize(2 + 28, 0);
  oversized[2 + 10] = 0xFF;
  oversized[2 + 11] = 0xFF;
  oversized.resize(oversized.size() + 0xFFFF, 'x');
  oversized.push_back(MP_DEL);
  // Two groups. Streams whose framing is broken or cut short return -1 and leave the status alone;
  // well-framed commands with an unknown code or unusable content also set it. The length FF FF FF
  // FF checks that a huge count does not wrap round the bounds test.
  const std::vector<Case> cases = {
      {"not ESC", value(6, 1) + Bytes{0x41, 3}, MP_STATUS_OK},
      {"one byte", value(6, 1) + Bytes{MP_ESC}, MP_STATUS_OK},
      {"missing DEL", value(6, 1) + missingDel, MP_STATUS_OK},
      {"data past the end", value(6, 1) + Bytes{MP_ESC, 7, 9, 0, 0, 0, MP_DEL, 'a'}, MP_STATUS_OK},
      {"huge data length", value(6, 1) + Bytes{MP_ESC, 7, 0xFF, 0xFF, 0xFF, 0xFF, MP_DEL}, MP_STATUS_OK},
      {"block past the end", value(6, 1) + Bytes{MP_ESC, 34, 1, 2, 3}, MP_STATUS_OK},
      {"counted past the end", value(6, 1) + Bytes{MP_ESC, 64, 9, 0, 0, 1, MP_DEL}, MP_STATUS_OK},
      {"unknown code 16", value(6, 1) + value(16, 0), bad},
      {"unknown code 104", value(6, 1) + value(104, 0), bad},
      {"unknown code 0", value(6, 1) + value(0, 0), bad},
      {"code 18 with 0", value(6, 1) + value(18, 0), bad},
      {"code 21 with 0", value(6, 1) + value(21, 0), bad},
      {"face longer than its buffer", value(6, 1) + data(91, face), bad},
      {"face without its end", value(6, 1) + data(92, unterminatedFace), bad},
      {"header data beyond the parameter area", value(6, 1) + oversized, bad},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Reset for each case, because the head is shared; otherwise the 1 left by the previous case
    // would pass for this one.
    st().fieldWidth = 0;
    status.status = MP_STATUS_OK;
    EXPECT_EQ(run(c.stream), -1);
    EXPECT_EQ(st().fieldWidth, 1);  // the command before the fault took effect
    EXPECT_EQ(status.status, c.status);
  }
}

TEST_F(Executor, BackEndFailureEndsTheStream) {
  failNext = 1;
  status.status = MP_STATUS_OK;
  // The carriage return fails, so the field width of 9 behind it must never be set, and the status
  // must be the one the routine wrote.
  EXPECT_EQ(run(Bytes{MP_ESC, 3} + value(6, 9)), -1);
  EXPECT_EQ(status.status, MpStatusWord('4', '4', 0x10, 0x30));
  EXPECT_EQ(st().fieldWidth, 0);
}

std::string identify(const std::string& path) {
  const std::string command =
      "identify -units PixelsPerCentimeter -format '%m %w %h %z %[fx:round(resolution.x*100)]' '" + path + "' 2>&1";
  FILE* p = popen(command.c_str(), "r");
  std::string out;
  char buffer[256];
  while (p && fgets(buffer, sizeof buffer, p)) out += buffer;
  if (p) pclose(p);
  return out;
}

// Drive C is the home's drive_c folder.
std::string linuxPath(const char* windowsPath) {
  std::string p = windowsPath;
  // Any drive letter is mapped, not only C, and ZUN_HOME must be set: "C:\a\b.bmp" becomes
  // $ZUN_HOME/drive_c/a/b.bmp. Other paths only get their slashes turned.
  if (p.size() > 2 && p[1] == ':') p = std::string(std::getenv("ZUN_HOME")) + "/drive_c" + p.substr(2);
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

TEST_F(Executor, FormButtonsAreBitmapsOfThreeSizesSharedPerKindAndSize) {
  // The file sizes follow from the BMP layout: 62 bytes of headers and two-colour palette, plus
  // rows padded to four bytes. A side of 48 needs 6 bytes a row, padded to 8, so 48 * 8 + 62 =
  // 446; a side of 132 needs 17, padded to 20, so 132 * 20 + 62 = 2702.
  struct Size {
    WORD dbSize;
    int side;
    long bytes;
  };
  for (const Size& size : {Size{105, 48, 446}, Size{300, 96, 1214}, Size{480, 132, 2702}}) {
    SCOPED_TRACE(size.side);
    st().dbSize = size.dbSize;
    for (LONG kind = 1; kind <= 4; ++kind) ASSERT_EQ(run(value(95, kind)), 0);
    for (int kind = 0; kind < 4; ++kind) {
      const int sizeClass = size.side == 48 ? 0 : size.side == 96 ? 1 : 2;
      // The command counts kinds from 1, the path table from 0, with three size classes per kind:
      // command value 4 at side 132 is entry 3 * 3 + 2 = 11.
      const std::string path = linuxPath(info().buttonPaths[kind * 3 + sizeClass]);
      FILE* f = std::fopen(path.c_str(), "rb");
      ASSERT_NE(f, nullptr) << path;
      std::fseek(f, 0, SEEK_END);
      EXPECT_EQ(std::ftell(f), size.bytes);
      std::fclose(f);
      const std::string side = std::to_string(size.side);
      // A version-3 BMP of 1 bit per pixel at 3,780 pixels per metre.
      EXPECT_EQ(identify(path), "BMP3 " + side + " " + side + " 1 3780");
    }
  }
  // Each kind and size class made one file; a second button reuses it.
  const std::string first = info().buttonPaths[0];
  // 100 falls in the same size class as 105, so entry 0 is used again. The earlier path was copied
  // as text, so a newly made name would be noticed.
  st().dbSize = 100;
  ASSERT_EQ(run(value(95, 1)), 0);
  EXPECT_EQ(info().buttonPaths[0], first);
  // 0 and 5 draw nothing.
  calls.clear();
  ASSERT_EQ(run(value(95, 0) + value(95, 5)), 0);
  EXPECT_TRUE(calls.empty());
  // The rectangle: 1.5 s right of the position, 8.2 s above the baseline, 7 s square.
  block->currentX = 1100;
  // The rectangle is measured without the origin, and s is dbSize, 100. Left is 1100 - 100 + 150 =
  // 1150; top is 5200 - 200 + 50 - 820 = 4230; adding 700 to each gives 1850 and 4930.
  block->currentY = 5200;
  st().baselineOffset = 50;
  st().dbSize = 100;
  ASSERT_EQ(run(value(95, 3)), 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"load 10", "draw 103 1150,4230,1850,4930", "release"}));
  // The close deletes the files.
  const std::string kept = linuxPath(info().buttonPaths[0]);
  // The path had to be copied first, since the table goes away with the command info. TearDown
  // frees the same device again, so a second call must do no harm.
  mpfwr_FreeCommandInfo(&device);
  EXPECT_EQ(std::fopen(kept.c_str(), "rb"), nullptr);
}

TEST(ButtonBitmaps, KindsDiffer) {
  DWORD a = 0, b = 0;
  const BYTE* selected = mpButtonBitmap(1, 1, &a);
  const BYTE* empty = mpButtonBitmap(2, 1, &b);
  // Equal lengths must hold before the comparison below, which reads a bytes from both bitmaps.
  ASSERT_EQ(a, b);
  EXPECT_NE(std::memcmp(selected, empty, a), 0);
  EXPECT_EQ(std::memcmp(selected, "BM", 2), 0);
}

}  // namespace
