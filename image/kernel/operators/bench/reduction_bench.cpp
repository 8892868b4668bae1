// Dithering, error diffusion and the filter arrays beside their peers,
// embedded in the same process and run on the same data: Floyd-Steinberg
// diffusion of a 2000 x 1500 8-bit image to bits (Ipi125a with kernel 85 /
// Pillow's convert("1") with its Floyd-Steinberg dither), ordered dithering
// of it against a 4 x 4 matrix (Ipi125 / numpy's comparisons and packbits),
// and a normalised Gaussian of 1001 x 1001 reals (Ipi565 / numpy evaluating
// the same formula). Each rate is elements per second.
#include <Python.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "q9tvipid/q9tvipid.h"
#include "zun_bench/rate_reporter.h"

namespace {

// Times three library operators against Python peers and prints a comparison for each pair. The
// inputs that both sides need are either shared, as the image bytes are, or written out twice, as
// the dither matrix and the Gaussian's widths are, and those copies must be kept equal. Python is
// started before the benchmarks because they fetch their functions from pythonGlobals. Each pair
// passes the same element count to rate, so the ratios depend on time alone.
constexpr std::int32_t kWidth = 2000, kHeight = 1500, kKernel = 1001;
constexpr double kImageElements = static_cast<double>(kWidth) * kHeight;
constexpr double kKernelElements = static_cast<double>(kKernel) * kKernel;

// Row by row, each of 0 to 15 once. The array D in the Python text repeats these numbers and must
// change with them.
const std::uint8_t kBayer[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};

// A smooth picture with noise, so that the diffusion sees every level.
const std::vector<std::uint8_t>& sourceData() {
  static const std::vector<std::uint8_t> data = [] {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kWidth) * kHeight);
    std::mt19937 random(1);
    for (std::int32_t y = 0; y < kHeight; ++y) {
      for (std::int32_t x = 0; x < kWidth; ++x) {
        // The two ramps are averaged and noise of -16 to 15 is added. The top left pixel gives 0
        // plus noise; the bottom right one gives (254 + 254) / 2 = 254 plus noise, so 238 to 269.
        // The cast to int keeps the subtraction signed.
        const int v = (x * 255 / kWidth + y * 255 / kHeight) / 2 + static_cast<int>(random() % 32) - 16;
        // Without the clamp the cast would wrap, turning 269 into 13 and leaving dark specks in
        // the bright corner.
        bytes[static_cast<std::size_t>(y) * kWidth + x] = static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
      }
    }
    return bytes;
  }();
  return data;
}

// ---- the peers, embedded ------------------------------------------------------------

PyObject* pythonGlobals = nullptr;

bool startPython() {
  Py_Initialize();
  pythonGlobals = PyDict_New();
  PyDict_SetItemString(pythonGlobals, "__builtins__", PyEval_GetBuiltins());
  const std::vector<std::uint8_t>& data = sourceData();
  // PyBytes_FromStringAndSize copies the image, so Python works on equal bytes in its own memory.
  PyObject* bytes =
      PyBytes_FromStringAndSize(reinterpret_cast<const char*>(data.data()), static_cast<Py_ssize_t>(data.size()));
  PyDict_SetItemString(pythonGlobals, "DATA", bytes);
  Py_DECREF(bytes);
  // The picture, thresholds and coordinate grids are prepared here, so only the bodies of the
  // three functions are timed. Tiling the 4 x 4 matrix fills the image exactly because 2000 and
  // 1500 are multiples of 4; other sizes would leave thresholds with a different shape from a. The
  // comparison a * 16 > D * 256 needs the widening to int32, since 255 * 16 = 4080 does not fit a
  // byte. For D = 8 the limit is 2048: 128 gives 0 and 129 gives 1.
  const std::string code =
      "import numpy as np\n"
      "from PIL import Image\n"
      "W, H, K = " +
      std::to_string(kWidth) + ", " + std::to_string(kHeight) + ", " + std::to_string(kKernel) +
      "\n"
      "a = np.frombuffer(DATA, dtype=np.uint8).reshape(H, W)\n"
      "picture = Image.frombytes('L', (W, H), DATA)\n"
      "D = np.array([0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5], dtype=np.int32).reshape(4, 4)\n"
      "thresholds = np.tile(D, (H // 4, W // 4)) * 256\n"
      "def diffuse(): return picture.convert('1', dither=Image.Dither.FLOYDSTEINBERG)\n"
      "def ordered(): return np.packbits(a.astype(np.int32) * 16 > thresholds)\n"
      "y, x = np.mgrid[0:K, 0:K]\n"
      "dx, dy = (x - (K - 1) // 2).astype(np.float64), ((K - 1) // 2 - y).astype(np.float64)\n"
      "def gaussian():\n"
      "    g = (np.exp(-0.5 * ((dx / 150.0) ** 2 + (dy / 120.0) ** 2)) / (6.2831853071795845 * 150.0 * 120.0))"
      ".astype(np.float32)\n"
      "    return (g / g.astype(np.float64).sum()).astype(np.float32)\n";
  // Null means that an exception was raised, for instance because numpy or Pillow cannot be
  // imported; main then ends with 1 before any benchmark runs.
  PyObject* done = PyRun_String(code.c_str(), Py_file_input, pythonGlobals, pythonGlobals);
  if (!done) {
    PyErr_Print();
    return false;
  }
  Py_DECREF(done);
  return true;
}

// The count is per iteration and comes from the caller, because the image has 3,000,000 elements
// and the Gaussian array 1001 * 1001 = 1,002,001.
void rate(benchmark::State& state, double elements) {
  state.counters["elements_per_second"] = benchmark::Counter(elements, benchmark::Counter::kIsIterationInvariantRate);
}

void runPython(benchmark::State& state, const char* function, double elements) {
  // Borrowed from the dictionary, which keeps the function alive during the loop.
  PyObject* callable = PyDict_GetItemString(pythonGlobals, function);
  for (auto _ : state) {
    PyObject* result = PyObject_CallNoArgs(callable);
    if (!result) {
      PyErr_Print();
      state.SkipWithError("the peer failed");
      // The loop has to be left explicitly after SkipWithError; rate is still called afterwards.
      break;
    }
    // Drops the result of this pass before the next one allocates its own.
    Py_DECREF(result);
  }
  rate(state, elements);
}

// ---- the library ------------------------------------------------------------------------

struct Library {
  ImgContext context = Ipi004(nullptr);
  ~Library() { Ipi001(context); }
  // The type is a parameter because the dithering benchmarks read bytes and write an IPI_BOOLEAN
  // image. Without data the contents are not set here, which suits a destination that the operator
  // fills.
  ImgObject image(ImgDataType type, std::int32_t width, std::int32_t height, const std::uint8_t* data) {
    const ImgAttr pairs[] = {
        {"repository", IPI_LIBRARY_MEMORY}, {"dataType", type}, {"xDimension", width}, {"yDimension", height}};
    ImgObject object = Ipi000b(context, nullptr, nullptr, pairs, 4);
    if (data) Ipi609(context, data, object, nullptr, 0);
    return object;
  }
};

void BM_Ipi125aFloydSteinberg(benchmark::State& state) {
  Library lib;
  ImgObject source = lib.image(IPI_NONNEGATIVE, kWidth, kHeight, sourceData().data());
  ImgObject destination = lib.image(IPI_BOOLEAN, kWidth, kHeight, nullptr);
  // Set once on this benchmark's own context, ahead of the timed loop.
  Ipi008a(lib.context, "errorDiffusion", 85);
  for (auto _ : state) {
    if (Ipi125a(lib.context, source, destination, nullptr) != 0) state.SkipWithError("Ipi125a failed");
  }
  rate(state, kImageElements);
}

void BM_PillowFloydSteinberg(benchmark::State& state) { runPython(state, "diffuse", kImageElements); }

void BM_Ipi125Ordered(benchmark::State& state) {
  Library lib;
  ImgObject source = lib.image(IPI_NONNEGATIVE, kWidth, kHeight, sourceData().data());
  ImgObject destination = lib.image(IPI_BOOLEAN, kWidth, kHeight, nullptr);
  // The scale factor 16 is the number of levels in kBayer, and corresponds to the factor 16
  // applied to the image in the numpy version.
  const ImgAttr pairs[] = {{"dataType", IPI_NONNEGATIVE}, {"xDimension", 4}, {"yDimension", 4}, {"scaleFactor", 16}};
  ImgObject matrix = Ipi000g(lib.context, nullptr, nullptr, pairs, 4);
  Ipi609(lib.context, kBayer, matrix, nullptr, 0);
  for (auto _ : state) {
    if (Ipi125(lib.context, source, destination, matrix, nullptr) != 0) state.SkipWithError("Ipi125 failed");
  }
  rate(state, kImageElements);
}

void BM_NumpyOrdered(benchmark::State& state) { runPython(state, "ordered", kImageElements); }

// There is no source image: each iteration writes the same kernel object again. The arguments
// 150.0 and 120.0 are the divisors of dx and dy in the Python function gaussian, so a change has
// to be made in both places.
void BM_Ipi565Gaussian(benchmark::State& state) {
  Library lib;
  const ImgAttr pairs[] = {{"dataType", IPI_REAL}, {"xDimension", kKernel}, {"yDimension", kKernel}};
  ImgObject kernel = Ipi000h(lib.context, nullptr, nullptr, pairs, 3);
  for (auto _ : state) {
    if (Ipi565(lib.context, kernel, 150.0, 120.0) != 0) state.SkipWithError("Ipi565 failed");
  }
  rate(state, kKernelElements);
}

void BM_NumpyGaussian(benchmark::State& state) { runPython(state, "gaussian", kKernelElements); }

// Registered under the function names, which main repeats as strings when it asks for the ratios.
BENCHMARK(BM_Ipi125aFloydSteinberg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PillowFloydSteinberg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ipi125Ordered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NumpyOrdered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ipi565Gaussian)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NumpyGaussian)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!startPython()) return 1;
  RateReporter reporter("elements_per_second");
  // The ratios below can be asked for only after this call, which feeds the measured rates to the
  // reporter.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("Floyd-Steinberg to bits / Pillow convert('1'): %.2f times the rate (goal 0.8)\n",
              reporter.ratio("BM_Ipi125aFloydSteinberg", "BM_PillowFloydSteinberg"));
  std::printf("ordered dither to bits / numpy: %.2f times the rate (goal 0.8)\n",
              reporter.ratio("BM_Ipi125Ordered", "BM_NumpyOrdered"));
  std::printf("Gaussian array / numpy: %.2f times the rate (goal 0.8)\n",
              reporter.ratio("BM_Ipi565Gaussian", "BM_NumpyGaussian"));
  benchmark::Shutdown();
  // Must come before Py_Finalize, after which Python objects may no longer be touched.
  Py_DECREF(pythonGlobals);
  Py_Finalize();
  return 0;
}
