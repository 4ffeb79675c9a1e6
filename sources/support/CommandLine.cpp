/*
 * Parses command lines through getopt_long and converts option text to bounded numbers. The two
 * optional-returning parsers check the whole spelling before converting, and the other number
 * functions wrap them, differing in how they report failure: a bool, a message or a fatal stop.
 * ParseCommandLine hands each recognised option to the caller's callback, then reports leftover
 * words from the position getopt keeps in the global optind. Its result is meant for UsageStatus,
 * which turns it into an exit status.
 */
#include "CommandLine.h"

#include <getopt.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "Fatal.h"

namespace {

// The c > 0 test matters because strchr also finds the terminating zero; the colon is excluded
// because it marks an argument in the option string and is not a letter.
bool isShortOption(const char* shortOptions, int c) {
  return c > 0 && c != ':' && std::strchr(shortOptions, c) != nullptr;
}

// The cast is needed because isdigit is undefined for negative values, which a plain char may
// hold.
bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Moves p past a run of decimal digits; returns how many there were.
std::size_t skipDigits(const char*& p) {
  const char* start = p;
  while (isDigit(*p)) p++;
  return static_cast<std::size_t>(p - start);
}

}  // namespace

std::optional<long long> ParseWholeNumber(const char* text, long long lo, long long hi) {
  if (text == nullptr) return std::nullopt;
  const char* p = text;
  if (*p == '+' || *p == '-') p++;
  // The spelling is checked by hand because strtoll would accept leading blanks and stop quietly
  // at trailing text: " 5", "12x" and a lone "-" are all refused here.
  if (skipDigits(p) == 0 || *p != '\0') return std::nullopt;
  errno = 0;
  const long long value = std::strtoll(text, nullptr, 10);
  // On overflow strtoll returns the nearest limit, which could pass the range test when hi is that
  // limit, so errno is cleared before the call and tested after it.
  if (errno == ERANGE || value < lo || value > hi) return std::nullopt;
  return value;
}

std::optional<double> ParseDecimal(const char* text, double lo, double hi) {
  if (text == nullptr) return std::nullopt;
  const char* p = text;
  if (*p == '+' || *p == '-') p++;
  std::size_t digits = skipDigits(p);
  if (*p == '.') {
    p++;
    digits += skipDigits(p);
  }
  // Digits count on either side of the point, so "5." and ".5" pass while "." does not. This
  // grammar also keeps out the "inf", "nan" and hexadecimal forms that strtod accepts.
  if (digits == 0) return std::nullopt;
  if (*p == 'e' || *p == 'E') {
    p++;
    if (*p == '+' || *p == '-') p++;
    if (skipDigits(p) == 0) return std::nullopt;
  }
  if (*p != '\0') return std::nullopt;
  const double value = std::strtod(text, nullptr);
  // "1e999" is well spelled but converts to infinity, so finiteness is tested as well as the
  // range.
  if (!std::isfinite(value) || value < lo || value > hi) return std::nullopt;
  return value;
}

int WholeNumberOption(const char* text, int lo, int hi, const std::string& program, const std::string& what,
                      const std::string& names) {
  const std::optional<long long> value = ParseWholeNumber(text, lo, hi);
  if (!value)
    Fatal("ERROR: " + program + ", the " + what + " must be a whole number from " + std::to_string(lo) + " to " +
          std::to_string(hi) + " (option " + names + "), got " + (text ? text : "") + "\n");
  return static_cast<int>(*value);
}

bool ParseCommandLine(int argc, char** argv, const char* shortOptions, const std::vector<LongOption>& longOptions,
                      const std::function<void(int letter, const char* value, bool longForm)>& apply,
                      LeftoverLines leftovers) {
  std::vector<option> table;
  // Every entry has a null flag and value 0, so getopt_long returns 0 for any long option and
  // index tells which. The table must keep the order of longOptions for that index to fit both.
  for (const LongOption& o : longOptions) table.push_back({o.name, o.hasArg, nullptr, 0});
  table.push_back({nullptr, 0, nullptr, 0});
  bool allTaken = true;
  // getopt keeps its position in this global, so it is set back to the first argument for each
  // parse.
  optind = 1;
  for (;;) {
    int index = 0;
    const int c = getopt_long(argc, argv, shortOptions, table.data(), &index);
    if (c == -1) break;
    if (c == 0) {
      apply(longOptions[index].letter, optarg, true);
    } else if (c == '?') {
      // A refused option is only remembered; the loop goes on, and later valid options still reach
      // apply.
      allTaken = false;
    } else if (isShortOption(shortOptions, c)) {
      apply(c, optarg, false);
    } else {
      std::printf("?? getopt returned character code 0%o ??\n", static_cast<unsigned>(c));
    }
  }
  ReportLeftoverWords(argc, argv, leftovers);
  return allTaken;
}

void ReportLeftoverWords(int argc, char** argv, LeftoverLines lines) {
  if (optind >= argc) return;
  std::printf("non-option ARGV-elements: ");
  if (lines == LeftoverLines::OnStandardOutput) {
    while (optind < argc) std::printf("!%s!\n", argv[optind++]);
    return;
  }
  // The heading is on buffered standard output and the words go to standard error, so it is
  // flushed first to appear ahead of them.
  std::fflush(stdout);
  while (optind < argc) std::cerr << "!" << argv[optind++] << "!\n";
}

// Returns -1 when the program should carry on. A request for help gives 0 even if another option
// was refused; a refusal alone gives 1.
int UsageStatus(bool helpAsked, bool optionsTaken, void (*printUsage)()) {
  if (!helpAsked && optionsTaken) return -1;
  printUsage();
  return helpAsked ? 0 : 1;
}

bool ParseWholeNumber(const char* text, int min, int max, int* value) {
  const std::optional<long long> read = ParseWholeNumber(text, static_cast<long long>(min), static_cast<long long>(max));
  // The target is written only on success, so a default stored there beforehand survives a bad
  // value.
  if (read) *value = static_cast<int>(*read);
  return read.has_value();
}

bool ParseDecimalNumber(const char* text, double min, double max, double* value) {
  const std::optional<double> read = ParseDecimal(text, min, max);
  if (read) *value = *read;
  return read.has_value();
}

bool WholeNumberOption(const char* option, const char* text, int min, int max, int* value) {
  if (ParseWholeNumber(text, min, max, value)) return true;
  std::cerr << "ERROR: invalid value for " << option << ": " << (text ? text : "") << " (a whole number from " << min
            << " to " << max << " is expected)\n";
  return false;
}
