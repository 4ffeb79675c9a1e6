/*
 * Moves the settings enumerations in and out of streams in two forms. Binary records carry the
 * number, cast to int on writing and cast back on reading; text dumps carry a word looked up by
 * value. The way back from a word to a value exists for InitMode alone and uses a table of its
 * own.
 */
#include "QuorvStream.h"

namespace {

// The words of the text dumps; the empty string for a value without a word.
std::string SwitchWord(Switch s) {
  switch (s) {
    case No: return "No";
    case Yes: return "Yes";
  }
  return "";
}

// The words stand in the order of the enumerator values, which index them, so a new word must go
// at its value's position. Exponential, value 5, is past the end and gives the empty string.
std::string PriorWord(Prior p) {
  static const char* const words[] = {"Flat", "PowerLaw", "GammaInv", "Dirichlet", "MultiGamma"};
  int k = static_cast<int>(p);
  return (k >= 0 && k < 5) ? words[k] : "";
}

// Indexed by value in the same way, from Random at 0 to Fixed at 8; Error and the values after it
// have no word.
std::string InitModeWord(InitMode m) {
  static const char* const words[] = {"Random", "Uniform", "Empirical", "Poisson", "JTT",
                                      "mtREV",  "WAG",     "dayhoff",   "Fixed"};
  int k = static_cast<int>(m);
  return (k >= 0 && k < 9) ? words[k] : "";
}

// An empty word is held back because even an empty insertion could use up the separator that the
// stream has pending.
otstream& WriteWord(otstream& os, const std::string& word) {
  if (!word.empty()) os << word;
  return os;
}

std::ostream& WriteWord(std::ostream& os, const std::string& word) {
  return os << word;
}

// Reads through an int because extracting into e itself would select the enumeration's own
// operator, which calls this function again.
template <typename E>
icstream& ReadEnum(icstream& is, E& e) {
  int value;
  is >> value;
  e = static_cast<E>(value);
  return is;
}

}  // namespace

// The cast to int is what ends the call: without it each of these operators would select itself.
ocstream& operator<<(ocstream& os, InitMode m) { return os << static_cast<int>(m); }
ocstream& operator<<(ocstream& os, Switch s) { return os << static_cast<int>(s); }
ocstream& operator<<(ocstream& os, Prior p) { return os << static_cast<int>(p); }
ocstream& operator<<(ocstream& os, MoveType m) { return os << static_cast<int>(m); }
ocstream& operator<<(ocstream& os, ModelSwitchMode m) { return os << static_cast<int>(m); }

icstream& operator>>(icstream& is, InitMode& m) { return ReadEnum(is, m); }
icstream& operator>>(icstream& is, Switch& s) { return ReadEnum(is, s); }
icstream& operator>>(icstream& is, Prior& p) { return ReadEnum(is, p); }
icstream& operator>>(icstream& is, MoveType& m) { return ReadEnum(is, m); }
icstream& operator>>(icstream& is, ModelSwitchMode& m) { return ReadEnum(is, m); }

otstream& operator<<(otstream& os, Switch s) { return WriteWord(os, SwitchWord(s)); }
otstream& operator<<(otstream& os, Prior p) { return WriteWord(os, PriorWord(p)); }
otstream& operator<<(otstream& os, InitMode m) { return WriteWord(os, InitModeWord(m)); }

std::ostream& operator<<(std::ostream& os, Switch s) { return WriteWord(os, SwitchWord(s)); }
std::ostream& operator<<(std::ostream& os, Prior p) { return WriteWord(os, PriorWord(p)); }
std::ostream& operator<<(std::ostream& os, InitMode m) { return WriteWord(os, InitModeWord(m)); }

// Compares whole words, so "JTT" gives JTT while "jtt" and the empty string give Error.
InitMode ReadMode(std::string word) {
  static const struct {
    const char* word;
    InitMode mode;
  } table[] = {{"Uniform", Uniform}, {"Random", Random}, {"Empirical", Empirical},
               {"Fixed", Fixed},     {"Poisson", Poisson}, {"JTT", JTT},
               {"WAG", WAG},         {"mtREV", mtREV}};
  for (const auto& entry : table) {
    if (word == entry.word) return entry.mode;
  }
  return Error;
}
