#ifndef SEQUENCE_LOGO_H
#define SEQUENCE_LOGO_H

#include <ostream>
#include <string>
#include <vector>

// What tells the amino-acid build of the sequence-logo program from the nucleotide one.
struct SequenceLogoAlphabet {
  std::string letters;    // the letter of each state, in state order
  bool printInformation;  // the information style lists each site's value on standard output
};

// How the height of a stack is chosen.
enum SequenceLogoStyle { InformationStyle = 1, FlatStyle = 2, RateStyle = 3 };

// A sequence logo: one stack of letters per site, the stack's height telling how much the
// site says and each letter's share of the stack its frequency.
class SequenceLogo {
 public:
  static constexpr int SitePerLine = 50;
  static constexpr int LinePerPage = 2;
  static constexpr double MaxHeight = 3;          // cm above the base height of 0.3 cm
  static constexpr double BaseHeight = 0.3;       // cm
  static constexpr double logoThreshold = 0.001;  // cm; lower letters are not drawn
  static constexpr int SpaceBetweenLines = -130;  // points
  static constexpr double EntropyEpsilon = 1e-10;

  explicit SequenceLogo(const SequenceLogoAlphabet& alphabet);

  // Reads the site count and then, per site, a name (skipped), the rate and `Nstate`
  // frequencies. Any missing, mistyped or non-finite value ends the program (status 1).
  void Read(const std::string& path);

  // Writes the page body for the sites read, in the given style (1, 2 or 3).
  void Vantorp(std::ostream& os, int style);

  // Frequency of a state at a site; `Stationary` holds the sites' rows one after another.
  double& Frequency(int site, int state) { return Stationary[site * Nstate + state]; }

  int Nstate;
  int mSiteNumber = 0;
  std::vector<double> rate;        // one per site
  std::vector<double> Stationary;  // mSiteNumber rows of Nstate frequencies
  std::string letters;
  bool printInformation;
  std::string sourceName;          // the input file, named in messages

 private:
  // The value of every site for the style, and the range [lo, hi] the heights span.
  std::vector<double> SiteValues(int style, double& lo, double& hi);
  double InformationOf(int site);
  double StackHeight(double value, double lo, double hi) const;
  void WriteStack(std::ostream& os, int site, double height);
};

#endif
