# Reads a Newick tree file with Biopython and prints, for every tree, the line
# "TREE" and then one line per clade below the root: its leaf names, sorted and
# joined by ",", a tab and the length of the branch above it.
import sys

from Bio import Phylo

for tree in Phylo.parse(sys.argv[1], "newick"):
    print("TREE")
    lines = []
    for clade in tree.find_clades():
        if clade is tree.root:
            continue
        names = sorted(leaf.name for leaf in clade.get_terminals())
        lines.append(",".join(names) + "\t" + repr(clade.branch_length))
    for line in sorted(lines):
        print(line)
