#ifndef SITEFILTERS_H
#define SITEFILTERS_H

#include <string>
#include <vector>

// Site filters over the alignment globals. None deletes anything: each returns one flag per
// site, 1 = leave the site out, and the writers apply the flags. With the log open, each
// writes its section of the log (a marker line closes every 60 sites).

// Flags the sites made of gaps alone and those with more than `threshold` percent of gaps.
std::vector<int> getGAPsite(int threshold, bool writeLog = true);

// Flags the constant sites (one state besides gaps, case counts) with at most `threshold`
// percent of gaps; a site of gaps alone is never flagged.
std::vector<int> getConstantSite(int threshold, bool writeLog = true);

// Flags by a list of site numbers: with rmMode "yes" the listed sites, with "no" all others.
std::vector<int> getRMsites(const std::string& listFile);

// Flags by the states of sequence `sequenceName`: with "yes" the sites where it holds a state
// of `states`, with "no" the sites where it holds anything else (a gap is then kept).
std::vector<int> getRMstates(const std::string& states, const std::string& sequenceName);

// The two threshold tables that close the log: the percentage of sites the constant-site
// filter flags, and the number of sites the gap filter keeps, for thresholds 0 to 100.
void removingConstantSitePlot();
void removingGAPSitePlot();

#endif
