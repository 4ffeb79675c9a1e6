/*
 * Turns the command line into an options struct and prints the usage text. initopt has to run
 * before getParam, which writes only the fields of the options it meets and refusedOption. Short
 * and long spellings end in the same switch, and numeric values pass through one shared range
 * check. A refused word or number does not stop the run here; it is reported through refusedOption
 * for the caller to act on.
 */
#include "OstrelOptions.h"

#include <getopt.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "CommandLine.h"

void initopt(options* o) {
  o->hasQuvo = No;
  o->doPrintHelp = No;
  o->doSimulation = No;
  o->doPostTest = No;
  o->doHetachTest = No;
  o->doHomoplasie = No;
  o->hasNex = No;
  o->doOutDistrib = No;
  // These three start at Yes and are the only switches that an option turns off: -i, -j and -k ask
  // for posterior values in place of prior draws.
  o->doPriorState = Yes;
  o->doPriorRate = Yes;
  o->doPriorCAT = Yes;
  o->topofile = "";
  // "null" is an ordinary string standing for a name not given; hasQuvo and hasNex record whether
  // the chain and the original alignment were named.
  o->chainname = "null";
  o->burnin = 0;
  o->doeach = 1;
  o->dotimes = 1;
  o->simname = "null";
  o->trueDataName = "null";
  o->nbsimu = 0;
  o->homoplasieG = "null";
  // getParam keeps the text of -m in homoplasieG and leaves both group lists and their sizes as
  // set here.
  o->homoplasieG1.clear();
  o->homoplasieG2.clear();
  o->sg1 = 0;
  o->sg2 = 0;
  o->refusedOption = false;
}

int getParam(int argc, char** argv, options* o) {
  static const std::vector<LongOption> longOptions = {
      {"chain", required_argument, 'f'},  {"quvo", required_argument, 'y'},   {"burnin", required_argument, 'b'},
      {"each", required_argument, 'a'},   {"times", required_argument, 'c'},  {"sim", no_argument, 's'},
      {"test", required_argument, 't'},   {"nexori", required_argument, 'n'}, {"nexsim", required_argument, 'x'},
      {"odistrib", no_argument, 'o'},     {"simPostCat", no_argument, 'i'},   {"simPostRate", no_argument, 'j'},
      {"simPostState", no_argument, 'k'}, {"htach", required_argument, 'r'},  {"hplasy", required_argument, 'm'},
      {"help", no_argument, 'h'}};
  // Kept apart from refusedOption, which is assigned from the parser's result after the callbacks
  // have run and would overwrite a refusal noted there.
  bool badValue = false;
  auto whole = [&badValue](const char* option, const char* text, int least, int* value) {
    if (!WholeNumberOption(option, text, least, INT_MAX, value)) badValue = true;
  };
  // A colon after a letter means that it takes a value, so i, j, k, o, s and h stand alone. This
  // string, the long table and the switch have to agree when an option is added.
  o->refusedOption = !ParseCommandLine(argc, argv, "ijkoshy:b:a:c:t:n:x:r:m:f:", longOptions,
                                [o, &whole](int c, const char* value, bool) {
    switch (c) {
      case 'f':
      // Both letters set the same name, so the last one given wins.
      case 'y': o->chainname = value; o->hasQuvo = Yes; break;
      case 'b': whole("--burnin", value, 0, &o->burnin); break;
      // The least value is 1 here and for --times, while --burnin and --test accept 0.
      case 'a': whole("--each", value, 1, &o->doeach); break;
      case 'c': whole("--times", value, 1, &o->dotimes); break;
      case 's': o->doSimulation = Yes; break;
      // doPostTest is set even when the number is refused, so refusedOption has to be checked
      // before the switches are trusted.
      case 't': whole("--test", value, 0, &o->nbsimu); o->doPostTest = Yes; break;
      case 'n': o->trueDataName = value; o->hasNex = Yes; break;
      case 'x': o->simname = value; break;
      case 'o': o->doOutDistrib = Yes; break;
      case 'i': o->doPriorCAT = No; break;
      case 'j': o->doPriorRate = No; break;
      case 'k': o->doPriorState = No; break;
      case 'r': o->topofile = value; o->doHetachTest = Yes; break;
      case 'm': o->homoplasieG = value; o->doHomoplasie = Yes; break;
      case 'h': o->doPrintHelp = Yes; break;
    }
  });
  o->refusedOption = o->refusedOption || badValue;
  return 1;
}

void printHelp() {
  std::cout << "Purpose: \t Compute replicate datasets:\n"
            << "./ostrel -f aChain -b 1000 -s\n\n"
            << "and perform posterior predictive tests for site diversity and compositional biases,\n"
            << "in the chain repository:\t\t\t  ./ostrel -f aChain -t 1000\n"
            << "or in another repository with only nexus files:\t  ./ostrel -n original.nex -x chainName -t 1000\n\n\n"
            << "-h or --help\t\t: Print this help\n"
            << "-f or --chain aChain\t: Give a quorvane aChain name\n"
            << "-b or --burnin aNumber\t: Start simulation from sample aNumber\n"
            << "-a or --each aNumber\t: Compute replicate dataset each aNumber samples\n"
            << "-c or --times aNumber\t: Compute aNumber replicates per sample\n"
            << "-s or --sim\t\t: Ask for simulation of replicate dataset\n"
            << "-t or --test aNumber\t: Ask for posterior prediction compare to aNumber replicate\n"
            << "-n or --nexori aNexFile\t: In case of unspecified -y option, give only the name of the original nexus file (with -t option)\n"
            << "-x or --nexsim aSim\t: In case of unspecified -y option, give the name of the chain used for replicate simulations\n"
            << "-o or --odistrib\t: Output distributions of statistics\n"
            << "-i or --simPostCat\t: Simulation using posterior categories rather than prior random\n"
            << "-j or --simPostRate\t: Simulation using posterior rates rather than prior random\n"
            << "-k or --simPostState\t: Simulation using posterior mapped state at root node rather than prior random\n";
  std::cout.flush();
}
