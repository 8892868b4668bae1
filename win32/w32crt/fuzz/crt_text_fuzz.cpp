// Any bytes as a file read in the C runtime's text mode, by _read in pieces
// of a size the first byte chooses and by a text stream: both must give
// the bytes with CR LF as LF, a lone CR kept and nothing from Ctrl-Z on.
// The first byte's top bits choose the open: read only or read and write,
// text asked for or taken as the default.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "w32crt/crt.h"

namespace {

std::string translated(const std::string& raw) {
  std::string out;
  for (size_t i = 0; i < raw.size() && raw[i] != 0x1A; ++i) {
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    out += raw[i];
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const unsigned piece = 1 + data[0] % 64;
  const std::string raw(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string path = zun_fuzz::home() + "/fuzz-text.txt";
  zun_fuzz::replaceFile(path, raw.data(), raw.size());
  const std::string expected = translated(raw);

  const unsigned open = data[0] >> 6;
  static const int flags[] = {_O_RDONLY, _O_RDWR | _O_TEXT, _O_RDONLY | _O_TEXT, _O_RDWR};
  static const char* const modes[] = {"rt", "r+t", "r", "r+"};
  const int fd = _open(path.c_str(), flags[open], 0);
  if (fd < 0) std::abort();
  std::string got;
  std::vector<char> buffer(piece);
  for (int n; (n = _read(fd, buffer.data(), piece)) > 0;) got.append(buffer.data(), n);
  if (got != expected || !_eof(fd) || _read(fd, buffer.data(), piece) != 0) std::abort();
  _close(fd);

  FILE* stream = zun_crt_fopen(path.c_str(), modes[open]);
  if (!stream) std::abort();
  got.clear();
  for (size_t n; (n = std::fread(buffer.data(), 1, piece, stream)) > 0;) got.append(buffer.data(), n);
  std::fclose(stream);
  if (got != expected) std::abort();
  return 0;
}
