/*
 * Turns text into numbers and word lists. decimalValue accepts loose input and clamps it, while
 * wholeCount rejects what is not entirely a count and then leaves value untouched.
 */
#include "WordList.h"

#include <cctype>
#include <climits>
#include <fstream>

int decimalValue(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
  long long value = 0;
  // INT_MIN is widened before the sign change, because its positive counterpart does not fit in an
  // int.
  const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
    value = value * 10 + (text[at] - '0');
    if (value > limit) value = limit;  // saturate; further digits cannot bring it back
  }
  return static_cast<int>(negative ? -value : value);
}

bool wholeCount(const std::string& word, int& value) {
  std::size_t at = (!word.empty() && word[0] == '+') ? 1 : 0;
  if (at == word.size()) return false;
  long long total = 0;
  for (; at < word.size(); ++at) {
    if (!std::isdigit(static_cast<unsigned char>(word[at]))) return false;
    total = total * 10 + (word[at] - '0');
    // Checking after each digit keeps total far below the range of long long, however long the
    // word.
    if (total > INT_MAX) return false;
  }
  value = static_cast<int>(total);
  return true;
}

bool readWordList(const std::string& fileName, std::vector<std::string>& words) {
  std::ifstream in(fileName);
  if (!in) return false;
  words.clear();
  std::string word;
  while (in >> word && word != "null") words.push_back(word);
  return true;
}
