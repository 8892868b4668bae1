// Loads outside bytes as a form and writes a fixed set of records on it
// through the whole record writer: every group and every field by name,
// the all-fields record, positioned and page-starting records. The output
// runs on a back-end that keeps nothing; each input gets a fresh output.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_output.h"
#include "media.h"
#include "writer.h"

HINSTANCE mpModuleInstance() { return nullptr; }

namespace {

int chooseFile(MpStatusContext*, DITBL* d, const DolpEnvRecord*) {
  d->printer->modelKind = MP_PRINTER_PDF;
  d->printer->resolutionX = d->printer->resolutionY = 600;
  return 0;
}
int writeRun(MpStatusContext*, DITBL*, MpDeviceHead*, MpCharTable*) { return 0; }

const MpTextRoutines kText = {nullptr, nullptr, writeRun, nullptr, nullptr, nullptr};
const MpBackendTable kBackend = {chooseFile, fuzzOpenBlock, nullptr, nullptr, nullptr, fuzzCloseBlock, nullptr, nullptr,
                                 &kText, nullptr, nullptr, nullptr};

void write(void* handle, const char* kind, const char name[8], const char* verb, std::vector<char>& data) {
  MpFeedbackArea f;
  std::memset(&f, ' ', sizeof f);
  std::memcpy(f.recordKind, kind, 2);
  std::memcpy(f.recordName, name, 8);
  std::memcpy(f.verb, verb, 4);
  f.recordLength = DWORD(data.size());
  f.longFormName = nullptr;
  f.dateRecord = nullptr;
  f.userFormData = nullptr;
  DolpWriteEx(handle, &f, data.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  int error = 0;
  PMedDef* m = pmed_LoadStream(data, DWORD(size), &error);
  if (!m) return 0;
  void* handle = nullptr;
  if (MpOutput* o = fuzzOpenOutput(&kBackend, "mp10_record_fuzz", &handle)) {
    o->media = m;
    if (mpcdt_FormLines(&o->ownStatus, o) == 0) {
      const LONG length = m->constants.totalDataLength;
      std::vector<char> record(size_t(length > 0 && length < (1 << 20) ? length : 64), 'X');
      for (WORD i = 0; i < m->groupCount; ++i) {
        write(handle, "  ", m->groups[i].name, "    ", record);
        write(handle, "PW", m->groups[i].name, "A001", record);
        write(handle, "PW", m->groups[i].name, "APAG", record);
      }
      for (DWORD i = 0; i < m->directoryCount && i < 256; ++i) write(handle, "  ", m->directory[i].name, "    ", record);
      write(handle, "  ", "@ALLF   ", "    ", record);
    }
    o->media = nullptr;
    MpFeedbackArea f;
    std::memset(&f, ' ', sizeof f);
    DolpCloseEx(handle, &f);
  }
  MpSetBackend(MP_BACKEND_FILE, nullptr);
  pmed_Release(m, 0);
  return 0;
}
