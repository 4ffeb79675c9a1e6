#include "HandWrittenChain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "ChainSteps.h"
#include "LauncherInit.h"
#include "MCParameters.h"
#include "Quorvane.h"
#include "Random.h"
#include "Scratch.h"

std::vector<SampleTruth> WriteChain(const ScratchDir& dir, const std::string& chain,
                                    const ChainModel& model, int samples, int firstSeed) {
  dir.CopyIn(ExampleFile(model.example), "data.nex");
  LaunchSettings settings;
  settings.chain = chain;
  settings.data = "data.nex";
  settings.model = model.model;
  settings.modes = 5;
  EXPECT_FALSE(WriteInitAsLauncher(dir.Path(), settings).empty());
  std::vector<SampleTruth> truth;
  std::unique_ptr<MCParameters> first;
  for (int i = 0; i < samples; i++) {
    class Random seeder(firstSeed + 2 * i);  // the generator makes an even seed odd
    std::unique_ptr<MCParameters> p = CreateChain(dir.Path(), chain, "init_" + chain);
    Quorvane& q = *p->currentState;
    AppendSample(q, dir.File(chain + ".chain"));
    SampleTruth t;
    for (int k = 0; k < q.Nnode; k++) {
      const Branch& b = q.branchTree[k];
      t.left.push_back(b.leftB ? b.leftB->indexTipNode : -1);
      t.right.push_back(b.rightB ? b.rightB->indexTipNode : -1);
      t.length.push_back(*b.branchLenght);
      t.nbBP.push_back(b.nbBP);
    }
    t.root = q.branchRoot->indexTipNode;
    t.names = p->SpeciesNames;
    truth.push_back(t);
    if (!first) first = std::move(p);
  }
  first->HowManySaved = samples;
  WriteParameterRecord(*first, dir.File(chain + ".param"));
  return truth;
}

std::vector<std::pair<std::string, double>> CladesOf(const SampleTruth& t) {
  std::vector<std::pair<std::string, double>> clades;
  std::function<std::vector<std::string>(int)> walk = [&](int k) {
    std::vector<std::string> leaves;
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
  std::sort(clades.begin(), clades.end());
  return clades;
}
