/*
 * Makes one substitution mapping of the state's current sample and hands it to the outputs the
 * options ask for. SampleMapping picks the routine for the run's model. Each routine first draws
 * node and breakpoint states, then fills the mapping tables from them, and passes the same tables
 * to the block writer, the document drawing and the homoplasy counts. Buffers and tables belong to
 * guard objects made anew for each mapping, so the state must outlive them.
 */
#include "Mappings.h"

#include <memory>
#include <string>

#include "Homoplasy.h"
#include "MCParameters.h"
#include "MornavalOptions.h"
#include "Quorvane.h"

namespace mornaval {

namespace {

// One mapping's arrays, released with the state's operations however the
// mapping ends.
struct MappingTables {
  // Kept as a reference because the arrays must go back to the state that made them.
  Quorvane& q;
  int** nb;
  double*** absc;
  int*** st;
  explicit MappingTables(Quorvane& state)
      : q(state), nb(state.newFULLmappingNBsub()), absc(state.newFULLmappingAbsc()),
        st(state.newFULLmappingState()) {}
  ~MappingTables() {
    q.deleteFULLmappingNBsub(nb);
    q.deleteFULLmappingAbsc(absc);
    q.deleteFULLmappingState(st);
  }
  // A copy would release the same arrays a second time.
  MappingTables(const MappingTables&) = delete;
  MappingTables& operator=(const MappingTables&) = delete;
};

// A node buffer and a breakpoint buffer of ancestral states.
struct StateBuffers {
  Quorvane& q;
  double** node;
  double** bp;
  explicit StateBuffers(Quorvane& state)
      : q(state), node(state.newMornavalNodeBuffer()), bp(state.newMornavalBPbuffer()) {}
  ~StateBuffers() {
    q.deleteMornavalNodeBuffer(node);
    q.deleteMornavalBPbuffer(bp);
  }
  StateBuffers(const StateBuffers&) = delete;
  StateBuffers& operator=(const StateBuffers&) = delete;
};

// Chain "x", kind "MAP" and n = 3 give "ANC_x.MAP3".
std::string Document(const Run& run, const char* kind, int n) {
  return "ANC_" + run.chain + "." + kind + std::to_string(n);
}

// Under the matrix model with -u: the same mapping steps on a data set
// simulated from the sample; the real alignment is back in place afterwards.
void SimulatedDataMapping(Run& run, int n) {
  Quorvane& q = *run.state;
  // Declared before the buffers and tables, so it is destroyed after them: they are released
  // first, and then the real alignment returns.
  AlignmentSwap swap(q);
  int** nodes = SimulatedNodeStates(run);
  swap.Use(nodes);
  q.deleteMornavalNodeBufferAsInt(nodes);
  StateBuffers states(q);
  MappingTables t(q);
  q.mornavalMatrixWithBP(states.node, states.bp);
  const double logP = q.FULLmappingMatrixWithBP(states.node, states.bp, t.nb, t.absc, t.st);
  if (run.opt.doDrawFulMapp)
    q.drawFullMapping(Document(run, "SIMU", n), t.nb, t.st, t.absc, states.node, states.bp, 2);
  if (run.opt.doFullMapp) q.writeAddBranchFullMap(&run.bmapSim->Stream(), t.nb, t.st, t.absc, logP, n);
}

void MatrixMapping(Run& run, int n) {
  Quorvane& q = *run.state;
  StateBuffers states(q);
  MappingTables t(q);
  // This must come first, as the states drawn here are the input of the full mapping on the next
  // line.
  q.mornavalMatrixWithBP(states.node, states.bp);
  const double logP = q.FULLmappingMatrixWithBP(states.node, states.bp, t.nb, t.absc, t.st);
  if (run.opt.doFullMapp) q.writeAddBranchFullMap(&run.bmap->Stream(), t.nb, t.st, t.absc, logP, n);
  if (run.opt.doDrawFulMapp)
    q.drawFullMapping(Document(run, "MAP", n), t.nb, t.st, t.absc, states.node, states.bp, 2);
  if (run.opt.doHomoplasie) run.homoplasy->Step(run, t.nb, t.st);
  // The simulated mapping works in buffers and tables of its own, so it does not overwrite the
  // real mapping held here.
  if (run.opt.doSimulation == Yes) SimulatedDataMapping(run, n);
}

void ZipCATMapping(Run& run, int n) {
  Quorvane& q = *run.state;
  StateBuffers states(q);
  MappingTables t(q);
  q.mornavalZipCATBP(states.node, states.bp);
  const double logP = q.FULLmappingZipCATBP(states.node, states.bp, t.nb, t.absc, t.st);
  // FULLmappingUnzip returns one more state array, which MappingTables does not own; this local
  // guard releases it on leaving the function. The counts and t.absc serve both forms, and only
  // the states are replaced by real ones.
  struct Unzipped {
    Quorvane& q;
    int*** st;
    ~Unzipped() { q.deleteFULLmappingState(st); }
  } real{q, q.FULLmappingUnzip(t.nb, t.absc, t.st)};
  if (run.opt.doFullMapp) q.writeAddBranchFullMap(&run.bmap->Stream(), t.nb, real.st, t.absc, logP, n);
  if (run.opt.doDrawFulMapp) {
    // only the events that change the state, without node or breakpoint states
    StateBuffers empty(q);
    // The reduced mapping gets separate tables because the homoplasy step below still needs the
    // full one.
    MappingTables changes(q);
    q.FULLmappingOnlyTrueSub(t.nb, t.absc, real.st, changes.nb, changes.absc, changes.st);
    q.drawFullMapping(Document(run, "MAP", n), changes.nb, changes.st, changes.absc, empty.node,
                      empty.bp, 1);
  }
  if (run.opt.doHomoplasie) run.homoplasy->Step(run, t.nb, real.st);
}

void PoissonMapping(Run& run, int n) {
  Quorvane& q = *run.state;
  StateBuffers states(q);
  MappingTables t(q);
  q.mornavalPoissonWithBP(states.node, states.bp);
  q.FULLmappingPoissonWithBP(states.node, states.bp, t.nb, t.absc, t.st);
  // Here logP comes from a second call that reads the filled tables, so it has to follow the
  // mapping call.
  const double logP = q.FULLPoissonProbaMapping(states.node, t.nb, t.absc, t.st);
  if (run.opt.doFullMapp) q.writeAddBranchFullMap(&run.bmap->Stream(), t.nb, t.st, t.absc, logP, n);
  if (run.opt.doDrawFulMapp)
    q.drawFullMapping(Document(run, "MAP", n), t.nb, t.st, t.absc, states.node, states.bp, 2);
  if (run.opt.doHomoplasie) run.homoplasy->Step(run, t.nb, t.st);
}

}  // namespace

void SampleMapping(Run& run, int n) {
  // There is no default branch: a new MappingForm value would map nothing until it is given a case
  // here.
  switch (run.model) {
    case MappingForm::Matrix: MatrixMapping(run, n); break;
    case MappingForm::ZipCATBP: ZipCATMapping(run, n); break;
    case MappingForm::PoissonBP:
    case MappingForm::Poisson: PoissonMapping(run, n); break;
  }
}

}  // namespace mornaval
