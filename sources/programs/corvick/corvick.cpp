// corvick: compares two chains of one analysis for convergence. Both chains'
// monitored columns are loaded and summarised, and one table says column by
// column whether the two means agree within K standard errors.

#include <iostream>
#include <memory>

#include "ChainComparison.h"
#include "CommandLine.h"
#include "Correlation.h"
#include "CorvickOptions.h"
#include "Fatal.h"
#include "SafeFiles.h"
#include "StandardOutput.h"

namespace {

Switch asSwitch(int flag) { return flag ? Yes : No; }

// Both chains must be named, as plain names: the table is named from both.
void CheckOptions(const options& opt) {
  if (!opt.hasFile1 || !opt.hasFile2) Fatal("ERROR: need two input chain name file\n");
  files::RequireValidChainName(opt.file1);
  files::RequireValidChainName(opt.file2);
}

// What one run builds: the summary of each chain.
struct Run {
  std::unique_ptr<Correlation> first, second;
};

std::unique_ptr<Correlation> newCorrelation(const options& opt) {
  return std::make_unique<Correlation>(asSwitch(opt.doDefault), asSwitch(opt.nbbp), asSwitch(opt.pibp),
                                       asSwitch(opt.picat), asSwitch(opt.meanbppi), asSwitch(opt.rr),
                                       asSwitch(opt.picatbp), asSwitch(opt.sitecatent), asSwitch(opt.sitecatbpent),
                                       Yes, 95);
}

// Loads both chains, then summarises both, in the order the tables are built.
void Summarise(const options& opt, Run& run) {
  run.first = newCorrelation(opt);
  run.second = newCorrelation(opt);
  run.first->getParameters(opt.file1, opt.burnin);
  run.second->getParameters(opt.file2, opt.burnin);
  run.first->computeCovariance();
  run.first->computeEffectiveSize();
  run.second->computeCovariance();
  run.second->computeEffectiveSize();
  run.first->computeCI(95);
  run.second->computeCI(95);
}

// The comparison always runs (the simulation check is never reached from here).
void Finish(const options& opt, const Run& run) {
  const double K = opt.doConv ? opt.conv : 3;
  const std::string table = compareChainsConvergence(*run.first, *run.second, opt.file1, opt.file2, K);
  std::cout << "Result output in\t\t" << table << "\n";
}

}  // namespace

int main(int argc, char* argv[]) {
  GuardStandardOutputAtExit();
  options opt{};
  initopt(&opt);
  const bool optionsTaken = getParam(argc, argv, &opt);
  if (const int status = UsageStatus(opt.help, optionsTaken, printHelp); status >= 0) return status;
  CheckOptions(opt);

  Run run;
  Summarise(opt, run);
  Finish(opt, run);
  return 0;
}
