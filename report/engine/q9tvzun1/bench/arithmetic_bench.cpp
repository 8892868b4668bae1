// Operator steps of the report engine (load an operand into a 36-digit
// accumulator, add it to the total, place the total into a field with
// rounding), beside Python's decimal module (libmpdec) making the same
// additions and quantizations in the same process.
#include <Python.h>
#include <benchmark/benchmark.h>

#include <cstring>

#include "arithmetic.h"

namespace {

constexpr const char* kOperand = "123456789012.3456789";
constexpr long kPythonSteps = 300000;

// Steps per second of Python's decimal: the same sum of the same operand,
// quantized to 6 places half up after every addition; the best of three runs.
double pythonRate() {
  Py_Initialize();
  const char* code =
      "import decimal, time\n"
      "x = decimal.Decimal('123456789012.3456789')\n"
      "q = decimal.Decimal('0.000001')\n"
      "t = decimal.Decimal(0)\n"
      "rate = 0\n"
      "for attempt in range(3):\n"
      "    start = time.perf_counter()\n"
      "    for _ in range(STEPS):\n"
      "        t += x\n"
      "        r = t.quantize(q, rounding=decimal.ROUND_HALF_UP)\n"
      "    rate = max(rate, STEPS / (time.perf_counter() - start))\n";
  PyObject* globals = PyDict_New();
  PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
  PyObject* steps = PyLong_FromLong(kPythonSteps);
  PyDict_SetItemString(globals, "STEPS", steps);
  Py_DECREF(steps);
  double rate = 0;
  if (PyObject* done = PyRun_String(code, Py_file_input, globals, globals)) {
    Py_DECREF(done);
    rate = PyFloat_AsDouble(PyDict_GetItemString(globals, "rate"));
  } else {
    PyErr_Print();
  }
  Py_DECREF(globals);
  Py_Finalize();
  return rate;
}

void operatorSteps(benchmark::State& state) {
  static BYTE accumulators[3][ZUN_WIDE_ACC_SIZE];
  static char field[32];
  MedItem target{};
  std::strcpy(target.caName, "TOTAL");
  target.cType = 5;
  target.cOpr = OPR_SUM;
  target.wLength = 18;
  target.wSlotWidth = 18;
  target.wDigits = 6;
  target.pData = field;
  std::strcpy(target.caOperand[0], kOperand);
  for (int i = 0; i < 3; ++i) {
    std::memset(accumulators[i], 0, sizeof accumulators[i]);
    accumulators[i][ZUN_PACKED_SIZE - 1] = 0x0C;
    target.pAcc[i] = accumulators[i];
  }
  MedItem* table[] = {&target, nullptr};
  for (auto _ : state) {
    if (OperateSum(table, &target, 0, 'H', 0, 0) != 0) {
      state.SkipWithError("the operator failed");
      break;
    }
    benchmark::DoNotOptimize(field);
  }
  state.SetItemsProcessed(state.iterations());
  const double python = pythonRate();
  state.counters["python_steps_per_s"] = python;
  // Steps per second of the engine divided by Python's.
  state.counters["engine_over_python"] =
      benchmark::Counter(1.0 / python, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(operatorSteps);

}  // namespace

BENCHMARK_MAIN();
