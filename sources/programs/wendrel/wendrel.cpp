// wendrel: reads a chain (its parameter record and its sample file) and writes,
// for the samples after the burn-in, the sampled trees as Newick lines
// ("<chain>.treelist", with -t) and the tree of the last sample labelled with
// the mean number of breakpoints on each branch ("<chain>_NbBP.tre", with -n).
// Both files go to the working directory. No energy is computed.

#include <climits>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "DurableFile.h"
#include "Fatal.h"
#include "MCParameters.h"
#include "ParameterRecord.h"
#include "Quorvane.h"
#include "SafeFiles.h"
#include "StandardOutput.h"
#include "WendrelOptions.h"
#include "WendrelTrees.h"
#include "mystream.h"

namespace {

// The burn-in must be a whole number, 0 or more.
int ParseBurnin(const std::string& text) {
  int value = 0;
  if (!ParseWholeNumber(text.c_str(), 0, INT_MAX, &value))
    Fatal("ERROR: invalid burn-in: " + text + " (a whole number, 0 or more, is expected)\n");
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  GuardStandardOutputAtExit();
  initopt(&opt);
  const int optionsTaken = getParam(argc, argv, &opt);
  if (const int status = UsageStatus(opt.help == 1, optionsTaken, printHelp); status >= 0) return status;
  files::RequireValidChainName(opt.chainName);
  opt.burnin = ParseBurnin(opt.burninText);

  const std::string chainFiles = opt.path + opt.chainName;
  auto param = ReadParameterRecord(chainFiles, opt.path);
  const int n = param->HowManySaved;
  const int burnin = opt.burnin;
  // The means divide by the number of kept samples: a burn-in that keeps none is refused.
  if (burnin >= n)
    Fatal("ERROR: burn-in " + std::to_string(burnin) + " is not below the " + std::to_string(n) +
          " samples of chain " + opt.chainName + "\n");

  Quorvane state(param.get());
  state.RecordFileName = chainFiles + ".chain";
  icstream chain(chainFiles, "chain");

  std::vector<double> nbBPsum;
  if (opt.nbbp) nbBPsum.assign(state.Nnode, 0.0);
  const std::string treeListName = opt.chainName + ".treelist";
  // Outputs go to fresh temporaries put in place once whole: a damaged sample
  // met half way leaves the previous files as they were.
  const std::vector<std::string> inputs = files::ChainInputs({chainFiles});
  std::unique_ptr<files::DurableFile> treeList;
  if (opt.treelist) treeList = files::OpenOutput(treeListName, inputs);

  for (int j = 0; j < n; j++) {
    chain >> state;
    if (j < burnin) continue;
    if (opt.nbbp)
      for (int k = 0; k < state.Nnode; k++) nbBPsum[k] += state.branchTree[k].nbBP;
    if (opt.treelist) printPhylipTree(&state, treeList->Stream());
  }
  if (opt.treelist) files::CommitOutput(*treeList);

  if (opt.nbbp) {
    const double kept = n - burnin;
    for (double& v : nbBPsum) v = std::trunc(100.0 * v / kept) / 100.0;
    const std::string treeName = opt.chainName + "_NbBP.tre";
    const std::unique_ptr<files::DurableFile> tree = files::OpenOutput(treeName, inputs);
    state.writePhylipTreeBUF(&tree->Stream(), nbBPsum.data());
    files::CommitOutput(*tree);
  }
  return 0;
}
