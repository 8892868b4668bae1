// Sends a script of requests through DolpWriteEx on one output with the
// invoice form loaded: each request is its kind (2 bytes), record name (8), verb
// (4), parameter (2), a length byte and that many record bytes. Control
// records with any verb, parameter and record reach the control record
// writer, the group sums, the XML control and the settings merge of the
// next page. The output runs on a back-end that keeps nothing; each input
// gets a fresh output.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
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

const std::vector<uint8_t>& invoiceForm() {
  static const std::vector<uint8_t> form = [] {
    std::ifstream in(MP10_FUZZ_FORM, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }();
  return form;
}

constexpr size_t kHead = 2 + 8 + 4 + 2 + 1;

// The records that carry addresses ("CHKP" the check record, "XMEM" the
// memory block) are built from the script's bytes around buffers of the
// target's own; every other record is the script's bytes.
struct AddressRecords {
  MpCheckPointRecord check{};
  MpMemoryBlockRecord memory{};
  char namedGroup[9] = {};
  std::vector<char> data;
  std::vector<char> block = std::vector<char>(256);

  // The record built for the verb, and in *length its own size (the
  // record length a caller gives with it), or nullptr.
  const void* build(const char verb[4], const std::vector<char>& bytes, size_t dataLength, DWORD* length) {
    std::vector<char> b(bytes);
    b.resize(std::max<size_t>(b.size(), 24), ' ');
    if (std::memcmp(verb, "CHKP", 4) == 0) {
      std::memcpy(check.groupName, b.data(), 8);
      std::memcpy(&check.placement, b.data() + 8, 2);
      std::memcpy(&check.lineCount, b.data() + 10, 2);
      std::memcpy(&check.position, b.data() + 12, 4);
      std::memcpy(namedGroup, b.data() + 16, 8);
      data.assign(dataLength, 'X');
      for (size_t i = 24; i < bytes.size() && i - 24 < data.size(); ++i) data[i - 24] = bytes[i];
      check.data = data.data();
      check.namedGroup = namedGroup;
      *length = sizeof check;
      return &check;
    }
    if (std::memcmp(verb, "XMEM", 4) == 0) {
      memory.length = DWORD(BYTE(b[0]));
      memory.address = (b[1] & 1) ? nullptr : block.data();
      *length = sizeof memory;
      return &memory;
    }
    return nullptr;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 16) return 0;
  const std::vector<uint8_t>& form = invoiceForm();
  int error = 0;
  PMedDef* m = form.empty() ? nullptr : pmed_LoadStream(form.data(), DWORD(form.size()), &error);
  if (!m) return 0;
  void* handle = nullptr;
  if (MpOutput* o = fuzzOpenOutput(&kBackend, "mp10_control_fuzz", &handle)) {
    o->media = m;
    if (mpcdt_FormLines(&o->ownStatus, o) == 0) {
      const LONG total = m->constants.totalDataLength;
      const size_t dataLength = size_t(total > 0 && total < (1 << 20) ? total : 64);
      AddressRecords addressed;
      size_t at = 0;
      for (int n = 0; n < 64 && at + kHead <= size; ++n) {
        const uint8_t* r = data + at;
        const size_t length = r[16];
        const size_t available = size - at - kHead;
        const size_t taken = length < available ? length : available;
        // One byte more than the record, so that an empty record still has
        // an address; a record of length 0 is laid out by its verb, so it
        // gets the whole layout, zeroed.
        std::vector<char> record(r + kHead, r + kHead + taken);
        record.push_back(0);
        if (taken == 0) record.assign(8 + 16 * 520, 0);
        at += kHead + taken;
        MpFeedbackArea f;
        std::memset(&f, ' ', sizeof f);
        std::memcpy(f.recordKind, r, 2);
        std::memcpy(f.recordName, r + 2, 8);
        std::memcpy(f.verb, r + 10, 4);
        std::memcpy(f.parameter, r + 14, 2);
        f.recordLength = DWORD(taken);
        f.longFormName = nullptr;
        f.dateRecord = nullptr;
        f.userFormData = nullptr;
        const std::vector<char> bytes(record.begin(), record.begin() + taken);
        const void* built = std::memcmp(f.recordKind, "CT", 2) == 0
                                ? addressed.build(f.verb, bytes, dataLength, &f.recordLength)
                                : nullptr;
        DolpWriteEx(handle, &f, built ? built : record.data());
      }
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
