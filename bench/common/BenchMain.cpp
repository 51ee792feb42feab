// The main of every benchmark program: the usual console output, then the
// verdict table of the comparisons the program's files declared, ended by
// the machine's load at the run's start and end (a shared machine's load
// stretches every time the table divides).
#include "bench/common/BenchTable.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace hlx::bench {
namespace {

struct Recorded {
  std::string what;
  double value;
  std::string goal;
  bool met;
};

struct Registry {
  std::vector<Comparison> comparisons;
  std::vector<Recorded> recorded;
  std::mutex lock;  // guards recorded (benchmark threads)
};

Registry& Rows() {
  static Registry registry;
  return registry;
}

struct Timing {
  double secondsPerIteration = 0;
  double secondsPerItem = 0;  // 0 without an items counter
};

// The 1-minute load average, or -1 where the system tells none.
double LoadAverage() {
  double load[1] = {-1.0};
  return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

class TableReporter : public benchmark::ConsoleReporter {
 public:
  TableReporter() : loadAtStart_(LoadAverage()) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      if (run.error_occurred) {
        if (failures_.find(run.benchmark_name()) == failures_.end()) failedOrder_.push_back(run.benchmark_name());
        failures_[run.benchmark_name()] = run.error_message;
        continue;
      }
      if (run.iterations == 0) continue;
      Timing timing;
      timing.secondsPerIteration = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      const auto items = run.counters.find("items_per_second");
      if (items != run.counters.end() && items->second.value > 0) timing.secondsPerItem = 1.0 / items->second.value;
      timings_[run.benchmark_name()] = timing;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    Registry& rows = Rows();
    std::lock_guard<std::mutex> guard(rows.lock);
    if (rows.comparisons.empty() && rows.recorded.empty() && failures_.empty()) return;
    std::printf("\n%-64s %9s %9s  %s\n", "what (speed ratio: reference time / client time)", "ratio", "goal",
                "verdict");
    std::set<std::string> shown;  // failed benchmarks that already have a row
    for (const Comparison& c : rows.comparisons) {
      const auto client = timings_.find(c.client);
      const auto reference = timings_.find(c.reference);
      if (client == timings_.end() || reference == timings_.end()) {
        // A side that ran and failed makes a failed row; a side the filter
        // left out leaves the row out.
        const std::string failure = Failure(c.client) + Failure(c.reference);
        if (!failure.empty()) std::printf("%-64s %9s %9s  FAILED: %s\n", c.what.c_str(), "-", Goal(c).c_str(), failure.c_str());
        shown.insert(c.client);
        shown.insert(c.reference);
        continue;
      }
      double ratio = 0;
      bool met = false;
      if (c.growth) {
        const double small = reference->second.secondsPerItem;
        ratio = small > 0 ? client->second.secondsPerItem / small : 0;
        met = small > 0 && ratio <= c.goal;
      } else {
        const double mine = client->second.secondsPerIteration;
        ratio = mine > 0 ? reference->second.secondsPerIteration / mine : 0;
        met = ratio >= c.goal;
      }
      const char* verdict = c.goal <= 0 ? "for information" : (met ? "met" : "NOT MET");
      std::printf("%-64s %9.2f %9s  %s\n", c.what.c_str(), ratio, Goal(c).c_str(), verdict);
    }
    for (const Recorded& r : rows.recorded) {
      // A goal written in brackets, such as "(limit)", is no goal: the figure is shown for information.
      const char* verdict = !r.goal.empty() && r.goal[0] == '(' ? "for information" : (r.met ? "met" : "NOT MET");
      std::printf("%-64s %9.2f %9s  %s\n", r.what.c_str(), r.value, r.goal.c_str(), verdict);
    }
    // A benchmark that failed is never dropped: one whose figures would have
    // been recorded in its run, or that has no comparison, still gets a row.
    for (const std::string& name : failedOrder_) {
      if (shown.count(name) != 0) continue;
      std::printf("%-64s %9s %9s  FAILED: %s\n", name.c_str(), "-", "-", failures_[name].c_str());
    }
    std::printf("%-64s %9.2f %9s  %s\n", "machine load (1-minute average) at the run's start", loadAtStart_, "(info)",
                "for information");
    std::printf("%-64s %9.2f %9s  %s\n", "machine load (1-minute average) at the run's end", LoadAverage(), "(info)",
                "for information");
  }

 private:
  static std::string Goal(const Comparison& c) {
    if (c.goal <= 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, c.growth ? "<= %.2f" : ">= %.2f", c.goal);
    return text;
  }

  std::string Failure(const std::string& name) const {
    const auto failed = failures_.find(name);
    return failed == failures_.end() ? std::string() : name + " (" + failed->second + ") ";
  }

  double loadAtStart_;
  std::map<std::string, Timing> timings_;
  std::map<std::string, std::string> failures_;  // benchmarks that reported an error, with it
  std::vector<std::string> failedOrder_;         // the same names in the order they ran
};

}  // namespace

bool Compare(Comparison comparison) {
  Rows().comparisons.push_back(std::move(comparison));
  return true;
}

void RecordFigure(const std::string& what, double value, const std::string& goal, bool met) {
  Registry& rows = Rows();
  std::lock_guard<std::mutex> guard(rows.lock);
  for (Recorded& r : rows.recorded) {
    if (r.what == what) {
      r = Recorded{what, value, goal, met};  // a repeated run keeps its latest figure
      return;
    }
  }
  rows.recorded.push_back(Recorded{what, value, goal, met});
}

void RecordRatio(const std::string& what, double ratio, double goal) {
  if (goal <= 0) {  // no goal, as for Compare: shown for information
    RecordFigure(what, ratio, "(none)", true);
    return;
  }
  char text[32];
  std::snprintf(text, sizeof text, ">= %.2f", goal);
  RecordFigure(what, ratio, text, ratio >= goal);
}

}  // namespace hlx::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  hlx::bench::TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
