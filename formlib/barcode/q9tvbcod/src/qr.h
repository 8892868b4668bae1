// The QR Code encoder: data segments to codewords with Reed-Solomon error
// correction, the module matrix with its function patterns, the mask chosen
// by penalty evaluation and the format and version information.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace bcod::qr {

constexpr int kMaxSize = 177;        // modules per side of version 40
constexpr int kMaxCodewords = 3808;  // total codewords of the largest symbol, with room
constexpr int kMaxSegments = 200;

// Internal segment modes (the interface numbers them differently).
enum QrMode : std::uint8_t { kNumeric = 0, kAlphanumeric = 1, kByte = 2, kKanji = 3 };

struct QrSegment {
  std::uint8_t mode = kNumeric;
  int length = 0;  // bytes of data; a kanji character counts 2
  const std::uint8_t* data = nullptr;
};

// The working record of one symbol; built zeroed for every encode.
struct QrEncoderState {
  // One byte a module, row by row: 1 dark.
  std::array<std::uint8_t, kMaxSize * kMaxSize> modules;
  // 1 = data module (placed and masked), 0 = function pattern or reserved.
  std::array<std::uint8_t, kMaxSize * kMaxSize> dataArea;
  // The masked symbol.
  std::array<std::uint8_t, kMaxSize * kMaxSize> masked;
  std::array<std::uint8_t, kMaxCodewords> codewords;
  std::array<std::uint8_t, kMaxCodewords> interleaved;
  std::uint8_t appendPresent;
  std::uint8_t appendPosition;  // high nibble position - 1, low nibble total - 1
  std::uint8_t appendParity;
  int model;  // 0 model 1, 1 model 2
  int automatic;
  int segmentCount;
  int eccLevel;  // 0 L, 1 M, 2 Q, 3 H
  int streamLength;
  int placedCodewords;
  int size;     // modules per side, 0 when encoding failed
  int version;  // 0 ... 39, -1 not chosen
  int mask;     // 0 ... 7, -1 chosen by evaluation
  int totalCodewords, dataCodewords, blockCount;
  int shortBlockData, eccPerBlock, shortBlocks, longBlocks;
  std::array<QrSegment, kMaxSegments> segments;

  std::uint8_t& at(std::array<std::uint8_t, kMaxSize * kMaxSize>& map, int x, int y) { return map[y * kMaxSize + x]; }
};

// A zeroed state with version and mask still to be chosen.
void QrResetState(QrEncoderState& s, int model, int eccLevel);

// Capacity figures of one version (index 0 ... 39) of the state's model at its level.
int QrTotalCodewords(int model, int versionIndex);
int QrDataCodewords(int model, int versionIndex, int eccLevel);
int QrBlockCount(int model, int versionIndex, int eccLevel);
// The data codewords the version choice may fill (model 1 keeps one back).
int QrCapacity(int model, int versionIndex, int eccLevel);
int QrLastVersion(int model);

// Bits of one segment: mode indicator, character count and data.
int QrSegmentBits(int mode, int length, int versionIndex);
// Smallest fitting version index, -1 when none.
int QrChooseVersion(const QrSegment* segments, int count, const QrEncoderState& s);
// Writes the data codewords; returns those written by the stream before padding.
int QrBuildBitStream(const QrSegment* segments, int count, QrEncoderState& s);
void QrAddErrorCorrection(QrEncoderState& s);
void QrInterleave(QrEncoderState& s);
// Builds one symbol; requestedVersion 0 = smallest fitting. 1 built, 0 does not fit.
int QrMakeSymbol(const QrSegment* segments, int count, int requestedVersion, QrEncoderState& s);

// Alphanumeric value of a character (lower case as upper), 0 for others.
int QrAlphanumericValue(std::uint8_t c);
// Reed-Solomon remainder of data[0..length) for degree ecc codewords.
void QrReedSolomon(const std::uint8_t* data, int length, int ecc, std::uint8_t* out);

// Matrix steps.
void QrBuildMatrix(QrEncoderState& s);
void QrApplyMask(int mask, QrEncoderState& s);
void QrChooseMask(QrEncoderState& s);
// 15 format bits (masked) for a level and mask.
int QrFormatBits(int model, int eccLevel, int mask);
// 18 version bits for a version number 7 ... 40.
int QrVersionBits(int version);
// Penalties of the two-stage mask choice over an n x n matrix (one byte a
// module, row stride kMaxSize).
int QrFirstStagePenalty(const std::uint8_t* m, int n);
int QrSecondStagePenalty(const std::uint8_t* m, int n);

}  // namespace bcod::qr

namespace bcod::qr {

constexpr int kMaxData = 7366;  // bytes of segment data in one request

// Results of the command-text steps (the interface's error codes).
constexpr short kOk = 0, kNoMemory = 1, kMalformed = 16, kTooLong = 17;

// A finished symbol for the drawing: n x n bytes, row by row, 1 dark.
struct QrSymbolMatrix {
  int size = 0;
  std::vector<std::uint8_t> cells;
};

// Character class of the automatic segmentation (a QrMode); bytes is set
// to 1 or 2.
int QrCharClass(const std::uint8_t* p, const std::uint8_t* end, int& bytes);
// Cuts data into segments of the state; sets segmentCount and version.
// Returns the characters read, or -1 when more than 200 segments are needed.
int QrSegmentAuto(const std::uint8_t* data, int length, QrEncoderState& s);
// Parses a command text into the state and builds the symbol; 0 or an error.
short QrParseCommandText(const std::uint8_t* text, int length, QrEncoderState& s);
// Parses and encodes a command text into a matrix; model 0 or 1.
short QrEncodeSymbol(const std::string& text, int model, QrSymbolMatrix& out);

}  // namespace bcod::qr
