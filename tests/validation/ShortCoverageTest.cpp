// The short form of the coverage study (tests/validation/README.md): a few
// true states drawn by prior-only chains (one chain per replicate, as in the
// full study), an alignment simulated from each, two chains run on each
// through the suite's programs and the launcher's batch path (local workers),
// one from the launcher's start and one from the true state; the study
// itself fails when a chain of the second kind does not start at its truth.
// A gross fault -- a wrong likelihood, a move that never moves,
// a simulation from other values than the state's -- puts some parameter's
// true value outside its 90% interval in every replicate of a design; chance
// alone does so rarely even with these short, poorly mixed chains (below 1e-3
// per parameter at a 30% miss rate).
// (A gamma move that never accepts, or a likelihood that reads every branch
// three times as long, made it fail when tried by hand.)

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Scratch.h"

namespace {

std::string Quote(const std::string& s) { return "'" + s + "'"; }

TEST(Coverage, ShortFormOfTheStudyOnTheBpModel) {
#if defined(__SANITIZE_ADDRESS__)
  // Under the sanitizer the study only has to run cleanly end to end: four
  // replicates are too few for the miss count to mean anything.
  const std::string gross = "1";
  const std::string size = "--replicates 4 --jobs 2 --taxa 4 --sites 30 --cycles 40 --burnin 10 --prior-thin 30";
#else
  const std::string gross = "0.9";
  const std::string size = "--replicates 6 --jobs 3 --taxa 5 --sites 40 --cycles 80 --burnin 15 --prior-thin 60";
#endif
  ScratchDir dir;
  const std::string script = Quote(std::string(QUORV_SOURCE_DIR) + "tests/validation/coverage.py");
  const std::string out = Quote(dir.File("study"));
  const std::string run = "python3 " + script + " run --bin " + Quote(QUORV_BIN) + " --model bp --seed 7 --queue local " + size +
                          " --out " + out + " > " + Quote(dir.File("run.log")) + " 2>&1";
  ASSERT_EQ(std::system(run.c_str()), 0) << "the study failed; see " << dir.File("run.log") << ":\n" << ReadWholeFile(dir.File("run.log"));
  // Tree length and mean branch length are left out: on the saturated data
  // that large true lengths give, the short chains cannot climb from the
  // launcher's short initial branches (the full study shows it).
  const std::string summary = "python3 " + script + " summarize --gross " + gross + " --ignore length,HPmeanLength " + out;
  EXPECT_EQ(std::system(summary.c_str()), 0);

  // The posterior-predictive program draws from a fixed seed, so its first
  // alignment of every true state reuses the same random draws (site rates,
  // substitutions); replicates taken that way are not independent, and one
  // unlucky draw biases the whole study. Each replicate past the first must
  // hold another alignment than that first draw of its true state.
  for (const char* w : {"w1", "w2"}) {
    const std::string worker = dir.File("study") + "/" + w;
    const std::string again = dir.File(std::string("first-draw-") + w);
    const std::string redraw = "mkdir -p " + Quote(again) + " && cp " + Quote(worker) + "/prior.* " + Quote(worker) +
                               "/start.nex " + Quote(again) + " && cd " + Quote(again) + " && " +
                               Quote(std::string(QUORV_BIN) + "ostrel") + " -f prior -s -i -b 1 > ostrel.log 2>&1";
    ASSERT_EQ(std::system(redraw.c_str()), 0) << redraw;
    EXPECT_NE(ReadWholeFile(again + "/priorSIM_0.nex"), ReadWholeFile(worker + "/replicate0.nex"))
        << "replicate " << w << " holds the shared first draw of the simulation";
  }
}

}  // namespace
