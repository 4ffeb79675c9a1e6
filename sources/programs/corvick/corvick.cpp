// corvick: compares two chains of one analysis for convergence. Both chains'
// monitored columns are loaded and summarised, and one table says column by
// column whether the two means agree within K standard errors.

#include <iostream>
#include <memory>

#include "ChainComparison.h"
#include "SafeFiles.h"
#include "CommandLine.h"
#include "Correlation.h"
#include "CorvickOptions.h"
#include "Fatal.h"
#include "StandardOutput.h"

namespace {
Switch asSwitch(int flag) { return flag ? Yes : No; }

Correlation* newCorrelation() {
  return new Correlation(asSwitch(opt.doDefault), asSwitch(opt.nbbp), asSwitch(opt.pibp), asSwitch(opt.picat),
                         asSwitch(opt.meanbppi), asSwitch(opt.rr), asSwitch(opt.picatbp), asSwitch(opt.sitecatent),
                         asSwitch(opt.sitecatbpent), Yes, 95);
}
}  // namespace

int main(int argc, char* argv[]) {
  GuardStandardOutputAtExit();
  initopt();
  const bool optionsTaken = getParam(argc, argv);
  if (const int status = UsageStatus(opt.help, optionsTaken, printHelp); status >= 0) return status;
  if (!opt.hasFile1 || !opt.hasFile2) Fatal("ERROR: need two input chain name file\n");
  // The table is named from both chain names: they must stay plain names.
  files::RequireValidChainName(opt.file1);
  files::RequireValidChainName(opt.file2);
  // The comparison always runs (the simulation check is never reached from here).
  const double K = opt.doConv ? opt.conv : 3;

  std::unique_ptr<Correlation> first(newCorrelation());
  std::unique_ptr<Correlation> second(newCorrelation());
  first->getParameters(opt.file1, opt.burnin);
  second->getParameters(opt.file2, opt.burnin);
  first->computeCovariance();
  first->computeEffectiveSize();
  second->computeCovariance();
  second->computeEffectiveSize();
  first->computeCI(95);
  second->computeCI(95);
  const std::string table = compareChainsConvergence(*first, *second, opt.file1, opt.file2, K);
  std::cout << "Result output in\t\t" << table << "\n";
  return 0;
}
