// kestrin: converts an alignment between Nexus, Phylip and Fasta, editing it on the way.

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "ConverterData.h"
#include "ConverterOptions.h"
#include "ConverterStop.h"
#include "DurableFile.h"
#include "SafeFiles.h"
#include "Readers.h"
#include "SequenceEdits.h"
#include "SiteFilters.h"
#include "Writers.h"

namespace {

// Called only when removal is requested. The sites come either from a list file or from the states
// of one sequence, and mixing the two is refused. The text "null" stands for an option that was
// not given.
void checkRemovalOptions() {
  if (opt.rmMode == -1)
    stopWith("ERROR: ask for option -s SP and -t LIST without specifying '-r yes' or '-r no'\n");
  if (opt.doSites) {
    if (opt.rmaa != "null" || opt.rmsp != "null")
      stopWith("ERROR in option -r: a list of sites to be discarded was provided, connot use options -s and -t with current option -S\n");
    return;
  }
  if (opt.rmaa == "null") stopWith("ERROR in option -r: should provide a list of state to select with option -t LIST\n");
  if (opt.rmsp == "null") stopWith("ERROR in option -r: should provide a sequence name with -s SP\n");
}

// Numbers the converter cannot work with are refused before anything is read or written.
void checkNumericOptions() {
  // writtenSequences steps by this value, so 0 would loop without end.
  if (opt.speach < 1)
    stopWith("ERROR: option -a (--speach) must be at least 1, got " + std::to_string(opt.speach) + "\n");
  if (opt.spstart < 0)
    stopWith("ERROR: option -d (--spstart) must be at least 0, got " + std::to_string(opt.spstart) + "\n");
  if (opt.doBegin && opt.siteBegin < 0)
    stopWith("ERROR: option -b (--begin) must be at least 0, got " + std::to_string(opt.siteBegin) + "\n");
  if (opt.doEnd && opt.siteEnd < 0)
    stopWith("ERROR: option -e (--end) must be at least 0, got " + std::to_string(opt.siteEnd) + "\n");
  // Equal values pass: the range is then empty, and so is the output text.
  if (opt.doBegin && opt.doEnd && opt.siteBegin > opt.siteEnd)
    stopWith("ERROR: option -b (--begin) " + std::to_string(opt.siteBegin) + " is after option -e (--end) " +
             std::to_string(opt.siteEnd) + "\n");
}

// The site range needs the number of sites, known only once the input is read.
void checkSiteRange() {
  // The end is exclusive, so it may equal the number of sites: with 100 sites, 100 is accepted and
  // 101 refused.
  if (opt.doEnd && opt.siteEnd > importNbSite)
    stopWith("ERROR: option -e (--end) " + std::to_string(opt.siteEnd) + " is beyond the " +
             std::to_string(importNbSite) + " sites of " + opt.filename + "\n");
  // Needed only without an end. With both given, checkNumericOptions has already ensured begin <=
  // end, and the test above bounds the end.
  if (!opt.doEnd && opt.siteBegin > importNbSite)
    stopWith("ERROR: option -b (--begin) " + std::to_string(opt.siteBegin) + " is beyond the " +
             std::to_string(importNbSite) + " sites of " + opt.filename + "\n");
}

std::string logFileName() { return opt.filename + "-logfile"; }

// The files this run reads.
std::vector<std::string> inputFiles() {
  // A list file counts only when the option that reads it is active; the site list needs both doRM
  // and doSites, the same condition under which main calls getRMsites.
  std::vector<std::string> used{opt.filename};
  if (opt.doPermut) used.push_back(opt.permutFile);
  if (opt.doRename) used.push_back(opt.renameFile);
  if (opt.doRM && opt.doSites) used.push_back(opt.sitesFile);
  return used;
}

// The output and the log are written last; neither may destroy a file this run reads,
// nor each other, whatever the spelling of the names (links included).
void refuseOverwritingInputs() {
  std::vector<std::string> written{opt.outputname};
  if (opt.doVerbose) written.push_back(logFileName());
  for (const std::string& name : inputFiles()) {
    for (const std::string& output : written) {
      // Each output is compared with each input before anything is read, so a clash ends the run
      // with the files untouched.
      if (files::NamesOneFile(output, name))
        stopWith("ERROR: the " + std::string(output == opt.outputname ? "output" : "log") + " file " + output +
                 " would overwrite " + name + ", which this run uses\n");
    }
  }
  if (opt.doVerbose && files::NamesOneFile(opt.outputname, logFileName()))
    stopWith("ERROR: the output file " + opt.outputname + " would overwrite the log file " + logFileName() + "\n");
}

void readInput() {
  bool read = false;
  std::string kind;
  if (opt.doFormat == "Fasta") {
    read = readFasta(opt.filename);
    kind = "Fasta";
  } else if (opt.doFormat == "Phylip") {
    read = readPhylip(opt.filename);
    kind = "phylip";
  } else {
    // Any format other than Fasta and Phylip is read as Nexus.
    read = readNexus(opt.filename);
    kind = "Nexus";
  }
  if (!read) stopWith("failed to read " + kind + " file: " + opt.filename + "\n");
}

void writeOutput() {
  // The whole text is built in memory and handed over in one piece, so the target is not touched
  // while the writers run. An empty string from ReplaceWhole means success.
  std::ostringstream text;
  if (opt.outFormat == "Nexus") writeNexus(text);
  else if (opt.outFormat == "Fasta") writeFasta(text);
  else writePhylip(text);
  const std::string failure = files::ReplaceWhole(opt.outputname, text.str());
  if (!failure.empty())
    stopWith("ERROR: cannot write the output file " + opt.outputname + ": " + failure + "; it is left as it was\n");
}

// The two tables have to be added before log_os.str() is taken, or they would be absent from the
// file. They summarise the alignment as it is now, after any R/Y recoding, whereas the filters ran
// before it.
void writeLog() {
  removingConstantSitePlot();
  removingGAPSitePlot();
  const std::string failure = files::ReplaceWhole(logFileName(), log_os.str());
  if (!failure.empty())
    stopWith("ERROR: cannot write the log file " + logFileName() + ": " + failure + "; it is left as it was\n");
}

}  // namespace

// Options are checked first, then the input is read, edited, filtered and written. The order of
// the steps decides the result, because they all work on the same globals.
int main(int argc, char** argv) {
  initOPT();
  getParam(argc, argv);
  if (opt.doPrintHelp) {
    printHelp(std::cout);
    finishStandardOutput();
    return 0;
  }
  if (!opt.hasFilename || !opt.hasFormat)
    stopWith("ERROR: missing a filename (option -f), or the file format (option -F)\n");
  if (opt.doRM) checkRemovalOptions();
  if (!opt.hasOutput || opt.outFormat == "null")
    stopWith("ERROR: should give the output file name (option -o), and the file format (option -O)\n");
  if (opt.outFormat == "Nexus" && opt.Alphabet == "null")
    stopWith("ERROR: request Nexus output, so you should give the alphabet (option -A), 'dna', or 'protein' \n");
  checkNumericOptions();

  refuseOverwritingInputs();
  readInput();
  // Has to follow readInput, which sets the number of sites, and precede the writers, which index
  // the rows by this range.
  checkSiteRange();
  // The edits and filters write their log sections only if the log is already open.
  if (opt.doVerbose) log_os.open();

  // Reordering comes before renaming, so the order list uses the names of the input file.
  if (opt.doPermut) permutsequence(opt.permutFile);
  if (opt.doRename) getRenamedList(opt.renameFile);
  // Runs before the gap filter, so that characters turned into gaps count towards its percentage.
  if (opt.removeIllegalChar) checkDNA_RNA_Character();
  if (opt.removeGAP) importGAPsite = getGAPsite(opt.percentGAPsite);
  if (opt.removeConst) importConstantSite = getConstantSite(opt.percentGAPinConst);
  // The sequence name is looked up after renaming, so it must be the new name when a rename list
  // is used.
  if (opt.doRM) importRMseq = opt.doSites ? getRMsites(opt.sitesFile) : getRMstates(opt.rmaa, opt.rmsp);
  // Recoding comes after the filters, which therefore judge the original states: a column of A and
  // G is not constant for them, though it becomes all R.
  if (opt.doRY) RYrecoding();

  finishStandardOutput();
  writeOutput();
  // The log comes last; if the output cannot be written, the run ends before it and no log is
  // saved.
  if (opt.doVerbose) writeLog();
  return 0;
}
