#include "mystring.h"

#include <cstdlib>

std::string StringReplace(char c, std::string by, std::string s) {
  std::string result;
  result.reserve(s.size());
  for (char x : s) {
    if (x == c) {
      result += by;
    } else {
      result += x;
    }
  }
  return result;
}

int EmptyLine(std::string s) {
  for (char x : s) {
    if (x != ' ' && x != '\t' && x != '\n') return 0;
  }
  return 1;
}

std::string Filter(std::string input, char c) {
  std::string result;
  result.reserve(input.size());
  for (char x : input) {
    if (x != c) result += x;
  }
  return result;
}

int IsDigit(char c) {
  for (char d : digit) {
    if (c == d) return 1;
  }
  return 0;
}

int IsInt(std::string s) {
  std::size_t start = 0;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) start = 1;
  if (s.size() <= start) return 0;
  for (std::size_t k = start; k < s.size(); k++) {
    if (!IsDigit(s[k])) return 0;
  }
  return 1;
}

int IsFloat(std::string s) {
  for (char x : s) {
    if (!IsDigit(x) && x != '.' && x != '-' && x != '+' && x != 'e') return 0;
  }
  return 1;
}

int Int(std::string s) { return std::atoi(s.c_str()); }

double Double(std::string s) { return std::atof(s.c_str()); }
