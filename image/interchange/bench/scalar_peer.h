// The main of a benchmark beside libjpeg-turbo that also gives the ratio
// against libjpeg-turbo without its SIMD paths: the program runs itself
// again with JSIMD_FORCENONE=1 and --scalar-peer, which prints only that
// run's ratio.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "zun_bench/rate_reporter.h"

namespace bench_scalar {

// Our rate over the peer's in a run of this program without SIMD; 0 when
// it cannot be had.
inline double scalarRatio(const char* self) {
  const std::string command =
      std::string("JSIMD_FORCENONE=1 '") + self + "' --scalar-peer --benchmark_min_time=0.2 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return 0;
  double rate = 0;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    if (const char* at = std::strstr(line, "scalar ratio ")) std::sscanf(at, "scalar ratio %lf", &rate);
  }
  pclose(pipe);
  return rate;
}

// Runs the benchmarks and prints "<what> / libjpeg-turbo" with and without
// SIMD for the pair (ours, theirs); after() prints what else the program
// reports. Returns main's result.
template <typename After>
int runBesidePeer(int argc, char** argv, const char* ours, const char* theirs, const char* what, After after) {
  bool scalarPeer = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--scalar-peer") == 0) {
      scalarPeer = true;
      for (int k = i; k + 1 < argc; ++k) argv[k] = argv[k + 1];
      --argc;
      break;
    }
  }
  benchmark::Initialize(&argc, argv);
  RateReporter reporter("items_per_second");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (scalarPeer) {
    std::printf("scalar ratio %f\n", reporter.ratio(ours, theirs));
    return 0;
  }
  const double scalar = scalarRatio(argv[0]);
  std::printf("%s / libjpeg-turbo: %.2f times the rate (goal 0.8)\n", what, reporter.ratio(ours, theirs));
  std::printf("%s / libjpeg-turbo without SIMD (JSIMD_FORCENONE=1): %.2f times the rate\n", what, scalar);
  after();
  return 0;
}

}  // namespace bench_scalar
