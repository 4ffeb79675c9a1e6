#ifndef DISTRIBUTION_LOGO_H
#define DISTRIBUTION_LOGO_H

#include <ostream>
#include <string>
#include <vector>

// What tells the amino-acid build of the distribution-logo program from the nucleotide one.
struct DistributionLogoAlphabet {
  std::string letters;  // the letter of each column, in column order
  double MaxHeight;     // letter height in cm for a frequency of 1
};

// A distribution logo: one line per labelled profile, every letter in its own column with
// a height proportional to its frequency, followed by the label.
class DistributionLogo {
 public:
  static constexpr int LinePerPage = 8;
  static constexpr double logoThreshold = 0.001;  // cm; lower letters are not drawn
  static constexpr int SpaceBetweenLines = -50;   // points

  explicit DistributionLogo(const DistributionLogoAlphabet& alphabet);

  // Reads the row count and the rows (a label, then one value per letter). Any missing,
  // mistyped or non-finite value ends the program (status 1).
  void Read(const std::string& path);

  // Writes the page body for the rows read.
  void WritePageBody(std::ostream& os);

  // Value of a letter in a row; `Profile` holds the rows one after another.
  double& Frequency(int row, int letter) { return Profile[row * Nletter + letter]; }

  int Nletter;
  double MaxHeight;
  int RowNumber = 0;
  std::vector<std::string> Label;  // one per row
  std::vector<double> Profile;     // RowNumber rows of Nletter values
  std::string letters;
  std::string sourceName;          // the input file, named in messages

 private:
  void WriteRow(std::ostream& os, int row);
};

#endif
