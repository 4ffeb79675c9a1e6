#ifndef MORNAVAL_OPTIONS_H
#define MORNAVAL_OPTIONS_H

#include <string>

#include "QuorvStream.h"

// The command line of the ancestral-sequence program, in the order of its fields.
struct options {
  int burnin;               // -b: samples dropped before computing
  std::string quorvfile;    // -f: the chain name
  std::string path;         // -x: directory of the chain files
  std::string binpath;      // -y: directory of the logo programs
  int doQuorv;              // 1 with -f
  int doAncEmp;             // -e: distribution logo of the internal nodes
  int doAncSeq;             // -s: sequence logo of each internal node
  int doFullMapp;           // -m: substitution-map file
  int doDrawFulMapp;        // -d: mapping documents
  int doPrintHelp;          // -h
  int doEach;               // -a: map every doEach-th retained sample
  int doTimes;              // -t: mappings per mapped sample
  int doHomoplasie;         // 1 with -p
  int dostop;               // -z: samples read from the start, -1 all
  std::string groupstring;  // -p: the four taxon groups
  Switch doPriorCAT;        // -i sets No
  Switch doPriorRate;       // -j sets No
  Switch doPriorState;      // -k sets No
  Switch doSimulation;      // -u sets Yes
  bool refusedOption;       // getopt_long refused a word of the command line
};

// Sets the defaults, then reads the command line. A number that is not a whole
// number in its range ends the run with a message and status 1.
int getParam(int argc, char** argv, options* o);
void printHelp();

#endif
