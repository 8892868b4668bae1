// The engine's records in the print log, written by the print log library:
// the error trace of a failing open, the API-call trace of a session, the
// copy of the environment file and the removal of an unneeded collection.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "recording_backend.h"

namespace {

namespace fs = std::filesystem;

fs::path driveC() { return fs::path(std::getenv("ZUN_HOME")) / "drive_c"; }
fs::path collection() { return driveC() / "logtmp" / "DOLMPLOG"; }

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The log folder of the one output that wrote to the collection.
fs::path logFolder() {
  std::vector<fs::path> folders;
  if (fs::exists(collection()))
    for (const auto& e : fs::directory_iterator(collection()))
      if (e.is_directory()) folders.push_back(e.path());
  return folders.size() == 1 ? folders[0] : fs::path();
}

// One record of the trace file: a mark (kind 1 and the call number) or an
// item with its data.
struct TraceRecord {
  int kind;
  int call;
  std::string data;
};

std::vector<TraceRecord> traceRecords(const std::string& file) {
  std::vector<TraceRecord> records;
  size_t at = 0;
  while (at < file.size()) {
    const int kind = static_cast<unsigned char>(file[at]);
    if (kind == 1) {
      records.push_back({1, static_cast<unsigned char>(file[at + 1]), {}});
      at += 2;
      continue;
    }
    uint32_t length = 0;
    std::memcpy(&length, file.data() + at + 1, 4);
    records.push_back({kind, 0, file.substr(at + 5, length)});
    at += 5 + length;
  }
  return records;
}

class PrintLog : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(driveC() / "logtmp");
    fs::create_directories(driveC() / "env");
    fs::remove_all(collection());
    SetEnvironmentVariableA("DOLMTMP", "C:\\logtmp");
    std::ofstream(driveC() / "env" / "pdf.env", std::ios::binary) << "PRTNAME     Test\r\nSTREAM      2\r\n"
                                                            << "OVLPDIR     C:\\ovl\r\nMEDSUF      fmd\r\n";
    std::ofstream(driveC() / "env" / "printer.env", std::ios::binary) << "PRTNAME     Nowhere\r\n";
  }
  void TearDown() override {
    SetEnvironmentVariableA("DOLMLOG", nullptr);
    SetEnvironmentVariableA("DOLMTMP", nullptr);
  }

  void* open(const char* env, DWORD flags = 0) {
    open_ = MpOpenArea{};
    open_.flags = flags;
    std::memset(&feedback_, ' ', sizeof feedback_);
    return DolpOpenEx(&open_, &feedback_, env, nullptr);
  }

  MpOpenArea open_{};
  MpFeedbackArea feedback_{};
};

TEST(PrintLogOff, NothingIsWrittenWithoutTheSwitch) {
  fs::remove_all(collection());
  MpOpenArea open{};
  MpFeedbackArea f{};
  EXPECT_EQ(DolpOpenEx(&open, &f, "C:\\env\\none.env", nullptr), reinterpret_cast<void*>(-1));
  EXPECT_FALSE(fs::exists(collection()));
}

TEST_F(PrintLog, AFailingOpenIsTracedWhenTheLogIsOn) {
  SetEnvironmentVariableA("DOLMLOG", "yes");
  // Without the printer back-end the device kind cannot be chosen.
  const MpBackendTable* printers = MpSetBackend(MP_BACKEND_PRINTER, nullptr);
  EXPECT_EQ(open("C:\\env\\printer.env"), reinterpret_cast<void*>(-1));
  MpSetBackend(MP_BACKEND_PRINTER, printers);
  EXPECT_EQ(feedback_.status, MpStatusWord('C', '4', 0x10, 0x30));
  const fs::path folder = logFolder();
  ASSERT_FALSE(folder.empty());
  const std::string errors = readAll(folder / "ERR.TMP");
  EXPECT_NE(errors.find("mpcop000_open\t0x30104334\t  mpfop_devkind\t0x"), std::string::npos) << errors;
  // The environment file went into the collection with the open.
  EXPECT_EQ(readAll(folder / "printer.env"), "PRTNAME     Nowhere\r\n");
}

TEST_F(PrintLog, ASessionLeavesItsCallsInTheTrace) {
  RecordingBackend backend;
  SetEnvironmentVariableA("DOLMLOG", "yes");
  void* h = open("C:\\env\\pdf.env", MP_OPEN_PAGE_CONTROL);
  ASSERT_NE(h, reinterpret_cast<void*>(-1));

  MpFeedbackArea f;
  std::memset(&f, ' ', sizeof f);
  f.longFormName = nullptr;
  f.userFormData = nullptr;
  f.dateRecord = nullptr;
  f.recordLength = 0;
  BYTE block[128] = {};
  block[28] = 3;
  std::memcpy(block + 29, "ABC", 3);
  std::memcpy(block + 4, "FORM01  ", 8);
  ASSERT_EQ(DolpPgctlEx(h, &f, block), 0) << std::string(f.returnCode, 2);

  char buffer[] = "<memory buffer>";
  const MpMemoryBlockRecord memory{sizeof buffer - 1, buffer};
  std::memcpy(f.recordKind, "CT", 2);
  std::memcpy(f.verb, "XMEM", 4);
  ASSERT_EQ(DolpWriteEx(h, &f, &memory), 0);
  ASSERT_EQ(DolpCloseEx(h, &f), 0);

  const fs::path folder = logFolder();
  ASSERT_FALSE(folder.empty());
  std::vector<std::string> shape;
  std::string pageText, memoryData;
  for (const TraceRecord& r : traceRecords(readAll(folder / "TRC.TMP"))) {
    shape.push_back(r.kind == 1 ? "mark " + std::to_string(r.call)
                                : "item " + std::to_string(r.kind) + " " + std::to_string(r.data.size()));
    if (r.kind == 9) pageText = r.data;
    if (r.kind == 19) memoryData = r.data;
  }
  EXPECT_EQ(shape, (std::vector<std::string>{"mark 1", "item 2 256", "mark 6", "item 16 1312", "item 9 4",
                                             "item 7 128", "mark 4", "item 16 1312", "item 19 15", "mark 5"}));
  EXPECT_EQ(pageText, "\x03" "ABC");
  EXPECT_EQ(memoryData, "<memory buffer>");
  // The header record names the calls; the environment copy stands beside the trace.
  std::string header;
  for (const auto& e : fs::directory_iterator(collection()))
    if (e.is_regular_file()) header = readAll(e.path());
  EXPECT_NE(header.find("DolpOpen\t"), std::string::npos);
  EXPECT_NE(header.find("DolpClose\t"), std::string::npos);
  EXPECT_TRUE(fs::exists(folder / "pdf.env"));
  // The print methods of the open (the overlay folder) and the page control (its form).
  const std::string methods = readAll(folder / "PRT.TMP");
  EXPECT_NE(methods.find("C:\\ovl"), std::string::npos) << methods;
  EXPECT_NE(methods.find("FORM01.fmd"), std::string::npos) << methods;
}

TEST_F(PrintLog, AnErrorOnlyLogWithoutErrorsIsRemovedAtClose) {
  RecordingBackend backend;
  SetEnvironmentVariableA("DOLMLOG", "err");
  void* h = open("C:\\env\\pdf.env");
  ASSERT_NE(h, reinterpret_cast<void*>(-1));
  EXPECT_FALSE(logFolder().empty());
  MpFeedbackArea f{};
  ASSERT_EQ(DolpCloseEx(h, &f), 0);
  EXPECT_TRUE(fs::is_empty(collection()));
}

}  // namespace
