/*
 * Fills the options record in two steps: the parser reports an option by its letter, then getParam
 * turns that letter into a long name, which SetOption matches to a field. initopt must run first,
 * since an option that is absent leaves its field untouched. The burn-in stays as text here and
 * the caller converts it later.
 */
#include "WendrelOptions.h"

#include <getopt.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <vector>

#include "CommandLine.h"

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
  static const std::vector<LongOption> longOptions = {
      {"chain", required_argument, 'f'}, {"path", required_argument, 'x'}, {"burnin", required_argument, 'b'},
      {"trees", no_argument, 't'},       {"nbbp", no_argument, 'n'},       {"help", no_argument, 'h'}};
  static const char* const names[] = {"chain", "path", "burnin", "trees", "nbbp", "help"};
  // Parallel to names: the position of a letter here is the index of its long name, so 't' at
  // position 3 gives "trees". A letter missing here would make strchr return null and the
  // subtraction meaningless, so a new option goes into both arrays at the same position.
  const char letters[] = "fxbtnh";
  const bool taken = ParseCommandLine(argc, argv, "hf:x:b:tn", longOptions, [o, &letters](int letter, const char* value, bool) {
    SetOption(o, names[std::strchr(letters, letter) - letters], value);
  });
  return taken ? 1 : 0;
}

void printHelp() {
  std::cout << "au secour ;o)\n"
            << "--help -h\n"
            << "--chain -f\n"
            << "--path -x\n"
            << "--burnin -b\n"
            << "--trees -t\n";
}
