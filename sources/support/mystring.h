#ifndef MYSTRING_H
#define MYSTRING_H

#include <string>

// Separator characters shared by the text streams: `_empty` in a stream's
// pending-separator slot means that nothing is owed before the next value.
const char _tab = '\t';
const char _line = '\n';
const char _empty = 'o';

// The ten decimal digits, without terminator; the number tests scan against it.
const char digit[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};

const int nil = 0;

// s with every occurrence of c replaced by the string by.
std::string StringReplace(char c, std::string by, std::string s);

// 1 when s holds only blanks, tabulators and newlines (or nothing).
int EmptyLine(std::string s);

// input with every occurrence of c removed.
std::string Filter(std::string input, char c);

// 1 for an optional single sign followed by at least one decimal digit and
// nothing else.
int IsInt(std::string s);

// 1 when every character is a digit or one of . - + e; order and counts are
// not checked, so the init-state reader's keywords (which never consist only
// of those characters) are told apart from numbers.
int IsFloat(std::string s);

// The C library's atoi and atof conversions.
int Int(std::string s);
double Double(std::string s);

int IsDigit(char c);

#endif
