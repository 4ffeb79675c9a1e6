// belvance: the one-chain summary. Means, deviations, standard errors,
// effective sizes, decorrelation times and credibility intervals of the
// monitored statistics of one chain (or of a trace list file), and on request
// the autocorrelation files and the CAT+BP logo inputs.

#include <iostream>

#include "BelvanceOptions.h"
#include "CommandLine.h"
#include "Correlation.h"
#include "Fatal.h"
#include "SafeFiles.h"
#include "StandardOutput.h"

namespace {

Switch asSwitch(int flag) { return flag ? Yes : No; }

// A chain must be named, as a plain name: the outputs are named from it. The
// logos need the statistics they draw.
void CheckOptions(options& opt) {
  if (!opt.hasFile) Fatal("ERROR: belvance, need a Quorvane chain name (option -f chain), exit\n");
  files::RequireValidChainName(opt.file);
  if (opt.logo) opt.cat = opt.catbp = 1;
  if (opt.logodiffroot) opt.catbp = 1;
}

// The run record is the summary object: the columns read and their statistics.
void Summarise(const options& opt, Correlation& corr) {
  corr.getParameters(opt.file, opt.burnin);
  std::cout << "samples used after the burn-in\t\t" << corr.nbsample << "\n";
  corr.computeCovariance();
  corr.computeEffectiveSize();
  if (opt.plot) corr.plotCovariance();
  corr.computeCI(opt.CI);
}

void Finish(const options& opt, Correlation& corr) {
  corr.outputResult();
  if (opt.logo) corr.drawCATBPlogo();
  if (opt.logodiffroot) corr.drawDiffRootCATBPlogo(opt.quanti ? Yes : No);
}

}  // namespace

int main(int argc, char* argv[]) {
  GuardStandardOutputAtExit();
  options opt{};
  initopt(&opt);
  const bool optionsTaken = getParam(argc, argv, &opt);
  if (const int status = UsageStatus(opt.help, optionsTaken, printHelp); status >= 0) return status;
  CheckOptions(opt);

  Correlation corr(asSwitch(opt.doDefault), asSwitch(opt.nbbp), asSwitch(opt.profile), asSwitch(opt.cat),
                   asSwitch(opt.pi), asSwitch(opt.rr), asSwitch(opt.catbp), asSwitch(opt.catsite),
                   asSwitch(opt.catbpsite), asSwitch(opt.fromQuorvane), opt.CI);
  Summarise(opt, corr);
  Finish(opt, corr);
  return 0;
}
