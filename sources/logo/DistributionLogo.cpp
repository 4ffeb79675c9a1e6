/*
 * Turns a table of labelled profiles into a PostScript page body. Read must come first: it fills
 * Label and Profile in step, so that a row index finds both the values and the label.
 * WritePageBody then opens and closes the pages and has WriteRow emit each row as calls to the
 * prologue's procedures.
 */
#include "DistributionLogo.h"

#include <cmath>

#include "Fatal.h"
#include "LogoInputReader.h"
#include "PostScriptText.h"

DistributionLogo::DistributionLogo(const DistributionLogoAlphabet& alphabet)
    : Nletter(static_cast<int>(alphabet.letters.size())),
      MaxHeight(alphabet.MaxHeight),
      letters(alphabet.letters) {}

void DistributionLogo::Read(const std::string& path) {
  sourceName = path;
  LogoInputReader in(path);
  const int count = in.ReadCount("the row count");
  Label.clear();
  Profile.clear();
  // The arrays grow with what is actually read, so a false count cannot make them huge.
  for (int row = 0; row < count; ++row) {
    const std::string where = "row " + std::to_string(row + 1);
    Label.push_back(in.ReadWord("the label of " + where));
    for (int letter = 0; letter < Nletter; ++letter) {
      // Frequencies, or differences of two frequencies (whose negative values are not
      // drawn): anything outside -1 to 1 is no such value.
      Profile.push_back(in.ReadRealWithin("the value of " + letters.substr(letter, 1) + " in " +
                                              where + " (" + Label.back() + ")",
                                          -1, 1));
    }
  }
  RowNumber = count;
}

void DistributionLogo::WriteRow(std::ostream& os, int row) {
  os << "startline\n";
  for (int letter = 0; letter < Nletter; ++letter) {
    os << "gsave\n";
    const double height = MaxHeight * Frequency(row, letter);
    if (!std::isfinite(height)) {
      Fatal("ERROR: " + sourceName + ": the value of " + letters.substr(letter, 1) +
            " in row " + std::to_string(row + 1) + " (" + Label[row] +
            ") is too large to draw\n");
    }
    // Negative values fail this test too; the column stays empty, but the shift below still
    // advances, so later letters keep their places.
    if (height > logoThreshold) {
      os << height << " (" << PostScriptEscaped(letters.substr(letter, 1)) << ") numchar\n";
    }
    os << "grestore\n" << "shift\n";
  }
  // The label at 240 points clears twenty columns of about 11.59 points, which end near 232.
  os << "endline\n"
     << "0 0 0 setrgbcolor\n"
     << "240 30 moveto\n"
     << "(" << PostScriptEscaped(Label[row]) << ") show\n"
     << " 0 " << SpaceBetweenLines << " translate\n";
}

void DistributionLogo::WritePageBody(std::ostream& os) {
  int page = 1;
  int rowsOnPage = 0;
  os << "%%Page: " << page << ' ' << page << '\n' << "startpage\n";
  for (int row = 0; row < RowNumber; ++row) {
    // Breaking before a row rather than after one leaves no empty last page: 8 rows give one page,
    // 9 give two, and no rows still give one.
    if (rowsOnPage == LinePerPage) {
      rowsOnPage = 0;
      ++page;
      os << "endpage\n" << "%%Page: " << page << ' ' << page << '\n' << "startpage\n";
    }
    WriteRow(os, row);
    ++rowsOnPage;
  }
  os << "endpage\n" << "%%Trailer\n" << "%%Pages: " << page << '\n';
}
