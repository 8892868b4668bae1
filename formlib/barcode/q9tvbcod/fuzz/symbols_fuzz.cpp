// Any bytes as barcode data and parameters, drawn and measured into a small
// memory DC: every linear symbology (one a byte-0 value, the add-on pairs
// through FMultiBarCodeDraw), POSTNET and FIM, QR Code in up to four
// segments, and the postal customer code. Bytes 1 to 8 are the flags, module
// width, gap, angle and bar height; the rest is the data.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "j9mrpbar/j9mrpbar.h"
#include "q9tvbcod/q9tvbcod.h"

namespace {

// Byte 0 of the input picks an entry by position, so reordering the table or adding to it changes
// what an existing corpus input draws.
constexpr DWORD kLinear[] = {BCT_EAN,
                             BCT_NW7,
                             BCT_CODE39,
                             BCT_CODE128,
                             BCT_ITF,
                             BCT_INDUSTRIAL25,
                             BCT_ITF14,
                             BCT_ITF16,
                             BCT_ITF6,
                             BCT_UPCA,
                             BCT_UPCE,
                             BCT_CODE39_DI,
                             BCT_CODE39_DI_TEXT,
                             BCT_GS1_128,
                             BCT_GS1_128_AI91,
                             BCT_EAN_ADDON_MAIN8,
                             BCT_EAN_ADDON_MAIN13};
constexpr int kLinearCount = sizeof kLinear / sizeof kLinear[0];

// The parameters are in/out, so p is set back to the given values before each call; otherwise one
// call's results would become the next one's input.
void linear(HDC dc, RECT rect, DWORD type, const BarCodeParam& given, const std::string& data) {
  short error = 0;
  BarCodeParam p = given;
  FGetBarCodeSize(dc, type, data.c_str(), &p, &error);
  p = given;
  FBarCodeDraw(dc, &rect, type, data.c_str(), &p, &error);
  p = given;
  FBarCodeDrawEx(dc, &rect, type, data.data(), static_cast<int>(data.size()), &p, &error);
  p = given;
  FGetBarCodeInfo(dc, type, &p, &error);
  MultiBarCodeParam m{};
  // Keeps just the bits the pair's own flags define: the gap given (0x01000010) and the pair not
  // centred (0x08000000).
  m.dwFlags = given.dwFlags & 0x09000010u;
  m.main = given;
  m.addOn = given;
  m.lGap = given.lGap;
  FMultiBarCodeDraw(dc, &rect, type | BCT_ADDON, data.c_str(), &m, &error);
}

// The short bars get half the height of the tall ones, so a height of 0 or 1 gives short bars of
// height 0.
void postnet(HDC dc, RECT rect, const BarCodeParam& given, const std::string& data) {
  short error = 0;
  UspBarCodeParam u{given.dwFlags, given.lModuleWidth, given.lGap, given.lBarHeight, given.lBarHeight / 2};
  DWORD options = given.dwFlags;
  FUspBarCodeDraw(dc, &rect, data.c_str(), &options, &error);
  FUspBarCodeDrawEx(dc, &rect, data.c_str(), &u, &error);
  int size[2];
  FGetUspBarCodeSizeEx(dc, static_cast<int>(data.size()), &u, size, &error);
  // Where char is signed, a first byte above 127 gives a negative remainder, so the pattern runs
  // from -5 to 5 and not just from 0.
  FFIMDrawEx(dc, &rect, data.empty() ? 0 : data[0] % 6, &u, &error);
}

void qr(HDC dc, RECT rect, const BarCodeParam& given, const std::string& data) {
  std::vector<TwoDCodeSegment> segments;
  // Byte 0xFF splits the data, and the first byte of each piece, modulo 5, is its mode: 01 "12" FF
  // 02 "AB" gives numeric "12" and alphanumeric "AB". The test at <= size lets empty data or a
  // trailing 0xFF still yield an empty byte segment. What follows the fourth piece is dropped. The
  // segments point into data, which must outlive the calls below.
  for (size_t at = 0; at <= data.size() && segments.size() < 4;) {
    size_t end = data.find('\xFF', at);
    if (end == std::string::npos) end = data.size();
    const LONG mode = at < end ? static_cast<unsigned char>(data[at]) % 5 : TDM_BYTE;
    const size_t from = at < end ? at + 1 : at;
    segments.push_back(TwoDCodeSegment{mode, static_cast<LONG>(end - from), data.data() + from});
    at = end + 1;
  }
  TwoDCodeParam p{};
  p.dwFlags = given.dwFlags & 0xFC00000Fu;
  // A version of 0 to 40, so 0, which is no QR version, is tried as well.
  p.lVersion = given.lGap % 41;
  p.lEccPercent = (given.lBarHeight & 3) == 0   ? 7
                  : (given.lBarHeight & 3) == 1 ? 15
                  : (given.lBarHeight & 3) == 2 ? 25
                                                : 30;
  p.lModuleWidth = p.lModuleHeight = given.lModuleWidth;
  p.lAngle = given.lAngle;
  // Position and count vary independently and may disagree: a gap of 15 asks for position 16 in a
  // series of 2.
  p.lAppendPosition = 1 + given.lGap % 16;
  p.lAppendCount = 2 + given.lGap % 15;
  short error = 0;
  // Bit 0 is also the low bit of the placement along x, so model 1 comes with start or end
  // placement only.
  const int kind = given.dwFlags & 1 ? TDK_QR_MODEL1 : TDK_QR_MODEL2;
  int size[2];
  FGet2DCodeSize(dc, kind, static_cast<int>(segments.size()), segments.data(), &p, size, &error);
  F2DCodeDraw(dc, &rect, kind, static_cast<int>(segments.size()), segments.data(), &p, &error);
}

void postal(HDC dc, RECT rect, const BarCodeParam& given, const std::string& data) {
  PostBarCodeParam p{rect.left,    rect.top,
                     rect.right,   rect.bottom,
                     data.c_str(), 80 + given.lGap % 40,
                     given.lAngle, static_cast<LONG>(given.dwFlags & 1)};
  LONG error = 0;
  SIZE extent;
  FGetSizePostBarCode(dc, &p, &extent, &error);
  FDrawPostBarCode(dc, &p, &error);
}

}  // namespace

// One byte for the kind and eight for the parameters come before the data; anything shorter is
// ignored.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9) return 0;
  BarCodeParam p{};
  // All 32 flag bits come straight from the input, undefined ones included; memcpy allows for the
  // unaligned address.
  std::memcpy(&p.dwFlags, data + 1, 4);
  p.lModuleWidth = data[5] % 9;
  p.lGap = data[6];
  const LONG angles[] = {0, 90, 180, 270, 45, -90};
  p.lAngle = angles[data[7] % 6];
  p.lBarHeight = data[8] % 64;
  // One narrow unit to 2 or 3 wide units, chosen by the low bit of the gap byte.
  p.wRatio = static_cast<WORD>(0x0100 | (2 + data[6] % 2));
  p.lQuietWidth = data[5] / 16;
  const std::string text(reinterpret_cast<const char*>(data + 9), size - 9);
  // Cut at the first NUL for the entries that take C strings; the QR segments carry lengths and
  // get the whole text.
  const std::string terminated = text.c_str();

  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateCompatibleBitmap(dc, 200, 120);
  HGDIOBJ old = SelectObject(dc, bm);
  // The rectangle is inset by 4 on each side, so a symbol has 192 by 112 pixels of the 200 by 120
  // bitmap.
  const RECT rect{4, 4, 196, 116};
  const int kind = data[0] % (kLinearCount + 3);
  if (kind < kLinearCount)
    linear(dc, rect, kLinear[kind], p, terminated);
  else if (kind == kLinearCount)
    postnet(dc, rect, p, terminated);
  else if (kind == kLinearCount + 1)
    qr(dc, rect, p, text);
  else
    postal(dc, rect, p, terminated);
  // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
  SelectObject(dc, old);
  DeleteObject(bm);
  DeleteDC(dc);
  return 0;
}

// Debian's fontconfig loses two small blocks while it parses its own
// configuration files at FcInit; everything else is still checked.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
