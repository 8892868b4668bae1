// The fuzz targets of the front end's file readers. Each takes any bytes and
// must neither crash nor read outside them; built with clang each one is a
// libFuzzer target, and the unit tests replay its corpus.
#pragma once

#include <cstddef>
#include <cstdint>

int fuzzUserTableFile(const std::uint8_t* data, std::size_t size);
int fuzzMasterFile(const std::uint8_t* data, std::size_t size);
int fuzzUserCharFile(const std::uint8_t* data, std::size_t size);
int fuzzTableOverride(const std::uint8_t* data, std::size_t size);

#ifdef ZUN_LIBFUZZER_TARGET
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return ZUN_LIBFUZZER_TARGET(data, size);
}
#endif
