// The sampled-mapping store: sampling through the node-state samplers, scoring, copying,
// releasing, and the checks of its buffers.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "MCParameters.h"
#include "MappingFixture.h"
#include "MappingForms.h"

namespace {

using fixture::Form;

// The margin grows with the size of the value, since these log densities are sums over many sites:
// 1e-9 near zero, 1e-6 for a value of -999.
double Tolerance(double x) { return 1e-9 * (1 + std::fabs(x)); }

struct Variant {
  Form form;
  bool beforeRoot;
};

class Store : public ::testing::TestWithParam<Variant> {};

// Draws a history, scores it again from the stored events, and compares the density buffers with
// both. The second draw at the end shows that a released store can be filled again.
TEST_P(Store, SampledHistoryIsStoredWithItsDensity) {
  const Variant v = GetParam();
  auto built = fixture::Build(v.form, true, v.beforeRoot, 71);
  Quorvane& q = built.q();
  // The return value is minus the log density, the same sign as lastProbaMapping. The density
  // buffers hold the log density itself, so the comparison with them below flips the sign.
  const double minusLog = q.computeCurrentFULLmapp();
  EXPECT_EQ(q.isInitFULLmapp, Yes);
  EXPECT_EQ(q.lastProbaMapping, minusLog);
  EXPECT_NEAR(q.FULLmappProba(), minusLog, Tolerance(minusLog));
  // the history ends at the leaves in their data
  for (int i = 0; i < q.Ntaxa; i++) {
    for (int s = 0; s < q.Nsite; s++) {
      // In the Zip form the node states are numbered within each site's compressed alphabet, so
      // they must be compared with ZipData; the raw data number the states differently.
      const int datum = v.form == Form::Zip ? q.ZipData[i][s] : q.Data[i][s];
      // A negative entry names no state, so there is nothing the sampled leaf has to match.
      if (datum >= 0) {
        EXPECT_EQ(static_cast<int>(q.MAPPnodeState[i][s]), datum) << i << " " << s;
      }
    }
  }
  // The Poisson form leaves the per-site terms at exactly zero, so its buffers have no total to
  // compare with the density.
  if (v.form == Form::Poisson) {
    for (int s = 0; s < q.Nsite; s++) EXPECT_EQ(q.FULLmappSiteProba[s], 0.0);
  } else {
    EXPECT_NEAR(q.checkFULLmappProbaBuffers(), -minusLog, Tolerance(minusLog));
    if (v.form == Form::Zip) q.checkFULLmappSubCount();
  }
  // a second history only after the first is released
  q.deleteFULLmapp();
  EXPECT_EQ(q.isInitFULLmapp, No);
  // -1 is the value lastProbaMapping holds while there is no history.
  EXPECT_EQ(q.lastProbaMapping, -1);
  const double again = q.computeCurrentFULLmapp();
  // This is a new random history, so it is compared with its own returned density and not with
  // minusLog.
  EXPECT_NEAR(q.FULLmappProba(), again, Tolerance(again));
  fixture::ReleaseStore(q);
}

INSTANTIATE_TEST_SUITE_P(Forms, Store,
                         ::testing::Values(Variant{Form::Matrix, false}, Variant{Form::Matrix, true},
                                           Variant{Form::Poisson, false}, Variant{Form::Poisson, true},
                                           Variant{Form::Zip, false}, Variant{Form::Zip, true}));

// Both states are built with the same settings and seed, so their tables have the same dimensions
// and can be compared cell by cell.
TEST(StoreCopies, CloneCopiesTheHistoryExactly) {
  auto from = fixture::Build(Form::Zip, true, false, 72);
  auto to = fixture::Build(Form::Zip, true, false, 72);
  Quorvane& a = from.q();
  Quorvane& b = to.q();
  // nothing to copy yet: the target stays as it is
  testing::internal::CaptureStderr();
  // The source holds no history at this point. The call reports that on stderr and returns,
  // leaving the target's tables unallocated, rather than ending the process.
  b.CloneFULLmapp(&a);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: no target mapping to be cloned in CloneFULLmapp\n");
  EXPECT_EQ(b.isInitFULLmapp, No);
  EXPECT_EQ(b.MAPPnbSub, nullptr);

  a.computeCurrentFULLmapp();
  b.CloneFULLmapp(a);
  EXPECT_EQ(b.isInitFULLmapp, Yes);
  EXPECT_EQ(b.lastProbaMapping, a.lastProbaMapping);
  EXPECT_EQ(b.FULLmappSiteProba, nullptr) << "the density buffers are not copied";
  for (int i = 0; i < a.Nnode; i++) {
    for (int s = 0; s < a.Nsite; s++) {
      EXPECT_EQ(b.MAPPnodeState[i][s], a.MAPPnodeState[i][s]);
      // The counts must agree before the events are read, because the loop below runs to the
      // source's count and would pass the end of a shorter target array.
      ASSERT_EQ(b.MAPPnbSub[i][s], a.MAPPnbSub[i][s]);
      for (int e = 0; e < a.MAPPnbSub[i][s]; e++) {
        // Copied positions carry no rounding, so they are compared exactly.
        EXPECT_EQ(b.MAPPabscSub[i][s][e], a.MAPPabscSub[i][s][e]);
        EXPECT_EQ(b.MAPPstateSub[i][s][e], a.MAPPstateSub[i][s][e]);
      }
    }
  }
  // a copy over a held history of other lengths replaces every cell
  a.deleteFULLmapp();
  // The generator has moved on, so this history differs from the one the target still holds. The
  // target is not released first: the copy itself has to replace arrays of other lengths.
  a.computeCurrentFULLmapp();
  b.CloneFULLmapp(&a);
  EXPECT_NEAR(b.FULLmappProba(), a.lastProbaMapping, Tolerance(a.lastProbaMapping));
  fixture::ReleaseStore(a);
  fixture::ReleaseStore(b);
}

// Follows what survives each step: releasing the history keeps the node states and density
// buffers, creating the buffers again zeroes them in place, and deleting them leaves null
// pointers.
TEST(StoreBuffers, ResetAndReleaseKeepWhatTheyShould) {
  auto built = fixture::Build(Form::Matrix, true, false, 73);
  Quorvane& q = built.q();
  testing::internal::CaptureStderr();
  // Without a history the score is the value 1 and a message on stderr; the process goes on.
  EXPECT_EQ(q.FULLmappProba(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR: cannot compute full mapping probability on non-initialized structure\n");
  q.computeCurrentFULLmapp();
  // Values are copied out, not the pointer, so that the comparison after the release can notice a
  // changed row.
  std::vector<double> nodes(q.MAPPnodeState[3], q.MAPPnodeState[3] + q.Nsite);
  const double area1 = q.FULLmappBPProba[1];
  q.deleteFULLmapp();
  EXPECT_EQ(std::vector<double>(q.MAPPnodeState[3], q.MAPPnodeState[3] + q.Nsite), nodes);
  EXPECT_EQ(q.FULLmappBPProba[1], area1);
  // Slot 150 is written by hand, so finding zero there later shows that the reset reaches high
  // slots as well as the low ones.
  q.FULLmappSiteAndBPProba[150][2] = 5;
  q.FULLmappBPProba[150] = 5;
  double* before = q.FULLmappSiteProba;
  q.createFULLmappProbaBuffers();
  EXPECT_EQ(q.FULLmappSiteProba, before) << "reset, not reallocated";
  EXPECT_EQ(q.FULLmappSiteAndBPProba[150][2], 0.0);
  EXPECT_EQ(q.FULLmappBPProba[150], 0.0);
  EXPECT_EQ(q.FULLmappBPProba[1], 0.0);
  q.deleteFULLmappProbaBuffers();
  EXPECT_EQ(q.FULLmappSiteAndBPProba, nullptr);
  fixture::ReleaseStore(q);
}

// The Poisson form is left out because updateFULLmappProbaBuffers ends the process for it, as the
// death test below checks.
TEST(StoreBuffers, RebuildFromTheStoredHistory) {
  for (Form form : {Form::Matrix, Form::Zip}) {
    auto built = fixture::Build(form, true, false, 74);
    Quorvane& q = built.q();
    const double minusLog = q.computeCurrentFULLmapp();
    q.FULLmappSiteProba[0] += 3;  // spoil them, then rebuild
    q.updateFULLmappProbaBuffers();
    EXPECT_NEAR(q.checkFULLmappProbaBuffers(), -minusLog, Tolerance(minusLog));
    fixture::ReleaseStore(q);
  }
}

using StoreDeathTest = ::testing::Test;

// Each EXPECT_EXIT statement runs in a child process, so the damage done in one block never
// reaches the parent and the next block starts from consistent buffers.
TEST_F(StoreDeathTest, MisuseAndBrokenBuffersEndWithStatusOne) {
  auto built = fixture::Build(Form::Zip, true, false, 75);
  Quorvane& q = built.q();
  q.computeCurrentFULLmapp();
  EXPECT_EXIT(q.computeCurrentFULLmapp(), ::testing::ExitedWithCode(1),
              "ERROR: current full mapping already computed");
  // Only the area's total is raised, so the sum over areas no longer equals the sum over sites,
  // and the message gives the difference of -1.
  EXPECT_EXIT(
      {
        q.FULLmappBPProba[2] += 1;
        q.checkFULLmappProbaBuffers();
      },
      ::testing::ExitedWithCode(1), "ERROR1 in checkFULLmappProbaBuffers.*diff of:-1");
  EXPECT_EXIT(
      {
        q.FULLmappSiteAndBPProba[2][0] += 1;  // the site's total stays, area 2's does not
        q.FULLmappSiteAndBPProba[3][0] -= 1;
        q.checkFULLmappProbaBuffers();
      },
      ::testing::ExitedWithCode(1), "ERROR2 in checkFULLmappProbaBuffers.*at BP 2");
  // The two changes cancel in the sum over sites, so the comparison of totals passes and only the
  // site-by-site comparison can fail. It stops at the lower site, 4.
  EXPECT_EXIT(
      {
        q.FULLmappSiteProba[4] += 1;
        q.FULLmappSiteProba[5] -= 1;
        q.checkFULLmappProbaBuffers();
      },
      ::testing::ExitedWithCode(1), "ERROR3 in checkFULLmappProbaBuffers.*at site 4");
  // The density buffers are left alone here; the event counts have their own check, which compares
  // them with the stored history.
  EXPECT_EXIT(
      {
        q.FULLmappSubCount[1][3][0] += 1;
        q.checkFULLmappSubCount();
      },
      ::testing::ExitedWithCode(1),
      "incorrect FULLmappSubCount buffer, at bp 1 site 3 zipstate 0 found [0-9]+ and expected");
  fixture::ReleaseStore(q);

  auto poisson = fixture::Build(Form::Poisson, true, false, 76);
  Quorvane& p = poisson.q();
  p.computeCurrentFULLmapp();
  EXPECT_EXIT(p.updateFULLmappProbaBuffers(), ::testing::ExitedWithCode(1),
              "not implemented, should used zip optimisation by setting: ModeFastCompute Yes");
  fixture::ReleaseStore(p);
}

}  // namespace

namespace {

// The store's tables belong to the state: a state that goes while it holds a
// history, its density buffers and the area counts releases them all (the
// sanitizer build reports anything left behind or freed twice).
TEST(StoreOwnership, AStateGoesWithEverythingItHolds) {
  // The state is built inside the loop and ReleaseStore is not called, so each turn ends with the
  // destructor releasing a full store.
  for (Form form : {Form::Matrix, Form::Poisson, Form::Zip}) {
    auto built = fixture::Build(form, true, true, 81);
    Quorvane& q = built.q();
    q.computeCurrentFULLmapp();
    ASSERT_EQ(q.isInitFULLmapp, Yes);
    EXPECT_EQ(q.FULLmappSubCount != nullptr, form == Form::Zip);
  }
  // counts handed out and then handed to the store are the store's
  auto built = fixture::Build(Form::Zip, true, false, 82);
  Quorvane& q = built.q();
  q.computeCurrentFULLmapp();
  // Until adopt is called the new table belongs to the caller.
  int*** copy = q.createFULLmappSubCount();
  for (int k = 0; k <= q.nbBP; k++)
    for (int s = 0; s < q.Nsite; s++)
      for (int z = 0; z < q.mParam->ZipSize[s]; z++) copy[k][s][z] = q.FULLmappSubCount[k][s][z];
  // The store takes over this very table, as the pointer comparison shows, so the test must not
  // free it afterwards.
  q.FULLmappSubCount.adopt(copy, q.Nsite);
  EXPECT_EQ(static_cast<int***>(q.FULLmappSubCount), copy);
  q.checkFULLmappSubCount();
}

// A breakpoint's death closes its slot in every area-indexed buffer: the
// areas above move down by one, the dead area's counts go, and the store
// stays consistent with the history once the breakpoint is gone.
TEST(StoreOwnership, ClosingAnAreaMovesTheAreasAboveDown) {
  auto built = fixture::Build(Form::Zip, true, false, 83);
  Quorvane& q = built.q();
  q.computeCurrentFULLmapp();
  const int last = q.nbBP;
  const int d = 2;
  // Deep copies are needed because closing the gap moves rows between slots, and saved pointers
  // would move along with the contents.
  std::vector<std::vector<double>> rows;
  std::vector<double> sums;
  std::vector<std::vector<int>> counts;
  for (int k = 0; k <= last; k++) {
    rows.emplace_back(q.FULLmappSiteAndBPProba[k], q.FULLmappSiteAndBPProba[k] + q.Nsite);
    sums.push_back(q.FULLmappBPProba[k]);
    std::vector<int> c;
    for (int s = 0; s < q.Nsite; s++) c.insert(c.end(), q.FULLmappSubCount[k][s], q.FULLmappSubCount[k][s] + q.mParam->ZipSize[s]);
    counts.push_back(c);
  }
  q.closeAreaGap(d, last);
  for (int k = 0; k < last; k++) {
    // With d = 2, slots 0 and 1 keep their rows, slot 2 receives the old row 3, slot 3 the old row
    // 4, and so on up to last - 1.
    const int from = k < d ? k : k + 1;
    EXPECT_EQ(std::vector<double>(q.FULLmappSiteAndBPProba[k], q.FULLmappSiteAndBPProba[k] + q.Nsite), rows[from]) << k;
    EXPECT_EQ(q.FULLmappBPProba[k], sums[from]) << k;
    std::vector<int> c;
    for (int s = 0; s < q.Nsite; s++) c.insert(c.end(), q.FULLmappSubCount[k][s], q.FULLmappSubCount[k][s] + q.mParam->ZipSize[s]);
    EXPECT_EQ(c, counts[from]) << k;
  }
  // The dead area's density row is moved to the freed top slot and not dropped, whereas its counts
  // are gone and leave a null pointer.
  EXPECT_EQ(std::vector<double>(q.FULLmappSiteAndBPProba[last], q.FULLmappSiteAndBPProba[last] + q.Nsite), rows[d]);
  EXPECT_EQ(q.FULLmappSubCount[last], nullptr);
}

// One table maps the settings to the history form, first matching row first.
TEST(MappingForms, TheSettingsSelectOneForm) {
  struct Case {
    Switch matrixBP, modeFast, bpModel;
    MappingForm form;
  };
  // The switches are ordered matrixBP, modeFast, bpModel. A matrix per breakpoint decides alone,
  // then fast mode; bpModel matters only when both are No.
  const Case cases[] = {
      {Yes, Yes, Yes, MappingForm::Matrix},     {Yes, No, No, MappingForm::Matrix},
      {No, Yes, Yes, MappingForm::ZipCATBP},    {No, Yes, No, MappingForm::ZipCATBP},
      {No, No, Yes, MappingForm::PoissonBP},    {No, No, No, MappingForm::Poisson},
  };
  auto built = fixture::Build(Form::Poisson, false, false, 84);
  Quorvane& q = built.q();
  for (const Case& c : cases) {
    q.IsInitMatrixBP = c.matrixBP;
    q.mParam->ModeFastCompute = c.modeFast;
    q.mParam->BPmodel = c.bpModel;
    // The row depends on the current settings, so one state serves for all the cases and no
    // history has to be drawn.
    const MappingFormRow& row = MappingFormRowOf(q);
    EXPECT_EQ(row.form, c.form) << row.name;
    EXPECT_EQ(row.areaTerms, c.form == MappingForm::Matrix || c.form == MappingForm::ZipCATBP);
    EXPECT_EQ(row.areaCounts, c.form == MappingForm::ZipCATBP);
  }
}

}  // namespace
