#ifndef BENCH_LAUNCHER_CASES_H
#define BENCH_LAUNCHER_CASES_H

// What the benchmarks of the launcher's schedules share: their four cases
// (the "bp" and "catbp" models on the DNA and protein bench alignments), a
// scratch directory for each case, and the launcher's options for a case.
// Needs the launcher's parts and QUORV_BENCH_DATA (the bench alignments'
// folder).

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "LauncherOptions.h"

namespace benchcases {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Case {
  const char* label;
  const char* model;
  const char* alignment;
};

const Case kCases[] = {
    {"bp DNA", "bp", "bench_dna.nex"},
    {"bp protein", "bp", "bench_protein.nex"},
    {"catbp DNA", "catbp", "bench_dna.nex"},
    {"catbp protein", "catbp", "bench_protein.nex"},
};

// A new directory made from `pattern` (ending in XXXXXX), with a final '/';
// the benchmark ends when none can be made.
inline std::string ScratchDirectory(std::string pattern) {
  const char* made = mkdtemp(&pattern[0]);
  if (!made) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  return std::string(made) + "/";
}

// The launcher's options for the case: chain "bench", the case's model and
// alignment, every other option at its default.
inline options LauncherOptionsFor(const Case& c) {
  initopt();
  options o = opt;
  o.qvname = "bench";
  o.data = std::string(QUORV_BENCH_DATA) + c.alignment;
  o.model = c.model;
  return o;
}

}  // namespace benchcases

#endif
