// The customer code of the postal barcode: validation of the caller's block,
// the prepared data, its 20 code characters and check character, the 67-bar
// sequence, the text line and the geometry in device dots. No drawing here.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "j9mrpbar/j9mrpbar.h"

namespace pbar {

constexpr int kCodePositions = 20;
constexpr int kCodes = kCodePositions + 1;  // with the check character
constexpr int kBars = 2 + kCodes * 3 + 2;

// Control codes as the bytes they are held in.
constexpr std::uint8_t kCC1 = 17, kCC2 = 18, kCC3 = 19, kCC4 = 20, kCC8 = 24;

// A bar: bit 0 reaches the top, bit 1 the bottom.
constexpr std::uint8_t kAscender = 1, kDescender = 2;

using Codes = std::array<std::uint8_t, kCodes>;
using Bars = std::array<std::uint8_t, kBars>;

// 0 when the block can be drawn, else the error code (first failure wins).
LONG validate(const PostBarCodeParam* param);

// The first 20 characters without the hyphen after the postal code's third
// digit and the one after its seventh.
std::string prepareData(std::string_view data);

// The 20 code characters of the prepared data and the check character.
Codes encode(std::string_view prepared);
std::uint8_t checkCharacter(const std::uint8_t* codes, int count);

Bars barSequence(const Codes& codes);

// The prepared data as far as it was encoded, "*" up to 20 positions, and
// the check character ("*" for a control code).
std::string textLine(std::string_view prepared, std::uint8_t check);

// Bar lengths, pitch and width in device dots.
struct BarGeometry {
  int longBar = 0;                                       // L
  int timing = 0;                                        // T
  int pitch = 0;                                         // P
  int width = 0;                                         // W
  int offset() const { return (longBar - timing) / 2; }  // C: where the timing bar starts
  int along() const { return 66 * pitch + width; }
};
// dpiAlong: the resolution along the bars' sequence; dpiAcross: across it.
BarGeometry barGeometry(int dpiAlong, int dpiAcross, int size);

// The text line in device dots (dpiAcross: across the text line).
struct TextGeometry {
  int height = 0;  // H, what the extent adds besides the gap
  int glyphWidth = 0;
  int glyphHeight = 0;
  int cell = 0;  // 3 x P
  int gap = 0;   // between bars and text, 2.5 mm
};
TextGeometry textGeometry(int dpiAcross, int size, int pitch);

}  // namespace pbar
