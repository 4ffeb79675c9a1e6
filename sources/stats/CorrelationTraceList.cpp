// The columns of a trace list file: a column count c, a row count N, c column
// names, then N rows of c numbers, all whitespace-separated tokens.

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Correlation.h"
#include "Fatal.h"

namespace {

class TraceListReader {
 public:
  explicit TraceListReader(const std::string& file) : file_(file), is_(file) {
    if (!is_) Fail();
  }
  std::string Token() {
    std::string word;
    if (!(is_ >> word)) Fail();
    return word;
  }
  long long Count(const char* what) {
    const std::string word = Token();
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(word.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || end == word.c_str()) Fail();
    if (v < 0) Fatal("ERROR while reading " + file_ + ": the " + what + " " + word + " is negative\n");
    return v;
  }
  double Number() {
    const std::string word = Token();
    char* end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    if (*end != '\0' || end == word.c_str()) Fail();
    return v;
  }
  [[noreturn]] void Fail() const { Fatal("ERROR while reading " + file_ + "\n"); }

 private:
  std::string file_;
  std::ifstream is_;
};

}  // namespace

void Correlation::getListParameters(const std::string& filename, int burn) {
  if (burn < 0) Fatal("ERROR: in Correlation::getListParameters, negative burn-in " + std::to_string(burn) + ", exit\n");
  chainName = filename;
  TraceListReader reader(filename);
  const long long columns = reader.Count("column count");
  if (columns < 1 || columns > INT_MAX)
    Fatal("ERROR while reading " + filename + ": the column count " + std::to_string(columns) +
          " is out of range (1 to " + std::to_string(INT_MAX) + ")\n");
  const long long rows = reader.Count("row count");

  nbdefaultparam = static_cast<int>(columns);
  // The names are read before the columns are made, so that a file announcing
  // more columns than it holds allocates nothing for them.
  std::vector<std::string> names;
  for (long long j = 0; j < columns; j++) names.push_back(reader.Token());
  init(0, 0, 0, 0);
  parameterName = names;

  burnin = burn;
  nbsample = rows - burnin;
  if (nbsample == 0) Fatal(filename + ": ERROR: in Correlation::createParameterBuffer, chain size is 0, exit\n");
  if (nbsample < 0)
    Fatal(filename + ": ERROR: in Correlation::getQuorvaneParameters, chain size is 0, exit\nERROR while reading " +
          filename + "\n");
  createParameterBuffer();
  for (long long i = 0; i < rows; i++)
    for (int j = 0; j < nbparameter; j++) {
      const double v = reader.Number();
      if (i >= burnin) appendColumnValue(j, v);
    }
}
