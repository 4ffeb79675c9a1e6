#ifndef COMMAND_LINE_H
#define COMMAND_LINE_H

// The option parsing that the analysis programs share: getopt_long with long
// options recognised by name, "?? getopt returned character code 0%o ??" for a
// value that no option has, and the report of words left after the options
// ("non-option ARGV-elements: " on standard output, then "!word!" lines on
// standard error).

#include <functional>
#include <optional>
#include <string>
#include <vector>

// A long option and the short letter it stands for.
struct LongOption {
  const char* name;
  int hasArg;  // no_argument or required_argument
  int letter;
};

// Where the "!word!" lines of the words left after the options go: standard
// error for most programs, standard output for the ancestral-sequence program.
enum class LeftoverLines { OnStandardError, OnStandardOutput };

// Reads every option of argv, handing each one to `apply` with its letter, its
// value (null for an option without one) and whether it was given in long form.
// Returns false when getopt_long refused a word (an unknown option or a missing
// value; getopt_long has said which).
bool ParseCommandLine(int argc, char** argv, const char* shortOptions, const std::vector<LongOption>& longOptions,
                      const std::function<void(int letter, const char* value, bool longForm)>& apply,
                      LeftoverLines leftovers = LeftoverLines::OnStandardError);

// Reports the words from optind on as not taken.
void ReportLeftoverWords(int argc, char** argv, LeftoverLines lines = LeftoverLines::OnStandardError);

// What a program's main does first with its parsed options: with help asked
// the usage is printed and the run ends with status 0 (help wins over a
// refused option); with an option refused the usage is printed and the run
// ends with status 1. Returns that status, or -1 when the run goes on.
int UsageStatus(bool helpAsked, bool optionsTaken, void (*printUsage)());

// The value of a numeric option, read strictly: the whole text must be the
// number (no blank, no trailing word), or there is no value.
// A whole number: an optional sign and decimal digits, from lo to hi.
std::optional<long long> ParseWholeNumber(const char* text, long long lo, long long hi);
// A decimal number: an optional sign, digits with an optional point, an
// optional exponent ("2", "-1", "97.5", ".5", "1e-3"), from lo to hi. Words
// such as "nan" and "inf", and hexadecimal forms, are not numbers here.
std::optional<double> ParseDecimal(const char* text, double lo, double hi);

// The value of a whole-number option from lo to hi; any other text ends the run
// with "ERROR: <program>, the <what> must be a whole number from <lo> to <hi>
// (option <names>), got <text>".
int WholeNumberOption(const char* text, int lo, int hi, const std::string& program, const std::string& what,
                      const std::string& names);

// The same two readings for callers that keep the value in place: false, and
// *value left as it was, when the text is refused.
bool ParseWholeNumber(const char* text, int min, int max, int* value);
bool ParseDecimalNumber(const char* text, double min, double max, double* value);

// An option's whole-number value for programs that go on to report more than
// one refusal: a refused text is reported on standard error ("ERROR: invalid
// value for <option>: <text> (a whole number from <min> to <max> is
// expected)") and false returned.
bool WholeNumberOption(const char* option, const char* text, int min, int max, int* value);

#endif
