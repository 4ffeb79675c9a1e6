#ifndef TESTALIGNMENTS_H
#define TESTALIGNMENTS_H

#include <string>
#include <utility>
#include <vector>

// Small independent readers and writers of the converter's formats, written apart from the
// program so that its outputs are checked against text built another way.
using Rows = std::vector<std::pair<std::string, std::string>>;

inline Rows parseFastaText(const std::string& text) {
  Rows rows;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    if (!line.empty() && line[0] == '>') rows.emplace_back(line.substr(1), "");
    else if (!rows.empty()) rows.back().second += line;
    at = end + 1;
  }
  return rows;
}

inline std::string nexusText(const Rows& rows, const std::string& alphabet) {
  std::string text = "#NEXUS\n\n[]\nBegin data;\n    dimensions ntax=" + std::to_string(rows.size()) +
                     " nchar=" + std::to_string(rows.empty() ? 0 : rows[0].second.size()) +
                     ";\n    format datatype=" + alphabet + " gap=-;\n    Matrix\n";
  for (const auto& row : rows) text += row.first + " " + row.second + "\n";
  return text + ";\nend;\n";
}

// `nchar` defaults to the length of the first row; give it when there is no row.
inline std::string phylipText(const Rows& rows, long nchar = -1) {
  if (nchar < 0) nchar = rows.empty() ? 0 : static_cast<long>(rows[0].second.size());
  std::string text = std::to_string(rows.size()) + " " + std::to_string(nchar) + "\n";
  for (const auto& row : rows) text += row.first + " " + row.second + "\n";
  return text;
}

// Keeps the listed sites of every row, in the order given.
inline Rows keepSites(const Rows& rows, const std::vector<int>& sites) {
  Rows kept;
  for (const auto& row : rows) {
    std::string cells;
    for (int site : sites) cells += row.second[site];
    kept.emplace_back(row.first, cells);
  }
  return kept;
}

inline std::vector<int> allSitesBut(int nbSite, const std::vector<int>& left) {
  std::vector<int> sites;
  for (int site = 0; site < nbSite; ++site) {
    bool out = false;
    for (int l : left) out = out || l == site;
    if (!out) sites.push_back(site);
  }
  return sites;
}

#endif
