// The decoder's fixed-point inverse DCT of one 8 x 8 block: a separable
// form over the scaled multipliers, every division truncating toward zero
// (C++ integer division does), so that the same block gives the same
// samples on every machine.
#include <initializer_list>

#include "codecs/dct.h"

namespace {

// The transform order of the coefficients: frequency k goes to row (and
// column) kOrder[k] of the working matrix.
constexpr int kOrder[8] = {0, 5, 2, 7, 1, 4, 3, 6};

using Matrix = std::int32_t[8][8];

// The first stage: sums and differences of the odd and even pairs.
inline void stageE(const std::int32_t* x, std::int32_t* out) {
  out[0] = 4 * x[0];
  out[1] = 4 * x[1];
  out[2] = 2 * (x[2] - x[3]);
  out[3] = 2 * (x[2] + x[3]);
  out[4] = 2 * (x[4] - x[7]);
  out[5] = (x[5] + x[6]) - (x[4] + x[7]);
  out[6] = 2 * (x[5] - x[6]);
  out[7] = (x[4] + x[7]) + (x[5] + x[6]);
}

// The last stage: the butterflies that give the eight samples of a line.
inline void stageF(const std::int32_t* x, std::int32_t* out) {
  const std::int32_t g = x[0] + x[1], h = 2 * x[3], l = 4 * x[7], m = 4 * x[6] - l, a = 2 * x[2] - h,
                     f = x[0] - x[1], b = 4 * x[5] - m;
  out[0] = (g + h + l) / 8;
  out[1] = (m + a + f) / 8;
  out[2] = (f + b - a) / 8;
  out[3] = (g - h - b - 4 * x[4]) / 8;
  out[4] = (g + b + 4 * x[4] - h) / 8;
  out[5] = (f - a - b) / 8;
  out[6] = (a + f - m) / 8;
  out[7] = (g + h - l) / 8;
}

// Applies stage to every row of in, and then to every row of its
// transpose: the result is the transpose of the stage run along both axes.
template <void (*Stage)(const std::int32_t*, std::int32_t*)>
void bothAxes(Matrix in, Matrix out) {
  Matrix rows;
  for (int r = 0; r < 8; ++r) Stage(in[r], rows[r]);
  for (int c = 0; c < 8; ++c) {
    std::int32_t column[8];
    for (int r = 0; r < 8; ++r) column[r] = rows[r][c];
    Stage(column, out[c]);
  }
}

// The rotation of a pair (p, q) with the constants of the odd frequencies 1
// and 7 (rows and columns 0, 1, 3, 7 of the pair's other axis).
inline void rotateOdd(std::int32_t& p, std::int32_t& q) {
  const std::int32_t t = 98 * (p - q);
  const std::int32_t np = -((334 * p - t) / 256), nq = -((t - 139 * q) / 256);
  p = np;
  q = nq;
}

// The rotation of a pair with the constants of frequencies 3 and 5
// (rows and columns 2 and 5 of the other axis).
inline void rotateEven(std::int32_t& p, std::int32_t& q) {
  const std::int32_t t = 69 * (p - q);
  const std::int32_t np = (2 * (t - 237 * p)) / 256, nq = (2 * (98 * q - t)) / 256;
  p = np;
  q = nq;
}

void rotations(Matrix x) {
  for (int r : {0, 1, 3, 7}) {
    std::int32_t* row = x[r];
    row[2] = 362 * row[2] / 256;
    row[5] = 362 * row[5] / 256;
    rotateOdd(row[4], row[6]);
  }
  for (int r : {2, 5}) {
    std::int32_t* row = x[r];
    for (int c : {0, 1, 3, 7}) row[c] = 362 * row[c] / 256;
    row[2] = 2 * row[2];
    row[5] = 2 * row[5];
    rotateEven(row[4], row[6]);
  }
  for (int c : {0, 1, 3, 7}) rotateOdd(x[4][c], x[6][c]);
  for (int c : {2, 5}) rotateEven(x[4][c], x[6][c]);
  const std::int32_t a = x[4][4], b = x[6][6], k = x[6][4], d = x[4][6];
  const std::int32_t f = 181 * (a - b + k + d) / 256, g = 181 * (a - b - k - d) / 256;
  x[4][4] = (a + b + f) / 2;
  x[6][4] = (d + g - k) / 2;
  x[4][6] = (g + k - d) / 2;
  x[6][6] = (a + b - f) / 2;
}

}  // namespace

void imgJpegInverseDct(const std::int32_t* dequantized, std::int32_t* samples) {
  Matrix w, x;
  for (int u = 0; u < 8; ++u) {
    for (int v = 0; v < 8; ++v) w[kOrder[u]][kOrder[v]] = dequantized[8 * u + v];
  }
  bothAxes<stageE>(w, x);
  rotations(x);
  for (auto& row : x) {
    for (std::int32_t& e : row) e = (e + 8) / 16;
  }
  bothAxes<stageF>(x, w);
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) samples[8 * r + c] = w[r][c] + 128;
  }
}
