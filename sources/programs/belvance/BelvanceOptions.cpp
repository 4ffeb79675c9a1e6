/*
 * Turns the command line of belvance into an options record. The caller first fills the record
 * with initopt, then getParam hands the short-letter string and the table of long names to
 * ParseCommandLine, which calls applyOption back for each option. Long and short forms meet there
 * as one letter, so both have the same effect. Words and numbers are checked as they are applied,
 * and a bad one ends the run through Fatal instead of returning false.
 */
#include "BelvanceOptions.h"

#include <getopt.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Fatal.h"

// Resets the whole record, so values from an earlier use do not survive. It has to run before
// getParam, which changes only the fields of the options it meets.
void initopt(options* o) {
  *o = options();
  o->hasFile = 0;
  o->file = "";
  o->help = 0;
  o->burnin = 0;
  o->nbbp = o->profile = o->pi = o->rr = 0;
  o->catbp = 0;
  o->cat = 0;
  o->logo = 0;
  o->logodiffroot = 0;
  o->quanti = 0;
  o->catsite = o->catbpsite = 0;
  o->doDefault = 1;
  // A run without -y is treated like one with -y yes.
  o->fromQuorvane = 1;
  o->plot = 0;
  // -1 lies outside the 1 to 100 that levelValue accepts, so it cannot be confused with a level
  // given by -c.
  o->CI = -1;
}

namespace {

// Chooses the kind of root-difference logo and switches on the catbp statistics along with it. The
// two flags at the end are set only for a recognised word, since Fatal ends the run on another
// one.
void setLogoDiffRoot(options& opt, const char* word) {
  const std::string w = word;
  if (w == "quanti") {
    opt.quanti = 1;
  } else if (w == "quali") {
    opt.quanti = 0;
  } else {
    Fatal("ERROR in belvance getParam(): option --logodiffroot or -d must be followed by key word 'quali' or 'quanti'");
  }
  opt.logodiffroot = 1;
  opt.catbp = 1;
}

// The word is compared exactly, so "Yes" or "y" is refused. The message comes from the caller
// because only the caller knows which spelling of the option was used.
void setOrigin(options& opt, const char* word, const char* message) {
  const std::string w = word;
  if (w == "yes")
    opt.fromQuorvane = 1;
  else if (w == "no")
    opt.fromQuorvane = 0;
  else
    Fatal(message);
}

// The credibility level, in whole percent: a decimal level is cut toward zero.
double levelValue(const char* text) {
  // An empty result covers text that was refused as a number within the limits, so the value is
  // read only after this test.
  const std::optional<double> value = ParseDecimal(text, 1, 100);
  if (!value)
    Fatal(std::string("ERROR: belvance, the credibility level must be a number from 1 to 100 (option -c or --CI), got ") +
          text + "\n");
  // For example, 97.5 becomes 97.
  return std::trunc(*value);
}

// One option, by its short letter; `longForm` tells which message a bad -y word gets.
void applyOption(options& opt, int letter, const char* arg, bool longForm) {
  // There is no default case, so a letter without a case here changes nothing. A new option needs
  // its case here as well as its entries in kLongNames and in the letter string of getParam.
  switch (letter) {
    case 'h': opt.help = 1; break;
    case 'f':
      opt.hasFile = 1;
      opt.file = arg;
      break;
    // The upper limit is INT_MAX because the burn-in is stored in an int.
    case 'b': opt.burnin = WholeNumberOption(arg, 0, INT_MAX, "belvance", "burn-in", "-b or --burnin"); break;
    case 'c': opt.CI = levelValue(arg); break;
    case 'n': opt.nbbp = 1; break;
    case 'p': opt.profile = 1; break;
    case 'i': opt.pi = 1; break;
    case 'r': opt.rr = 1; break;
    case 'a': opt.catbp = 1; break;
    case 't': opt.cat = 1; break;
    case 'u': opt.catsite = 1; break;
    case 'v': opt.catbpsite = 1; break;
    // The logo is drawn from both the cat and the catbp statistics, so asking for it turns them on
    // too.
    case 'l':
      opt.logo = 1;
      opt.cat = 1;
      opt.catbp = 1;
      break;
    case 'd': setLogoDiffRoot(opt, arg); break;
    case 'y':
      setOrigin(opt, arg, longForm ? "ERROR: --quorv option, unrecognized argument, say 'yes' or 'no'\n"
                              : "ERROR: -y option, unrecognized argument, say 'yes' or 'no'\n");
      break;
    case 'e': opt.plot = 1; break;
  }
}

// The long names and the short letter each one stands for, in the table's order.
const std::vector<LongOption> kLongNames = {
    {"help", no_argument, 'h'},        {"file", required_argument, 'f'}, {"burnin", required_argument, 'b'},
    {"CI", required_argument, 'c'},    {"nbbp", no_argument, 'n'},        {"profile", no_argument, 'p'},
    {"pi", no_argument, 'i'},          {"rr", no_argument, 'r'},          {"catbp", no_argument, 'a'},
    {"cat", no_argument, 't'},         {"catsite", no_argument, 'u'},     {"catbpsite", no_argument, 'v'},
    {"logo", no_argument, 'l'},        {"logodiffroot", required_argument, 'd'},
    {"quorv", required_argument, 'y'}, {"plot", no_argument, 'e'},
};

}  // namespace

bool getParam(int argc, char* argv[], options* o) {
  // A colon after a letter means that it takes a value. The five letters with a colon must stay
  // the same five that have required_argument in kLongNames, or the short and long forms would
  // read the command line differently.
  return ParseCommandLine(argc, argv, "euvltarihnpc:f:b:y:d:", kLongNames,
                          [o](int letter, const char* value, bool longForm) { applyOption(*o, letter, value, longForm); });
}

// This text is written by hand and not built from kLongNames, so a change to the options has to be
// repeated here.
void printHelp() {
  std::cout << "Purpose: \t compute mean, standard deviation, standard error, effective size and decorrelation time "
               "from MCMC samples.\n"
            << "\nTypicale usage:\t\t./belvance -f myChain -b 1000\n\n\n"
            << "-h or --help \t\t: Print this help\n"
            << "-f or --file aFileName\t: Specify the name of the file containing the sample set,\n"
            << "-b or --burnin aNumber\t: Specify a burnin number of samples to be discarded at the beginning of the "
               "dataset (default is 0)\n"
            << "-c or --CI aNumber\t: Specify a tuned credibility interval (default is 95% CI)\n"
            << "-n or --nbbp \t\t: For a Quorvane sample set under BP model, investigate the mean number of breakpoint "
               "per branch\n"
            << "\t\t\t(take care, meaningful only in case of fixed topology analysis)\n"
            << "-p or --profile \t: investigate the mean profile per branch\n"
            << "\t\t\t(meaningful only in case of fixed topology analysis)\n"
            << "-r or --rr\t\t: investigate the mean relative exchange rates\n"
            << "-i or --pi\t\t: investigate the mean state frequencies of breakpoint profiles\n"
            << "-a or --catbp\t\t: investigate CAT-BP profile per categories per branch\n"
            << "\t\t\t(Warning: only in case of fixed topology and fixed  category profiles, see dravel -p option)\n"
            << "-t or --cat\t\t: investigate CAT distributions\n"
            << "-l or --logo\t\t: output logo of mean CAT distribution and of mean CAT-BP per branches\n"
            << "\t\t\t(Warning: only in case of fixed topology and fixed  category profiles, see dravel -p option)\n"
            << "-d or --logodiffroot\t: option \"quanti\" or \"quali\", output logo of differences of mean CAT-BPs "
               "profiles to the root\n"
            << "\t\t\tprofile (quanti unnormalized differences, quali normalized)\n"
            << "-e or --plot\t\t: output plot of auto-decorrelation times for each parameters\n"
            << "-y or --quorv aWord\t: Say yes or no depending on whether the sample is from Quorvane (default "
               "option) or not\n";
}
