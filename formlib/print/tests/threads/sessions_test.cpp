// Two threads with sessions of their own print at the same time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../recording_backend.h"

namespace {

// Returns -1 when the open fails, otherwise the number of failed calls. Only the first failed
// write is reported with its return code and status, so one fault does not fill the log 200 times.
int runSession(int records) {
  MpOpenArea open{};
  MpFeedbackArea f;
  std::memset(&f, ' ', sizeof f);
  // The blank fill above would leave these pointers non-null, so they are cleared before the open.
  f.longFormName = nullptr;
  f.userFormData = nullptr;
  f.dateRecord = nullptr;
  void* h = DolpOpenEx(&open, &f, "C:\\env\\pdf.env", nullptr);
  if (h == reinterpret_cast<void*>(-1)) return -1;
  int failures = 0;
  const char data[100] = "12345678";
  for (int i = 0; i < records; ++i) {
    // The same area carries the request in and the return code and status out, so the request is
    // set again before each write.
    std::memcpy(f.recordKind, "  ", 2);
    std::memcpy(f.recordName, "CUSTNO  ", 8);
    std::memcpy(f.formName, "INVOICE ", 8);
    f.recordLength = sizeof data;
    if (DolpWriteEx(h, &f, data) != 0) {
      ++failures;
      if (failures == 1) ADD_FAILURE() << std::string(f.returnCode, 2) << " " << std::hex << f.status;
    }
    // True at i = 9, 19 and so on, which gives 20 form changes in 200 records.
    if (i % 10 == 9) {
      BYTE list[136] = {};
      if (DolpChgovlEx(h, &f, list) != 0) ++failures;
    }
  }
  if (DolpCloseEx(h, &f) != 0) ++failures;
  return failures;
}

TEST(PrintSessions, TwoThreadsPrintAtOnce) {
  const auto folder = std::filesystem::path(std::getenv("ZUN_HOME")) / "drive_c" / "env";
  std::filesystem::create_directories(folder);
  const auto forms = folder.parent_path() / "forms";
  std::filesystem::create_directories(forms);
  std::filesystem::copy_file(std::filesystem::path(MP10_SAMPLE_FORMS) / "invoice.pmd", forms / "INVOICE.pmd",
                             std::filesystem::copy_options::overwrite_existing);
  std::ofstream(folder / "pdf.env", std::ios::binary) << "STREAM      2\r\nMEDDIR      C:\\forms\r\nMEDSUF      pmd\r\n";
  RecordingBackend backend;
  // A value runSession cannot return, so a thread that never stored its result shows up.
  int results[2] = {-2, -2};
  std::thread first([&] { results[0] = runSession(200); });
  std::thread second([&] { results[1] = runSession(200); });
  first.join();
  second.join();
  EXPECT_EQ(results[0], 0);
  EXPECT_EQ(results[1], 0);
  EXPECT_EQ(backend.count("open"), 2u);
  EXPECT_EQ(backend.count("close"), 2u);
  EXPECT_EQ(backend.count("control 1"), 2u * 20u);  // one page per ten records
}

}  // namespace
