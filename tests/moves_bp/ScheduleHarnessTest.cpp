// The launcher's full "bp" and "catbp" schedules (without the topology moves,
// as for a fixed tree), with the substitution mapping the launcher asks for,
// run through the schedule walk with the invariant harness checking after
// every move, mapping draw and drop.

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "BpMoveFixture.h"
#include "InitScript.h"
#include "LauncherOptions.h"
#include "MoveHarness.h"

using namespace bpfixture;

// The launcher's parts name the directory of its programs; nothing here starts one.
const char* const kProgramDirectory = "/nonexistent-program-directory/";

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int kRepeatDivisor = 20;
#else
constexpr int kRepeatDivisor = 1;
#endif

// The launcher's init text for a model, with every repeat count divided by
// `divisor` (at least 1 each).
std::string LauncherInit(const std::string& model, const std::string& data, int divisor) {
  options o;
  o.model = model;
  o.data = data;
  o.nbratecat = 4;
  o.nbcat = 3;
  o.hastopo = 1;
  o.saveeach = 1;
  o.chainsize = 10;
  const std::string text =
      InitScriptText(o, {}, "((T0:0.2,T1:0.3):0.1,((T2:0.4,T5:0.1):0.2,(T3:0.1,T4:0.2):0.3):0.2);");
  std::istringstream in(text);
  std::ostringstream out;
  std::string line;
  const std::regex entry(R"(^(MoveType\s+)(\S+)(\s+)(\d+)(.*)$)");
  while (std::getline(in, line)) {
    std::smatch m;
    if (std::regex_match(line, m, entry) && m[2] != "back") {
      const int repeats = std::max(1, std::stoi(m[4]) / divisor);
      line = std::string(m[1]) + std::string(m[2]) + std::string(m[3]) + std::to_string(repeats) + std::string(m[5]);
    }
    out << line << "\n";
  }
  return out.str();
}

std::unique_ptr<MCParameters> LauncherChain(Dir& dir, const std::string& model) {
  const std::string data = dir.Write("data.nex", Nexus(TwoCompositionRows(30)));
  dir.Write("init", LauncherInit(model, data, kRepeatDivisor));
  class Random seeder(3);
  auto p = std::make_unique<MCParameters>("noChainName");
  p->SetPath(dir.path + "/");
  p->InitFromFile("init");
  p->Reset();
  return p;
}

}  // namespace

TEST(LauncherSchedules, BpScheduleKeepsEveryInvariant) {
  Dir dir;
  auto p = LauncherChain(dir, "bp");
  ASSERT_EQ(p->doMappSamp, Yes);
  const moveharness::Report r = moveharness::RunSchedule(*p, 1);
  EXPECT_EQ(r.failure, "") << "after " << r.moves << " moves";
  EXPECT_GE(r.moves * kRepeatDivisor, 10000);
  EXPECT_GT(p->nbAcceptedCreateBP + p->nbAcceptedDeleteBP, 0);
}

TEST(LauncherSchedules, CatBpScheduleKeepsEveryInvariant) {
  Dir dir;
  auto p = LauncherChain(dir, "catbp");
  ASSERT_EQ(p->doMappSamp, Yes);
  moveharness::Report r;
  long moves = 0;
  for (int pass = 0; pass < 8 && r.failure.empty(); pass++) {
    r = moveharness::RunSchedule(*p, 1);
    moves += r.moves;
  }
  EXPECT_EQ(r.failure, "") << "after " << moves << " moves";
  EXPECT_GE(moves * kRepeatDivisor, 10000);
  EXPECT_GT(p->nbAcceptedCreateBP + p->nbAcceptedDeleteBP, 0);
}
