// The two sliding moves of the breakpoint tree. The node N at the bottom of a
// branch Bu slides along the path from the bottom of Bc (Bu's other child)
// up to N, down Bv to the node M below it and down B3 (one of Bv's children).
// Before M the topology stays; past M, N lands on B3 and Bv hangs below it
// with B4 (Bv's other child) and Bc. Every breakpoint keeps its place on the
// path; the proposal term is the change of n ln(length) over the branches
// whose lengths changed (positions are fractions of branch lengths).
//
// Node sliding draws Bv among all internal branches but the root's; root
// sliding takes Bv among the root's children (the internal one when the other
// is a leaf), so that N is the root. The root's children after a crossing can
// differ from those before: the ratio of the two choices of Bv enters the
// proposal term.

#include "BreakpointTreeProposals.h"
#include "BreakpointTreeSupport.h"
#include "MCParameters.h"
#include "Quorvane.h"
#include "Random.h"
#include "TopologyMoveSupport.h"

namespace {

using topology::BreakpointList;
using topology::LengthOf;
using topology::SetLength;

using topology::SlideResult;

// The branches of the slide; Bv has two children.
struct SlidePath {
  Branch* Bu;
  Branch* Bv;
  Branch* Bc;
  Branch* B3;
};

double NLogL(const Branch* b) { return topology::CountLogLength(b->nbBP, LengthOf(b)); }

// N stays between the bottom of Bc and M, at c from the bottom of Bc.
void SlideBeforeM(const SlidePath& s, double c, double lBcBv) {
  const double lBc = LengthOf(s.Bc);
  const double lBv = LengthOf(s.Bv);
  BreakpointList onBc, onBv;
  // positions from the bottom of Bc: Bc's from its last, then Bv's from its first
  for (const auto& e : topology::DistancesFromBottom(s.Bc)) {
    if (e.distance < c)
      onBc.push_back({e.bp, c - e.distance});
    else
      onBv.push_back({e.bp, e.distance - c});
  }
  for (const auto& e : topology::DistancesFromTop(s.Bv)) {
    const double position = lBc + e.distance;
    if (position < c)
      onBc.push_back({e.bp, c - position});
    else
      onBv.push_back({e.bp, position - c});
  }
  (void)lBv;
  SetLength(s.Bc, c);
  SetLength(s.Bv, lBcBv - c);
  topology::PlaceOnBranch(s.Bc, onBc, c);
  topology::PlaceOnBranch(s.Bv, onBv, lBcBv - c);
}

// N lands on B3 at d0 below M.
void SlidePastM(const SlidePath& s, double c, double lBcBv, double lPath) {
  const double d0 = c - lBcBv;
  const double lBv = LengthOf(s.Bv);
  Branch* B4 = topology::OtherChild(s.Bv, s.B3);
  // Bv's and Bc's breakpoints all go to Bc, which now hangs from M
  BreakpointList onBc = topology::DistancesFromBottom(s.Bv);
  for (const auto& e : topology::DistancesFromTop(s.Bc)) onBc.push_back({e.bp, lBv + e.distance});
  // B3's are split at d0 from its top: above d0 they go to Bv, seen from N
  BreakpointList onBv, onB3;
  for (const auto& e : topology::DistancesFromTop(s.B3)) {
    if (e.distance > d0)
      onB3.push_back({e.bp, e.distance - d0});
    else
      onBv.push_back({e.bp, d0 - e.distance});
  }
  SetLength(s.Bv, d0);
  SetLength(s.B3, lPath - c);
  SetLength(s.Bc, lBcBv);
  topology::PlaceOnBranch(s.Bc, onBc, lBcBv);
  topology::PlaceOnBranch(s.Bv, onBv, d0);
  topology::PlaceOnBranch(s.B3, onB3, lPath - c);
  topology::SetChildren(s.Bu, s.B3, s.Bv);
  topology::SetChildren(s.Bv, B4, s.Bc);
}

}  // namespace

SlideResult topology::SlideProposal(Quorvane& q, Branch* Bv, bool b3Left, double offset) {
  const SlidePath s{Bv->upB, Bv, topology::OtherChild(Bv->upB, Bv), b3Left ? Bv->leftB : Bv->rightB};
  SlideResult result;
  const double lBcBv = LengthOf(s.Bc) + LengthOf(s.Bv);
  const double lPath = lBcBv + LengthOf(s.B3);
  const double c = LengthOf(s.Bc) + offset;
  result.refused = !(lPath > 0);
  if (result.refused) return result;
  const double reflected = topology::ReflectIntoInterval(c, lPath);
  const double before = NLogL(s.Bc) + NLogL(s.Bv) + NLogL(s.B3);
  if (reflected <= lBcBv) {
    SlideBeforeM(s, reflected, lBcBv);
  } else {
    SlidePastM(s, reflected, lBcBv, lPath);
    result.crossed = true;
  }
  topology::RefreshBreakpointsInForce(q);
  result.H = NLogL(s.Bc) + NLogL(s.Bv) + NLogL(s.B3) - before;
  return result;
}

namespace {

bool HasTwoChildren(const Branch* b) { return b && b->leftB && b->rightB; }

// Probability of taking Bv among the root's children: 1/2 when both are
// internal, 1 when Bv is the only internal one.
double RootChildChoice(const Branch* root) {
  return HasTwoChildren(root->leftB) && HasTwoChildren(root->rightB) ? 0.5 : 1.0;
}

}  // namespace

double Quorvane::BPnodeSlidingMove(double delta, int N, Quorvane* BackUp) {
  (void)N;
  topology::RefuseUnworkable(*this, "BPnodeSliding", 3, false);
  const double oldEnergy = logPosterior();
  Branch* Bv;
  do {
    Bv = &branchTree[chooseRandomUniformBranch()];
  } while (!HasTwoChildren(Bv));
  const bool b3Left = Random::Uniform() > 0.5;
  const SlideResult r = topology::SlideProposal(*this, Bv, b3Left, delta * (Random::Uniform() - 0.5));
  if (r.refused) return 0;
  return topology::FinishBreakpointTreeMove(*this, BackUp, oldEnergy, r.H, false);
}

double Quorvane::BProotSlidingMove(double delta, int N, Quorvane* BackUp) {
  (void)N;
  topology::RefuseUnworkable(*this, "BProotSliding", 3, false);
  const double oldEnergy = logPosterior();
  Branch* Bv = Random::Uniform() > 0.5 ? branchRoot->leftB : branchRoot->rightB;
  if (!HasTwoChildren(Bv)) Bv = topology::OtherChild(branchRoot, Bv);
  const double forwardChoice = RootChildChoice(branchRoot);
  const bool b3Left = Random::Uniform() > 0.5;
  const SlideResult r = topology::SlideProposal(*this, Bv, b3Left, delta * (Random::Uniform() - 0.5));
  if (r.refused) return 0;
  const double reverseChoice = RootChildChoice(branchRoot);
  const double H = r.H + std::log(forwardChoice) - std::log(reverseChoice);
  return topology::FinishBreakpointTreeMove(*this, BackUp, oldEnergy, H, false);
}
