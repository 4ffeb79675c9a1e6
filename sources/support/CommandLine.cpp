#include "CommandLine.h"

#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cctype>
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

bool ParseWholeNumber(const char* text, int min, int max, int* value) {
  if (text == nullptr || *text == '\0' || std::isspace(static_cast<unsigned char>(*text))) return false;
  errno = 0;
  char* end = nullptr;
  const long long read = std::strtoll(text, &end, 10);
  if (*end != '\0' || errno == ERANGE || read < min || read > max) return false;
  *value = static_cast<int>(read);
  return true;
}

bool ParseDecimalNumber(const char* text, double min, double max, double* value) {
  if (text == nullptr || *text == '\0' || std::isspace(static_cast<unsigned char>(*text))) return false;
  // strtod would also take hexadecimal forms, "inf" and "nan"
  if (std::strpbrk(text, "xXiInN") != nullptr) return false;
  errno = 0;
  char* end = nullptr;
  const double read = std::strtod(text, &end);
  if (*end != '\0' || errno == ERANGE || !std::isfinite(read) || read < min || read > max) return false;
  *value = read;
  return true;
}

bool WholeNumberOption(const char* option, const char* text, int min, int max, int* value) {
  if (ParseWholeNumber(text, min, max, value)) return true;
  std::cerr << "ERROR: invalid value for " << option << ": " << (text ? text : "") << " (a whole number from " << min
            << " to " << max << " is expected)\n";
  return false;
}
