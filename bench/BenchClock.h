// The benchmarks' clock: seconds from the performance counter; and rounds
// that alternate the product with its baseline, reported by their medians.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <vector>

inline double Now() {
  static const LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Seconds per call of work, called calls times.
template <class Work>
double PerCall(int calls, Work&& work) {
  const double start = Now();
  for (int i = 0; i < calls; ++i) work();
  return (Now() - start) / calls;
}

// The middle value; of an even count, the upper of the two middle ones.
inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct RoundFigures {
  std::vector<double> medians;  // each timing's median, in the order given
  double ratio = 0;             // median of the rounds' first / second
};

// Runs the timings in turn, round after round (A, B, A, B, ...), so that a
// load or a drift of the shared machine falls on each alike; round 0 warms
// the caches and is not counted. A timing gets the round's number and gives
// back the seconds it measured. The ratio is taken within each round, so the
// two figures it divides ran side by side.
inline RoundFigures AlternatingRounds(int rounds,
                                      std::initializer_list<std::function<double(int)>> timings) {
  std::vector<std::vector<double>> seconds(timings.size());
  std::vector<double> ratios;
  for (int round = 0; round <= rounds; ++round) {
    std::vector<double> measured;
    for (const std::function<double(int)>& timing : timings) measured.push_back(timing(round));
    if (round == 0) continue;
    for (size_t i = 0; i < measured.size(); ++i) seconds[i].push_back(measured[i]);
    if (measured.size() >= 2 && measured[1] > 0) ratios.push_back(measured[0] / measured[1]);
  }
  RoundFigures figures;
  for (const std::vector<double>& values : seconds) figures.medians.push_back(Median(values));
  figures.ratio = Median(ratios);
  return figures;
}
