#ifndef CONVERTERDATA_H
#define CONVERTERDATA_H

#include <sstream>
#include <string>
#include <vector>

// The alignment as one reader leaves it, shared by every later step of a run.
//
// importdata[seq][site] is one cell. A cell holds one character of the alignment, or
// emptyCell when the reader had nothing for it (a Fasta sequence shorter than the first):
// the writers write nothing for an empty cell and the edits leave it alone.
extern int importNbSp;
extern int importNbSite;
extern std::vector<std::string> importSpName;
extern std::vector<std::string> importdata;

// One flag per site, 1 = leave the site out; made by the site filters.
extern std::vector<int> importGAPsite;
extern std::vector<int> importConstantSite;
extern std::vector<int> importRMseq;

// The log, kept in memory and written to its file at the end of a successful run, so
// that a failed run leaves no half log and an old log is only ever replaced whole.
// "Open" only with -v.
class ConverterLog : public std::ostringstream {
 public:
  bool is_open() const { return open_; }
  void open() { open_ = true; }

 private:
  bool open_ = false;
};
extern ConverterLog log_os;

constexpr char emptyCell = '\0';
constexpr char gapCell = '-';

#endif
