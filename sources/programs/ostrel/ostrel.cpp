// ostrel: posterior-predictive tests of a chain's model. Simulates replicate
// alignments from the chain's samples (-s) and scores test statistics of the
// chain's alignment against them (-t).

#include <iostream>

#include "Fatal.h"
#include "OStree.h"
#include "OstrelOptions.h"
#include "OstrelState.h"
#include "PPStatistics.h"
#include "PosteriorTest.h"
#include "Random.h"
#include "ReplicateSimulation.h"
#include "SafeFiles.h"
#include "StandardOutput.h"
#include "TaxonGroups.h"

int main(int argc, char** argv) {
  GuardStandardOutputAtExit();
  using namespace ostrel;
  initopt(&opt);
  getParam(argc, argv, &opt);

  activeFunctions = {0, 1};
  if (opt.doHomoplasie == Yes) activeFunctions.push_back(2);
  if (opt.doHetachTest == Yes) {
    activeFunctions.push_back(3);
    readOStree(opt.topofile);
  }
  if (opt.doPrintHelp == Yes) {
    printHelp();
    return 0;
  }
  if (hadBadOption()) {
    printHelp();
    return 1;
  }
  if (opt.doSimulation == No && opt.doPostTest == No) {
    std::cerr << "ERROR: nothing to do: ask for replicates with -s or for the test with -t\n";
    printHelp();
    return 1;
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

  class Random seeder(0);  // a fixed seed: two runs write the same replicates
  if (opt.doSimulation == Yes) simulateData();
  if (opt.doPostTest == Yes) posteriorPredictiveTest();
  freeDistrib();
  return 0;
}
