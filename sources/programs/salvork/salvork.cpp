// salvork: checks a chain's sample file record by record, and copies the first
// sound records into a new chain whose parameter record counts exactly them.

#include <iostream>

#include "ChainRecovery.h"
#include "CommandLine.h"
#include "Fatal.h"
#include "MCParameters.h"
#include "SafeFiles.h"
#include "SalvorkOptions.h"
#include "StandardOutput.h"

namespace {

void CheckOptions(const options& opt) {
  if (opt.quorvfile == "null") Fatal("ERROR, must give a Quorvane file name, option -f \n");
  if (opt.doCheck != Yes && opt.doRecover != Yes) Fatal("ERROR: must ask to check, -c, or to recover, -r\n");
  files::RequireValidChainName(opt.quorvfile);
  if (opt.doRecover == Yes && opt.recname != "null") files::RequireValidChainName(opt.recname);
}

// The run holds the input chain's parameter record; the refusals that need its
// sample count come after the check pass, which runs whatever they say.
void Recover(const options& opt, const MCParameters& input) {
  if (opt.recname == "null") Fatal("ERROR: must give an output name for recovered chain, option -o\n");
  if (input.HowManySaved < opt.nbsamples) Fatal("ERROR: impossible to recover more sample than is in the given file\n");
  RefuseOutputOverInput(opt.path, opt.quorvfile, input.DataFileSpec, opt.recname);
  RecoverChain(opt.path, opt.quorvfile, opt.recname, opt.nbsamples);
}

}  // namespace

int main(int argc, char** argv) {
  GuardStandardOutputAtExit();
  options opt{};
  initOPT(&opt);
  getParam(argc, argv, &opt);
  if (const int status = UsageStatus(opt.doPrintHelp == 1, !opt.refusedOption, printHelp); status >= 0) return status;
  CheckOptions(opt);

  const std::unique_ptr<MCParameters> input = ReadChainParameters(opt.path, opt.quorvfile);
  if (opt.doCheck == Yes) CheckChain(opt.path, opt.quorvfile);
  if (opt.doRecover == Yes) Recover(opt, *input);
  return 0;
}
