#ifndef TESTS_COMMON_TEXT_LINES_H
#define TESTS_COMMON_TEXT_LINES_H

// A program's output or a written file cut into its lines, for tests that
// check them one by one.

#include <sstream>
#include <string>
#include <vector>

// The lines of `text` without their line ends (a last line without one is kept).
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

#endif
