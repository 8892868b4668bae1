// MB/s of Compress and Decompress over a stream of 1,000 records of 4 KiB,
// each with 5 % of its bytes changed from the one before, beside zlib's
// deflate (level 1) and inflate of the same records, one stream per record
// as a transmission would send them. Prints the ratio of each pair.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "q9tvmcmp/q9tvmcmp.h"

namespace {

// Measures how fast the record compressor and zlib process the same generated stream, and how
// small each makes it. The input and both coded forms are function-local statics, built on first
// use and then shared by the benchmarks and the size report. The four benchmarks count
// uncompressed bytes, which makes their rates comparable. The reporter collects those rates while
// the runs are printed, and main prints the ratios once all runs are over.
constexpr DWORD kRecordSize = 4096;
constexpr int kRecords = 1000;
// The records hold only letters, digits and 0x00, so this byte does not occur in them.
constexpr BYTE kFill = 0x40;

using Bytes = std::vector<BYTE>;

// Records of letters with zero padding, each one with 5 % of its bytes
// changed from the last (a letter for another, padding for a digit and back).
const std::vector<Bytes>& records() {
  static const std::vector<Bytes> stream = [] {
    // The fixed seed gives the same stream on every run, so sizes and rates can be compared
    // between runs.
    std::mt19937 random(1000);
    std::vector<Bytes> out;
    Bytes record(kRecordSize);
    for (DWORD k = 0; k < kRecordSize; ++k) record[k] = k % 64 < 48 ? static_cast<BYTE>('A' + random() % 26) : 0;
    for (int n = 0; n < kRecords; ++n) {
      // 4096 / 20 gives 204 edits a record. Positions may repeat, so slightly fewer bytes can
      // differ.
      for (DWORD e = 0; e < kRecordSize / 20; ++e) {
        const DWORD at = random() % kRecordSize;
        if (at % 64 < 48) {
          // The shift is 1 to 25 places round the alphabet, never 0 or 26, so an edit always gives
          // another letter; Z moved by 1 becomes A.
          record[at] = static_cast<BYTE>('A' + (record[at] - 'A' + 1 + random() % 25) % 26);
        } else {
          record[at] = record[at] ? 0 : static_cast<BYTE>('0' + random() % 10);
        }
      }
      out.push_back(record);
    }
    return out;
  }();
  return stream;
}

const std::vector<Bytes>& compressedRecords() {
  static const std::vector<Bytes> coded = [] {
    std::vector<Bytes> out;
    // One control block serves the whole stream because each record is coded against the one
    // before. The results can therefore be decoded only in this order, starting from a zero-filled
    // buffer.
    CompressControl c{};
    c.recordLength = kRecordSize;
    c.fillChar = kFill;
    InitiateCompress(&c);
    for (const Bytes& r : records()) {
      Bytes data(CMP_MAX_OUTPUT(kRecordSize));
      c.record = const_cast<BYTE*>(r.data());
      c.data = data.data();
      // The area starts at the worst-case size, 4096 + 4 = 4100 bytes, since Compress does not
      // check it, and is then cut to the returned length.
      data.resize(Compress(&c));
      out.push_back(data);
    }
    TerminateCompress(&c);
    return out;
  }();
  return coded;
}

const std::vector<Bytes>& deflatedRecords() {
  static const std::vector<Bytes> coded = [] {
    std::vector<Bytes> out;
    for (const Bytes& r : records()) {
      uLongf n = compressBound(kRecordSize);
      Bytes data(n);
      // n goes in as the room available and comes back as the length written.
      compress2(data.data(), &n, r.data(), kRecordSize, 1);
      data.resize(n);
      out.push_back(data);
    }
    return out;
  }();
  return coded;
}

void setStreamBytes(benchmark::State& state) {
  // One iteration counts as 4,096,000 bytes, whichever direction is measured.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRecords * kRecordSize);
}

void BM_Compress(benchmark::State& state) {
  Bytes data(CMP_MAX_OUTPUT(kRecordSize));
  size_t total = 0;
  for (auto _ : state) {
    // A fresh block for each pass starts from a zero buffer; otherwise the first record would be
    // coded against the last one of the previous pass. Setting up and freeing the buffer is thus
    // part of the time.
    CompressControl c{};
    c.recordLength = kRecordSize;
    c.fillChar = kFill;
    InitiateCompress(&c);
    c.data = data.data();
    for (const Bytes& r : records()) {
      c.record = const_cast<BYTE*>(r.data());
      total += Compress(&c);
    }
    TerminateCompress(&c);
  }
  benchmark::DoNotOptimize(total);
  setStreamBytes(state);
}

void BM_Decompress(benchmark::State& state) {
  Bytes record(kRecordSize);
  for (auto _ : state) {
    // The first compressed record is a difference from zeros, so each pass must start with a new
    // buffer to decode correctly.
    CompressControl c{};
    c.recordLength = kRecordSize;
    InitiateCompress(&c);
    c.record = record.data();
    for (const Bytes& d : compressedRecords()) {
      c.data = const_cast<BYTE*>(d.data());
      c.dataLength = static_cast<DWORD>(d.size());
      benchmark::DoNotOptimize(Decompress(&c));
    }
    TerminateCompress(&c);
  }
  setStreamBytes(state);
}

// One deflate stream per record, the state reset between records as a
// sender of separate messages keeps it.
void BM_Deflate(benchmark::State& state) {
  // With compressBound bytes of room, a single deflate call with Z_FINISH can complete the stream.
  Bytes data(compressBound(kRecordSize));
  z_stream z{};
  deflateInit(&z, 1);
  for (auto _ : state) {
    for (const Bytes& r : records()) {
      deflateReset(&z);
      z.next_in = const_cast<BYTE*>(r.data());
      z.avail_in = kRecordSize;
      z.next_out = data.data();
      z.avail_out = static_cast<uInt>(data.size());
      benchmark::DoNotOptimize(deflate(&z, Z_FINISH));
    }
  }
  deflateEnd(&z);
  setStreamBytes(state);
}

void BM_Inflate(benchmark::State& state) {
  Bytes record(kRecordSize);
  z_stream z{};
  inflateInit(&z);
  for (auto _ : state) {
    for (const Bytes& d : deflatedRecords()) {
      // The reset reuses the allocated state. The pointers and counts are set again for every
      // record because inflate moves them on.
      inflateReset(&z);
      z.next_in = const_cast<BYTE*>(d.data());
      z.avail_in = static_cast<uInt>(d.size());
      z.next_out = record.data();
      z.avail_out = kRecordSize;
      benchmark::DoNotOptimize(inflate(&z, Z_FINISH));
    }
  }
  inflateEnd(&z);
  setStreamBytes(state);
}

BENCHMARK(BM_Compress);
BENCHMARK(BM_Deflate);
BENCHMARK(BM_Decompress);
BENCHMARK(BM_Inflate);

// Keeps each run's rate for the ratios printed at the end.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto it = run.counters.find("bytes_per_second");
      // The key is the benchmark's name, which printRatios looks up again; a later run of the same
      // name replaces the rate.
      if (it != run.counters.end()) rates_[run.benchmark_name()] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void printRatios() const {
    auto sizeOf = [](const std::vector<Bytes>& coded) {
      size_t n = 0;
      for (const Bytes& b : coded) n += b.size();
      return n;
    };
    const double input = static_cast<double>(kRecords) * kRecordSize;
    std::printf("Compress / deflate level 1: %.2f times the rate\n", ratio("BM_Compress", "BM_Deflate"));
    std::printf("Decompress / inflate: %.2f times the rate\n", ratio("BM_Decompress", "BM_Inflate"));
    std::printf("compressed size: %.1f %% of the records (deflate level 1: %.1f %%)\n",
                100.0 * sizeOf(compressedRecords()) / input, 100.0 * sizeOf(deflatedRecords()) / input);
  }

 private:
  double ratio(const char* ours, const char* theirs) const {
    const auto a = rates_.find(ours), b = rates_.find(theirs);
    // Gives 0 when either benchmark did not run, for example because a filter left it out, or when
    // the divisor is 0.
    return a == rates_.end() || b == rates_.end() || b->second == 0 ? 0.0 : a->second / b->second;
  }
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The inputs are made before any timing.
  compressedRecords();
  deflatedRecords();
  RateReporter reporter;
  // Passing this reporter is what fills the rates, so the ratios can be printed only after this
  // call.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios();
  benchmark::Shutdown();
  return 0;
}
