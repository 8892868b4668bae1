// The decoder's fixed-point inverse DCT of one 8 x 8 block: a separable
// form over the scaled multipliers, every division truncating toward zero,
// so that the same block gives the same samples on every machine.
#include <cstring>
#include <initializer_list>

#include "codecs/dct.h"

namespace {

// The transform order of the coefficients: frequency k goes to row (and
// column) kOrder[k] of the working matrix.
constexpr int kOrder[8] = {0, 5, 2, 7, 1, 4, 3, 6};

// The rotation of a pair (p, q) with the constants of the odd frequencies 1
// and 7 (rows and columns 0, 1, 3, 7 of the pair's other axis).
[[gnu::always_inline]] inline void rotateOdd(std::int32_t& p, std::int32_t& q) {
  const std::int32_t t = 98 * (p - q);
  const std::int32_t np = -((334 * p - t) / 256), nq = -((t - 139 * q) / 256);
  p = np;
  q = nq;
}

// The rotation of a pair with the constants of frequencies 3 and 5
// (rows and columns 2 and 5 of the other axis).
[[gnu::always_inline]] inline void rotateEven(std::int32_t& p, std::int32_t& q) {
  const std::int32_t t = 69 * (p - q);
  const std::int32_t np = (2 * (t - 237 * p)) / 256, nq = (2 * (98 * q - t)) / 256;
  p = np;
  q = nq;
}

// ---- eight lines at a time ---------------------------------------------------------------
// The matrix is held as eight vectors. A stage run on every row of a matrix
// is the stage run lane by lane on the vectors of its transpose, so the
// vectors hold transposes where the steps speak of rows, and three
// transposes take the place of the transposes and per-row loops.

typedef std::int32_t Lanes __attribute__((vector_size(32)));

#if defined(__clang__)
#define IPI_SHUFFLE(a, b, ...) __builtin_shufflevector(a, b, __VA_ARGS__)
#else
#define IPI_SHUFFLE(a, b, ...) __builtin_shuffle(a, b, Lanes{__VA_ARGS__})
#endif

// Division by 2^k truncating toward zero, and a choice lane by lane. Macros,
// since a vector passed by value changes the calling convention between
// the AVX2 build and the baseline one.
#define IPI_TRUNCATED(x, k) (((x) + (((x) >> 31) & ((1 << (k)) - 1))) >> (k))
#define IPI_BLEND(mask, yes, no) (((yes) & (mask)) | ((no) & ~(mask)))

[[gnu::always_inline]] inline void transpose(Lanes* r) {
  Lanes t[8], u[8];
  for (int i = 0; i < 8; i += 2) {
    t[i] = IPI_SHUFFLE(r[i], r[i + 1], 0, 8, 1, 9, 4, 12, 5, 13);
    t[i + 1] = IPI_SHUFFLE(r[i], r[i + 1], 2, 10, 3, 11, 6, 14, 7, 15);
  }
  for (int i = 0; i < 8; i += 4) {
    u[i] = IPI_SHUFFLE(t[i], t[i + 2], 0, 1, 8, 9, 4, 5, 12, 13);
    u[i + 1] = IPI_SHUFFLE(t[i], t[i + 2], 2, 3, 10, 11, 6, 7, 14, 15);
    u[i + 2] = IPI_SHUFFLE(t[i + 1], t[i + 3], 0, 1, 8, 9, 4, 5, 12, 13);
    u[i + 3] = IPI_SHUFFLE(t[i + 1], t[i + 3], 2, 3, 10, 11, 6, 7, 14, 15);
  }
  for (int i = 0; i < 4; ++i) {
    r[i] = IPI_SHUFFLE(u[i], u[i + 4], 0, 1, 2, 3, 8, 9, 10, 11);
    r[i + 4] = IPI_SHUFFLE(u[i], u[i + 4], 4, 5, 6, 7, 12, 13, 14, 15);
  }
}

[[gnu::always_inline]] inline void lanesE(Lanes* x) {
  const Lanes s47 = x[4] + x[7], s56 = x[5] + x[6];
  const Lanes o[8] = {4 * x[0],          4 * x[1],  2 * (x[2] - x[3]), 2 * (x[2] + x[3]),
                      2 * (x[4] - x[7]), s56 - s47, 2 * (x[5] - x[6]), s47 + s56};
  for (int i = 0; i < 8; ++i) x[i] = o[i];
}

[[gnu::always_inline]] inline void lanesF(Lanes* x) {
  const Lanes g = x[0] + x[1], h = 2 * x[3], l = 4 * x[7], m = 4 * x[6] - l, a = 2 * x[2] - h, f = x[0] - x[1],
              b = 4 * x[5] - m, e = 4 * x[4];
  const Lanes o[8] = {g + h + l, m + a + f, f + b - a, g - h - b - e, g + b + e - h, f - a - b, a + f - m, g + h - l};
  for (int i = 0; i < 8; ++i) x[i] = IPI_TRUNCATED(o[i], 3);
}

// The rotations on the transpose: vector c holds column c of the matrix,
// lane r its row r. Rows 0, 1, 3, 7 and 2, 5 go lane by lane; the pairs
// of rows 4 and 6 cross lanes and go element by element.
[[gnu::always_inline]] inline void lanesRotations(Lanes* x) {
  const Lanes oddRows = {-1, -1, 0, -1, 0, 0, 0, -1}, evenRows = {0, 0, -1, 0, 0, -1, 0, 0};
  for (int c : {0, 1, 3, 7}) x[c] = IPI_BLEND(evenRows, IPI_TRUNCATED(362 * x[c], 8), x[c]);
  for (int c : {2, 5}) x[c] = IPI_BLEND(oddRows, IPI_TRUNCATED(362 * x[c], 8), IPI_BLEND(evenRows, 2 * x[c], x[c]));
  const Lanes p = x[4], q = x[6];
  const Lanes t1 = 98 * (p - q), t2 = 69 * (p - q);
  const Lanes oddP = -IPI_TRUNCATED(334 * p - t1, 8), oddQ = -IPI_TRUNCATED(t1 - 139 * q, 8);
  const Lanes evenP = IPI_TRUNCATED(2 * (t2 - 237 * p), 8), evenQ = IPI_TRUNCATED(2 * (98 * q - t2), 8);
  x[4] = IPI_BLEND(oddRows, oddP, IPI_BLEND(evenRows, evenP, p));
  x[6] = IPI_BLEND(oddRows, oddQ, IPI_BLEND(evenRows, evenQ, q));
  for (int c : {0, 1, 3, 7}) {
    std::int32_t a = x[c][4], b = x[c][6];
    rotateOdd(a, b);
    x[c][4] = a;
    x[c][6] = b;
  }
  for (int c : {2, 5}) {
    std::int32_t a = x[c][4], b = x[c][6];
    rotateEven(a, b);
    x[c][4] = a;
    x[c][6] = b;
  }
  const std::int32_t a = x[4][4], b = x[6][6], k = x[4][6], d = x[6][4];
  const std::int32_t f = 181 * (a - b + k + d) / 256, g = 181 * (a - b - k - d) / 256;
  x[4][4] = (a + b + f) / 2;
  x[4][6] = (d + g - k) / 2;
  x[6][4] = (g + k - d) / 2;
  x[6][6] = (a + b - f) / 2;
}

}  // namespace

const std::uint8_t imgJpegTransformPosition[64] = {
#define IPI_AT(u, v) static_cast<std::uint8_t>(8 * kOrder[v] + kOrder[u])
    // the zigzag positions in order, each at (row u, column v)
    IPI_AT(0, 0), IPI_AT(0, 1), IPI_AT(1, 0), IPI_AT(2, 0), IPI_AT(1, 1), IPI_AT(0, 2), IPI_AT(0, 3), IPI_AT(1, 2),
    IPI_AT(2, 1), IPI_AT(3, 0), IPI_AT(4, 0), IPI_AT(3, 1), IPI_AT(2, 2), IPI_AT(1, 3), IPI_AT(0, 4), IPI_AT(0, 5),
    IPI_AT(1, 4), IPI_AT(2, 3), IPI_AT(3, 2), IPI_AT(4, 1), IPI_AT(5, 0), IPI_AT(6, 0), IPI_AT(5, 1), IPI_AT(4, 2),
    IPI_AT(3, 3), IPI_AT(2, 4), IPI_AT(1, 5), IPI_AT(0, 6), IPI_AT(0, 7), IPI_AT(1, 6), IPI_AT(2, 5), IPI_AT(3, 4),
    IPI_AT(4, 3), IPI_AT(5, 2), IPI_AT(6, 1), IPI_AT(7, 0), IPI_AT(7, 1), IPI_AT(6, 2), IPI_AT(5, 3), IPI_AT(4, 4),
    IPI_AT(3, 5), IPI_AT(2, 6), IPI_AT(1, 7), IPI_AT(2, 7), IPI_AT(3, 6), IPI_AT(4, 5), IPI_AT(5, 4), IPI_AT(6, 3),
    IPI_AT(7, 2), IPI_AT(7, 3), IPI_AT(6, 4), IPI_AT(5, 5), IPI_AT(4, 6), IPI_AT(3, 7), IPI_AT(4, 7), IPI_AT(5, 6),
    IPI_AT(6, 5), IPI_AT(7, 4), IPI_AT(7, 5), IPI_AT(6, 6), IPI_AT(5, 7), IPI_AT(6, 7), IPI_AT(7, 6), IPI_AT(7, 7),
#undef IPI_AT
};

namespace {

// Compiled for AVX2 and for the machine's baseline; the loader picks one.
IPI_AVX2_CLONES void inverseLanes(const std::int32_t* arranged,
                                                                    std::int32_t* samples) {
  Lanes x[8];
  std::memcpy(x, arranged, sizeof x);
  lanesE(x);  // the transpose of the first pass over the rows
  transpose(x);
  lanesE(x);  // the transpose of the second pass
  lanesRotations(x);
  for (Lanes& v : x) v = IPI_TRUNCATED(v + 8, 4);
  lanesF(x);
  transpose(x);
  lanesF(x);
  transpose(x);
  for (Lanes& v : x) v += 128;
  std::memcpy(samples, x, sizeof x);
}

}  // namespace

void imgJpegInverseDctArranged(const std::int32_t* arranged, std::int32_t* samples) { inverseLanes(arranged, samples); }

void imgJpegInverseDct(const std::int32_t* dequantized, std::int32_t* samples) {
  alignas(32) std::int32_t arranged[64];
  for (int u = 0; u < 8; ++u) {
    for (int v = 0; v < 8; ++v) arranged[8 * kOrder[v] + kOrder[u]] = dequantized[8 * u + v];
  }
  imgJpegInverseDctArranged(arranged, samples);
}
