#ifndef MOVES_BP_INVARIANTS_H
#define MOVES_BP_INVARIANTS_H

// What must hold after every breakpoint or mode move: the two states hold the
// same record and structure, the cached energies equal a recomputation, and in
// mapped mode the stored mapping energy and the density buffers equal a
// recomputation from the held history.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BpMoveFixture.h"

namespace bpfixture {

inline std::string RecordBytes(Chain& c, Quorvane& q, const std::string& name) {
  c.dir.Note(name);
  const std::string file = c.dir.path + "/" + name;
  {
    ocstream os(file);
    os << q;
  }
  std::ifstream is(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(is), std::istreambuf_iterator<char>());
}

inline bool Close(double a, double b, double rel = 1e-9) {
  return std::fabs(a - b) <= rel * std::max(1.0, std::max(std::fabs(a), std::fabs(b)));
}

// Recomputes the energies of q from stale markers and compares them with the
// cached ones (the likelihood only outside mapped mode, where it is kept).
inline void ExpectFreshEnergies(Quorvane& q, const std::string& where) {
  const bool mapped = q.isInitFULLmapp == Yes;
  const double prior = q.mLogPrior;
  const double sampling = q.mLogSampling;
  const double posterior = q.mLogPosterior;
  const std::vector<double> sites = q.mSiteLogSampling;
  q.mLogPrior = -1;
  EXPECT_TRUE(Close(prior, q.logPrior())) << where << ": prior " << prior << " vs " << q.mLogPrior;
  q.mLogPrior = prior;
  if (!mapped) {
    q.mLogSampling = -1;
    q.mLogPosterior = -1;
    q.logPosterior();
    EXPECT_TRUE(Close(sampling, q.mLogSampling)) << where << ": likelihood " << sampling << " vs " << q.mLogSampling;
    EXPECT_TRUE(Close(posterior, q.mLogPosterior)) << where << ": posterior";
    for (int s = 0; s < q.Nsite; s++) EXPECT_TRUE(Close(sites[s], q.mSiteLogSampling[s])) << where << ": site " << s;
    q.mLogSampling = sampling;
    q.mLogPosterior = posterior;
    q.mSiteLogSampling = sites;
  } else {
    const double stored = q.lastProbaMapping;
    EXPECT_TRUE(Close(stored, q.FULLmappProba())) << where << ": mapping energy " << stored << " vs "
                                                  << q.FULLmappProba();
    const std::vector<double> buffers = MappingBuffers(q);
    const std::vector<int> counts = SubCounts(q);
    q.updateFULLmappProbaBuffers();
    const std::vector<double> again = MappingBuffers(q);
    ASSERT_EQ(buffers.size(), again.size());
    for (std::size_t i = 0; i < buffers.size(); i++)
      ASSERT_TRUE(Close(buffers[i], again[i])) << where << ": mapping buffer entry " << i << " " << buffers[i]
                                               << " vs " << again[i];
    EXPECT_EQ(counts, SubCounts(q)) << where << ": area counts";
  }
}

// The two states agree, and the working state's caches are fresh.
inline void ExpectInvariants(Chain& c, const std::string& where) {
  ASSERT_EQ(Structure(c.next()), Structure(c.current())) << where;
  ASSERT_EQ(RecordBytes(c, c.next(), "next.rec"), RecordBytes(c, c.current(), "current.rec")) << where;
  EXPECT_EQ(c.next().lastProbaMapping, c.current().lastProbaMapping) << where;
  ExpectFreshEnergies(c.next(), where);
}

}  // namespace bpfixture

#endif
