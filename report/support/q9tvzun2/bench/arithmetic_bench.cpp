// The report engine's statement arithmetic: 36-digit accumulators, products
// in a 72-digit field, quotients of 36-digit operands.
#include <benchmark/benchmark.h>

#include <array>

#include "q9tvzun2/decimal.h"

namespace {

// A packed number of 36 digits (19 bytes) with the given digit pattern.
std::array<BYTE, 19> packed36(BYTE fill, BYTE sign) {
  std::array<BYTE, 19> value{};
  value.fill(fill);
  value[0] &= 0x0F;  // pad nibble
  // The last byte holds one digit and the sign: 0x12 with 0xC gives 0x1C.
  value[18] = static_cast<BYTE>((fill & 0xF0) | sign);
  return value;
}

// The operands have opposite signs, so dpad has to subtract the digits and dpsd to add them.
void addSubtract(benchmark::State& state, int (*op)(BYTE*, DWORD, const BYTE*, DWORD)) {
  const auto a = packed36(0x12, 0xC);
  const auto b = packed36(0x34, 0xD);
  for (auto _ : state) {
    // A fresh copy in each round keeps the sum from growing; the copying is part of the measured
    // time.
    auto accumulator = a;
    benchmark::DoNotOptimize(op(accumulator.data(), 36, b.data(), 36));
    benchmark::DoNotOptimize(accumulator);
  }
}

void BM_dpad36(benchmark::State& state) { addSubtract(state, dpad); }
void BM_dpsd36(benchmark::State& state) { addSubtract(state, dpsd); }

void BM_dpmd72x36(benchmark::State& state) {
  std::array<BYTE, 37> product{};
  const auto a = packed36(0x98, 0xC);
  const auto b = packed36(0x76, 0xD);
  for (auto _ : state) {
    product.fill(0);
    // The multiplicand sits right-aligned in the low 19 of 37 bytes, and is put back each round
    // because the product replaces it.
    for (int i = 0; i < 19; ++i) product[18 + i] = a[i];
    benchmark::DoNotOptimize(dpmd(product.data(), 72, b.data(), 36));
    benchmark::DoNotOptimize(product);
  }
}

void BM_dpdd36(benchmark::State& state) {
  std::array<BYTE, 38> area{};
  const auto dividend = packed36(0x98, 0xC);
  auto divisor = packed36(0x00, 0xC);
  // The dividend begins 89, more than 37, so there are 36 - 17 + 1 = 20 quotient digits.
  divisor[10] = 0x37;  // an 17-digit divisor: 20 quotient digits to find
  for (auto _ : state) {
    area.fill(0);
    // The dividend takes the upper half of the area, with 19 zero bytes in front of it.
    for (int i = 0; i < 19; ++i) area[19 + i] = dividend[i];
    benchmark::DoNotOptimize(dpdd(area.data() + 19, 36, divisor.data(), 36));
    benchmark::DoNotOptimize(area);
  }
}

void BM_dppack36(benchmark::State& state) {
  std::array<BYTE, 36> zoned;
  zoned.fill('7');
  // The last zoned byte carries the sign together with its digit.
  zoned[35] = 'P';
  std::array<BYTE, 19> packed{};
  for (auto _ : state) {
    benchmark::DoNotOptimize(dppack(packed.data(), 36, zoned.data(), 36, DP_ZONED_ASCII));
    benchmark::DoNotOptimize(packed);
  }
}

}  // namespace

BENCHMARK(BM_dpad36);
BENCHMARK(BM_dpsd36);
BENCHMARK(BM_dpmd72x36);
BENCHMARK(BM_dpdd36);
BENCHMARK(BM_dppack36);
BENCHMARK_MAIN();
