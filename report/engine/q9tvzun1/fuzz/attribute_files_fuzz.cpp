// Fuzz target: the destination attribute files made from an arbitrary
// definition script, for every destination type in turn; every file made
// is deleted again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine.h"
#include "w32base/w32base.h"

namespace {

void writeFile(const std::string& path, const void* data, size_t size) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr);
  CloseHandle(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = [] {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    return std::string(temp);
  }();
  const std::string script = folder + "fuzz-attr.zun";
  const std::string env = folder + "fuzz-attr.env";
  writeFile(script, data, size);
  const std::string printer = "PRTID x\nFORMKIND C\nCMPCTTYPE 2E\nOVLPDIR C:\\o\nOVLPNAME n\nOVLPSUF ovd\n";
  writeFile(env, printer.data(), printer.size());
  for (DWORD type = 1; type <= 8; ++type) {
    PrMAParam request{};
    request.dwType = type;
    request.dwRequest = PRMA_REQUEST_VALID | 0x1F;
    request.pScriptPath = script.c_str();
    request.pPrintEnvPath = env.c_str();
    request.pDefaultTitle = "t";
    request.pDefaultMediaDir = "C:\\m";
    request.pCopies = "!2";
    request.pPaperBin = "h1";
    request.pMappedPaperBin = "Tray";
    request.pHoldResumeTime = "1200";
    request.dwJobPrintMode = 2;
    if (PrMACreateFile(&request) == 0) PrMADeleteFile(&request);
  }
  DeleteFileA(script.c_str());
  DeleteFileA(env.c_str());
  return 0;
}
