// Build step: draws the support tool's collecting animation (a sheet of
// paper moving from a document to a folder, frame by frame) and writes it as
// an uncompressed AVI clip: one video stream of 8-bit frames with a four-
// colour palette, an index, no other stream.
//
// Usage: zun_make_clip OUTPUT.avi
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 40;
constexpr int kFrames = 8;
constexpr std::uint32_t kMicrosecondsPerFrame = 125000;
// Palette indexes.
constexpr std::uint8_t kBackground = 0, kOutline = 1, kPaper = 2, kFolder = 3;
// Blue, green, red, reserved.
constexpr std::uint8_t kPalette[4][4] = {
    {0xC0, 0xC0, 0xC0, 0}, {0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0}, {0x40, 0xC0, 0xE0, 0}};

using Bytes = std::vector<std::uint8_t>;
// One frame, rows from the top.
using Frame = std::vector<std::uint8_t>;

void box(Frame& f, int x, int y, int w, int h, std::uint8_t fill) {
  for (int row = y; row < y + h; ++row) {
    for (int col = x; col < x + w; ++col) {
      if (row < 0 || row >= kHeight || col < 0 || col >= kWidth) continue;
      const bool edge = row == y || row == y + h - 1 || col == x || col == x + w - 1;
      f[static_cast<size_t>(row * kWidth + col)] = edge ? kOutline : fill;
    }
  }
}

Frame drawFrame(int index) {
  Frame f(kWidth * kHeight, kBackground);
  box(f, 8, 6, 22, 28, kPaper);      // the document the material comes from
  box(f, 126, 12, 28, 22, kFolder);  // the collection folder
  box(f, 126, 8, 12, 5, kFolder);    // its tab
  const int x = 34 + index * (88 / (kFrames - 1));
  const int y = 10 + (index % 2);
  box(f, x, y, 14, 18, kPaper);  // the sheet on its way
  return f;
}

void put16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void fourcc(Bytes& b, const char* code) { b.insert(b.end(), code, code + 4); }
void set32(Bytes& b, size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A chunk with its header; the size is filled in by close.
size_t open(Bytes& b, const char* code, const char* listType = nullptr) {
  fourcc(b, code);
  const size_t at = b.size();
  put32(b, 0);
  if (listType) fourcc(b, listType);
  return at;
}
void close(Bytes& b, size_t at) {
  set32(b, at, static_cast<std::uint32_t>(b.size() - at - 4));
  if (b.size() % 2) b.push_back(0);
}

Bytes clip() {
  const std::uint32_t frameBytes = kWidth * kHeight;  // rows of 160 bytes need no padding
  Bytes b;
  const size_t riff = open(b, "RIFF", "AVI ");
  const size_t hdrl = open(b, "LIST", "hdrl");
  const size_t avih = open(b, "avih");
  put32(b, kMicrosecondsPerFrame);
  put32(b, frameBytes * 1000000 / kMicrosecondsPerFrame);
  put32(b, 0);
  put32(b, 0x10);  // AVIF_HASINDEX
  put32(b, kFrames);
  put32(b, 0);
  put32(b, 1);  // one stream
  put32(b, frameBytes);
  put32(b, kWidth);
  put32(b, kHeight);
  for (int i = 0; i < 4; ++i) put32(b, 0);
  close(b, avih);
  const size_t strl = open(b, "LIST", "strl");
  const size_t strh = open(b, "strh");
  fourcc(b, "vids");
  fourcc(b, "DIB ");
  put32(b, 0);
  put16(b, 0);
  put16(b, 0);
  put32(b, 0);
  put32(b, kMicrosecondsPerFrame);  // scale / rate: the frame time in seconds
  put32(b, 1000000);
  put32(b, 0);
  put32(b, kFrames);
  put32(b, frameBytes);
  put32(b, 0xFFFFFFFFu);
  put32(b, 0);
  put16(b, 0);
  put16(b, 0);
  put16(b, kWidth);
  put16(b, kHeight);
  close(b, strh);
  const size_t strf = open(b, "strf");
  put32(b, 40);
  put32(b, kWidth);
  put32(b, kHeight);  // rows bottom-up
  put16(b, 1);
  put16(b, 8);
  put32(b, 0);  // BI_RGB
  put32(b, frameBytes);
  put32(b, 0);
  put32(b, 0);
  put32(b, 4);  // colours used
  put32(b, 4);
  for (const auto& colour : kPalette) b.insert(b.end(), colour, colour + 4);
  close(b, strf);
  close(b, strl);
  close(b, hdrl);
  const size_t movi = open(b, "LIST", "movi");
  const size_t moviStart = movi + 4;  // the index counts from the list's type
  std::vector<std::uint32_t> offsets;
  for (int i = 0; i < kFrames; ++i) {
    offsets.push_back(static_cast<std::uint32_t>(b.size() - moviStart));
    const size_t chunk = open(b, "00db");
    const Frame f = drawFrame(i);
    for (int row = kHeight - 1; row >= 0; --row) {
      b.insert(b.end(), f.begin() + row * kWidth, f.begin() + (row + 1) * kWidth);
    }
    close(b, chunk);
  }
  close(b, movi);
  const size_t idx1 = open(b, "idx1");
  for (std::uint32_t offset : offsets) {
    fourcc(b, "00db");
    put32(b, 0x10);  // AVIIF_KEYFRAME
    put32(b, offset);
    put32(b, frameBytes);
  }
  close(b, idx1);
  close(b, riff);
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zun_make_clip OUTPUT.avi\n");
    return 2;
  }
  const Bytes data = clip();
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (!out) {
    std::fprintf(stderr, "zun_make_clip: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
