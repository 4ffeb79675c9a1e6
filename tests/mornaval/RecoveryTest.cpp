// Ancestral states recovered from data simulated on a known state: the chain's
// samples are that state itself, so the most frequent drawn state of every
// internal node and site should be the simulated one far more often than
// chance.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ChainSteps.h"
#include "ExampleTrees.h"
#include "LauncherInit.h"
#include "MCParameters.h"
#include "MornavalRunner.h"
#include "Quorvane.h"
#include "Random.h"
#include "Scratch.h"

namespace {

// Draws an alignment and the states of its tree's nodes from one chain state, then builds a second
// chain on that alignment whose samples are all copies of the same state. mornaval reads the
// second chain, and at each internal node and site the state with the highest frequency is
// compared with the drawn one. The simulation has to come before the call to Nexus, which takes
// its letters from the parameters' Data.
std::string Nexus(const MCParameters& p) {
  std::ostringstream os;
  os << "#NEXUS\n\nBegin data;\n    dimensions ntax=" << p.Ntaxa << " nchar=" << p.Nsite
     << ";\n    format datatype=dna gap=-;\n    Matrix\n";
  for (int j = 0; j < p.Ntaxa; j++) {
    os << p.SpeciesNames[j] << "  ";
    // A negative code is a missing cell and must be caught before it indexes the literal; code 2,
    // for example, prints G.
    for (int s = 0; s < p.Nsite; s++) os << (p.Data[j][s] < 0 ? '-' : "ACGT"[p.Data[j][s]]);
    os << "\n";
  }
  os << ";\nend;\n";
  return os.str();
}

TEST(MornavalRecovery, AncestralStatesOfSimulatedDataAreFound) {
  ScratchDir dir, out;
  dir.CopyIn(ExampleFile("example-dna.nex"), "data.nex");
  dir.Write("tree.tre", std::string(kDnaTree) + "\n");
  LaunchSettings settings;
  settings.chain = "a";
  settings.data = "data.nex";
  settings.model = "bp";
  settings.topology = "tree.tre";
  ASSERT_FALSE(WriteInitAsLauncher(dir.Path(), settings).empty());
  class Random seeder(17);
  auto known = CreateChain(dir.Path(), "a", "init_a");
  Quorvane& q = *known->currentState;
  ASSERT_EQ(q.IsInitMatrixBP, Yes);
  ASSERT_GT(q.nbBP, 0);
  // Read below as truth[node][site], with state codes held as doubles; q takes the table back at
  // the end.
  double** truth = q.simulateData(Yes, Yes, Yes);
  dir.Write("sim.nex", Nexus(*known));

  // Model and topology stay as they were, so node n of the second chain is node n of truth.
  settings.chain = "b";
  settings.data = "sim.nex";
  ASSERT_FALSE(WriteInitAsLauncher(dir.Path(), settings).empty());
  auto chain = CreateChain(dir.Path(), "b", "init_b");
  const int samples = 20;
  // The appended state is q, from the first chain, not the state that the second chain was created
  // with.
  for (int i = 0; i < samples; i++) AppendSample(q, dir.File("b.chain"));
  // The count must match the samples appended and be set before the record is written.
  chain->HowManySaved = samples;
  WriteParameterRecord(*chain, dir.File("b.param"));

  WriteStandInLogoPrograms(out);
  const Outcome run = RunMornaval({"-f", "b", "-x", dir.Path(), "-y", out.Path(), "-s"}, out.Path());
  ASSERT_EQ(run.status, 0) << run.err;

  int agree = 0, cells = 0;
  for (int n = q.Ntaxa; n < q.Nnode; n++) {
    std::istringstream in(out.Read("ANC_b-branch" + std::to_string(n) + ".vantorpseq"));
    int nsite = 0;
    in >> nsite;
    ASSERT_EQ(nsite, q.Nsite);
    for (int s = 0; s < nsite; s++) {
      std::string label;
      int rate;
      in >> label >> rate;
      int best = 0;
      double bestFrequency = -1;
      for (int k = 0; k < 4; k++) {
        double f;
        in >> f;
        // Starting from -1 the first frequency is taken, and a tie keeps the lower code: 0.4 0.4
        // 0.1 0.1 gives 0.
        if (f > bestFrequency) bestFrequency = f, best = k;
      }
      cells++;
      if (best == static_cast<int>(truth[n][s])) agree++;
    }
  }
  q.deleteMornavalNodeBuffer(truth);
  const double fraction = static_cast<double>(agree) / cells;
  // chance is about 1/4; the recovered states sit near the tips of a short tree
  EXPECT_GT(fraction, 0.6) << agree << " of " << cells;
  RecordProperty("agreement", std::to_string(fraction));
  std::cerr << "ancestral states recovered at " << agree << " of " << cells << " internal cells\n";
}

}  // namespace
