#ifndef LOGO_COMMAND_LINE_H
#define LOGO_COMMAND_LINE_H

#include <string>

// The logo style given on the command line: the number its leading decimal digits form,
// or 0 when it does not start with a digit (or has too many to be a style).
int LeadingStyleNumber(const std::string& word);

// What the words after the program's name ask for: the help (a word "-h" or "--help"),
// an unknown option (any other word beginning with "-", held in `word`), or a run.
enum class LogoRequest { Run, Help, UnknownOption };
LogoRequest ReadLogoRequest(int argc, char** argv, std::string& word);

#endif
