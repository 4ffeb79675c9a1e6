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
