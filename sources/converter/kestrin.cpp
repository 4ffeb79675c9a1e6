// kestrin: converts an alignment between Nexus, Phylip and Fasta, editing it on the way.

#include <sys/stat.h>

#include <iostream>
#include <string>
#include <vector>

#include "ConverterData.h"
#include "ConverterOptions.h"
#include "ConverterStop.h"
#include "Readers.h"
#include "SequenceEdits.h"
#include "SiteFilters.h"
#include "Writers.h"

namespace {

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
  if (opt.speach < 1)
    stopWith("ERROR: option -a (--speach) must be at least 1, got " + std::to_string(opt.speach) + "\n");
  if (opt.spstart < 0)
    stopWith("ERROR: option -d (--spstart) must be at least 0, got " + std::to_string(opt.spstart) + "\n");
  if (opt.doBegin && opt.siteBegin < 0)
    stopWith("ERROR: option -b (--begin) must be at least 0, got " + std::to_string(opt.siteBegin) + "\n");
  if (opt.doEnd && opt.siteEnd < 0)
    stopWith("ERROR: option -e (--end) must be at least 0, got " + std::to_string(opt.siteEnd) + "\n");
  if (opt.doBegin && opt.doEnd && opt.siteBegin > opt.siteEnd)
    stopWith("ERROR: option -b (--begin) " + std::to_string(opt.siteBegin) + " is after option -e (--end) " +
             std::to_string(opt.siteEnd) + "\n");
}

// The site range needs the number of sites, known only once the input is read.
void checkSiteRange() {
  if (opt.doEnd && opt.siteEnd > importNbSite)
    stopWith("ERROR: option -e (--end) " + std::to_string(opt.siteEnd) + " is beyond the " +
             std::to_string(importNbSite) + " sites of " + opt.filename + "\n");
  if (!opt.doEnd && opt.siteBegin > importNbSite)
    stopWith("ERROR: option -b (--begin) " + std::to_string(opt.siteBegin) + " is beyond the " +
             std::to_string(importNbSite) + " sites of " + opt.filename + "\n");
}

std::string logFileName() { return opt.filename + "-logfile"; }

bool sameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat infoA, infoB;
  return stat(a.c_str(), &infoA) == 0 && stat(b.c_str(), &infoB) == 0 && infoA.st_dev == infoB.st_dev &&
         infoA.st_ino == infoB.st_ino;
}

// The output is written last; it must not destroy a file this run reads or the log it writes.
void refuseOverwritingInputs() {
  std::vector<std::string> used{opt.filename};
  if (opt.doPermut) used.push_back(opt.permutFile);
  if (opt.doRename) used.push_back(opt.renameFile);
  if (opt.doRM && opt.doSites) used.push_back(opt.sitesFile);
  if (opt.doVerbose) used.push_back(logFileName());
  for (const std::string& name : used)
    if (sameFile(opt.outputname, name))
      stopWith("ERROR: the output file " + opt.outputname + " would overwrite " + name + ", which this run uses\n");
}

void openLog() {
  log_os.open(logFileName(), std::ios::binary | std::ios::trunc);
  if (!log_os) stopWith("ERROR: cannot create the log file " + logFileName() + "\n");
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
    read = readNexus(opt.filename);
    kind = "Nexus";
  }
  if (!read) stopWith("failed to read " + kind + " file: " + opt.filename + "\n");
}

void writeOutput() {
  if (opt.outFormat == "Nexus") writeNexus(opt.outputname);
  else if (opt.outFormat == "Fasta") writeFasta(opt.outputname);
  else writePhylip(opt.outputname);
}

void closeLog() {
  removingConstantSitePlot();
  removingGAPSitePlot();
  log_os.close();
  if (!log_os) stopWith("ERROR: failed to write the log file " + logFileName() + "\n");
}

}  // namespace

int main(int argc, char** argv) {
  initOPT();
  getParam(argc, argv);
  if (opt.doPrintHelp) {
    printHelp();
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

  if (opt.doVerbose) openLog();
  refuseOverwritingInputs();
  readInput();
  checkSiteRange();

  if (opt.doPermut) permutsequence(opt.permutFile);
  if (opt.doRename) getRenamedList(opt.renameFile);
  if (opt.removeIllegalChar) checkDNA_RNA_Character();
  if (opt.removeGAP) importGAPsite = getGAPsite(opt.percentGAPsite);
  if (opt.removeConst) importConstantSite = getConstantSite(opt.percentGAPinConst);
  if (opt.doRM) importRMseq = opt.doSites ? getRMsites(opt.sitesFile) : getRMstates(opt.rmaa, opt.rmsp);
  if (opt.doRY) RYrecoding();

  writeOutput();
  if (opt.doVerbose) closeLog();
  return 0;
}
