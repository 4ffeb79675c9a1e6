/*
 * Produces small chains on disk and reduces trees to lists that can be compared, so that what was
 * written can be checked against what different readers get back. WriteChain returns a SampleTruth
 * per sample, taken by TruthOf from the live state, and ReadSamples builds the same records from
 * the sample file. CladesOf and SuiteClades turn a truth or a Newick string into a sorted list of
 * leaf-name keys with lengths, BiopythonClades collects such lists from an outside script, and
 * ExpectSameClades compares two lists position by position, so both must be in the same order.
 */
#include "HandWrittenChain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include "ChainSteps.h"
#include "LauncherInit.h"
#include "MCParameters.h"
#include "Quorvane.h"
#include "Random.h"
#include "Scratch.h"
#include "TexTools.h"
#include "Tree.h"
#include "mystream.h"

std::vector<SampleTruth> WriteChain(const ScratchDir& dir, const std::string& chain,
                                    const ChainModel& model, int samples, int firstSeed) {
  dir.CopyIn(ExampleFile(model.example), "data.nex");
  LaunchSettings settings;
  settings.chain = chain;
  settings.data = "data.nex";
  settings.model = model.model;
  settings.modes = 5;
  // The init file must be in place before the loop, since each CreateChain call below is given its
  // name.
  EXPECT_FALSE(WriteInitAsLauncher(dir.Path(), settings).empty());
  std::vector<SampleTruth> truth;
  std::unique_ptr<MCParameters> first;
  for (int i = 0; i < samples; i++) {
    // Has to be constructed before CreateChain. With firstSeed 10 and three samples the seeds are
    // 10, 12 and 14.
    class Random seeder(firstSeed + 2 * i);  // one seed per sample
    std::unique_ptr<MCParameters> p = CreateChain(dir.Path(), chain, "init_" + chain);
    Quorvane& q = *p->currentState;
    AppendSample(q, dir.File(chain + ".chain"));
    SampleTruth t = TruthOf(q);
    truth.push_back(t);
    // Done last, because q refers into the object that p owns. Later samples' parameters are freed
    // at the end of their own turn.
    if (!first) first = std::move(p);
  }
  // Set before the record is written: ReadSamples takes its number of turns from HowManySaved.
  first->HowManySaved = samples;
  WriteParameterRecord(*first, dir.File(chain + ".param"));
  return truth;
}

SampleTruth TruthOf(const Quorvane& q) {
  SampleTruth t;
  for (int k = 0; k < q.Nnode; k++) {
    const Branch& b = q.branchTree[k];
    // CladesOf uses these numbers as positions in the same vectors, so a node's indexTipNode has
    // to equal its place in branchTree.
    t.left.push_back(b.leftB ? b.leftB->indexTipNode : -1);
    t.right.push_back(b.rightB ? b.rightB->indexTipNode : -1);
    t.length.push_back(*b.branchLenght);
    t.nbBP.push_back(b.nbBP);
  }
  t.root = q.branchRoot->indexTipNode;
  t.names = q.mParam->SpeciesNames;
  return t;
}

std::vector<SampleTruth> ReadSamples(const std::string& dir, const std::string& chain) {
  std::unique_ptr<MCParameters> p = OpenChain(dir, chain, false);
  Quorvane q(p.get());
  // One stream serves all samples, each read going on where the last one stopped. The state q is
  // reused too, so its content is copied out before the next read.
  icstream is(dir + chain, "chain");
  std::vector<SampleTruth> samples;
  for (int i = 0; i < p->HowManySaved; i++) {
    is >> q;
    samples.push_back(TruthOf(q));
  }
  return samples;
}

std::vector<std::vector<std::pair<std::string, double>>> BiopythonClades(const std::string& dir,
                                                                        const std::string& file) {
  std::vector<std::vector<std::pair<std::string, double>>> trees;
  std::string python;
  // The import itself is the probe, so an interpreter that lacks Biopython is passed over and the
  // next one tried.
  for (const char* candidate : {"/usr/bin/python3", "python3"})
    if (RunTool(dir, {candidate, "-c", "import Bio.Phylo"}).status == 0) {
      python = candidate;
      break;
    }
  if (python.empty()) {
    ADD_FAILURE() << "no Python with Biopython: the independent reader did not run";
    return trees;
  }
  const ToolRun read = RunTool(dir, {python, std::string(QUORV_DRAWING_TESTS) + "phylo_clades.py", file});
  EXPECT_EQ(read.status, 0) << read.output;
  std::istringstream in(read.output);
  std::string line;
  while (std::getline(in, line)) {
    if (line == "TREE") {
      trees.emplace_back();
      continue;
    }
    const std::size_t tab = line.find('\t');
    // Without a TREE line first there is no list to append to, and back() on an empty vector is
    // undefined.
    if (trees.empty() || tab == std::string::npos) {
      ADD_FAILURE() << "unexpected line from the reader: " << line;
      break;
    }
    trees.back().emplace_back(line.substr(0, tab), std::stod(line.substr(tab + 1)));
  }
  return trees;
}

std::vector<std::pair<std::string, double>> CladesOf(const SampleTruth& t) {
  std::vector<std::pair<std::string, double>> clades;
  std::function<std::vector<std::string>(int)> walk = [&](int k) {
    std::vector<std::string> leaves;
    // Only the left child is tested, so a node must have both children or neither; a lone left
    // child would send the walk to index -1.
    if (t.left[k] < 0) {
      leaves.push_back(t.names[k]);
    } else {
      for (int c : {t.left[k], t.right[k]}) {
        std::vector<std::string> below = walk(c);
        leaves.insert(leaves.end(), below.begin(), below.end());
      }
    }
    if (k != t.root) {
      std::vector<std::string> sorted = leaves;
      std::sort(sorted.begin(), sorted.end());
      std::string key;
      for (const std::string& n : sorted) key += (key.empty() ? "" : ",") + n;
      clades.emplace_back(key, t.length[k]);
    }
    return leaves;
  };
  walk(t.root);
  // Sorting removes the effect of child order. For ((X:0.1,Y:0.2):0.05,Z:0.3) the list is X 0.1,
  // "X,Y" 0.05, Y 0.2, Z 0.3.
  std::sort(clades.begin(), clades.end());
  return clades;
}

// Clades of a tree read by the suite's reader, as CladesOf gives them.
std::vector<std::pair<std::string, double>> SuiteClades(const std::string& newick) {
  std::istringstream is(newick);
  Tree tree(nullptr);
  tree.ReadFromStream(is, 1);
  std::vector<std::pair<std::string, double>> clades;
  std::function<std::vector<std::string>(PolyNode*)> walk = [&](PolyNode* n) {
    std::vector<std::string> leaves;
    if (n->IsLeaf()) leaves.push_back(n->GetName());
    // Siblings form a ring, so the loop ends when the next one is the first child again. A leaf
    // has no first child and skips the loop.
    for (PolyNode* c = n->Down(); c; c = c->Next() == n->Down() ? nullptr : c->Next()) {
      std::vector<std::string> below = walk(c);
      leaves.insert(leaves.end(), below.begin(), below.end());
    }
    if (!n->IsRoot()) {
      std::vector<std::string> sorted = leaves;
      std::sort(sorted.begin(), sorted.end());
      std::string key;
      for (const std::string& s : sorted) key += (key.empty() ? "" : ",") + s;
      clades.emplace_back(key, n->GetBranchLength());
    }
    return leaves;
  };
  walk(tree.GetRoot());
  std::sort(clades.begin(), clades.end());
  return clades;
}

void ExpectSameClades(const std::vector<std::pair<std::string, double>>& got,
                      const std::vector<std::pair<std::string, double>>& want, const std::string& who) {
  ASSERT_EQ(got.size(), want.size()) << who;
  for (std::size_t i = 0; i < got.size(); i++) {
    EXPECT_EQ(got[i].first, want[i].first) << who;
    // Rounding to six digits moves a value by at most 5e-6 of itself. A length 0.0123456789
    // written as 0.0123457 is off by 2.1e-8, within the 6.2e-8 allowed; the added 1e-12 leaves
    // room when the length is zero.
    EXPECT_NEAR(got[i].second, want[i].second, 5e-6 * want[i].second + 1e-12) << who << " " << got[i].first;
  }
}

