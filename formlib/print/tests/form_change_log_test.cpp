// The form change of data records through the print API with the print
// log on: the page ends before another form, the form file goes into the
// collection and the print-method record names the form and its overlay.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "recording_backend.h"

namespace {

namespace fs = std::filesystem;

fs::path driveC() { return fs::path(std::getenv("ZUN_HOME")) / "drive_c"; }
// C:\logtmp on the emulated drive is the folder SetUp puts in DOLMTMP, so the two must change
// together.
fs::path collection() { return driveC() / "logtmp" / "DOLMPLOG"; }

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The invoice sample with an overlay name in its name list, made by the
// fixture generator.
void makeForms() {
  fs::create_directories(driveC() / "forms");
  std::ifstream in(std::string(MP10_SAMPLE_FORMS) + "/invoice.json");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // The 12 replaced characters are exactly the search text, which is put back with the overlay
  // entry after it. If the sample no longer contains that text, find gives npos and replace
  // throws.
  text.replace(text.find("[\"rec\", 4], "), 12, "[\"rec\", 4], [\"sub\", 25, \"name8\", \"OVL1\"], ");
  const fs::path json = driveC() / "forms" / "invoice.json";
  std::ofstream(json) << text;
  const std::string command = "/usr/bin/python3 " MP10_FIXTURE_TOOL " '" + json.string() + "' '" +
                              (driveC() / "forms" / "INVOICE.pmd").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // The forms folder is not emptied between runs, so without overwriting, a leftover copy would
  // make copy_file throw.
  fs::copy_file(fs::path(MP10_SAMPLE_FORMS) / "repeated.pmd", driveC() / "forms" / "REPEATED.pmd",
                fs::copy_options::overwrite_existing);
}

class FormChangeLog : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(driveC() / "logtmp");
    fs::create_directories(driveC() / "env");
    // logFolder takes the first directory it meets, so folders from an earlier run must be gone
    // before the output opens.
    fs::remove_all(collection());
    makeForms();
    SetEnvironmentVariableA("DOLMTMP", "C:\\logtmp");
    SetEnvironmentVariableA("DOLMLOG", "yes");
    std::ofstream(driveC() / "env" / "forms.env", std::ios::binary)
        << "STREAM      2\r\nMEDDIR      C:\\forms\r\nMEDSUF      pmd\r\nOVLPDIR     C:\\ovl\r\n";
    MpOpenArea open{};
    // Blanks fill the pointer members too, so those must be set to null afterwards, before the
    // area is passed on.
    std::memset(&f_, ' ', sizeof f_);
    f_.longFormName = nullptr;
    f_.userFormData = nullptr;
    f_.dateRecord = nullptr;
    handle_ = DolpOpenEx(&open, &f_, "C:\\env\\forms.env", nullptr);
    // A failed open is told by the handle value -1, not by null.
    ASSERT_NE(handle_, reinterpret_cast<void*>(-1));
  }
  void TearDown() override {
    SetEnvironmentVariableA("DOLMLOG", nullptr);
    SetEnvironmentVariableA("DOLMTMP", nullptr);
  }

  int write(const char* form) {
    std::memcpy(f_.recordKind, "  ", 2);
    std::memcpy(f_.recordName, "@ALLF   ", 8);
    // Copies exactly 8 bytes without a terminator, so callers pad short names with blanks, as in
    // "INVOICE ".
    std::memcpy(f_.formName, form, 8);
    f_.recordLength = sizeof data_;
    return DolpWriteEx(handle_, &f_, data_);
  }
  fs::path logFolder() const {
    for (const auto& e : fs::directory_iterator(collection()))
      if (e.is_directory()) return e.path();
    // An empty path means no folder was found; the test asserts on it before reading files.
    return {};
  }

  RecordingBackend backend_;
  MpFeedbackArea f_{};
  void* handle_ = nullptr;
  char data_[100] = {};
};

TEST_F(FormChangeLog, AnotherFormEndsThePageAndIsLogged) {
  ASSERT_EQ(write("INVOICE "), 0) << std::string(f_.returnCode, 2);
  EXPECT_EQ(write("INVOICE "), 0);
  // Taken after two writes on the same form, so index `before` is the first control that the
  // change to REPEATED causes.
  const size_t before = backend_.controls().size();
  ASSERT_EQ(write("REPEATED"), 0) << std::string(f_.returnCode, 2);
  const auto controls = backend_.controls();
  ASSERT_GT(controls.size(), before);
  EXPECT_EQ(controls[before].control, 2);  // the invoice's page ended first
  ASSERT_EQ(DolpCloseEx(handle_, &f_), 0);
  const fs::path folder = logFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(readAll(folder / "INVOICE.pmd"), readAll(driveC() / "forms" / "INVOICE.pmd"));
  EXPECT_TRUE(fs::exists(folder / "REPEATED.pmd"));
  const std::string methods = readAll(folder / "PRT.TMP");
  EXPECT_NE(methods.find("INVOICE.pmd"), std::string::npos) << methods;
  // The path joins OVLPDIR from forms.env with the name makeForms put into the invoice; no overlay
  // file is created here.
  EXPECT_NE(methods.find("C:\\ovl\\OVL1"), std::string::npos) << methods;
  EXPECT_NE(methods.find("REPEATED.pmd"), std::string::npos) << methods;
}

}  // namespace
