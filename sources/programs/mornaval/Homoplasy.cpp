/*
 * Collects two pattern counts between four clades, once on the real mapping and once on data
 * simulated from the same sample, and summarises both. The constructor turns the group string into
 * taxon lists, and FindClades turns those into branch indices on the state's tree, which Step
 * needs for its counts. Each Step appends one value to each of the four series, so they stay
 * equally long. Write works from these series alone and gives means, deviations and histograms.
 */
#include "Homoplasy.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "DurableFile.h"
#include "Fatal.h"
#include "MCParameters.h"
#include "Quorvane.h"

namespace mornaval {

namespace {

// Every piece between separators, empty ones included ("" gives one empty piece).
std::vector<std::string> Split(const std::string& text, char by) {
  std::vector<std::string> parts;
  if (text.empty()) return {""};
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, by)) parts.push_back(part);
  // getline drops the empty piece after a final separator, so "0-" would come out as just "0".
  // Adding it back lets the constructor refuse such a group.
  if (!text.empty() && text.back() == by) parts.push_back("");
  return parts;
}

[[noreturn]] void Refuse(const std::string& groups, const std::string& why) {
  Fatal("ERROR: homoplasy groups \"" + groups + "\": " + why +
        " (four groups of taxon indices, as in 0-1_2-3_4_5-6)\n");
}

}  // namespace

Homoplasy::Homoplasy(const std::string& groups, int ntaxa, int mappings) {
  const std::vector<std::string> parts = Split(groups, '_');
  for (std::size_t g = 4; g < parts.size(); g++)
    if (parts[g].find('-') != std::string::npos)
      Fatal("ERROR in mornaval, while reading group size for homoplasy test\n");
  if (parts.size() < 4)
    Refuse(groups, std::to_string(parts.size()) + " group" + (parts.size() == 1 ? "" : "s") + " given");
  for (int g = 0; g < 4; g++) {
    std::vector<int> members;
    for (const std::string& word : Split(parts[g], '-')) {
      errno = 0;
      char* end = nullptr;
      const long v = std::strtol(word.c_str(), &end, 10);
      // strtol neither clears errno nor objects to an empty word, hence the reset above and the
      // separate test here. "-3" is refused here too, because splitting at "-" leaves an empty
      // word before the 3.
      if (word.empty() || *end != '\0' || errno == ERANGE)
        Refuse(groups, "group " + std::to_string(g + 1) + " holds \"" + word + "\", not a taxon index");
      if (v < 0 || v >= ntaxa)
        Refuse(groups, "taxon index " + word + " in group " + std::to_string(g + 1) +
                           " is not below the " + std::to_string(ntaxa) + " taxa");
      members.push_back(static_cast<int>(v));
    }
    groups_.push_back(members);
  }
  // The series grow with the mappings made; nothing is set aside up front for a
  // count that a long run may never reach.
  (void)mappings;
}

void Homoplasy::FindClades(Quorvane& state) {
  for (int g = 0; g < 4; g++) {
    // The search takes a writable array, so it is given a copy and groups_ keeps the parsed lists
    // for the next tree.
    std::vector<int> members = groups_[g];
    clades_[g] = state.branchIndexOfSubTree(static_cast<int>(members.size()), members.data());
    if (clades_[g] < 0)
      Fatal("ERROR: no clade of the sample's tree holds homoplasy group " + std::to_string(g + 1) + "\n");
  }
}

void Homoplasy::Step(Run& run, int** nbSub, int*** stateSub) {
  Quorvane& q = *run.state;
  int hp = 0, ss = 0;
  q.OstrelFULLmappHomoplasy(hp, ss, clades_[0], clades_[1], clades_[2], clades_[3], nbSub, stateSub);
  obsHP_.push_back(hp);
  obsSS_.push_back(ss);
  // The swap lasts until the method returns, so the observed counts have to be taken above, before
  // it exists.
  AlignmentSwap swap(q);
  int** nodes = SimulatedNodeStates(run);
  // Cleared so that nothing of the observed counts can carry over into the simulated ones.
  hp = ss = 0;
  q.OstrelNODEmappHomoplasy(hp, ss, clades_[0], clades_[1], clades_[2], clades_[3], nodes);
  q.deleteMornavalNodeBufferAsInt(nodes);
  simHP_.push_back(hp);
  simSS_.push_back(ss);
}

// For example, Yes, No, Yes gives "prCpoRprS".
std::string HomoplasyKey(Switch priorCAT, Switch priorRate, Switch priorState) {
  return std::string(priorCAT == Yes ? "prC" : "poC") + (priorRate == Yes ? "prR" : "poR") +
         (priorState == Yes ? "prS" : "poS");
}

std::string Histogram(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  std::ostringstream os;
  if (values.empty()) return os.str();
  const double low = values.front();
  const double width = (values.back() - low) / 5;
  int counts[5] = {0, 0, 0, 0, 0};
  for (double v : values) {
    // Starting from bin 4 keeps the largest value, and any rounding at the top edge, inside the
    // array. For 0, 4 and 10 the width is 2: 0 goes to bin 0, 4 is not below the edge at 4 and
    // goes to bin 2, and 10 stays in bin 4. If all values are equal the width is 0 and they all
    // land in bin 4.
    int bin = 4;
    for (int i = 0; i < 4; i++)
      if (v < low + (i + 1) * width) {
        bin = i;
        break;
      }
    counts[bin]++;
  }
  for (int i = 0; i < 5; i++) os << low + (i + 0.5) * width << "\t" << counts[i] << "\n";
  return os.str();
}

void Homoplasy::Write(const std::string& path, const std::string& chain, const std::string& key) const {
  // If one series is empty all four are, and the means below would divide by zero.
  if (obsHP_.empty()) {
    std::cerr << "WARNING: no substitution mapping was made, no homoplasy file is written\n";
    return;
  }
  const std::string base = path + "POST_" + chain + "-" + key;
  const std::vector<std::string> inputs = files::ChainInputs({path + chain});
  auto write = [&inputs](const std::string& name, const std::string& text) {
    files::WriteOutputFile(name, text, inputs);
  };
  auto meanAndDeviation = [](const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) sum += x;
    const double mean = sum / v.size();
    double squares = 0;
    for (double x : v) squares += (x - mean) * (x - mean);
    std::ostringstream os;
    // The squares are divided by the number of values, not by one less: 2 and 4 give mean 3 and
    // deviation 1.
    os << mean << " " << std::sqrt(squares / v.size()) << "\n";
    return os.str();
  };
  write(base + ".meanHplasy", "mean obs homoplasy    " + meanAndDeviation(obsHP_) +
                                  "mean sim homoplasy    " + meanAndDeviation(simHP_) +
                                  "mean obs shared state " + meanAndDeviation(obsSS_) +
                                  "mean sim shared state " + meanAndDeviation(simSS_));
  write(base + ".simHplasy", Histogram(simHP_));
  write(base + ".obstHplasy", Histogram(obsHP_));
  write(base + ".simDerived", Histogram(simSS_));
  write(base + ".obstDerived", Histogram(obsSS_));
}

}  // namespace mornaval
