#include "SalvorkOptions.h"

#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

options opt;

namespace {
bool badOption = false;
}

void initOPT(options* o) {
  o->quorvfile = "null";
  o->recname = "null";
  o->path = "./";
  o->doCheck = No;
  o->doRecover = No;
  o->nbsamples = 0;
  o->doPrintHelp = 0;
}

bool hadBadOption() { return badOption; }

int getParam(int argcc, char** argvv, options* o) {
  static const struct option longOptions[] = {{"help", no_argument, nullptr, 0},
                                              {"qvfile", required_argument, nullptr, 0},
                                              {"check", no_argument, nullptr, 0},
                                              {"recover", required_argument, nullptr, 0},
                                              {"out", required_argument, nullptr, 0},
                                              {nullptr, 0, nullptr, 0}};
  badOption = false;
  optind = 1;
  for (;;) {
    int index = 0;
    int c = getopt_long(argcc, argvv, "hcf:r:o:", longOptions, &index);
    if (c == -1) break;
    if (c == 0) {
      // A long option: the same as its short form.
      static const char shortForm[] = {'h', 'f', 'c', 'r', 'o'};
      c = shortForm[index];
    }
    switch (c) {
      case 'h': o->doPrintHelp = 1; break;
      case 'c': o->doCheck = Yes; break;
      case 'f': if (optarg) o->quorvfile = optarg; break;
      case 'o': if (optarg) o->recname = optarg; break;
      case 'r':
        if (optarg) {
          o->doRecover = Yes;
          o->nbsamples = std::atoi(optarg);
        }
        break;
      case '?': badOption = true; break;  // getopt_long has said what was wrong
      default: std::printf("?? getopt returned character code 0%o ??\n", static_cast<unsigned>(c));
    }
  }
  if (optind < argcc) {
    std::printf("non-option ARGV-elements: ");
    std::fflush(stdout);
    while (optind < argcc) std::cerr << "!" << argvv[optind++] << "!\n";
  }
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
