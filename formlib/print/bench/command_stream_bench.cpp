// The device command stream and the media record stream parser: bytes of a
// typical field's attribute set run per second, and sample forms parsed per
// second.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "device_commands.h"
#include "media.h"

// Times two stages apart from any real printing. fieldStream builds one command buffer with value,
// and runStream feeds it whole to mpfwr000_write on a file-kind device whose capability bits are
// all set. parseSample loads a sample form from memory and releases it again. In both, the input
// is ready before the timed loop, so neither building the stream nor reading the file counts
// toward the rate.
HINSTANCE mpModuleInstance() { return nullptr; }

namespace {

using Bytes = std::vector<BYTE>;

// Emits seven bytes: MP_ESC, the code, the value in four bytes with the lowest first, then MP_DEL.
// A value of 720 (0x2D0) goes out as D0 02 00 00.
void value(Bytes& b, BYTE code, LONG v) {
  b.insert(b.end(), {MP_ESC, code, BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24), MP_DEL});
}

// The attribute set the record writer sends before a field, and a rule.
Bytes fieldStream() {
  Bytes b;
  // Each field takes 19 values of 7 bytes (133) plus the 67-byte command after them, 200 bytes in
  // all, so the stream is 10,000 bytes long.
  for (int field = 0; field < 50; ++field) {
    for (const auto& [code, v] : std::vector<std::pair<BYTE, LONG>>{{8, 1},
                                                                    {9, 1},
                                                                    {11, 0},
                                                                    {12, 2},
                                                                    {14, 1},
                                                                    {22, 720},
                                                                    {19, 720},
                                                                    {24, 105},
                                                                    {56, 105},
                                                                    {81, 0},
                                                                    {82, 0},
                                                                    {72, 0},
                                                                    {88, 0},
                                                                    {5, 0},
                                                                    {10, 0},
                                                                    {32, 0},
                                                                    {6, 7200},
                                                                    {20, 1200 * field},
                                                                    {17, 720}})
      value(b, code, v);
    b.push_back(MP_ESC);
    b.push_back(34);
    // The 64 zero bytes are this command's operand; together with MP_ESC, the code and MP_DEL they
    // make 67 bytes.
    b.insert(b.end(), 64, 0);
    b.push_back(MP_DEL);
  }
  return b;
}

void runStream(benchmark::State& state) {
  PRINF printer{};
  printer.capabilities = 0xFFFFFFFFu;
  printer.doubleByteCaps = printer.singleByteCaps = 0xFF;
  DITBL device{};
  device.printer = &printer;
  device.deviceKind = MP_DEVICE_FILE;
  MpStatusContext status{};
  // Status, device and block are set up once and carried from one iteration to the next, so later
  // passes start from the state the previous pass left.
  auto block = std::make_unique<MpDeviceHead>();
  const Bytes stream = fieldStream();
  for (auto _ : state)
    benchmark::DoNotOptimize(mpfwr000_write(&status, &device, block.get(), stream.data(), DWORD(stream.size())));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
  mpfwr_FreeCommandInfo(&device);
}
BENCHMARK(runStream);

void parseSample(benchmark::State& state) {
  std::ifstream in(std::string(ZUN_SAMPLE_FORMS) + "/invoice.pmd", std::ios::binary);
  const Bytes form{std::istreambuf_iterator<char>(in), {}};
  for (auto _ : state) {
    int error = 0;
    PMedDef* m = pmed_LoadStream(form.data(), DWORD(form.size()), &error);
    benchmark::DoNotOptimize(m);
    // The release is inside the timed loop, so the rate covers loading and freeing, and forms do
    // not pile up over the iterations.
    pmed_Release(m, 0);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(form.size()));
}
BENCHMARK(parseSample);

}  // namespace

BENCHMARK_MAIN();
