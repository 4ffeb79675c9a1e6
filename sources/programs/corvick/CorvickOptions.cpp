/*
 * Turns the command line of corvick into an options record that names two chains and says which
 * comparisons to make. The caller runs initopt first and then getParam, which lets
 * ParseCommandLine split the arguments and passes each option, as its short letter, to
 * applyOption. Most options only raise a flag, while the burn-in and the threshold are checked on
 * the spot and end the run when they are bad.
 */
#include "CorvickOptions.h"

#include <getopt.h>

#include <cfloat>
#include <climits>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Fatal.h"

// Must run before getParam, which leaves the fields of absent options as they are.
void initopt(options* o) {
  *o = options();
  o->hasFile1 = o->hasFile2 = 0;
  o->burnin = 0;
  o->file1 = o->file2 = "";
  o->help = 0;
  o->mode = 0;
  o->simu = 0;
  o->doConv = 0;
  o->nbbp = o->pibp = o->picat = o->meanbppi = o->rr = o->picatbp = o->sitecatent = o->sitecatbpent = 0;
  o->doDefault = 1;
  // ConvergenceLine takes -1 as a threshold of 3 standard errors, and ConvergenceTableName gives
  // it the "AllSE" ending.
  o->conv = -1;
}

namespace {

// The threshold in standard errors: a number above 0, or -1 for the "AllSE" table.
double thresholdValue(const char* text) {
  // The lower limit of -1 is there to let the special value through, so the next test has to
  // remove the rest of the range up to 0: 2.5 and -1 pass, while -0.5 and 0 are refused.
  const std::optional<double> value = ParseDecimal(text, -1, DBL_MAX);
  if (!value || !(*value > 0 || *value == -1))
    Fatal(std::string("ERROR: corvick, the threshold must be a number above 0, or -1 (option -c or --conv), got ") +
          text + "\n");
  return *value;
}

// Records one option in the record and acts on none of them, not even help, which is left to the
// caller. A letter without a case is ignored.
void applyOption(options& opt, int letter, const char* arg) {
  switch (letter) {
    case 'h': opt.help = 1; break;
    case 'f':
      opt.hasFile1 = 1;
      opt.file1 = arg;
      break;
    case 'g':
      opt.hasFile2 = 1;
      opt.file2 = arg;
      break;
    case 'b': opt.burnin = WholeNumberOption(arg, 0, INT_MAX, "corvick", "burn-in", "-b or --burnin"); break;
    // The option both asks for the convergence table and sets its threshold, so "-c -1" requests
    // the table with the default threshold.
    case 'c':
      opt.doConv = 1;
      opt.conv = thresholdValue(arg);
      break;
    case 'm': opt.mode = 1; break;
    case 's': opt.simu = 1; break;
    // This letter clears a flag that initopt sets, whereas the other plain flags go from 0 to 1.
    case 'n': opt.doDefault = 0; break;
    case 'u': opt.nbbp = 1; break;
    case 'v': opt.pibp = 1; break;
    case 'w': opt.picat = 1; break;
    case 'x': opt.meanbppi = 1; break;
    case 'y': opt.rr = 1; break;
    case 'z': opt.picatbp = 1; break;
    case 'r': opt.sitecatent = 1; break;
    case 't': opt.sitecatbpent = 1; break;
  }
}

// The long names and the short letter each one stands for, in the table's order.
const std::vector<LongOption> kLongNames = {
    {"help", no_argument, 'h'},       {"file1", required_argument, 'f'}, {"file2", required_argument, 'g'},
    {"burnin", required_argument, 'b'}, {"mode", no_argument, 'm'},      {"simu", no_argument, 's'},
    {"conv", required_argument, 'c'}, {"sitecatent", no_argument, 'r'},  {"sitecatbpent", no_argument, 't'},
    {"nbbp", no_argument, 'u'},       {"pibp", no_argument, 'v'},        {"picat", no_argument, 'w'},
    {"meanbppi", no_argument, 'x'},   {"rr", no_argument, 'y'},          {"picatbp", no_argument, 'z'},
    {"nodefault", no_argument, 'n'},
};

}  // namespace

bool getParam(int argc, char* argv[], options* o) {
  // The four letters followed by a colon take a value and must match the required_argument entries
  // of kLongNames. The callback ignores whether the long form was used, because the messages for
  // -b and -c already name both forms.
  return ParseCommandLine(argc, argv, "rtuvwxyzhmnsf:g:b:c:", kLongNames,
                          [o](int letter, const char* value, bool) { applyOption(*o, letter, value); });
}

void printHelp() {
  std::cout << "Purpose: Compare SE and CI overlapping for two compared Chains\n\n"
            << "Typical use: \t\t./corvick -f chain1 -g chain2 -b 1000\n\n"
            << "-h --help\t\t: Print this help\n"
            << "-f --file1\t\t: First quorvane file to compare\n"
            << "-g --file2\t\t: Second quorvane file to compare\n"
            << "-b --burnin aNum\t: Start comparison from sample aNum\n"
            << "-c or --conv aSE\t: Comparison of chain's main parameters convergence, output Yes if differences\n"
            << "\t\t\t  between means are under aSE times the standard error. default is aSE=3\n"
            << "\n\t\t\tOptional parameter, extra comparisons are specify by the following options:\n"
            << "-r or --sitecatent\t: Compare convergence of sites CAT profile mean entropy\n"
            << "-t or sitecatbpent\t: Compare convergence of sites CATBP profiles mean entropy\n"
            << "-u or --nbbp\t\t: Compare convergence of mean number breakpoint per branches\n"
            << "-v or --pibp\t\t: Compare convergence of breakpoint's profile average over each branches\n"
            << "-w or --picat\t\t: Compare convergence of categories profiles \n"
            << "-x or --meanbppi\t: Compare convergence mean breakpoint profile average over the whole tree branches\n"
            << "-y or --rr\t\t: Compare convergence of relative exchange rates \n"
            << "-z or --picatbp\t\t: Compare convergence of CAT-BP profiles \n";
}
