// bench_chain: cycles per second of the launcher's "bp" and "catbp" schedules
// on the bench alignments (32 taxa x 1000 sites, DNA and protein), the share
// of the time per move type, and the uniform random numbers drawn per cycle.
//
//   build/bin/bench_chain [seconds per case]      (default 60)
//
// Each case writes the launcher's init file (one schedule pass per saved
// sample) into a scratch directory, creates the chain as brevold does
// (generator seeded with 1), reopens it as the runner does, and then:
//   1. runs schedule passes with every move timed, for the given seconds (at
//      least one pass), walked as the chain walks them (WaitingModeRewrites.h;
//      a waiting rewrite is settled outside the timed moves): passes per
//      second, time share, calls, acceptance and uniform draws per pass, by
//      move type;
//   2. runs two whole cycles through the main loop (passes, sample append,
//      parameter rewrite): the seconds per cycle with the saves.
// Uniform draws are read from the generator's own count; its period (2^256 - 1)
// is beyond the reach of any run.

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Chain.h"
#include "InitScript.h"
#include "LauncherCases.h"
#include "LauncherOptions.h"
#include "MCParameters.h"
#include "Quorvane.h"
#include "Random.h"
#include "MoveTypes.h"
#include "WaitingModeRewrites.h"

const char* const kProgramDirectory = "/nonexistent-program-directory/";

namespace {

using namespace benchcases;

struct MoveFigures {
  double seconds = 0;
  long calls = 0;
  double success = 0;
  std::uint64_t draws = 0;
};

void RemoveDirectory(const std::string& dir) {
  for (const char* f : {"bench.param", "bench.chain", "bench.run", "bench.lock", "init_bench"}) {
    std::remove((dir + f).c_str());
  }
  rmdir(dir.c_str());
}

void RunCase(const Case& c, double budget) {
  const std::string dir = ScratchDirectory("/tmp/bench-chain-XXXXXX");
  options o = LauncherOptionsFor(c);
  o.saveeach = 1;
  o.chainsize = -1;
  std::ofstream(dir + "init_bench") << InitScriptText(o, {}, "");

  class Random seed(1);
  {
    Chain created("init_bench", "bench", dir, No);
    delete created.GetParameters();
  }
  Chain chain("bench", 1, dir, No);
  MCParameters* p = chain.GetParameters();
  Quorvane* next = p->GetNextState();
  Quorvane* current = p->GetCurrentState();

  std::map<MoveType, MoveFigures> figures;
  MCParameters::ScheduleOperations ops = p->StateScheduleOperations();
  ops.runMove = [&](MoveType type, double delta, int n) {
    const std::uint64_t before = Random::sdraws;
    const Clock::time_point t0 = Clock::now();
    const double success = next->Move(type, delta, n, current);
    MoveFigures& f = figures[type];
    f.seconds += Seconds(Clock::now() - t0);
    f.calls++;
    f.success += success;
    f.draws += Random::sdraws - before;
    return success;
  };

  int passes = 0;
  std::uint64_t draws = 0;
  const Clock::time_point start = Clock::now();
  while (passes == 0 || Seconds(Clock::now() - start) < budget) {
    const std::uint64_t before = Random::sdraws;
    moves::WalkWithWaitingRewrites(*p, ops);
    draws += Random::sdraws - before;
    passes++;
  }
  const double elapsed = Seconds(Clock::now() - start);
  double moveSeconds = 0;
  for (const auto& entry : figures) moveSeconds += entry.second.seconds;

  // Whole cycles through the main loop, saves included.
  const int cycles = 2;
  p->StopAfter = p->HowManySaved + cycles;
  const Clock::time_point loopStart = Clock::now();
  chain.Start();
  const double perCycle = Seconds(Clock::now() - loopStart) / cycles;

  const double drawsPerPass = static_cast<double>(draws) / passes;
  std::printf("\n== %s: %s schedule on %s (%d taxa x %d sites), %d schedule entries\n", c.label,
              c.model, c.alignment, p->Ntaxa, p->Nsite, p->MoveTypeNumber);
  std::printf("passes: %d in %.1f s, %.4f passes/s (%.2f s per pass)\n", passes, elapsed,
              passes / elapsed, elapsed / passes);
  std::printf(
      "whole cycles through the main loop (one pass, sample append, parameter rewrite): %.2f s per "
      "cycle, "
      "%.4f cycles/s\n",
      perCycle, 1 / perCycle);
  std::printf("uniform draws per cycle: %.0f\n", drawsPerPass);
  std::printf("%-22s %8s %10s %9s %12s %10s\n", "move type", "share %", "calls/pass", "accepted",
              "draws/pass", "ms/call");
  for (const auto& entry : figures) {
    const MoveFigures& f = entry.second;
    std::printf("%-22s %8.1f %10.1f %9.3f %12.0f %10.3f\n", MoveTypeRowOf(entry.first).name,
                100 * f.seconds / elapsed, static_cast<double>(f.calls) / passes,
                f.success / f.calls, static_cast<double>(f.draws) / passes,
                1000 * f.seconds / f.calls);
  }
  std::printf("%-22s %8.1f\n", "(walk, mappings)", 100 * (elapsed - moveSeconds) / elapsed);
  delete p;
  RemoveDirectory(dir);
}

}  // namespace

int main(int argc, char** argv) {
  const double budget = argc > 1 ? std::atof(argv[1]) : 60;
  for (const Case& c : kCases) RunCase(c, budget);
  return 0;
}
