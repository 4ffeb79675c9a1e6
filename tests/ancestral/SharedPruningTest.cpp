// The samplers prune a group of equal sites (equal columns, and under CAT equal
// modes) once per rate category and reuse the vectors at its other sites: the
// draws must be exactly those of pruning every site on its own, which is what
// the samplers do with column grouping turned off.

#include <gtest/gtest.h>

#include <vector>

#include "AncestralFixture.h"
#include "Random.h"
#include "SitePatterns.h"

namespace {

using anc::Form;

// Five distinct columns over 4 taxa (one with a missing cell), repeated out of
// order, and two CAT modes that split equal columns into different groups.
anc::Setup MixedSetup(Form form, int ncat) {
  const std::vector<std::vector<int>> columns = {
      {0, 1, 1, 2}, {3, 3, 3, 3}, {0, 1, 1, -1}, {2, 0, 1, 3}, {1, 1, 0, 0}};
  const int nsite = 60;
  anc::Setup s;
  s.form = form;
  s.data.assign(4, std::vector<int>(nsite));
  s.modes.assign(nsite, 0);
  for (int j = 0; j < nsite; j++) {
    const std::vector<int>& c = columns[(j * 7 + j / 5) % columns.size()];
    for (int i = 0; i < 4; i++) s.data[i][j] = c[i];
    s.modes[j] = (j / 3) % 2;
  }
  anc::FourTaxonTree(s);
  s.ncat = ncat;
  s.shape = 0.6;
  return s;
}

struct Draws {
  std::vector<double> states;
  double logProbability = 0;
};

Draws DrawMany(Quorvane& q, Form form, bool grouped) {
  batch::groupColumns = grouped;
  class Random seeder(2024);
  Draws d;
  double** node = q.newMornavalNodeBuffer();
  double** bp = q.newMornavalBPbuffer();
  for (int call = 0; call < 20; call++) {
    d.logProbability += anc::Sample(q, form, node, bp);
    for (int n = 0; n < q.Nnode; n++) d.states.insert(d.states.end(), node[n], node[n] + q.Nsite);
    for (int k = 0; k < q.nbBP; k++) d.states.insert(d.states.end(), bp[k], bp[k] + q.Nsite);
  }
  q.deleteMornavalBPbuffer(bp);
  q.deleteMornavalNodeBuffer(node);
  batch::groupColumns = true;
  return d;
}

TEST(SharedPruning, EqualSitesDrawExactlyAsWhenPrunedOneByOne) {
  for (Form form : {Form::Poisson, Form::Matrix, Form::CatFull, Form::CatZip}) {
    for (int ncat : {0, 4}) {
      anc::Model model = anc::Build(MixedSetup(form, ncat));
      Quorvane& q = *model.state;
      const Draws shared = DrawMany(q, form, true);
      const Draws alone = DrawMany(q, form, false);
      EXPECT_EQ(shared.states, alone.states) << static_cast<int>(form) << " categories " << ncat;
      EXPECT_EQ(shared.logProbability, alone.logProbability) << static_cast<int>(form) << " categories " << ncat;
    }
  }
}

}  // namespace
