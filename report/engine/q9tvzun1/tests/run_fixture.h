// What the report run's tests share: a folder of the test's own with a
// form from the fixture generator, a script and a Shift-JIS CSV file, the
// print engine's recording back-end, and the files of the layer's
// temporary folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "entry_fixture.h"
#include "q9tvacmn/common.h"
#include "recording_backend.h"
#include "report_run.h"
#include "temp_print_env.h"
#include "w32base/testapi.h"

namespace zun1test {

namespace fs = std::filesystem;

// The engine's operation-log lines that contain text.
inline std::vector<std::string> logLinesWith(const std::string& text) {
  std::vector<std::string> lines;
  for (const qalg::Record& r : qalg::readOperationLog())
    for (const qalg::Value& v : r.values)
      if (v.text.find(text) != std::string::npos) lines.push_back(v.text);
  return lines;
}

// A Linux path of the layer's drive path.
inline fs::path linuxPath(const std::string& windowsPath) {
  std::string p = windowsPath;
  for (char& c : p)
    if (c == '\\') c = '/';
  if (p.size() > 2 && (p[0] == 'C' || p[0] == 'c') && p[1] == ':')
    return fs::path(std::getenv("ZUN_HOME")) / "drive_c" / p.substr(3);
  return p;
}

class RunTest : public EntryTest {
 protected:
  void SetUp() override {
    EntryTest::SetUp();
    fs::create_directories(dir_ / "forms");
    const std::string command =
        std::string("/usr/bin/python3 ") + ZUN_FORM_GENERATOR + " --engine " + path("forms") + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    fs::copy_file(dir_ / "forms" / "eng_run.pmd", dir_ / "rep.pmd");
    char folder[MAX_PATH] = {};
    ASSERT_TRUE(PrGetTempPath(sizeof folder, folder));
    temp_ = linuxPath(folder);
    before_ = tempFiles();
    SetEnvironmentVariableA("PVDELFILE", nullptr);
  }
  void TearDown() override {
    SetEnvironmentVariableA("PVDELFILE", nullptr);
    if (web_) useWeb(false);
    EntryTest::TearDown();
  }
  // Sets or clears _QW_ID and runs the print wrapper's attach again, as a
  // process started with or without it would: with it, the wrapper goes to
  // this test's web print library, which starts without refusals, counts
  // or log.
  void useWeb(bool on) {
    setenv("ZUN_MODULE_PATH", ZUN_WEB_DIR, 1);
    SetEnvironmentVariableA("_QW_ID", on ? "1" : nullptr);
    ZunTestRestartModule(GetModuleHandleA("Q9TVMP00.DLL"));
    web_ = on;
    if (!on) return;
    auto reset =
        reinterpret_cast<void (*)()>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("J9MRWS00"), "WebReset")));
    ASSERT_TRUE(reset);
    reset();
  }
  // A script over the generated form: the environment lines, the form's
  // folder and suffix, CSV input from data.csv unless the lines give a
  // FIELDTYPE, and the data items.
  void writeReport(const std::string& environment, const std::string& items = kItems,
                   const std::string& name = "rep") const {
    std::string lines = environment + "MEDDIR  " + dir_.string() + "\nMEDSUF  pmd\n";
    if (environment.find("FIELDTYPE") == std::string::npos)
      lines += "FIELDTYPE  CSV\nDELIMITER  ,\nDATAFILE  " + path("data.csv") + "\n";
    write(name + ".zun", "[ENVIRONMENT]\n" + lines + "[DATA FORMAT]\n" + items);
    if (!fs::exists(dir_ / (name + ".pmd"))) fs::copy_file(dir_ / "rep.pmd", dir_ / (name + ".pmd"));
    write("data.csv", sjis("売上,12,3,4\n") + sjis("仕入,5,6,7\n"));
  }
  void writeScript(const std::string& lines, const std::string& name = "rep") const {
    writeReport(lines, kItems, name);
  }
  int run(std::vector<std::string> words, int mode = 20, ZunMainResult* result = nullptr) {
    words.insert(words.begin(), {"-assetsdir", dir_.string()});
    Words w(std::move(words));
    return zunmain5020(w.argc(), w.argv(), mode, result);
  }
  std::set<std::string> tempFiles() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(temp_)) names.insert(entry.path().filename().string());
    return names;
  }
  // The files of the temporary folder that the run left.
  std::set<std::string> leftFiles() const {
    std::set<std::string> left;
    for (const std::string& name : tempFiles())
      if (!before_.count(name)) left.insert(name);
    return left;
  }
  static std::string fileText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  static inline const std::string kItems = "ITEM01\nITEM02\nITEM03\nITEM04\n";
  RecordingBackend backend_;
  bool web_ = false;
  fs::path temp_;
  std::set<std::string> before_;
};

}  // namespace zun1test
