// The reply envelope of the server operations and the encoded request text.
#include <cstring>

#include "ura1_internal.h"

namespace ura1 {

namespace {

// Reads the header in front of a server reply and turns request text into printable characters.
// readEnvelope builds its numbers byte by byte, lowest first, so alignment and host byte order do
// not matter. UraEncode64 writes the text length as a first group of four characters, then every
// three bytes as four more.
DWORD little32(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
         static_cast<DWORD>(p[3]) << 24;
}

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789()";

void appendGroup(std::string& out, DWORD bits) {
  out += kAlphabet[(bits >> 18) & 63];
  out += kAlphabet[(bits >> 12) & 63];
  out += kAlphabet[(bits >> 6) & 63];
  out += kAlphabet[bits & 63];
}

}  // namespace

bool readEnvelope(const BYTE* reply, size_t length, Envelope& envelope) {
  if (!reply || length < kEnvelopeSize) return false;
  envelope.status = static_cast<WORD>(reply[0] | reply[1] << 8);
  envelope.errorCode = little32(reply + 4);
  envelope.payloadLength = little32(reply + 8);
  // The subtraction cannot wrap, since shorter replies were turned away above; adding the header
  // size to payloadLength could.
  return envelope.payloadLength <= length - kEnvelopeSize;
}

std::string UraEncode64(const char* text, size_t length) {
  if (!text) return {};
  if (length == 0) length = std::strlen(text);
  if (length == 0) return {};
  std::string out;
  out.reserve(4 + (length + 2) / 3 * 4);
  appendGroup(out, static_cast<DWORD>(length & 0xFFFFFF));
  const auto* bytes = reinterpret_cast<const BYTE*>(text);
  for (size_t i = 0; i < length; i += 3) {
    // Missing bytes of the last group count as 0, and the length in front tells them from data:
    // "A" becomes AAABQQAA.
    DWORD bits = static_cast<DWORD>(bytes[i]) << 16;
    if (i + 1 < length) bits |= static_cast<DWORD>(bytes[i + 1]) << 8;
    if (i + 2 < length) bits |= bytes[i + 2];
    appendGroup(out, bits);
  }
  return out;
}

}  // namespace ura1
