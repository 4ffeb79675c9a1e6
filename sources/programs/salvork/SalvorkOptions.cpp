/*
 * Turns the command line into the options record that the rest of the program reads. initOPT has
 * to run first, because getParam writes a field only when its option appears, and a name still
 * equal to "null" is how the caller recognises an option that was not given. A refused word or
 * value does not end the program here: it is left in a flag for the caller to test.
 */
#include "SalvorkOptions.h"

#include <getopt.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "CommandLine.h"

void initOPT(options* o) {
  o->quorvfile = "null";
  o->recname = "null";
  // No option sets this prefix, so it stays "./" and the chain is looked for from the working
  // directory.
  o->path = "./";
  o->doCheck = No;
  o->doRecover = No;
  o->nbsamples = 0;
  o->doPrintHelp = 0;
  o->refusedOption = false;
}

int getParam(int argcc, char** argvv, options* o) {
  static const std::vector<LongOption> longOptions = {{"help", no_argument, 'h'},
                                                      {"qvfile", required_argument, 'f'},
                                                      {"check", no_argument, 'c'},
                                                      {"recover", required_argument, 'r'},
                                                      {"out", required_argument, 'o'}};
  // refusedOption is assigned only once the parser returns, which would overwrite anything the
  // callback had stored in it. A refused number is therefore held here and merged in afterwards.
  bool badValue = false;
  o->refusedOption = !ParseCommandLine(argcc, argvv, "hcf:r:o:", longOptions, [o, &badValue](int c, const char* value, bool) {
    switch (c) {
      case 'h': o->doPrintHelp = 1; break;
      case 'c': o->doCheck = Yes; break;
      case 'f': if (value) o->quorvfile = value; break;
      case 'o': if (value) o->recname = value; break;
      case 'r':
        if (value) {
          o->doRecover = Yes;
          // The range starts at 1, so "-r 0" marks the command line as refused even though
          // doRecover is already Yes.
          if (!WholeNumberOption("--recover", value, 1, INT_MAX, &o->nbsamples)) badValue = true;
        }
        break;
    }
  });
  o->refusedOption = o->refusedOption || badValue;
  return 1;
}

void printHelp() {
  std::printf("Purpose: checking and recovering corrupted quorvane samples\n\n");
  std::printf("Basic usage:\n");
  std::printf("(1) Checking ./salvork -f aChain -c\n(a trace is produced utile sample n is ok, stop when check corrupted sample n)\n\n");
  std::printf("(2) Recovering ./salvork -f aChain -r n -o aChainBK\n(first uncorrupted n samples of aChain are copied in aChainBK)\n\n");
  std::printf("Option:\n");
  std::printf("-h or --help\t\t: Print this help\n");
  std::printf("-f or --qvfile aChain\t: Give a chain to check or recover\n");
  std::printf("-c or --check\t\t: Ask for checking the chain\n");
  std::printf("-r or --recover aNumber\t: Ask for recovering aNumber uncorrupted samples\n");
  std::printf("-o or --out aName\t: Output result in new quorvane chain aName\n");
  std::fflush(stdout);
}
