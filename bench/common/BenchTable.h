// Comparisons printed as a verdict table at the end of a benchmark program.
//
// A benchmark file declares what it compares: the client's benchmark and its
// reference (full benchmark names as the console prints them), the goal as a
// speed ratio (reference time / client time, so higher is faster), and what
// the figure means. The program's main (BenchMain.cpp) runs the benchmarks
// with a console reporter that remembers every run's time, then prints one
// row per comparison: what, ratio, goal, met or not. A comparison whose runs
// were filtered out is left out; one whose side failed is a FAILED row, and
// every other benchmark that failed gets a FAILED row of its own, so that a
// failure never passes for a missing figure. Benchmarks that measure a figure themselves
// (a limit computed inside one run, a count) record it with RecordRatio or
// RecordFigure.
//
// Registration happens during static initialisation; RecordRatio may be called
// from benchmark threads and takes a lock.
#pragma once

#include <string>

namespace hlx::bench {

struct Comparison {
  std::string what;       // the row's label
  std::string client;     // benchmark name of the client's run
  std::string reference;  // benchmark name of the reference run
  double goal = 1.0;      // met when reference time / client time >= goal; 0: no goal, shown for information
  // With `growth` set the row checks growth instead: the ratio is the time
  // per item of `client` (a large size) over that of `reference` (a small
  // one), met while it stays <= goal.
  bool growth = false;
};

// Adds a row; answers true so that it can initialise a namespace-scope constant.
bool Compare(Comparison comparison);

// A ratio measured inside one benchmark run (higher is better); a goal of 0
// shows it for information.
void RecordRatio(const std::string& what, double ratio, double goal);
// Any other figure with its goal as text and the verdict.
void RecordFigure(const std::string& what, double value, const std::string& goal, bool met);

}  // namespace hlx::bench
