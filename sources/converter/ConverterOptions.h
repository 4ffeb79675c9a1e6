#ifndef CONVERTEROPTIONS_H
#define CONVERTEROPTIONS_H

#include <ostream>
#include <string>
#include <vector>

// What the command line asks of a run. Text fields hold "null" while not given (the three
// file names start empty); switches are 0 or 1.
struct options {
  int doPrintHelp;
  int hasFilename;
  std::string filename;
  int removeGAP;
  int percentGAPsite;
  int removeConst;
  int percentGAPinConst;
  int hasOutput;
  std::string outputname;
  std::string outFormat;  // "Nexus", "Fasta" or "Phylip"
  int doBegin;
  int doEnd;
  int siteBegin;  // first site written, counted from 0
  int siteEnd;    // first site no longer written (only meaningful with doEnd)
  std::string doFormat;  // input format: "Nexus", "Phylip" or "Fasta"
  int hasFormat;
  int doParseSpName;
  std::vector<int> spField;  // Fasta header fields kept in names, numbered from 1
  int nbSpField;
  int removeIllegalChar;
  int doVerbose;
  int speach;   // keep every speach-th sequence
  int spstart;  // first sequence kept, counted from 0
  std::string rmaa;  // states deciding the removal by states
  std::string rmsp;  // sequence whose states decide
  int doRM;
  int rmMode;  // 1 "yes", 0 "no", -1 not given
  int doRY;
  int doRename;
  std::string renameFile;
  int doSites;
  std::string sitesFile;
  int doPermut;
  std::string permutFile;
  std::string Alphabet;  // "dna" or "protein", written into the Nexus header
};

extern options opt;

void initOPT();
// Parses the command line into `opt`; a refused format or --rm value ends the run.
void getParam(int argc, char** argv);
void printHelp(std::ostream& os);
// Turns a field expression such as "2-3" into opt.spField; returns its length.
int parseSpNameField(const std::string& expression);

#endif
