// The neighbourhood and resampling operators on a 2000 x 1500 8-bit image
// beside scipy.ndimage, embedded in the same process and run on the same
// data: a 3 x 3 convolution (Ipi107 / correlate), a 5 x 5 median (Ipi201 /
// median_filter) and a bilinear enlargement by 2 (Ipi110 with 192 / zoom
// with order 1). Each rate is source elements per second.
#include <Python.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "q9tvipid/q9tvipid.h"
#include "zun_bench/rate_reporter.h"

namespace {

// Measures each library operator and its SciPy counterpart as a pair of benchmarks over one
// pseudo-random image, then prints how their rates compare. The interpreter is started first and
// leaves its functions in the shared dictionary pythonGlobals, which the SciPy benchmarks look
// them up in. The library benchmarks build their objects in a context of their own before the
// timed loop. Both sides report the same counter under the same element count, and main passes
// pairs of benchmark names to the reporter once everything has run.
constexpr std::int32_t kWidth = 2000, kHeight = 1500;

// The bytes are built on the first call and kept for the life of the process, so pointers into
// them stay valid. The fixed seed gives the same image on every run; each byte is the low 8 bits
// of one generator output.
const std::vector<std::uint8_t>& sourceData() {
  static const std::vector<std::uint8_t> data = [] {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kWidth) * kHeight);
    std::mt19937 random(1);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
  }();
  return data;
}

// ---- SciPy, embedded -----------------------------------------------------------------

PyObject* pythonGlobals = nullptr;

bool startPython() {
  Py_Initialize();
  pythonGlobals = PyDict_New();
  // PyEval_GetBuiltins returns a borrowed reference and the dictionary takes its own, so there is
  // nothing to release here.
  PyDict_SetItemString(pythonGlobals, "__builtins__", PyEval_GetBuiltins());
  const std::vector<std::uint8_t>& data = sourceData();
  PyObject* bytes = PyBytes_FromStringAndSize(reinterpret_cast<const char*>(data.data()),
                                              static_cast<Py_ssize_t>(data.size()));
  PyDict_SetItemString(pythonGlobals, "DATA", bytes);
  // The dictionary now holds its own reference. The array made by np.frombuffer is a view of this
  // object rather than a copy, so DATA must outlive it.
  Py_DECREF(bytes);
  // The array is shaped rows first, 1500 x 2000. The kernel entries sum to 16 and are divided by
  // 16, so a flat area keeps its value. Array and kernel are made here once, outside the timed
  // calls.
  const std::string code = "import numpy as np\n"
                           "import scipy.ndimage as ndi\n"
                           "a = np.frombuffer(DATA, dtype=np.uint8).reshape(" +
                           std::to_string(kHeight) + ", " + std::to_string(kWidth) +
                           ")\n"
                           "k = np.array([[1, 2, 1], [2, 4, 2], [1, 2, 1]], dtype=np.float64) / 16\n"
                           "def convolve(): return ndi.correlate(a, k, mode='reflect')\n"
                           "def median(): return ndi.median_filter(a, size=5, mode='reflect')\n"
                           "def enlarge(): return ndi.zoom(a, 2, order=1)\n";
  // Py_file_input runs the text as a sequence of statements. The functions it defines land in
  // pythonGlobals; the returned object only signals success, and is null after an exception such
  // as a failed import.
  PyObject* done = PyRun_String(code.c_str(), Py_file_input, pythonGlobals, pythonGlobals);
  if (!done) {
    PyErr_Print();
    return false;
  }
  Py_DECREF(done);
  return true;
}

void runPython(benchmark::State& state, const char* function) {
  // A borrowed reference, so it is not released. The name must be one of the functions defined in
  // startPython.
  PyObject* callable = PyDict_GetItemString(pythonGlobals, function);
  for (auto _ : state) {
    PyObject* result = PyObject_CallNoArgs(callable);
    if (!result) {
      PyErr_Print();
      state.SkipWithError("SciPy failed");
      // SkipWithError does not leave a range-based loop by itself, and there is no result to
      // release.
      break;
    }
    // Each call returns a new array. Releasing it inside the loop keeps memory flat, and puts its
    // deallocation into the measured time.
    Py_DECREF(result);
  }
  // The count is for one iteration; the flag multiplies it by the iterations and divides by the
  // time. At 2 ms an iteration, 3,000,000 elements give 1.5e9 per second.
  state.counters["elements_per_second"] =
      benchmark::Counter(static_cast<double>(kWidth) * kHeight, benchmark::Counter::kIsIterationInvariantRate);
}

// ---- the library -----------------------------------------------------------------------

struct Library {
  ImgContext context = Ipi004(nullptr);
  ~Library() { Ipi001(context); }
  // Null data skips the Ipi609 call, which is how the destinations are made. The count 3 passed to
  // Ipi000b must follow the length of pairs.
  ImgObject image(std::int32_t width, std::int32_t height, const std::uint8_t* data) {
    const ImgAttr pairs[] = {{"repository", IPI_LIBRARY_MEMORY}, {"xDimension", width}, {"yDimension", height}};
    ImgObject object = Ipi000b(context, nullptr, nullptr, pairs, 3);
    if (data) Ipi609(context, data, object, nullptr, 0);
    return object;
  }
};

void finish(benchmark::State& state) {
  state.counters["elements_per_second"] =
      benchmark::Counter(static_cast<double>(kWidth) * kHeight, benchmark::Counter::kIsIterationInvariantRate);
}

// The weights with scaleFactor 16 match the SciPy kernel divided by 16. They are symmetric about
// the centre, so convolution and correlation give the same sums and the two can be compared.
void BM_Convolve3x3(benchmark::State& state) {
  Library lib;
  ImgObject source = lib.image(kWidth, kHeight, sourceData().data());
  ImgObject destination = lib.image(kWidth, kHeight, nullptr);
  const std::int16_t weights[] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
  const ImgAttr pairs[] = {{"xDimension", 3}, {"yDimension", 3}, {"scaleFactor", 16}};
  ImgObject kernel = Ipi000h(lib.context, nullptr, nullptr, pairs, 3);
  Ipi609(lib.context, weights, kernel, nullptr, 0);
  Ipi008a(lib.context, "boundaryCondition", 165);
  for (auto _ : state) {
    if (Ipi107(lib.context, source, destination, kernel) != 0) state.SkipWithError("Ipi107 failed");
  }
  finish(state);
}

void BM_ScipyCorrelate3x3(benchmark::State& state) { runPython(state, "convolve"); }

void BM_Median5x5(benchmark::State& state) {
  Library lib;
  ImgObject source = lib.image(kWidth, kHeight, sourceData().data());
  ImgObject destination = lib.image(kWidth, kHeight, nullptr);
  // Twenty-five ones cover the full 5 x 5 window, as size=5 does in SciPy, and scaleFactor equals
  // their number.
  const std::vector<std::uint8_t> ones(25, 1);
  const ImgAttr pairs[] = {{"xDimension", 5}, {"yDimension", 5}, {"scaleFactor", 25}};
  ImgObject mask = Ipi000i(lib.context, nullptr, nullptr, pairs, 3);
  Ipi609(lib.context, ones.data(), mask, nullptr, 0);
  Ipi008a(lib.context, "boundaryCondition", 165);
  for (auto _ : state) {
    if (Ipi201(lib.context, source, destination, mask) != 0) state.SkipWithError("Ipi201 failed");
  }
  finish(state);
}

void BM_ScipyMedian5x5(benchmark::State& state) { runPython(state, "median"); }

void BM_Bilinear2x(benchmark::State& state) {
  Library lib;
  ImgObject source = lib.image(kWidth, kHeight, sourceData().data());
  // The destination has 4000 x 3000 elements, but finish counts the 3,000,000 of the source. The
  // SciPy side uses the same count, so the ratio is unaffected.
  ImgObject destination = lib.image(2 * kWidth, 2 * kHeight, nullptr);
  Ipi008a(lib.context, "interpolation", 192);
  for (auto _ : state) {
    if (Ipi110(lib.context, source, destination) != 0) state.SkipWithError("Ipi110 failed");
  }
  finish(state);
}

void BM_ScipyZoom2x(benchmark::State& state) { runPython(state, "enlarge"); }

// The function names become the benchmark names, so the strings passed to reporter.ratio in main
// must change with them.
BENCHMARK(BM_Convolve3x3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScipyCorrelate3x3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Median5x5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScipyMedian5x5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bilinear2x)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScipyZoom2x)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Must precede the run, since the SciPy benchmarks read pythonGlobals without checking it.
  if (!startPython()) return 1;
  RateReporter reporter("elements_per_second");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("3 x 3 convolution / scipy.ndimage.correlate: %.2f times the rate (goal 0.8)\n",
              reporter.ratio("BM_Convolve3x3", "BM_ScipyCorrelate3x3"));
  std::printf("5 x 5 median / scipy.ndimage.median_filter: %.2f times the rate (goal 0.8)\n",
              reporter.ratio("BM_Median5x5", "BM_ScipyMedian5x5"));
  std::printf("bilinear 2x / scipy.ndimage.zoom(order=1): %.2f times the rate (goal 0.8)\n",
              reporter.ratio("BM_Bilinear2x", "BM_ScipyZoom2x"));
  benchmark::Shutdown();
  // Releasing the dictionary needs a live interpreter, so it comes before Py_Finalize.
  Py_DECREF(pythonGlobals);
  Py_Finalize();
  return 0;
}
