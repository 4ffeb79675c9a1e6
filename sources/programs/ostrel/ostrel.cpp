// ostrel: posterior-predictive tests of a chain's model. Simulates replicate
// alignments from the chain's samples (-s) and scores test statistics of the
// chain's alignment against them (-t).

#include <cstdlib>
#include <iostream>
#include <memory>

#include "CommandLine.h"
#include "Fatal.h"
#include "OStree.h"
#include "OstrelOptions.h"
#include "OstrelRun.h"
#include "PosteriorTest.h"
#include "Random.h"
#include "ReplicateSimulation.h"
#include "SafeFiles.h"
#include "StandardOutput.h"
#include "TaxonGroups.h"

namespace {

// Ends the run when the options ask for nothing or name no input; reads the
// taxon groups into the options.
void CheckOptions(options& opt) {
  if (opt.doSimulation == No && opt.doPostTest == No) {
    std::cerr << "ERROR: nothing to do: ask for replicates with -s or for the test with -t\n";
    printHelp();
    std::exit(1);
  }
  if (opt.hasQuvo == No) {
    if (opt.doSimulation == Yes)
      Fatal("ERROR: in ostrelic, cant proceed to simulation without a quorvane file name, option -y name or --quvo name\n");
    if (opt.doPostTest == Yes && opt.hasNex == No)
      Fatal("ERROR: in ostrelic, ask for posterior predictiv test, but no original nex file given !\n"
            "You must give a quorvane chain name, option -y name or --quvo name, or a nexus file name -n or --nex option\n");
    if (opt.doPostTest == Yes && opt.simname == "null")
      Fatal("ERROR: in ostrelic, ask for posterior predictiv test, but no simulated nex file name given, option --nexsim or -x\n");
  } else {
    files::RequireValidChainName(opt.chainname);
  }
  if (opt.simname != "null") files::RequireValidChainName(opt.simname);
  if (opt.doHomoplasie == Yes) {
    RequireWellFormedGroups(opt.homoplasieG);
    opt.sg1 = sizeG1(opt.homoplasieG);
    opt.sg2 = sizeG2(opt.homoplasieG);
    readGroup(opt.homoplasieG, opt.sg1, opt.sg2, opt.homoplasieG1, opt.homoplasieG2);
  }
}

}  // namespace

int main(int argc, char** argv) {
  GuardStandardOutputAtExit();
  options opt{};
  initopt(&opt);
  getParam(argc, argv, &opt);
  // The labelled tree is read first: a tree that cannot be read is reported
  // even beside a request for help.
  std::unique_ptr<OStree> tree;
  if (opt.doHetachTest == Yes) tree = readOStree(opt.topofile);
  if (const int status = UsageStatus(opt.doPrintHelp == Yes, !opt.refusedOption, printHelp); status >= 0) return status;
  CheckOptions(opt);

  ostrel::Run run(opt, std::move(tree));
  class Random seeder(0);  // a fixed seed: two runs write the same replicates
  if (opt.doSimulation == Yes) ostrel::simulateData(run);
  if (opt.doPostTest == Yes) ostrel::posteriorPredictiveTest(run);
  ostrel::freeDistrib(run);
  return 0;
}
