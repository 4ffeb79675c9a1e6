#ifndef COMMAND_LINE_H
#define COMMAND_LINE_H

// The option parsing that the analysis programs share: getopt_long with long
// options recognised by name, "?? getopt returned character code 0%o ??" for a
// value that no option has, and the report of words left after the options
// ("non-option ARGV-elements: " on standard output, then "!word!" lines on
// standard error).

#include <functional>
#include <vector>

// A long option and the short letter it stands for.
struct LongOption {
  const char* name;
  int hasArg;  // no_argument or required_argument
  int letter;
};

// Reads every option of argv, handing each one to `apply` with its letter, its
// value (null for an option without one) and whether it was given in long form.
// Returns false when getopt_long refused a word (an unknown option or a missing
// value; getopt_long has said which).
bool ParseCommandLine(int argc, char** argv, const char* shortOptions, const std::vector<LongOption>& longOptions,
                      const std::function<void(int letter, const char* value, bool longForm)>& apply);

// Reports the words from optind on as not taken.
void ReportLeftoverWords(int argc, char** argv);

// What a program's main does first with its parsed options: with help asked
// the usage is printed and the run ends with status 0 (help wins over a
// refused option); with an option refused the usage is printed and the run
// ends with status 1. Returns that status, or -1 when the run goes on.
int UsageStatus(bool helpAsked, bool optionsTaken, void (*printUsage)());

// Strict number parsing for option values: the whole text must be the number
// ("5abc", "" and "1e3" are not whole numbers) and lie in [min, max]. Returns
// false otherwise, leaving *value as it was.
bool ParseWholeNumber(const char* text, int min, int max, int* value);
// The same for a decimal number (digits, an optional point and exponent).
bool ParseDecimalNumber(const char* text, double min, double max, double* value);

// An option's whole-number value; a refused text is reported on standard
// error ("ERROR: invalid value for <option>: <text> (a whole number from <min>
// to <max> is expected)") and false returned.
bool WholeNumberOption(const char* option, const char* text, int min, int max, int* value);

#endif
