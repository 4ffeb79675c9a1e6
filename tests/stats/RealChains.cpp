#include "RealChains.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "LauncherInit.h"
#include "TestChains.h"
#include "TextAlignments.h"

namespace {

const char* const kDnaTree =
    "(((Arvina_lenta:0.08,Arvina_ruba:0.11):0.06,(Belso_major:0.14,(Belso_minor:0.05,"
    "Belso_parva:0.07):0.09):0.05):0.04,((Corvel_alta:0.12,Corvel_nana:0.10):0.10,"
    "((Dumra_ferox:0.09,Dumra_mitis:0.13):0.07,Estel_solus:0.22):0.06):0.05);";
const char* const kProteinTree =
    "((Halva_prima:0.21,(Halva_secunda:0.12,Halva_tertia:0.15):0.10):0.08,((Morin_cava:0.18,"
    "Morin_lata:0.16):0.12,(Tessa_borea:0.25,(Tessa_nota:0.11,Tessa_austra:0.14):0.09):0.07):0.06);";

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
  ASSERT_FALSE(WriteInitAsLauncher(dir.Path(), settings).empty());
  const std::string init = "init_" + spec.name;
  dir.Write(init, LighterSchedule(dir.Read(init), spec.scheduleDivisor, spec.thinEverything));
  const std::string seed = "QUORVANE_SEED=" + std::to_string(spec.seed);
  const Outcome made = RunExternal("env", {seed, std::string(QUORV_BIN) + "brevold", init, spec.name}, dir.Path());
  ASSERT_EQ(made.status, 0) << made.out << made.err;
}

Outcome RunRealChain(const ScratchDir& dir, const RealChainSpec& spec) {
  const std::string seed = "QUORVANE_SEED=" + std::to_string(spec.seed);
  return RunExternal("env", {seed, std::string(QUORV_BIN) + "quorvane", spec.name}, dir.Path());
}
