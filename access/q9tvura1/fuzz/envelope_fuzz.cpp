// Fuzz target: reply envelopes of the server operations and the encoded
// request text. Whatever the bytes, the envelope is read only within them.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ura1_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that a read past the reply shows.
  std::vector<BYTE> reply(data, data + size);
  ura1::Envelope envelope;
  if (ura1::readEnvelope(reply.data(), reply.size(), envelope)) {
    volatile BYTE sum = 0;
    for (DWORD i = 0; i < envelope.payloadLength; ++i) sum = sum + reply[ura1::kEnvelopeSize + i];
    (void)sum;
  }
  // A length of 0 means "up to the terminator", which raw bytes lack.
  if (size) {
    std::string encoded = ura1::UraEncode64(reinterpret_cast<const char*>(reply.data()), size);
    if (encoded.size() != 4 + (size + 2) / 3 * 4) std::abort();
  }
  return 0;
}
