// Helper program of TreePostScriptTest: writes a tree and a list of two trees
// as PostScript through the tree library, to "<target>.ps" and
// "<target>list.ps". The library reads its LaTeX header from
// $QUORVANE/aux/header.tex when the program starts, so the test runs this
// program with QUORVANE set.

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "TaxaParameters.h"
#include "Tree.h"
#include "TreeList.h"

namespace {

std::unique_ptr<Tree> ReadNewick(const std::string& text) {
  std::istringstream is(text);
  auto tree = std::make_unique<Tree>(nullptr);
  tree->ReadFromStream(is, 1);
  return tree;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string target = argv[1];
  const std::string newick = argv[2];
  auto tree = ReadNewick(newick);
  std::vector<std::string> names = {"a_b", "c%d", "e#f", "g"};
  tree->RegisterWithData(names.data(), 4);
  tree->ToPS(target, 10, 6, 1, 1, 1, 0);
  TaxaParameters taxa(4, names.data());
  TreeList list(&taxa, 2);
  for (int i = 0; i < 2; i++) list.mTreeArray[i] = ReadNewick(newick);
  list.ToPS(target + "list", 1, 10, 6, 1, 0, 1, 0);
  return 0;
}
