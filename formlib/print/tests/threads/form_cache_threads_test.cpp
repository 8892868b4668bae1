// Two outputs on two threads load the same form files at once, each into a
// form cache of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../recording_backend.h"

namespace {

namespace fs = std::filesystem;

struct Session {
  void* formCache = nullptr;
  const PMedDef* invoice = nullptr;
  int failures = 0;
};

// Writes records whose form changes with every record (a cache of one
// form loads the file each time), then asks its own cache for a form.
void runSession(Session* result, int records) {
  MpOpenArea open{};
  MpFeedbackArea f;
  std::memset(&f, ' ', sizeof f);
  f.longFormName = nullptr;
  f.userFormData = nullptr;
  f.dateRecord = nullptr;
  void* h = DolpOpenEx(&open, &f, "C:\\env\\forms.env", nullptr);
  if (h == reinterpret_cast<void*>(-1)) {
    result->failures = -1;
    return;
  }
  const char data[100] = {};
  for (int i = 0; i < records; ++i) {
    std::memcpy(f.recordKind, "  ", 2);
    std::memcpy(f.recordName, "@ALLF   ", 8);
    std::memcpy(f.formName, i % 2 ? "REPEATED" : "INVOICE ", 8);
    f.recordLength = sizeof data;
    if (DolpWriteEx(h, &f, data) != 0) ++result->failures;
  }
  result->formCache = open.formContext;
  result->invoice = PMedChange(open.formContext, "INVOICE");
  if (result->invoice && result->invoice->constants.lineCount != 60) ++result->failures;
  if (DolpCloseEx(h, &f) != 0) ++result->failures;
}

TEST(FormCaches, TwoOutputsLoadTheSameFormsAtOnce) {
  const fs::path drive = fs::path(std::getenv("ZUN_HOME")) / "drive_c";
  fs::create_directories(drive / "env");
  fs::create_directories(drive / "forms");
  fs::copy_file(fs::path(MP10_SAMPLE_FORMS) / "invoice.pmd", drive / "forms" / "INVOICE.pmd",
                fs::copy_options::overwrite_existing);
  fs::copy_file(fs::path(MP10_SAMPLE_FORMS) / "repeated.pmd", drive / "forms" / "REPEATED.pmd",
                fs::copy_options::overwrite_existing);
  std::ofstream(drive / "env" / "forms.env", std::ios::binary)
      << "STREAM      2\r\nMEDDIR      C:\\forms\r\nMEDSUF      pmd\r\nMEDCNT      1\r\n";
  RecordingBackend backend;
  Session sessions[2];
  std::thread first([&] { runSession(&sessions[0], 100); });
  std::thread second([&] { runSession(&sessions[1], 100); });
  first.join();
  second.join();
  for (const Session& s : sessions) {
    EXPECT_EQ(s.failures, 0);
    EXPECT_NE(s.invoice, nullptr);
  }
  EXPECT_NE(sessions[0].formCache, sessions[1].formCache);
  EXPECT_NE(sessions[0].invoice, sessions[1].invoice);
  // Every record after the first changed the form and ended its page.
  EXPECT_EQ(backend.count("control 1"), 2u * 100u);
}

}  // namespace
