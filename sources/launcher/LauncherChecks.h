#ifndef LAUNCHER_CHECKS_H
#define LAUNCHER_CHECKS_H

// Checks the launcher runs before it writes an init file or touches a chain:
// running and existence checks of a chain, the alignment check (with optional
// correction), the fixed-profile check and a Newick topology check.

#include <string>
#include <vector>

// Launcher globals filled by the checks and read by the init-file writer.
extern std::vector<std::vector<double>> empprofiles;  // opt.nbcat rows of Nstate values
extern int Nstate;
extern std::string alphabet;  // "dna", "rna", "protein", or a guess "fdna", "frna", "fprotein", "error"
// The fixed starting tree (-T) as read by read_topology, written into the init file.
extern std::string topologyTree;
// Historical size of the profile reader's line buffer; lines of any length are read.
const int MAXchar = 1000;

int check_runing_chain(const std::string& chain);
int check_existing_chain(const std::string& chain);
int check_datafile(const std::string& data);
int check_profiles();
int check_topo(const std::string& file);

// The tree of a topology file read whole: up to its ";", blanks and line breaks
// dropped; it must be a valid Newick tree. Ends the run otherwise.
std::string read_topology(const std::string& file);
// Ends the run unless the leaves of `tree` are exactly `taxa`, each once.
void check_topology_taxa(const std::string& tree, const std::vector<std::string>& taxa);

// The two Newick checkers of check_topo: with branch lengths, and without.
bool readPhylipTree1(const std::string& tree);
bool readPhylipTree2(const std::string& tree);
// Puts a blank on both sides of every ":", "(", ")", "," and ";".
std::string insertSpace(const std::string& text);

#endif
