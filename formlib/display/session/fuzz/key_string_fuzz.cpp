// Input-method strings reach the key dispatch from outside (the user's
// input method): every string, in sessions of each record code and with
// the string's flags, goes through the dispatch's string path into a
// current field whose cells are exactly its length. The first 4 bytes
// choose the session and the field; the rest is the string, copied into
// a block of exactly its length.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "key_dispatch.h"
#include "window_layer.h"

namespace {

// The engine attached, and the code conversion bound for the sessions
// with converted records (a VUD session's double-byte characters enter
// its cells through it).
bool attachOnce() {
  static const bool attached = MdwAttach(GetModuleHandleA(nullptr)) && (MdwLoadIconv(), true);
  return attached;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || !attachOnce()) return 0;
  static const BYTE kCodeKinds[4] = {0, 1, 4, 5};
  auto session = std::make_unique<WCT>();
  session->doubleSpace = 0x8140;
  session->recordCodeKind = kCodeKinds[data[0] & 3];
  session->codeKind = (data[0] & 0x04) ? MD_CODE_KIND_UNICODE : 0;
  session->insertMode = (data[0] >> 3) & 1;
  session->flags2 = static_cast<WORD>(data[0] & 0x20 ? 0x04 : 0);
  auto io = std::make_unique<PCT>();
  io->session = session.get();
  io->currentElement = 1;
  io->fieldKind = static_cast<BYTE>(1 + (data[1] & 3));
  io->numericSettings = (data[1] & 0x04) ? MD_FIELD_RIGHT_TO_LEFT : 0;
  io->sizeMode = static_cast<BYTE>((data[1] >> 3) & 3);
  const WORD n = static_cast<WORD>(1 + data[2] % 40);
  std::vector<MdDisplayCell> cells(n);
  for (MdDisplayCell& c : cells) MdfMakeFiller(&c);
  io->cellBuffer = cells.data();
  io->cellBufferSize = static_cast<DWORD>(n * sizeof(MdDisplayCell));
  io->cellCount = n;
  io->cursorIndex = static_cast<WORD>(data[3] % n);
  const size_t length = size - 4;
  std::unique_ptr<BYTE[]> text(new BYTE[length ? length : 1]);
  if (length) std::memcpy(text.get(), data + 4, length);
  BYTE event[MD_EVENT_SIZE] = {};
  const WORD code = MD_EVENT_KEY;
  std::memcpy(event + MD_EV_CODE, &code, 2);
  event[MD_EV_INPUT_KIND] = MD_KEY_STRING;
  event[MD_EV_CONVERTED] = (data[0] >> 6) & 1;
  event[MD_EV_KEY] = static_cast<BYTE>(data[0] >> 7);
  const BYTE* pointer = text.get();
  std::memcpy(event + MD_EV_STRING, &pointer, sizeof pointer);
  const WORD count = static_cast<WORD>(length > 0xFFFF ? 0xFFFF : length);
  std::memcpy(event + MD_EV_STRING_LENGTH, &count, 2);
  MdfKeyDispatch(io.get(), event);
  return 0;
}
