/*
 * The run refers to the caller's options, which must outlive it, but copies the names and
 * replicate count, so these can change separately.
 */
#include "OstrelRun.h"

#include "MCParameters.h"

namespace ostrel {

Run::Run(const options& o, std::unique_ptr<OStree> tree)
    : opt(o), trueDataName(o.trueDataName), simname(o.simname), nbsimu(o.nbsimu),
      activeFunctions{0, 1}, ostree(std::move(tree)) {
  if (opt.doHomoplasie == Yes) activeFunctions.push_back(2);
  if (opt.doHetachTest == Yes) activeFunctions.push_back(3);
}

Run::~Run() = default;

}  // namespace ostrel
