/*
 * Turns per-site rates and state frequencies into a PostScript page body of stacked letters. Read
 * must come first and fills the arrays. Vantorp then has SiteValues give each site one number and
 * the range to scale by, StackHeight maps that number to centimetres, and WriteStack splits the
 * height among the letters. The running site index decides the line and page breaks.
 */
#include "SequenceLogo.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>

#include "Fatal.h"
#include "LogoInputReader.h"
#include "PostScriptText.h"

SequenceLogo::SequenceLogo(const SequenceLogoAlphabet& alphabet)
    : Nstate(static_cast<int>(alphabet.letters.size())),
      letters(alphabet.letters),
      printInformation(alphabet.printInformation) {}

void SequenceLogo::Read(const std::string& path) {
  sourceName = path;
  LogoInputReader in(path);
  const int count = in.ReadCount("the site count");
  rate.clear();
  Stationary.clear();
  // The arrays grow with what is actually read, so a false count cannot make them huge.
  for (int site = 0; site < count; ++site) {
    const std::string where = "site " + std::to_string(site);
    in.ReadWord("the name of " + where);
    rate.push_back(in.ReadReal("the rate of " + where));
    for (int state = 0; state < Nstate; ++state) {
      Stationary.push_back(in.ReadRealWithin(
          "the frequency of " + letters.substr(state, 1) + " at " + where, 0, 1));
    }
  }
  mSiteNumber = count;
}

double SequenceLogo::InformationOf(int site) {
  double entropy = 0;
  for (int state = 0; state < Nstate; ++state) {
    const double f = Frequency(site, state);
    // Skips zero, whose logarithm would make the sum NaN, and the slightly negative values that
    // the reader's rounding allowance lets through.
    if (f >= EntropyEpsilon) entropy -= f * std::log(f);
  }
  // In natural-log units, equal frequencies give 0 and a single certain letter gives ln 4 = 1.386
  // or ln 20 = 2.996.
  return std::log(static_cast<double>(Nstate)) - entropy;
}

std::vector<double> SequenceLogo::SiteValues(int style, double& lo, double& hi) {
  std::vector<double> value(mSiteNumber, 1.0);
  if (style == FlatStyle) {
    lo = 0;
    hi = 1;
    return value;
  }
  if (style == InformationStyle) {
    // The bounds start reversed, lo at the largest possible information and hi at the smallest, so
    // the sites pull them to their own minimum and maximum.
    lo = std::log(static_cast<double>(Nstate));
    hi = 0;
  } else {
    // Here the starting bounds can stay in the range: values of 2 and 3 span 1 to 3, not 2 to 3.
    lo = 1;
    hi = 0;
  }
  for (int site = 0; site < mSiteNumber; ++site) {
    if (style == InformationStyle) {
      value[site] = InformationOf(site);
      if (!std::isfinite(value[site])) {
        Fatal("ERROR: " + sourceName + ": the information of site " + std::to_string(site) +
              " is not finite; its frequencies are out of range\n");
      }
    } else {
      if (!(rate[site] > 0)) {
        std::ostringstream message;
        message << "ERROR: " << sourceName << ": the rate of site " << site << " is "
                << rate[site] << "; the rate style needs positive rates\n";
        Fatal(message.str());
      }
      // Slower sites stand higher: rate 0.5 gives 0.693, rate 2 gives -0.693.
      value[site] = -std::log(rate[site]);
    }
    if (value[site] > hi) hi = value[site];
    if (value[site] < lo) lo = value[site];
  }
  return value;
}

double SequenceLogo::StackHeight(double value, double lo, double hi) const {
  // The caller must rule out hi equal to lo. A value at lo gives 0.3 cm, at hi 3.3 cm, halfway 1.8
  // cm.
  return BaseHeight + MaxHeight * (value - lo) / (hi - lo);
}

void SequenceLogo::WriteStack(std::ostream& os, int site, double height) {
  struct Letter {
    double height;
    int state;
  };
  std::vector<Letter> stack;
  stack.reserve(Nstate);
  for (int state = 0; state < Nstate; ++state) {
    stack.push_back({height * Frequency(site, state), state});
  }
  // Lowest letter first; letters of equal height stay in alphabet order.
  std::stable_sort(stack.begin(), stack.end(),
                   [](const Letter& a, const Letter& b) { return a.height < b.height; });
  // numchar moves up over each letter taller than one point, so this order puts the most frequent
  // letter on top.
  for (const Letter& letter : stack) {
    const double drawn = std::fabs(letter.height);
    if (!std::isfinite(drawn)) {
      Fatal("ERROR: " + sourceName + ": the frequency of " + letters.substr(letter.state, 1) +
            " at site " + std::to_string(site) + " is too large to draw\n");
    }
    if (drawn > logoThreshold) {
      os << drawn << " (" << PostScriptEscaped(letters.substr(letter.state, 1))
         << ") numchar\n";
    }
  }
}

void SequenceLogo::Vantorp(std::ostream& os, int style) {
  double lo = 0;
  double hi = 0;
  const std::vector<double> value = SiteValues(style, lo, hi);
  if (style == InformationStyle && printInformation) {
    for (double v : value) std::cout << v << '\n';
  }

  // When hi equals lo (every site at one value that lies within the range's starting
  // bounds) the height formula would divide by zero: every stack then gets the full height.
  const bool emptyRange = hi == lo;

  int page = 1;
  os << "%%Page: " << page << ' ' << page << '\n' << "startpage\n" << "startline\n";
  for (int site = 0; site < mSiteNumber; ++site) {
    os << "numbering {(" << site << ") makenumber} if\n" << "gsave\n";
    WriteStack(os, site, emptyRange ? BaseHeight + MaxHeight : StackHeight(value[site], lo, hi));
    os << "grestore\n" << "shift\n";
    if ((site + 1) % SitePerLine == 0) {
      // The move comes after endline, whose grestore would undo an earlier one.
      os << "endline\n" << " 0 " << SpaceBetweenLines << " translate\n";
      // With 120 sites, lines break after sites 49 and 99, and the second break also starts page 2
      // with site 100.
      if ((site + 1) % (SitePerLine * LinePerPage) == 0) {
        ++page;
        os << "endpage\n" << "%%Page: " << page << ' ' << page << '\n' << "startpage\n";
      }
      // Reopened after every line break, so the endline after the loop has a startline to close
      // whatever the site count.
      os << "startline\n";
    }
  }
  os << "endline\n" << "endpage\n" << "%%Trailer\n" << "%%Pages: " << page << '\n';
}
