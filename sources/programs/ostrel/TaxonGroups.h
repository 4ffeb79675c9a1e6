#ifndef TAXON_GROUPS_H
#define TAXON_GROUPS_H

// The two taxon groups of the group statistic, given as one string such as
// "0-1_2-3": the rows of the first group separated by "-", then "_", then those
// of the second group.

#include <string>
#include <vector>

int sizeG1(const std::string& groups);
int sizeG2(const std::string& groups);
// Reads s1 rows into g1 and s2 rows into g2.
void readGroup(const std::string& groups, int s1, int s2, std::vector<int>& g1, std::vector<int>& g2);
// Ends the run (status 1) unless the string is two non-empty groups of decimal rows
// separated by single "-", one "_" between them, no row repeated or in both.
void RequireWellFormedGroups(const std::string& groups);
// Ends the run (status 1) when a row of either group is not below ntaxa.
void RequireGroupsWithin(const std::vector<int>& g1, const std::vector<int>& g2, int ntaxa);

#endif
