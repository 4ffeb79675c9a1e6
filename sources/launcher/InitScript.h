#ifndef INIT_SCRIPT_H
#define INIT_SCRIPT_H

// The init file of a new chain, "init_<chain>": one fixed recipe per model
// ("bp" or "catbp") into which the launcher's options put a few values.

#include <string>
#include <vector>

#include "LauncherOptions.h"

// The text of the init file for the settings in `o` (model "bp" or "catbp"),
// the fixed profiles (used with o.doEmpirical and model "catbp") and the starting
// tree word (used with o.hastopo).
std::string InitScriptText(const options& o, const std::vector<std::vector<double>>& profiles,
                           const std::string& treeWord);

// Writes "init_" + opt.qvname from opt, empprofiles and the tree read from the
// topology file (topologyTree);
// a file that cannot be written ends the run with status 1.
void write_init_script();

#endif
