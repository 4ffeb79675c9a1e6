/*
 * Turns a group string such as "0-1_2-3" into two lists of row numbers and checks them.
 * RequireWellFormedGroups has to come first, because the size functions just count separators and
 * readGroup does not test what it extracts. RequireGroupsWithin comes last, once the number of
 * taxa is known.
 */
#include "TaxonGroups.h"

#include <algorithm>
#include <set>
#include <sstream>

#include "Fatal.h"

namespace {

int dashesBetween(const std::string& text, std::size_t from, std::size_t to) {
  return static_cast<int>(std::count(text.begin() + from, text.begin() + to, '-'));
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  // getline yields no empty part after a final separator, so it is added here; otherwise "0-1-"
  // would pass as two rows.
  if (!text.empty() && text.back() == separator) parts.push_back("");
  return parts;
}

}  // namespace

int sizeG1(const std::string& groups) {
  std::size_t underscore = groups.find('_');
  if (underscore == std::string::npos) underscore = groups.size();
  // A group has one row more than it has dashes: "0-1" before the underscore gives 2.
  return 1 + dashesBetween(groups, 0, underscore);
}

int sizeG2(const std::string& groups) {
  std::size_t underscore = groups.find('_');
  if (underscore == std::string::npos) return 1;
  std::size_t second = groups.find('_', underscore + 1);
  if (second == std::string::npos) second = groups.size();
  return 1 + dashesBetween(groups, underscore + 1, second);
}

void readGroup(const std::string& groups, int s1, int s2, std::vector<int>& g1, std::vector<int>& g2) {
  std::string text = groups;
  std::size_t underscore = text.find('_');
  // With the separators turned into spaces the rows form one sequence, "0 1 2 3", and only s1 and
  // s2 decide where the first group ends. They must therefore come from sizeG1 and sizeG2 on the
  // same string.
  if (underscore != std::string::npos) text[underscore] = ' ';
  std::replace(text.begin(), text.end(), '-', ' ');
  std::istringstream in(text);
  g1.assign(s1, 0);
  g2.assign(s2, 0);
  for (int& row : g1) in >> row;
  for (int& row : g2) in >> row;
}

void RequireWellFormedGroups(const std::string& groups) {
  const std::string refusal = "ERROR: the taxon groups \"" + groups + "\" must be two groups of taxon rows " +
                              "such as 0-1_2-3, no row given twice\n";
  std::vector<std::string> halves = split(groups, '_');
  if (halves.size() != 2) Fatal(refusal);
  std::set<std::string> seen;
  for (const std::string& half : halves) {
    if (half.empty()) Fatal(refusal);
    for (const std::string& row : split(half, '-')) {
      // At most nine digits keeps the value below the limit of a 32-bit int, so stoi cannot throw.
      if (row.empty() || row.size() > 9 || row.find_first_not_of("0123456789") != std::string::npos) Fatal(refusal);
      // Compared by value, not spelling, so "01" and "1" are the same row. The set spans both
      // halves, which also refuses a row given in both groups.
      if (!seen.insert(std::to_string(std::stoi(row))).second) Fatal(refusal);
    }
  }
}

void RequireGroupsWithin(const std::vector<int>& g1, const std::vector<int>& g2, int ntaxa) {
  for (const std::vector<int>* group : {&g1, &g2}) {
    for (int row : *group) {
      if (row < 0 || row >= ntaxa)
        Fatal("ERROR: taxon row " + std::to_string(row) + " of the taxon groups is not a row of the alignment (" +
              std::to_string(ntaxa) + " taxa)\n");
    }
  }
}
