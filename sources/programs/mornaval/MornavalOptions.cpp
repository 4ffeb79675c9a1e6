/*
 * Fills the options record from the command line and prints the help text. getParam writes the
 * defaults first and then has ParseCommandLine call SetOption for the options it meets, so a given
 * value replaces its default and the last of a repeated option counts. Numbers pass through
 * WholeNumber, which ends the run on bad text, whereas a refusal by the parser itself is only
 * noted in refusedOption for the caller to act on.
 */
#include "MornavalOptions.h"

#include <getopt.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "CommandLine.h"
#include "Fatal.h"

namespace {

// A whole number not below `least`; anything else is refused with the option's name.
int WholeNumber(const char* option, const char* text, int least) {
  // Fatal does not return, so the value is handed back only after a successful parse and lies
  // between least and INT_MAX. "--each 0" is refused because its least is 1, while "--times 0"
  // passes.
  int value = 0;
  if (!ParseWholeNumber(text, least, INT_MAX, &value))
    Fatal(std::string("ERROR: invalid value for ") + option + ": " + text +
          " (a whole number, at least " + std::to_string(least) + ", is expected)\n");
  return value;
}

// Long and short forms arrive here as the same letter. Only the cases whose option takes a value
// may read arg.
void SetOption(options* o, char c, const char* arg) {
  switch (c) {
    case 'f':
      o->doQuorv = 1;
      o->quorvfile = arg;
      break;
    case 'x': o->path = arg; break;
    case 'y': o->binpath = arg; break;
    case 'b': o->burnin = WholeNumber("--burnin", arg, 0); break;
    // The lower limit is -1 so that the default itself can be given explicitly.
    case 'z': o->dostop = WholeNumber("--stop", arg, -1); break;
    case 'e': o->doAncEmp = 1; break;
    case 's': o->doAncSeq = 1; break;
    case 'm': o->doFullMapp = 1; break;
    case 'd': o->doDrawFulMapp = 1; break;
    case 'a': o->doEach = WholeNumber("--each", arg, 1); break;
    case 't': o->doTimes = WholeNumber("--times", arg, 0); break;
    case 'p':
      o->groupstring = arg;
      o->doHomoplasie = 1;
      break;
    // These three run against the other switches: they start as Yes, and naming the option turns
    // them to No, which HomoplasyKey spells "po" instead of "pr".
    case 'i': o->doPriorCAT = No; break;
    case 'j': o->doPriorRate = No; break;
    case 'k': o->doPriorState = No; break;
    case 'u': o->doSimulation = Yes; break;
    case 'h': o->doPrintHelp = 1; break;
    default: break;
  }
}

}  // namespace

// The result is 1 in every case, so callers must look at refusedOption to learn of a refusal.
// quorvfile and groupstring get no default here; doQuorv and doHomoplasie tell whether they were
// given.
int getParam(int argc, char** argv, options* o) {
  o->burnin = 0;
  o->path = "./";
  o->binpath = "./";
  o->doQuorv = 0;
  o->doAncEmp = 0;
  o->doAncSeq = 0;
  o->doFullMapp = 0;
  o->doDrawFulMapp = 0;
  o->doEach = 1;
  o->doTimes = 1;
  o->doHomoplasie = 0;
  o->dostop = -1;
  o->doPriorCAT = Yes;
  o->doPriorRate = Yes;
  o->doPriorState = Yes;
  o->doSimulation = No;
  // The table and the short string below must agree: a letter marked required_argument here needs
  // a colon there. A new option has to be entered in both and given a case in SetOption.
  static const std::vector<LongOption> longOptions = {
      {"quorvfile", required_argument, 'f'}, {"exppath", required_argument, 'x'},
      {"binary", required_argument, 'y'},    {"burnin", required_argument, 'b'},
      {"stop", required_argument, 'z'},      {"ancEmp", no_argument, 'e'},
      {"ancSeq", no_argument, 's'},          {"fulmap", no_argument, 'm'},
      {"drawfm", no_argument, 'd'},          {"each", required_argument, 'a'},
      {"times", required_argument, 't'},     {"hplasy", required_argument, 'p'},
      {"simPcat", no_argument, 'i'},         {"simPrate", no_argument, 'j'},
      {"simPstate", no_argument, 'k'},       {"simu", no_argument, 'u'},
      {"help", no_argument, 'h'}};
  o->refusedOption = !ParseCommandLine(argc, argv, "z:y:x:a:t:f:b:p:eshmdijku", longOptions,
                                [o](int c, const char* value, bool) { SetOption(o, static_cast<char>(c), value); },
                                LeftoverLines::OnStandardOutput);
  // Leftover arguments are reported on standard output, so C's buffer is emptied before the
  // program prints anything further.
  std::fflush(stdout);
  return 1;
}

// Only prints and returns; ending the run, as the last line of the text announces, is left to the
// caller. The text is not built from the option table, so a changed option has to be changed here
// by hand.
void printHelp() {
  std::cout << "USAGE: !!!!!! only works for FIXED TOPOLOGY sampling (please check this manually)!!!!!! \n\n"
            << "EXAMPLE:\n"
            << "../mornaval -f aChain -b 500 -y ../ -e\n\n"
            << "MCMC reading OPTIONS:\n\n"
            << "--quorvfile or -f fileName\t: give the quorvane sample file \"fileName\".\n"
            << "--exppath or -x path\t\t: give the path to quorvane sample file (usefull for qsub)\n"
            << "--binary or -y path\t\t: give the path to quorvane binaries\n"
            << "--burnin or -b aNumber\t\t: specify \"aNumber\" sample to be dropped before computing.\n"
            << "--each or -a aNumber\t\t: compute mapping each aNumber sample after the burnin\n"
            << "--times or -t aNumber\t\t: on a given sample, compute aNumber mapping\n"
            << "\nGetting ancestral sequence OPTIONS:\n"
            << "--fulmap or -m \t\t\t: output substitution mapping (per branch) in file \"ANC_fileName.Bmap.\n"
            << "\t\t\t\t  the .Bmap file contains all mapped substitutions obtained \n"
            << "\t\t\t\t  Header of .Bmap file contains PHYLIP TREE with BRANCH LABEL.\n"
            << "--ancSeq or -s \t\t\t: output ancestral sequence at branch XX in \"ANC_fileName-branchXX.vantorpseq.ps\".\n"
            << "--ancEmp or -e \t\t\t: output ancestral sequences' empiric distribution at internal branches\n\t\t\t\t  in \"ANC_fileName-emplogo.ps\".\n"
            << "--drawfm or -d\t\t\t: draw substitution mapping along tree in latex beamer file \n"
            << "\t\t\t\t  \"ANC_fileName.MAPXX.tex\". file contains mappings obtained from MCMC sample XX\n"
            << "\t\t\t\t  for all sites.\n"
            << "--help or -h\t\t\t: print this help.\n"
            << "\n\n\nExit after printing help\n\n\n";
}
