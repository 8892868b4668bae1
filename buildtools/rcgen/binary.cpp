/*
 * Serialises parsed dialogs, bitmaps and icons into the little-endian byte layouts of Windows
 * resources. Each public function fills a Writer of its own from front to back and moves the
 * buffer out at the end, so the order of the calls is the format. Bitmaps and icon images share
 * the header and the row-padding rule.
 */
#include "binary.h"

namespace rcgen {

namespace {

class Writer {
 public:
  void byte(std::uint8_t b) { bytes_.push_back(b); }
  // Low byte first whatever the host's order: 0x1234 is stored as 34 12. dword builds on this, low
  // word first.
  void word(std::uint16_t w) { byte(static_cast<std::uint8_t>(w)), byte(static_cast<std::uint8_t>(w >> 8)); }
  void dword(std::uint32_t d) { word(static_cast<std::uint16_t>(d)), word(static_cast<std::uint16_t>(d >> 16)); }
  void text(const std::u16string& s) {
    for (char16_t c : s) word(c);
    word(0);
  }
  // The leading 0xFFFF tells a reader that a number follows instead of a zero-terminated string.
  void textOrNumber(const TextOrNumber& t) {
    if (t.isNumber) {
      word(0xFFFF);
      word(t.number);
    } else {
      text(t.text);
    }
  }
  void placement(const Placement& p) {
    word(static_cast<std::uint16_t>(p.x)), word(static_cast<std::uint16_t>(p.y));
    word(static_cast<std::uint16_t>(p.cx)), word(static_cast<std::uint16_t>(p.cy));
  }
  // Counts from the start of the buffer, so it holds only while the Writer contains the whole
  // resource.
  void alignTo4() {
    while (bytes_.size() % 4) byte(0);
  }
  Bytes take() { return std::move(bytes_); }

 private:
  Bytes bytes_;
};

void infoHeader(Writer& w, int width, int height, int bits, std::uint32_t imageSize, std::uint32_t colours) {
  w.dword(40);
  w.dword(static_cast<std::uint32_t>(width));
  w.dword(static_cast<std::uint32_t>(height));
  w.word(1);  // planes
  w.word(static_cast<std::uint16_t>(bits));
  w.dword(0);  // BI_RGB
  w.dword(imageSize);
  w.dword(0), w.dword(0);  // no resolution
  w.dword(colours);
  w.dword(0);
}

// Bytes in a row, rounded up to a multiple of four: 9 pixels of 4 bits are 36 bits, (36 + 31) / 32
// = 2, so 8 bytes.
size_t strideOf(int width, int bits) { return (static_cast<size_t>(width) * bits + 31) / 32 * 4; }

}  // namespace

Bytes dialogTemplate(const Dialog& d) {
  Writer w;
  // The two forms order the style fields differently: extended has the extended style first, plain
  // has it second.
  if (d.extended) {
    w.word(1), w.word(0xFFFF);  // version and signature
    w.dword(d.help);
    w.dword(d.exStyle);
    w.dword(d.style);
  } else {
    w.dword(d.style);
    w.dword(d.exStyle);
  }
  w.word(static_cast<std::uint16_t>(d.controls.size()));
  w.placement(d.at);
  w.word(0);  // no menu
  w.text(d.cls);
  w.text(d.caption);
  // Readers expect these fields only if the style has DS_SETFONT, so hasFont must agree with that
  // bit.
  if (d.hasFont) {
    w.word(d.pointSize);
    if (d.extended) {
      w.word(d.weight);
      w.byte(d.italic);
      w.byte(d.charset);
    }
    w.text(d.face);
  }
  for (const Control& c : d.controls) {
    // The texts before a control vary in length, and each control must start on a 4-byte boundary.
    w.alignTo4();
    if (d.extended) {
      w.dword(c.help);
      w.dword(c.exStyle);
      w.dword(c.style);
    } else {
      w.dword(c.style);
      w.dword(c.exStyle);
    }
    w.placement(c.at);
    if (d.extended) {
      w.dword(c.id);
    } else {
      w.word(static_cast<std::uint16_t>(c.id));
    }
    w.textOrNumber(c.cls);
    w.textOrNumber(c.text);
    w.word(0);  // no creation data
  }
  return w.take();
}

Bytes packedDib(const Bitmap& b) {
  const int bits = b.palette.letters.size() <= 16 ? 4 : 8;
  const Picture& p = b.picture;
  const size_t stride = strideOf(p.width(), bits);
  Writer w;
  infoHeader(w, p.width(), p.height(), bits, static_cast<std::uint32_t>(stride * p.height()),
             static_cast<std::uint32_t>(b.palette.letters.size()));
  // The table follows the order of letters, which the indexes from indexOf must match.
  for (char letter : b.palette.letters) {
    const Colour& c = b.palette.colours.at(letter);
    w.byte(c.b), w.byte(c.g), w.byte(c.r), w.byte(0);
  }
  for (int row = p.height() - 1; row >= 0; --row) {
    Bytes line(stride, 0);
    for (int x = 0; x < p.width(); ++x) {
      const auto index = static_cast<std::uint8_t>(b.palette.indexOf(p.rows[row][x]));
      if (bits == 8) {
        line[x] = index;
      } else {
        // The left pixel of a pair takes the high half: indexes 3 and 10 give 0x3A.
        line[x / 2] |= static_cast<std::uint8_t>(x % 2 ? index : index << 4);
      }
    }
    for (std::uint8_t byte : line) w.byte(byte);
  }
  return w.take();
}

Bytes iconImage(const Palette& palette, const Picture& p) {
  const size_t colourStride = strideOf(p.width(), 32);
  const size_t maskStride = strideOf(p.width(), 1);
  Writer w;
  // The height is doubled because it covers the colour rows and the mask rows together.
  infoHeader(w, p.width(), p.height() * 2, 32, static_cast<std::uint32_t>((colourStride + maskStride) * p.height()), 0);
  for (int row = p.height() - 1; row >= 0; --row) {
    for (int x = 0; x < p.width(); ++x) {
      const Colour& c = palette.colours.at(p.rows[row][x]);
      if (c.transparent) {
        w.dword(0);
      } else {
        w.byte(c.b), w.byte(c.g), w.byte(c.r), w.byte(0xFF);
      }
    }
  }
  for (int row = p.height() - 1; row >= 0; --row) {
    Bytes line(maskStride, 0);
    for (int x = 0; x < p.width(); ++x) {
      // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
      if (palette.colours.at(p.rows[row][x]).transparent) line[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    for (std::uint8_t byte : line) w.byte(byte);
  }
  return w.take();
}

Bytes iconGroup(const std::vector<GroupEntry>& entries) {
  Writer w;
  w.word(0), w.word(1);  // reserved, type icon
  w.word(static_cast<std::uint16_t>(entries.size()));
  for (const GroupEntry& e : entries) {
    // A byte cannot hold 256, so 0 stands for it.
    w.byte(static_cast<std::uint8_t>(e.width == 256 ? 0 : e.width));
    w.byte(static_cast<std::uint8_t>(e.height == 256 ? 0 : e.height));
    w.byte(0);  // more than 256 colours
    w.byte(0);
    w.word(1);   // planes
    w.word(32);  // bits
    w.dword(e.bytes);
    w.word(e.iconId);
  }
  return w.take();
}

}  // namespace rcgen
