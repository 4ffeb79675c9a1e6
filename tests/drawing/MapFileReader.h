/*
 * Turns the text of a substitution map into a File that tests can index by map, branch, site and
 * event. Parse takes the lines in their fixed order, After strips the expected key from a line,
 * and ParseBranchLine adds one branch's length and events to the current Map. Departures are noted
 * as non-fatal expectations, and Parse may return a partly filled File, so a caller should check
 * for failures before indexing the result.
 */
#ifndef DRAWING_MAP_FILE_READER_H
#define DRAWING_MAP_FILE_READER_H

// An independent reader of the substitution-map file, written from the file's
// description: header lines, MAP blocks ("branch i,length:(site:absc,L;...)...;"),
// the END line and the gap list. Any departure from the layout is a test failure.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace mapfile {

struct Event {
  double absc;
  char letter;
};

struct Map {
  int number = 0;
  double logP = 0;
  std::vector<double> lengths;                         // per branch
  std::vector<std::vector<std::vector<Event>>> events;  // [branch][site]
};

struct File {
  std::string format, data, lblTree, phylipTree;
  int nBranch = 0, nSite = 0, nState = 0;
  std::vector<Map> maps;
  std::vector<std::vector<int>> gaps;  // per taxon
};

// A wrong key is reported but the rest of the line is still returned, cut at the key's length. A
// line shorter than the key gives an empty string, on which the callers' std::stoi or std::stod
// throws.
inline std::string After(const std::string& line, const std::string& key) {
  EXPECT_EQ(line.compare(0, key.size(), key), 0) << "expected \"" << key << "\" in: " << line;
  return line.size() >= key.size() ? line.substr(key.size()) : "";
}

inline void ParseBranchLine(const std::string& line, int expectedBranch, int nsite, Map& map) {
  std::istringstream is(After(line, "branch "));
  int branch = -1;
  char c = 0;
  double length = 0;
  is >> branch >> c >> length;
  EXPECT_EQ(branch, expectedBranch);
  EXPECT_EQ(c, ',');
  map.lengths.push_back(length);
  // Sized for all sites up front, so sites that the line does not list stay as empty event lists.
  std::vector<std::vector<Event>> sites(nsite);
  is >> c;
  EXPECT_EQ(c, ':') << line;
  // Starts below zero so that site 0 passes the increasing-order check.
  int lastSite = -1;
  // The character that ends the loop stays in c for the check after it. In "branch 1,0.2:;" the
  // first read already gives the semicolon.
  while (is >> c && c == '(') {
    int site = -1;
    is >> site >> c;
    EXPECT_EQ(c, ':') << line;
    EXPECT_GT(site, lastSite) << "sites in increasing order: " << line;
    EXPECT_LT(site, nsite);
    lastSite = site;
    std::vector<Event> events;
    // For "(7:0.01,A;0.08,T)" the first turn ends on a semicolon and goes on, and the second ends
    // on the parenthesis and leaves.
    while (true) {
      Event e{};
      is >> e.absc >> c;
      EXPECT_EQ(c, ',') << line;
      is >> e.letter >> c;
      events.push_back(e);
      if (c == ')') break;
      EXPECT_EQ(c, ';') << line;
      // A failed read can leave an old semicolon in c, so the stream is tested as well; otherwise
      // the loop would not end.
      if (c != ';' || !is) break;
    }
    EXPECT_FALSE(events.empty());
    // A site out of range has been reported above, but must not be used as an index.
    if (site >= 0 && site < nsite) sites[site] = events;
  }
  EXPECT_EQ(c, ';') << "branch line ends with \";\": " << line;
  std::string rest;
  EXPECT_FALSE(is >> rest) << "trailing text: " << rest;
  map.events.push_back(sites);
}

inline File Parse(const std::string& text) {
  File f;
  std::istringstream in(text);
  std::string line;
  auto next = [&]() {
    EXPECT_TRUE(static_cast<bool>(std::getline(in, line))) << "file ends early";
    return line;
  };
  f.format = After(next(), "FORMAT ");
  f.data = After(next(), "FILE ");
  f.nBranch = std::stoi(After(next(), "nBranch "));
  f.nSite = std::stoi(After(next(), "nSite "));
  f.nState = std::stoi(After(next(), "nState "));
  f.lblTree = After(next(), "lblTREE ");
  f.phylipTree = After(next(), "PhylipTREE ");
  while (true) {
    EXPECT_EQ(next(), "") << "an empty line before MAP and END";
    // The lambda leaves its text in the shared variable line, which is what the END test and the
    // MAP key are read from.
    next();
    if (line == "END") break;
    Map map;
    map.number = std::stoi(After(line, "MAP "));
    map.logP = std::stod(After(next(), "logP "));
    for (int i = 0; i < f.nBranch; i++) ParseBranchLine(next(), i, f.nSite, map);
    f.maps.push_back(map);
    // HasFailure covers the whole running test, so a failure noted before Parse was called also
    // ends it after the first block.
    if (::testing::Test::HasFailure()) return f;
  }
  EXPECT_EQ(next(), "GAPlist");
  int taxon = 0;
  while (std::getline(in, line)) {
    std::istringstream is(line);
    std::string word, eq, colon;
    int n = -1;
    is >> word >> eq >> n >> colon;
    EXPECT_EQ(word, "taxa" + std::to_string(taxon));
    EXPECT_EQ(eq, "nGAP=");
    EXPECT_EQ(colon, ":");
    EXPECT_EQ(line.substr(line.size() - 1), " ") << "every gap line ends with a blank";
    std::vector<int> sites;
    int s;
    while (is >> s) sites.push_back(s);
    EXPECT_EQ(static_cast<int>(sites.size()), n);
    f.gaps.push_back(sites);
    taxon++;
  }
  return f;
}

}  // namespace mapfile

#endif
