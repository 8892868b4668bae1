// What the benchmarks share: a console reporter that keeps each
// run's rate of one counter, for the ratios (ours / the peer's) printed at
// the end.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RateReporter : public benchmark::ConsoleReporter {
 public:
  explicit RateReporter(std::string counter) : counter_(std::move(counter)) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {  // single runs, or the median of repetitions
      const auto it = run.counters.find(counter_);
      const bool kept = run.run_type == Run::RT_Iteration || run.aggregate_name == "median";
      if (it != run.counters.end() && kept) rates_[run.run_name.str()] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double ratio(const std::string& ours, const std::string& theirs) const {
    const auto a = rates_.find(ours), b = rates_.find(theirs);
    return a == rates_.end() || b == rates_.end() || b->second == 0 ? 0.0 : a->second / b->second;
  }

 private:
  std::string counter_;
  std::map<std::string, double> rates_;
};
