// What the tests of the engine entry share: a folder of the test's own for
// scripts and files, argument vectors, the engine messages that the event
// report received, and the PDF files the test printed, which go with it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "entry_options.h"

namespace zun1test {

// Event identifiers: 1000 + message number, the kind in the high bits.
inline constexpr DWORD kErrorBits = 0xC4020000u;
inline constexpr DWORD kWarningBits = 0x84020000u;
inline constexpr DWORD kInfoBits = 0x44020000u;

// An argument vector whose first word is the program name.
class Words {
 public:
  explicit Words(std::vector<std::string> words) : words_(std::move(words)) {
    words_.insert(words_.begin(), "Zun2prt");
    for (std::string& w : words_) pointers_.push_back(w.data());
    pointers_.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(words_.size()); }
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> pointers_;
};

class EntryTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    dir_ = std::filesystem::path(ZUN_TEST_OUT_DIR) / "Q9TVZUN1_entry" / name;
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    pdfsBefore_ = pdfFiles();
  }
  void TearDown() override {
    for (const std::filesystem::path& pdf : printedPdfs()) std::filesystem::remove(pdf);
    EngineTest::TearDown();
  }
  // The PDF files of the home (the default printer writes into the Windows
  // temporary folder) that were not there when the test began.
  std::vector<std::filesystem::path> printedPdfs() const {
    std::vector<std::filesystem::path> printed;
    for (const std::filesystem::path& pdf : pdfFiles())
      if (!pdfsBefore_.count(pdf)) printed.push_back(pdf);
    return printed;
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::string write(const std::string& name, const std::string& content) const {
    std::ofstream(dir_ / name, std::ios::binary) << content;
    return path(name);
  }
  // A report script rep.zun whose ENVIRONMENT section holds lines.
  void writeScript(const std::string& lines, const std::string& name = "rep") const {
    write(name + ".zun", "[ENVIRONMENT]\n" + lines);
  }
  // The message numbers of kind bits that the event report received.
  std::vector<int> messages(DWORD bits = kErrorBits) const {
    std::vector<int> numbers;
    for (const Event& e : newEvents()) {
      if (e.source == "ZunReport" && (e.id & 0xFFFF0000u) == bits)
        numbers.push_back(static_cast<int>(e.id & 0xFFFF) - 1000);
    }
    return numbers;
  }
  std::vector<Event> reportEvents() const {
    std::vector<Event> events;
    for (const Event& e : newEvents())
      if (e.source == "ZunReport") events.push_back(e);
    return events;
  }

  std::filesystem::path dir_;

 private:
  static std::set<std::filesystem::path> pdfFiles() {
    std::set<std::filesystem::path> pdfs;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::getenv("ZUN_HOME")))
      if (entry.path().extension() == ".pdf") pdfs.insert(entry.path());
    return pdfs;
  }
  std::set<std::filesystem::path> pdfsBefore_;
};

}  // namespace zun1test
