#ifndef LAUNCHER_OPTIONS_H
#define LAUNCHER_OPTIONS_H

// The launcher's option record and its command-line parser.

#include <ostream>
#include <string>

// Directory of the suite's programs, fixed when the launcher is built (ends in "/").
extern const char* const kProgramDirectory;

// Unset text fields hold the word "null"; switches are 0 (No) or 1 (Yes).
struct options {
  std::string qvname = "null";
  std::string data = "null";
  int doPrintHelp = 0;
  std::string model = "catbp";
  int nbcat = 50;
  int nbratecat = 4;
  int chainsize = 10000;
  int hastopo = 0;
  std::string topofile = "null";
  int doqsub = 0;
  int doforce = 0;
  int doclean = 0;
  std::string cleanname = "null";
  int saveeach = 10;
  int doverbose = 0;
  int remove = 0;
  std::string qvpath;
  std::string exppath = "null";
  std::string stop = "null";
  std::string empirical = "null";
  int doEmpirical = 0;
  int nboptions = 0;
  // First numeric option whose argument is not a usable number ("" when all are);
  // reported only when a chain is created, the one use of these numbers.
  std::string numberError;
  // An unknown option or a missing option argument was met (the parser said which).
  int badOption = 0;
};

extern options opt;

void initopt();
int getParam(int argc, char** argv, options& o);
void printHelp(std::ostream& os);
void printopt();

#endif
