#ifndef WENDREL_OPTIONS_H
#define WENDREL_OPTIONS_H

#include <string>

// The command line of the tree writer, in the order of its fields.
struct options {
  std::string chainName;  // -f, --chain
  std::string path;       // -x, --path: directory prefix of the chain files
  int help;               // -h, --help
  int burnin;             // -b, --burnin: number of first samples skipped
  int nbbp;               // -n, --nbbp: write the breakpoint-count tree
  int treelist;           // -t, --trees: write the tree list
  std::string burninText; // the burn-in as given, for the message when it is refused
};

void initopt(options* o);
// Reads the options; returns 0 when one was refused (unknown, or its value missing).
int getParam(int argc, char** argv, options* o);
void printHelp();

#endif
