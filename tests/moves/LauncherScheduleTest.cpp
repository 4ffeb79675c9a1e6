// The launcher's own "bp" and "catbp" init files, every move of their
// schedules (the three move groups together), under the invariant harness: the
// two states stay equal, the energies stay equal to a recomputation, and the
// held histories to their density, move after move. The states keep their
// partial vectors, as a chain's do.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "ChainPartials.h"
#include "InitScript.h"
#include "LauncherOptions.h"
#include "MoveFixture.h"
#include "MoveHarness.h"

// The launcher's parts name the directory of the programs they start; nothing
// is started here.
const char* const kProgramDirectory = "/nonexistent-program-directory/";

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int kDivisor = 30;
#else
constexpr int kDivisor = 10;
#endif

// The init file with every schedule entry's repeat count divided (at least 1;
// the back entries keep theirs), so that a few passes go through every entry
// and every back loop.
std::string Shortened(const std::string& init) {
  std::istringstream in(init);
  std::ostringstream out;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string keyword, name;
    int repeats;
    if (words >> keyword >> name >> repeats && keyword == "MoveType" && name != "back") {
      std::string rest;
      std::getline(words, rest);
      out << keyword << " " << name << " " << std::max(1, repeats / kDivisor) << rest << "\n";
    } else {
      out << line << "\n";
    }
  }
  return out.str();
}

moveharness::Report RunLauncherSchedule(const char* model, int passes) {
  movefixture::Scratch dir;
  initopt();
  options o = opt;
  o.qvname = "schedule";
  o.data = dir.Write("data.nex", movefixture::Nexus(movefixture::SmallDna(6, 30)));
  o.model = model;
  o.nbcat = 3;
  const std::string init = dir.Write("init_schedule", Shortened(InitScriptText(o, {}, "")));
  class Random seeder(1);
  MCParameters p;
  p.SetPath("");
  p.InitFromFile(init);
  p.Update();
  KeepChainPartials(p);
  return moveharness::RunSchedule(p, passes);
}

TEST(LauncherSchedule, BpScheduleKeepsEveryInvariant) {
  const moveharness::Report r = RunLauncherSchedule("bp", 3);
  EXPECT_EQ(r.failure, "");
  EXPECT_GT(r.moves, 500);
}

TEST(LauncherSchedule, CatBpScheduleKeepsEveryInvariant) {
  const moveharness::Report r = RunLauncherSchedule("catbp", 3);
  EXPECT_EQ(r.failure, "");
  EXPECT_GT(r.moves, 500);
}

}  // namespace
