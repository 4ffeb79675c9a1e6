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

// What one run holds: the chain read, the files it must not replace, the tree
// list being written and the breakpoint sums of the kept samples.
struct Run {
  std::string chainFiles;  // the path joined to the chain name
  std::unique_ptr<MCParameters> param;
  std::unique_ptr<Quorvane> state;
  std::unique_ptr<icstream> chain;  // the sample file, read once through
  int samples = 0;
  int burnin = 0;
  std::vector<std::string> inputs;
  std::unique_ptr<files::DurableFile> treeList;
  std::vector<double> nbBPsum;
};

// The burn-in must be a whole number, 0 or more.
int ParseBurnin(const std::string& text) {
  int value = 0;
  if (!ParseWholeNumber(text.c_str(), 0, INT_MAX, &value))
    Fatal("ERROR: invalid burn-in: " + text + " (a whole number, 0 or more, is expected)\n");
  return value;
}

void CheckOptions(options& opt) {
  files::RequireValidChainName(opt.chainName);
  opt.burnin = ParseBurnin(opt.burninText);
}

// Reads the parameter record; a burn-in that keeps no sample is refused, since
// the means divide by the number of kept samples.
void OpenRun(const options& opt, Run& run) {
  run.chainFiles = opt.path + opt.chainName;
  run.param = ReadParameterRecord(run.chainFiles, opt.path);
  run.samples = run.param->HowManySaved;
  run.burnin = opt.burnin;
  if (run.burnin >= run.samples)
    Fatal("ERROR: burn-in " + std::to_string(run.burnin) + " is not below the " + std::to_string(run.samples) +
          " samples of chain " + opt.chainName + "\n");
  run.state = std::make_unique<Quorvane>(run.param.get());
  run.state->RecordFileName = run.chainFiles + ".chain";
  run.chain = std::make_unique<icstream>(run.chainFiles, "chain");
  // Outputs go to fresh temporaries put in place once whole: a damaged sample
  // met half way leaves the previous files as they were.
  run.inputs = files::ChainInputs({run.chainFiles});
  if (opt.nbbp) run.nbBPsum.assign(run.state->Nnode, 0.0);
  if (opt.treelist) run.treeList = files::OpenOutput(opt.chainName + ".treelist", run.inputs);
}

void ReadSamples(const options& opt, Run& run) {
  Quorvane& state = *run.state;
  icstream& chain = *run.chain;
  for (int j = 0; j < run.samples; j++) {
    chain >> state;
    if (j < run.burnin) continue;
    if (opt.nbbp)
      for (int k = 0; k < state.Nnode; k++) run.nbBPsum[k] += state.branchTree[k].nbBP;
    if (opt.treelist) printPhylipTree(&state, run.treeList->Stream());
  }
}

void Finish(const options& opt, Run& run) {
  if (opt.treelist) files::CommitOutput(*run.treeList);
  if (opt.nbbp) {
    const double kept = run.samples - run.burnin;
    for (double& v : run.nbBPsum) v = std::trunc(100.0 * v / kept) / 100.0;
    const std::unique_ptr<files::DurableFile> tree = files::OpenOutput(opt.chainName + "_NbBP.tre", run.inputs);
    run.state->writePhylipTreeBUF(&tree->Stream(), run.nbBPsum.data());
    files::CommitOutput(*tree);
  }
}

}  // namespace

int main(int argc, char** argv) {
  GuardStandardOutputAtExit();
  options opt{};
  initopt(&opt);
  const int optionsTaken = getParam(argc, argv, &opt);
  if (const int status = UsageStatus(opt.help == 1, optionsTaken, printHelp); status >= 0) return status;
  CheckOptions(opt);

  Run run;
  OpenRun(opt, run);
  ReadSamples(opt, run);
  Finish(opt, run);
  return 0;
}
