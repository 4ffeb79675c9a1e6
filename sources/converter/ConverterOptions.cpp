/*
 * Turns the command line into the shared record opt. initOPT has to run before getParam, because
 * getParam only changes the fields whose options appear and some defaults are not zero. getParam
 * takes options one at a time from getopt_long and hands each to applyOption, which stores the
 * value or passes it to a small checker. Options are applied in command line order, so a repeated
 * one normally replaces the earlier value. A refused value ends the run through stopWith.
 */
#include "ConverterOptions.h"

#include <getopt.h>

#include <cstdio>
#include <iostream>

#include "ConverterStop.h"
#include "WordList.h"

options opt;

void initOPT() {
  // Value-initialises the whole record first, so a field added later without a line below starts
  // at zero or empty.
  opt = options();
  opt.doPrintHelp = 0;
  opt.hasFilename = 0;
  opt.filename = "";
  opt.removeGAP = 0;
  // Together with removeGAP = 0 this leaves gaps alone; -g sets both the switch and the
  // percentage.
  opt.percentGAPsite = 100;
  opt.removeConst = 0;
  opt.percentGAPinConst = 0;
  opt.hasOutput = 0;
  opt.outputname = "";
  opt.outFormat = "null";
  opt.doBegin = 0;
  opt.doEnd = 0;
  opt.siteBegin = 0;
  opt.siteEnd = 0;
  opt.doFormat = "null";
  opt.hasFormat = 0;
  opt.doParseSpName = 0;
  opt.spField.clear();
  opt.nbSpField = 0;
  opt.removeIllegalChar = 0;
  opt.doVerbose = 0;
  // Step 1 from start 0 keeps every sequence, so subsampling needs no switch of its own.
  opt.speach = 1;
  opt.spstart = 0;
  opt.rmaa = "null";
  opt.rmsp = "null";
  opt.doRM = 0;
  // -1 stands for "not given" and has to stay distinct from 0, which is the answer "no".
  opt.rmMode = -1;
  opt.doRY = 0;
  opt.doRename = 0;
  opt.renameFile = "null";
  opt.doSites = 0;
  opt.sitesFile = "null";
  opt.doPermut = 0;
  opt.permutFile = "";
  opt.Alphabet = "null";
}

// Cuts the expression at each dash and converts every piece, so the list is one longer than the
// number of dashes. With "2-3" the first dash is at 1, giving "2"; start becomes 2, no further
// dash is found, and the rest, "3", is the last entry, so 2 is returned. The old list is cleared
// first, so a second -n replaces the first instead of extending it.
int parseSpNameField(const std::string& expression) {
  opt.spField.clear();
  std::size_t start = 0;
  for (;;) {
    std::size_t dash = expression.find('-', start);
    // When no dash is left, dash is npos and the length is huge; substr clips it to the end of the
    // text.
    opt.spField.push_back(decimalValue(expression.substr(start, dash - start)));
    if (dash == std::string::npos) break;
    start = dash + 1;
  }
  return static_cast<int>(opt.spField.size());
}

// The match is exact, case included: "fasta" is refused. Input and output formats share this one
// list.
static bool isInputFormat(const std::string& value) {
  return value == "Nexus" || value == "Phylip" || value == "Fasta";
}

// The order of the arguments matters: "-F Fasta -F foo" keeps Fasta, while "-F foo -F Fasta" stops
// at foo. A later valid value still replaces an earlier one.
static void setInputFormat(const std::string& value) {
  if (isInputFormat(value)) {
    opt.doFormat = value;
    opt.hasFormat = 1;
  } else if (!opt.hasFormat) {
    // Once a valid format is known, a later bad value is ignored.
    stopWith("ERROR: unkown format: " + value + ". Available format are Nexus, Phylip and Fasta\n");
  }
}

// Stricter than the input side: a bad value ends the run even when a valid one came before it.
static void setOutputFormat(const std::string& value) {
  if (!isInputFormat(value))
    stopWith("ERROR: unkown format: " + value + ". Available output format are Nexus and Fasta\n");
  opt.outFormat = value;
}

// Needs one of the two exact words; anything else ends the run, so rmMode is 0 or 1 whenever this
// returns.
static void setRemovalMode(const std::string& value) {
  opt.doRM = 1;
  if (value == "yes") opt.rmMode = 1;
  else if (value == "no") opt.rmMode = 0;
  else stopWith("ERROR: --rm requires argument 'yes' or 'no'\n");
}

// Both spellings of an option arrive here as the same letter, with an empty value for a switch.
// Options that carry a value also set their do or has flag, which tells "given" apart from a
// default.
static void applyOption(int code, const std::string& value) {
  switch (code) {
    case 'h': opt.doPrintHelp = 1; break;
    case 'f': opt.filename = value; opt.hasFilename = 1; break;
    case 'F': setInputFormat(value); break;
    case 'o': opt.outputname = value; opt.hasOutput = 1; break;
    case 'O': setOutputFormat(value); break;
    // Another value is passed over without a message, and Alphabet keeps what it held.
    case 'A': if (value == "dna" || value == "protein") opt.Alphabet = value; break;
    case 'g': opt.removeGAP = 1; opt.percentGAPsite = decimalValue(value); break;
    case 'c': opt.removeConst = 1; opt.percentGAPinConst = decimalValue(value); break;
    case 'b': opt.doBegin = 1; opt.siteBegin = decimalValue(value); break;
    case 'e': opt.doEnd = 1; opt.siteEnd = decimalValue(value); break;
    case 'n': opt.doParseSpName = 1; opt.nbSpField = parseSpNameField(value); break;
    case 'u': opt.removeIllegalChar = 1; break;
    case 'v': opt.doVerbose = 1; break;
    case 'd': opt.spstart = decimalValue(value); break;
    case 'a': opt.speach = decimalValue(value); break;
    case 'R': setRemovalMode(value); break;
    // -s and -t switch the removal on by themselves but leave rmMode alone, so it stays -1 unless
    // -R is given too.
    case 's': opt.rmsp = value; opt.doRM = 1; break;
    case 't': opt.rmaa = value; opt.doRM = 1; break;
    case 'S': opt.doSites = 1; opt.sitesFile = value; break;
    case 'Y': opt.doRY = 1; break;
    case 'r': opt.renameFile = value; opt.doRename = 1; break;
    case 'p': opt.permutFile = value; opt.doPermut = 1; break;
    case '?':  // getopt has already said what was wrong
      printHelp(std::cerr);
      // stopWith does not return, so this case cannot run on into default.
      stopWith("ERROR: unknown option or missing option argument, see the usage above\n");
    // Reached by a letter that the tables in getParam accept but that has no case above; parsing
    // then goes on.
    default:
      std::printf("?? getopt returned character code 0%o ??\n", static_cast<unsigned>(code));
  }
}

void getParam(int argc, char** argv) {
  // The last column is the letter getopt_long returns for the long name. A new option needs the
  // same letter here, in shortOptions and in applyOption, and both tables must agree on whether it
  // takes an argument.
  static const struct option longOptions[] = {
      {"help", no_argument, nullptr, 'h'},          {"file", required_argument, nullptr, 'f'},
      {"format", required_argument, nullptr, 'F'},  {"output", required_argument, nullptr, 'o'},
      {"outformat", required_argument, nullptr, 'O'}, {"Alphabet", required_argument, nullptr, 'A'},
      {"gap", required_argument, nullptr, 'g'},     {"const", required_argument, nullptr, 'c'},
      {"begin", required_argument, nullptr, 'b'},   {"end", required_argument, nullptr, 'e'},
      {"namefield", required_argument, nullptr, 'n'}, {"nuc", no_argument, nullptr, 'u'},
      {"verbose", no_argument, nullptr, 'v'},       {"spstart", required_argument, nullptr, 'd'},
      {"speach", required_argument, nullptr, 'a'},  {"rm", required_argument, nullptr, 'R'},
      {"rmsp", required_argument, nullptr, 's'},    {"rmaa", required_argument, nullptr, 't'},
      {"sites", required_argument, nullptr, 'S'},   {"RY", no_argument, nullptr, 'Y'},
      {"rename", required_argument, nullptr, 'r'},  {"permut", required_argument, nullptr, 'p'},
      {nullptr, 0, nullptr, 0}};
  const char* shortOptions = "huvYc:f:g:b:e:o:F:n:a:d:s:t:R:O:r:p:S:A:";
  int code;
  int longIndex = 0;
  // optarg is null for a switch, and a std::string must not be built from a null pointer.
  while ((code = getopt_long(argc, argv, shortOptions, longOptions, &longIndex)) != -1)
    applyOption(code, optarg ? std::string(optarg) : std::string());

  // Words that belong to no option are listed but do not stop the run.
  if (optind < argc) {
    std::printf("non-option ARGV-elements: ");
    // The label goes to standard output and the words to standard error, so it is flushed to
    // appear before them.
    std::fflush(stdout);
    for (int k = optind; k < argc; ++k) std::cerr << "!" << argv[k] << "!\n";
  }
}

// Only prints; ending the run is left to the caller, which also picks the stream, as the bad
// option case does with standard error.
void printHelp(std::ostream& os) {
  os
      << "----------------- kestrin -----------------\n"
      << "\tThe programm produces Nexus formated datafiles with Phylip or Fasta datafiles\n"
      << "\tThe input data are not modified\n"
      << "Options are:\n\n"
      << "--help or -h \t\t: Print this help\n\n"
      << "----------------- NECESSARY -----------------\n"
      << "--file or -f aFile \t: Set the data file to be transform in Nexus format\n"
      << "--format or -F FORMAT\t: Set the format ( \"Nexus\", \"Phylip\" or \"Fasta\") of the input file\n\n"
      << "----------------- OPTIONAL -----------------\n"
      << "--output -o aFile \t: Set the output datafile name\n"
      << "--outformat -O format \t: Set the output format ( \"Nexus\", \"Phylip\" or \"Fasta\")\n"
      << "--rename -r aFile \t: Rename datafile sequences name folowing list aFile\n"
      << "--permut -p alist\t: Permut sequence following the order alist\n"
      << "--gap or -g aPercentage\t: Remove, in the output Nexus datafile, all sites with more than aPercentage\n"
         "\t\t\t  percent of GAP (set -g 100 with remove only site having only GAP)\n"
      << "--const or -c\t\t: Remove constant site in the output Nexus datafile\n"
      << "--begin or -b aNumber\t: Remove, in the outputed datafile, first sites of the input, until site indexed aNumber)\n"
      << "--end or -e aNumber\t: Remove, in the outputed datafile, sites indexed in the input by more than aNumber\n"
      << "--nuc or -u \t\t: Replace all non A, C, G, T, U, or - characters by a GAP -\n"
      << "--namefield or -n exp\t: While getting specie names, only get field in the input gives by \"exp\"\n"
         "\t\t\t  (ex: set exp to \"2-3\" will only produce name with the second an third field of the input name)\n"
      << "--spstart or -d int\t: subsample sequences starting from sequence int\n"
      << "--speach or -a int \t: subsample sequences each int sequences\n"
      << "--rm or -R arg \t\t: arg='yes': sites displaying states LIST (option -t), or,\n"
         "\t\t\t  arg='no': sites displaying other states than LIST in sequence SP (option -s), are discarded\n"
      << "--rmsp or -s SP\t\t: With option -r, select some states (given by -t LIST option) in the species SP of the dataset\n"
      << "--rmaa or -t LIST\t: With option -r, set the list LIST of states to be selected from a species (option -s)\n";
  os.flush();
}
