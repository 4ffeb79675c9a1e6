/*
 * Turns ancestral states drawn sample by sample into state frequencies, and those into logo files.
 * Each retained sample goes through DrawAndCount, which lets the state object draw under the run's
 * model and adds one unit of weight per node and site to a flat table. After the last sample
 * WriteFrequencies divides that table in place, so it must run once and nothing may be counted
 * after it. A finished file is committed before the external logo program is started on it.
 */
#include "AncestralCounts.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <sstream>
#include <iostream>

#include "MCParameters.h"
#include "MornavalOptions.h"
#include "Quorvane.h"

extern char** environ;

namespace mornaval {

// The cast stands first so that the whole product is formed in size_t; three ints multiplied could
// overflow on a large tree with a long alignment.
AncestralCounts::AncestralCounts(int nnode, int nsite, int nstate)
    : nnode_(nnode),
      nsite_(nsite),
      nstate_(nstate),
      count_(static_cast<std::size_t>(nnode) * nsite * nstate, 0.0) {}

void AncestralCounts::DrawAndCount(Run& run, double** node, double** bp) {
  Quorvane& q = *run.state;
  double** counted = node;
  double** unzipped = nullptr;
  switch (run.model) {
    case MappingForm::Matrix: q.mornavalMatrixWithBP(node, bp); break;
    case MappingForm::PoissonBP:
    case MappingForm::Poisson: q.mornavalPoissonWithBP(node, bp); break;
    case MappingForm::ZipCATBP:
      q.mornavalZipCATBP(node, bp);
      // The zipped states are not the real ones that CountStates expects, so they are translated
      // into a second buffer. That buffer is released below, while node stays with the caller.
      unzipped = q.unzipMornaval(node);
      counted = unzipped;
      break;
  }
  CountStates(counted, run.model == MappingForm::ZipCATBP
                          ? "WARNING: found unknown in ancestral sequence !\n"
                          : "WARNING: found unknown in ancestral sequence reconstruction !\n");
  if (unzipped) q.deleteMornavalNodeBuffer(unzipped);
}

void AncestralCounts::CountStates(double** states, const char* warning) {
  for (int n = 0; n < nnode_; n++) {
    for (int j = 0; j < nsite_; j++) {
      const int v = static_cast<int>(states[n][j]);
      // Any value outside 0 to nstate_-1 must take the other branch, since it would index the
      // counts of another cell. With 4 states, a -1 adds 0.25 to each of them.
      if (v >= 0 && v < nstate_) {
        Cell(n, j, v) += 1;
      } else {
        std::cerr << warning;
        for (int k = 0; k < nstate_; k++) Cell(n, j, k) += 1.0 / nstate_;
      }
    }
  }
}

void RunLogoProgram(const std::string& binpath, const std::string& name, const std::vector<std::string>& args) {
  std::string program = binpath + "/" + name;
  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers refer into words, which must not change until the spawn has returned.
  for (std::string& w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);
  // Text still buffered here has to go out first, or it would appear after the child's own output.
  std::cout.flush();
  std::fflush(stdout);
  pid_t pid = 0;
  bool ok = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
  if (ok) {
    int status = 0;
    // A signal can interrupt the wait; it is then repeated, so that the child is still collected.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  if (!ok)
    std::cerr << "WARNING, could not compute logo, set path to quorvane binaries using -y option\n";
}

void AncestralCounts::WriteFrequencies(Run& run, int retained) {
  const Quorvane& q = *run.state;
  const int ntaxa = q.Ntaxa;
  // State 2 drawn in three of four samples becomes 3/4 = 0.75. The rows sum to 1 only if retained
  // equals the number of draws counted.
  for (double& c : count_) c /= retained;
  for (int n = ntaxa; n < nnode_; n++) {
    const std::string name = "ANC_" + run.chain + "-branch" + std::to_string(n) + ".vantorpseq";
    // The sums are checked even when no file is asked for.
    std::unique_ptr<files::DurableFile> file;
    if (run.opt.doAncSeq) file = files::OpenOutput(name, run.inputs);
    std::ostringstream unused;
    std::ostream& os = file ? file->Stream() : unused;
    if (run.opt.doAncSeq) os << nsite_ << "\n";
    for (int j = 0; j < nsite_; j++) {
      if (run.opt.doAncSeq) os << "site" << j << " 1 ";
      double sum = 0;
      for (int k = 0; k < nstate_; k++) {
        sum += Count(n, j, k);
        if (run.opt.doAncSeq) os << Count(n, j, k) << " ";
      }
      if (run.opt.doAncSeq) os << "\n";
      if (sum < 0.999 || sum > 1.001)
        std::cerr << "sum " << sum << " at site " << j << " branche " << n << "\n";
    }
    if (run.opt.doAncSeq) {
      files::CommitOutput(*file);
      RunLogoProgram(run.opt.binpath, nstate_ == 20 ? "vantorpseqaa" : "vantorpseqnt", {name, name + ".ps", "1"});
    }
  }
  if (!run.opt.doAncEmp) return;
  const std::string name = "ANC_" + run.chain + ".emplogo";
  const std::unique_ptr<files::DurableFile> file = files::OpenOutput(name, run.inputs);
  std::ostream& os = file->Stream();
  os << ntaxa - 1 << "\n";
  for (int n = ntaxa; n < nnode_; n++) {
    os << "branche-" << n << " ";
    double sum = 0;
    for (int k = 0; k < nstate_; k++) {
      double mean = 0;
      for (int j = 0; j < nsite_; j++) mean += Count(n, j, k);
      mean /= nsite_;
      sum += mean;
      os << mean << " ";
    }
    os << "\n";
    if (sum < 0.999 || sum > 1.001) std::cerr << "sum " << sum << " branche " << n << "\n";
  }
  files::CommitOutput(*file);
  RunLogoProgram(run.opt.binpath, nstate_ == 20 ? "vantorpaa" : "vantorpnt", {name, name + ".ps"});
}

}  // namespace mornaval
