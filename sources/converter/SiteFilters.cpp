/*
 * Decides which sites of the alignment to leave out, as vectors of 0 and 1 indexed by site from 0.
 * The gap and constant-site filters and the two threshold tables share one summary per call, built
 * by summariseSites, and judge each site with gapFlag or constantFlag, so filter and table follow
 * the same rule. The list and state filters depend on opt.rmMode, which selects whether a match
 * removes a site or keeps it. The alignment is only read here, so the flags describe it as it
 * stands at the time of the call.
 */
#include "SiteFilters.h"

#include <iostream>

#include "ConverterData.h"
#include "ConverterOptions.h"
#include "ConverterStop.h"
#include "WordList.h"

namespace {

// What the gap and constant-site filters need of each site, gathered in one pass over the
// rows (the cells of a site are far apart in memory).
struct SiteSummary {
  std::vector<int> gaps;       // number of gap cells
  std::vector<char> constant;  // 1 when constant with a reference state that is not a gap
  std::vector<char> state;     // the reference state of the site
};

// The reference of a site is its first cell that is not a gap, or its last cell when all the
// others are gaps; the site is constant when every cell after the reference is the
// reference or a gap.
SiteSummary summariseSites() {
  const int n = importNbSp;
  SiteSummary summary;
  summary.gaps.assign(importNbSite, 0);
  summary.constant.assign(importNbSite, 0);
  summary.state.assign(importNbSite, gapCell);
  std::vector<char> hasReference(importNbSite, 0), broken(importNbSite, 0);
  for (int k = 0; k < n; ++k) {
    const std::string& row = importdata[k];
    // Only the last row may set a gap as reference, which happens when the rows above held gaps
    // alone.
    const bool lastRow = k == n - 1;
    for (int site = 0; site < importNbSite; ++site) {
      const char cell = row[site];
      if (cell == gapCell) ++summary.gaps[site];
      if (!hasReference[site]) {
        if (cell != gapCell || lastRow) {
          summary.state[site] = cell;
          hasReference[site] = 1;
        }
      } else if (cell != summary.state[site] && cell != gapCell) {
        // One differing cell settles the site for good. The column A, -, A stays constant with one
        // gap; A, -, G is broken, and so is A, a, since the cells are compared as they stand.
        broken[site] = 1;
      }
    }
  }
  for (int site = 0; site < importNbSite; ++site)
    summary.constant[site] = hasReference[site] && !broken[site] && summary.state[site] != gapCell;
  return summary;
}

// The first test is needed at threshold 100, where a site of gaps alone gives 100 > 100, which is
// false. It also comes before the division, so an alignment without sequences never divides by
// zero. The limit itself is kept: 3 gaps in 4 sequences are 75%, flagged at 74 but not at 75.
bool gapFlag(const SiteSummary& summary, int site, int threshold) {
  const int g = summary.gaps[site];
  return g == importNbSp || 100.0 * g / importNbSp > threshold;
}

// Here the limit is included and a higher threshold flags more sites, the reverse of gapFlag: 1
// gap in 4 sequences is 25%, flagged at 25 but not at 24.
bool constantFlag(const SiteSummary& summary, int site, int threshold) {
  return summary.constant[site] && threshold >= 100.0 * summary.gaps[site] / importNbSp;
}

// Closes every 60 sites of a log line of per-site marks with the range it covers.
void markSixtySites(int site) {
  // Site 59 closes the range 0..59 and site 119 the range 60..119; a last stretch shorter than 60
  // gets no marker.
  if ((site + 1) % 60 == 0) log_os << "   sites " << site - 59 << ".." << site << "\n";
}

}  // namespace

std::vector<int> getGAPsite(int threshold, bool writeLog) {
  const bool logging = writeLog && log_os.is_open();
  const SiteSummary summary = summariseSites();
  if (logging)
    log_os << "\n\n\n*********************** getGAPsite ***********************\n"
           << "percentage of removed site fonction of the threshold percent of GAP per-site\n"
              "(100%, removed sites have only GAP)\n";
  std::vector<int> flags(importNbSite, 0);
  int removed = 0;
  for (int site = 0; site < importNbSite; ++site) {
    flags[site] = gapFlag(summary, site, threshold);
    removed += flags[site];
    if (logging) {
      log_os << (flags[site] ? '-' : ' ');
      markSixtySites(site);
    }
  }
  if (logging) log_os << "\nremove " << removed << " site with more than " << threshold << "% GAP\n";
  return flags;
}

std::vector<int> getConstantSite(int threshold, bool writeLog) {
  const bool logging = writeLog && log_os.is_open();
  const SiteSummary summary = summariseSites();
  if (logging) log_os << "\n\n\n*********************** getConstantSite ***********************\n";
  std::vector<int> flags(importNbSite, 0);
  int removed = 0;
  for (int site = 0; site < importNbSite; ++site) {
    flags[site] = constantFlag(summary, site, threshold);
    removed += flags[site];
    if (logging) {
      // A removed site shows its reference state, a kept one a blank, so the line stays aligned
      // with the site numbers.
      log_os << (flags[site] ? summary.state[site] : ' ');
      markSixtySites(site);
    }
  }
  if (logging)
    log_os << "\nremove " << removed << " constant site with less than " << threshold << "% GAP\n";
  return flags;
}

std::vector<int> getRMsites(const std::string& listFile) {
  std::vector<std::string> words;
  if (!readWordList(listFile, words)) stopWith("ERROR in getRMsites: cannot open the list " + listFile + "\n");
  // The value a listed site receives; the others start with the opposite one. With rmMode 1 the
  // list "2 5" sets flags 2 and 5 to 1, otherwise these two become 0 and the rest stay 1. A number
  // given twice changes nothing, and an empty list flags no site or all of them.
  const int listed = opt.rmMode == 1 ? 1 : 0;
  std::vector<int> flags(importNbSite, 1 - listed);
  for (const std::string& word : words) {
    int site = 0;
    // wholeCount refuses a minus sign, so checking the upper end is enough to keep the index
    // inside flags.
    if (!wholeCount(word, site) || site >= importNbSite)
      stopWith("ERROR in getRMsites: '" + word + "' in the list " + listFile +
               " is not a site number from 0 to " + std::to_string(importNbSite - 1) + "\n");
    flags[site] = listed;
  }
  return flags;
}

std::vector<int> getRMstates(const std::string& states, const std::string& sequenceName) {
  int sequence = -1;
  // With several sequences of this name the first one decides.
  for (int k = 0; k < importNbSp && sequence < 0; ++k)
    if (importSpName[k] == sequenceName) sequence = k;
  if (sequence < 0) stopWith("ERROR: no species named '" + sequenceName + "' in the dataset\n");

  const bool removeListed = opt.rmMode == 1;
  const std::string list = removeListed ? states : states + "-";  // "no" keeps the gaps
  const std::string& row = importdata[sequence];
  std::vector<int> flags(importNbSite, removeListed ? 0 : 1);
  int removed = 0;
  for (int site = 0; site < importNbSite; ++site) {
    // A state matches only in the case given: "a" in the list does not select A.
    if (list.find(row[site]) != std::string::npos) flags[site] = removeListed ? 1 : 0;
    removed += flags[site];
  }

  if (log_os.is_open()) {
    log_os << "\n\n\n*********************** getRMstates ***********************\n"
           << "removing all site with states " << list << "in sequence " << sequenceName << "\n";
    for (int site = 0; site < importNbSite; ++site) {
      log_os << (flags[site] ? row[site] : ' ');
      markSixtySites(site);
    }
    log_os << "\nremove " << removed << " site with states " << list << " in " << sequenceName << "\n";
  }
  std::cout << "\n";
  return flags;
}

void removingConstantSitePlot() {
  const SiteSummary summary = summariseSites();
  log_os << "\n\n\n*********************** removingConstantSitePlot ***********************\n";
  for (int threshold = 0; threshold <= 100; ++threshold) {
    int flagged = 0;
    for (int site = 0; site < importNbSite; ++site) flagged += constantFlag(summary, site, threshold);
    // Without sites the share is set to 0 rather than dividing by zero.
    const double percentage = importNbSite > 0 ? 100.0 * flagged / importNbSite : 0.0;
    log_os << threshold << "\t" << percentage << "\n";
  }
  log_os << "\n";
}

void removingGAPSitePlot() {
  const SiteSummary summary = summariseSites();
  log_os << "\n\n\n*********************** removingGAPSitePlot ***********************\n";
  for (int threshold = 0; threshold <= 100; ++threshold) {
    int kept = 0;
    for (int site = 0; site < importNbSite; ++site) kept += !gapFlag(summary, site, threshold);
    log_os << threshold << "\t" << kept << "\n";
  }
  log_os << "\n";
}
