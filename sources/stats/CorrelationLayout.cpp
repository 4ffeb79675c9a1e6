// Construction of a Correlation, its column layout and names, and the accessors.

#include <string>

#include "Constants.h"
#include "Correlation.h"
#include "MCParameters.h"
#include "Quorvane.h"

// Records which blocks are wanted but counts no columns yet, since the dimensions are known only
// when init is called. A ci of -1 selects defaultCI; another value is kept as given.
Correlation::Correlation(Switch dodefault, Switch donbbp, Switch doprofile, Switch docat, Switch doPi,
                         Switch doRR, Switch doCATBP, Switch doCATsite, Switch doCATBPsite, Switch fromQuvo,
                         double ci)
    : alphabet(AminoAcids),
      burnin(0),
      nbsample(0),
      nbparameter(0),
      nbdefaultparam(0),
      Nnode(0),
      Nmode(0),
      Nstate(0),
      Nsite(0),
      idStartCATBP(-1),
      idStartCAT(-1),
      idStartCATBProot(-1),
      CI(ci == -1 ? defaultCI : ci),
      doNbBPperBranch(No),
      doProfilePerBranch(No),
      doCATprofile(No),
      doMeanProfile(No),
      doRelRate(No),
      doCATBPprofile(No),
      doCATsiteProfileEnt(No),
      doCATBPsiteProfileEnt(No),
      fromQuorvane(fromQuvo),
      isSort(No),
      doDefaultParam(No) {
  if (fromQuvo == Yes) {
    nbdefaultparam = dodefault == Yes ? nbMonitoredParamater : 0;
    doNbBPperBranch = donbbp;
    doProfilePerBranch = doprofile;
    doMeanProfile = doPi;
    doRelRate = doRR;
    doCATBPprofile = doCATBP;
    doCATprofile = docat;
    doDefaultParam = dodefault;
    doCATsiteProfileEnt = doCATsite;
    doCATBPsiteProfileEnt = doCATBPsite;
  } else {
    // The block switches passed in are ignored for a trace list: they all stay No, so init adds no
    // column beyond nbdefaultparam.
    nbdefaultparam = 1;
  }
}

// The replay state is built on the replay parameters: it goes first.
Correlation::~Correlation() { replayState.reset(); }

// Turns the switches into a column count, then sizes the per-column arrays with it, so
// nbdefaultparam and the switches must be final before the call. It also resets nbsample and
// burnin to 0: values set earlier are lost.
void Correlation::init(int nnode, int nstate, int nmode, int nsite) {
  nbsample = 0;
  burnin = 0;
  Nnode = nnode;
  Nstate = nstate;
  Nmode = nmode;
  Nsite = nsite;
  // Chosen before makeNames runs, because the names take their letters from it.
  alphabet = Nstate == 4 ? DNAletters : AminoAcids;

  // Blocks are added in the order in which makeNames names them. With 17 default columns, 20
  // states, and the mean profile and relative rates on, the count goes 17, 37, then 37 + 190 =
  // 227.
  nbparameter = nbdefaultparam;
  if (doMeanProfile == Yes) nbparameter += Nstate;
  if (doRelRate == Yes) nbparameter += Nstate * (Nstate - 1) / 2;
  if (doNbBPperBranch == Yes) nbparameter += Nnode;
  if (doProfilePerBranch == Yes) nbparameter += Nnode * Nstate;
  if (doCATBPprofile == Yes) {
    // Taken before the block is added, so it is the index of the block's first column. Mode m,
    // branch j, state k is then named at idStartCATBP + (m * Nnode + j) * Nstate + k.
    idStartCATBP = nbparameter;
    nbparameter += Nmode * Nnode * Nstate;
  }
  if (doCATprofile == Yes) {
    idStartCAT = nbparameter;
    nbparameter += Nmode * Nstate;
  }
  if (doCATsiteProfileEnt == Yes) nbparameter += Nsite;
  if (doCATBPsiteProfileEnt == Yes) nbparameter += Nsite;

  parameterName.assign(nbparameter, std::string());
  // makeNames writes by index without checking the size, so parameterName must already have its
  // nbparameter entries. For a trace list the names are still empty after this.
  if (fromQuorvane == Yes) makeNames();
  parameters.assign(nbparameter, std::vector<double>());
  sortparameters.assign(nbparameter, std::vector<double>());
  covparam.assign(nbparameter, std::vector<double>());
  covnorm.assign(nbparameter, std::vector<double>());
  meanparam.assign(nbparameter, 0.0);
  variance.assign(nbparameter, 0.0);
  effectiveSize.assign(nbparameter, 0.0);
  isConstant.assign(nbparameter, No);
  CIbuffer.assign(nbparameter, {0.0, 0.0});
}

// A single index runs through all the blocks, so the order of these tests is the column order. A
// block added or resized here needs the same change in init, or the index runs past the array or
// leaves names empty.
void Correlation::makeNames() {
  int i = 0;
  if (doDefaultParam == Yes)
    for (int p = 0; p < nbMonitoredParamater; p++) parameterName[i++] = CONSTdefaultParameterName[p];
  const auto letter = [this](int k) { return std::string(1, alphabet[k]); };
  // The trailing spaces are part of the stored name, so comparing it with an unpadded name fails.
  if (doMeanProfile == Yes)
    for (int k = 0; k < Nstate; k++) parameterName[i++] = "pi" + letter(k) + std::string(20, ' ');
  // Each unordered pair appears once, with the lower index first: the letters ACGT give AtoC,
  // AtoG, AtoT, CtoG, CtoT and GtoT, the 4 * 3 / 2 = 6 columns counted in init.
  if (doRelRate == Yes)
    for (int a = 0; a < Nstate; a++)
      for (int b = a + 1; b < Nstate; b++) parameterName[i++] = letter(a) + "to" + letter(b) + std::string(18, ' ');
  if (doNbBPperBranch == Yes)
    for (int j = 0; j < Nnode; j++) parameterName[i++] = "nBPbranch" + std::to_string(j) + std::string(4, ' ');
  if (doProfilePerBranch == Yes)
    for (int j = 0; j < Nnode; j++)
      for (int k = 0; k < Nstate; k++)
        parameterName[i++] = "branchBP" + std::to_string(j) + "-pi" + letter(k) + std::string(6, ' ');
  if (doCATBPprofile == Yes)
    for (int m = 0; m < Nmode; m++)
      for (int j = 0; j < Nnode; j++)
        for (int k = 0; k < Nstate; k++)
          parameterName[i++] = "mode" + std::to_string(m) + "-branch" + std::to_string(j) + "-pi" + letter(k);
  if (doCATprofile == Yes)
    for (int m = 0; m < Nmode; m++)
      for (int k = 0; k < Nstate; k++) parameterName[i++] = "mode" + std::to_string(m) + "-pi" + letter(k);
  if (doCATsiteProfileEnt == Yes)
    for (int s = 0; s < Nsite; s++) parameterName[i++] = "siteCATent" + std::to_string(s);
  if (doCATBPsiteProfileEnt == Yes)
    for (int s = 0; s < Nsite; s++) parameterName[i++] = "siteCATBPent" + std::to_string(s);
}

void Correlation::createParameterBuffer() {
  // Rows are appended as they are read, so a count announced by a damaged
  // file never allocates much more than the rows that are really there.
  const std::int64_t expected = nbsample < 4096 ? nbsample : 4096;
  // Only capacity is reserved and the columns keep size 0, so values must be pushed, not assigned
  // by index. With nbsample at 100000, room for 4096 rows is reserved and the vectors grow from
  // there.
  for (int j = 0; j < nbparameter; j++) {
    parameters[j].clear();
    parameters[j].reserve(static_cast<std::size_t>(expected));
  }
}

std::string Correlation::getParameterName(int i) const {
  // An index out of range yields the text "NULL", whereas accessors such as getMean index their
  // arrays unchecked.
  if (i < 0 || i >= nbparameter) return "NULL";
  return parameterName[i];
}

void Correlation::getParameters(const std::string& chainname, int burn) {
  if (fromQuorvane == Yes)
    getQuorvaneParameters(chainname, burn);
  else
    getListParameters(chainname, burn);
}
