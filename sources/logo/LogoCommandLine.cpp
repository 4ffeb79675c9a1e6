/*
 * Sorts out what the command-line words ask for before a program acts on them, and reads the
 * number at the start of a word, so that "2x" gives 2.
 */
#include "LogoCommandLine.h"

#include <cctype>

int LeadingStyleNumber(const std::string& word) {
  int value = 0;
  int digits = 0;
  for (char c : word) {
    if (!std::isdigit(static_cast<unsigned char>(c))) break;
    // Styles have one digit; long digit runs are cut off before they can overflow.
    if (++digits > 6) return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Two passes let a help word win even when an unknown option stands before it.
LogoRequest ReadLogoRequest(int argc, char** argv, std::string& word) {
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    if (arg == "-h" || arg == "--help") return LogoRequest::Help;
  }
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    // A lone "-" counts as an ordinary word.
    if (arg.size() > 1 && arg[0] == '-') {
      word = arg;
      return LogoRequest::UnknownOption;
    }
  }
  return LogoRequest::Run;
}
