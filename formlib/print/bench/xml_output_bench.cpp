// Records written per second through the print API to an XML output (the
// core's record entry, the XML back-end, the XML library converting each
// Shift-JIS record and writing it with libxml2), beside libxml2's
// xmlTextWriter writing the same elements directly: the floor.
#include <benchmark/benchmark.h>
#include <libxml/xmlwriter.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "engine.h"
#include "stream/stream_backend.h"
#include "zun_bench/rate_reporter.h"

// Two benchmarks write one fixed invoice line over and over, and main prints how their rates
// compare. The print API run names its XML file with a control request after the open, then sends
// the line once per iteration; the other run builds a similar record element with libxml2 calls.
// Opening and closing stay outside both timed loops. Each run reports a "records/s" counter, which
// the reporter reads back by benchmark name.
HINSTANCE mpModuleInstance() { return nullptr; }

namespace {

// An invoice detail line: item code, name, quantity, price, amount.
const char kRecord[] = "A-10023 \x90\xbf\x8b\x81\x8f\x91\x97\x70\x8e\x86 A4 500\x96\x87  12   1,200   14,400";
// The same text as kRecord, already in UTF-8, so the direct writer's time includes no Shift-JIS
// conversion. Change both together.
const char kRecordUtf8[] =
    "A-10023 \xe8\xab\x8b\xe6\xb1\x82\xe6\x9b\xb8\xe7\x94\xa8\xe7\xb4\x99 A4 500\xe6\x9e\x9a  12   1,200   14,400";

// An unset or empty TMPDIR falls back to /tmp; process 4321 then gets /tmp/mp10_xml_bench_4321, so
// concurrent runs keep apart.
std::string scratch() {
  const char* base = std::getenv("TMPDIR");
  return std::string(base && *base ? base : "/tmp") + "/mp10_xml_bench_" + std::to_string(getpid());
}

MpFeedbackArea request(const char* kind, const char* verb, size_t length) {
  MpFeedbackArea f;
  std::memset(&f, ' ', sizeof f);
  std::memcpy(f.recordKind, kind, 2);
  std::memcpy(f.recordName, "DETAIL  ", 8);
  std::memcpy(f.verb, verb, 4);
  std::memcpy(f.formName, "INVOICE ", 8);
  f.recordLength = DWORD(length);
  // The blank fill also put 0x20 bytes into the pointers, which would otherwise look like
  // addresses.
  f.longFormName = nullptr;
  f.dateRecord = nullptr;
  f.userFormData = nullptr;
  return f;
}

void recordsThroughPrintApi(benchmark::State& state) {
  setenv("ZUN_MODULE_PATH", ZUN_BENCH_BIN_DIR, 1);
  MpSetBackend(MP_BACKEND_FILE, mpStreamFileTable());
  const std::string env = scratch() + ".env", file = scratch() + "_api.xml";
  // The temporary stream closes at the end of this statement, so the settings are on disk before
  // the open.
  std::ofstream(env, std::ios::binary) << "STREAM      3\r\n";
  MpOpenArea open{};
  open.codeType = 1;
  MpFeedbackArea f{};
  void* h = DolpOpenEx(&open, &f, env.c_str(), nullptr);
  const MpFeedbackArea name = request("CT", "XFIL", file.size());
  f = name;
  // A handle of -1 means the open failed; the test comes first so that no write uses it.
  if (h == reinterpret_cast<void*>(-1) || DolpWriteEx(h, &f, file.data()) != 0) {
    state.SkipWithError("the XML output did not open");
    return;
  }
  // The length leaves out the terminating zero.
  const MpFeedbackArea record = request("  ", "    ", sizeof kRecord - 1);
  for (auto _ : state) {
    // The call gets a writable area, so each write starts from a fresh copy.
    f = record;
    if (DolpWriteEx(h, &f, kRecord) != 0) state.SkipWithError("a write failed");
  }
  state.counters["records/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  DolpCloseEx(h, &f);
  std::remove(env.c_str());
  std::remove(file.c_str());
}
BENCHMARK(recordsThroughPrintApi)->MinTime(2);

// Only the pointer type changes, so the text must already be UTF-8.
const xmlChar* x(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

void recordsWithTextWriter(benchmark::State& state) {
  const std::string file = scratch() + "_writer.xml";
  xmlTextWriterPtr w = xmlNewTextWriterFilename(file.c_str(), 0);
  xmlTextWriterStartDocument(w, nullptr, "UTF-8", nullptr);
  xmlTextWriterStartElement(w, x("records"));
  xmlTextWriterWriteAttribute(w, x("xmlns"), x("urn:zun:print:xml-output:1"));
  for (auto _ : state) {
    xmlTextWriterStartElement(w, x("record"));
    xmlTextWriterWriteAttribute(w, x("form"), x("INVOICE "));
    xmlTextWriterWriteAttribute(w, x("name"), x("DETAIL"));
    xmlTextWriterWriteAttribute(w, x("code"), x("sjis"));
    xmlTextWriterWriteString(w, x(kRecordUtf8));
    xmlTextWriterEndElement(w);
    xmlTextWriterWriteString(w, x("\n"));
  }
  state.counters["records/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  // Ends the still open records element too.
  xmlTextWriterEndDocument(w);
  xmlFreeTextWriter(w);
  std::remove(file.c_str());
}
BENCHMARK(recordsWithTextWriter)->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RateReporter reporter("records/s");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The suffix comes from MinTime(2); change it there and these names no longer match.
  const double ratio = reporter.ratio("recordsThroughPrintApi/min_time:2.000", "recordsWithTextWriter/min_time:2.000");
  if (ratio > 0) std::printf("XML records per second, print API over xmlTextWriter directly: ratio %.2f\n", ratio);
  return 0;
}
