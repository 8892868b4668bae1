// Any bytes as a file read through the file layer. The first byte chooses
// the form-feed mode and the reader (lines of bytes, of little- or
// big-endian UCS-2 units, or block reads with a seek between them), the
// second the caller's buffer size; the rest is the file. A line must end
// within the buffer, and every call must take some of the file until its end.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "filelayer/file_layer.h"
#include "fuzz_support.h"

namespace {

// A line reader's answer: terminated inside the buffer (two zero bytes for
// UCS-2), and for bytes with no LF before its end.
void checkLine(const std::vector<char>& buffer, bool ucs2) {
  const size_t n = buffer.size();
  if (!ucs2) {
    const size_t length = strnlen(buffer.data(), n);
    if (length >= n) std::abort();
    const char* lf = static_cast<const char*>(std::memchr(buffer.data(), '\n', length));
    if (lf && lf != buffer.data() + length - 1) std::abort();
    return;
  }
  for (size_t i = 0; i + 1 < n; i += 2)
    if (buffer[i] == 0 && buffer[i + 1] == 0) return;
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::string path = zun_fuzz::home() + "/fuzz-layer.txt";
  zun_fuzz::replaceFile(path, data + 2, size - 2);
  Zun1Win32File* file = Zun1Win32_fopen(path.c_str(), "r");
  if (!file) std::abort();
  file->formFeedMode = data[0] % 3;
  const int reader = (data[0] >> 2) % 4;
  std::vector<char> buffer(2 + data[1]);
  const size_t most = size + 4;  // each call takes a unit at least
  for (size_t calls = 0;; ++calls) {
    if (calls > most) std::abort();
    if (reader == 3) {
      if (Zun1Win32_freadEx(buffer.data(), 1, buffer.size(), file) == 0) break;  // the items read
      if (calls == 1) Zun1Win32_fseek(file, static_cast<long>(data[1] % 7), 1);
      continue;
    }
    std::memset(buffer.data(), 0x55, buffer.size());
    char* got = reader == 0   ? Zun1Win32_fgets(buffer.data(), static_cast<int>(buffer.size()), file)
                : reader == 1 ? Zun1Win32_fgetsW(buffer.data(), static_cast<int>(buffer.size()), file)
                              : Zun1Win32_fgetsW_BE(buffer.data(), static_cast<int>(buffer.size()), file);
    if (!got) break;
    checkLine(buffer, reader != 0);
  }
  Zun1Win32_fseek(file, 0, 0);
  std::vector<char> block(size + 8);
  Zun1Win32_fread(block.data(), 1, block.size(), file);
  Zun1Win32_fclose(file);
  return 0;
}
