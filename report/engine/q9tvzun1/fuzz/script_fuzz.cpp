// Fuzz target: the definition script parser over an arbitrary script, in a
// full parse with database input and SET replacement values and in the
// environment-only mode; every record it makes is freed again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "database_input.h"
#include "script_parser.h"
#include "w32base/w32base.h"

namespace {

std::string tempPath(const char* name) {
  char folder[MAX_PATH];
  GetTempPathA(sizeof folder, folder);
  return std::string(folder) + name;
}

void writeFile(const std::string& path, const void* data, size_t size) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr);
  CloseHandle(file);
}

void parseOnce(const std::string& script, const std::string& config, int mode) {
  static ZunRunTbl run;
  static PvEnvTbl env;
  std::memset(&run, 0, sizeof run);
  std::memset(&env, 0, sizeof env);
  ZunDbTbl* db = InitDbTbl();
  static const char repText[] = "\"12;\"abc\";-3.5\"";
  char envFile[MAX_PATH];
  std::strcpy(envFile, config.c_str());
  env.pEnvFile = envFile;
  db->pConnect->dbType = ZUN_DBTYPE_ORACLE;
  db->pSetRepText = static_cast<char*>(Pvfralloc(sizeof repText));  // the table frees it
  std::memcpy(db->pSetRepText, repText, sizeof repText);
  run.pEnvTbl = &env;
  run.pDbTbl = db;
  run.ppUsrTbl = pUsrTbl;
  run.ppExtTbl = pExtTbl;
  fpPrtCsen = Zun1Win32_fopen(tempPath("fuzz-script.prt").c_str(), "w");
  ScriptInfo(script.c_str(), &run, pProcTbl, pIfTbl, mode);
  Zun1Win32_fclose(fpPrtCsen);
  fpPrtCsen = nullptr;
  PvScriptTblFree(&run, pProcTbl, pIfTbl);
  PvDbTblFree(&db);
  ZunFree();
  iTpage = 0;
  iOvlpf = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string script = tempPath("fuzz-script.zun");
  static const std::string config = [] {
    const std::string path = tempPath("fuzz-script-config.zun");
    const std::string text = "FIELDTYPE FIXED\nDELIMITER NONE\nMEDDIR \"C:\\f\"\nBEFEXEC \"a b\"\nPAGEDIV 3\n";
    writeFile(path, text.data(), text.size());
    return path;
  }();
  writeFile(script, data, size);
  zunerr(ZUN_MSG_HOLD, ZUN_MSG_ERROR);  // keep message boxes and events out of the run
  parseOnce(script, config, 0);
  parseOnce(script, config, 1);
  return 0;
}
