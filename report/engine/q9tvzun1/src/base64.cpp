// Base64 barcode data: whole groups of four characters, decoded until a
// padding character or the end of the room.
#include "base64.h"

namespace {

// Turns trimmed Base64 text into bytes group by group, so the bytes of groups before a bad one are
// already in dest, and taken off *room, when the call fails.
constexpr int kNullArgument = 175;
constexpr int kInvalidData = 438;
constexpr int kGroup = 4;

}  // namespace

int DecodeBase64(const char* text, int length, BYTE* dest, int* room) {
  if (!text || !dest || !room) return kNullArgument;
  int start = 0, end = length;
  while (start < end && text[start] == ' ') ++start;
  while (end > start && text[end - 1] == ' ') --end;
  for (int at = start; at<end&& * room> 0; at += kGroup) {
    if (end - at < kGroup) return kInvalidData;
    BYTE v[kGroup];
    for (int i = 0; i < kGroup; ++i)
      if ((v[i] = Base64Tbl[static_cast<unsigned char>(text[at + i])]) == BASE64_INVALID) return kInvalidData;
    const BYTE bytes[3] = {static_cast<BYTE>(v[0] << 2 | v[1] >> 4), static_cast<BYTE>(v[1] << 4 | v[2] >> 2),
                           static_cast<BYTE>(v[2] << 6 | v[3])};
    for (int i = 0; i < 3; ++i) {
      // Byte i needs character i + 1 of the group, so padding there ends the data: QUI= gives 0x41
      // and 0x42, then stops at i = 2.
      if (i > 0 && text[at + i + 1] == '=') return 0;
      if (*room == 0) return 0;
      *dest++ = bytes[i];
      --*room;
    }
  }
  return 0;
}
