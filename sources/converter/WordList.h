#ifndef WORDLIST_H
#define WORDLIST_H

#include <string>
#include <vector>

// The decimal conversion used for numbers on the command line: optional white space, an
// optional sign and digits; whatever follows is ignored and a text without digits gives 0.
// Values beyond the range of int are held at its limits, so no input overflows.
int decimalValue(const std::string& text);

// True when `word` is a whole non-negative decimal number (digits only, an optional "+")
// that fits in an int; `value` then holds it. Counts read from files must pass this.
bool wholeCount(const std::string& word, int& value);

// Reads the words of a list file (order, rename and site lists), separated by blanks, tabs
// and line ends. The list ends at the end of the file or at a word that is literally "null".
// Returns false when the file cannot be opened.
bool readWordList(const std::string& fileName, std::vector<std::string>& words);

#endif
