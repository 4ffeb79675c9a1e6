#ifndef TREETESTHELPERS_H
#define TREETESTHELPERS_H

#include <memory>
#include <sstream>
#include <string>

#include "Tree.h"

// Reads Newick text the way the init file's tree is read (header form).
inline std::unique_ptr<Tree> ReadNewick(const std::string& text) {
  std::istringstream is(text);
  auto tree = std::make_unique<Tree>(nullptr);
  tree->ReadFromStream(is, 1);
  return tree;
}

inline std::string WriteNewick(Tree& tree, int withLengths, int withProbs, int withNames,
                               int withInternalLabels) {
  std::ostringstream os;
  tree.Phylip(os, withLengths, withProbs, withNames, withInternalLabels);
  return os.str();
}

// A regular expression matching exactly `text` (for the death tests' stderr).
inline std::string Exactly(const std::string& text) {
  std::string out = "^";
  for (char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out + "$";
}

#endif
