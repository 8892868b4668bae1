// The encoder's fixed-point forward DCT of one 8 x 8 block and its
// quantization: a separable form whose every shift rounds toward minus
// infinity, so that the same block gives the same coefficients on every
// machine.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "codecs/dct.h"

namespace {

// Eight lanes of 32 bits: one vector holds one line of the block.
typedef std::int32_t Lanes __attribute__((vector_size(32)));
typedef std::uint8_t Bytes __attribute__((vector_size(8)));
typedef std::int32_t Quarter __attribute__((vector_size(16)));
typedef double Doubles __attribute__((vector_size(32)));
typedef std::int64_t Words __attribute__((vector_size(32)));

#if defined(__clang__)
#define IPI_SHUFFLE(a, b, ...) __builtin_shufflevector(a, b, __VA_ARGS__)
#else
#define IPI_SHUFFLE(a, b, ...) __builtin_shuffle(a, b, Lanes{__VA_ARGS__})
#endif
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

// Stage A (sums and differences) on the eight lines x[0..7], lane by lane.
[[gnu::always_inline]] inline void lanesA(Lanes* x) {
  const Lanes s07 = x[0] + x[7], s16 = x[1] + x[6], s25 = x[2] + x[5], s34 = x[3] + x[4];
  const Lanes d07 = x[0] - x[7], d16 = x[1] - x[6], d25 = x[2] - x[5], d34 = x[3] - x[4];
  x[0] = s07 + s16 + s25 + s34;
  x[1] = s07 + s34 - s16 - s25;
  x[2] = (s07 - s34) + (s16 - s25);
  x[3] = s07 - s34;
  x[4] = -(d25 + d34);
  x[5] = d16 + d25;
  x[6] = d07 + d16;
  x[7] = d07;
}

// Stage G (the last butterflies), lane by lane.
[[gnu::always_inline]] inline void lanesG(Lanes* x) {
  const Lanes o[8] = {x[0],        x[1],        x[2] + x[3],        x[3] - x[2],
                      x[7] + x[4] - x[5], x[7] + x[5] + x[6], x[7] + x[5] - x[6], x[7] - x[5] - x[4]};
  for (int i = 0; i < 8; ++i) x[i] = o[i];
}

// The rotations, vector r holding row r of the matrix (lane c its column
// c). Within rows 0, 1, 3, 7 and 2, 5 the pair of columns 4 and 6 meets
// through a swap of those two lanes; rows 4 and 6 pair lane by lane.
[[gnu::always_inline]] inline void lanesRotations(Lanes* x) {
  const Lanes lane4 = {0, 0, 0, 0, -1, 0, 0, 0}, lane6 = {0, 0, 0, 0, 0, 0, -1, 0};
  const Lanes lanes25 = {0, 0, -1, 0, 0, -1, 0, 0}, lanes0137 = {-1, -1, 0, -1, 0, 0, 0, -1};
  for (int r : {0, 1, 3, 7}) {
    const Lanes v = x[r], swapped = IPI_SHUFFLE(v, v, 0, 1, 2, 3, 6, 5, 4, 7);
    const Lanes t = 98 * (v + swapped);
    const Lanes pairs = IPI_BLEND(lane4, (-t - 139 * v) >> 8, (334 * v - t) >> 8);
    x[r] = IPI_BLEND(lanes25, (181 * v) >> 8, IPI_BLEND(lane4 | lane6, pairs, v));
  }
  for (int r : {2, 5}) {
    const Lanes v = x[r], swapped = IPI_SHUFFLE(v, v, 0, 1, 2, 3, 6, 5, 4, 7);
    const Lanes t = 69 * (v + swapped);
    const Lanes pairs = IPI_BLEND(lane4, (-t - 98 * v) >> 8, (237 * v - t) >> 8);
    x[r] = IPI_BLEND(lanes0137, (181 * v) >> 8, IPI_BLEND(lanes25, v >> 1, pairs));
  }
  const Lanes p = x[4], q = x[6];
  const Lanes odd = 98 * (p + q), even = 69 * (p + q);
  const Lanes oddP = (-odd - 139 * p) >> 8, oddQ = (334 * q - odd) >> 8;
  const Lanes evenP = (-even - 98 * p) >> 8, evenQ = (237 * q - even) >> 8;
  x[4] = IPI_BLEND(lanes0137, oddP, IPI_BLEND(lanes25, evenP, p));
  x[6] = IPI_BLEND(lanes0137, oddQ, IPI_BLEND(lanes25, evenQ, q));
  // Columns 4 and 6 jointly, with a = R[6][6], b = R[4][4], k = R[6][4],
  // d = R[4][6]: computed in lane 4 (b and k are there, d and a reach it
  // by the swap of lanes 4 and 6), the results for column 6 swapped back.
  const Lanes ps = IPI_SHUFFLE(p, p, 0, 1, 2, 3, 6, 5, 4, 7), qs = IPI_SHUFFLE(q, q, 0, 1, 2, 3, 6, 5, 4, 7);
  const Lanes f = 91 * (q + ps), e = 91 * (p - qs), g = (qs + p) >> 1, h = (q - ps) >> 1;
  const Lanes sum = (f + e) >> 8, difference = (e - f) >> 8;
  const Lanes p6 = h + difference, q6 = g - sum;
  const Lanes jointP = IPI_BLEND(lane4, g + sum, IPI_SHUFFLE(p6, p6, 0, 1, 2, 3, 6, 5, 4, 7));
  const Lanes jointQ = IPI_BLEND(lane4, difference - h, IPI_SHUFFLE(q6, q6, 0, 1, 2, 3, 6, 5, 4, 7));
  x[4] = IPI_BLEND(lane4 | lane6, jointP, x[4]);
  x[6] = IPI_BLEND(lane4 | lane6, jointQ, x[6]);
}

// Compiled for AVX2 and for the machine's baseline; the loader picks one.
// The quotient is taken through the reciprocal in double precision: a
// transform output has at most 18 bits and a divisor at most 12, so the
// product is within 2^-35 of the exact quotient, and a non-integral
// quotient lies at least 2^-12 below the next integer. The small bias
// lifts an integral quotient that came out just below itself; the
// truncation is then that of the exact integer division.
IPI_AVX2_CLONES void forwardLanes(const std::uint8_t* samples, std::int64_t stride, const double* reciprocals,
                                  std::int32_t* arranged) {
  Lanes x[8];
  for (int r = 0; r < 8; ++r) {
    Bytes row;
    std::memcpy(&row, samples + r * stride, sizeof row);
    x[r] = __builtin_convertvector(row, Lanes) - 128;
  }
  // Stage A is exact and linear: run first over the columns (lane by lane
  // on the rows) and then over the rows of the transpose, it gives what
  // running it over the rows and then the columns gives, held row by row
  // (vector k holds row k), as the rotations want it.
  lanesA(x);
  transpose(x);
  lanesA(x);
  lanesRotations(x);
  // So is stage G: over the columns, then the rows of the transpose.
  lanesG(x);
  transpose(x);
  lanesG(x);
  const Doubles bias = {0x1p-20, 0x1p-20, 0x1p-20, 0x1p-20};
  const Words sign = {INT64_MIN, INT64_MIN, INT64_MIN, INT64_MIN};
  for (int r = 0; r < 8; ++r) {
    for (int half = 0; half < 2; ++half) {
      const Quarter part = {x[r][4 * half], x[r][4 * half + 1], x[r][4 * half + 2], x[r][4 * half + 3]};
      Doubles m;
      std::memcpy(&m, reciprocals + 8 * r + 4 * half, sizeof m);
      const Doubles quotient = __builtin_convertvector(part, Doubles) * m;
      // The bias takes the quotient's sign, so that it moves away from zero.
      const Doubles signedBias = reinterpret_cast<Doubles>((reinterpret_cast<Words>(quotient) & sign) |
                                                           reinterpret_cast<Words>(bias));
      const Quarter q = __builtin_convertvector(quotient + signedBias, Quarter);
      std::memcpy(arranged + 8 * r + 4 * half, &q, sizeof q);
    }
  }
}

}  // namespace

void imgJpegForwardReciprocals(const std::int32_t* divisors, double* reciprocals) {
  for (int u = 0; u < 8; ++u) {
    for (int v = 0; v < 8; ++v) reciprocals[imgJpegForwardPosition(u, v)] = 1.0 / divisors[8 * u + v];
  }
}

void imgJpegForwardDct(const std::uint8_t* samples, std::int64_t stride, const double* reciprocals,
                       std::int32_t* arranged) {
  forwardLanes(samples, stride, reciprocals, arranged);
}
