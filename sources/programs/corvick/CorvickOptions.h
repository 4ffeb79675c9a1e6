#ifndef CORVICK_OPTIONS_H
#define CORVICK_OPTIONS_H

// The command line of the chain-comparison program.

#include <string>

struct options {
  int hasFile1, hasFile2;
  int burnin;
  std::string file1, file2;
  int help;
  int mode;
  int simu;
  int doConv;
  int nbbp, pibp, picat, meanbppi, rr, picatbp, sitecatent, sitecatbpent;
  int doDefault;
  double conv;
};

void initopt(options* o);
// Reads the options; false when one was refused (unknown, or its value missing).
// A bad number after -b or -c ends the run.
bool getParam(int argc, char* argv[], options* o);
void printHelp();

#endif
