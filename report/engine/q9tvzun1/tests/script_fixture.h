// What the script parser's tests share: a run table with its environment,
// database table and print control file, scripts and config.zun files of
// the test's own, and the message the last parse reported.
#pragma once

#include "engine_fixture.h"
#include "database_input.h"
#include "script_parser.h"

namespace zun1test {

// The bytes of a file of the layer's file system.
inline std::string readWholeFile(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string content;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) content.append(buffer, read);
  CloseHandle(file);
  return content;
}

class ScriptTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    std::memset(&run_, 0, sizeof run_);
    db_ = InitDbTbl();
    useTable();
    run_.pEnvTbl = &env_;
    run_.pDbTbl = db_;
    run_.ppUsrTbl = pUsrTbl;
    run_.ppExtTbl = pExtTbl;
    config("");
    iTpgeNo = iTpage = iOvlpf = iViewFlag = 0;
    cPrtf = cMedf = 0;
  }
  void TearDown() override {
    closeControlFile();
    PvScriptTblFree(&run_, pProcTbl, pIfTbl);
    PvDbTblFree(&db_);
    ZunFree();
    EngineTest::TearDown();
  }
  // A fresh database table for the next parse.
  void resetDb() {
    PvDbTblFree(&db_);
    db_ = InitDbTbl();
    run_.pDbTbl = db_;
  }
  // The SQL statements that the parse stored (SQL RH, SQL).
  const char* headingSql() const { return db_->pExec->sql.heading; }
  const char* bodySql() const { return db_->pExec->sql.detail; }
  // A file name of this test's own.
  static std::string own(const std::string& suffix) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("script-") + info->test_suite_name() + "-" + info->name() + suffix;
    for (char& c : name)
      if (c == '/') c = '_';
    return name;
  }
  void config(const std::string& content) {
    zungetcfg0(nullptr, nullptr);
    configPath_ = writeTempFile(own(".config.zun"), content);
    std::strcpy(envFile_, configPath_.c_str());
    env_.pEnvFile = envFile_;
  }
  void openControlFile() { fpPrtCsen = Zun1Win32_fopen(controlPath().c_str(), "w"); }
  void closeControlFile() {
    if (fpPrtCsen) Zun1Win32_fclose(fpPrtCsen);
    fpPrtCsen = nullptr;
  }
  std::string controlPath() const {
    char folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    return std::string(folder) + own(".prt");
  }
  std::string controlText() {
    closeControlFile();
    return readWholeFile(controlPath());
  }
  // Parses script (already in code page 932); the result of ScriptInfo.
  int parse(const std::string& script, int mode = 0) {
    PvScriptTblFree(&run_, pProcTbl, pIfTbl);
    scriptPath_ = writeTempFile(own(".zun"), script);
    markMessages();
    return ScriptInfo(scriptPath_.c_str(), &run_, pProcTbl, pIfTbl, mode);
  }
  // Messages from here on are the ones messages() returns.
  void markMessages() { mark_ = newEvents().size(); }
  // The messages of the last parse, each as "number" or "number:value".
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    const std::vector<Event> events = newEvents();
    for (size_t i = mark_; i < events.size(); ++i) {
      std::string m = std::to_string(events[i].id - 0xC4020000u - 1000u);
      if (events[i].strings.size() > 2) m += ":" + events[i].strings[2];
      out.push_back(m);
    }
    return out;
  }
  // The one message of a failed parse, "ok" for a parse without any.
  std::string outcome(const std::string& script, int mode = 0) {
    const int result = parse(script, mode);
    const std::vector<std::string> m = messages();
    if (result == 0) return m.empty() ? "ok" : "ok but " + m[0];
    if (m.size() != 1) return "failed with " + std::to_string(m.size()) + " messages";
    return m[0];
  }
  size_t items() const {
    size_t n = 0;
    while (pUsrTbl[n]) ++n;
    return n;
  }

  ZunRunTbl run_{};
  ZunDbTbl* db_ = nullptr;
  char envFile_[MAX_PATH] = {};
  std::string configPath_;
  std::string scriptPath_;
  size_t mark_ = 0;
};

}  // namespace zun1test
