/*
 * Takes words one at a time from the stream and converts each one in full or ends the program. The
 * public reads all go through NextWord, the one place that extracts from the stream, so callers
 * must ask for items in file order. ReadRealWithin builds on ReadReal and adds the range test.
 */
#include "LogoInputReader.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "Fatal.h"

LogoInputReader::LogoInputReader(const std::string& path) : path(path), in(path) {
  if (!in) Fatal("ERROR: cannot open input file " + path + "\n");
  struct stat info {};
  // On some systems a directory opens like a file and fails only when read, so it is refused here
  // with its own message.
  if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    Fatal("ERROR: cannot open input file " + path + ": it is a directory\n");
  }
}

std::string LogoInputReader::NextWord(const std::string& what) {
  std::string word;
  if (in >> word) return word;
  if (in.bad()) Fatal("ERROR: cannot read input file " + path + "\n");
  Fatal("ERROR: " + path + ": the file ends before " + what + " (truncated)\n");
}

void LogoInputReader::Refuse(const std::string& what, const std::string& word,
                             const std::string& why) const {
  Fatal("ERROR: " + path + ": " + what + " \"" + word + "\" " + why + "\n");
}

int LogoInputReader::ReadCount(const std::string& what) {
  const std::string word = NextWord(what);
  const char* begin = word.c_str();
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success.
  errno = 0;
  const long value = std::strtol(begin, &end, 10);
  // Leftover characters refuse the word: "3.5" stops at the point.
  if (end == begin || *end != '\0') Refuse(what, word, "is not a whole number");
  if (value < 0) Refuse(what, word, "is negative");
  if (errno == ERANGE || value > INT_MAX) Refuse(what, word, "is too large");
  return static_cast<int>(value);
}

double LogoInputReader::ReadReal(const std::string& what) {
  const std::string word = NextWord(what);
  const char* begin = word.c_str();
  char* end = nullptr;
  const double value = std::strtod(begin, &end);
  if (end == begin || *end != '\0') Refuse(what, word, "is not a number");
  // strtod accepts "inf" and "nan" and turns 1e999 into infinity; this test stops all three.
  if (!std::isfinite(value)) Refuse(what, word, "is not a finite number");
  return value;
}

double LogoInputReader::ReadRealWithin(const std::string& what, double low, double high) {
  const double rounding = 1e-6;
  const double value = ReadReal(what);
  // With high at 1, 1.0000005 passes and 1.00001 is refused.
  if (value < low - rounding || value > high + rounding) {
    std::ostringstream range;
    range << value << " is outside " << low << " to " << high;
    Fatal("ERROR: " + path + ": " + what + " " + range.str() + "\n");
  }
  return value;
}

std::string LogoInputReader::ReadWord(const std::string& what) { return NextWord(what); }
