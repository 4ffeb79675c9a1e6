// Diagnostics of the mapping store: the area buffers agree with each other, and the area
// event counts agree with the stored history.

#include <cmath>
#include <sstream>
#include <vector>

#include "Fatal.h"
#include "MCParameters.h"
#include "MappingProcess.h"
#include "Quorvane.h"

// Three comparisons between tables that hold the same log-densities summed in different ways. The
// compressed sampler adds each event's ln pi to one area, one site and one area-site cell, so an
// event of -1.2 in area 2 at site 3 must show in all three sums. A mismatch ends in Fatal;
// otherwise the total over sites, root terms included, is returned.
double Quorvane::checkFULLmappProbaBuffers() {
  double p1 = 0;
  double rootSum = 0;
  for (int s = 0; s < Nsite; s++) {
    p1 += FULLmappSiteProba[s] + FULLmappBPbeforeRootProba[s];
    rootSum += FULLmappBPbeforeRootProba[s];
  }
  // Root terms belong to no breakpoint area, so they are added here to make this total comparable
  // with the one over sites.
  double p2 = rootSum;
  for (int k = 0; k <= nbBP; k++) p2 += FULLmappBPProba[k];
  if (std::fabs(p1 - p2) > 0.01) {
    std::ostringstream message;
    message << "ERROR1 in checkFULLmappProbaBuffers, incongruent site and BP areas proba mapping "
               "buffers, value for site "
            << p1 << ", for breakpoint area " << p2 << " diff of:" << p1 - p2 << "\n";
    Fatal(message.str());
  }
  // The grand totals can agree while single entries are wrong, so each row and then each column of
  // the area-site table is compared with its own marginal, under a tighter tolerance.
  for (int k = 0; k <= nbBP; k++) {
    double sum = 0;
    for (int s = 0; s < Nsite; s++) sum += FULLmappSiteAndBPProba[k][s];
    const double d = sum - FULLmappBPProba[k];
    if (std::fabs(d) > 0.001) {
      std::ostringstream message;
      message << "ERROR2 in checkFULLmappProbaBuffers, incongruent site and BP areas proba "
                 "mapping buffers, diff of:"
              << d << " at BP " << k << "\n";
      Fatal(message.str());
    }
  }
  for (int s = 0; s < Nsite; s++) {
    double sum = 0;
    for (int k = 0; k <= nbBP; k++) sum += FULLmappSiteAndBPProba[k][s];
    const double d = sum - FULLmappSiteProba[s];
    if (std::fabs(d) > 0.001) {
      std::ostringstream message;
      message << "ERROR3 in checkFULLmappProbaBuffers, incongruent site and BP areas proba "
                 "mapping buffers, diff of:"
              << d << " at site " << s << "\n";
      Fatal(message.str());
    }
  }
  return p1;
}

void Quorvane::checkFULLmappSubCount() {
  // recount[k][s][z], areas 0..nbBP
  std::vector<std::vector<std::vector<int>>> recount(nbBP + 1);
  for (auto& area : recount) {
    area.resize(Nsite);
    // The inner size differs from site to site, and the callback below indexes it unchecked, so
    // the stored history must hold compressed states below ZipSize[site].
    for (int s = 0; s < Nsite; s++) area[s].assign(mParam->ZipSize[s], 0);
  }
  mapping::ForEachStoredSubstitution(*this, [&](int area, int site, int state) {
    recount[area][site][state] += 1;
  });
  for (int k = 0; k <= nbBP; k++) {
    for (int s = 0; s < Nsite; s++) {
      for (int z = 0; z < mParam->ZipSize[s]; z++) {
        // An area without a count table reads as zero, which is correct only if the recount finds
        // no event there.
        const int stored = FULLmappSubCount && FULLmappSubCount[k] ? FULLmappSubCount[k][s][z] : 0;
        if (recount[k][s][z] != stored) {
          std::ostringstream message;
          // In this message "found" is the recount from the history and "expected" is the value in
          // the buffer.
          message << "ERROR in Quorvane::checkFULLmappSubCount, incorrect FULLmappSubCount "
                     "buffer, at bp "
                  << k << " site " << s << " zipstate " << z << " found " << recount[k][s][z]
                  << " and expected " << stored << "\n";
          Fatal(message.str());
        }
      }
    }
  }
}
