// Fuzz target: the destination attribute files made from an arbitrary
// definition script for one destination type, the input's length modulo 8
// choosing it (so that the mutations reach every type while an input makes
// the files of one); every file made is deleted again. The files lie in
// the home's temporary folder under its own spelling, which the layer
// finds without searching for another case.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine.h"
#include "fuzz_support.h"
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
  static const std::string folder = "Z:" + zun_fuzz::home() + "/drive_c/windows/temp/";
  const std::string script = folder + "fuzz-attr.zun";
  const std::string env = folder + "fuzz-attr.env";
  writeFile(script, data, size);
  const std::string printer = "PRTID x\nFORMKIND C\nCMPCTTYPE 2E\nOVLPDIR C:\\o\nOVLPNAME n\nOVLPSUF ovd\n";
  writeFile(env, printer.data(), printer.size());
  const DWORD type = DWORD(1 + size % 8);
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
  DeleteFileA(script.c_str());
  DeleteFileA(env.c_str());
  return 0;
}
