/*
 * Groups alignment columns that are identical once negative cells are coded alike. GroupSites
 * hashes the columns, numbers the distinct ones by first site and tabulates their codes per taxon;
 * GroupSitesRemembered keeps a few such results per thread and compares the cells before reusing
 * one. SplitByClass refines a grouping by a further label of each site, working from the pattern
 * numbers without going back to the alignment.
 */
#include "SitePatterns.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace batch {

bool groupColumns = true;

SitePatterns GroupSites(const std::vector<std::vector<int>>& data, int ntaxa, int nsite,
                        int missing, bool group) {
  static std::atomic<unsigned long> generations{0};
  group = group && groupColumns;
  SitePatterns out;
  // The first number given is 1, so the default 0 never comes from here. The counter is atomic
  // because the per-thread caches below can call in from several threads at once.
  out.generation = ++generations;
  out.ofSite.assign(nsite, 0);
  auto code = [&](int taxon, int site) {
    const int state = data[taxon][site];
    return state < 0 ? missing : state;
  };
  if (!group) {
    out.count = nsite;
    out.firstSite.resize(nsite);
    out.codes.resize(static_cast<std::size_t>(ntaxa) * nsite);
    for (int site = 0; site < nsite; site++) out.ofSite[site] = out.firstSite[site] = site;
    for (int taxon = 0; taxon < ntaxa; taxon++)
      for (int site = 0; site < nsite; site++) out.codes[static_cast<std::size_t>(taxon) * nsite + site] = code(taxon, site);
    return out;
  }
  // Hash of each column; equal hashes are checked cell by cell.
  std::vector<uint64_t> hash(nsite, 1469598103934665603ull);
  for (int taxon = 0; taxon < ntaxa; taxon++)
    for (int site = 0; site < nsite; site++)
      hash[site] = (hash[site] ^ static_cast<uint64_t>(code(taxon, site) + 1)) * 1099511628211ull;
  auto same = [&](int a, int b) {
    for (int taxon = 0; taxon < ntaxa; taxon++)
      if (code(taxon, a) != code(taxon, b)) return false;
    return true;
  };
  std::unordered_multimap<uint64_t, int> seen;  // hash -> pattern
  seen.reserve(nsite);
  for (int site = 0; site < nsite; site++) {
    int pattern = -1;
    auto range = seen.equal_range(hash[site]);
    for (auto it = range.first; it != range.second; ++it) {
      // Comparing with the pattern's first site is enough, since every site already in the pattern
      // equals it. On a hash collision the search goes on through the range.
      if (same(out.firstSite[it->second], site)) {
        pattern = it->second;
        break;
      }
    }
    // A new pattern takes the next number: columns A B A C give ofSite 0 1 0 2 and firstSite 0 1
    // 3.
    if (pattern < 0) {
      pattern = static_cast<int>(out.firstSite.size());
      out.firstSite.push_back(site);
      seen.emplace(hash[site], pattern);
    }
    out.ofSite[site] = pattern;
  }
  out.count = static_cast<int>(out.firstSite.size());
  out.codes.resize(static_cast<std::size_t>(ntaxa) * out.count);
  for (int taxon = 0; taxon < ntaxa; taxon++)
    for (int pattern = 0; pattern < out.count; pattern++)
      out.codes[static_cast<std::size_t>(taxon) * out.count + pattern] = code(taxon, out.firstSite[pattern]);
  return out;
}

namespace {

struct Remembered {
  int ntaxa = -1, nsite = -1, missing = 0;
  bool group = false;
  std::vector<int> cells;  // the alignment grouped, taxon after taxon
  SitePatterns patterns;
  // Compares the cells as given, before negative codes are mapped: a cell going from -1 to -2 is a
  // miss, though the new patterns come out equal.
  bool Matches(const std::vector<std::vector<int>>& data, int t, int s, int m, bool g) const {
    if (t != ntaxa || s != nsite || m != missing || g != group) return false;
    for (int taxon = 0; taxon < t; taxon++) {
      if (static_cast<int>(data[taxon].size()) < s) return false;
      if (s > 0 && std::memcmp(data[taxon].data(), cells.data() + static_cast<std::size_t>(taxon) * s,
                               sizeof(int) * s) != 0)
        return false;
    }
    return true;
  }
};

}  // namespace

const SitePatterns& GroupSitesRemembered(const std::vector<std::vector<int>>& data, int ntaxa,
                                         int nsite, int missing) {
  // A few entries: the forms differ in how they code missing cells.
  static thread_local Remembered entries[4];
  static thread_local int next = 0;
  for (Remembered& e : entries) {
    if (e.Matches(data, ntaxa, nsite, missing, groupColumns)) return e.patterns;
  }
  // Entries are overwritten in turn, however recently they were used, so a result returned earlier
  // can change under its holder.
  Remembered& e = entries[next];
  next = (next + 1) % 4;
  e.ntaxa = ntaxa;
  e.nsite = nsite;
  e.missing = missing;
  e.group = groupColumns;
  e.cells.resize(static_cast<std::size_t>(ntaxa) * nsite);
  for (int taxon = 0; taxon < ntaxa; taxon++)
    for (int site = 0; site < nsite; site++)
      e.cells[static_cast<std::size_t>(taxon) * nsite + site] = data[taxon][site];
  e.patterns = GroupSites(data, ntaxa, nsite, missing);
  return e.patterns;
}

// classOf needs an entry for each site of columns. The generation of out is left as it was.
void SplitByClass(const SitePatterns& columns, const std::vector<int>& classOf, int nclass,
                  SitePatterns& out) {
  const int nsite = static_cast<int>(columns.ofSite.size());
  out.ofSite.resize(nsite);
  out.firstSite.clear();
  out.codes.clear();
  // Unit of each (pattern, class) pair met so far.
  std::unordered_map<std::int64_t, int> unit;
  unit.reserve(nsite);
  for (int site = 0; site < nsite; site++) {
    // One integer per pair, unique while classes stay below nclass: with nclass 3, pattern 2 and
    // class 1 give 2 * 3 + 1 = 7.
    const std::int64_t key =
        static_cast<std::int64_t>(columns.ofSite[site]) * (nclass > 0 ? nclass : 1) + classOf[site];
    auto found = unit.emplace(key, static_cast<int>(out.firstSite.size()));
    if (found.second) out.firstSite.push_back(site);
    out.ofSite[site] = found.first->second;
  }
  out.count = static_cast<int>(out.firstSite.size());
}

}  // namespace batch
