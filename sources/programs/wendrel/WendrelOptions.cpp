#include "WendrelOptions.h"

#include <getopt.h>

#include <cstdio>
#include <cstring>
#include <iostream>

options opt;

void initopt(options* o) {
  o->chainName = "null";
  o->path = "./";
  o->help = 0;
  o->burnin = 0;
  o->nbbp = 0;
  o->treelist = 0;
  o->burninText = "0";
}

namespace {

void SetOption(options* o, const char* name, const char* argument) {
  if (std::strcmp(name, "chain") == 0) {
    if (argument) o->chainName = argument;
  } else if (std::strcmp(name, "path") == 0) {
    if (argument) o->path = argument;
  } else if (std::strcmp(name, "burnin") == 0) {
    if (argument) o->burninText = argument;
  } else if (std::strcmp(name, "trees") == 0) {
    o->treelist = 1;
  } else if (std::strcmp(name, "nbbp") == 0) {
    o->nbbp = 1;
  } else if (std::strcmp(name, "help") == 0) {
    o->help = 1;
  }
}

}  // namespace

int getParam(int argc, char** argv, options* o) {
  static struct option longOptions[] = {
      {"chain", required_argument, nullptr, 0}, {"path", required_argument, nullptr, 0},
      {"burnin", required_argument, nullptr, 0}, {"trees", no_argument, nullptr, 0},
      {"nbbp", no_argument, nullptr, 0},         {"help", no_argument, nullptr, 0},
      {nullptr, 0, nullptr, 0}};
  while (true) {
    int index = 0;
    const int c = getopt_long(argc, argv, "hf:x:b:tn", longOptions, &index);
    if (c == -1) break;
    switch (c) {
      case 0: SetOption(o, longOptions[index].name, optarg); break;
      case 'f': SetOption(o, "chain", optarg); break;
      case 'x': SetOption(o, "path", optarg); break;
      case 'b': SetOption(o, "burnin", optarg); break;
      case 't': SetOption(o, "trees", nullptr); break;
      case 'n': SetOption(o, "nbbp", nullptr); break;
      case 'h': SetOption(o, "help", nullptr); break;
      case '?': break;  // getopt_long has said what it did not know
      default: std::printf("?? getopt returned character code 0%o ??\n", c);
    }
  }
  if (optind < argc) {
    std::printf("non-option ARGV-elements: ");
    std::fflush(stdout);
    while (optind < argc) std::cerr << "!" << argv[optind++] << "!\n";
  }
  return 1;
}

void printHelp() {
  std::cout << "au secour ;o)\n"
            << "--help -h\n"
            << "--chain -f\n"
            << "--path -x\n"
            << "--burnin -b\n"
            << "--trees -t\n";
}
