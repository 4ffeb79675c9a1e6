#include "CommandLine.h"

#include <getopt.h>

#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

bool isShortOption(const char* shortOptions, int c) {
  return c > 0 && c != ':' && std::strchr(shortOptions, c) != nullptr;
}

}  // namespace

bool ParseCommandLine(int argc, char** argv, const char* shortOptions, const std::vector<LongOption>& longOptions,
                      const std::function<void(int letter, const char* value, bool longForm)>& apply) {
  std::vector<option> table;
  for (const LongOption& o : longOptions) table.push_back({o.name, o.hasArg, nullptr, 0});
  table.push_back({nullptr, 0, nullptr, 0});
  bool allTaken = true;
  optind = 1;
  for (;;) {
    int index = 0;
    const int c = getopt_long(argc, argv, shortOptions, table.data(), &index);
    if (c == -1) break;
    if (c == 0) {
      apply(longOptions[index].letter, optarg, true);
    } else if (c == '?') {
      allTaken = false;
    } else if (isShortOption(shortOptions, c)) {
      apply(c, optarg, false);
    } else {
      std::printf("?? getopt returned character code 0%o ??\n", static_cast<unsigned>(c));
    }
  }
  ReportLeftoverWords(argc, argv);
  return allTaken;
}

void ReportLeftoverWords(int argc, char** argv) {
  if (optind >= argc) return;
  std::printf("non-option ARGV-elements: ");
  std::fflush(stdout);
  while (optind < argc) std::cerr << "!" << argv[optind++] << "!\n";
}

int UsageStatus(bool helpAsked, bool optionsTaken, void (*printUsage)()) {
  if (!helpAsked && optionsTaken) return -1;
  printUsage();
  return helpAsked ? 0 : 1;
}
