#ifndef OSTREL_OPTIONS_H
#define OSTREL_OPTIONS_H

// The command line of the posterior-predictive program.

#include <string>
#include <vector>

#include "QuorvStream.h"

struct options {
  Switch hasQuvo;
  Switch doPrintHelp;
  Switch doSimulation;
  Switch doPostTest;
  Switch doHetachTest;
  Switch doHomoplasie;
  Switch hasNex;
  Switch doOutDistrib;
  Switch doPriorState;
  Switch doPriorRate;
  Switch doPriorCAT;
  std::string topofile;
  std::string chainname;
  int burnin;
  int doeach;
  int dotimes;
  std::string simname;
  std::string trueDataName;  // -n: the original alignment, "null" without it
  int nbsimu;                // -t: replicates to test
  std::string homoplasieG;
  std::vector<int> homoplasieG1;
  std::vector<int> homoplasieG2;
  int sg1;
  int sg2;
  bool refusedOption;  // getopt_long refused a word, or an option value was refused
};

void initopt(options* o);
// Reads the options into `o`; returns 1.
int getParam(int argc, char** argv, options* o);
void printHelp();

#endif
