#include "RateClasses.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <unordered_map>

namespace batch {

namespace {

struct Remembered {
  std::vector<double> rates;  // the site rates split
  std::vector<int> ofSite;    // the columns' pattern of each site
  std::vector<int> codes;     // and their codes
  int ntaxa = -1;
  RateUnits result;
  bool Matches(const SitePatterns& columns, const double* rate, int nsite, int t) const {
    return t == ntaxa && static_cast<int>(rates.size()) == nsite &&
           codes.size() == columns.codes.size() &&
           std::memcmp(rates.data(), rate, sizeof(double) * nsite) == 0 &&
           static_cast<int>(columns.ofSite.size()) >= nsite &&
           std::memcmp(ofSite.data(), columns.ofSite.data(), sizeof(int) * nsite) == 0 &&
           (codes.empty() ||
            std::memcmp(codes.data(), columns.codes.data(), sizeof(int) * codes.size()) == 0);
  }
};

// The class of each site's rate, classes numbered in order of first use.
std::vector<int> ClassesOf(const double* rate, int nsite, std::vector<double>& values) {
  std::vector<int> classOf(nsite, 0);
  values.clear();
  std::unordered_map<double, int> index;
  for (int site = 0; site < nsite; site++) {
    auto found = index.emplace(rate[site], static_cast<int>(values.size()));
    if (found.second) values.push_back(rate[site]);
    classOf[site] = found.first->second;
  }
  return classOf;
}

// Whether the rates of the first sites are mostly distinct (a chain's free
// rates once they have moved): grouping would then find next to nothing.
bool MostlyDistinct(const double* rate, int nsite) {
  const int sample = nsite < 256 ? nsite : 256;
  std::vector<double> first(rate, rate + sample);
  std::sort(first.begin(), first.end());
  const int distinct = static_cast<int>(std::unique(first.begin(), first.end()) - first.begin());
  return sample >= 32 && 4 * distinct > 3 * sample;
}

// Every site its own unit and class (no codes: a class of one unit is never
// walked as a block).
void EverySiteAlone(const double* rate, int nsite, RateUnits& out) {
  out.rates.assign(rate, rate + nsite);
  out.classStart.resize(nsite + 1);
  out.units.count = nsite;
  out.units.ofSite.resize(nsite);
  out.units.firstSite.resize(nsite);
  out.units.codes.clear();
  for (int site = 0; site <= nsite; site++) out.classStart[site] = site;
  for (int site = 0; site < nsite; site++)
    out.units.ofSite[site] = out.units.firstSite[site] = site;
}

void Split(const SitePatterns& columns, const double* rate, int nsite, int ntaxa, RateUnits& out) {
  if (MostlyDistinct(rate, nsite)) {
    EverySiteAlone(rate, nsite, out);
    return;
  }
  std::vector<int> classOf = ClassesOf(rate, nsite, out.rates);
  const int nclass = static_cast<int>(out.rates.size());
  SitePatterns mixed;  // units numbered in order of first site
  SplitByClass(columns, classOf, nclass, mixed);
  // Renumbered class after class (a stable counting sort).
  out.classStart.assign(nclass + 1, 0);
  for (int u = 0; u < mixed.count; u++) out.classStart[classOf[mixed.firstSite[u]] + 1]++;
  for (int c = 0; c < nclass; c++) out.classStart[c + 1] += out.classStart[c];
  std::vector<int> next(out.classStart.begin(), out.classStart.end() - 1);
  std::vector<int> renumber(mixed.count);
  SitePatterns& units = out.units;
  units.count = mixed.count;
  units.firstSite.assign(mixed.count, 0);
  for (int u = 0; u < mixed.count; u++) {
    const int to = next[classOf[mixed.firstSite[u]]]++;
    renumber[u] = to;
    units.firstSite[to] = mixed.firstSite[u];
  }
  units.ofSite.resize(nsite);
  for (int site = 0; site < nsite; site++) units.ofSite[site] = renumber[mixed.ofSite[site]];
  units.codes.clear();
  if (columns.codes.empty()) return;
  units.codes.resize(static_cast<std::size_t>(ntaxa) * units.count);
  for (int taxon = 0; taxon < ntaxa; taxon++) {
    const int* from = columns.CodesOf(taxon);
    int* to = units.codes.data() + static_cast<std::size_t>(taxon) * units.count;
    for (int u = 0; u < units.count; u++) to[u] = from[columns.ofSite[units.firstSite[u]]];
  }
}

}  // namespace

const RateUnits& SplitByRate(const SitePatterns& columns, const double* rate, int nsite,
                             int ntaxa) {
  // A few entries: the forms group different columns (and the benchmarks
  // alternate grouped and ungrouped columns).
  static thread_local Remembered entries[4];
  static thread_local int next = 0;
  for (Remembered& e : entries) {
    if (e.Matches(columns, rate, nsite, ntaxa)) return e.result;
  }
  Remembered& last = entries[next];
  next = (next + 1) % 4;
  last.rates.assign(rate, rate + nsite);
  last.ofSite.assign(columns.ofSite.begin(), columns.ofSite.begin() + nsite);
  last.ntaxa = ntaxa;
  last.codes = columns.codes;
  Split(columns, rate, nsite, ntaxa, last.result);
  return last.result;
}

}  // namespace batch
