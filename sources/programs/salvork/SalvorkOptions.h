#ifndef SALVORK_OPTIONS_H
#define SALVORK_OPTIONS_H

// The command line of the chain recovery program.

#include <string>

#include "QuorvStream.h"

struct options {
  std::string quorvfile;  // the chain to check or recover
  std::string recname;    // the new chain
  std::string path;       // directory prefix of the input chain
  Switch doCheck;
  Switch doRecover;
  int nbsamples;          // records to copy
  int doPrintHelp;
  bool refusedOption;     // getopt_long refused a word, or an option value was refused
};

void initOPT(options* o);
// Reads the options; returns 1. An unknown option or a missing argument sets
// `refusedOption` (getopt_long has already named it).
int getParam(int argcc, char** argvv, options* o);
void printHelp();

#endif
