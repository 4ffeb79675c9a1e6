/*
 * Builds small chains on disk for the statistics tests, writes trace lists as text, and runs
 * programs while capturing their output. A chain starts from an example alignment copied into the
 * scratch directory. Its first state is snapshotted, then each sample is optionally redrawn around
 * that snapshot and appended to the chain file. The parameter record is written last, when the
 * count of saved samples is final.
 */
#include "TestChains.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>

#include "BPmodel.h"
#include "ChainSteps.h"
#include "LauncherInit.h"
#include "MCParameters.h"
#include "Quorvane.h"
#include "Random.h"
#include "SubMatrix.h"

namespace {

// A Dirichlet draw around `centre` with the given concentration (all shapes at least 1).
void DrawAround(std::mt19937& rng, const double* centre, int n, double concentration, double* out) {
  double total = 0;
  for (int k = 0; k < n; k++) {
    // The added 1 keeps the shape positive even for a zero component. For example, a centre of
    // 0.25 at concentration 50 gives shape 13.5.
    std::gamma_distribution<double> g(1 + concentration * centre[k], 1.0);
    out[k] = g(rng);
    total += out[k];
  }
  for (int k = 0; k < n; k++) out[k] /= total;
}

// What every variation starts from: the first state's values.
struct FirstState {
  std::vector<double> lengths;
  std::vector<std::vector<double>> breakpoints;  // compositions, 0..nbBP
  std::vector<std::vector<double>> modes;        // profiles, 0..Nmode-1
  explicit FirstState(const Quorvane& q) {
    for (const AmphiNode& n : q.tree) lengths.push_back(n.branchLength);
    for (int k = 0; k <= q.nbBP; k++) breakpoints.push_back(q.allBP[k]->stationary);
    for (int m = 0; m < q.Nmode; m++) modes.emplace_back(q.Stationary[m], q.Stationary[m] + q.Nstate);
  }
};

// Draws a new state around the snapshot, not around the previous sample, so successive samples do
// not drift away from it. The root's branch length is left alone, and the exponential factor keeps
// the others positive.
void Vary(Quorvane& q, const FirstState& first, std::mt19937& rng) {
  std::uniform_real_distribution<double> u(0, 1);
  std::normal_distribution<double> z(0, 1);
  for (int j = 0; j < q.Nnode; j++)
    if (&q.tree[j] != q.root) q.tree[j].branchLength = first.lengths[j] * std::exp(0.2 * z(rng));
  q.gamma = 0.5 + 1.5 * u(rng);
  q.MeanLength = 0.05 + 0.1 * u(rng);
  q.HPmeanNbBP = 1 + 5 * u(rng);
  q.BPhyperParamConcentration = 1 + 10 * u(rng);
  for (int k = 0; k <= q.nbBP; k++) {
    BP* bp = q.allBP[k];
    DrawAround(rng, first.breakpoints[k].data(), q.Nstate, 50, bp->stationary.data());
    // The matrix is recomputed from the composition just overwritten; a breakpoint without a
    // matrix is skipped.
    if (bp->submatrix) bp->submatrix->ComputeArray();
  }
  if (q.mParam->ModeFastCompute == Yes) {
    for (int m = 0; m < q.Nmode; m++) DrawAround(rng, first.modes[m].data(), q.Nstate, 20, q.Stationary[m]);
    // Both bounds are inclusive. After a mode has been dropped, Nmode is smaller, so sites are
    // drawn from the remaining modes only.
    std::uniform_int_distribution<int> pick(0, q.Nmode - 1);
    for (int s = 0; s < q.Nsite; s++) q.Mode[s] = pick(rng);
  }
  q.Update();
}

}  // namespace

void MakeTestChain(const ScratchDir& dir, const TestChainSpec& spec) {
  const std::string data = spec.name + ".nex";
  dir.CopyIn(ExampleFile(spec.example), data);
  LaunchSettings settings;
  settings.chain = spec.name;
  settings.data = data;
  settings.model = spec.model;
  settings.modes = spec.modes;
  WriteInitAsLauncher(dir.Path(), settings);

  class Random reseed(spec.initSeed);
  std::unique_ptr<MCParameters> param = CreateChain(dir.Path(), spec.name, "init_" + spec.name);
  const FirstState first(*param->currentState);

  std::mt19937 rng(spec.seed);
  Quorvane& q = *param->currentState;
  for (int i = 0; i < spec.samples; i++) {
    if (spec.vary) Vary(q, first, rng);
    if (i == spec.fewerModesFrom) {
      q.Nmode--;
      // Sites of the dropped last mode move to mode 0, so no index reaches Nmode. Going from 3
      // modes to 2, sites holding 2 become 0.
      for (int s = 0; s < q.Nsite; s++)
        if (q.Mode[s] == q.Nmode) q.Mode[s] = 0;
      q.Update();
    }
    AppendSample(q, dir.File(spec.name + ".chain"));
    param->HowManySaved++;
  }
  WriteParameterRecord(*param, dir.File(spec.name + ".param"));
}

std::string TraceListText(const std::vector<std::string>& names, const std::vector<std::vector<double>>& columns) {
  std::ostringstream os;
  // Seventeen significant digits let a double be read back unchanged.
  os.precision(17);
  os << names.size() << " " << (columns.empty() ? 0 : columns[0].size()) << "\n";
  for (const std::string& n : names) os << n << " ";
  os << "\n";
  // The first column sets the row count, so the others must be at least as long.
  for (std::size_t r = 0; !columns.empty() && r < columns[0].size(); r++) {
    for (const std::vector<double>& c : columns) os << c[r] << " ";
    os << "\n";
  }
  return os.str();
}

Outcome RunExternal(const std::string& program, const std::vector<std::string>& args, const std::string& dir) {
  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers refer into words, which must stay unmodified until execvp.
  for (std::string& w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);
  char outName[] = "/tmp/quorv-stats-out-XXXXXX";
  char errName[] = "/tmp/quorv-stats-err-XXXXXX";
  // Output goes to files, not pipes, so the child cannot block on a full pipe while the parent
  // waits for it to end.
  const int out = mkstemp(outName);
  const int err = mkstemp(errName);
  const pid_t pid = fork();
  if (pid == 0) {
    // Only the child changes directory. It leaves through _exit, which does not flush stdio
    // buffers copied from the parent.
    if (chdir(dir.c_str()) != 0) _exit(126);
    dup2(out, 1);
    dup2(err, 2);
    execvp(program.c_str(), argv.data());
    _exit(127);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  Outcome o;
  // A child ended by a signal gives -1; 126 means chdir failed and 127 that execvp did, unless the
  // program itself returns those codes.
  o.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  close(out);
  close(err);
  o.out = ReadWholeFile(outName);
  o.err = ReadWholeFile(errName);
  unlink(outName);
  unlink(errName);
  return o;
}
