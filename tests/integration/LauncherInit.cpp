#include "LauncherInit.h"

#include <cctype>
#include <fstream>

#include "InitScript.h"
#include "LauncherChecks.h"
#include "LauncherOptions.h"
#include "Scratch.h"

// The launcher's parts name the directory it starts programs from; these tests
// start none through it.
const char* const kProgramDirectory = "/nonexistent-program-directory/";

std::string WriteInitAsLauncher(const std::string& dir, const LaunchSettings& s) {
  std::string guessed;
  InDirectory(dir, [&] {
    // The option record as "dravel -f chain -d data -m model [-T topo] [-p profiles] -n -r -e -z" sets it.
    initopt();
    opt.qvname = s.chain;
    opt.data = s.data;
    opt.model = s.model;
    opt.nbcat = s.modes;
    opt.nbratecat = s.rateCategories;
    opt.saveeach = s.saveEvery;
    opt.chainsize = s.chainSize;
    if (!s.profiles.empty()) {
      opt.doEmpirical = 1;
      opt.empirical = s.profiles;
    }
    // The checks and the writer of the launcher's new-chain step, in its order.
    const int dataOK = check_datafile(opt.data);
    empprofiles.clear();
    int profilesOK = 1;
    if (opt.doEmpirical && opt.model == "catbp") profilesOK = check_profiles();
    if (!dataOK || !profilesOK) return;
    // The tree goes into the init file as given (blanks and line breaks dropped), so that
    // the chain's own reader meets trees that the launcher would refuse.
    if (!s.topology.empty()) {
      opt.hastopo = 1;
      opt.topofile = s.topology;
      std::ifstream in(s.topology, std::ios::binary);
      topologyTree.clear();
      for (char c; in.get(c);) {
        if (!std::isspace(static_cast<unsigned char>(c))) topologyTree += c;
      }
    }
    write_init_script();
    guessed = alphabet;
  });
  return guessed;
}
