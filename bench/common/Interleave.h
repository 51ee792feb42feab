// Both sides of a comparison in one benchmark run, alternated round by round.
//
// Each iteration of the benchmark's loop times one round of the client's
// work and one round of the reference's, the order swapped every round, so
// that both sides see the same machine load, caches and frequency (the
// machine is shared). Load only ever adds time, so the fastest round of each
// side gives the steadiest ratio; each round's own ratio is kept too, and
// their median, lowest and highest are reported.
//
// The callables answer the seconds of one round; they run on the calling
// (benchmark) thread. One warm-up round of each side runs before the loop.
// Nothing is recorded when no round was timed.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace hlx::bench {

struct InterleavedRatios {
  bool timed = false;
  double fastest = 0.0;  // reference time / client time of the fastest round of each side
  double median = 0.0;   // of the rounds' own ratios
  double low = 0.0;
  double high = 0.0;
  double fastestClientSeconds = 0.0;
  double fastestReferenceSeconds = 0.0;
  size_t rounds = 0;
};

template <typename TimeClient, typename TimeReference>
InterleavedRatios RunInterleaved(benchmark::State& state, TimeClient&& timeClient, TimeReference&& timeReference) {
  std::vector<double> ratios;
  ratios.reserve(static_cast<size_t>(state.max_iterations));
  double fastestClient = 1e30;
  double fastestReference = 1e30;
  bool clientFirst = true;
  timeClient();  // warm-up of both sides
  timeReference();
  for (auto _ : state) {
    double clientSeconds;
    double referenceSeconds;
    if (clientFirst) {
      clientSeconds = timeClient();
      referenceSeconds = timeReference();
    } else {
      referenceSeconds = timeReference();
      clientSeconds = timeClient();
    }
    clientFirst = !clientFirst;
    fastestClient = std::min(fastestClient, clientSeconds);
    fastestReference = std::min(fastestReference, referenceSeconds);
    if (clientSeconds > 0) ratios.push_back(referenceSeconds / clientSeconds);
  }
  InterleavedRatios result;
  if (ratios.empty() || !(fastestClient > 0)) return result;
  std::sort(ratios.begin(), ratios.end());
  result.timed = true;
  result.fastest = fastestReference / fastestClient;
  result.median = ratios[ratios.size() / 2];
  result.low = ratios.front();
  result.high = ratios.back();
  result.fastestClientSeconds = fastestClient;
  result.fastestReferenceSeconds = fastestReference;
  result.rounds = ratios.size();
  state.counters["ratio_fastest"] = result.fastest;
  state.counters["ratio_median"] = result.median;
  state.counters["ratio_low"] = result.low;
  state.counters["ratio_high"] = result.high;
  state.counters["rounds"] = static_cast<double>(result.rounds);
  return result;
}

}  // namespace hlx::bench
