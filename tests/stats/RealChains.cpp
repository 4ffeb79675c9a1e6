/*
 * Builds a chain inside a scratch directory and runs it with the real executables. Creation cuts
 * the alignment, writes the init file through the launcher's code, lightens its move schedule and
 * hands it to brevold; running then starts quorvane on the chain's name. Creation must finish
 * first, since the two steps share only the spec and the files in that directory.
 */
#include "RealChains.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "ExampleTrees.h"
#include "LauncherInit.h"
#include "TestChains.h"
#include "TextAlignments.h"

namespace {

// A count of 0 means every site from first on: with 1000 sites and first at 200 it becomes 800,
// settled before the header so that nchar matches the rows.
std::string SubAlignment(const std::string& file, int first, int count) {
  const TextAlignment a = ParseNexusText(ReadWholeFile(file));
  if (count == 0) count = a.nchar - first;
  std::ostringstream os;
  os << "#NEXUS\n\nBegin data;\n    dimensions ntax=" << a.ntax << " nchar=" << count << ";\n    format datatype="
     << a.datatype << " gap=-;\n    Matrix\n";
  for (std::size_t i = 0; i < a.rows.size(); i++) os << a.names[i] << "  " << a.rows[i].substr(first, count) << "\n";
  os << ";\nend;\n";
  return os.str();
}

std::string LighterSchedule(const std::string& init, int divisor, bool everything) {
  const std::regex entry(R"(^MoveType\s+(\S+)\s+(\d+)\s+(\S+)\s+(\S+)\s*$)");
  std::istringstream is(init);
  std::ostringstream os;
  std::string line;
  while (std::getline(is, line)) {
    std::smatch m;
    // Only the moves that recompute the likelihood are thinned; the moves on
    // lengths and hyperparameters keep their counts, so those still mix.
    static const std::regex thinned("BPcreateDelete|BPmoveAbscisse|BPmoveStationary|BPbeforeRoot|RefRelativeRate|"
                                    "ModeStationary|SwitchMode|BPspr|BProot|BPnodeSliding");
    if (divisor > 1 && std::regex_match(line, m, entry) && m[1] != "back" &&
        (everything || std::regex_match(m[1].str(), thinned))) {
      // Integer division: at divisor 20 a count of 50 becomes 2, while 5 gives 0 and is raised to
      // 1 so the move stays in the schedule.
      const int repeats = std::max(1, std::stoi(m[2]) / divisor);
      line = "MoveType " + m[1].str() + " " + std::to_string(repeats) + " " + m[3].str() + " " + m[4].str();
    }
    os << line << "\n";
  }
  return os.str();
}

}  // namespace

void CreateRealChain(const ScratchDir& dir, const RealChainSpec& spec) {
  const bool dna = spec.example != "example-protein.nex";
  dir.Write(spec.name + ".nex", SubAlignment(ExampleFile(spec.example), spec.firstSite, spec.sites));
  if (spec.fixedTree) dir.Write(spec.name + ".tree", dna ? kDnaTree : kProteinTree);
  LaunchSettings settings;
  settings.chain = spec.name;
  settings.data = spec.name + ".nex";
  settings.model = spec.model;
  if (spec.fixedTree) settings.topology = spec.name + ".tree";
  settings.modes = spec.modes;
  settings.saveEvery = 1;
  settings.chainSize = spec.samples;
  // A failed ASSERT returns from this function only; the calling test carries on.
  ASSERT_FALSE(WriteInitAsLauncher(dir.Path(), settings).empty());
  const std::string init = "init_" + spec.name;
  dir.Write(init, LighterSchedule(dir.Read(init), spec.scheduleDivisor, spec.thinEverything));
  const std::string seed = "QUORVANE_SEED=" + std::to_string(spec.seed);
  const Outcome made = RunExternal("env", {seed, std::string(QUORV_BIN) + "brevold", init, spec.name}, dir.Path());
  ASSERT_EQ(made.status, 0) << made.out << made.err;
}

Outcome RunRealChain(const ScratchDir& dir, const RealChainSpec& spec) {
  // Passing the seed through env sets it for the child alone, so runs started from parallel
  // threads leave the test's own environment untouched.
  const std::string seed = "QUORVANE_SEED=" + std::to_string(spec.seed);
  return RunExternal("env", {seed, std::string(QUORV_BIN) + "quorvane", spec.name}, dir.Path());
}
