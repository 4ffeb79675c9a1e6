#ifndef BELVANCE_OPTIONS_H
#define BELVANCE_OPTIONS_H

// The command line of the one-chain summary program.

#include <string>

struct options {
  int hasFile;
  std::string file;  // the chain, or the trace list file with -y no
  int help;
  int burnin;
  int nbbp, profile, pi, rr;
  int catbp;
  int cat;
  int logo;
  int logodiffroot;
  int quanti;
  int catsite, catbpsite;
  int doDefault;
  int fromQuorvane;
  int plot;
  double CI;
};

void initopt(options* o);
// Reads the options into `o`; false when one was refused (unknown, or its value
// missing). A bad word after -d or -y, or a bad number after -b or -c, ends the run.
bool getParam(int argc, char* argv[], options* o);
void printHelp();

#endif
