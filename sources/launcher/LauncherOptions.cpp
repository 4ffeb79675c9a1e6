/*
 * Turns the launcher's command line into an options record and prints the help text and the chosen
 * settings. Short and long options meet in one switch, which stores each value in the record
 * passed by the caller. Parsing does not stop at a bad option or number: it leaves a mark in the
 * record, which the caller has to look at afterwards. The reset and the settings printout work on
 * the global record instead, so a caller resets it first, then parses into it, then prints.
 */
#include "LauncherOptions.h"

#include <getopt.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <iostream>

options opt;

namespace {

// Long options in the order of the help table; the parser reports each by its
// index in this list, which kLongLetters turns into the matching short letter.
const struct option kLongOptions[] = {
    {"help", no_argument, nullptr, 0},       {"chain", required_argument, nullptr, 0},
    {"model", required_argument, nullptr, 0}, {"ncat", required_argument, nullptr, 0},
    {"nrate", required_argument, nullptr, 0}, {"size", required_argument, nullptr, 0},
    {"Qsub", no_argument, nullptr, 0},       {"topo", required_argument, nullptr, 0},
    {"overwrite", no_argument, nullptr, 0},  {"clean", required_argument, nullptr, 0},
    {"each", required_argument, nullptr, 0}, {"verbose", no_argument, nullptr, 0},
    {"data", required_argument, nullptr, 0}, {"correct", no_argument, nullptr, 0},
    {"exp", required_argument, nullptr, 0},  {"stop", required_argument, nullptr, 0},
    {"profile", required_argument, nullptr, 0}, {nullptr, 0, nullptr, 0}};
// Position i here belongs to entry i of kLongOptions, so an option added, removed or moved in one
// must be changed in the other. For example, "--size 100" is reported with index 5, and the letter
// at position 5 is 'z'.
const char kLongLetters[] = "hfmnrzQTocevdwxsp";
// A colon after a letter means that the option takes an argument; this must agree with
// required_argument in kLongOptions, because handleOption uses the argument without testing it for
// null.
const char kShortOptions[] = "owQhvz:m:n:f:r:T:c:e:d:x:s:p:";

// A numeric option: the value atoi gives, plus a note in numberError when the word
// is not a whole number at least `minimum` (or the one extra value `alsoAllowed`).
int readNumber(options& o, char letter, const char* word, int minimum, const char* rule,
               long alsoAllowed = LONG_MIN) {
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an older error would
  // otherwise make a good number look bad.
  errno = 0;
  long value = std::strtol(word, &end, 10);
  // The word must be used up to its end: "12x" stops at the x and is refused, and so is an empty
  // word, where end stays at the start. The test against INT_MAX matters where long is wider than
  // int.
  bool number = end != word && *end == '\0' && errno == 0 && value <= INT_MAX;
  bool whole = number && (value >= minimum || value == alsoAllowed);
  // The first bad number keeps its message; later ones do not replace it.
  if (!whole && o.numberError.empty()) {
    o.numberError = std::string("option -") + letter + " needs " + rule + ", read \"" + word + "\"";
  }
  // A refused word still yields a value, 12 for "12x", so the result counts only while numberError
  // is empty.
  return std::atoi(word);
}

// Each case assigns, so when an option is repeated the last one wins.
void handleOption(options& o, char letter, const char* arg) {
  switch (letter) {
    case 'h': o.doPrintHelp = 1; break;
    case 'f': o.qvname = arg; break;
    case 'm': o.model = arg; break;
    case 'n': o.nbcat = readNumber(o, 'n', arg, 1, "a whole number of at least 1"); break;
    // 0 rate categories: free per-site rates under the gamma law.
    case 'r': o.nbratecat = readNumber(o, 'r', arg, 0, "a whole number of at least 0"); break;
    // -1: the chain runs until it is stopped.
    case 'z': o.chainsize = readNumber(o, 'z', arg, 1, "a whole number of at least 1, or -1 for no limit", -1); break;
    case 'Q': o.doqsub = 1; break;
    // The flag goes with the name: printopt tests hastopo, not whether topofile is empty.
    case 'T': o.topofile = arg; o.hastopo = 1; break;
    case 'o': o.doforce = 1; break;
    case 'c': o.cleanname = arg; o.doclean = 1; break;
    case 'e': o.saveeach = readNumber(o, 'e', arg, 1, "a whole number of at least 1"); break;
    case 'v': o.doverbose = 1; break;
    case 'd': o.data = arg; break;
    case 'w': o.remove = 1; break;
    case 'x': o.exppath = arg; break;
    case 's': o.stop = arg; break;
    case 'p': o.empirical = arg; o.doEmpirical = 1; break;
    default: break;
  }
}

}  // namespace

void initopt() {
  opt = options();
  // This has to follow the reset, which would overwrite the path.
  opt.qvpath = kProgramDirectory;
}

int getParam(int argc, char** argv, options& o) {
  optind = 0;  // a full restart of the parser, so that it can be used more than once
  while (true) {
    int index = 0;
    // For a long option the call returns 0, since the table entries hold a null flag and value 0,
    // and index then tells which one was met.
    int c = getopt_long(argc, argv, kShortOptions, kLongOptions, &index);
    if (c == -1) break;
    o.nboptions++;
    if (c == 0) {
      handleOption(o, kLongLetters[index], optarg);
    } else if (c == '?') {
      // A missing required argument also ends here, as kShortOptions does not begin with a colon.
      o.badOption = 1;  // the parser has reported it
    } else if (std::string("owQhvzmnfrTcedxsp").find(static_cast<char>(c)) != std::string::npos) {
      handleOption(o, static_cast<char>(c), optarg);
    } else {
      std::cout << "?? getopt returned character code 0" << std::oct << c << std::dec << " ??\n";
    }
  }
  // getopt_long moves the words that are not options to the end of argv, so they start at optind;
  // they are listed and otherwise ignored.
  if (optind < argc) {
    std::cout << "non-option ARGV-elements: ";
    std::cout.flush();
    while (optind < argc) std::cerr << "!" << argv[optind++] << "!\n";
  }
  // The result is 1 even after errors; badOption and numberError carry them.
  return 1;
}

void printHelp(std::ostream& os) {
  // A fresh record supplies the numbers shown, so options already parsed into opt do not change
  // the help text.
  options defaults;
  os
      << "Purpose\t\t: Phylogenetic reconstruction under Non-stationary and Non-homogeneous model of evolution\n"
      << "Models\t\t: site-heterogeneous CAT profile mixtures combined with breakpoints of composition\n"
      << "\t\t  placed along the branches of the tree (CAT+BP), sampled by Markov chain Monte Carlo\n"
      << "References\t: see the documentation of this suite for the literature on these models\n"
      << "\n--------------- Basic usage: ---------------\n"
      << "(1) Start default catbp free topology analysis:\n\t\t ./dravel -f aChain -d data.nex -m catbp\n"
      << "(2) Force to overwrite (-o) an extant chain:\n\t\t ./dravel -o -f aChain -d data.nex -m catbp\n"
      << "(3) Stop a chain:\n\t\t ./dravel -s aChain\n"
      << "(4) Restart a chain:\n\t\t ./dravel -f aChain -v\n"
      << "\n----------------- Options: -----------------\n"
      << "-v or --verbose\t\t: If any trouble with dravel, for safe questions and detail checks about chains and input files\n"
      << "-o or --overwrite\t: Force to erase an already extent chain\n"
      << "-f or --chain aChain\t: Give quorvane chain name aChain\n"
      << "-m or --model aModel\t: Give a model \"bp\" or \"catbp\"\n"
      << "-n or --ncat aNumber\t: Number of CAT categories, default is 50\n"
      << "-p or --profile aFile\t: Fixing N category profiles, aFile contains N line, each containing 4 or 20 frequencies\n"
      << "\t\t\t  or -p C20 / -p C60 to fix the published C20 or C60 amino acid profile sets\n"
      << "-r or --nrate aNumber\t: Number of discrete categories of rate across sites, default is 4\n"
      << "-z or --size aNumber\t: Specify chain size, default is " << defaults.chainsize << " cycles\n"
      << "-e or --each aNumber\t: Specify when to save samples, default is a sample each " << defaults.saveeach
      << " cycle\n"
      << "-T or --topo aFile\t: Give a Phylip topology in file aFile, force to fixed topology analysis\n"
      << "-d or --data aFile\t: Give a Nexus datafile aFile\n"
      << "-w or --correct\t\t: Force correction of Nexus's illegal characters with GAP \"-\", make a copy of original datafile\n"
      << "-Q or --Qsub\t\t: Submit the job with qsub\n"
      << "-x or --exp aPath\t: With --qsub, must give the path to current experiment directory\n"
      << "-c or --clean aChain\t: Allow to remove all temporary files (mon_* COV_* ) generated while monitoring aChain\n"
      << "-s or --stop aChain\t: Stop chain aChain, must wait the end of the current MCMC cycle\n"
      << "-h or --help\t\t: Print this help\n";
}

void printopt() {
  std::cout << "---------------- start new chain, settings are: ----------------\n";
  // The title goes to cout and the settings to cerr; flushing keeps the title ahead of them on a
  // terminal.
  std::cout.flush();
  std::cerr << "Chain name\t\t: " << opt.qvname << "\n"
            << "Model \t\t\t: " << opt.model << "\n"
            << "Number of CAT\t\t: " << opt.nbcat << "\n";
  if (opt.doEmpirical) {
    std::cerr << "Fixed empirical profiles\t: " << opt.empirical << "\n";
  } else {
    std::cerr << "Fixed empirical profiles\t: No\n";
  }
  std::cerr << "Number of RAS\t\t: " << opt.nbratecat << "\n"
            << "Chain size \t\t: " << opt.chainsize << "\n"
            << "Save samples each cycle\t: " << opt.saveeach << "\n";
  if (opt.hastopo) {
    std::cerr << "Free topology\t\t: No \n"
              << "topology file \t\t: " << opt.topofile << "\n";
  } else {
    std::cerr << "Free topology\t\t: Yes \n";
  }
  std::cerr << "Submit job with qsub\t: " << (opt.doqsub ? "Yes" : "No") << "\n"
            << "Force a new chain\t: " << (opt.doforce ? "Yes" : "No") << "\n"
            << "-----------------------------------------------------------------\n";
}
