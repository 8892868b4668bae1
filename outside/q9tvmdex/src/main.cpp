// The test stand-in of the image conversion program (module kind 7). Its
// command line is the program name, a blank, then the image file and the
// BMP file it must write, each as a length in five digits followed by the
// name. It writes a 24-bit BMP of 40 x 20 pixels in the colour that
// ZUN_MDEX_COLOUR gives (RRGGBB, white by default) at the named path, puts
// its command line into the file ZUN_MDEX_LOG names, and exits with
// ZUN_MDEX_EXIT (0 by default; with a nonzero code it writes no BMP). It
// reads no image. Never installed: the system converts through the bitmap
// converter.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "w32base/w32base.h"

namespace {

// The name after a five-digit length at `at`; false when the line is cut.
bool lengthPrefixed(const std::string& line, size_t* at, std::string* name) {
  if (*at + 5 > line.size()) return false;
  const std::string digits = line.substr(*at, 5);
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  const size_t length = size_t(std::atoi(digits.c_str()));
  *at += 5;
  if (*at + length > line.size()) return false;
  *name = line.substr(*at, length);
  *at += length;
  return true;
}

void put32(std::vector<BYTE>& b, size_t at, DWORD v) {
  for (int i = 0; i < 4; ++i) b[at + i] = BYTE(v >> (8 * i));
}

bool writeBmp(const std::string& path, DWORD rgb) {
  const int w = 40, h = 20, stride = w * 3;
  std::vector<BYTE> b(54 + size_t(stride) * h, 0);
  b[0] = 'B';
  b[1] = 'M';
  put32(b, 2, DWORD(b.size()));
  put32(b, 10, 54);
  put32(b, 14, 40);
  put32(b, 18, w);
  put32(b, 22, h);
  b[26] = 1;
  b[28] = 24;
  for (size_t p = 54; p + 2 < b.size(); p += 3) {
    b[p] = BYTE(rgb);
    b[p + 1] = BYTE(rgb >> 8);
    b[p + 2] = BYTE(rgb >> 16);
  }
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, b.data(), DWORD(b.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == b.size();
}

}  // namespace

int main() {
  const std::string line = GetCommandLineA();
  if (const char* log = std::getenv("ZUN_MDEX_LOG")) {
    if (FILE* f = std::fopen(log, "a")) {
      std::fprintf(f, "%s\n", line.c_str());
      std::fclose(f);
    }
  }
  const char* exitCode = std::getenv("ZUN_MDEX_EXIT");
  if (exitCode && std::atoi(exitCode) != 0) return std::atoi(exitCode);
  size_t at = line.find(' ');
  std::string image, bitmap;
  if (at == std::string::npos || !lengthPrefixed(line, &++at, &image) || !lengthPrefixed(line, &at, &bitmap)) return 2;
  const char* colour = std::getenv("ZUN_MDEX_COLOUR");
  const DWORD rgb = colour ? DWORD(std::strtoul(colour, nullptr, 16)) : 0xFFFFFFu;
  return writeBmp(bitmap, rgb) ? 0 : 1;
}
