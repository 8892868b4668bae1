// Edits outside bytes as the data of one field whose attribute block is
// made of outside bytes too: kind, edit flags, decimals, rounding, grouping,
// negative symbol, edit bits, alignment, currency, separator, the pattern
// text and the output's code state. One output serves every input.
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

int choosePrinter(MpStatusContext*, DITBL* d, const DolpEnvRecord*) {
  d->printer->modelKind = 1;
  return 0;
}
const MpBackendTable kBackend = {choosePrinter, fuzzOpenBlock, nullptr, nullptr, nullptr,
                                 fuzzCloseBlock, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

struct Session {
  void* handle = nullptr;
  MpOutput* o = nullptr;
  PMedDef* media = nullptr;
  Session() {
    o = fuzzOpenOutput(&kBackend, "mp10_edit_fuzz", &handle);
    if (!o) return;
    media = pmed_NewDef();
    std::memcpy(media->constants.decimalPoint, ".", 2);
    std::memcpy(media->constants.digitSeparator, ",", 2);
    o->media = media;
  }
};

// Reads the input front to back; missing bytes are 0.
struct Reader {
  const uint8_t* p;
  size_t n;
  BYTE byte() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  WORD word() { return WORD(byte() | byte() << 8); }
  std::string text(size_t most) {
    const size_t k = std::min<size_t>(byte() % (most + 1), n);
    std::string t(reinterpret_cast<const char*>(p), k);
    p += k;
    n -= k;
    return t;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Session session;
  MpOutput* o = session.o;
  if (!o || size > 1u << 16) return 0;
  Reader in{data, size};
  PMedCharField field{};
  PMedFieldAttr& a = field.attr;
  a.kind = in.byte();
  a.editFlags = in.word();
  a.decimals = in.byte();
  a.rounding = in.byte();
  a.grouping = in.byte();
  a.negativeKind = in.byte();
  a.editBits = in.byte();
  a.dateTextKind = in.byte();
  a.alignment = in.byte();
  a.buttonKind = in.byte();
  a.currency[0] = in.byte();
  a.currency[1] = in.byte();
  a.separator[0] = in.byte();
  o->recordSwitch = in.byte() & 1;
  o->recordCodeKind = in.byte() % 8;
  o->fieldExtraMarks = in.byte() & 0x11;
  o->device->blankFields = in.byte() & 1;
  o->environment->noLengthWord = in.byte() & 1;
  const std::string pattern = in.text(64), currency = in.text(64), negative = in.text(8), constant = in.text(32),
                    alternate = in.text(32);
  a.pattern = pattern.c_str();
  a.currencyText = currency.c_str();
  a.negativeText = negative.c_str();
  a.constant = constant.c_str();
  a.alternateText = reinterpret_cast<const BYTE*>(alternate.data());
  a.alternateLength = WORD(alternate.size());
  const std::vector<BYTE> record(in.p, in.p + in.n);
  field.head.kind = 1;
  field.head.length = WORD(record.size() + (in.n % 3));  // the field may reach past the record
  o->record = record.data();
  o->recordLength = DWORD(record.size());
  o->pageCounted = 0;
  mpfchr_SetField(o, &field.head);
  const BYTE* text = nullptr;
  DWORD length = 0;
  if (mpcwr214_edadr(&o->ownStatus, o, &text, &length) > 0 && length > MP_EDIT_BUFFER_SIZE) std::abort();
  mpccm_StatusReset(&o->ownStatus);
  o->record = nullptr;
  o->currentField = nullptr;
  return 0;
}
