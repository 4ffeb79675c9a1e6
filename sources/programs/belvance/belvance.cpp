// belvance: the one-chain summary. Means, deviations, standard errors,
// effective sizes, decorrelation times and credibility intervals of the
// monitored statistics of one chain (or of a trace list file), and on request
// the autocorrelation files and the CAT+BP logo inputs.

#include <iostream>

#include "BelvanceOptions.h"
#include "SafeFiles.h"
#include "CommandLine.h"
#include "Correlation.h"
#include "Fatal.h"
#include "StandardOutput.h"

namespace {
Switch asSwitch(int flag) { return flag ? Yes : No; }
}  // namespace

int main(int argc, char* argv[]) {
  GuardStandardOutputAtExit();
  initopt();
  const bool optionsTaken = getParam(argc, argv);
  if (const int status = UsageStatus(opt.help, optionsTaken, printHelp); status >= 0) return status;
  if (!opt.hasFile) Fatal("ERROR: belvance, need a Quorvane chain name (option -f chain), exit\n");
  // The outputs are named from the chain (or file) name: it must stay a plain name.
  files::RequireValidChainName(opt.file);
  if (opt.logo) opt.cat = opt.catbp = 1;
  if (opt.logodiffroot) opt.catbp = 1;

  Correlation corr(asSwitch(opt.doDefault), asSwitch(opt.nbbp), asSwitch(opt.profile), asSwitch(opt.cat),
                   asSwitch(opt.pi), asSwitch(opt.rr), asSwitch(opt.catbp), asSwitch(opt.catsite),
                   asSwitch(opt.catbpsite), asSwitch(opt.fromQuorvane), opt.CI);
  corr.getParameters(opt.file, opt.burnin);
  std::cout << "samples used after the burn-in\t\t" << corr.nbsample << "\n";
  corr.computeCovariance();
  corr.computeEffectiveSize();
  if (opt.plot) corr.plotCovariance();
  corr.computeCI(opt.CI);
  corr.outputResult();
  if (opt.logo) corr.drawCATBPlogo();
  if (opt.logodiffroot) corr.drawDiffRootCATBPlogo(opt.quanti ? Yes : No);
  return 0;
}
